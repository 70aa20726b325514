// An inventory item as an entity: shown in an item placeholder of an
// interface or, while the player drags it, at the cursor. Its look (picture,
// own animation, transform, alpha) follows its object; where it stands and
// whether it shows is decided by whoever holds it.
#pragma once

#include "base/wxgeometry.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "graphics/pictures/picture.h"
#include "player/components/entitySystem.h"

class TGAnimation;

class TItem : public EComponent, public TBrnObjRef, public TEventHandlerInterface {
public:
    // Interfaces make their items with startAnimation true while their
    // entity is the hub's parent for new entities; the dragged item is made
    // with false (it then runs its animation only when it has no picture).
    TItem(const TBrnObjRef& item, bool startAnimation);
    ~TItem() override;
    TItem(const TItem&) = delete;
    TItem& operator=(const TItem&) = delete;

    int GetEntity() const { return static_cast<int>(entity); }
    void SetActive(bool active, bool startAnimation);
    // Restarts the own animation when the item shows and it does not run
    // (after a savegame was loaded).
    void StartAnimation();
    // Puts the middle of the current look (animation frame or picture) on the point.
    void SetCenteredPosition(const wxPoint& centre);
    // The point right of the item, where a text beside the cursor begins.
    wxPoint GetPositionNextToItem();
    void OnEvent(int field, TBrennacObject* object) override;

    void AnimationStopped(TGAnimation* animation);
    void SetAnimation(TGAnimation* animation);

    wxPoint centre{0, 0};
    TPictureIO picture;
    TGAnimation* currentAnimation = nullptr;

private:
    void updateTransforms();
    void hideCurrentAnimation();
};

// The dragged item of the cursor: made, drawn centred on the cursor, asked
// where a text beside it begins, deleted.
TItem* NewDraggedItem(const TBrnObjRef& item);
void DeleteDraggedItem(TItem* item);
void DrawDraggedItem(TItem* item, const wxPoint& position);
wxPoint DraggedItemNextTo(TItem* item);
