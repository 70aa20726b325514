// Type groups, creation and initialisation defaults and version rules of the
// game, action, condition, text, dialog and script tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/condition.h"
#include "data/schema/dialog.h"
#include "data/schema/game.h"
#include "data/schema_a_util.h"
#include "data/schema/script.h"
#include "data/table.h"
#include "data/schema/text.h"

namespace {

using sa::SchemaATest;

// What one table is expected to look like. Three tests walk over these rows, so a new row is
// checked for its parameters, its number of fields and its layout at once.
struct GroupCase {
    const char* name;
    // Builds a group without any fields. The caller owns the result.
    TTypeGroup* (*create)(TBrennac*);
    // Fills the group with the fields for a loaded version (first number) and the current version
    // (second number).
    void (*init)(TTypeGroup&, int, int);
    int xmlId;
    // The game has no table number of its own and uses -1.
    int table;
    eSaveGame kind;
    // Bounds of the versions that hold the table, for data files and for savegames, compared as
    // the getters return them. TextLanguage is the one row with an upper bound, 165, and
    // ScriptVariable the one with a savegame bound, 133.
    int versionIn, versionOut, saveGameIn, saveGameOut;
    // Distinct field ids met over the swept versions, including fields that old versions alone
    // have. It is therefore not the size of the current layout. Language declares no field of its
    // own.
    int declaredFields;
};

// Rows are sorted by table number, with the game first.
const GroupCase kAGroups[] = {
    {"Game", TTGame::CreateTypeGroup, TTGame::InitType, 116, -1, eSaveGameBoth, -1, -1, -1, -1, 174},
    {"Action", TTAction::CreateTypeGroup, TTAction::InitType, 158, 7, eSaveGameNo, -1, -1, -1, -1, 5},
    {"ActionPart", TTActionPart::CreateTypeGroup, TTActionPart::InitType, 178, 8, eSaveGameNo, -1, -1, -1, -1, 9},
    {"Condition", TTCondition::CreateTypeGroup, TTCondition::InitType, 192, 10, eSaveGameBoth, -1, -1, -1, -1, 11},
    {"Dialog", TTDialog::CreateTypeGroup, TTDialog::InitType, 201, 11, eSaveGameNo, -1, -1, -1, -1, 2},
    {"DialogPart", TTDialogPart::CreateTypeGroup, TTDialogPart::InitType, 203, 12, eSaveGameBoth, -1, -1, -1, -1, 17},
    {"Text", TTText::CreateTypeGroup, TTText::InitType, 209, 14, eSaveGameNo, -1, -1, -1, -1, 2},
    {"CommentSet", TTCommentSet::CreateTypeGroup, TTCommentSet::InitType, 263, 16, eSaveGameNo, 23, -1, -1, -1, 2},
    {"Language", TTLanguage::CreateTypeGroup, TTLanguage::InitType, 261, 18, eSaveGameNo, 23, -1, -1, -1, 0},
    {"TextLanguage", TTTextLanguage::CreateTypeGroup, TTTextLanguage::InitType, 255, 19, eSaveGameNo, 23, 165, -1, -1,
     3},
    {"Value", TTValue::CreateTypeGroup, TTValue::InitType, 327, 20, eSaveGameBoth, 24, -1, -1, -1, 7},
    {"ActiveText", TSText::CreateTypeGroup, TSText::InitType, 531, 24, eSaveGameOnly, -1, -1, -1, -1, 13},
    {"ActiveAction", TSAction::CreateTypeGroup, TSAction::InitType, 533, 25, eSaveGameOnly, -1, -1, -1, -1, 7},
    {"CommentSetEntry", TTCommentSetEntry::CreateTypeGroup, TTCommentSetEntry::InitType, 558, 27, eSaveGameNo, 48, -1,
     -1, -1, 2},
    {"Script", TTScript::CreateTypeGroup, TTScript::InitType, 650, 30, eSaveGameNo, 100, -1, -1, -1, 2},
    {"ActionArea", TTActionArea::CreateTypeGroup, TTActionArea::InitType, 673, 32, eSaveGameNo, 120, -1, -1, -1, 3},
    {"AreaAction", TTAreaAction::CreateTypeGroup, TTAreaAction::InitType, 677, 33, eSaveGameNo, 120, -1, -1, -1, 3},
    {"ScriptVariable", TTScriptVariable::CreateTypeGroup, TTScriptVariable::InitType, 693, 34, eSaveGameOnly, -1, -1,
     133, -1, 5},
    {"Event", TTEvent::CreateTypeGroup, TTEvent::InitType, 832, 38, eSaveGameBoth, 184, -1, -1, -1, 3},
    {"Plugin", TTPlugin::CreateTypeGroup, TTPlugin::InitType, 859, 39, eSaveGameBoth, 189, -1, -1, -1, 4},
    {"BlockContainer", TTBlockContainer::CreateTypeGroup, TTBlockContainer::InitType, 869, 40, eSaveGameBoth, 192, -1,
     -1, -1, 5},
    {"Block", TTBlock::CreateTypeGroup, TTBlock::InitType, 872, 41, eSaveGameBoth, 192, -1, -1, -1, 6},
    {"Curve", TTCurve::CreateTypeGroup, TTCurve::InitType, 894, 42, eSaveGameBoth, 196, -1, -1, -1, 2},
    {"Component", TTComponent::CreateTypeGroup, TTComponent::InitType, 898, 43, eSaveGameBoth, 197, -1, -1, -1, 4},
};

// Each group is built anew through its factory, apart from the groups that db already holds, so
// the checks see the state before InitType has run.
TEST_F(SchemaATest, TypeGroupsCarryTheirTableParameters) {
    for (const GroupCase& c : kAGroups) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TTypeGroup> group(c.create(&db));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetBrennac(), &db);
        EXPECT_EQ(group->GetDescription(), c.xmlId);
        EXPECT_EQ(static_cast<int>(group->GetTypeElement()), c.table);
        EXPECT_EQ(group->GetSaveGameType(), c.kind);
        EXPECT_EQ(group->GetVersionIn(), c.versionIn);
        EXPECT_EQ(group->GetVersionOut(), c.versionOut);
        EXPECT_EQ(group->GetVersionSaveGameIn(), c.saveGameIn);
        EXPECT_EQ(group->GetVersionSaveGameOut(), c.saveGameOut);
        // CreateTypeGroup just describes the table. The fields come with InitType, which depends
        // on the version loaded.
        EXPECT_TRUE(group->GetTypes().empty());
    }
}

