// Class declaration passes, generated members, slots, templates and layout.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "zbBuilder.h"
#include "zorbel/zbStruct.h"

using namespace zbtest;

namespace {

// Builds small class models in memory with a Builder, runs them through the passes of ClassDef,
// and compares the resulting definitions with expected values. The errors collected on the
// Builder's stack are read back as one string, so a test pins down both what was reported and what
// was built in spite of it. Tests of names, slots and generated members use Declare; layout tests
// call SemanticAnalysis, which also fills offsets and sizes; some call PhaseOne directly.
// Analysing a derived class also processes its bases, so many tests hand over just the most
// derived class and then inspect the base.
ClassDef* ObjectClass() { return bpInternalClasses().find(static_cast<short>(pnObject))->second; }

TEST(ZbClassDecl, BaseClassMessages) {
    struct Row {
        const char* name;
        // A plain function pointer suffices because the row lambdas capture nothing; a lambda with
        // a capture would not convert to it.
        void (*build)(Builder&);
        const char* messages;
        const char* base;  // of class "C"
    } rows[] = {
        {"two bases",
         [](Builder& b) {
             b.Class("A");
             b.Class("B");
             // The second class in the list is an error, yet C ends up with B, the last one named,
             // as its base.
             b.Class("C", {Named("A"), Named("B")});
         },
         "class already has a baseclass", "B"},
        {"sealed",
         [](Builder& b) {
             // Sealing S makes the derivation an error, but S stays the base of C, so later steps
             // still have a complete chain to follow.
             b.Class("S")->isSealed = true;
             b.Class("C", {Named("S")});
         },
         "superclass is sealed", "S"},
        {"itself", [](Builder& b) { b.Class("C", {Named("C")}); }, "class can't be derived from itself", "object"},
        {"cycle",
         [](Builder& b) {
             // C names D before D exists. Names are looked up when the class is declared, which is
             // what makes it possible to write a cycle at all.
             b.Class("C", {Named("D")});
             b.Class("D", {Named("C")});
         },
         "class can't be derived from itself", "object"},
        {"longer cycle",
         [](Builder& b) {
             b.Class("C", {Named("D")});
             b.Class("D", {Named("E")});
             // C, D and E form a ring. Exactly one message is expected for it, although three
             // classes take part, and C falls back to object, which breaks the ring.
             b.Class("E", {Named("C")});
         },
         "class can't be derived from itself", "object"},
        {"unknown", [](Builder& b) { b.Class("C", {Named("Nowhere")}); }, "can't resolve Nowhere", "object"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Builder b;
        r.build(b);
        // The build functions return nothing, so the class is fetched by name. The result of find
        // is dereferenced unchecked, so each row has to create a class called C.
        ClassDef* c = b.stack.localClasses.find(TypeLookup("C"))->second;
        b.Declare(c);
        EXPECT_EQ(b.Messages(), r.messages);
        ASSERT_NE(c->base, nullptr);
        EXPECT_STREQ(TypeName(c->base->name), r.base);
        // Every base chain ends.
        for (auto& e : b.stack.localClasses) {
            int steps = 0;
            // The limit of ten keeps a remaining cycle from hanging the test. The longest legal
            // chain here visits four classes (C, D, E and object), so reaching ten can only mean a
            // loop.
            for (ClassDef* k = e.second; k && steps < 10; k = k->base)
                ++steps;
            EXPECT_LT(steps, 10);
        }
    }
}

TEST(ZbClassDecl, ImplicitBases) {
    Builder b;
    ClassDef* plain = b.Class("Plain");
    ClassDef* st = b.Struct("PlainStruct");
    // A default-constructed ClassDef counts as built in, which is why it gets no implicit base. It
    // is made without the Builder, so the test deletes it itself.
    auto* native = new ClassDef();
    native->name = TypeLookup("NativeThing");
    auto* ptr = new ClassDef();
    // The pointer flag outweighs being built in: this class does get an implicit base, the
    // internal class registered under pnPObject rather than object.
    ptr->isPointer = true;
    for (ClassDef* c : {plain, st, native, ptr})
        b.Declare(c);
    EXPECT_EQ(plain->base, ObjectClass());
    EXPECT_EQ(st->base, nullptr);
    EXPECT_EQ(native->base, nullptr);
    EXPECT_EQ(ptr->base, bpInternalClasses().find(static_cast<short>(pnPObject))->second);
    // A class without virtual members already has two slots, so the first virtual method a user
    // class adds lands in slot 2, as the slot tests below expect.
    EXPECT_EQ(plain->slotCount, 2);
    // Built-in classes get no generated members.
    EXPECT_EQ(native->constructors, nullptr);
    EXPECT_EQ(native->destructor, nullptr);
    delete native;
    delete ptr;
}

TEST(ZbClassDecl, Interfaces) {
    Builder b;
    ClassDef* i = b.Interface("IThing");
    ClassDef* base = b.Class("ThingBase", {Named("IThing")});
    ClassDef* twice = b.Class("Twice", {Named("IThing"), Named("IThing")});
    ClassDef* derived = b.Class("ThingDerived", {Named("ThingBase"), Named("IThing")});
    for (ClassDef* c : {twice, derived})
        b.Declare(c);
    EXPECT_EQ(b.Messages(), "class already contains interface IThing");
    // The repeated interface is reported but not dropped, so the list keeps one entry for each
    // time it was written.
    EXPECT_EQ(twice->interfaces, (std::vector<ClassDef*>{i, i}));
    EXPECT_EQ(base->interfaces, (std::vector<ClassDef*>{i}));
    EXPECT_TRUE(derived->interfaces.empty());  // already implemented by the base
    // The derived class lists no interface of its own, so this holds only if the check also walks
    // up to the interfaces of the base.
    EXPECT_TRUE(i->CanBeAssignedFrom(derived));
}

TEST(ZbClassDecl, CanBeAssignedFrom) {
    Builder b;
    ClassDef* i = b.Interface("IAssign");
    ClassDef* a = b.Class("AssignA", {Named("IAssign")});
    ClassDef* c = b.Class("AssignC", {Named("AssignA")});
    ClassDef* u = b.Class("AssignU");
    for (ClassDef* k : {c, u})
        b.Declare(k);
    // Each row asks whether a variable of class "to" may hold a value of class "from". Going up to
    // a base, an interface or object is allowed, going down from AssignA to AssignC is not, and a
    // null source gives false instead of being dereferenced.
    struct Row {
        ClassDef *to, *from;
        bool ok;
    } rows[] = {{a, a, true},  {a, c, true},  {c, a, false},       {i, c, true},
                {i, u, false}, {a, u, false}, {a, nullptr, false}, {ObjectClass(), c, true}};
    for (const Row& r : rows)
        EXPECT_EQ(r.to->CanBeAssignedFrom(r.from), r.ok);
}

TEST(ZbClassDecl, PhaseOneRunsOnce) {
    Builder b;
    ClassDef* c = b.Class("Once");
    // A virtual method makes a repeated run visible: handing out slots a second time would raise
    // slotCount above the value saved below.
    b.Method(c, "Run", type_nil, {}, vmVirtual);
    c->PhaseOne(&b.stack);
    int slots = c->slotCount;
    size_t ctors = c->constructors->overloads.size();
    c->PhaseOne(&b.stack);
    EXPECT_EQ(c->slotCount, slots);
    EXPECT_EQ(c->constructors->overloads.size(), ctors);
    // The pass pushes the class while it works and has to pop it on each way out, including the
    // early return of the second call.
    EXPECT_TRUE(b.stack.classStack.empty());
}

TEST(ZbClassDecl, GenericClassIsOnlyAPattern) {
    Builder b;
    ClassDef* g = b.Class("Pattern");
    // Template parameters turn the class into a pattern. Phase one marks it done but generates no
    // constructor, and phase two does not run, since T has no real type until an instance is made.
    g->templateParams = {TypeLookup("T")};
    b.Declare(g);
    EXPECT_TRUE(g->phaseOneDone);
    EXPECT_EQ(g->constructors, nullptr);
    EXPECT_FALSE(g->phaseTwoDone);
}

TEST(ZbClassDecl, GeneratedConstructors) {
    Builder b;
    ClassDef* plain = b.Class("CtorPlain");
    ClassDef* base = b.Class("CtorBase");
    // A hand-written base constructor, given without a "this" parameter. The derived class has no
    // constructor, so the generated one must take over these parameters and pass them on.
    auto* ctor = new FunctionDef(kSource);
    ctor->functionKind = fkConstructor;
    ctor->params.push_back(new bpParam(TypeLookup("x"), type_int));
    ctor->params.push_back(new bpParam(TypeLookup("label"), type_string));
    base->constructors = new OverloadNode(ctor, true);
    ClassDef* derived = b.Class("CtorDerived", {Named("CtorBase")});
    // The flag asks for a matching parameter in the generated constructor. The field "hidden"
    // lacks it and must not show up in the parameter list.
    b.Var(derived, "extra", type_float)->isCtorParam = true;
    b.Var(derived, "hidden", type_float);
    for (ClassDef* c : {plain, derived})
        b.Declare(c);
    EXPECT_EQ(b.Messages(), "");

    ASSERT_EQ(plain->constructors->overloads.size(), 1u);
    FunctionDef* p = plain->constructors->overloads[0];
    EXPECT_EQ(p->functionKind, fkConstructor);
    EXPECT_EQ(ParamNames(p), "this");
    // The last template argument is the result: a class constructor returns the instance, so the
    // class appears once as "this" and once as the return type. The destructor below ends in void
    // instead.
    EXPECT_EQ(p->functionType.GetName(false), "MemFuncPtr<CtorPlain,CtorPlain>");
    ASSERT_NE(plain->destructor, nullptr);
    EXPECT_EQ(plain->destructor->functionType.GetName(false), "MemFuncPtr<CtorPlain,void>");

    ASSERT_EQ(derived->constructors->overloads.size(), 1u);
    FunctionDef* d = derived->constructors->overloads[0];
    // The order is fixed: "this", then the parameters of the base constructor, then the flagged
    // fields of the class itself.
    EXPECT_EQ(ParamNames(d), "this x label extra");
    EXPECT_EQ(d->GetFuncArgs(), "(CtorDerived,int,string,float,CtorDerived)");
    // The base call comes first and forwards x and label; the flagged field follows, so the base
    // part is set up before the derived fields.
    ASSERT_EQ(d->initialisers.size(), 2u);
    EXPECT_EQ(d->initialisers[0].name, TypeLookup("CtorBase"));
    ASSERT_EQ(d->initialisers[0].args.size(), 2u);
    EXPECT_EQ(d->initialisers[0].args[1]->ToCode(0), "label");
    EXPECT_EQ(d->initialisers[1].name, TypeLookup("extra"));
}

TEST(ZbClassDecl, StructMembers) {
    Builder b;
    ClassDef* s = b.Struct("Pt");
    b.Var(s, "x", type_int);
    b.Var(s, "y", type_double);
    ClassDef* own = b.Struct("OwnAssign");
    // Writing Assign by hand switches off both generated copy methods, not just the one with the
    // same name.
    b.Method(own, "Assign", type_nil, {Named("OwnAssign")});
    for (ClassDef* c : {s, own})
        b.Declare(c);
    EXPECT_EQ(b.Messages(), "");

    // A struct with variables gets two constructors, one without parameters and one taking a value
    // for each variable.
    ASSERT_EQ(s->constructors->overloads.size(), 2u);
    FunctionDef* full = s->constructors->overloads[0];  // the most recently added comes first
    FunctionDef* none = s->constructors->overloads[1];
    EXPECT_EQ(ParamNames(none), "this");
    EXPECT_EQ(ParamNames(full), "this x y");
    EXPECT_TRUE(full->params[0]->type.isRef);  // works on the value in place
    // Unlike a class constructor this one ends in void: it fills the struct it receives by
    // reference and has no instance to return.
    EXPECT_EQ(full->functionType.GetName(false), "MemFuncPtr<Pt,int,double,void>");
    EXPECT_EQ(s->destructor->functionType.templateArgs.back().kind, bpNil);

    ASSERT_EQ(s->methods.size(), 2u);
    FunctionDef* assign = s->methods[0];
    FunctionDef* clone = s->methods[1];
    EXPECT_EQ(assign->name, pnAssign);
    EXPECT_EQ(assign->virtualMode, vmNone);
    // Generated struct methods are not virtual, so they take no slot.
    EXPECT_EQ(assign->slot, kNoSlot);
    EXPECT_EQ(ParamNames(assign), "a b");
    EXPECT_EQ(assign->functionType.GetName(false), "MemFuncPtr<Pt,Pt,void>");
    ASSERT_NE(assign->body, nullptr);
    // The copy goes member by member in declaration order, with "a" as the target and "b" as the
    // source.
    EXPECT_EQ(assign->body->ToCode(0), "a.x = b.x;\na.y = b.y;\n");
    EXPECT_EQ(clone->name, pnClone);
    EXPECT_EQ(clone->functionKind, fkStructClone);
    // Clone carries no statement body; its function kind is what sets it apart from an ordinary
    // method.
    EXPECT_EQ(clone->body, nullptr);
    EXPECT_EQ(ParamNames(clone), "a b");

    ASSERT_EQ(own->methods.size(), 1u);                  // neither Assign nor Clone added
    ASSERT_EQ(own->constructors->overloads.size(), 1u);  // no variables: one constructor
}

TEST(ZbClassDecl, StaticVariables) {
    Builder b;
    ClassDef* c = b.Class("Statics");
    b.Var(c, "counter", type_int, true);
    ClassDef* s = b.Struct("StaticStruct");
    b.Var(s, "shared", type_int, true);
    for (ClassDef* k : {c, s})
        b.Declare(k);
    EXPECT_EQ(b.Messages(), "struct cannot have static vars");
    ASSERT_NE(c->staticInitialiser, nullptr);
    ASSERT_NE(c->staticFinaliser, nullptr);
    EXPECT_EQ(c->staticInitialiser->functionKind, fkStaticInit);
    // Static functions have no "this", so the type is a plain FuncPtr and not a MemFuncPtr naming
    // the class.
    EXPECT_EQ(c->staticInitialiser->functionType.GetName(false), "FuncPtr<void>");
    EXPECT_EQ(c->staticFinaliser->functionKind, fkStaticCleanUp);
}

TEST(ZbClassDecl, MethodAndPropertySlots) {
    Builder b;
    ClassDef* base = b.Class("SlotBase");
    FunctionDef* run = b.Method(base, "Run", type_nil, {}, vmVirtual);
    FunctionDef* plain = b.Method(base, "Plain", type_nil);
    FunctionDef* abstract = b.Method(base, "Draw", type_int, {type_int}, vmAbstract);
    // Static wins over virtual: without an instance there is no table to dispatch through, so the
    // method gets no slot and leaves no gap in the numbering.
    FunctionDef* stat = b.Method(base, "Make", type_nil, {}, vmVirtual, true);
    FieldDef* size = b.Prop(base, "Size", type_int);
    size->isVirtual = true;
    size->isAuto = true;
    ClassDef* derived = b.Class("SlotDerived", {Named("SlotBase")});
    FunctionDef* runOver = b.Method(derived, "Run", type_nil, {}, vmOverride);
    FunctionDef* drawOver = b.Method(derived, "Draw", type_int, {type_int}, vmOverride);
    FunctionDef* fresh = b.Method(derived, "Fresh", type_nil, {}, vmVirtual);
    // The override has to find the property by name in the base and take over its slot; otherwise
    // calls through a SlotBase reference would not reach it.
    FieldDef* sizeOver = b.Prop(derived, "Size", type_int);
    sizeOver->isOverride = true;
    sizeOver->isAuto = true;
    b.Declare(derived);
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(run->slot, 2);
    EXPECT_EQ(plain->slot, kNoSlot);
    EXPECT_EQ(abstract->slot, 3);
    EXPECT_EQ(stat->slot, kNoSlot);
    EXPECT_EQ(size->slot, 4);
    // Slots 0 and 1 come with every plain class, Run takes 2 and Draw 3. The virtual property has
    // a getter and a setter and takes 4 and 5, with its slot field naming the first, so the count
    // is 6.
    EXPECT_EQ(base->slotCount, 6);
    EXPECT_EQ(runOver->slot, 2);
    EXPECT_EQ(drawOver->slot, 3);
    EXPECT_EQ(fresh->slot, 6);
    EXPECT_EQ(sizeOver->slot, 4);
    // The three overrides reuse slots 2, 3 and 4 of the base. Only Fresh is new and takes slot 6,
    // the first one free, which makes seven.
    EXPECT_EQ(derived->slotCount, 7);
}

TEST(ZbClassDecl, OverrideWithOtherTypeIsReported) {
    Builder b;
    ClassDef* base = b.Class("OvBase");
    b.Method(base, "Get", type_int, {}, vmVirtual);
    ClassDef* derived = b.Class("OvDerived", {Named("OvBase")});
    FunctionDef* f = b.Method(derived, "Get", type_string, {}, vmOverride);
    b.Declare(derived);
    EXPECT_EQ(b.Messages(), "unexpected type string, expected int");
    // The wrong return type is reported, but the method still takes the slot of the method it
    // overrides, so the numbering stays consistent after the error.
    EXPECT_EQ(f->slot, 2);
}

TEST(ZbClassDecl, AutoProperties) {
    Builder b;
    ClassDef* c = b.Class("Props");
    FieldDef* count = b.Prop(c, "Count", type_int);
    count->isAuto = true;
    count->defaultValue = new IntNode(3, TokenRange(20, 20));
    FieldDef* ro = b.Prop(c, "Id", type_string);
    ro->isAuto = true;
    ro->isReadOnly = true;
    FieldDef* st = b.Prop(c, "Total", type_long);
    st->isAuto = true;
    st->isStatic = true;
    b.Declare(c);
    EXPECT_EQ(b.Messages(), "");

    // Each auto property adds one backing variable, in property order: index 0 belongs to Count, 1
    // to Id and 2 to Total.
    ASSERT_EQ(c->fields.size(), 3u);
    VariableDef* backing = c->fields[0];
    std::string backingName = TypeName(backing->name);
    const std::string prefix = "_backing_Count_";
    // This has to stop the test on failure: substr below throws if the name is shorter than the
    // prefix.
    ASSERT_EQ(backingName.compare(0, prefix.size(), prefix), 0) << backingName;
    std::string number = backingName.substr(prefix.size());
    EXPECT_FALSE(number.empty());
    // The suffix is a lowercase hexadecimal number. The cast matters because isxdigit is undefined
    // for negative char values.
    for (char ch : number)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch)) && !std::isupper(ch)) << backingName;
    EXPECT_TRUE(backing->generated);
    EXPECT_EQ(backing->type->kind, bpInt);
    ASSERT_NE(backing->initialiser, nullptr);  // the default value moved here
    EXPECT_EQ(backing->initialiser->kind, nkIntNode);
    EXPECT_EQ(backing->range.firstToken, kSource.firstToken);
    // The node is moved, not shared. Leaving the pointer in the property as well would give the
    // same node two owners when the class is destroyed.
    EXPECT_EQ(count->defaultValue, nullptr);
    // The names of backing variables must differ within a class, since the accessors refer to them
    // by name.
    EXPECT_NE(c->fields[0]->name, c->fields[1]->name);

    ASSERT_NE(count->getter, nullptr);
    ASSERT_NE(count->setter, nullptr);
    EXPECT_STREQ(TypeName(count->getter->name), "Count_get");
    EXPECT_STREQ(TypeName(count->setter->name), "Count_set");
    EXPECT_EQ(ParamNames(count->getter), "this");
    EXPECT_EQ(ParamNames(count->setter), "this newValue");
    EXPECT_EQ(count->getter->functionType.GetName(false), "MemFuncPtr<Props,int>");
    EXPECT_EQ(count->setter->functionType.GetName(false), "MemFuncPtr<Props,int,void>");
    std::string field = TypeName(backing->name);
    EXPECT_EQ(count->getter->body->ToCode(0), "return this." + field + ";\n");
    EXPECT_EQ(count->setter->body->ToCode(0), "this." + field + " = newValue;\n");

    EXPECT_NE(ro->getter, nullptr);
    // A read-only auto property still gets a backing variable and a getter; only the setter is
    // left out.
    EXPECT_EQ(ro->setter, nullptr);

    EXPECT_TRUE(c->fields[2]->isStatic);
    // A static property passes the flag on to its backing variable. Its accessors then have no
    // "this" and reach the variable through the class name, as the getter body below shows.
    EXPECT_EQ(ParamNames(st->getter), "");
    EXPECT_EQ(ParamNames(st->setter), "newValue");
    EXPECT_EQ(st->getter->functionType.GetName(false), "FuncPtr<long>");
    EXPECT_EQ(st->getter->body->ToCode(0), "return Props." + std::string(TypeName(c->fields[2]->name)) + ";\n");
    EXPECT_TRUE(count->SemanticAnalysis(&b.stack));
    EXPECT_TRUE(count->isInstance);
}

