// Stand-in classes for checking source without the runtime library.

#include "zorbel/zbStandIn.h"

#include "platform/mir/mir.h"
#include "zorbel/gen/ZorbelGenNatives.h"

#include "zorbel/zbClass.h"
#include "zorbel/zbOpCodes.h"
#include "zorbel/zbStruct.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel/runtime/ZorbelScope.h"

namespace {

// Operators carry their inline operation code; other natives their address.
void* Intrinsic(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }

// Builds one native instance method and appends it to the class. A null arg makes it unary. The
// entry is stored as given, so it may be a real function address or a small number wrapped by
// Intrinsic.
void AddNative(ClassDef* c, const char* name, const bpType& self, const bpType& ret, const bpType* arg, void* entry) {
    // The types go in as result, then self, then the operand; the parameters pushed below follow
    // the same order, "this" before "other", and the two must stay in step.
    auto* f = arg ? new FunctionDef(TypeLookup(name), entry, ret, self, *arg)
                  : new FunctionDef(TypeLookup(name), entry, ret, self);
    f->functionKind = fkNativeMethod;
    f->params.push_back(new bpParam(pnThis, self));
    if (arg)
        f->params.push_back(new bpParam(TypeLookup("other"), *arg));
    c->methods.push_back(f);
}

// An operator of a basic kind, marked with its inline code; one the kind has
// no code for is not registered.
void AddMethod(ClassDef* c, BlockParamType kind, const char* name, const bpType& self, const bpType& ret,
               const bpType* arg) {
    // This filter lets ValueClass offer the same operator names to several kinds. "Shl" for int
    // gets MIR_LSHS and is added; "Shl" for float gets 0 and is dropped without a message.
    const int code = ZbOperatorCode(kind, name);
    if (code > 0)
        AddNative(c, name, self, ret, arg, Intrinsic(code));
}

// The number conversions: constructors whose inline code converts the value.
void AddConversions(ClassDef* c, BlockParamType kind) {
    // One conversion: the class that gets the constructor, the type of its argument, and the code
    // that does the work.
    struct Conversion {
        BlockParamType to, from;
        int code;
    };
    // int and long share MIR_F2I and MIR_D2I because those instructions produce a 64-bit integer.
    // Between the two integer kinds, kZbTrunc goes from long to int and kZbExt from int to long.
    static const Conversion kConversions[] = {
        {bpInt, bpFloat, MIR_F2I},  {bpInt, bpDouble, MIR_D2I},   {bpInt, bpLong, kZbTrunc},
        {bpLong, bpInt, kZbExt},    {bpLong, bpFloat, MIR_F2I},   {bpLong, bpDouble, MIR_D2I},
        {bpFloat, bpInt, MIR_I2F},  {bpFloat, bpDouble, MIR_D2F}, {bpFloat, bpLong, MIR_I2F},
        {bpDouble, bpInt, MIR_I2D}, {bpDouble, bpFloat, MIR_F2D}, {bpDouble, bpLong, MIR_I2D},
    };
    // Only rows whose target is this kind are used: bpInt takes the first three and gets
    // constructors from float, double and long. A kind with no rows, such as bool, leaves the loop
    // with nothing added.
    for (const Conversion& k : kConversions) {
        if (k.to != kind)
            continue;
        auto* f = new FunctionDef(TypeLookup("Init"), Intrinsic(k.code), bpType(kind), bpType(k.from));
        f->functionKind = fkConstructor;
        // Static, so unlike the methods from AddNative it gets no "this" parameter: the source
        // value is its only one, and the converted value is its result.
        f->isStatic = true;
        f->owner = c;
        f->params.push_back(new bpParam(TypeLookup("a"), bpType(k.from)));
        // The overload set is made at the first match, so a kind without conversions keeps no
        // empty set.
        if (!c->constructors)
            c->constructors = new OverloadNode(true);
        c->constructors->overloads.push_back(f);
    }
}

// Builds and registers the class of one basic kind. The numeric flag chooses which operator names
// are offered, and the kind's code table decides which of them stay. A byte is offered And, Or and
// Not but has codes only for Eq and Neq, so it ends up with those two and its ToString.
ClassDef* ValueClass(BlockParamType kind, const char* name, bool numeric, VariablesStack& stack,
                     void* toString = nullptr) {
    auto* c = new ClassDef();
    c->name = TypeLookup(name);
    const bpType self(kind);
    AddConversions(c, kind);
    // With no function given, the class has no ToString from here.
    if (toString)
        AddNative(c, "ToString", self, type_string, nullptr, toString);
    if (numeric) {
        for (const char* op : {"Add", "Sub", "Mul", "Div", "Mod"})
            AddMethod(c, kind, op, self, self, &self);
        // The assignment forms, like Inc and Dec below, return nothing: they change their operand
        // and can't be used as a value.
        for (const char* op : {"AddAssign", "SubAssign", "MulAssign", "DivAssign", "ModAssign"})
            AddMethod(c, kind, op, self, type_nil, &self);
        // Comparisons take two values of the kind but give a bool, unlike the arithmetic above.
        for (const char* op : {"Le", "Leq", "Ge", "Geq"})
            AddMethod(c, kind, op, self, type_bool, &self);
        AddMethod(c, kind, "Neg", self, self, nullptr);
        AddMethod(c, kind, "Inc", self, type_nil, nullptr);
        AddMethod(c, kind, "Dec", self, type_nil, nullptr);
        // The bit operators of int and long (other kinds have no code for them).
        for (const char* op : {"Bor", "Band", "Xor", "Shl", "Shr"})
            AddMethod(c, kind, op, self, self, &self);
        for (const char* op : {"BorAssign", "BandAssign", "XorAssign", "ShlAssign", "ShrAssign"})
            AddMethod(c, kind, op, self, type_nil, &self);
        // The code differs by width: kZbNots for int, kZbLongNot for long.
        AddMethod(c, kind, "Bnot", self, self, nullptr);
    } else {
        for (const char* op : {"And", "Or"})
            AddMethod(c, kind, op, self, type_bool, &self);
        AddMethod(c, kind, "Not", self, type_bool, nullptr);
    }
    for (const char* op : {"Eq", "Neq"})
        AddMethod(c, kind, op, self, type_bool, &self);
    // The table entry and the preset types are set before the two phases run, so a lookup of this
    // kind during them finds the class.
    bpInternalTypes().put(kind, c);
    // Literals carry the preset types: they reach the operators through them.
    for (bpType* preset : {&type_int, &type_float, &type_double, &type_long, &type_bool, &type_byte, &type_ptr})
        if (preset->kind == kind)
            preset->classDef = c;
    // Both phases come after the last method is added. A method appended later would not have been
    // there when they ran.
    c->PhaseOne(&stack);
    c->PhaseTwo(&stack);
    return c;
}

// A static native of a string class: its parameters named a, b, ...
FunctionDef* StringNative(const char* name, void* entry, const bpType& ret, const std::vector<bpType>& params) {
    // Owns the name texts while the pairs hold plain pointers to them. Short strings keep their
    // characters inside the string object, so moving one would leave its pointer dangling. The
    // texts end with this function.
    std::vector<std::string> names;
    names.reserve(params.size());  // the pairs point into the names
    std::vector<std::pair<const char*, bpType>> named;
    for (size_t i = 0; i < params.size(); ++i) {
        // Index 0 gives "a", index 1 gives "b"; the names stay letters for up to 26 parameters.
        names.emplace_back(1, char('a' + i));
        named.emplace_back(names.back().c_str(), params[i]);
    }
    return ZbNativeFunction(name, entry, ret, named, nullptr, nullptr);
}

// The string kinds: made empty by Init (generated storage is not zeroed),
// copied by Assign, freed by CleanUp.
void StringClass(BlockParamType kind, short name, bpType& preset, VariablesStack& stack) {
    // An existing class for the kind is kept, and the preset is then left untouched too.
    ClassDef* c = nullptr;
    if (bpInternalTypes().get(kind, &c) && c)
        return;
    c = new ClassDef();
    c->name = name;
    bpType self(kind);
    self.name = name;
    c->constructors = new OverloadNode(StringNative("Init", reinterpret_cast<void*>(&zb_string::Init), self, {}), true);
    // The destination is passed by reference so that it can be replaced; the source is passed as a
    // value.
    c->methods.push_back(
        StringNative("Assign", reinterpret_cast<void*>(&zb_string::Assign), type_nil, {self.Ref(), self}));
    c->methods.push_back(StringNative("CleanUp", reinterpret_cast<void*>(&zb_string::CleanUp), type_nil, {self}));
    // The same clean-up is reachable in two ways, as a script method and as this direct pointer,
    // and both must name the same function.
    c->structCleanup = zb_string::CleanUp;
    bpInternalTypes().put(kind, c);
    preset.classDef = c;
    c->PhaseOne(&stack);
    c->PhaseTwo(&stack);
}

// The wide string: a value type of 24 bytes (32-bit units), made empty by
// Init, copied by Clone and Assign, freed by CleanUp.
void WStringClass(VariablesStack& stack) {
    // Looked up by name among the classes, not by kind as the other string is, so both the check
    // and the registration below use pnWString.
    ClassDef* c = nullptr;
    if (bpInternalClasses().get(pnWString, &c) && c)
        return;
    c = new ClassDef();
    c->name = pnWString;
    c->isStruct = true;
    const bpType self = type_wstring;
    // Init is handed the storage to fill and returns nothing, whereas the other string's Init
    // takes no argument and returns the value.
    c->constructors =
        new OverloadNode(StringNative("Init", reinterpret_cast<void*>(&zb_wstring::Init), type_nil, {self}), true);
    c->methods.push_back(
        StringNative("Assign", reinterpret_cast<void*>(&zb_wstring::Assign), type_nil, {self.Ref(), self}));
    c->methods.push_back(StringNative("CleanUp", reinterpret_cast<void*>(&zb_wstring::CleanUp), type_nil, {self}));
    c->structCleanup = &zb_wstring::CleanUp;
    c->structAssign = &zb_wstring::Assign;
    // Clone is set only as a pointer and is not a script method; Assign and CleanUp are both.
    c->structClone = &zb_wstring::Clone;
    c->structSize = static_cast<int>(zb_wstring::kSize);
    bpInternalClasses().put(pnWString, c);
    type_wstring.classDef = c;
    c->PhaseOne(&stack);
    c->PhaseTwo(&stack);
}

}  // namespace

