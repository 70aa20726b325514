// A game made of files no one here wrote by hand: Debian's spider model with
// its textures as the hero's outfit, a Tiled map with its tileset picture and
// two ffmpeg-made videos with sound. It is packed by brn-build-game, played
// compiled by the real player, taken apart again by brn-extract-game and
// played from the extracted project; both screenshots show the spider
// textured, the map and the videos.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

// For example, link("GameFirstScene", 0, 4) gives <GameFirstScene parentLink="F" id="0"
// tableId="4"/>. The table number must be the tableId of the section that holds the target.
std::string link(const char* field, int id, int table) {
    return std::string("<") + field + " parentLink=\"F\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/>";
}
// Wraps one Link child per id in an element named field. Unlike link(), the children carry
// parentLink="T"; an empty list leaves an empty element.
std::string links(const char* field, std::initializer_list<int> ids, int table) {
    std::string out = std::string("<") + field + ">";
    for (int id : ids)
        out += "<Link parentLink=\"T\" id=\"" + std::to_string(id) + "\" tableId=\"" + std::to_string(table) + "\"/>";
    return out + "</" + field + ">";
}
// The object's id doubles as its component's id: object(1, "TV1") points at component 1 in table
// 43. A new object therefore needs a component of the same number.
std::string object(int id, const std::string& name) {
    return "<Object id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + links("ObjectComponents", {id}, 43) +
           "</Object>";
}
// The settings go into a double-quoted attribute unescaped, so they must quote their own strings
// with single quotes, as the callers do.
std::string component(int id, int kind, const std::string& settings) {
    return "<Component id=\"" + std::to_string(id) + "\" name=\"C" + std::to_string(id) + "\" ComponentType=\"" +
           std::to_string(kind) + "\" ComponentData=\"" + settings + "\"/>";
}

