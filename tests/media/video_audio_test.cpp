// The sound of a video: every sample format through the resampler into the
// mixer's format, the filters, 5.1 down-mixed to stereo in the mixer output,
// mute and pause, and the audio clock.
#include <cstring>

#include "audio/almixer.h"
#include "audio/audiodatasource.h"
#include "audio/audiotestutil.h"
#include "videotestutil.h"

using namespace videotest;

namespace {

// A state with the output format opened and one frame of a sine queued.
struct FedState {
    // sampq.pktq points back into this same object, so a FedState has to stay where it was built
    // and must not be copied.
    VideoState is;
    FedState() {
        AVChannelLayout stereo{};
        av_channel_layout_default(&stereo, 2);
        // audio_open fills in the output format that the following lines copy. EXPECT is used
        // because ASSERT returns from the function, which a constructor does not allow.
        EXPECT_EQ(audio_open(&stereo, 2, &is.audio_tgt), kHardwareBufferBytes);
        is.audio_hw_buf_size = kHardwareBufferBytes;
        // Source and target formats start out equal, so a resampler becomes necessary only when a
        // queued frame differs from the output.
        av_channel_layout_copy(&is.audio_src.ch_layout, &is.audio_tgt.ch_layout);
        is.audio_src.freq = is.audio_tgt.freq;
        is.audio_src.fmt = is.audio_tgt.fmt;
        is.sampq.pktq = &is.audioq;
        is.sampq.max_size = kSampleQueueSize;
        is.sampq.keep_last = true;
        // The tests fill the sample queue by hand with no decoder behind it, so the flags and
        // clocks are set up here too.
        is.audioq.abort_request = false;
        init_clock(&is.audclk, &is.audioq.serial);
        init_clock(&is.extclk, &is.extclk.own_serial);
    }
    // value(frame, channel) in -1..1.
    void queue(AVSampleFormat fmt, int rate, int frames, double (*value)(int, int)) {
        // The frame goes into the slot at the write index; its AVFrame must already be allocated.
        Frame* f = &is.sampq.queue[is.sampq.windex];
        AVFrame* af = f->frame;
        af->format = fmt;
        af->sample_rate = rate;
        af->nb_samples = frames;
        av_channel_layout_default(&af->ch_layout, 2);
        // av_frame_get_buffer works out the plane sizes from format, sample count and channel
        // layout, so these have to be set before it.
        ASSERT_EQ(av_frame_get_buffer(af, 0), 0);
        const bool planar = av_sample_fmt_is_planar(fmt);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c) {
                const double v = value(i, c);
                // Planar formats have one plane for each channel, packed ones interleave both in
                // plane 0. Frame 3 of the right channel is index 3 of plane 1, or index 3 * 2 + 1
                // = 7 of plane 0.
                const int plane = planar ? c : 0, at = planar ? i : i * 2 + c;
                uint8_t* d = af->extended_data[plane];
                // Reducing the format to its packed form lets four cases serve all eight formats,
                // since the plane was already chosen above.
                switch (av_get_packed_sample_fmt(fmt)) {
                case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(d)[at] = int16_t(std::lround(v * 32767)); break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<int32_t*>(d)[at] = int32_t(std::lround(v * 2147483647.0));
                    break;
                case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(d)[at] = float(v); break;
                case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(d)[at] = v; break;
                // FAIL returns from queue() at once, so a frame of an unknown format is not
                // counted into the queue.
                default: FAIL();
                }
            }
        // The frame starts at second 1, the base of the clock value checked later.
        f->pts = 1.0;
        f->serial = is.audioq.serial;
        Frame* shown = &is.sampq.queue[0];
        (void)shown;
        // The queue is a ring: after the last slot the write index starts again at 0.
        if (++is.sampq.windex == is.sampq.max_size)
            is.sampq.windex = 0;
        is.sampq.size++;
    }
    // Interleaved stereo floats: frame i, channel c is at i * 2 + c. A frame takes 8 bytes, which
    // is why the tests divide kStagingBytes by 8 for frames and by 4 for single samples.
    const float* out() const { return reinterpret_cast<const float*>(is.staging[is.staging_index].data()); }
};

