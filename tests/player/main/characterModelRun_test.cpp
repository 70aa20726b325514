// A character whose outfit is a 3D model, in the real player under Xvfb: the
// model (a cube written here as OBJ text) is rendered as the hero's picture
// where it stands, and a click on the floor walks it across the room; the
// screenshot shows the model at its new place and the floor where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media/modelfixtures.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/owndisplay.h"

namespace {

std::string mpt(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }
std::string mln(const char* field, int id, int table) {
    return std::string("<") + field + " parentLink=\"F\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/>";
}
std::string mlns(const char* field, std::initializer_list<int> ids, int table) {
    std::string out = std::string("<") + field + ">";
    for (int id : ids)
        out += "<Link parentLink=\"T\" id=\"" + std::to_string(id) + "\" tableId=\"" + std::to_string(table) + "\"/>";
    return out + "</" + field + ">";
}
std::string modelAnim(int id, const std::string& name, int direction) {
    return "<Animation id=\"" + std::to_string(id) + "\" name=\"" + name + "\" AnimationDirection=\"" +
           std::to_string(direction) + "\" AnimationModelAnimIndex=\"0\" AnimationModelAnimSpeed=\"25\"/>";
}

// A green room of 320 x 200; the hero's outfit is a white cube lit from the
// front, seen level, without effects, at a tenth of its size. The cube has no
// node animation, so its walk slides (a walk that waits for the next key
// frame would never step).
std::string modelProject(const std::string& model = "models/hero.obj", const std::string& textures = "",
                         int scale = 10) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Model Walk\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameLeftClickBehaviour=\"1\" GameHoldTime=\"5000\">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           mln("GameFirstCharacter", 0, 0) + mln("GameFirstScene", 0, 4) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\" CharacterScale=\"F\" "
           "CharacterScaleFactor=\"100\">" +
           mln("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"60\" y=\"150\"/>" +
           mln("CharacterActiveCommand", 0, 2) + mln("CharacterCurrentOutfit", 0, 17) +
           mlns("CharacterOutfits", {0}, 17) +
           "</Character></Characters>\n"
           "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Cube\" OutfitCharacterSpeed=\"300\" "
           "OutfitModel=\"" +
           model + "\" OutfitSlideWalkAnimation=\"T\" OutfitModelScaleFactor=\"" + std::to_string(scale) +
           "\" OutfitCameraHeight=\"0\" "
           "OutfitCameraAngle=\"0\" OutfitUseLight=\"T\" OutfitLightPosX=\"0\" OutfitLightPosY=\"0\" "
           "OutfitLightPosZ=\"1\" OutfitLightColor=\"16777215\" OutfitAmbientLightColor=\"8421504\" "
           "OutfitModelUseToonShading=\"F\" OutfitModelShowOutline=\"F\" OutfitModelShadowVisibility=\"100\" "
           "OutfitModelShadow=\"0\" OutfitModelAmbientOcclusion=\"0\" OutfitModelTurnSpeed=\"0\">" +
           textures + mlns("OutfitStandingAnimations", {0}, 9) + mlns("OutfitWalkAnimations", {1, 2}, 9) +
           "</Outfit></Outfits>\n"
           "<Animations tableId=\"9\">" +
           modelAnim(0, "Stand", 270) + modelAnim(1, "WalkRight", 0) + modelAnim(2, "WalkLeft", 180) +
           "</Animations>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"room\" path=\"pics/room.svg\"/>" +
           mlns("SceneWaySystems", {0}, 29) + mln("SceneCurrentWaySystem", 0, 29) +
           "</Scene></Scenes>\n"
           "<WaySystems tableId=\"29\"><WaySystem id=\"0\" name=\"Floor\"><WaySystemBorder>" +
           mpt(0, 0) + mpt(320, 0) + mpt(320, 200) + mpt(0, 200) +
           "</WaySystemBorder></WaySystem></WaySystems>\n"
           "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Walk\" ButtonType=\"3\"/></Buttons>\n"
           "</BrennacAdventure>\n";
}

const char* kModelController =
    "frames = 0\n"
    "hero = getObject('Characters[Hero]')\n"
    "walked = false\n"
    "function onLoop()\n"
    "  frames = frames + 1\n"
    "  if frames == 5 then createEvent(0, 250, 150) end\n"
    "  if frames == 6 then createEvent(1, 250, 150) end\n"
    "  if hero.CharacterState == 3 then walked = true end\n"
    "  if frames == 140 then local p = hero.CharacterPosition\n"
    "    print('FINAL ' .. p.x .. ',' .. p.y .. ' state ' .. hero.CharacterState .. ' walked ' .. tostring(walked))\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'onLoop')\n";

TEST(CharacterModelRun, AHeroWithA3DOutfitWalksAndIsDrawnWhereItStands) {
    brntest::TempDir dir{"brn_character_model"};
    std::filesystem::create_directories(dir / "game/pics");
    std::filesystem::create_directories(dir / "game/models");
    brntest::writeBytes(dir / "game/pics/room.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                        "<rect width=\"320\" height=\"200\" fill=\"#00ff00\"/></svg>\n");
    brntest::writeBytes(dir / "game/models/hero.obj", modeltest::objCube());
    brntest::writeBytes(dir / "game/game.xml", modelProject());
    brntest::writeBytes(dir / "game/controller.lua", kModelController);
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-fr 150 -ss shot.png game/game.xml", "", brntest::pointerDisplayPrefix());
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("FINAL 250,150 state 2 walked true"), std::string::npos) << r.log;
    // Pixels that are not the green floor, in a box around a point.
    auto modelNear = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((brntest::PngPixel(dir / "shot.png", x, y) & 0xFFFFFFu) != 0x00FF00u)
                    ++count;
        return count;
    };
    EXPECT_GT(modelNear(220, 60, 280, 160), 20) << r.log;
    EXPECT_EQ(modelNear(30, 60, 90, 160), 0) << r.log;
}

