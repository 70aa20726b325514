// links: brn_audio
// The WAVE reader on arbitrary bytes: the chunk walk, the format checks, and
// decoding, seeking and describing whatever opens.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/audiodatasource.h"
#include "base/wxlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    // The reader keeps pointers into the bytes, so they live in a copy of
    // exactly their size: any read past the end is caught.
    std::vector<char> bytes(data, data + size);
    soundengine::AudioDataSourceWave wave;
    if (!wave.Open(bytes.data(), bytes.size()))
        return 0;
    if (wave.channels <= 0 || wave.frequency <= 0 || wave.sampleWidth <= 0)
        std::abort();
    std::vector<char> out(1021);
    for (int got; (got = wave.FillBuffer(out.data(), out.size())) > 0;) {
        if (got > static_cast<int>(out.size()))
            std::abort();
    }
    wave.Seek(wave.GetDuration() / 2);
    wave.FillBuffer(out.data(), out.size());
    wave.Seek(-1);
    (void)wave.GetOffset();
    (void)wave.GetInfo();
    return 0;
}
