// Function setup, names, prototypes, registers, frame slots, scopes and
// reference counting, seen in the instructions the generator emits.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zorbel/gen/zbGenTest.h"

using namespace zbgentest;

namespace {

// A hand-made function definition of the given type.
struct Fn {
    FunctionDef def;
    Fn(BlockParamType kind, std::vector<bpType> args, std::vector<const char*> names = {}, bool isStatic = true) {
        def.functionType.kind = kind;
        def.functionType.templateArgs = std::move(args);
        def.isStatic = isStatic;
        def.name = TypeLookup("Fn");
        for (const char* n : names)
            def.params.push_back(new bpParam(TypeLookup(n), type_int));
    }
};

std::vector<MIR_insn_t> Insns(GenInfo& g) {
    std::vector<MIR_insn_t> out;
    for (MIR_insn_t i = MIR_first_insn(g.ctx, g.func); i; i = i->next)
        out.push_back(i);
    return out;
}

int Count(GenInfo& g, MIR_insn_code_t code) {
    int n = 0;
    for (MIR_insn_t i : Insns(g))
        n += i->code == code;
    return n;
}

// Calls whose callee is the import of that name.
int CallsOf(GenInfo& g, const char* name) {
    int n = 0;
    for (MIR_insn_t i : Insns(g))
        if (i->code == MIR_CALL && i->nops >= 2 && i->ops[1].mode == MIR_OP_REF &&
            std::string(MIR_item_name(g.ctx, i->ops[1].u.ref)) == name)
            ++n;
    return n;
}

std::string ProtoName(MIR_op_t op) { return op.mode == MIR_OP_REF ? MIR_item_name(ZbGenContext(), op.u.ref) : ""; }

std::unique_ptr<Fn> Make(BlockParamType kind, std::vector<bpType> args, std::vector<const char*> names = {},
                         bool isStatic = true) {
    return std::make_unique<Fn>(kind, std::move(args), std::move(names), isStatic);
}

// Finishes a scratch function and compiles its batch so the module stays whole.
void Finish(ZorbelGen2& batch, GenInfo& g) {
    const bpType& r = g.returnType;
    if (r.kind == bpNil || (r.IsStackType() && !r.isRef))
        g.Append(MIR_new_ret_insn(g.ctx, 0));
    else if (r.kind == bpFloat && !r.isRef)
        g.Append(MIR_new_ret_insn(g.ctx, 1, MIR_new_float_op(g.ctx, 0.0f)));
    else if (r.kind == bpDouble && !r.isRef)
        g.Append(MIR_new_ret_insn(g.ctx, 1, MIR_new_double_op(g.ctx, 0.0)));
    else
        g.Append(MIR_new_ret_insn(g.ctx, 1, g.Int(0)));
    MIR_finish_func(g.ctx);
    batch.Compile();
}

}  // namespace

