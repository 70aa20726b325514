// Coroutine rewriting: the state blocks of each construct, printed back as source.

#include <gtest/gtest.h>

#include "zbBody.h"

using namespace zbtest;

namespace {

// A yield is an ordinary ReturnNode with isYield set. ToCode prints it like a plain return, which
// is why saved bodies in these tests show "return 1;".
ReturnNode* Yield(INode* value) {
    auto* r = new ReturnNode(value, kSource);
    r->isYield = true;
    return r;
}

// Holds the declarations a rewrite needs: a Coroutine base class with a virtual Resume and a
// Current member, and a host class for the functions under test. The helpers print the results, so
// tests compare source text and not node trees.
struct CoFixture {
    Builder b;
    ClassDef* host;
    CoFixture() {
        ClassDef* co = b.Class("Coroutine");
        b.Method(co, "Resume", type_bool, {}, vmVirtual);
        b.Var(co, "Current", type_int);
        b.Declare(co);
        host = b.Class("CoHost");
    }
    // Parameters get the names p0, p1 and so on, and the test bodies refer to them by these names.
    FunctionDef* Coroutine(const char* name, std::initializer_list<bpType> params = {}) {
        return b.Method(host, name, bpType(pnCoroutine, false), params, vmNone, true);
    }
    // The machine method's body as source, with the machine's generated name replaced by "S".
    static std::string Machine(FunctionDef* f) {
        // Returning a marker text lets the comparison fail with a readable difference instead of
        // reading through a null pointer when no rewrite took place.
        if (!f->stateMachine || !f->stateMachine->machine)
            return "<no machine>";
        ClassDef* s = f->stateMachine->machine;
        std::string text = s->methods[0]->body->ToCode(0);
        return Normalise(text, TypeName(s->name));
    }
    // After a rewrite this is the short body that creates the machine. Without one it is the
    // function's body unchanged, and there is no generated name to replace.
    static std::string Body(FunctionDef* f) {
        std::string text = f->body->ToCode(0);
        return f->stateMachine ? Normalise(text, TypeName(f->stateMachine->machine->name)) : text;
    }
    static std::string Normalise(std::string text, const std::string& name) {
        // The search resumes at the place just replaced. It ends because "S" is shorter than a
        // generated name and can't contain it; an empty name would match at every position and
        // never finish.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), "S");
        return text;
    }
};

TEST(ZbCoroutine, YieldReturnAtTopLevel) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("One");
    RunBody(f.b, f.host, fn, {Yield(new IntNode(1))});
    EXPECT_EQ(CoFixture::Body(fn), "return new S();\n");
    // The next state is stored before the value is returned, so the following Resume enters at
    // case 1 and leaves the switch to return false. A yield thus costs one state, the one that
    // holds the code after it.
    EXPECT_EQ(
        CoFixture::Machine(fn),
        "switch (__state)\n{\ncase 0:\n  __state = 1;\n  Current = 1;\n  return true;\ncase 1:\n}\nreturn false;\n");
    // No block has to jump to another one within a single Resume, so the switch needs no enclosing
    // loop.
    EXPECT_FALSE(fn->stateMachine->loop);
    EXPECT_TRUE(fn->stateMachine->machine->isStateMachine);
    // The body as written is kept for traversal and storage.
    ASSERT_NE(fn->savedBody, nullptr);
    EXPECT_EQ(fn->savedBody->ToCode(0), "return 1;\n");
}

TEST(ZbCoroutine, LiftedLocalsAndParameters) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("Lift", {type_int});
    // The local y has no initialiser, so it leaves no statement in the machine, but it still
    // becomes a field.
    RunBody(f.b, f.host, fn,
            {Local("x", &type_int, new IntNode(5)), Local("y", &type_int), Yield(Var("x")), Yield(Var("p0"))});
    // The parameter is copied into the machine when it is created, since the original p0 is gone
    // by the time a later Resume runs.
    EXPECT_EQ(CoFixture::Body(fn), "return new S(){ __p0 = p0};\n");
    EXPECT_EQ(CoFixture::Machine(fn),
              "switch (__state)\n{\ncase 0:\n  __x = 5;\n  __state = 1;\n  Current = __x;\n  return true;\n"
              "case 1:\n  __state = 2;\n  Current = __p0;\n  return true;\ncase 2:\n}\nreturn false;\n");
    std::string fields;
    for (VariableDef* v : fn->stateMachine->machine->fields)
        fields += std::string(TypeName(v->name)) + " ";
    // Fields come in a fixed order: the state first, then the parameters, then the locals in order
    // of declaration.
    EXPECT_EQ(fields, "__state __p0 __x __y ");
}

