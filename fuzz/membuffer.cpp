// links: brn_files
// The byte buffers: uncompressing arbitrary bytes with arbitrary claimed sizes,
// the password cipher on arbitrary lengths and offsets, base64 decoding, and
// big-endian numbers and length-prefixed strings read through TFile past the end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/base64.h"
#include "base/membuffer.h"
#include "base/wxlog.h"
#include "files/tfile.h"
#include "fuzzscratch.h"

namespace {

std::string scratchPath() {
    static const std::string path = brnFuzzScratchPath("membuffer", ".bin");
    return path;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Takes bytes from the front of the input; missing bytes read as 0.
struct Input {
    const uint8_t* p;
    size_t n;
    uint64_t take(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v = (v << 8) | (n > 0 ? *p : 0);
            if (n > 0)
                ++p, --n;
        }
        return v;
    }
};

// Claimed sizes: small and exact ones are the interesting ones, extreme ones must be refused.
// Exactly sized: the growth slack of plain appends (megabytes) would make every
// run slow under the sanitizers without reaching any other code.
void fill(TMemoryBuffer& buffer, const uint8_t* p, size_t n) {
    buffer.Init(n);
    buffer.AppendData(p, n);
    check(buffer.GetLen() == n);
}

long claimedSize(uint64_t raw, size_t actual) {
    switch (raw & 7) {
    case 0: return static_cast<long>(actual);
    case 1: return static_cast<long>(actual) - 1;
    case 2: return static_cast<long>(raw >> 3) & 0xFFFF;
    case 3: return -static_cast<long>(raw >> 3);
    case 4: return static_cast<long>(TMemoryBuffer::MaxUncompressedSize) + static_cast<long>((raw >> 3) & 0xFF);
    default: return static_cast<long>(raw);
    }
}

void fuzzUncompress(Input in) {
    const uint64_t claim = in.take(8);
    const bool wrap = (claim & 8) != 0;
    TMemoryBuffer source;
    fill(source, in.p, in.n);
    if (wrap)
        check(source.Compress());
    const long expected = claimedSize(claim >> 4, in.n);
    TMemoryBuffer dest;
    const bool ok = source.Uncompress(dest, expected);
    if (!ok)
        check(dest.GetLen() == 0);
    else
        check(expected >= 0 && dest.GetLen() <= static_cast<unsigned long>(expected));
    if (wrap && expected >= static_cast<long>(in.n) &&
        static_cast<unsigned long>(expected) <= TMemoryBuffer::MaxUncompressedSize) {
        check(ok && dest.GetLen() == in.n && (in.n == 0 || std::memcmp(dest.GetData(), in.p, in.n) == 0));
    }
    // In place: a failure keeps the content.
    const unsigned long before = source.GetLen();
    std::string copy(reinterpret_cast<const char*>(source.GetData()), before);
    if (!source.Uncompress(expected)) {
        check(source.GetLen() == before && (before == 0 || std::memcmp(source.GetData(), copy.data(), before) == 0));
    } else {
        check(ok && source.GetLen() == dest.GetLen());
    }
    // Into itself.
    source.Uncompress(source, expected);
}

void fuzzCipher(Input in) {
    const uint64_t head = in.take(4);
    const size_t pwLen = (head >> 24) & 15;
    const unsigned long offset = (head >> 8) & 0xFFFF;
    const unsigned long state0 = head & 0xFF;
    const std::string pw(reinterpret_cast<const char*>(in.p), std::min(pwLen, in.n));
    in.p += pw.size();
    in.n -= pw.size();
    const wxString password(pw);
    TMemoryBuffer buffer;
    fill(buffer, in.p, in.n);
    unsigned long s1 = state0;
    check(buffer.Encrypt(password, &s1, offset));
    // In two pieces, carrying the state, the same as in one go.
    TMemoryBuffer pieces;
    fill(pieces, in.p, in.n);
    unsigned long s2 = state0;
    const unsigned long cut = offset + (in.n > offset ? (in.n - offset) / 2 : 0);
    TMemoryBuffer first;
    fill(first, in.p, std::min<size_t>(cut, in.n));
    check(first.Decrypt(password, &s2, offset));
    unsigned long s3 = s2;
    check(pieces.Decrypt(password, &s3, std::min<size_t>(cut, in.n)));
    if (in.n > 0) {
        check(std::memcmp(pieces.GetData() + std::min<size_t>(cut, in.n),
                          buffer.GetData() + std::min<size_t>(cut, in.n), in.n - std::min<size_t>(cut, in.n)) == 0);
        check(std::memcmp(first.GetData(), buffer.GetData(), first.GetLen()) == 0);
    }
    if (offset < in.n && !password.empty())
        check(s3 == s1 && s1 < 16 + 1);
    // The cipher is its own inverse.
    unsigned long s4 = state0;
    check(buffer.Decrypt(password, &s4, offset));
    check(s4 == s1);
    if (in.n > 0)
        check(std::memcmp(buffer.GetData(), in.p, in.n) == 0);
    check(buffer.Encrypt(password, nullptr, offset));
}

void fuzzBase64(Input in) {
    const std::string text(reinterpret_cast<const char*>(in.p), in.n);
    const std::string decoded = base64_decode(text);
    check(decoded.size() <= text.size());
    // Encoding and decoding give the bytes back.
    const std::string encoded =
        base64_encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    check(base64_decode(encoded) == text);
    check(encoded.size() == (text.size() + 2) / 3 * 4);
    check(base64_decode(base64_encode(reinterpret_cast<const unsigned char*>(decoded.data()),
                                      static_cast<unsigned>(decoded.size()))) == decoded);
}

void fuzzReads(Input in) {
    const uint64_t ops = in.take(8);
    const std::string path = scratchPath();
    if (!brnFuzzWriteFile(path, in.p, in.n))
        return;
    TFile file;
    const bool opened = file.OpenRead(wxFileName(wxString(path)));
    unlink(path.c_str());
    if (!opened)
        return;
    check(file.GetFileLength() == static_cast<long>(in.n));
    // The file itself says what to do next: its bytes drive the reads.
    uint64_t script = ops;
    for (int step = 0; step < 64; ++step, script = (script >> 3) | (script << 61)) {
        const long before = file.GetCurrentPos();
        switch (script & 7) {
        case 0: {
            unsigned char b = 0;
            check(file.ReadByte(b) == (before < static_cast<long>(in.n)));
            break;
        }
        case 1: {
            unsigned short v = 0;
            check(file.ReadShort(v) == (before >= 0 && before + 2 <= static_cast<long>(in.n)));
            break;
        }
        case 2: {
            long v = 0;
            check(file.ReadLong(v) == (before >= 0 && before + 4 <= static_cast<long>(in.n)));
            check(v >= INT32_MIN && v <= INT32_MAX);
            break;
        }
        case 3: {
            // A length-prefixed string: the prefix is untrusted.
            unsigned short len = 0;
            if (!file.ReadShort(len))
                break;
            std::string s(len, '\0');
            const size_t got = file.ReadMem(s.data(), len);
            check(got <= len);
            s.resize(got);
            wxString text(s.data(), s.size());
            break;
        }
        case 4: {
            TMemoryBuffer buffer;
            const unsigned long got = file.ReadToBuf(buffer, (script >> 8) & 0x3F);
            check(got == buffer.GetLen());
            break;
        }
        case 5: {
            // Arbitrary seeks, including ones far past the end or "negative" ones.
            const unsigned long long offset = ops * 0x9E3779B97F4A7C15ull + static_cast<unsigned long long>(step);
            file.Seek(step & 1 ? offset : offset & 0xFF, static_cast<int>((script >> 3) % 4));
            break;
        }
        case 6: file.Seek(static_cast<unsigned long long>((script >> 8) & 0xFF), 0); break;
        default: check(file.Eof() == (before >= static_cast<long>(in.n)) || before < static_cast<long>(in.n)); break;
        }
        check(file.GetCurrentPos() >= 0);
    }
    file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 1)
        return 0;
    Input in{data + 1, size - 1};
    switch (data[0] & 3) {
    case 0: fuzzUncompress(in); break;
    case 1: fuzzCipher(in); break;
    case 2: fuzzBase64(in); break;
    default: fuzzReads(in); break;
    }
    return 0;
}
