/*
 * Builds a small in-memory game database from one registration list and offers helpers that turn
 * its field values into something a test can compare. The constructor walks kTables to add the
 * groups, closes the table set, lays out the fields for the requested version and then starts a
 * new game. InitWithVersion walks the same list again, so a table is added and laid out from a
 * single row. The free functions work on object references and keep no state of their own.
 */
#include "schema_b_fixture.h"

#include <sstream>

#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/condition.h"
#include "data/schema/font.h"
#include "data/schema/interface.h"
#include "data/schema/particles.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"

namespace sb {

namespace {

// One row feeds two passes: the constructor uses the ids, the names, create and activeLinkField,
// while InitWithVersion uses table and init.
struct TRegistration {
    int xmlId;
    int table;
    const wchar_t* enumerator;
    const wchar_t* singular;
    const wchar_t* plural;
    TTypeGroup* (*create)(TBrennac*);
    // Called with the group, the version to lay out for and the current data version, in that
    // order. It runs again on each real version change, so it has to cope with a group that
    // already has fields.
    void (*init)(TTypeGroup&, int, int);
    // -1 in each row but the one for eActiveAnimations, which passes
    // TSAnimation::AnimationSavedObject.
    int activeLinkField;
};

const TRegistration kTables[] = {
    {351, eLoadings, L"eLoadings", L"Loading", L"Loadings", TTLoading::CreateTypeGroup, TTLoading::InitType, -1},
    {105, eCharacters, L"eCharacters", L"Character", L"Characters", TTCharacter::CreateTypeGroup, TTCharacter::InitType,
     -1},
    {102, eInterfaces, L"eInterfaces", L"Interface", L"Interfaces", TTInterface::CreateTypeGroup, TTInterface::InitType,
     -1},
    {106, eButtons, L"eButtons", L"Button", L"Buttons", TTButton::CreateTypeGroup, TTButton::InitType, -1},
    {103, eFonts, L"eFonts", L"Font", L"Fonts", TTFont::CreateTypeGroup, TTFont::InitType, -1},
    {101, eScenes, L"eScenes", L"Scene", L"Scenes", TTScene::CreateTypeGroup, TTScene::InitType, -1},
    {104, ePoints, L"ePoints", L"Point", L"Points", TTPoint::CreateTypeGroup, TTPoint::InitType, -1},
    {107, eObjects, L"eObjects", L"Object", L"Objects", TTObject::CreateTypeGroup, TTObject::InitType, -1},
    {110, eAnimations, L"eAnimations", L"Animation", L"Animations", TTAnimation::CreateTypeGroup, TTAnimation::InitType,
     -1},
    {111, eConditions, L"eConditions", L"Condition", L"Conditions", TTCondition::CreateTypeGroup, TTCondition::InitType,
     -1},
    {114, eSprites, L"eSprites", L"Sprite", L"Sprites", TTSprite::CreateTypeGroup, TTSprite::InitType, -1},
    {115, eTexts, L"eTexts", L"Text", L"Texts", TTText::CreateTypeGroup, TTText::InitType, -1},
    {225, eCursors, L"eCursors", L"Cursor", L"Cursors", TTCursor::CreateTypeGroup, TTCursor::InitType, -1},
    {265, eOutfits, L"eOutfits", L"Outfit", L"Outfits", TTOutfit::CreateTypeGroup, TTOutfit::InitType, -1},
    {260, eLanguages, L"eLanguages", L"Language", L"Languages", TTLanguage::CreateTypeGroup, TTLanguage::InitType, -1},
    {390, eParticles, L"eParticles", L"Particle", L"Particles", TTParticles::CreateTypeGroup, TTParticles::InitType,
     -1},
    {449, eParticleContainers, L"eParticleContainers", L"ParticleContainer", L"ParticleContainers",
     TTParticleContainer::CreateTypeGroup, TTParticleContainer::InitType, -1},
    {536, eActiveAnimations, L"eActiveAnimations", L"ActiveAnimation", L"ActiveAnimations",
     TSAnimation::CreateTypeGroup, TSAnimation::InitType, TSAnimation::AnimationSavedObject},
    {569, eAnimationFrames, L"eAnimationFrames", L"AnimationFrame", L"AnimationFrames",
     TTAnimationFrame::CreateTypeGroup, TTAnimationFrame::InitType, -1},
    {636, eWaySystems, L"eWaySystems", L"WaySystem", L"WaySystems", TTWaySystem::CreateTypeGroup, TTWaySystem::InitType,
     -1},
    {657, eInterfaceClasses, L"eInterfaceClasses", L"InterfaceClass", L"InterfaceClasses",
     TTInterfaceClass::CreateTypeGroup, TTInterfaceClass::InitType, -1},
    {704, eModels, L"eModels", L"Model", L"Models", TTModel::CreateTypeGroup, TTModel::InitType, -1},
    {816, eShaders, L"eShaders", L"Shader", L"Shaders", TTShader::CreateTypeGroup, TTShader::InitType, -1},
    {828, eAudioBusses, L"eAudioBusses", L"AudioBus", L"AudioBusses", TTAudioBus::CreateTypeGroup, TTAudioBus::InitType,
     -1},
};

}  // namespace

TSchemaBDatabase::TSchemaBDatabase(int loadedVersion)
    : TBrennac(new TTypeGroup(this, 116, eGame, -1, -1), kBrnCurrentDataVersion) {
    // The order matters: tables are created, filled from kTables and completed before the
    // version's fields are laid out, and NewGame comes last because it needs the finished layout.
    CreateTables(44);
    for (const TRegistration& r : kTables)
        AddTable(r.xmlId, r.table, r.enumerator, r.singular, r.plural, r.create(this), r.activeLinkField, false);
    CompleteTables();
    // A virtual call made in a constructor runs this class's version, so an override in a further
    // derived class would not take part here.
    InitWithVersion(loadedVersion);
    NewGame();
}

void TSchemaBDatabase::InitWithVersion(int version) {
    // Asking for the version already in place leaves the layouts and the field id table as they
    // are.
    if (version == GetSchemaVersion())
        return;
    AllocFieldIdTable(952);
    InvalidateFieldIds();
    TTypeGroup* game = GetGameSchema();
    // The game group is made in the constructor's initialiser and has no row in kTables, so the
    // loop below does not reach it. It is cleared and given its one link field by hand.
    game->ClearTypes(version, kBrnCurrentDataVersion);
    game->AddType(TTypeData(kGameInterfaceClasses, TYPE_LINKS, eInterfaceClasses, 114, -1));
    for (const TRegistration& r : kTables)
        r.init(*GetTypeGroup(static_cast<eBrennacTable>(r.table)), version, kBrnCurrentDataVersion);
    // Stored last, so the test at the top compares against the version whose layouts were really
    // built.
    SetSchemaVersion(version);
}

TBrnObjRef TSchemaBDatabase::Create(int table, bool init) { return CreateObject(table, TBrnObjRef(), -1, init); }

// The table must be a registered one, because the group pointer is dereferenced directly.
const TTypeGroup& TSchemaBDatabase::Group(int table) { return *GetTypeGroup(static_cast<eBrennacTable>(table)); }

// The notation keeps the kinds apart in failure messages: int 1 gives 1, float 1 gives 1f and the
// string 1 gives "1" in quotes. The last branch takes std::string for granted, so a new kind in
// TValue needs its own branch or std::get throws.
std::string ToText(const TValue& value) {
    std::ostringstream out;
    if (const bool* b = std::get_if<bool>(&value))
        out << (*b ? "true" : "false");
    else if (const int* i = std::get_if<int>(&value))
        out << *i;
    else if (const float* f = std::get_if<float>(&value))
        out << *f << "f";
    else if (const wxPoint* p = std::get_if<wxPoint>(&value))
        out << "(" << p->x << ", " << p->y << ")";
    else
        out << '"' << std::get<std::string>(value) << '"';
    return out.str();
}

TValue Read(const TBrnObjRef& object, int field, const TValue& like) {
    // The case numbers are the positions in TValue: bool, int, float, wxPoint, then string.
    // Reordering the variant would make this read the wrong kind. The value held by like plays no
    // part.
    switch (like.index()) {
    case 0: return object.GetBool(field);
    case 1: return object.GetInt(field);
    case 2: return object.GetFloat(field);
    case 3: return object.GetPoint(field);
    default:
        // A string expectation serves both text and path fields, so the field's declared type
        // picks the getter.
        if (object.GetTypeField(field) == TYPE_PATH)
            return object.GetPath(field).GetFullPath().mb_str();
        return object.GetStr(field).mb_str();
    }
}

std::vector<TBrennacObject*> Links(const TBrnObjRef& object, int field, TBList& keep) {
    // The caller owns the list and it outlives the call; the result is a plain copy of its
    // pointers. Clearing first lets one list be used for several reads.
    keep.clear();
    object.GetLinks(field, eOrderStored, keep);
    return std::vector<TBrennacObject*>(keep.begin(), keep.end());
}

}  // namespace sb
