// Action-part commands of 90 to 174 that change game state at once or test a
// condition: interfaces, cursor, characters, objects, fades, scrollable
// areas, animations, items, texts at objects, tweens, volumes and buses.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "audio/soundInterface.h"
#include "base/tween.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/objectpath.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "player/actionCommands.h"
#include "player/actionGame.h"
#include "player/control/gameControl.h"

namespace cmdState {

using O = eActionOutcome;
using P = TTActionPart;

TBrnObjRef link(const TBrnObjRef& p) { return p.GetLink(P::ActionPartLink); }
TBrnObjRef altLink(const TBrnObjRef& p) { return p.GetLink(P::ActionPartAltLink); }
int intOf(const TBrnObjRef& p) { return p.GetInt(P::ActionPartInt); }
int altInt(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt); }
int altInt2(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt2); }
wxString nameOf(const TBrnObjRef& o) { return wxString(o.GetName().c_str()); }
// Maps a test result to the outcome that the if-commands return; the other commands in this
// namespace mostly return Continues.
O condition(bool value) { return value ? O::ConditionTrue : O::ConditionFalse; }

TBrennac* database() { return ActionHost().Game(); }
// Gives an empty reference when there is no game database, so a caller can't take a real game
// object for granted.
TBrnObjRef gameObject() {
    TBrennac* game = database();
    return game ? game->GetGame() : TBrnObjRef();
}
// Falls back to the host's current character, while gameCharacterOr below reads its fallback from
// a link of the game object. The two come from different sources, so swapping one for the other
// can make a command act on another character.
TBrnObjRef characterOr(const TBrnObjRef& character) {
    return character.IsEmpty() ? ActionHost().CurrentCharacter() : character;
}
// The game's GameCurrentCharacter when the link is empty.
TBrnObjRef gameCharacterOr(const TBrnObjRef& character) {
    return character.IsEmpty() ? gameObject().GetLink(TTGame::GameCurrentCharacter) : character;
}
// The result can still be empty if the host has no current scene; setScrollableArea tests for that
// before it reads the rectangle.
TBrnObjRef sceneOr(const TBrnObjRef& scene) { return scene.IsEmpty() ? ActionHost().CurrentScene() : scene; }
void setLink(TBrnObjRef target, int field, const TBrnObjRef& value) {
    if (value.IsEmpty())
        target.ClearLink(field, true);
    else
        target.SetLink(field, value, true);
}
// Finds the entry in the eActiveAnimations group that has the id of the linked animation. The link
// serves only as a key: the callers read and write the object found here, not the linked one. The
// result is empty when there is no database or no animation is linked.
TBrnObjRef activeAnimation(const TBrnObjRef& animation) {
    TBrennac* game = database();
    if (!game || animation.IsEmpty())
        return TBrnObjRef();
    return game->GetActiveObject(eActiveAnimations, animation.GetId());
}

// Swaps an interface of the current character by class. Interfaces of the same class as the linked
// one drop out, the rest keep their order, and the linked one goes to the end. With A of class 1
// and B of class 2 in the list, a new C of class 1 gives B, C, and C takes over A's scroll
// position.
O changeInterface(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef fresh = link(part);
    const TBrnObjRef cls = fresh.GetLink(apf::InterfaceInterfaceClass);
    TBrnObjRef character = ActionHost().CurrentCharacter();
    TBList interfaces, kept;
    CommandHost().CharacterInterfaces(character, interfaces);
    // Stays -1 unless an interface of the same class is found. If several match, the position of
    // the last one counts.
    int scroll = -1;
    for (TBrennacObject* o : interfaces) {
        const TBrnObjRef iface(o);
        if (apc::Same(iface.GetLink(apf::InterfaceInterfaceClass), cls))
            scroll = iface.GetInt(apf::InterfaceItemsScrollPosition);
        else
            kept.push_back(iface, false);
    }
    // With an empty link nothing is added. A negative scroll position is not copied, so the new
    // interface then keeps the position it already has.
    if (!fresh.IsEmpty()) {
        if (scroll >= 0)
            fresh.SetValue(apf::InterfaceItemsScrollPosition, scroll, eSendChanged);
        kept.push_back(fresh, false);
    }
    // The list is replaced in one write, once it is complete, and after the scroll position has
    // been set on the new interface.
    character.SetValue(apf::CharacterInterfaces, kept, true);
    return O::Continues;
}

