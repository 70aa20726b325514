// The one door through which the running game reaches sound: user volumes,
// the disabled state, background music, numbered signals, and the list of
// sound items with everything that only needs that list.
#pragma once

#include <vector>

#include "base/clock.h"
#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "base/wxthread.h"
#include "data/brnobjref.h"
#include "files/signalslot.h"

class TBrennac;

namespace soundengine {
class AudioBusBridge;
}

// The numbers matter, because Signal casts an integer straight to this type: a 2 in the fourth
// value asks for a speech sound.
enum TSoundTypeEnum : int { eSoundMusic = 0, eSoundSound = 1, eSoundSpeech = 2, eSoundWalk = 3, eSoundMovie = 4 };

// Signal codes of the sound interface.
enum : int {
    kSoundSignalIsPlaying = 0x1000,
    kSoundSignalIsMuted = 0x1001,
    kSoundSignalMute = 0x1002,
    kSoundSignalIsDisabled = 0x1003,
    kSoundSignalMusicVolume = 0x1004,
    kSoundSignalSpeechVolume = 0x1005,
    kSoundSignalMovieVolume = 0x1006,
    kSoundSignalGlobalVolume = 0x1007,
    // Takes volume in dB, balance, loop flag and type in the values, and an optional object.
    kSoundSignalPlay = 0x1008,
    kSoundSignalStop = 0x100F,
    // Runs one Update and answers with the code of kSoundSignalInitialized, not with its own.
    kSoundSignalUpdate = 0x1010,
    kSoundSignalInitialized = 0x1012,
};

// One sound in the manager's list. The manager owns it and drives it through the virtual calls;
// the flags record what the manager has decided, so they must be changed together with the
// matching call, under itemLock. Derived items supply the actual playback.
class TSoundItem {
public:
    TSoundItem() = default;
    virtual ~TSoundItem() = default;
    // Not copyable, as the list refers to items by pointer and deletes each one once.
    TSoundItem(const TSoundItem&) = delete;
    TSoundItem& operator=(const TSoundItem&) = delete;

    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void UpdateVolume() = 0;
    // Called for every item on muting, and before a muted item resumes; UpdateVolume is its
    // counterpart on unmuting.
    virtual void ResetVolume() = 0;
    virtual void ScaleVolume(float scale) = 0;
    virtual int GetVolume() = 0;
    virtual int GetPan() = 0;
    virtual bool IsPlaying() = 0;
    virtual int GetOffset() = 0;
    virtual int GetDuration() = 0;
    virtual float GetSampleAvg() = 0;
    virtual bool IsLoop() = 0;
    virtual void Pause() = 0;

    // Path without the "#" part, as brnSoundKey makes it; lookups by file compare against this.
    wxString key;
    int id = 0;
    // Progress of a running fade, with start and target as levels where 1 stands for 100 percent.
    // FadeAll fills these without the lock, as only the main thread uses them.
    int fadeElapsed = 0;
    int fadeDuration = 0;
    float fadeStart = 0.0f;
    float fadeTarget = 0.0f;
    bool paused = false;
    // Set on a cached item that was stopped: hidden from lookups by id and file, but free to be
    // taken again for the same key.
    bool stopped = false;
    // Decides in stopItem whether the item is kept or deleted.
    bool cached = false;
    // Both kinds of lookup skip such an item, so it can no longer be reached or reused while it is
    // still in the list.
    bool finished = false;
    // FadeAll passes over items that have this set, so a running fade is not restarted.
    bool fading = false;
    bool fadeKeepsVolume = false;
    TSoundTypeEnum type = eSoundMusic;
    // Marks a pause that only a forced resume ends. It is separate from paused, so releasing it
    // does not depend on who paused first.
    bool held = false;
};

// Bridges of activated buses, and of finished buses waiting for the main
// thread to delete them. Lock order: the manager's itemLock, AudioBusLock,
// DeleteBusLock.
extern std::vector<soundengine::AudioBusBridge*> ActiveBusses;
extern std::vector<soundengine::AudioBusBridge*> DeleteBusses;
extern wxCriticalSection AudioBusLock;
extern wxCriticalSection DeleteBusLock;

