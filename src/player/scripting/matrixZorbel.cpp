#include "player/scripting/matrixZorbel.h"

#include <cstring>

#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "zorbel/runtime/ZorbelLoad.h"

namespace {

// mat4.Ortho(x, y, w, h): left edge x, right edge w, bottom edge y, top edge
// h. The renderer's matrix has the script matrix's memory order (columns of
// four floats, translation last), so it is copied as it is.
void MatOrtho(float* out, float x, float y, float w, float h) {
    const TMatrix4 m = createOrtho2D(x, w, y, h);
    static_assert(sizeof m.m == 16 * sizeof(float), "a 4x4 float matrix");
    std::memcpy(out, m.m, sizeof m.m);
}

}  // namespace

void InstallMatrixNatives() {
    static const ZbPlayerNative kNatives[] = {
        {"mat4", "Ortho", reinterpret_cast<void*>(&MatOrtho)},
    };
    static bool done = false;
    if (done)
        return;
    done = true;
    ZbAppendPlayerNatives(kNatives, 1);
}
