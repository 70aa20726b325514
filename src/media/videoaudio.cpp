// Sound of a video and the clocks: the decoded samples are converted to
// 48000 Hz float stereo (or mono), filtered with the movie mixer's low- and
// high-pass values and fed into one source of the software mixer with two
// buffers; the audio clock follows what was handed to the mixer, and the
// pictures follow the audio clock.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {}

#include "audio/almixer.h"
#include "audio/audiodatasource.h"
#include "audio/soundFFMPEG.h"
#include "audio/soundengine.h"
#include "base/clock.h"
#include "base/wxlog.h"
#include "files/signalslot.h"
#include "media/video.h"
#include "media/videostate.h"

// ---------------------------------------------------------------- clocks

// The engine tick count, like every other time the engine keeps: a test that
// holds the engine's clock holds the video's too.
double now_seconds() { return double(wxGetLocalTimeMillis()) / 1000.0; }

// Extrapolates from the last set point. Set to 10.0 s at time 100, pts_drift is -90, so at time
// 102 the clock reads 12.0 at speed 1 and 11.0 at speed 0.5. The result is NaN once the queue's
// serial has moved on from the clock's own, so callers must test for it.
double get_clock(const Clock* c) {
    std::lock_guard<std::mutex> lock(c->lock);
    if (!c->queue_serial || *c->queue_serial != c->serial)
        return NAN;
    if (c->paused)
        return c->pts;
    const double time = now_seconds();
    return c->pts_drift + time - (time - c->last_updated) * (1.0 - c->speed);
}

// The caller gives the moment at which pts was true, which may lie in the past. update_buffer uses
// this to date the audio clock from the start of its work.
void set_clock_at(Clock* c, double pts, int serial, double time) {
    std::lock_guard<std::mutex> lock(c->lock);
    c->pts = pts;
    c->last_updated = time;
    c->pts_drift = pts - time;
    c->serial = serial;
}

void set_clock(Clock* c, double pts, int serial) { set_clock_at(c, pts, serial, now_seconds()); }

// The clock is set to its present reading before the speed changes, so the new speed counts from
// now on. Without that, a clock set to 10 four seconds ago would drop from 14 to 12 when slowed to
// 0.5.
void set_clock_speed(Clock* c, double speed) {
    int serial;
    {
        // This lock must end before the next call: get_clock and set_clock take the same mutex,
        // which is not recursive.
        std::lock_guard<std::mutex> lock(c->lock);
        serial = c->serial;
    }
    set_clock(c, get_clock(c), serial);
    std::lock_guard<std::mutex> lock(c->lock);
    c->speed = speed;
}

// Changes the flag alone. pts and last_updated keep their values, so a caller that wants to go on
// from the frozen reading has to set the clock again, as stream_toggle_pause does for the external
// clock.
void set_clock_paused(Clock* c, bool paused) {
    std::lock_guard<std::mutex> lock(c->lock);
    c->paused = paused;
}

// Only the pointer to the queue's serial is kept, so the counter must outlive the clock. With NaN
// as its pts the clock reads NaN until it is set for the first time.
void init_clock(Clock* c, const std::atomic<int>* queue_serial) {
    {
        std::lock_guard<std::mutex> lock(c->lock);
        c->speed = 1.0;
        c->paused = false;
        c->queue_serial = queue_serial;
    }
    set_clock(c, NAN, -1);
}

// c is the clock that gets changed, slave the one it is set from. Differences up to
// kNoSyncThreshold are left alone, and a slave that reads NaN changes nothing.
void sync_clock_to_slave(Clock* c, Clock* slave) {
    const double clock = get_clock(c);
    const double slave_clock = get_clock(slave);
    int serial;
    {
        std::lock_guard<std::mutex> lock(slave->lock);
        serial = slave->serial;
    }
    if (!std::isnan(slave_clock) && (std::isnan(clock) || std::fabs(clock - slave_clock) > kNoSyncThreshold))
        set_clock(c, slave_clock, serial);
}

// Answers 0 for audio, 1 for video and 2 for the external clock. A wish for video falls back to
// audio when there is no picture, and a wish for audio falls back to the external clock when there
// is no sound.
int get_master_sync_type(VideoState* is) {
    if (is->av_sync_type == 1)
        return is->has_video ? 1 : 0;
    if (is->av_sync_type == 0)
        return is->has_audio ? 0 : 2;
    return 2;
}