// Every declared field exists for some loaded version; sweeping the versions
// therefore finds each declared field once.
TEST_F(SchemaATest, EveryDeclaredFieldIsReachedBySomeVersion) {
    for (const GroupCase& c : kAGroups) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TTypeGroup> group(c.create(&db));
        // A set, because most fields turn up again in version after version. The condition table
        // shows why one version is not enough: its old two-operand fields are there at 150 and
        // gone at 187.
        std::set<int> seen;
        // A field that first appears above 230 would not be met, so this bound has to grow along
        // with the data versions.
        for (int loaded = 0; loaded <= 230; ++loaded) {
            c.init(*group, loaded, kBrnCurrentDataVersion);
            for (const TTypeData* t : group->GetTypes())
                seen.insert(t->GetDescription());
        }
        EXPECT_EQ(static_cast<int>(seen.size()), c.declaredFields);
    }
}

// When loaded and current version are the same there is nothing to convert. No field may then be
// temporary, and each one must be part of the file.
TEST_F(SchemaATest, CurrentVersionHasNoTemporaryFieldAndStableLayout) {
    for (const GroupCase& c : kAGroups) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TTypeGroup> group(c.create(&db));
        c.init(*group, kBrnCurrentDataVersion, kBrnCurrentDataVersion);
        // Field id and offset in group order. Comparing both catches a field that moved as well as
        // one that was added or lost.
        std::vector<std::pair<int, int>> first;
        for (const TTypeData* t : group->GetTypes()) {
            EXPECT_FALSE(t->IsTempType()) << t->GetDescription();
            EXPECT_TRUE(t->IsInFile()) << t->GetDescription();
            first.emplace_back(t->GetDescription(), t->GetOffset());
        }
        // Follows from having no temporary fields: no room may be reserved for them.
        EXPECT_EQ(group->GetSizeTempData(), 0u);
        // The second run works on the same group. InitType has to start over, since appending to
        // the fields already there would double the list and shift the offsets.
        c.init(*group, kBrnCurrentDataVersion, kBrnCurrentDataVersion);
        std::vector<std::pair<int, int>> second;
        for (const TTypeData* t : group->GetTypes())
            second.emplace_back(t->GetDescription(), t->GetOffset());
        EXPECT_EQ(first, second);
    }
}

// Checks through the groups held by db that the hooks are connected, not just that the hook
// functions work when called directly.
TEST_F(SchemaATest, ListNameAndHooksAreInstalled) {
    TBrnObjRef part = Create(eActionParts);
    EXPECT_EQ(part.GetInt(TTActionPart::ActionPartCommand), 0);  // the creation hook ran
    // The command names are static and not stored in the part. The part has command 0, and its
    // listed name is the string set here.
    TTActionPart::SetString(eCommand::Empty, L"Empty");
    wxString listed;
    EXPECT_TRUE(db.GetTypeGroup(eActionParts)->GetNameInList(part.GetObjectPointer(), listed));
    EXPECT_EQ(listed, wxString(L"Empty"));

    TBrnObjRef text = Create(eTexts);
    // A static switch, set explicitly so that the expected name does not depend on its current
    // state. Without an id, a text that has neither name nor versions is listed as a bare ": ".
    TTText::ShowIdInTextNames(false);
    EXPECT_TRUE(db.GetTypeGroup(eTexts)->GetNameInList(text.GetObjectPointer(), listed));
    EXPECT_EQ(listed, wxString(L": "));

    wxString none;
    // Conditions have no naming hook, so the call reports false and leaves the choice of a name to
    // the caller.
    EXPECT_FALSE(db.GetTypeGroup(eConditions)->GetNameInList(Create(eConditions).GetObjectPointer(), none));
}

