// Message authentication codes (HMAC, RFC 2104) over the base layer's SHA-1:
// a code that only a holder of the key can make for a message.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t kHmacSha1Size = 20;

// Writes the 20-byte HMAC-SHA-1 of `length` bytes at `data` under the key
// into `mac`. Keys longer than a block are hashed first, as the RFC says.
void HmacSha1(const void* key, size_t keyLength, const void* data, size_t length, unsigned char* mac);

// Compares two codes in time that does not depend on where they differ.
bool SameCode(const unsigned char* a, const unsigned char* b, size_t length);

// Lower-case hexadecimal text of bytes, and back ("" when the text is not
// an even number of hexadecimal digits).
std::string HexText(const unsigned char* bytes, size_t length);
std::string HexBytes(const std::string& text);
