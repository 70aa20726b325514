// The script library's names over scene objects, played by the real player
// under Xvfb: a scene object's particle system, a movie on an object with
// its end callback, the scene matrix, an object tween, skipping a cutscene
// and the selected savegame, each called from the game's controller.lua.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "colourRoom.h"

namespace {

// Green at (100, 80) and red at (120, 100), both 40 x 40, over blue; the
// red object shows a particle system; the start action is a cutscene that
// waits on a condition that never comes true, then a hooked comment.
std::string project() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Library\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameStartAction parentLink=\"F\" id=\"0\" tableId=\"7\"/></Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.svg\"/>"
           "<SceneObjects><Link parentLink=\"T\" id=\"0\" tableId=\"6\"/><Link parentLink=\"T\" id=\"1\" "
           "tableId=\"6\"/></SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\">"
           "<Object id=\"0\" name=\"Green\"><ObjectSprite parentLink=\"T\" id=\"0\" tableId=\"13\"/></Object>"
           "<Object id=\"1\" name=\"Red\"><ObjectSprite parentLink=\"T\" id=\"1\" tableId=\"13\"/>"
           "<ObjectComponents><Link parentLink=\"T\" id=\"0\" tableId=\"43\"/></ObjectComponents></Object>"
           "</Objects>\n"
           "<Sprites tableId=\"13\">" +
           brntest::ColourSprite(0, "green.png", 100, 80) + brntest::ColourSprite(1, "red.png", 120, 100) +
           "</Sprites>\n"
           "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"Gate\" ConditionIsVariable=\"T\" "
           "ConditionValue=\"F\"/></Conditions>\n"
           "<ParticleContainers tableId=\"23\"><ParticleContainer id=\"0\" name=\"Smoke\" "
           "ParticleContainerSettings=\"{creationRate = 1, maximum = 4}\"/></ParticleContainers>\n"
           "<Components tableId=\"43\"><Component id=\"0\" name=\"Smoke\" ComponentType=\"2\" "
           "ComponentData=\"{'pt':0}\"><ComponentLinks><Link parentLink=\"F\" id=\"0\" tableId=\"23\"/>"
           "</ComponentLinks></Component></Components>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/><Link parentLink=\"T\" id=\"1\" tableId=\"8\"/>"
           "<Link parentLink=\"T\" id=\"2\" tableId=\"8\"/><Link parentLink=\"T\" id=\"3\" tableId=\"8\"/>"
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">"
           "<ActionPart id=\"0\" name=\"Begin\" order=\"0\" ActionPartCommand=\"144\" ActionPartInt=\"0\"/>"
           "<ActionPart id=\"1\" name=\"Gate\" order=\"1\" ActionPartCommand=\"165\" ActionPartInt=\"1\">"
           "<ActionPartLink parentLink=\"F\" id=\"0\" tableId=\"10\"/></ActionPart>"
           "<ActionPart id=\"2\" name=\"End\" order=\"2\" ActionPartCommand=\"144\" ActionPartInt=\"1\"/>"
           "<ActionPart id=\"3\" name=\"After\" order=\"3\" ActionPartCommand=\"170\"/>"
           "</ActionParts>\n"
           "</BrennacAdventure>\n";
}

