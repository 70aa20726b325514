/*
 * Drives desktop OpenGL for the renderer: state changes, draw calls, buffers, textures, render
 * targets and shader programs. A few globals mirror GL bindings so that repeated binds can be
 * skipped, which works only while code that binds or deletes objects keeps them up to date. Entry
 * points that touch GL state call FlushHeldDraws first, so held draws go out before the state
 * under them changes. Vertex layouts given location by location are only recorded; the next
 * triangle draw applies and then forgets them. Shader programs are loaded from a directory of
 * linked binaries where possible, otherwise compiled, linked and written there for the next run.
 */
#include "graphics/backends/graphicsOGL.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/atomicfile.h"
#include "base/sha1.h"
#include "base/wxdynlib.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "graphics/mathtypes.h"
#include "graphics/shaders/shaderloader.h"

// Mirrors of GL state, valid for one context. The texture entry describes the GL_TEXTURE_2D
// binding of unit 0 only; bindings on other units are not tracked. Code that binds behind their
// back makes later binds get skipped wrongly.
int gl_active_texture = 0;
unsigned gl_current_texture = 0;
unsigned gl_current_buffer = 0;
unsigned gl_current_index_buffer = 0;
// kNone stands for no known program, so the next Use() really calls glUseProgram.
unsigned GLShader::current = GLShader::kNone;

namespace {

// Units count from 0 here: unit 3 becomes GL_TEXTURE0 + 3. The chosen unit stays active
// afterwards, and later parameter calls act on it.
void selectUnit(int unit) {
    if (gl_active_texture != unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        gl_active_texture = unit;
    }
}

// Skips the bind only on unit 0, the one unit whose binding is known. With unit 2 active, texture
// 7 is bound again each time and the cached value keeps describing unit 0.
void bindOnActiveUnit(unsigned texture) {
    if (gl_active_texture == 0 && gl_current_texture == texture)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    if (gl_active_texture == 0)
        gl_current_texture = texture;
}

// Filter and wrap settings are stored in the texture bound to the active unit, so the texture has
// to be bound before this or setWraps is called.
void setFilters(GLint min, GLint mag) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
}

void setWraps(GLint wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

GLuint newTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    return t;
}

// GL resets the binding of a deleted texture to 0 and may hand its name out again. The cache
// therefore drops it too; otherwise a new texture with the reused name would pass for already
// bound. The handle ends as kNone, which makes a second call do nothing.
void deleteTexture(unsigned& t) {
    if (t == TFramebufferGL::kNone)
        return;
    if (gl_current_texture == t)
        gl_current_texture = 0;
    GLuint name = t;
    glDeleteTextures(1, &name);
    t = TFramebufferGL::kNone;
}

// Prints the info log of a shader or program at Info level.
void printLog(GLuint object) {
    GLint length = 0;
    bool isShader = glIsShader(object), isProgram = !isShader && glIsProgram(object);
    if (!isShader && !isProgram) {
        BRN_LOG(0, L"printlog: Not a shader or a program\n");
        return;
    }
    if (isShader)
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1)
        return;
    // One zeroed byte more than the reported length keeps the text terminated, even if GL writes
    // nothing into it.
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    if (isShader)
        glGetShaderInfoLog(object, length, nullptr, text.data());
    else
        glGetProgramInfoLog(object, length, nullptr, text.data());
    if (text[0])
        BRN_LOG(2, L"log: %s", text.data());
}

// Returns the shader object even when compiling failed, so the caller can still print its log and
// delete it. The flag is only ever cleared here, so one flag can gather the result of several
// stages.
GLuint compileStage(GLenum kind, const char* source, bool& ok) {
    GLuint s = glCreateShader(kind);
    const GLint length = static_cast<GLint>(std::strlen(source));
    glShaderSource(s, 1, &source, &length);
    glCompileShader(s);
    GLint status = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE)
        ok = false;
    return s;
}

// ---- linked programs kept between runs

std::string& programCacheDir() {
    // Created on first use, so it does not depend on the order in which static objects are
    // initialized. While it is empty, programs are neither loaded from disk nor written there.
    static std::string dir;
    return dir;
}

constexpr char kProgramMagic[8] = {'B', 'R', 'N', 'P', 'R', 'G', '1', '\0'};
// Bytes in a SHA-1 digest. The header below thus takes 8 + 20 + 4 + 4 + 20 = 56 bytes, and a
// change to its layout needs a new magic, or existing files would be read at the wrong offsets.
constexpr size_t kDigest = 20;
// Magic, digest of what the program was made from, binary format, length,
// digest of the binary; then the binary.
constexpr size_t kProgramHeader = sizeof kProgramMagic + kDigest + 4 + 4 + kDigest;

bool programBinariesSupported() {
    // -1 means not asked yet; the answer is kept for the rest of the run, so the first call needs
    // a current context. The version or extension test comes first because older contexts do not
    // know the query. A driver may have the extension and still report zero formats, which counts
    // as unsupported.
    static int formats = -1;
    if (formats < 0) {
        formats = 0;
        if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary"))
            glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    }
    return formats > 0;
}

