/*
 * Routes the game's play, stop, pause, volume and fade requests to a list of sound items, and
 * answers numbered signals through the same calls. A play call is first sorted by sound type and
 * then goes to the manager's virtual Play; requests on a running sound look up its item by id or
 * by file key and act on it under itemLock. The items' paused, held, stopped and finished flags
 * decide which of them a lookup or a resume may touch. The bridges in ActiveBusses are paused and
 * resumed separately from the items, under AudioBusLock.
 */
#include "audio/soundInterface.h"

#include <algorithm>

#include "audio/soundengine.h"

std::vector<soundengine::AudioBusBridge*> ActiveBusses;
std::vector<soundengine::AudioBusBridge*> DeleteBusses;
wxCriticalSection AudioBusLock;
wxCriticalSection DeleteBusLock;

// Files that differ only after the "#" share one key: "a/step.ogg#2" gives "a/step.ogg". Find
// answers a negative index when there is no "#", and then the whole path is the key.
wxString brnSoundKey(const wxFileName& file) {
    const wxString& full = file.GetFullPath();
    const int hash = full.Find(wxString("#"));
    return hash < 0 ? full : full.Left(hash);
}

// ---- TSoundInterface ----

int TSoundInterface::Play(const wxFileName& file, const TBrnObjRef& object, int volumeDb, int balance, bool loop,
                          TSoundTypeEnum type, int musicFadeMs, int offset) {
    // Refused before any state changes, so the remembered background music stays as it was.
    if (disabled)
        return -1;
    // Walk sounds ask for a cached item, which stopItem keeps in the list for the next step
    // instead of deleting it.
    if (type == eSoundWalk)
        return Play(file, object, volumeDb, balance, loop, true, 0, eSoundWalk, offset);
    if (type != eSoundMusic)
        return Play(file, object, volumeDb, balance, loop, false, 0, type, offset);
    // Asking again for the track that is already set leaves it running. The caller gets -1, the
    // same answer as when sounds are disabled. Keys are compared, so another "#" suffix on the
    // same file does not restart the music either.
    if (brnSoundKey(file).Cmp(brnSoundKey(backgroundMusic)) == 0)
        return -1;
    // The old track fades towards -100 dB over the same time that the new one is given to fade in,
    // so the two overlap.
    if (backgroundMusicId != -1)
        FadeSound(backgroundMusicId, musicFadeMs, -100, false);
    backgroundMusic = file;
    // Music is passed on as looping whatever the caller's loop argument says.
    backgroundMusicId = Play(backgroundMusic, object, volumeDb, balance, true, false, musicFadeMs, eSoundMusic, offset);
    return backgroundMusicId;
}

void TSoundInterface::SetVolume(int music, int sound, int speech, int movie, int global) {
    auto set = [](int value, int& stored) {
        // The cast turns a negative value into a huge one, so a single test rejects both ends: -1
        // becomes 4294967295 and the stored volume stays.
        if (static_cast<unsigned>(value) <= 100u)
            stored = value;
    };
    set(music, musicVolume);
    set(sound, soundVolume);
    set(speech, speechVolume);
    set(movie, movieVolume);
    set(global, globalVolume);
    // The raw arguments go on, not the stored volumes, so an override also sees values that were
    // out of range above.
    AdjustVolume(music, sound, speech, movie, global);
}

void TSoundInterface::StopBackgroundMusic(bool fade) {
    if (!backgroundMusic.IsOk())
        return;
    if (fade)
        FadeSound(GetExistingSoundID(backgroundMusic), 1000, -100, false);
    else
        Stop(backgroundMusic);
    // Forgetting the file matters: otherwise Play would find the same key and refuse to start this
    // track again.
    backgroundMusic.Clear();
}

