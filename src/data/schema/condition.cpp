/*
 * Declares the fields of conditions and values, and works out whether a condition holds. A
 * condition is either a variable with a stored truth value or a combination, whose operands are
 * other conditions, values compared with a number, or Lua texts. IsTrue descends through the
 * operands, gathers their results, joins them by the operator and may negate the outcome. The list
 * of conditions being evaluated is handed down the recursion to stop circles and excessive depth.
 * Values hold the number that such comparisons read, and SetRandomValue can draw it.
 */
#include "data/schema/condition.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/wxlog.h"
#include "data/schema/objectpath.h"
#include "data/schema/schemahooks.h"

namespace {
// The two single operand links and their negate flags end at version 187, where the lists that
// IsTrue reads begin. Of all the rows, ConditionValue alone goes into savegames, as the state a
// running game changes.
const TFieldRow kConditionFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTCondition::ConditionIsVariable, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTCondition::ConditionValue, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameBoth, -1, -1},
    {TTCondition::ConditionReturnNegate, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTCondition::ConditionCondition1Negate, TYPE_BOOL, eAnyTable, 1, 187, eSaveGameNo, -1, -1},
    {TTCondition::ConditionCondition2Negate, TYPE_BOOL, eAnyTable, 1, 187, eSaveGameNo, -1, -1},
    {TTCondition::ConditionOperator, TYPE_INT, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTCondition::ConditionCondition1, TYPE_LINK, eAnyTable, 1, 187, eSaveGameNo, -1, -1},
    {TTCondition::ConditionCondition2, TYPE_LINK, eAnyTable, 1, 187, eSaveGameNo, -1, -1},
    {TTCondition::ConditionConditions, TYPE_LINKS, eConditions, 187, -1, eSaveGameNo, -1, -1},
    {TTCondition::ConditionConditionsNegate, TYPE_VBOOL, eAnyTable, 187, -1, eSaveGameNo, -1, -1},
    {TTCondition::ConditionSettings, TYPE_VSTRING, eAnyTable, 205, -1, eSaveGameNo, -1, -1},
};

// In savegames the number lies in ValueCurrent from version 37 to 43 and in ValueInt from 43 on,
// so the two rows meet at that version.
const TFieldRow kValueFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTValue::ValueInt, TYPE_INT, eAnyTable, 1, -1, eSaveGameBoth, 43, -1},
    {TTValue::ValueRandom, TYPE_BOOL, eAnyTable, 25, -1, eSaveGameNo, -1, -1},
    {TTValue::ValueRandomMin, TYPE_INT, eAnyTable, 25, -1, eSaveGameNo, -1, -1},
    {TTValue::ValueRandomMax, TYPE_INT, eAnyTable, 25, -1, eSaveGameNo, -1, -1},
    {TTValue::ValueString, TYPE_STRING, eAnyTable, 100, -1, eSaveGameBoth, 100, -1},
    {TTValue::ValueCurrent, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 37, 43},
    {TTValue::ValueFloat, TYPE_FLOAT, eAnyTable, 184, -1, eSaveGameBoth, 184, -1},
};

// "'name' (id: n)"
wxString describe(const TBrennacObject* condition) {
    return wxString::Format(L"'%s' (id: %d)", condition->GetName().c_str(), condition->GetId().nr);
}

// The comparison of a value operand: the first byte of the setting is the
// operator digit, the second a separator, the rest the decimal operand.
// Without a setting of at least two bytes the value is compared with 0.
bool compareValue(int x, const char* setting) {
    // The setting "2:15" tests x <= 15 and "4:-3" tests x >= -3. An empty setting or a lone "3" is
    // too short and tests x == 0.
    if (!setting || std::strlen(setting) < 2)
        return x == 0;
    const char op = setting[0];
    // At least two bytes are certain here, so this is at worst the terminator. "5:" therefore has
    // the operand 0 and tests x > 0.
    const char* p = setting + 2;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Every further character counts as a digit; unsigned arithmetic keeps a
    // long operand from overflowing.
    uint32_t k = 0;
    // "12" gives 1 and then 1 * 10 + 2 = 12. A letter is not refused: "1a" gives 10 + 49 = 59 in
    // ASCII.
    for (; *p; ++p)
        k = k * 10u + static_cast<uint32_t>(static_cast<unsigned char>(*p) - '0');
    // Negated while still unsigned, where wrapping is defined: 3 becomes 4294967293, which the
    // cast below turns into -3.
    if (negative)
        k = 0u - k;
    const int operand = static_cast<int>(k);
    switch (op) {
    case '0': return x == operand;
    case '1': return x != operand;
    case '2': return x <= operand;
    case '3': return x < operand;
    case '4': return x >= operand;
    case '5': return x > operand;
    // An unknown operator digit lets every value pass.
    default: return true;
    }
}