std::string glText(GLenum name) {
    // glGetString may return null, and building a std::string from a null pointer is undefined.
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// What the program is made from, the driver that links it included: a file
// made by another driver or from other sources never matches.
std::string programSource(const char* pixel, const char* vertex, const char* geometry, const char** varyings,
                          const std::vector<std::string>& inputs) {
    std::string key = "driver\n" + glText(GL_VENDOR) + '\n' + glText(GL_RENDERER) + '\n' + glText(GL_VERSION) + '\n' +
                      glText(GL_SHADING_LANGUAGE_VERSION) + '\n';
    for (const char* stage : {pixel, vertex, geometry}) {
        const std::string text = stage ? stage : "";
        // The length in front of each source keeps the borders clear: the stages "ab" and "c" give
        // another key than "a" and "bc". A stage that is null gives the same text as an empty one.
        key += "stage " + std::to_string(text.size()) + '\n' + text;
    }
    // The order of the inputs decides their attribute locations, which are fixed in the linked
    // binary, so the same sources with another order need a file of their own.
    for (const std::string& input : inputs)
        key += "input " + input + '\n';
    // Only the first varying counts, matching the count of 1 that CompileFromCode passes to
    // glTransformFeedbackVaryings.
    if (varyings && varyings[0])
        key += std::string("varying ") + varyings[0] + '\n';
    return key;
}

std::string programFile(const unsigned char* digest) {
    // Two hex digits for each of the 20 digest bytes, plus the terminator.
    char hex[41];
    sha1::toHexString(digest, hex);
    return programCacheDir() + "/" + hex + ".bin";
}

// Writes the lowest byte first whatever the machine's byte order: 0x00001234 becomes 34 12 00 00.
// getWord reads the same order back.
void putWord(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t getWord(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(in[at + size_t(i)])) << (8 * i);
    // The cast to unsigned char above matters: a byte such as 0x87 held in a signed char would
    // otherwise extend its sign into the higher bytes. The caller makes sure that four bytes exist
    // from the given position.
    return v;
}

// A program from its kept binary; 0 when there is none or it does not load.
GLuint loadKeptProgram(const unsigned char* digest) {
    // Checks magic, source digest, length and payload digest before the driver sees a byte. Each
    // failure returns 0, which sends CompileFromCode down the normal compile path.
    std::ifstream in(programFile(digest), std::ios::binary);
    if (!in)
        return 0;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Requiring more than a bare header also guarantees that the fixed offsets read below lie
    // inside the file and that the binary has at least one byte.
    if (file.size() <= kProgramHeader || std::memcmp(file.data(), kProgramMagic, sizeof kProgramMagic) != 0 ||
        std::memcmp(file.data() + sizeof kProgramMagic, digest, kDigest) != 0)
        return 0;
    // This is offset 8 + 20 = 28: the format sits at 28, the length at 32, the digest of the
    // binary at 36 and the binary itself at 56.
    const size_t at = sizeof kProgramMagic + kDigest;
    const uint32_t format = getWord(file, at), length = getWord(file, at + 4);
    // Catches files that were cut short or extended: a file of 1056 bytes must state a length of
    // 1000.
    if (length != file.size() - kProgramHeader)
        return 0;
    unsigned char payload[kDigest];
    sha1::calc(file.data() + kProgramHeader, int(length), payload);
    if (std::memcmp(payload, file.data() + at + 8, kDigest) != 0)
        return 0;
    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, file.data() + kProgramHeader, GLsizei(length));
    // The driver may refuse a binary even if its bytes are intact, and the link status is where it
    // says so. The rejected program object is deleted before falling back to compiling.
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Writes the file in exactly the order loadKeptProgram reads it. The program must already be
// linked; a driver that offers no binary reports length 0 and nothing is written.
void keepProgram(GLuint program, const unsigned char* digest) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return;
    std::string binary(size_t(length), '\0');
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0 || written > length)
        return;
    // The driver may write fewer bytes than it announced. Trimming first makes the stored length
    // and digest cover only bytes that were really delivered.
    binary.resize(size_t(written));
    std::string out(kProgramMagic, sizeof kProgramMagic);
    out.append(reinterpret_cast<const char*>(digest), kDigest);
    putWord(out, format);
    putWord(out, uint32_t(binary.size()));
    unsigned char payload[kDigest];
    sha1::calc(binary.data(), int(binary.size()), payload);
    out.append(reinterpret_cast<const char*>(payload), kDigest);
    out += binary;
    // With an error code the call does not throw. Its result is not looked at, because a missing
    // directory shows up as a failed write just below.
    std::error_code ec;
    std::filesystem::create_directories(programCacheDir(), ec);
    std::string error;
    // Only a start-up shortcut: a program that cannot be kept is compiled next time.
    if (!brnWriteFileAtomic(programFile(digest), out.data(), out.size(), &error))
        BRN_LOG(wxLOG_Max, L"A linked shader program was not kept: %s", error);
}

// Checks the framebuffer bound at this moment, so the create methods call it while the new one is
// still bound. The two attachment messages are given only for plain targets; a multisampled one
// gets the general message instead.
void logFramebufferStatus(bool multisampled) {
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE || wxLog::loglevel < 0)
        return;
    if (!multisampled && status == GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT)
        wxLog::log(0, L"OpenGL init: Incomplete attachment.");
    else if (!multisampled && status == GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT)
        wxLog::log(0, L"OpenGL init: Missing attachment.");
    else if (status == GL_FRAMEBUFFER_UNSUPPORTED)
        wxLog::log(0, L"OpenGL init: Framebuffer unsupported.");
    else
        wxLog::log(0, L"OpenGL init: invalid Framebuffer.");
}

}  // namespace

// The unit must be selected first, since the bind acts on whichever unit is active. That unit
// stays active for the caller.
void glBindTextureCached(int unit, unsigned texture) {
    FlushHeldDraws();
    selectUnit(unit);
    bindOnActiveUnit(texture);
}

unsigned toGLEnum(eBlendMode mode) {
    switch (mode) {
    case eBlendOne: return GL_ONE;
    case eBlendSrcColor: return GL_SRC_COLOR;
    case eBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case eBlendSrcAlpha: return GL_SRC_ALPHA;
    case eBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case eBlendDestAlpha: return GL_DST_ALPHA;
    case eBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case eBlendDestColor: return GL_DST_COLOR;
    case eBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case eBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    // Modes without a case of their own, eBlendNone among them, become GL_ZERO.
    default: return GL_ZERO;
    }
}

// ---------------------------------------------------------------- backend

TGraphicsSubSystemGL::TGraphicsSubSystemGL() = default;

