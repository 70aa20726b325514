#pragma once
// The natives of the scalar types and of Math: text conversion and parsing,
// bit patterns, the char operators, and the Math functions that need more
// than a C library call. Text results are built in storage passed first.

#include <cstdint>

#include "zorbel/zbStruct.h"

// The kinds a script format may convert; the length modifier the native
// passes the value with is chosen here, not taken from the script.
enum class ZbFormatKind { Int, Long, Floating };

// Checks a format a script hands to a formatted ToString: any text, "%%",
// and exactly one conversion for `kind` with flags, width and precision (at
// most three digits each) and an optional length modifier. On success
// `out` receives the format with the modifier the native passes the value
// with (size `outSize`), and `narrow` whether it is "h" or "hh" (the value
// then goes as an int); false otherwise.
bool ZbCheckFormat(const char* format, uint64_t size, ZbFormatKind kind, char* out, uint64_t outSize,
                   bool* narrow = nullptr);

struct zb_char {
    static int32_t Init();
    static int32_t Init_1(int32_t i);
    static int32_t Add(int32_t a, int32_t b);
    static int32_t Sub(int32_t a, int32_t b);
    static bool Eq(int32_t a, int32_t b);
    static bool Neq(int32_t a, int32_t b);
    static void ToString(zb_string* result, int32_t a);
    static int32_t F_Int(int32_t a);
};

// int's plain ToString is zb_int::ToString_1 (bound by the registration).
void zb_int_ToString_2(zb_string* result, int32_t i, const zb_string* format);
int32_t zb_int_Parse(const zb_string* s);

struct zb_long {
    static void ToString_1(zb_string* result, int64_t i);
    static void ToString_2(zb_string* result, int64_t i, const zb_string* format);
    static int64_t Parse(const zb_string* s);
};

struct zb_float {
    static void ToString_1(zb_string* result, float i);
    static void ToString_2(zb_string* result, float i, const zb_string* format);
    static float Parse(const zb_string* s);
    static int32_t F_Bits(float f);
};

struct zb_double {
    static void ToString(zb_string* result, double d);
};

struct zb_bool {
    static void ToString(zb_string* result, bool a);
};

// Math's Abs, Max and Min.
int32_t absi(int32_t f);
int64_t absl(int64_t f);
float fabsBits(float f);
int32_t maxi(int32_t a, int32_t b);
int64_t maxl(int64_t a, int64_t b);
float maxf(float a, float b);
double maxd(double a, double b);
int32_t mini(int32_t a, int32_t b);
int64_t minl(int64_t a, int64_t b);
float minf(float a, float b);
double mind(double a, double b);

struct zb_MathFn {
    static bool SignF(float val);
    static bool SignD(double val);
    static float LerpF(float a, float b, float f);
    static double LerpD(double a, double b, double f);
    static float MapRangeUnclamped(float f, float start, float end, float toStart, float toEnd);
    static float MapRangeClamped(float f, float start, float end, float toStart, float toEnd);
    static float NormalizeToRange(float f, float start, float end);
    static int32_t ClampI(int32_t value, int32_t upper, int32_t lower);
    static float ClampF(float value, float upper, float lower);
    static double ClampD(double value, double upper, double lower);
};

// Decimal text of a 64-bit value (the most negative one included).
void ZbDecimalText(int64_t v, char* out);
