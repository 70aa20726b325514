/*
 * Runs the sound manager TSoundFFMPEG through its public calls and checks both its answers and the
 * state of its items, their bridges and the shared file cache. A test starts with a fresh manager
 * and small wave files generated in a temporary directory. Time is simulated: the frame helper
 * advances a fake clock and then calls Update, so fades can be checked to the millisecond without
 * waiting. The audio context is destroyed during set-up, so sources don't run out on their own,
 * and the test of ended streams mixes blocks by hand. Cache, mixer and bus builder outlive a
 * single manager and are therefore reset after each test.
 */
#include "audio/soundFFMPEG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/almixer.h"
#include "audio/audiodevice.h"
#include "audio/soundengine.h"
#include "base/membuffer.h"
#include "soundtestutil.h"
#include "testutil/fsutil.h"
#include "testutil/capturedlog.h"

using namespace brntest;
using soundengine::AudioBusBridge;
using soundengine::AudioMixer;

namespace {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The builder is installed before the manager is constructed and removed in TearDown after
        // the manager is gone, so buses requested during its life come from here.
        soundengine::AudioBus::SetBuilder([](TBrnObjRef&) { return new EndlessBus(); });
        sound = std::make_unique<TSoundFFMPEG>();
        // Nothing drains the sources unless a test mixes blocks itself.
        alcDestroyContext(nullptr);
        // The arguments are frequency, sample rate, frame count, channels and amplitude. 44100
        // frames at 22050 Hz make long.wav and other.wav two seconds long, step.wav lasts one
        // second, and the 64 frames of short.wav are over in about 1.3 ms. The hundred letters in
        // junk.wav can be read but not decoded.
        writeFile(path("long.wav"), toneWave(440.0, 22050, 22050 * 2, 1, 0.5f));
        writeFile(path("other.wav"), toneWave(660.0, 22050, 22050 * 2, 2, 0.5f));
        writeFile(path("step.wav"), toneWave(880.0, 22050, 22050, 1, 0.5f));
        writeFile(path("short.wav"), toneWave(880.0, 48000, 64, 1, 0.5f));
        writeFile(path("junk.wav"), std::string(100, 'x'));
    }
    // The manager goes first because its sounds still hold bridges and cached files. Clearing the
    // cache or resetting the mixer before that would pull them away from live items.
    void TearDown() override {
        sound.reset();
        soundengine::AudioBus::SetBuilder(nullptr);
        soundengine::AudioBufferFactory::GetInstance()->Clear();
        brnMixerReset();
    }
    std::string path(const char* name) { return dir / name; }
    wxFileName file(const char* name) { return wxFileName(wxString(path(name))); }
    TFFMPEGSoundItem* item(int id) { return itemOf(*sound, id); }
    // Plays an unlooped effect without a fade and returns its id, or -1 when the file can't be
    // opened.
    int playSound(const char* name, int db = 0, int balance = 0) {
        return sound->Play(file(name), TBrnObjRef(), db, balance, false, eSoundSound, 0, 0);
    }
    // The clock moves before Update so that the update sees the new time. frame(0) still runs an
    // update, which is enough to complete a fade of no duration.
    void frame(int ms) {
        clock.advance(ms);
        sound->Update();
    }

    FakeClock clock;
    TempDir dir{"brn_sound"};
    std::unique_ptr<TSoundFFMPEG> sound;
};

