/*
 * Implements a text editing widget over one UTF-8 string, in which the caret, the selection and
 * line starts are all byte offsets. FormatText splits the string into real lines, ended by line
 * feeds, and render lines, the rows on screen; hit testing, scrolling, vertical moves and drawing
 * look rows up there, so it must run after the text changes. ProcessEvent clamps the first
 * selection, then turns keys, typed characters and mouse actions into moves or edits. Typed text
 * passes through eraseSelection and insertAt, after which afterEdit lays out, notifies and
 * scrolls. Render draws the rows near the visible area, then the selection and caret.
 */
#include "gui/textedit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "gui/guidraw.h"
#include "gui/scrollpane.h"

// ------------------------------------------------------------------ UTF-8 helpers

namespace {

// Length of a UTF-8 sequence, judged by its first byte. Continuation bytes and bytes that can't
// start a valid sequence count as 1, so a scan over malformed text still moves forward.
constexpr unsigned char lengthOf(unsigned c) {
    return c < 0x80                   ? 1
           : (c >= 0xC2 && c <= 0xDF) ? 2
           : (c >= 0xE0 && c <= 0xEF) ? 3
           : (c >= 0xF0 && c <= 0xF4) ? 4
                                      : 1;
}

struct LengthTable {
    unsigned char t[256];
    constexpr LengthTable() : t() {
        for (unsigned i = 0; i < 256; ++i)
            t[i] = lengthOf(i);
    }
};
constexpr LengthTable kLengths;

bool isBlank(unsigned char c) { return c == ' '; }

}  // namespace

// The macros expand to one entry per byte value at compile time, each level repeating the one
// below it four times. No entry is 0, which the loops that step by this table rely on to end.
const unsigned char utf8_length[256] = {
#define L4(i) lengthOf(i), lengthOf(i + 1), lengthOf(i + 2), lengthOf(i + 3)
#define L16(i) L4(i), L4(i + 4), L4(i + 8), L4(i + 12)
#define L64(i) L16(i), L16(i + 16), L16(i + 32), L16(i + 48)
    L64(0), L64(64), L64(128), L64(192)
#undef L64
#undef L16
#undef L4
};

// Looks at the lead byte only. A sequence cut off at the end of the text still reports its full
// length, so callers clamp the result to the bytes that remain.
size_t utf8_charlen(const unsigned char* p) { return utf8_length[*p]; }

// Length of the character that ends at len. It looks for a lead byte whose announced length
// reaches exactly to len: for C3 A9 and len 2, the byte two back announces 2, so the result is 2.
// A stray byte counts as one character, and the start of the text gives 0.
size_t utf8_charlenbackwards(const unsigned char* s, size_t len) {
    if (len >= 4 && utf8_length[s[len - 4]] == 4)
        return 4;
    if (len >= 3 && utf8_length[s[len - 3]] == 3)
        return 3;
    if (len >= 2 && utf8_length[s[len - 2]] == 2)
        return 2;
    return len ? 1 : 0;
}

// Counts the sequences that start within the range; one that starts inside and ends beyond it
// still counts as one.
size_t countchars(const unsigned char* s, size_t pos, size_t bytes) {
    size_t n = 0;
    for (size_t i = pos; i < pos + bytes; i += utf8_length[s[i]])
        ++n;
    return n;
}

// The reverse of countchars: turns n characters from pos into a byte distance, relative to pos. It
// stops at a NUL but not at a line feed, so a caller working within one line has to clamp the
// result.
size_t countToUtf8Chars(const unsigned char* s, size_t pos, size_t n) {
    size_t i = pos;
    for (size_t k = 0; k < n && s[i]; ++k) {
        // A cut sequence at the end never reads past the terminator.
        size_t l = utf8_length[s[i]];
        size_t j = 1;
        while (j < l && s[i + j])
            ++j;
        i += j;
    }
    return i - pos;
}

// All delimiters are ASCII. Bytes of a multi-byte character are 0x80 or above and never match,
// which is why the word functions can scan byte by byte without splitting a character.
bool isWordDelimiter(unsigned char c) {
    switch (c) {
    case '\t':
    case '\n':
    case ' ':
    case '"':
    case '(':
    case ')':
    case ',':
    case '.':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
    }
}

