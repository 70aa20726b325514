// Wide versions of C string functions: units up to the terminating U+0000.
#pragma once

#include <cstddef>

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
