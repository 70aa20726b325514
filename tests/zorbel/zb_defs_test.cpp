// Function definitions and their types, return-type inference, null and
// default expressions, and the small runtime natives.

#include <gtest/gtest.h>

#include "zbBuilder.h"
#include "zorbel/zbNatives.h"

using namespace zbtest;

namespace {

TEST(ZbFunctionDef, Constructors) {
    // The default constructor gives a virtual method with no slot assigned yet, whereas a
    // destructor built for an owner starts as not virtual.
    FunctionDef plain;
    EXPECT_EQ(plain.kind, nkFunctionDef);
    EXPECT_EQ(plain.functionKind, fkOrdinary);
    EXPECT_EQ(plain.virtualMode, vmVirtual);
    EXPECT_EQ(plain.slot, kNoSlot);
    ClassDef owner;
    FunctionDef dtor(&owner, fkDestructor);
    EXPECT_EQ(dtor.owner, &owner);
    EXPECT_EQ(dtor.virtualMode, vmNone);
    FunctionDef accessor(TypeLookup("X_get"), type_int);
    EXPECT_EQ(accessor.functionType.GetName(false), "MemFuncPtr<int>");
    // The constructor takes the result type before the parameter type, but the function type lists
    // the result last. Hence (void, string) prints as <string,void>.
    FunctionDef oneParam(TypeLookup("Set"), type_nil, type_string);
    EXPECT_EQ(oneParam.functionType.GetName(false), "MemFuncPtr<string,void>");
    EXPECT_EQ(oneParam.virtualMode, vmVirtual);

    // Any address will do as a native entry point, because the constructors just store it and
    // nothing here calls it.
    int entry = 0;
    FunctionDef n0(TypeLookup("N"), &entry, type_int);
    FunctionDef n1(TypeLookup("N"), &entry, type_int, type_string);
    FunctionDef n3(TypeLookup("N"), &entry, type_nil, type_int, type_float, type_bool);
    FunctionDef n7(TypeLookup("N"), &entry, type_long, type_int, type_int, type_int, type_int, type_int, type_int,
                   type_char);
    EXPECT_EQ(n0.functionType.GetName(false), "FuncPtr<int>");
    EXPECT_EQ(n1.functionType.GetName(false), "FuncPtr<string,int>");
    EXPECT_EQ(n3.functionType.GetName(false), "FuncPtr<int,float,bool,void>");
    EXPECT_EQ(n7.functionType.GetName(false), "FuncPtr<int,int,int,int,int,int,char,long>");
    EXPECT_EQ(n7.nativeEntry, &entry);
    EXPECT_EQ(n7.virtualMode, vmNone);
    // Native definitions describe their parameters in functionType alone and have no parameter
    // nodes. Code that walks params finds nothing for them.
    EXPECT_TRUE(n7.params.empty());
}

TEST(ZbFunctionDef, PhaseOneTypes) {
    Builder b;
    ClassDef* c = b.Class("Fns");
    ClassDef* s = b.Struct("FnStruct");
    // Both classes go through phase one before the functions, since the functions below refer to
    // them as owners and by name.
    c->PhaseOne(&b.stack);
    s->PhaseOne(&b.stack);

    // A method declared without "this" gets no receiver.
    FunctionDef noThis(kSource);
    noThis.owner = c;
    noThis.params.push_back(new bpParam(TypeLookup("x"), type_int));
    noThis.returnType = type_string;
    noThis.PhaseOne(&b.stack);
    EXPECT_EQ(noThis.functionType.GetName(false), "MemFuncPtr<int,string>");
    EXPECT_EQ(ParamNames(&noThis), "x");

    FunctionDef stat(kSource);
    stat.isStatic = true;
    stat.returnType = type_bool;
    // A static function has no receiver, so its type is FuncPtr and not MemFuncPtr.
    stat.PhaseOne(&b.stack);
    EXPECT_EQ(stat.functionType.GetName(false), "FuncPtr<bool>");

    FunctionDef ctor(s, fkConstructor);
    ctor.params.push_back(new bpParam(TypeLookup("v"), type_int));
    // Phase one puts the receiver in front of the written parameters. For a struct it is passed by
    // reference, so that the constructor fills the caller's value and not a copy. The result type
    // is void.
    ctor.PhaseOne(&b.stack);
    EXPECT_EQ(ParamNames(&ctor), "this v");
    EXPECT_TRUE(ctor.params[0]->type.isRef);
    EXPECT_EQ(ctor.functionType.templateArgs.back().kind, bpNil);

    FunctionDef nativeMethod(kSource);
    nativeMethod.nativeEntry = &nativeMethod;
    nativeMethod.functionKind = fkNativeMethod;
    // The signature of a native method is given up front with a class known just by name. Phase
    // one has to resolve that name to its definition and change the kind to a member function.
    nativeMethod.functionType.templateArgs = {Named("Fns"), type_int};
    nativeMethod.PhaseOne(&b.stack);
    EXPECT_EQ(nativeMethod.functionType.kind, bpMemFuncPtr);
    EXPECT_EQ(nativeMethod.functionType.templateArgs[0].classDef, c);

    FunctionDef templ(kSource);
    templ.templateParams = {TypeLookup("T")};
    // The name T matches a template parameter, so it is left without a class and without a
    // message. It gets a real type when the template is cloned with arguments.
    templ.params.push_back(new bpParam(TypeLookup("t"), bpType(TypeLookup("T"), false)));
    templ.PhaseOne(&b.stack);
    EXPECT_EQ(templ.functionType.GetName(false), "MemFuncPtr<T,void>");
    EXPECT_EQ(templ.functionType.templateArgs[0].classDef, nullptr);  // left unresolved

    FunctionDef bad(kSource);
    // The parameter has a token range of its own, 9, so the test can tell that the message points
    // at the parameter and not at the function.
    bad.params.push_back(new bpParam(TypeLookup("q"), Named("NoSuchParamType"), TokenRange(9, 9)));
    bad.PhaseOne(&b.stack);
    // Messages have been collected since the start of the test, so this exact match also shows
    // that none of the functions above reported anything.
    EXPECT_EQ(b.Messages(), "can't resolve NoSuchParamType");
    EXPECT_EQ(b.stack.messages[0].firstToken, 9);
}

TEST(ZbFunctionDef, GetFuncArgs) {
    Builder b;
    ClassDef* c = b.Class("ArgsOwner");
    FunctionDef* f = b.Method(c, "F", type_string, {type_int.Ref()});
    c->PhaseOne(&b.stack);
    // The text holds the receiver first and the result last. The reference mark on the int
    // parameter does not appear in it.
    EXPECT_EQ(f->GetFuncArgs(), "(ArgsOwner,int,string)");
}

TEST(ZbFunctionDef, SetReturnType) {
    VariablesStack s;
    TypedNode where(type_int);
    FunctionDef inferred;
    // The kind bpFlowIn marks a result type still to be inferred from the return statements.
    inferred.returnType = bpType(bpFlowIn);
    EXPECT_FALSE(inferred.SetReturnType(type_string, &s, &where));  // the first return fixes the type
    EXPECT_EQ(inferred.returnType.kind, bpString);
    EXPECT_TRUE(inferred.SetReturnType(type_string, &s, &where));
    EXPECT_FALSE(inferred.SetReturnType(type_int, &s, &where));
    // One message after three calls shows that the first false was no error: it means the type was
    // just fixed, and only the int against string was reported. Callers must not treat false alone
    // as a failure.
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].message, "unexpected type int, expected string");

    bpType coroutine(pnCoroutine, false);
    coroutine.templateArgs = {type_int};
    bpType coroutineVoid(pnCoroutineVoid, false);
    bpType enumerable(pnEnumerable, false);
    enumerable.templateArgs = {type_string};
    // One row gives the declared result type, whether the body has been rewritten already, the
    // type of the returned value and the expected answer.
    struct Row {
        bpType ret;
        bool rewritten;
        bpType value;
        bool ok;
    } rows[] = {
        {coroutine, false, type_int, true},     {coroutine, false, coroutine, false},
        {coroutineVoid, false, type_nil, true}, {enumerable, false, type_string, true},
        {coroutine, true, coroutine, true},  // after the rewrite the declared type holds
        {coroutine, true, type_int, false},
    };
    for (const Row& r : rows) {
        FunctionDef f;
        f.returnType = r.ret;
        // A saved body is how a rewritten function is recognised. Before the rewrite a
        // Coroutine<int> accepts an int and refuses a Coroutine<int>; afterwards, when the body
        // returns the new machine, it is the other way round.
        if (r.rewritten)
            f.savedBody = new BlockNode();
        EXPECT_EQ(f.SetReturnType(r.value, &s, &where), r.ok)
            << r.ret.GetName(false) << " <- " << r.value.GetName(false);
    }
}

