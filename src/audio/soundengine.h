// The sound engine's bus graph as far as the sound manager uses it: buses
// that deliver samples, mixers that carry the gain, pitch and filters of a
// routing tree, and the bridge that plays one bus tree into one source of the
// software mixer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/brnobjref.h"

class TMemoryFile;
class wxCriticalSection;

namespace soundengine {

class AudioDataSource;

struct AudioValues;
class AudioMixer;

// One node of a bus tree. Fill writes interleaved signed 16-bit frames of
// Channels() channels and gives the frames written; 0 means the bus is done.
// Read gives the bus's output as float frames with its pitch and filters
// applied; containers and bridges pull through Read.
class AudioBus {
public:
    AudioBus();
    virtual ~AudioBus();
    AudioBus(const AudioBus&) = delete;
    AudioBus& operator=(const AudioBus&) = delete;

    // Takes over changed values from the bus's data objects (whole tree);
    // UpdateValues then combines them.
    virtual void Update();
    virtual int Fill(short* out, int frames) = 0;
    virtual int Channels() const { return 2; }
    virtual int Rate() const { return 48000; }
    virtual int GetOffset() { return 0; }
    virtual int GetDuration() { return 0; }
    virtual void Seek(int) {}
    virtual bool ContainsGenerator() const;
    virtual bool HasDataSource() const { return false; }

    // This bus's own settings as the settings text of its bus object, with
    // the objects it refers to appended to `ids` (positions in the text).
    void Serialize(std::string& text, std::vector<TId>& ids) const;

    // Up to `frames` float frames of Channels() channels; 0 when done.
    int Read(float* out, int frames);
    // Forgets what the pitch and filters hold (after a seek).
    void ResetProcessing();
    // Combined values of this bus and its children: gain multiplies, pitch
    // adds, filters take the stronger. A root takes its mixer's as parent.
    void UpdateValues(const AudioBus* parent, const AudioMixer* mixer = nullptr);

    std::string name;
    std::vector<AudioBus*> children;  // owned
    TBrnObjRef object;                // the bus object it was built from, if any
    std::string generatorClass;       // the script class of a generator bus
    AudioValues* values = nullptr;    // settings and automation, if built from one

    // Own values: linear gain, pan -1..1, pitch in semitones, and the
    // strength of the low-pass and high-pass filters (0 off .. 100 strongest).
    float gain = 1.0f;
    float pan = 0.0f;
    float pitch = 0.0f;
    float lowpass = 0.0f;
    float highpass = 0.0f;
    bool looping = false;
    int loopCount = 0;

    float combinedGain = 1.0f;
    float combinedPitch = 0.0f;
    float combinedLowpass = 0.0f;
    float combinedHighpass = 0.0f;

    // The bus tree described by a bus object (see busgraph.cpp); a test may
    // install another builder. Null when the object describes no bus tree.
    static AudioBus* BusFromObject(TBrnObjRef& bus);
    using Builder = std::function<AudioBus*(TBrnObjRef&)>;
    static void SetBuilder(Builder builder);

protected:
    // The bus's own samples before pitch and filters; the default reads Fill.
    virtual int Render(float* out, int frames);
    // Fill for buses that render floats: Render converted to 16 bits.
    int fillFromRender(short* out, int frames);

private:
    void applyFilters(float* out, int frames);
    struct Processing;
    Processing* m_proc;
    bool m_root = true;
};

// A bus that mixes its children (each through its own Read, gain and pan)
// into stereo; done when every child is done.
class AudioGroupBus : public AudioBus {
public:
    int Fill(short* out, int frames) override;
    void Seek(int ms) override {
        for (AudioBus* c : children)
            c->Seek(ms);
    }

protected:
    int Render(float* out, int frames) override;

private:
    std::vector<float> m_mix;
};

// A group that plays one of its candidates, drawn when the tree is built;
// each candidate plays once before any plays again (lastPlayed keeps, per
// bus object number, the candidates drawn so far), and the one drawn last
// does not open the next round.
class RandomBus : public AudioGroupBus {
public:
    ~RandomBus() override;
    // Draws the candidate to play (main thread: it uses the shared generator).
    void Pick(int key);
    std::vector<AudioBus*> candidates;  // owned; children holds the one drawn
    static std::unordered_map<int, std::vector<int>>& lastPlayed();
};

// A bus whose samples come from a script audio source, processed on the
// main thread only (AudioBusGeneratorUpdate). The script side installs the
// factory that makes a source for a class name; the source writes up to
// `count` floats (interleaved stereo at Rate()) and gives how many it wrote,
// 0 when it is done.
class GeneratorBus : public AudioBus {
public:
    using Source = std::function<int(float* out, int count)>;
    using SourceFactory = std::function<Source(const std::string& className, const TBrnObjRef& bus)>;
    static void SetSourceFactory(SourceFactory factory);
    // A bus on a new source of the class; null when no source can be made.
    static GeneratorBus* Create(const std::string& className, const TBrnObjRef& bus);