// The backend keeps no list of what these functions create, so the receiver has to delete the
// object. A framebuffer gets the backend pointer because it records itself there when bound.
TFramebuffer* TGraphicsSubSystemGL::CreateFramebuffer() { return new TFramebufferGL(this); }
TTexture* TGraphicsSubSystemGL::CreateTexture() { return new TTextureGL; }
TShader* TGraphicsSubSystemGL::CreateShader() { return new GLShader; }
// Only the index flag matters; the storage size is decided later by each upload.
TBuffer* TGraphicsSubSystemGL::CreateBuffer(bool index, bool, int) { return new TBufferGL(index); }

int TGraphicsSubSystemGL::GetMaximumTextureSize() {
    // Stays 0 if the query writes nothing, for instance because of a GL error.
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

bool TGraphicsSubSystemGL::Init() {
    // libepoxy finds each entry point on first use, through GLX or EGL alike;
    // without a current context there is no version, and any other call
    // would find no entry point.
    const int version = epoxy_gl_version();
    if (version == 0) {
        BRN_LOG(0, L"OpenGL initialization error: no current OpenGL context.");
        return false;
    }
    // epoxy reports major x 10 + minor, so 20 is version 2.0. An OpenGL ES context is turned down
    // whatever its version.
    if (version < 20 || !epoxy_is_desktop_gl()) {
        BRN_LOG(0, L"OpenGL 2.0 not supported. Make sure you have the latest video card driver installed and "
                   L"that hardware acceleration is turned on.");
        return false;
    }
    glEnable(GL_BLEND);
    // Has to agree with the glEnable above, because SetBlendMode switches blending only when this
    // flag differs from what it wants.
    blendOff = false;
    glDisable(GL_CULL_FACE);
    return true;
}

// Held draws must go out before the swap or they would miss this frame. Without a window the draws
// are still issued and only the swap is left out.
void TGraphicsSubSystemGL::EndFrame() {
    FlushHeldDraws();
    if (m_window)
        SDL_GL_SwapWindow(m_window);
}

void TGraphicsSubSystemGL::Submit() {
    FlushHeldDraws();
    glFlush();
}

// Bit i stands for attribute location i, and only the differences reach GL. Going from mask 0b011
// to 0b101 disables location 1, enables location 2 and leaves 0 alone.
void TGraphicsSubSystemGL::enableArrays(unsigned wanted) {
    for (int i = 0; i < kMaxVertexArrays; ++i) {
        const unsigned bit = 1u << i;
        if ((wanted & bit) && !(enabledArrays & bit))
            glEnableVertexAttribArray(i);
        else if (!(wanted & bit) && (enabledArrays & bit))
            glDisableVertexAttribArray(i);
    }
    enabledArrays = wanted;
}

void TGraphicsSubSystemGL::setupArrays(const VertexArray* arrays, int n) {
    FlushHeldDraws();
    // Enables locations 0 to n - 1: three arrays give 0b111. The arrays passed in are therefore
    // expected to carry the indexes 0, 1, 2 in some order.
    enableArrays((1u << n) - 1);
    for (int i = 0; i < n; ++i) {
        const VertexArray& a = arrays[i];
        if (a.index < 0 || a.index >= kMaxVertexArrays)
            continue;
        // GL ties the pointer to the vertex buffer bound right now, so the buffer has to be bound
        // before the arrays are set up. The pointer argument is a byte offset into that buffer.
        glVertexAttribPointer(a.index, a.components, a.componentBytes == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT, GL_FALSE,
                              a.stride, reinterpret_cast<const void*>(static_cast<intptr_t>(a.offset)));
    }
}

void TGraphicsSubSystemGL::SetupArrays(VertexArray a) { setupArrays(&a, 1); }
void TGraphicsSubSystemGL::SetupArrays(VertexArray a, VertexArray b) {
    const VertexArray v[2] = {a, b};
    setupArrays(v, 2);
}
void TGraphicsSubSystemGL::SetupArrays(VertexArray a, VertexArray b, VertexArray c) {
    const VertexArray v[3] = {a, b, c};
    setupArrays(v, 3);
}

void TGraphicsSubSystemGL::SetupArray(int index, int components, int stride, int offset, int componentBytes) {
    FlushHeldDraws();
    // Locations beyond the managed ones would never be applied.
    if (index < 0 || index >= kMaxVertexArrays)
        return;
    // Recorded only; GL learns of it at the next triangle draw and uses the vertex buffer bound
    // then. Setting the same index twice before a draw keeps the last layout.
    pendingArrays[index].array = VertexArray{index, offset, stride, components, componentBytes};
    pendingArrays[index].enabled = true;
    arraysPending = true;
}

void TGraphicsSubSystemGL::applyPending() {
    // With nothing recorded, the arrays already set in GL stay in force, which is what lets
    // layouts made by SetupArrays or an earlier draw serve this one.
    if (!arraysPending)
        return;
    unsigned wanted = 0;
    for (int i = 0; i < kMaxVertexArrays; ++i)
        if (pendingArrays[i].enabled)
            wanted |= 1u << i;
    // Locations that were not recorded for this draw are switched off, so a shader with fewer
    // inputs does not keep reading arrays of the previous one.
    enableArrays(wanted);
    for (int i = 0; i < kMaxVertexArrays; ++i) {
        const PendingArray& p = pendingArrays[i];
        if (p.enabled)
            glVertexAttribPointer(i, p.array.components, p.array.componentBytes == 4 ? GL_FLOAT : GL_UNSIGNED_BYTE,
                                  GL_FALSE, p.array.stride,
                                  reinterpret_cast<const void*>(static_cast<intptr_t>(p.array.offset)));
    }
}

// Forgets the recorded layout but leaves GL's own arrays as they are. The next SetupArray call
// thus starts a new set instead of adding to the old one.
void TGraphicsSubSystemGL::clearPending() {
    for (PendingArray& p : pendingArrays)
        p.enabled = false;
    arraysPending = false;
}

void TGraphicsSubSystemGL::DrawArraysTriangles(int first, int count) {
    // The order matters: held draws go out under the old arrays, then the recorded layout is
    // applied, used and cleared.
    FlushHeldDraws();
    applyPending();
    glDrawArrays(GL_TRIANGLES, first, count);
    clearPending();
}

void TGraphicsSubSystemGL::DrawIndexedTriangles(int first, int count) {
    FlushHeldDraws();
    applyPending();
    // The start is counted in indices of four bytes, so first = 6 becomes byte offset 24. Widening
    // before the multiplication keeps large values from overflowing an int. The index buffer must
    // be bound already.
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<intptr_t>(first) * 4));
    clearPending();
}

