/*
 * Mixes queued sounds into a stereo float stream for an SDL audio device, behind an OpenAL-style C
 * interface. Queueing a buffer converts its samples to float at the mixing rate and copies them
 * into the source's ring. The device thread calls fill_audio, which has mixBlock drain the rings,
 * apply gain and pan, feed the effect slots and clamp the sum, then converts the block to the
 * device's format. Sources, buffers, effects and slots live in id tables guarded by one lock,
 * shared by the interface and the callback; the global gain, last error and device id are atomics
 * outside it.
 */
#include "audio/almixer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "audio/aleffect.h"
#include "audio/audiosource.h"
#include "base/lazyLibrary.h"
#include "base/wxlog.h"
#include "base/wxthread.h"

namespace {

// More objects than this in one generate call is a caller's fault, not a need.
constexpr int kMaxGenerate = 65536;
// Room past a ring's capacity for the few frames a resampler's rounding adds.
constexpr unsigned kRingSlackFrames = 256;
// What a buffer's measured size may exceed the ten periods by: the float
// rounding of the period and capacity and the resampler's rounding, never a
// further period.
constexpr int kRoundingFrames = 16;
// Half the resampler's default length: every queued buffer of every source
// passes through it, and 16 taps keep game sound clean.
constexpr int kResamplerTaps = 16;
// A ring is ten first buffers long; more than this is no stream a game plays.
constexpr int kMaxRingBytes = 1 << 28;

// Owns objects under ids that are the index plus one, so 0 can mean none. Freed places are reused
// lowest first: after removing id 2 of 3, the next add returns 2. Objects are held by pointer, so
// their addresses survive growth of the vector.
template <class T>
class IdTable {
public:
    T* get(unsigned id) const { return id == 0 || id > items.size() ? nullptr : items[id - 1].get(); }
    unsigned add(std::unique_ptr<T> object) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i]) {
                items[i] = std::move(object);
                return static_cast<unsigned>(i + 1);
            }
        }
        items.push_back(std::move(object));
        return static_cast<unsigned>(items.size());
    }
    // The id must be in range, as there is no check here. The place is emptied but not erased,
    // because erasing it would shift the ids of all later objects.
    void remove(unsigned id) { items[id - 1].reset(); }
    std::vector<std::unique_ptr<T>> items;
};

struct Mixer {
    IdTable<AudioSource> sources;
    IdTable<AudioBuffer> buffers;
    IdTable<ALeffect> effects;
    IdTable<ALeffectslot> slots;
    // Conversion scratch shared by all sources, which works because queueing holds the lock.
    std::vector<float> resBuf;
    // The block being handed to the device, and how far it has gone.
    float block[2 * kMixFrames] = {};
    // Frames of block already handed out. The value kMixFrames means nothing is left, so the next
    // callback starts by mixing a new block.
    int blockPos = kMixFrames;
    unsigned short outFormat = AUDIO_F32SYS;
    int outChannels = 2;
};

// Neither is ever destroyed: the device thread may still run a callback
// while the process exits.
wxCriticalSection& AudioSourceLock() {
    static wxCriticalSection* lock = new wxCriticalSection();
    return *lock;
}
Mixer& mixer() {
    static Mixer* m = new Mixer();
    return *m;
}

// Written without the lock by alListenerf, read by every callback.
std::atomic<float> globalGain{1.0f};
// Atomic because alGetError and alListenerf reach it without the lock.
std::atomic<int> lastError{AL_NO_ERROR};
std::atomic<SDL_AudioDeviceID> dev{0};

// Keeps the first error until alGetError reads it, as OpenAL does.
void setError(int code) {
    int expected = AL_NO_ERROR;
    lastError.compare_exchange_strong(expected, code);
}

bool checkCount(int n, const void* ids) {
    // A count of 0 is accepted even with null ids, and the loops that follow then do nothing.
    if (n < 0 || n > kMaxGenerate || (n > 0 && !ids)) {
        setError(AL_INVALID_VALUE);
        return false;
    }
    return true;
}

// Fills ids from the last element backwards, so the first object created
// goes into ids[n - 1].
template <class T, class Make>
void generate(IdTable<T>& table, int n, unsigned* ids, Make make) {
    if (!checkCount(n, ids))
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    // On an empty table n = 3 gives ids[2] = 1, ids[1] = 2 and ids[0] = 3. The lock is held across
    // the loop, so no other call takes ids in between.
    for (int i = n - 1; i >= 0; --i)
        ids[i] = table.add(make());
}

// Every id must name a live object before any is touched.
template <class T, class Live>
bool allLive(const IdTable<T>& table, int n, const unsigned* ids, Live live) {
    for (int i = 0; i < n; ++i) {
        // Id 0 finds no object, so a zero in the list refuses the whole call. An id listed twice
        // passes, which is why the delete loops look each id up again before removing it.
        T* object = table.get(ids[i]);
        if (!object || !live(*object)) {
            setError(AL_INVALID_NAME);
            return false;
        }
    }
    return true;
}

