/*
 * Describes four database tables as constant field rows and builds the type group that registers
 * each one. For each table, CreateTypeGroup allocates the group with the versions the table exists
 * in, and InitType hands over the field rows together with a create and an init callback. For
 * scenes and objects the two callbacks share the defaults: OnCreate makes the name text and sets
 * fields that belong to the game data, while OnInit sets state whose rows are marked
 * eSaveGameOnly. The points and way systems register empty callbacks. The remaining methods read
 * finished objects back: display names that follow the name link, a console listing of the scenes,
 * and an ordering for objects.
 */
#include "data/schema/scene.h"

#include <algorithm>

#include "data/table.h"
#include "data/schema/text.h"

namespace {

// clang-format off
// Scene (4): game data from version 1, savegames from version 43.
const TFieldRow kSceneFields[] = {
    // id                               kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTScene::SceneSprite,             TYPE_SPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1,
      "the scene's background picture"},
    { TTScene::SceneName,               TYPE_LINK,   eAnyTable,              28,   -1, eSaveGameNo,     -1,   -1,
      "the scene's name as players see it (a text, Texts)"},
    { TTScene::SceneBackgroundMusic,    TYPE_PATH,   eAnyTable,               1,   -1, eSaveGameBoth,   43,   -1,
      "the music played while the scene shows, a path in the game's files (\"music/hall.ogg\"); it loops"},
    { TTScene::SceneContinueMusic,      TYPE_BOOL,   eAnyTable,              29,   -1, eSaveGameNo,     -1,   -1,
      "T keeps the music of the scene before playing when this scene starts"},
    { TTScene::CDTrack,                 TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1,
      "kept with the game; the player does not read it"},
    { TTScene::SceneMusicVolume,        TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1,
      "the volume of SceneBackgroundMusic: 0 full, below 0 quieter, -100 silent (dB)"},
    { TTScene::SceneMusicBalance,       TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1,
      "the balance of SceneBackgroundMusic: -100 left, 0 centre, 100 right"},
    { TTScene::SceneObjects,            TYPE_LINKS,  eObjects,                1,   -1, eSaveGameNo,     -1,   -1,
      "the scene's objects (it owns them)"},
    { TTScene::SceneScrollOnEdges,      TYPE_BOOL,   eAnyTable,              17,   -1, eSaveGameBoth,  100,   -1,
      "T scrolls the scene while the mouse rests at an edge of the window"},
    { TTScene::SceneIsMenu,             TYPE_BOOL,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "T makes this a menu scene: savegame slots, no walking, interfaces hidden with GameAutoHideInterfacesInMenu"},
    { TTScene::SceneCursor,             TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "the mouse cursor on this menu scene"},
    { TTScene::SceneSavegameAreas,      TYPE_VRECT,  eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "where the savegame slots of this menu scene show, one rectangle each"},
    { TTScene::SceneSavegameScrollStep, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,
      "how many savegames one scroll of the slots moves"},
    { TTScene::SceneValues,             TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1,
      "the scene's values (it owns them)"},
    { TTScene::SceneConditions,         TYPE_LINKS,  eConditions,            24,   -1, eSaveGameNo,     -1,   -1,
      "the scene's conditions (it owns them)"},
    { TTScene::SceneActions,            TYPE_LINKS,  eActions,               24,   -1, eSaveGameNo,     -1,   -1,
      "the scene's actions: those of ActionExecutionType 31 run when the scene begins, 32 when it ends"},
    { TTScene::SceneSavegameFont,       TYPE_LINK,   eFonts,                 25,   -1, eSaveGameNo,     -1,   -1,
      "the font of the savegame names on this menu scene"},
    { TTScene::SceneParticleSystem,     TYPE_LINK,   eParticleContainers,    41,   -1, eSaveGameNo,     -1,   -1,
      "a particle system shown over the scene"},
    { TTScene::SceneLightMap,           TYPE_PATH,   eAnyTable,              46,   -1, eSaveGameBoth,   46,   -1,
      "a picture whose colours tint the characters (and objects with ObjectLightmapAffected) where they stand"},
    { TTScene::SceneScrollableArea,     TYPE_RECT,   eAnyTable,              54,   -1, eSaveGameBoth,   54,   -1,
      "the part of a scene larger than the window that the window may scroll over"},
    { TTScene::SceneBrightness,         TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTScene::SceneWaySystems,         TYPE_LINKS,  eWaySystems,            99,   -1, eSaveGameNo,     -1,   -1,
      "the scene's way systems (it owns them)"},
    { TTScene::SceneCurrentWaySystem,   TYPE_LINK,   eAnyTable,              99,   -1, eSaveGameBoth,   99,   -1,
      "the way system characters walk on here; without one nobody walks"},
    { TTScene::SceneActionAreas,        TYPE_LINKS,  eActionAreas,          120,   -1, eSaveGameNo,     -1,   -1,
      "the scene's action areas: polygons that start actions when a character enters or leaves them"},
    { TTScene::SceneSavegameScreenshot, TYPE_PATH,   eAnyTable,             170,   -1, eSaveGameNo,     -1,   -1,
      "kept with the game; the player does not read it", ePathKept},
    { TTScene::SceneShaderSet,          TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  179,   -1},
    { TTScene::SceneAudioBusses,        TYPE_LINKS,  eAudioBusses,          184,   -1, eSaveGameNo,     -1,   -1,
      "audio buses of the scene (it owns them)"},
    { TTScene::SceneTestCharacter,      TYPE_LINK,   eAnyTable,             193,   -1, eSaveGameNo,     -1,   -1,
      "a character made the current one when the scene is started with -sc"},
    { TTScene::SceneCurves,             TYPE_LINKS,  eCurves,                 1,   -1, eSaveGameNo,     -1,   -1,
      "the scene's curves (it owns them)"},
    { TTScene::SceneComponents,         TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1,
      "components of the scene: those of ComponentType 8 run a typed-script SceneBehaviour class"},
    { TTScene::SceneSaveTextOffset,     TYPE_POINT,  eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,
      "where a savegame's name shows, from its slot, on this menu scene"},
    { TTScene::SceneSaveTextAlignment,  TYPE_INT,    eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,
      "how savegame names are aligned on this menu scene: 0 left, 1 right, 2 centred"},
};

