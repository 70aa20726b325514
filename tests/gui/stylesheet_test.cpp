/*
 * Drives the CSS parser, the matcher that picks attributes for a widget path, the colour formulas
 * and the colour conversions with small literal inputs. Sheets are parsed into a CSSParser, and
 * the tests then read its rules directly or ask it for the attributes of a path written from the
 * outermost name to the innermost. Kinds, states and attribute types are compared as plain
 * numbers, so renumbering them breaks the expectations here. Colours are packed with alpha in the
 * top byte, then blue, green and red. The cache test also touches attribCache, which lives outside
 * any one parser.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gui/colorconv.h"
#include "gui/skinmanager.h"

namespace {

CSSParser parsed(const std::string& text) {
    CSSParser p;
    p.parse(text);
    return p;
}

// Each name gets state 0, meaning no pseudo-class; tests that need a state write the selectors out
// as pairs.
std::vector<CSSParser::selector> path(std::initializer_list<const char*> names) {
    std::vector<CSSParser::selector> out;
    for (const char* n : names)
        out.push_back({n, 0});
    return out;
}

}  // namespace

TEST(StyleSheetLex, CommentsNamesAndPseudoClasses) {
    CSSParser p = parsed("/*/ a { } b:Hover { } c:hover { } d:HOVER { } button.menubar { }");
    ASSERT_EQ(p.rules.size(), 5u);
    EXPECT_EQ(p.rules[0].chains[0][0].name, "a");
    // "Hover" and "hover" both give state 2, but "HOVER" gives 0, so matching is not fully
    // case-blind.
    EXPECT_EQ(p.rules[1].chains[0][0].state, 2);
    EXPECT_EQ(p.rules[2].chains[0][0].state, 2);
    EXPECT_EQ(p.rules[3].chains[0][0].state, 0);
    // The dot belongs to the name; it does not start a class selector.
    EXPECT_EQ(p.rules[4].chains[0][0].name, "button.menubar");
    struct Name {
        const char* text;
        CSSParser::AttribName id;
    };
    // Hyphens and underscores are interchangeable, and the whole name must match:
    // "text-background-color-x" is not accepted for its known prefix.
    const Name names[] = {{"background-image", CSSParser::attrBackgroundImage},
                          {"background_image", CSSParser::attrBackgroundImage},
                          {"text-background-color", CSSParser::attrTextBackgroundColor},
                          {"text-background-color-x", CSSParser::attrNone},
                          {"color-formula-v", CSSParser::attrColorFormulaV},
                          {"colour", CSSParser::attrNone}};
    for (const Name& n : names)
        EXPECT_EQ(CSSParser::ParseAttribName(n.text), n.id) << n.text;
    EXPECT_STREQ(GetAttribName(CSSParser::attrImageColor), "image_color");
    // 36 is the type that custom "--" properties receive, as the shorthand test shows; it has no
    // fixed name, and neither has an out-of-range value.
    EXPECT_STREQ(GetAttribName(CSSParser::AttribName(36)), "");
    EXPECT_STREQ(GetAttribName(CSSParser::AttribName(99)), "");
}

