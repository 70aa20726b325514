// The graphics natives of typed scripts. Scripts name renderer shaders by
// their 1-based place in shader_list; pictures, framebuffers and buffers are
// reference-counted script objects that own their renderer resource. Sizes
// and ranges a script hands in are checked before they reach the renderer:
// a bad one does nothing (or gives null) and leaves a log line.

#include "player/scripting/drawZorbel.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/simplexnoise.h"
#include "base/textglobals.h"
#include "base/tween.h"
#include "base/wxlog.h"
#include "data/schema/particles.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "graphics/shaders/shaderloader.h"
#include "graphics/texture.h"
#include "player/gameParts.h"
#include "player/scripting/drawLua.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/library/ZbFiles.h"
#include "zorbel/zbStruct.h"

namespace {

// ---- script objects

struct zb_Picture : Struct {
    // Placement-built in LoadFromFile and ended by destroyPicture, because newObject hands out
    // memory without running a constructor for this member.
    TPictureIO picture;
};
// Width and height are kept beside the resource because FramebufferRead sizes its result array
// from them.
struct zb_Framebuffer : Struct {
    TFramebuffer* framebuffer;
    int32_t width, height;
};
struct zb_Buffer : Struct {
    TBuffer* buffer;
    bool index;
    int32_t size;     // bytes asked for at creation
    int32_t content;  // bytes of the last upload
};

// The explicit destructor call ends the picture in place. The object's memory came from
// zbAllocObject, so it is not freed here.
void destroyPicture(void* self) { static_cast<zb_Picture*>(self)->picture.~TPictureIO(); }
void destroyFramebuffer(void* self) { delete static_cast<zb_Framebuffer*>(self)->framebuffer; }
void destroyBuffer(void* self) { delete static_cast<zb_Buffer*>(self)->buffer; }

// Destroy is a template argument so that every script type gets its own NativeObjectTable, through
// which the last release reaches the matching destroy function. Only the header is filled in here;
// the caller must set the remaining fields before the object can be released or handed to a
// script.
template <class T, void (*Destroy)(void*)>
T* newObject() {
    auto* object = static_cast<T*>(zbAllocObject(sizeof(T)));
    if (!object)
        jit_fail("out of memory");
    object->vtable = NativeObjectTable<Destroy>();
    // This one count belongs to the caller, which passes it on to the script as the return value
    // or drops it with StructDeref.
    object->count = 1;
    return object;
}

// The index buffer bound last through a script buffer: indexed draws stay
// inside its uploaded indices.
const zb_Buffer* boundIndexBuffer = nullptr;
// A copy of the bound buffer's content, set by BufferBind and refreshed by bufferUpdate when that
// same buffer gets new data. DrawIndexed measures its range against it.
int64_t boundIndexBytes = 0;

// Drawing needs both the graphics object and the subsystem, and a script may call in before they
// exist.
bool renderer() { return graphics && g_subSys; }

// A null script string reads as an empty one, so callers need no check of their own.
std::string text(const zb_string* s) { return s ? std::string(s->View()) : std::string(); }

// ---- Graphics: draw functions

std::vector<void*>* drawList(int32_t position) {
    switch (position) {
    case -1: return &luaDrawBeforeSceneZb;
    case 0: return &luaDrawAfterSceneZb;
    case 1: return &luaDrawAfterInterfacesZb;
    default: return nullptr;
    }
}

// A function is listed at most once per position, and a repeated add changes nothing. The same
// function may still stand at several positions, with one count held for each.
void AddDrawFunc(void* scope, int32_t position) {
    std::vector<void*>* list = drawList(position);
    if (!scope || !list || std::find(list->begin(), list->end(), scope) != list->end())
        return;
    // The count is raised only after the entry is in the list, so the number of counts held
    // matches the number of entries.
    ZbNoThrow([&] { list->push_back(scope); });
    static_cast<Struct*>(scope)->count += 1;
}

// Takes the function out of all three lists. One added at -1 and at 1 gives removed = 2, and so
// two releases, matching the two counts AddDrawFunc took.
void RemoveDrawFunc(void* scope) {
    if (!scope)
        return;
    // Counted first, released after: the last release may run script code.
    int removed = 0;
    for (int position : {1, 0, -1}) {
        std::vector<void*>& list = *drawList(position);
        // The iterator moves on only in the branch that keeps the entry, since erase already
        // returns the one after the removed entry.
        for (auto it = list.begin(); it != list.end();)
            if (*it == scope) {
                it = list.erase(it);
                ++removed;
            } else {
                ++it;
            }
    }
    // By now no list mentions the function, so script code started by the last release cannot meet
    // an entry whose count is gone.
    for (int i = 0; i < removed; ++i)
        ScopeFuncDeref(scope);
}

// RunDrawHooks holds an extra count on the running function, which keeps it alive through its own
// removal. With curZbDraw null the call does nothing.
void RemoveCurrentDrawFunc() { RemoveDrawFunc(curZbDraw); }

// ---- Graphics: lines, blending, culling, noise

void DrawLine(const wxPoint* a, const wxPoint* b, int32_t colour, float alpha) {
    if (!a || !b)
        jit_nullcheck_fail();
    if (graphics)
        graphics->DrawLine(*a, *b, static_cast<unsigned>(colour), alpha);
}

void SetBlendMode(int32_t src, int32_t tgt, int32_t srcA, int32_t tgtA) {
    if (renderer()) {
        // Polygons queued so far must go out first, or they would be drawn with the new blend mode
        // instead of the one they were queued under.
        graphics->FlushPolygons();
        g_subSys->SetBlendMode(static_cast<eBlendMode>(src), static_cast<eBlendMode>(tgt),
                               static_cast<eBlendMode>(srcA), static_cast<eBlendMode>(tgtA));
    }
}

bool GetEnableCulling() { return false; }
void SetEnableCulling(bool on) {
    if (g_subSys)
        g_subSys->EnableCulling(on);
}

// The noise field along its x axis.
float Noise1(float x) { return SimplexNoise1234::noise(x, 0.0f); }
float Noise2(float x, float y) { return SimplexNoise1234::noise(x, y); }

int32_t GetFontShader() { return fontShader; }
void SetFontShader(int32_t v) { fontShader = v; }

// The script gets a fresh copy. Writing to its elements does not change fontShaderIndizes; the
// array has to be assigned back through SetFontIndizes.
varr* GetFontIndizes() {
    varr* a = ZbNewArray(varr_addr_int, static_cast<int64_t>(fontShaderIndizes.size()));
    if (!fontShaderIndizes.empty())
        std::memcpy(a->Elements(), fontShaderIndizes.data(), fontShaderIndizes.size() * sizeof(int32_t));
    return a;
}
void SetFontIndizes(varr* values) {
    // Null counts as an empty array and so clears the list.
    const int64_t n = values ? values->length : 0;
    ZbNoThrow([&] { fontShaderIndizes.resize(static_cast<size_t>(n)); });
    if (n > 0)
        std::memcpy(fontShaderIndizes.data(), values->Elements(), static_cast<size_t>(n) * sizeof(int32_t));
}

// ---- Graphics: pictures

// A renderer picture of a file the script may read; null when it is refused
// or cannot be loaded.
void* LoadFromFile(const zb_string* file) {
    std::string path;
    // The path is resolved before an object is allocated, so a refused file costs nothing. A null
    // name is handed on as an empty view.
    if (!ZbResolveScriptPath(file ? file->View() : std::string_view(), true, path))
        return nullptr;
    auto* object = newObject<zb_Picture, &destroyPicture>();
    // The constructor has to run before the first possible StructDeref, because releasing the
    // object runs the picture's destructor.
    new (&object->picture) TPictureIO();
    if (!object->picture.LoadPicture(wxFileName(wxString(path.c_str())), TPictureIO::eLoadCached)) {
        // Drops the only count, which destroys the picture and the object together.
        StructDeref(object);
        return nullptr;
    }
    return object;
}

// Null gate for the picture natives: a call on a null picture ends as a script error. The cast
// below relies on jit_nullcheck_fail not returning.
zb_Picture* picture(void* self) {
    if (!self)
        jit_nullcheck_fail();
    return static_cast<zb_Picture*>(self);
}

// Shared end of the two flat Draw overloads. A picture whose sprite cannot be refreshed is skipped
// silently.
void drawPicture2D(zb_Picture* p, const TMatrix3& m, float alpha, int32_t colour) {
    if (!graphics || !p->picture.RefreshSprite(false))
        return;
    p->picture.Draw(m, alpha, static_cast<unsigned>(colour), 1.0f, nullptr);
}

void PictureDraw(void* self, float alpha, int32_t colour) {
    TMatrix3 identity;
    identity.Identity();
    drawPicture2D(picture(self), identity, alpha, colour);
}

void PictureDrawMat3(void* self, const float* mat, float alpha, int32_t colour) {
    if (!mat)
        jit_nullcheck_fail();
    TMatrix3 m;
    // A plain byte copy, so the script's matrix must have the same element order as TMatrix3;
    // nothing is transposed.
    std::memcpy(m.m, mat, sizeof m.m);
    drawPicture2D(picture(self), m, alpha, colour);
}

// The picture's first texture region as one quad through the textured shader
// under the script's 4 x 4 transform.
void PictureDrawMat4(void* self, const float* mat, float alpha, int32_t colour) {
    zb_Picture* p = picture(self);
    if (!mat)
        jit_nullcheck_fail();
    if (!renderer() || !graphics->texturedShader || !p->picture.RefreshSprite(false))
        return;
    // Only the first part is drawn, so a picture split into several regions shows just that one
    // here, unlike the overloads that go through picture.Draw.
    TSpriteHandle* sprite = p->picture.GetSpriteHandle();
    if (!sprite || sprite->parts.empty() || !sprite->parts.front())
        return;
    const TSpritePartHandle& part = *sprite->parts.front();
    TShader* shader = graphics->texturedShader;
    // The shader is shared with the renderer's own drawing, so waiting polygons are sent before
    // its matrix is replaced.
    graphics->FlushPolygons();
    TMatrix4 mvp;
    std::memcpy(mvp.m, mat, sizeof mvp.m);
    shader->SetMat4("mvp_mat", mvp);
    float x0 = static_cast<float>(part.srcLeft), x1 = static_cast<float>(part.srcRight);
    // Mirroring swaps the edges around the picture's width. With width 100 and a region from 0 to
    // 40, x0 becomes 100 and x1 becomes 60, so the texture's left edge lands on the right.
    if (p->picture.IsMirrored()) {
        const float width = static_cast<float>(p->picture.GetWidth());
        x0 = width - x0;
        x1 = width - x1;
    }
    const wxPoint at = p->picture.GetPosition();
    const float ax = static_cast<float>(at.x) + x0, ay = static_cast<float>(at.y + part.srcTop);
    const float bx = static_cast<float>(at.x) + x1, by = static_cast<float>(at.y + part.srcBottom);
    // A non-negative index picks a texture page and is checked against the page list, as is the
    // texture behind it. Otherwise the part may carry a framebuffer, and with neither there is
    // nothing to draw.
    if (part.textureIndex >= 0) {
        std::vector<TTextureHandle*>& pages = graphics->GetTextures();
        if (part.textureIndex >= static_cast<int>(pages.size()) || !pages[part.textureIndex]->texture ||
            !pages[part.textureIndex]->texture->texture)
            return;
        pages[part.textureIndex]->texture->texture->Bind(0);
    } else if (part.framebuffer) {
        part.framebuffer->BindTexture(0);
    } else {
        return;
    }
    // Four corners of x, y, u, v: 16 bytes per corner and 64 in all, which are the stride and the
    // upload size used below.
    const float vertices[16] = {ax, ay, 0, 0, bx, ay, 1, 0, bx, by, 1, 1, ax, by, 0, 1};
    shader->Use();
    // Red sits in the lowest byte. Colour 0x0000FF with alpha 0.5 gives r = 1, g = 0, b = 0 and is
    // sent as (0.5, 0, 0, 0.5).
    const float r = static_cast<float>(colour & 0xFF) / 255.0f;
    const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    shader->SetFloat4("color", r * alpha, g * alpha, b * alpha, alpha);
    shader->SetInt("texel", 0);
    TBuffer* buffer = graphics->GetDrawBuffer();
    buffer->Update(64, const_cast<float*>(vertices));
    graphics->singleQuadIndexBuffer->Bind();
    // The source factor is one because the colour sent above is already multiplied by alpha; a
    // source-alpha factor would apply it twice.
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    // Both attributes read the same buffer: two floats of position at byte 0 and two of uv at byte
    // 8 of every 16-byte corner.
    g_subSys->SetupArrays(VertexArray{shader->GetAttrib("position"), 0, 16, 2, 4},
                          VertexArray{shader->GetAttrib("uv"), 8, 16, 2, 4});
    g_subSys->DrawIndexedTriangles(0, 6);
    // Puts the normal projection back, since later users of the shared shader would otherwise draw
    // under the script's transform.
    shader->SetMat4("mvp_mat", graphics->projection);
}

void PictureSize(wxPoint* out, void* self) {
    zb_Picture* p = picture(self);
    *out = wxPoint(p->picture.GetWidth(), p->picture.GetHeight());
}
void PicturePosition(wxPoint* out, void* self) { *out = picture(self)->picture.GetPosition(); }
void SetPicturePosition(void* self, const wxPoint* v) {
    if (!v)
        jit_nullcheck_fail();
    picture(self)->picture.SetPosition(*v);
}

// ---- Graphics: shaders, attributes and indexed drawing

void ShaderUse(int32_t index) {
    // ScriptShader gives null for an index outside the list and for an entry whose creation
    // failed, and the call then does nothing. The uniform setters below follow the same rule.
    if (TShader* s = ScriptShader(index)) {
        s->Use();
        s->BindTextures();
    }
}

// The setters take a C string, so a null string or one without data becomes an empty name instead
// of a null pointer.
const char* name(const zb_string* s) { return s && s->data ? s->data : ""; }

void UniformInt(int32_t index, const zb_string* n, int32_t v) {
    if (TShader* s = ScriptShader(index))
        s->SetInt(name(n), v);
}
void UniformFloat(int32_t index, const zb_string* n, float v) {
    if (TShader* s = ScriptShader(index))
        s->SetFloat(name(n), v);
}
void UniformFloat2(int32_t index, const zb_string* n, float a, float b) {
    if (TShader* s = ScriptShader(index))
        s->SetFloat2(name(n), a, b);
}
void UniformFloat3(int32_t index, const zb_string* n, float a, float b, float c) {
    if (TShader* s = ScriptShader(index))
        s->SetFloat3(name(n), a, b, c);
}
void UniformFloat4(int32_t index, const zb_string* n, float a, float b, float c, float d) {
    if (TShader* s = ScriptShader(index))
        s->SetFloat4(name(n), a, b, c, d);
}
void UniformMat4(int32_t index, const zb_string* n, const float* m) {
    // Checked ahead of the shader lookup, so a null matrix is a script error even when the index
    // names no shader.
    if (!m)
        jit_nullcheck_fail();
    if (TShader* s = ScriptShader(index))
        s->SetMat4(name(n), const_cast<float*>(m));
}
void UniformMat3(int32_t index, const zb_string* n, const float* m) {
    if (!m)
        jit_nullcheck_fail();
    if (TShader* s = ScriptShader(index))
        s->SetMat3(name(n), const_cast<float*>(m));
}
void UniformTexturePath(int32_t index, const zb_string* n, const zb_string* texture) {
    TShader* s = ScriptShader(index);
    if (!s)
        return;
    std::string path;
    // A path the script may not read leaves the uniform as it was.
    if (ZbResolveScriptPath(texture ? texture->View() : std::string_view(), true, path))
        s->SetTexture(name(n), path.c_str());
}
void UniformTextureFramebuffer(int32_t index, const zb_string* n, void* framebuffer) {
    TShader* s = ScriptShader(index);
    if (s && framebuffer)
        s->SetTexture(name(n), static_cast<zb_Framebuffer*>(framebuffer)->framebuffer);
}

int32_t ShaderAttrib(int32_t index, const zb_string* n) {
    TShader* s = ScriptShader(index);
    return s ? s->GetAttrib(name(n)) : 0;
}

void SetupOffsets(int32_t attrib, int32_t count, int32_t stride, int32_t offset) {
    if (attrib < 0 || attrib > 16 || !g_subSys)
        return;
    g_subSys->SetupArray(attrib, count, stride, offset, 4);
}

void DrawIndexed(int32_t offset, int32_t count) {
    if (!renderer())
        return;
    // Summed in 64 bits, because two large 32-bit values could wrap to a small or negative end and
    // pass the check.
    const int64_t end = static_cast<int64_t>(offset) + count;
    // Indices take 4 bytes each. After an upload of 6 indices (24 bytes), offset 3 with count 3
    // ends at 24 and is drawn, while count 4 ends at 28 and is refused.
    if (offset < 0 || count < 0 || !boundIndexBuffer || end * 4 > boundIndexBytes) {
        BRN_LOG(wxLOG_Error, L"Graphics.DrawIndexed: indices %d to %lld are not in the bound index buffer", offset,
                static_cast<long long>(end));
        return;
    }
    graphics->FlushPolygons();
    g_subSys->DrawIndexedTriangles(offset, count);
}

// ---- Graphics: framebuffers and buffers

void* CreateFramebuffer(int32_t width, int32_t height) {
    if (!renderer())
        return nullptr;
    // The device's texture limit bounds both sides, and the check comes before a renderer resource
    // is made.
    const int limit = g_subSys->GetMaximumTextureSize();
    if (width <= 0 || height <= 0 || width > limit || height > limit) {
        BRN_LOG(wxLOG_Error, L"Graphics.CreateFramebuffer: %d x %d is no framebuffer size (1 to %d)", width, height,
                limit);
        return nullptr;
    }
    TFramebuffer* target = g_subSys->CreateFramebuffer();
    if (!target)
        return nullptr;
    target->Create(false, false, false, width, height, false);
    auto* object = newObject<zb_Framebuffer, &destroyFramebuffer>();
    object->framebuffer = target;
    object->width = width;
    object->height = height;
    return object;
}

// Common to both buffer kinds. The index flag is kept on the object as well, since BufferBind has
// to know whether to record it for DrawIndexed.
void* createBuffer(bool index, bool dynamic, int32_t size) {
    if (!renderer())
        return nullptr;
    if (size <= 0 || size > kScriptBufferLimit) {
        BRN_LOG(wxLOG_Error, L"Graphics.CreateBuffer: %d bytes is no buffer size (1 to %d)", size, kScriptBufferLimit);
        return nullptr;
    }
    TBuffer* buffer = g_subSys->CreateBuffer(index, dynamic, size);
    if (!buffer)
        return nullptr;
    auto* object = newObject<zb_Buffer, &destroyBuffer>();
    object->buffer = buffer;
    object->index = index;
    object->size = size;
    // Nothing is uploaded yet, so DrawIndexed refuses a non-empty range from this buffer until
    // Update has filled it, whatever size was asked for.
    object->content = 0;
    return object;
}
void* CreateBuffer(bool dynamic, int32_t size) { return createBuffer(false, dynamic, size); }
void* CreateIndexBuffer(bool dynamic, int32_t size) { return createBuffer(true, dynamic, size); }

zb_Framebuffer* framebuffer(void* self) {
    if (!self)
        jit_nullcheck_fail();
    return static_cast<zb_Framebuffer*>(self);
}

void FramebufferBind(void* self) {
    zb_Framebuffer* f = framebuffer(self);
    // Queued polygons belong to the target bound until now and must reach it before the switch.
    if (graphics)
        graphics->FlushPolygons();
    f->framebuffer->Bind();
}

// The pixels as signed bytes (each byte minus 128), four per pixel.
varr* FramebufferRead(void* self) {
    zb_Framebuffer* f = framebuffer(self);
    // Widened before multiplying: 32768 x 32768 x 4 is 4294967296, which does not fit in 32 bits.
    const int64_t bytes = static_cast<int64_t>(f->width) * f->height * 4;
    varr* a = ZbNewArray(varr_addr_byte, bytes);
    f->framebuffer->Read(a->Elements());
    // Flipping the top bit is the same as subtracting 128 when the byte is read as signed: 0
    // becomes -128, 128 becomes 0 and 255 becomes 127.
    uint8_t* e = a->Elements();
    for (int64_t i = 0; i < bytes; ++i)
        e[i] ^= 0x80;
    return a;
}

zb_Buffer* buffer(void* self) {
    if (!self)
        jit_nullcheck_fail();
    return static_cast<zb_Buffer*>(self);
}

void BufferBind(void* self) {
    zb_Buffer* b = buffer(self);
    b->buffer->Bind();
    // Only index buffers are recorded. Binding a vertex buffer leaves the recorded index range
    // alone.
    if (b->index) {
        boundIndexBuffer = b;
        boundIndexBytes = b->content;
    }
}

// Serves float and int arrays alike, as both have 4-byte elements and the bytes are passed on
// unchanged; the float pointer only suits the renderer's signature. A null or empty array uploads
// nothing and sets content to 0.
void bufferUpdate(zb_Buffer* b, varr* data) {
    const int64_t n = data ? data->length : 0;
    // Compared in 64 bits, so the narrowing casts to 32 bits below cannot lose anything.
    if (n * 4 > kScriptBufferLimit) {
        BRN_LOG(wxLOG_Error, L"Buffer.Update: %lld elements are more than a buffer holds", static_cast<long long>(n));
        return;
    }
    b->buffer->Update(static_cast<int>(n * 4), n ? reinterpret_cast<float*>(data->Elements()) : nullptr);
    b->content = static_cast<int32_t>(n * 4);
    // Keeps the range right for a script that updates the bound index buffer and draws without
    // binding it again.
    if (boundIndexBuffer == b)
        boundIndexBytes = b->content;
}
void BufferUpdateFloats(void* self, varr* data) { bufferUpdate(buffer(self), data); }
void BufferUpdateInts(void* self, varr* data) { bufferUpdate(buffer(self), data); }

// ---- Shader

// Compiled shader texts are "QZCBIN" and base64 of a 32-bit little-endian
// length and the zlib data of the shader container.
constexpr uint32_t kShaderTextLimit = 64u << 20;

// The new index; failed is set when a compiled text cannot be inflated.
int32_t compileShader(const std::string& s, bool* failed) {
    // Zero is never a valid index, so later calls with it are ignored by ScriptShader.
    if (!g_subSys)
        return 0;
    TShader* shader = g_subSys->CreateShader();
    // The entry is added before compiling and stays whatever happens next, so indices handed out
    // earlier keep their meaning. The size after the push is the 1-based index: the first shader
    // gets 1. A null shader takes a place too.
    ZbNoThrow([&] { shader_list.push_back(shader); });
    const auto index = static_cast<int32_t>(shader_list.size());
    if (!shader)
        return index;
    // The marker may stand anywhere in the text. What precedes it is ignored, and the base64
    // starts 6 characters on, right after the marker.
    const size_t mark = s.find("QZCBIN");
    if (mark != std::string::npos) {
        bool inflated = false;
        std::string container;
        {
            const std::string bytes = ZbNoThrow([&] { return base64_decode(std::string_view(s).substr(mark + 6)); });
            // Fewer than 4 bytes cannot hold the length, so inflated stays false and the text
            // counts as failed.
            if (bytes.size() >= 4) {
                // Each byte passes through uint8_t so that values from 0x80 up are not
                // sign-extended into the higher bytes. The bytes 00 01 00 00 give a length of 256.
                const uint32_t length = static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) |
                                        static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8 |
                                        static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16 |
                                        static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
                // The length comes from the text itself, so it is bounded before memory of that
                // size is requested.
                if (length <= kShaderTextLimit) {
                    ZbNoThrow([&] { container.resize(length); });
                    // Carries the room available into uncompress and the bytes written out of it.
                    // Data that inflates to more than the declared length does not return Z_OK;
                    // data that inflates to less is trimmed by the resize below.
                    uLongf out = length;
                    inflated = uncompress(reinterpret_cast<Bytef*>(container.data()), &out,
                                          reinterpret_cast<const Bytef*>(bytes.data() + 4),
                                          static_cast<uLong>(bytes.size() - 4)) == Z_OK;
                    container.resize(out);
                } else {
                    BRN_LOG(wxLOG_Error, L"a compiled shader text declares %u bytes, more than %u", length,
                            kShaderTextLimit);
                }
            }
        }
        if (!inflated) {
            *failed = true;
            return index;
        }
        shader->CompileFromMemory(container, "memory-file");
        return index;
    }
    // A built-in shader by name, else a shader file the script may read.
    std::string builtin;
    // Built-in names are tried first, so a script file with the same name as a built-in shader is
    // not reached this way.
    if (BuiltinShader(builtin, s.c_str())) {
        shader->Compile(s.c_str());
        return index;
    }
    std::string path;
    // If the path is refused, the shader stays in the list uncompiled and its index is still
    // returned.
    if (ZbResolveScriptPath(s, true, path))
        shader->Compile(path.c_str());
    return index;
}

