#pragma once
// Helpers of the runtime tests: code run under the trap, counted test
// objects with a table of their own, and arrays of the published classes.

#include <cstring>
#include <functional>
#include <string>

#include "testutil/capturedlog.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbStruct.h"

namespace zbrt {

// Runs `body` under the trap: true when it returned, false after a failure.
inline bool Trapped(const std::function<void()>& body) {
    static const std::function<void()>* current = nullptr;
    const std::function<void()>* saved = current;
    current = &body;
    const uint64_t r = safe_exec(reinterpret_cast<void*>(+[]() -> void* {
        (*current)();
        return reinterpret_cast<void*>(1);
    }));
    current = saved;
    return r == 1;
}

// The log from here on; a report identical to the last one of an earlier
// test is written again (its repetition count ends first).
struct TrapLog : CapturedLog {
    TrapLog() { ZbFlushRepeatedReport(); }
};

// A counted object whose destruction is counted.
struct Probe : Struct {
    int id;
    static int& Destroyed() {
        static int n = 0;
        return n;
    }
    static void Destroy(void*) { ++Destroyed(); }
    static void** Table() {
        static CompleteObjectLocator locator = [] {
            CompleteObjectLocator l;
            l.signature = kNativeTableMark;
            l.nativeSlots = 2;
            return l;
        }();
        static NativeTable<2> table{&locator, {reinterpret_cast<void*>(&Destroy), nullptr}};
        return table.Table();
    }
    static Probe* Make(int id) {
        auto* p = static_cast<Probe*>(zbAllocObject(sizeof(Probe)));
        p->vtable = Table();
        p->count = 1;
        p->id = id;
        return p;
    }
    uint64_t Strong() const { return count & kStrongMask; }
};

// The runtime's arrays with the stand-in classes of the basic types.
inline void EnsureArrays() {
    static bool done = [] {
        ZbRegisterStandInRuntime();
        ZbInstallArrayClasses();
        return true;
    }();
    (void)done;
}

inline ClassDef* ArrayClassOf(bpType element) {
    EnsureArrays();
    VariablesStack stack;
    stack.builtinMode = true;
    if (element.kind == bpObject && !element.classDef) {
        ClassDef* c = nullptr;
        bpInternalClasses().get(element.name, &c);
        element.classDef = c;
    }
    return ZbInstantiateArrayType(element, &stack);
}

inline bpType ObjectType() { return bpType(pnObject, false); }

inline varr* NewArray(ClassDef* c, int64_t n) { return ZbNewArray(c->vtables[0], n); }

template <class T>
T& At(varr* a, int64_t i) {
    return reinterpret_cast<T*>(a->Elements())[i];
}

}  // namespace zbrt