TEST(ZbCoroutine, WhileLoopStates) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("Loop", {type_bool, type_int});
    // "Done" is declared nowhere in this test. The messages returned by RunBody are ignored,
    // because the shape of the rewritten code is what counts.
    RunBody(f.b, f.host, fn, {new WhileNode(Var("p0"), Block({Yield(Var("p1"))}), false, kSource), Call(Var("Done"))});
    EXPECT_TRUE(fn->stateMachine->loop);
    // With __p0 true, the first Resume goes 0 to 1, passes the test, stores state 3 and returns
    // __p1. The second one enters at 3, goes back to 1 and tests again. Once the test fails, state
    // 2 runs the code after the loop. Jumps are written as a state change plus continue, which is
    // why the machine needs the outer for.
    EXPECT_EQ(CoFixture::Machine(fn),
              "for (; ; )\n{\n  switch (__state)\n  {\n"
              "  case 0:\n    __state = 1;\n    continue;\n"
              "  case 1:\n    if (__p0.Not())\n    {\n      __state = 2;\n      continue;\n    }\n"
              "    __state = 3;\n    Current = __p1;\n    return true;\n"
              "  case 2:\n    Done();\n"
              "  case 3:\n    __state = 1;\n    continue;\n  }\n  break;\n\n}\nreturn false;\n");
}

TEST(ZbCoroutine, ContinueInsideRewrittenSwitchContinuesTheLoop) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("SwitchLoop", {type_bool, type_int});
    auto* sw = new SwitchNode(Var("p1"), kSource);
    // The lists cases and bodies run in parallel: one entry of labels in cases belongs to the body
    // at the same index.
    sw->cases.push_back({new IntNode(1)});
    sw->bodies.push_back(Block({Yield(new IntNode(7)), new ContinueNode(kSource)}));
    // The continue stands inside a switch inside the loop, and follows a yield, so it ends up in a
    // state of its own. It has to go to the loop's continue state 3 and not to state 4, which
    // would run the second yield.
    RunBody(f.b, f.host, fn, {new WhileNode(Var("p0"), Block({sw, Yield(new IntNode(8))}), false, kSource)});
    const std::string m = CoFixture::Machine(fn);
    // States: 0 entry, 1 test, 2 exit, 3 continue, 4 after the switch, 5 after the yield in the case.
    EXPECT_NE(m.find("  case 5:\n    __state = 3;\n    continue;\n"), std::string::npos) << m;
    EXPECT_EQ(m.find("__state = -1"), std::string::npos) << m;
}

TEST(ZbCoroutine, DoWhileRunsTheBodyFirst) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("DoLoop", {type_bool});
    // The third argument, true here, makes it a do-while loop.
    RunBody(f.b, f.host, fn, {new WhileNode(Var("p0"), Block({Yield(new IntNode(1))}), true, kSource)});
    // State 0 enters the body in state 1 directly, with no test. The yield stores 4, and 4 leads
    // to 3, where the condition is tested: false goes to the exit state 2, true goes back to 1.
    // The test therefore needs a state apart from the start of the body.
    EXPECT_EQ(CoFixture::Machine(fn),
              "for (; ; )\n{\n  switch (__state)\n  {\n"
              "  case 0:\n    __state = 1;\n    continue;\n"
              "  case 1:\n    __state = 4;\n    Current = 1;\n    return true;\n"
              "  case 2:\n"
              "  case 3:\n    if (__p0.Not())\n    {\n      __state = 2;\n      continue;\n    }\n    __state = 1;\n   "
              " continue;\n"
              "  case 4:\n    __state = 3;\n    continue;\n  }\n  break;\n\n}\nreturn false;\n");
}

