#pragma once
// Natives that generated code calls by name or address: the root object's
// comparisons and text, wide strings, and the unboxing of boxed values.

#include <cstdint>

#include "base/wxstring.h"
#include "zorbel/zbStatements.h"
#include "zorbel/zbStruct.h"

// `zb_object` and `zb_wstring` are declared with the other script records.

// The boxed value of the descriptor's type; a null object, one that is no
// box or one boxing another type stops the script.
int32_t IUnboxCast(BoxClass* box, BoxSystem* system);
int64_t LUnboxCast(BoxClass* box, BoxSystem* system);
float FUnboxCast(BoxClass* box, BoxSystem* system);
double DUnboxCast(BoxClass* box, BoxSystem* system);
// Values with an assign function are assigned into dest (returned); others
// are the 8-byte value itself.
void* PUnboxCast(void* dest, BoxClass* box, BoxSystem* system);
