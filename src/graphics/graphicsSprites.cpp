// Sprites of the drawing front end: turning pixels into atlas sprites,
// rescaled sprites built through two shader passes, and drawing sprites by
// position and scale or by source and destination rectangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/wxlog.h"
#include "graphics_internal.h"

// While this is null, drawByScript returns false and shaders with a luaDrawCallback are drawn the
// ordinary way.
ShaderDrawCallbackFn g_shaderDrawCallback = nullptr;

namespace {

// The quad of one part: the rectangle it covers in sprite pixels (right and
// bottom exclusive) and its texture coordinates.
struct PartQuad {
    // left belongs to u0 and right to u1 even when a sprite is mirrored: mirroring swaps only the
    // screen positions passed to quadCorners, never these fields.
    float left, top, right, bottom;
    float u0, v0, u1, v1;
};

// Texture coordinates of the image rectangle [l, r) x [t, b) of the part,
// given its texture's size; render targets lie upside down unless the
// backend keeps them upright or they were drawn top-down.
void partTexCoords(const TSpritePartHandle& p, float texW, float texH, PartQuad& q) {
    // Moves sprite pixels to texels. With texX 10 and srcLeft 100 the offset is -90, so a left
    // edge trimmed to 101 reads texel 11, which is u 11/256 in a texture 256 wide.
    const float ox = p.texX - float(p.srcLeft), oy = p.texY - float(p.srcTop);
    q.u0 = (ox + q.left) / texW;
    q.u1 = (ox + q.right) / texW;
    q.v0 = (oy + q.top) / texH;
    q.v1 = (oy + q.bottom) / texH;
    // A negative textureIndex marks a part that lives in its own render target; atlas pages are
    // never turned over here.
    if (p.textureIndex < 0 && !p.rowsTopDown && g_subSys && !g_subSys->renderTargetsUpright) {
        q.v0 = 1.0f - q.v0;
        q.v1 = 1.0f - q.v1;
    }
}

// Neighbouring parts overlap by one pixel so that filtering sees across the
// seam; each part is drawn without the pixel it shares.
void trimBorders(uint8_t flags, float& left, float& top, float& right, float& bottom) {
    // The quad must be trimmed before its texture coordinates are computed, so that position and
    // texture lose the same pixel and the picture is not stretched.
    if (flags & TSpritePartHandle::kLeft)
        left += 1;
    if (flags & TSpritePartHandle::kRight)
        right -= 1;
    if (flags & TSpritePartHandle::kTop)
        top += 1;
    if (flags & TSpritePartHandle::kBottom)
        bottom -= 1;
}

// The four corners (x, y, u, v) of a part's quad, each through m.
void quadCorners(float x0, float y0, float x1, float y1, const PartQuad& q, const TMatrix3& m, float* v) {
    // Corners run top left, top right, bottom right, bottom left, four floats each. drawQuad,
    // holdSprite and the batch all rely on this layout of 16 floats.
    const float c[16] = {x0, y0, q.u0, q.v0, x1, y0, q.u1, q.v0, x1, y1, q.u1, q.v1, x0, y1, q.u0, q.v1};
    std::memcpy(v, c, sizeof c);
    for (int i = 0; i < 4; ++i)
        TransformPoint(m, v[i * 4], v[i * 4 + 1]);
}

// Red sits in the lowest byte and the top byte is ignored. The channels come out multiplied by
// alpha, as the source blend factor eBlendOne used for sprites expects: colour 0x0000FF with alpha
// 0.5 gives (0.5, 0, 0, 0.5).
void colourOf(unsigned int colour, float alpha, float* c) {
    c[0] = float(colour & 0xFF) * alpha / 255.0f;
    c[1] = float((colour >> 8) & 0xFF) * alpha / 255.0f;
    c[2] = float((colour >> 16) & 0xFF) * alpha / 255.0f;
    c[3] = alpha;
}

}  // namespace

// ---------------------------------------------------------------- creation