void TSoundInterface::Signal(const TSignalData& in, TSignalData& out) {
    // A code of 0 tells the sender that nothing was answered, as for Mute, Stop or an unknown
    // code.
    out.code = 0;
    auto reply = [&out](int code, int value) {
        out.code = code;
        out.values[0] = value;
    };
    switch (in.code) {
    case kSoundSignalIsPlaying: reply(kSoundSignalIsPlaying, IsPlaying(in.file) ? 1 : 0); break;
    case kSoundSignalIsMuted: reply(kSoundSignalIsMuted, muted ? 1 : 0); break;
    case kSoundSignalMute: Mute(in.values[0] != 0); break;
    case kSoundSignalIsDisabled: reply(kSoundSignalIsDisabled, disabled ? 1 : 0); break;
    case kSoundSignalMusicVolume: reply(kSoundSignalMusicVolume, musicVolume); break;
    case kSoundSignalSpeechVolume: reply(kSoundSignalSpeechVolume, speechVolume); break;
    case kSoundSignalMovieVolume: reply(kSoundSignalMovieVolume, movieVolume); break;
    case kSoundSignalGlobalVolume: reply(kSoundSignalGlobalVolume, globalVolume); break;
    case kSoundSignalPlay: {
        TBrnObjRef object;
        if (in.object)
            object = TBrnObjRef(in.object);
        // The four values are volume in dB, balance, loop flag and sound type, in that order.
        // Signals cannot give a fade time or an offset, so both are 0.
        const int id = Play(in.file, object, in.values[0], in.values[1], in.values[2] != 0,
                            static_cast<TSoundTypeEnum>(in.values[3]), 0, 0);
        // The value here is the new sound's id, or -1 if Play refused, although the code is the
        // one used for a yes or no answer.
        reply(kSoundSignalIsPlaying, id);
        break;
    }
    case kSoundSignalStop: Stop(in.file); break;
    case kSoundSignalUpdate:
        Update();
        reply(kSoundSignalInitialized, IsSoundInitialized() ? 1 : 0);
        break;
    case kSoundSignalInitialized: reply(kSoundSignalInitialized, IsSoundInitialized() ? 1 : 0); break;
    default: break;
    }
}

// ---- TSoundBase ----

TSoundItem* TSoundBase::GetSoundItem(int id) {
    // Stopped items can stay in the list for reuse, so an id alone is not enough: only an item
    // that is neither finished nor stopped counts.
    for (TSoundItem* i : items)
        if (!i->finished && !i->stopped && i->id == id)
            return i;
    return nullptr;
}

TSoundItem* TSoundBase::GetSoundItem(const wxString& name) {
    // The name is cut to its key as well, so any "#" variant finds the item. The comparison
    // ignores case, unlike the one in GetFreeSoundItem.
    const wxString key = brnSoundKey(wxFileName(name));
    for (TSoundItem* i : items)
        if (!i->finished && !i->stopped && i->key.CmpNoCase(key) == 0)
            return i;
    return nullptr;
}

TSoundItem* TSoundBase::GetFreeSoundItem(const wxString& key) {
    // The reverse of the lookups above: only an item that stopItem has put aside may be taken for
    // a new play.
    for (TSoundItem* i : items)
        if (!i->finished && i->stopped && i->key.Cmp(key) == 0)
            return i;
    return nullptr;
}

// The pointer is dead afterwards. Callers must not be in a loop over items, since the erase moves
// the entries behind it.
void TSoundBase::removeItem(TSoundItem* item) {
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    delete item;
}

void TSoundBase::continueItem(TSoundItem* item) {
    item->paused = false;
    item->held = false;
    // A cached item that was stopped while paused only loses its flags here; resuming must not
    // bring it back to life.
    if (item->stopped)
        return;
    // While muted the volume is reset before playing, or the resumed sound would be heard.
    if (muted)
        item->ResetVolume();
    item->Play();
}

void TSoundBase::CleanUp() {
    wxCriticalSectionLocker lock(itemLock);
    // Cached items go too, which is why this does not use stopItem. Each entry leaves the list
    // before its item is deleted.
    while (!items.empty()) {
        TSoundItem* i = items.front();
        i->Stop();
        items.erase(items.begin());
        delete i;
    }
}

void TSoundBase::Mute(bool on) {
    wxCriticalSectionLocker lock(itemLock);
    muted = on;
    // Paused and stopped items are included, so their volume already fits the mute state when they
    // play again.
    for (TSoundItem* i : items) {
        if (on)
            i->ResetVolume();
        else
            i->UpdateVolume();
    }
}

