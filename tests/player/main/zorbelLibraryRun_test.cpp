// The player running a game whose typed script uses the built-in classes:
// the game object (its title field, and its own name, which project files
// do not keep: a name on the game element is not read), the scene collection, the list and map modules and the debug
// output, then a script error caught by the trap.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "files/gamebuilder.h"
#include "testutil/fsutil.h"
#include "testutil/zorbelcode.h"
#include "zorbel/zbCompile.h"

namespace {

// The name attribute on the Game element is there to be disregarded: the script prints the game's
// own name between brackets and the test expects "name []", with "Ignored" nowhere in the log.
// Room stands before Hall because the log is searched for them in that order.
const char* kProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game name=\"Ignored\" GameGameName=\"Quest\" GameCompanyName=\"Tests\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
    "  </Game>\n"
    "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
    "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Hall\"/></Scenes>\n"
    "</BrennacAdventure>\n";

// The loops give counts that can be checked by hand: i from 0 to 4 puts 5 entries in the list, i
// from 0 to 6 puts 7 keys in the map. Key 3 is then already present with the value 9, so m.Add(3,
// 1) raises the script error the test waits for, and the print after it must not run. Changing a
// loop bound means changing the expected log lines as well.
const char* kScript =
    "class Boot {\n"
    "  static {\n"
    "    Debug.Print(\"game \" + game.GameName);\n"
    "    Debug.Print(\"name [\" + game.Name + \"]\");\n"
    "    for (int i = 0; i < Scenes.Len(); i++) { Scene s = Scenes[i]; Debug.Print(\"scene \" + s.Name); }\n"
    "    List<int> l = new List<int>();\n"
    "    for (int i = 0; i < 5; i++) { l.Add(i); }\n"
    "    int n = l.Len;\n"
    "    Debug.Print(\"list \" + n.ToString());\n"
    "    Map<int, int> m = new Map<int, int>();\n"
    "    for (int i = 0; i < 7; i++) { m[i] = i * i; }\n"
    "    int c = m.Len;\n"
    "    Debug.Print(\"map \" + c.ToString());\n"
    "    m.Add(3, 1);\n"
    "    Debug.Print(\"not reached\");\n"
    "  }\n"
    "}\n";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The script takes the longest way to the player here: it is turned into its stored form, saved
// with the project as code.xml, built into game.brn, and only the built file is played. The hook
// test below plays its code.xml directly, without the build.
TEST(ZorbelLibraryRun, AStaticConstructorUsesTheBuiltInClassesAndTheTrapCatchesItsError) {
    brntest::TempDir dir{"brn_zblib"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/game.xml", kProject);
    const std::string code = brntest::StoredZorbelCode(kScript);
    ASSERT_GT(code.size(), 1u);
    // game.xml stays the plain input and code.xml is the copy that carries the script, so the
    // build options have to name code.xml; a build from game.xml would hold no script to run.
    ASSERT_TRUE(brntest::SaveWithCode(dir / "game/game.xml", dir / "game/code.xml", {{code, 0}}));
    TGameBuildOptions options;
    options.project = wxFileName(wxString(dir / "game/code.xml"));
    options.output = wxFileName(wxString(dir / "game/game.brn"));
    options.password = L"BROKT8QUENS3";
    ASSERT_TRUE(brnBuildGame(options));

    // The player is started inside the game folder so that game.brn resolves there, while the log,
    // settings and output paths come from the temporary directory. Leak detection is switched off
    // because, in a build with AddressSanitizer, a leak report at exit would turn the status
    // non-zero and fail the check below.
    const std::string command = "cd '" + (dir / "game") + "' && ASAN_OPTIONS=detect_leaks=0 '" + BRN_PLAYER_EXE +
                                "' -w -ll info -fr 30 -lf '" + (dir / "log.txt") + "' -sp '" + (dir / "sp") +
                                "' game.brn >'" + (dir / "out.txt") + "' 2>'" + (dir / "err.txt") + "'";
    // std::system returns a wait status and not an exit code, so WIFEXITED has to hold before
    // WEXITSTATUS means anything. The exit status must be 0 although the script fails: a script
    // error that is caught does not end the player with an error.
    const int raw = std::system(command.c_str());
    const std::string log = brntest::readBytes(dir / "log.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << log;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << log;
    // The lines in order, then the trap's report; nothing after the error.
    size_t at = 0;
    for (const char* line : {": game Quest", ": name []", ": scene Room", ": scene Hall", ": list 5", ": map 7",
                             "rangecheck fail", "Map<int,int>::Insert"}) {
        // Each search starts where the last hit was, which is what checks the order. When a line
        // is missing, the position stays put, so the remaining lines are still looked for and
        // reported on their own.
        const size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_FALSE(has(log, "not reached")) << log;
    EXPECT_FALSE(has(log, "Ignored")) << log;
    EXPECT_FALSE(has(log, "native not built yet")) << log;
}

namespace {

// A game whose starting action has one comment part; the typed script hooks
// that command before the action runs.
const char* kHookProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameGameName=\"Hooks\" GameCompanyName=\"Tests\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
    "    <GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>\n"
    "    <GameStartAction parentLink=\"F\" id=\"0\" tableId=\"7\"/>\n"
    "  </Game>\n"
    "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
    "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
    "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
    "  <Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>"
    "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/></ActionActionParts></Action></Actions>\n"
    "  <ActionParts tableId=\"8\">"
    "<ActionPart id=\"0\" name=\"Remark\" order=\"0\" ActionPartCommand=\"170\"/></ActionParts>\n"
    "</BrennacAdventure>\n";

// The hook prints the name of the part it is handed, so the log shows both that it was called and
// that it received the real action part, "Remark".
const char* kHookScript =
    "class Hooks {\n"
    "  static {\n"
    "    System.RegisterActionPartHook(ActionCommand.CommentAp,\n"
    "                                  (ActionPart p) { Debug.Print(\"typed hook \" + p.Name); return true; });\n"
    "  }\n"
    "}\n";

}  // namespace

TEST(ZorbelLibraryRun, ATypedScriptHooksAnActionPartCommand) {
    brntest::TempDir dir{"brn_zbhook"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/game.xml", kHookProject);
    const std::string code = brntest::StoredZorbelCode(kHookScript);
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(brntest::SaveWithCode(dir / "game/game.xml", dir / "game/code.xml", {{code, 0}}));

    // Five frames are enough here, since the part belongs to the game's starting action.
    const std::string command = "cd '" + (dir / "game") + "' && ASAN_OPTIONS=detect_leaks=0 '" + BRN_PLAYER_EXE +
                                "' -w -ll info -fr 5 -lf '" + (dir / "log.txt") + "' -sp '" + (dir / "sp") +
                                "' code.xml >'" + (dir / "out.txt") + "' 2>'" + (dir / "err.txt") + "'";
    const int raw = std::system(command.c_str());
    const std::string log = brntest::readBytes(dir / "log.txt");
    ASSERT_TRUE(WIFEXITED(raw)) << log;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << log;
    EXPECT_TRUE(has(log, ": typed hook Remark")) << log;
    EXPECT_FALSE(has(log, "unexpected type")) << log;
    EXPECT_FALSE(has(log, "native not built yet")) << log;
}
