// Class registration: the walk from descriptors to definitions, the
// catalogue and enums LoadZorbel registers, and a member still waiting for
// its native.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRegistry.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// Descriptors name a type by its index in the catalogue's type texts, and this finds the index by
// exact comparison, so "point" and "point&" are different entries. An unknown text is recorded
// with ADD_FAILURE, because the ASSERT macros return without a value and cannot be used in a
// function returning int; the caller then goes on with index 3.
int T(const char* text) {
    const auto& texts = ZbCatalogueTypeTexts();
    for (size_t i = 0; i < texts.size(); ++i)
        if (std::strcmp(texts[i], text) == 0)
            return static_cast<int>(i);
    ADD_FAILURE() << "no type " << text;
    return 3;
}

// Finds the method number n, counted from 0, among those of the same name. The && evaluates n--
// only after the name has matched, so other methods do not use up the count: with n = 1 the first
// match lowers it to 0 and the second is returned. Too few matches give nullptr.
FunctionDef* RegisteredMethod(ClassDef* c, const char* name, size_t n = 0) {
    for (FunctionDef* f : c->methods)
        if (TypeName(f->name) == std::string(name) && n-- == 0)
            return f;
    return nullptr;
}

// Looks among the properties, which are reached through native getters and setters. Plain data
// members are in a separate list that Field searches.
FieldDef* Prop(ClassDef* c, const char* name) {
    for (FieldDef* p : c->properties)
        if (TypeName(p->name) == std::string(name))
            return p;
    return nullptr;
}

// Looks among the members that live at a byte offset inside the object, and gives nullptr when
// none has the name.
VariableDef* Field(ClassDef* c, const char* name) {
    for (VariableDef* v : c->fields)
        if (TypeName(v->name) == std::string(name))
            return v;
    return nullptr;
}

// Makes a recognisable address out of a number. These pointers are stored in descriptors and
// compared afterwards; they must not be called.
void* Native(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }

}  // namespace