bool TGraphicsInterface::CreateSprite(TSpriteHandle** out, const unsigned char* pixels, int width, int height,
                                      int bytesPerTexel, int pitch, bool keepEdges) {
    // The handle goes out before the checks, so after a false return *out still points at a sprite
    // that the caller has to delete.
    auto* sprite = new TSpriteHandle;
    sprite->width = width;
    sprite->height = height;
    if (out)
        *out = sprite;
    // Null pixels are allowed and ask for empty space of that size; the checks on texel size and
    // pitch then do not apply.
    if (width < 0 || height < 0 || (pixels && (bytesPerTexel != 3 && bytesPerTexel != 4)) ||
        (pixels && pitch < width * bytesPerTexel)) {
        BRN_LOG(wxLOG_Error, L"Cannot create a sprite of %dx%d with %d bytes per texel and pitch %d", width, height,
                bytesPerTexel, pitch);
        return false;
    }
    // An empty picture counts as success. The sprite keeps no parts, so the drawing loops have
    // nothing to do for it.
    if (width == 0 || height == 0)
        return true;
    // Placement and upload take tightly packed RGBA or RGB lines; RGB becomes RGBA.
    std::vector<unsigned char> converted;
    // Tightly packed RGBA is used in place; RGB, or lines with padding, are copied. The copy is
    // declared outside this block because pixels points into it until the uploads below are done.
    if (pixels && (bytesPerTexel == 3 || pitch != width * bytesPerTexel)) {
        const int outBpt = 4;
        converted.resize(size_t(width) * size_t(height) * outBpt);
        for (int y = 0; y < height; ++y) {
            // Offsets are computed in size_t so that the product of line and pitch does not
            // overflow int for large pictures.
            const unsigned char* src = pixels + size_t(y) * size_t(pitch);
            unsigned char* dst = &converted[size_t(y) * size_t(width) * outBpt];
            if (bytesPerTexel == 4) {
                std::memcpy(dst, src, size_t(width) * 4);
            } else {
                for (int x = 0; x < width; ++x) {
                    dst[x * 4] = src[x * 3];
                    dst[x * 4 + 1] = src[x * 3 + 1];
                    dst[x * 4 + 2] = src[x * 3 + 2];
                    dst[x * 4 + 3] = 255;
                }
            }
        }
        pixels = converted.data();
        bytesPerTexel = outBpt;
        pitch = width * outBpt;
    }
    // The conversion above runs without the lock; finding room and uploading both run under it,
    // until the function returns.
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    // Only room is reserved here, nothing is uploaded. The caller gets a sprite with a single part
    // to fill later.
    if (!pixels) {
        TSpritePartHandle part = FindSpritePart(width, height, bytesPerTexel, true);
        if (part.textureIndex < 0)
            return false;
        sprite->AddSpritePart(part);
        // Computed in 64 bits and capped: 30000 x 30000 at 4 bytes is 3.6 billion, beyond what the
        // 32-bit field can hold.
        sprite->memorySize = int32_t(std::min<int64_t>(int64_t(width) * bytesPerTexel * height, INT32_MAX));
        return true;
    }
    // FindSprite may split the picture over several parts; the loop below then uploads the share
    // of each one.
    if (!FindSprite(width, height, bytesPerTexel, sprite, keepEdges, pixels))
        return false;
    for (TSpritePartHandle* part : sprite->parts) {
        if (textureCompression) {
            // Compressed textures come in 4 x 4 blocks: the part grows to them.
            const int w = part->texRight - part->texLeft, h = part->texBottom - part->texTop;
            // A part 10 wide gets 2 columns and becomes 12; one already 12 wide gets none. The
            // source rectangle grows along with the texture rectangle because uploadPart takes its
            // size from the source side and fills whatever lies beyond the picture.
            const int padW = w % 4 ? 4 - w % 4 : 0, padH = h % 4 ? 4 - h % 4 : 0;
            part->texRight += padW;
            part->srcRight += padW;
            part->texBottom += padH;
            part->srcBottom += padH;
        }
        uploadPart(*part, pixels, width, height, bytesPerTexel);
    }
    return true;
}

// Expects the whole picture in tightly packed lines, not just the part's share; srcLeft and srcTop
// select where reading starts. Returns false without uploading when the part has no atlas texture
// or nothing of it fits.
bool TGraphicsInterface::uploadPart(const TSpritePartHandle& part, const unsigned char* pixels, int imageWidth,
                                    int imageHeight, int bytesPerTexel) {
    if (part.textureIndex < 0 || part.textureIndex >= static_cast<int>(textures.size()))
        return false;
    TTextureRecord* record = textures[part.textureIndex]->texture;
    if (!record || !record->texture)
        return false;
    const int pitch = imageWidth * bytesPerTexel;
    // The upload covers the part in the texture, clipped to the texture.
    const int x = std::max(part.texLeft, 0), y = std::max(part.texTop, 0);
    const int w = std::min(part.srcRight - part.srcLeft, record->width - x);
    const int h = std::min(part.srcBottom - part.srcTop, record->height - y);
    if (w <= 0 || h <= 0)
        return false;
    // When the part is the whole picture its lines already follow each other without gaps, so the
    // caller's memory can be uploaded directly. Any narrower part has to be gathered into tex_buf
    // first.
    if (part.srcLeft == 0 && part.srcTop == 0 && w == imageWidth && h == imageHeight) {
        record->texture->Update(x, y, w, h, reinterpret_cast<const char*>(pixels));
        return true;
    }
    const long need = long(w) * bytesPerTexel * h;
    if (!tex_buf || tex_buf_size < need) {
        // Rounds up to whole units of 1048576 bytes: a need of 1500000 gives 2 units, 2097152
        // bytes. The buffer is kept between uploads and only replaced by a larger one, so it
        // always holds leftovers that the loop below must overwrite completely.
        const long size = (need + 1048575) / 1048576 * 1048576;
        delete[] tex_buf;
        tex_buf = new unsigned char[size_t(size)];
        tex_buf_size = size;
    }
    // Columns and rows beyond the picture (padding) are transparent.
    const int copyW = std::clamp(imageWidth - part.srcLeft, 0, w);
    for (int row = 0; row < h; ++row) {
        unsigned char* dst = tex_buf + size_t(row) * size_t(w) * bytesPerTexel;
        const int srcRow = part.srcTop + row;
        // A row outside the picture is cleared whole; it must not reach the copy below, which
        // would read beyond the pixels.
        if (srcRow < 0 || srcRow >= imageHeight || part.srcLeft < 0) {
            std::memset(dst, 0, size_t(w) * bytesPerTexel);
            continue;
        }
        std::memcpy(dst, pixels + size_t(srcRow) * pitch + size_t(part.srcLeft) * bytesPerTexel,
                    size_t(copyW) * bytesPerTexel);
        // With a picture 10 wide and a part padded to 12, copyW is 10 and the last 2 texels of the
        // row are zeroed here.
        std::memset(dst + size_t(copyW) * bytesPerTexel, 0, size_t(w - copyW) * bytesPerTexel);
    }
    record->texture->Update(x, y, w, h, reinterpret_cast<const char*>(tex_buf));
    return true;
}

