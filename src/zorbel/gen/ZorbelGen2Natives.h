#pragma once
// Natives that generated code calls by name or address: the root object's
// comparisons and text, wide strings, and the unboxing of boxed values.

#include <cstdint>

#include "base/wxstring.h"
#include "zorbel/zbStatements.h"
#include "zorbel/zbStruct.h"

// "object"'s Eq, Neq and ToString: identity and "{Class:address}"; all
// accept null.
struct zb_object {
  static bool Eq(void* a, void* b);
  static bool Neq(void* a, void* b);
  // A string result: its storage comes first and is raw.
  static void ToString(zb_string* out, void* object);
};

// A wide script string: 24 bytes, 32-bit units; all zero is empty. The
// project's wide text (wxString) is converted at the boundaries.
struct zb_wstring {
  char32_t* data;
  uint64_t size;
  uint64_t capacity;

  static void Init(void* s);
  static void InitChar(void* s, const char* utf8);
  static void AddAssignChar(void* s, const char* utf8);
  static void AddAssign(void* s, const void* other);
  // Appends a byte string (UTF-8), as the text of an interpolated value.
  static void AddAssignString(void* s, const void* text);
  static void CleanUp(void* s);
  static void Assign(void* to, const void* from);
  static void Clone(void* to, const void* from);
  wxString ToWx() const;
};
static_assert(sizeof(zb_wstring) == 24, "wide strings are 24 bytes in objects");

// The boxed value of the descriptor's type; a null object, one that is no
// box or one boxing another type stops the script.
int32_t IUnboxCast(BoxClass* box, BoxSystem* system);
int64_t LUnboxCast(BoxClass* box, BoxSystem* system);
float FUnboxCast(BoxClass* box, BoxSystem* system);
double DUnboxCast(BoxClass* box, BoxSystem* system);
// Values with an assign function are assigned into dest (returned); others
// are the 8-byte value itself.
void* PUnboxCast(void* dest, BoxClass* box, BoxSystem* system);
