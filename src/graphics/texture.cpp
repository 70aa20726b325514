/*
 * Finds room for sprite pictures in GPU textures and gives it back. FindSprite trims a picture,
 * takes a slot through takeFreeSlot and records where the pixels belong as parts of the sprite; if
 * a part's own texture cannot be created, placeInSharedTexture looks for room in an existing one.
 * A slot is free while its texture pointer is null, and parts name slots by index, so freed slots
 * stay in the list for reuse. Each placement must enter both the packer and usedArea, because
 * FreeSpritePart takes back from both. Pixels are not uploaded here.
 */
#include "graphics/texture.h"

#include "graphics/graphics.h"

#include <algorithm>
#include <cstdint>

#include "base/wxlog.h"
#include "graphics/graphicsSubSystem.h"

int max_tex_size = 2048;
wxCriticalSection g_loadingScreenLock;
std::vector<TSpriteHandle*> TSpriteHandle::s_all;

namespace {

// s_all is touched by every sprite's life; sprites may die off the main thread.
wxCriticalSection& spriteListLock() {
    static wxCriticalSection lock;
    return lock;
}

void logPreallocatedFull(const TGraphicsInterface& g) {
    if (g.preallocatedTextures)
        BRN_LOG(1, L"Preallocated textures are used but no free texture was found. You should increase the "
                   L"preallocated textures.");
}

}  // namespace

// ---------------------------------------------------------------- slots, sprites

TTextureHandle::TTextureHandle(const TRect&, int w, int h) : usedArea(w * h) {
    packer.Init(max_tex_size, max_tex_size, false);
}

// Share of the texture that is taken, going by usedArea and not by the packer. A slot without a
// size counts as empty or full, which avoids a division by zero. The result can fall below 0 while
// a part is being freed, and FreeSpritePart allows for that.
float TTextureHandle::FillRatio() const {
    float area = width * height;
    if (area <= 0)
        return usedArea <= 0 ? 0.0f : 1.0f;
    return static_cast<float>(usedArea) / area;
}

TSpriteHandle::TSpriteHandle() {
    wxCriticalSectionLocker lock(spriteListLock());
    s_all.push_back(this);
}

// Deletes the part records but does not give their texture space back; FreeSprite does that, so a
// sprite with placed parts has to go through it.
TSpriteHandle::~TSpriteHandle() {
    {
        wxCriticalSectionLocker lock(spriteListLock());
        auto it = std::find(s_all.begin(), s_all.end(), this);
        if (it != s_all.end())
            s_all.erase(it);
    }
    for (TSpritePartHandle* p : parts)
        delete p;
    delete[] transparencyBitmap;
}

