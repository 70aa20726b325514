// The sound engine's bus graph as far as the sound manager uses it: buses
// that deliver samples, mixers that carry the gain, pitch and filters of a
// routing tree, and the bridge that plays one bus tree into one source of the
// software mixer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/brnobjref.h"

class TMemoryFile;
class wxCriticalSection;

namespace soundengine {

class AudioDataSource;

// One node of a bus tree. Fill writes interleaved signed 16-bit frames of
// Channels() channels and gives the frames written; 0 means the bus is done.
class AudioBus {
public:
    AudioBus() = default;
    virtual ~AudioBus() = default;
    AudioBus(const AudioBus&) = delete;
    AudioBus& operator=(const AudioBus&) = delete;

    // Takes over changed values from the bus's data objects (whole tree).
    virtual void Update() {}
    virtual int Fill(short* out, int frames) = 0;
    virtual int Channels() const { return 2; }
    virtual int Rate() const { return 48000; }
    virtual int GetOffset() { return 0; }
    virtual int GetDuration() { return 0; }
    virtual void Seek(int) {}
    virtual bool ContainsGenerator() const { return false; }
    virtual bool HasDataSource() const { return false; }

    float gain = 1.0f;
    float pan = 0.0f;
    float pitch = 0.0f;
    float lowpass = 0.0f;
    float highpass = 0.0f;
    bool looping = false;
    int loopCount = 0;

    // The bus tree described by a bus object. Trees come from a builder that
    // the bus-object layer installs; without one, a bus that delivers nothing.
    static AudioBus* BusFromObject(TBrnObjRef& bus);
    using Builder = std::function<AudioBus*(TBrnObjRef&)>;
    static void SetBuilder(Builder builder);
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

    TMemoryFile* memoryFile = nullptr; // owned by AudioBufferFactory
    AudioDataSource* dataSource = nullptr; // owned
    int sourceRate = 0;
    std::string sourcePath;
    bool monoPassThrough = false;
};

class AudioMixer {
public:
    AudioMixer() = default;
    virtual ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The mixer of a bus object with the child mixers of its bus links.
    static AudioMixer* MixerFromObject(TBrnObjRef object);
    // Reads automation values from the data objects (none kept yet).
    void LoadValues();
    // Recomputes the combined values of this mixer and its children.
    void UpdateValues(const AudioMixer* parent = nullptr);

    std::vector<AudioMixer*> children;
    std::string name;
    int objectNumber = -1;
    float volumeDb = 0.0f; // own volume; -inf is silence
    float pitch = 0.0f;
    float lowpass = 0.0f;
    float highpass = 0.0f;
    float pan = 0.0f;
    float combinedGain = 1.0f;
    float combinedPitch = 0.0f;
    float combinedLowpass = 0.0f;
    float combinedHighpass = 0.0f;
};

// File bytes loaded once per path and shared by every sound of that path.
class AudioBufferFactory {
public:
    static AudioBufferFactory* GetInstance();
    // Null when the file cannot be read. The factory keeps the result.
    TMemoryFile* LoadBuffer(const std::string& utf8Path);
    // Forgets every buffer (tests; nothing may use them any more).
    void Clear();

private:
    AudioBufferFactory() = default;
    struct Entry;
    std::vector<Entry*> m_entries;
};

class AudioEffectFactory {
public:
    // Updates the effects bound to mixer effect slots (none are bound yet).
    static void Update();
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

    unsigned m_source = 0;
    unsigned m_buffers[2] = {0, 0};
    std::vector<short> m_data[2];
    float m_gain = 1.0f;
    float m_pan = 0.0f;
    bool m_busDone = false;
    bool m_fading = false;
    int64_t m_fadeStart = 0;
    int m_fadeDuration = 0;
};

} // namespace soundengine