// ---------------------------------------------------------------------------
// creation and initialisation defaults

enum class Kind { Bool, Int, Float, String, LinkSet, LinkAny };

// One field of a newly created object and the value it must have.
struct DefaultCase {
    const char* what;
    int table;
    // Passed to Create as its last argument. Rows with false see what creation alone leaves
    // behind, rows with true what initialisation adds. A dialog part is unavailable in the first
    // state and available in the second.
    bool init;
    // The value -2 is no field. It marks the row that checks for an empty list of text versions.
    int field;
    // Selects the getter used for the comparison.
    Kind kind;
    int expected;  // bools as 0/1; for strings the length; for links 0/1
};

// Where a row says "untouched", neither hook writes the field and it keeps the initial value of
// its kind, -1 for a number. Rows expecting 0 for a number thus prove that a hook has set it.
const DefaultCase kDefaults[] = {
    {"action type without parent", eActions, true, TTAction::ActionExecutionType, Kind::Int, -1},
    {"action not disabled", eActions, true, TTAction::ActionDisabled, Kind::Bool, 0},
    {"part command", eActionParts, false, TTActionPart::ActionPartCommand, Kind::Int, 0},
    {"part int", eActionParts, false, TTActionPart::ActionPartInt, Kind::Int, 0},
    {"part alt int", eActionParts, false, TTActionPart::ActionPartAltInt, Kind::Int, 0},
    {"part alt int 2", eActionParts, false, TTActionPart::ActionPartAltInt2, Kind::Int, 0},
    {"part link unset", eActionParts, true, TTActionPart::ActionPartLink, Kind::LinkSet, 0},
    {"part string", eActionParts, true, TTActionPart::ActionPartString, Kind::String, 0},
    {"active action index", eActiveActions, false, TSAction::ActionActionPartIndex, Kind::Int, -1},
    {"active action continue", eActiveActions, false, TSAction::ActionContinueWaitForEndIfElse, Kind::Int, 0},
    {"active action timer", eActiveActions, false, TSAction::ActionTimerStarted, Kind::Bool, 0},
    {"active action started", eActiveActions, false, TSAction::ActionActionPartStarted, Kind::Bool, 0},
    {"active action pause untouched", eActiveActions, true, TSAction::ActionPauseTime, Kind::Int, -1},
    {"area polygon empty", eActionAreas, true, TTActionArea::ActionAreaDisabled, Kind::Bool, 0},
    {"area action reacts to any character", eAreaActions, false, TTAreaAction::AreaActionCharacter, Kind::LinkAny, 1},
    {"area action owns an action", eAreaActions, false, TTAreaAction::AreaActionAction, Kind::LinkSet, 1},
    {"area action not always", eAreaActions, false, TTAreaAction::AreaActionExecuteAlways, Kind::Bool, 0},
    {"condition is a variable", eConditions, false, TTCondition::ConditionIsVariable, Kind::Bool, 1},
    {"condition operator", eConditions, false, TTCondition::ConditionOperator, Kind::Int, 0},
    {"condition value", eConditions, true, TTCondition::ConditionValue, Kind::Bool, 0},
    {"condition not negated", eConditions, true, TTCondition::ConditionReturnNegate, Kind::Bool, 0},
    {"value int", eValues, true, TTValue::ValueInt, Kind::Int, -1},
    {"value float", eValues, true, TTValue::ValueFloat, Kind::Float, -1},
    {"value random", eValues, true, TTValue::ValueRandom, Kind::Bool, 0},
    {"value string", eValues, true, TTValue::ValueString, Kind::String, 0},
    {"text has no versions", eTexts, true, -2, Kind::Int, 0},
    {"text language link", eTextLanguages, true, TTTextLanguage::TextLanguageLanguage, Kind::LinkSet, 0},
    {"active text inactive", eActiveTexts, false, TSText::TextActive, Kind::Bool, 0},
    {"active text wait untouched", eActiveTexts, true, TSText::TextTimeToWait, Kind::Int, -1},
    {"active text alignment untouched", eActiveTexts, true, TSText::TextAlignment, Kind::Int, -1},
    {"dialog character unset", eDialogs, true, TTDialog::DialogCharacter, Kind::LinkSet, 0},
    {"dialog part return", eDialogParts, false, TTDialogPart::DialogPartReturn, Kind::Int, 0},
    {"dialog part value operator", eDialogParts, false, TTDialogPart::DialogPartValueOperator, Kind::Int, 0},
    {"dialog part value int untouched", eDialogParts, false, TTDialogPart::DialogPartValueInt, Kind::Int, -1},
    {"dialog part text", eDialogParts, false, TTDialogPart::DialogPartText, Kind::LinkSet, 1},
    {"dialog part answer", eDialogParts, false, TTDialogPart::DialogPartAnswerText, Kind::LinkSet, 1},
    {"dialog part alternative", eDialogParts, false, TTDialogPart::DialogPartAltText, Kind::LinkSet, 1},
    {"dialog part unavailable before init", eDialogParts, false, TTDialogPart::DialogPartAvailable, Kind::Bool, 0},
    {"dialog part available after init", eDialogParts, true, TTDialogPart::DialogPartAvailable, Kind::Bool, 1},
    {"dialog part not used", eDialogParts, true, TTDialogPart::DialogPartUsed, Kind::Bool, 0},
    {"dialog part no action", eDialogParts, true, TTDialogPart::DialogPartAction, Kind::LinkSet, 0},
    {"comment set entry text", eCommentSetEntries, false, TTCommentSetEntry::CommentSetEntryText, Kind::LinkSet, 1},
    {"comment set entry command", eCommentSetEntries, true, TTCommentSetEntry::CommentSetEntryCommand, Kind::LinkSet,
     0},
    {"script is a definition", eScripts, false, TTScript::ScriptType, Kind::Int, 1},
    {"script source empty", eScripts, false, TTScript::ScriptScript, Kind::String, 0},
    {"script variable value type", eScriptVariables, true, TTScriptVariable::ScriptVariableValueType, Kind::Int, -1},
    {"event action unset", eEvents, true, TTEvent::EventAction, Kind::LinkSet, 0},
    {"plugin inactive", ePlugins, true, TTPlugin::PluginActive, Kind::Bool, 0},
    {"plugin directory", ePlugins, true, TTPlugin::PluginDirectory, Kind::String, 0},
    {"block container zoom", eBlockContainers, true, TTBlockContainer::VBlockContainerZoom, Kind::Float, -1},
    {"block active", eBlocks, false, TTBlock::BlockActive, Kind::Bool, 1},
    {"block type", eBlocks, false, TTBlock::BlockType, Kind::Int, 0},
    {"curve type", eCurves, false, TTCurve::CurveType, Kind::Int, 0},
    {"component type", eComponents, false, TTComponent::ComponentType, Kind::Int, 0},
    {"component data", eComponents, false, TTComponent::ComponentData, Kind::String, 0},
};

