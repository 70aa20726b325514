// The engine's printf-style formatter over wide text.
//
// The format language is close to C's but not the same, and its results end
// up in files and script output, so they must stay exactly as they are:
//  - '%s' takes a wide string ("NULL" for a null pointer); precision ignored;
//  - an unknown conversion prints nothing and consumes no argument;
//  - 'u', 'o', 'x', 'X', 'p' always fill with zeros; '-' does not left-align;
//    integers ignore '+' and precision; the fill goes before a minus sign;
//  - 'f' and 'g' are the same truncating digit loop. Without a precision the
//    string engine writes 1 to 6 decimals, the buffer engine always 6.
//  - The string engine (privFormat, Format, Printf, _wstr_printf) knows no 'P'.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "base/wxstring.h"

struct _FormatInfo {
    bool leftAlign = false;
    bool showSign = false;
    bool alternate = false;
    bool zeroFill = false;
    int lowerCase = 0;
    int width = 0;
    int radix = 10;
    int precision = -1;
};

// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ": every integer digit comes from here.
extern const wchar_t wxFormatDigits[37];

// String engine: appends to out; returns the new length of out.
unsigned _wstr_printf(wxString& out, const wchar_t* fmt, va_list args);

// Buffer engine: writes at most maxlen - 1 units and a terminator (nothing at
// all when maxlen is 0). Returns the length of the complete result without
// the terminator; a result >= maxlen means the text was cut.
int _wvsnprintf(wchar_t* buf, unsigned long maxlen, const wchar_t* fmt, va_list args);
int _wsnprintf(wchar_t* buf, unsigned long maxlen, const wchar_t* fmt, ...);

// A signed integer or a text, right-aligned and filled as above; null info means radix
// 10 and no fill. The buffer forms behave like _wvsnprintf for one value.
void _PrintLong(wxString& out, _FormatInfo* info, long value);
void _PrintString(wxString& out, _FormatInfo* info, const wchar_t* text);
int _PrintLong(wchar_t* buf, unsigned long maxlen, _FormatInfo* info, long value);
int _PrintString(wchar_t* buf, unsigned long maxlen, _FormatInfo* info, const wchar_t* text);

// Reads the width and precision numbers of a format: optional '-', radix 0
// picks 16 for "0x..." texts longer than 2 units, else 10.
long SDL_strtol(const wchar_t* s, wchar_t** end, int radix);
