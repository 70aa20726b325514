// The shader source emitter and the GLSL front-end driver: golden texts of
// small stage pairs in the six targets, reflection and packing, the mended
// forms, and every built-in shader in every target (the GLSL targets checked
// by glslangValidator).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <glslang/Include/InfoSink.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <unistd.h>

#include "graphics/shaders/hlslOutput.h"
#include "graphics/shaders/shaderTranslate.h"
#include "graphics/shaders/shaderloader.h"
#include "testutil/capturedlog.h"

namespace {

struct Sections {
    ShaderInfo ps, vs;
    std::string psSource, vsSource;  // the source text of each section
    std::string psHeader, vsHeader;  // the reflection text of each section
};

// Splits a container into its two sections' reflection and source texts.
bool Split(const std::string& container, const char* api, Sections& out) {
    if (container.compare(0, 6, "QZBIN\n") != 0)
        return false;
    size_t pos = 6;
    while (pos < container.size()) {
        auto field = [&]() {
            size_t end = container.find(';', pos);
            std::string f = container.substr(pos, end - pos);
            pos = end + 1;
            return f;
        };
        std::string a = field(), stage = field();
        size_t n = std::stoul(field());
        std::string header = container.substr(pos, n);
        pos += n;
        size_t l = std::stoul(field());
        std::string code = container.substr(pos, l);
        pos += l;
        if (a != api)
            return false;
        (stage == "ps" ? out.psSource : out.vsSource) = code;
        (stage == "ps" ? out.psHeader : out.vsHeader) = header;
    }
    return LoadShader(container, "test", api, "ps", &out.ps) && LoadShader(container, "test", api, "vs", &out.vs);
}

Sections Translate(const std::string& fs, const std::string& vs, int target) {
    std::string out;
    EXPECT_TRUE(TranslateShader(fs, vs, target, out)) << out;
    Sections s;
    EXPECT_TRUE(Split(out, target == eTargetMetal ? "metal" : "glsl", s)) << out;
    return s;
}

// glslangValidator's verdict on stage sources, in one run: the log and the
// sources of the failing ones ("" when it accepts all). Each source is named
// with its extension ("frag" or "vert").
std::string Validate(const std::vector<std::pair<std::string, std::string>>& sources) {
    static int serial = 0;
    std::vector<std::string> paths;
    std::string cmd = "glslangValidator";
    for (const auto& [source, stage] : sources) {
        std::string path = "emit_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + "." + stage;
        std::ofstream(path) << source;
        paths.push_back(path);
        cmd += " " + path;
    }
    cmd += " 2>&1";
    std::string log;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "cannot run glslangValidator";
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        log += buf;
    int rc = pclose(p);
    std::string failing;
    for (size_t i = 0; i < paths.size(); ++i) {
        // The validator names every file; errors follow the name of a failing one.
        size_t at = log.find(paths[i] + "\nERROR");
        if (at != std::string::npos)
            failing += "--- " + paths[i] + ":\n" + sources[i].first;
        std::remove(paths[i].c_str());
    }
    return rc == 0 ? std::string() : log + failing;
}

std::string Validate(const std::string& source, const char* stage) { return Validate({{source, stage}}); }

// glslang's HLSL front end on an emitted shader model 3 or 4 stage (entry
// "main"; shader model 3 samplers read as DirectX 9 combos): "" when it
// parses, else the log and the source. The front end is in the library the
// translator links, so no process is started per stage.
std::string ValidateHlsl(const std::string& source, bool fragment, bool dx9) {
    EShLanguage stage = fragment ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(stage);
    const char* text = source.c_str();
    shader.setStrings(&text, 1);
    shader.setEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules |
                                             (dx9 ? int(EShMsgHlslDX9Compatible) : 0));
    glslang::TShader::ForbidIncluder includer;
    if (shader.parse(GetDefaultResources(), 100, ENoProfile, false, false, messages, includer))
        return "";
    return std::string(shader.getInfoLog()) + source;
}

const char* kPlainVs = R"(#version 110
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
varying vec2 v_uv;
void main() {
    v_uv = uv;
    gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
)";

const char* kPlainFs = R"(#version 110
uniform sampler2D texel;
uniform vec4 color;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(texel, v_uv) * color;
}
)";

}  // namespace

