/*
 * Packs rectangles into a fixed bin, keeping the free space as a list of rectangles that may
 * overlap. An insertion scores the free rectangles that can hold the piece and puts it at the
 * top-left corner of the best one; PlaceRect then cuts it out of every free rectangle it overlaps
 * and prunes the pieces contained in others. FreeRect works the other way, joining a released
 * rectangle with the free ones connected to it. The free and used lists carry all state between
 * calls, and Init must come first, since nothing fits while the free list is empty.
 */
#include "graphics/packing/maxrects.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Sums and products run in 64 bits so that rectangles near the int range (from
// a bad caller) cannot overflow; scores saturate at INT_MAX.
namespace {

using i64 = long long;

// The edge is exclusive: x 10 with width 5 covers 10 to 14 and gives 15, so two rectangles touch
// when this equals the other's x.
i64 Right(const wxRect& r) { return static_cast<i64>(r.x) + r.width; }
i64 Bottom(const wxRect& r) { return static_cast<i64>(r.y) + r.height; }

int Sat(i64 v) {
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

i64 Abs64(i64 v) { return v < 0 ? -v : v; }

// The edges of a rectangle in 64 bits, compared without rebuilding them.
struct Edges {
    i64 left, top, right, bottom;
};

inline Edges EdgesOf(const wxRect& r) { return Edges{r.x, r.y, Right(r), Bottom(r)}; }

inline bool Inside(const Edges& a, const Edges& b) {
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

// A comparison's result as a bit, for the branch-free tests below.
inline unsigned char Bit(bool b) { return static_cast<unsigned char>(b); }

// Marks in drop what the pruning after a placement removes: an old
// rectangle (before oldCount) inside a new piece, a new piece strictly inside
// another rectangle or equal to a later one. Edges are held column-wise in
// the narrowest type that fits them, so the inner loops run branch-free.
template <class T>
void MarkContained(const std::vector<wxRect>& rects, size_t oldCount, std::vector<unsigned char>& drop) {
    const size_t total = rects.size();
    std::vector<T> L(total), Tp(total), R(total), B(total);
    for (size_t i = 0; i < total; ++i) {
        L[i] = static_cast<T>(rects[i].x);
        Tp[i] = static_cast<T>(rects[i].y);
        R[i] = static_cast<T>(Right(rects[i]));
        B[i] = static_cast<T>(Bottom(rects[i]));
    }
    // Marked rectangles still take part in the comparisons. That is harmless, because whatever
    // contains a marked rectangle also contains everything inside it, so the outcome does not
    // depend on the order.
    for (size_t k = oldCount; k < total; ++k) {
        const T al = L[k], at = Tp[k], ar = R[k], ab = B[k];
        unsigned char inside = 0;
        for (size_t j = 0; j < oldCount; ++j) {
            const unsigned char aInB = Bit(al >= L[j]) & Bit(at >= Tp[j]) & Bit(ar <= R[j]) & Bit(ab <= B[j]);
            const unsigned char bInA = Bit(L[j] >= al) & Bit(Tp[j] >= at) & Bit(R[j] <= ar) & Bit(B[j] <= ab);
            // An old one inside a new piece goes; the piece goes inside a
            // larger old one (an equal old one comes earlier and stays).
            drop[j] |= static_cast<unsigned char>(bInA & (aInB ^ 1));
            inside |= static_cast<unsigned char>(aInB & (bInA ^ 1));
        }
        // j also reaches k itself; there both containment bits are 1 and j > k is 0, so a piece
        // never marks itself. Of equal pieces at 5 and 7, k = 5 meets the later one and is
        // dropped, while k = 7 stays.
        for (size_t j = oldCount; j < total; ++j) {
            const unsigned char aInB = Bit(al >= L[j]) & Bit(at >= Tp[j]) & Bit(ar <= R[j]) & Bit(ab <= B[j]);
            const unsigned char bInA = Bit(L[j] >= al) & Bit(Tp[j] >= at) & Bit(R[j] <= ar) & Bit(B[j] <= ab);
            // Equal pieces: only the later one stays.
            inside |= static_cast<unsigned char>(aInB & ((bInA ^ 1) | static_cast<unsigned char>(j > k)));
        }
        drop[k] |= inside;
    }
}

// Removes contained rectangles from list, as PruneFreeList does for the free list.
void PruneList(std::vector<wxRect>& list) {
    // For two equal rectangles the first test fires, so the later one stays.
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (Inside(EdgesOf(list[i]), EdgesOf(list[j]))) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                // The next element has moved into this place, so the index steps back. At 0 the
                // unsigned value wraps and the loop's ++i brings it back to 0.
                --i;
                break;
            }
            if (Inside(EdgesOf(list[j]), EdgesOf(list[i]))) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                --j;
            }
        }
    }
}

}  // namespace

