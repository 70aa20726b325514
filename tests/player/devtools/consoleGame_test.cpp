// The console's commands on a loaded game: lookups, changes, listings,
// completion from the game's names, scripts and the log.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <fstream>
#include <sstream>

#include "base/wxlog.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "player/action/actionGame.h"
#include "player/control/control_fixture.h"
#include "player/devtools/console_fixture.h"
#include "testutil/fsutil.h"

using namespace consoletest;
using controltest::link;
using controltest::links;

namespace {

using Lines = std::vector<std::string>;

// Drives the in-game console through command lines and compares the exact lines it prints, often
// also the state of the game behind it. ConsoleGameTest loads the small project built here, in
// which each name has a role, such as a scene without objects or two items whose names differ only
// in case. Its Run puts a whole line in place and presses Return, while Type followed by Offered
// shows what completion suggests along the way. ConsoleLogTest needs no game and checks the log
// commands against real files in a temporary directory.
controltest::Project ConsoleProject() {
    controltest::Project p;
    p.game = link("GameFirstCharacter", 0, 0) + link("GameFirstScene", 0, 4);
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               links("CharacterOutfits", {0}, 17, true) +
               "<CharacterStartPos x=\"10\" y=\"20\"/></Character>"
               "<Character id=\"1\" name=\"Villain\">" +
               link("CharacterStartScene", 0, 4) + links("CharacterOutfits", {1}, 17, true) +
               "</Character></Characters>\n"
               "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Suit\"/><Outfit id=\"1\" name=\"Cape\"/></Outfits>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0}, 6, true) +
               "</Scene><Scene id=\"1\" name=\"Hall\"/><Scene id=\"2\" name=\"Menu\" SceneIsMenu=\"T\"/></Scenes>\n"
               "<Objects tableId=\"6\"><Object id=\"0\" name=\"Door\"><ObjectPosition x=\"50\" y=\"60\"/></Object>"
               "<Object id=\"1\" name=\"Key\" ObjectIsItem=\"T\"/><Object id=\"2\" name=\"Rock\"/>"
               "<Object id=\"3\" name=\"key\" ObjectIsItem=\"T\"/><Object id=\"4\" name=\"\xC3\x84hre\"/></Objects>\n"
               "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"Door open\" ConditionIsVariable=\"T\" "
               "ConditionValue=\"F\"/></Conditions>\n"
               "<Values tableId=\"20\"><Value id=\"0\" name=\"Score\" ValueInt=\"0\"/></Values>\n"
               "<Actions tableId=\"7\"><Action id=\"0\" name=\"Wait\"/></Actions>\n";
    return p;
}

// The project is loaded again for each test, so a changed Score or an added item does not reach
// the next one. Within a test the commands build on each other and their order matters.
class ConsoleGameTest : public controltest::LuaControlTest {
protected:
    // The base class sets up first because LoadWithLua comes from it. If loading fails, the fatal
    // assertion ends SetUp and gtest skips the test body.
    void SetUp() override {
        LuaControlTest::SetUp();
        ASSERT_TRUE(LoadWithLua(ConsoleProject()));
        console.SetActive(true);
    }
    // The canvas is a member and dies after TearDown, so it is unregistered here, before the
    // pointer could dangle.
    void TearDown() override {
        SetConsoleCanvas(nullptr);
        LuaControlTest::TearDown();
    }
    // Sets the line directly instead of typing it, with the caret at its end. Clearing the option
    // count leaves no completion on offer when Return arrives. The tests compare the whole result,
    // which relies on outputLines holding only the output of the latest command.
    Lines Run(const std::string& line) {
        console.commandLine = wxString(line);
        console.caretPosition = static_cast<int>(console.commandLine.size());
        console.visibleOptionCount = 0;
        Key(console, kReturn);
        Lines out;
        for (const wxString& l : console.outputLines)
            out.push_back(u8(l));
        return out;
    }
    // Returns just the visible window of the option list, starting at firstVisibleOption, not
    // every match.
    Lines Offered() const {
        Lines out;
        for (uint64_t i = 0; i < console.visibleOptionCount; ++i)
            out.push_back(u8(console.optionList[console.firstVisibleOption + i]));
        return out;
    }
    // The lookup result is not checked, so callers pass names that ConsoleProject defines in that
    // table.
    TBrnObjRef Named(int table, const char* name) {
        TBrnObjRef o;
        control->GetGame()->GetObjectByName(wxString(name), table, o);
        return o;
    }
    RecordingCanvas canvas;
    // The comma expression registers the canvas as a side effect; the stored 0 means nothing.
    // Members are initialised in declaration order, so this must stay after canvas and before
    // console.
    int installed = (SetConsoleCanvas(&canvas), 0);
    TConsole console;
};

TEST_F(ConsoleGameTest, SetValueChangesOnceAndRefusesNumbersBeyond32Bits) {
    EXPECT_EQ(Run("SET VALUE Score 7"), Lines({"Value Changed"}));
    EXPECT_EQ(Named(eValues, "Score").GetInt(TTValue::ValueInt), 7);
    EXPECT_EQ(Run("set value Score 7"), Lines({"Value Not Changed"}));
    // Command words may be in either case, as the line above shows, but object names must match
    // exactly.
    EXPECT_EQ(Run("SET VALUE score 7"), Lines({"Object score Not Found"}));
    // 99999999999 is above 2147483647, the largest 32-bit signed value, and is refused; the next
    // command shows that the limit itself is still accepted.
    EXPECT_EQ(Run("SET VALUE Score 99999999999"), Lines({"Invalid Command Value"}));
    EXPECT_EQ(Run("SET VALUE Score 2147483647"), Lines({"Value Changed"}));
    EXPECT_EQ(Named(eValues, "Score").GetInt(TTValue::ValueInt), 2147483647);
    // Text that is no number is not refused but stored as 0. The message is "Value Changed"
    // because the value before it was 2147483647.
    EXPECT_EQ(Run("SET VALUE Score words"), Lines({"Value Changed"}));
    EXPECT_EQ(Named(eValues, "Score").GetInt(TTValue::ValueInt), 0);
}

TEST_F(ConsoleGameTest, SetConditionByQuotedName) {
    EXPECT_EQ(Run("SET CONDITION \"Door open\" TRUE"), Lines({"Condition Changed"}));
    EXPECT_TRUE(Named(eConditions, "Door open").GetBool(TTCondition::ConditionValue));
    EXPECT_EQ(Run("SET CONDITION \"Door open\" true"), Lines({"Condition Not Changed"}));
    // Without quotes the name splits at its space, giving Door, open and TRUE where the command
    // takes two arguments.
    EXPECT_EQ(Run("SET CONDITION Door open TRUE"), Lines({"Too Many Arguments"}));
}

TEST_F(ConsoleGameTest, ItemsAreAddedOnceAndOnlyItemsCount) {
    EXPECT_EQ(Run("ADD ITEM Key"), Lines({"Item Added"}));
    EXPECT_EQ(Run("ADD ITEM Key"), Lines({"Item Already Exists"}));
    // Rock is in the objects table but lacks ObjectIsItem, so the item commands report it just
    // like an unknown name.
    EXPECT_EQ(Run("ADD ITEM Rock"), Lines({"Object Rock Not Found"}));
    EXPECT_EQ(Run("REMOVE ITEM Key"), Lines({"Item Removed"}));
    EXPECT_EQ(Run("REMOVE ITEM Key"), Lines({"Item Does Not Exist"}));
}

// Suit is linked to Hero and Cape to Villain. The outfit is remembered first so that the refused
// command can be shown to leave it alone.
TEST_F(ConsoleGameTest, OutfitsMustBelongToTheCharacter) {
    const TBrnObjRef hero = Named(eCharacters, "Hero");
    const TBrnObjRef before = hero.GetLink(TTCharacter::CharacterCurrentOutfit);
    EXPECT_EQ(Run("SET OUTFIT Hero Cape"), Lines({"Outfit Does Not Belong To Character"}));
    EXPECT_TRUE(hero.GetLink(TTCharacter::CharacterCurrentOutfit) == before);
    EXPECT_EQ(Run("SET OUTFIT Hero Suit"), Lines({"Outfit Changed"}));
    EXPECT_TRUE(hero.GetLink(TTCharacter::CharacterCurrentOutfit) == Named(eOutfits, "Suit"));
    EXPECT_EQ(Run("SET OUTFIT Nobody Suit"), Lines({"Object Nobody Not Found"}));
}

TEST_F(ConsoleGameTest, ScenesAndCharacters) {
    EXPECT_EQ(Run("CHANGE SCENE Hall"), Lines({"The Scene Hall Has No Objects"}));
    EXPECT_EQ(Run("CHANGE SCENE Room Window"), Lines({"Object Window Not Found"}));
    // The missing name is looked up as an empty one, which leaves two spaces in the message.
    EXPECT_EQ(Run("CHANGE SCENE"), Lines({"Object  Not Found"}));
    // A scene change that succeeds prints nothing, so an empty result means success here.
    EXPECT_EQ(Run("CHANGE SCENE Room"), Lines());
    EXPECT_EQ(Run("SHOW SCENE Hall"), Lines());
    // Menu has no objects either, so this message shows that the playable check comes before the
    // check for objects.
    EXPECT_EQ(Run("SET CHARACTERTOSCENE Hero Menu"), Lines({"Scene Is Not A Playable Scene"}));
    EXPECT_EQ(Run("SET CHARACTERTOSCENE Hero Hall"), Lines({"Scene Has No Objects"}));
    // Both names are unknown and only the first is reported: the character is looked up before the
    // scene.
    EXPECT_EQ(Run("SET CHARACTERTOSCENE Nobody Nowhere"), Lines({"Object Nobody Not Found"}));
    EXPECT_EQ(Run("SET CHARACTERTOSCENEOBJECT Hero Room Window"), Lines({"Object Window Not Found"}));
    EXPECT_EQ(Run("SET CHARACTERTOOBJECT Hero Nothing"), Lines({"Object Nothing Not Found"}));
    EXPECT_EQ(Run("CHANGE CHARACTER Villain"), Lines({"Current Character Changed"}));
    EXPECT_EQ(Run("CHANGE CHARACTER Nobody"), Lines({"Object Nobody Not Found"}));
}

TEST_F(ConsoleGameTest, CharactersAreSetToObjects) {
    const TBrnObjRef hero = Named(eCharacters, "Hero");
    EXPECT_EQ(Run("SET CHARACTERTOOBJECT Hero Door"), Lines({"Character Set To Object"}));
    // The hero is in no scene yet: it is placed into the door's scene.
    TRuntimeCharacter* runtime = control->FindCharacter(hero);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(runtime, nullptr);
    // This is the position of Door in the project; Hero's own start position is 10, 20.
    EXPECT_EQ(runtime->position, wxPoint(50, 60));
    EXPECT_TRUE(runtime->scene == Named(eScenes, "Room"));
    // In its own scene it only moves to the object.
    TBrnObjRef(hero).SetLink(TTCharacter::CharacterScene, Named(eScenes, "Room"), false);
    EXPECT_EQ(Run("SET CHARACTERTOOBJECT Hero Door"), Lines({"Character Set To Object"}));
    // Here the position is read from the character object itself, not from the runtime character
    // as above.
    EXPECT_EQ(hero.GetPoint(512), wxPoint(50, 60));
    EXPECT_EQ(Run("SET CHARACTERTOOBJECT Nobody Nothing"), Lines({"Object Nobody Not Found"}));
    EXPECT_EQ(Run("SET CHARACTERTOSCENEOBJECT Hero Room Door"), Lines({"Character Set To Object"}));
}

TEST_F(ConsoleGameTest, NothingRunningToStopOrShow) {
    EXPECT_EQ(Run("REMOVE ACTION Nope"), Lines({"Object Nope Not Found"}));
    // Action 0, Wait, exists in the project but is not running, and only running actions can be
    // removed.
    EXPECT_EQ(Run("REMOVE ACTION 0"), Lines({"Object 0 Not Found"}));
    EXPECT_EQ(Run("REMOVE ANIMATION 12"), Lines({"Object 12 Not Found"}));
    EXPECT_EQ(Run("SHOW OBJECTANIMATION Door Opening"), Lines({"Object Opening Not Found"}));
    EXPECT_EQ(Run("SHOW CHARACTERANIMATION Hero Waving"), Lines({"Object Waving Not Found"}));
    EXPECT_EQ(Run("SHOW CHARACTERANIMATION Nobody Waving"), Lines({"Object Nobody Not Found"}));
    EXPECT_EQ(Run("SHOW CHARACTER Villain"), Lines());
    EXPECT_EQ(Run("SHOW CHARACTER Nobody"), Lines({"Object Nobody Not Found"}));
}

TEST_F(ConsoleGameTest, ARunningActionIsStoppedByNameOrNumber) {
    TGAction* running = TGAction::AddRunningAction(Named(eActions, "Wait"));
    ASSERT_NE(running, nullptr);
    running->m_suspended = true;  // it does not run its parts here
    // Completion for this command draws on the running actions, so Wait is offered because it was
    // started above.
    Type(console, "REMOVE ACTION ");
    EXPECT_EQ(Offered(), Lines({"Wait"}));
    EXPECT_EQ(Run("REMOVE ACTION Wait"), Lines({"Action Removed"}));
    EXPECT_TRUE(running->m_finished);
    // Removing only marks the action as finished and the object is still there, so the flag is
    // reset to try the same action again by number.
    running->m_finished = false;
    EXPECT_EQ(Run("REMOVE ACTION " + std::to_string(running->GetId().nr)), Lines({"Action Removed"}));
    EXPECT_TRUE(running->m_finished);
    // Running actions are kept through static functions rather than by this fixture, so the test
    // clears what it added; ListingsOfTheGame expects none.
    TGAction::ClearActions();
}

TEST_F(ConsoleGameTest, ListingsOfTheGame) {
    const Lines values = Run("PRINT VALUES");
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values[0], "All Values:");
    const Lines conditions = Run("PRINT CONDITIONS");
    ASSERT_FALSE(conditions.empty());
    EXPECT_EQ(conditions[0], "All Conditions:");
    EXPECT_EQ(Run("PRINT ACTIONS"), Lines({"No actions running"}));
    const Lines animations = Run("PRINT ANIMATIONS");
    ASSERT_EQ(animations.size(), 3u);
    EXPECT_EQ(animations[1], "");
}