// Moves past the rest of the word and the blanks behind it, so "foo  bar" from 0 gives 5, the
// start of "bar". The terminating NUL ends each scan.
size_t wordforward(const unsigned char* s, size_t pos, bool skipBlanks) {
    if (!s[pos])
        return pos;
    size_t i = pos;
    if (skipBlanks)
        while (isBlank(s[i]))
            ++i;
    while (s[i] && !isWordDelimiter(s[i]))
        ++i;
    if (!s[i])
        return i;
    // Starting on a delimiter, the scan above has not moved; stepping over that one byte ensures
    // progress.
    if (i == pos)
        ++i;
    while (isBlank(s[i]))
        ++i;
    return i;
}

// Finds the start of the word before pos: in "foo bar", 7 gives 4. With skipBlanks, blanks
// directly before pos are passed first, so "foo " from 4 gives 0.
size_t wordbackward(const unsigned char* s, size_t pos, bool skipBlanks) {
    size_t p = pos;
    bool skipped = false;
    if (skipBlanks)
        while (p > 0 && isBlank(s[p - 1])) {
            --p;
            skipped = true;
        }
    if (p == 0)
        return 0;
    for (size_t j = p; j-- > 0;) {
        // A delimiter directly before pos is itself the thing to step over, so its own index is
        // returned: "foo (" from 5 gives 4. Otherwise the word begins just after the delimiter.
        if (isWordDelimiter(s[j]))
            return (j + 1 == pos && !skipped) ? j : j + 1;
    }
    return 0;
}

// Returns the index of the first rectangle that holds the point, so the earlier one wins on
// overlap. The size of the list means no hit.
size_t findTextPosition(std::vector<rect>& rects, int x, int y) {
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Inside(point(float(x), float(y))))
            return i;
    return rects.size();
}

// Longest prefix of at most max bytes that doesn't split a character. For "a" followed by C3 A9
// and max 2 the result is 1, since the two-byte character would end at 3.
size_t utf8Cut(const char* s, size_t len, size_t max) {
    if (len <= max)
        return len;
    size_t i = 0;
    while (i < len) {
        const size_t l = utf8_length[(unsigned char)s[i]];
        if (i + l > max)
            break;
        i += l;
    }
    return i;
}

