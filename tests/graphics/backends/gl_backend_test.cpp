// The OpenGL backend drawing for real (Mesa under Xvfb without a screen):
// every drawing test renders into a framebuffer and reads the pixels back.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/backends/graphicsOGL.h"
#include "graphics/mathtypes.h"
#include "graphics/tessellator/polylinetarget.h"
#include "graphics/shaders/shaderloader.h"
#include "testutil/capturedlog.h"
#include "testutil/glwindow.h"
#include "graphics/testpictures.h"

// Driver calls counted by swapping libepoxy's entry points (see CountedGL).
namespace glcount {
// The counters run on through the whole process, so tests read one before and after a step and
// compare the difference.
int bindTexture = 0, useProgram = 0, bindBuffer = 0, activeTexture = 0;
// These hold the driver's own functions and are filled by CountedGL. Without them the counting
// functions below would have nothing to call.
PFNGLBINDTEXTUREPROC realBindTexture = nullptr;
PFNGLUSEPROGRAMPROC realUseProgram = nullptr;
PFNGLBINDBUFFERPROC realBindBuffer = nullptr;
PFNGLACTIVETEXTUREPROC realActiveTexture = nullptr;
// Counts and then passes the call on, so the GL state changes just as it would without counting.
// The signature and calling convention must match the entry point it takes the place of.
void GLAPIENTRY BindTexture(GLenum t, GLuint n) {
    ++bindTexture;
    realBindTexture(t, n);
}
void GLAPIENTRY UseProgram(GLuint p) {
    ++useProgram;
    realUseProgram(p);
}
void GLAPIENTRY BindBuffer(GLenum t, GLuint b) {
    ++bindBuffer;
    realBindBuffer(t, b);
}
void GLAPIENTRY ActiveTexture(GLenum u) {
    ++activeTexture;
    realActiveTexture(u);
}
}  // namespace glcount

namespace {

// A borrowed pointer to the shared window. It is null until the environment has been set up, and
// stays null in the EGL child, so the fixture tests it first.
brntest::GLWindow* g_window = nullptr;

class GLEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The child process of the EGL test makes its own context.
        if (!getenv("BRN_TEST_EGL_CHILD"))
            g_window = &brntest::SharedGLWindow();
    }
    void TearDown() override { g_window = nullptr; }
};
// Registered during static initialization, before the tests are started. GoogleTest takes
// ownership of the environment, so it must not be deleted here.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GLEnvironment);

constexpr int kSize = 16;

// Row-vector projection of the engine: x 0..w -> -1..1, y 0..h -> 1..-1.
TMatrix4 BackendOrtho(float w, float h) {
    // Row vectors put the translation into elements 12 and 13. With w = 16, x = 4 gives 4 * 2 / 16
    // - 1 = -0.5; y = 0 gives 1 and y = h gives -1, which turns the y axis downwards.
    TMatrix4 m;
    m.m[0] = 2 / w;
    m.m[5] = -2 / h;
    m.m[10] = 1;
    m.m[12] = -1;
    m.m[13] = 1;
    m.m[15] = 1;
    return m;
}

class GLBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes GoogleTest skip the test body but still run TearDown,
        // which is why TearDown checks gl for null.
        ASSERT_TRUE(g_window && g_window->Ok()) << "no OpenGL context: run under X or xvfb-run";
        gl = g_window->backend.get();
        // A front end made here draws through this backend, whatever backend
        // an earlier test of the process left in place.
        g_subSys = gl;
        // The target is made with nearest sampling and without depth or stencil. It stays bound,
        // so a test draws into it unless it binds something else.
        target.reset(gl->CreateFramebuffer());
        target->Create(true, false, false, kSize, kSize, false);
        target->Bind();
        // The first argument of CreateBuffer separates the two kinds: false makes a vertex buffer,
        // true an index buffer.
        vertices.reset(gl->CreateBuffer(false, true, 0));
        indices.reset(gl->CreateBuffer(true, true, 0));
        // Two triangles share the diagonal from corner 0 to corner 2, with the corners listed as
        // DrawQuad writes them: top left, top right, bottom right, bottom left.
        uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
        indices->Update(sizeof quad, reinterpret_cast<unsigned char*>(quad));
    }
    void TearDown() override {
        if (gl)
            gl->BindBackbuffer();
    }

    // A failed compile is reported but the object is still returned, so the caller goes on with a
    // shader that is not usable.
    std::unique_ptr<TShader> Builtin(const char* name) {
        std::unique_ptr<TShader> s(gl->CreateShader());
        EXPECT_TRUE(s->Compile(name)) << name;
        return s;
    }

    void Clear(float r, float g, float b, float a) {
        gl->SetClearColor(r, g, b, a);
        gl->Clear(false);
    }

    // A quad x0,y0 - x1,y1 with uv 0..1, position and uv interleaved.
    void DrawQuad(TShader& shader, float x0, float y0, float x1, float y1, bool uv, float u0 = 0, float u1 = 1) {
        // A vertex is four floats, x, y, u and v, which makes a stride of 16 bytes with uv at byte
        // 8. u0 and u1 let a test run past the texture's edge, while v stays within 0 and 1.
        float v[16] = {x0, y0, u0, 0, x1, y0, u1, 0, x1, y1, u1, 1, x0, y1, u0, 1};
        vertices->Update(sizeof v, v);
        indices->Bind();
        shader.Use();
        // The projection spans 0 to 16 whatever the size of the bound target, so coordinates are
        // relative: on a target 2 pixels wide, x = 8 is the border between the two.
        shader.SetMat4("mvp_mat", BackendOrtho(kSize, kSize));
        shader.SetFloat("depth", 0);
        if (uv)
            gl->SetupArrays(VertexArray{shader.GetAttrib("position"), 0, 16, 2, 4},
                            VertexArray{shader.GetAttrib("uv"), 8, 16, 2, 4});
        else
            gl->SetupArrays(VertexArray{shader.GetAttrib("position"), 0, 16, 2, 4});
        gl->DrawIndexedTriangles(0, 6);
    }

    // RGBA of pixel x, y counted from the top.
    std::vector<int> Pixel(int x, int y) {
        std::vector<unsigned char> all(kSize * kSize * 4);
        // Binding comes first because Read takes its pixels from the target; as a side effect the
        // fixture's target is the current one after each Pixel call.
        target->Bind();
        target->Read(all.data());
        // OpenGL returns the bottom row first, so y is turned round: y = 0 reads row 15. Pixel (8,
        // 8) starts at byte (7 * 16 + 8) * 4 = 480.
        const unsigned char* p = &all[((kSize - 1 - y) * kSize + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // Borrowed from the shared window; the objects below are made by this backend and belong to
    // the fixture.
    TGraphicsSubSystemGL* gl = nullptr;
    std::unique_ptr<TFramebuffer> target;
    std::unique_ptr<TBuffer> vertices, indices;
};

TEST_F(GLBackend, EveryBuiltinShaderCompilesAndLinks) {
    for (int i = 0; i < g_builtinShaderCount; ++i) {
        // A new log for each shader keeps the messages of earlier ones out of the failure text.
        CapturedLog log;
        std::unique_ptr<TShader> s(gl->CreateShader());
        EXPECT_TRUE(s->Compile(g_builtinShaders[i].name)) << g_builtinShaders[i].name << "\n" << log.Text();
        EXPECT_TRUE(s->IsCreated()) << g_builtinShaders[i].name;
        // Inputs sit at locations 0, 1, ... in the container's order.
        std::string c;
        // Loads the same container again to learn the order of the vertex inputs, which the loop
        // then compares with the locations in the linked program.
        ASSERT_TRUE(BuiltinShader(c, g_builtinShaders[i].name));
        ShaderInfo vs;
        ASSERT_TRUE(LoadShader(c, g_builtinShaders[i].name, "glsl", "vs", &vs));
        for (size_t k = 0; k < vs.inputLayout.size(); ++k)
            EXPECT_EQ(s->GetAttrib(vs.inputLayout[k].name.c_str()), static_cast<int>(k)) << g_builtinShaders[i].name;
    }
}

TEST_F(GLBackend, ColouredQuadReadsBackItsColour) {
    auto color = Builtin("color.bin");
    Clear(0, 0, 0, 0);
    // One and zero write the source unchanged, so the values read back are the shader's output.
    // eBlendNone for the last two lets alpha use the colour factors.
    gl->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
    color->SetFloat4("color", 1, 0.5f, 0, 1);
    DrawQuad(*color, 4, 4, 12, 12, false);
    std::vector<int> inside = Pixel(8, 8), outside = Pixel(1, 1);
    // A channel of 0.5 becomes 127.5 of 255 and is stored as 128.
    EXPECT_EQ(inside, (std::vector<int>{255, 128, 0, 255}));
    EXPECT_EQ(outside, (std::vector<int>{0, 0, 0, 0}));
    // A pixel belongs to the quad when its centre does: 4.5 lies between 4 and 12, 12.5 does not.
    // Adjacent quads therefore neither overlap nor leave a gap.
    EXPECT_EQ(Pixel(4, 4)[0], 255);  // top-left corner covered
    EXPECT_EQ(Pixel(12, 12)[0], 0);  // right and bottom edges exclusive
}

TEST_F(GLBackend, TexturedQuadShowsTheTexelsInPlace) {
    // 2 x 2 texels: red, green / blue, white; the first row lies at the top.
    const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::unique_ptr<TTexture> tex(gl->CreateTexture());
    tex->Create(eInterpolationNearest, eInterpolationNearest, false, false, 4, 2, 2);
    tex->Update(reinterpret_cast<const char*>(texels));
    auto textured = Builtin("textured.bin");
    Clear(0, 0, 0, 0);
    gl->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
    tex->Bind(0);
    textured->SetInt("texel", 0);
    textured->SetFloat4("color", 1, 1, 1, 1);
    DrawQuad(*textured, 0, 0, kSize, kSize, true);
    // The quad covers the whole target, so a texel fills 8 x 8 pixels; 2 and 13 lie well inside
    // the first and second half.
    EXPECT_EQ(Pixel(2, 2), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(13, 2), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(2, 13), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(13, 13), (std::vector<int>{255, 255, 255, 255}));

    // Tinted by color: half red, half alpha.
    textured->SetFloat4("color", 0.5f, 1, 1, 0.5f);
    DrawQuad(*textured, 0, 0, kSize, kSize, true);
    std::vector<int> p = Pixel(2, 2);
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
    // The slot is emptied before tex is destroyed at the end of the test, so the backend does not
    // go on remembering it as bound.
    gl->ClearTextureSlot(0);
}

TEST_F(GLBackend, AddressTypesAndInterpolationShapeTheSampling) {
    const unsigned char texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};  // red, green
    std::unique_ptr<TTexture> tex(gl->CreateTexture());
    tex->Create(eInterpolationNearest, eInterpolationNearest, false, false, 4, 2, 1);
    tex->Update(reinterpret_cast<const char*>(texels));
    auto textured = Builtin("textured.bin");
    gl->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
    struct Case {
        TAddressType address;
        TInterpolationEnum interpolation;
        // At pixel x, u is -1 + 3 * (x + 0.5) / 16: about -0.72 at 1, 0.59 at 8 and 1.72 at 14.
        // Repeating turns the outer two into 0.28, red, and 0.72, green; clamping takes the
        // nearest edge texel, and the border type shows the border colour.
        std::vector<int> left, middle, right;  // x = 1, 8, 14 with u running -1 ... 2
    };
    const Case cases[] = {
        {eAddressRepeat, eInterpolationNearest, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}},
        {eAddressClamp, eInterpolationNearest, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}},
        {eAddressBorder, eInterpolationNearest, {0, 0, 255, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        {static_cast<TAddressType>(7), eInterpolationNearest, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        Clear(0, 0, 0, 0);
        tex->Bind(0);
        // The last four values are the border colour, opaque blue, which neither texel contains;
        // blue in the result therefore means the border was sampled.
        tex->SetAddressHandling(c.interpolation, c.address, 0, 0, 1, 1);
        textured->SetFloat4("color", 1, 1, 1, 1);
        DrawQuad(*textured, 0, 0, kSize, kSize, true, -1, 2);
        EXPECT_EQ(Pixel(1, 8), c.left) << c.address;
        EXPECT_EQ(Pixel(8, 8), c.middle) << c.address;
        EXPECT_EQ(Pixel(14, 8), c.right) << c.address;
    }
    // Linear filtering mixes the two texels between their centres; any
    // non-zero interpolation value counts as nearest.
    Clear(0, 0, 0, 0);
    tex->SetAddressHandling(eInterpolationLinear, eAddressClamp, 0, 0, 0, 0);
    DrawQuad(*textured, 0, 0, kSize, kSize, true, -1, 2);
    std::vector<int> mixed = Pixel(8, 8);
    // u = 0.59 lies about 69 percent of the way from the red centre to the green one, so roughly
    // 80 of red and 175 of green are expected. The bounds leave room for differences in filtering.
    EXPECT_GT(mixed[0], 40);
    EXPECT_GT(mixed[1], 120);
    tex->SetAddressHandling(static_cast<TInterpolationEnum>(5), eAddressClamp, 0, 0, 0, 0);
    DrawQuad(*textured, 0, 0, kSize, kSize, true, -1, 2);
    EXPECT_EQ(Pixel(8, 8), (std::vector<int>{0, 255, 0, 255}));
    gl->ClearTextureSlot(0);
}

TEST_F(GLBackend, BlendModesCombineSourceAndTarget) {
    const float src[4] = {0.25f, 0.5f, 1.0f, 0.5f}, dst[4] = {0.5f, 0.25f, 0.75f, 0.5f};
    // Works out on the CPU what a blend mode multiplies a channel by, so each case can be checked
    // against arithmetic. Modes not listed, such as 1, 12 and -1, count as zero.
    auto factor = [&](int mode, int channel) -> float {
        const float sa = src[3], da = dst[3];
        switch (mode) {
        case 2: return 1;
        case 3: return src[channel];
        case 4: return 1 - src[channel];
        case 5: return sa;
        case 6: return 1 - sa;
        case 7: return da;
        case 8: return 1 - da;
        case 9: return dst[channel];
        case 10: return 1 - dst[channel];
        // Saturating takes the smaller of source alpha and the target's remaining alpha for the
        // colours, but 1 for the alpha channel, as OpenGL defines it.
        case 11: return channel == 3 ? 1 : std::min(sa, 1 - da);
        default: return 0;
        }
    };
    // One-zero (colour, then colour and alpha) puts the source in place;
    // the case after each blends again.
    const int cases[][4] = {
        {2, 1, 0, 0}, {5, 6, 0, 0},  {2, 1, 2, 1},  {2, 2, 1, 2},  {2, 6, 2, 6},  {3, 4, 0, 0},
        {7, 8, 0, 0}, {9, 10, 0, 0}, {11, 2, 0, 0}, {1, 2, 0, 0},  {12, 2, 0, 0}, {-1, 2, 0, 0},
        {2, 0, 2, 2}, {2, 2, 2, 0},  {2, 2, 12, 2}, {5, 6, 2, -1},
    };
    auto color = Builtin("color.bin");
    for (const auto& c : cases) {
        // Starts each case from the same target colour, since the previous case has drawn over it.
        Clear(dst[0], dst[1], dst[2], dst[3]);
        gl->SetBlendMode(static_cast<eBlendMode>(c[0]), static_cast<eBlendMode>(c[1]), static_cast<eBlendMode>(c[2]),
                         static_cast<eBlendMode>(c[3]));
        color->SetFloat4("color", src[0], src[1], src[2], src[3]);
        DrawQuad(*color, 0, 0, kSize, kSize, false);
        // Unblended, a software renderer does not read the target for it.
        const bool replace = c[0] == 2 && c[1] == 1 && (c[2] == 0 || (c[2] == 2 && c[3] == 1));
        EXPECT_EQ(glIsEnabled(GL_BLEND), replace ? GL_FALSE : GL_TRUE) << c[0] << "," << c[1] << "," << c[2];
        std::vector<int> got = Pixel(5, 5);
        for (int ch = 0; ch < 4; ++ch) {
            // Third argument 0: alpha uses the colour factors.
            int fs = c[2] == 0 ? c[0] : (ch == 3 ? c[2] : c[0]);
            int fd = c[2] == 0 ? c[1] : (ch == 3 ? c[3] : c[1]);
            // The sum is held at 1 as in the framebuffer: one plus one gives 1.0 + 0.75 for blue,
            // read as 255. For modes 5 and 6 red is 0.25 * 0.5 + 0.5 * 0.5 = 0.375, about 96.
            float want = std::min(1.0f, src[ch] * factor(fs, ch) + dst[ch] * factor(fd, ch));
            EXPECT_NEAR(got[ch], want * 255, 2.0) << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << " ch " << ch;
        }
    }
    gl->EnableBlend(false);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// Routes libepoxy's entry points through the counters while it lives. The
// driver's own functions come from the context: libepoxy's pointer may still
// be its resolver, which would put itself back in place of the counter.
class CountedGL {
public:
    CountedGL() {
        // The pointers are saved before any is replaced, so the destructor can put them back even
        // when the lookup below fails.
        saved = {epoxy_glBindTexture, epoxy_glUseProgram, epoxy_glBindBuffer, epoxy_glActiveTexture};
        glcount::realBindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(SDL_GL_GetProcAddress("glBindTexture"));
        glcount::realUseProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(SDL_GL_GetProcAddress("glUseProgram"));
        glcount::realBindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(SDL_GL_GetProcAddress("glBindBuffer"));
        glcount::realActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(SDL_GL_GetProcAddress("glActiveTexture"));
        ok = glcount::realBindTexture && glcount::realUseProgram && glcount::realBindBuffer &&
             glcount::realActiveTexture;
        // The entry points are left alone unless all four functions were found, because a counting
        // function with a null target would crash on its first call.
        if (!ok)
            return;
        epoxy_glBindTexture = glcount::BindTexture;
        epoxy_glUseProgram = glcount::UseProgram;
        epoxy_glBindBuffer = glcount::BindBuffer;
        epoxy_glActiveTexture = glcount::ActiveTexture;
    }
    // Restoring here keeps later tests from being counted, also when an assertion leaves the test
    // early.
    ~CountedGL() {
        epoxy_glBindTexture = saved.bindTexture;
        epoxy_glUseProgram = saved.useProgram;
        epoxy_glBindBuffer = saved.bindBuffer;
        epoxy_glActiveTexture = saved.activeTexture;
    }
    // A copy would restore the entry points when it was destroyed and end the counting while the
    // other object was still in use.
    CountedGL(const CountedGL&) = delete;
    CountedGL& operator=(const CountedGL&) = delete;
    bool ok = false;

private:
    struct {
        PFNGLBINDTEXTUREPROC bindTexture;
        PFNGLUSEPROGRAMPROC useProgram;
        PFNGLBINDBUFFERPROC bindBuffer;
        PFNGLACTIVETEXTUREPROC activeTexture;
    } saved;
};

TEST_F(GLBackend, RepeatedBindsReachTheDriverOnce) {
    CountedGL counted;
    ASSERT_TRUE(counted.ok);
    auto a = Builtin("color.bin");
    auto b = Builtin("color2.bin");
    // Makes another program current first. Otherwise the first a->Use() might be skipped as
    // already current and the difference would be 0.
    b->Use();
    int before = glcount::useProgram;
    a->Use();
    a->Use();
    EXPECT_EQ(glcount::useProgram - before, 1);

    std::unique_ptr<TTexture> t1(gl->CreateTexture()), t2(gl->CreateTexture());
    t1->Create(eInterpolationLinear, eInterpolationLinear, false, false, 4, 4, 4);
    t2->Create(eInterpolationLinear, eInterpolationLinear, false, false, 4, 4, 4);
    t2->Bind(0);
    before = glcount::bindTexture;
    t1->Bind(0);
    t1->Bind(0);
    EXPECT_EQ(glcount::bindTexture - before, 1);

    int units = glcount::activeTexture;
    t1->Bind(3);
    t2->Bind(3);
    // Slot 0 still holds t1, yet this bind moves the active unit back to 0. The bind of t2 before
    // it needed no switch, as unit 3 was already active.
    t1->Bind(0);
    EXPECT_EQ(glcount::activeTexture - units, 2);  // to unit 3 once, back to 0 once

    std::unique_ptr<TBuffer> other(gl->CreateBuffer(false, true, 0));
    // Takes the place of vertices in the backend's record, so the first of the two binds below
    // really has to reach the driver.
    other->Bind();
    before = glcount::bindBuffer;
    vertices->Bind();
    vertices->Bind();
    EXPECT_EQ(glcount::bindBuffer - before, 1);
    before = glcount::bindBuffer;
    indices->Bind();  // the index target is cached apart
    indices->Bind();
    // At most one call, and possibly none: the index buffer may still be bound from earlier, as
    // binding vertex buffers does not displace it.
    EXPECT_LE(glcount::bindBuffer - before, 1);

    // Slot 0 already empty: clearing it again costs nothing.
    gl->ClearTextureSlot(0);
    before = glcount::bindTexture;
    gl->ClearTextureSlot(0);
    EXPECT_EQ(glcount::bindTexture - before, 0);
}

TEST_F(GLBackend, UniformLookupsAreCachedAndMissingNamesLoggedOnce) {
    auto textured = Builtin("textured.bin");
    CapturedLog log;
    int sampler = textured->GetUniform("texel");
    EXPECT_NE(sampler, -1);
    // A name that is not found is tried again with the prefix _t_, so a sampler can be reached by
    // either spelling. That fallback logs nothing when it succeeds, as the last check of the test
    // confirms.
    EXPECT_EQ(textured->GetUniform("_t_texel"), sampler);
    EXPECT_EQ(textured->GetUniform("missing"), -1);
    EXPECT_EQ(textured->GetUniform("missing"), -1);
    // Setting a uniform that does not exist is harmless and adds no second message, because the
    // failed lookup has been cached.
    textured->SetFloat("missing", 1);
    // The cast picks the framebuffer overload, since a bare nullptr would fit a name as well.
    // SetTexture looks for the prefixed name, which is why _t_missing is logged as a miss of its
    // own.
    textured->SetTexture("missing", static_cast<TFramebuffer*>(nullptr));
    EXPECT_EQ(textured->GetAttrib("nothere"), -1);
    EXPECT_EQ(textured->GetAttrib("nothere"), -1);
    std::string text = log.Text();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("no uniform missing in shader"), 1u);
    EXPECT_EQ(count("no uniform _t_missing in shader"), 1u);
    EXPECT_EQ(count("no attrib nothere in shader"), 1u);
    EXPECT_EQ(count("no uniform _t_texel"), 0u);
}

TEST_F(GLBackend, PendingArraysServeOneTriangleDraw) {
    auto color = Builtin("color.bin");
    color->Use();
    // SetupArrays takes effect at once, while the two SetupArray calls after it leave records that
    // wait for the next triangle draw.
    gl->SetupArrays(VertexArray{0, 0, 16, 2, 4});
    // SetupArray takes location, components, stride and offset, whereas VertexArray lists
    // location, offset, stride and components. Mixing up the two orders would still compile.
    gl->SetupArray(3, 2, 16, 8, 4);
    gl->SetupArray(0, 2, 16, 0, 4);
    gl->DrawArraysTriangles(0, 3);
    // Bits 0 and 3 stand for the locations in use. The second record for location 0 adds no bit,
    // and the draw has consumed both records.
    EXPECT_EQ(gl->enabledArrays, 0b1001u);
    EXPECT_FALSE(gl->arraysPending);
    GLint enabled = 0;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
    // Lines neither apply nor clear records; the array stays until a later
    // SetupArrays disables it.
    gl->DrawArraysLines(0, 2);
    EXPECT_EQ(gl->enabledArrays, 0b1001u);
    gl->SetupArrays(VertexArray{0, 0, 16, 2, 4}, VertexArray{1, 8, 16, 2, 4}, VertexArray{2, 0, 16, 2, 4});
    gl->SetupArrays(VertexArray{0, 0, 16, 2, 4});
    // Going from three arrays to one switches off locations 1 and 2, and also 3, which was left
    // from the draw above. A location left on would read from a stale layout.
    EXPECT_EQ(gl->enabledArrays, 0b1u);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    gl->SetupArray(9, 2, 16, 0, 4);  // beyond the managed locations: ignored
    EXPECT_FALSE(gl->arraysPending);
}

TEST_F(GLBackend, SourceCompilingReportsFailures) {
    std::unique_ptr<TShader> s(gl->CreateShader());
    CapturedLog log;
    // The pixel shader source comes first and the vertex shader second. The vertex shader here is
    // valid, so the failure is due to the pixel shader alone.
    EXPECT_FALSE(s->CompileFromCode("void main() { this is not glsl }", "void main() { gl_Position = vec4(0.0); }",
                                    nullptr, nullptr));
    EXPECT_FALSE(s->IsCreated());
    EXPECT_NE(log.Text().find("log: "), std::string::npos);
    EXPECT_NE(log.Text().find("shader program failed to compile"), std::string::npos);

    const char* ps = "void main() { gl_FragColor = vec4(1.0); }";
    const char* vs = "void main() { gl_Position = vec4(0.0); }";
    // The failed attempt leaves the object empty, so it can be compiled again; after a success
    // further attempts are refused.
    EXPECT_TRUE(s->CompileFromCode(ps, vs, nullptr, nullptr));
    EXPECT_TRUE(s->IsCreated());
    EXPECT_FALSE(s->CompileFromCode(ps, vs, nullptr, nullptr));  // once only

    std::unique_ptr<TShader> bad(gl->CreateShader());
    // The text begins like a real container but has no shader behind its header, so recognizing
    // the magic is not enough to succeed.
    EXPECT_FALSE(bad->CompileFromMemory(std::string(kShaderMagic) + "glsl;vs;0;0;", "broken"));
    EXPECT_FALSE(bad->Compile("/nonexistent/shader.bin"));
    EXPECT_FALSE(bad->IsCreated());
}

TEST_F(GLBackend, RenderTargetsBindReadAndHandOverTheirTexture) {
    EXPECT_EQ(gl->GetCurrentFramebuffer(), target.get());
    gl->BindBackbuffer();
    EXPECT_EQ(gl->GetCurrentFramebuffer(), nullptr);

    // A raw pointer, because the test deletes the framebuffer itself below to see what outlives
    // it.
    auto* fb = static_cast<TFramebufferGL*>(gl->CreateFramebuffer());
    EXPECT_FALSE(fb->Created());
    fb->Create(false, true, true, 8, 8, false);
    EXPECT_TRUE(fb->Created());
    // Depth and stencil requested together share one combined texture, so the separate depth
    // texture stays unset.
    EXPECT_NE(fb->depthStencilTexture, TFramebufferGL::kNone);
    EXPECT_EQ(fb->depthTexture, TFramebufferGL::kNone);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    fb->Bind();
    Clear(0, 1, 0, 1);
    unsigned char px[4] = {};
    fb->Read(px, 3, 3, 1, 1);
    EXPECT_EQ(px[1], 255);
    std::vector<unsigned char> rgb(8 * 8 * 3);
    // The screenshot is read from the bound framebuffer with three bytes a pixel, hence the buffer
    // of 8 * 8 * 3.
    EXPECT_TRUE(gl->CopyScreenshot(0, 0, 8, 8, rgb.data()));
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[0], 0);

    // Creating again replaces the GL objects.
    GLuint oldColour = fb->colorTexture;
    fb->Create(false, false, false, 8, 8, false);
    // The old texture must be gone from the driver, or each new Create would leak one. The new
    // target has no depth or stencil, so that field is back to kNone.
    EXPECT_FALSE(glIsTexture(oldColour));
    EXPECT_EQ(fb->depthStencilTexture, TFramebufferGL::kNone);

    // Detaching passes ownership of the texture to the caller: it is still a texture after the
    // framebuffer has been deleted. The deletion also clears the backend's current framebuffer,
    // which would otherwise dangle.
    std::unique_ptr<TTexture> detached(fb->DetachTexture());
    GLuint name = static_cast<TTextureGL*>(detached.get())->name;
    delete fb;
    EXPECT_EQ(gl->GetCurrentFramebuffer(), nullptr);
    EXPECT_TRUE(glIsTexture(name));

    // Multisampled target resolved into a plain one.
    std::unique_ptr<TFramebuffer> ms(gl->CreateFramebuffer());
    ms->CreateMultisampled(false, true, kSize, kSize);
    ms->Bind();
    Clear(1, 0, 0, 1);
    // The red can be read back through the fixture's target after the samples have been resolved
    // into it.
    ms->ResolveTo(target.get());
    EXPECT_EQ(Pixel(3, 3), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(GLBackend, NearestSamplingOfATargetLastsUntilTurnedOff) {
    auto color = Builtin("color.bin");
    auto textured = Builtin("textured.bin");
    gl->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
    // Two texels, red and green, in targets made linear and nearest.
    auto redGreen = [&](bool nearest) {
        std::unique_ptr<TFramebuffer> fb(gl->CreateFramebuffer());
        fb->Create(nearest, false, false, 2, 1, false);
        fb->Bind();
        Clear(1, 0, 0, 1);
        color->SetFloat4("color", 0, 1, 0, 1);
        // In the 0 to 16 projection this is the right half, which on a target 2 pixels wide is
        // exactly the second texel; the first keeps the red of the clear.
        DrawQuad(*color, kSize / 2, 0, kSize, kSize, false);
        return fb;
    };
    std::unique_ptr<TFramebuffer> linear = redGreen(false), nearest = redGreen(true);
    // The middle of the target stretched over the whole width, read halfway
    // between the texel centres.
    auto middle = [&](TFramebuffer& source) {
        // redGreen leaves its own framebuffer bound, so the target is bound again here. Drawing
        // into the framebuffer being sampled would give undefined results.
        target->Bind();
        Clear(0, 0, 0, 0);
        source.BindTexture(0);
        textured->SetFloat4("color", 1, 1, 1, 1);
        textured->SetInt("texel", 0);
        DrawQuad(*textured, 0, 0, kSize, kSize, true);
        // The centre of pixel 8 is at u = 8.5 / 16, just right of the border between the texels.
        // Linear filtering gives about 112 of red and 143 of green there.
        return Pixel(kSize / 2, kSize / 2);
    };
    const std::vector<int> red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const std::vector<int> mixed = middle(*linear);
    EXPECT_GT(mixed[0], 60);
    EXPECT_GT(mixed[1], 60);
    linear->SampleNearest(true);
    const std::vector<int> picked = middle(*linear);
    EXPECT_TRUE(picked == red || picked == green) << picked[0] << "," << picked[1];
    // Turning nearest on twice must not store nearest as the filter to go back to; turning it off
    // once afterwards restores the linear one.
    linear->SampleNearest(true);
    EXPECT_EQ(middle(*linear), picked);
    linear->SampleNearest(false);
    EXPECT_EQ(middle(*linear), mixed) << "the target's own linear filtering is back";
    // A target made nearest stays nearest.
    nearest->SampleNearest(true);
    nearest->SampleNearest(false);
    EXPECT_EQ(middle(*nearest), picked);
    gl->ClearTextureSlot(0);
}

TEST_F(GLBackend, ShaderTexturesBindFromUnitTwoOn) {
    TGraphicsInterface front;
    // Loading a shader picture by name goes through these globals and the picture functions set
    // below. front is a local object, so both are reset at the end.
    s_front = graphics = &front;
    SetShaderPictureOps(&kTestPictureOps);
    {
        // The inner block destroys the shader and the framebuffer while front and the picture
        // functions are still in place.
        auto shift = Builtin("commitShift.bin");
        std::unique_ptr<TFramebuffer> fb(gl->CreateFramebuffer());
        fb->Create(false, false, false, 4, 4, false);
        // Makes the fixture's target current, so fb is not the render target while the shader
        // samples it.
        target->Bind();
        shift->SetTexture("texel", "a.png");
        shift->SetTexture("texel", "b.png");  // same entry, picture reused
        shift->SetTexture("texel2", fb.get());
        shift->SetTexture("nosuch", "c.png");
        auto* gs = static_cast<GLShader*>(shift.get());
        // Entries are kept per uniform name: two for texel and texel2, while nosuch is dropped
        // because the shader has no such uniform.
        ASSERT_EQ(gs->shaderTextures.entries.size(), 2u);
        shift->BindTextures();
        GLint unit = -1;
        glGetUniformiv(gs->program, shift->GetUniform("texel"), &unit);
        // An entry's position plus 2 is its texture unit, so texel gets 2 and texel2 gets 3; units
        // 0 and 1 stay free for the drawing code.
        EXPECT_EQ(unit, 2);
        glGetUniformiv(gs->program, shift->GetUniform("texel2"), &unit);
        EXPECT_EQ(unit, 3);
        const TSpritePartHandle* part = TestPicture(gs->shaderTextures.entries[0].second)->sprite->parts[0];
        // Follows the picture to its sprite part and from there, by index, to the texture in
        // front, to learn the GL name that should be bound.
        auto* tex = static_cast<TTextureGL*>(front.textures[part->textureIndex]->texture->texture);
        GLint bound = 0, wrap = 0;
        glActiveTexture(GL_TEXTURE2);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(static_cast<GLuint>(bound), tex->name);
        EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);  // no handling given: transparent border
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), static_cast<TFramebufferGL*>(fb.get())->colorTexture);
        // The direct calls above changed the active unit behind the backend's back. Returning to
        // the unit it remembers keeps its cached state true for the next bind.
        glActiveTexture(GL_TEXTURE0 + gl_active_texture);
    }
    SetShaderPictureOps(nullptr);
    s_front = graphics = nullptr;
}

