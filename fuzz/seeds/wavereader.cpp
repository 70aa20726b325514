// Wave files in each sample format the reader takes.

#include "seeds.h"
#include "wavebytes.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    seeds.Add("s16-mono", BrnSeedWave(1, 16, 1, 22050, 800));
    seeds.Add("s16-stereo", BrnSeedWave(1, 16, 2, 44100, 600));
    seeds.Add("u8-mono", BrnSeedWave(1, 8, 1, 11025, 700));
    seeds.Add("f32-stereo", BrnSeedWave(3, 32, 2, 48000, 500));
    seeds.Add("f32-extensible", BrnSeedWave(3, 32, 2, 44100, 500, true));
}