// The right channel has half the level and the opposite sign, so swapped, mixed or doubled
// channels show up as a large error.
double left(int i, int c) { return c == 0 ? 0.5 * std::sin(i * 0.05) : -0.25 * std::sin(i * 0.05); }

TEST(VideoSound, EverySampleFormatReachesTheMixerAsFloat) {
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_S16,  AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLTP,
                                      AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_FLT,  AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_DBL};
    for (AVSampleFormat fmt : formats) {
        FedState s;
        s.queue(fmt, 48000, 1024, left);
        unsigned buffer = 0;
        alGenBuffers(1, &buffer);
        ASSERT_TRUE(update_buffer(&s.is, buffer, 0, 0)) << av_get_sample_fmt_name(fmt);
        const float* o = s.out();
        // Only the largest deviation is kept, so one wrong sample in either channel is enough to
        // fail.
        double worst = 0;
        for (int i = 0; i < kStagingBytes / 8; ++i)
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::fabs(double(o[i * 2 + c]) - left(i, c)));
        EXPECT_LT(worst, 0.001) << av_get_sample_fmt_name(fmt) << " arrives unchanged (the filters off)";
        // The clock: the frame's end minus the mixer's two buffers and what is still unread.
        std::lock_guard<std::mutex> lock(s.is.audclk.lock);
        // 48000 frames of 8 bytes are 384000 bytes a second. The frame ends at 1 + 0.021333, and
        // 2048 + 4096 = 6144 bytes are not heard yet, which is 0.016 s, so the clock should read
        // about 1.005333.
        EXPECT_NEAR(s.is.audclk.pts, 1.0 + 1024.0 / 48000 - (2.0 * 1024 + 4096) / (48000 * 8), 1e-9);
        alDeleteBuffers(1, &buffer);
    }
}

TEST(VideoSound, OtherRatesAreResampled) {
    FedState s;
    // At 24000 Hz a period of the tone is 24 samples. Passed on without resampling these would be
    // heard as 2000 Hz, well outside the tolerance of 30.
    s.queue(AV_SAMPLE_FMT_S16P, 24000, 2048, [](int i, int) { return 0.5 * std::sin(i * 2 * M_PI * 1000 / 24000); });
    unsigned buffer = 0;
    alGenBuffers(1, &buffer);
    ASSERT_TRUE(update_buffer(&s.is, buffer, 0, 0));
    std::vector<float> l;
    // The first 64 frames are left out so that the start of the resampler's output does not
    // disturb the measured frequency.
    for (int i = 64; i < kStagingBytes / 8; ++i)
        l.push_back(s.out()[i * 2]);
    EXPECT_NEAR(brntest::frequencyOf(l, 48000), 1000, 30);
    alDeleteBuffers(1, &buffer);
}

// A damaged stream's rate gets no resampler (one for 537 MHz takes gigabytes
// and seconds to build): its frames are silence.
TEST(VideoSound, RatesPastAnySoundAreSilence) {
    // The second rate is the smallest one past the limit, so the border itself is tested too.
    for (int rate : {536892348, soundengine::kMaxSampleRate + 1}) {
        FedState s;
        s.queue(AV_SAMPLE_FMT_FLTP, rate, 1024, left);
        unsigned buffer = 0;
        alGenBuffers(1, &buffer);
        // Even such a frame counts as a successful fill: the buffer is supplied, only with zeros.
        ASSERT_TRUE(update_buffer(&s.is, buffer, 0, 0)) << rate;
        EXPECT_EQ(s.is.swr_ctx, nullptr) << rate;
        for (int i = 0; i < kStagingBytes / 4; ++i)
            ASSERT_EQ(s.out()[i], 0.0f) << rate << " at " << i;
        alDeleteBuffers(1, &buffer);
    }
}