TEST_F(ConsoleGameTest, CompletionFromTheGamesNames) {
    // Names sort by their bytes taken as signed: a name starting beyond
    // ASCII comes first.
    Type(console, "SET CHARACTERTOOBJECT Hero ");
    // The first byte of the umlaut name, C3, is -61 when signed and sorts before D (68). K (75), R
    // (82) and k (107) follow, which is why key comes last.
    EXPECT_EQ(Offered(), Lines({"\xC3\x84hre", "Door", "Key", "Rock", "key"}));
    // Type continues the current line, so this k starts the object name. It brings up Key despite
    // the capital, and Key is the only name expected.
    Type(console, "k");
    EXPECT_EQ(Offered(), Lines({"Key"}));
    // Line and caret are reset together, since Type would otherwise carry on from the old text or
    // from a caret past the end.
    console.commandLine.clear();
    console.caretPosition = 0;
    Type(console, "SET OUTFIT Hero ");
    // Only the outfits linked to the character already named are offered, so Cape is missing.
    EXPECT_EQ(Offered(), Lines({"Suit"}));
    console.commandLine.clear();
    console.caretPosition = 0;
    Type(console, "ADD ITEM ");
    EXPECT_EQ(Offered(), Lines({"Key", "key"}));
    console.commandLine.clear();
    console.caretPosition = 0;
    Type(console, "SET CHARACTERTOSCENEOBJECT \"Hero\" Room ");
    // The quoted character name is understood, and the offer is limited to the objects of Room,
    // which has only Door.
    EXPECT_EQ(Offered(), Lines({"Door"}));
    console.commandLine.clear();
    console.caretPosition = 0;
    // There is no space after the closing quote, so the caret is still at the finished name and
    // nothing more is offered.
    Type(console, "SET CONDITION \"Door open\"");
    EXPECT_EQ(Offered(), Lines());
}

