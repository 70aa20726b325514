// What the counting commands (IfValue, SetValue, Goto) do with a part head
// the run keeps. Inline: the interpreter runs them in place when its table
// holds their built-in cases, since a counting loop runs thousands of them a
// frame and a call through the table for each costs as much as the work.
#pragma once

#include <cstdint>

#include "data/brennacobject.h"
#include "data/schema/action.h"
#include "data/schema/condition.h"
#include "player/action/actionCommands.h"
#include "player/action/actionGame.h"

namespace apc {

// The built-in case of a counting command; null for any other command.
TActionPartCase CountingCase(int command);

// SetValue's arithmetic (see ValueOperation).
inline bool ValueOperationInline(int operation, int32_t current, int32_t operand, int32_t& result) {
    const int64_t cur = current, op = operand;
    int64_t wide;
    switch (operation) {
    case 0: wide = op; break;
    case 1: wide = op + cur; break;
    case 2: wide = cur - op; break;
    case 3: wide = op * cur; break;
    case 4:
        if (op == 0)
            return false;
        wide = cur / op;
        break;
    default: return false;
    }
    result = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
    return true;
}

// The second number of IfValue and SetValue: the linked Value, else the part's own.
inline int CountedOperand(const TActionRun::Head& h) {
    return h.altLink ? h.altLink->GetInt(TTValue::ValueInt) : h.altInt;
}

inline eActionOutcome CountedIfValue(const TActionRun::Head& h) {
    const int a = h.link ? h.link->GetInt(TTValue::ValueInt) : -1;
    const int b = CountedOperand(h);
    bool holds;
    switch (h.intValue) {
    case 0: holds = a == b; break;
    case 1: holds = a != b; break;
    case 2: holds = a <= b; break;
    case 3: holds = a < b; break;
    case 4: holds = a >= b; break;
    case 5: holds = a > b; break;
    default: return eActionOutcome::ConditionTrue;
    }
    return holds ? eActionOutcome::ConditionTrue : eActionOutcome::ConditionFalse;
}

// The head's link is a Value (the empty link takes the case's warning).
inline void CountedSetValue(TGAction& a, const TActionRun::Head& h) {
    TBrennacObject* target = h.link;
    int32_t result = 0;
    if (ValueOperationInline(h.intValue, target->GetInt(TTValue::ValueInt), CountedOperand(h), result)) {
        // The value's handlers may look at this action.
        if (target->GetEventHandlerCount() != 0)
            a.FlushResumeIndex();
        target->SetValue(TTValue::ValueInt, static_cast<int>(result), eSendChanged);
    }
}

// The target is worked out in 64 bits: part numbers from game data cannot
// wrap into the list.
inline eActionOutcome CountedGoto(TGAction& a, TActionRun& run, int mode, int offset) {
    const int64_t target =
        mode != 0 ? static_cast<int64_t>(offset) - 1 : static_cast<int64_t>(a.GetResumeIndex()) + offset;
    const int64_t count = static_cast<int64_t>(run.parts.size());
    run.skipped = true;
    if (target >= 0 && target < count) {
        run.pos = static_cast<int>(target);
        a.SetResumeIndex(run.pos);
        a.SetValue(TSAction::ActionContinueWaitForEndIfElse, 0, eSendChanged);
        return eActionOutcome::Continues;
    }
    a.SetResumeIndex(-1);
    run.pos = static_cast<int>(count);
    return eActionOutcome::Ends;
}

}  // namespace apc
