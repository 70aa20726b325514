/*
 * Builds a small database of way points and checks the size that TPointSize computes for a
 * position. UpdateSizeSystem turns a list of objects into pairs of y and size sorted by y, and
 * GetCalculatedSize interpolates linearly between neighbours, extends the outer intervals past
 * both ends and answers 100 when there is no usable pair. The fixture makes the points, and its
 * build helper runs them through a new TPointSize. EaseLinear, the plain interpolation function,
 * is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/pointsize.h"
#include "data/schema/scene.h"

namespace {

// A database with just the way-point table (size and position) and one
// table without those fields.
class PointDb : public TBrennac {
public:
    PointDb() : TBrennac(new TTypeGroup(nullptr, -1, eGame, 0, -1), 207) {
        AllocFieldIdTable(1000);
        CreateTables(kTableIdLimit);
        auto* points = new TTypeGroup(this, 105, ePoints, 0, -1);
        points->ClearTypes(207, 207);
        points->AddType(TTypeData(TTPoint::PointSize, TYPE_INT, 0, -1));
        points->AddType(TTypeData(TTPoint::PointPosition, TYPE_POINT, 0, -1));
        AddTable(105, ePoints, L"ePoints", L"Point", L"Points", points, -1, false);
        // The only field of this table is not the size field, so its objects have nothing to give
        // to a size system.
        auto* other = new TTypeGroup(this, 142, eCurves, 0, -1);
        other->ClearTypes(207, 207);
        other->AddType(TTypeData(896, TYPE_INT, 0, -1));
        AddTable(142, eCurves, L"eCurves", L"Curve", L"Curves", other, -1, false);
    }
    void InitWithVersion(int) override {}

    // All points share x 17, while the tests ask at other x values such as -5 or 0: only y may
    // decide the size.
    TBrnObjRef point(int y, int size) {
        TBrnObjRef p = CreateObject(ePoints, TBrnObjRef(), -1, false);
        p.SetValue(TTPoint::PointPosition, wxPoint(17, y));
        p.SetValue(TTPoint::PointSize, size);
        return p;
    }
};

class PointSizeTest : public testing::Test {
protected:
    void SetUp() override {
        // The log level is shared by the whole process, so it is saved here and put back in
        // TearDown; otherwise later tests would run silenced.
        m_level = wxLog::loglevel;
        wxLog::loglevel = -1;  // the misuse cases log on purpose
    }
    void TearDown() override { wxLog::loglevel = m_level; }

    // Each call adds new points to the same database, but only those in its own list count, so
    // earlier builds do not affect the result.
    TPointSize build(const std::vector<std::pair<int, int>>& pairs) {
        TBList list;
        for (const auto& [y, size] : pairs)
            list.push_back(db.point(y, size), false);
        TPointSize system;
        system.UpdateSizeSystem(list);
        return system;
    }

    PointDb db;
    int m_level = 0;
};

TEST_F(PointSizeTest, InterpolatesAndExtendsLinearly) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> points;
        int y;
        float size;
    } cases[] = {
        {"between", {{100, 50}, {300, 100}}, 200, 75.0f},
        {"on the first", {{100, 50}, {300, 100}}, 100, 50.0f},
        {"on the last", {{100, 50}, {300, 100}}, 300, 100.0f},
        {"above the first", {{100, 50}, {300, 100}}, 0, 25.0f},
        {"below the last", {{100, 50}, {300, 100}}, 400, 125.0f},
        {"given out of order", {{300, 100}, {100, 50}}, 200, 75.0f},
        {"second interval", {{100, 50}, {200, 80}, {400, 100}}, 300, 90.0f},
        {"first interval", {{100, 50}, {200, 80}, {400, 100}}, 150, 65.0f},
        {"below three", {{100, 50}, {200, 80}, {400, 100}}, 600, 120.0f},
        {"above three", {{100, 50}, {200, 80}, {400, 100}}, 50, 35.0f},
        {"shrinking", {{0, 100}, {100, 0}}, 25, 75.0f},
        {"single pair", {{100, 40}}, -1000, 40.0f},
        {"single pair elsewhere", {{100, 40}}, 9999, 40.0f},
        {"none", {}, 200, 100.0f},
        {"sizes of -1 only", {{100, -1}, {300, -1}}, 200, 100.0f},
        {"size -1 skipped", {{100, 50}, {200, -1}, {300, 100}}, 200, 75.0f},
        {"equal y", {{100, 60}, {100, 60}, {300, 100}}, 100, 60.0f},
    };
    // Traced: 50 at y 100 and 100 at y 300 grow by 0.25 per unit, so y 400 gives 100 + 100 * 0.25
    // = 125 and y 0 gives 50 - 100 * 0.25 = 25. With three pairs the nearest interval sets the
    // slope: 0.1 below, so y 600 gives 120, and 0.3 above, so y 50 gives 35. Two pairs at one y
    // form an interval of no height, which must not end in a division by zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(build(c.points).GetCalculatedSize(wxPoint(-5, c.y)), c.size);
    }
}

TEST_F(PointSizeTest, PairsAreSortedAndCutToSixteenBits) {
    // 70000 does not fit in sixteen bits and wraps to 4464. Size -2 stays as a pair, as only -1
    // marks a point to skip.
    const TPointSize system = build({{300, 100}, {100, 70000}, {200, -2}});
    const std::vector<std::pair<int, int16_t>> expected{
        {100, static_cast<int16_t>(70000 - 65536)}, {200, -2}, {300, 100}};
    EXPECT_EQ(system.GetPairs(), expected);
}

TEST_F(PointSizeTest, EqualYTakesTheFirstSortedPair) {
    // Which of two pairs at the same y sorts first is not fixed; the answer
    // at that y is the size of the one that did.
    const TPointSize system = build({{100, 50}, {100, 70}});
    ASSERT_EQ(system.GetPairs().size(), 2u);
    EXPECT_FLOAT_EQ(system.GetCalculatedSize(wxPoint(0, 100)), static_cast<float>(system.GetPairs()[0].second));
}

TEST_F(PointSizeTest, RebuildReplacesAndClearEmpties) {
    TPointSize system = build({{100, 50}, {300, 100}});
    TBList other;
    other.push_back(db.point(0, 10), false);
    system.UpdateSizeSystem(other);
    // A single pair gives its size everywhere. Had the old pairs stayed, y 500 would extend them
    // to 150.
    EXPECT_FLOAT_EQ(system.GetCalculatedSize(wxPoint(0, 500)), 10.0f);
    system.ClearSizeSystem();
    EXPECT_TRUE(system.GetPairs().empty());
    EXPECT_FLOAT_EQ(system.GetCalculatedSize(wxPoint(0, 500)), 100.0f);
    EXPECT_FLOAT_EQ(TPointSize().GetCalculatedSize(wxPoint(3, 3)), 100.0f);
}

TEST_F(PointSizeTest, ObjectsWithoutASizeFieldAreSkipped) {
    TBList list;
    list.push_back(db.point(100, 50), false);
    list.push_back(db.CreateObject(eCurves, TBrnObjRef(), -1, false), false);
    list.push_back(TBrnObjRef(), true);  // an empty place in the list
    list.push_back(db.point(300, 100), false);
    TPointSize system;
    system.UpdateSizeSystem(list);
    // The curve and the empty place drop out without ending the loop, so the point after them
    // still counts and halfway between the two gives 75.
    EXPECT_EQ(system.GetPairs().size(), 2u);
    EXPECT_FLOAT_EQ(system.GetCalculatedSize(wxPoint(0, 200)), 75.0f);
}

TEST_F(PointSizeTest, FarApartPointsDoNotOverflow) {
    // The two y lie 4,000,000,000 apart, more than a 32-bit int holds, so their distance has to be
    // taken in a wider type. Halfway is 50, with a small tolerance for float rounding.
    const TPointSize system = build({{-2000000000, 0}, {2000000000, 100}});
    EXPECT_NEAR(system.GetCalculatedSize(wxPoint(0, 0)), 50.0f, 0.01f);
}

TEST(EaseLinearTest, Interpolates) {
    struct Case {
        float t, start, end, value;
    } cases[] = {
        {0.25f, 10, 20, 12.5f}, {0, 10, 20, 10}, {1, 10, 20, 20}, {2, 10, 20, 30}, {-1, 10, 20, 0}, {0.5f, 20, 10, 15},
    };
    // The factor is not limited to 0 to 1: 2 runs past the end, 10 + 2 * 10 = 30, and -1 runs back
    // before the start to 0. The end may also lie below the start.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EaseLinear(c.t, c.start, c.end), c.value);
}

}  // namespace