void MaxRectsBinPack::Init(int width, int height, bool rotations) {
    binWidth = width;
    binHeight = height;
    allowRotations = rotations;
    usedRectangles.clear();
    freeRectangles.clear();
    freeRectangles.push_back(wxRect(0, 0, width, height));
}

// A result of height 0 means that no free rectangle can hold the piece, and the lists are then
// unchanged. With rotation allowed, width and height may come back swapped, so the caller must
// take the size from the result.
wxRect MaxRectsBinPack::Insert(int width, int height, FreeRectChoiceHeuristic method) {
    wxRect newNode;
    int score1 = INT_MAX, score2 = INT_MAX;
    switch (method) {
    case BestShortSideFit: newNode = FindPositionForNewNodeBestShortSideFit(width, height, score1, score2); break;
    case BottomLeft: newNode = FindPositionForNewNodeBottomLeft(width, height, score1, score2); break;
    case ContactPoint: newNode = FindPositionForNewNodeContactPoint(width, height, score1); break;
    case BestLongSideFit: newNode = FindPositionForNewNodeBestLongSideFit(width, height, score2, score1); break;
    case BestAreaFit: newNode = FindPositionForNewNodeBestAreaFit(width, height, score1, score2); break;
    default: return wxRect(0, 0, 0, 0);
    }
    if (newNode.height == 0)
        return newNode;
    PlaceRect(newNode);
    return newNode;
}

// Each round scores all remaining pieces against the current free list and places only the best,
// because that placement changes the scores of the others. dst is in placement order, not input
// order, and pieces that found no place remain in rects.
void MaxRectsBinPack::Insert(std::vector<wxRect>& rects, std::vector<wxRect>& dst, FreeRectChoiceHeuristic method) {
    dst.clear();
    while (!rects.empty()) {
        int bestScore1 = INT_MAX, bestScore2 = INT_MAX;
        // An index past the end means that nothing fits yet; the first piece that fits then takes
        // the lead whatever its scores are.
        size_t bestIndex = rects.size();
        wxRect bestNode;
        for (size_t i = 0; i < rects.size(); ++i) {
            int s1 = 0, s2 = 0;
            const wxRect node = ScoreRect(rects[i].width, rects[i].height, method, s1, s2);
            if (node.height == 0)
                continue;
            if (bestIndex == rects.size() || s1 < bestScore1 || (s1 == bestScore1 && s2 < bestScore2)) {
                bestScore1 = s1;
                bestScore2 = s2;
                bestNode = node;
                bestIndex = i;
            }
        }
        if (bestIndex == rects.size())
            return;
        PlaceRect(bestNode);
        dst.push_back(bestNode);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestIndex));
    }
}

wxRect MaxRectsBinPack::ScoreRect(int width, int height, FreeRectChoiceHeuristic method, int& score1,
                                  int& score2) const {
    wxRect newNode;
    score1 = INT_MAX;
    score2 = INT_MAX;
    switch (method) {
    case BestShortSideFit: newNode = FindPositionForNewNodeBestShortSideFit(width, height, score1, score2); break;
    case BottomLeft: newNode = FindPositionForNewNodeBottomLeft(width, height, score1, score2); break;
    case ContactPoint:
        newNode = FindPositionForNewNodeContactPoint(width, height, score1);
        score1 = -score1;  // larger contact is better; the batch keeps the smaller score
        break;
    // This search takes its scores as short side, then long side. Passing them swapped puts the
    // long side into score1, which the batch compares first.
    case BestLongSideFit: newNode = FindPositionForNewNodeBestLongSideFit(width, height, score2, score1); break;
    case BestAreaFit: newNode = FindPositionForNewNodeBestAreaFit(width, height, score1, score2); break;
    default: return wxRect(0, 0, 0, 0);
    }
    // A failed contact search leaves -1, which the negation above turns into 1. The reset gives
    // failure the worst score under each heuristic.
    if (newNode.height == 0) {
        score1 = INT_MAX;
        score2 = INT_MAX;
    }
    return newNode;
}

