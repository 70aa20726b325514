// Game fonts from Font objects: letter tables, kerning, measuring, line
// splitting, links, alignment, the font manager and its signals.
#include <gtest/gtest.h>

#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fonts/cfont.h"

namespace {

const wchar_t* kSans = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class GameFonts : public ::testing::Test {
protected:
    TBrnObjRef NewFont() { return db.CreateObject(eFonts, TBrnObjRef(), -1, true); }
    // Letters a and b of 10 pixels, space 10, spacing 0, 12 pixels high.
    TBrnObjRef Bitmap(const wxString& alphabet = L"ab", int rects = 2, const wxString& kerning = L"") {
        TBrnObjRef f = NewFont();
        TBrennacObject* o = f.GetObjectPointer();
        std::vector<wxRect> r;
        for (int i = 0; i < rects; ++i)
            r.push_back(wxRect(i * 10, 0, 10, 12));
        o->SetValue(FontField::Letters, r);
        o->SetValue(FontField::Alphabet, alphabet);
        o->SetValue(FontField::SpaceWidth, 10);
        o->SetValue(FontField::LetterSpacing, 0);
        o->SetValue(FontField::Kerning, kerning);
        o->SetValue(FontField::TrueType, false);
        o->SetValue(FontField::VerticalLetterSpacing, 0);
        return f;
    }
    TBrnObjRef TrueType(float size = 20) {
        TBrnObjRef f = NewFont();
        TBrennacObject* o = f.GetObjectPointer();
        o->SetValue(FontField::TrueType, true);
        o->SetValue(FontField::TrueTypePath, wxFileName(wxString(kSans)));
        o->SetValue(FontField::Size, size);
        o->SetValue(FontField::Color, 0x0000ff);
        o->SetValue(FontField::VerticalLetterSpacing, 0);
        return f;
    }
    std::vector<wxString> Split(const TCFont& f, const wxString& text, int width, bool keep = false) {
        std::vector<wxString> lines;
        f.SplitIntoLines(text, lines, width, keep);
        return lines;
    }
    TBrennacGame db;
};

}  // namespace

TEST_F(GameFonts, BitmapLetterTable) {
    TFontManager fm;
    TCFont three(Bitmap(L"ab", 3), &fm);    // three rectangles, two characters
    EXPECT_EQ(three.Letters().size(), 3u);  // a, b and the space
    EXPECT_EQ(three.GetLetter(L'b').rect, wxRect(10, 0, 10, 12));
    EXPECT_EQ(three.GetLineHeight(), 12);

    TCFont dup(Bitmap(L"aa", 2), &fm);
    EXPECT_EQ(dup.GetLetter(L'a').rect, wxRect(10, 0, 10, 12));  // the later rectangle

    TCFont withSpace(Bitmap(L"a b", 3), &fm);
    EXPECT_EQ(withSpace.GetLetter(L' ').advance, 10);
    EXPECT_EQ(withSpace.GetLetter(L' ').rect, wxRect(0, 0, 0, 0));
    // A character the font lacks is measured as the first letter (the space).
    EXPECT_EQ(withSpace.GetLetter(L'z').code, 32);
    EXPECT_EQ(withSpace.GetCharWidth(L'z'), 10);

    // Letters and spaces of 128 pixels and more keep their size.
    TBrnObjRef wide = Bitmap(L"a", 1);
    wide.GetObjectPointer()->SetValue(FontField::Letters, std::vector<wxRect>{wxRect(0, 0, 200, 12)});
    wide.GetObjectPointer()->SetValue(FontField::SpaceWidth, 300);
    TCFont big(wide, &fm);
    EXPECT_EQ(big.GetCharWidth(L'a'), 200);
    EXPECT_EQ(big.GetCharWidth(L' '), 300);

    TCFont none(Bitmap(L"", 0), &fm);
    EXPECT_EQ(none.GetLineHeight(), 0);
}

TEST_F(GameFonts, KerningCases) {
    TFontManager fm;
    struct Case {
        const wchar_t* kerning;
        wchar_t following, previous;
        int spacing;
    } cases[] = {
        {L"AT=2|A=1", L'T', L'A', -2},
        {L"AT=2|A=1", L'x', L'A', -1},
        {L"AT=2|A=1", L'x', L'B', 0},
        {L"AT=2|xyz", L'T', L'A', 0},  // invalid: no kerning at all
        {L"ABC=2|AT=1", L'T', L'A', -1},
        // A second letter past 0x7FFF: its pair is found and stays its own.
        {L"A\x8000=3|A=1", L'\x8000', L'A', -3},
        {L"A\xFFFF=4", L'\xFFFF', L'A', -4},
        {L"A\xFFFF=4", L'\xFFFE', L'A', 0},
    };
    for (const Case& c : cases) {
        TCFont f(Bitmap(L"ab", 2, c.kerning), &fm);
        EXPECT_EQ(f.GetCharSpacing(c.following, c.previous), c.spacing) << wxString(c.kerning).mb_str();
    }
}

