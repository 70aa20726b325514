// What a game maker stumbles on, said by brn-build-game with the project file
// and the line, and by the player where it plays the game: links that lead
// nowhere or to the wrong table, scripts that do not compile, files the
// assets lack, broken XML; a project played straight from its XML finds
// its files in the folder assets beside it, as the builder packs them; and
// brn-extract-game takes out the files the game names, and no others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

// A one-room game of the layout the README shows: mygame/game.xml with its
// files in mygame/assets. Each element that a case breaks stands on a line
// of its own, so that the line the tools name can be checked.
const char* const kGame =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameGameName=\"Checks\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
    "GameIconFile=\"pics/icon.svg\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/><GameFirstScene parentLink=\"F\" id=\"0\" "
    "tableId=\"4\"/>\n"
    "    <GameLanguages><Link parentLink=\"T\" id=\"0\" tableId=\"18\"/></GameLanguages>\n"
    "    <GameScriptLinks><Link parentLink=\"T\" id=\"0\" tableId=\"30\"/></GameScriptLinks>\n"
    "  </Game>\n"
    "  <Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
    "  <Fonts tableId=\"3\">\n"
    "    <Font id=\"0\" name=\"Speech\" FontSize=\"20\" FontTrueTypeFont=\"T\" "
    "FontTrueTypeFontPath=\"fonts/DejaVuSans.ttf\"/>\n"
    "  </Fonts>\n"
    "  <Characters tableId=\"0\">\n"
    "    <Character id=\"0\" name=\"Hero\">\n"
    "      <CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>\n"
    "      <CharacterFont parentLink=\"F\" id=\"0\" tableId=\"3\"/>\n"
    "    </Character>\n"
    "  </Characters>\n"
    "  <Scenes tableId=\"4\">\n"
    "    <Scene id=\"0\" name=\"Hall\" SceneBackgroundMusic=\"music/theme.ogg\">\n"
    "      <SceneSprite name=\"hall\" path=\"pics/hall.svg\" pause=\"0\"><position x=\"0\" y=\"0\"/></SceneSprite>\n"
    "      <SceneObjects>\n"
    "        <Link parentLink=\"T\" id=\"0\" tableId=\"6\"/>\n"
    "        <Link parentLink=\"T\" id=\"1\" tableId=\"6\"/>\n"
    "      </SceneObjects>\n"
    "    </Scene>\n"
    "  </Scenes>\n"
    "  <Objects tableId=\"6\">\n"
    "    <Object id=\"0\" name=\"Lamp\"><ObjectPosition x=\"100\" y=\"150\"/>"
    "<ObjectActions><Link parentLink=\"T\" id=\"0\" tableId=\"7\"/></ObjectActions></Object>\n"
    "    <Object id=\"1\" name=\"Door\"><ObjectPosition x=\"200\" y=\"150\"/></Object>\n"
    "  </Objects>\n"
    "  <Actions tableId=\"7\">\n"
    "    <Action id=\"0\" name=\"Light\" ActionExecutionType=\"0\"><ActionActionParts>"
    "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/><Link parentLink=\"T\" id=\"1\" tableId=\"8\"/>"
    "<Link parentLink=\"T\" id=\"2\" tableId=\"8\"/><Link parentLink=\"T\" id=\"3\" tableId=\"8\"/>"
    "<Link parentLink=\"T\" id=\"4\" tableId=\"8\"/><Link parentLink=\"T\" id=\"5\" tableId=\"8\"/>"
    "<Link parentLink=\"T\" id=\"6\" tableId=\"8\"/>"
    "</ActionActionParts></Action>\n"
    "  </Actions>\n"
    "  <ActionParts tableId=\"8\">\n"
    "    <ActionPart id=\"0\" order=\"0\" ActionPartCommand=\"138\" ActionPartString=\"lit = true\"/>\n"
    "    <ActionPart id=\"1\" order=\"1\" ActionPartCommand=\"163\" "
    "ActionPartString=\"local on = lit&lt;br/&gt;return on\"/>\n"
    "    <ActionPart id=\"2\" order=\"2\" ActionPartCommand=\"170\" ActionPartString=\"lit: on\"/>\n"
    "    <ActionPart id=\"3\" order=\"3\" ActionPartCommand=\"6\"/>\n"
    "    <ActionPart id=\"4\" order=\"4\" ActionPartCommand=\"171\"><ActionPartLink parentLink=\"T\" id=\"1\" "
    "tableId=\"40\"/></ActionPart>\n"
    "    <ActionPart id=\"5\" order=\"5\" ActionPartCommand=\"6\"/>\n"
    "    <ActionPart id=\"6\" order=\"6\" ActionPartCommand=\"172\"><ActionPartLink parentLink=\"T\" id=\"2\" "
    "tableId=\"40\"/></ActionPart>\n"
    "  </ActionParts>\n"
    "  <Scripts tableId=\"30\">\n"
    "    <Script id=\"0\" name=\"Main\" ScriptType=\"1\" ScriptScript=\"hall = 1&lt;br/&gt;door = 2\"/>\n"
    "  </Scripts>\n"
    "  <BlockContainers tableId=\"40\">\n"
    "    <BlockContainer id=\"0\" name=\"Walker\" BlockContainerSource=\"class Walker { int Steps() { return 3; } "
    "}\"/>\n"
    "    <BlockContainer id=\"1\" name=\"Bright\" BlockContainerSource=\"int n = 2;&#10;return n &gt; 1;\"/>\n"
    "    <BlockContainer id=\"2\" name=\"Glow\" BlockContainerSource=\"int m = 1;&#10;yield return;\"/>\n"
    "  </BlockContainers>\n"
    "  <Conditions tableId=\"10\">\n"
    "    <Condition id=\"0\" name=\"Dark\" ConditionIsVariable=\"F\">"
    "<ConditionConditions><Link parentLink=\"F\" id=\"-1\" tableId=\"-1\"/></ConditionConditions>\n"
    "      <ConditionSettings><string text=\"return not lit\"/></ConditionSettings></Condition>\n"
    "  </Conditions>\n"
    "</BrennacAdventure>\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The line (from 1) on which `part` first stands.