TEST_F(SchemaATest, NewObjectsGetTheirDefaults) {
    for (const DefaultCase& c : kDefaults) {
        SCOPED_TRACE(c.what);
        // Created without a parent, so defaults that depend on one do not show here. They have a
        // test of their own below.
        const TBrnObjRef o = Create(c.table, TBrnObjRef(), -1, c.init);
        ASSERT_FALSE(o.IsEmpty());
        // Text versions are a list and fit none of the kinds, so the row is settled here by the
        // returned count of 0.
        if (c.field == -2) {
            std::vector<TTextLanguage> versions;
            EXPECT_EQ(o.GetTextsCopy(TTText::TextTextLanguages, versions), 0);
            continue;
        }
        // The field has to belong to this table before its value says anything. This catches a row
        // that pairs a table with a field of another one.
        EXPECT_NE(o.GetObjectPointer()->GetTypeGroup()->GetTypeDataPtr(c.field), nullptr);
        switch (c.kind) {
        case Kind::Bool: EXPECT_EQ(o.GetBool(c.field) ? 1 : 0, c.expected); break;
        case Kind::Int: EXPECT_EQ(o.GetInt(c.field), c.expected); break;
        case Kind::Float: EXPECT_FLOAT_EQ(o.GetFloat(c.field), static_cast<float>(c.expected)); break;
        case Kind::String: EXPECT_EQ(static_cast<int>(o.GetStr(c.field).size()), c.expected); break;
        // Set means that the link leads to an existing object.
        case Kind::LinkSet: EXPECT_EQ(o.GetLink(c.field).IsEmpty() ? 0 : 1, c.expected); break;
        // "Any" is a mark on the link id and not an object, so the id is read directly instead of
        // being followed by GetLink.
        case Kind::LinkAny: EXPECT_EQ(o.GetObjectPointer()->GetLinkId(c.field).IsAnyLink() ? 1 : 0, c.expected); break;
        }
    }
}

