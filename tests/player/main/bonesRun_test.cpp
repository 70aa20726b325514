// A scene object animated by a skeleton, played by the real player under
// Xvfb: the skeleton JSON and its pictures sit beside the game, the object
// names the JSON as its model, and the screenshot shows the posed skeleton.
#include <gtest/gtest.h>

#include <string>

#include "files/tfile.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "colourRoom.h"

namespace {

// The object's skeleton: a 20 x 10 box on the root, turned upright by its
// one animation, and a 4 x 4 triangle on the arm, which then points up.
const char* kSkeleton = R"({"skeleton":{"spine":"4.1"},
"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10}],
"slots":[{"name":"body","bone":"root","attachment":"box"},{"name":"hand","bone":"arm","attachment":"tri"}],
"skins":[{"name":"default","attachments":{"body":{"box":{"width":20,"height":10}},
  "hand":{"tri":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,4,0,0,-4],"hull":3}}}}],
"animations":{"stand":{"bones":{"root":{"rotate":[{"time":0,"value":90}]}}}}})";

std::string project(const std::string& model) {
    return brntest::ColourRoomHead("Bones") +
           "<SceneObjects><Link parentLink=\"T\" id=\"0\" tableId=\"6\"/></SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\"><Object id=\"0\" name=\"Statue\" ObjectModel=\"" +
           model +
           "\"><ObjectPosition x=\"160\" y=\"100\"/></Object></Objects>\n"
           "<Loadings tableId=\"21\"><Loading id=\"0\" name=\"Load\">"
           "<LoadingSprite name=\"bg\" path=\"pics/hall.svg\"/></Loading></Loadings>\n"
           "</BrennacAdventure>\n";
}

class BonesRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game/pics");
        std::filesystem::create_directories(dir / "game/bones");
        brntest::writeBytes(dir / "game/pics/hall.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
        brntest::writeBytes(dir / "game/bones/statue.json", kSkeleton);
        const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        ASSERT_TRUE(brntest::WritePng(dir / "game/bones/box.png", 20, 10, red));
        ASSERT_TRUE(brntest::WritePng(dir / "game/bones/tri.png", 4, 4, green));
    }
    int run(const std::string& args) {
        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), args);
        log = r.log;
        return r.status;
    }
    // The screenshot's pixel, red | green << 8 | blue << 16.
    unsigned pixel(int x, int y) { return brntest::PngPixel(dir / "shot.png", x, y) & 0xFFFFFFu; }

    brntest::TempDir dir{"brn_bonesrun"};
    std::string log;
};

TEST_F(BonesRun, SceneObjectShowsItsPosedSkeleton) {
    brntest::writeBytes(dir / "game/game.xml", project("bones/statue.json"));
    ASSERT_EQ(run("-fr 5 -ss shot.png game/game.xml"), 0) << log;
    // Upright box: 10 wide and 20 tall around the object's position.
    EXPECT_EQ(pixel(160, 92), 0x0000FFu) << log;
    EXPECT_EQ(pixel(156, 108), 0x0000FFu);
    // Where the unturned box would be, the scene shows.
    EXPECT_EQ(pixel(152, 100), 0xFF0000u);
    // The triangle on the arm's end above the box.
    EXPECT_EQ(pixel(161, 88), 0x00FF00u);
}

// A leg of two bones, 20 long each, whose IK goal sits at (20, 20) from the
// hip (y up): the knee opens to a right angle (law of cosines, sqrt(800)
// away), so the thigh stays level and the shin, a 20 x 6 green box along
// it, stands upright from the knee. Without the constraint the shin would
// go on level to the right. The file also holds a clipping attachment,
// which is read and named in the log.
const char* kLeg = R"({"skeleton":{"spine":"4.1"},
"bones":[{"name":"root"},{"name":"thigh","parent":"root","length":20},
         {"name":"shin","parent":"thigh","x":20,"length":20},{"name":"goal","parent":"root","x":20,"y":20}],
"slots":[{"name":"leg","bone":"shin","attachment":"shinbox"},{"name":"mask","bone":"root","attachment":"clip"}],
"ik":[{"name":"knee","bones":["thigh","shin"],"target":"goal"}],
"skins":[{"name":"default","attachments":{"leg":{"shinbox":{"x":10,"width":20,"height":6}},
  "mask":{"clip":{"type":"clipping","end":"leg","vertexCount":3,"vertices":[0,0,50,0,0,50]}}}}],
"animations":{"stand":{}}})";

TEST_F(BonesRun, IkLegIsPosedByItsConstraint) {
    brntest::writeBytes(dir / "game/bones/leg.json", kLeg);
    const unsigned char green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(brntest::WritePng(dir / "game/bones/shinbox.png", 20, 6, green));
    brntest::writeBytes(dir / "game/game.xml", project("bones/leg.json"));
    ASSERT_EQ(run("-fr 5 -ss shot.png game/game.xml"), 0) << log;
    // The object stands at (160, 100); on screen y grows down, so the knee
    // is at (180, 100) and the shin covers x 177..183, y 80..100.
    EXPECT_EQ(pixel(180, 84), 0x00FF00u) << log;
    EXPECT_EQ(pixel(180, 96), 0x00FF00u);
    EXPECT_EQ(pixel(175, 90), 0xFF0000u);
    // Where the unconstrained shin would lie, the scene shows.
    EXPECT_EQ(pixel(192, 100), 0xFF0000u);
    const std::string line = "spine: bones/leg.json: clipping attachment \"clip\" does not clip what is drawn";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

TEST_F(BonesRun, BrokenSkeletonIsLoggedAndTheSceneStillShows) {
    brntest::writeBytes(dir / "game/bones/broken.json", R"({"skeleton":{},"bones":[{"name":"a","parent":"zz"}]})");
    brntest::writeBytes(dir / "game/game.xml", project("bones/broken.json"));
    ASSERT_EQ(run("-fr 3 -ss shot.png game/game.xml"), 0) << log;
    EXPECT_NE(log.find("bones/broken.json could not be read: parent bone \"zz\" does not exist"), std::string::npos)
        << log;
    EXPECT_EQ(pixel(160, 100), 0xFF0000u);
}

}  // namespace