TEST_F(SoundTest, PauseContinueAndStopByIdFollowHoldAndForce) {
    // One action on the sound and the state expected right after it; the text names the failing
    // step in the test output.
    struct Step {
        const char* what;
        std::function<void(TSoundFFMPEG&, int)> act;
        bool paused, playing;
    };
    // The steps share one sound and build on each other, so their order matters. The hold set by
    // the first step makes both unforced continues fail until a forced one releases it. The later
    // pause by type sets no hold, which is why the last, unforced continue succeeds.
    const std::vector<Step> steps = {
        {"pause with hold", [](TSoundFFMPEG& s, int id) { s.Pause(id, true); }, true, false},
        {"continue without force", [](TSoundFFMPEG& s, int id) { s.Continue(id, false); }, true, false},
        {"continue by type without force", [](TSoundFFMPEG& s, int) { s.Continue(eSoundSound, false); }, true, false},
        {"continue with force", [](TSoundFFMPEG& s, int id) { s.Continue(id, true); }, false, true},
        {"toggle", [](TSoundFFMPEG& s, int id) { EXPECT_TRUE(s.TogglePause(id)); }, true, false},
        {"toggle back", [](TSoundFFMPEG& s, int id) { EXPECT_TRUE(s.TogglePause(id)); }, false, true},
        {"pause all with hold", [](TSoundFFMPEG& s, int) { s.PauseAll(true); }, true, false},
        {"continue all", [](TSoundFFMPEG& s, int) { s.ContinueAll(false); }, true, false},
        {"continue all forced", [](TSoundFFMPEG& s, int) { s.ContinueAll(true); }, false, true},
        {"pause by type", [](TSoundFFMPEG& s, int) { s.Pause(eSoundSound, false); }, true, false},
        {"pause other type leaves it", [](TSoundFFMPEG& s, int) { s.Continue(eSoundMusic, true); }, true, false},
        {"continue by type", [](TSoundFFMPEG& s, int) { s.Continue(eSoundSound, false); }, false, true},
    };
    const int id = playSound("long.wav");
    ASSERT_GE(id, 0);
    EXPECT_TRUE(sound->IsPlaying(id));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*sound, id);
        EXPECT_EQ(sound->IsPaused(id), s.paused);
        EXPECT_EQ(sound->IsPlaying(id), s.playing);
        // The manager's own flags and the bridge must agree, otherwise a sound could be reported
        // as paused while it is still being fed.
        EXPECT_EQ(item(id)->bridge->state, s.paused ? AudioBusBridge::kPaused : AudioBusBridge::kPlaying);
    }
    // Stopping an uncached sound removes its item at once, so the id is unknown from here on and
    // the calls below meet a missing sound.
    EXPECT_TRUE(sound->Stop(id));
    EXPECT_EQ(item(id), nullptr);
    // A missing sound answers neutrally.
    EXPECT_FALSE(sound->Stop(id));
    EXPECT_FALSE(sound->TogglePause(id));
    EXPECT_FALSE(sound->IsPlaying(id));
    EXPECT_EQ(sound->GetVolume(id), -1);
    EXPECT_EQ(sound->GetBalance(id), 0);
    EXPECT_EQ(sound->GetOffset(id), -1);
    EXPECT_EQ(sound->GetDuration(id), -1);
    EXPECT_FALSE(sound->IsLoop(id));
    EXPECT_EQ(sound->GetExistingSoundFromID(id), wxString());
    EXPECT_FALSE(sound->SetStats(id, 0, 0, eSoundSound, false, 0));
}

TEST_F(SoundTest, LookupsByNameIgnoreCaseAndTheHashPart) {
    const int id = playSound("long.wav");
    // LONG.wav#3 finds long.wav: the part from the hash sign on is ignored, and so is the case of
    // the letters.
    EXPECT_EQ(sound->GetExistingSoundID(wxFileName(wxString(path("LONG.wav") + "#3"))), id);
    EXPECT_EQ(sound->GetExistingSoundFromID(id), wxString(path("long.wav")));
    EXPECT_GT(sound->GetDuration(id), 1900);
    sound->Pause(id, false);
    EXPECT_EQ(sound->GetExistingSoundID(file("long.wav")), -1);  // a paused sound has no existing id
    EXPECT_EQ(sound->GetExistingSoundFromID(id), wxString(path("long.wav")));
    // Stopping by name also reaches a paused sound, although the id lookup by name above no longer
    // finds it.
    sound->Stop(file("long.wav"));
    EXPECT_TRUE(sound->GetList().empty());
}

