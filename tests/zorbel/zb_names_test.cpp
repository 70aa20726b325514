// Names, local declarations, member lookup and the language service's record.

#include <gtest/gtest.h>

#include "zbBody.h"

using namespace zbtest;

namespace {

// Looks up one name of each sort from inside a method and checks how the node is rewritten.
// Parameters, locals, classes, globals and enums print as written; instance members gain "this."
// and static ones the class name.
TEST(ZbNames, ResolutionOrderAndRewrites) {
    Builder b;
    ClassDef* c = b.Class("NameHost");
    b.Var(c, "field", type_int);
    b.Var(c, "shared", type_int, true);
    b.Method(c, "Helper", type_nil, {}, vmNone, true);
    b.Method(c, "Work", type_nil);
    ClassDef* other = b.Class("NameOther");
    EnumDef colours(TypeLookup("NameColours"));
    colours.values.emplace_back("Red", 0);
    b.stack.localEnums.put(colours.name, &colours);
    bpType gt(bpFuncPtr, type_int);
    // Registered by address in a table that outlives this test, so it must be removed again before
    // gt and global go out of scope.
    GlobalRef global{&gt, nullptr, false};
    bpGlobals().put(TypeLookup("nameGlobal"), &global);
    b.Declare(other);

    // Stands for the body of a method of NameHost with one parameter. The local has to be analysed
    // first, because that is what declares it for the lookups.
    InMethod m(b, c, {{"param", type_float}});
    auto* local = Local("loc", &type_bool);
    ASSERT_TRUE(m.Analyse(local));
    struct Row {
        const char* name;
        bool ok;
        const char* code;  // ToCode after analysis
        BlockParamType kind;
        const char* message;
    } rows[] = {
        {"param", true, "param", bpFloat, ""},
        {"loc", true, "loc", bpBool, ""},
        {"NameOther", true, "NameOther", bpClass, ""},
        {"nameGlobal", true, "nameGlobal", bpFuncPtr, ""},
        {"NameColours", true, "NameColours", bpClass, ""},
        {"field", true, "this.field", bpInt, ""},
        {"shared", true, "NameHost.shared", bpInt, ""},
        {"Helper", true, "NameHost.Helper", bpFuncPtr, ""},
        {"nowhere", false, "nowhere", bpNil, "Can't resolve nowhere"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        VarNode* v = Var(r.name);
        EXPECT_EQ(m.Analyse(v), r.ok);
        EXPECT_EQ(b.Messages(), r.message);
        // A rewrite leaves the VarNode itself alone and hangs the new expression on replacement;
        // where no rewrite happened, the node prints its own name.
        EXPECT_EQ(v->replacement ? v->replacement->ToCode(0) : v->ToCode(0), r.code);
        EXPECT_EQ(v->GetType()->kind, r.kind);
    }
    // The entry points at locals of this test and would dangle for later users of the table.
    bpGlobals().remove(TypeLookup("nameGlobal"));
}

TEST(ZbNames, RefModeAndAssignability) {
    Builder b;
    ClassDef* c = b.Class("RefHost");
    b.Var(c, "field", type_int);
    InMethod m(b, c, {{"byValue", type_int}, {"byRef", type_int.Ref()}});
    ASSERT_TRUE(m.Analyse(Local("loc", &type_int)));
    // The rows all ask for a reference. A by-value parameter and a class name are refused; a
    // by-reference parameter, a local and a field are accepted.
    struct Row {
        const char* name;
        bool ref;
        bool ok;
        const char* message;
    } rows[] = {
        {"byValue", true, false, "arg cannot be converted to ref"},
        {"byRef", true, true, ""},
        {"loc", true, true, ""},
        {"RefHost", true, false, "class cannot be converted to ref"},
        {"field", true, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        VarNode* v = Var(r.name);
        // The flag must be set before the analysis, which is where the refusal is reported.
        v->refMode = r.ref;
        EXPECT_EQ(m.Analyse(v), r.ok);
        EXPECT_EQ(b.Messages(), r.message);
    }
    // Read without ref mode, a by-reference parameter is still assignable; a by-value one is not.
    VarNode* byRef = Var("byRef");
    ASSERT_TRUE(m.Analyse(byRef));
    // Reading strips the reference from the type, so this flag is what still tells the parameter
    // apart from a by-value one.
    EXPECT_TRUE(byRef->byRefArgument);
    EXPECT_FALSE(byRef->GetType()->isRef);
    EXPECT_TRUE(byRef->CheckLValue(&b.stack, false));
    VarNode* byValue = Var("byValue");
    ASSERT_TRUE(m.Analyse(byValue));
    // Drops whatever the analysis left, so that the text below can come only from CheckLValue.
    b.stack.messages.clear();
    EXPECT_FALSE(byValue->CheckLValue(&b.stack, false));
    EXPECT_EQ(b.Messages(), "value is not changable");
}

TEST(ZbNames, LocalDeclarations) {
    Builder b;
    ClassDef* c = b.Class("DeclHost");
    b.Method(c, "Nothing", type_nil, {}, vmNone, true);
    ClassDef* s = b.Struct("DeclStruct");
    b.Var(s, "v", type_int);
    b.Declare(s);
    InMethod m(b, c);
    // Without a written type the initializer supplies it. Row "c" has neither and still passes,
    // with type nil; row "d" fails because a void call gives no type. Row "e" reports a mismatch
    // but succeeds and keeps the declared int.
    struct Row {
        const char* name;
        const bpType* type;
        INode* init;
        bool ok;
        BlockParamType kind;
        const char* message;
    } rows[] = {
        {"a", nullptr, new IntNode(3), true, bpInt, ""},
        {"b", &type_float, new IntNode(3), true, bpFloat, ""},
        {"c", nullptr, nullptr, true, bpNil, ""},
        {"d", nullptr, Call(Var("Nothing")), false, bpNil, "type can't be infered"},
        {"e", &type_int, new BoolNode(true), true, bpInt, "unexpected type bool, expected int"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        VarDefNode* d = Local(r.name, r.type, r.init);
        EXPECT_EQ(m.Analyse(d), r.ok);
        EXPECT_EQ(b.Messages(), r.message);
        // A failed declaration has no dependable type, so only the successful rows compare it.
        if (r.ok) {
            EXPECT_EQ(d->GetType()->kind, r.kind);
        }
    }
    // An int literal under a float hint becomes a float and still prints as an int.
    VarDefNode* f = Local("f", &type_float, new IntNode(2));
    ASSERT_TRUE(m.Analyse(f));
    EXPECT_EQ(f->initializer->GetType()->kind, bpFloat);
    EXPECT_EQ(f->ToCode(0), "float f = 2");
    // The name is declared before its initializer is looked at.
    VarDefNode* self = Local("selfRef", nullptr, Var("selfRef"));
    b.stack.messages.clear();
    EXPECT_FALSE(m.Analyse(self));
    // The name resolves to the very declaration being analysed, but that has no type yet to infer
    // from, so the analysis fails even though the lookup worked.
    EXPECT_EQ(static_cast<VarNode*>(self->initializer)->local, self);
    // A struct variable without initializer needs a constructor.
    bpType st = Named("DeclStruct");
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(Local("sv", &st)));
    // The expected text depends on whether the struct has a constructor set by now, so the check
    // holds in both cases.
    EXPECT_EQ(b.Messages(), s->constructors ? "" : "no constructor found");
    b.stack.messages.clear();
    // Repeats the "a" of the first table row in the same scope. The result is ignored; only the
    // message matters.
    m.Analyse(Local("a", &type_int));
    EXPECT_EQ(b.Messages(), "a already defined");
}

TEST(ZbNames, BoundariesStaticsAndCoroutineObject) {
    Builder b;
    ClassDef* outer = b.Class("NestOuter");
    b.Var(outer, "counter", type_int, true);
    b.Var(outer, "plain", type_int);
    ClassDef* inner = b.Class("NestInner");
    b.Declare(outer);
    // The state machine of a coroutine holds the object in "__this".
    ClassDef* machine = b.Class("NestMachine");
    b.Var(machine, "__this", Named("NestOuter"));
    b.Declare(machine);

    // The outer class lies on the class stack beneath the inner one, which makes its members
    // candidates for names used in the inner method.
    b.stack.classStack.push_back(outer);
    {
        // The inner block ends this method's scope before outer is popped, so the stacks unwind in
        // the reverse order of their setup.
        InMethod m(b, inner);
        VarNode* counter = Var("counter");
        EXPECT_TRUE(m.Analyse(counter));
        EXPECT_EQ(counter->replacement->ToCode(0), "NestOuter.counter");
        b.stack.messages.clear();
        // An instance member of the outer class needs an object, and a method of the inner class
        // has none to offer; the static counter above needs only the class name.
        EXPECT_FALSE(m.Analyse(Var("plain")));
        EXPECT_EQ(b.Messages(), "Can't resolve plain");
        // A method never sees the locals of the code around it.
        ASSERT_TRUE(m.Analyse(Local("outerLocal", &type_int)));
        // The true argument makes this scope a boundary that local lookup does not cross. It needs
        // the matching ScopeOut before m ends.
        b.stack.ScopeIn(true);
        b.stack.messages.clear();
        EXPECT_FALSE(m.Analyse(Var("outerLocal")));
        EXPECT_EQ(b.Messages(), "Can't resolve outerLocal");
        b.stack.ScopeOut();
    }
    b.stack.classStack.pop_back();
    InMethod m(b, machine);
    VarNode* plain = Var("plain");
    ASSERT_TRUE(m.Analyse(plain));
    // The field is found through the type of "__this", so the access takes two steps: the machine
    // object first, then the object it holds.
    EXPECT_EQ(plain->replacement->ToCode(0), "this.__this.plain");
}

TEST(ZbNames, LanguageServiceRecordsValues) {
    Builder b;
    ClassDef* c = b.Class("RecordHost");
    {
        InMethod m(b, c, {{"count", type_int}});
        // Token 901 is the key under which the analysis files the record.
        auto* v = new VarNode(TypeLookup("count"), TokenRange(901, 901));
        ASSERT_TRUE(m.Analyse(v));
    }
    // The record outlives the node: it is a value, never a node pointer.
    VarNodeRecord r;
    // get copies the record into r and reports whether the key exists; without one there would be
    // nothing valid to compare.
    ASSERT_TRUE(VarNodes().get(901, &r));
    EXPECT_STREQ(TypeName(r.name), "count");
    EXPECT_EQ(r.type.kind, bpInt);
}

TEST(ZbGetMember, TemplateInstancesAndArrays) {
    Builder b;
    ClassDef* box = b.Class("GmBox");
    // The template is set up by hand: T is both its parameter and the result type of Get, so an
    // instance with int must return int.
    box->templateParams = {TypeLookup("T")};
    b.Method(box, "Get", bpType(TypeLookup("T"), false));
    b.Declare(box);
    box->MakeIndex(&b.stack);
    // An instance whose methods are made on first use.
    ClassDef* inst = b.Class("GmBox<int>");
    // The instance starts without Get; the origin and the arguments are what allow it to be made
    // on request.
    inst->templateOrigin = box;
    inst->templateArgs = {type_int};
    const size_t before = inst->methods.size();
    INode* get = inst->GetMember(TypeLookup("Get"), &b.stack);
    ASSERT_NE(get, nullptr);
    ASSERT_EQ(get->kind, nkFunctionDef);
    EXPECT_EQ(static_cast<FunctionDef*>(get)->returnType.kind, bpInt);
    // Found in the instance's index from then on, not cloned again.
    EXPECT_EQ(inst->GetMember(TypeLookup("Get"), &b.stack), get);
    // Two lookups add one method. A second clone would give +2 and also break the pointer
    // comparison above.
    EXPECT_EQ(inst->methods.size(), before + 1);
    EXPECT_EQ(inst->GetMember(TypeLookup("Missing"), &b.stack), nullptr);

    // A helper on the stack, entered by address into the shared array class, so it must be taken
    // out before the test returns.
    FunctionDef len(TypeLookup("GmArrayHelper"), type_int);
    arrayClass().members.put(len.name, &len);
    ClassDef* ints = InstantiateArrayType(type_int, &b.stack);
    // The array type of int finds the helper in the shared class and returns the same node, not a
    // clone.
    EXPECT_EQ(ints->GetMember(len.name, &b.stack), &len);
    arrayClass().members.remove(len.name);
}

}  // namespace