// Only the number of the linked id is compared with the current language id; its table plays no
// part.
O ifLanguage(TGAction&, TActionRun&, const TBrnObjRef& part) {
    return condition(link(part).GetId().nr == TTText::GetLanguageId());
}

// Picks the cursor from the first source that applies: the linked object, then the cursor of the
// current scene if it is a menu scene, then the game's active command. Outside a menu and without
// an active command, the cursor is left as it is.
O setCursor(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TCommandHost& h = CommandHost();
    if (!link(part).IsEmpty()) {
        h.SetCursor(link(part));
    } else if (h.IsMenuScene()) {
        h.SetCursor(ActionHost().CurrentScene().GetLink(apf::SceneCursor));
    } else {
        const TBrnObjRef command = gameObject().GetLink(TTGame::GameActiveCommand);
        if (!command.IsEmpty())
            h.SetCursor(command);
    }
    return O::Continues;
}

O ifCommand(TGAction&, TActionRun&, const TBrnObjRef& part) {
    return condition(apc::Same(link(part), gameObject().GetLink(TTGame::GameActiveCommand)));
}

// The outcome is the one apc::GotoPoint gives, so whether the action goes on is decided there. The
// target is the pair of numbers in the part, which leaves ActionPartAltInt2 for the flag.
O characterGotoXyp(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    return apc::GotoPoint(a, run, link(part), wxPoint(intOf(part), altInt(part)), altInt2(part) != 0);
}
// The target comes from the second link by way of apc::PlacedAt, so the flag sits in ActionPartInt
// here and not in ActionPartAltInt2 as in characterGotoXyp.
O characterGotoP(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    return apc::GotoPoint(a, run, link(part), apc::PlacedAt(altLink(part)), intOf(part) != 0);
}

O hideCharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Only 1 hides the character; 0 and other numbers make it active.
    characterOr(link(part)).SetValue(apf::CharacterActive, intOf(part) != 1, eSendChanged);
    return O::Continues;
}

O saveObject(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().SaveCurrentObject();
    return O::Continues;
}
O execSavedObject(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().ExecuteSavedObject();
    return O::Continues;
}

O ifCurrentObject(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef object = CommandHost().CurrentObject();
    // The current object can also come from another table, such as a character in case 4. The item
    // flag is therefore read only for objects of eObjects: with a character as current object,
    // cases 2 and 3 are both false.
    const bool sceneObject = !object.IsEmpty() && object.GetId().table == eObjects;
    switch (intOf(part)) {
    case 0: return condition(!object.IsEmpty());
    case 1: return condition(object.IsEmpty());
    case 2: return condition(sceneObject && !object.GetBool(apf::ObjectIsItem));
    case 3: return condition(sceneObject && object.GetBool(apf::ObjectIsItem));
    case 4: return condition(!object.IsEmpty() && object.GetId().table == eCharacters);
    // An unknown test number counts as true, as it does in ifCharacterIsAlignedTo.
    default: return O::ConditionTrue;
    }
}

O setActiveSprite(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef button = link(part);
    // A button for which the host returns -1 is left alone, as is an empty link.
    if (button.IsEmpty() || ActionHost().GetObject(button) == -1)
        return O::Continues;
    // The interface's active command keeps its active sprite.
    if (intOf(part) == 0 && apc::Same(button.GetParent().GetLink(apf::InterfaceActiveCommand), button))
        return O::Continues;
    CommandHost().SetActiveSprite(button, intOf(part) != 0);
    return O::Continues;
}

O clearSavedObject(TGAction&, TActionRun&, const TBrnObjRef&) {
    gameObject().ClearLink(TTGame::GameSavedObject, true);
    return O::Continues;
}

O skipCurrentText(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().SkipCurrentText();
    return O::Continues;
}

// Only stores the effect and its delay on the game object; no fade is started here.
O setFadeEffect(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef game = gameObject();
    game.SetValue(TTGame::GameFadeEffect, intOf(part), eSendChanged);
    game.SetValue(TTGame::GameFadeDelay, altInt(part), eSendChanged);
    return O::Continues;
}