TEST(ZbClassDecl, PropertyDefaultsAndText) {
    Builder b;
    ClassDef* c = b.Class("PropText");
    FieldDef* p = b.Prop(c, "Name", type_string);
    p->isVirtual = true;
    // Supplying a getter by hand makes this an ordinary property with no backing variable, so
    // there is nowhere to put a default value.
    p->getter = new FunctionDef(kSource);
    p->defaultValue = new NullNode(TokenRange(30, 31));
    b.Declare(c);
    EXPECT_TRUE(p->SemanticAnalysis(&b.stack));
    EXPECT_EQ(b.Messages(), "non auto-property cannot have a default value");
    // The error points at the default value itself, which starts at token 30, and not at the
    // property.
    EXPECT_EQ(b.stack.messages[0].firstToken, 30);
    // The argument is the indentation, here two spaces. The rejected default is still printed, so
    // the text shows what was written.
    EXPECT_EQ(p->ToCode(2), "  virtual string Name { get {  }  } = null;\n");
    FieldDef noGetter(TypeLookup("Bare"), type_int);
    // A property with neither a getter nor the auto flag fails analysis.
    EXPECT_FALSE(noGetter.SemanticAnalysis(&b.stack));
    FieldDef native(TypeLookup("Native"), type_int);
    // The address is just a non-null marker here: printing shows the word native and does not call
    // through the pointer.
    native.nativeGetter = reinterpret_cast<void*>(&StructRef);
    native.nativeSetter = reinterpret_cast<void*>(&StructRef);
    native.isStatic = true;
    EXPECT_EQ(native.ToCode(0), "static int Native { get native; set native;  };\n");
}

