// Speed of the code that the JIT kit produces: recursive Fibonacci and an
// n-body style floating-point loop, beside the same programs compiled by g++
// at -O0 and -O2 and run by Lua 5.4; and the time to build, link and
// translate code.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/mir/mir.h"
#include "ratioreporter.h"

// The signatures equal those of the pointers in Jit, so runFib and runBodies can time either kind.
// refAdvance works in place on an array of 35 doubles laid out like kBodies.
int32_t refFib_O0(int32_t n);
int32_t refFib_O2(int32_t n);
void refAdvance_O0(double* b, int64_t steps, double dt);
void refAdvance_O2(double* b, int64_t steps, double dt);

namespace {

// fib(27) is 196,418 and takes 635,621 calls, so the cost of calling dominates; the body loop
// measures floating-point work and memory access instead.
constexpr int kFibN = 27;
constexpr int64_t kSteps = 20000;
constexpr double kDt = 0.01;

// Five bodies: x, y, z, vx, vy, vz, mass.
const double kBodies[35] = {0,     0,     0,     0,      0,     0,      39.47, 4.84,  -1.16, -0.10, 0.60,   2.81,
                            -0.02, 0.037, 8.34,  4.12,   -0.40, -1.01,  1.82,  0.008, 0.011, 12.89, -15.11, -0.22,
                            1.08,  0.86,  -0.01, 0.0017, 15.37, -25.91, 0.17,  0.97,  0.59,  -0.03, 0.002};

// Builds both programs as MIR instructions in one module and keeps pointers to the translated
// functions. The context owns the code, so fib and advance may be called only until the destructor
// ends the context.
struct Jit {
    MIR_context_t ctx = MIR_init();
    int32_t (*fib)(int32_t) = nullptr;
    void (*advance)(double*, int64_t, double) = nullptr;

    // The order is fixed by MIR: the functions are finished, then their module, which is then
    // loaded and linked, and only then can its functions be translated.
    Jit() {
        MIR_module_t m = MIR_new_module(ctx, "bench");
        MIR_type_t i32 = MIR_T_I32;
        MIR_var_t fibArg = {MIR_T_I32, "n", 0};
        // A MIR call names a prototype besides the callee; this one describes fib's own signature
        // for the two recursive calls.
        MIR_item_t proto = MIR_new_proto_arr(ctx, "protoii", 1, &i32, 1, &fibArg);
        MIR_item_t fibItem = MIR_new_func_arr(ctx, "fib", 1, &i32, 1, &fibArg);
        {
            // The registers are 64 bits wide, while the instructions ending in S work on the lower
            // 32 bits, which fits the int32_t argument and result.
            MIR_reg_t a = MIR_new_func_reg(ctx, fibItem->u.func, MIR_T_I64, "a");
            MIR_reg_t b = MIR_new_func_reg(ctx, fibItem->u.func, MIR_T_I64, "b");
            MIR_insn_t rec = MIR_new_label(ctx);
            auto r = [&](MIR_reg_t x) { return MIR_new_reg_op(ctx, x); };
            auto add = [&](MIR_insn_t i) { MIR_append_insn(ctx, fibItem, i); };
            // Register 1 is the argument n. For n >= 2 the branch goes to rec; otherwise control
            // falls through and n itself is returned, so fib(0) = 0 and fib(1) = 1.
            add(MIR_new_insn(ctx, MIR_BGES, MIR_new_label_op(ctx, rec), r(1), MIR_new_int_op(ctx, 2)));
            add(MIR_new_ret_insn(ctx, 1, r(1)));
            add(rec);
            add(MIR_new_insn(ctx, MIR_SUBS, r(a), r(1), MIR_new_int_op(ctx, 1)));
            // The operands are prototype, callee, result and argument. Register a serves as both:
            // it goes in as n - 1 and comes back as fib(n - 1).
            add(MIR_new_call_insn(ctx, 4, MIR_new_ref_op(ctx, proto), MIR_new_ref_op(ctx, fibItem), r(a), r(a)));
            // Register 1 is never written, so it still holds n after the first call.
            add(MIR_new_insn(ctx, MIR_SUBS, r(b), r(1), MIR_new_int_op(ctx, 2)));
            add(MIR_new_call_insn(ctx, 4, MIR_new_ref_op(ctx, proto), MIR_new_ref_op(ctx, fibItem), r(b), r(b)));
            add(MIR_new_insn(ctx, MIR_ADDS, r(a), r(a), r(b)));
            add(MIR_new_ret_insn(ctx, 1, r(a)));
            MIR_finish_func(ctx);
        }
        // Has to come before MIR_finish_module, as advance belongs to the same module as fib.
        MIR_item_t advanceItem = buildAdvance();
        MIR_finish_module(ctx);
        MIR_load_module(ctx, m);
        MIR_link(ctx, nullptr, [](const char* name) -> void* {
            // The resolver is asked for the address of the imported name. The inner cast picks the
            // double overload of std::sqrt, which is ambiguous without it.
            return std::strcmp(name, "sqrt") == 0 ? reinterpret_cast<void*>(static_cast<double (*)(double)>(&std::sqrt))
                                                  : nullptr;
        });
        MIR_gen_init(ctx, 0);
        MIR_gen_set_optimize_level(ctx, 0, 2);
        // Each function is translated explicitly here. The pointers stay in use after
        // MIR_gen_finish, which ends the generator but not the context.
        fib = reinterpret_cast<int32_t (*)(int32_t)>(MIR_gen(ctx, 0, fibItem, nullptr, nullptr));
        advance = reinterpret_cast<void (*)(double*, int64_t, double)>(MIR_gen(ctx, 0, advanceItem, nullptr, nullptr));
        MIR_gen_finish(ctx);
    }
    ~Jit() { MIR_finish(ctx); }

