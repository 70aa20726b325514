/*
 * Turns trees of audio buses into sound on OpenAL sources. A bridge pulls blocks from its root bus
 * through Read, which resamples for pitch and filters what Render delivers; Render in turn mixes
 * child buses or converts samples that Fill decodes. Mixers and parent buses pass gain, pitch and
 * filter values down through UpdateValues, which has to run from the top before the values are
 * used. Bridge state and everything pulled through it is guarded by the one processingLock, while
 * effects and the shared cache of sound files have locks of their own.
 */
#include "audio/soundengine.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/aleffect.h"
#include "audio/alfilter.h"
#include "audio/almixer.h"
#include "audio/audiodatasource.h"
#include "audio/busgraph.h"
#include "base/clock.h"
#include "base/randomgen.h"
#include "base/membuffer.h"
#include "base/wxlog.h"
#include "base/wxthread.h"
#include "data/schema/particles.h"
#include "files/composedfileManager.h"

namespace soundengine {

namespace {
// Frames per mixer buffer: a fifth of a 48 kHz block of 2 ms passes is ample.
constexpr int kChunkFrames = 2048;
// Frames the resampler pulls from a bus at a time.
constexpr int kPullFrames = 1024;
// Pitch is kept within four octaves either way.
constexpr float kMaxPitch = 48.0f;

// A static inside the function exists from its first use, so it does not depend on the order in
// which other globals are set up.
AudioBus::Builder& builder() {
    static AudioBus::Builder b;
    return b;
}

// Cut-off of a filter of the given strength: 0 leaves 20 Hz..20 kHz open,
// 100 closes it down to (low-pass) or up to (high-pass) the other end, on a
// logarithmic scale.
float lowpassCutoff(float amount) { return 20000.0f * std::pow(0.001f, std::clamp(amount, 0.0f, 100.0f) / 100.0f); }
// Halfway, at 50, both filters meet: 20 * sqrt(1000) and 20000 * sqrt(0.001) are each about 632
// Hz.
float highpassCutoff(float amount) { return 20.0f * std::pow(1000.0f, std::clamp(amount, 0.0f, 100.0f) / 100.0f); }

void setFilter(ALfilterState* f, int type, float cutoff, int rate) {
    const float nyquistSafe = 0.49f;
    // The filter wants the cut-off as a fraction of the sample rate and needs it below one half.
    // 20000 Hz at a rate of 22050 would be 0.907 and is held at 0.49.
    const float rel = std::clamp(cutoff / static_cast<float>(rate), 0.0001f, nyquistSafe);
    ALfilterState_setParams(f, type, 1.0f, rel, 1.4142135f);  // Butterworth Q
}
}  // namespace

// One lock for all bridges, so they are fed one at a time. The private helpers of the bridge
// expect it to be held already.
wxCriticalSection& processingLock() {
    static wxCriticalSection lock;
    return lock;
}

// ---- buses ----

struct AudioBus::Processing {
    // Scratch for samples from Fill. It keeps its capacity between calls, which spares an
    // allocation in each pass.
    std::vector<short> raw;
    std::vector<float> in;  // frames waiting for the resampler
    // Number of valid frames in `in`; the vector itself may be longer.
    size_t inFrames = 0;
    // Read position in `in`, counted in frames with a fraction. It can lie beyond inFrames when a
    // high pitch steps over the end.
    double pos = 0.0;
    // Set once Render has given nothing to the resampler, and cleared by ResetProcessing. It keeps
    // a dried-up bus from being asked again.
    bool ended = false;
    // One filter per channel, since each carries the history of its own samples. Read therefore
    // refuses more than two channels.
    ALfilterState low[2], high[2];
    // The amounts the filters were last set up for; -1 matches no valid amount and so forces a new
    // setup.
    float lowSet = -1.0f, highSet = -1.0f;
    int rateSet = 0;
    std::vector<float> mono, filtered, rendered;
};

AudioBus::AudioBus() : m_proc(new Processing()) {}

AudioBus::~AudioBus() {
    // A bus owns its children. A subclass that lists buses it also owns elsewhere must empty this
    // list first, as RandomBus does.
    for (AudioBus* c : children)
        delete c;
    delete m_proc;
    brnFreeAudioValues(values);
}

// An installed builder replaces the standard way of building a bus; without one brnBuildBus does
// it.
AudioBus* AudioBus::BusFromObject(TBrnObjRef& bus) { return builder() ? builder()(bus) : brnBuildBus(bus); }

void AudioBus::SetBuilder(Builder b) { builder() = std::move(b); }

// The base class says no for itself, so a yes has to come from an overriding bus somewhere in the
// tree.
bool AudioBus::ContainsGenerator() const {
    for (const AudioBus* c : children)
        if (c->ContainsGenerator())
            return true;
    return false;
}

void AudioBus::UpdateValues(const AudioBus* parent, const AudioMixer* mixer) {
    // Being the root decides in Read and applyFilters whether the combined values or only the
    // bus's own are applied.
    m_root = parent == nullptr;
    float pg = 1.0f, pp = 0.0f, pl = 0.0f, ph = 0.0f;
    if (parent) {
        pg = parent->combinedGain, pp = parent->combinedPitch, pl = parent->combinedLowpass,
        ph = parent->combinedHighpass;
    } else if (mixer) {
        pg = mixer->combinedGain, pp = mixer->combinedPitch, pl = mixer->combinedLowpass, ph = mixer->combinedHighpass;
    }
    // Gains multiply, pitches add up in semitones, and of two filters the stronger wins. A gain of
    // 0.5 under 0.5 gives 0.25, pitch 3 under -1 gives 2, and low-pass 30 under 60 gives 60.
    combinedGain = gain * pg;
    combinedPitch = pitch + pp;
    combinedLowpass = std::max(lowpass, pl);
    combinedHighpass = std::max(highpass, ph);
    // Children read the combined values of this bus, so they come after those are set. The mixer
    // is not handed on, as its share is already included.
    for (AudioBus* c : children)
        c->UpdateValues(this);
}

// Needed after a jump in the source: leftover input frames and filter history belong to the old
// position and would be heard at the new one.
void AudioBus::ResetProcessing() {
    Processing& p = *m_proc;
    p.inFrames = 0;
    p.pos = 0.0;
    p.ended = false;
    for (int c = 0; c < 2; ++c) {
        ALfilterState_clear(&p.low[c]);
        ALfilterState_clear(&p.high[c]);
    }
    // Makes applyFilters set the filters up again at the next block.
    p.lowSet = p.highSet = -1.0f;
    for (AudioBus* c : children)
        c->ResetProcessing();
}

// The standard Render gets 16-bit samples from Fill. fillFromRender goes the other way, so a
// subclass whose Fill uses it must override Render, or the two would call each other endlessly.
int AudioBus::Render(float* out, int frames) {
    const int ch = Channels();
    std::vector<short>& raw = m_proc->raw;
    raw.resize(static_cast<size_t>(frames) * static_cast<size_t>(ch));
    const int n = Fill(raw.data(), frames);
    if (n <= 0)
        return 0;
    const size_t count = static_cast<size_t>(std::min(n, frames)) * static_cast<size_t>(ch);
    // Scales to -1..1: -32768 becomes -1.0 and 16384 becomes 0.5.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(raw[i]) * (1.0f / 32768.0f);
    return std::min(n, frames);
}

int AudioBus::Read(float* out, int frames) {
    const int ch = Channels();
    if (frames <= 0 || ch < 1 || ch > 2)
        return 0;
    Processing& p = *m_proc;
    // A root carries the whole tree's values (its mixer's included); a child
    // only its own, as its parent already applies the rest.
    const float semitones = std::clamp(m_root ? combinedPitch : pitch, -kMaxPitch, kMaxPitch);
    // Source frames consumed per output frame: 12 semitones up give 2.0, 12 down give 0.5.
    const double step = std::pow(2.0, static_cast<double>(semitones) / 12.0);
    const size_t uch = static_cast<size_t>(ch);
    int produced = 0;
    if (std::fabs(step - 1.0) < 1e-6) {
        // Hand over what the resampler still holds, then read straight through.
        size_t i0 = static_cast<size_t>(p.pos);
        while (produced < frames && i0 < p.inFrames) {
            std::copy_n(&p.in[i0 * uch], uch, out + static_cast<size_t>(produced) * uch);
            ++produced;
            ++i0;
        }
        p.inFrames = 0;
        p.pos = 0.0;
        if (produced < frames && !p.ended)
            produced += Render(out + static_cast<size_t>(produced) * uch, frames - produced);
    } else {
        while (produced < frames) {
            size_t i0 = static_cast<size_t>(p.pos);
            // Interpolation needs the frame at i0 and the one after it, so more input is fetched
            // when the second is missing.
            if (i0 + 1 >= p.inFrames) {
                if (!p.ended) {
                    // Used frames are moved out before fetching. With 1024 frames and pos 1023.5,
                    // 1023 are dropped, leaving one frame and pos 0.5. After a large step pos can
                    // be past the end, so the drop is limited to what is there and the rest of pos
                    // skips frames still to come.
                    const size_t drop = std::min(i0, p.inFrames);
                    if (drop > 0) {
                        std::copy(p.in.begin() + static_cast<long>(drop * uch),
                                  p.in.begin() + static_cast<long>(p.inFrames * uch), p.in.begin());
                        p.inFrames -= drop;
                        p.pos -= static_cast<double>(drop);
                    }
                    p.in.resize((p.inFrames + kPullFrames) * uch);
                    const int got = Render(&p.in[p.inFrames * uch], kPullFrames);
                    // The loop runs again after this, now with ended set, and can still play the
                    // last frame.
                    if (got <= 0)
                        p.ended = true;
                    else
                        p.inFrames += static_cast<size_t>(got);
                    continue;
                }
                // At the end of the source the last frame has no neighbour and is copied as it is;
                // once pos is past it, the bus is finished.
                if (i0 >= p.inFrames)
                    break;
                std::copy_n(&p.in[i0 * uch], uch, out + static_cast<size_t>(produced) * uch);
            } else {
                // Weight of the second frame: at pos 10.25 the result is three quarters of frame
                // 10 and one quarter of frame 11.
                const float f = static_cast<float>(p.pos - static_cast<double>(i0));
                const float* a = &p.in[i0 * uch];
                const float* b = a + uch;
                for (size_t c = 0; c < uch; ++c)
                    out[static_cast<size_t>(produced) * uch + c] = a[c] + (b[c] - a[c]) * f;
            }
            ++produced;
            p.pos += step;
        }
    }
    if (produced > 0)
        applyFilters(out, produced);
    return produced;
}

// Filters a block in place after resampling. A root applies the combined amounts, a child only its
// own, since its parent filters the mix again.
void AudioBus::applyFilters(float* out, int frames) {
    Processing& p = *m_proc;
    const float low = m_root ? combinedLowpass : lowpass;
    const float high = m_root ? combinedHighpass : highpass;
    // Bit 1 stands for low-pass and bit 2 for high-pass, so 3 means both. The value goes to
    // DoFilters unchanged.
    const int kind = (low > 0.0f ? 1 : 0) | (high > 0.0f ? 2 : 0);
    const int ch = Channels();
    const int rate = Rate();
    // Setup is repeated only when the amount or the sample rate has changed, not for each block.
    if (kind & 1 && (low != p.lowSet || rate != p.rateSet))
        for (int c = 0; c < ch; ++c)
            setFilter(&p.low[c], ALfilterType_LowPass, lowpassCutoff(low), rate);
    if (kind & 2 && (high != p.highSet || rate != p.rateSet))
        for (int c = 0; c < ch; ++c)
            setFilter(&p.high[c], ALfilterType_HighPass, highpassCutoff(high), rate);
    p.lowSet = kind & 1 ? low : -1.0f;
    p.highSet = kind & 2 ? high : -1.0f;
    // Stored after both tests, or the high-pass would miss a change of rate.
    p.rateSet = rate;
    if (kind == 0)
        return;
    const size_t n = static_cast<size_t>(frames);
    p.mono.resize(n);
    p.filtered.resize(n);
    // The filter works on one channel at a time, so each is picked out of the interleaved block,
    // filtered and written back. The result is read through the pointer DoFilters returns, which
    // need not be p.filtered.
    for (int c = 0; c < ch; ++c) {
        for (size_t i = 0; i < n; ++i)
            p.mono[i] = out[i * static_cast<size_t>(ch) + static_cast<size_t>(c)];
        const float* r =
            DoFilters(&p.low[c], &p.high[c], p.filtered.data(), p.mono.data(), static_cast<unsigned>(n), kind);
        for (size_t i = 0; i < n; ++i)
            out[i * static_cast<size_t>(ch) + static_cast<size_t>(c)] = r[i];
    }
}

// Adds up all children in stereo and lasts as long as the longest of them; the cleared block
// leaves silence where a shorter child has ended. The sum is not limited here and may go beyond 1.
int AudioGroupBus::Render(float* out, int frames) {
    const size_t n = static_cast<size_t>(frames);
    std::fill(out, out + 2 * n, 0.0f);
    // Each group has its own scratch buffer, because a child group mixes in its own while it
    // writes into this one.
    std::vector<float>& tmp = m_mix;
    tmp.resize(2 * n);
    int produced = 0;
    for (AudioBus* c : children) {
        const int got = c->Read(tmp.data(), frames);
        if (got <= 0)
            continue;
        produced = std::max(produced, got);
        // Panning only lowers the far side: at 0.5 the left channel gets half the gain and the
        // right all of it, at -1 the right is silent. The child's own gain is used here, as the
        // gains further up are applied at their own level.
        const float l = c->gain * std::clamp(1.0f - c->pan, 0.0f, 1.0f);
        const float r = c->gain * std::clamp(1.0f + c->pan, 0.0f, 1.0f);
        const bool mono = c->Channels() == 1;
        for (size_t f = 0; f < static_cast<size_t>(got); ++f) {
            const float a = mono ? tmp[f] : tmp[2 * f];
            const float b = mono ? tmp[f] : tmp[2 * f + 1];
            out[2 * f] += a * l;
            out[2 * f + 1] += b * r;
        }
    }
    return produced;
}

// The base destructor runs after this one and deletes children, so a drawn bus left in there would
// be deleted twice.
RandomBus::~RandomBus() {
    children.clear();  // the drawn one is among the candidates
    for (AudioBus* c : candidates)
        delete c;
}

// Kept per key for the whole run of the program, so the memory of what was drawn outlives the bus
// and works for a newly built one.
std::unordered_map<int, std::vector<int>>& RandomBus::lastPlayed() {
    static std::unordered_map<int, std::vector<int>> map(128);
    return map;
}

// Draws one candidate as the only child, without repeats until each has had its turn. The history
// holds indexes, so the order of the candidates has to stay the same between draws with one key.
void RandomBus::Pick(int key) {
    children.clear();
    if (candidates.empty())
        return;
    std::vector<int>& played = lastPlayed()[key];
    std::vector<int> open;
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i)
        if (std::find(played.begin(), played.end(), i) == played.end())
            open.push_back(i);
    // All have been drawn, so a new round starts without the last one, to avoid playing it twice
    // in a row. With three candidates and the history 2, 0, 1, the choice is between 0 and 2. A
    // single candidate has to repeat.
    if (open.empty()) {
        const int last = played.empty() ? -1 : played.back();
        played.clear();
        for (int i = 0; i < static_cast<int>(candidates.size()); ++i)
            if (i != last || candidates.size() == 1)
                open.push_back(i);
    }
    // The upper limit keeps the index valid even if the product reaches open.size().
    const int k =
        std::min(static_cast<int>(RandF(1.0f) * static_cast<float>(open.size())), static_cast<int>(open.size()) - 1);
    played.push_back(open[static_cast<size_t>(k)]);
    children.push_back(candidates[static_cast<size_t>(open[static_cast<size_t>(k)])]);
}

