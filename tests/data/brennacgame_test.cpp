/*
 * Checks the game database's schema against fixed expectation tables, and checks the operations
 * that depend on that schema. The first tests compare registered tables, type groups and field map
 * with the data below. Later ones move the database between data versions through InitWithVersion,
 * reset it with NewGame, run the BeforeSave and UpdateVersion steps, and read the text field list.
 * Table id -1 stands for the game object throughout, so loops over the schema start at -1 while
 * loops over tables start at 0. A schema switch replaces the fields of the groups, so field data
 * is fetched again after each one.
 */
#include "data/schema/brennacgame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "testutil/capturedlog.h"
#include "data/table.h"
#include "data/xmlnames.h"

namespace {

// Field ids used below.
constexpr int kGameWindowResolution = 126;
constexpr int kGameItems = 349;
constexpr int kGameRightMouseClick = 304;  // versions 23-171, both from savegame 100
constexpr int kObjectAnimation = 171;
constexpr int kOutfitWalkAnimations = 267;
constexpr int kOutfitTalkAnimations = 268;
constexpr int kAnimationDirection = 285;

// One expected table. The row's position is the registration order and tableId is the id; the two
// differ at the start, because Loadings has id 21 but comes first. That shifts ids 0 to 20 down by
// one row, and from id 22 on position and id agree again.
struct Registration {
    int tableId;
    const char* enumerator;
    const char* singular;
    const char* plural;
    // Number of the table's schema name, which is also what the table returns as its description.
    // Looking it up in TXMLNames must give the plural name.
    int xmlId;
    // Field id for the three Active tables, 624 to 626, and -1 for the others.
    int activeLinkField;
    bool flag;
};

// The registration order of the game database.
const Registration kRegistrations[] = {
    {21, "eLoadings", "Loading", "Loadings", 351, -1, true},
    {0, "eCharacters", "Character", "Characters", 105, -1, false},
    {1, "eInterfaces", "Interface", "Interfaces", 102, -1, false},
    {2, "eButtons", "Button", "Buttons", 106, -1, false},
    {3, "eFonts", "Font", "Fonts", 103, -1, false},
    {4, "eScenes", "Scene", "Scenes", 101, -1, false},
    {5, "ePoints", "Point", "Points", 104, -1, false},
    {6, "eObjects", "Object", "Objects", 107, -1, false},
    {7, "eActions", "Action", "Actions", 108, -1, false},
    {8, "eActionParts", "ActionPart", "ActionParts", 109, -1, false},
    {9, "eAnimations", "Animation", "Animations", 110, -1, false},
    {10, "eConditions", "Condition", "Conditions", 111, -1, false},
    {11, "eDialogs", "Dialog", "Dialogs", 112, -1, false},
    {12, "eDialogParts", "DialogPart", "DialogParts", 113, -1, false},
    {13, "eSprites", "Sprite", "Sprites", 114, -1, false},
    {14, "eTexts", "Text", "Texts", 115, -1, false},
    {15, "eCursors", "Cursor", "Cursors", 225, -1, false},
    {16, "eCommentSets", "CommentSet", "CommentSets", 262, -1, false},
    {17, "eOutfits", "Outfit", "Outfits", 265, -1, false},
    {18, "eLanguages", "Language", "Languages", 260, -1, true},
    {19, "eTextLanguages", "TextLanguage", "TextLanguages", 254, -1, false},
    {20, "eValues", "Value", "Values", 326, -1, false},
    {22, "eParticles", "Particle", "Particles", 390, -1, false},
    {23, "eParticleContainers", "ParticleContainer", "ParticleContainers", 449, -1, false},
    {24, "eActiveTexts", "ActiveText", "ActiveTexts", 532, 624, false},
    {25, "eActiveActions", "ActiveAction", "ActiveActions", 534, 625, false},
    {26, "eActiveAnimations", "ActiveAnimation", "ActiveAnimations", 536, 626, false},
    {27, "eCommentSetEntries", "CommentSetEntry", "CommentSetEntries", 557, -1, false},
    {28, "eAnimationFrames", "AnimationFrame", "AnimationFrames", 569, -1, false},
    {29, "eWaySystems", "WaySystem", "WaySystems", 636, -1, false},
    {30, "eScripts", "Script", "Scripts", 649, -1, false},
    {31, "eInterfaceClasses", "InterfaceClass", "InterfaceClasses", 657, -1, false},
    {32, "eActionAreas", "ActionArea", "ActionAreas", 672, -1, false},
    {33, "eAreaActions", "AreaAction", "AreaActions", 676, -1, false},
    {34, "eScriptVariables", "ScriptVariable", "ScriptVariables", 692, -1, false},
    {35, "eModels", "Model", "Models", 704, -1, false},
    {36, "eShaders", "Shader", "Shaders", 816, -1, false},
    {37, "eAudioBusses", "AudioBus", "AudioBusses", 828, -1, false},
    {38, "eEvents", "Event", "Events", 833, -1, false},
    {39, "ePlugins", "Plugin", "Plugins", 858, -1, false},
    {40, "eBlockContainers", "BlockContainer", "BlockContainers", 868, -1, false},
    {41, "eBlocks", "Block", "Blocks", 871, -1, false},
    {42, "eCurves", "Curve", "Curves", 893, -1, false},
    {43, "eComponents", "Component", "Components", 897, -1, false},
};

// Expected group of one table, or of the game object for id -1. The limits come in two pairs, one
// for data versions and one for save game versions, and -1 fills a limit that the group does not
// set. Table 35, for example, has 140 to 143 for data and 140 to 145 for save games.
struct GroupShape {
    int tableId;
    int xmlId;
    eSaveGame saveGame;
    int versionIn, versionOut;
    int saveGameIn, saveGameOut;
};

// The type group of every table, by table id.
const GroupShape kGroups[] = {
    {-1, 116, eSaveGameBoth, -1, -1, -1, -1},     {0, 148, eSaveGameBoth, -1, -1, -1, -1},
    {1, 137, eSaveGameBoth, 1, -1, 100, -1},      {2, 152, eSaveGameNo, -1, -1, -1, -1},
    {3, 141, eSaveGameNo, -1, -1, -1, -1},        {4, 129, eSaveGameBoth, 1, -1, 43, -1},
    {5, 144, eSaveGameNo, -1, -1, -1, -1},        {6, 163, eSaveGameBoth, 1, -1, 100, -1},
    {7, 158, eSaveGameNo, -1, -1, -1, -1},        {8, 178, eSaveGameNo, -1, -1, -1, -1},
    {9, 182, eSaveGameNo, -1, -1, -1, -1},        {10, 192, eSaveGameBoth, -1, -1, -1, -1},
    {11, 201, eSaveGameNo, -1, -1, -1, -1},       {12, 203, eSaveGameBoth, -1, -1, -1, -1},
    {13, 207, eSaveGameNo, -1, -1, -1, -1},       {14, 209, eSaveGameNo, -1, -1, -1, -1},
    {15, 226, eSaveGameNo, 15, -1, -1, -1},       {16, 263, eSaveGameNo, 23, -1, -1, -1},
    {17, 266, eSaveGameBoth, 23, -1, 100, -1},    {18, 261, eSaveGameNo, 23, -1, -1, -1},
    {19, 255, eSaveGameNo, 23, 165, -1, -1},      {20, 327, eSaveGameBoth, 24, -1, -1, -1},
    {21, 352, eSaveGameNo, 26, -1, -1, -1},       {22, 391, eSaveGameNo, 41, -1, -1, -1},
    {23, 450, eSaveGameNo, 41, -1, -1, -1},       {24, 531, eSaveGameOnly, -1, -1, -1, -1},
    {25, 533, eSaveGameOnly, -1, -1, -1, -1},     {26, 535, eSaveGameOnly, -1, -1, -1, -1},
    {27, 558, eSaveGameNo, 48, -1, -1, -1},       {28, 570, eSaveGameNo, 54, -1, -1, -1},
    {29, 637, eSaveGameNo, 99, -1, -1, -1},       {30, 650, eSaveGameNo, 100, -1, -1, -1},
    {31, 658, eSaveGameNo, 114, -1, -1, -1},      {32, 673, eSaveGameNo, 120, -1, -1, -1},
    {33, 677, eSaveGameNo, 120, -1, -1, -1},      {34, 693, eSaveGameOnly, -1, -1, 133, -1},
    {35, 705, eSaveGameBoth, 140, 143, 140, 145}, {36, 817, eSaveGameBoth, 181, -1, -1, -1},
    {37, 827, eSaveGameBoth, 184, -1, -1, -1},    {38, 832, eSaveGameBoth, 184, -1, -1, -1},
    {39, 859, eSaveGameBoth, 189, -1, -1, -1},    {40, 869, eSaveGameBoth, 192, -1, -1, -1},
    {41, 872, eSaveGameBoth, 192, -1, -1, -1},    {42, 894, eSaveGameBoth, 196, -1, -1, -1},
    {43, 898, eSaveGameBoth, 197, -1, -1, -1},
};

// Position, offset, temporary and in-file mark of every field of every group.
using SchemaLayout = std::map<int, std::vector<std::tuple<int, int, bool, bool>>>;

// Takes a snapshot of the schema for comparing before and after a version switch. It copies plain
// numbers and marks instead of keeping type pointers, so the snapshot does not depend on type
// objects that a switch may replace.
SchemaLayout layoutOf(TBrennac& db) {
    SchemaLayout layout;
    for (int table = -1; table < TBrennac::kTableIdLimit; ++table) {
        TTypeGroup* group = db.GetTypeGroup(static_cast<eBrennacTable>(table));
        auto& fields = layout[table];
        // The vector keeps the fields in group order, so two layouts with the same fields in
        // another order compare as different. A group without fields still has its entry, because
        // layout[table] has created it.
        for (const TTypeData* t : group->GetTypes())
            fields.emplace_back(t->GetDescription(), t->GetOffset(), t->IsTempType(), t->IsInFile());
    }
    return layout;
}

// Googletest builds a new fixture object for each test, so a version switch or created objects in
// one test do not reach the next.
class BrennacGameTest : public ::testing::Test {
protected:
    TBrennacGame db;
};

TEST_F(BrennacGameTest, RegistersTheTablesInOrder) {
    const std::vector<TTable*>& registered = db.GetRegisteredTables();
    // Must stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(registered.size(), std::size(kRegistrations));
    for (size_t i = 0; i < registered.size(); ++i) {
        const Registration& r = kRegistrations[i];
        SCOPED_TRACE(r.enumerator);
        const TTable* t = registered[i];
        EXPECT_EQ(t->GetIdentifier(), r.tableId);
        EXPECT_EQ(t->GetDescription(), r.xmlId);
        EXPECT_EQ(t->GetTableName(), wxString(r.enumerator));
        EXPECT_EQ(t->GetActiveLinkField(), r.activeLinkField);
        EXPECT_EQ(t->GetFlag(), r.flag);
        ASSERT_NE(t->GetTypeGroup(), nullptr);
        EXPECT_EQ(t->GetTypeGroup()->GetTypeElement(), r.tableId);
        // The last six lookups go both ways: from id to singular and plural name, then from
        // enumerator, singular name, plural name and schema name number back to the id. A name
        // entered for the wrong table fails in at least one direction.
        EXPECT_EQ(db.GetTableNameSingular(r.tableId, false), r.singular);
        EXPECT_EQ(db.GetTableNamePlural(r.tableId, false), r.plural);
        EXPECT_EQ(db.GetTableIdentifierByBrnName(wxString(r.enumerator), false), r.tableId);
        EXPECT_EQ(db.GetTableIdentifierBySingularName(wxString(r.singular), false), r.tableId);
        EXPECT_EQ(db.GetTableIdentifierByPluralName(wxString(r.plural), false), r.tableId);
        EXPECT_EQ(db.GetTableIdentifierByDescription(r.xmlId, false), r.tableId);
        // The table is named by its plural schema name.
        EXPECT_STREQ(TXMLNames::GetStringUtf8(r.xmlId), r.plural);
    }
}

TEST_F(BrennacGameTest, HasTablesZeroToFortyThreeAndNoOthers) {
    for (int id = 0; id < 44; ++id) {
        TTable* t = nullptr;
        EXPECT_TRUE(db.GetTable(id, &t)) << id;
        EXPECT_NE(t, nullptr) << id;
    }
    // Id -1 is left out because it means the game object, which is checked at the end of this
    // test.
    for (int id : {-3, -2, 44, 45, 1000}) {
        TTable* t = nullptr;
        // Either a false result or a pointer left null counts as "no such table".
        EXPECT_FALSE(db.GetTable(id, &t) && t) << id;
        // An unknown table gives -1, which keeps it apart from an existing table with no objects,
        // whose size is 0.
        EXPECT_EQ(db.GetListSize(id), -1) << id;
    }
    EXPECT_FALSE(db.GetGame().IsEmpty());
    EXPECT_EQ(db.GetGame().GetId().table, -1);
}

// kGroups has one row for each id from -1 to 43, so this covers the game object as well as the 44
// tables.
TEST_F(BrennacGameTest, TypeGroupsHaveTheirShape) {
    for (const GroupShape& g : kGroups) {
        SCOPED_TRACE(g.tableId);
        const TTypeGroup* group = db.GetTypeGroup(static_cast<eBrennacTable>(g.tableId));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetBrennac(), &db);
        EXPECT_EQ(group->GetTypeElement(), g.tableId);
        EXPECT_EQ(group->GetDescription(), g.xmlId);
        EXPECT_EQ(group->GetSaveGameType(), g.saveGame);
        EXPECT_EQ(group->GetVersionIn(), g.versionIn);
        EXPECT_EQ(group->GetVersionOut(), g.versionOut);
        EXPECT_EQ(group->GetVersionSaveGameIn(), g.saveGameIn);
        EXPECT_EQ(group->GetVersionSaveGameOut(), g.saveGameOut);
        // A new database starts with the current schema, so the loaded and the current version are
        // equal until an older one is set.
        EXPECT_EQ(group->GetLoadedVersion(), kBrnCurrentDataVersion);
        EXPECT_EQ(group->GetCurrentVersion(), kBrnCurrentDataVersion);
    }
}

