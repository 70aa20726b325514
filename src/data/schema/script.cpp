/*
 * Declares eight data tables, each as a constant row list plus four static functions.
 * CreateTypeGroup makes the table's group with its id and version bounds, and InitType then fills
 * that group from the rows and installs the two hooks. The rows carry no start values, so OnCreate
 * sets them for scripts, blocks, curves and components, and the remaining hooks are empty. The
 * functions share no mutable state; everything they change belongs to the group or object passed
 * in.
 */
#include "data/schema/script.h"

namespace {
// The lower bound 1 lies below the oldest data version that still loads (99), so it holds back
// neither field for any loadable game.
const TFieldRow kScriptFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTScript::ScriptScript, TYPE_STRING, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTScript::ScriptType, TYPE_INT, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
};

// Savegame-only rows: the game-data columns stay open and the savegame range starts at 133.
// ScriptVariableValueType (695) stands before ScriptVariableKeyType (694) on purpose of position:
// row order fixes the data-block offsets, so sorting by id would shift them. ScriptVariableItems
// links back into eScriptVariables, which lets one variable hold others.
const TFieldRow kScriptVariableFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTScriptVariable::ScriptVariableValueType, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},
    {TTScriptVariable::ScriptVariableKeyType, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},
    {TTScriptVariable::ScriptVariableValue, TYPE_STRING, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},
    {TTScriptVariable::ScriptVariableIsGlobalVar, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 133, -1},
    {TTScriptVariable::ScriptVariableItems, TYPE_LINKS, eScriptVariables, -1, -1, eSaveGameOnly, 133, -1},
};

// The fields start at 189 although the group is created with 184, so the bounds of table and rows
// differ here and must not be merged.
const TFieldRow kEventFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTEvent::EventAction, TYPE_LINK, eAnyTable, 189, -1, eSaveGameNo, -1, -1},
    {TTEvent::EventStartBus, TYPE_LINK, eAnyTable, 189, -1, eSaveGameNo, -1, -1},
    {TTEvent::EventStopBus, TYPE_LINK, eAnyTable, 189, -1, eSaveGameNo, -1, -1},
};

// PluginComponent came into the data at 199, ten versions after the other rows. It stands last, so
// the positions of the three before it are the same with or without it.
const TFieldRow kPluginFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTPlugin::PluginActive, TYPE_BOOL, eAnyTable, 189, -1, eSaveGameNo, -1, -1},
    {TTPlugin::PluginDirectory, TYPE_STRING, eAnyTable, 189, -1, eSaveGameNo, -1, -1},
    {TTPlugin::PluginData, TYPE_STRING, eAnyTable, 189, -1, eSaveGameNo, -1, -1},
    {TTPlugin::PluginComponent, TYPE_LINK, eAnyTable, 199, -1, eSaveGameNo, -1, -1},
};

// The table grew in three steps: blocks from 192, code and source from 197, position and zoom from
// 202. Data of version 199, for example, has the first three fields and lacks the last two. A new
// field belongs at the end with its own lower bound.
const TFieldRow kBlockContainerFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTBlockContainer::BlockContainerBlocks, TYPE_LINKS, eBlocks, 192, -1, eSaveGameNo, -1, -1},
    {TTBlockContainer::BlockContainerCode, TYPE_STRING, eAnyTable, 197, -1, eSaveGameNo, -1, -1},
    {TTBlockContainer::BlockContainerSource, TYPE_STRING, eAnyTable, 197, -1, eSaveGameNo, -1, -1},
    {TTBlockContainer::VBlockContainerPos, TYPE_POINT, eAnyTable, 202, -1, eSaveGameNo, -1, -1},
    {TTBlockContainer::VBlockContainerZoom, TYPE_FLOAT, eAnyTable, 202, -1, eSaveGameNo, -1, -1},
};

