/*
 * Plays sounds and buses through bridges, routed to a tree of mixers that LoadMixers builds from
 * the game data. Play makes or reuses an item; a thread calls AudioPass in a loop to process the
 * bridges, while Update advances fades, copies mixer values to the items and deletes ended sounds.
 * Finished buses are only moved to DeleteBusses, which BusValuesUpdate empties. Where locks nest,
 * the order is itemLock, AudioBusLock, DeleteBusLock.
 */
#include "audio/soundFFMPEG.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "audio/almixer.h"
#include "audio/audiodatasource.h"
#include "audio/audiodevice.h"
#include "audio/soundengine.h"
#include "base/membuffer.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/particles.h"

using soundengine::AudioBusBridge;
using soundengine::AudioMixer;

namespace {
// Table ids of the game data the sound manager reads.
enum : int {
    kTableCharacters = 0,
    kTableAudioBusses = 37,
};

int s_uniqueID = 0;
}  // namespace

// ---- item ----

TFFMPEGSoundItem::~TFFMPEGSoundItem() {
    if (bridge) {
        bridge->Stop();
        delete bridge;
    }
}

void TFFMPEGSoundItem::Play() {
    if (bridge)
        bridge->Play();
}
void TFFMPEGSoundItem::Stop() {
    if (bridge)
        bridge->Stop();
}
void TFFMPEGSoundItem::Pause() {
    if (bridge)
        bridge->Pause();
}
void TFFMPEGSoundItem::UpdateVolume() {
    // volume is a percentage and scale a fade factor, so volume 50 at scale 0.5 gives the bridge
    // 0.25.
    if (bridge)
        bridge->SetVolume(static_cast<float>(static_cast<double>(scale) * volume * 0.01));
}
void TFFMPEGSoundItem::ResetVolume() {
    if (bridge)
        bridge->SetVolume(0.0f);
}
void TFFMPEGSoundItem::ScaleVolume(float s) {
    scale = s;
    if (bridge)
        bridge->SetVolume(static_cast<float>(static_cast<double>(s) * volume * 0.01));
}
int TFFMPEGSoundItem::GetPan() { return std::clamp(static_cast<int>(std::lround(pan * 100.0f)), -100, 100); }
bool TFFMPEGSoundItem::IsPlaying() { return bridge && bridge->state == AudioBusBridge::kPlaying; }
int TFFMPEGSoundItem::GetOffset() { return bridge ? bridge->GetOffset() : -1; }
int TFFMPEGSoundItem::GetDuration() { return bridge ? bridge->GetDuration() : -1; }
float TFFMPEGSoundItem::GetSampleAvg() { return bridge ? bridge->GetSampleVol() : 0.0f; }
bool TFFMPEGSoundItem::IsLoop() { return bridge && bridge->IsLooping(); }

// ---- audio thread ----

int read_thread(void* args) {
    auto* a = static_cast<AudioThreadArgs*>(args);
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    soundengine::AudioBusInit();
    while (a->running.load()) {
        a->manager->AudioPass();
        SDL_Delay(2);
    }
    wxCriticalSectionLocker lock(AudioBusLock);
    for (AudioBusBridge* b : ActiveBusses)
        delete b;
    ActiveBusses.clear();
    return 0;
}

void TSoundFFMPEG::AudioPass() {
    wxCriticalSectionLocker lock(itemLock);
    for (TSoundItem* i : items) {
        AudioBusBridge* b = static_cast<TFFMPEGSoundItem*>(i)->bridge;
        if (!b)
            continue;
        if (!b->Process() && !b->IsPlaying())
            b->ReProcess();
    }
    wxCriticalSectionLocker busLock(AudioBusLock);
    for (size_t k = 0; k < ActiveBusses.size();) {
        AudioBusBridge* b = ActiveBusses[k];
        // Buses with a generator are left to AudioBusGeneratorUpdate, and their Process is not
        // called here. k moves on only for a bus that stays, because erase shifts the next one
        // into the same slot.
        if (b->ContainsGenerator() || b->Process()) {
            ++k;
            continue;
        }
        ActiveBusses.erase(ActiveBusses.begin() + static_cast<long>(k));
        wxCriticalSectionLocker del(DeleteBusLock);
        DeleteBusses.push_back(b);
    }
}

