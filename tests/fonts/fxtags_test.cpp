// Effect tags, writing-direction runs, run lists and the per-glyph formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "base/textglobals.h"
#include "fonts/fxtags.h"

namespace {

// The tag name stays in the list as word 0, so "t ease=3.9" reaches Parse as {"t", "ease=3.9"}.
std::vector<wxString> args(const wxString& text) { return text.Split(L' '); }

// A string of letters and blanks: its mask and one 10-pixel quad per letter.
struct Line {
    // The mask gets an entry for a blank but quads does not, so the two indexes drift apart after
    // the first blank. For "ab cd" the mask is 1 1 0 1 1 and there are four quads; "c" is
    // character 3 but glyph 2, with its left edge at x = 30 because x advances over blanks too.
    explicit Line(const wxString& s) {
        float x = 0;
        for (wchar_t c : s) {
            const bool blank = c == L' ' || c == L'\t';
            mask.push_back(blank ? 0 : 1);
            if (!blank) {
                const float q[8] = {x, 0, x + 8, 0, x + 8, 10, x, 10};
                quads.insert(quads.end(), q, q + 8);
            }
            x += 10;
        }
    }
    int glyphs() const { return int(quads.size() / 8); }
    std::vector<uint8_t> mask;
    std::vector<float> quads;
};

// Runs the layout's effect steps for one tag over one string.
std::vector<shaderfxoptions> writeRecords(FXTag& tag, Line& line, int start = 0) {
    std::vector<region> regions(1);
    regions[0].start = size_t(tag.start);
    regions[0].end = size_t(tag.end);
    // Apply has to come before the run list is built, since the regions are what
    // GenerateTagIndizes and ApplyValues read; neither gets the tag directly.
    tag.Apply(regions[0]);
    const std::vector<int> runs =
        GenerateTagIndizes(&regions, line.mask.size(), size_t(line.glyphs()), start, line.mask);
    fontShaderIndizes.clear();
    // Turns run lengths into one record number per glyph: runs {2, 1, 2} become 0 0 1 2 2.
    // ApplyValues needs this list to find the record of a glyph.
    for (size_t k = 0; k < runs.size(); ++k)
        fontShaderIndizes.insert(fontShaderIndizes.end(), size_t(runs[k]), int(k));
    std::vector<shaderfxoptions> records(runs.size());
    // The line height is 20, which is why the movement tests below expect offsets of 20 and,
    // halfway, 10.
    ApplyValues(start, line.glyphs(), &regions, records, fontShaderIndizes, line.mask, line.quads, 20.0f);
    return records;
}

// Looks the record up through the global fontShaderIndizes, so records must come from the latest
// writeRecords call; a later call for another line replaces that mapping.
float glyphAlpha(const std::vector<shaderfxoptions>& records, int glyph) {
    return records[size_t(fontShaderIndizes[size_t(glyph)])].color[3];
}

}  // namespace

TEST(ColorTag, ParsesHashForms) {
    struct Case {
        const wchar_t* text;
        uint32_t colour;
    } cases[] = {
        {L"#abc", 0xCCBBAA},  // red AA, green BB, blue CC
        {L"#102030", 0x302010},
        {L"#12345", 0},     // six bytes: black
        {L"#12345g", 0x5},  // "#5g3412" reads as 5
        {L"abc", 0},
        {L"#", 0},
    };
    for (const Case& c : cases) {
        ColorTag tag;
        // Starts from a colour that no case expects, so a malformed text has to reset the colour
        // to 0 and cannot pass by leaving the field alone.
        tag.colour = 0x123456;
        tag.Parse({c.text});
        EXPECT_EQ(tag.colour, c.colour) << wxString(c.text).mb_str();
    }
}