// The target visibility for fadeObject and fadeCharacter: the number held by the linked value if
// there is one, otherwise the number in the part. fadeInterface does not use this and takes the
// part's number directly.
int fadeTarget(const TBrnObjRef& part) {
    return altLink(part).IsEmpty() ? intOf(part) : altLink(part).GetInt(apf::ValueInt);
}

O fadeObject(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef object = link(part);
    // The time goes in first and without notification. The write of the target visibility is the
    // one that notifies, and whoever reacts to it must find the new time in place; in the opposite
    // order it would read the time of an earlier fade.
    object.SetValue(apf::ObjectTimeToDestVisibility, altInt(part), eSendNever);
    object.SetValue(apf::ObjectDestVisibility, fadeTarget(part), eSendChanged);
    return O::Continues;
}

// Fades the shown interfaces whose class is the linked one, and there can be several. An interface
// that is not shown is not changed, even if its class fits.
O fadeInterface(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef cls = link(part);
    TBList shown;
    CommandHost().ShownInterfaces(shown);
    bool found = false;
    for (TBrennacObject* o : shown) {
        TBrnObjRef iface(o);
        if (!apc::Same(iface.GetLink(apf::InterfaceInterfaceClass), cls))
            continue;
        found = true;
        // Time before target, for the same reason as in fadeObject.
        iface.SetValue(apf::InterfaceTimeToDestVisibility, altInt(part), eSendNever);
        iface.SetValue(apf::InterfaceDestVisibility, intOf(part), eSendChanged);
    }
    // Finding no shown interface of the class is only logged; the action continues either way.
    if (!found && wxLog::loglevel >= 3)
        wxLog::log(3,
                   L"Could not find interface with class '%s' for action part FADE_INTERFACE in action '%s' (data id: "
                   L"%d). ",
                   cls.IsEmpty() ? wxString(L"Empty") : nameOf(cls), nameOf(a.GetDataObject()),
                   a.GetDataObject().GetId().nr);
    return O::Continues;
}

O setLightmap(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef current = ActionHost().CurrentScene();
    // The fade time is set only when the change concerns the current scene, which an empty link
    // also means. It has to come before the light map is written, because that write can notify.
    // For another scene the light map changes and the fade time keeps its value.
    if (link(part).IsEmpty() || apc::Same(link(part), current))
        CommandHost().SetLightmapFadeTime(intOf(part));
    sceneOr(link(part)).SetValue(apf::SceneLightMap, part.GetPath(P::ActionPartPath), eSendChanged);
    return O::Continues;
}

O setBrightness(TGAction&, TActionRun&, const TBrnObjRef& part) {
    sceneOr(link(part)).SetValue(apf::SceneBrightness, intOf(part), eSendChanged);
    return O::Continues;
}

O fadeCharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef character = characterOr(link(part));
    // Time before target, as in fadeObject.
    character.SetValue(apf::CharacterTimeToDestVisibility, altInt(part), eSendNever);
    character.SetValue(apf::CharacterDestVisibility, fadeTarget(part), eSendChanged);
    return O::Continues;
}

O setPickupItem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    CommandHost().SetItem(link(part), intOf(part) == 1);
    return O::Continues;
}

O setCharacterAnimIndex(TGAction&, TActionRun&, const TBrnObjRef& part) {
    characterOr(link(part)).SetValue(apf::CharacterAnimIndex, intOf(part), eSendChanged);
    return O::Continues;
}

// Sets one axis of a scene's scrollable area. The whole rectangle is read, two edges are changed
// and it is written back, so the other axis keeps its values.
O setScrollableArea(const TBrnObjRef& part, bool horizontal) {
    TBrnObjRef scene = sceneOr(link(part));
    if (scene.IsEmpty())
        return O::Continues;
    wxRect area = scene.GetRect(apf::SceneScrollableArea);
    if (horizontal) {
        // The order matters: wxRect::SetLeft moves the rectangle and keeps its width, and SetRight
        // then works out the width from the new left edge. Left 100 and right 899 give x 100 and
        // width 800. With the calls swapped, SetLeft would shift the right edge again.
        area.SetLeft(intOf(part));
        area.SetRight(altInt(part));
    } else {
        // Top before bottom, for the same reason as left before right.
        area.SetTop(intOf(part));
        area.SetBottom(altInt(part));
    }
    scene.SetValue(apf::SceneScrollableArea, area, eSendChanged);
    return O::Continues;
}
O setHorizontalScrollableArea(TGAction&, TActionRun&, const TBrnObjRef& part) { return setScrollableArea(part, true); }
O setVerticalScrollableArea(TGAction&, TActionRun&, const TBrnObjRef& part) { return setScrollableArea(part, false); }

