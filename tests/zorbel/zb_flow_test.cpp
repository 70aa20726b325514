// Statements: break/continue targets, loops, foreach protocols, branches,
// switch rules, collection literals, strings, boxing, type tests and the
// analysis of function bodies.

#include <cstring>

#include <gtest/gtest.h>

#include "zbBody.h"
#include "zorbel/zbStruct.h"

using namespace zbtest;

namespace {

// Analysis stores in each break and continue the statement it leaves or repeats. The test reads
// these targets back, and checks the messages where there is nothing to leave or repeat.
TEST(ZbFlow, BreakAndContinueTargets) {
    Builder b;
    ClassDef* c = b.Class("FlowHost");
    InMethod m(b, c, {{"n", type_int}});
    auto* brk = new BreakNode(kSource);
    auto* cont = new ContinueNode(kSource);
    auto* sw = new SwitchNode(Var("n"), kSource);
    // cases and bodies run in parallel: the list of values at index 0 belongs to the body at index
    // 0, so both must be pushed together.
    sw->cases.push_back({new IntNode(1)});
    sw->bodies.push_back(Block({brk, cont}));
    auto* loop = new WhileNode(new BoolNode(true), Block({sw}), false, kSource);
    // Messages pile up on the stack until they are cleared, so each check clears them first to see
    // only its own.
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(loop));
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(brk->target, sw);     // break leaves the switch
    EXPECT_EQ(cont->target, loop);  // continue in a switch continues the loop

    // Nested loops keep their own targets.
    auto* innerBreak = new BreakNode(kSource);
    // This continue comes after the inner loop, so it also shows that the outer loop is the target
    // again once the inner one has been left.
    auto* outerCont = new ContinueNode(kSource);
    // The initialiser list is empty, and the condition and the step are null: a for loop may lack
    // all three.
    auto* inner = new ForNode({}, nullptr, nullptr, Block({innerBreak}), kSource);
    auto* outer = new WhileNode(new BoolNode(true), Block({inner, outerCont}), true, kSource);
    EXPECT_TRUE(m.Analyse(outer));
    EXPECT_EQ(innerBreak->target, inner);
    EXPECT_EQ(outerCont->target, outer);

    // A switch can be left by break but can't be continued. With no loop around it, continue has
    // no target and is reported.
    auto* lonelySwitch = new SwitchNode(Var("n"), kSource);
    lonelySwitch->cases.push_back({new IntNode(1)});
    lonelySwitch->bodies.push_back(Block({new ContinueNode(kSource)}));
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(lonelySwitch));
    EXPECT_EQ(b.Messages(), "Can't continue anything");
    b.stack.messages.clear();
    // Analyse still returns true here. A misplaced break shows up in the messages, not in the
    // result.
    EXPECT_TRUE(m.Analyse(new BreakNode(kSource)));
    EXPECT_EQ(b.Messages(), "Can't break anything");

    // A yield break marks the function as a coroutine.
    auto* yieldBreak = new BreakNode(kSource);
    yieldBreak->isYield = true;
    EXPECT_TRUE(m.Analyse(yieldBreak));
    EXPECT_TRUE(m.function().isCoroutine);
}

