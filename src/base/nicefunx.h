// Small helpers around wxString: reading numbers, sizes and colours from
// text, big-endian integers from bytes, numbers to text, wide versions of C
// string functions and a stopwatch that writes to the log.
#pragma once

#include <cstddef>

#include "base/wxformat.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"

// ---- numbers and values from text (0 when no number leads) ----
long strToLong(const wxString& s);
int strtoint(const wxString& s);  // low 32 bits
float strToFloat(const wxString& s);
// Exactly "<digits>x<digits>"; anything else gives false and leaves size alone.
bool ConvertStringToSize(const wxString& text, wxSize& size);
// Exactly six hex digits "RRGGBB" (no '#'); alpha is set to 0. Anything else
// gives false and leaves colour alone.
bool ConvertHexStringToColor(const wxString& text, wxColour& colour);

// ---- big-endian integers from four bytes ----
long ByteStreamToLong(const unsigned char* p);            // signed 32-bit, widened
unsigned long ByteStreamToULong(const unsigned char* p);  // unsigned 32-bit

// ---- numbers to text, in the engine's format language ----
wxString CONVTOSTR(const int& v);
wxString CONVTOSTR(const unsigned int& v);
wxString CONVTOSTR(const long& v);
wxString CONVTOSTR(const unsigned long& v);

// ---- wide C-string functions (units up to the terminating U+0000) ----
size_t wstrlen(const wchar_t* s);
size_t wxStrlen(const wchar_t* s);
size_t wxStrlen(const char* s);
size_t SDL_strlen(const wchar_t* s);
// The first unit equal to c, the terminator itself for c == 0, null when absent.
wchar_t* wstrchr(const wchar_t* s, int c);
// Lower-cases A-Z in place; returns s.
wchar_t* SDL_strlwr(wchar_t* s);
// n == 0: copies nothing and returns the length of src. Otherwise copies
// min(length, n - 1) units, terminates, and returns that count.
size_t SDL_strlcpy(wchar_t* dst, const wchar_t* src, unsigned long n);
wchar_t* SDL_strrev(wchar_t* s);
// Digits from wxFormatDigits (upper case), '-' for negative values; a radix
// outside 2..36 writes the empty text. Return buf.
wchar_t* SDL_ultoa(unsigned long value, wchar_t* buf, int radix);
wchar_t* SDL_ltoa(long value, wchar_t* buf, int radix);
wchar_t* SDL_lltoa(long long value, wchar_t* buf, int radix);
wchar_t* SDL_ulltoa(unsigned long long value, wchar_t* buf, int radix);
// 0 when equal over at most n units, else the difference of the first
// differing units.
int SDL_strncmp(const wchar_t* a, const wchar_t* b, unsigned long n);

// ---- stopwatch on the engine tick count ----
int t_init(int& t);
// Logs (level 3, whatever the global level) fmt formatted with the
// milliseconds since t, then restarts t. The text is cut to 63 bytes.
void t_state(int& t, const char* fmt);
// The same with arg and the elapsed milliseconds as the two arguments;
// logs only when time has passed. Returns the elapsed milliseconds.
int t_state(int& t, const char* fmt, const char* arg);
