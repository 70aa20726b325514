/*
 * Measures, wraps and draws text with two kinds of font: TrueType fonts, handed to a
 * TFreetypeFont, and picture fonts, whose letters are rectangles cut from a sprite. A font can
 * also be a mere link, so the methods that measure, split and print first call Resolve and then
 * work on the font at the end of the chain. Picture letters are trimmed and packed into one
 * texture when text is first printed. In full-size mode TrueType text is queued in a static list,
 * and DrawFullSizeText later draws and empties it. TFontManager owns the fonts, finds them by
 * number and passes calls on to the current one.
 */
#include "fonts/cfont.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "graphics/texture.h"

// When this is set and the program runs in player mode, TrueType text is not drawn by the print
// methods but added to fullSizeDrawList, to be drawn by the next DrawFullSizeText.
bool TCFont::RenderTextAtFullSize = false;
std::vector<SFontDraw> TCFont::fullSizeDrawList;
// Fonts made by DrawFullSizeText at the scaled size, shared by key and dropped once their age
// reaches 500 calls.
std::vector<SFullSizeFont> TCFont::fullSizeFonts;

namespace {

// The letter texture is exactly this wide, whereas kPackHeight is just the packer's limit: the
// texture gets the height the letters really use.
constexpr int kPackWidth = 512;
constexpr int kPackHeight = 4096;
// Link chains longer than this are loops in the game data.
constexpr int kMaxLinks = 64;
// The line height of a TrueType font comes from these letters, so changing the string can move the
// lines of existing texts.
const char* const kReferenceLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?:.";

wxString nameOf(const TBrnObjRef& o) { return wxString(o.GetName()); }

bool isBreak(wchar_t c) { return c == 10 || c == 13; }

// A kerning entry's letters, each in 32 bits of its own, so letters past the
// 16-bit range neither overflow nor share a key; no second letter is 0.
int64_t kerningKey(wchar_t first, wchar_t second) { return int64_t(uint32_t(first)) | int64_t(uint32_t(second)) << 32; }

}  // namespace

// ---------------------------------------------------------------- construction

bool TCFont::createTrueType(TFreetypeFont& font, const TBrnObjRef& f, float k) const {
    // k multiplies the font size and the border width; the shadow offset is passed on as it is.
    // Normal fonts use 1, the full-size fonts the ratio of viewport to render width.
    return font.CreateFont(
        f.GetPath(FontField::TrueTypePath).GetFullPath(), f.GetFloat(FontField::Size) * k, f.GetInt(FontField::Color),
        f.GetBool(FontField::Border), f.GetFloat(FontField::BorderSize) * k, f.GetInt(FontField::BorderColor),
        f.GetBool(FontField::Shadow), f.GetPoint(FontField::ShadowOffset), f.GetInt(FontField::ShadowColor));
}

// Measuring the reference letters creates their glyphs; their sizes fix the
// line height and ascent once.
void TCFont::measureReference(TFreetypeFont& font) const {
    // The metrics must be released first, because OnEvent measures the same font object again
    // after its settings have changed. Freezing them afterwards keeps letters loaded later from
    // altering the line height.
    font.frozenMetrics = false;
    font.StringLength(std::string(kReferenceLetters));
    font.frozenMetrics = true;
}

