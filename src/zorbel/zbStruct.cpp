#include "zorbel/zbStruct.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/wxlog.h"
#include "base/wxstring.h"
#include "zorbel/runtime/ZorbelRuntime.h"

namespace {

using Destructor = void (*)(void*);

void RunDestructor(Struct* c) {
    if (c->vtable && c->vtable[0])
        reinterpret_cast<Destructor>(c->vtable[0])(c);
}

// A strong count past 16 bits would wrap into the weak count and destroy a
// live object later: the script stops instead.
[[noreturn]] void CountOverflow() { jit_fail("script object has too many references"); }

void AddStrong(Struct* c) {
    if ((c->count & kStrongMask) == kStrongMask)
        CountOverflow();
    c->count += 1;
}

void ReleaseStrong(Struct* c) {
    uint64_t w = c->count;
    c->count = w - 1;
    if (((w - 1) & kStrongMask) != 0)
        return;
    // Hold one reference while the destructor runs, so that an object releasing
    // itself there is not destroyed twice.
    c->count = w;
    RunDestructor(c);
    c->count -= 1;
    if (c->count == 0)
        zbFreeObject(c);
}

// The object a pointer into it belongs to. Kept here, inline, for the
// counting routines below: they run for every reference scripts take.
inline Struct* Complete(void* p) {
    auto* s = static_cast<Struct*>(p);
    if (!s->vtable)
        return s;
    auto* loc = static_cast<const CompleteObjectLocator*>(s->vtable[-1]);
    if (!loc || loc->signature == kNativeTableMark)
        return s;
    return reinterpret_cast<Struct*>(static_cast<char*>(p) - loc->subObjectOffset);
}

void ReleaseWeak(Struct* c) {
    c->count -= kWeakUnit;
    if (c->count == 0)
        zbFreeObject(c);
}

}  // namespace

void* zbAllocObject(size_t size) { return std::calloc(1, size < sizeof(Struct) ? sizeof(Struct) : size); }
void zbFreeObject(void* p) { std::free(p); }
void* zbResizeObject(void* p, size_t size) { return std::realloc(p, size < sizeof(Struct) ? sizeof(Struct) : size); }

Struct* CompleteObject(void* p) { return Complete(p); }

extern "C" {

void StructRef(void* p) {
    if (p)
        AddStrong(Complete(p));
}

void StructDeref(void* p) {
    if (p)
        ReleaseStrong(Complete(p));
}

void StructWeakRef(void* p) {
    if (p)
        Complete(p)->count += kWeakUnit;
}

void StructWeakDeref(void* p) {
    if (p)
        ReleaseWeak(Complete(p));
}

// Store, then add, then release: assigning the held object again is safe.
void ObjectAssign(void** slot, void* p) {
    void* old = *slot;
    *slot = p;
    if (p)
        AddStrong(Complete(p));
    if (old)
        ReleaseStrong(Complete(old));
}

void ObjectAssignWeak(void** slot, void* p) {
    void* old = *slot;
    *slot = p;
    if (p)
        Complete(p)->count += kWeakUnit;
    if (old)
        ReleaseWeak(Complete(old));
}

void PObjectAssign(void** slot, void* p) { *slot = p; }

void ScopeFuncDeref(void* scope) {
    if (!scope)
        return;
    auto* s = static_cast<Struct*>(scope);
    s->count -= 1;
    if (s->count != 0)
        return;
    RunDestructor(s);
    zbFreeObject(s);
}

}  // extern "C"

void zb_string::Set(std::string_view text) {
    if (text.size() + 1 > capacity) {
        char* grown = ZbStringBufferAlloc(text.size() + 1);
        if (!grown) {
            wxLog::log(wxLOG_Error, L"out of memory for a script string");
            return;
        }
        ZbStringBufferFree(data);
        data = grown;
        capacity = text.size() + 1;
    }
    if (!text.empty())
        std::memcpy(data, text.data(), text.size());
    data[text.size()] = 0;
    size = text.size();
}

void zb_string::Init(void* s) {
    if (s)
        std::memset(s, 0, sizeof(zb_string));
}

// Frees the buffer; the value is left empty, so a second clean-up is harmless.
void zb_string::CleanUp(void* s) {
    auto* str = static_cast<zb_string*>(s);
    ZbStringBufferFree(str->data);
    str->data = nullptr;
    str->size = 0;
    str->capacity = 0;
}
