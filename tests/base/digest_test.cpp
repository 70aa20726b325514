/*
 * Checks the MD5, SHA-1, Base64 and HMAC-SHA-1 helpers against published vectors, against digests
 * computed elsewhere and against one another. Small wrappers turn raw hashes and C text into
 * std::string, so that the case tables compare by content and failures print readable values.
 * Other tests drive the piecewise interfaces by hand and expect the same result as the one-call
 * form. The tests share constant tables and no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/md5.h"
#include "base/hmac.h"
#include "base/sha1.h"

namespace {

// The MD5 text functions return a block that must be released with free. The default deleter of
// unique_ptr would use delete, which must not be mixed with that kind of block.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using CText = std::unique_ptr<char, FreeDeleter>;

// The length comes from size(), so zero bytes inside the input are hashed too. A null result
// becomes the text "<null>", because building a std::string from a null pointer is undefined,
// while this text simply fails the comparison.
std::string md5Of(const std::string& s) {
    CText hex(MD5String(s.data(), s.size()));
    return hex ? std::string(hex.get()) : std::string("<null>");
}

std::string sha1Of(const std::string& s) {
    unsigned char hash[20];
    sha1::calc(s.data(), static_cast<int>(s.size()), hash);
    // 20 hash bytes give 40 hex digits, and the terminator makes 41.
    char hex[41];
    sha1::toHexString(hash, hex);
    return hex;
}

// The input is a std::string so that its length travels with it. The expected text may stay a
// plain pointer, since comparing it with a std::string compares characters, not addresses.
struct DigestCase {
    std::string input;
    const char* expected;
};

// The test suite of RFC 1321, appendix A.5.
const DigestCase kMd5Rfc[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, RfcVectors) {
    for (const auto& c : kMd5Rfc)
        EXPECT_EQ(md5Of(c.input), c.expected) << "input \"" << c.input << "\"";
}

// Lengths around the padding boundary (56 and 64 bytes) of 'x' repeated; the
// expected digests come from an independent MD5 and SHA-1 implementation.
struct BoundaryCase {
    size_t length;
    const char* md5;
    const char* sha1;
};
// Both hashes append one marker byte and an 8-byte length. At 55 bytes that makes 55 + 1 + 8 = 64,
// exactly one block, while 56 bytes spill into a second. 119 and 120 repeat the step one block
// later: 119 + 9 = 128 still fits two blocks, 120 needs a third.
const BoundaryCase kBoundary[] = {
    {55, "04364420e25c512fd958a70738aa8f72", "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
    {56, "668a72d5ba17f08e62dabcafad6db14b", "901305367c259952f4e7af8323f480d59f81335b"},
    {63, "7dc2ca208106a2f703567bdff99d8981", "0ddc4e0cccd9a12850deb5abb0853a4425559fec"},
    {64, "c1bb4f81d892b2d57947682aeb252456", "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
    {65, "1bc932052302d074bdec39795fe00cf6", "78c741ddc482e4cdf8c474a0876347a0905b6233"},
    {119, "ab347a5f68c8a443cfcddc633f12c24f", "4300320394f7ee239bcdce7d3b8bcee173a0cd5c"},
    {120, "fb98667f98096de92620b64f46e1c5b5", "ceb2821639c4b6dcb10bce0e522ca2e608ce056d"},
};

TEST(Digest, PaddingBoundaries) {
    for (const auto& c : kBoundary) {
        std::string input(c.length, 'x');
        EXPECT_EQ(md5Of(input), c.md5) << "length " << c.length;
        EXPECT_EQ(sha1Of(input), c.sha1) << "length " << c.length;
    }
}

TEST(Md5, UpdateInPiecesMatchesOneCall) {
    // 7 and 256 share no factor, so the first 256 of these 300 characters take every byte value
    // once, zero and the high ones included. The length is four full blocks plus 44 bytes.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>(i * 7 + 3);
    const std::string whole = md5Of(text);
    // The splits leave the context in different states before the second Update: 1, 55 and 63
    // leave a partly filled block, 64 ends exactly on a block, 65 starts the next one, and 200
    // leaves 8 bytes after three blocks.
    for (size_t split : {size_t(1), size_t(55), size_t(63), size_t(64), size_t(65), size_t(200)}) {
        md5 ctx;
        ctx.Update(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(split));
        ctx.Update(reinterpret_cast<const unsigned char*>(text.data()) + split,
                   static_cast<unsigned>(text.size() - split));
        // Finalize adds the padding and the length, so it has to come after the last Update and
        // before the digest is read.
        ctx.Finalize();
        CText hex(PrintMD5(ctx.GetDigest()));
        EXPECT_EQ(std::string(hex.get()), whole) << "split at " << split;
    }
}

TEST(Md5, EncodeAndDecodeAreLittleEndian) {
    // The lowest byte is stored first, so 0x04030201 becomes 1, 2, 3, 4. The length passed to
    // Encode and Decode counts bytes, not words: 8 for two words.
    const uint32_t words[2] = {0x04030201u, 0xddccbbaau};
    unsigned char bytes[8];
    md5::Encode(bytes, words, 8);
    const unsigned char expected[8] = {1, 2, 3, 4, 0xaa, 0xbb, 0xcc, 0xdd};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 8));
    uint32_t back[2];
    md5::Decode(back, bytes, 8);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
}

TEST(Md5, TextIsANewBlockEveryCall) {
    // Both texts stay alive until the end of the test. If the first were freed earlier, the
    // allocator could hand out the same address again and the pointer comparison would mean
    // nothing.
    CText a(MD5String("abc", 3));
    CText b(MD5String("abc", 3));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(std::strlen(a.get()), 32u);
    // The leading bytes 0x00, 0x01 and 0x0a need a padding zero in the text. Printed without it
    // they would shorten the result below 32 digits.
    const unsigned char digest[16] = {0x00, 0x01, 0x0a, 0xff, 0x10, 0x20, 0x30, 0x40,
                                      0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0, 0xcd};
    CText p(PrintMD5(digest));
    CText q(PrintMD5(digest));
    EXPECT_STREQ(p.get(), "00010aff102030405060708090a0b0cd");
    EXPECT_NE(p.get(), q.get());
}

TEST(Md5, FileDigest) {
    // This must be a writable array, because mkstemp replaces the X characters with the name it
    // created.
    char path[] = "/tmp/brn_md5_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // More than one 1,024-byte read, with a short last read.
    std::string content(2500, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31);
    // The stream takes over the descriptor, so the fclose below closes both. It also flushes the
    // buffered bytes, which has to happen before MD5File opens the path. The 2,500 bytes read as
    // 1,024 + 1,024 + 452.
    FILE* f = fdopen(fd, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
    std::fclose(f);
    CText fromFile(MD5File(path));
    // The file is removed before the result is asserted, since a failing ASSERT_TRUE leaves the
    // test at once.
    std::remove(path);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(std::string(fromFile.get()), md5Of(content));
}

TEST(Md5, MissingFileGivesNull) {
    EXPECT_EQ(MD5File("/nonexistent/dir/file.bin"), nullptr);
    EXPECT_EQ(MD5File(nullptr), nullptr);
}

TEST(Md5, SaltAddsTheNextCharacterAndAConstant) {
    // Salting "\x01\x02" and "\x01\x03" gives first bytes one apart, so the
    // next character takes part; the last byte only sees the terminator.
    char a[] = "\x01\x02";
    char b[] = "\x01\x03";
    Salt(a);
    Salt(b);
    EXPECT_EQ(static_cast<unsigned char>(b[0]) - static_cast<unsigned char>(a[0]), 1);
    // The last byte becomes 2 + 0 + constant, so subtracting 2 recovers the constant. The first
    // byte must then be 1 + 2 + constant modulo 256, which shows that its neighbour is added with
    // its unsalted value.
    const unsigned char constant = static_cast<unsigned char>(a[1]) - 2;
    EXPECT_EQ(static_cast<unsigned char>(a[0]), static_cast<unsigned char>(1 + 2 + constant));
    Salt(nullptr);  // ignored
}

// Takes copies because sorting reorders them. Equal sorted strings mean the same bytes with the
// same number of repeats.
bool samePermutedBytes(std::string a, std::string b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

TEST(Md5, ShufflesPermuteWithinGroups) {
    // The lengths cover an empty text, tails of 1, 2 and 3 bytes alone, one full group, a group
    // with a tail of 3, and three groups with a tail of 1.
    for (size_t len : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(7), size_t(13)}) {
        std::string original;
        for (size_t i = 0; i < len; ++i)
            original += static_cast<char>('a' + i);
        std::string s1 = original;
        shuffle(reinterpret_cast<unsigned char*>(s1.data()), s1.size());
        std::string s2 = original;
        Shuffle(s2.data());
        // Each 4-byte group (and the tail) keeps its own bytes.
        for (size_t g = 0; g < len; g += 4) {
            size_t n = std::min<size_t>(4, len - g);
            EXPECT_TRUE(samePermutedBytes(s1.substr(g, n), original.substr(g, n))) << len;
            EXPECT_TRUE(samePermutedBytes(s2.substr(g, n), original.substr(g, n))) << len;
        }
        // The letters are all different, so a byte that moves is sure to change the string. Below
        // two characters there is no other order.
        if (len >= 2) {
            EXPECT_NE(s1, original) << len;
            EXPECT_NE(s2, original) << len;
        }
    }
    // Null calls have no result to compare; the test passes when they return.
    Shuffle(nullptr);
    shuffle(nullptr, 4);
}

TEST(Md5, ManipulateIsSaltThenShuffle) {
    char a[] = "password1";
    char b[] = "password1";
    ManipulateForMD5(a);
    // The length is taken before salting, because a salted byte is a sum modulo 256 and may become
    // 0, which would end strlen early. The comparison uses memcmp for the same reason.
    size_t len = std::strlen(b);
    Salt(b);
    shuffle(reinterpret_cast<unsigned char*>(b), len);
    EXPECT_EQ(0, std::memcmp(a, b, len));
    ManipulateForMD5(nullptr);
}

// FIPS 180-1 appendix A and B, and the empty message.
TEST(Sha1, StandardVectors) {
    // The 56-character message pushes the length field into a second block. The million characters
    // are exactly 15,625 blocks, so their padding fills a block of its own.
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sha1Of(c.input), c.expected) << "length " << c.input.size();
}

// Rebuilds calc by hand: 150 bytes are two full blocks and a rest of 22. The blocks must go in
// message order, because result carries the running state from one to the next. finish needs the
// total of 150 as well as the rest, since the length of the whole message is part of the hash.
TEST(Sha1, BlockPiecesMatchCalc) {
    std::string text(150, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    std::unique_ptr<unsigned int[]> result(sha1::initResult());
    unsigned int words[80];
    sha1::doBlock(p, words, result.get());
    sha1::doBlock(p + 64, words, result.get());
    unsigned char hash[20];
    sha1::finish(p + 128, words, 22, 150, result.get(), hash);
    char hex[41];
    sha1::toHexString(hash, hex);
    EXPECT_EQ(std::string(hex), sha1Of(text));
}

TEST(Sha1, NegativeLengthIsEmpty) {
    unsigned char hash[20];
    sha1::calc("abc", -5, hash);
    char hex[41];
    sha1::toHexString(hash, hex);
    EXPECT_STREQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

std::string b64(const std::string& s) {
    return base64_encode(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
}

// RFC 4648 section 10.
TEST(Base64, RfcVectorsBothWays) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(b64(plain), text);
        EXPECT_EQ(base64_decode(text), plain) << text;
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // These lengths leave remainders 2, 0 and 1 modulo 3, so the texts end in "=", in no padding
    // and in "==". The character check also rules out line breaks in the 344 characters that 256
    // bytes give.
    for (size_t n : {size_t(254), size_t(255), size_t(256)}) {
        std::string text = b64(all.substr(0, n));
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(base64_decode(text), all.substr(0, n));
    }
}

// Decoding stops at "=", at any character outside the alphabet and at the end;
// short final groups need no padding; spare low bits are ignored.
TEST(Base64, LenientDecoding) {
    // Text comes first here and bytes second, the reverse of the RFC table. In "Zh==" the values
    // 25 and 33 give the bits 011001 100001; the first eight are 0x66, "f", and the last four are
    // dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\nYmFy", "foo"},  // line break ends the text
        {"Zm9v YmFy", "foo"},   // so does a blank
        {"Zg", "f"},            // 2 characters, no padding
        {"Zm8", "fo"},          // 3 characters, no padding
        {"Z", ""},              // a lone character gives nothing
        {"Zm9vY", "foo"},       // lone character after a full group
        {"=Zm9v", ""},          // starts with "="
        {"Zh==", "f"},          // spare low bits set: ignored
        {"Zm9=Zm9v", "fo"},     // nothing after "=" is read
        {"Zm9v*", "foo"},       // other characters end it too
        {"+/+/", std::string("\xfb\xff\xbf", 3)},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(base64_decode(text), plain) << "text \"" << text << "\"";
}

TEST(Base64, BothNamePairsAgree) {
    // The same strings serve as bytes to encode and as text to decode. The one starting with a
    // zero byte needs its explicit length, or it would be empty.
    const std::string inputs[] = {"", "a", "ab", "abc", std::string("\0\x01\xfe\xff", 4), "Zm9v\nYmFy"};
    for (const auto& s : inputs) {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        EXPECT_EQ(sha1::base64_encode(p, static_cast<unsigned>(s.size())),
                  base64_encode(p, static_cast<unsigned>(s.size())));
        EXPECT_EQ(sha1::base64_decode(s), base64_decode(s));
    }
}

}  // namespace

// RFC 2202's HMAC-SHA-1 cases: short, text and block-sized keys, data that
// fills more than one block, and keys longer than a block.
TEST(HmacSha1, RfcVectors) {
    struct Case {
        std::string key, data, mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        unsigned char mac[kHmacSha1Size];
        HmacSha1(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac);
        EXPECT_EQ(HexText(mac, sizeof mac), c.mac) << c.data;
        // The size is passed because a code may contain zero bytes; the first one ends in 00.
        EXPECT_EQ(HexBytes(c.mac), std::string(reinterpret_cast<const char*>(mac), sizeof mac));
    }
}

TEST(HmacSha1, CodesCompareWholeAndHexTextReadsOnlyDigits) {
    // The arrays differ in their last byte alone, so a comparison that stopped short would call
    // them equal.
    const unsigned char a[3] = {1, 2, 3}, b[3] = {1, 2, 4};
    EXPECT_TRUE(SameCode(a, a, 3));
    EXPECT_FALSE(SameCode(a, b, 3));
    // An odd number of digits, no valid digit, and a bad second digit all give an empty string,
    // which is how HexBytes reports unreadable text.
    for (const char* bad : {"abc", "zz", "0g"})
        EXPECT_EQ(HexBytes(bad), "") << bad;
    EXPECT_EQ(HexBytes("00FfA0"), std::string("\x00\xff\xa0", 3));
}