TEST(ZbRegistration, WalkerTurnsDescriptorsIntoDefinitions) {
    Game();
    // The indexes come from a search at run time, so the parameter lists that use them are filled
    // by assignment below and not by constant initialisers.
    const int i = T("int"), v = T("void"), s = T("string");
    static const ParamDesc two[] = {{"x", 0}, {"y", 0}, {nullptr, 0}};
    static const char* const twoNames[] = {"x", "y"};
    // A parameter list ends at the entry whose name is null, so an array needs one element more
    // than it has parameters: 9 for eight and 17 for sixteen. The arrays are static because the
    // static method table points at them.
    static ParamDesc named[3], unnamed[3], init[4], eight[9], sixteen[17];
    named[0] = {"x", i}, named[1] = {"y", s}, named[2] = {nullptr, 0};
    unnamed[0] = {"a", i}, unnamed[1] = {"b", s}, unnamed[2] = {nullptr, 0};
    // The first parameter is a reference to a point, the place where a native that returns nothing
    // writes the value it builds.
    init[0] = {"r", T("point&")}, init[1] = {"x", i}, init[2] = {"y", i}, init[3] = {nullptr, 0};
    for (int k = 0; k < 8; ++k)
        eight[k] = {"p", i};
    eight[8] = {nullptr, 0};
    for (int k = 0; k < 16; ++k)
        sixteen[k] = {"p", i};
    sixteen[16] = {nullptr, 0};
    (void)two;
    (void)twoNames;
    static const char* const namedNames[] = {"x", "y"};
    // The second column is 1 for a static method and 0 for an instance method. A null parameter
    // list means no parameters, a null name list leaves them unnamed, and the empty entry at the
    // end stops the walk. Init is there twice to cover both shapes of constructor: one that writes
    // through its first parameter and one that returns the point.
    static const MethodDesc methods[] = {
        {"NoParams", 1, Native(7000), i, nullptr, 0, nullptr},    {"Named", 0, Native(7001), v, named, 0, namedNames},
        {"Unnamed", 1, Native(7002), v, unnamed, 0, nullptr},     {"Init", 1, Native(7003), v, init, 0, nullptr},
        {"Init", 1, Native(7004), T("point"), named, 0, nullptr}, {"Eight", 1, Native(7005), v, eight, 0, nullptr},
        {"Sixteen", 1, Native(7006), v, sixteen, 0, nullptr},     {}};
    // A null setter is what makes ReadOnly read-only. The second column marks a static property,
    // as it does for methods.
    static const PropertyDesc props[] = {
        {"ReadOnly", 0, Native(7100), nullptr, i}, {"Both", 1, Native(7101), Native(7102), s}, {}};
    // The last column is the byte offset: b lies at 12, inside the 16 bytes the class descriptor
    // gives as the size.
    static const ValueFieldDesc fields[] = {{"a", i, 0}, {"b", T("float"), 12}, {}};
    const ClassDesc d{"ZbWalked",           16, nullptr, nullptr, nullptr, methods, props, fields, nullptr,
                      ZbVtableHolder::None, 0,  0};
    ClassDef* c = ZbRegisterClassDesc(d);
    // The definition returned by the registration must be the same object that a lookup by name
    // finds, not an equal copy.
    ASSERT_EQ(Class("ZbWalked"), c);
    EXPECT_TRUE(c->isStruct);
    EXPECT_EQ(c->structSize, 16);

    FunctionDef* f = RegisteredMethod(c, "NoParams");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->params.empty());
    EXPECT_EQ(f->functionType.templateArgs.size(), 1u);  // the return type only
    // An instance method takes the value first.
    f = RegisteredMethod(c, "Named");
    ASSERT_NE(f, nullptr);
    // The receiver plus x and y. This is an ASSERT because the lines below read index 2.
    ASSERT_EQ(f->params.size(), 3u);
    EXPECT_EQ(f->params[0]->name, pnThis);
    EXPECT_STREQ(TypeName(f->params[2]->name), "y");
    EXPECT_EQ(f->params[2]->type.kind, bpString);
    EXPECT_EQ(f->functionKind, fkNativeMethod);
    // Without a name list the parameters keep their types, unnamed.
    f = RegisteredMethod(c, "Unnamed");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->params.size(), 2u);
    // Name number 0 is how an unnamed parameter is stored, and the method being static, index 0 is
    // the first declared parameter and no receiver.
    EXPECT_EQ(f->params[0]->name, 0);
    EXPECT_EQ(f->params[1]->type.kind, bpString);
    EXPECT_TRUE(f->isStatic);
    // Init returning nothing: its first parameter becomes the result.
    ASSERT_EQ(c->constructors->overloads.size(), 2u);
    // This comes from (point& r, int x, int y) returning nothing. With r turned into the result, x
    // and y are left, so the count is 2 and not 3.
    FunctionDef* a = c->constructors->overloads[0];
    EXPECT_EQ(a->params.size(), 2u);
    EXPECT_STREQ(TypeName(a->returnType.name), "point");
    // The parameter was a reference, but the constructor yields the value itself, so the reference
    // mark must be dropped from the type.
    EXPECT_FALSE(a->returnType.isRef);
    // This one already returned a point, so both of its parameters stay. The entry 7004 shows that
    // the overloads keep the order of the descriptor table.
    FunctionDef* b = c->constructors->overloads[1];
    EXPECT_EQ(b->params.size(), 2u);
    EXPECT_EQ(b->nativeEntry, Native(7004));
    // Eight parameters are not registered, sixteen are.
    EXPECT_EQ(RegisteredMethod(c, "Eight"), nullptr);
    ASSERT_NE(RegisteredMethod(c, "Sixteen"), nullptr);
    // The method is static, so the sixteen are the declared parameters with no receiver added.
    EXPECT_EQ(RegisteredMethod(c, "Sixteen")->params.size(), 16u);

    FieldDef* p = Prop(c, "ReadOnly");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isReadOnly);
    EXPECT_FALSE(p->isStatic);
    p = Prop(c, "Both");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->isReadOnly);
    EXPECT_TRUE(p->isStatic);
    EXPECT_EQ(p->nativeSetter, Native(7102));
    ASSERT_NE(Field(c, "b"), nullptr);
    // The offset is taken over from the descriptor as given, not worked out from the fields before
    // it: a is an int at 0, yet b stays at 12.
    EXPECT_EQ(Field(c, "b")->offset, 12);
    EXPECT_EQ(Field(c, "b")->type->kind, bpFloat);
}

