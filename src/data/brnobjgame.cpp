#include "data/brnobjgame.h"

#include <unordered_set>

#include "data/brennac.h"
#include "data/brennacobject.h"

namespace {

// The object and its descendants breadth first, each once: bad data with a
// parent cycle cannot make the walk endless.
void collectSubtree(TBrennacObject* root, TBList& all) {
    std::unordered_set<const TBrennacObject*> seen;
    all.push_back(root);
    seen.insert(root);
    TBList children;
    for (size_t i = 0; i < all.size(); ++i) {
        children.clear();
        all[static_cast<int>(i)]->GetChildren(children);
        for (TBrennacObject* child : children)
            if (seen.insert(child).second)
                all.push_back(child);
    }
}

}  // namespace

void PlaceBrnObjectBefore(TBrnObjRef& object, const TBrnObjRef& before) {
    if (object.IsEmpty() || before.IsEmpty())
        return;
    // One place at a time, and only while a move still changes something,
    // so an object in another list cannot loop forever.
    while (object.GetOrder() > before.GetOrder()) {
        const int order = object.GetOrder();
        object.ChangeOrder(eMoveUp);
        if (object.GetOrder() == order)
            break;
    }
    TBrnObjRef parent = object.GetParent();
    parent.NotifyEvent(object.GetParentField(), nullptr);
}

TBrnObjRef DuplicateBrnObjectGame(TBrennac& game, const TBrnObjRef& source, const TCharHolder& name,
                                  const TBrnObjRef& parent, int parentField, const TBrnObjRef& before) {
    if (source.IsEmpty())
        return TBrnObjRef();
    // Descendants breadth first; the source itself is pasted first.
    TBList all;
    collectSubtree(source.GetObjectPointer(), all);
    game.BeginPaste();
    const TId parentId = parent.IsEmpty() ? source.GetObjectPointer()->GetParentId() : parent.GetId();
    const int field = parentField == -1 ? source.GetParentField() : parentField;
    TBrnObjRef copy(game.PasteObject(source.GetObjectPointer(), parentId, field));
    copy.SetTemporary(true);
    // Each descendant keeps its source's parent; ending the paste maps it to
    // the copies.
    for (size_t i = 1; i < all.size(); ++i) {
        TBrennacObject* pasted = game.PasteObject(all[static_cast<int>(i)], TId(), -1);
        if (pasted)
            pasted->SetTemporary(true);
    }
    game.EndPaste(true);
    if (!copy.IsEmpty())
        copy.SetName(name);
    copy.SetTemporary(true);
    if (!before.IsEmpty())
        PlaceBrnObjectBefore(copy, before);
    return copy;
}

TBrnObjRef CreateBrnObjectGame(TBrennac& game, int table, const TBrnObjRef& parent, int field, const TCharHolder& name,
                               const TBrnObjRef& before) {
    TBrnObjRef created = game.CreateObject(table, parent, field, true);
    if (!created.IsEmpty())
        created.SetName(name);
    created.SetTemporary(true);
    if (!before.IsEmpty())
        PlaceBrnObjectBefore(created, before);
    return created;
}

void DeleteBrnObjectGame(const TBrnObjRef& object) {
    TBrennacObject* target = object.GetObjectPointer();
    if (!target || target->IsEmpty())
        return;
    // Deepest first, so every child goes before its parent; a loop instead
    // of recursion, as a script can build chains of any depth.
    TBList all;
    collectSubtree(target, all);
    for (size_t i = all.size(); i-- > 0;) {
        TBrennacObject* o = all[static_cast<int>(i)];
        if (!o->IsEmpty())
            o->Remove(true, false, true, false);
    }
}