// Creation makes the texts as real objects in the text table, each with the part as its parent and
// the linking field as its parent field. Initialisation is switched off for the part to show that
// it is not needed for this.
TEST_F(SchemaATest, DialogPartAndCommentEntryOwnTheirTexts) {
    const TBrnObjRef part = Create(eDialogParts, TBrnObjRef(), -1, false);
    // Collects the numbers to prove that the three fields have a text each and do not share one.
    std::set<int> texts;
    for (int field :
         {TTDialogPart::DialogPartText, TTDialogPart::DialogPartAnswerText, TTDialogPart::DialogPartAltText}) {
        const TBrnObjRef text = part.GetLink(field);
        ASSERT_FALSE(text.IsEmpty());
        EXPECT_EQ(text.GetId().table, eTexts);
        EXPECT_EQ(text.GetParent(), part);
        EXPECT_EQ(text.GetParentField(), field);
        texts.insert(text.GetId().nr);
    }
    EXPECT_EQ(texts.size(), 3u);
    // Counts the whole table: creating the part made these three texts and no spare ones.
    EXPECT_EQ(db.GetListSize(eTexts), 3);

    const TBrnObjRef entry = Create(eCommentSetEntries);
    const TBrnObjRef comment = entry.GetLink(TTCommentSetEntry::CommentSetEntryText);
    EXPECT_EQ(comment.GetId().table, eTexts);
    EXPECT_EQ(comment.GetParent(), entry);
    // Three texts of the dialog part plus the one of the comment entry.
    EXPECT_EQ(db.GetListSize(eTexts), 4);
}

// Creating an area action creates an action along with it, owned by the area action and already
// typed. Whoever creates an area action must therefore not add a second action for the same field.
TEST_F(SchemaATest, AreaActionOwnsAnEnterAction) {
    const TBrnObjRef area = Create(eActionAreas);
    const TBrnObjRef areaAction = Create(eAreaActions, area, TTActionArea::ActionAreaActions);
    const TTAction action(areaAction.GetLink(TTAreaAction::AreaActionAction));
    ASSERT_FALSE(action.IsEmpty());
    EXPECT_EQ(action.GetId().table, eActions);
    EXPECT_EQ(action.GetTypeAction(), 29);
    EXPECT_EQ(action.GetParent(), areaAction);
    // The character link is preset to "any", so a new area action is not limited to one character.
    EXPECT_TRUE(areaAction.GetObjectPointer()->GetLinkId(TTAreaAction::AreaActionCharacter).IsAnyLink());
}

