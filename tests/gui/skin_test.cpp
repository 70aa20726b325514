/*
 * Follows a style sheet from text to drawing: the skin manager loads and recolours it, Apply folds
 * its attributes into CssProps, and skinned widgets pick and blend those props by state. Load
 * fills the globals cssStylesheet and curFont, so one test's sheet and font stay in place until
 * another load replaces them. A widget gets its style on Resize, and only once it hangs under a
 * BaseContainer. No painter is passed to Render; a RecordingPainter that is alive collects the
 * calls as text, which the tests compare with coordinates, colours as 0xAABBGGRR and opacity.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fonts/font.h"
#include "gui/colorconv.h"
#include "gui/skinmanager.h"
#include "recordingpainter.h"
#include "skinfixture.h"
#include "testutil/capturedlog.h"
#include "testutil/graphicsharness.h"

namespace {

// Flattens the rules into one list in sheet order, the form Apply takes. The pointers lead into
// p.rules, so the parser must outlive the list and must not parse again meanwhile.
std::vector<CSSParser::attribute*> allOf(CSSParser& p) {
    std::vector<CSSParser::attribute*> out;
    for (auto& r : p.rules)
        for (auto& a : r.attributes)
            out.push_back(&a);
    return out;
}

// Gives the first attribute of that type, or null if the rule has none. Shorthands are stored
// expanded, so padding is looked up by side, as attrPaddingLeft.
const CSSParser::attribute* find(const CSSParser::rule& r, int id) {
    for (const auto& a : r.attributes)
        if (a.type == id)
            return &a;
    return nullptr;
}

}  // namespace

// Loads at DPI 2 with a formula that adds 20 to the brightness. The skin0 and skinButtonX rules
// are exempt from it, while the button rule is both scaled and recoloured.
TEST(SkinLoad, DpiPathsRecolourAndSkinRules) {
    SkinFolder f("skin0 { color-formula-v: v+20; color: #646464; }\n"
                 "skinButtonX { color: #646464; }\n"
                 "button { padding: 4px; border: 1px solid #646464; background-image: url(pic.png);"
                 " background-color: #646464; left: 3px; }\n",
                 2.0f);
    f.Load();
    const auto& rules = cssStylesheet.rules;
    // The rules are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(find(rules[0], CSSParser::attrColor)->values[0].colour, 0xFF646464u);  // the skin rule keeps its colours
    EXPECT_EQ(find(rules[1], CSSParser::attrColor)->values[0].colour, 0xFF646464u);
    const CSSParser::rule& b = rules[2];
    // Padding and offsets scale with the DPI, 4 * 2 = 8 and 3 * 2 = 6, but the border width stays
    // at 1.
    EXPECT_EQ(find(b, CSSParser::attrPaddingLeft)->values[0].number, 8);
    EXPECT_EQ(find(b, CSSParser::attrLeft)->values[0].number, 6);
    EXPECT_EQ(find(b, CSSParser::attrBorderTop)->values[0].number, 1);
    // SkinFolder passes the folder with a trailing slash and the loader joins with another, hence
    // the double slash in the expected text.
    EXPECT_EQ(find(b, CSSParser::attrBackgroundImage)->values[0].text, f.dir.path() + "//pic.png");
    // Grey 0x64 is 100, and v+20 makes it 120. The tolerance of 1 absorbs the rounding on the way
    // through HSV. The low byte is red, which is enough to check for a grey.
    EXPECT_NEAR(int(find(b, CSSParser::attrBackgroundColor)->values[0].colour & 0xFF), 120, 1);
    // A border holds width, style and colour in that order, so the colour is values[2].
    EXPECT_NEAR(int(find(b, CSSParser::attrBorderTop)->values[2].colour & 0xFF), 120, 1);
}

// Covers the sections that are not widget rules: script gives text colours, actionparts gives
// named colours, and global sets the shared font.
TEST(SkinLoad, SectionsColoursAndFont) {
    SkinFolder f("script { keyword: #ff0000; background-color: #102030; broken: ; }\n"
                 "actionparts { accent: #00ff00; }\n"
                 "global { font-size: 14px; font-family: Arial; }\n",
                 2.0f);
    f.Load();
    EXPECT_EQ(unsigned(f.skin.GetTextColor("keyword")), 0xFF0000FFu);
    // The key background-color is asked for without its suffix. The bytes are turned round in
    // storage, so #102030 becomes 0xFF302010.
    EXPECT_EQ(unsigned(f.skin.GetTextColor("background")), 0xFF302010u);
    EXPECT_EQ(f.skin.GetTextColor("broken"), 0);  // a valueless custom property defines nothing
    EXPECT_EQ(f.skin.GetTextColor("nosuch"), 0);
    EXPECT_EQ(unsigned(f.skin.GetColor("accent")), 0xFF00FF00u);
    // The font size scales too: 14px at DPI 2 gives 28.
    EXPECT_EQ(curFont.pixelSize, 28);
    EXPECT_EQ(curFont.GetPath(), GetSystemFontFile("Arial"));
    EXPECT_TRUE(curFont.frozenMetrics);
    struct Case {
        const char* text;
        int expect;
    };
    // Hex text yields a colour without alpha bits, while a name from actionparts comes back with
    // its stored alpha of FF. Unknown names, a wrong number of digits and digits that are not hex
    // all give the caller's default, here 7.
    const Case cases[] = {{"#f00", 0x0000FF}, {"#ff0000", 0x0000FF},        {"#00ff00", 0x00FF00},
                          {"nosuchname", 7},  {"accent", int(0xFF00FF00u)}, {"#12", 7},
                          {"#gg0000", 7}};
    for (const Case& c : cases)
        EXPECT_EQ(f.skin.ParseColor(c.text, 7), c.expect) << c.text;
}

// A DINPro-Light face from the skin folder brings the Medium face beside it along as a sub-font.
// Both files are copies of one system font, so the two can be told apart by path alone, and both
// must exist before Load.
TEST(SkinLoad, DinProFaceGetsItsMediumSubFont) {
    SkinFolder f("global { font-family: DINPro-Light.ttf; font-size: 13px; }");
    const std::string sys = GetSystemFontFile("");
    std::filesystem::copy_file(sys, f.dir / "DINPro-Light.ttf");
    std::filesystem::copy_file(sys, f.dir / "DINPro-Medium.ttf");
    // curFont is global and may already hold sub-fonts, so the test counts from what it finds.
    const size_t before = curFont.subtypes.size();
    f.Load();
    EXPECT_EQ(curFont.GetPath(), f.dir.path() + "/DINPro-Light.ttf");
    ASSERT_EQ(curFont.subtypes.size(), before + 1);
    EXPECT_EQ(curFont.subtypes.back()->GetPath(), f.dir.path() + "/DINPro-Medium.ttf");
    EXPECT_TRUE(curFont.subtypes.back()->IsLoaded());
    // Takes the added sub-font off again, since curFont outlives this test and its scratch folder.
    curFont.subtypes.pop_back();
}

// With an empty sheet SkinFolder writes no skin.css. Load then logs that, leaves no rules, falls
// back to a 12 pixel font and still resets the character buffers.
TEST(SkinLoad, MissingSheetAndResetBuffers) {
    CapturedLog log;
    GLCharBuffer live;
    live.count = 40;
    {
        // Buffers register themselves on construction. This one ends before Load, which walks over
        // the buffers that still live, so it must have left the register by then.
        GLCharBuffer gone;
        EXPECT_TRUE(GLCharBuffer::IsRegistered(&gone));
    }
    SkinFolder f("");
    f.Load();
    EXPECT_TRUE(log.Contains("missing"));
    EXPECT_TRUE(cssStylesheet.rules.empty());
    EXPECT_EQ(curFont.pixelSize, 12);
    EXPECT_EQ(live.count, 0);
}

// Feeds broken sheets and expects a log line for each, then draws a widget with whatever rules
// were left.
TEST(SkinLoad, HostileSheetsAreLoggedAndSkipped) {
    // Thirty stray combinators in a row are to be reported with one count, which is the number the
    // second case looks for.
    std::string many;
    for (int i = 0; i < 30; ++i)
        many += "> ";
    struct Case {
        std::string sheet;
        const char* logged;
    };
    const Case cases[] = {
        {"a {\n\n ! color: #fff; }", "line 3: skipped a stray character '!'"},
        {many + "a { }", "30 pieces skipped"},
        {"; width: 1px;", "outside a rule"},
        {"glyph { width: 1px; }", "without a parent"},
        {"button { frobnicate: 1px; --var: 2px; }", "unknown property frobnicate"},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        SkinFolder f(c.sheet);
        f.Load();
        EXPECT_TRUE(log.Contains(c.logged)) << c.sheet << "\n" << log.Text();
        EXPECT_FALSE(log.Contains("unknown property --var"));
        // Drawing goes on with what the sheet gave.
        BaseContainer root;
        root.Resize(100, 100);
        auto* b = new SkinnedBox("button", rect(0, 0, 10, 10));
        root.AddChild(b);
        // Resizing after AddChild lets the new child build its style; StyleCurrent below depends
        // on it.
        root.Resize();
        RecordingPainter rec;
        for (int i = 0; i < 3; ++i)
            root.Render();
        EXPECT_TRUE(b->StyleCurrent());
    }
}

// Runs one value of each kind through Apply, then checks what a second Apply, Clear and a copy
// keep or drop.
TEST(CssPropsApply, Table) {
    CSSParser p;
    p.parse("a { background-image: linear-gradient(#ff0000, #0000ff); background-repeat: no-repeat;"
            " border-top: 2px #00ff00; border-left: solid; right: 10.7px; width: 20px; height: 7;"
            " color: #11223344; font-family: Mono 12; font-size: 13px; opacity: 0.5; ninerect: 4 8;"
            " text-background-color: #ff000080; image-color: #010203 #040506; background-color: #ffffff80; }");
    CssProps c;
    c.Clear();
    // With false as the last argument pixel values stay as written; the end of this test passes
    // true to have them scaled.
    Apply(&c, allOf(p), false);
    ASSERT_EQ(c.gradient.size(), 2u);
    EXPECT_EQ(unsigned(c.gradient[0].first), 0xFF0000FFu);
    // The second member of a stop is its position, and the last of the colours ends at 1.
    EXPECT_EQ(c.gradient[1].second, 1.0f);
    EXPECT_TRUE(c.repeatImage);
    EXPECT_EQ(c.borderColor[sideTop], 0xFF00FF00u);
    EXPECT_EQ(c.borderWidth[sideTop], 2.0f);
    // A side that names just a style gets neither colour nor width.
    EXPECT_EQ(c.borderColor[sideLeft], kNoColour);
    EXPECT_EQ(c.borderWidth[sideLeft], 0.0f);
    // Fractions are cut off, not rounded: 10.7px becomes 10.
    EXPECT_EQ(c.offset[sideRight], 10);
    EXPECT_EQ(c.width, 20);
    EXPECT_EQ(c.height, 7);
    // Text colour drops the alpha byte, so the 44 of #11223344 is gone. Background and text
    // background keep theirs, as the 0x80 values below show.
    EXPECT_EQ(c.textColor, 0x00332211u);
    // The whole value is taken as the family, including the number after the space.
    EXPECT_EQ(c.fontFamily, "Mono 12");
    EXPECT_EQ(c.fontSize, 13);
    EXPECT_EQ(c.opacity, 0.5f);
    // Two insets are spread over the sides in turn, so 4 8 puts 8 at index 1 and again at index 3.
    EXPECT_EQ(c.nineRect[0], 4);
    EXPECT_EQ(c.nineRect[1], 8);
    EXPECT_EQ(c.nineRect[3], 8);
    EXPECT_EQ(c.textBackgroundColor, 0x800000FFu);
    EXPECT_EQ(c.imageColor[0], 0x030201u);
    EXPECT_EQ(c.imageColor[1], 0x060504u);
    EXPECT_EQ(c.backgroundColor, 0x80FFFFFFu);
    CSSParser three;
    three.parse("a { ninerect: 1 2 3; background-image: linear-gradient(#ff0000); }");
    // Applies on top of the filled props without a Clear, which shows whether unusable values
    // leave the old ones or remove them.
    Apply(&c, allOf(three), false);
    EXPECT_EQ(c.nineRect[0], 4);      // three values leave the insets
    EXPECT_TRUE(c.gradient.empty());  // under two colours: no gradient
    // Clear resets the colours but leaves the font family and the nine-cell insets standing.
    c.Clear();
    EXPECT_EQ(c.fontFamily, "Mono 12");
    EXPECT_EQ(c.nineRect[0], 4);
    EXPECT_EQ(c.backgroundColor, kNoColour);
    // Copying leaves out the font family and the insets, so a snapshot does not carry them.
    CssProps snap(c);
    EXPECT_TRUE(snap.fontFamily.empty());
    EXPECT_EQ(snap.nineRect[0], 0);
    SkinManager skin;
    // Apply is not given this manager, so the DPI reaches it through shared state: 16 * 2 = 32.
    skin.SetDpi(2);
    CSSParser sized;
    sized.parse("a { width: 16; }");
    CssProps g;
    g.Clear();
    Apply(&g, allOf(sized), true);
    EXPECT_EQ(g.width, 32);
}

// Each case applies one sheet to cleared props and compares the complete list of draw calls, so an
// extra call fails as well as a missing one.
TEST(CssPropsDraw, BoxesBordersAndRects) {
    struct Case {
        const char* sheet;
        rect r;
        std::vector<std::string> draws;
    };
    // With right 10 and width 20 in a box 100 wide, x is 100 - 10 - 20 = 70. Colour alpha and
    // opacity multiply: 128 / 255 * 0.5 = 0.2510. A border of width 1 is a line on the edge; other
    // widths are filled boxes, at the bottom placed at edge - width - 1, so 10 - 2 - 1 = 7 and for
    // width 0 it is 9. Sides are drawn in the order top, bottom, left, right.
    const Case cases[] = {
        {"a { right: 10; width: 20; background-color: #ff0000; }",
         rect(0, 0, 100, 30),
         {"Box 70 0 20 30 ff0000ff 1.0000"}},
        {"a { right: 10; width: 20; top: 5; bottom: 5; height: 10; background-color: #ff0000; }",
         rect(0, 0, 100, 30),
         {"Box 70 20 20 10 ff0000ff 1.0000"}},
        {"a { background-color: #ff000080; opacity: 0.5; }", rect(1, 2, 3, 4), {"Box 1 2 3 4 800000ff 0.2510"}},
        {"a { background-image: linear-gradient(#ff0000, #0000ff); opacity: 0.5; }",
         rect(0, 0, 10, 10),
         {"Gradient 0 0 10 10 ff0000ff ffff0000 1.0000 0.5000"}},
        {"a { border-bottom: #00ff00; }", rect(0, 0, 10, 10), {"BoxF 0 9 10 0 ff00ff00 1.0000"}},
        {"a { border-bottom: 1px #00ff00; }", rect(0, 0, 10, 10), {"Line 0 10 10 10 ff00ff00 1.0000"}},
        {"a { border-bottom: 2px #00ff00; }", rect(0, 0, 10, 10), {"BoxF 0 7 10 2 ff00ff00 1.0000"}},
        {"a { border: 1px #0000ff; }",
         rect(0, 0, 10, 10),
         {"Line 0 0 10 0 ffff0000 1.0000", "Line 0 10 10 10 ffff0000 1.0000", "Line 0 0 0 10 ffff0000 1.0000",
          "Line 10 0 10 10 ffff0000 1.0000"}},
        {"a { left: 3; }", rect(0, 0, 10, 10), {}},  // an offset box without size or picture is 0 x 0
    };
    for (const Case& c : cases) {
        CSSParser p;
        p.parse(c.sheet);
        CssProps props;
        props.Clear();
        Apply(&props, allOf(p), false);
        RecordingPainter rec;
        props.Render(c.r);
        EXPECT_EQ(rec.calls, c.draws) << c.sheet;
    }
    CssProps unset;
    unset.Clear();
    unset.offset[sideRight] = 10;
    // The width was left unset, so x is 100 - 10 - (-1) = 91, while the size stays that of the
    // outer box.
    EXPECT_EQ(unset.GetRect(rect(0, 0, 100, 30)), rect(91, 0, 100, 30));  // -1 takes part in the sum
}

namespace {

// Holds a graphics context for the length of one test. Skipping inside SetUp keeps the test body
// from running, so the bodies can rely on the context.
class GLSkin : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 240), wxSize(320, 240));
        if (!harness->Ok())
            GTEST_SKIP() << "no GL context";
    }
    std::unique_ptr<brntest::GraphicsHarness> harness;
};

}  // namespace

// Draws one 12 x 12 picture in three ways: cut into nine cells, at its own size, and repeated.
TEST_F(GLSkin, NineCellsAndPictureSizes) {
    brntest::TempDir dir("brn_gui_nine");
    const std::string png = dir / "nine.png";
    ASSERT_TRUE(WritePng(png, 12, 12, [](int x, int y) { return (x < 4 || y < 4) ? 0xFF0000FFu : 0xFFFFFFFFu; }));
    CssProps props;
    props.Clear();
    props.imageUrl = png;
    for (float& f : props.nineRect)
        f = 4;
    RecordingPainter rec;
    props.Render(rect(10, 10, 100, 50));
    // Insets of 4 cut the picture into 4 x 4 cells. The corners keep their size and the middle
    // takes the rest: 100 - 8 = 92 wide and 50 - 8 = 42 high.
    const std::vector<std::string> nine = {
        "Sprite 0 0 4 4 -> 10 10 4 4 1.0000 fffefefc",   "Sprite 4 0 4 4 -> 14 10 92 4 1.0000 fffefefc",
        "Sprite 8 0 4 4 -> 106 10 4 4 1.0000 fffefefc",  "Sprite 0 4 4 4 -> 10 14 4 42 1.0000 fffefefc",
        "Sprite 4 4 4 4 -> 14 14 92 42 1.0000 fffefefc", "Sprite 8 4 4 4 -> 106 14 4 42 1.0000 fffefefc",
        "Sprite 0 8 4 4 -> 10 56 4 4 1.0000 fffefefc",   "Sprite 4 8 4 4 -> 14 56 92 4 1.0000 fffefefc",
        "Sprite 8 8 4 4 -> 106 56 4 4 1.0000 fffefefc",
    };
    EXPECT_EQ(rec.calls, nine);
    rec.calls.clear();
    // 6 - 8 would be negative, so the width is held at 0, and all nine calls are still made.
    props.Render(rect(0, 0, 6, 6));  // narrower than both insets: an empty middle column
    ASSERT_EQ(rec.calls.size(), 9u);
    EXPECT_EQ(rec.calls[1], "Sprite 4 0 4 4 -> 4 0 0 4 1.0000 fffefefc");
    CssProps offset;
    offset.Clear();
    offset.imageUrl = png;
    offset.offset[sideLeft] = 2;
    // Asked before the first drawing, the rectangle still has the outer size. Render then stores
    // the picture's own size in the props, which is why width and height read 12 afterwards.
    EXPECT_EQ(offset.GetRect(rect(0, 0, 50, 50)), rect(2, 0, 50, 50));
    rec.calls.clear();
    offset.Render(rect(0, 0, 50, 50));
    EXPECT_EQ(offset.width, 12);
    EXPECT_EQ(offset.height, 12);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"Sprite 0 0 12 12 -> 2 0 12 12 1.0000 ffffff"}));
    CssProps repeat;
    repeat.Clear();
    repeat.imageUrl = png;
    repeat.repeatImage = true;
    repeat.imageColor[0] = 0x112233;
    rec.calls.clear();
    // The source area of 60 x 40 runs past the 12 pixel picture, so repeating has to be on for the
    // sprite. It is switched off afterwards, or later pictures would repeat too.
    repeat.Render(rect(0, 0, 30, 20));
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"Repeat 1", "Sprite 0 0 60 40 -> 0 0 30 20 1.0000 112233", "Repeat 0"}));
}

TEST(SkinnedObject, StatesTransitionsAndFonts) {
    SkinFolder f("button { background-color: #808080; color: #ffffff; --accent: #00ff00; margin: 2px; }\n"
                 "button:hover { background-color: #0000ff; border-top: #ff0000; }\n"
                 "button:disabled { color: #010101; }\n"
                 "label { color: var(--accent); font-size: 12px; }\n"
                 "basecontainer withvar { --accent: #00ff00; color: var(--accent); }\n"
                 "box { color: var(--nowhere); background-color: #123456; }\n");
    f.Load();
    BaseContainer root;
    root.Resize(200, 200);
    auto* b = new SkinnedBox("button", rect(0, 0, 50, 20));
    auto* detached = new SkinnedBox("button");
    root.AddChild(b);
    b->Resize();
    detached->Resize();
    EXPECT_EQ(detached->states, nullptr);  // not under the root: no style
    EXPECT_EQ(b->margin[0], 2);
    EXPECT_EQ(b->GetDisabledTextColor(), 0x010101u);
    // The button rule sets no font, so the widget shares the global one.
    EXPECT_EQ(b->font, &curFont);
    RecordingPainter rec;
    b->DoFill(rect(0, 0, 50, 20), true, false, false, false);
    EXPECT_EQ(b->props.backgroundColor, 0xFF808080u);
    // A draw moves a running transition on by 16, and 16 / 0.08 makes its length 200. Blue goes
    // from 128 towards 255, so 128 + 127 * 0.1536 cuts to 147, or 0x93, and red falls to 108, or
    // 0x6C.
    b->DoFill(rect(0, 0, 50, 20), true, true, false, false);
    EXPECT_EQ(b->props.backgroundColor, 0xFF936C6Cu);       // QuadOut(0.08) = 15.36 % of the way
    EXPECT_EQ(b->props.borderColor[sideTop], 0x270000FFu);  // fades in from transparent
    // Eleven more draws make twelve, and 12 * 16 = 192 is still short of 200; the next reaches
    // 208.
    for (int i = 0; i < 11; ++i)
        b->DoFill(rect(0, 0, 50, 20), true, true, false, false);
    EXPECT_NE(b->props.backgroundColor, 0xFFFF0000u);
    b->DoFill(rect(0, 0, 50, 20), true, true, false, false);  // the 13th update ends it
    EXPECT_EQ(b->props.backgroundColor, 0xFFFF0000u);
    EXPECT_TRUE(b->transitions.empty());
    for (int i = 0; i < 13; ++i)
        b->DoFill(rect(0, 0, 50, 20), true, false, false, false);
    EXPECT_EQ(b->props.borderColor[sideTop], 0x000000FFu);  // stays transparent, not "no colour"
    b->DoFill(rect(0, 0, 50, 20), false, true, false, false);
    for (int i = 0; i < 13; ++i)
        b->DoFill(rect(0, 0, 50, 20), false, true, false, false);
    EXPECT_EQ(b->props.backgroundColor, 0xFF808080u);  // disabled shows no hover
    auto* l = new SkinnedBox("label", rect(0, 30, 50, 20));
    root.AddChild(l);
    l->Resize();
    EXPECT_EQ(l->props.textColor, kNoColour);  // the variable lives in another list: unresolved
    EXPECT_NE(l->font, &curFont);
    // Fonts are cached under family, a semicolon and the size. The label names no family, so the
    // key starts with the semicolon, and the second label below gets the same font object.
    EXPECT_EQ(fonts.count(";12.000000"), 1u);
    auto* v = new SkinnedBox("label", rect(0, 90, 50, 20));
    // The extra name is set before Resize, because the rule is chosen by it when the style is
    // built.
    v->SetExtraDomName("withvar");
    root.AddChild(v);
    v->Resize();
    EXPECT_EQ(v->props.textColor, 0x00FF00u);  // defined in the same list: resolved
    auto* undefinedVar = new SkinnedBox("box", rect(0, 0, 4, 4));
    root.AddChild(undefinedVar);
    undefinedVar->Resize();
    rec.calls.clear();
    undefinedVar->Render();  // an undefined variable: the rest still draws
    // (Every colour of a loaded skin passes through HSV and back, truncated.)
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"Box 0 0 4 4 ff563411 1.0000"}));
    EXPECT_EQ(undefinedVar->props.textColor, kNoColour);
    auto* l2 = new SkinnedBox("label", rect(0, 60, 50, 20));
    root.AddChild(l2);
    l2->Resize();
    EXPECT_EQ(l2->font, l->font);
    // This widget was never added to the root, so the test has to free it itself.
    delete detached;
}

// One widget draws many rows, told apart by the last argument of DoFill, and each row has its own
// state code and transitions.
TEST(SkinnedObject, RowsKeepTheirOwnStates) {
    SkinFolder f("listboxitem { background-color: #000000; } listboxitem:hover { background-color: #ffffff; }");
    f.Load();
    BaseContainer root;
    auto* item = new SkinnedBox("listboxitem");
    root.AddChild(item);
    item->Resize();
    RecordingPainter rec;
    item->DoFill(rect(0, 0, 5, 5), true, false, false, false, 0);
    item->DoFill(rect(0, 0, 5, 5), true, true, false, false, 7);
    // The list grows to the highest row drawn, so row 7 makes eight entries, and the rows skipped
    // on the way hold state 0.
    EXPECT_EQ(item->rowStateCodes.size(), 8u);
    EXPECT_EQ(item->rowStateCodes[3], 0);
    EXPECT_EQ(item->rowStateCodes[7], 2);
    ASSERT_NE(item->rowTransitions[7], nullptr);
    EXPECT_EQ(item->rowTransitions[7]->front()->elapsed, 16);
    EXPECT_EQ(item->props.backgroundColor, 0xFFFFFFFFu);  // set to the row's end state after drawing it
    item->DoFill(rect(0, 0, 5, 5), true, false, false, false, 0);
    EXPECT_EQ(item->props.backgroundColor, 0xFF000000u);
    EXPECT_EQ(item->rowTransitions[7]->front()->elapsed, 16);  // only drawn rows advance
}

// A load makes existing styles out of date. They draw nothing until ReloadSkin rebuilds them from
// the new sheet.
TEST(SkinnedObject, SecondLoadRebuildsOnReload) {
    SkinFolder f("button { background-color: #ff0000; }");
    f.Load();
    BaseContainer root;
    auto* b = new SkinnedBox("button", rect(0, 0, 10, 10));
    root.AddChild(b);
    b->Resize();
    EXPECT_TRUE(b->StyleCurrent());
    brntest::writeBytes(f.dir / "skin.css", "button { background-color: #00ff00; }");
    f.Load();
    EXPECT_FALSE(b->StyleCurrent());
    RecordingPainter rec;
    b->Render();
    EXPECT_TRUE(rec.calls.empty());  // built on the old sheet: draws nothing
    root.ReloadSkin();
    b->Render();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], "Box 0 0 10 10 ff00ff00 1.0000");
    EXPECT_FALSE(b->GetCss().empty());
}

// The number of image colours picks the shader: none gives null, and one or two give different
// shaders.
TEST_F(GLSkin, RecolourShaderMatchesTheImageColours) {
    SkinFolder f("one { image-color: #ff0000; } two { image-color: #ff0000 #00ff00; } none { }");
    f.Load();
    BaseContainer root;
    TShader* shaders[3] = {};
    const char* names[3] = {"one", "two", "none"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new SkinnedBox(names[i]);
        root.AddChild(b);
        b->Resize();
        shaders[i] = b->GetRecolorShader();
    }
    EXPECT_NE(shaders[0], nullptr);
    EXPECT_NE(shaders[1], nullptr);
    EXPECT_NE(shaders[0], shaders[1]);  // one colour: the alpha shader; two: the two-colour one
    EXPECT_EQ(shaders[2], nullptr);
}

// Position and size are each cut to whole numbers before they are added. The line therefore ends
// at 1 + 10 = 11, where 1.75 + 10.9 would have given 12.
TEST(CssPropsDraw, DoublePrecisionRectangles) {
    CSSParser p;
    p.parse("a { background-color: #ff0000; border-top: 1px #00ff00; }");
    CssProps props;
    props.Clear();
    Apply(&props, allOf(p), false);
    RecordingPainter rec;
    rectD r;
    r.x = 1.75;
    r.y = 2.5;
    r.width = 10.9;
    r.height = 4.2;
    props.Render(r);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"Box 1 2 10 4 ff0000ff 1.0000", "Line 1 2 11 2 ff00ff00 1.0000"}));
}
