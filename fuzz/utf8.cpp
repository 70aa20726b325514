// links: brn_base
// The UTF-8 codec and the wxString conversions: random bytes decoded, encoded
// and decoded again; random 32-bit units encoded and decoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/wxstring.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool isSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::wstring decode(const char* src, size_t n) {
    const int units = wine_utf8_mbstowcs(0, src, static_cast<int>(n), nullptr, 0);
    check(units >= 0 && static_cast<size_t>(units) <= n);
    std::wstring out(static_cast<size_t>(units), L'\0');
    if (units > 0) {
        check(wine_utf8_mbstowcs(0, src, static_cast<int>(n), out.data(), units) == units);
        // One unit short must be refused, never overrun.
        if (units > 1) {
            std::wstring small(static_cast<size_t>(units - 1), L'\0');
            check(wine_utf8_mbstowcs(0, src, static_cast<int>(n), small.data(), units - 1) == -1);
        }
    }
    return out;
}

std::string encode(const wchar_t* src, size_t n) {
    const int bytes = wine_utf8_wcstombs(0, src, static_cast<int>(n), nullptr, 0);
    check(bytes >= 0 && static_cast<size_t>(bytes) <= 4 * n);
    std::string out(static_cast<size_t>(bytes), '\0');
    if (bytes > 0) {
        check(wine_utf8_wcstombs(0, src, static_cast<int>(n), out.data(), bytes) == bytes);
        if (bytes > 1) {
            std::string small(static_cast<size_t>(bytes - 1), '\0');
            check(wine_utf8_wcstombs(0, src, static_cast<int>(n), small.data(), bytes - 1) == -1);
        }
    }
    return out;
}

// Units that survive encoding: no lone surrogates, nothing above U+10FFFF.
std::wstring encodable(const std::wstring& units) {
    std::wstring out;
    for (size_t i = 0; i < units.size(); ++i) {
        const wchar_t c = units[i];
        const unsigned u = static_cast<unsigned>(c);
        if (u > 0x10FFFF)
            continue;
        if (isSurrogate(c)) {
            if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                out.push_back(c);
                out.push_back(units[++i]);
            }
            continue;
        }
        if (u > 0xFFFF) {
            // A single unit above U+FFFF comes back as a surrogate pair.
            const unsigned v = u - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 | (v >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 | (v & 0x3FF)));
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);

    // Bytes -> units -> bytes -> units.
    const std::wstring units = decode(bytes, size);
    for (wchar_t c : units)
        check(static_cast<unsigned>(c) <= 0xFFFF);
    const std::string encoded = encode(units.data(), units.size());
    const std::wstring again = decode(encoded.data(), encoded.size());
    check(again == encodable(units));
    // Text that came out of the encoder is a fixed point.
    check(encode(again.data(), again.size()) == encoded);

    // Sequence by sequence with decode_utf8_char: always moves forward, never past the end.
    {
        const char* p = bytes;
        const char* end = bytes + size;
        while (p < end) {
            const unsigned char lead = static_cast<unsigned char>(*p++);
            const char* before = p;
            const unsigned c = decode_utf8_char(lead, &p, end);
            check(p >= before && p <= end);
            check(p - before <= utf8_next_char_len(lead) - 1);
            if (c != 0xFFFFFFFFu && lead >= 0x80)
                check(p - before == utf8_next_char_len(lead) - 1);
        }
    }

    // The wxString constructors and the older names agree on the text up to the first NUL.
    const size_t textLen = strnlen(bytes, size);
    const std::wstring prefix = decode(bytes, textLen);
    check(wxString(bytes, size) == prefix);
    check(wxString(std::string(bytes, size)) == prefix);
    check(wxString(std::string(bytes, textLen).c_str()) == prefix);
    std::wstring appended = L"x";
    brnDecodeUTF8(bytes, size, appended);
    check(appended == L"x" + prefix);
    wxString viaToUTF = L"keep";
    toUTF(&viaToUTF, std::string(bytes, textLen).c_str());
    check(prefix.empty() ? viaToUTF == L"keep" : viaToUTF == prefix);

    // The mb_str of a decoded string is its encoding up to the first U+0000.
    const wxString text(bytes, size);
    check(text.mb_str() == encode(text.data(), text.size()));
    std::string viaEncode;
    brnEncodeUTF8(text.c_str(), text.size(), viaEncode);
    check(viaEncode == text.mb_str());

    // Arbitrary 32-bit units (lone surrogates, values beyond U+10FFFF, negatives).
    std::vector<wchar_t> raw(size / 4);
    if (!raw.empty())
        std::memcpy(raw.data(), data, raw.size() * 4);
    const std::wstring rawUnits(raw.begin(), raw.end());
    const std::string rawEncoded = encode(rawUnits.data(), rawUnits.size());
    check(decode(rawEncoded.data(), rawEncoded.size()) == encodable(rawUnits));
    std::string viaToMB = "keep";
    const std::wstring rawText(rawUnits.c_str());
    toMB(&viaToMB, rawText.c_str());
    const std::string rawTextEncoded = encode(rawText.data(), rawText.size());
    check(rawTextEncoded.empty() ? viaToMB == "keep" : viaToMB == rawTextEncoded);
    return 0;
}