// The creation hook of an action names and types it by its parent. The core
// records the parent after the hook has run, so the hook is run again here
// on an action that knows its parent.
TEST_F(SchemaATest, ActionCreationFollowsTheParent) {
    // One kind of parent and what the hook must make of the action below it. The field matters as
    // well as the parent: three rows share the game as parent, and one of them keeps its name.
    struct Case {
        const char* what;
        int parentTable;  // -1: the game object
        int field;
        const char* name;  // null: the name is left as it was
        // The type is -1 unless the hook sets it. Of these rows just the object action gets one,
        // 6.
        int type;
    };
    const Case cases[] = {
        {"character action", eCharacters, sa::kCharacterActions, "Action", -1},
        {"object action", eObjects, sa::kObjectActions, nullptr, 6},
        {"start action", -1, TTGame::GameStartAction, "Action", -1},
        {"right click action", -1, TTGame::GameRightClickAction, "Action", -1},
        {"key action", -1, TTGame::GameActions, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The game exists once per database and is reused. Other parents are created for the case.
        const TBrnObjRef parent = c.parentTable == -1 ? db.GetGame() : Create(c.parentTable);
        TBrnObjRef action = Create(eActions, parent, c.field);
        // Makes sure that the parent is recorded by now, otherwise the second run of the hook
        // would take the path for an action without one.
        ASSERT_EQ(action.GetParent(), parent);
        // Copied into a string of its own before the hook runs, since the hook may replace the
        // name. Rows without an expected name compare with this copy.
        const std::string before = action.GetName().c_str().mb_str();
        TTAction::OnCreate(action.GetObjectPointer());
        EXPECT_EQ(std::string(action.GetName().c_str().mb_str()), c.name ? c.name : before);
        EXPECT_EQ(TTAction(action).GetTypeAction(), c.type);
    }
    // Without a parent nothing changes.
    TBrnObjRef orphan = Create(eActions);
    orphan.SetName(TCharHolder("Mine"));
    TTAction::OnCreate(orphan.GetObjectPointer());
    EXPECT_EQ(std::string(orphan.GetName().c_str().mb_str()), "Mine");
    EXPECT_EQ(TTAction(orphan).GetTypeAction(), -1);
}

// ---------------------------------------------------------------------------
// the game object

TEST_F(SchemaATest, NewGameHasItsDefaultSettings) {
    // The game of a new database has been created but not initialised. This is why the text speed
    // is still -1 and the fade centre (0, 0), whereas OnInit sets them to 100 and (-1, -1).
    const TBrnObjRef game = db.GetGame();
    struct Case {
        int field;
        // Booleans use the same struct, written as 0 or 1.
        int value;
    };
    const Case ints[] = {
        {TTGame::GameFadeDelay, 600},
        {TTGame::GameFadeEffect, 3},
        {TTGame::GameScrollSpeed, 300},
        {TTGame::GameHoldTime, 600},
        {TTGame::GameMinificationFilter, 0},
        {TTGame::GameMagnificationFilter, 0},
        {TTGame::GameLeftClickBehaviour, 1},
        {TTGame::GameLeftHoldBehaviour, 0},
        {TTGame::GameMiddleClickBehaviour, 0},
        {TTGame::GameRightClickBehaviour, 0},
        {TTGame::GameCommandBehaviour, 2},
        {TTGame::GameDrawActionText, 1},
        {TTGame::GameSceneComposedFiles, 0},
        {TTGame::GameCharacterComposedFiles, 0},
        {TTGame::GameInterfaceComposedFiles, 0},
        {TTGame::GameGameComposedFiles, 0},
        {TTGame::GameMovieComposedFiles, 2},
        {TTGame::GameSpeakerTextAlignment, 0},
        {TTGame::GameTextAlignment, 2},
        {TTGame::GameDisableInteractionDuringAnim, 0},
        {TTGame::GamePictureCacheSize, 40},
        {TTGame::GameCursorHorizontalScrollDistance, 5},
        {TTGame::GameCursorVerticalScrollDistance, 5},
        {TTGame::GamePreloadPicThreads, 3},
        {TTGame::GamePreloadedPicBufferSize, 16384},
        {TTGame::GamePicBufferSize, 120000},
        {TTGame::SpeakerSoundPanFactor, 8},
        {TTGame::GameMinimumTurnAngle, 30},
        {TTGame::GameMinimumWalkTurnAngle, 60},
        {TTGame::GameLimitFramerate, 0},
        // Left at the initial value of their kind.
        {TTGame::GameTextSpeed, -1},
        {TTGame::GameDialogTextAlignment, -1},
        {TTGame::GameMinDelayBetweenTextSkips, -1},
    };
    // The field number is printed on failure, as the rows carry no description.
    for (const Case& c : ints)
        EXPECT_EQ(game.GetInt(c.field), c.value) << c.field;
    const Case bools[] = {
        {TTGame::GameAlwaysAllowSkipText, 0},      {TTGame::GameKeepCharacterSpritesDuringMenus, 1},
        {TTGame::GameAutoHideInterfacesInMenu, 1}, {TTGame::GameExecuteCalledActionImmediately, 1},
        {TTGame::GameSmoothScrolling, 0},          {TTGame::GameCommentWithStandardCommand, 0},
    };
    for (const Case& c : bools)
        EXPECT_EQ(game.GetBool(c.field) ? 1 : 0, c.value) << c.field;
    EXPECT_EQ(game.GetPoint(TTGame::GameWindowResolution), wxPoint(640, 480));
    EXPECT_EQ(game.GetPoint(TTGame::GameFadeCenter), wxPoint(0, 0));
    EXPECT_TRUE(game.GetStr(TTGame::GameDescription).empty());
}

// Creating a game also creates what it cannot do without: a loading object, a language and the
// five interface classes. The table sizes show that nothing is created twice.
TEST_F(SchemaATest, NewGameOwnsItsDefaultChildren) {
    const TBrnObjRef game = db.GetGame();
    const TBrnObjRef loading = game.GetLink(TTGame::GameLoading);
    EXPECT_EQ(loading.GetId().table, eLoadings);
    EXPECT_EQ(db.GetListSize(eLoadings), 1);

    TBList languages;
    game.GetList(TTGame::GameLanguages, languages);
    ASSERT_EQ(languages.size(), 1u);
    // The standard language must be the very object from the list of languages, not a second one
    // with the same content.
    EXPECT_EQ(game.GetLink(TTGame::GameStandardLanguage), TBrnObjRef(languages[0]));
    EXPECT_EQ(db.GetListSize(eLanguages), 1);

    TBList classes;
    game.GetList(TTGame::GameInterfaceClasses, classes);
    // The order counts, because the classes are compared by index.
    const char* expected[] = {"MainInterface", "Inventory", "SecondaryInterface", "OptionsInterface", "Miscellaneous"};
    // Must stop the test on a wrong size, since the loop below indexes five entries.
    ASSERT_EQ(classes.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TBrnObjRef(classes[i]).GetStr(sa::kInterfaceClassName), wxString(expected[i]));
}

// The id depends on the second in which the game is created, so two games made within the same
// second get the same one. It cannot serve to tell such games apart.
TEST_F(SchemaATest, GameIdIsDecimalAndSharedWithinOneSecond) {
    // Retried when the clock passes a second boundary between the two games.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The time is read before and after both games are made. Equal values mean that both fell
        // into the same second, and only then may their ids be compared.
        const std::time_t before = std::time(nullptr);
        TBrennacGame first;
        TBrennacGame second;
        if (std::time(nullptr) != before)
            continue;
        const wxString id = first.GetGame().GetStr(TTGame::GameId);
        // An empty id would pass the digit loop without a single check.
        ASSERT_FALSE(id.empty());
        for (wchar_t c : id)
            EXPECT_TRUE(c >= L'0' && c <= L'9') << id.mb_str();
        EXPECT_EQ(second.GetGame().GetStr(TTGame::GameId), id);
        return;
    }
    // Three attempts across a boundary fail loudly, so the test cannot pass without having
    // compared anything.
    FAIL() << "the clock kept passing second boundaries";
}

