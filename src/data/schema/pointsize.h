// The size system of a walkable area: characters walking in it are scaled by
// their vertical position. Each way point may carry a size in percent; the
// sizes between the points are interpolated linearly by y, and extended along
// the outermost two points beyond them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/wxgeometry.h"

class TBList;

class TPointSize {
public:
    TPointSize() = default;

    // Rebuilds the (y, size) pairs from the point objects whose size is not
    // -1, sorted by y. Pairs with equal y stand in no particular order.
    void UpdateSizeSystem(TBList& points);
    void ClearSizeSystem() { m_pairs.clear(); }
    // The size in percent at the position's y: 100 without pairs, the only
    // size with one pair, else interpolated (not clamped) between neighbours.
    float GetCalculatedSize(const wxPoint& position) const;

    const std::vector<std::pair<int, int16_t>>& GetPairs() const { return m_pairs; }

private:
    std::vector<std::pair<int, int16_t>> m_pairs;
};

// (end - start) * t + start, in float.
float EaseLinear(float t, float start, float end);
