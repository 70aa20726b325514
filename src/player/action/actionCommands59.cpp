// Action-part commands 59 to 89: music and sound settings, videos, values
// and their IF test, positioned texts, jumps inside the action, character
// tests, inventory transfers, following, walking sounds and fonts.
#include <cstdint>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "player/action/actionCommands.h"
#include "player/action/actionCounting.h"
#include "player/action/actionGame.h"

namespace cmd59 {

using O = eActionOutcome;
using P = TTActionPart;

// Each of these makes a handle or reads through one, which is fine for parts that run now and
// then. The value commands below use linked() for their links instead.
inline TBrnObjRef link(const TBrnObjRef& p) { return p.GetLink(P::ActionPartLink); }
inline TBrnObjRef altLink(const TBrnObjRef& p) { return p.GetLink(P::ActionPartAltLink); }
inline int intOf(const TBrnObjRef& p) { return p.GetInt(P::ActionPartInt); }
inline int altInt(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt); }
inline int altInt2(const TBrnObjRef& p) { return p.GetInt(P::ActionPartAltInt2); }
wxString nameOf(const TBrnObjRef& o) { return wxString(o.GetName().c_str()); }
// IF parts answer with one of these two outcomes and do not choose the branch themselves; finding
// the Else or Endif is the interpreter's task.
inline O condition(bool value) { return value ? O::ConditionTrue : O::ConditionFalse; }

TBrnObjRef gameObject() {
    TBrennac* game = ActionHost().Game();
    return game ? game->GetGame() : TBrnObjRef();
}
// Tests only for an empty link; a link that names a character without a runtime object is returned
// unchanged.
TBrnObjRef characterOr(const TBrnObjRef& character) {
    return character.IsEmpty() ? ActionHost().CurrentCharacter() : character;
}

O setMusic(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    TBrnObjRef scene = link(part).IsEmpty() ? ActionHost().CurrentScene() : link(part);
    const wxFileName music = part.GetPath(P::ActionPartPath);
    // Volume and balance are stored before the skip test, so they also change when the music file
    // itself stays the same. They are written with eSendNever; the sound is started explicitly
    // further down.
    scene.SetValue(TTScene::SceneMusicVolume, intOf(part), eSendNever);
    scene.SetValue(TTScene::SceneMusicBalance, altInt(part), eSendNever);
    if (run.skipping) {
        // If the scene already has this file, the skip run has nothing to restart and does not
        // list the scene.
        if (music.SameAs(scene.GetPath(TTScene::SceneBackgroundMusic)))
            return O::Continues;
        if (run.info && !scene.IsEmpty()) {
            bool listed = false;
            // A scene is listed once even if several skipped parts change its music, so whoever
            // reads the list meets it a single time.
            for (TBrennacObject* s : run.info->musicScenes)
                listed = listed || apc::Same(TBrnObjRef(s), scene);
            if (!listed)
                run.info->musicScenes.push_back(scene, false);
        }
        // The file is stored after the comparison above; stored earlier, it would always equal
        // itself and no scene would be listed.
        scene.SetValue(TTScene::SceneBackgroundMusic, music, eSendNever);
        return O::Continues;
    }
    scene.SetValue(TTScene::SceneBackgroundMusic, music, eSendNever);
    TBrnObjRef current = ActionHost().CurrentScene();
    TSoundInterface* sound = ActionHost().Sound();
    // Music for another scene is just stored. For the current one the values are read back from
    // the scene, which holds what was written above, and ActionPartAltInt2 goes along as the fade
    // time.
    if (sound && !scene.IsEmpty() && apc::Same(scene, current))
        sound->Play(current.GetPath(TTScene::SceneBackgroundMusic), TBrnObjRef(),
                    current.GetInt(TTScene::SceneMusicVolume), current.GetInt(TTScene::SceneMusicBalance), false,
                    eSoundMusic, altInt2(part), 0);
    return O::Continues;
}

O setScrollcharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TBrnObjRef game = gameObject();
    // The switch is inverted: 0 in the part turns following on, any other value turns it off.
    game.SetValue(TTGame::GameScrollCenterCharacter, intOf(part) == 0, eSendChanged);
    // The character is stored even when following is turned off, so the link then still names him.
    const TBrnObjRef character = characterOr(link(part));
    if (character.IsEmpty())
        game.ClearLink(TTGame::GameScrollCharacter, true);
    else
        game.SetLink(TTGame::GameScrollCharacter, character, true);
    return O::Continues;
}

