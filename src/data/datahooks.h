// The narrow doors through which the data model reaches the layers above it
// (the Lua binding, the typed-script runtime, the XML-name registry). The data
// model is built and tested before those layers exist, so each door is a
// function pointer that the higher layer installs at start-up; with nothing
// installed every call does nothing (or answers a neutral value).
#pragma once

#include <csetjmp>

#include "base/wxstring.h"

class TId;
class TBrennacObject;
class TEventHandlerInterface;
class BrnObj;

struct TDataHooks {
    // Releases the Lua registry reference of an object's script-side table and
    // forgets its cached link-list tables.
    void (*luaObjectUnref)(const TId& id, int reference) = nullptr;
    // Forgets the cached script-side table of one link-list field (-1: all
    // fields of the object; id (-1,-1): the whole cache).
    void (*unrefLuaFieldsCache)(const TId& id, int field) = nullptr;
    // A strong typed-script reference to a protected handler (a script object).
    void (*structRefHandler)(TEventHandlerInterface* handler) = nullptr;
    void (*structDerefHandler)(TEventHandlerInterface* handler) = nullptr;
    // Drops the strong reference a data object holds on its typed-script wrapper.
    void (*structDerefZbObject)(BrnObj* object) = nullptr;
    // The object left the game: its typed-script wrapper lets go of it, so
    // that the two no longer hold each other (the object keeps its reference
    // to the wrapper until its end).
    void (*zbObjectLeavesGame)(BrnObj* object) = nullptr;
    // The XML name registered under an id; empty when unknown.
    wxString (*xmlName)(int id) = nullptr;
    // Frees the XML-name registry at process shutdown.
    void (*xmlNamesCleanUp)() = nullptr;
};

// The installed hooks. Higher layers fill the members they serve. All null
// until then (constant-initialised, so usable from any static constructor).
inline TDataHooks g_brnDataHooks;
inline TDataHooks& brnDataHooks() { return g_brnDataHooks; }

// Convenience calls that tolerate a missing hook; inline, as loads call some
// of them for every value they read.
void LuaObjectUnref(const TId& id, int reference);
inline void UnrefLuaFieldsCache(const TId& id, int field) {
    if (auto fn = g_brnDataHooks.unrefLuaFieldsCache)
        fn(id, field);
}
void StructRefHandler(TEventHandlerInterface* handler);
void StructDerefHandler(TEventHandlerInterface* handler);
void StructDerefZbObject(BrnObj* object);
void ZbObjectLeavesGame(BrnObj* object);
wxString brnXmlName(int id);

// The typed-script error trap. A protected call raises the index by one,
// saves a jump context in the slot of the new index and makes the call; a
// script error jumps back to the slot of the current index. The slots are a
// fixed array: a call that would need an eleventh is refused.
namespace zbtrap {
constexpr int kExecutionContextSlots = 10;
extern std::jmp_buf _executionContext[kExecutionContextSlots];
extern int _executionContextIndex;
extern void* _stacktop;

// Jumps back to the innermost protected call. Only valid while one is active
// (index >= 0); otherwise it logs and returns.
void RaiseScriptError();
}  // namespace zbtrap

// Calls handler->OnEvent(field, object) inside the error trap. Returns false
// when the call was refused (no free slot) or ended in a script error.
bool brnProtectedOnEvent(TEventHandlerInterface* handler, int field, TBrennacObject* object);
