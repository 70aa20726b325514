// The operations of the presentation tables: inventory, console listings,
// display names, animation tests and the command buttons of interfaces.
#include <gtest/gtest.h>

#include <climits>

#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "schema_b_fixture.h"

using sb::TSchemaBDatabase;

namespace {

// Gives the inventory in stored order. A null entry becomes a default TId, so it shows up as a
// mismatch instead of crashing the test.
std::vector<TId> itemIds(const TBrnObjRef& character) {
    TBList keep;
    std::vector<TId> ids;
    for (TBrennacObject* o : sb::Links(character, TTCharacter::CharacterItems, keep))
        ids.push_back(o ? o->GetId() : TId());
    return ids;
}

// ---------------------------------------------------------------------------
// Inventory

class SchemaBInventory : public testing::Test {
protected:
    // Must stay the first member: members are built in declaration order, and the character and
    // objects below are created in this database.
    TSchemaBDatabase db;
    TTCharacter character{db.Create(eCharacters, true)};
    TBrnObjRef a = db.Create(eObjects, true);
    TBrnObjRef b = db.Create(eObjects, true);
    TBrnObjRef c = db.Create(eObjects, true);
};

// b goes in before a, although a was created first, so a result sorted by creation or id would not
// match the expected order.
TEST_F(SchemaBInventory, AddKeepsOrderAndRefusesDuplicates) {
    EXPECT_FALSE(character.HasItem(a));
    EXPECT_TRUE(character.AddItem(b, false));
    EXPECT_TRUE(character.AddItem(a, false));
    EXPECT_FALSE(character.AddItem(b, false));
    EXPECT_EQ(itemIds(character), (std::vector<TId>{b.GetId(), a.GetId()}));
    EXPECT_TRUE(character.HasItem(a));
    EXPECT_FALSE(character.HasItem(c));
}

TEST_F(SchemaBInventory, DuplicateAddWritesNothing) {
    character.AddItem(a, false);
    sb::TCountingHandler handler;
    // Registered after the first add, so the count starts from zero with a already in the
    // inventory.
    character.RegisterEventHandler(&handler, false);
    EXPECT_FALSE(character.AddItem(a, false));
    EXPECT_EQ(handler.calls, 0);
    EXPECT_TRUE(character.AddItem(b, false));
    // A successful add is announced exactly once, and for the item list field.
    EXPECT_EQ(handler.fields, std::vector<int>{TTCharacter::CharacterItems});
    // The handler is a local and dies before the fixture's character, so its pointer has to be
    // taken back first.
    character.UnRegisterEventHandler(&handler);
}

// Removes the middle item, so the check also shows that the neighbours keep their order.
TEST_F(SchemaBInventory, RemoveTakesTheItemOutOnlyWhenPresent) {
    character.AddItem(a, false);
    character.AddItem(b, false);
    character.AddItem(c, false);
    sb::TCountingHandler handler;
    character.RegisterEventHandler(&handler, false);
    EXPECT_TRUE(character.RemoveItem(b));
    EXPECT_EQ(itemIds(character), (std::vector<TId>{a.GetId(), c.GetId()}));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_FALSE(character.RemoveItem(b));
    EXPECT_FALSE(character.RemoveItem(TBrnObjRef()));
    // Still 1: neither the repeated removal nor the empty reference wrote to the list.
    EXPECT_EQ(handler.calls, 1);
    EXPECT_FALSE(character.HasItem(b));
    character.UnRegisterEventHandler(&handler);
}

// Starts with b owned and offers a, b, a, c and an empty reference. b is skipped as owned, the
// second a as a repeat and the empty one as no object, which leaves b, a, c.
TEST_F(SchemaBInventory, AddItemsSkipsOwnedAndRepeatedObjects) {
    character.AddItem(b, false);
    TBList give;
    give.push_back(a, false);
    give.push_back(b, false);
    give.push_back(a, false);
    give.push_back(c, false);
    give.push_back(TBrnObjRef(), true);
    character.AddItems(give);
    EXPECT_EQ(itemIds(character), (std::vector<TId>{b.GetId(), a.GetId(), c.GetId()}));

    // An empty list still rewrites (and announces) the unchanged inventory.
    sb::TCountingHandler handler;
    character.RegisterEventHandler(&handler, false);
    character.AddItems(TBList());
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(itemIds(character).size(), 3u);
    character.UnRegisterEventHandler(&handler);
}

// Covers both sides: first an empty character given a real object, then a real character given an
// empty object. Scrolling is requested in both adds and must not matter.
TEST_F(SchemaBInventory, EmptyHandlesFailWithoutChangingAnything) {
    TTCharacter none;
    EXPECT_FALSE(none.AddItem(a, true));
    EXPECT_FALSE(none.HasItem(a));
    EXPECT_FALSE(none.RemoveItem(a));
    TBList give;
    give.push_back(a, false);
    none.AddItems(give);  // nothing to write to

    EXPECT_FALSE(character.AddItem(TBrnObjRef(), true));
    EXPECT_FALSE(character.HasItem(TBrnObjRef()));
    EXPECT_TRUE(itemIds(character).empty());
}

// An interface with the given buttons (their ButtonType values) in its
// InterfaceButtons, linked to the character.
TBrnObjRef addInterface(TSchemaBDatabase& db, TBrnObjRef& character, std::initializer_list<int> buttonTypes, int step,
                        int position) {
    TBrnObjRef ui = db.Create(eInterfaces, true);
    for (int type : buttonTypes) {
        // Creating the button with ui as its parent also enters it in InterfaceButtons.
        TBrnObjRef button = db.CreateObject(eButtons, ui, TTInterface::InterfaceButtons, true);
        button.SetValue(TTButton::ButtonType, type);
    }
    ui.SetValue(TTInterface::InterfaceScrollStepSize, step);
    ui.SetValue(TTInterface::InterfaceItemsScrollPosition, position);
    // Interfaces are linked in the order of the calls to this helper, which decides which one
    // counts as the first for scrolling.
    character.SetLink(TTCharacter::CharacterInterfaces, ui, false);
    return ui;
}

// The window covers slots items starting at the scroll position, and adding an item with scrolling
// on moves it forward by whole steps. The rows pin down the rounding, the sign of the step and the
// limits of int.
TEST(SchemaBInventoryScroll, ScrollMovesTheFirstItemWindowToShowTheNewItem) {
    const struct {
        const char* name;
        int slots;
        // Its size counts, not its sign, and 0 switches scrolling off.
        int step;
        int position;
        int itemsBefore;  // the new item comes on top of these
        bool scroll;
        // Follows from (itemsBefore + 1) - slots - position, rounded up to whole steps when
        // positive. In the first row 7 - 4 - 0 = 3 needs two steps of 2, giving 4. With 2 slots,
        // step 5 and three items, 1 is missing and one whole step gives 5. From INT_MIN the
        // distance is 2^31, which does not fit in an int, and the result is 0. A step of INT_MIN
        // has size 2^31, so the result is held at INT_MAX.
        int expected;
    } cases[] = {
        {"four slots, step 2, seven items", 4, 2, 0, 6, true, 4},
        {"negative step scrolls by its size", 4, -2, 0, 6, true, 4},
        {"step 0 never scrolls", 4, 0, 0, 6, true, 0},
        {"all items visible", 4, 2, 0, 3, true, 0},
        {"last item just visible", 4, 2, 3, 6, true, 3},
        {"step larger than needed", 2, 5, 0, 2, true, 5},
        {"no scroll asked", 4, 2, 0, 6, false, 0},
        {"position far below", 1, 1, INT_MIN, 0, true, 0},
        {"huge step stays in range", 1, INT_MIN, 0, 1, true, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSchemaBDatabase db;
        TBrnObjRef character = db.Create(eCharacters, true);
        TBrnObjRef ui = db.Create(eInterfaces, true);
        TBrnObjRef command = db.CreateObject(eButtons, ui, TTInterface::InterfaceButtons, true);
        // The command button must not count as a slot. If it did, the first row would have five
        // slots, lack only 2 items and end at 2 instead of 4.
        command.SetValue(TTButton::ButtonType, static_cast<int>(TTButton::ButtonTypeCommand));
        for (int i = 0; i < c.slots; ++i) {
            TBrnObjRef slot = db.CreateObject(eButtons, ui, TTInterface::InterfaceButtons, true);
            slot.SetValue(TTButton::ButtonType, static_cast<int>(TTButton::ButtonTypeItem));
        }
        ui.SetValue(TTInterface::InterfaceScrollStepSize, c.step);
        ui.SetValue(TTInterface::InterfaceItemsScrollPosition, c.position);
        character.SetLink(TTCharacter::CharacterInterfaces, ui, false);
        // Filled up without scrolling, so the position is still the row's start value when the
        // measured add runs.
        for (int i = 0; i < c.itemsBefore; ++i)
            ASSERT_TRUE(TTCharacter(character).AddItem(db.Create(eObjects, true), false));
        ASSERT_TRUE(TTCharacter(character).AddItem(db.Create(eObjects, true), c.scroll));
        EXPECT_EQ(ui.GetInt(TTInterface::InterfaceItemsScrollPosition), c.expected);
    }
}

// The interface linked first has no item slots (type 0) and is passed over. The next has two, so
// the third item moves it to 1. The last one has a single slot and would reach 2 if it scrolled as
// well.
TEST(SchemaBInventoryScroll, OnlyTheFirstInterfaceWithItemSlotsScrolls) {
    TSchemaBDatabase db;
    TBrnObjRef character = db.Create(eCharacters, true);
    const TBrnObjRef noSlots = addInterface(db, character, {3, 1, 2}, 1, 0);
    const TBrnObjRef first = addInterface(db, character, {0, 0}, 1, 0);
    const TBrnObjRef second = addInterface(db, character, {0}, 1, 0);
    for (int i = 0; i < 3; ++i)
        TTCharacter(character).AddItem(db.Create(eObjects, true), true);
    EXPECT_EQ(noSlots.GetInt(TTInterface::InterfaceItemsScrollPosition), 0);
    EXPECT_EQ(first.GetInt(TTInterface::InterfaceItemsScrollPosition), 1);
    EXPECT_EQ(second.GetInt(TTInterface::InterfaceItemsScrollPosition), 0);
}

// Without item slots the scroll request has no effect, but the items are still added and AddItem
// still returns true.
TEST(SchemaBInventoryScroll, NoInterfaceWithSlotsChangesNothing) {
    TSchemaBDatabase db;
    TBrnObjRef character = db.Create(eCharacters, true);
    const TBrnObjRef ui = addInterface(db, character, {3, 4}, 1, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(TTCharacter(character).AddItem(db.Create(eObjects, true), true));
    EXPECT_EQ(ui.GetInt(TTInterface::InterfaceItemsScrollPosition), 0);
}

// ---------------------------------------------------------------------------
// Console listings

TEST(SchemaBListing, NoScenesAndNoCharacters) {
    TSchemaBDatabase db;
    std::vector<wxString> lines;
    // Both listings append to the same vector, so each contributes its one line and the order is
    // that of the calls.
    TTScene::PrintScenes(lines, db);
    TTCharacter::PrintCharacters(lines, db);
    EXPECT_EQ(lines, (std::vector<wxString>{L"This Game Has No Scenes", L"This Game Has No Characters"}));
}

TEST(SchemaBListing, ScenesSortedByNameWithTheirState) {
    TSchemaBDatabase db;
    // Created first but expected last, so the listing cannot be in creation order. This scene
    // keeps its default values, which shows the text for a playable scene at full brightness
    // without music.
    TBrnObjRef b = db.Create(eScenes, true);
    b.SetName(TCharHolder("beach"));
    TBrnObjRef z = db.Create(eScenes, true);
    z.SetName(TCharHolder("Zoo"));
    // Zoo gets a value of its own for each property that is printed, so two swapped values would
    // show.
    z.SetValue(TTScene::SceneIsMenu, true);
    z.SetValue(TTScene::SceneBrightness, 40);
    z.SetValue(TTScene::SceneBackgroundMusic, wxFileName(L"music/zoo.ogg"));
    z.SetValue(TTScene::SceneMusicVolume, 80);
    z.SetValue(TTScene::SceneMusicBalance, -20);

    // The existing entry must survive: the listing adds to the vector and does not clear it.
    std::vector<wxString> lines{L"kept"};
    TTScene::PrintScenes(lines, db);
    // Upper case sorts before lower case.
    const std::vector<wxString> expected{
        L"kept",
        L"All Scenes:",
        wxString::Format(L"Scene: \"Zoo\" (Id: %d), Menu, Brightness: 40%%", z.GetId().nr),
        L"Background Music: music/zoo.ogg, Volume: 80, Balance: -20",
        L"",
        wxString::Format(L"Scene: \"beach\" (Id: %d), Playable Scene, Brightness: 100%%", b.GetId().nr),
        L"Background Music: , Volume: 0, Balance: 0",
        L"",
    };
    EXPECT_EQ(lines, expected);
}

TEST(SchemaBListing, CharactersWithSceneActivityAndVisibility) {
    TSchemaBDatabase db;
    TBrnObjRef scene = db.Create(eScenes, true);
    scene.SetName(TCharHolder("hall"));
    TBrnObjRef hero = db.Create(eCharacters, true);
    hero.SetName(TCharHolder("hero"));
    hero.SetLink(TTCharacter::CharacterScene, scene, false);
    // Left without a scene, so the listing shows an empty scene name and the id -1. It is created
    // after hero but sorts before it.
    TBrnObjRef ghost = db.Create(eCharacters, true);
    ghost.SetName(TCharHolder("Ghost"));
    ghost.SetValue(TTCharacter::CharacterActive, false);
    ghost.SetValue(TTCharacter::CharacterVisibility, 30);

    std::vector<wxString> lines;
    TTCharacter::PrintCharacters(lines, db);
    const std::vector<wxString> expected{
        L"All Characters:",
        wxString::Format(L"Character: \"Ghost\" (Id: %d), Current Scene: \"\" (Id: -1)", ghost.GetId().nr),
        L"Active: False, Visibility: 30%",
        L"",
        wxString::Format(L"Character: \"hero\" (Id: %d), Current Scene: \"hall\" (Id: %d)", hero.GetId().nr,
                         scene.GetId().nr),
        L"Active: True, Visibility: 100%",
        L"",
    };
    EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------------------
// Display names

class SchemaBNames : public testing::Test {
protected:
    void SetUp() override {
        // The current language is static and shared by all tests in the process, so it is saved
        // before being replaced.
        savedLanguage = TTText::languageId;
        language = db.Create(eLanguages, true);
        TTText::SetLanguage(language);
    }
    // Runs even after a failed assertion, so a language id from this database does not leak into
    // later tests.
    void TearDown() override { TTText::languageId = savedLanguage; }

    // Replaces the whole list of translations with a single record in the current language. The id
    // written here has to match the language chosen in SetUp, or the name lookups would not find
    // the text.
    void setText(const TBrnObjRef& text, const char* value) {
        TTextLanguage record;
        record.text = value;
        record.language = language.GetId().nr;
        // The text comes in as const, so the write goes through a temporary copy of the handle,
        // which refers to the same object.
        TBrnObjRef(text).SetValue(TTText::TextTextLanguages, std::vector<TTextLanguage>{record});
    }

    TSchemaBDatabase db;
    TBrnObjRef language;
    int savedLanguage = -1;
};

TEST_F(SchemaBNames, SceneNameHasNoFallback) {
    TTScene scene(db.Create(eScenes, true));
    scene.SetName(TCharHolder("intern"));
    // The internal name is set, yet the display name stays empty until the linked text has an
    // entry.
    EXPECT_EQ(scene.GetNameLanguage(), L"");
    setText(scene.GetLink(TTScene::SceneName), "Große Halle");
    // Built from the same narrow literal as the stored text, so the non-ASCII letters are compared
    // too.
    EXPECT_EQ(scene.GetNameLanguage(), wxString("Große Halle"));
    EXPECT_EQ(TTScene().GetNameLanguage(), L"");
}

TEST_F(SchemaBNames, ObjectNameFallsBackToTheInternalName) {
    TTObject object(db.Create(eObjects, true));
    object.SetName(TCharHolder("key_01"));
    // Objects differ from scenes and buttons here: the internal name stands in while the text is
    // empty, and the translation takes over once it exists.
    EXPECT_EQ(object.GetLanguageName(), L"key_01");
    setText(object.GetLink(TTObject::ObjectName), "Key");
    EXPECT_EQ(object.GetLanguageName(), L"Key");
    EXPECT_EQ(TTObject().GetLanguageName(), L"");
}

TEST_F(SchemaBNames, ButtonNameAndConjunction) {
    TTButton button(db.Create(eButtons, true));
    button.SetName(TCharHolder("use"));
    EXPECT_EQ(button.GetLanguageName(), L"");
    setText(button.GetLink(TTButton::ButtonName), "Use");
    // The conjunction is a text link of its own, so the two values differ to show that neither
    // getter reads the other's link.
    setText(button.GetLink(TTButton::ButtonConjunction), "with");
    EXPECT_EQ(button.GetLanguageName(), L"Use");
    EXPECT_EQ(button.GetLanguageConjunctionName(), L"with");
    EXPECT_EQ(TTButton().GetLanguageName(), L"");
    EXPECT_EQ(TTButton().GetLanguageConjunctionName(), L"");
}

TEST(SchemaBObjectOrder, CmpYComparesOrderNumbers) {
    TSchemaBDatabase db;
    TBrnObjRef a = db.Create(eObjects, true);
    TBrnObjRef b = db.Create(eObjects, true);
    a.GetObjectPointer()->SetOrder(-5);
    b.GetObjectPointer()->SetOrder(3);
    EXPECT_TRUE(TTObject::cmpY(a.GetObjectPointer(), b.GetObjectPointer()));
    EXPECT_FALSE(TTObject::cmpY(b.GetObjectPointer(), a.GetObjectPointer()));
    // With equal numbers neither object comes before the other. Sorting with std::sort needs such
    // a strict comparison; a less-or-equal would break it.
    b.GetObjectPointer()->SetOrder(-5);
    EXPECT_FALSE(TTObject::cmpY(a.GetObjectPointer(), b.GetObjectPointer()));
    EXPECT_FALSE(TTObject::cmpY(b.GetObjectPointer(), a.GetObjectPointer()));
}

// ---------------------------------------------------------------------------
// Animations and sprites

TSprite sprite(const char* path, int x, int pause) {
    TSprite s{wxFileName(wxString(path))};
    // y is twice x, so sprites made with different x values differ in both coordinates and swapped
    // coordinates show up.
    s.SetPosition(wxPoint(x, 2 * x));
    s.SetPause(pause);
    return s;
}

TEST(SchemaBAnimation, SetMirroredChangesOnlyTheFlag) {
    TSchemaBDatabase db;
    TTAnimation animation(db.Create(eAnimations, true));
    const std::vector<TSprite> original{sprite("a.png", 1, 10), sprite("b.png", 2, 20)};
    animation.SetValue(TTAnimation::AnimationSprites, original);
    animation.SetMirrored(true);
    std::vector<TSprite> now;
    // Stops the test on a wrong count, because the loop indexes original with the same i.
    ASSERT_EQ(animation.GetSprites(TTAnimation::AnimationSprites, now), 2);
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_TRUE(now[i].IsMirrored());
        EXPECT_EQ(now[i].GetPosition(), original[i].GetPosition());
        EXPECT_EQ(now[i].GetPause(), original[i].GetPause());
        EXPECT_TRUE(now[i].GetPathHolder() == original[i].GetPathHolder());
    }
    animation.SetMirrored(false);
    // now still holds the mirrored copies, so the loop below also depends on GetSprites replacing
    // the old content instead of adding to it.
    animation.GetSprites(TTAnimation::AnimationSprites, now);
    for (const TSprite& s : now)
        EXPECT_FALSE(s.IsMirrored());

    TTAnimation empty(db.Create(eAnimations, true));
    empty.SetMirrored(true);
    EXPECT_EQ(empty.GetSprites(TTAnimation::AnimationSprites, now), 0);
    TTAnimation().SetMirrored(true);  // an empty handle does nothing
}

// Rules behind the rows: an outfit's animation is a model animation when the model path has a file
// name, and a bones animation when the outfit lists model files, so both can be true at once. An
// object's animation is a bones animation when the model's extension contains json in lower case,
// which takes in skeljson but not JSON. Other parents give neither.
TEST(SchemaBAnimation, ModelAndBonesTests) {
    const struct {
        const char* name;
        int parentTable;  // -1: no parent
        const char* model;
        // Whether the outfit also gets an entry in OutfitModelFiles; used by the outfit rows
        // alone.
        bool modelFiles;
        bool isModel;
        bool isBones;
    } cases[] = {
        {"outfit without model", eOutfits, "", false, false, false},
        {"outfit with a 3D model", eOutfits, "models/hero.obj", false, true, false},
        {"outfit model path without file name", eOutfits, "models/", false, false, false},
        {"outfit with skeletal files", eOutfits, "", true, false, true},
        {"outfit with both", eOutfits, "models/hero.obj", true, true, true},
        {"object with json model", eObjects, "spine/bird.json", false, false, true},
        {"object with extension containing json", eObjects, "spine/bird.skeljson", false, false, true},
        {"object with upper-case JSON", eObjects, "spine/bird.JSON", false, false, false},
        {"object with png model", eObjects, "pics/bird.png", false, false, false},
        {"object without model", eObjects, "", false, false, false},
        {"cursor animation", eCursors, "", false, false, false},
        {"no parent", -1, "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSchemaBDatabase db;
        TBrnObjRef animation;
        if (c.parentTable == eOutfits) {
            TBrnObjRef outfit = db.Create(eOutfits, true);
            outfit.SetValue(TTOutfit::OutfitModel, wxFileName(wxString(c.model)));
            if (c.modelFiles)
                outfit.SetPathList(TTOutfit::OutfitModelFiles, {TCharHolder("spine/hero.json")});
            TBList keep;
            // A new initialised outfit brings its walk animations with it, and the first is used.
            // at() throws if there is none, so the test fails instead of reading past the end.
            animation = TBrnObjRef(sb::Links(outfit, TTOutfit::OutfitWalkAnimations, keep).at(0));
        } else if (c.parentTable == eObjects) {
            TBrnObjRef object = db.Create(eObjects, true);
            object.SetValue(TTObject::ObjectModel, wxFileName(wxString(c.model)));
            animation = db.CreateObject(eAnimations, object, 171, true);  // ObjectAnimation
        } else if (c.parentTable == eCursors) {
            // A new cursor likewise comes with its own animation, reached through its link.
            animation = db.Create(eCursors, true).GetLink(TTCursor::CursorActiveAnimation);
        } else {
            animation = db.Create(eAnimations, true);
        }
        // Needed because both tests answer false for an empty reference, so rows that expect false
        // would pass without a real animation.
        ASSERT_FALSE(animation.IsEmpty());
        EXPECT_EQ(TTAnimation::IsModelAnimation(animation), c.isModel);
        EXPECT_EQ(TTAnimation::IsBonesAnimation(animation), c.isBones);
    }
    EXPECT_FALSE(TTAnimation::IsModelAnimation(TBrnObjRef()));
    EXPECT_FALSE(TTAnimation::IsBonesAnimation(TBrnObjRef()));
}

// Path and pause are set beforehand and checked afterwards, so replacing the whole sprite instead
// of its position would be noticed.
TEST(SchemaBSprite, SetPositionMovesOnlyTheOffset) {
    TSchemaBDatabase db;
    TTSprite object(db.Create(eSprites, true));
    object.SetValue(TTSprite::SpriteSprite, sprite("pics/a.png", 1, 7));
    object.SetPosition(wxPoint(30, -4));
    const TSprite& now = object.GetSprite(TTSprite::SpriteSprite);
    EXPECT_EQ(now.GetPosition(), wxPoint(30, -4));
    EXPECT_EQ(now.GetPause(), 7);
    EXPECT_TRUE(now.GetPathHolder() == "pics/a.png");
    TTSprite().SetPosition(wxPoint(1, 1));
}

// ---------------------------------------------------------------------------
// Buttons and interfaces

TEST(SchemaBButton, CommandTypes) {
    TSchemaBDatabase db;
    TTButton button(db.Create(eButtons, true));
    // Runs from -1 to 7 to take in values around the two that count as commands, 3 and 6. The type
    // is streamed into the message because the loop has no trace of its own.
    for (int type = -1; type <= 7; ++type) {
        button.SetValue(TTButton::ButtonType, type);
        EXPECT_EQ(button.IsCommand(), type == 3 || type == 6) << type;
    }
    EXPECT_FALSE(TTButton().IsCommand());
}

// The rule is condition differs from negate, where a missing condition counts as true. For
// example, condition false with negate set gives active, and no condition with negate set gives
// inactive.
TEST(SchemaBButton, ActivityFollowsConditionAndNegation) {
    const struct {
        int condition;  // -1 none, 0 false, 1 true
        bool negate;
        bool active;
    } cases[] = {
        {-1, false, true}, {-1, true, false}, {0, false, false}, {0, true, true}, {1, false, true}, {1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "condition " << c.condition << " negate " << c.negate);
        TSchemaBDatabase db;
        TTButton button(db.Create(eButtons, true));
        // -1 leaves the condition link empty, which is a different case from a condition whose
        // value is false.
        if (c.condition >= 0) {
            TBrnObjRef condition = db.Create(eConditions, true);
            condition.SetValue(TTCondition::ConditionValue, c.condition == 1);
            button.SetLink(TTButton::ButtonCondition, condition, false);
        }
        button.SetValue(TTButton::ButtonConditionNegate, c.negate);
        EXPECT_EQ(button.IsActive(), c.active);
    }
    // An empty handle counts as active, although it is neither a command nor a standard command.
    EXPECT_TRUE(TTButton().IsActive());
}

TEST(SchemaBButton, StandardCommandOfTheOwningInterface) {
    TSchemaBDatabase db;
    TBrnObjRef ui = db.Create(eInterfaces, true);
    const TTButton walk(db.CreateObject(eButtons, ui, TTInterface::InterfaceButtons, true));
    const TTButton look(db.CreateObject(eButtons, ui, TTInterface::InterfaceButtons, true));
    // Has no owning interface, so there is no standard command it could be compared with.
    const TTButton loose(db.Create(eButtons, true));
    EXPECT_FALSE(walk.IsStandardCommand());
    EXPECT_FALSE(look.IsStandardCommand());
    // The answer comes from the owner's link, not from the button, so setting the link is enough
    // to change the result for walk.
    ui.SetLink(TTInterface::InterfaceStandardCommand, walk, false);
    EXPECT_TRUE(walk.IsStandardCommand());
    EXPECT_FALSE(look.IsStandardCommand());
    EXPECT_FALSE(loose.IsStandardCommand());
    EXPECT_FALSE(TTButton().IsStandardCommand());
}

class SchemaBNextCommand : public testing::Test {
protected:
    // Adds a button to ui in call order. It has no condition, so the negate flag alone decides
    // whether it is active: set means inactive.
    TTButton add(int type, bool active) {
        TTButton button(db.CreateObject(eButtons, ui, TTInterface::InterfaceButtons, true));
        button.SetValue(TTButton::ButtonType, type);
        button.SetValue(TTButton::ButtonConditionNegate, !active);
        return button;
    }
    TBrnObjRef active() const { return ui.GetLink(TTInterface::InterfaceActiveCommand); }

    // Declared before ui, which is created in it.
    TSchemaBDatabase db;
    TTInterface ui{db.Create(eInterfaces, true)};
};

// The buttons are a (command), a type 0 button, an inactive command and d (command). From a the
// search passes the two in the middle and stops at d; from d it runs off the end and comes back to
// a.
TEST_F(SchemaBNextCommand, SkipsInactiveAndNonCommandButtonsAndWraps) {
    const TTButton a = add(3, true);
    add(0, true);
    add(3, false);
    const TTButton d = add(6, true);
    ui.SetLink(TTInterface::InterfaceActiveCommand, a, false);
    sb::TCountingHandler handler;
    // Registered after the starting link is set, so the count covers the first switch alone and
    // shows that it writes once.
    ui.RegisterEventHandler(&handler, false);
    ui.SetNextCommand();
    EXPECT_EQ(active(), d);
    EXPECT_EQ(handler.calls, 1);
    ui.SetNextCommand();
    EXPECT_EQ(active(), a);
    ui.UnRegisterEventHandler(&handler);
}

TEST_F(SchemaBNextCommand, FollowsOrderNumbersNotStoredPositions) {
    const TTButton a = add(3, true);
    const TTButton b = add(3, true);
    const TTButton c = add(3, true);
    TBrnObjRef(c).ChangeOrder(eMoveFirst);  // order now c, a, b
    ui.SetLink(TTInterface::InterfaceActiveCommand, b, false);
    // In the order c, a, b the current command b is last, so the search wraps round to c. The next
    // call then goes from c to a.
    ui.SetNextCommand();
    EXPECT_EQ(active(), c);
    ui.SetNextCommand();
    EXPECT_EQ(active(), a);
}

TEST_F(SchemaBNextCommand, NothingChangesWithoutAnotherCandidate) {
    const TTButton a = add(3, true);
    add(2, true);
    // A command button is available, but without a current command there is no starting point, so
    // none is chosen.
    ui.SetNextCommand();  // no active command
    EXPECT_TRUE(active().IsEmpty());
    ui.SetLink(TTInterface::InterfaceActiveCommand, a, false);
    // The type 2 button is no command, so the search comes back round to a.
    ui.SetNextCommand();  // the only command is the current one
    EXPECT_EQ(active(), a);

    const TTButton stranger(db.Create(eButtons, true));
    // The handle is const, so the value is set through the object pointer.
    stranger.GetObjectPointer()->SetValue(TTButton::ButtonType, 3);
    // ui now has two commands of its own, so the link stays on stranger because the search has no
    // starting position, not for lack of candidates.
    add(3, true);
    ui.SetLink(TTInterface::InterfaceActiveCommand, stranger, false);
    ui.SetNextCommand();  // the current command is not among the buttons
    EXPECT_EQ(active(), stranger);
    // An empty interface handle has to accept the call and do nothing.
    TTInterface().SetNextCommand();
}

}  // namespace
