// The walk from class descriptors to compiler definitions.

#include "zorbel/runtime/ZorbelRegistry.h"

#include <cstring>
#include <string>
#include <string_view>

#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

// Array, Func, MemFuncPtr and FuncPtr are missing from the basic table inside FromText, which
// spells arrays as T[] and functions as Func<...>. A new plain type name belongs in both tables;
// without an entry there, FromText would take it for a class name.
const TypeNameDesc typenames[kZbTypeNameCount] = {
    {"void", bpNil},        {"any", bpAny},     {"int", bpInt},     {"string", bpString},
    {"char", bpChar},       {"bool", bpBool},   {"float", bpFloat}, {"double", bpDouble},
    {"long", bpLong},       {"Array", bpArray}, {"Func", bpFunc},   {"MemFuncPtr", bpMemFuncPtr},
    {"FuncPtr", bpFuncPtr}, {"range", bpRange}, {"byte", bpByte},   {"IntPtr", bpPtr},
};

void ZbPendingNative() { jit_fail("native not built yet"); }

namespace {

// Scans the enum descriptors, not the registered enums, so type texts can be read before an enum
// has been registered. The two names in the last line have no need of a descriptor to count as
// enums.
bool IsEnumName(std::string_view n) {
    for (const EnumDesc& e : enums)
        if (n == e.name)
            return true;
    return n == "Ease" || n == "BrnField";
}

// Strips spaces but not tabs, and returns a view into the same characters, so the result lives no
// longer than the text passed in. A text of nothing but spaces comes back empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Reads a type from the outside in, calling itself on what is left. The order of the tests
// matters: & is taken off before [] is looked for, so "int[]&" is a reference to an array, and []
// before Func<, so "Func<int>[]" is an array of functions and not a function.
bpType FromText(std::string_view t) {
    t = Trim(t);
    if (!t.empty() && t.back() == '&')
        return FromText(t.substr(0, t.size() - 1)).Ref();
    // The length test keeps a bare "[]" from becoming an array of an empty element type.
    if (t.size() > 2 && t.substr(t.size() - 2) == "[]")
        return bpType(bpArray, FromText(t.substr(0, t.size() - 2)));
    if (t.substr(0, 5) == "Func<" && t.back() == '>') {
        bpType f(bpFunc);
        // The opening five characters and the closing bracket make the text at least six long, so
        // the subtraction cannot wrap around.
        std::string_view inner = t.substr(5, t.size() - 6);
        int depth = 0;
        size_t start = 0;
        // Runs one step past the end so that the last argument is closed like the others. For
        // "int,Func<int,bool>,void" it cuts at index 3, passes the comma at 12 because depth is 1
        // there, cuts at 18 and then at the end, 23, giving three arguments.
        for (size_t i = 0; i <= inner.size(); ++i) {
            if (i < inner.size() && inner[i] == '<')
                ++depth;
            if (i < inner.size() && inner[i] == '>')
                --depth;
            if (i == inner.size() || (inner[i] == ',' && depth == 0)) {
                f.templateArgs.push_back(FromText(inner.substr(start, i - start)));
                start = i + 1;
            }
        }
        return f;
    }
    static const struct {
        const char* name;
        BlockParamType kind;
    } kBasic[] = {{"void", bpNil},  {"any", bpAny},     {"int", bpInt},     {"string", bpString},
                  {"char", bpChar}, {"bool", bpBool},   {"float", bpFloat}, {"double", bpDouble},
                  {"long", bpLong}, {"range", bpRange}, {"byte", bpByte},   {"IntPtr", bpPtr}};
    for (const auto& b : kBasic)
        if (t == b.name)
            return bpType(b.kind);
    if (t == "wstring")
        return type_wstring;
    if (t == "object")
        return bpType(pnObject, false);
    if (IsEnumName(t)) {
        bpType e(bpEnum);
        e.name = TypeLookup(t);
        return e;
    }
    // Whatever is left is taken as a class name without checking that such a class exists, so a
    // type may be mentioned before its class is registered.
    return bpType(TypeLookup(t), false);
}

// The C++ table of the engine base class of a behaviour class.
void** HolderTable(ZbVtableHolder h) {
    // The holder's number is used directly as a ZbBase, so the two enums must keep matching
    // values.
    if (h == ZbVtableHolder::None)
        return nullptr;
    return ZbBaseTable(static_cast<ZbBase>(static_cast<int>(h)));
}

// Puts the receiver at the front of both lists so that they stay parallel. The return type is the
// last template argument and is not disturbed: {int, void} becomes {self, int, void}.
void AddSelf(FunctionDef* f, const bpType& self) {
    f->functionType.templateArgs.insert(f->functionType.templateArgs.begin(), self);
    f->params.insert(f->params.begin(), new bpParam(pnThis, self));
}

// The entries of a descriptor list, which ends with a null name (a null
// list has none): each list is sized once.
template <class T>
size_t NamedCount(const T* list) {
    size_t n = 0;
    for (; list && list->name; ++list)
        ++n;
    return n;
}

bool IsBehaviourBase(std::string_view b) {
    return b == "Object" || b == "Game" || b == "Scene" || b == "Button" || b == "Character" || b == "Interface";
}

// Describes the constructor as a function returning the class, with the parameter types followed
// by the class itself. The receiver is not added here, so callers pass the result to
// AllocatedFirst. The class name must already be set, since the type is built from it.
FunctionDef* NativeCtor(ClassDef* c, void* native, std::vector<std::pair<const char*, bpType>> params) {
    auto* f = new FunctionDef();
    f->name = TypeLookup("Init");
    f->nativeEntry = native;
    f->virtualMode = vmNone;
    f->functionKind = fkNativeMethod;
    f->owner = c;
    const bpType self(c->name, false);
    f->returnType = self;
    f->functionType.kind = bpFuncPtr;
    for (auto& p : params) {
        f->params.push_back(new bpParam(TypeLookup(p.first), p.second));
        f->functionType.templateArgs.push_back(p.second);
    }
    f->functionType.templateArgs.push_back(self);
    return f;
}

// A native constructor that fills memory its caller supplies: `new`
// allocates the object first, and a derived class's constructor hands it its
// own object; either way the object is its first argument.
void AllocatedFirst(FunctionDef* f, const bpType& self) {
    AddSelf(f, self);
    f->allocateFirst = true;
}

// Appends to the class's constructor list, which therefore has to exist before this is called.
void AddBehaviourMembers(ClassDef* c, std::string_view base) {
    // The handle after the table and count word, where the wrapper keeps it.
    auto* obj = new VariableDef(TypeLookup("obj"), new bpType(pnObject, false));
    obj->offset = static_cast<int>(sizeof(Struct));
    c->fields.push_back(obj);
    c->supers.push_back(bpType(TypeLookup(base), false));
    if (base == "Game") {
        c->constructors->overloads.push_back(NativeCtor(c, reinterpret_cast<void*>(&BrnObj::Constructor),
                                                        {{"game", bpType(TypeLookup("Game"), false)}}));
    } else {
        auto* id = new VariableDef(TypeLookup("ID"), new bpType(bpInt));
        id->offset = -1;
        c->fields.push_back(id);
        // The parameter is named after its base in lower case, so base "Scene" gives a constructor
        // taking (Scene scene, int id). The string must outlive the NativeCtor call, which reads
        // it through a plain pointer. The cast in the loop is needed because tolower is undefined
        // for negative char values.
        std::string lower(base);
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        c->constructors->overloads.push_back(
            NativeCtor(c, reinterpret_cast<void*>(&BrnObj::ConstructorID),
                       {{lower.c_str(), bpType(TypeLookup(base), false)}, {"id", bpType(bpInt)}}));
    }
    AllocatedFirst(c->constructors->overloads.back(), bpType(c->name, false));
    auto* d = new FunctionDef(TypeLookup("Destructor"), reinterpret_cast<void*>(&BrnObj::Destructor), type_nil,
                              bpType(c->name, false), type_int);
    d->functionKind = fkDestructor;
    c->destructor = d;
}

}  // namespace