TEST(ZbClassDecl, SecondPassInference) {
    Builder b;
    ClassDef* c = b.Class("Infer");
    // The declared type is int while the initialiser says string. No message about this is
    // expected, so this pass does not compare the two.
    b.Var(c, "known", type_int)->initialiser = new TypedNode(type_string);
    b.Var(c, "inferred", nullptr)->initialiser = new TypedNode(Array(type_float));
    b.Var(c, "missing", nullptr);
    bpType classType = Named("Infer");
    classType.kind = bpClass;
    b.Var(c, "classValue", nullptr)->initialiser = new TypedNode(classType);
    b.Var(c, "nothing", nullptr)->initialiser = new TypedNode(type_nil);
    auto* failing = new TypedNode(type_int);
    // Makes the analysis of the initialiser fail. The field must then stay without a type rather
    // than pick up the int that the node carries.
    failing->analysis = false;
    b.Var(c, "failed", nullptr)->initialiser = failing;
    b.Declare(c);
    // Messages are joined with "; " in the order they were reported, so "missing", which has
    // neither type nor initialiser, accounts for the first.
    EXPECT_EQ(b.Messages(), "var needs a value; type can't be inferred; type can't be inferred");
    for (const TError& e : b.stack.messages)
        EXPECT_EQ(e.firstToken, kSource.firstToken);
    ASSERT_NE(c->fields[1]->type, nullptr);
    EXPECT_EQ(c->fields[1]->type->GetName(false), "float[]");
    // The inferred type is also resolved: float[] already has its class attached and can be used
    // without another lookup.
    EXPECT_NE(c->fields[1]->type->classDef, nullptr);
    EXPECT_EQ(c->fields[2]->type, nullptr);
    EXPECT_EQ(c->fields[5]->type, nullptr);
    // These stacks are pushed around each initialiser and must be balanced even though some
    // initialisers fail, or later classes would see stale scopes.
    EXPECT_TRUE(b.stack.classStack.empty());
    EXPECT_TRUE(b.stack.flowNodes.empty());
    EXPECT_TRUE(b.stack.variableScopes.empty());
}