// Only queues the work: the passes need the graphics device and run later in CreateScaledSprites.
// Until then the sprite has no parts, draws nothing and reports the unscaled size.
bool TGraphicsInterface::CreateScaledSprite(TSpriteHandle** out, const unsigned char* pixels, int width, int height,
                                            int bytesPerTexel, int pitch, float scale) {
    auto* sprite = new TSpriteHandle;
    sprite->width = width;
    sprite->height = height;
    if (out)
        *out = sprite;
    if (!pixels)
        return true;
    // Only RGBA pixels can be rescaled; anything else is placed as it is.
    if (bytesPerTexel != 4 || width <= 0 || height <= 0 || pitch < width * 4 || !(scale > 0) || !std::isfinite(scale) ||
        width * double(scale) > maxTextureSize || height * double(scale) > maxTextureSize || int(width * scale) <= 0 ||
        int(height * scale) <= 0) {
        // The unused handle is released and CreateSprite puts a new one into *out, at the original
        // size. This also catches scales that leave no pixel: width 3 at 0.25 truncates to 0.
        DeleteSprite(sprite);
        return CreateSprite(out, pixels, width, height, bytesPerTexel, pitch, false);
    }
    ScaledSprite entry;
    entry.sprite = sprite;
    entry.width = width;
    entry.height = height;
    entry.scale = scale;
    // The queue keeps its own copy, so the caller may release the pixels at once. The copy is
    // freed by CreateScaledSprites once the sprite is built, or by DeleteSprite if the sprite goes
    // first.
    entry.pixels = new unsigned char[size_t(width) * size_t(height) * 4];
    for (int y = 0; y < height; ++y)
        std::memcpy(entry.pixels + size_t(y) * width * 4, pixels + size_t(y) * pitch, size_t(width) * 4);
    m_scaledSprites.push_back(entry);
    return true;
}

// Builds each queued sprite in two passes: the source is drawn into target a at twice its size,
// then a is drawn into target b at the final size, whose texture becomes a new entry in textures.
void TGraphicsInterface::CreateScaledSprites() {
    FlushPolygons();
    // Leaving here keeps the queue as it is, so a later call can still build the sprites.
    if (m_scaledSprites.empty() || !g_subSys || !singleQuadIndexBuffer)
        return;
    std::vector<ScaledSprite> queue;
    queue.swap(m_scaledSprites);
    // Both shaders are created on the first call that has work and reused by later ones.
    if (!m_revAAShader) {
        m_revAAShader = g_subSys->CreateShader();
        m_revAAShader->Compile("revAA.bin");
    }
    if (!m_scaleShader) {
        m_scaleShader = g_subSys->CreateShader();
        m_scaleShader->Compile("textured.bin");
    }
    // The unit square onto the whole target.
    TMatrix4 unit = createOrtho2D(0, 1, 1, 0);
    const bool upright = g_subSys->renderTargetsUpright;
    // On backends whose targets are not upright, v runs against y: the corners at y 0 read v 1.
    // Both passes share this quad.
    const float quad[16] = {0, 0, 0, upright ? 0.0f : 1.0f, 1, 0, 1, upright ? 0.0f : 1.0f,
                            1, 1, 1, upright ? 1.0f : 0.0f, 0, 1, 0, upright ? 1.0f : 0.0f};
    for (ScaledSprite& e : queue) {
        // The same truncation as in the check of CreateScaledSprite, which is what guarantees at
        // least one pixel each way. A picture of 100 x 60 at 0.75 goes through a at 200 x 120 and
        // ends in b at 75 x 45.
        const int sw = int(e.width * e.scale), sh = int(e.height * e.scale);
        TFramebuffer* a = g_subSys->CreateFramebuffer();
        TFramebuffer* b = g_subSys->CreateFramebuffer();
        TTexture* source = g_subSys->CreateTexture();
        source->Create(eInterpolationNearest, eInterpolationNearest, false, false, 4, e.width, e.height);
        source->Update(reinterpret_cast<const char*>(e.pixels));
        source->SetAddressHandling(eInterpolationNearest, eAddressClamp, 0, 0, 0, 0);

        a->Create(false, false, false, e.width * 2, e.height * 2, false);
        a->Bind();
        m_revAAShader->Use();
        m_revAAShader->SetMat4("mvp_mat", unit);
        m_revAAShader->SetInt("tex", 0);
        m_revAAShader->SetFloat("depth", 0);
        m_revAAShader->SetFloat2("resolution", float(e.width), float(e.height));
        m_revAAShader->SetFloat2("bias", 0, 0);
        source->Bind(0);
        // One and zero replace what is in the target instead of blending with it, alpha included,
        // so the new targets need no clearing. The mode also serves the second pass.
        g_subSys->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
        drawQuad(m_revAAShader, quad);
        g_subSys->ClearTextureSlot(0);

        b->Create(false, false, false, sw, sh, false);
        b->Bind();
        m_scaleShader->Use();
        m_scaleShader->SetMat4("mvp_mat", unit);
        m_scaleShader->SetInt("texel", 0);
        m_scaleShader->SetFloat("depth", 0);
        m_scaleShader->SetFloat4("color", 1, 1, 1, 1);
        a->BindTexture(0);
        drawQuad(m_scaleShader, quad);

        auto* record = new TTextureRecord;
        // The texture is taken out of b, which is deleted at the end of this round, and belongs to
        // the record from here on.
        record->texture = b->DetachTexture();
        record->width = sw;
        record->height = sh;
        record->bytesPerTexel = 4;
        // The sprite gets a texture slot to itself, entered as fully used.
        auto* slot = new TTextureHandle(TRect{0, 0, sw, sh}, sw, sh);
        slot->texture = record;
        slot->width = float(sw);
        slot->height = float(sh);
        slot->usedArea = sw * sh * 4;
        slot->bytesPerTexel = 4;
        textures.push_back(slot);

        TSpritePartHandle part;
        part.srcRight = part.texRight = sw;
        part.srcBottom = part.texBottom = sh;
        // Both passes flip the rows, so the texture lies upright like an atlas.
        part.textureIndex = static_cast<int>(textures.size() - 1);
        e.sprite->AddSpritePart(part);
        // The sprite's size changes here from the source size to the scaled one; code that read it
        // before the build has the old numbers.
        e.sprite->width = sw;
        e.sprite->height = sh;
        e.sprite->memorySize = sw * sh * 4;

        g_subSys->ClearTextureSlot(0);
        // The passes left b bound, so drawing goes back to the scene target of the current slot,
        // or to the backbuffer if there is none.
        if (sceneTargets[currentSlot] && sceneTargets[currentSlot]->Created())
            sceneTargets[currentSlot]->Bind();
        else
            g_subSys->BindBackbuffer();
        delete source;
        delete a;
        delete b;
        delete[] e.pixels;
        e.pixels = nullptr;
    }
    // Puts back blending for colours already multiplied by alpha, replacing the overwrite mode of
    // the passes.
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
}

