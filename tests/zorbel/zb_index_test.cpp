// The member index with its rules for same-named members, overload sets and
// interface members.

#include <gtest/gtest.h>

#include "zbBuilder.h"

using namespace zbtest;

namespace {

// The index entry of a name, as text: a function by its signature, a set by
// its functions in order, a variable or property by its type.
std::string Describe(INode* n) {
    // FindMember's result is passed straight in, so a name missing from the index has to come out
    // as "none" rather than be dereferenced.
    if (!n)
        return "none";
    // The casts below are unchecked and rest on the kind tag alone, so each case must name exactly
    // the node class that carries that tag.
    switch (n->kind) {
    case nkFunctionDef: return static_cast<FunctionDef*>(n)->GetFuncArgs();
    case nkOverloadNode: {
        // A size of 1 means only the brace is there, so the first function gets no space in front.
        // Two functions give "{(C,string,void) (C,int,void)}", in the order the set holds them.
        std::string out = "{";
        for (FunctionDef* f : static_cast<OverloadNode*>(n)->overloads)
            out += (out.size() > 1 ? " " : "") + f->GetFuncArgs();
        return out + "}";
    }
    case nkVariableDef: return "var " + static_cast<VariableDef*>(n)->type->GetName(false);
    case nkFieldDef: {
        // The owner is printed so that a row can tell an overriding property from the one it
        // overrides: both have type int, but only the derived one reads "of C". A property without
        // an owner prints its type alone.
        auto* p = static_cast<FieldDef*>(n);
        return "prop " + p->type.GetName(false) + (p->owner ? std::string(" of ") + TypeName(p->owner->name) : "");
    }
    case nkIFunctionDef: return "imethod " + static_cast<IFunctionDef*>(n)->GetFuncArgs();
    case nkIFieldDef: return "iprop " + static_cast<IFieldDef*>(n)->type.GetName(false);
    default: return "?";
    }
}

// Adds a property and then sets what the index rules compare: the two flags, and a getter. The
// flags are set after Prop returns, so this has to run before the PhaseOne call that reports on
// them.
FieldDef* VirtualProp(Builder& b, ClassDef* c, const char* name, const bpType& t, bool isVirtual, bool isOverride) {
    FieldDef* p = b.Prop(c, name, t);
    p->isVirtual = isVirtual;
    p->isOverride = isOverride;
    p->getter = new FunctionDef(kSource);
    return p;
}

// Each row builds classes in a fresh Builder, runs PhaseOne on the returned class and compares
// both the messages and the resulting entry. A row that expects a message still expects an entry,
// so the table also fixes which member stays in the index after a conflict.
TEST(ZbMemberIndex, SameNameRules) {
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; everything they need must
        // come through the Builder argument.
        ClassDef* (*build)(Builder&);  // gives the class whose index is checked
        const char* member;
        // The exact text of Messages(); an empty string demands that nothing was reported.
        const char* messages;
        const char* entry;
    } rows[] = {
        {"duplicate",
         [](Builder& b) {
             ClassDef* c = b.Class("C");
             b.Method(c, "F", type_int, {type_int});
             // Both functions print as (C,int,int), so the entry shows only that no set was
             // formed. Which of the two is reported is settled by MessagesPointAtTheMember below.
             b.Method(c, "F", type_int, {type_int})->range = TokenRange(5, 5);
             return c;
         },
         "F", "F already exists with these parameters", "(C,int,int)"},
        {"return type only",
         [](Builder& b) {
             ClassDef* c = b.Class("C");
             b.Method(c, "F", type_int, {type_int});
             // The parameters agree and only the result differs. The first function stays: had the
             // second replaced it, the entry would read (C,int,string).
             b.Method(c, "F", type_string, {type_int});
             return c;
         },
         "F", "F cannot be only different by return type", "(C,int,int)"},
        {"overload",
         [](Builder& b) {
             ClassDef* c = b.Class("C");
             b.Method(c, "F", type_nil, {type_int});
             // Different parameters turn the entry into a set. The string version is declared last
             // and listed first.
             b.Method(c, "F", type_nil, {type_string});
             return c;
         },
         "F", "", "{(C,string,void) (C,int,void)}"},
        {"third joins without check",
         [](Builder& b) {
             ClassDef* c = b.Class("C");
             b.Method(c, "F", type_nil, {type_int});
             b.Method(c, "F", type_nil, {type_string});
             // This has the same parameters as the first F, which the row "return type only"
             // reports when the entry is a single function. Here F is already a set of two, so the
             // function joins without a message, and two members take the same int.
             b.Method(c, "F", type_string, {type_int});
             return c;
         },
         "F", "", "{(C,int,string) (C,string,void) (C,int,void)}"},
        {"derived hides base",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             b.Method(base, "F", type_nil, {type_int}, vmVirtual);
             ClassDef* c = b.Class("C", {Named("B")});
             // The parameters equal those of the base method, so the derived one takes the entry
             // alone. It carries no override flag although the base method is virtual, and the
             // index reports nothing about that.
             b.Method(c, "F", type_nil, {type_int});
             return c;
         },
         "F", "", "(C,int,void)"},
        {"derived overloads base",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             b.Method(base, "F", type_nil, {type_int});
             ClassDef* c = b.Class("C", {Named("B")});
             // Different parameters keep the inherited method reachable. The receivers show where
             // each came from: C's own function first, then B's.
             b.Method(c, "F", type_nil, {type_string});
             return c;
         },
         "F", "", "{(C,string,void) (B,int,void)}"},
        {"base set copied and joined",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             b.Method(base, "F", type_nil, {type_int});
             b.Method(base, "F", type_nil, {type_string});
             ClassDef* c = b.Class("C", {Named("B")});
             // The base already has a set of two, and the derived function goes in front of it.
             // The inherited pair keeps the base's order, string before int.
             b.Method(c, "F", type_nil, {type_bool});
             return c;
         },
         "F", "", "{(C,bool,void) (B,string,void) (B,int,void)}"},
        {"static functions carry no receiver",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             b.Method(base, "F", type_nil, {type_int}, vmNone, true);
             ClassDef* c = b.Class("C", {Named("B")});
             // Both functions print as (int,void), with no class to tell them apart, and the clash
             // is reported. The instance methods in "derived hides base" differ in their first
             // element, B against C, and pass silently. The entry cannot show which class's
             // function stayed.
             b.Method(c, "F", type_nil, {type_int}, vmNone, true);
             return c;
         },
         "F", "F already exists with these parameters", "(int,void)"},
        {"method named like a base field",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             b.Var(base, "F", type_int);
             ClassDef* c = b.Class("C", {Named("B")});
             // The inherited variable keeps the entry and the new method is left out of it.
             b.Method(c, "F", type_nil);
             return c;
         },
         "F", "Name F is already taken", "var int"},
        {"field named like a base method",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             b.Method(base, "F", type_nil);
             ClassDef* c = b.Class("C", {Named("B")});
             // The reverse of the row before: here the newly declared variable takes the entry
             // from the inherited method. Either way the clash is reported and a variable is what
             // lookup finds.
             b.Var(c, "F", type_int);
             return c;
         },
         "F", "Name F is already taken", "var int"},
        {"property over a method",
         [](Builder& b) {
             ClassDef* c = b.Class("C");
             b.Method(c, "F", type_nil);
             // The message does not stop the replacement: the property ends up in the index and
             // the method is no longer found under F.
             VirtualProp(b, c, "F", type_int, false, false);
             return c;
         },
         "F", "Name F is already taken", "prop int of C"},
        {"property override without specifier",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             VirtualProp(b, base, "P", type_int, true, false);
             ClassDef* c = b.Class("C", {Named("B")});
             // The base property is virtual and this one lacks the override flag. It is reported,
             // yet it still becomes the entry, as "of C" shows.
             VirtualProp(b, c, "P", type_int, false, false);
             return c;
         },
         "P", "Field P must have override specifier", "prop int of C"},
        {"property override",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             VirtualProp(b, base, "P", type_int, true, false);
             ClassDef* c = b.Class("C", {Named("B")});
             // Virtual below, override above and equal types: the one combination of these
             // property rows that passes without a message.
             VirtualProp(b, c, "P", type_int, false, true);
             return c;
         },
         "P", "", "prop int of C"},
        {"property of another type",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             VirtualProp(b, base, "P", type_int, true, false);
             ClassDef* c = b.Class("C", {Named("B")});
             // The flags are right, so the type is the only thing left to object to. The entry has
             // the derived type, string, despite the message.
             VirtualProp(b, c, "P", type_string, false, true);
             return c;
         },
         "P", "Can't override field P, different types", "prop string of C"},
        {"property over a plain one",
         [](Builder& b) {
             ClassDef* base = b.Class("B");
             VirtualProp(b, base, "P", type_int, false, false);
             ClassDef* c = b.Class("C", {Named("B")});
             // The override flag needs a virtual property beneath it; with a plain one the types
             // may agree and the override is still refused.
             VirtualProp(b, c, "P", type_int, false, true);
             return c;
         },
         "P", "Can't override field P, is not virtual", "prop int of C"},
        {"extension method loses to a member",
         [](Builder& b) {
             ClassDef* c = b.Class("C");
             b.Method(c, "F", type_nil);
             // Extensions own their methods; the class only lists them.
             static FunctionDef named, fresh;
             // One extension shares its name with the method F, the other does not. They are
             // static because the class keeps their addresses, and PhaseOne runs only after this
             // lambda has returned.
             named.name = TypeLookup("F");
             fresh.name = TypeLookup("ExtOnly");
             c->extensionMethods = {&named, &fresh};
             return c;
         },
         "F", "", "(C,void)"},
        {"interface members replace",
         [](Builder& b) {
             ClassDef* c = b.Interface("C");
             // The variable and the interface method share the name M. The method wins without a
             // message, unlike the class rows above, where a variable and a method of one name are
             // reported.
             b.Var(c, "M", type_int);
             b.IMethod(c, "M", type_int, {type_int});
             c->interfaceProperties.push_back(new IFieldDef(TypeLookup("Q"), type_string));
             return c;
         },
         "M", "", "imethod (C,int,int)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Builder b;
        // Only the returned class goes through PhaseOne here. Whatever a row needs from its base
        // class must be made ready by the derived class's own pass.
        ClassDef* c = r.build(b);
        c->PhaseOne(&b.stack);
        EXPECT_EQ(b.Messages(), r.messages);
        EXPECT_EQ(Describe(c->FindMember(TypeLookup(r.member))), r.entry);
    }
}

