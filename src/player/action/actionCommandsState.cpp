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
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/objectpath.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "player/action/actionCommands.h"
#include "player/action/actionGame.h"
#include "player/object/objectTween.h"

namespace cmdState {

using O = eActionOutcome;
using P = TTActionPart;

// These short readers name the part's generic fields once. What a field means depends on the
// command: ActionPartInt is an x in characterGotoXyp, a duration in fadeToColor and a flag in
// addRemoveItem, so look up its meaning in kCommandsState before reusing one.
TBrnObjRef link(const TBrnObjRef& p) { return p.GetLink(P::ActionPartLink); }
TBrnObjRef altLink(const TBrnObjRef& p) { return p.GetLink(P::ActionPartAltLink); }
int intOf(const TBrnObjRef& p) { return p.GetInt(P::ActionPartInt); }
int altInt(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt); }
// Two roles share this field: some commands read it as a plain parameter, while for most IF
// commands it carries the else-IF mark described by kElseIf, which their functions here do not
// read.
int altInt2(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt2); }
wxString nameOf(const TBrnObjRef& o) { return wxString(o.GetName().c_str()); }
// Turns a test into the outcome an IF command returns. Commands that only change state return
// O::Continues instead, so a function's return value shows which of the two kinds it is.
O condition(bool value) { return value ? O::ConditionTrue : O::ConditionFalse; }

TBrennac* database() { return ActionHost().Game(); }
// Gives an empty reference while no game is loaded, so callers can chain GetLink on the result
// without testing the database pointer themselves.
TBrnObjRef gameObject() {
    TBrennac* game = database();
    return game ? game->GetGame() : TBrnObjRef();
}
// Resolves an empty character link through the action host. gameCharacterOr resolves it through
// the game's GameCurrentCharacter link instead; the two ask different sources, so exchanging them
// in a command can change whom it acts on.
TBrnObjRef characterOr(const TBrnObjRef& character) {
    return character.IsEmpty() ? ActionHost().CurrentCharacter() : character;
}
// The game's GameCurrentCharacter when the link is empty.
TBrnObjRef gameCharacterOr(const TBrnObjRef& character) {
    return character.IsEmpty() ? gameObject().GetLink(TTGame::GameCurrentCharacter) : character;
}
// An explicit scene wins over the current one. The result can still be empty when there is no
// current scene, which is why setScrollableArea tests it again.
TBrnObjRef sceneOr(const TBrnObjRef& scene) { return scene.IsEmpty() ? ActionHost().CurrentScene() : scene; }
void setLink(TBrnObjRef target, int field, const TBrnObjRef& value) {
    if (value.IsEmpty())
        target.ClearLink(field, true);
    else
        target.SetLink(field, value, true);
}
// Looks up the running counterpart of an animation, by id, in the eActiveAnimations group. The
// commands that set frames or the position write to this object and leave the animation the part
// links to as it is. Empty without a game or for an empty link.
TBrnObjRef activeAnimation(const TBrnObjRef& animation) {
    TBrennac* game = database();
    if (!game || animation.IsEmpty())
        return TBrnObjRef();
    return game->GetActiveObject(eActiveAnimations, animation.GetId());
}

// Rebuilds the character's interface list without those of the new interface's class and appends
// the new one at the end. With A (class X, scroll position 3) and B (class Y) in the list, linking
// C of class X gives B, C, and C starts at scroll position 3.
O changeInterface(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef fresh = link(part);
    const TBrnObjRef cls = fresh.GetLink(TTInterface::InterfaceInterfaceClass);
    TBrnObjRef character = ActionHost().CurrentCharacter();
    TBList interfaces, kept;
    CommandHost().CharacterInterfaces(character, interfaces);
    // -1 means that no interface of the same class was found, so the new one keeps its own scroll
    // position. If several match, the last one in the list decides.
    int scroll = -1;
    for (TBrennacObject* o : interfaces) {
        const TBrnObjRef iface(o);
        // The comparison is by interface class, not by interface. Linking an interface the
        // character already has therefore takes it out here and appends it again below, so it does
        // not end up in the list twice.
        if (apc::Same(iface.GetLink(TTInterface::InterfaceInterfaceClass), cls))
            scroll = iface.GetInt(TTInterface::InterfaceItemsScrollPosition);
        else
            kept.push_back(iface, false);
    }
    // With an empty link nothing is appended, so the command then only removes.
    if (!fresh.IsEmpty()) {
        if (scroll >= 0)
            fresh.SetValue(TTInterface::InterfaceItemsScrollPosition, scroll, eSendChanged);
        kept.push_back(fresh, false);
    }
    // The list is written back once, after it is complete, so the character is not seen with the
    // old interface gone and the new one still missing.
    character.SetValue(TTCharacter::CharacterInterfaces, kept, true);
    return O::Continues;
}

// Compares only the number of the language's id with the id of the language texts use now, not the
// table part.
O ifLanguage(TGAction&, TActionRun&, const TBrnObjRef& part) {
    return condition(link(part).GetId().nr == TTText::GetLanguageId());
}

// Tries three sources in turn: the linked cursor, the current scene's cursor when that is a menu
// scene, and otherwise the active command. Outside a menu with no active command the cursor stays
// as it is.
O setCursor(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TCommandHost& h = CommandHost();
    if (!link(part).IsEmpty()) {
        h.SetCursor(link(part));
    } else if (h.IsMenuScene()) {
        h.SetCursor(ActionHost().CurrentScene().GetLink(TTScene::SceneCursor));
    } else {
        const TBrnObjRef command = gameObject().GetLink(TTGame::GameActiveCommand);
        if (!command.IsEmpty())
            h.SetCursor(command);
    }
    return O::Continues;
}

// Compares links, not names. The active command is read from the game at the moment the part runs,
// so an earlier part that changes it affects this test.
O ifCommand(TGAction&, TActionRun&, const TBrnObjRef& part) {
    return condition(apc::Same(link(part), gameObject().GetLink(TTGame::GameActiveCommand)));
}