TEST(ShaderEmit, MetalPairGoldenText) {
    Sections s = Translate(kPlainFs, kPlainVs, eTargetMetal);
    EXPECT_EQ(s.psHeader, "#_t_texel;0;5;color;0;4;#size;4;");
    EXPECT_EQ(s.vsHeader, "position;2;4;POSITION;uv;2;4;TEXCOORD;#mvp_mat;0;0;#size;16;");
    EXPECT_EQ(s.psSource, "//metal\n#include <metal_stdlib>\n#include <metal_common>\nusing namespace metal;\n\n"
                          "\n//Constant Layout:\n//size 4\n"
                          "struct Constants\n{\n  float4 color;\n};\n"
                          "\nstruct PS_INPUT\n{\n  float4 Position [[position]];\n  float2 v_uv;\n};\n\n"
                          "fragment float4 fs_func(PS_INPUT input [[stage_in]],\n"
                          "    constant Constants &constants [[buffer(2)]],\n"
                          "  texture2d<float, access::sample> texel [[texture(0)]],\n"
                          "  sampler texel_samp [[sampler(0)]])\n"
                          "{\n  float4 outColor;\n"
                          "  outColor = (texel.sample(texel_samp, input.v_uv) * constants.color);\n"
                          "  return outColor;\n}\n");
    EXPECT_EQ(s.vsSource, "//metal\n#include <metal_stdlib>\n#include <metal_common>\nusing namespace metal;\n\n"
                          "//Input Layout:\n//float2 positionPOSITION\n//float2 uvTEXCOORD\n"
                          "\n//Constant Layout:\n//size 16\n"
                          "struct Constants\n{\n  float4x4 mvp_mat;\n};\n"
                          "\nstruct VS_INPUT\n{\n  packed_float2 position;\n  packed_float2 uv;\n};\n"
                          "struct VS_OUTPUT\n{\n  float4 Position [[position]];\n  float2 v_uv;\n};\n\n"
                          "vertex VS_OUTPUT vs_func(device const VS_INPUT *input [[buffer(0)]],\n"
                          "    constant Constants &constants [[buffer(1)]],\n"
                          "  uint mv_vertexId [[vertex_id]])\n"
                          "{\n  VS_OUTPUT output;float2 position = input[mv_vertexId].position;\n"
                          "  float2 uv = input[mv_vertexId].uv;\n"
                          "    output.v_uv = uv;\n"
                          "  output.Position = (constants.mvp_mat * float4(position, 0.000000, 1.000000));\n"
                          "  return output;\n}\n");
    // The reader takes the layout the backend uses.
    ASSERT_EQ(s.vs.inputLayout.size(), 2u);
    EXPECT_EQ(s.vs.inputLayout[1].semantic, "TEXCOORD");
    EXPECT_EQ(s.vs.blockSize, 16);
    ASSERT_EQ(s.ps.uniforms.size(), 2u);
    EXPECT_EQ(s.ps.uniforms[0].name, "_t_texel");
    EXPECT_EQ(s.ps.uniforms[0].type, eUniformTexture);
}

// Every built-in shader translates to all six targets; the GLSL ES 1.00 and
// GLSL 4.50 forms are accepted by glslangValidator, the shader model 3 and 4
// forms by glslang's HLSL front end.
TEST(ShaderEmit, EveryBuiltinShaderTranslatesToEveryTarget) {
    ASSERT_GT(g_builtinShaderCount, 0);
    std::vector<std::pair<std::string, std::string>> glsl;
    for (int i = 0; i < g_builtinShaderCount; ++i) {
        const char* name = g_builtinShaders[i].name;
        SCOPED_TRACE(name);
        std::string container;
        ASSERT_TRUE(BuiltinShader(container, name));
        ShaderInfo ps, vs;
        ASSERT_TRUE(LoadShader(container, name, "glsl", "ps", &ps));
        ASSERT_TRUE(LoadShader(container, name, "glsl", "vs", &vs));
        for (int target = 0; target <= 5; ++target) {
            SCOPED_TRACE(target);
            Sections s = Translate(ps.code, vs.code, target);
            EXPECT_FALSE(s.psSource.empty());
            EXPECT_FALSE(s.vsSource.empty());
            // No tree-printer label or error line reaches the source.
            for (const std::string* src : {&s.psSource, &s.vsSource}) {
                EXPECT_EQ(src->find("ERROR"), std::string::npos) << *src;
                EXPECT_EQ(src->find("Branch:"), std::string::npos) << *src;
                EXPECT_EQ(src->find("<unknown"), std::string::npos) << *src;
            }
            if (target == eTargetGlslEs100 || target == eTargetGlsl450) {
                glsl.emplace_back(s.psSource, "frag");
                glsl.emplace_back(s.vsSource, "vert");
            }
            if (target == eTargetHlsl3 || target == eTargetHlsl4) {
                EXPECT_EQ(ValidateHlsl(s.psSource, true, target == eTargetHlsl3), "");
                EXPECT_EQ(ValidateHlsl(s.vsSource, false, target == eTargetHlsl3), "");
            }
        }
    }
    EXPECT_EQ(Validate(glsl), "");
}

