// The toolkit's own skin and small sheets that reach every part of the
// dialect: shorthands, nesting, pseudo-classes, glyphs, gradients, variables
// and colour formulas.

#include <string>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string skin = TFuzzSeeds::ReadFile(std::string(BRN_SOURCE_DIR) + "/src/gui/skin/skin.css");
    if (!skin.empty())
        seeds.Add("skin.css", skin);
    seeds.Add("shorthands", "a { background: #ff0000 url(a.png) repeat; border: 1px solid #000; padding: 4px 2px; }");
    seeds.Add("nesting", "a { b { color: #fff; } &:hover { color: #000; } c, d:down { width: 3px; } }");
    seeds.Add("glyphs", "button glyph { width: 16px; } button glyph:checked { left: 2; } button glyph2 { top: 1; }");
    seeds.Add("vars", "button { --x: #123456; color: var(--x); background-image: linear-gradient(#fff, #000); }");
    seeds.Add("formula", "skin0 { color-formula-v: v>200?v-60:v+60; } a { color: #c8c8c8; opacity: 0.5; }");
    seeds.Add("states", "* { color: #fff; } a:hover { border-bottom: 2px #f00; } a:active { opacity: 0.2; }"
                        "a:disabled { color: #111; } b a { ninerect: 1 2 3 4; image-color: #fff #000; }");
}