// The counterpart of the second loop in AudioPass: it processes just the buses with a generator
// and retires those whose Process returns false.
void AudioBusGeneratorUpdate() {
    wxCriticalSectionLocker lock(AudioBusLock);
    for (size_t k = 0; k < ActiveBusses.size();) {
        AudioBusBridge* b = ActiveBusses[k];
        if (!b->ContainsGenerator() || b->Process()) {
            ++k;
            continue;
        }
        ActiveBusses.erase(ActiveBusses.begin() + static_cast<long>(k));
        wxCriticalSectionLocker del(DeleteBusLock);
        DeleteBusses.push_back(b);
    }
}

// ---- manager ----

TSoundFFMPEG::TSoundFFMPEG() {
    soundengine::priv::ensureALInit();
    threadArgs = new AudioThreadArgs();
    threadArgs->manager = this;
    threadArgs->lock = &itemLock;
    audioThread = SDL_CreateThread(read_thread, "Brn Audio Thread", threadArgs);
    if (!audioThread)
        BRN_LOG(0, L"Cannot start the audio thread: %s", SDL_GetError());
    globalVolumeBase = globalVolume;
}

TSoundFFMPEG::~TSoundFFMPEG() {
    // The order matters: the thread reads threadArgs and calls AudioPass on this object until it
    // ends, so it is joined before anything is freed. Mixers go after the bridges, which hold
    // pointers to them.
    threadArgs->running = false;
    if (audioThread)
        SDL_WaitThread(audioThread, nullptr);
    delete threadArgs;
    CleanUp();
    {
        wxCriticalSectionLocker del(DeleteBusLock);
        for (AudioBusBridge* b : DeleteBusses)
            delete b;
        DeleteBusses.clear();
    }
    if (!audioThread) {  // nobody retired the active buses
        wxCriticalSectionLocker lock(AudioBusLock);
        for (AudioBusBridge* b : ActiveBusses)
            delete b;
        ActiveBusses.clear();
    }
    for (AudioMixer* m : mixers)
        delete m;
    mixers.clear();
    soundengine::AudioBufferFactory::GetInstance()->DropUnused();
}

bool TSoundFFMPEG::IsSoundInitialized() { return alcGetCurrentContext() != nullptr; }

void TSoundFFMPEG::applyVolume(TSoundItem* item) {
    if (muted)
        item->ResetVolume();
    else
        item->UpdateVolume();
}

// Returns the id of the sound, or -1 when the file cannot be opened. A cached call first looks for
// a free item with the same key; that item keeps its bridge, buffer and id, so the file is not
// opened again.
int TSoundFFMPEG::Play(const wxFileName& file, const TBrnObjRef& object, int volumeDb, int balance, bool loop,
                       bool cached, int fadeInMs, TSoundTypeEnum type, int offset) {
    const wxString key = brnSoundKey(file);
    TFFMPEGSoundItem* item = nullptr;
    if (cached) {
        wxCriticalSectionLocker lock(itemLock);
        item = static_cast<TFFMPEGSoundItem*>(GetFreeSoundItem(key));
    }
    const bool reused = item != nullptr;
    if (!item)
        item = new TFFMPEGSoundItem();
    item->paused = item->stopped = item->finished = item->fading = false;
    item->cached = cached;
    item->key = key;
    item->volumeDb = static_cast<float>(volumeDb);
    // Decibels to a percentage: 0 gives 100, -20 gives 10, -40 gives 1. SetStats computes it again
    // from the clamped value.
    item->volume = static_cast<float>(std::pow(10.0, volumeDb / 20.0) * 100.0);
    item->pan = static_cast<float>(balance) / 100.0f;
    item->type = type;
    item->offset = offset;
    item->mixerGain = 1.0f;
    item->object = object;
    item->mixer = FindMixer(object, type);
    if (item->mixer)
        item->mixerGain = item->mixer->combinedGain;

    if (!reused) {
        const std::string path = file.GetFullPath().mb_str();
        if (soundengine::AudioSourceBus* bus = soundengine::AudioSourceBus::FromFile(path, loop)) {
            item->buffer = bus->memoryFile;
            item->id = s_uniqueID++;
            item->bridge = new AudioBusBridge(bus);
            item->bridge->mixer = item->mixer;
            item->bridge->nativeFormat = true;
        }
    }
    if (!item->bridge) {
        BRN_LOG(0, L"Failed to open soundfile '%s'. Audio format is probably not supported or file is corrupt.", key);
        if (!reused)
            delete item;
        return -1;
    }
    if (offset == 0)
        item->bridge->ReProcess();
    SetStats(item, volumeDb, balance, type, loop, offset);
    if (fadeInMs > 0) {
        item->fadeDuration = fadeInMs;
        item->fadeElapsed = 0;
        item->fadeStart = 0.0f;
        item->fadeTarget = 1.0f;
        item->fading = true;
        item->fadeKeepsVolume = false;
        // SetStats may just have applied the target volume, so the bridge is set to 0 before Play;
        // Update then raises scale from 0 to 1 over fadeInMs.
        item->scale = 0.0f;
        item->bridge->SetVolume(0.0f);
        item->bridge->Play();
    } else {
        applyVolume(item);
        if (reused)
            item->Play();
    }
    item->bridge->Process();
    const int id = item->id;
    // Only now can AudioPass and Update see a new item, after its settings are made and its first
    // Process call is done. A reused item is not added again.
    if (!reused) {
        wxCriticalSectionLocker lock(itemLock);
        items.push_back(item);
    }
    return id;
}

