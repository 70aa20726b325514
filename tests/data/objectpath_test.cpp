// Object paths and id texts against the real game database.
#include "data/schema/objectpath.h"

#include <gtest/gtest.h>

#include <string>

#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/script.h"
#include "data/table.h"
#include "testschema.h"

namespace {

// Field numbers of the game's schema, written out by hand. If the schema is renumbered they have
// to follow; FieldIdTest compares the last one with what GetFieldId finds.
constexpr int kSceneObjects = 136;
constexpr int kGameCurrentScene = 469;
constexpr int kSceneCursor = 293;
constexpr int kCharacterName = 271;

// A small game for the path tests: the scene Room with Door and a window in its object list, and
// the character Hero without a parent. The handles are declared after game, so they are destroyed
// before it. As id texts, with the table first, the objects are (4,0), (6,0), (6,1) and (0,0).
struct PathFixture : ::testing::Test {
    TBrennacGame game;
    TBrnObjRef room;
    TBrnObjRef door;
    TBrnObjRef window;
    TBrnObjRef hero;
    // Initialised before the constructor body runs, so it holds the level from before the change
    // and the destructor can restore it.
    int savedLevel = wxLog::loglevel;

    PathFixture() {
        wxLog::loglevel = 3;
        // The path functions take no database argument and work on the one registered here. The
        // destructor takes it back while game still exists, since its body runs before the members
        // are destroyed.
        InitObjectAccess(&game);
        room = game.CreateObject(eScenes, TBrnObjRef(), -1, false);
        room.SetName(TCharHolder("Room"));
        door = game.CreateObject(eObjects, room, kSceneObjects, false);
        door.SetName(TCharHolder("Door"));
        window = game.CreateObject(eObjects, room, kSceneObjects, false);
        // The dot and the opening bracket are characters of the path syntax. Inside an index they
        // must be taken as part of the name.
        window.SetName(TCharHolder("Win.dow[1"));
        hero = game.CreateObject(eCharacters, TBrnObjRef(), -1, false);
        hero.SetName(TCharHolder("Hero"));
    }
    ~PathFixture() override {
        InitObjectAccess(nullptr);
        wxLog::loglevel = savedLevel;
    }
};

TEST_F(PathFixture, PathsFindTheirObjects) {
    struct Case {
        const wchar_t* path;
        // A pointer to member lets the table name a handle of the fixture; this->* picks it from
        // the running test.
        TBrnObjRef PathFixture::*expected;
    };
    // A field can be written in full or without the prefix of its table, SceneObjects or Objects,
    // and either form may have a B in front. All four spellings lead to the same door.
    const Case cases[] = {
        {L"Scenes[Room]", &PathFixture::room},
        {L"Scenes[Room].SceneObjects[Door]", &PathFixture::door},
        {L"Scenes[Room].Objects[Door]", &PathFixture::door},
        {L"Scenes[Room].BSceneObjects[Door]", &PathFixture::door},
        {L"Scenes[Room].BObjects[Door]", &PathFixture::door},
        {L"Scenes[Room].Objects[Win.dow[1]", &PathFixture::window},
        {L"Characters[Hero]", &PathFixture::hero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.path).mb_str());
        TBrnObjRef found;
        EXPECT_TRUE(FindObjectByName(c.path, found, true));
        EXPECT_EQ(found, this->*c.expected);
        TBrnObjRef again;
        // A text that is not an id is treated as a path, so both functions must agree on these.
        EXPECT_TRUE(FindObjectByNameOrId(c.path, again, true));
        EXPECT_EQ(again, this->*c.expected);
    }
}