O setTextOutput(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Numbers outside 0 to 2 are ignored and the current setting stays.
    if (intOf(part) >= 0 && intOf(part) <= 2)
        gameObject().SetValue(TTGame::GameTextOutput, intOf(part), eSendChanged);
    return O::Continues;
}

O setCharacterToPosition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Character and scene fall back separately, so a part may name just one of them and take the
    // current one for the other.
    CommandHost().SetCharacterAtPoint(characterOr(link(part)), sceneOr(altLink(part)),
                                      wxPoint(intOf(part), altInt(part)), altInt2(part));
    return O::Continues;
}

O changeWaysystem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef waySystem = link(part);
    if (waySystem.IsEmpty())
        return O::Continues;
    // The scene concerned is the parent of the way system, which need not be the current scene.
    TBrnObjRef scene = waySystem.GetParent();
    scene.SetLink(apf::SceneCurrentWaySystem, waySystem, true);
    TBList characters;
    CommandHost().AllCharacters(characters);
    // The characters that are in this scene are switched over as well; those in other scenes are
    // passed over.
    for (TBrennacObject* o : characters) {
        const TBrnObjRef character(o);
        if (apc::Same(character.GetLink(apf::CharacterScene), scene))
            CommandHost().SetWaySystem(character, waySystem);
    }
    return O::Continues;
}

O setFirstAnimationFrame(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Writes to the active animation found by id, not to the linked object itself;
    // setLastAnimationFrame does the same.
    activeAnimation(link(part)).SetValue(apf::AnimationFirstFrame, intOf(part), eSendChanged);
    return O::Continues;
}
O setLastAnimationFrame(TGAction&, TActionRun&, const TBrnObjRef& part) {
    activeAnimation(link(part)).SetValue(apf::AnimationLastFrame, intOf(part), eSendChanged);
    return O::Continues;
}

O setTextSpeed(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // A linked value takes precedence over the number in the part.
    const int speed = link(part).IsEmpty() ? intOf(part) : link(part).GetInt(apf::ValueInt);
    gameObject().SetValue(TTGame::GameTextSpeed, speed, eSendChanged);
    return O::Continues;
}

O setCondition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TTCondition cond(link(part));
    const int mode = intOf(part);
    // Mode 0 sets the condition to true, 2 toggles it, and 1 or another number sets it to false.
    // The toggle starts from the stored ConditionValue, whereas ifCondition asks IsTrue().
    cond.SetTo(mode == 0 ? true : mode == 2 ? !cond.GetBool(apf::ConditionValue) : false);
    return O::Continues;
}

O ifCondition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The inequality works as an optional negation: 0 asks whether the condition is true, another
    // number whether it is false. With a false condition and 1 in the part, false != true gives
    // ConditionTrue.
    return condition(TTCondition(link(part)).IsTrue() != (intOf(part) != 0));
}

O showHideCursor(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // 1 hides the cursor, other numbers show it. beginEndCutscene writes the same field, and
    // showHideInterfaces shares its field with it too, so the end of a cutscene also undoes a
    // hiding done here.
    gameObject().SetValue(TTGame::GameHideCursor, intOf(part) == 1, eSendChanged);
    return O::Continues;
}
O showHideInterfaces(TGAction&, TActionRun&, const TBrnObjRef& part) {
    gameObject().SetValue(TTGame::GameHideInterfaces, intOf(part) == 1, eSendChanged);
    return O::Continues;
}

// Written with notification also when unchanged: a start with the same
// force sets the force's parts again, which a script may have changed.
O startStopEarthquake(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef game = gameObject();
    // A number other than 0 stops the quake and leaves force and speed as they were. A start with
    // a force below 1 does nothing, so it does not end a running quake either.
    if (intOf(part) != 0) {
        game.SetValue(TTGame::GameQuake, false, eSendAlways);
    } else if (altInt(part) >= 1) {
        // Force and speed are written before the quake is switched on, so that whoever is told of
        // the start finds both new values.
        game.SetValue(TTGame::GameQuakeForce, altInt(part), eSendAlways);
        game.SetValue(TTGame::GameQuakeSpeed, altInt2(part), eSendAlways);
        game.SetValue(TTGame::GameQuake, true, eSendAlways);
    }
    return O::Continues;
}

}  // namespace cmdState