TEST(StyleSheetValues, Table) {
    // kinds lists the expected values in order. The number is compared only when the first value
    // has kind 0, the colour for values of kind 1, and the text for kind 4 and kinds from 11 up.
    struct Case {
        const char* value;
        std::vector<int> kinds;
        double number;
        unsigned colour;
        const char* text;
    };
    // "#abc" doubles its digits to aa, bb, cc and is stored in reverse under full alpha:
    // 0xFFCCBBAA. In "#ff000080" the trailing 80 is alpha and moves to the top byte. Five digits
    // form no colour and yield no value at all. "50%" and "12px Arial" yield a number plus a text
    // value holding the entire string, and a huge exponent is capped at 1e30.
    const Case cases[] = {
        {"12px", {0}, 12, 0, ""},
        {"12x", {0}, 1, 0, ""},
        {"1.5", {0}, 1.5, 0, ""},
        {"50%", {0, 11}, 50, 0, "50%"},
        {"12em", {0}, 12, 0, ""},
        {"-", {0}, 0, 0, ""},
        {"#abc", {1}, 0, 0xFFCCBBAA, ""},
        {"#ff000080", {1}, 0, 0x800000FF, ""},
        {"#12345", {}, 0, 0, ""},
        {"url( a.png)", {4}, 0, 0, " a.png"},
        {"url(a.png) ", {4}, 0, 0, "a.png"},
        {"var(--x) ", {13}, 0, 0, "--x)"},
        {"var(--accent)", {13}, 0, 0, "--accent"},
        {"calc(1px + 2px)", {12}, 0, 0, "1px + 2px"},
        {"1px solid #ff0000", {0, 2, 1}, 1, 0xFF0000FF, ""},
        {"DINPro-Light.ttf", {11}, 0, 0, "DINPro-Light.ttf"},
        {"12px Arial", {0, 11}, 12, 0, "12px Arial"},
        {"no-repeat repeat-x repeat-y repeat none transparent", {5, 6, 7, 8, 9, 10}, 0, 0, ""},
        {"1e999999", {0}, 1e30, 0, ""},
    };
    for (const Case& c : cases) {
        auto ex = CSSParser::ParseAttrib(c.value);
        // Must stop the test on a mismatch, because the loop below indexes kinds by the position
        // in ex.
        ASSERT_EQ(ex.size(), c.kinds.size()) << c.value;
        for (size_t i = 0; i < ex.size(); ++i)
            EXPECT_EQ(ex[i].kind, c.kinds[i]) << c.value;
        // "#12345" ends here; ex[0] would not exist.
        if (ex.empty())
            continue;
        if (ex[0].kind == 0) {
            EXPECT_DOUBLE_EQ(ex[0].number, c.number) << c.value;
        }
        for (auto& e : ex) {
            if (e.kind == 1) {
                EXPECT_EQ(e.colour, c.colour) << c.value;
            }
            if (e.kind == 4 || e.kind >= 11) {
                EXPECT_EQ(e.text, c.text) << c.value;
            }
        }
    }
    // A gradient is a single value whose colours sit in its own arguments, so it is checked apart
    // from the flat table.
    auto g = CSSParser::ParseAttrib("linear-gradient(#ffffff, #000000)");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].kind, 3);
    ASSERT_EQ(g[0].arguments.size(), 2u);
    EXPECT_EQ(g[0].arguments[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(g[0].arguments[1].colour, 0xFF000000u);
}

TEST(StyleSheetParse, ShorthandsNestingAndCustom) {
    CSSParser p =
        parsed("a { background: #ff0000 url(a.png); border: 1px solid #000000; padding: 4px; --x: 1px; --y: 2px; }"
               "b { background: url(a.png) #ff0000; }"
               "c { d { color: #fff; } &:hover { color: #000; } e, f { width: 1; } }");
    const auto& a = p.rules[0].attributes;
    std::vector<int> ids;
    for (const auto& at : a)
        ids.push_back(at.type);
    // Five declarations expand to 13 attributes. Type 4 occurs twice, which the merge below
    // depends on, and the two custom properties close the list at indexes 11 and 12.
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 4, 7, 5, 8, 6, 18, 17, 16, 15, 36, 36}));
    // A custom property keeps its own name as the first value, so its real content starts at index
    // 1.
    EXPECT_EQ(a[11].values[0].text, "--x");
    EXPECT_EQ(a[11].values[1].number, 1);
    // The first colour written counts: merging keeps the earlier position.
    std::vector<CSSParser::attribute*> merged;
    ApplyRule(&merged, p.rules[0]);
    const CSSParser::attribute* bg = nullptr;
    for (auto* m : merged)
        if (m->type == 4)
            bg = m;
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->values[0].kind, 1);
    std::vector<CSSParser::attribute*> mb;
    ApplyRule(&mb, p.rules[1]);
    for (auto* m : mb)
        if (m->type == 4) {
            // Rule b writes the url before the colour, so the entry that survives merging does not
            // begin with a colour.
            EXPECT_NE(m->values[0].kind, 1);
        }
    // Rules are stored outer first: a, b, c, then "c d", "c:hover" and the pair "c e, c f", which
    // makes six.
    ASSERT_GE(p.rules.size(), 6u);
    EXPECT_EQ(p.rules[3].chains[0].size(), 2u);
    EXPECT_EQ(p.rules[3].chains[0][1].name, "d");
    // "&" adds the state to the parent selector itself, so the chain stays one long, whereas "d"
    // above became a second link.
    EXPECT_EQ(p.rules[4].chains[0].size(), 1u);
    EXPECT_EQ(p.rules[4].chains[0][0].state, 2);
    ASSERT_EQ(p.rules[5].chains.size(), 2u);
    EXPECT_EQ(p.rules[5].chains[1][0].name, "c");
    EXPECT_EQ(p.rules[5].chains[1][1].name, "f");
    EXPECT_EQ(p.problemCount, 0u);
}