// A field is temporary when only the loaded older version has it. With the current version loaded
// there must be none, and so no group may reserve temporary storage.
TEST_F(BrennacGameTest, CurrentSchemaHasNoTemporaryField) {
    EXPECT_EQ(db.GetSchemaVersion(), kBrnCurrentDataVersion);
    for (int table = -1; table < 44; ++table) {
        const TTypeGroup* group = db.GetTypeGroup(static_cast<eBrennacTable>(table));
        EXPECT_EQ(group->GetSizeTempData(), 0u) << table;
        for (const TTypeData* t : group->GetTypes()) {
            EXPECT_FALSE(t->IsTempType()) << table << " " << t->GetDescription();
            EXPECT_TRUE(t->IsInFile()) << table << " " << t->GetDescription();
        }
    }
    // Languages have only the common object data.
    EXPECT_TRUE(db.GetTypeGroup(eLanguages)->GetTypes().empty());
}

// Every declared field has a schema name of its own, belongs to one table
// only, and the field map leads back to its position.
TEST_F(BrennacGameTest, FieldMapLeadsToEveryField) {
    // Ids inside the schema's number range that no table may declare in any of the versions tried
    // below.
    std::set<int> unused = {119, 122, 123, 127, 128, 130, 131, 134, 135, 139, 142, 149, 150, 151, 154, 155, 156,
                            157, 164, 165, 166, 167, 168, 173, 177, 183, 191, 208, 210, 211, 212, 213, 214, 216,
                            217, 218, 220, 221, 223, 227, 228, 230, 231, 233, 243, 245, 252, 273, 274, 294, 299,
                            300, 301, 307, 308, 309, 310, 312, 313, 340, 354, 361, 362, 363, 371, 372, 373, 374,
                            375, 382, 440, 498, 509, 510, 514, 516, 518, 519, 520, 551, 552};
    // A set drops duplicates silently, so the count catches an id that was typed twice or lost
    // from the list.
    ASSERT_EQ(unused.size(), 81u);
    // Lives outside the version loop, so a field must stay in the same table across versions and
    // not just within one.
    std::map<int, int> owner;
    // An old version brings back the fields that version 207 dropped.
    for (int version : {kBrnCurrentDataVersion, 99, 130, 142, 160, 170}) {
        // The versions reach into different windows: 142 lies within 140 to 143 of table 35, 160
        // within 23 to 165 of table 19, and 170 within 23 to 171 of field 304. Groups and types
        // are fetched after the switch, because positions may change with it.
        db.InitWithVersion(version);
        for (int table = -1; table < 44; ++table) {
            const TTypeGroup* group = db.GetTypeGroup(static_cast<eBrennacTable>(table));
            const auto& types = group->GetTypes();
            for (size_t i = 0; i < types.size(); ++i) {
                const int id = types[i]->GetDescription();
                SCOPED_TRACE(std::to_string(table) + " " + std::to_string(id));
                // Both bounds are exclusive: the two constants mark the ends of the range and are
                // not field ids themselves.
                ASSERT_GT(id, XML_BrennacAdventure);
                ASSERT_LT(id, XML_BrennacAdventureMax);
                EXPECT_EQ(unused.count(id), 0u);
                // Only 557 names both a table and a field.
                if (id != 557) {
                    // The lookup answers -2 when no table has this schema name, since -1 already
                    // means the game object. Id 557 is exempt because it is also the schema name
                    // of CommentSetEntries.
                    EXPECT_EQ(db.GetTableIdentifierByDescription(id, false), -2);
                }
                // emplace keeps an existing entry, so it->second is the first table seen with this
                // id. On the first sight the check passes trivially; on a later one it compares
                // with that table.
                auto [it, inserted] = owner.emplace(id, table);
                EXPECT_EQ(it->second, table) << "field in two tables";
                const TBrennac::TFieldIdEntry* entry = db.GetFieldIdEntry(id);
                ASSERT_NE(entry, nullptr);
                EXPECT_TRUE(entry->valid);
                EXPECT_EQ(entry->table, table);
                // The index counts only the fields present in the loaded version, so it has to be
                // rebuilt with every switch.
                EXPECT_EQ(entry->index, static_cast<int>(i));
                EXPECT_EQ(group->GetTypeDataPtr(id), types[i]);
            }
        }
    }
    db.InitWithVersion(kBrnCurrentDataVersion);
}

