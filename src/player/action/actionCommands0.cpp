// Action-part commands 0 to 58: scene changes, character control and
// walking, dialogs, animations, texts, sounds, pauses, scrolling, commands
// and interfaces.
#include <climits>
#include <cstdint>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "data/typegroup.h"
#include "player/action/actionCommands.h"
#include "player/action/actionGame.h"
#include "player/runtimeServices.h"

namespace cmd0 {

using O = eActionOutcome;
using P = TTActionPart;

// These shorthands read the raw fields of a part. A field has no fixed meaning: ActionPartInt is a
// fade switch for one command, an x coordinate for another and a volume for a third, so check the
// table at the end before reusing a handler.
TBrnObjRef link(const TBrnObjRef& p) { return p.GetLink(P::ActionPartLink); }
TBrnObjRef altLink(const TBrnObjRef& p) { return p.GetLink(P::ActionPartAltLink); }
int intOf(const TBrnObjRef& p) { return p.GetInt(P::ActionPartInt); }
int altInt(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt); }
int altInt2(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt2); }
wxString nameOf(const TBrnObjRef& o) { return wxString(o.GetName().c_str()); }

// Without a running game this gives an empty handle, so callers always get a handle and never a
// null pointer.
TBrnObjRef gameObject() {
    TBrennac* game = ActionHost().Game();
    return game ? game->GetGame() : TBrnObjRef();
}
// A part's character link, or the current character when it is empty.
TBrnObjRef characterOr(const TBrnObjRef& character) {
    // Falls back only when the link is empty. CommandHost().Character() goes further and also
    // falls back when the link names no runtime character, so the two are not interchangeable.
    return character.IsEmpty() ? ActionHost().CurrentCharacter() : character;
}
// An empty value clears the field, so a part without a link acts as "set to none". The target
// comes by value, which lets callers pass the result of gameObject() directly.
void setLink(TBrnObjRef target, int field, const TBrnObjRef& value) {
    if (value.IsEmpty())
        target.ClearLink(field, true);
    else
        target.SetLink(field, value, true);
}

// Both scene changes run alike around what their first run does: the action
// survives the change into a menu, and it waits while the scene control
// fades.
template <class FirstRun>
O sceneChange(TGAction& a, FirstRun firstRun) {
    // Called again for the same part as long as it returns Waits. The Started flag tells the first
    // call, which does the work, from later ones, which just poll the fade.
    TCommandHost& h = CommandHost();
    if (apc::Started(a)) {
        // A later call must not reach firstRun, or the scene change would begin again on each
        // frame of the fade.
        if (h.FadingToNewScene())
            return O::Waits;
        // Both marks are taken back once the fade is over. If Started stayed set, the next part
        // that uses the flag would take itself for already begun and skip its own first step.
        apc::SetStarted(a, false);
        a.m_sceneChangeStarted = false;
        return O::Continues;
    }
    firstRun(h);
    // Set after firstRun and before the fade is asked for, so the mark is there whether the change
    // is immediate or faded.
    a.m_sceneChangeStarted = true;
    // This has to follow firstRun: a suspension that the change itself put on the action is lifted
    // here, while clearing it earlier would leave that suspension in force.
    a.m_suspended = false;
    // Started is set only if a fade really runs. A change without one returns Continues in this
    // same call, and the next part can follow with no waiting in between.
    if (CommandHost().FadingToNewScene()) {
        apc::SetStarted(a, true);
        return O::Waits;
    }
    return O::Continues;
}

O changeScene(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    // The lambda holds just what differs from showScene; the fade, the flags and the outcome are
    // handled by sceneChange.
    return sceneChange(a, [&](TCommandHost& h) {
        // A skip run shows nothing. It notes the scene the player ends up in, which is the parent
        // of the target object, and puts the character at that object directly.
        if (run.skipping) {
            if (run.info)
                run.info->scene = link(part).GetParent();
            h.SetCharacterAtObject(altLink(part), link(part), altInt(part));
        } else {
            // Direction goes to the host as it stands, -1 included; setCharacterToObject, by
            // contrast, resolves -1 itself.
            h.ChangeScene(altLink(part), link(part), intOf(part) != 0, altInt(part));
        }
    });
}

