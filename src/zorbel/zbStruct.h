#pragma once
// The header of every counted script object, the record before slot 0 of
// every function table, script strings, and the counting operations that
// compiled code calls by name.

#include <cstddef>
#include <cstdint>
#include <string_view>

class wxString;

class ClassDef;
struct TypeDescriptor;
struct HierarchyDescriptor;

// A counted object: table pointer, then the count word (bits 0-15 strong,
// bits 16-63 weak), then the fields.
struct Struct {
    void** vtable;
    uint64_t count;
};
static_assert(sizeof(Struct) == 16, "the object header is 16 bytes");

constexpr uint64_t kStrongMask = 0xFFFF;
constexpr uint64_t kWeakUnit = 0x10000;

// Reached through the word before slot 0 of a table. A table of a natively
// implemented class is marked so; its pointer is always the complete object.
struct CompleteObjectLocator {
    uint32_t signature = 0;    // kNativeTableMark for native tables
    uint32_t nativeSlots = 0;  // native tables: number of slots after slot -1
    uint32_t reserved = 0;
    uint32_t subObjectOffset = 0;  // byte 12: offset of the sub-object the table belongs to
    uint32_t reserved2 = 0;
    TypeDescriptor* typeDescriptor = nullptr;
    HierarchyDescriptor* hierarchy = nullptr;
    int32_t tableIndex = 0;
    ClassDef* classDef = nullptr;
};
static_assert(offsetof(CompleteObjectLocator, subObjectOffset) == 12, "read by generated code");
constexpr uint32_t kNativeTableMark = 0x4E415456;  // "NATV"

// The run-time type records of a class, reached from its locators. Casts
// compare classes by name text, so records of one class made twice agree.
struct TypeDescriptor {
    void** table = nullptr;  // the main table
    uintptr_t reserved = 0;
    const char* name = nullptr;
};

struct BaseDescriptor {
    TypeDescriptor* type = nullptr;
    int32_t containedBases = 0;  // how many following entries lie inside this base
    int32_t memberOffset = 0;
    int32_t vbaseOffset = -1;  // negative: no virtual-base table
    int32_t vbaseDisplacement = 0;
    int32_t attributes = 0;  // kBase... bits
    HierarchyDescriptor* hierarchy = nullptr;
};

constexpr int32_t kBaseNotVisible = 1;
constexpr int32_t kBaseAmbiguous = 2;
constexpr int32_t kBasePrivate = 4;
constexpr int32_t kBaseHasHierarchy = 0x40;

struct HierarchyDescriptor {
    int32_t signature = 0;
    int32_t attributes = 1;
    int32_t entryCount = 0;
    BaseDescriptor*** entries = nullptr;  // a one-word block holding the entry array
};

// A native table: the locator word, then its slots.
template <size_t N>
struct NativeTable {
    void* locator;
    void* slots[N];
    void** Table() { return slots; }
};

// Objects are allocated and freed through these, so every holder agrees.
// Small objects come from the pool of small blocks that string buffers come
// from, zeroed as calloc's are.
void* zbAllocObject(size_t size);
void zbFreeObject(void* p);
// The block moved or resized to `size` bytes, its bytes kept up to the smaller
// size (what lies past them is not zeroed); null, with `p` untouched, when
// there is no memory.
void* zbResizeObject(void* p, size_t size);

// The table of a native reference class: a native-table locator, then the
// destructor and the destructor that also frees the object.
template <void (*Destroy)(void*)>
void** NativeObjectTable() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = 2;
        return l;
    }();
    static void (*const destroyAndFree)(void*) = [](void* self) {
        Destroy(self);
        zbFreeObject(self);
    };
    static NativeTable<2> table{&locator, {reinterpret_cast<void*>(Destroy), reinterpret_cast<void*>(destroyAndFree)}};
    return table.Table();
}

// The start of the whole object a pointer (maybe to an interface sub-object) belongs to.
Struct* CompleteObject(void* p);

extern "C" {
void StructRef(void* p);
void StructDeref(void* p);
void StructWeakRef(void* p);
void StructWeakDeref(void* p);
void ObjectAssign(void** slot, void* p);
void ObjectAssignWeak(void** slot, void* p);
void PObjectAssign(void** slot, void* p);
void ScopeFuncDeref(void* scope);
// The address of the target class's sub-object in the object, or null.
void* brn__RTDynamicCast(void* object, int32_t ignored, void* source, void* target);
}

