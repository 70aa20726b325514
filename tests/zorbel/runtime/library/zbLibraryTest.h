#pragma once
// The runtime started over an empty game with LoadZorbel, and scripts
// compiled and run against it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/schema/brennacgame.h"
#include "testutil/capturedlog.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"

namespace zblib {

// The game whose schema the classes come from; started once per process.
inline TBrennacGame& Game() {
    static TBrennacGame* game = [] {
        auto* g = new TBrennacGame();
        ZbStartRuntime(g);
        return g;
    }();
    return *game;
}

inline ClassDef* Class(const char* name) {
    Game();
    ClassDef* c = nullptr;
    bpInternalClasses().get(TypeLookup(name), &c);
    return c;
}

struct Run {
    bool compiled = false;
    bool trapped = false;
    std::string report;  // compile messages
    std::string log;     // what the run logged
    int64_t result = 0;
};

// Compiles a source; null when it does not compile (the messages go to
// `report`). The definitions stay: generated code may refer to them.
inline CompileResult* CompileKept(const std::string& source, std::string& report) {
    Game();
    std::string text = source;
    VariablesStack stack;
    // Kept for the whole process, and reachable to the end (past static
    // destructors), so not a leak.
    static auto* kept = new std::vector<CompileResult*>();
    auto* result = new CompileResult(CompileResult::LoadCode(text, stack));
    kept->push_back(result);
    const bool compiled = stack.messages.empty() && result->CompileCode(text);
    for (const std::string& line : result->report)
        report += line + "\n";
    return compiled ? result : nullptr;
}

inline ClassDef* CompiledClass(CompileResult* result, const char* name) {
    for (ClassDef* c : result ? result->classes : std::vector<ClassDef*>())
        if (c && TypeName(c->name) == std::string(name))
            return c;
    return nullptr;
}

inline FunctionDef* CompiledMethod(CompileResult* result, const char* cls, const char* name) {
    if (ClassDef* c = CompiledClass(result, cls))
        for (FunctionDef* f : c->methods)
            if (TypeName(f->name) == std::string(name))
                return f;
    return nullptr;
}

// Compiles a source whose class P has a static Main() and runs it under the
// trap.
inline Run Execute(const std::string& source) {
    Run run;
    CompileResult* result = CompileKept(source, run.report);
    run.compiled = result != nullptr;
    if (!run.compiled)
        return run;
    FunctionDef* main = CompiledMethod(result, "P", "Main");
    if (!main || !main->entry) {
        run.compiled = false;
        run.report += "no Main\n";
        return run;
    }
    CapturedLog log;
    run.result = static_cast<int64_t>(reinterpret_cast<intptr_t>(ZBCall(main)));
    run.log = log.Text();
    run.trapped = run.log.find("fail") != std::string::npos;
    return run;
}

// Runs each row's body as the Main of class P: every one compiles, runs
// without a failure and returns 1 when its checks hold.
template <class Row, size_t N>
void ExpectMainsReturnOne(const Row (&rows)[N]) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Run run = Execute(std::string("class P { static int Main() { ") + r.body + " } }");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
    }
}

}  // namespace zblib