// Holds the volume to -100 to 0 dB and the balance to -100 to 100. At -100 dB the percentage is
// 0.001, not quite zero. An offset of 0 leaves the position alone.
bool TSoundFFMPEG::SetStats(TSoundItem* base, int volumeDb, int balance, TSoundTypeEnum, bool loop, int offset) {
    if (!base)
        return false;
    auto* item = static_cast<TFFMPEGSoundItem*>(base);
    if (volumeDb < -99)
        volumeDb = -100;
    if (volumeDb > 0)
        volumeDb = 0;
    if (balance > 100)
        balance = 100;
    if (balance < -99)
        balance = -100;
    item->volumeDb = static_cast<float>(volumeDb);
    item->volume = static_cast<float>(std::pow(10.0, volumeDb / 20.0) * 100.0);
    item->pan = static_cast<float>(balance) / 100.0f;
    if (item->bridge) {
        applyVolume(item);
        item->bridge->SetPan(item->pan);
        if (item->bridge->IsLooping() != loop)
            item->bridge->SetLoop(loop);
        if (offset != 0) {
            item->offset = offset;
            item->bridge->Seek(offset);
        }
    }
    return true;
}

void TSoundFFMPEG::UpdateStreamEnded() {
    wxCriticalSectionLocker lock(itemLock);
    for (TSoundItem* i : items) {
        auto* f = static_cast<TFFMPEGSoundItem*>(i);
        // Cached items are passed over and stay in the list, where Play can reuse them. The
        // finished flag keeps a bridge from being queued again on the next call.
        if (f->bridge && !f->cached && !f->finished && f->bridge->HasFinished()) {
            f->finished = true;
            finishedBridges.push_back(f->bridge);
        }
    }
}

