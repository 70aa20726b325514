// Event handlers, object lists and the small natives of the runtime library.

#include "zorbel/runtime/ZorbelHandlers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "base/wxstring.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbNodes.h"

// Keeps lists of closures and of script objects as vectors of bare pointers, in which an entry
// added here owns one counted reference. A handler or list value is only a pointer to such a
// vector, so copies share it and copying touches no counts. Calls go through CallAll, which runs a
// referenced snapshot with each closure under the trap, so that references are given back before a
// failure travels on. The main-loop and hook lists are made on first use and later emptied, not
// freed. The remaining natives are small helpers for strings, enums, files and counts.
std::vector<void*>* gZbUpdateScopes = nullptr;

namespace {

// Closure objects: table, count word, then the first captured value.
struct Closure : Struct {
    void* first;
};

void RefClosure(void* c) {
    if (c)
        static_cast<Struct*>(c)->count += 1;
}

// Reads the entry just before slot 0 of the table, which serves as the identity of the closure's
// function. A null object or a null table gives null.
const void* LocatorOf(void* object) {
    auto* s = static_cast<Struct*>(object);
    return s && s->vtable ? s->vtable[-1] : nullptr;
}

// Compares by function and first captured value, not by address, so a new closure object built for
// -= still finds the one that += stored. Later captures are not looked at.
bool SameClosure(void* a, void* b) {
    return a && b && LocatorOf(a) == LocatorOf(b) && static_cast<Closure*>(a)->first == static_cast<Closure*>(b)->first;
}

// One call of a snapshot: the closure and the arguments of its slot 2.
struct Invocation {
    // Borrowed: the reference CallAll took for its snapshot keeps the closure alive during the
    // call.
    void* closure;
    int arity;
    int32_t a, b;
};

// Has the one-pointer shape ZbTrappedCall takes, so the arguments travel in the record. The cast
// must match the compiled signature: the closure first, then as many integers as the arity says.
void Invoke(void* context) {
    auto* call = static_cast<Invocation*>(context);
    void* fn = static_cast<Struct*>(call->closure)->vtable[2];
    switch (call->arity) {
    case 0: reinterpret_cast<void (*)(void*)>(fn)(call->closure); break;
    case 1: reinterpret_cast<void (*)(void*, int32_t)>(fn)(call->closure, call->a); break;
    default: reinterpret_cast<void (*)(void*, int32_t, int32_t)>(fn)(call->closure, call->a, call->b); break;
    }
}

// The snapshot (a vector) and the references it holds are released whatever
// the closures do, then a failure goes on to the caller's trap.
void CallAll(ZBEventHandler* h, int arity, int32_t a, int32_t b) {
    // A handler value may carry no list, as BrnObjGetOnUpdate gives before gZbUpdateScopes is set;
    // calling it does nothing, whereas AddAssign fails on it.
    if (!h || !h->list || h->list->empty())
        return;
    // Closures may use += or -= on this very handler while it runs, which would invalidate
    // iterators into the live list.
    std::vector<void*> snapshot = ZbNoThrow([&] { return *h->list; });
    for (void* c : snapshot)
        RefClosure(c);
    ZbTrapResult result = ZbTrapResult::Done;
    for (void* c : snapshot) {
        if (result != ZbTrapResult::Done)
            break;
        // Looks the entry up in the live list again. With A and B listed, if A removes B, B is
        // skipped; a closure added by A is not in the snapshot and first runs at the next call.
        if (!c || std::find(h->list->begin(), h->list->end(), c) == h->list->end())
            continue;
        Invocation call{c, arity, a, b};
        result = ZbTrappedCall(&Invoke, &call);
    }
    for (void* c : snapshot)
        ScopeFuncDeref(c);
    // Storage is given back by hand before ZbReraise, so nothing depends on this function's own
    // destructors running after a failure.
    snapshot.clear();
    snapshot.shrink_to_fit();
    if (result == ZbTrapResult::Failed)
        ZbReraise();
}

// Returns the pointer by reference so that BrnMainLoop can fill it, while ZbReleaseHandlerLists
// can look at it without creating a list.
std::vector<void*>*& MainLoopList() {
    static std::vector<void*>* list = nullptr;
    return list;
}
std::vector<void*>*& IIEventList() {
    static std::vector<void*>* list = nullptr;
    return list;
}

}  // namespace

void ZBEventHandler::Cleanup(ZBEventHandler*) {}
void ZBEventHandler::Assign(ZBEventHandler* dst, const ZBEventHandler* src) {
    if (dst && src)
        dst->list = src->list;
}
void ZBEventHandler::Clone(ZBEventHandler* dst, const ZBEventHandler* src) { Assign(dst, src); }

void ZBEventHandler::AddAssign(ZBEventHandler* h, void* closure) {
    return ZbNoThrow([&] {
        // The list is checked before the closure: a missing list fails even for a null closure,
        // which is otherwise ignored.
        if (!h || !h->list)
            jit_nullcheck_fail();
        if (!closure)
            return;
        RefClosure(closure);
        h->list->push_back(closure);
    });
}

