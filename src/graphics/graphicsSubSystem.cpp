/*
 * Defines the backend and held-draws pointers, both null at start, and CompileFromCode's failing
 * default.
 */
#include "graphics/graphicsSubSystem.h"

#include "base/wxlog.h"

TGraphicsSubSystem* g_subSys = nullptr;
void (*g_heldDraws)() = nullptr;

bool TShader::CompileFromCode(const char*, const char*, const char*, const char**) {
    BRN_LOG(0, L"SubSystem doesn't support runtime shaders");
    return false;
}
