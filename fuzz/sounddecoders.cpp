// links: brn_audio
// The Ogg Vorbis, Ogg Opus and FFmpeg decoders on arbitrary bytes. The first
// byte picks the decoder, so that each is reached without the fuzzer having
// to find its signature first; the rest is the sound.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "audio/audiodatasource.h"
#include "base/wxlog.h"

using namespace soundengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    wxLog::loglevel = -1;
    av_log_set_level(AV_LOG_QUIET);
    std::vector<char> bytes(data + 1, data + size);
    std::unique_ptr<AudioDataSource> source;
    switch (data[0] % 4) {
    case 0: source = std::make_unique<AudioDataSourceOggVorbis>(); break;
    case 1: source = std::make_unique<AudioDataSourceOggOpus>(); break;
    case 2: source = std::make_unique<AudioDataSourceFFMPEG>(); break;
    default: source.reset(AudioDataSource::TestOpen(bytes.data(), bytes.size())); break;
    }
    if (!source || (data[0] % 4 != 3 && !source->Open(bytes.data(), bytes.size())))
        return 0;
    std::vector<char> out(4099);
    // Bounded: a stream may decode to much more than its size.
    for (int i = 0; i < 64; ++i) {
        const int got = source->FillBuffer(out.data(), out.size());
        if (got > static_cast<int>(out.size()))
            std::abort();
        if (got == 0)
            break;
    }
    source->Seek(source->GetDuration() / 3);
    source->FillBuffer(out.data(), out.size());
    (void)source->GetOffset();
    (void)source->GetInfo();
    return 0;
}