void MaxRectsBinPack::PlaceRect(wxRect node) {
    // The count is read before the swap below empties freeRectangles. SplitFreeNode then pushes
    // new pieces into that empty list while the old one is walked.
    size_t n = freeRectangles.size();
    std::vector<wxRect> kept;
    kept.reserve(n + 8);
    std::vector<wxRect> pieces;
    // Split into a separate list so the walk is linear; pieces go after the
    // untouched rectangles, in the order the splits made them.
    std::swap(pieces, freeRectangles);
    const Edges u = EdgesOf(node);
    for (size_t i = 0; i < n; ++i) {
        const wxRect& f = pieces[i];
        // Most free rectangles lie clear of the node: SplitFreeNode's own test, inline.
        const bool clear = u.left >= Right(f) || u.right <= f.x || u.top >= Bottom(f) || u.bottom <= f.y;
        if (clear || !SplitFreeNode(f, node))
            kept.push_back(f);
    }
    const size_t oldCount = kept.size();
    kept.insert(kept.end(), freeRectangles.begin(), freeRectangles.end());
    freeRectangles.swap(kept);

    // The rectangles that were not split still satisfy the free-list rule
    // among themselves, so only pairs involving a new piece can lie one inside
    // the other. The outcome equals the full PruneFreeList: a rectangle goes
    // when another strictly contains it, or when an equal one comes later.
    const size_t total = freeRectangles.size();
    std::vector<unsigned char> drop(total, 0);
    // One rectangle beyond the int range sends the whole list through the 64-bit version: x =
    // 2147483000 with width 1000 ends at 2147484000, above INT_MAX.
    bool narrow = true;
    for (const wxRect& r : freeRectangles)
        narrow = narrow && Right(r) <= INT_MAX && Bottom(r) <= INT_MAX && Right(r) >= INT_MIN && Bottom(r) >= INT_MIN;
    if (narrow)
        MarkContained<int>(freeRectangles, oldCount, drop);
    else
        MarkContained<i64>(freeRectangles, oldCount, drop);
    // Compacts in place and keeps the order, which matters because the position searches give ties
    // to the earlier free rectangle.
    size_t w = 0;
    for (size_t i = 0; i < total; ++i)
        if (!drop[i])
            freeRectangles[w++] = freeRectangles[i];
    freeRectangles.resize(w);
    usedRectangles.push_back(node);
}

// Takes the smallest y + height, then the smallest x. For a 30 x 20 piece, a free rectangle at y 5
// gives 25 upright and 35 turned, so upright wins there.
wxRect MaxRectsBinPack::FindPositionForNewNodeBottomLeft(int width, int height, int& bestY, int& bestX) const {
    wxRect best(0, 0, 0, 0);
    bestY = INT_MAX;
    i64 by = INT_MAX, bx = INT_MAX;
    for (const wxRect& f : freeRectangles) {
        if (f.width >= width && f.height >= height) {
            const i64 top = static_cast<i64>(f.y) + height;
            if (top < by || (top == by && f.x < bx)) {
                best = wxRect(f.x, f.y, width, height);
                by = top;
                bx = f.x;
            }
        }
        if (allowRotations && f.width >= height && f.height >= width) {
            const i64 top = static_cast<i64>(f.y) + width;
            if (top < by || (top == by && f.x < bx)) {
                best = wxRect(f.x, f.y, height, width);
                by = top;
                bx = f.x;
            }
        }
    }
    if (best.height != 0 || by != INT_MAX) {
        bestY = Sat(by);
        bestX = Sat(bx);
    }
    return best;
}

// Best short side fit and best long side fit differ only in which leftover
// side decides first; the other breaks ties.
static wxRect FindPositionBySideFit(const std::vector<wxRect>& freeRectangles, bool allowRotations, int width,
                                    int height, bool longSideFirst, int& bestShortSideFit, int& bestLongSideFit) {
    wxRect best(0, 0, 0, 0);
    i64 bs = INT_MAX, bl = INT_MAX;
    bool found = false;
    // A 30 x 20 piece leaves 20 and 5 in a 50 x 25 free rectangle, and 10 and 12 in a 40 x 32 one.
    // Short side first takes the former, 5 against 10; long side first takes the latter, 12
    // against 20.
    auto consider = [&](const wxRect& f, int w, int h) {
        const i64 lh = Abs64(static_cast<i64>(f.width) - w);
        const i64 lv = Abs64(static_cast<i64>(f.height) - h);
        const i64 s = std::min(lh, lv), l = std::max(lh, lv);
        const bool better = longSideFirst ? (l < bl || (l == bl && s < bs)) : (s < bs || (s == bs && l < bl));
        if (better) {
            best = wxRect(f.x, f.y, w, h);
            bs = s;
            bl = l;
            found = true;
        }
    };
    for (const wxRect& f : freeRectangles) {
        if (f.width >= width && f.height >= height)
            consider(f, width, height);
        if (allowRotations && f.width >= height && f.height >= width)
            consider(f, height, width);
    }
    if (found) {
        bestShortSideFit = Sat(bs);
        bestLongSideFit = Sat(bl);
    }
    return best;
}