TEST(ZbFunctionDef, CloneAndTraverse) {
    short t = TypeLookup("T");
    FunctionDef f(kSource);
    f.name = TypeLookup("Map");
    f.params.push_back(new bpParam(TypeLookup("x"), bpType(t, false)));
    f.returnType = Array(bpType(t, false));
    f.body = new BlockNode();
    f.body->statements.push_back(new ReturnNode(new NullNode()));
    f.initialisers.push_back(Initialiser{TypeLookup("Base"), {new IntNode(1)}});
    // Template names and types are matched by position, here T with int, so T[] becomes int[]. The
    // clone is a separate tree, held by the unique_ptr.
    std::unique_ptr<INode> clone(f.CloneTemplate({t}, {type_int}));
    auto* c = static_cast<FunctionDef*>(clone.get());
    EXPECT_EQ(c->params[0]->type.kind, bpInt);
    EXPECT_EQ(c->returnType.GetName(false), "int[]");
    EXPECT_NE(c->body, f.body);
    EXPECT_EQ(c->body->ToCode(0), f.body->ToCode(0));
    EXPECT_EQ(c->initialisers[0].args.size(), 1u);
    EXPECT_EQ(c->range.firstToken, kSource.firstToken);
    std::vector<int> kinds;
    // The visit starts with the function itself, then goes through the parameters, the initialiser
    // arguments and the body. The IntNode from the Base initialiser thus comes before the block.
    f.Traverse(nullptr, [&](INode* n, INode*) { kinds.push_back(n->kind); });
    EXPECT_EQ(kinds, (std::vector<int>{nkFunctionDef, nkParam, nkIntNode, nkBlockNode, nkReturnNode, nkNullNode}));
    // The original still says T after cloning, so one template can be instantiated again with
    // other types.
    EXPECT_EQ(f.params[0]->ToCode(0), "T x");
}

