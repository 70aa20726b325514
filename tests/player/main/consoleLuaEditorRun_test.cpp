// The console's Lua Execute editor in the real player under Xvfb, with the
// Lua language service: the game's controller.lua opens the console and its
// tab through "createEvent", and types its text through the window system
// (a pushed key event carries no text): "game." lists the game object's
// members under the caret, a member picked with Tab runs with Return, a
// missing "end" is underlined in the warning colour, and a text that fails
// while it runs joins the history.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/owndisplay.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

std::string luaEditorProject() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Console Lua\" GameCompanyName=\"Tests\">\n"
           "<GameWindowResolution x=\"640\" y=\"400\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>\n"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"/></Scenes>\n"
           "</BrennacAdventure>\n";
}

// Each step runs at its frame; `note` writes what the script saw, `typed`
// notes whether the typing program ran.
std::string luaEditorController(const std::string& steps) {
    return brntest::frameStepController("function key(k) createEvent(10, 0, 0, k, 0) createEvent(11, 0, 0, k, 0) end\n"
                                        "function typed(s) note('typed ' .. tostring(os.execute(\"'" BRN_TEST_TYPE_EXE
                                        "' '\" .. s .. \"'\"))) end\n",
                                        steps);
}

std::string step(int frame, const std::string& what) {
    return "steps[" + std::to_string(frame) + "] = function() " + what + " end\n";
}

// Tab opens the console; its eleventh side tab, 16 pixels apart from 103 on,
// is Lua Execute, whose input takes the focus.
const std::string kOpenLuaExecute = step(4, "key(9)") + step(6, "click(140, " + std::to_string(103 + 11 * 16) + ")");

bool near(unsigned pixel, unsigned rgb, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> (16 - shift)) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

// Pixels of the screenshot inside the box close to the colour (0xRRGGBB).
int countNear(const brntest::PngImage& shot, int x0, int y0, int x1, int y1, unsigned rgb, int tolerance = 12) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += near(shot.Pixel(x, y), rgb, tolerance);
    return n;
}

// Where the list's first row, selected, lies under the first line of the
// input, and that line itself; the selected row's blue (#2f6fe0) as the
// translucent list draws it over the window.
constexpr int kRowX0 = 300, kRowY0 = 111, kRowX1 = 540, kRowY1 = 125;
constexpr int kLineX0 = 250, kLineY0 = 92, kLineX1 = 530, kLineY1 = 110;
constexpr unsigned kSelected = 0x295eb9, kWarning = 0xcca700;

class ConsoleLuaEditorRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game");
        brntest::writeBytes(dir / "game/game.xml", luaEditorProject());
    }
    // The typing program's key presses go to the player's window and count
    // on its focus, which another test's window on the shared display would
    // take: the player gets a server of its own.
    brntest::PlayerOutcome play(const std::string& steps, int frames, const std::string& shot) {
        brntest::writeBytes(dir / "game/controller.lua", luaEditorController(steps));
        return brntest::runPlayer(dir.path(), "-fr " + std::to_string(frames) + " -ss " + shot + " game.xml",
                                  dir / "game", brntest::ownDisplayPrefix(400, "640x400x24"));
    }
    std::string seen() { return brntest::readBytes(dir / "game/seen.txt"); }
    brntest::TempDir dir{"brn_console_lua_editor_run"};
};

TEST_F(ConsoleLuaEditorRun, GameDotListsItsMembersUnderTheCaret) {
    const brntest::PlayerOutcome r = play(kOpenLuaExecute + step(9, "typed('game.')"), 16, "list.png");
    ASSERT_EQ(r.status, 0) << r.log;
    ASSERT_EQ(seen(), "typed true\n") << r.log;
    const brntest::PngImage shot(dir / "game/list.png");
    EXPECT_GT(countNear(shot, kRowX0, kRowY0, kRowX1, kRowY1, kSelected), 500) << "the selected first row";
}

// "GameN" moves the selection to the member GameName, Tab puts it in, Return
// runs the line; then a missing "end" is underlined and the list is gone.
TEST_F(ConsoleLuaEditorRun, APickedMemberRunsAndAMissingEndIsUnderlined) {
    const std::string steps = kOpenLuaExecute + step(9, "typed('consoleSaw = game.GameN')") + step(12, "key(9)") +
                              step(14, "key(13)") + step(17, "note('saw ' .. tostring(consoleSaw))") +
                              step(18, "typed('if consoleSaw then ')");
    const brntest::PlayerOutcome r = play(steps, 24, "underline.png");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(seen(), "typed true\nsaw Console Lua\ntyped true\n") << r.log;
    const brntest::PngImage shot(dir / "game/underline.png");
    EXPECT_GT(countNear(shot, kLineX0, kLineY0, kLineX1, kLineY1, kWarning), 5) << "the warning underline";
    EXPECT_EQ(countNear(shot, kRowX0, kRowY0, kRowX1, kRowY1, kSelected), 0) << "no list open";
}

// A text that fails while it runs still ran: the input is emptied and the
// text joins the history, where Up finds it again.
TEST_F(ConsoleLuaEditorRun, ATextThatFailsWhileItRunsJoinsTheHistory) {
    const std::string up = "key(1073741906)";
    const std::string steps =
        kOpenLuaExecute + step(8, "count = 0") + step(9, "typed('count = count + 1 error \"on purpose\"')") +
        step(12, "key(13)") + step(14, "typed('ran = true')") + step(17, "key(13)") + step(19, up) + step(21, up) +
        step(23, "key(13)") + step(26, "note('count ' .. tostring(count) .. ' ran ' .. tostring(ran))");
    const brntest::PlayerOutcome r = play(steps, 30, "history.png");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(seen(), "typed true\ntyped true\ncount 2 ran true\n") << r.log;
    EXPECT_NE(r.log.find("on purpose"), std::string::npos) << r.log;
}

}  // namespace