TEST_F(BrennacGameTest, InitWithTheSameVersionChangesNothing) {
    const SchemaLayout before = layoutOf(db);
    db.InitWithVersion(kBrnCurrentDataVersion);
    EXPECT_EQ(layoutOf(db), before);
    EXPECT_EQ(db.GetSchemaVersion(), kBrnCurrentDataVersion);
}

TEST_F(BrennacGameTest, OlderVersionAndBackGivesTheSameLayout) {
    const SchemaLayout before = layoutOf(db);
    db.InitWithVersion(150);
    EXPECT_EQ(db.GetSchemaVersion(), 150);
    // Shows that version 150 really changes the layout. Without this check, a switch that did
    // nothing would pass the comparison below.
    EXPECT_NE(layoutOf(db), before);
    db.InitWithVersion(kBrnCurrentDataVersion);
    EXPECT_EQ(layoutOf(db), before);
}

TEST_F(BrennacGameTest, FieldOfAnOlderVersionIsTemporaryWhileReadingIt) {
    // The group pointer is fetched once and used across both switches, so the test relies on
    // InitWithVersion keeping the group object and changing only its contents. The field pointer
    // is taken after the switch instead.
    const TTypeGroup* game = db.GetTypeGroup(eGame);
    EXPECT_EQ(game->GetTypeDataPtr(kGameRightMouseClick), nullptr);

    db.InitWithVersion(150);
    const TTypeData* field = game->GetTypeDataPtr(kGameRightMouseClick);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsTempType());
    // Temporary and in-file go together here: the value stands in a version 150 file and has to be
    // read, although the current schema has no place for it.
    EXPECT_TRUE(field->IsInFile());
    EXPECT_GT(game->GetSizeTempData(), 0u);

    // A version after the field's end no longer has it.
    db.InitWithVersion(180);
    EXPECT_EQ(game->GetTypeDataPtr(kGameRightMouseClick), nullptr);
    // The entry itself still exists for a field the loaded version lacks; only its valid mark is
    // cleared. Callers must check the mark before using table and index.
    EXPECT_FALSE(db.GetFieldIdEntry(kGameRightMouseClick)->valid);
}