    // Emits the same algorithm as the Lua advance below, by hand. A body is 7 doubles, or 56
    // bytes. Each step first lets every pair of bodies change each other's velocities, then moves
    // all five. It uses the open module, so it may only be called between MIR_new_module and
    // MIR_finish_module.
    MIR_item_t buildAdvance() {
        MIR_type_t d = MIR_T_D;
        MIR_var_t sqrtArg = {MIR_T_D, "x", 0};
        MIR_item_t sqrtProto = MIR_new_proto_arr(ctx, "protodd", 1, &d, 1, &sqrtArg);
        MIR_item_t sqrtImport = MIR_new_import(ctx, "sqrt");
        MIR_var_t args[] = {{MIR_T_P, "b", 0}, {MIR_T_I64, "steps", 0}, {MIR_T_D, "dt", 0}};
        MIR_item_t fn = MIR_new_func_arr(ctx, "advance", 0, nullptr, 3, args);
        MIR_func_t f = fn->u.func;
        auto ireg = [&](const char* n) { return MIR_new_func_reg(ctx, f, MIR_T_I64, n); };
        auto dreg = [&](const char* n) { return MIR_new_func_reg(ctx, f, MIR_T_D, n); };
        auto r = [&](MIR_reg_t x) { return MIR_new_reg_op(ctx, x); };
        auto k = [&](int64_t v) { return MIR_new_int_op(ctx, v); };
        // A double at base + field * 8 without an index register. Fields 0 to 2 are the position,
        // 3 to 5 the velocity and 6 the mass, so mem(pi, 6) reads 48 bytes into body i.
        auto mem = [&](MIR_reg_t base, int field) { return MIR_new_mem_op(ctx, MIR_T_D, field * 8, base, 0, 1); };
        auto lab = [&](MIR_insn_t l) { return MIR_new_label_op(ctx, l); };
        // Passes the operand count along, because it varies: a jump has one operand, the call of
        // sqrt four and the return none.
        auto emit = [&](MIR_insn_code_t c, std::vector<MIR_op_t> ops) {
            MIR_append_insn(ctx, fn, MIR_new_insn_arr(ctx, c, ops.size(), ops.data()));
        };
        auto place = [&](MIR_insn_t l) { MIR_append_insn(ctx, fn, l); };
        // Arguments get the first register numbers in the order of args; this must follow any
        // change to that list.
        const MIR_reg_t B = 1, steps = 2, dt = 3;
        MIR_reg_t s = ireg("s"), i = ireg("i"), j = ireg("j"), pi = ireg("pi"), pj = ireg("pj"), t = ireg("t");
        MIR_reg_t dx = dreg("dx"), dy = dreg("dy"), dz = dreg("dz"), d2 = dreg("d2"), tmp = dreg("tmp"),
                  dist = dreg("dist"), mag = dreg("mag"), mi = dreg("mi"), mj = dreg("mj");
        // The labels are made before they are placed so that branches can refer to a point further
        // down. Each is placed exactly once.
        MIR_insn_t lStep = MIR_new_label(ctx), lDone = MIR_new_label(ctx), lI = MIR_new_label(ctx),
                   lJ = MIR_new_label(ctx), lINext = MIR_new_label(ctx), lUpd = MIR_new_label(ctx),
                   lUpdLoop = MIR_new_label(ctx), lStepNext = MIR_new_label(ctx);
        emit(MIR_MOV, {r(s), k(0)});
        place(lStep);
        // Tested before the body of the loop, so steps of 0 or less leaves the bodies untouched.
        emit(MIR_BGE, {lab(lDone), r(s), r(steps)});
        emit(MIR_MOV, {r(i), k(0)});
        place(lI);
        emit(MIR_BGE, {lab(lUpd), r(i), k(5)});
        // The address of body i is b + i * 56; body 3, for example, starts at byte 168.
        emit(MIR_MUL, {r(t), r(i), k(56)});
        emit(MIR_ADD, {r(pi), r(B), r(t)});
        // Starting at i + 1 visits each pair once, 10 pairs a step. For i = 4 the inner loop ends
        // at once.
        emit(MIR_ADD, {r(j), r(i), k(1)});
        place(lJ);
        emit(MIR_BGE, {lab(lINext), r(j), k(5)});
        emit(MIR_MUL, {r(t), r(j), k(56)});
        emit(MIR_ADD, {r(pj), r(B), r(t)});
        emit(MIR_DSUB, {r(dx), mem(pi, 0), mem(pj, 0)});
        emit(MIR_DSUB, {r(dy), mem(pi, 1), mem(pj, 1)});
        emit(MIR_DSUB, {r(dz), mem(pi, 2), mem(pj, 2)});
        // Squares and sums are formed as (dx*dx + dy*dy) + dz*dz. The order matters: BM_BodiesJit
        // compares the results bit by bit, and another order can round differently.
        emit(MIR_DMUL, {r(d2), r(dx), r(dx)});
        emit(MIR_DMUL, {r(tmp), r(dy), r(dy)});
        emit(MIR_DADD, {r(d2), r(d2), r(tmp)});
        emit(MIR_DMUL, {r(tmp), r(dz), r(dz)});
        emit(MIR_DADD, {r(d2), r(d2), r(tmp)});
        emit(MIR_CALL, {MIR_new_ref_op(ctx, sqrtProto), MIR_new_ref_op(ctx, sqrtImport), r(dist), r(d2)});
        // With the next line this gives mag = dt / (d2 * dist), the time step over the cube of the
        // distance.
        emit(MIR_DMUL, {r(tmp), r(d2), r(dist)});
        emit(MIR_DDIV, {r(mag), r(dt), r(tmp)});
        // The masses are crossed: mj, from the mass of body j, changes the velocity of body i, and
        // mi that of body j.
        emit(MIR_DMUL, {r(mj), mem(pj, 6), r(mag)});
        emit(MIR_DMUL, {r(mi), mem(pi, 6), r(mag)});
        const MIR_reg_t deltas[] = {dx, dy, dz};
        // The velocity field for axis c is 3 + c. Body i loses delta * mj and body j gains delta *
        // mi, so the two changes point in opposite directions. Both read and write memory
        // directly, so the next pair sees the new velocities.
        for (int c = 0; c < 3; ++c) {
            emit(MIR_DMUL, {r(tmp), r(deltas[c]), r(mj)});
            emit(MIR_DSUB, {mem(pi, 3 + c), mem(pi, 3 + c), r(tmp)});
            emit(MIR_DMUL, {r(tmp), r(deltas[c]), r(mi)});
            emit(MIR_DADD, {mem(pj, 3 + c), mem(pj, 3 + c), r(tmp)});
        }
        emit(MIR_ADD, {r(j), r(j), k(1)});
        emit(MIR_JMP, {lab(lJ)});
        place(lINext);
        emit(MIR_ADD, {r(i), r(i), k(1)});
        emit(MIR_JMP, {lab(lI)});
        // Positions change only after all pairs are done. Moving a body earlier would alter the
        // distances that the remaining pairs are computed from.
        place(lUpd);
        emit(MIR_MOV, {r(i), k(0)});
        place(lUpdLoop);
        emit(MIR_BGE, {lab(lStepNext), r(i), k(5)});
        emit(MIR_MUL, {r(t), r(i), k(56)});
        emit(MIR_ADD, {r(pi), r(B), r(t)});
        for (int c = 0; c < 3; ++c) {
            // Adds dt times the velocity just updated: field 0 gets dt * field 3, field 1 gets dt
            // * field 4, and so on.
            emit(MIR_DMUL, {r(tmp), r(dt), mem(pi, 3 + c)});
            emit(MIR_DADD, {mem(pi, c), mem(pi, c), r(tmp)});
        }
        emit(MIR_ADD, {r(i), r(i), k(1)});
        emit(MIR_JMP, {lab(lUpdLoop)});
        place(lStepNext);
        emit(MIR_ADD, {r(s), r(s), k(1)});
        emit(MIR_JMP, {lab(lStep)});
        place(lDone);
        emit(MIR_RET, {});
        MIR_finish_func(ctx);
        return fn;
    }
};

}  // namespace