// There are three outcomes. A linked font stores the link and returns with neither glyphs nor
// letters; a TrueType font creates m_ttf; any other font fills the letter table and the kerning
// from the object's fields. Code that reads m_ttf or m_letters must therefore work on a resolved
// font.
TCFont::TCFont(const TBrnObjRef& font, TFontManager* owner)
    : TBrnObjRef(font), m_self(font), m_picture(std::make_unique<TPictureIO>()), m_owner(owner) {
    m_letterSpacing = m_self.GetInt(FontField::LetterSpacing);
    const TBrnObjRef linked = m_self.GetLink(FontField::LinkedFont);
    m_trueType = m_self.GetBool(FontField::TrueType);
    if (m_trueType) {
        if (!linked.IsEmpty()) {
            m_linked = linked;
            return;
        }
        // The object reports changes to OnEvent, which rebuilds the font. m_registered records
        // this for the destructor, since linked and picture fonts do not register.
        if (TBrennacObject* o = m_self.GetObjectPointer()) {
            o->RegisterEventHandler(this, false);
            m_registered = true;
        }
        m_ttf = new TFreetypeFont();
        // When creation fails m_ttf stays allocated, and a later event tries again with the same
        // object.
        if (createTrueType(*m_ttf, m_self, 1.0f)) {
            m_ttf->letterSpacing = m_letterSpacing;
            measureReference(*m_ttf);
            TBList subs;
            // Every subtype object gets a font of its own, attached to the main one.
            // DrawFullSizeText repeats this step at its own scale, so changes here belong there
            // too.
            m_self.GetLinks(FontField::Subtypes, eTypeOrder(0), subs);
            for (TBrennacObject* s : subs) {
                auto* sub = new TFreetypeFont();
                createTrueType(*sub, TBrnObjRef(s), 1.0f);
                m_ttf->AddSubtype(sub);
            }
        } else {
            BRN_LOG(0, L"Failed to create Freetype font '%s' (id: %d) with font file '%s'", nameOf(m_self),
                    m_self.GetId().nr, m_self.GetPath(FontField::TrueTypePath).GetFullPath());
        }
        return;
    }
    if (!linked.IsEmpty()) {
        m_linked = linked;
        return;
    }
    // Letter i of the alphabet belongs to rectangle i, so the order of both lists matters.
    m_self.GetRects(FontField::Letters, m_rects);
    m_alphabet = m_self.GetStr(FontField::Alphabet);
    m_picture->Set(m_self.GetSprite(FontField::Sprite));
    // Keeps the rectangles within the original picture. EnsureSpriteLoaded reads them from here
    // while it refills m_rects with the places in the packed texture.
    m_trimmed = m_rects;
    // Stops at the shorter of the two lists; a letter that occurs twice takes its last rectangle.
    for (size_t i = 0; i < m_alphabet.size() && i < m_rects.size(); ++i) {
        TLetter l;
        l.code = int(m_alphabet[i]);
        l.rect = m_rects[i];
        // The advance is the full width of the cell and stays so after the transparent edges are
        // cut off, so trimming does not change the spacing of a text.
        l.advance = m_rects[i].width;
        m_letters[m_alphabet[i]] = l;
    }
    if (m_alphabet.size() != m_rects.size())
        BRN_LOG(2,
                L"Font \"%s\" (Id: %d): Number of font characters does not match with alphabet. Alphabet has %d "
                L"characters, but there are %d characters in the font picture.",
                nameOf(m_self), m_self.GetId().nr, int(m_alphabet.size()), int(m_rects.size()));
    if (!m_rects.empty()) {
        // The first rectangle sets the line height for the whole font.
        m_lineHeight = m_rects[0].height;
    } else {
        BRN_LOG(2, L"Font '%s' (id: %d) does not have a single character.", nameOf(m_self), m_self.GetId().nr);
    }
    // Entered after the alphabet, so that it replaces a space found there. It has a width but no
    // rectangle, and the print loops skip code 32 when drawing.
    TLetter space;
    space.code = 32;
    space.advance = m_self.GetInt(FontField::SpaceWidth);
    m_letters[32] = space;

    // The field holds entries such as "AV=2|T=1". The first applies to V after A, the second to
    // whatever letter follows T without an entry for the pair. Positive numbers pull letters
    // together, because GetCharSpacing returns them negated.
    const wxString kerning = m_self.GetStr(FontField::Kerning);
    if (!kerning.empty()) {
        wxStringTokenizer entries(kerning, L'|');
        while (entries.HasMoreTokens()) {
            const wxString entry = entries.GetNextToken();
            wxStringTokenizer parts(entry, L'=');
            if (parts.CountTokens() != 2) {
                BRN_LOG(1, L"Invalid kerning for font '%s' (id: %d). Kerning is ignored.", nameOf(m_self),
                        m_self.GetId().nr);
                // An entry that does not split into two parts discards the whole table, including
                // the entries already read. A bad letter pair or number, handled below, costs that
                // one entry.
                m_kerning.clear();
                break;
            }
            const wxString pair = parts.GetNextToken();
            const wxString number = parts.GetNextToken();
            long value = 0;
            if ((pair.size() == 1 || pair.size() == 2) && number.ToLong(&value, 10) && value >= INT_MIN &&
                value <= INT_MAX) {
                // A single letter is stored with 0 as its second letter, which is the key
                // GetCharSpacing falls back to.
                m_kerning[kerningKey(pair[0], pair.size() == 2 ? wchar_t(pair[1]) : 0)] = int(value);
            } else {
                BRN_LOG(1, L"Invalid kerning value in font '%s' (id: %d) for '%s'.", nameOf(m_self), m_self.GetId().nr,
                        entry);
            }
        }
    }
}

TCFont::~TCFont() {
    // The object may be gone before the font, hence the second test. Linked and picture fonts
    // reach the delete with a null m_ttf, which is harmless.
    if (m_registered)
        if (TBrennacObject* o = m_self.GetObjectPointer())
            o->UnRegisterEventHandler(this);
    delete m_ttf;
}

// Arrives for TrueType fonts that had no link when constructed. If a link has been set since,
// Resolve follows it from now on and m_ttf is left alone; otherwise the glyph font is created
// again from the current fields.
void TCFont::OnEvent(int, TBrennacObject*) {
    m_linked = m_self.GetLink(FontField::LinkedFont);
    if (!m_linked.IsEmpty())
        return;
    if (!m_ttf)
        m_ttf = new TFreetypeFont();
    m_letterSpacing = m_self.GetInt(FontField::LetterSpacing);
    if (createTrueType(*m_ttf, m_self, 1.0f)) {
        m_ttf->letterSpacing = m_letterSpacing;
        measureReference(*m_ttf);
    } else {
        BRN_LOG(0, L"Failed to create Freetype font '%s' (id: %d) with font file '%s'", nameOf(m_self),
                m_self.GetId().nr, m_self.GetPath(FontField::TrueTypePath).GetFullPath());
    }
}

void TCFont::CheckFreetypeFont() {
    if (m_ttf)
        m_ttf->CheckFillRate();
}

// Follows the links through the owner's fonts and returns the first one without a link, or null
// when there is no owner, a target is unknown to it or the chain is too long. linkColor receives
// the colour of the last font that still links: for A to B to C the result is C with the colour of
// B. Without a link it is left as the caller set it.
const TCFont* TCFont::Resolve(int* linkColor) const {
    const TCFont* f = this;
    for (int steps = 0; !f->m_linked.IsEmpty(); ++steps) {
        // Up to 64 links are followed; this ends a circle such as A to B to A, which would
        // otherwise loop forever.
        if (!m_owner || steps >= kMaxLinks) {
            if (m_owner)
                BRN_LOG(0, L"Font '%s' (id: %d): the chain of linked fonts does not end.", nameOf(m_self),
                        m_self.GetId().nr);
            return nullptr;
        }
        const TCFont* next = m_owner->GetFont(f->m_linked);
        if (!next)
            return nullptr;
        if (linkColor)
            *linkColor = f->m_self.GetInt(FontField::Color);
        f = next;
    }
    return f;
}

// ---------------------------------------------------------------- letter texture

