// The script editor: gutter, marks, backdrops, regions, symbols, zoom, the
// event filter, the function list and pattern colouring; colour schemes.
#include <gtest/gtest.h>

#include "base/wxlog.h"
#include "fonts/font.h"
#include "gui/colorconv.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "recordingpainter.h"
#include "testutil/fsutil.h"
#include "widgetfixture.h"

namespace {

// A language service that records the editor's calls.
class FakeService : public LangInterface {
public:
    // Keeps a pointer to the test's own vector, so a test can clear it between steps and read what
    // came after.
    explicit FakeService(std::vector<std::string>* l) : log(l) {}
    // The position is put into the result, so a test can see which one the editor asked for.
    std::string GetSymbolAt(int p) override { return "symbol@" + std::to_string(p); }
    void Cleanup() override { log->push_back("Cleanup"); }
    void Parse() override { log->push_back("Parse"); }
    void GotoDefinition() override { log->push_back("GotoDefinition"); }
    void UpdateHover() override { log->push_back("UpdateHover"); }
    void OnChar(int c) override { log->push_back("OnChar " + std::to_string(c)); }
    void SelectObject(TBrennacObject*) override {}
    void OnMovedCaret() override { log->push_back("OnMovedCaret"); }
    std::vector<std::string>* log;
};

// Puts a ScriptEditor into a WidgetRoot and lays it out once, ready for SetText and events.
struct Editor {
    Editor() : w("") {
        // scriptFont is global and outlives one test, so it is loaded just when no earlier test
        // has done so.
        if (!scriptFont.IsLoaded()) {
            scriptFontName = GetSystemFontFile("DejaVu Sans Mono");
            scriptFont.CreateFont(wxString(scriptFontName), 16, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
        }
        ed = w.Add(new ScriptEditor, rect(0, 0, 300, 200));
        // Without wrapping the number of rows does not depend on the font's widths; the test that
        // needs wrapping turns it on.
        ed->autowrap = false;
        ed->FormatText();
    }
    std::string Digits() const {
        std::string d = "00";
        for (size_t c = 10; c < ed->lines.size(); c *= 10)
            d += '0';
        return d;
    }
    WidgetRoot w;
    ScriptEditor* ed;
};

// Builds n lines with no newline at the end, since that would add an empty line: lines(2) is "x =
// 0\nx = 1".
std::string lines(int n) {
    std::string t;
    for (int i = 0; i < n; ++i)
        t += "x = " + std::to_string(i) + (i + 1 < n ? "\n" : "");
    return t;
}

}  // namespace

TEST(ScriptEditor, GutterWidthFollowsTheLineCount) {
    Editor e;
    const int two = scriptFont.StringLength(std::string("00")) + 30;
    const int three = scriptFont.StringLength(std::string("000")) + 30;
    struct Case {
        int lines;
        int gutter;
    } cases[] = {{1, two}, {10, two}, {11, three}, {100, three}};
    for (const Case& c : cases) {
        e.ed->SetText(lines(c.lines));
        EXPECT_EQ(int(e.ed->lines.size()), c.lines);
        EXPECT_EQ(e.ed->gutterWidth, c.gutter) << c.lines;
    }
    // An empty text falls back to the two digit minimum.
    e.ed->SetText("");
    EXPECT_EQ(e.ed->gutterWidth, two);
    // An empty text draws the background and the frame.
    RecordingPainter p;
    e.ed->Render();
    ASSERT_GE(p.calls.size(), 2u);
}

TEST(ScriptEditor, WrappedLinesNumberOnceAndMarksCoverThem) {
    Editor e;
    e.ed->autowrap = true;
    // The box leaves room for about ten characters beside the gutter. The first line has 19, so it
    // must take at least two rows, and "b" adds one more.
    e.ed->position.width = float(e.ed->SetupLineNumbers() + scriptFont.StringLength(std::string("mmmmmmmmmm")));
    e.ed->SetText("mmmm mmmm mmmm mmmm\nb");
    ASSERT_EQ(e.ed->lines.size(), 2u);
    ASSERT_GE(e.ed->renderLines.size(), 3u);
    e.ed->MarkLine(0, 0x220000);
    e.ed->MarkLine(5, 0x1);
    e.ed->MarkLine(-1, 0x1);
    RecordingPainter p;
    e.ed->Render();
    int marks = 0;
    for (const std::string& c : p.calls)
        if (c.find(" 220000 ") != std::string::npos)
            ++marks;
    EXPECT_EQ(marks, int(e.ed->renderLines.size()) - 1);
    e.ed->MarkReset();
    EXPECT_FALSE(e.ed->lines[0].marked);
}

TEST(ScriptEditor, BackdropsDrawOneBoxALine) {
    Editor e;
    e.ed->SetText("aaaa\nbbbb\ncccc\ndddd");
    const int g = e.ed->gutterWidth;
    const int w2 = scriptFont.StringLength(std::string("aa"));
    struct Case {
        backdrop::backdropType type;
        int firstX, laterX, height;
    } cases[] = {{backdrop::Highlight, g + w2, g, e.ed->LineHeight()}, {backdrop::Underline, g + w2, g, 4}};
    for (const Case& c : cases) {
        e.ed->backdrops.assign(1, backdrop(2, 12, 0x123456, c.type, "note"));
        RecordingPainter p;
        e.ed->Render();
        std::vector<std::string> boxes;
        for (const std::string& call : p.calls)
            if (call.find(" 123456 ") != std::string::npos)
                boxes.push_back(call);
        ASSERT_EQ(boxes.size(), 3u);
        int x = 0, y = 0, wd = 0, ht = 0;
        ASSERT_EQ(std::sscanf(boxes[0].c_str(), "Box %d %d %d %d", &x, &y, &wd, &ht), 4);
        EXPECT_EQ(x, c.firstX);
        EXPECT_EQ(ht, c.height);
        for (size_t i = 1; i < 3; ++i) {
            ASSERT_EQ(std::sscanf(boxes[i].c_str(), "Box %d %d %d %d", &x, &y, &wd, &ht), 4);
            EXPECT_EQ(x, c.laterX);
        }
    }
    // The note under a position.
    const int h = e.ed->LineHeight();
    EXPECT_STREQ(e.ed->GetNoteUnderPosition(point(float(g + 1), float(h + 2))), "note");
    EXPECT_STREQ(e.ed->GetNoteUnderPosition(point(float(g), float(3 * h + 2))), "");
}

TEST(ScriptEditor, TextChangeMovesRegionsAndBackdrops) {
    Editor e;
    e.ed->SetText("0123456789");
    region r;
    r.start = 4;
    r.end = 6;
    // A positive delta is an insertion at pos, a negative one a removal. The region is 4 to 6:
    // removing one character at 2 gives 3 to 5; removing five at 0 would give -1 to 1, and the
    // start is held at 0.
    struct Case {
        int pos, delta;
        size_t start, end;
    } cases[] = {
        {4, 2, 4, 8},   // at the start: the start stays, the region grows
        {2, 2, 6, 8},   // before: the whole region moves
        {7, 2, 4, 6},   // after: nothing moves
        {2, -1, 3, 5},  // a removal before it
        {0, -5, 0, 1},  // a removal over its start: the start lands at the removal
    };
    for (const Case& c : cases) {
        // Both lists are set anew for each case, so that shifts do not add up. The backdrop has
        // the same bounds as the region and must move the same way.
        e.ed->regions.assign(1, r);
        e.ed->backdrops.assign(1, backdrop(4, 6, 0, backdrop::Highlight, ""));
        e.ed->TextChange(c.pos, c.delta);
        EXPECT_EQ(e.ed->regions[0].start, c.start) << c.pos << " " << c.delta;
        EXPECT_EQ(e.ed->regions[0].end, c.end) << c.pos << " " << c.delta;
        EXPECT_EQ(e.ed->backdrops[0].start, c.start);
        EXPECT_EQ(e.ed->backdrops[0].end, c.end);
    }
}

TEST(ScriptEditor, Symbols) {
    Editor e;
    e.ed->AddSymbol(3, "a");
    e.ed->AddSymbol(1, "x");
    e.ed->AddSymbol(3, "b");
    e.ed->AddSymbol(3, "c");
    ASSERT_EQ(e.ed->symbols.size(), 3u);
    EXPECT_EQ(e.ed->symbols[0].line, 1);
    int line3 = 0;
    for (const auto& s : e.ed->symbols)
        if (s.line == 3)
            ++line3;
    EXPECT_EQ(line3, 2);
    e.ed->ResetSymbols("a");
    EXPECT_EQ(e.ed->symbols.size(), 3u);  // "b" keeps the first entry of line 3
    e.ed->ResetSymbols("c");
    EXPECT_EQ(e.ed->symbols.size(), 2u);
    // An empty name removes the symbols of all names.
    e.ed->ResetSymbols("");
    EXPECT_TRUE(e.ed->symbols.empty());
}

TEST(ScriptEditor, ZoomLimitsAndEventFilter) {
    Editor e;
    e.ed->SetText("abc");
    GLCharBuffer other;
    // This buffer belongs to no editor; its count is set by hand so that a reset caused by the
    // zoom can be seen.
    other.count = 8;
    struct Case {
        int size, type;
        bool handled;
        int after;
    } cases[] = {
        {16, evWheelUp, true, 17}, {100, evWheelUp, false, 100}, {6, evWheelDown, false, 6}, {7, evWheelDown, true, 6}};
    // One wheel step changes the size by one, within 6 to 100. At a limit the event is reported as
    // not handled and the size stays.
    for (const Case& c : cases) {
        e.ed->fontSize = c.size;
        Event wheel(c.type);
        wheel.controlDown = true;
        EXPECT_EQ(e.ed->ProcessEvent(&wheel), c.handled) << c.size;
        EXPECT_EQ(e.ed->fontSize, c.after);
    }
    // Another editor's buffers are laid out anew with the new font.
    EXPECT_EQ(other.count, 0);
    // The last case went from 7 to 6, and the shared font was rebuilt at that size.
    EXPECT_EQ(scriptFont.pixelSize, 6);
    // Without Command the wheel goes to the scroll pane.
    Event plain(evWheelUp);
    EXPECT_FALSE(e.ed->ProcessEvent(&plain));
    // A filter that refuses a key keeps it from the text.
    e.ed->WantsFocus();
    e.ed->selections[0] = TextBox::Selection(1, 0, 0);
    // The filter answers false for text and key presses, so the "z" is not inserted and the right
    // arrow leaves the caret at 1.
    e.ed->eventFilter = [](Event* ev) { return ev->type != evText && ev->type != evKeyDown; };
    Event t(evText);
    t.keyCode = 'z';
    EXPECT_FALSE(e.ed->ProcessEvent(&t));
    Event right(evKeyDown);
    right.keyCode = keyRight;
    e.ed->ProcessEvent(&right);
    EXPECT_EQ(e.ed->GetText(), "abc");
    EXPECT_EQ(e.ed->selections[0].caret, 1u);
    // Without a font file name the shared font keeps its face.
    const std::string name = scriptFontName;
    scriptFontName.clear();
    e.ed->eventFilter = nullptr;
    Event zoom(evWheelUp);
    zoom.controlDown = true;
    // The zoom still counts as handled, but with no file to build another size from, the font
    // stays loaded at 6 pixels.
    EXPECT_TRUE(e.ed->ProcessEvent(&zoom));
    EXPECT_TRUE(scriptFont.IsLoaded());
    EXPECT_EQ(scriptFont.pixelSize, 6);
    // Both globals are put back. The Editor struct loads a font just when none is loaded, so later
    // tests in the same process would otherwise measure with the 6 pixel font.
    scriptFontName = name;
    scriptFont.CreateFont(wxString(scriptFontName), 16, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
}

TEST(ScriptEditor, ServiceCallsAndFunctionList) {
    Editor e;
    std::vector<std::string> log;
    e.ed->langInterface = new FakeService(&log);
    e.ed->luaService = true;
    e.ed->SetText("function obj:draw (x, y)\nend\nM.update = function(dt) end\n");
    // The exact list fixes the order as well as the number of calls: the cleanup comes before any
    // parsing.
    EXPECT_EQ(log, (std::vector<std::string>{"Cleanup", "Parse", "Parse"}));
    FunctionDataProvider* f = e.ed->GetFunctionsDataProvider();
    ASSERT_EQ(f->GetCount(), 2u);
    EXPECT_STREQ(f->GetItemAt(0), "draw (x, y)");
    // The offset is that of the name shown, after "function " (9) and "obj:" (4).
    EXPECT_EQ(f->items[0].second, 13);
    EXPECT_STREQ(f->GetItemAt(1), "M.update(dt)");
    // The first line is 24 characters and a newline, "end" and its newline are 4 more, so "M"
    // stands at 25 + 4 = 29.
    EXPECT_EQ(f->items[1].second, 29);
    log.clear();
    Event t(evText);
    t.keyCode = 'q';
    e.ed->WantsFocus();
    const int end = int(e.ed->GetText().size());
    // The caret goes behind the last character, so the typed letter is appended.
    e.ed->selections[0] = TextBox::Selection(end, end, end);
    e.ed->ProcessEvent(&t);
    // 113 is the character code of "q".
    EXPECT_EQ(log.back(), "OnChar 113");
    Event f11(evKeyUp);
    f11.keyCode = keyF1 + 10;
    e.ed->ProcessEvent(&f11);
    EXPECT_EQ(log.back(), "GotoDefinition");
    EXPECT_EQ(e.ed->GetSymbolUnderPosition(point(0, 0)), "symbol@0");
    // Jumping to a function from a list box showing the list.
    auto* list = new ListBox(nullptr);
    e.w.Add(list, rect(0, 0, 100, 100));
    list->SetDataProvider(f);
    log.clear();
    // Selecting an entry in the list box goes through the provider to the editor: the caret lands
    // on the function's offset, 29, and the service hears of the move.
    list->SelectionAdd(1, true);
    EXPECT_EQ(e.ed->selections[0].caret, size_t(f->items[1].second));
    EXPECT_EQ(log.back(), "OnMovedCaret");
    // The provider goes with its editor and leaves the list box without one.
    e.w.root.RemoveChild(e.ed);
    // RemoveChild does not delete the editor, so the test does. f must not be used after this.
    delete e.ed;
    EXPECT_EQ(list->GetDataProvider(), nullptr);
}

TEST(ScriptPatterns, FindFunctionsAndRegions) {
    std::vector<std::pair<std::string, int>> out;
    findFunctions(kFunctionPatternA, "function obj:draw (x, y) end", out, 6, 1, 0, -1, -1);
    ASSERT_EQ(out.size(), 1u);
    // The part before the colon is dropped from the name, and the offset points behind it.
    EXPECT_EQ(out[0], (std::pair<std::string, int>("draw (x, y)", 13)));
    out.clear();
    findFunctions(kFunctionPatternB, "M.update = function(dt)", out, 2, 5, 4, 8, 13);
    ASSERT_EQ(out.size(), 1u);
    // Here the table name stays, the parameters are joined to it without "= function", and the
    // offset is where "M" begins.
    EXPECT_EQ(out[0], (std::pair<std::string, int>("M.update(dt)", 0)));
    // Invalid UTF-8 is matched safely; a bad pattern matches nothing.
    out.clear();
    findFunctions(kFunctionPatternA, std::string("\xFF\xC3 function f() \x80 function g()"), out, 6, 1, 0, -1, -1);
    // Both functions must be found although stray bytes stand before and between them.
    EXPECT_EQ(out.size(), 2u);
    const int level = wxLog::loglevel;
    // The log level is global; it is lowered just around the two broken patterns and put back
    // afterwards.
    wxLog::SetLogLevel(-1);
    out.clear();
    findFunctions("(unclosed", "function f()", out, 0, 1, 0, -1, -1);
    EXPECT_TRUE(out.empty());
    std::vector<region> regions;
    markRegions("[", "text", regions, 1);
    wxLog::SetLogLevel(level);
    EXPECT_TRUE(regions.empty());
    // An empty-matching pattern advances one character a match.
    markRegions("x*", "ab\xE2\x82\xAC", regions, 2);
    // "x*" matches the empty string at "a", at "b" and at the three-byte character that follows.
    // Three regions, not five, show that the step is a whole character and not a byte.
    EXPECT_EQ(regions.size(), 3u);
    regions.clear();
    // The text is written as two literals because "\xFFb" would be read as one hex escape. Its
    // runs of "b" are bytes 1 to 2, byte 4 and byte 6, so there are three regions, and the first
    // ends at 3, one past its last byte.
    markRegions("b+",
                "abbcb\xFF"
                "b",
                regions, 3);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].start, 1u);
    EXPECT_EQ(regions[0].end, 3u);
    // Two patterns: the earlier of overlapping matches wins; one starting at
    // a kept region's end is dropped too.
    regions.clear();
    markRegions("abc", "xabcdef", regions, 10);
    markRegions("cde", "xabcdef", regions, 20);
    markRegions("def", "xabcdef", regions, 30);
    // "abc" covers 1 to 4, "cde" 3 to 6 and "def" 4 to 7. "cde" overlaps the first and "def"
    // starts exactly at its end, so just the region of colour 10 is left.
    prioritySort(regions);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].colour, 10);
    std::vector<region> touching(2);
    touching[0].start = 0;
    touching[0].end = 3;
    touching[1].start = 3;
    touching[1].end = 5;
    prioritySort(touching);
    // The same rule on bare bounds: 0 to 3 is kept and 3 to 5 is dropped, because it starts where
    // the kept one ends.
    EXPECT_EQ(touching.size(), 1u);
}