// Shares apc::GotoPoint with characterGotoP and returns its outcome unchanged, since that is what
// decides whether the action waits. The character link is passed on as it is, even when empty, and
// is not resolved here.
O characterGotoXyp(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    return apc::GotoPoint(a, run, link(part), wxPoint(intOf(part), altInt(part)), altInt2(part) != 0);
}
// The target point comes from the linked object through apc::PlacedAt. The wait flag sits in
// ActionPartInt here, but in ActionPartAltInt2 in characterGotoXyp, where the first two numbers
// are taken by the point.
O characterGotoP(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    return apc::GotoPoint(a, run, link(part), apc::PlacedAt(altLink(part)), intOf(part) != 0);
}

// The part says hide while the field says active, so the value is inverted: 1 stores false, and 0,
// 2 or -1 store true.
O hideCharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    characterOr(link(part)).SetValue(TTCharacter::CharacterActive, intOf(part) != 1, eSendChanged);
    return O::Continues;
}

// First half of a pair with execSavedObject: one part remembers what is under the mouse, and a
// later one, possibly in another action, uses it. clearSavedObject ends the pairing.
O saveObject(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().SaveCurrentObject();
    return O::Continues;
}
O execSavedObject(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().ExecuteSavedObject();
    return O::Continues;
}

// Asks the command host what is under the mouse when the part runs. Modes 0 and 1 are exact
// opposites; 2 and 3 split the objects of the eObjects table by ObjectIsItem; a mode outside 0 to
// 4 counts as true.
O ifCurrentObject(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef object = CommandHost().CurrentObject();
    // Worked out before the switch so that ObjectIsItem, a field of the eObjects table, is read
    // only from a row of that table. A character under the mouse makes this false, so modes 2 and
    // 3 both fail for it.
    const bool sceneObject = !object.IsEmpty() && object.GetId().table == eObjects;
    switch (intOf(part)) {
    case 0: return condition(!object.IsEmpty());
    case 1: return condition(object.IsEmpty());
    case 2: return condition(sceneObject && !object.GetBool(TTObject::ObjectIsItem));
    case 3: return condition(sceneObject && object.GetBool(TTObject::ObjectIsItem));
    case 4: return condition(!object.IsEmpty() && object.GetId().table == eCharacters);
    default: return O::ConditionTrue;
    }
}

// Does nothing for an empty link or for a button the action host has no object for (-1). Showing
// the active picture is always passed on; only the request for the inactive one can be refused.
O setActiveSprite(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef button = link(part);
    if (button.IsEmpty() || ActionHost().GetObject(button) == -1)
        return O::Continues;
    // The interface's active command keeps its active sprite.
    if (intOf(part) == 0 && apc::Same(button.GetParent().GetLink(TTInterface::InterfaceActiveCommand), button))
        return O::Continues;
    CommandHost().SetActiveSprite(button, intOf(part) != 0);
    return O::Continues;
}

// Clears the link on the game object itself, so the saved object is part of the game's data and
// not private state of the command host.
O clearSavedObject(TGAction&, TActionRun&, const TBrnObjRef&) {
    gameObject().ClearLink(TTGame::GameSavedObject, true);
    return O::Continues;
}

O skipCurrentText(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().SkipCurrentText();
    return O::Continues;
}

// Writes two game fields and fades nothing by itself. The values are stored as given, without a
// range check.
O setFadeEffect(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef game = gameObject();
    game.SetValue(TTGame::GameFadeEffect, intOf(part), eSendChanged);
    game.SetValue(TTGame::GameFadeDelay, altInt(part), eSendChanged);
    return O::Continues;
}

// The target visibility for fadeObject and fadeCharacter. A linked value wins over the number in
// the part: with ActionPartInt 100 and a linked value whose ValueInt is 40, the result is 40. The
// value is read once, so changing it later does not move a fade already begun. fadeInterface has
// no such link and reads ActionPartInt directly.
int fadeTarget(const TBrnObjRef& part) {
    return altLink(part).IsEmpty() ? intOf(part) : altLink(part).GetInt(TTValue::ValueInt);
}

O fadeObject(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef object = link(part);
    // The duration goes in first and without notification; the destination after it sends the
    // notification. Whoever reacts to the new destination thus already finds the matching
    // duration. In the reverse order the fade could start with the previous one. A destination
    // equal to the stored one sends nothing.
    object.SetValue(TTObject::ObjectTimeToDestVisibility, altInt(part), eSendNever);
    object.SetValue(TTObject::ObjectDestVisibility, fadeTarget(part), eSendChanged);
    return O::Continues;
}

// Addresses interfaces by class and fades each match among those shown now, as several can share a
// class. Interfaces that are not shown keep their visibility, even if their class fits.
O fadeInterface(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef cls = link(part);
    TBList shown;
    CommandHost().ShownInterfaces(shown);
    bool found = false;
    for (TBrennacObject* o : shown) {
        TBrnObjRef iface(o);
        if (!apc::Same(iface.GetLink(TTInterface::InterfaceInterfaceClass), cls))
            continue;
        found = true;
        // Same order as in fadeObject: duration silently, then the destination that notifies.
        iface.SetValue(TTInterface::InterfaceTimeToDestVisibility, altInt(part), eSendNever);
        iface.SetValue(TTInterface::InterfaceDestVisibility, intOf(part), eSendChanged);
    }
    // Finding no match is only logged, with the class and the action to help find the part, and
    // the action goes on. An empty class link gets a placeholder text because it has no name to
    // print.
    if (!found)
        BRN_LOG(3,
                L"Could not find interface with class '%s' for action part FADE_INTERFACE in action '%s' (data id: "
                L"%d). ",
                cls.IsEmpty() ? wxString(L"Empty") : nameOf(cls), nameOf(a.GetDataObject()),
                a.GetDataObject().GetId().nr);
    return O::Continues;
}

// Stores the path in the scene, whether or not that scene is the one shown.
O setLightmap(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef current = ActionHost().CurrentScene();
    // The fade time is set only when the change concerns the current scene, either by an empty
    // link or by naming it. It has to be set before the path below, because writing the path
    // announces the change that the time is meant for.
    if (link(part).IsEmpty() || apc::Same(link(part), current))
        CommandHost().SetLightmapFadeTime(intOf(part));
    sceneOr(link(part)).SetValue(TTScene::SceneLightMap, part.GetPath(P::ActionPartPath), eSendChanged);
    return O::Continues;
}