// Checks which protocol foreach picks for a collection, and the type the loop variable gets from
// it: the type of Current, the return type of Index, the element type of an array, or int for a
// range.
TEST(ZbFlow, ForeachProtocols) {
    Builder b;
    ClassDef* enumerator = b.Class("FeEnumerator");
    b.Method(enumerator, "MoveNext", type_bool);
    b.Prop(enumerator, "Current", type_string)->getter = new FunctionDef(kSource);
    // FeBoth offers both protocols with different element types. A string in the loop can come
    // only from the enumerator's Current, a float only from Index.
    ClassDef* both = b.Class("FeBoth");
    b.Method(both, "GetEnumerator", Named("FeEnumerator"));
    b.Method(both, "Len", type_int);
    b.Method(both, "Index", type_float, {type_int});
    ClassDef* indexed = b.Class("FeIndexed");
    b.Method(indexed, "Len", type_int);
    b.Method(indexed, "Index", type_float, {type_int});
    // This second Index takes a string and returns bool. The float expected for this class shows
    // that the overload taking an int is the one used.
    b.Method(indexed, "Index", type_bool, {type_string});
    ClassDef* none = b.Class("FeNone");
    ClassDef* c = b.Class("FeHost");
    for (ClassDef* k : {enumerator, both, indexed, none})
        b.Declare(k);
    InMethod m(b, c,
               {{"e", Named("FeBoth")},
                {"ix", Named("FeIndexed")},
                {"no", Named("FeNone")},
                {"arr", Array(type_char)},
                {"item", type_bool},
                {"f", type_float}});
    struct Row {
        // Names the row in the trace when a check fails.
        const char* name;
        INode* collection;
        BlockParamType variableKind;  // of the loop variable read in the body
        // A row with a message expects bool as its kind: when no protocol fits, the name in the
        // body still reads as the outer parameter.
        const char* message;
    } rows[] = {
        {"enumerator first", Var("e"), bpString, ""},
        {"index protocol", Var("ix"), bpFloat, ""},
        {"array", Var("arr"), bpChar, ""},
        {"range", new RangeNode(RangeNode::kExclusive, new IntNode(0), new IntNode(3)), bpInt, ""},
        {"no protocol", Var("no"), bpBool, "can't enumerate: no Len or no IndexInt member"},
        {"float", Var("f"), bpBool, "can't enumerate"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        // The loop variable is named like the outer parameter "item" (a bool).
        VarNode* use = Var("item");
        auto* loop = new ForeachNode(TypeLookup("item"), r.collection, Block({use}), kSource);
        EXPECT_TRUE(m.Analyse(loop));
        std::string messages = b.Messages();
        // The body is a bare variable, which brings a message of its own that this test doesn't
        // care about. It is cut off behind another message, so "can't enumerate; statement is not
        // executable" becomes "can't enumerate". Standing alone, it is cleared by the next step.
        if (messages.size() >= std::strlen("statement is not executable"))
            messages = messages.substr(0, messages.find("; statement is not executable"));
        if (messages == "statement is not executable")
            messages.clear();
        EXPECT_EQ(messages, r.message);
        EXPECT_EQ(use->GetType()->kind, r.variableKind);
        // After the loop the parameter is found again with its own type.
        VarNode* after = Var("item");
        // An assertion and not an expectation, since the type is read through a pointer on the
        // next line.
        ASSERT_TRUE(m.Analyse(after));
        EXPECT_EQ(after->GetType()->kind, bpBool);
    }
}

// Covers two separate things: which branches of an if are analysed, and when an if counts as
// returning. The undefined name in the else branch acts as a probe, as it gives a message only if
// that branch is analysed.
TEST(ZbFlow, BranchesAndReturns) {
    Builder b;
    ClassDef* base = b.Class("BrBase");
    ClassDef* derived = b.Class("BrDerived", {Named("BrBase")});
    ClassDef* c = b.Class("BrHost");
    b.Declare(base);
    b.Declare(derived);
    InMethod m(b, c, {{"d", Named("BrDerived")}, {"x", Named("BrBase")}});
    // A test that is always true analyses only the then branch.
    auto* known = new BranchNode(new IsNode(Var("d"), new bpType(Named("BrBase")), 0, kSource), Block({}),
                                 Block({Var("missingName")}), kSource);
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(known));
    EXPECT_EQ(b.Messages(), "");
    // A BrBase may or may not hold a BrDerived, so the test is left to run time. Both branches are
    // analysed and the probe is reported.
    auto* runtime = new BranchNode(new IsNode(Var("x"), new bpType(Named("BrDerived")), 0, kSource), Block({}),
                                   Block({Var("missingName")}), kSource);
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(runtime));
    EXPECT_EQ(b.Messages(), "Can't resolve missingName");
    b.stack.messages.clear();
    // An int isn't accepted as a condition, but this too is only reported, and the analysis
    // returns true.
    EXPECT_TRUE(m.Analyse(new BranchNode(new IntNode(1), Block({}), nullptr, kSource)));
    EXPECT_EQ(b.Messages(), "unexpected type int, expected bool");
    // Returns on every path only with an else branch; an else-if chain is a branch.
    auto ret = [] { return Block({new ReturnNode(new IntNode(1), kSource)}); };
    // HasReturn looks at the shape alone and needs no analysis: the condition is the constant
    // true, and without an else the answer is still no.
    BranchNode noElse(new BoolNode(true), ret(), nullptr);
    BranchNode both(new BoolNode(true), ret(), ret());
    BranchNode chain(new BoolNode(true), ret(), new BranchNode(new BoolNode(false), ret(), ret()));
    // Each else-if must close its own chain. The inner branch lacks an else here, so one path runs
    // through and the whole chain doesn't return.
    BranchNode chainOpen(new BoolNode(true), ret(), new BranchNode(new BoolNode(false), ret(), nullptr));
    EXPECT_FALSE(noElse.HasReturn());
    EXPECT_TRUE(both.HasReturn());
    EXPECT_TRUE(chain.HasReturn());
    EXPECT_FALSE(chainOpen.HasReturn());
    // An else-if is printed as an if nested in the braces of the else, one indent deeper, and not
    // on the line of the else.
    EXPECT_EQ(chain.ToCode(0), "if (true)\n{\n  return 1;\n}\nelse\n{\n  if (false)\n  {\n    return 1;\n  }\n  else\n "
                               " {\n    return 1;\n  }\n}\n");
}