int AudioBus::fillFromRender(short* out, int frames) {
    const size_t values = static_cast<size_t>(std::max(frames, 0)) * static_cast<size_t>(Channels());
    std::vector<float>& tmp = m_proc->rendered;
    tmp.resize(values);
    const int n = Render(tmp.data(), frames);
    // Clamped before conversion, as a mix above 1 would otherwise wrap around in a short: 1.5
    // becomes 32767.
    for (size_t i = 0; i < static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(Channels()); ++i)
        out[i] = static_cast<short>(std::lround(std::clamp(tmp[i], -1.0f, 1.0f) * 32767.0f));
    return n;
}

int AudioGroupBus::Fill(short* out, int frames) { return fillFromRender(out, frames); }

namespace {
GeneratorBus::SourceFactory& sourceFactory() {
    static GeneratorBus::SourceFactory f;
    return f;
}
}  // namespace

void GeneratorBus::SetSourceFactory(SourceFactory factory) { sourceFactory() = std::move(factory); }

// Gives null when no factory is set or when the factory has no source for the class; otherwise the
// caller owns the new bus.
GeneratorBus* GeneratorBus::Create(const std::string& className, const TBrnObjRef& busObject) {
    if (!sourceFactory())
        return nullptr;
    Source source = sourceFactory()(className, busObject);
    if (!source)
        return nullptr;
    auto* bus = new GeneratorBus();
    bus->m_source = std::move(source);
    return bus;
}

