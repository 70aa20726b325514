// Where the pictures of a particle system go in its one atlas texture: the
// smallest power-of-two side from 128 up that holds them all with one pixel
// of spacing, but never more than the backend's largest texture.
#pragma once

#include <vector>

#include "base/wxgeometry.h"

struct TParticleAtlasLayout {
    int side = 0;
    // One per picture, in list order: its place (without the spacing), or
    // an empty rectangle for a picture that was skipped.
    std::vector<wxRect> places;
};

// Pictures that do not fit even into maxSide x maxSide are skipped with a
// log line; the others keep their list order. False when none was placed.
bool LayoutParticleAtlas(const std::vector<wxSize>& sizes, int maxSide, TParticleAtlasLayout& layout);