// The initialiser sees the declared type as its hint and "this" as a parameter.
TEST(ZbClassDecl, SecondPassContext) {
    // Stands in for an initialiser and records what the stack offers at the moment it is analysed,
    // because the scopes are gone again once the pass returns.
    class Probe : public INode {
    public:
        bpType* hint = nullptr;
        bool sawThis = false;
        Probe() : INode(nkVarNode) {}
        bool SemanticAnalysis(VariablesStack* s) override {
            hint = s->resolveHint;
            ArgEntry e;
            // The order of the tests matters: back() on an empty list is undefined, and e.type has
            // a meaning only after get has found the entry. "This" must have the class on top of
            // the class stack as its type.
            sawThis = !s->argumentScopes.empty() && s->argumentScopes.back()->get(pnThis, &e) && e.type &&
                      e.type->classDef == s->classStack.back();
            return true;
        }
    };
    Builder b;
    ClassDef* c = b.Class("Hinted");
    VariableDef* v = b.Var(c, "v", type_double);
    auto* probe = new Probe();
    v->initialiser = probe;
    b.Declare(c);
    // Compares pointers, so the hint has to be the field's own type object and not an equal copy.
    EXPECT_EQ(probe->hint, v->type);
    EXPECT_TRUE(probe->sawThis);
    EXPECT_EQ(b.stack.resolveHint, nullptr);
}

