// Behaviour components: a component object of type 8 names a typed-script
// class in its JSON settings ("sh") and gives its constructor's arguments by
// parameter name; LoadBehaviour builds the instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/wxgeometry.h"
#include "platform/mir/mir.h"

class TBrennacObject;
class TBrnObjRef;
class TBList;
class FunctionDef;
struct Struct;

constexpr int kBehaviourComponentType = 8;

// The settings text as strict JSON: strings in single quotes become double-
// quoted strings (a \' inside one stands for an apostrophe); double-quoted
// strings, apostrophes in them included, stay as they are.
std::string BehaviourSettingsToJson(const std::string& settings);

// Values made for one constructor call, released after it.
struct EBehaviourArguments {
    enum Kind { eWrapper = 0, eString = 1, ePath = 2, ePoint = 3 };
    std::vector<MIR_val_t> slots;
    std::vector<std::pair<Kind, void*>> cleanup;
    void* ownerWrapper = nullptr;

    EBehaviourArguments() = default;
    EBehaviourArguments(const EBehaviourArguments&) = delete;
    EBehaviourArguments& operator=(const EBehaviourArguments&) = delete;
    ~EBehaviourArguments();
};

// Fills args for ctor from the parsed settings: slot 0 the owner's wrapper,
// slot 1 the entity unless it is -1, the rest by parameter name. False (with
// a log line) when the constructor cannot take the leading arguments.
bool BuildBehaviourArguments(const FunctionDef& ctor, const rapidjson::Value& settings, const TBrnObjRef& owner,
                             const TBList& links, int entity, EBehaviourArguments& args);

// Fills args for a plug-in constructor: every parameter after the object
// itself from the settings member of its name, as for behaviours. False when
// the constructor declares no parameter at all.
bool BuildPluginArguments(const FunctionDef& ctor, const rapidjson::Value& settings, const TBList& links,
                          EBehaviourArguments& args);

// The new script object (with the reference the constructor returns), or null
// when nothing was built.
Struct* LoadBehaviour(const TBrnObjRef& owner, TBrennacObject* component, int entity);

// A point from a JSON value's members "x" and "y" (missing or non-numeric: 0).
wxPoint jGetPoint(const rapidjson::Value& value);