void TGraphicsSubSystemGL::DrawArraysLines(int first, int count) {
    FlushHeldDraws();
    glDrawArrays(GL_LINES, first, count);
}
void TGraphicsSubSystemGL::DrawArraysLineLoop(int first, int count) {
    FlushHeldDraws();
    glDrawArrays(GL_LINE_LOOP, first, count);
}
void TGraphicsSubSystemGL::DrawArraysTriangleFan(int first, int count) {
    FlushHeldDraws();
    glDrawArrays(GL_TRIANGLE_FAN, first, count);
}
void TGraphicsSubSystemGL::DrawIndexedLines(int first, int count) {
    FlushHeldDraws();
    glDrawElements(GL_LINES, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(static_cast<intptr_t>(first) * 4));
}

void TGraphicsSubSystemGL::BindBackbuffer() {
    FlushHeldDraws();
    // Null marks the window itself as the target. The viewport goes back to the size last given to
    // Resize, since a render target may have left its own.
    boundFramebuffer = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

void TGraphicsSubSystemGL::ClearTextureSlot(int slot) {
    FlushHeldDraws();
    selectUnit(slot);
    // The shortcut applies to slot 0 alone because the bindings of other units are not known here.
    if (slot == 0 && gl_current_texture == 0)
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (gl_active_texture == 0)
        gl_current_texture = 0;
}

void TGraphicsSubSystemGL::SetClearColor(float r, float g, float b, float a) {
    FlushHeldDraws();
    glClearColor(r, g, b, a);
}
// An enabled scissor box limits the clear as well, so clearing the whole target needs ScissorEnd
// first.
void TGraphicsSubSystemGL::Clear(bool depth) {
    FlushHeldDraws();
    glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
}

void TGraphicsSubSystemGL::SetBlendMode(eBlendMode sc, eBlendMode dc, eBlendMode sa, eBlendMode da) {
    FlushHeldDraws();
    // One and zero for colour and alpha put the source in place: unblended
    // the same, and a software renderer need not read the target for it.
    const bool replace = toGLEnum(sc) == GL_ONE && toGLEnum(dc) == GL_ZERO &&
                         (sa == eBlendNone || (toGLEnum(sa) == GL_ONE && toGLEnum(da) == GL_ZERO));
    // Example: colour factors one and zero with eBlendNone for alpha turn blending off. A
    // following source alpha mode turns it on again; repeating either one changes no enable state.
    if (replace != blendOff) {
        replace ? glDisable(GL_BLEND) : glEnable(GL_BLEND);
        blendOff = replace;
    }
    // eBlendNone as the alpha source means no separate alpha factors: the colour pair then applies
    // to alpha too, and the fourth argument is ignored.
    if (sa == eBlendNone)
        glBlendFunc(toGLEnum(sc), toGLEnum(dc));
    else
        glBlendFuncSeparate(toGLEnum(sc), toGLEnum(dc), toGLEnum(sa), toGLEnum(da));
}

bool TGraphicsSubSystemGL::CopyScreenshot(int x, int y, int w, int h, void* dst) {
    FlushHeldDraws();
    if (!dst || w <= 0 || h <= 0)
        return false;
    // Packs rows without padding: 5 RGB pixels take 15 bytes, where GL's default alignment of 4
    // would make it 16. The destination must hold w x h x 3 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Errors left by earlier calls are not this read's.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Reads from the framebuffer currently bound for reading. GL delivers the bottom row first.
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, dst);
    return glGetError() == GL_NO_ERROR;
}

// Only notes the size; the viewport follows at the next BindBackbuffer.
void TGraphicsSubSystemGL::Resize(int w, int h, bool) {
    FlushHeldDraws();
    width = w;
    height = h;
}

// The box counts from the lower left corner and stays in force for later draws and clears until
// ScissorEnd.
void TGraphicsSubSystemGL::Scissor(int x, int y, int w, int h) {
    FlushHeldDraws();
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
}
void TGraphicsSubSystemGL::ScissorEnd() {
    FlushHeldDraws();
    glDisable(GL_SCISSOR_TEST);
}
void TGraphicsSubSystemGL::EnableDepthTest(bool on) {
    FlushHeldDraws();
    on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
}
void TGraphicsSubSystemGL::EnableCulling(bool on) {
    FlushHeldDraws();
    // GL takes counter-clockwise triangles as front faces by default. Here clockwise ones are the
    // front, so culling drops those that run counter-clockwise on screen.
    glFrontFace(GL_CW);
    on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
}
void TGraphicsSubSystemGL::Viewport(int x, int y, int w, int h) {
    FlushHeldDraws();
    glViewport(x, y, w, h);
}

std::string TGraphicsSubSystemGL::GetAdapterInfo() {
    std::string info;
    for (GLenum e : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
        const GLubyte* s = glGetString(e);
        if (!info.empty())
            info += ' ';
        info += s ? reinterpret_cast<const char*>(s) : "";
    }
    return info;
}

