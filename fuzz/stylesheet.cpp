// links: brn_gui
// Style sheets: any text parses in bounded time and memory; the rules it
// gives are matched, applied to looks, animated between states and drawn
// (into no renderer) without reading past what a value holds.
#include <cstdint>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "gui/component.h"
#include "gui/skinmanager.h"

namespace {

class Box : public Component, public CssSkinnedObject {
public:
    explicit Box(const char* dom) : Component(dom) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::SetLogLevel(-1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    cssStylesheet.Clear();
    attribCache.clear();
    cssStylesheet.parse(text);
    // Fonts and pictures would open files the input names: not here.
    for (CSSParser::rule& r : cssStylesheet.rules)
        for (CSSParser::attribute& a : r.attributes)
            if (a.type == CSSParser::attrFontFamily || a.type == CSSParser::attrFontSize ||
                a.type == CSSParser::attrBackgroundImage)
                a.type = CSSParser::attrBorderRadius;
    std::vector<ColorOp> steps;
    ParseColorFunc(steps, text.substr(0, 256));
    for (CSSParser::rule& r : cssStylesheet.rules)
        for (CSSParser::attribute& a : r.attributes) {
            a.ToString();
            for (CSSParser::expression& e : a.values)
                if (e.kind == CSSParser::exColour)
                    e.colour = unsigned(ApplyFunc(int(e.colour), steps));
        }
    BaseContainer root;
    root.Resize(200, 200);
    const char* names[] = {"button", "label", "a", "glyph"};
    std::vector<Box*> boxes;
    for (const char* n : names) {
        Box* b = new Box(n);
        b->position = rect(1, 2, 50, 20);
        b->SetExtraDomName("b");
        root.AddChild(b);
        boxes.push_back(b);
    }
    root.Resize();
    for (int frame = 0; frame < 20; ++frame)
        for (Box* b : boxes) {
            b->DoFill(rect(0, 0, 50, 20), frame % 7 != 3, frame % 2 == 0, frame % 5 == 0, frame % 3 == 0);
            b->DoFill(rect(0, 0, 50, 20), true, frame % 2 == 1, false, false, frame % 4);
            b->DoGlyph(rect(0, 0, 5, 5), frame % 2 == 0);
            b->props.GetRect(rect(0, 0, 50, 20));
            b->GetCss();
        }
    std::vector<CSSParser::selector> path{{"script", 0}};
    cssStylesheet.ApplyToSelectors(path);
    cssStylesheet.ApplyToSelector(text.substr(0, 64));
    return 0;
}