// A green room; the hero stands at (160, 195) as the spider; the map's one row
// of red tiles lies at the top left, the videos at the top right.
std::string gameProject() {
    // Positions here are tied to the pixels probed below: a 32x24 clip at (200, 10) covers x 200
    // to 231 and y 10 to 33, so (210, 20) falls inside it, and (260, 20) inside the one at (250,
    // 10).
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Real Files\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           link("GameFirstCharacter", 0, 0) + link("GameFirstScene", 0, 4) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\" CharacterScale=\"F\" "
           "CharacterScaleFactor=\"100\">" +
           link("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"160\" y=\"195\"/>" +
           link("CharacterCurrentOutfit", 0, 17) + links("CharacterOutfits", {0}, 17) +
           "</Character></Characters>\n"
           "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Spider\" OutfitModel=\"models/spider.obj\" "
           "OutfitModelScaleFactor=\"40\" OutfitCameraHeight=\"0\" OutfitCameraAngle=\"0\" OutfitUseLight=\"T\" "
           "OutfitLightPosX=\"0\" OutfitLightPosY=\"0\" OutfitLightPosZ=\"1\" OutfitLightColor=\"16777215\" "
           "OutfitAmbientLightColor=\"8421504\" OutfitModelUseToonShading=\"F\" OutfitModelShowOutline=\"F\" "
           "OutfitModelShadowVisibility=\"100\" OutfitModelShadow=\"0\" OutfitModelAmbientOcclusion=\"0\" "
           "OutfitModelTurnSpeed=\"0\">" +
           links("OutfitStandingAnimations", {0}, 9) +
           "</Outfit></Outfits>\n"
           "<Animations tableId=\"9\"><Animation id=\"0\" name=\"Stand\" AnimationDirection=\"270\" "
           "AnimationModelAnimIndex=\"0\" AnimationModelAnimSpeed=\"25\"/></Animations>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"room\" path=\"pics/room.svg\"/>" +
           links("SceneObjects", {0, 1, 2}, 6) +
           "</Scene></Scenes>\n"
           "<Objects tableId=\"6\">" +
           object(0, "Map") + object(1, "TV1") + object(2, "TV2") +
           "</Objects>\n"
           "<Components tableId=\"43\">" +
           component(0, 103, "{'f':'brnpath:maps/floor.tmx'}") +
           component(1, 9, "{'m':'brnpath:clips/one.mp4','s':1,'o':{'x':200,'y':10}}") +
           component(2, 9, "{'m':'brnpath:clips/two.mkv','s':1,'o':{'x':250,'y':10}}") +
           "</Components>\n"
           "</BrennacAdventure>\n";
}

// Four 32-pixel tiles in one row cover x 0 to 127 and y 0 to 31. Tile number 1 is the set's
// firstgid, so each cell shows the whole red picture. The image source is relative to the map's
// own folder, hence maps/tiles/red.png on disk.
const char* kMap =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<map version=\"1.2\" orientation=\"orthogonal\" width=\"4\" height=\"1\" tilewidth=\"32\" tileheight=\"32\">\n"
    " <tileset firstgid=\"1\" name=\"red\" tilewidth=\"32\" tileheight=\"32\">\n"
    "  <image source=\"tiles/red.png\" width=\"32\" height=\"32\"/>\n"
    " </tileset>\n"
    " <layer name=\"floor\" width=\"4\" height=\"1\">\n"
    "  <data encoding=\"csv\">1,1,1,1</data>\n"
    " </layer>\n"
    "</map>\n";

// Every test gets a fresh fixture with its own temporary folder and a newly written project, so a
// test may remove or overwrite assets without touching the others.
class RealFilesGame : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running. This covers each
        // test of the fixture, even the broken project that uses no model. A missing ffmpeg, in
        // contrast, fails the test.
        if (!std::filesystem::exists(kModels + "spider.obj"))
            GTEST_SKIP() << "the assimp-testmodels package is not installed";
        const std::string assets = dir / "project/assets";
        // Creating the deepest folders makes their parents too, project/assets and maps among
        // them; the copies and writes below need them to exist.
        for (const char* sub : {"/pics", "/models", "/maps/tiles", "/clips"})
            std::filesystem::create_directories(assets + sub);
        brntest::writeBytes(assets + "/pics/room.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#00ff00\"/></svg>\n");
        // The model, its material file and the textures stay side by side under their own names,
        // because the model files refer to each other by name.
        for (const char* file : kSpider)
            std::filesystem::copy_file(kModels + file, assets + "/models/" + file);
        brntest::writeBytes(assets + "/maps/floor.tmx", kMap);
        // Opaque red as R, G, B, A bytes. Pixel() returns red in the lowest byte, so the same
        // colour reads as 0x0000FF in the checks.
        const unsigned char red[4] = {255, 0, 0, 255};
        ASSERT_TRUE(brntest::WritePng(assets + "/maps/tiles/red.png", 32, 32, red));
        // The two clips differ in container, video codec and audio codec, so two decoding paths
        // are exercised. The ffmpeg found on the path needs all four encoders; its messages are
        // discarded, so a missing one shows up as a nonzero status.
        for (const auto& [file, codecs] :
             {std::pair<std::string, std::string>{"one.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
              {"two.mkv", "-c:v mpeg4 -c:a libvorbis"}})
            ASSERT_EQ(
                std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=yellow:size=32x24:rate=5:duration=30 "
                             "-f lavfi -i sine=frequency=440:duration=30 " +
                             codecs + " -shortest '" + assets + "/clips/" + file + "' >/dev/null 2>&1")
                                .c_str()),
                0);
        brntest::writeBytes(assets + "/game.xml", gameProject());
    }

    // The screenshot of a run: the spider textured, the map's red
    // row and both videos.
    // The clips' pictures come from decoder threads: by the 60th frame on an
    // idle machine. A starved one gets four times the frames again while a
    // clip's picture is missing (they last thirty seconds).
    brntest::PlayerOutcome playUntilTheClipsShow(const std::string& args, const std::string& shot,
                                                 const std::string& from = "") {
        brntest::PlayerOutcome r;
        // The attempts run 60, 240 and 960 frames. If the clips are still missing after the last,
        // that run is returned all the same, and expectTheGameShown reports what is absent.
        for (int frames = 60, attempt = 0; attempt < 3; frames *= 4, ++attempt) {
            r = brntest::runPlayer(dir.path(), "-fr " + std::to_string(frames) + " -ss '" + shot + "' " + args, from);
            const brntest::PngImage image(shot);
            bool shown = r.status == 0 && image.Ok();
            for (int x : {210, 260}) {
                // An unreadable screenshot or a failed run gives 0, which cannot pass as yellow,
                // and no pixel is read from a bad image.
                const unsigned p = shown ? image.Pixel(x, 20) & 0xFFFFFFu : 0;
                // Yellow means high red and green and low blue. The limits are loose because lossy
                // video shifts the colours; the room's green fails on its red byte of 0. One
                // missing clip keeps shown false for the rest of the loop.
                shown = shown && (p & 0xFFu) > 200 && ((p >> 8) & 0xFFu) > 200 && ((p >> 16) & 0xFFu) < 80;
            }
            // A player that failed is not run again: more frames would not help, and the caller
            // has to see its status.
            if (shown || r.status != 0)
                break;
        }
        return r;
    }
    // Returns void because ASSERT_TRUE needs it. That assertion leaves just this helper, not the
    // test that called it.
    void expectTheGameShown(const std::string& shot, const std::string& log) {
        const brntest::PngImage image(shot);
        ASSERT_TRUE(image.Ok()) << log;
        // The mask drops alpha, so the comparisons below see colour alone.
        auto rgb = [&](int x, int y) { return image.Pixel(x, y) & 0xFFFFFFu; };
        EXPECT_EQ(rgb(10, 10), 0x0000FFu) << log;  // the map
        EXPECT_EQ(rgb(120, 25), 0x0000FFu) << log;
        EXPECT_EQ(rgb(140, 10), 0x00FF00u) << log;  // past it
        for (int x : {210, 260}) {
            const unsigned p = rgb(x, 20);
            EXPECT_TRUE((p & 0xFFu) > 200 && ((p >> 8) & 0xFFu) > 200 && ((p >> 16) & 0xFFu) < 80)
                << x << " " << std::hex << p << log;
        }
        // The spider's textures are wood and skin; its materials' own
        // colours, which it would wear without them, are grey.
        int textured = 0;
        // Starts below the map row, which ends at y 31, and the clips, which end at y 33. Their
        // red and yellow pixels would pass the test for brown and be counted as spider.
        for (int y = 40; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const unsigned p = rgb(x, y);
                const int r = int(p & 0xFFu), g = int((p >> 8) & 0xFFu), b = int((p >> 16) & 0xFFu);
                // Adds 1 for a brownish pixel. Wood such as (120, 80, 40) counts, since 120 >= 80
                // and 120 > 70; a grey fails because red equals blue, and the room's green because
                // red is below green.
                textured += r >= g && r > b + 30;
            }
        EXPECT_GT(textured, 100) << log;
    }

    const std::string kModels = "/usr/share/assimp/models/OBJ/";
    const char* const kSpider[7] = {"spider.obj",       "spider.mtl",        "SpiderTex.jpg",    "drkwood2.jpg",
                                    "engineflare1.jpg", "wal67ar_small.jpg", "wal69ar_small.jpg"};
    brntest::TempDir dir{"brn_realfiles"};
};