TEST(StyleSheetMatch, ChainsAndStates) {
    const CSSParser::chain ac = {{"a", 0}, {"c", 0}};
    // Names between the links may be skipped, here b, but the chain is not expected to apply when
    // c follows itself.
    EXPECT_TRUE(CSSParser::SelectorAppliesParent(path({"root", "a", "b", "c"}), ac));
    EXPECT_FALSE(CSSParser::SelectorAppliesParent(path({"root", "a", "c", "c"}), ac));
    EXPECT_TRUE(CSSParser::SelectorAppliesParent({}, {}));
    // The last link, "glyph", is left out of the comparison; only "b" has to fit the path.
    EXPECT_TRUE(CSSParser::SelectorAppliesOnlyParent(path({"a", "b"}), {{"b", 0}, {"glyph", 0}}));
    // A rule without a state fits a widget in any state, but a rule with a state does not fit a
    // widget without it.
    EXPECT_TRUE(CSSParser::SelectorApplies({{"a", 2}}, {{"a", 0}}));
    EXPECT_FALSE(CSSParser::SelectorApplies({{"a", 0}}, {{"a", 2}}));
    CSSParser p = parsed("* { width: 10px; } button { color: #ffffff; } button:hover { color: #ff0000; }"
                         "button glyph { width: 3; } button glyph:checked { width: 4; } button glyph2 { width: 5; }");
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<CssStates> s(p.GetAllStates(path({"skin0", "basecontainer", "button"})));
    // List 0 is the plain state: the width from "*" comes first, then the button's own colour.
    ASSERT_EQ(s->lists[0].size(), 2u);
    EXPECT_EQ(s->lists[0][0]->type, 25);
    EXPECT_EQ(s->lists[0][1]->values[0].colour, 0xFFFFFFFFu);
    // The hover list holds just what the hover rule sets; the width and the white colour are not
    // repeated in it.
    ASSERT_EQ(s->lists[3].size(), 1u);
    EXPECT_EQ(s->lists[3][0]->values[0].colour, 0xFF0000FFu);
    EXPECT_TRUE(s->lists[1].empty());
    EXPECT_TRUE(s->lists[2].empty());
    EXPECT_TRUE(s->lists[4].empty());
    // Lists 5 and 6 belong to the glyph part, plain and checked.
    ASSERT_EQ(s->lists[5].size(), 1u);
    ASSERT_EQ(s->lists[6].size(), 1u);
    // "glyph2" chains are indexed under "glyph2" itself, so a widget's own list never holds them.
    EXPECT_TRUE(s->lists[7].empty());
    EXPECT_EQ(s->lists[6][0]->values[0].number, 4);
    CSSParser star = parsed("*:hover { color: #ffffff; }");
    std::unique_ptr<CssStates> t(star.GetAllStates(path({"skin0", "basecontainer", "x"})));
    EXPECT_EQ(t->lists[0].size(), 1u);
}

