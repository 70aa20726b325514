#include "data/schema/scene.h"

#include <algorithm>

#include "data/table.h"
#include "data/schema/text.h"

namespace {

// clang-format off
// Scene (4): game data from version 1, savegames from version 43.
const TFieldRow kSceneFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 236, TYPE_SPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1},  // SceneSprite
    { 364, TYPE_LINK,   eAnyTable,              28,   -1, eSaveGameNo,     -1,   -1},  // SceneName
    { 132, TYPE_PATH,   eAnyTable,               1,   -1, eSaveGameBoth,   43,   -1},  // SceneBackgroundMusic
    { 365, TYPE_BOOL,   eAnyTable,              29,   -1, eSaveGameNo,     -1,   -1},  // SceneContinueMusic
    { 133, TYPE_INT,    eAnyTable,               1,   -1, eSaveGameNo,     -1,   -1},  // CDTrack
    { 315, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},  // SceneMusicVolume
    { 316, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},  // SceneMusicBalance
    { 136, TYPE_LINKS,  eObjects,                1,   -1, eSaveGameNo,     -1,   -1},  // SceneObjects
    { 232, TYPE_BOOL,   eAnyTable,              17,   -1, eSaveGameBoth,  100,   -1},  // SceneScrollOnEdges
    { 292, TYPE_BOOL,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // SceneIsMenu
    { 293, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // SceneCursor
    { 322, TYPE_VRECT,  eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // SceneSavegameAreas
    { 323, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // SceneSavegameScrollStep
    { 332, TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1},  // SceneValues
    { 330, TYPE_LINKS,  eConditions,            24,   -1, eSaveGameNo,     -1,   -1},  // SceneConditions
    { 335, TYPE_LINKS,  eActions,               24,   -1, eSaveGameNo,     -1,   -1},  // SceneActions
    { 348, TYPE_LINK,   eFonts,                 25,   -1, eSaveGameNo,     -1,   -1},  // SceneSavegameFont
    { 441, TYPE_LINK,   eParticleContainers,    41,   -1, eSaveGameNo,     -1,   -1},  // SceneParticleSystem
    { 550, TYPE_PATH,   eAnyTable,              46,   -1, eSaveGameBoth,   46,   -1},  // SceneLightMap
    { 568, TYPE_RECT,   eAnyTable,              54,   -1, eSaveGameBoth,   54,   -1},  // SceneScrollableArea
    { 594, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // SceneBrightness
    { 640, TYPE_LINKS,  eWaySystems,            99,   -1, eSaveGameNo,     -1,   -1},  // SceneWaySystems
    { 641, TYPE_LINK,   eAnyTable,              99,   -1, eSaveGameBoth,   99,   -1},  // SceneCurrentWaySystem
    { 681, TYPE_LINKS,  eActionAreas,          120,   -1, eSaveGameNo,     -1,   -1},  // SceneActionAreas
    { 765, TYPE_PATH,   eAnyTable,             170,   -1, eSaveGameNo,     -1,   -1},  // SceneSavegameScreenshot
    { 794, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  179,   -1},  // SceneShaderSet
    { 838, TYPE_LINKS,  eAudioBusses,          184,   -1, eSaveGameNo,     -1,   -1},  // SceneAudioBusses
    { 879, TYPE_LINK,   eAnyTable,             193,   -1, eSaveGameNo,     -1,   -1},  // SceneTestCharacter
    { 892, TYPE_LINKS,  eCurves,                 1,   -1, eSaveGameNo,     -1,   -1},  // SceneCurves
    { 905, TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1},  // SceneComponents
    { 929, TYPE_POINT,  eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1},  // SceneSaveTextOffset
    { 930, TYPE_INT,    eAnyTable,             204,   -1, eSaveGameNo,     -1,   -1},  // SceneSaveTextAlignment
};

// Object (6): game data from version 1, savegames from version 100.
const TFieldRow kObjectFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 251, TYPE_LINK,   eTexts,                 23,   -1, eSaveGameNo,     -1,   -1},  // ObjectName
    { 341, TYPE_VPOINT, eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},  // ObjectPolygon
    { 222, TYPE_INT,    eAnyTable,              13,   -1, eSaveGameNo,     -1,   -1},  // ObjectDirection
    { 169, TYPE_LINK,   eConditions,             1,   -1, eSaveGameNo,     -1,   -1},  // ObjectCondition
    { 170, TYPE_LINK,   eSprites,                1,   -1, eSaveGameNo,     -1,   -1},  // ObjectSprite
    { 171, TYPE_LINK,   eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},  // ObjectAnimation
    { 172, TYPE_LINKS,  eActions,                1,   -1, eSaveGameNo,     -1,   -1},  // ObjectActions
    { 174, TYPE_LINKS,  eAnyTable,              -1,   23, eSaveGameNo,     -1,   -1},  // ObjectSprites
    { 175, TYPE_LINKS,  eConditions,             1,   -1, eSaveGameNo,     -1,   -1},  // ObjectConditions
    { 176, TYPE_LINKS,  eAnimations,             1,   -1, eSaveGameNo,     -1,   -1},  // ObjectAnimations
    { 329, TYPE_INT,    eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1},  // ObjectCenter
    { 333, TYPE_LINKS,  eValues,                24,   -1, eSaveGameNo,     -1,   -1},  // ObjectValues
    { 339, TYPE_POINT,  eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1},  // ObjectPosition
    { 350, TYPE_BOOL,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},  // ObjectIsItem
    { 359, TYPE_BOOL,   eAnyTable,              26,   -1, eSaveGameNo,     -1,   -1},  // ObjectConditionNegate
    { 384, TYPE_BOOL,   eAnyTable,              38,   -1, eSaveGameNo,     -1,   -1},  // ObjectIsWalkable
    { 467, TYPE_LINK,   eParticleContainers,    41,  198, eSaveGameNo,     -1,   -1},  // ObjectParticleSystem
    { 538, TYPE_INT,    eAnyTable,              42,   -1, eSaveGameNo,     -1,   -1},  // ObjectScrollFactorX
    { 539, TYPE_INT,    eAnyTable,              42,   -1, eSaveGameNo,     -1,   -1},  // ObjectScrollFactorY
    { 600, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // ObjectVisibility
    { 601, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // ObjectDestVisibility
    { 602, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // ObjectTimeToDestVisibility
    { 665, TYPE_LINK,   eAnimations,           117,   -1, eSaveGameNo,     -1,   -1},  // ObjectSnoopAnimation
    { 666, TYPE_POINT,  eAnyTable,             117,   -1, eSaveGameNo,     -1,   -1},  // ObjectSnoopAnimationPos
    { 779, TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  172,   -1},  // ObjectOffset
    { 783, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectRotation
    { 784, TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectRotationCenter
    { 785, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectShaderSet
    { 786, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  174,   -1},  // ObjectScale
    { 791, TYPE_PATH,   eAnyTable,             178,   -1, eSaveGameNo,     -1,   -1},  // ObjectModel
    { 792, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  178,   -1},  // ObjectMatrixId
    { 812, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ObjectScaleX
    { 813, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ObjectScaleY
    { 846, TYPE_LINK,   eValues,               187,   -1, eSaveGameNo,     -1,   -1},  // ObjectValue
    { 847, TYPE_INT,    eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1},  // ObjectValueOperator
    { 848, TYPE_INT,    eAnyTable,             187,   -1, eSaveGameNo,     -1,   -1},  // ObjectValueInt
    { 902, TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1},  // ObjectComponents
    { 910, TYPE_BOOL,   eAnyTable,             199,   -1, eSaveGameNo,     -1,   -1},  // ObjectLightmapAffected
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