// Runs method bodies for the return rules, then one constructor with different initialiser lists.
// RunBody hands back the messages of a single run.
TEST(ZbFunctionAnalysis, ReturnRulesAndInitialisers) {
    Builder b;
    ClassDef* base = b.Class("FaBase");
    FunctionDef* baseCtor = new FunctionDef(base, fkConstructor);
    // The only constructor of the base takes an int, so a derived constructor that names no super
    // call can't fit it.
    baseCtor->params.push_back(new bpParam(TypeLookup("v"), type_int));
    base->constructors = new OverloadNode(baseCtor, true);
    ClassDef* c = b.Class("FaHost", {Named("FaBase")});
    b.Var(c, "count", type_int);
    FunctionDef* noReturn = b.Method(c, "NoReturn", type_int);
    FunctionDef* returns = b.Method(c, "Returns", type_int);
    FunctionDef* nothing = b.Method(c, "Nothing", type_nil);
    // A method returning an enumerable may end without a return, while NoReturn, which returns
    // int, may not.
    FunctionDef* enumerable = b.Method(c, "Items", bpType(pnEnumerable, false));
    FunctionDef* ctor = new FunctionDef(c, fkConstructor);
    ctor->range = kSource;
    c->constructors = new OverloadNode(ctor, true);
    b.Declare(base);
    b.Declare(c);
    EXPECT_EQ(RunBody(b, c, noReturn, {}), "must return something");
    EXPECT_EQ(RunBody(b, c, returns, {new ReturnNode(new IntNode(1), kSource)}), "");
    EXPECT_EQ(RunBody(b, c, returns, {new ReturnNode(new BoolNode(true), kSource)}),
              "unexpected type bool, expected int");
    EXPECT_EQ(RunBody(b, c, nothing, {}), "");
    EXPECT_EQ(RunBody(b, c, enumerable, {}), "");
    // Analysed once only.
    b.stack.messages.clear();
    // The return is still missing, but a direct second call finds the body done and adds no
    // message.
    noReturn->SemanticAnalysis(&b.stack);
    EXPECT_EQ(b.Messages(), "");

    // An initialiser's name decides what it means: the base class's name calls the
    // superconstructor, and a field's name sets that field. A name that is neither can't be
    // resolved.
    struct Row {
        const char* name;
        std::vector<Initialiser> inits;
        const char* messages;
    } rows[] = {
        {"field", {{TypeLookup("count"), {new IntNode(1)}}}, ""},
        {"base", {{base->name, {new IntNode(1)}}}, ""},
        {"implicit base without fit", {}, "no overloaded constructor found\ngot \ncandidates are:\n"},
        {"two supers",
         {{base->name, {new IntNode(1)}}, {base->name, {new IntNode(2)}}},
         "already has a superconstructor"},
        {"unknown", {{TypeLookup("nothingHere"), {new IntNode(1)}}}, "can't resolve nothingHere; "},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The initialisers hold plain pointers, so the nodes of the previous row must be deleted
        // before the list is replaced, or they would leak.
        for (Initialiser& i : ctor->initialisers)
            for (INode* a : i.args)
                delete a;
        ctor->initialisers = std::move(r.inits);
        std::string got = RunBody(b, c, ctor, {});
        // Drops the candidates listed after the heading. The heading "candidates are:\n" is 16
        // characters long, so it is kept itself. Without a heading the text stays whole.
        got = got.substr(0, std::min(got.size(), got.find("candidates are:\n") == std::string::npos
                                                     ? got.size()
                                                     : got.find("candidates are:\n") + 16));
        // Only the beginning is compared. The row with the unknown name ends in "; " since more
        // messages follow that this test doesn't pin down.
        EXPECT_EQ(got.substr(0, std::strlen(r.messages)), r.messages);
    }
    // A field initialiser became an assignment on this.
    for (Initialiser& i : ctor->initialisers)
        for (INode* a : i.args)
            delete a;
    ctor->initialisers = {{TypeLookup("count"), {new IntNode(1)}}};
    RunBody(b, c, ctor, {});
    // The assignment takes the place of the argument, so the list still has one entry. The value 1
    // is now its right-hand side.
    ASSERT_EQ(ctor->initialisers[0].args.size(), 1u);
    EXPECT_EQ(ctor->initialisers[0].args[0]->ToCode(0), "this.count = 1");
}