TEST(StyleSheetMatch, ExtraNamesSelectorsAndDebugText) {
    CSSParser p = parsed("basecontainer special { color: #00ff00; } button:down { width: 2; }");
    std::vector<CSSParser::attribute*> list;
    auto pa = path({"skin0", "basecontainer", "button"});
    p.AppendSelector(list, pa, "special");
    ASSERT_EQ(list.size(), 1u);
    // The extra name must not stay behind in the caller's path.
    EXPECT_EQ(pa.back().name, "button");
    auto* r = p.ApplyToSelector("button:down");
    ASSERT_EQ(r->size(), 1u);
    // A rule for ":down" gives nothing to the bare name.
    EXPECT_EQ(p.ApplyToSelector("button")->size(), 0u);
    // Naming the same selector twice merges into one attribute, not two.
    EXPECT_EQ(p.ApplyToSelectors("button:down", "button:down")->size(), 1u);
    const std::string dbg = p.DebugInfo(path({"basecontainer", "special"}));
    // Pure green reads the same in either red-blue order, so this text does not pin down the
    // channel order.
    EXPECT_EQ(dbg, "basecontainer special \n{\n  color: #ff00ff00;\n}\n");
    CSSParser::selector sel{"a", 4};
    EXPECT_EQ(sel.ToString(), "a:disabled");
}

TEST(StyleSheetMatch, CacheComparesPaths) {
    // The cache outlives a single parser, so answers left by earlier tests have to go first.
    attribCache.clear();
    CSSParser p = parsed("one { color: #111111; } two { color: #222222; }");
    auto* a = p.ApplyToSelectors(path({"one"}));
    ASSERT_EQ(a->size(), 1u);
    EXPECT_EQ((*a)[0].values[0].colour, 0xFF111111u);
    // Force both paths into one bucket: the second still gets its own answer.
    const int32_t key = CSSParser::PathKey(path({"two"}));
    attribCache[key].emplace_back(path({"one"}), *a);
    auto* b = p.ApplyToSelectors(path({"two"}));
    ASSERT_EQ(b->size(), 1u);
    // A lookup that relied on the key alone would return the planted answer, 0xFF111111.
    EXPECT_EQ((*b)[0].values[0].colour, 0xFF222222u);
    // Removes the planted entry, which would otherwise be visible to later tests in the same
    // process.
    attribCache.clear();
}

TEST(ColourFormula, Table) {
    // A value of -1 means that only the alpha is checked.
    struct Case {
        const char* formula;
        unsigned in;
        int value;
    };
    // Value is the largest channel on the 0..255 scale.
    const Case cases[] = {
        {"v>200?v-60:v+60", 0xFF0000D2, 150},
        {"v>200?v-60:v+60", 0xFF000064, 160},
        {"", 0x00000080, 128},
        {"v+20", 0xFF000064, 120},
        {"v<50|v>200(v-10", 0xFF0000D2, 200},
        {"v<50|v>200(v-10", 0xFF000064, 100},
        {"v+", 0xFF000064, 100},
        {"99999999999999999+1", 0xFF000064, -1},
    };
    // The inputs are shades of red, so the low byte is the largest channel: 0xD2 is 210, above
    // 200, and becomes 150, while 0x64 is 100 and becomes 160. An unmet condition or the
    // unfinished "v+" leaves the colour as it was. Alpha comes out as 0xFF even for the input with
    // alpha 0.
    for (const Case& c : cases) {
        std::vector<ColorOp> steps;
        ParseColorFunc(steps, c.formula);
        const unsigned out = unsigned(ApplyFunc(int(c.in), steps));
        EXPECT_EQ(out >> 24, 0xFFu) << c.formula;
        if (c.value >= 0) {
            EXPECT_NEAR(int(out & 0xFF), c.value, 1) << c.formula;
        }
    }
    std::vector<ColorOp> s;
    ParseColorFunc(s, "v+300");
    // An overflow wraps instead of stopping at 255: 400 % 256 is 144.
    EXPECT_NEAR(int(unsigned(ApplyFunc(0xFF000064, s)) & 0xFF), (100 + 300) % 256, 1);
}