// ---------------------------------------------------------------------------
// Natively implemented classes

int gNativeCalls = 0;
void NativeDestroy(void*) {}
// A adds 1 and B adds 10, so calling both gives 11, while two entries bound to the same function
// would give 2 or 20.
void NativeA(void*) { ++gNativeCalls; }
void NativeB(void*) { gNativeCalls += 10; }

// The shape that binding relies on: an object whose first word points to its function table.
struct NativeProto {
    void** vtable;
};

// Everything here is static because the class keeps pointers into the table and the locator after
// the factory returns.
void* NativeFactoryTwoSlots() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        // The count includes the destroy function in slot 0, which leaves slots 1 and 2 for
        // methods.
        l.nativeSlots = 3;
        return l;
    }();
    static NativeTable<3> table{&locator,
                                {reinterpret_cast<void*>(&NativeDestroy), reinterpret_cast<void*>(&NativeA),
                                 reinterpret_cast<void*>(&NativeB)}};
    static NativeProto proto{table.Table()};
    return &proto;
}

// The locator keeps its default signature, so the table lacks the mark that says its slot count
// can be relied on.
void* NativeFactoryUnmarked() {
    static CompleteObjectLocator locator;
    static NativeTable<1> table{&locator, {reinterpret_cast<void*>(&NativeDestroy)}};
    static NativeProto proto{table.Table()};
    return &proto;
}