// The file's full path cut before its first "#".
wxString brnSoundKey(const wxFileName& file);

// The part of the sound system that needs no item list: it keeps the user's volumes, the disabled
// and muted states and the current music, and turns signals and simple play calls into the virtual
// calls below.
class TSoundInterface : public TSignalSlot {
public:
    TSoundInterface() = default;
    ~TSoundInterface() override = default;

    void Signal(const TSignalData& in, TSignalData& out) override;

    virtual void Mute(bool on) = 0;
    virtual void Continue(TSoundTypeEnum type, bool force) = 0;
    virtual void Pause(TSoundTypeEnum type, bool hold) = 0;
    virtual void Continue(int id, bool force) = 0;
    virtual void Pause(int id, bool hold) = 0;
    virtual void ContinueAll(bool force) = 0;
    virtual void PauseAll(bool hold) = 0;
    virtual void ContinueAudiobusses(bool force) = 0;
    virtual void PauseAudiobusses(bool hold) = 0;
    virtual void CleanUp() = 0;
    virtual void Stop(const wxFileName& file) = 0;
    virtual bool Stop(int id) = 0;
    virtual bool TogglePause(int id) = 0;
    virtual int GetExistingSoundID(const wxFileName& file) = 0;
    virtual wxString GetExistingSoundFromID(int id) = 0;
    virtual bool SetStats(const wxFileName& file, int volumeDb, int balance, TSoundTypeEnum type, bool loop,
                          int offset) = 0;
    virtual bool SetStats(int id, int volumeDb, int balance, TSoundTypeEnum type, bool loop, int offset) = 0;
    virtual bool IsPlaying(const wxFileName& file) = 0;
    virtual bool IsPlaying(int id) = 0;
    virtual bool IsPaused(int id) = 0;
    virtual int GetVolume(int id) = 0;
    virtual int GetBalance(int id) = 0;
    virtual int GetOffset(int id) = 0;
    virtual int GetDuration(int id) = 0;
    virtual float GetSampleAvg(int id) = 0;
    virtual bool IsLoop(int id) = 0;
    virtual void FadeInBus(TBrnObjRef& bus, int curve, int durationMs) = 0;
    virtual void FadeOutBus(TBrnObjRef& bus, int curve, int durationMs) = 0;
    virtual void BusActivate(TBList* buses) = 0;
    virtual void BusValuesUpdate() = 0;
    virtual void LoadMixers(TBrennac* game) = 0;
    virtual void UpdateBusses() = 0;
    virtual void FadeSound(int id, int durationMs, int targetDb, bool keep) = 0;
    virtual void FadeAll(int durationMs, int targetPercent) = 0;
    virtual void PrintSounds(std::vector<wxString>& lines) = 0;
    virtual void Update() = 0;
    virtual bool IsSoundInitialized() = 0;
    // The full play call that a manager implements. An override hides the shorter Play below, so a
    // derived class has to bring that back with a using declaration.
    virtual int Play(const wxFileName& file, const TBrnObjRef& object, int volumeDb, int balance, bool loop,
                     bool cached, int fadeInMs, TSoundTypeEnum type, int offset) = 0;
    virtual void AdjustVolume(int music, int sound, int speech, int movie, int global) = 0;

    // The game's play call: routes by type (walk sounds cached, music once).
    int Play(const wxFileName& file, const TBrnObjRef& object, int volumeDb, int balance, bool loop,
             TSoundTypeEnum type, int musicFadeMs, int offset);
    int GetMusicVolume() const { return musicVolume; }
    int GetSoundVolume() const { return soundVolume; }
    int GetSpeechVolume() const { return speechVolume; }
    int GetMovieVolume() const { return movieVolume; }
    int GetGlobalVolume() const { return globalVolume; }
    void SetVolume(int music, int sound, int speech, int movie, int global);
    // Only the short Play checks this, so sounds that are already running go on.
    void DisableSounds(bool disable) { disabled = disable; }
    void StopBackgroundMusic(bool fade);
    bool IsDisabled() const { return disabled; }
    bool IsMuted() const { return muted; }
    int GetBackgroundMusicId() const { return backgroundMusicId; }
    // Returns a reference to the member, whose content changes with the next track or with
    // StopBackgroundMusic.
    const wxFileName& GetBackgroundMusic() const { return backgroundMusic; }

protected:
    bool disabled = false;
    bool muted = false;
    TTimer frameTimer;
    // Id given by the last music play; -1 means there is no earlier track to fade out.
    int backgroundMusicId = -1;
    wxFileName backgroundMusic;
    // Volumes in percent. SetVolume writes only values from 0 to 100, so readers need no range
    // check.
    int soundVolume = 100;
    int musicVolume = 100;
    int speechVolume = 100;
    int movieVolume = 100;
    int globalVolume = 100;
};