TEST(TransitionTag, DefaultsAndArguments) {
    TransitionTag t;
    // coveredText is set before Parse because the default step is worked out from its length: 1 /
    // 4 = 0.25 for "abcd".
    t.coveredText = L"abcd";
    t.Parse(args(L"t"));
    EXPECT_TRUE(t.transition);
    EXPECT_EQ(t.type, eTransMoveUp);
    EXPECT_EQ(t.easing, 0);
    EXPECT_FLOAT_EQ(t.duration, 1.0f);
    EXPECT_EQ(t.unit, 0);
    EXPECT_FLOAT_EQ(t.step, 0.25f);

    TransitionTag u;
    u.coveredText = L"ab";
    // Words may come in any mix of type, unit, direction, easing and key=value. The unknown "junk"
    // and "dd=9" are skipped; dd follows d and dl, so matching it by its first letter would spoil
    // the 2.0 or 0.5 checked below.
    u.Parse(args(L"t Wipe lw rev QuadOut d=2 dl=0.5 s=0.1 junk dd=9"));
    EXPECT_EQ(u.type, eTransWipe);
    EXPECT_EQ(u.unit, 2);
    EXPECT_TRUE(u.reverse);
    EXPECT_EQ(u.easing, 22);
    EXPECT_FLOAT_EQ(u.duration, 2.0f);
    EXPECT_FLOAT_EQ(u.delay, 0.5f);
    EXPECT_FLOAT_EQ(u.step, 0.1f);

    TransitionTag e;
    e.coveredText = L"x";
    e.Parse(args(L"t ease=3.9"));
    // A fractional easing number is cut off, not rounded: 3.9 gives 3.
    EXPECT_EQ(e.easing, 3);

    TransitionTag empty;
    empty.Parse(args(L"t"));
    // With no covered text the default step has a length of zero to divide by, and the result is
    // infinity instead of a failure.
    EXPECT_TRUE(std::isinf(empty.step));
}

TEST(EffectTag, ModesAndKeys) {
    struct Case {
        const wchar_t* text;
        // The units are 0 for the whole text, 1 for words and 2 for letters. "rainbow" and
        // "wiggle" switch to letters by themselves, "pulse" stays with the whole text, and an
        // explicit "ww" sets words.
        int mode, unit;
    } cases[] = {
        {L"f", 1, 0}, {L"f rainbow", 3, 2}, {L"f wiggle", 1, 2}, {L"f pulse", 2, 0}, {L"f pulse ww", 2, 1},
    };
    for (const Case& c : cases) {
        EffectTag t;
        t.Parse(args(c.text));
        EXPECT_EQ(t.mode, c.mode) << wxString(c.text).mb_str();
        EXPECT_EQ(t.unit, c.unit) << wxString(c.text).mb_str();
    }
    EffectTag k;
    k.Parse(args(L"f xs=3 ys=4 ts=0.5 w=6"));
    EXPECT_FLOAT_EQ(k.xs, 3);
    EXPECT_FLOAT_EQ(k.ys, 4);
    EXPECT_FLOAT_EQ(k.ts, 0.5f);
    EXPECT_FLOAT_EQ(k.w, 6);
}

TEST(EvalTween, ClampsAndFallsBackToLinear) {
    // The third argument is the progress from 0 to 1. Easing 17 is linear here, so 0.5 stays 0.5,
    // while 2.0 and -1.0 are held at the end and start values.
    EXPECT_FLOAT_EQ(EvalTween(0, 1, 0.5f, 17), 0.5f);
    EXPECT_FLOAT_EQ(EvalTween(0, 1, 2.0f, 17), 1.0f);
    EXPECT_FLOAT_EQ(EvalTween(0, 1, -1.0f, 17), 0.0f);
    // Progress that is not a number gives the end value, whereas minus infinity is clamped to the
    // start like any negative progress.
    EXPECT_FLOAT_EQ(EvalTween(0, 1, NAN, 0), 1.0f);
    EXPECT_FLOAT_EQ(EvalTween(0, 1, -INFINITY, 17), 0.0f);
    // Easing numbers past either end of the table, 40 and -1, leave the progress as it is.
    EXPECT_FLOAT_EQ(EvalTween(0, 1, 0.25f, 40), 0.25f);
    EXPECT_FLOAT_EQ(EvalTween(0, 1, 0.25f, -1), 0.25f);
    EXPECT_FLOAT_EQ(EvalTween(0, 1, 0.5f, 21), 0.25f);  // QuadIn
}