double get_master_clock(VideoState* is) {
    switch (get_master_sync_type(is)) {
    case 1: return get_clock(&is->vidclk);
    case 0: return get_clock(&is->audclk);
    default: return get_clock(&is->extclk);
    }
}

// Flips between paused and running. The clocks are set again while is->paused still holds the old
// state, and the new state goes to all three clocks at the end.
void stream_toggle_pause(VideoState* is) {
    if (is->paused) {
        double last;
        {
            std::lock_guard<std::mutex> lock(is->vidclk.lock);
            last = is->vidclk.last_updated;
        }
        // Moves the picture timer on by the time since the video clock was last set, so that the
        // length of the pause does not count as lateness.
        is->frame_timer += now_seconds() - last;
        // While the clock's flag is still set, get_clock below returns the frozen pts; once it is
        // cleared here, the reading includes the time that has passed.
        if (is->read_pause_return != AVERROR(ENOSYS))
            set_clock_paused(&is->vidclk, false);
        int serial;
        {
            std::lock_guard<std::mutex> lock(is->vidclk.lock);
            serial = is->vidclk.serial;
        }
        set_clock(&is->vidclk, get_clock(&is->vidclk), serial);
    }
    int serial;
    {
        std::lock_guard<std::mutex> lock(is->extclk.lock);
        serial = is->extclk.serial;
    }
    // When pausing, this stores the running value as the pts to freeze at; when resuming, it ties
    // the frozen pts to the present time, so the external clock does not jump over the pause.
    set_clock(&is->extclk, get_clock(&is->extclk), serial);
    const bool paused = !is->paused;
    is->paused = paused;
    set_clock_paused(&is->audclk, paused);
    set_clock_paused(&is->vidclk, paused);
    set_clock_paused(&is->extclk, paused);
}

// ---------------------------------------------------------------- output format

int audio_open(const AVChannelLayout* wanted, int channels, AudioParams* target) {
    // wanted must not point at target's own layout, because that is cleared here before wanted is
    // read.
    av_channel_layout_uninit(&target->ch_layout);
    if (!wanted || wanted->nb_channels <= 0 || wanted->nb_channels > 2 || channels <= 0 || channels > 2)
        av_channel_layout_default(&target->ch_layout, 2);
    else if (av_channel_layout_copy(&target->ch_layout, wanted) < 0)
        av_channel_layout_default(&target->ch_layout, 2);
    // The rate and sample format do not depend on the video; only mono or stereo is taken over
    // from it, and other channel counts become stereo.
    target->freq = kMixRate;
    target->fmt = AV_SAMPLE_FMT_FLT;
    // Bytes of one sample in all channels: 8 for stereo float. At 48000 Hz that makes
    // bytes_per_sec 384000, which update_buffer uses to turn bytes into seconds.
    target->frame_size = av_samples_get_buffer_size(nullptr, target->ch_layout.nb_channels, 1, target->fmt, 1);
    target->bytes_per_sec =
        av_samples_get_buffer_size(nullptr, target->ch_layout.nb_channels, target->freq, target->fmt, 1);
    if (target->bytes_per_sec <= 0 || target->frame_size <= 0) {
        BRN_LOG(wxLOG_Error, L"av_samples_get_buffer_size failed");
        return -1;
    }
    return kHardwareBufferBytes;
}

// ---------------------------------------------------------------- one buffer