// The first F keeps the position the builder gave it and the second gets 40 to 44, so the tokens
// in the message identify the later declaration as the one reported.
TEST(ZbMemberIndex, MessagesPointAtTheMember) {
    Builder b;
    ClassDef* c = b.Class("At");
    b.Method(c, "F", type_int, {type_int});
    b.Method(c, "F", type_int, {type_int})->range = TokenRange(40, 44);
    c->PhaseOne(&b.stack);
    // An ASSERT, because the lines below index messages[0] and must not run on an empty list.
    ASSERT_EQ(b.stack.messages.size(), 1u);
    EXPECT_EQ(b.stack.messages[0].firstToken, 40);
    EXPECT_EQ(b.stack.messages[0].lastToken, 44);
}

// Checks which class holds the sets that indexing creates. OwnB is never passed to PhaseOne
// directly, so its own index comes about through the derived classes.
TEST(ZbMemberIndex, SetsOwnership) {
    Builder b;
    ClassDef* base = b.Class("OwnB");
    b.Method(base, "F", type_nil, {type_int});
    b.Method(base, "F", type_nil, {type_string});
    ClassDef* d1 = b.Class("OwnD1", {Named("OwnB")});
    ClassDef* d2 = b.Class("OwnD2", {Named("OwnB")});
    // Its parameters equal those of OwnB's string method. With a single base function it would
    // hide that one; the base entry is already a set, so it is added instead and the set holds
    // string twice.
    b.Method(d2, "F", type_nil, {type_string});  // hides nothing: joins
    ClassDef* d3 = b.Class("OwnD3", {Named("OwnB")});
    b.Method(d3, "G", type_nil, {type_string});
    b.Method(d3, "G", type_nil, {type_int});
    for (ClassDef* c : {d1, d2, d3})
        c->PhaseOne(&b.stack);
    // The base walked its methods for its own index and again for each derived one.
    EXPECT_EQ(base->indexOverloads.size(), 4u);
    // OwnD1 declares nothing, so it holds no set itself; the one it finds under F is among the
    // base's four.
    EXPECT_TRUE(d1->indexOverloads.empty());
    // The single set is the one for G, whose two functions OwnD3 declares itself.
    EXPECT_EQ(d3->indexOverloads.size(), 1u);
    // Each index gets a set of its own. With a shared one, OwnD2's function joining F would also
    // show up in the base and in the sibling classes.
    EXPECT_NE(d1->FindMember(TypeLookup("F")), base->FindMember(TypeLookup("F")));
    EXPECT_EQ(Describe(d2->FindMember(TypeLookup("F"))), "{(OwnD2,string,void) (OwnB,string,void) (OwnB,int,void)}");
}

