#include "audio/audiodatasource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/almixer.h"
#include "audiotestutil.h"
#include "base/wxfilename.h"
#include "testutil/fsutil.h"
#include "testutil/capturedlog.h"
#include "testutil/wavefile.h"

using namespace brntest;
using soundengine::AudioDataSource;

namespace {

void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

struct WaveFormat {
    unsigned tag = 1, channels = 1, rate = 48000, bits = 16;
    uint32_t fmtSize = 16;
    int64_t dataSize = -1;  // -1: the payload's size
    bool dataBeforeFmt = false;
};

std::string makeWave(const std::string& payload, const WaveFormat& w = {}) {
    std::string fmt = "fmt ";
    put32(fmt, w.fmtSize);
    std::string body;
    put16(body, w.tag);
    put16(body, w.channels);
    put32(body, w.rate);
    put32(body, w.rate * w.channels * (w.bits / 8));
    put16(body, w.channels * (w.bits / 8));
    put16(body, w.bits);
    fmt += body.substr(0, std::min<size_t>(body.size(), w.fmtSize));
    std::string data = "data";
    put32(data, w.dataSize < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(w.dataSize));
    data += payload;
    std::string chunks = std::string("LIST") + std::string("\x04\0\0\0abcd", 8);
    chunks += w.dataBeforeFmt ? data + fmt : fmt + data;
    std::string riff = "RIFF";
    put32(riff, static_cast<uint32_t>(4 + chunks.size()));
    return riff + "WAVE" + chunks;
}

std::string s16Bytes(const std::vector<int16_t>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

std::unique_ptr<AudioDataSource> open(std::string& bytes) {
    return std::unique_ptr<AudioDataSource>(AudioDataSource::TestOpen(bytes.data(), bytes.size()));
}

// Everything the source gives, as 16-bit samples; stops at an error.
std::vector<int16_t> decodeAll(AudioDataSource& source, unsigned long chunk = 4096) {
    std::vector<int16_t> out;
    std::vector<char> buf(chunk);
    for (int got; (got = source.FillBuffer(buf.data(), chunk)) > 0;) {
        const auto* p = reinterpret_cast<const int16_t*>(buf.data());
        out.insert(out.end(), p, p + got / 2);
    }
    return out;
}

std::vector<float> toFloat(const std::vector<int16_t>& in, int first, int stride) {
    std::vector<float> out;
    for (size_t i = static_cast<size_t>(first); i < in.size(); i += static_cast<size_t>(stride))
        out.push_back(in[i] / 32768.0f);
    return out;
}

TEST(WaveReader, DecodesSixteenBitStereoWithDurationSeekAndInfo) {
    std::vector<int16_t> samples(22050 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7);
    std::string file = makeWave(s16Bytes(samples), {1, 2, 22050, 16});
    auto source = open(file);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(dynamic_cast<soundengine::AudioDataSourceWave*>(source.get()), nullptr);
    EXPECT_EQ(source->channels, 2);
    EXPECT_EQ(source->frequency, 22050);
    EXPECT_EQ(source->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(source->GetDuration(), 1000);
    EXPECT_EQ(source->GetInfo(), "WAV 16-Bit Signed 22050Hz Channels:2 1.00s 705kb/s");
    EXPECT_EQ(decodeAll(*source, 1000), samples);

    source->Seek(500);
    EXPECT_EQ(source->GetOffset(), 500);
    int16_t next[2];
    ASSERT_EQ(source->FillBuffer(reinterpret_cast<char*>(next), 4), 4);
    EXPECT_EQ(next[0], samples[2 * 11025]);
    source->Seek(-5);
    EXPECT_EQ(source->GetOffset(), 0);
    source->Seek(5000);  // past the end: nothing more, no negative count
    EXPECT_EQ(source->FillBuffer(reinterpret_cast<char*>(next), 4), 0);
}

TEST(WaveReader, SampleWidthsBecomeSixteenBit) {
    auto floatBytes = [](std::initializer_list<float> values) {
        std::string s;
        for (float v : values)
            s.append(reinterpret_cast<const char*>(&v), 4);
        return s;
    };
    struct Case {
        const char* what;
        unsigned tag, bits;
        std::string payload;
        std::vector<int16_t> expected;
    } cases[] = {
        {"8-bit", 1, 8, std::string("\x80\x00\xff\x01", 4), {0, -32768, 32512, -32512}},
        {"24-bit", 1, 24, std::string("\x11\x22\x33\xff\xff\xff", 6), {0x3322, -1}},
        {"32-bit", 1, 32, std::string("\x11\x22\x33\x44\x00\x00\x00\x80", 8), {0x4433, -32768}},
        {"float", 3, 32, floatBytes({1.0f, -1.0f, 2.0f, 0.5f, -3.0f}), {32767, -32767, 32767, 16383, -32768}},
    };
    for (const Case& c : cases) {
        std::string file = makeWave(c.payload, {c.tag, 1, 8000, c.bits});
        auto source = open(file);
        ASSERT_NE(source, nullptr) << c.what;
        EXPECT_EQ(decodeAll(*source), c.expected) << c.what;
    }
    std::string file = makeWave(floatBytes({0.0f, 0.0f}), {3, 2, 8000, 32});
    EXPECT_EQ(open(file)->GetInfo(), "WAV 32-Bit Float 8000Hz Channels:2 0.00s 0kb/s");
}

TEST(WaveReader, ExtensibleFilesDecodeByTheirSubFormat) {
    std::string floats;
    for (float v : {0.5f, -0.25f, 1.0f, -1.0f})
        floats.append(reinterpret_cast<const char*>(&v), 4);
    struct Case {
        const char* what;
        unsigned subFormat, channels, bits;
        std::string payload;
        std::vector<int16_t> expected;
        const char* info;
    } cases[] = {
        {"float", 3, 2, 32, floats, {16383, -8191, 32767, -32767}, "WAV 32-Bit Float 8000Hz Channels:2"},
        {"16-bit", 1, 2, 16, s16Bytes({100, -200, 300, -400}), {100, -200, 300, -400}, "WAV 16-Bit Signed"},
        {"24-bit", 1, 1, 24, std::string("\x11\x22\x33\xff\xff\xff", 6), {0x3322, -1}, "WAV 24-Bit Signed"},
    };
    for (const Case& c : cases) {
        std::string file = waveFile(c.subFormat, c.channels, 8000, c.bits, c.payload, true);
        auto source = open(file);
        ASSERT_NE(source, nullptr) << c.what;
        EXPECT_EQ(source->GetInfo().rfind(c.info, 0), 0u) << c.what << ": " << source->GetInfo();
        EXPECT_EQ(decodeAll(*source), c.expected) << c.what;
    }
}

TEST(WaveReader, DataClaimingMoreThanTheFileHoldsIsCutToWhatIsThere) {
    std::string file = makeWave(s16Bytes({1, 2, 3, 4}), {1, 1, 8000, 16, 16, 1 << 30});
    auto source = open(file);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->dataLength, 8u);
    EXPECT_EQ(decodeAll(*source), (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST(WaveReader, BrokenFilesAreRefusedWithAMessage) {
    const std::string pcm = s16Bytes(std::vector<int16_t>(64, 5));
    std::string huge = makeWave(pcm);
    huge.replace(16, 4, std::string("\xf0\xff\xff\xff", 4));  // the LIST chunk runs far past the end
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"too short", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "too short"},
        {"not wave", std::string("RIFF\x40\0\0\0AVI ") + std::string(40, 'x'), "RIFF file but not a wave file"},
        {"no channels", makeWave(pcm, {1, 0, 8000, 16}), "unsupported wave format"},
        {"no rate", makeWave(pcm, {1, 1, 0, 16}), "unsupported wave format"},
        {"rate past any sound", makeWave(pcm, {3, 6, 536892348, 32}), "unsupported wave format"},
        {"no width", makeWave(pcm, {1, 1, 8000, 4}), "unsupported wave format"},
        {"64-bit float", makeWave(pcm, {3, 1, 8000, 64}), "unsupported wave format"},
        {"short format chunk", makeWave(pcm, {1, 1, 8000, 16, 12}), "format chunk too short"},
        {"data before format", makeWave(pcm, {1, 1, 8000, 16, 16, -1, true}), "without format or data"},
        {"chunk past the end", huge, "without format or data"},
        {"truncated format chunk", makeWave(pcm).substr(0, 40), "format chunk too short"},
        {"no data chunk", makeWave(pcm).substr(0, 48), "without format or data"},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        std::string bytes = c.bytes;
        EXPECT_EQ(open(bytes), nullptr) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.Text();
        EXPECT_FALSE(log.Contains("avformat")) << c.what;  // no other decoder is tried
    }
}

TEST(DataSource, ChannelCountsMapToMixerFormats) {
    struct Case {
        unsigned channels;
        int width, format;
    } cases[] = {{1, 2, AL_FORMAT_MONO16},
                 {1, 4, AL_FORMAT_MONO_FLOAT32},
                 {2, 2, AL_FORMAT_STEREO16},
                 {2, 4, AL_FORMAT_STEREO_FLOAT32},
                 {4, 2, 0},
                 {6, 2, 0},
                 {7, 2, 0},
                 {8, 2, 0},
                 {3, 2, -1},
                 {0, 2, -1},
                 {9, 2, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(soundengine::getFormatFromChannelCount(c.channels, c.width), c.format) << c.channels;
}

// ---- files made by ffmpeg ----

class Encoded : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>("brn_audio_codec");
        const std::string mono = *s_dir / "mono.wav";
        const std::string stereo = *s_dir / "stereo.wav";
        std::vector<int16_t> m = toS16(sine(440.0, 44100, 44100, 1, 0.5f));
        writeFile(mono, makeWave(s16Bytes(m), {1, 1, 44100, 16}));
        std::vector<int16_t> s = toS16(sine(440.0, 44100, 44100, 2, 0.5f));
        writeFile(stereo, makeWave(s16Bytes(s), {1, 2, 44100, 16}));
        s_flacSource = toS16(sine(440.0, 48000, 48000, 1, 0.5f));
        const std::string flacIn = *s_dir / "flac.wav";
        writeFile(flacIn, makeWave(s16Bytes(s_flacSource), {1, 1, 48000, 16}));
        const std::string six = *s_dir / "six.wav";
        writeFile(six, makeWave(s16Bytes(toS16(sine(440.0, 48000, 24000, 6, 0.3f))), {1, 6, 48000, 16}));
        s_ok = encode(mono, "-c:a libvorbis -q:a 3", "vorbis.ogg") &&
               encode(stereo, "-c:a libopus -b:a 96k", "opus.opus") && encode(flacIn, "-c:a flac", "mono.flac") &&
               encode(stereo, "-c:a libmp3lame -b:a 128k", "stereo.mp3") && encode(six, "-c:a flac", "six.flac");
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    void SetUp() override { ASSERT_TRUE(s_ok) << "ffmpeg could not make the fixtures"; }

    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static bool encode(const std::string& in, const std::string& options, const std::string& out) {
        const std::string cmd = "ffmpeg -nostdin -v error -y -i '" + in + "' " + options + " '" + (*s_dir / out) + "'";
        return std::system(cmd.c_str()) == 0;
    }
    static std::string fixture(const std::string& name) { return readBytes(*s_dir / name); }

    static std::unique_ptr<TempDir> s_dir;
    static bool s_ok;
    static std::vector<int16_t> s_flacSource;
};
std::unique_ptr<TempDir> Encoded::s_dir;
bool Encoded::s_ok = false;
std::vector<int16_t> Encoded::s_flacSource;

TEST_F(Encoded, OggVorbisDecodesSeeksAndDescribesItself) {
    std::string bytes = fixture("vorbis.ogg");
    auto source = open(bytes);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(dynamic_cast<soundengine::AudioDataSourceOggVorbis*>(source.get()), nullptr);
    EXPECT_EQ(source->channels, 1);
    EXPECT_EQ(source->frequency, 44100);
    EXPECT_EQ(source->GetDuration(), 1000);
    EXPECT_EQ(source->GetInfo().rfind("OGG Vorbis V0 44100Hz 1 Channels 1.00s Bitrate: ", 0), 0u) << source->GetInfo();
    const std::vector<int16_t> all = decodeAll(*source);
    EXPECT_EQ(all.size(), 44100u);
    const std::vector<float> f = toFloat(all, 0, 1);
    EXPECT_NEAR(frequencyOf(f, 44100), 440.0, 1.0);
    EXPECT_NEAR(peakOf(f), 0.5f, 0.03f);

    source->Seek(500);
    EXPECT_EQ(source->GetOffset(), 500);
    EXPECT_EQ(decodeAll(*source).size(), 22050u);
}

TEST_F(Encoded, OggOpusDecodesAt48kHz) {
    std::string bytes = fixture("opus.opus");
    auto source = open(bytes);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(dynamic_cast<soundengine::AudioDataSourceOggOpus*>(source.get()), nullptr);
    EXPECT_EQ(source->channels, 2);
    EXPECT_EQ(source->frequency, 48000);
    EXPECT_NEAR(source->GetDuration(), 1000, 2);
    EXPECT_EQ(source->GetInfo().rfind("OGG Opus 48000Hz 2 Channels 1.00s Bitrate: ", 0), 0u) << source->GetInfo();
    const std::vector<int16_t> all = decodeAll(*source, 3000);
    EXPECT_NEAR(static_cast<double>(all.size()), 96000.0, 400.0);
    EXPECT_NEAR(frequencyOf(toFloat(all, 1, 2), 48000), 440.0, 1.0);
    EXPECT_NEAR(peakOf(toFloat(all, 0, 2)), 0.5f, 0.05f);
    source->Seek(250);
    EXPECT_EQ(source->GetOffset(), 250);
}

TEST_F(Encoded, OggWhoseByte28IsOIsOpusOnly) {
    std::string bytes = fixture("vorbis.ogg");
    ASSERT_GT(bytes.size(), 28u);
    bytes[28] = 'O';
    CapturedLog log;
    EXPECT_EQ(open(bytes), nullptr);
    EXPECT_TRUE(log.Contains("Ogg/Opus failed")) << log.Text();
    EXPECT_FALSE(log.Contains("Ogg/Vorbis failed"));
}

TEST_F(Encoded, FfmpegGivesLosslessSamplesUnchangedAndTheChannelCountAfterTheFirstFrame) {
    std::string bytes = fixture("mono.flac");
    auto source = open(bytes);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(dynamic_cast<soundengine::AudioDataSourceFFMPEG*>(source.get()), nullptr);
    EXPECT_EQ(source->channels, 2);
    EXPECT_EQ(source->GetDuration(), 1000);
    const std::vector<int16_t> all = decodeAll(*source, 1001);
    EXPECT_EQ(source->channels, 1);
    EXPECT_EQ(source->format, AL_FORMAT_MONO16);
    EXPECT_EQ(all, s_flacSource);
    EXPECT_EQ(source->GetInfo(), "FLAC (Free Lossless Audio Codec) 48000Hz 1 Channels 1.00s");

    source->Seek(500);
    EXPECT_NEAR(source->GetOffset(), 500, 100);
    const std::vector<int16_t> rest = decodeAll(*source);
    EXPECT_NEAR(static_cast<double>(rest.size()), 24000.0, 5000.0);
    // The samples after the seek are the file's own, from where it landed.
    ASSERT_GT(rest.size(), 100u);
    const size_t from = s_flacSource.size() - rest.size();
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 100, s_flacSource.begin() + static_cast<long>(from)));
}

TEST_F(Encoded, FfmpegConvertsOtherRatesAndDownmixesManyChannels) {
    std::string mp3 = fixture("stereo.mp3");
    auto source = open(mp3);
    ASSERT_NE(source, nullptr);
    const std::vector<int16_t> all = decodeAll(*source, 5000);
    EXPECT_EQ(source->channels, 2);
    EXPECT_EQ(source->frequency, 48000);
    EXPECT_NEAR(static_cast<double>(all.size()) / 2, 48000.0, 2500.0);
    EXPECT_NEAR(frequencyOf(toFloat(all, 0, 2), 48000), 440.0, 1.0);
    EXPECT_NEAR(peakOf(toFloat(all, 1, 2)), 0.5f, 0.05f);

    std::string six = fixture("six.flac");
    source = open(six);
    ASSERT_NE(source, nullptr);
    const std::vector<int16_t> mixed = decodeAll(*source);
    EXPECT_EQ(source->channels, 2);
    EXPECT_NEAR(static_cast<double>(mixed.size()) / 2, 24000.0, 100.0);
    EXPECT_NEAR(frequencyOf(toFloat(mixed, 0, 2), 48000), 440.0, 1.0);
}

// A damaged header's sample rate is refused before a resampler is made for it
// (one for 537 MHz takes gigabytes and seconds to build).
TEST_F(Encoded, FfmpegRefusesASampleRatePastAnySound) {
    struct Case {
        unsigned rate;
        bool plays;
    } cases[] = {{536892348, false}, {soundengine::kMaxSampleRate + 1, false}, {soundengine::kMaxSampleRate, true}};
    for (const Case& c : cases) {
        std::string bytes = makeWave(std::string(16384, '\0'), {3, 1, c.rate, 32});  // silence in floats
        soundengine::AudioDataSourceFFMPEG source;
        ASSERT_TRUE(source.Open(bytes.data(), bytes.size())) << c.rate;
        CapturedLog log;
        std::vector<char> out(4096);
        const int got = source.FillBuffer(out.data(), out.size());
        EXPECT_EQ(got > 0, c.plays) << c.rate << ": " << got;
        EXPECT_EQ(log.Contains("Unsupported sample rate"), !c.plays) << c.rate << ": " << log.Text();
    }
}

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected,
// over the page with its checksum field zeroed.
void resealOggPage(std::string& bytes, size_t pageStart) {
    const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[pageStart + i]); };
    size_t length = 27 + at(26);
    for (size_t i = 0; i < at(26); ++i)
        length += at(27 + i);
    for (size_t i = 22; i < 26; ++i)
        bytes[pageStart + i] = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint32_t>(at(i)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (size_t i = 0; i < 4; ++i)
        bytes[pageStart + 22 + i] = static_cast<char>(crc >> (8 * i));
}

TEST_F(Encoded, OggVorbisRefusesASampleRatePastAnySound) {
    const std::string original = fixture("vorbis.ogg");
    // The identification packet opens the first page: "\x01vorbis", the
    // version, the channel count, then the rate.
    const size_t packet = 27 + static_cast<uint8_t>(original[26]);
    ASSERT_GT(original.size(), packet + 16);
    ASSERT_EQ(original.compare(packet, 7, "\x01vorbis"), 0);
    struct Case {
        uint32_t rate;
        bool opens;
    } cases[] = {{1170000000u, false}, {soundengine::kMaxSampleRate + 1, false}, {soundengine::kMaxSampleRate, true}};
    for (const Case& c : cases) {
        std::string bytes = original;
        for (size_t i = 0; i < 4; ++i)
            bytes[packet + 12 + i] = static_cast<char>(c.rate >> (8 * i));
        resealOggPage(bytes, 0);
        CapturedLog log;
        auto source = open(bytes);
        EXPECT_EQ(source != nullptr, c.opens) << c.rate << ": " << log.Text();
        if (source) {
            EXPECT_EQ(source->frequency, static_cast<int>(c.rate));
        }
        EXPECT_EQ(log.Contains("Unsupported sample rate"), !c.opens) << c.rate << ": " << log.Text();
    }
}

TEST_F(Encoded, TruncatedAndCorruptFilesGiveNoCrash) {
    struct Case {
        const char* name;
        size_t keep;
    } cases[] = {{"vorbis.ogg", 200}, {"vorbis.ogg", 3000}, {"opus.opus", 100},  {"opus.opus", 2000},
                 {"mono.flac", 60},   {"mono.flac", 5000},  {"stereo.mp3", 3000}};
    for (const Case& c : cases) {
        std::string bytes = fixture(c.name).substr(0, c.keep);
        auto source = open(bytes);
        if (source) {
            std::vector<char> buf(4096);
            for (int i = 0; i < 100 && source->FillBuffer(buf.data(), buf.size()) != 0; ++i) {
            }
        }
    }
    // Noise in the middle of a stream decodes as far as it can.
    for (const char* name : {"vorbis.ogg", "opus.opus", "mono.flac", "stereo.mp3"}) {
        std::string bytes = fixture(name);
        for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 400 && i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131);
        auto source = open(bytes);
        if (!source)
            continue;
        std::vector<char> buf(4096);
        for (int i = 0; i < 200 && source->FillBuffer(buf.data(), buf.size()) != 0; ++i) {
        }
        source->Seek(100);
        source->FillBuffer(buf.data(), buf.size());
    }
    CapturedLog log;
    std::string noise(5000, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919) >> 3);
    EXPECT_EQ(open(noise), nullptr);
    EXPECT_TRUE(log.Contains("avformat_open_input failed") || log.Contains("no audio stream found")) << log.Text();
    std::string empty;
    EXPECT_EQ(open(empty), nullptr);
}