void TGraphicsInterface::DeleteSprite(TSpriteHandle* sprite) {
    if (!sprite)
        return;
    // A sprite still waiting to be rescaled must leave the queue before it is freed, otherwise
    // CreateScaledSprites would add a part to a sprite that is gone.
    for (auto it = m_scaledSprites.begin(); it != m_scaledSprites.end();) {
        if (it->sprite == sprite) {
            delete[] it->pixels;
            it = m_scaledSprites.erase(it);
        } else {
            ++it;
        }
    }
    FreeSprite(sprite);
}

// Also clears the caller's pointer. Null is accepted at both levels and the result is always true.
bool TGraphicsInterface::DeleteSprite(TSpriteHandle** sprite) {
    if (sprite) {
        DeleteSprite(*sprite);
        *sprite = nullptr;
    }
    return true;
}

// Returns the texture itself, not an index, and looks at the first part only. Null also means that
// this part lives in a render target rather than in textures.
TTexture* TGraphicsInterface::GetTextureIndex(TSpriteHandle* sprite) {
    if (!sprite || sprite->parts.empty())
        return nullptr;
    const int index = sprite->parts.front()->textureIndex;
    if (index < 0 || index >= static_cast<int>(textures.size()) || !textures[index]->texture)
        return nullptr;
    return textures[index]->texture->texture;
}

// ---------------------------------------------------------------- drawing helpers

void TGraphicsInterface::drawQuad(TShader* shader, const float* vertices16, const char* uvName) {
    TBuffer* buffer = GetDrawBuffer();
    // 64 bytes are four corners of four floats: position at offset 0, texture coordinates at
    // offset 8, 16 bytes from one corner to the next. The caller must already have set the shader,
    // its uniforms, the texture and the blend mode, and checked singleQuadIndexBuffer.
    buffer->Update(64, const_cast<float*>(vertices16));
    singleQuadIndexBuffer->Bind();
    g_subSys->SetupArrays(VertexArray{shader->GetAttrib("position"), 0, 16, 2, 4},
                          VertexArray{shader->GetAttrib(uvName), 8, 16, 2, 4});
    g_subSys->DrawIndexedTriangles(0, 6);
}

// True means the callback has taken over the drawing and the caller must not draw the quad again.
// A part in a render target is passed with a null texture and the size 1 x 1.
bool TGraphicsInterface::drawByScript(TShader* s, const float* vertices16, eBlendMode dst, unsigned int colour,
                                      float alpha, TTexture* texture, float texW, float texH) {
    if (s->luaDrawCallback.empty() || !g_shaderDrawCallback)
        return false;
    g_subSys->SetBlendMode(eBlendOne, dst, eBlendNone, eBlendNone);
    setSpriteColour(s, colour, alpha);
    g_shaderDrawCallback(s, vertices16, texture ? int(texW) : 1, texture ? int(texH) : 1, texture);
    return true;
}

