// The real player with an interface at the bottom of the window: two
// command buttons (the first one active), a button whose condition is false,
// a button playing its animation, two item placeholders and an action area.
// controller.lua hands the hero three items; the first screenshot shows the
// background, the active command, the first two items and the animation
// frame. A click on the action area then runs a part whose Lua hook sets the
// condition and the scroll position: a later screenshot shows the button and
// the items shifted by one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/owndisplay.h"

namespace {

// Runs beside the project as controller.lua. Frame 2 hands over the items, frame 30 presses and
// frame 32 releases at (280, 170), which is the middle of button 6: its square starts at (260, 10)
// with side 40, and the interface begins 140 down the window. The number 170 given to
// registerActionPartHook must equal the ActionPartCommand in project(), or the click never reaches
// shift. The print in shift is the text the test looks for in the log. actionText answers with a
// fixed 'WWWW', so the strip has text to draw without any command text in the project.
const char* kController = "frames = 0\n"
                          "function actionText(pos, text) return 'WWWW' end\n"
                          "registerHookFunction('getActionText', 'actionText')\n"
                          "function shift(part)\n"
                          "  getObject('Conditions[Flag]').ConditionValue = true\n"
                          "  getObject('Interfaces[Bar]').InterfaceItemsScrollPosition = 1\n"
                          "  print('shifted after frame ' .. frames)\n"
                          "  return true\n"
                          "end\n"
                          "system.registerActionPartHook(170, 'shift')\n"
                          "function loop()\n"
                          "  frames = frames + 1\n"
                          "  if frames == 2 then\n"
                          "    getObject('Characters[Hero]').CharacterItems = {getObject('Objects[Cyan]'), "
                          "getObject('Objects[Magenta]'), getObject('Objects[White]')}\n"
                          "  elseif frames == 30 then createEvent(0, 280, 170)\n"
                          "  elseif frames == 32 then createEvent(1, 280, 170)\n"
                          "  end\n"
                          "end\n"
                          "registerEventHandler('mainLoop', 'loop')\n";

// Builds a reference to another record: tableId picks the table and id the record in it, so both
// must match an element written in project(). For example, ln("Link", 0, 7) gives <Link
// parentLink="F" id="0" tableId="7"/>. The parent flag is set where the game lists its interface
// and language, the interface its buttons and the action its part.
std::string ln(const char* field, int id, int table, bool parent = false) {
    return std::string("<") + field + " parentLink=\"" + (parent ? "T" : "F") + "\" id=\"" + std::to_string(id) +
           "\" tableId=\"" + std::to_string(table) + "\"/>";
}

// Lists the four corners from the top left, along the top and back along the bottom, without
// repeating the first. square("ButtonPolygon", 10, 10, 20) gives (10,10), (30,10), (30,30),
// (10,30). The coordinates count from the interface's own corner, not the window's.
std::string square(const char* field, int x, int y, int size) {
    auto pt = [](int px, int py) {
        return "<Point x=\"" + std::to_string(px) + "\" y=\"" + std::to_string(py) + "\"/>";
    };
    return std::string("<") + field + ">" + pt(x, y) + pt(x + size, y) + pt(x + size, y + size) + pt(x, y + size) +
           "</" + field + ">";
}

// The file is looked up under pics/, so its name must be one of the pictures SetUp writes. Sprites
// for buttons carry the same position as their button's square; the item sprites stay at (0, 0)
// because the placeholder decides where they appear.
std::string sprite(int id, const std::string& file, int x, int y) {
    return "<Sprite id=\"" + std::to_string(id) + "\" name=\"S" + std::to_string(id) + "\"><SpriteSprite name=\"" +
           file + "\" path=\"pics/" + file + "\"><position x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/></SpriteSprite></Sprite>";
}

// The id doubles as the order, so the buttons are ordered as they are numbered. The children
// string holds whatever the type needs: sprites, a condition, an animation or actions.
std::string button(int id, int type, const std::string& polygon, const std::string& children,
                   const std::string& attributes = "") {
    return "<Button id=\"" + std::to_string(id) + "\" order=\"" + std::to_string(id) + "\" name=\"B" +
           std::to_string(id) + "\" ButtonType=\"" + std::to_string(type) + "\" " + attributes + ">" + polygon +
           children + "</Button>";
}

// ObjectIsItem marks the object as something a character can carry. The name is what
// controller.lua uses to find it, as in getObject('Objects[Cyan]'), so renaming one here means
// changing the script too.
std::string item(int id, const std::string& name, int spriteId) {
    return "<Object id=\"" + std::to_string(id) + "\" name=\"" + name + "\" ObjectIsItem=\"T\">" +
           ln("ObjectSprite", spriteId, 13) + "</Object>";
}

// Tables refer to each other by number, and the ids must agree across them: buttons in 2, actions
// in 7, parts in 8, animations in 9, conditions in 10, sprites in 13. The names Hero, Flag and Bar
// are also used by controller.lua. Flag starts false, which keeps button 2 hidden until shift
// runs. The text rectangle from 38 to 59 lies at 178 to 199 in the window, the strip that
// textPixels samples.
std::string project() {
    // Types as used here: 3 is a command, 5 a plain button, 0 an item placeholder and 4 the action
    // area. The two commands use red for active and black for inactive, so one pixel tells their
    // state. The squares leave gaps between them where the grey background shows.
    std::string buttons =
        button(0, 3, square("ButtonPolygon", 10, 10, 20),
               ln("ButtonActiveSprite", 0, 13) + ln("ButtonInactiveSprite", 1, 13)) +
        button(1, 3, square("ButtonPolygon", 40, 10, 20),
               ln("ButtonActiveSprite", 2, 13) + ln("ButtonInactiveSprite", 3, 13)) +
        button(2, 5, square("ButtonPolygon", 70, 10, 20),
               ln("ButtonCondition", 0, 10) + ln("ButtonInactiveSprite", 4, 13)) +
        button(3, 5, square("ButtonPolygon", 100, 10, 20), ln("ButtonAnimation", 0, 9)) +
        button(4, 0, square("ButtonPolygon", 150, 5, 40), "") + button(5, 0, square("ButtonPolygon", 200, 5, 40), "") +
        button(6, 4, square("ButtonPolygon", 260, 10, 40), "<ButtonActions>" + ln("Link", 0, 7) + "</ButtonActions>");
    std::string buttonLinks = "<InterfaceButtons>";
    // The bound must match the ids 0 to 6 above: a button added there but not linked here would
    // not belong to the interface.
    for (int i = 0; i < 7; ++i)
        buttonLinks += ln("Link", i, 2, true);
    buttonLinks += "</InterfaceButtons>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Interfaces\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameHoldTime=\"5000\">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           ln("GameFirstCharacter", 0, 0) + ln("GameFirstScene", 0, 4) + "<GameInterfaces>" + ln("Link", 0, 1, true) +
           "</GameInterfaces>" + "<GameLanguages>" + ln("Link", 0, 18, true) +
           "</GameLanguages></Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           ln("CharacterStartScene", 0, 4) + "<CharacterInterfaces>" + ln("Link", 0, 1) +
           "</CharacterInterfaces></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.svg\"/>"
           "</Scene></Scenes>\n"
           "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\" InterfaceDisplacement=\"1\" "
           "InterfaceScrollStepSize=\"1\" InterfaceDrawActionText=\"T\"><InterfaceSprite name=\"bg\" "
           "path=\"pics/bg.png\"/><InterfaceActionTextRect left=\"0\" top=\"38\" right=\"319\" bottom=\"59\"/>" +
           ln("InterfaceActionTextFont", 0, 3) + buttonLinks + "</Interface></Interfaces>\n<Buttons tableId=\"2\">" +
           buttons + "</Buttons>\n" + "<Objects tableId=\"6\">" + item(10, "Cyan", 5) + item(11, "Magenta", 6) +
           item(12, "White", 7) +
           "</Objects>\n"
           "<Animations tableId=\"9\"><Animation id=\"0\" name=\"Blink\" AnimationPause=\"50\" "
           "AnimationNumberOfLoops=\"0\"><AnimationSprites><sprite name=\"f0\" pause=\"0\" path=\"pics/green.png\">"
           "<position x=\"100\" y=\"10\"/></sprite><sprite name=\"f1\" pause=\"0\" path=\"pics/green.png\">"
           "<position x=\"100\" y=\"10\"/></sprite></AnimationSprites></Animation></Animations>\n"
           "<Conditions tableId=\"10\"><Condition id=\"0\" name=\"Flag\" ConditionIsVariable=\"T\" "
           "ConditionValue=\"F\"/></Conditions>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Shift\" ActionExecutionType=\"7\"><ActionActionParts>" +
           ln("Link", 0, 8, true) +
           "</ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\"><ActionPart id=\"0\" name=\"Hook\" order=\"0\" ActionPartCommand=\"170\"/>"
           "</ActionParts>\n<Sprites tableId=\"13\">" +
           sprite(0, "red.png", 10, 10) + sprite(1, "black.png", 10, 10) + sprite(2, "red.png", 40, 10) +
           sprite(3, "black.png", 40, 10) + sprite(4, "yellow.png", 70, 10) + sprite(5, "cyan.png", 0, 0) +
           sprite(6, "magenta.png", 0, 0) + sprite(7, "white.png", 0, 0) +
           "</Sprites>\n<Fonts tableId=\"3\"><Font id=\"0\" name=\"Sans\" FontTrueTypeFont=\"T\" FontSize=\"20\" "
           "FontColor=\"255\" FontTrueTypeFontPath=\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"/></Fonts>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "</BrennacAdventure>\n";
}

class InterfacesRun : public ::testing::Test {
protected:
    // Lays out the game folder that both runs of the test share. A failed ASSERT here ends the
    // set-up and keeps the test body from running, so a missing picture is not mistaken for a
    // drawing error.
    void SetUp() override {
        std::filesystem::create_directories(dir / "game/pics");
        // The scene fills the whole 320 by 200 window with blue, so a window pixel the interface
        // does not cover reads back as kBlue.
        brntest::writeBytes(dir / "game/pics/hall.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
        struct Picture {
            const char* name;
            int w, h;
            // Red, green, blue, alpha in that order, the reverse of the 0xBBGGRR constants below:
            // red.png is {255, 0, 0, 255} here and 0x0000FF when read back.
            unsigned char rgba[4];
        } pictures[] = {
            {"bg.png", 320, 60, {128, 128, 128, 255}},   {"red.png", 20, 20, {255, 0, 0, 255}},
            {"black.png", 20, 20, {0, 0, 0, 255}},       {"yellow.png", 20, 20, {255, 255, 0, 255}},
            {"green.png", 20, 20, {0, 255, 0, 255}},     {"cyan.png", 20, 20, {0, 255, 255, 255}},
            {"magenta.png", 20, 20, {255, 0, 255, 255}}, {"white.png", 20, 20, {255, 255, 255, 255}},
        };
        for (const Picture& p : pictures)
            ASSERT_TRUE(brntest::WritePng(dir / ("game/pics/" + std::string(p.name)), p.w, p.h, p.rgba));
        brntest::writeBytes(dir / "game/controller.lua", kController);
        brntest::writeBytes(dir / "game/game.xml", project());
    }
    // Each call starts the player anew, so the script's frame counter begins at 0 again and the
    // longer run repeats everything the shorter one did. The screenshot lands in dir, where
    // pixel() looks for it under the same name.
    brntest::PlayerOutcome play(int frames, const std::string& shot) {
        return brntest::runPlayer(dir.path(), "-fr " + std::to_string(frames) + " -ss " + shot + " game/game.xml", "",
                                  brntest::pointerDisplayPrefix());
    }
    // The mask drops the top byte, leaving the three colour bytes that can be compared with the
    // constants.
    unsigned pixel(const std::string& shot, int x, int y) { return brntest::PngPixel(dir / shot, x, y) & 0xFFFFFFu; }
    // Reddish pixels of the action text in the strip below the buttons,
    // left and right of the strip's middle.
    int textPixels(const std::string& shot, int fromX, int toX) {
        // Samples every second pixel both ways, with toX itself left out: 110 to 210 gives 50
        // columns by 10 rows. The result is a count of samples, good for telling some text from
        // none, not for measuring it.
        int count = 0;
        for (int y = 180; y < 200; y += 2)
            for (int x = fromX; x < toX; x += 2) {
                const unsigned p = pixel(shot, x, y);
                // Strong red with little green counts as text. The grey background has 0x80 in
                // both and fails the first half, while the loose limits still accept letter edges
                // blended with grey.
                if ((p & 0xFFu) > 0xC0u && ((p >> 8) & 0xFFu) < 0x60u)
                    ++count;
            }
        return count;
    }

    // Both runs write here, so their screenshots need different names.
    brntest::TempDir dir{"brn_interfaces_run"};
};

// Read back as 0xBBGGRR.
constexpr unsigned kGrey = 0x808080u, kRed = 0x0000FFu, kBlack = 0u, kYellow = 0x00FFFFu, kGreen = 0x00FF00u,
                   kCyan = 0xFFFF00u, kMagenta = 0xFF00FFu, kWhite = 0xFFFFFFu, kBlue = 0xFF0000u;

// Two runs compare the interface before and after the click. The first stops at frame 20, past the
// items of frame 2 but short of the press at frame 30.
TEST_F(InterfacesRun, ButtonsItemsAndTheirChangesOnScreen) {
    // The interface stands at the bottom: its origin is (0, 140).
    const brntest::PlayerOutcome before = play(20, "before.png");
    // Stops here when the player failed, since the pixel checks would then say nothing useful.
    ASSERT_EQ(before.status, 0) << before.log;
    EXPECT_EQ(pixel("before.png", 160, 50), kBlue) << before.log;      // the scene above
    EXPECT_EQ(pixel("before.png", 5, 145), kGrey) << before.log;       // the background
    // The middle of button 0: 10 + 20 / 2 = 20 across, and 140 + 20 = 160 down.
    EXPECT_EQ(pixel("before.png", 20, 160), kRed) << before.log;       // the active command
    EXPECT_EQ(pixel("before.png", 50, 160), kBlack) << before.log;     // the other command
    EXPECT_EQ(pixel("before.png", 80, 160), kGrey) << before.log;      // condition false: not drawn
    // Both frames of the animation use the same green picture, so it does not matter which one the
    // screenshot catches.
    EXPECT_EQ(pixel("before.png", 110, 160), kGreen) << before.log;    // the animation frame
    // The placeholder spans 150 to 190 across and 145 to 185 down in the window, so its middle is
    // (170, 165).
    EXPECT_EQ(pixel("before.png", 170, 165), kCyan) << before.log;     // item 1 centred in placeholder 1
    EXPECT_EQ(pixel("before.png", 220, 165), kMagenta) << before.log;  // item 2 in placeholder 2
    // A 20 pixel item centred in the 40 pixel placeholder starts at (160, 155). This point is
    // inside the placeholder but two pixels left of the item, so it would turn cyan if the item
    // were stretched or drawn from the corner.
    EXPECT_EQ(pixel("before.png", 158, 157), kGrey) << before.log;     // beside the centred item
    // The action text, centred in its strip, in the font's red.
    EXPECT_GT(textPixels("before.png", 110, 210), 0) << before.log;
    // Text starting at the left edge instead of the middle would show up here.
    EXPECT_EQ(textPixels("before.png", 0, 80), 0) << before.log;

    // The release comes at frame 32, so 70 frames leave ample time for the action to run and the
    // interface to be redrawn.
    const brntest::PlayerOutcome after = play(70, "after.png");
    ASSERT_EQ(after.status, 0) << after.log;
    // Tells a click that never reached the hook from a hook whose changes were not drawn.
    EXPECT_NE(after.log.find("shifted after frame"), std::string::npos) << after.log;
    EXPECT_EQ(pixel("after.png", 80, 160), kYellow) << after.log;    // the condition holds now
    // With a scroll position of 1 the list Cyan, Magenta, White is shown from its second entry, so
    // Cyan drops out and White, which had no placeholder before, takes the second one.
    EXPECT_EQ(pixel("after.png", 170, 165), kMagenta) << after.log;  // the items moved by one
    EXPECT_EQ(pixel("after.png", 220, 165), kWhite) << after.log;
    // Clicking the action area leaves the active command as it was.
    EXPECT_EQ(pixel("after.png", 20, 160), kRed) << after.log;
}

}  // namespace