// Caller holds itemLock and must not use the pointer after a true result, as an item that is not
// cached has been deleted. A null item is answered with false, which lets Stop pass the lookup's
// result straight in.
bool TSoundBase::stopItem(TSoundItem* i) {
    if (!i)
        return false;
    i->Stop();
    if (i->cached)
        i->stopped = true;  // kept for the next play of the same file
    else
        removeItem(i);
    return true;
}

void TSoundBase::Stop(const wxFileName& file) {
    wxCriticalSectionLocker lock(itemLock);
    stopItem(GetSoundItem(file.GetFullPath()));
}

bool TSoundBase::Stop(int id) {
    wxCriticalSectionLocker lock(itemLock);
    return stopItem(GetSoundItem(id));
}

bool TSoundBase::TogglePause(int id) {
    wxCriticalSectionLocker lock(itemLock);
    TSoundItem* i = GetSoundItem(id);
    if (!i)
        return false;
    // Neither branch looks at held, so the toggle resumes a held item as well.
    if (i->paused) {
        i->paused = false;
        if (muted)
            i->ResetVolume();
        i->Play();
    } else {
        i->paused = true;
        i->Pause();
    }
    return true;
}

void TSoundBase::Pause(int id, bool hold) {
    wxCriticalSectionLocker lock(itemLock);
    TSoundItem* i = GetSoundItem(id);
    if (!i)
        return;
    // Acts on an item that is paused already too, so a second call can add the hold. The version
    // by type skips such items.
    i->paused = true;
    i->Pause();
    if (hold)
        i->held = true;
}

void TSoundBase::Continue(int id, bool force) {
    wxCriticalSectionLocker lock(itemLock);
    TSoundItem* i = GetSoundItem(id);
    // A held item resumes only when forced, so a general resume cannot undo a deliberate pause.
    if (!i || (i->held && !force))
        return;
    i->paused = false;
    if (muted)
        i->ResetVolume();
    i->Play();
    i->held = false;
}

void TSoundBase::Pause(TSoundTypeEnum type, bool hold) {
    wxCriticalSectionLocker lock(itemLock);
    for (TSoundItem* i : items)
        if (!i->paused && i->type == type) {
            i->paused = true;
            i->Pause();
            if (hold)
                i->held = true;
        }
}

void TSoundBase::Continue(TSoundTypeEnum type, bool force) {
    wxCriticalSectionLocker lock(itemLock);
    for (TSoundItem* i : items)
        if (i->paused && i->type == type && (force || !i->held))
            continueItem(i);
}

void TSoundBase::PauseAudiobusses(bool hold) {
    wxCriticalSectionLocker lock(AudioBusLock);
    // Pause takes processingLock while AudioBusLock is held. Code that holds processingLock must
    // therefore not ask for AudioBusLock.
    for (soundengine::AudioBusBridge* b : ActiveBusses) {
        b->Pause();
        if (hold)
            b->held = true;
    }
}

void TSoundBase::ContinueAudiobusses(bool force) {
    wxCriticalSectionLocker lock(AudioBusLock);
    for (soundengine::AudioBusBridge* b : ActiveBusses) {
        if (force) {
            b->Play();
            b->held = false;
        } else if (!b->held) {
            b->Play();
        }
    }
}

void TSoundBase::PauseAll(bool hold) {
    // This takes and releases AudioBusLock before itemLock is taken, so the two are not held
    // together here.
    PauseAudiobusses(hold);
    wxCriticalSectionLocker lock(itemLock);
    for (TSoundItem* i : items)
        if (!i->paused) {
            i->paused = true;
            i->Pause();
            if (hold)
                i->held = true;
        }
}

void TSoundBase::ContinueAll(bool force) {
    ContinueAudiobusses(force);
    wxCriticalSectionLocker lock(itemLock);
    // Items that were never paused are left alone, so they are not started a second time.
    for (TSoundItem* i : items)
        if (i->paused && (force || !i->held))
            continueItem(i);
}

bool TSoundBase::IsPlaying(const wxFileName& file) {
    wxCriticalSectionLocker lock(itemLock);
    TSoundItem* i = GetSoundItem(file.GetFullPath());
    return i && !i->paused && i->IsPlaying();
}

bool TSoundBase::IsPlaying(int id) {
    wxCriticalSectionLocker lock(itemLock);
    TSoundItem* i = GetSoundItem(id);
    return i && !i->paused && i->IsPlaying();
}

