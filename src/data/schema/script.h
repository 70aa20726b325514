// The tables of the game's code and newer building blocks: Lua scripts, the
// savegame store of script variables, events, plug-ins, visual script graphs
// (block containers and blocks), components of scene elements and curves.
#pragma once

#include "data/schema/tabletypes.h"

class TTScript : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ScriptScript = 652,
        ScriptType = 653,
    };

    TTScript() = default;
    TTScript(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTScriptVariable : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ScriptVariableValueType = 695,
        ScriptVariableKeyType = 694,
        ScriptVariableValue = 696,
        ScriptVariableIsGlobalVar = 697,
        ScriptVariableItems = 698,
    };

    TTScriptVariable() = default;
    TTScriptVariable(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTEvent : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        EventAction = 864,
        EventStartBus = 865,
        EventStopBus = 866,
    };

    TTEvent() = default;
    TTEvent(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTPlugin : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        PluginActive = 860,
        PluginDirectory = 861,
        PluginData = 862,
        PluginComponent = 917,
    };

    TTPlugin() = default;
    TTPlugin(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTBlockContainer : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        BlockContainerBlocks = 870,
        BlockContainerCode = 903,
        BlockContainerSource = 904,
        VBlockContainerPos = 922,
        VBlockContainerZoom = 923,
    };

    TTBlockContainer() = default;
    TTBlockContainer(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTBlock : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        BlockTypeName = 875,
        BlockConfig = 874,
        BlockLinks = 873,
        BlockPosition = 876,
        BlockActive = 878,
        BlockType = 889,
    };

    TTBlock() = default;
    TTBlock(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTCurve : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        CurvePoints = 895,
        CurveType = 896,
    };

    TTCurve() = default;
    TTCurve(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTComponent : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ComponentType = 899,
        ComponentData = 900,
        ComponentLinks = 901,
        ComponentSubObject = 925,
    };

    TTComponent() = default;
    TTComponent(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
