// Runtime start-up and clean-up.

#include "zorbel/runtime/ZorbelLifecycle.h"

#include <unordered_set>

#include "data/datahooks.h"
#include "zorbel/gen/zbCodeGenerator.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelHandlers.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbStatements.h"

namespace {

bool started = false;

// The data model holds script objects it was given (listeners, wrappers)
// through these doors.
void RefHandler(TEventHandlerInterface* handler) { StructRef(handler); }
void DerefHandler(TEventHandlerInterface* handler) { StructDeref(handler); }
void DerefWrapper(BrnObj* object) { StructDeref(object); }
// The cached wrapper of an object out of the game: its handle goes.
void WrapperLetsGo(BrnObj* object) { object->obj = TBrnObjRef(); }

}  // namespace

std::vector<ClassDef*>& tocleanup() {
    static auto* list = new std::vector<ClassDef*>();
    return *list;
}

std::vector<ExtensionDef*>& tocleanupext() {
    static auto* list = new std::vector<ExtensionDef*>();
    return *list;
}

void ZbStartRuntime(TBrennac* game) {
    ZbInstallCodeGenerator();
    ZbInstallArrayClasses();
    if (game)
        LoadZorbel(game);
    else
        ZbRegisterStandInRuntime();
    // The arrays natives build exist before any script names them.
    {
        VariablesStack stack;
        stack.builtinMode = true;
        for (bpType element : {type_int, type_char, type_byte, type_string, type_wstring, type_float, type_bool,
                               bpType(pnObject, false)}) {
            if (element.kind == bpObject)
                bpInternalClasses().get(pnObject, &element.classDef);
            if (element.kind == bpStruct && !element.classDef)
                continue;
            ZbInstantiateArrayType(element, &stack);
        }
        // The value records of the engine's list fields.
        for (const char* name : {"sprite", "point", "rect", "text"}) {
            bpType element(TypeLookup(name), false);
            if (!bpInternalClasses().get(element.name, &element.classDef) || !element.classDef)
                continue;
            element.kind = bpStruct;
            ZbInstantiateArrayType(element, &stack);
        }
    }
    TDataHooks& hooks = brnDataHooks();
    hooks.structRefHandler = &RefHandler;
    hooks.structDerefHandler = &DerefHandler;
    hooks.structDerefZbObject = &DerefWrapper;
    hooks.zbObjectLeavesGame = &WrapperLetsGo;
    started = true;
}

void CleanUpZorbel() {
    // 1. The generic "Array" class is not the registry's to delete.
    bpInternalClasses().put(TypeLookup("Array"), nullptr);
    // 2. Script objects held by the runtime's lists.
    ZbReleaseHandlerLists();
    // 3. Static clean-up of the listed classes, each under the trap.
    for (ClassDef* c : tocleanup())
        if (c && c->staticFinaliser && c->staticFinaliser->entry)
            ZBCall(c->staticFinaliser);
    // 4-7. Definitions. One class may be held by several registries: each is
    // deleted once.
    std::unordered_set<INode*> gone;
    auto drop = [&](INode* n) {
        if (n && gone.insert(n).second)
            delete n;
    };
    for (ExtensionDef* e : tocleanupext())
        drop(e);
    tocleanupext().clear();
    for (ClassDef* c : tocleanup())
        drop(c);
    tocleanup().clear();
    for (auto& e : bpInternalClasses())
        drop(e.second);
    bpInternalClasses().clear();
    for (auto& e : bpInternalTypes())
        drop(e.second);
    bpInternalTypes().clear();
    for (auto& e : bpGlobalEnums())
        drop(e.second);
    bpGlobalEnums().clear();
    for (auto& e : bpBlocksClasses())
        drop(e.second);
    bpBlocksClasses().clear();
    for (auto& e : bpGlobals()) {
        if (!e.second)
            continue;
        delete e.second->type;
        delete e.second;
    }
    bpGlobals().clear();
    drop(type_nil.classDef);
    // The presets and published tables named deleted classes.
    for (bpType* t : {&type_nil, &type_wstring, &type_string, &type_bool, &type_int, &type_byte, &type_char,
                      &type_float, &type_enum, &type_double, &type_long, &type_ptr, &type_nil_struct})
        t->classDef = nullptr;
    for (void*** p : {&varr_addr_int, &varr_addr_char_int, &varr_addr_byte, &varr_addr_string, &varr_addr_wstring,
                      &varr_addr_float, &varr_addr_bool, &varr_addr_TSprite, &varr_addr_wxPoint,
                      &varr_addr_TTextLanguage, &varr_addr_wxRect, &varr_addr_wxFileName, &varr_addr_zbobject})
        *p = nullptr;
    // 9. The kit with its code, the thunks and the table of compiled functions.
    ZbReleaseCodeGenerator();
    gArrayClassMaker = nullptr;
    ZbForgetZorbelLoad();
    if (started) {
        TDataHooks& hooks = brnDataHooks();
        hooks.structRefHandler = nullptr;
        hooks.structDerefHandler = nullptr;
        hooks.structDerefZbObject = nullptr;
        hooks.zbObjectLeavesGame = nullptr;
        started = false;
    }
}
