#include "data/schema/scene.h"

#include <algorithm>

#include "data/table.h"
#include "data/schema/text.h"

namespace {

// clang-format off
// Scene (4): game data from version 1, savegames from version 43.
const TFieldRow kSceneFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 236, TYPE_SPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1,  // SceneSprite
      "the scene's background picture"},
    { 364, TYPE_LINK,   eAnyTable,              28,   -1, eSaveGameNo,     -1,   -1,  // SceneName
      "the scene's name as players see it (a text, Texts)"},
    { 132, TYPE_PATH,   eAnyTable,               1,   -1, eSaveGameBoth,   43,   -1,  // SceneBackgroundMusic
      "the music played while the scene shows, a path in the game's files (\"music/hall.ogg\"); it loops"},
    { 365, TYPE_BOOL,   eAnyTable,              29,   -1, eSaveGameNo,     -1,   -1,  // SceneContinueMusic
      "T keeps the music of the scene before playing when this scene starts"},
    { 133, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1,  // CDTrack
      "kept with the game; the player does not read it"},
    { 315, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1,  // SceneMusicVolume
      "the volume of SceneBackgroundMusic: 0 full, below 0 quieter, -100 silent (dB)"},
    { 316, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1,  // SceneMusicBalance
      "the balance of SceneBackgroundMusic: -100 left, 0 centre, 100 right"},
    { 136, TYPE_LINKS,  eObjects,                1,   -1, eSaveGameNo,     -1,   -1,  // SceneObjects
      "the scene's objects (it owns them)"},
    { 232, TYPE_BOOL,   eAnyTable,              17,   -1, eSaveGameBoth,  100,   -1,  // SceneScrollOnEdges
      "T scrolls the scene while the mouse rests at an edge of the window"},
    { 292, TYPE_BOOL,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // SceneIsMenu
      "T makes this a menu scene: savegame slots, no walking, interfaces hidden with GameAutoHideInterfacesInMenu"},
    { 293, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // SceneCursor
      "the mouse cursor on this menu scene"},
    { 322, TYPE_VRECT,  eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // SceneSavegameAreas
      "where the savegame slots of this menu scene show, one rectangle each"},
    { 323, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1,  // SceneSavegameScrollStep
      "how many savegames one scroll of the slots moves"},
    { 332, TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1,  // SceneValues
      "the scene's values (it owns them)"},
    { 330, TYPE_LINKS,  eConditions,            24,   -1, eSaveGameNo,     -1,   -1,  // SceneConditions
      "the scene's conditions (it owns them)"},
    { 335, TYPE_LINKS,  eActions,               24,   -1, eSaveGameNo,     -1,   -1,  // SceneActions
      "the scene's actions: those of ActionExecutionType 31 run when the scene begins, 32 when it ends"},
    { 348, TYPE_LINK,   eFonts,                 25,   -1, eSaveGameNo,     -1,   -1,  // SceneSavegameFont
      "the font of the savegame names on this menu scene"},
    { 441, TYPE_LINK,   eParticleContainers,    41,   -1, eSaveGameNo,     -1,   -1,  // SceneParticleSystem
      "a particle system shown over the scene"},
    { 550, TYPE_PATH,   eAnyTable,              46,   -1, eSaveGameBoth,   46,   -1,  // SceneLightMap
      "a picture whose colours tint the characters (and objects with ObjectLightmapAffected) where they stand"},
    { 568, TYPE_RECT,   eAnyTable,              54,   -1, eSaveGameBoth,   54,   -1,  // SceneScrollableArea
      "the part of a scene larger than the window that the window may scroll over"},
    { 594, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // SceneBrightness
    { 640, TYPE_LINKS,  eWaySystems,            99,   -1, eSaveGameNo,     -1,   -1,  // SceneWaySystems
      "the scene's way systems (it owns them)"},
    { 641, TYPE_LINK,   eAnyTable,              99,   -1, eSaveGameBoth,   99,   -1,  // SceneCurrentWaySystem
      "the way system characters walk on here; without one nobody walks"},
    { 681, TYPE_LINKS,  eActionAreas,          120,   -1, eSaveGameNo,     -1,   -1,  // SceneActionAreas
      "the scene's action areas: polygons that start actions when a character enters or leaves them"},
    { 765, TYPE_PATH,   eAnyTable,             170,   -1, eSaveGameNo,     -1,   -1,  // SceneSavegameScreenshot
      "kept with the game; the player does not read it", ePathKept},
    { 794, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  179,   -1},  // SceneShaderSet
    { 838, TYPE_LINKS,  eAudioBusses,          184,   -1, eSaveGameNo,     -1,   -1,  // SceneAudioBusses
      "audio buses of the scene (it owns them)"},
    { 879, TYPE_LINK,   eAnyTable,             193,   -1, eSaveGameNo,     -1,   -1,  // SceneTestCharacter
      "a character made the current one when the scene is started with -sc"},
    { 892, TYPE_LINKS,  eCurves,                 1,   -1, eSaveGameNo,     -1,   -1,  // SceneCurves
      "the scene's curves (it owns them)"},
    { 905, TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1,  // SceneComponents
      "components of the scene: those of ComponentType 8 run a typed-script SceneBehaviour class"},
    { 929, TYPE_POINT,  eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,  // SceneSaveTextOffset
      "where a savegame's name shows, from its slot, on this menu scene"},
    { 930, TYPE_INT,    eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1,  // SceneSaveTextAlignment
      "how savegame names are aligned on this menu scene: 0 left, 1 right, 2 centred"},
};