// The script error is raised once nothing of the text is held any more.
int32_t ShaderCompile(const zb_string* s) {
    bool failed = false;
    int32_t index;
    {
        const std::string t = text(s);
        index = compileShader(t, &failed);
    }
    // The flag is tested outside the block above, where the string has already been destroyed;
    // jit_fail is not relied on to clean up C++ locals.
    if (failed)
        jit_fail("decompressing shader failed");
    return index;
}

// The Shader data object's compiled text (field ShaderCompiled).
int32_t ShaderCompileObject(void* self) {
    if (!self)
        jit_nullcheck_fail();
    bool failed = false;
    int32_t index;
    {
        const std::string s = static_cast<BrnObj*>(self)->obj.GetStr(TTShader::ShaderCompiled).mb_str();
        index = compileShader(s, &failed);
    }
    if (failed)
        jit_fail("decompressing shader failed");
    return index;
}

// ---- Font

TCFont* font(void* self) {
    // A null font object is a script error, while a missing font manager only gives null, which
    // the callers turn into a zero size, no drawing or a line height of 0.
    if (!self)
        jit_nullcheck_fail();
    if (!GameParts() || !GameParts()->GetFontManager())
        return nullptr;
    return GameParts()->GetFontManager()->GetFont(static_cast<BrnObj*>(self)->obj);
}