// Five backspaces take away "Hall" and the space after it. Return is then pressed directly instead
// of through Run, so the command runs from the state that the editing left behind, and the deleted
// scene name must not linger in it.
TEST_F(ConsoleGameTest, ANameDeletedFromTheLineIsNotRun) {
    Type(console, "SHOW SCENE Hall ");
    for (int i = 0; i < 5; ++i)
        Key(console, kBackspace);
    ASSERT_EQ(u8(console.commandLine), "SHOW SCENE ");
    console.visibleOptionCount = 0;
    Key(console, kReturn);
    ASSERT_EQ(console.outputLines.size(), 1u);
    EXPECT_EQ(u8(console.outputLines[0]), "Object  Not Found");
}

// Each way a script can end, with a result, a syntax error or a thrown value, must leave the Lua
// stack at its starting height, or every EXEC would leave something behind.
TEST_F(ConsoleGameTest, ScriptsRunWithTheStackBalanced) {
    const int top = lua_gettop(L);
    EXPECT_EQ(Run("EXEC return 1"), Lines({"Success Executing Script"}));
    EXPECT_EQ(lua_gettop(L), top);
    const Lines syntax = Run("EXEC x = 'open");
    ASSERT_EQ(syntax.size(), 1u);
    // rfind with position 0 tests for a prefix. Only the start is compared, because the rest is
    // Lua's own wording of the error.
    EXPECT_EQ(syntax[0].rfind("Script Execution Failed:[string", 0), 0u) << syntax[0];
    EXPECT_EQ(lua_gettop(L), top);
    // The error value is a table and has no text of its own, so the message names its type
    // instead.
    EXPECT_EQ(Run("EXEC error({})"), Lines({"Script Execution Failed:(error object is a table value)"}));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Run("EXEC consoleSeen = 42"), Lines({"Success Executing Script"}));
    EXPECT_EQ(Global("consoleSeen"), "42");
}

