// links: brn_media
// The video reading path on corrupted clips: the bytes are a movie file that
// the player opens, demuxes, decodes and schedules for a few in-scene frames
// (nothing is drawn without a screen). Errors are fine; crashes are not.
// Each run ends after two pictures were shown (the seed clips have three,
// 1 ms apart), or a few milliseconds without one: the clip plays on the
// wall clock, so waiting for more only makes a run slower. The decoders run
// on one thread each, as a clip of 16x16 pictures needs no more; starting
// and joining one per core took most of a run. The sound goes to SDL's
// dummy device unless another is asked for: without a sound card the sound
// feed would never run, and SDL's ALSA backend keeps a thread looking for
// cards whose allocations make every run look like a leak to check.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "base/wxlog.h"
#include "fuzzscratch.h"
#include "media/video.h"
#include "media/videostate.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    av_log_set_level(AV_LOG_QUIET);
    set_video_decode_threads(1);
    static const std::string path = brnFuzzScratchPath("video", "");
    if (!brnFuzzWriteFile(path, data, size))
        return 0;
    TMovie movie;
    movie.Initialize(true);
    if (movie.PlayCutScene(wxFileName(wxString(path.c_str())), nullptr, nullptr, wxPoint(-1, -1), L"", L"", false,
                           wxPoint(64, 48), false, false, nullptr, 0, TBrnObjRef())) {
        // A bounded number of steps: a hostile file may claim any frame duration.
        auto shown = [&movie] {
            std::lock_guard<std::mutex> lock(movie.state->vidclk.lock);
            return movie.state->vidclk.pts;
        };
        int pictures = 0;
        double last = NAN;
        for (int i = 0; i < 30 && pictures < 2 && movie.NowaitDraw(-1, -1, -2, -2); ++i) {
            const double now = movie.state ? shown() : NAN;
            if (!std::isnan(now) && !(now == last)) {
                ++pictures;
                last = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        movie.Seek(0.001f);
        movie.NowaitDraw(-1, -1, -2, -2);
    }
    movie.Finish();
    return 0;
}