TEST(ZbCoroutine, ElseIfChainIsABranch) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("Chain", {type_bool, type_bool});
    // The inner branch is passed as the else part itself, without a block around it, as an else-if
    // is. The rewrite must accept a bare statement there.
    auto* inner = new BranchNode(Var("p1"), Block({Yield(new IntNode(2))}), Block({Call(Var("Other"))}), kSource);
    // With p0 false and p1 true, the first Resume yields 2 and stores state 4. The next one goes
    // from 4 to 3, the state after the inner if, and from there to 1, the state after the whole
    // chain.
    RunBody(f.b, f.host, fn, {new BranchNode(Var("p0"), Block({Yield(new IntNode(1))}), inner, kSource)});
    // The inner branch is rewritten as a statement of the else part; both parts end in the state after the if (1).
    EXPECT_EQ(CoFixture::Machine(fn),
              "for (; ; )\n{\n  switch (__state)\n  {\n  case 0:\n"
              "    if (__p0)\n    {\n      __state = 2;\n      Current = 1;\n      return true;\n    }\n"
              "    else\n    {\n      if (__p1)\n      {\n        __state = 4;\n        Current = 2;\n        return "
              "true;\n      }\n"
              "      else\n      {\n        Other();\n      }\n      __state = 3;\n      continue;\n    }\n"
              "  case 1:\n  case 2:\n    __state = 1;\n    continue;\n  case 3:\n    __state = 1;\n    continue;\n"
              "  case 4:\n    __state = 3;\n    continue;\n  }\n  break;\n\n}\nreturn false;\n");
}

TEST(ZbCoroutine, NestedLoopJumpsKeepTheirTargets) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("Nested", {type_bool});
    // This loop contains no yield, so it can stay an ordinary loop inside a state block. Its break
    // must not be turned into a state change.
    auto* innerFor = new ForNode({}, nullptr, nullptr, Block({new BreakNode(kSource)}), kSource);
    auto* leave = new BranchNode(Var("p0"), Block({new BreakNode(kSource)}), nullptr, kSource);
    RunBody(f.b, f.host, fn,
            {new WhileNode(Var("p0"), Block({Yield(new IntNode(1)), innerFor, leave}), false, kSource)});
    // The machine's own loop also prints as "for (; ; )", but with its brace in the first column.
    // The four spaces before the brace in the searched text are what pick out the inner loop.
    const std::string m = CoFixture::Machine(fn);
    // The inner loop keeps its own break; the if's break leaves the rewritten loop (exit state 2).
    EXPECT_NE(m.find("for (; ; )\n    {\n      break;\n"), std::string::npos) << m;
    EXPECT_NE(m.find("if (__p0)\n    {\n      __state = 2;\n      continue;\n    }\n"), std::string::npos) << m;
}

TEST(ZbCoroutine, SuspendingCallsAndOtherReturnTypes) {
    CoFixture f;
    bpType delayType(bpFuncPtr, bpType(bpPtr), type_nil);
    // The global table receives a pointer to this local variable, so the entry has to be removed
    // before the test returns.
    GlobalRef delay{&delayType, nullptr, true};
    const short name = TypeLookup("CoDelay");
    bpGlobals().put(name, &delay);
    FunctionDef* fn = f.b.Method(f.host, "Plain", type_nil, {}, vmNone, true);
    RunBody(f.b, f.host, fn, {Call(Var("CoDelay")), Call(Var("After"))});
    // A function without a result can't hand the machine to its caller, so the new body creates it
    // and runs its first step at once.
    EXPECT_EQ(CoFixture::Body(fn), "new S().Resume();\n");
    // The call is written without arguments, and the rewrite passes the machine as this. State 1
    // is stored before the call, so the machine already points at After() when it is resumed. With
    // no result type there is no value to return at the end either.
    EXPECT_EQ(CoFixture::Machine(fn),
              "switch (__state)\n{\ncase 0:\n  __state = 1;\n  CoDelay(this);\ncase 1:\n  After();\n}\n");
    ClassDef* s = fn->stateMachine->machine;
    EXPECT_EQ(s->methods[0]->virtualMode, vmVirtual);
    EXPECT_TRUE(s->supers.empty());
    bpGlobals().remove(name);
}