// Checks which values a switch and its cases accept, then how a switch is printed, and last the
// string comparison.
TEST(ZbSwitch, Rules) {
    Builder b;
    ClassDef* c = b.Class("SwHost");
    EnumDef colours(TypeLookup("SwColours"));
    colours.values.emplace_back("Red", 0);
    // The enum has to be known to the stack by name, as the case value SwColours.Red is looked up
    // through it.
    b.stack.localEnums.put(colours.name, &colours);
    bpType colourType(bpEnum);
    colourType.name = colours.name;
    // The type is put together by hand, so its name and its definition both have to be set to
    // point at the same enum.
    colourType.enumDef = &colours;
    InMethod m(b, c, {{"n", type_int}, {"f", type_float}, {"s", type_string}, {"col", colourType}});
    struct Row {
        const char* name;
        INode* value;
        std::vector<INode*> caseValues;
        // Only a switch without a value fails outright. The other faults give a message while the
        // analysis goes on and returns true.
        bool ok;
        const char* message;
    } rows[] = {
        {"int with char", Var("n"), {new IntNode(1), new CharNode('a')}, true, ""},
        {"calculated",
         Var("n"),
         {new TernaryNode(new BoolNode(true), new IntNode(1), new IntNode(2))},
         true,
         "switch value must not be calculated"},
        {"float", Var("f"), {new FloatNode(1)}, true, "can't switch on type float"},
        {"string", Var("s"), {new StringNode("a")}, true, ""},
        {"empty case", Var("n"), {}, true, "case requires a value"},
        {"enum value", Var("col"), {Member(Var("SwColours"), "Red")}, true, ""},
        {"enum as int",
         Var("col"),
         {new IntNode(0)},
         true,
         "unexpected type int, expected SwColours; switch value must not be calculated"},
        {"no value", nullptr, {}, false, "requires a value"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        auto* sw = new SwitchNode(r.value, kSource);
        // With an empty list this still adds a case, one that has no values. That is reported as a
        // fault of the case, unlike the last row, where the switch itself has no value.
        sw->cases.push_back(r.caseValues);
        sw->bodies.push_back(Block({}));
        EXPECT_EQ(m.Analyse(sw), r.ok);
        EXPECT_EQ(b.Messages(), r.message);
    }
    // Printing needs no analysis. This switch is not handed to Analyse, so the test deletes it
    // itself.
    auto* sw = new SwitchNode(Var("n"), kSource);
    sw->cases.push_back({new IntNode(1), new IntNode(2)});
    sw->bodies.push_back(Block({new BreakNode(kSource)}));
    EXPECT_EQ(sw->ToCode(0), "switch (n)\n{\ncase 1, 2:\n  break;\n}\n");
    delete sw;

    zb_string empty{}, ab{};
    ab.Set("ab");
    // compareStr answers 1 for equal and 0 for different, the reverse of strcmp's zero for equal.
    // A string that was never set equals "".
    EXPECT_EQ(compareStr(empty, ""), 1);
    EXPECT_EQ(compareStr(empty, "a"), 0);
    // A common beginning is not enough in either direction: "ab" differs from the longer "abc" and
    // from the shorter "a".
    EXPECT_EQ(compareStr(ab, "abc"), 0);
    EXPECT_EQ(compareStr(ab, "ab"), 1);
    EXPECT_EQ(compareStr(ab, "a"), 0);
    zb_string::CleanUp(&ab);
}

// A collection literal takes its type from the declared variable if there is one, and otherwise
// from its first element or pair. An empty literal with neither has no type.
TEST(ZbCollections, MapAndArrayInference) {
    Builder b;
    ClassDef* map = b.Class("Map");
    map->templateParams = {TypeLookup("K"), TypeLookup("V")};
    ClassDef* base = b.Class("ColBase");
    ClassDef* derived = b.Class("ColDerived", {Named("ColBase")});
    ClassDef* c = b.Class("ColHost");
    b.Declare(base);
    b.Declare(derived);
    InMethod m(b, c, {{"d", Named("ColDerived")}});
    bpType intArray = Array(type_int);
    bpType baseArray = Array(Named("ColBase"));
    bpType stringIntMap(pnMap, false);
    // The arguments follow the order of the parameters: K is string and V is int.
    stringIntMap.templateArgs = {type_string, type_int};

    b.stack.messages.clear();
    // Unlike a wrong element, this makes the analysis return false, as the literal ends up without
    // any type.
    EXPECT_FALSE(m.Analyse(new ArrayConstructor(kSource)));
    EXPECT_EQ(b.Messages(), "can't infer type of empty array");
    // The same empty literal works as an initialiser, where the declared int[] supplies the
    // element type.
    auto* typedEmpty = Local("e", &intArray, new ArrayConstructor(kSource));
    EXPECT_TRUE(m.Analyse(typedEmpty));
    EXPECT_EQ(typedEmpty->initializer->GetType()->templateArgs[0].kind, bpInt);

    auto* derivedArray = new ArrayConstructor(kSource);
    derivedArray->elements = {Var("d")};
    EXPECT_TRUE(m.Analyse(Local("bases", &baseArray, derivedArray)));
    // The declaration wins over the elements: the one element is a ColDerived, but the array is
    // one of ColBase.
    EXPECT_EQ(derivedArray->elementType.name, base->name);

    auto* mixed = new ArrayConstructor(kSource);
    // The first element fixes the type as int. The bool after it is reported, and the literal
    // still counts as analysed.
    mixed->elements = {new IntNode(1), new BoolNode(false)};
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(mixed));
    EXPECT_EQ(b.Messages(), "unexpected type bool, expected int");
    EXPECT_EQ(mixed->ToCode(0), "[1, false]");

    b.stack.messages.clear();
    EXPECT_FALSE(m.Analyse(new MapConstructor(kSource)));
    EXPECT_EQ(b.Messages(), "can't infer type of empty map");
    auto* inferred = new MapConstructor(kSource);
    // Keys and values are parallel lists. The first pair, "a" and 1, sets Map<string,int>, so the
    // message is about the value of "b".
    inferred->keys = {new StringNode("a"), new StringNode("b")};
    inferred->values = {new IntNode(1), new BoolNode(true)};
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(inferred));
    EXPECT_EQ(b.Messages(), "unexpected type bool, expected int");
    EXPECT_EQ(inferred->mapType.GetName(false), "Map<string,int>");
    EXPECT_EQ(inferred->ToCode(0), "[\"a\" : 1, \"b\" : true]");
    auto* emptyTyped = Local("em", &stringIntMap, new MapConstructor(kSource));
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(emptyTyped));
    EXPECT_EQ(b.Messages(), "");
}

