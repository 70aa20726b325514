#include "data/schema/tabletypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "data/schema/brennacgame.h"

namespace {

// A group of a scratch database (the field map belongs to the database, so
// the declarations below must not touch a database other tests use).
class FieldRowsTest : public ::testing::Test {
protected:
    TBrennacGame db;
    std::unique_ptr<TTypeGroup> group{new TTypeGroup(&db, 209, eTexts, eSaveGameNo, -1, -1, -1, -1)};

    // By a walk of the list: the field map entry of a field that a new
    // declaration left out stays as it was until the database invalidates it.
    const TTypeData* field(int id) const {
        for (const TTypeData* t : group->GetTypes())
            if (t->GetDescription() == id)
                return t;
        return nullptr;
    }
};

// Rows in the three shapes a field list uses; ids are free schema names.
const TFieldRow kRows[] = {
    //  id   kind         link         vIn  vOut  savegame       sgIn sgOut
    {210, TYPE_INT, eAnyTable, -1, -1, eSaveGameNo, -1, -1},          // always there
    {211, TYPE_STRING, eAnyTable, 23, 165, eSaveGameNo, -1, -1},      // ended before 207
    {212, TYPE_LINK, eAnimations, 1, -1, eSaveGameNo, -1, -1},        // link into a table
    {213, TYPE_BOOL, eAnyTable, 21, -1, eSaveGameBoth, 100, -1},      // both: effective 100-
    {214, TYPE_FLOAT, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},     // savegame from 133
    {216, TYPE_POINT, eAnyTable, 140, 143, eSaveGameBoth, 140, 145},  // both: effective 140-145
    {217, TYPE_LINKS, eTexts, 180, -1, eSaveGameNo, -1, -1},          // new in 180
};

TEST(FieldRows, DescriptorCarriesEveryColumn) {
    for (const TFieldRow& row : kRows) {
        const TTypeData t = brnFieldData(row);
        EXPECT_EQ(t.GetDescription(), row.id);
        EXPECT_EQ(t.GetType(), row.kind);
        EXPECT_EQ(t.GetTypeLink(), row.link);
        EXPECT_EQ(t.GetVersionIn(), row.versionIn);
        EXPECT_EQ(t.GetVersionOut(), row.versionOut);
        EXPECT_EQ(t.GetSaveGameType(), row.saveGame);
        EXPECT_EQ(t.GetVersionSaveGameIn(), row.saveGameIn);
        EXPECT_EQ(t.GetVersionSaveGameOut(), row.saveGameOut);
    }
}

TEST(FieldRows, ShortFormsAreTheFullFormWithDefaults) {
    const TTypeData shortForm(210, TYPE_INT, 23, 165);
    const TTypeData full = brnFieldData({210, TYPE_INT, eAnyTable, 23, 165, eSaveGameNo, -1, -1});
    EXPECT_EQ(shortForm.GetTypeLink(), full.GetTypeLink());
    EXPECT_EQ(shortForm.GetSaveGameType(), full.GetSaveGameType());
    EXPECT_EQ(shortForm.GetVersionSaveGameIn(), full.GetVersionSaveGameIn());
    EXPECT_EQ(shortForm.GetVersionSaveGameOut(), full.GetVersionSaveGameOut());
}

TEST(FieldRows, VersionRange) {
    struct Case {
        int version, first, end;
        bool inside;
    };
    const Case cases[] = {
        {207, -1, -1, true}, {99, 23, 165, true},  {165, 23, 165, false}, {22, 23, 165, false},
        {23, 23, 165, true}, {207, 181, -1, true}, {180, 181, -1, false}, {0, -1, 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brnVersionInRange(c.version, c.first, c.end), c.inside)
            << c.version << " in " << c.first << "," << c.end;
}

TEST_F(FieldRowsTest, CurrentVersionGetsOnlyCurrentFields) {
    brnDeclareFields(*group, kBrnCurrentDataVersion, kBrnCurrentDataVersion, kRows);
    std::vector<int> ids;
    for (const TTypeData* t : group->GetTypes()) {
        ids.push_back(t->GetDescription());
        EXPECT_FALSE(t->IsTempType()) << t->GetDescription();
        EXPECT_TRUE(t->IsInFile()) << t->GetDescription();
    }
    EXPECT_EQ(ids, (std::vector<int>{210, 212, 213, 214, 217}));
    EXPECT_EQ(group->GetSizeTempData(), 0u);
    EXPECT_EQ(group->GetLoadedVersion(), kBrnCurrentDataVersion);
    EXPECT_EQ(group->GetCurrentVersion(), kBrnCurrentDataVersion);
    EXPECT_EQ(field(212)->GetTypeLink(), eAnimations);
}

TEST_F(FieldRowsTest, OlderVersionKeepsEndedFieldsInTheTemporaryBlock) {
    struct Case {
        int loaded;
        int id;
        bool present, temporary, inFile;
    };
    const Case cases[] = {
        // Ended before 207: temporary and read from the file while reading 150.
        {150, 211, true, true, true},
        {170, 211, false, false, false},
        {22, 211, false, false, false},
        // Savegame-and-game field, effective from 100.
        {99, 213, true, false, false},
        {100, 213, true, false, true},
        // Savegame-only field from savegame 133.
        {120, 214, true, false, false},
        {133, 214, true, false, true},
        // Both ranges end; the larger end (145) counts.
        {141, 216, true, true, true},
        {144, 216, true, true, true},
        {145, 216, false, false, false},
        // New in 180: there with its default, not read from an older file.
        {150, 217, true, false, false},
        {180, 217, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loaded) + " " + std::to_string(c.id));
        brnDeclareFields(*group, c.loaded, kBrnCurrentDataVersion, kRows);
        const TTypeData* t = field(c.id);
        ASSERT_EQ(t != nullptr, c.present);
        if (!t)
            continue;
        EXPECT_EQ(t->IsTempType(), c.temporary);
        EXPECT_EQ(t->IsInFile(), c.inFile);
    }
}

TEST_F(FieldRowsTest, DeclaringAgainGivesTheSameLayout) {
    auto layout = [this] {
        std::vector<std::tuple<int, int, bool>> out;
        for (const TTypeData* t : group->GetTypes())
            out.emplace_back(t->GetDescription(), t->GetOffset(), t->IsTempType());
        return out;
    };
    brnDeclareFields(*group, 150, kBrnCurrentDataVersion, kRows);
    const auto first = layout();
    const uint32_t size = group->GetSizeData();
    const uint32_t temp = group->GetSizeTempData();
    brnDeclareFields(*group, 150, kBrnCurrentDataVersion, kRows);
    EXPECT_EQ(layout(), first);
    EXPECT_EQ(group->GetSizeData(), size);
    EXPECT_EQ(group->GetSizeTempData(), temp);
    // Positions follow the declaration order.
    int previous = -1;
    for (const TTypeData* t : group->GetTypes()) {
        const int position = db.GetFieldIdEntry(t->GetDescription())->index;
        EXPECT_GT(position, previous);
        previous = position;
    }
}

TEST_F(FieldRowsTest, DeclaringClearsTheFormerFields) {
    brnDeclareFields(*group, 150, kBrnCurrentDataVersion, kRows);
    ASSERT_NE(field(211), nullptr);
    const TFieldRow fewer[] = {{210, TYPE_INT, eAnyTable, -1, -1, eSaveGameNo, -1, -1}};
    brnDeclareFields(*group, kBrnCurrentDataVersion, kBrnCurrentDataVersion, fewer);
    ASSERT_EQ(group->GetTypes().size(), 1u);
    EXPECT_EQ(group->GetSizeTempData(), 0u);
    brnDeclareFields(*group, kBrnCurrentDataVersion, kBrnCurrentDataVersion, std::span<const TFieldRow>());
    EXPECT_TRUE(group->GetTypes().empty());
    EXPECT_EQ(group->GetSizeData(), 0u);
}

}  // namespace
