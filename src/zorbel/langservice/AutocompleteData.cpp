// The completion list's rows: icon, name and grey type text per row, and a
// click that accepts the row.

#include "zorbel/langservice/AutocompleteData.h"

#include <cctype>

#include "gui/scripteditor.h"
#include "gui/skinmanager.h"

// Supplies the rows of a completion list, draws them and turns a change of selection into an
// accept. Both image tables follow the order of ADType, so a row's kind indexes either, and the
// constructor picks one by screen scale. It also creates the one text region that RenderItem
// rewrites for each row just before rendering its text.
const char* const svgImages[6] = {"autocompl/class.svg", "autocompl/enum.svg",   "autocompl/interface.svg",
                                  "autocompl/local.svg", "autocompl/method.svg", "autocompl/var.svg"};
const char* const pngImages[6] = {"autocompl/class.png", "autocompl/enum.png",   "autocompl/interface.png",
                                  "autocompl/local.png", "autocompl/method.png", "autocompl/var.png"};

AutocompleteData::AutocompleteData(ScriptEditor* e) : editor(e), icons(SkinManager::Dpi() > 1.0f ? svgImages : pngImages) {
  region r;
  r.colour = 0x666666;
  r.subfont = -1;
  typeRegion.push_back(r);
}

// Accepting means handing the editor a made-up Tab key-up, so it takes the path of the editor's
// own events. With suppressAccept set, the selection can change without that, and the editor still
// gets the focus.
void AutocompleteData::SelectionChanged(const std::vector<size_t>&) {
  if (!editor) return;
  if (!suppressAccept) {
    Event tab(evKeyUp);
    tab.keyCode = keyTab;
    editor->ProcessEvent(&tab);
  }
  editor->WantsFocus();
}

void AutocompleteData::RenderItem(int row, const rect& r, CssSkinnedObject* style, bool state1, bool state2, int x,
                                  int y, GLCharBuffer& out) {
  if (row < 0 || static_cast<size_t>(row) >= rows.size() || !style) return;
  AutoCompleteStruct& item = rows[static_cast<size_t>(row)];
  const float dpi = SkinManager::Dpi();
  style->DoFill(r, true, state1, state2, false, row);
  if (SkinManager::instance && item.kind >= 0 && item.kind < 6)
    SkinManager::instance->DoGlyph(point(r.x + 4 * dpi, r.y + style->padding[1]), icons[item.kind], 0xffffff);
  // Built on first drawing and kept: name "foo" and type "int" give "foo int", with the region
  // from 4 to 8.
  if (item.display.empty()) item.display = item.name + " " + item.type;
  typeRegion[0].start = item.name.size() + 1;
  typeRegion[0].end = item.display.size() + 1;
  if (style->font)
    style->font->RenderString_i(float(x) + 20 * dpi, float(y), item.display.data(),
                                item.display.data() + item.display.size(), 1.0f, &typeRegion, 0, &out, false, nullptr);
}

// Names that differ only in case are equivalent here, neither being less. The casts matter because
// toupper is undefined for negative char values.
bool RowNameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::toupper(static_cast<unsigned char>(a[i]));
    const int y = std::toupper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}
