// Every sound format that is neither WAVE nor Ogg, through FFmpeg, reading
// the sound in place through a custom I/O context.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "audio/almixer.h"
#include "audio/audiodatasource.h"
#include "base/lazyLibrary.h"
#include "base/wxlog.h"
#include "base/wxthread.h"

namespace soundengine {

namespace {

// FFmpeg requires the custom context's buffer to come from av_malloc; it may
// replace it, so the context's own pointer is freed at the end.
constexpr int kIoBufferSize = 32768;

// FFmpeg's reads arrive here. position is an offset into the encoded bytes, unlike in the WAVE
// decoder, and is clamped first so that the copy stays inside the sound. The end must be answered
// with AVERROR_EOF, as a custom reader may not return 0 for it.
int ffa_read_packet(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<AudioDataSource*>(opaque);
    if (!source || size <= 0)
        return AVERROR_EOF;
    const int64_t length = static_cast<int64_t>(source->dataLength);
    source->position = std::clamp<int64_t>(source->position, 0, length);
    const int64_t count = std::min<int64_t>(size, length - source->position);
    if (count <= 0)
        return AVERROR_EOF;
    std::memcpy(buffer, source->data + source->position, static_cast<size_t>(count));
    source->position += count;
    return static_cast<int>(count);
}

int64_t ffa_packet_seek(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<AudioDataSource*>(opaque);
    if (!source)
        return -1;
    const int64_t length = static_cast<int64_t>(source->dataLength);
    // FFmpeg asks for the total size through this flag, and position must not move.
    if (whence & AVSEEK_SIZE)
        return length;
    int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: target = offset; break;
    case SEEK_END: target = length + offset; break;
    default: target = source->position + offset; break;
    }
    source->position = std::clamp<int64_t>(target, 0, length);
    return source->position;
}

// A sound file names no further files: a playlist or reference format inside
// a game's sound must not make FFmpeg open paths or URLs of its choosing.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

void logAt(int level, const wchar_t* message) { BRN_LOG(level, message); }

}  // namespace

AudioDataSourceFFMPEG::~AudioDataSourceFFMPEG() { release(); }

// Called by the destructor, also after an Open that stopped halfway, as FFmpeg's free functions
// accept members that are still null. With custom I/O avformat_close_input leaves m_io alone, so
// it is freed here, after the format context that reads through it.
void AudioDataSourceFFMPEG::release() {
    // Nothing of FFmpeg's was made while it is not loaded.
    if (!BrnLazyLoaded(brnLazyFFmpeg))
        return;
    wxCriticalSectionLocker lock(avcodec_open_lock());
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    swr_free(&m_converter);
    av_packet_free(&m_packet);
    if (m_srcLayout)
        av_channel_layout_uninit(m_srcLayout);
    delete m_srcLayout;
    m_srcLayout = nullptr;
}

// Meant for one call per object, since the members are filled without freeing earlier values. A
// failure leaves whatever was made in them; release() frees it later and takes the lock itself,
// after this one has been let go.
bool AudioDataSourceFFMPEG::Open(char* bytes, unsigned long length) {
    if (!BrnLazyLoad(brnLazyFFmpeg))
        return false;
    wxCriticalSectionLocker lock(avcodec_open_lock());
    data = bytes;
    dataLength = bytes ? length : 0;
    position = 0;
    m_stream = -1;
    m_packet = av_packet_alloc();
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (ioBuffer)
        m_io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, this, ffa_read_packet, nullptr, ffa_packet_seek);
    if (!m_io)
        av_free(ioBuffer);
    m_format = avformat_alloc_context();
    if (!m_format || !m_io || !m_packet) {
        logAt(0, L"Could not allocate context (ffmpeg)");
        return false;
    }
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Set before opening, because a demuxer may try to open further files while it reads the
    // header.
    m_format->io_open = refuseNestedOpen;
    // On failure FFmpeg frees the format context and nulls m_format, while m_io remains for
    // release() to free.
    if (avformat_open_input(&m_format, "", nullptr, nullptr) < 0) {
        logAt(1, L"avformat_open_input failed");
        return false;
    }
    avformat_find_stream_info(m_format, nullptr);
    // The first audio stream wins; cover art, which FFmpeg reports as a video stream, is passed
    // over.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_stream = static_cast<int>(i);
            break;
        }
    }
    if (m_stream < 0) {
        logAt(1, L"no audio stream found");
        return false;
    }
    const AVCodecParameters* params = m_format->streams[m_stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(params->codec_id);
    if (!codec) {
        logAt(0, L"Codec not found");
        return false;
    }
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec || avcodec_parameters_to_context(m_codec, params) < 0 || avcodec_open2(m_codec, codec, nullptr) < 0) {
        avcodec_free_context(&m_codec);
        logAt(0, L"Could not open codec");
        return false;
    }
    // These describe the output, not the file. 48000 Hz stays fixed, while channels and format are
    // provisional until convertFrame sees the first frame.
    sampleWidth = 2;
    format = -1;
    channels = 2;
    frequency = 48000;
    m_targetChannels = 2;
    return true;
}