void TCFont::EnsureSpriteLoaded() {
    // Called before each print of a picture font. Once the packed sprite has a handle there is
    // nothing left to do; after a failed load the next print tries again.
    if (m_trueType || m_picture->GetSpriteHandle())
        return;
    if (!m_picture->LoadPicture(m_self.GetSprite(FontField::Sprite).GetPath(), TPictureIO::eLoadPixelsOnly))
        return;
    const int pw = m_picture->GetBmpWidth(), ph = m_picture->GetBmpHeight();
    const int bpp = m_picture->GetBytesPerPixel();
    if (!m_picture->GetMemoryData() || pw <= 0 || ph <= 0 || (bpp != 3 && bpp != 4)) {
        BRN_LOG(0, L"Font '%s' (id: %d): the letter picture cannot be used.", nameOf(m_self), m_self.GetId().nr);
        return;
    }
    // Letters are packed as RGBA, whatever the picture holds.
    std::vector<unsigned char> rgba(size_t(pw) * ph * 4);
    for (int y = 0; y < ph; ++y) {
        const unsigned char* src = m_picture->GetLine(y);
        unsigned char* dst = &rgba[size_t(y) * pw * 4];
        for (int x = 0; x < pw; ++x) {
            unsigned char r = 0, g = 0, b = 0, a = 255;
            src = m_picture->GetPixel(const_cast<unsigned char*>(src), r, g, b, a);
            // Three bytes per pixel carry no alpha, so such a picture counts as opaque and its
            // letters keep their full cells.
            if (bpp == 3)
                a = 255;
            dst[x * 4] = r;
            dst[x * 4 + 1] = g;
            dst[x * 4 + 2] = b;
            dst[x * 4 + 3] = a;
        }
    }
    // The last argument forbids turning letters by 90 degrees. The copy below takes rows of the
    // picture as rows of the texture and would garble a turned letter.
    MaxRectsBinPack packer(kPackWidth, kPackHeight, false);
    m_texHeight = 0;
    m_rects.clear();
    struct Placed {
        wxRect source, place;
    };
    std::vector<Placed> placed;
    size_t next = 0;  // alphabet position of the next letter
    for (const wxRect& original : m_trimmed) {
        if (next >= m_alphabet.size())
            break;
        // The position moves on for skipped letters too, which keeps letters and rectangles
        // paired.
        const wchar_t c = m_alphabet[next++];
        // Clipped to the picture; a letter outside it is skipped.
        wxRect r;
        if (!IntersectRect(r, original, wxRect(0, 0, pw, ph)) || r.width <= 0 || r.height <= 0) {
            BRN_LOG(1, L"Font '%s' (id: %d): letter '%s' lies outside the letter picture and is skipped.",
                    nameOf(m_self), m_self.GetId().nr, wxString(1, c));
            // An empty rectangle holds the letter's place in m_rects. The letter is not drawn, but
            // its advance still moves the text on.
            m_rects.push_back(wxRect());
            auto it = m_letters.find(c);
            if (it != m_letters.end() && c != 32)
                it->second.rect = wxRect();
            continue;
        }
        int dx = 0, dy = 0, w = r.width, h = r.height;
        // Moves dx and dy to the first visible column and row and shrinks w and h to match. A 20
        // by 30 cell at (40, 0) with three empty columns on the left and five empty rows on top is
        // then copied from (43, 5).
        RemoveTransparentEdges(dx, dy, w, h, r.x, r.y, pw, rgba.data());
        const wxRect trimmed(r.x + dx, r.y + dy, w, h);
        wxRect place;
        // A fully transparent letter and one the packer has no room for both end with an empty
        // place and are not copied.
        if (w > 0 && h > 0) {
            int by = 0, bx = 0;
            place = packer.FindPositionForNewNodeBottomLeft(w, h, by, bx);
            if (place.width > 0)
                packer.PlaceRect(place);
        }
        m_texHeight = std::max(m_texHeight, place.y + place.height);
        m_rects.push_back(place);
        auto it = m_letters.find(c);
        if (it != m_letters.end() && c != 32) {
            it->second.rect = place;
            // The offset puts back what was cut at the left, by trimming and by clipping alike. A
            // cell starting at x = -2 is clipped to 0; with one transparent column the offset is 1
            // + 2 = 3, so the visible part lands where it stood in the cell.
            it->second.xOffset = dx + (r.x - original.x);
            it->second.yOffset = dy + (r.y - original.y);
        }
        if (place.width > 0 && place.height > 0)
            placed.push_back(Placed{trimmed, place});
    }
    if (m_texHeight <= 0)
        return;
    // The trailing parentheses fill the texture with zeros, so the gaps between letters stay
    // transparent.
    auto* texture = new unsigned char[size_t(m_texHeight) * kPackWidth * 4]();
    for (const Placed& p : placed)
        for (int j = 0; j < p.place.height; ++j)
            std::copy_n(&rgba[(size_t(p.source.y + j) * pw + p.source.x) * 4], size_t(p.place.width) * 4,
                        &texture[(size_t(p.place.y + j) * kPackWidth + p.place.x) * 4]);
    // A name of its own, so that the packed letters never stand in for the
    // letter picture in the sprite cache.
    TSprite packed;
    packed.SetPath(TCharHolder(wxString::Format(L"font-letters-%d", m_self.GetId().nr)));
    // Replaces the loaded picture. Its pixels are no longer needed, since the letters were copied
    // through rgba.
    m_picture = std::make_unique<TPictureIO>(packed, false);
    m_picture->SetMemoryData(texture, kPackWidth, m_texHeight, true, true, false);
    m_picture->SetAlpha(true);  // SetMemoryData leaves the alpha flag as it was
    m_picture->CreateSprite(false);
}

// ---------------------------------------------------------------- measuring

int TCFont::GetCharWidth(wchar_t c) const { return GetLetter(c).advance; }

// A letter the font lacks is replaced by the first entry of the table, so measuring and printing
// agree on its width. Only an empty table gives a default letter.
TLetter TCFont::GetLetter(wchar_t c) const {
    auto it = m_letters.find(c);
    if (it != m_letters.end())
        return it->second;
    return m_letters.empty() ? TLetter() : m_letters.begin()->second;
}

// Note the order of the parameters: the following letter comes first. The exact pair is looked up,
// then the entry for the previous letter alone, then the general spacing applies. A kerning value
// replaces the letter spacing and is not added to it: with "AV=2" the result is -2, whatever
// m_letterSpacing is.
int TCFont::GetCharSpacing(wchar_t following, wchar_t previous) const {
    if (m_kerning.empty())
        return m_letterSpacing;
    auto it = m_kerning.find(kerningKey(previous, following));
    if (it == m_kerning.end())
        it = m_kerning.find(kerningKey(previous, 0));
    return it == m_kerning.end() ? m_letterSpacing : -it->second;
}

