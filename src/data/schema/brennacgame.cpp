/*
 * Ties the concrete game tables to the generic database: one static list pairs each table with the
 * functions that create and declare its type group, and registration and version switches work
 * through that list. A database is built in a fixed order: XML names, tables, field declarations
 * for a data version, then the game object with its defaults. For data of another version, the
 * same type groups are declared again. Before a save, animation orders and item animation names
 * are settled, and for an old savegame a chain of version tests brings its state forward.
 */
#include "data/schema/brennacgame.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/wxlog.h"
#include "data/migration/migration.h"
#include "data/migration/migrationutil.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/dialog.h"
#include "data/schema/font.h"
#include "data/schema/game.h"
#include "data/schema/interface.h"
#include "data/schema/particles.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "data/table.h"
#include "data/schema/text.h"
#include "data/xmlnames.h"

namespace {

// One row ties a table id to its names and to the two functions behind its schema: createTypeGroup
// makes a group for one database, and initType declares the fields in it and runs again at each
// version switch. activeLinkField holds a field id for ActiveTexts, ActiveActions and
// ActiveAnimations, and -1 in the other rows.
struct TTableRegistration {
    int xmlId;  // the plural name, the table's own name id
    eBrennacTable table;
    const char* enumerator;
    const char* singular;
    const char* plural;
    TTypeGroup* (*createTypeGroup)(TBrennac*);
    void (*initType)(TTypeGroup&, int, int);
    int activeLinkField;
    bool flag;
};

// The tables in registration order, which is also the order in which the
// project and savegame writers emit them (Loadings first).
const TTableRegistration kTables[] = {
    {351, eLoadings, "eLoadings", "Loading", "Loadings", TTLoading::CreateTypeGroup, TTLoading::InitType, -1, true},
    {105, eCharacters, "eCharacters", "Character", "Characters", TTCharacter::CreateTypeGroup, TTCharacter::InitType,
     -1, false},
    {102, eInterfaces, "eInterfaces", "Interface", "Interfaces", TTInterface::CreateTypeGroup, TTInterface::InitType,
     -1, false},
    {106, eButtons, "eButtons", "Button", "Buttons", TTButton::CreateTypeGroup, TTButton::InitType, -1, false},
    {103, eFonts, "eFonts", "Font", "Fonts", TTFont::CreateTypeGroup, TTFont::InitType, -1, false},
    {101, eScenes, "eScenes", "Scene", "Scenes", TTScene::CreateTypeGroup, TTScene::InitType, -1, false},
    {104, ePoints, "ePoints", "Point", "Points", TTPoint::CreateTypeGroup, TTPoint::InitType, -1, false},
    {107, eObjects, "eObjects", "Object", "Objects", TTObject::CreateTypeGroup, TTObject::InitType, -1, false},
    {108, eActions, "eActions", "Action", "Actions", TTAction::CreateTypeGroup, TTAction::InitType, -1, false},
    {109, eActionParts, "eActionParts", "ActionPart", "ActionParts", TTActionPart::CreateTypeGroup,
     TTActionPart::InitType, -1, false},
    {110, eAnimations, "eAnimations", "Animation", "Animations", TTAnimation::CreateTypeGroup, TTAnimation::InitType,
     -1, false},
    {111, eConditions, "eConditions", "Condition", "Conditions", TTCondition::CreateTypeGroup, TTCondition::InitType,
     -1, false},
    {112, eDialogs, "eDialogs", "Dialog", "Dialogs", TTDialog::CreateTypeGroup, TTDialog::InitType, -1, false},
    {113, eDialogParts, "eDialogParts", "DialogPart", "DialogParts", TTDialogPart::CreateTypeGroup,
     TTDialogPart::InitType, -1, false},
    {114, eSprites, "eSprites", "Sprite", "Sprites", TTSprite::CreateTypeGroup, TTSprite::InitType, -1, false},
    {115, eTexts, "eTexts", "Text", "Texts", TTText::CreateTypeGroup, TTText::InitType, -1, false},
    {225, eCursors, "eCursors", "Cursor", "Cursors", TTCursor::CreateTypeGroup, TTCursor::InitType, -1, false},
    {262, eCommentSets, "eCommentSets", "CommentSet", "CommentSets", TTCommentSet::CreateTypeGroup,
     TTCommentSet::InitType, -1, false},
    {265, eOutfits, "eOutfits", "Outfit", "Outfits", TTOutfit::CreateTypeGroup, TTOutfit::InitType, -1, false},
    {260, eLanguages, "eLanguages", "Language", "Languages", TTLanguage::CreateTypeGroup, TTLanguage::InitType, -1,
     true},
    {254, eTextLanguages, "eTextLanguages", "TextLanguage", "TextLanguages", TTTextLanguage::CreateTypeGroup,
     TTTextLanguage::InitType, -1, false},
    {326, eValues, "eValues", "Value", "Values", TTValue::CreateTypeGroup, TTValue::InitType, -1, false},
    {390, eParticles, "eParticles", "Particle", "Particles", TTParticles::CreateTypeGroup, TTParticles::InitType, -1,
     false},
    {449, eParticleContainers, "eParticleContainers", "ParticleContainer", "ParticleContainers",
     TTParticleContainer::CreateTypeGroup, TTParticleContainer::InitType, -1, false},
    {532, eActiveTexts, "eActiveTexts", "ActiveText", "ActiveTexts", TSText::CreateTypeGroup, TSText::InitType,
     TSText::TextSavedObject, false},
    {534, eActiveActions, "eActiveActions", "ActiveAction", "ActiveActions", TSAction::CreateTypeGroup,
     TSAction::InitType, TSAction::ActionSavedObject, false},
    {536, eActiveAnimations, "eActiveAnimations", "ActiveAnimation", "ActiveAnimations", TSAnimation::CreateTypeGroup,
     TSAnimation::InitType, TSAnimation::AnimationSavedObject, false},
    {557, eCommentSetEntries, "eCommentSetEntries", "CommentSetEntry", "CommentSetEntries",
     TTCommentSetEntry::CreateTypeGroup, TTCommentSetEntry::InitType, -1, false},
    {569, eAnimationFrames, "eAnimationFrames", "AnimationFrame", "AnimationFrames", TTAnimationFrame::CreateTypeGroup,
     TTAnimationFrame::InitType, -1, false},
    {636, eWaySystems, "eWaySystems", "WaySystem", "WaySystems", TTWaySystem::CreateTypeGroup, TTWaySystem::InitType,
     -1, false},
    {649, eScripts, "eScripts", "Script", "Scripts", TTScript::CreateTypeGroup, TTScript::InitType, -1, false},
    {657, eInterfaceClasses, "eInterfaceClasses", "InterfaceClass", "InterfaceClasses",
     TTInterfaceClass::CreateTypeGroup, TTInterfaceClass::InitType, -1, false},
    {672, eActionAreas, "eActionAreas", "ActionArea", "ActionAreas", TTActionArea::CreateTypeGroup,
     TTActionArea::InitType, -1, false},
    {676, eAreaActions, "eAreaActions", "AreaAction", "AreaActions", TTAreaAction::CreateTypeGroup,
     TTAreaAction::InitType, -1, false},
    {692, eScriptVariables, "eScriptVariables", "ScriptVariable", "ScriptVariables", TTScriptVariable::CreateTypeGroup,
     TTScriptVariable::InitType, -1, false},
    {704, eModels, "eModels", "Model", "Models", TTModel::CreateTypeGroup, TTModel::InitType, -1, false},
    {816, eShaders, "eShaders", "Shader", "Shaders", TTShader::CreateTypeGroup, TTShader::InitType, -1, false},
    {828, eAudioBusses, "eAudioBusses", "AudioBus", "AudioBusses", TTAudioBus::CreateTypeGroup, TTAudioBus::InitType,
     -1, false},
    {833, eEvents, "eEvents", "Event", "Events", TTEvent::CreateTypeGroup, TTEvent::InitType, -1, false},
    {858, ePlugins, "ePlugins", "Plugin", "Plugins", TTPlugin::CreateTypeGroup, TTPlugin::InitType, -1, false},
    {868, eBlockContainers, "eBlockContainers", "BlockContainer", "BlockContainers", TTBlockContainer::CreateTypeGroup,
     TTBlockContainer::InitType, -1, false},
    {871, eBlocks, "eBlocks", "Block", "Blocks", TTBlock::CreateTypeGroup, TTBlock::InitType, -1, false},
    {893, eCurves, "eCurves", "Curve", "Curves", TTCurve::CreateTypeGroup, TTCurve::InitType, -1, false},
    {897, eComponents, "eComponents", "Component", "Components", TTComponent::CreateTypeGroup, TTComponent::InitType,
     -1, false},
};
// Only the number of rows is checked. Raising kTableIdLimit without adding a row stops the build,
// but a row entered twice in place of another would still compile, so each table id must stand
// here exactly once.
static_assert(sizeof(kTables) / sizeof(kTables[0]) == TBrennac::kTableIdLimit);

// Searches by table id, not by position, because the rows stand in registration order: eLoadings
// comes first whatever its id is. Ids without a row, such as eGame, give nullptr.
const TTableRegistration* registrationOf(int table) {
    for (const TTableRegistration& r : kTables)
        if (r.table == table)
            return &r;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// construction

void brnRegisterGameTables(TBrennac& database) {
    // The order matters: the tables are created for the full id range first, then filled row by
    // row, and completed only after the last one. Each call makes new type groups bound to the
    // given database, so two databases never share a schema through this function.
    database.CreateTables(TBrennac::kTableIdLimit);
    for (const TTableRegistration& r : kTables)
        database.AddTable(r.xmlId, r.table, wxString(r.enumerator), wxString(r.singular), wxString(r.plural),
                          r.createTypeGroup(&database), r.activeLinkField, r.flag);
    database.CompleteTables();
}

// Goes through the tables registered in the database and finds each one's row by its id. A table
// without a row or without a type group is left as it is. The target version is fixed to
// kBrnCurrentDataVersion; only the version of the data being read varies.
void brnInitGameTables(TBrennac& database, int loadedVersion) {
    for (TTable* table : database.GetRegisteredTables()) {
        const TTableRegistration* r = registrationOf(table->GetIdentifier());
        if (r && table->GetTypeGroup())
            r->initType(*table->GetTypeGroup(), loadedVersion, kBrnCurrentDataVersion);
    }
}

// Each step needs the one before: InitWithVersion declares fields on the registered tables, and
// NewGame sets defaults in fields that must be declared by then. InitWithVersion is virtual, but
// called from a constructor it runs this class's own version, even when a derived class overrides
// it.
TBrennacGame::TBrennacGame() : TBrennac(TTGame::CreateTypeGroup(this), kBrnCurrentDataVersion) {
    InitXMLNames();
    brnRegisterGameTables(*this);
    InitWithVersion(kBrnCurrentDataVersion);
    NewGame();
}

TBrennacGame::~TBrennacGame() = default;

void TBrennacGame::InitWithVersion(int version) {
    // A rebuild touches the type group of every registered table, so a repeated call for the same
    // version stops here.
    if (version == GetSchemaVersion())
        return;
    // The field id table is sized and invalidated before any field is declared, so that no entry
    // from the former version's schema is used with the new one.
    AllocFieldIdTable(XML_BrennacAdventureMax);
    InvalidateFieldIds();
    TTGame::InitType(*GetGameSchema(), version, kBrnCurrentDataVersion);
    brnInitGameTables(*this, version);
    // Stored only after all groups are declared. If a declaration throws, the former version stays
    // recorded and a later call for the new version is not cut short by the test at the top.
    SetSchemaVersion(version);
}

bool TBrennacGame::NewGame() {
    // Must come first, since it empties the database and would take defaults set earlier with it.
    // The game pointer is fetched after it for the same reason.
    TBrennac::NewGame();
    TTGame::OnCreate(GetGamePointer());
    return true;
}

// ---------------------------------------------------------------------------
// saving

bool cmpCharacterAnim(const TBrennacObject* a, const TBrennacObject* b) {
    const int da = a->GetInt(TTAnimation::AnimationDirection);
    const int db = b->GetInt(TTAnimation::AnimationDirection);
    // The direction outweighs the order number: direction 90 with order 5 comes before direction
    // 180 with order 0.
    if (da != db)
        return da < db;
    // Among equal directions the present order numbers decide, so saving a list again without
    // changes keeps its sequence.
    return a->GetOrder() < b->GetOrder();
}

bool TBrennacGame::BeforeSave() {
    TBList outfits;
    GetList(eOutfits, outfits, false);
    for (TBrennacObject* outfit : outfits) {
        if (!outfit)
            continue;
        // Only these three lists are renumbered; an outfit's random, character and turn animations
        // keep the order numbers they have.
        for (int field :
             {TTOutfit::OutfitWalkAnimations, TTOutfit::OutfitTalkAnimations, TTOutfit::OutfitStandingAnimations}) {
            TBList animations;
            outfit->GetLinks(field, eOrderStored, animations);
            // Empty links have no animation to order.
            std::vector<TBrennacObject*> sorted;
            for (TBrennacObject* a : animations)
                if (a && !a->IsEmpty())
                    sorted.push_back(a);
            // The sort is stable, so animations equal in both direction and order number stay in
            // their stored sequence.
            std::stable_sort(sorted.begin(), sorted.end(), cmpCharacterAnim);
            // Numbers run from 0 without gaps and are written to the animations themselves; the
            // outfit's link list is not rewritten. A new outfit's front (270), back (90), left
            // (180) and right (0) animations get 3, 1, 2 and 0.
            for (size_t i = 0; i < sorted.size(); ++i)
                sorted[i]->SetOrder(static_cast<int>(i));
        }
    }

    TBList items;
    GetGame().GetLinks(TTGame::GameItems, eOrderStored, items);
    for (TBrennacObject* item : items) {
        if (!item)
            continue;
        // Items without an animation are passed over. If two items link the same animation, it
        // ends up with the name of the later one in GameItems.
        TBrnObjRef animation = TBrnObjRef(item).GetLink(TTObject::ObjectAnimation);
        if (!animation.IsEmpty())
            animation.SetName(item->GetName());
    }
    return true;
}

// ---------------------------------------------------------------------------
// migration (loading itself lives with the project readers)

bool TBrennacGame::UpdateVersion(int version, bool flag) { return brnMigrateGameData(*this, version, flag); }

namespace {

template <class F>
void forEachObject(TBrennac& database, eBrennacTable table, F&& f) {
    // Unwraps each TBrnObjRef, so that the callbacks below work on the plain object, whose type
    // group and raw field data the speaker step needs.
    brnForEachObject(database, table, [&](TBrnObjRef object) { f(*object.GetObjectPointer()); });
}

}  // namespace

// The tests are independent and run from the oldest to the newest, so a savegame passes every step
// from its own version on: version 40 takes all five, version 130 only the last two. A new step
// belongs at the end with its own version limit. The first two also need a game object and are
// skipped without one.
bool TBrennacGame::UpdateVersionGame(int version) {
    TBrennacObject* game = GetGamePointer();
    if (version <= 49 && game)
        game->SetValue(TTGame::GameScrollCenterCharacter, true, eSendNever);
    if (version <= 58 && game)
        game->SetValue(TTGame::GameTextOutput, 0, eSendNever);
    if (version <= 124)
        forEachObject(*this, eActiveTexts, [](TBrennacObject& text) {
            // Only savegames before 124 hold the speaker; its value sits in
            // the temporary block the reader filled.
            const TTypeGroup* group = text.GetTypeGroup();
            // The field is missing when the schema in force does not declare TextSpeaker. Then, or
            // when it is no link, place stays null and the text is left alone.
            const TTypeData* field = group ? group->GetTypeDataPtr(TSText::TextSpeaker) : nullptr;
            void* place = field && field->GetType() == TYPE_LINK ? text.GetData(*field) : nullptr;
            if (!place)
                return;
            const TId speaker = GetRefLink(place).GetId();
            // A default TId means that no speaker was stored; the text then keeps the owner it
            // has.
            if (speaker != TId())
                text.SetLink(TSText::TextOwner, speaker, false);
        });
    if (version <= 132)
        forEachObject(*this, eActiveAnimations,
                      [](TBrennacObject& a) { a.SetValue(TSAnimation::AnimationStartedByUser, true, eSendNever); });
    if (version <= 154)
        forEachObject(*this, eActiveTexts, [](TBrennacObject& t) { t.SetValue(TSText::TextAlignment, 0, eSendNever); });
    return true;
}

// ---------------------------------------------------------------------------
// field list

namespace {

// How many leading bytes of a field name name its table.
size_t tablePrefixLength(TBrennac& database, int table) {
    // These tables break the general rule below. By that rule eActiveTexts would cut 10 bytes for
    // "ActiveText", while its fields begin with "Text"; the irregular plurals would cut too much
    // as well, for example 10 instead of 8 for eAudioBusses.
    switch (table) {
    case eGame: return 4;                // "Game"
    case eActiveTexts: return 4;         // "Text"
    case eActiveActions: return 6;       // "Action"
    case eActiveAnimations: return 9;    // "Animation"
    case eCommentSetEntries: return 15;  // "CommentSetEntry"
    case eInterfaceClasses: return 14;   // "InterfaceClass"
    case eAudioBusses: return 8;         // "AudioBus"
    default: break;
    }
    // Dropping the leading "e" and the plural "s" leaves the singular: "eCharacters" has 11 bytes,
    // which gives 9 for "Character". The length test keeps the unsigned subtraction from wrapping
    // around. A new table whose plural is not formed with a plain "s" needs its own case above.
    const std::string& enumerator = database.GetBrnTableName(table, false);
    return enumerator.size() >= 2 ? enumerator.size() - 2 : 0;
}

}  // namespace

wxString brnFieldListText(TBrennac& database) {
    std::string text;
    // eGame lies just before the first table id, so one loop covers the game object's schema and
    // all tables. It has no TTable, which is why its group comes from GetGameSchema instead.
    for (int table = eGame; table < TBrennac::kTableIdLimit; ++table) {
        text += "Table: " + std::to_string(table) + " ";
        const TTypeGroup* group = nullptr;
        if (table == eGame) {
            text += "game\n\n";
            group = database.GetGameSchema();
        } else {
            TTable* t = nullptr;
            if (!database.GetTable(table, &t) || !t)
                continue;
            text += database.GetTableNamePlural(table, false) + "\n\n";
            group = t->GetTypeGroup();
        }
        if (!group)
            continue;
        const size_t prefix = tablePrefixLength(database, table);
        for (const TTypeData* field : group->GetTypes()) {
            // The prefix is counted in bytes, so the name is taken as UTF-8 bytes too. In the
            // Characters table, CharacterName is cut after 9 bytes and leaves "Name".
            const std::string name = TXMLNames::GetStringUtf8(field->GetDescription());
            // A name shorter than its prefix has no rest to show.
            const std::string shortName = name.size() > prefix ? name.substr(prefix) : std::string();
            text += std::to_string(static_cast<int>(field->GetSaveGameType())) + " " +
                    std::to_string(field->GetDescription()) + " " + std::to_string(field->GetVersionIn()) + " " +
                    std::to_string(field->GetVersionOut()) + " " + std::to_string(field->GetVersionSaveGameIn()) + " " +
                    std::to_string(field->GetVersionSaveGameOut()) + " " +
                    std::to_string(static_cast<int>(field->GetType())) + " " + name + " " + shortName + "\n";
        }
    }
    return wxString(text);
}
