// links: brn_media
// The video reading path on corrupted clips: the bytes are a movie file that
// the player opens, demuxes, decodes and schedules for a few in-scene frames
// (nothing is drawn without a screen). Errors are fine; crashes are not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "base/wxlog.h"
#include "media/video.h"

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
        for (int i = 0; i < 40 && movie.NowaitDraw(-1, -1, -2, -2); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        movie.Seek(0.1f);
        movie.NowaitDraw(-1, -1, -2, -2);
    }
    movie.Finish();
    return 0;
}
