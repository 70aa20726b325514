#include "base/md5.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Per-round shift amounts.
constexpr unsigned kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32), one per step.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

char* hexText(const unsigned char* bytes, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    char* out = static_cast<char*>(std::malloc(n * 2 + 1));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0x0f];
    }
    out[n * 2] = '\0';
    return out;
}

}  // namespace

void md5::Init() {
    count[0] = count[1] = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    std::memset(buffer, 0, sizeof buffer);
    std::memset(digest, 0, sizeof digest);
}

void md5::Update(const unsigned char* input, unsigned int len) {
    unsigned int index = (count[0] >> 3) & 0x3f;
    uint32_t bitsLow = static_cast<uint32_t>(len) << 3;
    count[0] += bitsLow;
    if (count[0] < bitsLow)
        ++count[1];
    count[1] += static_cast<uint32_t>(len) >> 29;

    unsigned int partLen = 64 - index;
    unsigned int i = 0;
    if (len >= partLen) {
        std::memcpy(&buffer[index], input, partLen);
        Transform(buffer);
        for (i = partLen; i + 63 < len; i += 64)
            Transform(&input[i]);
        index = 0;
    }
    if (len > i)
        std::memcpy(&buffer[index], &input[i], len - i);
}

void md5::Finalize() {
    static const unsigned char kPadding[64] = {0x80};
    unsigned char bits[8];
    Encode(bits, count, 8);
    unsigned int index = (count[0] >> 3) & 0x3f;
    unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
    Update(kPadding, padLen);
    Update(bits, 8);
    Encode(digest, state, 16);
    std::memset(state, 0, sizeof state);
    std::memset(count, 0, sizeof count);
    std::memset(buffer, 0, sizeof buffer);
}

void md5::Transform(const unsigned char* block) {
    uint32_t x[16];
    Decode(x, block, 64);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; ++i) {
        uint32_t f;
        unsigned g;
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (b & d) | (c & ~d); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        uint32_t next = b + rotl(a + f + kSine[i] + x[g], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);
}

void md5::Encode(unsigned char* output, const uint32_t* input, unsigned int len) {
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

char* PrintMD5(const unsigned char* digest) {
    return hexText(digest, 16);
}

char* MD5String(const char* data, unsigned long len) {
    md5 ctx;
    // Fed in pieces so that inputs beyond 4 GiB are hashed whole.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    while (len > 0) {
        unsigned int piece = len > 0x40000000UL ? 0x40000000U : static_cast<unsigned int>(len);
        ctx.Update(p, piece);
        p += piece;
        len -= piece;
    }
    ctx.Finalize();
    return PrintMD5(ctx.GetDigest());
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