// Everything that can be done with the item list alone. Public calls take itemLock, find the item
// and act on it before letting go, so an item cannot be deleted in between; what a sound really
// does is left to the virtual calls of TSoundItem.
class TSoundBase : public TSoundInterface {
public:
    void CleanUp() override;
    void Mute(bool on) override;
    void Stop(const wxFileName& file) override;
    bool Stop(int id) override;
    bool TogglePause(int id) override;
    void Pause(int id, bool hold) override;
    void Continue(int id, bool force) override;
    void Pause(TSoundTypeEnum type, bool hold) override;
    void Continue(TSoundTypeEnum type, bool force) override;
    void PauseAudiobusses(bool hold) override;
    void ContinueAudiobusses(bool force) override;
    void PauseAll(bool hold) override;
    void ContinueAll(bool force) override;
    bool IsPlaying(const wxFileName& file) override;
    bool IsPlaying(int id) override;
    bool IsPaused(int id) override;
    int GetVolume(int id) override;
    int GetBalance(int id) override;
    int GetOffset(int id) override;
    int GetDuration(int id) override;
    float GetSampleAvg(int id) override;
    bool IsLoop(int id) override;
    bool SetStats(const wxFileName& file, int volumeDb, int balance, TSoundTypeEnum type, bool loop,
                  int offset) override;
    bool SetStats(int id, int volumeDb, int balance, TSoundTypeEnum type, bool loop, int offset) override;
    int GetExistingSoundID(const wxFileName& file) override;
    wxString GetExistingSoundFromID(int id) override;
    void FadeAll(int durationMs, int targetPercent) override;
    void PrintSounds(std::vector<wxString>& lines) override;
    // Takes no lock itself. A reader off the main thread has to hold ItemLock for as long as it
    // uses the list or its items.
    const std::vector<TSoundItem*>& GetList() const { return items; }
    // Guards the item list; the developer console reads the items under it.
    wxCriticalSection& ItemLock() { return itemLock; }

    // Called with itemLock held and with a null item when the lookup found nothing.
    virtual bool SetStats(TSoundItem* item, int volumeDb, int balance, TSoundTypeEnum type, bool loop, int offset) = 0;

protected:
    // The result stays valid only while the caller keeps itemLock.
    TSoundItem* GetSoundItem(int id);
    TSoundItem* GetSoundItem(const wxString& name);
    // Caller holds itemLock.
    TSoundItem* GetFreeSoundItem(const wxString& key);
    void removeItem(TSoundItem* item);
    // Stops an item: a cached one stays for reuse, any other is deleted.
    bool stopItem(TSoundItem* item);
    // The answer of `ask` for the item of `id` under the lock; `none` without one.
    template <class R, class F>
    R askItem(int id, R none, F&& ask) {
        wxCriticalSectionLocker lock(itemLock);
        TSoundItem* i = GetSoundItem(id);
        return i ? ask(i) : none;
    }
    // Shared by the resume calls for a type and for all sounds; the caller holds itemLock and has
    // already checked held.
    void continueItem(TSoundItem* item);

    // Owns its items. An entry must be removed before or together with the deletion of its item.
    std::vector<TSoundItem*> items;
    // Outermost of the sound locks, so it must not be requested while AudioBusLock or
    // DeleteBusLock is held.
    wxCriticalSection itemLock;
};
