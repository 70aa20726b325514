#include "base/sha1.h"

#include <cstdint>
#include <cstring>

#include "base/base64.h"

namespace sha1 {

namespace {

inline unsigned int rotl(unsigned int x, unsigned n) {
    return static_cast<unsigned int>((static_cast<uint32_t>(x) << n) | (static_cast<uint32_t>(x) >> (32 - n)));
}

void compress(unsigned int* words, unsigned int* result) {
    for (int t = 16; t < 80; ++t)
        words[t] = rotl(words[t - 3] ^ words[t - 8] ^ words[t - 14] ^ words[t - 16], 1);
    uint32_t a = result[0], b = result[1], c = result[2], d = result[3], e = result[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t temp = rotl(a, 5) + f + e + k + words[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    result[0] += a;
    result[1] += b;
    result[2] += c;
    result[3] += d;
    result[4] += e;
}

void readWords(const unsigned char* block, unsigned int* words) {
    for (int i = 0; i < 16; ++i)
        words[i] = (static_cast<unsigned int>(block[4 * i]) << 24) | (static_cast<unsigned int>(block[4 * i + 1]) << 16) |
                   (static_cast<unsigned int>(block[4 * i + 2]) << 8) | static_cast<unsigned int>(block[4 * i + 3]);
}

void setInitial(unsigned int* result) {
    result[0] = 0x67452301;
    result[1] = 0xefcdab89;
    result[2] = 0x98badcfe;
    result[3] = 0x10325476;
    result[4] = 0xc3d2e1f0;
}

}  // namespace

unsigned int* initResult() {
    unsigned int* result = new unsigned int[5];
    setInitial(result);
    return result;
}

void doBlock(const unsigned char* block, unsigned int* words, unsigned int* result) {
    readWords(block, words);
    compress(words, result);
}

void finish(const unsigned char* tail, unsigned int* words, unsigned long tailLength, unsigned long totalLength,
            unsigned int* result, unsigned char* hash) {
    if (tailLength > 63)
        tailLength = 63;
    unsigned char last[128] = {};
    if (tailLength > 0)
        std::memcpy(last, tail, tailLength);
    last[tailLength] = 0x80;
    // The bit count goes into the last 8 bytes of the final block; a tail of
    // 56 bytes or more leaves no room there, so a second block follows.
    size_t blocks = tailLength < 56 ? 1 : 2;
    uint64_t bits = static_cast<uint64_t>(totalLength) * 8u;
    unsigned char* lenAt = last + blocks * 64 - 8;
    for (int i = 0; i < 8; ++i)
        lenAt[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    for (size_t b = 0; b < blocks; ++b)
        doBlock(last + 64 * b, words, result);
    for (int i = 0; i < 20; ++i)
        hash[i] = static_cast<unsigned char>(result[i / 4] >> (24 - 8 * (i % 4)));
}

void calc(const void* src, int bytelength, unsigned char* hash) {
    unsigned long length = bytelength > 0 ? static_cast<unsigned long>(bytelength) : 0;
    const unsigned char* p = static_cast<const unsigned char*>(src);
    unsigned int result[5];
    setInitial(result);
    unsigned int words[80];
    unsigned long full = length - length % 64;
    for (unsigned long off = 0; off < full; off += 64)
        doBlock(p + off, words, result);
    finish(p + full, words, length - full, length, result, hash);
}

void toHexString(const unsigned char* hash, char* hexstring) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        hexstring[2 * i] = kHex[hash[i] >> 4];
        hexstring[2 * i + 1] = kHex[hash[i] & 0x0f];
    }
    hexstring[40] = '\0';
}

std::string base64_encode(const unsigned char* bytes, unsigned int len) {
    return ::base64_encode(bytes, len);
}

std::string base64_decode(const std::string& text) {
    return ::base64_decode(text);
}

}  // namespace sha1