TEST_F(ConsoleGameTest, LoadingMissingSlotsChangesNothing) {
    // 5 differs from the project's initial 0, so a load that reset the game would show up in the
    // last check.
    EXPECT_EQ(Run("SET VALUE Score 5"), Lines({"Value Changed"}));
    EXPECT_EQ(Run("LOAD B99"), Lines());
    EXPECT_EQ(Run("LOAD S07"), Lines());
    EXPECT_EQ(Run("LOAD B-1"), Lines());
    EXPECT_EQ(Named(eValues, "Score").GetInt(TTValue::ValueInt), 5);
}

// ---- the log

class ConsoleLogTest : public ::testing::Test {
protected:
    void SetUp() override { console.SetActive(true); }
    // The log file and log level are global and outlast the fixture. The file is closed here,
    // before the member dir is destroyed.
    void TearDown() override {
        brnLogClose();
        wxLog::SetLogLevel(wxLOG_Max);
    }
    Lines Run(const std::string& line) {
        console.commandLine = wxString(line);
        console.caretPosition = static_cast<int>(console.commandLine.size());
        console.visibleOptionCount = 0;
        Key(console, kReturn);
        Lines out;
        for (const wxString& l : console.outputLines)
            out.push_back(u8(l));
        return out;
    }
    // Binary mode keeps every byte as it is, including zero bytes, which the clearing test looks
    // for. A file that cannot be opened gives an empty string.
    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    brntest::TempDir dir{"brn_console_log"};
    CanvasScope scope;
    TConsole console;
};

