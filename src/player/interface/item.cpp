// Inventory items: construction, showing and hiding, centring on a point and
// following their object.
#include "player/interface/item.h"

#include <algorithm>

#include "data/schema/animation.h"
#include "data/schema/scene.h"
#include "player/animation/animationGame.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/components/renderComponents.h"
#include "player/runtimeServices.h"

namespace {

// Turns an inventory object into a drawable entity: the constructor hangs picture, transform,
// alpha and object pointer on it, and SetActive adds or removes the components that make it show,
// together with its animation. Changed object fields arrive in OnEvent, while SetAnimation and
// AnimationStopped are hub events that keep currentAnimation in step. That pointer decides the
// look: while it has a valid frame, positions are reckoned from the frame, otherwise from the
// picture. The free functions at the end handle an item that hangs on the cursor.
void registerItemHandlers() {
    static bool done = false;
    // The handlers are registered under the class id, not for one item, so the first item does it
    // for all later ones.
    if (done)
        return;
    done = true;
    EEntityHub* hub = EE();
    const uint64_t id = EComponent::ClassId<TItem>();
    hub->RegisterEvent(id, EEntityHub::EventId<::AnimationStopped>(), &EHandler<&TItem::AnimationStopped>::Call);
    hub->RegisterEvent(id, EEntityHub::EventId<::SetAnimation>(), &EHandler<&TItem::SetAnimation>::Call);
}

TSprite spriteOf(const TBrnObjRef& spriteObject) {
    return spriteObject.IsEmpty() ? TSprite() : spriteObject.GetSprite(TTSprite::SpriteSprite);
}

}  // namespace

TItem::TItem(const TBrnObjRef& item, bool startAnimation) : TBrnObjRef(item) {
    if (entity == kNoEntity)
        return;
    registerItemHandlers();
    AddEvents(ClassId<TItem>());
    EEntityHub* hub = EE();
    picture.Set(spriteOf(GetLink(TTObject::ObjectSprite)));
    // The component keeps the address of this item's own picture, so the item must stay where it
    // is in memory while the entity lives.
    hub->FAdd<RSprite>(entity, RSprite{&picture});
    hub->FAdd<RTransform>(entity);
    hub->FAdd<RAlphaField>(entity, RAlphaField{TTObject::ObjectVisibility});
    hub->FAdd<TBrennacObject*>(entity, GetObjectPointer());
    // Visibility in percent becomes an alpha from 0 to 1: 40 gives 0.4, and 250 is clamped to 100
    // and gives 1.0.
    if (RColor* colour = hub->FAdd<RColor>(entity))
        colour->alpha = static_cast<float>(std::clamp(GetInt(TTObject::ObjectVisibility), 0, 100)) / 100.0f;
    BasicEntity::SetDestAlpha(static_cast<int>(entity), GetInt(TTObject::ObjectDestVisibility),
                              GetInt(TTObject::ObjectTimeToDestVisibility));
    if (!IsEmpty())
        RegisterEventHandler(this, false);
    // Items loop their own animation for as long as they show.
    TBrnObjRef animation = GetLink(TTObject::ObjectAnimation);
    // Set before SetActive below, so that an animation started there already has this loop count.
    if (!animation.IsEmpty())
        animation.SetValue(TTAnimation::AnimationNumberOfLoops, 0, eSendNever);
    SetActive(true, startAnimation || picture.IsEmpty());
    updateTransforms();
}

// Both event registrations go first, so no event reaches an item that is being torn down. The
// entity number is copied because it is still needed after the entity is destroyed, and IsAlive
// covers an entity that the hub destroyed earlier.
TItem::~TItem() {
    UnRegisterEventHandler(this);
    RemoveEvents();
    const int e = static_cast<int>(entity);
    if (entity != kNoEntity && EE()->IsAlive(entity))
        EE()->DestroyEntity(entity, this);
    hideCurrentAnimation();
    if (e >= 0)
        Runtime().objects->NotifyObjectRemoved(e);
    picture.RemoveSprite();
}

void TItem::updateTransforms() {
    BasicEntity::UpdateTransforms(*this, static_cast<int>(entity), TTObject::ObjectRotation,
                                  TTObject::ObjectRotationCenter, TTObject::ObjectScaleX, TTObject::ObjectScaleY,
                                  TTObject::ObjectOffset, TTObject::ObjectShaderSet, nullptr);
}

void TItem::hideCurrentAnimation() { TGAnimation::HideOnElement(static_cast<int>(entity), currentAnimation); }

// EActive on the entity is the record of the current state. A call that asks for the state already
// held does nothing, even if startAnimation differs.
void TItem::SetActive(bool active, bool startAnimation) {
    if (entity == kNoEntity || !EE()->IsAlive(entity))
        return;
    EEntityHub* hub = EE();
    if (hub->Has<EActive>(entity) == active)
        return;
    if (!active) {
        hub->FRemove<ERenderable>(entity);
        hub->FRemove<EActive>(entity);
        hub->FRemove<RAnimation>(entity);
        hideCurrentAnimation();
        picture.RemoveSprite();
        return;
    }
    // With a picture the item can be drawn at once; without one it becomes renderable only when an
    // animation is started below.
    if (!picture.IsEmpty())
        hub->FAssignOrReplace<ERenderable>(entity);
    hub->FAssignOrReplace<EActive>(entity);
    hideCurrentAnimation();
    hub->FRemove<RAnimation>(entity);
    const TBrnObjRef animation = GetLink(TTObject::ObjectAnimation);
    if (!startAnimation || animation.IsEmpty())
        return;
    // Only an animation from the object's own list is started. With a link to some other animation
    // the item stays active and shows just its picture.
    TBList own;
    GetLinks(TTObject::ObjectAnimations, eOrderStored, own);
    if (std::find(own.begin(), own.end(), animation.GetObjectPointer()) == own.end())
        return;
    hub->FAssignOrReplace<ERenderable>(entity);
    currentAnimation = TGAnimation::StartAnimation(animation, static_cast<int>(entity), false, 100.0f, -1);
    // The entity may be gone after the start, so it is checked again before components are put on
    // it.
    if (!hub->IsAlive(entity))
        return;
    if (currentAnimation)
        hub->FAssignOrReplace<RAnimation>(entity, RAnimation{currentAnimation});
    else
        hub->FRemove<RAnimation>(entity);
}

