#pragma once
// A plain WAVE file: RIFF header, a "fmt " chunk and the "data" chunk holding
// payload. tag 1 is integer PCM, 3 is IEEE float. With extensible set the
// format chunk is the 40-byte extensible form (tag 0xFFFE), whose sub-format
// carries tag, as common tools write 24-bit and float files.

#include <cstdint>
#include <string>

namespace brntest {

inline std::string waveFile(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, const std::string& payload,
                            bool extensible = false) {
    std::string out;
    auto put16 = [&out](unsigned v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    const unsigned blockAlign = channels * bits / 8;
    const uint32_t fmtSize = extensible ? 40 : 16;
    out += "RIFF";
    put32(static_cast<uint32_t>(20 + fmtSize + payload.size()));
    out += "WAVEfmt ";
    put32(fmtSize);
    put16(extensible ? 0xFFFE : tag);
    put16(channels);
    put32(rate);
    put32(rate * blockAlign);
    put16(blockAlign);
    put16(bits);
    if (extensible) {
        put16(22);                                                                   // size of what follows
        put16(bits);                                                                 // valid bits per sample
        put32(channels >= 32 ? 0xffffffffu : (1u << channels) - 1);                  // speaker mask
        put32(tag);                                                                  // sub-format: the tag in the
        out += std::string("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);  // base GUID
    }
    out += "data";
    put32(static_cast<uint32_t>(payload.size()));
    return out + payload;
}

}  // namespace brntest