TEST(Itemize, DirectionRuns) {
    const wxString ar1 = L"\x0645\x0631\x062D\x0628\x0627";  // an Arabic word
    const wxString ar2 = L"\x0633\x0644\x0627\x0645";
    struct Case {
        wxString text;
        // Items are listed as they appear from left to right, each with its text in reading order.
        // Direction is 0 for left-to-right, 1 for right-to-left and -1 for text with no letters to
        // decide it. In the mixed case the digits form a left-to-right run inside right-to-left
        // text, so the last word comes first; a line break is an item of its own.
        std::vector<std::pair<wxString, int>> items;
    } cases[] = {
        {L"", {{L"", -1}}},
        {L"   ", {{L"   ", -1}}},
        {L"abc", {{L"abc", 0}}},
        {ar1, {{ar1, 1}}},
        {L"abc " + ar1, {{L"abc ", 0}, {ar1, 1}}},
        {ar1 + L" 123 " + ar2, {{ar2, 1}, {L" 123", 0}, {ar1 + L" ", 1}}},
        {L"line one\nline two", {{L"line one", 0}, {L"\n", 0}, {L"line two", 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<IItem> items = itemize(c.text);
        // A wrong count has to stop the test here, because the loop below indexes the expected
        // list by the items returned.
        ASSERT_EQ(items.size(), c.items.size()) << c.text.mb_str();
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].text, c.items[i].first) << c.text.mb_str() << " item " << i;
            EXPECT_EQ(items[i].direction, c.items[i].second) << c.text.mb_str() << " item " << i;
        }
    }
}

TEST(Indizes, RunListsAndMerge) {
    std::vector<int> a{2, 0, 3}, b{5};
    // The merged list splits wherever either list does. The run of 0 comes out as a run of 1 taken
    // from the run after it, so {2, 0, 3} turns into {2, 1, 2} and the total stays 5.
    EXPECT_EQ(MergeIndizes(a, b, 5), (std::vector<int>{2, 1, 2}));
    std::vector<int> none;
    // Two empty lists over no glyphs still give one run, of length 0, so the result is not empty.
    EXPECT_EQ(MergeIndizes(none, none, 0), (std::vector<int>{0}));

    // Letter-wise over "ab cd".
    Line l1(L"ab cd");
    EffectTag lw;
    lw.unit = 2;
    lw.start = 0;
    lw.end = 5;
    lw.coveredText = L"ab cd";
    // Indizes answers per character, with 0 for the blank, and counts the letters into letterCount
    // as it goes. GenerateTagIndizes then merges this down to four runs of 1, matching the four
    // glyphs.
    EXPECT_EQ(lw.Indizes(0, 5, 4, l1.mask), (std::vector<int>{1, 1, 0, 1, 1}));
    EXPECT_EQ(lw.letterCount, 4);
    // The region's fields are start, end, colour, sub-font and tag, where -1 means no colour or no
    // sub-font.
    std::vector<region> regions{region{0, 5, -1, -1, &lw}};
    EXPECT_EQ(GenerateTagIndizes(&regions, 5, 4, 0, l1.mask), (std::vector<int>{1, 1, 1, 1}));

    // Whole text over "cd" in "ab cd ef".
    Line l2(L"ab cd ef");
    EffectTag wt;
    wt.unit = 0;
    wt.start = 3;
    wt.end = 5;
    wt.coveredText = L"cd";
    // Counted in glyphs, the runs are the part before the tag, the covered part and the part after
    // it: "ab", "cd" and "ef", each of two letters.
    EXPECT_EQ(wt.Indizes(0, 8, 6, l2.mask), (std::vector<int>{2, 2, 2}));
    regions = {region{3, 5, -1, -1, &wt}};
    EXPECT_EQ(GenerateTagIndizes(&regions, 8, 6, 0, l2.mask), (std::vector<int>{2, 2, 2}));

    // Word-wise over "ab cd" whose second line starts at "cd" (character 3).
    Line l3(L"cd");
    EffectTag ww;
    ww.unit = 1;
    ww.start = 0;
    ww.end = 5;
    ww.coveredText = L"ab cd";
    EXPECT_EQ(ww.Indizes(3, 2, 2, l3.mask), (std::vector<int>{2}));
    // The words are measured over the whole covered text although just the second line is asked
    // for. wordChars includes the blank that follows a word, "ab " being 3, while wordLetters
    // leaves it out.
    EXPECT_EQ(ww.wordChars, (std::vector<int>{3, 2}));
    EXPECT_EQ(ww.wordLetters, (std::vector<int>{2, 2}));

    // A sub-font region has neither colour nor tag: nothing to merge.
    regions = {region{0, 5, -1, 2, nullptr}};
    // All four glyphs therefore share a single run.
    EXPECT_EQ(GenerateTagIndizes(&regions, 5, 4, 0, l1.mask), (std::vector<int>{4}));
}

