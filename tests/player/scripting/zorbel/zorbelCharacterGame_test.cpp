// A character's typed-script behaviour in a compiled game played by the real
// program: the behaviour component of the character is built with its
// settings, the character as owner and the character's entity, wakes, gets
// every frame's Update, writes the character's data and attaches a second
// behaviour to its character, which wakes and runs too.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/gamebuilder.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

namespace {

const char* kCharacterProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameGameName=\"Behaviour Game\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
    "    <GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>\n"
    "  </Game>\n"
    "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
    "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/><CharacterStartPos x=\"50\" y=\"60\"/>"
    "<CharacterComponents><Link parentLink=\"T\" id=\"0\" tableId=\"43\"/></CharacterComponents>"
    "</Character></Characters>\n"
    "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
    "  <Components tableId=\"43\"><Component id=\"0\" name=\"Pace\" ComponentType=\"8\" "
    "ComponentData=\"{'sh':'Pacer','step':3}\"/></Components>\n"
    "</BrennacAdventure>\n";

const char* kBehaviours =
    "class Echo : CharacterBehaviour {\n"
    "  int calls;\n"
    "  Echo(Character owner, int entity) : CharacterBehaviour(owner, entity) { calls = 0; }\n"
    "  override void Awake() { File.WriteAllText(\"echoawake.txt\", \"awake\"); }\n"
    "  override void Update(float delta) {\n"
    "    calls = calls + 1;\n"
    "    if (calls == 3) { File.WriteAllText(\"echo.txt\", \"echo \" + calls.ToString()); }\n"
    "  }\n"
    "}\n"
    "class Pacer : CharacterBehaviour {\n"
    "  Character hero;\n"
    "  int step;\n"
    "  int frames;\n"
    "  Pacer(Character owner, int entity, int step) : CharacterBehaviour(owner, entity) {\n"
    "    hero = owner; this.step = step; frames = 0;\n"
    "  }\n"
    "  override void Awake() {\n"
    "    File.WriteAllText(\"awake.txt\", \"awake \" + step.ToString() + \" \" + hero.Direction.ToString());\n"
    "  }\n"
    "  override void Update(float delta) {\n"
    "    frames = frames + 1;\n"
    "    if (frames == 5) {\n"
    "      hero.Direction = hero.Direction + step * 10;\n"
    "      hero.AttachBehaviour(new Echo(hero, ID));\n"
    "    }\n"
    "    if (frames == 10) { File.WriteAllText(\"update.txt\", \"update \" + hero.Direction.ToString()); }\n"
    "  }\n"
    "}\n";

std::string EmitGameCode(const std::string& source) {
    zblib::Game();
    VariablesStack stack;
    CompileResult r = CompileResult::LoadCode(source, stack);
    std::string messages;
    for (const auto& m : stack.messages)
        messages += m.message + "\n";
    EXPECT_TRUE(stack.messages.empty()) << messages;
    const std::string code = r.SaveZB();
    r.DeleteDefinitions();
    EXPECT_FALSE(code.empty());
    return "#" + code;
}

}  // namespace

TEST(ZorbelCharacterGame, ACharactersBehaviourWakesUpdatesAndAttachesAnother) {
    brntest::TempDir dir{"brn_zbcharacter"};
    const std::filesystem::path game = dir / "game";
    std::filesystem::create_directories(game);
    brntest::writeBytes(game / "game.xml", kCharacterProject);
    TBrennacGame db;
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(game / "game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, nullptr, nullptr));
    TBrnObjRef code = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    code.GetObjectPointer()->SetValue(903, EmitGameCode(kBehaviours).c_str(), eSendNever);
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(game / "code.xml")), nullptr));
    TGameBuildOptions options;
    options.project = wxFileName(wxString(game / "code.xml"));
    options.output = wxFileName(wxString(game / "code.brn"));
    options.password = L"BROKT8QUENS3";
    ASSERT_TRUE(brnBuildGame(options));

    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 20 code.brn", game.string());
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    // Built with the component's setting and the character as its owner.
    int step = -1, before = -1, after = -1;
    ASSERT_EQ(std::sscanf(brntest::readBytes(game / "awake.txt").c_str(), "awake %d %d", &step, &before), 2) << r.log;
    EXPECT_EQ(step, 3);
    // Its write of the character's direction stays.
    ASSERT_EQ(std::sscanf(brntest::readBytes(game / "update.txt").c_str(), "update %d", &after), 1) << r.log;
    EXPECT_EQ(after, before + 30);
    // The behaviour it attached to its character (a temporary of the script)
    // wakes, is kept alive by the character and runs each frame too.
    EXPECT_EQ(brntest::readBytes(game / "echoawake.txt"), "awake") << r.log;
    EXPECT_EQ(brntest::readBytes(game / "echo.txt"), "echo 3") << r.log;
}

// A script class on a behaviour base passes its object to the base's
// constructor: the entity id lands where the class reads it, and the class's
// own fields lie past the base's handle and id.
TEST(ZorbelCharacterGame, BehaviourClassesKeepTheBaseFieldsApartFromTheirOwn) {
    const zblib::Run run = zblib::Execute(
        "class Walker : CharacterBehaviour {\n"
        "  int step; string tag;\n"
        "  Walker(Character owner, int entity, int s) : CharacterBehaviour(owner, entity) { step = s; tag = \"w\"; }\n"
        "}\n"
        "class Plain : ObjectBehaviour { int n; Plain(Object owner, int entity) : ObjectBehaviour(owner, entity) { n = "
        "5; } }\n"
        "class P { static int Main() {\n"
        "  Character c = null; Object o = null;\n"
        "  Walker w = new Walker(c, 7, 3); Plain p = new Plain(o, 9);\n"
        "  return w.ID * 10000 + w.step * 1000 + w.tag.Len * 100 + p.ID * 10 + p.n; } }\n");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_EQ(run.result, 73195) << run.log;
}
