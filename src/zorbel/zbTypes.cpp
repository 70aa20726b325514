/*
 * Interns names as 16-bit ids, keeps the process-wide registries keyed by those ids, and names,
 * compares and resolves script types. A type starts as a kind, a name id and template arguments;
 * ResolveNames then binds it to a ClassDef or EnumDef, creating template, array and function
 * classes on demand. The text from GetName is more than a label: interned, it is the key under
 * which such a class is found again, so a change to that text changes which types share a class.
 * The tables and counters are plain statics without a lock.
 */
#include "zorbel/zbTypes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/wxlog.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStruct.h"

// ---------------------------------------------------------------------------
// Registries

namespace {

// The position in this list is the id: TypeLookup interns it in order into an empty table, so ""
// becomes 0, "object" 1 and "string" 5. The pn constants have to follow the same order. Each text
// may stand here once, because Intern doesn't look for duplicates.
const char* const kPresetNames[kPresetNameCount] = {
    "",
    "object",
    "pobject",
    "null",
    "Regex",
    "string",
    "wstring",
    "__ActionPartsZB",
    "sprite",
    "point",
    "text",
    "rect",
    "Map",
    "CoroutineVoid",
    "Coroutine",
    "mat3",
    "mat4",
    "vec2",
    "vec3",
    "vec4",
    "path",
    "Color",
    "DateTime",
    "Ease",
    "Enumerable",
    "Enumerator",
    "this",
    "default",
    "GetEnumerator",
    "Index",
    "newValue",
    "ToString",
    "Assign",
    "Clone",
    "Newindex",
    "MoveNext",
    "Current",
    "Refindex",
    "Len",
    "Eq",
    "Resume",
    "Reset",
    "current",
    "IntPtr",
    "__state",
    "AudioSource",
};

// Made on first use and not destroyed, so static initialisers and exit code in other places can
// use it in any order. The registries below are built the same way.
std::vector<const char*>& NameTexts() {
    static auto* v = new std::vector<const char*>();
    return *v;
}

// Ids by text for TypeLookup, over the interned copies: start-up looks up
// thousands of names, and Types() chains them in its 128 buckets and wants
// a string made for each look-up. Open addressing over a power-of-two table
// of ids with their hashes: a look-up reads one slot and one text.
class NameIndex {
public:
    // This is 32-bit FNV-1a; the unsigned multiplication wraps by design. Reading the bytes as
    // unsigned char keeps the hash the same where plain char is signed and a byte is above 127.
    static uint32_t Hash(std::string_view text) {
        uint32_t h = 2166136261u;
        for (unsigned char c : text)
            h = (h ^ c) * 16777619u;
        return h;
    }

    // Probes linearly from the hash's own slot until the text or a free slot turns up. The loop
    // ends because Add keeps at least half the slots free. `names` must be the list whose
    // positions are the ids stored here.
    short Find(std::string_view text, uint32_t hash, const std::vector<const char*>& names) const {
        // Before the first Add there is no slot to read, and size() - 1 would wrap round.
        if (slots_.empty())
            return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id < 0)
                return -1;
            // The cheap tests come first, and equal lengths are required before memcmp so that it
            // stays inside both texts.
            if (s.hash == hash && lengths_[static_cast<size_t>(s.id)] == text.size() &&
                std::memcmp(names[static_cast<size_t>(s.id)], text.data(), text.size()) == 0)
                return s.id;
        }
    }

    // The id is the next one: texts are added in id order.
    void Add(uint32_t hash, short id, size_t length) {
        lengths_.push_back(length);
        // Grows before the table would be more than half full: 8192 slots take 4096 names, and the
        // next one gives (4096 + 1) * 2 = 8194 and doubles the table.
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        Place(hash, id);
        ++count_;
    }

private:
    struct Slot {
        uint32_t hash;
        short id;
    };

    // Doesn't check for an equal entry and needs a free slot to stop at; Add and Grow see to the
    // room.
    void Place(uint32_t hash, short id) {
        const size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i].id >= 0)
            i = (i + 1) & mask;
        slots_[i] = Slot{hash, id};
    }

    // Each entry is placed anew because its slot depends on the mask. The stored hashes are enough
    // for that, so no text is read. Sizes have to stay powers of two, or `hash & mask` would miss
    // slots.
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 8192 : old.size() * 2, Slot{0, -1});
        for (const Slot& s : old)
            if (s.id >= 0)
                Place(s.hash, s.id);
    }

    // An id of -1 marks a free slot. Entries are not removed, so a free slot met while probing
    // proves that the text is absent.
    std::vector<Slot> slots_;
    std::vector<size_t> lengths_;  // by id
    size_t count_ = 0;
};