// A null buffer leaves the present binding in place. Whether the vertex or the index target is
// bound depends on how the buffer was created, not on which of these two setters is called.
void TGraphicsSubSystemGL::SetDrawBuffer(TBuffer* buffer) {
    if (buffer)
        buffer->Bind();
}
void TGraphicsSubSystemGL::SetIndexBuffer(TBuffer* buffer) {
    if (buffer)
        buffer->Bind();
}

// ---------------------------------------------------------------- buffers

TBufferGL::TBufferGL(bool index) : isIndex(index) {
    // This only reserves a name; storage arrives with the first upload.
    GLuint b = 0;
    glGenBuffers(1, &b);
    name = b;
}

TBufferGL::~TBufferGL() {
    FlushHeldDraws();
    // GL unbinds a deleted buffer and may reuse its name. A cache entry left behind would make
    // Bind skip a new buffer that received the same name.
    if (gl_current_buffer == name)
        gl_current_buffer = 0;
    if (gl_current_index_buffer == name)
        gl_current_index_buffer = 0;
    GLuint b = name;
    glDeleteBuffers(1, &b);
}

void TBufferGL::Bind() {
    FlushHeldDraws();
    // Vertex and index buffers have separate binding points in GL, hence one cache entry each. The
    // reference lets the same code compare and update the right one.
    unsigned& cached = isIndex ? gl_current_index_buffer : gl_current_buffer;
    if (cached == name)
        return;
    glBindBuffer(isIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, name);
    cached = name;
}

void TBufferGL::upload(int bytes, const void* data) {
    FlushHeldDraws();
    // Negative sizes are ignored. Zero is passed on and leaves the buffer with empty storage, and
    // null data reserves storage with undefined contents.
    if (bytes < 0)
        return;
    Bind();
    GLenum target = isIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    // New storage with the data in one call: the driver need not wait for
    // draws still reading the old one, and copies the bytes once.
    glBufferData(target, bytes, data, GL_DYNAMIC_DRAW);
}

// ---------------------------------------------------------------- textures

TTextureGL::~TTextureGL() {
    FlushHeldDraws();
    unsigned n = name;
    deleteTexture(n);
}

void TTextureGL::Create(TInterpolationEnum min, TInterpolationEnum mag, bool mipmap, bool compressed,
                        int bytesPerPixel_, int w, int h) {
    FlushHeldDraws();
    width = w;
    height = h;
    bytesPerPixel = bytesPerPixel_;
    isCompressed = compressed;
    isFloat = false;
    name = newTexture();
    // Filters and wraps apply to the bound texture, so the bind has to come first. Unit 0 stays
    // active afterwards.
    glBindTextureCached(0, name);
    setFilters(min == eInterpolationLinear ? GL_LINEAR : GL_NEAREST,
               mag == eInterpolationLinear ? GL_LINEAR : GL_NEAREST);
    setWraps(GL_CLAMP_TO_EDGE);
    // Replaces the filters chosen above by blending between mip levels. Anisotropy starts at 1,
    // meaning none, in case the query writes nothing. A texture filtered this way needs its full
    // set of levels before it can be sampled, so GenerateMipmaps belongs after the upload.
    if (mipmap) {
        GLfloat anisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        setFilters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    }
    // Compressed textures get no storage here; the rectangle version of Update defines it together
    // with the data.
    if (!compressed) {
        GLenum format = bytesPerPixel == 4 ? GL_RGBA : GL_RGB;
        glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    }
}

void TTextureGL::CreateFloatTexture(int w, int h) {
    FlushHeldDraws();
    width = w;
    height = h;
    bytesPerPixel = 4;
    isFloat = true;
    name = newTexture();
    glBindTextureCached(0, name);
    setFilters(GL_LINEAR, GL_LINEAR);
    setWraps(GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
}

void TTextureGL::Bind(int slot) {
    FlushHeldDraws();
    glBindTextureCached(slot, name);
}

void TTextureGL::Update(const char* data) {
    FlushHeldDraws();
    Bind(0);
    // Source rows are taken as tightly packed, which matters for 3-byte pixels whose rows need not
    // be a multiple of four bytes long.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Float data has four floats or 16 bytes a pixel, so a 4 x 4 texture reads 256 bytes.
    // bytesPerPixel does not describe this input.
    if (isFloat) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_FLOAT, data);
        return;
    }
    GLenum format = bytesPerPixel == 3 ? GL_RGB : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, data);
}

void TTextureGL::Update(int x, int y, int w, int h, const char* data) {
    FlushHeldDraws();
    Bind(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // DXT5 stores each 4 x 4 block in 16 bytes, one byte a pixel: 64 x 64 takes 4096 bytes. The
    // size w x h therefore holds for sides that are multiples of four. The call defines level 0
    // anew, so w and h are the size of the texture itself.
    if (isCompressed) {
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, w, h, 0, w * h, data);
        return;
    }
    GLenum format = bytesPerPixel == 3 ? GL_RGB : GL_RGBA;
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, data);
}

void TTextureGL::SetAddressHandling(TInterpolationEnum interpolation, TAddressType address, float r, float g, float b,
                                    float a) {
    FlushHeldDraws();
    // Binds on whichever unit is active, replacing what was there. The settings belong to the
    // texture and stay with it on other units.
    bindOnActiveUnit(name);
    GLint filter = interpolation == eInterpolationLinear ? GL_LINEAR : GL_NEAREST;
    // Neither value here uses mip levels, so this also takes back a mipmapped minifying filter. To
    // have both, call EnableMipmap afterwards.
    setFilters(filter, filter);
    setWraps(address == eAddressRepeat ? GL_REPEAT : address == eAddressBorder ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE);
    // GL reads the border colour only when wrapping clamps to the border, so the other modes leave
    // it alone.
    if (address == eAddressBorder) {
        const GLfloat border[4] = {r, g, b, a};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    }
}

