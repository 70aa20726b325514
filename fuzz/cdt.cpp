// links: brn_support
// The walkable-area triangulation on arbitrary point lists: it must answer
// with triangles or an error, never crash or hang. The first byte picks the
// coordinate width (16 or 32 bits, the latter to reach the range checks);
// then come (x, y) pairs, and an x of the lowest value starts the next hole.
// Whatever comes back is checked: only input points, no zero area, no more
// area than the outline.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "support/cdt.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

double doubledArea(const std::vector<brntri::Point*>& ring) {
    double a = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const brntri::Point* p = ring[k];
        const brntri::Point* q = ring[(k + 1) % ring.size()];
        a += p->x * q->y - q->x * p->y;
    }
    return std::fabs(a);
}

template <typename T>
int64_t read(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool wide = data[0] & 1;
    const size_t width = wide ? 4 : 2;
    std::vector<std::unique_ptr<brntri::Point>> points;
    std::vector<std::vector<brntri::Point*>> rings(1);
    for (size_t at = 1; at + 2 * width <= size && points.size() < 4096; at += 2 * width) {
        const int64_t x = wide ? read<int32_t>(data + at) : read<int16_t>(data + at);
        const int64_t y = wide ? read<int32_t>(data + at + 4) : read<int16_t>(data + at + 2);
        if (x == (wide ? INT32_MIN : INT16_MIN)) {
            rings.emplace_back();
            continue;
        }
        points.push_back(std::make_unique<brntri::Point>(static_cast<double>(x), static_cast<double>(y)));
        rings.back().push_back(points.back().get());
    }
    brntri::CDT cdt(rings[0]);
    for (size_t k = 1; k < rings.size(); ++k)
        cdt.AddHole(rings[k]);
    const bool ok = cdt.Triangulate();
    const std::vector<brntri::Triangle*> triangles = cdt.GetTriangles();
    if (!ok) {
        check(!cdt.GetError().empty() && triangles.empty());
        return 0;
    }
    std::set<const brntri::Point*> inputs;
    for (const auto& p : points)
        inputs.insert(p.get());
    double sum = 0;
    for (const brntri::Triangle* t : triangles) {
        const brntri::Point* a = t->GetPoint(0);
        const brntri::Point* b = t->GetPoint(1);
        const brntri::Point* c = t->GetPoint(2);
        check(inputs.count(a) && inputs.count(b) && inputs.count(c));
        const double area = std::fabs((b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x));
        check(area > 0);
        sum += area;
    }
    check(sum <= doubledArea(rings[0]));
    return 0;
}
