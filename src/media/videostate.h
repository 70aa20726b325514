// Inside the video player: the state of one playing video, its packet and
// frame queues, decoders and clocks, shared by the player (video.cpp), the
// reading side (videoread.cpp) and the sound side (videoaudio.cpp). Not for
// other areas.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/alfilter.h"
#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "graphics/yuvcolour.h"

class TMovie;
class TFile;
struct TAVIFrameTexture;

constexpr int kPacketNodeBytes = 112;  // counted per queued packet
constexpr int kMaxQueueBytes = 15 * 1024 * 1024;
constexpr int kMinFrames = 20;  // packets per stream the reader keeps queued
constexpr int kPictureQueueSize = 3;
constexpr int kSubtitleQueueSize = 16;
constexpr int kSampleQueueSize = 9;
constexpr int kFrameQueueRoom = 16;
constexpr int kHeaderBytes = 300;    // enciphered head of a movie file
constexpr int kStagingBytes = 4096;  // one mixer buffer
constexpr int kHardwareBufferBytes = 1024;
constexpr double kSyncThresholdMin = 0.04;
constexpr double kSyncThresholdMax = 0.1;
constexpr double kFrameDupThreshold = 0.1;
constexpr double kNoSyncThreshold = 10.0;
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = 8192LL * 4320;

enum : int { kEventAllocate = 0x8000, kEventRefresh = 0x8001, kEventQuit = 0x8002 };

struct PacketQueue {
    struct Node {
        AVPacket* pkt;
        int serial;
    };
    std::deque<Node> list;
    std::atomic<int> nb_packets{0};
    std::atomic<int> size{0};
    std::atomic<bool> abort_request{true};
    std::atomic<int> serial{0};
    std::mutex mutex;
    std::condition_variable cond;
};

struct Frame {
    AVFrame* frame = nullptr;
    AVSubtitle sub{};
    bool hasSub = false;
    int serial = 0;
    double pts = NAN;
    double duration = 0;
    int64_t pos = -1;
    std::vector<char> buffer;  // the picture as I420 planes, tightly packed, or RGBA rows
    bool rgba = false;         // buffer holds RGBA rows, top row first
    // A cut scene's RGBA picture resampled on the decoder thread to the
    // pixels it covers on screen (scaled 0: the picture at its own size):
    // its rectangle in the scene, for the render size it was fitted to.
    int scaledX = 0, scaledY = 0, scaledW = 0, scaledH = 0;
    int fittedTo[2] = {0, 0};
    TYUVColour colour;  // range and matrix of the I420 bytes
    bool allocated = false;
    bool reallocate = false;
    uint64_t id = 0;  // counts pictures, so the texture knows what it holds
    int width = 0, height = 0;
    AVRational sar{0, 1};
};

struct FrameQueue {
    Frame queue[kFrameQueueRoom];
    int rindex = 0;
    int windex = 0;
    int size = 0;
    int max_size = 0;
    bool keep_last = false;
    int rindex_shown = 0;
    std::mutex mutex;
    std::condition_variable cond;
    PacketQueue* pktq = nullptr;
};

struct Decoder {
    AVPacket* pkt = nullptr;
    PacketQueue* queue = nullptr;
    AVCodecContext* avctx = nullptr;
    int pkt_serial = -1;
    std::atomic<int> finished{0};
    bool packet_pending = false;
    int64_t start_pts = AV_NOPTS_VALUE;
    AVRational start_pts_tb{0, 1};
    int64_t next_pts = AV_NOPTS_VALUE;
    AVRational next_pts_tb{0, 1};
    std::thread thread;
};

// A clock shared by several threads: each value is written by one thread at
// a time, read by others, so it carries its own small lock.
struct Clock {
    double pts = NAN;
    double pts_drift = 0;
    double last_updated = 0;
    double speed = 1.0;
    int serial = -1;
    bool paused = false;
    const std::atomic<int>* queue_serial = nullptr;
    std::atomic<int> own_serial{0};
    mutable std::mutex lock;
};

struct AudioParams {
    int freq = 0;
    AVChannelLayout ch_layout{};
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
    int frame_size = 0;
    int bytes_per_sec = 0;
};

struct VideoState;

struct VideoEvent {
    int type = 0;
    VideoState* data = nullptr;
};

struct VideoState {
    VideoState();
    ~VideoState();

