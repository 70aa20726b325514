// The editor-side entry points: one class compiled with what it needs,
// constructed by signature, and called by member name.

#include <gtest/gtest.h>

#include "zorbel/gen/zbGenTest.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbgentest;

namespace {

// Compiles one class from source text, gives its functions hand-emitted bodies, and drives it
// through EGenCode, EConstruct and ECall. The constructors store 1 or 2 in a field to show which
// overload ran, and the static methods store their argument registers in these two globals, which
// the test reads after the calls. The bodies must be set before EGenCode runs.
int64_t gA = 0, gB = 0;

}  // namespace

TEST(ZbEditor, GenerateConstructAndCall) {
    Generator gen;
    Analysed a("class EdB { }\n"
               "class EdA {\n"
               "  IntPtr held; int mark;\n"
               "  EdA() { }\n"
               "  EdA(EdB other) { }\n"
               "  static void Two(IntPtr a, IntPtr b) { }\n"
               "  static void Num(IntPtr a, int n) { }\n"
               "}\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* c = a.Class("EdA");
    // Static, so that the body lambdas can read the offsets without a capture; both are filled in
    // before a body is set.
    static int held, mark;
    held = Field(c, "held")->offset;
    mark = Field(c, "mark")->offset;
    FunctionDef* plain = nullptr;
    FunctionDef* withB = nullptr;
    // EdA() must land in plain and EdA(EdB) in withB, which works only because params counts the
    // object itself as well.
    for (FunctionDef* f : c->constructors->overloads)
        (f->params.size() <= 1 ? plain : withB) = f;
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(withB, nullptr);
    SetBody(plain, [](GenInfo& g) { g.MemStore(bpInt, g.argRegs[0], mark, g.Int(1)); });
    SetBody(withB, [](GenInfo& g) {
        g.MemStore(bpInt, g.argRegs[0], mark, g.Int(2));
        g.MemStore(bpPtr, g.argRegs[0], held, g.Reg(g.argRegs[1]));
    });
    SetBody(Method(c, "Two"), [](GenInfo& g) {
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, reinterpret_cast<int64_t>(&gA), 0), g.Reg(g.argRegs[0]));
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, reinterpret_cast<int64_t>(&gB), 0), g.Reg(g.argRegs[1]));
    });
    SetBody(Method(c, "Num"), [](GenInfo& g) {
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, reinterpret_cast<int64_t>(&gA), 0), g.Reg(g.argRegs[0]));
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, reinterpret_cast<int64_t>(&gB), 0), g.Reg(g.argRegs[1]));
    });

    ASSERT_TRUE(c->EGenCode(a.src.result.tokens.get()));
    const size_t entries = compiled().size();
    EXPECT_TRUE(c->EGenCode(a.src.result.tokens.get()));
    c->GenerateCodePhase2(nullptr);
    EXPECT_EQ(compiled().size(), entries) << "a class enters its functions once";

    void* o = c->EConstruct();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(FieldAt<int32_t>(o, mark), 1);
    StructDeref(o);
    int token = 0;
    void* o2 = c->EConstruct("EdB", &token);
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(FieldAt<int32_t>(o2, mark), 2);
    EXPECT_EQ(FieldAt<void*>(o2, held), &token);
    FieldAt<void*>(o2, held);
    // The field points at a local int, not at an object, so it is cleared before the release and
    // nothing can follow it.
    std::memset(static_cast<char*>(o2) + held, 0, sizeof(void*));
    StructDeref(o2);
    EXPECT_EQ(c->EConstruct("NoSuchClass", &token), nullptr);

    c->ECall("Two", reinterpret_cast<void*>(11), reinterpret_cast<void*>(22));
    EXPECT_EQ(gA, 11);
    EXPECT_EQ(gB, 22);
    c->ECall("Num", reinterpret_cast<void*>(33), 44);
    EXPECT_EQ(gA, 33);
    // Num takes an int but its body stores the whole 64-bit register, so only the low 32 bits are
    // compared.
    EXPECT_EQ(static_cast<int32_t>(gB), 44);
    gA = gB = 0;
    // A field or a missing name calls nothing.
    c->ECall("held", reinterpret_cast<void*>(1), reinterpret_cast<void*>(2));
    c->ECall("nothing", reinterpret_cast<void*>(1), 2);
    EXPECT_EQ(gA, 0);
    EXPECT_EQ(gB, 0);
}