// The only objects of a new database are the game object's default children.
int defaultObjectCount(int table) {
    switch (table) {
    case eLoadings: return 1;
    case eLanguages: return 1;
    case eInterfaceClasses: return 5;
    default: return 0;
    }
}

TEST_F(BrennacGameTest, NewDatabaseHoldsOnlyTheGameObjectsDefaults) {
    EXPECT_EQ(db.GetGame().GetPoint(kGameWindowResolution), wxPoint(640, 480));
    for (int id = 0; id < 44; ++id)
        EXPECT_EQ(db.GetListSize(id), defaultObjectCount(id)) << id;
}

// Puts one scene in and changes the window size, so that both have something to undo. NewGame must
// then bring back the default children as well, not just clear the lists: one loading, one
// language and five interface classes.
TEST_F(BrennacGameTest, NewGameEmptiesTheTables) {
    ASSERT_FALSE(db.CreateObject(eScenes, db.GetGame(), 117, false).IsEmpty());
    ASSERT_EQ(db.GetListSize(eScenes), 1);
    db.GetGame().SetValue(kGameWindowResolution, wxPoint(1, 2));
    EXPECT_TRUE(db.NewGame());
    for (int id = 0; id < 44; ++id)
        EXPECT_EQ(db.GetListSize(id), defaultObjectCount(id)) << id;
    EXPECT_EQ(db.GetGame().GetPoint(kGameWindowResolution), wxPoint(640, 480));
}