// Appends the listing lines of one table, sorted by name.
void printTable(std::vector<wxString>& lines, TBrennac& game, int table, const wchar_t* none, const wchar_t* header,
                wxString (*line)(const TBrennacObject*)) {
    // The line parameter is a plain function pointer, so the lambdas handed in must not capture
    // anything. An empty table gives the one line in none, without the header.
    TBList objects;
    game.GetList(table, objects, false);
    if (objects.empty()) {
        lines.emplace_back(none);
        return;
    }
    lines.emplace_back(header);
    std::sort(objects.begin(), objects.end(), cmpName);
    for (const TBrennacObject* o : objects)
        if (o)
            lines.push_back(line(o));
}
}  // namespace

// ---------------------------------------------------------------------------
// TTCondition

TTypeGroup* TTCondition::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 192, eConditions, -1, -1);
}

void TTCondition::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kConditionFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTCondition::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // A new condition starts as a variable, so IsTrue reports its stored value. Operator 0 means
    // that all operands must hold, once it is a combination.
    object->SetValue(ConditionIsVariable, true, eSendChanged);
    object->SetValue(ConditionOperator, 0, eSendChanged);
}

void TTCondition::OnInit(TBrennacObject*) {}

bool TTCondition::IsTrue() const {
    TBList visiting;
    return IsTrue(visiting);
}

bool TTCondition::IsTrue(TBList& visiting) const {
    // An empty handle counts as true, so where no condition is set, nothing is held back.
    if (IsEmpty())
        return true;
    // A variable has no operands to follow, so it is answered before the checks for circles and
    // depth and never enters the visiting list.
    if (GetBool(ConditionIsVariable))
        return GetBool(ConditionValue);

    // The list holds the path from the outermost condition down to this one, not everything seen
    // so far. If A uses B and C, and both use D, then D is evaluated twice without complaint; if A
    // uses B and B uses A, the second A is caught here.
    const TBrennacObject* self = GetObjectPointer();
    if (std::find(visiting.begin(), visiting.end(), self) != visiting.end()) {
        const auto chain = [&visiting, self] {
            wxString chain;
            for (const TBrennacObject* c : visiting)
                if (c)
                    chain += describe(c) + L" - ";
            chain += describe(self);
            return chain;
        };
        BRN_LOG(1, L"Tried to evaluate condition '%s' (id: %d) which has a cyclic reference: %s",
                visiting.front()->GetName().c_str(), visiting.front()->GetId().nr, chain());
        // This is the result of one operand, not of the whole evaluation: a negate flag in the
        // condition above turns it into true. The condition's own ConditionReturnNegate is not
        // applied on this way out.
        return false;
    }
    // The size is the number of conditions still open above this one, so the limit bounds the
    // recursion on the call stack even without a circle.
    if (static_cast<int>(visiting.size()) >= kMaxEvaluationDepth) {
        BRN_LOG(1, L"Condition %s is nested more than %d levels deep; taken as false", describe(self),
                kMaxEvaluationDepth);
        return false;
    }

    // Matched by the pop_back after the loop. No return may be added in between, or the condition
    // would stay on the path and its next use would look like a circle.
    visiting.push_back(GetObjectPointer());
    // The three lists belong together by index: operand i has negate flag i and setting i. The
    // flags and settings may be shorter than the operands, hence the size tests below.
    TBList operands;
    GetLinks(ConditionConditions, eOrderStored, operands);
    std::vector<bool> negate;
    GetBools(ConditionConditionsNegate, negate);
    std::vector<TCharHolder> settings;
    GetStrings(ConditionSettings, settings);

    std::vector<bool> results;
    for (size_t i = 0; i < operands.size(); ++i) {
        const TBrennacObject* operand = operands[static_cast<int>(i)];
        const bool hasSetting = i < settings.size() && settings[i].IsOk();
        // An empty operand with a setting is a Lua text; without one it adds no result at all,
        // which differs from adding false.
        if (!operand || operand->IsEmpty()) {
            if (!hasSetting)
                continue;
            bool value = false;
            // A text that fails or gives no boolean is logged and left out, so the remaining
            // results decide alone.
            if (LuaDoStringBoolean(settings[i].mb_str(), ConditionChunkName(*this, i).c_str(), value))
                results.push_back(value);
            else
                BRN_LOG(0, L"Action part '%s' must return a boolean", settings[i].mb_str());
            continue;
        }
        switch (operand->GetId().table) {
        case eConditions: {
            // The same list is passed on, which lets the nested call see the whole path. The
            // negate flag is read for condition operands only.
            bool value = TTCondition(TBrnObjRef(operand)).IsTrue(visiting);
            if (i < negate.size() && negate[i])
                value = !value;
            results.push_back(value);
            break;
        }
        case eValues:
            results.push_back(
                compareValue(operand->GetInt(TTValue::ValueInt), hasSetting ? settings[i].mb_str() : nullptr));
            break;
        default: break;
        }
    }
    visiting.pop_back();

    // Without any result the combination is false, and a single result stands whatever the
    // operator is. For true and false, operator 0 gives false and operator 1 gives true; with two
    // or more results any other operator gives false.
    bool combined = false;
    if (results.size() == 1) {
        combined = results.front();
    } else if (results.size() >= 2) {
        const int op = GetInt(ConditionOperator);
        if (op == 0)
            combined = std::all_of(results.begin(), results.end(), [](bool b) { return b; });
        else if (op == 1)
            combined = std::any_of(results.begin(), results.end(), [](bool b) { return b; });
    }
    // The negation comes last and covers the case without results too, which then yields true.
    return GetBool(ConditionReturnNegate) ? !combined : combined;
}