TEST_F(Encoded, DataStartingWithRifxGoesToFfmpeg) {
    std::string bytes = makeWave(s16Bytes(std::vector<int16_t>(64, 3)));
    bytes[3] = 'X';
    CapturedLog log;
    auto source = open(bytes);
    EXPECT_FALSE(log.Contains("not a RIFF file"));
    if (source) {
        EXPECT_NE(dynamic_cast<soundengine::AudioDataSourceFFMPEG*>(source.get()), nullptr);
    }
}

// A sound is one file: a playlist inside a game's sound does not get FFmpeg
// to open other files.
TEST_F(Encoded, APlaylistDoesNotOpenTheFilesItNames) {
    const std::string target = *s_dir / "mono.wav";
    std::string playlist =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\nfile://" + target +
        "\n#EXTINF:1.0,\n" + target + "\n#EXT-X-ENDLIST\n";
    auto source = open(playlist);
    if (source) {
        EXPECT_TRUE(decodeAll(*source).empty());
    }
}

TEST_F(Encoded, PeaksAreMadeFromTheSoundUnlessAPeakFileExists) {
    const std::string wav = *s_dir / "peaks.wav";
    writeFile(wav, makeWave(s16Bytes(toS16(sine(100.0, 22050, 2049, 2, 0.25f))), {1, 2, 22050, 16}));
    std::vector<short> peaks, levels;
    int frequency = 0, channels = 0, duration = 0;
    ASSERT_TRUE(soundengine::OpenOrCreatePeaks(wxFileName(wxString(wav.c_str())), peaks, levels, frequency, channels,
                                               duration));
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(duration, 92);
    // 4098 samples in one chunk: 32 blocks of 64 frames.
    ASSERT_EQ(levels.size(), 32u);
    ASSERT_EQ(peaks.size(), 64u);
    for (size_t i = 0; i < peaks.size(); i += 2) {
        EXPECT_GE(peaks[i], 0);
        EXPECT_LE(peaks[i + 1], 0);
    }
    EXPECT_NEAR(*std::max_element(peaks.begin(), peaks.end()), std::sqrt(0.25) * 32767, 200);

    writeFile(wav + ".pk", "x");
    std::vector<short> none;
    EXPECT_FALSE(
        soundengine::OpenOrCreatePeaks(wxFileName(wxString(wav.c_str())), none, none, frequency, channels, duration));
    EXPECT_TRUE(none.empty());
}

}  // namespace