TEST(ColourConversions, Table) {
    // Half of 255 is 127.5, cut down to 0x7F.
    EXPECT_EQ(unsigned(interpolate(int(0xFF0000FF), int(0xFFFF0000), 0.5f)), 0xFF7F007Fu);
    EXPECT_EQ(interpolate(0x11223344, 0x55667788, 1.0f), 0x55667788);
    // Each byte is halved before the sum, so 1 and 1 give 0 + 0, and 255 and 0 give 127.
    EXPECT_EQ(colorMiddle(0x01010101, 0x01010101), 0);
    EXPECT_EQ(unsigned(colorMiddle(int(0xFFFFFFFF), 0)), 0x7F7F7F7Fu);
    EXPECT_FLOAT_EQ(Alpha(int(0x80000000)), 128.0f / 255.0f);
    EXPECT_EQ(unsigned(Mix(int(0xFF000000), int(0xFF0000FF))), 0xFF0000FFu);
    struct Hsv {
        float r, g, b, h, s, v;
    };
    // Hue is scaled from 360 degrees to 255: blue at 240 degrees becomes 170. Grey has no hue and
    // carries -1, which scales to -0.7083333.
    const Hsv hsv[] = {{255, 0, 0, 0, 255, 255}, {0, 0, 255, 170, 255, 255}, {100, 100, 100, -0.7083333f, 0, 100}};
    for (const Hsv& c : hsv) {
        float h, s, v;
        RGBToHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 0.01) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.s, 0.01);
        EXPECT_NEAR(v, c.v, 0.01);
    }
    // Starting from -1, an output that was never written would fail the checks.
    float r = -1, g = -1, b = -1;
    HSVToRGB(&r, &g, &b, 255, 255, 255);  // 360 degrees: sector 0
    EXPECT_NEAR(r, 255, 0.01);
    EXPECT_NEAR(b, 0, 1.0);
    // With no saturation the hue is irrelevant and the channels take the value itself.
    HSVToRGB(&r, &g, &b, 0, 0, 128);
    EXPECT_NEAR(r, 128, 0.01);
    EXPECT_NEAR(g, 128, 0.01);
}

TEST(HostileSheets, ParsingAlwaysFinishes) {
    // problems is a lower bound, so 0 there demands nothing, while rules is an exact count.
    struct Case {
        std::string text;
        size_t problems;  // at least
        size_t rules;
    };
    std::string deep;
    // 100000 nested blocks exercise the depth limit: only 33 rules are expected, along with at
    // least one reported problem.
    for (int i = 0; i < 100000; ++i)
        deep += "a{";
    const std::string brace(1 << 20, '{');
    std::string stray(1 << 20, 'x');
    stray = "a{" + stray;
    // Input that ends inside a comment or a block still keeps its rule. The last text is built
    // with an explicit length so that it continues past the NUL; the b behind it adds no rule.
    const Case cases[] = {
        {"a { color: #fff; /* never closed", 0, 1},
        {"a { color: #fff;", 0, 1},
        {"> + ! [ a { width: 1; }", 4, 1},
        {"; color: #fff; b { width: 1; }", 1, 1},
        {deep, 1, 33},
        {brace, 0, 0},
        {"glyph { width: 1; }", 1, 1},
        {"a, b { c { width: 1; } }", 0, 2},
        {stray, 0, 1},
        {std::string("a { width: 1; }\0b { }", 20), 1, 1},
    };
    for (const Case& c : cases) {
        CSSParser p;
        p.parse(c.text);
        // Some inputs are a megabyte long, so the message shows just the first 40 characters.
        EXPECT_GE(p.problemCount, c.problems) << c.text.substr(0, 40);
        EXPECT_EQ(p.rules.size(), c.rules) << c.text.substr(0, 40);
        // The stored list is capped, while problemCount is a separate counter.
        EXPECT_LE(p.problems.size(), CSSParser::kKeptProblems);
    }
    CSSParser nested;
    nested.parse("a, b { c { width: 1; } }");
    ASSERT_EQ(nested.rules.size(), 2u);
    EXPECT_EQ(nested.rules[1].chains[0][0].name, "a");  // under several chains the first
}
