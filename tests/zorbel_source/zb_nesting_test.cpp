// Sources nested or chained far deeper than people write: the compile fails
// with "nesting too deep" on the line where the nest starts, and no pass walks
// such a tree on the stack. Sources just within the limit go through every
// pass, and the freeing of their nodes, without exhausting the stack.

#include <gtest/gtest.h>

#include <string>

#include "zbSource.h"
#include "zorbel/ZorbelSyntax.h"

using namespace zbtest;

namespace {

std::string repeat(const std::string& unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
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
    {"lambda blocks",
     [](size_t n) { return "var f = " + repeat("() => { return ", n) + "1" + repeat("; }", n) + ";"; }, 120},
    {"array literals", [](size_t n) { return "var v = " + std::string(n, '[') + "1" + std::string(n, ']') + ";"; },
     60},
};

bool HasNestingError(const Source& s) {
  for (const TError& e : s.parseStack.messages)
    if (e.message == "nesting too deep") return true;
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