// Stop keeps a cached item in the list and marks it stopped, and the next play of the same file
// takes that item over with its id and bridge. While the item is still playing, a second play has
// to create a new one.
TEST_F(SoundTest, WalkSoundsAreCachedAndReused) {
    const TBrnObjRef none;
    const int id = sound->Play(file("step.wav"), none, 0, 0, false, eSoundWalk, 0, 0);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(item(id)->cached);
    // Only a stopped item is reused: a second play while it plays is new.
    const int second = sound->Play(file("step.wav"), none, 0, 0, false, eSoundWalk, 0, 0);
    EXPECT_EQ(second, id + 1);
    EXPECT_TRUE(sound->Stop(id));
    ASSERT_NE(item(id), nullptr);
    EXPECT_TRUE(item(id)->stopped);
    EXPECT_FALSE(sound->IsPlaying(id));
    EXPECT_EQ(sound->GetVolume(id), -1);
    std::vector<wxString> lines;
    sound->PrintSounds(lines);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], wxString("Volume: 100, Balance: 0, Paused: False, Stopped: True"));
    EXPECT_EQ(lines[3], wxString("Streamed: False"));
    AudioBusBridge* bridge = item(id)->bridge;
    EXPECT_EQ(sound->Play(file("step.wav"), none, -6, 0, false, eSoundWalk, 0, 0), id);
    EXPECT_EQ(item(id)->bridge, bridge);
    EXPECT_FALSE(item(id)->stopped);
    EXPECT_TRUE(sound->IsPlaying(id));
    EXPECT_EQ(sound->GetVolume(id), 50);
    // Two items remain, the reused one and the second play; the replay added none.
    EXPECT_EQ(sound->GetList().size(), 2u);
}

