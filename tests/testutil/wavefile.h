#pragma once
// A plain WAVE file: RIFF header, a 16-byte "fmt " chunk and the "data"
// chunk holding payload. tag 1 is integer PCM, 3 is IEEE float.

#include <cstdint>
#include <string>

namespace brntest {

inline std::string waveFile(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, const std::string& payload) {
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
    out += "RIFF";
    put32(static_cast<uint32_t>(36 + payload.size()));
    out += "WAVEfmt ";
    put32(16);
    put16(tag);
    put16(channels);
    put32(rate);
    put32(rate * blockAlign);
    put16(blockAlign);
    put16(bits);
    out += "data";
    put32(static_cast<uint32_t>(payload.size()));
    return out + payload;
}

}  // namespace brntest