void FontDimension(wxPoint* out, void* self, const zb_string* s) {
    *out = wxPoint(0, 0);
    if (TCFont* f = font(self))
        f->GetTextDimension(wxString(text(s).c_str()), *out);
}

void FontDraw(void* self, const zb_string* s, const wxPoint* pos, float alpha) {
    if (!pos)
        jit_nullcheck_fail();
    TCFont* f = font(self);
    if (!f || !graphics)
        return;
    TMatrix3 identity;
    identity.Identity();
    f->PrintText(identity, wxString(text(s).c_str()), eAlignLeft, *pos, alpha, -1, false);
}

void* FontCurrent() {
    // The script always receives a Font object. Without a font manager or a current font it wraps
    // an empty reference instead of being null.
    if (!GameParts() || !GameParts()->GetFontManager())
        return BrnObj::Construct(TBrnObjRef());
    TCFont* f = GameParts()->GetFontManager()->GetCurrentFont();
    return BrnObj::Construct(f ? static_cast<const TBrnObjRef&>(*f) : TBrnObjRef());
}

int32_t FontLineHeight(void* self) {
    TCFont* f = font(self);
    return f ? f->GetLineHeight() : 0;
}

// ---- Tween

float TweenEval(float min, float max, float t, int32_t ease) {
    // Progress outside 0 to 1 is held at the nearer end: t = 1.5 evaluates as 1.
    const float clamped = std::clamp(t, 0.0f, 1.0f);
    // The tween lasts 1.0, so a single Update by the clamped progress puts it at exactly that
    // fraction of its run.
    Tween tween(min, max, 1.0, ScriptEasing(ease), false, false);
    tween.Update(clamped);
    return static_cast<float>(tween.value);
}

}  // namespace