TEST(ZbCoroutine, ForeachWithoutEnumeratorIsReported) {
    CoFixture f;
    FunctionDef* fn = f.Coroutine("Each", {Array(type_int)});
    // The fixture declares Coroutine but no enumerator class, so a loop that must survive a yield
    // has nothing to keep its position in. The rewrite reports this with a message.
    auto* loop = new ForeachNode(TypeLookup("e"), Var("p0"), Block({Yield(Var("e"))}), kSource);
    std::string messages = RunBody(f.b, f.host, fn, {loop});
    EXPECT_NE(messages.find("foreach cannot be used with states inside"), std::string::npos) << messages;
}

TEST(ZbCoroutine, MachineClassesAreNotRewrittenAgain) {
    CoFixture f;
    ClassDef* generated = f.b.Class("CoGenerated");
    generated->isStateMachine = true;
    FunctionDef* fn = f.b.Method(generated, "Again", bpType(pnCoroutine, false), {}, vmNone, true);
    RunBody(f.b, generated, fn, {Yield(new IntNode(1))});
    // The yield still marks the function as a coroutine, but the flag on its class keeps it from
    // getting a machine of its own.
    EXPECT_TRUE(fn->isCoroutine);
    EXPECT_EQ(fn->stateMachine, nullptr);
}

}  // namespace

namespace {

TEST(ZbCoroutine, EnumerableCoroutineGetsBothClasses) {
    Builder b;
    const short T = TypeLookup("T");
    ClassDef* enumerator = b.Class("Enumerator");
    enumerator->templateParams = {T};
    b.Method(enumerator, "MoveNext", type_bool, {}, vmVirtual);
    b.Method(enumerator, "Reset", type_nil, {}, vmVirtual);
    FieldDef* current = b.Prop(enumerator, "Current", bpType(T, false));
    current->isVirtual = true;
    current->getter = new FunctionDef(kSource);
    ClassDef* enumerable = b.Class("Enumerable");
    enumerable->templateParams = {T};
    bpType enumeratorOfT(pnEnumerator, false);
    // The result type carries T as its argument, so an Enumerable<int> yields an Enumerator<int>.
    enumeratorOfT.templateArgs = {bpType(T, false)};
    b.Method(enumerable, "GetEnumerator", enumeratorOfT, {}, vmVirtual);
    ClassDef* host = b.Class("EnHost");
    bpType ints(pnEnumerable, false);
    ints.templateArgs = {type_int};
    FunctionDef* fn = b.Method(host, "Items", ints, {type_int}, vmNone, true);
    auto* yield = new ReturnNode(Var("p0"), kSource);
    yield->isYield = true;
    RunBody(b, host, fn, {yield});
    ASSERT_NE(fn->stateMachine, nullptr);
    ClassDef* s = fn->stateMachine->machine;
    // Two classes are generated: the enumerable, which the function returns, and the machine,
    // which its GetEnumerator creates.
    ClassDef* e = fn->stateMachine->enumerable;
    ASSERT_NE(e, nullptr);
    const std::string sName = TypeName(s->name), eName = TypeName(e->name);
    EXPECT_EQ(eName.rfind("zbStateMachineI", 0), 0u);
    // Body replaces the machine's name only, so the enumerable's generated name still appears here
    // in full.
    EXPECT_EQ(CoFixture::Body(fn), "return new " + eName + "(){ __p0 = p0};\n");
    EXPECT_EQ(s->supers[0].GetName(false), "Enumerator<int>");
    EXPECT_STREQ(TypeName(s->methods[0]->name), "MoveNext");
    EXPECT_STREQ(TypeName(s->methods[1]->name), "Reset");
    // The yielded value goes to the machine's own field "current", in lower case, while Current is
    // a property of the base class.
    EXPECT_EQ(
        s->methods[0]->body->ToCode(0),
        "switch (__state)\n{\ncase 0:\n  __state = 1;\n  current = __p0;\n  return true;\ncase 1:\n}\nreturn false;\n");
    ASSERT_EQ(e->methods.size(), 1u);
    // The enumerable keeps the parameter and copies it into a new machine on each GetEnumerator
    // call. Every enumeration therefore starts at state 0 with the value first passed in.
    EXPECT_EQ(e->methods[0]->body->ToCode(0), "return new " + sName + "(){ __p0 = __p0};\n");
    EXPECT_EQ(e->supers[0].GetName(false), "Enumerable<int>");
}

}  // namespace