unsigned nextpot(unsigned n) {
    // Stepping down first keeps exact powers as they are: 1024 becomes 1023, the shifts fill in
    // all lower bits, and adding 1 gives 1024 again. 1000 goes through 999 and 1023 to 1024.
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

// ---------------------------------------------------------------- trimming

void RemoveTransparentEdges(int& x, int& y, int& width, int& height, const unsigned char* pixels) {
    RemoveTransparentEdges(x, y, width, height, 0, 0, width, pixels);
}

void RemoveTransparentEdges(int& x, int& y, int& width, int& height, int left, int top, int stride,
                            const unsigned char* pixels) {
    if (!pixels || width <= 0 || height <= 0)
        return;
    auto visible = [&](int col, int row) {
        return pixels[(static_cast<size_t>(top + row) * stride + left + col) * 4 + 3] != 0;
    };
    auto rowVisible = [&](int row, int c0, int w) {
        for (int c = c0; c < c0 + w; ++c)
            if (visible(c, row))
                return true;
        return false;
    };
    auto colVisible = [&](int col, int r0, int h) {
        for (int r = r0; r < r0 + h; ++r)
            if (visible(col, r))
                return true;
        return false;
    };
    // A visible corner pixel proves that the top row and the left column are both needed, so the
    // two scans can be skipped. x and y then keep the values passed in, which is why they must
    // start at 0.
    if (!visible(0, 0)) {
        int first = 0;
        while (first < height && !rowVisible(first, 0, width))
            ++first;
        if (first == height) {
            // Nothing is visible: only the height drops to 0, so a caller must not test the width
            // alone.
            y = height;
            height = 0;
            return;
        }
        y = first;
        height -= first;
        int firstCol = 0;
        while (firstCol < width && !colVisible(firstCol, y, height))
            ++firstCol;
        x = firstCol;
        width -= firstCol;
    }
    if (width <= 0 || height <= 0)
        return;
    // The far edges are counted from the rectangle trimmed so far. In a 10 x 10 picture whose only
    // visible pixel is at column 3, row 4, the first pass gives x 3, y 4, width 7, height 6; this
    // one removes 5 rows and 6 columns and leaves 1 x 1.
    int emptyRows = 0;
    while (emptyRows < height && !rowVisible(y + height - 1 - emptyRows, x, width))
        ++emptyRows;
    height -= emptyRows;
    int emptyCols = 0;
    while (emptyCols < width && !colVisible(x + width - 1 - emptyCols, y, height))
        ++emptyCols;
    width -= emptyCols;
}

// ---------------------------------------------------------------- textures

bool TGraphicsInterface::CreateTexture(int width, int height, int bytesPerTexel, TTextureRecord** out) {
    // Cleared before the checks, so a failed call leaves the slot's pointer null and the slot
    // free.
    if (out)
        *out = nullptr;
    if (bytesPerTexel != 3 && bytesPerTexel != 4) {
        BRN_LOG(0, L"Unsupported texture format. Bytes per texel: %d", bytesPerTexel);
        return false;
    }
    if (!out || !g_subSys || width <= 0 || height <= 0) {
        BRN_LOG(0, L"Cannot create a texture of %dx%d", width, height);
        return false;
    }
    if (textureCompression) {
        // Rounds up to whole blocks of 4: 5 becomes 8, 8 stays 8. Only the record keeps the
        // rounded size; FindSprite and FindSpritePart store the size they asked for in the slot.
        width = (width + 3) & ~3;
        height = (height + 3) & ~3;
    }
    auto* record = new TTextureRecord;
    record->texture = g_subSys->CreateTexture();
    record->width = width;
    record->height = height;
    record->bytesPerTexel = bytesPerTexel;
    TInterpolationEnum filter = nearestNeighbour ? eInterpolationNearest : eInterpolationLinear;
    // There is no block encoder here: textures keep the block-rounded size but
    // store plain texels, so that uploads of sprite pixels show them.
    record->texture->Create(filter, filter, false, false, bytesPerTexel, width, height);
    *out = record;
    return true;
}

void TGraphicsInterface::ReleaseTexture(TTextureRecord** texture) {
    if (!texture || !*texture)
        return;
    delete (*texture)->texture;
    delete *texture;
    *texture = nullptr;
}

void TGraphicsInterface::PreallocateTextures(int count) {
    if (count <= 0)
        return;
    preallocatedTextures = true;
    for (int i = 0; i < count; ++i) {
        auto* slot = new TTextureHandle(TRect{}, 0, 0);
        slot->width = slot->height = static_cast<float>(max_tex_size);
        slot->bytesPerTexel = 4;
        CreateTexture(max_tex_size, max_tex_size, 4, &slot->texture);
        textures.push_back(slot);
    }
}

void TGraphicsInterface::ClearTextures() {
    for (TTextureHandle* slot : textures)
        slot->packer.Clear();
}

// Returns the index of the first slot without a texture, or of a new one, with usedArea set. The
// slot is not reserved: until a texture is stored in it the next call can return it again, so a
// failed creation needs no undoing.
int TGraphicsInterface::takeFreeSlot(int usedArea) {
    for (size_t i = 0; i < textures.size(); ++i) {
        if (!textures[i]->texture) {
            textures[i]->usedArea = usedArea;
            return static_cast<int>(i);
        }
    }
    textures.push_back(new TTextureHandle(TRect{}, 0, 0));
    textures.back()->usedArea = usedArea;
    return static_cast<int>(textures.size() - 1);
}

// ---------------------------------------------------------------- placement

bool TGraphicsInterface::placeInSharedTexture(int bpt, bool keepEdges, int& pw, int& ph, bool& right, bool& bottom,
                                              int& slotIndex, int& tx, int& ty) {
    // pw and ph come in one above the size of the part's own texture and leave smaller, so that
    // the packer's rectangle is then exactly pw x ph and the texel rectangle one less each way.
    // FreeSpritePart adds that 1 back.
    const int want = (pw - 1) * (ph - 1);
    for (size_t i = 0; i < textures.size(); ++i) {
        TTextureHandle* slot = textures[i];
        if (!slot->texture || slot->bytesPerTexel != bpt || slot->FillRatio() >= 0.99f)
            continue;
        int s1 = 0, s2 = 0;
        wxRect spot = slot->packer.FindPositionForNewNodeBestLongSideFit(pw - 1, ph - 1, s1, s2);
        if (spot.height > 0) {
            slot->packer.PlaceRect(spot);
            slot->usedArea += want;
            slotIndex = static_cast<int>(i);
            tx = spot.x;
            ty = spot.y;
            pw -= 1;
            ph -= 1;
            return true;
        }
        if (keepEdges || slot->FillRatio() >= 0.98f)
            continue;
        wxRect g = slot->packer.FindGreatestRect();
        long long garea = static_cast<long long>(g.width) * g.height;
        // Accepts a smaller piece if it is worth having: for a wanted area of 90000, a free 200 x
        // 150 has 30000, above the limit of 27000, and passes. FindSprite covers the rest with
        // further parts.
        if (static_cast<double>(garea) > 0.3 * static_cast<double>(want) && g.width >= 101 && g.height >= 101 &&
            garea >= 10001) {
            int npw = std::min(pw - 1, g.width), nph = std::min(ph - 1, g.height);
            // A shortened side now ends inside the picture, so the part needs a neighbour column
            // or row there even if it reached the border before.
            if (npw < pw - 1)
                right = true;
            if (nph < ph - 1)
                bottom = true;
            pw = npw;
            ph = nph;
            slot->packer.PlaceRect(wxRect(g.x, g.y, pw, ph));
            slot->usedArea += pw * ph;
            slotIndex = static_cast<int>(i);
            tx = g.x;
            ty = g.y;
            return true;
        }
    }
    logPreallocatedFull(*this);
    int index = takeFreeSlot(want);
    TTextureHandle* slot = textures[index];
    if (!CreateTexture(max_tex_size, max_tex_size, bpt, &slot->texture))
        return false;
    slot->packer.PlaceRect(wxRect(0, 0, pw - 1, ph - 1));
    slot->width = slot->height = static_cast<float>(max_tex_size);
    slot->bytesPerTexel = bpt;
    slotIndex = index;
    tx = ty = 0;
    pw -= 1;
    ph -= 1;
    return true;
}

bool TGraphicsInterface::FindSprite(int width, int height, int bytesPerTexel, TSpriteHandle* sprite, bool keepEdges,
                                    const unsigned char* pixels) {
    if (!sprite)
        return false;
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    int trimX = 0, trimY = 0;
    if (width > 0 && height > 0 && bytesPerTexel == 4 && !keepEdges && pixels)
        RemoveTransparentEdges(trimX, trimY, width, height, pixels);
    sprite->memorySize = 0;
    // An empty or wholly transparent picture succeeds with no parts and no memory used.
    if (width <= 0 || height <= 0)
        return true;

    const int max = max_tex_size;
    if (width < max && height < max) {
        int index = takeFreeSlot(width * height);
        TTextureHandle* slot = textures[index];
        if (!CreateTexture(width, height, bytesPerTexel, &slot->texture))
            return false;
        // The packer gets one column and row more than the texture, matching the + 1 in
        // FreeSpritePart. For 100 x 50 usedArea is 5000 and freeing takes off 101 x 51 = 5151, so
        // the ratio drops below 0 and the texture is released.
        slot->packer.PlaceRect(wxRect(0, 0, width + 1, height + 1));
        slot->width = static_cast<float>(width);
        slot->height = static_cast<float>(height);
        slot->bytesPerTexel = bytesPerTexel;
        TSpritePartHandle part;
        part.srcLeft = trimX;
        part.srcTop = trimY;
        part.srcRight = trimX + width;
        part.srcBottom = trimY + height;
        part.texRight = width;
        part.texBottom = height;
        part.textureIndex = index;
        sprite->AddSpritePart(part);
    } else {
        MaxRectsBinPack local(width, height, false);
        while (!local.freeRectangles.empty()) {
            const wxRect f = local.freeRectangles.front();
            // The + 3 allows for a neighbour column on each side plus the spare one that pw - 1
            // takes off; a side at the picture's border gives its column back. For a 3000 x 100
            // picture and a maximum of 2048 the first part has pw 2047, a texture 2046 wide and cw
            // 2045; the second starts at 2045 with pw 957 and cw 955, which ends at 3000.
            int pw = std::min(f.width + 3, max);
            const bool reachesRight = f.x + pw >= width;
            if (reachesRight)
                pw -= 1;
            if (f.x == 0)
                pw -= 1;
            int ph = std::min(f.height + 3, max);
            const bool reachesBottom = f.y + ph >= height;
            if (reachesBottom)
                ph -= 1;
            if (f.y == 0)
                ph -= 1;
            bool right = !reachesRight, bottom = !reachesBottom;
            int tx = 0, ty = 0, index = takeFreeSlot((pw - 1) * (ph - 1));
            TTextureHandle* slot = textures[index];
            if (CreateTexture(pw - 1, ph - 1, bytesPerTexel, &slot->texture)) {
                slot->packer.PlaceRect(wxRect(0, 0, pw, ph));
                slot->width = static_cast<float>(pw - 1);
                slot->height = static_cast<float>(ph - 1);
                slot->bytesPerTexel = bytesPerTexel;
            } else if (!placeInSharedTexture(bytesPerTexel, keepEdges, pw, ph, right, bottom, index, tx, ty)) {
                break;
            }
            // cw x ch is the part's own share; the neighbour lines repeat pixels of the adjoining
            // parts, so that linear filtering can blend across the seam. In the 3000 wide example
            // the second part reads from column 2044 and so repeats that one.
            const int left = f.x > 0 ? 1 : 0, top = f.y > 0 ? 1 : 0;
            const int cw = pw - 1 - left - (right ? 1 : 0), ch = ph - 1 - top - (bottom ? 1 : 0);
            TSpritePartHandle part;
            part.srcLeft = trimX + f.x - left;
            part.srcTop = trimY + f.y - top;
            part.srcRight = trimX + f.x + cw + (right ? 1 : 0);
            part.srcBottom = trimY + f.y + ch + (bottom ? 1 : 0);
            part.texX = static_cast<float>(tx);
            part.texY = static_cast<float>(ty);
            part.texLeft = tx;
            part.texTop = ty;
            part.texRight = tx + pw - 1;
            part.texBottom = ty + ph - 1;
            part.textureIndex = index;
            part.neighbours =
                static_cast<uint8_t>((left ? TSpritePartHandle::kLeft : 0) | (right ? TSpritePartHandle::kRight : 0) |
                                     (top ? TSpritePartHandle::kTop : 0) | (bottom ? TSpritePartHandle::kBottom : 0));
            sprite->AddSpritePart(part);
            // A part that holds no share of its own would leave the free space
            // as it is and repeat forever: the sprite fails instead.
            if (cw <= 0 || ch <= 0)
                break;
            local.PlaceRect(wxRect(f.x, f.y, cw, ch));
        }
        // Free space left over means that the loop broke off: the parts placed so far are undone
        // and the sprite ends up without any.
        if (!local.freeRectangles.empty()) {
            for (TSpritePartHandle* p : sprite->parts) {
                FreeSpritePart(*p);
                delete p;
            }
            sprite->parts.clear();
            sprite->memorySize = 0;
            return false;
        }
    }
    long long memory = 0;
    for (const TSpritePartHandle* p : sprite->parts)
        memory += static_cast<long long>(p->texRight - p->texLeft) * bytesPerTexel * (p->texBottom - p->texTop);
    // Pictures of several maximum-size parts pass 2 GB: the figure saturates.
    sprite->memorySize = static_cast<int32_t>(std::min<long long>(memory, INT32_MAX));
    return true;
}

// Gives a part outside any sprite, neither cut nor placed in a shared texture. A textureIndex of
// -1 reports an empty size or a failed creation.
TSpritePartHandle TGraphicsInterface::FindSpritePart(int width, int height, int bytesPerTexel, bool exactSize) {
    TSpritePartHandle part;
    part.textureIndex = -1;
    if (width <= 0 || height <= 0)
        return part;
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    const int max = max_tex_size;
    int texW = width, texH = height;
    if (width > max || height > max) {
        logPreallocatedFull(*this);
        if (!exactSize) {
            texW = std::min(static_cast<int>(nextpot(static_cast<unsigned>(width))), max);
            texH = std::min(static_cast<int>(nextpot(static_cast<unsigned>(height))), max);
        }
    }
    // Multiplied in 64 bits and capped, as an int overflows from 46341 x 46341 on.
    int index = takeFreeSlot(static_cast<int>(std::min<long long>(static_cast<long long>(width) * height, INT32_MAX)));
    TTextureHandle* slot = textures[index];
    if (!CreateTexture(texW, texH, bytesPerTexel, &slot->texture))
        return part;
    slot->packer.PlaceRect(wxRect(0, 0, width, height));
    slot->width = static_cast<float>(texW);
    slot->height = static_cast<float>(texH);
    slot->bytesPerTexel = bytesPerTexel;
    part.srcRight = width;
    part.srcBottom = height;
    part.texRight = width;
    part.texBottom = height;
    part.textureIndex = index;
    return part;
}

// The part itself is left unchanged, so it must be freed only once: its index may later name a
// slot taken by another sprite.
void TGraphicsInterface::FreeSpritePart(TSpritePartHandle& part) {
    if (part.textureIndex < 0 || part.textureIndex >= static_cast<int>(textures.size()))
        return;
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    TTextureHandle* slot = textures[part.textureIndex];
    if (!slot->texture)
        return;
    wxRect r(part.texLeft, part.texTop, part.texRight - part.texLeft + 1, part.texBottom - part.texTop + 1);
    slot->packer.FreeRect(r);
    slot->usedArea -= r.width * r.height;
    if (slot->FillRatio() <= 0) {
        ReleaseTexture(&slot->texture);
        slot->usedArea = 0;
        // The next sprite in this slot starts from an empty bin.
        slot->packer.Init(max_tex_size, max_tex_size, false);
    }
}

void TGraphicsInterface::FreeSprite(TSpriteHandle* sprite) {
    if (!sprite)
        return;
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    for (TSpritePartHandle* p : sprite->parts) {
        FreeSpritePart(*p);
        delete p;
    }
    // The destructor deletes whatever the list still holds, so the pointers deleted above have to
    // leave it first.
    sprite->parts.clear();
    delete sprite;
}
