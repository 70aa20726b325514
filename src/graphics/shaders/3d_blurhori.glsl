// Horizontal half of the occlusion blur: nine taps one texel of the 1024 target apart.
// --- vertex from filter
// --- pixel
#version 110
#define STEP vec2(1.0 / 1024.0, 0.0)
// --- pixel from blur9