std::string utf8Encode(uint32_t c) {
    std::string out;
    // Surrogates and values above the Unicode range have no valid UTF-8 form, so the replacement
    // character is encoded instead.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC. The other branches split the
        // value in the same way.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// ------------------------------------------------------------------ TextBox

TextBox::TextBox() : Container("textbox"), textFont(&curFont) {
    (void)kLengths;
    // Other methods use selections[0] without checking, so one selection has to exist from the
    // start.
    selections.emplace_back();
    lines.emplace_back();
    renderLines.emplace_back();
    minSize.width = 200;
    canReceiveDblClick = true;
    cursor = cursorIBeam;
    selectionStyle.SetParent(this);
}

// The box owns its line buffers and the language interface. The font is only pointed to and is not
// deleted here.
TextBox::~TextBox() {
    for (GLCharBuffer* b : lineBuffers)
        delete b;
    lineBuffers.clear();
    delete langInterface;
    langInterface = nullptr;
}

// Replaces the text without raising the change or edit signals. The selection keeps its old
// offsets until ProcessEvent clamps them to the new length.
void TextBox::SetText(const std::string& t) {
    text = t;
    FormatText();
}

// Takes unscaled pixels and stores device pixels, rounded down: 150 at a scale of 1.5 is kept as
// 225.
void TextBox::SetMaxWidth(int px) { maxWidth = int(float(px) * SkinManager::Dpi()); }

// Rebuilds both line tables from scratch. Render lines follow one another without gaps, each
// including the line feed or blank that ended it, which is what lets FindRenderLine use a binary
// search. At least one render line exists afterwards, even for empty text. Text beyond the row cap
// belongs to no render line.
void TextBox::FormatText() {
    // Buffers are emptied rather than freed, so Render can reuse them for the new rows.
    for (GLCharBuffer* b : lineBuffers)
        b->count = 0;
    lines.clear();
    renderLines.clear();
    lineToRenderLine.clear();
    const int available = int(position.width - padding[0] - float(gutterWidth) - padding[2]);
    const size_t n = text.size();
    const char* s = text.c_str();
    size_t start = 0, realStart = 0;
    while (start < n && renderLines.size() <= kMaxRenderLines) {
        size_t end;
        if (!autowrap) {
            // Stops at a line feed or at a NUL byte, as the scan below does.
            end = start + strcspn(s + start, "\n");
        } else {
            // Adds up character widths until the row is full, remembering the last blank and the
            // last character as places to cut. With 95 pixels and characters 10 wide, "hello
            // world" stops after ten characters at 100, goes back to the blank at 5, and "world"
            // starts the next row.
            size_t i = start, lastBlank = std::string::npos, lastChar = std::string::npos;
            long sum = 0;
            while (i < n && s[i] && s[i] != '\n') {
                if (sum >= available)
                    break;
                // A blank at the very start is not a place to cut, as the row would then hold
                // nothing but that blank.
                if (i > start && (s[i] == ' ' || s[i] == '\t'))
                    lastBlank = i;
                const size_t l = std::min<size_t>(utf8_length[(unsigned char)s[i]], n - i);
                sum += textFont ? textFont->StringLengthShaped(s + i, s + i + l) : 0;
                lastChar = i;
                i += l;
            }
            end = i;
            // With no room at all (a box of no width) nothing was measured:
            // the line then takes one character, as a line too narrow does.
            if (sum > available)
                end = lastBlank != std::string::npos ? lastBlank : lastChar != std::string::npos ? lastChar : start;
        }
        // The separator stays with the row it ends; otherwise the next row would begin with it.
        size_t len = end - start;
        if (end < n && (s[end] == '\n' || s[end] == ' ' || s[end] == '\t'))
            ++len;
        // Happens when a row is too narrow for one character, or at a NUL byte. Taking one whole
        // character keeps the loop from standing still.
        if (len == 0)
            len = std::min<size_t>(utf8_length[(unsigned char)s[start]], n - start);
        const int32_t real = int32_t(lines.size());
        renderLines.push_back(RenderLineInfo{start, len, real});
        start += len;
        // A line feed or the end of the text closes the real line, which may span several rows.
        // The entry stored for it in lineToRenderLine is the last of those rows.
        if (s[start - 1] == '\n' || start >= n) {
            lines.push_back(LineInfo{realStart, start - realStart, 0, false});
            lineToRenderLine.push_back(int32_t(renderLines.size() - 1));
            realStart = start;
        }
    }
    // Cut by the line cap inside a real line: that line still exists.
    if (realStart < start) {
        lines.push_back(LineInfo{realStart, start - realStart, 0, false});
        lineToRenderLine.push_back(int32_t(renderLines.size() - 1));
    }
    if (n == 0 || (s[n - 1] == '\n' && renderLines.size() <= kMaxRenderLines)) {
        renderLines.push_back(RenderLineInfo{n, 0, int32_t(lines.size())});
        lines.push_back(LineInfo{n, 0, 0, false});
        lineToRenderLine.push_back(int32_t(renderLines.size() - 1));
    }
}

// Finds the last row that starts at or before pos, then checks that pos lies inside it. With rows
// 0 to 6 and 6 to 11, position 6 is in row 1, 11 is also in row 1 as the end of the text, and 12
// gives -1. Callers must handle -1, which also comes back for text beyond the row cap.
int TextBox::FindRenderLine(size_t pos) const {
    if (renderLines.empty())
        return -1;
    auto it = std::upper_bound(renderLines.begin(), renderLines.end(), pos,
                               [](size_t p, const RenderLineInfo& l) { return p < l.start; });
    if (it == renderLines.begin())
        return -1;
    const size_t i = size_t(it - renderLines.begin()) - 1;
    const RenderLineInfo& l = renderLines[i];
    if (pos < l.start + l.length)
        return int(i);
    // The end of the text belongs to the last line.
    if (i + 1 == renderLines.size() && pos == text.size() && pos == l.start + l.length)
        return int(i);
    return -1;
}

// Counts lines by line feeds, not by rows. Unlike FindRenderLine it never gives -1: a position
// outside the table maps to the last line, and an empty table gives 0.
int TextBox::GetRealLine(size_t pos) const {
    if (lines.empty())
        return 0;
    auto it =
        std::upper_bound(lines.begin(), lines.end(), pos, [](size_t p, const LineInfo& l) { return p < l.start; });
    if (it != lines.begin()) {
        const size_t i = size_t(it - lines.begin()) - 1;
        if (pos < lines[i].start + lines[i].length)
            return int(i);
    }
    return int(lines.size() - 1);
}

int TextBox::GetRenderLine(size_t pos) const {
    if (renderLines.empty())
        return 0;
    auto it = std::upper_bound(renderLines.begin(), renderLines.end(), pos,
                               [](size_t p, const RenderLineInfo& l) { return p < l.start; });
    if (it != renderLines.begin()) {
        const size_t i = size_t(it - renderLines.begin()) - 1;
        if (pos < renderLines[i].start + renderLines[i].length)
            return int(i);
    }
    return int(renderLines.size() - 1);
}

// Gives the last row of a wrapped real line, and 0 for a line number out of range.
int TextBox::ToRenderLine(int line) const {
    return line >= 0 && size_t(line) < lineToRenderLine.size() ? lineToRenderLine[size_t(line)] : 0;
}

// The result is a row on screen, not a real line; a caret outside the layout reports 0.
int TextBox::GetCurrentLine() const {
    const int d = FindRenderLine(selections[0].caret);
    return d < 0 ? 0 : d;
}

// Maps a point relative to the box to a text position. The scroll offset is zero or negative, so
// subtracting it moves down the text: with rows of 20, top padding 4 and offset -40, y 30 gives 66
// / 20, row 3. Points above or below the text use the first or last row.
size_t TextBox::hitTest(int x, int y) {
    if (renderLines.empty() || !textFont)
        return 0;
    const float padL = noPadding ? 0 : padding[0], padT = noPadding ? 0 : padding[1];
    const int h = LineHeight();
    long row = h > 0 ? long((float(y) - padT - float(scrollOffset.y))) / h : 0;
    if (float(y) - padT - float(scrollOffset.y) < 0)
        row = 0;
    row = std::clamp<long>(row, 0, long(renderLines.size()) - 1);
    const RenderLineInfo& l = renderLines[size_t(row)];
    return textFont->GetCharAtPixel(text, l.start, l.length, int(float(x) - padL - float(gutterWidth)));
}

size_t TextBox::PositionToIndex(int x, int y) { return hitTest(x, y); }

// scrollOffset.y is where the text's top lies relative to the box, hence negative once scrolled,
// while the pane is given the distance as a positive number.
void TextBox::setScroll(int offset) {
    scrollOffset.y = offset;
    if (scrollPane)
        scrollPane->ScrollTo(-1, -offset);
}

// Scrolls no further than needed to show row r. For rows of 20, height 110 and r 10, t is 100 -
// 240 = -140: from offset 0 the row ends up at 60, with one spare row below it. From -300 the
// second limit gives -200, placing the row at the top.
void TextBox::keepOnScreen(int r) {
    const int h = LineHeight();
    if (h <= 0)
        return;
    const int H = int(position.height);
    const long t = long(H) - H % h - long(r + 2) * h;
    long off = scrollOffset.y;
    off = std::min(off, t);
    // Applied after the lower limit, so that in a box too short for both, the top of the row wins.
    off = std::max(off, -long(r) * h);
    off = std::min(off, 0L);
    setScroll(int(std::max<long>(off, INT32_MIN)));
}

void TextBox::GetLineOnScreen(int displayLine) { keepOnScreen(displayLine); }

void TextBox::GetCaretOnScreen() {
    const size_t caret = selections[0].caret;
    const int d = FindRenderLine(caret);
    if (d >= 0)
        keepOnScreen(d);
    // When the row cap has cut the layout, a caret at the end of the text is in no row; the last
    // row is shown instead.
    if (caret == text.size() && !renderLines.empty())
        keepOnScreen(int(renderLines.size() - 1));
}

// Half the height is rounded down to whole rows. With height 110 and rows of 20, m is 55 and
// becomes 40, so row 10 gets offset -160 and appears at 40. The limit of 0 keeps the first rows
// from being pushed down.
void TextBox::CenterLine(int r) {
    const int h = LineHeight();
    if (h <= 0)
        return;
    const int m = int(position.height * 0.5f);
    setScroll(int(std::min<long>(0, long(m) - m % h - long(r) * h)));
}

// Marks are byte ranges into the present text, found by exact comparison, also inside longer
// words. The search resumes one byte after each hit, so "aa" in "aaa" is marked at 0 and at 1.
void TextBox::MarkAllWords(const std::string& word) {
    wordMarks.clear();
    if (word.empty() || word.size() > text.size())
        return;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        region r;
        r.start = at;
        r.end = at + word.size();
        r.colour = 0xff00;
        wordMarks.push_back(r);
    }
}