    // threads
    std::thread read_tid;
    std::thread audio_al_tid;
    std::atomic<bool> audio_al_started{false};
    std::atomic<bool> audio_stop{false};  // the sound feed ends for good (its manager goes)
    bool texture_created = false;

    // control flags, shared with the threads
    std::atomic<bool> abort_request{false};
    std::atomic<bool> force_refresh{false};
    std::atomic<bool> paused{false};
    bool last_paused = false;
    std::atomic<bool> queue_attachments_req{false};
    std::atomic<bool> seek_req{false};
    std::atomic<int> seek_flags{0};
    std::atomic<int64_t> seek_pos{0};
    std::atomic<int64_t> seek_rel{0};
    std::atomic<int> read_pause_return{0};
    std::atomic<bool> step_request{false};  // the reader sought while paused: show one picture
    bool realtime = false;
    std::atomic<bool> step{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> end_of_playback{false};
    bool drawn = false;
    bool stream_closed = false;

    // demuxing
    AVFormatContext* ic = nullptr;
    AVIOContext* avio = nullptr;
    std::unique_ptr<TFile> file;
    std::string filename;
    std::vector<unsigned char> header;  // deciphered head of the file, when enciphered
    bool decipherHeader = false;
    int audio_stream = -1, video_stream = -1, subtitle_stream = -1;
    AVStream *audio_st = nullptr, *video_st = nullptr, *subtitle_st = nullptr;
    std::atomic<bool> has_audio{false}, has_video{false};
    int eof = 0;
    std::mutex wait_mutex;
    std::condition_variable continue_read_thread;

    // queues and decoders
    PacketQueue audioq, videoq, subtitleq;
    FrameQueue pictq, subpq, sampq;
    Decoder auddec, viddec, subdec;

    // clocks
    Clock audclk, vidclk, extclk;
    int av_sync_type = 0;
    double frame_timer = 0;
    double max_frame_duration = 3600.0;
    int frame_drops_early = 0;
    int frame_drops_late = 0;
    double last_vis_time = 0;

    // sound
    AudioParams audio_src, audio_tgt;
    int audio_hw_buf_size = 0;
    const uint8_t* audio_buf = nullptr;
    unsigned audio_buf_size = 0;
    int audio_buf_index = 0;
    int audio_write_buf_size = 0;
    uint8_t* audio_buf1 = nullptr;
    unsigned audio_buf1_size = 0;
    SwrContext* swr_ctx = nullptr;
    double audio_clock = NAN;
    int audio_clock_serial = -1;
    double audio_diff_avg_coef = 0, audio_diff_cum = 0, audio_diff_threshold = 0;
    int audio_diff_avg_count = 0;
    std::vector<char> staging[2];
    int staging_index = 0;
    ALfilterState lowpass[2], highpass[2];
    int64_t audio_callback_time = 0;  // microseconds of the engine tick count

    // options
    int seek_by_bytes = -1;
    int64_t start_time = AV_NOPTS_VALUE;
    std::atomic<bool> loop{false};
    int framedrop = -1;
    int infinite_buffer = -1;

    // presentation (main thread)
    std::atomic<int> width{0}, height{0};
    int screen_width = 0, screen_height = 0;
    bool in_scene = false;
    TAVIFrameTexture* frame_texture = nullptr;
    uint64_t texture_picture = 0;     // id of the picture in the texture
    bool texture_unfiltered = false;  // the frame texture samples the nearest texel
    // The decoder thread turns the pictures into RGBA (a software renderer:
    // there the GPU's conversion pass costs more than the decoding); else
    // they go to the GPU as I420 planes. Decided when the stream opens.
    bool convert_rgba = false;
    // The render size a cut scene's RGBA pictures are fitted to on the
    // decoder thread (0: they keep their size). Written by the main thread.
    std::atomic<int> fit_width{0}, fit_height{0};
    uint64_t picture_count = 0;  // written by the video thread
    float draw_x = -1, draw_y = -1, draw_w = -2, draw_h = -2;
    int blend = 0;
    wxColour colour{255, 255, 255, 255};
    int scissor[4] = {0, 0, 0, 0};
    TMovie* movie = nullptr;
    TBrnObjRef object;

    // events from the threads to the main thread (last in, first out)
    std::mutex event_mutex;
    std::vector<VideoEvent> events;
};

// Bytes of a picture as tightly packed I420 planes.
inline size_t i420_bytes(int w, int h) { return size_t(w) * size_t(h) + 2 * size_t(w / 2) * size_t(h / 2); }
// Pictures beyond 4096 x 2160 go to the GPU as planes even then: three
// queued RGBA pictures of that size take 106 MB already.
constexpr int64_t kMaxRgbaPixels = 4096LL * 2160;
// Whether the stream queues its w x h pictures as RGBA.
inline bool queues_rgba(const VideoState* is, int w, int h) {
    return is->convert_rgba && int64_t(w) * h <= kMaxRgbaPixels;
}
// Where the decoder thread resamples a w x h RGBA picture for a render size
// of fw x fh: the whole pixels the fitted picture covers (a picture of that
// size already is drawn as it is, one texel a pixel); false when the picture
// is drawn scaled as before (no render size, a larger fitted picture, or
// edges between pixels, where the scaled draw covers pixels partly).
bool scaled_rect(int w, int h, int fw, int fh, int rect[4]);
// Bytes of a picture in the form the stream queues it.
inline size_t picture_bytes(const VideoState* is, int w, int h) {
    return queues_rgba(is, w, h) ? size_t(w) * size_t(h) * 4 : i420_bytes(w, h);
}

// Where the pictures of the streams opened next become colours: -1 by the
// renderer (the decoder thread for a software one), 0 the GPU, 1 the
// decoder thread.
extern int g_videoConversion;

// ---- queues
int packet_queue_put(PacketQueue* q, AVPacket* pkt);
void packet_queue_flush(PacketQueue* q);
void frame_queue_next(FrameQueue* f);
int frame_queue_nb_remaining(FrameQueue* f);
Frame* frame_queue_peek(FrameQueue* f);
Frame* frame_queue_peek_next(FrameQueue* f);
Frame* frame_queue_peek_last(FrameQueue* f);
// A readable entry, waiting at most waitMs; null on abort or when none came.
Frame* frame_queue_peek_readable(FrameQueue* f, int waitMs);
// True while the reader should wait: the queues hold enough.
bool read_queues_full(VideoState* is);

// ---- clocks
double get_clock(const Clock* c);
void set_clock_at(Clock* c, double pts, int serial, double time);
void set_clock(Clock* c, double pts, int serial);
void set_clock_speed(Clock* c, double speed);
void set_clock_paused(Clock* c, bool paused);
void init_clock(Clock* c, const std::atomic<int>* queue_serial);
void sync_clock_to_slave(Clock* c, Clock* slave);
double get_master_clock(VideoState* is);
int get_master_sync_type(VideoState* is);
void stream_toggle_pause(VideoState* is);
double now_seconds();

// ---- reading
// Opens the file and its decoders on the calling thread, then starts the
// read thread; false (logged) when the video cannot be played.
bool stream_open(VideoState* is, const char* name);
void stream_close(VideoState* is);
void stream_seek(VideoState* is, int64_t pos, int64_t rel, bool byBytes);
// The threads each video decoder takes; 0, the default, is one per core (at
// most 16). Tiny clips decode as well on one, without starting and joining
// a thread per core for every clip (the video fuzz target's inputs).
void set_video_decode_threads(unsigned threads);
bool push_event(VideoState* is, int type);
bool pop_event(VideoState* is, VideoEvent& out);
// The allocation event's work: the answer to the video thread waiting on
// the entry at the write index (and the start of the sound feed). Main
// thread.
void alloc_picture(VideoState* is);
// Draws the picture vp (a cut scene presents a whole frame of its own).
void video_display(VideoState* is, Frame* vp);
// The language of a tag or a wanted text: a code of the ISO 639-2 list
// becomes the language's English name, anything else stays.
std::string normalize_language(const std::string& text);
bool show_stream(AVFormatContext* ic, int stream, AVMediaType type, const char* language);
// The text of a subtitle rectangle, markup removed; empty for bitmaps.
std::string subtitle_text(const AVSubtitleRect* rect);

// ---- sound (videoaudio.cpp)
int audio_open(const AVChannelLayout* wanted, int channels, AudioParams* target);
void audio_thread_al(VideoState* is);
// Starts the sound feed thread once, unless the stream is closing or its
// feed was stopped; stop_audio_feed ends and joins it for good.
void start_audio_feed(VideoState* is);
void stop_audio_feed(VideoState* is);
int audio_decode_thread(VideoState* is);
bool update_buffer(VideoState* is, unsigned buffer, float highPass, float lowPass);