    int Fill(short* out, int frames) override;
    int Rate() const override { return 44100; }
    bool ContainsGenerator() const override { return true; }
    // Asks the source for `count` floats; the rest of `out` is left as it is.
    int ProcessInternal(float* out, int count);

protected:
    int Render(float* out, int frames) override;

private:
    Source m_source;
};

// A bus that decodes one sound file held in memory.
class AudioSourceBus : public AudioBus {
public:
    AudioSourceBus() = default;
    ~AudioSourceBus() override;

    int Fill(short* out, int frames) override;
    int Channels() const override;
    int Rate() const override { return sourceRate > 0 ? sourceRate : 48000; }
    int GetOffset() override;
    int GetDuration() override;
    void Seek(int ms) override;
    bool HasDataSource() const override { return dataSource != nullptr; }

    // A bus over the file's bytes (shared through AudioBufferFactory); null
    // when the file cannot be read. Without a decoder the bus has no data
    // source and delivers nothing.
    static AudioSourceBus* FromFile(const std::string& utf8Path, bool loop);

    TMemoryFile* memoryFile = nullptr;      // owned by AudioBufferFactory, given back when the bus goes
    AudioDataSource* dataSource = nullptr;  // owned
    int sourceRate = 0;
    std::string sourcePath;
    bool monoPassThrough = false;
};

class AudioEffect;

class AudioMixer {
public:
    AudioMixer();
    virtual ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The mixer of a bus object with the child mixers of its bus links, its
    // settings read from the object's settings text.
    static AudioMixer* MixerFromObject(TBrnObjRef object);
    // Reads the automation values from the data objects (whole tree).
    void LoadValues();
    // This mixer's own settings as the settings text of its bus object, with
    // the objects it refers to appended to `ids` (positions in the text).
    virtual void Serialize(std::string& text, std::vector<TId>& ids) const;
    // Recomputes the combined values of this mixer and its children.
    void UpdateValues(const AudioMixer* parent = nullptr);

    std::vector<AudioMixer*> children;
    AudioMixer* parent = nullptr;
    std::string name;
    int objectNumber = -1;
    float volumeDb = 0.0f;  // own volume; -inf is silence
    float pitch = 0.0f;
    float lowpass = 0.0f;
    float highpass = 0.0f;
    float pan = 0.0f;
    float combinedGain = 1.0f;
    float combinedPitch = 0.0f;
    float combinedLowpass = 0.0f;
    float combinedHighpass = 0.0f;
    // Effects a sound through this mixer is sent to (owned).
    std::vector<AudioEffect*> effects;
    AudioValues* values = nullptr;  // automation, owned
};

// One effect in an auxiliary slot of the software mixer, fed by the sources
// of the mixer that owns it. Parameter changes reach the slot in
// AudioEffectFactory::Update.
class AudioEffect {
public:
    AudioEffect(int type, float sendGain);
    ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    void SetParam(int param, float value);
    const std::vector<std::pair<int, float>>& Params() const { return m_params; }
    unsigned Slot() const { return m_slot; }
    int Type() const { return m_type; }
    float sendGain;

private:
    friend class AudioEffectFactory;
    void apply();
    int m_type;
    unsigned m_effect = 0;
    unsigned m_slot = 0;
    std::vector<std::pair<int, float>> m_params;
    bool m_dirty = true;
};

// File bytes loaded once per path and shared by every sound of that path.
// Files no sound uses stay cached while all cached files together fit the
// byte budget; beyond it the least recently used of them are dropped.
class AudioBufferFactory {
public:
    static constexpr uint64_t kDefaultByteBudget = uint64_t(64) << 20;