TEST(ZbClassNative, SlotsBoundFromThePrototype) {
    Builder b;
    ClassDef native(&NativeFactoryTwoSlots, "NativeTwo");
    EXPECT_TRUE(native.isBuiltIn);
    EXPECT_STREQ(TypeName(native.name), "NativeTwo");
    FunctionDef* a = b.Method(&native, "A", type_nil);
    FunctionDef* bb = b.Method(&native, "B", type_nil);
    // Methods are matched to slots purely by declaration order, starting at 1. The third one asks
    // for slot 3, but the table ends at slot 2.
    FunctionDef* c = b.Method(&native, "C", type_nil);
    native.PhaseOne(&b.stack);
    EXPECT_EQ(a->slot, 1);
    EXPECT_EQ(bb->slot, 2);
    reinterpret_cast<void (*)(void*)>(a->nativeEntry)(nullptr);
    reinterpret_cast<void (*)(void*)>(bb->nativeEntry)(nullptr);
    EXPECT_EQ(gNativeCalls, 11);
    // The table has no slot 3: reported, nothing read past its end.
    EXPECT_EQ(c->slot, kNoSlot);
    EXPECT_EQ(c->nativeEntry, nullptr);
    EXPECT_EQ(b.Messages(), "native class NativeTwo has no slot 3");
    // The count still covers the slot that could not be bound: slot 0 plus three methods.
    EXPECT_EQ(native.slotCount, 4);
    ASSERT_EQ(native.locators.size(), 1u);
    EXPECT_EQ(native.locators[0]->signature, kNativeTableMark);

    ClassDef unmarked(&NativeFactoryUnmarked, "NativeUnmarked");
    // The stack is shared by both halves of the test, so the earlier message has to go before the
    // next comparison.
    b.stack.messages.clear();
    unmarked.PhaseOne(&b.stack);
    EXPECT_EQ(b.Messages(), "native class NativeUnmarked has an unmarked table");
    // Without the mark the locator is not recorded either, so nothing later can use it.
    EXPECT_TRUE(unmarked.locators.empty());
}

// ---------------------------------------------------------------------------
// Templates

TEST(ZbClassTemplate, InstanceClonesMembers) {
    Builder b;
    ClassDef* g = b.Class("Box");
    short t = TypeLookup("T");
    g->templateParams = {t};
    // The type consists of just the name T, which is replaced by a real type when an instance is
    // made.
    b.Var(g, "value", bpType(t, false));
    b.Method(g, "Get", bpType(t, false), {}, vmVirtual);
    FieldDef* p = b.Prop(g, "Item", bpType(t, false));
    p->isAuto = true;
    auto* ctor = new FunctionDef(kSource);
    ctor->functionKind = fkConstructor;
    ctor->params.push_back(new bpParam(TypeLookup("v"), bpType(t, false)));
    g->constructors = new OverloadNode(ctor, true);
    bpType use = Named("Box");
    use.templateArgs = {type_string};
    // Resolving a use of the name with arguments creates the instance and stores it in classDef;
    // no separate declaration is needed.
    ASSERT_TRUE(use.ResolveNames(&b.stack, nullptr));
    ClassDef* inst = use.classDef;
    EXPECT_STREQ(TypeName(inst->name), "Box<string>");
    EXPECT_EQ(inst->templateArgs.size(), 1u);
    // With the parameter list empty, the instance is treated as a real class and not as another
    // pattern, so it gets its generated members.
    EXPECT_TRUE(inst->templateParams.empty());
    EXPECT_FALSE(inst->isBuiltIn);
    ASSERT_EQ(inst->fields.size(), 2u);  // the variable and the property's backing variable
    EXPECT_EQ(inst->fields[0]->type->kind, bpString);
    ASSERT_EQ(inst->methods.size(), 1u);
    EXPECT_EQ(inst->methods[0]->functionType.GetName(false), "MemFuncPtr<Box<string>,string>");
    EXPECT_EQ(inst->constructors->overloads[0]->GetFuncArgs(), "(Box<string>,string,Box<string>)");
    EXPECT_EQ(inst->properties[0]->type.kind, bpString);
    EXPECT_EQ(b.Messages(), "");
    // The generic class itself is untouched.
    EXPECT_TRUE(g->properties[0]->getter == nullptr);
}

