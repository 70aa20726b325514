/*
 * Steps and draws particle systems. Update measures the time since the last step with a
 * replaceable clock, caps it and passes it to step, which advances the emitter, ages particles in
 * place and fills expired, free or new slots of the pool. Draw turns the living slots into one
 * vertex array and one indexed draw, using the frames SetImages took from a single sprite or a
 * packed atlas. Both work through child systems before their own particles. A system needs an
 * emitter to be stepped and at least one frame to be drawn; the shader and the clock are shared by
 * all systems.
 */
#include "media/particleSystem.h"

#include <SDL2/SDL_timer.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/randomgen.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "graphics/packing/particleatlas.h"
#include "graphics/pictures/picture.h"
#include "script/particlesLua.h"

namespace {

// Dividing seconds by this gives sixtieths, the unit of the per-frame values and of the emission
// rate: 0.05 s is about 3.
constexpr float kSixtieth = 0.01666666f;
// A pool larger than this is never grown: a definition cannot ask for
// unbounded memory.
constexpr size_t kMaxPool = 1000000;

// Null selects SDL's tick count, see ParticleTicks.
TParticleClock g_clock = nullptr;

uint64_t sdlTicks() { return SDL_GetTicks64(); }

// Shared by all systems (kept for the process, see ReleaseParticleDrawResources).
TShader* g_particleShader = nullptr;

// Creates the shader on first use and compiles it unless it is already created, so a failed
// compile is tried again on the next draw. Null without a graphics backend or a usable shader; the
// caller then draws nothing.
TShader* particleShader() {
    if (!g_subSys)
        return nullptr;
    if (!g_particleShader)
        g_particleShader = g_subSys->CreateShader();
    if (g_particleShader && !g_particleShader->IsCreated())
        g_particleShader->Compile("particleHaduken.bin");
    return g_particleShader && g_particleShader->IsCreated() ? g_particleShader : nullptr;
}

// A float count truncated towards zero, limited to what an int holds.
int truncCount(float n) {
    // Written as a negated test so that NaN also gives 0.
    if (!(n > 0.0f))
        return 0;
    // INT_MAX as a float rounds up to 2147483648, so every value below this bound converts without
    // overflow; converting a larger one would be undefined.
    if (n >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(n);
}

// Copies the bytes of v and moves the caller's pointer on by 4, so consecutive calls lay out a
// vertex field by field. The caller must have reserved the room.
void putFloat(unsigned char*& out, float v) {
    std::memcpy(out, &v, 4);
    out += 4;
}

// Tight RGBA rows (in the picture's stored line order) of a picture read
// into memory; empty when it has no usable pixels.
std::vector<unsigned char> tightRGBA(const TPictureIO& picture) {
    std::vector<unsigned char> out;
    const int w = picture.GetBmpWidth(), h = picture.GetBmpHeight();
    const int bpp = picture.GetBytesPerPixel();
    // Only three or four bytes per pixel are copied; other formats give the empty result that
    // SetImages skips.
    if (!picture.GetMemoryData() || w <= 0 || h <= 0 || (bpp != 3 && bpp != 4))
        return out;
    // Widened before multiplying, so the product is not computed in int and cannot overflow there.
    out.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = picture.GetLine(y);
        unsigned char* dst = &out[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x, src += bpp, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            // Pixels without an alpha byte become fully opaque.
            dst[3] = bpp == 4 ? src[3] : 255;
        }
    }
    return out;
}

}  // namespace

// The returned value may be null, meaning SDL's clock, and can be passed back to restore the
// former state. Existing systems keep their lastTicks: a new clock that is behind it gives one
// step of zero time, one far ahead a single capped step.
TParticleClock SetParticleClock(TParticleClock clock) {
    TParticleClock old = g_clock;
    g_clock = clock;
    return old;
}

uint64_t ParticleTicks() { return g_clock ? g_clock() : sdlTicks(); }

// Safe to repeat, since the pointer is cleared; a later draw creates the shader again. Must run
// while the backend that made the shader still exists.
void ReleaseParticleDrawResources() {
    delete g_particleShader;
    g_particleShader = nullptr;
}

// lastTicks starts at the current time, so the first Update covers the time since construction and
// not since tick 0.
ParticleContainer::ParticleContainer() : picture(std::make_unique<TPictureIO>()), lastTicks(ParticleTicks()) {}

// Defined here because the header only forward-declares the picture and texture types, which must
// be complete where they are deleted. Children go first, then this system's own resources.
ParticleContainer::~ParticleContainer() {
    children.clear();
    picture.reset();
    emitter.reset();
    atlas.reset();
}