void TGraphicsInterface::setSpriteColour(TShader* shader, unsigned int colour, float alpha) {
    float c[4];
    colourOf(colour, alpha, c);
    shader->SetFloat4("color", c);
    shader->SetInt("texel", 0);
}

// The texture of a part (its atlas page, else its own render target) and
// its size in texels; false when the part has none.
static bool partTexture(TGraphicsInterface& g, const TSpritePartHandle& part, float& texW, float& texH,
                        TTexture** texture, TFramebuffer** target) {
    *texture = nullptr;
    *target = nullptr;
    if (part.textureIndex >= 0) {
        if (part.textureIndex >= static_cast<int>(g.textures.size()))
            return false;
        TTextureRecord* record = g.textures[part.textureIndex]->texture;
        if (!record || !record->texture || record->width <= 0 || record->height <= 0)
            return false;
        texW = float(record->width);
        texH = float(record->height);
        *texture = record->texture;
        return true;
    }
    if (!part.framebuffer)
        return false;
    // For a render target the part's texture rectangle gives the size that partTexCoords divides
    // by; the framebuffer itself is not asked.
    texW = float(part.texRight - part.texLeft);
    texH = float(part.texBottom - part.texTop);
    *target = part.framebuffer;
    return texW > 0 && texH > 0;
}

// A part's texture bound to unit 0.
static void bindTexture(TTexture* texture, TFramebuffer* target) {
    if (texture)
        texture->Bind(0);
    else if (target)
        target->BindTexture(0);
}

// ---------------------------------------------------------------- held sprites

namespace {
// The front end whose sprites are held (g_heldDraws calls it back).
TGraphicsInterface* g_runHolder = nullptr;
constexpr int kRunVertexFloats = 8;  // x, y, u, v, r, g, b, a
}  // namespace

// Only quads meant for texturedShader may wait. m_runShader draws them in its place and takes the
// colour from each vertex instead of a uniform.
bool TGraphicsInterface::canHold(const TShader* s) const {
    // A shader of the scripts' or with a callback draws each sprite its own way.
    return s == texturedShader && !s->boundCallback && s->luaDrawCallback.empty() && m_runShader &&
           m_runShader->IsCreated() && quadIndexBuffer;
}

void TGraphicsInterface::holdSprite(const float* v, TTexture* texture, TFramebuffer* target, eBlendMode dst,
                                    unsigned int colour, float alpha) {
    // Another front end's sprites (tests make several) came first.
    if (g_runHolder && g_runHolder != this)
        FlushHeldDraws();
    // One draw call has one texture, blend mode and projection, so a change in any of them ends
    // the run. Sprites are never reordered: textures A, A, B, A make three runs. The colour does
    // not split a run, and the sprite matrix is already applied to the corners.
    if (!m_run.vertices.empty() && (m_run.texture != texture || m_run.target != target || m_run.dst != dst ||
                                    std::memcmp(m_run.projection.m, projection.m, sizeof projection.m) != 0))
        flushRun();
    // The projection is copied, so the run is drawn with the one in force when its sprites came
    // in, even if projection changes before the flush.
    if (m_run.vertices.empty()) {
        m_run.texture = texture;
        m_run.target = target;
        m_run.dst = dst;
        m_run.projection = projection;
    }
    float c[4];
    colourOf(colour, alpha, c);
    // Each corner becomes 8 floats: its position and texture coordinates, then the colour repeated
    // for all four corners.
    for (int i = 0; i < 4; ++i) {
        m_run.vertices.insert(m_run.vertices.end(), v + i * 4, v + i * 4 + 4);
        m_run.vertices.insert(m_run.vertices.end(), c, c + 4);
    }
    g_runHolder = this;
    g_heldDraws = &flushHeldRun;
    // A long run goes now: the renderer draws it while the rest is prepared.
    if (m_run.vertices.size() / kRunVertexFloats / 4 * 6 >= size_t(kSubmitBatchVertices)) {
        // The limit is compared with the number of indices: 100 sprites hold 3200 floats, and 3200
        // / 8 / 4 * 6 is 600.
        flushRun();
        g_subSys->Submit();
    }
}

void TGraphicsInterface::flushHeldRun() {
    if (g_runHolder)
        g_runHolder->flushRun();
}

void TGraphicsInterface::flushRun() {
    // The registration is taken back before any drawing, so a call through g_heldDraws from the
    // steps below cannot start this run a second time. g_heldDraws is left alone if someone else
    // has set it meanwhile.
    if (g_runHolder == this) {
        if (g_heldDraws == &flushHeldRun)
            g_heldDraws = nullptr;
        g_runHolder = nullptr;
    }
    if (m_run.vertices.empty() || !g_subSys)
        return;
    const int quads = int(m_run.vertices.size() / kRunVertexFloats / 4);
    m_runShader->Use();
    // The matrix is sent only when it differs from the last one sent. Other code that sets mvp_mat
    // on m_runShader has to update m_runShaderProjection too, or this check skips a needed change.
    if (std::memcmp(m_runShaderProjection.m, m_run.projection.m, sizeof m_run.projection.m) != 0) {
        m_runShader->SetMat4("mvp_mat", m_run.projection);
        m_runShaderProjection = m_run.projection;
    }
    bindTexture(m_run.texture, m_run.target);
    g_subSys->SetBlendMode(eBlendOne, m_run.dst, eBlendNone, eBlendNone);
    GetDrawBuffer()->Update(int(m_run.vertices.size() * 4), m_run.vertices.data());
    BindIndizesBuffer(static_cast<unsigned long>(quads));
    constexpr int stride = kRunVertexFloats * 4;
    // Must match what holdSprite writes: 32 bytes for each vertex, position at 0, texture
    // coordinates at 8, colour at 16.
    g_subSys->SetupArrays(VertexArray{m_runShader->GetAttrib("position"), 0, stride, 2, 4},
                          VertexArray{m_runShader->GetAttrib("uv"), 8, stride, 2, 4},
                          VertexArray{m_runShader->GetAttrib("tint"), 16, stride, 4, 4});
    g_subSys->DrawIndexedTriangles(0, quads * 6);
    // Empty vertices are the sign that no run is open; the next holdSprite then sets texture,
    // target, blend mode and projection afresh.
    m_run.vertices.clear();
}