namespace {

// The programs in Lua keep the order of the arithmetic above. Tables count from 1, so the mass,
// field 6 of the array, is b[i][7].
const char* const kLuaPrograms = R"(
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

function advance(b, steps, dt)
  for s = 1, steps do
    for i = 1, 5 do
      local bi = b[i]
      for j = i + 1, 5 do
        local bj = b[j]
        local dx, dy, dz = bi[1] - bj[1], bi[2] - bj[2], bi[3] - bj[3]
        local d2 = dx * dx + dy * dy + dz * dz
        local mag = dt / (d2 * math.sqrt(d2))
        local mj, mi = bj[7] * mag, bi[7] * mag
        bi[4] = bi[4] - dx * mj
        bi[5] = bi[5] - dy * mj
        bi[6] = bi[6] - dz * mj
        bj[4] = bj[4] + dx * mi
        bj[5] = bj[5] + dy * mi
        bj[6] = bj[6] + dz * mi
      end
    end
    for i = 1, 5 do
      local p = b[i]
      p[1] = p[1] + dt * p[4]
      p[2] = p[2] + dt * p[5]
      p[3] = p[3] + dt * p[6]
    end
  end
end
)";

// Owns an interpreter with the two programs loaded as globals; fib and advance find them by name
// on each call.
struct Lua {
    lua_State* L = luaL_newstate();
    Lua() {
        luaL_openlibs(L);
        if (luaL_dostring(L, kLuaPrograms) != LUA_OK)
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    }
    ~Lua() { lua_close(L); }

