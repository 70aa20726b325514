// The real player starting a game's scripts: its typed-script classes come
// after controller.lua and the Lua definition scripts, with the game's
// characters in place, and their block containers in order-number order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "zorbel/zbCompile.h"

namespace {

const char* kProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameGameName=\"Order\" GameCompanyName=\"Tests\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
    "    <GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>\n"
    "    <GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>\n"
    "  </Game>\n"
    "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
    "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
    "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
    "  <Scripts tableId=\"30\"><Script id=\"0\" name=\"Defs\" ScriptType=\"1\" "
    "ScriptScript=\"print('lua definitions')\"/></Scripts>\n"
    "</BrennacAdventure>\n";

// A block container's stored code: one class whose static constructor says
// which it is.
std::string classCode(const std::string& name) {
    const std::string source = "class " + name + " {\n  static {\n    Debug.Print(\"class " + name +
                               "\");\n  }\n}\n";
    VariablesStack stack;
    CompileResult compiled = CompileResult::LoadCode(source, stack);
    EXPECT_TRUE(stack.messages.empty()) << name;
    const std::string code = "#" + compiled.SaveZB();
    compiled.DeleteDefinitions();
    return code;
}

}  // namespace

TEST(ClassOrderRun, TypedClassesLoadAfterTheLuaDefinitionsInOrderNumberOrder) {
    brntest::TempDir dir{"brn_classorder"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "base.xml", kProject);
    brntest::writeBytes(dir / "game/controller.lua", "print('controller')\n");
    RegisterTypeKeywords();
    TBrennacGame db;
    ASSERT_TRUE(db.Load(wxFileName(wxString(dir / "base.xml")), wxString(), eSaveGameNo, eLoadingWhole, nullptr,
                        nullptr, nullptr));
    // Made first, ordered last.
    const struct {
        const char* name;
        int order;
    } containers[] = {{"Third", 30}, {"First", 10}, {"Second", 20}};
    for (const auto& c : containers) {
        TBrnObjRef container = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
        container.GetObjectPointer()->SetValue(903, classCode(c.name).c_str(), eSendNever);
        container.GetObjectPointer()->SetOrder(c.order);
    }
    ASSERT_TRUE(db.SaveDataGame(wxFileName(wxString(dir / "game/game.xml")), nullptr));

    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-ll info -fr 3 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    size_t at = 0;
    for (const char* line : {": controller", ": lua definitions", ": class First", ": class Second", ": class Third"}) {
        const size_t found = r.log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " not after position " << at << "\n" << r.log;
        if (found != std::string::npos)
            at = found;
    }
}
