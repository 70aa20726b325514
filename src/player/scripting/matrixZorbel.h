// The matrix natives of typed scripts that need the renderer: the 2D
// orthographic projection of the active graphics backend.
#pragma once

// Hands the natives to the class registration (before or after LoadZorbel).
void InstallMatrixNatives();
