// The built-in shaders as stage pairs: pixel stage, NUL, vertex stage.

#include <string>

#include "graphics/shaders/shaderloader.h"
#include "seeds.h"

// Turns each built-in shader whose container and both GLSL stages load into one seed, and passes
// over the others.
void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    for (int i = 0; i < g_builtinShaderCount; ++i) {
        std::string container;
        ShaderInfo ps, vs;
        if (!BuiltinShader(container, g_builtinShaders[i].name) || !LoadShader(container, "seed", "glsl", "ps", &ps) ||
            !LoadShader(container, "seed", "glsl", "vs", &vs))
            continue;
        std::string bytes = ps.code;
        // push_back adds a real zero byte; appending the literal "\0" would add nothing.
        bytes.push_back('\0');
        bytes += vs.code;
        seeds.Add(g_builtinShaders[i].name, bytes);
    }
}
