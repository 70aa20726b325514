// The sound manager: plays every sound of a game through bus bridges on the
// game's mixer graph, keeps them fed on the audio thread, and runs fades and
// the per-type volumes each frame.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "audio/soundInterface.h"

class TMemoryFile;
struct SDL_Thread;

namespace soundengine {
class AudioMixer;
}

class TFFMPEGSoundItem : public TSoundItem {
public:
    TFFMPEGSoundItem() = default;
    ~TFFMPEGSoundItem() override;

    void Play() override;
    void Stop() override;
    void UpdateVolume() override;
    void ResetVolume() override;
    void ScaleVolume(float s) override;
    int GetVolume() override { return static_cast<int>(volume); }
    int GetPan() override;
    bool IsPlaying() override;
    int GetOffset() override;
    int GetDuration() override;
    float GetSampleAvg() override;
    bool IsLoop() override;
    void Pause() override;

    soundengine::AudioBusBridge* bridge = nullptr;
    float volumeDb = 0.0f;
    float volume = 100.0f;
    float pan = 0.0f;
    float scale = 1.0f;
    float mixerGain = 0.0f;
    soundengine::AudioMixer* mixer = nullptr;
    TBrnObjRef object;
    int offset = 0;
    TMemoryFile* buffer = nullptr;
};

class TSoundFFMPEG;

struct AudioThreadArgs {
    TSoundFFMPEG* manager = nullptr;
    wxCriticalSection* lock = nullptr;
    std::atomic<bool> running{true};
};

int read_thread(void* args);
// The main-thread half of the bus step: buses that run script code.
void AudioBusGeneratorUpdate();

class TSoundFFMPEG : public TSoundBase {
public:
    TSoundFFMPEG();
    ~TSoundFFMPEG() override;

    int Play(const wxFileName& file, const TBrnObjRef& object, int volumeDb, int balance, bool loop, bool cached,
             int fadeInMs, TSoundTypeEnum type, int offset) override;
    using TSoundBase::SetStats;
    using TSoundInterface::Play;
    bool SetStats(TSoundItem* item, int volumeDb, int balance, TSoundTypeEnum type, bool loop, int offset) override;
    bool IsSoundInitialized() override;
    void Update() override;
    void UpdateStreamEnded();
    void FadeSound(int id, int durationMs, int targetDb, bool keep) override;
    void AdjustVolume(int music, int sound, int speech, int movie, int global) override;

    void LoadMixers(TBrennac* game) override;
    void UpdateBusses() override;
    void BusActivate(TBList* buses) override;
    void FadeInBus(TBrnObjRef& bus, int curve, int durationMs) override;
    void FadeOutBus(TBrnObjRef& bus, int curve, int durationMs) override;
    void BusValuesUpdate() override;

    soundengine::AudioMixer* FindMixer(const TBrnObjRef& object, TSoundTypeEnum type);
    soundengine::AudioMixer* FindRMixer(const TBrnObjRef& bus, soundengine::AudioMixer* parent);
    // The mixer for a sound of the given type and object, looked up under the
    // item lock so that a concurrent LoadMixers cannot free it meanwhile;
    // `use` runs with the lock held. For threads other than the main thread.
    template <class F>
    void WithMixer(const TBrnObjRef& object, TSoundTypeEnum type, F&& use) {
        wxCriticalSectionLocker lock(itemLock);
        use(FindMixer(object, type));
    }

    soundengine::AudioMixer* GetMusicMixer() const { return musicMixer; }
    soundengine::AudioMixer* GetSoundMixer() const { return soundMixer; }
    soundengine::AudioMixer* GetSpeechMixer() const { return speechMixer; }
    soundengine::AudioMixer* GetMovieMixer() const { return movieMixer; }
    const std::vector<soundengine::AudioMixer*>& GetMixers() const { return mixers; }
    float GetEffectiveGlobalVolume() const { return effectiveGlobalVolume; }

    // One pass of the audio thread's loop.
    void AudioPass();

private:
    void applyVolume(TSoundItem* item);

    int globalVolumeBase = 100;
    float effectiveGlobalVolume = 0.0f;
    AudioThreadArgs* threadArgs = nullptr;
    SDL_Thread* audioThread = nullptr;
    std::vector<soundengine::AudioBusBridge*> finishedBridges;
    TBrennac* game = nullptr;
    std::vector<soundengine::AudioMixer*> mixers;
    soundengine::AudioMixer* musicMixer = nullptr;
    soundengine::AudioMixer* soundMixer = nullptr;
    soundengine::AudioMixer* speechMixer = nullptr;
    soundengine::AudioMixer* movieMixer = nullptr;
};
