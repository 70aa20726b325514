/*
 * Tests the software mixer through its OpenAL-style calls. Samples go from a buffer into the ring
 * of a source, which converts them to float at 48000 Hz; the callback then mixes them in blocks of
 * 256 frames, applying gain, pan, effect sends and the listener gain before it clamps the sum.
 * Gain changes ramp across one block, so many tests mix one block to get past the ramp and check
 * the next. The mixer is global state, which the fixture resets around each test. No device is
 * needed: the tests run the callback themselves, and the last one does so while other threads feed
 * sources.
 */
#include "audio/almixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/aleffect.h"
#include "audiotestutil.h"
#include "testutil/capturedlog.h"

using namespace brntest;

namespace {

// Starts every test with an empty mixer and stereo float output, the layout in which the tests
// index samples: left of frame i is at 2 * i, right at 2 * i + 1.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        brnMixerReset();
        brnMixerSetOutputFormat(AUDIO_F32SYS, 2);
    }
    // The format is put back as well as the mixer, because one test switches to 16-bit, 8-bit and
    // an unsupported format.
    void TearDown() override {
        brnMixerReset();
        brnMixerSetOutputFormat(AUDIO_F32SYS, 2);
    }

    // A source playing `data` (kept alive by the fixture) at the given gain.
    unsigned playing(std::vector<float> data, int channels, int rate, float gain) {
        unsigned src = 0, buf = 0;
        alGenSources(1, &src);
        alGenBuffers(1, &buf);
        // Buffers refer to this memory and do not own it. When m_data grows, the inner vectors are
        // moved and their samples stay where they are, so pointers handed out earlier remain
        // valid.
        m_data.push_back(std::move(data));
        const std::vector<float>& d = m_data.back();
        alBufferData(buf, channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, d.data(),
                     static_cast<int>(d.size() * sizeof(float)), rate);
        alSourceQueueBuffers(src, 1, &buf);
        // A negative gain means that AL_GAIN is not set at all, which is how a test gets a source
        // with the initial gain.
        if (gain >= 0.0f)
            alSourcef(src, AL_GAIN, gain);
        alSourcePlay(src);
        // One check covers all the calls above, since an error stays set until it is read.
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        return src;
    }
    int sourceInt(unsigned src, int param) {
        // A failed query leaves the value alone, so -12345 tells the caller that the source was
        // not found. The error is left for the caller to read.
        int v = -12345;
        alGetSourcei(src, param, &v);
        return v;
    }

    std::vector<std::vector<float>> m_data;
};