// The new emitter is fully set up before it replaces the old one. An unknown type drops the old
// one too, so step then stops at its emitter check. The image is used by the image kind alone.
bool ParticleContainer::SetEmitter(const std::string& type, const std::string& image, bool alphaImage) {
    std::unique_ptr<Emitter> e = CreateEmitter(type);
    if (!e) {
        BRN_LOG(wxLOG_Error, L"no emittertype %s", type.c_str());
        emitter.reset();
        return false;
    }
    if (auto* img = dynamic_cast<ImageEmitter*>(e.get()); img && !image.empty())
        img->CreateWithImage(image.c_str(), alphaImage ? 0 : 1);
    e->progress = 0;
    e->emissionRemainder = 0;
    emitter = std::move(e);
    // Lets the missing emitter be logged again should it be lost later.
    m_warnedNoEmitter = false;
    return true;
}

// ---------------------------------------------------------------- update

void ParticleContainer::Update() {
    for (auto& c : children)
        c->Update();
    const uint64_t now = ParticleTicks();
    // The ticks are unsigned: without the comparison a clock that went back would wrap to a huge
    // elapsed time.
    float dt = now > lastTicks ? static_cast<float>(now - lastTicks) / 1000.0f : 0.0f;
    if (dt > kMaxStep)
        dt = kMaxStep;
    lastTicks = now;
    step(dt);
}

// Sets lastTicks back by ms and lets Update measure that span, so its cap still applies: 20 gives
// a step of 0.02 s, 100 one of 0.05 s. Zero and negative values add no time.
void ParticleContainer::Advance(int ms) {
    const uint64_t now = ParticleTicks();
    const uint64_t back = ms > 0 ? static_cast<uint64_t>(ms) : 0;
    // Held at 0 when the clock has not yet reached ms, as the unsigned difference would wrap.
    lastTicks = now > back ? now - back : 0;
    Update();
}

// Uses the emitter unchecked; step, the caller, has already returned when there is none.
void ParticleContainer::emitInto(Particle& p) {
    emitter->Emit(p);
    p.x += 0.5f;
    p.y += 0.5f;
}

// Runs one step in fixed order: the emitter's cycle, the number of particles due, the pass over
// existing slots, then growth of the pool. Reusing slots comes first, so the pool grows only for
// particles that found no slot.
void ParticleContainer::step(float dt) {
    if (!emitter) {
        if (!m_warnedNoEmitter)
            BRN_LOG(wxLOG_Error, L"particle system without an emitter is not updated");
        m_warnedNoEmitter = true;
        return;
    }
    Emitter& e = *emitter;
    e.UpdateEmitter(dt);
    const float frameCount = dt / kSixtieth;
    // With a rate of 0.4, a dt of 0.05 and no remainder, n is about 1.2: one particle is due and
    // 0.2 is carried to the next step. Particles that are due but find no room are not carried
    // over.
    const float n = e.numberOfEmitted.eval(e.progress) * frameCount + e.emissionRemainder;
    const int count = truncCount(n);
    // Only a fraction of a particle is carried over; a negative rate carries nothing.
    e.emissionRemainder = n > 0.0f && count < INT_MAX ? n - static_cast<float>(count) : 0.0f;

    // At least 1, since it is the divisor of the modulo below even when no picture was loaded.
    const size_t frameTotal = frames.empty() ? 1 : frames.size();
    int emitted = 0;
    for (Particle& p : particles) {
        // Three cases follow: a living particle moves on, an expired or free slot takes a new
        // particle if one is due, and an expired slot left over is marked free. alive counts the
        // slots whose age is not -1 and must change with them.
        if (p.age != -1.0f && p.age < p.life) {
            e.Update(p, dt, frameCount);
            // At most one frame change per step, however long the step; the next delay counts from
            // the present age. With randomFrame a particle keeps its picture.
            if (!randomFrame && static_cast<double>(p.age - p.frameTime) > frameDelay) {
                p.frameTime = p.age;
                p.frameIndex = (p.frameIndex + 1) % frameTotal;
            }
        } else if (emitted < count && (p.age == -1.0f ? alive < maximum : alive <= maximum)) {
            // An expiring particle makes room for the one that takes its slot
            // (counting it as alive would free the slot and grow the pool
            // instead, by one slot per expiry).
            if (p.age == -1.0f)
                ++alive;
            ++emitted;
            emitInto(p);
        } else if (p.age != -1.0f) {
            p.age = -1.0f;
            --alive;
        }
    }
    // Warns once, and only when the pool size is the one limit that stops further particles.
    if (particles.size() >= kMaxPool && emitted < creationRate && emitted < count && alive < maximum && !m_warnedPool) {
        BRN_LOG(wxLOG_Warning, L"particle system: no more than %d particles are kept", static_cast<int>(kMaxPool));
        m_warnedPool = true;
    }
    // emitted includes the slots reused above, so creationRate limits growth only: with a rate of
    // 5 and 3 reused, at most 2 slots are added, while reuse itself may exceed 5.
    while (emitted < creationRate && emitted < count && alive < maximum && particles.size() < kMaxPool) {
        particles.emplace_back();
        Particle& p = particles.back();
        // A random hue in degrees, as 255 * 1.4117647 is about 360, turned into a fully saturated
        // colour. For a draw of 0.25 the hue is about 90, x 1.5, sector 1 and f 0.5, which gives
        // red 127, green 255, blue 0.
        const float h = static_cast<float>(static_cast<double>(RandF(1.0f)) * 255.0) * 1.4117647f;
        const float x = h == 360.0f ? 0.0f : h / 60.0f;
        int sector = static_cast<int>(std::floor(x));
        if (sector < 0 || sector > 5)
            sector = 0;
        const float f = x - static_cast<float>(sector), q = 1.0f - f;
        const float rgb[6][3] = {{1, f, 0}, {q, 1, 0}, {0, 1, f}, {0, q, 1}, {f, 0, 1}, {1, 0, q}};
        p.red = static_cast<uint8_t>(rgb[sector][0] * 255.0f);
        p.green = static_cast<uint8_t>(rgb[sector][1] * 255.0f);
        p.blue = static_cast<uint8_t>(rgb[sector][2] * 255.0f);
        p.alpha = 0;
        emitInto(p);
        if (randomFrame) {
            // The 0.001 keeps the index in range even for a draw of 1: with 4 frames the largest
            // pick is 3.999, so index 3. Without frames the pick is not positive and index 0 is
            // taken.
            const float pick = RandF(1.0f) * (static_cast<float>(frames.size()) - 0.001f);
            p.frameIndex = pick > 0.0f ? static_cast<uint64_t>(pick) : 0;
        } else {
            p.frameIndex = 0;
        }
        ++emitted;
        ++alive;
    }
}