// Used by playVideo to look ahead. A new command that changes the scene has to be added here, or a
// movie in front of it will pause the sounds and not stop them.
bool changesScene(int command) {
    switch (static_cast<eCommand>(command)) {
    case eCommand::ChangeScene:
    case eCommand::ChangeCharacter:
    case eCommand::ShowScene:
    case eCommand::ShowCharacter: return true;
    default: return false;
    }
}

O playVideo(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    if (run.skipping)
        return O::Continues;
    TCommandHost& h = CommandHost();
    // Started means that this part's own movie was begun. It is checked first, so that the end of
    // that movie leads on and not to a second start.
    if (apc::Started(a)) {
        if (h.IsVideoPlaying())
            return O::Waits;
        apc::SetStarted(a, false);
        return O::Continues;
    }
    // Another movie is still running. The part waits without setting Started, and so starts its
    // own movie on a later call.
    if (h.IsVideoPlaying())
        return O::Waits;
    int mode = altInt(part);
    // Mode 0 is settled by the part that follows directly. With five parts, a movie at index 3
    // looks at index 4; one at index 4 has no successor, since 5 is not below the size, and gets
    // mode 1.
    if (mode == 0) {
        const int next = run.pos + 1;
        const bool sceneNext = next < static_cast<int>(run.parts.size()) &&
                               changesScene(TBrnObjRef(run.parts[next]).GetInt(P::ActionPartCommand));
        mode = sceneNext ? 3 : 1;
    }
    h.PlayAVI(part.GetPath(P::ActionPartPath), intOf(part) != 0, mode);
    // Returns Waits without asking whether the movie plays, so the part comes back at least once
    // even if the movie could not start.
    apc::SetStarted(a, true);
    return O::Waits;
}

// Values are read and written through the linked objects themselves: a
// counting loop runs these parts thousands of times a frame, and a handle
// for each link would cost two atomic reference counts.
inline TBrennacObject* linked(const TBrnObjRef& part, int field) {
    // Gives null for an empty part, a missing link and a link to an empty object alike, so callers
    // need one test. The pointer takes no reference and is meant for use within the call.
    const TBrennacObject* p = part.GetObjectPointer();
    TBrennacObject* o = p ? p->GetLink(field) : nullptr;
    return o && !o->IsEmpty() ? o : nullptr;
}
// A missing value counts as -1, so an IF without a value that asks for equality with -1 is true.
inline int valueOf(const TBrennacObject* value) { return value ? value->GetInt(TTValue::ValueInt) : -1; }

// A linked value takes precedence; ActionPartAltInt is read only when there is none.
inline int operand(const TBrnObjRef& part) {
    const TBrennacObject* other = linked(part, P::ActionPartAltLink);
    return other ? other->GetInt(TTValue::ValueInt) : altInt(part);
}

O ifValue(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    // When the run holds a prepared head for this part, the comparison is made from that and the
    // part's fields are not read here. Both ways must give the same answer.
    if (const TActionRun::Head* h = run.CountingHead(part))
        return apc::CountedIfValue(*h);
    const int a = valueOf(linked(part, P::ActionPartLink));
    const int b = operand(part);
    // With a value of 3 against 5, the operations 1, 2 and 3 are true and 0, 4 and 5 are false. An
    // unknown operation counts as true, so the parts of the IF run.
    switch (intOf(part)) {
    case 0: return condition(a == b);
    case 1: return condition(a != b);
    case 2: return condition(a <= b);
    case 3: return condition(a < b);
    case 4: return condition(a >= b);
    case 5: return condition(a > b);
    default: return O::ConditionTrue;
    }
}

}  // namespace cmd59

namespace apc {

// Sums, differences and products are taken in 64 bits and wrap to the
// stored 32 bits; a division by 0 keeps the value, and INT_MIN / -1 (whose
// quotient does not fit) wraps to INT_MIN instead of trapping.
bool ValueOperation(int operation, int32_t current, int32_t operand, int32_t& result) {
    // Callable form of the inline routine that setValue uses directly, so the arithmetic is
    // written down in one place.
    return ValueOperationInline(operation, current, operand, result);
}

}  // namespace apc

