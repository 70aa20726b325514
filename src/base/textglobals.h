// Text-drawing settings that scripts change and the font layer reads.
#pragma once

#include <vector>

// The shader number scripts chose for drawing texts.
extern int fontShader;
// One effect-record index per glyph quad of the string drawn last; scripts
// may read and replace them before the next draw.
extern std::vector<int> fontShaderIndizes;
