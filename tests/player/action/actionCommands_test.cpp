// The built-in action-part commands that change or test game state: one row
// per case (fixture fields, part fields, outcome, fields afterwards, the
// notified writes and what the game was asked to do), then the interpreter
// paths they take part in (jumps, loops, savegames while waiting) and their
// log lines.
#include <climits>

#include "player/action/actionCommands_fixture.h"
#include "data/schema/text.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/savestate.h"

using namespace cmdtest;

namespace {

using O = eActionOutcome;
// One-letter names keep a table row on one line. They are outcomes only where they stand unquoted;
// a C, W or T inside a row's strings is an object of the test world, such as L=C for the condition
// or A=W for the value 3.
constexpr O C = O::Continues, W = O::Waits, E = O::Ends, T = O::ConditionTrue, F = O::ConditionFalse;

// One step of one command. The strings are split or compared later, and an empty one has a meaning
// of its own: an empty setup leaves the world as BuildWorld made it, and an empty fields column
// checks nothing, while empty calls or notified columns demand that nothing was recorded.
struct Row {
    int command;
    // What is left out keeps the value of a new part. Numbers go through std::stoi, so rows can
    // reach both ends of int, as I=-2147483648 does, but nothing beyond them. A link name must
    // exist in the test world, or the lookup throws and the row fails.
    const char* part;   // part fields (see CommandTest::Part)
    // Words take effect from left to right. That matters for active, which creates the object
    // Active: a write such as Active.496=(1,1) has to come after it, since the name is unknown
    // before.
    const char* setup;  // fixture: flags and "Object.field=value" writes
    // Conditions are expected to answer true or false, the other commands to go on, wait or end.
    // Command 160 with I=90 J=1 K=10 is true for a direction of 100 and false for 85; with J=0 the
    // tolerance works on both sides, so 85 is true and 101, eleven away, is false.
    O outcome;
    // Compared as one string: entries are joined by a semicolon and a blank, and the game's come
    // before the sound manager's whatever the real order was. A call that is not expected fails
    // the row as much as a missing one. An empty name still leaves its blank behind.
    const char* calls;   // what the game, the characters and the sound manager were asked
    // Naming a field that must stay as it was is as useful as naming a changed one: the rows for
    // command 56 list Plain.606=1 to show that an interface without the class is left alone. Only
    // what is listed gets checked.
    const char* fields;  // "Object.field=value" afterwards; "$..." for the running action
    // Object.field entries in the order of the writes, separated by one blank. A field that
    // changes while this column leaves it out was written silently: command 111 is expected to
    // leave Door.602 at 300 but to notify Door.601 alone.
    const char* notified;
};

// GoogleTest calls this to show the parameter of a failing or listed test; without it a struct of
// pointers would appear as raw bytes. Command, part and setup are enough to find the row, for
// example 70 [L=V J=3 I=2] {}.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.command << " [" << r.part << "] {" << r.setup << "}";
}