// The same pair in the other targets: heads, declarations, blocks, entries.
TEST(ShaderEmit, OtherTargetsGoldenText) {
    Sections es = Translate(kPlainFs, kPlainVs, eTargetGlslEs100);
    EXPECT_EQ(es.psHeader, "");
    EXPECT_EQ(es.psSource, "//gl_100\n#ifdef GL_ES\nprecision mediump float;\nprecision lowp int;\n#endif\n"
                           "uniform sampler2D texel;\nuniform vec4 color;\nvarying vec2 v_uv;\n\n"
                           "void main()\n{\n  gl_FragColor = (texture2D(texel, v_uv) * color);\n}\n");
    EXPECT_EQ(es.vsHeader, "position;2;4;POSITION;uv;2;4;TEXCOORD;");
    EXPECT_EQ(es.vsSource,
              "//gl_100\n#ifdef GL_ES\nprecision mediump float;\nprecision lowp int;\n#endif\n"
              "//Input Layout:\n//vec2 position\n//vec2 uv\n"
              "uniform mat4 mvp_mat;\nattribute vec2 position;\nattribute vec2 uv;\nvarying vec2 v_uv;\n\n"
              "void main()\n{\n  v_uv = uv;\n  gl_Position = (mvp_mat * vec4(position, 0.000000, 1.000000));\n}\n");

    Sections h4 = Translate(kPlainFs, kPlainVs, eTargetHlsl4);
    EXPECT_EQ(h4.psSource, "//hlsl_4_0\n\n//Constant Layout:\n//size 4\ncbuffer constants\n{\n  float4 color;\n}\n"
                           "SamplerState texel_samp : register(s0);\nTexture2D texel : register(t0);\n\n"
                           "struct PS_INPUT\n{\n  float4 Position : SV_POSITION;\n  float2 v_uv : TEXCOORD;\n};\n\n"
                           "float4 main(PS_INPUT input) : SV_TARGET\n{\n  float4 outColor;\n"
                           "  outColor = (texel.Sample(texel_samp, input.v_uv) * color);\n  return outColor;\n}\n");
    EXPECT_EQ(h4.vsSource, "//hlsl_4_0\n//Input Layout:\n//float2 positionPOSITION\n//float2 uvTEXCOORD\n\n"
                           "//Constant Layout:\n//size 16\ncbuffer constants\n{\n  column_major matrix mvp_mat;\n}\n\n"
                           "struct VS_INPUT\n{\n  float2 position : POSITION;\n  float2 uv : TEXCOORD;\n};\n"
                           "struct VS_OUTPUT\n{\n  float4 Position : SV_POSITION;\n  float2 v_uv : TEXCOORD;\n};\n\n"
                           "VS_OUTPUT main(VS_INPUT input)\n{\n  VS_OUTPUT output;\n  output.v_uv = input.uv;\n"
                           "  output.Position = mul(float4(input.position, 0.000000, 1.000000),mvp_mat);\n"
                           "  return output;\n}\n");

    Sections g450 = Translate(kPlainFs, kPlainVs, eTargetGlsl450);
    EXPECT_EQ(g450.psHeader, "#_t_texel;0;5;color;0;4;#size;4;");
    EXPECT_EQ(g450.psSource, "//spirv\n#version 450\n\n//Constant Layout:\n//size 4\n"
                             "layout (binding = 1) uniform buf {\n  vec4 color;\n} ubuf;\n"
                             "layout (binding = 2) uniform sampler2D texel;\n"
                             "layout (location = 0) in vec2 v_uv;\nlayout (location = 0) out vec4 uFragColor;\n\n"
                             "void main()\n{\n  uFragColor = (texture(texel, v_uv) * ubuf.color);\n}\n");
    EXPECT_EQ(
        g450.vsSource,
        "//spirv\n#version 450\n//Input Layout:\n//vec2 positionPOSITION\n//vec2 uvTEXCOORD\n\n"
        "//Constant Layout:\n//size 16\nlayout (binding = 0) uniform buf {\n  mat4 mvp_mat;\n} ubuf;\n"
        "layout (location = 0) in vec2 position;\nlayout (location = 1) in vec2 uv;\n"
        "layout (location = 0) out vec2 v_uv;\n\n"
        "void main()\n{\n  v_uv = uv;\n  gl_Position = (ubuf.mvp_mat * vec4(position, 0.000000, 1.000000));\n}\n");

    // Shader model 3 and PSSL differ from these in their own lines.
    struct Case {
        int target;
        const char* ps;
        const char* vs;
    } cases[] = {
        {eTargetHlsl3, "float4 color : register(c0);\nsampler texel : register(s0);\n",
         "output.Position = mul(float4(input.position, 0.000000, 1.000000),mvp_mat);"},
        {eTargetHlsl3, "outColor = (tex2D(texel, input.v_uv) * color);", "//hlsl_3_0\n//Input Layout:\n"},
        {eTargetPssl, "ConstantBuffer constants\n{\n  float4 color;\n}\n",
         "struct VS_INPUT\n{\n  float2 position : S_POSITION;\n  float2 uv : TEXCOORD0;\n};\n"},
        {eTargetPssl, "float4 main(PS_INPUT input) : S_TARGET_OUTPUT\n", "float4 Position : S_POSITION;\n"},
    };
    for (const Case& c : cases) {
        Sections s = Translate(kPlainFs, kPlainVs, c.target);
        EXPECT_NE(s.psSource.find(c.ps), std::string::npos) << s.psSource;
        EXPECT_NE(s.vsSource.find(c.vs), std::string::npos) << s.vsSource;
    }
    EXPECT_NE(Validate("#version 110\nvoid main() { undeclared = 1.0; }\n", "frag"), "");
}

namespace {

// The fragment section's reflection for a set of uniform declarations.
std::string PixelHeader(const std::string& uniforms, int target = eTargetMetal) {
    std::string fs = "#version 110\n" + uniforms + "\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    std::string vs =
        "#version 110\nattribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    return Translate(fs, vs, target).psHeader;
}

}  // namespace

