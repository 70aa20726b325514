// The graphics classes of typed scripts over the renderer: draw functions at
// the frame's three draw points, lines, blending, culling, noise, shaders,
// vertex attributes, indexed drawing, buffers, framebuffers, pictures, fonts
// and the easing of Tween.
#pragma once

#include <cstdint>

// Hands the natives to the class registration (before or after LoadZorbel).
void InstallDrawNatives();
// Lets go of the typed draw functions; the player calls it before the
// runtime is cleaned up.
void ReleaseDrawFunctions();

// The 1-based script shader index as a renderer shader; null for 0 or less
// and past the end of shader_list.
class TShader;
TShader* ScriptShader(int32_t index);

// The easing function of a script Ease value (LinearInOut outside 0..32).
using ZbEaseFunction = double (*)(double);
ZbEaseFunction ScriptEasing(int32_t ease);

// The most bytes a script buffer may hold.
constexpr int32_t kScriptBufferLimit = 256 << 20;
