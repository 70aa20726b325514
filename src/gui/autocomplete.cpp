/*
 * Feeds the completion list: draws its rows and turns a picked row into a key event for the
 * editor. RenderItem builds a row's text on first drawing and reuses a single type region for all
 * rows, which the constructor has to put in place.
 */
#include "gui/autocomplete.h"

#include "gui/scripteditor.h"
#include "gui/skinmanager.h"

// Indexed by ADType, as is pngImages, so the order must follow the enum.
const char* const svgImages[6] = {"autocompl/class.svg", "autocompl/enum.svg",   "autocompl/interface.svg",
                                  "autocompl/local.svg", "autocompl/method.svg", "autocompl/var.svg"};
const char* const pngImages[6] = {"autocompl/class.png", "autocompl/enum.png",   "autocompl/interface.png",
                                  "autocompl/local.png", "autocompl/method.png", "autocompl/var.png"};

namespace {
constexpr int kTypeColour = 0x666666;
constexpr int32_t kTabKey = 60;
}  // namespace

AutocompleteData::AutocompleteData(ScriptEditor* editor)
    : editor(editor), icons(SkinManager::Dpi() > 1.0f ? svgImages : pngImages) {
    region r;
    r.colour = kTypeColour;
    typeRegion.push_back(r);
}

void AutocompleteData::SelectionChanged(const std::vector<size_t>&) {
    if (!editor)
        return;
    // Only the accepting is skipped here; the editor gets the focus back either way.
    if (!suppressAccept) {
        Event tab(4);
        tab.keyCode = kTabKey;
        editor->ProcessEvent(&tab);
    }
    editor->WantsFocus();
}

void AutocompleteData::RenderItem(int row, const rect& r, CssSkinnedObject* style, bool state1, bool state2, int x,
                                  int y, GLCharBuffer& out) {
    if (row < 0 || size_t(row) >= rows.size() || !style)
        return;
    AutoCompleteStruct& item = rows[size_t(row)];
    style->DoFill(r, true, state1, state2, false, row);
    const float dpi = SkinManager::Dpi();
    if (SkinManager::instance && item.kind >= ADClass && item.kind <= ADVar)
        SkinManager::instance->DoGlyph(point(r.x + 4 * dpi, r.y + style->padding[1]), icons[item.kind], 0xFFFFFF);
    if (item.display.empty())
        item.display = item.name + " " + item.type;
    // The region is set anew for each row. For name foo and type int the text is foo int, 7 bytes,
    // and the grey region runs from 4, the i, to 8.
    typeRegion[0].start = item.name.size() + 1;
    typeRegion[0].end = item.display.size() + 1;
    if (TFreetypeFont* f = style->font) {
        f->textColor = int(style->GetTextColor());
        const size_t len = utf8Cut(item.display.data(), item.display.size(), ListBox::kMaxRowBytes);
        f->RenderString_i(float(x) + 20 * dpi, float(y), item.display.data(), item.display.data() + len, 1.0f,
                          &typeRegion, 0, &out, true, nullptr);
    }
}
