/*
 * Extends the text box into a code editor with line numbers, coloured regions, notes, margin
 * symbols and a function list, and loads colour schemes into the skin. FormatText is the hub: it
 * runs the language service, lets TextBox lay out the lines, lists the functions, sizes the gutter
 * and rebuilds the pattern colours. Render draws from those results, and TextChange shifts the
 * stored offsets when text is edited. Offsets are bytes into the text, and laid-out lines are
 * counted separately from source lines because lines can wrap. The editors share one font, so
 * zooming one affects them all.
 */
#include "gui/scripteditor.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstring>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "files/xmlProjectReader.h"
#include "gui/colorconv.h"
#include "gui/guidraw.h"
#include "gui/scrollpane.h"

std::string scriptFontName;

// FormatText passes findFunctions slot numbers that count the groups in these two patterns: group
// n fills slots 2n and 2n + 1. Adding, removing or reordering a group means changing those
// arguments too.
const char* const kFunctionPatternA = "\\b(function)\\s+([a-zA-Z_.:]+[.:])?([a-zA-Z_]\\w*)\\s*(\\()([^)]*)(\\))";
const char* const kFunctionPatternB = "\\b([a-zA-Z_.:]+[.:])?([a-zA-Z_]\\w*)\\s*=\\s*(function)\\s*(\\()([^)]*)(\\))";

bool region_sorter(const region& a, const region& b) { return a.start < b.start; }

// ------------------------------------------------------------------ patterns

namespace {

// A compiled pattern and its match data, freed together. Text that is not
// valid UTF-8 is matched safely: invalid sequences simply match nothing.
class Pattern {
public:
    explicit Pattern(const std::string& pattern) {
        int err = 0;
        PCRE2_SIZE at = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &at, nullptr);
        if (!m_code) {
            PCRE2_UCHAR msg[256];
            pcre2_get_error_message(err, msg, sizeof msg);
            BRN_LOG(wxLOG_Warning, L"Script editor pattern %s at %d: %s", pattern.c_str(), int(at),
                    reinterpret_cast<const char*>(msg));
            return;
        }
        m_data = pcre2_match_data_create(15, nullptr);
    }
    ~Pattern() {
        if (m_data)
            pcre2_match_data_free(m_data);
        if (m_code)
            pcre2_code_free(m_code);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    bool Ok() const { return m_code && m_data; }
    // The next match from offset; false when there is none.
    bool Next(const std::string& text, size_t offset) {
        const int rc =
            pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset, 0, m_data, nullptr);
        // PCRE2 returns 0 when a match has more groups than the match data can hold, which still
        // counts as a match. Errors are negative and end a scan just as a plain miss does.
        return rc >= 0;
    }
    // Slot i of the output vector (start and end of group i / 2).
    size_t Slot(int i) const {
        if (i < 0 || i >= 30)
            return PCRE2_UNSET;
        return pcre2_get_ovector_pointer(m_data)[i];
    }

private:
    pcre2_code* m_code = nullptr;
    pcre2_match_data* m_data = nullptr;
};

// Where the next search starts after a match: its end, or one character
// further for an empty match, so the scan always advances.
size_t nextOffset(const std::string& text, size_t start, size_t end) {
    if (end > start)
        return end;
    // One past the end fails the loop conditions of the callers, so an empty match at the end of
    // the text cannot repeat for ever.
    if (end >= text.size())
        return text.size() + 1;
    return end + utf8_length[(unsigned char)text[end]];
}

}  // namespace

// Appends a label and its byte offset for each match. The label runs from slot nameStart to slot
// nameEnd, with nameStartFallback used when the first group took no part in the match; a suffix
// cut from two further slots is added unless suffixStart is -1.
void findFunctions(const std::string& pattern, const std::string& text, std::vector<std::pair<std::string, int>>& out,
                   int nameStart, int nameEnd, int nameStartFallback, int suffixStart, int suffixEnd) {
    Pattern p(pattern);
    if (!p.Ok())
        return;
    size_t offset = 0;
    while (offset <= text.size() && p.Next(text, offset)) {
        size_t start = p.Slot(nameStart);
        if (start == PCRE2_UNSET)
            start = p.Slot(nameStartFallback);
        const size_t end = p.Slot(nameEnd);
        if (start != PCRE2_UNSET && end != PCRE2_UNSET && start <= end && end <= text.size()) {
            std::string label = text.substr(start, end - start);
            if (suffixStart != -1) {
                const size_t s = p.Slot(suffixStart), e = p.Slot(suffixEnd);
                if (s != PCRE2_UNSET && e != PCRE2_UNSET && s <= e && e <= text.size())
                    label += text.substr(s, e - s);
            }
            out.emplace_back(std::move(label), int(start));
        }
        const size_t next = nextOffset(text, p.Slot(0), p.Slot(1));
        if (next >= text.size())
            break;
        offset = next;
    }
}

