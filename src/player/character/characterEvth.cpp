// The character's data-change handler: one reaction per field.
#include "player/character/characterEvth.h"

#include "audio/soundInterface.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "player/object/objectManager.h"

// Keeps a running character in step with its data object. Construction registers the handler on
// the character's object and on the linked outfit, so changes to either arrive in OnEvent, which
// reads the new value back and hands it to a TGCharacter method, to BasicEntity or to the game
// parts. Scene and interface changes take longer paths in moveToScene and interfacesChanged. Some
// reactions write data themselves: silently where the event must not come back, with notification
// where another case is meant to finish the work.
THCharacter::THCharacter(const TBrnObjRef& character, const TBrnObjRef& s) : TGCharacter(character, s) {
    object.RegisterEventHandler(this, false);
    watchOutfit(object.GetLink(TTCharacter::CharacterCurrentOutfit));
}

// Both registrations go before the base destructor runs, so nothing that one writes while stopping
// sound and animation can reach OnEvent.
THCharacter::~THCharacter() {
    object.UnRegisterEventHandler(this);
    watchOutfit(TBrnObjRef());
}

// Unregisters through m_outfit, the object registered on earlier, and then follows the new one. An
// empty reference only ends the old registration, which is how the destructor uses it.
void THCharacter::watchOutfit(const TBrnObjRef& outfit) {
    if (!m_outfit.IsEmpty())
        m_outfit.UnRegisterEventHandler(this);
    m_outfit = outfit;
    if (!m_outfit.IsEmpty())
        m_outfit.RegisterEventHandler(this, false);
}

// An unchanged outfit keeps its registration. Otherwise the handler is already in place when
// TGCharacter::Load puts the outfit on.
void THCharacter::Load() {
    if (object.GetLink(TTCharacter::CharacterCurrentOutfit) != m_outfit)
        watchOutfit(object.GetLink(TTCharacter::CharacterCurrentOutfit));
    TGCharacter::Load();
}

// One switch serves both registered objects, so outfit and character fields need distinct numbers.
// Only the scene case uses previous.
void THCharacter::OnEvent(int field, TBrennacObject* previous) {
    switch (field) {
    case TTOutfit::OutfitCharacterSpeed: {
        TBList walks;
        // Reads m_outfit, the object that sends this event. The step list of each of its walk
        // animations is emptied silently; lists without entries are not written.
        m_outfit.GetLinks(TTOutfit::OutfitWalkAnimations, eOrderStored, walks);
        for (TBrennacObject* raw : walks) {
            TBrnObjRef a(raw);
            std::vector<float> steps;
            if (a.GetFloats(TTAnimation::AnimationWalkSteps, steps) > 0)
                a.SetValue(TTAnimation::AnimationWalkSteps, std::vector<float>(), eSendNever);
        }
        break;
    }
    case TTCharacter::CharacterWalkingSound:
        SetCurrentWalkingSound(object.GetPath(TTCharacter::CharacterWalkingSound));
        break;
    case TTCharacter::CharacterCurrentOutfit:
        // m_outfit and currentOutfit are separate records of the outfit, so both have to move
        // here.
        watchOutfit(object.GetLink(TTCharacter::CharacterCurrentOutfit));
        SetCurrentOutfit(object.GetLink(TTCharacter::CharacterCurrentOutfit));
        break;
    case TTCharacter::CharacterCurrentCommentSet:
        SetCurrentCommentSet(object.GetLink(TTCharacter::CharacterCurrentCommentSet));
        break;
    case TTCharacter::CharacterActive: SetActive(object.GetBool(TTCharacter::CharacterActive)); break;
    case TTCharacter::CharacterScene: moveToScene(object.GetLink(TTCharacter::CharacterScene), previous); break;
    case TTCharacter::CharacterFollowCharacter: {
        const TBrnObjRef followed = object.GetLink(TTCharacter::CharacterFollowCharacter);
        if (followed.IsEmpty()) {
            StopWalking(false);
        } else {
            object.SetLink(TTCharacter::CharacterActionCharacter, TBrnObjRef(), false);
            // A position only makes sense as a destination within the same scene. The write
            // notifies, so the CharacterDestination case starts the walk.
            if (followed.GetLink(TTCharacter::CharacterScene) == object.GetLink(TTCharacter::CharacterScene))
                object.SetValue(TTCharacter::CharacterDestination, followed.GetPoint(TTCharacter::CharacterPosition),
                                eSendChanged);
        }
        followTimer = 0;
        break;
    }
    case TTCharacter::CharacterState:
        // Only a change to standing acts here; other states written to the data start nothing.
        if (object.GetInt(TTCharacter::CharacterState) == eStateStanding)
            StopWalking(false);
        break;
    case TTCharacter::CharacterPosition:
        // A notified position is a jump: the character is placed first, then its walk ends, so it
        // does not go on from the old spot.
        placeAt(object.GetPoint(TTCharacter::CharacterPosition), true);
        StopWalking(false);
        if (GameParts())
            GameParts()->ScrollToCharacterIfNeeded(object);
        UpdateActionAreas();
        break;
    case TTCharacter::CharacterDestination:
        CheckCharacterPosition();
        SetFreeDestination(object.GetPoint(TTCharacter::CharacterDestination), false, false, false);
        break;
    case TTCharacter::CharacterDestinationObject: {
        const TBrnObjRef target = object.GetLink(TTCharacter::CharacterDestinationObject);
        // Emptying the link leaves a running walk alone.
        if (target.IsEmpty())
            break;
        CheckCharacterPosition();
        // The goal is position plus offset: (300, 200) with offset (-40, 10) gives (260, 210).
        const wxPoint p = target.GetPoint(TTObject::ObjectPosition), o = target.GetPoint(TTObject::ObjectOffset);
        const wxPoint dest(p.x + o.x, p.y + o.y);
        // Silent, because the CharacterDestination case would start the walk again with false as
        // second argument, and the target object has to stay for the arrival.
        object.SetValue(TTCharacter::CharacterDestination, dest, eSendNever);
        SetFreeDestination(dest, true, false, false);
        break;
    }
    case TTCharacter::CharacterActiveCommand:
        if (GameParts())
            GameParts()->GetGameObject().SetLink(TTGame::GameActiveCommand,
                                                 object.GetLink(TTCharacter::CharacterActiveCommand), true);
        break;
    case TTCharacter::CharacterInterfaces: interfacesChanged(); break;
    case TTCharacter::CharacterVisibility:
        // A time of 0 applies the visibility at once; the next case passes the time set in the
        // data.
        BasicEntity::SetDestAlpha(GetEntity(), object.GetInt(TTCharacter::CharacterVisibility), 0);
        break;
    case TTCharacter::CharacterDestVisibility:
        BasicEntity::SetDestAlpha(GetEntity(), object.GetInt(TTCharacter::CharacterDestVisibility),
                                  object.GetInt(TTCharacter::CharacterTimeToDestVisibility));
        break;
    case TTCharacter::CharacterDirection: SetCurrentDirection(object.GetInt(TTCharacter::CharacterDirection)); break;
    case TTCharacter::CharacterItems:
        if (GameParts() && GameParts()->GetCurrentCharacter() == this) {
            TBList items;
            object.GetLinks(TTCharacter::CharacterItems, eOrderStored, items);
            for (TRuntimeInterface* i : interfaces)
                i->UpdateItems(items);
        }
        break;
    case TTCharacter::CharacterTint:
        // Only red, green and blue are passed on; alpha belongs to the visibility.
        if (entity != kNoEntity)
            if (RColor* colour = EE()->FGet<RColor>(entity))
                CharacterTintToColour(static_cast<uint32_t>(object.GetInt(TTCharacter::CharacterTint)), colour->red,
                                      colour->green, colour->blue);
        break;
    case TTCharacter::CharacterShaderSet:
    case TTCharacter::CharacterScaleX:
    case TTCharacter::CharacterScaleY:
        BasicEntity::UpdateTransforms(object, GetEntity(), -1, -1, TTCharacter::CharacterScaleX,
                                      TTCharacter::CharacterScaleY, -1, TTCharacter::CharacterShaderSet, nullptr);
        break;
    case TTCharacter::CharacterAudioBus:
        if (GameParts() && GameParts()->GetSoundManager())
            GameParts()->GetSoundManager()->UpdateBusses();
        break;
    default: break;
    }
}