TEST(ZbGenSetup, FunctionSignatures) {
    Generator gen;
    const bpType obj(pnObject, false);
    struct Row {
        const char* name;
        std::unique_ptr<Fn> fn;
        bool wrapper;
        std::string proto;
        std::vector<std::string> params;
    };
    std::vector<Row> rows;
    rows.push_back({"static (int, float) int",
                    Make(bpFuncPtr, {type_int, type_float, type_int}, {"a", "b"}),
                    false,
                    "protoiif",
                    {"a", "b"}});
    rows.push_back({"method returning string",
                    Make(bpMemFuncPtr, {obj, type_string}, {"this"}, false),
                    false,
                    "proto_pp",
                    {"stackret", "thisArg"}});
    rows.push_back({"ref int parameter", Make(bpFuncPtr, {type_int.Ref(), bpType()}, {"r"}), false, "proto_l", {"r"}});
    rows.push_back({"no template arguments", Make(bpFuncPtr, {}), false, "proto_", {}});
    rows.push_back({"wrapper drops the receiver",
                    Make(bpMemFuncPtr, {obj, type_int, obj}, {"this", "n"}, false),
                    true,
                    "protopi",
                    {"n"}});
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        ZorbelGen2 batch;
        GenInfo g;
        batch.InitFunc(&r.fn->def, r.fn->def.functionType, g, r.wrapper);
        ASSERT_NE(g.func, nullptr);
        MIR_item_t proto = r.wrapper ? r.fn->def.mirWrapperProto : r.fn->def.mirProto;
        ASSERT_NE(proto, nullptr);
        EXPECT_EQ(MIR_item_name(g.ctx, proto), r.proto);
        std::vector<std::string> names;
        for (int i = 1; i <= g.regCount; ++i)
            names.push_back(MIR_reg_name(g.ctx, static_cast<MIR_reg_t>(i), g.func->u.func));
        EXPECT_EQ(names, r.params);
        if (r.wrapper) {
            EXPECT_NE(std::string(MIR_item_name(g.ctx, g.func)).find("ccp"), std::string::npos);
            EXPECT_EQ(
                std::string(MIR_item_name(g.ctx, g.func)).substr(std::string(MIR_item_name(g.ctx, g.func)).size() - 3),
                "ccp");
        }
        Finish(batch, g);
    }
}

TEST(ZbGenSetup, CallPrototypesAndTheirCache) {
    Generator gen;
    const bpType obj(pnObject, false);
    GenInfo g;
    // A call through the type of a method returning a string uses the stack-return form.
    EXPECT_EQ(ProtoName(g.GetProto(bpType(bpMemFuncPtr, obj, type_string))), "proto_pp_s");
    const MIR_type_t pl[2] = {MIR_T_P, MIR_T_I64};
    const MIR_type_t pil[3] = {MIR_T_P, MIR_T_I32, MIR_T_I64};
    EXPECT_EQ(ProtoName(g.GetProto(MIR_T_UNDEF, 2, pl, false)), "proto_pl");
    EXPECT_EQ(ProtoName(g.GetProto(MIR_T_P, 1, pl + 1, false)), "protopl");
    EXPECT_EQ(ProtoName(g.GetProto(MIR_T_UNDEF, 3, pil, false)), "proto_pil");
    // One prototype per process: a later module gets the same item.
    MIR_op_t before = g.GetProto(MIR_T_UNDEF, 2, pl, false);
    const int module = ZbGenModuleNumber();
    {
        Fn fn(bpFuncPtr, {bpType()});
        ZorbelGen2 batch;
        GenInfo h;
        batch.InitFunc(&fn.def, fn.def.functionType, h, false);
        Finish(batch, h);
    }
    EXPECT_EQ(ZbGenModuleNumber(), module + 1);
    MIR_op_t after = g.GetProto(MIR_T_UNDEF, 2, pl, false);
    EXPECT_EQ(before.u.ref, after.u.ref);
}

namespace {

std::vector<int>* gImportCalls = nullptr;
void ImportProbeOne(void*) { gImportCalls->push_back(1); }
void ImportProbeTwo(void*) { gImportCalls->push_back(2); }

}  // namespace

