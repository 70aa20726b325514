// A game whose compiled script reads data.json from the game's folder, works
// on it with Json, Regex, strings, DateTime and vec2 and writes result.txt
// there; its tries to read /etc/hostname, to write ../x and to load a
// library from outside are refused in the log; after its query over the
// physics world the next class still creates a body. Played by the real
// program. (A failing callback inside a query is trapped: see the physics
// suite, whose world holds fixtures; scripts cannot give one a shape.)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/gamebuilder.h"
#include "testutil/tinyproject.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

namespace {

const std::string kProject = brntest::oneRoomProject("Library Game");

const char* kScript =
    "class LibQuery : b2QueryCallback { bool ReportFixture(b2Fixture f) { int[] a = [1]; a[2] = 0; return true; } }\n"
    "class LibGame {\n"
    "  static {\n"
    "    JsonDocument doc = Json.Parse(File.ReadAllText(\"data.json\"));\n"
    "    string name = doc.GetString(\"name\").Trimmed;\n"
    "    string items = doc.GetString(\"items\");\n"
    "    Regex digits = new Regex(\"[0-9]+\", \"g\");\n"
    "    string masked = digits.Replace(items, \"#\");\n"
    "    string[] parts = items.Split(\",\");\n"
    "    DateTime day = DateTime.AddDays(DateTime(2024, 2, 28), 1);\n"
    "    vec2 v = vec2(3.0, 4.0);\n"
    "    string text = name.Uppercased + \"|\" + masked + \"|\" + parts.Len.ToString() + \"|\" + day.Month.ToString() "
    "+ \"-\" + day.Day.ToString() + \"|\" + vec2.Distance(vec2(0.0, 0.0), v).ToString();\n"
    "    File.WriteAllText(\"result.txt\", text);\n"
    "    string host = File.ReadAllText(\"/etc/hostname\");\n"
    "    File.WriteAllText(\"../x\", \"escaped\");\n"
    "    DynLib lib = DynLib.Load(\"../lib/outside.so\");\n"
    "    b2World w = b2World.Instance;\n"
    "    b2Body b = w.CreateBody(b2BodyDef());\n"
    "    b.Type = b2BodyType.DynamicBody;\n"
    "    w.QueryAABB(new LibQuery(), b2AABB(vec2(-100.0, -100.0), vec2(100.0, 100.0)));\n"
    "  }\n"
    "}\n"
    "class LibAfter {\n"
    "  static {\n"
    "    b2World w = b2World.Instance;\n"
    "    b2Body b = w.CreateBody(b2BodyDef());\n"
    "    if (b != null && w.BodyCount >= 2) { File.WriteAllText(\"after.txt\", \"body \" + w.BodyCount.ToString()); }\n"
    "  }\n"
    "}\n";

std::string Emit(const std::string& source) {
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

TEST(ZorbelLibraryGame, TheGamesScriptUsesTheLibraryInsideItsFolder) {
    brntest::TempDir dir{"brn_zblibgame"};
    const std::filesystem::path game = dir / "game";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(dir / "lib");
    brntest::writeBytes(game / "game.xml", kProject);
    brntest::writeBytes(game / "data.json", "{\"name\": \"  Brennac \", \"items\": \"a1,b22,c333\"}");
    brntest::writeBytes(dir / "lib/outside.so", "not a library");
    TBrennacGame db;
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(game / "game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, nullptr, nullptr));
    TBrnObjRef code = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    code.GetObjectPointer()->SetValue(903, Emit(kScript).c_str(), eSendNever);
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(game / "code.xml")), nullptr));
    TGameBuildOptions options;
    options.project = wxFileName(wxString(game / "code.xml"));
    options.output = wxFileName(wxString(game / "code.brn"));
    options.password = L"BROKT8QUENS3";
    ASSERT_TRUE(brnBuildGame(options));

    // The player's temp folder inside the scratch folder, so that ../x (the
    // scratch folder itself) lies outside every folder scripts may reach.
    std::filesystem::create_directories(dir / "tmp");
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-fr 5 code.brn", game.string(), "TMPDIR='" + (dir / "tmp") + "'");
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_EQ(brntest::readBytes(game / "result.txt"), "BRENNAC|a#,b#,c#|3|2-29|5") << r.log;
    EXPECT_NE(r.log.find("script path refused: /etc/hostname"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("script path refused: ../x"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("script path refused: ../lib/outside.so"), std::string::npos) << r.log;
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    // The world takes a body after the query, in the next class.
    EXPECT_EQ(brntest::readBytes(game / "after.txt"), "body 2") << r.log;
}
