// Sound decoders. A sound is loaded whole into memory and decoded on demand
// by a data source that reads the encoded bytes in place and hands out
// signed 16-bit little-endian interleaved samples, with seeking and position
// in milliseconds. The caller keeps the encoded bytes alive for the data
// source's whole life. A data source is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class wxCriticalSection;
class wxFileName;
struct OggVorbis_File;
struct OggOpusFile;
struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;
struct AVChannelLayout;

// Serialises codec opening and closing among the sound decoder and the video
// player.
wxCriticalSection& avcodec_open_lock();

namespace soundengine {

// The highest sample rate a sound may have. Real sounds stay far below it; a
// damaged header claiming more would make the resampler's filter grow with
// the rate (gigabytes, seconds of work) before anything plays.
constexpr int kMaxSampleRate = 768000;

class AudioDataSource {
public:
    virtual ~AudioDataSource() = default;
    AudioDataSource(const AudioDataSource&) = delete;
    AudioDataSource& operator=(const AudioDataSource&) = delete;

    // Parses the header and prepares decoding from the start.
    virtual bool Open(char* data, unsigned long length) = 0;
    // Moves the read position; always 0.
    virtual int Seek(int milliseconds) = 0;
    virtual int GetOffset() = 0;
    virtual int GetDuration() = 0;
    // Writes up to length bytes of samples; the bytes written, 0 at the end,
    // a negative decoder error code.
    virtual int FillBuffer(char* destination, unsigned long length) = 0;
    // One line describing the sound (UTF-8); empty without decoder state.
    virtual std::string GetInfo() = 0;

    // A new data source opened on data, chosen by the first bytes: "RIFF" is
    // WAVE, "OggS" is Opus when byte 28 is 'O' and Vorbis otherwise, anything
    // else goes to FFmpeg. Null when that decoder cannot open it (no other
    // is tried). The caller owns the result.
    static AudioDataSource* TestOpen(char* data, unsigned long length);

    uint64_t dataLength = 0;
    int64_t position = 0;
    int channels = 0;
    int frequency = 0;
    int format = -1;  // the matching 16-bit mixer format, 0 or -1
    char* data = nullptr;
    int sampleWidth = 2;

protected:
    AudioDataSource() = default;
};

class AudioDataSourceWave : public AudioDataSource {
public:
    AudioDataSourceWave() = default;
    bool Open(char* data, unsigned long length) override;
    int Seek(int milliseconds) override;
    int GetOffset() override;
    int GetDuration() override;
    int FillBuffer(char* destination, unsigned long length) override;
    std::string GetInfo() override;

    bool isFloat = false;
};

class AudioDataSourceOggVorbis : public AudioDataSource {
public:
    AudioDataSourceOggVorbis() = default;
    ~AudioDataSourceOggVorbis() override;
    bool Open(char* data, unsigned long length) override;
    int Seek(int milliseconds) override;
    int GetOffset() override;
    int GetDuration() override;
    int FillBuffer(char* destination, unsigned long length) override;
    std::string GetInfo() override;

    OggVorbis_File* vf = nullptr;
};

class AudioDataSourceOggOpus : public AudioDataSource {
public:
    AudioDataSourceOggOpus() = default;
    ~AudioDataSourceOggOpus() override;
    bool Open(char* data, unsigned long length) override;
    int Seek(int milliseconds) override;
    int GetOffset() override;
    int GetDuration() override;
    int FillBuffer(char* destination, unsigned long length) override;
    std::string GetInfo() override;

    OggOpusFile* of = nullptr;
};

class AudioDataSourceFFMPEG : public AudioDataSource {
public:
    AudioDataSourceFFMPEG() = default;
    ~AudioDataSourceFFMPEG() override;
    bool Open(char* data, unsigned long length) override;
    int Seek(int milliseconds) override;
    int GetOffset() override;
    int GetDuration() override;
    int FillBuffer(char* destination, unsigned long length) override;
    std::string GetInfo() override;

private:
    bool readPacket();
    int convertFrame();
    void release();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVIOContext* m_io = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_converter = nullptr;
    int m_stream = -1;
    bool m_packetReady = false;  // m_packet holds a packet not yet sent
    bool m_draining = false;     // the end of input was told to the decoder
    bool m_layoutFixed = false;
    int64_t m_lastDts = 0;
    int m_targetChannels = 2;
    // What the converter was made for.
    int m_srcRate = 0;
    int m_srcFormat = -1;
    AVChannelLayout* m_srcLayout = nullptr;
    // The converted output not yet handed out.
    std::vector<unsigned char> m_chunk;
    size_t m_chunkPos = 0;
};

// The mixer format of a channel count and sample width: the mono and stereo
// formats, 0 for 4, 6, 7 and 8 channels, -1 (as unsigned) for any other.
int getFormatFromChannelCount(unsigned channels, int width);

// A waveform overview of a sound file: peaks and levels of 64-frame blocks.
// False when "<name>.pk" exists (it is neither read nor written), when the
// sound cannot be loaded or decoded. The vectors are appended to.
bool OpenOrCreatePeaks(const wxFileName& name, std::vector<short>& peaks, std::vector<short>& levels, int& frequency,
                       int& channels, int& duration);

}  // namespace soundengine
