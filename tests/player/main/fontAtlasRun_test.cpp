// The real player on a game whose hero first says a line of more distinct
// large letters than one glyph atlas holds (accented Latin, Greek and
// Cyrillic), then offers a dialog whose one choice is new letters: the
// frame loop's font check starts the full atlas over, so the choice shows
// every letter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

using brntest::xmlLink;
using brntest::xmlLinks;

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string utf8(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// About 300 letters, no two alike and none of the choice's digits, in
// words of ten.
std::string manyLetters() {
    std::string text;
    int n = 0;
    auto add = [&](unsigned from, unsigned to) {
        for (unsigned c = from; c <= to; ++c) {
            if (c == 0xD7 || c == 0xF7 || c == 0x3A2)  // signs, and a code point Greek leaves free
                continue;
            text += utf8(c);
            if (++n % 10 == 0)
                text += ' ';
        }
    };
    add(0xC0, 0x17F);
    add(0x391, 0x3C9);
    add(0x410, 0x44F);
    return text;
}

std::string project() {
    const std::string font = std::string("FontTrueTypeFont=\"T\" FontSize=\"120\" FontColor=\"16777215\" "
                                         "FontTrueTypeFontPath=\"") +
                             kFontFile + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Atlas\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameMinDelayBetweenTextSkips=\"0\">\n"
           "<GameWindowResolution x=\"640\" y=\"480\"/>\n" +
           xmlLink("GameFirstCharacter", 0, 0) + xmlLink("GameFirstScene", 0, 4) + xmlLink("GameStartAction", 0, 7) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           xmlLink("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"320\" y=\"300\"/>" +
           xmlLink("CharacterFont", 0, 3) + xmlLink("CharacterInactiveDialogFont", 0, 3) +
           xmlLink("CharacterActiveDialogFont", 0, 3) +
           "<CharacterDialogArea top=\"300\" left=\"10\" bottom=\"475\" right=\"630\"/>" +
           xmlLinks("CharacterDialogs", 0, 11) +
           "</Character></Characters>\n"
           "<Fonts tableId=\"3\"><Font id=\"0\" name=\"Big\" " +
           font +
           "/></Fonts>\n"
           "<Dialogs tableId=\"11\"><Dialog id=\"0\" name=\"Talk\">" +
           xmlLinks("DialogDialogParts", 0, 12) +
           "</Dialog></Dialogs>\n"
           "<DialogParts tableId=\"12\"><DialogPart id=\"0\" name=\"Choice\" order=\"0\">" +
           xmlLink("DialogPartText", 1, 14) +
           "</DialogPart></DialogParts>\n"
           "<Texts tableId=\"14\"><Text id=\"0\" name=\"Many\"><TextTextLanguages><text Text=\"" +
           manyLetters() +
           "\" path=\"\" int=\"0\"/></TextTextLanguages></Text>"
           "<Text id=\"1\" name=\"Digits\"><TextTextLanguages><text Text=\"4567\" path=\"\" int=\"0\"/>"
           "</TextTextLanguages></Text></Texts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"blue\" path=\"blue.svg\"/>"
           "</Scene></Scenes>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/><Link parentLink=\"T\" id=\"1\" tableId=\"8\"/>"
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">"
           "<ActionPart id=\"0\" name=\"Say\" order=\"0\" ActionPartCommand=\"23\" ActionPartInt=\"0\">" +
           xmlLink("ActionPartLink", 0, 14) +
           "</ActionPart>"
           "<ActionPart id=\"1\" name=\"Talk\" order=\"1\" ActionPartCommand=\"13\">" +
           xmlLink("ActionPartLink", 0, 11) +
           "</ActionPart></ActionParts>\n"
           "</BrennacAdventure>\n";
}

// After brntest::kLuaNote: the line is skipped a few frames after it
// starts; the dialog is noted when it shows.
const char* kController =
    "frames, lineAt, shown = 0, -1, false\n"
    "function onText(t) if lineAt < 0 then lineAt = frames note('line') end end\n"
    "registerEventHandler('textStarted', 'onText')\n"
    "function loop()\n"
    "  frames = frames + 1\n"
    "  if lineAt >= 0 and frames == lineAt + 3 then system.skipText() end\n"
    "  local d = game.GameDialog\n"
    "  if not shown and d ~= nil and d ~= emptyObject then shown = true note('dialog ' .. d:getName()) end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'loop')\n";

}  // namespace

TEST(FontAtlasRun, AChoiceAfterALineThatFilledTheAtlasShowsEveryLetter) {
    if (!std::filesystem::exists(kFontFile))
        GTEST_SKIP() << "no DejaVu font";
    brntest::TempDir dir{"brn_font_atlas"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/game.xml", project());
    brntest::writeBytes(dir / "game/controller.lua", std::string(brntest::kLuaNote) + kController);
    brntest::writeBytes(dir / "game/blue.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\">"
                                               "<rect width=\"640\" height=\"480\" fill=\"#0000ff\"/></svg>\n");
    // The bound is far above the frames the line and the dialog need.
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 300 -ss shot.png game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string seen = brntest::readSeen(dir.path());
    ASSERT_NE(seen.find("line\n"), std::string::npos) << seen << r.log;
    ASSERT_NE(seen.find("dialog Talk\n"), std::string::npos) << seen << r.log;
    // The choice's four digits, white on the blue scene in the dialog area,
    // each in its column (a digit is about 76 pixels wide).
    const brntest::PngImage shot(dir / "shot.png");
    ASSERT_TRUE(shot.Ok());
    for (int digit = 0; digit < 4; ++digit) {
        int white = 0;
        for (int y = 300; y < 476; ++y)
            for (int x = 10 + digit * 76; x < 86 + digit * 76; ++x)
                white += (shot.Pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu ? 1 : 0;
        // A digit of 120 pixels fills far more than this; one missing from
        // the atlas draws none.
        EXPECT_GT(white, 500) << "digit " << digit << "\n" << seen << r.log;
    }
}