TEST_F(MixerTest, GeneratedIdsFillTheArrayFromTheBackAndReuseFreedEntriesAfterTheCallback) {
    unsigned ids[3] = {};
    alGenSources(3, ids);
    // Ids are given out in rising order but stored from the last element to the first, so ids[2]
    // gets 1 and ids[0] gets 3.
    EXPECT_EQ(ids[2], 1u);
    EXPECT_EQ(ids[1], 2u);
    EXPECT_EQ(ids[0], 3u);

    alDeleteSources(1, &ids[2]);  // id 1 stays taken until the next callback
    unsigned before = 0;
    alGenSources(1, &before);
    EXPECT_EQ(before, 4u);
    // The callback may still have to fade out a deleted source, so its entry becomes free only
    // after this block.
    mixBlock();
    unsigned after = 0;
    alGenSources(1, &after);
    EXPECT_EQ(after, 1u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixerTest, ASourceNeverGivenAGainIsSilent) {
    // The initial gain is 0, so the source is silent in its first block and stays so, although it
    // is playing.
    playing(std::vector<float>(1024, 0.5f), 1, 48000, -1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(peakOf(mixBlock()), 0.0f);
}

TEST_F(MixerTest, StartAndGainChangesRampAcrossOneBlock) {
    const unsigned src = playing(std::vector<float>(4096, 0.5f), 1, 48000, 1.0f);
    std::vector<float> b = mixBlock();
    // Steps of 51 frames hit both ends of the block, 0 and 255. The ramp starts from exactly 0:
    // frame 51 has a gain of 51 / 256 and gives about 0.0996.
    for (int i = 0; i < kMixFrames; i += 51) {
        EXPECT_NEAR(b[2 * i], 0.5f * i / 256.0f, 1e-6) << i;
        EXPECT_NEAR(b[2 * i + 1], 0.5f * i / 256.0f, 1e-6) << i;
    }
    b = mixBlock();
    for (int i = 0; i < kMixFrames; i += 51)
        EXPECT_FLOAT_EQ(b[2 * i], 0.5f);

    alSourcef(src, AL_GAIN, 0.5f);
    b = mixBlock();
    // The ramp starts at the old gain of 1 and heads for 0.5, so frame 0 is still at 0.5 and the
    // last frame is at about 0.251. A jump at this point would be heard as a click.
    for (int i = 0; i < kMixFrames; i += 51)
        EXPECT_NEAR(b[2 * i], 0.5f * (1.0f - 0.5f * i / 256.0f), 1e-6) << i;
    b = mixBlock();
    EXPECT_FLOAT_EQ(b[100], 0.25f);
}

TEST_F(MixerTest, PanSetsTheChannelLevels) {
    struct Case {
        // Panning to one side lowers only the other: left is 1 - pan and right is 1 + pan, each at
        // most 1. A pan of 0.5 gives 0.5 and 1. Values beyond 1 act like 1, and the other two
        // coordinates have no effect.
        float pan, left, right;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 0.0f},   {1.0f, 0.0f, 1.0f},
                 {0.5f, 0.5f, 1.0f}, {-0.25f, 1.0f, 0.75f}, {3.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        brnMixerReset();
        const unsigned src = playing(std::vector<float>(4096, 0.5f), 1, 48000, 1.0f);
        alSource3f(src, AL_POSITION, c.pan, 7.0f, 9.0f);
        // This block holds the ramp from silence; the levels are steady from the next one on.
        mixBlock();
        const std::vector<float> b = mixBlock();
        EXPECT_FLOAT_EQ(b[20], 0.5f * c.left) << c.pan;
        EXPECT_FLOAT_EQ(b[21], 0.5f * c.right) << c.pan;
    }
}

TEST_F(MixerTest, StereoSourcesKeepTheirChannels) {
    std::vector<float> data;
    for (int f = 0; f < 1024; ++f)
        data.insert(data.end(), {0.25f, -0.5f});
    playing(data, 2, 48000, 1.0f);
    mixBlock();
    const std::vector<float> b = mixBlock();
    EXPECT_FLOAT_EQ(b[10], 0.25f);
    EXPECT_FLOAT_EQ(b[11], -0.5f);
}

TEST_F(MixerTest, TheSumIsClampedNeverWrapped) {
    // The two positive sources add up to 1.6 before the negative ones bring the sum to -0.2, so
    // intermediate sums must be free to pass the limit.
    playing(std::vector<float>(4096, 0.8f), 1, 48000, 1.0f);
    playing(std::vector<float>(4096, 0.8f), 1, 48000, 1.0f);
    playing(std::vector<float>(8192, -0.9f), 2, 48000, 1.0f);
    playing(std::vector<float>(8192, -0.9f), 2, 48000, 1.0f);
    mixBlock();
    const std::vector<float> b = mixBlock();
    for (float v : b) {
        EXPECT_GE(v, -0.98f);
        EXPECT_LE(v, 0.98f);
    }
    brnMixerReset();
    playing(std::vector<float>(4096, 0.8f), 1, 48000, 1.0f);
    playing(std::vector<float>(4096, 0.8f), 1, 48000, 1.0f);
    mixBlock();
    // With the positive pair alone the sum is 1.6, which has to come out as the limit of 0.98.
    EXPECT_FLOAT_EQ(mixBlock()[7], 0.98f);
}

TEST_F(MixerTest, PauseFadesOutReportsStoppedAndResumesWhereItStopped) {
    std::vector<float> ramp(4096);
    // Each sample holds its own position divided by 10000, so an output value shows which frame
    // was played.
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = static_cast<float>(k) / 10000.0f;
    const unsigned src = playing(ramp, 1, 48000, 1.0f);
    mixBlock();
    std::vector<float> b = mixBlock();
    // Frame 10 of the second block is frame 256 + 10 = 266 of the data.
    EXPECT_FLOAT_EQ(b[2 * 10], 266.0f / 10000.0f);
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_PLAYING);

    alSourcePause(src);
    // The state changes at once, before the fade is mixed, and a paused source reports itself as
    // stopped.
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_STOPPED);
    b = mixBlock();
    // The fading block still consumes data: its frame 128 is sample 512 + 128 = 640, played at
    // half gain.
    EXPECT_NEAR(b[2 * 128], 640.0f / 10000.0f * 0.5f, 1e-6);
    EXPECT_LT(std::fabs(b[2 * 255]), 0.001f);
    EXPECT_EQ(peakOf(mixBlock()), 0.0f);

    alSourcePlay(src);
    b = mixBlock();
    // The silent block consumed nothing, so playing goes on at sample 768. Frame 128 is then
    // sample 896, again at half gain because the start ramps up.
    EXPECT_NEAR(b[2 * 128], 896.0f / 10000.0f * 0.5f, 1e-6);
    b = mixBlock();
    EXPECT_FLOAT_EQ(b[0], 1024.0f / 10000.0f);
}

