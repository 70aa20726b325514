#include "audio/audiodevice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/almixer.h"
#include "audiotestutil.h"
#include "testutil/fsutil.h"
#include "testutil/capturedlog.h"

using namespace brntest;
using soundengine::priv::ensureALInit;

namespace {

long long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Plays `tone` on one source and waits until the device has taken it all and
// written it to `recording`.
bool playThrough(const std::vector<float>& tone, int frames, const std::string& recording) {
    unsigned src = 0, buf = 0;
    alGenSources(1, &src);
    alGenBuffers(1, &buf);
    alBufferData(buf, AL_FORMAT_STEREO_FLOAT32, tone.data(), frames * 8, 44100);
    alSourceQueueBuffers(src, 1, &buf);
    alSourcef(src, AL_GAIN, 1.0f);
    alSourcePlay(src);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int state = AL_PLAYING;
    while (state == AL_PLAYING && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alGetSourcei(src, AL_SOURCE_STATE, &state);
    }
    // The device writes on its own thread; on a busy machine it can lag well
    // behind the source's state. It keeps writing (silence) after the tone, so
    // once a good stretch more than was there at the stop has arrived, the
    // tone's last blocks are in the file.
    const long long atStop = fileSize(recording);
    const long long enough = 8192LL * 2 * 4;  // 8192 stereo float frames
    while (fileSize(recording) < atStop + enough && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    alDeleteSources(1, &src);
    alDeleteBuffers(1, &buf);
    return state == AL_STOPPED && alGetError() == AL_NO_ERROR;
}

// The stretches of the recording that are not silent, as left-channel samples.
std::vector<std::vector<float>> soundingStretches(const std::vector<float>& left) {
    std::vector<std::vector<float>> out;
    size_t i = 0;
    while (i < left.size()) {
        while (i < left.size() && std::fabs(left[i]) < 1e-4f)
            ++i;
        const size_t start = i;
        size_t quiet = 0;
        for (; i < left.size() && quiet < 500; ++i)
            quiet = std::fabs(left[i]) < 1e-4f ? quiet + 1 : 0;
        if (i - quiet > start + 1000)
            out.emplace_back(left.begin() + start, left.begin() + (i - quiet));
    }
    return out;
}

// The device opens once, through SDL's disk driver, and what the mixer
// makes of a queued tone lands in the file at its level and frequency.
TEST(AudioDevice, DiskDriverRecordsQueuedTonesAtTheirLevelAndFrequency) {
    TempDir dir("brn_audio_disk");
    const std::string path = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    brnMixerReset();
    // However the test ends, the device stops, so that later tests mix alone.
    struct StopDevice {
        ~StopDevice() { alcDestroyContext(nullptr); }
    } stopDevice;

    EXPECT_FLOAT_EQ(ensureALInit().getGlobalVolume(), 100.0f);
    EXPECT_EQ(&ensureALInit(), &ensureALInit());

    const int frames = 44100 / 4;
    ASSERT_TRUE(playThrough(sine(1000.0, 44100, frames, 2, 0.5f), frames, path));
    ensureALInit().setGlobalVolume(50.0f);
    EXPECT_FLOAT_EQ(ensureALInit().getGlobalVolume(), 50.0f);
    ASSERT_TRUE(playThrough(sine(500.0, 44100, frames, 2, 0.5f), frames, path));
    alcDestroyContext(nullptr);  // stop the device so the file stays as it is
    ensureALInit().setGlobalVolume(100.0f);

    const std::string bytes = readBytes(path);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    const std::vector<std::vector<float>> parts = soundingStretches(channel(samples, 0, 2));
    ASSERT_EQ(parts.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
        // The tone lasts a quarter of a second at 48000 Hz, ramps aside.
        EXPECT_NEAR(static_cast<double>(parts[p].size()), 12000.0, 300.0) << p;
        const std::vector<float> middle(parts[p].begin() + 1000, parts[p].end() - 1000);
        EXPECT_NEAR(frequencyOf(middle, 48000), p == 0 ? 1000.0 : 500.0, 2.0) << p;
        EXPECT_NEAR(peakOf(middle), p == 0 ? 0.5f : 0.25f, 0.01f) << p;
    }
    const std::vector<float> right = channel(samples, 1, 2);
    EXPECT_NEAR(peakOf(right), 0.5f, 0.01f);
    brnMixerReset();
}

TEST(AudioDevice, CheckErrorLogsThePendingErrorOnce) {
    brnMixerReset();
    CapturedLog log;
    soundengine::priv::alCheckError("sound.cpp", 12);
    EXPECT_EQ(log.Text(), "");
    alSourcePlay(4711);
    soundengine::priv::alCheckError("sound.cpp", 12);
    EXPECT_TRUE(log.Contains(
        "An internal OpenAL call failed in sound.cpp (12) AL_INVALID_NAME , an unacceptable name has been specified"))
        << log.Text();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

}  // namespace
