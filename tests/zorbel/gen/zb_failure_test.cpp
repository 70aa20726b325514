// Run-time failures of generated code stop the script, not the process: a
// log line, a null result from the trapped call, and the trap stack as
// before. Hand-built code stands in for statements.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "zorbel/zbTypes.h"
#include "zorbel/gen/zbGenTest.h"

using namespace zbgentest;

namespace {

// A class with one static method per fixture, its body given as code.
struct Fixture {
    // Declared before a, so it is constructed first and destroyed last; the analysed class exists
    // only while the generator does.
    Generator gen;
    Analysed a;
    explicit Fixture(const std::string& name)
        : a("class " + name + " { static IntPtr Run() { return null; } static void Helper() { } }\n") {}
    // Looks the method up by class name, so cls must be the name the fixture was constructed with.
    FunctionDef* Run(const char* cls) { return Method(a.Class(cls), "Run"); }
};

int gDepth = 0;
int gMaxDepth = 0;
FunctionDef* gNest = nullptr;

// Half of a mutual recursion: the generated body of gNest calls Nest, and Nest calls gNest through
// ZBCall. It ends when ZBCall refuses to go deeper and returns, after which each level undoes its
// own increment; gMaxDepth keeps the peak.
void Nest() {
    ++gDepth;
    if (gDepth > gMaxDepth)
        gMaxDepth = gDepth;
    ZBCall(gNest);
    --gDepth;
}

void* gBroken = nullptr;
void Broken(void* self) {
    // Stored before the failure, because control does not come back here and the test needs the
    // pointer to free the object.
    gBroken = self;
    jit_fail("destructor broke");
}

}  // namespace