// Analysis wraps an interpolated part in a ToString call when needed and notes this in converted.
// A string without a format stays as it is, while a format forces the call even on a string.
TEST(ZbStringNode, InterpolationAndFormats) {
    Builder b;
    ClassDef* c = b.Class("StrHost");
    ClassDef* num = b.Class("StrNum");
    // Formatting calls a ToString that takes the format as a string, so the class needs this
    // overload.
    b.Method(num, "ToString", type_string, {type_string});
    b.Declare(num);
    InMethod m(b, c, {{"s", type_string}, {"v", Named("StrNum")}});
    struct Row {
        const char* name;
        const char* var;
        // Written without the percent sign, which the analysis adds: ".2f" reaches ToString as
        // "%.2f".
        const char* format;
        bool converted;
        const char* code;
        const char* message;
    } rows[] = {
        {"string kept", "s", "", false, "\"x${s}\"", ""},
        {"string with format", "s", "-5s", true, "\"x${s.ToString(\"%-5s\")}\"",
         "can't index field"},  // no string class without the runtime library
        {"object with format", "v", ".2f", true, "\"x${v.ToString(\"%.2f\")}\"", ""},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        auto* s = new StringNode("x", kSource);
        s->parts = {Var(r.var)};
        // There is one format for each part, and an empty one means that none was given.
        s->formats = {r.format};
        EXPECT_TRUE(m.Analyse(s));
        EXPECT_EQ(s->converted[0], r.converted);
        EXPECT_EQ(s->ToCode(0), r.code);
        // Analysing again converts nothing twice.
        EXPECT_TRUE(s->SemanticAnalysis(&b.stack));
        EXPECT_EQ(s->ToCode(0), r.code);
    }
    // A format the value's own ToString would misread is refused while compiling.
    InMethod m2(b, c, {{"n", type_int}});
    auto* bad = new StringNode("", kSource);
    bad->parts = {Var("n")};
    // This becomes "%s", which would read the int as a pointer to text.
    bad->formats = {"s"};
    b.stack.messages.clear();
    m2.Analyse(bad);
    // rfind searching from position 0 is a test for the beginning, so whatever follows the named
    // format and type is left open.
    EXPECT_EQ(b.Messages().rfind("invalid format %s for type int", 0), 0u) << b.Messages();
    // For int, long and float the rule is the one their formatted ToString
    // applies at run time: text around the one conversion, length modifiers
    // (replaced there by the value's own width).
    struct Fmt {
        // Here the format is complete, percent sign included, as IsValidToStringFormat gets it.
        const char* text;
        BlockParamType kind;
        bool valid;
    } formats[] = {
        {"%.2f", bpFloat, true}, {"%5d", bpInt, true},       {"%d", bpFloat, false},  {"%s", bpInt, false},
        {"%d%d", bpInt, false},  {"%n", bpInt, false},       {"x%d", bpInt, true},    {"%-08.3e", bpDouble, true},
        {"%", bpInt, false},     {"%999999d", bpInt, false}, {"%s", bpString, true},  {"%x", bpLong, true},
        {"%lld", bpLong, true},  {"%ld", bpLong, true},      {"%lx", bpLong, true},   {"%ld", bpInt, true},
        {"%hd", bpInt, true},    {"%Ld", bpLong, false},     {"%lf", bpFloat, true},  {"%lld", bpFloat, false},
        {"%qd", bpLong, false},  {"%5lld", bpLong, true},    {"%lls", bpLong, false}, {"%d", bpEnum, true},
        {"%ld", bpEnum, false},
    };
    // The same text can pass for one kind and fail for another: "%s" suits a string but not an
    // int, and "%ld" suits int and long but not an enum. "%d%d" fails since it holds two
    // conversions for one value.
    for (const Fmt& f : formats)
        EXPECT_EQ(IsValidToStringFormat(f.text, f.kind), f.valid) << f.text;
}

