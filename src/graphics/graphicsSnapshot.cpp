// Reading the screen back (savegame snapshots, scripts, sprites), video
// frames (colour conversion and fitted drawing) and the window mode.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/wxlog.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics_internal.h"

// ---------------------------------------------------------------- snapshots

bool TGraphicsInterface::readScreen(TPictureMemBlock* block, int& width, int& height) {
    // Copies the current viewport into the block as three bytes per pixel, bottom row first. The
    // width and height are written only on success, so callers must check the result before using
    // them.
    FlushPolygons();
    const wxRect& vp = viewports[currentSlot];
    // The size is computed in 64 bits so that a large viewport cannot overflow the comparison. A
    // viewport of 1280x720 needs 2,764,800 bytes.
    if (!g_subSys || !block || !block->data || vp.width <= 0 || vp.height <= 0 ||
        block->capacity < int64_t(vp.width) * vp.height * 3) {
        BRN_LOG(wxLOG_Warning, L"There is no screen read-back memory yet: no snapshot was taken.");
        return false;
    }
    // The composed frame is in the back buffer until it is presented.
    TFramebuffer* bound = g_subSys->GetCurrentFramebuffer();
    if (bound)
        g_subSys->BindBackbuffer();
    // The backend counts rows from the bottom.
    const int y = surfaceSizes[currentSlot].height - vp.y - vp.height;
    const bool ok = g_subSys->CopyScreenshot(vp.x, y, vp.width, vp.height, block->data);
    // The caller's target is restored before the result is looked at, so a failed read does not
    // leave the back buffer bound.
    if (bound)
        bound->Bind();
    if (!ok) {
        BRN_LOG(wxLOG_Error, L"Reading the screen back failed (%dx%d at %d,%d).", vp.width, vp.height, vp.x, y);
        return false;
    }
    width = vp.width;
    height = vp.height;
    return true;
}

// The pointer leads into a block this class owns. It holds until the next read into the same block
// or DeleteScreenshotMem, and the caller must not free it. The savegame picture has a block of its
// own, so ordinary snapshots do not overwrite it.
unsigned char* TGraphicsInterface::GetSnapshot(int& width, int& height, bool forSavegame) {
    TPictureMemBlock* block = forSavegame ? screenshotMemBlock : screenshotMemBlock2;
    return readScreen(block, width, height) ? block->data : nullptr;
}

bool TGraphicsInterface::GetSnapshot(TPictureIO& picture) {
    int w = 0, h = 0;
    // Reading comes first, so a failure leaves the caller's picture untouched.
    if (!readScreen(screenshotMemBlock2, w, h))
        return false;
    picture.ClearMemData();
    // The pixels are not copied here: the picture is handed the shared block, which the next
    // ordinary snapshot overwrites.
    picture.SetMemoryBlock(screenshotMemBlock2);
    picture.SetMemoryData(screenshotMemBlock2->data, w, h, false, true, true);
    return true;
}

bool TGraphicsInterface::GetSnapshotAsSprite(TSpriteHandle** sprite) {
    // Cleared up front, so that every early return leaves the caller with a null handle.
    if (sprite)
        *sprite = nullptr;
    int w = 0, h = 0;
    // The row buffer must hold one full line of the picture, which can only be checked once the
    // read has delivered the width.
    if (snapshotRow.empty() || !readScreen(screenshotMemBlock2, w, h) || snapshotRow.size() < size_t(w) * 3)
        return false;
    unsigned char* bytes = screenshotMemBlock2->data;
    const size_t row = size_t(w) * 3;
    // Sprites are top-down, the read-back bottom-up.
    for (int i = 0; i < h / 2; ++i) {
        unsigned char* a = bytes + size_t(i) * row;
        unsigned char* b = bytes + size_t(h - 1 - i) * row;
        std::memcpy(snapshotRow.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, snapshotRow.data(), row);
    }
    return CreateSprite(sprite, bytes, w, h, 3, int(row), false);
}