AudioSource* liveSource(unsigned id) {
    AudioSource* s = mixer().sources.get(id);
    // A source marked for deletion stays in its table until a callback has mixed it out, but to
    // the interface it is already gone. The caller must hold the lock for as long as it uses the
    // pointer.
    if (!s || s->deleting) {
        setError(AL_INVALID_NAME);
        return nullptr;
    }
    return s;
}

AudioBuffer* liveBuffer(unsigned id) {
    AudioBuffer* b = mixer().buffers.get(id);
    if (!b)
        setError(AL_INVALID_NAME);
    return b;
}

bool buffersLive(int n, const unsigned* ids) {
    return allLive(mixer().buffers, n, ids, [](const AudioBuffer&) { return true; });
}

bool finite(float v) {
    // A NaN has to be stopped here: its comparisons are all false, so it would pass through the
    // final clamp and reach the device.
    if (std::isfinite(v))
        return true;
    setError(AL_INVALID_VALUE);
    return false;
}

// Ramped sum of a block into the slot's wet buffer; the send takes neither
// pan nor the source's gain.
void mixSend(AudioSource::Send& send, ALeffectslot& slot, const float* s, int n, int channels, float G) {
    // The gain moves in a straight line over the block. From 0 to 1 over 256 mono samples the step
    // is 1/256, the last sample gets 255/256, and the next block starts at exactly 1.
    const float cur = send.currentGain, target = send.targetGain;
    if (channels == 1) {
        const float step = cur != target ? (target - cur) / static_cast<float>(n) : 0.0f;
        for (int i = 0; i < n; ++i)
            slot.wet[i] += s[i] * (cur + static_cast<float>(i) * step) * G;
    } else if (n >= 2) {
        // For stereo n counts single samples, so there are half as many frames. The wet buffer is
        // mono and takes the average of left and right.
        const int frames = n / 2;
        const float step = cur != target ? (target - cur) / static_cast<float>(frames) : 0.0f;
        for (int f = 0; f < frames; ++f)
            slot.wet[f] += (s[2 * f] + s[2 * f + 1]) * 0.5f * (cur + static_cast<float>(f) * step) * G;
    }
    send.currentGain = target;
}

// One block of 256 frames of float stereo; the caller holds the lock.
void mixBlock(float* out) {
    Mixer& m = mixer();
    // The order of the passes matters: slots are updated and their wet buffers emptied, then
    // sources add to the dry mix and the wet buffers, then the effects run on complete wet
    // buffers.
    std::fill(out, out + 2 * kMixFrames, 0.0f);
    for (auto& slot : m.slots.items) {
        if (!slot)
            continue;
        // Changed effect settings are taken over here, between blocks, so one block is processed
        // with one set of values.
        if (slot->updatePending && slot->state)
            slot->state->update(slot.get());
        slot->updatePending = 0;
        std::fill(std::begin(slot->wet), std::end(slot->wet), 0.0f);
    }
    const float G = globalGain.load(std::memory_order_relaxed);
    for (auto& entry : m.sources.items) {
        AudioSource* src = entry.get();
        // A source with an empty ring is skipped with its flags untouched, so a pending start
        // still fades in once the first samples arrive.
        if (!src || !(src->playing || src->stopping || src->deleting) || src->filled <= 0)
            continue;
        // Room for 256 stereo frames. A count of 0 asks Update for exactly one block, 256 floats
        // for mono or 512 for stereo, so a source must not have more than two channels; SetData
        // sets no others.
        float s[2 * kMixFrames];
        int n = 0;
        src->Update(s, n);
        if (n <= 0)
            continue;

        float start = src->currentGain;
        // A fresh start ramps up from silence, whatever gain the source had when it last stopped,
        // which avoids a click.
        if (src->starting) {
            src->starting = false;
            src->currentGain = 0.0f;
            start = 0.0f;
        }
        // A stopped or deleted source is mixed for one more block that falls towards 0. Clearing
        // the flag afterwards ends it: the next callback finds neither playing nor stopping set.
        const float end = (src->stopping || src->deleting) ? 0.0f : src->gain;
        src->stopping = false;
        float step = 0.0f;
        if (start != end) {
            // The ramp is divided by the samples really read, so a short last block also completes
            // its fade. For 256 mono samples falling from gain 1, the last one still gets 1/256.
            step = (end - start) / static_cast<float>(n);
            src->currentGain = src->gain;
        }
        // Quiet sources skip the mixing but not the read above, so they keep their place in time
        // and return at the right position when the gain rises.
        if (src->gain > 0.0001f || start > 0.0001f) {
            // Pan lowers the far side and leaves the near side at full level: 0 gives 1 and 1, 0.5
            // gives 0.5 left and 1 right. Values beyond -1 or 1 act like the ends.
            const float L = std::clamp(1.0f - src->pan, 0.0f, 1.0f) * G;
            const float R = std::clamp(1.0f + src->pan, 0.0f, 1.0f) * G;
            if (src->channels == 1) {
                for (int i = 0; i < n; ++i) {
                    const float v = s[i] * (start + static_cast<float>(i) * step);
                    out[2 * i] += v * L;
                    out[2 * i + 1] += v * R;
                }
            } else {
                // Here j counts samples of both channels, as n does, so the ramp step is applied
                // per sample and not per frame.
                for (int j = 0; j < n; j += 2) {
                    out[j] += s[j] * (start + static_cast<float>(j) * step) * L;
                    if (j + 1 < n)
                        out[j + 1] += s[j + 1] * (start + static_cast<float>(j + 1) * step) * R;
                }
            }
        }
        // Sends lie outside the loudness test above, so a source whose own gain is 0 can still be
        // heard through an effect.
        for (auto& send : src->sends) {
            if (send.slot <= 0)
                continue;
            if (ALeffectslot* slot = m.slots.get(static_cast<unsigned>(send.slot)))
                mixSend(send, *slot, s, n, src->channels, G);
        }
    }
    for (auto& slot : m.slots.items)
        if (slot && slot->state)
            slot->state->process(kMixFrames, slot->wet, out, 2);
    // The limit also keeps the integer conversions in writeSample within range: 0.98 becomes 124 +
    // 128 = 252 in unsigned 8-bit.
    for (int i = 0; i < 2 * kMixFrames; ++i)
        out[i] = std::clamp(out[i], -0.98f, 0.98f);
    // Marked sources are destroyed last, after their fading block, and also when they had nothing
    // to play. Their ids become free for reuse at this point.
    for (size_t i = 0; i < m.sources.items.size(); ++i)
        if (m.sources.items[i] && m.sources.items[i]->deleting)
            m.sources.items[i].reset();
}