// Three 32-bit fields make 12 bytes, a size that is neither one nor two 8-byte words, so a copy of
// the wrong length shows.
struct Packed {
    int32_t a, b, c;
};

// Puts values of different kinds into boxes and takes them out again. The box system of a type
// holds what this needs, such as the size and the release operation.
TEST(ZbBoxing, SystemsAndUnboxing) {
    bpType intT = type_int, floatT = type_float, boolT = type_bool;
    BoxSystem* ints = GetBoxSystem(&intT);
    // Asking twice for the same type gives the same pointer, so box systems can be compared by
    // address.
    EXPECT_EQ(GetBoxSystem(&intT), ints);
    EXPECT_NE(GetBoxSystem(&floatT), ints);
    EXPECT_EQ(ints->size, 4);
    EXPECT_FALSE(IsBoxable(bpObject));
    EXPECT_TRUE(IsBoxable(bpFunc));
    // A closure's box drops its scope through the counting operation itself,
    // the entry code comparing tables expects there.
    bpType closureT(bpFunc);
    closureT.templateArgs.push_back(type_nil);
    BoxSystem* closures = GetBoxSystem(&closureT);
    EXPECT_EQ(closures->release, &ScopeFuncDeref);
    EXPECT_EQ(closures->counted, 1);

    int32_t seven = 7;
    BoxClass* box = MakeBox(ints, &seven);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(UnboxCastCheck(box, ints));
    // Int and float are both four bytes wide, so the size can't tell them apart. The check goes by
    // the box system.
    EXPECT_FALSE(UnboxCastCheck(box, GetBoxSystem(&floatT)));
    EXPECT_FALSE(UnboxCastCheck(nullptr, ints));
    // Unboxing copies the kind's own size: the word after an int stays untouched.
    int32_t out[2] = {0, 0x5a5a5a5a};
    // The second word holds a pattern that a copy of eight bytes would overwrite.
    EXPECT_TRUE(UnboxCast(out, box, ints));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 0x5a5a5a5a);
    float f = 0;
    EXPECT_FALSE(UnboxCast(&f, box, GetBoxSystem(&floatT)));
    FreeBox(box);

    int32_t yes = 1;  // script bools are four bytes
    BoxClass* boolBox = MakeBox(GetBoxSystem(&boolT), &yes);
    uint8_t bytes[8];
    // Every byte starts as 0xee. Unboxing writes bytes 0 to 3, so byte 4 is the first that must
    // keep the pattern.
    std::memset(bytes, 0xee, sizeof(bytes));
    EXPECT_TRUE(UnboxCast(bytes, boolBox, GetBoxSystem(&boolT)));
    EXPECT_EQ(bytes[4], 0xee);
    FreeBox(boolBox);

    // A 12-byte struct value comes out whole.
    Builder b;
    ClassDef* s = b.Struct("BoxPacked");
    // No layout pass runs here, so the size the box copies has to be set by hand, as do the kind
    // and the class of the type below.
    s->structSize = sizeof(Packed);
    bpType st = Named("BoxPacked");
    st.kind = bpStruct;
    st.classDef = s;
    BoxSystem* packed = GetBoxSystem(&st);
    EXPECT_EQ(packed->size, 12);
    Packed in{1, 2, 3}, got{0, 0, 0};
    BoxClass* pbox = MakeBox(packed, &in);
    EXPECT_TRUE(UnboxCast(&got, pbox, packed));
    // c lies at bytes 8 to 11, so it arrives only if the copy goes past the first eight bytes.
    EXPECT_EQ(got.c, 3);
    FreeBox(pbox);

    // A boxed string frees its buffer when the box goes.
    bpType strT = type_string;
    zb_string text{};
    text.Set("boxed text");
    BoxClass* sbox = MakeBox(GetBoxSystem(&strT), &text);
    zb_string copy{};
    EXPECT_TRUE(UnboxCast(&copy, sbox, GetBoxSystem(&strT)));
    EXPECT_EQ(copy.View(), "boxed text");
    FreeBox(sbox);
    // The box, the original and the copy are released one by one, since each has its own claim on
    // the text.
    zb_string::CleanUp(&text);
    zb_string::CleanUp(&copy);
}