// An import asked for again under the same name with another address takes
// the later one, for every call of its module; a later module asking for the
// first address again gets that one, and the first module keeps its own.
TEST(ZbGenSetup, ImportsTakeTheLatestAddressOfTheirName) {
    Generator gen;
    Analysed a("class ImpA { static void One() { } static void Two() { } }\nclass ImpB { static void Three() { } }\n"
               "class ImpC { static void Four() { } }\nclass ImpD { static void Five() { } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    auto body = [](void (*probe)(void*)) {
        return [probe](GenInfo& g) {
            g.CallProtoP(g.GetNamedFunc("ImportProbe", reinterpret_cast<void*>(probe)), g.Int(0));
            g.CallProtoP(g.GetNamedFunc("ImportProbe", reinterpret_cast<void*>(probe)), g.Int(0));
        };
    };
    ClassDef* first = a.Class("ImpA");
    ClassDef* second = a.Class("ImpB");
    ASSERT_TRUE(first && second && first->methods.size() == 2 && second->methods.size() == 1);
    SetBody(first->methods[0], body(&ImportProbeOne));
    SetBody(first->methods[1], body(&ImportProbeTwo));
    SetBody(second->methods[0], body(&ImportProbeOne));
    // Modules one after another: the same name with the other address, then
    // with the address of the module before the last.
    ClassDef* third = a.Class("ImpC");
    ClassDef* fourth = a.Class("ImpD");
    ASSERT_TRUE(third && fourth && third->methods.size() == 1 && fourth->methods.size() == 1);
    SetBody(third->methods[0], body(&ImportProbeTwo));
    SetBody(fourth->methods[0], body(&ImportProbeOne));
    ASSERT_TRUE(a.Generate("ImpA"));
    ASSERT_TRUE(a.Generate("ImpB"));
    ASSERT_TRUE(a.Generate("ImpC"));
    ASSERT_TRUE(a.Generate("ImpD"));
    EXPECT_EQ(ZbResolveImport("ImportProbe"), reinterpret_cast<void*>(&ImportProbeOne));
    std::vector<int> calls;
    gImportCalls = &calls;
    ZBCall(first->methods[0]);
    ZBCall(first->methods[1]);
    ZBCall(second->methods[0]);
    ZBCall(third->methods[0]);
    ZBCall(fourth->methods[0]);
    gImportCalls = nullptr;
    EXPECT_EQ(calls, (std::vector<int>{2, 2, 2, 2, 1, 1, 2, 2, 1, 1}));
}

TEST(ZbGenSetup, RegisterPool) {
    Generator gen;
    Fn fn(bpFuncPtr, {bpType()});
    ZorbelGen2 batch;
    GenInfo g;
    batch.InitFunc(&fn.def, fn.def.functionType, g, false);
    g.TmpScopeIn();
    const int a = g.GetTmpReg(MIR_T_I64, "incref", false);
    const int b = g.GetTmpReg(MIR_T_I64, "x", false);
    EXPECT_EQ(b, a + 1);
    // A 64-bit temporary is named "r" and the counter whatever it was asked as;
    // a float one keeps its name.
    EXPECT_EQ(std::string(MIR_reg_name(g.ctx, static_cast<MIR_reg_t>(a), g.func->u.func)), "r0");
    const int f = g.GetTmpReg(MIR_T_F, "funcret", false);
    EXPECT_EQ(std::string(MIR_reg_name(g.ctx, static_cast<MIR_reg_t>(f), g.func->u.func)), "funcret2");
    g.TmpScopeOut();
    // Freed records are handed out again, first free first, before any new register.
    g.TmpScopeIn();
    EXPECT_EQ(g.GetTmpReg(MIR_T_I64, "y", false), a);
    EXPECT_EQ(g.GetTmpReg(MIR_T_I64, "y", false), b);
    EXPECT_EQ(g.GetTmpReg(MIR_T_I64, "y", false), f + 1);
    g.TmpScopeOut();
    Finish(batch, g);
}

