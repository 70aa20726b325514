#pragma once
// Test helper: compiles source text through the pipeline and keeps the
// definitions until the end of the test.

#include <string>

#include "base/wxlog.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbStatements.h"

namespace zbtest {

struct Source {
    VariablesStack parseStack;
    CompileResult result;
    std::string text;

    explicit Source(std::string t) : text(std::move(t)) {
        ZbRegisterStandInRuntime();
        result = CompileResult::LoadCode(text, parseStack);
    }
    ~Source() { result.DeleteDefinitions(); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool Compile() { return result.CompileCode(text); }
    ClassDef* Class(size_t i) const { return i < result.classes.size() ? result.classes[i] : nullptr; }
    // The report lines joined by blank-line-free "\n--\n".
    std::string Report() const {
        std::string out;
        for (const std::string& r : result.report) {
            if (!out.empty())
                out += "\n--\n";
            out += r;
        }
        return out;
    }
};

// Keeps the messages of a test's sources out of the log (for sources that
// make many, or long, ones).
struct QuietLog {
    int level = wxLog::loglevel;
    QuietLog() { wxLog::SetLogLevel(wxLOG_Warning); }
    ~QuietLog() { wxLog::SetLogLevel(level); }
};

// The body of the first method of the first class, for statements written
// inside "class T { void F() { ... } }".
struct Body {
    Source src;
    explicit Body(const std::string& statements) : src("class T { void F() { " + statements + " } }") {}
    BlockNode* Block() const {
        ClassDef* c = src.Class(0);
        return c && !c->methods.empty() ? c->methods[0]->body : nullptr;
    }
    INode* Stat(size_t i = 0) const {
        BlockNode* b = Block();
        return b && i < b->statements.size() ? b->statements[i] : nullptr;
    }
    std::string Code() const { return Block() ? Block()->ToCode(0) : "<no body>"; }
};

}  // namespace zbtest
