/*
 * Picks a decoder for a sound in memory by its first bytes, decodes WAVE itself, and reduces a
 * whole sound to the data of a waveform picture. Open walks the WAVE chunks once and leaves data
 * at the first sample, with position at 0. FillBuffer and Seek then move position, a byte offset
 * counted in the stored sample width, while the samples handed out are 16-bit. The waveform code
 * drives the same path: TestOpen, then FillBuffer until nothing more comes.
 */
#include "audio/audiodatasource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/almixer.h"
#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "base/wxthread.h"
#include "files/composedfileManager.h"

// Made on the first call, which the language guards against racing threads, and never destroyed,
// so it can still be locked while other statics are torn down at exit.
wxCriticalSection& avcodec_open_lock() {
    static wxCriticalSection* lock = new wxCriticalSection();
    return *lock;
}

namespace soundengine {

namespace {

bool startsWith(const char* data, unsigned long length, unsigned long at, const char* text) {
    const size_t n = std::strlen(text);
    return data && length >= at + n && std::memcmp(data + at, text, n) == 0;
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void logError(const wchar_t* message) { BRN_LOG(0, message); }

}  // namespace

int getFormatFromChannelCount(unsigned channels, int width) {
    switch (channels) {
    case 1: return width == 4 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_MONO16;
    case 2: return width == 4 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
    case 4: return alGetEnumValue("AL_FORMAT_QUAD16");
    case 6: return alGetEnumValue("AL_FORMAT_51CHN16");
    case 7: return alGetEnumValue("AL_FORMAT_61CHN16");
    case 8: return alGetEnumValue("AL_FORMAT_71CHN16");
    default: return -1;
    }
}

// Opus has to be tested before plain Ogg, as both begin with "OggS". The first Ogg page has a
// 27-byte header and one segment length, so its payload starts at byte 28, where Opus has
// "OpusHead". Null data matches no signature and goes to FFmpeg. A source whose Open fails is
// destroyed here.
AudioDataSource* AudioDataSource::TestOpen(char* data, unsigned long length) {
    std::unique_ptr<AudioDataSource> source;
    if (startsWith(data, length, 0, "RIFF"))
        source = std::make_unique<AudioDataSourceWave>();
    else if (startsWith(data, length, 0, "OggS") && length > 28 && data[28] == 'O')
        source = std::make_unique<AudioDataSourceOggOpus>();
    else if (startsWith(data, length, 0, "OggS"))
        source = std::make_unique<AudioDataSourceOggVorbis>();
    else
        source = std::make_unique<AudioDataSourceFFMPEG>();
    if (!source->Open(data, length))
        return nullptr;
    return source.release();
}

// ---- WAVE ----

bool AudioDataSourceWave::Open(char* bytes, unsigned long length) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes);
    if (!bytes || length < 30) {
        logError(L"Error: wave file too short");
        return false;
    }
    if (!startsWith(bytes, length, 0, "RIFF")) {
        logError(L"Error: not a RIFF file\n");
        return false;
    }
    if (!startsWith(bytes, length, 8, "WAVE")) {
        logError(L"Error: RIFF file but not a wave file\n");
        return false;
    }
    bool haveFormat = false, haveData = false;
    unsigned tag = 0, bits = 0;
    uint64_t pos = 12;
    // A data chunk ahead of the format chunk is passed over, since its layout is not known yet.
    // The 64-bit pos cannot wrap on a 32-bit chunk size, so a huge size just ends the loop.
    while (!haveData && pos + 8 <= length) {
        const uint64_t size = le32(d + pos + 4);
        const uint64_t body = pos + 8;
        if (!haveFormat && std::memcmp(d + pos, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > length) {
                logError(L"Error: wave format chunk too short");
                return false;
            }
            tag = le16(d + body);
            channels = le16(d + body + 2);
            frequency = static_cast<int>(std::min<uint32_t>(le32(d + body + 4), 0x7fffffff));
            bits = le16(d + body + 14);
            // The extensible form names its sample format in a sub-format GUID
            // whose first word is the plain tag; float data must not be read
            // as integers.
            static const unsigned char kBaseGuid[12] = {0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
            if (tag == 0xFFFE && size >= 40 && body + 40 <= length && le16(d + body + 26) == 0 &&
                std::memcmp(d + body + 28, kBaseGuid, sizeof kBaseGuid) == 0)
                tag = le16(d + body + 24);
            haveFormat = true;
        } else if (haveFormat && std::memcmp(d + pos, "data", 4) == 0) {
            // A size beyond the file is cut to the bytes present.
            dataLength = std::min<uint64_t>(size, length - body);
            data = bytes + body;
            position = 0;
            haveData = true;
        }
        pos = body + size;
    }
    if (!haveFormat || !haveData) {
        logError(L"Error: wave file without format or data chunk");
        return false;
    }
    // Whole bytes per sample: 16 bits give 2, 24 give 3. Zero channels, rate or width are refused
    // because GetOffset and GetDuration divide by them.
    sampleWidth = static_cast<int>(bits / 8);
    isFloat = tag == 3;
    if (channels == 0 || frequency == 0 || frequency > kMaxSampleRate || sampleWidth == 0 || sampleWidth > 4 ||
        (isFloat && sampleWidth != 4)) {
        BRN_LOG(0, L"Error: unsupported wave format (%d channels, %d Hz, %d bits)", channels, frequency,
                static_cast<int>(bits));
        return false;
    }
    format = getFormatFromChannelCount(static_cast<unsigned>(channels), sampleWidth);
    return true;
}

// Converts as many whole samples as both sides allow, two bytes out for every sampleWidth bytes
// in. With 10 bytes of 24-bit data left and ample room, 3 samples give 6 bytes, position moves by
// 9, and the leftover byte makes the next call return 0.
int AudioDataSourceWave::FillBuffer(char* destination, unsigned long length) {
    if (!data || !destination || sampleWidth < 1 || sampleWidth > 4)
        return 0;
    const uint64_t remaining = dataLength - static_cast<uint64_t>(std::clamp<int64_t>(position, 0, dataLength));
    const uint64_t samplesLeft = remaining / static_cast<uint64_t>(sampleWidth);
    const uint64_t limit = std::min<uint64_t>(length, 0x7ffffffe);
    const uint64_t bytes = std::min<uint64_t>(limit, 2 * samplesLeft) & ~uint64_t(1);
    const uint64_t samples = bytes / 2;
    const auto* src = reinterpret_cast<const unsigned char*>(data + position);
    auto* out = reinterpret_cast<unsigned char*>(destination);
    auto put = [out](uint64_t i, int16_t v) {
        out[2 * i] = static_cast<unsigned char>(v & 0xff);
        out[2 * i + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
    };
    for (uint64_t i = 0; i < samples; ++i) {
        const unsigned char* s = src + i * static_cast<uint64_t>(sampleWidth);
        switch (sampleWidth) {
        // 8-bit WAVE is unsigned with silence at 0x80. Flipping the top bit turns 0x80 into 0,
        // 0xFF into 127 * 256 = 32512 and 0 into -32768.
        case 1: put(i, static_cast<int16_t>(static_cast<int8_t>(s[0] ^ 0x80) * 256)); break;
        case 2: out[2 * i] = s[0], out[2 * i + 1] = s[1]; break;
        case 3: out[2 * i] = s[1], out[2 * i + 1] = s[2]; break;
        default:
            if (isFloat) {
                float f;
                std::memcpy(&f, s, 4);
                // Casting NaN or an out-of-range float to int16_t is undefined, so NaN becomes
                // silence and loud samples are clipped: 1.0 gives 32767, -1.5 gives -32768.
                const float scaled = std::isnan(f) ? 0.0f : std::clamp(f * 32767.0f, -32768.0f, 32767.0f);
                put(i, static_cast<int16_t>(scaled));
            } else {
                out[2 * i] = s[2], out[2 * i + 1] = s[3];
            }
            break;
        }
    }
    position += static_cast<int64_t>(samples) * sampleWidth;
    return static_cast<int>(bytes);
}

// Time is rounded down to whole frames before it is scaled to bytes, so the target never falls
// between channels or inside a sample. At 44100 Hz in 16-bit stereo, 1500 ms is 66150 frames, or
// byte 264600. Negative times go to the start, times past the end to dataLength.
int AudioDataSourceWave::Seek(int milliseconds) {
    if (!data)
        return 0;
    const int64_t target = static_cast<int64_t>(channels) * sampleWidth *
                           ((static_cast<int64_t>(std::max(milliseconds, 0)) * frequency) / 1000);
    position = std::min<int64_t>(target, static_cast<int64_t>(dataLength));
    return 0;
}

// The reverse of Seek: byte 264600 of 44100 Hz 16-bit stereo becomes 6000, 3000 and then 1500 ms
// as the divisions proceed.
int AudioDataSourceWave::GetOffset() {
    if (!data)
        return 0;
    return static_cast<int>(((position * 1000) / frequency) / channels / sampleWidth);
}

int AudioDataSourceWave::GetDuration() {
    if (!data)
        return 0;
    return static_cast<int>(((static_cast<int64_t>(dataLength) * 1000) / frequency) / channels / sampleWidth);
}

std::string AudioDataSourceWave::GetInfo() {
    if (!data)
        return std::string();
    const float seconds = static_cast<float>(GetDuration()) / 1000.0f;
    const int kbps = seconds > 0.0f ? static_cast<int>(static_cast<float>(dataLength) / seconds / 1000.0f * 8.0f) : 0;
    char text[160];
    std::snprintf(text, sizeof text, "WAV %d-Bit %s %dHz Channels:%d %.2fs %dkb/s", sampleWidth * 8,
                  isFloat ? "Float" : "Signed", frequency, channels, static_cast<double>(seconds), kbps);
    return text;
}

// ---- waveform overview ----

bool OpenOrCreatePeaks(const wxFileName& name, std::vector<short>& peaks, std::vector<short>& levels, int& frequency,
                       int& channels, int& duration) {
    wxFileName normal(name);
    normal.NormalizePath();
    if (wxFileName(normal.GetFullPath() + wxString(".pk")).FileExists())
        return false;
    // Declared before source and so destroyed after it, because the decoder reads these bytes in
    // place.
    TMemoryFile file;
    if (!TComposedFileManager::GetMemoryFile(file, normal) || file.GetSize() <= 0)
        return false;
    std::unique_ptr<AudioDataSource> source(AudioDataSource::TestOpen(reinterpret_cast<char*>(file.GetBuffer()),
                                                                      static_cast<unsigned long>(file.GetSize())));
    if (!source)
        return false;
    frequency = source->frequency;
    channels = source->channels;
    duration = source->GetDuration();
    const int stride = source->channels == 2 ? 2 : 1;
    std::vector<short> chunk(4098);
    int got;
    while ((got = source->FillBuffer(reinterpret_cast<char*>(chunk.data()), 8196)) > 0) {
        // got counts bytes, so a piece shorter than 128 samples adds nothing.
        if (got < 256)
            continue;
        const int count = got / 2;
        int r = count;
        // A stereo block spans 128 samples, of which the stride of 2 takes the left channel. A
        // full piece of 4098 samples gives 32 blocks: r falls to 130 in 31 steps and the loop
        // ends, leaving 2 samples out.
        for (int start = 0;; start += 64 * stride) {
            int largest = 0, smallest = 0;
            int64_t squares = 0;
            for (int k = 0; k < 64; ++k) {
                const int idx = start + k * stride;
                if (idx >= count)
                    break;
                const int v = chunk[static_cast<size_t>(idx)];
                largest = std::max(largest, v);
                smallest = std::min(smallest, v);
                squares += static_cast<int64_t>(v) * v;
            }
            // The square root lifts quiet sounds: a peak of 8192 is stored as 16383. Both extremes
            // start at 0, so each block gives one value at or above zero and one at or below it;
            // -32768 comes out as -32767, within short.
            peaks.push_back(static_cast<short>(std::sqrt(static_cast<float>(largest) / 32767.0f) * 32767.0f));
            peaks.push_back(
                static_cast<short>(-static_cast<int>(std::sqrt(static_cast<float>(-smallest) / 32767.0f) * 32767.0f)));
            // The inner root is the block's RMS and the outer one compresses it again: a steady
            // 10000 is stored as 100.
            levels.push_back(static_cast<short>(std::sqrt(std::sqrt(static_cast<double>(squares / 64)))));
            if (r <= 255)
                break;
            r -= 128;
        }
    }
    return true;
}

}  // namespace soundengine