TEST(ZbClassTemplate, NestedClassesAreClonedWithTheTemplate) {
    ClassDef nested(kSource);
    short t = TypeLookup("T");
    nested.name = TypeLookup("Inner");
    nested.isStruct = true;
    nested.fields.push_back(new VariableDef(TypeLookup("v"), new bpType(t, false)));
    // The two lists run in parallel: the name at each index is replaced by the type at the same
    // index, here T by double. The caller owns the clone.
    std::unique_ptr<INode> clone(nested.CloneTemplate({t}, {type_double}));
    ASSERT_NE(clone, nullptr);
    auto* c = static_cast<ClassDef*>(clone.get());
    EXPECT_EQ(c->name, nested.name);
    EXPECT_TRUE(c->isStruct);
    ASSERT_EQ(c->fields.size(), 1u);
    EXPECT_EQ(c->fields[0]->type->kind, bpDouble);
}

// ---------------------------------------------------------------------------
// Layout

TEST(ZbClassLayout, FourCases) {
    Builder b;
    ClassDef* empty = b.Class("LEmpty");
    ClassDef* i = b.Interface("ILayout");
    ClassDef* base = b.Class("LBase");
    b.Var(base, "n", type_long);  // 16 + 8 = 24
    ClassDef* derived = b.Class("LDerived", {Named("LBase"), Named("ILayout")});
    b.Var(derived, "flag", type_bool);
    b.Var(derived, "text", type_string);
    ClassDef* st = b.Struct("LStruct");
    b.Var(st, "i", type_int);
    b.Var(st, "d", type_double);
    ClassDef* statics = b.Class("LStatics");
    b.Var(statics, "a", type_int, true);
    b.Var(statics, "s", type_string, true);
    // The base is not in the list: its size, checked below, comes from analysing LDerived, which
    // needs it to place its own part.
    for (ClassDef* c : {empty, derived, st, statics})
        EXPECT_TRUE(c->SemanticAnalysis(&b.stack));
    EXPECT_EQ(b.Messages(), "");

    // Sixteen bytes is what an object takes before any field, so field offsets in classes without
    // a base or interface start there.
    EXPECT_EQ(empty->instanceSize, 16);
    EXPECT_EQ(empty->GetSize(true), 16);

    EXPECT_EQ(base->instanceSize, 24);
    EXPECT_EQ(derived->interfaces, (std::vector<ClassDef*>{i}));
    // The interface entry sits right after the 24 bytes of the base and takes 8, so the first own
    // field starts at 32.
    EXPECT_EQ(derived->interfaceOffsets, (std::vector<uint32_t>{24}));
    EXPECT_EQ(derived->fields[0]->offset, 32);
    EXPECT_EQ(derived->fields[1]->offset, 40);  // a string sits on an 8-byte boundary
    // The bool at 32 is padded up to 40, and the string with its padding takes 24 bytes: 40 + 24 =
    // 64.
    EXPECT_EQ(derived->instanceSize, 64);
    EXPECT_EQ(derived->GetSize(true), 64);
    EXPECT_EQ(derived->GetSize(false), 52);

    // A struct has no header, so its first field is at 0. The int ends at 4 and the double is
    // aligned to 8, giving 16 in total.
    EXPECT_EQ(st->fields[0]->offset, 0);
    EXPECT_EQ(st->fields[1]->offset, 8);
    EXPECT_EQ(st->structSize, 16);
    EXPECT_EQ(st->GetSize(true), 16);
    bpType stType = Named("LStruct");
    ASSERT_TRUE(stType.ResolveNames(&b.stack, nullptr));
    EXPECT_EQ(stType.GetSize(), 16);

    // The int takes offset 0, the string is aligned to 8 and takes 24 bytes with padding, giving
    // 32.
    EXPECT_EQ(statics->staticSize, 32);
    EXPECT_EQ(statics->fields[0]->offset, 0);
    EXPECT_EQ(statics->fields[1]->offset, 8);
    ASSERT_NE(statics->staticData, nullptr);
    EXPECT_EQ(statics->fields[1]->staticAddress, statics->staticData + 8);
    // Static data starts zeroed: the string in it is a valid empty string.
    // Read by copy, as natives read them.
    zb_string s;
    std::memcpy(&s, statics->fields[1]->staticAddress, sizeof s);
    EXPECT_EQ(s.View(), "");
    // Starts at -1 so that the zero checked below can only have come from the static data.
    int a = -1;
    std::memcpy(&a, statics->fields[0]->staticAddress, sizeof a);
    EXPECT_EQ(a, 0);
    ASSERT_NE(statics->staticInitialiser, nullptr);
    ASSERT_NE(statics->staticFinaliser, nullptr);
    // Static variables live in the separate block and add nothing to the instance.
    EXPECT_EQ(statics->instanceSize, 16);
}

