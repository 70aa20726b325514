// The graphical console in the real player under Xvfb, driven by the test
// game's controller.lua through "createEvent": Tab opens the "Console"
// dialog in the player's own skin, its side tabs are clicked, Savegames
// writes a new savegame into the -sp folder, Lua Errors opens on the first
// recorded error, "display waysystem" draws the way system once Tab has
// closed the console again; a compiled game opens no console at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/gamebuilder.h"
#include "base/wxfilename.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

std::string cpt(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }
std::string clink(const char* field, int id, int table, bool parent = false) {
    return std::string("<") + field + " parentLink=\"" + (parent ? "T" : "F") + "\" id=\"" + std::to_string(id) +
           "\" tableId=\"" + std::to_string(table) + "\"/>";
}
std::string clinks(const char* field, std::initializer_list<int> ids, int table) {
    std::string out = std::string("<") + field + ">";
    for (int id : ids)
        out += clink("Link", id, table, true);
    return out + "</" + field + ">";
}

// 640 x 400, two scenes; the Hall has a way system in its lower right
// corner, outside the dialog; values, a condition and an item.
std::string consoleGuiProject() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Console GUI\" GameCompanyName=\"Tests\">\n"
           "<GameWindowResolution x=\"640\" y=\"400\"/>\n" +
           clink("GameFirstCharacter", 0, 0) + clink("GameFirstScene", 0, 4) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           clink("CharacterStartScene", 0, 4) +
           "<CharacterStartPos x=\"600\" y=\"380\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\">" +
           clinks("SceneObjects", {0}, 6) + clinks("SceneWaySystems", {0}, 29) + clink("SceneCurrentWaySystem", 0, 29) +
           clinks("SceneValues", {0}, 20) + clinks("SceneConditions", {0}, 10) +
           "</Scene><Scene id=\"1\" name=\"Cellar\"/></Scenes>\n"
           "<WaySystems tableId=\"29\"><WaySystem id=\"0\" name=\"Floor\"><WaySystemBorder>" +
           cpt(560, 340) + cpt(636, 340) + cpt(636, 396) + cpt(560, 396) +
           "</WaySystemBorder></WaySystem></WaySystems>\n"
           "<Objects tableId=\"6\"><Object id=\"0\" name=\"Key\" ObjectIsItem=\"T\"/></Objects>\n"
           "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"Lit\" ConditionIsVariable=\"T\" "
           "ConditionValue=\"F\"/></Conditions>\n"
           "<Values tableId=\"20\"><Value id=\"0\" name=\"Score\" ValueInt=\"3\"/>"
           "<Value id=\"1\" name=\"Coins\" ValueInt=\"-12\"/></Values>\n"
           "</BrennacAdventure>\n";
}

// Each step runs at its frame; `note` writes what the script saw.
std::string consoleGuiController(const std::string& steps) {
    return brntest::frameStepController(
        "function tab() createEvent(10, 0, 0, 9, 0) createEvent(11, 0, 0, 9, 0) end\n"
        "failed = false\n"
        "function failOnce() if not failed then failed = true error('planned failure') end end\n"
        "registerEventHandler('mainLoop', 'failOnce')\n",
        steps);
}

// Where the parts of the dialog lie in the 640 x 400 window: the dialog is
// centred, its side tabs are stacked on its left, 16 pixels apart.
constexpr int kTabX = 140;
int tabY(int index) { return 103 + index * 16; }
const char* kSavegamesNew = "click(230, 103)";  // the first row of the list
const char* kSaveButton = "click(506, 155)";
const char* kWaysystemBox = "click(211, 135)";  // the Overview's first check box

