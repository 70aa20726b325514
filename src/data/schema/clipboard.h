// The object clipboard: a second database with the 44 tables of the game
// whose root object lists the copied objects. Written as an XML document it
// is the text on the system clipboard. It also keeps an undo store: copies
// of objects with their descendants and the links that pointed at them.
#pragma once

#include <deque>
#include <vector>

#include "base/wxstring.h"
#include "data/brennac.h"

class TBrennacClipboard : public TBrennac {
public:
    TBrennacClipboard();

    // The schema is always the current one.
    void InitWithVersion(int) override {}

    // Copies every object with its descendants; the root lists the objects.
    void CopyToClipboard(const TBList& objects);
    // Copies one object and, depth first, its descendants; the copy.
    TBrnObjRef CopyToClipboardWithChildren(const TBrnObjRef& object);
    // Copies an animation with the sprites at the indices (ascending; the
    // selection stops at the first index not above its predecessor) and the
    // frames of the selected sprites, renumbered to their new positions.
    void CopyToClipboardIndizes(const TBrnObjRef& animation, const std::vector<int>& indices);

    // Pastes the listed objects into target under parent, linked into field.
    // False, and target unchanged, when parent's table has no such field or
    // the field does not link the table of every object.
    bool PasteFromClipboard(TBrennac& target, TBrnObjRef& parent, int field, TBList& pasted) const;
    // Pastes one object of this database with its descendants; a top object
    // goes under parent and into pasted.
    TBrnObjRef PasteFromClipboardWithChildren(TBrennac& target, const TBrnObjRef& object, TBrnObjRef& parent, int field,
                                              TBList& pasted, bool top) const;
    // Inserts the copied animation's sprites into animation before the
    // sprite at position and pastes its frames, shifted by position. False,
    // and nothing changed, without a copied animation or for a position
    // outside 0 to the sprite count.
    bool PasteFromClipboardIndizes(TBrennac& target, TBrnObjRef& animation, TBList& pasted, int position) const;

    // ---- undo store ----
    void AddToUndo(const TBrnObjRef& object);
    void AddToUndoWithChildren(const TBrnObjRef& object);
    // Puts the newest entry's objects back into target and relinks what
    // pointed at them; the object with the id is linked into its parent.
    TBrnObjRef RestoreFromUndo(const TId& id, TBrennac* target);
    void RemoveFromUndo(const TId& id);
    // The newest entry's objects; the list stays as it is without entries.
    void GetUndoObjects(TBList& list) const;

private:
    // The pastes of one object tree; pasted holds the sources already
    // pasted, so that a tree whose parent links run in a circle (a bad
    // clipboard text) ends.
    TBrnObjRef pasteTree(TBrennac& target, const TBrnObjRef& object, const TId& parentId, int field, TBList& pasted,
                         bool top, std::vector<TId>& done) const;

    struct TUndoData {
        TBList objects;
        std::vector<TLinkRef> links;
    };
    std::deque<TUndoData> m_undo;
};