// Samples of the next audio frame converted into is->audio_buf; the byte
// count, or -1 for silence (paused, nothing usable, conversion failed).
static int audio_decode_frame(VideoState* is) {
    if (is->paused)
        return -1;
    Frame* af = nullptr;
    do {
        af = frame_queue_peek_readable(&is->sampq, 10);
        if (!af)
            return -1;
        // Frames whose serial is no longer the packet queue's belong to an earlier position and
        // are dropped until a current one turns up.
        if (af->serial != is->audioq.serial) {
            frame_queue_next(&is->sampq);
            af = nullptr;
        }
    } while (!af);
    AVFrame* frame = af->frame;
    // Once a frame has been peeked, each way out has to call frame_queue_next; otherwise the next
    // call would meet the same unusable frame again.
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
        frame_queue_next(&is->sampq);
        return -1;
    }
    if (frame->sample_rate > soundengine::kMaxSampleRate) {
        av_log(nullptr, AV_LOG_ERROR, "Unsupported sample rate %d Hz in the video's sound\n", frame->sample_rate);
        frame_queue_next(&is->sampq);
        return -1;
    }
    const int data_size = av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels, frame->nb_samples,
                                                     AVSampleFormat(frame->format), 1);
    // A layout without a channel order is replaced by the default one for its channel count, for
    // example stereo for 2. The local copy has to be released on every path that follows.
    AVChannelLayout layout{};
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&layout, &frame->ch_layout);
    else
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    const int wanted_nb_samples = frame->nb_samples;
    int result = -1;
    // Every sample format, planar or packed, goes through the resampler
    // unless it is the output format already.
    const bool sameAsTarget = frame->format == is->audio_tgt.fmt && frame->sample_rate == is->audio_tgt.freq &&
                              !av_channel_layout_compare(&layout, &is->audio_tgt.ch_layout);
    // audio_src describes the input the resampler was built for. It is rebuilt only when a frame
    // differs from that, since a rebuild loses the samples it holds back.
    if (!sameAsTarget &&
        (frame->format != is->audio_src.fmt || av_channel_layout_compare(&layout, &is->audio_src.ch_layout) ||
         frame->sample_rate != is->audio_src.freq || !is->swr_ctx)) {
        swr_free(&is->swr_ctx);
        swr_alloc_set_opts2(&is->swr_ctx, &is->audio_tgt.ch_layout, is->audio_tgt.fmt, is->audio_tgt.freq, &layout,
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        if (!is->swr_ctx || swr_init(is->swr_ctx) < 0) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   frame->sample_rate, av_get_sample_fmt_name(AVSampleFormat(frame->format)),
                   frame->ch_layout.nb_channels, is->audio_tgt.freq, av_get_sample_fmt_name(is->audio_tgt.fmt),
                   is->audio_tgt.ch_layout.nb_channels);
            swr_free(&is->swr_ctx);
            av_channel_layout_uninit(&layout);
            frame_queue_next(&is->sampq);
            return -1;
        }
        // Recorded only after swr_init succeeded. After a failure swr_ctx is null, so the next
        // frame that needs converting tries again.
        av_channel_layout_uninit(&is->audio_src.ch_layout);
        av_channel_layout_copy(&is->audio_src.ch_layout, &layout);
        is->audio_src.freq = frame->sample_rate;
        is->audio_src.fmt = AVSampleFormat(frame->format);
    }
    av_channel_layout_uninit(&layout);
    if (!sameAsTarget && is->swr_ctx) {
        const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
        // Samples per channel after the rate change, plus 256 spare for what the resampler held
        // back. 1024 samples at 44100 Hz give 1114 + 256 = 1370. The 64-bit product keeps the
        // multiplication from overflowing.
        const int out_count = int(int64_t(wanted_nb_samples) * is->audio_tgt.freq / frame->sample_rate + 256);
        const int out_size =
            av_samples_get_buffer_size(nullptr, is->audio_tgt.ch_layout.nb_channels, out_count, is->audio_tgt.fmt, 0);
        if (out_size < 0) {
            av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
            frame_queue_next(&is->sampq);
            return -1;
        }
        // Reuses the block while it is large enough. The samples of the previous call are
        // overwritten, so update_buffer asks for a new frame only after it has used up the old
        // one.
        av_fast_malloc(&is->audio_buf1, &is->audio_buf1_size, size_t(out_size));
        if (!is->audio_buf1) {
            frame_queue_next(&is->sampq);
            return -1;
        }
        uint8_t* out[] = {is->audio_buf1};
        const int len2 = swr_convert(is->swr_ctx, out, out_count, in, frame->nb_samples);
        if (len2 < 0) {
            av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
            frame_queue_next(&is->sampq);
            return -1;
        }
        // A completely filled output may mean that more samples are waiting inside. Starting the
        // resampler afresh drops them, so that they do not pile up from frame to frame.
        if (len2 == out_count) {
            av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
            if (swr_init(is->swr_ctx) < 0)
                swr_free(&is->swr_ctx);
        }
        is->audio_buf = is->audio_buf1;
        // swr_convert counts samples per channel, so 1114 stereo float samples make 1114 * 2 * 4 =
        // 8912 bytes.
        result = len2 * is->audio_tgt.ch_layout.nb_channels * av_get_bytes_per_sample(is->audio_tgt.fmt);
    } else if (sameAsTarget) {
        // No copy is made: audio_buf points into the frame itself. The target format is packed, so
        // data[0] holds all channels interleaved.
        is->audio_buf = frame->data[0];
        result = data_size;
    }
    // The clock value is the time at the end of this frame: a pts of 2.0 with 1024 samples at
    // 48000 Hz gives about 2.021. update_buffer subtracts what has not been heard yet.
    if (!std::isnan(af->pts))
        is->audio_clock = af->pts + double(frame->nb_samples) / frame->sample_rate;
    else
        is->audio_clock = NAN;
    is->audio_clock_serial = af->serial;
    // The frame stays referenced until the next one replaces it in the queue.
    frame_queue_next(&is->sampq);
    return result;
}