TEST(TransitionWrite, FadeLetterWiseOverTime) {
    Line line(L"abcd");
    TransitionTag t;
    t.start = 0;
    t.end = 4;
    t.coveredText = L"abcd";
    // A letter's alpha is (elapsed - ordinal * 0.1) / 0.5, held between 0 and 1. At 0.45 s the
    // first three letters stand at 0.45 / 0.5 = 0.9, 0.35 / 0.5 = 0.7 and 0.25 / 0.5 = 0.5.
    t.Parse(args(L"t Fade lw s=0.1 d=0.5 LinearInOut"));
    struct Step {
        float time;
        float alpha[3];
    } steps[] = {
        {0.0f, {0, 0, 0}},
        {0.2f, {0.4f, 0.2f, 0}},
        {0.45f, {0.9f, 0.7f, 0.5f}},
        {0.7f, {1, 1, 1}},
    };
    for (const Step& s : steps) {
        // Sets the clock outright instead of calling Update, so the times in the table are
        // absolute and do not add up from row to row.
        t.elapsed = s.time;
        const std::vector<shaderfxoptions> rec = writeRecords(t, line);
        for (int g = 0; g < 3; ++g)
            EXPECT_NEAR(glyphAlpha(rec, g), s.alpha[g], 1e-5) << "t=" << s.time << " glyph " << g;
    }
    // Reverse: visible at the start, invisible for good at the end.
    TransitionTag r;
    r.start = 0;
    r.end = 4;
    r.coveredText = L"abcd";
    r.Parse(args(L"t Fade rev"));
    EXPECT_NEAR(glyphAlpha(writeRecords(r, line), 0), 1.0f, 1e-5);
    r.Update(5.0f);
    EXPECT_NEAR(glyphAlpha(writeRecords(r, line), 0), 0.0f, 1e-5);
}

TEST(TransitionWrite, MoveRandomDirectionsAndWholeTextMoveUp) {
    Line line(L"abcd");
    TransitionTag t;
    t.start = 0;
    t.end = 4;
    t.coveredText = L"abcd";
    // With s=0 the letters all start together, and at elapsed 0 they still have their full offset
    // of one line height, 20. The direction depends on the letter's place in the text, so the
    // expected offsets are fixed despite the type's name.
    t.Parse(args(L"t MoveRandom lw s=0 LinearInOut"));
    const std::vector<shaderfxoptions> rec = writeRecords(t, line);
    const float want[4][2] = {{-20, 0}, {0, -20}, {20, 0}, {0, 20}};  // left, above, right, below
    for (int g = 0; g < 4; ++g) {
        const shaderfxoptions& o = rec[size_t(fontShaderIndizes[size_t(g)])];
        EXPECT_FLOAT_EQ(o.x_y_sX_sY[0], want[g][0]) << g;
        EXPECT_FLOAT_EQ(o.x_y_sX_sY[1], want[g][1]) << g;
    }
    // Whole text MoveUp: one record, halfway down by half a line at 0.5 s.
    TransitionTag up;
    up.start = 0;
    up.end = 4;
    up.coveredText = L"abcd";
    up.Parse(args(L"t LinearInOut"));
    up.Update(0.5f);
    const std::vector<shaderfxoptions> r2 = writeRecords(up, line);
    ASSERT_EQ(r2.size(), 1u);
    // MoveUp starts one line height below its final place; half of the way is left at 0.5 s, hence
    // 20 * 0.5 = 10.
    EXPECT_FLOAT_EQ(r2[0].x_y_sX_sY[1], 10.0f);
    EXPECT_FLOAT_EQ(r2[0].color[3], 0.5f);
    // The whole text counts as one unit, so the end is one step plus the duration: 0.25 + 1 = 1.25
    // s.
    EXPECT_FLOAT_EQ(up.EndTime(), 1 * up.step + 1.0f);
}