int redOf(unsigned pixel) { return static_cast<int>(pixel & 0xFF); }
int greenOf(unsigned pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
int blueOf(unsigned pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
std::string clickTab(int index) { return "click(" + std::to_string(kTabX) + ", " + std::to_string(tabY(index)) + ")"; }
std::string at(int frame, const std::string& what) {
    return "steps[" + std::to_string(frame) + "] = function() " + what + " end\n";
}

class ConsoleGuiRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game");
        brntest::writeBytes(dir / "game/game.xml", consoleGuiProject());
    }
    brntest::PlayerOutcome play(const std::string& steps, int frames, const std::string& shot,
                                const std::string& game = "game.xml", const std::string& options = "") {
        brntest::writeBytes(dir / "game/controller.lua", consoleGuiController(steps));
        return brntest::runPlayer(dir.path(), options + "-fr " + std::to_string(frames) + " -ss " + shot + " " + game,
                                  dir / "game");
    }
    brntest::TempDir dir{"brn_console_gui_run"};
};

TEST_F(ConsoleGuiRun, SavegamesAndErrorsInTheDialog) {
    const brntest::PlayerOutcome r =
        play(at(4, "tab()") + at(6, clickTab(14)) + at(9, kSavegamesNew) + at(12, kSaveButton) + at(15, clickTab(13)),
             20, "errors.png");
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string shot = dir / "game/errors.png";
    // The dialog's face in the skin's colour (#2b2d31).
    const unsigned face = brntest::PngPixel(shot, 100, 200);
    EXPECT_EQ(face & 0xFFFFFFu, 0x312d2bu) << std::hex << face;
    // "<new>" and Save left savegame 0 in the -sp folder.
    EXPECT_TRUE(std::filesystem::exists(dir / "sp/Savegames/savegame00.dat")) << r.log;
    // Lua Errors opened on its first row: the selected row's blue.
    const unsigned row = brntest::PngPixel(shot, 250, 103);
    EXPECT_GT(blueOf(row), 110) << std::hex << row;
    EXPECT_GT(blueOf(row), redOf(row) + 60) << std::hex << row;
    EXPECT_NE(r.log.find("planned failure"), std::string::npos);
}

TEST_F(ConsoleGuiRun, WaySystemShownAfterTabCloses) {
    const brntest::PlayerOutcome r = play(at(4, "tab()") + at(7, kWaysystemBox) + at(10, "tab()"), 14, "way.png");
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string shot = dir / "game/way.png";
    bool green = false;
    for (int x = 556; x <= 564 && !green; ++x) {
        const unsigned p = brntest::PngPixel(shot, x, 370);
        green = greenOf(p) > 150 && redOf(p) < 100 && blueOf(p) < 100;
    }
    EXPECT_TRUE(green) << "the way system's border";
    EXPECT_EQ(brntest::PngPixel(shot, 100, 200) & 0xFFFFFFu, 0u) << "Tab closed the dialog";
}

// The Conditions tab comes with the data-object panels: a condition picked
// and "true" clicked is seen by the script.
TEST_F(ConsoleGuiRun, ConditionSetFromItsTab) {
    // Rows of the Conditions tab: the search field, "current scene only",
    // then the list; "true" and "false" beside it.
    const std::string steps = at(4, "tab()") + at(6, clickTab(6)) + at(9, "click(240, 139)") +
                              at(12, "click(491, 101)") +
                              "steps[18] = function() note('lit ' .. tostring(getObject('Conditions[Lit]')."
                              "ConditionValue)) end\n";
    const brntest::PlayerOutcome r = play(steps, 20, "conditions.png");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(brntest::readBytes(dir / "game/seen.txt"), "lit true\n") << r.log;
}

TEST_F(ConsoleGuiRun, ACompiledGameOpensNoConsole) {
    TGameBuildOptions options;
    options.project = wxFileName(wxString(dir / "game/game.xml"));
    options.output = wxFileName(wxString(dir / "game/game.brn"));
    options.password = L"BROKT8QUENS3";
    ASSERT_TRUE(brnBuildGame(options));
    const brntest::PlayerOutcome r = play(at(4, "tab()"), 10, "compiled.png", "game.brn", "-cl ");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("planned failure"), std::string::npos) << "controller.lua ran";
    const std::string shot = dir / "game/compiled.png";
    EXPECT_EQ(brntest::PngPixel(shot, 100, 200) & 0xFFFFFFu, 0u);
    EXPECT_EQ(brntest::PngPixel(shot, 320, 200) & 0xFFFFFFu, 0u);
}

}  // namespace