// The schema names are shared by all databases in the process, while tables and type groups belong
// to one instance. A second database must therefore find the names in place and add none.
TEST(BrennacGameInstances, SecondDatabaseRegistersNoNames) {
    TBrennacGame first;
    const int count = TXMLNames::GetCount();
    ASSERT_EQ(count, XML_BrennacAdventureMax);
    // Created after the first database, so that the log holds only what constructing the second
    // one writes.
    CapturedLog log;
    TBrennacGame second;
    EXPECT_EQ(TXMLNames::GetCount(), count);
    EXPECT_EQ(log.Text().find("AddXMLName"), std::string::npos);
    // Each instance has its own tables and schema.
    EXPECT_NE(first.GetTypeGroup(eScenes), second.GetTypeGroup(eScenes));
    first.CreateObject(eScenes, first.GetGame(), 117, false);
    EXPECT_EQ(first.GetListSize(eScenes), 1);
    EXPECT_EQ(second.GetListSize(eScenes), 0);
}

// Makes an animation of the outfit's list with a direction and an order.
TBrnObjRef addAnimation(TBrennacGame& db, TBrnObjRef& outfit, int field, int direction, int order) {
    TBrnObjRef animation = db.CreateObject(eAnimations, outfit, field, false);
    animation.SetValue(kAnimationDirection, direction);
    // Set after creation, so the order given here replaces whatever CreateObject assigned.
    animation.GetObjectPointer()->SetOrder(order);
    return animation;
}

