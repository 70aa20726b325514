// The presentation tables: their type groups, the fields each group holds
// for a loaded data version, and the values new objects get.
#include <gtest/gtest.h>

#include <cstring>

#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/font.h"
#include "data/schema/interface.h"
#include "data/schema/particles.h"
#include "data/schema/scene.h"
#include "schema_b_fixture.h"

using sb::TSchemaBDatabase;
using sb::TValue;

namespace {

// ---------------------------------------------------------------------------
// Type groups

struct BGroupCase {
    // Printed by SCOPED_TRACE alone, so that a failed check tells which row it came from. Nothing
    // is compared with it.
    const char* name;
    // Returns a new group that belongs to the caller. It is still without fields, which InitType
    // adds later.
    TTypeGroup* (*create)(TBrennac*);
    // Compared with GetTypeElement and also used as the key for db.Group. Clipboard shares eGame
    // with the real game table, so its row can't be looked up that way.
    int table;
    // The number the group must return from GetDescription. On a group this is the table's id, on
    // a field the same method gives the field's id.
    int xmlId;
    // Says whether the table belongs to game data, to savegames or to both. The savegame type of a
    // single field is separate and may be narrower, as in FieldCase.
    eSaveGame saveGame;
    // The bounds are half open: the first version counts, the last one doesn't. Model's 140 and
    // 143 thus accept game data of 140, 141 and 142. A -1 is what the group returns where it sets
    // no bound.
    int versionIn, versionOut, saveGameIn, saveGameOut;
    // Counted from the ranges of the fields, not from the range of the group. Model still has 2
    // here, although its own range for game data ends at 143.
    size_t fieldsAt207;  // fields whose effective range holds version 207
};

// Adding or ending a field in a schema changes the last number of its row, and it must agree with
// the positions checked further down: Scene has 32 fields, so its field 930 sits at position 31.
const BGroupCase kBGroups[] = {
    {"Scene", TTScene::CreateTypeGroup, eScenes, 129, eSaveGameBoth, 1, -1, 43, -1, 32},
    {"Object", TTObject::CreateTypeGroup, eObjects, 163, eSaveGameBoth, 1, -1, 100, -1, 36},
    {"Point", TTPoint::CreateTypeGroup, ePoints, 144, eSaveGameNo, -1, -1, -1, -1, 3},
    {"WaySystem", TTWaySystem::CreateTypeGroup, eWaySystems, 637, eSaveGameNo, 99, -1, -1, -1, 2},
    {"Character", TTCharacter::CreateTypeGroup, eCharacters, 148, eSaveGameBoth, -1, -1, -1, -1, 61},
    {"Outfit", TTOutfit::CreateTypeGroup, eOutfits, 266, eSaveGameBoth, 23, -1, 100, -1, 31},
    {"Animation", TTAnimation::CreateTypeGroup, eAnimations, 182, eSaveGameNo, -1, -1, -1, -1, 21},
    {"ActiveAnimation", TSAnimation::CreateTypeGroup, eActiveAnimations, 535, eSaveGameOnly, -1, -1, -1, -1, 16},
    {"AnimationFrame", TTAnimationFrame::CreateTypeGroup, eAnimationFrames, 570, eSaveGameNo, 54, -1, -1, -1, 5},
    {"Sprite", TTSprite::CreateTypeGroup, eSprites, 207, eSaveGameNo, -1, -1, -1, -1, 1},
    {"Interface", TTInterface::CreateTypeGroup, eInterfaces, 137, eSaveGameBoth, 1, -1, 100, -1, 25},
    {"InterfaceClass", TTInterfaceClass::CreateTypeGroup, eInterfaceClasses, 658, eSaveGameNo, 114, -1, -1, -1, 1},
    {"Button", TTButton::CreateTypeGroup, eButtons, 152, eSaveGameNo, -1, -1, -1, -1, 30},
    {"Cursor", TTCursor::CreateTypeGroup, eCursors, 226, eSaveGameNo, 15, -1, -1, -1, 2},
    {"Font", TTFont::CreateTypeGroup, eFonts, 141, eSaveGameNo, -1, -1, -1, -1, 21},
    {"Loading", TTLoading::CreateTypeGroup, eLoadings, 352, eSaveGameNo, 26, -1, -1, -1, 4},
    {"Particle", TTParticles::CreateTypeGroup, eParticles, 391, eSaveGameNo, 41, -1, -1, -1, 51},
    {"ParticleContainer", TTParticleContainer::CreateTypeGroup, eParticleContainers, 450, eSaveGameNo, 41, -1, -1, -1,
     7},
    {"Model", TTModel::CreateTypeGroup, eModels, 705, eSaveGameBoth, 140, 143, 140, 145, 2},
    {"Shader", TTShader::CreateTypeGroup, eShaders, 817, eSaveGameBoth, 181, -1, -1, -1, 3},
    {"AudioBus", TTAudioBus::CreateTypeGroup, eAudioBusses, 827, eSaveGameBoth, 184, -1, -1, -1, 7},
    {"Clipboard", TTClipboardObject::CreateTypeGroup, eGame, 37, eSaveGameBoth, -1, -1, -1, -1, 3},
};

// Calls the create functions directly instead of asking the database for its groups, so it sees
// what a group holds before InitType has run on it.
TEST(SchemaBGroups, ParametersOfEveryGroup) {
    TSchemaBDatabase db;
    for (const BGroupCase& c : kBGroups) {
        SCOPED_TRACE(c.name);
        TTypeGroup* g = c.create(&db);
        // An ASSERT and not an EXPECT, because the lines below go through the pointer.
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetBrennac(), &db);
        EXPECT_EQ(g->GetTypeElement(), c.table);
        EXPECT_EQ(g->GetDescription(), c.xmlId);
        EXPECT_EQ(g->GetSaveGameType(), c.saveGame);
        EXPECT_EQ(g->GetVersionIn(), c.versionIn);
        EXPECT_EQ(g->GetVersionOut(), c.versionOut);
        EXPECT_EQ(g->GetVersionSaveGameIn(), c.saveGameIn);
        EXPECT_EQ(g->GetVersionSaveGameOut(), c.saveGameOut);
        // Creating a group sets its parameters and adds no fields. A create function that filled
        // them in itself would fail here, and InitType would then run on a list that isn't empty.
        EXPECT_TRUE(g->GetTypes().empty());
        // The group was not handed over to the database, so the loop frees it. The EXPECT checks
        // above carry on after a mismatch, so this line is still reached then.
        delete g;
    }
}