// Word offsets of the packing rule; "#size" is the exact end.
TEST(ShaderEmit, UniformPacking) {
    struct Case {
        const char* uniforms;
        const char* header;
    } cases[] = {
        {"uniform float a; uniform vec3 b; uniform vec2 c;", "#a;0;1;b;1;3;c;4;2;#size;6;"},
        {"uniform float a; uniform float b; uniform vec3 c;", "#a;0;1;b;1;1;c;4;3;#size;7;"},
        {"uniform float a; uniform float b; uniform float c; uniform vec2 d;", "#a;0;1;b;1;1;c;2;1;d;3;2;#size;5;"},
        {"uniform float a; uniform vec4 b;", "#a;0;1;b;4;4;#size;8;"},
        {"uniform float a; uniform mat4 m; uniform float b;", "#a;0;1;m;4;0;b;20;1;#size;21;"},
        {"uniform mat3 m; uniform float b;", "#m;0;0;b;9;1;#size;10;"},
        {"uniform float a[3];", "#a[0];0;a[1];1;a[2];2;#size;3;"},
        {"uniform int i; uniform ivec2 v;", "#i;0;6;v;1;0;#size;3;"},
        {"uniform sampler2D s; uniform float a; uniform sampler2D t;", "#_t_s;0;5;a;0;1;_t_t;1;5;#size;1;"},
        // Structs start on a row, and so does each of their array elements.
        {"struct L { vec2 p; float r; }; uniform float a; uniform L l;", "#a;0;1;l.p;4;0;l.r;6;0;#size;8;"},
        {"struct L { vec2 p; float r; }; uniform L l[2];", "#l[0].p;0;0;l[0].r;2;0;l[1].p;4;0;l[1].r;6;0;#size;8;"},
        // Under Metal a vec3 array starts and ends on a row (float3 elements).
        {"uniform float a; uniform vec3 v[2]; uniform float b;", "#a;0;1;v[0];4;v[1];8;b;12;1;#size;13;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelHeader(c.uniforms), c.header) << c.uniforms;
    // Shader model 3 puts every uniform on a row of its own; mat2 counts four words.
    EXPECT_EQ(PixelHeader("uniform float a; uniform float b; uniform mat2 m;", eTargetHlsl3),
              "#a;0;1;b;4;1;m;8;0;#size;12;");
}

// The emitted Metal block has Metal's layout at the reflection's offsets:
// explicit padding, packed vectors of 2 and 3, a mat3 as three packed columns.
TEST(ShaderEmit, MetalBlockMatchesThePacking) {
    std::string fs = R"(#version 110
uniform float a;
uniform float b;
uniform vec3 v;
uniform mat3 m;
uniform vec2 c;
uniform vec4 d;
void main() { gl_FragColor = vec4(m * v, a + b + c.x) + d; }
)";
    std::string vs =
        "#version 110\nattribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    Sections s = Translate(fs, vs, eTargetMetal);
    EXPECT_EQ(s.psHeader, "#a;0;1;b;1;1;v;4;3;m;8;0;c;17;2;d;20;4;#size;24;");
    EXPECT_NE(s.psSource.find("struct Constants\n{\n  float a;\n  float b;\n  char _pad0[8];\n  packed_float3 v;\n"
                              "  char _pad1[4];\n  packed_float3 m[3];\n  packed_float2 c;\n  char _pad2[4];\n"
                              "  float4 d;\n};\n"),
              std::string::npos)
        << s.psSource;
    EXPECT_NE(s.psSource.find("(float3x3(constants.m[0], constants.m[1], constants.m[2]) * constants.v)"),
              std::string::npos)
        << s.psSource;

    // Structs: members at their packed offsets, the size a whole number of
    // rows; the type is written once for all its uniforms; vec3 arrays are float3.
    std::string st = R"(#version 110
struct L { vec2 p; float r; vec3 c; };
uniform float a;
uniform L l;
uniform L ls[2];
uniform vec3 v3[2];
void main() { gl_FragColor = vec4(l.c + ls[1].c + v3[1], l.r + a + ls[0].p.x); }
)";
    Sections t = Translate(st, vs, eTargetMetal);
    EXPECT_EQ(t.psHeader,
              "#a;0;1;l.p;4;0;l.r;6;0;l.c;8;0;ls[0].p;12;0;ls[0].r;14;0;ls[0].c;16;0;ls[1].p;20;0;ls[1].r;22;0;"
              "ls[1].c;24;0;v3[0];28;v3[1];32;#size;36;");
    EXPECT_NE(t.psSource.find("struct L\n{\n  packed_float2 p;\n  float r;\n  char _pad0[4];\n  packed_float3 c;\n"
                              "  char _pad1[4];\n};\nstruct Constants\n{\n  float a;\n  char _pad2[12];\n  L l;\n"
                              "  L ls[2];\n  float3 v3[2];\n};\n"),
              std::string::npos)
        << t.psSource;
    EXPECT_EQ(Validate(Translate(st, vs, eTargetGlslEs100).psSource, "frag"), "");
}

// Semantics by name, counted per list; colours are 4 bytes of 1 byte each.
TEST(ShaderEmit, InputSemanticsAndColourBytes) {
    std::string vs = R"(#version 110
attribute vec3 a_position;
attribute vec2 pos;
attribute vec4 a_color;
attribute vec4 u_color;
attribute vec2 texcoord;
attribute vec3 normal;
attribute vec4 weights;
attribute vec4 indices;
varying vec2 v_uv;
varying vec2 v_uv2;
void main() {
    v_uv = texcoord + pos;
    v_uv2 = u_color.xy + a_color.xy + weights.xy + indices.xy + normal.xy;
    gl_Position = vec4(a_position, 1.0);
}
)";
    std::string fs = "#version 110\nvarying vec2 v_uv;\nvarying vec2 v_uv2;\n"
                     "void main() { gl_FragColor = vec4(v_uv, v_uv2); }\n";
    Sections m = Translate(fs, vs, eTargetMetal);
    EXPECT_EQ(m.vsHeader,
              "a_position;3;4;POSITION;pos;2;4;POSITION;a_color;4;1;COLOR;u_color;4;1;TEXCOORD;texcoord;2;4;"
              "TEXCOORD1;normal;3;4;NORMAL;weights;4;4;BLENDWEIGHT;indices;4;4;BLENDINDICES;##size;0;");
    EXPECT_NE(m.vsSource.find("  packed_uchar4 u_color;\n"), std::string::npos) << m.vsSource;
    // Colour bytes keep their values (0 ... 255), as OpenGL hands them over.
    EXPECT_NE(m.vsSource.find("float4 a_color = float4(input[mv_vertexId].a_color);\n"), std::string::npos);
    Sections p = Translate(fs, vs, eTargetPssl);
    EXPECT_NE(p.vsHeader.find("u_color;4;1;TEXCOORD0;texcoord;2;4;TEXCOORD1;"), std::string::npos) << p.vsHeader;
    // Outputs count their own texture-coordinate semantics from 0 again.
    Sections h = Translate(fs, vs, eTargetHlsl4);
    EXPECT_NE(h.vsSource.find("  float2 v_uv : TEXCOORD;\n  float2 v_uv2 : TEXCOORD1;\n"), std::string::npos)
        << h.vsSource;
    EXPECT_NE(h.vsSource.find("  uint4 a_color : COLOR;\n"), std::string::npos) << h.vsSource;
}

