// links: brn_fonts
// Game fonts from game data. The first byte picks the kind: even, a TrueType
// font file (size from the byte's upper bits) measured and laid out with a
// text; odd, a bitmap font whose alphabet, kerning text, letter rectangles
// (8 bytes each) and measured text come as parts separated by NUL bytes.
// Caret positions stay inside the line; nothing reads past its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fonts/cfont.h"
#include "fonts/font.h"
#include "fuzzscratch.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The parts of s between NUL bytes, at most n of them (the last takes the rest).
std::vector<std::string> parts(const std::string& s, size_t n) {
    std::vector<std::string> out;
    size_t from = 0;
    while (out.size() + 1 < n) {
        const size_t nul = s.find('\0', from);
        if (nul == std::string::npos)
            break;
        out.push_back(s.substr(from, nul - from));
        from = nul + 1;
    }
    out.push_back(s.substr(from));
    out.resize(n);
    return out;
}

void measure(TCFont& font, const std::string& text) {
    const wxString wide(text);
    wxPoint size;
    font.GetTextDimension(wide, size);
    std::vector<wxString> lines;
    font.SplitIntoLines(wide, lines, 120, false);
    for (size_t i = 0; i < wide.size() && i < 64; ++i)
        font.GetCharWidth(wide[i]);
    TFreetypeFont* ttf = font.GetFreetypeFont();
    if (!ttf || !ttf->IsLoaded())
        return;
    const std::string mixed = text + " ab \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\ncd";
    ttf->StringLength(mixed);
    ttf->StringLengthShaped(mixed.data(), mixed.data() + mixed.size());
    for (int x : {-3, 0, 5, 40, 400})
        check(ttf->GetCharAtPixel(mixed, 0, mixed.size(), x) <= mixed.size());
    std::vector<int> edges;
    for (size_t i = 0; i <= mixed.size(); i += 3)
        ttf->GetPixelAtChar(mixed, 0, mixed.size(), int(i), &edges);
    ttf->RenderString(0, 0, mixed, 1.0f, nullptr, false, nullptr, nullptr, 0);
}

struct Game {
    Game() { wxLog::SetLogLevel(-1); }
    TBrennacGame db;
    TFontManager manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game game;
    if (size < 1 || size > (1 << 20))
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    TBrnObjRef object = game.db.CreateObject(eFonts, TBrnObjRef(), -1, true);
    TBrennacObject* o = object.GetObjectPointer();
    o->SetValue(FontField::VerticalLetterSpacing, 0);
    o->SetValue(FontField::LetterSpacing, int(data[0] >> 5) - 2);
    std::string text;
    if ((data[0] & 1) == 0) {
        // Two bytes of text length, the text, then the font file.
        if (rest.size() < 2)
            return 0;
        const size_t n = std::min<size_t>(rest.size() - 2, size_t(uint8_t(rest[0])) | size_t(uint8_t(rest[1])) << 8);
        text = rest.substr(2, n);
        static const std::string path = brnFuzzScratchPath("gamefonts", ".ttf");
        const std::string file = rest.substr(2 + n);
        if (!brnFuzzWriteFile(path, file.data(), file.size()))
            return 0;
        o->SetValue(FontField::TrueType, true);
        o->SetValue(FontField::TrueTypePath, wxFileName(wxString(path)));
        o->SetValue(FontField::Size, float(1 + (data[0] >> 1)));
    } else {
        const std::vector<std::string> p = parts(rest, 4);
        std::vector<wxRect> rects;
        for (size_t i = 0; i + 8 <= p[2].size() && rects.size() < 512; i += 8) {
            auto v = [&](size_t k) { return int(int16_t(uint8_t(p[2][i + k]) | uint8_t(p[2][i + k + 1]) << 8)); };
            rects.push_back(wxRect(v(0), v(2), v(4), v(6)));
        }
        o->SetValue(FontField::TrueType, false);
        o->SetValue(FontField::Letters, rects);
        o->SetValue(FontField::Alphabet, wxString(p[0]));
        o->SetValue(FontField::Kerning, wxString(p[1]));
        o->SetValue(FontField::SpaceWidth, int(data[0] >> 1));
        text = p[3];
    }
    {
        TCFont font(object, &game.manager);
        measure(font, text);
    }
    object.Remove();
    return 0;
}