// Counts single values, not frames. The clamp keeps a source that reports a negative or too large
// number from misleading the callers.
int GeneratorBus::ProcessInternal(float* out, int count) {
    if (!m_source || count <= 0)
        return 0;
    const int n = m_source(out, count);
    return std::clamp(n, 0, count);
}

int GeneratorBus::Render(float* out, int frames) {
    // Cleared first, so that a frame the source fills only halfway has silence in its second
    // channel.
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    // Whole frames only; a source that stops mid-frame ends with that frame.
    const int n = ProcessInternal(out, 2 * frames);
    // Rounds up to whole stereo frames: 5 values give 3 frames.
    return (n + 1) / 2;
}

int GeneratorBus::Fill(short* out, int frames) { return fillFromRender(out, frames); }

AudioSourceBus::~AudioSourceBus() {
    // The data source reads straight from the file's memory, so it has to go before the file is
    // released, which may free it.
    delete dataSource;
    AudioBufferFactory::GetInstance()->Release(memoryFile);
}

// Mono is passed on only for a mono source with monoPassThrough set; otherwise the bus delivers
// stereo. This must match what Fill writes.
int AudioSourceBus::Channels() const {
    if (!dataSource)
        return 2;
    return dataSource->channels == 1 && monoPassThrough ? 1 : 2;
}