namespace {

// The body of the Metal fragment entry for a fragment main body.
std::string MetalBody(const std::string& globals, const std::string& body, int target = eTargetMetal) {
    std::string fs = "#version 110\n" + globals + "\nvoid main() {\n" + body + "\n}\n";
    std::string vs =
        "#version 110\nattribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    std::string src = Translate(fs, vs, target).psSource;
    size_t at = src.find(target == eTargetMetal ? "float4 outColor;\n" : "void main()\n{\n");
    if (at == std::string::npos)
        return src;
    return src.substr(at + (target == eTargetMetal ? 17 : 14));
}

}  // namespace

// Statements: declarations at first assignment, scopes, loops, forms of
// expressions. Where glslang's tree decides the form (nesting of sequences,
// loops as "while"), the texts are those Debian's glslang 12 produces.
TEST(ShaderEmit, StatementsAndExpressions) {
    struct Case {
        const char* globals;
        const char* body;
        const char* expected;
    } cases[] = {
        // A local is declared at its first assignment, not at the second.
        {"", "float x; x = 1.0; x = 2.0; gl_FragColor = vec4(x);",
         "  float x = 1.000000;\n  x = 2.000000;\n  outColor = float4(x);\n"},
        // A component written first declares the vector as a statement of its own.
        {"", "vec4 c; c.x = 1.0; gl_FragColor = c;", "  float4 c;\n  c.x = 1.000000;\n  outColor = c;\n"},
        // A local first written in an if block is declared there and forgotten after.
        {"uniform float a;",
         "if (a > 0.5) { float t; t = a; gl_FragColor = vec4(t); } float t; t = 2.0; gl_FragColor = vec4(t);",
         "  if((constants.a > 0.500000))\n  {\n     float t = constants.a;\n     outColor = float4(t);\n  }\n"
         "  float t = 2.000000;\n  outColor = float4(t);\n"},
        // One first assigned in both branches and used after is declared before the if.
        {"uniform float a;", "float t; if (a > 0.5) t = 1.0; else t = 2.0; gl_FragColor = vec4(t);",
         "  float t;\n  if((constants.a > 0.500000))\n  {\n    t = 1.000000;\n  }\n  else\n  {\n    t = 2.000000;\n  "
         "}\n"
         "  outColor = float4(t);\n"},
        // A loop's local used after the loop is declared before it.
        {"uniform float a;", "float s; for (int i = 0; i < 4; i++) { s = a * float(i); } gl_FragColor = vec4(s);",
         "    int i = 0;\n   float s;\n   while((i < 4))\n   {\n      s = (constants.a * float(i));\ni++;\n   }\n"
         "  outColor = float4(s);\n"},
        // <= keeps no parentheses, < does.
        {"uniform float a;", "gl_FragColor = vec4(!(a <= 1.0) ? 1.0 : 0.0, a < 2.0 ? 1.0 : 0.0, 0.0, 1.0);", ""},
        // A constant matrix index stays an index (a column).
        {"uniform mat4 m;", "gl_FragColor = m[1];", "  outColor = constants.m[1];\n"},
        // Matrix products (a product form the tree printer alone would label).
        {"uniform mat4 m;", "gl_FragColor = (m * m)[0] * (vec4(1.0) * m).x;",
         "  outColor = ((constants.m * constants.m)[0] * (float4(1.000000, 1.000000, 1.000000, 1.000000) * "
         "constants.m).x);\n"},
        {"", "vec4 c = vec4(1.0, 2.0, 3.0, 4.0); gl_FragColor = vec4(c.zyx, c[3]);",
         "   float4 c = float4(1.000000, 2.000000, 3.000000, 4.000000);\n  outColor = float4(c.zyx, c.w);\n"},
        {"uniform float a;", "gl_FragColor = vec4(pow(a, 2.0), dot(a, a), 0.0, 1.0);",
         "  outColor = float4(pow(abs(constants.a), 2.000000), (constants.a * constants.a), 0.000000, 1.000000);\n"},
        {"uniform float a;", "bvec2 b = bvec2(a > 0.0, true); gl_FragColor = vec4(b.x ? 1.0 : 0.0);",
         "   bool2 b = bool2((constants.a > 0.000000), true);\n  outColor = float4((b.x ? 1.000000 : 0.000000));\n"},
        // discard becomes the target's statement.
        {"uniform float a;", "if (a < 0.5) discard; gl_FragColor = vec4(a);",
         "  if((constants.a < 0.500000))\n  {\n    discard_fragment();\n  }\n  outColor = float4(constants.a);\n"},
        // An infinite constant is written as an expression of the target.
        {"", "gl_FragColor = vec4(1.0 / 0.0, -1.0 / 0.0, 0.0, 1.0);",
         "  outColor = float4(INFINITY, (-INFINITY), 0.000000, 1.000000);\n"},
    };
    for (const Case& c : cases) {
        std::string body = MetalBody(c.globals, c.body);
        if (*c.expected) {
            EXPECT_EQ(body.substr(0, body.find("  return outColor;")), c.expected) << c.body;
        }
    }
    std::string cmp = MetalBody("uniform float a;", cases[5].body);
    EXPECT_NE(cmp.find("(!(constants.a <= 1.000000) ? "), std::string::npos) << cmp;
    EXPECT_NE(cmp.find("(constants.a < 2.000000)"), std::string::npos) << cmp;
    // The GLSL targets: discard, infinities.
    EXPECT_NE(MetalBody("uniform float a;", "if (a < 0.5) discard; gl_FragColor = vec4(a);", eTargetGlslEs100)
                  .find("    discard;\n"),
              std::string::npos);
    EXPECT_NE(MetalBody("", "gl_FragColor = vec4(1.0 / 0.0);", eTargetGlsl450).find("vec4((1.0 / 0.0), (1.0 / 0.0)"),
              std::string::npos);
}