int sampleBytes(unsigned short format) {
    switch (format) {
    case AUDIO_U8:
    case AUDIO_S8: return 1;
    case AUDIO_S16SYS:
    case AUDIO_U16SYS: return 2;
    case AUDIO_S32SYS:
    case AUDIO_F32SYS: return 4;
    default: return 0;  // a byte order we do not write: silence
    }
}

// One output sample from the mixed frame (L, R) for channel c.
inline float channelValue(const float* frame, int c, int channels) {
    // A mono device gets the average of both sides; on a device with more than two channels, the
    // ones after the first two stay silent.
    if (channels == 1)
        return (frame[0] + frame[1]) * 0.5f;
    return c < 2 ? frame[c] : 0.0f;
}

void writeSample(unsigned char* dst, unsigned short format, float v) {
    // Expects v within the mixer's clamp. Unsigned formats are shifted by half their range: 0.5
    // becomes 63 + 128 = 191 in 8 bits and 16383 + 32768 = 49151 in 16.
    switch (format) {
    case AUDIO_F32SYS: std::memcpy(dst, &v, 4); break;
    case AUDIO_S32SYS: {
        // Scaled as a double because a float cannot hold 2147483647 and would round it up to
        // 2147483648, one past the largest value.
        const int32_t x = static_cast<int32_t>(static_cast<double>(v) * 2147483647.0);
        std::memcpy(dst, &x, 4);
        break;
    }
    case AUDIO_S16SYS: {
        const int16_t x = static_cast<int16_t>(v * 32767.0f);
        std::memcpy(dst, &x, 2);
        break;
    }
    case AUDIO_U16SYS: {
        const uint16_t x = static_cast<uint16_t>(static_cast<int>(v * 32767.0f) + 32768);
        std::memcpy(dst, &x, 2);
        break;
    }
    case AUDIO_S8: *dst = static_cast<unsigned char>(static_cast<int8_t>(v * 127.0f)); break;
    case AUDIO_U8: *dst = static_cast<unsigned char>(static_cast<int>(v * 127.0f) + 128); break;
    default: break;
    }
}

}  // namespace

// ---- buffers and sources ----

bool AudioBuffer::SetData(int format, const void* bytes, unsigned long size, int freq) {
    // Keeps the caller's pointer without copying the samples. They are read when the buffer is
    // queued, so the memory must stay valid until then.
    frequency = freq;
    data = bytes;
    length = static_cast<int>(size);
    switch (format) {
    case AL_FORMAT_MONO16: channels = 1, width = 2; return true;
    case AL_FORMAT_STEREO16: channels = 2, width = 2; return true;
    case AL_FORMAT_MONO_FLOAT32: channels = 1, width = 4; return true;
    case AL_FORMAT_STEREO_FLOAT32: channels = 2, width = 4; return true;
    default: BRN_LOG(0, L"wrong channel number %d", format); return false;
    }
}

// FFmpeg loads when a sound first needs resampling: a source that never did
// leaves it unloaded.
AudioSource::~AudioSource() {
    if (resampler)
        swr_free(&resampler);
}