// Reports an edit of len bytes at pos, negative for a removal. The affected bytes are copied out
// of text, so this must be called before erasing but after inserting. Removing 3 to 7 is reported
// as pos 3, len -4.
void TextBox::TextChange(int pos, int len) {
    TextChangedEvent ev;
    ev.removed = len < 0;
    ev.pos = pos;
    ev.len = len;
    const size_t p = size_t(std::max(pos, 0));
    if (p < text.size()) {
        // Widened before negating, because the smallest int has no positive counterpart.
        const size_t count = std::min(size_t(len < 0 ? -int64_t(len) : int64_t(len)), text.size() - p);
        ev.text.assign(text, p, count);
    }
    textChanged(ev);
}

void TextBox::tellMoved() {
    if (langInterface)
        langInterface->OnMovedCaret();
    caretMoved();
}

// The layout comes first, because the scrolling at the end reads the row table and listeners may
// ask for line numbers.
void TextBox::afterEdit() {
    FormatText();
    edited();
    tellMoved();
    GetCaretOnScreen();
}

// Restarting the timer puts the blink into its visible phase, so the caret can be seen while it
// moves.
void TextBox::afterMove() {
    tellMoved();
    GetCaretOnScreen();
    caretTimer.SetTime();
}

// Leaves the caret where the removed text began, and does nothing for an empty selection. The line
// tables are stale afterwards; callers finish with afterEdit, which lets a replacement be laid out
// once.
void TextBox::eraseSelection(Selection& c) {
    c.Order();
    if (c.Empty())
        return;
    TextChange(int(c.from), int(c.from) - int(c.to));
    text.erase(c.from, c.to - c.from);
    c.caret = c.to = c.from;
}

