// What the built-in shaders compute, read back from a framebuffer: the
// upscalers, the particle and model shaders, and the scene shaders. Runs on
// the GL window that the backend tests' environment opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/backends/graphicsOGL.h"
#include "graphics/mathtypes.h"
#include "testutil/capturedlog.h"
#include "testutil/glwindow.h"

namespace {

using Pixel = std::vector<int>;

TMatrix4 Ortho(float w, float h) {
    TMatrix4 m;
    m.m[0] = 2 / w;
    m.m[5] = -2 / h;
    m.m[10] = 1;
    m.m[12] = -1;
    m.m[13] = 1;
    m.m[15] = 1;
    return m;
}

TMatrix4 Identity() {
    TMatrix4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    return m;
}

struct Attribute {
    const char* name;
    int components;
    int offset;
    int componentBytes = 4;
};

class BuiltinShaders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process's GL backend, whatever backend an earlier test left in place.
        brntest::GLWindow& window = brntest::SharedGLWindow();
        gl = window.Ok() ? window.backend.get() : nullptr;
        ASSERT_TRUE(gl) << "no OpenGL backend: run under X or xvfb-run";
        vertices.reset(gl->CreateBuffer(false, true, 0));
        indices.reset(gl->CreateBuffer(true, true, 0));
        uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
        indices->Update(sizeof quad, reinterpret_cast<unsigned char*>(quad));
        gl->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
    }
    void TearDown() override {
        if (gl) {
            gl->BindBackbuffer();
            gl->ClearTextureSlot(0);
            gl->ClearTextureSlot(1);
        }
    }

    void Target(int w, int h) {
        width = w;
        height = h;
        target.reset(gl->CreateFramebuffer());
        target->Create(true, false, false, w, h, false);
        target->Bind();
        gl->SetClearColor(0, 0, 0, 0);
        gl->Clear(false);
    }

    std::unique_ptr<TShader> Compile(const char* name) {
        std::unique_ptr<TShader> s(gl->CreateShader());
        EXPECT_TRUE(s->Compile(name)) << name;
        return s;
    }

    // RGBA texture, rows from the top; nearest filtering, edges clamped.
    // Making it passes through unit 0, which then holds it too.
    std::unique_ptr<TTexture> Texture(int w, int h, const std::vector<unsigned char>& rgba, int unit = 0,
                                      TInterpolationEnum filter = eInterpolationNearest) {
        std::unique_ptr<TTexture> t(gl->CreateTexture());
        t->Create(filter, filter, false, false, 4, w, h);
        t->Update(reinterpret_cast<const char*>(rgba.data()));
        t->SetAddressHandling(filter, eAddressClamp, 0, 0, 0, 0);
        t->Bind(unit);
        return t;
    }

    // Four vertices of floats (or mixed, through the byte view), drawn as one quad.
    void Draw(TShader& shader, const void* data, int bytes, int stride, const std::vector<Attribute>& inputs) {
        vertices->Update(bytes, const_cast<float*>(static_cast<const float*>(data)));
        indices->Bind();
        shader.Use();
        for (const Attribute& a : inputs) {
            int location = shader.GetAttrib(a.name);
            ASSERT_NE(location, -1) << a.name;
            gl->SetupArray(location, a.components, stride, a.offset, a.componentBytes);
        }
        gl->DrawIndexedTriangles(0, 6);
    }

    // The whole target with uv 0..1 from its top-left corner (position and uv
    // inputs of the sprite and screen vertex stages).
    void DrawScreen(TShader& shader) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const float v[16] = {0, 0, 0, 0, w, 0, 1, 0, w, h, 1, 1, 0, h, 0, 1};
        shader.SetMat4("mvp_mat", Ortho(w, h));
        Draw(shader, v, sizeof v, 16, {{"position", 2, 0}, {"uv", 2, 8}});
    }

    // The whole target through the model filters' clip-space quad (x, y, z, w, s, t).
    void DrawFilter(TShader& shader) {
        const float v[24] = {-1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, -1, 0, 1, 1, 1, -1, -1, 0, 1, 0, 1};
        Draw(shader, v, sizeof v, 24, {{"inPosition", 4, 0}, {"inTexCoord", 2, 16}});
    }

    // One quad of the model's 72-byte vertices from x0 to x1 across clip
    // space, facing along normal, in colour rgba, the fourth bone index given.
    void DrawModelQuad(TShader& shader, float x0, float x1, const float normal[3], const unsigned char rgba[4],
                       float fourthBone, const std::vector<Attribute>& inputs) {
        const float corners[4][2] = {{x0, 1}, {x1, 1}, {x1, -1}, {x0, -1}};
        float v[4 * 18] = {};
        for (int i = 0; i < 4; ++i) {
            float* p = v + i * 18;
            p[0] = corners[i][0];
            p[1] = corners[i][1];
            p[3] = 1;
            std::copy(normal, normal + 3, p + 4);
            std::memcpy(p + 7, rgba, 4);
            p[13] = fourthBone;
        }
        Draw(shader, v, sizeof v, 72, inputs);
    }

    // 60 bone matrices, all identity.
    static std::vector<float> IdentityBones() {
        std::vector<float> bones(60 * 16, 0);
        for (int b = 0; b < 60; ++b)
            for (int i = 0; i < 4; ++i)
                bones[b * 16 + i * 5] = 1;
        return bones;
    }

    Pixel At(int x, int y) {
        unsigned char p[4] = {};
        target->Read(p, x, height - 1 - y, 1, 1);
        return {p[0], p[1], p[2], p[3]};
    }

    TGraphicsSubSystemGL* gl = nullptr;
    std::unique_ptr<TFramebuffer> target;
    std::unique_ptr<TBuffer> vertices, indices;
    int width = 0, height = 0;
};