// A null text is read as an empty one, because a string_view cannot be built from a null pointer.
bpType ZbTypeFromText(const char* text) { return FromText(text ? text : ""); }

// Class descriptors refer to types by their position in this list, so its order must be that of
// the catalogue texts. It is built on the first call and not freed, which keeps references to it
// valid.
const std::vector<bpType>& types() {
    static const std::vector<bpType>* built = [] {
        auto* v = new std::vector<bpType>();
        for (const char* t : ZbCatalogueTypeTexts())
            v->push_back(FromText(t));
        return v;
    }();
    return *built;
}

// Registering a name again replaces and deletes the earlier definition, so a pointer to an enum
// must not be kept across a second registration of its name.
EnumDef* ZbRegisterEnumDesc(const EnumDesc& d) {
    auto* e = new EnumDef(TypeLookup(d.name));
    for (const EnumValueDesc* v = d.values; v && v->name; ++v)
        e->values.emplace_back(v->name, v->value);
    EnumDef* old = nullptr;
    if (bpGlobalEnums().get(e->name, &old) && old && old != e)
        delete old;
    bpGlobalEnums().put(e->name, e);
    return e;
}

// With a self type the result is an instance method whose first parameter is the receiver; without
// one it is static. The owner is merely recorded: the caller still has to add the function to a
// class or to the globals.
FunctionDef* ZbNativeFunction(const char* name, void* native, const bpType& ret,
                              const std::vector<std::pair<const char*, bpType>>& params, ClassDef* owner,
                              const bpType* self) {
    auto* f = new FunctionDef();
    f->name = TypeLookup(name);
    f->nativeEntry = native;
    f->virtualMode = vmNone;
    f->owner = owner;
    f->returnType = ret;
    f->functionType.kind = bpFuncPtr;
    // Thousands of these are made at start: each list in one allocation.
    f->params.reserve(params.size() + 1);
    // Two more than the parameters, for a possible receiver and the return type. A method on self
    // taking (int, string) and returning bool has three parameters but four template arguments.
    f->functionType.templateArgs.reserve(params.size() + 2);
    if (self) {
        f->params.push_back(new bpParam(pnThis, *self));
        f->functionType.templateArgs.push_back(*self);
        f->functionKind = fkNativeMethod;
    } else {
        f->isStatic = true;
    }
    for (const auto& p : params) {
        f->params.push_back(new bpParam(TypeLookup(p.first), p.second));
        f->functionType.templateArgs.push_back(p.second);
    }
    f->functionType.templateArgs.push_back(ret);
    return f;
}

