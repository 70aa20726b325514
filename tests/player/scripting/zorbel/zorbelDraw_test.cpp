// The graphics classes of scripts on the recording backend: draw functions
// and their counts, shader indices and compiled shader texts, culling,
// easing, framebuffers, buffers and indexed draws, and the 3D picture draw.

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "graphics/graphics.h"
#include "player/scripting/drawLua.h"
#include "player/scripting/drawZorbel.h"
#include "player/scripting/matrixZorbel.h"
#include "testutil/capturedlog.h"
#include "testutil/pngpixel.h"
#include "testutil/recordingbackend.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/library/ZbFiles.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

namespace fs = std::filesystem;
using brntest::RecordingBackend;

namespace {

// Framebuffers read back opaque white.
class WhiteFramebuffer : public brntest::RecordingFramebuffer {
public:
    using RecordingFramebuffer::RecordingFramebuffer;
    // Needs room for width * height * 4 bytes at dst, four per pixel, and sets each of them to
    // 255. The contents are fixed, so a reader of the framebuffer can be checked without drawing
    // anything first.
    void Read(unsigned char* dst) override {
        std::memset(dst, 0xFF, static_cast<size_t>(width) * height * 4);
        backend->Record("Framebuffer.Read white");
    }
};
class WhiteBackend : public RecordingBackend {
public:
    TFramebuffer* CreateFramebuffer() override {
        // The id is recorded before the next line increments it, so the logged number is the one
        // the new framebuffer carries.
        Record(brntest::Join("CreateFramebuffer", nextId));
        return new WhiteFramebuffer(this, nextId++);
    }
};

// The body is a std::string and not a literal because one row is put together at run time from the
// current number of shaders.
struct DrawRow {
    const char* name;
    std::string body;
};

// Runs scripts against a graphics interface whose backend writes down the calls it gets. The
// globals g_subSys and graphics, the draw function lists, the working directory, the game folder
// and the log level are shared by the whole process, so whatever SetUp changes there TearDown has
// to put back.
class ZorbelDraw : public ::testing::Test {
protected:
    void SetUp() override {
        zblib::Game();
        InstallDrawNatives();
        InstallMatrixNatives();
        // The recorder is in place before the interface is made and initialised, so calls from
        // that stage may already be on record when a test body begins.
        g_subSys = &backend;
        front = std::make_unique<TGraphicsInterface>(false, 1);
        graphics = front.get();
        wxSize render(640, 480);
        wxRect viewport;
        ASSERT_TRUE(front->Init(wxSize(640, 480), render, viewport));
        // mkdtemp writes the final name over the six X, which is why this is a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/zbdrawXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Symbolic links are resolved here, because later tests look for this folder's full path
        // inside the recorded calls.
        folder = fs::canonical(tmpl);
        // Script paths are relative to the game's folder, the working one.
        oldCwd = fs::current_path();
        fs::current_path(folder);
        ZbSetGameFolder(folder.string());
        // The old level is kept for TearDown. The highest one lets every log line through, and
        // several tests search the log for a message.
        level = wxLog::loglevel;
        wxLog::SetLogLevel(wxLOG_Max);
    }
    // The order matters. Functions still in the global draw lists go first, since the next test
    // compares exact list sizes. The interface is destroyed while g_subSys still points at the
    // backend, and the working directory is left before the folder is deleted.
    void TearDown() override {
        ReleaseDrawFunctions();
        wxLog::SetLogLevel(level);
        ZbSetGameFolder(std::string());
        fs::current_path(oldCwd);
        front.reset();
        graphics = nullptr;
        g_subSys = nullptr;
        // With an error code remove_all reports a failure through ec instead of throwing, so
        // leftovers on disk do not fail a test.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The body becomes the whole of a static int Main and has to return a number itself. The
    // members text stands at class level before it, for fields that must outlive the run, such as
    // a static Func.
    static zblib::Run Main(const std::string& body, const std::string& members = "") {
        // Each run reports its failures anew, also one equal to the last.
        ZbFlushRepeatedReport();
        return zblib::Execute("class P { " + members + " static int Main() { " + body + " } }");
    }
    // Counts from the creation of the backend, set-up included. A test that wants its own calls
    // alone takes the count beforehand and compares the difference.
    size_t Count(const std::string& prefix) const { return backend.Calls(prefix).size(); }

    // Declared before front and therefore destroyed after it, so the interface never outlives the
    // backend it talks to.
    WhiteBackend backend;
    std::unique_ptr<TGraphicsInterface> front;
    fs::path folder, oldCwd;
    int level = 0;
};

// Compares the low 16 bits of the count and masks off the rest. The object must still be alive
// when this is called.
uint32_t StrongCount(void* object) { return static_cast<uint32_t>(static_cast<Struct*>(object)->count & 0xFFFF); }

}  // namespace

TEST_F(ZorbelDraw, DrawFunctionsAreCountedOncePerListAndRemovedEverywhere) {
    // The function g is added at 1, at 0 twice, at -1 and at 2. The second add at 0 must change
    // nothing and position 2 must be ignored, which leaves g in three lists, with r behind it in
    // the list for position 1. The leading RemoveDrawFunc() runs outside any draw function and
    // must not trap.
    const zblib::Run run = Main("g = { Debug.Print(\"drawn\"); }; Func<void> r = { Graphics.RemoveDrawFunc(g); }; "
                                "Graphics.RemoveDrawFunc(); Graphics.AddDrawFunc(g, 1); Graphics.AddDrawFunc(g, 0); "
                                "Graphics.AddDrawFunc(g, 0); Graphics.AddDrawFunc(g, -1); Graphics.AddDrawFunc(g, 2); "
                                "Graphics.AddDrawFunc(r, 1); return 1;",
                                "static Func<void> g;");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    // These sizes are asserted, not just expected, because the lines below index into the lists.
    ASSERT_EQ(luaDrawAfterSceneZb.size(), 1u);
    ASSERT_EQ(luaDrawBeforeSceneZb.size(), 1u);
    ASSERT_EQ(luaDrawAfterInterfacesZb.size(), 2u);
    // A borrowed pointer. It stays valid after the lists let go of the function because the
    // script's static field still holds it.
    void* g = luaDrawAfterSceneZb[0];
    EXPECT_EQ(luaDrawBeforeSceneZb[0], g);
    EXPECT_EQ(luaDrawAfterInterfacesZb[0], g);
    // The static field's count and one per list (position 2 took none).
    EXPECT_EQ(StrongCount(g), 4u);
    CapturedLog log;
    std::vector<std::string> none;
    // The first function prints, then the second removes the first from the very list being run.
    // The list shrinks from two entries to one during the walk, which the walk has to survive.
    RunDrawHooks(none, luaDrawAfterInterfacesZb);
    EXPECT_TRUE(log.Contains("drawn"));
    // The second function removed the first from all three lists.
    EXPECT_TRUE(luaDrawAfterSceneZb.empty());
    EXPECT_TRUE(luaDrawBeforeSceneZb.empty());
    ASSERT_EQ(luaDrawAfterInterfacesZb.size(), 1u);
    EXPECT_NE(luaDrawAfterInterfacesZb[0], g);
    // Down from 4 to 1: each of the three lists gave back its count and the static field kept its
    // own.
    EXPECT_EQ(StrongCount(g), 1u);
}

TEST_F(ZorbelDraw, ADrawFunctionRemovesItselfAndAFailingOneStaysForTheNextFrame) {
    // RemoveDrawFunc without an argument takes out the function that is running. The other
    // function reads character 5 of a string of length one and fails whenever it is called.
    const zblib::Run run = Main("Func<void> once = { Debug.Print(\"once\"); Graphics.RemoveDrawFunc(); }; "
                                "Func<void> bad = { string s = \"a\"; char c = s[5]; }; "
                                "Graphics.AddDrawFunc(once, 1); Graphics.AddDrawFunc(bad, 1); return 1;");
    ASSERT_TRUE(run.compiled) << run.report;
    ASSERT_EQ(luaDrawAfterInterfacesZb.size(), 2u);
    ZbFlushRepeatedReport();
    CapturedLog log;
    std::vector<std::string> none;
    // The first function removes itself, so the failing one moves from index 1 to index 0 during
    // the walk. Failing does not cost it its place, and the second run below finds it there again.
    RunDrawHooks(none, luaDrawAfterInterfacesZb);
    EXPECT_TRUE(log.Contains("once"));
    ASSERT_EQ(luaDrawAfterInterfacesZb.size(), 1u);
    RunDrawHooks(none, luaDrawAfterInterfacesZb);
    EXPECT_EQ(luaDrawAfterInterfacesZb.size(), 1u);
}

TEST_F(ZorbelDraw, ScriptsDrawThroughTheRenderer) {
    // Taken before any row runs, since script indices start one above the list's size: with 4
    // shaders present the first Compile gives 5 and the second 6, although neither text compiles.
    const size_t shaders = shader_list.size();
    const size_t targets = Count("Framebuffer.Create");
    // In the easing row times outside 0 to 1 are held at the ends, so 1.5 gives 10 and -1 gives 0,
    // while QuadIn at 0.5 gives 10 * 0.5 * 0.5 = 2.5. In the size row negative, zero and huge
    // sizes give null and just the 2 by 2 framebuffer is made. The font row sets its values back
    // because the rows share one renderer.
    const DrawRow rows[] = {
        {"shader indices grow by one, also for a text that does not compile",
         "int a = Shader.Compile(\"no such shader\"); int b = Shader.Compile(\"no such shader\"); if (a == " +
             std::to_string(shaders + 1) + " && b == a + 1) { return 1; } return 0;"},
        {"culling is set and never read back",
         "Graphics.EnableCulling = true; if (!Graphics.EnableCulling) { return 1; } return 0;"},
        {"easing",
         "if (Tween.Eval(0.0, 10.0, 1.5, Ease.LinearInOut) == 10.0 && Tween.Eval(0.0, 10.0, -1.0, Ease.LinearInOut) == "
         "0.0 && Tween.Eval(0.0, 10.0, 0.5, Ease.QuadIn) == 2.5) { return 1; } return 0;"},
        {"framebuffer sizes", "if (Graphics.CreateFramebuffer(-1, 4) == null && Graphics.CreateFramebuffer(100000, 4) "
                              "== null && Graphics.CreateFramebuffer(0, 0) == null && Graphics.CreateBuffer(true, 0) "
                              "== null && Graphics.CreateIndexBuffer(false, -5) == null && "
                              "Graphics.CreateFramebuffer(2, 2) != null) { return 1; } return 0;"},
        {"font shader settings", "Graphics.FontShader = 3; int[] a = [7, 9]; Graphics.FontIndizes = a; int[] back = "
                                 "Graphics.FontIndizes; Graphics.FontShader = 0; int[] none = []; Graphics.FontIndizes "
                                 "= none; if (back.Len == 2 && back[1] == 9) { return 1; } return 0;"},
        {"noise", "float n = Graphics.Noise(0.0); float m = Graphics.Noise(0.3, 0.7); if (n == 0.0 && m > -1.0 && m < "
                  "1.0) { return 1; } return 0;"},
    };
    for (const DrawRow& r : rows) {
        SCOPED_TRACE(r.name);
        CapturedLog log;
        const zblib::Run run = Main(r.body);
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
    }
    // Numbers outside the known easings, above or below, fall back to the same one as 17.
    EXPECT_EQ(ScriptEasing(40), ScriptEasing(17));
    EXPECT_EQ(ScriptEasing(-1), ScriptEasing(17));
    // The script read the property back as false, yet the value true did reach the backend,
    // exactly once.
    EXPECT_EQ(Count("EnableCulling 1"), 1u);
    EXPECT_EQ(Count("Framebuffer.Create"), targets + 1);
}

// Calls the natives directly, without a script. A byte of 0xFF taken over unchanged would be -1 as
// a signed byte, so 127 shows that Read converts the values.
TEST_F(ZorbelDraw, OpaqueWhiteReadsAsSignedBytesOf127) {
    // Gives the first method of that name, without telling overloads apart, and null for an
    // unknown class or member, which the assertion below catches before anything is called.
    auto native = [](const char* cls, const char* member) -> void* {
        ClassDef* c = zblib::Class(cls);
        for (FunctionDef* f : c ? c->methods : std::vector<FunctionDef*>())
            if (TypeName(f->name) == std::string(member))
                return f->nativeEntry;
        return nullptr;
    };
    // Nothing checks these casts: the parameter and return types must match the native functions
    // exactly, so a changed signature there has to be repeated here.
    auto create = reinterpret_cast<void* (*)(int32_t, int32_t)>(native("Graphics", "CreateFramebuffer"));
    auto read = reinterpret_cast<varr* (*)(void*)>(native("Framebuffer", "Read"));
    ASSERT_TRUE(create && read);
    void* f = create(2, 3);
    ASSERT_NE(f, nullptr);
    varr* bytes = read(f);
    // 2 * 3 pixels of four bytes each make 24.
    ASSERT_EQ(bytes->length, 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(static_cast<int8_t>(bytes->Elements()[i]), 127) << i;
    // No script owns these two objects, so the counts received from the native calls are given
    // back by hand.
    StructDeref(bytes);
    StructDeref(f);
}

TEST_F(ZorbelDraw, IndexedDrawsStayInsideTheBoundIndexBuffer) {
    // 24 bytes hold six indices of four bytes. The range 0 to 6 and the range 3 to 6 fit, 4 + 3 =
    // 7 runs past the end, and a negative start or count is refused too. Refusing writes a log
    // line and does not trap.
    const zblib::Run run =
        Main("Buffer b = Graphics.CreateIndexBuffer(false, 24); int[] i = [0, 1, 2, 0, 2, 3]; b.Update(i); b.Bind(); "
             "Graphics.DrawIndexed(0, 6); Graphics.DrawIndexed(3, 3); Graphics.DrawIndexed(4, 3); "
             "Graphics.DrawIndexed(-1, 2); Graphics.DrawIndexed(0, -2); return 1;");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    // Compares the complete list, so a refused draw that still reached the backend would show up
    // as an extra entry.
    EXPECT_EQ(backend.Calls("DrawIndexedTriangles"),
              (std::vector<std::string>{"DrawIndexedTriangles 0 6", "DrawIndexedTriangles 3 3"}));
    EXPECT_NE(run.log.find("not in the bound index buffer"), std::string::npos) << run.log;
}

TEST_F(ZorbelDraw, CompiledShaderTextsAreInflatedOrRefused) {
    // A declared length far beyond the limit, and one too short for the data.
    auto text = [](uint32_t declared, const std::string& body) {
        // compressBound gives the largest size the packed data can take. compress then stores the
        // real size in the same variable, and the string is cut down to it.
        uLongf size = compressBound(body.size());
        std::string z(size, '\0');
        compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size());
        z.resize(size);
        std::string raw(4, '\0');
        // The length goes in front as four bytes, lowest first: 100 becomes 100, 0, 0, 0. It is
        // stated by the caller and independent of the body, which is how the wrong lengths below
        // are made.
        for (int i = 0; i < 4; ++i)
            raw[i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
        const std::string all = raw + z;
        return "QZCBIN" +
               base64_encode(reinterpret_cast<const unsigned char*>(all.data()), static_cast<unsigned>(all.size()));
    };
    const std::string body(100, 'x');
    struct Case {
        const char* name;
        std::string text;
        bool fails;
    } cases[] = {
        {"a true length", text(100, body), false},
        {"a length beyond the limit", text(0x7FFFFFFF, body), true},
        {"a length too short", text(10, body), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Base64 contains neither quotes nor backslashes, so the text can stand in a script
        // literal as it is.
        const zblib::Run run = Main("int i = Shader.Compile(\"" + c.text + "\"); return i;");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_EQ(run.log.find("decompressing shader failed") != std::string::npos, c.fails) << run.log;
        // A text that cannot be inflated gives index 0 and takes no place, unlike a plain text
        // that does not compile, which still gets an index of its own.
        EXPECT_EQ(run.result != 0, !c.fails);
    }
}

TEST_F(ZorbelDraw, PictureDrawnIn3DHasItsUniformsAndCorners) {
    const unsigned char white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(brntest::WritePng((folder / "pic.png").string(), 8, 4, white));
    const zblib::Run run =
        Main("Picture p = Graphics.LoadFromFile(\"brnpath:pic.png\"); if (p == null || "
             "Graphics.LoadFromFile(\"missing.png\") != null) { return 0; } "
             "p.Position = point(10, 20); point s = p.Size; p.Draw(mat4.Ortho(0.0, 0.0, 640.0, 480.0), 0.5, 16777215); "
             "if (s.x == 8 && s.y == 4 && p.Position.x == 10) { return 1; } return 0;");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_EQ(run.result, 1) << run.log;
    const std::vector<std::string> colours = backend.Calls("Shader.SetFloat4");
    ASSERT_FALSE(colours.empty());
    // 16777215 is white and the opacity is 0.5. All four components arrive as 0.5, so the colour
    // is multiplied by the opacity before it reaches the shader.
    EXPECT_NE(colours.back().find("color 0.500000 0.500000 0.500000 0.500000"), std::string::npos) << colours.back();
    EXPECT_EQ(backend.Calls("DrawIndexedTriangles").back(), "DrawIndexedTriangles 0 6");
    auto* buffer = static_cast<brntest::RecordingBuffer*>(front->drawBuffers[front->drawBufferIndex]);
    // Four corners of four floats, x, y, u and v, are 16 * 4 = 64 bytes. Asserted, since the copy
    // below reads that many.
    ASSERT_EQ(buffer->content.size(), 64u);
    float v[16];
    std::memcpy(v, buffer->content.data(), 64);
    // The 8 by 4 picture at (10, 20) spans 10 to 18 across and 20 to 24 down, with texture
    // coordinates running from 0 to 1 along each side.
    const float expected[16] = {10, 20, 0, 0, 18, 20, 1, 0, 18, 24, 1, 1, 10, 24, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], expected[i]) << i;
    EXPECT_EQ(backend.Calls("SetBlendMode").back(), "SetBlendMode 2 6 0 0");
}

// Pictures, shader files and texture paths are read through the script path
// resolver: a file outside the game's folders is refused with a log line and
// nothing of it reaches the renderer; the same names inside are read.
TEST_F(ZorbelDraw, FilePathsOutsideTheGameFoldersAreRefused) {
    const unsigned char white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(brntest::WritePng((folder / "pic.png").string(), 2, 2, white));
    std::ofstream(folder / "s.vert") << "void main() {}\n";
    const std::string outside = "/etc/hostname";
    // The outside file has to exist, otherwise a null picture could just as well mean that nothing
    // was found there.
    ASSERT_TRUE(fs::exists(outside));
    // The outside path is tried as a picture, a shader and a texture, giving the three refusals
    // counted below. The refused shader still takes the next index, hence t == s + 1.
    const zblib::Run run =
        Main("Picture a = Graphics.LoadFromFile(\"pic.png\"); Picture b = Graphics.LoadFromFile(\"" + outside +
             "\"); int s = Shader.Compile(\"s.vert\"); int t = Shader.Compile(\"" + outside +
             "\"); Graphics.ShaderUniform(s, \"tex\", \"pic.png\"); Graphics.ShaderUniform(s, \"tex\", \"" + outside +
             "\"); if (a != null && b == null && t == s + 1) { return 1; } return 0;");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_EQ(run.result, 1) << run.log;
    size_t refused = 0;
    // Each search starts one character after the last match, so every refusal counts once and the
    // loop ends when none is left.
    for (size_t at = run.log.find("script path refused: " + outside); at != std::string::npos;
         at = run.log.find("script path refused: " + outside, at + 1))
        ++refused;
    EXPECT_EQ(refused, 3u) << run.log;
    auto named = [&](const std::string& prefix, const std::string& path) {
        size_t n = 0;
        for (const std::string& call : backend.Calls(prefix))
            n += call.find(path) != std::string::npos;
        return n;
    };
    // The space at the end of the prefix keeps out calls whose name merely starts the same way.
    // The script gave a bare file name, and the recorded call carries the full path in the game's
    // folder.
    EXPECT_EQ(named("Shader.Compile ", (folder / "s.vert").string()), 1u);
    EXPECT_EQ(named("Shader.Compile ", outside), 0u);
    EXPECT_EQ(named("Shader.SetTexture", (folder / "pic.png").string()), 1u);
    EXPECT_EQ(named("Shader.SetTexture", outside), 0u);
}
