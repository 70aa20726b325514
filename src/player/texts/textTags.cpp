// The markup of displayed texts: "<br/>" line breaks and the tags that
// colour, switch sub-fonts, animate or move stretches of a text.
#include <algorithm>

#include "base/wxlog.h"
#include "fonts/fxtags.h"
#include "player/texts/gameText.h"
#include "player/texts/textServices.h"
#include "script/playercommands.h"

bool canBeValidTag(const wchar_t* at) {
    if (!at || *at != L'<')
        return false;
    // Whole code points: a letter whose low byte happens to match stays text.
    switch (at[1]) {
    case L'#':
    case L'/':
    case L'0':
    case L'1':
    case L'2':
    case L'3':
    case L'4':
    case L'5':
    case L'b':
    case L'f':
    case L'i':
    case L't':
    case L'w': break;
    default: return false;
    }
    // The tag must close before another "<" begins. In "<b<i>" the first "<" is therefore plain
    // text and the second starts a tag; a "<b" that never closes also stays visible.
    for (const wchar_t* p = at + 1; *p; ++p) {
        if (*p == L'>')
            return true;
        if (*p == L'<')
            return false;
    }
    return false;
}

wxString TagName(const wxString& content) {
    // Colours share one name whatever their value, so "</#>" closes the innermost open colour.
    if (!content.empty() && content[0] == L'#')
        return L"#";
    const size_t space = content.find(L' ');
    return space == wxString::npos ? content : wxString(content.substr(0, space));
}

namespace {

// Picks only the kind of tag; ParseTags fills in name, range and arguments. The caller owns the
// new object, and nullptr means an unknown tag.
FXTag* createTag(const wxString& content, const wxString& name) {
    // Compares the whole content, so a sub-font tag with anything after its letter or digit is
    // unknown. "<b>" and "<0>" select the same sub-font, but each is closed by its own name.
    if (content == L"b" || content == L"0" || content == L"i" || content == L"1" ||
        (content.size() == 1 && content[0] >= L'2' && content[0] <= L'5')) {
        auto* t = new SubfontTag;
        const wchar_t c = content[0];
        t->subfont = c == L'b' ? 0 : c == L'i' ? 1 : int(c - L'0');
        return t;
    }
    if (name == L"#")
        return new ColorTag;
    if (name == L"t")
        return new TransitionTag;
    if (name == L"f" || name == L"tl" || name == L"wg") {
        auto* t = new EffectTag;
        t->mode = name == L"tl" ? 0 : 1;
        return t;
    }
    return nullptr;
}

bool isLineBreak(wchar_t c) { return c == L'\n' || c == L'\r'; }

// The positions in the stripped text where the font wrapped a line (not at a
// line break). The lines are laid against the text rather than counted off:
// a font may drop the space it wraps at, or take two line breaks as one.
std::vector<size_t> wrapPositions(const wxString& text, const std::vector<wxString>& lines) {
    std::vector<size_t> wraps;
    size_t at = 0;
    auto startsHere = [&](const wxString& line) { return text.compare(at, line.size(), line) == 0; };
    // For "ab cd\nef" with the lines "ab", "cd" and "ef", the space at 2 is stepped over and a
    // wrap noted at 3, while the line break at 5 only moves the position to 6.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!startsHere(lines[i]))
            break;  // the lines do not fit the text: no further wraps
        at += lines[i].size();
        if (at >= text.size())
            break;
        const wxString& next = lines[i + 1];
        if (isLineBreak(text[at])) {
            ++at;
            // A second line break is swallowed only when the next line does not start at it. An
            // empty next line matches anywhere, so a blank line keeps its own break.
            if (at < text.size() && isLineBreak(text[at]) && !startsHere(next))
                ++at;
            continue;
        }
        if (text[at] == L' ' && !startsHere(next))
            ++at;
        wraps.push_back(at);
    }
    return wraps;
}

}  // namespace

