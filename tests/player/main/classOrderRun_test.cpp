// The real player starting a game's scripts: its typed-script classes come
// after controller.lua and the Lua definition scripts, with the game's
// characters in place, and their block containers in order-number order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <utility>
#include <vector>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/zorbelcode.h"

namespace {

const char* kProject = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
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

// A class whose static constructor says which it is.
std::string classSource(const std::string& name) {
    return "class " + name + " {\n  static {\n    Debug.Print(\"class " + name + "\");\n  }\n}\n";
}

}  // namespace

TEST(ClassOrderRun, TypedClassesLoadAfterTheLuaDefinitionsInOrderNumberOrder) {
    brntest::TempDir dir{"brn_classorder"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "base.xml", kProject);
    brntest::writeBytes(dir / "game/controller.lua", "print('controller')\n");
    // Made first, ordered last.
    std::vector<std::pair<std::string, int>> codes;
    // The list order differs from the number order on purpose of the check: if classes loaded in
    // list order, Third would print first and the last search would fail.
    for (const auto& [name, order] : {std::pair<const char*, int>{"Third", 30}, {"First", 10}, {"Second", 20}}) {
        codes.emplace_back(brntest::StoredZorbelCode(classSource(name)), order);
        // An empty string means the class source gave no code, so the test stops before it saves a
        // game without it.
        ASSERT_FALSE(codes.back().first.empty()) << name;
    }
    ASSERT_TRUE(brntest::SaveWithCode(dir / "base.xml", dir / "game/game.xml", codes));

    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-ll info -fr 3 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    size_t at = 0;
    // Each search starts where the previous text was found, so a text that only occurs earlier
    // counts as missing. After a miss the position stays put and the remaining texts are still
    // checked. The colon and space keep a quoted source line such as print('controller') from
    // matching.
    for (const char* line : {": controller", ": lua definitions", ": class First", ": class Second", ": class Third"}) {
        const size_t found = r.log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " not after position " << at << "\n" << r.log;
        if (found != std::string::npos)
            at = found;
    }
}
