// Short encoded sounds for each decoder: a wave encoded by the ffmpeg
// command into Ogg Vorbis (first byte 0), Ogg Opus (1), FLAC and MP3 for the
// general decoder (2), and all of them for the format detection (3).

#include <cstdlib>
#include <fstream>
#include <string>

#include "seeds.h"
#include "wavebytes.h"

namespace {

// The scratch folder is the seed maker's own, so its path is safe to quote.
std::string encoded(const TFuzzSeeds& seeds, const std::string& options, const std::string& name) {
    const std::string in = seeds.Scratch() + "/in.wav";
    const std::string out = seeds.Scratch() + "/" + name;
    const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + in + "' " + options + " '" + out + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return TFuzzSeeds::ReadFile(out);
}

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string wave = BrnSeedWave(1, 16, 2, 48000, 4800);
    std::ofstream(seeds.Scratch() + "/in.wav", std::ios::binary) << wave;
    seeds.Add("wave", std::string(1, '\3') + wave);
    seeds.Add("wave-float-extensible", std::string(1, '\3') + BrnSeedWave(3, 32, 2, 44100, 600, true));
    const struct {
        const char* options;
        const char* name;
        char decoder;
    } kinds[] = {{"-c:a libvorbis -q:a 0", "vorbis.ogg", 0},
                 {"-c:a libopus -b:a 32k", "opus.opus", 1},
                 {"-c:a flac", "sound.flac", 2},
                 {"-c:a libmp3lame -b:a 64k", "sound.mp3", 2}};
    for (const auto& k : kinds) {
        const std::string bytes = encoded(seeds, k.options, k.name);
        if (bytes.empty())
            continue;
        seeds.Add(std::string(k.name) + "-own", std::string(1, k.decoder) + bytes);
        seeds.Add(std::string(k.name) + "-detected", std::string(1, '\3') + bytes);
    }
}