void TTextureGL::EnableMipmap(TInterpolationEnum interpolation) {
    FlushHeldDraws();
    glEnable(GL_TEXTURE_2D);
    bindOnActiveUnit(name);
    glEnable(GL_TEXTURE_2D);
    // Only minifying can use mip levels, so the magnifying filter stays as it is. The
    // interpolation chosen applies within a level; the nearest variant moves from level to level
    // without blending. The levels must already exist.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    interpolation == eInterpolationLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
}

// Builds the smaller levels from level 0 as it is now. After a later Update they still show the
// old picture until this runs again.
void TTextureGL::GenerateMipmaps() {
    FlushHeldDraws();
    Bind(0);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

// ---------------------------------------------------------------- render targets

TFramebufferGL::~TFramebufferGL() {
    FlushHeldDraws();
    // Keeps the backend from holding a pointer to a destroyed target.
    if (m_backend && m_backend->boundFramebuffer == this)
        m_backend->boundFramebuffer = nullptr;
    release();
}

// Each handle becomes kNone once deleted and kNone is skipped, so this may run on a target that
// was never created, was partly created or was already released.
void TFramebufferGL::release() {
    if (fbo != kNone) {
        GLuint f = fbo;
        glDeleteFramebuffers(1, &f);
        fbo = kNone;
    }
    deleteTexture(colorTexture);
    deleteTexture(depthTexture);
    deleteTexture(depthStencilTexture);
}

void TFramebufferGL::Create(bool nearest, bool depth, bool depthStencil, int w, int h, bool integer) {
    FlushHeldDraws();
    // Targets are created again when the scene size changes: the old GL
    // objects go first instead of leaking.
    release();
    isInteger = integer;
    width = w;
    height = h;
    colorTexture = newTexture();
    bindOnActiveUnit(colorTexture);
    setWraps(GL_CLAMP_TO_EDGE);
    setFilters(nearest ? GL_NEAREST : GL_LINEAR, nearest ? GL_NEAREST : GL_LINEAR);
    // One keeps the filter chosen at creation, the other the filter now set in GL; SampleNearest
    // compares them to know whether anything must change.
    m_nearest = m_sampledNearest = nearest;
    // Integer targets hold four unsigned 32-bit values, 16 bytes a pixel. GL cannot filter such
    // textures linearly, so they have to be created with nearest filtering to be sampled.
    if (integer)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32UI, w, h, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    fbo = f;
    // The new framebuffer stays bound, but neither the viewport nor the backend's record of the
    // bound target changes. Call Bind before drawing into it.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    if (depthStencil || depth) {
        // When both are asked for, the combined depth and stencil texture is made and depthTexture
        // stays empty. The reference lets both cases share the setup.
        unsigned& t = depthStencil ? depthStencilTexture : depthTexture;
        t = newTexture();
        bindOnActiveUnit(t);
        setWraps(GL_CLAMP_TO_EDGE);
        setFilters(GL_NEAREST, GL_NEAREST);
        if (depthStencil) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                         nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, t, 0);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t, 0);
        }
    }
    logFramebufferStatus(false);
}

void TFramebufferGL::CreateMultisampled(bool, bool depth, int w, int h) {
    FlushHeldDraws();
    width = w;
    height = h;
    release();
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    fbo = f;
    colorTexture = newTexture();
    // The multisample target is a binding point of its own, so the cached GL_TEXTURE_2D binding
    // stays valid. Such textures have no filter or wrap state to set.
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, colorTexture);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, w, h, GL_FALSE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, colorTexture, 0);
    if (depth) {
        depthTexture = newTexture();
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, depthTexture);
        // The sample count of 4 must match the colour texture, or the framebuffer would be
        // incomplete.
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_DEPTH_COMPONENT, w, h, GL_FALSE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE, depthTexture, 0);
    }
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    logFramebufferStatus(true);
}

// Also sets the viewport to the whole target, so a smaller viewport has to be set after binding.
void TFramebufferGL::Bind() {
    FlushHeldDraws();
    if (m_backend)
        m_backend->boundFramebuffer = this;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
}

void TFramebufferGL::BindTexture(int slot) { glBindTextureCached(slot, colorTexture); }
void TFramebufferGL::BindDepthTexture(int slot) { glBindTextureCached(slot, depthTexture); }

void TFramebufferGL::SampleNearest(bool on) {
    FlushHeldDraws();
    // Switching off returns to the filter of creation: a linear target goes to nearest and back,
    // while one created nearest never changes.
    const bool nearest = on || m_nearest;
    if (colorTexture == kNone || nearest == m_sampledNearest)
        return;
    // The unit's binding changes: the cache follows.
    glBindTextureCached(gl_active_texture, colorTexture);
    setFilters(nearest ? GL_NEAREST : GL_LINEAR, nearest ? GL_NEAREST : GL_LINEAR);
    m_sampledNearest = nearest;
}

void TFramebufferGL::ResolveTo(TFramebuffer* target) {
    FlushHeldDraws();
    auto* t = dynamic_cast<TFramebufferGL*>(target);
    if (!t)
        return;
    // Copies between equal rectangles, as GL demands when resolving samples. A target of another
    // type is ignored. Afterwards this framebuffer stays bound for reading and the target for
    // drawing, so bind the next target explicitly.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void TFramebufferGL::GenerateMipmaps() {
    FlushHeldDraws();
    // The levels are made from what the colour texture holds now, so the drawing into it has to be
    // finished first.
    bindOnActiveUnit(colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glGenerateMipmap(GL_TEXTURE_2D);
}

void TFramebufferGL::Read(unsigned char* dst) {
    FlushHeldDraws();
    if (!dst)
        return;
    // Reads the framebuffer bound for reading, so this target must be bound before the call. The
    // destination needs width x height x 4 bytes: 100 x 50 pixels take 20000.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
}

void TFramebufferGL::Read(unsigned char* dst, int x, int y, int w, int h) {
    FlushHeldDraws();
    if (!dst)
        return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Integer targets deliver 16 bytes a pixel instead of 4, so even a single pixel needs a
    // destination of 16 bytes.
    if (isInteger)
        glReadPixels(x, y, w, h, GL_RGBA_INTEGER, GL_UNSIGNED_INT, dst);
    else
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dst);
}