void TItem::StartAnimation() {
    if (entity == kNoEntity || !EE()->Has<EActive>(entity) || GetLink(TTObject::ObjectAnimation).IsEmpty() ||
        currentAnimation)
        return;
    // SetActive ignores an unchanged state, so the item has to be switched off before switching it
    // on can start the animation.
    SetActive(false, false);
    SetActive(true, true);
}

void TItem::SetCenteredPosition(const wxPoint& point) {
    centre = point;
    if (currentAnimation && currentAnimation->IsSpriteIndexValid()) {
        // Example: for the point (400, 300) and a frame of 65 x 40, the top left corner is (400 -
        // 32, 300 - 20) = (368, 280).
        TPictureIO* frame = currentAnimation->GetCurrentSprite();
        if (!frame)
            return;
        // The size has to be known before it is halved, or the look would not be centred.
        frame->EnsureSizeValid();
        currentAnimation->SetPosition(wxPoint(point.x - (frame->GetWidth() >> 1), point.y - (frame->GetHeight() >> 1)),
                                      -1.0f);
        return;
    }
    picture.EnsureSizeValid();
    picture.SetPosition(wxPoint(point.x - (picture.GetWidth() >> 1), point.y - (picture.GetHeight() >> 1)));
}

// Adds half the width of the current look to the centre last given to SetCenteredPosition: centre
// (400, 300) and width 65 give (432, 300).
wxPoint TItem::GetPositionNextToItem() {
    const TPictureIO* shown = &picture;
    if (currentAnimation && currentAnimation->IsSpriteIndexValid()) {
        shown = currentAnimation->GetCurrentSprite();
        if (!shown)
            return centre;
    }
    return wxPoint(centre.x + shown->GetWidth() / 2, centre.y);
}

// Accepts only the animation the object links to at this moment. A different one still running is
// hidden first, since the item keeps track of a single animation.
void TItem::SetAnimation(TGAnimation* animation) {
    if (!animation || animation->GetDataObject() != GetLink(TTObject::ObjectAnimation))
        return;
    if (currentAnimation && currentAnimation != animation)
        TGAnimation::HideAnimation(currentAnimation, static_cast<int>(entity));
    currentAnimation = animation;
    EE()->FAssignOrReplace<RAnimation>(entity, RAnimation{animation});
    EE()->FAssignOrReplace<ERenderable>(entity);
}

// A stop of an animation that was already replaced is ignored; it would otherwise clear the
// pointer to its successor. ERenderable stays, so the item can go on showing its picture.
void TItem::AnimationStopped(TGAnimation* animation) {
    if (!animation || animation != currentAnimation)
        return;
    currentAnimation = nullptr;
    EE()->FRemove<RAnimation>(entity);
}

void TItem::OnEvent(int field, TBrennacObject* /*object*/) {
    if (entity == kNoEntity || !EE()->IsAlive(entity))
        return;
    switch (field) {
    case TTObject::ObjectOffset:
    case TTObject::ObjectRotation:
    case TTObject::ObjectRotationCenter:
    case TTObject::ObjectShaderSet:
    case TTObject::ObjectMatrixId:
    case TTObject::ObjectScaleX:
    case TTObject::ObjectScaleY: updateTransforms(); break;
    // This case does not rebuild the transforms itself; the cases for the X and Y scale above do.
    case TTObject::ObjectScale:
        BasicEntity::SpreadScale(*this, TTObject::ObjectScale, TTObject::ObjectScaleX, TTObject::ObjectScaleY);
        break;
    case TTObject::ObjectDestVisibility:
        BasicEntity::SetDestAlpha(static_cast<int>(entity), GetInt(TTObject::ObjectDestVisibility),
                                  GetInt(TTObject::ObjectTimeToDestVisibility));
        break;
    case TTObject::ObjectVisibility:
        if (RColor* colour = EE()->FGet<RColor>(entity))
            colour->alpha = static_cast<float>(std::clamp(GetInt(TTObject::ObjectVisibility), 0, 100)) / 100.0f;
        break;
    default: break;
    }
}

// ---- the dragged item

TItem* NewDraggedItem(const TBrnObjRef& item) {
    if (item.IsEmpty())
        return nullptr;
    // The dragged item stands on its own, not under an interface.
    EE()->SetParent(-1);
    return new TItem(item, false);
}

void DeleteDraggedItem(TItem* item) { delete item; }

void DrawDraggedItem(TItem* item, const wxPoint& position) {
    if (!item || item->entity == kNoEntity || !EE()->IsAlive(item->entity))
        return;
    // Centred anew at each draw, because the cursor moves and animation frames may differ in size.
    item->SetCenteredPosition(position);
    DrawEntity(item->GetEntity());
}

wxPoint DraggedItemNextTo(TItem* item) { return item ? item->GetPositionNextToItem() : wxPoint(0, 0); }
