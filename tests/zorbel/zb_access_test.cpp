// Member access, indexing, assignment, calls, construction and overload choice.

#include <gtest/gtest.h>

#include "zbBody.h"

using namespace zbtest;

namespace {

// A class with the members the access paths read.
struct AccessFixture {
    // Owns the classes below and deletes them, so the raw pointers are valid only as long as the
    // fixture.
    Builder b;
    ClassDef* c;
    ClassDef* indexed;   // Index and Newindex
    ClassDef* readOnly;  // Index only
    // Not made by the builder: the stack is given its address, so it has to live in the fixture
    // beside b.
    EnumDef colours{TypeLookup("AccColours")};

    AccessFixture() {
        // AccHost is left undeclared here, because InMethod declares its class when phaseTwoDone
        // is not set. The two indexer classes are declared at the end of this constructor, as no
        // InMethod is opened for them.
        c = b.Class("AccHost");
        b.Var(c, "field", type_int);
        b.Var(c, "shared", type_int, true);
        FieldDef* ro = b.Prop(c, "Fixed", type_int);
        ro->isReadOnly = true;
        b.Method(c, "Twice", type_int, {type_int});
        // Both overloads take one argument, so only its type can tell them apart. Naming Over
        // without a call leaves the choice open.
        b.Method(c, "Over", type_int, {type_int});
        b.Method(c, "Over", type_int, {type_string});
        b.Method(c, "Make", type_int, {}, vmNone, true);
        indexed = b.Class("AccIndexed");
        b.Method(indexed, "Index", type_string, {type_int});
        // The key comes first and the stored value second, so ix[1] = "v" has to fit (int,
        // string).
        b.Method(indexed, "Newindex", type_nil, {type_int, type_string});
        readOnly = b.Class("AccReadOnly");
        b.Method(readOnly, "Index", type_string, {type_int});
        colours.values.emplace_back("Red", 0);
        colours.values.emplace_back("Green", 1);
        b.stack.localEnums.put(colours.name, &colours);
        b.Declare(indexed);
        b.Declare(readOnly);
    }
};

TEST(ZbIndexNode, MemberAccessPaths) {
    AccessFixture f;
    // The int array class is made before the context declares arr with that type. The pointer
    // itself is not needed.
    ClassDef* ints = InstantiateArrayType(type_int, &f.b.stack);
    (void)ints;
    InMethod m(f.b, f.c, {{"arr", Array(type_int)}});
    struct Row {
        // ok and message are independent: mixing up static and instance access is reported, yet
        // the node still resolves to int and the analysis answers true. kind is compared only when
        // ok is true, so bpNil in the failing rows is just a filler.
        const char* name;
        IndexNode* node;
        bool ok;
        BlockParamType kind;
        const char* message;
    } rows[] = {
        {"field", Member(Var("this"), "field"), true, bpInt, ""},
        {"enum value", Member(Var("AccColours"), "Green"), true, bpEnum, ""},
        {"array length", Member(Var("arr"), "Len"), true, bpInt, ""},
        {"array pointer", Member(Var("arr"), "IntPtr"), true, bpPtr, ""},
        {"static through class", Member(Var("AccHost"), "shared"), true, bpInt, ""},
        {"static through object", Member(Var("this"), "shared"), true, bpInt,
         "var is static, cannot be accessed with object"},
        {"instance through class", Member(Var("AccHost"), "field"), true, bpInt,
         "var cannot be accessed without an object"},
        {"missing", Member(Var("this"), "nothing"), false, bpNil, "AccHost has no field nothing"},
        {"no class", Member(new IntNode(1), "x"), false, bpNil, "can't index field"},
        {"undecided overload", Member(Var("this"), "Over"), false, bpNil, "could not decide overloaded function"},
        {"method", Member(Var("this"), "Twice"), true, bpMemFuncPtr, ""},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Messages pile up on the stack across analyses, so each row starts with an empty list.
        f.b.stack.messages.clear();
        // The context takes the node over and keeps it until m is destroyed, which is why
        // rows[1].node can still be read after the loop.
        EXPECT_EQ(m.Analyse(r.node), r.ok);
        EXPECT_EQ(f.b.Messages(), r.message);
        if (r.ok) {
            EXPECT_EQ(r.node->GetType()->kind, r.kind);
        }
    }
    // The enum value's member is the value's own constant node.
    EXPECT_EQ(rows[1].node->member, f.colours.values[1].node.get());
}

TEST(ZbIndexNode, IndexingPaths) {
    AccessFixture f;
    bpType indexedType = Named("AccIndexed");
    bpType readType = Named("AccReadOnly");
    // Parameters get argument numbers from 1 in this order, after "this" at 0. They are passed by
    // value, which the store to n below depends on.
    InMethod m(f.b, f.c, {{"arr", Array(type_int)}, {"ix", indexedType}, {"ro", readType}, {"n", type_int}});
    struct Row {
        const char* name;
        IndexNode* node;
        bool ok;
        BlockParamType kind;
        const char* message;
    } rows[] = {
        {"array by int", At(Var("arr"), new IntNode(0)), true, bpInt, ""},
        {"array slice", At(Var("arr"), new RangeNode(RangeNode::kExclusive, new IntNode(0), new IntNode(2))), true,
         bpArray, ""},
        {"indexer", At(Var("ix"), new IntNode(0)), true, bpString, ""},
        // A single Index is taken as it is; the signature check reports the key.
        {"indexer wrong key", At(Var("ix"), new StringNode("k")), true, bpString,
         "unexpected type string, expected int"},
        {"no indexer", At(Var("this"), new IntNode(0)), false, bpNil, "type AccHost has no Index function"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        f.b.stack.messages.clear();
        EXPECT_EQ(m.Analyse(r.node), r.ok);
        EXPECT_EQ(f.b.Messages(), r.message);
        if (r.ok) {
            EXPECT_EQ(r.node->GetType()->kind, r.kind);
        }
    }
    // Stores: through Newindex; a type with only Index reports the missing Newindex.
    struct Store {
        // Each row is the two sides of an assignment. The target is analysed as part of the
        // AssignNode, not beforehand.
        const char* name;
        INode* target;
        INode* value;
        bool ok;
        const char* message;
    } stores[] = {
        {"array element", At(Var("arr"), new IntNode(1)), new IntNode(5), true, ""},
        {"indexer", At(Var("ix"), new IntNode(1)), new StringNode("v"), true, ""},
        {"no Newindex", At(Var("ro"), new IntNode(1)), new StringNode("v"), false,
         "type AccReadOnly has no Newindex function"},
        {"field", Member(Var("this"), "field"), new IntNode(2), true, ""},
        {"read-only property", Member(Var("this"), "Fixed"), new IntNode(2), false, "field is readonly"},
        {"by-value parameter", Var("n"), new IntNode(2), false, "arg cannot be converted to ref"},
        {"class name", Var("AccHost"), new IntNode(2), false, "class cannot be converted to ref"},
        {"method", Member(Var("this"), "Twice"), new IntNode(2), false, "can't ref function/field; can't change node"},
    };
    for (Store& s : stores) {
        SCOPED_TRACE(s.name);
        f.b.stack.messages.clear();
        auto* a = new AssignNode(s.target, s.value, kSource);
        EXPECT_EQ(m.Analyse(a), s.ok);
        // Several messages from one analysis are joined with "; ", so the method row expects two:
        // one from asking the method for a reference, one for the assignment.
        EXPECT_EQ(f.b.Messages(), s.message);
    }
}

TEST(ZbIndexNode, ValueObjectsMustBeAddressable) {
    Builder b;
    ClassDef* s = b.Struct("AccPoint");
    b.Var(s, "x", type_int);
    // The struct has its own Assign, unlike AsgPlain in the next test, so a missing operator plays
    // no part here.
    b.Method(s, "Assign", type_nil, {Named("AccPoint")});
    ClassDef* c = b.Class("AccMaker");
    // Point is static, so Call(Var("Point")) needs no object.
    b.Method(c, "Point", Named("AccPoint"), {}, vmNone, true);
    // AccMaker is declared by InMethod, but the struct has to be declared by hand, and before p is
    // set up with its type.
    b.Declare(s);
    InMethod m(b, c, {{"p", Named("AccPoint")}});
    // A struct held in a variable is changed in place: the variable is asked for a reference.
    auto* target = Member(Var("p"), "x");
    b.stack.messages.clear();
    // p is a by-value parameter, so asking it for a reference fails.
    EXPECT_FALSE(m.Analyse(new AssignNode(target, new IntNode(1), kSource)));
    EXPECT_EQ(b.Messages(), "arg cannot be converted to ref");
    b.stack.messages.clear();
    // q has no written type, so it takes AccPoint from the initialiser. The assertion stops the
    // test here because the following lines need q in scope.
    ASSERT_TRUE(m.Analyse(Local("q", nullptr, Call(Var("Point")))));
    auto* local = Member(Var("q"), "x");
    EXPECT_TRUE(m.Analyse(new AssignNode(local, new IntNode(1), kSource)));
    // The store to q.x asked its base for a reference, and the local variable accepted: refMode
    // shows it. The cast fits because the base was built with Var.
    EXPECT_TRUE(static_cast<VarNode*>(local->base)->refMode);
    // The result of a call is a temporary with no variable behind it, so there is nothing a store
    // to x could change.
    auto* fromCall = Member(Call(Var("Point")), "x");
    b.stack.messages.clear();
    EXPECT_FALSE(m.Analyse(new AssignNode(fromCall, new IntNode(1), kSource)));
    EXPECT_EQ(b.Messages(), "left is no l-value");
}

TEST(ZbAssign, AssignOperatorOfReferenceKinds) {
    Builder b;
    ClassDef* plain = b.Class("AsgPlain");
    ClassDef* withAssign = b.Class("AsgWith");
    b.Method(withAssign, "Assign", type_nil, {Named("AsgWith")});
    ClassDef* c = b.Class("AsgHost");
    b.Declare(plain);
    b.Declare(withAssign);
    InMethod m(b, c);
    bpType pt = Named("AsgPlain"), wt = Named("AsgWith");
    // Local copies the type it is given, so pt stays with the test.
    ASSERT_TRUE(m.Analyse(Local("p", &pt)));
    ASSERT_TRUE(m.Analyse(Local("w", &wt)));
    b.stack.messages.clear();
    // The missing operator is only reported. The analysis still answers true, so callers cannot
    // rely on the result alone to know whether a message was added.
    EXPECT_TRUE(m.Analyse(new AssignNode(Var("p"), new NullNode(), kSource)));
    EXPECT_EQ(b.Messages(), "left has no assign operator");
    b.stack.messages.clear();
    auto* a = new AssignNode(Var("w"), new NullNode(), kSource);
    EXPECT_TRUE(m.Analyse(a));
    EXPECT_EQ(b.Messages(), "");
    // The Assign method found is kept on the node. The printed code stays "w = null", so this
    // pointer is the only sign of it checked here.
    EXPECT_NE(a->assignOperator, nullptr);
    EXPECT_EQ(a->ToCode(0), "w = null");
}

TEST(ZbCalls, CallCheckingAndCallees) {
    AccessFixture f;
    // A struct may be built by calling its name, while the class AccIndexed in the last row is
    // refused without new.
    ClassDef* s = f.b.Struct("CallPair");
    f.b.Var(s, "a", type_int);
    f.b.Declare(s);
    bpType closure(bpFunc, type_int, type_int);
    // The last type is the return type: mf takes an AccHost and gives an int. The receiver is
    // therefore an ordinary argument and is written out as mf(this).
    bpType memFn(bpMemFuncPtr, Named("AccHost"), type_int);
    InMethod m(f.b, f.c, {{"fn", closure}, {"mf", memFn}, {"n", type_int}});
    struct Row {
        const char* name;
        FunctionCallNode* call;
        bool ok;
        const char* code;
        const char* message;
    } rows[] = {
        {"method through this", Call(Member(Var("this"), "Twice"), {new IntNode(2)}), true, "this.Twice(2)", ""},
        {"implicit this", Call(Var("Twice"), {new IntNode(2)}), true, "this.Twice(2)", ""},
        {"static implicit", Call(Var("Make")), true, "AccHost.Make()", ""},
        {"overload by argument", Call(Member(Var("this"), "Over"), {new StringNode("s")}), true, "this.Over(\"s\")",
         ""},
        {"wrong argument", Call(Var("Twice"), {new BoolNode(true)}), true, "this.Twice(true)",
         "unexpected type bool, expected int"},
        {"closure: no receiver", Call(Var("fn"), {new IntNode(1)}), true, "fn(1)", ""},
        {"member function pointer: receiver written", Call(Var("mf"), {Var("this")}), true, "mf(this)", ""},
        {"int is not callable", Call(Var("n")), false, "n()", "can't call on left node"},
        {"struct by name", Call(Var("CallPair")), true, "CallPair()", ""},
        {"class by name", Call(Var("AccIndexed")), false, "AccIndexed()",
         "refcount type must be instantiated with new"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        f.b.stack.messages.clear();
        EXPECT_EQ(m.Analyse(r.call), r.ok);
        // Only the struct row has two possible expectations: if CallPair has no constructor set
        // after Declare, the text must be "no constructor found". The other rows use their own
        // message.
        EXPECT_EQ(f.b.Messages(),
                  s->constructors || std::string(r.name) != "struct by name" ? r.message : "no constructor found");
        // The code is printed after analysis, so it shows the rewriting: Twice(2) becomes
        // this.Twice(2), and the static Make() becomes AccHost.Make(). Failed calls are printed
        // too, unchanged, as in n().
        EXPECT_EQ(r.call->ToCode(0), r.code);
    }
    EXPECT_EQ(rows[0].call->GetType()->kind, bpInt);
    // Index 8 is the "struct by name" row, so a row added before it shifts this number and rows[0]
    // above likewise.
    EXPECT_NE(rows[8].call->construction, nullptr);
}

TEST(ZbCalls, SuspendingGlobalMarksCoroutineOnce) {
    Builder b;
    ClassDef* c = b.Class("SuspendHost");
    // The function takes a pointer and a float and returns nothing. The call below writes only the
    // float.
    bpType delayType(bpFuncPtr, bpType(bpPtr), type_float, type_nil);
    GlobalRef delay{&delayType, nullptr, true};
    const short name = TypeLookup("SuspendDelay");
    // The table is shared by the whole run and holds the address of a local, so the entry has to
    // be removed before this function returns. The inner block closes the method context first.
    bpGlobals().put(name, &delay);
    {
        InMethod m(b, c);
        auto* call = Call(Var("SuspendDelay"), {new FloatNode(1)});
        EXPECT_TRUE(m.Analyse(call));
        // The mark lands on the function on top of the flow stack, which is the context's own.
        EXPECT_TRUE(m.function().isCoroutine);
        ASSERT_EQ(call->args.size(), 2u);
        // Analysis put a null node in front of the written argument, taking the count from 1 to 2.
        EXPECT_EQ(call->args[0]->kind, nkNullNode);
        // The second analysis is called on the node directly. m.Analyse would store the same
        // pointer again, and the context would delete it twice.
        EXPECT_TRUE(call->SemanticAnalysis(&b.stack));
        EXPECT_EQ(call->args.size(), 2u);  // inserted once
    }
    bpGlobals().remove(name);
}

TEST(ZbConstruct, ConstructorChecks) {
    Builder b;
    ClassDef* c = b.Class("CtorHost");
    b.Var(c, "size", type_int);
    b.Method(c, "Run", type_nil);
    // Builder::Method only adds to methods, so a constructor is made by hand and placed in the
    // class's overload set.
    FunctionDef* ctor = new FunctionDef(c, fkConstructor);
    ctor->range = kSource;
    ctor->params.push_back(new bpParam(TypeLookup("v"), type_int));
    c->constructors = new OverloadNode(ctor, true);
    ClassDef* bare = b.Class("CtorBare");  // never declared: no constructor set
    b.Declare(c);
    ClassDef* ints = InstantiateArrayType(type_int, &b.stack);
    InMethod m(b, c);
    struct Row {
        // inits holds the named values written with the construction, as pairs of name and value.
        // Arguments and values belong to the row and are deleted at the end of its turn.
        const char* name;
        ClassDef* cls;
        std::vector<INode*> args;
        std::vector<std::pair<short, INode*>> inits;
        const char* message;
    } rows[] = {
        {"fits", c, {new IntNode(1)}, {}, ""},
        {"no fit", c, {new StringNode("x")}, {}, "no overloaded constructor found\ngot string\ncandidates are:\n"},
        {"no constructors", bare, {}, {}, "no constructor found"},
        {"array size", ints, {new IntNode(3)}, {}, ""},
        {"array two", ints, {new IntNode(3), new IntNode(4)}, {}, "can only take size as argument"},
        {"array string", ints, {new StringNode("x")}, {}, "unexpected type string, expected int"},
        {"array values",
         ints,
         {new IntNode(3)},
         {{TypeLookup("size"), new IntNode(1)}},
         "array can't have values, use [ ... , ... ]"},
        {"named field", c, {new IntNode(1)}, {{TypeLookup("size"), new IntNode(1)}}, ""},
        {"named method", c, {new IntNode(1)}, {{TypeLookup("Run"), new IntNode(1)}}, "can't resolve name"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        // The arguments are analysed first, since ConstructorCheck picks by their types, as "got
        // string" in the second row shows.
        for (INode* a : r.args)
            a->SemanticAnalysis(&b.stack);
        r.cls->ConstructorCheck(&b.stack, r.args, r.inits, &m.function());
        std::string got = b.Messages();
        if (std::string(r.name) == "no fit")
            got = got.substr(0, got.find("candidates are:\n") + 16);
        EXPECT_EQ(got, r.message);
        for (INode* a : r.args)
            delete a;
        // The entry is taken by reference and deleted as it is now, because the check may have put
        // an assignment in place of the original value.
        for (auto& i : r.inits)
            delete i.second;
    }
    // A named field initializer is rewritten into an assignment on the object under construction.
    std::vector<INode*> args{new IntNode(1)};
    std::vector<std::pair<short, INode*>> inits{{TypeLookup("size"), new IntNode(7)}};
    c->ConstructorCheck(&b.stack, args, inits, &m.function());
    ASSERT_EQ(inits[0].second->kind, nkAssignNode);
    // The object under construction has no name, so nothing is printed before the dot.
    EXPECT_EQ(inits[0].second->ToCode(0), ".size = 7");
    // The same pointer after a second check proves that an entry which is already an assignment is
    // left alone.
    INode* first = inits[0].second;
    c->ConstructorCheck(&b.stack, args, inits, &m.function());
    EXPECT_EQ(inits[0].second, first);  // not wrapped twice
    delete args[0];
    delete inits[0].second;
}

TEST(ZbNewNode, TypesAndFunctionPointers) {
    Builder b;
    ClassDef* c = b.Class("NewHost");
    b.Declare(c);
    InMethod m(b, c);
    // bpAny stands for a new without a written type, which takes its type from the innermost
    // resolve hint.
    bpType any(bpAny);
    bpType host = Named("NewHost");
    // The hint has to be in place while the node is analysed and is popped right after, so that it
    // cannot reach the later nodes.
    b.stack.AddResolveHint(&host);
    auto* untyped = new NewNode(any, kSource);
    m.Analyse(untyped);  // NewHost declares no constructor: reported, still true
    b.stack.PopResolveHint();
    EXPECT_EQ(untyped->type.name, host.name);
    EXPECT_EQ(untyped->ToCode(0), "new NewHost()");
    b.stack.messages.clear();
    // A function pointer has no class either, but new accepts it without a message, whereas long
    // is turned down.
    EXPECT_TRUE(m.Analyse(new NewNode(bpType(bpFuncPtr, type_nil), kSource)));
    EXPECT_EQ(b.Messages(), "");
    EXPECT_FALSE(m.Analyse(new NewNode(bpType(bpLong), kSource)));
    EXPECT_EQ(b.Messages(), "Type has no class and can't be newed");
}

TEST(ZbOverloads, ChoosersOnOneSet) {
    Builder b;
    ClassDef* base = b.Class("OvBase");
    ClassDef* derived = b.Class("OvDerived", {Named("OvBase")});
    ClassDef* c = b.Class("OvHost");
    // Method puts the receiver first, so F has two parameters, and the argument lists below start
    // with an object for it.
    FunctionDef* fFloat = b.Method(c, "F", type_nil, {type_float});
    FunctionDef* fBase = b.Method(c, "F", type_nil, {Named("OvBase")});
    b.Declare(base);
    b.Declare(derived);
    b.Declare(c);
    // A set built by hand from the same two functions, so the choosers can be called directly
    // without a call node.
    OverloadNode set(false);
    set.Add(fFloat);
    set.Add(fBase);
    IntNode literal(1);
    // TypedNode answers a fixed type without any analysis, so these tests depend on the choosers
    // alone. The literal is a real IntNode because the rule for int literals looks at the node and
    // not only at its type.
    TypedNode self(SelfType(c));
    TypedNode other(SelfType(base));
    TypedNode derivedValue(SelfType(derived));
    std::vector<INode*> literalArgs{&self, &literal};
    std::vector<INode*> derivedArgs{&self, &derivedValue};
    std::vector<INode*> foreignReceiver{&other, &derivedValue};
    // Find: exact, an int literal fits float, a derived class does not fit its base.
    EXPECT_EQ(set.Find(&literalArgs), fFloat);
    EXPECT_EQ(set.Find(&derivedArgs), nullptr);
    // FindClassInsensitive: no literal rule; class compatibility; any object as receiver.
    EXPECT_EQ(set.FindClassInsensitive(&literalArgs), nullptr);
    EXPECT_EQ(set.FindClassInsensitive(&derivedArgs), fBase);
    EXPECT_EQ(set.FindClassInsensitive(&foreignReceiver), fBase);
    // Looking up by function type finds the overload whose signature is the one given.
    EXPECT_EQ(set.Find(&fBase->functionType), fBase);
    // FindWithoutClass: a call naming the set without a receiver compares all parameters.
    std::vector<INode*> withoutReceiver{&derivedValue};
    // The set's functions have two parameters with the receiver, but only one argument is given,
    // so nothing matches.
    EXPECT_EQ(set.FindWithoutClass(&withoutReceiver), nullptr);
}

}  // namespace

namespace {

TEST(ZbOverloads, WantsOverloadInfoAndTemplateMethods) {
    Builder b;
    ClassDef* c = b.Class("WoHost");
    bpType f1(bpFunc, type_int, type_int);
    // Same arity as f1 but a string parameter. An untyped literal with one parameter could be
    // either, which is what makes Both undecided while Run has a single candidate.
    bpType f1s(bpFunc, type_string, type_int);
    FunctionDef* takesInt = b.Method(c, "Run", type_nil, {f1});
    b.Method(c, "Run", type_nil, {type_int});
    b.Method(c, "Both", type_nil, {f1});
    b.Method(c, "Both", type_nil, {f1s});
    // T appears only as the return type, so a call without template arguments says nothing about
    // it.
    FunctionDef* generic = b.Method(c, "Make", Named("T"), {}, vmNone, true);
    generic->templateParams = {TypeLookup("T")};
    b.Declare(c);
    InMethod m(b, c);
    auto literal = [] {
        auto* f = new FunctionNode(kSource);
        // An empty type means the literal's parameter is still untyped. The chosen overload is
        // what could supply it.
        f->params.push_back(new bpParam(TypeLookup("x"), bpType(), kSource));
        return f;
    };
    std::unique_ptr<INode> lit(literal());
    FunctionDef* out = nullptr;
    IndexNode* run = Member(Var("this"), "Run");
    m.Analyse(new IntNode(0));  // keeps the context busy; the node below is analysed by the pre-pass
    // The pre-pass is called directly and not through m, so the test has to own this node and the
    // ones below.
    std::unique_ptr<IndexNode> runOwner(run);
    EXPECT_TRUE(run->WantsOverloadInfo(&b.stack, {lit.get()}, &out));
    EXPECT_EQ(out, takesInt);  // the one overload taking a literal of that arity
    // Reset so that the null after the next call cannot be confused with the earlier result. The
    // return value is true there as well, so callers must also check out.
    out = nullptr;
    std::unique_ptr<IndexNode> both(Member(Var("this"), "Both"));
    EXPECT_TRUE(both->WantsOverloadInfo(&b.stack, {lit.get()}, &out));
    EXPECT_EQ(out, nullptr);  // two candidates: nothing handed out
    std::unique_ptr<IndexNode> single(Member(Var("this"), "Make"));
    EXPECT_TRUE(single->WantsOverloadInfo(&b.stack, {}, &out));
    // With one method of that name there is nothing to choose, and the generic itself is handed
    // out, not an instance.
    EXPECT_EQ(out, generic);

    // A template parameter nothing determines becomes "object"; the instance is registered once.
    auto* call = Call(Member(Var("WoHost"), "Make"));
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(call));
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(call->GetType()->name, pnObject);
    // Instances are added to the class's methods, so an unchanged count after the second call
    // shows that the first instance was reused.
    const size_t count = c->methods.size();
    EXPECT_TRUE(m.Analyse(Call(Member(Var("WoHost"), "Make"))));
    EXPECT_EQ(c->methods.size(), count);
    // Explicit arguments choose the instance.
    IndexNode* explicitInt = Member(Var("WoHost"), "Make");
    // T is int here, which gives a different instance from the "object" one above.
    explicitInt->templateArgs = {type_int};
    auto* typed = Call(explicitInt);
    EXPECT_TRUE(m.Analyse(typed));
    EXPECT_EQ(typed->GetType()->kind, bpInt);
    EXPECT_EQ(explicitInt->ToCode(0), "WoHost.Make<int>");
    std::string owner;
    // Make is static and has no parameters, so the int in brackets can only come from its return
    // type. The class name comes back separately through owner.
    EXPECT_EQ(explicitInt->GetAddress(owner), "Make<int>(int)");
    EXPECT_EQ(owner, "WoHost");
}

TEST(ZbNewClassNode, AnonymousClasses) {
    Builder b;
    ClassDef* c = b.Class("AnonHost");
    InMethod m(b, c);
    // Not made through the builder, so neither registered nor owned yet. The analysis adds it to
    // localClasses, and the builder's destructor then deletes it from there.
    auto* anon = new ClassDef(kSource);
    anon->name = TypeLookup("AnonInline");
    FunctionDef* ctor = new FunctionDef(anon, fkConstructor);
    ctor->params.push_back(new bpParam(TypeLookup("v"), type_int));
    anon->constructors = new OverloadNode(ctor, true);
    // The constructor wants an int, so the string is reported. The analysis still answers true and
    // the node has its type.
    auto* node = new NewClassNode(anon, {new StringNode("x")}, kSource);
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(node));
    EXPECT_EQ(b.Messages(), "no overloaded constructor found");
    EXPECT_EQ(node->GetType()->classDef, anon);
    ClassDef* registered = nullptr;
    EXPECT_TRUE(b.stack.localClasses.get(anon->name, &registered));
    EXPECT_EQ(registered, anon);
    // rfind with start 0 can match only at the beginning, so this tests the prefix and leaves the
    // rest of the printed code open.
    EXPECT_EQ(node->ToCode(0).rfind("new AnonInline(\"x\")", 0), 0u);
}

}  // namespace