// ---------------------------------------------------------------------------
// Overload sets

FunctionDef* Fn(std::initializer_list<bpType> params, const bpType& ret = type_nil, BlockParamType kind = bpFuncPtr) {
    // The function type is filled in by hand, so these functions need no owner and no PhaseOne.
    // Their params list stays empty; only functionType describes them.
    auto* f = new FunctionDef();
    f->functionType.kind = kind;
    f->functionType.templateArgs.assign(params.begin(), params.end());
    // The result goes last, even when it is nil: Fn({type_int}) reads FuncPtr<int,void>, and a
    // string result gives FuncPtr<int,string>.
    f->functionType.templateArgs.push_back(ret);
    return f;
}

TEST(ZbOverloads, AddPutsNewFirst) {
    FunctionDef* a = Fn({type_int});
    FunctionDef* b = Fn({type_float});
    OverloadNode set(a, true);
    // The constructor has already put a into the set, so this call must leave a single entry.
    set.Add(a);
    EXPECT_EQ(set.overloads, (std::vector<FunctionDef*>{a}));
    set.Add(b);
    EXPECT_EQ(set.overloads, (std::vector<FunctionDef*>{b, a}));
    // Adding a function that is already present does not move it to the front either: b stays
    // first.
    set.Add(a);
    EXPECT_EQ(set.overloads, (std::vector<FunctionDef*>{b, a}));
}