// The bounding box of the pixels that are not the green floor, and how many
// of them each row holds.
struct Silhouette {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    std::vector<int> rowCount, rowSum;  // per row from top: pixels and the sum of their x
};

Silhouette silhouette(const std::string& shot, int width, int height) {
    Silhouette s;
    s.rowCount.assign(size_t(height), 0);
    s.rowSum.assign(size_t(height), 0);
    const brntest::PngImage image(shot);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((image.Pixel(x, y) & 0xFFFFFFu) != 0x00FF00u) {
                s.left = std::min(s.left, x);
                s.right = std::max(s.right, x);
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y);
                ++s.rowCount[size_t(y)];
                s.rowSum[size_t(y)] += x;
            }
    return s;
}

// A model with a wide base and a pole on its +x side stands on its base:
// in the screenshot the lowest rows of the hero are wide, the highest ones
// narrow and right of the middle (the camera looks along -z).
TEST(CharacterModelRun, AnAsymmetricModelIsDrawnUpright) {
    brntest::TempDir dir{"brn_character_upright"};
    std::filesystem::create_directories(dir / "game/pics");
    std::filesystem::create_directories(dir / "game/models");
    brntest::writeBytes(dir / "game/pics/room.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                        "<rect width=\"320\" height=\"200\" fill=\"#00ff00\"/></svg>\n");
    brntest::writeBytes(dir / "game/models/hero.obj", modeltest::objBaseAndPole());
    brntest::writeBytes(dir / "game/game.xml", modelProject());
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 20 -ss shot.png game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    const Silhouette s = silhouette(dir / "shot.png", 320, 200);
    ASSERT_GT(s.bottom - s.top, 10) << r.log;
    const int tall = s.bottom - s.top + 1;
    auto band = [&](int from, int to, int* count, int* sum) {
        *count = *sum = 0;
        for (int y = from; y <= to; ++y) {
            *count += s.rowCount[size_t(y)];
            *sum += s.rowSum[size_t(y)];
        }
    };
    int lowCount, lowSum, highCount, highSum;
    band(s.bottom - tall / 8, s.bottom, &lowCount, &lowSum);
    band(s.top, s.top + tall / 8, &highCount, &highSum);
    ASSERT_GT(highCount, 0);
    EXPECT_GT(lowCount, 2 * highCount) << "base " << lowCount << " pole " << highCount;
    EXPECT_GT(highSum / highCount, (s.left + s.right) / 2) << "the pole stands on the +x side";
}

