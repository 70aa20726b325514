// Scene objects drawn by the real player under Xvfb: each object shows its
// sprite object's picture at the picture's position over the background, the
// first object of the scene's list on top, and an object whose condition is
// not met stays hidden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/tfile.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "colourRoom.h"

namespace {

std::string object(int id, const std::string& name, int spriteId, const std::string& extra = "") {
    return "<Object id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + "<ObjectSprite parentLink=\"T\" id=\"" +
           std::to_string(spriteId) + "\" tableId=\"13\"/>" + extra + "</Object>";
}

std::string project(const std::string& objectsExtra, const std::string& script, const std::string& components = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Objects\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks></Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.svg\"/>"
           "<SceneObjects><Link parentLink=\"T\" id=\"0\" tableId=\"6\"/><Link parentLink=\"T\" id=\"1\" "
           "tableId=\"6\"/></SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\">" +
           object(0, "Green", 0) + object(1, "Red", 1, objectsExtra) +
           "</Objects>\n"
           "<Sprites tableId=\"13\">" +
           brntest::ColourSprite(0, "green.png", 100, 80) + brntest::ColourSprite(1, "red.png", 120, 100) +
           "</Sprites>\n"
           "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"Off\" ConditionIsVariable=\"T\" "
           "ConditionValue=\"F\"/></Conditions>\n"
           "<Components tableId=\"43\">" +
           components +
           "</Components>\n"
           "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Loop\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           brntest::xmlText(script) +
           "\"/></Scripts>\n"
           "</BrennacAdventure>\n";
}

class SceneObjectsRun : public ::testing::Test {
protected:
    void SetUp() override {
        brntest::WriteColourRoom(dir);
        ASSERT_FALSE(HasFatalFailure());
    }
    void play(const std::string& objectsExtra, const std::string& script = "", const std::string& components = "") {
        brntest::writeBytes(dir / "game/game.xml", project(objectsExtra, script, components));
        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 8 -ss shot.png game/game.xml");
        log = r.log;
        ASSERT_EQ(r.status, 0) << log;
    }
    // The screenshot's pixel, red | green << 8 | blue << 16.
    unsigned pixel(int x, int y) { return brntest::PngPixel(dir / "shot.png", x, y) & 0xFFFFFFu; }

