// End to end: a game saved here while the hero walks is loaded by the real
// player with "-s", and the hero walks on to where it was going.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "player/character/character_fixture.h"
#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "graphics/graphics.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/playerrun.h"
#include "testutil/graphicsharness.h"

using namespace chartest;

namespace {

std::string Pt(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }

// The room's walkable square and the hero's outfit, in the project itself:
// the player reads them from the game file, the savegame does not hold them.
std::string Tables() {
    return "<WaySystems tableId=\"29\"><WaySystem id=\"0\" name=\"Floor\"><WaySystemBorder>" + Pt(0, 0) + Pt(400, 0) +
           Pt(400, 300) + Pt(0, 300) +
           "</WaySystemBorder></WaySystem></WaySystems>\n"
           "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Plain\" OutfitCharacterSpeed=\"200\"/></Outfits>\n";
}

class CharacterSaveRun : public CharacterTest {
protected:
    void SetUp() override {
        withLua = true;
        CharacterTest::SetUp();
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 200), wxSize(320, 200));
        if (!harness->Ok())
            GTEST_SKIP() << "no GL window";
    }
    void TearDown() override {
        TMSavegame::SetSaveGamePath(wxString());
        CharacterTest::TearDown();
        harness.reset();
    }
    int run(const std::string& command) { return brntest::runIn(dir.path(), command); }
    std::unique_ptr<brntest::GraphicsHarness> harness;
};

TEST_F(CharacterSaveRun, AWalkSavedHalfWayGoesOnAfterLoading) {
    Build(Tables(), links("SceneWaySystems", {0}, 29, true) + link("SceneCurrentWaySystem", 0, 29), false);
    hero->object.SetLink(TTCharacter::CharacterCurrentOutfit, Object(eOutfits, 0), true);
    hero->object.SetValue(TTCharacter::CharacterScaleFactor, 100, eSendNever);
    hero->SetWaySystem(room.GetLink(TTScene::SceneCurrentWaySystem), true);
    hero->object.SetValue(TTCharacter::CharacterDestination, wxPoint(300, 100), eSendChanged);
    ASSERT_EQ(hero->state, eStateWalking);
    for (int i = 0; i < 10; ++i)
        Frame(40);
    ASSERT_EQ(hero->state, eStateWalking);
    const int halfway = hero->position.x;
    EXPECT_GT(halfway, 100);
    EXPECT_LT(halfway, 300);

    // The scene a save names (the running scene records it when shown).
    control->GetSceneControl().lastPlayableScene = room;
    control->DrawFrame(true, nullptr);
    graphics->MakeSnapshotForSavegame(false);
    TMSavegame::SetSaveGamePath(wxString(dir / "sp/Savegames"));
    TMSavegame slot(false, 0, 160, 100, control->GetGame());
    ASSERT_TRUE(control->SaveGame(&slot));

    // The first frame's time step is close to nothing: the hero still walks
    // there. Then the run waits for him to stand (at most its frames, each at
    // least 10 ms of the game's time with the frame limit the script sets:
    // 1.5 s for a walk of well under one).
    brntest::writeBytes(dir / "controller.lua",
                        "frames, stood = 0, false\nhero = getObject('Characters[Hero]')\n"
                        "game.GameLimitFramerate = 100\n"
                        "function onLoop() frames = frames + 1\n"
                        "  local p = hero.CharacterPosition\n"
                        "  if frames == 1 then print('RESUMED ' .. p.x .. ',' .. p.y .. ' state ' .. "
                        "hero.CharacterState) end\n"
                        "  if not stood and frames > 1 and (hero.CharacterState == 2 or frames == 150) then\n"
                        "    stood = true print('FINAL ' .. p.x .. ',' .. p.y .. ' state ' .. hero.CharacterState)\n"
                        "    game.GameLimitFramerate = 0\n"
                        "  end\n"
                        "end\nregisterEventHandler('mainLoop', 'onLoop')\n");
    const std::string player = "'" BRN_PLAYER_EXE "' -w -lf log.txt -sp sp ";
    ASSERT_EQ(run(player + "-s 3 -fr 160 game.xml"), 0) << brntest::readBytes(dir / "log.txt");
    const std::string log = brntest::readBytes(dir / "log.txt");
    EXPECT_EQ(log.find("LoadingSavegameFailed"), std::string::npos) << log;
    EXPECT_NE(log.find("RESUMED"), std::string::npos) << log;
    EXPECT_NE(log.find("state 3", log.find("RESUMED")), std::string::npos) << log;  // still walking after loading
    EXPECT_NE(log.find("FINAL 300,100 state 2"), std::string::npos) << log;
}

}  // namespace