// A wait that spans several steps is split into rows, each with the state the step before left.
// Command 10 first asks for the scene and waits with started=1, then waits on without asking
// again, and at last clears started and the scene flag and goes on. Limits have their own rows:
// for command 70, -7/2 is expected as -3, a division by 0 leaves 10, 65536*65536 is 2 to the 32nd
// and wraps to 0, and -2147483648/-1 wraps to itself, so nothing is notified.
const Row kRows[] = {
    // 5, 6 Else, Endif
    {5, "", "", C, "", "", ""},
    {6, "", "", C, "", "", ""},
    // 10 ChangeScene: changes, waits through the fade, skips
    {10, "L=Door A=Bob I=1 J=-1", "", C, "changeScene Bob Door fade -1", "$sceneChange=1 $started=0", ""},
    {10, "L=Door A=Bob", "fading", W, "changeScene Bob Door 0", "$sceneChange=1 $started=1", ""},
    {10, "L=Door A=Bob", "started fading", W, "", "$started=1", ""},
    {10, "L=Door A=Bob", "started sceneChange", C, "", "$started=0 $sceneChange=0", ""},
    {10, "L=Door A=Bob J=90", "skip", C, "setCharacter Bob Door 90", "$info.scene=Hall $sceneChange=1", ""},
    // 12 ChangeCharacter: not while a text shows; skipping fills the record
    {12, "L=Bob I=1", "", C, "changeCharacter Bob  fade", "", ""},
    {12, "L=Bob I=1", "textShown", C, "", "", ""},
    {12, "L=Bob", "skip", C, "", "$info.character=Bob $info.scene=Yard", ""},
    // 13 StartDialog, 14 StopDialog
    {13, "L=Dlg", "", C, "startDialog Dlg", "", ""},
    {13, "L=Dlg", "dialogEnded", C, "", "", ""},
    {14, "", "dialogAction", C, "endDialog", "$dialogEnded=1", ""},
    {14, "", "", C, "endDialog", "$dialogEnded=0", ""},
    // 16 ExitAction
    {16, "", "", E, "", "", ""},
    // 19 ShowHideAnimation
    {19, "L=Wave J=1", "", C, "startCharacterAnim Hero Wave reverse", "$started=0", ""},
    {19, "L=Hero K=1", "started charAnim", W, "", "$started=1", ""},
    {19, "L=Hero K=1", "started", C, "", "$started=0", ""},
    {19, "L=Wave K=1", "skip started", C, "", "$started=0", ""},
    {19, "L=Hero I=1", "charAnim", C, "stopCharacterAnim Hero", "", ""},
    {19, "L=Hero I=1", "", C, "", "", ""},
    {19, "L=Door I=1", "charAnim", C, "", "", ""},
    // 22 WaitonAnimation
    {22, "L=Hero", "charAnim", W, "", "", ""},
    {22, "L=Hero", "charAnim skip", C, "", "", ""},
    {22, "L=Hero", "", C, "", "", ""},
    // 23 ShowText
    {23, "L=T", "textActive Game.593=2", W, "text T Hero 2  (0,0)", "$started=1", ""},
    {23, "L=T A=Bob", "textActive Game.593=0", W, "text T Bob 0  (0,0)", "$started=1", ""},
    {23, "L=T", "started textActive", W, "", "$started=1", ""},
    {23, "L=T", "started", C, "", "$started=0", ""},
    {23, "L=T", "started skip", C, "clearText T", "$started=0", ""},
    {23, "L=T", "skip", C, "", "$started=0", ""},
    {23, "L=T I=1", "Game.593=0", C, "backgroundText T Hero 0  (0,0)", "$started=0", ""},
    {23, "L=T I=1", "skip", C, "", "", ""},
    // 24 PlaySound
    {24, "P=a.ogg L=Door I=80 J=-10", "", C, "play a.ogg 80 -10 once 1", "$started=0", ""},
    {24, "P=a.ogg K=1", "playing=a.ogg", W, "play a.ogg 0 0 once 1", "$started=1 $saved=1", ""},
    {24, "P=a.ogg K=1", "started playing=a.ogg", W, "", "$started=1", ""},
    {24, "P=a.ogg K=1", "started", C, "", "$started=0", ""},
    {24, "P=a.ogg K=1", "noSound playing=a.ogg", C, "play a.ogg 0 0 once 1", "$started=0", ""},
    {24, "P=a.ogg K=1", "skip", C, "", "", ""},
    // 30 MakePause: the first run only starts the count
    {30, "I=0", "elapsed=50", W, "", "$timer=1 $pause=0", ""},
    {30, "I=0", "timer elapsed=0", W, "", "$timer=1", ""},
    {30, "I=0", "timer elapsed=1", C, "", "$timer=0", ""},
    {30, "I=1 J=2", "timer paused=59990 elapsed=10", W, "", "$pause=60000", ""},
    {30, "I=1 J=2", "timer paused=60000 elapsed=1", C, "", "$timer=0", ""},
    {30, "I=2 J=1", "timer paused=1500 elapsed=600", C, "", "", ""},
    {30, "L=V", "timer paused=5 elapsed=5", W, "", "", ""},
    {30, "I=2147483647 J=2", "timer paused=2147483000 elapsed=100000", W, "", "$pause=2147483647", ""},
    {30, "I=5000", "skip", C, "", "$timer=0", ""},
    // 31 CharacterGoto, 97 CharacterGotoP
    {31, "L=Hero A=Door", "", C, "", "Hero.513=(510,320) $started=0", "Hero.513"},
    {31, "L=Hero A=Door I=1", "walking", W, "", "Hero.513=(510,320) $started=1", "Hero.513"},
    {31, "L=Hero A=Door I=1", "started walking", W, "", "Hero.513=(0,0)", ""},
    {31, "L=Hero A=Door I=1", "started", C, "", "$started=0", ""},
    {31, "L=Hero A=Door I=1", "skip walking", C, "", "Hero.512=(510,320) Hero.513=(0,0) $started=0", "Hero.512"},
    {97, "L=Bob A=Door I=1", "walking", W, "", "Bob.513=(510,320) $started=1", "Bob.513"},
    {97, "L=Bob A=Door I=1", "skip walking", C, "", "Bob.512=(510,320)", "Bob.512"},
    // 32 WaitonCharacter
    {32, "L=Hero", "walking", W, "", "", ""},
    {32, "L=Hero", "walking skip", C, "", "", ""},
    {32, "L=Hero", "", C, "", "", ""},
    // 45 SetCommand
    {45, "I=0 L=Look", "", C, "", "Game.610=@Look", "Game.610"},
    {45, "I=1", "Game.610=@Look Inv1.607=@Look", C, "", "Inv1.607=@Take", "Inv1.607"},
    {45, "I=2", "Game.610=@Take Inv1.607=@Take", C, "", "Inv1.607=@Look", "Inv1.607"},
    {45, "I=7 L=Look", "", C, "", "Game.610=@", ""},
    // 46 ShowScene
    {46, "L=Yard I=1", "", C, "showScene Yard fade", "$sceneChange=1 $started=0", ""},
    {46, "L=Yard", "fading", W, "showScene Yard", "$started=1", ""},
    {46, "L=Yard", "started fading", W, "", "", ""},
    {46, "L=Yard", "started sceneChange", C, "", "$started=0 $sceneChange=0", ""},
    {46, "L=Yard", "skip", C, "", "$info.scene=Yard", ""},
    // 47 CharacterGotoXy, 96 CharacterGotoXyp
    {47, "L=Bob I=7 J=8", "", C, "", "Bob.513=(7,8)", "Bob.513"},
    {47, "I=7 J=8 K=1", "walking", W, "", "Hero.513=(7,8) $started=1", "Hero.513"},
    {47, "L=Bob I=7 J=8 K=1", "skip walking", C, "", "Bob.512=(7,8)", "Bob.512"},
    {96, "L=Bob I=7 J=8 K=1", "walking", W, "", "Bob.513=(7,8) $started=1", "Bob.513"},
    {96, "L=Bob I=7 J=8", "walking", C, "", "Bob.513=(7,8)", "Bob.513"},
    // 48 ScrollScene, 49 ScrollSceneXy: notified even when unchanged
    {48, "L=Door", "", C, "", "Game.471=(-140,-60)", "Game.471"},
    {48, "L=Door", "Game.471=(-140,-60)", C, "", "Game.471=(-140,-60)", "Game.471"},
    {49, "I=5 J=6", "", C, "", "Game.471=(5,6)", "Game.471"},
    // 50 SetCharacterToObject
    {50, "A=Door I=-1", "", C, "setCharacter Hero Door 45", "", ""},
    {50, "L=Bob A=Door I=180", "", C, "setCharacter Bob Door 180", "", ""},
    // 51 ChangeOutfit, 52 ChangeCommentset, 53 ChangeLanguage
    {51, "L=Suit", "Hero.276=@", C, "", "Hero.276=@Suit", "Hero.276"},
    {52, "L=Remarks", "", C, "", "Hero.277=@Remarks", "Hero.277"},
    {52, "L=Remarks A=Bob", "", C, "", "Bob.277=@Remarks Hero.277=@", "Bob.277"},
    {52, "A=Bob", "Bob.277=@Remarks", C, "", "Bob.277=@Remarks", ""},
    {53, "L=Lang", "", C, "", "Game.306=@Lang", "Game.306"},
    // 54 ShowCharacter
    {54, "L=Bob I=1", "", C, "showScene Yard fade", "$started=0", ""},
    {54, "L=Bob", "fading", W, "showScene Yard", "$started=1", ""},
    {54, "L=Bob", "started", C, "", "$started=0", ""},
    {54, "L=Bob", "skip", C, "", "$info.scene=Yard", ""},
    // 55 QuitGame: the run stops on it
    {55, "", "", W, "quit", "", ""},
    // 56 ShowHideInterface: every interface of the class
    {56, "L=Cls I=1", "Inv1.606=1 Inv2.606=1", C, "", "Inv1.606=0 Inv2.606=0 Plain.606=1", "Inv1.606 Inv2.606"},
    {56, "L=Cls I=2", "Inv1.606=1 Inv2.606=0", C, "", "Inv1.606=0 Inv2.606=1", "Inv1.606 Inv2.606"},
    {56, "L=Cls I=0", "Inv1.606=0 Inv2.606=0", C, "", "Inv1.606=1 Inv2.606=1", "Inv1.606 Inv2.606"},
    {56, "I=1", "Plain.606=1 Inv1.606=1", C, "", "Plain.606=0 Inv1.606=1", "Plain.606"},
    {56, "L=Cls I=3", "Inv1.606=0", C, "", "Inv1.606=0", ""},
    // 58 AlignCharacter
    {58, "I=180", "", C, "", "Hero.599=180 $started=0", "Hero.599"},
    {58, "A=Door", "", C, "", "Hero.599=332", "Hero.599"},
    {58, "I=180", "turning", W, "", "Hero.599=180 $started=1", "Hero.599"},
    {58, "I=180", "turning skip", C, "", "Hero.599=180 $started=0", "Hero.599"},
    {58, "I=180", "started turning", W, "", "Hero.599=90", ""},
    {58, "I=180", "started", C, "", "Hero.599=90 $started=0", ""},
    {58, "I=180", "Hero.511=3", C, "", "Hero.599=90", ""},
    // 59 SetMusic: fields silently; plays only on the shown scene
    {59, "L=Yard P=m.ogg I=50 J=5", "", C, "", "Yard.132='m.ogg Yard.315=50 Yard.316=5", ""},
    {59, "P=m.ogg I=50 J=5 K=300", "", C, "play m.ogg 50 5 loop 0", "Hall.132='m.ogg", ""},
    {59, "L=Yard P=m.ogg", "skip", C, "", "$info.music=Yard Yard.132='m.ogg", ""},
    {59, "L=Yard P=m.ogg I=20", "skip Yard.132='m.ogg", C, "", "$info.music= Yard.315=20", ""},
    // 60 SetScrollcharacter
    {60, "L=Bob I=0", "", C, "", "Game.561=1 Game.611=@Bob", "Game.561 Game.611"},
    {60, "I=1", "", C, "", "Game.561=0 Game.611=@Hero", "Game.611"},
    // 66 PlayVideo: mode 3 before a scene change
    {66, "P=v.ogv I=1", "", W, "video v.ogv full 1", "$started=1", ""},
    {66, "P=v.ogv", "next=10", W, "video v.ogv 3", "", ""},
    {66, "P=v.ogv", "next=54", W, "video v.ogv 3", "", ""},
    {66, "P=v.ogv", "next=24", W, "video v.ogv 1", "", ""},
    {66, "P=v.ogv J=2", "next=10", W, "video v.ogv 2", "", ""},
    {66, "P=v.ogv", "video", W, "", "$started=0", ""},
    {66, "P=v.ogv", "started video", W, "", "$started=1", ""},
    {66, "P=v.ogv", "started", C, "", "$started=0", ""},
    {66, "P=v.ogv", "skip", C, "", "", ""},
    // 69 IfValue: V is 10, W is 3
    {69, "L=V J=10 I=0", "", T, "", "", ""},
    {69, "L=V J=10 I=1", "", F, "", "", ""},
    {69, "L=V J=10 I=2", "", T, "", "", ""},
    {69, "L=V J=10 I=3", "", F, "", "", ""},
    {69, "L=V J=11 I=3", "", T, "", "", ""},
    {69, "L=V J=10 I=4", "", T, "", "", ""},
    {69, "L=V J=10 I=5", "", F, "", "", ""},
    {69, "L=V A=W J=99 I=5", "", T, "", "", ""},
    {69, "J=-1 I=0", "", T, "", "", ""},
    {69, "L=V J=0 I=9", "", T, "", "", ""},
    // 70 SetValue in 64 bits, wrapping to 32
    {70, "L=V J=3 I=2", "", C, "", "V.328=7", "V.328"},
    {70, "L=V A=W J=99 I=1", "", C, "", "V.328=13", "V.328"},
    {70, "L=V J=4 I=3", "", C, "", "V.328=40", "V.328"},
    {70, "L=V J=2 I=4", "V.328=-7", C, "", "V.328=-3", "V.328"},
    {70, "L=V J=0 I=4", "", C, "", "V.328=10", ""},
    {70, "L=V J=-1 I=4", "V.328=-2147483648", C, "", "V.328=-2147483648", ""},
    {70, "L=V J=1 I=1", "V.328=2147483647", C, "", "V.328=-2147483648", "V.328"},
    {70, "L=V J=65536 I=3", "V.328=65536", C, "", "V.328=0", "V.328"},
    {70, "L=V J=5 I=0", "", C, "", "V.328=5", "V.328"},
    {70, "L=V J=10 I=0", "", C, "", "V.328=10", ""},
    {70, "L=V J=5 I=9", "", C, "", "V.328=10", ""},
    // 71 ShowTextXy
    {71, "L=T A=Font I=3 J=4", "textActive Game.592=1", W, "text T  1 Font (3,4)", "$started=1", ""},
    {71, "L=T", "started textActive", W, "", "$started=1", ""},
    {71, "L=T", "started", C, "", "$started=0", ""},
    {71, "L=T", "started skip", C, "clearText T", "$started=0", ""},
    {71, "L=T I=3 J=4 K=1", "Game.592=0", C, "backgroundText T  0  (3,4)", "", ""},
    {71, "L=T K=1", "skip", C, "", "", ""},
    // 72 PlayLoopedSound, 73 StopSound
    {72, "P=l.ogg L=Door I=70 J=3", "", C, "play l.ogg 70 3 loop 1", "", ""},
    {72, "P=l.ogg", "skip", C, "", "", ""},
    {73, "P=l.ogg", "", C, "stop l.ogg", "", ""},
    {73, "P=l.ogg", "skip", C, "stop l.ogg", "", ""},
    // 77 ChangeSoundSettings
    {77, "P=m.ogg I=60 J=2", "Hall.132='m.ogg", C, "stats m.ogg 60 2 0 loop", "", ""},
    {77, "P=s.ogg I=60 J=2", "existing=4 loop", C, "soundId s.ogg; stats s.ogg 60 2 1 loop", "", ""},
    {77, "P=s.ogg I=60 J=2", "loop", C, "soundId s.ogg; stats s.ogg 60 2 1", "", ""},
    // 78 Goto (a single part: the only target inside is 0)
    {78, "I=1 J=1", "", C, "", "$index=0", ""},
    {78, "J=0", "", C, "", "$index=0", ""},
    {78, "J=5", "", E, "", "$index=-1", ""},
    {78, "I=1 J=0", "", E, "", "$index=-1", ""},
    {78, "I=1 J=-2147483648", "", E, "", "$index=-1", ""},
    {78, "J=2147483647", "", E, "", "$index=-1", ""},
    // 79 IfCharacter
    {79, "L=Hero", "", T, "", "", ""},
    {79, "L=Bob", "", F, "", "", ""},
    // 80 RemoveAllItemsFromCharacter: the held item goes even without a character
    {80, "", "Hero.663={Key,Door}", C, "dropHeld", "Hero.663={}", "Hero.663"},
    {80, "L=Bob", "Hero.663={Key} Bob.663={Door}", C, "dropHeld", "Hero.663={Key} Bob.663={}", "Bob.663"},
    {80, "", "Game.468=@", C, "dropHeld", "", ""},
    // 81 GiveAllItemsToCharacter, 82 SetCharacterspeed, 83 SetRandomValue
    {81, "L=Hero A=Bob", "", C, "giveAll Hero Bob", "", ""},
    {82, "I=9", "", C, "", "Suit.270=9", "Suit.270"},
    {83, "L=V I=4 J=4", "", C, "", "V.328=4", "V.328"},
    // 84 IfCharacterOnScene
    {84, "L=Hero", "", T, "", "", ""},
    {84, "L=Bob", "", F, "", "", ""},
    {84, "L=Bob A=Yard", "", T, "", "", ""},
    // 85 FollowCharacter, 86 StopFollow, 87 StopCharacter
    {85, "L=Bob I=1 J=30", "", C, "", "Hero.504=@Bob Hero.507=30 Bob.504=@", "Hero.507 Hero.504"},
    {85, "L=Bob I=0 J=30", "", C, "", "Bob.504=@Hero Bob.507=30 Hero.504=@", "Bob.507 Bob.504"},
    {85, "I=1", "", C, "", "Hero.504=@Hero", "Hero.507 Hero.504"},
    {86, "L=Bob", "Bob.504=@Hero", C, "", "Bob.504=@", "Bob.504"},
    {87, "L=Bob", "", C, "stopWalking Bob", "", ""},
    // 88 ChangeWalkingsound, 89 ChangeFont
    {88, "P=step.ogg", "", C, "", "Hero.272='step.ogg", "Hero.272"},
    {89, "L=Font A=Bob", "", C, "", "Bob.275=@Font Hero.275=@", "Bob.275"},
    {89, "L=Font", "", C, "", "Hero.275=@Font", "Hero.275"},
    // 90 ChangeInterface: the last dropped scroll position goes on, the new one last
    {90, "L=Fresh", "Inv2.609=6", C, "", "Hero.585={Plain,Fresh} Fresh.609=6", "Fresh.609 Hero.585"},
    {90, "L=Fresh", "Inv2.609=-1 Fresh.609=2", C, "", "Hero.585={Plain,Fresh} Fresh.609=2", "Hero.585"},
    {90, "", "", C, "", "Hero.585={Inv1,Inv2}", "Hero.585"},
    // 92 IfLanguage
    {92, "L=Lang", "language=Lang", T, "", "", ""},
    {92, "L=Lang", "language=Lang2", F, "", "", ""},
    // 94 SetCursor
    {94, "L=Cur", "", C, "cursor Cur", "", ""},
    {94, "", "Game.610=@Look", C, "cursor Look", "", ""},
    {94, "", "menu Hall.293=@Cur Game.610=@Look", C, "cursor Cur", "", ""},
    {94, "", "", C, "", "", ""},
    // 95 IfCommand
    {95, "L=Look", "Game.610=@Look", T, "", "", ""},
    {95, "L=Take", "Game.610=@Look", F, "", "", ""},
    {95, "", "", T, "", "", ""},
    // 98 HideCharacter, 99 SaveObject, 100 ExecSavedobject
    {98, "I=1", "Hero.502=1", C, "", "Hero.502=0", "Hero.502"},
    {98, "L=Bob I=0", "Bob.502=0", C, "", "Bob.502=1", "Bob.502"},
    {99, "", "", C, "saveObject", "", ""},
    {100, "", "", C, "execSavedObject", "", ""},
    // 103 IfCurrentObject
    {103, "I=0", "obj=Door", T, "", "", ""},
    {103, "I=0", "", F, "", "", ""},
    {103, "I=1", "", T, "", "", ""},
    {103, "I=2", "obj=Door", T, "", "", ""},
    {103, "I=2", "obj=Key", F, "", "", ""},
    {103, "I=3", "obj=Key", T, "", "", ""},
    {103, "I=2", "obj=Hero", F, "", "", ""},
    {103, "I=3", "obj=Hero", F, "", "", ""},
    {103, "I=4", "obj=Hero", T, "", "", ""},
    {103, "I=9", "", T, "", "", ""},
    // 105 SetActiveSprite: not on a button without entity, nor off on the active command
    {105, "L=Look I=1", "entity", C, "getObject Look; activeSprite Look on", "", ""},
    {105, "L=Look I=0", "entity", C, "getObject Look; activeSprite Look off", "", ""},
    {105, "L=Take I=0", "entity Inv1.607=@Take", C, "getObject Take", "", ""},
    {105, "L=Take I=1", "entity Inv1.607=@Take", C, "getObject Take; activeSprite Take on", "", ""},
    {105, "L=Look I=1", "", C, "getObject Look", "", ""},
    // 106 ClearSavedobject, 107 SkipCurrentText, 110 SetFadeEffect
    {106, "", "Game.486=@Door", C, "", "Game.486=@", "Game.486"},
    {107, "", "", C, "skipText", "", ""},
    {110, "I=2 J=500", "", C, "", "Game.547=2 Game.234=500", "Game.547 Game.234"},
    // 111 FadeObject, 116 FadeCharacter: the time silently, then the target
    {111, "L=Door I=50 J=300", "", C, "", "Door.602=300 Door.601=50", "Door.601"},
    {111, "L=Door A=V I=50 J=300", "", C, "", "Door.601=10", "Door.601"},
    {116, "I=20 J=100", "", C, "", "Hero.597=100 Hero.596=20", "Hero.596"},
    {116, "L=Bob A=W I=20 J=100", "", C, "", "Bob.596=3", "Bob.596"},
    // 112 FadeInterface
    {112, "L=Cls I=30 J=200", "Inv1.604=0 Inv2.604=0 Plain.604=0", C, "",
     "Inv1.605=200 Inv1.604=30 Inv2.604=30 Plain.604=0", "Inv1.604 Inv2.604"},
    // 114 SetLightmap, 115 SetBrightness
    {114, "P=l.png I=400", "", C, "lightmapFade 400", "Hall.550='l.png", "Hall.550"},
    {114, "L=Hall P=l.png I=400", "", C, "lightmapFade 400", "Hall.550='l.png", "Hall.550"},
    {114, "L=Yard P=l.png I=400", "", C, "", "Yard.550='l.png Hall.550='", "Yard.550"},
    {115, "I=60", "", C, "", "Hall.594=60", "Hall.594"},
    {115, "L=Yard I=60", "", C, "", "Yard.594=60", "Yard.594"},
    // 117 SetPickupItem, 124 SetCharacteranimIndex
    {117, "L=Key I=1", "", C, "setItem Key picked", "", ""},
    {117, "L=Key I=2", "", C, "setItem Key", "", ""},
    {124, "I=3", "", C, "", "Hero.564=3", "Hero.564"},
    // 126, 127 scrollable area edges
    {126, "I=10 J=109", "Hall.568=[0,0,0,0]", C, "", "Hall.568=[10,0,100,0]", "Hall.568"},
    {127, "L=Yard I=5 J=14", "Yard.568=[0,0,0,0]", C, "", "Yard.568=[0,5,0,10]", "Yard.568"},
    // 131 SetTextOutput
    {131, "I=2", "", C, "", "Game.583=2", "Game.583"},
    {131, "I=3", "Game.583=1", C, "", "Game.583=1", ""},
    // 132 SetCharacterToPosition
    {132, "L=Bob I=1 J=2 K=90", "", C, "setCharacter Bob Hall (1,2) 90", "", ""},
    {132, "A=Yard I=1 J=2 K=-1", "", C, "setCharacter Hero Yard (1,2) -1", "", ""},
    // 133 ChangeWaysystem
    {133, "L=Ways", "", C, "waySystem Bob Ways", "Yard.641=@Ways", "Yard.641"},
    {133, "", "", C, "", "", ""},
    // 134, 135 animation frames, on the running animation only
    {134, "L=Anim I=2", "active", C, "", "Active.644=2", "Active.644"},
    {135, "L=Anim I=5", "active", C, "", "Active.645=5", "Active.645"},
    {134, "L=Anim I=2", "", C, "", "", ""},
    // 136 SetTextSpeed
    {136, "I=40", "", C, "", "Game.646=40", "Game.646"},
    {136, "L=V I=40", "", C, "", "Game.646=10", "Game.646"},
    // 139 SetCondition, 140 IfCondition
    {139, "L=C I=0", "", C, "", "C.194=1", "C.194"},
    {139, "L=C I=1", "C.194=1", C, "", "C.194=0", "C.194"},
    {139, "L=C I=2", "", C, "", "C.194=1", "C.194"},
    {139, "L=C I=2", "C.194=1", C, "", "C.194=0", "C.194"},
    {140, "L=C I=0", "", F, "", "", ""},
    {140, "L=C I=1", "", T, "", "", ""},
    {140, "L=C I=0", "C.194=1", T, "", "", ""},
    // 141 ShowHideCursor, 142 ShowHideInterfaces, 143 StartStopEarthquake
    {141, "I=1", "", C, "", "Game.480=1", "Game.480"},
    {141, "I=2", "Game.480=1", C, "", "Game.480=0", "Game.480"},
    {142, "I=1", "", C, "", "Game.479=1", "Game.479"},
    {143, "I=0 J=5 K=7", "Game.630=0 Game.631=0", C, "", "Game.630=5 Game.631=7 Game.629=1",
     "Game.630 Game.631 Game.629"},
    {143, "I=0 J=0 K=7", "Game.631=0", C, "", "Game.631=0 Game.629=0", ""},
    {143, "I=1 J=5", "Game.629=1 Game.630=0", C, "", "Game.629=0 Game.630=0", "Game.629"},
    // 147 SetVolume: clamped to 0..100, only the kind's volume set
    {147, "I=1 J=1 K=30", "volume=80", C, "volume 100,-1,-1,-1,-1", "", ""},
    {147, "I=0 J=2 K=200", "volume=80", C, "volume -1,0,-1,-1,-1", "", ""},
    {147, "I=2 J=2 K=5", "volume=80", C, "volume -1,-1,75,-1,-1", "", ""},
    {147, "I=3 J=0 K=-7", "volume=80", C, "volume -1,-1,-1,0,-1", "", ""},
    {147, "I=4 J=0 K=55", "volume=80", C, "volume -1,-1,-1,-1,55", "", ""},
    {147, "I=4 J=9 K=55", "volume=80", C, "volume -1,-1,-1,-1,80", "", ""},
    {147, "I=1 J=1 K=2147483647", "volume=80", C, "volume 100,-1,-1,-1,-1", "", ""},
    {147, "I=7 J=0 K=5", "volume=80", C, "", "", ""},
    // 149 PreloadUnloadAnimation
    {149, "L=Anim I=0", "", C, "preload Anim", "", ""},
    {149, "L=Anim I=0", "skip", C, "", "", ""},
    {149, "L=Anim I=1", "skip", C, "unload Anim", "", ""},
    // 150 AddRemoveItem
    {150, "L=Key I=0", "", C, "", "Hero.663={Key}", "Hero.663"},
    {150, "L=Key A=Bob I=0", "", C, "", "Bob.663={Key} Hero.663={}", "Bob.663"},
    {150, "L=Key I=1", "Hero.663={Door,Key}", C, "dropItem Key", "Hero.663={Door}", "Hero.663"},
    {150, "L=Key I=1", "Game.468=@", C, "dropItem Key", "", ""},
    // 151 ScrollSavegames
    {151, "I=1", "", C, "slotsBack", "", ""},
    {151, "I=0", "", C, "slotsForward", "", ""},
    // 152 SetAnimationPosition
    {152, "L=Anim I=5 J=6 K=0", "active", C, "", "Active.496=(5,6)", "Active.496"},
    {152, "L=Anim I=5 J=6 K=1", "active Active.496=(1,1)", C, "", "Active.496=(6,7)", "Active.496"},
    {152, "L=Anim I=5 J=6 K=2", "active Active.496=(1,1)", C, "", "Active.496=(-4,-5)", "Active.496"},
    {152, "L=Anim I=5 J=6 K=9", "active Active.496=(1,1)", C, "", "Active.496=(1,1)", ""},
    {152, "L=Anim I=1 K=1", "active Active.496=(2147483647,0)", C, "", "Active.496=(2147483647,0)", ""},
    {152, "L=Anim I=5 J=6", "", C, "", "", ""},
    // 153 ShowHideSnoopAnimations: no showing in a skip run
    {153, "I=0 J=300", "", C, "snoopShow 300; snoopAlpha 0", "", ""},
    {153, "I=0 J=300", "skip", C, "snoopAlpha 0", "", ""},
    {153, "I=1 J=300", "skip", C, "snoopHide 300; snoopAlpha 0", "", ""},
    // 154 PreloadUnloadCharacter changes nothing
    {154, "L=Hero", "", C, "", "", ""},
    {154, "L=Bob", "", C, "", "", ""},
    // 155 ShowObjectText alignments, 156 HideObjectText
    {155, "L=T A=Door I=3 J=4 K=0", "Game.685=@Font", C, "objectText T Door 0 Font (3,4)", "", ""},
    {155, "L=T A=Door I=3 J=4 K=1", "Game.685=@Font", C, "objectText T Door 2 Font (3,4)", "", ""},
    {155, "L=T A=Door I=3 J=4 K=2", "Game.685=@Font", C, "objectText T Door 1 Font (3,4)", "", ""},
    {155, "L=T A=Door K=5", "Game.685=@Font", C, "objectText T Door 0 Font (0,0)", "", ""},
    {156, "L=Door", "", C, "clearObjectText Door", "", ""},
    // 158 MoveObject, 159 MoveObjectTo, 162 FadeToColor, 167 TweenValue: tweens
    {158, "L=Door I=30 J=-20 K=500", "", C, "tween Door.779 10>40/500 20>0/500", "", ""},
    {159, "L=Door I=600 J=400 K=200", "", C, "tween Door.779 10>100/200 20>100/200", "", ""},
    {162, "I=0 J=100 K=16711680", "Game.840=0", C, "tween Game.840 0>100/1 0>0/1", "Game.841=16711680", "Game.841"},
    {162, "I=750 J=0", "Game.840=60 Game.841=0", C, "tween Game.840 60>0/750 0>0/1", "", ""},
    {167, "L=F1 I=9 J=300", "", C, "tween F1.805 2.5>9/300 0>0/1", "", ""},
    {167, "L=F1 A=F2 I=9 J=300", "", C, "tween F1.805 2.5>-4/300 0>0/1", "", ""},
    {167, "I=9 J=300", "", C, "", "", ""},
    // 160 IfCharacterIsAlignedTo: Hero faces 90
    {160, "I=90 J=1 K=10", "", T, "", "", ""},
    {160, "I=90 J=1 K=10", "Hero.599=100", T, "", "", ""},
    {160, "I=90 J=1 K=10", "Hero.599=85", F, "", "", ""},
    {160, "I=90 J=0 K=10", "Hero.599=85", T, "", "", ""},
    {160, "I=90 J=0 K=10", "Hero.599=101", F, "", "", ""},
    {160, "I=90 J=4 K=0", "Hero.599=0", T, "", "", ""},
    {160, "L=Bob I=90 J=0 K=0", "Bob.599=90", T, "", "", ""},
    {160, "I=2147483647 J=0 K=2147483647", "", T, "", "", ""},
    {160, "I=-2147483648 J=1 K=-2147483648", "", F, "", "", ""},
    // 161 IfCharacterHasItem
    {161, "A=Key", "Hero.663={Key}", T, "", "", ""},
    {161, "A=Key", "", F, "", "", ""},
    {161, "L=Bob A=Key", "Hero.663={Key}", F, "", "", ""},
    // 166 FadeSound
    {166, "P=s.ogg I=-100 J=2000", "existing=3", C, "soundId s.ogg; fade #3 2000 -100 keep", "", ""},
    {166, "P=s.ogg I=-100 J=2000", "", C, "soundId s.ogg", "", ""},
    {166, "P=s.ogg I=-100 J=2000", "existing=3 skip", C, "soundId s.ogg; stats #3 -100 7 1", "", ""},
    {166, "P=s.ogg I=-20", "existing=3 skip Hall.132='s.ogg", C, "soundId s.ogg; stats #3 -20 7 0 loop", "", ""},
    // 168 SetOutputBus, 169 FadeBus
    {168, "L=Bus", "", C, "", "Hero.855=@Bus", "Hero.855"},
    {168, "L=Bus A=Bob", "", C, "", "Bob.855=@Bus Hero.855=@", "Bob.855"},
    {168, "", "Hero.855=@Bus", C, "", "Hero.855=@Bus", ""},
    {169, "L=Bus I=0 J=100 K=2", "", C, "busIn Bus 2 100", "", ""},
    {169, "L=Bus I=1 J=100 K=2", "", C, "busOut Bus 2 100", "", ""},
    {169, "I=1 J=100 K=2", "", C, "", "", ""},
    // 170 CommentAp
    {170, "", "", C, "", "", ""},
};