namespace apc {

// The volume of one kind after the operation, clamped to 0..100; false for
// a kind outside 0..4. Worked out in 64 bits: amounts from game data can
// be anything.
bool VolumeAfter(int kind, int operation, int amount, int sound, int music, int speech, int movie, int global,
                 int& volume) {
    int64_t v;
    switch (kind) {
    case 0: v = sound; break;
    case 1: v = music; break;
    case 2: v = speech; break;
    case 3: v = movie; break;
    case 4: v = global; break;
    // The volume argument is left untouched here, so the caller must look at the return value
    // before using it.
    default: return false;
    }
    // 0 sets, 1 adds and 2 subtracts; another operation keeps the volume, which is still clamped.
    // Music at 80 with operation 1 and amount 50 comes to 130 and ends as 100.
    switch (operation) {
    case 0: v = amount; break;
    case 1: v += amount; break;
    case 2: v -= amount; break;
    default: break;
    }
    volume = static_cast<int>(std::clamp<int64_t>(v, 0, 100));
    return true;
}

}  // namespace apc

namespace cmdState {

// Changes one of the five volumes. The current ones are passed to apc::VolumeAfter, which picks
// the one the kind selects and applies the operation; a kind it rejects ends the command without a
// change.
O setVolume(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TSoundInterface* s = ActionHost().Sound();
    if (!s)
        return O::Continues;
    const int kind = intOf(part);
    int v = 0;
    if (!apc::VolumeAfter(kind, altInt(part), altInt2(part), s->GetSoundVolume(), s->GetMusicVolume(),
                          s->GetSpeechVolume(), s->GetMovieVolume(), s->GetGlobalVolume(), v))
        return O::Continues;
    // SetVolume takes music before sound, while kind 0 is sound and kind 1 is music, hence the
    // crossed first two arguments. The kinds not addressed get -1: sound at 40 becomes -1, 40, -1,
    // -1, -1.
    s->SetVolume(kind == 1 ? v : -1, kind == 0 ? v : -1, kind == 2 ? v : -1, kind == 3 ? v : -1, kind == 4 ? v : -1);
    return O::Continues;
}

O preloadUnloadAnimation(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    // Unloading is done even while the action is being skipped; preloading is left out then.
    if (intOf(part) != 0)
        CommandHost().UnloadAnimation(link(part));
    else if (!run.skipping)
        CommandHost().PreloadAnimation(link(part));
    return O::Continues;
}

// Adding needs a character, either linked or the game's current one. Removing goes through the
// host in any case, and also through the character when there is one.
O addRemoveItem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TTCharacter character(gameCharacterOr(altLink(part)));
    const TBrnObjRef item = link(part);
    if (intOf(part) != 0) {
        CommandHost().RemoveItem(item);
        if (!character.IsEmpty())
            character.RemoveItem(item);
    } else if (!character.IsEmpty()) {
        character.AddItem(item, altInt(part) != 0);
    }
    return O::Continues;
}

O scrollSavegames(TGAction&, TActionRun&, const TBrnObjRef& part) {
    CommandHost().ScrollSavegames(intOf(part) != 0);
    return O::Continues;
}

// The sum is formed in 64 bits because b is a 64-bit number, and only then cut to the int range:
// 2147483647 plus 10 stays 2147483647 where a plain int addition would overflow.
int addClamped(int a, int64_t b) { return static_cast<int>(std::clamp<int64_t>(a + b, INT_MIN, INT_MAX)); }