TEST_F(RealFilesGame, PlaysCompiledAndAgainFromTheExtractedProject) {
    // Turns off the leak report of an AddressSanitizer build, which could otherwise make a tool
    // that did its work exit with an error.
    const std::string quiet = "ASAN_OPTIONS=detect_leaks=0 ";
    // The cd makes the relative paths resolve in the temporary folder, where game.brn and
    // build.txt are also left for the steps below.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + quiet + "'" + BRN_BUILD_GAME_EXE +
                           "' project/assets/game.xml project/assets game.brn >build.txt 2>&1")
                              .c_str()),
              0)
        << brntest::readBytes(dir / "build.txt");
    const brntest::PlayerOutcome compiled = playUntilTheClipsShow("game.brn", dir / "compiled.png");
    ASSERT_EQ(compiled.status, 0) << compiled.log;
    EXPECT_EQ(compiled.log.find("cannot be read"), std::string::npos) << compiled.log;
    EXPECT_EQ(compiled.log.find("was not found"), std::string::npos) << compiled.log;
    expectTheGameShown(dir / "compiled.png", compiled.log);

    // The extractor plays nothing: with an audio driver that does not exist
    // it has nothing to complain about.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + quiet + "SDL_AUDIODRIVER=none-such '" +
                           BRN_EXTRACT_GAME_EXE + "' game.brn extracted >extract.txt 2>&1")
                              .c_str()),
              0)
        << brntest::readBytes(dir / "extract.txt");
    const std::string said = brntest::readBytes(dir / "extract.txt");
    EXPECT_EQ(said.find("audio"), std::string::npos) << said;
    EXPECT_EQ(said.find("Could not open"), std::string::npos) << said;
    // The material file, the texture and the tile picture are not named in game.xml, just in the
    // model's files and the map. Finding them here shows that such indirect files survive packing
    // and extraction under their old paths.
    for (const char* file : {"pics/room.svg", "models/spider.obj", "models/spider.mtl", "models/drkwood2.jpg",
                             "maps/floor.tmx", "maps/tiles/red.png", "clips/one.mp4", "clips/two.mkv"})
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string("extracted/") + file))) << file << "\n" << said;
    // The components' settings were written with this prefix in front of their paths; the
    // extracted project must no longer contain it.
    EXPECT_EQ(brntest::readBytes(dir / "extracted/game.pkf").find("brnpath:"), std::string::npos);

    // Started in the extracted folder and given a screenshot name of its own, so the picture
    // checked cannot be the one from the compiled run.
    const brntest::PlayerOutcome extracted =
        playUntilTheClipsShow("game.pkf", dir / "extracted.png", dir / "extracted");
    ASSERT_EQ(extracted.status, 0) << extracted.log;
    expectTheGameShown(dir / "extracted.png", extracted.log);
}

