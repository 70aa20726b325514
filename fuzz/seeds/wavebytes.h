#pragma once
// Short wave files of a sine, in the sample formats the WAVE reader takes.

#include <cmath>
#include <cstdint>
#include <string>

#include "testutil/wavefile.h"

// format 1 is integer PCM of `bits` (8 or 16), format 3 32-bit float; with
// extensible set the format chunk is the extensible form naming the format.
inline std::string BrnSeedWave(int format, int bits, int channels, int rate, int frames, bool extensible = false) {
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
    return brntest::waveFile(static_cast<unsigned>(format), static_cast<unsigned>(channels),
                             static_cast<uint32_t>(rate), static_cast<unsigned>(bits), pcm, extensible);
}