// Object (6): game data from version 1, savegames from version 100.
const TFieldRow kObjectFields[] = {
    // id                                   kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTObject::ObjectName,                 TYPE_LINK,   eTexts,                 23,   -1, eSaveGameNo,     -1,   -1,
      "the object's name as players see it in the action text (a text, Texts)"},
    { TTObject::ObjectPolygon,              TYPE_VPOINT, eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1,
      "where the object answers the mouse: a polygon of points in scene pixels"},
    { TTObject::ObjectDirection,            TYPE_INT,    eAnyTable,              13,   -1, eSaveGameNo,     -1,   -1,
      "the direction a character faces when he has walked to the object, in degrees; -1: as he came"},
    { TTObject::ObjectCondition,            TYPE_LINK,   eConditions,             1,   -1, eSaveGameNo,     -1,   -1,
      "a condition (Conditions): the object is there (shown and answering the mouse) only while it is true"},
    { TTObject::ObjectSprite,               TYPE_LINK,   eSprites,                1,   -1, eSaveGameNo,     -1,   -1,
      "the object's picture (a Sprite); for an item its picture in the interfaces"},
    { TTObject::ObjectAnimation,            TYPE_LINK,   eAnimations,             1,   -1, eSaveGameNo,     -1,   -1,
      "an animation the object plays"},
    { TTObject::ObjectActions,              TYPE_LINKS,  eActions,                1,   -1, eSaveGameNo,     -1,   -1,
      "the object's actions: each runs on the event its ActionExecutionType names"},
    { TTObject::ObjectSprites,              TYPE_LINKS,  eAnyTable,              -1,   23, eSaveGameNo,     -1,   -1},
    { TTObject::ObjectConditions,           TYPE_LINKS,  eConditions,             1,   -1, eSaveGameNo,     -1,   -1,
      "the object's conditions (it owns them)"},
    { TTObject::ObjectAnimations,           TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1,
      "the object's animations (it owns them)"},
    { TTObject::ObjectCenter,               TYPE_INT,    eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1,
      "how far down from its position the object counts when objects and characters are drawn in front of each "
      "other, in pixels"},
    { TTObject::ObjectValues,               TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1,
      "the object's values (it owns them)"},
    { TTObject::ObjectPosition,             TYPE_POINT,  eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1,
      "the point characters walk to for the object's actions, in scene pixels"},
    { TTObject::ObjectIsItem,               TYPE_BOOL,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1,
      "T makes the object an item: characters carry it and it shows in the interfaces' item places"},
    { TTObject::ObjectConditionNegate,      TYPE_BOOL,   eAnyTable,              26,   -1, eSaveGameNo,     -1,   -1,
      "T turns ObjectCondition round: the object is there while the condition is false"},
    { TTObject::ObjectIsWalkable,           TYPE_BOOL,   eAnyTable,              38,   -1, eSaveGameNo,     -1,   -1,
      "T lets a click on the object with the standard command walk the character there instead of using it"},
    { TTObject::ObjectParticleSystem,       TYPE_LINK,   eParticleContainers,    41,  198, eSaveGameNo,     -1,   -1},
    { TTObject::ObjectScrollFactorX,        TYPE_INT,    eAnyTable,              42,   -1, eSaveGameNo,     -1,   -1,
      "how fast the object moves when the scene scrolls sideways: 100 with the scene, less for the far away "
      "(percent)"},
    { TTObject::ObjectScrollFactorY,        TYPE_INT,    eAnyTable,              42,   -1, eSaveGameNo,     -1,   -1,
      "how fast the object moves when the scene scrolls up or down (percent)"},
    { TTObject::ObjectVisibility,           TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTObject::ObjectDestVisibility,       TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTObject::ObjectTimeToDestVisibility, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTObject::ObjectSnoopAnimation,       TYPE_LINK,   eAnimations,           117,   -1, eSaveGameNo,     -1,   -1,
      "an animation that marks the object while the player asks to see the hot spots"},
    { TTObject::ObjectSnoopAnimationPos,    TYPE_POINT,  eAnyTable,             117,   -1, eSaveGameNo,     -1,   -1,
      "where ObjectSnoopAnimation shows"},
    { TTObject::ObjectOffset,               TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  172,   -1},
    { TTObject::ObjectRotation,             TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},
    { TTObject::ObjectRotationCenter,       TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},
    { TTObject::ObjectShaderSet,            TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},
    { TTObject::ObjectScale,                TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},
    { TTObject::ObjectModel,                TYPE_PATH,   eAnyTable,             178,   -1, eSaveGameNo,     -1,   -1,
      "a 3D or skeleton model file the object shows instead of a picture"},
    { TTObject::ObjectMatrixId,             TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  178,   -1},
    { TTObject::ObjectScaleX,               TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTObject::ObjectScaleY,               TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTObject::ObjectValue,                TYPE_LINK,   eValues,               187,   -1, eSaveGameNo,     -1,   -1,
      "a value (Values) that, compared with ObjectValueInt, decides whether the object is there"},
    { TTObject::ObjectValueOperator,        TYPE_INT,    eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1,
      "the comparison of ObjectValue with ObjectValueInt: 0 equal, 1 not equal, 2 at most, 3 less, 4 at least, 5 "
      "more"},
    { TTObject::ObjectValueInt,             TYPE_INT,    eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1,
      "the number ObjectValue is compared with"},
    { TTObject::ObjectComponents,           TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1,
      "the object's components: a typed-script behaviour (ComponentType 8), a text, particles, physics and more"},
    { TTObject::ObjectLightmapAffected,     TYPE_BOOL,   eAnyTable,             199,   -1, eSaveGameNo,     -1,   -1,
      "T tints the object by the scene's SceneLightMap"},
};