// Code elsewhere may rely on its own seed for std::rand. Creating a game must neither draw from
// that generator nor seed it.
TEST_F(SchemaATest, GameCreationLeavesTheProcessGeneratorAlone) {
    std::srand(4242);
    // The first number after this seed. If OnCreate drew even one number, the call at the end
    // would give the second number of the sequence instead.
    const int expected = std::rand();
    // Seeds again to put the generator back to the start of the same sequence.
    std::srand(4242);
    TTGame::OnCreate(db.GetGamePointer());
    EXPECT_EQ(std::rand(), expected);
}

// Initialisation is for a game about to run: it resets output, overlay, shader and cursor state,
// whatever a former run left behind.
TEST_F(SchemaATest, GameInitialisationResetsTheRunTimeState) {
    TBrnObjRef game = db.GetGame();
    // These four fields are moved away from their reset values first, so that OnInit has something
    // to undo.
    game.SetValue(TTGame::GameTextOutput, 2, eSendNever);
    game.SetValue(TTGame::GameHideCursor, true, eSendNever);
    game.SetValue(TTGame::GameQuake, true, eSendNever);
    game.SetValue(TTGame::GameShaderExclude, 3, eSendNever);
    // The hook is called directly on the existing game, as a repeated initialisation would do.
    TTGame::OnInit(game.GetObjectPointer());
    const std::pair<int, int> ints[] = {
        {TTGame::GameTextOutput, 0},    {TTGame::GameObjectTextOutput, 0},  {TTGame::GameTextSpeed, 100},
        {TTGame::GameShaderExclude, 0}, {TTGame::GameOverlayVisibility, 0}, {TTGame::GameOverlayColor, 0},
    };
    for (const auto& [field, value] : ints)
        EXPECT_EQ(game.GetInt(field), value) << field;
    for (int field : {TTGame::GameHideCursor, TTGame::GameHideInterfaces, TTGame::GameQuake})
        EXPECT_FALSE(game.GetBool(field)) << field;
    // (-1, -1) differs from every real position, while (0, 0), the fade centre of a newly created
    // game, would be a corner.
    for (int field : {TTGame::GameVideoSubtitlePosition, TTGame::GameFadeInCenter, TTGame::GameFadeCenter})
        EXPECT_EQ(game.GetPoint(field), wxPoint(-1, -1)) << field;
}

// ---------------------------------------------------------------------------
// version rules

struct VersionCase {
    const char* what;
    int table;  // -1: the game table
    int field;
    // Version given to InitWithVersion, as if a file of that version were about to be read.
    int loaded;
    // Whether the group has the field at all. If not, the two flags below are not looked at.
    bool present;
    // The field exists just for reading old data and is gone from the current layout.
    bool temporary;
    // Whether data of the loaded version contains the field. A field can be present without this:
    // it then has its place in memory but nothing is read for it.
    bool inFile;
};