void markRegions(const std::string& pattern, const std::string& text, std::vector<region>& regions, int color) {
    Pattern p(pattern);
    if (!p.Ok() || text.empty())
        return;
    size_t at = 0, offset = 0;
    while (offset < text.size() && p.Next(text, offset)) {
        const size_t s = p.Slot(0), e = p.Slot(1);
        // Keeps the list ordered by start while several patterns add to it in turn. A match goes
        // behind regions that start at the same place, so the earlier pattern comes first there
        // and prioritySort keeps its colour. The index can just move forward because matches
        // arrive in text order.
        while (at < regions.size() && s >= regions[at].start)
            ++at;
        region r;
        r.start = s;
        r.end = e;
        r.colour = color;
        r.subfont = -1;
        regions.insert(regions.begin() + long(at), r);
        offset = nextOffset(text, s, e);
    }
}

// Needs regions ordered by start. It keeps the first one and drops those that begin before the
// last kept one has ended: of 0-5, 3-8 and 6-9 it keeps 0-5 and 6-9. A dropped region does not
// move the limit, so 3-8 cannot push out 6-9.
void prioritySort(std::vector<region>& regions) {
    if (regions.empty())
        return;
    const std::vector<region> copy = regions;
    regions.clear();
    regions.push_back(copy[0]);
    size_t keptEnd = copy[0].end;
    for (size_t i = 1; i < copy.size(); ++i)
        if (copy[i].start > keptEnd) {
            regions.push_back(copy[i]);
            keptEnd = copy[i].end;
        }
}

// ------------------------------------------------------------------ FunctionDataProvider

FunctionDataProvider::~FunctionDataProvider() {
    // Both the editor and the list box may still point here. Clearing the editor's pointer makes
    // its later tests and delete harmless, and the list box is left without a provider.
    if (editor)
        editor->functionsDataProvider = nullptr;
    if (owner)
        owner->SetDataProvider(nullptr);
}

void FunctionDataProvider::SetData(const std::vector<std::pair<std::string, int>>& data) {
    if (owner)
        owner->ClearBuffer(-1);
    items = data;
}

void FunctionDataProvider::SelectionChanged(const std::vector<size_t>& selected) {
    if (selected.size() != 1 || !editor || selected[0] >= items.size())
        return;
    const int pos = std::max(0, items[selected[0]].second);
    editor->selections.clear();
    // Render reads selections[0] without a test, so an entry has to follow the clear at once.
    editor->selections.emplace_back(pos, pos, pos);
    const int d = editor->FindRenderLine(size_t(pos));
    const int h = editor->LineHeight();
    if (d >= 0 && h > 0) {
        const int half = int(editor->position.height * 0.5f);
        long offset = long(half) - (long(d) * h + half % h);
        offset = std::min(offset, 0L);
        editor->scrollOffset.y = int(std::max<long>(offset, INT32_MIN));
        if (editor->scrollPane)
            editor->scrollPane->ScrollTo(-1, -editor->scrollOffset.y);
    }
    editor->WantsFocus();
    if (editor->langInterface)
        editor->langInterface->OnMovedCaret();
}

// ------------------------------------------------------------------ ScriptEditor

ScriptEditor::ScriptEditor() : functionsDataProvider(nullptr) {
    functionsDataProvider = new FunctionDataProvider(this);
    fontSize = 16;
    textFont = &scriptFont;
    noPadding = true;
    autowrap = true;
    scriptCaret = true;
    // Comes last because SetupLineNumbers measures digits with textFont, which must be set by
    // then.
    FormatText();
}

