// End to end: a game saved in this process while its hero's dialog runs is
// loaded by the real player with "-s". The screenshot shows the offered
// lines in the hero's dialog area; controller.lua clicks the first line
// and writes down the action the choice built and what became of the
// dialog.
#include <filesystem>

#include "control_fixture.h"
#include "data/schema/character.h"
#include "data/schema/dialog.h"
#include "data/schema/font.h"
#include "data/schema/game.h"
#include "data/schema/text.h"
#include "files/brennacLoad.h"
#include "files/tfile.h"
#include "graphics/graphics.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"
#include "player/dialogGame.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/graphicsharness.h"
#include "testutil/owndisplay.h"
#include "testutil/playerrun.h"

using namespace controltest;

namespace {

// With DIALOG_CLICK set, each step waits for the state it needs (at most the
// run's frames): the loaded dialog, then the click's action to its last part. Then the game
// stands still and the frames left run unpaced.
const char* kController =
    "frames = 0\n"
    "function describe(o)\n"
    "  if o == nil or o == emptyObject then return 'none' end\n"
    "  return o:getName()\n"
    "end\n"
    "-- The dialog action's texts and next dialog, in the order they run.\n"
    "ran = ''\n"
    "function runs(part)\n"
    "  ran = ran .. ' ' .. part.ActionPartCommand .. ':' .. describe(part.ActionPartLink)\n"
    "  return true\n"
    "end\n"
    "system.registerActionPartHook(23, 'runs')\n"
    "system.registerActionPartHook(13, 'runs')\n"
    "step = 'loaded'\n"
    "function loop()\n"
    "  frames = frames + 1\n"
    "  if step == 'loaded' and describe(game.GameDialog) == 'Talk' and os.getenv('DIALOG_CLICK') then\n"
    "    print('dialog shown: ' .. describe(game.GameDialog))\n"
    "    createEvent(0, 40, 128)\n"
    "    step = 'pressed'\n"
    "  elseif step == 'pressed' then\n"
    "    createEvent(1, 40, 128)\n"
    "    step = 'clicked'\n"
    "  elseif step == 'clicked' and ran:find('13:') then\n"
    "    print('dialog after click: ' .. describe(game.GameDialog))\n"
    "    print('ran:' .. ran)\n"
    "    print('first part used: ' .. tostring(getObject('(12,0)').DialogPartUsed))\n"
    "    step = 'done'\n"
    "    system.pauseEngineUpdate = true\n"
    "    game.GameLimitFramerate = 0\n"
    "  elseif frames == 1000 and step ~= 'done' then\n"
    "    print('still in step ' .. step .. ', ran:' .. ran)\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'loop')\n";

constexpr int kActiveDialogFont = 457, kDialogArea = 458, kInactiveDialogFont = 581, kCharacterDialogs = 278;
const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Project DialogProject() {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"room\" path=\"pics/room.svg\"/>"
               "</Scene></Scenes>\n"
               "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n";
    return p;
}

// The screenshot's pixels, read once.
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
    // Red pixels (the inactive font's colour) in the rectangle; red is the
    // low byte.
    int Red(const wxRect& r) const {
        int n = 0;
        for (int y = r.y; y <= r.GetBottom(); ++y)
            for (int x = r.x; x <= r.GetRight(); ++x) {
                const unsigned p = bmp.GetPixel(wxPoint(x, y));
                if ((p & 0xFF) > 150 && ((p >> 8) & 0xFF) < 100 && ((p >> 16) & 0xFF) < 100)
                    ++n;
            }
        return n;
    }
};

class DialogRun : public LuaControlTest {
protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        if (!std::filesystem::exists(kFontFile))
            GTEST_SKIP() << "no DejaVu font";
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 200), wxSize(320, 200));
        if (!harness->Ok())
            GTEST_SKIP() << "no GL window";
        std::filesystem::create_directories(dir / "game/pics");
        brntest::writeBytes(dir / "game/pics/room.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#3060c0\"/></svg>\n");
        brntest::writeBytes(dir / "game/controller.lua", kController);
    }
    void TearDown() override {
        TMSavegame::SetSaveGamePath(wxString());
        LuaControlTest::TearDown();
        harness.reset();
    }
    int run(const std::string& command) { return brntest::runIn(dir.path(), command); }
    TBrnObjRef NewText(TBrennac& db, const char* name, const wchar_t* line) {
        TTText text(db.CreateObject(eTexts, TBrnObjRef(), -1, true));
        text.SetName(TCharHolder(wxString(name)));
        text.GetTextLanguageOrCreate(0).text = TCharHolder(wxString(line));
        return text;
    }
    TBrnObjRef NewFont(TBrennac& db, int colour) {
        TBrnObjRef f = db.CreateObject(eFonts, TBrnObjRef(), -1, true);
        f.SetValue(TTFont::FontTrueTypeFont, true, eSendNever);
        f.SetValue(TTFont::FontTrueTypeFontPath, wxFileName(wxString(kFontFile)), eSendNever);
        f.SetValue(TTFont::FontSize, 16.0f, eSendNever);
        f.SetValue(TTFont::FontColor, colour, eSendNever);
        return f;
    }
    // A part of the dialog whose texts are named after what they say.
    TBrnObjRef NewPart(TBrennac& db, TBrnObjRef& dialog, const char* name, const wchar_t* line) {
        TBrnObjRef p = db.CreateObject(eDialogParts, dialog, TTDialog::DialogDialogParts, true);
        TTText text(p.GetLink(TTDialogPart::DialogPartText));
        text.SetName(TCharHolder(wxString(name)));
        text.GetTextLanguageOrCreate(0).text = TCharHolder(wxString(line));
        return p;
    }

    std::unique_ptr<brntest::GraphicsHarness> harness;
};