// At the current version every group holds exactly the fields of that
// version, none temporary, each found through the field map at its position.
TEST(SchemaBGroups, CurrentVersionHoldsOnlyCurrentFields) {
    TSchemaBDatabase db;
    for (const BGroupCase& c : kBGroups) {
        SCOPED_TRACE(c.name);
        // Set only for the row that builds its own group. For the others it stays null, which
        // makes the delete at the end of the loop do nothing, and g points to a group owned by db.
        TTypeGroup* owned = nullptr;
        const TTypeGroup* g = nullptr;
        if (c.table == eGame) {
            // The clipboard root is the game table of its own database.
            owned = c.create(&db);
            // Fills the empty group with its fields and also enters them in the field map of db,
            // which the loop below reads back through GetFieldIdEntry.
            TTClipboardObject::InitType(*owned, 207, 207);
            g = owned;
        } else {
            g = &db.Group(c.table);
        }
        EXPECT_EQ(g->GetTypes().size(), c.fieldsAt207);
        // Temporary fields live in a block of their own. With none of them present that block must
        // have no size at all.
        EXPECT_EQ(g->GetSizeTempData(), 0u);
        for (size_t i = 0; i < g->GetTypes().size(); ++i) {
            const TTypeData* t = g->GetTypes()[i];
            EXPECT_FALSE(t->IsTempType()) << t->GetDescription();
            EXPECT_TRUE(t->IsInFile()) << t->GetDescription();
            // The lookup by id has to lead to the very object in the list, not to an equal one. If
            // two fields of a group had the same id, one of them would fail here.
            EXPECT_EQ(g->GetTypeDataPtr(t->GetDescription()), t) << t->GetDescription();
            // The database keeps its own map from field id to position, apart from the group's
            // lookup. Both must agree with the order of the list, or a field would be read at the
            // wrong place.
            const TBrennac::TFieldIdEntry* e = db.GetFieldIdEntry(t->GetDescription());
            // Guards the access to e->index in the next check.
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->index, static_cast<int>(i));
        }
        delete owned;
    }
}

// Field order fixes positions; a few anchors per table, with their kinds and
// link tables.
struct FieldCase {
    // A row is found by table and field together; position, kind, link and saveGame are then what
    // that field must show.
    int table;
    // Either a named constant or the bare number. Both are field ids and go to GetTypeDataPtr in
    // the same way.
    int field;
    // Counts from 0 and skips fields whose range has ended before 207, so it can be lower than the
    // place where the schema adds the field.
    int position;  // at version 207
    eTypeData kind;
    // eAnyTable stands on plain values, but also on some links: SceneName has it although its
    // child is a text. It is therefore no sign that a field holds no link.
    eBrennacTable link;
    // The field's own setting, which can differ from its group's: Scene is eSaveGameBoth while
    // SceneBrightness is eSaveGameOnly and SceneName eSaveGameNo.
    eSaveGame saveGame;
};

// Several tables have a row for their last field, such as Character's 946 at position 60 of 61. A
// field added or lost before it moves it and fails the row, even where no other row is near.
TEST(SchemaBGroups, FieldPositionsKindsAndLinks) {
    const FieldCase cases[] = {
        {eScenes, 236, 0, TYPE_SPRITE, eAnyTable, eSaveGameNo},
        {eScenes, TTScene::SceneName, 1, TYPE_LINK, eAnyTable, eSaveGameNo},
        {eScenes, TTScene::SceneObjects, 7, TYPE_LINKS, eObjects, eSaveGameNo},
        {eScenes, TTScene::SceneBrightness, 20, TYPE_INT, eAnyTable, eSaveGameOnly},
        {eScenes, 930, 31, TYPE_INT, eAnyTable, eSaveGameNo},
        // ObjectSprites (before 23) is gone: later fields move up one place.
        {eObjects, TTObject::ObjectName, 0, TYPE_LINK, eTexts, eSaveGameNo},
        {eObjects, 175, 7, TYPE_LINKS, eConditions, eSaveGameNo},
        {eObjects, TTObject::ObjectRotation, 23, TYPE_FLOAT, eAnyTable, eSaveGameOnly},
        {eObjects, 910, 35, TYPE_BOOL, eAnyTable, eSaveGameNo},
        {ePoints, 147, 2, TYPE_LINKS, ePoints, eSaveGameNo},
        {eWaySystems, 638, 0, TYPE_VPOINT, eAnyTable, eSaveGameNo},
        {eWaySystems, 639, 1, TYPE_LINKS, ePoints, eSaveGameNo},
        {eCharacters, TTCharacter::CharacterName, 0, TYPE_LINK, eAnyTable, eSaveGameNo},
        {eCharacters, 272, 1, TYPE_PATH, eAnyTable, eSaveGameBoth},
        {eCharacters, TTCharacter::CharacterOutfits, 9, TYPE_LINKS, eOutfits, eSaveGameNo},
        {eCharacters, TTCharacter::CharacterItems, 42, TYPE_LINKS, eObjects, eSaveGameOnly},
        {eCharacters, 946, 60, TYPE_BOOL, eAnyTable, eSaveGameBoth},
        {eOutfits, TTOutfit::OutfitStandingAnimations, 4, TYPE_LINKS, eAnimations, eSaveGameNo},
        {eOutfits, TTOutfit::OutfitModelFiles, 28, TYPE_VPATH, eAnyTable, eSaveGameNo},
        {eAnimations, TTAnimation::AnimationSprites, 5, TYPE_VSPRITE, eAnyTable, eSaveGameNo},
        {eAnimations, 576, 11, TYPE_LINKS, eAnimationFrames, eSaveGameNo},
        {eActiveAnimations, TSAnimation::AnimationSavedObject, 0, TYPE_LINK, eAnyTable, eSaveGameOnly},
        {eActiveAnimations, 691, 15, TYPE_BOOL, eAnyTable, eSaveGameOnly},
        {eAnimationFrames, 575, 4, TYPE_LINK, eAnyTable, eSaveGameNo},
        {eSprites, TTSprite::SpriteSprite, 0, TYPE_SPRITE, eAnyTable, eSaveGameNo},
        {eInterfaces, TTInterface::InterfaceButtons, 2, TYPE_LINKS, eButtons, eSaveGameNo},
        {eInterfaces, TTInterface::InterfaceItemsScrollPosition, 13, TYPE_INT, eAnyTable, eSaveGameOnly},
        {eInterfaces, 908, 24, TYPE_LINKS, eComponents, eSaveGameNo},
        {eInterfaceClasses, TTInterfaceClass::InterfaceClassName, 0, TYPE_STRING, eAnyTable, eSaveGameNo},
        {eButtons, TTButton::ButtonActiveSprite, 0, TYPE_LINK, eAnyTable, eSaveGameNo},
        {eButtons, 584, 16, TYPE_LINKS, eButtons, eSaveGameNo},
        {eButtons, TTButton::ButtonOffset, 29, TYPE_POINT, eAnyTable, eSaveGameOnly},
        {eCursors, TTCursor::CursorActiveAnimation, 0, TYPE_LINK, eAnyTable, eSaveGameNo},
        {eFonts, 143, 1, TYPE_VRECT, eAnyTable, eSaveGameNo},
        {eFonts, 934, 19, TYPE_LINKS, eFonts, eSaveGameNo},
        {eLoadings, 355, 2, TYPE_SPRITE, eAnyTable, eSaveGameNo},
        {eParticles, 422, 25, TYPE_VFLOAT, eAnyTable, eSaveGameNo},
        {eParticles, 748, 50, TYPE_INT, eAnyTable, eSaveGameNo},
        {eParticleContainers, 931, 6, TYPE_LINKS, eParticleContainers, eSaveGameNo},
        {eModels, 707, 1, TYPE_VPATH, eAnyTable, eSaveGameNo},
        {eShaders, TTShader::ShaderCompiled, 2, TYPE_STRING, eAnyTable, eSaveGameNo},
        {eAudioBusses, TTAudioBus::AudioBusOutputBus, 5, TYPE_LINK, eAudioBusses, eSaveGameNo},
        {eAudioBusses, 837, 4, TYPE_LINKS, eEvents, eSaveGameNo},
    };
    // One database serves the whole table of cases, since the loop only reads from it.
    TSchemaBDatabase db;
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " field " << c.field);
        const TTypeGroup& g = db.Group(c.table);
        // The field is fetched by its id first and then compared with the entry at the expected
        // position, so a wrong order shows up as two different pointers.
        const TTypeData* t = g.GetTypeDataPtr(c.field);
        ASSERT_NE(t, nullptr);
        // Checked before the list is indexed. A position past the end would otherwise read outside
        // the list instead of failing the test.
        ASSERT_LT(static_cast<size_t>(c.position), g.GetTypes().size());
        EXPECT_EQ(g.GetTypes()[static_cast<size_t>(c.position)], t);
        EXPECT_EQ(t->GetType(), c.kind);
        EXPECT_EQ(t->GetTypeLink(), c.link);
        EXPECT_EQ(t->GetSaveGameType(), c.saveGame);
    }
}

