// LoadZorbel and the classes, members and globals it builds by hand.

#include "zorbel/runtime/ZorbelLoad.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/ZorbelHandlers.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelSchemaClasses.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbOpCodes.h"
#include "zorbel/zbStatements.h"

namespace {

// Fills the registries of types, enums, classes and globals that scripts are compiled against.
// LoadZorbel goes through numbered stages: description tables, hand-built classes, globals,
// analysis of the collected classes together, code generation, the tables of object vtables, and
// last the built-in modules. Members whose native comes from the player are registered with the
// address of ZbPendingNative, and BindPlayerNatives swaps in the real one, whether the natives are
// appended before or after the load. The flag below makes the load run once, until
// ZbForgetZorbelLoad resets it.
bool loaded = false;

// Made on first use, so natives may be appended before the load, even during static
// initialisation. ZbForgetZorbelLoad leaves the list filled, so a later load binds the same
// natives again.
std::vector<ZbPlayerNative>& PlayerNatives() {
    static auto* list = new std::vector<ZbPlayerNative>();
    return *list;
}

// Binds the appended natives to their members still waiting for them.
void BindPlayerNatives() {
    // This address marks a slot that still waits. Only such slots are written, so running the
    // function again is harmless, and where two entries fit one slot the earlier entry wins.
    void* pending = reinterpret_cast<void*>(&ZbPendingNative);
    for (const ZbPlayerNative& n : PlayerNatives()) {
        // No class: a global function of that name.
        GlobalRef* g = nullptr;
        if (!n.cls && n.member && bpGlobals().get(TypeLookup(n.member), &g) && g && g->address == pending) {
            g->address = n.native;
            continue;
        }
        ClassDef* c = nullptr;
        if (!n.cls || !n.member || !bpInternalClasses().get(TypeLookup(n.cls), &c) || !c)
            continue;
        const short name = TypeLookup(n.member);
        // Decides whether a table entry means this overload. Name and pending state must match; a
        // negative parameter count, a null signature and a null first type each mean that the
        // point is not checked. The three overloads of BrnObj.To share their name, count of 4 and
        // first type, so only the signature can tell them apart.
        auto fits = [&](const FunctionDef* f) {
            if (f->name != name || f->nativeEntry != pending)
                return false;
            int count = 0;
            const bpParam* first = nullptr;
            std::string signature;
            // The receiver is left out, so counts and signatures in the table cover only the
            // parameters written in a script call.
            for (const bpParam* p : f->params)
                if (p && p->name != pnThis) {
                    if (count++ == 0)
                        first = p;
                    if (n.signature) {
                        if (count > 1)
                            signature += ',';
                        // Type names are joined by a comma without a space, and the table's
                        // signature must be spelled in exactly that way to match.
                        signature += p->type.GetName(false);
                    }
                }
            if (n.params >= 0 && count != n.params)
                return false;
            if (n.signature && signature != n.signature)
                return false;
            return !n.firstType || (first && first->type.name == TypeLookup(n.firstType));
        };
        // The search does not stop at the first hit: an entry with loose conditions binds every
        // pending overload of that name that fits.
        for (FunctionDef* f : c->methods)
            if (fits(f))
                f->nativeEntry = n.native;
        if (c->constructors)
            for (FunctionDef* f : c->constructors->overloads)
                if (fits(f))
                    f->nativeEntry = n.native;
        // Properties are matched by name alone; the count, signature and first type of the entry
        // play no part. The entry's native becomes the getter, and the setter is bound only if the
        // entry brings one.
        for (FieldDef* p : c->properties) {
            if (p->name != name)
                continue;
            if (p->nativeGetter == pending)
                p->nativeGetter = n.native;
            if (n.setter && p->nativeSetter == pending)
                p->nativeSetter = n.setter;
        }
    }
}

// Works for free functions and static member functions. A pointer to a non-static member does not
// convert to void* and is refused by the compiler.
template <class F>
void* N(F f) {
    return reinterpret_cast<void*>(f);
}
// Puts an operator code where a native's address otherwise stands. The value is a small number,
// not a function, and must not be called.
void* Code(int code) { return reinterpret_cast<void*>(static_cast<uintptr_t>(code)); }

using Params = std::vector<std::pair<const char*, bpType>>;

// Appends without looking for an earlier function of the same name, which is how overloads come
// about. A null self makes the function static; otherwise self is the type of the receiver.
FunctionDef* MakeFunction(ClassDef* owner, const char* name, void* native, const bpType& ret, const Params& params,
                          const bpType* self) {
    FunctionDef* f = ZbNativeFunction(name, native, ret, params, owner, self);
    owner->methods.push_back(f);
    return f;
}

// A static function of the class.
FunctionDef* Static(ClassDef* c, const char* name, void* native, const bpType& ret, const Params& params) {
    return MakeFunction(c, name, native, ret, params, nullptr);
}
// A member called on the class's values or objects.
FunctionDef* Member(ClassDef* c, const bpType& self, const char* name, void* native, const bpType& ret,
                    const Params& params) {
    return MakeFunction(c, name, native, ret, params, &self);
}

// A null setter is what makes the property read-only. A setter that does nothing, or one still
// pending, leaves it writable.
FieldDef* Property(ClassDef* c, const char* name, const bpType& type, void* getter, void* setter, bool isStatic) {
    auto* p = new FieldDef(TypeLookup(name), type);
    p->owner = c;
    p->nativeGetter = getter;
    p->nativeSetter = setter;
    p->isReadOnly = setter == nullptr;
    p->isStatic = isStatic;
    c->properties.push_back(p);
    return p;
}

ClassDef* Find(short name) {
    ClassDef* c = nullptr;
    bpInternalClasses().get(name, &c);
    return c;
}

// Returns the class already registered under this name, if there is one, so members built by hand
// add to what the description tables put there. A new class is registered at once, before it has
// members.
ClassDef* NewClass(const char* name) {
    const short n = TypeLookup(name);
    ClassDef* c = Find(n);
    if (c)
        return c;
    c = new ClassDef();
    c->name = n;
    c->constructors = new OverloadNode(true);
    bpInternalClasses().put(n, c);
    return c;
}

// Unlike NewClass, this replaces: an earlier definition of the kind is deleted. Any type preset
// that pointed to it must be set again, which the callers do for the enum, byte and pointer
// presets, and stage 13 of LoadZorbel for its whole list.
ClassDef* NewBasic(BlockParamType kind, const char* name) {
    auto* c = new ClassDef();
    c->name = TypeLookup(name);
    c->constructors = new OverloadNode(true);
    ClassDef* old = nullptr;
    if (bpInternalTypes().get(kind, &old) && old && old != c)
        delete old;
    bpInternalTypes().put(kind, c);
    return c;
}

bpType Named(const char* name) { return bpType(TypeLookup(name), false); }
bpType EnumType(const char* name) {
    bpType t(bpEnum);
    t.name = TypeLookup(name);
    return t;
}

// Comparisons by inline code for a kind that has them.
void Comparisons(ClassDef* c, BlockParamType kind) {
    const bpType self(kind);
    Member(c, self, "Eq", Code(ZbOperatorCode(kind, "Eq")), type_bool, {{"b", self}});
    Member(c, self, "Neq", Code(ZbOperatorCode(kind, "Neq")), type_bool, {{"b", self}});
}

// Describes ZBEventHandler to scripts under one name and argument list. The native passed as call
// must take as many integers as args holds, because CallAll hands the closures that many.
void EventHandlerClass(const char* name, std::vector<bpType> args, void* call) {
    ClassDef* c = NewClass(name);
    c->isStruct = true;
    // One pointer, the size that the static_assert beside ZBEventHandler holds it to.
    c->structSize = 8;
    c->structCleanup = reinterpret_cast<zbDeallocator>(&ZBEventHandler::Cleanup);
    c->structAssign = reinterpret_cast<void (*)(void*, const void*)>(&ZBEventHandler::Assign);
    c->structClone = reinterpret_cast<void (*)(void*, const void*)>(&ZBEventHandler::Clone);
    bpType self(c->name, false);
    self.kind = bpStruct;
    Params callParams;
    static const char* const kNames[] = {"a", "b"};
    // Parameter names exist for two arguments only, matching the largest arity ZBEventHandler can
    // call.
    for (size_t i = 0; i < args.size() && i < 2; ++i)
        callParams.push_back({kNames[i], args[i]});
    Member(c, self, "Call", call, type_nil, callParams);
    bpType closure(bpFunc);
    // A function type lists its arguments and then its result. For IIEventHandler the list becomes
    // int, int, nil: two integers in, nothing out.
    closure.templateArgs = args;
    closure.templateArgs.push_back(type_nil);
    // += and -= take the handler by reference, while Call above takes it by value; the value is
    // only a pointer to the shared list.
    Member(c, self.Ref(), "AddAssign", N(&ZBEventHandler::AddAssign), type_nil, {{"f", closure}});
    Member(c, self.Ref(), "SubAssign", N(&ZBEventHandler::SubAssign), type_nil, {{"f", closure}});
}

// Describes StructList to scripts. No clean-up is set, because a list value does not own the
// vector it points to.
void HookListClass(const char* name, const char* item) {
    ClassDef* c = NewClass(name);
    c->isStruct = true;
    c->structSize = 8;
    c->structAssign = reinterpret_cast<void (*)(void*, const void*)>(&StructList::Assign);
    c->structClone = reinterpret_cast<void (*)(void*, const void*)>(&StructList::Clone);
    bpType self(c->name, false);
    self.kind = bpStruct;
    Member(c, self.Ref(), "AddAssign", N(&StructList::AddAssign), type_nil, {{"hook", Named(item)}});
    Member(c, self.Ref(), "SubAssign", N(&StructList::SubAssign), type_nil, {{"hook", Named(item)}});
}

// The generic enumeration classes, written as source: the module classes
// derive them and arrays hand out ArrayEnumerator.
const ZbClassSource kClassSources[] = {
    {"enumeration", "class Enumerator<T> {\n"
                    "  virtual bool MoveNext() { return false; }\n"
                    "  virtual void Reset() { }\n"
                    "  virtual T Current { get { return default(T); } }\n"
                    "}\n"
                    "class Enumerable<T> {\n"
                    "  virtual Enumerator<T> GetEnumerator() { return null; }\n"
                    "}\n"},
    {"arrayenumerator", "class ArrayEnumerator<T> : Enumerator<T> {\n"
                        "  T[] array;\n"
                        "  int index = -1;\n"
                        "  override bool MoveNext() { index++; return index < array.Len; }\n"
                        "  override T Current { get { return array[index]; } }\n"
                        "}\n"},
};

// The classes of a built-in source from their compiled form; false when the
// program has none for it (or it does not read: then the source is parsed).
bool StoredClasses(const ZbClassSource& source, std::vector<ClassDef*>& classes) {
    // Goes through the stored codes for the entry with the source's name. An entry that is found
    // but cannot be read ends the search with false, and RegisterSource then parses the text.
    int count = 0;
    const ZbModuleText* codes = ZbBuiltInClassCodes(&count);
    for (int i = 0; codes && i < count; ++i) {
        if (!codes[i].name || !codes[i].base64 || std::strcmp(codes[i].name, source.name) != 0)
            continue;
        std::string payload = base64_decode(codes[i].base64);
        std::vector<ExtensionDef*> extensions;
        if (!ZbReadModule(payload, classes, extensions))
            return false;
        // Only classes are wanted from a built-in source, so extensions that came along are
        // deleted here.
        for (ExtensionDef* x : extensions)
            delete x;
        return true;
    }
    return false;
}

// Registers the classes of a built-in source (declarations only; the
// analysis runs with everything else).
void RegisterSource(const ZbClassSource& source) {
    // Both ways end with the same list of declared classes. Messages from parsing are logged and
    // do not stop the registration.
    std::vector<ClassDef*> classes;
    if (!StoredClasses(source, classes)) {
        VariablesStack stack;
        CompileResult r = CompileResult::LoadCode(source.text, stack);
        classes = r.classes;
        for (const TError& e : stack.messages)
            BRN_LOG(0, L"built-in class source: %s", e.message.c_str());
    }
    for (ClassDef* c : classes)
        if (c)
            bpInternalClasses().put(c->name, c);
}

// Runs after the enum and class descriptions, so that NewClass and Find meet the classes
// registered there, and before BindPlayerNatives, which looks for the pending members made here.
// Without a game the schema classes are left out and the rest is still built.
void HandBuilt(TBrennac* game) {
    // Array: the shared class of arrays, with its static helpers.
    ClassDef* array = &arrayClass();
    // The registry only borrows this class. CleanUpZorbel overwrites the entry with null before it
    // deletes registered classes, which keeps the shared one alive.
    bpInternalClasses().put(TypeLookup("Array"), array);
    bpType anyArray(TypeLookup("Array"), false);
    anyArray.classDef = array;
    // The shared class outlives the registries: its helpers are added once.
    for (FunctionDef* f : array->methods)
        delete f;
    // Both lists are emptied so that neither can keep a pointer to the functions just deleted.
    array->methods.clear();
    array->members.clear();
    Static(array, "Clear", N(&ArrayClear), type_nil, {{"array", anyArray}, {"index", type_int}, {"length", type_int}});
    Static(array, "Copy", N(&ArrayCopy), type_nil,
           {{"source", anyArray},
            {"sourceIndex", type_int},
            {"dest", anyArray},
            {"destIndex", type_int},
            {"length", type_int}});
    Static(array, "GetHashCode", N(&GetHashCodeS), type_int, {{"v", type_string}});
    Static(array, "GetHashCode", N(&GetHashCodeI), type_int, {{"v", type_int}});
    Static(array, "GetHashCode", N(&GetHashCodeF), type_int, {{"v", type_float}});
    Static(array, "GetHashCode", N(&GetHashCodeD), type_int, {{"v", type_double}});
    Static(array, "GetHashCode", N(&GetHashCodeL), type_int, {{"v", type_long}});
    // Objects and pointers use the native for long: their 8-byte address is hashed as a number, so
    // equal hashes follow identity, not content.
    Static(array, "GetHashCode", N(&GetHashCodeL), type_int, {{"v", bpType(pnObject, false)}});
    Static(array, "GetHashCode", N(&GetHashCodeL), type_int, {{"v", bpType(bpPtr)}});
    {
        // The helpers are prepared here because LoadZorbel leaves the array class out of the list
        // it analyses.
        VariablesStack stack;
        stack.builtinMode = true;
        for (FunctionDef* f : array->methods)
            f->PhaseOne(&stack);
        array->MakeIndex(&stack);
    }

    NewBasic(bpAny, "any");
    {
        ClassDef* e = NewBasic(bpEnum, "enum");
        // NewBasic may just have deleted the definition this preset pointed to, so it is
        // redirected before anything uses it.
        type_enum.classDef = e;
        Comparisons(e, bpEnum);
        // Goes through the integer conversion, so an enum value prints as its number and not as
        // its name.
        Member(e, bpType(bpEnum), "ToString", N(&zb_int::ToString_1), type_string, {});
        // The way from a name to a value; an unknown name gives -1.
        Static(e, "Index", N(&enumParse), bpType(bpEnum), {{"name", type_string}});
    }
    {
        ClassDef* b = NewBasic(bpByte, "byte");
        type_byte.classDef = b;
        Comparisons(b, bpByte);
        Member(b, type_byte, "ToString", N(&ByteToString), type_string, {});
        Member(b, type_byte, "ToString", N(&ByteToString2), type_string, {{"format", type_string}});
    }
    {
        ClassDef* p = NewBasic(bpPtr, "IntPtr");
        type_ptr.classDef = p;
        Comparisons(p, bpPtr);
        Member(p, type_ptr, "ToString", N(&zb_ptr_ToString), type_string, {});
    }
    {
        ClassDef* o = NewClass("object");
        const bpType self(pnObject, false);
        Member(o, self, "Neq", N(&zb_object::Neq), type_bool, {{"other", self}});
        Member(o, self, "Eq", N(&zb_object::Eq), type_bool, {{"other", self}});
        Member(o, self, "ToString", N(&zb_object::ToString), type_string, {});
        Member(o, self, "Assign", N(&ObjectAssign), type_nil, {{"other", self}});
        Property(o, "Refcount", type_int, N(&zb_object::Refcount), nullptr, false);
        ClassDef* po = NewClass("pobject");
        po->isPointer = true;
        bpType pself(pnPObject, false);
        pself.kind = bpPtr;
        // References of this kind are compared as pointers by operator code, whereas object above
        // calls natives for the same operators.
        Member(po, pself, "Neq", Code(ZbOperatorCode(bpPtr, "Neq")), type_bool, {{"other", pself}});
        Member(po, pself, "Eq", Code(ZbOperatorCode(bpPtr, "Eq")), type_bool, {{"other", pself}});
        Member(po, pself, "Assign", N(&PObjectAssign), type_nil, {{"other", pself}});
    }
    // Argument list and native must agree: no integers go with Call, two with Call_2, one with
    // Call_1.
    EventHandlerClass("EventHandler", {}, N(&ZBEventHandler::Call));
    EventHandlerClass("IIEventHandler", {type_int, type_int}, N(&ZBEventHandler::Call_2));
    EventHandlerClass("IEventHandler", {type_int}, N(&ZBEventHandler::Call_1));
    {
        ClassDef* brn = NewClass("Brn");
        void* pending = N(&ZbPendingNative);
        // Suspends its caller like Delay: the coroutine comes first.
        Static(brn, "SetDelay", pending, type_nil, {{"coroutine", Named("object")}, {"milliseconds", type_float}})
            ->suspends = true;
        Static(brn, "GetGame", N(&BrnGetGame), Named("Game"), {});
        // The callback takes a float and returns nothing; the last entry is the result.
        bpType tweenFn(bpFunc);
        tweenFn.templateArgs = {type_float, type_nil};
        Static(brn, "Tween", pending, type_nil,
               {{"from", type_float},
                {"to", type_float},
                {"duration", type_float},
                {"ease", EnumType("Ease")},
                {"callback", tweenFn}});
        // The digit in a native's name does not give its parameter count: CreateEvent2 takes the
        // type alone, CreateEvent1 adds a point, and CreateEvent0 takes all four.
        Static(brn, "CreateEvent", N(&CreateEvent2), type_nil, {{"type", EnumType("CreateEventType")}});
        Static(brn, "CreateEvent", N(&CreateEvent1), type_nil,
               {{"type", EnumType("CreateEventType")}, {"point", Named("point")}});
        Static(brn, "CreateEvent", N(&CreateEvent0), type_nil,
               {{"type", EnumType("CreateEventType")}, {"point", Named("point")}, {"a", type_int}, {"b", type_int}});
        // Read-only as a property, but the value read points to the one shared list, so a closure
        // added through it is seen by every other reader.
        Property(brn, "MainLoop", Named("EventHandler"), N(&BrnMainLoop), nullptr, true);
        Property(brn, "IIEvent", Named("IIEventHandler"), N(&BrnIIEvent), nullptr, true);
    }
    {
        ClassDef* debug = NewClass("Debug");
        Static(debug, "Print", N(&ZbDebugPrint), type_nil, {{"text", type_string}});
        Property(debug, "Stack", type_string, N(&DebugStack), nullptr, true);
    }
    {
        ClassDef* b = NewClass("BrnObj");
        b->supers.push_back(bpType(pnObject, false));
        const bpType self = Named("BrnObj");
        auto* d = new FunctionDef(TypeLookup("Destructor"), N(&BrnObj::Destructor), type_nil, self);
        d->functionKind = fkDestructor;
        b->destructor = d;
        Property(b, "Name", type_string, N(&BrnObj::GetName), nullptr, false);
        Property(b, "Id", type_int, N(&BrnObj::GetId), nullptr, false);
        Property(b, "TableId", type_int, N(&BrnObj::GetTableId), nullptr, false);
        Property(b, "Parent", self, N(&BrnObj::GetParent), nullptr, false);
        Property(b, "ParentField", EnumType("BrnField"), N(&BrnObj::GetParentField), nullptr, false);
        Property(b, "EntityId", type_int, N(&ZbPendingNative), nullptr, false);
        Member(b, self, "Eq", N(&BrnObj::Eq), type_bool, {{"other", self}});
        Member(b, self, "Neq", N(&BrnObj::Neq), type_bool, {{"other", self}});
        Member(b, self, "ToString", N(&BrnObj::ToString), type_string, {});
        // One overload per value type. They differ only in the second parameter, so a player entry
        // needs the full signature to bind the right one.
        for (const bpType& v : {Named("point"), type_int, type_float})
            Member(
                b, self, "To", N(&ZbPendingNative), type_nil,
                {{"field", EnumType("BrnField")}, {"value", v}, {"duration", type_float}, {"ease", EnumType("Ease")}});
        Member(b, self, "AddListener", N(&BrnObj::AddListener), type_nil, {{"listener", Named("BrennacListener")}});
        Member(b, self, "RemoveListener", N(&BrnObj::RemoveListener), type_nil,
               {{"listener", Named("BrennacListener")}});
        Member(b, self, "Duplicate", N(&ZbPendingNative), self, {{"name", type_string}});
        Member(b, self, "Create", N(&ZbPendingNative), self, {{"field", EnumType("BrnField")}, {"name", type_string}});
        Member(b, self, "Remove", N(&ZbPendingNative), type_nil, {});
        // Shows scripts the wrapper's handle as a bare pointer, 16 bytes in, past the table
        // pointer and the count word. The offset is written by hand and must follow the C++ layout
        // of BrnObj.
        auto* handle = new VariableDef(TypeLookup("__obj"), new bpType(bpPtr));
        handle->owner = b;
        handle->offset = 16;
        b->fields.push_back(handle);
    }
    // Enumerator and Enumerable go in ahead of the schema and list classes. ArrayEnumerator, which
    // derives from Enumerator, follows in stage 7 of LoadZorbel.
    RegisterSource(kClassSources[0]);
    {
        static const char* const kEase[] = {"Back", "Bounce", "Circ",  "Cubic", "Elastic", "Linear",
                                            "None", "Quad",   "Quart", "Quint", "Sine"};
        static const char* const kForm[] = {"In", "Out", "InOut"};
        auto* ease = new EnumDef(pnEase);
        // Values run on through families and forms, so each is family index times 3 plus form
        // index: BackIn is 0, BackInOut 2, BounceIn 3, LinearIn 15 and SineInOut 32. Reordering
        // either table changes the numbers.
        int n = 0;
        for (const char* family : kEase)
            for (const char* form : kForm)
                ease->values.emplace_back(std::string(family) + form, n++);
        bpGlobalEnums().put(pnEase, ease);
    }
    if (game)
        ZbRegisterSchemaClasses(*game);
    ZbAddListClass(NewClass("BrnObjList"), Named("BrnObj"));
    {
        ClassDef* p = NewClass("BrnObjPtr");
        p->isStruct = true;
        p->structSize = 8;
        // PtrAssign takes references, which are passed as addresses, so it fits the pointer
        // signature expected here. It copies the bare pointer and changes no count.
        p->structAssign = reinterpret_cast<void (*)(void*, const void*)>(N(&PtrAssign));
        bpType self = Named("BrnObjPtr");
        self.kind = bpStruct;
        Member(p, self, "GetObj", N(&BrnPtrGetObj), Named("BrnObj"), {});
    }
    HookListClass("TextTextHookList", "TextTextHook");
    HookListClass("TextRenderHookList", "TextRenderHook");
    // Attaching behaviours is the player's: bound when it supplies the natives.
    static const char* const kKinds[] = {"Game", "Object", "Scene", "Character", "Button", "Interface"};
    // A kind with no registered class is passed over. The behaviour type is the kind's name with a
    // suffix, so Scene takes a SceneBehaviour.
    for (const char* k : kKinds) {
        ClassDef* c = Find(TypeLookup(k));
        if (!c)
            continue;
        const bpType self = Named(k);
        const bpType behaviour = Named((std::string(k) + "Behaviour").c_str());
        Member(c, self, "AttachBehaviour", N(&ZbPendingNative), type_nil, {{"behaviour", behaviour}});
        Member(c, self, "RemoveBehaviour", N(&ZbPendingNative), type_nil, {{"behaviour", behaviour}});
    }
    if (ClassDef* g = Find(TypeLookup("Game"))) {
        // The setter does nothing, but it must be there: with a null setter Property would mark
        // this read-only, and += on it needs to write the value back.
        Property(g, "TextTextHook", Named("TextTextHookList"), N(&GameTextTextHook), N(&GameSetTextHookList), true);
        Property(g, "TextRenderHook", Named("TextRenderHookList"), N(&GameTextRenderHook), N(&GameSetTextHookList),
                 true);
    }
}

// Takes ownership of type, which must come from new and belong to this entry alone: it is deleted
// when the name is registered again or when CleanUpZorbel empties the registry.
void Global(const char* name, bpType* type, void* address, bool suspends) {
    GlobalRef* old = nullptr;
    const short n = TypeLookup(name);
    if (bpGlobals().get(n, &old) && old) {
        delete old->type;
        delete old;
    }
    bpGlobals().put(n, new GlobalRef{type, address, suspends});
}

// The last entry is the result, those before it are parameters: a lone float means no parameters
// and a float returned. The type is allocated with new because Global takes it over.
bpType* FunctionType(std::vector<bpType> args) {
    auto* t = new bpType(bpFuncPtr);
    t->templateArgs = std::move(args);
    return t;
}

// The wrapper of the game object, which scripts read as the global "game".
BrnObj* gameGlobal = nullptr;

// Runs at the very end of the load, when the classes, globals and type presets that modules refer
// to are in place. Modules load in table order.
void LoadModules() {
    int count = 0;
    const ZbModuleText* modules = ZbBuiltInModules(&count);
    for (int i = 0; modules && i < count; ++i) {
        std::string bytes = base64_decode(modules[i].base64 ? modules[i].base64 : "");
        LoadZB(bytes);
        // The list's growth moves its elements where no one else holds them,
        // which script code cannot say: bound before later modules make lists.
        ZbBindLibraryNatives();
    }
}

}  // namespace

