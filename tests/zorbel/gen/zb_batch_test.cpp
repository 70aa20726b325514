// Generation batches and modules, imports, static blocks, and the small
// runtime natives.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/gen/zbGenTest.h"

using namespace zbgentest;

namespace {

// Tells which native the generated call reached: 1 for First, 2 for Second, 0 when neither ran.
int gWhich = 0;
void First() { gWhich = 1; }
void Second() { gWhich = 2; }

// Init comes before Set so that Set never works on uninitialised storage. The caller owns the
// result and releases it with zb_string::CleanUp.
zb_string Text(const char* s) {
    zb_string z;
    zb_string::Init(&z);
    z.Set(s);
    return z;
}

}  // namespace

// Module numbers are compared with the one read at the start, so the test does not depend on how
// much was generated earlier in the process.
TEST(ZbGenBatch, ModulesAndTheFunctionList) {
    Generator gen;
    // A job with nothing to generate leaves the module open under its number.
    const int before = ZbGenModuleNumber();
    {
        ZorbelGen2 empty;
        EXPECT_TRUE(empty.Compile());
    }
    EXPECT_EQ(ZbGenModuleNumber(), before);
    // Analysed leaves both classes ungenerated, so the batch can be driven by hand in order: phase
    // 1, Compile, FillTables, phase 2.
    Analysed a("class BtA { }\nclass BtB { }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    // A class constructor is listed twice: its body, then its construct wrapper.
    ZorbelGen2 batch(a.src.result.tokens.get());
    ClassDef* c = a.Class("BtA");
    FunctionDef* ctor = FirstCtor(c);
    c->GenerateCodePhase1(&batch);
    int listed = 0;
    // Counts by node: body and wrapper share one FunctionDef, so the same pointer turns up twice.
    for (FunctionDef* f : batch.functions)
        listed += f == ctor;
    EXPECT_EQ(listed, 2);
    ASSERT_TRUE(batch.Compile());
    batch.FillTables(c);
    // Each generated batch takes one module: BtA's moves the number to before + 1, BtB's to before
    // + 2.
    EXPECT_EQ(ZbGenModuleNumber(), before + 1);
    ASSERT_NE(ctor->entry, nullptr);
    ASSERT_NE(ctor->wrapperEntry, nullptr);
    EXPECT_NE(ctor->entry, ctor->wrapperEntry);
    EXPECT_EQ(ctor->codeStart, ctor->entry);  // start and size describe the body
    ASSERT_TRUE(a.Generate("BtB"));
    EXPECT_EQ(ZbGenModuleNumber(), before + 2);
    // Compiled functions are listed once, sorted by code start.
    c->GenerateCodePhase2(&batch);
    // The constructor was listed twice in the batch but may have only one entry here, the one for
    // its body.
    size_t entries = 0;
    for (const ZbCompiledEntry& e : compiled())
        entries += e.node == ctor;
    EXPECT_EQ(entries, 1u);
    // The strict comparison also rules out two entries with the same start.
    for (size_t i = 1; i < compiled().size(); ++i)
        EXPECT_LT(compiled()[i - 1].start, compiled()[i].start);
}

// Entering an import twice keeps the later address; linking binds it.
TEST(ZbGenBatch, ImportEnteredTwice) {
    Generator gen;
    Analysed a("class BtImp { static IntPtr Run() { return null; } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    SetBody(Method(a.Class("BtImp"), "Run"), [](GenInfo& g) {
        // The returned operand is dropped; this call is only there to enter the name with First's
        // address before Second's replaces it.
        g.GetNamedFunc("BtWhich", reinterpret_cast<void*>(&First));
        // MIR_CALL takes the prototype and then the callee. First and Second have no arguments and
        // no result, so two operands are enough.
        MIR_op_t ops[2] = {g.GetProto(MIR_T_UNDEF, 0, nullptr, false),
                           g.GetNamedFunc("BtWhich", reinterpret_cast<void*>(&Second))};
        g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 2, ops));
        // The 1 comes back as a non-null pointer, which shows that the body ran to its end.
        Ret(g, g.Int(1));
    });
    ASSERT_TRUE(a.Generate("BtImp"));
    EXPECT_EQ(ZbResolveImport("BtWhich"), reinterpret_cast<void*>(&Second));
    gWhich = 0;
    EXPECT_NE(ZBCall(Method(a.Class("BtImp"), "Run")), nullptr);
    EXPECT_EQ(gWhich, 2);
}

