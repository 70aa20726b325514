// The JIT kit: hand-built functions translated to machine code and checked
// against the same computations in C++.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mir/mir.h"
#include "platform/mir/mirinternal.h"

namespace {

// The error and trap functions carry no user data, so the kit under test is
// reached through this pointer.
struct Kit;
Kit* gKit = nullptr;

struct Kit {
    MIR_context_t ctx;
    std::vector<std::string> errors;
    std::vector<std::string> traps;
    jmp_buf* trapJump = nullptr;

    Kit() {
        ctx = MIR_init();
        gKit = this;
        MIR_set_error_func(ctx, [](MIR_error_type_t, const char* m) { gKit->errors.push_back(m); });
        MIR_set_trap_func(ctx, [](const char* m) {
            gKit->traps.push_back(m);
            if (gKit->trapJump)
                longjmp(*gKit->trapJump, 1);
        });
    }
    ~Kit() {
        MIR_finish(ctx);
        gKit = nullptr;
    }

    MIR_op_t r(MIR_reg_t reg) { return MIR_new_reg_op(ctx, reg); }
    MIR_op_t i(int64_t v) { return MIR_new_int_op(ctx, v); }
    MIR_op_t f(float v) { return MIR_new_float_op(ctx, v); }
    MIR_op_t d(double v) { return MIR_new_double_op(ctx, v); }
    MIR_op_t ref(MIR_item_t item) { return MIR_new_ref_op(ctx, item); }
    MIR_op_t mem(MIR_type_t t, int64_t disp, MIR_reg_t base, MIR_reg_t index = 0, MIR_scale_t scale = 1) {
        return MIR_new_mem_op(ctx, t, disp, base, index, scale);
    }
    MIR_op_t lab(MIR_insn_t l) { return MIR_new_label_op(ctx, l); }

    MIR_item_t func(const char* name, MIR_type_t res, std::vector<MIR_var_t> params) {
        MIR_type_t rt = res;
        return MIR_new_func_arr(ctx, name, res == MIR_T_UNDEF ? 0 : 1, &rt, params.size(), params.data());
    }
    MIR_item_t proto(const char* name, MIR_type_t res, std::vector<MIR_var_t> params) {
        MIR_type_t rt = res;
        return MIR_new_proto_arr(ctx, name, res == MIR_T_UNDEF ? 0 : 1, &rt, params.size(), params.data());
    }
    MIR_reg_t reg(MIR_item_t fn, MIR_type_t t, const char* name) { return MIR_new_func_reg(ctx, fn->u.func, t, name); }
    void emit(MIR_item_t fn, MIR_insn_code_t code, std::vector<MIR_op_t> ops) {
        MIR_append_insn(ctx, fn, MIR_new_insn_arr(ctx, code, ops.size(), ops.data()));
    }
    void ret(MIR_item_t fn, MIR_op_t v) { emit(fn, MIR_RET, {v}); }
    void label(MIR_item_t fn, MIR_insn_t l) { MIR_append_insn(ctx, fn, l); }

    // Finishes the current module, loads and links it.
    bool link(MIR_module_t m, MIR_import_resolver_t resolver = nullptr) {
        MIR_finish_module(ctx);
        MIR_load_module(ctx, m);
        return MIR_link(ctx, nullptr, resolver) != 0;
    }
    template <typename Fn>
    Fn gen(MIR_item_t fn) {
        return reinterpret_cast<Fn>(MIR_gen(ctx, 0, fn, nullptr, nullptr));
    }
};

std::string dump(MIR_context_t ctx, MIR_item_t item, MIR_module_t m = nullptr) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    if (m)
        MIR_output_module(ctx, f, m);
    else
        MIR_output_item(ctx, f, item);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

const int64_t kInts[] = {0,
                         1,
                         -1,
                         7,
                         -7,
                         3,
                         100000,
                         -123456789,
                         INT32_MAX,
                         INT32_MIN,
                         (int64_t)INT32_MAX + 5,
                         INT64_MAX,
                         INT64_MIN,
                         0x123456789abcLL,
                         -0x7777777777LL};

// Builds f(a, b) = a op b with the operands in registers; with `spill` five
// busier registers take the machine registers so that a and b live in the
// frame, and with `immediate` b is the constant instead of a parameter.
struct IntCase {
    MIR_insn_code_t code;
    int64_t (*ref)(int64_t, int64_t);
};

#define OP64(c, expr)                                             \
    {                                                             \
        c, [](int64_t a, int64_t b) -> int64_t { return (expr); } \
    }
#define OP32(c, expr)                               \
    {                                               \
        c, [](int64_t a, int64_t b) -> int64_t {    \
            int32_t x = (int32_t)a, y = (int32_t)b; \
            (void)x;                                \
            (void)y;                                \
            return (int64_t)(int32_t)(expr);        \
        }                                           \
    }

const IntCase kIntCases[] = {
    OP64(MIR_ADD, (int64_t)((uint64_t)a + (uint64_t)b)),
    OP32(MIR_ADDS, (uint32_t)x + (uint32_t)y),
    OP64(MIR_SUB, (int64_t)((uint64_t)a - (uint64_t)b)),
    OP32(MIR_SUBS, (uint32_t)x - (uint32_t)y),
    OP64(MIR_MUL, (int64_t)((uint64_t)a*(uint64_t)b)),
    OP32(MIR_MULS, (uint32_t)x*(uint32_t)y),
    OP64(MIR_AND, a& b),
    OP32(MIR_ANDS, x& y),
    OP64(MIR_OR, a | b),
    OP32(MIR_ORS, x | y),
    OP64(MIR_XOR, a ^ b),
    OP32(MIR_XORS, x ^ y),
    OP64(MIR_LSH, (int64_t)((uint64_t)a << (b & 63))),
    OP32(MIR_LSHS, (uint32_t)x << (y & 31)),
    OP64(MIR_RSH, a >> (b & 63)),
    OP32(MIR_RSHS, x >> (y & 31)),
    OP64(MIR_URSH, (int64_t)((uint64_t)a >> (b & 63))),
    OP32(MIR_URSHS, (uint32_t)x >> (y & 31)),
    OP64(MIR_EQ, a == b),
    OP32(MIR_EQS, x == y),
    OP64(MIR_NE, a != b),
    OP32(MIR_NES, x != y),
    OP64(MIR_LT, a < b),
    OP32(MIR_LTS, x < y),
    OP64(MIR_ULT, (uint64_t)a < (uint64_t)b),
    OP32(MIR_ULTS, (uint32_t)x < (uint32_t)y),
    OP64(MIR_LE, a <= b),
    OP32(MIR_LES, x <= y),
    OP64(MIR_ULE, (uint64_t)a <= (uint64_t)b),
    OP32(MIR_ULES, (uint32_t)x <= (uint32_t)y),
    OP64(MIR_GT, a > b),
    OP32(MIR_GTS, x > y),
    OP64(MIR_UGT, (uint64_t)a > (uint64_t)b),
    OP32(MIR_UGTS, (uint32_t)x > (uint32_t)y),
    OP64(MIR_GE, a >= b),
    OP32(MIR_GES, x >= y),
    OP64(MIR_UGE, (uint64_t)a >= (uint64_t)b),
    OP32(MIR_UGES, (uint32_t)x >= (uint32_t)y),
};

bool divisible(MIR_insn_code_t c, int64_t a, int64_t b) {
    const bool is32 = c == MIR_DIVS || c == MIR_MODS || c == MIR_UDIVS || c == MIR_UMODS;
    if (is32 ? (int32_t)b == 0 : b == 0)
        return false;
    if (c == MIR_DIV || c == MIR_MOD)
        return !(a == INT64_MIN && b == -1);
    if (c == MIR_DIVS || c == MIR_MODS)
        return !((int32_t)a == INT32_MIN && (int32_t)b == -1);
    return true;
}

const IntCase kDivCases[] = {
    OP64(MIR_DIV, a / b),
    OP32(MIR_DIVS, x / y),
    OP64(MIR_MOD, a % b),
    OP32(MIR_MODS, x % y),
    OP64(MIR_UDIV, (int64_t)((uint64_t)a / (uint64_t)b)),
    OP32(MIR_UDIVS, (uint32_t)x / (uint32_t)y),
    OP64(MIR_UMOD, (int64_t)((uint64_t)a % (uint64_t)b)),
    OP32(MIR_UMODS, (uint32_t)x % (uint32_t)y),
};

using IntFn = int64_t (*)(int64_t, int64_t);

// f(a, b) = a op b. mode 0: registers; 1: five busier registers take the
// machine registers, so a and b live in the frame; 2: b is a constant;
// 3: operands and result in memory.
MIR_item_t buildBinary(Kit& k, MIR_insn_code_t code, int mode, int64_t constant, const std::string& name) {
    MIR_item_t fn = k.func(name.c_str(), MIR_T_I64, {{MIR_T_I64, "a", 0}, {MIR_T_I64, "b", 0}});
    MIR_reg_t res = k.reg(fn, MIR_T_I64, "res");
    if (mode == 1) {
        for (int n = 0; n < 5; ++n) {
            std::string rn = "busy" + std::to_string(n);
            MIR_reg_t b = k.reg(fn, MIR_T_I64, rn.c_str());
            for (int u = 0; u < 4; ++u)
                k.emit(fn, MIR_MOV, {k.r(b), k.i(u)});
        }
    }
    if (mode == 2) {
        k.emit(fn, code, {k.r(res), k.r(1), k.i(constant)});
    } else if (mode == 3) {
        MIR_reg_t p = k.reg(fn, MIR_T_I64, "p");
        k.emit(fn, MIR_ALLOCA, {k.r(p), k.i(16)});
        k.emit(fn, MIR_MOV, {k.mem(MIR_T_I64, 0, p), k.r(1)});
        k.emit(fn, MIR_MOV, {k.mem(MIR_T_I64, 8, p), k.r(2)});
        k.emit(fn, code, {k.mem(MIR_T_I64, 0, p), k.mem(MIR_T_I64, 0, p), k.mem(MIR_T_I64, 8, p)});
        k.emit(fn, MIR_MOV, {k.r(res), k.mem(MIR_T_I64, 0, p)});
    } else {
        k.emit(fn, code, {k.r(res), k.r(1), k.r(2)});
    }
    k.ret(fn, k.r(res));
    MIR_finish_func(k.ctx);
    return fn;
}

TEST(MirKit, IntegerOperationsMatchCxx) {
    Kit k;
    struct Built {
        IntCase c;
        int mode;
        int64_t constant;
        MIR_item_t item;
    };
    std::vector<Built> built;
    MIR_module_t m = MIR_new_module(k.ctx, "ints");
    std::vector<IntCase> cases(std::begin(kIntCases), std::end(kIntCases));
    cases.insert(cases.end(), std::begin(kDivCases), std::end(kDivCases));
    for (const IntCase& c : cases)
        for (int mode = 0; mode < 4; ++mode)
            for (int64_t constant : mode == 2 ? std::vector<int64_t>{3, -1, 0x1234567890LL} : std::vector<int64_t>{0}) {
                std::string name = std::string(MIR_insn_name(k.ctx, c.code)) + "_" + std::to_string(built.size());
                built.push_back({c, mode, constant, buildBinary(k, c.code, mode, constant, name)});
            }
    ASSERT_TRUE(k.link(m));
    ASSERT_TRUE(k.errors.empty()) << k.errors[0];
    for (const Built& b : built) {
        auto fn = k.gen<IntFn>(b.item);
        ASSERT_NE(fn, nullptr) << MIR_item_name(k.ctx, b.item);
        const bool isDiv = std::find_if(std::begin(kDivCases), std::end(kDivCases),
                                        [&](const IntCase& d) { return d.code == b.c.code; }) != std::end(kDivCases);
        for (int64_t x : kInts)
            for (int64_t y : b.mode == 2 ? std::vector<int64_t>{b.constant}
                                         : std::vector<int64_t>(std::begin(kInts), std::end(kInts))) {
                if (isDiv && !divisible(b.c.code, x, y))
                    continue;
                EXPECT_EQ(fn(x, y), b.c.ref(x, y))
                    << MIR_insn_name(k.ctx, b.c.code) << " mode " << b.mode << " of " << x << ", " << y;
            }
    }
    EXPECT_TRUE(k.traps.empty());
}

// Integer division by zero and the most negative value divided by -1 reach the
// trap function instead of a hardware exception; when it returns the result is 0.
TEST(MirKit, DivisionFailuresReachTheTrapFunction) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "div");
    std::vector<MIR_item_t> items;
    for (const IntCase& c : kDivCases)
        items.push_back(buildBinary(k, c.code, 0, 0, std::string("t_") + MIR_insn_name(k.ctx, c.code)));
    ASSERT_TRUE(k.link(m));
    struct Fail {
        int64_t a, b;
        bool signedOnly;
        const char* message;
    };
    const Fail fails[] = {{5, 0, false, "integer division by zero"},
                          {INT64_MIN, 0, false, "integer division by zero"},
                          {5, (int64_t)1 << 32, false, nullptr},  // zero in 32 bits, not in 64
                          {INT64_MIN, -1, true, "integer overflow in division"},
                          {INT32_MIN, -1, true, nullptr}};  // overflow in 32 bits only
    for (size_t n = 0; n < items.size(); ++n) {
        const MIR_insn_code_t code = kDivCases[n].code;
        const bool is32 = code == MIR_DIVS || code == MIR_MODS || code == MIR_UDIVS || code == MIR_UMODS;
        const bool isSigned = code == MIR_DIV || code == MIR_DIVS || code == MIR_MOD || code == MIR_MODS;
        auto fn = k.gen<IntFn>(items[n]);
        ASSERT_NE(fn, nullptr);
        for (const Fail& f : fails) {
            const bool expectTrap =
                is32 ? !divisible(code, f.a, f.b) : (f.b == 0 || (isSigned && f.a == INT64_MIN && f.b == -1));
            k.traps.clear();
            const int64_t got = fn(f.a, f.b);
            if (expectTrap) {
                ASSERT_EQ(k.traps.size(), 1u) << MIR_insn_name(k.ctx, code) << " " << f.a << "/" << f.b;
                EXPECT_EQ(got, 0);
            } else {
                EXPECT_TRUE(k.traps.empty()) << MIR_insn_name(k.ctx, code) << " " << f.a << "/" << f.b;
                EXPECT_EQ(got, kDivCases[n].ref(f.a, f.b));
            }
        }
    }
    // A trap function that long-jumps abandons the generated frames; the
    // process goes on.
    jmp_buf jb;
    k.trapJump = &jb;
    auto div = k.gen<IntFn>(items[0]);
    volatile int jumped = 0;
    if (setjmp(jb) == 0)
        div(1, 0);
    else
        jumped = 1;
    k.trapJump = nullptr;
    EXPECT_EQ(jumped, 1);
    EXPECT_EQ(div(42, 2), 21);
}

// Constant divisors: 0 and -1 (also 0 and -1 in 32 bits only) still reach
// the trap function; any other constant divides without tests.
TEST(MirKit, ConstantDivisorsTrapOnlyWhereTheyCan) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "cdiv");
    struct Item {
        IntCase c;
        int64_t constant;
        MIR_item_t fn;
    };
    std::vector<Item> items;
    for (const IntCase& c : kDivCases)
        for (int64_t constant :
             {int64_t(0), int64_t(-1), int64_t(1) << 32, (int64_t(1) << 32) - 1, int64_t(1000003), int64_t(-7)})
            items.push_back(
                {c, constant, buildBinary(k, c.code, 2, constant, std::string("c") + std::to_string(items.size()))});
    ASSERT_TRUE(k.link(m));
    for (const Item& it : items) {
        auto fn = k.gen<IntFn>(it.fn);
        ASSERT_NE(fn, nullptr);
        for (int64_t x : kInts) {
            k.traps.clear();
            const int64_t got = fn(x, 0);
            if (divisible(it.c.code, x, it.constant)) {
                EXPECT_TRUE(k.traps.empty()) << MIR_insn_name(k.ctx, it.c.code) << " " << x << "/" << it.constant;
                EXPECT_EQ(got, it.c.ref(x, it.constant))
                    << MIR_insn_name(k.ctx, it.c.code) << " " << x << "/" << it.constant;
            } else {
                EXPECT_EQ(k.traps.size(), 1u) << MIR_insn_name(k.ctx, it.c.code) << " " << x << "/" << it.constant;
                EXPECT_EQ(got, 0);
            }
        }
    }
}

// 32-bit remainders by constants are computed by multiplication: every
// dividend (high bits set, extremes, a spread of others) gives C++'s
// remainder, taken from a parameter and from a 32-bit sum or difference just
// before it, whose operands may wrap, carry high bits, be constants, live in
// the frame or be the sum's own result.
TEST(MirKit, RemaindersByConstantsMatchCxx) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "cmod");
    const int64_t divisors[] = {2,         3,         7,  10, 16, 641,      1000003, int64_t(1) << 30,
                                INT32_MAX, INT32_MIN, -2, -3, -8, -1000003, 1,       (int64_t(1) << 32) + 5};
    enum Shape { Param, Sum, Difference, SumConstant, ConstantMinus, SumIntoOperand, SpilledSum };
    struct ShapeCase {
        Shape shape;
        int32_t (*dividend)(int64_t a, int64_t b);
    };
    const ShapeCase shapes[] = {
        {Param, [](int64_t a, int64_t) { return int32_t(a); }},
        {Sum, [](int64_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }},
        {Difference, [](int64_t a, int64_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }},
        {SumConstant, [](int64_t a, int64_t) { return int32_t(uint32_t(a) + 17u); }},
        {ConstantMinus, [](int64_t a, int64_t) { return int32_t(uint32_t(-5) - uint32_t(a)); }},
        {SumIntoOperand, [](int64_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }},
        {SpilledSum, [](int64_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }},
    };
    struct Item {
        int64_t divisor;
        const ShapeCase* shape;
        MIR_item_t fn;
    };
    std::vector<Item> items;
    for (int64_t d : divisors)
        for (const ShapeCase& sc : shapes) {
            const std::string name = "m" + std::to_string(items.size());
            if (sc.shape == Param) {
                items.push_back({d, &sc, buildBinary(k, MIR_MODS, 2, d, name)});
                continue;
            }
            MIR_item_t fn = k.func(name.c_str(), MIR_T_I64, {{MIR_T_I64, "a", 0}, {MIR_T_I64, "b", 0}});
            MIR_reg_t x = k.reg(fn, MIR_T_I64, "x");
            // Busier registers than x, a and b take every machine register.
            if (sc.shape == SpilledSum)
                for (int n = 0; n < 7; ++n) {
                    MIR_reg_t busy = k.reg(fn, MIR_T_I64, ("busy" + std::to_string(n)).c_str());
                    for (int u = 0; u < 5; ++u)
                        k.emit(fn, MIR_MOV, {k.r(busy), k.i(u)});
                }
            switch (sc.shape) {
            case Difference: k.emit(fn, MIR_SUBS, {k.r(x), k.r(1), k.r(2)}); break;
            case SumConstant: k.emit(fn, MIR_ADDS, {k.r(x), k.r(1), k.i(17)}); break;
            case ConstantMinus: k.emit(fn, MIR_SUBS, {k.r(x), k.i(-5), k.r(1)}); break;
            case SumIntoOperand: x = 1; [[fallthrough]];
            default: k.emit(fn, MIR_ADDS, {k.r(x), k.r(1), k.r(2)}); break;
            }
            k.emit(fn, MIR_MODS, {k.r(x), k.r(x), k.i(d)});
            k.ret(fn, k.r(x));
            MIR_finish_func(k.ctx);
            items.push_back({d, &sc, fn});
        }
    ASSERT_TRUE(k.link(m));
    std::vector<int64_t> values(std::begin(kInts), std::end(kInts));
    for (int64_t v = -40; v <= 40; ++v)
        for (int64_t base : {int64_t(0), int64_t(INT32_MIN) + 40, int64_t(INT32_MAX) - 40, int64_t(1000003) * 7})
            values.push_back(base + v);
    uint64_t seed = 12345;
    for (int n = 0; n < 20000; ++n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        values.push_back(static_cast<int64_t>(seed));
    }
    // Second operands: small, wrapping either way, with high bits set.
    const int64_t seconds[] = {17, -17, INT32_MAX, INT32_MIN, (int64_t(1) << 32) + 5};
    for (const Item& it : items) {
        auto fn = k.gen<IntFn>(it.fn);
        ASSERT_NE(fn, nullptr);
        const int32_t d = static_cast<int32_t>(it.divisor);
        for (int64_t b : seconds)
            for (int64_t v : values) {
                const int32_t x = it.shape->dividend(v, b);
                const int64_t want = static_cast<int64_t>(x) % d;
                ASSERT_EQ(fn(v, b), want)
                    << x << " % " << d << " shape " << it.shape->shape << " from " << v << ", " << b;
            }
    }
    EXPECT_TRUE(k.traps.empty());
}

