/*
 * Copies object trees from a game database into this one and pastes them into a target database.
 * The root object's ClipboardObjects list names the objects copied as such, while their
 * descendants lie in the tables and are reached through the parent links. Both directions walk
 * parent first and stop at an object already handled, the copy by looking up its id here, the
 * paste by a list of source ids. The undo entries in m_undo form a stack of their own, but their
 * object copies lie in the same tables, so a restore also has to clear them out.
 */
#include "data/schema/clipboard.h"

#include <algorithm>

#include "base/wxlog.h"
#include "data/schema/animation.h"
#include "data/schema/brennacgame.h"
#include "data/schema/particles.h"
#include "data/xmlnames.h"

namespace {

// The first position of value in the list, or -1.
int positionOf(const std::vector<int>& list, int value) {
    // CopyToClipboardIndizes uses the position as the new frame index: with the indices 2 and 5, a
    // frame of sprite 5 gets index 1.
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Calls f with every child of the animation that is an animation frame.
template <class F>
void forEachFrame(const TBrnObjRef& animation, F&& f) {
    TBList children;
    animation.GetChildren(children);
    for (TBrennacObject* child : children)
        if (child && child->GetId().table == eAnimationFrames)
            f(TBrnObjRef(child));
}

}  // namespace

TBrennacClipboard::TBrennacClipboard() : TBrennac(TTClipboardObject::CreateTypeGroup(this), kBrnCurrentDataVersion) {
    // A game database registers the names; this keeps a clipboard usable
    // without one.
    TBrennacGame::InitXMLNames();
    // The tables are registered before their fields are declared, and NewGame comes last, when the
    // schema is complete. Loaded and current version are the same here, as a clipboard starts out
    // in the current layout.
    brnRegisterGameTables(*this);
    AllocFieldIdTable(XML_BrennacAdventureMax);
    InvalidateFieldIds();
    TTClipboardObject::InitType(*GetGameSchema(), kBrnCurrentDataVersion, kBrnCurrentDataVersion);
    brnInitGameTables(*this, kBrnCurrentDataVersion);
    SetSchemaVersion(kBrnCurrentDataVersion);
    NewGame();
}

// ---------------------------------------------------------------------------
// copying

void TBrennacClipboard::CopyToClipboard(const TBList& objects) {
    for (TBrennacObject* object : objects)
        if (object)
            CopyToClipboardWithChildren(TBrnObjRef(object));
    // An object that is listed and is also a descendant of another listed one is copied once,
    // because its second visit finds the copy. The list still names it, and the paste sorts that
    // out with its own list of finished sources.
    GetGame().SetValue(TTClipboardObject::ClipboardObjects, objects, true);
}

TBrnObjRef TBrennacClipboard::CopyToClipboardWithChildren(const TBrnObjRef& object) {
    // Copied before (parent links of bad data may run in a circle).
    TBrnObjRef present;
    if (object.IsEmpty() || GetObjectById(object.GetId(), present, false))
        return present;
    // The clone is made before the children are visited: if the parent links lead back to this
    // object, the look-up above finds the clone and the recursion ends.
    TBrnObjRef copy = CloneObject(object, false);
    TBList children;
    object.GetChildren(children);
    for (TBrennacObject* child : children)
        if (child)
            CopyToClipboardWithChildren(TBrnObjRef(child));
    return copy;
}

// With five sprites and the indices 1 and 3, the copy holds the old sprites 1 and 3 as 0 and 1,
// and a frame that pointed at sprite 3 then points at 1. The animation becomes the sole entry of
// the root list, where PasteFromClipboardIndizes looks for it.
void TBrennacClipboard::CopyToClipboardIndizes(const TBrnObjRef& animation, const std::vector<int>& indices) {
    TBrnObjRef copy = CloneObject(animation, false);
    if (copy.IsEmpty())
        return;
    TBList root;
    root.push_back(copy, false);
    GetGame().SetValue(TTClipboardObject::ClipboardObjects, root, true);

    std::vector<TSprite> sprites, selected;
    animation.GetSprites(TTAnimation::AnimationSprites, sprites);
    size_t next = 0;
    // One pass serves both lists, since next moves on only at a match. With the indices 3 and 1 it
    // selects sprite 3 and then waits in vain for 1, which has already gone by.
    for (size_t i = 0; i < sprites.size() && next < indices.size(); ++i) {
        if (static_cast<int>(i) != indices[next])
            continue;
        selected.push_back(sprites[i]);
        ++next;
    }
    copy.SetValue(TTAnimation::AnimationSprites, selected, eSendChanged);

    // A frame whose sprite was not chosen is not copied, so the copy's link to it is removed as
    // well; it would name an object this call did not bring along.
    forEachFrame(animation, [&](const TBrnObjRef& frame) {
        const int p = positionOf(indices, frame.GetInt(TTAnimationFrame::AnimationFrameIndex));
        if (p >= 0)
            CopyToClipboardWithChildren(frame).SetValue(TTAnimationFrame::AnimationFrameIndex, p, eSendChanged);
        else
            copy.RemoveLink(TTAnimation::AnimationPropertyFrames, frame.GetId(), false);
    });
}

// ---------------------------------------------------------------------------
// pasting

bool TBrennacClipboard::PasteFromClipboard(TBrennac& target, TBrnObjRef& parent, int field, TBList& pasted) const {
    TBList objects;
    GetGame().GetLinks(TTClipboardObject::ClipboardObjects, eOrderStored, objects);
    // A null parent, an empty one and one whose table lacks the field all end with a null
    // descriptor and share one way out.
    const TBrennacObject* p = parent.GetObjectPointer();
    const TTypeGroup* group = p && !p->IsEmpty() ? p->GetTypeGroup() : nullptr;
    const TTypeData* descriptor = group ? group->GetTypeDataPtr(field) : nullptr;
    if (!descriptor) {
        BRN_LOG(1, L"Paste: the parent has no field %d", field);
        return false;
    }
    // Every object is checked before BeginPaste, so one object of the wrong table refuses the
    // whole paste while the target is still untouched.
    for (const TBrennacObject* object : objects)
        if (object && object->GetId().table != static_cast<int>(descriptor->GetTypeLink())) {
            BRN_LOG(1, L"Paste: field %d does not take objects of table %d", field, object->GetId().table);
            return false;
        }
    pasted.clear();
    target.BeginPaste();
    // Shared by all the listed trees: an object pasted as a descendant of an earlier entry is not
    // pasted again when its own turn comes.
    std::vector<TId> done;
    for (TBrennacObject* object : objects)
        if (object)
            pasteTree(target, TBrnObjRef(object), parent.GetId(), field, pasted, true, done);
    target.EndPaste(false);
    return true;
}

// Opens no paste on the target itself; PasteFromClipboardIndizes calls it between BeginPaste and
// EndPaste. The list of finished sources is new for each call, so it covers this one tree.
TBrnObjRef TBrennacClipboard::PasteFromClipboardWithChildren(TBrennac& target, const TBrnObjRef& object,
                                                             TBrnObjRef& parent, int field, TBList& pasted,
                                                             bool top) const {
    std::vector<TId> done;
    return pasteTree(target, object, parent.GetId(), field, pasted, top, done);
}

TBrnObjRef TBrennacClipboard::pasteTree(TBrennac& target, const TBrnObjRef& object, const TId& parentId, int field,
                                        TBList& pasted, bool top, std::vector<TId>& done) const {
    if (object.IsEmpty() || std::find(done.begin(), done.end(), object.GetId()) != done.end())
        return TBrnObjRef();
    // Noted by the source's id, not the copy's, and before the children are walked, so that a
    // circle back to this object ends at the test above.
    done.push_back(object.GetId());
    TBrnObjRef copy = top ? target.PasteObject(object, parentId, field) : target.PasteObject(object, TId(), -1);
    if (top)
        pasted.push_back(copy, false);
    TBList children;
    object.GetChildren(children);
    for (TBrennacObject* child : children)
        if (child)
            pasteTree(target, TBrnObjRef(child), copy.GetId(), child->GetParentField(), pasted, false, done);
    return copy;
}

bool TBrennacClipboard::PasteFromClipboardIndizes(TBrennac& target, TBrnObjRef& animation, TBList& pasted,
                                                  int position) const {
    TBList objects;
    GetGame().GetLinks(TTClipboardObject::ClipboardObjects, eOrderStored, objects);
    // Only the first listed object counts, which is where CopyToClipboardIndizes puts its
    // animation.
    if (objects.empty() || !objects[0] || objects[0]->GetId().table != eAnimations) {
        BRN_LOG(1, L"Paste: the clipboard holds no animation");
        return false;
    }
    const TBrnObjRef copied(objects[0]);
    std::vector<TSprite> sprites, inserted;
    animation.GetSprites(TTAnimation::AnimationSprites, sprites);
    copied.GetSprites(TTAnimation::AnimationSprites, inserted);
    // A position equal to the sprite count is allowed and appends after the last sprite.
    if (animation.IsEmpty() || position < 0 || static_cast<size_t>(position) > sprites.size()) {
        BRN_LOG(1, L"Paste: sprite position %d is outside the animation's %d sprites", position,
                static_cast<int>(sprites.size()));
        return false;
    }
    pasted.clear();
    target.BeginPaste();
    sprites.insert(sprites.begin() + position, inserted.begin(), inserted.end());
    animation.SetValue(TTAnimation::AnimationSprites, sprites, eSendChanged);
    forEachFrame(copied, [&](const TBrnObjRef& frame) {
        // A frame of a sprite the copy does not hold would point nowhere.
        const int index = frame.GetInt(TTAnimationFrame::AnimationFrameIndex);
        // This can happen when the indices were not ascending: for 3 and 1 one sprite is copied,
        // yet a frame of sprite 1 was numbered 1.
        if (index < 0 || static_cast<size_t>(index) >= inserted.size()) {
            BRN_LOG(1, L"Paste: frame index %d is outside the %d copied sprites", index,
                    static_cast<int>(inserted.size()));
            return;
        }
        // The shift is written to the pasted frame and not to the clipboard's, so a second paste
        // starts from the same numbers. Pasting at position 4 turns frame index 1 into 5.
        PasteFromClipboardWithChildren(target, frame, animation, frame.GetParentField(), pasted, true)
            .SetValue(TTAnimationFrame::AnimationFrameIndex, index + position, eSendChanged);
    });
    target.EndPaste(false);
    return true;
}

// ---------------------------------------------------------------------------
// undo store

void TBrennacClipboard::AddToUndo(const TBrnObjRef& object) {
    // The entry has to exist first, because AddToUndoWithChildren writes into the newest one and
    // does nothing when there is none.
    m_undo.emplace_back();
    AddToUndoWithChildren(object);
    TUndoData& entry = m_undo.back();
    std::vector<TId> copied;
    for (const TBrennacObject* o : entry.objects)
        if (o)
            copied.push_back(o->GetId());
    // Links between the copied objects are dropped; what stays are the links from outside, which
    // RestoreFromUndo has to set again.
    std::erase_if(entry.links,
                  [&](const TLinkRef& l) { return std::find(copied.begin(), copied.end(), l.source) != copied.end(); });
}

void TBrennacClipboard::AddToUndoWithChildren(const TBrnObjRef& object) {
    if (object.IsEmpty() || m_undo.empty() || GetObjectById(object.GetId()))
        return;
    TUndoData& entry = m_undo.back();
    // A parent is stored ahead of its children, and RestoreFromUndo puts the objects back in that
    // order.
    entry.objects.push_back(CloneObject(object, false), false);
    // The links are read from the object's own database, so the entry must be made while they
    // still point at the object, before it is deleted.
    if (const TBrennac* source = object.GetBrennac())
        source->GetObjectsLinkedTo(object.GetId(), entry.links);
    TBList children;
    object.GetChildren(children);
    for (TBrennacObject* child : children)
        if (child)
            AddToUndoWithChildren(TBrnObjRef(child));
}

TBrnObjRef TBrennacClipboard::RestoreFromUndo(const TId& id, TBrennac* target) {
    if (m_undo.empty() || !target)
        return TBrnObjRef();
    // The entry leaves the stack before the work starts and is used up by this call; a null target
    // returns earlier and keeps it.
    TUndoData entry = std::move(m_undo.back());
    m_undo.pop_back();
    for (TBrennacObject* object : entry.objects) {
        if (!object)
            continue;
        TBrnObjRef copy(object);
        target->CloneObject(copy, copy.GetId() == id);
        // The stored copy must go, since AddToUndoWithChildren skips an object whose id is still
        // present here and could not store it a second time.
        RemoveObjectWithoutChildren(copy);
    }
    // Links wait until all objects are back, as their targets are among them. A link whose source
    // or target the target database does not have is left out.
    for (const TLinkRef& l : entry.links) {
        TBrennacObject* source = target->GetObjectById(l.source);
        if (source && target->GetObjectById(l.target))
            source->SetLink(l.field, l.target, false);
    }
    // Looked up afresh in the target, because the stored copies have been removed from this
    // database; the handle stays empty if the id is not found.
    TBrnObjRef restored;
    target->GetObjectById(id, restored, false);
    return restored;
}

void TBrennacClipboard::RemoveFromUndo(const TId&) {
    if (!m_undo.empty())
        m_undo.pop_back();
}

void TBrennacClipboard::GetUndoObjects(TBList& list) const {
    // These are the stored copies themselves, which RestoreFromUndo takes out of this database, so
    // the list should not be used beyond that call.
    if (!m_undo.empty())
        list = m_undo.back().objects;
}
