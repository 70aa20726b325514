// Model in bands of light: as 3d_diffuse, but the diffuse factor comes from
// the ramp toonTexture and the result is opaque.
// --- vertex from mesh
// --- pixel
#version 110
#define TOON
// --- pixel from lit