ScriptEditor::~ScriptEditor() {
    // The service goes while the editor is whole: it reads the editor's lists
    // and filter as it goes and takes its key hook and overlays back.
    delete langInterface;
    langInterface = nullptr;
    delete functionsDataProvider;
    functionsDataProvider = nullptr;
}

void ScriptEditor::SetText(const std::string& t) {
    if (scrollPane)
        scrollPane->ScrollTo(-1, 0);
    if (langInterface)
        langInterface->Cleanup();
    // These hold offsets and line numbers of the old text, so they go before the new text is laid
    // out.
    backdrops.clear();
    symbols.clear();
    regions.clear();
    text = t;
    // The gutter width is computed after TextBox::FormatText has run, so the second pass is the
    // first one to lay out the text with the gutter width for its new line count.
    FormatText();
    FormatText();
}

void ScriptEditor::FormatText() {
    if (langInterface)
        langInterface->Parse();
    TextBox::FormatText();
    if (langInterface && luaService && functionsDataProvider) {
        std::vector<std::pair<std::string, int>> list;
        // Slot 6 is the start of the bare name and slot 1 the end of the whole match: "function
        // foo.bar(a, b)" is listed as "bar(a, b)".
        findFunctions(kFunctionPatternA, text, list, 6, 1, 0, -1, -1);
        // Slots 2 to 5 span prefix and name, 8 to 13 the parentheses with the arguments: "foo.bar
        // = function(x)" becomes "foo.bar(x)". Without a prefix slot 2 is unset, and the name
        // starts at slot 4.
        findFunctions(kFunctionPatternB, text, list, 2, 5, 4, 8, 13);
        functionsDataProvider->SetData(list);
    }
    SetupLineNumbers();
    if (!highlightPatterns.empty()) {
        // With patterns set, they replace the whole region list. Their order is their priority
        // where two match at the same start.
        regions.clear();
        for (const auto& p : highlightPatterns)
            markRegions(p.first, text, regions,
                        SkinManager::instance ? SkinManager::instance->GetTextColor(p.second.c_str()) : 0);
        prioritySort(regions);
    }
}

int ScriptEditor::SetupLineNumbers() {
    // Measures a row of zeros at least two long that grows with the line count: 100 lines give
    // three zeros, 101 lines give four.
    std::string digits = "00";
    for (size_t counter = 10; counter < lines.size(); counter *= 10)
        digits += '0';
    gutterWidth = (textFont ? textFont->StringLength(digits) : 0) + 30;
    return gutterWidth;
}

void ScriptEditor::MarkLine(int line, int color) {
    if (line < 0 || size_t(line) >= lines.size())
        return;
    lines[size_t(line)].markColor = color;
    lines[size_t(line)].marked = true;
}

void ScriptEditor::MarkReset() {
    for (LineInfo& l : lines) {
        l.markColor = 0;
        l.marked = false;
    }
}

void ScriptEditor::AddSymbol(int line, std::string glyph) {
    for (SymbolLineInfo& s : symbols) {
        if (s.line != line)
            continue;
        if (s.glyph.empty()) {
            s.glyph = std::move(glyph);
            return;
        }
        if (s.secondGlyph.empty()) {
            s.secondGlyph = std::move(glyph);
            return;
        }
    }
    symbols.emplace_back(line, std::move(glyph), "");
    std::sort(symbols.begin(), symbols.end(),
              [](const SymbolLineInfo& a, const SymbolLineInfo& b) { return a.line < b.line; });
}

void ScriptEditor::ResetSymbols(const std::string& glyph) {
    if (glyph.empty()) {
        symbols.clear();
        return;
    }
    // The glyph is taken out of either place, and an entry goes once both are empty. One that
    // keeps just its second glyph stays, and AddSymbol fills its first place again.
    for (SymbolLineInfo& s : symbols) {
        if (s.glyph == glyph)
            s.glyph.clear();
        if (s.secondGlyph == glyph)
            s.secondGlyph.clear();
    }
    symbols.erase(std::remove_if(symbols.begin(), symbols.end(),
                                 [](const SymbolLineInfo& s) { return s.glyph.empty() && s.secondGlyph.empty(); }),
                  symbols.end());
}