TEST_F(GameFonts, BitmapTextDimensions) {
    TFontManager fm;
    TBrnObjRef o = Bitmap(L"abcd", 4);
    o.GetObjectPointer()->SetValue(FontField::VerticalLetterSpacing, 3);
    TCFont f(o, &fm);
    struct Case {
        const wchar_t* text;
        wxPoint size;
    } cases[] = {
        {L"ab", {20, 12}}, {L"ab\n\rcd", {20, 12 + 15}}, {L"ab\n\ncd", {20, 12 + 30}}, {L"a b", {30, 12}},
        {L"", {0, 12}},
    };
    for (const Case& c : cases) {
        wxPoint size(-1, -1);
        f.GetTextDimension(wxString(c.text), size);
        EXPECT_EQ(size, c.size) << wxString(c.text).mb_str();
    }
    wxPoint block;
    f.GetTextDimension(std::vector<wxString>{L"ab", L"abcd"}, block);
    EXPECT_EQ(block, wxPoint(40, 12 + 3 + 12));
}

TEST_F(GameFonts, BitmapLineSplits) {
    TFontManager fm;
    TCFont f(Bitmap(L"ab", 2), &fm);
    struct Case {
        const wchar_t* text;
        int width;
        std::vector<wxString> lines;
    } cases[] = {
        {L"aaa bbb", 35, {L"aaa", L"bbb"}},
        {L"aaa bbb", 80, {L"aaa bbb"}},
        {L"aaaa", 20, {L"aaaa"}},
        {L"ab", 20, {L"ab"}},
        {L"", 20, {L""}},
        {L"a\n\nb", -1, {L"a", L"b"}},
        {L"a\n\rb", -1, {L"a", L"b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(f, c.text, c.width), c.lines) << wxString(c.text).mb_str() << " " << c.width;
}

TEST_F(GameFonts, TrueTypeSplitsMeasuresAndReacts) {
    TFontManager fm;
    TBrnObjRef o = TrueType(20);
    TCFont f(o, &fm);
    ASSERT_NE(f.GetFreetypeFont(), nullptr);
    ASSERT_TRUE(f.GetFreetypeFont()->IsLoaded());
    EXPECT_TRUE(f.GetFreetypeFont()->frozenMetrics);
    const int aaa = f.GetFreetypeFont()->StringLength(std::string("aaa "));
    EXPECT_EQ(Split(f, L"aaa bbb", aaa + 2), (std::vector<wxString>{L"aaa", L"bbb"}));
    EXPECT_EQ(Split(f, L"aaa bbb", aaa + 2, true), (std::vector<wxString>{L"aaa ", L"bbb"}));
    EXPECT_EQ(Split(f, L"a\r\nb", -1), (std::vector<wxString>{L"a", L"", L"b"}));

    wxPoint size;
    f.GetTextDimension(wxString(L"ab"), size);
    EXPECT_EQ(size.x, f.GetFreetypeFont()->StringLength(std::string("ab")));
    EXPECT_EQ(size.y, f.GetFreetypeFont()->lineHeight);

    // A change of the Font object rebuilds the face.
    const int before = f.GetFreetypeFont()->lineHeight;
    o.GetObjectPointer()->SetValue(FontField::Size, 40.0f, eSendAlways);
    EXPECT_GT(f.GetFreetypeFont()->lineHeight, before);

    // PerformAutoLineBreak uses the font's own width only when switched on.
    o.GetObjectPointer()->SetValue(FontField::LineWidth, 10);
    std::vector<wxString> lines;
    f.PerformAutoLineBreak(L"aaa bbb", lines, false);
    EXPECT_EQ(lines.size(), 1u);
    o.GetObjectPointer()->SetValue(FontField::AutoLineBreak, true);
    lines.clear();
    f.PerformAutoLineBreak(L"aaa bbb", lines, false);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(GameFonts, LinkedFontsAndBrokenChains) {
    TFontManager fm;
    TBrnObjRef base = Bitmap(L"ab", 2);
    TBrnObjRef linking = Bitmap(L"", 0);
    linking.GetObjectPointer()->SetLink(FontField::LinkedFont, base.GetId(), false);
    TBList list;
    list.push_back(base.GetObjectPointer());
    list.push_back(linking.GetObjectPointer());
    fm.Initialize(list);
    TCFont* l = fm.GetFont(linking);
    ASSERT_NE(l, nullptr);
    wxPoint size;
    l->GetTextDimension(wxString(L"ab"), size);
    EXPECT_EQ(size, wxPoint(20, 12));
    EXPECT_EQ(Split(*l, L"aaa bbb", 35).size(), 2u);

    // A link to a Font object without game font: nothing measured, height 0.
    TFontManager other;
    TBList only;
    only.push_back(linking.GetObjectPointer());
    other.Initialize(only);
    wxPoint untouched(7, 7);
    other.GetFont(linking)->GetTextDimension(wxString(L"ab"), untouched);
    EXPECT_EQ(untouched, wxPoint(7, 7));
    EXPECT_EQ(other.GetFont(linking)->GetLineHeight(), 0);
    EXPECT_TRUE(Split(*other.GetFont(linking), L"ab", -1).empty());

    // Two fonts linked to each other end, they do not loop.
    TBrnObjRef x = Bitmap(L"", 0), y = Bitmap(L"", 0);
    x.GetObjectPointer()->SetLink(FontField::LinkedFont, y.GetId(), false);
    y.GetObjectPointer()->SetLink(FontField::LinkedFont, x.GetId(), false);
    TFontManager loop;
    TBList both;
    both.push_back(x.GetObjectPointer());
    both.push_back(y.GetObjectPointer());
    loop.Initialize(both);
    EXPECT_EQ(loop.GetFont(x)->GetLineHeight(), 0);
}

TEST(TextStartPos, Alignments) {
    struct Case {
        int align, x, w, b, start;
    } cases[] = {
        {eAlignLeft, 100, 7, 20, 100},
        {eAlignRight, 100, 7, 20, 93},
        {eAlignCentered, 100, 7, 20, 97},
        {eAlignLeftWithCenterPos, 100, 7, 21, 90},
        {eAlignRightWithCenterPos, 100, 7, 21, 103},
        {eAlignCenteredWithLeftPos, 100, 7, 20, 106},
        {eAlignCentered, 0, -7, 0, 4},
        {9, 100, 7, 20, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCFont::GetTextStartPos(TextAlignmentEnum(c.align), c.x, c.w, c.b), c.start) << c.align;
}

TEST_F(GameFonts, ManagerSelectionAndSignals) {
    TFontManager fm;
    TBList fonts;
    std::vector<TBrnObjRef> objects;
    for (int i = 0; i < 5; ++i) {
        objects.push_back(Bitmap(L"ab", 2));
        fonts.push_back(objects.back().GetObjectPointer());
    }
    fm.Initialize(fonts);
    EXPECT_EQ(fm.GetFontCount(), 5);
    struct Case {
        int in, selected;
    } cases[] = {{-3, 4}, {7, 2}, {5, 0}, {3, 3}};
    for (const Case& c : cases) {
        int index = c.in;
        fm.SetCurrentFont(index);
        EXPECT_EQ(index, c.selected);
        EXPECT_EQ(fm.GetCurrentFont(), fm.GetFontAt(c.selected));
    }
    TBrnObjRef extra = Bitmap(L"ab", 2);
    fm.SetCurrentFont(extra, false);
    EXPECT_EQ(fm.GetCurrentFont(), nullptr);
    EXPECT_EQ(fm.GetLineHeight(), 0);
    fm.SetCurrentFont(extra, true);
    fm.SetCurrentFont(extra, true);
    EXPECT_EQ(fm.GetFontCount(), 6);
    EXPECT_EQ(fm.GetLineHeight(), 12);

    std::vector<wxString> texts{L"x", L"aaa bbb", L"y"};
    fm.SplitTexts(texts, 35);
    EXPECT_EQ(texts, (std::vector<wxString>{L"x", L"aaa", L"bbb", L"y"}));

    TSignalData in, out;
    in.code = TFontManager::eSignalSubtitle;
    in.values[0] = 9999;
    in.text1 = L"ab";
    fm.Signal(in, out);
    EXPECT_EQ(out.code, 8196);
    EXPECT_EQ(fm.GetCurrentFont(), nullptr);
    in.code = TFontManager::eSignalCenteredText;
    fm.Signal(in, out);
    EXPECT_EQ(out.code, 8195);
    in.code = 256;
    fm.Signal(in, out);
    EXPECT_EQ(out.code, 0);
    in.code = TFontManager::eSignalSubtitle;
    in.values[0] = objects[1].GetId().nr;
    fm.Signal(in, out);
    EXPECT_EQ(fm.GetCurrentFont(), fm.GetFontAt(1));
}