O changeCharacter(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    TCommandHost& h = CommandHost();
    // A skip run does not switch characters here. It records the character and the scene he is on
    // in run.info, if the caller supplied one, and leaves acting on them to the owner of that
    // record.
    if (run.skipping) {
        if (run.info) {
            run.info->character = link(part);
            run.info->scene = h.Character(link(part)).GetLink(TTCharacter::CharacterScene);
        }
    } else if (h.IsNoTextDisplayed()) {
        // While a text is displayed this branch is not taken and the part still returns Continues,
        // so the change is dropped, not postponed.
        ActionHost().ChangeCharacter(link(part), intOf(part) != 0, TBrnObjRef());
    }
    return O::Continues;
}

O startDialog(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    // stopDialog sets m_dialogEnded on the running dialog action. An action marked that way passes
    // over its StartDialog parts, so a dialog it has just ended does not open again.
    if (!a.m_dialogEnded)
        CommandHost().StartDialog(link(part));
    return O::Continues;
}

O stopDialog(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().EndDialog();
    // The mark goes to the game's dialog action, which need not be the action that runs this part.
    // GetRunningAction may find none, and then ending the dialog is all that happens.
    if (TGAction* running = TGAction::GetRunningAction(gameObject().GetLink(TTGame::GameDialogAction)))
        running->m_dialogEnded = true;
    return O::Continues;
}

// The outcome Ends does the work; the log line appears only with the action trace flag and changes
// nothing.
O exitAction(TGAction& a, TActionRun&, const TBrnObjRef&) {
    if (g_traceFlags & kTraceAction)
        BRN_LOG(wxLOG_Info, L"Current action stopped: \"%s\" (active id: %d, data id: %d)", nameOf(a), a.GetId().nr,
                a.GetDataObject().GetId().nr);
    return O::Ends;
}

O showHideAnimation(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    const TBrnObjRef target = link(part);
    // The stopping half comes before the skip test, so animations are stopped in a skip run too.
    // The table of the link's id picks the way to do it; a link into another table does nothing.
    if (intOf(part) != 0) {
        if (target.GetId().table == eAnimations)
            TGAction::HideAnimation(target);
        else if (target.GetId().table == eCharacters) {
            // The link names a data object, while the animation belongs to the runtime character,
            // which may not exist. Stopping is asked for only when one is found and its animation
            // runs.
            TRuntimeCharacter* character = ActionHost().FindCharacter(target);
            if (character && character->IsCharacterAnimRunning())
                character->StopCharacterAnim();
        }
        return O::Continues;
    }
    // A skip run starts no animation. Clearing Started also drops a wait that began before the
    // skip, so the next part starts with a clean flag.
    if (run.skipping) {
        apc::SetStarted(a, false);
        return O::Continues;
    }
    const bool wait = altInt2(part) != 0;
    // With waiting on, ShowAnimation runs on the first call only; later calls find Started set and
    // go straight to the poll. Without waiting the flag is not consulted, so the animation is
    // shown each time the part runs.
    if (!(wait && apc::Started(a))) {
        TGAction::ShowAnimation(target, altInt(part) == 1);
        if (!wait)
            return O::Continues;
        apc::SetStarted(a, true);
    }
    // The first call falls through to this test as well, so an animation that needs no waiting
    // lets the action go on in the same call.
    if (TGAction::WaitOnAnimation(target))
        return O::Waits;
    apc::SetStarted(a, false);
    return O::Continues;
}

// Needs no Started flag because it begins nothing: asking again on a later call gives the right
// answer by itself.
O waitOnAnimation(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    if (run.skipping)
        return O::Continues;
    return TGAction::WaitOnAnimation(link(part)) ? O::Waits : O::Continues;
}

O showText(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    // The lambda captures nothing because RunTextPart takes a plain function pointer. That is why
    // it gets the part again and reads its links anew.
    return apc::RunTextPart(a, run, part, link(part), intOf(part) != 0, [](const TBrnObjRef& p, bool background) {
        TCommandHost& h = CommandHost();
        // The empty font and the point (0, 0) leave both choices to the host; showTextXy is the
        // command that supplies them. The speaker is resolved here, so a part without one speaks
        // as the current character.
        h.StartText(link(p), h.Character(altLink(p)), gameObject().GetInt(TTGame::GameTextAlignment), TBrnObjRef(),
                    wxPoint(0, 0), background);
    });
}