bool AudioSource::append(const void* bytes, unsigned length) {
    // Takes the whole piece or nothing, so unread samples are not overwritten. Fullness is judged
    // by filled, since equal read and write positions can mean either empty or full.
    if (storage - static_cast<unsigned>(filled) < length)
        return false;
    const auto* src = static_cast<const unsigned char*>(bytes);
    // A piece that passes the end is split. With storage 1000, writePos 900 and length 250, 100
    // bytes go to the end, 150 to the front, and writePos becomes 150.
    const unsigned first = std::min(length, storage - writePos);
    std::memcpy(ring.get() + writePos, src, first);
    std::memcpy(ring.get(), src + first, length - first);
    writePos = (writePos + length) % storage;
    filled += static_cast<int>(length);
    return true;
}

bool AudioSource::rebuildResampler(const AudioBuffer& b) {
    if (!BrnLazyLoad(brnLazyFFmpeg))
        return false;
    // Freeing also sets the pointer to null, so the call below allocates a new context instead of
    // reconfiguring the old one.
    swr_free(&resampler);
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, b.channels);
    av_channel_layout_default(&outLayout, channels);
    const AVSampleFormat inFormat = b.width == 4 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    if (swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLT, kMixRate, &inLayout, inFormat, b.frequency, 0,
                            nullptr) < 0 ||
        av_opt_set_int(resampler, "filter_size", kResamplerTaps, 0) < 0 || swr_init(resampler) < 0) {
        swr_free(&resampler);
        BRN_LOG(0, L"Cannot create the resampler for %d Hz, %d channels", b.frequency, b.channels);
        return false;
    }
    // The input format is recorded only once the resampler works. After a failure the pointer is
    // null, and the next buffer that needs conversion tries again.
    m_inFrequency = b.frequency;
    m_inChannels = b.channels;
    m_inWidth = b.width;
    return true;
}

AudioSource::QueueResult AudioSource::Queue(const AudioBuffer& b, std::vector<float>& scratch) {
    // Both sizes must be above zero, as must the frequency used below; alSourceQueueBuffers checks
    // this first. Division drops an incomplete last frame: 4099 bytes of 16-bit stereo count as
    // 1024 frames.
    const int frameBytes = b.channels * b.width;
    const int frames = b.length / frameBytes;
    if (frames <= 0)
        return QueueResult::Queued;  // nothing to hear, only bookkeeping
    if (channels == 0) {
        // The first buffer fixes the ring. Its period is its length in float
        // samples at 48000 Hz (a 16-bit buffer doubles when converted).
        const float x = static_cast<float>(b.length) * (48000.0f / static_cast<float>(b.frequency)) *
                        (4.0f / static_cast<float>(b.width));
        // Compared as floats, before the casts to int could overflow. Channels is still 0 after a
        // refusal, so a later buffer can fix the ring instead.
        if (x * 10.0f > static_cast<float>(kMaxRingBytes))
            return QueueResult::Failed;
        // For 2400 bytes of 16-bit mono at 24000 Hz, x is 2400 * 2 * 2 = 9600. The capacity is
        // then 96000 and the storage 97024, with 256 frames of slack.
        channels = b.channels;
        sourceFrequency = b.frequency;
        period = static_cast<int>(x);
        capacity = static_cast<int>(x * 10.0f);
        storage = static_cast<unsigned>(capacity) + kRingSlackFrames * 4u * static_cast<unsigned>(channels);
        ring.reset(new unsigned char[storage]);
        writePos = readPos = 0;
        filled = 0;
    }
    // The buffer must fit the ten periods; the slack past them is only for
    // what rounding adds, so that a buffer counts as processed as soon as it
    // has played.
    const int64_t nominal = static_cast<int64_t>(frames) * kMixRate / b.frequency * channels * 4;
    // This comes before any conversion, so a refused buffer changes neither the ring nor the
    // resampler and can be queued again later.
    if (!Fits(nominal))
        return QueueResult::Full;
    // Samples that already have the ring's format are copied straight in, without a resampler.
    if (b.frequency == kMixRate && b.width == 4 && b.channels == channels)
        return append(b.data, static_cast<unsigned>(frames * frameBytes)) ? QueueResult::Queued : QueueResult::Full;

    // A buffer in a format the resampler was not made for gets a new one.
    if (!resampler || b.frequency != m_inFrequency || b.channels != m_inChannels || b.width != m_inWidth)
        if (!rebuildResampler(b))
            return QueueResult::Failed;
    // An upper bound that includes frames the resampler still holds from earlier buffers; the
    // conversion may return fewer.
    const int outFrames = swr_get_out_samples(resampler, frames);
    if (outFrames < 0)
        return QueueResult::Failed;
    // Refused before converting, so that a full ring leaves the stream as it was.
    if (static_cast<int64_t>(outFrames) * channels * 4 > static_cast<int64_t>(storage) - filled)
        return QueueResult::Full;
    if (scratch.size() < static_cast<size_t>(outFrames) * static_cast<size_t>(channels))
        scratch.resize(static_cast<size_t>(outFrames) * static_cast<size_t>(channels));
    const uint8_t* in[1] = {static_cast<const uint8_t*>(b.data)};
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(scratch.data())};
    const int got = swr_convert(resampler, out, outFrames, in, frames);
    if (got < 0)
        return QueueResult::Failed;
    // This append has room: got is at most outFrames, and space for that many frames was checked
    // above.
    append(scratch.data(), static_cast<unsigned>(got * channels * 4));
    return QueueResult::Queued;
}

