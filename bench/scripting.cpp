// An integer field of a game object read and written from Lua one million
// times, against two baselines on the same Lua: the same loop over a field of
// a plain Lua table, and over a userdata whose __index and __newindex are
// empty C functions (they only hand back or keep one integer: the floor of
// any binding of objects to Lua). Prints both ratios, and the ratio to
// metamethods that make only the Lua calls a binding which checks its values
// must make (the goal: what the binding adds beyond those calls).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/objectpath.h"
#include "data/table.h"
#include "fastest.h"
#include "script/brnLua.h"

namespace {

const char* kLoops = "function objectLoop(o) for i = 1, 1000000 do o.Int = o.Int + 1 end end\n"
                     "function tableLoop(t) for i = 1, 1000000 do t.Int = t.Int + 1 end end\n"
                     "plain = {Int = 0}\n";

// The floor: metamethods that do nothing but read and keep one integer.
lua_Integer gFloorValue = 0;
int floorIndex(lua_State* state) {
    lua_pushinteger(state, gFloorValue);
    return 1;
}
int floorNewIndex(lua_State* state) {
    gFloorValue = lua_tointeger(state, 3);
    return 0;
}

// What a binding that checks what it is given cannot do without, and
// nothing else: the addresses of the handle and the key, and for a write the
// integer test and read. Not a baseline: the share of the gap that is Lua's.
int callsIndex(lua_State* state) {
    lua_touserdata(state, 1);
    lua_topointer(state, 2);
    lua_pushinteger(state, gFloorValue);
    return 1;
}
int callsNewIndex(lua_State* state) {
    lua_touserdata(state, 1);
    lua_topointer(state, 2);
    if (lua_isinteger(state, 3))
        gFloorValue = lua_tointeger(state, 3);
    return 0;
}

// A userdata with the two metamethods, as the global name.
void setMetamethodsObject(const char* name, lua_CFunction index, lua_CFunction newIndex) {
    lua_newuserdatauv(L, sizeof(int), 0);
    luaL_newmetatable(L, name);
    lua_pushcfunction(L, index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, newIndex);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, name);
}

struct Fixture {
    TBrennacGame game;
    Fixture() {
        wxLog::SetLogLevel(wxLOG_Error);
        TBrnObjRef value = game.CreateObject(eValues, TBrnObjRef(), -1, true);
        value.SetName(TCharHolder("Counter"));
        InitObjectAccess(&game);
        InitLua(&game, wxString(), wxString(), wxString());
        luaL_dostring(L, kLoops);
        setMetamethodsObject("floorObject", floorIndex, floorNewIndex);
        setMetamethodsObject("callsObject", callsIndex, callsNewIndex);
    }
    ~Fixture() {
        CloseLua();
        InitObjectAccess(nullptr);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void runLoop(benchmark::State& state, const char* function, const char* argument) {
    fixture();
    for (auto _ : state) {
        lua_getglobal(L, function);
        luaL_dostring(L, (std::string("return ") + argument).c_str());
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_settop(L, 0);
            return;
        }
    }
}

void BM_ObjectIntField(benchmark::State& state) { runLoop(state, "objectLoop", "Values.Counter"); }
BENCHMARK(BM_ObjectIntField)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

void BM_PlainTableField(benchmark::State& state) { runLoop(state, "tableLoop", "plain"); }
BENCHMARK(BM_PlainTableField)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

void BM_EmptyMetamethods(benchmark::State& state) { runLoop(state, "objectLoop", "floorObject"); }
BENCHMARK(BM_EmptyMetamethods)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

void BM_LuaCallsOnly(benchmark::State& state) { runLoop(state, "objectLoop", "callsObject"); }
BENCHMARK(BM_LuaCallsOnly)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// The data model's share: the same million reads and writes from C++.
void BM_DataModelIntField(benchmark::State& state) {
    TTable* values = nullptr;
    TBrennacObject* counter = nullptr;
    fixture().game.GetTable(eValues, &values);
    values->GetObjectAtPosition(&counter, 0);
    for (auto _ : state)
        for (int i = 0; i < 1000000; ++i)
            counter->SetValue(TTValue::ValueInt, counter->GetInt(TTValue::ValueInt) + 1, eSendChanged);
}
BENCHMARK(BM_DataModelIntField)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    // The object loop and its baselines alternate run by run, and each
    // counts its fastest of five, so that a busy machine weighs on all alike.
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    auto ratio = [&](const char* a, const char* b) {
        const double x = reporter.times[a], y = reporter.times[b];
        return y > 0 ? x / y : -1.0;
    };
    std::printf("\n1,000,000 reads and writes of o.Int from Lua 5.4, CPU time ratios (fastest of five runs each):\n");
    std::printf("ratio (object field / plain Lua table field): %.2f (goal: at most 3)\n",
                ratio("BM_ObjectIntField/", "BM_PlainTableField/"));
    std::printf("ratio (object field / metamethods that only make the Lua calls a checking binding needs, for the\n"
                "  handle, the key and the integer written): %.2f (goal: at most 1.1)\n",
                ratio("BM_ObjectIntField/", "BM_LuaCallsOnly/"));
    std::printf("ratio (object field / empty C __index and __newindex on a userdata): %.2f\n",
                ratio("BM_ObjectIntField/", "BM_EmptyMetamethods/"));
    std::printf("  (the empty metamethods themselves / plain table field: %.2f; the calls-only metamethods / the\n"
                "   empty ones: %.2f)\n",
                ratio("BM_EmptyMetamethods/", "BM_PlainTableField/"),
                ratio("BM_LuaCallsOnly/", "BM_EmptyMetamethods/"));
    std::printf("baselines: the same Lua loop over a plain table's field, over a userdata whose C metamethods only\n"
                "  push or keep one integer, and over one whose metamethods make only the Lua API calls that check\n"
                "  the handle, the key and the written value\n");
    std::printf("ratio (the same from C++ / plain Lua table field): %.2f\n",
                ratio("BM_DataModelIntField/", "BM_PlainTableField/"));
    return 0;
}
