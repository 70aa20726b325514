// Decoding and uploading a 1280x720 clip through the video player's reading
// path (read thread, decoder thread, picture queue, I420 upload and drawing
// on the GPU), pictures taken as soon as they are ready instead of at their
// time, against `ffmpeg -f null` decoding the same clip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "media/video.h"
#include "media/videostate.h"
#include "ratioreporter.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

namespace {

constexpr int kFrames = 100;

const std::string& clipPath() {
    static brntest::TempDir dir("brnvideobench");
    static const std::string path = dir / "hd.mkv";
    static bool made = std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v " +
                                    std::to_string(kFrames) + " -c:v libx264 -pix_fmt yuv420p " + path +
                                    " >/dev/null 2>&1").c_str()) == 0;
    (void)made;
    return path;
}

// Every picture of the clip decoded, uploaded and drawn; the pictures shown.
int playFlat(brntest::GraphicsHarness& h) {
    VideoState* is = new VideoState;
    is->in_scene = true;
    int shown = 0;
    if (stream_open(is, clipPath().c_str())) {
        for (;;) {
            VideoEvent e;
            while (pop_event(is, e))
                if (e.type == kEventAllocate)
                    alloc_picture(is);
            if (frame_queue_nb_remaining(&is->pictq) > 0) {
                Frame* vp = frame_queue_peek(&is->pictq);
                h.G().BeforeDrawScene(true, 0);
                video_display(is, vp);
                h.G().AfterDrawScene(true, true);
                frame_queue_next(&is->pictq);
                ++shown;
            } else if (is->viddec.finished == is->videoq.serial) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
    }
    stream_close(is);
    h.G().ReleaseAVIFrameTexture(is->frame_texture);
    delete is;
    return shown;
}

void BM_PlayerDecodeUpload(benchmark::State& state) {
    brntest::GraphicsHarness h(wxSize(640, 360), wxSize(640, 360));
    if (!h.Ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    int shown = 0;
    for (auto _ : state)
        shown = playFlat(h);
    state.counters["pictures"] = shown;
    state.counters["fps"] = benchmark::Counter(double(shown) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FfmpegNull(benchmark::State& state) {
    const std::string command = "ffmpeg -nostdin -v error -i " + clipPath() + " -f null - >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PlayerDecodeUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FfmpegNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    clipPath();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Frames per second of the player / of ffmpeg = ffmpeg's time / the player's.
    const double r = reporter.Ratio("BM_FfmpegNull/iterations:5/real_time", "BM_PlayerDecodeUpload/iterations:5/real_time");
    std::printf("\n1280x720 pictures per second, player decode+upload / ffmpeg -f null (goal: at least 0.8): %.2f\n", r);
    benchmark::Shutdown();
    return 0;
}
