/*
 * Computes keyed SHA-1 codes, compares two of them, and turns bytes into hexadecimal text and
 * back. HmacSha1 makes two hash passes: the first covers a block derived from the key and then the
 * message, the second another such block and the first result. The caller provides the 20 bytes
 * the code is written to.
 */
#include "base/hmac.h"

#include <cstring>
#include <memory>

#include "base/sha1.h"

namespace {

constexpr size_t kBlock = 64;

// SHA-1 of one 64-byte block followed by `length` bytes at `data`.
void hashAfterBlock(const unsigned char* block, const unsigned char* data, size_t length, unsigned char* hash) {
    std::unique_ptr<unsigned int[]> state(sha1::initResult());
    unsigned int words[80];
    sha1::doBlock(block, words, state.get());
    const size_t full = length - length % kBlock;
    for (size_t off = 0; off < full; off += kBlock)
        sha1::doBlock(data + off, words, state.get());
    // The total passed on counts the leading block too: for 130 data bytes, two full blocks are
    // hashed above, 2 bytes remain and the total is 194.
    sha1::finish(data + full, words, length - full, kBlock + length, state.get(), hash);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

void HmacSha1(const void* key, size_t keyLength, const void* data, size_t length, unsigned char* mac) {
    // The zero filling pads a short key to the block size; a hashed key takes 20 bytes and leaves
    // 44 zero.
    unsigned char k[kBlock] = {};
    if (keyLength > kBlock)
        sha1::calc(key, static_cast<int>(keyLength), k);
    else if (keyLength > 0)
        std::memcpy(k, key, keyLength);
    unsigned char pad[kBlock];
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = k[i] ^ 0x36;
    unsigned char inner[kHmacSha1Size];
    hashAfterBlock(pad, static_cast<const unsigned char*>(data), length, inner);
    for (size_t i = 0; i < kBlock; ++i)
        pad[i] = k[i] ^ 0x5c;
    hashAfterBlock(pad, inner, sizeof inner, mac);
}

// Differences are gathered with OR and the loop has no early exit; a length of 0 counts as equal.
bool SameCode(const unsigned char* a, const unsigned char* b, size_t length) {
    unsigned char diff = 0;
    for (size_t i = 0; i < length; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

std::string HexText(const unsigned char* bytes, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0f];
    }
    return out;
}

// A bad digit discards what was decoded so far, so an empty result stands for empty and malformed
// text alike.
std::string HexBytes(const std::string& text) {
    if (text.size() % 2)
        return std::string();
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::string();
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}