// The first ids run 875, 874, 873, so the order here is that of the data block and not of the ids.
// BlockType exists only from 195; data of version 193 has just the five rows above it.
const TFieldRow kBlockFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTBlock::BlockTypeName, TYPE_STRING, eAnyTable, 192, -1, eSaveGameNo, -1, -1},
    {TTBlock::BlockConfig, TYPE_STRING, eAnyTable, 192, -1, eSaveGameNo, -1, -1},
    {TTBlock::BlockLinks, TYPE_LINKS, eAnyTable, 192, -1, eSaveGameNo, -1, -1},
    {TTBlock::BlockPosition, TYPE_POINT, eAnyTable, 192, -1, eSaveGameNo, -1, -1},
    {TTBlock::BlockActive, TYPE_BOOL, eAnyTable, 192, -1, eSaveGameNo, -1, -1},
    {TTBlock::BlockType, TYPE_INT, eAnyTable, 195, -1, eSaveGameNo, -1, -1},
};

// ComponentSubObject exists from 203; data of versions 197 to 202 ends with ComponentLinks.
const TFieldRow kComponentFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTComponent::ComponentType, TYPE_INT, eAnyTable, 197, -1, eSaveGameNo, -1, -1},
    {TTComponent::ComponentData, TYPE_STRING, eAnyTable, 197, -1, eSaveGameNo, -1, -1},
    {TTComponent::ComponentLinks, TYPE_LINKS, eAnyTable, 197, -1, eSaveGameNo, -1, -1},
    {TTComponent::ComponentSubObject, TYPE_LINK, eAnyTable, 203, -1, eSaveGameNo, -1, -1},
};

// Both rows start at 196, the same bound the group is created with, so the table never exists
// without them.
const TFieldRow kCurveFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTCurve::CurvePoints, TYPE_VPOINT, eAnyTable, 196, -1, eSaveGameNo, -1, -1},
    {TTCurve::CurveType, TYPE_INT, eAnyTable, 196, -1, eSaveGameNo, -1, -1},
};
}  // namespace

// ---------------------------------------------------------------------------
// TTScript

TTypeGroup* TTScript::CreateTypeGroup(TBrennac* database) {
    // The long constructor form spells out the savegame kind and all four bounds; tables that pass
    // only two bounds, such as TTEvent, use the short one.
    return new TTypeGroup(database, 650, eScripts, eSaveGameNo, 100, -1, -1, -1);
}

void TTScript::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // The declaration clears the group's types before adding rows, so a repeated call rebuilds the
    // list instead of doubling it. The hooks follow it, as brnDeclareFields expects.
    brnDeclareFields(group, loadedVersion, currentVersion, kScriptFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTScript::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // Scripts start with type 1, unlike blocks, curves and components, whose type starts at 0.
    object->SetValue(ScriptType, 1, eSendChanged);
}
void TTScript::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTScriptVariable

TTypeGroup* TTScriptVariable::CreateTypeGroup(TBrennac* database) {
    // The bound 133 repeats the savegame start of every row in kScriptVariableFields; a change to
    // one needs the other checked.
    return new TTypeGroup(database, 693, eScriptVariables, eSaveGameOnly, -1, -1, 133, -1);
}

void TTScriptVariable::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kScriptVariableFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Gives no start values, so code that creates a variable has to set its key, type and value
// itself.
void TTScriptVariable::OnCreate(TBrennacObject*) {}
void TTScriptVariable::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTEvent

TTypeGroup* TTEvent::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 832, eEvents, 184, -1); }

void TTEvent::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // The loaded version matters here: the rows' bound of 189 decides whether the group receives
    // its three links at all.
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
    // The bound 192 is also that of TTBlock, the table BlockContainerBlocks links into, so
    // containers and their blocks enter the data together.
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
    // A new block takes part at once unless the creating code clears this flag.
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
    // Sets only the type; CurvePoints gets no points here, so a reader must cope with a new curve
    // that has none yet.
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
    // Only the type gets a value here; data, links and sub-object are left to the code that
    // creates the component.
    object->SetValue(ComponentType, 0, eSendChanged);
}
void TTComponent::OnInit(TBrennacObject*) {}