TEST_F(GLBackend, PolylinesDrawThroughTheBackend) {
    TBackendPolylineTarget lines(gl);
    ASSERT_TRUE(lines.Ok());
    lines.Shader()->SetMat4("mvp_mat", BackendOrtho(kSize, kSize));
    // The target is a global pointer to a local object, so it is set back to null right after
    // drawing.
    VASEr::backend::set_target(&lines);
    Clear(0, 0, 0, 0);
    const VASEr::Vec2 points[3] = {{1, 8}, {8, 8}, {15, 8}};
    VASEr::polyline(points, VASEr::Color{0, 0, 1, 1}, 6.0, 3, nullptr);
    VASEr::backend::set_target(nullptr);
    std::vector<int> centre = Pixel(8, 8);
    // The line runs along y = 8 with a width of 6, so it covers roughly y = 5 to 11: the centre is
    // well inside it and y = 1 well outside.
    EXPECT_GT(centre[2], 200);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(Pixel(8, 1), (std::vector<int>{0, 0, 0, 0}));  // far off the line
}

// The child of the EGL test: 0 when the backend starts on an EGL context and
// draws through it, else the step that failed.
int StartAndDrawOnEGL() {
    // The hint has to be set before the window exists, since it decides whether X11 windows get an
    // EGL or a GLX context.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // The final 0 keeps a video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    // Context attributes apply to windows and contexts made afterwards, so they come before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* w = SDL_CreateWindow("egl", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    // Covers both a failed window and a failed context, as c is null in either case. On success
    // SDL has made the context current, which Init depends on.
    if (!c)
        return 2;
    TGraphicsSubSystemGL backend;
    if (!backend.Init())
        return 3;
    // Entry points beyond OpenGL 1.1 resolve through EGL too.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The null pointer reserves storage without filling it; the clear below provides the pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return 4;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Green must arrive unchanged. The result becomes the exit code of the child, so 5 means that
    // everything started but the pixel was wrong.
    return pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0 ? 0 : 5;
}

