// The Scene, Object, Point and WaySystem tables. A scene owns its objects,
// way systems, action areas, curves and components through link lists; a way
// system owns the points of its walkable network, and points link to each
// other.
#pragma once

#include <vector>

#include "data/schema/tabletypes.h"

class TTScene : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        SceneSprite = 236,
        SceneName = 364,
        SceneBackgroundMusic = 132,
        SceneContinueMusic = 365,
        CDTrack = 133,
        SceneMusicVolume = 315,
        SceneMusicBalance = 316,
        SceneObjects = 136,
        SceneScrollOnEdges = 232,
        SceneIsMenu = 292,
        SceneCursor = 293,
        SceneSavegameAreas = 322,
        SceneSavegameScrollStep = 323,
        SceneValues = 332,
        SceneConditions = 330,
        SceneActions = 335,
        SceneSavegameFont = 348,
        SceneParticleSystem = 441,
        SceneLightMap = 550,
        SceneScrollableArea = 568,
        SceneBrightness = 594,
        SceneWaySystems = 640,
        SceneCurrentWaySystem = 641,
        SceneActionAreas = 681,
        SceneSavegameScreenshot = 765,
        SceneShaderSet = 794,
        SceneAudioBusses = 838,
        SceneTestCharacter = 879,
        SceneCurves = 892,
        SceneComponents = 905,
        SceneSaveTextOffset = 929,
        SceneSaveTextAlignment = 930,
    };

    TTScene() = default;
    TTScene(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    // The field rows, with what each means to game makers.
    static std::span<const TFieldRow> Fields();
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // The display name in the current language; empty without a name text.
    wxString GetNameLanguage() const;

    // Appends the console listing of every scene of the database.
    static void PrintScenes(std::vector<wxString>& lines, const TBrennac& game);
};

class TTObject : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        ObjectName = 251,
        ObjectPolygon = 341,
        ObjectDirection = 222,
        ObjectCondition = 169,
        ObjectSprite = 170,
        ObjectAnimation = 171,
        ObjectActions = 172,
        ObjectSprites = 174,
        ObjectConditions = 175,
        ObjectAnimations = 176,
        ObjectCenter = 329,
        ObjectValues = 333,
        ObjectPosition = 339,
        ObjectIsItem = 350,
        ObjectConditionNegate = 359,
        ObjectIsWalkable = 384,
        ObjectParticleSystem = 467,
        ObjectScrollFactorX = 538,
        ObjectScrollFactorY = 539,
        ObjectVisibility = 600,
        ObjectDestVisibility = 601,
        ObjectTimeToDestVisibility = 602,
        ObjectSnoopAnimation = 665,
        ObjectSnoopAnimationPos = 666,
        ObjectOffset = 779,
        ObjectRotation = 783,
        ObjectRotationCenter = 784,
        ObjectShaderSet = 785,
        ObjectScale = 786,
        ObjectModel = 791,
        ObjectMatrixId = 792,
        ObjectScaleX = 812,
        ObjectScaleY = 813,
        ObjectValue = 846,
        ObjectValueOperator = 847,
        ObjectValueInt = 848,
        ObjectComponents = 902,
        ObjectLightmapAffected = 910,
    };

    TTObject() = default;
    TTObject(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    // The field rows, with what each means to game makers.
    static std::span<const TFieldRow> Fields();
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // The display name in the current language, else the internal name.
    wxString GetLanguageName() const;

    // Strict order of objects by their order numbers.
    static bool cmpY(const TBrennacObject* a, const TBrennacObject* b);
};

class TTPoint : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        PointSize = 145,
        PointPosition = 146,
        PointRelations = 147,
    };

    TTPoint() = default;
    TTPoint(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTWaySystem : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        WaySystemBorder = 638,
        WaySystemPoints = 639,
    };

    TTWaySystem() = default;
    TTWaySystem(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
