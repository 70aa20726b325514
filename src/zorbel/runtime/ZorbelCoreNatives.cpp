// Natives of the language core bound by the class registration.

#include "zorbel/runtime/ZorbelCoreNatives.h"

#include <string>

#include "zorbel/runtime/ZorbelHandlers.h"

void ZbStringAssign(zb_string* a, const zb_string* b) {
  if (a != b) a->Set(b ? b->View() : std::string_view());
}

void ZbStringAdd(zb_string* result, const zb_string* a, const zb_string* b) {
  // The operands may be the result's own storage: joined first.
  std::string joined(a ? a->View() : std::string_view());
  joined += b ? b->View() : std::string_view();
  zb_string::Init(result);
  result->Set(joined);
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
