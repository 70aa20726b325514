// The real player running a starting action made of built-in parts: a
// SetValue/IfValue/Goto loop counts a Value to 5 in the first run, pauses
// hold the action frame by frame, ShowScene changes to the red scene, the
// hero says a blocking line that controller.lua clicks away, StartDialog
// offers the hero's dialog lines and FadeToColor lays a green overlay over
// it all. A script notes the Value, the overlay, the scene, the line and the
// dialog each frame; screenshots at frames picked from those notes show the
// blue scene, the red one, the line, the dialog lines and the overlay.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/owndisplay.h"

namespace {

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Per frame: frame, Value, overlay, scene, whether the hero's line shows and
// the dialog on screen. Four frames after the line starts it clicks the line
// away: it would otherwise stay for seconds, and so the frames are the same
// in every run.
const char* kNotes =
    "frame, talking, lineAt = 0, 0, -1\n"
    "function onTextStart() talking = 1 if lineAt < 0 then lineAt = frame end end\n"
    "function onTextStop() talking = 0 end\n"
    "registerEventHandler('textStarted', 'onTextStart')\n"
    "registerEventHandler('textStopped', 'onTextStop')\n"
    "function dialogName() local d = game.GameDialog "
    "if d == nil or d == emptyObject then return 'none' end return d:getName() end\n"
    "function onLoop() frame = frame + 1 "
    "if lineAt >= 0 and frame == lineAt + 4 then createEvent(0, 160, 60) end "
    "if lineAt >= 0 and frame == lineAt + 5 then createEvent(1, 160, 60) end "
    "local f = io.open('values.txt', 'a') "
    "f:write(frame .. ' ' .. getObject('Values[V]').ValueInt .. ' ' .. game.GameOverlayVisibility .. ' ' .. "
    "game.GameCurrentScene.name .. ' ' .. talking .. ' ' .. dialogName() .. '\\n') "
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
    // 5 pause; 6 show the red scene; 7-10 pauses; 11 the hero's blocking
    // line; 12 start the dialog; 13-15 pauses; 16 fade to green.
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
    parts += part(11, 23, "ActionPartInt=\"0\"");
    parts += part(12, 13, "");
    for (int i = 13; i <= 15; ++i)
        parts += part(i, 30, "ActionPartInt=\"0\"");
    parts += part(16, 162, "ActionPartInt=\"0\" ActionPartAltInt=\"100\" ActionPartAltInt2=\"65280\"");
    // The links of the value, scene, text and dialog parts.
    auto linkPart = [&parts](int id, int target, int table) {
        parts.replace(parts.find("/>", parts.find("id=\"" + std::to_string(id) + "\"")), 2,
                      ">" + linkTo("ActionPartLink", target, table) + "</ActionPart>");
    };
    for (int id : {0, 1, 2})
        linkPart(id, 0, 20);
    linkPart(6, 1, 4);
    linkPart(11, 0, 14);
    linkPart(12, 0, 11);
    std::string links;
    for (int i = 0; i <= 16; ++i)
        links += "<Link parentLink=\"T\" id=\"" + std::to_string(i) + "\" tableId=\"8\"/>";
    const std::string font =
        std::string(" FontTrueTypeFont=\"T\" FontSize=\"16\" FontTrueTypeFontPath=\"") + kFontFile + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Commands Run\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameMinDelayBetweenTextSkips=\"0\" GameHoldTime=\"5000\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           linkTo("GameFirstCharacter", 0, 0) + linkTo("GameFirstScene", 0, 4) + linkTo("GameStartAction", 0, 7) +
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>"
           "</Game>\n"
           // The hero waits in the red scene, where it says its line.
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           linkTo("CharacterStartScene", 1, 4) + "<CharacterStartPos x=\"160\" y=\"120\"/>" +
           linkTo("CharacterFont", 0, 3) + linkTo("CharacterInactiveDialogFont", 1, 3) +
           linkTo("CharacterActiveDialogFont", 1, 3) +
           "<CharacterDialogArea top=\"140\" left=\"10\" bottom=\"195\" right=\"310\"/>"
           "<CharacterDialogs><Link parentLink=\"T\" id=\"0\" tableId=\"11\"/></CharacterDialogs>"
           "</Character></Characters>\n"
           // The hero's line in white, the dialog lines in yellow (colours read 0xBBGGRR).
           "<Fonts tableId=\"3\"><Font id=\"0\" name=\"Speech\" FontColor=\"16777215\"" +
           font + "<Font id=\"1\" name=\"Choices\" FontColor=\"65535\"" + font +
           "</Fonts>\n"
           "<Dialogs tableId=\"11\"><Dialog id=\"0\" name=\"Talk\"><DialogDialogParts>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"12\"/><Link parentLink=\"T\" id=\"1\" tableId=\"12\"/>"
           "</DialogDialogParts></Dialog></Dialogs>\n"
           "<DialogParts tableId=\"12\">"
           "<DialogPart id=\"0\" name=\"Ask\" order=\"0\"><DialogPartText parentLink=\"T\" id=\"1\" tableId=\"14\"/>"
           "</DialogPart>"
           "<DialogPart id=\"1\" name=\"Bye\" order=\"1\"><DialogPartText parentLink=\"T\" id=\"2\" tableId=\"14\"/>"
           "</DialogPart></DialogParts>\n"
           "<Texts tableId=\"14\">"
           "<Text id=\"0\" name=\"Line\"><TextTextLanguages><text Text=\"WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW WWWWW "
           "WWWWW WWWWW\" path=\"\" int=\"0\"/></TextTextLanguages></Text>"
           "<Text id=\"1\" name=\"AskLine\"><TextTextLanguages><text Text=\"WWWWWWWWWW\" path=\"\" int=\"0\"/>"
           "</TextTextLanguages></Text>"
           "<Text id=\"2\" name=\"ByeLine\"><TextTextLanguages><text Text=\"WWWWWWWWWW\" path=\"\" int=\"0\"/>"
           "</TextTextLanguages></Text></Texts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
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

// The screenshot's pixels, read once; counts of pixels near a colour.
struct Shot {
    TPictureMEM bmp;
    bool ok = false;
    explicit Shot(const std::string& file) {
        TFile in;
        TPicturePNG png;
        int w = 0, h = 0;
        if (!in.OpenRead(wxFileName(wxString(file))) || !png.ReadHeader(in, &w, &h))
            return;
        bmp.SetPremultiplied(false);
        bmp.SetImageSize(w, h);
        ok = bmp.InitMemory(true) && png.ReadData(in, bmp);
    }
    // Pixels in [x0, x1) x [y0, y1) whose channels are each within 60 of
    // the colour (0xBBGGRR).
    int Near(unsigned colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned p = bmp.GetPixel(wxPoint(x, y));
                bool near = true;
                for (int shift : {0, 8, 16}) {
                    const int a = int((p >> shift) & 0xFFu), b = int((colour >> shift) & 0xFFu);
                    near = near && (a > b ? a - b : b - a) <= 60;
                }
                n += near ? 1 : 0;
            }
        return n;
    }
};