TEST(ZbGenFailure, ArithmeticStopsTheScript) {
    struct Row {
        // Serves as both the class name and the trace label, so each row compiles a class of its
        // own.
        const char* name;
        int64_t left, right;
        const char* message;
    };
    // MIR_DIVS is a signed 32-bit division. INT_MIN / -1 would be 2147483648, one more than
    // INT_MAX, so it has no representable quotient, just as 7 / 0 has none.
    const Row rows[] = {
        {"FDivZero", 7, 0, "fail: integer division by zero"},
        {"FDivMin", INT_MIN, -1, "fail: integer overflow in division"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f(r.name);
        ASSERT_TRUE(f.a.ok) << f.a.src.Report();
        // Static, so the body lambda can read them without a capture. They are assigned afresh for
        // each row before its code is generated, which is when the values become constants in the
        // code.
        static int64_t left, right;
        left = r.left;
        right = r.right;
        SetBody(f.Run(r.name), [](GenInfo& g) {
            const int x = g.GetTmpReg(MIR_T_I64, "x", false), y = g.GetTmpReg(MIR_T_I64, "y", false);
            g.Emit(MIR_MOV, g.Reg(x), g.Int(left));
            g.Emit(MIR_MOV, g.Reg(y), g.Int(right));
            g.Emit(MIR_DIVS, g.Reg(x), g.Reg(x), g.Reg(y));
            Ret(g, g.Reg(x));
        });
        ASSERT_TRUE(f.a.Generate(r.name));
        CapturedLog log;
        EXPECT_EQ(ZBCall(f.Run(r.name)), nullptr);
        EXPECT_TRUE(log.Contains(r.message)) << log.Text();
        // -1 means no trap is active: the failed call has removed its own entry.
        EXPECT_EQ(executionContextIndex, -1);
    }
}

TEST(ZbGenFailure, ArrayCountsOutOfRangeStopBeforeAllocating) {
    struct Row {
        const char* name;
        int64_t count;
    };
    // The huge count fits an int, but its byte size does not: 2^28 elements of 8 bytes are 2^31
    // bytes, one more than INT_MAX. The two negative counts cover the nearest and the farthest
    // value below zero.
    const Row rows[] = {{"FArrNeg", -1}, {"FArrHuge", int64_t(1) << 28}, {"FArrMin", INT_MIN}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f(r.name);
        ASSERT_TRUE(f.a.ok) << f.a.src.Report();
        static int64_t count;
        count = r.count;
        VariablesStack stack;
        static ClassDef* arrayOfLong;
        arrayOfLong = InstantiateArrayType(type_long, &stack);
        ASSERT_NE(arrayOfLong, nullptr);
        SetBody(f.Run(r.name), [](GenInfo& g) {
            OperandNode n(type_int, [](GenInfo& h) { return h.Int(count); });
            std::vector<INode*> args{&n};
            std::vector<std::pair<short, INode*>> none;
            // The temporary scope stands for one statement: the new array's pending release is
            // emitted when it closes.
            g.TmpScopeIn();
            arrayOfLong->Construct2(g, args, none, -1, false, nullptr);
            g.TmpScopeOut();
            // The body gives 0 even when it completes, so the null result alone does not show a
            // stop; the logged range check does.
            Ret(g, g.Int(0));
        });
        ASSERT_TRUE(f.a.Generate(r.name));
        CapturedLog log;
        EXPECT_EQ(ZBCall(f.Run(r.name)), nullptr);
        EXPECT_TRUE(log.Contains("rangecheck fail")) << log.Text();
    }
}

TEST(ZbGenFailure, ArraysAreBuilt) {
    Fixture f("FArrOk");
    ASSERT_TRUE(f.a.ok) << f.a.src.Report();
    VariablesStack stack;
    static ClassDef* array;
    static int64_t count;
    for (const bpType* element : {&type_int, &type_string}) {
        array = InstantiateArrayType(*element, &stack);
        ASSERT_NE(array, nullptr);
        for (int64_t n : {0, 3}) {
            count = n;
            FunctionDef* run = Method(f.a.Class("FArrOk"), "Run");
            // One class is generated four times, for two element types with two counts each. The
            // entries, code items and progress flags of the previous round are cleared here and
            // below, so that Generate builds Run again with the current array type and count.
            run->generatedCode = nullptr;
            run->entry = nullptr;
            f.a.Class("FArrOk")->codeStarted = false;
            f.a.Class("FArrOk")->phaseTwoCodeDone = false;
            for (FunctionDef* c : f.a.Class("FArrOk")->constructors->overloads)
                c->generatedCode = c->entry = nullptr;
            for (FunctionDef* m : f.a.Class("FArrOk")->methods)
                m->generatedCode = m->entry = nullptr;
            f.a.Class("FArrOk")->destructor->generatedCode = f.a.Class("FArrOk")->destructor->entry = nullptr;
            SetBody(run, [](GenInfo& g) {
                OperandNode c(type_int, [](GenInfo& h) { return h.Int(count); });
                std::vector<INode*> args{&c};
                std::vector<std::pair<short, INode*>> none;
                array->Construct2(g, args, none, -1, false, nullptr);
                // The caller takes the new array's reference.
                const MIR_op_t made = g.result;
                // The array is fresh, so this takes over its pending release instead of adding a
                // count. The caller then holds the single reference checked below.
                g.IncRef(made, false);
                Ret(g, made);
            });
            ASSERT_TRUE(f.a.Generate("FArrOk"));
            void* a = ZBCall(run);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(AsStruct(a)->count, 1u);
            // The element count is a 64-bit value at offset 16, and elements start at 24. Strings
            // take 24 bytes and ints 4, so element 2 lies at 72 or at 32.
            EXPECT_EQ(FieldAt<int64_t>(a, 16), n);
            for (int64_t i = 0; i < n; ++i) {
                if (element->kind == bpString) {
                    auto* s = reinterpret_cast<zb_string*>(static_cast<char*>(a) + 24 + 24 * i);
                    EXPECT_EQ(s->data, nullptr);  // made empty by its constructor
                    EXPECT_EQ(s->size, 0u);
                } else {
                    EXPECT_EQ(FieldAt<int32_t>(a, static_cast<int>(24 + 4 * i)), 0);
                }
            }
            zbFreeObject(a);
        }
    }
}

TEST(ZbGenFailure, ReferenceOverflowStopsTheScript) {
    Generator gen;
    Analysed a("class FRef { static void Inc(IntPtr o, IntPtr unused) { } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    FunctionDef* inc = Method(a.Class("FRef"), "Inc");
    SetBody(inc, [](GenInfo& g) { g.IncRef(g.Reg(g.argRegs[0]), false); });
    ASSERT_TRUE(a.Generate("FRef"));
    void* o = ZBConstruct(FirstCtor(a.Class("FRef")), 0, nullptr);
    ASSERT_NE(o, nullptr);
    // Fills the strong part of the count directly instead of making that many references. A weak
    // reference counts 0x10000, so one more strong increment would carry and read as a weak
    // reference with no strong ones.
    AsStruct(o)->count = kStrongMask;
    {
        CapturedLog log;
        ZBCall(inc, o, nullptr);
        EXPECT_TRUE(log.Contains("fail: script object has too many references")) << log.Text();
    }
    EXPECT_EQ(AsStruct(o)->count, kStrongMask);  // nothing carried into the weak count
    // The native path stops the script the same way.
    {
        CapturedLog log;
        static void* object;
        // The address is built into the generated code as a constant, so o must stay alive until
        // that code has run.
        object = o;
        Analysed b("class FRefN { static IntPtr Run() { return null; } }\n");
        ASSERT_TRUE(b.ok);
        SetBody(Method(b.Class("FRefN"), "Run"), [](GenInfo& g) {
            g.CallProtoP(g.GetNamedFunc("StructRef", reinterpret_cast<void*>(&StructRef)),
                         g.Int(reinterpret_cast<int64_t>(object)));
            Ret(g, g.Int(0));
        });
        ASSERT_TRUE(b.Generate("FRefN"));
        EXPECT_EQ(ZBCall(Method(b.Class("FRefN"), "Run")), nullptr);
        EXPECT_TRUE(log.Contains("fail: script object has too many references")) << log.Text();
    }
    // Puts back the one reference the test really holds, so that the release below is the last one
    // and frees the object.
    AsStruct(o)->count = 1;
    StructDeref(o);
}

TEST(ZbGenFailure, EndlessRecursionStopsTheScript) {
    Fixture f("FRec");
    ASSERT_TRUE(f.a.ok) << f.a.src.Report();
    static FunctionDef* run;
    run = f.Run("FRec");
    SetBody(run, [](GenInfo& g) {
        const int r = g.GetTmpReg(MIR_T_I64, "r", false);
        // Operands follow the kit's call order: prototype, callee, result. The prototype is left
        // undefined and the function type is passed to g.Call instead. The callee is Run itself,
        // called directly and not through ZBCall, so the recursion uses up machine stack and not
        // trap entries.
        std::vector<MIR_op_t> ops{MIR_op_t{}, g.GetFuncNode(run), g.Reg(r)};
        ops[0].mode = MIR_OP_UNDEF;
        g.Call(run->functionType, ops);
        Ret(g, g.Reg(r));
    });
    ASSERT_TRUE(f.a.Generate("FRec"));
    CapturedLog log;
    EXPECT_EQ(ZBCall(run), nullptr);
    EXPECT_TRUE(log.Contains("fail: stack overflow")) << log.Text().substr(0, 500);
    // The stack text stays bounded.
    const size_t frames = Count(log.Text(), "FRec::Run+");
    EXPECT_GT(frames, 0u);
    // Each frame of Run prints its name once, so counting the name counts the frames listed,
    // however deep the recursion went.
    EXPECT_LE(frames, kZbStackTextFrames);
    EXPECT_EQ(executionContextIndex, -1);
}

// A kit error refuses the whole batch: logged, no entries, calls give null.
TEST(ZbGenFailure, KitErrorRefusesTheBatch) {
    Fixture f("FKit");
    ASSERT_TRUE(f.a.ok) << f.a.src.Report();
    SetBody(f.Run("FKit"), [](GenInfo& g) {
        MIR_op_t one = g.Int(1);
        g.Append(MIR_new_insn_arr(g.ctx, MIR_ADD, 1, &one));  // an add needs three operands
        Ret(g, g.Int(0));
    });
    // Opened before Generate, since both the generation error and the later refused call are
    // looked for in this log.
    CapturedLog log;
    EXPECT_FALSE(f.a.Generate("FKit"));
    EXPECT_TRUE(log.Contains("code generation of FKit::")) << log.Text();
    // Covers Helper as well, whose own body is valid: one bad function leaves the whole class
    // without entries.
    for (FunctionDef* m : f.a.Class("FKit")->methods)
        EXPECT_EQ(m->entry, nullptr);
    EXPECT_EQ(FirstCtor(f.a.Class("FKit"))->wrapperEntry, nullptr);
    EXPECT_EQ(ZBCall(f.Run("FKit")), nullptr);
    EXPECT_TRUE(log.Contains("has no code")) << log.Text();
    EXPECT_EQ(ZBConstruct(FirstCtor(f.a.Class("FKit")), 0, nullptr), nullptr);
    // The next batch is not affected.
    Fixture next("FKitAfter");
    ASSERT_TRUE(next.a.Generate("FKitAfter"));
    void* o = ZBConstruct(FirstCtor(next.a.Class("FKitAfter")), 0, nullptr);
    ASSERT_NE(o, nullptr);
    StructDeref(o);
}

TEST(ZbGenTrap, NativeFailingInADestructor) {
    Generator gen;
    Analysed a("class FDtor { ~FDtor { } static IntPtr Run() { return null; } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    static ClassDef* cls;
    cls = a.Class("FDtor");
    SetBody(cls->destructor, [](GenInfo& g) {
        // Passes the receiver on, so Broken can record which object was being destroyed.
        g.CallProtoP(g.GetNamedFunc("Broken", reinterpret_cast<void*>(&Broken)), g.Reg(g.argRegs[0]));
    });
    SetBody(Method(cls, "Run"), [](GenInfo& g) {
        std::vector<INode*> none;
        std::vector<std::pair<short, INode*>> named;
        g.TmpScopeIn();
        cls->Construct2(g, none, named, -1, false, nullptr);
        g.TmpScopeOut();  // releases the new object: its destructor fails
        // Not reached when the destructor fails. Returning 1 makes a completed run differ from the
        // null of a stopped one.
        Ret(g, g.Int(1));
    });
    ASSERT_TRUE(a.Generate("FDtor"));
    CapturedLog log;
    EXPECT_EQ(ZBCall(Method(cls, "Run")), nullptr);
    const std::string text = log.Text();
    EXPECT_NE(text.find("fail: destructor broke"), std::string::npos) << text;
    EXPECT_NE(text.find("FDtor::"), std::string::npos) << text;
    EXPECT_NE(text.find(" line "), std::string::npos) << text;
    EXPECT_EQ(executionContextIndex, -1);
    // A failure abandons what it was doing: the object stays, unfreed.
    ASSERT_NE(gBroken, nullptr);
    zbFreeObject(gBroken);
}

TEST(ZbGenTrap, TenNestedTrapsAndNoMore) {
    Fixture f("FNest");
    ASSERT_TRUE(f.a.ok) << f.a.src.Report();
    gNest = f.Run("FNest");
    SetBody(gNest, [](GenInfo& g) {
        // A call without result or arguments has just two operands, the prototype and the callee.
        MIR_op_t ops[2] = {g.GetProto(MIR_T_UNDEF, 0, nullptr, false),
                           g.GetNamedFunc("Nest", reinterpret_cast<void*>(&Nest))};
        g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 2, ops));
        Ret(g, g.Int(1));
    });
    ASSERT_TRUE(f.a.Generate("FNest"));
    // These are globals, so a repeated run of the test would otherwise start from the old peak.
    gDepth = gMaxDepth = 0;
    CapturedLog log;
    // Only the innermost call is refused. Nest ignores that null and returns, so every outer level
    // finishes normally and the first call still gives 1.
    EXPECT_NE(ZBCall(gNest), nullptr);
    // The test's own ZBCall takes the first trap and leads to depth 1, the call made there takes
    // the second and leads to depth 2, and so on. The peak therefore equals the number of traps
    // available.
    EXPECT_EQ(gMaxDepth, kZbTrapDepth);
    EXPECT_TRUE(log.Contains("script call refused")) << log.Text();
    EXPECT_EQ(executionContextIndex, -1);
}
