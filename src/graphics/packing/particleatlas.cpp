/*
 * Lays pictures out in a square texture by trial: LayoutParticleAtlas rules out sizes that can
 * never fit, then has placeAll pack the rest at growing sides until all are placed or maxSide is
 * reached. Each trial starts from a fresh packer and overwrites the places, so only the last one
 * counts. What is still unplaced then is logged and left empty.
 */
#include "graphics/packing/particleatlas.h"

#include "base/wxlog.h"
#include "graphics/packing/maxrects.h"

namespace {

constexpr int kFirstSide = 128;

// Places the pictures in list order on a fresh packer of side x side; a
// picture that finds no room gets an empty place. The number placed.
size_t placeAll(const std::vector<wxSize>& sizes, const std::vector<bool>& usable, int side,
                std::vector<wxRect>& places) {
    MaxRectsBinPack packer(side, side, false);
    places.assign(sizes.size(), wxRect());
    size_t placed = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!usable[i])
            continue;
        int bestY = 0;
        int bestX = 0;
        // The extra pixel on the right and bottom is the spacing; the stored place drops it. A
        // 31x31 picture takes 32x32, so 16 of them fill a side of 128.
        const wxRect r = packer.FindPositionForNewNodeBottomLeft(sizes[i].width + 1, sizes[i].height + 1, bestY, bestX);
        if (r.height == 0)
            continue;
        packer.PlaceRect(r);
        places[i] = wxRect(r.x, r.y, sizes[i].width, sizes[i].height);
        ++placed;
    }
    return placed;
}

}  // namespace

bool LayoutParticleAtlas(const std::vector<wxSize>& sizes, int maxSide, TParticleAtlasLayout& layout) {
    layout = TParticleAtlasLayout();
    if (maxSide < 1)
        return false;
    std::vector<bool> usable(sizes.size(), true);
    size_t wanted = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const wxSize& s = sizes[i];
        // The spacing counts here too: a picture 128 wide needs a side of 129.
        if (s.width <= 0 || s.height <= 0 || s.width + 1 > maxSide || s.height + 1 > maxSide) {
            usable[i] = false;
            wxLog::log(wxLOG_Error, L"Particle picture %d (%dx%d) does not fit into a texture of %dx%d, left out",
                       static_cast<int>(i), s.width, s.height, maxSide, maxSide);
            continue;
        }
        ++wanted;
    }
    if (wanted == 0)
        return false;
    int side = kFirstSide < maxSide ? kFirstSide : maxSide;
    for (;;) {
        const size_t placed = placeAll(sizes, usable, side, layout.places);
        if (placed == wanted || side >= maxSide)
            break;
        // Comparing with half of maxSide keeps the doubling from passing it: with 1000 the sides
        // are 128, 256, 512, 1000.
        side = side > maxSide / 2 ? maxSide : side * 2;
    }
    layout.side = side;
    size_t placed = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (layout.places[i].width > 0) {
            ++placed;
        } else if (usable[i]) {
            wxLog::log(wxLOG_Error,
                       L"Particle picture %d (%dx%d) finds no room in the largest texture (%dx%d), left out",
                       static_cast<int>(i), sizes[i].width, sizes[i].height, side, side);
        }
    }
    return placed > 0;
}