// Functions: statement calls, and the Metal resources handed to helpers.
TEST(ShaderEmit, FunctionsAndMetalResources) {
    std::string fs = R"(#version 110
uniform sampler2D tex;
uniform vec4 tint;
varying vec2 v_uv;
vec4 pick(vec2 p) { return texture2D(tex, p) * tint; }
void touch(inout vec4 c) { c.x = 1.0; }
void main() {
    vec4 c = pick(v_uv);
    touch(c);
    gl_FragColor = c;
}
)";
    std::string vs = "#version 110\nattribute vec2 position;\nvarying vec2 v_uv;\n"
                     "float twice(float x) { return x * 2.0; }\n"
                     "void main() { v_uv = position; gl_Position = vec4(position, twice(0.5), 1.0); }\n";
    Sections m = Translate(fs, vs, eTargetMetal);
    EXPECT_NE(m.psSource.find(
                  "float4 pick(float2 p, texture2d<float, access::sample> tex,\n  sampler tex_samp ,\n"
                  "  constant Constants &constants)\n{\n  return (tex.sample(tex_samp, p) * constants.tint);\n}\n"),
              std::string::npos)
        << m.psSource;
    EXPECT_NE(m.psSource.find("   float4 c = pick(input.v_uv, tex, tex_samp, constants);\n"), std::string::npos)
        << m.psSource;
    EXPECT_NE(m.psSource.find("  touch(c, tex, tex_samp, constants);\n"), std::string::npos) << m.psSource;
    // The vertex stage hands no resources to its helpers.
    EXPECT_NE(m.vsSource.find("float twice(float x)\n{\n"), std::string::npos) << m.vsSource;
    EXPECT_NE(m.vsSource.find("twice(0.500000)"), std::string::npos) << m.vsSource;
}

TEST(ShaderEmit, GlslTargetsWithoutUniformsAndWithSamplers) {
    std::string fs = "#version 110\nuniform sampler2D a;\nuniform sampler2D b;\nvarying vec2 v_uv;\n"
                     "void main() { gl_FragColor = texture2D(a, v_uv) + texture2D(b, v_uv); }\n";
    std::string vs = "#version 110\nattribute vec2 position;\nvarying vec2 v_uv;\n"
                     "void main() { v_uv = position; gl_Position = vec4(position, 0.0, 1.0); }\n";
    Sections s = Translate(fs, vs, eTargetGlsl450);
    EXPECT_NE(s.psSource.find("layout (binding = 1) uniform buf {\n  int empty;\n} ubuf;\n"
                              "layout (binding = 2) uniform sampler2D a;\nlayout (binding = 3) uniform sampler2D b;\n"),
              std::string::npos)
        << s.psSource;
    EXPECT_EQ(s.psHeader, "#_t_a;0;5;_t_b;1;5;#size;0;");
    EXPECT_EQ(Validate({{s.psSource, "frag"}, {s.vsSource, "vert"}}), "");
}

TEST(ShaderEmit, NoTreeGivesNothingAndFailuresGiveTheLog) {
    glslang::TIntermediate intermediate(EShLangFragment);
    TInfoSink sink;
    sink.debug << "old";
    EXPECT_EQ(output(intermediate, sink, true, eTargetMetal, true), "");
    EXPECT_EQ(output(intermediate, sink, false, eTargetMetal, true), "");

    std::string out;
    EXPECT_FALSE(TranslateShader("#version 110\nvoid main() { gl_FragColor = undefined; }\n", kPlainVs, 4, out));
    EXPECT_NE(out.find("undefined"), std::string::npos) << out;
    // Stages that do not link (no entry point).
    EXPECT_FALSE(TranslateShader(kPlainFs, "#version 110\nvoid f() {}\n", 4, out));
    EXPECT_NE(out.find("Missing entry point"), std::string::npos) << out;
}

