// Shader containers as the shader writer makes them for game data: a
// program with GLSL, HLSL and Metal sections for both stages, with an input
// layout and typed uniforms, and the same container in its base64 text form.
// The target prepends the magic to inputs whose first byte is odd ('g' is).

#include <string>

#include "graphics/shaders/shadercontainer.h"
#include "graphics/shaders/shaderloader.h"
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    ShaderInfo vs;
    vs.inputLayout = {{"POSITION", "a_position", 3, 4}, {"COLOR", "a_colour", 4, 1}, {"TEXCOORD", "a_uv", 2, 4}};
    vs.uniforms = {{"u_matrix", 0, eUniformUntyped}, {"u_tint", 16, eUniformFloat4}};
    vs.blockSize = 20;
    ShaderInfo ps;
    ps.uniforms = {{"_t_s_texture", 0, eUniformTexture}, {"u_alpha", 0, eUniformFloat}, {"u_mode", 1, eUniformInt}};
    ps.blockSize = 2;
    std::string sections;
    const char* glslVs = "attribute vec3 a_position; uniform mat4 u_matrix; void main() { gl_Position = u_matrix * "
                         "vec4(a_position, 1.0); }";
    const char* glslPs = "uniform sampler2D s_texture; uniform float u_alpha; void main() { gl_FragColor = vec4(1.0, "
                         "1.0, 1.0, u_alpha); }";
    AppendShaderSection(sections, "glsl", "vs", FormatShaderHeader(vs, true, true), glslVs);
    AppendShaderSection(sections, "glsl", "ps", FormatShaderHeader(ps, true, true), glslPs);
    AppendShaderSection(sections, "hlsl4", "vs", FormatShaderHeader(vs, true, false),
                        "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }");
    AppendShaderSection(sections, "hlsl4", "ps", FormatShaderHeader(ps, false, false),
                        "float4 main() : SV_Target { return 1; }");
    AppendShaderSection(sections, "metal", "vs", FormatShaderHeader(vs, true, true),
                        "vertex float4 vs_main() { return 0; }");
    AppendShaderSection(sections, "metal", "ps", FormatShaderHeader(ps, true, true),
                        "fragment float4 ps_main() { return 1; }");
    seeds.Add("sections", sections);
    const std::string text = EncodeBase64Shader(std::string(kShaderMagic) + sections);
    if (text.rfind(kShaderTextMagic, 0) == 0)
        seeds.Add("text", text.substr(sizeof kShaderTextMagic - 1));
}
