#include <gtest/gtest.h>

#include "data/typegroup.h"
#include "testschema.h"

using namespace ts;

namespace {

// A schema of an unregistered table, filled by hand, sharing the test
// database's field-id table (ids 900 and up are free there).
struct SchemaFixture : ::testing::Test {
    TTestBrennac db;
    TTypeGroup group{&db, 893, eCurves, -1, -1};
    void SetUp() override { group.ClearTypes(150, 207); }
};

TEST_F(SchemaFixture, VersionRangesDecideBlockAndFileFlags) {
    struct Case {
        int id, in, out;
        bool added, temporary, inFile;
    } cases[] = {
        {900, 100, 180, true, true, true},    // gone in 207: only the loaded data has it
        {901, 180, -1, true, false, false},   // new: in the data block, not in the file
        {902, -1, 120, false, false, false},  // neither version has it
        {903, -1, -1, true, false, true},     // always there
    };
    for (const Case& c : cases) {
        group.AddType(TTypeData(c.id, TYPE_INT, c.in, c.out));
        const TTypeData* t = group.GetTypeDataPtr(c.id);
        SCOPED_TRACE(c.id);
        ASSERT_EQ(t != nullptr, c.added);
        if (t) {
            EXPECT_EQ(t->IsTempType(), c.temporary);
            EXPECT_EQ(t->IsInFile(), c.inFile);
        }
    }
    EXPECT_FALSE(db.GetFieldIdEntry(902)->valid);  // the index entry is untouched
    EXPECT_EQ(group.GetTypes().size(), 3u);
    EXPECT_EQ(group.GetSizeTempData(), 4u);
    EXPECT_EQ(group.GetSizeData(), 8u);
}

TEST_F(SchemaFixture, EffectiveRangeBySaveGameKind) {
    struct Case {
        eSaveGame kind;
        int in, out, sgIn, sgOut, loaded;
        bool added;
    } cases[] = {
        {eSaveGameBoth, 23, -1, 100, -1, 50, false},  // start is the larger, 100
        {eSaveGameBoth, 23, -1, 100, -1, 100, true},
        {eSaveGameBoth, 23, -1, -1, -1, 1, true},      // -1 admits every version
        {eSaveGameOnly, -1, -1, 300, -1, 150, false},  // judged by savegame versions alone
        {eSaveGameOnly, 300, 301, -1, -1, 150, true},
        {eSaveGameNo, 300, -1, -1, -1, 150, false},
    };
    int id = 910;
    for (const Case& c : cases) {
        TTypeGroup g(&db, 1, eBlocks, -1, -1);
        g.ClearTypes(c.loaded, c.loaded);
        g.AddType(TTypeData(id, TYPE_INT, c.kind, c.in, c.out, c.sgIn, c.sgOut, eAnyTable));
        EXPECT_EQ(g.GetTypeDataPtr(id) != nullptr, c.added) << "case " << id - 910;
        ++id;
    }
}

// Values are constructed in place, so each one sits at an offset aligned
// for its type; order and sizes otherwise follow the declarations.
TEST_F(SchemaFixture, OffsetsAreAlignedForTheValueType) {
    group.AddType(TTypeData(900, TYPE_BOOL, -1, -1));
    group.AddType(TTypeData(901, TYPE_INT, -1, -1));
    group.AddType(TTypeData(902, TYPE_BOOL, -1, -1));
    group.AddType(TTypeData(903, TYPE_STRING, -1, -1));
    group.AddType(TTypeData(904, TYPE_NONE, -1, -1));
    group.AddType(TTypeData(905, TYPE_BOOL, -1, -1));
    group.AddType(TTypeData(906, TYPE_VINT, -1, -1));
    EXPECT_EQ(group.GetTypeDataPtr(900)->GetOffset(), 0);
    EXPECT_EQ(group.GetTypeDataPtr(901)->GetOffset(), 4);
    EXPECT_EQ(group.GetTypeDataPtr(902)->GetOffset(), 8);
    const int stringAlign = static_cast<int>(TData::GetDataAlign(TYPE_STRING));
    const int s = group.GetTypeDataPtr(903)->GetOffset();
    EXPECT_EQ(s % stringAlign, 0);
    EXPECT_GT(s, 8);
    const int none = group.GetTypeDataPtr(904)->GetOffset();
    EXPECT_EQ(none, s + static_cast<int>(TData::GetDataSize(TYPE_STRING)));
    EXPECT_EQ(group.GetTypeDataPtr(905)->GetOffset(), none);  // a kind of size 0 takes no room
    const int v = group.GetTypeDataPtr(906)->GetOffset();
    EXPECT_EQ(v % static_cast<int>(TData::GetDataAlign(TYPE_VINT)), 0);
    EXPECT_EQ(group.GetSizeData(), static_cast<uint32_t>(v) + TData::GetDataSize(TYPE_VINT));
    for (const TTypeData* t : group.GetTypes())
        EXPECT_EQ(t->GetOffset() % static_cast<int>(TData::GetDataAlign(t->GetType())), 0) << t->GetDescription();
}

TEST_F(SchemaFixture, TemporaryBlockIsAlignedToo) {
    group.AddType(TTypeData(900, TYPE_BOOL, 100, 180));
    group.AddType(TTypeData(901, TYPE_FLOAT, 100, 180));
    group.AddType(TTypeData(902, TYPE_INT, -1, -1));
    EXPECT_EQ(group.GetTypeDataPtr(900)->GetOffset(), 0);
    EXPECT_EQ(group.GetTypeDataPtr(901)->GetOffset(), 4);
    EXPECT_EQ(group.GetTypeDataPtr(902)->GetOffset(), 0);
    EXPECT_EQ(group.GetSizeTempData(), 8u);
    EXPECT_EQ(group.GetSizeData(), 4u);
}

TEST_F(SchemaFixture, FieldIdOutsideTheTableIsRefusedAndLogged) {
    LogCapture log;
    group.AddType(TTypeData(kFieldIdCount, TYPE_INT, -1, -1));
    group.AddType(TTypeData(-3, TYPE_INT, -1, -1));
    EXPECT_TRUE(group.GetTypes().empty());
    EXPECT_EQ(group.GetSizeData(), 0u);
    EXPECT_TRUE(log.contains("outside the field-id table")) << log.text();
}

TEST_F(SchemaFixture, LookupsOfAbsentFields) {
    group.AddType(TTypeData(900, TYPE_LINK, eObjects, -1, -1));
    {
        LogCapture log;
        EXPECT_EQ(group.GetType(901, false), -1);
        EXPECT_EQ(log.text(), "");
    }
    {
        LogCapture log;
        EXPECT_EQ(group.GetType(901, true), -1);
        EXPECT_TRUE(log.contains("Tried to access invalid field")) << log.text();
    }
    EXPECT_EQ(group.GetTypeLink(901), eAnyTable);
    EXPECT_EQ(group.GetTypeLink(900), eObjects);
    const TTypeData& empty = group.GetTypeData(901);
    EXPECT_EQ(empty.GetDescription(), -1);
    EXPECT_EQ(static_cast<int>(empty.GetType()), -1);
    EXPECT_EQ(empty.GetTypeLink(), eAnyTable);
    EXPECT_EQ(empty.GetVersionIn(), 0);
    EXPECT_FALSE(empty.IsInFile());
    // A field of another table is absent here too.
    EXPECT_EQ(group.GetTypeDataPtr(SceneInt), nullptr);
}

TEST_F(SchemaFixture, NeededTypes) {
    group.AddType(TTypeData(900, TYPE_INT, -1, -1));
    group.AddType(TTypeData(901, TYPE_LINK, -1, -1));
    group.AddType(TTypeData(902, TYPE_LINKS, -1, -1));
    group.AddType(TTypeData(903, TYPE_INT, 180, -1));   // not in file
    group.AddType(TTypeData(904, TYPE_INT, 100, 180));  // temporary
    group.AddType(TTypeData(905, TYPE_INT, eSaveGameOnly, -1, -1, -1, -1, eAnyTable));
    auto ids = [&] {
        std::vector<int> out;
        for (const TTypeData* t : group.GetNeededTypes())
            out.push_back(t->GetDescription());
        return out;
    };
    group.SetupNeededTypes(false, false, false);
    EXPECT_EQ(ids(), (std::vector<int>{900, 901, 902, 904}));
    group.SetupNeededTypes(false, true, false);
    EXPECT_EQ(ids(), (std::vector<int>{901, 902}));
    group.SetupNeededTypes(false, false, true);
    EXPECT_EQ(ids(), (std::vector<int>{900, 901, 902}));
    group.SetupNeededTypes(true, false, false);
    EXPECT_EQ(ids(), (std::vector<int>{905}));

    TTypeGroup gameOnly(&db, 1, eBlocks, eSaveGameNo, -1, -1, -1, -1);
    gameOnly.ClearTypes(207, 207);
    gameOnly.AddType(TTypeData(906, TYPE_INT, eSaveGameBoth, -1, -1, -1, -1, eAnyTable));
    gameOnly.SetupNeededTypes(true, false, false);
    EXPECT_TRUE(gameOnly.GetNeededTypes().empty());
}

TEST_F(SchemaFixture, AppliesToFileVersion) {
    TTypeGroup g(&db, 1, eBlocks, eSaveGameBoth, 100, 200, 150, -1);
    EXPECT_FALSE(g.AppliesToFileVersion(false, 99));
    EXPECT_TRUE(g.AppliesToFileVersion(false, 100));
    EXPECT_FALSE(g.AppliesToFileVersion(false, 200));
    EXPECT_FALSE(g.AppliesToFileVersion(true, 149));
    EXPECT_TRUE(g.AppliesToFileVersion(true, 5000));
    TTypeGroup saveOnly(&db, 1, eBlocks, eSaveGameOnly, -1, -1, -1, -1);
    EXPECT_FALSE(saveOnly.AppliesToFileVersion(false, 207));
    EXPECT_TRUE(saveOnly.AppliesToFileVersion(true, 207));
}

TEST_F(SchemaFixture, NameInListHook) {
    wxString out = L"keep";
    EXPECT_FALSE(group.GetNameInList(nullptr, out));
    EXPECT_EQ(out, L"keep");
    group.SetNameInList([](const TBrennacObject*) { return wxString(L"listed"); });
    EXPECT_TRUE(group.GetNameInList(nullptr, out));
    EXPECT_EQ(out, L"listed");
}

TEST_F(SchemaFixture, ScramblingPermutesOnceAndKeepsLookups) {
    for (int id = 900; id < 908; ++id)
        group.AddType(TTypeData(id, id % 2 ? TYPE_INT : TYPE_STRING, -1, -1));
    std::vector<int> offsets;
    for (int id = 900; id < 908; ++id)
        offsets.push_back(group.GetTypeDataPtr(id)->GetOffset());
    group.SetScrambled(3);
    EXPECT_TRUE(group.IsScrambled());
    std::vector<int> order;
    for (const TTypeData* t : group.GetTypes())
        order.push_back(t->GetDescription());
    EXPECT_NE(order, (std::vector<int>{900, 901, 902, 903, 904, 905, 906, 907}));
    for (int id = 900; id < 908; ++id) {
        ASSERT_NE(group.GetTypeDataPtr(id), nullptr);
        EXPECT_EQ(group.GetTypeDataPtr(id)->GetDescription(), id);
        EXPECT_EQ(group.GetTypeDataPtr(id)->GetOffset(), offsets[static_cast<size_t>(id - 900)]);
    }
    group.SetScrambled(5);  // a second call changes nothing
    std::vector<int> again;
    for (const TTypeData* t : group.GetTypes())
        again.push_back(t->GetDescription());
    EXPECT_EQ(again, order);
    group.ClearTypes(207, 207);
    EXPECT_FALSE(group.IsScrambled());

    TTypeGroup single(&db, 1, eBlocks, -1, -1);
    single.ClearTypes(207, 207);
    single.AddType(TTypeData(920, TYPE_INT, -1, -1));
    single.SetScrambled(1);
    EXPECT_TRUE(single.IsScrambled());
    EXPECT_EQ(single.GetTypeDataPtr(920)->GetDescription(), 920);
}

// The quick lookup of a data-block field (kind and offset kept in the
// field-id table) answers exactly when the full lookup finds a data-block
// field of that kind, through scrambling, rebuilding, invalidation and a
// field id taken over by another table.
TEST_F(SchemaFixture, QuickOffsetsFollowTheSchema) {
    auto quick = [&](int id, eTypeData kind) {
        int offset = -1;
        return group.GetDataOffset(id, kind, offset) ? offset : -1;
    };
    // The full lookup's data-block offset, and whether the descriptor it
    // finds is really the field's own (a stale entry may name another).
    auto full = [&](int id, eTypeData kind, bool& own) {
        const TTypeData* t = group.GetTypeDataPtr(id);
        own = t && t->GetDescription() == id;
        return t && t->GetType() == kind && !t->IsTempType() ? t->GetOffset() : -1;
    };
    // Whatever the quick lookup answers, the full one answers too; it leaves
    // only stale entries to the full lookup.
    auto expectAgree = [&](const char* when) {
        for (int id : {900, 901, 902, 903, 904, 905, 999, -1, 100000})
            for (eTypeData kind : {TYPE_BOOL, TYPE_INT, TYPE_FLOAT, TYPE_STRING}) {
                bool own = false;
                const int expected = full(id, kind, own);
                const int got = quick(id, kind);
                if (own || got != -1) {
                    EXPECT_EQ(got, expected) << when << ": field " << id << " kind " << kind;
                }
            }
    };
    group.AddType(TTypeData(900, TYPE_BOOL, -1, -1));
    group.AddType(TTypeData(901, TYPE_INT, -1, -1));
    group.AddType(TTypeData(902, TYPE_FLOAT, -1, -1));
    group.AddType(TTypeData(903, TYPE_INT, 100, 180));  // temporary: never quick
    group.AddType(TTypeData(904, TYPE_STRING, -1, -1));
    EXPECT_EQ(quick(901, TYPE_INT), 4);
    EXPECT_EQ(quick(903, TYPE_INT), -1);
    expectAgree("built");
    group.SetScrambled(3);
    expectAgree("scrambled");

    // Rebuilt in another order: the entries of fields left out stay valid
    // but no longer place anything.
    group.ClearTypes(207, 207);
    expectAgree("cleared");
    group.AddType(TTypeData(902, TYPE_FLOAT, -1, -1));
    group.AddType(TTypeData(901, TYPE_INT, -1, -1));
    EXPECT_EQ(quick(901, TYPE_INT), 4);
    EXPECT_EQ(quick(900, TYPE_BOOL), -1);
    expectAgree("rebuilt");

    // Another table takes field 902 over.
    TTypeGroup other(&db, 894, eBlocks, -1, -1);
    other.ClearTypes(207, 207);
    other.AddType(TTypeData(902, TYPE_FLOAT, -1, -1));
    EXPECT_EQ(quick(902, TYPE_FLOAT), -1);
    int offset = -1;
    EXPECT_TRUE(other.GetDataOffset(902, TYPE_FLOAT, offset));
    EXPECT_EQ(offset, 0);
    expectAgree("taken over");
    // A kind number out of range never reaches another table's fields
    // (field 901 is an int of the neighbouring table).
    EXPECT_FALSE(other.GetDataOffset(901, static_cast<eTypeData>(64 + TYPE_INT), offset));

    db.InvalidateFieldIds();
    expectAgree("invalidated");
    EXPECT_FALSE(other.GetDataOffset(902, TYPE_FLOAT, offset));
}

TEST(TypeData, EqualityComparesIdAndKindOnly) {
    TTypeData a(1, TYPE_INT, 10, 20);
    TTypeData b(1, TYPE_INT, eObjects, -1, -1);
    TTypeData c(1, TYPE_FLOAT, 10, 20);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(b.GetTypeLink(), eObjects);
    EXPECT_EQ(a.GetTypeLink(), eAnyTable);
    EXPECT_EQ(a.GetVersionSaveGameIn(), -1);
    EXPECT_EQ(a.GetSaveGameType(), eSaveGameNo);
}

}  // namespace