// The buffers of script strings: every byte-string buffer is taken with
// ZbStringBufferAlloc (null when there is no memory) and given back with
// ZbStringBufferFree, which also takes a malloc'd buffer.
char* ZbStringBufferAlloc(size_t bytes);
void ZbStringBufferFree(void* buffer);
// The bytes a buffer of the pool has room for; 0 for one of malloc's.
size_t ZbStringBufferRoom(const void* buffer);

// The head before a string's bytes in their buffer. Copying a string shares
// its bytes (the head counts the strings holding them); a string that changes
// its bytes while others hold them takes a copy of its own first. The hash is
// made once and kept until the bytes change. Counting is plain arithmetic:
// script values live on one thread.
struct ZbStringHead {
    uint32_t holders;  // kStringHolders bits: how many strings share the bytes; and the flags below
    int32_t hash;      // when kStringHashKnown is set
};
static_assert(sizeof(ZbStringHead) == 8, "the bytes follow the head at 8-byte alignment");
constexpr uint32_t kStringHolders = 0x3FFFFFFF;
// The bytes' address went out (IntPtr): they are never shared again, and
// their hash is not kept, since they may change behind the string's back.
constexpr uint32_t kStringPinned = 0x40000000;
constexpr uint32_t kStringHashKnown = 0x80000000;

// A script string: 24 bytes; all zero is a valid empty string.
struct zb_string {
    char* data;
    uint64_t size;
    uint64_t capacity;  // the bytes at data there is room for, the terminating NUL included

    std::string_view View() const { return data ? std::string_view(data, size) : std::string_view(); }
    static ZbStringHead* Head(const char* bytes) {
        return reinterpret_cast<ZbStringHead*>(const_cast<char*>(bytes) - sizeof(ZbStringHead));
    }
    // A new buffer with room for `room` bytes, held by one string; null when
    // there is no memory.
    static char* NewBytes(size_t room);
    // One holder lets go of the bytes; the last one frees them.
    static void ReleaseBytes(char* bytes);
    // The bytes made this string's alone, with room for at least `room`
    // bytes, ready to change in place (the kept hash is forgotten); a buffer
    // made for growth doubles. False, with the string unchanged, when there
    // is no memory.
    bool Writable(size_t room, bool grow);
    // The hash Array.GetHashCode gives, made once per buffer.
    int32_t Hash() const;
    void Set(std::string_view text);
    static void CleanUp(void* s);
    // Makes the storage an empty string (storage of generated code is not zeroed).
    static void Init(void* s);
    // Raw storage made a copy of `from`, sharing its bytes.
    static void Share(void* to, const void* from);
    // The string `to` made a copy of `from`, sharing its bytes.
    static void Assign(void* to, const void* from);
    // The natives string literals are built with: the first two make raw
    // storage a string, the others append to a string.
    static void InitChar(void* s, const char* text);
    static void AddAssignChar(void* s, const char* text);
    static void AddAssign(void* s, const void* other);
    // Appends n bytes of text.
    static void AddAssignText(void* s, const char* text, int64_t n);
    // Appends an int's decimal text, as "${i}" shows it.
    static void AddAssignInt(void* s, int32_t value);
};
static_assert(sizeof(zb_string) == 24, "strings are 24 bytes in objects");

// A script wide string: 24 bytes of 32-bit units (pointer, length,
// capacity); all zero is an empty string. The engine's wide text (wxString,
// larger on this platform) is converted where the two meet.
struct zb_wstring {
    char32_t* data;
    uint64_t size;
    uint64_t capacity;

    static constexpr size_t kSize = 24;
    static void Init(void* s);
    static void InitChar(void* s, const char* utf8);
    static void AddAssignChar(void* s, const char* utf8);
    static void AddAssign(void* s, const void* other);
    // Appends a byte string (UTF-8), as the text of an interpolated value.
    static void AddAssignString(void* s, const void* text);
    static void CleanUp(void* s);
    static void Assign(void* to, const void* from);
    static void Clone(void* to, const void* from);
    wxString ToWx() const;
};
static_assert(sizeof(zb_wstring) == zb_wstring::kSize, "wide strings are 24 bytes in objects");

// The root class "object"'s natives: identity comparisons and text (all
// accept null), and the reference count.
struct zb_object {
    static bool Eq(void* a, void* b);
    static bool Neq(void* a, void* b);
    // A string result: its storage comes first and is raw.
    static void ToString(zb_string* out, void* object);
    static uint32_t Refcount(void* self);
};