void TSoundFFMPEG::Update() {
    wxCriticalSectionLocker lock(itemLock);
    // Sounds queued before this call are deleted now; those found by UpdateStreamEnded below wait
    // for the next Update. The queued pointers are only compared with the items' bridges, so an
    // entry whose item is already gone is skipped.
    for (AudioBusBridge* b : finishedBridges) {
        auto it = std::find_if(items.begin(), items.end(),
                               [b](TSoundItem* i) { return static_cast<TFFMPEGSoundItem*>(i)->bridge == b; });
        if (it == items.end())
            continue;
        TSoundItem* i = *it;
        items.erase(it);
        delete i;
    }
    finishedBridges.clear();
    UpdateStreamEnded();
    if (game) {
        // The user volumes as mixer volumes: 10 ln(x / 100) dB; 0 is silence.
        auto feed = [](AudioMixer* m, int x) {
            if (m)
                m->volumeDb = 10.0f * std::log(static_cast<float>(x) / 100.0f);
        };
        // A user volume of 100 gives 0 dB and 50 about -6.9. The volumes are fed before the mixers
        // load and update, and the mixers run before the items below read their combined values.
        feed(musicMixer, musicVolume);
        feed(soundMixer, soundVolume);
        feed(speechMixer, speechVolume);
        feed(movieMixer, movieVolume);
        for (AudioMixer* m : mixers) {
            m->LoadValues();
            m->UpdateValues();
        }
        soundengine::AudioEffectFactory::Update();
    }
    const int dt = static_cast<int>(std::clamp<int64_t>(frameTimer.GetTime(), 0, 1 << 30));
    frameTimer.SetTime();
    for (size_t k = 0; k < items.size();) {
        auto* i = static_cast<TFFMPEGSoundItem*>(items[k]);
        if (!i->bridge) {
            ++k;
            continue;
        }
        if (soundengine::AudioBus* bus = i->bridge->bus) {
            // Re-routed to no mixer: the sound plays unchanged again.
            if (i->mixer)
                i->mixerGain = i->mixer->combinedGain;
            bus->pitch = i->mixer ? i->mixer->combinedPitch : 0.0f;
            bus->lowpass = i->mixer ? i->mixer->combinedLowpass : 0.0f;
            bus->highpass = i->mixer ? i->mixer->combinedHighpass : 0.0f;
            bus->UpdateValues(nullptr);
        }
        if (i->fading) {
            i->fadeElapsed += dt;
            // Linear fade: from 0 to 1 over 400, an elapsed 100 gives scale 0.25. A duration of 0
            // fails this test at once, so the division is not reached.
            if (i->fadeElapsed < i->fadeDuration) {
                i->ScaleVolume(i->fadeStart + (i->fadeTarget - i->fadeStart) * static_cast<float>(i->fadeElapsed) /
                                                  static_cast<float>(i->fadeDuration));
            } else {
                i->ScaleVolume(i->fadeTarget);
                // The reached level moves from scale into volume: volume 50 with target 0.2
                // becomes volume 10 with scale 1. The loudness is the same, and a later fade can
                // start from it.
                if (i->fadeKeepsVolume) {
                    i->volume *= i->fadeTarget;
                    i->scale = 1.0f;
                }
                i->fading = false;
                // A fade to silence ends the sound: the item is deleted, even a cached one. k
                // stays, because the next item has moved into this slot.
                if (i->fadeTarget <= 0.0001f) {
                    items.erase(items.begin() + static_cast<long>(k));
                    i->Stop();
                    delete i;
                    continue;
                }
            }
            // ScaleVolume has just set the fade's level on the bridge, so muting has to be applied
            // after it; the fade itself goes on.
            if (muted)
                i->ResetVolume();
        } else {
            applyVolume(i);
        }
        ++k;
    }
}

// Only sets up the fade; Update carries it out. With keep, volume takes the louder end and scale
// does the rest: from 10 to 50, volume becomes 50 with scale 0.2 to 1; from 50 to 10, it is 50
// with scale 1 to 0.2.
void TSoundFFMPEG::FadeSound(int id, int durationMs, int targetDb, bool keep) {
    for (TSoundItem* base : items) {
        if (base->id != id)
            continue;
        auto* i = static_cast<TFFMPEGSoundItem*>(base);
        i->fading = true;
        i->fadeKeepsVolume = false;
        i->fadeElapsed = 0;
        i->fadeDuration = durationMs;
        const float g = static_cast<float>(std::pow(10.0, targetDb / 20.0) * 100.0);
        const float l = static_cast<float>(i->GetVolume());
        if (keep) {
            i->fadeKeepsVolume = true;
            if (g > l) {
                i->volume = g;
                i->fadeStart = l / g;
                i->fadeTarget = 1.0f;
            } else {
                i->volume = l;
                i->fadeStart = 1.0f;
                // A silent sound stays silent rather than dividing by zero.
                i->fadeTarget = l > 0.0f ? g / l : 0.0f;
            }
        } else {
            i->fadeStart = l / 100.0f;
            i->fadeTarget = g / 100.0f;
        }
    }
}

// Only the global value is used, as a percentage of the base volume: 50 on a base of 80 gives 40,
// and -1 changes nothing. While muted the result is stored but not sent on.
void TSoundFFMPEG::AdjustVolume(int, int, int, int, int global) {
    wxCriticalSectionLocker lock(itemLock);
    if (global != -1)
        effectiveGlobalVolume = static_cast<float>((global * globalVolumeBase) / 100);
    if (!muted)
        soundengine::priv::ensureALInit().setGlobalVolume(effectiveGlobalVolume);
}