O setAnimationPosition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef animation = link(part);
    if (animation.IsEmpty()) {
        // A part in an action of an animation frame moves that animation.
        const TBrnObjRef action = part.GetParent();
        // Climbs from the part to its action, to the frame, to the animation. Both tables are
        // checked first, so that an action with another kind of parent does not pass that parent's
        // own parent off as an animation.
        const TBrnObjRef frame = action.GetParent();
        if (action.GetId().table == eActions && !frame.IsEmpty() && frame.GetId().table == eAnimationFrames)
            animation = frame.GetParent();
    }
    // Only an active animation can be moved; for one that is not active the command does nothing.
    TBrnObjRef target = activeAnimation(animation);
    if (target.IsEmpty())
        return O::Continues;
    wxPoint p = target.GetPoint(apf::AnimationCurrentPosition);
    // ActionPartAltInt2 chooses how the two numbers are used: 0 as the new position, 1 added to
    // the current one, 2 subtracted from it. Another number leaves the position alone.
    switch (altInt2(part)) {
    case 0: p = wxPoint(intOf(part), altInt(part)); break;
    case 1: p = wxPoint(addClamped(p.x, intOf(part)), addClamped(p.y, altInt(part))); break;
    // The numbers are widened before they are negated, since the negative of INT_MIN does not fit
    // in an int.
    case 2: p = wxPoint(addClamped(p.x, -static_cast<int64_t>(intOf(part))),
                        addClamped(p.y, -static_cast<int64_t>(altInt(part)))); break;
    default: return O::Continues;
    }
    target.SetValue(apf::AnimationCurrentPosition, p, eSendChanged);
    return O::Continues;
}

O showHideSnoopAnimations(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    const bool show = intOf(part) == 0;
    // While skipping, a request to show is dropped but a request to hide is still carried out. The
    // alpha update below runs in each case.
    if (!(show && run.skipping))
        CommandHost().ShowSnoopAnimations(show, altInt(part));
    CommandHost().UpdateSnoopAnimAlpha(0);
    return O::Continues;
}

O preloadUnloadCharacter(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef character = link(part);
    if (!character.IsEmpty() && apc::Same(character.GetLink(apf::CharacterScene), ActionHost().CurrentScene()) &&
        (g_traceFlags & kTraceAction) && wxLog::loglevel >= 2)
        wxLog::log(wxLOG_Info,
                   L"'Preload/Unload character' action part of action '%s' (data id: %d) was not executed because "
                   L"character '%s' (id: %d) is on current scene.",
                   nameOf(a.GetDataObject()), a.GetDataObject().GetId().nr, nameOf(character), character.GetId().nr);
    return O::Continues;
}

O showObjectText(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef font;
    // The string in the part names the font by name or id. If nothing is found, the game's object
    // font is used, which may itself be empty.
    if (!FindObjectByNameOrId(part.GetStr(P::ActionPartString), font, false) || font.IsEmpty())
        font = gameObject().GetLink(TTGame::GameObjectFont);
    const TBrnObjRef action = a.GetDataObject();
    // The numbers in the part differ from the alignment codes handed to the host: 1 becomes 2 and
    // 2 becomes 1. An unknown number logs a warning and stays left-aligned.
    int alignment = 0;  // left
    switch (altInt2(part)) {
    case 0: alignment = 0; break;
    case 1: alignment = 2; break;  // centred
    case 2: alignment = 1; break;  // right
    default:
        if (wxLog::loglevel > 0)
            wxLog::log(wxLOG_Warning,
                       L"Invalid alignment for text in 'Display object text' action part of action '%s' (data id: "
                       L"%d).",
                       action.GetNameWithParents(3), action.GetId().nr);
        break;
    }
    // A missing font is only warned about; the text is started all the same.
    if (font.IsEmpty() && wxLog::loglevel > 0)
        wxLog::log(wxLOG_Warning,
                   L"No object font set. The text in 'Display object text' action part of action '%s' (data id: %d) "
                   L"will not be visible.",
                   action.GetNameWithParents(3), action.GetId().nr);
    CommandHost().StartObjectText(link(part), altLink(part), alignment, font, wxPoint(intOf(part), altInt(part)));
    return O::Continues;
}

O hideObjectText(TGAction&, TActionRun&, const TBrnObjRef& part) {
    CommandHost().ClearObjectText(link(part));
    return O::Continues;
}

// Starts one tween per axis on the object's offset, from its current value by the amounts in the
// part. From offset 10, 5 with amounts 30, -5 it runs to 40, 0. The ends are computed as doubles,
// so large amounts can't overflow an int.
O moveObject(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef object = link(part);
    const wxPoint offset = object.GetPoint(apf::ObjectOffset);
    const double ms = altInt2(part);
    CommandHost().StartTween(TBrnObjTween(Tween(offset.x, double(offset.x) + intOf(part), ms, Easing::LinearIn, false, false),
                                          Tween(offset.y, double(offset.y) + altInt(part), ms, Easing::LinearIn, false, false),
                                          object, apf::ObjectOffset));
    return O::Continues;
}