O setBrightness(TGAction&, TActionRun&, const TBrnObjRef& part) {
    sceneOr(link(part)).SetValue(TTScene::SceneBrightness, intOf(part), eSendChanged);
    return O::Continues;
}

// Works as fadeObject does, with the same order of writes, but an empty link means the current
// character.
O fadeCharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef character = characterOr(link(part));
    character.SetValue(TTCharacter::CharacterTimeToDestVisibility, altInt(part), eSendNever);
    character.SetValue(TTCharacter::CharacterDestVisibility, fadeTarget(part), eSendChanged);
    return O::Continues;
}

// The item link is passed on even when empty, since that is how a part empties the hand. Only
// exactly 1 sets the flag.
O setPickupItem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    CommandHost().SetItem(link(part), intOf(part) == 1);
    return O::Continues;
}

O setCharacterAnimIndex(TGAction&, TActionRun&, const TBrnObjRef& part) {
    characterOr(link(part)).SetValue(TTCharacter::CharacterAnimIndex, intOf(part), eSendChanged);
    return O::Continues;
}

// Common body of the two commands below. It reads the whole rectangle, changes one axis and writes
// it back, so the horizontal command keeps the top and bottom edges and the vertical one keeps
// left and right.
O setScrollableArea(const TBrnObjRef& part, bool horizontal) {
    TBrnObjRef scene = sceneOr(link(part));
    if (scene.IsEmpty())
        return O::Continues;
    wxRect area = scene.GetRect(TTScene::SceneScrollableArea);
    if (horizontal) {
        // The left edge must be set before the right one: in wxRect, SetLeft moves the rectangle
        // and keeps its width, while SetRight works out the width from the current left. Edges 100
        // and 899 give x 100 and width 800. Starting from x 0 in the reverse order, the width
        // would become 900 and the right edge would end at 999.
        area.SetLeft(intOf(part));
        area.SetRight(altInt(part));
    } else {
        // The same order rule holds for top and bottom, as SetBottom works out the height from the
        // current top.
        area.SetTop(intOf(part));
        area.SetBottom(altInt(part));
    }
    scene.SetValue(TTScene::SceneScrollableArea, area, eSendChanged);
    return O::Continues;
}
O setHorizontalScrollableArea(TGAction&, TActionRun&, const TBrnObjRef& part) { return setScrollableArea(part, true); }
O setVerticalScrollableArea(TGAction&, TActionRun&, const TBrnObjRef& part) { return setScrollableArea(part, false); }

// Values outside 0 to 2 are dropped instead of clamped, so the previous setting stays.
O setTextOutput(TGAction&, TActionRun&, const TBrnObjRef& part) {
    if (intOf(part) >= 0 && intOf(part) <= 2)
        gameObject().SetValue(TTGame::GameTextOutput, intOf(part), eSendChanged);
    return O::Continues;
}

// Character and scene are resolved independently: an empty scene link means the current scene, not
// the scene the character is in, so such a part can bring a character over from another scene.
O setCharacterToPosition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    CommandHost().SetCharacterAtPoint(characterOr(link(part)), sceneOr(altLink(part)),
                                      wxPoint(intOf(part), altInt(part)), altInt2(part));
    return O::Continues;
}

// The scene is not in the part but taken from the way system's parent, so the command also works
// for a scene that is not shown. An empty link changes nothing.
O changeWaysystem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef waySystem = link(part);
    if (waySystem.IsEmpty())
        return O::Continues;
    TBrnObjRef scene = waySystem.GetParent();
    // The scene's link is changed before the characters are handled, so anything that looks at the
    // scene while a character switches finds the new way system.
    scene.SetLink(TTScene::SceneCurrentWaySystem, waySystem, true);
    TBList characters;
    CommandHost().AllCharacters(characters);
    // Goes through all characters rather than only the current one, since each character standing
    // in that scene has to change over. Characters in other scenes are left alone.
    for (TBrennacObject* o : characters) {
        const TBrnObjRef character(o);
        if (apc::Same(character.GetLink(TTCharacter::CharacterScene), scene))
            CommandHost().SetWaySystem(character, waySystem);
    }
    return O::Continues;
}

// Changes the running animation only, found through activeAnimation, so the first frame stored in
// the animation's own data is untouched. setLastAnimationFrame does the same for the other end.
O setFirstAnimationFrame(TGAction&, TActionRun&, const TBrnObjRef& part) {
    activeAnimation(link(part)).SetValue(TSAnimation::AnimationFirstFrame, intOf(part), eSendChanged);
    return O::Continues;
}
O setLastAnimationFrame(TGAction&, TActionRun&, const TBrnObjRef& part) {
    activeAnimation(link(part)).SetValue(TSAnimation::AnimationLastFrame, intOf(part), eSendChanged);
    return O::Continues;
}

// The linked value wins over ActionPartInt, as in fadeTarget, but here it comes from the part's
// main link, because the command needs no other object.
O setTextSpeed(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const int speed = link(part).IsEmpty() ? intOf(part) : link(part).GetInt(TTValue::ValueInt);
    gameObject().SetValue(TTGame::GameTextSpeed, speed, eSendChanged);
    return O::Continues;
}

// Mode 0 stores true, mode 2 the negation of the stored ConditionValue, and any other mode false.
// With a stored value of true, mode 2 gives false, and running the same part again gives true.
O setCondition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TTCondition cond(link(part));
    const int mode = intOf(part);
    cond.SetTo(mode == 0 ? true : mode == 2 ? !cond.GetBool(TTCondition::ConditionValue) : false);
    return O::Continues;
}

O ifCondition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The inequality works as an exclusive or. With ActionPartInt 0 the right side is false, so
    // the result is IsTrue() itself; with any other number it is the negation. For a true
    // condition, 0 gives ConditionTrue and 1 gives ConditionFalse.
    return condition(TTCondition(link(part)).IsTrue() != (intOf(part) != 0));
}