// Works in two passes: the first strips the tags so that the font can wrap the plain text, the
// second records the tags and line starts against those wraps. `text` comes back with the prefix
// and without tags. Tags and line starts are appended to what the caller passes in, and the caller
// owns the tags. A width of -1 leaves the wrapping to the font manager.
void TGText::ParseTags(std::vector<FXTag*>& tags, std::vector<int>& lineStarts, wxString& text,
                       std::vector<wxString>& lines, int width) {
    wxString work = TextScriptNames().prefixText + text;
    // Has to happen before the scan, where "<br/>" would pass as a tag because of its "b" and
    // vanish as unknown.
    work.Replace(L"<br/>", L"\n");
    const wchar_t* s = work.c_str();

    wxString stripped;
    bool inTag = false;
    for (size_t i = 0; i < work.size(); ++i) {
        if (!inTag && s[i] == L'<' && canBeValidTag(s + i)) {
            inTag = true;
        } else if (inTag) {
            if (s[i] == L'>')
                inTag = false;
        } else {
            stripped += s[i];
        }
    }

    TFontManager* fm = g_textGameControl ? g_textGameControl->GetFontManager() : nullptr;
    TCFont* font = fm ? fm->GetCurrentFont() : nullptr;
    lines.clear();
    if (width != -1 && font)
        font->SplitIntoLines(stripped, lines, width, true);
    else if (fm)
        fm->PerformAutoLineBreak(stripped, lines, true);

    const std::vector<size_t> wraps = wrapPositions(stripped, lines);
    size_t nextWrap = 0;
    size_t visible = 0;  // position in the stripped text

    lineStarts.push_back(0);
    // charIndex leaves out line breaks, and glyphIndex leaves out spaces and tabs as well: after
    // "a b\nc" they stand at 4 and 3.
    int charIndex = 0, glyphIndex = 0;
    std::vector<FXTag*> open;
    wxString content;
    wxString result;
    inTag = false;
    for (size_t i = 0; i < work.size(); ++i) {
        const wchar_t c = s[i];
        if (!inTag && c == L'<' && canBeValidTag(s + i)) {
            inTag = true;
            continue;
        }
        if (inTag) {
            if (c != L'>') {
                content += c;
                continue;
            }
            inTag = false;
            if (!content.empty() && content[0] == L'/') {
                const wxString name = TagName(content.substr(1));
                // Searches from the innermost open tag outwards, so tags may close out of order:
                // "</b>" in "<b><i>x</b>" leaves the "i" open. A closing tag without a partner is
                // dropped silently.
                for (size_t k = open.size(); k-- > 0;) {
                    if (open[k]->name == name) {
                        open[k]->end = charIndex;
                        open[k]->glyphEnd = glyphIndex;
                        tags.push_back(open[k]);
                        open.erase(open.begin() + long(k));
                        break;
                    }
                }
            } else {
                const wxString name = TagName(content);
                if (FXTag* t = createTag(content, name)) {
                    t->start = charIndex;
                    t->glyphStart = glyphIndex;
                    t->name = name;
                    t->argumentText = content;
                    open.push_back(t);
                } else {
                    BRN_LOG(0, L"tag %s unknown", name);
                }
            }
            content.clear();
            continue;
        }
        // A wrap has no character of its own in the text, so its line start comes from this list.
        // The check precedes the counting, which makes the character at the wrap the first of its
        // line.
        if (nextWrap < wraps.size() && wraps[nextWrap] == visible) {
            lineStarts.push_back(charIndex);
            ++nextWrap;
        }
        ++visible;
        for (FXTag* t : open)
            t->coveredText += c;
        result += c;

        if (c == L'\n') {
            lineStarts.push_back(charIndex);
        } else if (c == L'\r') {
        } else if (c == L'\t' || c == L' ') {
            ++charIndex;
        } else {
            ++charIndex;
            ++glyphIndex;
        }
    }
    // Tags never closed reach to the end of the text.
    for (size_t k = open.size(); k-- > 0;) {
        open[k]->end = charIndex;
        open[k]->glyphEnd = glyphIndex;
        tags.push_back(open[k]);
    }
    // Arguments are parsed only now, when ranges and covered text are complete for the whole list.
    for (FXTag* t : tags) {
        std::vector<wxString> args;
        SplitString(args, t->argumentText.c_str(), L' ');
        t->Parse(args);
    }
    // Tags were added as they closed, but are wanted by start. Those with the same start keep
    // their closing order, so in "<b><i>x</i></b>" the "i" comes first.
    std::stable_sort(tags.begin(), tags.end(), [](const FXTag* a, const FXTag* b) { return a->start < b->start; });
    text = result;
    if (width != -1 && font) {
        lines.clear();
        font->SplitIntoLines(text, lines, width, false);
    }
}

// Sets unfinished transitions to their end and leaves other tags alone. The result is true only if
// at least one was still running, so a second call in a row has nothing left to move.
bool TGText::SkipTags() {
    bool moved = false;
    for (FXTag* t : m_tags) {
        auto* tr = dynamic_cast<TransitionTag*>(t);
        if (!tr || !tr->transition)
            continue;
        const float end = tr->EndTime();
        if (tr->elapsed < end) {
            tr->elapsed = end;
            moved = true;
        }
    }
    return moved;
}
