/*
 * Holds brnAdler32 and brnUncompress against zlib, whose own functions pack the test data and give
 * the reference results. Inputs come from randomBytes, which repeats for a given seed, and
 * deflated turns them into zlib streams. Good streams must give back the input, and damaged ones
 * must fail in both libraries. The length argument of brnUncompress carries the room in and the
 * size out, as in zlib.
 */
#include "base/zinflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A xorshift generator that keeps the low 8 bits of each state. The + 1 gives seed 0, which the
// empty length uses, a state of 1; from state 0 xorshift would yield nothing but zeros.
Bytes randomBytes(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (unsigned char& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<unsigned char>(x);
    }
    return b;
}

Bytes deflated(const Bytes& in, int level = 6) {
    // compressBound is the worst case, so compress2 cannot run out of room; it then sets n to the
    // real length, to which out is cut.
    uLongf n = compressBound(in.size());
    Bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, in.data(), in.size(), level), Z_OK);
    out.resize(n);
    return out;
}

// Lengths around the vector step (32 bytes) and the reduction run (5,536),
// all-0xff blocks (the largest sums) and continued checksums near the modulus.
TEST(Adler32, MatchesZlibForEveryLengthAndStart) {
    // 5,536 is 173 steps of 32 bytes, and 11072 is two full runs.
    const size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 65, 100, 5535, 5536, 5537, 5552, 5553, 11072, 65536, 1 << 20};
    // 1 is the usual Adler-32 start. 0xfff0 is 65520, one below the modulus 65521, so both halves
    // wrap almost at once.
    const uint32_t starts[] = {1, 0, 0xfff0fff0u, 65520u | (65520u << 16)};
    for (size_t n : lengths) {
        const Bytes ones(n, 0xff);
        const Bytes mixed = randomBytes(n, static_cast<uint32_t>(n));
        for (uint32_t start : starts) {
            SCOPED_TRACE(testing::Message() << n << " bytes from " << start);
            EXPECT_EQ(brnAdler32(start, ones.data(), n), adler32_z(start, ones.data(), n));
            EXPECT_EQ(brnAdler32(start, mixed.data(), n), adler32_z(start, mixed.data(), n));
        }
    }
    // An unaligned start in a buffer.
    const Bytes big = randomBytes(10000, 7);
    // 9000 bytes from offset 3 end at 9003, inside the buffer, and span more than one reduction
    // run.
    EXPECT_EQ(brnAdler32(1, big.data() + 3, 9000), adler32_z(1, big.data() + 3, 9000));
}

struct StreamCase {
    const char* what;
    size_t size;
    bool compressible;
    int level = 6;  // 0 gives stored blocks, which inflate by another path
};

TEST(Uncompress, InflatesWhatZlibInflates) {
    const StreamCase cases[] = {
        {"empty", 0, false},
        {"one byte", 1, false},
        {"random 70 KB", 70000, false},
        {"text 3 MB", 3 << 20, true},
        {"odd length", 12345, true},
        {"stored blocks 200 KB", 200000, false, 0},
        {"text at the best compression", 500000, true, 9},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes in = randomBytes(c.size, 3);
        // Keeps four letters, 'a' to 'd', which deflate packs well: a byte of 7 gives 7 % 4 = 3,
        // so 'd'.
        if (c.compressible)
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<unsigned char>('a' + (in[i] % 4));
        const Bytes z = deflated(in, c.level);
        // One byte more than needed, so n must come back lowered to the true size.
        Bytes out(in.size() + 1);
        unsigned long n = out.size();
        ASSERT_EQ(brnUncompress(out.data(), &n, z.data(), z.size()), Z_OK);
        ASSERT_EQ(n, in.size());
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
        // Exactly the room needed is enough; bytes after the stream are ignored, as zlib does.
        Bytes exact(in.size());
        // The first call overwrote n, so the room must be set again.
        n = exact.size();
        Bytes padded = z;
        padded.push_back(0x42);
        EXPECT_EQ(brnUncompress(exact.data(), &n, padded.data(), padded.size()), Z_OK);
        EXPECT_EQ(n, in.size());
    }
}

// Every damage fails, as with zlib's uncompress: never a success with wrong
// bytes.
TEST(Uncompress, DamagedStreamsFailAsWithZlib) {
    const Bytes in = randomBytes(50000, 9);
    const Bytes z = deflated(in);
    struct Damage {
        const char* what;
        Bytes stream;
        size_t room;
    };
    auto flipped = [&](size_t at) {
        Bytes d = z;
        d[at] ^= 0x01;
        return d;
    };
    // A zlib stream is a 2-byte header, the deflate data and a 4-byte checksum, so cutting 2 bytes
    // halves the checksum and cutting 4 removes it. Flipping byte 0 alters the method number in
    // its low four bits.
    std::vector<Damage> damages = {
        {"checksum changed", flipped(z.size() - 1), in.size()},
        {"checksum cut", Bytes(z.begin(), z.end() - 2), in.size()},
        {"checksum missing", Bytes(z.begin(), z.end() - 4), in.size()},
        {"data cut", Bytes(z.begin(), z.begin() + static_cast<long>(z.size() / 2)), in.size()},
        {"header check wrong", flipped(1), in.size()},
        {"not deflate", flipped(0), in.size()},
        {"too little room", z, in.size() - 1},
        {"no room", z, 0},
        {"one byte", Bytes(z.begin(), z.begin() + 1), in.size()},
        {"nothing", Bytes(), in.size()},
    };
    Bytes dict = z;
    // Sets the dictionary flag, then lowers the byte until the header is a multiple of 31 again,
    // so that the flag is the sole fault. For example 0x789c becomes 0x78bc, which leaves 1, and
    // ends as 0x78bb.
    dict[1] = static_cast<unsigned char>(dict[1] | 0x20);
    dict[1] = static_cast<unsigned char>(dict[1] - ((dict[0] << 8 | dict[1]) % 31));
    damages.push_back({"preset dictionary", dict, in.size()});
    Bytes wide = z;
    wide[0] = 0x88;  // a 64 KB window
    // 0x8800 leaves 3 when divided by 31, so the second byte is 28 and the header check passes;
    // the window size alone is wrong.
    wide[1] = static_cast<unsigned char>(31 - (0x88 << 8) % 31);
    damages.push_back({"window too large", wide, in.size()});
    Bytes middle = z;
    // Should the changed bit still decode, the checksum no longer fits.
    middle[z.size() / 2] ^= 0x10;
    damages.push_back({"data changed", middle, in.size()});
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // The extra byte gives a real buffer even when the room is 0.
        Bytes out(d.room + 1);
        Bytes ref(d.room + 1);
        unsigned long n = d.room, m = d.room;
        const int ours = brnUncompress(out.data(), &n, d.stream.data(), d.stream.size());
        const int theirs = uncompress(ref.data(), &m, d.stream.data(), d.stream.size());
        // Both must fail, but the two error codes need not be equal.
        EXPECT_NE(ours, Z_OK);
        EXPECT_NE(theirs, Z_OK);
        EXPECT_LE(n, d.room);
    }
}

}  // namespace
