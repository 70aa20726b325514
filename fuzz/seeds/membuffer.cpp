// Inputs for each of the target's four parts (chosen by the first byte's low
// bits), made by the buffer's own writers: zlib streams with their claimed
// sizes, enciphered bytes with their password, base64 text, and files of
// big-endian numbers and length-prefixed strings.

#include <cstdint>
#include <string>

#include "base/base64.h"
#include "base/membuffer.h"
#include "base/wxlog.h"
#include "base/wxstring.h"
#include "seeds.h"

namespace {

std::string bigEndian(uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

std::string bytesOf(const TMemoryBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
}

const std::string kText = "The door is locked. The key lies under the lamp, the lamp stands by the door.";

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    wxLog::loglevel = -1;
    // Uncompressing: a stream with its exact size claimed, and plain bytes that
    // the target compresses itself (claim bit 3) and expects back.
    TMemoryBuffer zip;
    zip.AppendData(kText.data(), static_cast<unsigned long>(kText.size()));
    if (zip.Compress()) {
        const uint64_t exact = ((static_cast<uint64_t>(kText.size()) << 3) | 2) << 4;
        seeds.Add("uncompress-exact", std::string(1, '\0') + bigEndian(exact, 8) + bytesOf(zip));
        const uint64_t short1 = ((static_cast<uint64_t>(kText.size() - 1) << 3) | 2) << 4;
        seeds.Add("uncompress-short", std::string(1, '\0') + bigEndian(short1, 8) + bytesOf(zip));
    }
    seeds.Add("uncompress-wrapped", std::string(1, '\0') + bigEndian(8, 8) + kText);

    // The cipher: password length 2 ("pw"), offset 3, key state 0.
    TMemoryBuffer plain;
    plain.AppendData(kText.data(), static_cast<unsigned long>(kText.size()));
    plain.Encrypt(wxString(L"pw"), nullptr, 3);
    seeds.Add("cipher", std::string(1, '\1') + bigEndian((2u << 24) | (3u << 8), 4) + "pw" + bytesOf(plain));

    // Base64.
    seeds.Add("base64", std::string(1, '\2') + base64_encode(reinterpret_cast<const unsigned char*>(kText.data()),
                                                             static_cast<unsigned>(kText.size())));

    // Reads: every operation in turn over a file of numbers and strings.
    TMemoryBuffer file;
    file << static_cast<long>(0x01020304) << static_cast<unsigned short>(7);
    file.AppendStringWithLen(wxString(L"scene \u00e4"));
    file << static_cast<long>(-5);
    file.AppendStringWithLen(wxString(L""));
    file.AppendData(kText.data(), static_cast<unsigned long>(kText.size()));
    const uint64_t ops = 0x0123456789ABCDEFull;
    seeds.Add("reads", std::string(1, '\3') + bigEndian(ops, 8) + bytesOf(file));
}
