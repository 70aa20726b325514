/*
 * Defines the two text-drawing globals, starting at 0 and empty.
 */
#include "base/textglobals.h"

int fontShader = 0;
std::vector<int> fontShaderIndizes;