int AudioSourceBus::Fill(short* out, int frames) {
    if (!dataSource || frames <= 0)
        return 0;
    const int srcChannels = dataSource->channels;
    if (srcChannels < 1 || srcChannels > 2)
        return 0;
    const int outChannels = Channels();
    std::vector<short> tmp;
    short* dst = out;
    // Only a mono source delivered as stereo gets here, and its samples need a buffer of their own
    // before they are doubled.
    if (srcChannels != outChannels) {
        tmp.resize(static_cast<size_t>(frames) * static_cast<size_t>(srcChannels));
        dst = tmp.data();
    }
    // Sizes are in bytes with 2 per sample: 1024 stereo frames are 4096 bytes.
    const unsigned long want = static_cast<unsigned long>(frames) * static_cast<unsigned long>(srcChannels) * 2u;
    unsigned long got = 0;
    bool rewound = false;
    while (got < want) {
        // A short read is normal; the loop goes on until the block is full or the source gives
        // nothing.
        const int n = dataSource->FillBuffer(reinterpret_cast<char*>(dst) + got, want - got);
        if (n > 0) {
            got += static_cast<unsigned long>(n);
            rewound = false;
            continue;
        }
        // A loop that gives nothing right after rewinding would spin forever.
        if (!looping || rewound)
            break;
        dataSource->Seek(0);
        ++loopCount;
        rewound = true;
    }
    // Rounds down, so an incomplete frame at the end is dropped.
    const int framesGot = static_cast<int>(got / (static_cast<unsigned long>(srcChannels) * 2u));
    if (srcChannels != outChannels)  // mono source delivered as stereo
        for (int f = 0; f < framesGot; ++f)
            out[2 * f] = out[2 * f + 1] = tmp[static_cast<size_t>(f)];
    return framesGot;
}