// x is the anchor, w the width of this line and b that of the widest line. With x = 100, w = 40
// and b = 60, right gives 60, centered 80, left with centre position 70, right with centre
// position 90 and centered with left position 110.
int TCFont::GetTextStartPos(TextAlignmentEnum align, int x, int w, int b) {
    switch (align) {
    case eAlignLeft: return x;
    case eAlignRight: return x - w;
    case eAlignCentered: return x - (w >> 1);
    case eAlignLeftWithCenterPos: return x - (b >> 1);
    case eAlignRightWithCenterPos: return x + (b >> 1) - w;
    case eAlignCenteredWithLeftPos: return x + ((b - w) >> 1);
    }
    return 0;
}

// Leaves size untouched when the font cannot be resolved, so callers set it to zero beforehand.
void TCFont::GetTextDimension(const wxString& text, wxPoint& size) const {
    const TCFont* f = Resolve();
    if (!f)
        return;
    const int vertical = f->m_self.GetInt(FontField::VerticalLetterSpacing);
    if (f->m_trueType) {
        if (!f->m_ttf)
            return;
        const std::string utf8 = text.mb_str();
        size.x = f->m_ttf->StringLengthShaped(utf8.data(), utf8.data() + utf8.size());
        size.y = f->m_ttf->lineHeight + vertical;
        return;
    }
    // Vertical spacing is added per line break, not per line: with a line height of 20 and a
    // spacing of 2, a text of two lines is 20 + 22 = 42 high.
    size.y = f->m_lineHeight;
    int sum = 0, widest = 0;
    wchar_t previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (isBreak(c)) {
            widest = std::max(widest, sum);
            size.y += f->m_lineHeight + vertical;
            // CR LF, in either order, is one break, while two equal characters are two. PrintText
            // steps over breaks in the same way, so measured and drawn lines agree.
            if (i + 1 < text.size() && isBreak(text[i + 1]) && text[i + 1] != c)
                ++i;
            sum = 0;
            previous = 0;
            continue;
        }
        // Zero marks the start of a line, where no spacing is due; spacing lies between two
        // letters.
        if (previous != 0)
            sum += f->GetCharSpacing(c, previous);
        sum += f->GetLetter(c).advance;
        previous = c;
    }
    size.x = std::max(widest, sum);
}

void TCFont::GetTextDimension(const std::vector<wxString>& lines, wxPoint& size) const {
    size = wxPoint(0, 0);
    const int vertical = m_self.GetInt(FontField::VerticalLetterSpacing);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            size.y += vertical;
        // Starts at zero for each line, because the call below may leave it unchanged and the
        // previous line would then count twice.
        wxPoint one(0, 0);
        GetTextDimension(lines[i], one);
        size.x = std::max(size.x, one.x);
        size.y += one.y;
    }
}

// This is the distance from one line to the next, with the vertical spacing included. It is 0 when
// the link cannot be resolved.
int TCFont::GetLineHeight() const {
    const TCFont* f = Resolve();
    if (!f)
        return 0;
    const int base = f->m_trueType ? (f->m_ttf ? f->m_ttf->lineHeight : 0) : f->m_lineHeight;
    return base + f->m_self.GetInt(FontField::VerticalLetterSpacing);
}

// ---------------------------------------------------------------- line splitting

void TCFont::SplitIntoLines(const wxString& text, std::vector<wxString>& lines, int maxWidth, bool keepSpace) const {
    // Pieces are added to whatever lines already holds, and the rest after the last cut is added
    // even when empty, so an empty text gives one empty line. A maxWidth of -1 breaks at line
    // breaks only. Nothing is added when the font cannot be resolved.
    const TCFont* f = Resolve();
    if (!f)
        return;
    // A linked font drops the trailing space whatever the caller asked for.
    if (f != this)
        keepSpace = false;
    if (f->m_trueType) {
        TFreetypeFont* ttf = f->m_ttf;
        const std::string bytes = text.mb_str();
        const char* base = bytes.data();
        const char* end = base + bytes.size();
        size_t lineStart = 0;
        auto append = [&](size_t from, size_t to) { lines.push_back(wxString(base + from, to - from)); };
        if (maxWidth == -1) {
            const char* p = base;
            while (p < end) {
                const size_t o = size_t(p - base);
                const int c = decode_utf8_next_char(&p, end);
                if (ttf)
                    ttf->GetChar(unsigned(c));
                if (c == 10 || c == 13) {
                    append(lineStart, o);
                    lineStart = size_t(p - base);
                }
            }
            append(lineStart, bytes.size());
            return;
        }
        long sum = 0;
        long lastSpace = -1;
        const char* p = base;
        while (p < end) {
            const size_t o = size_t(p - base);
            const int c = decode_utf8_next_char(&p, end);
            sum += (ttf ? ttf->GetChar(unsigned(c))->advance + ttf->letterSpacing : 0);
            // Reaching the limit exactly already breaks the line. The cut goes back to the last
            // space, and the letters after it are measured again for the next line. A word without
            // a space before it is not cut, however long it is.
            if (sum >= maxWidth && lastSpace >= 0) {
                append(lineStart, size_t(lastSpace) + (keepSpace ? 1 : 0));
                lineStart = size_t(lastSpace) + 1;
                p = base + lineStart;
                sum = 0;
                // Forgetting the space means the next cut needs a new one further on, so the loop
                // moves forward.
                lastSpace = -1;
            } else if (c == 10 || c == 13) {
                append(lineStart, o);
                lineStart = size_t(p - base);
                sum = 0;
                lastSpace = -1;
            } else if (c == 32) {
                lastSpace = long(o);
            }
        }
        append(lineStart, bytes.size());
        return;
    }
    // Wraps as above, but works on characters and adds the kerning between them; keepSpace has no
    // effect here.
    size_t lineStart = 0, i = 0;
    long sum = 0, lastSpace = -1;
    wchar_t previous = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (previous != 0)
            sum += f->GetCharSpacing(c, previous);
        sum += f->GetLetter(c).advance;
        // With letters and spaces 10 wide, no spacing and a limit of 50, "ab cdefg" reaches 50 at
        // the d. The line "ab" is stored, and measuring resumes at the c with a sum of 0.
        if (maxWidth != -1 && sum >= maxWidth && lastSpace >= 0) {
            lines.push_back(text.substr(lineStart, size_t(lastSpace) - lineStart));
            lineStart = i = size_t(lastSpace) + 1;
            sum = 0;
            previous = 0;
            lastSpace = -1;
            continue;
        }
        ++i;
        if (isBreak(c)) {
            lines.push_back(text.substr(lineStart, i - 1 - lineStart));
            if (i < text.size() && isBreak(text[i]))
                ++i;
            lineStart = i;
            sum = 0;
            previous = 0;
            lastSpace = -1;
        } else if (c == 32) {
            lastSpace = long(i - 1);
            previous = 32;
        } else {
            previous = c;
        }
    }
    lines.push_back(text.substr(lineStart));
}

