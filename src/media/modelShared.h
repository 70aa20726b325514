// What the model files share inside media: the outfit and game fields they
// read and the quad tables every model uploads into its own buffers.
#pragma once

#include <cstdint>

namespace modelshared {
// Screen quad (x, y, z, w, s, t per vertex), its six indices, and the ground
// shadow quad whose positions each Update rewrites.
extern float g_vVerticesTexcoords[24];
extern uint32_t g_vIndices[6];
extern float g_vShadowVerticesTexcoords[24];
extern float g_vShadowVertices[16];
}  // namespace modelshared
