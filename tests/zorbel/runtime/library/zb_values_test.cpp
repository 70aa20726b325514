// The point, rect, Color, sprite and text records from compiled scripts, and
// the fields of game objects that hold them (single values and lists).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/sprite.h"
#include "data/typegroup.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// A body returns 1 when its whole condition holds and 0 otherwise. The checks are joined with &&,
// so a failing row does not say which of them was false.
struct ValueRow {
    const char* name;
    const char* body;
};

}  // namespace

TEST(ZbValues, ScriptsComputeWithPointsRectsAndColors) {
    // Some expected numbers, worked out. Scaling (3, -3) by 0.5 gives (1.5, -1.5) and truncates to
    // (1, -1), where rounding down would give -2. In the division row 1/0 is infinite and becomes
    // the largest int, while 0/0 is NaN and becomes 0. The packed colour -2130771968 is
    // 0x80FF0000: alpha 0x80 (128/255 = 0.50196) on top, then blue 0xFF, green 0 and red 0 in the
    // lowest byte. Going back, red 0.5 is 127.5 of 255 and is cut to 127.
    const ValueRow rows[] = {
        {"point scaling truncates toward zero",
         "point q = point(3, -3) * 0.5; point d = point(5, 7) / 2; point m = point(2, 3) * 3; if (q.x == 1 && q.y == "
         "-1 && d.x == 2 && d.y == 3 && m.x == 6 && m.y == 9) { return 1; } return 0;"},
        // The adapters forward to the base layer's operators, whose float to
        // int conversion saturates and reads NaN as 0.
        {"point division by zero saturates",
         "point z = point(1, 0) / 0; point f = point(-4, 4); f /= 0.0; if (z.x == 2147483647 && z.y == 0 && f.x == "
         "-2147483647 - 1 && f.y == 2147483647) { return 1; } return 0;"},
        {"point sums, comparison and text",
         "point p = point(3, 4); p += point(1, -6); point s = p - point(1, 1); p *= 2; if (p.ToString() == \"(8,-4)\" "
         "&& s == point(3, -3) && s != p && point().ToString() == \"(0,0)\") { return 1; } return 0;"},
        {"point sums wrap",
         "point p = point(2147483647, 0) + point(1, 0); if (p.x == -2147483647 - 1) { return 1; } return 0;"},
        {"point to vec2", "vec2 v = point(2, -3).Vec2(); if (v.x == 2.0 && v.y == -3.0) { return 1; } return 0;"},
        {"rect fields, copies and text",
         "rect r = rect(1, 2, 3, 4); rect c = r; c.w = 9; if (r.ToString() == \"(1,2,3,4)\" && c.w == 9 && r.w == 3 && "
         "rect().ToString() == \"(0,0,0,0)\") { return 1; } return 0;"},
        {"colour from packed bytes and back",
         "Color c = Color(-2130771968); if (c.R == 0.0 && c.G == 0.0 && c.B == 1.0 && Math.Abs(c.A - 0.50196) < 0.0001 "
         "&& Color.White.Int == -1 && c.Int == -2130771968 && Color(0.5, 0.0, 0.0, 0.0).Int == 127) { return 1; } "
         "return 0;"},
        {"colour constants", "Color w = Color.White; Color b = Color.Black; Color t = Color(); if (w.R == 1.0 && w.A "
                             "== 1.0 && b.R == 0.0 && b.A == 1.0 && t.A == 0.0) { return 1; } return 0;"},
        {"interpolation clamps its factor",
         "Color a = Color(0.0, 0.2, 0.4, 1.0); Color b = Color(1.0, 1.0, 1.0, 0.0); Color x = Color.Interpolate(a, b, "
         "2.0); Color y = Color.Interpolate(a, b, -1.0); Color h = Color.Interpolate(a, b, 0.5); if (x.R == 1.0 && x.A "
         "== 0.0 && y.G == a.G && y.A == 1.0 && h.R == 0.5 && h.A == 0.5) { return 1; } return 0;"},
        {"HSV both ways",
         "Color red = Color.FromHSV(0.0, 1.0, 1.0, 1.0); Color hsv = Color.ToHSV(Color(0.0, 0.0, 1.0, 1.0)); Color k = "
         "Color.ToHSV(Color(0.0, 0.0, 0.0, 1.0)); if (red.R == 1.0 && red.G == 0.0 && red.B == 0.0 && red.A == 1.0 && "
         "Math.Abs(hsv.R - 0.666667) < 0.0001 && Math.Abs(hsv.G - 1.0) < 0.0001 && hsv.B == 1.0 && hsv.A == 1.0 && k.R "
         "== 0.0 && k.G == 0.0 && k.B == 0.0) { return 1; } return 0;"},
        {"colour copies are values", "Color a = Color(0.1, 0.2, 0.3, 0.4); Color b = a; b.R = 0.9; if (a.R < 0.2 && "
                                     "b.R > 0.8) { return 1; } return 0;"},
        {"empty sprite and text",
         "sprite s = sprite(); text t = text(); if (s.ToString() == \"{path='',position={x=0,y=0},pause=-1}\" && "
         "t.ToString() == \"{text='',sound='',language=-1}\" && s.GetPath() == \"\") { return 1; } return 0;"},
        {"sprite path and copies",
         "sprite s = sprite(); sprite.SetPath(s, \"pics/a'b.png\"); sprite c = s; sprite.SetPath(c, \"other.png\"); if "
         "(s.GetPath() == \"pics/a'b.png\" && c.GetPath() == \"other.png\" && s.ToString() == "
         "\"{path='pics/a\\\\'b.png',position={x=0,y=0},pause=-1}\") { return 1; } return 0;"},
    };
    // The HSV row reads hue, saturation and value from R, G and B; blue's hue is 240/360 =
    // 0.666667. In the sprite path row GetPath gives the quote back bare, while ToString puts a
    // backslash before it.
    ExpectMainsReturnOne(rows);
}

