// links: brn_media
// The video reading path on corrupted clips: the bytes are a movie file that
// the player opens, demuxes, decodes and schedules for a few in-scene frames
// (nothing is drawn without a screen). Errors are fine; crashes are not.
// Each run ends after two pictures were shown (the seed clips have three,
// 20 ms apart), or a few milliseconds without one: the clip plays on the
// wall clock, so waiting for more only makes a run slower.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "base/wxlog.h"
#include "media/video.h"
#include "media/videostate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    av_log_set_level(AV_LOG_QUIET);
    static const std::string path = "/tmp/brn_fuzz_video_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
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
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        movie.Seek(0.1f);
        movie.NowaitDraw(-1, -1, -2, -2);
    }
    movie.Finish();
    return 0;
}
