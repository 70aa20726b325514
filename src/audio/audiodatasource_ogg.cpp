// Ogg Vorbis through vorbisfile and Ogg Opus through opusfile, both reading
// the sound in place from memory.
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "audio/almixer.h"
#include "audio/audiodatasource.h"
#include "base/wxlog.h"

namespace soundengine {

namespace {

// Works for any position: the clamp keeps it inside the data, so the unsigned subtraction below
// cannot wrap. With dataLength 1000, position 900, size 1 and count 8192, items becomes 100, 100
// bytes are copied and position ends at 1000; the next call copies nothing and returns 0, which
// vorbisfile takes as the end of the stream.
size_t ogg_fread(void* dst, size_t size, size_t count, void* stream) {
    auto* source = static_cast<AudioDataSource*>(stream);
    if (!source || size == 0)
        return 0;
    const uint64_t pos = static_cast<uint64_t>(std::clamp<int64_t>(source->position, 0, source->dataLength));
    const uint64_t items = std::min<uint64_t>(count, (source->dataLength - pos) / size);
    const uint64_t bytes = items * size;
    std::memcpy(dst, source->data + pos, bytes);
    source->position = static_cast<int64_t>(pos + bytes);
    return bytes;
}

int ogg__fseek64_wrap(void* stream, ogg_int64_t offset, int whence) {
    auto* source = static_cast<AudioDataSource*>(stream);
    if (!source)
        return -1;
    int64_t target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = source->position + offset; break;
    default: target = static_cast<int64_t>(source->dataLength); break;
    }
    // A target outside the sound is pulled to the nearest end and still counts as success, so
    // position stays within 0 to dataLength for the next read.
    source->position = std::clamp<int64_t>(target, 0, static_cast<int64_t>(source->dataLength));
    return 0;
}

// ov_clear calls this when it tears the decoder down. The stream is memory, so there is no handle
// to close.
int ogg_fclose(void*) { return 1; }

// vorbisfile finds the length of the stream by seeking to its end and then asking for the position
// here.
long ogg_ftell(void* stream) { return static_cast<long>(static_cast<AudioDataSource*>(stream)->position); }

// The 16-bit format of a channel count; false (with the message) for counts
// the mixer has no format for.
bool channelFormat(int count, int& format) {
    // Three and five channels are refused, as are zero and negative counts; format is left
    // untouched then.
    if (count == 1 || count == 2 || count == 4 || count == 6 || count == 7 || count == 8) {
        format = getFormatFromChannelCount(static_cast<unsigned>(count), 2);
        return true;
    }
    BRN_LOG(0, L"File contained more channels than we support (%d).\n", count);
    return false;
}

// Rounds down to an even count so that no 16-bit sample is split, and keeps the result within int:
// 4097 gives 4096, and anything above INT_MAX gives 2147483646.
int clampLength(unsigned long length) { return static_cast<int>(std::min<unsigned long>(length, INT_MAX) & ~1ul); }

}  // namespace

// ---- Vorbis ----

AudioDataSourceOggVorbis::~AudioDataSourceOggVorbis() {
    if (vf) {
        ov_clear(vf);
        delete vf;
    }
}

bool AudioDataSourceOggVorbis::Open(char* bytes, unsigned long length) {
    // These fields must be set before ov_open_callbacks, which already reads and seeks through
    // them while it parses the headers.
    data = bytes;
    dataLength = length;
    position = 0;
    sampleWidth = 2;
    auto* state = new OggVorbis_File();
    std::memset(state, 0, sizeof *state);
    const ov_callbacks callbacks = {ogg_fread, ogg__fseek64_wrap, ogg_fclose, ogg_ftell};
    // The stream is read through the callbacks alone: handing the bytes in
    // as already read as well would make vorbisfile see them twice.
    if (!bytes || ov_open_callbacks(this, state, nullptr, 0, callbacks) < 0) {
        delete state;  // vorbisfile has cleared it already
        BRN_LOG(0, L"Ogg/Vorbis failed");
        return false;
    }
    // From here on the destructor owns the decoder, so the failing returns below leave it in vf
    // without freeing it.
    vf = state;
    const vorbis_info* info = ov_info(vf, -1);
    if (!info) {
        BRN_LOG(0, L"Ogg/Vorbis failed");
        return false;
    }
    if (info->rate > kMaxSampleRate) {
        BRN_LOG(0, L"Unsupported sample rate %ld Hz in audio file.", info->rate);
        return false;
    }
    channels = info->channels;
    frequency = static_cast<int>(info->rate);
    // FillBuffer, Seek and GetOffset work from frequency, and the last two divide or multiply by
    // it, so a rate of zero or less makes the open fail.
    return frequency > 0 && channelFormat(channels, format);
}

int AudioDataSourceOggVorbis::FillBuffer(char* destination, unsigned long length) {
    if (!vf || !destination)
        return 0;
    const int total = clampLength(length);
    int written = 0;
    while (written < total) {
        int link = 0;
        // ov_read hands out at most what one decoded packet holds, so filling the destination
        // takes several calls. The arguments 0, 2, 1 ask for little-endian, 16-bit, signed
        // samples. Zero means the end of the stream, and the result is then shorter than asked
        // for.
        const long got = ov_read(vf, destination + written, total - written, 0, 2, 1, &link);
        if (got == 0)
            break;
        if (got < 0)
            return static_cast<int>(got);
        written += static_cast<int>(got);
    }
    return written;
}