// Point (5): game data, all versions.
const TFieldRow kPointFields[] = {
    // id                      kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTPoint::PointSize,      TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTPoint::PointPosition,  TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTPoint::PointRelations, TYPE_LINKS,  ePoints,                 1,   -1, eSaveGameNo,     -1,   -1},
};

// WaySystem (29): game data from version 99.
const TFieldRow kWaySystemFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    { TTWaySystem::WaySystemBorder, TYPE_VPOINT, eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},
    { TTWaySystem::WaySystemPoints, TYPE_LINKS,  ePoints,                 1,   -1, eSaveGameNo,     -1,   -1},
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// TTScene

TTypeGroup* TTScene::CreateTypeGroup(TBrennac* database) {
    // The last four numbers follow the pattern of a field row: game data in and out, then savegame
    // in and out, with -1 for no limit. Scenes therefore exist in game data from version 1 and in
    // savegames from version 43. Single rows can start later than their table:
    // SceneBackgroundMusic is saved from 43 as well, but SceneMusicVolume only from 100.
    return new TTypeGroup(database, 129, eScenes, eSaveGameBoth, 1, -1, 43, -1);
}

// The span points straight at the constant array, so it stays valid for the whole run and nothing
// is copied. Rows of eSaveGameOnly fields, such as SceneBrightness, carry no description, so a
// reader of the span must cope with a row without one.
std::span<const TFieldRow> TTScene::Fields() { return kSceneFields; }