// Loads the next packet of the chosen stream into m_packet, drops those of other streams, and
// notes its time for GetOffset. m_packetReady then tells FillBuffer to send this packet before
// reading another. False covers the end of input and read errors alike.
bool AudioDataSourceFFMPEG::readPacket() {
    av_packet_unref(m_packet);
    m_packetReady = false;
    while (av_read_frame(m_format, m_packet) >= 0) {
        if (m_packet->stream_index == m_stream) {
            const int64_t ts = m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : m_packet->pts;
            if (ts != AV_NOPTS_VALUE)
                m_lastDts = ts;
            m_packetReady = true;
            return true;
        }
        av_packet_unref(m_packet);
    }
    return false;
}

// Turns m_frame into 16-bit samples in m_chunk and returns their byte count, 0 for an empty frame
// or -1 on failure. It overwrites m_chunk, so it may run only when the previous chunk is used up,
// which the loop in FillBuffer ensures.
int AudioDataSourceFFMPEG::convertFrame() {
    const int frameChannels = m_frame->ch_layout.nb_channels;
    if (frameChannels <= 0 || m_frame->nb_samples <= 0 || m_frame->sample_rate <= 0) {
        m_chunk.clear();
        m_chunkPos = 0;
        return 0;
    }
    if (m_frame->sample_rate > kMaxSampleRate) {
        BRN_LOG(0, L"Unsupported sample rate %d Hz in audio file.", m_frame->sample_rate);
        return -1;
    }
    if (!m_layoutFixed) {
        // The first frame decides: mono stays mono, everything else becomes stereo.
        m_layoutFixed = true;
        m_targetChannels = frameChannels == 1 ? 1 : 2;
        format = frameChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        channels = m_targetChannels;
    }
    AVChannelLayout inLayout{}, outLayout{};
    // A decoder may give a channel count without saying which speaker is which; the default layout
    // for that count then stands in.
    if (av_channel_layout_check(&m_frame->ch_layout) && m_frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&inLayout, &m_frame->ch_layout);
    else
        av_channel_layout_default(&inLayout, frameChannels);
    av_channel_layout_default(&outLayout, m_targetChannels);
    const auto frameFormat = static_cast<AVSampleFormat>(m_frame->format);
    const bool same = frameFormat == AV_SAMPLE_FMT_S16 && m_frame->sample_rate == frequency &&
                      av_channel_layout_compare(&inLayout, &outLayout) == 0;

    // A converter serves the frames it was made for; a frame that differs
    // gets a new one, so that it never reads planes a frame does not have.
    if (m_converter && (m_srcRate != m_frame->sample_rate || m_srcFormat != m_frame->format ||
                        av_channel_layout_compare(m_srcLayout, &inLayout) != 0))
        swr_free(&m_converter);
    if (!m_converter && !same) {
        if (swr_alloc_set_opts2(&m_converter, &outLayout, AV_SAMPLE_FMT_S16, frequency, &inLayout, frameFormat,
                                m_frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(m_converter) < 0) {
            swr_free(&m_converter);
            BRN_LOG(
                0,
                L"Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s "
                L"%d channels!",
                m_frame->sample_rate,
                [frameFormat] {
                    const char* name = av_get_sample_fmt_name(frameFormat);
                    return name ? name : "?";
                }(),
                frameChannels, frequency, "s16", m_targetChannels);
            av_channel_layout_uninit(&inLayout);
            return -1;
        }
        m_srcRate = m_frame->sample_rate;
        m_srcFormat = m_frame->format;
        if (!m_srcLayout)
            m_srcLayout = new AVChannelLayout{};
        av_channel_layout_uninit(m_srcLayout);
        av_channel_layout_copy(m_srcLayout, &inLayout);
    }
    av_channel_layout_uninit(&inLayout);

    m_chunkPos = 0;
    // No converter here means the frame already has the output's form: a converter made for other
    // frames was freed above, and a frame that needs one has it by now. S16 is interleaved, so its
    // single plane is copied whole.
    if (!m_converter) {
        const size_t bytes = static_cast<size_t>(m_frame->nb_samples) * static_cast<size_t>(frameChannels) * 2;
        m_chunk.assign(m_frame->data[0], m_frame->data[0] + bytes);
        return static_cast<int>(bytes);
    }
    // The whole frame is converted; what does not fit the caller's buffer
    // waits as the pending chunk.
    const int outMax = swr_get_out_samples(m_converter, m_frame->nb_samples);
    // outMax is an upper bound that includes samples the converter holds back, so the chunk is
    // sized for it and trimmed to got afterwards. A stereo frame of 1152 samples at 44100 Hz
    // becomes about 1254 at 48000 Hz, or 5016 bytes.
    if (outMax < 0)
        return -1;
    m_chunk.resize(static_cast<size_t>(outMax) * static_cast<size_t>(m_targetChannels) * 2);
    uint8_t* out[1] = {m_chunk.data()};
    const int got =
        swr_convert(m_converter, out, outMax, const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
    if (got < 0) {
        logAt(0, L"swr_convert() failed");
        m_chunk.clear();
        return -1;
    }
    m_chunk.resize(static_cast<size_t>(got) * static_cast<size_t>(m_targetChannels) * 2);
    return static_cast<int>(m_chunk.size());
}

// Hands out the pending chunk first, then alternates between taking frames from the decoder and
// feeding it packets until the request is full. If 4096 bytes are asked for and a frame gives
// 5016, the other 920 wait in m_chunk for the next call.
int AudioDataSourceFFMPEG::FillBuffer(char* destination, unsigned long length) {
    if (!m_codec || !destination)
        return 0;
    const int total = static_cast<int>(std::min<unsigned long>(length, INT_MAX));
    int written = 0;
    auto drain = [&] {
        // Rounded down to even, so a 16-bit sample is never split between calls.
        const size_t room = static_cast<size_t>(total - written) & ~size_t(1);
        const size_t n = std::min(room, m_chunk.size() - m_chunkPos);
        if (n == 0)
            return;
        std::memcpy(destination + written, m_chunk.data() + m_chunkPos, n);
        m_chunkPos += n;
        written += static_cast<int>(n);
    };
    drain();
    if (!m_frame && !(m_frame = av_frame_alloc())) {
        logAt(0, L"Could not allocate audio frame");
        return -1;
    }
    while (total - written >= 2 && m_chunkPos >= m_chunk.size()) {
        int r = avcodec_receive_frame(m_codec, m_frame);
        if (r == 0) {
            const int converted = convertFrame();
            av_frame_unref(m_frame);
            if (converted < 0)
                return written > 0 ? written : -1;
            drain();
            continue;
        }
        if (r == AVERROR_EOF)
            break;
        if (r != AVERROR(EAGAIN)) {
            logAt(0, L"Error while decoding audio file.");
            return r;
        }
        // Nothing more can be fed once the end was signalled, so going round again would never
        // finish.
        if (m_draining)
            break;
        // After Seek a packet may already be waiting, and a fresh read would replace it.
        if (!m_packetReady && !readPacket()) {
            // End of input: let the decoder give out what it still holds.
            avcodec_send_packet(m_codec, nullptr);
            m_draining = true;
            continue;
        }
        r = avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
        m_packetReady = false;
        if (r < 0 && r != AVERROR(EAGAIN)) {
            logAt(0, L"Error while decoding audio file.");
            return r;
        }
    }
    return written;
}

// Rewinds to the start and then reads packets forward without decoding them, so a later target
// costs more reads. When the rewind by time fails, byte 0 is sought instead.
int AudioDataSourceFFMPEG::Seek(int milliseconds) {
    if (!m_format || !m_codec)
        return 0;
    const int64_t start = m_format->start_time != AV_NOPTS_VALUE ? m_format->start_time : 0;
    if (av_seek_frame(m_format, -1, start, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_format, m_stream, 0, AVSEEK_FLAG_BYTE);
    // The flush also ends draining, so a sound played to its end accepts packets again. The flag
    // and the pending chunk have to be reset with it, or FillBuffer would stop early or give out
    // samples from the old position.
    avcodec_flush_buffers(m_codec);
    m_draining = false;
    m_chunk.clear();
    m_chunkPos = 0;
    m_lastDts = 0;
    const AVRational tb = m_format->streams[m_stream]->time_base;
    // Packets before the position are skipped; the first one after it is
    // decoded next.
    while (readPacket()) {
        // With packets of 1152 samples and a time base of 1/44100, a seek to 1000 ms skips the
        // packet at 992 ms and stops at the one at 1018 ms, which stays in m_packet for
        // FillBuffer. A packet without a time ends the search, as its place cannot be told.
        const int64_t ts = m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : m_packet->pts;
        if (ts == AV_NOPTS_VALUE || milliseconds < ts * av_q2d(tb) * 1000.0)
            break;
    }
    return 0;
}

// The time of the last packet read, not of the last sample handed out, so it can run ahead by what
// the decoder and m_chunk still hold.
int AudioDataSourceFFMPEG::GetOffset() {
    if (!m_format || m_stream < 0)
        return 0;
    return static_cast<int>(m_lastDts * av_q2d(m_format->streams[m_stream]->time_base) * 1000.0);
}

// FFmpeg counts this duration in microseconds: 2500000 gives 2500 ms. An unknown one is negative
// and gives 0.
int AudioDataSourceFFMPEG::GetDuration() {
    if (!m_format)
        return 1;
    return m_format->duration > 0 ? static_cast<int>(m_format->duration / 1000) : 0;
}

// Rate and channel count are those of the output: a 44100 Hz sound is described as 48000 Hz.
std::string AudioDataSourceFFMPEG::GetInfo() {
    if (!m_codec)
        return std::string();
    char text[300];
    std::snprintf(text, sizeof text, "%s %dHz %d Channels %.2fs",
                  m_codec->codec && m_codec->codec->long_name ? m_codec->codec->long_name : "", frequency, channels,
                  GetDuration() / 1000.0);
    return text;
}

}  // namespace soundengine