// A kept snapshot is protected: calls without keep return at once, and only a call with keep
// replaces it. An unkept one is dropped before the new read.
void TGraphicsInterface::MakeSnapshotForSavegame(bool keep) {
    FlushPolygons();
    if (snapshotKept && !keep)
        return;
    if (!snapshotKept)
        ClearSnapshotForSavegame(true);
    int w = 0, h = 0;
    if (!readScreen(screenshotMemBlock, w, h)) {
        // No stale picture stands in for the one that could not be read.
        ClearSnapshotForSavegame(true);
        BRN_LOG(wxLOG_Error, L"The savegame snapshot could not be taken.");
        return;
    }
    savegameSnapshot->ClearMemData();
    savegameSnapshot->SetMemoryBlock(screenshotMemBlock);
    savegameSnapshot->SetMemoryData(screenshotMemBlock->data, w, h, false, true, true);
    if (keep)
        snapshotKept = true;
}

// Null stands for no snapshot, also when the picture object exists but holds no pixels. The object
// remains owned by this class.
TPictureMEM* TGraphicsInterface::GetSnapshotForSavegame() {
    return savegameSnapshot && savegameSnapshot->GetMemoryData() ? savegameSnapshot.get() : nullptr;
}

// Without force a kept snapshot survives the call. Force also removes the protection, whether or
// not there is a picture object to empty.
void TGraphicsInterface::ClearSnapshotForSavegame(bool force) {
    if (snapshotKept && !force)
        return;
    if (savegameSnapshot) {
        savegameSnapshot->ClearMemData();
        savegameSnapshot->SetMemoryBlock(nullptr);
    }
    if (force)
        snapshotKept = false;
}

void TGraphicsInterface::DeleteScreenshotMem() {
    // A kept snapshot outlives its read-back block (a resize while a menu shows).
    if (savegameSnapshot && screenshotMemBlock && savegameSnapshot->GetMemoryBlock() == screenshotMemBlock &&
        savegameSnapshot->GetMemoryData()) {
        const int w = savegameSnapshot->GetBmpWidth(), h = savegameSnapshot->GetBmpHeight();
        const size_t bytes = size_t(savegameSnapshot->GetStride()) * size_t(h);
        auto* copy = new unsigned char[bytes];
        std::memcpy(copy, savegameSnapshot->GetMemoryData(), bytes);
        // The picture lets go of the block before it receives the copy. Otherwise it would still
        // refer to memory that is deleted just below.
        savegameSnapshot->ClearMemData();
        savegameSnapshot->SetMemoryBlock(nullptr);
        savegameSnapshot->SetMemoryData(copy, w, h, false, true, true);
    }
    delete screenshotMemBlock;
    delete screenshotMemBlock2;
    // The null pointers make readScreen refuse until new memory is set up, and the empty row
    // buffer does the same for GetSnapshotAsSprite.
    screenshotMemBlock = screenshotMemBlock2 = nullptr;
    snapshotRow.clear();
}

// ---------------------------------------------------------------- video frames

FloatRect FitFrame(int fw, int fh, int rw, int rh) {
    // Finds the largest centred rectangle with the frame's proportions inside rw x rh. An invalid
    // frame size returns the rectangle as it was default-constructed.
    FloatRect r;
    if (fw <= 0 || fh <= 0)
        return r;
    const float scaledHeight = float(rw) / float(fw) * float(fh);
    float left, right, top, bottom;
    // The frame fills the width if its scaled height fits: 1600x800 in 1280x720 becomes 640 high,
    // from 40 to 680.
    if (float(rh) >= scaledHeight) {
        left = 0;
        right = float(rw);
        top = (float(rh) - scaledHeight) * 0.5f;
        bottom = float(rh) - top;
    } else {
        // Otherwise it fills the height: 640x480 in 1280x720 becomes 960 wide, from 160 to 1120.
        left = (float(rw) - float(rh) / float(fh) * float(fw)) * 0.5f;
        right = float(rw) - left;
        top = 0;
        bottom = float(rh);
    }
    return FloatRect{left, top, right - left, bottom - top};
}