TEST_F(MixerTest, APlayingSourceWithAnEmptyRingReportsStoppedAndPlaysAgainWhenFed) {
    const unsigned src = playing(std::vector<float>(256, 0.5f), 1, 48000, 1.0f);
    mixBlock();
    // The only buffer was exactly one block long. The source still counts as started, but an empty
    // ring makes it report stopped.
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(peakOf(mixBlock()), 0.0f);
    unsigned buf = 0;
    alSourceUnqueueBuffers(src, 1, &buf);
    ASSERT_NE(buf, 0u);
    std::vector<float> more(256, 0.25f);
    alBufferData(buf, AL_FORMAT_MONO_FLOAT32, more.data(), 1024, 48000);
    alSourceQueueBuffers(src, 1, &buf);
    // Queueing is enough to make it play again without another alSourcePlay, and the gain is still
    // 1 from before.
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(mixBlock()[0], 0.25f);  // no new ramp
}

TEST_F(MixerTest, DeletedSourcesFadeOutInTheNextBlockAndAreGone) {
    const unsigned src = playing(std::vector<float>(4096, 0.5f), 1, 48000, 1.0f);
    mixBlock();
    alDeleteSources(1, &src);
    // The id is invalid as soon as the source is deleted, even though the mixer still has to fade
    // out its sound in the next block.
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), -12345);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    const std::vector<float> b = mixBlock();
    // Half-way through the fade, 0.5 has come down to 0.25.
    EXPECT_NEAR(b[2 * 128], 0.25f, 1e-6);
    EXPECT_EQ(peakOf(mixBlock()), 0.0f);
}

TEST_F(MixerTest, QueueStateAndUnqueueBookkeeping) {
    unsigned src = 0, bufs[2] = {};
    alGenSources(1, &src);
    alGenBuffers(2, bufs);
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(sourceInt(src, AL_BUFFER), 0);
    unsigned out[2] = {77, 77};
    // Nothing is queued, so the first entry is set to 0 and the old 77 does not survive as a false
    // id.
    alSourceUnqueueBuffers(src, 2, out);
    EXPECT_EQ(out[0], 0u);

    std::vector<float> data(512, 0.1f);
    for (unsigned b : bufs)
        alBufferData(b, AL_FORMAT_MONO_FLOAT32, data.data(), 2048, 48000);
    int size = 0;
    alGetBufferi(bufs[0], AL_SIZE, &size);
    EXPECT_EQ(size, 2048);
    alSourceQueueBuffers(src, 2, bufs);
    EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(sourceInt(src, AL_BUFFER), static_cast<int>(bufs[0]));
    // Queueing takes a source out of its initial state; it then reports stopped until it is
    // played.
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(sourceInt(src, 0x7777), 0);

    out[0] = out[1] = 0;
    // Asking for five returns the two that are queued, in the order they went in. The source has
    // never played, so unqueueing does not wait for playback.
    alSourceUnqueueBuffers(src, 5, out);
    EXPECT_EQ(out[0], bufs[0]);
    EXPECT_EQ(out[1], bufs[1]);
    EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixerTest, ABufferCountsAsProcessedWhileTheRingHasRoomForOnePeriod) {
    // 4410 float frames at 44100 Hz: a period of 19200 bytes, a ring of ten.
    const std::vector<float> data = sine(440.0, 44100, 4410, 1, 0.3f);
    unsigned src = 0, bufs[12] = {};
    alGenSources(1, &src);
    alGenBuffers(12, bufs);
    for (unsigned b : bufs)
        alBufferData(b, AL_FORMAT_MONO_FLOAT32, data.data(), 4410 * 4, 44100);
    for (int i = 0; i < 10; ++i) {
        alSourceQueueBuffers(src, 1, &bufs[i]);
        ASSERT_EQ(alGetError(), AL_NO_ERROR) << i;
        // The count answers whether another buffer would fit, so it is 1 on a source that has not
        // played at all. With nine periods queued there is room for a tenth; after the tenth there
        // is none.
        EXPECT_EQ(sourceInt(src, AL_BUFFERS_PROCESSED), i < 9 ? 1 : 0) << i;
    }
    alSourcef(src, AL_GAIN, 1.0f);
    alSourcePlay(src);
    int blocks = 0;
    // The limit of 100 blocks makes the test fail instead of hanging if no room ever appears.
    while (sourceInt(src, AL_BUFFERS_PROCESSED) == 0 && blocks < 100) {
        mixBlock();
        ++blocks;
    }
    // One period is 4800 frames: 18.75 blocks, less the resampler's delay.
    EXPECT_GE(blocks, 18);
    EXPECT_LE(blocks, 19);
}