// Both versions are passed on because every row carries its own in and out versions. A new field
// needs its enum number in the header and a row here; if it also needs a starting value, that goes
// into OnCreate for game data or OnInit for savegame state.
void TTScene::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kSceneFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Sets the starting values of fields stored with the game. The name text has to be created in the
// object's own database, so an object without a database is left untouched, and the plain defaults
// below are skipped as well.
void TTScene::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    // The text is created for this scene under its SceneName field, the link that GetNameLanguage
    // follows. The SceneName row names no table (eAnyTable), so eTexts has to be given here.
    object->GetBrennac()->CreateObject(eTexts, TBrnObjRef(object), SceneName, false);
    object->SetValue(SceneScrollOnEdges, false, eSendChanged);
    // 0 is full volume, not silence: the scale runs down to -100, which is silent. A new scene
    // therefore plays its music at full loudness.
    object->SetValue(SceneMusicVolume, 0, eSendChanged);
    // The middle of the range -100 (left) to 100 (right).
    object->SetValue(SceneMusicBalance, 0, eSendChanged);
    // One scroll moves the savegame slots on by a single savegame; a step of 0 would leave them
    // where they are.
    object->SetValue(SceneSavegameScrollStep, 1, eSendChanged);
}

// Covers the fields that have no place in the game data: their rows have -1 as game version and
// are marked eSaveGameOnly, so a game file brings no value for them. No database is needed here,
// so only the object itself is checked, unlike in OnCreate.
void TTScene::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    // A percentage, printed as such by PrintScenes; 100 is the normal brightness.
    object->SetValue(SceneBrightness, 100, eSendChanged);
    object->SetValue(SceneShaderSet, -1, eSendChanged);
}

// Follows the SceneName link to its text and returns that text's string. There is no fallback to
// the internal name, unlike TTObject::GetLanguageName, so callers must expect an empty string.
wxString TTScene::GetNameLanguage() const {
    if (IsEmpty())
        return wxString();
    return TTText(GetLink(SceneName)).GetTextString();
}

