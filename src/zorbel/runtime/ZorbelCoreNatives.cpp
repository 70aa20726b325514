// Natives of the language core bound by the class registration.

#include "zorbel/runtime/ZorbelCoreNatives.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/wxlog.h"
#include "zorbel/runtime/ZorbelHandlers.h"

void ZbStringAssign(zb_string* a, const zb_string* b) {
    if (a != b)
        a->Set(b ? b->View() : std::string_view());
}

void ZbStringAdd(zb_string* result, const zb_string* a, const zb_string* b) {
    // The operands may be the result's own storage: joined into a buffer of
    // its own first, in one allocation, which the result then takes.
    const std::string_view x = a ? a->View() : std::string_view();
    const std::string_view y = b ? b->View() : std::string_view();
    const size_t n = x.size() + y.size();
    auto* joined = ZbStringBufferAlloc(n + 1);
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

bool ZbStringEq(const zb_string* a, const zb_string* b) {
    return (a ? a->View() : std::string_view()) == (b ? b->View() : std::string_view());
}

bool ZbStringNeq(const zb_string* a, const zb_string* b) { return !ZbStringEq(a, b); }

void ZbDebugPrint(const zb_string* text) { s_PrintString(std::string(text ? text->View() : std::string_view())); }

int32_t ZbIntMaxValue() { return INT32_MAX; }
int32_t ZbIntMinValue() { return INT32_MIN; }
int64_t ZbLongMaxValue() { return INT64_MAX; }
int64_t ZbLongMinValue() { return INT64_MIN; }
