#include "data/schema/script.h"

namespace {
const TFieldRow kScriptFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {652, TYPE_STRING, eAnyTable, 1, -1, eSaveGameNo, -1, -1},  // ScriptScript
    {653, TYPE_INT, eAnyTable, 1, -1, eSaveGameNo, -1, -1},     // ScriptType
};

const TFieldRow kScriptVariableFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {695, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},           // ScriptVariableValueType
    {694, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},           // ScriptVariableKeyType
    {696, TYPE_STRING, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},        // ScriptVariableValue
    {697, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},          // ScriptVariableIsGlobalVar
    {698, TYPE_LINKS, eScriptVariables, -1, -1, eSaveGameOnly, 133, -1},  // ScriptVariableItems
};

const TFieldRow kEventFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {864, TYPE_LINK, eAnyTable, 189, -1, eSaveGameNo, -1, -1},  // EventAction
    {865, TYPE_LINK, eAnyTable, 189, -1, eSaveGameNo, -1, -1},  // EventStartBus
    {866, TYPE_LINK, eAnyTable, 189, -1, eSaveGameNo, -1, -1},  // EventStopBus
};

const TFieldRow kPluginFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {860, TYPE_BOOL, eAnyTable, 189, -1, eSaveGameNo, -1, -1},    // PluginActive
    {861, TYPE_STRING, eAnyTable, 189, -1, eSaveGameNo, -1, -1},  // PluginDirectory
    {862, TYPE_STRING, eAnyTable, 189, -1, eSaveGameNo, -1, -1},  // PluginData
    {917, TYPE_LINK, eAnyTable, 199, -1, eSaveGameNo, -1, -1},    // PluginComponent
};

const TFieldRow kBlockContainerFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {870, TYPE_LINKS, eBlocks, 192, -1, eSaveGameNo, -1, -1},     // BlockContainerBlocks
    {903, TYPE_STRING, eAnyTable, 197, -1, eSaveGameNo, -1, -1},  // BlockContainerCode
    {904, TYPE_STRING, eAnyTable, 197, -1, eSaveGameNo, -1, -1},  // BlockContainerSource
    {922, TYPE_POINT, eAnyTable, 202, -1, eSaveGameNo, -1, -1},   // VBlockContainerPos
    {923, TYPE_FLOAT, eAnyTable, 202, -1, eSaveGameNo, -1, -1},   // VBlockContainerZoom
};

const TFieldRow kBlockFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {875, TYPE_STRING, eAnyTable, 192, -1, eSaveGameNo, -1, -1},  // BlockTypeName
    {874, TYPE_STRING, eAnyTable, 192, -1, eSaveGameNo, -1, -1},  // BlockConfig
    {873, TYPE_LINKS, eAnyTable, 192, -1, eSaveGameNo, -1, -1},   // BlockLinks
    {876, TYPE_POINT, eAnyTable, 192, -1, eSaveGameNo, -1, -1},   // BlockPosition
    {878, TYPE_BOOL, eAnyTable, 192, -1, eSaveGameNo, -1, -1},    // BlockActive
    {889, TYPE_INT, eAnyTable, 195, -1, eSaveGameNo, -1, -1},     // BlockType
};

const TFieldRow kComponentFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {899, TYPE_INT, eAnyTable, 197, -1, eSaveGameNo, -1, -1},     // ComponentType
    {900, TYPE_STRING, eAnyTable, 197, -1, eSaveGameNo, -1, -1},  // ComponentData
    {901, TYPE_LINKS, eAnyTable, 197, -1, eSaveGameNo, -1, -1},   // ComponentLinks
    {925, TYPE_LINK, eAnyTable, 203, -1, eSaveGameNo, -1, -1},    // ComponentSubObject
};

const TFieldRow kCurveFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {895, TYPE_VPOINT, eAnyTable, 196, -1, eSaveGameNo, -1, -1},  // CurvePoints
    {896, TYPE_INT, eAnyTable, 196, -1, eSaveGameNo, -1, -1},     // CurveType
};
}  // namespace

// ---------------------------------------------------------------------------
// TTScript

TTypeGroup* TTScript::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 650, eScripts, eSaveGameNo, 100, -1, -1, -1);
}

void TTScript::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kScriptFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTScript::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(ScriptType, 1, eSendChanged);
}
void TTScript::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTScriptVariable

TTypeGroup* TTScriptVariable::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 693, eScriptVariables, eSaveGameOnly, -1, -1, 133, -1);
}

void TTScriptVariable::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kScriptVariableFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTScriptVariable::OnCreate(TBrennacObject*) {}
void TTScriptVariable::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTEvent

TTypeGroup* TTEvent::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 832, eEvents, 184, -1); }

void TTEvent::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kEventFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTEvent::OnCreate(TBrennacObject*) {}
void TTEvent::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTPlugin

TTypeGroup* TTPlugin::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 859, ePlugins, 189, -1); }

void TTPlugin::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kPluginFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTPlugin::OnCreate(TBrennacObject*) {}
void TTPlugin::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTBlockContainer

TTypeGroup* TTBlockContainer::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 869, eBlockContainers, 192, -1);
}

void TTBlockContainer::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kBlockContainerFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTBlockContainer::OnCreate(TBrennacObject*) {}
void TTBlockContainer::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTBlock

TTypeGroup* TTBlock::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 872, eBlocks, 192, -1); }

void TTBlock::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kBlockFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTBlock::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(BlockActive, true, eSendChanged);
    object->SetValue(BlockType, 0, eSendChanged);
}
void TTBlock::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTCurve

TTypeGroup* TTCurve::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 894, eCurves, 196, -1); }

void TTCurve::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kCurveFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTCurve::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(CurveType, 0, eSendChanged);
}
void TTCurve::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTComponent

TTypeGroup* TTComponent::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 898, eComponents, 197, -1);
}

void TTComponent::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kComponentFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTComponent::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(ComponentType, 0, eSendChanged);
}
void TTComponent::OnInit(TBrennacObject*) {}