size_t ScriptEditor::TextPositionAt(point p) {
    const int h = LineHeight();
    if (renderLines.empty() || !textFont || h <= 0)
        return 0;
    const int padL = noPadding ? 0 : int(padding[0]), padT = noPadding ? 0 : int(padding[1]);
    // The scroll offset is zero or negative, so subtracting it adds the part scrolled away: y 75
    // with an offset of -40 and lines of 20 gives 115 / 20 = row 5. Points above the text count as
    // the first row, points below as the last.
    long row = std::max<long>(0, long(int(p.y)) - (padT + scrollOffset.y)) / h;
    row = std::min<long>(row, long(renderLines.size()) - 1);
    const RenderLineInfo& l = renderLines[size_t(row)];
    return textFont->GetCharAtPixel(text, l.start, l.length, int(p.x) - (padL + gutterWidth));
}

std::string ScriptEditor::GetSymbolUnderPosition(point p) {
    if (!langInterface)
        return std::string();
    return langInterface->GetSymbolAt(int(TextPositionAt(p)));
}

const char* ScriptEditor::GetNoteUnderPosition(point p) {
    const uint64_t pos = TextPositionAt(p);
    // The first backdrop that ends after the position decides, which needs the list in text order.
    // With notes at 10-20 and 30-40, position 25 meets the second one, lies before its start and
    // gets an empty string. The returned pointer belongs to the backdrop and lasts no longer than
    // it.
    for (const backdrop& b : backdrops)
        if (b.end > pos)
            return pos >= b.start ? b.message.c_str() : "";
    return "";
}

void ScriptEditor::TextChange(int position, int delta) {
    const uint64_t pos = uint64_t(std::max(position, 0));
    // A position inside removed text lands where the removal was.
    auto move = [&](uint64_t& x) {
        // A position at the edit itself stays put. Removing 5 bytes at 10 leaves 10 alone, takes
        // 12 to 10 and 18 to 13; inserting 3 bytes at 10 takes 11 to 14.
        if (x <= pos)
            return;
        if (delta < 0 && x - pos < uint64_t(-int64_t(delta)))
            x = pos;
        else
            x = uint64_t(int64_t(x) + delta);
    };
    for (region& r : regions) {
        uint64_t s = r.start, e = r.end;
        move(s);
        move(e);
        r.start = size_t(s);
        r.end = size_t(e);
    }
    for (backdrop& b : backdrops) {
        move(b.start);
        move(b.end);
    }
    TextBox::TextChange(position, delta);
}

void ScriptEditor::zoom(int size) {
    fontSize = size;
    // Without a file name there is nothing to build the font from: the
    // shared font stays as it is rather than losing its face.
    if (!scriptFontName.empty())
        scriptFont.CreateFont(wxString(scriptFontName), float(fontSize) * SkinManager::Dpi(), 0xFFFFFF, false, 0, 0,
                              false, wxPoint(0, 0), 0);
    // Every editor's glyph buffers were laid out with the old font.
    GLCharBuffer::ResetAll();
    // SetText also scrolls to the top and clears notes, symbols and regions, so a zoom does the
    // same. It gets a copy because its argument would otherwise be the very member it replaces.
    SetText(std::string(text));
    SetDirty();
}

bool ScriptEditor::ProcessEvent(Event* e) {
    if (eventFilter && !eventFilter(e))
        return false;
    // The text box handles the event first, so the language service calls below come after its
    // edit or caret move. Its return value is not used.
    TextBox::ProcessEvent(e);
    switch (e->type) {
    case evKeyUp:
        if (e->keyCode == keyF1 + 10 && langInterface)
            langInterface->GotoDefinition();
        break;
    case evLeftUp:
        if (langInterface)
            langInterface->UpdateHover();
        break;
    case evEnter: SetCursor(cursorIBeam); break;
    case evLeave: SetCursor(cursorDefault); break;
    case evWheelUp:
        // Without the control key, or at the size limit, the wheel is reported as not handled.
        // zoom does not check the size itself, so the limits are kept here.
        if (!e->controlDown || fontSize > kMaxFontSize - 1)
            return false;
        zoom(fontSize + 1);
        break;
    case evWheelDown:
        if (!e->controlDown || fontSize < kMinFontSize + 1)
            return false;
        zoom(fontSize - 1);
        break;
    case evText:
        if (langInterface)
            langInterface->OnChar(e->keyCode);
        break;
    default: break;
    }
    scrollOffset.y = std::min(scrollOffset.y, 0);
    return true;
}