TEST_F(MixerTest, AFullRingIsReportedAndTheBufferIsNotQueued) {
    const std::vector<float> data = sine(440.0, 44100, 4410, 1, 0.3f);
    unsigned src = 0, bufs[12] = {};
    alGenSources(1, &src);
    alGenBuffers(12, bufs);
    for (unsigned b : bufs)
        alBufferData(b, AL_FORMAT_MONO_FLOAT32, data.data(), 4410 * 4, 44100);
    alSourceQueueBuffers(src, 10, bufs);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    CapturedLog log;
    // The ring already holds its ten periods, so neither of these buffers is taken and the queue
    // stays at 10.
    alSourceQueueBuffers(src, 2, bufs + 10);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 10);
    EXPECT_TRUE(log.Contains("no room for buffer")) << log.Text();
}

TEST_F(MixerTest, TheRingTakesTenPeriodsAndABufferCountsAsProcessedAsSoonAsItHasPlayed) {
    // Buffers of one mixing block (256 frames at 48000 Hz) each: the slack
    // past the ten periods would hold an eleventh.
    struct Case {
        const char* what;
        int format, rate, bytes;
    } cases[] = {
        {"float at 48000 Hz", AL_FORMAT_MONO_FLOAT32, 48000, 256 * 4},
        {"16-bit at 24000 Hz", AL_FORMAT_MONO16, 24000, 128 * 2},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh source, as the size of the ring follows from the first buffer
        // queued.
        brnMixerReset();
        std::vector<char> data(static_cast<size_t>(c.bytes), 0);
        unsigned src = 0, bufs[11] = {};
        alGenSources(1, &src);
        alGenBuffers(11, bufs);
        for (unsigned b : bufs)
            alBufferData(b, c.format, data.data(), c.bytes, c.rate);
        for (int i = 0; i < 10; ++i) {
            alSourceQueueBuffers(src, 1, &bufs[i]);
            ASSERT_EQ(alGetError(), AL_NO_ERROR) << c.what << " " << i;
        }
        CapturedLog log;
        alSourceQueueBuffers(src, 1, &bufs[10]);
        EXPECT_EQ(alGetError(), AL_INVALID_OPERATION) << c.what;
        EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 10) << c.what;
        const std::string text = log.Text();
        const size_t first = text.find("no room for buffer");
        EXPECT_NE(first, std::string::npos) << c.what << ": " << text;
        // The only line break is the last character, so the refusal was logged exactly once.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": one line, not " << text;
        EXPECT_EQ(sourceInt(src, AL_BUFFERS_PROCESSED), 0) << c.what;
        alSourcef(src, AL_GAIN, 1.0f);
        alSourcePlay(src);
        // One block plays the first buffer completely, which frees a period at once. In the second
        // case 128 frames at 24000 Hz also become 256 frames at 48000 Hz.
        mixBlock();
        EXPECT_EQ(sourceInt(src, AL_BUFFERS_PROCESSED), 1) << c.what;
    }
}