// ---------------------------------------------------------------- pictures

void ParticleContainer::setSingleFrame() {
    // The defaults of the sprite cover the whole texture and stay in force when no texture record
    // is found. Otherwise pixels become fractions: a part from 64 to 128 in a texture 256 wide
    // gets left 0.25 and width 0.25.
    ParticleSprite s;
    const float w = static_cast<float>(picture->GetWidth()), h = static_cast<float>(picture->GetHeight());
    s.aspect = w > 0 ? h / w : 1.0f;
    // The sprite may lie in a larger texture: the frame covers its texels only.
    if (TSpriteHandle* sprite = picture->GetSpriteHandle(); sprite && graphics && !sprite->parts.empty()) {
        const TSpritePartHandle& part = *sprite->parts[0];
        auto& textures = graphics->GetTextures();
        if (part.textureIndex >= 0 && static_cast<size_t>(part.textureIndex) < textures.size() &&
            textures[static_cast<size_t>(part.textureIndex)]->texture) {
            const TTextureRecord& t = *textures[static_cast<size_t>(part.textureIndex)]->texture;
            if (t.width > 0 && t.height > 0) {
                s.left = static_cast<float>(part.texLeft) / static_cast<float>(t.width);
                s.top = static_cast<float>(part.texTop) / static_cast<float>(t.height);
                s.width = static_cast<float>(part.texRight - part.texLeft) / static_cast<float>(t.width);
                s.height = static_cast<float>(part.texBottom - part.texTop) / static_cast<float>(t.height);
            }
        }
    }
    frames.push_back(s);
}

