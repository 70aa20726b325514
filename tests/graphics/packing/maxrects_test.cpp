/*
 * Exercises MaxRectsBinPack first on small bins whose results can be worked out by hand, then on
 * seeded random workloads. The small cases follow a rectangle through scoring, placing, splitting
 * of the free space and freeing. The random ones compare the packer with a full prune and with
 * PreviousPacker, and check that used and free space stay consistent. Free lists are compared in
 * order as well as in content, since ties between equal scores go to the earlier free rectangle.
 */
#include "graphics/packing/maxrects.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/packing/maxrects_reference.h"

namespace {

using Rects = std::vector<wxRect>;

// Turns a list into text so that one comparison covers contents and order, and a failure prints
// both lists in readable form.
std::string Str(const Rects& rs) {
    std::string s;
    for (const wxRect& r : rs)
        s += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
             std::to_string(r.height) + ")";
    return s;
}

// The strict comparisons mean that rectangles sharing only an edge do not overlap.
bool Overlap(const wxRect& a, const wxRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(MaxRects, PlacingSplitsTheFreeSpaceInOrder) {
    MaxRectsBinPack p(8, 8, false);
    p.PlaceRect(wxRect(0, 0, 4, 4));
    // The strip below comes before the strip on the right, and both include the corner (4,4,4,4):
    // free rectangles are maximal, not disjoint. The occupancy is 16/64 = 0.25.
    EXPECT_EQ(Str(p.freeRectangles), Str({wxRect(0, 4, 8, 4), wxRect(4, 0, 4, 8)}));
    EXPECT_FLOAT_EQ(p.Occupancy(), 0.25f);
}

TEST(MaxRects, HeuristicsChooseTheirSpot) {
    struct Case {
        FreeRectChoiceHeuristic h;
        wxRect want;
        int score1, score2;
    } cases[] = {
        {BottomLeft, wxRect(4, 0, 4, 4), 4, 4},       // bottom edge 4 against 8
        {BestLongSideFit, wxRect(0, 4, 4, 4), 0, 4},  // tie: the first free rectangle wins
        {BestShortSideFit, wxRect(0, 4, 4, 4), 0, 4},     {BestAreaFit, wxRect(0, 4, 4, 4), 16, 0},
        {ContactPoint, wxRect(0, 4, 4, 4), -12, INT_MAX},  // walls 8 + neighbour 4, tie: first wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        MaxRectsBinPack p(8, 8, false);
        p.PlaceRect(wxRect(0, 0, 4, 4));
        int s1 = 0, s2 = 0;
        // Scoring must not place anything: the Insert below still finds the same spot and brings
        // the used list to just two.
        const wxRect scored = p.ScoreRect(4, 4, c.h, s1, s2);
        EXPECT_EQ(scored, c.want);
        // The scores of BestLongSideFit are checked after the loop through its own search method,
        // which hands back the short side 0 and the long side 4.
        if (c.h != BestLongSideFit) {
            EXPECT_EQ(s1, c.score1);
            EXPECT_EQ(s2, c.score2);
        }
        const wxRect got = p.Insert(4, 4, c.h);
        EXPECT_EQ(got, c.want);
        ASSERT_EQ(p.usedRectangles.size(), 2u);
        EXPECT_EQ(p.usedRectangles[1], c.want);
    }
    MaxRectsBinPack p(8, 8, false);
    p.PlaceRect(wxRect(0, 0, 4, 4));
    int s = 0, l = 0;
    EXPECT_EQ(p.FindPositionForNewNodeBestLongSideFit(4, 4, s, l), wxRect(0, 4, 4, 4));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 4);
}

TEST(MaxRects, FullBinAndBadHeuristic) {
    MaxRectsBinPack p;
    p.Init(8, 8, false);
    EXPECT_EQ(p.Insert(8, 8, BestShortSideFit), wxRect(0, 0, 8, 8));
    EXPECT_TRUE(p.freeRectangles.empty());
    // A height of 0 means that nothing was placed, and the used list does not grow.
    EXPECT_EQ(p.Insert(1, 1, BottomLeft), wxRect(0, 0, 0, 0));
    EXPECT_EQ(p.usedRectangles.size(), 1u);

    MaxRectsBinPack q(8, 8, false);
    // A heuristic outside the enum finds no spot, so the bin stays untouched and both scores
    // remain at INT_MAX.
    EXPECT_EQ(q.Insert(2, 2, static_cast<FreeRectChoiceHeuristic>(5)), wxRect(0, 0, 0, 0));
    EXPECT_TRUE(q.usedRectangles.empty());
    EXPECT_EQ(Str(q.freeRectangles), Str({wxRect(0, 0, 8, 8)}));
    int s1 = 0, s2 = 0;
    EXPECT_EQ(q.ScoreRect(2, 2, static_cast<FreeRectChoiceHeuristic>(7), s1, s2), wxRect(0, 0, 0, 0));
    EXPECT_EQ(s1, INT_MAX);
    EXPECT_EQ(s2, INT_MAX);
}

TEST(MaxRects, RotationOnlyWhenAllowed) {
    for (bool rot : {true, false}) {
        MaxRectsBinPack p(6, 2, rot);
        int a = 0, b = 0;
        const wxRect want = rot ? wxRect(0, 0, 6, 2) : wxRect(0, 0, 0, 0);
        // A 2 x 6 request fits the 6 x 2 bin only when turned, and the result then carries the
        // turned size.
        EXPECT_EQ(p.FindPositionForNewNodeBestShortSideFit(2, 6, a, b), want) << rot;
        EXPECT_EQ(p.FindPositionForNewNodeBottomLeft(2, 6, a, b), want) << rot;
        EXPECT_EQ(p.FindPositionForNewNodeBestAreaFit(2, 6, a, b), want) << rot;
        EXPECT_EQ(p.FindPositionForNewNodeContactPoint(2, 6, a), want) << rot;
    }
}

TEST(MaxRects, ContactScoring) {
    // Intervals that only touch at 4 share no length.
    EXPECT_EQ(MaxRectsBinPack::CommonIntervalLength(0, 4, 4, 8), 0);
    EXPECT_EQ(MaxRectsBinPack::CommonIntervalLength(0, 4, 2, 8), 2);
    EXPECT_EQ(MaxRectsBinPack::CommonIntervalLength(0, 4, 5, 8), 0);
    MaxRectsBinPack p(8, 8, false);
    // In the empty bin's corner the left and top walls count 4 each.
    EXPECT_EQ(p.ContactPointScoreNode(0, 0, 4, 4), 8);
    p.PlaceRect(wxRect(0, 0, 4, 4));
    // Beside the used rectangle and on the top wall: 4 (wall) + 4 (neighbour).
    EXPECT_EQ(p.ContactPointScoreNode(4, 0, 4, 4), 4 + 4 + 4);  // right wall too
    // The right edge ends at 6, short of the wall at 8, so only the top wall and the neighbour
    // count, 2 each.
    EXPECT_EQ(p.ContactPointScoreNode(4, 0, 2, 2), 2 + 2);
}

TEST(MaxRects, FreeingReturnsAndMergesSpace) {
    MaxRectsBinPack p(8, 8, false);
    p.PlaceRect(wxRect(0, 0, 4, 4));
    p.FreeRect(wxRect(0, 0, 4, 4));
    EXPECT_TRUE(p.usedRectangles.empty());
    // The freed square and the two strips around it must merge back into one rectangle for the
    // whole bin.
    EXPECT_EQ(Str(p.freeRectangles), Str({wxRect(0, 0, 8, 8)}));

    MaxRectsBinPack q(8, 8, false);
    q.PlaceRect(wxRect(0, 0, 4, 4));
    q.PlaceRect(wxRect(4, 0, 4, 4));
    q.FreeRect(wxRect(0, 0, 4, 4));
    // The freed 4 x 4 slot grows down into the free lower half and becomes 4 x 8, while the right
    // side stops at the rectangle still in use.
    EXPECT_EQ(Str(q.freeRectangles), Str({wxRect(0, 4, 8, 4), wxRect(0, 0, 4, 8)}));
    ASSERT_EQ(q.usedRectangles.size(), 1u);
    // The freed slot is found and reused.
    EXPECT_EQ(q.Insert(4, 4, BottomLeft), wxRect(0, 0, 4, 4));
    EXPECT_EQ(q.Insert(8, 4, BottomLeft), wxRect(0, 4, 8, 4));
    EXPECT_TRUE(q.freeRectangles.empty());
    EXPECT_FLOAT_EQ(q.Occupancy(), 1.0f);
}

TEST(MaxRects, FreeOnEmptyUsedListAndClear) {
    MaxRectsBinPack p(8, 8, false);
    // Freeing a rectangle that was never placed is harmless here: it lies inside the free bin and
    // is pruned away.
    p.FreeRect(wxRect(2, 2, 2, 2));
    EXPECT_EQ(Str(p.freeRectangles), Str({wxRect(0, 0, 8, 8)}));
    p.PlaceRect(wxRect(0, 0, 2, 2));
    // Clear empties the free list too, so nothing can be placed until Init sets up a free bin
    // again; the bin's size is kept.
    p.Clear();
    EXPECT_TRUE(p.freeRectangles.empty());
    EXPECT_TRUE(p.usedRectangles.empty());
    EXPECT_EQ(p.binWidth, 8);
    for (int h = 0; h <= 4; ++h)
        EXPECT_EQ(p.Insert(1, 1, static_cast<FreeRectChoiceHeuristic>(h)), wxRect(0, 0, 0, 0));
    EXPECT_EQ(p.FindGreatestRect(), wxRect(0, 0, 0, 0));
    p.Init(4, 4, false);
    EXPECT_EQ(p.Insert(1, 1, BottomLeft), wxRect(0, 0, 1, 1));
}

TEST(MaxRects, ZeroSizedFreeDoesNotLoop) {
    // A zero-height rectangle directly below another "joins" without growing;
    // that must not keep the merge passes going forever.
    MaxRectsBinPack p(8, 8, false);
    p.PlaceRect(wxRect(0, 0, 8, 8));
    // The strip starts at y = 8, just where the next freed rectangle ends, with the same x and
    // width. Joining them gives a height of 8 + 0 = 8, the same as before.
    p.FreeRect(wxRect(0, 8, 4, 0));
    p.FreeRect(wxRect(0, 0, 4, 8));
    EXPECT_FALSE(p.freeRectangles.empty());
}

TEST(MaxRects, BatchInsertPlacesBestScoringFirst) {
    MaxRectsBinPack p(8, 8, false);
    Rects sizes = {wxRect(0, 0, 4, 4), wxRect(0, 0, 8, 4)};
    Rects dst = {wxRect(9, 9, 9, 9)};
    // The 8 x 4 leaves a short side of 0 against 4 for the 4 x 4, so it goes first although it is
    // listed second. Earlier contents of dst are discarded, and placed sizes are removed from the
    // input.
    p.Insert(sizes, dst, BestShortSideFit);
    EXPECT_EQ(Str(dst), Str({wxRect(0, 0, 8, 4), wxRect(0, 4, 4, 4)}));
    EXPECT_TRUE(sizes.empty());

    MaxRectsBinPack q(8, 8, false);
    Rects big = {wxRect(0, 0, 8, 8), wxRect(0, 0, 3, 3)};
    q.Insert(big, dst, BestAreaFit);
    EXPECT_EQ(Str(dst), Str({wxRect(0, 0, 8, 8)}));
    // The 8 x 8 leaves no area over and fills the bin; the size that no longer fits stays in the
    // input list, which is how a caller learns of it.
    EXPECT_EQ(Str(big), Str({wxRect(0, 0, 3, 3)}));
}

TEST(MaxRects, GreatestRect) {
    MaxRectsBinPack p(8, 8, false);
    p.PlaceRect(wxRect(0, 0, 4, 2));
    // The strip below has 8 x 6 = 48 cells, against 4 x 8 = 32 on the right.
    EXPECT_EQ(p.FindGreatestRect(), wxRect(0, 2, 8, 6));
}

// PlaceRect prunes only around the new pieces; it must give exactly the list
// that splitting every free rectangle and running the full prune gives.
TEST(MaxRects, PlacementMatchesFullPrune) {
    std::mt19937 rng(777);
    MaxRectsBinPack p(200, 200, false);
    for (int step = 0; step < 400; ++step) {
        // About one step in four frees a rectangle, so later placements meet a list that has been
        // merged as well as split.
        if (!p.usedRectangles.empty() && rng() % 4 == 0) {
            p.FreeRect(p.usedRectangles[rng() % p.usedRectangles.size()]);
            continue;
        }
        int s1 = 0, s2 = 0;
        const wxRect spot =
            p.ScoreRect(1 + rng() % 30, 1 + rng() % 30, static_cast<FreeRectChoiceHeuristic>(rng() % 5), s1, s2);
        if (spot.height == 0)
            continue;
        // The copy is taken before p places the spot, so both start from the same free list.
        MaxRectsBinPack ref = p;
        {
            // Counts only the rectangles present before the split. New pieces are appended behind
            // them and must not be split again; after an erase the next rectangle moves into slot
            // i, so i stays and the count drops.
            size_t left = ref.freeRectangles.size();
            for (size_t i = 0; i < left;) {
                const wxRect f = ref.freeRectangles[i];
                wxRect used = spot;
                if (ref.SplitFreeNode(f, used)) {
                    ref.freeRectangles.erase(ref.freeRectangles.begin() + static_cast<long>(i));
                    --left;
                } else {
                    ++i;
                }
            }
            ref.PruneFreeList();
        }
        p.PlaceRect(spot);
        ASSERT_EQ(Str(p.freeRectangles), Str(ref.freeRectangles)) << "step " << step;
    }
}

// Random placements and frees keep the packer's invariants.
TEST(MaxRects, RandomWorkloadKeepsInvariants) {
    std::mt19937 rng(12345);
    for (int h = 0; h <= 4; ++h) {
        // Heuristics 0, 2 and 4 run with rotation allowed, 1 and 3 without.
        MaxRectsBinPack p(128, 128, h % 2 == 0);
        for (int step = 0; step < 300; ++step) {
            if (!p.usedRectangles.empty() && rng() % 3 == 0) {
                const wxRect r = p.usedRectangles[rng() % p.usedRectangles.size()];
                p.FreeRect(r);
            } else {
                p.Insert(1 + rng() % 24, 1 + rng() % 24, static_cast<FreeRectChoiceHeuristic>(h));
            }
            for (size_t i = 0; i < p.usedRectangles.size(); ++i) {
                const wxRect& u = p.usedRectangles[i];
                ASSERT_TRUE(u.x >= 0 && u.y >= 0 && u.x + u.width <= 128 && u.y + u.height <= 128);
                for (size_t j = i + 1; j < p.usedRectangles.size(); ++j)
                    ASSERT_FALSE(Overlap(u, p.usedRectangles[j])) << "used overlap at step " << step;
                for (const wxRect& f : p.freeRectangles)
                    ASSERT_FALSE(Overlap(u, f)) << "free over used at step " << step;
            }
            // Containment works in one direction, so both orders of each pair are tested. Placing
            // prunes only around new pieces and depends on this rule holding after every step,
            // frees included.
            for (size_t i = 0; i < p.freeRectangles.size(); ++i)
                for (size_t j = 0; j < p.freeRectangles.size(); ++j)
                    if (i != j) {
                        ASSERT_FALSE(MaxRectsBinPack::IsContainedIn(p.freeRectangles[i], p.freeRectangles[j]));
                    }
        }
        // Free everything: every cell of the bin is free space again.
        while (!p.usedRectangles.empty())
            p.FreeRect(p.usedRectangles.back());
        // Free rectangles may overlap, so their areas cannot be added up; marking each cell of the
        // 128 x 128 grid shows whether any space was lost.
        std::vector<char> covered(128 * 128, 0);
        for (const wxRect& f : p.freeRectangles)
            for (int y = f.y; y < f.y + f.height; ++y)
                for (int x = f.x; x < f.x + f.width; ++x)
                    covered[y * 128 + x] = 1;
        int holes = 0;
        for (char c : covered)
            holes += c ? 0 : 1;
        EXPECT_EQ(holes, 0) << h;
    }
}

// Every placement and the final free list equal those of the previous
// algorithm, kept as a plain copy, on a fixed random workload per heuristic.
TEST(MaxRects, PlacementsMatchThePreviousAlgorithm) {
    for (bool rotations : {false, true}) {
        // ContactPoint is absent because PreviousPacker has no scoring for it.
        for (FreeRectChoiceHeuristic h : {BestShortSideFit, BestLongSideFit, BestAreaFit, BottomLeft}) {
            // Seeding anew gives each heuristic and rotation setting the same sequence of sizes.
            std::mt19937 rng(99);
            std::uniform_int_distribution<int> side(4, 64);
            MaxRectsBinPack pack(512, 512, rotations);
            maxrects_reference::PreviousPacker previous(512, 512, rotations);
            int placed = 0;
            // The sides average 34, so 1500 rectangles ask for about 1.7 million cells of the
            // 262144 available. The bin fills up, and refused requests are compared as well.
            for (int i = 0; i < 1500; ++i) {
                const int w = side(rng), hgt = side(rng);
                const wxRect got = pack.Insert(w, hgt, h);
                ASSERT_EQ(got, previous.Insert(w, hgt, h)) << "heuristic " << h << " rect " << i;
                placed += got.height != 0 ? 1 : 0;
            }
            // Guards against two packers that agree only because they place next to nothing.
            EXPECT_GT(placed, 100);
            EXPECT_EQ(Str(pack.freeRectangles), Str(previous.FreeRectangles())) << h;
        }
    }
}

}  // namespace