namespace {
// The counting functions are plain functions called through pointers, with no object to keep a
// count in, so the counts are global. Each use sets its counter to 0 first.
int gScopeDestroyed = 0;
void CountScopeDestructor(void*) { ++gScopeDestroyed; }
int gStructCleanups = 0;
void CountStructCleanup(void*) { ++gStructCleanups; }
}  // namespace

// The last reference to a box dropped through the counting operations
// releases its value as FreeBox does, once.
TEST(ZbBoxing, ReleasedByCountReleasesTheValue) {
    // A closure's scope: its reference passes to the box.
    static NativeTable<1> scopeTable{nullptr, {reinterpret_cast<void*>(&CountScopeDestructor)}};
    // The scope is built by hand as an object with a table and a count of one. The table must be
    // in place before the last reference goes, as the destructor is found through it.
    auto* scope = static_cast<Struct*>(zbAllocObject(sizeof(Struct)));
    scope->vtable = scopeTable.Table();
    scope->count = 1;
    bpType funcT = type_int;
    funcT.kind = bpFunc;
    gScopeDestroyed = 0;
    // MakeBox takes the address of the value. For a closure the value is the pointer to its scope,
    // hence the address of the pointer variable.
    BoxClass* fbox = MakeBox(GetBoxSystem(&funcT), &scope);
    ASSERT_NE(fbox, nullptr);
    // A new box has one reference and this makes two. The first StructDeref goes back to one and
    // must destroy nothing, and the second drops the box and the scope with it.
    StructRef(fbox);
    StructDeref(fbox);
    EXPECT_EQ(gScopeDestroyed, 0);
    StructDeref(fbox);
    EXPECT_EQ(gScopeDestroyed, 1);

    // A struct value goes through its clean-up exactly once.
    Builder b;
    ClassDef* s = b.Struct("BoxCounted");
    s->structSize = sizeof(Packed);
    s->structCleanup = CountStructCleanup;
    bpType st = Named("BoxCounted");
    st.kind = bpStruct;
    st.classDef = s;
    Packed in{1, 2, 3};
    gStructCleanups = 0;
    // The new box is not kept, so its single reference ends here and the struct's clean-up runs
    // during this call.
    StructDeref(MakeBox(GetBoxSystem(&st), &in));
    EXPECT_EQ(gStructCleanups, 1);

    // A string's buffer (the leak check of the sanitizer build sees it).
    bpType strT = type_string;
    zb_string text{};
    text.Set("a text long enough to be worth freeing");
    BoxClass* sbox = MakeBox(GetBoxSystem(&strT), &text);
    // The original gives up its claim first, which leaves the box to release the text.
    zb_string::CleanUp(&text);
    // Assigning null drops the old reference and then leaves the variable null, so this is the
    // third way to let go of a box, next to FreeBox and StructDeref.
    ObjectAssign(reinterpret_cast<void**>(&sbox), nullptr);
    EXPECT_EQ(sbox, nullptr);
}

