// A character whose outfit is a 3D model, in the real player under Xvfb: the
// model (a cube written here as OBJ text) is rendered as the hero's picture
// where it stands, and a click on the floor walks it across the room; the
// screenshot shows the model at its new place and the floor where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/modelfixtures.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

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
std::string modelProject() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Model Walk\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameLeftClickBehaviour=\"1\" GameHoldTime=\"5000\">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           mln("GameFirstCharacter", 0, 0) + mln("GameFirstScene", 0, 4) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\" CharacterScale=\"F\" "
           "CharacterScaleFactor=\"100\">" +
           mln("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"60\" y=\"150\"/>" +
           mln("CharacterActiveCommand", 0, 2) +
           mln("CharacterCurrentOutfit", 0, 17) + mlns("CharacterOutfits", {0}, 17) +
           "</Character></Characters>\n"
           "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Cube\" OutfitCharacterSpeed=\"300\" "
           "OutfitModel=\"models/hero.obj\" OutfitSlideWalkAnimation=\"T\" OutfitModelScaleFactor=\"10\" OutfitCameraHeight=\"0\" "
           "OutfitCameraAngle=\"0\" OutfitUseLight=\"T\" OutfitLightPosX=\"0\" OutfitLightPosY=\"0\" "
           "OutfitLightPosZ=\"1\" OutfitLightColor=\"16777215\" OutfitAmbientLightColor=\"8421504\" "
           "OutfitModelUseToonShading=\"F\" OutfitModelShowOutline=\"F\" OutfitModelShadowVisibility=\"100\" "
           "OutfitModelShadow=\"0\" OutfitModelAmbientOcclusion=\"0\" OutfitModelTurnSpeed=\"0\">" +
           mlns("OutfitStandingAnimations", {0}, 9) + mlns("OutfitWalkAnimations", {1, 2}, 9) +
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
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 150 -ss shot.png game/game.xml");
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

}  // namespace