TTexture* TFramebufferGL::DetachTexture() {
    FlushHeldDraws();
    auto* t = new TTextureGL;
    t->width = width;
    t->height = height;
    t->name = colorTexture;
    t->bytesPerPixel = 4;
    // Ownership moves to the returned texture, which the caller has to delete. Clearing the handle
    // keeps release() from deleting the same GL texture a second time.
    colorTexture = kNone;
    return t;
}

// ---------------------------------------------------------------- shaders

GLShader::~GLShader() {
    FlushHeldDraws();
    releaseObjects();
}

void GLShader::releaseObjects() {
    if (program != kNone) {
        // The name may be reused after deletion; if it stayed here as current, Use() could skip
        // activating a new program with the same name.
        if (current == program)
            current = kNone;
        glDeleteProgram(program);
    }
    // 0 marks a stage that was not supplied, kNone one that was never created; neither is deleted.
    for (unsigned s : {fragmentShader, vertexShader, geometryShader})
        if (s != kNone && s != 0)
            glDeleteShader(s);
    program = fragmentShader = vertexShader = geometryShader = kNone;
}

void GLShader::Use() const {
    FlushHeldDraws();
    if (current == program)
        return;
    glUseProgram(program);
    current = program;
}

namespace {
// Looks a name up once per shader: a miss logs one Info line and is kept as -1.
template <class Lookup>
int cachedLocation(StringHashMap<std::string, int>& cache, const char* name, const wchar_t* missing, Lookup lookup) {
    if (!name)
        return -1;
    int location = -1;
    // A stored -1 counts as found, so a name the shader lacks costs one driver query and one log
    // line. Since results are never looked up again, names should be asked for only once the
    // program exists.
    if (cache.get(name, &location))
        return location;
    location = lookup(name);
    if (location == -1)
        BRN_LOG(2, missing, name);
    cache.put(name, location);
    return location;
}
}  // namespace

int GLShader::GetUniform(const char* name) const {
    return cachedLocation(uniformCache, name, L"no uniform %s in shader", [this](const char* n) {
        // Tries the full name first. For a name starting with an underscore and longer than three
        // characters it then drops three characters: "_t_scene" is looked up as "scene".
        int location = glGetUniformLocation(program, n);
        // A container's texture entry carries "_t_" before the sampler's name.
        if (location == -1 && n[0] == '_' && std::strlen(n) > 3)
            location = glGetUniformLocation(program, n + 3);
        return location;
    });
}

int GLShader::GetAttrib(const char* name) const {
    return cachedLocation(attribCache, name, L"no attrib %s in shader",
                          [this](const char* n) { return static_cast<int>(glGetAttribLocation(program, n)); });
}

// Use() comes first because glUniform calls write to the program in use. The macro expects a
// parameter called name, declares a local variable and ends in an if without braces, so it takes a
// single call and fits once in a scope. Unknown names are skipped.
#define BRN_GL_UNIFORM(call)         \
    Use();                           \
    int location = GetUniform(name); \
    if (location != -1)              \
    call

// Takes a location found earlier, which saves the name lookup. GL ignores location -1.
void GLShader::SetInt(int location, int value) const {
    Use();
    glUniform1i(location, value);
}
void GLShader::SetInt(const char* name, int value) const { BRN_GL_UNIFORM(glUniform1i(location, value)); }
void GLShader::SetFloat(const char* name, float x) const { BRN_GL_UNIFORM(glUniform1f(location, x)); }
void GLShader::SetFloat2(const char* name, float x, float y) const { BRN_GL_UNIFORM(glUniform2f(location, x, y)); }
void GLShader::SetFloat3(const char* name, float x, float y, float z) const {
    BRN_GL_UNIFORM(glUniform3f(location, x, y, z));
}
void GLShader::SetFloat4(const char* name, float x, float y, float z, float w) const {
    BRN_GL_UNIFORM(glUniform4f(location, x, y, z, w));
}
// In the pointer versions, null leaves the uniform at its previous value.
void GLShader::SetFloat2(const char* name, const float* v) const {
    if (!v)
        return;
    BRN_GL_UNIFORM(glUniform2fv(location, 1, v));
}
void GLShader::SetFloat3(const char* name, const float* v) const {
    if (!v)
        return;
    BRN_GL_UNIFORM(glUniform3fv(location, 1, v));
}
void GLShader::SetFloat4(const char* name, const float* v) const {
    if (!v)
        return;
    BRN_GL_UNIFORM(glUniform4fv(location, 1, v));
}
void GLShader::SetMat3(const char* name, float* m) const {
    if (!m)
        return;
    BRN_GL_UNIFORM(glUniformMatrix3fv(location, 1, GL_FALSE, m));
}
void GLShader::SetMat3(const char* name, const TMatrix3& m) const {
    // GL_FALSE passes the matrix without transposing, so GL reads its elements column by column.
    BRN_GL_UNIFORM(glUniformMatrix3fv(location, 1, GL_FALSE, m.m));
}
void GLShader::SetMat4(const char* name, float* m) const {
    if (!m)
        return;
    BRN_GL_UNIFORM(glUniformMatrix4fv(location, 1, GL_FALSE, m));
}
// Sets an array of matrices that lie one after another; m must hold count x 16 floats.
void GLShader::SetMat4(const char* name, int count, float* m) const {
    if (!m || count <= 0)
        return;
    BRN_GL_UNIFORM(glUniformMatrix4fv(location, count, GL_FALSE, m));
}
void GLShader::SetMat4(const char* name, const TMatrix4& m) const {
    BRN_GL_UNIFORM(glUniformMatrix4fv(location, 1, GL_FALSE, m.m));
}
#undef BRN_GL_UNIFORM

