/*
 * Hands out the tightest free region for a piece and later takes it back. FindBestFit walks the
 * tree and leaves its winner in the static search result. CutBestFit consumes that result, marks
 * the quadrants as used and hangs a child over the region when the piece is smaller. FreeRect
 * descends to the deepest node containing a rectangle and clears quadrants there; nodes that
 * become empty are deleted upwards.
 */
#include "graphics/packing/cutrect.h"

float TCutRect::s_bestFitRatio = 0.0f;
TCutRect* TCutRect::s_bestFitRect = nullptr;
int TCutRect::s_bestFitRectUsedFlag = 0;

TCutRect::TCutRect(const TRect& r, int a, int b, TCutRect* p) : rect(r), parent(p) {
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    Cut(a, b);
}

TCutRect::~TCutRect() {
    for (TCutRect*& c : children) {
        delete c;
        c = nullptr;
    }
    // A search result must never point at a deleted node.
    if (s_bestFitRect == this) {
        s_bestFitRect = nullptr;
        s_bestFitRectUsedFlag = 0;
    }
}

void TCutRect::Cut(int a, int b) {
    cutX = rect.left + a;
    cutY = rect.top + b;
    leftWidth = a;
    rightWidth = rect.right - cutX;
    topHeight = b;
    bottomHeight = rect.bottom - cutY;
    flags = 1;
    for (TCutRect*& c : children)
        c = nullptr;
}

bool TCutRect::FindBestFit(int w, int h, float& ratio) {
    s_bestFitRatio = 0.0f;
    s_bestFitRect = nullptr;
    s_bestFitRectUsedFlag = 0;
    BestFit(w, h, static_cast<float>(w) * static_cast<float>(h));
    ratio = s_bestFitRatio;
    return s_bestFitRect != nullptr;
}

void TCutRect::Offer(float ratio, int code) {
    // Strictly greater keeps the first of equal offers, so a child wins over its parent. Starting
    // from 0, a piece of zero area finds nothing.
    if (ratio > s_bestFitRatio) {
        s_bestFitRatio = ratio;
        s_bestFitRect = this;
        s_bestFitRectUsedFlag = code;
    }
}

void TCutRect::BestFit(int w, int h, float area) {
    for (TCutRect* c : children)
        if (c && c->width >= w && c->height >= h)
            c->BestFit(w, h, area);

    const bool tl = !(flags & 1);
    // A piece as wide as the node puts cutX on rect.right, so the right-hand quadrants are empty
    // and must drop out although their flags are clear.
    const bool tr = !(flags & 2) && cutX < rect.right;
    const bool bl = !(flags & 4) && cutY < rect.bottom;
    const bool br = !(flags & 8) && cutX < rect.right && cutY < rect.bottom;
    bool offerTL = tl, offerTR = tr, offerBL = bl, offerBR = br;
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);

    // A free pair is offered as one column or row, and its quadrants are then not offered singly.
    // In a 100 x 100 node cut at 30, 20, a 40 x 10 search rates the right column 400 / 7000 =
    // 0.057 and the bottom row 400 / 8000 = 0.05, so code 10 wins.
    const bool leftCol = tl && bl && leftWidth >= w;
    const bool topRow = tl && tr && topHeight >= h;
    const bool rightCol = tr && br && rightWidth >= w;
    const bool bottomRow = bl && br && bottomHeight >= h;
    if (leftCol) {
        Offer(area / (static_cast<float>(leftWidth) * fh), 5);
        offerTL = offerBL = false;
    }
    if (topRow) {
        Offer(area / (static_cast<float>(topHeight) * fw), 3);
        offerTL = offerTR = false;
    }
    if (rightCol) {
        Offer(area / (static_cast<float>(rightWidth) * fh), 10);
        offerTR = offerBR = false;
    }
    if (bottomRow) {
        Offer(area / (static_cast<float>(bottomHeight) * fw), 12);
        offerBL = offerBR = false;
    }
    if (offerTL && leftWidth >= w && topHeight >= h)
        Offer(area / (static_cast<float>(leftWidth) * static_cast<float>(topHeight)), 1);
    if (offerTR && rightWidth >= w && topHeight >= h)
        Offer(area / (static_cast<float>(rightWidth) * static_cast<float>(topHeight)), 2);
    if (offerBR && rightWidth >= w && bottomHeight >= h)
        Offer(area / (static_cast<float>(rightWidth) * static_cast<float>(bottomHeight)), 8);
    if (offerBL && leftWidth >= w && bottomHeight >= h)
        Offer(area / (static_cast<float>(leftWidth) * static_cast<float>(bottomHeight)), 4);
}

