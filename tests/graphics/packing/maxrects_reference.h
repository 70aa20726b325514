// The rectangle packer as it was before its containment tests were inlined:
// a plain copy kept as the reference that the packer's placements must match
// (tests) and as the baseline of its speed (benchmark). Free-list order,
// tie-breaking and pruning are exactly the packer's.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/wxgeometry.h"
#include "graphics/packing/maxrects.h"

namespace maxrects_reference {

// Insert scores the free rectangles, takes the best spot and hands it to place, which cuts it out
// of each free rectangle it overlaps and prunes the result. Free rectangles may overlap each
// other, but none may lie inside another; the pruning in place relies on that.
class PreviousPacker {
public:
    PreviousPacker(int width, int height, bool rotations) : m_rotations(rotations) {
        m_free.push_back(wxRect(0, 0, width, height));
    }

    // The spot taken, or a rectangle of height 0 when none fits.
    wxRect Insert(int width, int height, FreeRectChoiceHeuristic method) {
        wxRect best(0, 0, 0, 0);
        long long s1 = LLONG_MAX, s2 = LLONG_MAX;
        // Scores one free rectangle for a w x h placement, lower being better. The arithmetic is
        // in 64 bits so that areas and edges of large rectangles do not overflow an int.
        auto consider = [&](const wxRect& f, int w, int h) {
            long long a = 0, b = 0;
            const long long lh = std::llabs(static_cast<long long>(f.width) - w);
            const long long lv = std::llabs(static_cast<long long>(f.height) - h);
            switch (method) {
            case BestShortSideFit:
                a = std::min(lh, lv);
                b = std::max(lh, lv);
                break;
            case BestLongSideFit:
                a = std::max(lh, lv);
                b = std::min(lh, lv);
                break;
            case BestAreaFit:
                a = static_cast<long long>(f.width) * f.height - static_cast<long long>(width) * height;
                b = std::min(lh, lv);
                break;
            default:
                // Ranks by the bottom edge of the placed rectangle, then by its x.
                a = static_cast<long long>(f.y) + h;
                b = f.x;
                break;
            }
            // The strict comparison lets the first candidate win a full tie, so the order of
            // m_free, and upright before turned, is part of the result.
            if (a < s1 || (a == s1 && b < s2)) {
                best = wxRect(f.x, f.y, w, h);
                s1 = a;
                s2 = b;
            }
        };
        for (const wxRect& f : m_free) {
            if (f.width >= width && f.height >= height)
                consider(f, width, height);
            if (m_rotations && f.width >= height && f.height >= width)
                consider(f, height, width);
        }
        if (best.height != 0)
            place(best);
        return best;
    }

    const std::vector<wxRect>& FreeRectangles() const { return m_free; }

private:
    static long long right(const wxRect& r) { return static_cast<long long>(r.x) + r.width; }
    static long long bottom(const wxRect& r) { return static_cast<long long>(r.y) + r.height; }
    // The packer's own out-of-line test, as the previous pruning called it.
    static bool contained(const wxRect& a, const wxRect& b) { return MaxRectsBinPack::IsContainedIn(a, b); }

    bool split(const wxRect& f, const wxRect& u, std::vector<wxRect>& out) const {
        // A node that merely touches an edge does not overlap, and f is then kept whole.
        if (u.x >= right(f) || right(u) <= f.x || u.y >= bottom(f) || bottom(u) <= f.y)
            return false;
        // Pieces span the full width or height of f, so they may overlap at the corners: (0,0,8,8)
        // less (0,0,4,4) gives (0,4,8,4) and then (4,0,4,8). A node covering all of f yields no
        // piece, but the result is still true and f goes away.
        if (u.y > f.y)
            out.push_back(wxRect(f.x, f.y, f.width, u.y - f.y));
        if (bottom(u) < bottom(f))
            out.push_back(wxRect(f.x, static_cast<int>(bottom(u)), f.width, static_cast<int>(bottom(f) - bottom(u))));
        if (u.x > f.x)
            out.push_back(wxRect(f.x, f.y, u.x - f.x, f.height));
        if (right(u) < right(f))
            out.push_back(wxRect(static_cast<int>(right(u)), f.y, static_cast<int>(right(f) - right(u)), f.height));
        return true;
    }

    void place(const wxRect& node) {
        std::vector<wxRect> kept, pieces;
        for (const wxRect& f : m_free)
            if (!split(f, node, pieces))
                kept.push_back(f);
        const size_t oldCount = kept.size();
        kept.insert(kept.end(), pieces.begin(), pieces.end());
        const size_t total = kept.size();
        std::vector<char> drop(total, 0);
        // Only pairs with a new piece are compared, because the survivors were already free of
        // containment among themselves. Marking instead of erasing keeps the indexes steady during
        // the scan.
        for (size_t k = oldCount; k < total; ++k)
            for (size_t j = 0; j < total; ++j) {
                if (j == k)
                    continue;
                if (!contained(kept[k], kept[j])) {
                    if (j < oldCount && contained(kept[j], kept[k]))
                        drop[j] = 1;
                    continue;
                }
                // A piece inside a different rectangle is dropped. Of equal pieces the last one
                // stays: with equal pieces at 3 and 5, k = 3 is dropped and k = 5 is kept.
                if (kept[k] != kept[j] || j > k)
                    drop[k] = 1;
            }
        m_free.clear();
        for (size_t i = 0; i < total; ++i)
            if (!drop[i])
                m_free.push_back(kept[i]);
    }

    bool m_rotations;
    std::vector<wxRect> m_free;
};

}  // namespace maxrects_reference