O moveObjectTo(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef object = link(part);
    const wxPoint offset = object.GetPoint(apf::ObjectOffset);
    const wxPoint position = object.GetPoint(apf::ObjectPosition);
    const double ms = altInt2(part);
    // Here the part gives an absolute point, but it is the offset that is tweened, so the object's
    // position is subtracted. With position x 200 and target x 260 the offset ends at 60. The
    // position field itself is not changed.
    CommandHost().StartTween(
        TBrnObjTween(Tween(offset.x, double(intOf(part)) - position.x, ms, Easing::LinearIn, false, false),
                     Tween(offset.y, double(altInt(part)) - position.y, ms, Easing::LinearIn, false, false), object,
                     apf::ObjectOffset));
    return O::Continues;
}

O ifCharacterIsAlignedTo(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Direction, angle and tolerance are held in 64 bits so that the sums below can't overflow.
    const int64_t d = gameCharacterOr(link(part)).GetInt(apf::CharacterDirection);
    const int64_t angle = intOf(part), tolerance = altInt2(part);
    // Case 0 allows the tolerance on both sides, case 1 only above the angle. Angle 90 with
    // tolerance 10 accepts 80 to 100 in case 0 and 90 to 100 in case 1.
    switch (altInt(part)) {
    case 0: return condition(angle - tolerance <= d && d <= angle + tolerance);
    case 1: return condition(angle <= d && d <= angle + tolerance);
    default: return O::ConditionTrue;
    }
}

O ifCharacterHasItem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // An empty link means the host's current character here, whereas addRemoveItem falls back to
    // the character linked in the game object.
    return condition(TTCharacter(characterOr(link(part))).HasItem(altLink(part)));
}

O fadeToColor(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef game = gameObject();
    // Target and duration are the other way round than in fadeObject: ActionPartAltInt is the
    // visibility to reach and ActionPartInt the duration. The overlay visibility is a single
    // number, so the second tween of the pair is just a zero filler.
    CommandHost().StartTween(TBrnObjTween(
        Tween(game.GetInt(TTGame::GameOverlayVisibility), altInt(part), intOf(part), Easing::LinearInOut, false, false),
        Tween(0, 0, 0, Easing::LinearIn, false, false), game, TTGame::GameOverlayVisibility));
    // The colour is set at once and not blended; only the visibility changes over time.
    game.SetValue(TTGame::GameOverlayColor, altInt2(part), eSendChanged);
    return O::Continues;
}

O fadeSound(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    TSoundInterface* sound = ActionHost().Sound();
    if (!sound)
        return O::Continues;
    const wxFileName file = part.GetPath(P::ActionPartPath);
    const int id = sound->GetExistingSoundID(file);
    // Only a sound that already has an id can be faded; the command does not start one.
    if (id == -1)
        return O::Continues;
    if (!run.skipping) {
        sound->FadeSound(id, altInt(part), intOf(part), true);
        return O::Continues;
    }
    // While skipping, the target volume is set directly with no fade, and the balance is handed
    // back as it was. SetStats also needs the kind of sound, which is taken as music when the file
    // is the current scene's background music.
    const bool music = file.SameAs(ActionHost().CurrentScene().GetPath(apf::SceneBackgroundMusic));
    sound->SetStats(id, intOf(part), sound->GetBalance(id), music ? eSoundMusic : eSoundSound, music, 0);
    return O::Continues;
}

O tweenValue(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef value = link(part);
    if (value.IsEmpty())
        return O::Continues;
    // The target is read as a float from the linked value if there is one, otherwise from the
    // whole number in the part.
    const double to = altLink(part).IsEmpty() ? double(intOf(part)) : altLink(part).GetFloat(apf::ValueFloat);
    // ActionPartAltInt is the duration. As in fadeToColor, the second tween only fills the place
    // of a second axis.
    CommandHost().StartTween(TBrnObjTween(Tween(value.GetFloat(apf::ValueFloat), to, altInt(part), Easing::LinearIn, false,
                                                false),
                                          Tween(0, 0, 1, Easing::LinearIn, false, false), value, apf::ValueFloat));
    return O::Continues;
}