// Both the switch and the width are read from this font, even when it links to another one that
// does the measuring. With automatic breaking off, -1 leaves just the breaks in the text.
void TCFont::PerformAutoLineBreak(const wxString& text, std::vector<wxString>& lines, bool keepSpace) const {
    const int width = m_self.GetBool(FontField::AutoLineBreak) ? m_self.GetInt(FontField::LineWidth) : -1;
    SplitIntoLines(text, lines, width, keepSpace);
}

// ---------------------------------------------------------------- printing

void TCFont::PrintText(const TMatrix3& matrix, const wxString& text, TextAlignmentEnum align, const wxPoint& pos,
                       float alpha, int color, bool useMatrix) {
    // Starts as the caller's colour and is overwritten by Resolve if there is a link; a linked
    // font ignores the colour passed in.
    int linkColor = color;
    const TCFont* cf = Resolve(&linkColor);
    if (!cf)
        return;
    // Printing changes the resolved font: it may load the letter texture, and it sets colour and
    // alpha on the glyph font.
    TCFont* f = const_cast<TCFont*>(cf);
    const bool linked = f != this;
    if (linked)
        color = linkColor;
    float px = float(pos.x), py = float(pos.y);
    const TMatrix3* pass = &matrix;
    // Here the position is transformed at once and no matrix is passed on, so that the matrix is
    // not applied a second time by the renderer.
    if (linked || !useMatrix) {
        const TVector3D v = matrix * TVector3D(px, py, 1);
        px = v.x;
        py = v.y;
        pass = nullptr;
    }
    if (f->m_trueType) {
        TFreetypeFont* ttf = f->m_ttf;
        if (!ttf)
            return;
        const bool queue = RenderTextAtFullSize && TBrennac::IsBrnPlayerMode();
        // -1 stands for the font's own colour, which the glyph font already holds between calls.
        if (color != -1)
            ttf->textColor = color;
        ttf->alpha = alpha;
        const std::string utf8 = text.mb_str();
        const int w = ttf->StringLengthShaped(utf8.data(), utf8.data() + utf8.size());
        float x = px;
        if (align == eAlignRight)
            x = px - float(w);
        else if (align == eAlignCentered)
            x = px - float(w / 2);
        if (queue) {
            SFontDraw d;
            // The flag is false when the position has been transformed above; DrawFullSizeText
            // then ignores the stored matrix.
            d.useMatrix = !linked && useMatrix;
            d.color = color;
            d.alpha = alpha;
            d.x = px;
            d.y = py;
            d.align = align;
            d.matrix = matrix;
            // The queue keeps a plain pointer, so the font must live until DrawFullSizeText has
            // run.
            d.font = f;
            d.text = text;
            d.positions.emplace_back(x, py);
            fullSizeDrawList.push_back(std::move(d));
        } else {
            ttf->RenderString(x, py, utf8, 1.0f, nullptr, false, pass, nullptr, 0);
        }
        // The glyph font is shared by later prints, so the colour is put back. Alpha is set anew
        // by each print and needs no such step.
        ttf->textColor = f->m_self.GetInt(FontField::Color);
        return;
    }
    // Must come before the letters are read, since it replaces their rectangles and sets their
    // offsets.
    f->EnsureSpriteLoaded();
    const int vertical = f->m_self.GetInt(FontField::VerticalLetterSpacing);
    // Line widths for the alignment.
    std::vector<int> widths;
    int block = 0;
    // Left-aligned text needs no widths, so measuring is skipped and width() gives 0.
    if (align != eAlignLeft) {
        wxPoint all(0, 0);
        f->GetTextDimension(text, all);
        block = all.x;
        size_t start = 0;
        // Runs one step past the end so that the last line is measured too. It has to split lines
        // exactly as the draw loop below does, which takes the widths by line number.
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || isBreak(text[i])) {
                wxPoint one(0, 0);
                f->GetTextDimension(text.substr(start, i - start), one);
                widths.push_back(one.x);
                if (i + 1 < text.size() && isBreak(text[i + 1]) && text[i + 1] != text[i])
                    ++i;
                start = i + 1;
            }
    }
    size_t line = 0;
    auto width = [&](size_t l) { return l < widths.size() ? widths[l] : 0; };
    float x = float(GetTextStartPos(align, int(px), width(0), block));
    float y = py;
    wchar_t previous = 0;
    if (graphics)
        graphics->BeginBatch();
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (isBreak(c)) {
            if (i + 1 < text.size() && isBreak(text[i + 1]) && text[i + 1] != c)
                ++i;
            y += float(f->m_lineHeight + vertical);
            x = float(GetTextStartPos(align, int(px), width(++line), block));
            previous = 0;
            continue;
        }
        const TLetter letter = f->GetLetter(c);
        if (previous != 0)
            x += float(f->GetCharSpacing(c, previous));
        // Spaces and letters without a picture move x on but draw nothing.
        if (letter.code != 32 && letter.rect.width > 0 && graphics) {
            f->m_picture->SetPosition(wxPoint(int(x + float(letter.xOffset)), int(y + float(letter.yOffset))));
            // A colour of -1 is passed as 0xFFFFFFFF by the cast.
            f->m_picture->DrawWithSrcRect(letter.rect, alpha, static_cast<unsigned>(color));
        }
        x += float(letter.advance);
        previous = c;
    }
    if (graphics)
        graphics->FinishBatch();
}