// Fills one mixer buffer with exactly kStagingBytes, joining or splitting decoded frames as
// needed. Returns false only when the feed is to end, and then the buffer has received no new data
// and must not be queued.
bool update_buffer(VideoState* is, unsigned buffer, float highPass, float lowPass) {
    // The two staging blocks take turns, so the bytes handed over by the previous call stay
    // untouched during this one.
    is->staging_index ^= 1;
    std::vector<char>& out = is->staging[is->staging_index];
    out.resize(kStagingBytes);
    // Taken in microseconds before any decoding, so that time spent waiting for frames does not
    // shift the audio clock.
    is->audio_callback_time = wxGetLocalTimeMillis() * 1000;
    // A value of 0 gives gain 1, which means no filtering; 25.25 gives 1 - sqrt(0.25) = 0.5, and
    // 101 gives 0. Negative values count as 0, which keeps the square root defined.
    const float g_lp = 1.0f - std::sqrt(std::max(0.0f, lowPass) / 101.0f);
    const float g_hp = 1.0f - std::sqrt(std::max(0.0f, highPass) / 101.0f);
    const bool filtering = lowPass != 0 || highPass != 0;
    const int filterKind = (g_lp != 1.0f ? 1 : 0) | (g_hp != 1.0f ? 2 : 0);
    const int channels = std::clamp(is->audio_tgt.ch_layout.nb_channels, 1, 2);
    const int frameBytes = channels * int(sizeof(float));
    int filled = 0;
    std::vector<float> gathered, filtered;
    while (filled < kStagingBytes) {
        // Tested on every pass, because stop_audio_feed joins this thread and would otherwise wait
        // until the whole buffer was full.
        if (is->abort_request || is->audio_stop)
            return false;
        if (is->paused) {
            // Silence at once; the rest of the current samples waits for the resume.
            std::memset(out.data() + filled, 0, size_t(kStagingBytes - filled));
            filled = kStagingBytes;
            break;
        }
        // The index survives between calls: a frame that did not fit into the last buffer
        // continues here before a new one is decoded.
        if (is->audio_buf_index >= int(is->audio_buf_size)) {
            const int got = audio_decode_frame(is);
            // Silence leaves is->audio_clock as it was, so missing sound does not push the media
            // time forward.
            if (got < 0) {
                // Silence: 512 bytes in whole sample frames.
                static const char zeros[512] = {};
                is->audio_buf = reinterpret_cast<const uint8_t*>(zeros);
                is->audio_buf_size = unsigned(512 / frameBytes * frameBytes);
            } else {
                is->audio_buf_size = unsigned(got);
            }
            is->audio_buf_index = 0;
            // The resampler may take in a frame and give nothing back yet; the next frame is then
            // fetched at once.
            if (is->audio_buf_size == 0)
                continue;
        }
        int len = std::min(int(is->audio_buf_size) - is->audio_buf_index, kStagingBytes - filled);
        const char* src = reinterpret_cast<const char*>(is->audio_buf) + is->audio_buf_index;
        // A remainder smaller than one sample frame is copied unfiltered. Rounded down to whole
        // frames it would be 0 bytes and the loop would never advance.
        if (!filtering || len < frameBytes) {
            std::memcpy(out.data() + filled, src, size_t(len));
        } else {
            len = len / frameBytes * frameBytes;
            const int frames = len / frameBytes;
            gathered.resize(size_t(frames));
            filtered.resize(size_t(frames));
            const float* samples = reinterpret_cast<const float*>(src);
            float* dest = reinterpret_cast<float*>(out.data() + filled);
            // The filters work on one channel at a time, so the interleaved samples are gathered,
            // filtered and written back with a stride. The filter history lives in the VideoState,
            // which carries it across buffers without a click.
            for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < frames; ++i)
                    gathered[size_t(i)] = samples[i * channels + c];
                const float f = 1.0f / 96.0f;
                ALfilterState_setParams(&is->lowpass[c], ALfilterType_HighShelf, g_lp, f,
                                        calc_rcpQ_from_slope(g_lp, 0.75f));
                ALfilterState_setParams(&is->highpass[c], ALfilterType_LowShelf, g_hp, f,
                                        calc_rcpQ_from_slope(g_hp, 0.75f));
                // The filters feed their earlier output back in, so a single NaN in the history
                // would spoil every later sample. Values outside -1 to 1 are reset as well.
                for (ALfilterState* st : {&is->lowpass[c], &is->highpass[c]}) {
                    for (float* v : {&st->x0, &st->x1, &st->y0, &st->y1})
                        if (std::isnan(*v) || *v < -1.0f || *v > 1.0f)
                            *v = 0.0f;
                }
                const float* result = DoFilters(&is->lowpass[c], &is->highpass[c], filtered.data(), gathered.data(),
                                                unsigned(frames), filterKind);
                for (int i = 0; i < frames; ++i)
                    dest[i * channels + c] = result[i];
            }
        }
        filled += len;
        is->audio_buf_index += len;
    }
    // Bytes already decoded but not yet handed over. audio_clock includes them, so the clock
    // calculation below has to take them off.
    if (!is->paused)
        is->audio_write_buf_size = int(is->audio_buf_size) - is->audio_buf_index;
    // A paused video's clock stands still while silence is fed.
    if (!is->paused && !std::isnan(is->audio_clock) && is->audio_tgt.bytes_per_sec > 0) {
        // Goes back from the end of the decoded sound by two hardware buffers and the remainder.
        // With audio_clock 5.0, audio_hw_buf_size 9600, 3840 bytes left and 384000 bytes per
        // second, the clock is set to 5.0 - 23040 / 384000 = 4.94.
        set_clock_at(&is->audclk,
                     is->audio_clock -
                         double(2 * is->audio_hw_buf_size + is->audio_write_buf_size) / is->audio_tgt.bytes_per_sec,
                     is->audio_clock_serial, double(is->audio_callback_time) / 1000000.0);
        sync_clock_to_slave(&is->extclk, &is->audclk);
    }
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, out.data(), kStagingBytes,
                 kMixRate);
    return true;
}