TEST(ZbClassLayout, InheritedInterfacesKeepTheirOffsets) {
    Builder b;
    b.Interface("IA");
    b.Interface("IB");
    ClassDef* base = b.Class("LiBase", {Named("IA")});
    b.Var(base, "x", type_int);
    ClassDef* derived = b.Class("LiDerived", {Named("LiBase"), Named("IB")});
    EXPECT_TRUE(derived->SemanticAnalysis(&b.stack));
    // IA sits at 16 after the header, x at 24, and the end at 28 is rounded up to 32.
    EXPECT_EQ(base->interfaceOffsets, (std::vector<uint32_t>{16}));
    EXPECT_EQ(base->instanceSize, 32);  // objects end on an 8-byte boundary
    // IA keeps offset 16 in the derived class, so code compiled for LiBase finds it in either
    // object. IB is appended after the base at 32, and 32 + 8 = 40.
    EXPECT_EQ(derived->interfaceOffsets, (std::vector<uint32_t>{16, 32}));
    EXPECT_EQ(derived->instanceSize, 40);
    EXPECT_EQ(derived->GetSize(true), 40);
}

TEST(ZbClassLayout, BuiltInClasses) {
    Builder b;
    ClassDef builtIn;
    builtIn.fields.push_back(new VariableDef(TypeLookup("s"), new bpType(type_int)));
    builtIn.fields.back()->isStatic = true;
    builtIn.fields.push_back(new VariableDef(TypeLookup("preset"), new bpType(type_int)));
    builtIn.fields.back()->offset = 40;  // set at registration: stays
    builtIn.fields.push_back(new VariableDef(TypeLookup("next"), new bpType(type_int)));
    builtIn.SemanticAnalysis(&b.stack);
    // A built-in class gets no static block of its own, even though it has a static field.
    EXPECT_EQ(builtIn.staticSize, 0);
    EXPECT_EQ(builtIn.staticData, nullptr);
    EXPECT_EQ(builtIn.fields[1]->offset, 40);
    // The placed field takes its room: what follows lies after it, and the
    // object is allocated large enough to hold it.
    EXPECT_EQ(builtIn.fields[2]->offset, 44);
    // The preset int covers 40 to 44 and the next one 44 to 48. Counting only unplaced fields
    // would give an object too small for both.
    EXPECT_EQ(builtIn.instanceSize, 48);
    // Built in is decided by the token range: negative positions belong to no source text, while a
    // range starting at 0 does.
    EXPECT_TRUE(ClassDef(TokenRange(-1, -1)).isBuiltIn);
    EXPECT_FALSE(ClassDef(TokenRange(0, 3)).isBuiltIn);
    ClassDef plain;
    EXPECT_TRUE(plain.isBuiltIn);
    EXPECT_EQ(plain.tableId, -2);
    EXPECT_EQ(plain.members.GetBucketCount(), 128);
}

// A class owning one member of every kind is destroyed without a leak (the
// sanitizer build checks).
TEST(ZbClassLifetime, OwnsEveryMemberKind) {
    VariablesStack s;
    auto* c = new ClassDef(kSource);
    c->name = TypeLookup("Owner");
    c->isInterface = false;
    c->interfaceMethods.push_back(new IFunctionDef(TypeLookup("M"), type_int, type_int));
    c->interfaceProperties.push_back(new IFieldDef(TypeLookup("P"), type_int));
    auto* prop = new FieldDef(TypeLookup("Auto"), type_int);
    prop->isAuto = true;
    prop->defaultValue = new IntNode(1);
    c->properties.push_back(prop);
    auto* v = new VariableDef(TypeLookup("st"), new bpType(type_string));
    v->isStatic = true;
    v->initialiser = new NullNode();
    c->fields.push_back(v);
    auto* m = new FunctionDef(kSource);
    m->name = TypeLookup("F");
    m->body = new BlockNode();
    m->body->statements.push_back(new ReturnNode(new IntNode(2)));
    m->params.push_back(new bpParam(pnThis, SelfType(c)));
    c->methods.push_back(m);
    auto* m2 = new FunctionDef(kSource);
    m2->name = TypeLookup("F");
    // Same name as the method above but one more parameter, so both are legal and have to be
    // grouped into an overload set that the class also frees.
    m2->params.push_back(new bpParam(pnThis, SelfType(c)));
    m2->params.push_back(new bpParam(TypeLookup("x"), type_int));
    c->methods.push_back(m2);  // an index overload set
    c->ownedBlocks.push_back(std::malloc(32));
    void** block = static_cast<void**>(std::malloc(4 * sizeof(void*)));
    // The table pointer is stored one word past the start of its allocation, so the class has to
    // step back by one before freeing it.
    c->vtables.push_back(block + 1);
    // The stack holds the class by pointer only. The test deletes it below while the stack is
    // still alive.
    s.localClasses.put(c->name, c);
    // Analysis adds generated members, static data and the overload set, so the destructor must
    // release these along with what was attached by hand.
    c->SemanticAnalysis(&s);
    EXPECT_EQ(c->indexOverloads.size(), 1u);
    EXPECT_NE(c->staticData, nullptr);
    EXPECT_NE(c->destructor, nullptr);
    EXPECT_NE(c->constructors, nullptr);
    auto* d = new DefaultNode(type_int);
    d->SemanticAnalysis(&s);
    d->SemanticAnalysis(&s);  // replaces its replacement
    delete d;
    delete c;
}

}  // namespace