TEST_F(SoundTest, VolumeAndBalanceAreClamped) {
    struct Case {
        int db, balance, volume, reportedBalance;
        float gain;
    };
    // Decibels are limited to -100..0 and balance to -100..100. The gain is 10^(dB/20): -6 gives
    // 0.501, reported as 50 percent with the fraction cut off, and -120 is treated as -100, giving
    // 0.00001. -99 lies inside the range and keeps its own gain of 0.0000112.
    const Case cases[] = {
        {6, 150, 100, 100, 1.0f},       {-120, -150, 0, -100, 0.00001f}, {-6, -30, 50, -30, 0.501f},
        {-99, -99, 0, -99, 0.0000112f}, {0, 100, 100, 100, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        const int id = playSound("long.wav", c.db, c.balance);
        EXPECT_EQ(sound->GetVolume(id), c.volume);
        EXPECT_EQ(sound->GetBalance(id), c.reportedBalance);
        // The tolerance is one percent of the expected gain, because a fixed one would not tell
        // 0.00001 from 0.0000112.
        EXPECT_NEAR(item(id)->bridge->GetVolume(), c.gain, c.gain * 0.01f);
        sound->Stop(id);
    }
}

TEST_F(SoundTest, MusicPlaysOnceLoopsAndCrossFades) {
    const TBrnObjRef none;
    const wxFileName first(wxString(path("long.wav") + "#a"));
    const int a = sound->Play(first, none, 0, 0, false, eSoundMusic, 1000, 0);
    ASSERT_GE(a, 0);
    EXPECT_TRUE(sound->IsLoop(a));  // music loops whatever the caller asks
    EXPECT_EQ(sound->GetBackgroundMusicId(), a);
    // The same file with another "#" part goes on playing.
    EXPECT_EQ(sound->Play(wxFileName(wxString(path("long.wav") + "#b")), none, 0, 0, true, eSoundMusic, 1000, 0), -1);
    frame(1000);  // a's fade-in is over
    EXPECT_FLOAT_EQ(item(a)->scale, 1.0f);

    const int b = sound->Play(file("other.wav"), none, 0, 0, false, eSoundMusic, 1000, 0);
    ASSERT_GE(b, 0);
    // Both tracks fade over the same 1000 ms, so after 250 ms the old one has dropped to 0.75 and
    // the new one has risen to 0.25.
    frame(250);
    EXPECT_NEAR(item(a)->scale, 0.75f, 0.001f);
    EXPECT_NEAR(item(b)->scale, 0.25f, 0.001f);
    // 250 + 749 is 999 ms, so the old track must still exist; the next millisecond completes the
    // fade and removes it.
    frame(749);
    ASSERT_NE(item(a), nullptr);
    frame(1);
    EXPECT_EQ(item(a), nullptr);
    EXPECT_FLOAT_EQ(item(b)->scale, 1.0f);
    EXPECT_FALSE(item(b)->fading);

    // A file that differs in case is another file; missing here, so the
    // music fades out and no new music is recorded.
    CapturedLog log;
    EXPECT_EQ(sound->Play(file("OTHER.wav"), none, 0, 0, false, eSoundMusic, 100, 0), -1);
    EXPECT_EQ(sound->GetBackgroundMusicId(), -1);
    EXPECT_TRUE(item(b)->fading);
    EXPECT_TRUE(log.Contains("Failed to open soundfile")) << log.Text();
}

TEST_F(SoundTest, StopBackgroundMusicFadesOnlyWhatPlays) {
    const int a = sound->Play(file("long.wav"), TBrnObjRef(), 0, 0, false, eSoundMusic, 0, 0);
    sound->Pause(a, false);
    sound->StopBackgroundMusic(true);
    // The recorded music file is cleared even though the paused item is neither faded nor removed,
    // so the id lookup still finds it.
    EXPECT_FALSE(sound->GetBackgroundMusic().IsOk());
    EXPECT_FALSE(item(a)->fading);
    EXPECT_EQ(sound->GetBackgroundMusicId(), a);
}

// The last argument decides what happens when a fade ends: true keeps the sound at the target
// volume, false removes it. During the fade the scale multiplies the item's volume.
TEST_F(SoundTest, FadeSoundKeepsOrLeaves) {
    const int loud = playSound("long.wav");
    const int quiet = playSound("other.wav", -14);  // 19.95 %
    const int leaving = playSound("long.wav");
    const int now = playSound("other.wav");
    sound->FadeSound(loud, 1000, -6, true);
    sound->FadeSound(quiet, 1000, -6, true);
    sound->FadeSound(leaving, 2000, -100, false);
    sound->FadeSound(now, 0, -6, true);
    // Fading upwards puts the louder target into volume at once and starts the scale below 1 to
    // make up for it. The start uses the whole percentage 19, not 19.95, hence 19 / 50.12, about
    // 0.379.
    EXPECT_NEAR(item(quiet)->volume, 50.12f, 0.01f);
    EXPECT_NEAR(item(quiet)->fadeStart, 19.0f / 50.12f, 0.001f);
    frame(0);
    EXPECT_FALSE(item(now)->fading);  // a fade of no duration ends at once
    EXPECT_EQ(sound->GetVolume(now), 50);
    frame(500);
    // Fading downwards keeps the volume at 100 and lowers the scale from 1 towards 0.5012, so
    // halfway it is about 0.75. At the end the target moves into the volume and the scale returns
    // to 1.
    EXPECT_NEAR(item(loud)->scale, 1.0f - 0.5f * (1.0f - 0.5012f), 0.001f);
    frame(500);
    EXPECT_EQ(sound->GetVolume(loud), 50);
    EXPECT_EQ(sound->GetVolume(quiet), 50);
    EXPECT_FLOAT_EQ(item(loud)->scale, 1.0f);
    EXPECT_TRUE(sound->IsPlaying(loud));
    // 500 + 500 + 999 is 1999 of 2000 ms, leaving a scale of about 0.0005 just before the sound is
    // removed.
    frame(999);
    ASSERT_NE(item(leaving), nullptr);
    EXPECT_NEAR(item(leaving)->scale, 0.0005f, 0.0001f);
    frame(1);
    EXPECT_EQ(item(leaving), nullptr);
}

TEST_F(SoundTest, FadeAllSparesMusicAndRunningFades) {
    const TBrnObjRef none;
    const int music = sound->Play(file("long.wav"), none, 0, 0, false, eSoundMusic, 0, 0);
    const int walk = sound->Play(file("step.wav"), none, 0, 0, false, eSoundWalk, 0, 0);
    const int effect = playSound("other.wav");
    const int fading = playSound("long.wav");
    sound->FadeSound(fading, 1000, -6, true);
    // Music is left alone, and a sound that is already fading keeps its own 1000 ms instead of
    // taking the new 20 ms.
    sound->FadeAll(20, 0);
    EXPECT_FALSE(item(music)->fading);
    EXPECT_EQ(item(fading)->fadeDuration, 1000);
    frame(19);
    EXPECT_NE(item(walk), nullptr);
    frame(1);
    // A fade-out removes even the cached walk sound, which a plain Stop would have kept.
    EXPECT_EQ(item(walk), nullptr);
    EXPECT_EQ(item(effect), nullptr);
    EXPECT_NE(item(music), nullptr);
    EXPECT_NE(item(fading), nullptr);
}

TEST_F(SoundTest, FadeInStartsSilent) {
    const int id = sound->Play(file("long.wav"), TBrnObjRef(), -6, 0, false, false, 500, eSoundSound, 0);
    // The gain is checked before the first frame, since a sound that waited for Update to be
    // silenced could be heard at full level for a moment.
    EXPECT_FLOAT_EQ(item(id)->bridge->GetVolume(), 0.0f);
    frame(250);
    EXPECT_NEAR(item(id)->bridge->GetVolume(), 0.5f * 0.5012f, 0.001f);
    frame(250);
    EXPECT_NEAR(item(id)->bridge->GetVolume(), 0.5012f, 0.001f);
}

TEST_F(SoundTest, MuteHoldsAcrossFrames) {
    const int id = playSound("long.wav", -6);
    const int fading = playSound("other.wav");
    sound->FadeSound(fading, 1000, -6, true);
    sound->Mute(true);
    frame(10);
    EXPECT_FLOAT_EQ(item(id)->bridge->GetVolume(), 0.0f);
    EXPECT_FLOAT_EQ(item(fading)->bridge->GetVolume(), 0.0f);
    // Neither new stats nor a sound started later may break the mute. The -3 dB set here are
    // remembered and show up as a gain of 0.708 once the mute is lifted.
    EXPECT_TRUE(sound->SetStats(id, -3, 0, eSoundSound, false, 0));
    EXPECT_FLOAT_EQ(item(id)->bridge->GetVolume(), 0.0f);
    const int later = playSound("long.wav");
    EXPECT_FLOAT_EQ(item(later)->bridge->GetVolume(), 0.0f);
    sound->Mute(false);
    frame(10);
    EXPECT_NEAR(item(id)->bridge->GetVolume(), 0.708f, 0.001f);
    EXPECT_GT(item(fading)->bridge->GetVolume(), 0.5f);
}

TEST_F(SoundTest, EndedStreamsLeaveOneFrameLaterButCachedOnesStay) {
    const int id = playSound("short.wav");
    const int walk = sound->Play(file("short.wav"), TBrnObjRef(), 0, 0, false, eSoundWalk, 0, 0);
    brnMixerSetOutputFormat(AUDIO_F32SYS, 2);
    // With no device running, the test feeds the bridge and mixes blocks itself until the stream
    // has run dry. The limit of 50 rounds turns a stream that never ends into a failure rather
    // than a hang.
    for (int i = 0; i < 50 && !item(id)->bridge->HasFinished(); ++i) {
        item(id)->bridge->Process();
        mixBlock();
    }
    ASSERT_TRUE(item(id)->bridge->HasFinished());
    // The first update marks the item finished and the second one removes it, so for one frame the
    // item exists but no longer counts as playing.
    frame(1);
    EXPECT_TRUE(item(id)->finished);
    EXPECT_FALSE(sound->IsPlaying(id));
    frame(1);
    EXPECT_EQ(item(id), nullptr);
    ASSERT_NE(item(walk), nullptr);
    EXPECT_FALSE(item(walk)->finished);
    EXPECT_FALSE(item(walk)->stopped);
}

TEST_F(SoundTest, TheFileCacheKeepsUnusedFilesWithinItsBudgetAndDropsTheLeastRecentlyUsed) {
    auto& cache = *soundengine::AudioBufferFactory::GetInstance();
    cache.Clear();
    const std::string tone = toneWave(440.0, 8000, 1000, 1, 0.5f);
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        writeFile(path(name), tone);
    // The budget holds two of these equally long files. Files in use are never dropped for it, so
    // the count can exceed two until something is released.
    cache.SetByteBudget(2 * tone.size());
    auto load = [&](const char* name) { return cache.LoadBuffer(path(name)); };
    TMemoryFile* a = load("a.wav");
    TMemoryFile* b = load("b.wav");
    TMemoryFile* c = load("c.wav");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(cache.CachedFiles(), 3u);  // over the budget, but all in use
    cache.Release(a);
    // a is the only unused file at this point, so releasing it drops it and brings the cache back
    // to two.
    EXPECT_EQ(cache.CachedFiles(), 2u);
    cache.Release(b);
    cache.Release(c);
    EXPECT_EQ(cache.CachedFiles(), 2u);  // unused, within the budget
    cache.Release(load("b.wav"));        // b is now used more recently than c
    // A file that changes on disk shows whether the cache reloaded it.
    const std::string other = toneWave(660.0, 8000, 1000, 1, 0.5f);
    for (const char* name : {"b.wav", "c.wav"})
        writeFile(path(name), other);
    // d makes three files. b and c are both unused, and c was used longest ago, so c has to go.
    TMemoryFile* d = load("d.wav");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cache.CachedFiles(), 2u);
    auto bytesOf = [](TMemoryFile* f) {
        return std::string(reinterpret_cast<const char*>(f->GetBuffer()), size_t(f->GetSize()));
    };
    TMemoryFile* again = load("b.wav");
    EXPECT_EQ(bytesOf(again), tone);  // kept
    cache.Release(again);
    again = load("c.wav");
    EXPECT_EQ(bytesOf(again), other);  // dropped, read anew
    cache.Release(again);
    cache.Release(d);
    // The cache is shared by the whole process, so the small budget would otherwise carry over
    // into later tests.
    cache.SetByteBudget(soundengine::AudioBufferFactory::kDefaultByteBudget);

    // The sound manager's end frees the files its sounds read.
    const int id = playSound("step.wav");
    ASSERT_GE(id, 0);
    EXPECT_GT(cache.CachedFiles(), 0u);
    sound.reset();
    EXPECT_EQ(cache.CachedFiles(), 0u);
    EXPECT_EQ(cache.CachedBytes(), 0u);
}

