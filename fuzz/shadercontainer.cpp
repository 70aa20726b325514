// links: brn_graphics
// Shader containers as game data hands them over: arbitrary bytes read as a
// container for every api and stage, and as the base64 text form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "graphics/shaders/shaderloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Half the inputs start with the magic so that sections get parsed.
    const std::string container = (size && (data[0] & 1)) ? std::string(kShaderMagic) + bytes : bytes;
    for (const char* api : {"glsl", "hlsl4", "metal"})
        for (const char* stage : {"vs", "ps"}) {
            ShaderInfo info;
            if (LoadShader(container, "fuzz", api, stage, &info)) {
                for (const auto& u : info.uniforms)
                    if (u.type != eUniformTexture && (u.offset < 0 || u.offset >= info.blockSize))
                        std::abort();
                if (info.blockSize < 0 || info.blockSize > kMaxShaderBlockUnits)
                    std::abort();
            }
        }
    std::string decoded = DecodeBase64Shader("QZCBIN" + bytes);
    if (decoded.size() > static_cast<size_t>(kMaxShaderContainerBytes))
        std::abort();
    return 0;
}
