#pragma once
// The few natives of the language core that the class registration binds
// itself: byte-string comparison, concatenation and assignment, and the
// debug output. String values reach natives as the address of their record;
// a string result is built in storage passed first.

#include <cstdint>
#include <vector>

#include "zorbel/zbStruct.h"

void ZbStringAssign(zb_string* a, const zb_string* b);
void ZbStringAdd(zb_string* result, const zb_string* a, const zb_string* b);
bool ZbStringEq(const zb_string* a, const zb_string* b);
bool ZbStringNeq(const zb_string* a, const zb_string* b);
// The limits of int and long.
int32_t ZbIntMaxValue();
int32_t ZbIntMinValue();
int64_t ZbLongMaxValue();
int64_t ZbLongMinValue();

// Debug.Print: one log line at level Info.
void ZbDebugPrint(const zb_string* text);

// The type texts the catalogue's type indexes refer to, in index order.
const std::vector<const char*>& ZbCatalogueTypeTexts();