// An EGL context (as on Wayland; here EGL on X11) starts the backend as a GLX
// one does, and it draws. Runs in a fresh process, where GL is not loaded yet.
TEST(GLStart, AnEGLContextStartsTheBackendAndDraws) {
    // In this style the child starts the test program anew and runs just this test, instead of
    // carrying on from a fork of a process that may already have loaded GL.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the child starts, as it inherits the environment; GLEnvironment sees the variable
    // and does not open the shared window there.
    setenv("BRN_TEST_EGL_CHILD", "1", 1);
    EXPECT_EXIT(std::exit(StartAndDrawOnEGL()), ::testing::ExitedWithCode(0), "");
    unsetenv("BRN_TEST_EGL_CHILD");
}

TEST_F(GLBackend, AdapterInfoNamesTheDriver) {
    std::string info = gl->GetAdapterInfo();
    EXPECT_NE(info.find(reinterpret_cast<const char*>(glGetString(GL_VERSION))), std::string::npos);
    EXPECT_GE(gl->GetMaximumTextureSize(), 2048);
    EXPECT_EQ(gl->GetLastError(), "");
}

TEST_F(GLBackend, StartWithoutAContextFailsClearly) {
    // The shared context is remembered because the other tests need it current again.
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(g_window->Window(), nullptr);
    TGraphicsSubSystemGL fresh;
    CapturedLog log;
    // This check does not end the test when it fails, so the context is given back further down in
    // either case.
    EXPECT_FALSE(fresh.Init());
    EXPECT_NE(log.Text().find("OpenGL initialization error: no current OpenGL context."), std::string::npos);
    SDL_GL_MakeCurrent(g_window->Window(), context);
    // A failed Init leaves the object able to start once a context is current.
    EXPECT_TRUE(fresh.Init());
}

}  // namespace