bool TSoundBase::IsPaused(int id) {
    return askItem<bool>(id, false, [](TSoundItem* i) { return i->paused; });
}
int TSoundBase::GetVolume(int id) {
    return askItem<int>(id, -1, [](TSoundItem* i) { return i->GetVolume(); });
}
int TSoundBase::GetBalance(int id) {
    return askItem<int>(id, 0, [](TSoundItem* i) { return i->GetPan(); });
}
int TSoundBase::GetOffset(int id) {
    return askItem<int>(id, -1, [](TSoundItem* i) { return i->GetOffset(); });
}
int TSoundBase::GetDuration(int id) {
    return askItem<int>(id, -1, [](TSoundItem* i) { return i->GetDuration(); });
}
float TSoundBase::GetSampleAvg(int id) {
    return askItem<float>(id, 0.0f, [](TSoundItem* i) { return i->GetSampleAvg(); });
}
bool TSoundBase::IsLoop(int id) {
    return askItem<bool>(id, false, [](TSoundItem* i) { return i->IsLoop(); });
}

bool TSoundBase::SetStats(const wxFileName& file, int volumeDb, int balance, TSoundTypeEnum type, bool loop,
                          int offset) {
    wxCriticalSectionLocker lock(itemLock);
    // A file without a live item reaches the item overload as null, so that overload has to cope
    // with it.
    return SetStats(GetSoundItem(file.GetFullPath()), volumeDb, balance, type, loop, offset);
}

bool TSoundBase::SetStats(int id, int volumeDb, int balance, TSoundTypeEnum type, bool loop, int offset) {
    wxCriticalSectionLocker lock(itemLock);
    return SetStats(GetSoundItem(id), volumeDb, balance, type, loop, offset);
}

int TSoundBase::GetExistingSoundID(const wxFileName& file) {
    wxCriticalSectionLocker lock(itemLock);
    TSoundItem* i = GetSoundItem(file.GetFullPath());
    // An item that exists but is not sounding gives -1 as well.
    return i && i->IsPlaying() ? i->id : -1;
}

wxString TSoundBase::GetExistingSoundFromID(int id) {
    wxCriticalSectionLocker lock(itemLock);
    TSoundItem* i = GetSoundItem(id);
    // Paused sounds count here, unlike in GetExistingSoundID. The result is the key, so a "#"
    // suffix is gone.
    if (i && (i->IsPlaying() || i->paused))
        return i->key;
    return wxString();
}

void TSoundBase::FadeAll(int durationMs, int targetPercent) {
    // Runs on the main thread, like Update, which alone reads the fade fields.
    for (TSoundItem* i : items) {
        // A fade already under way keeps its own target, and background music is left out.
        if (i->fading || i->type == eSoundMusic)
            continue;
        i->fading = true;
        i->fadeKeepsVolume = false;
        i->fadeElapsed = 0;
        i->fadeDuration = durationMs;
        // Fade levels run from 0 to 1 while GetVolume gives percent: a volume of 80 with a target
        // of 20 fades from 0.8 to 0.2.
        i->fadeStart = static_cast<float>(i->GetVolume()) / 100.0f;
        i->fadeTarget = static_cast<float>(targetPercent) / 100.0f;
    }
}

void TSoundBase::PrintSounds(std::vector<wxString>& lines) {
    wxCriticalSectionLocker lock(itemLock);
    if (items.empty()) {
        lines.push_back(wxString("No Loaded Sounds"));
        return;
    }
    lines.push_back(wxString("Loaded Sounds:"));
    for (TSoundItem* i : items) {
        if (i->finished)
            continue;
        lines.push_back(wxString::Format(L"Sound File: %s", i->key));
        lines.push_back(wxString::Format(L"Volume: %ld, Balance: %ld, Paused: %s, Stopped: %s",
                                         static_cast<long>(i->GetVolume()), static_cast<long>(i->GetPan()),
                                         i->paused ? L"True" : L"False", i->stopped ? L"True" : L"False"));
        lines.push_back(wxString::Format(L"Streamed: %s", i->cached ? L"False" : L"True"));
        lines.push_back(wxString());
    }
}