// Object (6): game data from version 1, savegames from version 100.
const TFieldRow kObjectFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 251, TYPE_LINK,   eTexts,                 23,   -1, eSaveGameNo,     -1,   -1,  // ObjectName
      "the object's name as players see it in the action text (a text, Texts)"},
    { 341, TYPE_VPOINT, eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1,  // ObjectPolygon
      "where the object answers the mouse: a polygon of points in scene pixels"},
    { 222, TYPE_INT,    eAnyTable,              13,   -1, eSaveGameNo,     -1,   -1,  // ObjectDirection
      "the direction a character faces when he has walked to the object, in degrees; -1: as he came"},
    { 169, TYPE_LINK,   eConditions,             1,   -1, eSaveGameNo,     -1,   -1,  // ObjectCondition
      "a condition (Conditions): the object is there (shown and answering the mouse) only while it is true"},
    { 170, TYPE_LINK,   eSprites,                1,   -1, eSaveGameNo,     -1,   -1,  // ObjectSprite
      "the object's picture (a Sprite); for an item its picture in the interfaces"},
    { 171, TYPE_LINK,   eAnimations,             1,   -1, eSaveGameNo,     -1,   -1,  // ObjectAnimation
      "an animation the object plays"},
    { 172, TYPE_LINKS,  eActions,                1,   -1, eSaveGameNo,     -1,   -1,  // ObjectActions
      "the object's actions: each runs on the event its ActionExecutionType names"},
    { 174, TYPE_LINKS,  eAnyTable,              -1,   23, eSaveGameNo,     -1,   -1},  // ObjectSprites
    { 175, TYPE_LINKS,  eConditions,             1,   -1, eSaveGameNo,     -1,   -1,  // ObjectConditions
      "the object's conditions (it owns them)"},
    { 176, TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1,  // ObjectAnimations
      "the object's animations (it owns them)"},
    { 329, TYPE_INT,    eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1,  // ObjectCenter
      "how far down from its position the object counts when objects and characters are drawn in front of each "
      "other, in pixels"},
    { 333, TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1,  // ObjectValues
      "the object's values (it owns them)"},
    { 339, TYPE_POINT,  eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1,  // ObjectPosition
      "the point characters walk to for the object's actions, in scene pixels"},
    { 350, TYPE_BOOL,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1,  // ObjectIsItem
      "T makes the object an item: characters carry it and it shows in the interfaces' item places"},
    { 359, TYPE_BOOL,   eAnyTable,              26,   -1, eSaveGameNo,     -1,   -1,  // ObjectConditionNegate
      "T turns ObjectCondition round: the object is there while the condition is false"},
    { 384, TYPE_BOOL,   eAnyTable,              38,   -1, eSaveGameNo,     -1,   -1,  // ObjectIsWalkable
      "T lets a click on the object with the standard command walk the character there instead of using it"},
    { 467, TYPE_LINK,   eParticleContainers,    41,  198, eSaveGameNo,     -1,   -1},  // ObjectParticleSystem
    { 538, TYPE_INT,    eAnyTable,              42,   -1, eSaveGameNo,     -1,   -1,  // ObjectScrollFactorX
      "how fast the object moves when the scene scrolls sideways: 100 with the scene, less for the far away "
      "(percent)"},
    { 539, TYPE_INT,    eAnyTable,              42,   -1, eSaveGameNo,     -1,   -1,  // ObjectScrollFactorY
      "how fast the object moves when the scene scrolls up or down (percent)"},
    { 600, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // ObjectVisibility
    { 601, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // ObjectDestVisibility
    { 602, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // ObjectTimeToDestVisibility
    { 665, TYPE_LINK,   eAnimations,           117,   -1, eSaveGameNo,     -1,   -1,  // ObjectSnoopAnimation
      "an animation that marks the object while the player asks to see the hot spots"},
    { 666, TYPE_POINT,  eAnyTable,             117,   -1, eSaveGameNo,     -1,   -1,  // ObjectSnoopAnimationPos
      "where ObjectSnoopAnimation shows"},
    { 779, TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  172,   -1},  // ObjectOffset
    { 783, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectRotation
    { 784, TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectRotationCenter
    { 785, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectShaderSet
    { 786, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectScale
    { 791, TYPE_PATH,   eAnyTable,             178,   -1, eSaveGameNo,     -1,   -1,  // ObjectModel
      "a 3D or skeleton model file the object shows instead of a picture"},
    { 792, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  178,   -1},  // ObjectMatrixId
    { 812, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ObjectScaleX
    { 813, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ObjectScaleY
    { 846, TYPE_LINK,   eValues,               187,   -1, eSaveGameNo,     -1,   -1,  // ObjectValue
      "a value (Values) that, compared with ObjectValueInt, decides whether the object is there"},
    { 847, TYPE_INT,    eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1,  // ObjectValueOperator
      "the comparison of ObjectValue with ObjectValueInt: 0 equal, 1 not equal, 2 at most, 3 less, 4 at least, 5 "
      "more"},
    { 848, TYPE_INT,    eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1,  // ObjectValueInt
      "the number ObjectValue is compared with"},
    { 902, TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1,  // ObjectComponents
      "the object's components: a typed-script behaviour (ComponentType 8), a text, particles, physics and more"},
    { 910, TYPE_BOOL,   eAnyTable,             199,   -1, eSaveGameNo,     -1,   -1,  // ObjectLightmapAffected
      "T tints the object by the scene's SceneLightMap"},
};

// Point (5): game data, all versions.
const TFieldRow kPointFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 145, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // PointSize
    { 146, TYPE_POINT,  eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // PointPosition
    { 147, TYPE_LINKS,  ePoints,                 1,   -1, eSaveGameNo,     -1,   -1},  // PointRelations
};

// WaySystem (29): game data from version 99.
const TFieldRow kWaySystemFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 638, TYPE_VPOINT, eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // WaySystemBorder
    { 639, TYPE_LINKS,  ePoints,                 1,   -1, eSaveGameNo,     -1,   -1},  // WaySystemPoints
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// TTScene

TTypeGroup* TTScene::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 129, eScenes, eSaveGameBoth, 1, -1, 43, -1);
}

std::span<const TFieldRow> TTScene::Fields() { return kSceneFields; }

void TTScene::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kSceneFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTScene::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    object->GetBrennac()->CreateObject(eTexts, TBrnObjRef(object), SceneName, false);
    object->SetValue(SceneScrollOnEdges, false, eSendChanged);
    object->SetValue(SceneMusicVolume, 0, eSendChanged);
    object->SetValue(SceneMusicBalance, 0, eSendChanged);
    object->SetValue(SceneSavegameScrollStep, 1, eSendChanged);
}

void TTScene::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(SceneBrightness, 100, eSendChanged);
    object->SetValue(SceneShaderSet, -1, eSendChanged);
}

wxString TTScene::GetNameLanguage() const {
    if (IsEmpty())
        return wxString();
    return TTText(GetLink(SceneName)).GetTextString();
}

void TTScene::PrintScenes(std::vector<wxString>& lines, const TBrennac& game) {
    TBList scenes;
    game.GetList(eScenes, scenes, false);
    if (scenes.empty()) {
        lines.push_back(L"This Game Has No Scenes");
        return;
    }
    lines.push_back(L"All Scenes:");
    std::sort(scenes.begin(), scenes.end(), cmpName);
    for (TBrennacObject* object : scenes) {
        if (!object)
            continue;
        const TTScene scene(object);
        lines.push_back(wxString::Format(L"Scene: \"%s\" (Id: %d), %s, Brightness: %d%%", scene.GetName().c_str(),
                                         scene.GetId().nr, scene.GetBool(SceneIsMenu) ? L"Menu" : L"Playable Scene",
                                         scene.GetInt(SceneBrightness)));
        lines.push_back(wxString::Format(L"Background Music: %s, Volume: %d, Balance: %d",
                                         scene.GetPath(SceneBackgroundMusic).GetFullPath(),
                                         scene.GetInt(SceneMusicVolume), scene.GetInt(SceneMusicBalance)));
        lines.push_back(wxString());
    }
}

// ---------------------------------------------------------------------------
// TTObject

TTypeGroup* TTObject::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 163, eObjects, eSaveGameBoth, 1, -1, 100, -1);
}

std::span<const TFieldRow> TTObject::Fields() { return kObjectFields; }

void TTObject::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kObjectFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTObject::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    object->GetBrennac()->CreateObject(eTexts, TBrnObjRef(object), ObjectName, false);
    object->SetValue(ObjectScrollFactorX, 100, eSendChanged);
    object->SetValue(ObjectScrollFactorY, 100, eSendChanged);
    object->SetValue(ObjectValueOperator, 0, eSendChanged);
    object->SetValue(ObjectValueInt, 0, eSendChanged);
}

void TTObject::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    // ObjectTimeToDestVisibility keeps the value it holds.
    object->SetValue(ObjectVisibility, 100, eSendChanged);
    object->SetValue(ObjectDestVisibility, 100, eSendChanged);
    object->SetValue(ObjectOffset, wxPoint(0, 0), eSendChanged);
    object->SetValue(ObjectRotation, 0.0f, eSendChanged);
    object->SetValue(ObjectRotationCenter, wxPoint(-1, -1), eSendChanged);
    object->SetValue(ObjectShaderSet, -1, eSendChanged);
    object->SetValue(ObjectScale, 1.0f, eSendChanged);
    object->SetValue(ObjectScaleX, 1.0f, eSendChanged);
    object->SetValue(ObjectScaleY, 1.0f, eSendChanged);
    object->SetValue(ObjectMatrixId, 1, eSendChanged);
}

wxString TTObject::GetLanguageName() const {
    if (IsEmpty())
        return wxString();
    wxString name = TTText(GetLink(ObjectName)).GetTextString();
    if (name.empty())
        name = GetName().c_str();
    return name;
}

bool TTObject::cmpY(const TBrennacObject* a, const TBrennacObject* b) {
    if (!a || !b)
        return !a && b;
    return a->GetOrder() < b->GetOrder();
}

// ---------------------------------------------------------------------------
// TTPoint and TTWaySystem: a new point or way system keeps the initial value
// of every field.

TTypeGroup* TTPoint::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 144, ePoints, eSaveGameNo, -1, -1, -1, -1);
}

void TTPoint::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kPointFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTPoint::OnCreate(TBrennacObject*) {}
void TTPoint::OnInit(TBrennacObject*) {}

TTypeGroup* TTWaySystem::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 637, eWaySystems, eSaveGameNo, 99, -1, -1, -1);
}

void TTWaySystem::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kWaySystemFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTWaySystem::OnCreate(TBrennacObject*) {}
void TTWaySystem::OnInit(TBrennacObject*) {}