wxRect MaxRectsBinPack::FindPositionForNewNodeBestShortSideFit(int width, int height, int& bestShortSideFit,
                                                               int& bestLongSideFit) const {
    // The long-side score is written only on success, so the caller sets it beforehand, as
    // ScoreRect does.
    bestShortSideFit = INT_MAX;
    return FindPositionBySideFit(freeRectangles, allowRotations, width, height, false, bestShortSideFit,
                                 bestLongSideFit);
}

wxRect MaxRectsBinPack::FindPositionForNewNodeBestLongSideFit(int width, int height, int& bestShortSideFit,
                                                              int& bestLongSideFit) const {
    bestLongSideFit = INT_MAX;
    return FindPositionBySideFit(freeRectangles, allowRotations, width, height, true, bestShortSideFit,
                                 bestLongSideFit);
}

// Turning a piece does not change the wasted area, so the smaller leftover side decides the
// orientation. A 30 x 20 piece in a 50 x 30 free rectangle wastes 900 either way; upright leaves
// 10 on its short side, turned leaves 0 and wins.
wxRect MaxRectsBinPack::FindPositionForNewNodeBestAreaFit(int width, int height, int& bestAreaFit,
                                                          int& bestShortSideFit) const {
    wxRect best(0, 0, 0, 0);
    bestAreaFit = INT_MAX;
    i64 ba = INT_MAX, bs = INT_MAX;
    bool found = false;
    const i64 area = static_cast<i64>(width) * height;
    auto consider = [&](const wxRect& f, int w, int h) {
        const i64 a = static_cast<i64>(f.width) * f.height - area;
        const i64 lh = Abs64(static_cast<i64>(f.width) - w);
        const i64 lv = Abs64(static_cast<i64>(f.height) - h);
        const i64 s = std::min(lh, lv);
        if (a < ba || (a == ba && s < bs)) {
            best = wxRect(f.x, f.y, w, h);
            ba = a;
            bs = s;
            found = true;
        }
    };
    for (const wxRect& f : freeRectangles) {
        if (f.width >= width && f.height >= height)
            consider(f, width, height);
        if (allowRotations && f.width >= height && f.height >= width)
            consider(f, height, width);
    }
    if (found) {
        bestAreaFit = Sat(ba);
        bestShortSideFit = Sat(bs);
    }
    return best;
}

// Spans 0 to 10 and 4 to 20 share 6. Spans that only meet at an end give 0, so contact at a corner
// adds nothing to a score.
int MaxRectsBinPack::CommonIntervalLength(int i1start, int i1end, int i2start, int i2end) {
    if (i1end < i2start || i2end < i1start)
        return 0;
    return Sat(static_cast<i64>(std::min(i1end, i2end)) - std::max(i1start, i2start));
}

int MaxRectsBinPack::ContactPointScoreNode(int x, int y, int width, int height) const {
    i64 score = 0;
    const i64 right = static_cast<i64>(x) + width;
    const i64 bottom = static_cast<i64>(y) + height;
    // The height counts once even if the piece touches both the left and the right side of the
    // bin; the width likewise below.
    if (x == 0 || right == binWidth)
        score += height;
    if (y == 0 || bottom == binHeight)
        score += width;
    // In a 100 x 100 bin with (0, 0, 40, 30) used, a 20 x 10 piece at (40, 0) gets 20 from the
    // bin's top edge and 10 from the shared side, 30 in all.
    for (const wxRect& u : usedRectangles) {
        if (u.x == right || Right(u) == x)
            score += CommonIntervalLength(u.y, Sat(Bottom(u)), y, Sat(bottom));
        if (u.y == bottom || Bottom(u) == y)
            score += CommonIntervalLength(u.x, Sat(Right(u)), x, Sat(right));
    }
    return Sat(score);
}