TEST_F(BrennacGameTest, BeforeSaveOrdersOutfitAnimationsByDirection) {
    // Without its creation hook, so that it has no default animations.
    TTable* outfits = nullptr;
    ASSERT_TRUE(db.GetTable(eOutfits, &outfits));
    TBrnObjRef outfit(outfits->CreateObject(nullptr, -1, false, false));
    ASSERT_FALSE(outfit.IsEmpty());
    // The walk animations are created out of order on purpose. As direction/order pairs they are a
    // 3/0, b 1/5 and c 1/2, so neither creation order nor the old order values alone give the
    // expected result.
    TBrnObjRef a = addAnimation(db, outfit, kOutfitWalkAnimations, 3, 0);
    TBrnObjRef b = addAnimation(db, outfit, kOutfitWalkAnimations, 1, 5);
    TBrnObjRef c = addAnimation(db, outfit, kOutfitWalkAnimations, 1, 2);
    // A second list is ordered on its own.
    TBrnObjRef d = addAnimation(db, outfit, kOutfitTalkAnimations, 7, 9);
    TBrnObjRef e = addAnimation(db, outfit, kOutfitTalkAnimations, -2, 4);

    // BeforeSave sorts each list by direction, then by old order, and numbers it again from 0.
    // Walk becomes c, b, a with 0, 1, 2; b and c share direction 1 and are separated by 2 < 5.
    // Talk becomes e (-2), d (7) with 0, 1, so numbering restarts for each list.
    EXPECT_TRUE(db.BeforeSave());
    EXPECT_EQ(a.GetOrder(), 2);
    EXPECT_EQ(b.GetOrder(), 1);
    EXPECT_EQ(c.GetOrder(), 0);
    EXPECT_EQ(e.GetOrder(), 0);
    EXPECT_EQ(d.GetOrder(), 1);
}