TEST(ZbRegistration, VirtualMethodsTakeTheEngineTableOrDeclareAnInterface) {
    ClassDef* game = Class("GameBehaviour");
    ASSERT_NE(game, nullptr);
    void** table = ZbBaseTable(ZbBase::GameBehaviour);
    // The names are in the order of the engine's table, and their position is what the check uses.
    // Adding or moving a name here must follow the table, and the loop bound of 9 must change with
    // it.
    const char* order[] = {"Awake",      "OnDestroy",     "FixedUpdate",     "Update",      "Render",
                           "MouseEvent", "KeyboardEvent", "ControllerEvent", "SceneChanged"};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(order[k]);
        FunctionDef* f = RegisteredMethod(game, order[k]);
        ASSERT_NE(f, nullptr);
        // The first two slots of the table are skipped, so Awake is compared with table[2] and
        // SceneChanged, at k = 8, with table[10].
        EXPECT_EQ(f->nativeEntry, table[k + 2]);
        EXPECT_EQ(f->virtualMode, vmVirtual);
    }
    // The interfaces of callbacks: C++ destructor slots only where the
    // descriptor says so; the receiver comes first, as in a script's own
    // interface.
    struct Row {
        const char* name;
        bool destructorSlots;
        // The count includes the receiver, so the 3 of b2ContactFilter stands for two declared
        // parameters.
        size_t params;
    };
    const Row rows[] = {{"b2ContactFilter", true, 3},  {"b2QueryCallback", true, 2}, {"b2RayCastCallback", true, 5},
                        {"BrennacListener", false, 3}, {"TextTextHook", false, 2},   {"TextRenderHook", false, 7}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClassDef* c = Class(r.name);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isInterface);
        EXPECT_EQ(c->hasDestructorSlots, r.destructorSlots);
        // One callback per interface. The ASSERT protects the reads of element 0 that follow.
        ASSERT_EQ(c->interfaceMethods.size(), 1u);
        EXPECT_EQ(c->interfaceMethods[0]->params.size(), r.params);
        EXPECT_EQ(c->interfaceMethods[0]->params[0]->name, pnThis);
    }
}

// Scripts derive their behaviours from every base: the base's native
// constructor fills the object `new` allocated, the handle and entity id sit
// where the engine reads them, and the class's own fields come after them.
TEST(ZbRegistration, ScriptClassesDeriveFromEveryBehaviourBase) {
    struct Row {
        const char* base;
        const char* made;  // the arguments of its constructor
        int64_t result;
    };
    // The result packs two values into one number: k * 100 + ID is 7 * 100 + 5 = 705 for
    // ObjectBehaviour. An ID overwritten by the script's own fields, or a k lost to the native
    // constructor, changes the number. The bases whose script does not read an ID return k alone.
    const Row rows[] = {
        {"GameBehaviour", "Game o = null; B b = new B(o); return b.k;", 7},
        {"ObjectBehaviour", "Object o = null; B b = new B(o, 5); return b.k * 100 + b.ID;", 705},
        {"SceneBehaviour", "Scene o = null; B b = new B(o, 6); return b.k * 100 + b.ID;", 706},
        {"CharacterBehaviour", "Character o = null; B b = new B(o, 8); return b.k * 100 + b.ID;", 708},
        {"ButtonBehaviour", "Button o = null; B b = new B(o, 9); return b.k * 100 + b.ID;", 709},
        {"InterfaceBehaviour", "Interface o = null; B b = new B(o, 10); return b.k * 100 + b.ID;", 710},
        {"AudioSource", "B b = new B(); return b.k;", 7},
        {"EditorPlugin", "B b = new B(); return b.k;", 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.base);
        // B declares no constructor, so the arguments go to the one of its base. Its fields have
        // initialisers, and k can be read as 7 only if they ran and the base's native code did not
        // write over them. The string field adds a member with text of its own to the object.
        const zblib::Run run = Execute(std::string("class B : ") + r.base + " { int k = 7; string s = \"x\"; }\n" +
                                       "class P { static int Main() { " + r.made + " } }");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, r.result) << run.log;
    }
    // The handle after the header, the entity id after the handle (the
    // engine's own record of a behaviour).
    ClassDef* object = Class("ObjectBehaviour");
    ASSERT_NE(object, nullptr);
    for (VariableDef* v : object->fields) {
        const std::string name = TypeName(v->name);
        if (name == "obj") {
            EXPECT_EQ(v->offset, 16);
        } else if (name == "ID") {
            EXPECT_EQ(v->offset, 24);
        }
    }
    // The native constructor fills memory that the script side allocated, so the script's size for
    // the class must be at least that of the C++ type. A smaller one would let the constructor
    // write past the end. BrnObj is held to the same rule below.
    EXPECT_GE(object->GetSize(true), int(sizeof(ZbBehaviour)));
    EXPECT_GE(Class("BrnObj")->GetSize(true), int(sizeof(BrnObj)));
}