TShader* ScriptShader(int32_t index) {
    // Valid indices run from 1 to the list size, and index 1 is element 0. The sign test comes
    // first because a negative value cast to size_t would turn into a huge one. The result can
    // still be null for a shader that could not be created.
    if (index <= 0 || static_cast<size_t>(index) > shader_list.size())
        return nullptr;
    return shader_list[static_cast<size_t>(index) - 1];
}

ZbEaseFunction ScriptEasing(int32_t ease) {
    constexpr int32_t kLinearInOut = 17;
    // An unknown easing number falls back to entry 17 instead of reading outside the table.
    if (ease < 0 || ease >= static_cast<int32_t>(EasingFunctionCount))
        ease = kLinearInOut;
    return EasingFunctions[ease];
}

void InstallDrawNatives() {
    // The cast drops the function's type, so the parameters of each native must match what the
    // script side passes; the compiler no longer checks it.
    auto N = [](auto f) { return reinterpret_cast<void*>(f); };
    // Overloads are told apart by argument count, which leaves out the object itself: Picture.Draw
    // with 2 takes alpha and colour. Where counts are equal, as with the three-argument
    // ShaderUniform forms, the type list decides. A second function in a row is the property's
    // setter.
    static const ZbPlayerNative kNatives[] = {
        {"Graphics", "AddDrawFunc", N(&AddDrawFunc)},
        {"Graphics", "RemoveDrawFunc", N(&RemoveDrawFunc), nullptr, 1},
        {"Graphics", "RemoveDrawFunc", N(&RemoveCurrentDrawFunc), nullptr, 0},
        {"Graphics", "DrawLine", N(&DrawLine)},
        {"Graphics", "SetBlendMode", N(&SetBlendMode)},
        {"Graphics", "Noise", N(&Noise1), nullptr, 1},
        {"Graphics", "Noise", N(&Noise2), nullptr, 2},
        {"Graphics", "LoadFromFile", N(&LoadFromFile)},
        {"Graphics", "EnableCulling", N(&GetEnableCulling), N(&SetEnableCulling)},
        {"Graphics", "FontShader", N(&GetFontShader), N(&SetFontShader)},
        {"Graphics", "FontIndizes", N(&GetFontIndizes), N(&SetFontIndizes)},
        {"Graphics", "ShaderUse", N(&ShaderUse)},
        {"Graphics", "ShaderUniform", N(&UniformInt), nullptr, 3, nullptr, "int,string,int"},
        {"Graphics", "ShaderUniform", N(&UniformFloat), nullptr, 3, nullptr, "int,string,float"},
        {"Graphics", "ShaderUniform", N(&UniformFloat2), nullptr, 4},
        {"Graphics", "ShaderUniform", N(&UniformFloat3), nullptr, 5},
        {"Graphics", "ShaderUniform", N(&UniformFloat4), nullptr, 6},
        {"Graphics", "ShaderUniform", N(&UniformMat4), nullptr, 3, nullptr, "int,string,mat4"},
        {"Graphics", "ShaderUniform", N(&UniformMat3), nullptr, 3, nullptr, "int,string,mat3"},
        {"Graphics", "ShaderUniform", N(&UniformTexturePath), nullptr, 3, nullptr, "int,string,string"},
        {"Graphics", "ShaderUniform", N(&UniformTextureFramebuffer), nullptr, 3, nullptr, "int,string,Framebuffer"},
        {"Graphics", "ShaderAttrib", N(&ShaderAttrib)},
        {"Graphics", "SetupOffsets", N(&SetupOffsets)},
        {"Graphics", "DrawIndexed", N(&DrawIndexed)},
        {"Graphics", "CreateFramebuffer", N(&CreateFramebuffer)},
        {"Graphics", "CreateBuffer", N(&CreateBuffer)},
        {"Graphics", "CreateIndexBuffer", N(&CreateIndexBuffer)},
        {"Shader", "Compile", N(&ShaderCompile), nullptr, 1},
        {"Shader", "Compile", N(&ShaderCompileObject), nullptr, 0},
        {"Framebuffer", "Bind", N(&FramebufferBind)},
        {"Framebuffer", "Read", N(&FramebufferRead)},
        {"Buffer", "Bind", N(&BufferBind)},
        {"Buffer", "Update", N(&BufferUpdateFloats), nullptr, 1, nullptr, "float[]"},
        {"Buffer", "Update", N(&BufferUpdateInts), nullptr, 1, nullptr, "int[]"},
        {"Picture", "Draw", N(&PictureDraw), nullptr, 2},
        {"Picture", "Draw", N(&PictureDrawMat3), nullptr, 3, nullptr, "mat3,float,int"},
        {"Picture", "Draw", N(&PictureDrawMat4), nullptr, 3, nullptr, "mat4,float,int"},
        {"Picture", "Size", N(&PictureSize)},
        {"Picture", "Position", N(&PicturePosition), N(&SetPicturePosition)},
        {"Font", "Dimension", N(&FontDimension)},
        {"Font", "Draw", N(&FontDraw)},
        {"Font", "Current", N(&FontCurrent)},
        {"Font", "LineHeight", N(&FontLineHeight)},
        {"Tween", "Eval", N(&TweenEval)},
    };
    // Guards against a second call, which would append the whole table again.
    static bool done = false;
    if (done)
        return;
    done = true;
    ZbAppendPlayerNatives(kNatives, static_cast<int>(sizeof kNatives / sizeof kNatives[0]));
}

void ReleaseDrawFunctions() {
    for (std::vector<void*>* list : {&luaDrawBeforeSceneZb, &luaDrawAfterSceneZb, &luaDrawAfterInterfacesZb}) {
        std::vector<void*> held;
        // The list is emptied before the first release, so script code run by a release can change
        // the list without disturbing this loop.
        held.swap(*list);
        // Each release is trapped on its own, so one that fails does not keep the remaining
        // functions from being released.
        for (void* f : held)
            ZbTrappedCall([](void* c) { ScopeFuncDeref(c); }, f);
    }
    curZbDraw = nullptr;
}