TEST_F(MixerTest, ABufferInANewFormatGetsItsOwnResampler) {
    // 0.1 s of 1 kHz as 16-bit mono at 44100 Hz, then as float stereo at 22050 Hz.
    const std::vector<int16_t> first = toS16(sine(1000.0, 44100, 4410, 1, 0.5f));
    const std::vector<float> second = sine(1000.0, 22050, 2205, 2, 0.5f);
    unsigned src = 0, bufs[2] = {};
    alGenSources(1, &src);
    alGenBuffers(2, bufs);
    alBufferData(bufs[0], AL_FORMAT_MONO16, first.data(), 4410 * 2, 44100);
    alBufferData(bufs[1], AL_FORMAT_STEREO_FLOAT32, second.data(), 2205 * 8, 22050);
    alSourceQueueBuffers(src, 2, bufs);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    alSourcef(src, AL_GAIN, 1.0f);
    alSourcePlay(src);
    // Each buffer lasts 0.1 s, or 4800 frames of output, so the change falls at frame 4800 and the
    // end at 9600. The windows keep clear of the starting ramp and of the change, and from 9700 on
    // nothing may be left. A resampler still set up for 44100 Hz mono would give the second half a
    // wrong frequency.
    const std::vector<float> left = channel(mixBlocks(40), 0, 2);
    const std::vector<float> a(left.begin() + 500, left.begin() + 4300);
    const std::vector<float> b(left.begin() + 5300, left.begin() + 9300);
    EXPECT_NEAR(frequencyOf(a, 48000), 1000.0, 5.0);
    EXPECT_NEAR(frequencyOf(b, 48000), 1000.0, 5.0);
    EXPECT_NEAR(peakOf(a), 0.5f, 0.01f);
    EXPECT_GT(peakOf(b), 0.3f);
    EXPECT_EQ(peakOf(std::vector<float>(left.begin() + 9700, left.end())), 0.0f);
}

// The resampler keeps tones across the band at their level and frequency.
TEST_F(MixerTest, ResampledTonesKeepTheirLevel) {
    for (double hz : {100.0, 1000.0, 8000.0, 15000.0}) {
        brnMixerReset();
        playing(sine(hz, 44100, 22050, 1, 0.5f), 1, 44100, 1.0f);
        // Half a second of tone becomes 24000 frames, more than the 20480 mixed here, so the tone
        // does not run out. The middle part leaves out the start, and a sine of amplitude 0.5 has
        // an RMS of about 0.354.
        const std::vector<float> left = channel(mixBlocks(80), 0, 2);
        const std::vector<float> middle(left.begin() + 4000, left.begin() + 20000);
        EXPECT_NEAR(rmsOf(middle), 0.5f / std::sqrt(2.0f), 0.01f) << hz;
        EXPECT_NEAR(frequencyOf(middle, 48000), hz, hz * 0.002) << hz;
    }
}

TEST_F(MixerTest, SixteenBitBuffersAt48kHzAreConvertedNotCopied) {
    const std::vector<int16_t> data(2048, 16384);
    unsigned src = 0, buf = 0;
    alGenSources(1, &src);
    alGenBuffers(1, &buf);
    // The rate already equals the output rate, so no resampling is needed, but the samples are
    // still 16-bit integers: 16384 / 32768 has to arrive as 0.5.
    alBufferData(buf, AL_FORMAT_MONO16, data.data(), 4096, 48000);
    alSourceQueueBuffers(src, 1, &buf);
    alSourcef(src, AL_GAIN, 1.0f);
    alSourcePlay(src);
    mixBlock();
    EXPECT_NEAR(mixBlock()[200], 0.5f, 1e-3);
}

