#include <gtest/gtest.h>

#include <zlib.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "base/wxstring.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const TMemoryBuffer& b) { return b.GetData() ? Bytes(b.GetData(), b.GetData() + b.GetLen()) : Bytes(); }

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

void fill(TMemoryBuffer& b, const Bytes& content) {
    b.ReleaseMemory();
    b.AppendData(content.data(), content.size());
}

// Runs f with standard output captured and returns what the log wrote.
template <class F>
std::string logOutput(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

Bytes pseudoRandom(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& c : out)
        c = static_cast<unsigned char>(gen());
    return out;
}

Bytes repetitiveText(size_t n) {
    const std::string phrase = "The quick brown fox walks to the door. ";
    Bytes out;
    while (out.size() < n)
        out.insert(out.end(), phrase.begin(), phrase.end());
    out.resize(n);
    return out;
}

constexpr unsigned long kSlack = 4194304;

// ---------------------------------------------------------------------------
// Growth

TEST(MemoryBuffer, NewBufferIsEmpty) {
    TMemoryBuffer b;
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetLen(), 0u);
    EXPECT_EQ(b.GetCapacity(), 0u);
}

// The first append allocates 4 MiB beyond what it needs (a fixed-size append
// counts only the current length), and a second small append reuses the block.
TEST(MemoryBuffer, FirstAppendReservesFourMiBAhead) {
    struct Case {
        const char* what;
        void (*append)(TMemoryBuffer&);
        unsigned long capacity;
        unsigned long length;
    };
    const Case cases[] = {
        {"byte", [](TMemoryBuffer& b) { b.AppendByte(7); }, kSlack, 1},
        {"char", [](TMemoryBuffer& b) { b << 'x'; }, kSlack, 1},
        {"short", [](TMemoryBuffer& b) { b << static_cast<short>(1); }, kSlack, 2},
        {"long", [](TMemoryBuffer& b) { b << 1L; }, kSlack, 4},
        {"run of 10", [](TMemoryBuffer& b) { b.AppendData("0123456789", 10); }, 10 + kSlack, 10},
        {"C string", [](TMemoryBuffer& b) { b << "abc"; }, 3 + kSlack, 3},
        {"prefixed", [](TMemoryBuffer& b) { b.AppendStringWithLen(wxString("ab")); }, kSlack, 4},
    };
    for (const auto& c : cases) {
        TMemoryBuffer b;
        c.append(b);
        EXPECT_EQ(b.GetCapacity(), c.capacity) << c.what;
        EXPECT_EQ(b.GetLen(), c.length) << c.what;
        unsigned char* block = b.GetData();
        b.AppendData("xyz", 3);
        b << static_cast<unsigned short>(9);
        EXPECT_EQ(b.GetData(), block) << c.what << ": a small append needed no new block";
    }
}

TEST(MemoryBuffer, GrowthKeepsContentAndAddsSlack) {
    TMemoryBuffer b;
    b.Init(4);
    b.AppendData("abcd", 4);  // exactly fills: no growth for a run
    EXPECT_EQ(b.GetCapacity(), 4u);
    b.AppendByte('e');  // full block: grows to length + slack
    EXPECT_EQ(b.GetCapacity(), 4 + kSlack);
    EXPECT_EQ(bytesOf(b), bytesOf(std::string("abcde")));

    // A fixed-size append grows when it would exactly fill the block.
    TMemoryBuffer c;
    c.Init(6);
    c.AppendData("ab", 2);
    c << 0x01020304L;
    EXPECT_EQ(c.GetCapacity(), 2 + kSlack);
    EXPECT_EQ(bytesOf(c), (Bytes{'a', 'b', 1, 2, 3, 4}));
}

// ---------------------------------------------------------------------------
// Byte layouts

