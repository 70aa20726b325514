// Tiny clips made with Debian's ffmpeg when it is installed: Matroska with
// sound, MPEG-TS, and an MP4; three 16x16 pictures 1 ms apart, so that a run
// of the target decodes a bounded number of frames and waits little for
// them.
#include <cstdlib>
#include <string>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string dir = seeds.Scratch();
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=16x16:rate=1000:duration=0.003 ";
    const struct {
        const char* name;
        std::string args;
    } clips[] = {
        {"av.mkv", "-f lavfi -i sine=d=0.003 -c:v mpeg4 -c:a pcm_s16le "},
        {"video.ts", "-c:v mpeg4 "},
        {"video.mp4", "-c:v mpeg4 "},
    };
    for (const auto& c : clips) {
        const std::string out = dir + "/" + c.name;
        if (std::system((ff + c.args + out + " >/dev/null 2>&1").c_str()) == 0)
            seeds.Add(c.name, TFuzzSeeds::ReadFile(out));
    }
}