// Covers three items: one whose animation has another name, one with no animation, and one whose
// animation already matches. The item's name wins over the animation's, and an item without an
// animation must not be given one.
TEST_F(BrennacGameTest, BeforeSaveNamesItemAnimationsAfterTheirItems) {
    TBrnObjRef game = db.GetGame();
    TBrnObjRef withAnimation = db.CreateObject(eObjects, game, kGameItems, false);
    TBrnObjRef without = db.CreateObject(eObjects, game, kGameItems, false);
    TBrnObjRef sameName = db.CreateObject(eObjects, game, kGameItems, false);
    withAnimation.SetName(TCharHolder("Key"));
    without.SetName(TCharHolder("Lamp"));
    sameName.SetName(TCharHolder("Rope"));
    TBrnObjRef animation = db.CreateObject(eAnimations, withAnimation, kObjectAnimation, false);
    TBrnObjRef sameAnimation = db.CreateObject(eAnimations, sameName, kObjectAnimation, false);
    animation.SetName(TCharHolder("old"));
    sameAnimation.SetName(TCharHolder("Rope"));
    // Creating the animation through this field must also set the item's link, because the
    // renaming is checked through that pair.
    ASSERT_EQ(withAnimation.GetLink(kObjectAnimation), animation);

    EXPECT_TRUE(db.BeforeSave());
    EXPECT_TRUE(animation.GetName() == "Key");
    EXPECT_TRUE(sameAnimation.GetName() == "Rope");
    EXPECT_TRUE(without.GetName() == "Lamp");
    EXPECT_TRUE(without.GetLink(kObjectAnimation).IsEmpty());
}

TEST(CmpCharacterAnim, OrdersByDirectionThenOrder) {
    TBrennacGame db;
    struct Case {
        int dirA, orderA, dirB, orderB;
        bool aFirst;
    };
    // Direction decides first, so 1/9 comes before 3/0 despite its higher order; order only breaks
    // ties. Equal pairs must give false, as a sort comparator needs a strict order. Negative
    // values sort below zero.
    const Case cases[] = {
        {1, 9, 3, 0, true},  {3, 0, 1, 9, false}, {1, 2, 1, 5, true},  {1, 5, 1, 2, false},
        {1, 2, 1, 2, false}, {-1, 0, 0, 0, true}, {0, -4, 0, 3, true},
    };
    // An empty parent and field -1 make animations that belong to no list. The same two are reused
    // for every case, since only direction and order are varied.
    TBrnObjRef a = db.CreateObject(eAnimations, TBrnObjRef(), -1, false);
    TBrnObjRef b = db.CreateObject(eAnimations, TBrnObjRef(), -1, false);
    for (const Case& c : cases) {
        a.SetValue(kAnimationDirection, c.dirA);
        b.SetValue(kAnimationDirection, c.dirB);
        a.GetObjectPointer()->SetOrder(c.orderA);
        b.GetObjectPointer()->SetOrder(c.orderB);
        EXPECT_EQ(cmpCharacterAnim(a.GetObjectPointer(), b.GetObjectPointer()), c.aFirst)
            << c.dirA << "/" << c.orderA << " vs " << c.dirB << "/" << c.orderB;
    }
}

TEST_F(BrennacGameTest, DataMigrationBringsOlderVersionsForward) {
    CapturedLog log;
    // Data that is already at version 207 is accepted as it stands.
    EXPECT_TRUE(db.UpdateVersion(207, false));
    // The loader has the schema of the file's version in place.
    db.InitWithVersion(150);
    // The game object was created under the current schema, which has no temporary fields, so its
    // storage for those of version 150 has to be made here, after the switch and before the
    // update.
    db.GetGamePointer()->CreateTempData();
    EXPECT_TRUE(db.UpdateVersion(150, false));
    // Checked before the failing call below, which writes to the same log.
    EXPECT_EQ(log.Text(), "");
    // 98 is just below the oldest accepted version, 99, so the update must refuse it and log the
    // reason.
    EXPECT_FALSE(db.UpdateVersion(98, false));
    EXPECT_NE(log.Text().find("only games in Version >= 99"), std::string::npos);
}