TEST(ZbRegistration, LoadZorbelRegistersTheCatalogue) {
    // The registry tables are read directly after this call, so the catalogue must be loaded by
    // the time it returns.
    Game();
    for (const ClassDesc& d : classes) {
        BlockParamType kind = bpNil;
        ClassDef* c = nullptr;
        // A basic type such as int has a kind, and its definition is stored under that kind, so
        // its name is translated first. The other classes are found by name.
        if (bpTypeNames().get(TypeLookup(d.name), &kind))
            bpInternalTypes().get(kind, &c);
        else
            c = Class(d.name);
        EXPECT_NE(c, nullptr) << d.name;
    }
    for (BlockParamType k :
         {bpString, bpChar, bpInt, bpLong, bpFloat, bpDouble, bpBool, bpRange, bpAny, bpEnum, bpByte, bpPtr}) {
        ClassDef* c = nullptr;
        EXPECT_TRUE(bpInternalTypes().get(k, &c) && c) << static_cast<int>(k);
    }
    EXPECT_NE(Class("wstring"), nullptr);
    ClassDef* object = nullptr;
    ClassDef* pobject = nullptr;
    // The classes without a kind of their own are stored under fixed numbers: object under 1 and
    // pobject under 2.
    EXPECT_TRUE(bpInternalClasses().get(1, &object) && object && TypeName(object->name) == std::string("object"));
    EXPECT_TRUE(bpInternalClasses().get(2, &pobject) && pobject && TypeName(pobject->name) == std::string("pobject"));

    struct EnumRow {
        const char* name;
        const char* value;
        int number;
        // The size of the whole enum, repeated in its rows, so that a value added or dropped
        // elsewhere in the enum shows too.
        size_t count;
    };
    // Numbers are not positions in the list: KeyMod has three values but Shift is 4, and
    // ActionCommand has 123 values although its numbers reach 174. In b2JointType the twelve
    // values end at 11.
    const EnumRow enumRows[] = {{"KeyMod", "Alt", 1, 3},
                                {"KeyMod", "Shift", 4, 3},
                                {"ActionCommand", "Else", 5, 123},
                                {"ActionCommand", "IfZorbel", 171, 123},
                                {"ActionCommand", "MaxActionpartCommand", 174, 123},
                                {"b2JointType", "Motor", 11, 12},
                                {"EventType", "ControllerDisconnected", 21, 22},
                                {"CreateEventType", "ControllerAxis", 14, 15},
                                {"Ease", "BackIn", 0, 33},
                                {"Ease", "SineInOut", 32, 33},
                                {"TextAlignment", "Right", 2, 3}};
    for (const EnumRow& r : enumRows) {
        SCOPED_TRACE(std::string(r.name) + "." + r.value);
        EnumDef* e = nullptr;
        ASSERT_TRUE(bpGlobalEnums().get(TypeLookup(r.name), &e) && e);
        EXPECT_EQ(e->values.size(), r.count);
        // This stays false both when the name is missing and when it is there with another number.
        bool found = false;
        for (const EnumValue& x : e->values)
            if (x.name == r.value)
                found = x.value == r.number;
        EXPECT_TRUE(found);
    }

    struct FieldRow {
        const char* cls;
        const char* field;
        // The distance in bytes from the start of the object. In vec2, y at 4 leaves four bytes
        // before it, and in Color, A at 12 leaves room for three members of four bytes.
        int offset;
    };
    const FieldRow fieldRows[] = {{"b2MouseJointDef", "_alignment", 36},
                                  {"b2MouseJointDef", "target", 40},
                                  {"b2MouseJointDef", "dampingRatio", 56},
                                  {"ActionPartConfig", "Link1", 48},
                                  {"ActionPartConfig", "Integers", 112},
                                  {"ActionPartConfig", "Path", 296},
                                  {"ActionPartConfig", "Link1Filter", 368},
                                  {"KeyEvent", "Mod", 32},
                                  {"vec2", "y", 4},
                                  {"Color", "A", 12}};
    for (const FieldRow& r : fieldRows) {
        SCOPED_TRACE(std::string(r.cls) + "." + r.field);
        ClassDef* c = Class(r.cls);
        ASSERT_NE(c, nullptr);
        // A missing field must end the test here, because the next line reads through the pointer.
        ASSERT_NE(Field(c, r.field), nullptr);
        EXPECT_EQ(Field(c, r.field)->offset, r.offset);
    }
    // The globals.
    for (const char* g : {"GetTime", "rangecheck_fail", "Delay", "NextFrame", "game"}) {
        GlobalRef* ref = nullptr;
        EXPECT_TRUE(bpGlobals().get(TypeLookup(g), &ref) && ref) << g;
        // The EXPECT above does not stop the test, so a missing global would otherwise be
        // dereferenced here.
        if (ref) {
            // Delay and NextFrame must carry the mark for suspending the script, and the other
            // three names must be without it. Both directions are checked by the one comparison.
            EXPECT_EQ(ref->suspends, std::string(g) == "Delay" || std::string(g) == "NextFrame") << g;
        }
    }
}