int AudioDataSourceOggVorbis::Seek(int milliseconds) {
    // Milliseconds become a sample position: 1500 at 44100 Hz gives 66150. The widening comes
    // before the multiplication, because the product of a long sound would overflow int. Negative
    // times go to the start.
    if (vf)
        ov_pcm_seek(vf, static_cast<ogg_int64_t>(std::max(milliseconds, 0)) * frequency / 1000);
    return 0;
}

int AudioDataSourceOggVorbis::GetOffset() {
    if (!vf || frequency <= 0)
        return 0;
    return static_cast<int>(ov_pcm_tell(vf) * 1000 / frequency);
}

int AudioDataSourceOggVorbis::GetDuration() {
    if (!vf || frequency <= 0)
        return 1;
    // ov_pcm_total reports failure as a negative number, which the max turns into a duration of 0;
    // without a decoder the answer is 1.
    return static_cast<int>(std::max<ogg_int64_t>(ov_pcm_total(vf, 0), 0) * 1000 / frequency);
}

std::string AudioDataSourceOggVorbis::GetInfo() {
    if (!vf)
        return std::string();
    const vorbis_info* info = ov_info(vf, 0);
    if (!info)
        return std::string();
    char text[200];
    int n = std::snprintf(text, sizeof text, "OGG Vorbis V%d %dHz %d Channels %.2fs Bitrate: ", info->version,
                          static_cast<int>(info->rate), info->channels, GetDuration() / 1000.0);
    // snprintf returns the length the full text would have had, or a negative number on failure.
    // Bounding it to 0..199 keeps text + n inside the array and leaves at least one byte for the
    // second write.
    n = std::max(0, std::min(n, static_cast<int>(sizeof text) - 1));
    if (info->bitrate_nominal > 0)
        std::snprintf(text + n, sizeof text - n, "%dkb/s", static_cast<int>(info->bitrate_nominal / 1024));
    else
        std::snprintf(text + n, sizeof text - n, "VBR: %dkb/s-%dkb/s", static_cast<int>(info->bitrate_upper / 1024),
                      static_cast<int>(info->bitrate_lower / 1024));
    return text;
}

// ---- Opus ----

AudioDataSourceOggOpus::~AudioDataSourceOggOpus() {
    if (of)
        op_free(of);
}

bool AudioDataSourceOggOpus::Open(char* bytes, unsigned long length) {
    data = bytes;
    dataLength = length;
    position = 0;
    int error = 0;
    // Opusfile reads straight from the given bytes, so they must stay valid as long as the decoder
    // does; the file callbacks and position are not involved.
    of = bytes ? op_open_memory(reinterpret_cast<const unsigned char*>(bytes), length, &error) : nullptr;
    if (!of) {
        BRN_LOG(0, L"Ogg/Opus failed");
        return false;
    }
    channels = op_channel_count(of, -1);
    // Opusfile decodes at 48000 Hz whatever the rate of the recording was, which is why the
    // methods below use 48 samples per millisecond.
    frequency = 48000;
    sampleWidth = 2;
    return channelFormat(channels, format);
}

int AudioDataSourceOggOpus::FillBuffer(char* destination, unsigned long length) {
    if (!of || !destination || length == 0)
        return 0;
    const int total = clampLength(length);
    int written = 0;
    while (total - written >= 2) {
        int link = 0;
        // op_read takes its room as a number of 16-bit values, not bytes, hence the halving.
        const int got = op_read(of, reinterpret_cast<opus_int16*>(destination + written), (total - written) / 2, &link);
        if (got == 0)
            break;
        if (got < 0) {
            BRN_LOG(0, L"Ogg/Opus decode error: Error %d ()\n", got);
            return got;
        }
        // The result counts samples per channel, so it is scaled by the channels of the link just
        // decoded and by two bytes: 960 stereo samples advance written by 3840.
        written += got * op_channel_count(of, link) * 2;
    }
    return written;
}

int AudioDataSourceOggOpus::Seek(int milliseconds) {
    // 1500 milliseconds become sample 72000; negative times go to the start.
    if (of)
        op_pcm_seek(of, static_cast<ogg_int64_t>(std::max(milliseconds, 0)) * 48);
    return 0;
}

int AudioDataSourceOggOpus::GetOffset() { return of ? static_cast<int>(op_pcm_tell(of) / 48) : 0; }

int AudioDataSourceOggOpus::GetDuration() {
    return of ? static_cast<int>(std::max<ogg_int64_t>(op_pcm_total(of, 0), 0) / 48) : 1;
}

std::string AudioDataSourceOggOpus::GetInfo() {
    if (!of)
        return std::string();
    char text[160];
    std::snprintf(text, sizeof text, "OGG Opus %dHz %d Channels %.2fs Bitrate: %dkb/s", 48000, channels,
                  GetDuration() / 1000.0, static_cast<int>(op_bitrate(of, 0) / 1000));
    return text;
}

}  // namespace soundengine