// The state lives in the game object as a hide flag, so 1 maps straight to true, unlike
// hideCharacter, whose field has the opposite sense. The flag does not count: two hides are undone
// by a single show.
O showHideCursor(TGAction&, TActionRun&, const TBrnObjRef& part) {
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
    // Any nonzero ActionPartInt stops the shaking. A start with a force below 1 falls through both
    // branches and changes nothing, so it does not stop a quake that is already running.
    TBrnObjRef game = gameObject();
    if (intOf(part) != 0) {
        game.SetValue(TTGame::GameQuake, false, eSendAlways);
    } else if (altInt(part) >= 1) {
        // Force and speed are stored before GameQuake is switched on, so that whoever reacts to
        // the switch finds the new values.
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
    // An unknown kind returns before volume is written, so the caller's variable keeps what it
    // held and must not be used as a result.
    default: return false;
    }
    // An unknown operation leaves the present volume as the result, which is still clamped below
    // and reported as a success.
    switch (operation) {
    case 0: v = amount; break;
    case 1: v += amount; break;
    case 2: v -= amount; break;
    default: break;
    }
    // Clamping comes last, on the 64-bit sum. A volume of 80 with 30 added gives 110 and so 100;
    // 20 with 50 subtracted gives -30 and so 0. The result fits an int whatever the amount was.
    volume = static_cast<int>(std::clamp<int64_t>(v, 0, 100));
    return true;
}

}  // namespace apc