// A map that cannot be had is named in the log, the object with it; the
// rest of the scene is drawn.
TEST_F(RealFilesGame, AMapThatCannotBeReadIsNamed) {
    const std::string map = dir / "project/assets/maps/floor.tmx";
    // The first case leaves no map file at all, the second a well-formed XML file that is not a
    // map. Each has its own ending of the log message.
    const std::pair<const char*, const char*> cases[] = {{"", "cannot be read"}, {"<notamap/>", "is not drawn"}};
    for (const auto& [text, said] : cases) {
        std::filesystem::remove(map);
        if (*text)
            brntest::writeBytes(map, text);
        // Ten frames are enough, as this test does not look at the clips and needs no wait for
        // their decoders.
        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 10 -ss shot.png project/assets/game.xml");
        ASSERT_EQ(r.status, 0) << r.log;
        // The name in the message joins the scene's and the object's from gameProject(), "Room"
        // and "Map"; renaming either there breaks this match.
        EXPECT_NE(r.log.find(std::string("tile map 'maps/floor.tmx' of object 'Room: Map' (id: 0) ") + said),
                  std::string::npos)
            << r.log;
        // This pixel is red when the map is drawn. Green means that the room behind it was still
        // painted.
        EXPECT_EQ(brntest::PngPixel(dir / "shot.png", 10, 10) & 0xFFFFFFu, 0x00FF00u) << r.log;
    }
}

}  // namespace

// A project the reader refuses: the tool's output names the file and the
// line of the refused element, as the player's log does.
TEST_F(RealFilesGame, BuildingABrokenProjectNamesTheLine) {
    std::filesystem::create_directories(dir / "broken/assets");
    // The Scenes element must stay on the fifth line, blank line included, since the expected
    // message quotes that number. Its tableId is 3 where the reader wants 4, the number
    // gameProject() uses.
    brntest::writeBytes(dir / "broken/assets/game.xml",
                        "<?xml version=\"1.0\"?>\n"
                        "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
                        "<Game/>\n"
                        "\n"
                        "<Scenes tableId=\"3\">\n"
                        "</Scenes>\n"
                        "</BrennacAdventure>\n");
    EXPECT_NE(std::system(("cd '" + (dir / "broken") + "' && ASAN_OPTIONS=detect_leaks=0 '" + BRN_BUILD_GAME_EXE +
                           "' assets/game.xml assets game.brn >build.txt 2>&1")
                              .c_str()),
              0);
    const std::string said = brntest::readBytes(dir / "broken/build.txt");
    EXPECT_NE(said.find("Expected identifier 4 but found 3. (game.xml, line 5)"), std::string::npos) << said;
    EXPECT_NE(said.find("could not be loaded"), std::string::npos) << said;
    // A refused project must not leave a game file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "broken/game.brn"));
}
