// Function literals: plain functions, closures with their scope classes, captures.

#include <gtest/gtest.h>

#include "zbBody.h"

using namespace zbtest;

namespace {

// Builds an unanalysed literal. A parameter given as an empty bpType() has no written type, so
// analysis must take it from the resolve hint. Captures are plain names here and are looked up
// only when the literal is analysed.
FunctionNode* Literal(std::initializer_list<std::pair<const char*, bpType>> params, std::vector<INode*> body,
                      std::initializer_list<const char*> captures = {}) {
    auto* f = new FunctionNode(kSource);
    for (auto& p : params)
        f->params.push_back(new bpParam(TypeLookup(p.first), p.second, kSource));
    for (const char* c : captures)
        f->captures.push_back(new bpCapture(TypeLookup(c), kSource));
    f->body = Block(std::move(body));
    return f;
}

ReturnNode* Return(INode* v) { return new ReturnNode(v, kSource); }

// Analyses the literal under the hint (none when null).
bool Under(InMethod& m, Builder& b, const bpType* hint, INode* n) {
    // The hint is copied because AddResolveHint gets a pointer to a non-const type. That pointer
    // stays on the stack during Analyse, so h has to live until PopResolveHint. A null hint is
    // added too, which keeps the add and the pop paired.
    bpType h = hint ? *hint : bpType();
    b.stack.AddResolveHint(hint ? &h : nullptr);
    bool ok = m.Analyse(n);
    b.stack.PopResolveHint();
    return ok;
}

TEST(ZbFunctionLiteral, PlainFunctions) {
    Builder b;
    ClassDef* c = b.Class("LitHost");
    InMethod m(b, c);
    // Signature types list the parameters first and the result last, so this is a function taking
    // two ints and returning int. Both untyped parameters of the literal below get int from it.
    bpType ptr(bpFuncPtr, type_int, type_int, type_int);
    FunctionNode* two = Literal({{"a", bpType()}, {"b", bpType()}}, {Return(Var("b"))});
    b.stack.messages.clear();
    EXPECT_TRUE(Under(m, b, &ptr, two));
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(two->type.GetName(false), "FuncPtr<int,int,int>");
    // Analysis also registers the literal on the class that contains it, as the last entry of its
    // closures list.
    EXPECT_EQ(c->closures.back(), two);
    // Captures are resolved but not declared in a plain function.
    ASSERT_TRUE(m.Analyse(Local("outer", &type_int)));
    FunctionNode* capturing = Literal({}, {Return(Var("outer"))}, {"outer"});
    b.stack.messages.clear();
    // The return value is ignored here; the message is what shows that the name "outer" in the
    // body stays unresolved even though the capture list names it.
    Under(m, b, &ptr, capturing);
    EXPECT_EQ(b.Messages(), "Can't resolve outer");
    FunctionNode* untyped = Literal({{"a", bpType()}}, {});
    // Without a FuncPtr hint nothing else would mark the literal as a plain function, so the flag
    // is set by hand. Analysis then reports the untyped parameter but still returns true, so
    // callers can't rely on the result alone to detect errors.
    untyped->plainFunction = true;
    b.stack.messages.clear();
    EXPECT_TRUE(Under(m, b, nullptr, untyped));
    EXPECT_EQ(b.Messages(), "Can't resolve type of param");
}

TEST(ZbFunctionLiteral, ClosureTypingAndScopeClasses) {
    Builder b;
    ClassDef* c = b.Class("CloHost");
    b.Var(c, "count", type_int);
    InMethod m(b, c);
    // The result type is left empty in the hint. The parameter x becomes int from the first
    // argument, the body returns x, and so the literal ends up as Func<int,int> with its result
    // taken from the return statement.
    bpType func(bpFunc, type_int, bpType());
    FunctionNode* inc = Literal({{"x", bpType()}}, {Return(Var("x"))});
    b.stack.messages.clear();
    EXPECT_TRUE(Under(m, b, &func, inc));
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(inc->type.GetName(false), "Func<int,int>");
    EXPECT_EQ(inc->returnType.kind, bpInt);
    ASSERT_NE(inc->scopeClass, nullptr);
    // A search with rfind from position 0 can match only at the start, so a result of 0 means the
    // name begins with "ScopeNode". The rest of the name is generated and is not compared.
    EXPECT_EQ(std::string(TypeName(inc->scopeClass->name)).rfind("ScopeNode", 0), 0u);
    // Lowering moves the body into the generated function and leaves null here. Code that needs
    // the statements after analysis has to go through generatedFunction, or call UndoLowering
    // first.
    EXPECT_EQ(inc->body, nullptr);
    // The literal prints the return statement of "Call" in place of its moved body.
    EXPECT_EQ(inc->ToCode(0), "(int x) { return (int x) { return x;\n}(x)}");

    // The parameter type is written out, so this literal can be typed with no hint at all.
    FunctionNode* other = Literal({{"y", type_int}}, {});
    EXPECT_TRUE(Under(m, b, nullptr, other));
    ASSERT_NE(other->scopeClass, nullptr);
    EXPECT_NE(other->scopeClass->name, inc->scopeClass->name);
    EXPECT_EQ(other->returnType.kind, bpNil);  // no return statement: void

    b.stack.messages.clear();
    // An untyped parameter with no hint is reported, yet analysis returns true. The unknown
    // capture further down differs: it makes analysis itself return false.
    EXPECT_TRUE(Under(m, b, nullptr, Literal({{"z", bpType()}}, {})));
    EXPECT_EQ(b.Messages().rfind("Can't resolve type of param from context", 0), 0u) << b.Messages();
    b.stack.messages.clear();
    EXPECT_FALSE(Under(m, b, nullptr, Literal({}, {}, {"nobody"})));
    EXPECT_EQ(b.Messages(), "Could not resolve nobody for capturing");
}

TEST(ZbFunctionLiteral, CapturesBecomeFieldsAndParameters) {
    Builder b;
    ClassDef* c = b.Class("CapHost");
    b.Var(c, "count", type_int);
    InMethod m(b, c);
    ASSERT_TRUE(m.Analyse(Local("local", &type_float)));
    // The body uses a member of the host and a local, so both "this" and "local" are captured. The
    // two returns have types int and float on purpose: the first fixes the result type as int, and
    // the second is then reported against it.
    FunctionNode* f = Literal({}, {Return(Var("count")), Return(Var("local"))}, {"this", "local"});
    b.stack.messages.clear();
    EXPECT_TRUE(Under(m, b, nullptr, f));
    // The second return disagrees with the first.
    EXPECT_NE(b.Messages().find("unexpected type float, expected int"), std::string::npos) << b.Messages();
    // Each capture shows up in three places that have to agree in order: a field of the scope
    // class, a leading parameter of the generated function and an argument of the construction
    // expression. Only the field for the receiver is renamed, from this to _this.
    ClassDef* scope = f->scopeClass;
    ASSERT_NE(scope, nullptr);
    std::string fields;
    for (VariableDef* v : scope->fields)
        fields += std::string(TypeName(v->name)) + " ";
    EXPECT_EQ(fields, "_this local ");
    std::string genParams;
    for (bpParam* p : f->generatedFunction->params)
        genParams += std::string(TypeName(p->name)) + " ";
    EXPECT_EQ(genParams, "this local ");
    // The member of the capturing object is reached through the captured this.
    auto* first = static_cast<ReturnNode*>(static_cast<BlockNode*>(f->generatedFunction->body)->statements[0]);
    // The VarNode stays in the tree and carries its rewritten form in replacement. The plain name
    // "count" thus becomes this.count, where this is the parameter of the generated function.
    auto* count = static_cast<VarNode*>(first->value);
    ASSERT_NE(count->replacement, nullptr);
    EXPECT_EQ(count->replacement->ToCode(0), "this.count");
    EXPECT_EQ(f->construction->ToCode(0), "new " + std::string(TypeName(scope->name)) + "(this, local)");
}

TEST(ZbFunctionLiteral, UndoingALoweringForgetsTheScopeClass) {
    Builder b;
    ClassDef* c = b.Class("UndoHost");
    InMethod m(b, c);
    FunctionNode* f = Literal({{"x", type_int}}, {Return(Var("x"))});
    ASSERT_TRUE(Under(m, b, nullptr, f));
    ClassDef* scope = f->scopeClass;
    ASSERT_NE(scope, nullptr);
    // The name is copied before the undo because scopeClass is null afterwards, and the lookup in
    // localClasses needs it.
    const short name = scope->name;
    FunctionNode* gen = f->generatedFunction;
    // Pretend the generated function also landed on the host's literal list.
    c->closures.push_back(gen);
    // Undo has to remove the traces outside the literal, namely the entry in localClasses and the
    // generated function in the closures list, as well as reset the literal's own fields. A
    // leftover entry would still refer to a lowering that the literal no longer has.
    f->UndoLowering(&b.stack);
    ClassDef* left = nullptr;
    EXPECT_FALSE(b.stack.localClasses.get(name, &left));
    for (FunctionNode* k : c->closures)
        EXPECT_NE(k, gen);
    EXPECT_EQ(f->scopeClass, nullptr);
    EXPECT_EQ(f->generatedFunction, nullptr);
    EXPECT_EQ(f->construction, nullptr);
    EXPECT_EQ(f->type.kind, bpNil);
    // The body comes back from the generated function, and it prints as it was written. Without it
    // a second analysis would have nothing to lower.
    ASSERT_NE(f->body, nullptr);
    EXPECT_EQ(f->body->ToCode(0), "return x;\n");
    // It can be lowered again.
    EXPECT_TRUE(Under(m, b, nullptr, new FunctionNode(kSource)));
    // No hint is needed for the second lowering, since x has a written type and the result follows
    // from the return statement.
    EXPECT_TRUE(f->SemanticAnalysis(&b.stack));
    EXPECT_NE(f->scopeClass, nullptr);
}

TEST(ZbFunctionLiteral, CoroutineCapturesOfLiftedLocals) {
    Builder b;
    ClassDef* co = b.Class("Coroutine");
    b.Method(co, "Resume", type_bool, {}, vmVirtual);
    b.Var(co, "Current", type_int);
    b.Declare(co);
    ClassDef* c = b.Class("CoLitHost");
    FunctionDef* fn = b.Method(c, "Gen", bpType(pnCoroutine, false), {}, vmNone, true);
    auto* yield = new ReturnNode(new IntNode(1), kSource);
    yield->isYield = true;
    bpType funcType(bpFunc, type_int);
    // The name is captured twice to check duplicates. After the rewrite both entries refer to the
    // machine object, so they must merge into a single capture of this.
    FunctionNode* literal = Literal({}, {Return(Var("a"))}, {"a", "a"});
    // The yield is what turns Gen into a coroutine. The local "a" then becomes a field of the
    // machine, and the literal, analysed inside the machine method, can't capture it as a local
    // any more.
    RunBody(b, c, fn, {Local("a", &type_int, new IntNode(3)), yield, Local("g", &funcType, literal)});
    ASSERT_NE(fn->stateMachine, nullptr);
    // The lifted local is reached through the machine object: one capture of this.
    ASSERT_EQ(literal->captures.size(), 1u);
    EXPECT_EQ(literal->captures[0]->name, pnThis);
}

}  // namespace

