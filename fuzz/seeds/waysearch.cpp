// Way systems as scenes have them, in the target's records: the harbour
// sample's quay with its crate stack and the way points to the pier, a room
// whose door leads over way points to a walled-off corner, an L-shaped hall
// walked around its corner, and a border with crossing edges.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "seeds.h"

namespace {

struct Ways {
    std::string bytes;
    Ways(int fx, int fy, int tx, int ty) {
        for (int v : {fx, fy, tx, ty})
            put(v);
    }
    void put(int v) {
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    void record(int kind, int a, int b) {
        bytes.push_back(static_cast<char>(kind));
        put(a);
        put(b);
    }
    Ways& polygon(const std::vector<std::pair<int, int>>& points) {
        for (size_t k = 0; k < points.size(); ++k)
            record(k == 0 ? 1 : 0, points[k].first, points[k].second);
        return *this;
    }
    // size in percent, a multiple of four up to 248
    Ways& point(int x, int y, int size) {
        record(2 | (size / 4) << 2, x, y);
        return *this;
    }
    Ways& link(int a, int b) {
        record(3, a, b);
        return *this;
    }
};

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    seeds.Add("harbour", Ways(250, 430, 500, 420)
                             .polygon({{0, 300}, {800, 300}, {800, 600}, {0, 600}})
                             .polygon({{300, 380}, {420, 380}, {420, 460}, {300, 460}})
                             .point(700, 320, 88)
                             .point(760, 310, 88)
                             .link(0, 1)
                             .bytes);
    seeds.Add("corner", Ways(50, 50, 600, 420)
                            .polygon({{0, 0}, {640, 0}, {640, 480}, {0, 480}})
                            .polygon({{300, 0}, {320, 0}, {320, 400}, {300, 400}})
                            .point(310, 440, 100)
                            .point(560, 440, 60)
                            .point(100, 440, 100)
                            .link(2, 0)
                            .link(0, 1)
                            .bytes);
    seeds.Add("l-hall",
              Ways(20, 20, 20, 380).polygon({{0, 0}, {400, 0}, {400, 150}, {150, 150}, {150, 400}, {0, 400}}).bytes);
    seeds.Add("crossing",
              Ways(10, 10, 90, 90).polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}}).point(50, 50, 248).bytes);
}
