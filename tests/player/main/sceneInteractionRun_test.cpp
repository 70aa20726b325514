// The real player driven by a test game's controller.lua under Xvfb: the
// script pushes mouse input through "createEvent", waits (bounded in frames)
// for the states it expects and writes what it saw to a file beside the
// settings. The screenshot shows the list order of the objects and an
// object tinted by a red lightmap; the log holds the action text the Lua
// hook was given while the mouse hovered an object.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/owndisplay.h"

namespace {

const char* kController =
    "frames = 0\n"
    "step = 'start'\n"
    "waited = 0\n"
    "seen = {}\n"
    "function note(s)\n"
    "  seen[#seen + 1] = s\n"
    "  local f = io.open(localAppDir .. 'seen.txt', 'w')\n"
    "  f:write(table.concat(seen, '\\n') .. '\\n') f:close()\n"
    "end\n"
    "lastText = nil\n"
    "function actionText(pos, text)\n"
    "  if text ~= lastText then lastText = text print('action text [' .. text .. ']') end\n"
    "  return text\n"
    "end\n"
    "registerHookFunction('getActionText', 'actionText')\n"
    "clicked = false\n"
    "function knock(part) clicked = true return true end\n"
    "system.registerActionPartHook(170, 'knock')\n"
    "function current()\n"
    "  local o = game.GameCurrentObject\n"
    "  if o == nil or o == emptyObject then return 'none' end\n"
    "  return o:getName()\n"
    "end\n"
    "-- Waits until the test holds, at most 60 frames; then notes and goes on.\n"
    "function waitFor(label, test, nextStep)\n"
    "  waited = waited + 1\n"
    "  if test() then note(label .. ' after ' .. waited) waited = 0 step = nextStep\n"
    "  elseif waited > 60 then note(label .. ' timed out, current ' .. current()) waited = 0 step = nextStep end\n"
    "end\n"
    "function loop()\n"
    "  frames = frames + 1\n"
    "  if step == 'start' and frames >= 3 then\n"
    "    note('unknown type ' .. tostring(createEvent(99, 10, 10)))\n"
    "    note('outside ' .. tostring(createEvent(0, -500, 9999)))\n"
    "    createEvent(0, 150, 130) step = 'red'\n"
    "  elseif step == 'red' then\n"
    "    waitFor('hovered Red', function() return current() == 'Red' end, 'overlap')\n"
    "  elseif step == 'overlap' then\n"
    "    createEvent(0, 130, 110) step = 'green'\n"
    "  elseif step == 'green' then\n"
    "    waitFor('overlap is Green', function() return current() == 'Green' end, 'click')\n"
    "  elseif step == 'click' then\n"
    "    createEvent(1, 130, 110) step = 'knock'\n"
    "  elseif step == 'knock' then\n"
    "    waitFor('clicked', function() return clicked end, 'done')\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'loop')\n";

std::string sprite(int id, const std::string& file, int x, int y) {
    return "<Sprite id=\"" + std::to_string(id) + "\" name=\"Pic" + std::to_string(id) + "\"><SpriteSprite name=\"" +
           file + "\" path=\"pics/" + file + "\"><position x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/></SpriteSprite></Sprite>";
}

std::string square(int x, int y, int size) {
    auto pt = [](int px, int py) {
        return "<Point x=\"" + std::to_string(px) + "\" y=\"" + std::to_string(py) + "\"/>";
    };
    return "<ObjectPolygon>" + pt(x, y) + pt(x + size, y) + pt(x + size, y + size) + pt(x, y + size) +
           "</ObjectPolygon>";
}

std::string object(int id, const std::string& name, int spriteId, const std::string& extra) {
    return "<Object id=\"" + std::to_string(id) + "\" name=\"" + name + "\"><ObjectSprite parentLink=\"T\" id=\"" +
           std::to_string(spriteId) + "\" tableId=\"13\"/>" + extra + "</Object>";
}

std::string project() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Interaction\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameHoldTime=\"5000\" GameDrawActionText=\"1\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameLanguages><Link parentLink=\"T\" id=\"0\" tableId=\"18\"/></GameLanguages></Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\" SceneLightMap=\"pics/light.png\">"
           "<SceneSprite name=\"hall\" path=\"pics/hall.svg\"/>"
           "<SceneObjects><Link parentLink=\"T\" id=\"0\" tableId=\"6\"/><Link parentLink=\"T\" id=\"1\" "
           "tableId=\"6\"/><Link parentLink=\"T\" id=\"2\" tableId=\"6\"/></SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\">" +
           object(0, "Green", 0,
                  square(100, 80, 40) +
                      "<ObjectName parentLink=\"F\" id=\"0\" tableId=\"14\"/>"
                      "<ObjectActions><Link parentLink=\"F\" id=\"0\" tableId=\"7\"/></ObjectActions>") +
           object(1, "Red", 1, square(120, 100, 40)) +
           object(2, "White\" ObjectLightmapAffected=\"T", 2, "<ObjectPosition x=\"250\" y=\"100\"/>") +
           "</Objects>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Knock\" ActionExecutionType=\"7\"><ActionActionParts>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/></ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\"><ActionPart id=\"0\" name=\"Hook\" order=\"0\" ActionPartCommand=\"170\"/>"
           "</ActionParts>\n"
           "<Sprites tableId=\"13\">" +
           sprite(0, "green.png", 100, 80) + sprite(1, "red.png", 120, 100) + sprite(2, "white.png", 200, 60) +
           "</Sprites>\n"
           "<Texts tableId=\"14\"><Text id=\"0\" name=\"GreenName\"><TextTextLanguages>"
           "<text Text=\"Green door\" path=\"\" int=\"0\"/></TextTextLanguages></Text></Texts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "</BrennacAdventure>\n";
}

class SceneInteractionRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game/pics");
        brntest::writeBytes(dir / "game/pics/hall.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
        const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, white[4] = {255, 255, 255, 255};
        ASSERT_TRUE(brntest::WritePng(dir / "game/pics/green.png", 40, 40, green));
        ASSERT_TRUE(brntest::WritePng(dir / "game/pics/red.png", 40, 40, red));
        ASSERT_TRUE(brntest::WritePng(dir / "game/pics/white.png", 40, 40, white));
        // The lightmap: red all over (the white object stands in it).
        ASSERT_TRUE(brntest::WritePng(dir / "game/pics/light.png", 320, 200, red));
        brntest::writeBytes(dir / "game/controller.lua", kController);
    }
    // What controller.lua wrote, wherever the settings folder is.
    std::string seen() {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.path().filename() == "seen.txt")
                return brntest::readBytes(e.path());
        return "";
    }
    unsigned pixel(int x, int y) { return brntest::PngPixel(dir / "shot.png", x, y) & 0xFFFFFFu; }

    brntest::TempDir dir{"brn_interaction"};
};

constexpr unsigned kRed = 0x0000FFu, kGreen = 0x00FF00u, kBlue = 0xFF0000u;

TEST_F(SceneInteractionRun, HoverClickTintAndOrderAsTheScriptSawThem) {
    brntest::writeBytes(dir / "game/game.xml", project());
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-fr 200 -ss shot.png game/game.xml", "", brntest::pointerDisplayPrefix());
    const std::string& log = r.log;
    ASSERT_EQ(r.status, 0) << log;
    const std::string s = seen();
    // Bad calls are refused with a log line.
    EXPECT_NE(s.find("unknown type false"), std::string::npos) << s;
    EXPECT_NE(s.find("outside false"), std::string::npos) << s;
    EXPECT_NE(log.find("there is no event type 99"), std::string::npos) << log;
    EXPECT_NE(log.find("the point (-500, 9999) lies outside the window"), std::string::npos) << log;
    // Hovering names the object under the mouse; where two overlap, the first
    // of the scene's list wins; a click starts its immediate action.
    EXPECT_NE(s.find("hovered Red after"), std::string::npos) << s;
    EXPECT_NE(s.find("overlap is Green after"), std::string::npos) << s;
    EXPECT_NE(s.find("clicked after"), std::string::npos) << s << log;
    // The Lua hook was given the object's name as the action text.
    EXPECT_NE(log.find("action text [Green door]"), std::string::npos) << log;
    // The screenshot: the first of the list on top, the white object tinted
    // red by the lightmap, the background untouched.
    EXPECT_EQ(pixel(122, 102), kGreen);
    EXPECT_EQ(pixel(150, 135), kRed);
    EXPECT_EQ(pixel(215, 75), kRed);
    EXPECT_EQ(pixel(20, 20), kBlue);
}

// The game maker's tint function gets blue, green and red and gives red,
// green and blue back; each channel is trunc(v x 255) modulo 256. The white
// object in the red lightmap is drawn in the colour it gives.
TEST_F(SceneInteractionRun, TheLightmapCallbackGivesRedGreenBlue) {
    brntest::writeBytes(dir / "game/game.xml", project());
    brntest::writeBytes(dir / "game/controller.lua", "function tint(o, b, g, r)\n"
                                                     "  if o:getName() == 'White' then return 1.5, 1, 0 end\n"
                                                     "  return r, g, b\n"
                                                     "end\n"
                                                     "graphics.lightmapCallback('tint')\n");
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 5 -ss shot.png game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    // Red 1.5 gives 382 modulo 256 = 126, green 255, blue 0.
    const unsigned p = pixel(215, 75);
    EXPECT_NEAR(int(p & 0xFFu), 126, 2) << std::hex << p << r.log;
    EXPECT_NEAR(int((p >> 8) & 0xFFu), 255, 2) << std::hex << p;
    EXPECT_NEAR(int((p >> 16) & 0xFFu), 0, 2) << std::hex << p;
    EXPECT_EQ(pixel(20, 20), kBlue);
}

}  // namespace