TEST_F(MixerTest, SendsFeedTheirSlotWithARampedGainAndNoPan) {
    unsigned slot = 0, effect = 0;
    alGenAuxiliaryEffectSlots(1, &slot);
    alGenEffects(1, &effect);
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EQUALIZER);  // flat: passes the wet sum through
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<int>(effect));
    std::vector<float> data;
    for (int f = 0; f < 2048; ++f)
        data.insert(data.end(), {0.6f, 0.2f});
    const unsigned src = playing(data, 2, 48000, -1.0f);  // direct path silent
    // A pan fully to the right would silence the left side of the direct path. Equal levels on
    // both sides below show that the send ignores it.
    alSource3f(src, AL_POSITION, 1.0f, 0.0f, 0.0f);
    alSource3i(src, AL_AUXILIARY_SEND_FILTER, static_cast<int>(slot), 2, 0);
    // The send gain is given in millionths, so 500000 means 0.5.
    alSource3i(src, AL_AUXILIARY_SEND_GAIN, 2, 500000, 0);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);

    std::vector<float> b = mixBlock();
    // The slot gets the mean of both channels, (0.6 + 0.2) / 2 = 0.4. Half-way through the ramp
    // from 0 to 0.5 the gain is 0.25, which gives 0.1; in the next block it is the full 0.2.
    EXPECT_NEAR(b[2 * 128], 0.4f * 0.25f, 1e-4);
    EXPECT_NEAR(b[2 * 128 + 1], 0.4f * 0.25f, 1e-4);
    b = mixBlock();
    EXPECT_NEAR(b[2 * 100], 0.2f, 1e-4);
    EXPECT_NEAR(b[2 * 100 + 1], 0.2f, 1e-4);

    alListenerf(AL_GAIN, 0.0f);
    EXPECT_LT(peakOf(mixBlock()), 1e-4f);
    alListenerf(AL_GAIN, 1.0f);

    // A deleted slot is no longer fed, and its id is not fed when reused.
    alDeleteAuxiliaryEffectSlots(1, &slot);
    EXPECT_EQ(peakOf(mixBlock()), 0.0f);
    unsigned again = 0;
    alGenAuxiliaryEffectSlots(1, &again);
    alAuxiliaryEffectSloti(again, AL_EFFECTSLOT_EFFECT, static_cast<int>(effect));
    EXPECT_EQ(again, slot);
    EXPECT_EQ(peakOf(mixBlock()), 0.0f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixerTest, TheListenerGainScalesEverything) {
    playing(std::vector<float>(4096, 0.5f), 1, 48000, 1.0f);
    alListenerf(AL_GAIN, 0.5f);
    mixBlock();
    EXPECT_FLOAT_EQ(mixBlock()[0], 0.25f);
    // A negative gain is refused with an error and the previous value of 0.5 stays in force.
    alListenerf(AL_GAIN, -1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_FLOAT_EQ(mixBlock()[0], 0.25f);
}

TEST_F(MixerTest, InvalidIdsAndSendNumbersSetTheErrorAndChangeNothing) {
    unsigned src = 0, buf = 0, slot = 0, effect = 0;
    alGenSources(1, &src);
    alGenBuffers(1, &buf);
    alGenAuxiliaryEffectSlots(1, &slot);
    alGenEffects(1, &effect);
    // Static, so that the lambdas without a capture can use it too.
    static const float data[64] = {};
    alBufferData(buf, AL_FORMAT_MONO_FLOAT32, data, sizeof data, 48000);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    const int s = static_cast<int>(slot);
    int out = 4242;
    // One valid id next to an unknown one: the delete has to fail as a whole, and the checks at
    // the end expect src to be still there.
    unsigned ids[2] = {src, 99};
    unsigned bad = 99, none = 0;
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    } cases[] = {
        {"gain of unknown source", [] { alSourcef(99, AL_GAIN, 1.0f); }, AL_INVALID_NAME},
        {"gain of source 0", [] { alSourcef(0, AL_GAIN, 1.0f); }, AL_INVALID_NAME},
        {"pan of unknown source", [] { alSource3f(99, AL_POSITION, 1, 0, 0); }, AL_INVALID_NAME},
        {"play unknown", [] { alSourcePlay(99); }, AL_INVALID_NAME},
        {"stop unknown", [] { alSourceStop(99); }, AL_INVALID_NAME},
        {"looping of unknown", [] { alSourcei(99, AL_LOOPING, 1); }, AL_INVALID_NAME},
        {"state of unknown", [&] { alGetSourcei(99, AL_SOURCE_STATE, &out); }, AL_INVALID_NAME},
        {"send number 4", [&] { alSource3i(src, AL_AUXILIARY_SEND_FILTER, s, 4, 0); }, AL_INVALID_VALUE},
        {"send number -1", [&] { alSource3i(src, AL_AUXILIARY_SEND_FILTER, s, -1, 0); }, AL_INVALID_VALUE},
        {"send to unknown slot", [&] { alSource3i(src, AL_AUXILIARY_SEND_FILTER, 99, 0, 0); }, AL_INVALID_NAME},
        {"send gain number 4", [&] { alSource3i(src, AL_AUXILIARY_SEND_GAIN, 4, 1, 0); }, AL_INVALID_VALUE},
        {"queue unknown buffer", [&] { alSourceQueueBuffers(src, 1, &bad); }, AL_INVALID_NAME},
        {"queue buffer 0", [&] { alSourceQueueBuffers(src, 1, &none); }, AL_INVALID_NAME},
        {"queue into unknown", [&] { alSourceQueueBuffers(99, 1, &buf); }, AL_INVALID_NAME},
        {"queue a negative count", [&] { alSourceQueueBuffers(src, -1, &buf); }, AL_INVALID_VALUE},
        {"unqueue from unknown", [&] { alSourceUnqueueBuffers(99, 1, &bad); }, AL_INVALID_NAME},
        {"delete known and unknown", [&] { alDeleteSources(2, ids); }, AL_INVALID_NAME},
        {"generate a negative count", [&] { alGenSources(-3, &bad); }, AL_INVALID_VALUE},
        {"generate into null", [] { alGenSources(2, nullptr); }, AL_INVALID_VALUE},
        {"data of unknown buffer", [] { alBufferData(99, AL_FORMAT_MONO16, data, 4, 48000); }, AL_INVALID_NAME},
        {"data of negative size", [&] { alBufferData(buf, AL_FORMAT_MONO16, data, -4, 48000); }, AL_INVALID_VALUE},
        {"size of unknown buffer", [&] { alGetBufferi(99, AL_SIZE, &out); }, AL_INVALID_NAME},
        {"delete unknown buffer", [&] { alDeleteBuffers(1, &bad); }, AL_INVALID_NAME},
        {"effect into unknown slot", [&] { alAuxiliaryEffectSloti(99, AL_EFFECTSLOT_EFFECT, 1); }, AL_INVALID_NAME},
        {"unknown effect into slot", [&] { alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, 99); }, AL_INVALID_NAME},
        {"type of unknown effect", [] { alEffecti(99, AL_EFFECT_TYPE, AL_EFFECT_ECHO); }, AL_INVALID_NAME},
        {"value of unknown effect", [] { alEffectf(99, AL_ECHO_DELAY, 0.1f); }, AL_INVALID_NAME},
        {"delete unknown slot", [&] { alDeleteAuxiliaryEffectSlots(1, &bad); }, AL_INVALID_NAME},
        {"delete unknown effect", [&] { alDeleteEffects(1, &bad); }, AL_INVALID_NAME},
    };
    for (const Case& c : cases) {
        c.call();
        // Reading the error also clears it. The second read shows that each call set just one
        // error and that none is carried into the next case.
        EXPECT_EQ(alGetError(), c.error) << c.what;
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << c.what;
    }
    // After all the failed calls, the output variable, the source, the buffer and the slot must be
    // as they were before.
    EXPECT_EQ(out, 4242);
    EXPECT_EQ(sourceInt(src, AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 0);
    int size = 0;
    alGetBufferi(buf, AL_SIZE, &size);
    EXPECT_EQ(size, static_cast<int>(sizeof data));
    EXPECT_NE(brnMixerSlot(slot), nullptr);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MixerTest, ABufferWithoutSamplesOrWithAnUnknownFormatIsRefused) {
    unsigned src = 0, buf = 0;
    alGenSources(1, &src);
    alGenBuffers(1, &buf);
    // The buffer exists but has no samples yet, so the id is valid and the operation is not.
    alSourceQueueBuffers(src, 1, &buf);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 0);
    CapturedLog log;
    static const float data[4] = {};
    alBufferData(buf, 0x1234, data, sizeof data, 48000);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // 4660 is 0x1234 in decimal. The refused call leaves the buffer without samples, so queueing
    // it fails again.
    EXPECT_TRUE(log.Contains("wrong channel number 4660")) << log.Text();
    alSourceQueueBuffers(src, 1, &buf);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    // A first buffer whose ring would be gigabytes is refused before it is read.
    alBufferData(buf, AL_FORMAT_MONO16, data, 1 << 30, 8000);
    alSourceQueueBuffers(src, 1, &buf);
    EXPECT_EQ(alGetError(), AL_INVALID_OPERATION);
    EXPECT_EQ(sourceInt(src, AL_BUFFERS_QUEUED), 0);
}