namespace {

// The game's objects that hold the list fields, found by scripts through
// the table collections.
class GameObjects : public ::testing::Test {
protected:
    // Runs before each test, but fills the game only the first time. The names given here are the
    // keys the scripts use, as in Fonts["serif"], and the values are the ones their expected texts
    // spell out.
    void SetUp() override {
        TBrennacGame& g = Game();
        // Set ahead of the early return below, because TearDown clears it after every test while
        // the objects stay.
        gZbGame = [] { return static_cast<TBrennac*>(&Game()); };
        // Creating the objects again would leave a second one under each name. As they are shared,
        // whatever a script writes to them is still there for the next row and the next test.
        if (made)
            return;
        made = true;
        TBrnObjRef anim = g.CreateObject(eAnimations, TBrnObjRef(), -1, false);
        anim.SetName(L"walk");
        // The position and pause set on this sprite come back in the script's text as
        // position={x=3,y=4},pause=7. The second sprite is recognised by its path alone.
        TSprite a(wxFileName(L"pics/one.png"));
        a.SetPosition(wxPoint(3, 4));
        a.SetPause(7);
        TSprite b(wxFileName(L"pics/two.png"));
        anim.SetValue(AnimationSprites, std::vector<TSprite>{a, b});
        TBrnObjRef text = g.CreateObject(eTexts, TBrnObjRef(), -1, false);
        text.SetName(L"line");
        TTextLanguage it;
        // The value holds one quote and one backslash. ToString puts a backslash before each, and
        // the expected text in the row doubles them again for the script literal and once more for
        // the C++ one.
        it.text = "It's \\ here";
        it.language = 2;
        TTextLanguage de;
        de.text = "Hallo";
        // Scripts show this member as sound in the record's text. The first record leaves it unset
        // and is expected to print sound=''.
        de.speech = "speech/hallo.ogg";
        de.language = 1;
        text.SetValue(TextTextLanguages, std::vector<TTextLanguage>{it, de});
        TBrnObjRef font = g.CreateObject(eFonts, TBrnObjRef(), -1, false);
        font.SetName(L"serif");
        // The rect list row moves the second rect from x = 5 to x = 50 and does not put it back,
        // so a new test should not count on the 5.
        font.SetValue(FontLetters, std::vector<wxRect>{wxRect(1, 2, 3, 4), wxRect(5, 6, 7, 8)});
        TBrnObjRef iface = g.CreateObject(eInterfaces, TBrnObjRef(), -1, false);
        iface.SetName(L"bar");
        // One coordinate is negative so that the sign is checked on the way through the list as
        // well.
        iface.SetValue(InterfaceBorder, std::vector<wxPoint>{wxPoint(1, 1), wxPoint(-2, 5)});
    }
    // Clears only the hook, so that tests outside this fixture do not find the game through it.
    void TearDown() override { gZbGame = nullptr; }

