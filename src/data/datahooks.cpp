/*
 * Passes calls from the data model to the installed hooks and runs event handlers so that a script
 * error ends only the innermost protected call. Each forwarder reads its hook once and, while that
 * is null, does nothing or returns empty text. The trap state (jump contexts, index, stack top) is
 * global, so nested calls have to restore it in reverse order, which brnProtectedOnEvent does both
 * after a normal return and after a jump.
 */
#include "data/datahooks.h"

#include "base/wxlog.h"
#include "data/brennacobject.h"

void LuaObjectUnref(const TId& id, int reference) {
    if (auto fn = brnDataHooks().luaObjectUnref)
        fn(id, reference);
}

void StructRefHandler(TEventHandlerInterface* handler) {
    if (auto fn = brnDataHooks().structRefHandler)
        fn(handler);
}

void StructDerefHandler(TEventHandlerInterface* handler) {
    if (auto fn = brnDataHooks().structDerefHandler)
        fn(handler);
}

void StructDerefZbObject(BrnObj* object) {
    if (auto fn = brnDataHooks().structDerefZbObject)
        fn(object);
}

void ZbObjectLeavesGame(BrnObj* object) {
    if (auto fn = brnDataHooks().zbObjectLeavesGame)
        fn(object);
}

wxString brnXmlName(int id) {
    if (auto fn = brnDataHooks().xmlName)
        return fn(id);
    return wxString();
}

namespace zbtrap {
std::jmp_buf _executionContext[kExecutionContextSlots];
int _executionContextIndex = -1;
void* _stacktop = nullptr;

void RaiseScriptError() {
    int slot = _executionContextIndex;
    if (slot < 0 || slot >= kExecutionContextSlots) {
        BRN_LOG(0, L"script error outside a protected call (trap index %d)", slot);
        return;
    }
    std::longjmp(_executionContext[slot], 1);
}
}  // namespace zbtrap

// Holds no object with a destructor between setjmp and the call: a script
// error comes back here through longjmp.
bool brnProtectedOnEvent(TEventHandlerInterface* handler, int field, TBrennacObject* object) {
    using namespace zbtrap;
    const int slot = _executionContextIndex + 1;
    if (slot < 0 || slot >= kExecutionContextSlots) {
        BRN_LOG(0, L"protected call refused: %d nested script calls already running", kExecutionContextSlots);
        return false;
    }
    void* const savedTop = _stacktop;
    volatile char marker = 0;
    _stacktop = const_cast<char*>(&marker);
    _executionContextIndex = slot;
    volatile bool ok = true;
    if (setjmp(_executionContext[slot]) == 0)
        handler->OnEvent(field, object);
    else
        ok = false;
    // Reached after a plain return and after a longjmp. Neither slot nor savedTop changes after
    // setjmp, so both still hold their values; an outermost call used slot 0 and puts the index
    // back to -1.
    _executionContextIndex = slot - 1;
    _stacktop = savedTop;
    return ok;
}
