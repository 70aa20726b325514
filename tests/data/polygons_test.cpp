/*
 * Checks the polygon list container and the geometry functions that work on polygons, polygon
 * lists, segments, rectangles and triangles. Small helpers build squares and lists and turn a list
 * back into plain vectors, so that results can be compared by value. Most tests walk a table of
 * cases and name the current one with SCOPED_TRACE, which makes a failure inside the loop
 * traceable to its row. The expected values pin down edge behaviour: inclusive bounds, truncation,
 * which match wins, and what output arguments hold after a miss. The tests share no state apart
 * from the global log level, which one of them changes and puts back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/polygons.h"

namespace {

using Poly = std::vector<wxPoint>;

// Stands between two polygons in a packed point list. Both coordinates have to match: {-10000, 0}
// is an ordinary vertex.
const wxPoint kSep(-10000, -10000);

// Corners start at (x, y) and go along x first, so square(0, 0, 10) is (0,0), (10,0), (10,10),
// (0,10). Expected vertex indices and segment numbers below depend on this order, with the side x
// = 0 as the closing edge.
Poly square(int x, int y, int side) { return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}; }

// The source polygons are usually temporaries that die after the call, so this relies on push_back
// storing its own copy of a polygon passed by reference.
TPolygonList listOf(const std::vector<Poly>& polygons) {
    TPolygonList list;
    for (const Poly& p : polygons)
        list.push_back(p);
    return list;
}

// Copies the polygons themselves, because the list hands out pointers and comparing those would
// compare addresses.
std::vector<Poly> contents(const TPolygonList& list) {
    std::vector<Poly> out;
    for (const Poly* p : list)
        out.push_back(*p);
    return out;
}

// ---------------------------------------------------------------------------
// TPolygonList

TEST(TPolygonListTest, OwnsAndCopiesItsPolygons) {
    TPolygonList a;
    // Passing a pointer gives the polygon to the list, so the test never deletes it.
    a.push_back(new Poly{{1, 1}, {2, 2}});
    a.push_back(square(0, 0, 5));
    ASSERT_EQ(a.size(), 2u);

    TPolygonList b(a);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(b[0], a[0]);  // deep copy, not shared pointers
    EXPECT_EQ(contents(b), contents(a));

    TPolygonList c;
    // The target already holds a polygon, so the assignment must replace the old content, not
    // append to it: two polygons are expected afterwards, not three.
    c.push_back(square(9, 9, 1));
    c = a;
    EXPECT_EQ(contents(c), contents(a));
    EXPECT_NE(c[1], a[1]);

    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(contents(b).size(), 2u);  // copies survive the original
}

TEST(TPolygonListTest, SelfAssignmentKeepsThePolygons) {
    TPolygonList a = listOf({square(0, 0, 5), square(1, 1, 2)});
    // Taken by value before the assignment. An assignment that clears its target before copying
    // would empty the source too, and only an independent copy can show that.
    const std::vector<Poly> before = contents(a);
    // The reference makes this a self-assignment without writing a = a, which compilers may warn
    // about.
    TPolygonList& alias = a;
    a = alias;
    EXPECT_EQ(contents(a), before);
}

TEST(TPolygonListTest, EraseDeletesAndPopBackHandsOver) {
    TPolygonList a = listOf({square(0, 0, 1), square(5, 5, 1), square(9, 9, 1)});
    // erase returns the iterator to the polygon after the removed one. As the first of three goes,
    // that is the new a[0], the square at (5, 5).
    auto next = a.erase(a.begin());
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(*next, a[0]);
    EXPECT_EQ((*a[0])[0], wxPoint(5, 5));

    // The pointer has to be fetched before pop_back, which removes the entry without deleting the
    // polygon. Afterwards the list no longer knows it.
    Poly* last = a.back();
    a.pop_back();
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ((*last)[0], wxPoint(9, 9));
    delete last;  // pop_back handed the polygon over

    // A null pointer is ignored and does not become an entry, so code that walks the list can
    // dereference each element.
    a.push_back(static_cast<Poly*>(nullptr));
    EXPECT_EQ(a.size(), 1u);
}

TEST(TPolygonListTest, AtIsCheckedAndIteratorsWalkInOrder) {
    // The log level is static and would stay changed for later tests. Only EXPECT checks stand
    // before the restore, since a failing ASSERT would return early and skip it.
    const int level = wxLog::loglevel;
    wxLog::loglevel = -1;  // the misses log on purpose
    TPolygonList a = listOf({square(0, 0, 1), square(7, 7, 1)});
    EXPECT_EQ(a.at(1), a[1]);
    // One past the end and a negative index both give null, where operator[] has no such check to
    // rely on here.
    EXPECT_EQ(a.at(2), nullptr);
    EXPECT_EQ(a.at(-1), nullptr);
    EXPECT_EQ(a.front(), a[0]);
    std::vector<int> firstX;
    // The iterator yields a pointer to a polygon, hence the double dereference. Backwards, the
    // first x values are 7 and then 0.
    for (auto it = a.rbegin(); it != a.rend(); ++it)
        firstX.push_back((**it)[0].x);
    EXPECT_EQ(firstX, (std::vector<int>{7, 0}));
    wxLog::loglevel = level;
}

// ---------------------------------------------------------------------------
// packing

struct UnpackCase {
    const char* name;
    Poly packed;
    // Compared even when legal is false, because an illegal list is still split completely.
    std::vector<Poly> polygons;
    // The expected return value. It is false as soon as a polygon has one or two points; empty
    // stretches between separators are dropped and do not count against it.
    bool legal;
};

TEST(PolygonPackingTest, UnpackSplitsAtSeparators) {
    const UnpackCase cases[] = {
        {"two triangles",
         {{0, 0}, {10, 0}, {10, 10}, kSep, {20, 20}, {30, 20}, {30, 30}},
         {{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 20}, {30, 30}}},
         true},
        {"one-point polygon is illegal but kept",
         {{0, 0}, kSep, {5, 5}, {6, 6}, {7, 7}},
         {{{0, 0}}, {{5, 5}, {6, 6}, {7, 7}}},
         false},
        {"two-point polygon is illegal", {{0, 0}, {1, 1}}, {{{0, 0}, {1, 1}}}, false},
        {"separators only", {kSep, kSep, kSep}, {}, true},
        {"empty list", {}, {}, true},
        {"leading, doubled and trailing separators",
         {kSep, {0, 0}, {1, 0}, {1, 1}, kSep, kSep, {5, 5}, {6, 5}, {6, 6}, kSep},
         {{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 5}, {6, 6}}},
         true},
        {"half a separator is a point", {{-10000, 0}, {1, 0}, {1, 1}}, {{{-10000, 0}, {1, 0}, {1, 1}}}, true},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPolygonList list = listOf({square(100, 100, 3)});  // emptied first
        EXPECT_EQ(CreatePolygonsFromPointList(c.packed, list), c.legal);
        EXPECT_EQ(contents(list), c.polygons);
    }
}

TEST(PolygonPackingTest, PackSkipsEmptyPolygonsAndRoundTrips) {
    const Poly tri{{0, 0}, {10, 0}, {10, 10}};
    const Poly sq = square(20, 20, 5);
    // Empty polygons stand at the front and in the middle, the places where a careless packer
    // would write a leading or a doubled separator. The result is 3 + 1 + 4 = 8 points.
    const TPolygonList list = listOf({Poly{}, tri, Poly{}, sq});
    Poly packed{{99, 99}};  // emptied first
    CreatePointListFromPolygons(list, packed);
    Poly expected = tri;
    expected.push_back(kSep);
    expected.insert(expected.end(), sq.begin(), sq.end());
    EXPECT_EQ(packed, expected);

    TPolygonList back;
    // The round trip brings back two polygons, not four: empty ones leave no trace in the packed
    // form.
    EXPECT_TRUE(CreatePolygonsFromPointList(packed, back));
    EXPECT_EQ(contents(back), (std::vector<Poly>{tri, sq}));

    CreatePointListFromPolygons(TPolygonList(), packed);
    EXPECT_TRUE(packed.empty());
}

TEST(PolygonPackingTest, AbsolutePointNumbers) {
    // Only the sizes 3, 4 and 5 matter, so the points keep their default values. Each polygon
    // before the wanted one adds its points plus one separator: polygon 2, point 1 is (3 + 1) + (4
    // + 1) + 1 = 10. With all three counted the base is 12 + 3 = 15, and a point number of 2 makes
    // it 17.
    const TPolygonList list = listOf({Poly(3), Poly(4), Poly(5)});
    struct Case {
        int polygon, point, expected;
    } cases[] = {
        {0, 0, 0},
        {0, 2, 2},
        {1, 0, 4},
        {1, 3, 7},
        {2, 1, 10},
        // negative or past the end: every polygon counts
        {3, 0, 15},
        {-1, 2, 17},
        {100, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polygon << "/" << c.point);
        EXPECT_EQ(GetAbsolutePointNr(list, c.polygon, c.point), c.expected);
    }
    // The index is the position in the packed list.
    Poly packed;
    // The square takes places 0 to 3 and the separator 4, so point 2 of the second polygon is
    // packed[5 + 2].
    const TPolygonList real = listOf({square(0, 0, 1), {{5, 5}, {6, 6}, {7, 5}}});
    CreatePointListFromPolygons(real, packed);
    EXPECT_EQ(packed[static_cast<size_t>(GetAbsolutePointNr(real, 1, 2))], wxPoint(7, 5));
}

TEST(PolygonPackingTest, PointFromPolygonChecksBothIndices) {
    // An index outside its range, polygon or point, gives (-1, -1). Point 4 of the four-cornered
    // square is the first one past the end.
    const TPolygonList list = listOf({square(0, 0, 10), {{5, 6}, {7, 8}, {9, 1}}});
    struct Case {
        int polygon, point;
        wxPoint expected;
    } cases[] = {
        {0, 2, {10, 10}},  {1, 0, {5, 6}},   {1, 2, {9, 1}},    {2, 0, {-1, -1}},
        {-1, 0, {-1, -1}}, {0, 4, {-1, -1}}, {0, -1, {-1, -1}}, {1, 3, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polygon << "/" << c.point);
        EXPECT_EQ(GetPointFromPolygon(list, c.polygon, c.point), c.expected);
    }
}

// ---------------------------------------------------------------------------
// bounding boxes

TEST(PolygonBoxTest, BoundingBoxes) {
    // A list without polygons, a list with only an empty polygon and an empty polygon itself all
    // give the zero rectangle.
    EXPECT_EQ(GetBoundingBox(TPolygonList()), wxRect(0, 0, 0, 0));
    EXPECT_EQ(GetBoundingBox(listOf({Poly{}})), wxRect(0, 0, 0, 0));
    EXPECT_EQ(GetBoundingBox(Poly{}), wxRect(0, 0, 0, 0));
    // Width and height count the points covered, so they are max - min + 1 and a single point is 1
    // by 1.
    EXPECT_EQ(GetBoundingBox(Poly{{4, -3}}), wxRect(4, -3, 1, 1));
    // x runs from -2 to 10, which gives width 13, and y from -1 to 8, which gives height 10.
    EXPECT_EQ(GetBoundingBox(Poly{{10, 5}, {-2, 8}, {3, -1}}), wxRect(-2, -1, 13, 10));
    // The box spans all polygons: x from -3 to 12 is 16 wide, y from 0 to 20 is 21 high.
    EXPECT_EQ(GetBoundingBox(listOf({Poly{}, {{10, 5}, {12, 6}, {11, 7}}, {{-3, 20}, {0, 0}, {1, 1}}})),
              wxRect(-3, 0, 16, 21));
}

// ---------------------------------------------------------------------------
// inside tests

struct InsideCase {
    wxPoint point;
    bool inside;
};

TEST(PolygonInsideTest, SquareBoundaryCountsAsOutside) {
    // For a side of 10 only coordinates 1 to 9 on both axes are inside; edges and corners belong
    // to the outside.
    const Poly sq = square(0, 0, 10);
    const InsideCase cases[] = {
        {{5, 5}, true},   {{1, 1}, true},   {{9, 9}, true},   {{5, 0}, false},   {{5, 10}, false},
        {{0, 5}, false},  {{10, 5}, false}, {{0, 0}, false},  {{10, 10}, false}, {{-1, 5}, false},
        {{11, 5}, false}, {{5, -1}, false}, {{5, 11}, false},
    };
    for (const InsideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(IsPointInsidePolygon(c.point, sq), c.inside);
    }
}

TEST(PolygonInsideTest, ScanlineThroughVertices) {
    // A diamond: the scanline y = 10 passes through the side vertices, which
    // are passed through (counted once); y = 0 and y = 20 touch the tips,
    // where the boundary turns back (counted twice).
    const Poly diamond{{10, 0}, {20, 10}, {10, 20}, {0, 10}};
    // A concave shape whose notch vertex (10, 10) turns back on the scanline.
    const Poly notch{{0, 0}, {20, 0}, {20, 20}, {10, 10}, {0, 20}};
    // On y = 10 the points x = 1 to 19 are inside. Both side vertices and both tips are boundary
    // points, so they are outside.
    const InsideCase diamondCases[] = {
        {{10, 10}, true}, {{1, 10}, true},   {{19, 10}, true},  {{0, 10}, false},  {{20, 10}, false},
        {{10, 0}, false}, {{10, 20}, false}, {{25, 10}, false}, {{-5, 10}, false},
    };
    for (const InsideCase& c : diamondCases) {
        SCOPED_TRACE(testing::Message() << "diamond " << c.point.x << "," << c.point.y);
        EXPECT_EQ(IsPointInsidePolygon(c.point, diamond), c.inside);
    }
    // At y = 15 the left arm reaches from x = 0 to the slanted edge at x = 5, so (3, 15) is inside
    // and (5, 15) is on the boundary. (10, 15) lies in the open notch, and the notch vertex itself
    // counts as boundary.
    const InsideCase notchCases[] = {
        {{5, 10}, true}, {{15, 10}, true}, {{10, 10}, false}, {{10, 15}, false},
        {{3, 15}, true}, {{5, 15}, false}, {{10, 5}, true},   {{25, 10}, false},
    };
    for (const InsideCase& c : notchCases) {
        SCOPED_TRACE(testing::Message() << "notch " << c.point.x << "," << c.point.y);
        EXPECT_EQ(IsPointInsidePolygon(c.point, notch), c.inside);
    }
}

TEST(PolygonInsideTest, TooFewVerticesContainNothing) {
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(0, 0), Poly{}));
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(1, 1), Poly{{1, 1}}));
    // The point lies exactly on the line between the two vertices and is still not inside, as
    // fewer than three vertices enclose no area.
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(1, 1), Poly{{0, 0}, {2, 2}}));
}

TEST(PolygonInsideTest, InnerPolygonCutsAHole) {
    // Nesting works by parity: a point within an odd number of polygons is inside. Here (10, 10)
    // is within one and counts, (50, 50) is within two and does not. In the island list (50, 50)
    // is within three and counts again.
    const TPolygonList withHole = listOf({square(0, 0, 100), square(25, 25, 50)});
    const TPolygonList twoHoles = listOf({square(0, 0, 100), square(10, 10, 20), square(60, 60, 20)});
    // An island inside the hole is walkable again.
    const TPolygonList island = listOf({square(0, 0, 100), square(20, 20, 60), square(40, 40, 20)});
    const InsideCase holeCases[] = {
        {{10, 10}, true}, {{90, 50}, true}, {{50, 50}, false}, {{30, 30}, false}, {{150, 50}, false},
    };
    for (const InsideCase& c : holeCases) {
        SCOPED_TRACE(testing::Message() << "hole " << c.point.x << "," << c.point.y);
        EXPECT_EQ(IsPointInsidePolygon(c.point, withHole), c.inside);
    }
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(20, 20), twoHoles));
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(70, 70), twoHoles));
    EXPECT_TRUE(IsPointInsidePolygon(wxPoint(50, 20), twoHoles));
    EXPECT_TRUE(IsPointInsidePolygon(wxPoint(10, 10), island));
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(30, 30), island));
    EXPECT_TRUE(IsPointInsidePolygon(wxPoint(50, 50), island));
    EXPECT_FALSE(IsPointInsidePolygon(wxPoint(50, 50), TPolygonList()));
}

// ---------------------------------------------------------------------------
// vertex and edge picking

TEST(PolygonPickTest, VertexSquareIncludesBothBounds) {
    // With the arguments 8 and 4 the square around a vertex reaches four units to each side,
    // limits included: 96 and 104 hit the vertex at 100, while 95 and 105 miss it.
    const Poly p{{100, 100}, {200, 100}, {150, 200}};
    struct Case {
        wxPoint point;
        int index;
    } cases[] = {
        {{100, 100}, 0},  {{96, 96}, 0},  {{104, 104}, 0}, {{95, 100}, -1},
        {{100, 105}, -1}, {{204, 96}, 1}, {{150, 204}, 2}, {{150, 150}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(GetPointAt(c.point, p, 8, 4), c.index);
    }
    // The first vertex in order wins when squares overlap.
    EXPECT_EQ(GetPointAt(wxPoint(5, 5), Poly{{0, 0}, {4, 4}, {5, 5}}, 20, 10), 0);

    const TPolygonList list = listOf({square(0, 0, 10), p});
    // -7 is no possible index, so it shows whether a call wrote to the output arguments.
    int polygon = -7, index = -7;
    // (152, 198) is two units off (150, 200) on both axes, which is vertex 2 of the second
    // polygon.
    EXPECT_TRUE(GetPointAt(wxPoint(152, 198), list, polygon, index, 8, 4));
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(index, 2);
    // Set again because the hit above overwrote both. A miss must leave the two arguments
    // untouched.
    polygon = index = -7;
    EXPECT_FALSE(GetPointAt(wxPoint(50, 50), list, polygon, index, 8, 4));
    EXPECT_EQ(polygon, -7);
    EXPECT_EQ(index, -7);
}

TEST(PolygonPickTest, SegmentHits) {
    // Edges are numbered from 1, so edge n starts at vertex n - 1. The projection follows an axis
    // and is not perpendicular: on the diagonal closing edge (50, 51) keeps its y and lands on
    // (51, 51), one unit away, which is a hit.
    const Poly tri{{0, 0}, {100, 0}, {100, 100}};
    struct Case {
        wxPoint point;
        bool hit;
        int segment;
        wxPoint projected;
    } cases[] = {
        {{50, 1}, true, 1, {50, 0}},     {{50, -1}, true, 1, {50, 0}},
        {{100, 0}, true, 2, {100, 0}},  // t = 1 excluded on edge 1, t = 0 taken on edge 2
        {{101, 50}, true, 2, {100, 50}}, {{50, 51}, true, 3, {51, 51}},  // closing edge: segment is the vertex count
        {{0, 0}, true, 1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        int segment = -1;
        wxPoint projected(-9, -9);
        EXPECT_EQ(GetSegmentAt(c.point, tri, segment, projected), c.hit);
        EXPECT_EQ(segment, c.segment);
        EXPECT_EQ(projected, c.projected);
    }
    int segment = -5;
    wxPoint projected(-9, -9);
    // Two units from edge 1 is already too far. A miss leaves segment alone but may still have
    // changed projected, so callers have to go by the return value.
    EXPECT_FALSE(GetSegmentAt(wxPoint(50, 2), tri, segment, projected));
    EXPECT_EQ(segment, -5);
    // projected comes from the last edge examined: the closing edge at y = 2.
    EXPECT_EQ(projected, wxPoint(2, 2));
    // Without vertices there is no edge to examine, so projected keeps the value of the previous
    // call.
    EXPECT_FALSE(GetSegmentAt(wxPoint(1, 1), Poly{}, segment, projected));
    EXPECT_EQ(projected, wxPoint(2, 2));
}

TEST(PolygonPickTest, SegmentTruncatesTowardZero) {
    // A shallow edge: at x = 50 it lies at y = 0.5, truncated to 0; the
    // distance |2 - 0.5| = 1.5 truncates to 1 and hits, |3 - 0.5| does not.
    const Poly edge{{0, 0}, {100, 1}, {0, 50}};
    int segment = 0;
    wxPoint projected;
    EXPECT_TRUE(GetSegmentAt(wxPoint(50, 2), edge, segment, projected));
    EXPECT_EQ(segment, 1);
    EXPECT_EQ(projected, wxPoint(50, 0));
    // The distance 2.5 truncates to 2, which is no longer a hit. The closing edge of a two-vertex
    // polygon runs back along the same line and misses as well.
    EXPECT_FALSE(GetSegmentAt(wxPoint(50, 3), Poly{{0, 0}, {100, 1}}, segment, projected));
}

TEST(PolygonPickTest, RepeatedVertexIsNeverHit) {
    // The edge between two equal vertices has no direction.
    const Poly p{{10, 10}, {10, 10}, {50, 10}};
    int segment = -1;
    wxPoint projected;
    // Edge 1 joins the two equal vertices and cannot be hit, yet it keeps its number: the edge to
    // (50, 10) is still segment 2.
    EXPECT_TRUE(GetSegmentAt(wxPoint(30, 11), p, segment, projected));
    EXPECT_EQ(segment, 2);
    EXPECT_EQ(projected, wxPoint(30, 10));
    const Poly single{{7, 7}};
    // The only edge leads from the vertex back to itself. Even a point exactly on it is a miss,
    // but projected is set to the vertex.
    EXPECT_FALSE(GetSegmentAt(wxPoint(7, 7), single, segment, projected));
    EXPECT_EQ(projected, wxPoint(7, 7));
}

TEST(PolygonPickTest, SegmentInList) {
    const TPolygonList list = listOf({square(0, 0, 10), square(100, 100, 10)});
    int polygon = -1, segment = -1;
    wxPoint projected;
    // The point is one unit beyond the side y = 110 of the second square, which is its third edge,
    // from (110, 110) to (100, 110).
    EXPECT_TRUE(GetSegmentAt(wxPoint(105, 111), list, polygon, segment, projected));
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(segment, 3);
    EXPECT_EQ(projected, wxPoint(105, 110));
    // Unlike GetPointAt, a miss here does change polygon: it ends up as the number of polygons,
    // which is not a valid index.
    EXPECT_FALSE(GetSegmentAt(wxPoint(50, 50), list, polygon, segment, projected));
    EXPECT_EQ(polygon, 2);  // all polygons examined
}

// ---------------------------------------------------------------------------
// segments

TEST(PolygonSegmentTest, LinesCut) {
    // Endpoints belong to the segments, so touching counts as a cut. Parallel segments never cut,
    // even when they lie on one line and overlap. In the far cases the products reach 200000 *
    // 200000 = 40,000,000,000, well above the 32-bit limit of 2,147,483,647.
    struct Case {
        wxPoint a, b, c, d;
        bool cut;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},   // crossing
        {{0, 0}, {10, 0}, {10, 0}, {20, 5}, true},    // shared endpoint
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, false},    // collinear overlap
        {{0, 0}, {10, 0}, {5, 0}, {5, 10}, true},     // T touching
        {{0, 0}, {10, 0}, {5, 1}, {5, 10}, false},    // T short of the line
        {{0, 0}, {10, 0}, {20, -5}, {20, 5}, false},  // beyond the end
        {{0, 0}, {10, 10}, {0, 1}, {10, 11}, false},  // parallel
        // far coordinates whose cross products leave the int range
        {{-100000, 0}, {100000, 0}, {0, -100000}, {0, 100000}, true},
        {{-100000, 5}, {100000, 5}, {200000, -100000}, {200000, 100000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " " << c.c.x << "," << c.c.y);
        EXPECT_EQ(LinesCut(c.a, c.b, c.c, c.d), c.cut);
        // Swapping the two segments must not change the answer.
        EXPECT_EQ(LinesCut(c.c, c.d, c.a, c.b), c.cut);
    }
}

TEST(PolygonSegmentTest, LineCutsAndCounts) {
    const Poly sq = square(0, 0, 10);
    struct Case {
        wxPoint from, to;
        bool cuts;
        int count;
    } cases[] = {
        {{5, 5}, {6, 6}, false, 0},      // inside
        {{5, 5}, {15, 5}, true, 1},      // leaves through one edge
        {{-5, 5}, {15, 5}, true, 2},     // crosses through
        {{-5, -5}, {15, 15}, true, 4},   // through two corners: each touches two edges
        {{-5, 20}, {15, 20}, false, 0},  // passes by
        {{-5, 0}, {15, 0}, true, 2},     // along an edge: only the two side edges count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " " << c.to.x << "," << c.to.y);
        EXPECT_EQ(LineCuts(c.from, c.to, sq), c.cuts);
        // The count is per edge, not per crossing point, so a corner counts for both edges that
        // meet there.
        EXPECT_EQ(GetNumCuts(c.from, c.to, sq), c.count);
    }
    // The closing edge counts.
    EXPECT_TRUE(LineCuts(wxPoint(-5, 5), wxPoint(5, 5), sq));
    EXPECT_EQ(GetNumCuts(wxPoint(-5, 5), wxPoint(5, 5), sq), 1);
    EXPECT_FALSE(LineCuts(wxPoint(0, 0), wxPoint(9, 9), Poly{}));
    // GetNumCuts reports 0 for a polygon of two vertices although LineCuts finds a cut on the same
    // input. Below three vertices a count of 0 therefore does not mean that nothing is cut.
    EXPECT_EQ(GetNumCuts(wxPoint(-5, 0), wxPoint(5, 0), Poly{{0, -5}, {0, 5}}), 0);
    EXPECT_TRUE(LineCuts(wxPoint(-5, 0), wxPoint(5, 0), Poly{{0, -5}, {0, 5}}));

    const TPolygonList list = listOf({square(100, 100, 10), sq});
    // One cut polygon is enough: the line misses the first square and leaves the second at (5,
    // 10).
    EXPECT_TRUE(LineCuts(wxPoint(5, 5), wxPoint(5, 50), list));
    EXPECT_FALSE(LineCuts(wxPoint(5, 5), wxPoint(6, 6), list));
}

TEST(PolygonSegmentTest, PointOnLineIsABoxTest) {
    // Only the box spanned by the two ends is tested, in whichever order they come. A true result
    // means "on the line" only for a point already known to be collinear.
    EXPECT_TRUE(PointOnLine(wxPoint(0, 0), wxPoint(10, 10), wxPoint(5, 5)));
    EXPECT_TRUE(PointOnLine(wxPoint(10, 10), wxPoint(0, 0), wxPoint(2, 8)));  // off the line, in the box
    EXPECT_TRUE(PointOnLine(wxPoint(0, 0), wxPoint(10, 10), wxPoint(10, 0)));
    EXPECT_FALSE(PointOnLine(wxPoint(0, 0), wxPoint(10, 10), wxPoint(11, 5)));
    // The box of a horizontal segment has no height, so one unit off is outside.
    EXPECT_FALSE(PointOnLine(wxPoint(0, 0), wxPoint(10, 0), wxPoint(5, 1)));
}

TEST(PolygonSegmentTest, Rotation) {
    // The sign is that of the cross product (b - a) x (c - a): the first case gives 10 * 10 - 0 =
    // 100, hence 1, and swapping b and c turns it into -1. Collinear points give 0, wherever c
    // lies on the line. The last case reaches 120000 * 60000 = 7,200,000,000.
    struct Case {
        wxPoint a, b, c;
        int expected;
    } cases[] = {
        {{0, 0}, {10, 0}, {0, 10}, 1}, {{0, 0}, {0, 10}, {10, 0}, -1},           {{0, 0}, {10, 0}, {20, 0}, 0},
        {{0, 0}, {10, 10}, {5, 5}, 0}, {{-60000, 0}, {60000, 0}, {0, 60000}, 1},  // products beyond the int range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c.x << "," << c.c.y);
        EXPECT_EQ(Rotation(c.a, c.b, c.c), c.expected);
    }
}

TEST(PolygonSegmentTest, MapPointToLine) {
    // Here the projection is perpendicular, unlike in GetSegmentAt. For the line from (10, 10) to
    // (0, 0) and the point (0, 3), s = (100 + 70) / 200 = 0.85 and the offset -8.5 becomes -8,
    // which gives 10 - 8 = 2. Counted from the other end, the offset 1.5 would become 1, so the
    // order of a and b matters.
    struct Case {
        wxPoint a, b, point, expected;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, 7}, {5, 0}},   {{0, 0}, {10, 0}, {-5, 3}, {-5, 0}},  // beyond a: the line is infinite
        {{0, 0}, {10, 10}, {10, 0}, {5, 5}}, {{0, 0}, {0, 4}, {7, 2}, {0, 2}},
        {{10, 10}, {0, 0}, {0, 3}, {2, 2}},  // s·d = (-8.5, -8.5) truncates toward zero
        {{4, 4}, {4, 4}, {9, 9}, {4, 4}},    // no line: a itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(MapPointToLine(c.a, c.b, c.point), c.expected);
    }
}

// ---------------------------------------------------------------------------
// vectors and triangles

TEST(PolygonVectorTest, DotProduct) {
    EXPECT_DOUBLE_EQ(GetDotProduct(wxRealPoint(1.5f, 2.0f), wxRealPoint(4.0f, -1.0f)), 4.0);
    EXPECT_DOUBLE_EQ(GetDotProduct(wxRealPoint(), wxRealPoint(3.0f, 3.0f)), 0.0);
    // Computed in float: 0.1f * 0.1f rounds to a float before widening.
    EXPECT_EQ(GetDotProduct(wxRealPoint(0.1f, 0.0f), wxRealPoint(0.1f, 0.0f)), static_cast<double>(0.1f * 0.1f));
}

TEST(PolygonVectorTest, GetAngle) {
    // Angles grow counter-clockwise on a screen whose y axis points down, so (0, -1) is 90. The
    // acute angle is cut to whole degrees first and then placed in its quadrant: the diagonal
    // yields 44, which leads to 180 - 44 = 136, 180 + 44 = 224 and 360 - 44 = 316. A zero vector
    // gives 270.
    struct Case {
        float dx, dy;
        int angle;
    } cases[] = {
        {1, 0, 0},      {0, -1, 90},     {-1, 0, 180}, {0, 1, 270},       {0, 0, 270},   {1, -1, 44},
        {-1, -1, 136},  {-1, 1, 224},    {1, 1, 316},  {10, -1, 5},       {-10, 1, 185}, {1, -1000, 89},
        {1, 1000, 271}, {-1, 1000, 269}, {0.5f, 0, 0}, {-0.001f, 0, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(GetAngle(c.dx, c.dy), c.angle);
    }
    // A NaN in either component gives 0.
    EXPECT_EQ(GetAngle(NAN, 1.0f), 0);
    EXPECT_EQ(GetAngle(1.0f, NAN), 0);
    // For an infinite component only the range is fixed, 0 up to but not including 360.
    const int far = GetAngle(INFINITY, -1.0f);
    EXPECT_GE(far, 0);
    EXPECT_LT(far, 360);
}

TEST(PolygonVectorTest, PointInTriangleIncludesTheBoundary) {
    brntri::Point p0(0, 0), p1(100, 0), p2(0, 100);
    // The triangle refers to its points by address, so they have to outlive it.
    brntri::Triangle tri(&p0, &p1, &p2);
    // The doubled area is computed by the first PointInTriangle call and kept in the triangle, so
    // a new triangle has none yet.
    EXPECT_FALSE(tri.HasDoubledArea());
    struct Case {
        wxPoint point;
        bool inside;
    } cases[] = {
        {{10, 10}, true},  {{0, 0}, true},    {{50, 0}, true},   {{0, 50}, true},     {{50, 50}, true},
        {{51, 50}, false}, {{-1, 10}, false}, {{10, -1}, false}, {{100, 100}, false}, {{100, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(PointInTriangle(tri, c.point), c.inside);
    }
    EXPECT_TRUE(tri.HasDoubledArea());
    // Twice the area of a right triangle with legs of 100 is 100 * 100.
    EXPECT_EQ(tri.GetDoubledArea(), 10000.0);

    // Clockwise order gives a negative area and the same answers.
    brntri::Triangle reversed(&p0, &p2, &p1);
    EXPECT_TRUE(PointInTriangle(reversed, wxPoint(10, 10)));
    // 60 + 60 exceeds 100, so the point is beyond the slanted side. The negative sign of the area
    // must cancel out for both answers to hold.
    EXPECT_FALSE(PointInTriangle(reversed, wxPoint(60, 60)));
    EXPECT_EQ(reversed.GetDoubledArea(), -10000.0);
}

TEST(PolygonVectorTest, PointInTriangleKeepsTheFirstArea) {
    brntri::Point p0(0, 0), p1(10, 0), p2(0, 10);
    brntri::Triangle tri(&p0, &p1, &p2);
    EXPECT_TRUE(PointInTriangle(tri, wxPoint(2, 2)));
    // The area stays as computed on the first test: a stale area after the
    // points move shows that it was kept, not recomputed.
    p1.x = 20;
    p2.y = 20;
    // The moved points would give 20 * 20 = 400, but the first value of 10 * 10 stays. After
    // moving points, a new Triangle is needed for correct answers.
    EXPECT_EQ(tri.GetDoubledArea(), 100.0);
    // With the area of 400 the shares would be 0.1 and 0.6 and the point would be inside; the kept
    // area pushes b above 1.
    EXPECT_FALSE(PointInTriangle(tri, wxPoint(12, 2)));  // a = 40/100, b = 240/100
}

TEST(PolygonVectorTest, DegenerateTrianglesHoldNothing) {
    brntri::Point a(0, 0), b(10, 10), c(20, 20), tiny(0.4, 0);
    brntri::Triangle line(&a, &b, &c);
    // Collinear corners have zero area, which cannot serve as a divisor, so the answer is false
    // even at a corner. A proper triangle includes its corners.
    EXPECT_FALSE(PointInTriangle(line, wxPoint(10, 10)));
    EXPECT_FALSE(PointInTriangle(line, wxPoint(0, 0)));
    brntri::Point t1(0, 1);
    brntri::Triangle sliver(&a, &tiny, &t1);  // doubled area 0.4 truncates to 0
    EXPECT_FALSE(PointInTriangle(sliver, wxPoint(0, 0)));
    // A missing corner makes each point count as outside.
    brntri::Triangle missing(&a, nullptr, &c);
    EXPECT_FALSE(PointInTriangle(missing, wxPoint(0, 0)));
    // Valid corner numbers are 0 to 2; others give null.
    EXPECT_EQ(missing.GetPoint(3), nullptr);
    EXPECT_EQ(missing.GetPoint(-1), nullptr);
}

TEST(PolygonVectorTest, RectHit) {
    // A rectangle is hit from x up to and including x + width, and likewise in y. So (10, 10)
    // still belongs to the first, (15, 15) to the second, and the zero-sized one holds its own
    // corner. Where rectangles overlap, the lowest index wins.
    const std::vector<wxRect> rects{{0, 0, 10, 10}, {5, 5, 10, 10}, {100, 100, 0, 0}};
    struct Case {
        wxPoint point;
        int index;
    } cases[] = {
        {{0, 0}, 0}, {{10, 10}, 0}, {{11, 11}, 1}, {{15, 15}, 1}, {{16, 15}, -1}, {{100, 100}, 2}, {{-1, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(RectHit(c.point, rects), c.index);
    }
    EXPECT_EQ(RectHit(wxPoint(0, 0), {}), -1);
}

}  // namespace
