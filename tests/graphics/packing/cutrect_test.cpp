/*
 * Tries out the cutting of a rectangle on small cases worked out by hand and on one longer run.
 * Each root keeps its own piece in the top-left corner. FindBestFit searches the free space and
 * leaves its result in static state, which CutBestFit then takes, so the two are called as a pair
 * with the same size. FreeRect gives a piece back, and the children and flags show whether the
 * tree has returned to its start.
 */
#include "graphics/packing/cutrect.h"

#include <gtest/gtest.h>

namespace {

TEST(CutRect, RightColumnWinsOverBottomRow) {
    TCutRect root(TRect{0, 0, 100, 100}, 30, 20, nullptr);
    EXPECT_EQ(root.cutX, 30);
    EXPECT_EQ(root.cutY, 20);
    EXPECT_EQ(root.rightWidth, 70);
    EXPECT_EQ(root.bottomHeight, 80);
    float ratio = 0;
    // The right column is 70 x 100 and the bottom row 100 x 80, so the request fills 5600/7000 =
    // 0.8 of the first and 5600/8000 = 0.7 of the second; the higher ratio wins.
    ASSERT_TRUE(root.FindBestFit(70, 80, ratio));
    EXPECT_FLOAT_EQ(ratio, 0.8f);
    EXPECT_EQ(TCutRect::s_bestFitRectUsedFlag, 10);
    const TRect got = TCutRect::CutBestFit(70, 80);
    EXPECT_TRUE(got == (TRect{30, 0, 100, 100}));
    EXPECT_EQ(root.flags, 11);
    ASSERT_NE(root.children[0], nullptr);
    EXPECT_TRUE(root.children[0]->rect == (TRect{30, 0, 100, 100}));
    // Cuts are absolute coordinates: 30 + 70 = 100 and 0 + 80 = 80.
    EXPECT_EQ(root.children[0]->cutX, 100);
    EXPECT_EQ(root.children[0]->cutY, 80);
    EXPECT_EQ(root.children[0]->parent, &root);

    // Giving the piece back empties and removes the child.
    root.FreeRect(TRect{30, 0, 100, 80});
    EXPECT_EQ(root.children[0], nullptr);
    EXPECT_EQ(root.flags, 1);
}

TEST(CutRect, FittingPairHidesItsQuadrants) {
    TCutRect root(TRect{0, 0, 100, 100}, 30, 20, nullptr);
    float ratio = 0;
    ASSERT_TRUE(root.FindBestFit(30, 30, ratio));
    EXPECT_EQ(TCutRect::s_bestFitRectUsedFlag, 10);
    // The 30 x 80 quadrant below the root's piece would give 900/2400 = 0.375, yet the ratio
    // reported is that of the whole column.
    EXPECT_FLOAT_EQ(ratio, 900.0f / 7000.0f);
}

TEST(CutRect, ExactFillMakesNoChildAndNoRoomFails) {
    TCutRect root(TRect{0, 0, 100, 100}, 30, 20, nullptr);
    float ratio = 0;
    ASSERT_TRUE(root.FindBestFit(70, 100, ratio));
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    EXPECT_TRUE(TCutRect::CutBestFit(70, 100) == (TRect{30, 0, 100, 100}));
    for (TCutRect* c : root.children)
        EXPECT_EQ(c, nullptr);

    EXPECT_FALSE(root.FindBestFit(80, 90, ratio));
    EXPECT_TRUE(TCutRect::CutBestFit(80, 90) == (TRect{0, 0, -1, -1}));
    EXPECT_EQ(root.flags, 11);
}

TEST(CutRect, PiecesNeverOverlapAndFreeRestores) {
    TCutRect root(TRect{0, 0, 256, 256}, 40, 40, nullptr);
    std::vector<TRect> placed = {TRect{0, 0, 40, 40}};
    const int sizes[][2] = {{30, 50}, {60, 20}, {20, 20}, {100, 40}, {16, 16}, {8, 70}, {50, 50}, {33, 12}};
    for (const auto& s : sizes) {
        float ratio = 0;
        if (!root.FindBestFit(s[0], s[1], ratio))
            continue;
        const TRect region = TCutRect::CutBestFit(s[0], s[1]);
        // The region can be larger than the request; the piece sits in its top-left corner.
        const TRect piece{region.left, region.top, region.left + s[0], region.top + s[1]};
        ASSERT_LE(piece.right, 256);
        ASSERT_LE(piece.bottom, 256);
        for (const TRect& o : placed) {
            TRect tmp;
            ASSERT_FALSE(IntersectRect(tmp, piece, o)) << piece.left << "," << piece.top;
        }
        placed.push_back(piece);
    }
    EXPECT_GT(placed.size(), 5u);
    // Index 0 is the root's own piece, which is not given back.
    for (size_t i = 1; i < placed.size(); ++i)
        root.FreeRect(placed[i]);
    EXPECT_EQ(root.flags, 1);
    for (TCutRect* c : root.children)
        EXPECT_EQ(c, nullptr);
}

TEST(CutRect, CutResultIsUsedOnce) {
    TCutRect root(TRect{0, 0, 100, 100}, 30, 20, nullptr);
    float ratio = 0;
    ASSERT_TRUE(root.FindBestFit(10, 10, ratio));
    TCutRect::CutBestFit(10, 10);
    // Without a new search there is nothing to take.
    EXPECT_TRUE(TCutRect::CutBestFit(10, 10) == (TRect{0, 0, -1, -1}));
}

}  // namespace
