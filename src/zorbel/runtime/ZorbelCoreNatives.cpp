// Natives of the language core bound by the class registration.

#include "zorbel/runtime/ZorbelCoreNatives.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/wxlog.h"
#include "zorbel/runtime/ZorbelHandlers.h"

void ZbStringAssign(zb_string* a, const zb_string* b) { zb_string::Assign(a, b); }

void ZbStringAdd(zb_string* result, const zb_string* a, const zb_string* b) {
    // The operands may be the result's own storage: joined into a buffer of
    // its own first, in one allocation, which the result then takes.
    const std::string_view x = a ? a->View() : std::string_view();
    const std::string_view y = b ? b->View() : std::string_view();
    const size_t n = x.size() + y.size();
    auto* joined = zb_string::NewBytes(n + 1);
    zb_string::Init(result);
    if (!joined) {
        wxLog::log(wxLOG_Error, L"out of memory for a script string");
        return;
    }
    if (!x.empty())
        std::memcpy(joined, x.data(), x.size());
    if (!y.empty())
        std::memcpy(joined + x.size(), y.data(), y.size());
    joined[n] = 0;
    result->data = joined;
    result->size = n;
    result->capacity = n + 1;
}

// Shared bytes are equal without a look at them; kept hashes that differ
// tell unequal texts apart before a compare.
bool ZbStringEq(const zb_string* a, const zb_string* b) {
    const std::string_view x = a ? a->View() : std::string_view(), y = b ? b->View() : std::string_view();
    if (x.size() != y.size())
        return false;
    if (x.data() == y.data() || x.empty())
        return true;
    const ZbStringHead* ha = zb_string::Head(x.data());
    const ZbStringHead* hb = zb_string::Head(y.data());
    if ((ha->holders & hb->holders & kStringHashKnown) && ha->hash != hb->hash)
        return false;
    return std::memcmp(x.data(), y.data(), x.size()) == 0;
}

bool ZbStringNeq(const zb_string* a, const zb_string* b) { return !ZbStringEq(a, b); }

void ZbDebugPrint(const zb_string* text) { s_PrintString(std::string(text ? text->View() : std::string_view())); }

int32_t ZbIntMaxValue() { return INT32_MAX; }
int32_t ZbIntMinValue() { return INT32_MIN; }
int64_t ZbLongMaxValue() { return INT64_MAX; }
int64_t ZbLongMinValue() { return INT64_MIN; }
