#pragma once
// Type descriptors of the typed script language, interned names, and the
// process-wide registries and preset types the compiler reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/hashmap.h"

class ClassDef;
class EnumDef;
class INode;
class VariablesStack;
struct GlobalRef;
struct BoxSystem;

// The kind of a type. The numbers are stored in compiled code and tested by
// number, so they never change.
enum BlockParamType : uint8_t {
    bpNil = 0,      // no value ("void")
    bpFlowIn = 1,   // flow input of a visual block
    bpFlowOut = 2,  // flow output of a visual block
    bpAny = 3,
    bpBool = 4,
    bpInt = 5,
    bpChar = 6,
    bpFloat = 7,
    bpDouble = 8,
    bpLong = 9,
    bpEnum = 10,
    bpString = 11,
    bpObject = 12,  // counted object reference
    bpStruct = 13,  // struct value stored inline
    bpArray = 14,
    bpReserved = 15,
    bpFuncPtr = 16,
    bpMemFuncPtr = 17,
    bpFunc = 18,  // closure
    bpRange = 19,
    bpClass = 20,  // the class itself as a value
    bpPtr = 21,    // native pointer
    bpByte = 22,
    bpNoValue = 23,
};

// Preset name ids: fixed by the first TypeLookup of a run.
enum ePresetName : short {
    pnEmpty = 0,
    pnObject = 1,
    pnPObject = 2,
    pnNull = 3,
    pnRegex = 4,
    pnString = 5,
    pnWString = 6,
    pnActionParts = 7,
    pnSprite = 8,
    pnPoint = 9,
    pnText = 10,
    pnRect = 11,
    pnMap = 12,
    pnCoroutineVoid = 13,
    pnCoroutine = 14,
    pnMat3 = 15,
    pnMat4 = 16,
    pnVec2 = 17,
    pnVec3 = 18,
    pnVec4 = 19,
    pnPath = 20,
    pnColor = 21,
    pnDateTime = 22,
    pnEase = 23,
    pnEnumerable = 24,
    pnEnumerator = 25,
    pnThis = 26,
    pnDefault = 27,
    pnGetEnumerator = 28,
    pnIndex = 29,
    pnNewValue = 30,
    pnToString = 31,
    pnAssign = 32,
    pnClone = 33,
    pnNewindex = 34,
    pnMoveNext = 35,
    pnCurrent = 36,
    pnRefindex = 37,
    pnLen = 38,
    pnEq = 39,
    pnResume = 40,
    pnReset = 41,
    pnCurrentLower = 42,
    pnIntPtr = 43,
    pnState = 44,
    pnAudioSource = 45,
};
constexpr int kPresetNameCount = 46;

// Interns a name and gives its id (0 for the empty text). When the table is
// full (ids are 16-bit) the failure is logged and the result is -1.
short TypeLookup(std::string_view name);
// The text of an id; empty for a negative or unassigned id. Stays valid for
// the whole run.
const char* TypeName(int id);

// Numbers for the names the compiler generates ("_backing_%s_%x" and the
// like): one counter per run, so names never depend on memory addresses.
unsigned NextGeneratedNameNumber();

// Releases one stored value of a type in place.
using zbDeallocator = void (*)(void*);

struct bpType {
    BlockParamType kind = bpNil;
    bool isRef = false;
    short name = 0;
    std::vector<bpType> templateArgs;  // owned, deep-copied with the type
    ClassDef* classDef = nullptr;      // not owned; set by ResolveNames
    EnumDef* enumDef = nullptr;        // not owned

    constexpr bpType() = default;
    constexpr explicit bpType(BlockParamType k, bool ref = false) : kind(k), isRef(ref) {}
    bpType(BlockParamType k, const bpType& a) : kind(k) { templateArgs.push_back(a); }
    bpType(BlockParamType k, bpType&& a) : kind(k) { templateArgs.push_back(std::move(a)); }
    bpType(BlockParamType k, const bpType& a, const bpType& b) : kind(k) { templateArgs = {a, b}; }
    bpType(BlockParamType k, const bpType& a, const bpType& b, const bpType& c) : kind(k) { templateArgs = {a, b, c}; }
    // An object reference of that name.
    constexpr bpType(short nameId, bool ref) : kind(bpObject), isRef(ref), name(nameId) {}