// Sets counting hooks first, lets InitType run, then fires both hooks. As the count must stay 0,
// InitType has to remove hooks that were set before it, not merely leave out its own.
TEST(SchemaBGroups, ClipboardFieldsAndNoHooks) {
    TSchemaBDatabase db;
    TTypeGroup* g = TTClipboardObject::CreateTypeGroup(&db);
    // Static so that the lambdas can use it without a capture; a lambda that captures could not be
    // passed as a plain function pointer.
    static int calls;
    // A static keeps its value when the test is run again in the same process, so it is reset here
    // and not just where it is declared.
    calls = 0;
    g->SetCreate([](TBrennacObject*) { ++calls; });
    g->SetInit([](TBrennacObject*) { ++calls; });
    // Has to come after SetCreate and SetInit. In the other order the counters would still be in
    // place and the check for 0 would fail.
    TTClipboardObject::InitType(*g, 207, 207);
    // A null object is enough here: no hook is expected to run, and the counters ignore their
    // argument if one does.
    g->OnCreate(nullptr);
    g->OnInit(nullptr);
    EXPECT_EQ(calls, 0);
    // Stops the test before positions 0 to 2 are read if the list is shorter.
    ASSERT_EQ(g->GetTypes().size(), 3u);
    EXPECT_EQ(g->GetTypes()[0]->GetDescription(), TTClipboardObject::ClipboardObjects);
    EXPECT_EQ(g->GetTypes()[0]->GetType(), TYPE_LINKS);
    EXPECT_EQ(g->GetTypes()[1]->GetDescription(), TTClipboardObject::ClipboardParentTable);
    EXPECT_EQ(g->GetTypes()[2]->GetDescription(), TTClipboardObject::ClipboardParentField);
    EXPECT_EQ(g->GetTypes()[2]->GetType(), TYPE_INT);
    delete g;
    // The game schema of the test database took the clipboard ids over; build
    // it again so that the database is consistent when it is destroyed.
    db.SetSchemaVersion(0);
    db.InitWithVersion(207);
}