TEST(MemoryBuffer, IntegersAreBigEndian) {
    struct Case {
        const char* what;
        void (*append)(TMemoryBuffer&);
        Bytes expected;
    };
    const Case cases[] = {
        {"long 258", [](TMemoryBuffer& b) { b << 258L; }, {0, 0, 1, 2}},
        {"long 2^32+1 keeps the low 32 bits", [](TMemoryBuffer& b) { b << 4294967297L; }, {0, 0, 0, 1}},
        {"long -1", [](TMemoryBuffer& b) { b << -1L; }, {0xff, 0xff, 0xff, 0xff}},
        {"unsigned long", [](TMemoryBuffer& b) { b << 0x1deadbeefUL; }, {0xde, 0xad, 0xbe, 0xef}},
        {"short -2", [](TMemoryBuffer& b) { b << static_cast<short>(-2); }, {0xff, 0xfe}},
        {"unsigned short", [](TMemoryBuffer& b) { b << static_cast<unsigned short>(0x1234); }, {0x12, 0x34}},
        {"char", [](TMemoryBuffer& b) { b << static_cast<char>(-1); }, {0xff}},
        {"unsigned char", [](TMemoryBuffer& b) { b << static_cast<unsigned char>(0x80); }, {0x80}},
        {"chained", [](TMemoryBuffer& b) { b << static_cast<short>(1) << "ab" << 3L; }, {0, 1, 'a', 'b', 0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        TMemoryBuffer b;
        c.append(b);
        EXPECT_EQ(bytesOf(b), c.expected) << c.what;
    }
}

TEST(MemoryBuffer, TextAppends) {
    struct Case {
        const char* what;
        wxString text;
        Bytes plain;     // operator<<: UTF-8 up to the first NUL
        Bytes prefixed;  // AppendStringWithLen: 16-bit count and every byte
    };
    const Case cases[] = {
        {"ascii", wxString(L"abc"), {'a', 'b', 'c'}, {0, 3, 'a', 'b', 'c'}},
        {"empty", wxString(), {}, {0, 0}},
        {"two-byte UTF-8", wxString(L"\u00fc"), {0xc3, 0xbc}, {0, 2, 0xc3, 0xbc}},
        {"surrogate pair", wxString(L"\xd83d\xde00"), {0xf0, 0x9f, 0x98, 0x80}, {0, 4, 0xf0, 0x9f, 0x98, 0x80}},
        {"NUL inside", wxString(L"a\0b", 3), {'a'}, {0, 3, 'a', 0, 'b'}},
    };
    for (const auto& c : cases) {
        TMemoryBuffer plain;
        plain << c.text;
        EXPECT_EQ(bytesOf(plain), c.plain) << c.what;
        TMemoryBuffer prefixed;
        EXPECT_TRUE(prefixed.AppendStringWithLen(c.text)) << c.what;
        EXPECT_EQ(bytesOf(prefixed), c.prefixed) << c.what;
    }
}

TEST(MemoryBuffer, FileNameAppendsItsPath) {
    TMemoryBuffer b;
    b << wxFileName(wxString(L"dir/sub/file.txt"));
    EXPECT_EQ(bytesOf(b), bytesOf(std::string("dir/sub/file.txt")));
}

// The 16-bit prefix cannot describe 65,536 bytes or more: such a string is
// refused whole instead of being written with a wrapped length.
TEST(MemoryBuffer, PrefixedStringLimit) {
    TMemoryBuffer b;
    b << 'x';
    EXPECT_TRUE(b.AppendStringWithLen(wxString(std::wstring(65535, L'a'))));
    ASSERT_EQ(b.GetLen(), 1u + 2u + 65535u);
    EXPECT_EQ(b.GetData()[1], 0xff);
    EXPECT_EQ(b.GetData()[2], 0xff);

    TMemoryBuffer refused;
    refused << 'x';
    bool ok = true;
    std::string log = logOutput([&] { ok = refused.AppendStringWithLen(wxString(std::wstring(65536, L'a'))); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(bytesOf(refused), Bytes{'x'});
    EXPECT_NE(log.find("AppendStringWithLen"), std::string::npos) << log;

    // Counted in UTF-8 bytes, not characters: 40,000 two-byte characters.
    TMemoryBuffer wide;
    log = logOutput([&] { ok = wide.AppendStringWithLen(wxString(std::wstring(40000, L'\u00e9'))); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(wide.GetLen(), 0u);
}

// ---------------------------------------------------------------------------
// Reserve, Init, EnsureBufferSize

TEST(MemoryBuffer, ReserveInitEnsureOnFiveBytesInSixtyFour) {
    struct Case {
        const char* what;
        void (*op)(TMemoryBuffer&);
        bool sameBlock;
        unsigned long capacity;
        unsigned long length;
        bool keepsContent;
    };
    const Case cases[] = {
        {"Reserve(10) keeps all", [](TMemoryBuffer& b) { b.Reserve(10); }, true, 64, 5, true},
        {"Reserve(64) keeps all", [](TMemoryBuffer& b) { b.Reserve(64); }, true, 64, 5, true},
        {"Reserve(100) discards", [](TMemoryBuffer& b) { b.Reserve(100); }, false, 100, 0, false},
        {"Init(10) empties, keeps block", [](TMemoryBuffer& b) { b.Init(10); }, true, 64, 0, false},
        {"Init(100) discards", [](TMemoryBuffer& b) { b.Init(100); }, false, 100, 0, false},
        {"Ensure(10) nothing", [](TMemoryBuffer& b) { b.EnsureBufferSize(10); }, true, 64, 5, true},
        {"Ensure(100) copies", [](TMemoryBuffer& b) { b.EnsureBufferSize(100); }, false, 100, 5, true},
        {"ClearMemory keeps block", [](TMemoryBuffer& b) { b.ClearMemory(); }, true, 64, 0, false},
    };
    for (const auto& c : cases) {
        TMemoryBuffer b;
        b.Reserve(64);
        b.AppendData("hello", 5);
        ASSERT_EQ(b.GetCapacity(), 64u);
        unsigned char* block = b.GetData();
        c.op(b);
        EXPECT_EQ(b.GetData() == block, c.sameBlock) << c.what;
        EXPECT_EQ(b.GetCapacity(), c.capacity) << c.what;
        EXPECT_EQ(b.GetLen(), c.length) << c.what;
        if (c.keepsContent) {
            EXPECT_EQ(bytesOf(b), bytesOf(std::string("hello"))) << c.what;
        }
    }
}

TEST(MemoryBuffer, ReleaseMemoryFreesTheBlock) {
    TMemoryBuffer b;
    b << "abc";
    b.ReleaseMemory();
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetLen(), 0u);
    EXPECT_EQ(b.GetCapacity(), 0u);
    b << 'z';  // usable again
    EXPECT_EQ(bytesOf(b), Bytes{'z'});
}

TEST(MemoryBuffer, MoveTakesTheBlock) {
    TMemoryBuffer a;
    a << "abc";
    TMemoryBuffer b(std::move(a));
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(bytesOf(b), bytesOf(std::string("abc")));
    TMemoryBuffer c;
    c << "zz";
    c = std::move(b);
    EXPECT_EQ(bytesOf(c), bytesOf(std::string("abc")));
}

// ---------------------------------------------------------------------------
// Compression

TEST(MemoryBuffer, CompressRoundTrip) {
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", Bytes()},
        {"one byte", Bytes{42}},
        {"text", repetitiveText(100000)},
        {"random", pseudoRandom(70000, 1)},
    };
    for (const auto& [what, content] : cases) {
        TMemoryBuffer b;
        fill(b, content);
        ASSERT_TRUE(b.Compress()) << what;
        // One plain zlib stream: zlib's own uncompress reads it back.
        Bytes check(content.size() + 1);
        uLongf checkLen = check.size();
        ASSERT_EQ(uncompress(check.data(), &checkLen, b.GetData(), b.GetLen()), Z_OK) << what;
        EXPECT_EQ(checkLen, content.size()) << what;
        EXPECT_EQ(b.GetData()[0], 0x78) << what << ": zlib header, default level";

        ASSERT_TRUE(b.Uncompress(static_cast<long>(content.size()))) << what;
        EXPECT_EQ(bytesOf(b), content) << what;
    }
}

TEST(MemoryBuffer, CompressEmptyGivesShortStream) {
    TMemoryBuffer b;
    ASSERT_TRUE(b.Compress());
    EXPECT_GT(b.GetLen(), 0u);
    EXPECT_LE(b.GetLen(), 12u);
}

TEST(MemoryBuffer, UncompressIntoSmallerRoomFailsAndKeepsContent) {
    TMemoryBuffer b;
    fill(b, repetitiveText(5000));
    ASSERT_TRUE(b.Compress());
    const Bytes compressed = bytesOf(b);
    bool ok = true;
    std::string log = logOutput([&] { ok = b.Uncompress(4999); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(bytesOf(b), compressed);
    EXPECT_NE(log.find("TMemoryBuffer::Deompress failed (srclen: " + std::to_string(compressed.size())),
              std::string::npos)
        << log;
}

TEST(MemoryBuffer, UncompressWithLargerRoomGivesTheRealLength) {
    TMemoryBuffer b;
    fill(b, repetitiveText(3000));
    ASSERT_TRUE(b.Compress());
    ASSERT_TRUE(b.Uncompress(10000));
    EXPECT_EQ(bytesOf(b), repetitiveText(3000));
}

TEST(MemoryBuffer, CorruptStreamsFailCleanly) {
    TMemoryBuffer good;
    fill(good, repetitiveText(2000));
    ASSERT_TRUE(good.Compress());
    Bytes flipped = bytesOf(good);
    flipped[flipped.size() / 2] ^= 0x55;
    Bytes truncated = bytesOf(good);
    truncated.resize(truncated.size() / 2);
    const std::pair<const char*, Bytes> cases[] = {
        {"no content", Bytes()},
        {"not zlib", bytesOf(std::string("this is not a zlib stream at all"))},
        {"flipped byte", flipped},
        {"truncated", truncated},
    };
    for (const auto& [what, content] : cases) {
        TMemoryBuffer b;
        fill(b, content);
        bool ok = true;
        std::string log = logOutput([&] { ok = b.Uncompress(2000); });
        EXPECT_FALSE(ok) << what;
        EXPECT_EQ(bytesOf(b), content) << what;
        EXPECT_NE(log.find("TMemoryBuffer::Deompress failed"), std::string::npos) << what << ": " << log;
    }
}

// The expected size comes from files: a claim that is negative or beyond the
// limit is refused before any allocation, with a log line.
TEST(MemoryBuffer, UncompressRefusesImpossibleSizes) {
    TMemoryBuffer source;
    fill(source, repetitiveText(100));
    ASSERT_TRUE(source.Compress());
    const Bytes compressed = bytesOf(source);
    const long cases[] = {-1, LONG_MIN, static_cast<long>(TMemoryBuffer::MaxUncompressedSize) + 1, 1L << 40, LONG_MAX};
    for (long expected : cases) {
        TMemoryBuffer b;
        fill(b, compressed);
        bool ok = true;
        std::string log = logOutput([&] { ok = b.Uncompress(expected); });
        EXPECT_FALSE(ok) << expected;
        EXPECT_EQ(bytesOf(b), compressed) << expected;
        EXPECT_NE(log.find("refusing to uncompress"), std::string::npos) << expected << ": " << log;

        TMemoryBuffer dest;
        dest << "old";
        log = logOutput([&] { ok = source.Uncompress(dest, expected); });
        EXPECT_FALSE(ok) << expected;
        EXPECT_EQ(dest.GetLen(), 0u) << expected;
        EXPECT_NE(log.find("refusing to uncompress"), std::string::npos) << expected << ": " << log;
    }
}

// A small stream that claims a large size (within the limit) gets only as much
// room as deflate could ever produce from it, and still uncompresses.
TEST(MemoryBuffer, UncompressRoomIsBoundedByTheStream) {
    TMemoryBuffer b;
    fill(b, repetitiveText(50));
    ASSERT_TRUE(b.Compress());
    const unsigned long compressedLen = b.GetLen();
    ASSERT_TRUE(b.Uncompress(static_cast<long>(TMemoryBuffer::MaxUncompressedSize)));
    EXPECT_EQ(bytesOf(b), repetitiveText(50));
    EXPECT_LE(b.GetCapacity(), compressedLen * 1040 + 1024);

    // The bound never cuts a real stream short: the densest input deflates
    // far beyond 1000:1 and still comes back whole.
    TMemoryBuffer dense;
    fill(dense, Bytes(8 << 20, 0));
    ASSERT_TRUE(dense.Compress());
    ASSERT_TRUE(dense.Uncompress(static_cast<long>(TMemoryBuffer::MaxUncompressedSize)));
    EXPECT_EQ(dense.GetLen(), 8u << 20);
}

TEST(MemoryBuffer, UncompressIntoAnotherBuffer) {
    const Bytes content = repetitiveText(20000);
    TMemoryBuffer source;
    fill(source, content);
    ASSERT_TRUE(source.Compress());
    const Bytes compressed = bytesOf(source);

    TMemoryBuffer dest;
    ASSERT_TRUE(source.Uncompress(dest, static_cast<long>(content.size())));
    EXPECT_EQ(bytesOf(dest), content);
    EXPECT_EQ(bytesOf(source), compressed);

    // A block that is large enough is reused.
    unsigned char* block = dest.GetData();
    ASSERT_TRUE(source.Uncompress(dest, static_cast<long>(content.size())));
    EXPECT_EQ(dest.GetData(), block);
    EXPECT_EQ(bytesOf(dest), content);

    // Failure leaves the source alone and the destination empty.
    bool ok = true;
    std::string log = logOutput([&] { ok = source.Uncompress(dest, 100); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(dest.GetLen(), 0u);
    EXPECT_EQ(bytesOf(source), compressed);
    EXPECT_NE(log.find("TMemoryBuffer::Decompress failed (srclen: "), std::string::npos) << log;

    // Into itself it behaves as the in-place form.
    ASSERT_TRUE(source.Uncompress(source, static_cast<long>(content.size())));
    EXPECT_EQ(bytesOf(source), content);
}

// ---------------------------------------------------------------------------
// Cipher

// Independent statement of the cipher: byte i of the stream (counting from
// the first byte ciphered with state 0) is XORed with character (i mod 16) of
// the password's MD5 text.
Bytes referenceCipher(const Bytes& in, const std::string& keyText, size_t streamStart) {
    Bytes out = in;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] ^= static_cast<unsigned char>(keyText[(streamStart + i) % 16]);
    return out;
}

// Key texts: the first 16 hex characters of MD5 of the password's UTF-8 bytes
// (MD5("secret") = 5ebe2294ecd0e0f08eab7690d2a6ee69, MD5("p\xc3\xa4sswort") =
// 82c81e1208ef287416f23e0f15e7e2ed, MD5("abc") = 900150983cd24fb0...).
TEST(MemoryBufferCipher, KeyStream) {
    struct Case {
        wxString password;
        std::string key;
    };
    const Case cases[] = {
        {wxString(L"secret"), "5ebe2294ecd0e0f0"},
        {wxString(L"p\u00e4sswort"), "82c81e1208ef2874"},
        {wxString(L"abc\0def", 7), "900150983cd24fb0"},  // the password ends at its first NUL
    };
    for (const auto& c : cases) {
        // Zero bytes show the key stream itself: the 16 characters repeated.
        TMemoryBuffer b;
        fill(b, Bytes(40, 0));
        EXPECT_TRUE(b.Encrypt(c.password, nullptr, 0));
        const std::string expected = c.key + c.key + c.key.substr(0, 8);
        EXPECT_EQ(bytesOf(b), bytesOf(expected)) << c.key;
    }
}

TEST(MemoryBufferCipher, SecretRoundTrip) {
    const Bytes plain = bytesOf(std::string("The savegame of chapter two, with \x01\x02\xff bytes."));
    TMemoryBuffer b;
    fill(b, plain);
    ASSERT_TRUE(b.Encrypt(wxString(L"secret"), nullptr, 0));
    EXPECT_EQ(bytesOf(b), referenceCipher(plain, "5ebe2294ecd0e0f0", 0));
    EXPECT_NE(bytesOf(b), plain);
    ASSERT_TRUE(b.Decrypt(wxString(L"secret"), nullptr, 0));
    EXPECT_EQ(bytesOf(b), plain);
}

TEST(MemoryBufferCipher, EmptyPasswordChangesNothing) {
    TMemoryBuffer b;
    fill(b, repetitiveText(33));
    unsigned long state = 7;
    EXPECT_TRUE(b.Decrypt(wxString(), &state, 0));
    EXPECT_EQ(bytesOf(b), repetitiveText(33));
    EXPECT_EQ(state, 7u);
}

// Ciphering in pieces with one state variable gives the bytes of ciphering
// everything at once; the state ends at the position in the 16-character pass.
TEST(MemoryBufferCipher, PiecesMatchWhole) {
    const Bytes plain = pseudoRandom(100, 3);
    const std::vector<std::vector<size_t>> splits = {{10, 10}, {16, 16}, {1, 15, 1}, {37, 0, 63}, {100}};
    for (const auto& pieces : splits) {
        unsigned long state = 0;
        Bytes out;
        size_t at = 0;
        for (size_t n : pieces) {
            TMemoryBuffer piece;
            piece.AppendData(plain.data() + at, n);
            EXPECT_TRUE(piece.Encrypt(wxString(L"secret"), &state, 0));
            Bytes got = bytesOf(piece);
            out.insert(out.end(), got.begin(), got.end());
            at += n;
        }
        EXPECT_EQ(out, referenceCipher(Bytes(plain.begin(), plain.begin() + at), "5ebe2294ecd0e0f0", 0));
        // After k bytes the state is 16 when k is a positive multiple of 16, else k mod 16.
        unsigned long expectedState = at == 0 ? 0 : ((at - 1) % 16) + 1;
        EXPECT_EQ(state, expectedState) << at;
    }
    // The documented case: 10 and then 10 more leave the state at 4.
    unsigned long state = 0;
    TMemoryBuffer a, b;
    fill(a, Bytes(10, 0));
    fill(b, Bytes(10, 0));
    a.Encrypt(wxString(L"k"), &state, 0);
    b.Encrypt(wxString(L"k"), &state, 0);
    EXPECT_EQ(state, 4u);
}

TEST(MemoryBufferCipher, OffsetLeavesEarlierBytes) {
    const Bytes plain = pseudoRandom(30, 5);
    TMemoryBuffer b;
    fill(b, plain);
    unsigned long state = 0;
    b.Encrypt(wxString(L"secret"), &state, 12);
    Bytes got = bytesOf(b);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 12, got.begin()));
    Bytes tail(plain.begin() + 12, plain.end());
    Bytes expectedTail = referenceCipher(tail, "5ebe2294ecd0e0f0", 0);
    EXPECT_TRUE(std::equal(expectedTail.begin(), expectedTail.end(), got.begin() + 12));
    EXPECT_EQ(state, 2u);

    // An offset at or past the end ciphers nothing and leaves the state.
    state = 5;
    b.Encrypt(wxString(L"secret"), &state, 30);
    b.Encrypt(wxString(L"secret"), &state, 1000);
    EXPECT_EQ(state, 5u);
    EXPECT_EQ(bytesOf(b), got);

    // Nothing held at all.
    TMemoryBuffer empty;
    EXPECT_TRUE(empty.Decrypt(wxString(L"secret"), &state, 0));
    EXPECT_EQ(state, 5u);
}

// ---------------------------------------------------------------------------
// TMemoryFile

TEST(MemoryFile, ReserveAndDetach) {
    TMemoryFile f;
    EXPECT_EQ(f.GetSize(), 0);
    std::string log = logOutput([&] { EXPECT_EQ(f.GetBuffer(), nullptr); });
    EXPECT_NE(log.find("Accessing buffer of memory file but buffer does not exist"), std::string::npos) << log;

    ASSERT_TRUE(f.Reserve(100));
    EXPECT_EQ(f.GetSize(), 100);
    unsigned char* first = f.GetBuffer();
    ASSERT_NE(first, nullptr);
    first[99] = 1;

    // A smaller request keeps the larger buffer and its size.
    ASSERT_TRUE(f.Reserve(10));
    EXPECT_EQ(f.GetBuffer(), first);
    EXPECT_EQ(f.GetSize(), 100);

    ASSERT_TRUE(f.Reserve(200));
    EXPECT_EQ(f.GetSize(), 200);

    unsigned char* owned = f.GetBuffer();
    f.DetachBuffer();
    EXPECT_EQ(f.GetSize(), 0);
    logOutput([&] { EXPECT_EQ(f.GetBuffer(), nullptr); });
    delete[] owned;

    ASSERT_TRUE(f.Reserve(5));
    f.ReleaseMemory();
    EXPECT_EQ(f.GetSize(), 0);
}

// A negative size (a corrupt length read from a file) is refused instead of
// turning into a huge allocation.
TEST(MemoryFile, NegativeSizeIsRefused) {
    TMemoryFile f;
    EXPECT_FALSE(f.Reserve(-1));
    EXPECT_EQ(f.GetSize(), 0);
    ASSERT_TRUE(f.Reserve(8));
    unsigned char* block = f.GetBuffer();
    EXPECT_FALSE(f.Reserve(LONG_MIN));
    EXPECT_EQ(f.GetBuffer(), block);
    EXPECT_EQ(f.GetSize(), 8);
}

TEST(MemoryFile, AllocationFailureLeavesNoBuffer) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on impossible allocations instead of failing them";
#endif
    TMemoryFile f;
    ASSERT_TRUE(f.Reserve(16));
    // Far beyond any address space: the allocation fails and is reported.
    EXPECT_FALSE(f.Reserve(LONG_MAX));
    EXPECT_EQ(f.GetSize(), 0);
    logOutput([&] { EXPECT_EQ(f.GetBuffer(), nullptr); });
}

}  // namespace
