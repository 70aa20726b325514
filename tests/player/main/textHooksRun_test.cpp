// The real player on a game whose typed script registers text hooks from an
// object's Awake ("Game.TextTextHook += hook") while another object's Awake
// fails under the script trap; the hero then says a line. The typed hooks
// see the line as it starts and as it is drawn, and the game's own texts
// keep working after the trapped failure: controller.lua's Lua hooks see
// the same line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/zorbelcode.h"

namespace {

using brntest::xmlLink;
using brntest::xmlLinks;

// The tables refer to each other by id and table number, so an id changed in one place must change
// in the others. Objects 0 and 1 own components 0 and 1, whose 'sh' entries name the classes
// Hooker and Breaker; these must match the class names in kScript. The start action has a single
// part, which links text 0 as its line and character 0 as the second link. The XML holds no typed
// code; the test adds that afterwards.
std::string project() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Hooks\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           xmlLink("GameFirstCharacter", 0, 0) + xmlLink("GameFirstScene", 0, 4) + xmlLink("GameStartAction", 0, 7) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           xmlLink("CharacterStartScene", 0, 4) + "<CharacterStartPos x=\"60\" y=\"160\"/>" +
           xmlLink("CharacterCurrentOutfit", 0, 17) + xmlLinks("CharacterOutfits", 0, 17) +
           xmlLink("CharacterFont", 0, 3) +
           "</Character></Characters>\n"
           "<Outfits tableId=\"17\"><Outfit id=\"0\" name=\"Plain\">" +
           xmlLinks("OutfitStandingAnimations", 0, 9) +
           "</Outfit></Outfits>\n"
           "<Animations tableId=\"9\"><Animation id=\"0\" name=\"Stand\" AnimationDirection=\"270\" "
           "AnimationPause=\"50\"><AnimationSprites><sprite name=\"f0\" pause=\"0\" path=\"pics/hero.png\">"
           "<position x=\"-5\" y=\"-20\"/></sprite></AnimationSprites></Animation></Animations>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneObjects>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"6\"/><Link parentLink=\"T\" id=\"1\" tableId=\"6\"/>"
           "</SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\"><Object id=\"0\" name=\"Hooker\">" +
           xmlLinks("ObjectComponents", 0, 43) + "</Object><Object id=\"1\" name=\"Broken\">" +
           xmlLinks("ObjectComponents", 1, 43) +
           "</Object></Objects>\n"
           "<Components tableId=\"43\">"
           "<Component id=\"0\" name=\"Hooks\" ComponentType=\"8\" ComponentData=\"{'sh':'Hooker'}\"/>"
           "<Component id=\"1\" name=\"Fails\" ComponentType=\"8\" ComponentData=\"{'sh':'Breaker'}\"/>"
           "</Components>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\">" +
           xmlLinks("ActionActionParts", 0, 8) +
           "</Action></Actions>\n"
           "<ActionParts tableId=\"8\"><ActionPart id=\"0\" name=\"Say\" order=\"0\" ActionPartCommand=\"23\">" +
           xmlLink("ActionPartLink", 0, 14) + xmlLink("ActionPartAltLink", 0, 0) +
           "</ActionPart></ActionParts>\n"
           "<Fonts tableId=\"3\"><Font id=\"0\" name=\"Sans\" FontTrueTypeFont=\"T\" FontSize=\"12\" "
           "FontTrueTypeFontPath=\"DejaVuSans.ttf\"/></Fonts>\n"
           "<Texts tableId=\"14\"><Text id=\"0\" name=\"Line\"><TextTextLanguages>"
           "<text Text=\"Hello there\" path=\"\" int=\"0\"/></TextTextLanguages></Text></Texts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "</BrennacAdventure>\n";
}