O playSound(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    if (run.skipping)
        return O::Continues;
    TSoundInterface* sound = ActionHost().Sound();
    const wxFileName file = part.GetPath(P::ActionPartPath);
    // Waiting needs exactly 1 here, whereas showHideAnimation waits for any value but 0. A part
    // with 2 plays its sound and goes on.
    const bool wait = altInt2(part) == 1;
    if (!(wait && apc::Started(a))) {
        const int id = sound ? sound->Play(file, link(part), intOf(part), altInt(part), false, eSoundSound, 0, 0) : -1;
        // The id -1 also stands for "no sound manager". There is nothing to wait for then, so the
        // action goes on and Started stays clear.
        if (!wait || id == -1)
            return O::Continues;
        // The id is kept in the action's data, but the wait below does not use it.
        a.SetValue(TSAction::ActionSavedValue, id, eSendChanged);
        apc::SetStarted(a, true);
    }
    // The poll goes by file and not by the saved id, so the same file played from elsewhere can
    // keep this part waiting.
    if (sound && sound->IsPlaying(file))
        return O::Waits;
    apc::SetStarted(a, false);
    return O::Continues;
}

// The pause counts in 64 bits and saturates, so that neither a long pause
// nor a duration in minutes can wrap into a negative number.
O makePause(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    if (run.skipping)
        return O::Continues;
    // The first call just arms the timer and waits. The frame time that passed before the pause
    // began is therefore not counted.
    if (!a.GetBool(TSAction::ActionTimerStarted)) {
        a.SetValue(TSAction::ActionTimerStarted, true, eSendChanged);
        a.m_pauseElapsed = 0;
        return O::Waits;
    }
    // Widened before the addition: two ints near INT_MAX would overflow if they were added first
    // and converted afterwards.
    int64_t elapsed = static_cast<int64_t>(a.m_pauseElapsed) + run.elapsedMs;
    if (elapsed > INT_MAX)
        elapsed = INT_MAX;
    // A negative frame time could pull the sum below 0; the pause then counts from 0 again.
    if (elapsed < 0)
        elapsed = 0;
    a.m_pauseElapsed = static_cast<int>(elapsed);
    // The link is read on each call, so changing the value while the pause runs moves its end.
    const TBrnObjRef value = link(part);
    int64_t duration = value.IsEmpty() ? intOf(part) : value.GetInt(TTValue::ValueInt);
    // Brings the duration to milliseconds. With unit 2, a time of 3 becomes 180000; 40000 minutes
    // become 2400000000, which no longer fits 32 bits and is the reason for the int64_t.
    switch (altInt(part)) {
    case 2: duration *= 60000; break;
    case 1: duration *= 1000; break;
    default: break;
    }
    // The pause ends when the elapsed time exceeds the duration, not when it reaches it. For 1000
    // ms at 20 ms a frame, the 50th counted frame gives 1000 and still waits; the 51st gives 1020
    // and goes on.
    if (elapsed <= duration)
        return O::Waits;
    // Disarms the timer so that the next pause, or this one in a loop, starts counting from 0.
    a.SetValue(TSAction::ActionTimerStarted, false, eSendChanged);
    return O::Continues;
}

}  // namespace cmd0