TEST_F(MixerTest, TheCallbackWritesExactlyTheBytesAskedInTheGrantedFormat) {
    playing(std::vector<float>(4096, 0.5f), 1, 48000, 1.0f);
    brnMixerSetOutputFormat(AUDIO_S16SYS, 2);
    // 250 frames, then the rest: the 256-frame blocks carry over between calls.
    std::vector<unsigned char> out(1000 + 16, 0xAB);
    // In 16-bit stereo a frame has 4 bytes, so 1000 bytes are 250 frames. The 16 bytes after them
    // keep their 0xAB unless the callback writes too far.
    fill_audio(nullptr, out.data(), 1000);
    for (size_t i = 1000; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xAB) << i;
    int16_t frame100[2];
    std::memcpy(frame100, out.data() + 400, 4);
    // Byte 400 is frame 100, still inside the starting ramp: 0.5 * 100 / 256 * 32767 is about
    // 6400.
    EXPECT_NEAR(frame100[0], 0.5 * 100 / 256 * 32767, 2);
    EXPECT_EQ(frame100[0], frame100[1]);
    fill_audio(nullptr, out.data(), 1000);
    int16_t frame50[2];
    std::memcpy(frame50, out.data() + 200, 4);  // frame 300 of the stream: the second block
    EXPECT_NEAR(frame50[0], 16383, 1);

    // A partial frame stays silent; mono U8 too.
    std::fill(out.begin(), out.end(), 0xAB);
    // 1003 bytes are 250 frames and 3 bytes. The remainder is filled with zeros, and the byte
    // after it is not touched.
    fill_audio(nullptr, out.data(), 1003);
    EXPECT_EQ(out[1000], 0);
    EXPECT_EQ(out[1002], 0);
    EXPECT_EQ(out[1003], 0xAB);
    brnMixerSetOutputFormat(AUDIO_U8, 1);
    std::fill(out.begin(), out.end(), 0xAB);
    fill_audio(nullptr, out.data(), 300);
    // Unsigned 8-bit audio has its silence at 128, so a level of 0.5 lies about 63 above it.
    EXPECT_NEAR(out[10], 128 + 63, 1);
    EXPECT_EQ(out[300], 0xAB);
    // Nothing is written for a format we cannot produce.
    brnMixerSetOutputFormat(AUDIO_F32MSB == AUDIO_F32SYS ? AUDIO_F32LSB : AUDIO_F32MSB, 2);
    std::fill(out.begin(), out.end(), 0xAB);
    fill_audio(nullptr, out.data(), 64);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[64], 0xAB);
}

