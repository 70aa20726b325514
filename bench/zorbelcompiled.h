// The typed-script benchmarks that run their classes over the full runtime
// (the built-in classes and modules, as the player starts them) compile
// their source the same way.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "data/schema/brennacgame.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"

namespace zbbench {

// Starts the runtime, compiles source and hands every method of its classes
// to each; false (with the compiler's report on stderr) when it does not
// compile. The compiled code stays for the rest of the program.
inline bool CompileOverRuntime(const char* source, const std::function<void(ClassDef*, FunctionDef*)>& each) {
    ZbStartRuntime(new TBrennacGame());
    std::string text = source;
    VariablesStack stack;
    auto* result = new CompileResult(CompileResult::LoadCode(text, stack));
    if (!stack.messages.empty() || !result->CompileCode(text)) {
        for (const std::string& line : result->report)
            std::fprintf(stderr, "%s\n", line.c_str());
        return false;
    }
    for (ClassDef* k : result->classes)
        if (k)
            for (FunctionDef* f : k->methods)
                each(k, f);
    return true;
}

}  // namespace zbbench