// The first table checks which is and as tests are allowed and whether they need a box. The second
// checks which tests are already decided while compiling.
TEST(ZbTypeTests, IsAndAs) {
    Builder b;
    ClassDef* base = b.Class("TtBase");
    ClassDef* derived = b.Class("TtDerived", {Named("TtBase")});
    ClassDef* unrelated = b.Class("TtOther");
    ClassDef* c = b.Class("TtHost");
    for (ClassDef* k : {base, derived, unrelated})
        b.Declare(k);
    InMethod m(b, c,
               {{"o", Named("object")},
                {"s", type_string},
                {"n", type_int},
                {"p", bpType(bpPtr)},
                {"base", Named("TtBase")},
                {"der", Named("TtDerived")}});
    struct Row {
        const char* name;
        bool as;
        const char* var;
        bpType target;
        bool ok;
        const char* message;
        int box;  // 0 none, 1 box, 2 unbox
    } rows[] = {
        {"is unbox", false, "o", type_int, true, "", 2},
        {"is string as int", false, "s", type_int, false, "cannot check unrelated types", 0},
        {"is class test", false, "base", Named("TtDerived"), true, "", 0},
        {"as box", true, "n", Named("object"), true, "", 1},
        {"as unbox", true, "o", type_float, true, "", 2},
        {"as pointer to function", true, "p", bpType(bpFuncPtr, type_nil), true, "", 0},
        {"as unrelated", true, "n", type_string, false, "types cannot be coerced", 0},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        b.stack.messages.clear();
        if (r.as) {
            auto* a = new AsNode(Var(r.var), new bpType(r.target), 0, kSource);
            EXPECT_EQ(m.Analyse(a), r.ok);
            // The two flags are packed into one number: 1 for box, 2 for unbox. Both at once would
            // give 3, which no row expects.
            EXPECT_EQ((a->box ? 1 : 0) + (a->unbox ? 2 : 0), r.box);
            if (r.box) {
                EXPECT_NE(a->boxSystem, nullptr);
            }
        } else {
            auto* i = new IsNode(Var(r.var), new bpType(r.target), 0, kSource);
            EXPECT_EQ(m.Analyse(i), r.ok);
            EXPECT_EQ(i->unbox ? 2 : 0, r.box);
        }
        EXPECT_EQ(b.Messages(), r.message);
    }
    struct Const {
        const char* var;
        const char* type;
        // A test is known when the classes settle it. Every TtDerived is a TtBase, so that is
        // true, and a TtBase is never the unrelated TtOther, so that is false. Whether a TtBase is
        // a TtDerived is left to run time.
        bool known;
        bool outcome;
    } consts[] = {
        {"der", "TtBase", true, true},
        {"der", "TtDerived", true, true},
        {"base", "TtDerived", false, false},
        {"base", "TtOther", true, false},
    };
    for (const Const& k : consts) {
        auto* i = new IsNode(Var(k.var), new bpType(Named(k.type)), TypeLookup("bound"), kSource);
        // Each row binds the same name, "bound", so every test gets a scope of its own that is
        // closed again before the next.
        b.stack.ScopeIn(false);
        m.Analyse(i);
        b.stack.ScopeOut();
        // Starts as the opposite of the expected answer, so the check passes only if IsConst
        // really writes its result.
        bool outcome = !k.outcome;
        EXPECT_EQ(i->IsConst(outcome), k.known) << k.var << " is " << k.type;
        if (k.known) {
            EXPECT_EQ(outcome, k.outcome) << k.var << " is " << k.type;
        }
        EXPECT_EQ(i->ToCode(0), std::string("(") + k.var + " is " + k.type + " bound)");
    }
}

}  // namespace
