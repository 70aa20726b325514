// Tiny clips made with Debian's ffmpeg when it is installed: Matroska with
// sound and subtitles, MPEG-TS, and an MP4.
#include <cstdlib>
#include <string>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string dir = seeds.Scratch();
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=32x24:rate=10:duration=0.3 ";
    const struct {
        const char* name;
        std::string args;
    } clips[] = {
        {"av.mkv", "-f lavfi -i sine=d=0.3 -c:v mpeg4 -c:a pcm_s16le "},
        {"video.ts", "-c:v mpeg2video "},
        {"video.mp4", "-c:v mpeg4 "},
    };
    for (const auto& c : clips) {
        const std::string out = dir + "/" + c.name;
        if (std::system((ff + c.args + out + " >/dev/null 2>&1").c_str()) == 0)
            seeds.Add(c.name, TFuzzSeeds::ReadFile(out));
    }
}
