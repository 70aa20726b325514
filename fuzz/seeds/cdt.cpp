// Walkable areas as scenes have them, in the target's point records: the
// harbour sample's quay with its crate stack as a hole, an L-shaped room, a
// room with two holes, a ring whose hole touches its border, the same quay in
// 32-bit coordinates far out, and a degenerate sliver.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "seeds.h"

namespace {

using Ring = std::vector<std::pair<int32_t, int32_t>>;

// The width byte, then each ring's points, rings after the first led by the
// lowest x of the width.
std::string encode(bool wide, const std::vector<Ring>& rings) {
    std::string out(1, wide ? '\1' : '\0');
    auto put = [&](int32_t v) {
        if (wide) {
            char b[4];
            std::memcpy(b, &v, 4);
            out.append(b, 4);
        } else {
            const int16_t s = static_cast<int16_t>(v);
            char b[2];
            std::memcpy(b, &s, 2);
            out.append(b, 2);
        }
    };
    for (size_t k = 0; k < rings.size(); ++k) {
        if (k > 0) {
            put(wide ? INT32_MIN : INT16_MIN);
            put(0);
        }
        for (const auto& [x, y] : rings[k]) {
            put(x);
            put(y);
        }
    }
    return out;
}

Ring shifted(Ring r, int32_t dx, int32_t dy) {
    for (auto& p : r) {
        p.first += dx;
        p.second += dy;
    }
    return r;
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const Ring quay = {{0, 300}, {800, 300}, {800, 600}, {0, 600}};
    const Ring crates = {{300, 380}, {420, 380}, {420, 460}, {300, 460}};
    seeds.Add("quay", encode(false, {quay, crates}));
    seeds.Add("l-room", encode(false, {{{0, 0}, {400, 0}, {400, 150}, {150, 150}, {150, 400}, {0, 400}}}));
    seeds.Add("two-holes", encode(false, {{{0, 0}, {640, 0}, {640, 480}, {0, 480}},
                                          {{50, 50}, {150, 50}, {150, 150}, {50, 150}},
                                          {{400, 300}, {500, 280}, {520, 400}}}));
    seeds.Add("touching-hole", encode(false, {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{0, 40}, {60, 50}, {0, 60}}}));
    seeds.Add("far-quay", encode(true, {shifted(quay, 1 << 24, -(1 << 24)), shifted(crates, 1 << 24, -(1 << 24))}));
    seeds.Add("sliver", encode(false, {{{0, 0}, {1000, 1}, {2000, 2}, {1000, 2}}}));
}