    brntest::TempDir dir{"brn_sceneobjects"};
    std::string log;
};

constexpr unsigned kRed = 0x0000FFu, kGreen = 0x00FF00u, kBlue = 0xFF0000u;

TEST_F(SceneObjectsRun, ObjectsShowTheirPicturesFirstOfTheListOnTop) {
    play("");
    EXPECT_EQ(pixel(105, 85), kGreen) << log;   // green alone
    EXPECT_EQ(pixel(130, 110), kGreen) << log;  // both: the first object wins
    EXPECT_EQ(pixel(150, 130), kRed) << log;    // red alone
    EXPECT_EQ(pixel(20, 20), kBlue) << log;     // background
    EXPECT_EQ(pixel(165, 145), kBlue) << log;   // just past the red picture
}

TEST_F(SceneObjectsRun, ObjectWithAnUnmetConditionIsNotDrawn) {
    // A variable condition that is false.
    play("<ObjectCondition parentLink=\"F\" id=\"0\" tableId=\"10\"/>");
    EXPECT_EQ(pixel(150, 130), kBlue) << log;
    EXPECT_EQ(pixel(105, 85), kGreen) << log;
}

// Field writes of a script reach the shown objects: a condition becoming
// true shows its object, a new offset moves one, a new sprite link shows the
// other picture.
TEST_F(SceneObjectsRun, ObjectsFollowChangesOfTheirData) {
    const char* script = "frames = 0\n"
                         "function onLoop() frames = frames + 1\n"
                         "  if frames == 2 then\n"
                         "    getObject('Conditions[Off]').ConditionValue = true\n"
                         "    getObject('Objects[Green]').ObjectOffset = {x = 100, y = 0}\n"
                         "  end\n"
                         "end\n"
                         "registerEventHandler('mainLoop', 'onLoop')\n";
    play("<ObjectCondition parentLink=\"F\" id=\"0\" tableId=\"10\"/>", script);
    EXPECT_EQ(pixel(150, 130), kRed) << log;   // the red object is now shown
    EXPECT_EQ(pixel(105, 85), kBlue) << log;   // the green one left its place
    EXPECT_EQ(pixel(205, 85), kGreen) << log;  // for 100 pixels to the right
    EXPECT_EQ(pixel(130, 110), kRed) << log;   // where they overlapped before
}

TEST_F(SceneObjectsRun, VisibilityZeroHidesAndANewSpriteLinkShows) {
    const char* script = "frames = 0\n"
                         "function onLoop() frames = frames + 1\n"
                         "  if frames == 2 then\n"
                         "    getObject('Objects[Green]').ObjectVisibility = 0\n"
                         "    getObject('Objects[Red]').ObjectSprite = getObject('Sprites[Pic0]')\n"
                         "  end\n"
                         "end\n"
                         "registerEventHandler('mainLoop', 'onLoop')\n";
    play("", script);
    // The red object now shows the green picture at its place; the green
    // object itself is invisible, so the red one shows what it draws.
    EXPECT_EQ(pixel(105, 85), kGreen) << log;
    EXPECT_EQ(pixel(150, 130), kBlue) << log;
}

// A transform component moves the object's picture by its "pos"; a settings
// text that is not JSON and a kind the object does not read change nothing.
TEST_F(SceneObjectsRun, TransformComponentPlacesTheObject) {
    const std::string links = "<ObjectComponents><Link parentLink=\"T\" id=\"0\" tableId=\"43\"/>"
                              "<Link parentLink=\"T\" id=\"1\" tableId=\"43\"/>"
                              "<Link parentLink=\"T\" id=\"2\" tableId=\"43\"/></ObjectComponents>";
    const std::string components =
        "<Component id=\"0\" name=\"Broken\" ComponentType=\"0\" ComponentData=\"{'pos':\"/>"
        "<Component id=\"1\" name=\"Unknown\" ComponentType=\"5\" ComponentData=\"{'pos':{'x':-100,'y':0}}\"/>"
        "<Component id=\"2\" name=\"Move\" ComponentType=\"0\" ComponentData=\"{'pos':{'x':-100,'y':-80}}\"/>";
    play(links, "", components);
    EXPECT_EQ(pixel(25, 25), kRed) << log;     // the red picture, 100 left and 80 up
    EXPECT_EQ(pixel(150, 130), kBlue) << log;  // its old place
    EXPECT_EQ(pixel(105, 85), kGreen) << log;  // the green object stays
}

// Hostile settings in every kind the object reads: links past the list, a
// class that does not exist, a movie file that cannot be opened. The player
// logs what it refuses and draws the object as before.
TEST_F(SceneObjectsRun, HostileComponentSettingsAreRefusedWithoutHarm) {
    std::string links = "<ObjectComponents>";
    for (int i = 0; i < 6; ++i)
        links += "<Link parentLink=\"T\" id=\"" + std::to_string(i) + "\" tableId=\"43\"/>";
    links += "</ObjectComponents>";
    const std::string components =
        "<Component id=\"0\" name=\"Text\" ComponentType=\"1\" ComponentData=\"{'tx':3,'ft':-1}\"/>"
        "<Component id=\"1\" name=\"Particles\" ComponentType=\"2\" ComponentData=\"{'pt':2147483647}\"/>"
        "<Component id=\"2\" name=\"Shader\" ComponentType=\"7\" ComponentData=\"{'sh':1,'U':[1,2]}\"/>"
        "<Component id=\"3\" name=\"Behaviour\" ComponentType=\"8\" ComponentData=\"{'sh':'NoSuchClass'}\"/>"
        "<Component id=\"4\" name=\"Movie\" ComponentType=\"9\" ComponentData=\"{'m':'brnpath:none.ogv','b':9}\"/>"
        "<Component id=\"5\" name=\"Move\" ComponentType=\"0\" ComponentData=\"{'pos':{'x':'far','y':1e300}}\"/>";
    play(links, "", components);
    EXPECT_NE(log.find("\"tx\" selects link 3 of 0"), std::string::npos) << log;
    EXPECT_NE(log.find("\"pt\" selects link 2147483647 of 0"), std::string::npos) << log;
    EXPECT_EQ(pixel(150, 130), kRed) << log;  // in place: the bad position reads as (0, 0)
    EXPECT_EQ(pixel(105, 85), kGreen) << log;
}

// A physics box so small and so far from its dynamic body that float
// arithmetic leaves the body no inertia: Box2D would end the process with an
// assertion. The player leaves the box out, says so, and plays on.
TEST_F(SceneObjectsRun, APhysicsBoxThatLeavesItsBodyNoInertiaIsLeftOut) {
    const std::string links = "<ObjectComponents><Link parentLink=\"T\" id=\"0\" tableId=\"43\"/>"
                              "<Link parentLink=\"T\" id=\"1\" tableId=\"43\"/></ObjectComponents>";
    const std::string components = "<Component id=\"0\" name=\"Body\" ComponentType=\"3\" ComponentData=\"{}\"/>"
                                   "<Component id=\"1\" name=\"Box\" ComponentType=\"100\" "
                                   "ComponentData=\"{'b':{'x':10000,'y':10000,'w':2,'h':2},'d':1}\"/>";
    play(links, "", components);
    EXPECT_NE(log.find("a physics fixture too large or too far from its body"), std::string::npos) << log;
    EXPECT_EQ(pixel(105, 85), kGreen) << log;
}

// A movie component plays its movie on the scene: a yellow clip made here
// with Debian's ffmpeg shows at the component's offset and size factor,
// over the background, while the object's own picture stays where it was.
// The clip's pictures come from a decoder thread: the first is there by the
// 40th frame on an idle machine; a starved one is given four times the
// frames again (the clip lasts ten minutes).
TEST_F(SceneObjectsRun, AMovieComponentPlaysItsMovieOnTheScene) {
    const std::string clip = dir / "game/clip.mkv";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=yellow:size=32x24:rate=1:duration=600 "
                           "-c:v mpeg4 -g 1 '" +
                           clip + "' >/dev/null 2>&1")
                              .c_str()),
              0)
        << "ffmpeg could not make the clip";
    const std::string links = "<ObjectComponents><Link parentLink=\"T\" id=\"0\" tableId=\"43\"/></ObjectComponents>";
    const std::string components = "<Component id=\"0\" name=\"Movie\" ComponentType=\"9\" "
                                   "ComponentData=\"{'m':'brnpath:clip.mkv','o':{'x':200,'y':20},'s':2}\"/>";
    brntest::writeBytes(dir / "game/game.xml", project(links, "", components));
    // The clip doubled: 64 x 48 pixels from (200, 20); colours pass through
    // the codec's YUV, so they are compared with some room.
    auto yellow = [this](int x, int y) {
        const unsigned p = pixel(x, y);
        return (p & 0xFFu) > 200 && ((p >> 8) & 0xFFu) > 200 && ((p >> 16) & 0xFFu) < 80;
    };
    for (int frames = 40, attempt = 0; attempt < 3; frames *= 4, ++attempt) {
        const brntest::PlayerOutcome r =
            brntest::runPlayer(dir.path(), "-fr " + std::to_string(frames) + " -ss shot.png game/game.xml");
        log = r.log;
        ASSERT_EQ(r.status, 0) << log;
        if (yellow(205, 25) && yellow(258, 62))
            break;
    }
    EXPECT_TRUE(yellow(205, 25)) << std::hex << pixel(205, 25) << log;
    EXPECT_TRUE(yellow(258, 62)) << std::hex << pixel(258, 62) << log;
    EXPECT_FALSE(yellow(270, 75)) << std::hex << pixel(270, 75);  // past the doubled clip
    EXPECT_EQ(pixel(20, 20), kBlue) << log;
    EXPECT_EQ(pixel(150, 130), kRed) << log;  // the object's picture stays
}

}  // namespace