void ZBEventHandler::SubAssign(ZBEventHandler* h, void* closure) {
    return ZbNoThrow([&] {
        if (!h || !h->list || !closure)
            return;
        std::vector<void*> removed;
        auto& l = *h->list;
        // Matches are collected inside the predicate, which runs once per element, because the
        // elements std::remove_if leaves past its returned position have unspecified values.
        auto keep = std::remove_if(l.begin(), l.end(), [&](void* c) {
            if (!SameClosure(c, closure))
                return false;
            removed.push_back(c);
            return true;
        });
        l.erase(keep, l.end());
        // Released once the list is consistent: a destructor may read it.
        for (void* c : removed)
            ScopeFuncDeref(c);
    });
}

void ZBEventHandler::Call(ZBEventHandler* h) { CallAll(h, 0, 0, 0); }
void ZBEventHandler::Call_1(ZBEventHandler* h, int32_t a) { CallAll(h, 1, a, 0); }
void ZBEventHandler::Call_2(ZBEventHandler* h, int32_t a, int32_t b) { CallAll(h, 2, a, b); }

void StructList::Assign(StructList* dst, const StructList* src) {
    if (dst && src)
        dst->list = src->list;
}
void StructList::Clone(StructList* dst, const StructList* src) { Assign(dst, src); }

void StructList::AddAssign(StructList* l, void* object) {
    return ZbNoThrow([&] {
        if (!l || !l->list)
            jit_nullcheck_fail();
        if (!object)
            return;
        StructRef(object);
        l->list->push_back(object);
    });
}

void StructList::SubAssign(StructList* l, void* object) {
    return ZbNoThrow([&] {
        if (!l || !l->list || !object)
            return;
        auto& v = *l->list;
        // Counted before the erase, since each entry owns a reference. Removing x from x, y, x
        // gives n = 2, leaves y and releases x twice.
        const auto n = std::count(v.begin(), v.end(), object);
        v.erase(std::remove(v.begin(), v.end(), object), v.end());
        for (long i = 0; i < n; ++i)
            StructDeref(object);
    });
}

ZBEventHandler BrnMainLoop() {
    if (!MainLoopList())
        MainLoopList() = new std::vector<void*>();
    return ZBEventHandler{MainLoopList()};
}

ZBEventHandler BrnIIEvent() {
    if (!IIEventList())
        IIEventList() = new std::vector<void*>();
    return ZBEventHandler{IIEventList()};
}

ZBEventHandler BrnObjGetOnUpdate() { return ZBEventHandler{gZbUpdateScopes}; }

std::vector<void*>& TextTextHooks() {
    static auto* hooks = new std::vector<void*>();
    return *hooks;
}
std::vector<void*>& TextRenderHooks() {
    static auto* hooks = new std::vector<void*>();
    return *hooks;
}
std::vector<void*>* GetTextTextHookList() { return &TextTextHooks(); }
std::vector<void*>* GetTextRenderHookList() { return &TextRenderHooks(); }
void GameTextTextHook(StructList* result) { result->list = &TextTextHooks(); }
void GameTextRenderHook(StructList* result) { result->list = &TextRenderHooks(); }
void GameSetTextHookList(const StructList*) {}

void ZbReleaseHandlerLists() {
    // The engine may still look at the hook lists: they are emptied before
    // their objects go, so none of it sees a released object.
    for (auto* list : {&TextRenderHooks(), &TextTextHooks()}) {
        std::vector<void*> held;
        held.swap(*list);
        for (void* o : held)
            StructDeref(o);
    }
    for (auto* list : {MainLoopList(), IIEventList()}) {
        if (!list)
            continue;
        std::vector<void*> held;
        held.swap(*list);
        for (void* c : held)
            ScopeFuncDeref(c);
    }
}

// ---------------------------------------------------------------------------
// Small natives

[[gnu::noinline]] void DebugStack(zb_string* result) {
    ZB_STACK_FROM_CALLER;
    zb_string::Init(result);
    result->Set(stackwalk());
}

void s_PrintString(const std::string& text) { BRN_LOG(wxLOG_Info, L"%s", text.c_str()); }

// Takes the first value whose name matches exactly. A null enum and an unknown name both give -1,
// so callers cannot tell them from a member whose value is -1.
int32_t enumParse(const zb_string& text, EnumDef* e) {
    if (!e)
        return -1;
    for (const EnumValue& v : e->values)
        if (v.name == text.View())
            return v.value;
    return -1;
}

// A null path or a file that cannot be opened is passed over silently. Empty text still opens the
// file for writing, which leaves it empty.
void file_put_contents(const char* path, const std::string& text) {
    if (!path)
        return;
    wxString wide;
    toUTF(&wide, path);
    wxFile file;
    if (!file.Open(wide, "wb"))
        return;
    if (!text.empty())
        file.Write(text.data(), text.size());
    file.Close();
}

void PtrAssign(void*& dst, void*& src) { dst = src; }
void* PtrClone(void*& p) { return p; }
void* make_closure(void*) { return nullptr; }

void zb_int::ToString_1(zb_string* result, int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room. std::to_chars writes no terminator; the length comes from the end pointer.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    zb_string::Init(result);
    result->Set(std::string_view(text, static_cast<size_t>(end - text)));
}

uint32_t zb_object::Refcount(void* self) {
    if (!self)
        jit_nullcheck_fail();
    return static_cast<uint32_t>(CompleteObject(self)->count);
}

void Assert(bool) {}