namespace cmd59 {

O setValue(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    const TActionRun::Head* h = run.CountingHead(part);
    // The quick way needs a head whose link is filled in; everything else about the part is then
    // taken from the head.
    if (h && h->link) {
        apc::CountedSetValue(a, *h);
        return O::Continues;
    }
    // A head without a link already says that there is no value to write, so the link is not
    // looked up again and the warning follows.
    TBrennacObject* target = h ? nullptr : linked(part, P::ActionPartLink);
    if (!target) {
        BRN_LOG(wxLOG_Warning,
                L"Value '%s' in 'Set value' action part of action '%s' (data id: %d) cannot be set because it "
                L"is empty",
                nameOf(link(part)), nameOf(a.GetDataObject()), a.GetDataObject().GetId().nr);
        // A part without a value is reported and passed over; the action itself goes on.
        return O::Continues;
    }
    int32_t result = 0;
    // If the operation changes nothing, as with a division by 0, neither the write nor its
    // handlers run. Otherwise 7 with operation 2 and operand 2 gives 5.
    if (apc::ValueOperationInline(intOf(part), target->GetInt(TTValue::ValueInt), operand(part), result)) {
        // The value's handlers may look at this action.
        if (target->GetEventHandlerCount() != 0)
            a.FlushResumeIndex();
        // The resume index is flushed before this write because handlers run from inside it.
        // Without handlers the flush is left out, which keeps counting loops quick.
        target->SetValue(TTValue::ValueInt, static_cast<int>(result), eSendChanged);
    }
    return O::Continues;
}

O showTextXy(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    // ActionPartInt and ActionPartAltInt hold the point, so the background switch is
    // ActionPartAltInt2. The handle passed as speaker is empty, and the alignment is a different
    // game setting from the one showText uses.
    return apc::RunTextPart(a, run, part, link(part), altInt2(part) != 0, [](const TBrnObjRef& p, bool background) {
        CommandHost().StartText(link(p), TBrnObjRef(), gameObject().GetInt(TTGame::GameSpeakerTextAlignment),
                                altLink(p), wxPoint(intOf(p), altInt(p)), background);
    });
}

O playLoopedSound(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    TSoundInterface* sound = ActionHost().Sound();
    // The id that Play returns is not kept, so there is nothing to wait on; stopSound finds the
    // sound again by its file. A skip run starts no loop.
    if (!run.skipping && sound)
        sound->Play(part.GetPath(P::ActionPartPath), link(part), intOf(part), altInt(part), true, eSoundSound, 0, 0);
    return O::Continues;
}

O stopSound(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Runs in a skip run too, so a loop that was started before the skip still ends.
    if (TSoundInterface* sound = ActionHost().Sound())
        sound->Stop(part.GetPath(P::ActionPartPath));
    return O::Continues;
}

O changeSoundSettings(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TSoundInterface* sound = ActionHost().Sound();
    if (!sound)
        return O::Continues;
    const wxFileName file = part.GetPath(P::ActionPartPath);
    // The scene's own music is recognised by its file and must be addressed as music; it is passed
    // on as looping without asking the sound manager.
    if (file.SameAs(ActionHost().CurrentScene().GetPath(TTScene::SceneBackgroundMusic))) {
        sound->SetStats(file, intOf(part), altInt(part), eSoundMusic, true, 0);
        return O::Continues;
    }
    // The present loop state is looked up and handed back, so that a new volume does not turn a
    // looped sound into a single one. If the file has no sound, the id is -1 and IsLoop is not
    // asked.
    const int id = sound->GetExistingSoundID(file);
    const bool loop = id != -1 && sound->IsLoop(id);
    sound->SetStats(file, intOf(part), altInt(part), eSoundSound, loop, 0);
    return O::Continues;
}

O gotoPart(TGAction& a, TActionRun& run, const TBrnObjRef& part) {
    // The head, when there is one, holds the same two numbers already read. CountedGoto does the
    // jump in both cases, so a jump behaves alike with and without it.
    const TActionRun::Head* h = run.CountingHead(part);
    return apc::CountedGoto(a, run, h ? h->intValue : intOf(part), h ? h->altInt : altInt(part));
}

O ifCharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // An empty link does not mean the current character here. It matches only when there is no
    // current character, since Same counts two empty handles as equal.
    return condition(apc::Same(link(part), ActionHost().CurrentCharacter()));
}