// Prints lines that are already split. lineWidths belongs to lines by index, and a missing width
// counts as 0. With onlyLine other than -1 just that line is shown.
void TCFont::PrintTextLines(const TMatrix3& matrix, const std::vector<wxString>& lines,
                            const std::vector<int>& lineWidths, TextAlignmentEnum align, const wxPoint& pos,
                            float alpha, int color, bool clampToScreen, bool useMatrix, std::vector<FXTag*>* tags,
                            std::vector<int>* lineOffsets, int onlyLine) {
    int linkColor = color;
    const TCFont* cf = Resolve(&linkColor);
    if (!cf)
        return;
    TCFont* f = const_cast<TCFont*>(cf);
    if (f != this)
        color = linkColor;
    float px = float(pos.x), py = float(pos.y);
    const TMatrix3* pass = &matrix;
    if (!useMatrix) {
        const TVector3D v = matrix * TVector3D(px, py, 1);
        px = v.x;
        py = v.y;
        pass = nullptr;
    }
    // Shifts the anchor until each line fits the screen. On a screen 800 wide, a centered line of
    // 300 at x = 700 would end at 850, so x becomes 650. The left edge is tested last and wins: a
    // line wider than the screen starts at 0 and runs out on the right.
    if (textMatrix.size() == 9 && matricesActive && clampToScreen && !lineWidths.empty() && graphics) {
        const float W = float(graphics->GetWidth()), H = float(graphics->GetHeight());
        for (int w0 : lineWidths) {
            const float w = float(w0);
            if (align == eAlignLeft) {
                if (px + w > W)
                    px = W - w;
                if (px < 0)
                    px = 0;
            } else if (align == eAlignRight) {
                if (px > W)
                    px = W;
                if (px - w < 0)
                    px = w;
            } else if (align == eAlignCentered) {
                const float h = w * 0.5f;
                if (px + h > W)
                    px = W - h;
                if (px - h < 0)
                    px = h;
            }
            // Text above the screen is moved down to 0, and text starting below it is moved up to
            // one line height above the bottom.
            py = std::max(0.0f, py);
            if (py > H)
                py = H - float(f->GetLineHeight());
        }
    }
    const int block = lineWidths.empty() ? 0 : *std::max_element(lineWidths.begin(), lineWidths.end());
    const int vertical = f->m_self.GetInt(FontField::VerticalLetterSpacing);
    auto widthOf = [&](size_t i) { return i < lineWidths.size() ? lineWidths[i] : 0; };
    if (f->m_trueType) {
        TFreetypeFont* ttf = f->m_ttf;
        if (!ttf)
            return;
        SFontDraw* record = nullptr;
        if (RenderTextAtFullSize && TBrennac::IsBrnPlayerMode()) {
            SFontDraw d;
            d.useMatrix = useMatrix;
            d.color = color;
            d.alpha = alpha;
            d.x = px;
            d.y = py;
            d.block = true;
            d.lines = lines;
            if (lineOffsets)
                d.lineOffsets = *lineOffsets;
            // The tags are converted now, so the queued entry does not depend on the caller's tag
            // pointers.
            d.regions = TagsToRegions(tags);
            d.align = align;
            d.matrix = matrix;
            d.font = f;
            d.onlyLine = onlyLine;
            fullSizeDrawList.push_back(std::move(d));
            // Points into the vector and stays valid because nothing is added to the queue before
            // the loop below has finished.
            record = &fullSizeDrawList.back();
        }
        if (color != -1)
            ttf->textColor = color;
        ttf->alpha = alpha;
        std::vector<region> regions = TagsToRegions(tags);
        float y = py;
        for (size_t i = 0; i < lines.size(); ++i) {
            const int offset = (lineOffsets && i < lineOffsets->size()) ? (*lineOffsets)[i] : 0;
            const int x = GetTextStartPos(align, int(px), widthOf(i), block);
            const bool selected = onlyLine == -1 || onlyLine == int(i);
            // Positions are recorded for unselected lines as well, because DrawFullSizeText pairs
            // positions and lines by index.
            if (record)
                record->positions.emplace_back(float(x), y);
            else if (selected)
                ttf->RenderString(float(x), y, lines[i].mb_str(), 1.0f, nullptr, true, pass, &regions, offset);
            // Just the shown lines take up height, so a single chosen line appears at the top
            // position and not at its place in the block.
            if (selected)
                y += float(ttf->lineHeight + vertical);
        }
        ttf->textColor = f->m_self.GetInt(FontField::Color);
        return;
    }
    f->EnsureSpriteLoaded();
    if (graphics)
        graphics->BeginBatch();
    int y = int(py);
    for (size_t i = 0; i < lines.size(); ++i) {
        float x = float(GetTextStartPos(align, int(px), widthOf(i), block));
        const bool selected = onlyLine == -1 || onlyLine == int(i);
        wchar_t previous = 0;
        for (wchar_t c : lines[i]) {
            const TLetter letter = f->GetLetter(c);
            if (previous != 0)
                x += float(f->GetCharSpacing(c, previous));
            if (letter.code != 32 && selected && letter.rect.width > 0 && graphics) {
                f->m_picture->SetPosition(wxPoint(int(x) + letter.xOffset, y + letter.yOffset));
                f->m_picture->DrawWithSrcRect(letter.rect, alpha, static_cast<unsigned>(color));
            }
            x += float(letter.advance);
            previous = c;
        }
        if (selected)
            y += f->m_lineHeight + vertical;
    }
    if (graphics)
        graphics->FinishBatch();
}

// ---------------------------------------------------------------- full size