// ---------------------------------------------------------------- the feeding thread

namespace {

// The defaults apply when there is no sound manager or no mixer: full volume, centred, unfiltered.
struct MixerValues {
    float gain = 1.0f;
    float pan = 0.0f;
    float lowpass = 0.0f;
    float highpass = 0.0f;
};

// Guards g_soundInterface: the feeding threads use it while the main thread
// may set or forget it.
std::mutex& soundInterfaceLock() {
    static std::mutex lock;
    return lock;
}

// The caller must hold soundInterfaceLock. It is not taken here because mixerValues already has it
// and the mutex is not recursive.
bool soundMuted() {
    if (!g_soundInterface)
        return false;
    TSignalData in, out;
    in.code = 0x1001;
    g_soundInterface->Signal(in, out);
    return out.values[0] != 0;
}

// The movie mixer of the video's object, read under the sound manager's
// lock so that a mixer reload cannot free it meanwhile.
MixerValues mixerValues(VideoState* is) {
    MixerValues v;
    std::lock_guard<std::mutex> lock(soundInterfaceLock());
    if (!g_soundInterface)
        return v;
    // With another kind of sound interface the defaults stay, but the mute below still applies.
    if (auto* manager = dynamic_cast<TSoundFFMPEG*>(g_soundInterface)) {
        // The values are copied inside the callback and the mixer pointer is not kept, as it may
        // be used only while the manager holds its lock.
        manager->WithMixer(is->object, eSoundMovie, [&](soundengine::AudioMixer* mixer) {
            if (!mixer)
                return;
            v.gain = mixer->combinedGain;
            v.pan = std::clamp(mixer->pan, -1.0f, 1.0f);
            v.lowpass = mixer->combinedLowpass;
            v.highpass = mixer->combinedHighpass;
        });
    }
    if (soundMuted())
        v.gain = 0.0f;
    return v;
}

}  // namespace

