// Sources nested or chained far deeper than people write: the compile fails
// with "nesting too deep" on the line where the nest starts, and no pass walks
// such a tree on the stack. Sources just within the limit go through every
// pass, and the freeing of their nodes, without exhausting the stack.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "zbSource.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/zbClass.h"

using namespace zbtest;

namespace {

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

// The statements on line 3 of a class that has what they refer to.
std::string inMethod(const std::string& statements) {
    return "class T { T b; int[] a; void G() { }\n"
           "void F() {\n" +
           statements + "\n} }";
}

struct Shape {
    const char* name;
    std::string (*make)(size_t n);
    // A count within every limit, that of the parser's stack use included (in
    // every build: the address sanitizer's frames are large).
    size_t within;
};

const size_t kChain = kZorbelMaxTreeDepth - 30;

const Shape kShapes[] = {
    {"+ chain", [](size_t n) { return "int x = 1" + repeat(" + 1", n) + ";"; }, kChain},
    {"&& chain", [](size_t n) { return "bool x = true" + repeat(" && true", n) + ";"; }, kChain},
    {"assignment of a chain", [](size_t n) { return "int y = 0; y = " + repeat("y - ", n) + "1;"; }, kChain},
    {"parentheses", [](size_t n) { return "int x = " + std::string(n, '(') + "1" + std::string(n, ')') + ";"; }, 120},
    {"calls", [](size_t n) { return "G" + repeat("()", n) + ";"; }, kChain},
    {"members", [](size_t n) { return "var x = this" + repeat(".b", n) + ";"; }, kChain},
    {"indexes", [](size_t n) { return "var x = a" + repeat("[0]", n) + ";"; }, kChain},
    {"is chain", [](size_t n) { return "bool x = this" + repeat(" is T", n) + ";"; }, kChain},
    {"ternaries", [](size_t n) { return "int x = " + repeat("true ? 1 : ", n) + "2;"; }, kChain},
    {"negations", [](size_t n) { return "int x = " + repeat("- ", n) + "1;"; }, 200},
    {"nots", [](size_t n) { return "bool x = " + std::string(n, '!') + "true;"; }, 200},
    {"blocks of ifs", [](size_t n) { return repeat("if true { ", n) + repeat("}", n); }, 120},
    {"else if chain", [](size_t n) { return "int i = 0; if i == 0 { }" + repeat(" else if i == 1 { i = 2; }", n); },
     kChain},
    {"lambdas", [](size_t n) { return "var f = " + repeat("x => ", n) + "1;"; }, 150},
    {"lambda blocks", [](size_t n) { return "var f = " + repeat("() => { return ", n) + "1" + repeat("; }", n) + ";"; },
     120},
    {"array literals", [](size_t n) { return "var v = " + std::string(n, '[') + "1" + std::string(n, ']') + ";"; }, 60},
};

bool HasNestingError(const Source& s) {
    for (const TError& e : s.parseStack.messages)
        if (e.message == "nesting too deep")
            return true;
    return false;
}

}  // namespace

TEST(ZbNesting, DeepSourcesFailWithALineNumber) {
    QuietLog quiet;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Source s(inMethod(shape.make(20000)));
        ASSERT_EQ(s.parseStack.messages.size(), 1u) << s.Report();
        EXPECT_EQ(s.parseStack.messages[0].message, "nesting too deep");
        EXPECT_EQ(s.parseStack.messages[0].isError, 1);
        EXPECT_EQ(s.Report().rfind("line 3: nesting too deep:\n", 0), 0u) << s.Report().substr(0, 80);
        EXPECT_TRUE(s.result.classes.empty());
    }
}

// The size of chain an untrusted script may hold within the source limit.
TEST(ZbNesting, ChainOfTwoHundredThousandTerms) {
    QuietLog quiet;
    Source s(inMethod("int x = 1" + repeat("+1", 200000) + ";"));
    ASSERT_EQ(s.parseStack.messages.size(), 1u);
    EXPECT_EQ(s.Report().rfind("line 3: nesting too deep:\n", 0), 0u);
}

TEST(ZbNesting, SourcesWithinTheLimitCompile) {
    QuietLog quiet;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Source s(inMethod(shape.make(shape.within)));
        EXPECT_FALSE(HasNestingError(s)) << s.Report().substr(0, 200);
        // Analysis and the freeing of the nodes run on the deep tree; what the
        // analysis says of the (partly ill-typed) code does not matter here.
        s.Compile();
    }
    // A plain chain this long is clean code.
    Source clean(inMethod("int x = 1" + repeat(" + 1", kChain) + ";"));
    EXPECT_TRUE(clean.Compile()) << clean.Report().substr(0, 200);
}

// Chains of declarations: each class's declaration pass runs the passes of
// the classes it needs inside its own, and walks of base chains recurse.
namespace {

std::string numbered(size_t n, const std::function<std::string(size_t)>& line) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += line(i) + "\n";
    return out;
}

constexpr size_t kSmallStack = 1024 * 1024;

struct DeclarationShape {
    const char* name;
    std::function<std::string(size_t)> make;
    // A length whose passes overflowed kSmallStack before chains were limited.
    size_t overflowed;
};