// One line of the notes: frame, Value, overlay, scene, line shown, dialog.
struct Note {
    int frame = 0, value = 0, overlay = 0, talking = 0;
    std::string scene, dialog;
};
std::vector<Note> readNotes(const std::string& text) {
    std::vector<Note> notes;
    std::istringstream in(text);
    Note n;
    while (in >> n.frame >> n.value >> n.overlay >> n.scene >> n.talking >> n.dialog)
        notes.push_back(n);
    return notes;
}

TEST(ActionCommandsRun, CountsPausesChangesTheSceneTalksOffersTheDialogAndFadesToColour) {
    if (!std::filesystem::exists(kFontFile))
        GTEST_SKIP() << "no DejaVu font";
    // A first run notes the frames at which the line, the dialog and the
    // overlay show; the pictures are then taken at those frames.
    std::vector<Note> notes;
    {
        brntest::TempDir dir{"brn_commands_run"};
        writeGame(dir);
        const brntest::PlayerOutcome r =
            brntest::runPlayer(dir.path(), "-fr 80 game/game.xml", "", brntest::pointerDisplayPrefix());
        ASSERT_EQ(r.status, 0) << r.log;
        notes = readNotes(brntest::readBytes(dir / "game/values.txt"));
        ASSERT_EQ(notes.size(), 81u) << r.log;
    }
    int lineFrame = -1, dialogFrame = -1, fadeFrame = -1;
    for (const Note& n : notes) {
        if (lineFrame < 0 && n.talking == 1)
            lineFrame = n.frame + 1;
        if (dialogFrame < 0 && n.dialog == "Talk" && n.talking == 0 && n.overlay == 0)
            dialogFrame = n.frame + 1;
        if (fadeFrame < 0 && n.overlay == 100)
            fadeFrame = n.frame + 1;
    }
    // The line shows in the red scene, then the dialog, then the overlay.
    ASSERT_GT(lineFrame, 3);
    ASSERT_GT(dialogFrame, lineFrame);
    ASSERT_GT(fadeFrame, dialogFrame);
    ASSERT_LT(fadeFrame, 80);
    EXPECT_EQ(notes[size_t(lineFrame) - 1].talking, 1);
    EXPECT_EQ(notes[size_t(lineFrame) - 1].scene, "Red");
    EXPECT_EQ(notes[size_t(dialogFrame) - 1].dialog, "Talk");

    enum Probe { Centre, Line, Dialog };
    struct Stop {
        int frames;
        Probe probe;
        unsigned colour;    // 0xBBGGRR
        const char* scene;  // the scene the script saw in the last frame (empty: not checked)
    } stops[] = {{1, Centre, 0xFF0000u, ""},
                 {3, Centre, 0x0000FFu, "Red"},
                 {lineFrame, Line, 0xFFFFFFu, "Red"},
                 {dialogFrame, Dialog, 0x00FFFFu, "Red"},
                 {fadeFrame, Centre, 0x00FF00u, "Red"}};
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.frames);
        brntest::TempDir dir{"brn_commands_run"};
        writeGame(dir);
        const brntest::PlayerOutcome r =
            brntest::runPlayer(dir.path(), "-fr " + std::to_string(s.frames) + " -ss shot.png game/game.xml", "",
                               brntest::pointerDisplayPrefix());
        ASSERT_EQ(r.status, 0) << r.log;
        const std::string values = brntest::readBytes(dir / "game/values.txt");
        const std::vector<Note> run = readNotes(values);
        // The scripts' frame loop runs once more after the last drawn frame.
        ASSERT_EQ(run.size(), size_t(s.frames) + 1) << values;
        const Note& shown = run[size_t(s.frames) - 1];
        // The loop ran in the start's run, before the first frame.
        EXPECT_EQ(run[0].value, 5) << values;
        EXPECT_EQ(run[0].scene, "Blue") << values;
        // The same frames as in the first run: the picture shows what the notes say.
        EXPECT_EQ(shown.talking, notes[size_t(s.frames) - 1].talking) << values;
        EXPECT_EQ(shown.dialog, notes[size_t(s.frames) - 1].dialog) << values;
        if (*s.scene) {
            EXPECT_EQ(run.back().scene, s.scene) << values;
        }
        const Shot shot(dir / "shot.png");
        ASSERT_TRUE(shot.ok);
        switch (s.probe) {
        case Centre: EXPECT_GT(shot.Near(s.colour, 158, 98, 162, 102), 12) << values << r.log; break;
        case Line:
            // White letters somewhere on the red scene, no dialog lines yet.
            EXPECT_GT(shot.Near(s.colour, 0, 0, 320, 200), 20) << values << r.log;
            EXPECT_EQ(shot.Near(0x00FFFFu, 0, 0, 320, 200), 0) << values << r.log;
            break;
        case Dialog:
            // Yellow lines in the hero's dialog area and nowhere above it;
            // the line is gone.
            EXPECT_GT(shot.Near(s.colour, 10, 140, 311, 196), 20) << values << r.log;
            EXPECT_EQ(shot.Near(s.colour, 0, 0, 320, 130), 0) << values << r.log;
            EXPECT_EQ(shot.Near(0xFFFFFFu, 0, 0, 320, 200), 0) << values << r.log;
            break;
        }
        if (s.frames == fadeFrame) {
            EXPECT_EQ(shown.overlay, 100) << values;
        }
    }
}

}  // namespace