// Models of Debian's assimp-testmodels wear the textures their files name,
// read through the game's files: an OBJ file the JPEG pictures its material
// library names, a glTF file the picture its buffer file beside it leads to.
// Without a texture the model draws otherwise (the OBJ spider's grey
// material colours instead of wood), and the log names the missing file.
TEST(CharacterModelRun, ModelsWearTheTexturesTheirFilesName) {
    const std::string models = "/usr/share/assimp/models/";
    if (!std::filesystem::exists(models + "OBJ/spider.obj"))
        GTEST_SKIP() << "the assimp-testmodels package is not installed";
    struct Case {
        std::string folder, model;
        std::vector<std::string> files;  // copied beside the model
        std::string texture;             // the one taken away in the second run
        bool drawsOtherwise;             // without it the picture changes
    };
    const Case cases[] = {
        {"OBJ",
         "spider.obj",
         {"spider.mtl", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg", "wal67ar_small.jpg", "wal69ar_small.jpg"},
         "drkwood2.jpg",
         true},
        {"glTF2/BoxTextured-glTF",
         "BoxTextured.gltf",
         {"BoxTextured0.bin", "CesiumLogoFlat.png"},
         "CesiumLogoFlat.png",
         false},
    };
    for (const Case& c : cases) {
        brntest::TempDir dir{"brn_model_textures"};
        std::filesystem::create_directories(dir / "game/pics");
        std::filesystem::create_directories(dir / "game/models");
        brntest::writeBytes(dir / "game/pics/room.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#00ff00\"/></svg>\n");
        std::filesystem::copy_file(models + c.folder + "/" + c.model, dir / ("game/models/" + c.model));
        for (const std::string& f : c.files)
            std::filesystem::copy_file(models + c.folder + "/" + f, dir / ("game/models/" + f));
        brntest::writeBytes(dir / "game/game.xml", modelProject("models/" + c.model, "", 60));
        const brntest::PlayerOutcome worn = brntest::runPlayer(dir.path(), "-fr 20 -ss worn.png game/game.xml");
        ASSERT_EQ(worn.status, 0) << c.model << worn.log;
        EXPECT_NE(worn.log.find("loaded successfully"), std::string::npos) << c.model << worn.log;
        EXPECT_EQ(worn.log.find("cannot be read"), std::string::npos) << c.model << worn.log;
        EXPECT_EQ(worn.log.find("was not found"), std::string::npos) << c.model << worn.log;

        std::filesystem::remove(dir / ("game/models/" + c.texture));
        const brntest::PlayerOutcome bare = brntest::runPlayer(dir.path(), "-fr 20 -ss bare.png game/game.xml");
        ASSERT_EQ(bare.status, 0) << c.model << bare.log;
        const std::string missing =
            "The texture file \"models/" + c.texture + "\" of model \"models/" + c.model + "\" was not found.";
        const size_t named = bare.log.find(missing);
        ASSERT_NE(named, std::string::npos) << c.model << bare.log;
        EXPECT_EQ(bare.log.find(missing, named + 1), std::string::npos) << c.model << bare.log;
        if (!c.drawsOtherwise)
            continue;
        const brntest::PngImage a(dir / "worn.png"), b(dir / "bare.png");
        int model = 0, differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const unsigned p = a.Pixel(x, y) & 0xFFFFFFu;
                model += p != 0x00FF00u;
                differ += p != (b.Pixel(x, y) & 0xFFFFFFu);
            }
        EXPECT_GT(model, 50) << c.model << worn.log;
        EXPECT_GT(differ, model / 10) << c.model << " the texture changes " << differ << " of " << model;
    }
}

// A game's model that Debian's Assimp would crash on, stop the process on or
// allocate gigabytes for is refused with a line naming the file, and the game
// plays on without it: the hero still walks where the click sends it.
TEST(CharacterModelRun, AHostileModelIsRefusedAndTheGamePlaysOn) {
    const struct {
        const char* model;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"models/hero.gltf", modeltest::gltfSkinWithoutBindMatrices(), "a skin has no inverse bind matrices"},
        {"models/hero.3ds", modeltest::keyframes3ds(0x7b7b7b7b),
         "an animation track holds more keys than the file has bytes"},
        {"models/hero.ply", modeltest::squarePly("3 0 1 2\n0\n"), "a face has no corners"},
        // Found by the model fuzz target: Assimp stops on an assertion in
        // the child the player imports in.
        {"models/hero.dae", modeltest::fuzzFoundModel("collada-weight-index-past-its-array"),
         "the importer stopped on signal 6 (Aborted): ai_assert failure in "
         "./code/AssetLib/Collada/ColladaLoader.cpp(1743): "
         "pos < pData.mValues.size()"},
    };
    for (const auto& c : cases) {
        brntest::TempDir dir{"brn_character_hostile"};
        std::filesystem::create_directories(dir / "game/pics");
        std::filesystem::create_directories(dir / "game/models");
        brntest::writeBytes(dir / "game/pics/room.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#00ff00\"/></svg>\n");
        brntest::writeBytes(dir / ("game/" + std::string(c.model)), c.bytes);
        brntest::writeBytes(dir / "game/game.xml", modelProject(c.model));
        brntest::writeBytes(dir / "game/controller.lua", kModelController);
        const brntest::PlayerOutcome r =
            brntest::runPlayer(dir.path(), "-fr 150 game/game.xml", "", brntest::pointerDisplayPrefix());
        ASSERT_EQ(r.status, 0) << c.model << r.log;
        const std::string line = std::string("Error loading model \"") + c.model + "\" \"" + c.why;
        const size_t said = r.log.find(line);
        EXPECT_NE(said, std::string::npos) << c.model << r.log;
        // Said once, in that line.
        EXPECT_EQ(r.log.find(c.model, said + line.size()), std::string::npos) << c.model << r.log;
        auto count = [](const std::string& in, const char* what) {
            size_t n = 0;
            for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count(r.log, "ai_assert"), count(line, "ai_assert")) << c.model << r.log;
        EXPECT_NE(r.log.find("FINAL 250,150 state 2 walked true"), std::string::npos) << c.model << r.log;
    }
}

}  // namespace