TRect TCutRect::CutBestFit(int w, int h) {
    TCutRect* node = s_bestFitRect;
    if (!node)
        return TRect{0, 0, -1, -1};
    const TRect& q = node->rect;
    TRect region;
    switch (s_bestFitRectUsedFlag) {
    case 1: region = TRect{q.left, q.top, node->cutX, node->cutY}; break;
    case 2: region = TRect{node->cutX, q.top, q.right, node->cutY}; break;
    case 3: region = TRect{q.left, q.top, q.right, node->cutY}; break;
    case 4: region = TRect{q.left, node->cutY, node->cutX, q.bottom}; break;
    case 5: region = TRect{q.left, q.top, node->cutX, q.bottom}; break;
    case 8: region = TRect{node->cutX, node->cutY, q.right, q.bottom}; break;
    case 10: region = TRect{node->cutX, q.top, q.right, q.bottom}; break;
    case 12: region = TRect{q.left, node->cutY, q.right, q.bottom}; break;
    default: return TRect{0, 0, -1, -1};
    }
    // The code is the sum of the quadrant bits it covers, 10 = 2 + 8 for the right column, so it
    // merges into flags directly.
    node->flags |= s_bestFitRectUsedFlag;
    // The result is used up: a second cut without a new search takes nothing.
    s_bestFitRect = nullptr;
    s_bestFitRectUsedFlag = 0;
    // The whole region is returned even when it is larger than the piece. The child puts the piece
    // at its top-left, and later searches reach the remainder through that child.
    if (region.right - region.left > w || region.bottom - region.top > h) {
        // With all four slots taken the rest of the region stays unused rather
        // than overwriting a child.
        for (TCutRect*& c : node->children) {
            if (!c) {
                c = new TCutRect(region, w, h, node);
                break;
            }
        }
    }
    return region;
}

void TCutRect::FreeRect(const TRect& r) {
    TCutRect* node = this;
    for (bool moved = true; moved;) {
        moved = false;
        for (TCutRect* c : node->children) {
            if (c && r.left >= c->rect.left && r.top >= c->rect.top && r.right <= c->rect.right &&
                r.bottom <= c->rect.bottom) {
                node = c;
                moved = true;
                break;
            }
        }
    }
    node->FreeRectClearFlag(r);
}

void TCutRect::FreeRectClearFlag(const TRect& r) {
    // Strict comparisons keep a rectangle that only touches a cut line from freeing the neighbour.
    // With cuts at 30, 20, freeing (30, 0, 100, 100) clears 2 and 8, taking flags from 11 to 1.
    if (r.left < cutX && r.top < cutY)
        flags &= ~1;
    if (r.right > cutX && r.top < cutY)
        flags &= ~2;
    if (r.right > cutX && r.bottom > cutY)
        flags &= ~8;
    if (r.left < cutX && r.bottom > cutY)
        flags &= ~4;
    if (!parent || flags != 0)
        return;
    TCutRect* p = parent;
    bool found = false;
    // The slot is emptied before the delete so that the parent never holds a dangling child. If
    // Cut has already dropped this node, no slot matches and the parent's flags stay as they are.
    for (TCutRect*& c : p->children) {
        if (c == this) {
            c = nullptr;
            found = true;
            break;
        }
    }
    // rect dies with the node, so the parent gets a copy and clears the quadrants it covered.
    // After the delete only locals may be used.
    const TRect mine = rect;
    delete this;
    if (found)
        p->FreeRectClearFlag(mine);
}
