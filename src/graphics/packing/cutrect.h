// A guillotine packer: a tree of nodes, each cut once across and once down
// into four quadrants. The top-left quadrant holds the piece that made the
// node; the others take later pieces, alone or joined in pairs along a row or
// a column. Rectangles are TRect values (right and bottom exclusive).
#pragma once

#include "graphics/mathtypes.h"

class TCutRect {
public:
    TRect rect;
    int leftWidth = 0;
    int rightWidth = 0;
    int topHeight = 0;
    int bottomHeight = 0;
    int width = 0;
    int height = 0;
    int cutX = 0;
    int cutY = 0;
    TCutRect* children[4] = {nullptr, nullptr, nullptr, nullptr};
    TCutRect* parent = nullptr;
    // Quadrants in use: 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right.
    int flags = 0;

    // The outcome of the last search, shared by every cutter: a search and the
    // cut that follows it must not interleave with another search.
    static float s_bestFitRatio;
    static TCutRect* s_bestFitRect;
    static int s_bestFitRectUsedFlag;

    // A node over rect whose top-left a x b is taken.
    TCutRect(const TRect& rect, int a, int b, TCutRect* parent);
    // Deletes the whole subtree still hanging below this node.
    ~TCutRect();
    TCutRect(const TCutRect&) = delete;
    TCutRect& operator=(const TCutRect&) = delete;

    // Cuts the node again as if just created with an a x b piece. The child
    // slots are emptied without deleting the children (the caller owns them).
    void Cut(int a, int b);
    bool FindBestFit(int w, int h, float& ratio);
    void BestFit(int w, int h, float area);
    // Takes the region found by the last search; (0, 0, -1, -1) when there was none.
    static TRect CutBestFit(int w, int h);
    void FreeRect(const TRect& r);
    // May delete this node (when it empties and has a parent).
    void FreeRectClearFlag(const TRect& r);

private:
    void Offer(float ratio, int code);
};
