// The character's data-change handler: one reaction per field.
#include "player/characterEvth.h"

#include "audio/soundInterface.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "player/objectManager.h"

using namespace charfield;

// The handler listens to two objects, the character and its current outfit, because changes to
// either reach OnEvent.
THCharacter::THCharacter(const TBrnObjRef& character, const TBrnObjRef& s) : TGCharacter(character, s) {
    object.RegisterEventHandler(this, false);
    watchOutfit(object.GetLink(CurrentOutfit));
}

// Both registrations are undone, or a later change would be sent to a destroyed handler.
THCharacter::~THCharacter() {
    object.UnRegisterEventHandler(this);
    watchOutfit(TBrnObjRef());
}

// The old outfit is released before the new one is stored; afterwards its reference would be gone.
// An empty reference just ends the watching.
void THCharacter::watchOutfit(const TBrnObjRef& outfit) {
    if (!m_outfit.IsEmpty())
        m_outfit.UnRegisterEventHandler(this);
    m_outfit = outfit;
    if (!m_outfit.IsEmpty())
        m_outfit.RegisterEventHandler(this, false);
}

void THCharacter::Load() {
    // The link may have changed since the constructor ran, so the watched outfit is matched to it
    // before loading.
    if (object.GetLink(CurrentOutfit) != m_outfit)
        watchOutfit(object.GetLink(CurrentOutfit));
    TGCharacter::Load();
}

void THCharacter::OnEvent(int field, TBrennacObject* previous) {
    switch (field) {
    // Comes from the outfit, not the character. Emptying the walk steps makes WalkWay fall back on
    // the outfit's speed, which stored steps would otherwise override.
    case OutfitCharacterSpeed: {
        TBList walks;
        m_outfit.GetLinks(OutfitWalkAnimations, eOrderStored, walks);
        for (TBrennacObject* raw : walks) {
            TBrnObjRef a(raw);
            std::vector<float> steps;
            if (a.GetFloats(AnimationWalkSteps, steps) > 0)
                a.SetValue(AnimationWalkSteps, std::vector<float>(), eSendNever);
        }
        break;
    }
    case WalkingSound: SetCurrentWalkingSound(object.GetPath(WalkingSound)); break;
    case CurrentOutfit:
        // The watch moves first, so that changes made to the new outfit while it is being set are
        // noticed.
        watchOutfit(object.GetLink(CurrentOutfit));
        SetCurrentOutfit(object.GetLink(CurrentOutfit));
        break;
    case CurrentCommentSet: SetCurrentCommentSet(object.GetLink(CurrentCommentSet)); break;
    case Active: SetActive(object.GetBool(Active)); break;
    case Scene: moveToScene(object.GetLink(Scene), previous); break;
    case FollowCharacter: {
        const TBrnObjRef followed = object.GetLink(FollowCharacter);
        if (followed.IsEmpty()) {
            StopWalking(false);
        } else {
            // Following replaces acting on a character, the counterpart of SetActionCharacter. The
            // walk starts at once only if both are on the same scene; otherwise the timed check in
            // updateTargets takes over.
            object.SetLink(ActionCharacter, TBrnObjRef(), false);
            if (followed.GetLink(Scene) == object.GetLink(Scene))
                object.SetValue(Destination, followed.GetPoint(Position), eSendChanged);
        }
        followTimer = 0;
        break;
    }
    case State:
        if (object.GetInt(State) == eStateStanding)
            StopWalking(false);
        break;
    // A position set in the data is a jump: the character is placed, the walk ends, and then the
    // view and the action areas catch up with the new place.
    case Position:
        placeAt(object.GetPoint(Position), true);
        StopWalking(false);
        if (GameParts())
            GameParts()->ScrollToCharacterIfNeeded(object);
        UpdateActionAreas();
        break;
    case Destination:
        // The position is corrected first because the way is planned from it.
        CheckCharacterPosition();
        SetFreeDestination(object.GetPoint(Destination), false, false, false);
        break;
    case DestinationObject: {
        const TBrnObjRef target = object.GetLink(DestinationObject);
        if (target.IsEmpty())
            break;
        CheckCharacterPosition();
        const wxPoint p = target.GetPoint(ObjectPosition), o = target.GetPoint(ObjectOffset);
        // The goal is the object's position plus its offset: (200, 150) with (-20, 30) gives (180,
        // 180).
        const wxPoint dest(p.x + o.x, p.y + o.y);
        // Sent with eSendNever because the Destination handler would plan the walk without keeping
        // the destination object, and so clear the link that started it.
        object.SetValue(Destination, dest, eSendNever);
        SetFreeDestination(dest, true, false, false);
        break;
    }
    case ActiveCommand:
        if (GameParts())
            GameParts()->GetGameObject().SetLink(GameActiveCommand, object.GetLink(ActiveCommand), true);
        break;
    case Interfaces: interfacesChanged(); break;
    case Visibility: BasicEntity::SetDestAlpha(GetEntity(), object.GetInt(Visibility), 0); break;
    case DestVisibility:
        BasicEntity::SetDestAlpha(GetEntity(), object.GetInt(DestVisibility), object.GetInt(TimeToDestVisibility));
        break;
    case Direction: SetCurrentDirection(object.GetInt(Direction)); break;
    case Items:
        // The interfaces show the items of the current character, so changes to another
        // character's items need no update here.
        if (GameParts() && GameParts()->GetCurrentCharacter() == this) {
            TBList items;
            object.GetLinks(Items, eOrderStored, items);
            for (TRuntimeInterface* i : interfaces)
                i->UpdateItems(items);
        }
        break;
    case Tint:
        if (entity != kNoEntity)
            if (RColor* colour = EE()->FGet<RColor>(entity))
                CharacterTintToColour(static_cast<uint32_t>(object.GetInt(Tint)), colour->red, colour->green,
                                      colour->blue);
        break;
    case ShaderSet:
    case ScaleX:
    case ScaleY:
        BasicEntity::UpdateTransforms(object, GetEntity(), -1, -1, ScaleX, ScaleY, -1, ShaderSet, nullptr);
        break;
    case AudioBus:
        if (GameParts() && GameParts()->GetSoundManager())
            GameParts()->GetSoundManager()->UpdateBusses();
        break;
    default: break;
    }
}