// Tries both edges of the two ranges. Game data runs from 140 up to but not including 143,
// savegames from 140 up to but not including 145, so 142 and 144 are the last versions that apply.
TEST(SchemaBGroups, ModelTableBelongsOnlyToItsVersions) {
    TSchemaBDatabase db;
    // The group can be fetched at version 207 although it doesn't apply to it. The range answers a
    // question about a file; it doesn't take the table out of the database.
    const TTypeGroup& g = db.Group(eModels);
    const struct {
        // Chooses the pair of bounds: false takes 140 and 143, true takes 140 and 145.
        bool saveGame;
        int version;
        bool applies;
    } cases[] = {
        {false, 139, false}, {false, 140, true}, {false, 142, true}, {false, 143, false}, {false, 207, false},
        {true, 139, false},  {true, 140, true},  {true, 144, true},  {true, 145, false},  {true, 207, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.AppliesToFileVersion(c.saveGame, c.version), c.applies)
            << (c.saveGame ? "savegame " : "game data ") << c.version;
}

// ---------------------------------------------------------------------------
// Version rules

enum Presence { Absent, Current, NotInFile, Temporary };

// One field looked at while one older version is loaded. Current and NotInFile both mean that the
// field is part of the version 207 layout; they differ in whether the loaded file has it.
// Temporary is a field that the file has but version 207 hasn't.
struct BVersionCase {
    int table;
    int field;
    int loaded;
    Presence expected;
};

// Used for failure messages. Temporary is handled by the default branch, which also gives the
// function a return value on each path.
const char* presenceName(Presence p) {
    switch (p) {
    case Absent: return "absent";
    case Current: return "current, in file";
    case NotInFile: return "current, not in file";
    default: return "temporary, in file";
    }
}

// Folds the lookup result and the two flags into one value. The order matters: a missing field is
// dealt with first, because the flags are read through the pointer.
Presence presenceOf(const TTypeGroup& g, int field) {
    const TTypeData* t = g.GetTypeDataPtr(field);
    if (!t)
        return Absent;
    // A temporary field that the file lacks counts as absent. The test thus doesn't depend on
    // whether a group drops such a field or keeps it with its flags set.
    if (t->IsTempType())
        return t->IsInFile() ? Temporary : Absent;
    // A field of the current layout is never reported absent, even if the loaded file is too old
    // to hold it. New objects need it for their defaults.
    return t->IsInFile() ? Current : NotInFile;
}

// The rows sit mostly on or next to the edges of a range, where a bound taken as inclusive would
// show. ObjectParticleSystem ends at 198: loading 150 makes it temporary, loading 198 already
// leaves it out.
TEST(SchemaBVersions, FieldsOfOlderDataVersions) {
    // The row comments give the range as first version, dash, end version, and the end is
    // excluded. Where two ranges apply, the larger bounds count: 142-160 and 144-160 give 144-160,
    // so field 719 is absent at 143 and temporary at 150.
    const BVersionCase cases[] = {
        // Scene: fields newer than the file are present with their defaults.
        {eScenes, 765, 150, NotInFile},                      // SceneSavegameScreenshot 170-
        {eScenes, TTScene::SceneShaderSet, 150, NotInFile},  // savegame 179-
        {eScenes, TTScene::SceneShaderSet, 180, Current},
        {eScenes, 641, 99, Current},  // SceneCurrentWaySystem both 99-
        // Object: a field that ended before 207 is temporary while loading older data.
        {eObjects, 467, 150, Temporary},  // ObjectParticleSystem 41-198
        {eObjects, 467, 198, Absent},
        {eObjects, 467, 207, Absent},
        {eObjects, 174, 99, Absent},                        // ObjectSprites -23
        {eObjects, TTObject::ObjectModel, 177, NotInFile},  // 178-
        // Character: savegame-only ranges decide.
        {eCharacters, 941, 205, Temporary},  // CharacterWaySystem savegame -206
        {eCharacters, 941, 206, Absent},
        {eCharacters, 598, 110, Temporary},  // CharacterInterfaceWithItems savegame 100-114
        {eCharacters, 598, 114, Absent},
        {eCharacters, 553, 99, Temporary},  // CharacterAlpha savegame 47-100
        {eCharacters, 553, 100, Absent},
        {eCharacters, 279, 99, Absent},                              // CharacterTexts 23-32
        {eCharacters, TTCharacter::CharacterItems, 113, NotInFile},  // savegame 114-
        {eCharacters, 734, 149, Current},                            // both 149- / 148-: the larger first bound
        {eCharacters, 734, 148, NotInFile},
        // Outfit: both kinds take the larger bounds of the two ranges.
        {eOutfits, 709, 141, Temporary},  // OutfitCameraDistance 140-142
        {eOutfits, 719, 143, Absent},     // OutfitModelShowShadow both 142-160 / 144-160
        {eOutfits, 719, 150, Temporary},
        {eOutfits, 753, 161, Temporary},  // OutfitWalkCycleCurve 161-162
        {eOutfits, TTOutfit::OutfitModelTurnSpeed, 189, NotInFile},
        // Animation
        {eAnimations, 185, 111, Temporary},  // AnimationOppositeDirection -112
        {eAnimations, 360, 110, Temporary},  // AnimationStandingSprite 27-111
        {eAnimations, 360, 111, Absent},
        {eAnimations, TTAnimation::AnimationReplay, 111, NotInFile},
        // ActiveAnimation
        {eActiveAnimations, TSAnimation::AnimationStartedByUser, 132, NotInFile},
        // Interface
        {eInterfaces, 586, 99, Absent},  // InterfaceActive both 99-114 / 100-114
        {eInterfaces, 586, 100, Temporary},
        {eInterfaces, 389, 99, Absent},      // InterfaceTextOnScreen 40-99
        {eInterfaces, 608, 113, Temporary},  // InterfaceItems savegame 100-114
        {eInterfaces, TTInterface::InterfaceInterfaceClass, 113, NotInFile},
        // Button
        {eButtons, 153, 99, Temporary},                          // ButtonAction -100
        {eButtons, 387, 99, Temporary},                          // ButtonUseOnOwnCharacter 40-100
        {eButtons, TTButton::ButtonCommandType, 99, NotInFile},  // 100-
        // Cursor
        {eCursors, 239, 99, Temporary},  // CursorHotspot 18-100
        {eCursors, 240, 99, Absent},     // CursorSpritesActive 18-99
        // Font
        {eFonts, TTFont::FontShadowColor, 205, NotInFile},
        {eFonts, TTFont::FontTrueTypeFont, 170, NotInFile},
        // Loading
        {eLoadings, 355, 99, Current},
        // Particles
        {eParticles, 397, 151, Temporary},  // ParticleXPos 41-152
        {eParticles, 741, 151, NotInFile},  // ParticlePosX 152-
        {eParticles, 400, 156, Temporary},  // ParticleEmitterWidth 41-157
        {eParticles, 746, 157, Current},
        {eParticleContainers, TTParticleContainer::ParticleContainerSettings, 179, NotInFile},
        // AudioBus
        {eAudioBusses, TTAudioBus::AudioBusOutputBus, 186, NotInFile},
    };
    for (const BVersionCase& c : cases) {
        // A new database for each row, since the loaded version is chosen when it is constructed.
        // No row can be affected by the layout of the one before.
        TSchemaBDatabase db(c.loaded);
        // The message repeats table, field and version because the rows have no name, and it
        // spells out the expected state, which would otherwise be printed as a bare number.
        EXPECT_EQ(presenceOf(db.Group(c.table), c.field), c.expected)
            << "table " << c.table << " field " << c.field << " loading version " << c.loaded << ": expected "
            << presenceName(c.expected);
    }
}

// Temporary fields take temporary-block offsets: the data block of an older
// load has the same size as the current one, and going back to the current
// version gives the same positions and offsets as a new database.
TEST(SchemaBVersions, OlderLoadKeepsTheCurrentBlockLayout) {
    TSchemaBDatabase fresh;
    // 150 is a version at which the groups differ in both directions: ObjectParticleSystem is
    // temporary, while later fields such as ObjectModel are missing from the file.
    TSchemaBDatabase db(150);
    for (int table :
         {eScenes, eObjects, eCharacters, eOutfits, eAnimations, eInterfaces, eButtons, eCursors, eParticles, eFonts}) {
        SCOPED_TRACE(table);
        // A temporary field placed in the normal block would make it larger, and a field left out
        // because the file lacks it would make it smaller. Either change breaks the equality.
        EXPECT_EQ(db.Group(table).GetSizeData(), fresh.Group(table).GetSizeData());
    }
    // Makes sure that the load of 150 really has temporary fields. Without them the equal sizes
    // above would prove nothing about where such fields go.
    EXPECT_GT(db.Group(eObjects).GetSizeTempData(), 0u);
    // Reloads the same database instead of making another, so that anything left over from the
    // layout of 150 shows up in the comparison with fresh.
    db.InitWithVersion(207);
    for (int table : {eScenes, eObjects, eCharacters, eOutfits, eParticles}) {
        SCOPED_TRACE(table);
        // Taken after the reload, so the references are to the lists of version 207 and not to
        // those built for 150.
        const auto& a = db.Group(table).GetTypes();
        const auto& b = fresh.Group(table).GetTypes();
        // The loop below runs to the size of a and indexes b with it, so different lengths have to
        // stop the test here.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i]->GetDescription(), b[i]->GetDescription());
            // Same order alone isn't enough: a field could keep its position and still lie
            // elsewhere in the data block.
            EXPECT_EQ(a[i]->GetOffset(), b[i]->GetOffset());
        }
        // The temporary block has to shrink back to nothing, as no field of version 207 is
        // temporary.
        EXPECT_EQ(db.Group(table).GetSizeTempData(), 0u);
    }
}

// Objects made while an older version is loaded get their defaults also in
// fields the file lacks.
TEST(SchemaBVersions, DefaultsReachFieldsTheFileLacks) {
    // At 170 the file lacks FontShadowColor, which is still missing from files of version 205.
    TSchemaBDatabase db(170);
    // The second argument asks for initialisation as well. With false just the creation defaults
    // would be set.
    const TBrnObjRef font = db.Create(eFonts, true);
    EXPECT_EQ(font.GetInt(TTFont::FontShadowColor), -16777216);
    const TBrnObjRef object = db.Create(eObjects, true);
    // This value comes from the initialisation and not from the creation, which leaves -1.0 in the
    // field. It shows that both steps work under an older load. 1.0 has an exact float form, so a
    // plain comparison will do.
    EXPECT_EQ(object.GetFloat(TTObject::ObjectScaleX), 1.0f);
}

// ---------------------------------------------------------------------------
// Creation and initialisation defaults

struct BDefaultCase {
    // Write the two values in the field's own kind, as the rows below do: -1 for an int such as
    // SceneBrightness, but -1.0f for a float such as ObjectRotation.
    int field;
    // The value right after Create with false, before the initialisation hook has run.
    TValue afterCreate;
    // The value after the hook. Where it equals afterCreate, the row states that initialisation
    // must leave the value as it is.
    TValue afterInit;
};