// ---------------------------------------------------------------- mipmapped drawing

TFramebuffer* TGraphicsInterface::mipReduce(const TSpritePartHandle& part, const TTextureRecord* record, double f,
                                            float& u1, float& v1) {
    // Draws the part at half size again and again until the remaining scale is at least 0.48. At f
    // 0.1 a 64 x 64 part takes three passes (0.2, 0.4, 0.8) and ends as 8 x 8. The result belongs
    // to mipTargets and lasts only until a later call reuses it, so it has to be drawn right away.
    FlushPolygons();
    TFramebuffer* remembered = g_subSys->GetCurrentFramebuffer();
    int w = part.texRight - part.texLeft, h = part.texBottom - part.texTop;
    TFramebuffer* previous = nullptr;
    int prevW = 0, prevH = 0;
    // The first pass reads the part's rectangle inside its atlas page; later passes read from the
    // corner 0, 0 of the previous target.
    float su0 = float(part.texLeft) / float(record->width), sv0 = float(part.texTop) / float(record->height);
    float su1 = float(part.texRight) / float(record->width), sv1 = float(part.texBottom) / float(record->height);
    while (f < 0.48 && w > 1 && h > 1) {
        const int nw = w / 2, nh = h / 2;
        TFramebuffer* target = nullptr;
        int tw = 0, th = 0;
        // Takes the first target that is large enough, not the smallest. The one just written is
        // left out because this pass reads from it. mipTargets and m_mipTargetSizes share their
        // indices and must grow together.
        for (size_t i = 0; i < mipTargets.size(); ++i) {
            if (mipTargets[i] != previous && m_mipTargetSizes[i].width > nw + 1 &&
                m_mipTargetSizes[i].height > nh + 1) {
                target = mipTargets[i];
                tw = m_mipTargetSizes[i].width;
                th = m_mipTargetSizes[i].height;
                break;
            }
        }
        // A new target has to pass the same size test as the search above, so that later calls can
        // find it: for nw 64 a width of 64 is not more than 65 and doubles to 128.
        if (!target) {
            tw = int(nextpot(unsigned(w < 2 ? nw + 1 : nw)));
            th = int(nextpot(unsigned(h < 2 ? nh + 1 : nh)));
            // The halved size plus one must fit.
            while (tw <= nw + 1)
                tw *= 2;
            while (th <= nh + 1)
                th *= 2;
            target = g_subSys->CreateFramebuffer();
            target->Create(false, false, false, tw, th, false);
            mipTargets.push_back(target);
            m_mipTargetSizes.push_back(wxSize(tw, th));
        }
        target->Bind();
        TMatrix4 p = createOrtho2D(0, float(tw), float(th), 0);
        if (!g_subSys->renderTargetsUpright) {
            // Rows land bottom-up, so that sampling from v 0 reads the top.
            p.m[5] = -p.m[5];
            p.m[13] = -p.m[13];
        }
        texturedShader->Use();
        texturedShader->SetMat4("mvp_mat", p);
        texturedShader->SetFloat4("color", 1, 1, 1, 1);
        texturedShader->SetInt("texel", 0);
        if (previous)
            previous->BindTexture(0);
        else
            record->texture->Bind(0);
        const float q[16] = {0,         0,         su0, sv0, float(nw), 0,         su1, sv0,
                             float(nw), float(nh), su1, sv1, 0,         float(nh), su0, sv1};
        // Reused targets still hold an older picture; overwriting keeps it from showing through.
        g_subSys->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
        drawQuad(texturedShader, q);
        previous = target;
        prevW = tw;
        prevH = th;
        w = nw;
        h = nh;
        su0 = sv0 = 0;
        // Only a corner of the target is filled: a width of 50 in a target 128 wide ends at u
        // 50/128.
        su1 = float(w) / float(tw);
        sv1 = float(h) / float(th);
        f *= 2;
    }
    if (remembered)
        remembered->Bind();
    else
        g_subSys->BindBackbuffer();
    // The passes changed the matrix of texturedShader, and Draw sets it only for shaders passed in
    // by the caller. Without this line the next sprite would be placed with the projection of a
    // mip target.
    texturedShader->SetMat4("mvp_mat", projection);
    // No halving took place, so u1 and v1 are left untouched and the caller draws from the atlas
    // page.
    if (!previous)
        return nullptr;
    u1 = float(w) / float(prevW);
    v1 = float(h) / float(prevH);
    return previous;
}

