#pragma once
// The natives of the range record: construction, text, the values it spans
// as an array (in order or shuffled), a random value, membership and mapping.

#include <cstdint>

#include "zorbel/zbNodes.h"
#include "zorbel/zbStruct.h"

struct varr;

struct zb_range {
    static void Init(Range* out);
    static void Init_1(Range* out, int32_t start, int32_t end);
    static void Clone(Range* out, const Range* i);
    static void ToString(zb_string* out, const Range* v);
    static varr* ToArray(const Range* r);
    static varr* Shuffled(const Range* r);
    static int32_t Random(const Range* r);
    static bool Contains(const Range* _r, int32_t i);
    static float Map(const Range* r, float f);
    static int32_t F_Upper(const Range* r);
};
