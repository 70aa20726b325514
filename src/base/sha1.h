// SHA-1 digest (FIPS 180-4, computed by nettle) with its lower-case
// hexadecimal text form, and the base64 names that the typed-script string
// methods use.
#pragma once

#include <string>

namespace sha1 {

// Writes the 20-byte digest of bytelength bytes at src into hash. A negative
// length is taken as 0.
void calc(const void* src, int bytelength, unsigned char* hash);
// Writes the 40 lower-case hex characters of a digest and a NUL (41 bytes).
void toHexString(const unsigned char* hash, char* hexstring);

// Block-by-block form of calc.
// A newly allocated five-word initial state; release it with delete[].
unsigned int* initResult();
// Applies the compression of one 64-byte block to result; words is scratch
// room (80 words) that callers provide and this needs no longer.
void doBlock(const unsigned char* block, unsigned int* words, unsigned int* result);
// Pads the last partial block (tailLength < 64 bytes), applies the last
// compressions and writes the 20-byte digest into hash. totalLength is the
// whole message's byte count.
void finish(const unsigned char* tail, unsigned int* words, unsigned long tailLength, unsigned long totalLength,
            unsigned int* result, unsigned char* hash);

// Same behaviour as the free base64 functions.
std::string base64_encode(const unsigned char* bytes, unsigned int len);
std::string base64_decode(const std::string& text);

}  // namespace sha1