TEST(TransitionWrite, BlanksOnlyAndTypesBeyondTheTableWriteNothing) {
    Line line(L"a  b");
    TransitionTag t;
    t.start = 1;
    t.end = 3;
    t.coveredText = L"  ";
    t.Parse(args(L"t Fade"));
    const std::vector<shaderfxoptions> rec = writeRecords(t, line);
    // The tag covers no glyph, so the records keep the neutral alpha of 1. At elapsed 0 a fade
    // that did write would have left 0.
    for (const shaderfxoptions& o : rec)
        EXPECT_FLOAT_EQ(o.color[3], 1.0f);
    TransitionTag big;
    big.start = 0;
    big.end = 4;
    big.coveredText = L"a  b";
    // The type is set directly, without Parse. A number outside the table of types must leave the
    // records neutral.
    big.type = 13;
    for (const shaderfxoptions& o : writeRecords(big, line))
        EXPECT_FLOAT_EQ(o.color[3], 1.0f);
}

TEST(TransitionWrite, LetterOrdinalContinuesOnALaterLine) {
    // A tag over "ab cd" printed as two lines; the second line starts at 3.
    Line second(L"cd");
    TransitionTag t;
    t.start = 0;
    t.end = 5;
    t.coveredText = L"ab cd";
    t.Parse(args(L"t Fade lw s=0.1 d=1 LinearInOut"));
    t.elapsed = 0.5f;
    const std::vector<shaderfxoptions> rec = writeRecords(t, second, 3);
    // Ordinal 3 ("c"): (0.5 - 0.3) / 1.
    EXPECT_NEAR(glyphAlpha(rec, 0), 0.2f, 1e-5);
    // The blank at index 2 takes an ordinal as well, so "d" is number 4: (0.5 - 0.4) / 1 = 0.1.
    EXPECT_NEAR(glyphAlpha(rec, 1), 0.1f, 1e-5);
}

TEST(ColorAndEffectWrite, ColourRainbowAndWiggle) {
    Line line(L"abc");
    ColorTag c;
    c.start = 1;
    c.end = 2;
    c.Parse({L"#f00"});
    std::vector<shaderfxoptions> rec = writeRecords(c, line);
    // Only "b" is coloured, but the letters on both sides need runs of their own, which makes
    // three records.
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_FLOAT_EQ(rec[1].color[0], 1.0f);
    EXPECT_FLOAT_EQ(rec[1].color[1], 0.0f);
    EXPECT_FLOAT_EQ(rec[0].color[1], 1.0f);  // untouched neutral record

    Line six(L"abcdef");
    EffectTag rb;
    rb.start = 0;
    rb.end = 6;
    // With w=6 the colour circle spans six letters, so neighbours are 60 degrees apart and glyph 0
    // starts at red.
    rb.Parse(args(L"f rainbow w=6"));
    rec = writeRecords(rb, six);
    ASSERT_EQ(rec.size(), 6u);
    // Glyph 2: a third of the circle, 120 degrees: green.
    EXPECT_NEAR(rec[2].color[0], 0.0f, 1e-4);
    EXPECT_NEAR(rec[2].color[1], 1.0f, 1e-4);
    EXPECT_NEAR(rec[2].color[2], 0.0f, 1e-4);
    EXPECT_NEAR(rec[0].color[0], 1.0f, 1e-4);

    EffectTag wg;
    wg.start = 0;
    wg.end = 3;
    // The tag's own name selects no unit, unlike the argument "wiggle", so the unit stays at the
    // whole text and one record serves the three letters.
    wg.Parse(args(L"wg"));
    rec = writeRecords(wg, line);
    ASSERT_EQ(rec.size(), 1u);  // the whole stretch moves as one
    EXPECT_LE(std::fabs(rec[0].x_y_sX_sY[0]), 3 * 2.0f);
}
