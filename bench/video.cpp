// Video decoding and showing, 1280x720 and 1920x1080 clips.
//
// Player: the reading path (read thread, threaded decoder, picture queue),
// each picture turned into colours where the renderer is quickest at it (on
// a software renderer the decoder thread converts it to RGBA, otherwise it
// goes up as I420 planes and a GPU pass converts it), uploaded into the
// frame texture and drawn into the scene, pictures taken as soon as they
// are ready.
// Baseline: what a program would otherwise do to get the same pictures on
// the same screen: the clip decoded in this process with libavformat and
// libavcodec (frame and slice threads, one per core), each picture converted
// to RGBA by libswscale with the stream's range and matrix, uploaded into one
// texture kept for the clip (glTexSubImage2D) and drawn with one textured
// quad into the same scene, in the same GL context. The picture counts are
// checked equal, the scenes after the last picture, and the player's last
// converted picture against the baseline's. Ratio: baseline time / player
// time (pictures per second of the player over the baseline's), goal at
// least 0.8.
//
// Decoding and converting to RGBA without showing is compared too (the
// player's pictures taken from its queue, libswscale's left in memory), the
// decoding alone, and one picture's conversion alone: the player's CPU
// conversion and its GPU pass (waited for, CPU time of all threads, since a
// software renderer such as Mesa's llvmpipe under Xvfb does the GPU's work
// on the CPU) against libswscale converting the same picture.
//
// The player's main thread time per displayed picture is split into
// video_display (where the frame draw waits for the conversion pass) and the
// wait for the decoder, to show which side holds the pipeline up.
//
// Playback: the 1080p clip at 60 pictures a second played as a cut scene at
// its own pace (on a software renderer the decoder thread resamples each
// picture to the scene's size, drawn one texel a pixel); the pictures the
// scheduler dropped are counted (goal 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "fastest.h"
#include "graphics/graphicsSubSystem.h"
#include "media/video.h"
#include "media/videoconvert.h"
#include "media/videostate.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