namespace apc {

// CharacterGoto, CharacterGotoXy and their twins 96 and 97: the character
// walks to the target, or stands there at once in a skip run.
eActionOutcome GotoPoint(TGAction& a, TActionRun& run, const TBrnObjRef& characterLink, const wxPoint& target,
                         bool wait) {
    TCommandHost& h = CommandHost();
    TBrnObjRef character = h.Character(characterLink);
    // Once a waiting walk has begun, the target is not written again; later calls just poll the
    // character.
    if (!(wait && Started(a))) {
        // Writing the destination asks for a walk, writing the position places the character
        // without one. That choice of field is what separates a normal run from a skip run.
        character.SetValue(run.skipping ? TTCharacter::CharacterPosition : TTCharacter::CharacterDestination, target,
                           eSendChanged);
        // Leaves before Started is touched, since nobody would clear the flag for a part that does
        // not wait.
        if (!wait)
            return eActionOutcome::Continues;
        SetStarted(a, true);
    }
    // Asked right after the destination was written, so the part waits only if that write already
    // has the character walking. If he does not walk, the action goes on at once.
    if (!run.skipping && h.IsWalking(character))
        return eActionOutcome::Waits;
    SetStarted(a, false);
    return eActionOutcome::Continues;
}

eActionOutcome RunTextPart(TGAction& a, TActionRun& run, const TBrnObjRef& part, const TBrnObjRef& text,
                           bool background, void (*start)(const TBrnObjRef& part, bool background)) {
    // Background texts leave Started alone on this path, because the part does not come back to
    // poll them.
    if (background) {
        if (!run.skipping)
            start(part, true);
        return eActionOutcome::Continues;
    }
    if (run.skipping) {
        // The text is cleared only if this part started it; otherwise the skip would remove a text
        // that another action may be showing.
        if (Started(a))
            ActionHost().ClearText(text);
        SetStarted(a, false);
        return eActionOutcome::Continues;
    }
    // Sets the flag after start() has returned, and later calls skip both lines, so the text is
    // started once however many frames it stays up.
    if (!Started(a)) {
        start(part, false);
        SetStarted(a, true);
    }
    // A text that is not active right after the start counts as finished, and the action does not
    // hang on it.
    if (CommandHost().IsTextActive(text))
        return eActionOutcome::Waits;
    SetStarted(a, false);
    return eActionOutcome::Continues;
}

}  // namespace apc