// Runs its work through the initialiser of a local static, so it happens once even if several
// threads call at the same time. Code inside must not call this function again: entering a
// static's initialiser recursively is undefined. Each group of classes has its own check, so
// groups that are already registered are kept and the others are still added.
void ZbRegisterStandInRuntime() {
    static bool done = [] {
        RegisterTypeKeywords();
        // One stack serves every class built here; its phase is changed only for the last one.
        VariablesStack stack;
        // Reused as the result slot of each check below. An entry that exists but is null counts
        // as absent.
        ClassDef* c = nullptr;
        if (!bpInternalClasses().get(pnObject, &c) || !c) {
            // Every class derives from "object", whose Assign stores references.
            auto* object = new ClassDef();
            object->name = pnObject;
            const bpType self(pnObject, false);
            // These entries are real function addresses, not inline codes, so they go straight to
            // AddNative.
            AddNative(object, "Assign", self, type_nil, &self, reinterpret_cast<void*>(&ObjectAssign));
            // Identity and text: all three accept null.
            AddNative(object, "Eq", self, type_bool, &self, reinterpret_cast<void*>(&zb_object::Eq));
            AddNative(object, "Neq", self, type_bool, &self, reinterpret_cast<void*>(&zb_object::Neq));
            AddNative(object, "ToString", self, type_string, nullptr, reinterpret_cast<void*>(&zb_object::ToString));
            // Both "object" and its pointer class are registered before the phases of "object"
            // run, so either can be found during them.
            bpInternalClasses().put(pnObject, object);
            auto* pobject = new ClassDef();
            pobject->name = pnPObject;
            pobject->isPointer = true;
            bpInternalClasses().put(pnPObject, pobject);
            object->PhaseOne(&stack);
            object->PhaseTwo(&stack);
        }
        // int stands for the whole group: if it already has a class, none of these six is built.
        if (!bpInternalTypes().get(bpInt, &c) || !c) {
            ValueClass(bpInt, "int", true, stack);
            ValueClass(bpFloat, "float", true, stack);
            ValueClass(bpDouble, "double", true, stack);
            ValueClass(bpLong, "long", true, stack);
            ValueClass(bpChar, "char", true, stack);
            ValueClass(bpBool, "bool", false, stack);
        }
        // byte likewise answers for IntPtr.
        if (!bpInternalTypes().get(bpByte, &c) || !c) {
            // Compared and printed only: a byte prints signed, as it is held.
            ValueClass(bpByte, "byte", false, stack, reinterpret_cast<void*>(&ByteToString));
            ValueClass(bpPtr, "IntPtr", false, stack, reinterpret_cast<void*>(&zb_ptr_ToString));
        }
        StringClass(bpString, pnString, type_string, stack);
        WStringClass(stack);
        if (!bpInternalClasses().get(pnCoroutineVoid, &c) || !c) {
            // A coroutine's machine class overrides Resume.
            auto* co = new ClassDef();
            co->name = pnCoroutineVoid;
            co->isBuiltIn = false;
            // Unlike the natives, Resume has a body made of syntax nodes. The base version just
            // returns false, which is what a class without its own Resume gets.
            auto* resume = new FunctionDef(pnResume, type_bool);
            resume->virtualMode = vmVirtual;
            resume->params.push_back(new bpParam(pnThis, bpType(pnCoroutineVoid, false)));
            resume->body = new BlockNode();
            resume->body->statements.push_back(new ReturnNode(new BoolNode(false)));
            co->methods.push_back(resume);
            // An empty overload set: the class has a constructor list with nothing in it.
            co->constructors = new OverloadNode(true);
            bpInternalClasses().put(co->name, co);
            co->PhaseOne(&stack);
            co->PhaseTwo(&stack);
            // Needed because Resume's body must be analysed, which native methods without a body
            // don't require. The phase is set after PhaseOne and PhaseTwo and before the analysis.
            stack.phase = 1;
            co->SemanticAnalysis(&stack);
        }
        // The value carries no outcome; it only gives the static something to be initialised with.
        return true;
    }();
    (void)done;
}