void ScriptEditor::RefreshSize() {
    const int h = LineHeight();
    if (scrollPane)
        scrollPane->step = 3 * (h + lineHeight);
    Component::Resize();
    selectionStyle.SetParent(this);
    selectionStyle.RefreshStyle();
    maxSize.width = kUnbounded;
    maxSize.height = float(renderLines.size()) * float(h + lineHeight) + padding[1] + padding[3];
}

// The drawing order is the layering: background, then for each line its mark, notes, number and
// text, then selections and child components, translucent word marks, margin symbols and last the
// hint. Without a usable font just the background and frame appear.
void ScriptEditor::Render() {
    ComponentClip clip(this);
    SkinManager* sm = SkinManager::instance;
    const int bg = sm ? sm->GetTextColor("background") : 0;
    const int fg = sm ? sm->GetTextColor("foreground") : 0xFFFFFF;
    GuiPainter& painter = guiPainter();
    const float ox = roffsetx, oy = roffsety;
    const wxRect whole(int(ox), int(oy), int(position.width), int(position.height));
    painter.Box(whole, unsigned(bg), 1);
    painter.Frame(whole, 0x111111, 1);
    TFreetypeFont* f = textFont;
    const int h = LineHeight();
    if (!f || h <= 0)
        return;
    f->bgColor = bg & 0xFFFFFF;
    f->prevTextColor = f->textColor;
    f->textColor = fg;
    const int digit = f->StringLength(std::string("0"));
    const float gutter = float(gutterWidth);
    // Clamps both offsets to the text and gives 0 for an empty or reversed range, so an overlay
    // that reaches past the text cannot cause a read beyond it.
    auto width = [&](size_t a, size_t b) {
        a = std::min(a, text.size());
        b = std::min(b, text.size());
        return b > a ? f->StringLength(text.data() + a, text.data() + b) : 0;
    };
    if (!lines.empty() && !renderLines.empty()) {
        if (lineBuffers.size() < renderLines.size()) {
            lineBuffers.reserve(renderLines.size());
            while (lineBuffers.size() < renderLines.size())
                lineBuffers.push_back(new GLCharBuffer);
        }
        // The walk starts just above the view: lines further up draw nothing.
        const long first = std::max<long>(0, long(-(scrollOffset.y + 2)) / h - 1);
        size_t bi = 0;
        const size_t firstStart = renderLines[size_t(first)].start;
        while (bi < backdrops.size() && backdrops[bi].end <= firstStart)
            ++bi;
        for (size_t i = size_t(first); i < renderLines.size(); ++i) {
            const long y = long(scrollOffset.y) + 2 + long(i) * h;
            if (y <= -h)
                continue;
            if (y >= long(position.height))
                break;
            const RenderLineInfo& rl = renderLines[i];
            const size_t ls = rl.start, le = rl.start + rl.length;
            const size_t real = size_t(std::max(rl.realLine, 0));
            const bool known = real < lines.size();
            if (known && lines[real].marked)
                painter.Box(wxRect(int(ox + gutter), int(oy) + int(y), int(position.width - gutter), h),
                            unsigned(lines[real].markColor), 1);
            while (bi < backdrops.size()) {
                const backdrop& b = backdrops[bi];
                if (b.start > le)
                    break;
                const size_t from = size_t(std::max<uint64_t>(b.start, ls)), to = size_t(std::min<uint64_t>(b.end, le));
                const int w = width(from, to);
                if (b.type == backdrop::Highlight)
                    painter.Box(wxRect(int(ox + gutter) + width(ls, from), int(oy) + int(y), w, h), unsigned(b.color),
                                1);
                else
                    painter.Box(wxRect(int(ox + gutter) + (b.start >= ls ? width(ls, size_t(b.start)) : 0),
                                       int(oy) + int(y) + h - 4, w, 4),
                                unsigned(b.color), 1);
                if (b.end > le)
                    break;
                ++bi;
            }
            // The number appears just on the first row of a wrapped line, and ends one digit's
            // width before the gutter's edge: with digits of 8 and a gutter of 54, number 42
            // starts at 54 - 24 = 30.
            if (known && lines[real].start == ls) {
                f->textColor = 0xAAAAAA;
                const std::string number = std::to_string(real + 1);
                f->RenderString(ox + gutter - float((number.size() + 1) * size_t(digit)), oy + float(y), number, 1,
                                nullptr, true, nullptr, nullptr, 0);
            }
            f->textColor = fg;
            if (ls < text.size()) {
                const char* b = text.data() + ls;
                const size_t len = utf8Cut(b, std::min(rl.length, text.size() - ls), kMaxEditorLineBytes);
                f->RenderString_i(ox + gutter, oy + float(y), b, b + len, 1, &regions, int(ls), lineBuffers[i], true,
                                  nullptr);
            }
        }
        DrawSelections();
    }
    Container::Render();
    // Word marks: translucent boxes over the marked characters.
    for (const region& m : wordMarks) {
        // The end is exclusive, so the last marked character decides the last row; using the end
        // itself could reach into the row below. The test for 0 keeps the subtraction from
        // wrapping.
        const int d0 = FindRenderLine(m.start), d1 = FindRenderLine(m.end ? m.end - 1 : 0);
        if (d0 < 0 || d1 < 0)
            continue;
        for (int d = d0; d <= d1; ++d) {
            const RenderLineInfo& rl = renderLines[size_t(d)];
            const long y = long(scrollOffset.y) + 2 + long(d) * h;
            if (y <= -h || y >= long(position.height))
                continue;
            const size_t a = std::max<size_t>(m.start, rl.start), b = std::min<size_t>(m.end, rl.start + rl.length);
            painter.Box(wxRect(int(ox + gutter) + width(rl.start, a), int(oy) + int(y), width(a, b), h),
                        unsigned(m.colour), 0.6f);
        }
    }
    if (sm)
        for (const SymbolLineInfo& s : symbols) {
            const long y = long(scrollOffset.y) + long(ToRenderLine(s.line)) * h;
            if (y < -20 || y > long(position.height) + 20)
                continue;
            if (!s.glyph.empty())
                sm->DoGlyph(point(ox + 5, oy + float(y)), s.glyph, 0xFFFFFF);
            if (!s.secondGlyph.empty())
                sm->DoGlyph(point(ox + 5, oy + float(y)), s.secondGlyph, 0xFFFFFF);
        }
    if (!hintText.empty() && !renderLines.empty()) {
        int d = FindRenderLine(selections[0].caret);
        if (d < 0)
            d = int(renderLines.size()) - 1;
        const RenderLineInfo& rl = renderLines[size_t(d)];
        const float x = gutter + float(f->GetPixelAtChar(text, rl.start, rl.length, int(selections[0].caret), nullptr));
        const float y = float(scrollOffset.y) + float((d + 1) * h);
        painter.Box(wxRect(int(ox + x), int(oy + y), f->StringLength(hintText) + 10, h), 0xFFCC88, 1);
        f->RenderString(ox + x, oy + y, hintText, 1, nullptr, true, nullptr, nullptr, 0);
    }
}