wxRect MaxRectsBinPack::FindPositionForNewNodeContactPoint(int width, int height, int& bestContactScore) const {
    wxRect best(0, 0, 0, 0);
    // Starting at -1 rather than 0 lets a position that touches nothing still count as found.
    // Higher is better here, unlike in the other searches.
    bestContactScore = -1;
    for (const wxRect& f : freeRectangles) {
        if (f.width >= width && f.height >= height) {
            const int score = ContactPointScoreNode(f.x, f.y, width, height);
            if (score > bestContactScore) {
                best = wxRect(f.x, f.y, width, height);
                bestContactScore = score;
            }
        }
        if (allowRotations && f.width >= height && f.height >= width) {
            const int score = ContactPointScoreNode(f.x, f.y, height, width);
            if (score > bestContactScore) {
                best = wxRect(f.x, f.y, height, width);
                bestContactScore = score;
            }
        }
    }
    return best;
}

// Pushes up to four strips of f around u; on true the caller must drop f. Strips above and below
// keep the full width, those beside it the full height, so they overlap. Cutting (0, 0, 30, 20)
// out of (0, 0, 100, 100) gives (0, 20, 100, 80) and (30, 0, 70, 100). f is a copy, so growing the
// list cannot invalidate it.
bool MaxRectsBinPack::SplitFreeNode(wxRect f, wxRect& u) {
    if (u.x >= Right(f) || Right(u) <= f.x || u.y >= Bottom(f) || Bottom(u) <= f.y)
        return false;
    if (u.y > f.y)
        freeRectangles.push_back(wxRect(f.x, f.y, f.width, Sat(static_cast<i64>(u.y) - f.y)));
    if (Bottom(u) < Bottom(f))
        freeRectangles.push_back(wxRect(f.x, Sat(Bottom(u)), f.width, Sat(Bottom(f) - Bottom(u))));
    if (u.x > f.x)
        freeRectangles.push_back(wxRect(f.x, f.y, Sat(static_cast<i64>(u.x) - f.x), f.height));
    if (Right(u) < Right(f))
        freeRectangles.push_back(wxRect(Sat(Right(u)), f.y, Sat(Right(f) - Right(u)), f.height));
    return true;
}

void MaxRectsBinPack::PruneFreeList() { PruneList(freeRectangles); }

bool MaxRectsBinPack::IsContainedIn(const wxRect& a, const wxRect& b) { return Inside(EdgesOf(a), EdgesOf(b)); }

// Compares the last covered coordinate of one rectangle with the first of the other, on both axes.
// With d = 1, overlapping and touching rectangles count, even at a corner: 0 to 9 against a start
// of 10 gives 1, a start of 11 gives 2.
bool Adjacent(const wxRect& a, const wxRect& b, int d) {
    return static_cast<i64>(b.x) - (Right(a) - 1) <= d && static_cast<i64>(a.x) - (Right(b) - 1) <= d &&
           static_cast<i64>(b.y) - (Bottom(a) - 1) <= d && static_cast<i64>(a.y) - (Bottom(b) - 1) <= d;
}

// Tells whether a can grow across b: a's span along the common edge must lie within b's, and the
// edges must meet exactly. The order of arguments matters, since a narrow a can grow over a wide b
// but not the reverse.
bool ExtendJoinable(const wxRect& a, const wxRect& b) {
    const bool hWithin = a.x >= b.x && Right(a) <= Right(b);
    const bool vWithin = a.y >= b.y && Bottom(a) <= Bottom(b);
    if (hWithin && (Bottom(b) == a.y || Bottom(a) == b.y))
        return true;
    if (vWithin && (Right(b) == a.x || Right(a) == b.x))
        return true;
    return false;
}

// Returns a lengthened over b. With a = (10, 20, 30, 10) and b = (0, 0, 100, 20) the result is
// (10, 0, 30, 30). Where nothing joins, the result is all zeros, so ExtendJoinable is asked first.
wxRect ExtendJoin(const wxRect& a, const wxRect& b) {
    if (a.x >= b.x && Right(a) <= Right(b)) {
        if (Bottom(b) == a.y)
            return wxRect(a.x, b.y, a.width, Sat(Bottom(a) - b.y));
        if (Bottom(a) == b.y)
            return wxRect(a.x, a.y, a.width, Sat(Bottom(b) - a.y));
        return wxRect(0, 0, 0, 0);
    }
    if (a.y >= b.y && Bottom(a) <= Bottom(b)) {
        if (Right(b) == a.x)
            return wxRect(b.x, a.y, Sat(Right(a) - b.x), a.height);
        if (Right(a) == b.x)
            return wxRect(a.x, a.y, Sat(Right(b) - a.x), a.height);
        return wxRect(0, 0, 0, 0);
    }
    return wxRect(0, 0, 0, 0);
}