TEST(ShaderEmit, StagesNestingExpressionsTooDeeplyAreRefusedBeforeGlslang) {
    auto sum = [](int terms) {
        std::string e = "a";
        for (int i = 1; i < terms; ++i)
            e += "+a";
        return e;
    };
    auto fragment = [](const std::string& head, const std::string& expression) {
        return "#version 120\n" + head + "void main() { float a = 1.0; gl_FragColor = vec4(" + expression + "); }\n";
    };
    std::string nested;
    for (int i = 0; i < 3000; ++i)
        nested += "(a*";
    nested += "a" + std::string(3000, ')');
    std::string list = "float[2500](";
    for (int i = 0; i < 2500; ++i)
        list += i ? ", -1.0" : "-1.0";
    list += ")[7] + a";
    struct Case {
        const char* what;
        std::string fragment;
        bool refused;
    } cases[] = {
        // The sum alone would overflow the stack inside glslang.
        {"a sum of 50000 terms", fragment("", sum(50000)), true},
        {"3000 nested parentheses", fragment("", nested), true},
        {"a sum grown by macros",
         fragment("#define A a+a+a+a+a+a+a+a+a+a\n#define B A+A+A+A+A+A+A+A+A+A\n#define C B+B+B+B+B+B+B+B+B+B\n"
                  "#define D C+C+C+C+C+C+C+C+C+C\n",
                  "D"),
         true},
        {"a sum of 500 terms", fragment("", sum(500)), false},
        {"a constructor of 2500 negative numbers", fragment("", list), false},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        std::string out;
        EXPECT_EQ(TranslateShader(c.fragment, kPlainVs, eTargetMetal, out), !c.refused)
            << c.what << ": " << out.substr(0, 300);
        const std::string text = log.Text();
        if (c.refused) {
            EXPECT_NE(out.find("pixel stage: expressions nest"), std::string::npos)
                << c.what << ": " << out.substr(0, 300);
            EXPECT_NE(text.find("Shader refused: pixel stage: expressions nest"), std::string::npos) << c.what << text;
            EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": one line, not " << text;
        } else {
            EXPECT_EQ(text, "") << c.what;
        }
    }
}

TEST(ShaderEmit, ResourceLimitsComeFromTheConfiguration) {
    InitShaderTranslation();
    EXPECT_EQ(ShaderResourceLimit("MaxCombinedTextureImageUnits"), 80);
    EXPECT_EQ(ShaderResourceLimit("MinProgramTexelOffset"), -8);
    EXPECT_EQ(ShaderResourceLimit("generalConstantMatrixVectorIndexing"), 1);
    EXPECT_EQ(ShaderResourceLimit("NoSuchLimit"), -1);
    // A malformed pair stops reading; what came before it stays.
    testing::internal::CaptureStdout();
    ProcessConfigFile("MaxLights 7\nMaxClipPlanes x\nMaxTextureUnits 9\nUnknownThing 1\n");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ShaderResourceLimit("MaxLights"), 7);
    EXPECT_EQ(ShaderResourceLimit("MaxTextureUnits"), 32);
    EXPECT_NE(printed.find("Error: 'x' bad .conf file."), std::string::npos) << printed;
    testing::internal::CaptureStdout();
    ProcessConfigFile("UnknownThing 1\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: unrecognized limit (UnknownThing) in configuration file.\n");
    ProcessConfigFile();
    EXPECT_EQ(ShaderResourceLimit("MaxLights"), 32);
}

// Constructs without a written form are the front end's labels in the source;
// the driver then reports the translation as failed.
TEST(ShaderEmit, ConstructsWithoutAFormFailTheTranslation) {
    const char* fs = "#version 110\nuniform mat4 m;\nvoid main() { gl_FragColor = matrixCompMult(m, m)[0]; }\n";
    const char* vs =
        "#version 110\nattribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    std::string out;
    EXPECT_FALSE(TranslateShader(fs, vs, eTargetMetal, out));
    EXPECT_EQ(out, "pixel stage: no form in the target language for 'component-wise multiply'");
    std::string label;
    EXPECT_EQ(outputFallbacks(&label), 1);
    EXPECT_EQ(label, "component-wise multiply");
    EXPECT_TRUE(TranslateShader(kPlainFs, kPlainVs, eTargetMetal, out));
    EXPECT_EQ(outputFallbacks(), 0);
}

// GLSL 4.50 varyings take their locations by name, so that a pair whose
// stages declare them in different orders still matches.
TEST(ShaderEmit, Glsl450VaryingLocationsMatchAcrossStages) {
    std::string vs = "#version 110\nattribute vec2 position;\nvarying vec2 v_b;\nvarying vec2 v_a;\n"
                     "void main() { v_a = position; v_b = position; gl_Position = vec4(position, 0.0, 1.0); }\n";
    std::string fs = "#version 110\nvarying vec2 v_a;\nvarying vec2 v_b;\n"
                     "void main() { gl_FragColor = vec4(v_a, v_b); }\n";
    Sections s = Translate(fs, vs, eTargetGlsl450);
    EXPECT_NE(s.vsSource.find("layout (location = 1) out vec2 v_b;\nlayout (location = 0) out vec2 v_a;\n"),
              std::string::npos)
        << s.vsSource;
    EXPECT_NE(s.psSource.find("layout (location = 0) in vec2 v_a;\nlayout (location = 1) in vec2 v_b;\n"),
              std::string::npos)
        << s.psSource;
    EXPECT_NE(s.vsSource.find("layout (location = 0) in vec2 position;\n"), std::string::npos);
}