void GLShader::SetTexture(const char* name, const char* path) {
    Use();
    int location = GetUniform(name);
    if (location != -1)
        shaderTextures.Set(location, path, nullptr);
}

void GLShader::SetTexture(const char* name, TFramebuffer* target) {
    int location = TextureUniform(*this, name);
    if (location != -1)
        shaderTextures.Set(location, nullptr, target);
}

// Only remembers the handling under the sampler's location. It takes effect when BindTextures
// hands the table over.
void GLShader::SetTextureAddressHandling(const char* name, TAddressType address, float r, float g, float b, float a) {
    int location = TextureUniform(*this, name);
    if (location != -1)
        addressHandling[location] = TextureHandling(address, r, g, b, a);
}

void GLShader::BindTextures() {
    // The first callback turns index 0 into unit 2 and index 1 into unit 3; the second writes the
    // unit into the sampler's uniform. Call this before drawing, after the textures have been set.
    FlushHeldDraws();
    Use();
    // Units 0 and 1 belong to the front end's sprite drawing.
    shaderTextures.Bind(
        addressHandling, [](int i, int) { return i + 2; }, [this](int location, int unit) { SetInt(location, unit); },
        false);
}

bool GLShader::CompileFromCode(const char* pixel, const char* vertex, const char* geometry, const char** varyings) {
    FlushHeldDraws();
    // An object is built once: with a program in place the call fails and leaves that program
    // untouched.
    if (program != kNone)
        return false;
    const bool keep = !programCacheDir().empty() && programBinariesSupported();
    unsigned char digest[kDigest] = {};
    if (keep) {
        const std::string source = programSource(pixel, vertex, geometry, varyings, m_inputOrder);
        sha1::calc(source.data(), int(source.size()), digest);
        // A kept program already contains its attribute locations and varyings, so the steps below
        // are not needed. The stage handles then stay kNone.
        if (const GLuint kept = loadKeptProgram(digest)) {
            program = kept;
            m_inputOrder.clear();
            return true;
        }
    }
    bool ok = true;
    // A stage without source becomes 0, which the attach steps and releaseObjects pass over.
    fragmentShader = pixel ? compileStage(GL_FRAGMENT_SHADER, pixel, ok) : 0;
    vertexShader = vertex ? compileStage(GL_VERTEX_SHADER, vertex, ok) : 0;
    geometryShader = geometry ? compileStage(GL_GEOMETRY_SHADER, geometry, ok) : 0;
    // Logs are printed whether or not the stage compiled, since drivers also put warnings there.
    if (fragmentShader)
        printLog(fragmentShader);
    if (vertexShader)
        printLog(vertexShader);
    if (geometryShader)
        printLog(geometryShader);
    program = glCreateProgram();
    if (vertexShader)
        glAttachShader(program, vertexShader);
    if (fragmentShader)
        glAttachShader(program, fragmentShader);
    if (geometryShader)
        glAttachShader(program, geometryShader);
    // The i-th input gets location i, the same number SetupArray takes as index: inputs "pos" and
    // "uv" land on 0 and 1. GL applies these bindings only when linking, so they must come before
    // glLinkProgram.
    for (size_t i = 0; i < m_inputOrder.size() && i < static_cast<size_t>(kMaxVertexArrays); ++i)
        glBindAttribLocation(program, static_cast<GLuint>(i), m_inputOrder[i].c_str());
    m_inputOrder.clear();
    // Like the attribute locations, the captured varying takes effect only at the link that
    // follows.
    if (varyings)
        glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    // The hint must be set before linking for the driver to have the binary ready for keepProgram.
    if (keep)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(program);
    printLog(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A failed stage normally makes the link fail too, so the message names compiling whenever a
    // stage was at fault.
    if (!ok || linked != GL_TRUE) {
        // A program that failed to build draws nothing: report it and stay uncompiled.
        BRN_LOG(0, L"shader program failed to %s", ok ? "link" : "compile");
        releaseObjects();
        return false;
    }
    // Reached only by programs that linked, so a broken build never leaves a file behind.
    if (keep)
        keepProgram(program, digest);
    return true;
}

bool GLShader::CompileFromMemory(const std::string& container, const char* name) {
    ShaderInfo ps, vs;
    // Both stages must be present. Nothing of this object has changed yet when one is missing.
    if (!LoadShader(container, name, "glsl", "ps", &ps) || !LoadShader(container, name, "glsl", "vs", &vs))
        return false;
    if (program != kNone)
        return false;
    // The order of the vertex shader's input layout becomes the attribute numbering in
    // CompileFromCode, so callers set up vertex arrays in that order.
    m_inputOrder.clear();
    for (const ShaderInfo::InputLayout& in : vs.inputLayout)
        m_inputOrder.push_back(in.name);
    return CompileFromCode(ps.code.c_str(), vs.code.c_str(), nullptr, nullptr);
}

bool GLShader::Compile(const char* name) {
    std::string container;
    return ReadShaderContainer(name, container) && CompileFromMemory(container, name);
}

// Pins GL driver libraries that are already in memory. Opening with NOLOAD loads nothing new, and
// NODELETE keeps the library mapped until the process ends, even after its other users close it.
// It therefore has to run after the driver was loaded.
void brnKeepGLDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            // The suffix has 7 characters, and the comparison starts that far from the end.
            // Requiring more than 7 means something must stand before it.
            if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0)
                wxDynamicLibrary::OpenQuietly(name, wxDL_NOW | wxDL_NOLOAD | wxDL_NODELETE);
            // Returning 0 lets the walk go on to the next loaded library.
            return 0;
        },
        nullptr);
}

// Set this before shaders are compiled: those built while the directory is empty are not kept.
// programFile adds the slash, and the directory itself is created at the first write.
void brnSetProgramCacheDir(const std::string& utf8Dir) { programCacheDir() = utf8Dir; }