int lineOf(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return at == std::string::npos
               ? 0
               : 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

class BuilderChecks : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "mygame/assets/pics");
        std::filesystem::create_directories(dir / "mygame/assets/fonts");
        std::filesystem::create_directories(dir / "mygame/assets/music");
        brntest::writeBytes(dir / "mygame/assets/pics/icon.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                            "<rect width=\"32\" height=\"32\" fill=\"#00ff00\"/></svg>\n");
        brntest::writeBytes(dir / "mygame/assets/pics/hall.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir / "mygame/assets/fonts/DejaVuSans.ttf");
        brntest::writeBytes(dir / "mygame/assets/music/theme.ogg", "not played by these tests");
    }
    // brn-build-game from the scratch folder as the README shows it; its
    // exit status, its output in `said`.
    int build(const std::string& project, const std::string& assets = "mygame/assets") {
        brntest::writeBytes(dir / "mygame/game.xml", project);
        std::filesystem::remove(dir / "mygame/game.brn");
        const int status = brntest::runIn(
            dir.path(), std::string("'") + BRN_BUILD_GAME_EXE + "' mygame/game.xml " + assets + " mygame/game.brn");
        said = brntest::readBytes(dir / "out.txt");
        return status;
    }
    brntest::TempDir dir{"brn_checks"};
    std::string said;
};