// ---------------------------------------------------------------------------
// null and default(T)

TEST(ZbNullNode, TypeAndClone) {
    VariablesStack s;
    NullNode n(TokenRange(5, 5));
    EXPECT_TRUE(n.SemanticAnalysis(&s));
    // The address is compared, not just the contents: the node returns the shared type object for
    // null, an object type with the name pnNull.
    EXPECT_EQ(n.GetType(), &type_nil_struct);
    EXPECT_EQ(n.GetType()->kind, bpObject);
    EXPECT_EQ(n.GetType()->name, pnNull);
    std::unique_ptr<INode> c(n.CloneTemplate({}, {}));
    EXPECT_EQ(c->kind, nkNullNode);
    EXPECT_EQ(c->range.firstToken, 5);
}

TEST(ZbDefaultNode, Replacements) {
    Builder b;
    b.Struct("DefStruct");
    b.Class("DefClass");
    bpType classRef = Named("DefClass");
    // Changing the kind turns the reference to an instance into the class itself, which prints as
    // Class<DefClass> and has no default value.
    classRef.kind = bpClass;
    struct Row {
        bpType t;
        int replacementKind;  // -1: none, reported
        const char* message;
        bool analyses = true;  // the replacement's own analysis succeeds
    } rows[] = {
        {type_bool, nkBoolNode, ""},
        {type_int, nkIntNode, ""},
        {bpType(bpEnum), nkIntNode, ""},
        {type_byte, nkIntNode, ""},
        {type_char, nkCharNode, ""},
        {type_float, nkFloatNode, ""},
        {type_double, nkDoubleNode, ""},
        {type_long, nkInt64Node, ""},
        // Without the runtime library string and range values have no class to construct.
        {type_string, nkNewNode, "Type has no class and can't be newed", false},
        {Named("DefStruct"), nkNewNode, ""},
        {bpType(bpRange), nkNewNode, "Type has no class and can't be newed", false},
        {Named("DefClass"), nkNullNode, ""},
        {Array(type_int), nkNullNode, ""},
        {bpType(bpFuncPtr, type_nil), nkNullNode, ""},
        {bpType(bpMemFuncPtr, type_nil), nkNullNode, ""},
        {bpType(bpFunc, type_nil), nkNullNode, ""},
        {type_ptr, nkNullNode, ""},
        {type_nil, -1, "can't use default with type void"},
        {bpType(bpAny), -1, "can't use default with type any"},
        {classRef, -1, "can't use default with type Class<DefClass>"},
        {Named("NoSuchDefault"), -1, "can't resolve NoSuchDefault"},
    };
    // Numbers and bool become literals, structs and strings a construction without arguments, and
    // references and function types null. The builder is shared by the rows, so its messages are
    // cleared before each one.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t.GetName(false));
        b.stack.messages.clear();
        DefaultNode d(r.t, TokenRange(14, 17));
        // Success needs both a replacement and a successful analysis of it. For string the NewNode
        // is created, but its own analysis fails for lack of a class, so the result is false
        // although replacement is set.
        EXPECT_EQ(d.SemanticAnalysis(&b.stack), r.replacementKind >= 0 && r.analyses);
        EXPECT_EQ(b.Messages(), r.message);
        if (r.replacementKind < 0) {
            EXPECT_EQ(d.replacement, nullptr);
            continue;
        }
        ASSERT_NE(d.replacement, nullptr);
        EXPECT_EQ(d.replacement->kind, r.replacementKind);
        // The replacement takes over the token range of the default expression, so messages about
        // it point to the place in the source.
        EXPECT_EQ(d.replacement->range.firstToken, 14);
        EXPECT_EQ(d.replacement->range.lastToken, 17);
        if (r.replacementKind == nkIntNode) {
            EXPECT_EQ(static_cast<IntNode*>(d.replacement)->value, 0);
        }
        if (r.replacementKind == nkNewNode) {
            auto* n = static_cast<NewNode*>(d.replacement);
            EXPECT_TRUE(n->args.empty());
            EXPECT_TRUE(n->type.Same(d.type));
            EXPECT_EQ(n->type.classDef, d.type.classDef);
        }
        INode* first = d.replacement;
        // Nodes can be analysed more than once. The second run must give the same result and must
        // not keep the earlier replacement, so pointers to it should not be held across an
        // analysis.
        EXPECT_EQ(d.SemanticAnalysis(&b.stack), r.analyses);
        EXPECT_NE(d.replacement, first);  // a new one on every analysis
    }
    DefaultNode structDefault(Named("DefStruct"));
    ASSERT_TRUE(structDefault.SemanticAnalysis(&b.stack));
    EXPECT_EQ(structDefault.GetType()->kind, bpStruct);
    // Printing uses the expression as written, even though a replacement exists by now.
    EXPECT_EQ(structDefault.ToCode(0), "default(DefStruct)");
}