TEST(VideoSound, FilterValuesChangeTheSoundAndZeroLeavesIt) {
    // queue() takes a plain function pointer, to which a capturing lambda does not convert. A
    // static variable can be used without a capture.
    static double hz = 0;
    auto energy = [](double tone, float lowPass, float highPass) {
        hz = tone;
        FedState s;
        s.queue(AV_SAMPLE_FMT_FLTP, 48000, 1024, [](int i, int) { return 0.5 * std::sin(i * 2 * M_PI * hz / 48000); });
        unsigned buffer = 0;
        alGenBuffers(1, &buffer);
        // update_buffer takes the high-pass value before the low-pass one, the reverse of this
        // lambda's own parameters.
        EXPECT_TRUE(update_buffer(&s.is, buffer, highPass, lowPass));
        alDeleteBuffers(1, &buffer);
        std::vector<float> l;
        // The first 100 frames are skipped to leave the filters time to settle.
        for (int i = 100; i < kStagingBytes / 8; ++i)
            l.push_back(s.out()[i * 2]);
        return brntest::rmsOf(l);
    };
    const double low = 150, high = 8000;
    // The RMS of a sine is its amplitude over the square root of 2, here about 0.354.
    EXPECT_NEAR(energy(high, 0, 0), 0.5 / std::sqrt(2.0), 0.01) << "0 and 0: untouched";
    // A period at 150 Hz is 320 frames, so the measured stretch need not hold whole periods; hence
    // the wider tolerance.
    EXPECT_NEAR(energy(low, 0, 0), 0.5 / std::sqrt(2.0), 0.02);
    // The low-pass damps the high tone more than the low one; the high-pass the other way round.
    EXPECT_LT(energy(high, 100, 0) / energy(high, 0, 0), 0.5 * energy(low, 100, 0) / energy(low, 0, 0));
    // Each quotient is the share of a tone that gets through the filter. The damped tone must keep
    // less than half the share that the other one keeps, whatever the exact filter curve.
    EXPECT_LT(energy(low, 0, 100) / energy(low, 0, 0), 0.5 * energy(high, 0, 100) / energy(high, 0, 0));
}

TEST(VideoSound, PausedFillsAreSilent) {
    FedState s;
    s.queue(AV_SAMPLE_FMT_FLTP, 48000, 1024, left);
    s.is.paused = true;
    unsigned buffer = 0;
    alGenBuffers(1, &buffer);
    ASSERT_TRUE(update_buffer(&s.is, buffer, 0, 0));
    for (int i = 0; i < kStagingBytes / 4; ++i)
        ASSERT_EQ(s.out()[i], 0.0f);
    // A paused fill must not take the frame from the queue, or its sound would be lost on resume.
    EXPECT_EQ(frame_queue_nb_remaining(&s.is.sampq), 1) << "the frame waits for the resume";
    // After an abort there is no fill at all, not even a silent one.
    s.is.abort_request = true;
    EXPECT_FALSE(update_buffer(&s.is, buffer, 0, 0));
    alDeleteBuffers(1, &buffer);
}

// ---- whole videos through the mixer

class VideoMix : public ::testing::Test {
protected:
    // The global is cleared before and after each test, so that no sound interface carries over
    // between tests.
    void SetUp() override {
        g_soundInterface = nullptr;
        clip("av.mkv");
    }
    void TearDown() override { g_soundInterface = nullptr; }

    // Plays until the audio clock passes `clockPast`, mixing blocks meanwhile.
    std::vector<float> playAndMix(TMovie& movie, double clockPast) {
        std::vector<float> mixed;
        until(movie, [&] {
            // ASSERT cannot be used in a lambda that returns a value, so a failed frame is
            // recorded and the loop goes on.
            EXPECT_TRUE(movie.OneFrame());
            const std::vector<float> b = brntest::mixBlocks(2);
            mixed.insert(mixed.end(), b.begin(), b.end());
            return movie.GetTime() > clockPast;
        });
        return mixed;
    }
};