// Creates one object without initialisation, checks the creation values,
// runs the initialisation hook and checks the run-time values.
void checkDefaults(int table, std::initializer_list<BDefaultCase> cases) {
    // A database of its own for each call, so objects made for one table can't influence the next.
    TSchemaBDatabase db;
    // False keeps the initialisation hook from running, otherwise the first loop would already see
    // the run-time values.
    const TBrnObjRef object = db.Create(table, false);
    // Leaves this function only; the test that called it goes on with its next statement. ASSERT
    // also needs a function returning void, so this helper can't return a result.
    ASSERT_FALSE(object.IsEmpty());
    // This loop has to finish before the hook is called, because the hook overwrites some of the
    // values: SceneBrightness is -1 here and 100 afterwards.
    for (const BDefaultCase& c : cases)
        EXPECT_EQ(sb::Read(object, c.field, c.afterCreate), c.afterCreate)
            << "field " << c.field << " after creation: " << sb::ToText(sb::Read(object, c.field, c.afterCreate))
            << " instead of " << sb::ToText(c.afterCreate);
    // Runs the hook by hand on the object made above instead of creating a second one. Both loops
    // therefore look at the same object, and a changed value can only come from the hook.
    db.Group(table).OnInit(object.GetObjectPointer());
    for (const BDefaultCase& c : cases)
        EXPECT_EQ(sb::Read(object, c.field, c.afterInit), c.afterInit)
            << "field " << c.field << " after initialisation: " << sb::ToText(sb::Read(object, c.field, c.afterInit))
            << " instead of " << sb::ToText(c.afterInit);
}

// An int that no hook sets starts at -1, a bool at false and a string empty. Of these fields only
// SceneBrightness is changed by the initialisation.
TEST(SchemaBDefaults, Scene) {
    checkDefaults(eScenes, {
                               {TTScene::SceneScrollOnEdges, false, false},
                               {TTScene::SceneMusicVolume, 0, 0},
                               {TTScene::SceneMusicBalance, 0, 0},
                               {TTScene::SceneSavegameScrollStep, 1, 1},
                               {TTScene::SceneBrightness, -1, 100},
                               {TTScene::SceneShaderSet, -1, -1},
                               {TTScene::SceneIsMenu, false, false},
                               {133, -1, -1},  // CDTrack keeps the initial int
                               {TTScene::SceneBackgroundMusic, std::string(), std::string()},
                           });
}

// ObjectRotationCenter goes from (0,0) to (-1,-1), the reverse of the usual step away from -1.
// ObjectTimeToDestVisibility stays at -1, whereas Character and Interface set theirs to 0, so the
// tables can't share one set of values.
TEST(SchemaBDefaults, Object) {
    checkDefaults(eObjects, {
                                {TTObject::ObjectScrollFactorX, 100, 100},
                                {TTObject::ObjectScrollFactorY, 100, 100},
                                {TTObject::ObjectValueOperator, 0, 0},
                                {TTObject::ObjectValueInt, 0, 0},
                                {TTObject::ObjectVisibility, -1, 100},
                                {TTObject::ObjectDestVisibility, -1, 100},
                                {TTObject::ObjectTimeToDestVisibility, -1, -1},
                                {TTObject::ObjectOffset, wxPoint(0, 0), wxPoint(0, 0)},
                                {TTObject::ObjectRotation, -1.0f, 0.0f},
                                {TTObject::ObjectRotationCenter, wxPoint(0, 0), wxPoint(-1, -1)},
                                {TTObject::ObjectShaderSet, -1, -1},
                                {TTObject::ObjectScale, -1.0f, 1.0f},
                                {TTObject::ObjectScaleX, -1.0f, 1.0f},
                                {TTObject::ObjectScaleY, -1.0f, 1.0f},
                                {TTObject::ObjectMatrixId, -1, 1},
                                {222, -1, -1},  // ObjectDirection
                            });
}

TEST(SchemaBDefaults, PointAndWaySystemKeepInitialValues) {
    // Points start at (0,0), not at (-1,-1), even though an int field starts at -1. A position
    // that needs -1 has to be set by a hook.
    checkDefaults(ePoints, {{145, -1, -1}, {146, wxPoint(0, 0), wxPoint(0, 0)}});
    TSchemaBDatabase db;
    const TBrnObjRef way = db.Create(eWaySystems, true);
    std::vector<wxPoint> border;
    // The getter returns the number of entries, so 0 means that a new way system has an empty
    // border.
    EXPECT_EQ(way.GetPoints(638, border), 0);
    EXPECT_EQ(way.GetLinksListSize(639), 0);
}

// CharacterSize becomes 100.0 while CharacterScaleX and CharacterScaleY become 1.0, so the three
// fields are not on the same scale. CharacterTint and CharacterShaderSet keep their -1 through
// both steps.
TEST(SchemaBDefaults, Character) {
    checkDefaults(eCharacters, {
                                   {TTCharacter::CharacterScale, true, true},
                                   {TTCharacter::CharacterScaleFactor, 100, 100},
                                   {TTCharacter::CharacterDialogVerticalSpace, 10, 10},
                                   {TTCharacter::CharacterActionDestPosition, wxPoint(-1, -1), wxPoint(-1, -1)},
                                   {TTCharacter::CharacterActive, false, true},
                                   {TTCharacter::CharacterAnimIndex, -1, 0},
                                   {TTCharacter::CharacterVisibility, -1, 100},
                                   {TTCharacter::CharacterDestVisibility, -1, 100},
                                   {TTCharacter::CharacterTimeToDestVisibility, -1, 0},
                                   {TTCharacter::CharacterDirection, -1, 0},
                                   {TTCharacter::CharacterFollowReachDistance, -1, -1},
                                   {TTCharacter::CharacterTint, -1, -1},
                                   {TTCharacter::CharacterSize, -1.0f, 100.0f},
                                   {TTCharacter::CharacterMatrixId, -1, 1},
                                   {TTCharacter::CharacterShaderSet, -1, -1},
                                   {TTCharacter::CharacterLightmapActive, false, true},
                                   {TTCharacter::CharacterScaleX, -1.0f, 1.0f},
                                   {TTCharacter::CharacterScaleY, -1.0f, 1.0f},
                               });
}