// Null means the file could not be loaded. Data that cannot be decoded still gives a bus, but one
// without a data source, whose Fill ends at once.
AudioSourceBus* AudioSourceBus::FromFile(const std::string& utf8Path, bool loop) {
    TMemoryFile* buffer = AudioBufferFactory::GetInstance()->LoadBuffer(utf8Path);
    if (!buffer)
        return nullptr;
    auto* bus = new AudioSourceBus();
    // The bus now holds one use of the cached file, which its destructor gives back.
    bus->memoryFile = buffer;
    bus->dataSource = AudioDataSource::TestOpen(reinterpret_cast<char*>(buffer->GetBuffer()),
                                                static_cast<unsigned long>(buffer->GetSize()));
    if (bus->dataSource)
        bus->sourceRate = bus->dataSource->frequency;
    bus->looping = loop;
    bus->loopCount = 0;
    bus->sourcePath = utf8Path;
    bus->monoPassThrough = true;
    return bus;
}

int AudioSourceBus::GetOffset() { return dataSource ? dataSource->GetOffset() : 0; }
int AudioSourceBus::GetDuration() { return dataSource ? dataSource->GetDuration() : 0; }
void AudioSourceBus::Seek(int ms) {
    // A negative time is taken as the start.
    if (dataSource)
        dataSource->Seek(std::max(0, ms));
}

// ---- mixers ----

AudioMixer::AudioMixer() = default;

AudioMixer::~AudioMixer() {
    // A mixer owns the mixers below it and its effects. Bridges that still use any of them must be
    // moved to another mixer before this.
    for (AudioMixer* c : children)
        delete c;
    for (AudioEffect* e : effects)
        delete e;
    brnFreeAudioValues(values);
}

void AudioMixer::UpdateValues(const AudioMixer* parentMixer) {
    // Decibels to a factor: -20 dB gives 0.1, 0 dB gives 1, and minus infinity is complete
    // silence.
    const float own = std::isinf(volumeDb) && volumeDb < 0 ? 0.0f : std::pow(10.0f, volumeDb / 20.0f);
    combinedGain = own * (parentMixer ? parentMixer->combinedGain : 1.0f);
    combinedPitch = pitch + (parentMixer ? parentMixer->combinedPitch : 0.0f);
    combinedLowpass = std::max(lowpass, parentMixer ? parentMixer->combinedLowpass : 0.0f);
    combinedHighpass = std::max(highpass, parentMixer ? parentMixer->combinedHighpass : 0.0f);
    // Has to follow the lines above, because the children build on this mixer's combined values.
    for (AudioMixer* c : children)
        c->UpdateValues(this);
}

// ---- effects ----

namespace {
std::mutex& effectsLock() {
    static std::mutex m;
    return m;
}
}  // namespace

// The list has no lock of its own; whoever touches it holds effectsLock.
std::vector<AudioEffect*>& AudioEffectFactory::Effects() {
    static std::vector<AudioEffect*> list;
    return list;
}

AudioEffect::AudioEffect(int type, float send) : sendGain(send), m_type(type) {
    alGenEffects(1, &m_effect);
    // The type comes before any parameter, since it decides which parameters the effect accepts.
    alEffecti(m_effect, AL_EFFECT_TYPE, type);
    alGenAuxiliaryEffectSlots(1, &m_slot);
    std::lock_guard<std::mutex> guard(effectsLock());
    // Registered last, so Update cannot meet an effect without its OpenAL objects.
    AudioEffectFactory::Effects().push_back(this);
}