namespace cmdState {

// Reads all five volumes, lets apc::VolumeAfter pick and change one, and writes only that one
// back. Without a sound interface, or for a kind it does not know, nothing happens.
O setVolume(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TSoundInterface* s = ActionHost().Sound();
    if (!s)
        return O::Continues;
    const int kind = intOf(part);
    int v = 0;
    if (!apc::VolumeAfter(kind, altInt(part), altInt2(part), s->GetSoundVolume(), s->GetMusicVolume(),
                          s->GetSpeechVolume(), s->GetMovieVolume(), s->GetGlobalVolume(), v))
        return O::Continues;
    // Only the chosen kind gets a volume; the other four arguments are -1. Mind the order:
    // SetVolume takes music first and sound second, whereas kind 0 is sound and kind 1 is music.
    // For kind 1 and volume 60 the call is (60, -1, -1, -1, -1).
    s->SetVolume(kind == 1 ? v : -1, kind == 0 ? v : -1, kind == 2 ? v : -1, kind == 3 ? v : -1, kind == 4 ? v : -1);
    return O::Continues;
}

// While the action is being skipped a preload is dropped, but an unload is still carried out, so
// skipping does not keep pictures that the action would have let go.
O preloadUnloadAnimation(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    if (intOf(part) != 0)
        CommandHost().UnloadAnimation(link(part));
    else if (!run.skipping)
        CommandHost().PreloadAnimation(link(part));
    return O::Continues;
}

// Giving an item needs a character; taking one away does not, as the item is also removed through
// the command host. The link is the item and the alternative link the character, the reverse of
// ifCharacterHasItem.
O addRemoveItem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TTCharacter character(gameCharacterOr(altLink(part)));
    const TBrnObjRef item = link(part);
    if (intOf(part) != 0) {
        // Runs before the character test, so the item leaves the hand even when there is no
        // character to take it from.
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

// Adds in 64 bits and limits the result to the range of int, where a plain int sum could overflow.
// For a = 10 and b = 2147483648, which is the negated INT_MIN, the sum 2147483658 becomes
// 2147483647.
int addClamped(int a, int64_t b) { return static_cast<int>(std::clamp<int64_t>(a + b, INT_MIN, INT_MAX)); }

// Moves the running instance of an animation. It ends without a write if the animation is not
// running or if ActionPartAltInt2 is outside 0 to 2.
O setAnimationPosition(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef animation = link(part);
    if (animation.IsEmpty()) {
        // A part in an action of an animation frame moves that animation.
        const TBrnObjRef action = part.GetParent();
        // Climbs from the part to its action, from there to the frame and then to the animation.
        // The table ids are checked on the way because an action can have another kind of parent;
        // in that case the animation stays empty and the command does nothing.
        const TBrnObjRef frame = action.GetParent();
        if (action.GetId().table == eActions && !frame.IsEmpty() && frame.GetId().table == eAnimationFrames)
            animation = frame.GetParent();
    }
    TBrnObjRef target = activeAnimation(animation);
    if (target.IsEmpty())
        return O::Continues;
    // Starting from the present position makes modes 1 and 2 relative. At (50, 20) with the part's
    // numbers 10 and -5, mode 0 gives (10, -5), mode 1 gives (60, 15) and mode 2 gives (40, 25).
    wxPoint p = target.GetPoint(TSAnimation::AnimationCurrentPosition);
    switch (altInt2(part)) {
    case 0: p = wxPoint(intOf(part), altInt(part)); break;
    case 1: p = wxPoint(addClamped(p.x, intOf(part)), addClamped(p.y, altInt(part))); break;
    case 2:
        // The numbers are widened before the minus sign, since negating INT_MIN as an int
        // overflows.
        p = wxPoint(addClamped(p.x, -static_cast<int64_t>(intOf(part))),
                    addClamped(p.y, -static_cast<int64_t>(altInt(part))));
        break;
    default: return O::Continues;
    }
    target.SetValue(TSAnimation::AnimationCurrentPosition, p, eSendChanged);
    return O::Continues;
}

// A request to show is dropped while the action is skipped; a request to hide always goes through,
// so skipping cannot leave the marks switched on. The alpha update runs in either case.
O showHideSnoopAnimations(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    const bool show = intOf(part) == 0;
    if (!(show && run.skipping))
        CommandHost().ShowSnoopAnimations(show, altInt(part));
    CommandHost().UpdateSnoopAnimAlpha(0);
    return O::Continues;
}

// Acts on nothing: its sole effect is a log message, and that appears only when action tracing is
// on and the character is in the current scene.
O preloadUnloadCharacter(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef character = link(part);
    if (!character.IsEmpty() &&
        apc::Same(character.GetLink(TTCharacter::CharacterScene), ActionHost().CurrentScene()) &&
        (g_traceFlags & kTraceAction))
        BRN_LOG(wxLOG_Info,
                L"'Preload/Unload character' action part of action '%s' (data id: %d) was not executed because "
                L"character '%s' (id: %d) is on current scene.",
                nameOf(a.GetDataObject()), a.GetDataObject().GetId().nr, nameOf(character), character.GetId().nr);
    return O::Continues;
}

// Finds the font, translates the alignment and hands the text to the command host. Neither a wrong
// alignment nor a missing font stops it: both are logged, and the text is still started,
// left-aligned in the first case and with an empty font in the second.
O showObjectText(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef font;
    // The string may hold a name or an id. Both a failed search and an empty result lead to the
    // game's GameObjectFont, which may itself be empty; that case is reported further down.
    if (!FindObjectByNameOrId(part.GetStr(P::ActionPartString), font, false) || font.IsEmpty())
        font = gameObject().GetLink(TTGame::GameObjectFont);
    const TBrnObjRef action = a.GetDataObject();
    int alignment = 0;  // left
    // The part's numbering differs from the one StartObjectText receives: 1 and 2 change places.
    // Passing the part's number straight through would swap centred and right-aligned texts.
    switch (altInt2(part)) {
    case 0: alignment = 0; break;
    case 1: alignment = 2; break;  // centred
    case 2: alignment = 1; break;  // right
    default:
        BRN_LOG(wxLOG_Warning,
                L"Invalid alignment for text in 'Display object text' action part of action '%s' (data id: "
                L"%d).",
                action.GetNameWithParents(3), action.GetId().nr);
        break;
    }
    if (font.IsEmpty())
        BRN_LOG(wxLOG_Warning,
                L"No object font set. The text in 'Display object text' action part of action '%s' (data id: %d) "
                L"will not be visible.",
                action.GetNameWithParents(3), action.GetId().nr);
    CommandHost().StartObjectText(link(part), altLink(part), alignment, font, wxPoint(intOf(part), altInt(part)));
    return O::Continues;
}

// The counterpart of showObjectText, addressed by the object and not by the text. The object is
// the main link here, while showObjectText has it in the alternative link.
O hideObjectText(TGAction&, TActionRun&, const TBrnObjRef& part) {
    CommandHost().ClearObjectText(link(part));
    return O::Continues;
}

// Tweens ObjectOffset and leaves ObjectPosition alone. The end is the offset at the time of the
// call plus the distance: from offset 30 a distance of 50 ends at 80, and running the part again
// after that ends at 130.
O moveObject(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef object = link(part);
    const wxPoint offset = object.GetPoint(TTObject::ObjectOffset);
    const double ms = altInt2(part);
    CommandHost().StartTween(
        TBrnObjTween(Tween(offset.x, double(offset.x) + intOf(part), ms, Easing::LinearIn, false, false),
                     Tween(offset.y, double(offset.y) + altInt(part), ms, Easing::LinearIn, false, false), object,
                     TTObject::ObjectOffset));
    return O::Continues;
}

// Like moveObject it tweens the offset, but the end is the wanted point minus ObjectPosition,
// because the offset is counted from that position. With position 200, offset 30 and target 260,
// the offset runs from 30 to 60. Repeating the part changes nothing further, in contrast to
// moveObject.
O moveObjectTo(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef object = link(part);
    const wxPoint offset = object.GetPoint(TTObject::ObjectOffset);
    const wxPoint position = object.GetPoint(TTObject::ObjectPosition);
    const double ms = altInt2(part);
    CommandHost().StartTween(
        TBrnObjTween(Tween(offset.x, double(intOf(part)) - position.x, ms, Easing::LinearIn, false, false),
                     Tween(offset.y, double(altInt(part)) - position.y, ms, Easing::LinearIn, false, false), object,
                     TTObject::ObjectOffset));
    return O::Continues;
}

O ifCharacterIsAlignedTo(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // All three numbers are widened to 64 bits so that adding or subtracting a tolerance from the
    // game data cannot overflow.
    const int64_t d = gameCharacterOr(link(part)).GetInt(TTCharacter::CharacterDirection);
    const int64_t angle = intOf(part), tolerance = altInt2(part);
    // For an angle of 90 and a tolerance of 20, mode 0 accepts 70 to 110 and mode 1 accepts 90 to
    // 110, limits included. Other modes count as true.
    switch (altInt(part)) {
    case 0: return condition(angle - tolerance <= d && d <= angle + tolerance);
    case 1: return condition(angle <= d && d <= angle + tolerance);
    default: return O::ConditionTrue;
    }
}

// An empty character link is resolved through characterOr, that is by the action host, whereas
// addRemoveItem takes the game's current character.
O ifCharacterHasItem(TGAction&, TActionRun&, const TBrnObjRef& part) {
    return condition(TTCharacter(characterOr(link(part))).HasItem(altLink(part)));
}

// The fade starts from the overlay's present visibility, so a part asking for 0 after one that
// reached 100 brings the picture back without a jump. Only the visibility is tweened; the colour
// changes at once.
O fadeToColor(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef game = gameObject();
    CommandHost().StartTween(TBrnObjTween(
        Tween(game.GetInt(TTGame::GameOverlayVisibility), altInt(part), intOf(part), Easing::LinearInOut, false, false),
        Tween(0, 0, 0, Easing::LinearIn, false, false), game, TTGame::GameOverlayVisibility));
    game.SetValue(TTGame::GameOverlayColor, altInt2(part), eSendChanged);
    return O::Continues;
}

// Affects only a sound that already exists for the file; it never starts one. Without a sound
// interface or a matching id it does nothing.
O fadeSound(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    TSoundInterface* sound = ActionHost().Sound();
    if (!sound)
        return O::Continues;
    const wxFileName file = part.GetPath(P::ActionPartPath);
    const int id = sound->GetExistingSoundID(file);
    if (id == -1)
        return O::Continues;
    // In normal running the sound interface carries out the fade over time, and the action goes on
    // at once.
    if (!run.skipping) {
        sound->FadeSound(id, altInt(part), intOf(part), true);
        return O::Continues;
    }
    // While skipping, the final volume is set directly instead of fading. SetStats also wants the
    // balance and the kind of sound, so the balance is read back unchanged, and a file that is the
    // current scene's background music is marked as music.
    const bool music = file.SameAs(ActionHost().CurrentScene().GetPath(TTScene::SceneBackgroundMusic));
    sound->SetStats(id, intOf(part), sound->GetBalance(id), music ? eSoundMusic : eSoundSound, music, 0);
    return O::Continues;
}

// Runs from the value's present ValueFloat to the target. A linked target is read once at the
// start, so later changes to that value do not bend a tween already running. Without a link the
// target comes from ActionPartInt and can only be a whole number.
O tweenValue(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef value = link(part);
    if (value.IsEmpty())
        return O::Continues;
    const double to = altLink(part).IsEmpty() ? double(intOf(part)) : altLink(part).GetFloat(TTValue::ValueFloat);
    CommandHost().StartTween(
        TBrnObjTween(Tween(value.GetFloat(TTValue::ValueFloat), to, altInt(part), Easing::LinearIn, false, false),
                     Tween(0, 0, 1, Easing::LinearIn, false, false), value, TTValue::ValueFloat));
    return O::Continues;
}

// The main link is the bus and the alternative link the character. An empty bus is ignored, so
// this command cannot take a character's bus away.
O setOutputBus(TGAction&, TActionRun&, const TBrnObjRef& part) {
    if (!link(part).IsEmpty())
        gameCharacterOr(altLink(part)).SetLink(TTCharacter::CharacterAudioBus, link(part), true);
    return O::Continues;
}

// Needs both a bus and a sound interface. The two calls take the curve (ActionPartAltInt2) before
// the duration (ActionPartAltInt), so the arguments run against the order of the part's fields.
O fadeBus(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef bus = link(part);
    TSoundInterface* sound = ActionHost().Sound();
    if (bus.IsEmpty() || !sound)
        return O::Continues;
    if (intOf(part) == 0)
        sound->FadeInBus(bus, altInt2(part), altInt(part));
    else
        sound->FadeOutBus(bus, altInt2(part), altInt(part));
    return O::Continues;
}

}  // namespace cmdState

namespace {

using namespace cmdState;
// Shared wording for table entries whose link may be empty. When a function changes how it treats
// an empty link, its entry must stop using the shared text or the description will be wrong.
constexpr const char* kCharacterOrCurrent = "the character (Characters); none: the current character";
constexpr const char* kSceneOrCurrent = "the scene (Scenes); none: the current scene";
// This mark is described in the table only: the IF functions here that list it do not read the
// field. ifCharacterIsAlignedTo uses the same field as its tolerance, so its entry must not carry
// this text.
constexpr const char* kElseIf = "1 makes the part an else-IF: it is asked only when the IF before it was false";

// Ties each command to its function, a description and the part fields it reads, with a unit where
// one applies. Commands that read no fields leave the list out. The functions do not check
// themselves against these texts, so a changed field, default or number has to be changed in both
// places. The table is static, so it outlives the call that registers it.
const TCommandCase kCommandsState[] = {
    {eCommand::ChangeInterface,
     changeInterface,
     "puts an interface in the place of the current character's interface of the same class",
     {{P::ActionPartLink, "the interface (Interfaces); none: the character's interfaces without a class go"}}},
    {eCommand::IfLanguage,
     ifLanguage,
     "runs the parts up to its Else or Endif only when texts show in a language",
     {{P::ActionPartLink, "the language (Languages)"}, {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::SetCursor,
     setCursor,
     "changes the mouse cursor",
     {{P::ActionPartLink, "the cursor (Cursors); none: the scene's or the active command's cursor"}}},
    {eCommand::IfCommand,
     ifCommand,
     "runs the parts up to its Else or Endif only when a command is the active one",
     {{P::ActionPartLink, "the command button (Buttons); none: no command is active"},
      {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::CharacterGotoXyp,
     characterGotoXyp,
     "walks a character to a point of the scene (as 47)",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartInt, "the point's x", "pixels"},
      {P::ActionPartAltInt, "the point's y", "pixels"},
      {P::ActionPartAltInt2, "0 goes on at once; any other value waits until the character is there"}}},
    {eCommand::CharacterGotoP,
     characterGotoP,
     "walks a character to an object (as 31)",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, "the object (Objects) to walk to"},
      {P::ActionPartInt, "0 goes on at once; any other value waits until the character is there"}}},
    {eCommand::HideCharacter,
     hideCharacter,
     "hides or shows a character",
     {{P::ActionPartLink, kCharacterOrCurrent}, {P::ActionPartInt, "1 hides him; any other value shows him"}}},
    {eCommand::SaveObject, saveObject, "remembers the object under the mouse (for ExecSavedobject)"},
    {eCommand::ExecSavedobject, execSavedObject,
     "clicks the remembered object with the active command and the item in hand, wherever the mouse is"},
    {eCommand::IfCurrentObject,
     ifCurrentObject,
     "runs the parts up to its Else or Endif only when what is under the mouse is as asked",
     {{P::ActionPartInt, "asked: 0 something is, 1 nothing is, 2 a scene object that is no item, 3 an item, "
                         "4 a character"},
      {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::SetActiveSprite,
     setActiveSprite,
     "shows a button's active or inactive picture",
     {{P::ActionPartLink, "the button (Buttons)"},
      {P::ActionPartInt, "0 the inactive one (not on the active command); any other value the active one"}}},
    {eCommand::ClearSavedobject, clearSavedObject, "forgets the object SaveObject remembered"},
    {eCommand::SkipCurrentText, skipCurrentText, "ends the text that is shown, as a click does"},
    {eCommand::SetFadeEffect,
     setFadeEffect,
     "changes how scene changes fade",
     {{P::ActionPartInt, "the effect (the game's GameFadeEffect): 0 none, 1 fade in, 2 fade out, 3 out and in, ..."},
      {P::ActionPartAltInt, "how long a fade lasts (GameFadeDelay)", "ms"}}},
    {eCommand::FadeObject,
     fadeObject,
     "fades a scene object to a visibility",
     {{P::ActionPartLink, "the object (Objects)"},
      {P::ActionPartAltLink, "a value (Values) whose ValueInt is the visibility; none: ActionPartInt is"},
      {P::ActionPartInt, "the visibility: 0 invisible, 100 fully shown", "percent"},
      {P::ActionPartAltInt, "how long the fade lasts", "ms"}}},
    {eCommand::FadeInterface,
     fadeInterface,
     "fades the shown interfaces of an interface class to a visibility",
     {{P::ActionPartLink, "the interface class (InterfaceClasses)"},
      {P::ActionPartInt, "the visibility: 0 invisible, 100 fully shown", "percent"},
      {P::ActionPartAltInt, "how long the fade lasts", "ms"}}},
    {eCommand::SetLightmap,
     setLightmap,
     "changes a scene's light map (the picture that tints its characters)",
     {{P::ActionPartLink, kSceneOrCurrent},
      {P::ActionPartPath, "the light map picture, a path in the game's files; empty for none"},
      {P::ActionPartInt, "how long the change fades on the current scene", "ms"}}},
    {eCommand::SetBrightness,
     setBrightness,
     "changes a scene's brightness",
     {{P::ActionPartLink, kSceneOrCurrent}, {P::ActionPartInt, "the brightness: 100 unchanged", "percent"}}},
    {eCommand::FadeCharacter,
     fadeCharacter,
     "fades a character to a visibility",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, "a value (Values) whose ValueInt is the visibility; none: ActionPartInt is"},
      {P::ActionPartInt, "the visibility: 0 invisible, 100 fully shown", "percent"},
      {P::ActionPartAltInt, "how long the fade lasts", "ms"}}},
    {eCommand::SetPickupItem,
     setPickupItem,
     "puts an item in the hand (the next click uses it)",
     {{P::ActionPartLink, "the item (Objects with ObjectIsItem); none empties the hand"},
      {P::ActionPartInt, "1 the item hangs at the mouse; any other value it is held without"}}},
    {eCommand::SetCharacteranimIndex,
     setCharacterAnimIndex,
     "chooses which of an outfit's animations for one direction a character uses (CharacterAnimIndex)",
     {{P::ActionPartLink, kCharacterOrCurrent}, {P::ActionPartInt, "the animation's place among them, from 0"}}},
    {eCommand::SetHorizontalScrollableArea,
     setHorizontalScrollableArea,
     "sets the left and right edges of the part of a scene the window may scroll over",
     {{P::ActionPartLink, kSceneOrCurrent},
      {P::ActionPartInt, "the left edge", "pixels"},
      {P::ActionPartAltInt, "the right edge", "pixels"}}},
    {eCommand::SetVerticalScrollableArea,
     setVerticalScrollableArea,
     "sets the top and bottom edges of the part of a scene the window may scroll over",
     {{P::ActionPartLink, kSceneOrCurrent},
      {P::ActionPartInt, "the top edge", "pixels"},
      {P::ActionPartAltInt, "the bottom edge", "pixels"}}},
    {eCommand::SetTextOutput,
     setTextOutput,
     "chooses whether texts are shown, spoken or both",
     {{P::ActionPartInt, "0 shown and spoken, 1 only spoken, 2 only shown; any other value changes nothing"}}},
    {eCommand::SetCharacterToPosition,
     setCharacterToPosition,
     "puts a character at a point of a scene, without walking",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, kSceneOrCurrent},
      {P::ActionPartInt, "the point's x", "pixels"},
      {P::ActionPartAltInt, "the point's y", "pixels"},
      {P::ActionPartAltInt2, "the direction he faces", "degrees"}}},
    {eCommand::ChangeWaysystem,
     changeWaysystem,
     "makes another way system the one characters walk on in its scene",
     {{P::ActionPartLink, "the way system (WaySystems); its scene changes"}}},
    {eCommand::SetFirstAnimationFrame,
     setFirstAnimationFrame,
     "sets the first frame a running animation plays",
     {{P::ActionPartLink, "the animation (Animations)"}, {P::ActionPartInt, "the frame, from 0"}}},
    {eCommand::SetLastAnimationFrame,
     setLastAnimationFrame,
     "sets the last frame a running animation plays",
     {{P::ActionPartLink, "the animation (Animations)"}, {P::ActionPartInt, "the frame, from 0"}}},
    {eCommand::SetTextSpeed,
     setTextSpeed,
     "changes how long texts stay (the game's GameTextSpeed)",
     {{P::ActionPartLink, "a value (Values) whose ValueInt is the speed; none: ActionPartInt is"},
      {P::ActionPartInt, "the speed: 100 as the game starts", "percent"}}},
    {eCommand::SetCondition,
     setCondition,
     "sets a condition (one whose ConditionIsVariable is T)",
     {{P::ActionPartLink, "the condition (Conditions)"},
      {P::ActionPartInt, "0 makes it true, 2 the opposite of what it is, any other value false"}}},
    {eCommand::IfCondition,
     ifCondition,
     "runs the parts up to its Else or Endif only when a condition is as asked",
     {{P::ActionPartLink, "the condition (Conditions)"},
      {P::ActionPartInt, "0 asks for true; any other value for false"},
      {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::ShowHideCursor,
     showHideCursor,
     "hides or shows the mouse cursor",
     {{P::ActionPartInt, "1 hides it; any other value shows it"}}},
    {eCommand::ShowHideInterfaces,
     showHideInterfaces,
     "hides or shows every interface",
     {{P::ActionPartInt, "1 hides them; any other value shows them"}}},
    {eCommand::StartStopEarthquake,
     startStopEarthquake,
     "shakes the scene, or stops shaking it",
     {{P::ActionPartInt, "0 starts (with a force of 1 or more); any other value stops"},
      {P::ActionPartAltInt, "the force: how far the scene moves", "pixels"},
      {P::ActionPartAltInt2, "the speed of the shaking"}}},
    {eCommand::SetVolume,
     setVolume,
     "changes one of the player's volumes",
     {{P::ActionPartInt, "which: 0 sounds, 1 music, 2 speech, 3 movies, 4 all"},
      {P::ActionPartAltInt, "how: 0 set to ActionPartAltInt2, 1 add it, 2 subtract it"},
      {P::ActionPartAltInt2, "the amount; the volume stays 0 to 100", "percent"}}},
    {eCommand::PreloadUnloadAnimation,
     preloadUnloadAnimation,
     "loads an animation's pictures ahead, or lets them go",
     {{P::ActionPartLink, "the animation (Animations)"}, {P::ActionPartInt, "0 loads; any other value lets go"}}},
    {eCommand::AddRemoveItem,
     addRemoveItem,
     "gives a character an item or takes it away",
     {{P::ActionPartLink, "the item (Objects with ObjectIsItem)"},
      {P::ActionPartAltLink, "the character (Characters); none: the current character"},
      {P::ActionPartInt, "0 gives it; any other value takes it away (from the hand too)"},
      {P::ActionPartAltInt, "giving: 0 leaves the character's item list where it is; any other value scrolls it "
                            "so that the new item shows"}}},
    {eCommand::ScrollSavegames,
     scrollSavegames,
     "scrolls the savegame slots of the menu scene",
     {{P::ActionPartInt, "0 forward; any other value back"}}},
    {eCommand::SetAnimationPosition,
     setAnimationPosition,
     "moves a running animation",
     {{P::ActionPartLink, "the animation (Animations); none: the animation whose frame runs this action"},
      {P::ActionPartInt, "x", "pixels"},
      {P::ActionPartAltInt, "y", "pixels"},
      {P::ActionPartAltInt2, "how: 0 to the point (x, y), 1 by it, 2 back by it"}}},
    {eCommand::ShowHideSnoopAnimations,
     showHideSnoopAnimations,
     "shows or hides the hot-spot marks of the scene's objects (their ObjectSnoopAnimation)",
     {{P::ActionPartInt, "0 shows them; any other value hides them"},
      {P::ActionPartAltInt, "how long they fade", "ms"}}},
    {eCommand::PreloadUnloadCharacter,
     preloadUnloadCharacter,
     "changes nothing (kept for old games)",
     {{P::ActionPartLink, "a character (Characters)"}}},
    {eCommand::ShowObjectText,
     showObjectText,
     "shows a text at an object until HideObjectText",
     {{P::ActionPartLink, "the text (Texts)"},
      {P::ActionPartAltLink, "the object (Objects)"},
      {P::ActionPartString, "the font: its name or its id as (number,table); empty or unknown: the game's "
                            "GameObjectFont"},
      {P::ActionPartInt, "x of the text", "pixels"},
      {P::ActionPartAltInt, "y of the text", "pixels"},
      {P::ActionPartAltInt2, "the alignment: 0 left, 1 centred, 2 right"}}},
    {eCommand::HideObjectText,
     hideObjectText,
     "removes the text ShowObjectText put at an object",
     {{P::ActionPartLink, "the object (Objects)"}}},
    {eCommand::MoveObject,
     moveObject,
     "moves a scene object by a distance, smoothly (the action goes on)",
     {{P::ActionPartLink, "the object (Objects)"},
      {P::ActionPartInt, "the distance to the right", "pixels"},
      {P::ActionPartAltInt, "the distance down", "pixels"},
      {P::ActionPartAltInt2, "how long the move lasts", "ms"}}},
    {eCommand::MoveObjectTo,
     moveObjectTo,
     "moves a scene object to a point, smoothly (the action goes on)",
     {{P::ActionPartLink, "the object (Objects)"},
      {P::ActionPartInt, "the point's x", "pixels"},
      {P::ActionPartAltInt, "the point's y", "pixels"},
      {P::ActionPartAltInt2, "how long the move lasts", "ms"}}},
    {eCommand::IfCharacterIsAlignedTo,
     ifCharacterIsAlignedTo,
     "runs the parts up to its Else or Endif only when a character faces a direction",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartInt, "the direction", "degrees"},
      {P::ActionPartAltInt, "how: 0 within ActionPartAltInt2 either side, 1 from the direction up to "
                            "ActionPartAltInt2 more; any other value is always true"},
      {P::ActionPartAltInt2, "the tolerance (never an else-IF mark here)", "degrees"}}},
    {eCommand::IfCharacterHasItem,
     ifCharacterHasItem,
     "runs the parts up to its Else or Endif only when a character carries an item",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, "the item (Objects with ObjectIsItem)"},
      {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::FadeToColor,
     fadeToColor,
     "fades a colour over the whole window in or out (the action goes on)",
     {{P::ActionPartInt, "how long the fade lasts", "ms"},
      {P::ActionPartAltInt, "how much of the colour shows at the end: 0 none, 100 all", "percent"},
      {P::ActionPartAltInt2, "the colour, as one number (16777215 white)"}}},
    {eCommand::FadeSound,
     fadeSound,
     "fades a playing sound to a volume (one near silence stops it)",
     {{P::ActionPartPath, "the sound file"},
      {P::ActionPartInt, "the volume at the end: 0 full, -100 silent", "dB"},
      {P::ActionPartAltInt, "how long the fade lasts", "ms"}}},
    {eCommand::TweenValue,
     tweenValue,
     "moves a value's ValueFloat smoothly to a number (the action goes on)",
     {{P::ActionPartLink, "the value (Values)"},
      {P::ActionPartAltLink, "a value (Values) whose ValueFloat is the target; none: ActionPartInt is"},
      {P::ActionPartInt, "the target number"},
      {P::ActionPartAltInt, "how long it takes", "ms"}}},
    {eCommand::SetOutputBus,
     setOutputBus,
     "sends a character's speech and sounds to an audio bus",
     {{P::ActionPartLink, "the audio bus (AudioBusses); none changes nothing"},
      {P::ActionPartAltLink, "the character (Characters); none: the current character"}}},
    {eCommand::FadeBus,
     fadeBus,
     "fades an audio bus in or out",
     {{P::ActionPartLink, "the audio bus (AudioBusses)"},
      {P::ActionPartInt, "0 fades in; any other value out"},
      {P::ActionPartAltInt, "how long the fade lasts", "ms"},
      {P::ActionPartAltInt2, "the fade's curve"}}},
};

}  // namespace

// Hands the whole table over in one call. A new command in this group needs only its function and
// an entry in kCommandsState; this line stays the same.
void InstallActionCommandsState() { TGAction::SetCommandCases(kCommandsState); }
