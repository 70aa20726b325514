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

// Blocks up to this size come from the pool.
constexpr size_t kSmallObjectBytes = 64;

void* zbAllocObject(size_t size) {
    if (size < sizeof(Struct))
        size = sizeof(Struct);
    if (size > kSmallObjectBytes)
        return std::calloc(1, size);
    // Whole size classes, each zeroed by stores of a known length.
    void* p = nullptr;
    if (size <= 16) {
        if ((p = ZbStringBufferAlloc(16)))
            std::memset(p, 0, 16);
    } else if (size <= 32) {
        if ((p = ZbStringBufferAlloc(32)))
            std::memset(p, 0, 32);
    } else if ((p = ZbStringBufferAlloc(64))) {
        std::memset(p, 0, 64);
    }
    return p;
}

void zbFreeObject(void* p) { ZbStringBufferFree(p); }

void* zbResizeObject(void* p, size_t size) {
    if (size < sizeof(Struct))
        size = sizeof(Struct);
    const size_t room = ZbStringBufferRoom(p);
    if (room == 0)
        return std::realloc(p, size);
    if (size <= room)
        return p;
    void* grown = std::malloc(size);
    if (!grown)
        return nullptr;
    std::memcpy(grown, p, room);
    ZbStringBufferFree(p);
    return grown;
}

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

char* zb_string::NewBytes(size_t room) {
    if (room > (size_t(1) << 40))
        return nullptr;
    char* block = ZbStringBufferAlloc(room + sizeof(ZbStringHead));
    if (!block)
        return nullptr;
    auto* head = reinterpret_cast<ZbStringHead*>(block);
    head->holders = 1;
    head->hash = 0;
    return block + sizeof(ZbStringHead);
}

void zb_string::ReleaseBytes(char* bytes) {
    if (!bytes)
        return;
    ZbStringHead* head = Head(bytes);
    if ((head->holders & kStringHolders) > 1) {
        head->holders -= 1;
        return;
    }
    ZbStringBufferFree(head);
}

bool zb_string::Writable(size_t room, bool grow) {
    if (data) {
        ZbStringHead* head = Head(data);
        if ((head->holders & kStringHolders) == 1 && room <= capacity) {
            head->holders &= ~kStringHashKnown;
            return true;
        }
    }
    size_t made = room;
    if (grow && room > capacity) {
        made = capacity ? static_cast<size_t>(capacity) * 2 : 16;
        if (made < room)
            made = room;
    } else if (room < capacity) {
        made = static_cast<size_t>(capacity);  // shared bytes: the copy keeps the room
    }
    char* bytes = NewBytes(made);
    if (!bytes)
        return false;
    if (size)
        std::memcpy(bytes, data, static_cast<size_t>(size));
    bytes[size] = 0;
    ReleaseBytes(data);
    data = bytes;
    capacity = made;
    return true;
}

// A variant of the one-at-a-time hash with a 64-bit accumulator, over the
// bytes up to the first NUL.
int32_t zb_string::Hash() const {
    if (!data || !size)
        return 0;
    ZbStringHead* head = Head(data);
    if (head->holders & kStringHashKnown)
        return head->hash;
    uint64_t h = 0;
    for (uint64_t i = 0; i < size && data[i]; ++i) {
        h += static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(data[i])));
        h += h << 10;
        h ^= h >> 6;
    }
    h *= 9;
    uint32_t r = static_cast<uint32_t>(h ^ (h >> 11));
    r += r << 15;
    if (!(head->holders & kStringPinned)) {
        head->hash = static_cast<int32_t>(r);
        head->holders |= kStringHashKnown;
    }
    return static_cast<int32_t>(r);
}

void zb_string::Set(std::string_view text) {
    const size_t room = text.size() + 1;
    const bool alone = data && (Head(data)->holders & kStringHolders) == 1;
    if (alone && room <= capacity) {
        Head(data)->holders &= ~kStringHashKnown;
        if (!text.empty())
            std::memmove(data, text.data(), text.size());
    } else {
        // The text may lie in the old bytes: copied before they go.
        char* bytes = NewBytes(room);
        if (!bytes) {
            wxLog::log(wxLOG_Error, L"out of memory for a script string");
            return;
        }
        if (!text.empty())
            std::memcpy(bytes, text.data(), text.size());
        ReleaseBytes(data);
        data = bytes;
        capacity = room;
    }
    data[text.size()] = 0;
    size = text.size();
}

void zb_string::Init(void* s) {
    if (s)
        std::memset(s, 0, sizeof(zb_string));
}

// Lets go of the bytes; the value is left empty, so a second clean-up is harmless.
void zb_string::CleanUp(void* s) {
    auto* str = static_cast<zb_string*>(s);
    ReleaseBytes(str->data);
    str->data = nullptr;
    str->size = 0;
    str->capacity = 0;
}

void zb_string::Share(void* to, const void* from) {
    auto* t = static_cast<zb_string*>(to);
    const auto* f = static_cast<const zb_string*>(from);
    if (!f || !f->data) {
        Init(t);
        return;
    }
    ZbStringHead* head = Head(f->data);
    if ((head->holders & kStringPinned) || (head->holders & kStringHolders) == kStringHolders) {
        // Bytes whose address went out, or held by as many as the count
        // holds: this copy gets bytes of its own.
        Init(t);
        t->Set(f->View());
        return;
    }
    head->holders += 1;
    *t = *f;
}

void zb_string::Assign(void* to, const void* from) {
    auto* t = static_cast<zb_string*>(to);
    const auto* f = static_cast<const zb_string*>(from);
    if (t == f)
        return;
    if (f && t->data == f->data && t->size == f->size)
        return;  // the same bytes already
    char* old = t->data;
    Share(t, f);
    ReleaseBytes(old);
}