TEST(ZbOverloads, FindByArguments) {
    FunctionDef* fInt = Fn({type_int}, type_int);
    FunctionDef* fFloat = Fn({type_float}, type_float);
    FunctionDef* fTwo = Fn({type_int, type_string});
    // Functions are added in the order fTwo, fInt, fFloat, so the search meets fFloat first. That
    // order decides the row with the literal, which fits two functions.
    OverloadNode set(true);
    set.Add(fTwo);
    set.Add(fInt);
    set.Add(fFloat);
    IntNode literal(1);
    TypedNode floatVar(type_float), intVar(type_int), strVar(type_string), charVar(type_char);
    // Only the literal is flexible: an int variable does not fit float and finds fInt, and a char
    // fits neither int nor float. The argument count must agree as well, so an empty list finds
    // nothing.
    struct Row {
        std::vector<INode*> args;
        FunctionDef* found;
    } rows[] = {
        {{&literal}, fFloat},  // the integer literal also fits float; the later one wins
        {{&floatVar}, fFloat}, {{&intVar}, fInt}, {{&intVar, &strVar}, fTwo}, {{&charVar}, nullptr}, {{}, nullptr},
    };
    for (const Row& r : rows)
        EXPECT_EQ(set.Find(&r.args), r.found);
    // A null list is accepted and finds nothing. The cast gives the null pointer the type of an
    // argument list.
    EXPECT_EQ(set.Find(static_cast<const std::vector<INode*>*>(nullptr)), nullptr);
}

TEST(ZbOverloads, Analysis) {
    VariablesStack s;
    OverloadNode set(true);
    set.range = TokenRange(3, 3);
    FunctionDef* fInt = Fn({type_int}, type_string);
    set.Add(fInt);
    // No call has pushed its arguments yet, so there is nothing to choose by; this is the first of
    // the two messages checked below.
    EXPECT_FALSE(set.SemanticAnalysis(&s));
    TypedNode str(type_string);
    std::vector<INode*> wrong{&str};
    s.callArgLists.push_back(&wrong);
    EXPECT_FALSE(set.SemanticAnalysis(&s));
    EXPECT_EQ(set.chosen, nullptr);
    std::vector<INode*> right{new IntNode(4)};
    // The earlier list is still on the stack. The set takes the last one pushed, which is how a
    // nested call gets its own arguments rather than those of the call around it.
    s.callArgLists.push_back(&right);
    EXPECT_TRUE(set.SemanticAnalysis(&s));
    EXPECT_EQ(set.chosen, fInt);
    EXPECT_EQ(set.GetType()->GetName(false), "FuncPtr<int,string>");
    EXPECT_EQ(s.callArgLists.size(), 2u);  // the caller pops its list
    // Three analyses ran and only the two failing ones left a message.
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[0].message, "could not decide overloaded function");
    EXPECT_EQ(s.messages[1].message, "no overloaded function matches arguments");
    // The mismatch is reported at the set's own range, 3, and not at an argument.
    EXPECT_EQ(s.messages[1].firstToken, 3);
    delete right[0];
}