void TCFont::DrawFullSizeText() {
    // Does the drawing that the print methods put off. Without a viewport or render width nothing
    // is drawn, but the queue is still emptied and the cached fonts still age.
    if (graphics && !graphics->viewports.empty() && !graphics->renderWidths.empty() && graphics->renderWidths[0] > 0) {
        const wxRect vp = graphics->viewports[0];
        // The enlargement from game to window pixels: a viewport 1920 wide and a render width of
        // 640 give 3.
        const float k = float(vp.width) / float(graphics->renderWidths[0]);
        TMatrix3 M;
        const float m[9] = {k, 0, 0, 0, k, 0, float(vp.x), float(vp.y), 1};
        std::copy_n(m, 9, M.m);
        // The projection is kept and put back after the loop, so that drawing the queue leaves it
        // unchanged for what follows.
        const TMatrix4 saved = graphics->projection;
        for (SFontDraw& d : fullSizeDrawList) {
            TCFont* F = d.font;
            if (!F || k <= 0)
                continue;
            const TBrnObjRef& fo = F->m_self;
            // "%s_%g_%s_%g": font file, scaled size, border flag, border size.
            char numbers[64];
            // The size goes in after scaling, so a resized viewport leads to new fonts while the
            // old ones age out of the cache.
            std::snprintf(numbers, sizeof numbers, "_%g_%s_%g", double(fo.GetFloat(FontField::Size) * k),
                          fo.GetBool(FontField::Border) ? "y" : "n", double(fo.GetFloat(FontField::BorderSize)));
            const std::string key = fo.GetPath(FontField::TrueTypePath).GetFullPath().mb_str() + numbers;
            SFullSizeFont* entry = nullptr;
            for (SFullSizeFont& e : fullSizeFonts)
                if (e.key == key) {
                    entry = &e;
                    break;
                }
            if (!entry) {
                auto font = std::make_unique<TFreetypeFont>();
                // On failure this text is left out; no entry is stored, so the next text with the
                // same key tries again.
                if (!F->createTrueType(*font, fo, k)) {
                    BRN_LOG(0, L"Failed to create Freetype font '%s' (id: %d) with font file '%s'", nameOf(fo),
                            fo.GetId().nr, fo.GetPath(FontField::TrueTypePath).GetFullPath());
                    continue;
                }
                font->shadowOffset = fo.GetPoint(FontField::ShadowOffset);
                font->letterSpacing = fo.GetInt(FontField::LetterSpacing);
                F->measureReference(*font);
                TBList subs;
                fo.GetLinks(FontField::Subtypes, eTypeOrder(0), subs);
                for (TBrennacObject* s : subs) {
                    auto* sub = new TFreetypeFont();
                    F->createTrueType(*sub, TBrnObjRef(s), k);
                    font->AddSubtype(sub);
                }
                fullSizeFonts.push_back(SFullSizeFont{std::move(font), key, 0});
                // Taken after the push, since growing the vector may move its elements.
                entry = &fullSizeFonts.back();
            }
            // Marks the font as used in this call, which restarts its ageing.
            entry->age = 0;
            TFreetypeFont& T = *entry->font;
            if (d.color != -1)
                T.textColor = d.color;
            T.alpha = d.alpha;
            // The glyphs are made k times larger, drawn at scale / k and enlarged by the matrix
            // again. With size 20, k = 3 and scale 1, they are created at 60, reduced to 20 and
            // shown at 60, so their full detail reaches the window.
            const TMatrix3 matrix = d.useMatrix ? d.matrix * M : M;
            // Shifts y by -1.1 line heights in unscaled units: a line height of 60 with k = 3
            // gives 60 / 3 * -1.1 = -22.
            const float c = float(double(T.lineHeight) / k * -1.1);
            if (d.block) {
                for (size_t i = 0; i < d.lines.size() && i < d.positions.size(); ++i) {
                    const int offset = i < d.lineOffsets.size() ? d.lineOffsets[i] : 0;
                    if (d.onlyLine == -1 || d.onlyLine == int(i))
                        T.RenderString(d.positions[i].first, d.positions[i].second + c, d.lines[i].mb_str(),
                                       d.scale / k, nullptr, true, &matrix, &d.regions, offset);
                }
            } else if (!d.positions.empty()) {
                T.RenderString(d.positions[0].first, d.positions[0].second + c, d.text.mb_str(), d.scale / k, nullptr,
                               false, &matrix, nullptr, 0);
            }
            T.textColor = fo.GetInt(FontField::Color);
        }
        graphics->projection = saved;
    }
    // Happens in every case, or the queue would grow with each print while there is no viewport.
    fullSizeDrawList.clear();
    // A font used in this call goes from 0 to 1 and is removed by the 499th further call in a row
    // without use. After an erase the index stays, because the next entry has moved into its
    // place.
    for (size_t i = 0; i < fullSizeFonts.size();) {
        if (++fullSizeFonts[i].age >= 500)
            fullSizeFonts.erase(fullSizeFonts.begin() + long(i));
        else
            ++i;
    }
}

// ---------------------------------------------------------------- manager

TFontManager::~TFontManager() {
    // The manager owns the fonts from Initialize as well as those added by SetCurrentFont. Their
    // order does not matter here, since a font's destructor does not touch other fonts.
    for (TCFont* f : m_fonts)
        delete f;
}

// Adds one font per object and maps its number to its position; a null object goes under -1. If a
// number occurs twice, the later font is the one found. Positions stay valid because fonts are not
// removed before the manager is destroyed.
void TFontManager::Initialize(TBList& fonts) {
    for (TBrennacObject* o : fonts) {
        auto* f = new TCFont(TBrnObjRef(o), this);
        m_fonts.push_back(f);
        m_index[o ? o->GetId().nr : -1] = m_fonts.size() - 1;
    }
}

TCFont* TFontManager::GetFontByNumber(int number) const {
    auto it = m_index.find(number);
    return it == m_index.end() ? nullptr : m_fonts[it->second];
}

// A reference without an object gives null, even if a font is stored under -1.
TCFont* TFontManager::GetFont(const TBrnObjRef& font) const {
    return font.GetObjectPointer() ? GetFontByNumber(font.GetId().nr) : nullptr;
}

