#pragma once
// Script arrays: one block of header and inline elements, the array class of
// each element type, the element handling of clear, copy, slice and
// destruction, and the enumerators that foreach loops use.

#include <cstdint>

#include "zorbel/zbNodes.h"
#include "zorbel/zbStruct.h"
#include "zorbel/zbTypes.h"

class ClassDef;

// A script array: table pointer, count word, length, then the elements.
struct varr : Struct {
    int64_t length;
    uint8_t* Elements() { return reinterpret_cast<uint8_t*>(this) + sizeof(varr); }
};
static_assert(sizeof(varr) == 24, "elements start 24 bytes into an array");

// Arrays past this many bytes are refused as a range error, as generated code
// refuses them.
constexpr int64_t kZbArrayBytesLimit = int64_t(1) << 30;

// Range (zbNodes.h): start, end, step, form (0 inclusive end, 1 exclusive).
static_assert(sizeof(Range) == 16, "ranges are 16 bytes");
// The value of an open end.
constexpr int32_t kRangeOpen = INT32_MIN;

// Published tables of the array classes natives build (null until the class
// of that element type exists).
extern void** varr_addr_int;
extern void** varr_addr_char_int;
extern void** varr_addr_byte;
extern void** varr_addr_string;
extern void** varr_addr_wstring;
extern void** varr_addr_float;
extern void** varr_addr_bool;
extern void** varr_addr_TSprite;
extern void** varr_addr_wxPoint;
extern void** varr_addr_TTextLanguage;
extern void** varr_addr_wxRect;
extern void** varr_addr_wxFileName;
extern void** varr_addr_zbobject;

// Creates (once) or finds the array class of an element type; installed as
// the compiler's array-class maker by ZbInstallArrayClasses.
ClassDef* ZbInstantiateArrayType(const bpType& element, VariablesStack* scope);
void ZbInstallArrayClasses();

// A new array of an array class's table with n zeroed elements and count 1.
// A negative n or a block past kZbArrayBytesLimit fails the range check
// before allocating; no memory fails with "out of memory". Script errors
// leave through the trap, so callers hold nothing that needs releasing.
varr* ZbNewArray(void** table, int64_t n);
// The same without the failure: null for a bad length, no table or no
// memory (for natives that must release what they hold first).
varr* ZbTryNewArray(void** table, int64_t n);

// The element handling of an array's class.
enum class ZbElementKind : uint8_t { Plain, Counted, Closure, Value };
struct ZbElementOps {
    ZbElementKind kind = ZbElementKind::Plain;
    int32_t size = 0;
    void (*cleanUp)(void*) = nullptr;
    void (*init)(void*) = nullptr;
    void (*assign)(void* to, const void* from) = nullptr;
    void (*clone)(void* to, const void* from) = nullptr;
};
// From the array's table: its class's element type. Null-safe (plain, 0).
ZbElementOps ZbArrayElementOps(const varr* a);
ClassDef* ZbArrayClass(const varr* a);

// The storage in *slot (a list's) made `length` cells long, holding its
// first `used` elements. Out of an array nothing else holds they are moved,
// the block resized where it lies; out of one held elsewhere they are
// copied into a new array, and the other holder keeps its cells. The slot
// holds the new storage before the old is let go. Fails as
// `new T[](length)` and Array.Copy do.
void ZbArrayRegrow(varr** slot, int64_t length, int64_t used);

// The built-in List's Capacity: its storage's length, and the setter that
// regrows the storage (bound to the class when its module loads).
int32_t ZbListCapacity(void* list);
void ZbListSetCapacity(void* list, int32_t capacity);
// The storage and count of a list that enumerates as the List itself does
// (a List, or a class made from one that does not override GetEnumerator);
// false, with nothing written, for any other object.
bool ZbListStorage(void* object, varr** array, int32_t* size);
// Binds the natives above, and string.Join's over any enumerable, in place
// of the built-in modules' script versions (once their modules have loaded).
void ZbBindLibraryNatives();

extern "C" {
void ArrayClear(varr* a, int start, int n);
void ArrayCopy(varr* src, int srcStart, varr* dst, int dstStart, int n);
varr* ArrayRange(varr* a, Range& r);
void DestructArray(varr* a);
// The enumerator of foreach over an array (count 1, holding the array).
void* arrayEnumerator(varr* a);
}

// Enumerators: slots 0 destructor, 1 deleting destructor, 2 MoveNext,
// 3 Reset, 4 Current. Each holds one reference to its array, whose length
// never changes: the elements and their count are kept at hand.
struct ZbArrayEnumerator : Struct {
    varr* array;
    int32_t index;
    int32_t elementSize;                        // EnumeratorStackStruct only
    void (*clone)(void* to, const void* from);  // EnumeratorStackStruct only
    uint8_t* elements;                          // the array's elements
    int32_t length;                             // the array's length
    void** wholeTable;                          // EnumeratorObject: a table last met on a complete object
};
// The tables of the enumerator kinds, for tests and the class registration.
void** ZbEnumeratorTableInt();
void** ZbEnumeratorTableFloat();
void** ZbEnumeratorTableDouble();
void** ZbEnumeratorTableLong();
void** ZbEnumeratorTablePointer();
void** ZbEnumeratorTableByte();
void** ZbEnumeratorTableObject();
void** ZbEnumeratorTableStackStruct();