TEST(ZbOverloads, FindIntfIgnoresTheReceiver) {
    bpType intf = Named("IShape"), cls = Named("Circle");
    // The receiver is the first type argument: Circle, int, float means a method of Circle that
    // takes int and returns float.
    FunctionDef* area = Fn({cls, type_int}, type_float, bpMemFuncPtr);
    FunctionDef* areaInt = Fn({cls, type_int}, type_int, bpMemFuncPtr);
    // Its type is the plain class Circle instead of a function type; the last two lookups search
    // for it by that type.
    FunctionDef* asObject = new FunctionDef();
    asObject->functionType = Named("Circle");
    OverloadNode set(true);
    set.Add(areaInt);
    // This goes in front of areaInt, so finding areaInt below proves that the result type is
    // compared and not just the parameters.
    set.Add(area);
    set.Add(asObject);
    // The wanted type names IShape where the functions name Circle. Comparing that first element
    // would reject both of them.
    bpType want(bpMemFuncPtr, intf, type_int, type_float);
    EXPECT_EQ(set.FindIntf(&want), area);
    bpType wantInt(bpMemFuncPtr, intf, type_int, type_int);
    EXPECT_EQ(set.FindIntf(&wantInt), areaInt);
    bpType wantStr(bpMemFuncPtr, intf, type_string, type_float);
    EXPECT_EQ(set.FindIntf(&wantStr), nullptr);
    bpType circle = Named("Circle"), square = Named("Square");
    EXPECT_EQ(set.FindIntf(&circle), asObject);
    EXPECT_EQ(set.FindIntf(&square), nullptr);
}

TEST(ZbOverloads, ConstructorsAreFoundWithoutTheReceiver) {
    Builder b;
    ClassDef* c = b.Class("Made");
    auto* ctor = new FunctionDef(kSource);
    // The kind and the parameter must be in place before PhaseOne, which builds the signature
    // checked below.
    ctor->functionKind = fkConstructor;
    ctor->params.push_back(new bpParam(TypeLookup("n"), type_int));
    c->constructors = new OverloadNode(ctor, true);
    c->PhaseOne(&b.stack);
    TypedNode n(type_int);
    std::vector<INode*> args{&n};
    // The call site lists only n, while the signature is (Made,int,Made): receiver, parameter,
    // then the class again as result. The lookup has to skip the leading Made to match one
    // argument.
    EXPECT_EQ(c->constructors->FindWithoutClass(&args), ctor);
    EXPECT_EQ(c->GetConstructorArgs(args), "(Made,int,Made)");
    std::vector<INode*> none;
    // No constructor takes zero arguments, and that comes back as an empty string rather than as a
    // message.
    EXPECT_EQ(c->GetConstructorArgs(none), "");
}

TEST(ZbOverloads, ClonedConstructorSetOwnsItsClones) {
    OverloadNode set(Fn({type_int}), true);
    // Empty name and type lists bind nothing, so this is a plain copy. The caller owns the
    // returned node.
    std::unique_ptr<INode> clone(set.CloneTemplate({}, {}));
    auto* c = static_cast<OverloadNode*>(clone.get());
    EXPECT_TRUE(c->ownsFunctions);
    ASSERT_EQ(c->overloads.size(), 1u);
    // The functions are copied too. With ownsFunctions set on the copy, sharing the pointers would
    // let two sets delete one function.
    EXPECT_NE(c->overloads[0], set.overloads[0]);
    std::vector<int> kinds;
    set.Traverse(nullptr, [&](INode* n, INode*) { kinds.push_back(n->kind); });
    EXPECT_EQ(kinds, (std::vector<int>{nkOverloadNode, nkFunctionDef}));
}