bool AudioSource::Fits(int64_t bytes) const {
    if (!ring)
        return false;
    // Frames waiting inside the resampler will still reach the ring, so they count as held.
    const int64_t held = resampler ? swr_get_delay(resampler, kMixRate) * channels * 4 : 0;
    // Half a period caps the allowance, so that tiny buffers cannot squeeze in an eleventh. With a
    // mono period of 9600 it is 64 bytes: nine periods plus one make 96000 and fit in 96064, while
    // ten plus one do not.
    const int64_t rounding = std::min<int64_t>(int64_t(kRoundingFrames) * channels * 4, period / 2);
    return filled + held + bytes <= capacity + rounding;
}

void AudioSource::Update(float* dst, int& count) {
    // The count goes in as bytes, with 0 meaning one mixer block, and comes out as the number of
    // floats written.
    const int request = count > 0 ? count : channels * 4 * kMixFrames;
    int take = std::min(filled, request);
    count = 0;
    if (filled <= 0 || take <= 0)
        return;
    // Rounded down to whole floats, so that a read never splits a sample.
    take &= ~3;
    auto* out = reinterpret_cast<unsigned char*>(dst);
    const unsigned first = std::min(static_cast<unsigned>(take), storage - readPos);
    std::memcpy(out, ring.get() + readPos, first);
    std::memcpy(out + first, ring.get(), static_cast<unsigned>(take) - first);
    readPos = (readPos + static_cast<unsigned>(take)) % storage;
    filled -= take;
    count = take / 4;
    // The offset runs within one period and is measured in converted float bytes, not in the
    // buffer's own. With a period of 9600, ten mono blocks of 1024 bytes leave it at 640.
    byteOffset = period > 0 ? (byteOffset + 4 * count) % period : 0;
}

// ---- the C interface ----

extern "C" {

void alGenSources(int n, unsigned* ids) {
    generate(mixer().sources, n, ids, [] { return std::make_unique<AudioSource>(); });
}

void alDeleteSources(int n, const unsigned* ids) {
    if (!checkCount(n, ids))
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    // A source already marked for deletion counts as a bad name, and one bad name refuses the
    // whole list.
    if (!allLive(mixer().sources, n, ids, [](const AudioSource& s) { return !s.deleting; }))
        return;
    // Mixed once more, fading out, and destroyed by the next callback.
    for (int i = 0; i < n; ++i)
        mixer().sources.get(ids[i])->deleting = true;
}

void alSourcef(unsigned id, int param, float value) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s || param != AL_GAIN)
        return;
    // The new gain is not applied at once: mixBlock ramps to it over the next block.
    if (finite(value))
        s->gain = value;
}

void alSource3f(unsigned id, int param, float x, float, float) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s || param != AL_POSITION)
        return;
    // Only x is used, directly as the pan; y and z are ignored.
    if (finite(x))
        s->pan = x;
}

void alSource3i(unsigned id, int param, int value1, int value2, int) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s)
        return;
    // The two parameters order their values differently. The filter form takes the slot id and
    // then the send index, with slot 0 disconnecting the send; the gain form takes the send index
    // and then the gain.
    if (param == AL_AUXILIARY_SEND_FILTER) {
        if (value2 < 0 || value2 >= kMaxSends)
            return setError(AL_INVALID_VALUE);
        if (value1 != 0 && (value1 < 0 || !mixer().slots.get(static_cast<unsigned>(value1))))
            return setError(AL_INVALID_NAME);
        s->sends[value2].slot = value1;
    } else if (param == AL_AUXILIARY_SEND_GAIN) {
        if (value1 < 0 || value1 >= kMaxSends)
            return setError(AL_INVALID_VALUE);
        // The gain arrives in millionths: 500000 means 0.5. mixSend ramps to it.
        s->sends[value1].targetGain = static_cast<float>(value2) / 1000000.0f;
    }
}

void alSourcei(unsigned id, int, int) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    // Nothing is set; the lookup is there for the error that a bad id leaves behind.
    liveSource(id);
}

void alGetSourcef(unsigned id, int, float*) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    liveSource(id);
}

void alGetSourcei(unsigned id, int param, int* out) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s)
        return;
    if (!out)
        return setError(AL_INVALID_VALUE);
    switch (param) {
    // The queue stores ids minus one, so one is added back here and in alSourceUnqueueBuffers.
    case AL_BUFFER: *out = s->queued.empty() ? 0 : s->queued.front() + 1; break;
    case AL_SOURCE_STATE:
        // A playing source whose ring has run dry reports stopped, yet its playing flag stays set,
        // so it goes on by itself when more is queued.
        if (s->playing)
            *out = s->filled > 0 ? AL_PLAYING : AL_STOPPED;
        else
            *out = s->queued.empty() ? AL_INITIAL : AL_STOPPED;
        break;
    case AL_BUFFERS_QUEUED: *out = static_cast<int>(s->queued.size()); break;
    // This is a yes or no, not a count: 1 when something is queued and there is room for another
    // period, however many buffers have been played.
    case AL_BUFFERS_PROCESSED: *out = !s->queued.empty() && s->HasRoomForPeriod() ? 1 : 0; break;
    case AL_BYTE_OFFSET: *out = s->byteOffset; break;
    default: *out = 0; break;
    }
}