namespace {
// The set stores edges rather than a size, so the width and height are turned into the right and
// bottom edge.
void place(TAVIFrameTexture& set, const FloatRect& r) {
    set.left = r.x;
    set.top = r.y;
    set.right = r.x + r.width;
    set.bottom = r.y + r.height;
}
// Video frames beyond this side are refused (no texture could hold them).
constexpr int kMaxFrameSide = 16384;
}  // namespace

// Only sets up sizes and placement. The textures are made by the first ConvertYUVToRGBA or
// DrawAVIFrame that needs them. The caller gives the set back through ReleaseAVIFrameTexture.
TAVIFrameTexture* TGraphicsInterface::CreateAVIFrameTexture(int width, int height, bool fit) {
    if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
        BRN_LOG(wxLOG_Error, L"Cannot show video frames of %dx%d.", width, height);
        return nullptr;
    }
    auto* set = new TAVIFrameTexture;
    set->width = width;
    set->height = height;
    set->maxSide = std::min(std::max(width, height), maxTextureSize);
    if (fit) {
        place(*set, FitFrame(width, height, GetWidth(), GetHeight()));
    } else {
        // Centres the frame at its own size. One larger than the screen gets negative edges: 1600
        // wide on 1280 starts at -160.
        set->left = float(GetWidth() / 2 - width / 2);
        set->top = float(GetHeight() / 2 - height / 2);
        set->right = set->left + float(width);
        set->bottom = set->top + float(height);
    }
    return set;
}

// Textures that were never needed are null, and deleting null does nothing, so a set can be
// released at any stage. The set itself is freed too.
void TGraphicsInterface::ReleaseAVIFrameTexture(TAVIFrameTexture* set) {
    if (!set)
        return;
    delete set->rgbaTexture;
    for (auto& planes : set->planes)
        for (TTexture* plane : planes)
            delete plane;
    delete set->yuvTarget;
    delete set;
}