NameIndex& NameIds() {
    static auto* index = new NameIndex();
    return *index;
}

// Ids are 16-bit signed: 32768 names at most.
constexpr size_t kMaxNames = 32768;

// The interned texts live as long as the process: they are packed into
// blocks instead of one allocation each.
char* KeepText(std::string_view text) {
    constexpr size_t kBlock = 16384;
    static char* next = nullptr;
    static size_t left = 0;
    const size_t size = text.size() + 1;
    char* copy = nullptr;
    // A text of more than 4096 bytes with its terminator gets its own allocation, so that starting
    // a new block for a smaller text abandons at most 4095 bytes of the old one.
    if (size > kBlock / 4) {
        copy = static_cast<char*>(std::malloc(size));
    } else {
        if (size > left) {
            next = static_cast<char*>(std::malloc(kBlock));
            left = kBlock;
        }
        copy = next;
        next += size;
        left -= size;
    }
    std::memcpy(copy, text.data(), text.size());
    // A string_view need not end in a zero, while TypeName hands these copies out as C strings.
    copy[text.size()] = 0;
    return copy;
}

// Types() is made from the interned texts when something first asks for it:
// filling its chains on every new name was most of the cost of interning.
StringHashMap<std::string, int>* gTypes = nullptr;

// Adds without searching, so the caller must know that the text is new. It updates the name list,
// the hash index and, if it exists, the Types() map together; adding to one alone would make the
// ids disagree.
short Intern(std::string_view text) {
    std::vector<const char*>& names = NameTexts();
    if (names.size() >= kMaxNames) {
        wxLog::log(wxLOG_Error, L"script name table is full, can't add \"%s\"", std::string(text));
        // Nothing has been added at this point. TypeName answers "" for the -1.
        return -1;
    }
    char* copy = KeepText(text);
    // The id is taken before push_back, so it equals the index the copy gets; the limit above
    // keeps it at 32767 or less, which a short can hold.
    short id = static_cast<short>(names.size());
    names.push_back(copy);
    if (gTypes)
        gTypes->put(std::string(text), id);
    NameIds().Add(NameIndex::Hash(text), id, text.size());
    return id;
}

}  // namespace

// Maps a keyword's name id to its kind; RegisterTypeKeywords fills it.
HashMap<short, BlockParamType>& bpTypeNames() {
    static auto* m = new HashMap<short, BlockParamType>(128);
    return *m;
}
HashMap<short, ClassDef*>& bpBlocksClasses() {
    static auto* m = new HashMap<short, ClassDef*>(128);
    return *m;
}
HashMap<short, EnumDef*>& bpBlocksEnums() {
    static auto* m = new HashMap<short, EnumDef*>(128);
    return *m;
}
// Holds more than the built-in classes: function classes, arrays made without a maker, and
// template instances made for built-in code are entered here too, and are shared by every
// VariablesStack.
HashMap<short, ClassDef*>& bpInternalClasses() {
    static auto* m = new HashMap<short, ClassDef*>(128);
    return *m;
}
// Keyed by kind, for types such as int that ResolveNames binds without looking up a name.
HashMap<BlockParamType, ClassDef*>& bpInternalTypes() {
    static auto* m = new HashMap<BlockParamType, ClassDef*>(128);
    return *m;
}
HashMap<short, EnumDef*>& bpGlobalEnums() {
    static auto* m = new HashMap<short, EnumDef*>(128);
    return *m;
}
HashMap<short, GlobalRef*>& bpGlobals() {
    static auto* m = new HashMap<short, GlobalRef*>(128);
    return *m;
}
HashMap<bpType, BoxSystem*, bpTypeHash>& BoxSystemHashMap() {
    static auto* m = new HashMap<bpType, BoxSystem*, bpTypeHash>(128);
    return *m;
}
const std::vector<const char*>& TypeNames() { return NameTexts(); }
StringHashMap<std::string, int>& Types() {
    // Catches up with the names interned so far; from then on Intern adds each new one itself.
    if (!gTypes) {
        gTypes = new StringHashMap<std::string, int>(128);
        const std::vector<const char*>& names = NameTexts();
        for (size_t id = 0; id < names.size(); ++id)
            gTypes->put(names[id], static_cast<int>(id));
    }
    return *gTypes;
}
ClassDef& arrayClass() {
    static auto* c = new ClassDef();
    return *c;
}