// ---------------------------------------------------------------------------
// Small runtime natives

int gFreed = 0;
// Fills the single slot of the native table built in the next test, so gFreed tells how many held
// objects lost their last reference.
void CountFree(void* self) {
    ++gFreed;
    (void)self;
}

TEST(ZbNatives, ActionPartConfigReleasesWhatItHolds) {
    CompleteObjectLocator locator;
    // The table is built by hand: a locator with the native mark and a slot count of 1, followed
    // by the one function. Releasing an object finds CountFree through it. Table and locator are
    // locals and must outlive the objects that point to them.
    locator.signature = kNativeTableMark;
    locator.nativeSlots = 1;
    NativeTable<1> table{&locator, {reinterpret_cast<void*>(&CountFree)}};
    // Makes an object that starts with one reference, owned by the caller. Storing it in a config
    // field hands that reference over.
    auto held = [&]() {
        auto* s = static_cast<Struct*>(zbAllocObject(16));
        s->vtable = table.Table();
        s->count = 1;
        return s;
    };
    gFreed = 0;
    zb_ActionPartConfig* c = zb_ActionPartConfig::Init();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 1u);
    EXPECT_FALSE(c->IsIf);
    EXPECT_EQ(c->Group.View(), "");
    EXPECT_EQ(c->String.Options, nullptr);
    EXPECT_EQ(CompleteObject(c), c);
    // Where scripts address the named fields.
    const char* base = reinterpret_cast<const char*>(c);
    // Offsets are counted in bytes from the start of the object. Adding, removing or reordering
    // fields shifts those behind it, and scripts would then read the wrong place.
    auto at = [&](const void* field) { return static_cast<const char*>(field) - base; };
    EXPECT_EQ(at(&c->IsIf), 16);
    EXPECT_EQ(at(&c->Group), 24);
    EXPECT_EQ(at(&c->Link1), 48);
    EXPECT_EQ(at(&c->Integers), 112);
    EXPECT_EQ(at(&c->Integer1), 152);
    EXPECT_EQ(at(&c->Path), 296);
    EXPECT_EQ(at(&c->String), 328);
    EXPECT_EQ(at(&c->Link1Filter), 368);
    // The strings are filled so that the release below also runs over fields that hold text and
    // not just empty ones.
    c->Group.Set("group");
    c->Link1.Text.Set("Scenes");
    c->Link2.Text.Set("Objects");
    c->Path.Text.Set("a/b");
    c->Integer3.Text.Set("3");
    c->Integers.PointLabel.Set("label");
    for (varr** a : {&c->Link1Filter, &c->Link2Filter, &c->Link3Filter, &c->Integer1.Options, &c->Integer2.Options,
                     &c->Integer3.Options})
        *a = reinterpret_cast<varr*>(held());
    Struct* shared = held();
    // The extra reference makes two, one for the config and one for the test. The object must
    // therefore survive the release of the config.
    StructRef(shared);
    c->String.Options = reinterpret_cast<varr*>(shared);
    // Six fields hold the last reference to their object, so the count goes to 6. The shared
    // object drops from two references to one and is not counted until the test lets go of it,
    // which gives 7.
    StructDeref(c);  // the last holder: every held object is released
    EXPECT_EQ(gFreed, 6);
    EXPECT_EQ(shared->count, 1u);
    StructDeref(shared);
    EXPECT_EQ(gFreed, 7);
}

