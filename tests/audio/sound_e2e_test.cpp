#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "audio/almixer.h"
#include "audio/soundFFMPEG.h"
#include "audio/soundengine.h"
#include "soundtestutil.h"
#include "base/clock.h"
#include "testutil/fsutil.h"

using namespace brntest;

namespace {

std::string g_recording;

// The engine clock follows what the disk driver has written: 48 frames of
// float stereo are one millisecond, so fades are timed in recorded samples
// however slowly the machine runs.
int64_t recordedMs() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(g_recording, ec);
    return ec ? 0 : static_cast<int64_t>(size / (8 * 48));
}

// The level of one frequency in a window, as a sine's amplitude.
float toneLevel(const std::vector<float>& s, size_t from, size_t n, double hz) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n && from + i < s.size(); ++i) {
        const double a = 2.0 * kPi * hz * static_cast<double>(from + i) / 48000.0;
        re += s[from + i] * std::cos(a);
        im += s[from + i] * std::sin(a);
    }
    return static_cast<float>(2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n));
}

// A music track and two effects through the real device with the disk
// driver; then a new music cross-fades over 500 ms.
TEST(SoundEndToEnd, MusicAndEffectsMixAtTheirLevelsAndTheMusicCrossFades) {
    TempDir dir("brn_sound_e2e");
    g_recording = dir / "out.raw";
    writeFile(dir / "music.wav", toneWave(300.0, 48000, 48000, 2, 0.25f));
    writeFile(dir / "next.wav", toneWave(750.0, 48000, 48000, 2, 0.25f));
    writeFile(dir / "e1.wav", toneWave(1200.0, 48000, 48000, 1, 0.25f));
    writeFile(dir / "e2.wav", toneWave(1800.0, 44100, 44100, 2, 0.4f));

    alcDestroyContext(nullptr);
    brnMixerReset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", g_recording.c_str(), 1);
    const TTickSource old = brnSetTickSource(&recordedMs);
    struct Restore {
        TTickSource old;
        ~Restore() {
            alcDestroyContext(nullptr);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            brnSetTickSource(old);
            soundengine::AudioBufferFactory::GetInstance()->Clear();
            brnMixerReset();
        }
    } restore{old};
    ASSERT_NE(alcCreateContext(nullptr, nullptr), nullptr);

    // The engine moves fades on in Update; when a busy machine leaves long
    // gaps between updates, the recording holds each volume that long.
    std::vector<int64_t> updates;
    auto runUntil = [&updates](TSoundFFMPEG& s, int64_t ms) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (recordedMs() < ms && std::chrono::steady_clock::now() < limit) {
            s.Update();
            updates.push_back(recordedMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    int64_t effectsAt = 0, fadeAt = 0;
    {
        TSoundFFMPEG sound;
        auto path = [&](const char* n) { return wxFileName(wxString(dir / n)); };
        const TBrnObjRef none;
        ASSERT_GE(sound.Play(path("music.wav"), none, 0, 0, false, eSoundMusic, 0, 0), 0);
        runUntil(sound, recordedMs() + 300);
        effectsAt = recordedMs();
        ASSERT_GE(sound.Play(path("e1.wav"), none, 0, 0, false, eSoundSound, 0, 0), 0);
        ASSERT_GE(sound.Play(path("e2.wav"), none, -6, 0, false, eSoundSound, 0, 0), 0);
        runUntil(sound, effectsAt + 300);
        fadeAt = recordedMs();
        ASSERT_GE(sound.Play(path("next.wav"), none, 0, 0, false, eSoundMusic, 500, 0), 0);
        runUntil(sound, fadeAt + 800);
        alcDestroyContext(nullptr);
    }
    const std::string bytes = readBytes(g_recording);
    std::vector<float> all(bytes.size() / 4);
    std::memcpy(all.data(), bytes.data(), all.size() * 4);
    const std::vector<float> left = channel(all, 0, 2);
    ASSERT_GT(left.size(), static_cast<size_t>((fadeAt + 700) * 48));

    // Music alone, then the effects at full and at -6 dB beside it.
    const size_t w = 1920;  // 40 ms: whole periods of every tone
    const size_t musicOnly = static_cast<size_t>(effectsAt - 150) * 48;
    EXPECT_NEAR(toneLevel(left, musicOnly, w, 300.0), 0.25f, 0.01f);
    EXPECT_LT(toneLevel(left, musicOnly, w, 1200.0), 0.01f);
    const size_t mixed = static_cast<size_t>(effectsAt + 150) * 48;
    EXPECT_NEAR(toneLevel(left, mixed, w, 300.0), 0.25f, 0.01f);
    EXPECT_NEAR(toneLevel(left, mixed, w, 1200.0), 0.25f, 0.01f);
    EXPECT_NEAR(toneLevel(left, mixed, w, 1800.0), 0.4f * 0.501f, 0.01f);

    // The cross-fade: the old music falls and the new one rises linearly
    // over 500 ms; the halfway point of each lies 250 ms in. The fade's
    // start is taken from the recording (the new tone passing a tenth of its
    // level, 50 ms in), since what the driver has written can trail what the
    // mixer has already mixed when the machine is busy.
    auto firstPast = [&](double hz, float from, float to, size_t start) {
        const float half = 0.5f * (from + to);
        for (size_t at = start; at + 960 < left.size(); at += 48) {
            const float l = toneLevel(left, at, 960, hz);
            if ((from > to && l < half) || (from < to && l > half))
                return static_cast<double>(at) / 48.0 + 10.0;
        }
        return -1.0;
    };
    const size_t searchFrom = static_cast<size_t>(effectsAt + 150) * 48;
    const double tenth = firstPast(750.0, 0.0f, 0.05f, searchFrom);
    ASSERT_GT(tenth, 0.0);
    const double fadeStart = tenth - 50.0;
    EXPECT_NEAR(static_cast<double>(fadeAt), fadeStart, 120.0);
    int64_t gap = 0;
    for (size_t i = 1; i < updates.size(); ++i)
        if (updates[i] > fadeAt && updates[i - 1] < fadeAt + 600)
            gap = std::max(gap, updates[i] - updates[i - 1]);
    const double tolerance = 40.0 + static_cast<double>(gap);
    EXPECT_NEAR(firstPast(300.0, 0.25f, 0.0f, searchFrom) - fadeStart, 250.0, tolerance);
    EXPECT_NEAR(firstPast(750.0, 0.0f, 0.25f, searchFrom) - fadeStart, 250.0, tolerance);
    const size_t after = static_cast<size_t>(fadeStart + 600) * 48;
    EXPECT_LT(toneLevel(left, after, w, 300.0), 0.01f);
    EXPECT_NEAR(toneLevel(left, after, w, 750.0), 0.25f, 0.01f);
}

}  // namespace