void RegisterTypeKeywords() {
    static const struct {
        const char* text;
        BlockParamType kind;
    } kKeywords[] = {
        {"void", bpNil},        {"any", bpAny},     {"int", bpInt},     {"string", bpString},
        {"char", bpChar},       {"bool", bpBool},   {"float", bpFloat}, {"double", bpDouble},
        {"long", bpLong},       {"Array", bpArray}, {"Func", bpFunc},   {"MemFuncPtr", bpMemFuncPtr},
        {"FuncPtr", bpFuncPtr}, {"range", bpRange}, {"byte", bpByte},   {"IntPtr", bpPtr},
    };
    // The first TypeLookup interns the presets, so keywords can't take their ids. "string" and
    // "IntPtr" are presets already and keep those ids.
    for (const auto& k : kKeywords)
        bpTypeNames().put(TypeLookup(k.text), k.kind);
}

short TypeLookup(std::string_view name) {
    // Agrees with the preset list, whose entry 0 is the empty text, and so id 0 can serve as "no
    // name" in the tests below.
    if (name.empty())
        return 0;
    // Seeding has to come before the search and before any other name, or the presets would not
    // get their fixed ids. The first new name then takes the id kPresetNameCount.
    if (NameTexts().empty())
        for (const char* preset : kPresetNames)
            Intern(preset);
    const short found = NameIds().Find(name, NameIndex::Hash(name), NameTexts());
    return found >= 0 ? found : Intern(name);
}

unsigned NextGeneratedNameNumber() {
    // One counter serves the whole process, so numbers are not reused from one compile to the next
    // until the unsigned value wraps.
    static unsigned next = 0;
    return next++;
}

// The pointer stays valid for the life of the process: growing the list moves the pointers, not
// the texts. An id out of range, such as the -1 of a full table, gives "".
const char* TypeName(int id) {
    const std::vector<const char*>& names = NameTexts();
    if (id < 0 || static_cast<size_t>(id) >= names.size())
        return "";
    return names[static_cast<size_t>(id)];
}

// ---------------------------------------------------------------------------
// Preset types

bpType type_wstring = [] {
    // The kind is set by hand because the constructor call passes a name and a flag, and no kind.
    bpType t(pnWString, false);
    t.kind = bpStruct;
    return t;
}();
bpType type_string(bpString);
bpType type_bool(bpBool);
bpType type_int(bpInt);
bpType type_byte(bpByte);
bpType type_char(bpChar);
bpType type_float(bpFloat);
bpType type_nil(bpNil);
bpType type_nil_struct(pnNull, false);
// The classDef of this object is lent to every enum type when it is resolved, as that of type_ptr
// is to pointer types. Both must be set before resolution, or the types copy a null.
bpType type_enum(bpEnum);
bpType type_double(bpDouble);
bpType type_long(bpLong);
bpType type_ptr(bpPtr);

// ---------------------------------------------------------------------------
// Names

int KindSize(BlockParamType kind) {
    switch (kind) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpFloat:
    case bpEnum: return 4;
    case bpString: return 24;
    case bpRange: return 16;
    case bpByte: return 1;
    case bpAny:
    case bpDouble:
    case bpLong:
    case bpObject:
    case bpArray:
    case bpFuncPtr:
    case bpMemFuncPtr:
    case bpFunc:
    case bpClass:
    case bpPtr: return 8;
    // Structs end up here as well, because their size depends on the class; GetSize deals with
    // them before it calls this.
    default: return 0;
    }
}

// An argument's "ref " is kept, so Func<ref int,void> and Func<int,void> are different texts and
// get different classes. There is no space after the comma, and as the text is a key, every maker
// of such names must match that.
std::string bpType::ArgList() const {
    std::string out;
    for (size_t i = 0; i < templateArgs.size(); ++i) {
        if (i)
            out += ',';
        out += templateArgs[i].GetName(false);
    }
    return out;
}