    static AudioBufferFactory* GetInstance();
    // Null when the file cannot be read. The factory keeps the result; the
    // caller uses it until it gives it back through Release.
    TMemoryFile* LoadBuffer(const std::string& utf8Path);
    // Gives back a buffer LoadBuffer returned; a pointer the factory does not
    // know is ignored.
    void Release(const TMemoryFile* file);
    void SetByteBudget(uint64_t bytes);
    // Drops every file no sound uses (shutdown of the sound manager).
    void DropUnused();
    // Forgets every buffer (tests; nothing may use them any more).
    void Clear();
    size_t CachedFiles() const;
    uint64_t CachedBytes() const;

private:
    AudioBufferFactory() = default;
    void trim(uint64_t budget);
    struct Entry;
    std::vector<Entry*> m_entries;
    uint64_t m_budget = kDefaultByteBudget;
    uint64_t m_clock = 0;  // orders the uses, for dropping the least recent
};

class AudioEffectFactory {
public:
    // Loads changed effect parameters into their slots. Main thread.
    static void Update();
    // The effects bound to slots, in creation order.
    static std::vector<AudioEffect*>& Effects();
};

// Scratch buffers and tables of the bus layer; called once by the audio thread.
void AudioBusInit();

// Guards every bridge processing call.
wxCriticalSection& processingLock();

class AudioBusBridge {
public:
    explicit AudioBusBridge(AudioBus* bus);
    ~AudioBusBridge();
    AudioBusBridge(const AudioBusBridge&) = delete;
    AudioBusBridge& operator=(const AudioBusBridge&) = delete;

    bool Process();
    bool ReProcess();
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying();
    bool HasFinished();
    void FadeIn(int durationMs, int curve);
    void FadeOut(int durationMs, int curve);
    void SetVolume(float gain);
    void SetPan(float pan);
    bool IsLooping();
    void SetLoop(bool loop);
    int GetOffset();
    int GetDuration();
    float GetSampleVol() { return 0.0f; }
    void Seek(int ms);
    void UpdateMixer(AudioMixer* mixer);
    bool ContainsGenerator();
    float GetVolume();

    enum : int { kStopped = 0, kPaused = 1, kPlaying = 2 };
    int state = kPlaying;
    AudioMixer* mixer = nullptr;
    AudioBus* bus = nullptr;
    TBrnObjRef object;
    bool held = false;
    bool activation = false;
    bool fadeOut = false;
    bool nativeFormat = false;

private:
    bool refill(unsigned buffer);
    float fadeFactor(bool& fadeOutDone);
    bool sourcePlays();
    void attachSends(float level);
    void releaseSends();

    unsigned m_source = 0;
    unsigned m_buffers[2] = {0, 0};
    std::vector<float> m_data[2];
    unsigned m_sendSlots[4] = {0, 0, 0, 0};
    int m_sendGains[4] = {-1, -1, -1, -1};
    float m_gain = 1.0f;
    float m_pan = 0.0f;
    bool m_busDone = false;
    bool m_fading = false;
    int64_t m_fadeStart = 0;
    int m_fadeDuration = 0;
};

}  // namespace soundengine