// The two columns are equal in each row: these outfit defaults are set at creation, and the
// initialisation must not touch them. A value moved to the other hook would fail the first column.
TEST(SchemaBDefaults, Outfit) {
    checkDefaults(eOutfits, {
                                {TTOutfit::OutfitCharacterSpeed, 350, 350},
                                {TTOutfit::OutfitSlideWalkAnimation, true, true},
                                {TTOutfit::OutfitCameraHeight, 0, 0},
                                {TTOutfit::OutfitCameraAngle, 0, 0},
                                {TTOutfit::OutfitLightPosX, 1.0f, 1.0f},
                                {TTOutfit::OutfitLightPosY, 1.0f, 1.0f},
                                {TTOutfit::OutfitLightPosZ, 1.0f, 1.0f},
                                {TTOutfit::OutfitLightColor, 9345433, 9345433},
                                {TTOutfit::OutfitModelScaleFactor, 100, 100},
                                {TTOutfit::OutfitModelShadowVisibility, 50, 50},
                                {TTOutfit::OutfitModelShadow, 2, 2},
                                {TTOutfit::OutfitModelUseToonShading, false, false},
                                {TTOutfit::OutfitModelToonNuances, 3, 3},
                                {TTOutfit::OutfitModelShowOutline, false, false},
                                {TTOutfit::OutfitModelOutlineColor, 0, 0},
                                {TTOutfit::OutfitModelOutlineWidth, 5, 5},
                                {TTOutfit::OutfitAmbientLightColor, 6717311, 6717311},
                                {TTOutfit::OutfitModelAmbientOcclusion, 50, 50},
                                {TTOutfit::OutfitRandomMinTime, 10000, 10000},
                                {TTOutfit::OutfitRandomMaxTime, 30000, 30000},
                                {TTOutfit::OutfitModelTurnSpeed, 100, 100},
                                {TTOutfit::OutfitModel, std::string(), std::string()},
                            });
}

// AnimationDirection stays at -1 on an animation made by itself. The animations that come with a
// new character get a real angle, which the character test checks.
TEST(SchemaBDefaults, Animation) {
    checkDefaults(eAnimations, {
                                   {TTAnimation::AnimationPosition, wxPoint(0, 0), wxPoint(0, 0)},
                                   {TTAnimation::AnimationPause, 20, 20},
                                   {TTAnimation::AnimationNumberOfLoops, 1, 1},
                                   {TTAnimation::AnimationReplay, 0, 0},
                                   {TTAnimation::AnimationDirection, -1, -1},
                                   {184, false, false},  // AnimationLoopRandom
                               });
    // A second database is needed because checkDefaults keeps its object to itself, and a list of
    // sprites is read with a getter of its own.
    TSchemaBDatabase db;
    std::vector<TSprite> sprites;
    EXPECT_EQ(db.Create(eAnimations, true).GetSprites(TTAnimation::AnimationSprites, sprites), 0);
}

// Nothing changes between the two steps. AnimationSize keeps -1.0, unlike CharacterSize, which the
// initialisation sets to 100.0.
TEST(SchemaBDefaults, ActiveAnimation) {
    checkDefaults(eActiveAnimations, {
                                         {TSAnimation::PlayOppositeDirection, false, false},
                                         {TSAnimation::AnimationCurrentSpriteIndex, -1, -1},
                                         {TSAnimation::AnimationPreloaded, false, false},
                                         {TSAnimation::AnimationActive, false, false},
                                         {TSAnimation::FrameCount, 0, 0},
                                         {TSAnimation::AnimationSize, -1.0f, -1.0f},
                                         {TSAnimation::AnimationWaitingTime, 0, 0},
                                         {TSAnimation::AnimationStartedByUser, false, false},
                                         {TSAnimation::AnimationLoops, -1, -1},
                                     });
}

// The volume is set to 100 at creation and the balance to 0, while AnimationFrameIndex keeps the
// initial -1 and so has to be set by whoever adds the frame.
TEST(SchemaBDefaults, AnimationFrameAndSprite) {
    checkDefaults(eAnimationFrames, {
                                        {TTAnimationFrame::AnimationFrameSoundVolume, 100, 100},
                                        {TTAnimationFrame::AnimationFrameSoundBalance, 0, 0},
                                        {571, -1, -1},  // AnimationFrameIndex
                                    });
    TSchemaBDatabase db;
    // Reading a sprite field that was not set gives an empty sprite and is no error.
    EXPECT_TRUE(db.Create(eSprites, true).GetSprite(TTSprite::SpriteSprite).IsEmpty());
}

// The creation sets InterfaceDisplacement, InterfaceScrollStepSize and InterfaceVisible. The
// scroll position, the matrix id and the three visibility values wait at -1 for the
// initialisation.
TEST(SchemaBDefaults, Interface) {
    checkDefaults(eInterfaces, {
                                   {TTInterface::InterfaceDisplacement, 1, 1},
                                   {TTInterface::InterfaceScrollStepSize, 1, 1},
                                   {TTInterface::InterfaceVisible, true, true},
                                   {TTInterface::InterfaceVisibility, -1, 100},
                                   {TTInterface::InterfaceDestVisibility, -1, 100},
                                   {TTInterface::InterfaceTimeToDestVisibility, -1, 0},
                                   {TTInterface::InterfaceItemsScrollPosition, -1, 0},
                                   {TTInterface::InterfaceMatrixId, -1, 1},
                               });
}

// Type, command type and use get their values at creation. Visibility, rotation and scales follow
// the same steps as those of an object, from -1 to 100, 0 and 1.
TEST(SchemaBDefaults, Button) {
    checkDefaults(eButtons, {
                                {TTButton::ButtonType, 4, 4},
                                {TTButton::ButtonCommandType, 0, 0},
                                {TTButton::ButtonUse, 2, 2},
                                {TTButton::ButtonDraggable, false, false},
                                {TTButton::ButtonVisibility, -1, 100},
                                {TTButton::ButtonRotation, -1.0f, 0.0f},
                                {TTButton::ButtonRotationCenter, wxPoint(0, 0), wxPoint(-1, -1)},
                                {TTButton::ButtonShaderSet, -1, -1},
                                {TTButton::ButtonScale, -1.0f, 1.0f},
                                {TTButton::ButtonScaleX, -1.0f, 1.0f},
                                {TTButton::ButtonScaleY, -1.0f, 1.0f},
                                {TTButton::ButtonMatrixId, -1, 1},
                                {TTButton::ButtonOffset, wxPoint(0, 0), wxPoint(0, 0)},
                            });
}

// Neither table changes a value in these rows: strings stay empty and the bool stays false, before
// and after the initialisation.
TEST(SchemaBDefaults, InterfaceClassAndLoadingKeepInitialValues) {
    checkDefaults(eInterfaceClasses, {{TTInterfaceClass::InterfaceClassName, std::string(), std::string()}});
    checkDefaults(eLoadings, {{357, std::string(), std::string()}, {356, false, false}});
    TSchemaBDatabase db;
    const TBrnObjRef loading = db.Create(eLoadings, true);
    EXPECT_TRUE(loading.GetSprite(353).IsEmpty());
    EXPECT_TRUE(loading.GetSprite(355).IsEmpty());
}