// Below the stack limit every function reaches the trap function on entry;
// when it returns, the function returns 0 with the caller's registers kept,
// also one that saves every callee-saved register, and a call between
// functions of one block.
TEST(MirKit, StackLimitReachesTheTrapFunction) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "stack");
    MIR_item_t busy = k.func("busy", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    MIR_reg_t regs[8];
    for (int n = 0; n < 8; ++n) {
        regs[n] = k.reg(busy, MIR_T_I64, ("v" + std::to_string(n)).c_str());
        k.emit(busy, MIR_ADD, {k.r(regs[n]), k.r(1), k.i(n)});
    }
    for (int n = 1; n < 8; ++n)
        k.emit(busy, MIR_ADD, {k.r(regs[0]), k.r(regs[0]), k.r(regs[n])});
    k.ret(busy, k.r(regs[0]));
    MIR_finish_func(k.ctx);
    MIR_item_t proto = k.proto("p_busy", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    MIR_item_t outer = k.func("outer", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    MIR_reg_t r = k.reg(outer, MIR_T_I64, "r");
    k.emit(outer, MIR_CALL, {k.ref(proto), k.ref(busy), k.r(r), k.r(1)});
    k.emit(outer, MIR_ADD, {k.r(r), k.r(r), k.i(1)});
    k.ret(outer, k.r(r));
    MIR_finish_func(k.ctx);
    ASSERT_TRUE(k.link(m));
    auto fb = k.gen<int64_t (*)(int64_t)>(busy);
    auto fo = k.gen<int64_t (*)(int64_t)>(outer);
    ASSERT_NE(fb, nullptr);
    ASSERT_NE(fo, nullptr);
    EXPECT_EQ(fb(10), 108);
    EXPECT_EQ(fo(10), 109);
    EXPECT_TRUE(k.traps.empty());
    volatile int64_t kept[4] = {11, 22, 33, 44};
    int64_t a = kept[0], b = kept[1], c = kept[2], d = kept[3];
    MIR_set_stack_limit(k.ctx, UINTPTR_MAX);
    const int64_t got = fb(10) + fo(10);
    MIR_set_stack_limit(k.ctx, 0);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(k.traps.size(), 2u);
    EXPECT_EQ(k.traps[0], "stack overflow");
    EXPECT_EQ(a + b + c + d, 110);
    EXPECT_EQ(fo(1), 37);
}

// A function that calls nothing also keeps values in the argument registers
// its arguments leave free; they survive a trap function that returns. A
// loop shaped as the code generator shapes it (branch into the body over a
// jump out) runs the same.
TEST(MirKit, LeafFunctionsUseFreeArgumentRegisters) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "leaf");
    // f(n, d) = sum over i < n of (v0 + ... + v7) where vk = i * (k + 1),
    // with a division by d (0: trapped, gives 0) inside the loop.
    MIR_item_t fn = k.func("f", MIR_T_I64, {{MIR_T_I64, "n", 0}, {MIR_T_I64, "d", 0}});
    MIR_reg_t i = k.reg(fn, MIR_T_I64, "i"), sum = k.reg(fn, MIR_T_I64, "sum"), q = k.reg(fn, MIR_T_I64, "q");
    std::vector<MIR_reg_t> v;
    for (int n = 0; n < 8; ++n)
        v.push_back(k.reg(fn, MIR_T_I64, ("v" + std::to_string(n)).c_str()));
    MIR_insn_t head = MIR_new_label(k.ctx), body = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx);
    k.emit(fn, MIR_MOV, {k.r(i), k.i(0)});
    k.emit(fn, MIR_MOV, {k.r(sum), k.i(0)});
    k.label(fn, head);
    k.emit(fn, MIR_BLTS, {k.lab(body), k.r(i), k.r(1)});
    k.emit(fn, MIR_JMP, {k.lab(out)});
    k.label(fn, body);
    for (int n = 0; n < 8; ++n)
        k.emit(fn, MIR_MUL, {k.r(v[n]), k.r(i), k.i(n + 1)});
    k.emit(fn, MIR_DIV, {k.r(q), k.r(i), k.r(2)});
    for (int n = 0; n < 8; ++n)
        k.emit(fn, MIR_ADD, {k.r(sum), k.r(sum), k.r(v[n])});
    k.emit(fn, MIR_ADD, {k.r(sum), k.r(sum), k.r(q)});
    k.emit(fn, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
    k.emit(fn, MIR_JMP, {k.lab(head)});
    k.label(fn, out);
    k.ret(fn, k.r(sum));
    MIR_finish_func(k.ctx);
    ASSERT_TRUE(k.link(m));
    auto f = k.gen<IntFn>(fn);
    ASSERT_NE(f, nullptr);
    auto expected = [](int64_t n, int64_t d) {
        int64_t s = 0;
        for (int64_t x = 0; x < n; ++x)
            s += x * 36 + (d ? x / d : 0);
        return s;
    };
    for (int64_t n : {0, 1, 2, 10, 1000})
        for (int64_t d : {1, 3, -2}) {
            EXPECT_EQ(f(n, d), expected(n, d)) << n << " " << d;
        }
    k.traps.clear();
    EXPECT_EQ(f(7, 0), expected(7, 0));
    EXPECT_EQ(k.traps.size(), 7u);
    EXPECT_TRUE(k.errors.empty());
}

// Float and double arithmetic, negation and comparisons (NaN included), in
// value form and as compare-and-branch.
TEST(MirKit, FloatingPointOperationsMatchCxx) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "fp");
    const MIR_insn_code_t arith[] = {MIR_FADD, MIR_FSUB, MIR_FMUL, MIR_FDIV, MIR_DADD, MIR_DSUB, MIR_DMUL, MIR_DDIV};
    const MIR_insn_code_t cmps[] = {MIR_FEQ, MIR_FNE, MIR_FLT, MIR_FLE, MIR_FGT, MIR_FGE,
                                    MIR_DEQ, MIR_DNE, MIR_DLT, MIR_DLE, MIR_DGT, MIR_DGE};
    std::vector<MIR_item_t> arithF, cmpF, branchF;
    for (MIR_insn_code_t c : arith) {
        const bool dbl = arithF.size() >= 4;
        const MIR_type_t t = dbl ? MIR_T_D : MIR_T_F;
        MIR_item_t fn = k.func((std::string("a_") + MIR_insn_name(k.ctx, c)).c_str(), t, {{t, "x", 0}, {t, "y", 0}});
        MIR_reg_t r = k.reg(fn, t, "r");
        k.emit(fn, c, {k.r(r), k.r(1), k.r(2)});
        k.ret(fn, k.r(r));
        MIR_finish_func(k.ctx);
        arithF.push_back(fn);
    }
    for (MIR_insn_code_t c : cmps) {
        const bool dbl = cmpF.size() >= 6;
        const MIR_type_t t = dbl ? MIR_T_D : MIR_T_F;
        MIR_item_t fn =
            k.func((std::string("c_") + MIR_insn_name(k.ctx, c)).c_str(), MIR_T_I32, {{t, "x", 0}, {t, "y", 0}});
        MIR_reg_t r = k.reg(fn, MIR_T_I64, "r");
        k.emit(fn, c, {k.r(r), k.r(1), k.r(2)});
        k.ret(fn, k.r(r));
        MIR_finish_func(k.ctx);
        cmpF.push_back(fn);
        const MIR_insn_code_t bc = static_cast<MIR_insn_code_t>(c + MIR_COMPARE_BRANCH_DISTANCE);
        fn = k.func((std::string("b_") + MIR_insn_name(k.ctx, bc)).c_str(), MIR_T_I32, {{t, "x", 0}, {t, "y", 0}});
        MIR_insn_t yes = MIR_new_label(k.ctx);
        k.emit(fn, bc, {k.lab(yes), k.r(1), k.r(2)});
        k.ret(fn, k.i(0));
        k.label(fn, yes);
        k.ret(fn, k.i(1));
        MIR_finish_func(k.ctx);
        branchF.push_back(fn);
    }
    // Negation with a constant operand and conversion of a constant.
    MIR_item_t negF = k.func("negf", MIR_T_F, {{MIR_T_F, "x", 0}});
    {
        MIR_reg_t r = k.reg(negF, MIR_T_F, "r");
        k.emit(negF, MIR_FNEG, {k.r(r), k.r(1)});
        k.ret(negF, k.r(r));
        MIR_finish_func(k.ctx);
    }
    MIR_item_t negD = k.func("negd", MIR_T_D, {{MIR_T_D, "x", 0}});
    {
        MIR_reg_t r = k.reg(negD, MIR_T_D, "r");
        k.emit(negD, MIR_DNEG, {k.r(r), k.r(1)});
        k.emit(negD, MIR_DADD, {k.r(r), k.r(r), k.d(0.25)});
        k.ret(negD, k.r(r));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double vals[] = {0.0, -0.0, 1.5, -2.25, 1e30, -1e-30, 3.0, nan, std::numeric_limits<double>::infinity()};
    for (size_t n = 0; n < arithF.size(); ++n) {
        const MIR_insn_code_t c = arith[n];
        const bool dbl = n >= 4;
        for (double x : vals)
            for (double y : vals) {
                if (dbl) {
                    auto fn = k.gen<double (*)(double, double)>(arithF[n]);
                    const double want = c == MIR_DADD ? x + y : c == MIR_DSUB ? x - y : c == MIR_DMUL ? x * y : x / y;
                    const double got = fn(x, y);
                    EXPECT_TRUE(std::memcmp(&got, &want, 8) == 0 || (std::isnan(got) && std::isnan(want)))
                        << MIR_insn_name(k.ctx, c) << " " << x << " " << y;
                } else {
                    auto fn = k.gen<float (*)(float, float)>(arithF[n]);
                    const float a = (float)x, b = (float)y;
                    const float want = c == MIR_FADD ? a + b : c == MIR_FSUB ? a - b : c == MIR_FMUL ? a * b : a / b;
                    const float got = fn(a, b);
                    EXPECT_TRUE(std::memcmp(&got, &want, 4) == 0 || (std::isnan(got) && std::isnan(want)))
                        << MIR_insn_name(k.ctx, c) << " " << a << " " << b;
                }
            }
    }
    auto cmpRef = [](int kind, double x, double y) {
        switch (kind) {
        case 0: return x == y;
        case 1: return x != y;
        case 2: return x < y;
        case 3: return x <= y;
        case 4: return x > y;
        default: return x >= y;
        }
    };
    for (size_t n = 0; n < cmpF.size(); ++n) {
        const bool dbl = n >= 6;
        for (double x : vals)
            for (double y : vals) {
                const int want = cmpRef(static_cast<int>(n % 6), x, y);
                if (dbl) {
                    EXPECT_EQ(k.gen<int (*)(double, double)>(cmpF[n])(x, y), want)
                        << MIR_insn_name(k.ctx, cmps[n]) << " " << x << " " << y;
                    EXPECT_EQ(k.gen<int (*)(double, double)>(branchF[n])(x, y), want)
                        << "branch of " << MIR_insn_name(k.ctx, cmps[n]) << " " << x << " " << y;
                } else {
                    EXPECT_EQ(k.gen<int (*)(float, float)>(cmpF[n])((float)x, (float)y), want)
                        << MIR_insn_name(k.ctx, cmps[n]) << " " << x << " " << y;
                    EXPECT_EQ(k.gen<int (*)(float, float)>(branchF[n])((float)x, (float)y), want)
                        << "branch of " << MIR_insn_name(k.ctx, cmps[n]);
                }
            }
    }
    EXPECT_EQ(k.gen<float (*)(float)>(negF)(2.5f), -2.5f);
    EXPECT_TRUE(std::signbit(k.gen<float (*)(float)>(negF)(0.0f)));
    EXPECT_EQ(k.gen<double (*)(double)>(negD)(2.0), -1.75);
}

// Integer compare-and-branch forms and bt/bf, against the comparison table.
// Many float or double values live across a loop: more than the registers
// that can hold them, results written over an operand, a call in the loop
// (nothing may be kept in a register the callee clobbers) and a division the
// trap function either returns from (values held in registers survive it) or
// long-jumps out of (nothing waits for a restore).
double halveNative(double x) { return x * 0.75 - 1.0; }
float halveNativeF(float x) { return x * 0.75f - 1.0f; }

template <typename T>
T manyLiveValues(int64_t n, int64_t divisor, T a, bool withCall) {
    constexpr int kLive = 12;
    T v[kLive];
    for (int k = 0; k < kLive; ++k)
        v[k] = a + T(k);
    for (int64_t i = 0; i < n; ++i) {
        for (int k = 0; k < kLive; ++k) {
            const T t = v[k] * T(0.5);
            v[k] = t + v[(k + 1) % kLive];
        }
        v[2] = v[3] - v[2];
        const int64_t q = divisor ? i / divisor : 0;
        v[1] = v[1] + T(q);
        if (withCall)
            v[0] = sizeof(T) == 8 ? T(halveNative(double(v[0]))) : T(halveNativeF(float(v[0])));
    }
    T sum = T(0);
    for (int k = 0; k < kLive; ++k)
        sum = sum + v[k] * T(k + 1);
    return sum;
}

// Calls fn with divisor 0 under a trap function that long-jumps; true when it did.
bool trapLongJumps(Kit& k, double (*fn)(int64_t, int64_t, double, int64_t), int64_t callee) {
    jmp_buf jb;
    k.trapJump = &jb;
    volatile bool jumped = false;
    if (setjmp(jb) == 0)
        fn(10, 0, 2.0, callee);
    else
        jumped = true;
    k.trapJump = nullptr;
    return jumped;
}

TEST(MirKit, FloatingPointValuesLiveAcrossLoopsCallsAndTraps) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "live");
    MIR_item_t protoD = k.proto("proto_d", MIR_T_D, {{MIR_T_D, "x", 0}});
    MIR_item_t protoF = k.proto("proto_f", MIR_T_F, {{MIR_T_F, "x", 0}});
    // f(n, divisor, a, callee): manyLiveValues, with callee 0 for none.
    auto build = [&](const char* name, MIR_type_t t, bool withCall) {
        const bool dbl = t == MIR_T_D;
        MIR_item_t fn =
            k.func(name, t, {{MIR_T_I64, "n", 0}, {MIR_T_I64, "divisor", 0}, {t, "a", 0}, {MIR_T_I64, "callee", 0}});
        auto c = [&](double x) { return dbl ? k.d(x) : k.f(float(x)); };
        const MIR_insn_code_t add = dbl ? MIR_DADD : MIR_FADD, sub = dbl ? MIR_DSUB : MIR_FSUB,
                              mul = dbl ? MIR_DMUL : MIR_FMUL;
        MIR_reg_t i = k.reg(fn, MIR_T_I64, "i"), q = k.reg(fn, MIR_T_I64, "q"), tmp = k.reg(fn, t, "t"),
                  qf = k.reg(fn, t, "qf"), sum = k.reg(fn, t, "sum");
        std::vector<MIR_reg_t> v;
        for (int n = 0; n < 12; ++n) {
            v.push_back(k.reg(fn, t, ("v" + std::to_string(n)).c_str()));
            k.emit(fn, add, {k.r(v[n]), k.r(3), c(n)});
        }
        MIR_insn_t head = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx);
        k.emit(fn, MIR_MOV, {k.r(i), k.i(0)});
        k.label(fn, head);
        k.emit(fn, MIR_BGE, {k.lab(out), k.r(i), k.r(1)});
        for (int n = 0; n < 12; ++n) {
            k.emit(fn, mul, {k.r(tmp), k.r(v[n]), c(0.5)});
            k.emit(fn, add, {k.r(v[n]), k.r(tmp), k.r(v[(n + 1) % 12])});
        }
        k.emit(fn, sub, {k.r(v[2]), k.r(v[3]), k.r(v[2])});
        k.emit(fn, MIR_DIV, {k.r(q), k.r(i), k.r(2)});
        k.emit(fn, dbl ? MIR_I2D : MIR_I2F, {k.r(qf), k.r(q)});
        k.emit(fn, add, {k.r(v[1]), k.r(v[1]), k.r(qf)});
        if (withCall)
            k.emit(fn, MIR_CALL, {k.ref(dbl ? protoD : protoF), k.r(4), k.r(v[0]), k.r(v[0])});
        k.emit(fn, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(fn, MIR_JMP, {k.lab(head)});
        k.label(fn, out);
        k.emit(fn, dbl ? MIR_DMOV : MIR_FMOV, {k.r(sum), c(0)});
        for (int n = 0; n < 12; ++n) {
            k.emit(fn, mul, {k.r(tmp), k.r(v[n]), c(n + 1)});
            k.emit(fn, add, {k.r(sum), k.r(sum), k.r(tmp)});
        }
        k.ret(fn, k.r(sum));
        MIR_finish_func(k.ctx);
        return fn;
    };
    MIR_item_t leafD = build("leaf_d", MIR_T_D, false), callD = build("call_d", MIR_T_D, true);
    MIR_item_t leafF = build("leaf_f", MIR_T_F, false), callF = build("call_f", MIR_T_F, true);
    ASSERT_TRUE(k.link(m));
    using DFn = double (*)(int64_t, int64_t, double, int64_t);
    using FFn = float (*)(int64_t, int64_t, float, int64_t);
    auto ld = k.gen<DFn>(leafD), cd = k.gen<DFn>(callD);
    auto lf = k.gen<FFn>(leafF), cf = k.gen<FFn>(callF);
    ASSERT_TRUE(ld && cd && lf && cf);
    const int64_t dn = reinterpret_cast<int64_t>(&halveNative), fnat = reinterpret_cast<int64_t>(&halveNativeF);
    struct Case {
        int64_t n, divisor;
        double a;
    };
    // Divisor 0: the trap function returns on every pass and the quotient is 0.
    const Case cases[] = {{0, 1, 1.5}, {1, 1, -2.25}, {37, 3, 0.125}, {200, 7, 3.0}, {25, 0, 1.0}};
    for (const Case& c : cases) {
        k.traps.clear();
        EXPECT_DOUBLE_EQ(ld(c.n, c.divisor, c.a, 0), manyLiveValues<double>(c.n, c.divisor, c.a, false)) << c.n;
        EXPECT_DOUBLE_EQ(cd(c.n, c.divisor, c.a, dn), manyLiveValues<double>(c.n, c.divisor, c.a, true)) << c.n;
        EXPECT_FLOAT_EQ(lf(c.n, c.divisor, float(c.a), 0), manyLiveValues<float>(c.n, c.divisor, float(c.a), false));
        EXPECT_FLOAT_EQ(cf(c.n, c.divisor, float(c.a), fnat), manyLiveValues<float>(c.n, c.divisor, float(c.a), true));
        EXPECT_EQ(k.traps.size(), c.divisor ? 0u : size_t(4 * c.n)) << c.n;
    }
    // A trap function that long-jumps out of the loop abandons the values;
    // the next call starts afresh.
    EXPECT_TRUE(trapLongJumps(k, ld, dn));
    EXPECT_DOUBLE_EQ(ld(50, 4, 0.5, 0), manyLiveValues<double>(50, 4, 0.5, false));
    EXPECT_TRUE(trapLongJumps(k, cd, dn));
    EXPECT_DOUBLE_EQ(cd(50, 4, 0.5, dn), manyLiveValues<double>(50, 4, 0.5, true));
}