TEST_F(DialogRun, TheLoadedDialogShowsItsLinesAndAClickBuildsItsAction) {
    ASSERT_TRUE(LoadWithLua(DialogProject()));
    TBrennac& db = *control->GetGame();
    TBrnObjRef hero = Object(0, 0);
    hero.SetLink(kInactiveDialogFont, NewFont(db, 0x0000ff), false);  // red
    hero.SetLink(kActiveDialogFont, NewFont(db, 0x00ff00), false);    // green
    hero.SetValue(kDialogArea, wxRect(20, 120, 280, 70), eSendNever);
    hero.SetValue(TTCharacter::CharacterDialogVerticalSpace, 4, eSendNever);
    TBrnObjRef dialog = db.CreateObject(eDialogs, hero, kCharacterDialogs, true);
    dialog.SetName(TCharHolder(wxString("Talk")));
    TBrnObjRef ask = NewPart(db, dialog, "AskLine", L"Where is the key?");
    TTText answer(ask.GetLink(TTDialogPart::DialogPartAnswerText));
    answer.SetName(TCharHolder(wxString("AnswerLine")));
    answer.GetTextLanguageOrCreate(0).text = TCharHolder(wxString(L"Under the mat."));
    TBrnObjRef sub = db.CreateObject(eDialogs, ask, TTDialogPart::DialogPartNextDialog, true);
    sub.SetName(TCharHolder(wxString("Thanks")));
    NewPart(db, sub, "ThanksLine", L"Thank you!");
    NewPart(db, dialog, "ByeLine", L"Goodbye.");
    ASSERT_EQ(ask.GetId().nr, 0);
    // A pushed click is a click, not a hold.
    control->GetGameObject().SetValue(TTGame::GameHoldTime, 5000, eSendNever);
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game/game.xml")), nullptr));

    // The real dialog display runs the dialog; the slot keeps it.
    InstallDialogRuntime();
    control->InitAfterLoadingScreen();
    control->GetSceneControl().ShowScene(Object(4, 0), false, false);
    control->StartDialog(dialog);
    ASSERT_TRUE(control->GetGameObject().GetLink(TTGame::GameDialog) == dialog);
    control->DrawFrame(true, nullptr);
    graphics->MakeSnapshotForSavegame(false);
    TMSavegame::SetSaveGamePath(wxString(dir / "sp/Savegames"));
    TMSavegame slot(false, 0, 160, 100, control->GetGame());
    ASSERT_TRUE(control->SaveGame(&slot));
    control->EndDialog();

    const std::string player = "'" BRN_PLAYER_EXE "' -w -lf log.txt -sp sp ";
    // Shown after loading: the lines in the area, nothing below it.
    ASSERT_EQ(run(player + "-s 3 -fr 2 -ss shot.png game/game.xml"), 0) << brntest::readBytes(dir / "log.txt");
    const Shot shot(dir / "shot.png");
    ASSERT_TRUE(shot.ok);
    EXPECT_GT(shot.Red(wxRect(20, 120, 280, 20)), 30);
    EXPECT_GT(shot.Red(wxRect(20, 140, 280, 25)), 30);
    EXPECT_EQ(shot.Red(wxRect(0, 0, 320, 118)), 0);

    // Clicked: the chosen line by the hero, the answer, then the next layer.
    // The click is placed with the pointer: on a display of its own, where no
    // other program's window sends the real pointer's position.
    ASSERT_EQ(run("DIALOG_CLICK=1 " + brntest::pointerDisplayPrefix() + " " + player + "-s 3 -fr 1002 game/game.xml"),
              0)
        << brntest::readBytes(dir / "log.txt");
    const std::string log = brntest::readBytes(dir / "log.txt");
    EXPECT_NE(log.find("dialog shown: Talk"), std::string::npos) << log;
    EXPECT_NE(log.find("ran: 23:AskLine 23:AnswerLine 13:Thanks\n"), std::string::npos) << log;
    EXPECT_NE(log.find("first part used: true"), std::string::npos) << log;
    EXPECT_EQ(log.find("dialog after click: Talk"), std::string::npos) << log;
}

}  // namespace