namespace cmd0 {

O characterGoto(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    // The target is worked out on each call, but GotoPoint uses it only when it writes it. A
    // waiting walk therefore keeps its first target even if the object moves.
    return apc::GotoPoint(a, run, link(part), apc::PlacedAt(altLink(part)), intOf(part) != 0);
}
O characterGotoXy(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    // The point takes up ActionPartInt and ActionPartAltInt, so the wait switch sits in
    // ActionPartAltInt2 here and not in ActionPartInt as in characterGoto.
    return apc::GotoPoint(a, run, link(part), wxPoint(intOf(part), altInt(part)), altInt2(part) != 0);
}

O waitOnCharacter(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    // In a skip run the character is not waited for, since nothing is left to watch.
    if (run.skipping)
        return O::Continues;
    TCommandHost& h = CommandHost();
    return h.IsWalking(h.Character(link(part))) ? O::Waits : O::Continues;
}

O setCommand(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef game = gameObject();
    switch (intOf(part)) {
    // A part without a link clears the game's active command.
    case 0: setLink(game, TTGame::GameActiveCommand, link(part)); break;
    case 1: {
        // The interface is found through the command that is active now, as its parent. The
        // standard command is then written to the interface's own link, not to the game's.
        TBrnObjRef iface = game.GetLink(TTGame::GameActiveCommand).GetParent();
        setLink(iface, TTInterface::InterfaceActiveCommand, iface.GetLink(TTInterface::InterfaceStandardCommand));
        break;
    }
    case 2: {
        // The typed handle is needed for SetNextCommand. With no active command there is no parent
        // interface, and the step is left out.
        TTInterface iface(game.GetLink(TTGame::GameActiveCommand).GetParent());
        if (!iface.IsEmpty())
            iface.SetNextCommand();
        break;
    }
    default: break;
    }
    return O::Continues;
}

O showScene(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    return sceneChange(a, [&](TCommandHost& h) {
        // Unlike changeScene, no character is moved, so a skip run has only the scene to note.
        if (run.skipping) {
            if (run.info)
                run.info->scene = link(part);
        } else {
            h.ShowScene(link(part), intOf(part) != 0);
        }
    });
}

O scrollScene(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const wxPoint p = link(part).GetPoint(TTObject::ObjectPosition);
    const wxSize window = CommandHost().WindowSize();
    // Half the window is taken off to turn the object's position into an upper left corner. In an
    // 800 by 600 window an object at (1000, 700) gives (600, 400), and one at (100, 100) gives
    // (-300, -200): nothing is clamped here.
    gameObject().SetValue(TTGame::GameScrollToPoint, wxPoint(p.x - (window.width >> 1), p.y - (window.height >> 1)),
                          eSendAlways);
    return O::Continues;
}

O scrollSceneXy(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The numbers are stored as they are, as a corner. Giving an object's own position here would
    // put it at the window's upper left and not in its middle.
    gameObject().SetValue(TTGame::GameScrollToPoint, wxPoint(intOf(part), altInt(part)), eSendAlways);
    return O::Continues;
}

O setCharacterToObject(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef object = altLink(part);
    // Here -1 is a marker and not an angle: it takes the direction stored at the object. Other
    // numbers pass through without a range check.
    const int direction = intOf(part) == -1 ? object.GetInt(TTObject::ObjectDirection) : intOf(part);
    CommandHost().SetCharacterAtObject(characterOr(link(part)), object, direction);
    return O::Continues;
}

O changeOutfit(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef outfit = link(part);
    // The character is not named by the part but is the outfit's parent, so this can dress someone
    // other than the current character.
    if (!outfit.IsEmpty())
        outfit.GetParent().SetLink(TTCharacter::CharacterCurrentOutfit, outfit, true);
    return O::Continues;
}

O changeCommentset(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // An empty link leaves the present comment set in place, unlike changeLanguage below, where an
    // empty link clears the setting.
    if (!link(part).IsEmpty())
        characterOr(altLink(part)).SetLink(TTCharacter::CharacterCurrentCommentSet, link(part), true);
    return O::Continues;
}

O changeLanguage(TGAction&, TActionRun&, const TBrnObjRef& part) {
    setLink(gameObject(), TTGame::GameStandardLanguage, link(part));
    return O::Continues;
}

O showCharacter(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    TCommandHost& h = CommandHost();
    // The same two-step wait as sceneChange, but without m_sceneChangeStarted and m_suspended,
    // which this command leaves untouched.
    if (apc::Started(a)) {
        if (h.FadingToNewScene())
            return O::Waits;
        apc::SetStarted(a, false);
        return O::Continues;
    }
    // Looked up on the first call only, so a character who changes scene during the fade does not
    // alter what is shown.
    const TBrnObjRef scene = h.Character(link(part)).GetLink(TTCharacter::CharacterScene);
    if (run.skipping) {
        if (run.info)
            run.info->scene = scene;
        return O::Continues;
    }
    h.ShowScene(scene, intOf(part) != 0);
    if (h.FadingToNewScene()) {
        apc::SetStarted(a, true);
        return O::Waits;
    }
    return O::Continues;
}

// The run stops here and the resume index stays: the program ends after
// this frame.
O quitGame(TGAction&, TActionRun&, const TBrnObjRef&) {
    CommandHost().QuitGame();
    return O::Waits;
}

O showHideInterface(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef cls = link(part);
    const TBrnObjRef current = ActionHost().CurrentCharacter();
    TBList interfaces;
    // The search covers the current character's interfaces, so the same class on another character
    // stays as it is.
    CommandHost().CharacterInterfaces(current, interfaces);
    bool matched = false;
    for (TBrennacObject* o : interfaces) {
        TBrnObjRef iface(o);
        // Same treats two empty handles as equal, so a part without a class reaches the interfaces
        // that have none. The loop does not stop at the first match: several interfaces of one
        // class change together.
        if (!apc::Same(iface.GetLink(TTInterface::InterfaceInterfaceClass), cls))
            continue;
        // Set before the operation is looked at. The message below is thus about a class that was
        // not found, not about an unknown operation number.
        matched = true;
        switch (intOf(part)) {
        case 0: iface.SetValue(TTInterface::InterfaceVisible, true, eSendChanged); break;
        case 1: iface.SetValue(TTInterface::InterfaceVisible, false, eSendChanged); break;
        case 2:
            // Each interface is flipped on its own, so of two in one class, one shown and one
            // hidden, the shown one disappears and the hidden one appears.
            iface.SetValue(TTInterface::InterfaceVisible, !iface.GetBool(TTInterface::InterfaceVisible), eSendChanged);
            break;
        default: break;
        }
    }
    if (!matched)
        BRN_LOG(3,
                L"Could not find interface with class '%s' for action part SHOW_HIDE_INTERFACE in action '%s' "
                L"(data id: %d). Current character is '%s' (id: %d).",
                cls.IsEmpty() ? wxString(L"Empty") : nameOf(cls), nameOf(a.GetDataObject()),
                a.GetDataObject().GetId().nr, nameOf(current), current.GetId().nr);
    return O::Continues;
}

O alignCharacter(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    TCommandHost& h = CommandHost();
    TBrnObjRef character = characterOr(link(part));
    // State numbers as CharacterState and CharacterStateOf give them; they must stay in step with
    // the enumeration of character states.
    constexpr int kStanding = 2, kTalking = 4, kTurning = 5;
    if (!apc::Started(a)) {
        const int state = character.GetInt(TTCharacter::CharacterState);
        // A character in another state, such as walking, gets no new direction, and the part goes
        // on unless he is turning already.
        if (state == kStanding || state == kTalking) {
            const TBrnObjRef object = altLink(part);
            // A linked object wins over the number: the angle runs from the character's position
            // to the object's position plus offset.
            const int direction = object.IsEmpty() ? intOf(part)
                                                   : apc::AngleTo(character.GetPoint(TTCharacter::CharacterPosition),
                                                                  apc::PlacedAt(object));
            character.SetValue(TTCharacter::CharacterDirection, direction, eSendChanged);
            // Read after the direction was written, because that write is what can bring on the
            // turning state. If it does not, there is no turn to wait for.
            if (h.CharacterStateOf(character) == kTurning && !run.skipping)
                apc::SetStarted(a, true);
        }
    }
    // Does not depend on Started, so a turn that something else began is waited for as well.
    if (!run.skipping && h.CharacterStateOf(character) == kTurning)
        return O::Waits;
    apc::SetStarted(a, false);
    return O::Continues;
}

}  // namespace cmd0