void alSourcePlay(unsigned id) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s)
        return;
    // Playing a source that already plays changes nothing; setting starting again would drop its
    // sound to silence and fade it back in.
    if (!s->playing) {
        s->starting = true;
        s->stopping = false;  // the new start ramps from silence anyway
    }
    s->playing = true;
}

void alSourceStop(unsigned id) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s)
        return;
    // Only a playing source needs the fading block. The ring and the queue are left alone, so a
    // later play goes on from where the sound stopped.
    if (s->playing)
        s->stopping = true;
    s->playing = false;
}

// Pausing is stopping, since a stop keeps the position. The state then reads as stopped or
// initial, not as paused.
void alSourcePause(unsigned id) { alSourceStop(id); }

void alSourceQueueBuffers(unsigned id, int n, const unsigned* buffers) {
    if (!checkCount(n, buffers))
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s || !buffersLive(n, buffers))
        return;
    // The whole list is checked before anything is queued. A frequency of 0 would divide by zero
    // in Queue, and so would a channel count of 0.
    for (int i = 0; i < n; ++i) {
        const AudioBuffer& b = *mixer().buffers.get(buffers[i]);
        if (b.frequency <= 0 || b.channels == 0 || (!b.data && b.length > 0)) {
            BRN_LOG(0, L"Buffer %u has no sample data to queue", buffers[i]);
            return setError(AL_INVALID_OPERATION);
        }
    }
    for (int i = 0; i < n; ++i) {
        const AudioBuffer& b = *mixer().buffers.get(buffers[i]);
        const AudioSource::QueueResult result = s->Queue(b, mixer().resBuf);
        if (result != AudioSource::QueueResult::Queued) {
            // The buffer and the ones after it stay unqueued; the caller sees
            // the error and may queue them again once the ring has room.
            if (result == AudioSource::QueueResult::Full)
                BRN_LOG(0, L"Source %u: no room for buffer %u (%d bytes); it was not queued", id, buffers[i], b.length);
            else
                BRN_LOG(0, L"Source %u: buffer %u (%d bytes at %d Hz) could not be converted; it was not queued", id,
                        buffers[i], b.length, b.frequency);
            return setError(AL_INVALID_OPERATION);
        }
        // Buffers too short to hold a frame are listed as well, although they add no sound, so
        // that the caller gets their ids back.
        s->queued.push_back(static_cast<int>(buffers[i]) - 1);
    }
}

void alSourceUnqueueBuffers(unsigned id, int n, unsigned* out) {
    if (!checkCount(n, out))
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioSource* s = liveSource(id);
    if (!s || n == 0)
        return;
    if (s->queued.empty()) {
        // An empty queue is not an error: the first entry is set to 0, which is no valid id.
        out[0] = 0;
        return;
    }
    // Asking for more than is queued returns what there is: with 3 queued and n = 5, three ids are
    // written and the last two entries stay as they were. The ring keeps its samples, so
    // unqueueing does not cut the sound.
    const int take = std::min(n, static_cast<int>(s->queued.size()));
    for (int i = 0; i < take; ++i)
        out[i] = static_cast<unsigned>(s->queued[static_cast<size_t>(i)] + 1);
    s->queued.erase(s->queued.begin(), s->queued.begin() + take);
}

void alGenBuffers(int n, unsigned* ids) {
    generate(mixer().buffers, n, ids, [] { return std::make_unique<AudioBuffer>(); });
}

void alDeleteBuffers(int n, const unsigned* ids) {
    if (!checkCount(n, ids))
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    // Queued buffers may be deleted too, because their samples were copied into the ring; the
    // queue merely keeps the number.
    if (!buffersLive(n, ids))
        return;
    for (int i = 0; i < n; ++i)
        if (mixer().buffers.get(ids[i]))
            mixer().buffers.remove(ids[i]);
}

void alBufferData(unsigned id, int format, const void* data, int size, int frequency) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioBuffer* b = liveBuffer(id);
    if (!b)
        return;
    // Null data is accepted with size 0. A frequency of 0 also passes here but is refused when the
    // buffer is queued.
    if (size < 0 || frequency < 0 || (size > 0 && !data))
        return setError(AL_INVALID_VALUE);
    if (!b->SetData(format, data, static_cast<unsigned long>(size), frequency))
        setError(AL_INVALID_ENUM);
}

void alGetBufferi(unsigned id, int param, int* out) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    AudioBuffer* b = liveBuffer(id);
    if (!b)
        return;
    if (!out)
        return setError(AL_INVALID_VALUE);
    // Any other parameter leaves out unwritten.
    if (param == AL_SIZE)
        *out = b->length;
}

