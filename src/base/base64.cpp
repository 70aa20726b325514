/*
 * Converts between bytes and base64 text. Encoding treats three bytes as one 24-bit number cut
 * into four 6-bit indices; decoding looks characters up in a table built at compile time from the
 * same alphabet, so the two directions cannot drift apart. The decoder's fast loop takes whole
 * groups, and a second loop continues where it stopped.
 */
#include "base/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character, -1 outside the alphabet.
struct DecodeTable {
    // Explicitly signed, because plain char is unsigned on some platforms and could not hold -1.
    signed char value[256];
    constexpr DecodeTable() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr DecodeTable kDecode;

}  // namespace

std::string base64_encode(const unsigned char* bytes, unsigned int len) {
    std::string out;
    if (!bytes || len == 0)
        return out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters. Widening first keeps
    // the addition from wrapping.
    out.reserve((static_cast<size_t>(len) + 2) / 3 * 4);
    unsigned int i = 0;
    for (; i + 3 <= len; i += 3) {
        unsigned int v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    unsigned int rest = len - i;
    if (rest == 1) {
        // The byte 0x4D gives the indices 19 and 16, so the text is "TQ==".
        unsigned int v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned int v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    // Room for the worst case: 7 characters give at most 3 bytes from the whole group and 2 from
    // the tail.
    std::string out(text.size() / 4 * 3 + 2, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    char* o = out.data();
    size_t i = 0;
    // Whole groups while all four characters belong to the alphabet.
    for (; i + 4 <= n; i += 4) {
        const int a = kDecode.value[in[i]], b = kDecode.value[in[i + 1]], c = kDecode.value[in[i + 2]],
                  d = kDecode.value[in[i + 3]];
        // -1 has all bits set, so a single bad character makes the whole OR negative.
        if ((a | b | c | d) < 0)
            break;
        const unsigned int v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>(v >> 8);
        o[2] = static_cast<char>(v);
        o += 3;
    }
    // The characters before the end or the first one outside the alphabet.
    unsigned int acc = 0;
    int have = 0;
    for (; i < n && have < 4; ++i) {
        const int v = kDecode.value[in[i]];
        if (v < 0)
            break;
        acc = (acc << 6) | static_cast<unsigned int>(v);
        ++have;
    }
    // Two characters carry 12 bits, of which the low 4 are spare: "TQ" gives 1232, and 1232 >> 4
    // is 0x4D.
    if (have == 2) {
        *o++ = static_cast<char>((acc >> 4) & 0xff);
    } else if (have == 3) {
        *o++ = static_cast<char>((acc >> 10) & 0xff);
        *o++ = static_cast<char>((acc >> 2) & 0xff);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}