// ---------------------------------------------------------------- drawing

void TGraphicsInterface::Draw(TSpriteHandle* sprite, const TMatrix3& m, float offsetX, float offsetY, float width,
                              float scale, float alpha, bool mirror, const unsigned int& colour, TShader* shader,
                              bool additive) {
    FlushPolygons();
    if (!sprite || !g_subSys || !singleQuadIndexBuffer)
        return;
    // A shader that was passed in but is not created counts as not given, and the sprite falls
    // back to texturedShader.
    const bool given = shader && shader->IsCreated();
    TShader* s = given ? shader : texturedShader;
    if (!s || !s->IsCreated())
        return;
    const bool hold = !given && canHold(s);
    // The source factor is one in both cases because the colour is already multiplied by alpha;
    // additive drawing merely keeps the background at full strength.
    const eBlendMode dst = additive ? eBlendOne : eBlendInvSrcAlpha;
    for (const TSpritePartHandle* part : sprite->parts) {
        PartQuad q{
            float(part->srcLeft), float(part->srcTop), float(part->srcRight), float(part->srcBottom), 0, 0, 0, 0};
        trimBorders(part->neighbours, q.left, q.top, q.right, q.bottom);
        float xl = q.left, xr = q.right;
        // Mirrors about the middle of width: with width 100 a part from 0 to 60 runs from 100 to
        // 40. The right edge then lies left of the left one, which turns the picture over without
        // touching u.
        if (mirror) {
            xl = width - q.left;
            xr = width - q.right;
        }
        float x0 = offsetX + xl * scale, x1 = offsetX + xr * scale;
        float y0 = offsetY + q.top * scale, y1 = offsetY + q.bottom * scale;

        TFramebuffer* reduced = nullptr;
        float ru1 = 1, rv1 = 1;
        // The scale on screen, taken from the diagonal of m. Reduction is meant for strongly
        // shrunk atlas parts with filtering on; from 0.48 upward, or at 0.04 and below, the part
        // is sampled directly.
        const double f = double(std::max(m.m[0], m.m[4])) * double(scale);
        if (part->textureIndex >= 0 && part->textureIndex < static_cast<int>(textures.size()) && MipmappingActivated &&
            !nearestNeighbour && f > 0.04 && f < 0.48 && texturedShader->IsCreated()) {
            const TTextureRecord* record = textures[part->textureIndex]->texture;
            if (record && record->texture)
                reduced = mipReduce(*part, record, f, ru1, rv1);
        }

        float texW = 1, texH = 1;
        TTexture* texture = nullptr;
        TFramebuffer* target = nullptr;
        // texture stays null on this path, so bindTexture falls through to the reduced target.
        if (reduced) {
            target = reduced;
            q.u0 = 0;
            q.v0 = 0;
            q.u1 = ru1;
            q.v1 = rv1;
        } else {
            if (!partTexture(*this, *part, texW, texH, &texture, &target))
                continue;
            partTexCoords(*part, texW, texH, q);
        }
        float v[16];
        quadCorners(x0, y0, x1, y1, q, m, v);
        // A reduced part lies in a mip target that the next one reuses.
        if (hold && !reduced) {
            holdSprite(v, texture, target, dst, colour, alpha);
            continue;
        }

        // Repeated for each part because mipReduce leaves texturedShader in use.
        s->Use();
        if (given) {
            s->SetMat4("mvp_mat", projection);
            s->BindTextures();
        }
        if (s->boundCallback)
            s->boundCallback();
        bindTexture(texture, target);
        if (drawByScript(s, v, dst, colour, alpha, texture, texW, texH))
            continue;
        setSpriteColour(s, colour, alpha);
        g_subSys->SetBlendMode(eBlendOne, dst, eBlendNone, eBlendNone);
        drawQuad(s, v);
    }
}

