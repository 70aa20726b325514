// Characters in the real player under Xvfb, driven by the test game's
// controller.lua: the hero enters the area it starts in (its enter action
// runs), a click on the floor walks the hero around a pillar through two
// action areas (the handler hears LEAVE before ENTER), a click
// on an object walks there, turns to the object's direction and runs the
// action waiting for the arrival, and a walk to the object saved half way
// (a bookmark that an action area on the way saves) resumes when the
// bookmark is loaded and still runs the action on arrival.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/owndisplay.h"

namespace {

std::string pt(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }
std::string ln(const char* field, int id, int table, bool parent = false) {
    return std::string("<") + field + " parentLink=\"" + (parent ? "T" : "F") + "\" id=\"" + std::to_string(id) +
           "\" tableId=\"" + std::to_string(table) + "\"/>";
}
std::string lns(const char* field, std::initializer_list<int> ids, int table, bool parent = true) {
    std::string out = std::string("<") + field + ">";
    for (int id : ids)
        out += ln("Link", id, table, parent);
    return out + "</" + field + ">";
}
std::string anim(int id, const std::string& name, int direction) {
    return "<Animation id=\"" + std::to_string(id) + "\" name=\"" + name + "\" AnimationDirection=\"" +
           std::to_string(direction) +
           "\" AnimationPause=\"50\"><AnimationSprites>"
           "<sprite name=\"f0\" pause=\"0\" path=\"pics/hero.png\"><position x=\"-5\" y=\"-20\"/></sprite>"
           "<sprite name=\"f1\" pause=\"0\" path=\"pics/hero.png\"><position x=\"-5\" y=\"-20\"/></sprite>"
           "</AnimationSprites></Animation>";
}

// A room of 320 x 200 with a pillar (140..180, 60..140) in its walkable
// area and two way points above it, a west area (x < 160) and an east area (x >= 160), and a box at
// (60, 160) facing up whose left click waits for the hero. With `saving`, a
// third area that the hero's first step to the box reaches (y 103 on) saves
// bookmark 3 the first time the hero enters it, and the hero walks at half
// speed, so that the save comes well before the arrival however long a frame
// takes; with `loading`, the start action loads it.
// With `greeting`, entering the west area runs an action (the hooked part).
std::string project(bool saving = false, bool loading = false, bool greeting = false) {
    // The area's action: IfLua (the first time only), LoadSaveBookmark (save
    // 3, resuming after it), Endif; the start action that loads bookmark 3.
    std::string actions, parts;
    if (saving) {
        actions += "<Action id=\"1\" name=\"Save\" ActionExecutionType=\"29\">" +
                   lns("ActionActionParts", {1, 2, 3}, 8) + "</Action>";
        parts += "<ActionPart id=\"1\" order=\"0\" ActionPartCommand=\"163\" "
                 "ActionPartString=\"local first = saved == nil saved = true return first\"/>"
                 "<ActionPart id=\"2\" order=\"1\" ActionPartCommand=\"145\" ActionPartInt=\"1\" "
                 "ActionPartAltInt=\"3\" ActionPartAltInt2=\"1\"/>"
                 "<ActionPart id=\"3\" order=\"2\" ActionPartCommand=\"6\"/>";
    }
    if (loading) {
        actions += "<Action id=\"2\" name=\"Resume\">" + lns("ActionActionParts", {4}, 8) + "</Action>";
        parts += "<ActionPart id=\"4\" order=\"0\" ActionPartCommand=\"145\" ActionPartInt=\"0\" "
                 "ActionPartAltInt=\"3\"/>";
    }
    std::string areaActions;
    if (saving)
        areaActions += "<AreaAction id=\"0\" name=\"SaveOnEntry\">" + ln("AreaActionAction", 1, 7) + "</AreaAction>";
    if (greeting) {
        actions += "<Action id=\"3\" name=\"Greet\" ActionExecutionType=\"29\">" + lns("ActionActionParts", {5}, 8) +
                   "</Action>";
        parts += "<ActionPart id=\"5\" order=\"0\" ActionPartCommand=\"138\"/>";
        areaActions += "<AreaAction id=\"1\" name=\"GreetOnEntry\">" + ln("AreaActionAction", 3, 7) + "</AreaAction>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Walking\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameLeftClickBehaviour=\"1\" GameHoldTime=\"5000\">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           ln("GameFirstCharacter", 0, 0) + ln("GameFirstScene", 0, 4) +
           (loading ? ln("GameStartAction", 2, 7) : std::string()) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\" CharacterScale=\"F\" "
           "CharacterScaleFactor=\"100\">" +
           ln("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"40\" y=\"100\"/>" +
           ln("CharacterActiveCommand", 0, 2) + ln("CharacterCurrentOutfit", 0, 17) + lns("CharacterOutfits", {0}, 17) +
           "</Character></Characters>\n"
           "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Plain\" OutfitCharacterSpeed=\"" +
           (saving ? "100" : "200") + "\">" + lns("OutfitStandingAnimations", {0}, 9) +
           lns("OutfitWalkAnimations", {1, 2}, 9) +
           "</Outfit></Outfits>\n"
           "<Animations tableId=\"9\">" +
           anim(0, "Stand", 270) + anim(1, "WalkRight", 0) + anim(2, "WalkLeft", 180) +
           "</Animations>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"room\" path=\"pics/room.svg\"/>" +
           lns("SceneObjects", {0}, 6) + lns("SceneWaySystems", {0}, 29) + ln("SceneCurrentWaySystem", 0, 29) +
           (saving ? lns("SceneActionAreas", {0, 1, 2}, 32) : lns("SceneActionAreas", {0, 1}, 32)) +
           "</Scene></Scenes>\n"
           "<WaySystems tableId=\"29\"><WaySystem id=\"0\" name=\"Floor\"><WaySystemBorder>" +
           pt(0, 0) + pt(320, 0) + pt(320, 200) + pt(0, 200) + pt(-10000, -10000) + pt(140, 60) + pt(180, 60) +
           pt(180, 140) + pt(140, 140) + "</WaySystemBorder>" + lns("WaySystemPoints", {0, 1}, 5) +
           "</WaySystem></WaySystems>\n"
           "<Points tableId=\"5\"><Point id=\"0\" name=\"NorthWest\" PointSize=\"-1\">"
           "<PointPosition x=\"110\" y=\"40\"/>" +
           lns("PointRelations", {1}, 5, false) +
           "</Point><Point id=\"1\" name=\"NorthEast\" PointSize=\"-1\"><PointPosition x=\"210\" y=\"40\"/>" +
           lns("PointRelations", {0}, 5, false) +
           "</Point></Points>\n"
           "<ActionAreas tableId=\"32\">"
           "<ActionArea id=\"0\" name=\"West\"><ActionAreaPolygon>" +
           pt(0, 0) + pt(159, 0) + pt(159, 200) + pt(0, 200) + "</ActionAreaPolygon>" +
           (greeting ? lns("ActionAreaActions", {1}, 33) : std::string()) +
           "</ActionArea>"
           "<ActionArea id=\"1\" name=\"East\"><ActionAreaPolygon>" +
           pt(160, 0) + pt(320, 0) + pt(320, 200) + pt(160, 200) + "</ActionAreaPolygon></ActionArea>" +
           (saving ? "<ActionArea id=\"2\" name=\"Doorway\"><ActionAreaPolygon>" + pt(0, 103) + pt(159, 103) +
                         pt(159, 200) + pt(0, 200) + "</ActionAreaPolygon>" + lns("ActionAreaActions", {0}, 33) +
                         "</ActionArea>"
                   : std::string()) +
           "</ActionAreas>\n"
           "<Objects tableId=\"6\"><Object id=\"0\" name=\"Box\" ObjectDirection=\"90\">"
           "<ObjectPosition x=\"60\" y=\"160\"/><ObjectPolygon>" +
           pt(50, 150) + pt(70, 150) + pt(70, 170) + pt(50, 170) + "</ObjectPolygon>" +
           lns("ObjectActions", {0}, 7, false) +
           "</Object></Objects>\n"
           "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Use\" ButtonType=\"3\"/></Buttons>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Open\" ActionExecutionType=\"6\">" +
           ln("ActionCommand", 0, 2) + lns("ActionActionParts", {0}, 8) + "</Action>" + actions +
           "</Actions>\n"
           "<ActionParts tableId=\"8\"><ActionPart id=\"0\" order=\"0\" ActionPartCommand=\"138\"/>" +
           parts + "</ActionParts>\n" +
           (areaActions.empty() ? std::string() : "<AreaActions tableId=\"33\">" + areaActions + "</AreaActions>\n") +
           "</BrennacAdventure>\n";
}

// The controller: reports areas, the action's run and, at the end, where
// the hero stands; clicks where `click` says at frame 5. With `loads`, it
// reports where the hero stands when a savegame was loaded.
std::string controller(int x, int y, int reportFrame, bool loads = false) {
    return "frames = 0\n"
           "hero = getObject('Characters[Hero]')\n"
           "function onArea(what, area, c) print('AREA ' .. what .. ' ' .. area.name) end\n"
           "registerEventHandler('actionArea', 'onArea')\n"
           "function onPart(part)\n"
           "  local p = hero.CharacterPosition\n"
           "  print('ACTION at ' .. p.x .. ',' .. p.y .. ' facing ' .. hero.CharacterDirection) return true\n"
           "end\n"
           "system.registerActionPartHook(138, 'onPart')\n" +
           std::string(loads ? "function onEngine(name)\n"
                               "  if name ~= 'LoadingSavegameSuccess' then return end\n"
                               "  local p = hero.CharacterPosition\n"
                               "  print('RESUMED ' .. p.x .. ',' .. p.y .. ' state ' .. hero.CharacterState)\n"
                               "end\n"
                               "registerEventHandler('engineEvent', 'onEngine')\n"
                             : "") +
           "function onLoop()\n"
           "  frames = frames + 1\n" +
           (x >= 0 ? "  if frames == 5 then createEvent(0, " + std::to_string(x) + ", " + std::to_string(y) +
                         ") end\n  if frames == 6 then createEvent(1, " + std::to_string(x) + ", " + std::to_string(y) +
                         ") end\n"
                   : std::string()) +
           "  if frames == " + std::to_string(reportFrame) +
           " then local p = hero.CharacterPosition\n"
           "    print('FINAL ' .. p.x .. ',' .. p.y .. ' state ' .. hero.CharacterState) end\n"
           "end\n"
           "registerEventHandler('mainLoop', 'onLoop')\n";
}

class CharactersRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game/pics");
        brntest::writeBytes(dir / "game/pics/room.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
        const unsigned char red[4] = {255, 0, 0, 255};
        ASSERT_TRUE(brntest::WritePng(dir / "game/pics/hero.png", 10, 20, red));
        brntest::writeBytes(dir / "game/game.xml", project());
    }
    std::string play(const std::string& script, int frames, const std::string& extra = "") {
        brntest::writeBytes(dir / "game/controller.lua", script);
        const brntest::PlayerOutcome r =
            brntest::runPlayer(dir.path(), extra + "-fr " + std::to_string(frames) + " -ss shot.png game/game.xml", "",
                               brntest::pointerDisplayPrefix());
        EXPECT_EQ(r.status, 0) << r.log;
        return r.log;
    }
    // Whether a red pixel lies within the box around the point.
    bool redNear(int x, int y, int r) {
        for (int py = y - r; py <= y + r; ++py)
            for (int px = x - r; px <= x + r; ++px)
                if (px >= 0 && py >= 0 && px < 320 && py < 200 &&
                    (brntest::PngPixel(dir / "shot.png", px, py) & 0xFFFFFFu) == 0x0000FFu)
                    return true;
        return false;
    }

    brntest::TempDir dir{"brn_characters_run"};
};

TEST_F(CharactersRun, AClickOnTheFloorWalksAroundThePillarThroughTheAreas) {
    // The hero starts in the west area: it enters it as it is placed, before
    // the scripts are loaded, so the handler only hears of it through the
    // area's enter action.
    brntest::writeBytes(dir / "game/game.xml", project(false, false, true));
    const std::string log = play(controller(280, 100, 290), 300);
    const size_t enterWest = log.find("ACTION at 40,100");
    const size_t leaveWest = log.find("AREA LEAVE West");
    const size_t enterEast = log.find("AREA ENTER East");
    ASSERT_NE(enterWest, std::string::npos) << log;
    ASSERT_NE(leaveWest, std::string::npos) << log;
    ASSERT_NE(enterEast, std::string::npos) << log;
    EXPECT_LT(enterWest, leaveWest);
    EXPECT_LT(leaveWest, enterEast);
    EXPECT_EQ(log.find("AREA LEAVE East"), std::string::npos) << log;
    EXPECT_NE(log.find("FINAL 280,100 state 2"), std::string::npos) << log;
    // The hero's picture stands at its place; where it started is floor.
    EXPECT_TRUE(redNear(280, 90, 8)) << log;
    EXPECT_FALSE(redNear(40, 90, 8)) << log;
}

TEST_F(CharactersRun, AClickOnAnObjectWalksTurnsAndRunsTheWaitingAction) {
    const std::string log = play(controller(60, 165, 150), 160);
    EXPECT_NE(log.find("ACTION at 60,160 facing 90"), std::string::npos) << log;
    EXPECT_NE(log.find("FINAL 60,160 state 2"), std::string::npos) << log;
}

TEST_F(CharactersRun, AnInteractionWhoseWalkWasSavedRunsOnArrivalAfterLoading) {
    // The click on the box sends the hero; its first step takes it into the
    // doorway, whose action saves bookmark 3 while it walks.
    brntest::writeBytes(dir / "game/game.xml", project(true, false));
    std::string log = play(controller(60, 165, 150, true), 160);
    ASSERT_TRUE(std::filesystem::exists(dir / "sp/Savegames/bookmark03.dat")) << log;
    EXPECT_NE(log.find("AREA ENTER Doorway"), std::string::npos) << log;
    EXPECT_NE(log.find("ACTION at 60,160 facing 90"), std::string::npos) << log;
    // The same game loads the bookmark from its start action: the hero walks
    // on from the doorway, arrives, turns to the box and its action runs.
    // (The savegame brings the script's frame count back with it.)
    brntest::writeBytes(dir / "game/game.xml", project(true, true));
    log = play(controller(-1, -1, 150, true), 160);
    const size_t at = log.find("RESUMED ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(" state 3", at), std::string::npos) << log;
    EXPECT_EQ(log.find("RESUMED 60,160"), std::string::npos) << log;
    EXPECT_NE(log.find("ACTION at 60,160 facing 90"), std::string::npos) << log;
    EXPECT_NE(log.find("FINAL 60,160 state 2"), std::string::npos) << log;
}

TEST_F(CharactersRun, AHeroThatStartsInAnAreaEntersItAtTheStart) {
    // The hero stands still in the west area from the start: it has entered
    // it, and the area's enter action ran.
    brntest::writeBytes(dir / "game/game.xml", project(false, false, true));
    const std::string log = play(controller(-1, -1, 20), 30);
    EXPECT_NE(log.find("ACTION at 40,100"), std::string::npos) << log;
    EXPECT_NE(log.find("FINAL 40,100 state 2"), std::string::npos) << log;
}

}  // namespace