TEST(ZbOverloads, TypesOf) {
    TypedNode a(type_int), b(Array(type_string));
    IntNode c(1);
    EXPECT_EQ(TypesOf(std::vector<INode*>{&a, &b, &c}), "int, string[], int");
    EXPECT_EQ(TypesOf(std::vector<INode*>{}), "");
    std::unique_ptr<FunctionDef> f(Fn({type_int}));
    // A null function is skipped together with its separator, so no trailing comma appears.
    EXPECT_EQ(TypesOf(std::vector<FunctionDef*>{f.get(), nullptr}), "FuncPtr<int,void>");
}

// ---------------------------------------------------------------------------
// Interface members

TEST(ZbInterfaceMembers, Numbering) {
    struct Row {
        bool destructorSlots;
        int first;
    } rows[] = {{false, 0}, {true, 2}};
    // Methods are numbered first in declaration order, then properties. With destructor slots, 0
    // and 1 are taken, so A, B and Size get 2, 3 and 4; without them they get 0, 1 and 2.
    for (const Row& r : rows) {
        Builder b;
        ClassDef* i = b.Interface("INumbered");
        // Has to be set before PhaseOne, since that pass hands out the numbers.
        i->hasDestructorSlots = r.destructorSlots;
        IFunctionDef* m1 = b.IMethod(i, "A", type_int, {type_int});
        IFunctionDef* m2 = b.IMethod(i, "B", type_nil);
        auto* p = new IFieldDef(TypeLookup("Size"), type_int, true);
        i->interfaceProperties.push_back(p);
        i->PhaseOne(&b.stack);
        EXPECT_EQ(b.Messages(), "");
        EXPECT_EQ(m1->slot, r.first);
        EXPECT_EQ(m2->slot, r.first + 1);
        EXPECT_EQ(p->slot, r.first + 2);
        EXPECT_EQ(m1->GetType()->GetName(false), "MemFuncPtr<INumbered,int,int>");
        EXPECT_EQ(m2->GetFuncArgs(), "(INumbered,void)");
        EXPECT_EQ(Describe(i->FindMember(TypeLookup("Size"))), "iprop int");
    }
}

TEST(ZbInterfaceMembers, RuntimeFormAndNilParameters) {
    VariablesStack s;
    // The arguments are name, result, then parameter types, while the type's text puts the result
    // last. No interface owns this member, so no receiver leads the list.
    IFunctionDef native(TypeLookup("Mix"), type_float, type_int, type_string);
    native.PhaseOne(&s);
    EXPECT_EQ(native.GetType()->GetName(false), "MemFuncPtr<int,string,float>");
    EXPECT_TRUE(native.params.empty());
    IFunctionDef source(TypeLookup("Skip"));
    // A parameter of type nil is left out of the type: only int and the void result remain of
    // "nothing" and "n".
    source.params.push_back(new bpParam(TypeLookup("nothing"), type_nil));
    source.params.push_back(new bpParam(TypeLookup("n"), type_int));
    source.returnType = type_nil;
    source.PhaseOne(&s);
    EXPECT_EQ(source.GetType()->GetName(false), "MemFuncPtr<int,void>");
    IFieldDef readOnly(TypeLookup("R"), type_int, true), both(TypeLookup("W"), type_int, false);
    EXPECT_TRUE(readOnly.isReadOnly);
    EXPECT_FALSE(both.isReadOnly);
    EXPECT_TRUE(both.PhaseOne(&s));
    // A property whose type cannot be resolved fails its own pass, while the one above with a
    // known type succeeds.
    IFieldDef unknown(TypeLookup("U"), Named("NoSuchType"));
    EXPECT_FALSE(unknown.PhaseOne(&s));
    std::unique_ptr<INode> clone(native.CloneTemplate({}, {}));
    // A clone starts without a slot and needs numbering of its own, but it keeps the function
    // type.
    EXPECT_EQ(static_cast<IFunctionDef*>(clone.get())->slot, kNoSlot);
    EXPECT_EQ(clone->GetType()->GetName(false), "MemFuncPtr<int,string,float>");
}

}  // namespace