// ------------------------------------------------------------------ colour schemes

namespace {

// The project reader's nesting limit: RapidXML recurses once per level.
constexpr int kSchemeNesting = 64;

bool isElement(const rapidxml::xml_node<>* n) { return n && n->type() == rapidxml::node_element; }

const rapidxml::xml_node<>* nextElement(const rapidxml::xml_node<>* n) {
    for (n = n ? n->next_sibling() : nullptr; n && !isElement(n); n = n->next_sibling()) {
    }
    return n;
}

const rapidxml::xml_node<>* firstElement(const rapidxml::xml_node<>* n, const char* name = nullptr) {
    for (const rapidxml::xml_node<>* c = n ? n->first_node() : nullptr; c; c = c->next_sibling())
        if (isElement(c) && (!name || std::string(c->name(), c->name_size()) == name))
            return c;
    return nullptr;
}

std::string textOf(const rapidxml::xml_node<>* n) {
    return n ? std::string(n->value(), n->value_size()) : std::string();
}

bool named(const rapidxml::xml_node<>* n, const char* name) {
    return n && std::string(n->name(), n->name_size()) == name;
}

}  // namespace

void applyScriptColors(const std::string& text) {
    SkinManager* sm = SkinManager::instance;
    if (text.empty() || !sm)
        return;
    if (!XmlNestingWithin(text.data(), text.data() + text.size(), kSchemeNesting)) {
        BRN_LOG(wxLOG_Warning, L"Colour scheme nests deeper than %d levels: not read", kSchemeNesting);
        return;
    }
    // RapidXML parses in place: it needs a terminating zero, writes into the buffer, and its nodes
    // point there. The buffer is declared before the document so that it outlives it.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<> doc;
    try {
        doc.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        BRN_LOG(wxLOG_Warning, L"Colour scheme is not readable XML: %s", e.what());
        return;
    }
    const rapidxml::xml_node<>* array = firstElement(firstElement(firstElement(&doc)), "array");
    if (!array)
        return;
    auto set = [&](std::initializer_list<const char*> names, int colour) {
        for (const char* n : names)
            sm->SetTextColor(n, colour);
    };
    // A key element is followed by its value as the next sibling element. The first key of an
    // entry tells its kind: "settings" carries the general colours, "name" the colour of a scope.
    for (const rapidxml::xml_node<>* entry = firstElement(array); entry; entry = nextElement(entry)) {
        const rapidxml::xml_node<>* key = firstElement(entry, "key");
        if (!key)
            continue;
        const std::string kind = textOf(key);
        if (kind == "settings") {
            for (const rapidxml::xml_node<>* k = firstElement(firstElement(entry, "dict")); k; k = nextElement(k)) {
                if (!named(k, "key"))
                    continue;
                const rapidxml::xml_node<>* v = nextElement(k);
                if (!v)
                    break;
                const std::string name = textOf(k);
                if (name != "background" && name != "caret" && name != "foreground")
                    continue;
                const int colour = sm->ParseColor(textOf(v), 0);
                // The foreground is also the starting colour of the token names. Entries apply in
                // file order, so a scope entry after this one overrides it, while one before it is
                // overwritten.
                if (name == "background")
                    set({"background", "autocompletebg"}, colour);
                else if (name == "caret")
                    set({"caret"}, colour);
                else
                    set({"foreground", "autocompletefg", "comment", "string", "keyword", "numeric", "unknown", "field",
                         "knownglobal", "operator", "upvalue", "error", "invisibles", "lineHighlight", "selection"},
                        colour);
            }
        } else if (kind == "name") {
            // Walks from the first key to the second, whose value is taken as the scope. The
            // helpers accept null, so an entry that ends early reaches the test below.
            const rapidxml::xml_node<>* second = key;
            do
                second = nextElement(second);
            while (second && !named(second, "key"));
            const rapidxml::xml_node<>* scopeNode = nextElement(second);
            if (!second || !scopeNode)
                continue;
            const std::string scope = textOf(scopeNode);
            int colour = 0xCCCCCC;
            for (const rapidxml::xml_node<>* k = firstElement(firstElement(entry, "dict")); k; k = nextElement(k))
                if (named(k, "key") && textOf(k) == "foreground")
                    if (const rapidxml::xml_node<>* v = nextElement(k))
                        colour = sm->ParseColor(textOf(v), 0);
            // True for the exact word or the word followed by a comma: "keyword" and "keyword,
            // storage" count for keyword, "keyword.operator" does not. The tests below are
            // independent, so one entry can colour several names.
            auto listed = [&](const char* w) {
                return scope == w || scope.find(std::string(w) + ",") != std::string::npos;
            };
            auto has = [&](const char* w) { return scope.find(w) != std::string::npos; };
            if (listed("comment"))
                set({"comment"}, colour);
            if (listed("string"))
                set({"string"}, colour);
            if (listed("keyword"))
                set({"keyword"}, colour);
            if (has("constant.numeric"))
                set({"numeric"}, colour);
            if (scope == "variable")
                set({"unknown", "field"}, colour);
            if (has("storage"))
                set({"knownglobal"}, colour);
            if (has("keyword.operator"))
                set({"operator"}, colour);
            if (has("variable.parameter"))
                set({"upvalue"}, colour);
            if (has("sublimelinter.mark.error"))
                set({"error"}, colour);
        }
    }
    // Mixed from the final background and foreground, so it has to follow the loop that may change
    // both.
    sm->SetTextColor("scope", interpolate(sm->GetTextColor("background"), sm->GetTextColor("foreground"), 0.15f));
}

void loadScriptColors(const std::string& path) { applyScriptColors(file_get_contents(path.c_str())); }