// ---- mixers ----

AudioMixer* TSoundFFMPEG::FindRMixer(const TBrnObjRef& bus, AudioMixer* parent) {
    // Mixers are built from bus objects only; another table's object with the
    // same number is not that bus.
    if (bus.GetId().GetTable() != kTableAudioBusses)
        return nullptr;
    const int nr = bus.GetId().GetNr();
    const std::vector<AudioMixer*>& list = parent ? parent->children : mixers;
    for (AudioMixer* m : list) {
        if (m->objectNumber == nr)
            return m;
        if (AudioMixer* found = FindRMixer(bus, m))
            return found;
    }
    return nullptr;
}

// An empty object takes the game's default bus for the type, a character its own bus or else the
// default speech bus, and another object is tried as a bus itself. If that leads to no mixer in
// the tree, the type's named volume mixer is used, which may be null.
AudioMixer* TSoundFFMPEG::FindMixer(const TBrnObjRef& object, TSoundTypeEnum type) {
    if (!game)
        return nullptr;
    TBrnObjRef ref(object);
    const TBrnObjRef g = game->GetGame();
    if (object.IsEmpty()) {
        // Indexed by type, so the order must follow the values of TSoundTypeEnum.
        static const int fields[] = {TTGame::GameDefaultMusicBus, TTGame::GameDefaultSoundBus,
                                     TTGame::GameDefaultSpeechBus, TTGame::GameWalksoundBus,
                                     TTGame::GameDefaultMovieBus};
        if (type >= 0 && type <= 4)
            ref = g.GetLink(fields[type]);
    } else if (object.GetId().GetNr() != -1 && object.GetId().GetTable() == kTableCharacters) {
        ref = object.GetLink(TTCharacter::CharacterAudioBus);
        if (ref.IsEmpty())
            ref = g.GetLink(TTGame::GameDefaultSpeechBus);
    }
    if (!ref.IsEmpty())
        if (AudioMixer* m = FindRMixer(ref, nullptr))
            return m;
    switch (type) {
    case eSoundMusic: return musicMixer;
    case eSoundSound: return soundMixer;
    case eSoundSpeech: return speechMixer;
    case eSoundWalk: return soundMixer;
    case eSoundMovie: return movieMixer;
    }
    return nullptr;
}

// Replaces the mixer tree. Bridges that point at the old mixers, active or retired, are deleted
// before the mixers are. A null game leaves the manager without mixers, and FindMixer then returns
// null.
void TSoundFFMPEG::LoadMixers(TBrennac* newGame) {
    wxCriticalSectionLocker lock(itemLock);
    CleanUp();
    {
        wxCriticalSectionLocker busLock(AudioBusLock);
        for (AudioBusBridge* b : ActiveBusses)
            delete b;
        ActiveBusses.clear();
        // Retired bridges still point at the old mixers: delete them first.
        {
            wxCriticalSectionLocker del(DeleteBusLock);
            for (AudioBusBridge* b : DeleteBusses)
                delete b;
            DeleteBusses.clear();
        }
        for (AudioMixer* m : mixers)
            delete m;
        mixers.clear();
    }
    finishedBridges.clear();
    game = newGame;
    musicMixer = soundMixer = speechMixer = movieMixer = nullptr;
    if (!game)
        return;
    TBList links;
    if (game->GetGame().GetLinks(TTGame::GameAudioMixLinks, eTypeOrder(0), links)) {
        for (size_t k = 0; k < links.size(); ++k) {
            TBrnObjRef o(links[static_cast<int>(k)]);
            if (!o.IsEmpty() && o.GetInt(TTAudioBus::AudioBusType) == 1)
                mixers.push_back(AudioMixer::MixerFromObject(o));
        }
    }
    // Walks the whole tree, since a volume mixer may sit at any depth. If a name occurs more than
    // once, the last one visited is kept.
    std::vector<AudioMixer*> stack(mixers);
    while (!stack.empty()) {
        AudioMixer* m = stack.back();
        stack.pop_back();
        stack.insert(stack.end(), m->children.begin(), m->children.end());
        if (m->name == "eMusicVolume")
            musicMixer = m;
        else if (m->name == "eSoundVolume")
            soundMixer = m;
        else if (m->name == "eSpeechVolume")
            speechMixer = m;
        else if (m->name == "eMovieVolume")
            movieMixer = m;
    }
}