TEST(ZbRegistration, ScriptsUseTheCoreMembers) {
    struct Row {
        const char* name;
        const char* source;
        int32_t result;
    };
    // In the first row int.MaxValue - 2147483640 is 7 and int.MinValue + 2147483647 is -1, which
    // times 10 gives -10, so the sum is -3. In the enum row ToString gives the number "4" and not
    // the name Shift. In the last row the game's TableId is -1, so adding 2 gives 1.
    const Row rows[] = {
        {"static property through the class",
         "class P { static int Main() { return int.MaxValue - 2147483640 + (int.MinValue + 2147483647) * 10; } }",
         7 - 10},
        {"int to text and string comparison",
         "class P { static int Main() { int n = 12; string s = n.ToString(); if (s == \"12\") { return 1; } return 0; "
         "} }",
         1},
        {"string joining",
         "class P { static int Main() { string a = \"ab\"; string b = a + \"cd\"; if (b != \"abcd\") { return 0; } "
         "return 2; } }",
         2},
        {"enum parse and text",
         "class P { static int Main() { KeyMod k = KeyMod.Shift; if (k.ToString() == \"4\") { return 5; } return 0; } "
         "}",
         5},
        {"the game global",
         "class P { static int Main() { Game g = game; if (g == null) { return 0; } return g.TableId + 2; } }", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const zblib::Run run = Execute(r.source);
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        // Main returns a 32-bit int, so the result is cut to that width before comparing; a
        // negative value such as -3 then compares the same whatever the upper bits hold.
        EXPECT_EQ(static_cast<int32_t>(run.result), r.result);
    }
}

TEST(ZbRegistration, AMemberWaitingForItsNativeFailsThroughTheTrap) {
    // The member is declared, so the script compiles. The failure comes at the call, which traps
    // with a message and ends Main before it can return 7.
    const zblib::Run run =
        Execute("class P { static int Main() { Picture d = Graphics.LoadFromFile(\"x\"); return 7; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_TRUE(run.trapped);
    EXPECT_NE(run.log.find("native not built yet"), std::string::npos) << run.log;
    EXPECT_EQ(run.result, 0);
}

namespace {
// Only the address of this routine and of the next one matters here: the test compares them with
// what the definitions hold and does not call them.
int32_t PlayerEntity(void*) { return 42; }
bool PlayerEq(void*, void*) { return false; }
}  // namespace

TEST(ZbRegistration, PlayerNativesReplaceOnlyTheWaitingRoutine) {
    Game();
    // Three cases: EntityId was still waiting and is replaced, Eq already has its native and must
    // keep it, and the unknown class must be passed over without harm to the other entries.
    const ZbPlayerNative natives[] = {{"BrnObj", "EntityId", reinterpret_cast<void*>(&PlayerEntity)},
                                      {"BrnObj", "Eq", reinterpret_cast<void*>(&PlayerEq)},
                                      {"NoSuchClass", "X", reinterpret_cast<void*>(&PlayerEq)}};
    // The count is passed separately and must match the length of the array.
    ZbAppendPlayerNatives(natives, 3);
    ClassDef* b = Class("BrnObj");
    ASSERT_NE(b, nullptr);
    FieldDef* entity = nullptr;
    for (FieldDef* p : b->properties)
        if (TypeName(p->name) == std::string("EntityId"))
            entity = p;
    ASSERT_NE(entity, nullptr);
    // For a property the name selects the getter, so the new routine is expected there and not
    // among the methods.
    EXPECT_EQ(entity->nativeGetter, reinterpret_cast<void*>(&PlayerEntity));
    FunctionDef* eq = RegisteredMethod(b, "Eq");
    ASSERT_NE(eq, nullptr);
    EXPECT_NE(eq->nativeEntry, reinterpret_cast<void*>(&PlayerEq));
    // Members still waiting keep failing through the trap.
    FunctionDef* duplicate = RegisteredMethod(b, "Duplicate");
    ASSERT_NE(duplicate, nullptr);
    // Duplicate was not in the list, so its entry must still be the shared routine for members
    // without a native.
    EXPECT_EQ(duplicate->nativeEntry, reinterpret_cast<void*>(&ZbPendingNative));
}