// m_current is SIZE_MAX when no font is chosen; the range test turns that into null, which callers
// check for.
TCFont* TFontManager::GetCurrentFont() const { return m_current < m_fonts.size() ? m_fonts[m_current] : nullptr; }

TCFont* TFontManager::GetFontAt(int index) const {
    return index >= 0 && size_t(index) < m_fonts.size() ? m_fonts[size_t(index)] : nullptr;
}

// Selects the font by its object's number. An unknown one is created and kept if create is set and
// the reference is not empty; otherwise no font is current afterwards.
void TFontManager::SetCurrentFont(const TBrnObjRef& font, bool create) {
    const int nr = font.GetObjectPointer() ? font.GetId().nr : -1;
    auto it = m_index.find(nr);
    if (it != m_index.end()) {
        m_current = it->second;
        return;
    }
    if (!create || font.IsEmpty()) {
        m_current = SIZE_MAX;
        return;
    }
    m_fonts.push_back(new TCFont(font, this));
    m_current = m_fonts.size() - 1;
    m_index[nr] = m_current;
}

// Selects by position and writes the corrected index back to the caller. With five fonts 7 becomes
// 2, and every negative index becomes 4. Without fonts the index is left as it is.
void TFontManager::SetCurrentFont(int& index) {
    if (m_fonts.empty()) {
        m_current = SIZE_MAX;
        return;
    }
    const int count = int(m_fonts.size());
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index %= count;
    m_current = size_t(index);
}

int TFontManager::GetLineHeight() const {
    const TCFont* f = GetCurrentFont();
    return f ? f->GetLineHeight() : 0;
}

void TFontManager::GetTextDimension(const wxString& text, wxPoint& size) const {
    size = wxPoint(0, 0);
    if (const TCFont* f = GetCurrentFont())
        f->GetTextDimension(text, size);
}

void TFontManager::GetTextDimension(const std::vector<wxString>& lines, wxPoint& size) const {
    size = wxPoint(0, 0);
    if (const TCFont* f = GetCurrentFont())
        f->GetTextDimension(lines, size);
}

// The colour -1 selects the font's own colour; the manager offers no other.
void TFontManager::PrintText(const TMatrix3& matrix, const wxString& text, TextAlignmentEnum align, const wxPoint& pos,
                             float alpha, bool useMatrix) {
    if (TCFont* f = GetCurrentFont(); f && !text.empty())
        f->PrintText(matrix, text, align, pos, alpha, -1, useMatrix);
}

void TFontManager::PrintTextLines(const TMatrix3& matrix, const std::vector<wxString>& lines,
                                  const std::vector<int>& lineWidths, TextAlignmentEnum align, const wxPoint& pos,
                                  float alpha, bool clampToScreen, bool useMatrix, std::vector<FXTag*>* tags,
                                  std::vector<int>* lineOffsets, int onlyLine) {
    if (TCFont* f = GetCurrentFont())
        f->PrintTextLines(matrix, lines, lineWidths, align, pos, alpha, -1, clampToScreen, useMatrix, tags, lineOffsets,
                          onlyLine);
}

void TFontManager::PerformAutoLineBreak(const wxString& text, std::vector<wxString>& lines, bool keepSpace) const {
    if (const TCFont* f = GetCurrentFont())
        f->PerformAutoLineBreak(text, lines, keepSpace);
}

// Replaces each text by its wrapped pieces in place, so the list may grow. A text that stays in
// one piece is not touched.
void TFontManager::SplitTexts(std::vector<wxString>& texts, int maxWidth) const {
    const TCFont* f = GetCurrentFont();
    if (!f)
        return;
    for (size_t i = 0; i < texts.size();) {
        std::vector<wxString> parts;
        f->SplitIntoLines(texts[i], parts, maxWidth, false);
        if (parts.size() >= 2) {
            texts.erase(texts.begin() + long(i));
            texts.insert(texts.begin() + long(i), parts.begin(), parts.end());
            // Steps over the new pieces, which have already been fitted to the width.
            i += parts.size();
        } else {
            ++i;
        }
    }
}

void TFontManager::CheckFonts() {
    for (TCFont* f : m_fonts)
        f->CheckFreetypeFont();
}

// Handles two kinds of text signal and answers with the same code, or with 0 when the signal is
// not one of them. Positions are used as given: the matrix is the identity and useMatrix is off.
void TFontManager::Signal(const TSignalData& in, TSignalData& out) {
    TMatrix3 identity;
    identity.Identity();
    if (in.code == eSignalSubtitle) {
        out.code = eSignalSubtitle;
        auto it = m_index.find(in.values[0]);
        // The subtitle's font stays current after the signal, and an unknown number leaves no font
        // chosen. The answer carries the subtitle code even then.
        m_current = it == m_index.end() ? SIZE_MAX : it->second;
        TCFont* f = GetCurrentFont();
        std::vector<wxString> lines;
        std::vector<int> widths;
        wxStringTokenizer tok(in.text1, L'\n');
        while (tok.HasMoreTokens()) {
            lines.push_back(tok.GetNextToken());
            wxPoint size(0, 0);
            // Without a font the width stays 0, which keeps widths as long as lines.
            if (f)
                f->GetTextDimension(lines.back(), size);
            widths.push_back(size.x);
        }
        const bool saved = matricesActive;
        // Switches off the screen clamping in PrintTextLines, which requires this flag, although
        // clampToScreen is passed as true. The former value is restored after printing.
        matricesActive = false;
        if (f)
            f->PrintTextLines(identity, lines, widths, eAlignCentered, in.point, 1.0f, -1, true, false, nullptr,
                              nullptr, -1);
        matricesActive = saved;
    } else if (in.code == eSignalCenteredText) {
        out.code = eSignalCenteredText;
        if (TCFont* f = GetCurrentFont(); f && !in.text1.empty())
            f->PrintText(identity, in.text1, eAlignCentered, in.point, 1.0f, -1, false);
    } else {
        out.code = 0;
    }
}