std::string bpType::GetName(BlockParamType k) const {
    switch (k) {
    case bpNil: return "void";
    case bpFlowIn:
    case bpFlowOut:
    case bpNoValue: return "<>";
    case bpAny: return "any";
    case bpBool: return "bool";
    case bpInt: return "int";
    case bpChar: return "char";
    case bpFloat: return "float";
    case bpDouble: return "double";
    case bpLong: return "long";
    case bpEnum: return TypeName(name);
    case bpString: return "string";
    case bpClass: return "type";
    case bpByte: return "byte";
    default: return "";
    }
}

std::string bpType::GetName(bool noRefPrefix) const {
    // noRefPrefix drops the outer "ref " alone; arguments are named with theirs.
    std::string prefix = isRef && !noRefPrefix ? "ref " : "";
    // Each argument is named once: naming them twice per level made nested
    // types cost time exponential in their depth.
    auto args = [this] { return templateArgs.empty() ? std::string() : "<" + ArgList() + ">"; };
    switch (kind) {
    case bpObject:
        if (name == pnNull)
            return "object";
        return prefix + TypeName(name) + args();
    case bpStruct: return TypeName(name) + args();
    case bpArray:
        // An array without exactly one argument has no element type to name; ResolveNames rejects
        // it later.
        if (templateArgs.size() != 1)
            return prefix + "Array";
        return prefix + templateArgs[0].GetName(false) + "[]";
    case bpFuncPtr: return prefix + "FuncPtr<" + ArgList() + ">";
    case bpMemFuncPtr: return prefix + "MemFuncPtr<" + ArgList() + ">";
    case bpFunc: return prefix + "Func<" + ArgList() + ">";
    case bpRange: return prefix + "range";
    case bpClass: return std::string("Class<") + TypeName(name) + ">";
    case bpPtr: return prefix + (name == 0 ? std::string("IntPtr") : std::string(TypeName(name)));
    default: return prefix + GetName(kind);
    }
}

std::string bpType::GetBlockName(bool noRefPrefix) const {
    // Gives the bare class name where GetName would write Class<X>.
    if (kind == bpClass)
        return TypeName(name);
    return GetName(noRefPrefix);
}

int bpType::GetSize() const {
    // A struct that hasn't been resolved has no class yet and reports 0, so resolve it before
    // laying anything out by this size.
    if (kind == bpStruct)
        return classDef ? classDef->structSize : 0;
    return KindSize(kind);
}

