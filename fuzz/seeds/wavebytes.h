#pragma once
// Short wave files of a sine, in the sample formats the WAVE reader takes.

#include <cmath>
#include <cstdint>
#include <string>

// format 1 is integer PCM of `bits` (8 or 16), format 3 32-bit float.
inline std::string BrnSeedWave(int format, int bits, int channels, int rate, int frames) {
    std::string pcm;
    for (int i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * 3.14159265358979 * 440.0 * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (format == 3) {
                const float f = static_cast<float>(v);
                pcm.append(reinterpret_cast<const char*>(&f), 4);
            } else if (bits == 8) {
                pcm.push_back(static_cast<char>(static_cast<uint8_t>(128 + v * 127)));
            } else {
                const int16_t s = static_cast<int16_t>(v * 32767);
                pcm.append(reinterpret_cast<const char*>(&s), 2);
            }
        }
    }
    std::string out;
    auto put16 = [&out](unsigned v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v & 0xffff);
        put16(v >> 16);
    };
    const unsigned blockAlign = static_cast<unsigned>(channels * bits / 8);
    out += "RIFF";
    put32(static_cast<uint32_t>(36 + pcm.size()));
    out += "WAVEfmt ";
    put32(16);
    put16(static_cast<unsigned>(format));
    put16(static_cast<unsigned>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate) * blockAlign);
    put16(blockAlign);
    put16(static_cast<unsigned>(bits));
    out += "data";
    put32(static_cast<uint32_t>(pcm.size()));
    return out + pcm;
}