    bool ResolveNames(VariablesStack* stack, INode* node);

    std::string GetName(bool noRefPrefix) const;
    std::string GetName(BlockParamType k) const;
    std::string GetBlockName(bool noRefPrefix) const;

    int GetSize() const;
    bool Is4BytesType() const {
        return kind == bpBool || kind == bpInt || kind == bpChar || kind == bpFloat || kind == bpEnum;
    }
    bool IsStackType() const { return kind == bpString || kind == bpStruct || kind == bpRange; }
    bool IsRefCountType() const { return kind == bpObject || kind == bpArray || kind == bpFunc; }
    zbDeallocator GetDeallocator(bool evenForRef, bool weak) const;

    bool Same(const bpType& other) const;
    bool Same(INode* node) const;
    bool SameOrAssignable(const bpType* source) const;
    bool SameOrAssignable(INode* node) const;
    bool SameExceptReturn(const bpType& other) const;
    // Signature match of an interface or base method against an implementing
    // method: the receiver's class is not compared.
    bool SameIgnoringReceiver(const bpType& other) const;
    bool operator==(const bpType& o) const { return Same(o); }
    bool operator!=(const bpType& o) const { return !Same(o); }

    bpType CloneTemplate(const std::vector<short>& names, const std::vector<bpType>& types) const;
    bpType Ref() const {
        bpType t = *this;
        t.isRef = true;
        return t;
    }

private:
    bool ResolveClassName(VariablesStack* stack, INode* node);
    bool ResolveTemplateInstance(VariablesStack* stack, INode* node);
    void BindClass(ClassDef* c, VariablesStack* stack);
    std::string ArgList() const;
};

// A built-in global: a function or value the runtime library provides.
struct GlobalRef {
    bpType* type = nullptr;  // function globals have a FuncPtr type
    void* address = nullptr;
    bool suspends = false;  // calling it suspends a coroutine
};

// The storage size of a value of a kind (structs: 0, their class knows).
int KindSize(BlockParamType kind);

// Preset types.
extern bpType type_wstring;
extern bpType type_string;
extern bpType type_bool;
extern bpType type_int;
extern bpType type_byte;
extern bpType type_char;
extern bpType type_float;
extern bpType type_nil;
extern bpType type_nil_struct;
extern bpType type_enum;
extern bpType type_double;
extern bpType type_long;
extern bpType type_ptr;

// Hash of a type by kind and name, equality by Same.
struct bpTypeHash {
    uint64_t operator()(const bpType& t) const {
        return (static_cast<uint64_t>(t.kind) << 16) ^ static_cast<uint16_t>(t.name);
    }
    static bool equal(const bpType& a, const bpType& b) { return a.Same(b); }
};

// Registries: built on first use and kept for the whole run (never torn down
// by static destructors, so code running at exit may still read them).
HashMap<short, BlockParamType>& bpTypeNames();
HashMap<short, ClassDef*>& bpBlocksClasses();
HashMap<short, EnumDef*>& bpBlocksEnums();
HashMap<short, ClassDef*>& bpInternalClasses();
HashMap<BlockParamType, ClassDef*>& bpInternalTypes();
HashMap<short, EnumDef*>& bpGlobalEnums();
HashMap<short, GlobalRef*>& bpGlobals();
HashMap<bpType, BoxSystem*, bpTypeHash>& BoxSystemHashMap();
// Interned texts by id and ids by text.
const std::vector<const char*>& TypeNames();
StringHashMap<std::string, int>& Types();
// The class that stands for any array in object conversions.
ClassDef& arrayClass();

// Registers the type keywords ("void", "any", "int", ...) into bpTypeNames.
void RegisterTypeKeywords();

// Creates or finds the class of an array of the element type, registered in
// bpInternalClasses under the element's name followed by "[]". The runtime
// library may install its own maker (members, interfaces); without one a bare
// array class holding the element type and size is made.
using ArrayClassMaker = ClassDef* (*)(const bpType& element, VariablesStack* stack);
extern ArrayClassMaker gArrayClassMaker;
ClassDef* InstantiateArrayType(const bpType& element, VariablesStack* stack);