// The caret must not lie beyond the text, or std::string::insert throws. The selection ends up
// empty behind the new bytes, and layout is again left to the caller.
void TextBox::insertAt(Selection& c, const std::string& bytes) {
    text.insert(c.caret, bytes);
    TextChange(int(c.caret), int(bytes.size()));
    c.caret += bytes.size();
    c.from = c.to = c.caret;
}

// Adds two spaces to each selected real line, or takes away two spaces or one tab.
void TextBox::indent(Selection& c, bool unindent) {
    c.Order();
    const int first = GetRealLine(c.from), last = GetRealLine(c.to);
    // Runs from the last line to the first because the line table is not rebuilt until the end: an
    // edit shifts only the starts of later lines, which are already done.
    for (int l = last; l >= first; --l) {
        const size_t start = lines[size_t(l)].start;
        if (!unindent) {
            text.insert(start, "  ");
            TextChange(int(start), 2);
            c.to += 2;
        } else if (text.compare(start, 2, "  ") == 0) {
            TextChange(int(start), -2);
            text.erase(start, 2);
            c.to -= std::min<size_t>(c.to, 2);
        } else if (start < text.size() && text[start] == '\t') {
            TextChange(int(start), -1);
            text.erase(start, 1);
            c.to -= std::min<size_t>(c.to, 1);
        }
    }
    FormatText();
    edited();
    GetCaretOnScreen();
}