// Works on a local list of object pointers and only appends to lines, so text already collected
// there by the caller stays in front. Each scene adds two lines of data and an empty one.
void TTScene::PrintScenes(std::vector<wxString>& lines, const TBrennac& game) {
    TBList scenes;
    game.GetList(eScenes, scenes, false);
    // Without scenes the listing is a single message, and the heading is left out.
    if (scenes.empty()) {
        lines.push_back(L"This Game Has No Scenes");
        return;
    }
    lines.push_back(L"All Scenes:");
    // Only the pointers in the local list change places; the listing comes out by name and not in
    // the order GetList delivered.
    std::sort(scenes.begin(), scenes.end(), cmpName);
    for (TBrennacObject* object : scenes) {
        // A null entry is passed over completely, so it does not leave a stray empty line either.
        if (!object)
            continue;
        const TTScene scene(object);
        // Uses the internal name, not the translated one from GetNameLanguage. A menu scene
        // "start" with id 12 and brightness 100 gives: Scene: "start" (Id: 12), Menu, Brightness:
        // 100%. The doubled percent sign in the format prints as one.
        lines.push_back(wxString::Format(L"Scene: \"%s\" (Id: %d), %s, Brightness: %d%%", scene.GetName().c_str(),
                                         scene.GetId().nr, scene.GetBool(SceneIsMenu) ? L"Menu" : L"Playable Scene",
                                         scene.GetInt(SceneBrightness)));
        // The numbers are the raw field values, so "Volume: 0" in the listing means full volume
        // and "Balance: 0" means centred.
        lines.push_back(wxString::Format(L"Background Music: %s, Volume: %d, Balance: %d",
                                         scene.GetPath(SceneBackgroundMusic).GetFullPath(),
                                         scene.GetInt(SceneMusicVolume), scene.GetInt(SceneMusicBalance)));
        // The empty line separates the scenes; it also follows the last one.
        lines.push_back(wxString());
    }
}

// ---------------------------------------------------------------------------
// TTObject

TTypeGroup* TTObject::CreateTypeGroup(TBrennac* database) {
    // Objects are in game data from version 1 but in savegames only from version 100, later than
    // scenes (43). Savegame rows that came after that, such as ObjectRotation with 174, carry
    // their own higher number.
    return new TTypeGroup(database, 163, eObjects, eSaveGameBoth, 1, -1, 100, -1);
}

// Like TTScene::Fields, a view of the constant array. It also contains rows that have ended,
// ObjectSprites (out at 23) and ObjectParticleSystem (out at 198), which have no description.
std::span<const TFieldRow> TTObject::Fields() { return kObjectFields; }

// The loaded version matters more here than for scenes, because this table has rows with an out
// version. ObjectParticleSystem, for example, runs from 41 to 198, so its row has to stay in the
// table for data of the versions between.
void TTObject::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kObjectFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Sets the starting values of the fields stored with the game. As with scenes, an object without a
// database gets neither the name text nor the plain defaults.
void TTObject::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    // Created under ObjectName, the link GetLanguageName reads first. The text is only made here,
    // not given any wording, so until someone fills it in the internal name serves as display
    // name.
    object->GetBrennac()->CreateObject(eTexts, TBrnObjRef(object), ObjectName, false);
    // In percent: 100 moves the object exactly with the scene, 50 would move it half as fast as a
    // far away one. Left at 0, a new object would not follow the scrolling at all.
    object->SetValue(ObjectScrollFactorX, 100, eSendChanged);
    object->SetValue(ObjectScrollFactorY, 100, eSendChanged);
    // 0 is the "equal" comparison. Together with the 0 in ObjectValueInt, an object that is given
    // an ObjectValue and nothing else is there while that value equals 0.
    object->SetValue(ObjectValueOperator, 0, eSendChanged);
    object->SetValue(ObjectValueInt, 0, eSendChanged);
}