// Looks up each sound's mixer again from the object and type kept by Play, since the links may
// have changed; a bridge is touched only if the result differs.
void TSoundFFMPEG::UpdateBusses() {
    wxCriticalSectionLocker lock(itemLock);
    for (TSoundItem* base : items) {
        auto* i = static_cast<TFFMPEGSoundItem*>(base);
        AudioMixer* m = FindMixer(i->object, i->type);
        if (m == i->mixer)
            continue;
        i->mixer = m;
        if (i->bridge)
            i->bridge->UpdateMixer(m);
    }
}

// Brings the running buses in line with the list. A wanted bus that already runs is struck off,
// other activated ones fade out, and what is left in wanted is built and faded in. A null list
// fades out all activated buses.
void TSoundFFMPEG::BusActivate(TBList* buses) {
    if (disabled)
        return;
    std::vector<TBrnObjRef> wanted;
    if (buses)
        for (size_t k = 0; k < buses->size(); ++k)
            wanted.emplace_back((*buses)[static_cast<int>(k)]);
    {
        wxCriticalSectionLocker lock(AudioBusLock);
        for (AudioBusBridge* b : ActiveBusses) {
            auto it = std::find(wanted.begin(), wanted.end(), b->object);
            if (it != wanted.end()) {
                wanted.erase(it);
                continue;
            }
            if (b->activation && !b->fadeOut)
                b->FadeOut(400, 0);
        }
    }
    // The new bridges are built without holding AudioBusLock, so the audio thread can go on with
    // its pass meanwhile; it sees them only once they are set up.
    std::vector<AudioBusBridge*> made;
    for (TBrnObjRef& entry : wanted) {
        auto* b = new AudioBusBridge(soundengine::AudioBus::BusFromObject(entry));
        b->mixer = FindRMixer(entry.GetLink(TTAudioBus::AudioBusOutputBus), nullptr);
        b->object = entry;
        b->activation = true;
        b->FadeIn(400, 0);
        made.push_back(b);
    }
    if (made.empty())
        return;
    wxCriticalSectionLocker lock(AudioBusLock);
    ActiveBusses.insert(ActiveBusses.end(), made.begin(), made.end());
}

void TSoundFFMPEG::FadeInBus(TBrnObjRef& bus, int curve, int durationMs) {
    if (disabled)
        return;
    {
        wxCriticalSectionLocker lock(AudioBusLock);
        for (AudioBusBridge* b : ActiveBusses)
            if (b->object == bus)
                return;
    }
    auto* b = new AudioBusBridge(soundengine::AudioBus::BusFromObject(bus));
    b->mixer = FindRMixer(bus.GetLink(TTAudioBus::AudioBusOutputBus), nullptr);
    b->object = bus;
    b->activation = true;
    b->FadeIn(durationMs, curve);
    wxCriticalSectionLocker lock(AudioBusLock);
    ActiveBusses.push_back(b);
}

// Only starts the fade; the bridge stays in ActiveBusses until its Process returns false. A bus
// that is not in the list is ignored.
void TSoundFFMPEG::FadeOutBus(TBrnObjRef& bus, int curve, int durationMs) {
    wxCriticalSectionLocker lock(AudioBusLock);
    for (AudioBusBridge* b : ActiveBusses)
        if (b->object == bus) {
            b->FadeOut(durationMs, curve);
            return;
        }
}

void TSoundFFMPEG::BusValuesUpdate() {
    soundengine::AudioEffectFactory::Update();
    {
        wxCriticalSectionLocker lock(AudioBusLock);
        for (AudioBusBridge* b : ActiveBusses)
            if (b->bus) {
                b->bus->Update();
                // The tree plays with its mixer's pitch and filters on top.
                b->bus->UpdateValues(nullptr, b->mixer);
            }
    }
    // AudioBusLock is already released here, so while the bridges are deleted the audio pass has
    // to wait only if it has a bus to retire.
    wxCriticalSectionLocker del(DeleteBusLock);
    for (AudioBusBridge* b : DeleteBusses)
        delete b;
    DeleteBusses.clear();
}
