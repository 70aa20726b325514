// The version steps one by one: each case builds the objects a step reads in
// a database whose schema is that of the old version, runs the step of one
// threshold for one loaded version and checks what the step wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/migration/audiobuses.h"
#include "data/migration/migration.h"
#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/brennacgame.h"
#include "data/schema/dialog.h"
#include "migrationfixture.h"
#include "testutil/capturedlog.h"

namespace {

// Builds old-version objects by hand, runs single migration steps on them and compares the fields
// afterwards. A test first calls Version, so that retired fields can be named and written, then
// creates objects with Make, fills them and calls Step. Step looks through the early and late step
// lists and fails the test unless exactly one entry has the threshold and accepts the loaded
// version. Number conversions of action parts are driven by the table kPartCases; links, log
// messages and other tables have tests of their own. The objects live in the fixture's db, which
// gtest creates anew for each test.
class MigrationSteps : public MigrationFixture {
protected:
    std::vector<std::string> Names(const TBrnObjRef& owner, const char* field) {
        std::vector<std::string> names;
        brnForEachLink(owner, F(field), eOrderByOrder, [&](TBrnObjRef o) { names.push_back(o.GetName().mb_str()); });
        return names;
    }
};

// ---- action parts ----

struct TPartCase {
    // The threshold picks the step; the version is what the step is told was loaded. They differ
    // where older data passes a later step, as in the rows running step 121 for version 120.
    int threshold, version;
    int command, i, a, b;
    // All four values are compared, so a row also repeats what the step leaves alone. Command 108
    // with 7, 8, 9 becomes 143 with 0, 7, 8: a new Int comes in, the old Int and AltInt move up
    // one place and the old AltInt2 is dropped.
    int newCommand, newI, newA, newB;
};

// Each row: the step, the loaded version, the part before and after.
const TPartCase kPartCases[] = {
    // 99: ChangeMusic becomes SetMusic.
    {99, 99, 11, 5, 6, 7, 59, 5, 6, 7},
    // 100: the old condition commands.
    {100, 100, 1, 9, 0, 0, 139, 1, 0, 0},
    {100, 100, 2, 9, 0, 0, 139, 0, 0, 0},
    {100, 100, 3, 9, 0, 0, 140, 1, 0, 0},
    {100, 100, 4, 9, 0, 0, 140, 0, 0, 0},
    // 101: walking.
    {101, 101, 31, 4, 5, 6, 31, 0, 5, 6},
    {101, 101, 47, 4, 5, 6, 47, 4, 5, 0},
    {101, 101, 96, 4, 5, 6, 47, 4, 5, 0},
    {101, 101, 97, 4, 5, 6, 31, 0, 5, 6},
    // 104.
    {104, 104, 104, 7, 8, 9, 30, 7, 8, 9},
    {104, 104, 118, 7, 8, 9, 19, 7, 1, 9},
    {104, 104, 119, 7, 8, 9, 31, 1, 8, 9},
    {104, 104, 120, 7, 8, 9, 47, 7, 8, 1},
    {104, 104, 41, 7, 8, 9, 141, 1, 8, 9},
    {104, 104, 42, 7, 8, 9, 141, 0, 8, 9},
    {104, 104, 43, 7, 8, 9, 142, 1, 8, 9},
    {104, 104, 44, 7, 8, 9, 142, 0, 8, 9},
    // 105: shift puts the old Int and AltInt into AltInt and AltInt2.
    {105, 105, 108, 7, 8, 9, 143, 0, 7, 8},
    {105, 105, 109, 7, 8, 9, 143, 1, 7, 8},
    {105, 105, 67, 7, 8, 9, 144, 0, 8, 9},
    {105, 105, 68, 7, 8, 9, 144, 1, 8, 9},
    {105, 105, 64, 7, 8, 9, 145, 1, 7, 8},
    {105, 105, 65, 7, 8, 9, 145, 0, 7, 8},
    {105, 105, 35, 7, 8, 9, 146, 1, 7, 9},
    {105, 105, 36, 7, 8, 9, 146, 0, 7, 9},
    {105, 105, 74, 7, 8, 9, 147, 0, 7, 8},
    {105, 105, 75, 7, 8, 9, 147, 1, 7, 8},
    {105, 105, 76, 7, 8, 9, 147, 2, 7, 8},
    {105, 105, 15, 7, 8, 9, 148, 0, 8, 9},
    {105, 105, 93, 7, 8, 9, 148, 1, 8, 9},
    {105, 105, 128, 7, 8, 9, 149, 0, 8, 9},
    {105, 105, 129, 7, 8, 9, 149, 1, 8, 9},
    {105, 105, 17, 7, 8, 9, 150, 0, 7, 9},
    {105, 105, 18, 7, 8, 9, 150, 1, 7, 9},
    {105, 105, 71, 7, 8, 9, 71, 7, 8, 0},
    {105, 105, 102, 7, 8, 9, 71, 7, 8, 1},
    {105, 105, 101, 7, 8, 9, 23, 1, 8, 9},
    {105, 105, 23, 7, 8, 9, 23, 0, 8, 9},
    {105, 105, 19, 7, 8, 9, 19, 0, 7, 8},
    {105, 105, 20, 7, 8, 9, 19, 1, 0, 0},
    {105, 105, 21, 7, 8, 9, 19, 1, 0, 0},
    {105, 105, 62, 7, 8, 9, 151, 0, 8, 9},
    {105, 105, 63, 7, 8, 9, 151, 1, 8, 9},
    {105, 105, 141, 0, 8, 9, 141, 1, 8, 9},
    {105, 105, 142, 5, 8, 9, 142, 0, 8, 9},
    {105, 105, 99, 7, 8, 9, 99, 7, 8, 9},
    // 106: interface commands.
    {106, 106, 112, 1, 2, 3, 112, 3, 1, 2},
    {106, 106, 56, 0, 2, 3, 56, 2, 1, 3},
    {106, 106, 56, 1, 2, 3, 56, 2, 0, 3},
    {106, 106, 56, 4, 2, 3, 56, 2, 4, 3},
    // 108: sound commands swap, condition commands invert.
    {108, 108, 24, 1, 2, 3, 24, 2, 1, 3},
    {108, 108, 59, 1, 2, 3, 59, 2, 1, 3},
    {108, 108, 72, 1, 2, 3, 72, 2, 1, 3},
    {108, 108, 77, 1, 2, 3, 77, 2, 1, 3},
    {108, 108, 139, 0, 2, 3, 139, 1, 2, 3},
    {108, 108, 140, 3, 2, 3, 140, 0, 2, 3},
    // 109: pause units.
    {109, 109, 30, 0, 9, 0, 30, 0, 2, 0},
    {109, 109, 30, 1500, 9, 0, 30, 1500, 0, 0},
    {109, 109, 30, 90000, 9, 0, 30, 90, 1, 0},
    {109, 109, 30, 120000, 9, 0, 30, 2, 2, 0},
    {109, 109, 30, -120000, 9, 0, 30, -2, 2, 0},
    // 121 and 122: IfSavegameExists.
    {121, 120, 123, 1, 0, 0, 123, 2, 0, 0},
    {121, 120, 123, 0, 0, 0, 123, 0, 0, 0},
    {122, 122, 123, 1, 0, 0, 123, 2, 0, 0},
    {122, 122, 123, -1, 0, 0, 123, -1, 0, 0},
    // 123: IfCurrentObject (the invalid ones are in their own test).
    {123, 123, 103, 0, 2, 5, 103, 3, 0, 5},
    {123, 123, 103, 1, 0, 5, 103, 0, 0, 5},
    {123, 123, 103, 1, 3, 5, 103, 4, 0, 5},
    {123, 123, 103, 2, 0, 5, 103, 1, 0, 5},
    {123, 123, 103, 5, 1, 5, 103, 5, 0, 5},
    // 158: PlayVideo.
    {158, 158, 66, 1, 2, 3, 66, 1, 3, 3},
    {158, 158, 66, 1, 1, 3, 66, 1, 1, 3},
    // 170: SetCommand.
    {170, 170, 45, 2, 2, 3, 45, 0, 2, 3},
    // 186: SetMusic fade time.
    {186, 186, 59, 1, 2, 3, 59, 1, 2, 3000},
    // 190: volumes in decibel.
    {190, 190, 24, 100, 2, 3, 24, 0, 2, 3},
    {190, 190, 59, 50, 2, 3, 59, -6, 2, 3},
    {190, 190, 72, 200, 2, 3, 72, 6, 2, 3},
    {190, 190, 77, 1, 2, 3, 77, -40, 2, 3},
    {190, 190, 166, 0, 2, 3, 166, -100, 2, 3},
    {190, 190, 166, -5, 2, 3, 166, -100, 2, 3},
    {190, 190, 25, 50, 2, 3, 25, 50, 2, 3},
};

// Pause rows are divided as far as the amount stays whole: 120000 becomes 2 with unit 2, 90000
// becomes 90 with unit 1, and 1500 keeps its value with unit 0. Volume rows turn percent into
// decibels, 20 * log10(value / 100) rounded: 50 gives -6, 200 gives 6 and 1 gives -40, while 0 and
// -5, which have no logarithm, give -100.
TEST_F(MigrationSteps, ActionPartCommandsAndArguments) {
    const TActionPartFields f;
    for (const TPartCase& c : kPartCases) {
        SCOPED_TRACE(testing::Message() << "step " << c.threshold << " command " << c.command << " int " << c.i);
        // Parts of earlier rows have to go first, since a step is handed the whole database and
        // not just the new part.
        db.Clear();
        Version(c.version);
        TBrnObjRef part = Make(eActionParts);
        part.SetValue(f.command, c.command, eSendNever);
        part.SetValue(f.i, c.i, eSendNever);
        part.SetValue(f.altInt, c.a, eSendNever);
        part.SetValue(f.altInt2, c.b, eSendNever);
        // When no entry matches, the ASSERT in Step leaves only Step itself; the comparisons below
        // still run and show unconverted values.
        Step(c.threshold, c.version);
        EXPECT_EQ(part.GetInt(f.command), c.newCommand);
        EXPECT_EQ(part.GetInt(f.i), c.newI);
        EXPECT_EQ(part.GetInt(f.altInt), c.newA);
        EXPECT_EQ(part.GetInt(f.altInt2), c.newB);
    }
}

TEST_F(MigrationSteps, ConvertedCommandsPassThroughLaterSteps) {
    // Step 104 makes 41 a ShowHideCursor with Int 1, step 105 inverts it.
    Version(104);
    const TActionPartFields f;
    TBrnObjRef part = Make(eActionParts);
    part.SetValue(f.command, 41, eSendNever);
    Step(104);
    // The loaded version stays 104 while the threshold moves on, as when one old game runs through
    // several steps in turn.
    Step(105, 104);
    EXPECT_EQ(part.GetInt(f.command), 141);
    EXPECT_EQ(part.GetInt(f.i), 0);
    // IfSavegameExists of version 120 with Int 1 ends with 3.
    TBrnObjRef saved = Make(eActionParts);
    saved.SetValue(f.command, 123, eSendNever);
    saved.SetValue(f.i, 1, eSendNever);
    // The schema is still that of version 104; 120 is only the number handed to the steps. Int
    // goes from 1 to 2 here and from 2 to 3 in step 122, so both steps must accept data of version
    // 120.
    Step(121, 120);
    Step(122, 120);
    EXPECT_EQ(saved.GetInt(f.i), 3);
}

// Step 99 rearranges the two links of a part by its command. Commands 31, 97 and 119 have them
// exchanged: steps 101 and 104 later turn 97 and 119 into 31, so their links must already be in
// the order of 31.
TEST_F(MigrationSteps, ActionPartLinks) {
    Version(99);
    const TActionPartFields f;
    TBrnObjRef a = Make(eCharacters), b = Make(eObjects);
    struct Case {
        int command;
        bool link, altLink;  // which are set before: to a and b
        TBrnObjRef expectLink, expectAlt;
    };
    // Command 80 keeps only the second link, moved to the first place, so with a alone it ends up
    // with no link. Command 50 moves the first link to the second place, 81 does the reverse, and
    // 32 is the control that must not change.
    std::vector<Case> cases = {{80, true, true, b, TBrnObjRef()},
                               {80, true, false, TBrnObjRef(), TBrnObjRef()},
                               {31, true, true, b, a},
                               {50, true, false, TBrnObjRef(), a},
                               {81, false, true, b, TBrnObjRef()},
                               {97, true, true, b, a},
                               {119, true, true, b, a},
                               {32, true, true, a, b}};
    std::vector<TBrnObjRef> parts;
    for (const Case& c : cases) {
        parts.push_back(Make(eActionParts));
        parts.back().SetValue(f.command, c.command, eSendNever);
        if (c.link)
            parts.back().SetLink(f.link, a, false);
        if (c.altLink)
            parts.back().SetLink(f.altLink, b, false);
    }
    Step(99);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(parts[i].GetLink(f.link) == cases[i].expectLink);
        EXPECT_TRUE(parts[i].GetLink(f.altLink) == cases[i].expectAlt);
    }
    // A pause with a link has no unit.
    Version(109);
    TBrnObjRef pause = Make(eActionParts);
    pause.SetValue(f.command, 30, eSendNever);
    pause.SetValue(f.i, 60000, eSendNever);
    pause.SetValue(f.altInt, 7, eSendNever);
    // The link decides the outcome. Without it 60000 would be divided down like the 120000 in
    // kPartCases; with it the amount stays and the old 7 in AltInt is replaced by 0.
    pause.SetLink(f.link, a, false);
    Step(109);
    EXPECT_EQ(pause.GetInt(f.i), 60000);
    EXPECT_EQ(pause.GetInt(f.altInt), 0);
}