// Several rows sit on both sides of a boundary. The settings of a condition are present at 204 but
// not in the file, and are in the file at 205. The second operand's negation is still read at 186,
// while the first operand is gone at 187. When a boundary moves, both of its rows have to be
// looked at.
const VersionCase kVersions[] = {
    {"text versions list before 167", eTexts, TTText::TextTextLanguages, 150, true, false, false},
    {"old text links while reading 150", eTexts, TTText::TextAll, 150, true, true, true},
    {"old text links gone at 170", eTexts, TTText::TextAll, 170, false, false, false},
    {"old text links gone at 207", eTexts, TTText::TextAll, 207, false, false, false},
    {"two-operand condition while reading 150", eConditions, TTCondition::ConditionCondition1, 150, true, true, true},
    {"two-operand negation while reading 186", eConditions, TTCondition::ConditionCondition2Negate, 186, true, true,
     true},
    {"two-operand condition gone at 187", eConditions, TTCondition::ConditionCondition1, 187, false, false, false},
    {"operand list new at 150", eConditions, TTCondition::ConditionConditions, 150, true, false, false},
    {"settings new at 204", eConditions, TTCondition::ConditionSettings, 204, true, false, false},
    {"settings stored at 205", eConditions, TTCondition::ConditionSettings, 205, true, false, true},
    {"value int in savegames from 43", eValues, TTValue::ValueInt, 30, true, false, false},
    {"value int at 99", eValues, TTValue::ValueInt, 99, true, false, true},
    {"old current value while reading 40", eValues, TTValue::ValueCurrent, 40, true, true, true},
    {"old current value gone at 99", eValues, TTValue::ValueCurrent, 99, false, false, false},
    {"value float new at 183", eValues, TTValue::ValueFloat, 183, true, false, false},
    {"dialog condition value while reading 99", eDialogParts, TTDialogPart::DialogPartConditionValue, 99, true, true,
     true},
    {"dialog condition value gone at 100", eDialogParts, TTDialogPart::DialogPartConditionValue, 100, false, false,
     false},
    {"dialog negation new at 99", eDialogParts, TTDialogPart::DialogPartConditionNegate, 99, true, false, false},
    {"dialog part used from savegame 201", eDialogParts, TTDialogPart::DialogPartUsed, 200, true, false, false},
    {"comment elements while reading 47", eCommentSets, TTCommentSet::CommentSetElements, 47, true, true, true},
    {"comment elements gone at 99", eCommentSets, TTCommentSet::CommentSetElements, 99, false, false, false},
    {"action disabled new at 205", eActions, TTAction::ActionDisabled, 205, true, false, false},
    {"part disabled stored at 197", eActionParts, TTActionPart::ActionPartDisabled, 197, true, false, true},
    {"speaker of old savegames", eActiveTexts, TSText::TextSpeaker, 120, true, true, true},
    {"speaker gone at 124", eActiveTexts, TSText::TextSpeaker, 124, false, false, false},
    {"owner from savegame 125", eActiveTexts, TSText::TextOwner, 120, true, false, false},
    {"alignment from savegame 155", eActiveTexts, TSText::TextAlignment, 155, true, false, true},
    {"script variables from savegame 133", eScriptVariables, TTScriptVariable::ScriptVariableValue, 132, true, false,
     false},
    {"block type new at 195", eBlocks, TTBlock::BlockType, 191, true, false, false},
    {"block container code at 197", eBlockContainers, TTBlockContainer::BlockContainerCode, 197, true, false, true},
    {"component sub-object new at 203", eComponents, TTComponent::ComponentSubObject, 202, true, false, false},
    {"right mouse click while reading 150", -1, TTGame::GameRightMouseClick, 150, true, true, true},
    {"right mouse click outside its savegame range at 99", -1, TTGame::GameRightMouseClick, 99, false, false, false},
    {"left mouse click while reading 150", -1, TTGame::GameLeftMouseClick, 150, true, true, true},
    {"left mouse click gone at 207", -1, TTGame::GameLeftMouseClick, 207, false, false, false},
    {"model links while reading 142", -1, TTGame::GameModelLinks, 142, true, true, true},
    {"model links gone at 150", -1, TTGame::GameModelLinks, 150, false, false, false},
    {"waiting for dialog selection in old savegames", -1, TTGame::GameWaitForDialogSelection, 50, true, true, true},
    {"background texts gone at 99", -1, TTGame::GameBackgroundTexts, 99, false, false, false},
    {"scene brightness while reading 60", -1, TTGame::GameSceneBrightness, 60, true, true, true},
    {"subtitle font from 151", -1, TTGame::GameVideoSubtitleFont, 150, true, false, false},
    {"textures per depth while reading 152", -1, TTGame::GamePreallocatedTextures3Bpt, 152, true, true, true},
    {"dialog text alignment new at 206", -1, TTGame::GameDialogTextAlignment, 206, true, false, false},
    {"game id at 99", -1, TTGame::GameId, 99, true, false, true},
};

TEST_F(SchemaATest, VersionRulesSelectTheFieldsOfOlderData) {
    for (const VersionCase& c : kVersions) {
        SCOPED_TRACE(c.what);
        // Lays out the tables for the older version. The group has to be fetched after this call,
        // because its fields depend on it.
        db.InitWithVersion(c.loaded);
        const TTypeGroup* group =
            c.table == -1 ? db.GetGameSchema() : db.GetTypeGroup(static_cast<eBrennacTable>(c.table));
        ASSERT_NE(group, nullptr);
        const TTypeData* field = group->GetTypeDataPtr(c.field);
        // Has to stop the test on a mismatch, as the field is used below whenever the row expects
        // it.
        ASSERT_EQ(field != nullptr, c.present);
        if (!field)
            continue;
        EXPECT_EQ(field->IsTempType(), c.temporary);
        EXPECT_EQ(field->IsInFile(), c.inFile);
    }
    // The last row leaves the database on version 99, so the current layout is put back before the
    // test ends.
    db.InitWithVersion(kBrnCurrentDataVersion);
}

}  // namespace