AudioEffect::~AudioEffect() {
    {
        // Taken off the list first, or Update could apply an effect whose objects are being
        // deleted.
        std::lock_guard<std::mutex> guard(effectsLock());
        auto& list = AudioEffectFactory::Effects();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (m_slot)
        alDeleteAuxiliaryEffectSlots(1, &m_slot);
    if (m_effect)
        alDeleteEffects(1, &m_effect);
}

// Only records the value; Update passes it to OpenAL later. Setting the same value again does not
// mark the effect as changed.
void AudioEffect::SetParam(int param, float value) {
    for (auto& p : m_params)
        if (p.first == param) {
            if (p.second != value)
                m_dirty = true;
            p.second = value;
            return;
        }
    m_params.emplace_back(param, value);
    m_dirty = true;
}

void AudioEffect::apply() {
    if (!m_effect || !m_slot)
        return;
    for (const auto& p : m_params)
        alEffectf(m_effect, p.first, p.second);
    // A slot takes over the effect's parameters at the moment it is attached, so it is attached
    // again after each change.
    alAuxiliaryEffectSloti(m_slot, AL_EFFECTSLOT_EFFECT, static_cast<int>(m_effect));
    m_dirty = false;
}

void AudioEffectFactory::Update() {
    std::lock_guard<std::mutex> guard(effectsLock());
    for (AudioEffect* e : Effects())
        if (e->m_dirty)
            e->apply();
}

// ---- buffers ----

struct AudioBufferFactory::Entry {
    std::string path;
    // Callers get a pointer to this member. Entries are allocated one by one so that it stays
    // valid when the list grows.
    TMemoryFile file;
    // Number of buses reading the file; trim may drop an entry only at 0.
    int users = 0;
    // Value of a counter that rises with each load and release. The smallest one marks the entry
    // unused for longest.
    uint64_t lastUse = 0;
};

namespace {
std::mutex& bufferFactoryLock() {
    // Left undestroyed like the factory itself, so that a late Release can still lock it.
    static std::mutex* lock = new std::mutex();
    return *lock;
}
}  // namespace

// Never destroyed, so that a bus going late still finds it; the sound
// manager's shutdown drops what it holds.
AudioBufferFactory* AudioBufferFactory::GetInstance() {
    static AudioBufferFactory* instance = new AudioBufferFactory();
    return instance;
}

TMemoryFile* AudioBufferFactory::LoadBuffer(const std::string& utf8Path) {
    std::lock_guard<std::mutex> guard(bufferFactoryLock());
    // The full path is compared, "#" part included, so two variants of one file have an entry
    // each.
    for (Entry* e : m_entries)
        if (e->path == utf8Path) {
            ++e->users;
            e->lastUse = ++m_clock;
            return &e->file;
        }
    auto* e = new Entry();
    e->path = utf8Path;
    // What follows a "#" names a variant of the sound, not another file.
    const std::string file = utf8Path.substr(0, utf8Path.find('#'));
    // An empty file counts as a failure, so an entry in the list has content.
    if (!TComposedFileManager::GetMemoryFile(e->file, wxFileName(wxString(file))) || e->file.GetSize() <= 0) {
        delete e;
        return nullptr;
    }
    // Counted as used before trim runs, or a file larger than the budget would be dropped at once.
    e->users = 1;
    e->lastUse = ++m_clock;
    m_entries.push_back(e);
    trim(m_budget);
    return &e->file;
}

// The file stays cached after its last user as long as the budget allows, so playing it again
// needs no loading. Null is ignored.
void AudioBufferFactory::Release(const TMemoryFile* file) {
    if (!file)
        return;
    std::lock_guard<std::mutex> guard(bufferFactoryLock());
    for (Entry* e : m_entries)
        if (&e->file == file && e->users > 0) {
            --e->users;
            e->lastUse = ++m_clock;
            break;
        }
    trim(m_budget);
}

void AudioBufferFactory::SetByteBudget(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(bufferFactoryLock());
    m_budget = bytes;
    trim(m_budget);
}

void AudioBufferFactory::DropUnused() {
    std::lock_guard<std::mutex> guard(bufferFactoryLock());
    // A budget of 0 removes every entry without users and keeps the rest.
    trim(0);
}

// Drops unused files, the longest unused first, until the total fits. Files in use are never
// dropped, so the total may stay above the budget. Caller holds the factory's lock.
void AudioBufferFactory::trim(uint64_t budget) {
    uint64_t total = 0;
    for (const Entry* e : m_entries)
        total += static_cast<uint64_t>(std::max<int64_t>(e->file.GetSize(), 0));
    while (total > budget) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if ((*it)->users == 0 && (oldest == m_entries.end() || (*it)->lastUse < (*oldest)->lastUse))
                oldest = it;
        if (oldest == m_entries.end())
            return;  // the rest is in use
        total -= static_cast<uint64_t>(std::max<int64_t>((*oldest)->file.GetSize(), 0));
        delete *oldest;
        m_entries.erase(oldest);
    }
}

// Deletes entries even if they have users, so no bus may read from them any more. A Release that
// comes later finds no entry and does nothing.
void AudioBufferFactory::Clear() {
    std::lock_guard<std::mutex> guard(bufferFactoryLock());
    for (Entry* e : m_entries)
        delete e;
    m_entries.clear();
}

size_t AudioBufferFactory::CachedFiles() const {
    std::lock_guard<std::mutex> guard(bufferFactoryLock());
    return m_entries.size();
}

uint64_t AudioBufferFactory::CachedBytes() const {
    std::lock_guard<std::mutex> guard(bufferFactoryLock());
    uint64_t total = 0;
    for (const Entry* e : m_entries)
        total += static_cast<uint64_t>(std::max<int64_t>(e->file.GetSize(), 0));
    return total;
}

void AudioBusInit() {}

// ---- bridge ----

AudioBusBridge::AudioBusBridge(AudioBus* b) : bus(b) {
    // One source with two buffers: while one is heard, the other can be filled with the next
    // block.
    alGenSources(1, &m_source);
    alGenBuffers(2, m_buffers);
}

AudioBusBridge::~AudioBusBridge() {
    {
        wxCriticalSectionLocker lock(processingLock());
        // Order matters: the sends are detached and the source is stopped and deleted before the
        // buffers, as OpenAL does not delete buffers that are still queued.
        releaseSends();
        if (m_source) {
            alSourceStop(m_source);
            alDeleteSources(1, &m_source);
        }
        alDeleteBuffers(2, m_buffers);
    }
    // Outside the lock, so that freeing the tree and its files does not hold up the other bridges.
    delete bus;
}

bool AudioBusBridge::sourcePlays() {
    if (!m_source)
        return false;
    int st = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &st);
    return st == AL_PLAYING;
}