// Float and double constants (zero, negative zero, the same one twice,
// one of each width with the same bits) as operands and as values, in a
// loop and across a call.
TEST(MirKit, FloatingPointConstantsKeepTheirValues) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "constants");
    MIR_item_t protoD = k.proto("proto_cd", MIR_T_D, {{MIR_T_D, "x", 0}});
    // consts(n, callee): s = 0, then n times s = (s + 1.5) * 0.5 - -0.0 + 0.0
    // and s = callee(s) (callee 0: none); gives s + 1.5 + (1.5f + 1.5f) +
    // -0.0 * 4.0.
    MIR_item_t fn = k.func("consts", MIR_T_D, {{MIR_T_I64, "n", 0}, {MIR_T_I64, "callee", 0}});
    MIR_reg_t i = k.reg(fn, MIR_T_I64, "i"), sd = k.reg(fn, MIR_T_D, "s"), fz = k.reg(fn, MIR_T_F, "f"),
              nz = k.reg(fn, MIR_T_D, "nz"), t = k.reg(fn, MIR_T_D, "t");
    MIR_insn_t head = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx), skip = MIR_new_label(k.ctx);
    k.emit(fn, MIR_DMOV, {k.r(sd), k.d(0.0)});
    k.emit(fn, MIR_MOV, {k.r(i), k.i(0)});
    k.label(fn, head);
    k.emit(fn, MIR_BGE, {k.lab(out), k.r(i), k.r(1)});
    k.emit(fn, MIR_DADD, {k.r(sd), k.r(sd), k.d(1.5)});
    k.emit(fn, MIR_DMUL, {k.r(sd), k.r(sd), k.d(0.5)});
    k.emit(fn, MIR_DSUB, {k.r(sd), k.r(sd), k.d(-0.0)});
    k.emit(fn, MIR_DADD, {k.r(sd), k.r(sd), k.d(0.0)});
    k.emit(fn, MIR_BEQ, {k.lab(skip), k.r(2), k.i(0)});
    k.emit(fn, MIR_CALL, {k.ref(protoD), k.r(2), k.r(sd), k.r(sd)});
    k.label(fn, skip);
    k.emit(fn, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
    k.emit(fn, MIR_JMP, {k.lab(head)});
    k.label(fn, out);
    k.emit(fn, MIR_DADD, {k.r(sd), k.r(sd), k.d(1.5)});
    k.emit(fn, MIR_FMOV, {k.r(fz), k.f(1.5f)});
    k.emit(fn, MIR_FADD, {k.r(fz), k.r(fz), k.f(1.5f)});
    k.emit(fn, MIR_F2D, {k.r(t), k.r(fz)});
    k.emit(fn, MIR_DADD, {k.r(sd), k.r(sd), k.r(t)});
    k.emit(fn, MIR_DMOV, {k.r(nz), k.d(-0.0)});
    k.emit(fn, MIR_DMUL, {k.r(nz), k.r(nz), k.d(4.0)});  // still -0.0
    k.emit(fn, MIR_DADD, {k.r(sd), k.r(sd), k.r(nz)});
    k.ret(fn, k.r(sd));
    MIR_finish_func(k.ctx);
    MIR_item_t neg = k.func("negzero", MIR_T_D, {});
    k.ret(neg, k.d(-0.0));
    MIR_finish_func(k.ctx);
    ASSERT_TRUE(k.link(m));
    auto f = k.gen<double (*)(int64_t, int64_t)>(fn);
    auto nzf = k.gen<double (*)()>(neg);
    ASSERT_TRUE(f && nzf);
    auto expected = [](int64_t n, bool call) {
        double s = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            s = ((s + 1.5) * 0.5 - -0.0) + 0.0;
            if (call)
                s = halveNative(s);
        }
        return s + 1.5 + double(1.5f + 1.5f) + -0.0 * 4.0;
    };
    for (int64_t n : {0, 1, 5, 100}) {
        EXPECT_DOUBLE_EQ(f(n, 0), expected(n, false)) << n;
        EXPECT_DOUBLE_EQ(f(n, reinterpret_cast<int64_t>(&halveNative)), expected(n, true)) << n;
    }
    EXPECT_EQ(nzf(), 0.0);
    EXPECT_TRUE(std::signbit(nzf()));
}

// A native that leaves every caller-saved register the code could keep a
// value in changed, as any callee may.
int64_t clobberingMix(int64_t w, int64_t x, int64_t y, int64_t z) {
    const int64_t r = w * 1000 + x * 100 + y * 10 + z;
    asm volatile("xor %%esi, %%esi\n\txor %%edi, %%edi\n\txor %%r8d, %%r8d\n\txor %%r9d, %%r9d\n\t"
                 "pcmpeqd %%xmm8, %%xmm8\n\tpcmpeqd %%xmm9, %%xmm9\n\tpcmpeqd %%xmm10, %%xmm10\n\t"
                 "pcmpeqd %%xmm11, %%xmm11\n\tpcmpeqd %%xmm12, %%xmm12\n\tpcmpeqd %%xmm13, %%xmm13\n\t"
                 "pcmpeqd %%xmm14, %%xmm14\n\tpcmpeqd %%xmm15, %%xmm15"
                 :
                 :
                 : "rsi", "rdi", "r8", "r9", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    return r;
}
std::vector<int64_t> gColdSeen;
int64_t coldNative(int64_t v) {
    gColdSeen.push_back(v);
    return clobberingMix(0, 0, 0, v);
}

// Values that live between two calls share the caller-saved registers: a
// call that reads its arguments out of them in another order than they
// arrived gets each where the convention wants it, and so does a callee
// held in one; what lives across a call stays where the call cannot change
// it; a cold call (a failure's, which may return) keeps them all; doubles
// live across calls in xmm registers; a deep recursion through such
// functions stops at the stack limit, and the trap either returns (the
// innermost call gives 0) or long-jumps out.
TEST(MirKit, ValuesInCallerSavedRegistersSurviveCallsInAnyOrder) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "stretches");
    MIR_item_t mix = k.proto("p_mix", MIR_T_I64,
                             {{MIR_T_I64, "w", 0}, {MIR_T_I64, "x", 0}, {MIR_T_I64, "y", 0}, {MIR_T_I64, "z", 0}});
    MIR_item_t one = k.proto("p_one", MIR_T_I64, {{MIR_T_I64, "v", 0}});
    // perm(a, b, cell, callee) = callee(*cell, a, b, a + *cell) + a * b:
    // the first argument read from memory through a register, the next
    // ones from the registers the parameters arrived in.
    MIR_item_t perm =
        k.func("perm", MIR_T_I64,
               {{MIR_T_I64, "a", 0}, {MIR_T_I64, "b", 0}, {MIR_T_I64, "cell", 0}, {MIR_T_I64, "callee", 0}});
    {
        MIR_reg_t s = k.reg(perm, MIR_T_I64, "s"), r = k.reg(perm, MIR_T_I64, "r"), p = k.reg(perm, MIR_T_I64, "p");
        k.emit(perm, MIR_ADD, {k.r(s), k.r(1), k.mem(MIR_T_I64, 0, 3)});
        k.emit(perm, MIR_CALL, {k.ref(mix), k.r(4), k.r(r), k.mem(MIR_T_I64, 0, 3), k.r(1), k.r(2), k.r(s)});
        k.emit(perm, MIR_MUL, {k.r(p), k.r(1), k.r(2)});
        k.emit(perm, MIR_ADD, {k.r(r), k.r(r), k.r(p)});
        k.ret(perm, k.r(r));
        MIR_finish_func(k.ctx);
    }
    // swap(a, b, callee) = callee(b, a, b - a, a * 2): each argument in the
    // other's register.
    MIR_item_t swap = k.func("swap", MIR_T_I64, {{MIR_T_I64, "a", 0}, {MIR_T_I64, "b", 0}, {MIR_T_I64, "callee", 0}});
    {
        MIR_reg_t d = k.reg(swap, MIR_T_I64, "d"), t = k.reg(swap, MIR_T_I64, "t"), r = k.reg(swap, MIR_T_I64, "r");
        k.emit(swap, MIR_SUB, {k.r(d), k.r(2), k.r(1)});
        k.emit(swap, MIR_ADD, {k.r(t), k.r(1), k.r(1)});
        k.emit(swap, MIR_CALL, {k.ref(mix), k.r(3), k.r(r), k.r(2), k.r(1), k.r(d), k.r(t)});
        k.ret(swap, k.r(r));
        MIR_finish_func(k.ctx);
    }
    // loop(n, callee): for i < n, v_k = i * (k + 1) (k < 6) and a double
    // sum of i / 2 live across a call of callee(i, v0, v1, v2) on every
    // pass and a cold call on every seventh; gives the int sum of the v_k
    // and the calls' results, plus the double sum truncated.
    MIR_item_t loop = k.func("loop", MIR_T_I64, {{MIR_T_I64, "n", 0}, {MIR_T_I64, "callee", 0}});
    {
        MIR_reg_t i = k.reg(loop, MIR_T_I64, "i"), sum = k.reg(loop, MIR_T_I64, "sum"),
                  got = k.reg(loop, MIR_T_I64, "got"), q = k.reg(loop, MIR_T_I64, "q"), ds = k.reg(loop, MIR_T_D, "ds"),
                  di = k.reg(loop, MIR_T_D, "di"), dt = k.reg(loop, MIR_T_I64, "dt");
        std::vector<MIR_reg_t> v;
        for (int n = 0; n < 6; ++n)
            v.push_back(k.reg(loop, MIR_T_I64, ("v" + std::to_string(n)).c_str()));
        MIR_insn_t head = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx), warm = MIR_new_label(k.ctx);
        k.emit(loop, MIR_MOV, {k.r(i), k.i(0)});
        k.emit(loop, MIR_MOV, {k.r(sum), k.i(0)});
        k.emit(loop, MIR_DMOV, {k.r(ds), k.d(0)});
        k.label(loop, head);
        k.emit(loop, MIR_BGE, {k.lab(out), k.r(i), k.r(1)});
        for (int n = 0; n < 6; ++n)
            k.emit(loop, MIR_MUL, {k.r(v[n]), k.r(i), k.i(n + 1)});
        k.emit(loop, MIR_I2D, {k.r(di), k.r(i)});
        k.emit(loop, MIR_DMUL, {k.r(di), k.r(di), k.d(0.5)});
        k.emit(loop, MIR_DADD, {k.r(ds), k.r(ds), k.r(di)});
        k.emit(loop, MIR_CALL, {k.ref(mix), k.r(2), k.r(got), k.r(i), k.r(v[0]), k.r(v[1]), k.r(v[2])});
        k.emit(loop, MIR_MOD, {k.r(q), k.r(i), k.i(7)});
        k.emit(loop, MIR_BNE, {k.lab(warm), k.r(q), k.i(0)});
        MIR_insn_t cold = MIR_new_insn_arr(
            k.ctx, MIR_CALL, 4,
            std::vector<MIR_op_t>{k.ref(one), k.ref(MIR_new_import(k.ctx, "coldNative")), k.r(q), k.r(v[5])}.data());
        MIR_set_insn_cold(k.ctx, cold);
        MIR_append_insn(k.ctx, loop, cold);
        k.emit(loop, MIR_ADD, {k.r(sum), k.r(sum), k.r(q)});
        k.label(loop, warm);
        k.emit(loop, MIR_ADD, {k.r(sum), k.r(sum), k.r(got)});  // across the cold call
        for (int n = 0; n < 6; ++n)
            k.emit(loop, MIR_ADD, {k.r(sum), k.r(sum), k.r(v[n])});
        k.emit(loop, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(loop, MIR_JMP, {k.lab(head)});
        k.label(loop, out);
        k.emit(loop, MIR_D2I, {k.r(dt), k.r(ds)});
        k.emit(loop, MIR_ADD, {k.r(sum), k.r(sum), k.r(dt)});
        k.ret(loop, k.r(sum));
        MIR_finish_func(k.ctx);
    }
    // join(n, callee): for i < n, t = i odd ? i + 100 : 3 * i, written on
    // two ways into the call callee(t, i, u, 0) with u = i * 5 made before
    // them; the odd way branches in from before t is first written.
    MIR_item_t join = k.func("join", MIR_T_I64, {{MIR_T_I64, "n", 0}, {MIR_T_I64, "callee", 0}});
    {
        MIR_reg_t i = k.reg(join, MIR_T_I64, "i"), acc = k.reg(join, MIR_T_I64, "acc"), t = k.reg(join, MIR_T_I64, "t"),
                  u = k.reg(join, MIR_T_I64, "u"), bit = k.reg(join, MIR_T_I64, "bit"), r = k.reg(join, MIR_T_I64, "r");
        MIR_insn_t head = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx), odd = MIR_new_label(k.ctx),
                   joined = MIR_new_label(k.ctx);
        k.emit(join, MIR_MOV, {k.r(acc), k.i(0)});
        k.emit(join, MIR_MOV, {k.r(i), k.i(0)});
        k.label(join, head);
        k.emit(join, MIR_BGE, {k.lab(out), k.r(i), k.r(1)});
        k.emit(join, MIR_MUL, {k.r(u), k.r(i), k.i(5)});
        k.emit(join, MIR_AND, {k.r(bit), k.r(i), k.i(1)});
        k.emit(join, MIR_BT, {k.lab(odd), k.r(bit)});
        k.emit(join, MIR_MUL, {k.r(t), k.r(i), k.i(3)});
        k.emit(join, MIR_JMP, {k.lab(joined)});
        k.label(join, odd);
        k.emit(join, MIR_ADD, {k.r(t), k.r(i), k.i(100)});
        k.label(join, joined);
        k.emit(join, MIR_CALL, {k.ref(mix), k.r(2), k.r(r), k.r(t), k.r(i), k.r(u), k.i(0)});
        k.emit(join, MIR_ADD, {k.r(acc), k.r(acc), k.r(r)});
        k.emit(join, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(join, MIR_JMP, {k.lab(head)});
        k.label(join, out);
        k.ret(join, k.r(acc));
        MIR_finish_func(k.ctx);
    }
    // tri(n) = n <= 0 ? 0 : n + tri(n - 1), its temporaries between calls.
    MIR_item_t triProto = k.proto("p_tri", MIR_T_I64, {{MIR_T_I64, "n", 0}});
    MIR_item_t tri = k.func("tri", MIR_T_I64, {{MIR_T_I64, "n", 0}});
    {
        MIR_reg_t a = k.reg(tri, MIR_T_I64, "a"), r = k.reg(tri, MIR_T_I64, "r"), s = k.reg(tri, MIR_T_I64, "s");
        MIR_insn_t more = MIR_new_label(k.ctx);
        k.emit(tri, MIR_BGT, {k.lab(more), k.r(1), k.i(0)});
        k.ret(tri, k.i(0));
        k.label(tri, more);
        k.emit(tri, MIR_SUB, {k.r(a), k.r(1), k.i(1)});
        k.emit(tri, MIR_CALL, {k.ref(triProto), k.ref(tri), k.r(r), k.r(a)});
        k.emit(tri, MIR_ADD, {k.r(s), k.r(r), k.r(1)});
        k.ret(tri, k.r(s));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m, [](const char* name) -> void* {
        return std::strcmp(name, "coldNative") == 0 ? reinterpret_cast<void*>(&coldNative) : nullptr;
    }));
    auto fPerm = k.gen<int64_t (*)(int64_t, int64_t, int64_t*, int64_t)>(perm);
    auto fSwap = k.gen<int64_t (*)(int64_t, int64_t, int64_t)>(swap);
    auto fLoop = k.gen<int64_t (*)(int64_t, int64_t)>(loop);
    auto fTri = k.gen<int64_t (*)(int64_t)>(tri);
    auto fJoin = k.gen<int64_t (*)(int64_t, int64_t)>(join);
    ASSERT_TRUE(fPerm && fSwap && fLoop && fTri && fJoin);
    const int64_t callee = reinterpret_cast<int64_t>(&clobberingMix);
    for (int64_t a : {0, 1, 7, -3})
        for (int64_t b : {2, 9, -5}) {
            int64_t cell = a + 4 * b;
            EXPECT_EQ(fPerm(a, b, &cell, callee), clobberingMix(cell, a, b, a + cell) + a * b) << a << " " << b;
            EXPECT_EQ(fSwap(a, b, callee), clobberingMix(b, a, b - a, 2 * a)) << a << " " << b;
        }
    for (int64_t n : {0, 1, 8, 100}) {
        gColdSeen.clear();
        int64_t sum = 0;
        double ds = 0;
        std::vector<int64_t> cold;
        for (int64_t i = 0; i < n; ++i) {
            ds += double(i) * 0.5;
            sum += clobberingMix(i, i, 2 * i, 3 * i) + 21 * i;
            if (i % 7 == 0) {
                sum += clobberingMix(0, 0, 0, 6 * i);
                cold.push_back(6 * i);
            }
        }
        EXPECT_EQ(fLoop(n, callee), sum + int64_t(ds)) << n;
        EXPECT_EQ(gColdSeen, cold) << n;
    }
    for (int64_t n : {0, 1, 2, 9}) {
        int64_t acc = 0;
        for (int64_t i = 0; i < n; ++i)
            acc += clobberingMix(i % 2 ? i + 100 : 3 * i, i, 5 * i, 0);
        EXPECT_EQ(fJoin(n, callee), acc) << n;
    }
    EXPECT_EQ(fTri(1000), 500500);
    // Deep enough to reach a stack limit 256 KiB below here.
    char here;
    k.traps.clear();
    MIR_set_stack_limit(k.ctx, reinterpret_cast<uintptr_t>(&here) - (256 << 10));
    const int64_t n = 1000000, got = fTri(n);
    ASSERT_EQ(k.traps.size(), 1u);
    EXPECT_EQ(k.traps[0], "stack overflow");
    // The innermost call gave 0: the sum lacks exactly tri(m) for some m.
    const int64_t missing = n * (n + 1) / 2 - got;
    const int64_t mm = static_cast<int64_t>((std::sqrt(8.0 * double(missing) + 1) - 1) / 2);
    EXPECT_TRUE(missing > 0 && mm * (mm + 1) / 2 == missing) << got;
    jmp_buf jb;
    k.trapJump = &jb;
    volatile bool jumped = false;
    if (setjmp(jb) == 0)
        fTri(n);
    else
        jumped = true;
    k.trapJump = nullptr;
    MIR_set_stack_limit(k.ctx, 0);
    EXPECT_TRUE(jumped);
    EXPECT_EQ(fTri(300), 45150);
    EXPECT_TRUE(k.errors.empty());
}

TEST(MirKit, IntegerBranchesMatchComparisons) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "br");
    struct Built {
        IntCase c;
        bool constant;  // second operand is the constant -7
        MIR_item_t item;
    };
    std::vector<Built> fns;
    for (const IntCase& c : kIntCases) {
        if (c.code < MIR_EQ || c.code > MIR_LDGE)
            continue;
        const MIR_insn_code_t bc = static_cast<MIR_insn_code_t>(c.code + MIR_COMPARE_BRANCH_DISTANCE);
        for (int constant = 0; constant < 2; ++constant) {
            std::string name = std::string(MIR_insn_name(k.ctx, bc)) + (constant ? "_k" : "");
            MIR_item_t fn = k.func(name.c_str(), MIR_T_I64, {{MIR_T_I64, "a", 0}, {MIR_T_I64, "b", 0}});
            MIR_insn_t yes = MIR_new_label(k.ctx);
            k.emit(fn, bc, {k.lab(yes), k.r(1), constant ? k.i(-7) : k.r(2)});
            k.ret(fn, k.i(0));
            k.label(fn, yes);
            k.ret(fn, k.i(1));
            MIR_finish_func(k.ctx);
            fns.push_back({c, constant != 0, fn});
        }
    }
    const MIR_insn_code_t tests[] = {MIR_BT, MIR_BTS, MIR_BF, MIR_BFS};
    std::vector<MIR_item_t> tfns;
    for (MIR_insn_code_t c : tests) {
        MIR_item_t fn = k.func(MIR_insn_name(k.ctx, c), MIR_T_I64, {{MIR_T_I64, "a", 0}});
        MIR_insn_t yes = MIR_new_label(k.ctx);
        k.emit(fn, c, {k.lab(yes), k.r(1)});
        k.ret(fn, k.i(0));
        k.label(fn, yes);
        k.ret(fn, k.i(1));
        MIR_finish_func(k.ctx);
        tfns.push_back(fn);
    }
    ASSERT_TRUE(k.link(m));
    for (auto& [c, constant, item] : fns) {
        auto fn = k.gen<IntFn>(item);
        for (int64_t x : kInts)
            for (int64_t y : kInts) {
                const int64_t yy = constant ? -7 : y;
                EXPECT_EQ(fn(x, yy), c.ref(x, yy)) << MIR_item_name(k.ctx, item) << " " << x << " " << yy;
            }
    }
    for (int64_t x : kInts) {
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(tfns[0])(x), x != 0);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(tfns[1])(x), (int32_t)x != 0);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(tfns[2])(x), x == 0);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(tfns[3])(x), (int32_t)x == 0);
    }
}

