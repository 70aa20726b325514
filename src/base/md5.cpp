/*
 * Produces MD5 digests as hex text and scrambles byte strings in place. The md5 class wraps a
 * nettle context: its constructor runs Init, Update feeds bytes, and Finalize must come before
 * GetDigest has a result to show. MD5String drives nettle directly, MD5File goes through the
 * class, and both end in PrintMD5, whose malloc'd text belongs to the caller. The scramblers share
 * no state with the digest code; they are built from two helpers that permute a 4-byte group and a
 * short tail.
 */
#include "base/md5.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char* hexText(const unsigned char* bytes, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    char* out = static_cast<char*>(std::malloc(n * 2 + 1));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        // High nibble first: byte 0x4f becomes '4' then 'f'.
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0x0f];
    }
    out[n * 2] = '\0';
    return out;
}

}  // namespace

void md5::Init() {
    md5_init(&ctx);
    std::memset(digest, 0, sizeof digest);
}

void md5::Update(const unsigned char* input, unsigned int len) { md5_update(&ctx, len, input); }

void md5::Finalize() {
    md5_digest(&ctx, sizeof digest, digest);
    // The wipe leaves an all-zero state, which is not MD5's starting state, so Init has to run
    // before the object takes another message.
    std::memset(&ctx, 0, sizeof ctx);
}

void md5::Transform(const unsigned char* block) { nettle_md5_compress(ctx.state, block); }

void md5::Encode(unsigned char* output, const uint32_t* input, unsigned int len) {
    // The bound j + 3 < len handles whole words only, so leftover bytes are ignored. Word
    // 0x12345678 is written as 78 56 34 12.
    for (unsigned int i = 0, j = 0; j + 3 < len; ++i, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
    }
}

void md5::Decode(uint32_t* output, const unsigned char* input, unsigned int len) {
    for (unsigned int i = 0, j = 0; j + 3 < len; ++i, j += 4)
        output[i] = static_cast<uint32_t>(input[j]) | (static_cast<uint32_t>(input[j + 1]) << 8) |
                    (static_cast<uint32_t>(input[j + 2]) << 16) | (static_cast<uint32_t>(input[j + 3]) << 24);
}

char* PrintMD5(const unsigned char* digest) { return hexText(digest, 16); }

char* MD5String(const char* data, unsigned long len) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, len, reinterpret_cast<const uint8_t*>(data));
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    return PrintMD5(digest);
}

char* MD5File(const char* path) {
    if (!path)
        return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    md5 ctx;
    unsigned char block[1024];
    size_t n;
    // fread returns 0 at the end of the file and on an error, so both leave the loop; an empty
    // file gives the digest of an empty message.
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        ctx.Update(block, static_cast<unsigned int>(n));
    std::fclose(f);
    ctx.Finalize();
    return PrintMD5(ctx.GetDigest());
}

namespace {

constexpr unsigned char kSaltConstant = 0x5b;

// Each entry says which source byte lands at each of the four places.
constexpr unsigned char kGroupCycle[3][4] = {{2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};
constexpr unsigned char kGroupFixed[4] = {3, 1, 0, 2};

// Works from a copy because the writes would otherwise overwrite bytes still to be read. With
// order {2, 0, 3, 1}, ABCD becomes CADB.
void permuteGroup(unsigned char* g, const unsigned char* order) {
    unsigned char src[4] = {g[0], g[1], g[2], g[3]};
    for (int i = 0; i < 4; ++i)
        g[i] = src[order[i]];
}

// A tail of 2 bytes is swapped; a tail of 3 is rotated left by one.
void permuteTail(unsigned char* p, unsigned long n) {
    if (n == 2) {
        unsigned char t = p[0];
        p[0] = p[1];
        p[1] = t;
    } else if (n == 3) {
        unsigned char t = p[0];
        p[0] = p[1];
        p[1] = p[2];
        p[2] = t;
    }
}

}  // namespace

void Salt(char* s) {
    if (!s)
        return;
    // Going forward keeps s[1] original when it is read; the last character adds the terminator's
    // 0. A sum can wrap to 0, as 0x61 + 0x44 + 0x5b does, without stopping this loop, which tests
    // only characters not yet changed.
    for (; *s; ++s)
        *s = static_cast<char>(static_cast<unsigned char>(*s) + static_cast<unsigned char>(s[1]) + kSaltConstant);
}

void shuffle(unsigned char* p, unsigned long len) {
    if (!p)
        return;
    unsigned long i = 0;
    for (unsigned long group = 0; i + 4 <= len; i += 4, ++group)
        permuteGroup(p + i, kGroupCycle[group % 3]);
    permuteTail(p + i, len - i);
}

void ManipulateForMD5(char* s) {
    if (!s)
        return;
    // Measured before salting because a salted character may become 0 and would cut a later strlen
    // short.
    unsigned long len = std::strlen(s);
    Salt(s);
    shuffle(reinterpret_cast<unsigned char*>(s), len);
}

void Shuffle(char* s) {
    if (!s)
        return;
    unsigned long len = std::strlen(s);
    unsigned char* p = reinterpret_cast<unsigned char*>(s);
    unsigned long i = 0;
    for (; i + 4 <= len; i += 4)
        permuteGroup(p + i, kGroupFixed);
    permuteTail(p + i, len - i);
}