TEST(ZbNatives, DeletingDestructorFrees) {
    zb_ActionPartConfig* c = zb_ActionPartConfig::Init();
    c->Integers.PointLabel.Set("1,2,3");
    // Calls slot 1 of the table directly, without going through the reference count. The test
    // makes no comparison, so a fault would show as a crash or in a memory checker.
    reinterpret_cast<void (*)(void*)>(c->vtable[1])(c);
}

// This made-up address is just compared and must never be read through.
void* gBody = reinterpret_cast<void*>(0x1234);
uint32_t gAskedIndex = 0;
// Takes the place of the real lookup: it records the index it was asked for and knows a body for
// index 7 alone.
void* LookupBody(uint32_t index) {
    gAskedIndex = index;
    return index == 7 ? gBody : nullptr;
}

TEST(ZbNatives, BodyOfABehaviour) {
    ObjectBehaviour withBody{};
    // The full ID is 3 * 1048576 + 7 = 3145735. The lookup must be asked for 7, so the bits from
    // 20 upwards have to be removed first.
    withBody.ID = (3u << 20) | 7u;  // a version above the index bits
    ObjectBehaviour without{};
    without.ID = 8;
    EXPECT_EQ(ObjectBehaviour::F_Body(&withBody), nullptr);  // no entity hub: nothing has a body
    gPhysicsBodyLookup = &LookupBody;
    EXPECT_EQ(ObjectBehaviour::F_Body(&withBody), gBody);
    EXPECT_EQ(gAskedIndex, 7u);
    EXPECT_EQ(ObjectBehaviour::F_Body(&without), nullptr);
    EXPECT_EQ(ObjectBehaviour::F_Body(nullptr), nullptr);
    // The hook is a global variable, so it is reset to keep later tests from calling this lookup.
    gPhysicsBodyLookup = nullptr;
    zbs_MouseEvent e;
    // Both calls just have to be possible on an event; no effect of theirs is checked.
    e.Capture();
    e.Skip();
}

}  // namespace