// Breaker reads a field of a null object while it builds the argument of Debug.Print, so the
// failure comes before "never " can be printed. Paint remembers its first call in a field, because
// a line is drawn again on later frames and would otherwise print each time. It prints the first
// string and the length of the widths array, which is 1 for a text drawn as one line.
const char* kScript =
    "class Shout : TextTextHook {\n"
    "  void TextText(ActiveText text) { Debug.Print(\"typed text [\" + text.CurrentText + \"]\"); }\n"
    "}\n"
    "class Paint : TextRenderHook {\n"
    "  bool drawn = false;\n"
    "  bool TextRender(ActiveText text, string[] strs, int[] widths, point p, TextAlignment alignment, float alpha) {\n"
    "    if (!drawn) { Debug.Print(\"typed render [\" + strs[0] + \"] \" + widths.Len.ToString()); }\n"
    "    drawn = true;\n"
    "    return false;\n"
    "  }\n"
    "}\n"
    "class Hooker : ObjectBehaviour {\n"
    "  override void Awake() {\n"
    "    Game.TextTextHook += new Shout();\n"
    "    Game.TextRenderHook += new Paint();\n"
    "    Debug.Print(\"hooks registered\");\n"
    "  }\n"
    "}\n"
    "class Breaker : ObjectBehaviour {\n"
    "  override void Awake() {\n"
    "    Object nothing = null;\n"
    "    Debug.Print(\"never \" + nothing.Name);\n"
    "  }\n"
    "}\n";

// The Lua twins of Shout and Paint. They print "lua" where the typed ones print "typed", so the
// log tells which side was called. Lua tables count from 1, so lines[1] here is the strs[0] of the
// typed hook. The '?' stands in for a nil text, since joining nil to a string would itself raise
// an error.
const char* kController = "function onStart(t) print('lua text started [' .. (t.TextCurrentText or '?') .. ']') end\n"
                          "registerEventHandler('textStarted', 'onStart')\n"
                          "drawn = false\n"
                          "function render(t, lines, widths, pos, align, alpha)\n"
                          "  if not drawn then drawn = true print('lua render [' .. lines[1] .. '] ' .. #widths) end\n"
                          "  return false\n"
                          "end\n"
                          "registerHookFunction('textRender', 'render')\n";

// A plain substring search: the checks built on it test neither the order of the log lines nor how
// often one occurs.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(TextHooksRun, TypedHooksSeeTheHerosLineAndATrappedFailureLeavesTheTextsWorking) {
    brntest::TempDir dir{"brn_texthooks"};
    std::filesystem::create_directories(dir / "game");
    // Kept outside the game folder, as this is only the input from which game.xml is made below.
    brntest::writeBytes(dir / "base.xml", project());
    brntest::writeBytes(dir / "game/controller.lua", kController);
    // The project names its font without a folder, so a copy goes next to game.xml. This copy_file
    // throws when the system lacks the font, which fails the test instead of skipping it.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "game/DejaVuSans.ttf");
    std::filesystem::create_directories(dir / "game/pics");
    const unsigned char white[4] = {255, 255, 255, 255};
    // The size goes with the sprite position of -5, -20 in the project: half the width and the
    // full height.
    ASSERT_TRUE(brntest::WritePng(dir / "game/pics/hero.png", 10, 20, white));
    const std::string code = brntest::StoredZorbelCode(kScript);
    // An empty result ends the test here, before a game without its classes could be played.
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(brntest::SaveWithCode(dir / "base.xml", dir / "game/game.xml", {{code, 0}}));

    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-ll info -fr 40 game/game.xml");
    // Breaker's failure must not end the player, so a clean exit is expected although one Awake
    // broke off.
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string& log = r.log;
    EXPECT_TRUE(has(log, ": hooks registered")) << log;
    EXPECT_TRUE(has(log, "nullcheck fail")) << log;
    // Shows that Awake stopped at the null access and did not carry on with an empty name.
    EXPECT_FALSE(has(log, "never ")) << log;
    EXPECT_TRUE(has(log, ": typed text [Hello there]")) << log;
    // The closing 1 is the number of widths. Were the line wrapped in two, the count would be 2
    // and the brackets would hold only its first half.
    EXPECT_TRUE(has(log, ": typed render [Hello there] 1")) << log;
    EXPECT_TRUE(has(log, ": lua text started [Hello there]")) << log;
    EXPECT_TRUE(has(log, ": lua render [Hello there] 1")) << log;
}