// Handles movement, deletion and the command keys. The switch moves the caret or edits; the steps
// after it extend the selection for shift and carry out select all, copy, cut and paste.
bool TextBox::handleKey(Event* e, Selection& c) {
    // These describe the text as it was on entry. An edit can move the string's storage, so code
    // that runs after one must read text itself.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
    const size_t n = text.size();
    const bool command = e->controlDown, shift = e->shiftDown;
    const Selection before = c;
    const size_t oldCaret = c.caret;
    switch (e->keyCode) {
    case keyBack:
    case keyDelete:
        if (!IsEnabled())
            break;
        // With nothing selected, the character or word to delete is selected first, so that
        // eraseSelection does every removal.
        if (e->keyCode == keyDelete && c.Empty()) {
            if (c.caret >= n)
                return true;
            c.from = c.caret;
            c.to = c.caret + std::min(utf8_charlen(s + c.caret), n - c.caret);
        } else if (c.Empty() && c.caret > 0) {
            c.from = command ? wordbackward(s, c.caret, false) : c.caret - utf8_charlenbackwards(s, c.caret);
            c.to = c.caret;
        }
        eraseSelection(c);
        afterEdit();
        break;
    case keyLeft:
        // An empty selection may be left at 0, 0 and doesn't follow the caret; the caret field
        // alone gives the position.
        if (!shift)
            c.from = c.to = 0;
        // Zero means no remembered column, so the next Up or Down measures it afresh.
        c.column = 0;
        if (c.caret > 0)
            c.caret = command ? wordbackward(s, c.caret, true) : c.caret - utf8_charlenbackwards(s, c.caret);
        afterMove();
        break;
    case keyRight:
        if (!shift)
            c.from = c.to = 0;
        c.column = 0;
        if (c.caret < n)
            c.caret =
                command ? wordforward(s, c.caret, true) : c.caret + std::min(utf8_charlen(s + c.caret), n - c.caret);
        afterMove();
        break;
    case keyHome:
    case keyEnd: {
        if (!shift)
            c.from = c.to = 0;
        // Home and End work on the real line, so in wrapped text they can jump across several
        // rows.
        const LineInfo& l = lines[size_t(GetRealLine(c.caret))];
        if (e->keyCode == keyHome) {
            c.caret = l.start;
        } else {
            size_t end = std::min(l.start + l.length, n);
            // End stops before the line feed, since the position after it belongs to the next
            // line.
            if (end > l.start && s[end - 1] == '\n')
                --end;
            c.caret = end;
        }
        tellMoved();
        caretTimer.SetTime();
        break;
    }
    case keyUp:
    case keyDown: {
        if (!shift)
            c.from = c.to = 0;
        int d = FindRenderLine(c.caret);
        if (d < 0)
            d = int(renderLines.size()) - 1;
        const bool up = e->keyCode == keyUp;
        if ((up && d > 0) || (!up && d + 1 < int(renderLines.size()))) {
            const RenderLineInfo& cur = renderLines[size_t(d)];
            // The column counts characters, not bytes, and is kept over successive Up and Down
            // moves. Passing through a short line therefore doesn't lose it: from column 8 over a
            // line of two characters, the caret returns to column 8 on the next long one.
            if (c.column == 0)
                c.column = int(countchars(s, cur.start, std::min(c.caret, n) - std::min(cur.start, c.caret)));
            const RenderLineInfo& t = renderLines[size_t(up ? d - 1 : d + 1)];
            size_t p = t.start + countToUtf8Chars(s, t.start, size_t(c.column));
            // The character count may run past the target row. For a row ended by a line feed,
            // this limit leaves the caret just before it.
            if (t.length > 0)
                p = std::min(p, t.start + t.length - 1);
            c.caret = p;
            afterMove();
        }
        caretTimer.SetTime();
        break;
    }
    default: break;
    }
    if (shift && c.caret != oldCaret) {
        size_t anchor;
        if (before.Empty()) {
            c.from = c.caret;
            c.to = oldCaret;
        } else {
            // The end where the caret was not standing stays fixed. With 4 to 9 selected and the
            // caret at 9, shift and Left give anchor 4 and the range 4 to 8. Deriving the anchor
            // from the caret means that from and to may be swapped by Order between keys.
            const size_t lower = std::min(before.from, before.to), upper = std::max(before.from, before.to);
            anchor = oldCaret == lower ? upper : lower;
            c.from = anchor;
            c.to = c.caret;
        }
        tellMoved();
    }
    if (command) {
        c.Order();
        const int key = e->keyCode;
        if (key == keyA) {
            c.from = 0;
            c.to = c.caret = text.size();
            tellMoved();
        } else if (key == 2 || (key == 23 && IsEnabled())) {
            const std::string sel = text.substr(c.from, c.to - c.from);
            SDL_SetClipboardText(sel.c_str());
            if (key == 23) {
                eraseSelection(c);
                afterEdit();
            }
        } else if (key == 21 && IsEnabled()) {
            std::string clip;
            // SDL hands over an allocated string, which must be copied and then released with
            // SDL_free.
            if (char* t = SDL_GetClipboardText()) {
                clip = t;
                SDL_free(t);
            }
            // FormatText breaks lines at line feeds only, so CR LF pairs are reduced to LF.
            clip.erase(std::remove(clip.begin(), clip.end(), '\r'), clip.end());
            eraseSelection(c);
            insertAt(c, clip);
            afterEdit();
        }
    }
    return true;
}