TEST(ZbGenFrame, SlotsScopesAndReleases) {
    Generator gen;
    Fn fn(bpFuncPtr, {bpType()});
    ZorbelGen2 batch;
    GenInfo g;
    batch.InitFunc(&fn.def, fn.def.functionType, g, false);
    // No slot: no frame pointer and no alloca.
    EXPECT_EQ(Count(g, MIR_ALLOCA), 0);
    EXPECT_EQ(g.fpReg, -1);
    // Two string temporaries of consecutive statements share one 24-byte slot.
    for (int statement = 0; statement < 2; ++statement) {
        g.TmpScopeIn();
        MIR_op_t s = g.FunctionRetReg(type_string, -1, nullptr, false, false, false);
        EXPECT_EQ(s.mode, MIR_OP_REG);
        EXPECT_EQ(g.slots.back().offset, 0);
        g.TmpScopeOut();
    }
    EXPECT_EQ(g.frameSize, 24);
    EXPECT_EQ(Count(g, MIR_ALLOCA), 1);
    EXPECT_EQ(CallsOf(g, "string::CleanUp"), 2);
    // Take-over: a holder of a fresh object takes its pending release.
    g.TmpScopeIn();
    const bpType obj(pnObject, false);
    MIR_op_t o = g.FunctionRetReg(obj, -1, nullptr, false, false, false);
    ASSERT_EQ(g.releases.size(), 1u);
    const size_t before = Insns(g).size();
    g.IncRef(o, false);
    EXPECT_TRUE(g.releases.empty());
    EXPECT_EQ(Insns(g).size(), before);
    // Null needs no count.
    g.IncRef(g.Int(0), false);
    EXPECT_EQ(Insns(g).size(), before);
    g.TmpScopeOut();
    EXPECT_EQ(CallsOf(g, "StructDeref"), 0);
    // A string local: cleaned up at the end of its scope, and once on every return path.
    g.ScopeIn();
    g.FunctionRetReg(type_string, -1, "local", false, true, false);
    const int cleanUps = CallsOf(g, "string::CleanUp");
    g.Return();
    g.Return();
    EXPECT_EQ(CallsOf(g, "string::CleanUp"), cleanUps + 2);
    g.ScopeOut();
    EXPECT_EQ(CallsOf(g, "string::CleanUp"), cleanUps + 3);
    // Pending releases stay listed at a return: the paths after it release them too.
    g.TmpScopeIn();
    g.FunctionRetReg(obj, -1, nullptr, false, false, false);
    g.Return();
    EXPECT_EQ(g.releases.size(), 1u);
    g.TmpScopeOut();
    EXPECT_EQ(CallsOf(g, "StructDeref"), 2);
    // Slot sizes and offsets are whole 8-byte units.
    g.TmpScopeIn();
    g.Alloc(12, MIR_op_t{}, true);
    EXPECT_EQ(g.slots.back().size % 8, 0);
    EXPECT_EQ(g.slots.back().offset % 8, 0);
    g.TmpScopeOut();
    Finish(batch, g);
}

TEST(ZbGenFrame, ReleaseFunctions) {
    Generator gen;
    Fn fn(bpFuncPtr, {bpType()});
    ZorbelGen2 batch;
    GenInfo g;
    batch.InitFunc(&fn.def, fn.def.functionType, g, false);
    const bpType obj(pnObject, false);
    EXPECT_EQ(g.GetDeallocator(obj.Ref(), false, false).mode, MIR_OP_UNDEF);
    EXPECT_EQ(ProtoName(g.GetDeallocator(obj.Ref(), true, false)), "StructDeref");
    EXPECT_EQ(ProtoName(g.GetDeallocator(obj, false, true)), "StructWeakDeref");
    EXPECT_EQ(ProtoName(g.GetDeallocator(type_string, false, false)), "string::CleanUp");
    EXPECT_EQ(g.GetDeallocator(type_int, false, false).mode, MIR_OP_UNDEF);
    Finish(batch, g);
}