// Loops whose head is an integer test, in the shapes a code generator
// writes: `head: b on; jmp out; on: ...` and `head: b out; ...`, the way out
// right after the jump back or elsewhere (a pass limit leaves through
// another block), on values at the edges of 32 and 64 bits and steps that
// only change the high half: the passes and the last value as the same
// loop in C++ has them.
TEST(MirKit, LoopsWithIntegerTestsAtTheirHeadsMatchCxx) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "heads");
    struct Test {
        MIR_insn_code_t code;
        std::function<bool(int64_t, int64_t)> holds;
    };
    std::vector<Test> tests;
    for (const IntCase& c : kIntCases)
        if (c.code >= MIR_EQ && c.code <= MIR_LDGE)
            tests.push_back({static_cast<MIR_insn_code_t>(c.code + MIR_COMPARE_BRANCH_DISTANCE),
                             [ref = c.ref](int64_t a, int64_t b) { return ref(a, b) != 0; }});
    tests.push_back({MIR_BT, [](int64_t a, int64_t) { return a != 0; }});
    tests.push_back({MIR_BTS, [](int64_t a, int64_t) { return int32_t(a) != 0; }});
    tests.push_back({MIR_BF, [](int64_t a, int64_t) { return a == 0; }});
    tests.push_back({MIR_BFS, [](int64_t a, int64_t) { return int32_t(a) == 0; }});
    constexpr int kMaxPasses = 5;
    enum Shape { OnThenJump, OutFirst, OutElsewhere };
    struct Built {
        size_t test;
        Shape shape;
        MIR_item_t item;
    };
    std::vector<Built> built;
    for (size_t t = 0; t < tests.size(); ++t)
        for (Shape shape : {OnThenJump, OutFirst, OutElsewhere}) {
            const MIR_insn_code_t code = tests[t].code;
            const std::string name = std::string(MIR_insn_name(k.ctx, code)) + "_" + std::to_string(int(shape));
            // f(a, b, step): i = a, passes while the test holds (OutFirst:
            // while it does not), i += step each pass; n + 16 * i.
            MIR_item_t fn =
                k.func(name.c_str(), MIR_T_I64, {{MIR_T_I64, "a", 0}, {MIR_T_I64, "b", 0}, {MIR_T_I64, "step", 0}});
            MIR_reg_t i = k.reg(fn, MIR_T_I64, "i"), n = k.reg(fn, MIR_T_I64, "n"), r = k.reg(fn, MIR_T_I64, "r");
            MIR_insn_t head = MIR_new_label(k.ctx), on = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx),
                       limit = MIR_new_label(k.ctx);
            auto test = [&](MIR_insn_t to) {
                const bool flag = code >= MIR_BT && code <= MIR_BFS;
                if (flag)
                    k.emit(fn, code, {k.lab(to), k.r(i)});
                else
                    k.emit(fn, code, {k.lab(to), k.r(i), k.r(2)});
            };
            k.emit(fn, MIR_MOV, {k.r(i), k.r(1)});
            k.emit(fn, MIR_MOV, {k.r(n), k.i(0)});
            k.label(fn, head);
            if (shape == OutFirst) {
                test(out);
            } else {
                test(on);
                k.emit(fn, MIR_JMP, {k.lab(out)});
                k.label(fn, on);
            }
            k.emit(fn, MIR_ADD, {k.r(n), k.r(n), k.i(1)});
            k.emit(fn, MIR_BGE, {k.lab(shape == OutElsewhere ? limit : out), k.r(n), k.i(kMaxPasses)});
            k.emit(fn, MIR_ADD, {k.r(i), k.r(i), k.r(3)});
            k.emit(fn, MIR_JMP, {k.lab(head)});
            if (shape == OutElsewhere) {
                k.label(fn, limit);
                k.emit(fn, MIR_ADD, {k.r(n), k.r(n), k.i(1000)});
            }
            k.label(fn, out);
            k.emit(fn, MIR_MUL, {k.r(r), k.r(i), k.i(16)});
            k.emit(fn, MIR_ADD, {k.r(r), k.r(r), k.r(n)});
            k.ret(fn, k.r(r));
            MIR_finish_func(k.ctx);
            built.push_back({t, shape, fn});
        }
    ASSERT_TRUE(k.link(m));
    const int64_t starts[] = {0,
                              1,
                              -1,
                              3,
                              INT32_MAX,
                              INT32_MIN,
                              (int64_t)INT32_MAX + 5,
                              (int64_t(1) << 32) + 2,
                              INT64_MAX,
                              INT64_MIN,
                              -0x7777777777LL};
    const int64_t bounds[] = {0, 3, -3, INT32_MAX, INT32_MIN, int64_t(1) << 32, INT64_MIN};
    const int64_t steps[] = {1, -1, int64_t(1) << 32};
    for (const Built& b : built) {
        auto fn = k.gen<int64_t (*)(int64_t, int64_t, int64_t)>(b.item);
        ASSERT_NE(fn, nullptr);
        for (int64_t a : starts)
            for (int64_t bound : bounds)
                for (int64_t step : steps) {
                    uint64_t i = uint64_t(a), n = 0;
                    while (tests[b.test].holds(int64_t(i), bound) != (b.shape == OutFirst)) {
                        if (++n >= kMaxPasses) {
                            if (b.shape == OutElsewhere)
                                n += 1000;
                            break;
                        }
                        i += uint64_t(step);
                    }
                    EXPECT_EQ(fn(a, bound, step), int64_t(n + 16 * i))
                        << MIR_item_name(k.ctx, b.item) << " " << a << " " << bound << " " << step;
                }
    }
    EXPECT_TRUE(k.errors.empty());
}

// The double loop of the typed-script benchmark as the code generator
// writes it, s += (x * y + 1) / (x + y + 1) with y the loop's integer
// converted each pass, and with its temporaries each ending where the next
// is made (a result takes over its first operand's register, never its
// second's: x - t and t / y would change): bit for bit what C++ gives for
// NaN, infinities, negative zero, overflow to infinity and integers beyond
// 2^53 (which the conversion rounds), in 64-bit and in 32-bit loops.
double doubleLoop(double x, int64_t from, int64_t count) {
    double s = 0.0;
    for (int64_t j = from; j < from + count; ++j) {
        const double y = double(j);
        const double t = x - (x * y + 1.0);
        s += y / (t / y) + (x * y + 1.0) / (x + y + 1.0);
    }
    return s;
}

TEST(MirKit, DoubleLoopsKeepTheirValues) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "dloop");
    std::vector<MIR_item_t> fns;
    for (bool is32 : {false, true}) {
        // f(x, from, count)
        MIR_item_t fn = k.func(is32 ? "dloop32" : "dloop64", MIR_T_D,
                               {{MIR_T_D, "x", 0}, {MIR_T_I64, "from", 0}, {MIR_T_I64, "count", 0}});
        MIR_reg_t s = k.reg(fn, MIR_T_D, "s"), j = k.reg(fn, MIR_T_I64, "j"), end = k.reg(fn, MIR_T_I64, "end"),
                  y = k.reg(fn, MIR_T_D, "y");
        std::vector<MIR_reg_t> t;
        for (int n = 0; n < 9; ++n)
            t.push_back(k.reg(fn, MIR_T_D, ("t" + std::to_string(n)).c_str()));
        MIR_insn_t head = MIR_new_label(k.ctx), on = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx);
        k.emit(fn, MIR_I2D, {k.r(s), k.i(0)});
        k.emit(fn, MIR_MOV, {k.r(j), k.r(2)});
        k.emit(fn, is32 ? MIR_ADDS : MIR_ADD, {k.r(end), k.r(2), k.r(3)});
        k.label(fn, head);
        k.emit(fn, is32 ? MIR_BLTS : MIR_BLT, {k.lab(on), k.r(j), k.r(end)});
        k.emit(fn, MIR_JMP, {k.lab(out)});
        k.label(fn, on);
        k.emit(fn, MIR_I2D, {k.r(y), k.r(j)});
        k.emit(fn, MIR_DMUL, {k.r(t[0]), k.r(1), k.r(y)});
        k.emit(fn, MIR_DADD, {k.r(t[1]), k.r(t[0]), k.d(1.0)});  // takes t0's register
        k.emit(fn, MIR_DSUB, {k.r(t[2]), k.r(1), k.r(t[1])});    // t1 ends as the second operand
        k.emit(fn, MIR_DDIV, {k.r(t[3]), k.r(t[2]), k.r(y)});
        k.emit(fn, MIR_DDIV, {k.r(t[4]), k.r(y), k.r(t[3])});
        k.emit(fn, MIR_DMUL, {k.r(t[5]), k.r(1), k.r(y)});
        k.emit(fn, MIR_DADD, {k.r(t[5]), k.r(t[5]), k.d(1.0)});
        k.emit(fn, MIR_DADD, {k.r(t[6]), k.r(1), k.r(y)});
        k.emit(fn, MIR_DADD, {k.r(t[7]), k.r(t[6]), k.d(1.0)});
        k.emit(fn, MIR_DDIV, {k.r(t[8]), k.r(t[5]), k.r(t[7])});
        k.emit(fn, MIR_DADD, {k.r(t[8]), k.r(t[4]), k.r(t[8])});
        k.emit(fn, MIR_DADD, {k.r(s), k.r(s), k.r(t[8])});
        k.emit(fn, is32 ? MIR_ADDS : MIR_ADD, {k.r(j), k.r(j), k.i(1)});
        k.emit(fn, MIR_JMP, {k.lab(head)});
        k.label(fn, out);
        k.ret(fn, k.r(s));
        MIR_finish_func(k.ctx);
        fns.push_back(fn);
    }
    ASSERT_TRUE(k.link(m));
    auto f64 = k.gen<double (*)(double, int64_t, int64_t)>(fns[0]);
    auto f32 = k.gen<double (*)(double, int64_t, int64_t)>(fns[1]);
    ASSERT_TRUE(f64 && f32);
    const double inf = std::numeric_limits<double>::infinity();
    const double xs[] = {0.0, -0.0, 1.5, -2.25, 1e308, -1e-300, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    const int64_t big = int64_t(1) << 53;
    const int64_t froms[] = {0, -5, 7, big - 3, -big - 4, INT64_MAX - 20, (int64_t(1) << 62) + 1};
    auto same = [](double a, double b) { return std::memcmp(&a, &b, 8) == 0 || (std::isnan(a) && std::isnan(b)); };
    for (double x : xs) {
        for (int64_t from : froms)
            for (int64_t count : {0, 1, 2, 9}) {
                const double want = doubleLoop(x, from, count);
                EXPECT_TRUE(same(f64(x, from, count), want)) << x << " " << from << " " << count;
            }
        for (int64_t from : {int64_t(0), int64_t(-5), int64_t(7), int64_t(INT32_MAX) - 12, int64_t(INT32_MIN)})
            for (int64_t count : {0, 1, 2, 9}) {
                const double want = doubleLoop(x, from, count);
                EXPECT_TRUE(same(f32(x, from, count), want)) << "32-bit " << x << " " << from << " " << count;
            }
    }
}

// A 32-bit sum that only 32-bit operations read again is left without its
// extension: every other way its register is read (returned, moved, used as
// 64 bits, as an address, stored whole, or the register written with
// another value first) still sees the sign-extended sum.
TEST(MirKit, ThirtyTwoBitSumsReadEveryWayKeepTheirValue) {
    enum Tail { Return, Moved, Wide, WideInPlace, Stored, Indexed, Reused, Compared, Count };
    const char* names[] = {"ret", "mov", "wide", "wideinplace", "stored", "indexed", "reused", "compared"};
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "low32");
    std::vector<MIR_item_t> items;
    for (int t = 0; t < Count; ++t) {
        // (n, x, p): s = 0; n times s += x (32 bits); then the tail.
        MIR_item_t fn = k.func(names[t], MIR_T_I64, {{MIR_T_I64, "n", 0}, {MIR_T_I64, "x", 0}, {MIR_T_I64, "p", 0}});
        const MIR_reg_t s = k.reg(fn, MIR_T_I64, "s"), i = k.reg(fn, MIR_T_I64, "i"), u = k.reg(fn, MIR_T_I64, "u");
        MIR_insn_t head = MIR_new_label(k.ctx), done = MIR_new_label(k.ctx);
        k.emit(fn, MIR_MOV, {k.r(s), k.i(0)});
        k.emit(fn, MIR_MOV, {k.r(i), k.i(0)});
        k.emit(fn, MIR_BGE, {k.lab(done), k.r(i), k.r(1)});
        k.label(fn, head);
        k.emit(fn, MIR_ADDS, {k.r(s), k.r(s), k.r(2)});
        if (t == Compared)  // a 32-bit branch on the running sum
            k.emit(fn, MIR_BLTS, {k.lab(done), k.r(s), k.i(0)});
        k.emit(fn, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(fn, MIR_BLT, {k.lab(head), k.r(i), k.r(1)});
        k.label(fn, done);
        switch (t) {
        case Return:
        case Compared: k.ret(fn, k.r(s)); break;
        case Moved:
            k.emit(fn, MIR_MOV, {k.r(u), k.r(s)});
            k.emit(fn, MIR_ADD, {k.r(u), k.r(u), k.i(0)});
            k.ret(fn, k.r(u));
            break;
        case Wide:
            k.emit(fn, MIR_ADD, {k.r(u), k.r(s), k.i(0)});
            k.ret(fn, k.r(u));
            break;
        case WideInPlace:
            // Read as 64 bits by the instruction that writes it again.
            k.emit(fn, MIR_ADD, {k.r(s), k.r(s), k.i(0)});
            k.ret(fn, k.r(s));
            break;
        case Stored:
            k.emit(fn, MIR_MOV, {k.mem(MIR_T_I64, 0, 3), k.r(s)});
            k.ret(fn, k.mem(MIR_T_I64, 0, 3));
            break;
        case Indexed:
            // p + s * 1 as an address: the cell at p - 8 read through s = -8.
            k.emit(fn, MIR_MOV, {k.r(u), k.mem(MIR_T_I64, 0, 3, s, 1)});
            k.ret(fn, k.r(u));
            break;
        case Reused:
            // The register takes a whole 64-bit value (a pointer's) before
            // it is read: that value comes back untouched.
            k.emit(fn, MIR_MOV, {k.r(s), k.r(3)});
            k.emit(fn, MIR_MOV, {k.r(u), k.r(s)});
            k.ret(fn, k.r(u));
            break;
        }
        MIR_finish_func(k.ctx);
        items.push_back(fn);
    }
    ASSERT_TRUE(k.link(m));
    auto sum = [](int64_t n, int64_t x) {
        uint32_t v = 0;
        for (int64_t j = 0; j < n; ++j)
            v += static_cast<uint32_t>(x);
        return static_cast<int64_t>(static_cast<int32_t>(v));
    };
    const int64_t cells[2] = {int64_t(0x1234567812345678), 0};
    for (const auto& [n, x] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 5}, {3, 7}, {5, 0x7fff0000}, {4, -0x7fffffff}, {7, int64_t(0x1234567880000001)}, {2, -4}}) {
        SCOPED_TRACE(::testing::Message() << n << " x " << x);
        using Fn = int64_t (*)(int64_t, int64_t, int64_t);
        const int64_t want = sum(n, x);
        int64_t cell = 0;
        EXPECT_EQ(k.gen<Fn>(items[Return])(n, x, 0), want);
        EXPECT_EQ(k.gen<Fn>(items[Moved])(n, x, 0), want);
        EXPECT_EQ(k.gen<Fn>(items[Wide])(n, x, 0), want);
        EXPECT_EQ(k.gen<Fn>(items[WideInPlace])(n, x, 0), want);
        EXPECT_EQ(k.gen<Fn>(items[Stored])(n, x, reinterpret_cast<int64_t>(&cell)), want);
        EXPECT_EQ(cell, want);
        if (want == -8) {
            EXPECT_EQ(k.gen<Fn>(items[Indexed])(n, x, reinterpret_cast<int64_t>(&cells[1])), cells[0]);
        }
        EXPECT_EQ(k.gen<Fn>(items[Reused])(n, x, int64_t(0x7ff0123456789abc)), int64_t(0x7ff0123456789abc));
        int64_t partial = 0;
        for (int64_t j = 0; j < n; ++j) {
            partial = sum(j + 1, x);
            if (partial < 0)
                break;
        }
        EXPECT_EQ(k.gen<Fn>(items[Compared])(n, x, 0), partial);
    }
    EXPECT_TRUE(k.errors.empty());
}

// What a native taking a 64-bit value receives for a 32-bit argument.
int64_t echoNative(int64_t v) { return v; }

// 32-bit values across calls and copies. A function of the kit extends its
// 32-bit parameters itself, so a 32-bit sum goes to it as it is; a native
// still receives it extended. A 32-bit call result (here from a callee that
// leaves the upper half as it found it, as the convention allows) that
// only 32-bit operations and copies read is left as it came, and every way
// it then leaves as 64 bits (returned, copied and returned, stored, read
// by a 64-bit operation) is the sign-extended value.
TEST(MirKit, ThirtyTwoBitValuesCrossCallsAndCopiesExtended) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "low32calls");
    MIR_item_t argProto = k.proto("arg32", MIR_T_I64, {{MIR_T_I32, "a", 0}});
    MIR_item_t resProto = k.proto("res32", MIR_T_I32, {{MIR_T_I64, "x", 0}});
    MIR_item_t echo = k.func("echo32", MIR_T_I64, {{MIR_T_I32, "a", 0}});
    k.ret(echo, k.r(1));
    MIR_finish_func(k.ctx);
    MIR_item_t wide = k.func("wide32", MIR_T_I32, {{MIR_T_I64, "x", 0}});
    k.ret(wide, k.r(1));  // the upper half as it came
    MIR_finish_func(k.ctx);
    MIR_item_t native = MIR_new_import(k.ctx, "echoNative");
    enum Way { ToKit, ToNative, Returned, Summed, Copied, Stored, Wide, Count };
    const char* names[] = {"tokit", "tonative", "returned", "summed", "copied", "stored", "wide"};
    std::vector<MIR_item_t> fns;
    for (int w = 0; w < Count; ++w) {
        // (x, p): a 32-bit value made from x, then the way.
        MIR_item_t fn = k.func(names[w], MIR_T_I64, {{MIR_T_I64, "x", 0}, {MIR_T_I64, "p", 0}});
        const MIR_reg_t s = k.reg(fn, MIR_T_I64, "s"), r = k.reg(fn, MIR_T_I64, "r"), u = k.reg(fn, MIR_T_I64, "u");
        if (w == ToKit || w == ToNative) {
            k.emit(fn, MIR_ADDS, {k.r(s), k.r(1), k.i(0)});
            k.emit(fn, MIR_CALL, {k.ref(argProto), k.ref(w == ToKit ? echo : native), k.r(r), k.r(s)});
            k.ret(fn, k.r(r));
        } else {
            // A 32-bit sum beside it: the function's extensions are weighed.
            k.emit(fn, MIR_ADDS, {k.r(k.reg(fn, MIR_T_I64, "z")), k.r(1), k.i(1)});
            k.emit(fn, MIR_CALL, {k.ref(resProto), k.ref(wide), k.r(r), k.r(1)});
            switch (w) {
            case Returned: k.ret(fn, k.r(r)); break;
            case Summed:
                k.emit(fn, MIR_ADDS, {k.r(u), k.r(r), k.i(0)});
                k.ret(fn, k.r(u));
                break;
            case Copied:
                k.emit(fn, MIR_MOV, {k.r(u), k.r(r)});
                k.emit(fn, MIR_MOV, {k.r(s), k.r(u)});
                k.ret(fn, k.r(s));
                break;
            case Stored:
                k.emit(fn, MIR_MOV, {k.r(u), k.r(r)});
                k.emit(fn, MIR_MOV, {k.mem(MIR_T_I64, 0, 2), k.r(u)});
                k.ret(fn, k.mem(MIR_T_I64, 0, 2));
                break;
            case Wide:
                k.emit(fn, MIR_ADD, {k.r(u), k.r(r), k.i(0)});
                k.ret(fn, k.r(u));
                break;
            }
        }
        MIR_finish_func(k.ctx);
        fns.push_back(fn);
    }
    ASSERT_TRUE(k.link(m, [](const char* name) -> void* {
        return std::strcmp(name, "echoNative") == 0 ? reinterpret_cast<void*>(&echoNative) : nullptr;
    }));
    using Fn = int64_t (*)(int64_t, int64_t*);
    for (int64_t x : {int64_t(5), int64_t(-5), int64_t(0x1234567880000001), int64_t(0x7fffffff), int64_t(INT64_MIN)}) {
        const int64_t want = static_cast<int32_t>(static_cast<uint32_t>(x));
        for (int w = 0; w < Count; ++w) {
            SCOPED_TRACE(::testing::Message() << names[w] << " " << x);
            int64_t cell = 0;
            auto f = k.gen<Fn>(fns[size_t(w)]);
            ASSERT_TRUE(f);
            EXPECT_EQ(f(x, &cell), want);
            if (w == Stored) {
                EXPECT_EQ(cell, want);
            }
        }
    }
    EXPECT_TRUE(k.errors.empty());
}

// The lowest word of the caller's frame, as a native it calls sees it: the
// caller's stack position at the call is right above the return address.
uint64_t gCallerBottom = 1;
__attribute__((noinline)) int64_t peekCaller(int64_t v) {
    const auto* frame = static_cast<const uint64_t*>(__builtin_frame_address(0));
    gCallerBottom = frame[2];
    return v;
}
// Leaves a pattern in the stack below its caller.
__attribute__((noinline)) void dirtyStack() {
    volatile uint64_t words[256];
    for (volatile uint64_t& w : words)
        w = 0xabababababababab;
}