// Gives the fade's share of the gain and ends the fade when its time is up, so it reports
// fadeOutDone for one call only. A fade-out of 1000 ms gives 0.75 after 250 ms. Once it is over
// the factor stays 0.
float AudioBusBridge::fadeFactor(bool& fadeOutDone) {
    fadeOutDone = false;
    if (!m_fading)
        return fadeOut ? 0.0f : 1.0f;
    const int64_t elapsed = wxGetLocalTimeMillis() - m_fadeStart;
    // Without a duration the fade is complete at the first call, which also avoids a division by
    // zero.
    float t = m_fadeDuration <= 0 ? 1.0f : static_cast<float>(elapsed) / static_cast<float>(m_fadeDuration);
    t = std::clamp(t, 0.0f, 1.0f);
    if (t >= 1.0f) {
        m_fading = false;
        if (fadeOut)
            fadeOutDone = true;
    }
    return fadeOut ? 1.0f - t : t;
}

// The mixer's effects and those of the mixers above it, nearest first, as
// far as the source has sends. A send follows the level the source plays
// at, so a faded or silenced sound feeds its effects no more than it is heard.
void AudioBusBridge::attachSends(float level) {
    unsigned slots[kMaxSends] = {};
    int gains[kMaxSends] = {};
    int k = 0;
    for (const AudioMixer* m = mixer; m && k < kMaxSends; m = m->parent)
        for (const AudioEffect* e : m->effects) {
            if (k == kMaxSends)
                break;
            slots[k] = e->Slot();
            // The call takes integers, so the gain is sent in millionths: 0.5 becomes 500000.
            gains[k] = static_cast<int>(std::lround(std::clamp(e->sendGain * level, 0.0f, 1.0f) * 1000000.0f));
            ++k;
        }
    // Compared with what was last sent, so OpenAL is called only for sends that have changed.
    for (int i = 0; i < kMaxSends; ++i) {
        if (slots[i] != m_sendSlots[i]) {
            alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, static_cast<int>(slots[i]), i, 0);
            m_sendSlots[i] = slots[i];
        }
        if (gains[i] != m_sendGains[i]) {
            alSource3i(m_source, AL_AUXILIARY_SEND_GAIN, i, gains[i], 0);
            m_sendGains[i] = gains[i];
        }
    }
}

void AudioBusBridge::releaseSends() {
    for (int i = 0; i < kMaxSends; ++i) {
        if (m_sendSlots[i] && m_source)
            alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, 0, i, 0);
        // The remembered values are reset too, and -1 fits no real gain, so the next attachSends
        // sets up each send in use again.
        m_sendSlots[i] = 0;
        m_sendGains[i] = -1;
    }
}

// Fills a buffer that is not queued at the moment and queues it. False means that the bus has run
// dry, which m_busDone then remembers until a Seek, or that OpenAL reported an error.
bool AudioBusBridge::refill(unsigned buffer) {
    if (!bus || m_busDone)
        return false;
    const int ch = bus->Channels();
    const int i = buffer == m_buffers[0] ? 0 : 1;
    m_data[i].assign(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(ch), 0.0f);
    const int frames = bus->Read(m_data[i].data(), kChunkFrames);
    if (frames <= 0) {
        m_busDone = true;
        return false;
    }
    // The size is in bytes: 2048 stereo frames of 4-byte floats are 16384.
    alBufferData(buffer, ch == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, m_data[i].data(),
                 frames * ch * static_cast<int>(sizeof(float)), bus->Rate());
    alSourceQueueBuffers(m_source, 1, &buffer);
    return alGetError() == AL_NO_ERROR;
}

// One feeding step: sets gain, pan and sends, then refills used buffers. False tells the caller
// that the bridge has nothing more to play.
bool AudioBusBridge::Process() {
    wxCriticalSectionLocker lock(processingLock());
    // A paused or stopped bridge is left untouched and is not reported as over.
    if (state != kPlaying)
        return true;
    if (!bus || !m_source)
        return false;
    bool fadeOutDone = false;
    const float fade = fadeFactor(fadeOutDone);
    if (fadeOutDone) {
        alSourcef(m_source, AL_GAIN, 0.0f);
        return false;
    }
    const float mg = mixer ? mixer->combinedGain : 1.0f;
    // The root's own gain is used instead of its combined one, which already contains the mixer's
    // and would count it twice.
    const float level = std::max(0.0f, m_gain * mg * bus->gain * fade);
    alSourcef(m_source, AL_GAIN, level);
    // The three pans are added and limited: 0.8 and 0.5 give 1. The source's position on the
    // left-right axis then carries the result.
    const float pan = std::clamp(m_pan + (mixer ? mixer->pan : 0.0f) + bus->pan, -1.0f, 1.0f);
    alSource3f(m_source, AL_POSITION, pan, 0.0f, 0.0f);
    attachSends(level);
    // A bridge that nothing has fed yet (an activated bus) starts its queue.
    int queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (queued == 0 && !m_busDone)
        for (unsigned b : m_buffers)
            if (!refill(b))
                break;
    // Refill what the source has played, one buffer per free period.
    for (int guard = 0; guard < 16 && !m_busDone; ++guard) {
        int processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        if (processed <= 0)
            break;
        unsigned b = 0;
        alSourceUnqueueBuffers(m_source, 1, &b);
        if (!b || !refill(b))
            break;
    }
    if (!sourcePlays()) {
        if (m_busDone)
            return false;  // everything delivered has been heard
        // A source that has used up its queue stops on its own and has to be started again once
        // new buffers are there.
        alSourcePlay(m_source);
    }
    return true;
}