namespace {

struct Clip {
    const char* name;
    int width, height, rate, frames;
};
constexpr Clip kClips[] = {{"hd720.mkv", 1280, 720, 25, 100}, {"hd1080.mkv", 1920, 1080, 60, 120}};

const brntest::TempDir& clipDir() {
    static brntest::TempDir dir("brnvideobench");
    return dir;
}

std::string clipPath(const Clip& c) {
    const std::string path = clipDir() / c.name;
    static std::map<std::string, bool> made;
    if (!made[path]) {
        made[path] = true;
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(c.width) +
                                    "x" + std::to_string(c.height) + ":rate=" + std::to_string(c.rate) + " -frames:v " +
                                    std::to_string(c.frames) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p " +
                                    path + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not make %s\n", path.c_str());
    }
    return path;
}

brntest::GraphicsHarness& harness() {
    static brntest::GraphicsHarness h(wxSize(640, 360), wxSize(640, 360));
    return h;
}

// Where the player's main thread spends a displayed picture, summed over
// the timed runs of a clip: in video_display (the frame draw waits there
// for the renderer's conversion pass it samples) and waiting for the
// decoder's next picture.
struct MainThreadTime {
    double displayMs = 0, waitMs = 0;
    long pictures = 0;
};
std::map<std::string, MainThreadTime> g_mainThread;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What each side gave, for the check after the timing.
struct Outcome {
    int pictures = 0;
    std::vector<unsigned char> lastRgba;  // the last picture converted
    bool bottomUp = false;                // lastRgba read back from a render target: bottom row first
    brntest::Image scene;                 // the scene after the last picture
};
bool g_playerConverts = false;  // the player's last stream converted on its decoder thread
std::map<std::string, Outcome> g_player, g_playerGpuPass, g_baseline, g_playerQueued, g_baselineConverted;

// ---- player

// display false: the pictures are taken from the queue without being drawn.
// gpuPass: the pictures go up as I420 planes and a GPU pass converts them,
// whatever the renderer (what the player did on every renderer before).
int playFlat(const Clip& c, Outcome* keep, bool display = true, bool gpuPass = false) {
    brntest::GraphicsHarness& h = harness();
    g_videoConversion = gpuPass ? 0 : -1;
    VideoState* is = new VideoState;
    is->in_scene = true;
    int shown = 0;
    MainThreadTime spent;
    if (stream_open(is, clipPath(c).c_str())) {
        h.G().BeforeDrawScene(true, 0);
        for (;;) {
            VideoEvent e;
            while (pop_event(is, e))
                if (e.type == kEventAllocate)
                    alloc_picture(is);
            // Wait for the next picture (allocation requests come at most a millisecond late).
            const double waitStart = nowMs();
            Frame* ready = frame_queue_peek_readable(&is->pictq, 1);
            const double displayStart = nowMs();
            spent.waitMs += displayStart - waitStart;
            if (ready) {
                Frame* vp = frame_queue_peek(&is->pictq);
                if (display) {
                    video_display(is, vp);
                    spent.displayMs += nowMs() - displayStart;
                }
                if (keep && vp->rgba)
                    keep->lastRgba.assign(vp->buffer.begin(), vp->buffer.end());
                frame_queue_next(&is->pictq);
                ++shown;
            } else if (is->viddec.finished == is->videoq.serial) {
                break;
            }
        }
        if (keep)
            keep->scene = h.Scene();
        h.G().AfterDrawScene(true, true);
    }
    g_videoConversion = -1;
    if (!gpuPass)
        g_playerConverts = is->convert_rgba;
    if (keep) {
        keep->pictures = shown;
        if (is->frame_texture && is->frame_texture->yuvTarget) {
            keep->lastRgba = brntest::GraphicsHarness::Target(is->frame_texture->yuvTarget, c.width, c.height).rgba;
            keep->bottomUp = true;
        }
    }
    stream_close(is);
    h.G().ReleaseAVIFrameTexture(is->frame_texture);
    delete is;
    if (display && !keep && !gpuPass) {
        MainThreadTime& total = g_mainThread[c.name];
        total.displayMs += spent.displayMs;
        total.waitMs += spent.waitMs;
        total.pictures += shown;
    }
    return shown;
}

// Arguments: the clip, and 1 to draw each picture (0: the pictures only
// reach the queue, as RGBA when the decoder thread converts them, else as
// I420 planes).
void BM_Player(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const bool display = state.range(1) != 0;
    if (!harness().Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    int shown = 0;
    for (auto _ : state)
        shown = playFlat(c, nullptr, display);
    playFlat(c, &(display ? g_player : g_playerQueued)[c.name], display);
    state.counters["pictures"] = shown;
    state.counters["fps"] = benchmark::Counter(double(shown) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The player with the GPU pass on this renderer too. Argument: the clip.
void BM_PlayerGpuPass(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    if (!harness().Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state)
        playFlat(c, nullptr, true, true);
    playFlat(c, &g_playerGpuPass[c.name], true, true);
}

// ---- baseline: FFmpeg in this process

// What the baseline does with each decoded picture.
enum Work { kDecode, kConvert, kShow };  // nothing; RGBA in memory; RGBA uploaded and drawn

int decodeAndConvert(const Clip& c, Outcome* keep, Work work = kShow) {
    const bool convert = work != kDecode, show = work == kShow;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, clipPath(c).c_str(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
    ctx->thread_count = int(std::max(1u, std::thread::hardware_concurrency()));
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<unsigned char> rgba(size_t(c.width) * c.height * 4);
    int pictures = 0;
    // One texture for the clip, drawn fitted into the scene as the player
    // draws its frame texture.
    TGraphicsInterface& g = harness().G();
    TAVIFrameTexture* screen = nullptr;
    if (show) {
        g.BeforeDrawScene(true, 0);
        screen = g.CreateAVIFrameTexture(c.width, c.height, true);
        screen->rgbaTexture = g_subSys->CreateTexture();
        screen->rgbaTexture->Create(eInterpolationLinear, eInterpolationLinear, false, false, 4, c.width, c.height);
    }
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            if (!convert) {
                ++pictures;
                av_frame_unref(frame);
                continue;
            }
            sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            const int table = frame->colorspace == AVCOL_SPC_BT709 ||
                                      (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height >= 720)
                                  ? SWS_CS_ITU709
                                  : SWS_CS_ITU601;
            sws_setColorspaceDetails(sws, sws_getCoefficients(table), frame->color_range == AVCOL_RANGE_JPEG,
                                     sws_getCoefficients(table), 1, 0, 1 << 16, 1 << 16);
            uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
            const int stride[4] = {c.width * 4, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            ++pictures;
            av_frame_unref(frame);
            if (!show)
                continue;
            screen->rgbaTexture->Update(0, 0, c.width, c.height, reinterpret_cast<const char*>(rgba.data()));
            g_subSys->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
            g.DrawAVIFrame(screen, nullptr, -1, -1, -2, -2, wxColour(255, 255, 255, 255));
            g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0)
            receive();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    receive();
    if (keep) {
        keep->pictures = pictures;
        keep->lastRgba = rgba;
        if (show)
            keep->scene = harness().Scene();
    }
    if (show) {
        g.AfterDrawScene(true, true);
        g.ReleaseAVIFrameTexture(screen);
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return pictures;
}

// Arguments: the clip, and the work done with each picture (Work).
void BM_FFmpegInProcess(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const Work work = Work(state.range(1));
    if (work == kShow && !harness().Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    int pictures = 0;
    for (auto _ : state)
        pictures = decodeAndConvert(c, nullptr, work);
    if (work != kDecode)
        decodeAndConvert(c, &(work == kShow ? g_baseline : g_baselineConverted)[c.name], work);
    state.counters["pictures"] = pictures;
    state.counters["fps"] =
        benchmark::Counter(double(pictures) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- one picture's conversion alone: the GPU pass against libswscale

// The clip's first picture as tightly packed I420 planes, with the colour
// table swscale is given for it.
struct Picture {
    std::vector<uint8_t> planes;
    bool bt709 = false, fullRange = false;
};

const Picture& firstPicture(const Clip& c) {
    static std::map<std::string, Picture> pictures;
    Picture& p = pictures[c.name];
    if (!p.planes.empty())
        return p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, clipPath(c).c_str(), nullptr, nullptr) < 0)
        return p;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool got = false;
    while (!got && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0)
            got = avcodec_receive_frame(ctx, frame) == 0;
        av_packet_unref(pkt);
    }
    if (!got) {
        avcodec_send_packet(ctx, nullptr);
        got = avcodec_receive_frame(ctx, frame) == 0;
    }
    if (got && frame->format == AV_PIX_FMT_YUV420P) {
        p.planes.resize(size_t(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, frame->width, frame->height, 1)));
        av_image_copy_to_buffer(p.planes.data(), int(p.planes.size()), frame->data, frame->linesize, AV_PIX_FMT_YUV420P,
                                frame->width, frame->height, 1);
        p.bt709 = frame->colorspace == AVCOL_SPC_BT709 ||
                  (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height >= 720);
        p.fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return p;
}

TYUVColour pictureColour(const Picture& p) {
    TYUVColour colour;
    colour.fullRange = p.fullRange;
    colour.kr = p.bt709 ? TYUVColour::kBT709[0] : TYUVColour::kBT601[0];
    colour.kb = p.bt709 ? TYUVColour::kBT709[1] : TYUVColour::kBT601[1];
    return colour;
}

std::map<std::string, std::vector<unsigned char>> g_gpuPicture, g_cpuPicture, g_swsPicture;

// The player's conversion pass of one picture, waited for (a one-pixel read
// of the target), timed with the CPU time of the whole process: on a
// software renderer the GPU's work is done by its threads.
void BM_ConvertPicture(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const Picture& p = firstPicture(c);
    if (!harness().Ok() || p.planes.empty()) {
        state.SkipWithError("no OpenGL context or no picture");
        return;
    }
    TGraphicsInterface& g = harness().G();
    TAVIFrameTexture* set = g.CreateAVIFrameTexture(c.width, c.height, true);
    const TYUVColour colour = pictureColour(p);
    unsigned char pixel[3];
    auto wait = [&] {
        TFramebuffer* bound = g_subSys->GetCurrentFramebuffer();
        set->yuvTarget->Bind();
        g_subSys->CopyScreenshot(0, 0, 1, 1, pixel);
        if (bound)
            bound->Bind();
        else
            g_subSys->BindBackbuffer();
    };
    // The blend the player converts with.
    g_subSys->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
    g.ConvertYUVToRGBA(set, reinterpret_cast<const char*>(p.planes.data()), colour);
    wait();
    for (auto _ : state) {
        g.ConvertYUVToRGBA(set, reinterpret_cast<const char*>(p.planes.data()), colour);
        wait();
    }
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    g_gpuPicture[c.name] = brntest::GraphicsHarness::Target(set->yuvTarget, c.width, c.height).rgba;
    g.ReleaseAVIFrameTexture(set);
}

// The player's conversion on the decoder thread (a software renderer's
// pictures), one thread.
void BM_CpuConvertPicture(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const Picture& p = firstPicture(c);
    if (p.planes.empty()) {
        state.SkipWithError("no picture");
        return;
    }
    std::vector<unsigned char> rgba(size_t(c.width) * c.height * 4);
    const uint8_t* y = p.planes.data();
    const uint8_t* cb = y + size_t(c.width) * c.height;
    const uint8_t* cr = cb + size_t(c.width) * c.height / 4;
    const TYUVColour colour = pictureColour(p);
    for (auto _ : state)
        yuv420_to_rgba(y, c.width, cb, c.width / 2, cr, c.width / 2, c.width, c.height, colour, rgba.data(),
                       c.width * 4);
    g_cpuPicture[c.name] = rgba;
}

// The same picture converted to RGBA by libswscale.
void BM_SwscalePicture(benchmark::State& state) {
    const Clip& c = kClips[state.range(0)];
    const Picture& p = firstPicture(c);
    if (p.planes.empty()) {
        state.SkipWithError("no picture");
        return;
    }
    SwsContext* sws = sws_getContext(c.width, c.height, AV_PIX_FMT_YUV420P, c.width, c.height, AV_PIX_FMT_RGBA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int table = p.bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    sws_setColorspaceDetails(sws, sws_getCoefficients(table), p.fullRange, sws_getCoefficients(table), 1, 0, 1 << 16,
                             1 << 16);
    std::vector<unsigned char> rgba(size_t(c.width) * c.height * 4);
    const uint8_t* src[4] = {p.planes.data(), p.planes.data() + size_t(c.width) * c.height,
                             p.planes.data() + size_t(c.width) * c.height * 5 / 4, nullptr};
    const int srcStride[4] = {c.width, c.width / 2, c.width / 2, 0};
    uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {c.width * 4, 0, 0, 0};
    for (auto _ : state)
        sws_scale(sws, src, srcStride, 0, c.height, dst, stride);
    g_swsPicture[c.name] = rgba;
    sws_freeContext(sws);
}

// ---- playback at the clip's own pace

// Each playback's dropped pictures (by the scheduler, after decoding) and
// the pictures it showed.
struct Playback {
    int late = 0, early = 0;
    uint64_t shown = 0;
};
std::vector<Playback> g_playbacks;

void BM_Playback1080p60(benchmark::State& state) {
    if (!harness().Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const Clip& c = kClips[1];
    for (auto _ : state) {
        TMovie movie;
        movie.Initialize(false);
        if (!movie.PlayCutScene(wxFileName(wxString(clipPath(c).c_str())), nullptr, nullptr, wxPoint(-1, -1), L"", L"",
                                false, wxPoint(640, 360), false, false, nullptr, 0, TBrnObjRef())) {
            state.SkipWithError("the clip did not open");
            return;
        }
        VideoState* is = movie.state;
        Playback played;
        while (movie.OneFrame()) {
            played.late = is->frame_drops_late;
            played.early = is->frame_drops_early;
            played.shown = is->texture_picture;
        }
        g_playbacks.push_back(played);
        state.counters["dropped"] = played.late + played.early;
        state.counters["shown"] = double(played.shown);
    }
}

BENCHMARK(BM_Player)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5);
// Slow on a software renderer: fewer runs.
BENCHMARK(BM_PlayerGpuPass)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_FFmpegInProcess)
    ->ArgsProduct({{0, 1}, {kShow, kConvert, kDecode}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK(BM_ConvertPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_CpuConvertPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_SwscalePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Playback1080p60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// Fastest repetition of each benchmark (wall time: decoding is threaded).
// The repetitions of all benchmarks run in random order, so that a burst of
// load on the shared machine weighs on the player and the baseline alike.
class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> fastest, cpu;  // cpu: of the fastest repetition
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                const std::string name = r.run_name.function_name + "/" + r.run_name.args;
                const double t = r.GetAdjustedRealTime();
                if (!fastest.count(name) || t < fastest[name]) {
                    fastest[name] = t;
                    cpu[name] = r.GetAdjustedCPUTime();
                }
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Largest channel difference between the two last pictures (-1: none to compare).
int largestDifference(const Outcome& a, const Outcome& b, int height) {
    if (a.lastRgba.empty() || a.lastRgba.size() != b.lastRgba.size())
        return -1;
    // A conversion target holds its rows in the renderer's order: the
    // read-back gives them bottom row first.
    int worst = 0;
    const size_t row = a.lastRgba.size() / size_t(height);
    for (size_t i = 0; i < a.lastRgba.size(); ++i)
        if (i % 4 != 3) {
            const size_t y = i / row, at = a.bottomUp ? (size_t(height) - 1 - y) * row + i % row : i;
            worst = std::max(worst, std::abs(int(a.lastRgba[at]) - int(b.lastRgba[i])));
        }
    return worst;
}

// Largest channel difference between the two scenes (-1: none to compare).
int sceneDifference(const brntest::Image& a, const brntest::Image& b) {
    if (a.rgba.empty() || a.width != b.width || a.height != b.height)
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3)
            worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (const Clip& c : kClips)
        clipPath(c);
    Reporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    std::printf("\nBaseline: the same clip decoded in-process by libavcodec (frame+slice threads, one per core), each "
                "picture converted to RGBA by libswscale (its SIMD path, with the stream's range and matrix), "
                "uploaded with glTexSubImage2D and drawn as one textured quad into the same scene.\n");
    std::printf("This renderer: %s; the player converts its pictures %s.\n",
                harness().Ok() ? g_subSys->GetAdapterInfo().c_str() : "none",
                g_playerConverts ? "to RGBA on the decoder thread" : "in a GPU pass from I420 planes");
    for (int i = 0; i < 2; ++i) {
        const Clip& c = kClips[i];
        const std::string arg = std::to_string(i);
        const double player = reporter.fastest["BM_Player/" + arg + "/1"],
                     base = reporter.fastest["BM_FFmpegInProcess/" + arg + "/" + std::to_string(kShow)];
        if (player > 0 && base > 0) {
            const Outcome& p = g_player[c.name];
            const Outcome& b = g_baseline[c.name];
            std::printf("%dx%d: player decode+convert+draw / FFmpeg decode+swscale+upload+draw, pictures per second "
                        "(goal: at least 0.8): %.2f  [%d / %d pictures, last picture differs by at most %d, "
                        "scenes by at most %d]\n",
                        c.width, c.height, base / player, p.pictures, b.pictures, largestDifference(p, b, c.height),
                        sceneDifference(p.scene, b.scene));
        }
        const double gpuPass = reporter.fastest["BM_PlayerGpuPass/" + arg];
        if (gpuPass > 0 && base > 0 && g_playerConverts) {
            const Outcome& p = g_playerGpuPass[c.name];
            const Outcome& b = g_baseline[c.name];
            std::printf("%dx%d: the same with the GPU pass on this renderer (the player's way on a hardware one): "
                        "%.2f  [last picture differs by at most %d, scenes by at most %d]\n",
                        c.width, c.height, base / gpuPass, largestDifference(p, b, c.height),
                        sceneDifference(p.scene, b.scene));
        }
        const double queued = reporter.fastest["BM_Player/" + arg + "/0"],
                     converted = reporter.fastest["BM_FFmpegInProcess/" + arg + "/" + std::to_string(kConvert)],
                     decoded = reporter.fastest["BM_FFmpegInProcess/" + arg + "/" + std::to_string(kDecode)];
        if (queued > 0 && converted > 0 && g_playerConverts) {
            const Outcome& p = g_playerQueued[c.name];
            const Outcome& b = g_baselineConverted[c.name];
            std::printf("%dx%d: player decode+convert to RGBA (pictures queued) / FFmpeg decode+swscale to RGBA, "
                        "pictures per second: %.2f  [%d / %d pictures, last picture differs by at most %d]\n",
                        c.width, c.height, converted / queued, p.pictures, b.pictures,
                        largestDifference(p, b, c.height));
        }
        if (queued > 0 && decoded > 0 && !g_playerConverts)
            std::printf("%dx%d: decoding alone, player (pictures queued as I420) / FFmpeg (frames decoded), pictures "
                        "per second: %.2f\n",
                        c.width, c.height, decoded / queued);
        const MainThreadTime& spent = g_mainThread[c.name];
        if (spent.pictures > 0)
            std::printf("%dx%d: the player's main thread per picture (mean of all runs): %.2f ms in video_display "
                        "(the picture's upload or conversion pass and the frame draw), %.2f ms waiting for the "
                        "decoder\n",
                        c.width, c.height, spent.displayMs / double(spent.pictures),
                        spent.waitMs / double(spent.pictures));
    }
    for (int i = 0; i < 2; ++i) {
        const Clip& c = kClips[i];
        const std::string arg = std::to_string(i);
        const std::string gpu = "BM_ConvertPicture/" + arg, cpu = "BM_CpuConvertPicture/" + arg,
                          sws = "BM_SwscalePicture/" + arg;
        if (reporter.fastest[gpu] <= 0 || reporter.fastest[cpu] <= 0 || reporter.fastest[sws] <= 0)
            continue;
        Outcome a, b, s;
        a.lastRgba = g_gpuPicture[c.name];
        a.bottomUp = true;
        b.lastRgba = g_cpuPicture[c.name];
        s.lastRgba = g_swsPicture[c.name];
        std::printf("%dx%d: one picture's conversion: the player's GPU pass (this renderer) %.2f ms wall, %.2f ms CPU "
                    "of all threads; the player's CPU conversion (one thread) %.2f ms; libswscale (one thread) "
                    "%.2f ms  [GPU pass and CPU conversion differ from libswscale by at most %d and %d, from each "
                    "other by at most %d]\n",
                    c.width, c.height, reporter.fastest[gpu], reporter.cpu[gpu], reporter.cpu[cpu], reporter.cpu[sws],
                    largestDifference(a, s, c.height), largestDifference(b, s, c.height),
                    largestDifference(a, b, c.height));
    }
    if (!g_playbacks.empty()) {
        std::printf("1920x1080 at 60 pictures a second played as a cut scene by the player's cut-scene step "
                    "(TMovie::OneFrame), %zu times; pictures dropped by the scheduler + after decoding / shown "
                    "(goal: 0 dropped):",
                    g_playbacks.size());
        for (const Playback& p : g_playbacks)
            std::printf(" %d+%d/%llu", p.late, p.early, static_cast<unsigned long long>(p.shown));
        std::printf("\n");
    }
    // The GPU's work shares the cores with whatever else runs.
    double load[3];
    if (getloadavg(load, 3) == 3)
        std::printf("Load average at the end: %.2f %.2f %.2f on %u cores\n", load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
    return 0;
}