// A frame whose saved registers leave a word to keep the stack aligned has
// that word zero, not what an earlier call left there: the script stack walk
// reads every word, and an old return address would show a frame that is
// not there.
TEST(MirKit, TheAligningWordOfAFrameIsZero) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "pad");
    MIR_item_t one = k.proto("peek1", MIR_T_I64, {{MIR_T_I64, "v", 0}});
    MIR_item_t fn = k.func("padded", MIR_T_I64, {{MIR_T_I64, "n", 0}});
    // n lives across the call: one saved register, and the aligning word.
    const MIR_reg_t r = k.reg(fn, MIR_T_I64, "r");
    k.emit(fn, MIR_CALL, {k.ref(one), k.ref(MIR_new_import(k.ctx, "peekCaller")), k.r(r), k.i(3)});
    k.emit(fn, MIR_ADD, {k.r(r), k.r(r), k.r(1)});
    k.ret(fn, k.r(r));
    MIR_finish_func(k.ctx);
    ASSERT_TRUE(k.link(m, [](const char* name) -> void* {
        return std::strcmp(name, "peekCaller") == 0 ? reinterpret_cast<void*>(&peekCaller) : nullptr;
    }));
    auto f = k.gen<int64_t (*)(int64_t)>(fn);
    ASSERT_TRUE(f);
    dirtyStack();
    EXPECT_EQ(f(4), 7);
    EXPECT_EQ(gCallerBottom, 0u);
    EXPECT_TRUE(k.errors.empty());
}

// A jump to the label right after it costs no instruction, except as the
// last of a rarely run stretch placed out of line, where it leads back.
TEST(MirKit, JumpsToTheNextLabelAreLeftOutUnlessPlacedAway) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "next");
    std::vector<MIR_item_t> fns;
    for (bool jumps : {false, true}) {
        MIR_item_t fn = k.func(jumps ? "jumps" : "plain", MIR_T_I64, {{MIR_T_I64, "n", 0}});
        MIR_insn_t a = MIR_new_label(k.ctx), b = MIR_new_label(k.ctx);
        k.emit(fn, MIR_ADD, {k.r(1), k.r(1), k.i(3)});
        if (jumps)
            k.emit(fn, MIR_JMP, {k.lab(b)});
        k.label(fn, a);
        k.label(fn, b);
        k.emit(fn, MIR_MUL, {k.r(1), k.r(1), k.i(5)});
        k.ret(fn, k.r(1));
        MIR_finish_func(k.ctx);
        fns.push_back(fn);
    }
    // n != 0: a rare stretch (a native's call and the jump back) out of
    // line, then the way on.
    MIR_item_t one = k.proto("one", MIR_T_I64, {{MIR_T_I64, "v", 0}});
    MIR_item_t away = k.func("away", MIR_T_I64, {{MIR_T_I64, "n", 0}});
    {
        const MIR_reg_t r = k.reg(away, MIR_T_I64, "r");
        MIR_insn_t on = MIR_new_label(k.ctx), back = MIR_new_label(k.ctx);
        k.emit(away, MIR_MOV, {k.r(r), k.i(1)});
        k.emit(away, MIR_BEQ, {k.lab(on), k.r(1), k.i(0)});
        MIR_insn_t call = MIR_new_insn_arr(
            k.ctx, MIR_CALL, 4,
            std::vector<MIR_op_t>{k.ref(one), k.ref(MIR_new_import(k.ctx, "echoNative")), k.r(r), k.r(1)}.data());
        MIR_set_insn_cold(k.ctx, call);
        MIR_append_insn(k.ctx, away, call);
        MIR_insn_t jump = MIR_new_insn_arr(k.ctx, MIR_JMP, 1, std::vector<MIR_op_t>{k.lab(back)}.data());
        MIR_set_insn_cold(k.ctx, jump);
        MIR_append_insn(k.ctx, away, jump);
        k.label(away, back);
        k.label(away, on);
        k.emit(away, MIR_ADD, {k.r(r), k.r(r), k.i(100)});
        k.ret(away, k.r(r));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m, [](const char* name) -> void* {
        return std::strcmp(name, "echoNative") == 0 ? reinterpret_cast<void*>(&echoNative) : nullptr;
    }));
    uint32_t sizes[2] = {0, 0};
    for (int j = 0; j < 2; ++j) {
        auto f = reinterpret_cast<int64_t (*)(int64_t)>(MIR_gen(k.ctx, 0, fns[size_t(j)], &sizes[j], nullptr));
        ASSERT_TRUE(f);
        EXPECT_EQ(f(4), 35);
    }
    EXPECT_EQ(sizes[1], sizes[0]);
    auto f = k.gen<int64_t (*)(int64_t)>(away);
    ASSERT_TRUE(f);
    EXPECT_EQ(f(0), 101);
    EXPECT_EQ(f(7), 107);
    EXPECT_EQ(f(-2), 98);
    EXPECT_TRUE(k.errors.empty());
}

// Conversions and extensions.
// Loops whose jumps back reach over a short body (a byte's reach) and over
// a long one (beyond it), with branches forward over both.
TEST(MirKit, JumpsNearAndFarReachTheirLabels) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "jumps");
    std::vector<MIR_item_t> fns;
    for (int adds : {1, 60}) {
        const std::string name = "loop" + std::to_string(adds);
        MIR_item_t fn = k.func(name.c_str(), MIR_T_I64, {{MIR_T_I64, "n", 0}});
        MIR_reg_t i = k.reg(fn, MIR_T_I64, "i"), s = k.reg(fn, MIR_T_I64, "s");
        MIR_insn_t top = MIR_new_label(k.ctx), done = MIR_new_label(k.ctx), odd = MIR_new_label(k.ctx);
        k.emit(fn, MIR_MOV, {k.r(i), k.i(0)});
        k.emit(fn, MIR_MOV, {k.r(s), k.i(0)});
        k.label(fn, top);
        k.emit(fn, MIR_BGE, {k.lab(done), k.r(i), k.r(1)});
        k.emit(fn, MIR_AND, {k.r(s), k.r(s), k.i(-1)});
        k.emit(fn, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(fn, MIR_BNE, {k.lab(odd), k.r(i), k.i(3)});
        k.emit(fn, MIR_ADD, {k.r(s), k.r(s), k.i(1000)});
        k.label(fn, odd);
        for (int n = 0; n < adds; ++n)
            k.emit(fn, MIR_ADD, {k.r(s), k.r(s), k.r(i)});
        k.emit(fn, MIR_JMP, {k.lab(top)});
        k.label(fn, done);
        k.ret(fn, k.r(s));
        MIR_finish_func(k.ctx);
        fns.push_back(fn);
    }
    ASSERT_TRUE(k.link(m));
    const int adds[] = {1, 60};
    for (size_t f = 0; f < fns.size(); ++f) {
        auto fn = k.gen<int64_t (*)(int64_t)>(fns[f]);
        for (int64_t n : {0, 1, 3, 10}) {
            const int64_t want = adds[f] * n * (n + 1) / 2 + (n >= 3 ? 1000 : 0);
            EXPECT_EQ(fn(n), want) << adds[f] << " " << n;
        }
    }
}

TEST(MirKit, ConversionsMatchCxx) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "conv");
    struct Conv {
        MIR_insn_code_t code;
        MIR_type_t from, to;
    };
    const Conv convs[] = {
        {MIR_I2F, MIR_T_I64, MIR_T_F},      {MIR_I2D, MIR_T_I64, MIR_T_D},     {MIR_UI2F, MIR_T_I64, MIR_T_F},
        {MIR_UI2D, MIR_T_I64, MIR_T_D},     {MIR_F2I, MIR_T_F, MIR_T_I64},     {MIR_D2I, MIR_T_D, MIR_T_I64},
        {MIR_F2D, MIR_T_F, MIR_T_D},        {MIR_D2F, MIR_T_D, MIR_T_F},       {MIR_EXT8, MIR_T_I64, MIR_T_I64},
        {MIR_EXT16, MIR_T_I64, MIR_T_I64},  {MIR_EXT32, MIR_T_I64, MIR_T_I64}, {MIR_UEXT8, MIR_T_I64, MIR_T_I64},
        {MIR_UEXT16, MIR_T_I64, MIR_T_I64}, {MIR_UEXT32, MIR_T_I64, MIR_T_I64}};
    std::vector<MIR_item_t> items;
    for (const Conv& c : convs) {
        MIR_item_t fn = k.func(MIR_insn_name(k.ctx, c.code), c.to, {{c.from, "x", 0}});
        MIR_reg_t r = k.reg(fn, c.to, "r");
        k.emit(fn, c.code, {k.r(r), k.r(1)});
        k.ret(fn, k.r(r));
        MIR_finish_func(k.ctx);
        items.push_back(fn);
    }
    ASSERT_TRUE(k.link(m));
    const int64_t ints[] = {0,
                            1,
                            -1,
                            255,
                            256,
                            -129,
                            70000,
                            -70000,
                            INT32_MIN,
                            (int64_t)UINT32_MAX + 3,
                            INT64_MAX,
                            INT64_MIN,
                            (int64_t)0x8000000000000001ULL,
                            123456789012345LL};
    const double reals[] = {0.0, 1.5, -1.5, 2.75, -1e9, 123456.7, 3e9};
    for (int64_t v : ints) {
        EXPECT_EQ(k.gen<float (*)(int64_t)>(items[0])(v), (float)v);
        EXPECT_EQ(k.gen<double (*)(int64_t)>(items[1])(v), (double)v);
        EXPECT_EQ(k.gen<float (*)(int64_t)>(items[2])(v), (float)(uint64_t)v) << v;
        EXPECT_EQ(k.gen<double (*)(int64_t)>(items[3])(v), (double)(uint64_t)v) << v;
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(items[8])(v), (int64_t)(int8_t)v);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(items[9])(v), (int64_t)(int16_t)v);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(items[10])(v), (int64_t)(int32_t)v);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(items[11])(v), (int64_t)(uint8_t)v);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(items[12])(v), (int64_t)(uint16_t)v);
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(items[13])(v), (int64_t)(uint32_t)v);
    }
    for (double v : reals) {
        EXPECT_EQ(k.gen<int64_t (*)(float)>(items[4])((float)v), (int64_t)(float)v);
        EXPECT_EQ(k.gen<int64_t (*)(double)>(items[5])(v), (int64_t)v);
        EXPECT_EQ(k.gen<double (*)(float)>(items[6])((float)v), (double)(float)v);
        EXPECT_EQ(k.gen<float (*)(double)>(items[7])(v), (float)v);
    }
    // Out of range gives the CPU's "indefinite" value, no exception.
    EXPECT_EQ(k.gen<int64_t (*)(double)>(items[5])(1e300), INT64_MIN);
}

// Loads and stores of every memory type with base, index, scale and
// displacement, a zero-filled data item addressed by reference, alloca and
// bstart/bend.
TEST(MirKit, MemoryOperandsAndDataItems) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "mem");
    MIR_item_t block = MIR_new_bss(k.ctx, "Block::__s", 64);
    // copy(i) reads element i of each typed array in the block and returns the sum
    MIR_item_t sum = k.func("sum", MIR_T_D, {{MIR_T_I64, "i", 0}});
    {
        MIR_reg_t base = k.reg(sum, MIR_T_I64, "base");
        MIR_reg_t acc = k.reg(sum, MIR_T_D, "acc");
        MIR_reg_t t = k.reg(sum, MIR_T_I64, "t");
        MIR_reg_t fl = k.reg(sum, MIR_T_F, "fl");
        MIR_reg_t dd = k.reg(sum, MIR_T_D, "dd");
        k.emit(sum, MIR_MOV, {k.r(base), k.ref(block)});
        k.emit(sum, MIR_DMOV, {k.r(acc), k.d(0)});
        // i8 at 0.., i16 at 8.., i32 at 16.., f at 32.., d at 48..
        const struct {
            MIR_type_t type;
            int disp, scale;
        } fields[] = {{MIR_T_I8, 0, 1},   {MIR_T_U8, 4, 1},   {MIR_T_I16, 8, 2},
                      {MIR_T_U16, 12, 2}, {MIR_T_I32, 16, 4}, {MIR_T_U32, 24, 4}};
        for (auto& fd : fields) {
            k.emit(sum, MIR_MOV, {k.r(t), k.mem(fd.type, fd.disp, base, 1, static_cast<MIR_scale_t>(fd.scale))});
            k.emit(sum, MIR_I2D, {k.r(dd), k.r(t)});
            k.emit(sum, MIR_DADD, {k.r(acc), k.r(acc), k.r(dd)});
        }
        k.emit(sum, MIR_FMOV, {k.r(fl), k.mem(MIR_T_F, 32, base, 1, 4)});
        k.emit(sum, MIR_F2D, {k.r(dd), k.r(fl)});
        k.emit(sum, MIR_DADD, {k.r(acc), k.r(acc), k.r(dd)});
        k.emit(sum, MIR_DADD, {k.r(acc), k.r(acc), k.mem(MIR_T_D, 48, base, 1, 8)});
        k.ret(sum, k.r(acc));
        MIR_finish_func(k.ctx);
    }
    // store(v): writes v into every field, truncated by the memory type
    MIR_item_t store = k.func("store", MIR_T_UNDEF, {{MIR_T_I64, "v", 0}, {MIR_T_D, "x", 0}});
    {
        MIR_reg_t base = k.reg(store, MIR_T_I64, "base");
        MIR_reg_t fl = k.reg(store, MIR_T_F, "fl");
        k.emit(store, MIR_MOV, {k.r(base), k.ref(block)});
        k.emit(store, MIR_MOV, {k.mem(MIR_T_I8, 0, base), k.r(1)});
        k.emit(store, MIR_MOV, {k.mem(MIR_T_U8, 4, base), k.r(1)});
        k.emit(store, MIR_MOV, {k.mem(MIR_T_I16, 8, base), k.r(1)});
        k.emit(store, MIR_MOV, {k.mem(MIR_T_U16, 12, base), k.r(1)});
        k.emit(store, MIR_MOV, {k.mem(MIR_T_I32, 16, base), k.r(1)});
        k.emit(store, MIR_MOV, {k.mem(MIR_T_U32, 24, base), k.r(1)});
        k.emit(store, MIR_D2F, {k.r(fl), k.r(2)});
        k.emit(store, MIR_FMOV, {k.mem(MIR_T_F, 32, base), k.r(fl)});
        k.emit(store, MIR_DMOV, {k.mem(MIR_T_D, 48, base), k.r(2)});
        k.emit(store, MIR_RET, {});
        MIR_finish_func(k.ctx);
    }
    // frame(n): alloca of n 8-byte cells inside a bstart/bend block, filled
    // with 1..n through an index register, summed back
    MIR_item_t frame = k.func("frame", MIR_T_I64, {{MIR_T_I64, "n", 0}});
    {
        MIR_reg_t p = k.reg(frame, MIR_T_I64, "p"), i = k.reg(frame, MIR_T_I64, "i"), s = k.reg(frame, MIR_T_I64, "s");
        MIR_reg_t size = k.reg(frame, MIR_T_I64, "size"), mark = k.reg(frame, MIR_T_I64, "mark");
        MIR_insn_t fill = MIR_new_label(k.ctx), filled = MIR_new_label(k.ctx), add = MIR_new_label(k.ctx),
                   done = MIR_new_label(k.ctx);
        k.emit(frame, MIR_BSTART, {k.r(mark)});
        k.emit(frame, MIR_MUL, {k.r(size), k.r(1), k.i(8)});
        k.emit(frame, MIR_ALLOCA, {k.r(p), k.r(size)});
        k.emit(frame, MIR_MOV, {k.r(i), k.i(0)});
        k.label(frame, fill);
        k.emit(frame, MIR_BGE, {k.lab(filled), k.r(i), k.r(1)});
        k.emit(frame, MIR_ADD, {k.mem(MIR_T_I64, 0, p, i, 8), k.r(i), k.i(1)});
        k.emit(frame, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(frame, MIR_JMP, {k.lab(fill)});
        k.label(frame, filled);
        k.emit(frame, MIR_MOV, {k.r(s), k.i(0)});
        k.emit(frame, MIR_MOV, {k.r(i), k.i(0)});
        k.label(frame, add);
        k.emit(frame, MIR_BGE, {k.lab(done), k.r(i), k.r(1)});
        k.emit(frame, MIR_ADD, {k.r(s), k.r(s), k.mem(MIR_T_I64, 0, p, i, 8)});
        k.emit(frame, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(frame, MIR_JMP, {k.lab(add)});
        k.label(frame, done);
        k.emit(frame, MIR_BEND, {k.r(mark)});
        k.ret(frame, k.r(s));
        MIR_finish_func(k.ctx);
    }
    // pick(i): switch over three labels, falling through outside them
    MIR_item_t pick = k.func("pick", MIR_T_I64, {{MIR_T_I64, "i", 0}});
    {
        std::vector<MIR_insn_t> ls = {MIR_new_label(k.ctx), MIR_new_label(k.ctx), MIR_new_label(k.ctx)};
        k.emit(pick, MIR_SWITCH, {k.r(1), k.lab(ls[0]), k.lab(ls[1]), k.lab(ls[2])});
        k.ret(pick, k.i(-1));
        for (int n = 0; n < 3; ++n) {
            k.label(pick, ls[n]);
            k.ret(pick, k.i(10 * (n + 1)));
        }
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m));
    ASSERT_NE(block->addr, nullptr);
    auto storeFn = k.gen<void (*)(int64_t, double)>(store);
    auto sumFn = k.gen<double (*)(int64_t)>(sum);
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(300), int64_t(-40000), int64_t(0x1234567890LL)}) {
        storeFn(v, 2.5);
        const double want =
            (int8_t)v + (uint8_t)v + (int16_t)v + (uint16_t)v + (double)(int32_t)v + (double)(uint32_t)v + 2.5 + 2.5;
        EXPECT_EQ(sumFn(0), want) << v;
    }
    // index 1 with scale 2 reaches the second i16 of the block
    std::memset(block->addr, 0, 64);
    reinterpret_cast<int16_t*>(static_cast<char*>(block->addr) + 8)[1] = -5;
    EXPECT_EQ(sumFn(1), -5.0);
    auto frameFn = k.gen<int64_t (*)(int64_t)>(frame);
    for (int64_t n : {0, 1, 5, 1000})
        EXPECT_EQ(frameFn(n), n * (n + 1) / 2);
    auto pickFn = k.gen<int64_t (*)(int64_t)>(pick);
    const int64_t want[] = {-1, 10, 20, 30, -1};
    for (int64_t i = -1; i < 4; ++i)
        EXPECT_EQ(pickFn(i), want[i + 1]) << i;
}