// Uploads the three planes and draws them through the shader into the set's own target, from which
// DrawAVIFrame later takes the picture. The planes must follow each other without gaps, full size
// first, then the two of half width and height.
void TGraphicsInterface::ConvertYUVToRGBA(TAVIFrameTexture* set, const char* planes, const TYUVColour& colour) {
    FlushPolygons();
    if (!set || !planes || !g_subSys || !singleQuadIndexBuffer)
        return;
    // Compiled once only: after a failure the object remains, so later calls leave at the check
    // below without trying again.
    if (!yuvShader) {
        yuvShader = g_subSys->CreateShader();
        yuvShader->Compile("yuv.bin");
    }
    if (!yuvShader->IsCreated())
        return;
    TFramebuffer* remembered = g_subSys->GetCurrentFramebuffer();
    const int w = set->width, h = set->height;
    // Four consecutive samples share one RGBA texel.
    const int yw = (w + 3) / 4, cw = (w + 7) / 8, ch = h / 2;
    if (!set->yuvTarget) {
        set->yuvTarget = g_subSys->CreateFramebuffer();
        set->yuvTarget->Create(false, false, false, w, h, false);
    }
    // The sets are used in turn, so the textures just written are the last to be overwritten
    // again.
    TTexture** textures = set->planes[set->nextPlaneSet];
    set->nextPlaneSet = (set->nextPlaneSet + 1) % TAVIFrameTexture::kPlaneSets;
    auto makePlane = [](TTexture*& t, int tw, int th) {
        if (t)
            return;
        t = g_subSys->CreateTexture();
        // Filtering must stay nearest: the four channels of a texel are neighbouring samples, and
        // blending two texels would mix samples that lie four apart.
        t->Create(eInterpolationNearest, eInterpolationNearest, false, false, 4, tw, th);
    };
    makePlane(textures[0], yw, h);
    makePlane(textures[1], cw, std::max(ch, 1));
    makePlane(textures[2], cw, std::max(ch, 1));
    set->yuvTarget->Bind();
    yuvShader->Use();
    yuvShader->SetInt("texy", 0);
    yuvShader->SetInt("texu", 1);
    yuvShader->SetInt("texv", 2);
    // Planes whose lines do not fill whole texels are laid out line by line.
    std::vector<char> scratch;
    auto upload = [&](TTexture* t, const char* src, int lineBytes, int lines, int texels) {
        if (lines <= 0)
            return;
        // A line of 1280 bytes fills 320 texels exactly and is uploaded as it is. One of 854 bytes
        // falls short of the 856 in its 214 texels, so each line is copied out and padded with two
        // zeros.
        if (lineBytes == texels * 4) {
            t->Update(0, 0, texels, lines, src);
            return;
        }
        scratch.assign(size_t(texels) * 4 * size_t(lines), 0);
        for (int l = 0; l < lines; ++l)
            std::memcpy(&scratch[size_t(l) * texels * 4], src + size_t(l) * lineBytes, size_t(lineBytes));
        t->Update(0, 0, texels, lines, scratch.data());
    };
    const size_t lumaBytes = size_t(w) * size_t(h);
    // With even sides this equals half the width times half the height. For 854x480 the planes
    // start at 0, 409,920 and 512,400.
    const size_t chromaBytes = lumaBytes / 4;
    upload(textures[0], planes, w, h, yw);
    upload(textures[1], planes + lumaBytes, w / 2, ch, cw);
    upload(textures[2], planes + lumaBytes + chromaBytes, w / 2, ch, cw);
    for (int i = 0; i < 3; ++i)
        textures[i]->Bind(i);
    yuvShader->SetFloat2("size", float(w), float(h));
    yuvShader->SetFloat2("uvSize", float(w / 2), float(h / 2));
    // Where a row's samples end inside its last texel, the texels are
    // stretched over the samples they hold, so sample x comes from texel x / 4.
    yuvShader->SetFloat2("texelScale", float(w) / float(yw * 4), float(w / 2) / float(cw * 4));
    float offset[3], toR[3], toG[3], toB[3];
    colour.Rows(offset, toR, toG, toB);
    yuvShader->SetFloat3("offset", offset);
    yuvShader->SetFloat3("toR", toR);
    yuvShader->SetFloat3("toG", toG);
    yuvShader->SetFloat3("toB", toB);
    yuvShader->SetMat4("mvp_mat", createOrtho2D(0, float(w), float(h), 0));
    const bool upright = g_subSys->renderTargetsUpright;
    // Either way the frame's first line ends up at v = 0 of the target, so DrawAVIFrame can use
    // the same coordinates for this target and for an uploaded texture.
    const float top = upright ? 0.0f : 1.0f, bottom = upright ? 1.0f : 0.0f;
    const float v[16] = {0, 0, 0, top, float(w), 0, 1, top, float(w), float(h), 1, bottom, 0, float(h), 0, bottom};
    drawQuad(yuvShader, v, "texcoord");
    g_subSys->ClearTextureSlot(0);
    g_subSys->ClearTextureSlot(1);
    g_subSys->ClearTextureSlot(2);
    if (remembered)
        remembered->Bind();
    else
        g_subSys->BindBackbuffer();
}