TEST_F(MixerTest, FeedersMixerAndListenerOnSeveralThreads) {
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        unsigned src = 0, bufs[2] = {};
        alGenSources(1, &src);
        alGenBuffers(2, bufs);
        // 441 frames are 10 ms. The samples live in this thread, which deletes its source and
        // buffers before it ends.
        const std::vector<float> data = sine(440.0, 44100, 441, 2, 0.2f);
        for (unsigned b : bufs)
            alBufferData(b, AL_FORMAT_STEREO_FLOAT32, data.data(), 441 * 8, 44100);
        alSourceQueueBuffers(src, 2, bufs);
        alSourcef(src, AL_GAIN, 1.0f);
        alSourcePlay(src);
        for (int round = 0; round < 300; ++round) {
            int processed = 0;
            alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
            // A buffer is refilled only after it has been unqueued, so its data is never replaced
            // while it is in the queue.
            if (processed > 0) {
                unsigned b = 0;
                alSourceUnqueueBuffers(src, 1, &b);
                alBufferData(b, AL_FORMAT_STEREO_FLOAT32, data.data(), 441 * 8, 44100);
                alSourceQueueBuffers(src, 1, &b);
            }
            alSource3f(src, AL_POSITION, (round % 3) - 1.0f, 0, 0);
            std::this_thread::yield();
        }
        alDeleteSources(1, &src);
        alDeleteBuffers(2, bufs);
        // Set last, so that the main thread keeps mixing while the source and its buffers are
        // being deleted.
        done = true;
    });
    std::thread listener([&] {
        for (int i = 0; !done; ++i) {
            alListenerf(AL_GAIN, (i % 2) ? 1.0f : 0.5f);
            std::this_thread::yield();
        }
    });
    while (!done) {
        const std::vector<float> b = mixBlock();
        ASSERT_LE(peakOf(b), 0.98f);
    }
    feeder.join();
    listener.join();
    // The loop may end before a block has been mixed after the deletion, so one more callback lets
    // the mixer finish with the deleted source.
    mixBlock();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

}  // namespace