class CommandRows : public CommandTest, public ::testing::WithParamInterface<Row> {};

// Splits at runs of whitespace, and an empty text gives an empty vector, so the loops over a row's
// setup and fields then do nothing. No word in the result is empty, which lets callers look at its
// first character.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Calls the command's function directly for a single step, without the interpreter's loop around
// it. The order is fixed: build the part and the running action, apply the setup words, wipe the
// records, fill the run, call, compare. Preparations may therefore notify or call the game freely,
// as those traces are gone before the command starts. The comparisons use EXPECT, so one failing
// row reports outcome, calls, notifications and fields together, while broken preparations stop it
// with ASSERT or FAIL.
TEST_P(CommandRows, RunAsTheTableSays) {
    const Row& row = GetParam();
    // The action's data object, as opposed to the running action made from it below. The setup
    // word dialogAction links the game to this very object, and command 14 is then expected to set
    // m_dialogEnded; without the link the same command leaves it at 0.
    TBrnObjRef data = NewAction("A");
    TBrnObjRef part = Part(data, row.command, row.part);
    TGAction* action = TGAction::AddRunningAction(data);
    ASSERT_NE(action, nullptr);
    // Makes the part under test the current one. The rows for command 78 read the index back
    // afterwards: with I=1 part numbers start at one, so J=1 gives index 0, while J=0 falls before
    // the list, ends the action and gives -1. Jumps by the extreme int values are expected to end
    // it as well.
    action->SetValue(TSAction::ActionActionPartIndex, 0, eSendNever);
    TActionRun run;
    // Record for a skipped run. It starts with the running character and scene, so a row sees a
    // difference where the command made one: skipping command 12 with L=Bob is expected to turn
    // Hero into Bob and Hall into Yard, the scene Bob is in. For a skipped command 10 the expected
    // Hall is Door's scene and also the starting value.
    t_SkipCutsceneInfo info;
    info.character = host.character;
    info.scene = host.scene;
    // Kept aside until the setup is done and then written to the action, so a row without the word
    // paused starts from 0. With I=1 J=2 the limit is 60000: 59990 paused and 10 elapsed reach it
    // exactly and still wait, and one more millisecond lets the action go on. With J=1, I=2 means
    // 2000, and 1500+600 is past it.
    int pauseElapsed = 0;
    for (const std::string& w : words(row.setup)) {
        const size_t eq = w.find('=');
        // Flags such as skip have no equals sign. eq is then npos, the key becomes the whole word
        // and the value has to be set empty by hand, because npos+1 is 0 and substr would return
        // the word itself.
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        // Looks for the dot in the key alone, because values may have one: playing=a.ogg is a
        // setup word, while Yard.132='m.ogg is a field write and goes to Write as a whole. The
        // words below change the run (skip, elapsed), the running action (started, timer,
        // sceneChange, dialogEnded), the answers of the fakes (fading, walking, existing and so
        // on), or data that lives elsewhere, like the language, the dialog link and a following
        // part. Number words need a value, as std::stoi throws on an empty text.
        if (key.find('.') != std::string::npos)
            Write(w);
        else if (key == "skip")
            run.skipping = true;
        else if (key == "started")
            action->SetValue(TSAction::ActionActionPartStarted, true, eSendNever);
        else if (key == "timer")
            action->SetValue(TSAction::ActionTimerStarted, true, eSendNever);
        else if (key == "elapsed")
            run.elapsedMs = std::stoi(value);
        else if (key == "paused")
            pauseElapsed = std::stoi(value);
        else if (key == "sceneChange")
            action->m_sceneChangeStarted = true;
        else if (key == "dialogEnded")
            action->m_dialogEnded = true;
        else if (key == "dialogAction")
            GameObject().SetLink(TTGame::GameDialogAction, data, false);
        else if (key == "fading")
            fake.fading = true;
        else if (key == "textActive")
            fake.textActive = true;
        else if (key == "textShown")
            fake.textShown = true;
        else if (key == "video")
            fake.video = true;
        else if (key == "walking")
            fake.walking = true;
        else if (key == "turning")
            fake.state = 5;
        else if (key == "menu")
            fake.menu = true;
        else if (key == "charAnim")
            host.characterAnimRunning = true;
        else if (key == "entity")
            host.entity = 7;
        else if (key == "obj")
            fake.currentObject = world.at(value);
        else if (key == "playing")
            sound.playing.push_back(value);
        else if (key == "noSound")
            sound.playId = -1;
        else if (key == "existing")
            sound.existing = std::stoi(value);
        else if (key == "loop")
            sound.loop = true;
        else if (key == "volume")
            sound.SetVolume(std::stoi(value), std::stoi(value), std::stoi(value), std::stoi(value), std::stoi(value));
        else if (key == "language")
            TTText::SetLanguage(world.at(value));
        else if (key == "next")
            AddPart(data, std::stoi(value));
        else if (key == "active") {
            // An active object made from Anim stands for the running animation. Commands 134, 135
            // and 152 get Anim in their link but are expected to change this object, and without
            // it to do nothing. Positions can be followed from (1,1): K=1 adds (5,6) and gives
            // (6,7), K=2 subtracts it and gives (-4,-5), and a sum beyond int, 2147483647+1,
            // leaves the position as it was.
            world["Active"] = db.CreateActiveObject(eActiveAnimations, world.at("Anim"));
            world["Active"].SetName(TCharHolder(wxString(L"Active")));
        } else
            FAIL() << "setup word " << w;
    }
    // BuildWorld put its watchers on before this object existed, so Active needs one of its own,
    // or its writes would be missing from the notified column.
    if (world.count("Active"))
        Watch("Active");
    // What is recorded so far comes from the preparations. Clearing has to happen after the last
    // of them and before the call, or their traces could appear among the command's own calls.
    Forget();
    // The largest case starts at 2147483000 and adds 100000, which a 32-bit int cannot hold; the
    // row expects the count to stop at 2147483647 and the action to keep waiting, as its limit of
    // 2147483647 times 60000 is far above that.
    action->m_pauseElapsed = pauseElapsed;
    // Read after the setup, because next may have added a second part that the command looks at.
    // Command 66 without J is expected to play with mode 3 when command 10 or 54 follows and with
    // mode 1 when 24 does; J=2 wins over the follower and gives 2.
    data.GetList(TTAction::ActionActionParts, run.parts);
    // Null outside a skip run, so a command must look at skipping, or at this pointer, before it
    // writes to the record. info is a local and stays alive until the last comparison below.
    run.info = run.skipping ? &info : nullptr;

    // Looked up by number, as the command's function is not named here. Calling a null one would
    // crash the whole test program, so the assertion after this ends the row instead.
    const TActionPartCase fn = TGAction::GetCommandCase(row.command);
    ASSERT_NE(fn, nullptr);
    const O outcome = fn(*action, run, part);
    EXPECT_EQ(int(outcome), int(row.outcome));
    EXPECT_EQ(Calls(), row.calls);
    // A write that does not change the value is expected to be absent here, as when command 70
    // sets V to the 10 it already has. Order counts too: command 85 must write Hero.507 before
    // Hero.504.
    EXPECT_EQ(Notified(), row.notified);
    for (const std::string& spec : words(row.fields)) {
        if (spec[0] != '$') {
            // Read returns the spec with the found value in it, so the two sides are equal when
            // the field is right, and a failure shows both. For command 126, I=10 J=109 must read
            // Hall.568=[10,0,100,0]: both edges belong to the area, so its width is 109-10+1 =
            // 100.
            EXPECT_EQ(Read(spec), spec);
            continue;
        }
        // Cuts off the dollar sign: the key starts at 1, hence its length is the position of the
        // equals sign less one. $info.music= has an empty value, which states that no scene was
        // noted.
        const std::string key = spec.substr(1, spec.find('=') - 1), value = spec.substr(spec.find('=') + 1);
        // Stays empty when musicScenes is empty, and several scenes would be joined without a
        // separator. In a skip run command 59 is expected to note Yard when its music path
        // changes, and to note nothing when the path is already m.ogg and the volume alone becomes
        // 20.
        std::string got;
        if (key == "started")
            got = std::to_string(action->GetBool(TSAction::ActionActionPartStarted));
        else if (key == "timer")
            got = std::to_string(action->GetBool(TSAction::ActionTimerStarted));
        else if (key == "pause")
            got = std::to_string(action->m_pauseElapsed);
        else if (key == "saved")
            got = std::to_string(action->GetInt(TSAction::ActionSavedValue));
        else if (key == "index")
            got = std::to_string(action->GetResumeIndex());
        else if (key == "sceneChange")
            got = std::to_string(action->m_sceneChangeStarted);
        else if (key == "dialogEnded")
            got = std::to_string(action->m_dialogEnded);
        else if (key == "info.scene")
            got = nameOf(info.scene);
        else if (key == "info.character")
            got = nameOf(info.character);
        else if (key == "info.music")
            for (TBrennacObject* s : info.musicScenes)
                got += nameOf(TBrnObjRef(s));
        else
            FAIL() << "field word " << spec;
        // The spec is added to the message because got and value alone would read as a bare 0
        // against 1.
        EXPECT_EQ(got, value) << spec;
    }
}

// Makes one test of each row, numbered by its place from 0. A row put in the middle shifts the
// numbers after it, so a filter by number has to be checked again after such a change.
INSTANTIATE_TEST_SUITE_P(Table, CommandRows, ::testing::ValuesIn(kRows));

}  // namespace