// Builds a class from its descriptor and enters it in the registry before its members are filled
// in. The registry holds the returned pointer, and registering the same name again deletes that
// class. Basic type names must be registered first, or "int" would be entered as an ordinary
// class.
ClassDef* ZbRegisterClassDesc(const ClassDesc& d) {
    const std::vector<bpType>& ts = types();
    // An index outside the list, negative ones included, reads as void. The result is a copy, so
    // later changes to a parameter's reference flag leave the shared list alone.
    auto type = [&](int32_t i) {
        return i >= 0 && static_cast<size_t>(i) < ts.size() ? ts[static_cast<size_t>(i)] : type_nil;
    };
    // 1. A basic type's class is kept by kind.
    const short name = TypeLookup(d.name);
    auto* c = new ClassDef();
    c->name = name;
    BlockParamType kind = bpNil;
    bpType self(name, false);
    if (bpTypeNames().get(name, &kind)) {
        ClassDef* old = nullptr;
        if (bpInternalTypes().get(kind, &old) && old && old != c)
            delete old;
        bpInternalTypes().put(kind, c);
        self = bpType(kind);
        // These shared type objects carry their own pointer to the class, so they are moved to the
        // new one here; otherwise they would still point at the definition just deleted.
        for (bpType* preset : {&type_int, &type_float, &type_double, &type_long, &type_bool, &type_char, &type_string,
                               &type_byte, &type_ptr})
            if (preset->kind == kind)
                preset->classDef = c;
    } else {
        ClassDef* old = nullptr;
        if (bpInternalClasses().get(name, &old) && old && old != c)
            delete old;
        bpInternalClasses().put(name, c);
        // This type becomes the receiver of the instance methods below, so its kind has to be
        // settled first. When a descriptor has both a size and the pointer mark, the pointer kind
        // wins.
        if (d.valueSize > 0)
            self.kind = bpStruct;
        if (d.pointerWrapper)
            self.kind = bpPtr;
        self.classDef = c;
        if (name == pnWString)
            type_wstring.classDef = c;
    }
    // 2.
    c->constructors = new OverloadNode(true);
    // 3.
    if (d.valueSize > 0) {
        c->isStruct = true;
        c->structSize = static_cast<int>(d.valueSize);
    }
    if (d.cleanUp)
        c->structCleanup = reinterpret_cast<zbDeallocator>(d.cleanUp);
    if (d.assign)
        c->structAssign = reinterpret_cast<void (*)(void*, const void*)>(d.assign);
    if (d.clone)
        c->structClone = reinterpret_cast<void (*)(void*, const void*)>(d.clone);
    if (d.pointerWrapper)
        c->isPointer = true;
    // 4.
    if (d.base) {
        // A base takes one of three ways: behaviour bases bring their handle, constructor and
        // destructor; the audio and plugin classes get a native constructor without script
        // parameters and Object as their super; any other base is simply recorded as the super.
        const std::string_view b = d.base;
        if (IsBehaviourBase(b)) {
            AddBehaviourMembers(c, b);
        } else if (std::strcmp(d.name, "EditorPlugin") == 0 || b == "AudioSource" ||
                   std::strcmp(d.name, "AudioSource") == 0) {
            const bool plugin = std::strcmp(d.name, "EditorPlugin") == 0;
            c->constructors->overloads.push_back(NativeCtor(c,
                                                            plugin ? reinterpret_cast<void*>(&ConstructEditorPlugin)
                                                                   : reinterpret_cast<void*>(&ConstructAudioSource),
                                                            {}));
            AllocatedFirst(c->constructors->overloads.back(), self);
            auto* del = new FunctionDef(TypeLookup("Destructor"), reinterpret_cast<void*>(&DeconstructAudioSource),
                                        type_nil, bpType(name, false));
            del->functionKind = fkDestructor;
            c->destructor = del;
            c->supers.push_back(bpType(pnObject, false));
        } else {
            c->supers.push_back(FromText(b));
        }
    }
    // 5.
    void** table = HolderTable(d.vtable);
    // Position among the virtual methods. The entry is read at counter + 1, so the first virtual
    // method takes table[2] and the second table[3]; the descriptor must list them in the order of
    // the base's table.
    int counter = 1;
    c->methods.reserve(NamedCount(d.methods));
    // Scratch lists for one method at a time: cleared, they keep their room.
    std::vector<bpType> params;
    std::vector<short> names;
    for (const MethodDesc* m = d.methods; m && m->name; ++m) {
        const int count = static_cast<int>(NamedCount(m->params));
        // Methods with 8 to 15 parameters, or more than 16, are left out of the class.
        if ((count > 7 && count != 16))
            continue;
        params.clear();
        for (int i = 0; i < count; ++i)
            params.push_back(type(m->params[i].type));
        bpType ret = type(m->ret);
        // Inline operators change their operand in place whatever its form.
        if (ZbIsInlineCode(m->native))
            for (bpType& p : params)
                p.isRef = false;
        // With no base table to take an entry from, a virtual method becomes an interface
        // signature and its native pointer is not used. A single such method marks the whole class
        // as an interface.
        if (m->isVirtual && !table) {
            auto* f = new IFunctionDef(TypeLookup(m->name));
            f->returnType = ret;
            f->ownType.kind = bpFuncPtr;
            // The signature is built when the class is analysed, from the
            // receiver and the parameters with their class names resolved (a
            // record or pointer class is known by then), as for an interface a
            // script declares, so that implementing script classes match it.
            f->params.reserve(static_cast<size_t>(count) + 1);
            f->params.push_back(new bpParam(pnThis, bpType(name, false)));
            for (int i = 0; i < count; ++i)
                f->params.push_back(new bpParam(m->names ? TypeLookup(m->names[i]) : short(0), params[i]));
            c->interfaceMethods.push_back(f);
            c->isInterface = true;
            c->hasDestructorSlots = d.isInterface != 0;
            continue;
        }
        const bool isInit = std::strcmp(m->name, "Init") == 0;
        auto* f = new FunctionDef();
        f->name = TypeLookup(m->name);
        f->nativeEntry = m->native;
        f->virtualMode = vmNone;
        f->owner = c;
        f->functionType.kind = bpFuncPtr;
        names.clear();
        for (int i = 0; i < count; ++i)
            names.push_back(m->names ? TypeLookup(m->names[i]) : short(0));
        // A constructor given its result storage first (returning nothing, or
        // returning that same record) is seen without it.
        const bool storageFirst = isInit && count >= 1 &&
                                  (ret.kind == bpNil || (params.front().name == name && ret.name == name && name != 0));
        // The storage parameter turns into the return type: Init(R& out, float x) returning
        // nothing becomes Init(float x) returning R. The reference mark is dropped because the
        // result is a value, and types and names are erased together because they are paired by
        // index below.
        if (storageFirst) {
            ret = params.front();
            ret.isRef = false;
            params.erase(params.begin());
            names.erase(names.begin());
        }
        if (m->isVirtual && table) {
            // Replaces the descriptor's native pointer, set above, with the base table's entry.
            f->nativeEntry = table[counter + 1];
            f->virtualMode = vmVirtual;
            ++counter;
        }
        f->returnType = ret;
        // The receiver may still come first.
        f->params.reserve(params.size() + 1);
        f->functionType.templateArgs.reserve(params.size() + 2);
        for (size_t i = 0; i < params.size(); ++i) {
            f->params.push_back(new bpParam(names[i], params[i]));
            f->functionType.templateArgs.push_back(params[i]);
        }
        // The return type closes the list before any receiver is added, since AddSelf inserts at
        // the front and relies on it being last.
        f->functionType.templateArgs.push_back(ret);
        if (!m->isStatic) {
            // An instance method receives the object first.
            AddSelf(f, self);
            // A static method whose first parameter has the class's own type is treated as an
            // instance method in the next branch. In the class of string, one taking (string, int)
            // can be called on a string with just the int. Name and kind are both compared, as
            // classes can share a kind.
            f->functionKind = fkNativeMethod;
        } else if (!isInit && !params.empty() && (c->isStruct || kind != bpNil) && params.front().kind == self.kind &&
                   params.front().name == self.name) {
            // Members of values take the value first: scripts call them on values.
            f->params.front()->name = pnThis;
            f->functionKind = fkNativeMethod;
        } else {
            f->isStatic = true;
        }
        // Comes after the choice above because it overrides the function kind set there.
        // Constructors go into their own overload list and not among the methods.
        if (isInit) {
            f->functionKind = fkConstructor;
            f->isStatic = true;
            c->constructors->overloads.push_back(f);
        } else {
            c->methods.push_back(f);
        }
    }
    // 6.
    c->properties.reserve(c->properties.size() + NamedCount(d.properties));
    // A property without a setter becomes read-only.
    for (const PropertyDesc* p = d.properties; p && p->name; ++p) {
        auto* f = new FieldDef(TypeLookup(p->name), type(p->type));
        f->owner = c;
        f->isStatic = p->isStatic != 0;
        f->nativeGetter = p->getter;
        f->nativeSetter = p->setter;
        f->isReadOnly = p->setter == nullptr;
        c->properties.push_back(f);
    }
    // 7.
    c->fields.reserve(c->fields.size() + NamedCount(d.fields));
    for (const ValueFieldDesc* v = d.fields; v && v->name; ++v) {
        auto* f = new VariableDef(TypeLookup(v->name), new bpType(type(v->type)));
        f->owner = c;
        // Offsets come straight from the descriptor, so the listing order of the fields does not
        // affect where they lie.
        f->offset = v->offset;
        c->fields.push_back(f);
    }
    return c;
}
