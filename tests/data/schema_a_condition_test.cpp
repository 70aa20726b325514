// Evaluation, setting, random draws and listings of conditions and values.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "data/schema/condition.h"
#include "data/schema/objectpath.h"
#include "data/schema_a_util.h"

namespace {

using sa::SchemaATest;

// Operand of an expression: a condition, a value, or a script snippet.
struct Operand {
    TBrnObjRef object;  // empty for a script operand
    // Flips the result of a condition operand before it is combined. A value operand ignores it.
    bool negate = false;
    // Read according to the operand: source code for a script, an operator character followed by a
    // number for a value such as "3;5". Null stands for no setting.
    const char* setting = nullptr;
};

class ConditionTest : public SchemaATest {
protected:
    // A new condition already is a variable, so storing the value is enough to fix what IsTrue
    // returns.
    TTCondition Variable(bool value, const char* name = "var") {
        TTCondition c(Named(eConditions, name));
        c.SetValue(TTCondition::ConditionValue, value, eSendNever);
        return c;
    }
    TBrnObjRef Value(int x, const char* name = "val") {
        TBrnObjRef v = Named(eValues, name);
        v.SetValue(TTValue::ValueInt, x, eSendNever);
        return v;
    }
    TTCondition Expression(int op, bool negate, const std::vector<Operand>& operands, const char* name = "expr") {
        TTCondition c(Named(eConditions, name));
        SetOperands(c, op, negate, operands);
        return c;
    }
    // Turns an existing condition into an expression, or gives an expression new operands. Tests
    // that build cycles need this separate step, because both conditions must exist before one can
    // point to the other.
    void SetOperands(TTCondition& c, int op, bool negate, const std::vector<Operand>& operands) {
        c.SetValue(TTCondition::ConditionIsVariable, false, eSendNever);
        c.SetValue(TTCondition::ConditionOperator, op, eSendNever);
        c.SetValue(TTCondition::ConditionReturnNegate, negate, eSendNever);
        // Three parallel lists: entry i of the operands, the negations and the settings belong
        // together.
        TBList list;
        std::vector<bool> negations;
        std::vector<TCharHolder> settings;
        for (const Operand& o : operands) {
            // An empty object is stored as an empty entry and not skipped, otherwise the negations
            // and settings behind it would shift to the wrong operand.
            list.push_back(o.object, true);
            negations.push_back(o.negate);
            settings.emplace_back(o.setting);
        }
        c.SetValue(TTCondition::ConditionConditions, list, false);
        c.SetValue(TTCondition::ConditionConditionsNegate, negations, eSendNever);
        c.SetValue(TTCondition::ConditionSettings, settings, eSendNever);
    }
};

// The script layer's stand-in: "true" and "false" give booleans, "fail"
// gives nothing, anything else a value of another type.
std::vector<std::string> fakeLuaChunks;
// Returns whether the snippet gave a boolean and leaves result untouched if not. "fail" and
// "return 5" therefore look the same to the caller.
bool fakeLua(const char* code, const char* chunk, bool& result) {
    // Recorded before the code is looked at, so that failing snippets are counted as run too.
    fakeLuaChunks.emplace_back(chunk);
    if (std::strcmp(code, "true") == 0 || std::strcmp(code, "false") == 0) {
        result = code[0] == 't';
        return true;
    }
    return false;
}

// An empty handle counts as true, so a missing condition blocks nothing, whereas a newly created
// condition is false until its value is set.
TEST_F(ConditionTest, NewConditionIsAFalseVariableAndEmptyHandleIsTrue) {
    TTCondition c(Create(eConditions));
    EXPECT_FALSE(c.IsTrue());
    EXPECT_TRUE(TTCondition().IsTrue());
    // A variable ignores the negation flag.
    c.SetValue(TTCondition::ConditionReturnNegate, true, eSendNever);
    // Had the flag been applied, the stored false would come out as true here.
    EXPECT_FALSE(c.IsTrue());
    c.SetValue(TTCondition::ConditionValue, true, eSendNever);
    EXPECT_TRUE(c.IsTrue());
}

// Operator 1 is "or" and 0 is "and". With two operands, any other number in these cases gives
// false, which the condition's own negation turns into true. A single operand decides alone, even
// under operator 7, and no operands at all count as false before negation.
TEST_F(ConditionTest, OperatorsCombineTheOperands) {
    struct Case {
        const char* what;
        int op;
        bool negate;
        std::vector<bool> values;
        // May be shorter than values. Operands without an entry are not negated.
        std::vector<bool> negations;
        bool expected;
    };
    const Case cases[] = {
        {"no operands", 0, false, {}, {}, false},
        {"no operands negated", 0, true, {}, {}, true},
        {"one operand ignores the operator", 7, false, {true}, {}, true},
        {"or", 1, false, {false, false, true}, {}, true},
        {"or all false", 1, false, {false, false}, {}, false},
        {"and", 0, false, {true, true, false}, {}, false},
        {"and all true", 0, false, {true, true, true}, {}, true},
        {"unknown operator", 2, false, {true, true}, {}, false},
        {"unknown operator negated", 2, true, {true, true}, {}, true},
        {"and negated", 0, true, {true, true}, {}, false},
        {"operand negation", 0, false, {true, false}, {false, true}, true},
        {"negation list shorter than operands", 0, false, {true, false}, {true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Operand> operands;
        for (size_t i = 0; i < c.values.size(); ++i)
            operands.push_back({Variable(c.values[i]), i < c.negations.size() && c.negations[i], nullptr});
        TTCondition e = Expression(c.op, c.negate, operands);
        // SetOperands has filled the negation list up to one entry per operand. Writing the short
        // list back makes the evaluation meet a list that ends early. For {true, false} with
        // {true} the first operand becomes false, the second stays false, and "and" gives false.
        if (c.negations.size() < c.values.size()) {
            std::vector<bool> negations = c.negations;
            e.SetValue(TTCondition::ConditionConditionsNegate, negations, eSendNever);
        }
        EXPECT_EQ(e.IsTrue(), c.expected);
    }
}

// The first character of the setting picks the comparison and the number starts at the third, so
// "0|5" works like "0;5". "4;5" accepts 5 and rejects 4, while "5;5" accepts 6 and rejects 5.
// Without a number part, as with null, "" or "3", the value is compared with 0. An unknown
// operator such as "x" or "9" gives true.
TEST_F(ConditionTest, ValueOperandsCompareTheirInteger) {
    struct Case {
        int x;
        const char* setting;
        bool expected;
    };
    const Case cases[] = {
        {0, nullptr, true},
        {1, nullptr, false},
        {0, "", true},
        {0, "3", true},
        {2, "3", false},
        {4, "3;5", true},
        {5, "3;5", false},
        {5, "0;5", true},
        {4, "0;5", false},
        {4, "1;5", true},
        {5, "1;5", false},
        {5, "2;5", true},
        {6, "2;5", false},
        {5, "4;5", true},
        {4, "4;5", false},
        {6, "5;5", true},
        {5, "5;5", false},
        {-3, "0;-3", true},
        {-4, "3;-3", true},
        {9, "x;5", true},
        {9, "9;5", true},
        {5, "0|5", true},
        {0, "0;", true},
        {0, "0;-", true},
        // Every character after the sign counts as a digit: "1a" is 1*10 + ('a' - '0').
        {59, "0;1a", true},
        // A long operand wraps instead of overflowing.
        {0, "0;99999999999999999999", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << (c.setting ? c.setting : "(none)"));
        // With a single operand the operator plays no part, so the result is the comparison
        // itself.
        TTCondition e = Expression(0, false, {{Value(c.x), false, c.setting}});
        EXPECT_EQ(e.IsTrue(), c.expected);
        // The operand's negation flag does not apply to values.
        SetOperands(e, 0, false, {{Value(c.x), true, c.setting}});
        EXPECT_EQ(e.IsTrue(), c.expected);
    }
}

// Snippets that give no boolean are logged and dropped before the operands are combined. {"true",
// "return 5"} is thus an "and" over one true operand and stays true, while {"fail", "fail"} leaves
// no operands and is false.
TEST_F(ConditionTest, ScriptOperandsGoThroughTheHook) {
    brnSchemaHooks().luaDoStringBoolean = fakeLua;
    struct Case {
        const char* what;
        int op;
        std::vector<const char*> scripts;  // null: empty entry without setting
        bool expected;
        // Number of log messages expected for the case, one per dropped snippet. An entry without
        // setting is skipped silently.
        int errors;
    };
    const Case cases[] = {
        {"true", 0, {"true"}, true, 0},
        {"false", 0, {"false"}, false, 0},
        {"and", 0, {"true", "false"}, false, 0},
        {"or", 1, {"false", "true"}, true, 0},
        {"not a boolean is left out", 0, {"true", "return 5"}, true, 1},
        {"failure is left out", 0, {"fail", "fail"}, false, 2},
        {"entry without setting adds nothing", 0, {nullptr, "true"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture per case, so the counts below start at zero.
        sa::LogCapture log;
        std::vector<Operand> operands;
        for (const char* s : c.scripts)
            operands.push_back({TBrnObjRef(), false, s});
        // The list is global and would still hold the chunks of the case before.
        fakeLuaChunks.clear();
        const TTCondition expression = Expression(c.op, false, operands);
        EXPECT_EQ(expression.IsTrue(), c.expected);
        // Each snippet runs under the name of its place in the condition.
        std::vector<std::string> chunks;
        // i counts the empty entries as well, so in {nullptr, "true"} the snippet is named after
        // its real second place and not after its rank among the snippets.
        for (size_t i = 0; i < c.scripts.size(); ++i)
            if (c.scripts[i])
                chunks.push_back(ConditionChunkName(expression, i));
        EXPECT_EQ(fakeLuaChunks, chunks);
        if (&c == &cases[0]) {
            // Pins the literal format once. The number in the name starts at 1, for index 0.
            EXPECT_EQ(fakeLuaChunks, std::vector<std::string>{"Conditions[expr] setting 1"});
        }
        EXPECT_EQ(log.count("must return a boolean"), c.errors);
        if (c.errors) {
            EXPECT_TRUE(log.contains("Action part '"));
        }
    }
    // Without a script layer every snippet fails.
    brnSchemaHooks().luaDoStringBoolean = nullptr;
    sa::LogCapture log;
    EXPECT_FALSE(Expression(0, false, {{TBrnObjRef(), false, "true"}}).IsTrue());
    EXPECT_TRUE(log.contains("Action part 'true' must return a boolean"));
}

// inner is an "or" of false and the comparison of 2 by "3;5", which is true. outer combines that
// with a true snippet and a text, and the text has no say, so outer is true.
TEST_F(ConditionTest, MixedOperandsAndOtherTables) {
    brnSchemaHooks().luaDoStringBoolean = fakeLua;
    TTCondition inner = Expression(1, false, {{Variable(false)}, {Value(2), false, "3;5"}}, "inner");
    TTCondition outer = Expression(0, false, {{inner}, {TBrnObjRef(), false, "true"}, {Named(eTexts, "t")}}, "outer");
    EXPECT_TRUE(outer.IsTrue());
    // Negating inner makes the first operand false, and "and" gives false.
    SetOperands(outer, 0, false, {{inner, true}, {TBrnObjRef(), false, "true"}});
    EXPECT_FALSE(outer.IsTrue());
    // An operand of another table adds nothing.
    SetOperands(outer, 0, true, {{Named(eScripts, "s")}});
    // The script object contributes no result, so the expression counts as empty: false, then
    // negated to true.
    EXPECT_TRUE(outer.IsTrue());
}

TEST_F(ConditionTest, CycleIsFalseWithOneWarning) {
    TTCondition a(Named(eConditions, "A"));
    TTCondition b(Named(eConditions, "B"));
    SetOperands(a, 0, false, {{b}});
    SetOperands(b, 0, false, {{a}});
    sa::LogCapture log;
    // B sees A again: B's operand is false, so B is false and A (its only operand B) is false.
    EXPECT_FALSE(a.IsTrue());
    // The chain runs from the condition that was asked to the one met again, so A stands at both
    // ends.
    const std::string chain = "'A' (id: " + std::to_string(a.GetId().nr) +
                              ") - 'B' (id: " + std::to_string(b.GetId().nr) +
                              ") - 'A' (id: " + std::to_string(a.GetId().nr) + ")";
    EXPECT_EQ(log.count("which has a cyclic reference"), 1);
    EXPECT_TRUE(log.contains("Tried to evaluate condition 'A' (id: " + std::to_string(a.GetId().nr) +
                             ") which has a cyclic reference: " + chain))
        << log.text();

    // A's result then follows its own operator and negations.
    SetOperands(b, 0, false, {{a, true}});
    // Traced: A asks B, B meets A again and takes false, its negation makes that true, so B is
    // true and A with it.
    EXPECT_TRUE(a.IsTrue());
    SetOperands(a, 0, true, {{b}});
    // B is still true, as its operand keeps its negation. The negation of A's own result now makes
    // A false.
    EXPECT_FALSE(a.IsTrue());

    // A condition that is its own operand.
    TTCondition self(Named(eConditions, "Self"));
    // The inner meeting with itself gives false, but the "or" still has the true variable. A cycle
    // spoils just the operand, not the whole expression.
    SetOperands(self, 1, false, {{self}, {Variable(true)}});
    EXPECT_TRUE(self.IsTrue());

    // Warnings are left out below the warning level.
    wxLog::loglevel = 0;
    sa::LogCapture quiet;
    // Restores the plain cycle, because the steps above left negations in both conditions.
    SetOperands(a, 0, false, {{b}});
    SetOperands(b, 0, false, {{a}});
    EXPECT_FALSE(a.IsTrue());
    EXPECT_FALSE(quiet.contains("cyclic"));
}

// shared is reached three times and left twice, but none of them is its own ancestor. Detection
// must look at the current path: a record of every condition seen would take the second visit for
// a cycle and make top false.
TEST_F(ConditionTest, SharedOperandIsNoCycle) {
    TTCondition shared = Variable(true, "shared");
    TTCondition left = Expression(0, false, {{shared}}, "left");
    TTCondition right = Expression(0, false, {{shared}}, "right");
    TTCondition top = Expression(0, false, {{left}, {right}, {left}}, "top");
    sa::LogCapture log;
    EXPECT_TRUE(top.IsTrue());
    EXPECT_FALSE(log.contains("cyclic"));
}

TEST_F(ConditionTest, VeryDeepNestingIsCutOff) {
    // A chain deeper than the bound ends in a true variable; the bound makes
    // the deepest reachable operand false instead of exhausting the stack.
    TTCondition leaf = Variable(true, "leaf");
    TTCondition next = leaf;
    // Each link has one operand and passes its result on unchanged. The false from the cut-off
    // therefore climbs to the top, although the leaf is true.
    for (int i = 0; i < TTCondition::kMaxEvaluationDepth + 5; ++i)
        next = Expression(0, false, {{next}}, "link");
    sa::LogCapture log;
    EXPECT_FALSE(next.IsTrue());
    EXPECT_TRUE(log.contains("levels deep"));
    // A chain within the bound is evaluated in full.
    TTCondition shallow = leaf;
    for (int i = 0; i < 50; ++i)
        shallow = Expression(0, false, {{shallow}}, "short");
    EXPECT_TRUE(shallow.IsTrue());
}

// SetTo reports whether the stored value changed, and the handler is called in the same cases.
// Setting true twice gives true, then false, with one call in total. An expression or an empty
// handle refuses and stores nothing.
TEST_F(ConditionTest, SetToChangesOnlyVariables) {
    TTCondition c(Create(eConditions));
    sa::TCountingHandler handler;
    c.RegisterEventHandler(&handler, false);
    EXPECT_TRUE(c.SetTo(true));
    EXPECT_TRUE(c.GetBool(TTCondition::ConditionValue));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_FALSE(c.SetTo(true));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_TRUE(c.SetTo(false));
    EXPECT_EQ(handler.calls, 2);
    // The handler lives on the stack of this test and the condition in the database of the
    // fixture, which lasts longer, so the registration must end here.
    c.UnRegisterEventHandler(&handler);

    TTCondition e = Expression(0, false, {});
    EXPECT_FALSE(e.SetTo(true));
    EXPECT_FALSE(e.GetBool(TTCondition::ConditionValue));
    EXPECT_FALSE(TTCondition().SetTo(true));
}

// Both bounds belong to the range, and a draw writes the integer and the float field.
TEST_F(ConditionTest, RandomValuesStayInTheirRange) {
    TTValue v(Create(eValues));
    for (int i = 0; i < 50; ++i) {
        v.SetRandomValue(3, 3);
        EXPECT_EQ(v.GetInt(TTValue::ValueInt), 3);
        EXPECT_FLOAT_EQ(v.GetFloat(TTValue::ValueFloat), 3.0f);
    }
    // Index 0 stays unused so that a drawn number is its own index. With even draws, the chance
    // that 600 of them miss a given number from 1 to 6 is (5/6)^600, far below anything a test run
    // would meet.
    std::vector<bool> seen(7, false);
    for (int i = 0; i < 600; ++i) {
        v.SetRandomValue(1, 6);
        const int x = v.GetInt(TTValue::ValueInt);
        // These two must stop the test, since x is used as an index right after.
        ASSERT_GE(x, 1);
        ASSERT_LE(x, 6);
        seen[static_cast<size_t>(x)] = true;
    }
    for (int x = 1; x <= 6; ++x)
        EXPECT_TRUE(seen[static_cast<size_t>(x)]) << x;
    for (int i = 0; i < 50; ++i) {
        // The span of the whole int range does not fit an int. Any result is valid here, so it is
        // not checked, and the next draw overwrites it.
        v.SetRandomValue(INT_MIN, INT_MAX);
        v.SetRandomValue(-10, -5);
        EXPECT_GE(v.GetInt(TTValue::ValueInt), -10);
        EXPECT_LE(v.GetInt(TTValue::ValueInt), -5);
    }
    // min = max + 1 gives a span of 1.
    v.SetRandomValue(5, 4);
    EXPECT_EQ(v.GetInt(TTValue::ValueInt), 5);
    TTValue().SetRandomValue(1, 2);  // an empty handle is left alone
}

// With an empty database each listing gives one line saying so, and both append to the vector they
// are given. Otherwise a heading comes first, then one line per object.
TEST_F(ConditionTest, ListingsSortByName) {
    std::vector<wxString> lines;
    TTCondition::PrintConditions(lines, db);
    TTValue::PrintValues(lines, db);
    EXPECT_EQ(lines, (std::vector<wxString>{L"This Game Has No Conditions", L"This Game Has No Values"}));

    TTCondition b = Variable(true, "b");
    TTCondition a = Variable(false, "a");
    TTCondition e = Expression(1, false, {{b}}, "B");  // IsTrue would be true; the stored value is listed
    TBrnObjRef v2 = Value(-7, "z");
    TBrnObjRef v1 = Value(12, "m");
    lines.clear();
    TTCondition::PrintConditions(lines, db);
    const auto line = [](const char* fmt, const TBrnObjRef& o, const char* value) {
        return wxString::Format(wxString(fmt), o.GetName().c_str(), o.GetId().nr, wxString(value));
    };
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], wxString(L"All Conditions:"));
    // "B" comes before "a" and "b", so the order follows character codes (66, 97, 98) and ignores
    // neither case nor creation order reversed here.
    EXPECT_EQ(lines[1], line("Condition: \"%s\" (Id: %d), Value: %s", e, "False"));
    EXPECT_EQ(lines[2], line("Condition: \"%s\" (Id: %d), Value: %s", a, "False"));
    EXPECT_EQ(lines[3], line("Condition: \"%s\" (Id: %d), Value: %s", b, "True"));

    lines.clear();
    TTValue::PrintValues(lines, db);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], wxString(L"All Values:"));
    EXPECT_EQ(lines[1], wxString::Format(L"Value: \"m\" (Id: %d), Value: 12", v1.GetId().nr));
    EXPECT_EQ(lines[2], wxString::Format(L"Value: \"z\" (Id: %d), Value: -7", v2.GetId().nr));
}

}  // namespace