TEST_F(PathFixture, PathErrorsLogTheirExactTexts) {
    struct Case {
        const wchar_t* path;
        const char* message;
    };
    // Scene[Room] stands here twice because one failed search logs two messages and a row checks
    // one. BNothing is reported without its B. The names in the rows with room and door differ
    // from the real ones only in case, so the comparison has to be case-sensitive.
    const Case cases[] = {
        {L"Game[x]", "Table \"Game\" must not be indexed. There is only one game-object."},
        {L"Scenes", "Table is missing \"index\". You must give an object-name or a number in square-brackets."},
        {L"Scenes.SceneObjects",
         "Table is missing \"index\". You must give an object-name or a number in square-brackets."},
        {L"Scenes[Room", "Missing closing bracket."},
        {L"Scene[Room]", "Invalid table name (plural): Scene"},
        {L"Scene[Room]", "Path must start with a valid table-name."},
        {L"Scenes[Room]SceneObjects[Door]", "Expecting '.' before next field-name in path."},
        {L"Scenes[Room].SceneObjects",
         "Field is missing \"index\". You must give an object-name or a number in square-brackets."},
        {L"Scenes[Room].SceneObjects[Door", "Missing closing bracket."},
        {L"Scenes[Room].Cursor[x]", "Field \"Cursor\" must not be indexed."},
        {L"Scenes[Room].BackgroundMusic", "Field \"BackgroundMusic\" is not a link-field."},
        {L"Scenes[Room].CDTrack", "Field \"CDTrack\" is not a link-field."},
        {L"Scenes[Room].Nothing", "Unknown data-field \"Nothing\"."},
        {L"Scenes[Room].BNothing", "Unknown data-field \"Nothing\"."},
        {L"Scenes[room]", "Can't find object \"room\" in table \"Scenes\"."},
        {L"Scenes[Room].Objects[door]", "Can't find object \"door\" in field \"Objects\"."},
        {L"(0,99)", "Can't find object 99 in table Characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.path).mb_str());
        // A new capture for each case, so a message of an earlier path can't satisfy this one.
        ts::LogCapture log;
        // Starts out filled, since an empty handle could not show that the failed search cleared
        // it.
        TBrnObjRef result(hero);
        EXPECT_FALSE(FindObjectByNameOrId(c.path, result, true));
        EXPECT_TRUE(result.GetObjectPointer() == nullptr) << "the handle is cleared on failure";
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
}

TEST_F(PathFixture, MissingObjectsAreReportedOnlyWhenAsked) {
    ts::LogCapture log;
    TBrnObjRef result;
    // The last argument decides whether an object that was not found is logged; the return value
    // is false either way.
    EXPECT_FALSE(FindObjectByName(L"Scenes[room]", result, false));
    EXPECT_FALSE(FindObjectByName(L"Scenes[Room].Objects[door]", result, false));
    EXPECT_EQ(log.text(), "");
    // The path stopped at the scene: the handle holds the last object reached.
    EXPECT_EQ(result, room);
    // Path errors are logged whatever the flag says.
    EXPECT_FALSE(FindObjectByName(L"Scenes", result, false));
    EXPECT_TRUE(log.contains("Table is missing"));
}

TEST_F(PathFixture, GameAndItsLinkFields) {
    TBrnObjRef result;
    ASSERT_TRUE(FindObjectByName(L"Game", result, true));
    EXPECT_EQ(result.GetObjectPointer(), game.GetGamePointer());

    // An empty link gives true and an empty handle.
    for (const wchar_t* path : {L"Game.GameCurrentScene", L"Game.CurrentScene"}) {
        ASSERT_TRUE(FindObjectByName(path, result, true));
        EXPECT_TRUE(result.IsEmpty());
    }
    // The same two paths that gave an empty handle above now lead to the room, and a further step
    // can go on through the link.
    ASSERT_TRUE(game.GetGame().SetLink(kGameCurrentScene, room, false));
    for (const wchar_t* path : {L"Game.GameCurrentScene", L"Game.CurrentScene", L"Game.CurrentScene.Objects[Door]"}) {
        SCOPED_TRACE(wxString(path).mb_str());
        TBrnObjRef found;
        ASSERT_TRUE(FindObjectByName(path, found, true));
        // The expected object is read off the path: one that mentions Door ends at the door, the
        // others at the room.
        EXPECT_EQ(found, std::wstring(path).find(L"Door") != std::wstring::npos ? door : room);
    }
}

TEST_F(PathFixture, RelativeStepsStartFromTheGivenObject) {
    // The handle is both start and result. An empty text leaves it where it is, and a step begins
    // with its dot, as in the middle of a full path.
    TBrnObjRef object(room);
    EXPECT_TRUE(FindObjectByNameRelative(L"", object, true));
    EXPECT_EQ(object, room);
    EXPECT_TRUE(FindObjectByNameRelative(L".Objects[Door]", object, true));
    EXPECT_EQ(object, door);
}

TEST_F(PathFixture, IdTexts) {
    struct Case {
        const wchar_t* text;
        bool ok;
        TBrennacObject* expected;  // null: the handle is empty afterwards
    };
    TBrennacObject* gameObject = game.GetGamePointer();
    // The text has the table first and the number second, so (6,1) is the second object of table
    // 6, the window. With table -1 both 1 and 7 give the game object. Blanks before a number are
    // accepted, but a number left out, as in (6,), is a failure.
    const Case cases[] = {
        {L"(-1,1)", true, gameObject},
        {L"(-1,7)", true, gameObject},
        {L"(0,0)", true, hero.GetObjectPointer()},
        {L"(4,0)", true, room.GetObjectPointer()},
        {L"(6,1)", true, window.GetObjectPointer()},
        {L"( 6, 1)", true, window.GetObjectPointer()},
        {L"(0,5)", false, nullptr},
        {L"(99,0)", false, nullptr},
        {L"(6,)", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString(c.text).mb_str());
        // Starts at the door, which none of the rows expects, so a handle left untouched would be
        // noticed.
        TBrnObjRef result(door);
        EXPECT_EQ(FindObjectByNameOrId(c.text, result, false), c.ok);
        EXPECT_EQ(result.GetObjectPointer(), c.expected);
    }
    // (-1,-1) succeeds and leaves the handle alone; an empty text fails and
    // leaves it alone too.
    TBrnObjRef kept(door);
    EXPECT_TRUE(FindObjectByNameOrId(L"(-1,-1)", kept, true));
    EXPECT_EQ(kept, door);
    EXPECT_FALSE(FindObjectByNameOrId(L"", kept, true));
    EXPECT_EQ(kept, door);
    // "(x)" reads neither number.
    EXPECT_TRUE(FindObjectByNameOrId(L"(x)", kept, true));
    EXPECT_EQ(kept, door);
}

// The Lua of scripts, action parts and conditions' settings runs under a
// name that says where it stands; the same name finds the object and its
// stored text again. An object its name does not find is named by its id.
TEST_F(PathFixture, ChunkNamesSayWhereALuaTextStandsAndFindItAgain) {
    auto named = [&](int table, const char* name) {
        TBrnObjRef o = game.CreateObject(table, TBrnObjRef(), -1, false);
        o.SetName(TCharHolder(name));
        return o;
    };
    // Adds a part at the end of the action's list. The order of these calls decides the part
    // number that shows up in the name.
    auto part = [&](const TBrnObjRef& action, const char* text) {
        TBrnObjRef p = game.CreateObject(eActionParts, action, TTAction::ActionActionParts, false);
        p.SetValue(TTActionPart::ActionPartString, TCharHolder(text), eSendNever);
        return p;
    };
    const TBrnObjRef intro = named(eScripts, "Intro");
    // The line break is stored as <br/>, and FindChunkSource has to return the text in exactly
    // this stored form.
    intro.GetObjectPointer()->SetValue(TTScript::ScriptScript, TCharHolder("a = 1<br/>b = 2"), eSendNever);
    // The dot in this name makes the chunk name fall back to the id, as the check of cases[1]
    // below shows.
    const TBrnObjRef dotted = named(eScripts, "a.b");
    dotted.GetObjectPointer()->SetValue(TTScript::ScriptScript, TCharHolder("c = 3"), eSendNever);
    const TBrnObjRef walk = named(eActions, "Walk");
    const TBrnObjRef first = part(walk, "go()");
    const TBrnObjRef second = part(walk, "x()<br/>y()");
    // A second action of the same name: its name finds the first one.
    const TBrnObjRef twin = named(eActions, "Walk");
    const TBrnObjRef twins = part(twin, "z()");
    // A part without an action has no list position to name, so its own id stands alone, without a
    // part number.
    TBrnObjRef loose = game.CreateObject(eActionParts, TBrnObjRef(), -1, false);
    loose.SetValue(TTActionPart::ActionPartString, TCharHolder("w()"), eSendNever);
    const TBrnObjRef lit = named(eConditions, "Lit");
    // The settings are a list of texts. ConditionChunkName takes an index from 0, while the name
    // counts from 1, so index 1 gives "setting 2".
    lit.GetObjectPointer()->SetValue(TTCondition::ConditionSettings,
                                     std::vector<TCharHolder>{TCharHolder("return a"), TCharHolder("return b")},
                                     eSendNever);
    struct Case {
        std::string name;  // as the player names the text
        TBrnObjRef object;
        std::string stored;
    };
    const Case cases[] = {
        {ScriptChunkName(intro), intro, "a = 1<br/>b = 2"}, {ScriptChunkName(dotted), dotted, "c = 3"},
        {ActionPartChunkName(first), first, "go()"},        {ActionPartChunkName(second), second, "x()<br/>y()"},
        {ActionPartChunkName(twins), twins, "z()"},         {ActionPartChunkName(loose), loose, "w()"},
        {ConditionChunkName(lit, 0), lit, "return a"},      {ConditionChunkName(lit, 1), lit, "return b"},
    };
    EXPECT_EQ(cases[0].name, "Scripts[Intro]");
    EXPECT_EQ(cases[1].name, IdStrStd(dotted.GetId()));
    EXPECT_EQ(cases[2].name, "Actions[Walk] part 1");
    EXPECT_EQ(cases[3].name, "Actions[Walk] part 2");
    // "Actions[Walk] part 1" would lead to the first Walk and its go(). The twin's id keeps the
    // two apart, and the part number is still added behind it.
    EXPECT_EQ(cases[4].name, IdStrStd(twin.GetId()) + " part 1");
    EXPECT_EQ(cases[5].name, IdStrStd(loose.GetId()));
    EXPECT_EQ(cases[6].name, "Conditions[Lit] setting 1");
    EXPECT_EQ(cases[7].name, "Conditions[Lit] setting 2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsGameChunkName(c.name));
        TBrnObjRef found;
        std::string stored;
        // An ASSERT, because found and stored mean nothing for this case if the search fails.
        ASSERT_TRUE(FindChunkSource(c.name, found, stored));
        EXPECT_EQ(found, c.object);
        EXPECT_EQ(stored, c.stored);
    }
    // Names of no such text, or of no game text at all, find nothing.
    for (const char* name :
         {"Actions[Walk] part 3", "Actions[Walk] part 0", "Actions[Walk] part 01", "Actions[Walk] part 1x",
          "Actions[Walk]", "Actions[Run] part 1", "Scripts[Outro]", "Conditions[Lit] setting 3",
          "Conditions[Lit] part 1", "Scenes[Room]", "(4,0)", "(30,99)", "print(2)", "x = t[1]", "condition", ""}) {
        SCOPED_TRACE(name);
        TBrnObjRef found;
        // Filled beforehand to show that a failed search leaves the caller's text alone.
        std::string stored = "kept";
        EXPECT_FALSE(FindChunkSource(name, found, stored));
        EXPECT_EQ(stored, "kept");
    }
    // This check goes by the form of the name. An action without a part number, or with the word
    // part and nothing after it, does not qualify, nor does a piece of Lua such as x = t[1].
    for (const char* name :
         {"Actions[Walk]", "Scenes[Room]", "print(2)", "x = t[1]", "condition", "Actions[Walk] part"})
        EXPECT_FALSE(IsGameChunkName(name)) << name;
}

TEST_F(PathFixture, CreateObjectPathAndBack) {
    // With true the path starts at the table and can be searched for again. With false only the
    // last step is given, with the field's short name.
    EXPECT_EQ(CreateObjectPath(door, true), wxString(L"Scenes[Room].SceneObjects[Door]"));
    EXPECT_EQ(CreateObjectPath(door, false), wxString(L"Objects[Door]"));
    EXPECT_EQ(CreateObjectPath(room, true), wxString(L"Scenes[Room]"));
    EXPECT_EQ(CreateObjectPath(game.GetGame(), true), wxString(L"Game"));
    EXPECT_EQ(CreateObjectPath(game.GetGame(), false), wxString(L"Game"));
    // An empty handle and the database's own empty object both give an empty text, not an error.
    EXPECT_EQ(CreateObjectPath(TBrnObjRef(), true), wxString());
    EXPECT_EQ(CreateObjectPath(game.GetEmptyObject(), true), wxString());

    for (const TBrnObjRef* o : {&door, &room, &hero}) {
        TBrnObjRef back;
        // Takes the full path there and back, for a child as well as for objects without a parent.
        ASSERT_TRUE(FindObjectByName(CreateObjectPath(*o, true), back, true));
        EXPECT_EQ(back, *o);
    }
    // A single link below a parent takes no brackets.
    TBrnObjRef cursor = game.CreateObject(eCursors, room, kSceneCursor, false);
    cursor.SetName(TCharHolder("Arrow"));
    EXPECT_EQ(CreateObjectPath(cursor, true), wxString(L"Scenes[Room].SceneCursor"));
}

TEST_F(PathFixture, CreateObjectPathStopsAtAParentLoop) {
    ts::LogCapture log;
    TBrnObjRef a = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef b = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
    // Each object names the other as its parent, a loop that following parents would not leave by
    // itself. The parent field is set too, so that both steps have a field to name.
    a.SetTempParent(b.GetId());
    b.SetTempParent(a.GetId());
    a.GetObjectPointer()->SetParentField(kSceneObjects);
    b.GetObjectPointer()->SetParentField(kSceneObjects);
    const wxString path = CreateObjectPath(a, true);
    EXPECT_TRUE(log.contains("form a loop"));
    // The walk ends with a message and still returns a path, so a caller cannot tell the loop from
    // an empty result.
    EXPECT_FALSE(path.empty());
}

TEST(IdTextTest, FormatsAndRing) {
    // TId takes the number first, the text shows the table first: TId(12, 6) becomes (6,12).
    EXPECT_EQ(std::wstring(IdStr(TId(12, 6))), L"(6,12)");
    EXPECT_EQ(IdStrStd(TId(12, 6)), "(6,12)");
    TBrennacGame game;
    EXPECT_EQ(std::wstring(IdStr(*game.GetAnyPointer())), L"(-2,-2)");
    EXPECT_EQ(std::wstring(IdStr(game.GetAnyObject())), L"(-2,-2)");
    EXPECT_EQ(std::wstring(IdStr(game.GetEmptyObject())), L"(-1,-1)");
    EXPECT_EQ(std::wstring(IdStr(TBrnObjRef())), L"(-1,-1)");
    EXPECT_EQ(std::wstring(IdStr(game.GetGame())), L"(-1,1)");

    // The functions return a place in a ring of eight texts, not a copy. This call is the first of
    // eight; numbers 2 to 8 fill the other seven places, whatever was used before.
    const wchar_t* first = IdStr(TId(1, 1));
    // The narrow texts have a ring of their own. If both shared one, the calls in the loop would
    // overwrite this result halfway.
    const std::string* firstStd = &IdStrStd(TId(1, 1));
    for (int i = 2; i <= 8; ++i) {
        IdStr(TId(i, 1));
        IdStrStd(TId(i, 1));
    }
    EXPECT_EQ(std::wstring(first), L"(1,1)") << "eight calls keep the first result";
    EXPECT_EQ(*firstStd, "(1,1)");
    // A result therefore holds only until the eighth further call: here (1,1) turns into (1,9)
    // under the old pointer. Whoever needs it longer has to copy it.
    const wchar_t* ninth = IdStr(TId(9, 1));
    EXPECT_EQ(ninth, first) << "the ninth call reuses the first slot";
    EXPECT_EQ(std::wstring(first), L"(1,9)");
    EXPECT_EQ(&IdStrStd(TId(9, 1)), firstStd);
}

TEST(FieldIdTest, LeadingCharacterIsDropped) {
    TBrennacGame game;
    // The first character is skipped before the name is looked up, so a step can be passed with
    // its dot.
    EXPECT_EQ(GetFieldId(L".CharacterName"), kCharacterName);
    EXPECT_EQ(GetFieldId(L".NoSuchField"), -1);
    // An empty text has no character to skip and gives -1, like an unknown field.
    EXPECT_EQ(GetFieldId(L""), -1);
}

}  // namespace
