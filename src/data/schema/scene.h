// The Scene, Object, Point and WaySystem tables. A scene owns its objects,
// way systems, action areas, curves and components through link lists; a way
// system owns the points of its walkable network, and points link to each
// other.
#pragma once

#include <vector>

#include "data/schema/tabletypes.h"

class TTScene : public TBrnObjRef {
public:
    // Fields the scene code reads and writes.
    enum : int {
        SceneName = 364,
        SceneBackgroundMusic = 132,
        SceneMusicVolume = 315,
        SceneMusicBalance = 316,
        SceneObjects = 136,
        SceneScrollOnEdges = 232,
        SceneIsMenu = 292,
        SceneSavegameScrollStep = 323,
        SceneBrightness = 594,
        SceneShaderSet = 794,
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
    enum : int {
        ObjectName = 251,
        ObjectScrollFactorX = 538,
        ObjectScrollFactorY = 539,
        ObjectVisibility = 600,
        ObjectDestVisibility = 601,
        ObjectTimeToDestVisibility = 602,
        ObjectOffset = 779,
        ObjectRotation = 783,
        ObjectRotationCenter = 784,
        ObjectShaderSet = 785,
        ObjectScale = 786,
        ObjectModel = 791,
        ObjectMatrixId = 792,
        ObjectScaleX = 812,
        ObjectScaleY = 813,
        ObjectValueOperator = 847,
        ObjectValueInt = 848,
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
    TTPoint() = default;
    TTPoint(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTWaySystem : public TBrnObjRef {
public:
    TTWaySystem() = default;
    TTWaySystem(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