TEST_F(VideoMix, TracksOfEveryKindAreHeardOnBothChannels) {
    struct Case {
        const char* clip;
        const wchar_t* language;
    } cases[] = {{"av.mkv", L"en"},       // packed 16-bit samples
                 {"av.mkv", L"de"},       // AC-3, planar float
                 {"surround.mkv", L""}};  // 5.1: the tone only in centre and rear channels
    for (const Case& c : cases) {
        TMovie movie;
        PlayOptions o;
        // The language picks the audio track, so the same clip covers two codecs.
        o.audio = c.language;
        ASSERT_TRUE(play(movie, clip(c.clip), o));
        const std::vector<float> mixed = playAndMix(movie, 0.6);
        // The channels are measured one by one, because a peak over both would also pass with one
        // side silent.
        EXPECT_GT(brntest::peakOf(brntest::channel(mixed, 0, 2)), 0.05f) << c.clip;
        EXPECT_GT(brntest::peakOf(brntest::channel(mixed, 1, 2)), 0.05f) << c.clip;
        movie.Finish();
    }
}

TEST_F(VideoMix, AudioOnlyFilesPlayWithoutPictures) {
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("sound.mka")));
    std::vector<float> mixed;
    ASSERT_TRUE(until(movie, [&] {
        // Here the end of the file is the goal: until() is satisfied once OneFrame() reports that
        // nothing is left.
        if (!movie.OneFrame())
            return true;
        const std::vector<float> b = brntest::mixBlocks(2);
        mixed.insert(mixed.end(), b.begin(), b.end());
        // The time stays 0 without pictures, so playAndMix(), which waits for the time to advance,
        // would not finish on this clip.
        EXPECT_EQ(movie.GetTime(), 0.0f) << "no video stream";
        return false;
    }));
    EXPECT_GT(brntest::peakOf(mixed), 0.05f);
    // The state is already gone at the end of the file, without a call to Finish().
    EXPECT_EQ(movie.state, nullptr);
}

TEST_F(VideoMix, MutedVideoStaysSilentWhileItsClockRuns) {
    // The options keep a pointer to this object. Declared before the movie, it is destroyed after
    // it.
    MuteAnswer muted(true);
    PlayOptions o;
    o.sound = &muted;
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("av.mkv"), o));
    const std::vector<float> mixed = playAndMix(movie, 0.5);
    EXPECT_GT(movie.GetTime(), 0.5f);
    EXPECT_LT(brntest::peakOf(mixed), 1e-4f);
    movie.Finish();
}

TEST_F(VideoMix, PauseStopsTheClockAndTheSound) {
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("av.mkv")));
    playAndMix(movie, 0.3);
    movie.Pause();
    const float at = movie.GetTime();
    // What was queued before the pause drains first: the source's ring holds
    // ten buffers (20 blocks), one more may be on its way.
    brntest::mixBlocks(60);
    // The 60 blocks mixed above exceed the 20 + 2 that can still be queued, so everything
    // collected from here on must be silence.
    std::vector<float> mixed;
    for (int i = 0; i < 10; ++i) {
        // A paused movie still answers true, which keeps a pause apart from the end of the video.
        ASSERT_TRUE(movie.OneFrame());
        const std::vector<float> b = brntest::mixBlocks(2);
        mixed.insert(mixed.end(), b.begin(), b.end());
    }
    // Exact equality is intended: a paused clock must not move at all.
    EXPECT_EQ(movie.GetTime(), at);
    EXPECT_LT(brntest::peakOf(mixed), 1e-4f);
    movie.Resume();
    // Passing the paused time by 0.1 s shows that the clock really runs again.
    ASSERT_TRUE(until(movie, [&] { return movie.OneFrame() && movie.GetTime() > at + 0.1f; }));
    movie.Finish();
}

}  // namespace