// Collects the free rectangles linked to r, stretches them over each other and puts the survivors
// back. Freeing (0, 0, 30, 20), the only piece in a 100 x 100 bin, stretches it over (0, 20, 100,
// 80) to (0, 0, 30, 100), then over (30, 0, 70, 100) to the whole bin, which swallows the other
// two.
void MaxRectsBinPack::FreeRect(const wxRect& r) {
    if (usedRectangles.empty())
        return;
    for (size_t i = 0; i < usedRectangles.size(); ++i) {
        // Position and size must match exactly, so r has to be the rectangle as it was placed,
        // with its turned size.
        if (usedRectangles[i] == r) {
            usedRectangles.erase(usedRectangles.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }

    // Gather the free rectangles connected to r.
    std::vector<wxRect> work;
    for (size_t i = 0; i < freeRectangles.size();) {
        if (Adjacent(r, freeRectangles[i], 1)) {
            work.push_back(freeRectangles[i]);
            freeRectangles.erase(freeRectangles.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    bool moved = true;
    // Repeats until a pass adds nothing, so neighbours of neighbours join too and a stretch can
    // run across several rectangles.
    while (moved) {
        moved = false;
        for (size_t i = 0; i < freeRectangles.size();) {
            bool touches = false;
            for (size_t k = 0; k < work.size() && !touches; ++k)
                touches = Adjacent(freeRectangles[i], work[k], 1);
            if (touches) {
                work.push_back(freeRectangles[i]);
                freeRectangles.erase(freeRectangles.begin() + static_cast<std::ptrdiff_t>(i));
                moved = true;
            } else {
                ++i;
            }
        }
    }
    work.push_back(r);

    // Stretch rectangles over their neighbours. A join that changes nothing
    // (a zero-size neighbour) does not count, so the passes always end; the
    // pass cap guards against odd input such as negative sizes.
    bool changed = true;
    size_t passes = 0;
    const size_t maxPasses = 64 + 4 * work.size() * work.size();
    while (changed && passes++ < maxPasses) {
        changed = false;
        for (size_t i = 0; i < work.size(); ++i) {
            for (size_t j = 0; j < work.size(); ++j) {
                if (i == j || !ExtendJoinable(work[i], work[j]))
                    continue;
                const wxRect joined = ExtendJoin(work[i], work[j]);
                if (joined != work[i]) {
                    // The new size replaces the old at once, so the remaining neighbours in this
                    // pass are already tested against it.
                    work[i] = joined;
                    changed = true;
                }
            }
        }
    }

    // Pruning this group is enough: the rectangles left in the free list do not touch it, and
    // stretching stays within the area the group covers.
    PruneList(work);
    freeRectangles.insert(freeRectangles.end(), work.begin(), work.end());
}

wxRect MaxRectsBinPack::FindGreatestRect() const {
    wxRect best(0, 0, 0, 0);
    // Starting at -1 lets a free rectangle of zero area still be chosen. Ties go to the earlier
    // one, and an empty free list gives (0, 0, 0, 0).
    i64 bestArea = -1;
    for (const wxRect& f : freeRectangles) {
        const i64 a = static_cast<i64>(f.width) * f.height;
        if (a > bestArea) {
            bestArea = a;
            best = f;
        }
    }
    return best;
}

// One 50 x 20 piece in a 100 x 100 bin gives 1000 / 10000 = 0.1. The bin needs a non-zero area for
// the division.
float MaxRectsBinPack::Occupancy() const {
    uint64_t used = 0;
    for (const wxRect& u : usedRectangles)
        used += static_cast<uint64_t>(static_cast<i64>(u.width) * u.height);
    return static_cast<float>(used) / (static_cast<float>(binWidth) * static_cast<float>(binHeight));
}

// No free rectangle remains afterwards, so insertions fail until Init runs again; the bin size is
// kept.
void MaxRectsBinPack::Clear() {
    usedRectangles.clear();
    freeRectangles.clear();
}