// Runs the inline increment on a live object: strong adds 1, weak 0x10000.
TEST(ZbGenFrame, InlineIncrement) {
    Generator gen;
    Analysed a("class IncHost { static void Strong(IntPtr o) { } static void Weak(IntPtr o) { } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* c = a.Class("IncHost");
    SetBody(Method(c, "Strong"), [](GenInfo& g) { g.IncRef(g.Reg(g.argRegs[0]), false); });
    SetBody(Method(c, "Weak"), [](GenInfo& g) { g.IncRef(g.Reg(g.argRegs[0]), true); });
    ASSERT_TRUE(a.Generate("IncHost"));
    void* o = ZBConstruct(FirstCtor(c), 0, nullptr);
    ASSERT_NE(o, nullptr);
    reinterpret_cast<void (*)(void*)>(Method(c, "Strong")->entry)(o);
    EXPECT_EQ(AsStruct(o)->count, 2u);
    reinterpret_cast<void (*)(void*)>(Method(c, "Weak")->entry)(o);
    EXPECT_EQ(AsStruct(o)->count, 2u + kWeakUnit);
    reinterpret_cast<void (*)(void*)>(Method(c, "Strong")->entry)(nullptr);  // null is skipped
    StructDeref(o);
    StructWeakDeref(o);
    StructDeref(o);
}

// What the special members and plain methods look like in the kit's code.
TEST(ZbGenBodies, ShapesOfGeneratedFunctions) {
    Generator gen;
    Analysed a("class QShape { void M() { } }\nstruct QPlain { int a; }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ASSERT_TRUE(a.Generate("QShape"));
    ASSERT_TRUE(a.Generate("QPlain"));
    MIR_context_t ctx = ZbGenContext();
    auto insns = [ctx](MIR_item_t item) {
        std::vector<MIR_insn_t> out;
        for (MIR_insn_t i = MIR_first_insn(ctx, item); i; i = i->next)
            out.push_back(i);
        return out;
    };
    // A method without body code and without result is a single ret.
    std::vector<MIR_insn_t> m = insns(Method(a.Class("QShape"), "M")->mirItem);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]->code, MIR_RET);
    EXPECT_EQ(m[0]->nops, 0u);
    // A class constructor returns its receiver and has a construct wrapper.
    FunctionDef* ctor = FirstCtor(a.Class("QShape"));
    std::vector<MIR_insn_t> c = insns(ctor->mirItem);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back()->code, MIR_RET);
    ASSERT_EQ(c.back()->nops, 1u);
    EXPECT_EQ(c.back()->ops[0].mode, MIR_OP_REG);
    EXPECT_NE(ctor->mirWrapper, nullptr);
    // A struct constructor returns nothing and has none.
    FunctionDef* sctor = FirstCtor(a.Class("QPlain"));
    std::vector<MIR_insn_t> s = insns(sctor->mirItem);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back()->nops, 0u);
    EXPECT_EQ(sctor->mirWrapper, nullptr);
    EXPECT_EQ(sctor->wrapperEntry, nullptr);
}

namespace {

std::vector<std::string>* gOrder = nullptr;
void OrderBase(void*) { gOrder->push_back("base"); }
void OrderDerived(void*) { gOrder->push_back("derived"); }

}  // namespace