O removeAllItems(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The item in hand goes first and whoever the part names, so none stays on the cursor after
    // the list is emptied.
    CommandHost().RemoveHeldItem();
    TBrnObjRef character = link(part).IsEmpty() ? gameObject().GetLink(TTGame::GameCurrentCharacter) : link(part);
    // The whole list is replaced by an empty one. Without a character just the held item is
    // removed.
    if (!character.IsEmpty())
        character.SetValue(TTCharacter::CharacterItems, TBList(), true);
    return O::Continues;
}

O giveAllItems(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Both links are passed on as they are, so what an empty one means is settled by the host.
    CommandHost().GiveAllItemsTo(link(part), altLink(part));
    return O::Continues;
}

O setCharacterSpeed(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The speed belongs to the outfit he wears now, not to the character. After a change of outfit
    // he walks at the speed stored in the new one.
    characterOr(link(part))
        .GetLink(TTCharacter::CharacterCurrentOutfit)
        .SetValue(TTOutfit::OutfitCharacterSpeed, intOf(part), eSendChanged);
    return O::Continues;
}

O setRandomValue(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TTValue value(link(part));
    // A part without a value is passed over without a message, unlike setValue, which logs a
    // warning.
    if (!value.IsEmpty())
        value.SetRandomValue(intOf(part), altInt(part));
    return O::Continues;
}

O ifCharacterOnScene(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // An empty scene link means the current scene, so a part with neither link asks whether the
    // current character is on the scene being shown.
    const TBrnObjRef scene = altLink(part).IsEmpty() ? ActionHost().CurrentScene() : altLink(part);
    return condition(apc::Same(CommandHost().Character(link(part)).GetLink(TTCharacter::CharacterScene), scene));
}

void follow(TBrnObjRef follower, const TBrnObjRef& leader, const TBrnObjRef& part) {
    // Distance and action are written before the leader. Whatever reacts to the new leader thus
    // finds both in place and not those of an earlier follow.
    follower.SetValue(TTCharacter::CharacterFollowReachDistance, altInt(part), eSendChanged);
    if (altLink(part).IsEmpty())
        follower.ClearLink(TTCharacter::CharacterFollowAction, true);
    else
        follower.SetLink(TTCharacter::CharacterFollowAction, altLink(part), true);
    // An empty leader clears the link, which is also how stopFollow ends a follow.
    if (leader.IsEmpty())
        follower.ClearLink(TTCharacter::CharacterFollowCharacter, true);
    else
        follower.SetLink(TTCharacter::CharacterFollowCharacter, leader, true);
}

O followCharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef character = characterOr(link(part));
    const TBrnObjRef current = ActionHost().CurrentCharacter();
    // Exactly 1 swaps the roles so that the current character becomes the follower; other numbers
    // keep him as the leader.
    if (intOf(part) == 1)
        follow(current, character, part);
    else
        follow(character, current, part);
    return O::Continues;
}

O stopFollow(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // Just the leader link is cleared. Reach distance and follow action stay stored until the next
    // followCharacter overwrites them.
    CommandHost().Character(link(part)).ClearLink(TTCharacter::CharacterFollowCharacter, true);
    return O::Continues;
}

O stopCharacter(TGAction&, TActionRun&, const TBrnObjRef& part) {
    TCommandHost& h = CommandHost();
    // The link is resolved to a runtime character first, so a part without one stops the current
    // character.
    h.StopWalking(h.Character(link(part)));
    return O::Continues;
}

O changeWalkingSound(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The path is stored unchecked; an empty one replaces the former sound as well.
    characterOr(link(part)).SetValue(TTCharacter::CharacterWalkingSound, part.GetPath(P::ActionPartPath), eSendChanged);
    return O::Continues;
}

O changeFont(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The links are the other way round from most character commands here: the font is in
    // ActionPartLink and the character in ActionPartAltLink. An empty font link clears his font.
    TBrnObjRef character = characterOr(altLink(part));
    if (link(part).IsEmpty())
        character.ClearLink(TTCharacter::CharacterFont, true);
    else
        character.SetLink(TTCharacter::CharacterFont, link(part), true);
    return O::Continues;
}

}  // namespace cmd59

