// A crowded scene drawn by the real player under Xvfb, whose pictures the
// renderer sends in runs of one texture: the screenshot must be the one the
// player gave when it drew every picture on its own. The reference picture
// under tests/fixtures/spriteruns/ was taken from the player of that time
// with this very game; Mesa's software renderer draws the same pixels for
// the same draws, so the two are compared exactly.
//
// The scene: a background of gradients; two pictures with fading alpha,
// each shown by several objects so that runs of one texture form, and
// interleaved so that they overlap and break the runs; objects turned,
// scaled, faded and tinted by the scene's lightmap; and the action text of
// the hovered object drawn over the scene's last pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil/fsutil.h"
#include "testutil/owndisplay.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

constexpr int kRunsWidth = 320, kRunsHeight = 200;
const char* kRunsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string runsLink(const char* field, int id, int table) {
    return std::string("<") + field + " parentLink=\"F\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/>";
}

// w x h straight-alpha pixels: colours from the place and the seed, alpha
// falling from the top row down, a clear corner.
std::vector<unsigned char> runsPattern(int w, int h, int seed) {
    std::vector<unsigned char> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(size_t(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>((x * 11 + seed) % 256);
            p[1] = static_cast<unsigned char>((y * 13 + seed * 3) % 256);
            p[2] = static_cast<unsigned char>((x * y + seed * 7) % 256);
            p[3] = static_cast<unsigned char>(x + y < 3 ? 0 : 255 - y * 170 / (h - 1));
        }
    return px;
}

struct RunsObject {
    std::string name;
    const char* picture;  // a.png, b.png, or null for none
    int x, y;
    std::string extra;  // more fields of the object
};

// The scene's objects, the first in the list on top.
std::vector<RunsObject> runsObjects() {
    return {
        {"A0", "a.png", 12, 14, ""},
        {"A1", "a.png", 40, 22, ""},
        {"B0", "b.png", 30, 30, ""},
        {"A2", "a.png", 70, 18, ""},
        {"A3", "a.png", 96, 40, "ObjectLightmapAffected=\"T\""},
        {"A4", "a.png", 128, 30, "ObjectLightmapAffected=\"T\""},
        {"B1", "b.png", 110, 20, "ObjectLightmapAffected=\"T\""},
        {"B2", "b.png", 150, 44, ""},
        {"A5", "a.png", 170, 60, ""},
        {"A6", "a.png", 200, 70, "ObjectLightmapAffected=\"T\""},
        {"A7", "a.png", 230, 90, ""},
        {"B3", "b.png", 250, 100, "ObjectLightmapAffected=\"T\""},
        {"A8", "a.png", 20, 120, ""},
        {"A9", "a.png", 60, 130, "ObjectLightmapAffected=\"T\""},
    };
}

// Turns, scales and fades some objects at the first frame (these fields
// belong to the running game, not to the project).
const char* kRunsScript = "started = false\n"
                          "function onLoop()\n"
                          "  if started then return end\n"
                          "  started = true\n"
                          "  getObject('Objects[A1]').ObjectVisibility = 60\n"
                          "  getObject('Objects[A2]').ObjectRotation = 30\n"
                          "  getObject('Objects[A4]').ObjectRotation = -50\n"
                          "  getObject('Objects[A4]').ObjectScaleX = 1.5\n"
                          "  getObject('Objects[A4]').ObjectScaleY = 1.5\n"
                          "  getObject('Objects[B2]').ObjectVisibility = 45\n"
                          "  getObject('Objects[B2]').ObjectRotation = 75\n"
                          "  getObject('Objects[A6]').ObjectScaleX = 0.6\n"
                          "  getObject('Objects[A7]').ObjectRotation = 200\n"
                          "  getObject('Objects[A7]').ObjectVisibility = 80\n"
                          "  getObject('Objects[A9]').ObjectScaleY = 2\n"
                          "end\n"
                          "registerEventHandler('mainLoop', 'onLoop')\n";

std::string runsProject() {
    std::string links, objects, sprites;
    const std::vector<RunsObject> list = runsObjects();
    for (size_t i = 0; i < list.size(); ++i) {
        const RunsObject& o = list[i];
        const std::string id = std::to_string(i);
        links += "<Link parentLink=\"T\" id=\"" + id + "\" tableId=\"6\"/>";
        objects += "<Object id=\"" + id + "\" name=\"" + o.name + "\" " + o.extra + ">";
        if (o.picture) {
            objects += "<ObjectSprite parentLink=\"T\" id=\"" + id + "\" tableId=\"13\"/>";
            sprites += "<Sprite id=\"" + id + "\" name=\"P" + id + "\"><SpriteSprite name=\"" + o.picture +
                       "\" path=\"pics/" + o.picture + "\"><position x=\"" + std::to_string(o.x) + "\" y=\"" +
                       std::to_string(o.y) + "\"/></SpriteSprite></Sprite>";
        }
        if (o.name == "A2")
            objects += runsLink("ObjectName", 0, 14) +
                       "<ObjectPolygon><Point x=\"70\" y=\"18\"/><Point x=\"104\" "
                       "y=\"18\"/><Point x=\"104\" y=\"44\"/><Point x=\"70\" y=\"44\"/></ObjectPolygon>";
        objects += "</Object>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Runs\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameDrawActionText=\"1\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           runsLink("GameFirstCharacter", 0, 0) + runsLink("GameFirstScene", 0, 4) +
           runsLink("GameActionTextFont", 0, 3) +
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>"
           "<GameLanguages><Link parentLink=\"F\" id=\"0\" tableId=\"18\"/></GameLanguages></Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           runsLink("CharacterStartScene", 0, 4) +
           "</Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\" SceneLightMap=\"pics/light.png\">"
           "<SceneSprite name=\"hall\" path=\"pics/hall.png\"/><SceneObjects>" +
           links +
           "</SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\">" +
           objects +
           "</Objects>\n"
           "<Sprites tableId=\"13\">" +
           sprites +
           "</Sprites>\n"
           "<Texts tableId=\"14\"><Text id=\"0\" name=\"Label\"><TextTextLanguages>"
           "<text Text=\"Runs of one texture\" path=\"\" int=\"0\"/></TextTextLanguages></Text></Texts>\n"
           "<Fonts tableId=\"3\"><Font id=\"0\" name=\"Label\" FontColor=\"65535\" FontTrueTypeFont=\"T\" "
           "FontSize=\"18\" FontTrueTypeFontPath=\"" +
           std::string(kRunsFont) +
           "\"/></Fonts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Setup\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           brntest::xmlText(kRunsScript) +
           "\"/></Scripts>\n"
           "</BrennacAdventure>\n";
}

void writeRunsGame(const brntest::TempDir& dir) {
    std::filesystem::create_directories(dir / "game/pics");
    std::vector<unsigned char> hall(size_t(kRunsWidth) * kRunsHeight * 4), light(hall.size());
    for (int y = 0; y < kRunsHeight; ++y)
        for (int x = 0; x < kRunsWidth; ++x) {
            unsigned char* p = &hall[(size_t(y) * kRunsWidth + x) * 4];
            p[0] = static_cast<unsigned char>(x * 255 / (kRunsWidth - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (kRunsHeight - 1));
            p[2] = static_cast<unsigned char>(128 + (x + y) % 64);
            p[3] = 255;
            // The lightmap: four quarters of different light.
            unsigned char* l = &light[(size_t(y) * kRunsWidth + x) * 4];
            const int quarter = (x >= kRunsWidth / 2 ? 1 : 0) + (y >= kRunsHeight / 2 ? 2 : 0);
            const unsigned char tints[4][3] = {{255, 200, 120}, {120, 220, 255}, {255, 120, 200}, {180, 255, 160}};
            l[0] = tints[quarter][0];
            l[1] = tints[quarter][1];
            l[2] = tints[quarter][2];
            l[3] = 255;
        }
    const unsigned char none[4] = {0, 0, 0, 0};
    ASSERT_TRUE(brntest::WritePng(dir / "game/pics/hall.png", kRunsWidth, kRunsHeight, none, &hall));
    ASSERT_TRUE(brntest::WritePng(dir / "game/pics/light.png", kRunsWidth, kRunsHeight, none, &light));
    const std::vector<unsigned char> a = runsPattern(34, 26, 7), b = runsPattern(22, 38, 150);
    ASSERT_TRUE(brntest::WritePng(dir / "game/pics/a.png", 34, 26, none, &a));
    ASSERT_TRUE(brntest::WritePng(dir / "game/pics/b.png", 22, 38, none, &b));
    brntest::writeBytes(dir / "game/game.xml", runsProject());
    // The mouse comes to rest over A2 at the third frame.
    brntest::writeBytes(dir / "game/controller.lua", "frames = 0\n"
                                                     "function loop()\n"
                                                     "  frames = frames + 1\n"
                                                     "  if frames == 3 then createEvent(0, 90, 30) end\n"
                                                     "end\n"
                                                     "registerEventHandler('mainLoop', 'loop')\n");
}

std::string runsReference() {
    const char* root = std::getenv("BRN_TEST_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/fixtures/spriteruns/crowd.png";
}

TEST(SpriteRunsRun, ACrowdedSceneLooksAsDrawnOnePictureAtATime) {
    brntest::TempDir dir("brn_spriteruns");
    writeRunsGame(dir);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // A server of its own: on the one the suites share, another program's
    // window moves the pointer off A2 and the action text with it.
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-fr 12 -ss shot.png game/game.xml", "", brntest::pointerDisplayPrefix());
    ASSERT_EQ(r.status, 0) << r.log;
    const brntest::PngImage shot(dir / "shot.png"), reference(runsReference());
    ASSERT_TRUE(shot.Ok()) << r.log;
    ASSERT_TRUE(reference.Ok()) << runsReference();
    int differing = 0;
    std::string first;
    for (int y = 0; y < kRunsHeight; ++y)
        for (int x = 0; x < kRunsWidth; ++x)
            if (shot.Pixel(x, y) != reference.Pixel(x, y) && differing++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
    EXPECT_EQ(differing, 0) << "first at " << first << "\n" << r.log;
    // Objects tinted by the lightmap are no characters: drawing them reads no
    // character's field.
    EXPECT_EQ(r.log.find("invalid field"), std::string::npos) << r.log;
}

}  // namespace
