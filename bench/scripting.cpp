// An integer field of a game object read and written from Lua one million
// times, against the same loop over a field of a plain Lua table; prints the
// ratio.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "data/table.h"
#include "ratioreporter.h"
#include "script/brnLua.h"

namespace {

const char* kLoops =
    "function objectLoop(o) for i = 1, 1000000 do o.Int = o.Int + 1 end end\n"
    "function tableLoop(t) for i = 1, 1000000 do t.Int = t.Int + 1 end end\n"
    "plain = {Int = 0}\n";

struct Fixture {
    TBrennacGame game;
    Fixture() {
        wxLog::SetLogLevel(wxLOG_Error);
        TBrnObjRef value = game.CreateObject(eValues, TBrnObjRef(), -1, true);
        value.SetName(TCharHolder("Counter"));
        InitObjectAccess(&game);
        InitLua(&game, wxString(), wxString(), wxString());
        luaL_dostring(L, kLoops);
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
BENCHMARK(BM_ObjectIntField)->Unit(benchmark::kMillisecond);

void BM_PlainTableField(benchmark::State& state) { runLoop(state, "tableLoop", "plain"); }
BENCHMARK(BM_PlainTableField)->Unit(benchmark::kMillisecond);

// The data model's share: the same million reads and writes from C++.
void BM_DataModelIntField(benchmark::State& state) {
    TTable* values = nullptr;
    TBrennacObject* counter = nullptr;
    fixture().game.GetTable(eValues, &values);
    values->GetObjectAtPosition(&counter, 0);
    constexpr int kValueInt = 328;
    for (auto _ : state)
        for (int i = 0; i < 1000000; ++i)
            counter->SetValue(kValueInt, counter->GetInt(kValueInt) + 1, eSendChanged);
}
BENCHMARK(BM_DataModelIntField)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio (object field / plain Lua table field), 1,000,000 reads and writes: %.2f (goal: at most 3)\n",
                reporter.Ratio("BM_ObjectIntField", "BM_PlainTableField"));
    std::printf("ratio (the same from C++ / plain Lua table field): %.2f\n",
                reporter.Ratio("BM_DataModelIntField", "BM_PlainTableField"));
    benchmark::Shutdown();
    return 0;
}
