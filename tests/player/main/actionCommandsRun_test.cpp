// The real player running a starting action made of built-in parts: a
// SetValue/IfValue/Goto loop counts a Value to 5 in the first run, pauses
// hold the action frame by frame, ShowScene changes to the red scene and
// FadeToColor lays a green overlay over it. A script notes the Value and
// the overlay and the scene each frame; screenshots at set frames show the
// blue scene, then the red one, then the overlay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

const char* kNotes =
    "frame = 0\n"
    "function onLoop() frame = frame + 1 "
    "local f = io.open('values.txt', 'a') "
    "f:write(frame .. ' ' .. getObject('Values[V]').ValueInt .. ' ' .. game.GameOverlayVisibility .. ' ' .. game.GameCurrentScene.name .. '\\n') "
    "f:close() end\n"
    "registerEventHandler('mainLoop', 'onLoop')\n";

std::string part(int id, int command, const std::string& fields) {
    return "<ActionPart id=\"" + std::to_string(id) + "\" name=\"P" + std::to_string(id) + "\" order=\"" +
           std::to_string(id) + "\" ActionPartCommand=\"" + std::to_string(command) + "\" " + fields + "/>";
}
std::string linkTo(const char* field, int id, int table) {
    return std::string("<") + field + " parentLink=\"F\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/>";
}

std::string project() {
    // 0 V = 0; 1 V += 1; 2 if V < 5; 3 goto part 2 (counted from 1); 4 endif;
    // 5 pause; 6 show the red scene; 7-10 pauses; 11 fade to green.
    std::string parts;
    parts += part(0, 70, "ActionPartInt=\"0\" ActionPartAltInt=\"0\"");
    parts += part(1, 70, "ActionPartInt=\"1\" ActionPartAltInt=\"1\"");
    parts += part(2, 69, "ActionPartInt=\"3\" ActionPartAltInt=\"5\"");
    parts += part(3, 78, "ActionPartInt=\"1\" ActionPartAltInt=\"2\"");
    parts += part(4, 6, "");
    parts += part(5, 30, "ActionPartInt=\"0\"");
    parts += part(6, 46, "ActionPartInt=\"0\"");
    for (int i = 7; i <= 10; ++i)
        parts += part(i, 30, "ActionPartInt=\"0\"");
    parts += part(11, 162, "ActionPartInt=\"0\" ActionPartAltInt=\"100\" ActionPartAltInt2=\"65280\"");
    // The links of the value and scene parts.
    for (int id : {0, 1, 2})
        parts.replace(parts.find("/>", parts.find("id=\"" + std::to_string(id) + "\"")), 2,
                      ">" + linkTo("ActionPartLink", 0, 20) + "</ActionPart>");
    parts.replace(parts.find("/>", parts.find("id=\"6\"")), 2, ">" + linkTo("ActionPartLink", 1, 4) + "</ActionPart>");
    std::string links;
    for (int i = 0; i <= 11; ++i)
        links += "<Link parentLink=\"T\" id=\"" + std::to_string(i) + "\" tableId=\"8\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Commands Run\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           linkTo("GameFirstCharacter", 0, 0) + linkTo("GameFirstScene", 0, 4) + linkTo("GameStartAction", 0, 7) +
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           linkTo("CharacterStartScene", 0, 4) +
           "</Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Blue\"><SceneSprite name=\"blue\" path=\"blue.svg\"/>"
           "</Scene><Scene id=\"1\" name=\"Red\"><SceneSprite name=\"red\" path=\"red.svg\"/></Scene></Scenes>\n"
           "<Values tableId=\"20\"><Value id=\"0\" name=\"V\" ValueInt=\"-3\"/></Values>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>" +
           links +
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">" +
           parts +
           "</ActionParts>\n"
           "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Notes\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           brntest::xmlText(kNotes) +
           "\"/></Scripts>\n"
           "</BrennacAdventure>\n";
}

std::string svg(const char* colour) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                       "<rect width=\"320\" height=\"200\" fill=\"") +
           colour + "\"/></svg>\n";
}

void writeGame(const brntest::TempDir& dir) {
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/blue.svg", svg("#0000ff"));
    brntest::writeBytes(dir / "game/red.svg", svg("#ff0000"));
    brntest::writeBytes(dir / "game/game.xml", project());
}

TEST(ActionCommandsRun, CountsPausesChangesTheSceneAndFadesToColour) {
    struct Stop {
        int frames;
        unsigned pixel;
        const char* scene;  // the scene the script saw in the last frame (empty: not checked)
    } stops[] = {{1, 0xFF0000u, ""}, {3, 0x0000FFu, "Red"}, {20, 0x00FF00u, "Red"}};  // pixels read as 0xBBGGRR
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.frames);
        brntest::TempDir dir{"brn_commands_run"};
        writeGame(dir);
        const brntest::PlayerOutcome r =
            brntest::runPlayer(dir.path(), "-fr " + std::to_string(s.frames) + " -ss shot.png game/game.xml");
        ASSERT_EQ(r.status, 0) << r.log;
        const std::string values = brntest::readBytes(dir / "game/values.txt");
        // The loop ran in the start's run, before the first frame.
        EXPECT_EQ(values.substr(0, values.find('\n')), "1 5 0 Blue") << values << r.log;
        const std::string last = values.substr(values.rfind('\n', values.size() - 2) + 1);
        if (*s.scene) {
            EXPECT_EQ(last.substr(last.rfind(' ') + 1), std::string(s.scene) + "\n") << values;
        }
        EXPECT_EQ(brntest::PngPixel(dir / "shot.png", 160, 100) & 0xFFFFFFu, s.pixel) << values << r.log;
        if (s.frames == 20) {
            EXPECT_NE(values.find(" 5 100 Red\n"), std::string::npos) << values;
        }
    }
}

}  // namespace