TEST(ScriptEditor, HighlightPatternsReplaceTheServiceRegions) {
    Editor e;
    std::vector<std::string> log;
    e.ed->langInterface = new FakeService(&log);
    e.ed->SetText("local x = 1");
    region r;
    r.start = 0;
    r.end = 5;
    // Stands for a region set by the service; it must be gone once FormatText applies the
    // patterns.
    e.ed->regions.push_back(r);
    e.ed->highlightPatterns.emplace_back("\\d+", "numeric");
    e.ed->FormatText();
    ASSERT_EQ(e.ed->regions.size(), 1u);
    // The digit is at index 10 of "local x = 1".
    EXPECT_EQ(e.ed->regions[0].start, 10u);
    // Invalid UTF-8 in the editor's text is laid out and drawn.
    e.ed->SetText(std::string("\xC3\n\xF0\x9F\n\x80\x80 1", 9));
    RecordingPainter p;
    e.ed->Render();
}

// ------------------------------------------------------------------ colour schemes

namespace {

// Wraps the entries in the smallest property list that the reader accepts as a scheme: a dict
// whose "settings" array holds them.
std::string scheme(const std::string& entries) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key><string>T</string><key>settings</key>"
           "<array>" +
           entries + "</array></dict></plist>";
}

// An entry without a scope key is the one that sets the colours of the whole scheme.
std::string global(const char* bg, const char* fg, const char* caret) {
    return std::string("<dict><key>settings</key><dict><key>background</key><string>") + bg +
           "</string><key>caret</key><string>" + caret + "</string><key>foreground</key><string>" + fg +
           "</string></dict></dict>";
}