O setOutputBus(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // An empty bus link leaves the character's bus alone, so this command can't be used to clear
    // it.
    if (!link(part).IsEmpty())
        gameCharacterOr(altLink(part)).SetLink(apf::CharacterAudioBus, link(part), true);
    return O::Continues;
}

O fadeBus(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef bus = link(part);
    TSoundInterface* sound = ActionHost().Sound();
    if (bus.IsEmpty() || !sound)
        return O::Continues;
    // 0 fades the bus in, another number fades it out. Both calls take ActionPartAltInt2 before
    // ActionPartAltInt.
    if (intOf(part) == 0)
        sound->FadeInBus(bus, altInt2(part), altInt(part));
    else
        sound->FadeOutBus(bus, altInt2(part), altInt(part));
    return O::Continues;
}

}  // namespace cmdState

void InstallActionCommandsState() {
    using namespace cmdState;
    // Ties each command number to its handler; a new handler in cmdState needs a row here to be
    // run for its command. None of these commands is also in the table of InstallFlowCommands, so
    // the two installers do not replace each other's entries.
    TGAction::SetCommandCases({
        {eCommand::ChangeInterface, changeInterface},
        {eCommand::IfLanguage, ifLanguage},
        {eCommand::SetCursor, setCursor},
        {eCommand::IfCommand, ifCommand},
        {eCommand::CharacterGotoXyp, characterGotoXyp},
        {eCommand::CharacterGotoP, characterGotoP},
        {eCommand::HideCharacter, hideCharacter},
        {eCommand::SaveObject, saveObject},
        {eCommand::ExecSavedobject, execSavedObject},
        {eCommand::IfCurrentObject, ifCurrentObject},
        {eCommand::SetActiveSprite, setActiveSprite},
        {eCommand::ClearSavedobject, clearSavedObject},
        {eCommand::SkipCurrentText, skipCurrentText},
        {eCommand::SetFadeEffect, setFadeEffect},
        {eCommand::FadeObject, fadeObject},
        {eCommand::FadeInterface, fadeInterface},
        {eCommand::SetLightmap, setLightmap},
        {eCommand::SetBrightness, setBrightness},
        {eCommand::FadeCharacter, fadeCharacter},
        {eCommand::SetPickupItem, setPickupItem},
        {eCommand::SetCharacteranimIndex, setCharacterAnimIndex},
        {eCommand::SetHorizontalScrollableArea, setHorizontalScrollableArea},
        {eCommand::SetVerticalScrollableArea, setVerticalScrollableArea},
        {eCommand::SetTextOutput, setTextOutput},
        {eCommand::SetCharacterToPosition, setCharacterToPosition},
        {eCommand::ChangeWaysystem, changeWaysystem},
        {eCommand::SetFirstAnimationFrame, setFirstAnimationFrame},
        {eCommand::SetLastAnimationFrame, setLastAnimationFrame},
        {eCommand::SetTextSpeed, setTextSpeed},
        {eCommand::SetCondition, setCondition},
        {eCommand::IfCondition, ifCondition},
        {eCommand::ShowHideCursor, showHideCursor},
        {eCommand::ShowHideInterfaces, showHideInterfaces},
        {eCommand::StartStopEarthquake, startStopEarthquake},
        {eCommand::SetVolume, setVolume},
        {eCommand::PreloadUnloadAnimation, preloadUnloadAnimation},
        {eCommand::AddRemoveItem, addRemoveItem},
        {eCommand::ScrollSavegames, scrollSavegames},
        {eCommand::SetAnimationPosition, setAnimationPosition},
        {eCommand::ShowHideSnoopAnimations, showHideSnoopAnimations},
        {eCommand::PreloadUnloadCharacter, preloadUnloadCharacter},
        {eCommand::ShowObjectText, showObjectText},
        {eCommand::HideObjectText, hideObjectText},
        {eCommand::MoveObject, moveObject},
        {eCommand::MoveObjectTo, moveObjectTo},
        {eCommand::IfCharacterIsAlignedTo, ifCharacterIsAlignedTo},
        {eCommand::IfCharacterHasItem, ifCharacterHasItem},
        {eCommand::FadeToColor, fadeToColor},
        {eCommand::FadeSound, fadeSound},
        {eCommand::TweenValue, tweenValue},
        {eCommand::SetOutputBus, setOutputBus},
        {eCommand::FadeBus, fadeBus},
    });
}
