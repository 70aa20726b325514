#pragma once

// Helpers shared by the audio suites: mixing blocks straight through the
// device callback, making tones, and measuring what came out.

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/almixer.h"

namespace brntest {

constexpr double kPi = 3.14159265358979323846;

// One call of the device callback for one block of float stereo.
inline std::vector<float> mixBlock() {
    std::vector<float> out(2 * kMixFrames);
    fill_audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size() * sizeof(float)));
    return out;
}

// `blocks` blocks, one after the other.
inline std::vector<float> mixBlocks(int blocks) {
    std::vector<float> all;
    for (int i = 0; i < blocks; ++i) {
        const std::vector<float> b = mixBlock();
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// Interleaved float samples of a sine, the same on every channel.
inline std::vector<float> sine(double hz, int rate, int frames, int channels, float amplitude) {
    std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(f * channels + c)] =
                amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * f / rate));
    return out;
}

inline std::vector<int16_t> toS16(const std::vector<float>& in) {
    std::vector<int16_t> out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(in[i] * 32767.0f));
    return out;
}

// Every `stride`-th sample from `first`.
inline std::vector<float> channel(const std::vector<float>& interleaved, int first, int stride) {
    std::vector<float> out;
    for (size_t i = static_cast<size_t>(first); i < interleaved.size(); i += static_cast<size_t>(stride))
        out.push_back(interleaved[i]);
    return out;
}

// Frequency from the rising zero crossings, at the given rate.
inline double frequencyOf(const std::vector<float>& samples, int rate) {
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++count;
        }
    }
    if (count < 2)
        return 0.0;
    return (count - 1) * static_cast<double>(rate) / (last - first);
}

inline float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

// Root mean square: a sine of amplitude A gives A / sqrt(2) whatever its
// frequency, unlike the peak of its samples.
inline float rmsOf(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

}  // namespace brntest