// Frame by frame: what each name gives is printed to the log. Then the run
// waits for the movie to end (its decoder runs on a thread of its own, at
// most the run's frames), and the game stands still for the screenshot, the
// frames left unpaced.
const char* kController =
    "frames, endedAt = 0, nil\n"
    "function after(part) print('after the cutscene at frame ' .. frames) return true end\n"
    "system.registerActionPartHook(170, 'after')\n"
    "function ended() print('movie ended at frame ' .. frames) endedAt = frames end\n"
    "function onLoop() frames = frames + 1\n"
    "  if endedAt and frames == endedAt + 2 then\n"
    "    system.pauseEngineUpdate = true\n"
    "    game.GameLimitFramerate = 0\n"
    "  end\n"
    "  local red, green = getObject('Objects[Red]'), getObject('Objects[Green]')\n"
    "  if frames == 2 then\n"
    "    local p = graphics.getParticles(red)\n"
    "    print('particles ' .. tostring(p ~= nil) .. ' same ' .. tostring(p == graphics.getParticles(red)) ..\n"
    "          ' none ' .. tostring(graphics.getParticles(green) == nil))\n"
    "    p.creationRate = 3\n"
    "    p:update()\n"
    "    graphics.matrix1 = {1, 0, 0, 0, 1, 0, -100, 0, 1}\n"
    "    graphics.matrix1 = {1, 'x'}\n"
    "    print('matrix ' .. #graphics.matrix1 .. ' ' .. graphics.matrix1[7])\n"
    "    print('scene particles ' .. tostring(graphics.getParticles(getObject('Scenes[Hall]')) == nil))\n"
    "    startObjectTween(green, 1, {ObjectVisibility = 0})\n"
    "    print('movie ' .. tostring(graphics.playObjectMovie(red, 'brnpath:clip.mkv', false, 1, {x = 60, y = -80}, "
    "ended)))\n"
    "    print('bad callback ' .. tostring(pcall(graphics.playObjectMovie, red, 'brnpath:clip.mkv', false, 1, nil, "
    "5)))\n"
    "    print('no movie ' .. tostring(graphics.playObjectMovie(green, 'missing.mkv', false, 1, nil, ended)))\n"
    "    print('cutscene before ' .. tostring(game.GameCutsceneAction ~= emptyObject))\n"
    "    print('selected ' .. system.selectedSavegame)\n"
    "    system.selectedSavegame = 3\n"
    "    print('selected ' .. system.selectedSavegame)\n"
    "  elseif frames == 4 then\n"
    "    system.skipCutscene()\n"
    "    print('cutscene skipped ' .. tostring(game.GameCutsceneAction == emptyObject))\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'onLoop')\n";

class ScriptLibraryRun : public ::testing::Test {
protected:
    void SetUp() override {
        brntest::WriteColourRoom(dir);
        ASSERT_FALSE(HasFatalFailure());
        // A fifth of a second of yellow.
        brntest::WriteYellowClip(dir / "game/clip.mkv");
        ASSERT_FALSE(HasFatalFailure());
        brntest::writeBytes(dir / "game/game.xml", project());
        brntest::writeBytes(dir / "game/controller.lua", kController);
    }
    unsigned pixel(int x, int y) { return brntest::PngPixel(dir / "shot.png", x, y) & 0xFFFFFFu; }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }

    brntest::TempDir dir{"brn_script_library"};
    std::string log;
};

constexpr unsigned kBlue = 0xFF0000u;

TEST_F(ScriptLibraryRun, TheNamesOverSceneObjectsWorkInThePlayer) {
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-fr 600 -ss '" + (dir / "shot.png") + "' game.xml", dir / "game");
    log = r.log;
    ASSERT_EQ(r.status, 0) << log;
    const char* const lines[] = {
        // The object's own system, the same handle each time; none elsewhere.
        "particles true same true none true",
        "scene particles true",
        // A list with a word in it leaves the matrix as it was.
        "graphics.matrix1: entry 2 is no finite number",
        "matrix 9 -100",
        "movie true",
        "bad callback false",
        "no movie false",
        // The cutscene waited on its gate until the skip; the part after it
        // ran in the next frame.
        "cutscene before true",
        "cutscene skipped true",
        "after the cutscene at frame 4",
        "selected -1",
        "selected 3",
    };
    for (const char* line : lines)
        EXPECT_TRUE(logged(line)) << line << "\n" << log;
    EXPECT_FALSE(logged("after the cutscene at frame 1")) << log;
    // The callback ran once, after the movie's end.
    const size_t ended = log.find("movie ended at frame ");
    EXPECT_NE(ended, std::string::npos) << log;
    EXPECT_EQ(log.find("movie ended at frame ", ended + 1), std::string::npos) << log;
    // The scene's matrix moved its background 100 pixels left: black past
    // it on the right. The green object was tweened to invisible, so blue
    // shows where it stood.
    EXPECT_EQ(pixel(250, 100), 0u) << std::hex << pixel(250, 100) << log;
    EXPECT_EQ(pixel(210, 100), kBlue) << std::hex << pixel(210, 100);
    EXPECT_EQ(pixel(105, 85), kBlue) << std::hex << pixel(105, 85);
}

}  // namespace