void ParticleContainer::SetImages(const std::vector<std::string>& paths) {
    // Paths are kept before anything is read, so Serialize also writes those of unreadable
    // pictures.
    imagePaths.insert(imagePaths.end(), paths.begin(), paths.end());
    if (paths.empty())
        return;
    if (paths.size() == 1) {
        picture->CreateSpriteTexture(wxFileName::NormalizePath(wxString(paths[0])));
        setSingleFrame();
        return;
    }
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    std::vector<wxSize> sizes;
    for (const std::string& path : paths) {
        auto p = std::make_unique<TPictureIO>();
        if (!p->LoadPicture(wxFileName::NormalizePath(wxString(path)), TPictureIO::eLoadPixelsOnly) ||
            !p->GetMemoryData()) {
            BRN_LOG(wxLOG_Warning, L"particle picture '%s' could not be read, left out", path.c_str());
            continue;
        }
        // sizes and pictures grow together, after the read check, because the layout's places are
        // matched to pictures by index.
        sizes.emplace_back(p->GetBmpWidth(), p->GetBmpHeight());
        pictures.push_back(std::move(p));
    }
    TParticleAtlasLayout layout;
    const int maxSide = g_subSys ? g_subSys->GetMaximumTextureSize() : max_tex_size;
    // Returns before any frame is added; a system without frames draws nothing.
    if (!g_subSys || !LayoutParticleAtlas(sizes, maxSide, layout))
        return;
    atlas.reset(g_subSys->CreateTexture());
    const TInterpolationEnum filter =
        graphics && graphics->nearestNeighbour ? eInterpolationNearest : eInterpolationLinear;
    atlas->Create(filter, filter, false, false, 4, layout.side, layout.side);
    atlasSide = layout.side;
    const float k = static_cast<float>(layout.side);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const wxRect& r = layout.places[i];
        if (r.width <= 0)
            continue;
        const std::vector<unsigned char> rgba = tightRGBA(*pictures[i]);
        // The pixels now live in rgba, so the picture's own copy is released before the upload.
        pictures[i]->Clear();
        if (rgba.empty())
            continue;
        atlas->Update(r.x, r.y, r.width, r.height, reinterpret_cast<const char*>(rgba.data()));
        ParticleSprite s;
        s.left = static_cast<float>(r.x) / k;
        s.top = static_cast<float>(r.y) / k;
        s.width = static_cast<float>(r.width) / k;
        s.height = static_cast<float>(r.height) / k;
        s.aspect = static_cast<float>(r.height) / static_cast<float>(r.width);
        // Skipped pictures leave no gap, so a frame's index can be lower than that of its path.
        frames.push_back(s);
    }
}

// ---------------------------------------------------------------- drawing

void ParticleContainer::Draw(const TMatrix3& matrix, float opacity) {
    int calls = 0;
    for (auto& c : children) {
        c->Draw(matrix, opacity);
        calls += c->lastDrawCalls;
    }
    lastDrawCalls = calls + drawOwn(matrix, opacity);
}