// Carries out a change of the scene link. The current character takes the whole game to the new
// scene; another character is moved on its own.
void THCharacter::moveToScene(const TBrnObjRef& newScene, TBrennacObject* previous) {
    // The link goes back; the move sets it again.
    object.SetLink(Scene, TBrnObjRef(previous), false);
    // The new scene's first object gives the place to appear. Without one, the character keeps its
    // present coordinates.
    wxPoint point = position;
    TBList objects;
    newScene.GetLinks(SceneObjects, eOrderStored, objects);
    if (!objects.empty() && !TBrnObjRef(objects.front()).IsEmpty())
        point = TBrnObjRef(objects.front()).GetPoint(ObjectPosition);
    const int dir = object.GetInt(Direction);
    TRunningScene* running = GameParts() ? GameParts()->GetScene() : nullptr;
    if (!running) {
        // No scene runs: the character is only placed.
        AssignToScene(newScene, point, dir);
        return;
    }
    if (GameParts()->GetGameObject().GetLink(GameCurrentCharacter) == object) {
        GameParts()->ChangeScene(object, newScene, true, point, dir);
        return;
    }
    // The link was put back above, so this is the scene the character is leaving.
    const TBrnObjRef own = object.GetLink(Scene);
    // With no new scene or the same one, nothing has to be moved between scenes; just the place
    // and direction change.
    if (newScene.IsEmpty() || newScene == own) {
        object.SetValue(Position, point, eSendChanged);
        if (dir != -1)
            object.SetValue(Direction, dir, eSendChanged);
        return;
    }
    // The shown scene needs its characters sorted again only if this one appears on it or
    // disappears from it.
    const bool touchesShown = newScene == running->GetObject() || own == running->GetObject();
    AssignToScene(newScene, point, dir);
    if (touchesShown)
        running->SetCharacters();
    Runtime().objects->ResetEventInfo();
}

void THCharacter::interfacesChanged() {
    const bool isCurrent = GameParts() && GameParts()->GetCurrentCharacter() == this;
    SetInterfaces();
    if (isCurrent) {
        GameParts()->SetInterfaces();
        const TBrnObjRef command = object.GetLink(ActiveCommand);
        bool owned = false;
        // A command counts as owned when its parent is one of the new interfaces.
        for (TRuntimeInterface* i : interfaces)
            if (!command.IsEmpty() && command.GetParent() == i->object)
                owned = true;
        // The active command belongs to none of the new interfaces, so the first interface with an
        // active command of its own supplies one.
        if (!owned)
            for (TRuntimeInterface* i : interfaces) {
                const TBrnObjRef active = i->object.GetLink(InterfaceActiveCommand);
                if (active.IsEmpty())
                    continue;
                TBrnObjRef iface = i->object;
                // The link is emptied silently first, so that setting the same command again
                // counts as a change and its handlers run.
                iface.SetLink(InterfaceActiveCommand, TBrnObjRef(), false);
                iface.SetLink(InterfaceActiveCommand, active, true);
                break;
            }
    }
    if (GameParts())
        GameParts()->AdjustInterfacesOnScreen(false, nullptr);
}