// Constants moved into memory of every width, into registers that live in
// frame slots (more than the machine registers given out) and a frame block
// of a constant size: each is stored whole or cut to the width written.
TEST(MirKit, ConstantsStoreIntoMemorySlotsAndBlocks) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "constants");
    MIR_item_t block = MIR_new_bss(k.ctx, "Constants::__s", 64);
    const int64_t values[] = {0, -1, 300, -40000, 0x7FFFFFFF, INT32_MIN, 0x1234567890LL, INT64_MIN};
    const MIR_type_t types[] = {MIR_T_I8, MIR_T_U8, MIR_T_I16, MIR_T_U16, MIR_T_I32, MIR_T_U32, MIR_T_I64};
    std::vector<MIR_item_t> stores;
    for (size_t n = 0; n < std::size(values); ++n) {
        const std::string name = "store" + std::to_string(n);
        MIR_item_t fn = k.func(name.c_str(), MIR_T_UNDEF, {});
        MIR_reg_t base = k.reg(fn, MIR_T_I64, "base");
        k.emit(fn, MIR_MOV, {k.r(base), k.ref(block)});
        for (size_t t = 0; t < std::size(types); ++t)
            k.emit(fn, MIR_MOV, {k.mem(types[t], 8 * static_cast<int64_t>(t), base), k.i(values[n])});
        k.emit(fn, MIR_RET, {});
        MIR_finish_func(k.ctx);
        stores.push_back(fn);
    }
    // slots(): twelve registers set to constants, used in turn so that the
    // first ones live in frame slots, summed; plus a block of 40 bytes (48
    // once rounded) filled and read back.
    MIR_item_t slots = k.func("slots", MIR_T_I64, {});
    {
        std::vector<MIR_reg_t> regs;
        for (int n = 0; n < 12; ++n)
            regs.push_back(k.reg(slots, MIR_T_I64, ("v" + std::to_string(n)).c_str()));
        MIR_reg_t s = k.reg(slots, MIR_T_I64, "s"), p = k.reg(slots, MIR_T_I64, "p");
        MIR_reg_t mark = k.reg(slots, MIR_T_I64, "mark");
        for (int n = 0; n < 12; ++n)
            k.emit(slots, MIR_MOV, {k.r(regs[n]), k.i(n % 2 ? -(int64_t(1) << n) : 0x100000000LL * n)});
        k.emit(slots, MIR_MOV, {k.r(s), k.i(0)});
        for (int n = 0; n < 12; ++n)
            for (int use = 0; use <= n; ++use)
                k.emit(slots, MIR_ADD, {k.r(s), k.r(s), k.r(regs[n])});
        k.emit(slots, MIR_BSTART, {k.r(mark)});
        k.emit(slots, MIR_ALLOCA, {k.r(p), k.i(40)});
        for (int n = 0; n < 6; ++n)
            k.emit(slots, MIR_MOV, {k.mem(MIR_T_I64, 8 * n, p), k.i(n + 1)});
        for (int n = 0; n < 6; ++n)
            k.emit(slots, MIR_ADD, {k.r(s), k.r(s), k.mem(MIR_T_I64, 8 * n, p)});
        k.emit(slots, MIR_BEND, {k.r(mark)});
        k.ret(slots, k.r(s));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m));
    for (size_t n = 0; n < std::size(values); ++n) {
        std::memset(block->addr, 0x5A, 64);
        k.gen<void (*)()>(stores[n])();
        const char* at = static_cast<const char*>(block->addr);
        const int64_t v = values[n];
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        std::memcpy(&i8, at, 1), std::memcpy(&u8, at + 8, 1), std::memcpy(&i16, at + 16, 2);
        std::memcpy(&u16, at + 24, 2), std::memcpy(&i32, at + 32, 4), std::memcpy(&u32, at + 40, 4);
        std::memcpy(&i64, at + 48, 8);
        EXPECT_EQ(i8, static_cast<int8_t>(v)) << v;
        EXPECT_EQ(u8, static_cast<uint8_t>(v)) << v;
        EXPECT_EQ(i16, static_cast<int16_t>(v)) << v;
        EXPECT_EQ(u16, static_cast<uint16_t>(v)) << v;
        EXPECT_EQ(i32, static_cast<int32_t>(v)) << v;
        EXPECT_EQ(u32, static_cast<uint32_t>(v)) << v;
        EXPECT_EQ(i64, v) << v;
        // Nothing written past each field's width.
        EXPECT_EQ(static_cast<uint8_t>(at[1]), 0x5A) << v;
        EXPECT_EQ(static_cast<uint8_t>(at[18]), 0x5A) << v;
        EXPECT_EQ(static_cast<uint8_t>(at[36]), 0x5A) << v;
    }
    int64_t want = 0;
    for (int n = 0; n < 12; ++n)
        want += (n + 1) * (n % 2 ? -(int64_t(1) << n) : 0x100000000LL * n);
    want += 1 + 2 + 3 + 4 + 5 + 6;
    EXPECT_EQ(k.gen<int64_t (*)()>(slots)(), want);
}

// C++ functions with more arguments than fit in registers, in both
// directions, mixed integer, pointer, float and double.
int64_t manyArgs(int64_t a, int32_t b, double c, float d, int64_t e, void* f, int64_t g, double h, int8_t i, int64_t j,
                 double k2, double l, double m, double n, double o, float p, double q, int64_t r) {
    return a + (int64_t)b * 2 + (int64_t)(c * 4) + (int64_t)(d * 8) + e * 3 + (int64_t)(intptr_t)f + g * 5 +
           (int64_t)h + i * 7 + j * 11 + (int64_t)(k2 + l + m + n + o + p + q) * 13 + r * 17;
}

TEST(MirKit, CallsFollowTheSystemVConvention) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "calls");
    const std::vector<MIR_var_t> params = {
        {MIR_T_I64, "a", 0}, {MIR_T_I32, "b", 0}, {MIR_T_D, "c", 0},  {MIR_T_F, "d", 0},  {MIR_T_I64, "e", 0},
        {MIR_T_P, "f", 0},   {MIR_T_I64, "g", 0}, {MIR_T_D, "h", 0},  {MIR_T_I8, "i", 0}, {MIR_T_I64, "j", 0},
        {MIR_T_D, "k", 0},   {MIR_T_D, "l", 0},   {MIR_T_D, "m", 0},  {MIR_T_D, "n", 0},  {MIR_T_D, "o", 0},
        {MIR_T_F, "p", 0},   {MIR_T_D, "q", 0},   {MIR_T_I64, "r", 0}};
    MIR_item_t proto = k.proto("proto_many", MIR_T_I64, params);
    MIR_item_t native = MIR_new_import(k.ctx, "manyArgs");
    // relay(...) passes its own 18 arguments on to the C++ function, then adds
    // the result of "later", a function defined further down, reached through
    // a forward.
    MIR_item_t laterFwd = MIR_new_forward(k.ctx, "later");
    MIR_item_t protoLater = k.proto("proto_later", MIR_T_I32, {{MIR_T_I32, "x", 0}, {MIR_T_F, "y", 0}});
    MIR_item_t relay = k.func("relay", MIR_T_I64, params);
    {
        MIR_reg_t res = k.reg(relay, MIR_T_I64, "res"), res2 = k.reg(relay, MIR_T_I64, "res2");
        std::vector<MIR_op_t> ops = {k.ref(proto), k.ref(native), k.r(res)};
        for (size_t n = 0; n < params.size(); ++n)
            ops.push_back(k.r(static_cast<MIR_reg_t>(n + 1)));
        k.emit(relay, MIR_CALL, ops);
        k.emit(relay, MIR_CALL, {k.ref(protoLater), k.ref(laterFwd), k.r(res2), k.i(-20), k.f(0.5f)});
        k.emit(relay, MIR_ADD, {k.r(res), k.r(res), k.r(res2)});
        k.ret(relay, k.r(res));
        MIR_finish_func(k.ctx);
    }
    MIR_item_t later = k.func("later", MIR_T_I32, {{MIR_T_I32, "x", 0}, {MIR_T_F, "y", 0}});
    {
        MIR_reg_t t = k.reg(later, MIR_T_I64, "t"), yf = k.reg(later, MIR_T_F, "yf");
        k.emit(later, MIR_FMUL, {k.r(yf), k.r(2), k.f(4.0f)});
        k.emit(later, MIR_F2I, {k.r(t), k.r(yf)});
        k.emit(later, MIR_MULS, {k.r(t), k.r(t), k.r(1)});
        k.ret(later, k.r(t));
        MIR_finish_func(k.ctx);
    }
    // through(fp, x): calls the function whose address is in a register
    MIR_item_t through = k.func("through", MIR_T_I32, {{MIR_T_P, "fp", 0}, {MIR_T_I32, "x", 0}});
    {
        MIR_reg_t t = k.reg(through, MIR_T_I64, "t");
        k.emit(through, MIR_CALL, {k.ref(protoLater), k.r(1), k.r(t), k.r(2), k.f(1.0f)});
        k.ret(through, k.r(t));
        MIR_finish_func(k.ctx);
    }
    // remf(x, y): calls a C++ function given as a constant address
    MIR_item_t protoF = k.proto("protofff", MIR_T_F, {{MIR_T_F, "v0", 0}, {MIR_T_F, "v1", 0}});
    MIR_item_t remf = k.func("remf", MIR_T_F, {{MIR_T_F, "x", 0}, {MIR_T_F, "y", 0}});
    {
        MIR_reg_t t = k.reg(remf, MIR_T_F, "tmp");
        float (*fmodFloat)(float, float) = [](float x, float y) { return std::fmod(x, y); };
        k.emit(remf, MIR_CALL, {k.ref(protoF), k.i(reinterpret_cast<int64_t>(fmodFloat)), k.r(t), k.r(1), k.r(2)});
        k.ret(remf, k.r(t));
        MIR_finish_func(k.ctx);
    }
    // address(): the address of "later" as a value
    MIR_item_t address = k.func("address", MIR_T_P, {});
    k.ret(address, k.ref(later));
    MIR_finish_func(k.ctx);
    ASSERT_TRUE(k.link(m, [](const char* name) -> void* {
        return std::strcmp(name, "manyArgs") == 0 ? reinterpret_cast<void*>(&manyArgs) : nullptr;
    }));
    ASSERT_TRUE(k.errors.empty()) << k.errors[0];

    // The address of "later" is valid before it is translated: calling it
    // translates it on the way.
    auto addressFn = k.gen<void* (*)()>(address);
    void* laterAddr = addressFn();
    ASSERT_EQ(laterAddr, later->addr);
    auto laterFn = reinterpret_cast<int32_t (*)(int32_t, float)>(laterAddr);
    EXPECT_EQ(laterFn(3, 2.5f), 30);
    EXPECT_EQ(laterFn(-7, 0.25f), -7);

    using Relay = int64_t (*)(int64_t, int32_t, double, float, int64_t, void*, int64_t, double, int8_t, int64_t, double,
                              double, double, double, double, float, double, int64_t);
    auto relayFn = k.gen<Relay>(relay);
    ASSERT_NE(relayFn, nullptr);
    struct Args {
        int64_t a;
        int32_t b;
        double c;
        float d;
        int64_t e;
        intptr_t f;
        int64_t g;
        double h;
        int8_t i;
        int64_t j;
        double k, l, m, n, o;
        float p;
        double q;
        int64_t r;
    };
    const Args cases[] = {
        {1, 2, 3.5, 4.25f, 5, 6, 7, 8.75, 9, 10, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5f, 7.5, 18},
        {-1, -2000000000, -3.5, -0.5f, INT64_MAX / 64, 0x1000, -7, -8.0, -128, -10, 0, 0, 0, 0, 0, 0, 0, -1}};
    for (const Args& c : cases)
        EXPECT_EQ(relayFn(c.a, c.b, c.c, c.d, c.e, reinterpret_cast<void*>(c.f), c.g, c.h, c.i, c.j, c.k, c.l, c.m, c.n,
                          c.o, c.p, c.q, c.r),
                  manyArgs(c.a, c.b, c.c, c.d, c.e, reinterpret_cast<void*>(c.f), c.g, c.h, c.i, c.j, c.k, c.l, c.m,
                           c.n, c.o, c.p, c.q, c.r) -
                      40);
    EXPECT_EQ(k.gen<float (*)(float, float)>(remf)(7.5f, 2.0f), 1.5f);
    EXPECT_EQ(k.gen<float (*)(float, float)>(remf)(-7.5f, 2.0f), -1.5f);
    auto throughFn = k.gen<int32_t (*)(void*, int32_t)>(through);
    EXPECT_EQ(throughFn(laterAddr, 6), 24);
    // The argument-array call, with a cache cell reused for the second call.
    MIR_val_t args[2];
    args[0].i = 5;
    args[1].f = 1.5f;
    MIR_val_t res;
    void* cache = nullptr;
    ASSERT_TRUE(MIR_call(k.ctx, 2, args, &cache, protoLater, laterAddr, &res));
    EXPECT_EQ((int32_t)res.i, 30);
    EXPECT_NE(cache, nullptr);
    args[0].i = -2;
    ASSERT_TRUE(MIR_call(k.ctx, 2, args, &cache, protoLater, laterAddr, &res));
    EXPECT_EQ((int32_t)res.i, -12);
    std::vector<MIR_val_t> many(params.size());
    for (size_t n = 0; n < params.size(); ++n) {
        if (params[n].type == MIR_T_D)
            many[n].d = 0.5 * n;
        else if (params[n].type == MIR_T_F)
            many[n].f = 0.25f * n;
        else
            many[n].i = static_cast<int64_t>(n) - 4;
    }
    // The cell filled for protoLater serves another prototype too.
    ASSERT_TRUE(MIR_call(k.ctx, many.size(), many.data(), &cache, proto, reinterpret_cast<void*>(&manyArgs), &res));
    EXPECT_EQ(res.i, manyArgs(-4, -3, 1.0, 0.75f, 0, reinterpret_cast<void*>(1), 2, 3.5, 4, 5, 5.0, 5.5, 6.0, 6.5, 7.0,
                              3.75f, 8.0, 13));
    // An array that does not fit the prototype is refused.
    EXPECT_FALSE(MIR_call(k.ctx, 1, args, nullptr, protoLater, laterAddr, &res));
    EXPECT_FALSE(k.errors.empty());
}

// Recursion, loops and a call across modules through an import resolved to
// an item of an earlier module.
TEST(MirKit, RecursionAndModulesLinkByName) {
    Kit k;
    MIR_module_t m0 = MIR_new_module(k.ctx, "M0");
    MIR_item_t proto = k.proto("protoii", MIR_T_I32, {{MIR_T_I32, "v0", 0}});
    MIR_item_t fib = k.func("fib", MIR_T_I32, {{MIR_T_I32, "n", 0}});
    {
        MIR_reg_t a = k.reg(fib, MIR_T_I64, "a"), b = k.reg(fib, MIR_T_I64, "b");
        MIR_insn_t rec = MIR_new_label(k.ctx);
        k.emit(fib, MIR_BGES, {k.lab(rec), k.r(1), k.i(2)});
        k.ret(fib, k.r(1));
        k.label(fib, rec);
        k.emit(fib, MIR_SUBS, {k.r(a), k.r(1), k.i(1)});
        k.emit(fib, MIR_CALL, {k.ref(proto), k.ref(fib), k.r(a), k.r(a)});
        k.emit(fib, MIR_SUBS, {k.r(b), k.r(1), k.i(2)});
        k.emit(fib, MIR_CALL, {k.ref(proto), k.ref(fib), k.r(b), k.r(b)});
        k.emit(fib, MIR_ADDS, {k.r(a), k.r(a), k.r(b)});
        k.ret(fib, k.r(a));
        MIR_finish_func(k.ctx);
    }
    // A caller in the same module, after its callee.
    MIR_item_t plusOne = k.func("plusOne", MIR_T_I32, {{MIR_T_I32, "n", 0}});
    {
        MIR_reg_t t = k.reg(plusOne, MIR_T_I64, "t");
        k.emit(plusOne, MIR_CALL, {k.ref(proto), k.ref(fib), k.r(t), k.r(1)});
        k.emit(plusOne, MIR_ADDS, {k.r(t), k.r(t), k.i(1)});
        k.ret(plusOne, k.r(t));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m0));
    MIR_module_t m1 = MIR_new_module(k.ctx, "M1");
    MIR_item_t imp = MIR_new_import(k.ctx, "fib");
    MIR_item_t twice = k.func("twice", MIR_T_I32, {{MIR_T_I32, "n", 0}});
    {
        MIR_reg_t t = k.reg(twice, MIR_T_I64, "t");
        k.emit(twice, MIR_CALL, {k.ref(proto), k.ref(imp), k.r(t), k.r(1)});
        k.emit(twice, MIR_ADDS, {k.r(t), k.r(t), k.r(t)});
        k.ret(twice, k.r(t));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m1, [](const char*) -> void* { return nullptr; }));
    auto fibFn = k.gen<int32_t (*)(int32_t)>(fib);
    const int32_t fibs[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55};
    for (int n = 0; n <= 10; ++n)
        EXPECT_EQ(fibFn(n), fibs[n]);
    EXPECT_EQ(fibFn(25), 75025);
    EXPECT_EQ(k.gen<int32_t (*)(int32_t)>(plusOne)(12), 145);
    EXPECT_EQ(k.gen<int32_t (*)(int32_t)>(twice)(10), 110);
    EXPECT_TRUE(k.errors.empty());
}

// Modules made one after another share code memory: each one's code and
// entry stubs land after the earlier ones' (in pages those already run
// from), and every function keeps working, also one that calls into the
// module before it and one module whose link failed and is linked later.
// A function with far more registers than the room first made for them:
// every register keeps its type, name and value as the list grows, in
// machine registers and frame slots alike.
TEST(MirKit, ManyRegistersKeepTheirNamesTypesAndValues) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "regs");
    MIR_item_t fn = k.func("many", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    constexpr int kRegs = 70;
    std::vector<MIR_reg_t> ints;
    MIR_reg_t dbl = 0;
    for (int n = 0; n < kRegs; ++n) {
        const std::string name = "v" + std::to_string(n);
        if (n == 40) {
            dbl = k.reg(fn, MIR_T_D, "half");
            continue;
        }
        ints.push_back(k.reg(fn, MIR_T_I64, name.c_str()));
    }
    // v_n = a * n + n; the sum over all of them, plus a / 2 through a double.
    for (size_t n = 0; n < ints.size(); ++n) {
        k.emit(fn, MIR_MUL, {k.r(ints[n]), k.r(1), k.i(int64_t(n))});
        k.emit(fn, MIR_ADD, {k.r(ints[n]), k.r(ints[n]), k.i(int64_t(n))});
    }
    MIR_reg_t sum = k.reg(fn, MIR_T_I64, "sum");
    k.emit(fn, MIR_MOV, {k.r(sum), k.i(0)});
    for (MIR_reg_t r : ints)
        k.emit(fn, MIR_ADD, {k.r(sum), k.r(sum), k.r(r)});
    MIR_reg_t back = k.reg(fn, MIR_T_I64, "back");
    k.emit(fn, MIR_I2D, {k.r(dbl), k.r(1)});
    k.emit(fn, MIR_DDIV, {k.r(dbl), k.r(dbl), k.d(2.0)});
    k.emit(fn, MIR_D2I, {k.r(back), k.r(dbl)});
    k.emit(fn, MIR_ADD, {k.r(sum), k.r(sum), k.r(back)});
    k.ret(fn, k.r(sum));
    MIR_finish_func(k.ctx);
    ASSERT_TRUE(k.link(m));
    ASSERT_TRUE(k.errors.empty()) << k.errors.front();

    MIR_func_t f = fn->u.func;
    EXPECT_EQ(MIR_reg(k.ctx, "a", f), 1u);
    EXPECT_EQ(MIR_reg(k.ctx, "v0", f), ints.front());
    EXPECT_EQ(MIR_reg(k.ctx, "v69", f), ints.back());
    EXPECT_EQ(MIR_reg(k.ctx, "half", f), dbl);
    EXPECT_EQ(MIR_reg(k.ctx, "nothing", f), 0u);
    EXPECT_STREQ(MIR_reg_name(k.ctx, ints[39], f), "v39");
    EXPECT_STREQ(MIR_reg_name(k.ctx, back, f), "back");
    EXPECT_EQ(MIR_reg_type(k.ctx, dbl, f), MIR_T_D);
    EXPECT_EQ(MIR_reg_type(k.ctx, ints[50], f), MIR_T_I64);

    auto many = k.gen<int64_t (*)(int64_t)>(fn);
    ASSERT_NE(many, nullptr);
    for (int64_t a : {int64_t(0), int64_t(3), int64_t(-10), int64_t(1000001)}) {
        int64_t want = a / 2;
        int n = 0;
        for (int v = 0; v < kRegs; ++v)
            if (v != 40)
                want += a * n + n, ++n;
        EXPECT_EQ(many(a), want) << a;
    }
}

// Blocks of plain bytes and blocks that needed the general assembler's
// labels (a division's failure paths) follow one another: each is installed
// whole, and the ones before keep running.
TEST(MirKit, PlainAndLabelledBlocksAlternate) {
    Kit k;
    std::vector<std::pair<MIR_item_t, bool>> fns;  // function, divides
    for (int n = 0; n < 6; ++n) {
        const std::string name = "b" + std::to_string(n);
        MIR_module_t m = MIR_new_module(k.ctx, name.c_str());
        const bool divides = n % 3 == 1;
        MIR_item_t fn = k.func(name.c_str(), MIR_T_I64, {{MIR_T_I64, "a", 0}, {MIR_T_I64, "b", 0}});
        MIR_reg_t t = k.reg(fn, MIR_T_I64, "t");
        k.emit(fn, divides ? MIR_DIV : MIR_SUB, {k.r(t), k.r(1), k.r(2)});
        k.emit(fn, MIR_ADD, {k.r(t), k.r(t), k.i(n)});
        k.ret(fn, k.r(t));
        MIR_finish_func(k.ctx);
        ASSERT_TRUE(k.link(m)) << name;
        ASSERT_NE(k.gen<IntFn>(fn), nullptr) << name;
        fns.push_back({fn, divides});
    }
    for (size_t n = 0; n < fns.size(); ++n) {
        const IntFn fn = k.gen<IntFn>(fns[n].first);
        EXPECT_EQ(fn(84, 4), (fns[n].second ? 21 : 80) + int64_t(n)) << n;
        EXPECT_EQ(fn(-9, 3), (fns[n].second ? -3 : -12) + int64_t(n)) << n;
    }
    EXPECT_TRUE(k.errors.empty());
}