int ParticleContainer::drawOwn(const TMatrix3& matrix, float opacity) {
    // Reset first, so that the early returns below do not leave the count of an earlier draw.
    lastQuads = 0;
    if (!graphics || !g_subSys)
        return 0;
    // Comes before this method binds its own texture, shader and blend mode.
    graphics->FlushPolygons();
    if (atlas) {
        atlas->Bind(0);
    } else if (TSpriteHandle* sprite = picture->GetSpriteHandle()) {
        if (TTexture* t = graphics->GetTextureIndex(sprite))
            t->Bind(0);
    }
    if (frames.empty())
        return 0;
    TShader* shader = particleShader();
    if (!shader)
        return 0;
    shader->Use();
    shader->SetMat4("mvp_mat", matrix.ExpandTo4() * graphics->projection);
    shader->SetInt("texel", 0);

    // Colour factor: alpha x opacity, limited so a byte never wraps.
    const float light = opacity * 256.0f;
    size_t quads = 0;
    // This test must be the exact opposite of the skip in the loop below: the buffer is sized by
    // this count, and writing more quads would run past its end.
    for (const Particle& p : particles)
        if (p.age != -1.0f && !(p.age > p.life))
            ++quads;
    if (quads == 0)
        return 0;
    const size_t bytes = quads * 4 * kVertexBytes;
    if (m_vertices.size() < bytes)
        m_vertices.resize(bytes);
    unsigned char* out = m_vertices.data();
    lastQuads = quads;
    for (const Particle& p : particles) {
        if (p.age == -1.0f || p.age > p.life)
            continue;
        // An index beyond the list falls back to the first frame.
        const ParticleSprite& s = frames[p.frameIndex < frames.size() ? p.frameIndex : 0];
        // size is the height; the width follows from the aspect. A size of 32 with an aspect of
        // 0.5 gives a quad 64 wide. Rotation and scale are not applied here but passed with each
        // vertex, along with the centre.
        const float qh = p.size, qw = s.aspect != 0.0f ? p.size / s.aspect : p.size;
        const float x0 = p.x - s.pivotX * qw, x1 = p.x + (1.0f - s.pivotX) * qw;
        const float y0 = p.y - s.pivotY * qh, y1 = p.y + (1.0f - s.pivotY) * qh;
        float kf = p.alpha * light;
        if (!(kf > 0.0f))
            kf = 0.0f;
        // 256 stands for full strength, so that 255 * 256 >> 8 stays 255; only the alpha byte
        // needs the limit of 255. With alpha 0.5 and opacity 1, k is 128 and a red of 255 becomes
        // 127. The colours are thus premultiplied, as the blend modes below expect.
        const int k = kf >= 256.0f ? 256 : static_cast<int>(kf);
        unsigned char colour[4] = {
            static_cast<unsigned char>((p.red * k) >> 8), static_cast<unsigned char>((p.green * k) >> 8),
            static_cast<unsigned char>((p.blue * k) >> 8), static_cast<unsigned char>(k > 255 ? 255 : k)};
        const float corners[4][4] = {{x0, y0, s.left, s.top},
                                     {x1, y0, s.left + s.width, s.top},
                                     {x1, y1, s.left + s.width, s.top + s.height},
                                     {x0, y1, s.left, s.top + s.height}};
        for (const auto& c : corners) {
            putFloat(out, c[0]);
            putFloat(out, c[1]);
            putFloat(out, c[2]);
            putFloat(out, c[3]);
            std::memcpy(out, colour, 4);
            out += 4;
            putFloat(out, p.x);
            putFloat(out, p.y);
            putFloat(out, p.rotation);
            putFloat(out, p.scale);
        }
    }

    const int locations[6] = {shader->GetAttrib("position"), shader->GetAttrib("uv"),       shader->GetAttrib("color"),
                              shader->GetAttrib("center"),   shader->GetAttrib("rotation"), shader->GetAttrib("scale")};
    const int components[6] = {2, 2, 4, 2, 1, 1};
    // Byte offsets in the order written above: position, uv, four colour bytes, centre, rotation,
    // scale. They end at 36, which is kVertexBytes; a change to the layout must be made in all
    // three places.
    const int offsets[6] = {0, 8, 16, 20, 28, 32};
    const int kinds[6] = {4, 4, 1, 4, 4, 4};
    // All quads of the system in one upload and one draw.
    TBuffer* buffer = graphics->GetDrawBuffer();
    // The upload takes its size as an int. At 144 bytes a quad, this limit also keeps the index
    // count within an int.
    if (!buffer || bytes > static_cast<size_t>(INT_MAX))
        return 0;
    buffer->Update(static_cast<int>(bytes), m_vertices.data());
    buffer->Bind();
    // Attributes the shader does not have report a negative location and are skipped.
    for (int a = 0; a < 6; ++a)
        if (locations[a] >= 0)
            g_subSys->SetupArray(locations[a], components[a], kVertexBytes, offsets[a], kinds[a]);
    if (additive)
        g_subSys->SetBlendMode(eBlendOne, eBlendOne, eBlendNone, eBlendNone);
    else
        g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    graphics->BindIndizesBuffer(static_cast<unsigned long>(quads));
    g_subSys->DrawIndexedTriangles(0, static_cast<int>(quads * 6));
    const int calls = 1;
    // Returns to normal premultiplied blending, so additive mode does not carry over to whatever
    // is drawn next.
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    return calls;
}

// ---------------------------------------------------------------- text form

void ParticleContainer::Serialize(std::string& text) const {
    // Writes this system's own settings; child systems are not included. Paths get back the
    // "brnpath:" prefix that imagePaths lacks, and a missing emitter becomes an empty table, so
    // the text stays well formed.
    text += "{warmup=" + std::to_string(warmup) + ",creationRate=" + std::to_string(creationRate) +
            ",maximum=" + std::to_string(maximum) + ",transferMode=";
    text += additive ? "\"add\"" : "\"blend\"";
    text += ",images={";
    for (const std::string& path : imagePaths) {
        AppendQuoted(text, "brnpath:" + path);
        text += ',';
    }
    text += "},imageChoice=";
    if (randomFrame) {
        text += "\"rnd\"";
    } else {
        // "%g" in the C locale.
        char buf[64];
        // to_chars ignores the locale, so the decimal separator is always a point; a comma would
        // split the number in the table. Six significant digits fit easily in the buffer.
        const auto r = std::to_chars(buf, buf + sizeof buf, frameDelay, std::chars_format::general, 6);
        text.append(buf, r.ptr);
    }
    text += ",emitter=";
    if (emitter)
        emitter->SerializeEmmiter(text);
    else
        text += "{}";
    text += '}';
}