    // Field ids for SetValue. Each goes with the element type used in SetUp: sprites, text
    // records, rects and points in this order. Id and vector type have to change together.
    static constexpr int AnimationSprites = 235;
    static constexpr int TextTextLanguages = 761;
    static constexpr int FontLetters = 143;
    static constexpr int InterfaceBorder = 325;
    // Static because gtest builds a new fixture object for each test; an ordinary member would be
    // false again every time.
    static inline bool made = false;
};

}  // namespace

TEST_F(GameObjects, ScriptsReadAndWriteValueRecordFields) {
    // The rows run against the same objects, so order and clean-up matter. The sprite list and
    // text list rows first expect two entries; the rows that write a shorter list back then
    // restore the full one. Slices include both ends: s[1...1] is the single element at index 1,
    // pics/two.png, and l[0...0] is the first text alone. The path row expects the doubled slash
    // in videos//intro.ogv to come back as one. The rect row changes its array and assigns it back
    // before reading the field again.
    const ValueRow rows[] = {
        {"a point field", "Game g = game; g.WindowResolution = point(640, 480); point p = g.WindowResolution; if (p.x "
                          "== 640 && p.y == 480) { return 1; } return 0;"},
        {"a rect field", "Game g = game; g.ActionTextRect = rect(1, 2, 30, 40); rect r = g.ActionTextRect; if "
                         "(r.ToString() == \"(1,2,30,40)\") { return 1; } return 0;"},
        {"a path field", "Game g = game; g.Intro = path(\"videos//intro.ogv\"); path p = g.Intro; if (p.ToString() == "
                         "\"videos/intro.ogv\") { return 1; } return 0;"},
        {"a sprite field",
         "Font f = Fonts[\"serif\"]; sprite s = sprite(); sprite.SetPath(s, \"pics/stand.png\"); f.Sprite = s; sprite "
         "back = f.Sprite; if (back.GetPath() == \"pics/stand.png\") { return 1; } return 0;"},
        {"a sprite list", "Animation a = Animations[\"walk\"]; sprite[] s = a.Sprites; if (s.Len == 2 && "
                          "s[0].ToString() == \"{path='pics/one.png',position={x=3,y=4},pause=7}\" && s[1].GetPath() "
                          "== \"pics/two.png\") { return 1; } return 0;"},
        {"a sprite list written back",
         "Animation a = Animations[\"walk\"]; sprite[] s = a.Sprites; sprite[] one = s[1...1]; a.Sprites = one; "
         "sprite[] again = a.Sprites; if (again.Len == 1 && again[0].GetPath() == \"pics/two.png\") { a.Sprites = s; "
         "return 1; } return 0;"},
        {"a text list", "Text t = Texts[\"line\"]; text[] l = t.TextLanguages; if (l.Len == 2 && l[0].ToString() == "
                        "\"{text='It\\\\'s \\\\\\\\ here',sound='',language=2}\" && l[1].ToString() == "
                        "\"{text='Hallo',sound='speech/hallo.ogg',language=1}\") { return 1; } return 0;"},
        {"a text list written back", "Text t = Texts[\"line\"]; text[] l = t.TextLanguages; text[] first = l[0...0]; "
                                     "t.TextLanguages = first; int n = t.TextLanguages.Len; t.TextLanguages = l; if (n "
                                     "== 1 && t.TextLanguages.Len == 2) { return 1; } return 0;"},
        {"a rect list",
         "Font f = Fonts[\"serif\"]; rect[] r = f.Letters; r[1].x = 50; f.Letters = r; rect[] back = f.Letters; if "
         "(back.Len == 2 && back[0].ToString() == \"(1,2,3,4)\" && back[1].x == 50) { return 1; } return 0;"},
        {"a point list", "Interface i = Interfaces[\"bar\"]; point[] p = i.Border; if (p.Len == 2 && p[1] == point(-2, "
                         "5) && p[0].ToString() == \"(1,1)\") { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
}

// Assigning a null array to a list field must trap at the assignment rather than store an empty
// list.
TEST_F(GameObjects, ANullListIsANullCheckFailure) {
    // Main would return 5 if it got past the assignment, so the result 0 checked below shows that
    // it was abandoned there.
    const zblib::Run run = Execute(
        "class P { static int Main() { Font f = Fonts[\"serif\"]; rect[] none = null; f.Letters = none; return 5; } }");
    // Without a compiled program the log and the result say nothing about the null check, so the
    // test stops here.
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_NE(run.log.find("nullcheck fail"), std::string::npos) << run.log;
    EXPECT_EQ(run.result, 0);
}