// Creation alone makes a usable font, the initialisation adds nothing to these rows. FontSize and
// FontBorderSize are floats, so their values need the f suffix.
TEST(SchemaBDefaults, Font) {
    checkDefaults(eFonts, {
                              {TTFont::FontTrueTypeFont, false, false},
                              {TTFont::FontSize, 12.0f, 12.0f},
                              {TTFont::FontColor, 16777215, 16777215},
                              {TTFont::FontBorder, true, true},
                              {TTFont::FontBorderColor, 0, 0},
                              {TTFont::FontBorderSize, 2.0f, 2.0f},
                              {TTFont::FontShadow, true, true},
                              {TTFont::FontShadowOffset, wxPoint(1, 1), wxPoint(1, 1)},
                              {TTFont::FontAlphabet,
                               std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                               std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")},
                              {TTFont::FontLetterSpacing, -4, -4},
                              {TTFont::VerticalLetterSpacing, 3, 3},
                              {TTFont::FontSpaceWidth, 10, 10},
                              {TTFont::FontAutoLineBreak, false, false},
                              {TTFont::FontLineWidth, 100, 100},
                              {TTFont::FontShadowColor, -16777216, -16777216},
                              {TTFont::FontTrueTypeFontPath, std::string(), std::string()},
                          });
    TSchemaBDatabase db;
    const TBrnObjRef font = db.Create(eFonts, true);
    // 26 small letters, 26 capitals and 10 digits. The count catches a letter that was lost both
    // in the schema and in the row above.
    EXPECT_EQ(font.GetStr(TTFont::FontAlphabet).size(), 62u);
    // Shows the stored int as bits. The cast adds 2 to the power of 32 to the negative value:
    // 4294967296 - 16777216 = 4278190080, which is 0xFF000000.
    EXPECT_EQ(static_cast<uint32_t>(font.GetInt(TTFont::FontShadowColor)), 0xFF000000u);
    std::vector<wxRect> letters;
    // A new font has an alphabet but no letter rectangles yet, so the number of characters and of
    // rectangles differ at this point.
    EXPECT_EQ(font.GetRects(143, letters), 0);
}

TEST(SchemaBDefaults, ParticleContainer) {
    checkDefaults(eParticleContainers,
                  {
                      {TTParticleContainer::ParticleContainerLeadTime, 0, 0},
                      {TTParticleContainer::ParticleContainerCameraZPosition, -3.0f, -3.0f},
                      {TTParticleContainer::ParticleContainerCameraZoom, 2.0f / 3.0f, 2.0f / 3.0f},
                      {TTParticleContainer::ParticleContainerSettings, std::string(), std::string()},
                  });
    TSchemaBDatabase db;
    const TBrnObjRef container = db.Create(eParticleContainers, true);
    const float zoom = container.GetFloat(TTParticleContainer::ParticleContainerCameraZoom);
    uint32_t bits = 0;
    // Copies the bytes of the float into an integer of the same size. Reading it through a cast
    // pointer would break the aliasing rules of C++.
    std::memcpy(&bits, &zoom, sizeof bits);
    // The float nearest to two thirds has exactly this bit pattern. A rounded decimal such as
    // 0.6667f would give other bits, so the default has to be the quotient of two floats or an
    // equally exact number.
    EXPECT_EQ(bits, 0x3F2AAAABu);
    EXPECT_EQ(container.GetLinksListSize(TTParticleContainer::ParticleContainerParticles), 0);
}

// These tables are checked together because none of the rows differs from the initial values: -1,
// -1.0 and the empty string.
TEST(SchemaBDefaults, ParticleModelAndAudioBusKeepInitialValues) {
    checkDefaults(eParticles, {{393, -1, -1}, {404, -1.0f, -1.0f}, {392, std::string(), std::string()}});
    checkDefaults(eAudioBusses,
                  {{TTAudioBus::AudioBusType, -1, -1}, {TTAudioBus::AudioBusSettings, std::string(), std::string()}});
    TSchemaBDatabase db(141);  // the Model table's fields exist in every version
    // 141 also lies inside the table's own range for game data, 140 up to 143, so the model is
    // created under a version it belongs to.
    const TBrnObjRef model = db.Create(eModels, true);
    std::vector<TCharHolder> textures;
    EXPECT_EQ(model.GetPaths(707, textures), 0);
    // An unset path still gives an object that can be asked for its full path, and the answer is
    // empty.
    EXPECT_TRUE(model.GetPath(706).GetFullPath().empty());
    std::vector<float> curve;
    EXPECT_EQ(db.Create(eParticles, true).GetFloats(422, curve), 0);
}

TEST(SchemaBDefaults, Shader) {
    TSchemaBDatabase db;
    const TBrnObjRef shader = db.Create(eShaders, true);
    // Copied into a std::string at once, because the string returned by GetStr is a temporary that
    // ends with this statement. A bare pointer kept from mb_str could be left dangling.
    const std::string fs = shader.GetStr(TTShader::ShaderFS).mb_str();
    const std::string vs = shader.GetStr(TTShader::ShaderVS).mb_str();
    // The lengths are written out as numbers. The comparison with the constants below would still
    // hold if someone edited the constants, this check and the next would not.
    EXPECT_EQ(fs.size(), 205u);
    EXPECT_EQ(vs.size(), 275u);
    EXPECT_EQ(fs, TTShader::kDefaultFragmentShader);
    EXPECT_EQ(vs, TTShader::kDefaultVertexShader);
    // The final line break is part of the default text and is easily lost when the constant is
    // edited.
    EXPECT_EQ(fs.back(), '\n');
    EXPECT_EQ(vs.back(), '\n');
    // Searches for one complete line including its spacing, so a reformatted shader fails here
    // even if it would still compile to the same result.
    EXPECT_NE(fs.find("gl_FragColor = (texture2D (texel, uvVarying) * color);"), std::string::npos);
    EXPECT_NE(vs.find("gl_Position = mvp_mat * vec4(position.x,position.y,0.0,1.0);"), std::string::npos);
    // A new shader has its source texts but no compiled form yet.
    EXPECT_TRUE(shader.GetStr(TTShader::ShaderCompiled).empty());
}

// ---------------------------------------------------------------------------
// Child objects made by the creation hooks

TEST(SchemaBChildren, SceneAndObjectOwnANameText) {
    TSchemaBDatabase db;
    // The first entry spells out its type so that the type of the list can be deduced; the second
    // can then be written with bare braces.
    for (const auto& c : {std::pair<int, int>{eScenes, TTScene::SceneName}, {eObjects, TTObject::ObjectName}}) {
        SCOPED_TRACE(c.first);
        const TBrnObjRef owner = db.Create(c.first, true);
        TBList children;
        owner.GetChildren(children);
        // Exactly one child: the name text. The check also protects the access to children.front()
        // below.
        ASSERT_EQ(children.size(), 1u);
        const TBrnObjRef text = owner.GetLink(c.second);
        EXPECT_EQ(text.GetId().table, eTexts);
        // The link has to lead to the same object that is listed as child. A text created but not
        // linked, or linked but owned elsewhere, fails here.
        EXPECT_EQ(text.GetObjectPointer(), children.front());
        EXPECT_EQ(text.GetParent(), owner);
        // The child remembers the id of the field it hangs on, not just its owner.
        EXPECT_EQ(text.GetParentField(), c.second);
    }
}

TEST(SchemaBChildren, CharacterOwnsTextOutfitAndEightAnimations) {
    TSchemaBDatabase db;
    const TBrnObjRef character = db.Create(eCharacters, true);
    TBList children;
    character.GetChildren(children);
    // The name text and the outfit. The eight animations don't count here, because they are
    // children of the outfit.
    EXPECT_EQ(children.size(), 2u);
    EXPECT_EQ(character.GetLink(TTCharacter::CharacterName).GetId().table, eTexts);

    TBList keep;
    const auto outfits = sb::Links(character, TTCharacter::CharacterOutfits, keep);
    ASSERT_EQ(outfits.size(), 1u);
    const TBrnObjRef outfit(outfits[0]);
    // The current outfit is a link to the entry of the list above and not a second outfit, which
    // agrees with the count of two children.
    EXPECT_EQ(character.GetLink(TTCharacter::CharacterCurrentOutfit), outfit);
    EXPECT_EQ(outfit.GetId().table, eOutfits);
    EXPECT_EQ(outfit.GetParentField(), TTCharacter::CharacterOutfits);
    // Two lists of four directions. The count covers the whole database, so an animation created
    // in passing and attached nowhere would be noticed too.
    EXPECT_EQ(db.GetListSize(eAnimations), 8);
    // The character's own name is the only text: the outfit and the animations are made without a
    // text object.
    EXPECT_EQ(db.GetListSize(eTexts), 1);

    // The order of the rows is the expected order in the list. Angles run from right at 0 over
    // back at 90 and left at 180 to front at 270.
    const struct {
        int direction;
        const char* name;
    } expected[] = {{270, "front"}, {90, "back"}, {180, "left"}, {0, "right"}};
    for (int field : {TTOutfit::OutfitWalkAnimations, TTOutfit::OutfitStandingAnimations}) {
        SCOPED_TRACE(field);
        TBList keepAnims;
        const auto anims = sb::Links(outfit, field, keepAnims);
        // The loop reads entries 0 to 3, so a shorter list has to stop the test first.
        ASSERT_EQ(anims.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const TBrnObjRef a(anims[i]);
            EXPECT_EQ(a.GetInt(TTAnimation::AnimationDirection), expected[i].direction);
            // Compared inside EXPECT_TRUE, with the actual name added to the message as plain
            // characters, so that a failure shows what the name was.
            EXPECT_TRUE(a.GetName() == expected[i].name) << a.GetName().mb_str();
            EXPECT_EQ(a.GetParent(), outfit);
            // Each animation got its own creation defaults.
            EXPECT_EQ(a.GetInt(TTAnimation::AnimationPause), 20);
        }
    }
    // Walking and standing animations are provided, talking ones aren't: that list starts empty.
    EXPECT_EQ(outfit.GetLinksListSize(TTOutfit::OutfitTalkAnimations), 0);
}

TEST(SchemaBChildren, ButtonOwnsTwoTextsAndTwoSprites) {
    TSchemaBDatabase db;
    // Wrapped in TTButton because IsCommand at the end of the test is a question about buttons.
    // The links are read through the same object.
    const TTButton button(db.Create(eButtons, true));
    TBList children;
    button.GetChildren(children);
    // One child for each of the four links below: two texts and two sprites.
    EXPECT_EQ(children.size(), 4u);
    const struct {
        int field;
        int table;
    } links[] = {{TTButton::ButtonName, eTexts},
                 {TTButton::ButtonConjunction, eTexts},
                 {TTButton::ButtonActiveSprite, eSprites},
                 {TTButton::ButtonInactiveSprite, eSprites}};
    for (const auto& l : links) {
        const TBrnObjRef child = button.GetLink(l.field);
        EXPECT_EQ(child.GetId().table, l.table) << l.field;
        EXPECT_EQ(child.GetParent(), button) << l.field;
    }
    // Both links lead to texts, so the table check alone would also accept one text used twice.
    EXPECT_NE(button.GetLink(TTButton::ButtonName), button.GetLink(TTButton::ButtonConjunction));
    EXPECT_FALSE(button.IsCommand());
}

TEST(SchemaBChildren, CursorOwnsTwoAnimationsWithTheirDefaults) {
    TSchemaBDatabase db;
    const TBrnObjRef cursor = db.Create(eCursors, true);
    for (int field : {TTCursor::CursorActiveAnimation, TTCursor::CursorInactiveAnimation}) {
        const TBrnObjRef a = cursor.GetLink(field);
        // An ASSERT, since the two reads below ask for animation fields and make sense only on an
        // object of that table.
        ASSERT_EQ(a.GetId().table, eAnimations) << field;
        // Neither the cursor's schema nor this test sets these values: 20 and 1 are the defaults
        // of the animation table, so creating a child must run the creation hook of its own table.
        EXPECT_EQ(a.GetInt(TTAnimation::AnimationPause), 20);
        EXPECT_EQ(a.GetInt(TTAnimation::AnimationNumberOfLoops), 1);
    }
    EXPECT_NE(cursor.GetLink(TTCursor::CursorActiveAnimation), cursor.GetLink(TTCursor::CursorInactiveAnimation));
}

TEST(SchemaBChildren, InterfaceTakesTheFirstInterfaceClassByOrder) {
    TSchemaBDatabase db;
    // With no interface class in the database the link stays empty and the interface is still
    // created.
    EXPECT_TRUE(db.Create(eInterfaces, true).GetLink(TTInterface::InterfaceInterfaceClass).IsEmpty());

    TBrnObjRef game = db.GetGame();
    // Both classes are made as children of the game in the same list field, which gives them order
    // numbers relative to each other. The one made first comes first.
    const TBrnObjRef a = db.CreateObject(eInterfaceClasses, game, sb::kGameInterfaceClasses, true);
    const TBrnObjRef b = db.CreateObject(eInterfaceClasses, game, sb::kGameInterfaceClasses, true);
    EXPECT_EQ(db.Create(eInterfaces, true).GetLink(TTInterface::InterfaceInterfaceClass), a);
    // Order numbers decide, not the stored position.
    TBrnObjRef(b).ChangeOrder(eMoveFirst);
    // Confirms the new order before it is relied on. If the move had no effect, the next check
    // would fail for a reason that has nothing to do with interfaces.
    ASSERT_LT(b.GetOrder(), a.GetOrder());
    // The class is chosen when the interface is created, so a new interface is made here. It gets
    // b, although a was added earlier.
    EXPECT_EQ(db.Create(eInterfaces, true).GetLink(TTInterface::InterfaceInterfaceClass), b);
}

// Child objects get their creation defaults but are not initialised: the
// animation group's initialisation hook is swapped for a counter here.
TEST(SchemaBChildren, ChildrenAreCreatedWithoutInitialisation) {
    TSchemaBDatabase db;
    // Static for the same reason as the counter in the clipboard test: the hook is a lambda
    // without a capture.
    static int initialised;
    initialised = 0;
    // Replaces the hook in the group that db itself uses, so it has to happen before the first
    // object is created. The creation hook stays as it is.
    db.GetTypeGroup(eAnimations)->SetInit([](TBrennacObject*) { ++initialised; });
    db.Create(eCursors, true);
    db.Create(eCharacters, true);
    // Two from the cursor and eight from the character's outfit. It proves that there were
    // children whose initialisation could have been counted.
    EXPECT_EQ(db.GetListSize(eAnimations), 10);
    // True was passed for the cursor and the character, yet it applies to these objects themselves
    // and isn't handed on to their children.
    EXPECT_EQ(initialised, 0);
    db.Create(eAnimations, true);
    // The counter check for 0 would also pass with a hook that is never called. An animation
    // created directly with true shows that the swapped hook works.
    EXPECT_EQ(initialised, 1);
    db.Create(eAnimations, false);
    // With false the hook is skipped for the object itself too, so the count stays at 1.
    EXPECT_EQ(initialised, 1);
}

}  // namespace