// Forms the built-in effect shaders need: calls that return a value inside
// conditions and loop tests are operands, the component-wise comparisons and
// bool-vector functions take each target's form, vector equality is one bool
// in every target, the window position is the pixel input's, and names the
// target reserves are renamed (the reflection keeps the source's names).
// Each form is also accepted by the target's front end where one is at hand.
TEST(ShaderEmit, ExpressionFormsPerTarget) {
    struct Case {
        int target;
        const char* fs;
        std::vector<const char*> lines;
    };
    const char* calls = "#version 110\nuniform float a;\nbool big(float x) { return x > 0.5; }\n"
                        "void main() { float s = a; if (big(a) && !big(s)) s = 1.0;\n"
                        "while (big(s)) s -= 0.25; gl_FragColor = vec4(s); }\n";
    const char* vectors = "#version 110\nuniform vec3 v;\nvoid main() {\n"
                          "gl_FragColor = vec4(all(lessThanEqual(abs(v), vec3(0.5))) ? 1.0 : 0.0,\n"
                          "  any(not(equal(v, vec3(0.0)))) ? 1.0 : 0.0, any(greaterThan(v, vec3(a()))) ? 1.0 : 0.0,\n"
                          "  v.xy == vec2(1.0) || v.yz != vec2(0.0) ? 1.0 : 0.0); }\n";
    // (a() keeps the last comparison from being folded.)
    std::string vectorsFs =
        std::string(vectors).insert(std::string(vectors).find("void main"), "float a() { return v.x; }\n");
    const char* coord = "#version 110\nvoid main() { gl_FragColor = vec4(mod(floor(gl_FragCoord.y), 2.0)); }\n";
    const char* names = "#version 110\nuniform float point;\nfloat sample(float x) { return x * point; }\n"
                        "void main() { float line = sample(0.5); gl_FragColor = vec4(line); }\n";
    Case cases[] = {
        {eTargetMetal,
         calls,
         {"if((big(constants.a, constants) && !(big(s, constants))))\n", "while(big(s, constants))\n"}},
        {eTargetGlslEs100, calls, {"if((big(a) && !(big(s))))\n", "while(big(s))\n"}},
        {eTargetHlsl4, calls, {"if((big(a) && !(big(s))))\n", "while(big(s))\n"}},
        {eTargetMetal,
         vectorsFs.c_str(),
         {"all((abs(constants.v) <= float3(0.500000, 0.500000, 0.500000)))",
          "any(!((constants.v == float3(0.000000, 0.000000, 0.000000))))", "any((constants.v > float3(a(constants))))",
          "(all(constants.v.xy == float2(1.000000, 1.000000)) || any(constants.v.yz != float2(0.000000, 0.000000)))"}},
        {eTargetHlsl3,
         vectorsFs.c_str(),
         {"all((abs(v) <= float3(0.500000, 0.500000, 0.500000)))", "any(!((v == float3(",
          "(all(v.xy == float2(1.000000, 1.000000)) || any(v.yz != float2("}},
        {eTargetGlslEs100,
         vectorsFs.c_str(),
         {"all(lessThanEqual(abs(v), vec3(0.500000, 0.500000, 0.500000)))",
          "any(not(equal(v, vec3(0.000000, 0.000000, 0.000000))))", "any(greaterThan(v, vec3(a())))",
          "((v.xy == vec2(1.000000, 1.000000)) || (v.yz != vec2(0.000000, 0.000000)))"}},
        {eTargetGlsl450, vectorsFs.c_str(), {"all(lessThanEqual(abs(ubuf.v), vec3(", "any(not(equal(ubuf.v, vec3("}},
        {eTargetMetal, coord, {"floor(input.Position.y)"}},
        {eTargetHlsl4, coord, {"floor(input.Position.y)"}},
        {eTargetHlsl3, coord, {"  float2 vPos : VPOS;\n", "floor(input.vPos.y)"}},
        {eTargetGlslEs100, coord, {"floor(gl_FragCoord.y)"}},
        {eTargetHlsl4, names, {"  float point_;\n", "float sample_(float x)\n", "float line_ = sample_(0.500000);"}},
        {eTargetMetal,
         names,
         {"  float point_;\n", "float sample_(float x, constant Constants &constants)",
          "return (x * constants.point_);", "float line_ = sample_(0.500000, constants);"}},
        {eTargetGlslEs100, names, {"uniform float point;\n", "float line = sample(0.500000);"}},
    };
    std::string vs =
        "#version 110\nattribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    std::vector<std::pair<std::string, std::string>> glsl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Sections s = Translate(c.fs, vs, c.target);
        for (const char* line : c.lines)
            EXPECT_NE(s.psSource.find(line), std::string::npos) << line << "\n" << s.psSource;
        if (c.target == eTargetHlsl3 || c.target == eTargetHlsl4) {
            EXPECT_EQ(ValidateHlsl(s.psSource, true, c.target == eTargetHlsl3), "");
        }
        if (c.target == eTargetGlslEs100 || c.target == eTargetGlsl450)
            glsl.emplace_back(s.psSource, "frag");
    }
    EXPECT_EQ(Validate(glsl), "");
    // The reflection names the uniform as the source does.
    EXPECT_EQ(Translate(names, vs, eTargetMetal).psHeader, "#point;0;1;#size;1;");
    // The HLSL check does reject what the front end cannot take.
    EXPECT_NE(ValidateHlsl("float4 main() : SV_TARGET { return vPos; }", true, false), "");
}