TEST_F(ConsoleLogTest, PrintLogWithoutALogFile) {
    // Closes a log that may have been opened earlier in the process, so that there is none to
    // print or clear.
    brnLogClose();
    EXPECT_EQ(Run("PRINT LOG"), Lines({"Failed To Open Log"}));
    EXPECT_EQ(Run("CLEAR LOG"), Lines({"Failed To Clear Log"}));
}

TEST_F(ConsoleLogTest, ClearLogEmptiesTheFileAndTheNextLineStartsIt) {
    const std::string path = dir / "messages.log";
    ASSERT_TRUE(brnLogOpenFile(wxString(path)));
    wxLog::SetLogLevel(wxLOG_Info);
    wxLog::log(wxLOG_Info, L"first line");
    wxLog::log(wxLOG_Info, L"second line");
    const Lines printed = Run("PRINT LOG");
    // A heading, the two messages, an empty line and the end marker. The size is asserted first
    // because the checks below index into the list.
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[0], "Log Output:");
    EXPECT_NE(printed[1].find("first line"), std::string::npos);
    EXPECT_NE(printed[2].find("second line"), std::string::npos);
    EXPECT_EQ(printed[3], "");
    EXPECT_EQ(printed[4], "End Of Log");

    EXPECT_EQ(Run("CLEAR LOG"), Lines({"Log Cleared"}));
    // Once cleared, the log cannot be printed until another message is written.
    EXPECT_EQ(Run("PRINT LOG"), Lines({"Failed To Open Log"}));
    wxLog::log(wxLOG_Info, L"after clearing");
    const std::string text = FileText(path);
    // If the writer kept its old offset after the file was emptied, the gap before the new line
    // would be filled with zero bytes.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find("after clearing"), std::string::npos);
    EXPECT_EQ(text.find("first line"), std::string::npos);
}

TEST_F(ConsoleLogTest, PrintLogShowsOnlyTheLastTenThousandLines) {
    const std::string path = dir / "long.log";
    ASSERT_TRUE(brnLogOpenFile(wxString(path)));
    {
        // Appends to the file the log already has open. The inner block closes the stream, so all
        // entries are written out before PRINT LOG reads them.
        std::ofstream out(path, std::ios::app);
        for (int i = 0; i < 10005; ++i)
            out << "entry " << i << "\n";
    }
    const Lines printed = Run("PRINT LOG");
    // Of 10005 entries the first five, 0 to 4, are dropped. Four extra lines surround the 10000
    // kept: the heading, the note on omitted lines, and two at the end. Entry 5 is thus at index 2
    // and entry 10004 at 2 + 9999 = 10001.
    ASSERT_EQ(printed.size(), 10000u + 4u);
    EXPECT_EQ(printed[0], "Log Output:");
    EXPECT_EQ(printed[1], "(5 Earlier Lines Left Out)");
    EXPECT_EQ(printed[2], "entry 5");
    EXPECT_EQ(printed[10001], "entry 10004");
    EXPECT_EQ(printed[10003], "End Of Log");
}

}  // namespace