void ExpectNear(const Pixel& got, const Pixel& want, int tolerance, const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t c = 0; c < want.size(); ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

// The uniforms and inputs each caller sets exist in its built-in shader, so
// no setter lands on a missing name.
TEST_F(BuiltinShaders, CallersFindTheirUniformsAndInputs) {
    const std::vector<std::string> mesh = {"modelMatrix", "modelViewProjectionMatrix", "boneMatrices"};
    const std::vector<std::string> lit = {"modelMatrix",       "modelViewProjectionMatrix",
                                          "boneMatrices",      "lightPosition",
                                          "lightAmbientColor", "lightDiffuseColor",
                                          "_texture",          "useTexture",
                                          "texture2",          "useTexture2"};
    std::vector<std::string> toon = lit;
    toon.push_back("toonTexture");
    struct Case {
        const char* name;
        std::vector<std::string> uniforms, inputs;
    };
    const std::vector<std::string> meshInputs = {"inPosition", "inNormal", "inBoneIndices", "inBoneWeights"};
    std::vector<std::string> litInputs = meshInputs;
    litInputs.push_back("inTexCoord");
    litInputs.push_back("inColor");
    const std::vector<std::string> quad = {"inPosition", "inTexCoord"};
    const Case cases[] = {
        {"3d_diffuse.bin", lit, litInputs},
        {"3d_toon.bin", toon, litInputs},
        {"3d_normal.bin", mesh, meshInputs},
        {"3d_geomonly.bin",
         {"modelViewProjectionMatrix", "boneMatrices"},
         {"inPosition", "inBoneIndices", "inBoneWeights"}},
        {"3d_blobshadow.bin", {"modelViewProjectionMatrix", "shadowVisibility"}, quad},
        {"3d_shadowproj.bin", {"modelViewProjectionMatrix", "shadowVisibility", "_texture"}, quad},
        {"3d_edge.bin", {"size", "offset", "threshold", "contourColor", "_texture"}, quad},
        {"3d_blur.bin", {"_texture"}, quad},
        {"3d_dilation.bin", {"size", "offset", "_texture"}, quad},
        {"3d_ao.bin", {"randomNormalTexture", "strength", "_texture"}, quad},
        {"3d_blurhori.bin", {"_texture"}, quad},
        {"3d_blurvert.bin", {"_texture"}, quad},
        {"particleHaduken.bin", {"mvp_mat", "texel"}, {"position", "uv", "color", "center", "rotation", "scale"}},
        {"hq2x.bin", {"mvp_mat", "depth", "tex", "resolution"}, {"position", "uv"}},
        {"bicubic.bin", {"mvp_mat", "depth", "tex", "resolution"}, {"position", "uv"}},
        {"sht_transition.bin", {"mvp_mat", "composite", "tex2", "progress"}, {"position", "uv"}},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        auto s = Compile(c.name);
        for (const std::string& u : c.uniforms)
            EXPECT_NE(s->GetUniform(u.c_str()), -1) << c.name << " " << u;
        for (const std::string& i : c.inputs)
            EXPECT_NE(s->GetAttrib(i.c_str()), -1) << c.name << " " << i;
        EXPECT_EQ(log.Text().find("no uniform"), std::string::npos) << c.name << "\n" << log.Text();
        EXPECT_EQ(log.Text().find("no attrib"), std::string::npos) << c.name << "\n" << log.Text();
    }
}

// A diagonal step comes out rounded: the corners where the two side
// neighbours match each other but not the texel are blended half way;
// straight edges and flat corners stay sharp.
TEST_F(BuiltinShaders, Hq2xRoundsDiagonalStepsAndKeepsStraightEdges) {
    Target(4, 4);
    const unsigned char W = 255, B = 0;
    auto tex = Texture(2, 2, {W, W, W, 255, B, B, B, 255, B, B, B, 255, W, W, W, 255});
    auto s = Compile("hq2x.bin");
    s->SetInt("tex", 0);
    s->SetFloat2("resolution", 2, 2);
    s->SetFloat("depth", 0);
    DrawScreen(*s);
    const int G = 128;
    const int want[4][4] = {{W, W, B, B}, {W, G, G, B}, {B, G, G, W}, {B, B, W, W}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectNear(At(x, y), {want[y][x], want[y][x], want[y][x], 255}, 1,
                       "x " + std::to_string(x) + " y " + std::to_string(y));
}

// Catmull-Rom weights, not linear ones: a step 0, 0, 255, 255 upscaled by four
// rises 21, 88, 167, 234 across its middle texels (linear would give 32, 96,
// 159, 223), and the clamped edges stay flat.
TEST_F(BuiltinShaders, BicubicFollowsCatmullRomWeights) {
    Target(16, 2);
    std::vector<unsigned char> step;
    for (int v : {0, 0, 255, 255})
        step.insert(step.end(),
                    {static_cast<unsigned char>(v), static_cast<unsigned char>(v), static_cast<unsigned char>(v), 255});
    auto tex = Texture(4, 1, step);
    auto s = Compile("bicubic.bin");
    s->SetInt("tex", 0);
    s->SetFloat2("resolution", 4, 1);
    s->SetFloat("depth", 0);
    DrawScreen(*s);
    const int want[16] = {0, 0, 0, 0, 0, 0, 21, 88, 167, 234, 255, 255, 255, 255, 255, 255};
    for (int x = 0; x < 16; ++x)
        EXPECT_NEAR(At(x, 1)[0], want[x], 2) << "x " << x;
    EXPECT_EQ(At(7, 1)[3], 255);
}

// Corners are turned by the rotation and scaled by the scale about the
// particle's centre; the texel is tinted by the vertex colour bytes.
TEST_F(BuiltinShaders, ParticleQuadsTurnAndScaleAboutTheirCentre) {
    Target(16, 16);
    auto tex = Texture(1, 1, {255, 255, 255, 255});
    auto s = Compile("particleHaduken.bin");
    s->SetMat4("mvp_mat", Ortho(16, 16));
    s->SetInt("texel", 0);
    struct Vertex {
        float x, y, u, v;
        unsigned char rgba[4];
        float cx, cy, rotation, scale;
    };
    static_assert(sizeof(Vertex) == 36, "the particle vertex is 36 bytes");
    auto drawParticle = [&](float rotation, float scale) {
        gl->SetClearColor(0, 0, 0, 0);
        gl->Clear(false);
        Vertex q[4] = {{6, 6, 0, 0, {255, 0, 0, 255}, 8, 8, rotation, scale},
                       {10, 6, 1, 0, {255, 0, 0, 255}, 8, 8, rotation, scale},
                       {10, 10, 1, 1, {255, 0, 0, 255}, 8, 8, rotation, scale},
                       {6, 10, 0, 1, {255, 0, 0, 255}, 8, 8, rotation, scale}};
        Draw(*s, q, sizeof q, 36,
             {{"position", 2, 0},
              {"uv", 2, 8},
              {"color", 4, 16, 1},
              {"center", 2, 20},
              {"rotation", 1, 28},
              {"scale", 1, 32}});
    };
    const Pixel red = {255, 0, 0, 255}, none = {0, 0, 0, 0};
    drawParticle(0, 1);
    EXPECT_EQ(At(6, 6), red);
    EXPECT_EQ(At(5, 5), none);
    EXPECT_EQ(At(8, 3), none);
    // A quarter turn's half and twice the size: a diamond reaching 5.6 pixels
    // up from the centre, its former corners now empty.
    drawParticle(static_cast<float>(M_PI / 4), 2);
    EXPECT_EQ(At(8, 8), red);
    EXPECT_EQ(At(8, 3), red);
    EXPECT_EQ(At(4, 4), none);
}

// Skinning: the fourth weight makes the weights sum to one, so a vertex with
// no weights given follows the bone of its fourth index entirely.
TEST_F(BuiltinShaders, ModelVerticesFollowTheirBones) {
    Target(16, 16);
    auto s = Compile("3d_geomonly.bin");
    s->SetMat4("modelViewProjectionMatrix", Identity());
    std::vector<float> bones = IdentityBones();
    bones[16 + 12] = 1;  // bone 1 moves one unit right: the right half of clip space
    s->SetMat4("boneMatrices", 60, bones.data());
    auto drawHalfQuad = [&](float boneOfFourth) {
        gl->SetClearColor(0, 0, 0, 0);
        gl->Clear(false);
        // The left half of clip space; no weights given.
        const float normal[3] = {0, 0, 1};
        const unsigned char rgba[4] = {};
        DrawModelQuad(*s, -1, 0, normal, rgba, boneOfFourth,
                      {{"inPosition", 4, 0}, {"inBoneIndices", 4, 40}, {"inBoneWeights", 4, 56}});
    };
    drawHalfQuad(0);
    EXPECT_EQ(At(3, 8), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(12, 8), (Pixel{0, 0, 0, 0}));
    drawHalfQuad(1);
    EXPECT_EQ(At(3, 8), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(At(12, 8), (Pixel{255, 0, 0, 255}));
}

// Ambient plus diffuse light on the vertex colour or the texture; the toon
// shader takes the diffuse factor from its ramp and is opaque.
TEST_F(BuiltinShaders, ModelLightIsAmbientPlusLambert) {
    Target(16, 16);
    std::vector<float> bones = IdentityBones();
    auto tex = Texture(1, 1, {40, 80, 120, 255});
    std::unique_ptr<TTexture> ramp(gl->CreateTexture());
    ramp->CreateFloatTexture(2, 1);
    const float rampTexels[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    ramp->Update(reinterpret_cast<const char*>(rampTexels));
    ramp->Bind(1);
    tex->Bind(0);
    struct Case {
        const char* shader;
        float normal[3], light[3];
        int useTexture;
        float lit;  // the diffuse factor expected
    };
    const Case cases[] = {
        {"3d_diffuse.bin", {0, 0, 1}, {0, 0, 3}, 0, 1},
        {"3d_diffuse.bin", {0, 0, 1}, {0, 0, -3}, 0, 0},  // light from behind: ambient only
        {"3d_diffuse.bin", {0, 1, 0}, {0, 2, 0}, 0, 1},   // y negated on both sides
        {"3d_diffuse.bin", {0, 0, 1}, {0, 3, 3}, 0, 0.7071f},
        {"3d_diffuse.bin", {0, 0, 1}, {0, 0, 3}, 1, 1},
        {"3d_toon.bin", {0, 0, 1}, {0, 0, 3}, 0, 0.5f},
    };
    CapturedLog quiet;  // the diffuse shader has no ramp
    for (const Case& c : cases) {
        auto s = Compile(c.shader);
        s->SetMat4("modelMatrix", Identity());
        s->SetMat4("modelViewProjectionMatrix", Identity());
        s->SetMat4("boneMatrices", 60, bones.data());
        s->SetFloat3("lightPosition", c.light[0], c.light[1], c.light[2]);
        s->SetFloat4("lightAmbientColor", 0.25f, 0.25f, 0.25f, 0.5f);
        s->SetFloat4("lightDiffuseColor", 0.5f, 0.5f, 0.5f, 0.5f);
        s->SetInt("_texture", 0);
        s->SetInt("toonTexture", 1);
        s->SetInt("useTexture", c.useTexture);
        s->SetInt("useTexture2", 0);
        const unsigned char colour[4] = {200, 100, 50, 255};
        DrawModelQuad(*s, -1, 1, c.normal, colour, 0,
                      {{"inPosition", 4, 0},
                       {"inNormal", 3, 16},
                       {"inBoneIndices", 4, 40},
                       {"inBoneWeights", 4, 56},
                       {"inTexCoord", 2, 32},
                       {"inColor", 4, 28, 1}});
        const float base[3] = {c.useTexture ? 40.f : 200.f, c.useTexture ? 80.f : 100.f, c.useTexture ? 120.f : 50.f};
        const float k = 0.25f + 0.5f * c.lit;
        // Alpha goes the same way, from the colours' alpha; the toon result is opaque.
        const bool toon = std::string(c.shader) == "3d_toon.bin";
        const int alpha = toon ? 255 : static_cast<int>(std::lround(std::min(1.0f, 0.5f + 0.5f * c.lit) * 255));
        ExpectNear(At(8, 8),
                   {static_cast<int>(std::lround(base[0] * k)), static_cast<int>(std::lround(base[1] * k)),
                    static_cast<int>(std::lround(base[2] * k)), alpha},
                   2,
                   std::string(c.shader) + " light " + std::to_string(c.light[1]) + "," + std::to_string(c.light[2]));
    }
}

// Black with alpha visibility - d / 0.5 around the quad's centre.
TEST_F(BuiltinShaders, BlobShadowFadesFromItsCentre) {
    Target(16, 16);
    auto s = Compile("3d_blobshadow.bin");
    s->SetMat4("modelViewProjectionMatrix", Identity());
    s->SetFloat("shadowVisibility", 0.8f);
    DrawFilter(*s);
    for (int x : {0, 4, 8, 12}) {
        const float u = (x + 0.5f) / 16, v = 8.5f / 16;
        const float d = std::hypot(u - 0.5f, v - 0.5f);
        const int alpha = static_cast<int>(std::lround(std::clamp(0.8f - d / 0.5f, 0.0f, 1.0f) * 255));
        ExpectNear(At(x, 8), {0, 0, 0, alpha}, 2, "x " + std::to_string(x));
    }
}

// The model filters on their fixed 1024-texel grid: weights of the two blurs
// read back from one white texel.
TEST_F(BuiltinShaders, ModelBlursSpreadOneTexelByTheirWeights) {
    Target(1024, 1);
    std::vector<unsigned char> line(1024 * 4, 0);
    for (int c = 0; c < 4; ++c)
        line[512 * 4 + c] = 255;
    auto tex = Texture(1024, 1, line);
    auto hori = Compile("3d_blurhori.bin");
    hori->SetInt("_texture", 0);
    DrawFilter(*hori);
    const float weights[6] = {0.17885f, 0.1505f, 0.12f, 0.09f, 0.05f, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(At(512 + i, 0)[0], weights[i] * 255, 1.5) << "right " << i;
        EXPECT_NEAR(At(512 - i, 0)[3], weights[i] * 255, 1.5) << "left " << i;
    }

    Target(1024, 1024);
    std::vector<unsigned char> square(1024 * 1024 * 4, 0);
    for (int c = 0; c < 4; ++c)
        square[(512 * 1024 + 512) * 4 + c] = 255;
    auto tex2 = Texture(1024, 1024, square);
    auto blur = Compile("3d_blur.bin");
    blur->SetInt("_texture", 0);
    DrawFilter(*blur);
    const float third = 255.0f / 13;
    EXPECT_NEAR(At(512, 512)[0], third, 1.5);
    EXPECT_NEAR(At(513, 512)[0], 2 * third, 1.5);
    EXPECT_NEAR(At(512, 511)[0], 2 * third, 1.5);
    EXPECT_NEAR(At(511, 511)[0], third, 1.5);
    EXPECT_EQ(At(514, 512)[0], 0);
}

// Edges of the normal target become contourColor; flat areas and the
// one-texel border stay clear.
TEST_F(BuiltinShaders, EdgeFilterMarksChangesAboveTheThreshold) {
    Target(16, 16);
    std::vector<unsigned char> img(16 * 16 * 4, 0);
    for (int y = 4; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 4; ++c)
                img[(y * 16 + x) * 4 + c] = 255;
    auto tex = Texture(16, 16, img);
    auto s = Compile("3d_edge.bin");
    s->SetInt("_texture", 0);
    s->SetFloat("size", 16);
    s->SetFloat("offset", 1.0f / 16);
    s->SetFloat("threshold", 0.5f);
    s->SetFloat4("contourColor", 0, 0, 1, 1);
    DrawFilter(*s);
    const Pixel contour = {0, 0, 255, 255}, none = {0, 0, 0, 0};
    EXPECT_EQ(At(11, 8), contour);  // inner side of the right edge
    EXPECT_EQ(At(12, 8), contour);  // outer side
    EXPECT_EQ(At(6, 4), contour);
    EXPECT_EQ(At(6, 8), none);    // inside
    EXPECT_EQ(At(14, 14), none);  // outside
    EXPECT_EQ(At(0, 8), none);    // border texel, though the white touches it
}

// A texel not fully covered takes its first fully covered neighbour in the
// order above, left, right, below.
TEST_F(BuiltinShaders, DilationGrowsByOneTexelInNeighbourOrder) {
    Target(16, 16);
    std::vector<unsigned char> img(16 * 16 * 4, 0);
    auto put = [&](int x, int y, Pixel p) {
        for (int c = 0; c < 4; ++c)
            img[(y * 16 + x) * 4 + c] = static_cast<unsigned char>(p[c]);
    };
    const Pixel red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, none = {0, 0, 0, 0};
    put(8, 7, red);    // above (8, 8)
    put(7, 8, green);  // left of (8, 8)
    auto tex = Texture(16, 16, img);
    auto s = Compile("3d_dilation.bin");
    s->SetInt("_texture", 0);
    s->SetFloat("size", 16);
    s->SetFloat("offset", 1.0f / 16);
    DrawFilter(*s);
    EXPECT_EQ(At(8, 8), red);    // above wins over left
    EXPECT_EQ(At(8, 6), red);    // below wins when it is the only one
    EXPECT_EQ(At(6, 8), green);  // right of (6, 8) is green
    EXPECT_EQ(At(7, 9), green);  // above it
    EXPECT_EQ(At(6, 6), none);   // diagonal only
    EXPECT_EQ(At(8, 7), red);    // covered texels keep their colour
}

// Occlusion over a flat depth is complete, so nothing is darkened; depths from
// 0.9 on count as background.
TEST_F(BuiltinShaders, AmbientOcclusionLeavesFlatDepthClear) {
    Target(16, 16);
    for (unsigned char depth : {128, 240}) {
        std::vector<unsigned char> flat(16 * 16 * 4, depth);
        auto tex = Texture(16, 16, flat);
        std::vector<unsigned char> noise(4 * 4 * 4, 200);
        auto tex1 = Texture(4, 4, noise, 1);
        tex->Bind(0);
        auto s = Compile("3d_ao.bin");
        s->SetInt("_texture", 0);
        s->SetInt("randomNormalTexture", 1);
        s->SetFloat("strength", 200);
        DrawFilter(*s);
        EXPECT_EQ(At(8, 8), (Pixel{0, 0, 0, 0})) << int(depth);
    }
}

// Scene shaders over a fixed picture: with their effect turned off they give
// the scene back unchanged, with it on they change it.
class SceneShaders : public BuiltinShaders {
protected:
    void SetUp() override {
        BuiltinShaders::SetUp();
        if (HasFatalFailure())
            return;
        Target(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const unsigned char p[4] = {static_cast<unsigned char>(x * 16), static_cast<unsigned char>(y * 16),
                                            static_cast<unsigned char>((x * 7 + y * 5) % 16 * 16), 255};
                scene.insert(scene.end(), p, p + 4);
            }
        sceneTexture = Texture(16, 16, scene);
    }
    Pixel Scene(int x, int y) const {
        const unsigned char* p = &scene[(y * 16 + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::unique_ptr<TShader> Prepared(const char* name) {
        auto s = Compile(name);
        s->SetInt("composite", 0);
        s->SetFloat2("resolution", 16, 16);
        s->SetFloat2("center", 0.5f, 0.5f);
        s->SetFloat("radius", 6);
        s->SetFloat("iTime", 1.3f);
        return s;
    }
    int Changed() {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                n += At(x, y) != Scene(x, y);
        return n;
    }

    std::vector<unsigned char> scene;
    std::unique_ptr<TTexture> sceneTexture;
    // Each shader takes only some of the uniforms set on all of them.
    CapturedLog quiet;
};

TEST_F(SceneShaders, TurnedOffTheyGiveTheSceneBackAndOnTheyChangeIt) {
    struct Case {
        const char* name;
        const char* knob;
        float on;
    };
    const Case cases[] = {
        {"sht_glow.bin", "strength", 2},       {"sht_glowradial.bin", "strength", 2},
        {"sht_ripple1.bin", "strength", 0.1f}, {"sht_ripple2.bin", "strength", 0.1f},
        {"sht_ripple3.bin", "strength", 0.1f}, {"sht_ripple4.bin", "strength", 0.3f},
        {"sht_tv1.bin", "strength", 1},        {"sht_tv2.bin", "strength", 0.5f},
        {"sht_tv3.bin", "strength", 1},        {"sht_tv4.bin", "strength", 1},
        {"sht_highlight.bin", "strength", 1},  {"sht_chroma.bin", "offset", 2},
        {"sht_warp1.bin", "strength", 3},      {"sht_warp2.bin", "strength", 0.5f},
        {"sht_edgeglow.bin", "strength", 1},
    };
    for (const Case& c : cases) {
        auto s = Prepared(c.name);
        s->SetFloat4("glowColor", 1, 1, 1, 1);
        s->SetFloat(c.knob, 0);
        DrawScreen(*s);
        EXPECT_EQ(Changed(), 0) << c.name;
        s->SetFloat(c.knob, c.on);
        DrawScreen(*s);
        EXPECT_GT(Changed(), 0) << c.name;
    }
}

TEST_F(SceneShaders, ScanLinesDarkenEveryOtherRow) {
    auto s = Prepared("sht_tv1.bin");
    s->SetFloat("strength", 1);
    DrawScreen(*s);
    int dark = 0;
    const Pixel black = {0, 0, 0, 255};
    for (int y = 0; y < 16; ++y) {
        const bool isBlack = At(9, y) == black;
        dark += isBlack;
        if (!isBlack) {
            EXPECT_EQ(At(9, y), Scene(9, y)) << y;
        }
        if (y > 0) {
            const bool aboveBlack = At(9, y - 1) == black;
            EXPECT_NE(isBlack, aboveBlack) << y;
        }
    }
    EXPECT_EQ(dark, 8);
}

TEST_F(SceneShaders, HighlightDimsOnlyOutsideItsCircle) {
    auto s = Prepared("sht_highlight.bin");
    s->SetFloat("strength", 0.5f);
    DrawScreen(*s);
    EXPECT_EQ(At(8, 8), Scene(8, 8));
    const Pixel corner = At(15, 15), was = Scene(15, 15);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(corner[c], was[c] / 2, 1);
    EXPECT_EQ(corner[3], 255);
}

// Lit by ambient alone the scene stays as it is; the light adds near its
// centre and nothing beyond its radius.
TEST_F(SceneShaders, PointLightAddsWithinItsRadius) {
    auto s = Prepared("sht_light.bin");
    s->SetFloat4("ambient", 1, 1, 1, 1);
    s->SetFloat4("lightColor", 0, 0, 0, 0);
    DrawScreen(*s);
    EXPECT_EQ(Changed(), 0);
    s->SetFloat4("ambient", 0.5f, 0.5f, 0.5f, 1);
    s->SetFloat4("lightColor", 1, 1, 1, 1);
    DrawScreen(*s);
    const Pixel centre = At(8, 8), scene = Scene(8, 8);
    EXPECT_GT(centre[0], scene[0] / 2 + 40);
    const Pixel corner = At(15, 15), was = Scene(15, 15);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(corner[c], was[c] / 2, 1);
}

// Each colour goes to the nearest of the sixteen; palette colours stay.
TEST_F(SceneShaders, FourBitTakesTheNearestOfSixteenColours) {
    const int cases[][6] = {
        {255, 0, 0, 170, 0, 0}, {250, 250, 250, 255, 255, 255}, {85, 255, 255, 85, 255, 255},
        {10, 20, 30, 0, 0, 0},  {180, 90, 10, 170, 85, 0},      {120, 120, 120, 85, 85, 85},
    };
    std::vector<unsigned char> img;
    for (const auto& c : cases)
        img.insert(img.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                               static_cast<unsigned char>(c[2]), 255});
    Target(6, 1);
    auto tex = Texture(6, 1, img);
    auto s = Prepared("sht_fourbit.bin");
    DrawScreen(*s);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(At(i, 0), (Pixel{cases[i][3], cases[i][4], cases[i][5], 255})) << i;
}

// An identity table gives the scene back; a table that swaps red and blue
// swaps them.
TEST_F(SceneShaders, LookupTableGradesEveryColour) {
    for (bool swap : {false, true}) {
        std::vector<unsigned char> lut;
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b)
                for (int r = 0; r < 16; ++r) {
                    const unsigned char rr = static_cast<unsigned char>(r * 17),
                                        bb = static_cast<unsigned char>(b * 17);
                    lut.insert(lut.end(), {swap ? bb : rr, static_cast<unsigned char>(g * 17), swap ? rr : bb, 255});
                }
        auto table = Texture(256, 16, lut, 1, eInterpolationLinear);
        sceneTexture->Bind(0);
        auto s = Prepared("sht_lut.bin");
        s->SetInt("lut", 1);
        DrawScreen(*s);
        for (int y = 0; y < 16; y += 5)
            for (int x = 0; x < 16; x += 3) {
                Pixel want = Scene(x, y);
                if (swap)
                    std::swap(want[0], want[2]);
                ExpectNear(At(x, y), want, 2, "x " + std::to_string(x) + " y " + std::to_string(y));
            }
    }
}

TEST_F(SceneShaders, TransitionRunsFromTheFirstImageToTheSecond) {
    std::vector<unsigned char> second(16 * 16 * 4, 255);
    auto tex2 = Texture(16, 16, second, 1);
    sceneTexture->Bind(0);
    auto s = Prepared("sht_transition.bin");
    s->SetInt("tex2", 1);
    s->SetFloat("progress", 0);
    DrawScreen(*s);
    EXPECT_EQ(Changed(), 0);
    s->SetFloat("progress", 1);
    DrawScreen(*s);
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            white += At(x, y) == Pixel{255, 255, 255, 255};
    EXPECT_EQ(white, 256);
    s->SetFloat("progress", 0.5f);
    DrawScreen(*s);
    EXPECT_GT(Changed(), 0);
    EXPECT_LT(Changed(), 256);
}

// Cells of the picture become dots or glyphs in the cell's colour on black.
TEST_F(SceneShaders, PearlsAndTextArtDrawCellsOnBlack) {
    Target(16, 16);
    std::vector<unsigned char> white(16 * 16 * 4, 255);
    auto tex = Texture(16, 16, white);
    auto pearls = Prepared("sht_pearls.bin");
    pearls->SetFloat("size", 8);
    DrawScreen(*pearls);
    EXPECT_EQ(At(4, 4), (Pixel{255, 255, 255, 255}));  // a dot's centre
    EXPECT_EQ(At(0, 0), (Pixel{0, 0, 0, 255}));        // between dots

    auto ascii = Prepared("sht_ascii.bin");
    DrawScreen(*ascii);
    // Full brightness shows "#": its rows alternate between two dots and a full bar.
    EXPECT_EQ(At(0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(3, 3), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(At(2, 3), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(At(2, 2), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(3, 2), (Pixel{255, 255, 255, 255}));
}

}  // namespace