TEST(ZbGenConstruction, EdgeCases) {
    Generator gen;
    Analysed a("class PBase { }\nclass PDer : PBase { }\nstruct PText { string s; }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    std::vector<std::string> order;
    gOrder = &order;
    SetBody(FirstCtor(a.Class("PBase")), [](GenInfo& g) {
        g.CallProtoP(g.GetNamedFunc("OrderBase", reinterpret_cast<void*>(&OrderBase)), g.Int(0));
    });
    SetBody(FirstCtor(a.Class("PDer")), [](GenInfo& g) {
        g.CallProtoP(g.GetNamedFunc("OrderDerived", reinterpret_cast<void*>(&OrderDerived)), g.Int(0));
    });
    ASSERT_TRUE(a.Generate("PDer"));
    // The base constructor runs first, on the same object: no allocation and
    // no pending release in the derived constructor.
    FunctionDef* ctor = FirstCtor(a.Class("PDer"));
    GenInfo probe;
    probe.func = ctor->mirItem;
    EXPECT_EQ(CallsOf(probe, "operator new"), 0);
    EXPECT_EQ(CallsOf(probe, "StructDeref"), 0);
    void* o = ZBConstruct(ctor, 0, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"base", "derived"}));
    EXPECT_EQ(AsStruct(o)->vtable, a.Class("PDer")->vtables[0]);
    EXPECT_EQ(AsStruct(o)->count, 1u);
    StructDeref(o);
    gOrder = nullptr;

    // A new struct lives in a frame slot cleaned up at the end of the statement.
    ASSERT_TRUE(a.Generate("PText"));
    {
        Fn fn(bpFuncPtr, {bpType()});
        ZorbelGen2 batch;
        GenInfo g;
        batch.InitFunc(&fn.def, fn.def.functionType, g, false);
        std::vector<INode*> none;
        std::vector<std::pair<short, INode*>> named;
        g.TmpScopeIn();
        a.Class("PText")->Construct2(g, none, named, -1, false, nullptr);
        EXPECT_EQ(g.slots.size(), 1u);
        EXPECT_EQ(g.frameSize, 24);
        const size_t calls = static_cast<size_t>(Count(g, MIR_CALL));
        g.TmpScopeOut();
        EXPECT_EQ(static_cast<size_t>(Count(g, MIR_CALL)), calls + 1);  // its clean-up
        EXPECT_TRUE(g.slots.empty());
        Finish(batch, g);
    }

    // A built-in value constructor that is an instruction code is one instruction.
    {
        ClassDef floats;
        auto* init = new FunctionDef(TypeLookup("Init"), reinterpret_cast<void*>(static_cast<uintptr_t>(MIR_I2F)),
                                     type_float, type_int);
        floats.constructors = new OverloadNode(init, true);
        Fn fn(bpFuncPtr, {bpType()});
        ZorbelGen2 batch;
        GenInfo g;
        batch.InitFunc(&fn.def, fn.def.functionType, g, false);
        OperandNode five(type_int, [](GenInfo& h) { return h.Int(5); });
        std::vector<INode*> args{&five};
        std::vector<std::pair<short, INode*>> named;
        const size_t before = Insns(g).size();
        floats.Construct2(g, args, named, -1, false, nullptr);
        ASSERT_EQ(Insns(g).size(), before + 1);
        EXPECT_EQ(Insns(g).back()->code, MIR_I2F);
        EXPECT_TRUE(g.owned);
        Finish(batch, g);
    }
}

namespace {

// Records the type each argument is wanted as.
class WantedNode : public INode {
public:
    std::vector<BlockParamType>* seen;
    bpType* type;
    WantedNode(std::vector<BlockParamType>* s, bpType* t) : INode(nkIntNode), seen(s), type(t) {}
    bpType* GetType() override { return type; }
    bool Gen2(GenInfo& g, bpType* wanted, MIR_insn*, MIR_insn*, int) override {
        seen->push_back(wanted ? wanted->kind : bpNil);
        g.result = wanted && wanted->kind == bpFloat ? MIR_new_float_op(g.ctx, 1.0f) : g.Int(1);
        return false;
    }
};

}  // namespace

// Each constructor argument is wanted as its own parameter's type (the
// receiver comes first in the constructor's type).
TEST(ZbGenConstruction, ArgumentsAreWantedAsTheirParameters) {
    Generator gen;
    Analysed a("class WArgs { WArgs(float f, long l) { } }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* c = a.Class("WArgs");
    ASSERT_TRUE(a.Generate("WArgs"));
    std::vector<BlockParamType> seen;
    WantedNode first(&seen, &type_float), second(&seen, &type_long);
    Fn fn(bpFuncPtr, {bpType()});
    ZorbelGen2 batch;
    GenInfo g;
    batch.InitFunc(&fn.def, fn.def.functionType, g, false);
    std::vector<INode*> args{&first, &second};
    std::vector<std::pair<short, INode*>> named;
    g.TmpScopeIn();
    FunctionDef* ctor = FirstCtor(c);
    ASSERT_EQ(ctor->functionType.templateArgs.size(), 4u);
    c->Construct2(g, args, named, -1, false, nullptr);
    g.TmpScopeOut();
    EXPECT_EQ(seen, (std::vector<BlockParamType>{bpFloat, bpLong}));
    EXPECT_EQ(CallsOf(g, "operator new"), 1);  // allocated here
    EXPECT_EQ(CallsOf(g, "StructDeref"), 1);   // and released at the end of the statement
    Finish(batch, g);
}
