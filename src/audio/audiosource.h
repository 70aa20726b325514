// The mixer's sources and buffers. Reached only through the C functions of
// almixer.h; every operation here runs under the mixer's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/almixer.h"

struct SwrContext;

class AudioBuffer {
public:
    virtual ~AudioBuffer() = default;
    // False (and nothing but frequency, data and length changed) for an
    // unknown format.
    bool SetData(int format, const void* data, unsigned long size, int frequency);

    const void* data = nullptr;  // the caller's bytes, not owned
    int length = 0;
    int channels = 0;
    int frequency = 0;
    int width = 0;  // 2: signed 16-bit, 4: float
};

class AudioSource {
public:
    AudioSource() = default;
    virtual ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    enum class QueueResult { Queued, Full, Failed };
    // Converts the buffer to float at 48000 Hz in the source's channel count
    // and appends it to the ring. scratch is the mixer's conversion area.
    QueueResult Queue(const AudioBuffer& buffer, std::vector<float>& scratch);
    // Takes up to count bytes (0: one block of 256 frames) from the ring into
    // dst; count becomes the number of floats taken.
    void Update(float* dst, int& count);
    // Whether bytes more (float samples at 48000 Hz) fit the ring's ten
    // periods beside what it holds and what the resampler still owes it.
    bool Fits(int64_t bytes) const;
    // Whether the ring has room for one more period.
    bool HasRoomForPeriod() const { return Fits(period); }

    std::unique_ptr<unsigned char[]> ring;
    unsigned storage = 0;  // ring bytes: capacity plus room for resampler rounding
    unsigned writePos = 0, readPos = 0;
    int filled = 0;
    int capacity = 0;
    int channels = 0;
    int period = 0;
    bool playing = false;
    float gain = 0.0f;
    float currentGain = 0.0f;
    float pan = 0.0f;
    std::vector<int> queued;  // buffer ids - 1, in queue order
    int sourceFrequency = 0;
    SwrContext* resampler = nullptr;
    int byteOffset = 0;
    bool stopping = false, starting = false, deleting = false;
    struct Send {
        float targetGain = 0.0f;
        float currentGain = 0.0f;
        int slot = 0;
    } sends[kMaxSends];

private:
    bool append(const void* bytes, unsigned length);
    bool rebuildResampler(const AudioBuffer& buffer);
    // What the resampler converts from now.
    int m_inFrequency = 0, m_inChannels = 0, m_inWidth = 0;
};