// Each problem is said once, as "brn-build-game: FILE:LINE: what", and the
// game is still built; the sound game says nothing.
TEST_F(BuilderChecks, EachProblemIsSaidWithTheProjectFileAndLine) {
    ASSERT_EQ(build(kGame), 0) << said;
    EXPECT_EQ(said.find("brn-build-game:"), std::string::npos) << said;

    struct Case {
        const char* what;
        std::string from, to;  // the change to the sound game
        std::string at;        // what stands on the line that is named
        std::string message;
    };
    const Case cases[] = {
        {"a link to an object that does not exist", "<CharacterFont parentLink=\"F\" id=\"0\"",
         "<CharacterFont parentLink=\"F\" id=\"7\"", "<CharacterFont",
         "CharacterFont of Character 'Hero' links object 7 of Fonts, which does not exist"},
        {"a link to an object of another table", "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"",
         "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"6\"", "<CharacterStartScene",
         "CharacterStartScene of Character 'Hero' links object 0 of Objects ('Lamp'), but it links Scenes"},
        {"a link of a list to nothing", "<Link parentLink=\"T\" id=\"1\" tableId=\"6\"/>",
         "<Link parentLink=\"T\" id=\"9\" tableId=\"6\"/>", "id=\"9\" tableId=\"6\"",
         "SceneObjects of Scene 'Hall' (link 2) links object 9 of Objects, which does not exist"},
        {"a link of the game to nothing", "<GameFirstScene parentLink=\"F\" id=\"0\"",
         "<GameFirstScene parentLink=\"F\" id=\"3\"", "<GameFirstScene",
         "GameFirstScene of Game links object 3 of Scenes, which does not exist"},
        {"a Lua script that does not compile", "door = 2", "door = = 2", "<Script ",
         "the Lua script 'Main' does not compile: [string \"Scripts[Main]\"]:2: unexpected symbol near '='"},
        {"a typed script that does not compile", "return 3;", "", "<BlockContainer ",
         "the typed script of BlockContainer 'Walker' does not compile: line 1: must return something"},
        {"typed code that does not load", "name=\"Walker\"", "name=\"Walker\" BlockContainerCode=\"#AAAA\"",
         "<BlockContainer ", "the compiled code of BlockContainer 'Walker' does not load: "},
        {"a picture the assets lack", "pics/hall.svg", "pics/gone.svg", "<SceneSprite",
         "'pics/gone.svg' (Scene 'Hall', SceneSprite) is not in the asset folder"},
        {"a sound the assets lack", "music/theme.ogg", "music/gone.ogg", "<Scene ",
         "'music/gone.ogg' (Scene 'Hall', SceneBackgroundMusic) is not in the asset folder"},
        {"a font the assets lack", "fonts/DejaVuSans.ttf", "fonts/Gone.ttf", "<Font ",
         "'fonts/Gone.ttf' (Font 'Speech', FontTrueTypeFontPath) is not in the asset folder"},
        {"the game's icon the assets lack", "pics/icon.svg", "pics/gone.svg", "<Game ",
         "'pics/gone.svg' (Game, GameIconFile) is not in the asset folder"},
        {"an intro movie the assets lack", "GameLimitFramerate=\"100\"",
         "GameLimitFramerate=\"100\" GameIntro=\"movies/intro.ogv\"", "<Game ",
         "'movies/intro.ogv' (Game, GameIntro) is not in the asset folder"},
        {"a movie's pause screen the assets lack", "GameLimitFramerate=\"100\"",
         "GameLimitFramerate=\"100\" GameVideoPauseScreen=\"pics/pause.png\"", "<Game ",
         "'pics/pause.png' (Game, GameVideoPauseScreen) is not in the asset folder"},
        {"a loading screen's picture the assets lack", "  <Scenes tableId",
         "  <Loadings tableId=\"21\">\n"
         "    <Loading id=\"0\" name=\"Wait\">\n"
         "      <LoadingSprite name=\"wait\" path=\"pics/wait.png\" pause=\"0\"><position x=\"0\" y=\"0\"/>"
         "</LoadingSprite>\n"
         "    </Loading>\n"
         "  </Loadings>\n  <Scenes tableId",
         "<LoadingSprite", "'pics/wait.png' (Loading 'Wait', LoadingSprite) is not in the asset folder"},
        {"Lua text of a part that does not compile", "lit = true", "lit = = true", "ActionPartCommand=\"138\"",
         "the Lua text of a part of Action 'Light' does not compile: [string \"Actions[Light] part 1\"]:1: "
         "unexpected symbol near '='"},
        {"the Lua test of an IF part that does not compile", "return on", "return on and", "ActionPartCommand=\"163\"",
         "the Lua text of a part of Action 'Light' does not compile: [string \"Actions[Light] part 2\"]:2: "
         "unexpected symbol near <eof>"},
        {"the Lua of a condition's setting that does not compile", "return not lit", "return not = lit",
         "<string text=",
         "the Lua text of setting 1 of Condition 'Dark' does not compile: "
         "[string \"Conditions[Dark] setting 1\"]:1: unexpected symbol near '='"},
        {"the typed block of an IF part that gives no boolean", "return n &gt; 1;", "return n;", "name=\"Bright\"",
         "the typed script of a part of Action 'Light' does not compile: line 2: unexpected type int, expected "
         "bool:\nreturn n;\n#########"},
        {"the typed block of a part that does not compile", "int m = 1;", "int m = ;", "name=\"Glow\"",
         "the typed script of a part of Action 'Light' does not compile: line 1: mismatched input ';'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string broken = replaced(kGame, c.from, c.to);
        EXPECT_EQ(build(broken), 0) << said;
        const std::string expected =
            "brn-build-game: mygame/game.xml:" + std::to_string(lineOf(broken, c.at)) + ": " + c.message;
        EXPECT_NE(said.find(expected), std::string::npos) << expected << "\n" << said;
        size_t warnings = 0;
        for (size_t at = said.find("brn-build-game: "); at != std::string::npos;
             at = said.find("brn-build-game: ", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, 1u) << said;
        EXPECT_TRUE(std::filesystem::exists(dir / "mygame/game.brn"));
    }

    // A path the player opens no file by (a savegame's picture kept with the
    // game, a container beside it) and a text no command runs as Lua (a
    // comment part's) are no problem.
    struct Quiet {
        const char* what;
        std::string from, to;
    };
    const Quiet quiet[] = {
        {"a savegame picture", "GameLimitFramerate=\"100\"",
         "GameLimitFramerate=\"100\" GameSavegameScreenshot=\"pics/none.png\""},
        {"a container file", "GameLimitFramerate=\"100\"",
         "GameLimitFramerate=\"100\" GameSceneComposedFile=\"scenes.brn\""},
        {"a comment that is no Lua", "lit: on", "lit = = on"},
    };
    for (const Quiet& q : quiet) {
        SCOPED_TRACE(q.what);
        EXPECT_EQ(build(replaced(kGame, q.from, q.to)), 0) << said;
        EXPECT_EQ(said.find("brn-build-game:"), std::string::npos) << said;
    }
}

// An asset folder that is not there builds nothing.
TEST_F(BuilderChecks, AMissingAssetFolderFailsTheBuild) {
    EXPECT_EQ(build(kGame, "mygame/pictures"), 1) << said;
    EXPECT_NE(said.find("brn-build-game: the asset folder 'mygame/pictures' does not exist"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("is not in the asset folder"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir / "mygame/game.brn"));
}

// An end tag that closes another element than the open one: both tools say
// what the parser says, with the line and the column.
TEST_F(BuilderChecks, BrokenXmlIsToldAlikeByTheBuilderAndThePlayer) {
    const std::string broken = replaced(kGame, "    </Character>\n", "    </Characters>\n");
    const std::string expected = "Error: invalid closing tag name (game.xml, line " +
                                 std::to_string(lineOf(broken, "</Characters>\n  </Characters>")) + ", column 17)";
    EXPECT_EQ(build(broken), 1) << said;
    EXPECT_NE(said.find(expected), std::string::npos) << expected << "\n" << said;
    EXPECT_EQ(said.find("is no field"), std::string::npos) << said;
    const brntest::PlayerOutcome played = brntest::runPlayer(dir.path(), "-fr 2 mygame/game.xml");
    EXPECT_EQ(played.status, 255) << played.log;
    EXPECT_NE(played.log.find(expected), std::string::npos) << expected << "\n" << played.log;
}

// The player runs a game's scripts under their names: a script that does
// not load and a handler that fails later are both named by their script,
// not by an object id.
TEST_F(BuilderChecks, ThePlayerNamesTheScriptInALuaError) {
    std::string game = replaced(kGame, "door = 2", "door = = 2");
    game = replaced(game, "<GameScriptLinks><Link parentLink=\"T\" id=\"0\" tableId=\"30\"/>",
                    "<GameScriptLinks><Link parentLink=\"T\" id=\"0\" tableId=\"30\"/>"
                    "<Link parentLink=\"T\" id=\"1\" tableId=\"30\"/>");
    game = replaced(game, "  </Scripts>\n",
                    "    <Script id=\"1\" name=\"Loop\" ScriptType=\"1\" ScriptScript=\"function tick()&lt;br/&gt;"
                    "  missing()&lt;br/&gt;end&lt;br/&gt;registerEventHandler('mainLoop', 'tick')\"/>\n  </Scripts>\n");
    ASSERT_EQ(build(game), 0) << said;
    const brntest::PlayerOutcome played = brntest::runPlayer(dir.path(), "-fr 3 mygame/game.brn");
    ASSERT_EQ(played.status, 0) << played.log;
    EXPECT_NE(played.log.find("Failed to run string in Lua: [string \"Scripts[Main]\"]:2: unexpected symbol near '='"),
              std::string::npos)
        << played.log;
    EXPECT_NE(played.log.find("[string \"Scripts[Loop]\"]:2: attempt to call a nil value (global 'missing')"),
              std::string::npos)
        << played.log;
    EXPECT_EQ(played.log.find("(0,30)"), std::string::npos) << played.log;
    EXPECT_EQ(played.log.find("(1,30)"), std::string::npos) << played.log;
}

// The Lua of an action part and of a condition's setting that fail as the
// game runs them are named by where they stand, not by an object id.
TEST_F(BuilderChecks, ThePlayerNamesActionPartAndConditionLuaByWhereItStands) {
    std::string game = replaced(kGame, "lit = true", "missing()");
    game = replaced(game, "return not lit", "return nothing.here");
    // The game starts with the lamp's action, whose last part asks the condition.
    game = replaced(game, "tableId=\"4\"/>\n    <GameLanguages>",
                    "tableId=\"4\"/><GameStartAction parentLink=\"F\" id=\"0\" tableId=\"7\"/>\n    <GameLanguages>");
    game = replaced(game, "<Link parentLink=\"T\" id=\"6\" tableId=\"8\"/>",
                    "<Link parentLink=\"T\" id=\"6\" tableId=\"8\"/><Link parentLink=\"T\" id=\"7\" tableId=\"8\"/>");
    game = replaced(game, "  </ActionParts>\n",
                    "    <ActionPart id=\"7\" order=\"7\" ActionPartCommand=\"140\"><ActionPartLink parentLink=\"F\" "
                    "id=\"0\" tableId=\"10\"/></ActionPart>\n  </ActionParts>\n");
    ASSERT_EQ(build(game), 0) << said;
    EXPECT_EQ(said.find("brn-build-game:"), std::string::npos) << said;
    const brntest::PlayerOutcome played = brntest::runPlayer(dir.path(), "-fr 3 mygame/game.brn");
    ASSERT_EQ(played.status, 0) << played.log;
    EXPECT_NE(played.log.find("[string \"Actions[Light] part 1\"]:1: attempt to call a nil value (global 'missing')"),
              std::string::npos)
        << played.log;
    EXPECT_NE(played.log.find("[string \"Conditions[Dark] setting 1\"]:1: attempt to index a nil value (global "
                              "'nothing')"),
              std::string::npos)
        << played.log;
    EXPECT_EQ(played.log.find("(8,"), std::string::npos) << played.log;
    EXPECT_EQ(played.log.find("(10,"), std::string::npos) << played.log;
}

// A link to no object is logged once as the game loads, with the field that
// holds it, however often the player reads the field afterwards.
TEST_F(BuilderChecks, ThePlayerLogsALinkThatLeadsNowhereOnce) {
    ASSERT_EQ(
        build(replaced(kGame, "<CharacterFont parentLink=\"F\" id=\"0\"", "<CharacterFont parentLink=\"F\" id=\"7\"")),
        0)
        << said;
    const brntest::PlayerOutcome played = brntest::runPlayer(dir.path(), "-fr 20 mygame/game.brn");
    ASSERT_EQ(played.status, 0) << played.log;
    const std::string line = "CharacterFont of Character 'Hero' (0,0) names (3,7), which does not exist";
    const size_t first = played.log.find(line);
    EXPECT_NE(first, std::string::npos) << played.log;
    EXPECT_EQ(played.log.find(line, first + 1), std::string::npos) << played.log;
}

// mygame/game.xml played as it is: its picture comes from mygame/assets, as
// in the game the builder makes; the log says where the player looks.
TEST_F(BuilderChecks, AProjectPlayedFromItsXmlFindsItsFilesInItsAssetFolder) {
    brntest::writeBytes(dir / "mygame/game.xml", kGame);
    const brntest::PlayerOutcome played =
        brntest::runPlayer(dir.path(), "-fr 3 -ss '" + (dir / "shot.png") + "' mygame/game.xml");
    ASSERT_EQ(played.status, 0) << played.log;
    EXPECT_EQ(brntest::PngPixel(dir / "shot.png", 160, 20) & 0xFFFFFF, 0xFF0000u) << played.log;
    EXPECT_NE(played.log.find("The files the game names are looked for in " + (dir / "mygame") + " and then in " +
                              (dir / "mygame/assets")),
              std::string::npos)
        << played.log;
    EXPECT_EQ(played.log.find("could not be opened"), std::string::npos) << played.log;

    // Without the folder the picture is missing, and the log says where the
    // player looked.
    std::filesystem::rename(dir / "mygame/assets", dir / "mygame/media");
    const brntest::PlayerOutcome elsewhere = brntest::runPlayer(dir.path(), "-fr 3 mygame/game.xml");
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.log;
    EXPECT_NE(elsewhere.log.find("The files the game names are looked for in " + (dir / "mygame") +
                                 " (it has no folder assets)"),
              std::string::npos)
        << elsewhere.log;
    EXPECT_NE(elsewhere.log.find("pics/hall.svg could not be opened"), std::string::npos) << elsewhere.log;
}

// On a terminal (here the pseudo-terminal of util-linux's script) packing
// shows one line that is rewritten as files are packed and wiped at the end;
// into a file or a pipe nothing of it is written.
TEST_F(BuilderChecks, PackingShowsItsProgressOnATerminalOnly) {
    brntest::writeBytes(dir / "mygame/game.xml", kGame);
    ASSERT_EQ(brntest::runIn(dir.path(), std::string("script -qec \"'") + BRN_BUILD_GAME_EXE +
                                             "' mygame/game.xml mygame/assets mygame/game.brn\" /dev/null"),
              0);
    const std::string shown = brntest::readBytes(dir / "out.txt");
    // The game data and the four assets.
    EXPECT_NE(shown.find("\rpacked 5 of 5 files, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\033[Kwritten: mygame/game.brn"), std::string::npos) << shown;
    ASSERT_EQ(build(kGame), 0);
    EXPECT_EQ(said, "written: mygame/game.brn\n");
}

// A string in a script is no file name: a file of the game that only a
// script's text mentions stays in the game.
TEST_F(BuilderChecks, ExtractingTakesOutTheFilesTheGameNamesAndNoOthers) {
    std::filesystem::create_directories(dir / "mygame/assets/notes");
    brntest::writeBytes(dir / "mygame/assets/notes/secret.txt", "only a script mentions me");
    ASSERT_EQ(build(replaced(kGame, "door = 2", "door = 2&lt;br/&gt;print('notes/secret.txt')")), 0) << said;
    ASSERT_EQ(brntest::runIn(dir.path(), std::string("'") + BRN_EXTRACT_GAME_EXE + "' mygame/game.brn extracted"), 0)
        << brntest::readBytes(dir / "out.txt");
    for (const char* named : {"pics/hall.svg", "pics/icon.svg", "fonts/DejaVuSans.ttf", "music/theme.ogg", "game.pkf"})
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string("extracted/") + named))) << named;
    EXPECT_EQ(brntest::readBytes(dir / "extracted/pics/hall.svg"),
              brntest::readBytes(dir / "mygame/assets/pics/hall.svg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "extracted/notes/secret.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "extracted/notes"));
}

}  // namespace