// Key events go to handleKey, while characters arrive as evText and are inserted here.
bool TextBox::ProcessEvent(Event* e) {
    TooltipProcessEvent(e);
    Component::ProcessEvent(e);
    Selection& c = selections[0];
    const size_t n = text.size();
    // The text may have been replaced since the last event. Offsets past its end would make the
    // string calls below throw.
    c.caret = std::min(c.caret, n);
    c.from = std::min(c.from, n);
    c.to = std::min(c.to, n);
    switch (e->type) {
    case evKeyDown:
    case evKeyOther:
        handleKey(e, c);
        SetDirty();
        if (e->keyCode != keyTab)
            return true;
        // Tab is passed on to the character branch as code 9, where it indents or inserts spaces.
        e->keyCode = 9;
        [[fallthrough]];
    case evText: {
        // Control combinations are commands, not text. Control with Alt is let through, as some
        // keyboard layouts type characters that way.
        if (!IsEnabled() || (e->controlDown && !e->altDown))
            return true;
        const int ch = e->keyCode;
        if (singleLine && (ch == 10 || ch == 13))
            return true;
        std::string bytes;
        if (ch == 9) {
            // Tab shifts whole lines only when the selection spans more than one real line;
            // otherwise it inserts two spaces.
            if (!c.Empty() && GetRealLine(std::min(c.from, c.to)) != GetRealLine(std::max(c.from, c.to))) {
                indent(c, e->shiftDown);
                return true;
            }
            bytes = "  ";
        } else if (ch == 13) {
            bytes = "\n";
        } else if (ch == 27) {
            return true;
        } else if (ch >= 0) {
            bytes = utf8Encode(uint32_t(ch));
        } else {
            return true;
        }
        // Erasing first puts the caret at the start of the old selection, which is where the new
        // bytes belong.
        eraseSelection(c);
        insertAt(c, bytes);
        SetDirty();
        afterEdit();
        return true;
    }
    case evLeftDown: {
        CaptureMouse();
        WantsFocus();
        c.Order();
        // The drag branch uses the same horizontal shift; if they differed, a motion event without
        // real movement could select text.
        const size_t p = hitTest(e->x + int(5 * SkinManager::Dpi()), e->y);
        if (e->shiftDown) {
            if (c.caret == c.to)
                c.to = p;
            else
                c.from = p;
            c.caret = p;
            c.Order();
        } else {
            c.caret = c.from = c.to = p;
        }
        c.column = 0;
        tellMoved();
        caretTimer.SetTime();
        SetDirty();
        return true;
    }
    case evLeftUp: FreeMouse(); return true;
    case evLeftDClick:
        if (!e->shiftDown && !e->controlDown) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(text.c_str());
            // The word around the caret is selected together with the blanks behind it: in "foo
            // bar" with the caret at 1 the range is 0 to 4.
            c.from = wordbackward(s, c.caret, false);
            c.to = c.caret = wordforward(s, c.caret, false);
            tellMoved();
        }
        return true;
    case evMotion:
        if (e->leftDown) {
            const size_t p = hitTest(e->x + int(5 * SkinManager::Dpi()), e->y);
            // The end that coincides with the caret follows the mouse and the other stays put.
            // After a plain press at 10, dragging to 4 leaves from at 10 and to at 4; the reversed
            // range is kept so that the same end goes on moving.
            if (c.caret != c.to)
                c.from = p;
            else
                c.to = p;
            c.caret = p;
            tellMoved();
            GetCaretOnScreen();
            SetDirty();
            caretTimer.SetTime();
        }
        return true;
    case evWheelUp:
    case evWheelDown: return false;
    default: return true;
    }
}

// The enable condition is evaluated anew on every call, before anything that depends on the state
// is drawn.
void TextBox::Render() {
    TooltipTick();
    if (enableCondition)
        enabled = enableCondition();
    DoFill(rect(roffsetx, roffsety, position.width, position.height), IsEnabled(), false, false, HasFocus());
    ComponentClip clip(this);
    TFreetypeFont* f = textFont;
    const int h = LineHeight();
    if (f && h > 0) {
        f->bgColor = int(textBackground & 0xFFFFFFu);
        f->prevTextColor = f->textColor;
        f->textColor = int(GetTextColor());
        // Buffers are matched to rows by index, so there must be at least as many as rows. Extra
        // ones are kept for later.
        if (lineBuffers.size() < renderLines.size()) {
            lineBuffers.reserve(renderLines.size());
            while (lineBuffers.size() < renderLines.size())
                lineBuffers.push_back(new GLCharBuffer);
        }
        const float x = roffsetx + float(gutterWidth) + padding[0];
        const float top = padding[1] + float(scrollOffset.y) + 2;
        // Only the display lines inside the box are drawn.
        const long first = std::max<long>(0, long(-top) / h - 1);
        const long last = std::min<long>(long(renderLines.size()) - 1, first + long(position.height) / h + 2);
        for (long i = first; i <= last; ++i) {
            const RenderLineInfo& l = renderLines[size_t(i)];
            // The empty final line has no bytes to draw.
            if (l.start >= text.size())
                continue;
            const char* b = text.data() + l.start;
            // Very long rows are cut to a byte limit, at a character boundary so that no broken
            // sequence reaches the font.
            const size_t len = utf8Cut(b, std::min(l.length, text.size() - l.start), kMaxDrawnBytes);
            f->RenderString_i(x, roffsety + top + float(i) * float(h), b, b + len, 1, nullptr, 0,
                              lineBuffers[size_t(i)], true, nullptr);
        }
        if (!HasFocus() && text.empty() && !placeholder.empty())
            f->RenderString(x, roffsety + padding[1], placeholder, 1, nullptr, true, nullptr, nullptr, 0);
        // The font object can be shared with other components, so the colour set for this box is
        // put back to the skin's.
        f->textColor = SkinManager::instance ? SkinManager::instance->GetTextColor() : f->textColor;
        DrawSelections();
    }
    rendered();
}

