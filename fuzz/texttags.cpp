// links: brn_fonts
// Texts and tag arguments from game data through the font layer: tag
// parsing, direction runs, run lists and effect records, measuring, caret
// positions and the layout of a string (no drawing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/textglobals.h"
#include "fonts/font.h"

namespace {

TFreetypeFont* font() {
    static TFreetypeFont* f = [] {
        auto* made = new TFreetypeFont();
        made->CreateFont(wxString("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 14, 0xffffff, true, 1.0f, 0, true,
                         wxPoint(1, 1), 0);
        return made;
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 4096)
        return 0;
    // First bytes: tag range and units; the rest: the text.
    const int start = data[0] % 16, length = data[1] % 32;
    const int unit = data[2] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    const wxString wide(text);

    const std::vector<wxString> args = wide.Split(L' ');

    ColorTag colour;
    TransitionTag transition;
    EffectTag effect;
    FXTag* tags[] = {&colour, &transition, &effect};
    for (FXTag* t : tags) {
        t->start = start;
        t->end = start + length;
        t->coveredText = wide.substr(0, size_t(length));
        t->Parse(args);
        t->unit = unit;
        t->Update(float(data[3]) / 16.0f);
    }
    std::vector<region> regions;
    for (FXTag* t : tags) {
        region r;
        r.start = size_t(t->start);
        r.end = size_t(t->end);
        t->Apply(r);
        regions.push_back(r);
    }
    itemize(wide);

    TFreetypeFont* f = font();
    if (f->IsLoaded()) {
        f->StringLengthShaped(text.data(), text.data() + text.size());
        f->StringLength(text);
        f->GetCharAtPixel(text, 0, text.size(), data[3]);
        std::vector<int> edges;
        f->GetPixelAtChar(text, 0, text.size(), int(text.size() / 2), &edges);
        f->RenderString(0, 0, text, 1.0f, nullptr, (data[2] & 4) != 0, nullptr, &regions, data[0] % 8);
        f->CheckFillRate();
    }
    return 0;
}