namespace {

// Naming a method without calling it yields a closure that captures the receiver. The expected
// function type given as the hint picks the overload and the signature.
TEST(ZbBoundMethod, MethodsBecomeClosures) {
    Builder b;
    ClassDef* target = b.Class("BmTarget");
    b.Method(target, "Add", type_int, {type_int});
    b.Method(target, "Over", type_int, {type_int});
    b.Method(target, "Over", type_int, {type_string});
    b.Method(target, "Poke", type_nil, {type_int});
    ClassDef* c = b.Class("BmHost");
    b.Declare(target);
    InMethod m(b, c, {{"t", Named("BmTarget")}, {"u", Named("BmTarget")}});
    bpType intFunc(bpFunc, type_int, type_int);
    bpType stringFunc(bpFunc, type_string, type_int);
    bpType voidFunc(bpFunc, type_int, bpType());

    IndexNode* single = Member(Var("t"), "Add");
    ASSERT_TRUE(Under(m, b, &intFunc, single));
    ASSERT_NE(single->closure, nullptr);
    EXPECT_TRUE(single->closure->methodWrapper);
    EXPECT_EQ(single->GetType()->GetName(false), "Func<int,int>");
    EXPECT_EQ(single->closure->captures[0]->captureMode, 2);
    // The wrapper has no written parameters, so names are generated for them, starting with _arg1.
    EXPECT_EQ(single->closure->params[0]->ToCode(0), "int _arg1");

    // An overload set is narrowed by the expected type; its closure is no wrapper.
    IndexNode* over = Member(Var("t"), "Over");
    ASSERT_TRUE(Under(m, b, &stringFunc, over));
    ASSERT_NE(over->closure, nullptr);
    EXPECT_FALSE(over->closure->methodWrapper);
    // Index 1 is the first written parameter, because index 0 holds the receiver. The string
    // version is chosen although the int version was declared first.
    EXPECT_EQ(static_cast<FunctionDef*>(over->member)->params[1]->type.kind, bpString);

    // Wrappers of a method without result share one scope class; with a result each gets its own.
    IndexNode* poke1 = Member(Var("t"), "Poke");
    IndexNode* poke2 = Member(Var("u"), "Poke");
    ASSERT_TRUE(Under(m, b, &voidFunc, poke1));
    // The receivers t and u differ, but the receiver is a captured value and not part of the scope
    // class, so both wrappers can use the same class.
    ASSERT_TRUE(Under(m, b, &voidFunc, poke2));
    ASSERT_NE(poke1->closure->scopeClass, nullptr);
    EXPECT_EQ(poke1->closure->scopeClass, poke2->closure->scopeClass);
    EXPECT_STREQ(TypeName(poke1->closure->scopeClass->name), "ScopeNodeBmTarget_Poke");
    IndexNode* add2 = Member(Var("u"), "Add");
    ASSERT_TRUE(Under(m, b, &intFunc, add2));
    EXPECT_NE(add2->closure->scopeClass, single->closure->scopeClass);
}

TEST(ZbBoundMethod, LiteralArgumentTypedFromTemplateMethod) {
    Builder b;
    ClassDef* c = b.Class("LtHost");
    // T occurs in both parameters. The array argument fixes it: float[] against T[] gives T =
    // float, which turns the second parameter into Func<float,int> and so types x as float.
    FunctionDef* each =
        b.Method(c, "Each", type_nil, {Array(Named("T")), bpType(bpFunc, Named("T"), type_int)}, vmNone, true);
    each->templateParams = {TypeLookup("T")};
    b.Declare(c);
    InMethod m(b, c, {{"arr", Array(type_float)}});
    FunctionNode* literal = new FunctionNode(kSource);
    literal->params.push_back(new bpParam(TypeLookup("x"), bpType(), kSource));
    literal->body = new ReturnNode(new IntNode(1), kSource);
    auto* call = Call(Member(Var("LtHost"), "Each"), {Var("arr"), literal});
    b.stack.messages.clear();
    EXPECT_TRUE(m.Analyse(call));
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(literal->params[0]->type.kind, bpFloat);
    EXPECT_EQ(literal->type.GetName(false), "Func<float,int>");
    // The instance is registered under its instance name and found again.
    auto* again =
        Call(Member(Var("LtHost"), "Each"), {Var("arr"), Literal({{"y", bpType()}}, {Return(new IntNode(2))})});
    // The count is taken after the first call, when the Each<float> instance has already been
    // added. An unchanged count after the second call shows that the instance was reused and not
    // created again.
    const size_t methods = c->methods.size();
    EXPECT_TRUE(m.Analyse(again));
    EXPECT_EQ(c->methods.size(), methods);
    // The instance name holds the template arguments, the parameter types and the result type, so
    // it has to be spelled exactly as the type printer writes it.
    EXPECT_NE(c->FindMember(TypeLookup("Each<float>(float[],Func<float,int>,void)")), nullptr);
}

}  // namespace
