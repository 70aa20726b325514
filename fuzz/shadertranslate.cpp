// links: brn_graphics
// GLSL stage pairs as game shaders hand them to the translator: the input up
// to its first NUL byte is the pixel stage, the rest the vertex stage. Every
// pair that glslang accepts is written in all six targets; the Metal form
// must read back as a container with both sections.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "graphics/shaders/hlslOutput.h"
#include "graphics/shaders/shaderTranslate.h"
#include "graphics/shaders/shaderloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t split = bytes.find('\0');
    std::string fragment = bytes.substr(0, split);
    std::string vertex = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    if (vertex.find('\0') != std::string::npos)
        return 0;
    for (int target = eTargetGlslEs100; target <= eTargetGlsl450; ++target) {
        std::string out;
        if (!TranslateShader(fragment, vertex, target, out))
            return 0;
        if (target == eTargetMetal) {
            ShaderInfo ps, vs;
            if (!LoadShader(out, "fuzz", "metal", "ps", &ps) || !LoadShader(out, "fuzz", "metal", "vs", &vs))
                std::abort();
        }
    }
    return 0;
}
