// Rectangle packer over a list of maximal free rectangles. Free rectangles may
// overlap one another, so every free spot lies in at least one of them; they
// never overlap a used rectangle and, after each operation, none lies inside
// another. List order matters: searches keep the first of equal candidates.
#pragma once

#include <vector>

#include "base/wxgeometry.h"

enum FreeRectChoiceHeuristic : int {
    BestShortSideFit = 0,
    BestLongSideFit = 1,
    BestAreaFit = 2,
    BottomLeft = 3,
    ContactPoint = 4,
};

class MaxRectsBinPack {
public:
    int binWidth = 0;
    int binHeight = 0;
    bool allowRotations = false;
    std::vector<wxRect> usedRectangles;
    std::vector<wxRect> freeRectangles;

    MaxRectsBinPack() = default;
    MaxRectsBinPack(int width, int height, bool allowRotations = false) { Init(width, height, allowRotations); }

    void Init(int width, int height, bool allowRotations);

    // A result of height 0 means there was no room; nothing changes then.
    wxRect Insert(int width, int height, FreeRectChoiceHeuristic method);
    // Places as many of the sizes in rects as fit, best scoring first; placed
    // rectangles go to dst in order, the unplaced sizes stay in rects.
    void Insert(std::vector<wxRect>& rects, std::vector<wxRect>& dst, FreeRectChoiceHeuristic method);

    wxRect ScoreRect(int width, int height, FreeRectChoiceHeuristic method, int& score1, int& score2) const;
    // Occupies exactly r, wherever it lies.
    void PlaceRect(wxRect r);

    wxRect FindPositionForNewNodeBestShortSideFit(int width, int height, int& bestShortSideFit,
                                                  int& bestLongSideFit) const;
    wxRect FindPositionForNewNodeBestLongSideFit(int width, int height, int& bestShortSideFit,
                                                 int& bestLongSideFit) const;
    wxRect FindPositionForNewNodeBestAreaFit(int width, int height, int& bestAreaFit, int& bestShortSideFit) const;
    wxRect FindPositionForNewNodeBottomLeft(int width, int height, int& bestY, int& bestX) const;
    wxRect FindPositionForNewNodeContactPoint(int width, int height, int& bestContactScore) const;

    int ContactPointScoreNode(int x, int y, int width, int height) const;
    static int CommonIntervalLength(int i1start, int i1end, int i2start, int i2end);

    // Splits freeNode around usedNode, appending the pieces to the free list;
    // false when the two do not overlap.
    bool SplitFreeNode(wxRect freeNode, wxRect& usedNode);
    void PruneFreeList();

    // Returns r to the free space, merging it with the free rectangles it touches.
    void FreeRect(const wxRect& r);
    wxRect FindGreatestRect() const;
    float Occupancy() const;
    static bool IsContainedIn(const wxRect& a, const wxRect& b);
    // Empties both lists; nothing can be placed until the next Init.
    void Clear();
};

bool Adjacent(const wxRect& a, const wxRect& b, int distance);
bool ExtendJoinable(const wxRect& a, const wxRect& b);
wxRect ExtendJoin(const wxRect& a, const wxRect& b);