// A weak default that gives way to another definition in the program. Null with a count of 0 makes
// LoadModules do nothing.
__attribute__((weak)) const ZbModuleText* ZbBuiltInModules(int* count) {
    *count = 0;
    return nullptr;
}

// The same arrangement for compiled class sources: with this default StoredClasses finds nothing
// and the sources are parsed from their text.
__attribute__((weak)) const ZbModuleText* ZbBuiltInClassCodes(int* count) {
    *count = 0;
    return nullptr;
}

// Hands out the static table itself, so the caller must not free it. Its order matters: HandBuilt
// registers entry 0 and LoadZorbel entry 1.
const ZbClassSource* ZbBuiltInClassSources(int* count) {
    *count = static_cast<int>(std::size(kClassSources));
    return kClassSources;
}

// Entries are copied, but the texts they point to are not, so those must stay valid for as long as
// a load may still bind them. A null table adds nothing.
void ZbAppendPlayerNatives(const ZbPlayerNative* table, int count) {
    for (int i = 0; table && i < count; ++i)
        PlayerNatives().push_back(table[i]);
    // Appended after the registration: bound at once.
    if (loaded)
        BindPlayerNatives();
}

bool ZbZorbelLoaded() { return loaded; }

void ZbReleaseGameGlobal() {
    BrnObj* w = gameGlobal;
    // Cleared before the release, so a second call, or one made while the wrapper goes, finds
    // nothing left to do.
    gameGlobal = nullptr;
    if (!w)
        return;
    // The wrapper and the game object hold each other (the object caches its
    // wrapper): letting go of the object here lets the database free it, and
    // the object's end releases the cached wrapper.
    w->obj = TBrnObjRef();
    StructDeref(w);
}