// A null fg leaves the foreground key out, which gives an entry that names a scope but no colour.
std::string scope(const char* s, const char* fg) {
    std::string e = std::string("<dict><key>name</key><string>n</string><key>scope</key><string>") + s +
                    "</string><key>settings</key><dict>";
    if (fg)
        e += std::string("<key>foreground</key><string>") + fg + "</string>";
    return e + "</dict></dict>";
}

// Gives seven colour names a known grey, so a test can tell a colour that was set from one left
// alone. applyScriptColors takes no skin argument, so a Scheme must exist before the call: its
// WidgetRoot holds the skin that is read back.
struct Scheme {
    Scheme() : w("") {
        for (const char* n : {"comment", "string", "keyword", "operator", "numeric", "background", "foreground"})
            w.skin.skin.SetTextColor(n, 0x777777);
    }
    int C(const char* n) const { return w.skin.skin.GetTextColor(n); }
    WidgetRoot w;
};

}  // namespace

TEST(ColourSchemes, ScopesAndGlobals) {
    {
        Scheme s;
        applyScriptColors(scheme(global("#000000", "#ffffff", "#ff0000") +
                                 scope("comment, punctuation.definition.comment", "#112233") +
                                 scope("keyword.control", "#445566") + scope("keyword.operator", "#778899") +
                                 scope("string", nullptr) + scope("constant.numeric", "#12345678")));
        // The file writes red first, while the skin's number keeps red in the low byte, so
        // "#112233" is read back as 0x332211.
        EXPECT_EQ(s.C("comment"), 0x332211);
        // White comes from the global entry's foreground.
        EXPECT_EQ(s.C("keyword"), 0xFFFFFF);   // keyword.control sets nothing
        EXPECT_EQ(s.C("operator"), 0x998877);  // keyword.operator sets operator only
        EXPECT_EQ(s.C("string"), 0xCCCCCC);    // no foreground: 0xCCCCCC
        EXPECT_EQ(s.C("numeric"), 0);          // eight digits: not a colour
        EXPECT_EQ(s.C("caret"), 0x0000FF);
        EXPECT_EQ(s.C("selection"), 0xFFFFFF);
        // 0.15 x 255 = 38.25, cut to 38, which is 0x26 in each channel.
        EXPECT_EQ(s.C("scope"), 0x262626);  // 15 % from black to white
    }
    // A global entry alone sets all fifteen foreground names.
    Scheme g;
    applyScriptColors(scheme(global("#102030", "#f0e0d0", "#000")));
    for (const char* n : {"foreground", "autocompletefg", "comment", "string", "keyword", "numeric", "unknown", "field",
                          "knownglobal", "operator", "upvalue", "error", "invisibles", "lineHighlight", "selection"})
        EXPECT_EQ(g.C(n), 0xD0E0F0) << n;
    EXPECT_EQ(g.C("autocompletebg"), 0x302010);
    EXPECT_EQ(g.C("scope"), interpolate(0x302010, 0xD0E0F0, 0.15f));
}

