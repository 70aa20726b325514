// A character speaking in the real player under Xvfb: a click on a box with
// no action of its own makes the hero comment on it with a spoken line whose
// sound has a cue file; the talk animation runs while the line shows and the
// hero stands again when the line is over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/wavefile.h"
#include "testutil/owndisplay.h"

namespace {

std::string tpt(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }
std::string tln(const char* field, int id, int table) {
    return std::string("<") + field + " parentLink=\"F\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/>";
}
std::string tlns(const char* field, int id, int table) {
    return std::string("<") + field + "><Link parentLink=\"T\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/></" + field + ">";
}
std::string tanim(int id, const std::string& name, const std::string& picture, int frames) {
    std::string out = "<Animation id=\"" + std::to_string(id) + "\" name=\"" + name +
                      "\" AnimationDirection=\"270\" AnimationPause=\"50\"><AnimationSprites>";
    for (int f = 0; f < frames; ++f)
        out += "<sprite name=\"f" + std::to_string(f) + "\" pause=\"0\" path=\"pics/" + picture +
               "\"><position x=\"-5\" y=\"-20\"/></sprite>";
    return out + "</AnimationSprites></Animation>";
}

// A room with the hero standing at the box it will comment on.
std::string talkProject() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Talking\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameLeftClickBehaviour=\"0\">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           tln("GameFirstCharacter", 0, 0) + tln("GameFirstScene", 0, 4) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\" CharacterScale=\"F\" "
           "CharacterScaleFactor=\"100\">" +
           tln("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"60\" y=\"160\"/>" +
           tln("CharacterActiveCommand", 0, 2) + tln("CharacterCurrentCommentSet", 0, 16) +
           tln("CharacterCurrentOutfit", 0, 17) + tlns("CharacterOutfits", 0, 17) +
           "</Character></Characters>\n"
           "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Plain\" OutfitCharacterSpeed=\"200\">" +
           tlns("OutfitStandingAnimations", 0, 9) +
           "<OutfitTalkAnimations><Link parentLink=\"T\" id=\"1\" "
           "tableId=\"9\"/></OutfitTalkAnimations></Outfit></Outfits>\n"
           "<Animations tableId=\"9\">" +
           tanim(0, "Stand", "stand.png", 1) + tanim(1, "Talk", "talk.png", 3) +
           "</Animations>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"room\" path=\"pics/room.svg\"/>" +
           tlns("SceneObjects", 0, 6) +
           "</Scene></Scenes>\n"
           "<Objects tableId=\"6\"><Object id=\"0\" name=\"Box\"><ObjectPosition x=\"60\" y=\"160\"/><ObjectPolygon>" +
           tpt(50, 150) + tpt(75, 150) + tpt(75, 175) + tpt(50, 175) +
           "</ObjectPolygon></Object></Objects>\n"
           "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Use\" ButtonType=\"3\"/></Buttons>\n"
           "<CommentSets tableId=\"16\"><CommentSet id=\"0\" name=\"Remarks\">" +
           tlns("CommentSetEntries", 0, 27) +
           "</CommentSet></CommentSets>\n"
           "<CommentSetEntries tableId=\"27\"><CommentSetEntry id=\"0\" name=\"Any\">" +
           tln("CommentSetEntryText", 0, 14) +
           "</CommentSetEntry></CommentSetEntries>\n"
           "<Texts tableId=\"14\"><Text id=\"0\" name=\"Line\"><TextTextLanguages>"
           "<text Text=\"That will not open.\" path=\"speech/line.wav\" "
           "int=\"0\"/></TextTextLanguages></Text></Texts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "</BrennacAdventure>\n";
}

// Clicks the box, counts the frames of the line and how many of them showed
// the talk state and animation, and reports the hero's state once the line
// is over.
const char* kTalkController =
    "frames, talking, during, talkFrames, stoppedAt = 0, false, 0, 0, -1\n"
    "hero = getObject('Characters[Hero]')\n"
    "function onStart() talking = true print('LINE STARTED') end\n"
    "function onStop() talking = false stoppedAt = frames print('LINE STOPPED') end\n"
    "registerEventHandler('textStarted', 'onStart')\n"
    "registerEventHandler('textStopped', 'onStop')\n"
    "function onLoop()\n"
    "  frames = frames + 1\n"
    "  if frames == 5 then createEvent(0, 70, 170) end\n"
    "  if frames == 6 then createEvent(1, 70, 170) end\n"
    "  if talking then\n"
    "    during = during + 1\n"
    "    if hero.CharacterState == 4 and hero.CharacterAnimState == eTalkAnim then talkFrames = talkFrames + 1 end\n"
    "  end\n"
    "  if stoppedAt > 0 and frames == stoppedAt + 5 then\n"
    "    print('TALK ' .. talkFrames .. ' OF ' .. during)\n"
    "    print('AFTER state ' .. hero.CharacterState .. ' anim ' .. hero.CharacterAnimState)\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'onLoop')\n";

TEST(CharacterTalkRun, TheTalkAnimationFollowsTheCuesWhileTheLineShowsThenTheHeroStands) {
    brntest::TempDir dir{"brn_character_talk"};
    std::filesystem::create_directories(dir / "game/pics");
    std::filesystem::create_directories(dir / "game/speech");
    brntest::writeBytes(dir / "game/pics/room.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                        "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(brntest::WritePng(dir / "game/pics/stand.png", 10, 20, red));
    ASSERT_TRUE(brntest::WritePng(dir / "game/pics/talk.png", 10, 20, green));
    // One and a half seconds of silence, with a mouth shape every half second.
    brntest::writeBytes(dir / "game/speech/line.wav", brntest::waveFile(1, 1, 8000, 16, std::string(24000, '\0')));
    brntest::writeBytes(dir / "game/speech/line.wav.tsv", "0.00\tA\n0.40\tC\n0.80\tB\n1.20\tX\n");
    brntest::writeBytes(dir / "game/game.xml", talkProject());
    brntest::writeBytes(dir / "game/controller.lua", kTalkController);
    // The line ends with its sound, which the audio thread plays in real
    // time: 400 frames at 100 a second last more than twice as long. A run
    // whose frames ended before the report (a starved audio thread) is
    // played again with four times the frames, twice at most.
    brntest::PlayerOutcome r;
    for (int frames = 400, attempt = 0; attempt < 3; frames *= 4, ++attempt) {
        r = brntest::runPlayer(dir.path(), "-fr " + std::to_string(frames) + " -ss shot.png game/game.xml", "",
                               brntest::pointerDisplayPrefix());
        if (r.status != 0 || r.log.find("AFTER state") != std::string::npos)
            break;
    }
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string& log = r.log;
    ASSERT_NE(log.find("LINE STARTED"), std::string::npos) << log;
    ASSERT_NE(log.find("LINE STOPPED"), std::string::npos) << log;
    const size_t at = log.find("TALK ");
    ASSERT_NE(at, std::string::npos) << log;
    int talkFrames = -1, during = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "TALK %d OF %d", &talkFrames, &during), 2) << log;
    // The line lasts 1.5 s of sound: how many frames fit in it is the
    // machine's, at most 150 with the frame limit and a few on a loaded one.
    EXPECT_GE(during, 3) << log;
    // Every frame of the line but the one that started it shows the talk.
    EXPECT_GE(talkFrames, during - 1) << log;
    EXPECT_NE(log.find("AFTER state 2 anim 3"), std::string::npos) << log;
    // The hero stands at the box, in its standing picture again.
    EXPECT_EQ(brntest::PngPixel(dir / "shot.png", 60, 150) & 0xFFFFFFu, 0x0000FFu) << log;
}

}  // namespace
