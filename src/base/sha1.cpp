/*
 * Computes SHA-1 in two ways: calc hands a whole message to nettle, while initResult, doBlock and
 * finish leave the five-word state with the caller. The second way needs that order: one
 * initResult, doBlock for each full 64-byte block, then finish once with the leftover bytes. Since
 * finish compresses into the same state, that state can't take more message data afterwards.
 */
#include "base/sha1.h"

#include <nettle/sha1.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/base64.h"

namespace sha1 {

namespace {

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

void doBlock(const unsigned char* block, unsigned int*, unsigned int* result) {
    static_assert(std::is_same_v<unsigned int, uint32_t>, "the state is nettle's five 32-bit words");
    nettle_sha1_compress(result, block);
}

void finish(const unsigned char* tail, unsigned int* words, unsigned long tailLength, unsigned long totalLength,
            unsigned int* result, unsigned char* hash) {
    // Keeps the copy and the 0x80 marker inside the first block.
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
    // A 55-byte tail has its marker at 55 and the length at 56..63; a 56-byte tail moves the
    // length to 120..127.
    unsigned char* lenAt = last + blocks * 64 - 8;
    // Big-endian, as SHA-1 requires: a 3-byte message ends in 0x18, for 24 bits.
    for (int i = 0; i < 8; ++i)
        lenAt[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    for (size_t b = 0; b < blocks; ++b)
        doBlock(last + 64 * b, words, result);
    // The state words are written high byte first, so hash[5] is bits 16..23 of result[1].
    for (int i = 0; i < 20; ++i)
        hash[i] = static_cast<unsigned char>(result[i / 4] >> (24 - 8 * (i % 4)));
}

void calc(const void* src, int bytelength, unsigned char* hash) {
    const size_t length = bytelength > 0 ? static_cast<size_t>(bytelength) : 0;
    sha1_ctx ctx;
    sha1_init(&ctx);
    if (length > 0)
        sha1_update(&ctx, length, static_cast<const uint8_t*>(src));
    sha1_digest(&ctx, SHA1_DIGEST_SIZE, hash);
}

void toHexString(const unsigned char* hash, char* hexstring) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        hexstring[2 * i] = kHex[hash[i] >> 4];
        hexstring[2 * i + 1] = kHex[hash[i] & 0x0f];
    }
    hexstring[40] = '\0';
}

// The leading :: picks the global function; without it this would call itself.
std::string base64_encode(const unsigned char* bytes, unsigned int len) { return ::base64_encode(bytes, len); }

std::string base64_decode(const std::string& text) { return ::base64_decode(text); }

}  // namespace sha1