// Draws new data if given, otherwise whatever the set holds from before. Special values select
// stored geometry: an x of -1 takes both left and top from the set and ignores y, a w of -2 takes
// its right and bottom edges, and a w of -1 uses the frame's own size.
void TGraphicsInterface::DrawAVIFrame(TAVIFrameTexture* set, const char* data, float x, float y, float w, float h,
                                      wxColour colour) {
    FlushPolygons();
    if (!set || !g_subSys || !texturedShader || !texturedShader->IsCreated() || !singleQuadIndexBuffer)
        return;
    float px = x, py = y;
    if (x == -1) {
        px = set->left;
        py = set->top;
    }
    float ex = px + w, ey = py + h;
    if (w == -2) {
        ex = set->right;
        ey = set->bottom;
    } else if (w == -1) {
        // Measured from the chosen corner: a frame 640 wide drawn at x = 100 ends at 740.
        ex = px + float(set->width);
        ey = py + float(set->height);
    }
    if (data) {
        if (!set->rgbaTexture) {
            set->rgbaTexture = g_subSys->CreateTexture();
            set->rgbaTexture->Create(eInterpolationLinear, eInterpolationLinear, false, false, 4, set->width,
                                     set->height);
        }
        set->rgbaTexture->Update(0, 0, set->width, set->height / 4 * 3, data);
    }
    // Once a set has been given data directly, that texture takes precedence over a converted
    // picture. A set with neither draws nothing.
    if (set->rgbaTexture)
        set->rgbaTexture->Bind(0);
    else if (set->yuvTarget)
        set->yuvTarget->BindTexture(0);
    else
        return;
    place(*set, FitFrame(set->width, set->height, GetWidth(), GetHeight()));
    // The colour is multiplied by its alpha to suit the premultiplied blending: white with an
    // alpha of 128 gives about 0.502 in all four channels. As a float, it also keeps the divisions
    // from truncating.
    const float a = float(colour.alpha);
    texturedShader->Use();
    texturedShader->SetFloat4("color", colour.red * a / 255 / 255, colour.green * a / 255 / 255,
                              colour.blue * a / 255 / 255, a / 255);
    texturedShader->SetInt("texel", 0);
    texturedShader->SetMat4("mvp_mat", projection);
    const float v[16] = {px, py, 0, 0, ex, py, set->uMax, 0, ex, ey, set->uMax, set->vMax, px, ey, 0, set->vMax};
    drawQuad(texturedShader, v);
}

// ---------------------------------------------------------------- window mode

bool TGraphicsInterface::IsFullscreenWindow() const {
    // The desktop variant of full screen includes this bit as well, so one test covers both kinds.
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void TGraphicsInterface::ToggleWindowMode() {
    FlushPolygons();
    if (!m_window)
        return;
    if (IsFullscreenWindow()) {
        SDL_SetWindowFullscreen(m_window, 0);
        // The state is asked for again because the switch may fail. In that case the window keeps
        // its full screen size and position.
        if (IsFullscreenWindow())
            return;
        // Only SetWindowSize records this size. If it was never called, the window keeps the size
        // SDL gives it.
        if (windowedSize.width > 0 && windowedSize.height > 0)
            SDL_SetWindowSize(m_window, windowedSize.width, windowedSize.height);
        SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        return;
    }
    SDL_DisplayMode mode;
    // SDL reports a negative index on failure, which is raised to display 0 here and below.
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(m_window)), &mode) != 0) {
        BRN_LOG(wxLOG_Error, L"Full screen: the display mode is unknown (%s).", SDL_GetError());
        return;
    }
    // Without a window manager nobody moves or sizes the window for full
    // screen: it is laid over the display first, then switched.
    SDL_Rect bounds{0, 0, mode.w, mode.h};
    // The result can be ignored because the bounds were filled beforehand: if the call fails, the
    // window goes to the origin.
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(m_window)), &bounds);
    SDL_SetWindowSize(m_window, mode.w, mode.h);
    SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
    SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // A window of another size is only logged; full screen is not undone.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m_window, &ww, &wh);
    if ((ww != mode.w || wh != mode.h))
        BRN_LOG(wxLOG_Warning, L"Full screen: the window is %dx%d, not %dx%d.", ww, wh, mode.w, mode.h);
}

// Refused in full screen, where neither the window nor the size remembered for ToggleWindowMode
// may change. On success the window is centred again.
bool TGraphicsInterface::SetWindowSize(int w, int h) {
    FlushPolygons();
    if (!m_window || IsFullscreenWindow() || w <= 0 || h <= 0)
        return false;
    windowedSize = wxSize(w, h);
    SDL_SetWindowSize(m_window, w, h);
    SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    return true;
}