// Gets a source going that is not playing at the moment, as Play needs it. False means that there
// was nothing to queue.
bool AudioBusBridge::ReProcess() {
    wxCriticalSectionLocker lock(processingLock());
    if (!m_source || !bus)
        return false;
    if (state != kPaused && sourcePlays())
        return true;
    int queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    int processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (queued > 0 && processed > 0 && state != kPaused && !m_busDone) {
        alSourcePlay(m_source);
        return true;
    }
    bool any = false;
    for (unsigned b : m_buffers) {
        int q = 0;
        alGetSourcei(m_source, AL_BUFFERS_QUEUED, &q);
        if (q >= 2) {
            unsigned out = 0;
            alSourceUnqueueBuffers(m_source, 1, &out);
        }
        if (refill(b))
            any = true;
    }
    if (!any)
        return false;
    alSourcePlay(m_source);
    state = kPlaying;
    return true;
}

void AudioBusBridge::Play() {
    {
        wxCriticalSectionLocker lock(processingLock());
        state = kPlaying;
        if (m_source)
            alSourcePlay(m_source);
    }
    // Called after the block above has released the lock, as ReProcess takes it itself.
    ReProcess();
}

void AudioBusBridge::Pause() {
    wxCriticalSectionLocker lock(processingLock());
    if (m_source)
        alSourcePause(m_source);
    // The state keeps Process from starting the silent source again.
    state = kPaused;
}

// Neither rewinds nor frees the bus; its position stays where it was.
void AudioBusBridge::Stop() {
    wxCriticalSectionLocker lock(processingLock());
    if (m_source)
        alSourceStop(m_source);
    state = kStopped;
}

bool AudioBusBridge::IsPlaying() {
    wxCriticalSectionLocker lock(processingLock());
    if (state == kPaused || !m_source)
        return false;
    return sourcePlays();
}

bool AudioBusBridge::HasFinished() {
    wxCriticalSectionLocker lock(processingLock());
    // A bus that has run dry is not enough, because its last buffers may still be sounding.
    if (!m_busDone)
        return false;
    return state == kPaused || !m_source || !sourcePlays();
}

// Sets only the start of the fade; Process works out the level with each pass. The second argument
// is not used, and the ramp is linear.
void AudioBusBridge::FadeIn(int durationMs, int) {
    wxCriticalSectionLocker lock(processingLock());
    fadeOut = false;
    m_fading = true;
    m_fadeStart = wxGetLocalTimeMillis();
    m_fadeDuration = durationMs;
}

void AudioBusBridge::FadeOut(int durationMs, int) {
    wxCriticalSectionLocker lock(processingLock());
    fadeOut = true;
    m_fading = true;
    m_fadeStart = wxGetLocalTimeMillis();
    m_fadeDuration = durationMs;
}

void AudioBusBridge::SetVolume(float gain) {
    wxCriticalSectionLocker lock(processingLock());
    // Heard from the next Process on, which combines it with the mixer, the bus and the fade.
    m_gain = gain;
}

float AudioBusBridge::GetVolume() {
    wxCriticalSectionLocker lock(processingLock());
    return m_gain;
}

void AudioBusBridge::SetPan(float pan) {
    wxCriticalSectionLocker lock(processingLock());
    m_pan = std::clamp(pan, -1.0f, 1.0f);
}

bool AudioBusBridge::IsLooping() {
    wxCriticalSectionLocker lock(processingLock());
    return bus && bus->looping;
}

void AudioBusBridge::SetLoop(bool loop) {
    wxCriticalSectionLocker lock(processingLock());
    if (!bus)
        return;
    bus->looping = loop;
    // The count starts over, so it covers only the loops since this setting.
    bus->loopCount = 0;
}

int AudioBusBridge::GetOffset() {
    wxCriticalSectionLocker lock(processingLock());
    // This is how far the bus has been read. What is heard lags behind by up to two queued
    // buffers, roughly 85 ms at 48 kHz.
    return m_source && bus ? bus->GetOffset() : 0;
}

int AudioBusBridge::GetDuration() {
    wxCriticalSectionLocker lock(processingLock());
    return m_source && bus ? bus->GetDuration() : 0;
}

void AudioBusBridge::Seek(int ms) {
    wxCriticalSectionLocker lock(processingLock());
    if (!bus)
        return;
    bus->Seek(ms);
    // Drops frames that were read ahead at the old position. Buffers already queued are left alone
    // and are still played.
    bus->ResetProcessing();
    // A bus that had reached its end can deliver again after the jump, so refill has to be allowed
    // once more.
    m_busDone = false;
}

void AudioBusBridge::UpdateMixer(AudioMixer* m) {
    wxCriticalSectionLocker lock(processingLock());
    // Done while the old mixer is still set: its effect slots may be deleted after this call, and
    // the source must no longer send to them.
    releaseSends();
    mixer = m;
}

bool AudioBusBridge::ContainsGenerator() {
    wxCriticalSectionLocker lock(processingLock());
    return bus && bus->ContainsGenerator();
}

}  // namespace soundengine