// Waits for a feed that is just reading its mixer values, so the manager never changes in the
// middle of such a read.
void SetMovieSoundInterface(TSignalSlot* soundInterface) {
    std::lock_guard<std::mutex> lock(soundInterfaceLock());
    g_soundInterface = soundInterface;
}

// The stopped videos stay silent even if another manager is set later, because audio_stop remains
// set and start_audio_feed then refuses.
void ReleaseMovieSoundInterface(TSignalSlot* soundInterface) {
    // The feeds read the manager and its mixers: all of them end first.
    for (TMovie* movie : openMovies)
        if (movie->state)
            stop_audio_feed(movie->state);
    // Taken only after the feeds have been joined. They need this lock in mixerValues, so holding
    // it during the join could block both threads for good.
    std::lock_guard<std::mutex> lock(soundInterfaceLock());
    if (g_soundInterface == soundInterface)
        g_soundInterface = nullptr;
}

void start_audio_feed(VideoState* is) {
    // Once stopped or closed, a stream never starts a feed that no one would join.
    if (is->audio_al_started || !is->has_audio || is->abort_request || is->audio_stop)
        return;
    // Set before the thread starts and not cleared here, so repeated calls start one feed at most.
    // The VideoState must stay alive until stop_audio_feed has joined it.
    is->audio_al_started = true;
    is->audio_al_tid = std::thread(audio_thread_al, is);
}

// May be called repeatedly or without a running feed. It must not run on the feeding thread, which
// would then wait for itself.
void stop_audio_feed(VideoState* is) {
    is->audio_stop = true;
    if (is->audio_al_tid.joinable())
        is->audio_al_tid.join();
}

// Owns the source and both buffers from creation to deletion. It fills and queues the two buffers,
// starts playback, then keeps refilling whichever has been played until the stream is stopped or
// closed.
void audio_thread_al(VideoState* is) {
    pthread_setname_np(pthread_self(), "ffmpeg AL");
    unsigned source = 0, buffers[2] = {0, 0};
    alGenSources(1, &source);
    alGenBuffers(2, buffers);
    // The names start at 0, so a failed creation shows here, and the video goes on without sound.
    if (!source || !buffers[0] || !buffers[1]) {
        alDeleteSources(1, &source);
        alDeleteBuffers(2, buffers);
        return;
    }
    alSourcef(source, AL_PITCH, 1.0f);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcei(source, AL_LOOPING, 0);
    while (!is->has_audio && is->has_video && !is->abort_request && !is->audio_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (is->has_audio && !is->abort_request && !is->audio_stop) {
        // The mixer is chosen once for the whole video.
        MixerValues v = mixerValues(is);
        alSourcef(source, AL_GAIN, v.gain);
        alSource3f(source, AL_POSITION, v.pan, -0.1f, 0);
        bool ok = update_buffer(is, buffers[0], v.highpass, v.lowpass) &&
                  update_buffer(is, buffers[1], v.highpass, v.lowpass);
        if (ok) {
            alSourceQueueBuffers(source, 2, buffers);
            alSourcePlay(source);
        }
        while (ok && is->has_audio && !is->abort_request && !is->audio_stop) {
            // Read again on each pass, so volume, pan and mute changes are heard within a few
            // milliseconds. New filter values only reach buffers filled from now on.
            v = mixerValues(is);
            alSourcef(source, AL_GAIN, v.gain);
            alSource3f(source, AL_POSITION, v.pan, -0.1f, 0);
            int processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            while (processed-- > 0) {
                unsigned b = 0;
                // Buffers come back in the order they were queued, so refilling and queueing each
                // one at once keeps the sound in sequence.
                alSourceUnqueueBuffers(source, 1, &b);
                if (!b)
                    break;
                if (!update_buffer(is, b, v.highpass, v.lowpass)) {
                    ok = false;
                    break;
                }
                alSourceQueueBuffers(source, 1, &b);
            }
            int state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            // The source stops by itself when both buffers run out before a refill arrives, for
            // example after slow decoding, and has to be started again.
            if (ok && state != AL_PLAYING)
                alSourcePlay(source);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The source goes first, because OpenAL refuses to delete buffers that are still attached to
    // one.
    alSourceStop(source);
    alDeleteSources(1, &source);
    alDeleteBuffers(2, buffers);
}