TEST(ColourSchemes, BadFilesChangeNothing) {
    Scheme s;
    const int level = wxLog::loglevel;
    wxLog::SetLogLevel(-1);
    std::string deep;
    // Ten thousand nested open tags must be turned down without using up the stack.
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    // One Scheme serves all cases, since none of them may change it. The cut at 120 characters
    // falls inside the first entry's "name" key, before any scope or colour. The last case has
    // well-formed entries that each lack a part: an empty one, one with a scope but no settings,
    // and one with a key but no value.
    const std::string cases[] = {
        "",
        "not xml at all",
        scheme(scope("comment", "#010203")).substr(0, 120),  // truncated
        deep,
        "<plist><dict><key>x</key></dict></plist>",  // no array
        scheme("<dict/><dict><key>scope</key><string>comment</string></dict><dict><key>name</key></dict>"),
    };
    for (const std::string& c : cases) {
        applyScriptColors(c);
        EXPECT_EQ(s.C("comment"), 0x777777) << c.substr(0, 40);
    }
    wxLog::SetLogLevel(level);
    brntest::TempDir dir("brn_gui_scheme");
    loadScriptColors(dir / "missing.tmTheme");
    EXPECT_EQ(s.C("comment"), 0x777777);
    // A good file at the end shows that the loader does write to this skin, so the unchanged grey
    // above means the bad input was refused.
    brntest::writeBytes(dir / "ok.tmTheme", scheme(scope("comment", "#010203")));
    loadScriptColors(dir / "ok.tmTheme");
    EXPECT_EQ(s.C("comment"), 0x030201);
}