// A static of a class compiled in an earlier module is reached through an
// import of its block; one of a class not compiled yet through a forward.
TEST(ZbGenBatch, StaticBlocks) {
    Generator gen;
    // Compiled as a source of its own, so that its static block already exists when BtLate is
    // generated.
    zbtest::Source early("class BtEarly { static int n; }\n");
    ASSERT_TRUE(early.Compile()) << early.Report();
    ClassDef* e = ClassNamed(early, "BtEarly");
    ASSERT_NE(e->staticBlock, nullptr);
    Analysed a("class BtLate { static int m; static IntPtr Run() { return null; } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    // These are static so that the body's lambda can use them without capturing; it fills in the
    // two kinds while BtLate is generated, not when Run is called.
    static VariableDef* earlyVar;
    static VariableDef* lateVar;
    static MIR_item_type_t earlyKind, lateKind;
    earlyVar = Field(e, "n");
    lateVar = Field(a.Class("BtLate"), "m");
    SetBody(Method(a.Class("BtLate"), "Run"), [](GenInfo& g) {
        // Finds the function's last instruction and returns the kind of item its second operand
        // refers to. It must be called straight after StaticAddress, before another instruction is
        // appended.
        auto kindOf = [&g]() {
            MIR_insn_t last = nullptr;
            for (MIR_insn_t i = MIR_first_insn(g.ctx, g.func); i; i = i->next)
                last = i;
            return last->ops[1].u.ref->item_type;
        };
        const MIR_op_t ea = g.StaticAddress(earlyVar);
        earlyKind = kindOf();
        // StaticAddress leaves the address in a register, used here as the base of a 32-bit store
        // at displacement 0.
        g.Emit(MIR_MOV, g.Mem(MIR_T_I32, 0, static_cast<int>(ea.u.reg)), g.Int(41));
        const MIR_op_t la = g.StaticAddress(lateVar);
        lateKind = kindOf();
        g.Emit(MIR_MOV, g.Mem(MIR_T_I32, 0, static_cast<int>(la.u.reg)), g.Int(42));
        Ret(g, g.Int(1));
    });
    ASSERT_TRUE(a.Generate("BtLate"));
    EXPECT_EQ(earlyKind, MIR_import_item);
    EXPECT_EQ(lateKind, MIR_forward_item);
    EXPECT_NE(ZBCall(Method(a.Class("BtLate"), "Run")), nullptr);
    // Reading 41 and 42 back through the variables' own addresses shows that both the import and
    // the forward were linked to the real storage.
    EXPECT_EQ(*static_cast<int32_t*>(earlyVar->staticAddress), 41);
    EXPECT_EQ(*static_cast<int32_t*>(lateVar->staticAddress), 42);
}

TEST(ZbGenNatives, HashCodes) {
    zb_string empty = Text(""), abc = Text("abc"), withZero = Text("ab");
    EXPECT_EQ(GetHashCodeS(empty), 0);
    EXPECT_EQ(GetHashCodeS(abc), -1241047205);
    // The hash stops at the first zero byte.
    withZero.Set(std::string_view("ab\0c", 4));
    zb_string ab = Text("ab");
    EXPECT_EQ(GetHashCodeS(withZero), GetHashCodeS(ab));
    EXPECT_EQ(GetHashCodeD(1.0), 0);
    EXPECT_EQ(GetHashCodeI(-7), -7);
    // 0x3F800000 is the IEEE 754 bit pattern of 1.0f.
    EXPECT_EQ(GetHashCodeF(1.0f), 0x3F800000);
    EXPECT_EQ(GetHashCodeL(0x123456789LL), 0x123456789LL);
    float pi = zb_Math::F_Pi();
    uint32_t bits;
    std::memcpy(&bits, &pi, sizeof bits);
    EXPECT_EQ(bits, 0x40490FDBu);
    for (zb_string* s : {&empty, &abc, &withZero, &ab})
        zb_string::CleanUp(s);
}

TEST(ZbGenNatives, Texts) {
    struct Row {
        const char* name;
        std::string expected;
        std::function<void(zb_string*)> make;
    };
    // Bytes are signed, so 200 becomes 200 - 256 = -56. The width in "%4d" pads "-5" with two
    // blanks to four characters.
    const Row rows[] = {
        {"byte 200", "-56", [](zb_string* r) { ByteToString(r, static_cast<int8_t>(200)); }},
        {"byte with format", "  -5",
         [](zb_string* r) {
             zb_string f = Text("%4d");
             ByteToString2(r, -5, f);
             zb_string::CleanUp(&f);
         }},
        {"byte in hex", "7f",
         [](zb_string* r) {
             zb_string f = Text("%x");
             ByteToString2(r, 127, f);
             zb_string::CleanUp(&f);
         }},
        {"pointer 255", "ff", [](zb_string* r) { zb_ptr_ToString(r, reinterpret_cast<void*>(255)); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        zb_string out;
        std::memset(&out, 0x5A, sizeof out);  // the result storage is raw
        r.make(&out);
        EXPECT_EQ(out.View(), r.expected);
        zb_string::CleanUp(&out);
    }
}

namespace {

// The format lives outside the native's frame, which a failure abandons.
zb_string gBadFormat;
// Returns 1 only if ByteToString2 comes back. A rejected format abandons this frame, and safe_exec
// gives 0 instead.
void* FormatWithBadFormat() {
    zb_string out;
    ByteToString2(&out, 1, gBadFormat);
    zb_string::CleanUp(&out);
    return reinterpret_cast<void*>(1);
}

}  // namespace

// A format other than one integer conversion stops the script.
TEST(ZbGenNatives, ByteFormatsAreChecked) {
    Generator gen;
    // A wrong conversion, two conversions, none, one that stores instead of printing, an excessive
    // width and a length modifier.
    for (const char* bad : {"%s", "%d %d", "no conversion", "%n", "%999999d", "%ld"}) {
        SCOPED_TRACE(bad);
        gBadFormat = Text(bad);
        CapturedLog log;
        EXPECT_EQ(safe_exec(reinterpret_cast<void*>(&FormatWithBadFormat)), 0u);
        EXPECT_TRUE(log.Contains(std::string("fail: invalid format ") + bad + " for type byte")) << log.Text();
        // Released in each round, because the next one assigns a new string over it.
        zb_string::CleanUp(&gBadFormat);
    }
    // An escaped percent sign is not a conversion, so this format still has exactly one and is
    // accepted.
    gBadFormat = Text("%%%d%%");
    EXPECT_EQ(safe_exec(reinterpret_cast<void*>(&FormatWithBadFormat)), 1u);
    zb_string::CleanUp(&gBadFormat);
}

namespace {

// The -1 defaults differ from every value the test expects, so a 0 found here was really passed by
// the native.
struct PushedEvent {
    int32_t type = -1, x = -1, y = -1, first = -1, second = -1;
} gPushed;

bool RecordEvent(int32_t type, const wxPoint& p, int32_t first, int32_t second) {
    gPushed = {type, p.x, p.y, first, second};
    return true;
}

}  // namespace

TEST(ZbGenNatives, EventsAndClock) {
    {
        CapturedLog log;
        // Without a handler the native returns false and logs the reason.
        gZbCreateEvent = nullptr;
        EXPECT_FALSE(CreateEvent2(static_cast<zbe_CreateEventType>(1)));
        EXPECT_TRUE(log.Contains("Event can't be pushed: ")) << log.Text();
    }
    gZbCreateEvent = RecordEvent;
    // CreateEvent2 is given only a type; the handler receives zeros for the point and both
    // numbers.
    EXPECT_TRUE(CreateEvent2(static_cast<zbe_CreateEventType>(3)));
    EXPECT_EQ(gPushed.type, 3);
    EXPECT_EQ(gPushed.x, 0);
    EXPECT_EQ(gPushed.y, 0);
    EXPECT_EQ(gPushed.first, 0);
    EXPECT_EQ(gPushed.second, 0);
    EXPECT_TRUE(CreateEvent0(static_cast<zbe_CreateEventType>(2), wxPoint(4, 5), 6, 7));
    EXPECT_EQ(gPushed.x, 4);
    EXPECT_EQ(gPushed.second, 7);
    gZbCreateEvent = nullptr;
    // The clock starts at the first call.
    const float first = zb_gettime();
    EXPECT_GE(first, 0.0f);
    // Holds only if nothing in this process called zb_gettime a second or more before.
    EXPECT_LT(first, 1.0f);
    // The two base-class constructors write their header.
    Struct a{nullptr, 99}, p{nullptr, 99};
    // Both headers start with a null table and a count of 99, so the checks cannot pass on
    // leftovers. The expected counts differ: 0 for the audio source, 1 for the editor plugin.
    EXPECT_EQ(ConstructAudioSource(&a), &a);
    EXPECT_EQ(a.vtable, ZbAudioSourceTable());
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(ConstructEditorPlugin(&p), &p);
    EXPECT_EQ(p.vtable, ZbEditorPluginTable());
    EXPECT_EQ(p.count, 1u);
}