TEST(MirKit, ManyModulesShareCodeMemory) {
    Kit k;
    constexpr int kModules = 300;
    std::vector<MIR_item_t> fns;
    void* previousEntry = nullptr;
    for (int n = 0; n < kModules; ++n) {
        const std::string name = "m" + std::to_string(n);
        MIR_module_t m = MIR_new_module(k.ctx, name.c_str());
        MIR_item_t proto = k.proto(("p" + name).c_str(), MIR_T_I64, {{MIR_T_I64, "v", 0}});
        MIR_item_t prev = n ? MIR_new_import(k.ctx, ("f" + std::to_string(n - 1)).c_str()) : nullptr;
        MIR_item_t fn = k.func(("f" + name.substr(1)).c_str(), MIR_T_I64, {{MIR_T_I64, "a", 0}});
        MIR_reg_t t = k.reg(fn, MIR_T_I64, "t");
        // f_n(a) = f_{n-1}(a) + n, f_0(a) = a
        if (prev) {
            k.emit(fn, MIR_CALL, {k.ref(proto), k.ref(prev), k.r(t), k.r(1)});
            k.emit(fn, MIR_ADD, {k.r(t), k.r(t), k.i(n)});
        } else {
            k.emit(fn, MIR_MOV, {k.r(t), k.r(1)});
        }
        k.ret(fn, k.r(t));
        MIR_finish_func(k.ctx);
        ASSERT_TRUE(k.link(m)) << name;
        auto entry = k.gen<int64_t (*)(int64_t)>(fn);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(1000), 1000 + int64_t(n) * (n + 1) / 2) << name;
        // Earlier code still runs after later code was written next to it.
        if (previousEntry) {
            EXPECT_EQ(reinterpret_cast<int64_t (*)(int64_t)>(previousEntry)(5), 5 + int64_t(n - 1) * n / 2);
        }
        previousEntry = reinterpret_cast<void*>(entry);
        fns.push_back(fn);
    }
    for (int n = 0; n < kModules; n += 37)
        EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(fns[n])(-3), -3 + int64_t(n) * (n + 1) / 2);

    // A module whose import is missing fails to link; once the name exists,
    // the next link takes it up again.
    MIR_module_t late = MIR_new_module(k.ctx, "late");
    MIR_item_t lateProto = k.proto("plate", MIR_T_I64, {{MIR_T_I64, "v", 0}});
    MIR_item_t missing = MIR_new_import(k.ctx, "provider");
    MIR_item_t user = k.func("user", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    {
        MIR_reg_t t = k.reg(user, MIR_T_I64, "t");
        k.emit(user, MIR_CALL, {k.ref(lateProto), k.ref(missing), k.r(t), k.r(1)});
        k.ret(user, k.r(t));
        MIR_finish_func(k.ctx);
    }
    EXPECT_FALSE(k.link(late));
    EXPECT_FALSE(k.errors.empty());
    k.errors.clear();
    MIR_module_t provider = MIR_new_module(k.ctx, "providerModule");
    MIR_item_t prov = k.func("provider", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    {
        MIR_reg_t t = k.reg(prov, MIR_T_I64, "t");
        k.emit(prov, MIR_MUL, {k.r(t), k.r(1), k.i(3)});
        k.ret(prov, k.r(t));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(provider));
    EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(user)(7), 21);
    EXPECT_TRUE(k.errors.empty());
}

// Entry stubs are made for chunks of functions at a time: functions past a
// chunk's end are reached, and translated on their first call, through their
// own cell, whether the call comes through the stub or from other code.
TEST(MirKit, StubsOfManyFunctionsTranslateOnTheirFirstCall) {
    Kit k;
    constexpr int kFunctions = 600;
    MIR_module_t many = MIR_new_module(k.ctx, "many");
    std::vector<MIR_item_t> fns;
    for (int n = 0; n < kFunctions; ++n) {
        MIR_item_t fn = k.func(("g" + std::to_string(n)).c_str(), MIR_T_I64, {{MIR_T_I64, "a", 0}});
        MIR_reg_t t = k.reg(fn, MIR_T_I64, "t");
        k.emit(fn, MIR_ADD, {k.r(t), k.r(1), k.i(n)});
        k.ret(fn, k.r(t));
        MIR_finish_func(k.ctx);
        fns.push_back(fn);
    }
    ASSERT_TRUE(k.link(many));
    // Not translated yet: the first call comes from another module's code,
    // through the cell of a function in the third chunk.
    MIR_module_t user = MIR_new_module(k.ctx, "caller");
    MIR_item_t proto = k.proto("pg", MIR_T_I64, {{MIR_T_I64, "v", 0}});
    MIR_item_t imp = MIR_new_import(k.ctx, "g555");
    MIR_item_t caller = k.func("caller", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    {
        MIR_reg_t t = k.reg(caller, MIR_T_I64, "t");
        k.emit(caller, MIR_CALL, {k.ref(proto), k.ref(imp), k.r(t), k.r(1)});
        k.ret(caller, k.r(t));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(user));
    EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(caller)(1000), 1555);
    for (int n : {0, 1, 255, 256, 257, 511, 512, 599})
        EXPECT_EQ(reinterpret_cast<int64_t (*)(int64_t)>(fns[size_t(n)]->addr)(7), 7 + n) << n;
    // A module loaded after them starts with the rest of the last chunk.
    MIR_module_t later = MIR_new_module(k.ctx, "later");
    MIR_item_t last = k.func("last", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    {
        MIR_reg_t t = k.reg(last, MIR_T_I64, "t");
        k.emit(last, MIR_SUB, {k.r(t), k.r(1), k.i(1)});
        k.ret(last, k.r(t));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(later));
    EXPECT_EQ(reinterpret_cast<int64_t (*)(int64_t)>(last->addr)(7), 6);
    EXPECT_EQ(reinterpret_cast<int64_t (*)(int64_t)>(fns[599]->addr)(1), 600);
    EXPECT_TRUE(k.errors.empty());
}

// Where no code file can be made, each block is mapped on its own (written,
// then made read+execute): stubs, lazy translation and calls work the same.
TEST(MirKit, CodeMemoryWithoutAFile) {
    Kit k;
    k.ctx->arenaUnavailable = true;
    MIR_module_t m0 = MIR_new_module(k.ctx, "first");
    MIR_item_t triple = k.func("triple", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    {
        MIR_reg_t t = k.reg(triple, MIR_T_I64, "t");
        k.emit(triple, MIR_MUL, {k.r(t), k.r(1), k.i(3)});
        k.ret(triple, k.r(t));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m0));
    MIR_module_t m1 = MIR_new_module(k.ctx, "second");
    MIR_item_t proto = k.proto("pt", MIR_T_I64, {{MIR_T_I64, "v", 0}});
    MIR_item_t imp = MIR_new_import(k.ctx, "triple");
    MIR_item_t plus = k.func("plus", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    {
        MIR_reg_t t = k.reg(plus, MIR_T_I64, "t");
        k.emit(plus, MIR_CALL, {k.ref(proto), k.ref(imp), k.r(t), k.r(1)});
        k.emit(plus, MIR_ADD, {k.r(t), k.r(t), k.i(1)});
        k.ret(plus, k.r(t));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m1));
    // Through the stub first: "triple" is translated on this call.
    EXPECT_EQ(reinterpret_cast<int64_t (*)(int64_t)>(plus->addr)(5), 16);
    EXPECT_EQ(k.gen<int64_t (*)(int64_t)>(triple)(7), 21);
    EXPECT_TRUE(k.ctx->arenas.empty());
    EXPECT_FALSE(k.ctx->code.empty());
    EXPECT_TRUE(k.errors.empty());
}

// Malformed code, unresolved forwards and imports are reported through the
// error function; nothing crashes and no code is produced for them.
TEST(MirKit, ErrorsAreReportedNotFatal) {
    struct Bad {
        const char* what;
        const char* message;  // part of the expected error text
        void (*build)(Kit&, MIR_item_t fn, MIR_item_t other);
    };
    const Bad bads[] = {
        {"operand count", "with 2 operands, expected 3",
         [](Kit& k, MIR_item_t fn, MIR_item_t) {
             k.emit(fn, MIR_ADD, {k.r(1), k.r(1)});
         }},
        {"float register in integer add", "register of the wrong type",
         [](Kit& k, MIR_item_t fn, MIR_item_t) {
             MIR_reg_t f = k.reg(fn, MIR_T_F, "f");
             k.emit(fn, MIR_ADD, {k.r(1), k.r(1), k.r(f)});
         }},
        {"undeclared register", "register that the function does not have",
         [](Kit& k, MIR_item_t fn, MIR_item_t) {
             k.emit(fn, MIR_MOV, {k.r(1), k.r(99)});
         }},
        {"constant destination", "integer constant where it may not be",
         [](Kit& k, MIR_item_t fn, MIR_item_t) {
             k.emit(fn, MIR_MOV, {k.i(1), k.r(1)});
         }},
        {"label of no function", "not placed in this function",
         [](Kit& k, MIR_item_t fn, MIR_item_t) { k.emit(fn, MIR_JMP, {k.lab(MIR_new_label(k.ctx))}); }},
        {"unknown code", "names no instruction",
         [](Kit& k, MIR_item_t fn, MIR_item_t) { k.emit(fn, static_cast<MIR_insn_code_t>(160), {}); }},
        {"bad scale", "scale other than",
         [](Kit& k, MIR_item_t fn, MIR_item_t) {
             k.emit(fn, MIR_MOV, {k.r(1), k.mem(MIR_T_I64, 0, 1, 1, 3)});
         }},
        {"call without prototype", "is not a prototype",
         [](Kit& k, MIR_item_t fn, MIR_item_t other) {
             k.emit(fn, MIR_CALL, {k.ref(other), k.ref(other)});
         }},
        {"negative alloca", "alloca of -16 bytes",
         [](Kit& k, MIR_item_t fn, MIR_item_t) {
             k.emit(fn, MIR_ALLOCA, {k.r(1), k.i(-16)});
         }},
        {"ret count", "ret with 0 operands", [](Kit& k, MIR_item_t fn, MIR_item_t) { k.emit(fn, MIR_RET, {}); }},
        {"long double", "long double is not supported",
         [](Kit& k, MIR_item_t fn, MIR_item_t) {
             MIR_reg_t x = k.reg(fn, MIR_T_LD, "x");
             k.emit(fn, MIR_LDADD, {k.r(x), k.r(x), k.r(x)});
         }},
    };
    for (const Bad& b : bads) {
        Kit k;
        MIR_module_t m = MIR_new_module(k.ctx, "bad");
        MIR_item_t other = k.func("other", MIR_T_UNDEF, {});
        MIR_finish_func(k.ctx);
        MIR_item_t fn = k.func("f", MIR_T_I64, {{MIR_T_I64, "a", 0}});
        b.build(k, fn, other);
        k.ret(fn, k.r(1));
        MIR_finish_func(k.ctx);
        k.link(m);
        EXPECT_EQ(MIR_gen(k.ctx, 0, fn, nullptr, nullptr), nullptr) << b.what;
        std::string all;
        for (auto& e : k.errors)
            all += e + "\n";
        EXPECT_NE(all.find(b.message), std::string::npos) << b.what << ": " << all;
        // Calling the entry of a function that cannot be translated reaches
        // the trap function and returns 0 instead of crashing.
        k.traps.clear();
        EXPECT_EQ(reinterpret_cast<int64_t (*)(int64_t)>(fn->addr)(5), 0) << b.what;
        EXPECT_EQ(k.traps.size(), 1u) << b.what;
    }
    {
        Kit k;
        MIR_module_t m = MIR_new_module(k.ctx, "fwd");
        MIR_item_t fwd = MIR_new_forward(k.ctx, "nowhere");
        MIR_item_t fn = k.func("f", MIR_T_P, {});
        k.ret(fn, k.ref(fwd));
        MIR_finish_func(k.ctx);
        k.link(m);
        EXPECT_EQ(MIR_gen(k.ctx, 0, fn, nullptr, nullptr), nullptr);
        ASSERT_FALSE(k.errors.empty());
        EXPECT_EQ(k.errors[0], "forward nowhere is not defined in module fwd");
    }
    {
        Kit k;
        MIR_module_t m = MIR_new_module(k.ctx, "imp");
        MIR_item_t imp = MIR_new_import(k.ctx, "missing");
        MIR_item_t fn = k.func("f", MIR_T_P, {});
        k.ret(fn, k.ref(imp));
        MIR_finish_func(k.ctx);
        EXPECT_FALSE(k.link(m, [](const char*) -> void* { return nullptr; }));
        ASSERT_FALSE(k.errors.empty());
        EXPECT_EQ(k.errors[0], "import missing of module imp cannot be resolved");
        EXPECT_EQ(MIR_gen(k.ctx, 0, fn, nullptr, nullptr), nullptr);
    }
    {
        // Misuse of the API order.
        Kit k;
        EXPECT_EQ(k.func("f", MIR_T_UNDEF, {}), nullptr);
        MIR_new_module(k.ctx, "m");
        MIR_item_t fn = k.func("f", MIR_T_UNDEF, {});
        EXPECT_EQ(k.func("g", MIR_T_UNDEF, {}), nullptr);
        MIR_insn_t insn = MIR_new_insn(k.ctx, MIR_RET);
        MIR_append_insn(k.ctx, fn, insn);
        MIR_append_insn(k.ctx, fn, insn);
        MIR_finish_func(k.ctx);
        MIR_append_insn(k.ctx, fn, MIR_new_label(k.ctx));
        EXPECT_EQ(k.errors.size(), 5u);
    }
    {
        // The fixed form counts the operands it is given: one too few or
        // too many is reported with the function, none is read past them.
        Kit k;
        MIR_new_module(k.ctx, "m");
        MIR_item_t fn = k.func("f", MIR_T_I64, {{MIR_T_I64, "a", 0}});
        MIR_append_insn(k.ctx, fn, MIR_new_insn(k.ctx, MIR_MOV, k.r(1)));
        MIR_append_insn(k.ctx, fn, MIR_new_insn(k.ctx, MIR_ADD, k.r(1), k.r(1), k.i(1), k.i(2)));
        MIR_finish_func(k.ctx);
        EXPECT_EQ(k.errors, (std::vector<std::string>{"function f: mov with 1 operands, expected 2",
                                                      "function f: add with 4 operands, expected 3"}));
    }
}

// The text form of a function and a module, as the code generator's tests
// read it.
TEST(MirKit, TextDump) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "M0");
    MIR_item_t proto = k.proto("proto_p", MIR_T_UNDEF, {{MIR_T_P, "v0", 0}});
    MIR_item_t deref = MIR_new_import(k.ctx, "StructDeref");
    MIR_item_t block = MIR_new_bss(k.ctx, "Foo::__s", 16);
    MIR_item_t fn = k.func("Foo::Bar(int,int)", MIR_T_I32, {{MIR_T_P, "thisArg", 0}, {MIR_T_I32, "x", 0}});
    MIR_reg_t fp = k.reg(fn, MIR_T_I64, "fp3");
    MIR_reg_t t = k.reg(fn, MIR_T_D, "tmp4");
    MIR_insn_t l = MIR_new_label(k.ctx);
    k.emit(fn, MIR_BLTS, {k.lab(l), k.r(2), k.i(-3)});
    k.emit(fn, MIR_MOV, {k.mem(MIR_T_I32, 8, 1), k.r(2)});
    k.emit(fn, MIR_DMOV, {k.r(t), k.d(0.5)});
    k.emit(fn, MIR_CALL, {k.ref(proto), k.ref(deref), k.r(1)});
    k.label(fn, l);
    k.emit(fn, MIR_MOV, {k.r(fp), k.ref(block)});
    k.emit(fn, MIR_MOV, {k.r(2), k.mem(MIR_T_U8, -4, fp, 2, 4)});
    k.ret(fn, k.r(2));
    // The frame allocation goes before the first instruction afterwards.
    MIR_insert_insn_before(k.ctx, fn, MIR_first_insn(k.ctx, fn), MIR_new_insn(k.ctx, MIR_ALLOCA, k.r(fp), k.i(24)));
    MIR_finish_func(k.ctx);
    MIR_finish_module(k.ctx);
    EXPECT_EQ(dump(k.ctx, fn), "func Foo::Bar(int,int)(p thisArg, i32 x) -> i32\n"
                               "  local i64 fp3, d tmp4\n"
                               "  alloca fp3, 24\n"
                               "  blts L1, x, -3\n"
                               "  mov i32:[thisArg+8], x\n"
                               "  dmov tmp4, 0.5\n"
                               "  call proto_p, StructDeref, thisArg\n"
                               "L1:\n"
                               "  mov fp3, Foo::__s\n"
                               "  mov x, u8:[fp3+x*4-4]\n"
                               "  ret x\n"
                               "endfunc\n");
    const std::string text = dump(k.ctx, nullptr, m);
    EXPECT_EQ(text.substr(0, text.find("func ")),
              "module M0\nproto proto_p(p v0)\nimport StructDeref\nbss Foo::__s 16\n");
    EXPECT_EQ(text.substr(text.size() - 18), "endfunc\nendmodule\n");
}

// Offsets to source lines, code start and size, and code that is never
// writable and executable at once.
TEST(MirKit, LineTablesAndCodeMemory) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "lines");
    MIR_item_t fn = k.func("f", MIR_T_I64, {{MIR_T_I64, "a", 0}});
    MIR_reg_t t = k.reg(fn, MIR_T_I64, "t");
    MIR_set_cur_line(k.ctx, 10);
    k.emit(fn, MIR_ADD, {k.r(t), k.r(1), k.i(1)});
    k.emit(fn, MIR_MUL, {k.r(t), k.r(t), k.i(3)});
    MIR_set_cur_line(k.ctx, 12);
    k.emit(fn, MIR_SUB, {k.r(t), k.r(t), k.r(1)});
    MIR_set_cur_line(k.ctx, 11);
    k.ret(fn, k.r(t));
    MIR_finish_func(k.ctx);
    ASSERT_TRUE(k.link(m));
    uint32_t size = 0;
    void* start = nullptr;
    void* entry = MIR_gen(k.ctx, 0, fn, &size, &start);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(start, entry);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(reinterpret_cast<int64_t (*)(int64_t)>(entry)(4), 11);
    size_t count = 0;
    const MIR_line_t* lines = MIR_gen_line_table(k.ctx, fn, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(lines[0].line, 10);
    EXPECT_EQ(lines[1].line, 12);
    EXPECT_EQ(lines[2].line, 11);
    EXPECT_GT(lines[0].offset, 0);  // after the prologue
    EXPECT_LT(lines[0].offset, lines[1].offset);
    EXPECT_LT(lines[1].offset, lines[2].offset);
    EXPECT_LT(static_cast<uint32_t>(lines[2].offset), size);
    // A second generation gives the same entry.
    EXPECT_EQ(MIR_gen(k.ctx, 0, fn, nullptr, nullptr), entry);

    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool found = false;
    const auto addr = reinterpret_cast<uintptr_t>(entry);
    while (std::getline(maps, line)) {
        uintptr_t lo = 0, hi = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) != 3)
            continue;
        if (addr >= lo && addr < hi) {
            found = true;
            EXPECT_EQ(std::string(perms).substr(0, 3), "r-x") << line;
        }
        EXPECT_FALSE(perms[1] == 'w' && perms[2] == 'x') << line;
        // Code memory filled through its file is never mapped writable anywhere.
        if (line.find("brn-jit-code") != std::string::npos) {
            EXPECT_NE(perms[1], 'w') << line;
        }
    }
    EXPECT_TRUE(found);
}

// ---------------------------------------------------------------------------
// Cold runs out of line

struct ColdHit {
    int64_t kind, value;
    uintptr_t back;  // the call's return address
    bool operator==(const ColdHit& o) const { return kind == o.kind && value == o.value; }
};
std::vector<ColdHit> gColdHits;
jmp_buf* gColdJump = nullptr;

__attribute__((noinline)) void coldFail(int64_t kind, int64_t value) {
    gColdHits.push_back({kind, value, reinterpret_cast<uintptr_t>(__builtin_return_address(0))});
    if (gColdJump)
        longjmp(*gColdJump, 1);
}