zbDeallocator bpType::GetDeallocator(bool evenForRef, bool weak) const {
    // isRef matters for objects, arrays and functions: a ref of those gets no clean-up unless
    // evenForRef asks for it. A null result means there is nothing to call.
    bool owned = evenForRef || !isRef;
    switch (kind) {
    case bpString: return &zb_string::CleanUp;
    case bpObject:
    case bpArray:
        if (!owned)
            return nullptr;
        return weak ? &StructWeakDeref : &StructDeref;
    case bpStruct: return classDef ? classDef->structCleanup : nullptr;
    case bpFunc: return owned ? &ScopeFuncDeref : nullptr;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Comparison

bool bpType::Same(const bpType& other) const {
    // isRef is not compared, so ref int and int count as the same. Arguments are compared
    // recursively.
    if (kind != other.kind || templateArgs.size() != other.templateArgs.size())
        return false;
    for (size_t i = 0; i < templateArgs.size(); ++i)
        if (!templateArgs[i].Same(other.templateArgs[i]))
            return false;
    // The test is one-way: a type named pnObject accepts one named pnNull, but not the reverse.
    // Other kinds ignore the name, since kind and arguments describe them fully here.
    if (kind == bpObject || kind == bpStruct || kind == bpPtr)
        return name == other.name || (name == pnObject && other.name == pnNull);
    return true;
}

bool bpType::Same(INode* node) const {
    if (!node)
        return false;
    // An integer literal may stand where a float is wanted, so 1 passes for 1.0; an int variable
    // doesn't get this exception.
    if (kind == bpFloat && node->kind == nkIntNode)
        return true;
    bpType* t = node->GetType();
    return t && Same(*t);
}

static bool CountedKind(BlockParamType k) { return k == bpObject || k == bpArray || k == bpFunc; }

bool bpType::SameOrAssignable(const bpType* source) const {
    if (!source)
        return false;
    if (Same(*source))
        return true;
    // Beyond equal types, assignment is judged by class and needs a counted kind on both sides. An
    // int source for a long target therefore gives false here.
    if (!CountedKind(kind) || !CountedKind(source->kind) || !classDef)
        return false;
    return classDef->CanBeAssignedFrom(source->classDef);
}

bool bpType::SameOrAssignable(INode* node) const {
    if (!node)
        return false;
    if (kind == bpFloat && node->kind == nkIntNode)
        return true;
    return SameOrAssignable(node->GetType());
}

bool bpType::SameExceptReturn(const bpType& other) const {
    if (kind != other.kind || templateArgs.size() != other.templateArgs.size())
        return false;
    // The last argument is the return type, so Func<int,string,bool> matches
    // Func<int,string,float>. Writing i + 1 < size keeps an empty list from wrapping, as size - 1
    // would.
    for (size_t i = 0; i + 1 < templateArgs.size(); ++i)
        if (!templateArgs[i].Same(other.templateArgs[i]))
            return false;
    return true;
}

bool bpType::SameIgnoringReceiver(const bpType& other) const {
    // These kinds have no receiver, so kind and name decide; unlike in Same, pnObject doesn't
    // match pnNull and template arguments are not looked at.
    if (kind == bpObject || kind == bpStruct || kind == bpPtr)
        return other.kind == kind && other.name == name;
    if (kind != other.kind || templateArgs.size() != other.templateArgs.size() || templateArgs.empty())
        return false;
    // Argument 0 is the receiver: it must be an object on both sides, but its class may differ.
    // MemFuncPtr<A,int,void> matches MemFuncPtr<B,int,void>; the return type still counts.
    if (templateArgs[0].kind != bpObject || other.templateArgs[0].kind != bpObject)
        return false;
    for (size_t i = 1; i < templateArgs.size(); ++i)
        if (!templateArgs[i].Same(other.templateArgs[i]))
            return false;
    return true;
}

bpType bpType::CloneTemplate(const std::vector<short>& names, const std::vector<bpType>& types) const {
    if (kind == bpObject || kind == bpStruct) {
        // A parameter is recognised by its name id. With T standing for int, Map<string,T> becomes
        // Map<string,int> through the recursion below, and ref T becomes ref int.
        for (size_t i = 0; i < names.size() && i < types.size(); ++i) {
            if (names[i] != name)
                continue;
            bpType t = types[i];
            if (isRef)
                t.isRef = true;
            return t;
        }
    }
    // Built anew, not copied: classDef and enumDef are left out because they belong to the
    // generic's type, so the result has to be resolved again.
    bpType t(kind, isRef);
    t.name = name;
    t.templateArgs.reserve(templateArgs.size());
    for (const bpType& a : templateArgs)
        t.templateArgs.push_back(a.CloneTemplate(names, types));
    return t;
}

// ---------------------------------------------------------------------------
// Resolution

namespace {

template <class V>
V Lookup(HashMap<short, V>& map, short key) {
    // Value-initialised, so a key that isn't in the map reads as null.
    V v{};
    map.get(key, &v);
    return v;
}

EnumDef* FindEnum(VariablesStack* stack, short name) {
    // The nearest declaration wins: the script's own enums hide those in the two process-wide
    // maps.
    if (EnumDef* e = Lookup(stack->localEnums, name))
        return e;
    if (EnumDef* e = Lookup(bpBlocksEnums(), name))
        return e;
    return Lookup(bpGlobalEnums(), name);
}

bool IsTopClassInternal(VariablesStack* stack) {
    if (stack->classStack.empty())
        return false;
    ClassDef* top = stack->classStack.back();
    // Compares the class itself, not just the name, so a script class that shares a built-in's
    // name isn't taken for it.
    return Lookup(bpInternalClasses(), top->name) == top;
}

// Instances declared inside the declaration of other instances. A template
// that names a bigger instance of itself (A<T> holding an A<A<T>>) would
// otherwise instantiate without end.
int gInstanceDepth = 0;
constexpr int kMaxInstanceDepth = 32;

// Makes a template instance, enters it where `registry` says, and runs its
// declaration passes (and its analysis when the analysis pass is under way).
ClassDef* MakeInstance(ClassDef* generic, const std::vector<bpType>& args, HashMap<short, ClassDef*>& registry,
                       VariablesStack* stack, INode* node, const std::string& text) {
    // Depths 0 to 31 pass, so 32 instances can be nested; the next one is logged and gives null,
    // which callers must check.
    if (gInstanceDepth >= kMaxInstanceDepth) {
        stack->LogError(node, zbFormat("template instantiation too deep for %s", text.c_str()));
        return nullptr;
    }
    ClassDef* c = generic->CreateTemplated(args);
    // Entered before its passes run, so a member that names the same instance finds it instead of
    // making another.
    registry.put(c->name, c);
    ++gInstanceDepth;
    int saved = stack->phase;
    // The declaration passes run as phase 0 even when an analysis pass asked for the instance; the
    // caller's phase is put back afterwards.
    stack->phase = 0;
    c->PhaseOne(stack);
    c->PhaseTwo(stack);
    stack->phase = saved;
    // Analysis runs here when phase 1 was under way. It comes before the depth is lowered, so
    // instances it asks for count as nested.
    if (saved == 1)
        c->SemanticAnalysis(stack);
    --gInstanceDepth;
    return c;
}

}  // namespace

void bpType::BindClass(ClassDef* c, VariablesStack* stack) {
    classDef = c;
    // PhaseOne comes before the two flags are read. The kind can change below: a name parsed as an
    // object becomes a struct or pointer, and GetSize and GetDeallocator then answer differently.
    if (!c->phaseOneDone)
        c->PhaseOne(stack);
    if (c->isStruct)
        kind = bpStruct;
    if (c->isPointer)
        kind = bpPtr;
}

bool bpType::ResolveClassName(VariablesStack* stack, INode* node) {
    // A type the compiler made bound to its class (a receiver, a generated
    // member) needs no lookup.
    if (classDef && !enumDef) {
        BindClass(classDef, stack);
        return true;
    }
    // The order sets which name hides which: script classes, then internal ones, then block
    // classes, and enums last. A class thus hides an enum of the same name.
    ClassDef* c = Lookup(stack->localClasses, name);
    if (!c)
        c = Lookup(bpInternalClasses(), name);
    if (!c)
        c = Lookup(bpBlocksClasses(), name);
    if (c) {
        BindClass(c, stack);
        return true;
    }
    if (EnumDef* e = FindEnum(stack, name)) {
        kind = bpEnum;
        enumDef = e;
        classDef = type_enum.classDef;
        return true;
    }
    // A pointer with no name is the plain IntPtr, just as GetName writes it.
    if (kind == bpPtr && name == 0) {
        classDef = type_ptr.classDef;
        return true;
    }
    stack->LogError(node, zbFormat("can't resolve %s", TypeName(name)));
    return false;
}

bool bpType::ResolveTemplateInstance(VariablesStack* stack, INode* node) {
    // Without the outer ref, so ref Map<int,int> and Map<int,int> share one instance.
    std::string instanceText = GetName(true);
    if (ClassDef* generic = Lookup(stack->localClasses, name)) {
        if (generic->templateParams.size() != templateArgs.size()) {
            stack->LogError(node, "template arguments count mismatch");
            return false;
        }
        short instName = TypeLookup(instanceText);
        ClassDef* inst = Lookup(stack->localClasses, instName);
        if (!inst)
            inst = MakeInstance(generic, templateArgs, stack->localClasses, stack, node, instanceText);
        if (!inst)
            return false;
        BindClass(inst, stack);
        return true;
    }
    short instName = TypeLookup(instanceText);
    // An instance that already exists is taken before the generic is looked at, so the argument
    // count is checked just when a new one may be needed.
    if (ClassDef* inst = Lookup(bpInternalClasses(), instName)) {
        BindClass(inst, stack);
        return true;
    }
    if (ClassDef* generic = Lookup(bpInternalClasses(), name)) {
        if (generic->templateParams.size() != templateArgs.size()) {
            stack->LogError(node, "template arguments count mismatch");
            return false;
        }
        ClassDef* inst = Lookup(stack->localClasses, instName);
        if (!inst)
            inst = Lookup(bpInternalClasses(), instName);
        if (!inst) {
            // Built-in code puts its instances in the process-wide map. An instance asked for by
            // script code goes into the map of its own stack, where other stacks don't see it.
            bool shared = stack->builtinMode || IsTopClassInternal(stack);
            inst = MakeInstance(generic, templateArgs, shared ? bpInternalClasses() : stack->localClasses, stack, node,
                                instanceText);
        }
        if (!inst)
            return false;
        BindClass(inst, stack);
        return true;
    }
    stack->LogError(node, zbFormat("can't resolve %s", instanceText.c_str()));
    return false;
}

bool bpType::ResolveNames(VariablesStack* stack, INode* node) {
    switch (kind) {
    case bpNil: return true;
    case bpEnum: {
        if (EnumDef* e = FindEnum(stack, name)) {
            enumDef = e;
            classDef = type_enum.classDef;
            return true;
        }
        // An enum type without a name stands for enums in general: it gets the shared class and no
        // enumDef.
        if (name == 0) {
            classDef = type_enum.classDef;
            return true;
        }
        stack->LogError(node, zbFormat("can't resolve %s", TypeName(name)));
        return false;
    }
    case bpObject:
    case bpStruct:
    case bpClass:
    case bpPtr: return templateArgs.empty() ? ResolveClassName(stack, node) : ResolveTemplateInstance(stack, node);
    case bpArray: {
        if (templateArgs.size() != 1) {
            stack->LogError(node, "array requires one type");
            return false;
        }
        // The element must be resolved first: its kind and class decide the elementSize that
        // InstantiateArrayType stores.
        if (!templateArgs[0].ResolveNames(stack, node))
            return false;
        InstantiateArrayType(templateArgs[0], stack);
        short arrName = TypeLookup(templateArgs[0].GetName(true) + "[]");
        ClassDef* c = Lookup(bpInternalClasses(), arrName);
        if (!c)
            c = Lookup(stack->localClasses, arrName);
        if (c)
            classDef = c;
        else
            stack->LogError(node, "can't build array with type");
        return true;
    }
    case bpFuncPtr:
    case bpMemFuncPtr:
        // Stops at the first argument that fails; those before it stay resolved.
        for (bpType& a : templateArgs)
            if (!a.ResolveNames(stack, node))
                return false;
        classDef = type_ptr.classDef;
        return true;
    case bpFunc: {
        for (bpType& a : templateArgs)
            if (!a.ResolveNames(stack, node))
                return false;
        // One class per signature text, so all Func<int,void> types share a class. It is looked up
        // after the arguments are resolved.
        short closureName = TypeLookup(GetName(true));
        if (ClassDef* c = Lookup(bpInternalClasses(), closureName)) {
            classDef = c;
            return true;
        }
        auto* c = new ClassDef();
        c->name = closureName;
        // The class for "object" has to be registered before this, or the base is null.
        c->base = Lookup(bpInternalClasses(), static_cast<short>(pnObject));
        c->PhaseOne(stack);
        bpInternalClasses().put(closureName, c);
        c->SemanticAnalysis(stack);
        classDef = c;
        return true;
    }
    default:
        if (!templateArgs.empty()) {
            stack->LogError(node, "type cannot be templated");
            return false;
        }
        // A kind with no registered class still resolves; its classDef is left as it was.
        if (ClassDef* c = nullptr; bpInternalTypes().get(kind, &c))
            BindClass(c, stack);
        return true;
    }
}

// ---------------------------------------------------------------------------
// Array classes

ArrayClassMaker gArrayClassMaker = nullptr;

ClassDef* InstantiateArrayType(const bpType& element, VariablesStack* stack) {
    // When a maker is set it takes over completely, including finding an array class made earlier.
    if (gArrayClassMaker)
        return gArrayClassMaker(element, stack);
    short arrName = TypeLookup(element.GetName(true) + "[]");
    if (ClassDef* c = Lookup(bpInternalClasses(), arrName))
        return c;
    auto* c = new ClassDef();
    c->name = arrName;
    c->isArray = true;
    c->elementType = element;
    // Fixed when the class is made, so a struct element must have its class and size by then.
    c->elementSize = element.GetSize();
    bpInternalClasses().put(arrName, c);
    return c;
}