// When the event arrives, the link already names the new scene. From there three ways lead on:
// without a running scene the character is only placed, the current character takes the game along
// through ChangeScene, and another one moves by AssignToScene.
void THCharacter::moveToScene(const TBrnObjRef& newScene, TBrennacObject* previous) {
    // The link goes back; the move sets it again.
    object.SetLink(TTCharacter::CharacterScene, TBrnObjRef(previous), false);
    // The first object of the new scene gives the arrival point; without one the present position
    // is kept.
    wxPoint point = position;
    TBList objects;
    newScene.GetLinks(TTScene::SceneObjects, eOrderStored, objects);
    if (!objects.empty() && !TBrnObjRef(objects.front()).IsEmpty())
        point = TBrnObjRef(objects.front()).GetPoint(TTObject::ObjectPosition);
    const int dir = object.GetInt(TTCharacter::CharacterDirection);
    TRunningScene* running = GameParts() ? GameParts()->GetScene() : nullptr;
    if (!running) {
        // No scene runs: the character is only placed.
        AssignToScene(newScene, point, dir);
        return;
    }
    if (GameParts()->GetGameObject().GetLink(TTGame::GameCurrentCharacter) == object) {
        GameParts()->ChangeScene(object, newScene, true, point, dir);
        return;
    }
    const TBrnObjRef own = object.GetLink(TTCharacter::CharacterScene);
    // The link was put back above, so own is the scene being left. With no other scene to go to,
    // the character stays there and the notified writes do the placing.
    if (newScene.IsEmpty() || newScene == own) {
        object.SetValue(TTCharacter::CharacterPosition, point, eSendChanged);
        if (dir != -1)
            object.SetValue(TTCharacter::CharacterDirection, dir, eSendChanged);
        return;
    }
    // The shown scene has to refresh its characters whether this one enters or leaves it.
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
        const TBrnObjRef command = object.GetLink(TTCharacter::CharacterActiveCommand);
        bool owned = false;
        // Checks whether the active command belongs to one of the interfaces the character has
        // now.
        for (TRuntimeInterface* i : interfaces)
            if (!command.IsEmpty() && command.GetParent() == i->object)
                owned = true;
        // With no active command, or one from an interface that is gone, the first interface
        // holding an active command supplies it.
        if (!owned)
            for (TRuntimeInterface* i : interfaces) {
                const TBrnObjRef active = i->object.GetLink(TTInterface::InterfaceActiveCommand);
                if (active.IsEmpty())
                    continue;
                TBrnObjRef iface = i->object;
                // Cleared silently first, so that writing the same command again counts as a
                // change and is notified.
                iface.SetLink(TTInterface::InterfaceActiveCommand, TBrnObjRef(), false);
                iface.SetLink(TTInterface::InterfaceActiveCommand, active, true);
                break;
            }
    }
    if (GameParts())
        GameParts()->AdjustInterfacesOnScreen(false, nullptr);
}