    // The name lookup and the conversions happen once for the whole recursion, so they hardly
    // count beside its 635,621 Lua calls. lua_call is unprotected and relies on the programs
    // having loaded.
    int fib(int n) {
        lua_getglobal(L, "fib");
        lua_pushinteger(L, n);
        lua_call(L, 1, 1);
        const int r = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return r;
    }

    // Runs advance on a copy of bodies and writes the result back.
    void advance(double* bodies, int64_t steps, double dt) {
        lua_getglobal(L, "advance");
        // Array sizes are given in advance, so the tables need not grow while they are filled.
        lua_createtable(L, 5, 0);
        for (int i = 0; i < 5; ++i) {
            lua_createtable(L, 7, 0);
            for (int c = 0; c < 7; ++c) {
                lua_pushnumber(L, bodies[i * 7 + c]);
                // lua_rawseti takes the value off the stack and leaves the table on top again,
                // ready for the next field.
                lua_rawseti(L, -2, c + 1);
            }
            lua_rawseti(L, -2, i + 1);
        }
        lua_pushvalue(L, -1);
        // The call consumes the function and its arguments, but the table is needed afterwards for
        // the results. The stack goes from function, table, table to table, function, table; after
        // the call only the lower table is left.
        lua_insert(L, -3);  // keep the table below the function
        lua_pushinteger(L, steps);
        lua_pushnumber(L, dt);
        lua_call(L, 3, 0);
        // The Lua function changed the tables in place; the loop copies all 35 numbers back so
        // that callers see the same effect as from the g++ and JIT versions.
        for (int i = 0; i < 5; ++i) {
            lua_rawgeti(L, -1, i + 1);
            for (int c = 0; c < 7; ++c) {
                lua_rawgeti(L, -1, c + 1);
                bodies[i * 7 + c] = lua_tonumber(L, -1);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
};

// Built on first use and kept until the program ends, so the function pointers handed to the
// benchmarks stay valid.
Jit& jit() {
    static Jit j;
    return j;
}

Lua& lua() {
    static Lua l;
    return l;
}

void runFib(benchmark::State& state, int32_t (*fn)(int32_t)) {
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(kFibN));
}

void BM_FibJit(benchmark::State& state) {
    // Compares with g++ before timing. This first use also builds and translates the JIT code,
    // which keeps that out of the loop.
    if (jit().fib(kFibN) != refFib_O2(kFibN))
        state.SkipWithError("wrong result");
    runFib(state, jit().fib);
}
void BM_FibGccO0(benchmark::State& state) { runFib(state, &refFib_O0); }
void BM_FibGccO2(benchmark::State& state) { runFib(state, &refFib_O2); }
void BM_FibLua(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(lua().fib(kFibN));
}
BENCHMARK(BM_FibJit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibGccO0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibGccO2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibLua)->Unit(benchmark::kMillisecond);

// Fn is a template parameter so that both plain function pointers and the lambda around Lua fit.
template <typename Fn>
void runBodies(benchmark::State& state, Fn fn) {
    double b[35];
    for (auto _ : state) {
        // Starting from the same bodies gives each iteration the same work; copying 280 bytes is
        // nothing beside 20,000 steps.
        std::memcpy(b, kBodies, sizeof b);
        fn(b, kSteps, kDt);
        benchmark::DoNotOptimize(b);
    }
}

void BM_BodiesJit(benchmark::State& state) {
    double a[35], b[35];
    std::memcpy(a, kBodies, sizeof a);
    std::memcpy(b, kBodies, sizeof b);
    jit().advance(a, 100, kDt);
    refAdvance_O0(b, 100, kDt);
    // A comparison of bytes, not within a tolerance: after 100 steps the JIT code must have
    // rounded exactly as the g++ code did.
    if (std::memcmp(a, b, sizeof a) != 0)
        state.SkipWithError("wrong result");
    runBodies(state, jit().advance);
}
void BM_BodiesGccO0(benchmark::State& state) { runBodies(state, &refAdvance_O0); }
void BM_BodiesGccO2(benchmark::State& state) { runBodies(state, &refAdvance_O2); }
void BM_BodiesLua(benchmark::State& state) {
    // The lambda gives the member function the form runBodies calls. Filling the tables and
    // reading them back is timed too, once for 20,000 steps.
    runBodies(state, [](double* b, int64_t steps, double dt) { lua().advance(b, steps, dt); });
}
BENCHMARK(BM_BodiesJit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodiesGccO0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodiesGccO2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodiesLua)->Unit(benchmark::kMillisecond);

// Code generation: a module of 100 functions of 100 instructions each
// (arithmetic, compare-and-branch, calls, memory), built, linked and
// translated; the baseline builds the same module without translating it.
constexpr int kGenFuncs = 100;
// 25 groups of 4 make the 100 instructions of a function; a change to the group below must also
// change the 4 in buildModule and in main.
constexpr int kGenBody = 25;  // groups of 4 instructions

// Builds, loads and links the module in a context of its own, translates it if asked, and returns
// the number of instructions. The generated functions are never called, so only their shape
// matters, not their result.
int64_t buildModule(bool translate) {
    MIR_context_t ctx = MIR_init();
    MIR_module_t m = MIR_new_module(ctx, "gen");
    MIR_type_t i64 = MIR_T_I64;
    MIR_var_t params[] = {{MIR_T_I64, "a", 0}, {MIR_T_P, "p", 0}};
    MIR_item_t proto = MIR_new_proto_arr(ctx, "protolp", 1, &i64, 2, params);
    std::vector<MIR_item_t> fns;
    int64_t insns = 0;
    for (int n = 0; n < kGenFuncs; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "f%d", n);
        MIR_item_t fn = MIR_new_func_arr(ctx, name, 1, &i64, 2, params);
        MIR_reg_t t = MIR_new_func_reg(ctx, fn->u.func, MIR_T_I64, "t");
        MIR_reg_t u = MIR_new_func_reg(ctx, fn->u.func, MIR_T_I64, "u");
        auto r = [&](MIR_reg_t x) { return MIR_new_reg_op(ctx, x); };
        for (int g = 0; g < kGenBody; ++g) {
            MIR_insn_t l = MIR_new_label(ctx);
            // Registers 1 and 2 are the parameters a and p. A group computes t = a + g, skips to
            // its label if t < u, and otherwise loads 32 bits from p + 8 * g into u and replaces u
            // by the result of a call.
            MIR_append_insn(ctx, fn, MIR_new_insn(ctx, MIR_ADD, r(t), r(1), MIR_new_int_op(ctx, g)));
            MIR_append_insn(ctx, fn, MIR_new_insn(ctx, MIR_BLT, MIR_new_label_op(ctx, l), r(t), r(u)));
            MIR_append_insn(ctx, fn, MIR_new_insn(ctx, MIR_MOV, r(u), MIR_new_mem_op(ctx, MIR_T_I32, 8 * g, 2, 0, 1)));
            // f0 calls itself, as the list is still empty then; the other functions call f0. The
            // five operands are prototype, callee, result and two arguments.
            MIR_append_insn(ctx, fn,
                            MIR_new_call_insn(ctx, 5, MIR_new_ref_op(ctx, proto),
                                              MIR_new_ref_op(ctx, fns.empty() ? fn : fns[0]), r(u), r(t), r(2)));
            MIR_append_insn(ctx, fn, l);
            // The label and the final return are not counted, so the module has 100 * 25 * 4 =
            // 10,000 instructions.
            insns += 4;
        }
        MIR_append_insn(ctx, fn, MIR_new_ret_insn(ctx, 1, r(u)));
        MIR_finish_func(ctx);
        fns.push_back(fn);
    }
    MIR_finish_module(ctx);
    MIR_load_module(ctx, m);
    // The module imports nothing, so no resolver is given.
    MIR_link(ctx, nullptr, nullptr);
    if (translate)
        for (MIR_item_t fn : fns)
            benchmark::DoNotOptimize(MIR_gen(ctx, 0, fn, nullptr, nullptr));
    // Frees everything, so each iteration starts from an empty context. Both benchmarks pay for
    // this, and the subtraction in main removes it.
    MIR_finish(ctx);
    return insns;
}

void BM_CodeGeneration(benchmark::State& state) {
    int64_t insns = 0;
    for (auto _ : state)
        insns = buildModule(true);
    state.counters["insns"] = static_cast<double>(insns);
}
void BM_CodeBuildOnly(benchmark::State& state) {
    for (auto _ : state)
        buildModule(false);
}
BENCHMARK(BM_CodeGeneration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeBuildOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Joins the parts to a benchmark's name, such as "BM_" + "Fib" + "Jit", and looks up its CPU
    // time. A benchmark that did not run, for instance because of a filter, yields 0.
    auto t = [&](const char* prog, const char* variant) {
        char name[64];
        std::snprintf(name, sizeof name, "BM_%s%s", prog, variant);
        auto it = reporter.cpuTimes.find(name);
        return it == reporter.cpuTimes.end() ? 0.0 : it->second;
    };
    // Yields 0 instead of dividing by zero when a time is absent.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nJIT code speed (time ratios; goal: JIT/Lua <= 0.33, JIT/g++ -O0 <= 2):\n");
    for (const char* prog : {"Fib", "Bodies"}) {
        const double jitT = t(prog, "Jit");
        std::printf("  %-7s JIT/g++ -O0 %6.2f   JIT/g++ -O2 %6.2f   JIT/Lua 5.4 %6.3f (Lua is %.1fx slower)\n", prog,
                    ratio(jitT, t(prog, "GccO0")), ratio(jitT, t(prog, "GccO2")), ratio(jitT, t(prog, "Lua")),
                    ratio(t(prog, "Lua"), jitT));
    }
    const double gen = t("Code", "Generation"), build = t("Code", "BuildOnly");
    // Subtracting the build-only time leaves the translation; the divisor is 10,000 / 1,000 = 10.
    // The times are in nanoseconds, so the further division by 1,000 when printing gives
    // microseconds: 12 ms against 2 ms makes 1,000 us.
    const double per1000 = (gen - build) / (kGenFuncs * kGenBody * 4 / 1000.0);
    std::printf("  code generation: %.1f us per 1,000 instructions (build+link+translate / build only: %.2f)\n",
                per1000 / 1000.0, ratio(gen, build));
    std::printf("baselines: the same two programs compiled into this benchmark by g++ at -O0 and at -O2, and written\n"
                "  in Lua run by Debian's Lua 5.4 interpreter, on the same arguments (the JIT's results checked equal "
                "to g++'s)\n");
    benchmark::Shutdown();
    return 0;
}