// Maps the source rectangle, in sprite pixels, onto dest, and draws from each part only what falls
// inside the source. An empty source is refused because its width and height are divisors below.
void TGraphicsInterface::Draw(TSpriteHandle* sprite, const TMatrix3& m, const wxRect& source, const FloatRect& dest,
                              float alpha, bool mirror, const unsigned int& colour, TShader* shader, bool additive) {
    FlushPolygons();
    if (!sprite || !g_subSys || !singleQuadIndexBuffer || source.width <= 0 || source.height <= 0)
        return;
    const float sx = float(source.x), sy = float(source.y), sw = float(source.width), sh = float(source.height);
    // Solid margins of the sprite, in its colour times the draw colour.
    if ((sprite->fillColumn > 0 || sprite->fillRow > 0) && colorShader && colorShader->IsCreated()) {
        const uint32_t mc = sprite->fillColour;
        float c[4];
        // Multiplies the two colours byte by byte: 128 and 64 give 8192 / 255, cut to 32. Unlike
        // in colourOf, the top byte of the draw colour counts here.
        for (int k = 0; k < 4; ++k)
            c[k] = float((((mc >> (8 * k)) & 0xFF) * ((colour >> (8 * k)) & 0xFF)) / 255) / 255.0f * alpha;
        const float L = float(sprite->fillColumn), T = float(sprite->fillRow);
        colorShader->Use();
        colorShader->SetFloat4("color", c);
        float box[8];
        if (sprite->fillColumn > 0) {
            // The column's edge goes through the same mapping as the parts: with a source from 0
            // to 100, a dest 200 wide and a fillColumn of 10, the box is 20 wide.
            BoxCorners(dest.x, dest.y, dest.x + dest.width * (L - sx) / sw, dest.y + dest.height, box);
            drawPlainQuad(box);
        }
        if (sprite->fillRow > 0) {
            // The row starts where the column ends, so their common corner is not painted twice,
            // which would show with a translucent colour.
            const float x0 = dest.x + dest.width * (L - sx) / sw;
            BoxCorners(x0, dest.y, x0 + dest.width * (sx + sw - L) / sw, dest.y + dest.height * (T - sy) / sh, box);
            drawPlainQuad(box);
        }
    }
    const bool given = shader && shader->IsCreated();
    TShader* s = given ? shader : texturedShader;
    if (!s || !s->IsCreated())
        return;
    // The explicit batch (BeginBatch) collects these quads itself.
    const bool hold = !given && !batching && canHold(s);
    // Done once for the whole sprite, since nothing in the loop below switches away from a given
    // shader.
    if (given) {
        s->Use();
        s->SetMat4("mvp_mat", projection);
        s->BindTextures();
    }
    if (s->boundCallback)
        s->boundCallback();
    const eBlendMode dst = additive ? eBlendOne : eBlendInvSrcAlpha;
    for (const TSpritePartHandle* part : sprite->parts) {
        // E: the part's share of the source rectangle, in sprite pixels.
        float el, et, er, eb;
        // The whole source rectangle is used even where it exceeds the part, so texture
        // coordinates may pass 1: a source 300 wide on a texture 100 wide runs from u 0 to 3.
        if (repeatTextures) {
            el = sx;
            et = sy;
            er = sx + sw;
            eb = sy + sh;
        } else {
            el = std::max(float(part->srcLeft), sx);
            et = std::max(float(part->srcTop), sy);
            er = std::min(float(part->srcRight), sx + sw);
            eb = std::min(float(part->srcBottom), sy + sh);
            if (er <= el || eb <= et)
                continue;
        }
        trimBorders(part->neighbours, el, et, er, eb);
        // With a source from 50 to 250, a part from 0 to 100 without neighbours and a dest at 0,
        // 400 wide, the share is 50 to 100 and lands on 0 to 100. Mirrored, it runs from 400 to
        // 300.
        float x0 = dest.x + (el - sx) / sw * dest.width;
        float x1 = dest.x + (er - sx) / sw * dest.width;
        if (mirror) {
            x0 = dest.x + dest.width - (el - sx) / sw * dest.width;
            x1 = dest.x + dest.width - (er - sx) / sw * dest.width;
        }
        const float y0 = dest.y + (et - sy) / sh * dest.height;
        const float y1 = dest.y + (eb - sy) / sh * dest.height;
        float texW = 1, texH = 1;
        TTexture* texture = nullptr;
        TFramebuffer* target = nullptr;
        if (!partTexture(*this, *part, texW, texH, &texture, &target))
            continue;
        PartQuad q{el, et, er, eb, 0, 0, 0, 0};
        partTexCoords(*part, texW, texH, q);
        float v[16];
        quadCorners(x0, y0, x1, y1, q, m, v);
        if (hold) {
            holdSprite(v, texture, target, dst, colour, alpha);
            continue;
        }
        if (!given)
            s->Use();
        bindTexture(texture, target);
        if (batching) {
            // The first quad after BeginBatch fixes the shader, colour, blend mode and vertex
            // layout. Later quads only add vertices, so they appear in the first one's colour and
            // blend mode whatever they were passed.
            if (batchOpen) {
                g_subSys->SetBlendMode(eBlendOne, dst, eBlendNone, eBlendNone);
                s->Use();
                setSpriteColour(s, colour, alpha);
                batchKind = 1;
                batchBuffer = GetDrawBuffer();
                batchBuffer->Bind();
                g_subSys->SetupArrays(VertexArray{s->GetAttrib("position"), 0, 16, 2, 4},
                                      VertexArray{s->GetAttrib("uv"), 8, 16, 2, 4});
                m_batchShader = s;
                m_batchBlend = dst;
                batchOpen = false;
            }
            // Six indices for each quad of four corners; batchCount and batchVertices have to
            // advance together.
            batchCount += 6;
            batchVertices.insert(batchVertices.end(), v, v + 16);
            continue;
        }
        if (drawByScript(s, v, dst, colour, alpha, texture, texW, texH))
            continue;
        setSpriteColour(s, colour, alpha);
        // Only parts with an atlas texture report their size to the shader; for render targets the
        // uniform keeps its earlier value.
        if (texture)
            s->SetFloat2("resolution", texW, texH);
        g_subSys->SetBlendMode(eBlendOne, dst, eBlendNone, eBlendNone);
        drawQuad(s, v);
    }
    // After a given shader the usual blend mode is restored, in case its drawing was additive or
    // changed the mode.
    if (given)
        g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    // Only the first sprite after BeginBatch sets the batch up.
    if (batching)
        batchOpen = false;
}