// Draws caret and selection for a focused box, using the same padding and scroll arithmetic as
// hitTest so that both agree on where a character is.
void TextBox::DrawSelections() {
    if (!HasFocus() || !textFont)
        return;
    const float padL = noPadding ? 0 : padding[0], padT = noPadding ? 0 : padding[1];
    const int h = LineHeight();
    const float ox = roffsetx + padL + float(gutterWidth), oy = roffsety + padT + float(scrollOffset.y);
    const unsigned colour = selectionStyle.GetTextColor();
    const float opacity = selectionStyle.props.opacity;
    GuiPainter& p = guiPainter();
    if (renderLines.empty()) {
        p.Frame(wxRect(int(ox), int(oy), 1, h), colour, 1);
        return;
    }
    for (Selection& s : selections) {
        int d = FindRenderLine(s.caret);
        if (d < 0)
            d = int(renderLines.size()) - 1;
        const RenderLineInfo& cl = renderLines[size_t(d)];
        const int cx = int(textFont->GetPixelAtChar(text, cl.start, cl.length, int(s.caret), nullptr));
        // The caret shows for the first 499 milliseconds of each cycle and is hidden until the
        // timer passes 1000 and restarts.
        if (caretTimer.GetTime() > 1000)
            caretTimer.SetTime();
        if (IsEnabled() && caretTimer.GetTime() <= 499) {
            const unsigned cc =
                scriptCaret && SkinManager::instance ? unsigned(SkinManager::instance->GetTextColor("caret")) : colour;
            p.Frame(wxRect(int(ox) + cx, int(oy) + d * h, 1, h), cc, 1);
        }
        if (s.Empty())
            continue;
        const size_t from = std::min(s.from, s.to), to = std::max(s.from, s.to);
        int d0 = FindRenderLine(from), d1 = FindRenderLine(to);
        if (d0 < 0)
            d0 = int(renderLines.size()) - 1;
        if (d1 < 0)
            d1 = int(renderLines.size()) - 1;
        // Lines outside the box are not drawn.
        const int firstShown = h > 0 ? std::max(d0, int(-scrollOffset.y / h) - 1) : d0;
        const int lastShown = h > 0 ? std::min(d1, firstShown + int(position.height) / h + 2) : d1;
        for (int l = firstShown; l <= lastShown; ++l) {
            const RenderLineInfo& r = renderLines[size_t(l)];
            // Only the first row starts at from and only the last ends at to; rows between are
            // filled from the left edge to their end. With rows 0 to 6 and 6 to 11, selecting 3 to
            // 8 paints 3 to 6, then 6 to 8.
            const int x0 = l == d0 ? int(textFont->GetPixelAtChar(text, r.start, r.length, int(from), nullptr)) : 0;
            const int x1 =
                int(textFont->GetPixelAtChar(text, r.start, r.length, int(l == d1 ? to : r.start + r.length), nullptr));
            if (x1 > x0)
                p.Box(wxRect(int(ox) + x0, int(oy) + l * h, x1 - x0, h), colour, opacity);
        }
    }
}

// Styles and the pane's scroll step are refreshed even when the size was set from outside; only
// the size calculation is skipped then.
void TextBox::RefreshSize() {
    const int h = LineHeight();
    if (scrollPane)
        scrollPane->step = lineHeight + h;
    RefreshStyle();
    selectionStyle.SetParent(this);
    selectionStyle.RefreshStyle();
    if (maxSizeSet)
        return;
    if (autowrap) {
        maxSize.width = float(maxWidth);
        // Depends on the current row count, so FormatText has to come first. Three rows with h 18,
        // lineHeight 2 and vertical padding of 5 and 5 give 70.
        maxSize.height = float(renderLines.size()) * float(h + lineHeight) + padding[1] + padding[3];
    } else {
        const float height = std::max(float(h) + padding[1] + padding[3], float(minHeight));
        // Equal minimum and maximum fix the box at one row's height, or minHeight if that is
        // larger.
        minSize = maxSize = guisize(float(maxWidth), height);
    }
}

void TextBox::Resize() {
    selectionStyle.SetParent(this);
    selectionStyle.RefreshStyle();
    RefreshStyle();
    // The width affects line breaks only when wrapping, so otherwise the layout stays valid.
    if (autowrap)
        FormatText();
}