void alListenerf(int param, float value) {
    if (param != AL_GAIN)
        return;
    if (!std::isfinite(value) || value < 0.0f)
        return setError(AL_INVALID_VALUE);
    // mixBlock reads this once per block, so a change takes effect between blocks and without a
    // ramp.
    globalGain.store(value, std::memory_order_relaxed);
}

void alListener3f(int, float, float, float) {}
void alListenerfv(int, const float*) {}

// Reading and clearing are one atomic step, so an error set by another thread meanwhile is not
// lost.
int alGetError() { return lastError.exchange(AL_NO_ERROR); }

int alGetEnumValue(const char*) { return 0; }

// ---- effects and slots ----

void alGenEffects(int n, unsigned* ids) {
    generate(mixer().effects, n, ids, [] { return std::unique_ptr<ALeffect>(CreateEffect()); });
}

void alDeleteEffects(int n, const unsigned* ids) {
    if (!checkCount(n, ids))
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    if (!allLive(mixer().effects, n, ids, [](const ALeffect&) { return true; }))
        return;
    // The second lookup skips ids that appear twice in the list; remove would otherwise be called
    // for an emptied place.
    for (int i = 0; i < n; ++i)
        if (mixer().effects.get(ids[i]))
            mixer().effects.remove(ids[i]);
}

namespace {
ALeffect* liveEffect(unsigned id) {
    ALeffect* e = mixer().effects.get(id);
    if (!e)
        setError(AL_INVALID_NAME);
    return e;
}
}  // namespace

void alEffecti(unsigned id, int param, int value) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    ALeffect* e = liveEffect(id);
    if (!e || param != AL_EFFECT_TYPE)
        return;
    auto& entry = mixer().effects.items[id - 1];
    // The table gives up ownership for the call and takes back whatever is returned, which may be
    // another object under the same id. The pointer e must not be used after this.
    ALeffect* fresh = InitEffectParams(entry.release(), value);
    entry.reset(fresh);
}

void alEffectiv(unsigned id, int, const int*) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    liveEffect(id);
}

void alEffectf(unsigned id, int param, float value) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    // This call marks no slot for an update; attaching the effect again with
    // alAuxiliaryEffectSloti does.
    if (ALeffect* e = liveEffect(id))
        e->setParamf(param, value);
}

void alEffectfv(unsigned id, int param, const float* values) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    ALeffect* e = liveEffect(id);
    if (!e)
        return;
    if (!values)
        return setError(AL_INVALID_VALUE);
    e->setParamfv(param, values);
}

void alGenAuxiliaryEffectSlots(int n, unsigned* ids) {
    generate(mixer().slots, n, ids, [] { return std::make_unique<ALeffectslot>(); });
}

void alDeleteAuxiliaryEffectSlots(int n, const unsigned* ids) {
    if (!checkCount(n, ids))
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    if (!allLive(mixer().slots, n, ids, [](const ALeffectslot&) { return true; }))
        return;
    for (int i = 0; i < n; ++i) {
        if (!mixer().slots.get(ids[i]))
            continue;
        mixer().slots.remove(ids[i]);
        // A later slot may reuse the id; sends must not feed it unasked.
        for (auto& s : mixer().sources.items)
            if (s)
                for (auto& send : s->sends)
                    if (send.slot == static_cast<int>(ids[i]))
                        send.slot = 0;
    }
}

void alAuxiliaryEffectSloti(unsigned id, int param, int value) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    ALeffectslot* slot = mixer().slots.get(id);
    if (!slot)
        return setError(AL_INVALID_NAME);
    if (param != AL_EFFECTSLOT_EFFECT)
        return;
    // Zero does not empty the slot: it is refused like any other name without an effect.
    ALeffect* effect = value > 0 ? mixer().effects.get(static_cast<unsigned>(value)) : nullptr;
    if (!effect)
        return setError(AL_INVALID_NAME);
    // With the same effect type the running state is kept, so its sound is not cut off, and the
    // next block takes over the new settings.
    if (effect->type == slot->effectType) {
        slot->props = effect->props;
        slot->updatePending = 1;
        return;
    }
    ALeffectState* state = getFactoryByType(effect->type)->Create();
    if (!state)
        return setError(AL_OUT_OF_MEMORY);
    slot->props = effect->props;
    if (!state->deviceUpdate()) {
        delete state;
        BRN_LOG(0, L"Effect slot %u: the effect could not be prepared", id);
        return setError(AL_OUT_OF_MEMORY);
    }
    // The old state is deleted only when the new one has been prepared. The lock keeps a callback
    // from running between the delete and the assignment.
    delete slot->state;
    slot->state = state;
    slot->effectType = effect->type;
    // The new state is updated right here, so an update still pending for the old one is dropped.
    slot->updatePending = 0;
    state->update(slot);
}

// ---- device and context ----