// Only forgets the pointer and releases nothing. ZbReleaseGameGlobal has to run earlier if the
// wrapper's reference is to be given back, since afterwards it finds null.
void ZbForgetZorbelLoad() {
    loaded = false;
    gameGlobal = nullptr;
}

void LoadZorbel(TBrennac* game) {
    if (loaded)
        return;
    // Set before the work begins: a nested call returns at once, and natives appended while the
    // load is running are bound straight away.
    loaded = true;
    // 1.
    for (const TypeNameDesc& t : typenames)
        bpTypeNames().put(TypeLookup(t.name), t.kind);
    RegisterTypeKeywords();
    // 2.
    if (!type_nil.classDef)
        type_nil.classDef = new ClassDef();
    // 3.
    for (const EnumDesc& e : enums)
        ZbRegisterEnumDesc(e);
    // 4.
    for (const ClassDesc& d : classes)
        ZbRegisterClassDesc(d);
    // 5.
    HandBuilt(game);
    // Binds the class members. The call after stage 6 is needed as well, because Delay and
    // NextFrame are registered as pending globals only there.
    BindPlayerNatives();
    // 6.
    Global("GetTime", FunctionType({type_float}), N(&zb_gettime), false);
    Global("rangecheck_fail", FunctionType({type_nil}), N(&jit_rangecheck_fail), false);
    // Suspending functions receive the calling coroutine first.
    Global("Delay", FunctionType({Named("object"), type_int, type_nil}), N(&ZbPendingNative), true);
    Global("NextFrame", FunctionType({Named("object"), type_nil}), N(&ZbPendingNative), true);
    BindPlayerNatives();
    // 7.
    RegisterSource(kClassSources[1]);
    // 8-9.
    VariablesStack stack;
    stack.builtinMode = true;
    // The passes below walk these copied lists and not the registries. The array class is left out
    // because HandBuilt has already prepared it.
    std::vector<ClassDef*> all;
    for (auto& e : bpInternalClasses())
        if (e.second && e.second != &arrayClass())
            all.push_back(e.second);
    std::vector<ClassDef*> basics;
    for (auto& e : bpInternalTypes())
        if (e.second)
            basics.push_back(e.second);
    // Each phase is finished for all collected classes before the next begins, so a class can rely
    // on the earlier phase of another whatever their order in the registry.
    for (ClassDef* c : all)
        c->PhaseOne(&stack);
    for (ClassDef* c : basics)
        c->PhaseOne(&stack);
    for (ClassDef* c : all)
        c->PhaseTwo(&stack);
    for (ClassDef* c : basics)
        c->PhaseTwo(&stack);
    stack.phase = 1;
    for (ClassDef* c : all)
        c->SemanticAnalysis(&stack);
    for (ClassDef* c : basics)
        c->SemanticAnalysis(&stack);
    // Classes that the analysis gathered on the stack enter the registry here. They are not in the
    // list made above, so stage 10 does not generate code for them.
    for (auto& entry : stack.localClasses)
        if (entry.second)
            bpInternalClasses().put(entry.first, entry.second);
    // Messages are logged and the load goes on.
    for (const TError& e : stack.messages)
        BRN_LOG(0, L"built-in classes: %s", e.message.c_str());
    // 10.
    if (gZbClassGenerator)
        for (ClassDef* c : all)
            if (c->templateParams.empty() && !c->isStruct)
                c->EGenCode(nullptr);
    // 11.
    if (game) {
        // Starts at -1 and stores at table + 1, so table -1 fills slot 0 and table 0 slot 1. Both
        // arrays therefore need room for kZbSchemaTables + 1 entries.
        for (int table = -1; table < kZbSchemaTables; ++table) {
            const std::string singular = game->GetTableNameSingular(table, false);
            ClassDef* c = singular.empty() ? nullptr : Find(TypeLookup(singular));
            // Needs stage 10 to have run: a class without generated vtables, or a table without a
            // name, leaves null here.
            brnobj_vftables[table + 1] = c && !c->vtables.empty() ? c->vtables.front() : nullptr;
            if (table < 0)
                continue;
            // The array class is registered under the element's name followed by brackets, and is
            // looked up by that text.
            ClassDef* a = singular.empty() ? nullptr : Find(TypeLookup(singular + "[]"));
            brnobj_varrftables[table + 1] = a && !a->vtables.empty() ? a->vtables.front() : nullptr;
        }
    }
    // 12.
    if (game) {
        // A value global is its value: the wrapper, held for the run.
        gameGlobal = BrnObj::Construct(game->GetGame());
        // For this entry the address is the object pointer itself, whereas the function globals
        // above store the address of code.
        Global("game", new bpType(Named("Game")), gameGlobal, false);
    }
    // 13.
    if (ClassDef* w = Find(pnWString))
        type_wstring.classDef = w;
    // Last step for the presets, since NewBasic and the description tables may have replaced the
    // definitions they named. A kind without a registered class keeps what it had.
    for (bpType* preset : {&type_char, &type_bool, &type_int, &type_long, &type_string, &type_float, &type_double,
                           &type_enum, &type_byte, &type_ptr}) {
        ClassDef* c = nullptr;
        if (bpInternalTypes().get(preset->kind, &c) && c)
            preset->classDef = c;
    }
    // 14.
    LoadModules();
}
