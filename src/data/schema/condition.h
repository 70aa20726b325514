// The Condition table (boolean variables and boolean expressions over other
// conditions, values and script snippets) and the Value table (integer,
// string and float variables, optionally drawn at random).
#pragma once

#include <vector>

#include "data/schema/tabletypes.h"

class TTCondition : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ConditionIsVariable = 193,
        ConditionValue = 194,
        ConditionReturnNegate = 195,
        ConditionCondition1Negate = 196,
        ConditionCondition2Negate = 197,
        ConditionOperator = 198,
        ConditionCondition1 = 199,
        ConditionCondition2 = 200,
        ConditionConditions = 844,
        ConditionConditionsNegate = 845,
        ConditionSettings = 939,
    };

    // Conditions nested deeper than this while one is evaluated are taken as
    // false: game data could otherwise exhaust the stack.
    static constexpr int kMaxEvaluationDepth = 1000;

    TTCondition() = default;
    TTCondition(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // An empty handle is true; a variable yields its value; an expression
    // combines its operands. A condition met again while it is being
    // evaluated is false, with a warning naming the chain.
    bool IsTrue() const;
    bool IsTrue(TBList& visiting) const;
    // Sets a variable condition, notifying on a change; false when the handle
    // is empty, the condition is an expression or the value is already set.
    bool SetTo(bool value);

    // Appends the console listing of all conditions.
    static void PrintConditions(std::vector<wxString>& lines, TBrennac& game);
};

class TTValue : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ValueInt = 328,
        ValueRandom = 345,
        ValueRandomMin = 346,
        ValueRandomMax = 347,
        ValueString = 632,
        ValueCurrent = 376,
        ValueFloat = 805,
    };

    TTValue() = default;
    TTValue(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // ValueInt becomes a random integer from min to max (both included when
    // min <= max), notifying on a change.
    void SetRandomValue(int min, int max);

    // Appends the console listing of all values.
    static void PrintValues(std::vector<wxString>& lines, TBrennac& game);
};