void* alcOpenDevice(const char*) { return reinterpret_cast<void*>(1); }
// There is one device and one context, so these calls simply report success. The pointer value 1
// just serves to be non-null and must not be dereferenced.
int alcCloseDevice(void*) { return 1; }
int alcMakeContextCurrent(void*) { return 1; }
void* alcGetCurrentContext() { return reinterpret_cast<void*>(1); }
void* alcGetContextsDevice(void*) { return reinterpret_cast<void*>(1); }
int alcResetDeviceSOFT(void*, const int*) { return 1; }
int alcGetError(void*) { return 0; }
int alcIsExtensionPresent(void*, const char*) { return 0; }
const char* alcGetString(void*, int) { return ""; }
const char* alcGetStringiSOFT(void*, int, int) { return ""; }
void alcGetIntegerv(void*, int, int, int*) {}

void* alcCreateContext(void*, const int*) {
    // A second call finds the device open and does nothing. Failures below also return a non-null
    // context, so the program goes on without sound; dev stays 0, and a later call tries again.
    if (dev.load() != 0)
        return reinterpret_cast<void*>(1);
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SDL_Log("Failed to open audio: %s", SDL_GetError());
        return reinterpret_cast<void*>(1);
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kMixFrames;
    want.callback = fill_audio;
    want.userdata = nullptr;
    // Only the sample format may differ from the request; SDL converts rate and channels itself.
    // That is why have.format is passed on to the mixer.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FORMAT_CHANGE);
    if (id == 0) {
        SDL_Log("Failed to open audio: %s", SDL_GetError());
        return reinterpret_cast<void*>(1);
    }
    if (have.format != AUDIO_F32SYS)
        SDL_Log("We didn't get Float32 audio format.");
    // SDL opens the device paused, so the format is in place before the next call but one lets the
    // callback run.
    brnMixerSetOutputFormat(have.format, have.channels);
    dev.store(id);
    SDL_PauseAudioDevice(id, 0);
    return reinterpret_cast<void*>(1);
}

void alcDestroyContext(void*) {
    // Not under the mixer's lock: closing waits for a running callback,
    // which may be waiting for that lock.
    const SDL_AudioDeviceID id = dev.exchange(0);
    // The exchange hands the id to one caller only, so two calls cannot close the same device
    // twice.
    if (id != 0)
        SDL_CloseAudioDevice(id);
}

void fill_audio(void*, unsigned char* stream, int len) {
    if (!stream || len <= 0)
        return;
    wxCriticalSectionLocker lock(AudioSourceLock());
    Mixer& m = mixer();
    // An unsupported format gives 0 here. Nothing is mixed then, the sources do not advance, and
    // the whole stream is filled with silence.
    const int bytes = sampleBytes(m.outFormat);
    const int frameBytes = bytes * m.outChannels;
    int written = 0;
    if (frameBytes > 0) {
        // The device may ask for any length, so blocks are handed out in parts. Starting empty, a
        // request for 300 frames uses a full block and 44 frames of the next; the other 212 wait
        // for the next callback.
        while (len - written >= frameBytes) {
            if (m.blockPos >= kMixFrames) {
                mixBlock(m.block);
                m.blockPos = 0;
            }
            const int frames = std::min(kMixFrames - m.blockPos, (len - written) / frameBytes);
            const float* src = m.block + 2 * m.blockPos;
            unsigned char* dst = stream + written;
            if (m.outFormat == AUDIO_F32SYS && m.outChannels == 2) {
                // Already in the mixer's own layout: two floats, 8 bytes a frame.
                std::memcpy(dst, src, static_cast<size_t>(frames) * 8);
            } else {
                for (int f = 0; f < frames; ++f)
                    for (int c = 0; c < m.outChannels; ++c)
                        writeSample(dst + (f * m.outChannels + c) * bytes, m.outFormat,
                                    channelValue(src + 2 * f, c, m.outChannels));
            }
            m.blockPos += frames;
            written += frames * frameBytes;
        }
    }
    // A partial frame, or a format we do not write, stays silent.
    const unsigned char silence = (m.outFormat == AUDIO_U8) ? 0x80 : 0;
    if (written < len)
        std::memset(stream + written, silence, static_cast<size_t>(len - written));
}

}  // extern "C"

void brnMixerSetOutputFormat(unsigned short sdlFormat, int channels) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    mixer().outFormat = sdlFormat;
    mixer().outChannels = std::max(channels, 0);
    // What is left of the current block is dropped, so the first callback with the new format
    // starts on a fresh one.
    mixer().blockPos = kMixFrames;
}

void brnMixerReset() {
    wxCriticalSectionLocker lock(AudioSourceLock());
    Mixer& m = mixer();
    // Sources are destroyed at once, without a fade, and ids start from 1 again. The device and
    // its output format are kept.
    m.sources.items.clear();
    m.buffers.items.clear();
    m.effects.items.clear();
    m.slots.items.clear();
    m.blockPos = kMixFrames;
    lastError.store(AL_NO_ERROR);
    globalGain.store(1.0f);
}

const ALeffectslot* brnMixerSlot(unsigned id) {
    wxCriticalSectionLocker lock(AudioSourceLock());
    // The lock ends with this call, so the pointer is good only until the slot is deleted, and a
    // callback may be changing what it points to.
    return mixer().slots.get(id);
}