// Lets the counting code call the handlers for these three commands directly. They must be the
// same functions as in the table below, or a part would act differently depending on how it is
// reached. Null means the command has no such handler.
TActionPartCase apc::CountingCase(int command) {
    switch (static_cast<eCommand>(command)) {
    case eCommand::IfValue: return cmd59::ifValue;
    case eCommand::SetValue: return cmd59::setValue;
    case eCommand::Goto: return cmd59::gotoPart;
    default: return nullptr;
    }
}

namespace {

using namespace cmd59;
constexpr const char* kCharacterOrCurrent = "the character (Characters); none: the current character";
// The IF handlers above do not read this field. It is described in their entries because it sits
// in the same part, but it is evaluated outside them.
constexpr const char* kElseIf = "1 makes the part an else-IF: it is asked only when the IF before it was false";

// Links commands to handlers and documents the fields. The three IF entries share the else-IF
// text, and the numbers listed for IfValue have to match the switch in ifValue. If a handler
// starts to read another field, its entry needs a line for it.
const TCommandCase kCommands59[] = {
    {eCommand::SetMusic,
     setMusic,
     "changes a scene's background music; on the current scene it plays at once",
     {{P::ActionPartLink, "the scene (Scenes); none: the current scene"},
      {P::ActionPartPath, "the music file, a path in the game's files (the scene's new SceneBackgroundMusic)"},
      {P::ActionPartInt, "its volume (SceneMusicVolume): 0 full, below 0 quieter, -100 silent", "dB"},
      {P::ActionPartAltInt, "its balance (SceneMusicBalance): -100 left, 0 centre, 100 right", "percent"},
      {P::ActionPartAltInt2, "how long the old music fades out and the new one in", "ms"}}},
    {eCommand::SetScrollcharacter,
     setScrollcharacter,
     "chooses the character the scene scrolls after",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartInt, "0 makes the scene follow him; any other value makes it follow nobody"}}},
    {eCommand::PlayVideo,
     playVideo,
     "plays a movie and waits until it has ended",
     {{P::ActionPartPath, "the movie file, a path in the game's files"},
      {P::ActionPartInt, "0 plays it in the window's game area; any other value full screen"},
      {P::ActionPartAltInt,
       "the sounds meanwhile: 1 paused and continued after, 2 left playing, 3 stopped; 0 stops them when a scene "
       "change follows this part, else pauses them"}}},
    {eCommand::IfValue,
     ifValue,
     "runs the parts up to its Else or Endif only when a value compares as asked",
     {{P::ActionPartLink, "the value (Values) compared; its ValueInt"},
      {P::ActionPartAltLink, "a value (Values) to compare with; none: ActionPartAltInt"},
      {P::ActionPartAltInt, "the number to compare with when ActionPartAltLink is none"},
      {P::ActionPartInt, "the comparison: 0 equal, 1 not equal, 2 at most, 3 less, 4 at least, 5 more"},
      {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::SetValue,
     setValue,
     "sets a value, or counts with it",
     {{P::ActionPartLink, "the value (Values) written; its ValueInt"},
      {P::ActionPartAltLink, "a value (Values) to take the number from; none: ActionPartAltInt"},
      {P::ActionPartAltInt, "the number when ActionPartAltLink is none"},
      {P::ActionPartInt,
       "what is done: 0 set to the number, 1 add it, 2 subtract it, 3 multiply by it, 4 divide by it (a "
       "division by 0 keeps the value)"}}},
    {eCommand::ShowTextXy,
     showTextXy,
     "shows a text at a point of the window, said by nobody",
     {{P::ActionPartLink, "the text (Texts)"},
      {P::ActionPartAltLink, "the font (Fonts)"},
      {P::ActionPartInt, "x of the point", "pixels"},
      {P::ActionPartAltInt, "y of the point", "pixels"},
      {P::ActionPartAltInt2, "0 waits until the text was shown; any other value shows it in the background and "
                             "goes on"}}},
    {eCommand::PlayLoopedSound,
     playLoopedSound,
     "plays a sound file again and again, until StopSound",
     {{P::ActionPartPath, "the sound file, a path in the game's files"},
      {P::ActionPartLink, "the object or character the sound comes from; none for no place"},
      {P::ActionPartInt, "its volume: 0 full, below 0 quieter, -100 silent", "dB"},
      {P::ActionPartAltInt, "its balance: -100 left, 0 centre, 100 right", "percent"}}},
    {eCommand::StopSound, stopSound, "stops the sound that plays a file", {{P::ActionPartPath, "the sound file"}}},
    {eCommand::ChangeSoundSettings,
     changeSoundSettings,
     "changes the volume and balance of a playing sound (or of the scene's music)",
     {{P::ActionPartPath, "the sound file (the scene's SceneBackgroundMusic for its music)"},
      {P::ActionPartInt, "the volume: 0 full, below 0 quieter, -100 silent", "dB"},
      {P::ActionPartAltInt, "the balance: -100 left, 0 centre, 100 right", "percent"}}},
    {eCommand::Goto,
     gotoPart,
     "goes on at another part of this action (a number outside ends the action)",
     {{P::ActionPartInt, "0 counts ActionPartAltInt from this part (0 is this part); any other value counts "
                         "parts from 1, the first"},
      {P::ActionPartAltInt, "the part to go to"}}},
    {eCommand::IfCharacter,
     ifCharacter,
     "runs the parts up to its Else or Endif only when a character is the current one",
     {{P::ActionPartLink, "the character (Characters)"}, {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::RemoveAllItemsFromCharacter,
     removeAllItems,
     "takes every item from a character (and the one in hand)",
     {{P::ActionPartLink, kCharacterOrCurrent}}},
    {eCommand::GiveAllItemsToCharacter,
     giveAllItems,
     "gives every item of one character to another",
     {{P::ActionPartLink, "the character who gives (Characters); none: the current character"},
      {P::ActionPartAltLink, "the character who gets them (Characters); none: the current character"}}},
    {eCommand::SetCharacterspeed,
     setCharacterSpeed,
     "changes how fast a character walks (his outfit's OutfitCharacterSpeed)",
     {{P::ActionPartLink, kCharacterOrCurrent}, {P::ActionPartInt, "the speed", "pixels per second"}}},
    {eCommand::SetRandomValue,
     setRandomValue,
     "sets a value to a random whole number",
     {{P::ActionPartLink, "the value (Values)"},
      {P::ActionPartInt, "the smallest number it may get"},
      {P::ActionPartAltInt, "the largest number it may get"}}},
    {eCommand::IfCharacterOnScene,
     ifCharacterOnScene,
     "runs the parts up to its Else or Endif only when a character is on a scene",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartAltLink, "the scene (Scenes); none: the current scene"},
      {P::ActionPartAltInt2, kElseIf}}},
    {eCommand::FollowCharacter,
     followCharacter,
     "makes one character follow another",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartInt, "1 makes the current character follow ActionPartLink; any other value makes "
                         "ActionPartLink follow the current character"},
      {P::ActionPartAltLink, "an action (Actions) that runs when the follower has caught up; none for none"},
      {P::ActionPartAltInt, "how near the follower comes", "pixels"}}},
    {eCommand::StopFollow, stopFollow, "makes a character stop following", {{P::ActionPartLink, kCharacterOrCurrent}}},
    {eCommand::StopCharacter,
     stopCharacter,
     "stops a walking character where it is",
     {{P::ActionPartLink, kCharacterOrCurrent}}},
    {eCommand::ChangeWalkingsound,
     changeWalkingSound,
     "changes the sound of a character's steps",
     {{P::ActionPartLink, kCharacterOrCurrent},
      {P::ActionPartPath, "the sound file (the character's CharacterWalkingSound); empty for none"}}},
    {eCommand::ChangeFont,
     changeFont,
     "changes the font a character speaks in (CharacterFont)",
     {{P::ActionPartLink, "the font (Fonts)"}, {P::ActionPartAltLink, kCharacterOrCurrent}}},
};

}  // namespace

// Hands over this file's table; until then the interpreter does not know these handlers, though
// CountingCase can already return three of them.
void InstallActionCommands59() { TGAction::SetCommandCases(kCommands59); }