namespace {

using namespace cmd0;
// What the game's character and object fields mean for these commands.
constexpr const char* kCharacterOrCurrent = "the character (Characters); none: the current character";

// Ties a command to its handler and describes the fields that handler reads. The texts repeat
// rules that are coded above, such as "1 waits" for PlaySound against "any other value waits" for
// ShowHideAnimation, so change both together. Entries without a field list belong to handlers that
// read no field.
const TCommandCase kCommands0[] = {
    {eCommand::ChangeScene,
     changeScene,
     "changes the scene: a character appears at an object of another scene",
     {{P::ActionPartLink, "the object (Objects) the character appears at; its scene becomes the current one"},
      {P::ActionPartAltLink, kCharacterOrCurrent},
      {P::ActionPartInt, "0 changes at once; any other value fades as the game's GameFadeEffect says"},
      {P::ActionPartAltInt, "the direction the character faces there; -1: away from the object's ObjectDirection",
       "degrees"}}},
    {eCommand::ChangeCharacter,
     changeCharacter,
     "makes another character the one the player controls (not while a text or a dialog is shown)",
     {{P::ActionPartLink, "the character (Characters)"},
      {P::ActionPartInt, "0 shows the character's scene at once; any other value fades to it"}}},
    {eCommand::StartDialog,
     startDialog,
     "starts a dialog: the player chooses one of its lines",
     {{P::ActionPartLink, "the dialog (Dialogs)"}}},
    {eCommand::StopDialog, stopDialog, "ends the dialog that is shown; the action that chose the line goes on"},
    {eCommand::ExitAction, exitAction, "ends this action: the parts after it do not run"},
    {eCommand::ShowHideAnimation,
     showHideAnimation,
     "starts or stops an animation",
     {{P::ActionPartLink, "the animation (Animations), or a character (Characters) whose own animation is stopped"},
      {P::ActionPartInt, "0 starts it; any other value stops it"},
      {P::ActionPartAltInt, "1 plays it backwards; any other value forwards"},
      {P::ActionPartAltInt2, "starting: 0 goes on at once; any other value waits until it has ended"}}},
    {eCommand::WaitonAnimation,
     waitOnAnimation,
     "waits until an animation has ended",
     {{P::ActionPartLink, "the animation (Animations), or a character (Characters) whose own animation it is"}}},
    {eCommand::ShowText,
     showText,
     "shows a text, said by a character",
     {{P::ActionPartLink, "the text (Texts)"},
      {P::ActionPartAltLink, "the character who says it (Characters); none: the current character"},
      {P::ActionPartInt,
       "0 waits until the text was said (a click skips it); any other value shows it in the background and goes "
       "on"}}},
    {eCommand::PlaySound,
     playSound,
     "plays a sound file once",
     {{P::ActionPartPath, "the sound file, a path in the game's files"},
      {P::ActionPartLink, "the object or character the sound comes from; none for no place"},
      {P::ActionPartInt, "its volume: 0 full, below 0 quieter, -100 silent", "dB"},
      {P::ActionPartAltInt, "its balance: -100 left, 0 centre, 100 right", "percent"},
      {P::ActionPartAltInt2, "1 waits until the sound has ended; any other value goes on at once"}}},
    {eCommand::MakePause,
     makePause,
     "waits for a time",
     {{P::ActionPartLink, "a value (Values) whose ValueInt is the time; none: ActionPartInt is"},
      {P::ActionPartInt, "the time, in the unit ActionPartAltInt gives"},
      {P::ActionPartAltInt, "the unit of the time: 1 seconds, 2 minutes, any other value milliseconds"}}},
    {eCommand::CharacterGoto,
     characterGoto,
     "walks a character to an object (its ObjectPosition and ObjectOffset)",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, "the object (Objects) to walk to"},
      {P::ActionPartInt, "0 goes on at once; any other value waits until the character is there"}}},
    {eCommand::WaitonCharacter,
     waitOnCharacter,
     "waits until a character stops walking",
     {{P::ActionPartLink, kCharacterOrCurrent}}},
    {eCommand::SetCommand,
     setCommand,
     "changes the active command (a command button of an interface)",
     {{P::ActionPartLink, "the command button (Buttons) for ActionPartInt 0"},
      {P::ActionPartInt,
       "0 makes ActionPartLink the active command; 1 returns to the interface's standard command; 2 goes on to "
       "the interface's next command"}}},
    {eCommand::ShowScene,
     showScene,
     "shows a scene without moving a character there",
     {{P::ActionPartLink, "the scene (Scenes)"},
      {P::ActionPartInt, "0 shows it at once; any other value fades as the game's GameFadeEffect says"}}},
    {eCommand::CharacterGotoXy,
     characterGotoXy,
     "walks a character to a point of the scene",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartInt, "the point's x", "pixels"},
      {P::ActionPartAltInt, "the point's y", "pixels"},
      {P::ActionPartAltInt2, "0 goes on at once; any other value waits until the character is there"}}},
    {eCommand::ScrollScene,
     scrollScene,
     "scrolls the scene so that an object is in the middle of the window",
     {{P::ActionPartLink, "the object (Objects)"}}},
    {eCommand::ScrollSceneXy,
     scrollSceneXy,
     "scrolls the scene to a scroll position (its upper left corner)",
     {{P::ActionPartInt, "x of the scroll position", "pixels"},
      {P::ActionPartAltInt, "y of the scroll position", "pixels"}}},
    {eCommand::SetCharacterToObject,
     setCharacterToObject,
     "puts a character at an object of the current scene, without walking",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, "the object (Objects)"},
      {P::ActionPartInt, "the direction the character faces; -1: the object's ObjectDirection", "degrees"}}},
    {eCommand::ChangeOutfit,
     changeOutfit,
     "dresses the outfit's character in it",
     {{P::ActionPartLink, "the outfit (Outfits); its parent character changes"}}},
    {eCommand::ChangeCommentset,
     changeCommentset,
     "changes the comment set a character answers clicks with that run no action",
     {{P::ActionPartLink, "the comment set (CommentSets); none changes nothing"},
      {P::ActionPartAltLink, kCharacterOrCurrent}}},
    {eCommand::ChangeLanguage,
     changeLanguage,
     "changes the language texts are shown and spoken in",
     {{P::ActionPartLink, "the language (Languages)"}}},
    {eCommand::ShowCharacter,
     showCharacter,
     "shows the scene a character is on",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartInt, "0 shows it at once; any other value fades as the game's GameFadeEffect says"}}},
    {eCommand::QuitGame, quitGame, "quits the game; the parts after it do not run"},
    {eCommand::ShowHideInterface,
     showHideInterface,
     "shows or hides the current character's interfaces of an interface class",
     {{P::ActionPartLink, "the interface class (InterfaceClasses)"},
      {P::ActionPartInt, "0 shows them; 1 hides them; 2 shows the hidden and hides the shown"}}},
    {eCommand::AlignCharacter,
     alignCharacter,
     "turns a standing or talking character and waits until it has turned",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, "an object (Objects) to face; none: ActionPartInt gives the direction"},
      {P::ActionPartInt, "the direction to face when ActionPartAltLink is none", "degrees"}}},
};

}  // namespace

// The handlers above have no effect until this call hands their table to the interpreter. The
// table is static, so it stays valid afterwards.
void InstallActionCommands0() { TGAction::SetCommandCases(kCommands0); }