// Splits at newlines and keeps empty lines. A newline at the very end adds no extra line:
// "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines. Last text without a newline is
// still kept.
std::vector<std::string> linesOf(const wxString& text) {
    std::vector<std::string> lines;
    const std::string utf8 = text.mb_str();
    size_t start = 0;
    while (start < utf8.size()) {
        size_t end = utf8.find('\n', start);
        if (end == std::string::npos)
            end = utf8.size();
        lines.push_back(utf8.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST_F(BrennacGameTest, FieldListBeginsWithTheGameTable) {
    const std::vector<std::string> lines = linesOf(brnFieldListText(db));
    // Guards the fixed indexes below, which would read past the end of a shorter list.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Table: -1 game");
    EXPECT_EQ(lines[1], "");
    // The second column is the field id. The last two are the schema name and the same name
    // without the table's prefix, here "Game".
    EXPECT_EQ(lines[2], "0 370 35 -1 -1 -1 2 GameId Id");
    EXPECT_EQ(lines[3], "1 537 1 -1 -1 -1 2 GameSaveGameName SaveGameName");
    EXPECT_EQ(lines[4], "0 117 1 -1 -1 -1 17 GameSceneLinks SceneLinks");
}

TEST_F(BrennacGameTest, FieldListHasEveryTableInIdOrder) {
    const std::vector<std::string> lines = linesOf(brnFieldListText(db));
    std::vector<std::string> headers;
    size_t fieldLines = 0;
    for (const std::string& line : lines) {
        // rfind with position 0 can only match at the start of the line, so this is a prefix test.
        if (line.rfind("Table: ", 0) == 0)
            headers.push_back(line);
        else if (!line.empty())
            ++fieldLines;
    }
    // The 44 tables and the game object.
    ASSERT_EQ(headers.size(), 45u);
    EXPECT_EQ(headers[0], "Table: -1 game");
    // The game object takes header 0, so table n stands at n + 1. Loadings, registered first, is
    // therefore expected at 22: the list follows ids, not registration order.
    for (const Registration& r : kRegistrations)
        EXPECT_EQ(headers[static_cast<size_t>(r.tableId) + 1], "Table: " + std::to_string(r.tableId) + " " + r.plural);
    size_t fields = 0;
    for (int table = -1; table < 44; ++table)
        fields += db.GetTypeGroup(static_cast<eBrennacTable>(table))->GetTypes().size();
    // Lines that are neither headers nor empty must match the number of declared fields, so no
    // field is left out or written twice without the total changing.
    EXPECT_EQ(fieldLines, fields);
}

TEST_F(BrennacGameTest, FieldListCutsEachTablesPrefix) {
    struct Case {
        int field;
        const char* shortName;
    };
    // One field per table whose prefix is not its enumerator less "e" and "s".
    const Case cases[] = {
        {624, "SavedObject"},  // ActiveTexts: "Text"
        {625, "SavedObject"},  // ActiveActions: "Action"
        {626, "SavedObject"},  // ActiveAnimations: "Animation"
        {271, "Name"},         // Characters: "Character"
    };
    const std::vector<std::string> lines = linesOf(brnFieldListText(db));
    for (const Case& c : cases) {
        const std::string name = TXMLNames::GetStringUtf8(c.field);
        bool found = false;
        for (const std::string& line : lines) {
            const std::string tail = " " + name + " " + c.shortName;
            // The size check comes first because the subtraction would wrap around for lines
            // shorter than the tail, such as the empty ones. The id is searched with a space on
            // both sides, so 624 does not match inside a longer number.
            if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
                line.find(" " + std::to_string(c.field) + " ") != std::string::npos)
                found = true;
        }
        EXPECT_TRUE(found) << name;
    }
}

}  // namespace