// The pairs 0, 0 and 2, 3 have no counterpart in the new numbering. They end as Int -1 and AltInt
// 0, and the log has to name the part, its action and the scene holding the action.
TEST_F(MigrationSteps, InvalidIfCurrentObjectIsReportedWithItsOwner) {
    Version(123);
    const TActionPartFields f;
    TBrnObjRef scene = Make(eScenes);
    scene.SetName(TCharHolder("Hall"));
    TBrnObjRef action = Make(eActions, scene, "SceneActions");
    action.SetName(TCharHolder("Look"));
    struct Case {
        int i, a;
    } cases[] = {{0, 0}, {2, 3}};
    std::vector<TBrnObjRef> parts;
    for (const Case& c : cases) {
        parts.push_back(Make(eActionParts, action, "ActionActionParts"));
        parts.back().SetValue(f.command, 103, eSendNever);
        parts.back().SetValue(f.i, c.i, eSendNever);
        parts.back().SetValue(f.altInt, c.a, eSendNever);
    }
    CapturedLog log;
    Step(123);
    const std::string text = log.Text();
    for (const TBrnObjRef& part : parts) {
        EXPECT_EQ(part.GetInt(f.i), -1);
        EXPECT_EQ(part.GetInt(f.altInt), 0);
        // Put together from the real ids and the table name of the database, so the test does not
        // depend on how ids are handed out.
        const std::string line =
            "IF_CURRENT_OBJECT action part (id: " + std::to_string(part.GetId().nr) +
            ") of action 'Look' (id: " + std::to_string(action.GetId().nr) +
            ") contains invalid settings. Action is stored in 'Hall' (id " + std::to_string(scene.GetId().nr) +
            ", table: " + db.GetTableNameSingular(eScenes, false) + "). Please correct this settings.";
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
}

// ---- steps 99 to 109, other tables ----

TEST_F(MigrationSteps, Step99MovesButtonAndDialogFieldsAndSetsDefaults) {
    Version(99);
    TBrnObjRef button = Make(eButtons);
    // ButtonType is both source and target: its old 4 has to reach ButtonCommandType before the 7
    // from ButtonAction replaces it. In the other order both fields would end as 7.
    button.SetValue(F("ButtonType"), 4, eSendNever);
    button.SetValue(F("ButtonAction"), 7, eSendNever);
    button.SetValue(F("ButtonUseOnOwnCharacter"), true, eSendNever);
    TBrnObjRef part = Make(eDialogParts);
    part.SetValue(F("DialogPartConditionValue"), true, eSendNever);
    TBrnObjRef character = Make(eCharacters), object = Make(eObjects), scene = Make(eScenes);
    // 20 differs from the expected 100, so the checks prove that the step overwrites a stored
    // value and does not just fill in a missing one.
    character.SetValue(F("CharacterVisibility"), 20, eSendNever);
    object.SetValue(F("ObjectDestVisibility"), 20, eSendNever);
    scene.SetValue(F("SceneBrightness"), 20, eSendNever);
    TBrnObjRef interface = Make(eInterfaces);
    interface.SetValue(F("InterfaceVisible"), false, eSendNever);
    Game().SetValue(F("GameSceneComposedFiles"), 3, eSendNever);
    Game().SetValue(F("GameAbout"), wxString(L"a<br>b<BR><br>"), eSendNever);
    Step(99);
    EXPECT_EQ(button.GetInt(F("ButtonCommandType")), 4);
    EXPECT_EQ(button.GetInt(F("ButtonType")), 7);
    EXPECT_TRUE(button.GetBool(F("ButtonUseOnCurrentCharacter")));
    EXPECT_FALSE(part.GetBool(F("DialogPartConditionNegate")));
    EXPECT_EQ(character.GetInt(F("CharacterVisibility")), 100);
    EXPECT_EQ(character.GetInt(F("CharacterDestVisibility")), 100);
    EXPECT_EQ(object.GetInt(F("ObjectDestVisibility")), 100);
    EXPECT_EQ(scene.GetInt(F("SceneBrightness")), 100);
    EXPECT_TRUE(interface.GetBool(F("InterfaceVisible")));
    EXPECT_EQ(Game().GetInt(F("GameSceneComposedFiles")), 0);
    EXPECT_TRUE(Game().GetBool(F("GameKeepCharacterSpritesDuringMenus")));
    EXPECT_TRUE(Game().GetBool(F("GameAutoHideInterfacesInMenu")));
    EXPECT_EQ(std::string(Game().GetStr(F("GameAbout")).mb_str()), "a<br/>b<BR><br/>");
}

// Letters belong to the alphabet by position, and the third number of a wxRect is its width. In
// xya the letter a is at index 2, so the space gets 7. In ba it is at index 1 but only one
// rectangle exists, so the width falls back to 10.
TEST_F(MigrationSteps, Step99MeasuresTheSpaceOfFonts) {
    Version(99);
    struct Case {
        const wchar_t* alphabet;
        std::vector<wxRect> letters;
        int width;
    } cases[] = {
        {L"xya", {{0, 0, 5, 9}, {0, 0, 6, 9}, {0, 0, 7, 9}}, 7},
        {L"XYZ", {{0, 0, 5, 9}, {0, 0, 6, 9}}, 5},  // no a: the first letter
        {L"ba", {{0, 0, 5, 9}}, 10},                // too few letters
        {L"a", {}, 10},
    };
    std::vector<TBrnObjRef> fonts;
    for (const Case& c : cases) {
        fonts.push_back(Make(eFonts));
        fonts.back().SetValue(F("FontAlphabet"), wxString(c.alphabet), eSendNever);
        fonts.back().SetValue(F("FontLetters"), c.letters, eSendNever);
    }
    Step(99);
    for (size_t i = 0; i < fonts.size(); ++i)
        EXPECT_EQ(fonts[i].GetInt(F("FontSpaceWidth")), cases[i].width) << i;
}

// Blanks and line breaks at the end are cut, but one character is kept even if it is blank: two
// line breaks leave one, and a single space stays. Blanks inside a text are not touched.
TEST_F(MigrationSteps, Step99TidiesTexts) {
    Version(99);
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {{"Hello<br>  \n", "Hello<br/>"}, {" ", " "}, {"", ""}, {"\n\n", "\n"}, {"a <br>b", "a <br/>b"}};
    std::vector<TBrnObjRef> texts;
    for (const Case& c : cases) {
        texts.push_back(Make(eTextLanguages));
        texts.back().SetValue(F("TextLanguageText"), wxString(std::string(c.before)), eSendNever);
    }
    Step(99);
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(std::string(texts[i].GetStr(F("TextLanguageText")).mb_str()), cases[i].after) << i;
}

TEST_F(MigrationSteps, CursorAnimationsTakeTheHotspotAndIndividualPauses) {
    Version(99);
    // bare gets a hotspot but no animation, so the step has to get past a cursor that has nowhere
    // to copy its hotspot to.
    TBrnObjRef cursor = Make(eCursors), bare = Make(eCursors);
    TBrnObjRef active = Make(eAnimations, cursor, "CursorActiveAnimation");
    cursor.SetValue(F("CursorHotspot"), wxPoint(3, 4), eSendNever);
    active.SetValue(F("AnimationNumberOfLoops"), 5, eSendNever);
    bare.SetValue(F("CursorHotspot"), wxPoint(3, 4), eSendNever);
    Step(99);
    EXPECT_EQ(active.GetPoint(F("AnimationCenter")), wxPoint(3, 4));
    EXPECT_EQ(active.GetInt(F("AnimationNumberOfLoops")), 0);
    Step(106, 99);
    EXPECT_TRUE(active.GetBool(F("AnimationUseIndividualPause")));
}

// Execution types 3 and 6 are renumbered for actions of items only. The same 3 under a plain
// object stays, so the step must look at the owner and not just at the action.
TEST_F(MigrationSteps, ItemActionsAndDialogPartActions) {
    Version(102);
    TBrnObjRef item = Make(eObjects), plain = Make(eObjects);
    item.SetValue(F("ObjectIsItem"), true, eSendNever);
    struct Case {
        TBrnObjRef owner;
        int before, after;
    };
    const std::vector<Case> cases = {{item, 3, 20}, {item, 6, 17}, {item, 4, 4}, {plain, 3, 3}};
    std::vector<TBrnObjRef> actions;
    for (const Case& c : cases) {
        actions.push_back(Make(eActions, c.owner, "ObjectActions"));
        actions.back().SetValue(F("ActionExecutionType"), c.before, eSendNever);
    }
    Step(102);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(actions[i].GetInt(F("ActionExecutionType")), cases[i].after) << i;

    Version(103);
    TBrnObjRef part = Make(eDialogParts), without = Make(eDialogParts);
    part.SetName(TCharHolder("Ask"));
    // owned is a child of the part in the old field, while kept is a child of the game and merely
    // linked. The step has to move the first to DialogPartLinkedAction without disturbing the
    // second part's link.
    TBrnObjRef owned = Make(eActions, part, "DialogPartAction");
    TBrnObjRef kept = Make(eActions);
    without.SetLink(F("DialogPartLinkedAction"), kept, false);
    Step(103);
    EXPECT_TRUE(part.GetLink(F("DialogPartAction")).IsEmpty());
    EXPECT_TRUE(part.GetLink(F("DialogPartLinkedAction")) == owned);
    EXPECT_EQ(std::string(owned.GetName().mb_str()), "Ask");
    EXPECT_EQ(owned.GetInt(F("ActionExecutionType")), 5);
    // The part still owns its action.
    EXPECT_TRUE(owned.GetParent() == part);
    // The parent field must follow the move, or the action would still be filed under the field
    // that was emptied.
    EXPECT_EQ(owned.GetParentField(), F("DialogPartLinkedAction"));
    EXPECT_TRUE(without.GetLink(F("DialogPartLinkedAction")) == kept);
}

TEST_F(MigrationSteps, Step100And106GameSettings) {
    Version(100);
    struct Case {
        int holding, after;
    } cases[] = {{3, 4}, {2, 2}};
    // Both fields are written again for each case, because the first run has already turned the 3
    // into 4 and the 1 into 0.
    for (const Case& c : cases) {
        Game().SetValue(F("GameLeftMouseHolding"), c.holding, eSendNever);
        Game().SetValue(F("GameDisableInteractionDuringAnim"), 1, eSendNever);
        Step(100);
        EXPECT_EQ(Game().GetInt(F("GameLeftMouseHolding")), c.after);
        EXPECT_EQ(Game().GetInt(F("GameDisableInteractionDuringAnim")), 0);
    }
    Version(106);
    TBrnObjRef character = Make(eCharacters);
    // second is created before first but gets the higher order, so a step that went by creation
    // order would pick the wrong font.
    TBrnObjRef second = Make(eInterfaces, character, "CharacterInterfaces");
    TBrnObjRef first = Make(eInterfaces, character, "CharacterInterfaces");
    second.GetObjectPointer()->SetOrder(2);
    first.GetObjectPointer()->SetOrder(1);
    TBrnObjRef font = Make(eFonts), other = Make(eFonts);
    first.SetLink(F("InterfaceActionTextFont"), font, false);
    second.SetLink(F("InterfaceActionTextFont"), other, false);
    Step(106);
    EXPECT_TRUE(Game().GetLink(F("GameActionTextFont")).IsEmpty());  // no first character
    // Only now is there a path to a font: the first character, its interface with the lowest
    // order, and that interface's action text font.
    Game().SetLink(F("GameFirstCharacter"), character, false);
    Step(106);
    EXPECT_TRUE(Game().GetLink(F("GameActionTextFont")) == font);
}

// A part gets its generated name, and a dialog hanging in its DialogPartNextDialog field ends up
// with the same one. free is a child of the game, so its name must survive.
TEST_F(MigrationSteps, Step107NamesDialogsAfterTheirParts) {
    Version(107);
    TBrnObjRef part = Make(eDialogParts);
    TBrnObjRef dialog = Make(eDialogs, part, "DialogPartNextDialog");
    TBrnObjRef free = Make(eDialogs);
    free.SetName(TCharHolder("Free"));
    Step(107);
    // The expected name comes from GenerateName too, so this checks that the step stores the name
    // and not how it is worded.
    EXPECT_EQ(std::string(part.GetName().mb_str()), std::string(TTDialogPart(part).GenerateName().mb_str()));
    EXPECT_EQ(std::string(dialog.GetName().mb_str()), std::string(part.GetName().mb_str()));
    EXPECT_EQ(std::string(free.GetName().mb_str()), "Free");
}

}  // namespace