// A failure's call that a branch skips (with what it alone needs) is
// written after the function's body: the values around it, the failure's
// arguments and the lines its return address maps to stay as they were,
// with several such calls in one function and in a loop, one of them behind
// a label another branch goes to. A failure routine that returns carries on
// after the check.
TEST(MirKit, ColdRunsOutOfLineKeepValuesArgumentsAndLines) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "coldruns");
    MIR_item_t failProto = k.proto("p_fail", MIR_T_UNDEF, {{MIR_T_I64, "kind", 0}, {MIR_T_I64, "value", 0}});
    MIR_item_t failRef = MIR_new_import(k.ctx, "coldFail");
    // walk(p, n, extra), p pointing at [len, e0, e1, ...]: the sum of e_i
    // for i < n, plus 3 * extra and extra + 7 made before the checks. Fails
    // with (1, extra) on a null p, (2, i) on i >= len, (3, e) on e outside
    // 0..1000.
    MIR_item_t walk = k.func("walk", MIR_T_I64, {{MIR_T_I64, "p", 0}, {MIR_T_I64, "n", 0}, {MIR_T_I64, "extra", 0}});
    auto cold = [&](MIR_insn_code_t code, std::vector<MIR_op_t> ops) {
        MIR_insn_t insn = MIR_new_insn_arr(k.ctx, code, ops.size(), ops.data());
        MIR_set_insn_cold(k.ctx, insn);
        MIR_append_insn(k.ctx, walk, insn);
    };
    {
        MIR_reg_t t1 = k.reg(walk, MIR_T_I64, "t1"), t2 = k.reg(walk, MIR_T_I64, "t2"),
                  len = k.reg(walk, MIR_T_I64, "len"), s = k.reg(walk, MIR_T_I64, "s"), i = k.reg(walk, MIR_T_I64, "i"),
                  e = k.reg(walk, MIR_T_I64, "e"), at = k.reg(walk, MIR_T_I64, "at");
        MIR_insn_t okP = MIR_new_label(k.ctx), head = MIR_new_label(k.ctx), okI = MIR_new_label(k.ctx),
                   bad = MIR_new_label(k.ctx), good = MIR_new_label(k.ctx), out = MIR_new_label(k.ctx);
        MIR_set_cur_line(k.ctx, 10);
        k.emit(walk, MIR_MUL, {k.r(t1), k.r(3), k.i(3)});
        k.emit(walk, MIR_ADD, {k.r(t2), k.r(3), k.i(7)});
        k.emit(walk, MIR_BNE, {k.lab(okP), k.r(1), k.i(0)});
        MIR_set_cur_line(k.ctx, 20);
        cold(MIR_CALL, {k.ref(failProto), k.ref(failRef), k.i(1), k.r(3)});
        k.label(walk, okP);
        MIR_set_cur_line(k.ctx, 30);
        k.emit(walk, MIR_MOV, {k.r(len), k.mem(MIR_T_I64, 0, 1)});
        k.emit(walk, MIR_MOV, {k.r(s), k.i(0)});
        k.emit(walk, MIR_MOV, {k.r(i), k.i(0)});
        k.label(walk, head);
        k.emit(walk, MIR_BGE, {k.lab(out), k.r(i), k.r(2)});
        MIR_set_cur_line(k.ctx, 31);
        k.emit(walk, MIR_UBLT, {k.lab(okI), k.r(i), k.r(len)});
        // A check with no line of its own: its call shows the check's.
        MIR_set_cur_line(k.ctx, -1);
        cold(MIR_MOV, {k.r(at), k.r(i)});
        cold(MIR_CALL, {k.ref(failProto), k.ref(failRef), k.i(2), k.r(at)});
        k.label(walk, okI);
        MIR_set_cur_line(k.ctx, 32);
        k.emit(walk, MIR_MOV, {k.r(e), k.mem(MIR_T_I64, 8, 1, i, 8)});
        k.emit(walk, MIR_BLT, {k.lab(bad), k.r(e), k.i(0)});
        k.emit(walk, MIR_BLE, {k.lab(good), k.r(e), k.i(1000)});
        k.label(walk, bad);
        MIR_set_cur_line(k.ctx, 22);
        cold(MIR_CALL, {k.ref(failProto), k.ref(failRef), k.i(3), k.r(e)});
        k.label(walk, good);
        MIR_set_cur_line(k.ctx, 33);
        k.emit(walk, MIR_ADD, {k.r(s), k.r(s), k.r(e)});
        k.emit(walk, MIR_ADD, {k.r(i), k.r(i), k.i(1)});
        k.emit(walk, MIR_JMP, {k.lab(head)});
        k.label(walk, out);
        MIR_set_cur_line(k.ctx, 40);
        k.emit(walk, MIR_ADD, {k.r(s), k.r(s), k.r(t1)});
        k.emit(walk, MIR_ADD, {k.r(s), k.r(s), k.r(t2)});
        k.ret(walk, k.r(s));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m, [](const char* name) -> void* {
        return std::strcmp(name, "coldFail") == 0 ? reinterpret_cast<void*>(&coldFail) : nullptr;
    }));
    uint32_t size = 0;
    void* start = nullptr;
    auto fn = reinterpret_cast<int64_t (*)(const int64_t*, int64_t, int64_t)>(MIR_gen(k.ctx, 0, walk, &size, &start));
    ASSERT_NE(fn, nullptr);
    size_t count = 0;
    const MIR_line_t* lines = MIR_gen_line_table(k.ctx, walk, &count);
    ASSERT_GT(count, 0u);
    // The body's last line starts where the straight path ends.
    int32_t bodyEnd = -1;
    for (size_t n = 0; n < count; ++n)
        if (lines[n].line == 40 && bodyEnd < 0)
            bodyEnd = lines[n].offset;
    ASSERT_GE(bodyEnd, 0);
    auto lineAt = [&](uintptr_t back) {
        const int64_t offset = int64_t(back) - int64_t(reinterpret_cast<uintptr_t>(start));
        int line = -1;
        for (size_t n = 0; n < count && lines[n].offset <= offset; ++n)
            line = lines[n].line;
        return line;
    };

    struct Case {
        const char* what;
        std::vector<int64_t> elements;  // len is the count; two more cells follow, 5 and 6
        int64_t n;
        std::vector<ColdHit> hits;
        int64_t sum;  // of the e_i read
    } cases[] = {
        {"all in range", {4, 0, 1000, 17}, 4, {}, 1021},
        {"none", {}, 0, {}, 0},
        {"past the end", {1, 2}, 4, {{2, 2, 0}, {2, 3, 0}}, 14},
        {"values out of range", {-1, 9, 5000}, 3, {{3, -1, 0}, {3, 5000, 0}}, 5008},
    };
    const int kLines[] = {0, 20, 31, 22};
    for (const Case& c : cases) {
        std::vector<int64_t> cells{int64_t(c.elements.size())};
        cells.insert(cells.end(), c.elements.begin(), c.elements.end());
        cells.push_back(5);
        cells.push_back(6);
        for (int64_t extra : {0, 11}) {
            gColdHits.clear();
            EXPECT_EQ(fn(cells.data(), c.n, extra), c.sum + 3 * extra + extra + 7) << c.what;
            EXPECT_EQ(gColdHits, c.hits) << c.what;
            for (const ColdHit& h : gColdHits) {
                EXPECT_EQ(lineAt(h.back), kLines[h.kind]) << c.what;
                EXPECT_GT(int64_t(h.back) - int64_t(reinterpret_cast<uintptr_t>(start)), bodyEnd) << c.what;
                EXPECT_LT(h.back, reinterpret_cast<uintptr_t>(start) + size) << c.what;
            }
        }
    }
    // A null p: the failure does not return here.
    jmp_buf jb;
    gColdJump = &jb;
    gColdHits.clear();
    volatile bool jumped = false;
    if (setjmp(jb) == 0)
        fn(nullptr, 3, 42);
    else
        jumped = true;
    gColdJump = nullptr;
    EXPECT_TRUE(jumped);
    ASSERT_EQ(gColdHits.size(), 1u);
    EXPECT_EQ(gColdHits[0].kind, 1);
    EXPECT_EQ(gColdHits[0].value, 42);
    EXPECT_EQ(lineAt(gColdHits[0].back), 20);
    // What follows the moved runs maps to the body's last line again.
    EXPECT_EQ(lines[count - 1].line, 40);
    EXPECT_TRUE(k.errors.empty());
}

// Counted loops whose division waits only on the counter: two passes make
// their quotients in one packed division. The loops below differ in the
// test's form, width, signedness, direction and step; each pass then adds
// its quotient to a sum scaled each pass (so that the order of the passes
// shows) and stores it at an address made from the counter.
enum class Twist { None, DivisorReadsSum, QuotientAfterLoop, LoadsWhatPostStores, BodyMovesCounter };

struct PairLoop {
    const char* what;
    bool is32, leaveForm, down, isUnsigned;
    int64_t step;
    Twist twist;
    bool scaleFirst = false;  // s * 0.75 made before the division, as the code generator orders it
};

// The same computation in C++, one pass at a time.
double pairLoopRef(const PairLoop& c, double x, double k, int64_t from, int64_t count, double* out) {
    double s = 0.0, q = 0.0;
    // The kit's adds and subs wrap; the 32-bit tests compare the low halves.
    auto wrap = [&](uint64_t v) { return c.is32 ? int64_t(int32_t(uint32_t(v))) : int64_t(v); };
    const int64_t end = wrap(c.down ? uint64_t(from) - uint64_t(count) : uint64_t(from) + uint64_t(count));
    for (int64_t j = from;;) {
        const int64_t jl = c.is32 ? int32_t(j) : j, el = c.is32 ? int32_t(end) : end;
        const bool stay = c.isUnsigned ? uint64_t(j) < uint64_t(end) : c.down ? jl > el : jl < el;
        if (!stay)
            break;
        const double y = double(c.is32 ? int64_t(int32_t(j)) : j);
        double b = x + y + k;
        if (c.twist == Twist::DivisorReadsSum)
            b = x + y + s;
        double a = x * y + 1.0;
        if (c.twist == Twist::LoadsWhatPostStores)
            a = out[j & 15];
        q = a / b;
        s = s * 0.75 + q;
        out[(uint64_t(j) + 1) & 15] = q;
        if (c.twist == Twist::BodyMovesCounter)
            j = int64_t(uint64_t(j) + 1);
        j = wrap(c.down ? uint64_t(j) - uint64_t(c.step) : uint64_t(j) + uint64_t(c.step));
    }
    return c.twist == Twist::QuotientAfterLoop ? q : s;
}

size_t countPacked(const void* code, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(code);
    size_t n = 0;
    for (uint32_t i = 0; i + 2 < size; ++i)
        n += b[i] == 0x66 && b[i + 1] == 0x0F && b[i + 2] == 0x5E;  // divpd
    return n;
}

TEST(MirKit, PairedLoopDivisionsKeepTheirValues) {
    const PairLoop cases[] = {
        {"up by 1", false, false, false, false, 1, Twist::None},
        {"32-bit up by 1", true, false, false, false, 1, Twist::None},
        {"scaled before the division", false, false, false, false, 1, Twist::None, true},
        {"32-bit scaled before the division", true, false, false, false, 1, Twist::None, true},
        {"leave form, up by 3", false, true, false, false, 3, Twist::None},
        {"32-bit leave form, down by 1", true, true, true, false, 1, Twist::None},
        {"unsigned test", false, false, false, true, 1, Twist::None},
        // Not paired: each would change a value if it were.
        {"divisor reads the sum", false, false, false, false, 1, Twist::DivisorReadsSum},
        {"quotient read after the loop", false, false, false, false, 1, Twist::QuotientAfterLoop},
        {"reads what the pass before stored", false, false, false, false, 1, Twist::LoadsWhatPostStores},
        {"body moves the counter", false, false, false, false, 1, Twist::BodyMovesCounter},
    };
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "pairs");
    std::vector<MIR_item_t> fns;
    for (const PairLoop& c : cases) {
        // f(x, k, from, count, out)
        MIR_item_t fn = k.func(c.what, MIR_T_D,
                               {{MIR_T_D, "x", 0},
                                {MIR_T_D, "k", 0},
                                {MIR_T_I64, "from", 0},
                                {MIR_T_I64, "count", 0},
                                {MIR_T_I64, "out", 0}});
        auto reg = [&](MIR_type_t t, const char* name) { return k.reg(fn, t, name); };
        const MIR_reg_t s = reg(MIR_T_D, "s"), q = reg(MIR_T_D, "q"), j = reg(MIR_T_I64, "j"),
                        end = reg(MIR_T_I64, "end"), y = reg(MIR_T_D, "y"), a = reg(MIR_T_D, "a"),
                        t = reg(MIR_T_D, "t"), b = reg(MIR_T_D, "b"), at = reg(MIR_T_I64, "at"),
                        jm = reg(MIR_T_I64, "jm"), w = reg(MIR_T_D, "w");
        const MIR_insn_code_t add = c.is32 ? MIR_ADDS : MIR_ADD, sub = c.is32 ? MIR_SUBS : MIR_SUB;
        // Stay while j < end (j > end going down); unsigned: j <u end.
        const MIR_insn_code_t stay = c.isUnsigned ? MIR_UBLT
                                     : c.down     ? (c.is32 ? MIR_BGTS : MIR_BGT)
                                                  : (c.is32 ? MIR_BLTS : MIR_BLT);
        const MIR_insn_code_t leave = c.isUnsigned ? MIR_UBGE
                                      : c.down     ? (c.is32 ? MIR_BLES : MIR_BLE)
                                                   : (c.is32 ? MIR_BGES : MIR_BGE);
        MIR_insn_t head = MIR_new_label(k.ctx), on = MIR_new_label(k.ctx), next = MIR_new_label(k.ctx),
                   out = MIR_new_label(k.ctx);
        k.emit(fn, MIR_DMOV, {k.r(s), k.d(0.0)});
        if (c.twist == Twist::QuotientAfterLoop)
            k.emit(fn, MIR_DMOV, {k.r(q), k.d(0.0)});
        k.emit(fn, MIR_MOV, {k.r(j), k.r(3)});
        k.emit(fn, c.down ? sub : add, {k.r(end), k.r(3), k.r(4)});
        k.label(fn, head);
        if (c.leaveForm) {
            k.emit(fn, leave, {k.lab(out), k.r(j), k.r(end)});
        } else {
            k.emit(fn, stay, {k.lab(on), k.r(j), k.r(end)});
            k.emit(fn, MIR_JMP, {k.lab(out)});
            k.label(fn, on);
        }
        k.emit(fn, MIR_I2D, {k.r(y), k.r(j)});
        if (c.scaleFirst)
            k.emit(fn, MIR_DMUL, {k.r(w), k.r(s), k.d(0.75)});
        if (c.twist == Twist::LoadsWhatPostStores) {
            k.emit(fn, MIR_AND, {k.r(jm), k.r(j), k.i(15)});
            k.emit(fn, MIR_DMOV, {k.r(a), k.mem(MIR_T_D, 0, 5, jm, 8)});
        } else {
            k.emit(fn, MIR_DMUL, {k.r(a), k.r(1), k.r(y)});
            k.emit(fn, MIR_DADD, {k.r(a), k.r(a), k.d(1.0)});
        }
        k.emit(fn, MIR_DADD, {k.r(t), k.r(1), k.r(y)});
        k.emit(fn, MIR_DADD, {k.r(b), k.r(t), k.r(c.twist == Twist::DivisorReadsSum ? s : 2)});
        k.emit(fn, MIR_DDIV, {k.r(q), k.r(a), k.r(b)});
        if (!c.scaleFirst)
            k.emit(fn, MIR_DMUL, {k.r(w), k.r(s), k.d(0.75)});
        k.emit(fn, MIR_DADD, {k.r(s), k.r(w), k.r(q)});
        k.emit(fn, MIR_ADD, {k.r(at), k.r(j), k.i(1)});
        k.emit(fn, MIR_AND, {k.r(at), k.r(at), k.i(15)});
        k.emit(fn, MIR_DMOV, {k.mem(MIR_T_D, 0, 5, at, 8), k.r(q)});
        if (c.twist == Twist::BodyMovesCounter)
            k.emit(fn, MIR_ADD, {k.r(j), k.r(j), k.i(1)});
        k.label(fn, next);  // where a continue would go
        k.emit(fn, c.down ? sub : add, {k.r(j), k.r(j), k.i(c.step)});
        k.emit(fn, MIR_JMP, {k.lab(head)});
        k.label(fn, out);
        k.ret(fn, k.r(c.twist == Twist::QuotientAfterLoop ? q : s));
        MIR_finish_func(k.ctx);
        fns.push_back(fn);
    }
    ASSERT_TRUE(k.link(m));
    const double inf = std::numeric_limits<double>::infinity();
    // One NaN at a time: which of two a sum keeps depends on the order the
    // C++ compiler picked for its operands.
    double payload;
    const uint64_t payloadBits = 0xFFF8000000000123ull;
    std::memcpy(&payload, &payloadBits, 8);
    const double xs[] = {0.0, -0.0, 1.5, -2.25, 1e308, 5e-324, inf, -inf, payload};
    const double ks[] = {1.0, -0.0, -1.0, inf, -inf};
    auto bits = [](double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return u;
    };
    for (size_t n = 0; n < fns.size(); ++n) {
        const PairLoop& c = cases[n];
        uint32_t size = 0;
        void* start = nullptr;
        auto fn = reinterpret_cast<double (*)(double, double, int64_t, int64_t, double*)>(
            MIR_gen(k.ctx, 0, fns[n], &size, &start));
        ASSERT_NE(fn, nullptr) << c.what;
        EXPECT_EQ(countPacked(start, size), c.twist == Twist::None ? 1u : 0u) << c.what;
        // Near the top the end wraps (no pass) or is reached exactly; a
        // step of 3 starts further down, where it cannot step over the top.
        const int64_t top = (c.is32 ? int64_t(INT32_MAX) : INT64_MAX) - (c.step > 1 ? 40 : 4);
        const int64_t froms[] = {0, -3, 1000, top};
        for (double x : xs)
            for (double kv : ks)
                for (int64_t from : froms)
                    for (int64_t count = 0; count <= 9; ++count) {
                        if (c.twist == Twist::BodyMovesCounter && from > 1000)
                            continue;  // its reference would run past the end
                        double got[16], want[16];
                        for (int i = 0; i < 16; ++i)
                            got[i] = want[i] = 0.5 * i - 3;
                        const double r = fn(x, kv, from, count, got);
                        const double e = pairLoopRef(c, x, kv, from, count, want);
                        ASSERT_EQ(bits(r), bits(e))
                            << c.what << " x " << x << " k " << kv << " from " << from << " count " << count;
                        for (int i = 0; i < 16; ++i)
                            ASSERT_EQ(bits(got[i]), bits(want[i])) << c.what << " cell " << i << " count " << count;
                    }
    }
    // The kit's text still shows the loops as they were built.
    EXPECT_EQ(dump(k.ctx, fns[0]).find("%"), std::string::npos) << dump(k.ctx, fns[0]);
    EXPECT_TRUE(k.errors.empty());
}

// Two divisions next to each other share one packed division only when the
// second does not read the first's quotient.
TEST(MirKit, AdjacentDivisionsPairOnlyWhenIndependent) {
    Kit k;
    MIR_module_t m = MIR_new_module(k.ctx, "adjacent");
    MIR_item_t fns[2];
    for (int dependent = 0; dependent < 2; ++dependent) {
        // f(a, b, c, d) = a / b, then c / d or q / d, as q * 3 - r
        fns[dependent] = k.func(dependent ? "dependent" : "independent", MIR_T_D,
                                {{MIR_T_D, "a", 0}, {MIR_T_D, "b", 0}, {MIR_T_D, "c", 0}, {MIR_T_D, "d", 0}});
        const MIR_reg_t q = k.reg(fns[dependent], MIR_T_D, "q"), r = k.reg(fns[dependent], MIR_T_D, "r");
        k.emit(fns[dependent], MIR_DDIV, {k.r(q), k.r(1), k.r(2)});
        k.emit(fns[dependent], MIR_DDIV, {k.r(r), k.r(dependent ? q : 3), k.r(4)});
        k.emit(fns[dependent], MIR_DMUL, {k.r(q), k.r(q), k.d(3.0)});
        k.emit(fns[dependent], MIR_DSUB, {k.r(q), k.r(q), k.r(r)});
        k.ret(fns[dependent], k.r(q));
        MIR_finish_func(k.ctx);
    }
    ASSERT_TRUE(k.link(m));
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double vals[] = {0.0, -0.0, 1.0, -3.0, 7.0, 1e-310, inf, -inf, nan};
    for (int dependent = 0; dependent < 2; ++dependent) {
        uint32_t size = 0;
        void* start = nullptr;
        auto fn = reinterpret_cast<double (*)(double, double, double, double)>(
            MIR_gen(k.ctx, 0, fns[dependent], &size, &start));
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(countPacked(start, size), dependent ? 0u : 1u);
        for (double a : vals)
            for (double b : vals)
                for (double c : {1.0, -0.0, 3.0, nan}) {
                    const double q = a / b, want = q * 3.0 - (dependent ? q : c) / 7.0;
                    const double got = fn(a, b, c, 7.0);
                    EXPECT_EQ(std::memcmp(&got, &want, 8), 0) << dependent << " " << a << " " << b << " " << c;
                }
    }
}

}  // namespace