TEST_F(SoundTest, UnreadableAndUndecodableFiles) {
    CapturedLog log;
    EXPECT_EQ(playSound("missing.wav"), -1);
    EXPECT_TRUE(log.Contains("Failed to open soundfile '" + path("missing.wav") +
                             "'. Audio format is probably not supported or file is corrupt."))
        << log.Text();
    // A file that can't be opened leaves no item behind, whereas the undecodable one below gets an
    // id and disappears through the usual two updates.
    EXPECT_TRUE(sound->GetList().empty());
    // Data no decoder takes plays nothing and ends; asking its length is safe.
    const int id = playSound("junk.wav");
    ASSERT_GE(id, 0);
    EXPECT_EQ(sound->GetDuration(id), 0);
    frame(1);
    frame(1);
    EXPECT_EQ(item(id), nullptr);
}

TEST_F(SoundTest, SignalsAnswerWithTheirCodes) {
    sound->SetVolume(10, 20, 30, 40, 50);
    struct Case {
        int code, value, replyCode, reply;
    };
    // The rows run in order on one manager: 0x1001 answers 0 at first, and 1 after 0x1002 was sent
    // with value 1. 0x1010 is answered under the code 0x1012, and an unknown code such as 0x4711
    // gets reply code 0.
    const Case cases[] = {
        {0x1001, 0, 0x1001, 0},  {0x1003, 0, 0x1003, 0},  {0x1004, 0, 0x1004, 10}, {0x1005, 0, 0x1005, 30},
        {0x1006, 0, 0x1006, 40}, {0x1007, 0, 0x1007, 50}, {0x1012, 0, 0x1012, 1},  {0x1010, 0, 0x1012, 1},
        {0x1002, 1, 0, 0},       {0x1001, 0, 0x1001, 1},  {0x4711, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TSignalData in, out;
        // The preset 99 proves that a reply code of 0 was really written and not just left over.
        out.code = 99;
        in.code = c.code;
        in.values[0] = c.value;
        sound->Signal(in, out);
        EXPECT_EQ(out.code, c.replyCode);
        if (c.replyCode) {
            EXPECT_EQ(out.values[0], c.reply);
        }
    }
    sound->Mute(false);
    TSignalData play, out;
    // A play request carries decibels, balance and sound type in values 0, 1 and 3, and the reply
    // returns the new id in value 0.
    play.code = 0x1008;
    play.file = file("long.wav");
    play.values[0] = -6;
    play.values[1] = 40;
    play.values[3] = eSoundSpeech;
    sound->Signal(play, out);
    EXPECT_EQ(out.code, 0x1000);
    const int id = out.values[0];
    EXPECT_EQ(sound->GetBalance(id), 40);
    TSignalData ask;
    ask.code = 0x1000;
    ask.file = file("long.wav");
    sound->Signal(ask, out);
    EXPECT_EQ(out.values[0], 1);
    // 0x100F stops the sound by its file name and has no answer, so the reply code is 0.
    ask.code = 0x100F;
    sound->Signal(ask, out);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(item(id), nullptr);
}

TEST_F(SoundTest, PrintSoundsListsEveryLiveItem) {
    std::vector<wxString> lines;
    sound->PrintSounds(lines);
    EXPECT_EQ(lines, std::vector<wxString>{wxString("No Loaded Sounds")});
    const int id = playSound("long.wav", -6, -30);
    sound->Pause(id, false);
    lines.clear();
    sound->PrintSounds(lines);
    const std::vector<wxString> expected = {wxString("Loaded Sounds:"), wxString("Sound File: " + path("long.wav")),
                                            wxString("Volume: 50, Balance: -30, Paused: True, Stopped: False"),
                                            wxString("Streamed: True"), wxString()};
    EXPECT_EQ(lines, expected);
}

TEST_F(SoundTest, SetVolumeTakesOnlyValuesInRangeAndSetsTheListener) {
    // The order is music, sound, speech, movie, global. Values outside 0..100 leave the old
    // setting, so -1 and 200 keep the initial 100, and -1 can be used to skip an argument.
    sound->SetVolume(-1, 50, 200, 0, 100);
    EXPECT_EQ(sound->GetMusicVolume(), 100);
    EXPECT_EQ(sound->GetSoundVolume(), 50);
    EXPECT_EQ(sound->GetSpeechVolume(), 100);
    EXPECT_EQ(sound->GetMovieVolume(), 0);
    EXPECT_EQ(sound->GetGlobalVolume(), 100);
    sound->SetVolume(-1, -1, -1, -1, 60);
    EXPECT_FLOAT_EQ(soundengine::priv::ensureALInit().getGlobalVolume(), 60.0f);
    sound->Mute(true);
    sound->SetVolume(-1, -1, -1, -1, 30);
    // While muted, a new global volume is stored but not passed on, so the listener stays at 60.
    EXPECT_FLOAT_EQ(sound->GetEffectiveGlobalVolume(), 30.0f);
    EXPECT_FLOAT_EQ(soundengine::priv::ensureALInit().getGlobalVolume(), 60.0f);
    // Unmuting comes first because a muted change would not reach the listener, which outlives
    // this manager and must be back at 100 for later tests.
    sound->Mute(false);
    sound->SetVolume(-1, -1, -1, -1, 100);
}

TEST_F(SoundTest, DisabledSoundsStartNothing) {
    sound->DisableSounds(true);
    EXPECT_EQ(sound->Play(file("long.wav"), TBrnObjRef(), 0, 0, false, eSoundMusic, 0, 0), -1);
    EXPECT_EQ(sound->Play(file("long.wav"), TBrnObjRef(), 0, 0, false, eSoundSound, 0, 0), -1);
    EXPECT_TRUE(sound->GetList().empty());
    // The refused music must not be recorded as the current background music either.
    EXPECT_FALSE(sound->GetBackgroundMusic().IsOk());
}

}  // namespace