// Resets the display state that only savegames store, the eSaveGameOnly rows of the table, to an
// object shown fully, unmoved, unturned and at its natural size. A new field of that kind needs
// its starting value here, since game data supplies none.
void TTObject::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    // ObjectTimeToDestVisibility keeps the value it holds.
    object->SetValue(ObjectVisibility, 100, eSendChanged);
    // The same number as ObjectVisibility, so the current and the destination visibility agree
    // from the start. When one default changes, the other has to change with it.
    object->SetValue(ObjectDestVisibility, 100, eSendChanged);
    object->SetValue(ObjectOffset, wxPoint(0, 0), eSendChanged);
    // Written as a float to match the TYPE_FLOAT row; a plain 0 would hand SetValue an int. The
    // same goes for the three scale fields below.
    object->SetValue(ObjectRotation, 0.0f, eSendChanged);
    object->SetValue(ObjectRotationCenter, wxPoint(-1, -1), eSendChanged);
    object->SetValue(ObjectShaderSet, -1, eSendChanged);
    // The scales are factors, not percentages: 1.0 keeps the size, where the scroll factors use
    // 100. ObjectScaleX and ObjectScaleY are separate fields with rows of their own and need the
    // same neutral value.
    object->SetValue(ObjectScale, 1.0f, eSendChanged);
    object->SetValue(ObjectScaleX, 1.0f, eSendChanged);
    object->SetValue(ObjectScaleY, 1.0f, eSendChanged);
    object->SetValue(ObjectMatrixId, 1, eSendChanged);
}

// Tries the linked text first and falls back to the internal name, so a caller can show something
// even for an object nobody has translated. The result is empty only for an empty reference or
// when both names are empty.
wxString TTObject::GetLanguageName() const {
    if (IsEmpty())
        return wxString();
    wxString name = TTText(GetLink(ObjectName)).GetTextString();
    // Tests the string and not the link, so a text that exists but has no wording also leads to
    // the fallback: an empty text on an object called "door" gives "door".
    if (name.empty())
        name = GetName().c_str();
    return name;
}

// Null pointers sort in front of all objects: (null, object) is true, while (object, null) and
// (null, null) are false. The last case matters, since a sort needs a comparison that never puts
// an element before itself.
bool TTObject::cmpY(const TBrennacObject* a, const TBrennacObject* b) {
    if (!a || !b)
        return !a && b;
    // Compares the order numbers, not any coordinate, despite the method's name. Equal numbers
    // give false both ways, so std::sort may leave such objects in either order; use a stable sort
    // where their previous order must hold.
    return a->GetOrder() < b->GetOrder();
}

// ---------------------------------------------------------------------------
// TTPoint and TTWaySystem: a new point or way system keeps the initial value
// of every field.

TTypeGroup* TTPoint::CreateTypeGroup(TBrennac* database) {
    // Points are not saved in savegames, and the group sets no version limit of its own: all four
    // numbers are -1. The rows start at game version 1.
    return new TTypeGroup(database, 144, ePoints, eSaveGameNo, -1, -1, -1, -1);
}

// PointRelations links back into ePoints, the table being declared, which is how points are joined
// into a network. There is no Fields method for this table, and its rows carry no descriptions.
void TTPoint::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kPointFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Empty on purpose: the fields keep their initial values, but InitType registers both callbacks,
// so the functions have to exist.
void TTPoint::OnCreate(TBrennacObject*) {}
void TTPoint::OnInit(TBrennacObject*) {}

TTypeGroup* TTWaySystem::CreateTypeGroup(TBrennac* database) {
    // Starts at game version 99, the same number as the SceneWaySystems and SceneCurrentWaySystem
    // rows that link to way systems. The rows of this table say 1, so the lower bound of 99 comes
    // from the group alone; keep it in step with those scene rows.
    return new TTypeGroup(database, 637, eWaySystems, eSaveGameNo, 99, -1, -1, -1);
}

// The border is a plain list of points held in the field itself, while the walkable points are
// objects of their own, linked from WaySystemPoints into ePoints.
void TTWaySystem::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kWaySystemFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// As for TTPoint, nothing to set: a new way system begins without a default border or default
// points, and both callbacks exist for InitType to register.
void TTWaySystem::OnCreate(TBrennacObject*) {}
void TTWaySystem::OnInit(TBrennacObject*) {}