bool TTCondition::SetTo(bool value) {
    // A combination cannot be set, as its result is computed. True is returned only for a real
    // change, so setting the value it already has sends no change.
    if (IsEmpty() || !GetBool(ConditionIsVariable) || GetBool(ConditionValue) == value)
        return false;
    SetValue(ConditionValue, value, eSendChanged);
    return true;
}

void TTCondition::PrintConditions(std::vector<wxString>& lines, TBrennac& game) {
    printTable(lines, game, eConditions, L"This Game Has No Conditions", L"All Conditions:",
               [](const TBrennacObject* c) {
                   // Shows the stored ConditionValue; a combination is not evaluated for the
                   // listing.
                   return wxString::Format(L"Condition: \"%s\" (Id: %d), Value: %s", c->GetName().c_str(),
                                           c->GetId().nr, c->GetBool(ConditionValue) ? L"True" : L"False");
               });
}

// ---------------------------------------------------------------------------
// TTValue

TTypeGroup* TTValue::CreateTypeGroup(TBrennac* database) { return new TTypeGroup(database, 327, eValues, 24, -1); }

void TTValue::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kValueFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTValue::OnCreate(TBrennacObject*) {}
void TTValue::OnInit(TBrennacObject*) {}

// Both ends can be drawn. For 1 to 6 the span is 6, r * span lies from 0 to just below 6 and is
// cut to 0 to 5, and adding min gives 1 to 6.
void TTValue::SetRandomValue(int min, int max) {
    if (IsEmpty())
        return;
    // In double precision: the span of two extreme ints does not fit an int.
    double span = static_cast<double>(max) - static_cast<double>(min) + 1.0;
    if (span == 0.0)
        span = 1.0;
    // Dividing by RAND_MAX + 1 keeps r below 1; otherwise the largest draw would give max + 1. The
    // sum is formed in double because RAND_MAX may be the largest int.
    const double r = static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0);
    // The offset needs 64 bits, since the span of the full int range is 4294967296.
    const double drawn = static_cast<double>(min) + static_cast<double>(static_cast<int64_t>(r * span));
    // Converting a double outside the int range is undefined, so the clamp comes before the cast.
    const int value = static_cast<int>(std::clamp(drawn, -2147483648.0, 2147483647.0));
    SetValue(ValueInt, value, eSendChanged);
}

void TTValue::PrintValues(std::vector<wxString>& lines, TBrennac& game) {
    printTable(lines, game, eValues, L"This Game Has No Values", L"All Values:", [](const TBrennacObject* v) {
        return wxString::Format(L"Value: \"%s\" (Id: %d), Value: %d", v->GetName().c_str(), v->GetId().nr,
                                v->GetInt(ValueInt));
    });
}
