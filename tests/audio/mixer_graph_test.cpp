/*
 * Tests how the sound engine turns linked game objects into a graph of mixers, picks a mixer for
 * each sound, and fades scene buses in and out. The fixture builds a small game and an engine but
 * loads no mixers, so a test that needs the graph calls LoadMixers itself. Sounds enter through
 * Play and buses through BusActivate or FadeInBus; Update and BusValuesUpdate then bring gains,
 * pitch and filters to them. ActiveBusses is shared with the audio thread, so it is read under
 * AudioBusLock. Fades follow a fake clock, while waits for the thread use real sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "audio/almixer.h"
#include "audio/soundFFMPEG.h"
#include "audio/soundengine.h"
#include "soundtestutil.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

using namespace brntest;
using soundengine::AudioBusBridge;
using soundengine::AudioMixer;

namespace {

// Link field with which a character names its own mixer. FindMixer prefers it to the speech
// default set on the game.
constexpr int kCharacterAudioBus = 855;
constexpr int kMixerAudioBusLinks = 830;
constexpr int kAudioBusOutputBus = 850;

// A game with mixers:
//   master (mixer) -> music "eMusicVolume", sfx "eSoundVolume" -> inner "eSoundVolume"
//   voices "eSpeechVolume"
// and two playing buses routed to sfx.
class MixerGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this builder a bus stays in the active list until a fade-out ends it, so the tests
        // can count on the list's content. The generator test takes the builder out again, because
        // it needs a bus that the audio thread retires for being silent.
        soundengine::AudioBus::SetBuilder([](TBrnObjRef&) { return new EndlessBus(); });
        ASSERT_TRUE(db.NewGame());
        master = addBus(db, "master", 1);
        music = addBus(db, "eMusicVolume", 1);
        sfx = addBus(db, "eSoundVolume", 1);
        inner = addBus(db, "eSoundVolume", 1);
        voices = addBus(db, "eSpeechVolume", 1);
        rain = addBus(db, "rain", 0);
        wind = addBus(db, "wind", 0);
        birds = addBus(db, "birds", 0);
        notMixer = addBus(db, "plain", 0);
        // Makes a graph three levels deep: what is set on master reaches inner by way of sfx.
        linkList(master, kMixerAudioBusLinks, {music, sfx});
        linkList(sfx, kMixerAudioBusLinks, {inner});
        for (TBrnObjRef* b : {&rain, &wind, &birds})
            b->SetLink(kAudioBusOutputBus, sfx, false);
        TBrnObjRef game = db.GetGame();
        // The roots of the graph. The plain bus stands between the two real mixers so that
        // LoadMixers has something to filter out; music, sfx and inner can be reached only through
        // their parents.
        linkList(game, 834, {master, notMixer, voices});
        sound = std::make_unique<TSoundFFMPEG>();
        alcDestroyContext(nullptr);
        writeFile(dir / "a.wav", toneWave(440.0, 22050, 22050, 1, 0.5f));
    }
    void TearDown() override {
        // The engine goes first, while the builder, the buffer cache and the mixer it works with
        // still exist. Those three are process-wide, so they are cleared here to keep one test's
        // state out of the next.
        sound.reset();
        soundengine::AudioBus::SetBuilder(nullptr);
        soundengine::AudioBufferFactory::GetInstance()->Clear();
        brnMixerReset();
    }
    wxFileName wave() { return wxFileName(wxString(dir / "a.wav")); }
    TFFMPEGSoundItem* item(int id) { return itemOf(*sound, id); }
    // Active bus objects in order, with whether each fades out.
    std::vector<std::pair<std::string, bool>> active() {
        std::vector<std::pair<std::string, bool>> out;
        // Names and flags are copied under the lock, so the caller can compare them after it is
        // released, while the audio thread may already be changing the list again.
        wxCriticalSectionLocker lock(AudioBusLock);
        for (AudioBusBridge* b : ActiveBusses)
            out.emplace_back(b->object.GetName().c_str().mb_str(), b->fadeOut);
        return out;
    }

    // Members are destroyed in reverse order: with the clock first and the engine last, the engine
    // never outlives the clock, the folder or the game.
    FakeClock clock;
    TempDir dir{"brn_mixers"};
    TBrennacGame db;
    TBrnObjRef master, music, sfx, inner, voices, rain, wind, birds, notMixer;
    std::unique_ptr<TSoundFFMPEG> sound;
};

TEST_F(MixerGraphTest, WithoutAGameSoundsPlayWithoutMixer) {
    // SetUp loads no mixers, so the look-up finds nothing and the sound plays at the neutral gain
    // of 1.
    EXPECT_EQ(sound->FindMixer(TBrnObjRef(), eSoundSound), nullptr);
    const int id = sound->Play(wave(), TBrnObjRef(), 0, 0, false, eSoundSound, 0, 0);
    EXPECT_EQ(item(id)->mixer, nullptr);
    EXPECT_FLOAT_EQ(item(id)->mixerGain, 1.0f);
    // Loading mixers also drops the sounds that are playing, even when there is no game. An id
    // from an earlier Play must not be used after this call.
    sound->LoadMixers(nullptr);
    EXPECT_TRUE(sound->GetList().empty());
}

TEST_F(MixerGraphTest, LoadMixersFindsTheTypeMixersLastTakenWins) {
    sound->LoadMixers(&db);
    // GetMixers holds the roots only, here master and voices. The type mixers are found by object
    // name at any depth, which is why music and inner turn up below although neither is a root.
    ASSERT_EQ(sound->GetMixers().size(), 2u);  // the plain bus is no mixer
    EXPECT_EQ(sound->GetMixers()[0]->name, "master");
    ASSERT_NE(sound->GetMusicMixer(), nullptr);
    EXPECT_EQ(sound->GetMusicMixer()->objectNumber, music.GetId().GetNr());
    // The walk takes the last root first, then master's last child (sfx),
    // then sfx's child (inner), then music: inner is taken after sfx.
    ASSERT_NE(sound->GetSoundMixer(), nullptr);
    EXPECT_EQ(sound->GetSoundMixer()->objectNumber, inner.GetId().GetNr());
    EXPECT_EQ(sound->GetSpeechMixer()->objectNumber, voices.GetId().GetNr());
    EXPECT_EQ(sound->GetMovieMixer(), nullptr);

    // Loading a game without mixers must also clear the type mixers; a pointer kept from the first
    // game would refer to a graph that is gone.
    TBrennacGame empty;
    ASSERT_TRUE(empty.NewGame());
    sound->LoadMixers(&empty);
    EXPECT_TRUE(sound->GetMixers().empty());
    EXPECT_EQ(sound->GetSoundMixer(), nullptr);
}

TEST_F(MixerGraphTest, FindMixerByObjectCharacterAndType) {
    TBrnObjRef game = db.GetGame();
    // The default buses are links on the game object, one for each sound type: 853 serves walk
    // sounds and 851 speech. Sound effects use 852, which is left unset here so that the fallback
    // by type is tested too.
    game.SetLink(853, music, false);  // walk sounds into the music mixer
    game.SetLink(851, voices, false);
    TBrnObjRef hero = db.CreateObject(eCharacters, TBrnObjRef(), -1, false);
    TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    sound->LoadMixers(&db);
    struct Case {
        const char* what;
        TBrnObjRef object;
        TSoundTypeEnum type;
        AudioMixer* expected;
    };
    auto byNr = [&](const TBrnObjRef& o) { return sound->FindRMixer(o, nullptr); };
    // The object decides before the type does. A bus that is itself a mixer wins outright; a
    // character uses its own bus or else the speech default, so hero gets voices even for a walk
    // sound whose default is music. Other objects, such as the scene, count as no object at all.
    const Case cases[] = {
        {"walk default bus", TBrnObjRef(), eSoundWalk, byNr(music)},
        {"sound type fallback", TBrnObjRef(), eSoundSound, sound->GetSoundMixer()},
        {"movie: none", TBrnObjRef(), eSoundMovie, nullptr},
        {"bus object itself", sfx, eSoundMusic, byNr(sfx)},
        {"character without bus: speech bus", hero, eSoundWalk, byNr(voices)},
        {"other object: type fallback", scene, eSoundMusic, sound->GetMusicMixer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sound->FindMixer(c.object, c.type), c.expected);
    }
    // The link is set after LoadMixers and still takes effect, as a character's bus is read at
    // each look-up and is not stored in the graph.
    hero.SetLink(kCharacterAudioBus, master, false);
    EXPECT_EQ(sound->FindMixer(hero, eSoundSpeech), byNr(master));
}

TEST_F(MixerGraphTest, UserVolumesReachTheTypeMixersOnTheLogCurve) {
    sound->LoadMixers(&db);
    // The first three values are music, sound and speech in percent. A volume v becomes 10 * ln(v
    // / 100) dB: 100 gives 0 dB, 50 gives -6.93 dB, and 0 gives minus infinity, which has to end
    // as a gain of exactly 0 and not as a NaN.
    sound->SetVolume(50, 0, 100, -1, -1);
    sound->Update();
    EXPECT_NEAR(sound->GetMusicMixer()->volumeDb, 10.0f * std::log(0.5f), 1e-4f);  // -6.93 dB
    EXPECT_TRUE(std::isinf(sound->GetSoundMixer()->volumeDb));
    EXPECT_FLOAT_EQ(sound->GetSoundMixer()->combinedGain, 0.0f);
    EXPECT_FLOAT_EQ(sound->GetSpeechMixer()->volumeDb, 0.0f);
    const int id = sound->Play(wave(), TBrnObjRef(), 0, 0, false, eSoundMusic, 0, 0);
    sound->Update();
    // The decibels are turned into a factor with 10^(dB / 20), so a volume of 50 plays at about
    // 0.45 and not at 0.5.
    EXPECT_NEAR(item(id)->mixerGain, std::pow(10.0f, 10.0f * std::log(0.5f) / 20.0f), 1e-4f);
    EXPECT_EQ(item(id)->bridge->mixer, sound->GetMusicMixer());
}

TEST_F(MixerGraphTest, ChangingTheDefaultBusReroutesPlayingSounds) {
    sound->LoadMixers(&db);
    const int id = sound->Play(wave(), TBrnObjRef(), 0, 0, false, eSoundSound, 0, 0);
    EXPECT_EQ(item(id)->mixer, sound->GetSoundMixer());
    db.GetGame().SetLink(852, master, false);
    // UpdateBusses looks up the mixer again for sounds that already play. The item and its bridge
    // each hold a mixer pointer, and both have to change together.
    sound->UpdateBusses();
    EXPECT_EQ(item(id)->mixer, sound->FindRMixer(master, nullptr));
    EXPECT_EQ(item(id)->bridge->mixer, item(id)->mixer);
}

TEST_F(MixerGraphTest, SoundsAndActiveBusesPlayWithTheirMixersPitchAndFilters) {
    // The values are set before LoadMixers, which reads them into the graph. Pitches add up along
    // the path, 2 + 3 = 5, while the two filters come from different levels. inner has no values
    // and so passes on what it inherits.
    master.SetValue(831, TCharHolder(R"({"pitch":2,"highpass":10})"), eSendNever);
    sfx.SetValue(831, TCharHolder(R"({"pitch":3,"lowpass":20,"volume":-6})"), eSendNever);
    sound->LoadMixers(&db);
    const int id = sound->Play(wave(), TBrnObjRef(), 0, 0, false, eSoundSound, 0, 0);
    sound->Update();
    ASSERT_EQ(item(id)->mixer, sound->GetSoundMixer());             // inner, below sfx and master
    sound->WithMixer(TBrnObjRef(), eSoundSound, [&](AudioMixer*) {  // under the item lock
        const soundengine::AudioBus* bus = item(id)->bridge->bus;
        EXPECT_FLOAT_EQ(bus->combinedPitch, 5.0f);
        EXPECT_FLOAT_EQ(bus->combinedLowpass, 20.0f);
        EXPECT_FLOAT_EQ(bus->combinedHighpass, 10.0f);
    });
    // Only sfx sets a volume, and -6 dB is 10^(-6 / 20) = 0.5012.
    EXPECT_NEAR(item(id)->mixerGain, 0.5012f, 1e-3f);

    TBList scene;
    scene.push_back(rain, false);  // plays into sfx
    sound->BusActivate(&scene);
    // Active buses get their mixer's values from this call, as Update does for sounds. rain plays
    // into sfx directly but expects the same numbers as the sound in inner, since inner adds
    // nothing.
    sound->BusValuesUpdate();
    wxCriticalSectionLocker lock(AudioBusLock);
    ASSERT_EQ(ActiveBusses.size(), 1u);
    EXPECT_FLOAT_EQ(ActiveBusses[0]->bus->combinedPitch, 5.0f);
    EXPECT_FLOAT_EQ(ActiveBusses[0]->bus->combinedLowpass, 20.0f);
}

// A bus tree with a generator is fed by AudioBusGeneratorUpdate on the main
// thread; the audio thread never calls script code.
TEST_F(MixerGraphTest, GeneratorBusesRunOnTheMainThreadOnly) {
    soundengine::AudioBus::SetBuilder(nullptr);
    // Atomic because a wrong call would come from the audio thread, at the same time as the main
    // thread counts its own.
    std::atomic<int> calls{0}, offMain{0};
    const std::thread::id mainThread = std::this_thread::get_id();
    using soundengine::GeneratorBus;
    GeneratorBus::SetSourceFactory([&](const std::string& cls, const TBrnObjRef&) -> GeneratorBus::Source {
        // An empty source tells the bus that the class is unknown, which leads to the log line
        // checked below.
        if (cls != "Hum")
            return {};
        return [&](float* out, int count) {
            ++calls;
            if (std::this_thread::get_id() != mainThread)
                ++offMain;
            std::fill(out, out + count, 0.1f);
            return count;
        };
    });
    TBrnObjRef hum = addBus(db, "hum", 0);
    hum.SetValue(831, TCharHolder(R"({"generator":"Hum"})"), eSendNever);
    TBrnObjRef odd = addBus(db, "odd", 0);
    odd.SetValue(831, TCharHolder(R"({"generator":"Nope"})"), eSendNever);
    // The generator sits one level below the bus that is activated, so ContainsGenerator has to
    // search the whole tree and not just its root.
    TBrnObjRef group = addBus(db, "group", 0);
    linkList(group, kMixerAudioBusLinks, {hum});
    group.SetLink(kAudioBusOutputBus, sfx, false);
    sound->LoadMixers(&db);
    CapturedLog log;
    TBList scene;
    scene.push_back(group, false);
    scene.push_back(odd, false);
    {
        // Held across the activation: the audio thread's next pass would
        // otherwise retire the silent bus before both can be seen.
        wxCriticalSectionLocker lock(AudioBusLock);
        sound->BusActivate(&scene);
        ASSERT_EQ(ActiveBusses.size(), 2u);
        EXPECT_TRUE(ActiveBusses[0]->ContainsGenerator());
        EXPECT_FALSE(ActiveBusses[1]->ContainsGenerator());
    }
    EXPECT_TRUE(log.Contains("Audio bus 'odd': no audio source of the class 'Nope'")) << log.Text();
    // The thread retires the silent bus and leaves the generator tree alone.
    for (int i = 0; i < 10000 && active().size() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(active().size(), 1u);
    // The thread has made at least one pass by now, since it retired the other bus, and still has
    // not called the generator.
    EXPECT_EQ(calls.load(), 0);
    for (int frame = 0; frame < 5; ++frame) {
        sound->BusValuesUpdate();
        AudioBusGeneratorUpdate();
        // The pause gives the audio thread time to run between frames, so that a call from it
        // would show up in offMain.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_EQ(active().size(), 1u);
    sound->LoadMixers(&db);
    // The factory refers to this test's local variables, so it must be gone before they are.
    GeneratorBus::SetSourceFactory(nullptr);
}

TEST_F(MixerGraphTest, SceneChangesCrossFadeTheirBuses) {
    sound->LoadMixers(&db);
    TBList first;
    first.push_back(rain, false);
    first.push_back(wind, false);
    sound->BusActivate(&first);
    using A = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(active(), (A{{"rain", false}, {"wind", false}}));
    {
        wxCriticalSectionLocker lock(AudioBusLock);
        EXPECT_EQ(ActiveBusses[0]->mixer, sound->FindRMixer(sfx, nullptr));
    }
    // A bus started by a script fade plays across scene changes.
    sound->FadeInBus(birds, 0, 1000);
    ASSERT_EQ(active().size(), 3u);
    {
        wxCriticalSectionLocker lock(AudioBusLock);
        // The third entry is birds, as new buses are appended. With activation off, the scene
        // changes below leave it playing although none of them lists it.
        ActiveBusses[2]->activation = false;
    }
    struct Step {
        const char* what;
        std::vector<TBrnObjRef> scene;
        A expected;
    };
    // Each step starts from the list the previous one left. Order in the scene does not matter and
    // a bus already playing is not added twice. A bus missing from the new scene fades out but
    // keeps its place, because the fake clock stands still until all steps are done.
    const std::vector<Step> steps = {
        {"same buses", {wind, rain}, {{"rain", false}, {"wind", false}, {"birds", false}}},
        {"one new bus", {rain, notMixer}, {{"rain", false}, {"wind", true}, {"birds", false}, {"plain", false}}},
        {"no buses", {}, {{"rain", true}, {"wind", true}, {"birds", false}, {"plain", true}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        TBList list;
        for (const TBrnObjRef& b : s.scene)
            list.push_back(b, false);
        sound->BusActivate(&list);
        EXPECT_EQ(active(), s.expected);
    }
    // Fade-outs of 400 ms end and the thread retires the buses.
    clock.advance(400);
    for (int i = 0; i < 10000 && active().size() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(active(), (A{{"birds", false}}));
    // The audio thread only puts retired buses into DeleteBusses; this call on the main thread
    // empties that list.
    sound->BusValuesUpdate();
    {
        wxCriticalSectionLocker lock(DeleteBusLock);
        EXPECT_TRUE(DeleteBusses.empty());
    }
    sound->FadeInBus(birds, 0, 10);  // already there: nothing
    EXPECT_EQ(active().size(), 1u);
    // While sounds are disabled, neither a scene change nor a fade-in adds a bus, so birds stays
    // the only one.
    sound->DisableSounds(true);
    TBList scene;
    scene.push_back(rain, false);
    sound->BusActivate(&scene);
    sound->FadeInBus(wind, 0, 10);
    EXPECT_EQ(active(), (A{{"birds", false}}));
    sound->FadeOutBus(birds, 0, 100);  // works while disabled
    EXPECT_EQ(active(), (A{{"birds", true}}));
}

// The audio thread, a second thread that plays into looked-up mixers, and
// the main thread that reloads the mixer graph: nothing may touch a freed
// mixer or bridge (run under ThreadSanitizer and AddressSanitizer).
TEST_F(MixerGraphTest, ReloadingMixersWhileSoundsPlayIsSafe) {
    sound->LoadMixers(&db);
    std::atomic<bool> stop{false};
    std::atomic<int> looked{0};
    std::thread player([&] {
        while (!stop.load()) {
            // The mixer pointer is good only inside the callback, which runs under the item lock.
            // Keeping it for later would race with LoadMixers, which replaces the graph.
            sound->WithMixer(TBrnObjRef(), eSoundSound, [&](AudioMixer* m) {
                if (m && m->combinedGain >= 0.0f)
                    ++looked;
            });
            std::this_thread::yield();
        }
    });
    TBList scene;
    scene.push_back(rain, false);
    for (int round = 0; round < 30; ++round) {
        sound->Play(wave(), TBrnObjRef(), 0, 0, false, eSoundSound, 0, 0);
        sound->BusActivate(&scene);
        // A fade of 0 ms lets the audio thread retire the bus at about the time the mixers below
        // it are reloaded.
        sound->FadeOutBus(rain, 0, 0);
        clock.advance(5);
        sound->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        sound->LoadMixers(&db);
        sound->BusValuesUpdate();
    }
    // On a loaded machine the second thread may not have run yet: its first
    // look-up, not the rounds' duration, ends the test.
    for (int i = 0; i < 100000 && looked.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    player.join();
    EXPECT_GT(looked.load(), 0);
    // Each round ends with LoadMixers, so the sounds of the last round are dropped as well.
    EXPECT_TRUE(sound->GetList().empty());
}

}  // namespace