// One name for every shape: script names are interned for good, in a table of
// limited size.
std::string N(size_t i) { return "N" + std::to_string(i); }

const DeclarationShape kDeclarationShapes[] = {
    {"base chain",
     [](size_t n) {
         return "class N0 { }\n" + numbered(n, [](size_t i) { return "class " + N(i + 1) + " : " + N(i) + " { }"; });
     },
     10000},
    {"base chain, derived first",
     [](size_t n) {
         return numbered(n, [n](size_t i) { return "class " + N(n - i) + " : " + N(n - i - 1) + " { }"; }) +
                "class N0 { }";
     },
     5000},
    {"base chain, from both ends",
     [](size_t n) {
         // The upper half, derived first, rests on the lower half's top.
         const size_t half = n / 2;
         return "class N0 { }\n" +
                numbered(half, [](size_t i) { return "class " + N(i + 1) + " : " + N(i) + " { }"; }) +
                numbered(n - half, [n](size_t i) { return "class " + N(n - i) + " : " + N(n - i - 1) + " { }"; });
     },
     10000},
    {"struct by-value chain",
     [](size_t n) {
         return numbered(n, [](size_t i) { return "struct " + N(i) + " { " + N(i + 1) + " a; }"; }) + "struct " + N(n) +
                " { int a; }";
     },
     5000},
    {"parameter chain",
     [](size_t n) {
         return numbered(n, [](size_t i) { return "class " + N(i) + " { void F(" + N(i + 1) + " c) { } }"; }) +
                "class " + N(n) + " { }";
     },
     5000},
    {"classes and structs",
     [](size_t n) {
         return numbered(n / 2,
                         [](size_t i) {
                             return "class " + N(2 * i) + " { " + N(2 * i + 1) + " d; }\nstruct " + N(2 * i + 1) +
                                    " { " + N(2 * i + 2) + " c; }";
                         }) +
                "class " + N(n / 2 * 2) + " { }";
     },
     5000},
};

// Runs `f` on a thread with a stack of `bytes`, the stack the chain limit is
// sized for: a pass that recursed once per declaration would overflow it long
// before the chains below end.
void OnSmallStack(size_t bytes, const std::function<void()>& f) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(ZbNesting, LongDeclarationChainsFailOnAClassLine) {
    QuietLog quiet;
    for (const DeclarationShape& shape : kDeclarationShapes) {
        SCOPED_TRACE(shape.name);
        const std::string text = shape.make(shape.overflowed);
        OnSmallStack(kSmallStack, [&] {
            Source s(text);
            ASSERT_TRUE(s.parseStack.messages.empty());
            EXPECT_FALSE(s.Compile());
            ASSERT_EQ(s.result.messages.size(), 1u) << s.Report().substr(0, 300);
            EXPECT_EQ(s.result.messages[0].message, "nesting too deep");
            const std::string& r = s.result.report.at(0);
            const size_t quote = r.find(":\n") + 2;
            EXPECT_EQ(r.rfind("line ", 0), 0u) << r;
            EXPECT_TRUE(r.compare(quote, 6, "class ") == 0 || r.compare(quote, 7, "struct ") == 0) << r;
        });
    }
}

// Each half within the limit, the chain they make beyond it.
TEST(ZbNesting, BaseChainMadeFromBothEndsIsLimited) {
    QuietLog quiet;
    const std::string text = kDeclarationShapes[2].make(2 * kZbMaxClassChain - 100);
    OnSmallStack(kSmallStack, [&] {
        Source s(text);
        EXPECT_FALSE(s.Compile());
        ASSERT_EQ(s.result.messages.size(), 1u) << s.Report().substr(0, 300);
        EXPECT_EQ(s.result.messages[0].message, "nesting too deep");
    });
}

TEST(ZbNesting, DeclarationChainsWithinTheLimitCompile) {
    QuietLog quiet;
    for (const DeclarationShape& shape : kDeclarationShapes) {
        SCOPED_TRACE(shape.name);
        const std::string text = shape.make(kZbMaxClassChain - 10);
        OnSmallStack(kSmallStack, [&] {
            Source s(text);
            EXPECT_TRUE(s.Compile()) << s.Report().substr(0, 300);
        });
    }
}

// Cycles are no chains: a class derived from itself is reported as before,
// and structs holding each other compile as before.
TEST(ZbNesting, DeclarationCyclesKeepTheirOwnOutcome) {
    struct Row {
        const char* text;
        const char* message;  // null: compiles
    };
    const Row rows[] = {
        {"class A : B { }\nclass B : A { }", "class can't be derived from itself"},
        {"class A : A { }", "class can't be derived from itself"},
        {"struct A { B b; }\nstruct B { A a; }", nullptr},
        {"struct A { A a; }", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Source s(row.text);
        EXPECT_EQ(s.Compile(), row.message == nullptr) << s.Report();
        if (!row.message)
            continue;
        ASSERT_EQ(s.result.messages.size(), 1u) << s.Report();
        EXPECT_EQ(s.result.messages[0].message, row.message);
    }
}
