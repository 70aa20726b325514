// Reading side of the video player: the file through the game's registry
// (packed movie containers included, an enciphered head deciphered while it
// is read), the read thread with its packet queues, the decoder threads with
// their frame queues, and the drawing of the current picture.
#include <SDL2/SDL.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include "audio/audiodatasource.h"
#include "base/membuffer.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/signalslot.h"
#include "files/tfile.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "graphics/texture.h"
#include "media/video.h"
#include "media/videoconvert.h"
#include "media/videostate.h"

namespace {

// Linux limits a thread name to 15 characters plus the terminator and sets nothing for a longer
// one; "ffmpeg Decoder" has 14, so there is room for one more.
void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// The text goes in as an argument of a fixed "%s" format, so a percent sign inside a message is
// printed and not taken for a conversion.
void logLine(int level, const wxString& text) { BRN_LOG(level, L"%s", text); }

}  // namespace

// ---------------------------------------------------------------- state

VideoState::VideoState() {
    // Each entry of the three fixed arrays gets its AVFrame here and keeps it until the
    // destructor. Decoded data is moved in and unreferenced again, but the AVFrame itself stays,
    // so the threads can fill an entry without allocating one.
    FrameQueue* fqs[] = {&pictq, &subpq, &sampq};
    for (FrameQueue* f : fqs)
        for (Frame& e : f->queue)
            e.frame = av_frame_alloc();
}

// Expects the read and decoder threads to be joined already, as stream_close does: nothing is
// stopped here, and destroying a std::thread that is still joinable ends the program.
VideoState::~VideoState() {
    FrameQueue* fqs[] = {&pictq, &subpq, &sampq};
    for (FrameQueue* f : fqs)
        for (Frame& e : f->queue) {
            // Text subtitles still queued own their rectangles, which av_frame_free knows nothing
            // of. Without the flag an entry that was never filled would be freed as a subtitle.
            if (e.hasSub)
                avsubtitle_free(&e.sub);
            av_frame_free(&e.frame);
        }
    PacketQueue* pqs[] = {&audioq, &videoq, &subtitleq};
    for (PacketQueue* q : pqs)
        packet_queue_flush(q);
    swr_free(&swr_ctx);
    av_freep(&audio_buf1);
    av_channel_layout_uninit(&audio_src.ch_layout);
    av_channel_layout_uninit(&audio_tgt.ch_layout);
    av_packet_free(&auddec.pkt);
    av_packet_free(&viddec.pkt);
    av_packet_free(&subdec.pkt);
}

// ---------------------------------------------------------------- packet queues

int packet_queue_put(PacketQueue* q, AVPacket* pkt) {
    // The caller's packet is left blank whatever the outcome: moved into the copy, or unreferenced
    // when the allocation fails. The read thread relies on this to use one AVPacket for the whole
    // file.
    AVPacket* copy = av_packet_alloc();
    if (!copy) {
        av_packet_unref(pkt);
        return -1;
    }
    av_packet_move_ref(copy, pkt);
    std::lock_guard<std::mutex> lock(q->mutex);
    if (q->abort_request) {
        av_packet_free(&copy);
        return -1;
    }
    // The node carries the queue's serial at this moment. A later flush raises the serial, and by
    // comparing the two a decoder recognises a packet from before a seek.
    q->list.push_back({copy, q->serial.load()});
    q->nb_packets++;
    // The fixed cost of a node is counted with the data, so that many tiny packets also move the
    // total towards the limit in read_queues_full. packet_queue_get must subtract exactly the same
    // sum.
    q->size += copy->size + kPacketNodeBytes;
    q->cond.notify_one();
    return 0;
}

// Queues an end marker. The packet must come in blank: its empty data is what tells the decoder to
// hand out the frames it still holds and then report the end.
static int packet_queue_put_nullpacket(PacketQueue* q, AVPacket* pkt, int stream) {
    pkt->stream_index = stream;
    return packet_queue_put(q, pkt);
}

// Drops the waiting packets. Frames already decoded stay in their frame queue with the old serial,
// and a packet that a decoder has taken out is discarded by its own serial check.
void packet_queue_flush(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    for (PacketQueue::Node& n : q->list)
        av_packet_free(&n.pkt);
    q->list.clear();
    q->nb_packets = 0;
    q->size = 0;
    // A flush is a discontinuity: everything queued before belongs to the old serial.
    q->serial++;
}

// Must run before the decoder's thread starts: while the abort flag is set, puts are refused and
// packet_queue_get returns at once, which would end the thread immediately.
static void packet_queue_start(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->abort_request = false;
    q->serial++;
}

// Wakes a decoder waiting in packet_queue_get. Threads waiting on the frame queue test this same
// flag but sleep on another condition, so a frame_queue_signal has to follow.
static void packet_queue_abort(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->abort_request = true;
    q->cond.notify_all();
}

// 1 a packet, -1 aborted.
static int packet_queue_get(PacketQueue* q, AVPacket* pkt, int* serial) {
    std::unique_lock<std::mutex> lock(q->mutex);
    for (;;) {
        // Abort is tested before the list, so a stopping decoder leaves the remaining packets
        // behind; decoder_abort flushes them after the join.
        if (q->abort_request)
            return -1;
        if (!q->list.empty()) {
            PacketQueue::Node n = q->list.front();
            q->list.pop_front();
            q->nb_packets--;
            q->size -= n.pkt->size + kPacketNodeBytes;
            // The target must be blank, because a move overwrites it without releasing what it
            // held. decoder_decode_frame therefore unreferences its packet, or keeps it marked as
            // pending, before it asks for another.
            av_packet_move_ref(pkt, n.pkt);
            av_packet_free(&n.pkt);
            if (serial)
                *serial = n.serial;
            return 1;
        }
        q->cond.wait(lock);
    }
}

// ---------------------------------------------------------------- frame queues

static void frame_queue_init(FrameQueue* f, PacketQueue* pktq, int max_size, bool keep_last) {
    // The frame queue borrows the packet queue for its abort flag, so aborting the packets also
    // ends waits for frames. The size is capped at the room of the fixed array, since the indexes
    // wrap at max_size.
    f->pktq = pktq;
    f->max_size = std::min(max_size, kFrameQueueRoom);
    f->keep_last = keep_last;
}

// Empties an entry but keeps its AVFrame and picture buffer for reuse. Clearing hasSub stops the
// destructor from freeing the same subtitle again.
static void frame_queue_unref_item(Frame* vp) {
    av_frame_unref(vp->frame);
    if (vp->hasSub) {
        avsubtitle_free(&vp->sub);
        vp->hasSub = false;
    }
}

// Call it after the abort flag is set. Taking the mutex closes the gap between a waiter's test of
// the flag and its sleep: the waiter either sees the flag or is already asleep and gets the
// notification.
static void frame_queue_signal(FrameQueue* f) {
    std::lock_guard<std::mutex> lock(f->mutex);
    f->cond.notify_all();
}

// rindex_shown is 1 once the entry at rindex has been shown and is being kept. With rindex 2,
// rindex_shown 1 and max_size 3 the next picture is entry (2 + 1) % 3 = 0, while
// frame_queue_peek_last still gives entry 2.
Frame* frame_queue_peek(FrameQueue* f) { return &f->queue[(f->rindex + f->rindex_shown) % f->max_size]; }
Frame* frame_queue_peek_next(FrameQueue* f) { return &f->queue[(f->rindex + f->rindex_shown + 1) % f->max_size]; }
Frame* frame_queue_peek_last(FrameQueue* f) { return &f->queue[f->rindex]; }

// A free entry to write, waiting in steps of at most 1000 ms; null on abort.
static Frame* frame_queue_peek_writable(FrameQueue* f) {
    std::unique_lock<std::mutex> lock(f->mutex);
    while (f->size >= f->max_size && !f->pktq->abort_request)
        f->cond.wait_for(lock, std::chrono::milliseconds(1000));
    if (f->pktq->abort_request)
        return nullptr;
    // The entry is handed out without being counted: readers don't see it until frame_queue_push.
    // A writer that gives up leaves windex where it was and gets the same entry next time.
    return &f->queue[f->windex];
}

Frame* frame_queue_peek_readable(FrameQueue* f, int waitMs) {
    std::unique_lock<std::mutex> lock(f->mutex);
    // An entry kept after showing doesn't count as readable: size 1 with rindex_shown 1 leaves 0,
    // and the caller waits on.
    while (f->size - f->rindex_shown <= 0 && !f->pktq->abort_request) {
        // Null stands for a timeout as well as an abort, so a caller that has to tell them apart
        // must look at the abort flag. After a timeout the count is tested once more, as a frame
        // may have come in at the last moment.
        if (f->cond.wait_for(lock, std::chrono::milliseconds(waitMs)) == std::cv_status::timeout &&
            f->size - f->rindex_shown <= 0)
            return nullptr;
    }
    if (f->pktq->abort_request)
        return nullptr;
    return &f->queue[(f->rindex + f->rindex_shown) % f->max_size];
}

// Publishes the entry that frame_queue_peek_writable gave. All its fields must be set before this
// call, because a reader may take it as soon as the lock is released.
static void frame_queue_push(FrameQueue* f) {
    std::lock_guard<std::mutex> lock(f->mutex);
    if (++f->windex == f->max_size)
        f->windex = 0;
    f->size++;
    f->cond.notify_all();
}

void frame_queue_next(FrameQueue* f) {
    // With keep_last the first call merely marks the entry as shown, so that it can be drawn
    // again. From then on each call frees the old entry and the next becomes the kept one: size 3
    // with rindex_shown 1 goes from 2 remaining to 1.
    if (f->keep_last && !f->rindex_shown) {
        std::lock_guard<std::mutex> lock(f->mutex);
        f->rindex_shown = 1;
        return;
    }
    // Cleaning outside the lock works because the entry still counts in size, so the writer cannot
    // be given it yet. The decrement below is what hands it back, and it has to come last.
    frame_queue_unref_item(&f->queue[f->rindex]);
    std::lock_guard<std::mutex> lock(f->mutex);
    if (++f->rindex == f->max_size)
        f->rindex = 0;
    f->size--;
    f->cond.notify_all();
}

int frame_queue_nb_remaining(FrameQueue* f) {
    std::lock_guard<std::mutex> lock(f->mutex);
    return f->size - f->rindex_shown;
}

// ---------------------------------------------------------------- events

bool push_event(VideoState* is, int type) {
    // A false result means that the event was not added, either as a duplicate or for lack of
    // room. queue_picture copes with this by asking again while it waits.
    std::lock_guard<std::mutex> lock(is->event_mutex);
    // At most one pending event of each kind, ten in all.
    for (const VideoEvent& e : is->events)
        if (e.type == type)
            return false;
    if (is->events.size() >= 10)
        return false;
    is->events.push_back({type, is});
    return true;
}

bool pop_event(VideoState* is, VideoEvent& out) {
    std::lock_guard<std::mutex> lock(is->event_mutex);
    if (is->events.empty())
        return false;
    out = is->events.back();
    is->events.pop_back();
    return true;
}

// ---------------------------------------------------------------- decoders

static void decoder_init(Decoder* d, AVCodecContext* avctx, PacketQueue* queue) {
    // The decoder takes over avctx, which stream_component_close frees after the join. pkt_serial
    // starts at -1 so that the first packet counts as a change of serial, which sets next_pts from
    // start_pts.
    d->avctx = avctx;
    d->queue = queue;
    if (!d->pkt)
        d->pkt = av_packet_alloc();
    d->start_pts = AV_NOPTS_VALUE;
    d->pkt_serial = -1;
    d->finished = 0;
    d->packet_pending = false;
}

// Returns 1 with a frame or subtitle, 0 when the stream is drained, and -1 on abort. It takes out
// what the codec has ready, and when the codec asks for more it fetches a packet of the current
// serial, sends it and starts over.
static int decoder_decode_frame(VideoState* is, Decoder* d, AVFrame* frame, AVSubtitle* sub) {
    int ret = AVERROR(EAGAIN);
    for (;;) {
        // After a seek the queue's serial is ahead of the last packet's. The codec's remaining
        // output belongs to the old place then, so it isn't collected and the code goes straight
        // on to the next packet.
        if (d->queue->serial == d->pkt_serial) {
            do {
                if (d->queue->abort_request)
                    return -1;
                if (d->avctx->codec_type == AVMEDIA_TYPE_VIDEO) {
                    ret = avcodec_receive_frame(d->avctx, frame);
                    if (ret >= 0)
                        frame->pts = frame->best_effort_timestamp;
                } else if (d->avctx->codec_type == AVMEDIA_TYPE_AUDIO) {
                    ret = avcodec_receive_frame(d->avctx, frame);
                    if (ret >= 0) {
                        // Sound times are counted in samples. At 48000 Hz a frame with pts 48000
                        // and 1024 samples sets next_pts to 49024, and a following frame without a
                        // pts takes that value, so the time runs on without a gap.
                        AVRational tb{1, frame->sample_rate};
                        if (frame->pts != AV_NOPTS_VALUE)
                            frame->pts = av_rescale_q(frame->pts, d->avctx->pkt_timebase, tb);
                        else if (d->next_pts != AV_NOPTS_VALUE)
                            frame->pts = av_rescale_q(d->next_pts, d->next_pts_tb, tb);
                        if (frame->pts != AV_NOPTS_VALUE) {
                            d->next_pts = frame->pts + frame->nb_samples;
                            d->next_pts_tb = tb;
                        }
                    }
                }
                if (ret == AVERROR_EOF) {
                    // Storing the serial and not a plain flag makes the end expire by itself: a
                    // flush raises the queue's serial, and stream_drained no longer finds the two
                    // equal.
                    d->finished = d->pkt_serial;
                    // A drained codec refuses further packets until it is flushed; without this
                    // nothing would decode after a loop or a seek back from the end.
                    avcodec_flush_buffers(d->avctx);
                    return 0;
                }
                if (ret >= 0)
                    return 1;
            } while (ret != AVERROR(EAGAIN));
        }
        for (;;) {
            // An empty queue wakes the read thread early, as it may be asleep in wait_for_more for
            // up to 10 ms.
            if (d->queue->nb_packets == 0) {
                std::lock_guard<std::mutex> lock(is->wait_mutex);
                is->continue_read_thread.notify_one();
            }
            // A pending packet was refused by the codec, or is an end marker with more subtitles
            // behind it. It is sent again before a new one is fetched, otherwise it would be lost.
            if (d->packet_pending) {
                d->packet_pending = false;
            } else {
                const int old_serial = d->pkt_serial;
                if (packet_queue_get(d->queue, d->pkt, &d->pkt_serial) < 0)
                    return -1;
                // The first packet of a new serial follows a discontinuity. The codec drops its
                // reference frames and the running sound time starts over, so that nothing from
                // the old place leaks into the new one.
                if (old_serial != d->pkt_serial) {
                    avcodec_flush_buffers(d->avctx);
                    d->finished = 0;
                    d->next_pts = d->start_pts;
                    d->next_pts_tb = d->start_pts_tb;
                }
            }
            // The queue may have been flushed between taking the packet and this test. Stale
            // packets are thrown away until one matches the current serial.
            if (d->queue->serial == d->pkt_serial)
                break;
            av_packet_unref(d->pkt);
        }
        if (d->avctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            int got = 0;
            ret = avcodec_decode_subtitle2(d->avctx, sub, &got, d->pkt);
            // A damaged subtitle packet is treated as one that gave nothing, so the loop goes on
            // to the next packet and the thread survives.
            if (ret < 0) {
                ret = AVERROR(EAGAIN);
            } else {
                // An end marker that still produced a subtitle may have more behind it, so it is
                // kept and sent again until the codec gives nothing and the result becomes
                // AVERROR_EOF.
                if (got && !d->pkt->data)
                    d->packet_pending = true;
                ret = got ? 0 : (d->pkt->data ? AVERROR(EAGAIN) : AVERROR_EOF);
            }
            av_packet_unref(d->pkt);
        } else {
            // AVERROR(EAGAIN) means that the codec's output must be collected first. The packet
            // stays in d->pkt, and the next round receives frames before sending it again.
            if (avcodec_send_packet(d->avctx, d->pkt) == AVERROR(EAGAIN))
                d->packet_pending = true;
            else
                av_packet_unref(d->pkt);
        }
    }
}

// The order matters: set the abort, wake a thread waiting for a free frame entry, join, and only
// then flush. The codec context may be freed once this returns, as the thread that used it is
// gone.
static void decoder_abort(Decoder* d, FrameQueue* fq) {
    if (!d->queue)
        return;
    packet_queue_abort(d->queue);
    frame_queue_signal(fq);
    if (d->thread.joinable())
        d->thread.join();
    packet_queue_flush(d->queue);
}

// ---------------------------------------------------------------- video thread

namespace {

// Keeps the two luma weights used for the colours next to swscale's number for the same matrix, so
// that the scaler and the later conversion cannot disagree. The green weight follows as 1 - kr -
// kb.
struct Matrix {
    float kr, kb;
    int swsTable;
};
constexpr Matrix kMatrix601{TYUVColour::kBT601[0], TYUVColour::kBT601[1], SWS_CS_ITU601};
constexpr Matrix kMatrix709{TYUVColour::kBT709[0], TYUVColour::kBT709[1], SWS_CS_ITU709};

// The matrix a picture's bytes were made with: the stream's own, else what
// encoders assume, BT.601 below 720 lines and BT.709 from 720 on.
Matrix picture_matrix(const AVFrame* f) {
    switch (f->colorspace) {
    case AVCOL_SPC_BT709: return kMatrix709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return kMatrix601;
    case AVCOL_SPC_FCC: return {0.30f, 0.11f, SWS_CS_FCC};
    case AVCOL_SPC_SMPTE240M: return {0.212f, 0.087f, SWS_CS_SMPTE240M};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return {0.2627f, 0.0593f, SWS_CS_BT2020};
    // A picture 576 lines high without a marked matrix gets BT.601, one with exactly 720 gets
    // BT.709. Other unhandled values of colorspace end up here too.
    default: return f->height >= 720 ? kMatrix709 : kMatrix601;
    }
}

// The YUVJ formats are full range by definition, so they count as such even when the frame's
// color_range is unspecified.
bool full_range_format(int format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// The descriptor is null for a format that FFmpeg doesn't know, which counts as not RGB.
bool is_rgb_format(int format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

}  // namespace

// The range and matrix of a decoded YUV picture: limited unless the stream
// or its pixel format says full.
static TYUVColour picture_colour(const AVFrame* f) {
    const Matrix m = picture_matrix(f);
    TYUVColour c;
    c.fullRange = f->color_range == AVCOL_RANGE_JPEG || full_range_format(f->format);
    c.kr = m.kr;
    c.kb = m.kb;
    return c;
}

// The picture of a decoded frame into the entry's buffer as tightly packed
// I420 planes; the GPU turns them into colours. Every pixel format goes
// through the scaler unless it is 4:2:0 planar already. The scaler keeps a
// YUV picture's range and matrix; RGB pictures become full-range YUV.
static bool fill_picture(VideoState* is, Frame* vp, AVFrame* src, SwsContext** sws) {
    const int w = vp->width, h = vp->height;
    // Chroma sizes are rounded down in the packed layout. A picture of 853 x 481 has planes of 426
    // x 240, with u at byte 410293 and v at 512533; the last odd column and row have no chroma of
    // their own.
    const int cw = w / 2, ch = h / 2;
    char* y = vp->buffer.data();
    char* u = y + size_t(w) * h;
    char* v = u + size_t(cw) * ch;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(y), reinterpret_cast<uint8_t*>(u), reinterpret_cast<uint8_t*>(v),
                       nullptr};
    int dstStride[4] = {w, cw, cw, 0};
    vp->colour = picture_colour(src);
    vp->rgba = queues_rgba(is, w, h);
    // The buffer holds the whole picture: a resampled one fits in it.
    const int fitTo[2] = {is->fit_width.load(), is->fit_height.load()};
    // scaled_rect writes the rectangle only when it succeeds, so the zeros stand for "not
    // resampled". video_display recognises a resampled picture by scaledW above 0.
    int rect[4] = {0, 0, 0, 0};
    const bool scaled = vp->rgba && scaled_rect(w, h, fitTo[0], fitTo[1], rect);
    vp->scaledX = rect[0];
    vp->scaledY = rect[1];
    vp->scaledW = scaled ? rect[2] : 0;
    vp->scaledH = scaled ? rect[3] : 0;
    // Kept from the same reading that gave the rectangle. The fit size may change before the
    // picture is drawn, and video_display compares these values with the current render size.
    vp->fittedTo[0] = fitTo[0];
    vp->fittedTo[1] = fitTo[1];
    auto toRgba = [&](const uint8_t* const planes[3], const int strides[3]) {
        uint8_t* out = reinterpret_cast<uint8_t*>(y);
        // A picture that already fits at its own size takes the plain conversion, yet it stays
        // marked as scaled, so it is still drawn unfiltered at its whole-pixel position.
        if (scaled && (rect[2] != w || rect[3] != h))
            yuv420_to_rgba_scaled(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], w, h, vp->colour,
                                  out, rect[2] * 4, rect[2], rect[3]);
        else
            yuv420_to_rgba(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], w, h, vp->colour, out,
                           w * 4);
    };
    const bool planar420 = (src->format == AV_PIX_FMT_YUV420P || src->format == AV_PIX_FMT_YUVJ420P) &&
                           src->width == w && src->height == h;
    // The decoder's planes are converted directly, with their own strides, so this path needs no
    // intermediate copy.
    if (vp->rgba && planar420) {
        toRgba(src->data, src->linesize);
        return true;
    }
    // Copied row by row because the decoder may pad its rows: a picture 854 wide can have a
    // linesize of 896, while the packed planes have no gaps.
    if (planar420) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane ? ch : h, bytes = plane ? cw : w;
            for (int r = 0; r < rows; ++r)
                std::memcpy(dst[plane] + size_t(r) * bytes, src->data[plane] + size_t(r) * src->linesize[plane],
                            size_t(bytes));
        }
        return true;
    }
    *sws = sws_getCachedContext(*sws, src->width, src->height, AVPixelFormat(src->format), w, h, AV_PIX_FMT_YUV420P,
                                SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!*sws) {
        logLine(wxLOG_Error, L"Cannot initialize the conversion context");
        // Marks the player as closed, and the false result makes queue_picture return -1, which
        // ends the video thread.
        is->closed = true;
        return false;
    }
    // Must come after picture_colour, which knows nothing of RGB sources, and before the range is
    // read below, so that the scaler's output and the colour stored with the picture agree.
    if (is_rgb_format(src->format))
        vp->colour.fullRange = true;
    // The same table and range on both sides make the scaler change just the layout and size of
    // the samples. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and
    // saturation leave the values alone.
    const int* table = sws_getCoefficients(picture_matrix(src).swsTable);
    const int range = vp->colour.fullRange ? 1 : 0;
    sws_setColorspaceDetails(*sws, table, range, table, range, 0, 1 << 16, 1 << 16);
    // The scaler writes whole chroma samples for odd sizes; give it room.
    if (w % 2 || h % 2 || vp->rgba) {
        // Here chroma sizes are rounded up, as yuv420_to_rgba expects. For 853 x 481 the scaler
        // writes 427 x 241 samples a plane, and the copy below keeps 426 x 240 of them for the
        // packed layout.
        std::vector<uint8_t> py(size_t(w) * h), pu(size_t((w + 1) / 2) * ((h + 1) / 2)), pv(pu.size());
        uint8_t* tmp[4] = {py.data(), pu.data(), pv.data(), nullptr};
        int tmpStride[4] = {w, (w + 1) / 2, (w + 1) / 2, 0};
        sws_scale(*sws, src->data, src->linesize, 0, src->height, tmp, tmpStride);
        if (vp->rgba) {
            toRgba(tmp, tmpStride);
            return true;
        }
        // Luma has the same tight rows in both places and goes over in one piece. Chroma rows
        // differ in length for an odd width and need a copy for each row.
        std::memcpy(y, py.data(), py.size());
        for (int r = 0; r < ch; ++r) {
            std::memcpy(u + size_t(r) * cw, pu.data() + size_t(r) * tmpStride[1], size_t(cw));
            std::memcpy(v + size_t(r) * cw, pv.data() + size_t(r) * tmpStride[2], size_t(cw));
        }
        return true;
    }
    sws_scale(*sws, src->data, src->linesize, 0, src->height, dst, dstStride);
    return true;
}

// Fills the next free entry of pictq and publishes it. On success the frame's references have
// moved into the entry; a result of -1 means abort or a failed conversion, and the caller ends its
// loop.
static int queue_picture(VideoState* is, AVFrame* src, double pts, double duration, int64_t pos, int serial,
                         SwsContext** sws) {
    Frame* vp = frame_queue_peek_writable(&is->pictq);
    if (!vp)
        return -1;
    vp->sar = src->sample_aspect_ratio;
    // An entry goes through the handshake with the main thread when it has no buffer, when
    // reallocate is set, or when the picture size differs from the entry's last one. Otherwise the
    // buffer is reused as it is.
    if (vp->buffer.empty() || vp->reallocate || !vp->allocated || vp->width != src->width ||
        vp->height != src->height) {
        {
            // Size and flags change together under the queue's mutex. allocated has to be cleared
            // before the event is pushed, or an answer could be overwritten and the wait below
            // would not see it.
            std::lock_guard<std::mutex> lock(is->pictq.mutex);
            vp->allocated = false;
            vp->reallocate = false;
            vp->width = src->width;
            vp->height = src->height;
        }
        is->width = src->width;
        is->height = src->height;
        // The main thread answers (and starts the sound feed); the texture
        // follows there when the picture is drawn.
        push_event(is, kEventAllocate);
        std::unique_lock<std::mutex> lock(is->pictq.mutex);
        // The event is pushed again at each wake-up, at least every 100 ms, because push_event may
        // have refused it with ten pending. This takes event_mutex while pictq.mutex is held, so
        // no code may lock the two the other way round.
        while (!vp->allocated && !is->videoq.abort_request)
            is->pictq.cond.wait_for(lock, std::chrono::milliseconds(100), [&] {
                if (!vp->allocated)
                    push_event(is, kEventAllocate);
                return vp->allocated || is->videoq.abort_request.load();
            });
        if (is->videoq.abort_request)
            return -1;
        // Sized here rather than on the main thread: filling megabytes of
        // fresh pages there held up the pictures due at the start.
        const size_t bytes = picture_bytes(is, vp->width, vp->height);
        if (vp->buffer.size() != bytes)
            vp->buffer.assign(bytes, 0);
    }
    if (!fill_picture(is, vp, src, sws))
        return -1;
    // The times and serial belong to the entry before it is pushed, since the main thread may read
    // them right after. The new id tells video_display that the texture holds another picture.
    vp->pts = pts;
    vp->duration = duration;
    vp->pos = pos;
    vp->serial = serial;
    vp->id = ++is->picture_count;
    // Comes after fill_picture, which still reads the planes through src: the move leaves src
    // blank.
    av_frame_move_ref(vp->frame, src);
    frame_queue_push(&is->pictq);
    return 0;
}

static int video_thread(VideoState* is) {
    nameThread("ffmpeg Decoder");
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    // Read once at the start. stream_component_open sets video_st before it starts this thread,
    // and stream_component_close clears it after the join.
    const AVRational tb = is->video_st->time_base;
    const AVRational frame_rate = av_guess_frame_rate(is->ic, is->video_st, nullptr);
    if (!frame)
        return -1;
    for (;;) {
        const int got = decoder_decode_frame(is, &is->viddec, frame, nullptr);
        if (got < 0)
            break;
        if (!got)
            continue;
        // Turns the pts into seconds: 180000 in a time base of 1/90000 gives 2.0. NAN marks a
        // frame without a time, and the dropping test below leaves such frames alone.
        double dpts = frame->pts == AV_NOPTS_VALUE ? NAN : av_q2d(tb) * double(frame->pts);
        frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(is->ic, is->video_st, frame);
        // Sizes are tested before anything is allocated from them. The product is taken in 64 bits
        // because two large sides can overflow an int; a refused frame is skipped and decoding
        // goes on.
        if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxPictureSide ||
            frame->height > kMaxPictureSide || int64_t(frame->width) * frame->height > kMaxPicturePixels ||
            av_image_check_size(unsigned(frame->width), unsigned(frame->height), 0, nullptr) < 0) {
            av_frame_unref(frame);
            continue;
        }
        // A positive framedrop permits dropping under any master clock, a negative one only while
        // get_master_sync_type is not 1, and 0 turns it off.
        if (is->framedrop > 0 || (is->framedrop && get_master_sync_type(is) != 1)) {
            if (frame->pts != AV_NOPTS_VALUE) {
                const double diff = dpts - get_master_clock(is);
                int vserial;
                {
                    std::lock_guard<std::mutex> lock(is->vidclk.lock);
                    vserial = is->vidclk.serial;
                }
                // A late frame is dropped before the costly conversion. It must be behind the
                // master clock by less than kNoSyncThreshold, as a larger gap means that the
                // clocks don't match, belong to the clock's serial, and have packets waiting
                // behind it, so that a picture still follows.
                if (!std::isnan(diff) && std::fabs(diff) < kNoSyncThreshold && diff < 0 &&
                    is->viddec.pkt_serial == vserial && is->videoq.nb_packets) {
                    is->frame_drops_early++;
                    av_frame_unref(frame);
                    continue;
                }
            }
        }
        // The duration is the inverse of the frame rate: 30000/1001 gives about 0.0334 s. An
        // unknown rate gives 0.
        const double duration =
            (frame_rate.num && frame_rate.den) ? av_q2d(AVRational{frame_rate.den, frame_rate.num}) : 0;
        const int ret = queue_picture(is, frame, dpts, duration, frame->pkt_pos, is->viddec.pkt_serial, &sws);
        av_frame_unref(frame);
        if (ret < 0)
            break;
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    return 0;
}

static int subtitle_thread(VideoState* is) {
    nameThread("ffmpeg Decoder");
    for (;;) {
        // The entry is reserved before decoding, as the subtitle is decoded straight into it. If
        // nothing comes out it isn't pushed, and the next round gets the same one.
        Frame* sp = frame_queue_peek_writable(&is->subpq);
        if (!sp)
            return 0;
        const int got = decoder_decode_frame(is, &is->subdec, nullptr, &sp->sub);
        if (got < 0)
            break;
        // Format 1 is text. hasSub is set here because it makes the entry the owner of the
        // rectangles, to be freed by frame_queue_unref_item or the destructor.
        if (got && sp->sub.format == 1) {
            sp->hasSub = true;
            // The subtitle's pts counts in units of AV_TIME_BASE, a million to the second:
            // 12500000 becomes 12.5.
            sp->pts = sp->sub.pts != AV_NOPTS_VALUE ? double(sp->sub.pts) / AV_TIME_BASE : 0;
            sp->serial = is->subdec.pkt_serial;
            sp->width = is->subdec.avctx->width;
            sp->height = is->subdec.avctx->height;
            frame_queue_push(&is->subpq);
        } else if (got) {
            // Bitmap subtitles are never shown.
            avsubtitle_free(&sp->sub);
        }
    }
    return 0;
}

// Moves decoded sound into sampq without resampling it. When the queue is full it waits in
// frame_queue_peek_writable, which also holds back the packets and in the end the read thread.
int audio_decode_thread(VideoState* is) {
    nameThread("ffmpeg Decoder");
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return -1;
    for (;;) {
        const int got = decoder_decode_frame(is, &is->auddec, frame, nullptr);
        if (got < 0)
            break;
        if (!got)
            continue;
        Frame* af = frame_queue_peek_writable(&is->sampq);
        if (!af)
            break;
        // decoder_decode_frame has already rescaled the pts to samples, so the time base here is 1
        // / sample_rate and not the stream's. A frame of 1024 samples at 48000 Hz lasts about
        // 0.0213 s.
        const AVRational tb{1, frame->sample_rate};
        af->pts = frame->pts == AV_NOPTS_VALUE ? NAN : double(frame->pts) * av_q2d(tb);
        af->pos = frame->pkt_pos;
        af->serial = is->auddec.pkt_serial;
        af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
        av_frame_move_ref(af->frame, frame);
        frame_queue_push(&is->sampq);
    }
    av_frame_free(&frame);
    return 0;
}

// ---------------------------------------------------------------- components

static std::atomic<unsigned> videoDecodeThreads{0};

// Takes effect for streams opened afterwards. 0 leaves the number to the count of cores.
void set_video_decode_threads(unsigned threads) { videoDecodeThreads = threads; }

static int stream_component_open(VideoState* is, int stream_index) {
    AVFormatContext* ic = is->ic;
    if (stream_index < 0 || stream_index >= int(ic->nb_streams))
        return -1;
    // Held until the function returns. Probing in stream_open and freeing a codec context take the
    // same lock, so these steps don't overlap between players.
    wxCriticalSectionLocker codecLock(avcodec_open_lock());
    AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
    if (!avctx)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(avctx, ic->streams[stream_index]->codecpar);
    if (ret < 0) {
        avcodec_free_context(&avctx);
        return ret;
    }
    // decoder_decode_frame rescales sound times from this time base; a new context doesn't have
    // it, as it isn't among the codec parameters.
    avctx->pkt_timebase = ic->streams[stream_index]->time_base;
    const AVCodec* codec = avcodec_find_decoder(avctx->codec_id);
    if (!codec) {
        BRN_LOG(wxLOG_Error, L"No codec could be found with id %d", int(avctx->codec_id));
        avcodec_free_context(&avctx);
        return -1;
    }
    avctx->codec_id = codec->id;
    AVDictionary* opts = nullptr;
    if (avctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Pictures decode on frame and slice threads, one per core (FFmpeg
        // takes no more than 16 to good use).
        const unsigned threads = videoDecodeThreads;
        // hardware_concurrency may return 0 when the count is unknown, which the clamp makes 1; 32
        // cores become 16.
        avctx->thread_count = int(threads ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
        avctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    } else {
        av_dict_set(&opts, "threads", "auto", 0);
    }
    ret = avcodec_open2(avctx, codec, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
        avcodec_free_context(&avctx);
        return 0;
    }
    is->eof = 0;
    // stream_open set all streams to be discarded. Without this line the demuxer would deliver no
    // packets for the one opened here.
    ic->streams[stream_index]->discard = AVDISCARD_DEFAULT;
    switch (avctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        AVChannelLayout wanted{};
        // More than two channels are asked for as stereo; mono and stereo keep their layout. When
        // the layout is unspecified the default for the channel count is used, with at least one
        // channel.
        if (avctx->ch_layout.nb_channels > 2)
            av_channel_layout_default(&wanted, 2);
        else if (av_channel_layout_copy(&wanted, &avctx->ch_layout) < 0 || wanted.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&wanted, std::max(1, avctx->ch_layout.nb_channels));
        ret = audio_open(&wanted, std::min(2, wanted.nb_channels), &is->audio_tgt);
        av_channel_layout_uninit(&wanted);
        if (ret < 0) {
            avcodec_free_context(&avctx);
            return 0;
        }
        // A result that isn't negative is the size of the device buffer in bytes, and the
        // threshold below turns it into seconds: 8192 bytes at 176400 bytes per second are about
        // 0.046 s.
        is->audio_hw_buf_size = ret;
        av_channel_layout_uninit(&is->audio_src.ch_layout);
        is->audio_src.freq = is->audio_tgt.freq;
        is->audio_src.fmt = is->audio_tgt.fmt;
        av_channel_layout_copy(&is->audio_src.ch_layout, &is->audio_tgt.ch_layout);
        is->audio_buf_size = 0;
        is->audio_buf_index = 0;
        // About 0.794, the factor whose 20th power is 0.01: in a running average a difference
        // measured 20 steps ago keeps one hundredth of its weight.
        is->audio_diff_avg_coef = std::exp(std::log(0.01) / 20);
        is->audio_diff_avg_count = 0;
        is->audio_diff_threshold = double(is->audio_hw_buf_size) / is->audio_tgt.bytes_per_sec;
        is->audio_stream = stream_index;
        is->audio_st = ic->streams[stream_index];
        decoder_init(&is->auddec, avctx, &is->audioq);
        // Demuxers with these flags and no read_seek of their own get the stream's start time as
        // the first sound time. It has to come after decoder_init, which clears start_pts, and
        // before the thread starts.
        if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
            !ic->iformat->read_seek) {
            is->auddec.start_pts = is->audio_st->start_time;
            is->auddec.start_pts_tb = is->audio_st->time_base;
        }
        packet_queue_start(&is->audioq);
        is->has_audio = true;
        is->auddec.thread = std::thread(audio_decode_thread, is);
        break;
    }
    case AVMEDIA_TYPE_VIDEO:
        is->video_stream = stream_index;
        is->video_st = ic->streams[stream_index];
        decoder_init(&is->viddec, avctx, &is->videoq);
        packet_queue_start(&is->videoq);
        is->has_video = true;
        is->viddec.thread = std::thread(video_thread, is);
        // Lets the read thread queue the attached picture, if the stream is one. The request comes
        // after packet_queue_start, because an aborted queue would refuse it.
        is->queue_attachments_req = true;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->subtitle_stream = stream_index;
        is->subtitle_st = ic->streams[stream_index];
        decoder_init(&is->subdec, avctx, &is->subtitleq);
        packet_queue_start(&is->subtitleq);
        is->subdec.thread = std::thread(subtitle_thread, is);
        break;
    default: avcodec_free_context(&avctx); break;
    }
    return 0;
}

static void stream_component_close(VideoState* is, int stream_index) {
    AVFormatContext* ic = is->ic;
    // Makes the call harmless for a stream that was not opened, whose index is -1, and for an
    // input that failed to open. stream_open's failure path and stream_close depend on this.
    if (!ic || stream_index < 0 || stream_index >= int(ic->nb_streams))
        return;
    AVCodecParameters* par = ic->streams[stream_index]->codecpar;
    Decoder* d = nullptr;
    FrameQueue* fq = nullptr;
    switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        d = &is->auddec;
        fq = &is->sampq;
        break;
    case AVMEDIA_TYPE_VIDEO:
        d = &is->viddec;
        fq = &is->pictq;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        d = &is->subdec;
        fq = &is->subpq;
        break;
    default: return;
    }
    // Joins the decoder's thread first. It uses the codec context and the stream pointers, all of
    // which are cleared below.
    decoder_abort(d, fq);
    {
        wxCriticalSectionLocker codecLock(avcodec_open_lock());
        avcodec_free_context(&d->avctx);
    }
    ic->streams[stream_index]->discard = AVDISCARD_ALL;
    switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        is->audio_st = nullptr;
        is->audio_stream = -1;
        is->has_audio = false;
        break;
    case AVMEDIA_TYPE_VIDEO:
        is->video_st = nullptr;
        is->video_stream = -1;
        is->has_video = false;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        is->subtitle_st = nullptr;
        is->subtitle_stream = -1;
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- file callbacks

static int read_packet(void* opaque, uint8_t* buf, int size) {
    auto* is = static_cast<VideoState*>(opaque);
    if (size <= 0)
        return AVERROR(EINVAL);
    // The position is taken before the read moves it, since it says which part of the buffer lies
    // in the head.
    const long pos = is->file->GetCurrentPos();
    const size_t n = is->file->ReadMem(buf, size_t(size));
    if (n == 0)
        return AVERROR_EOF;
    // An enciphered head is read deciphered; the file itself stays as installed.
    if (is->decipherHeader && pos >= 0 && pos < long(is->header.size())) {
        // Only the overlap is replaced. With a head of 1000 bytes, a read of 300 at position 900
        // gets its first 100 bytes from the deciphered copy and keeps the other 200 as read.
        const size_t end = std::min(is->header.size(), size_t(pos) + n);
        std::memcpy(buf, is->header.data() + pos, end - size_t(pos));
    }
    return int(n);
}

static int64_t packet_seek(void* opaque, int64_t offset, int whence) {
    auto* is = static_cast<VideoState*>(opaque);
    const int64_t length = is->file->GetFileLength();
    // FFmpeg asks for the length through the same callback; the position must not move.
    if (whence == AVSEEK_SIZE)
        return length;
    int64_t target;
    // AVSEEK_FORCE is a hint that may be added to whence, and it would keep the cases from
    // matching. A target equal to the length is accepted, so seeking to the very end works.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = is->file->GetCurrentPos() + offset; break;
    case SEEK_END: target = length + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (target < 0 || target > length || !is->file->Seek((unsigned long long)target, 0))
        return AVERROR(EINVAL);
    return is->file->GetCurrentPos();
}

// FFmpeg polls this during blocking operations. A result of 1 makes them give up, so stream_close
// need not wait for a long read to finish.
static int decode_interrupt_cb(void* ctx) { return static_cast<VideoState*>(ctx)->abort_request ? 1 : 0; }

// ---------------------------------------------------------------- stream choice

bool show_stream(AVFormatContext* ic, int stream, AVMediaType type, const char* language) {
    if (!ic || stream < 0 || stream >= int(ic->nb_streams) || !language)
        return false;
    AVStream* st = ic->streams[stream];
    if (st->codecpar->codec_type != type)
        return false;
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "language", nullptr, 0);
    if (!tag || !tag->value)
        return false;
    // Both sides are normalised before the comparison, so the file's tag and the game's setting
    // may spell a language differently as far as normalize_language maps them together. A stream
    // without a tag matches nothing.
    return normalize_language(tag->value) == normalize_language(language);
}

static int last_matching_stream(AVFormatContext* ic, AVMediaType type, const wxString& language) {
    if (language.empty())
        return -1;
    std::string lang(language.mb_str());
    if (lang.size() > 99)
        lang.resize(99);
    // The search doesn't stop at the first hit: if streams 1 and 3 both carry the language, 3 is
    // returned. -1 means none, and stream_open then keeps its own choice of sound.
    int found = -1;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (show_stream(ic, int(i), type, lang.c_str()))
            found = int(i);
    return found;
}

// ---------------------------------------------------------------- read thread

bool read_queues_full(VideoState* is) {
    // A stream that is absent, aborted or just an attached picture counts as having enough.
    // Otherwise its queue, which never fills, would keep the reader going until the byte limit.
    auto enough = [](PacketQueue& q, AVStream* st, bool present) {
        if (!present || q.abort_request)
            return true;
        if (st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return true;
        return q.nb_packets > kMinFrames;
    };
    if (is->infinite_buffer >= 1)
        return false;
    // The limit on bytes covers the three queues together and applies even if one of them is still
    // short of packets; it bounds the memory for files with badly interleaved streams.
    if (is->audioq.size + is->videoq.size + is->subtitleq.size > kMaxQueueBytes)
        return true;
    return enough(is->audioq, is->audio_st, is->audio_stream >= 0) &&
           enough(is->videoq, is->video_st, is->video_stream >= 0) &&
           enough(is->subtitleq, is->subtitle_st, is->subtitle_stream >= 0);
}

// Playback is over when each present stream's decoder has met the end marker of the current serial
// and its frames have been consumed. Subtitles aren't asked, so one left in the queue does not
// hold up the end.
static bool stream_drained(VideoState* is) {
    return (!is->audio_st || (is->auddec.finished == is->audioq.serial && frame_queue_nb_remaining(&is->sampq) == 0)) &&
           (!is->video_st || (is->viddec.finished == is->videoq.serial && frame_queue_nb_remaining(&is->pictq) == 0));
}

static void wait_for_more(VideoState* is, int ms) {
    std::unique_lock<std::mutex> lock(is->wait_mutex);
    // Closing and seeking set their flag before they notify under this lock:
    // a flag set since the loop looked is seen here, not slept through.
    if (!is->abort_request && !is->seek_req)
        is->continue_read_thread.wait_for(lock, std::chrono::milliseconds(ms));
}

static void video_read_thread(VideoState* is) {
    nameThread("ffmpeg Read");
    AVFormatContext* ic = is->ic;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) {
        push_event(is, kEventQuit);
        return;
    }
    // Each pass handles pause, seek and attached picture before it reads at most one packet. The
    // tests for full queues and the end come after the seek, so a request is served even when the
    // queues are full.
    for (;;) {
        if (is->abort_request)
            break;
        if (is->paused != is->last_paused) {
            is->last_paused = is->paused;
            if (is->paused)
                is->read_pause_return = av_read_pause(ic);
            else
                av_read_play(ic);
        }
        if (is->seek_req) {
            const int64_t target = is->seek_pos, rel = is->seek_rel;
            // The limits keep a relative seek on the right side of the old place. With target
            // 10000000 and rel 5000000 the old place was 5000000, and min becomes 5000002, so a
            // jump forward cannot land at or before it.
            const int64_t min = rel > 0 ? target - rel + 2 : INT64_MIN;
            const int64_t max = rel < 0 ? target - rel - 2 : INT64_MAX;
            if (avformat_seek_file(ic, -1, min, target, max, is->seek_flags) < 0) {
                BRN_LOG(wxLOG_Error, L"%s: error while seeking", wxString(is->filename.c_str()));
            } else {
                // Flushing raises the serials, by which the decoders notice the jump. It is done
                // only after the seek has succeeded, so a failed one leaves playback as it was.
                if (is->audio_stream >= 0)
                    packet_queue_flush(&is->audioq);
                if (is->subtitle_stream >= 0)
                    packet_queue_flush(&is->subtitleq);
                if (is->video_stream >= 0)
                    packet_queue_flush(&is->videoq);
                // After a seek by bytes the new time isn't known, and NAN says so; otherwise the
                // clock is set to the target in seconds.
                if (is->seek_flags & AVSEEK_FLAG_BYTE)
                    set_clock(&is->extclk, NAN, 0);
                else
                    set_clock(&is->extclk, double(target) / AV_TIME_BASE, 0);
            }
            // Cleared after the target has been used and the queues are flushed: until then
            // stream_seek refuses new requests, so the seek fields cannot change halfway. A failed
            // seek clears it as well and isn't tried again.
            is->seek_req = false;
            is->queue_attachments_req = true;
            is->eof = 0;
            is->end_of_playback = false;
            // Paused: the main thread shows exactly one picture at the new place.
            if (is->paused)
                is->step_request = true;
        }
        if (is->queue_attachments_req) {
            // A cover picture comes once from the stream header. The put leaves the packet blank,
            // so it can serve as the end marker right after, which makes the decoder give the
            // picture out. A seek flushes it, hence the new request there.
            if (is->video_st && (is->video_st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                if (av_packet_ref(pkt, &is->video_st->attached_pic) >= 0) {
                    packet_queue_put(&is->videoq, pkt);
                    packet_queue_put_nullpacket(&is->videoq, pkt, is->video_stream);
                }
            }
            is->queue_attachments_req = false;
        }
        if (read_queues_full(is)) {
            wait_for_more(is, 10);
            continue;
        }
        if (!is->paused && stream_drained(is)) {
            // Looping is an ordinary seek to the start, which the next pass carries out. It waits
            // for the drained state, so the last frames are consumed before the jump.
            if (is->loop) {
                if (!is->seek_req)
                    stream_seek(is, is->start_time != AV_NOPTS_VALUE ? is->start_time : 0, 0, false);
                continue;
            }
            if (is->eof) {
                is->end_of_playback = true;
                wait_for_more(is, 10);
                continue;
            }
        }
        const int ret = av_read_frame(ic, pkt);
        if (ret < 0) {
            // The test of eof queues the end markers once for each end of file, though this branch
            // runs again on every retry. A successful read or a seek clears it.
            if ((ret == AVERROR_EOF || avio_feof(ic->pb)) && !is->eof) {
                if (is->video_stream >= 0)
                    packet_queue_put_nullpacket(&is->videoq, pkt, is->video_stream);
                if (is->audio_stream >= 0)
                    packet_queue_put_nullpacket(&is->audioq, pkt, is->audio_stream);
                if (is->subtitle_stream >= 0)
                    packet_queue_put_nullpacket(&is->subtitleq, pkt, is->subtitle_stream);
                is->eof = 1;
            }
            if (ic->pb && ic->pb->error && ic->pb->error != AVERROR_EOF) {
                // A broken file ends like a finished one once the queues drain.
                is->eof = 1;
            }
            wait_for_more(is, 10);
            continue;
        }
        is->eof = 0;
        is->end_of_playback = false;
        // Packets go out by stream index. Those of an attached picture are dropped, as the block
        // above has queued that picture already; otherwise it would be decoded twice.
        if (pkt->stream_index == is->audio_stream)
            packet_queue_put(&is->audioq, pkt);
        else if (pkt->stream_index == is->video_stream && !(is->video_st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            packet_queue_put(&is->videoq, pkt);
        else if (pkt->stream_index == is->subtitle_stream)
            packet_queue_put(&is->subtitleq, pkt);
        else
            av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
}

// ---------------------------------------------------------------- open and close

static void close_input(VideoState* is) {
    // The demuxer goes first because it may still use the I/O context, and the file last because
    // read_packet and packet_seek work on it. avformat_close_input leaves a custom I/O context to
    // its owner.
    if (is->ic)
        avformat_close_input(&is->ic);
    if (is->avio) {
        // The buffer is freed through the context, as FFmpeg may have replaced the one that
        // stream_open allocated. avio_context_free doesn't free it.
        av_freep(&is->avio->buffer);
        avio_context_free(&is->avio);
    }
    is->file.reset();
}

// Above 0 converts pictures on the CPU, 0 leaves them to the GPU, and a negative value decides by
// the renderer's description each time a stream is opened.
int g_videoConversion = -1;

// Sets up queues and clocks, opens the file behind FFmpeg's callbacks, probes it, opens the chosen
// streams and starts the read thread last, when all it uses is in place. On false everything
// opened so far has been closed again.
bool stream_open(VideoState* is, const char* name) {
    is->filename.assign(name, strnlen(name, 1023));
    is->convert_rgba =
        g_videoConversion > 0 || (g_videoConversion < 0 && g_subSys && software_renderer(g_subSys->GetAdapterInfo()));
    // Pictures and sound keep the last entry after it is shown, so a picture can be drawn again
    // while paused; subtitles are released at once.
    frame_queue_init(&is->pictq, &is->videoq, kPictureQueueSize, true);
    frame_queue_init(&is->subpq, &is->subtitleq, kSubtitleQueueSize, false);
    frame_queue_init(&is->sampq, &is->audioq, kSampleQueueSize, true);
    // The first two clocks watch the serial of their packet queue, which lets a clock set before a
    // flush be recognised as stale. The external clock has no queue and points to its own serial.
    init_clock(&is->vidclk, &is->videoq.serial);
    init_clock(&is->audclk, &is->audioq.serial);
    init_clock(&is->extclk, &is->extclk.own_serial);
    is->audio_clock_serial = -1;
    const wxString path(name);

    // Usable at any stage: the streams not opened have index -1 and close_input tests its
    // pointers. Until is->ic is set the format context isn't covered, so the earlier exits free it
    // themselves.
    auto fail = [&] {
        stream_component_close(is, is->audio_stream);
        stream_component_close(is, is->video_stream);
        stream_component_close(is, is->subtitle_stream);
        close_input(is);
        return false;
    };
    is->file = std::make_unique<TFile>();
    TComposedFileManager::Open(*is->file, wxFileName(path));
    AVFormatContext* ic = avformat_alloc_context();
    if (!ic) {
        logLine(wxLOG_Error, L"Could not allocate context (ffmpeg)");
        return fail();
    }
    if (!is->file->IsOpened()) {
        avformat_free_context(ic);
        BRN_LOG(wxLOG_Error, L"Could not open file %s", path);
        return fail();
    }
    if (is->decipherHeader) {
        // The head is read once here; read_packet hands it out deciphered.
        is->header.assign(size_t(std::min<long>(kHeaderBytes, is->file->GetFileLength())), 0);
        const size_t got = is->file->ReadMem(is->header.data(), is->header.size());
        // A file shorter than expected gives a shorter head, and read_packet takes the length to
        // replace from this size.
        is->header.resize(got);
        TMemoryBuffer piece;
        piece.AppendData(is->header.data(), got);
        piece.Decrypt(TContainerPasswords::GetMoviePassword(), nullptr, 0);
        std::memcpy(is->header.data(), piece.GetData(), got);
        // Back to the start, because the demuxer begins reading at the current position and must
        // see the head again through read_packet.
        is->file->Seek(0, 0);
    }
    const int ioSize = 32768;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioSize));
    is->avio = ioBuffer ? avio_alloc_context(ioBuffer, ioSize, 0, is, read_packet, nullptr, packet_seek) : nullptr;
    if (!is->avio) {
        av_free(ioBuffer);
        avformat_free_context(ic);
        logLine(wxLOG_Error, L"Could not allocate context (ffmpeg)");
        return fail();
    }
    ic->pb = is->avio;
    // Tells FFmpeg that the I/O context belongs to the caller, so that closing the input doesn't
    // close it too.
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
    ic->interrupt_callback.callback = decode_interrupt_cb;
    ic->interrupt_callback.opaque = is;
    if (avformat_open_input(&ic, is->filename.c_str(), nullptr, nullptr) < 0) {
        BRN_LOG(wxLOG_Warning, L"Could not open video file '%s'", path);
        return fail();
    }
    // Set only after success, because avformat_open_input frees the context itself on failure and
    // is->ic would be left pointing at freed memory.
    is->ic = ic;
    av_format_inject_global_side_data(ic);
    int probed;
    {
        wxCriticalSectionLocker codecLock(avcodec_open_lock());
        probed = avformat_find_stream_info(ic, nullptr);
    }
    if (probed < 0) {
        BRN_LOG(wxLOG_Error, L"Could not find codec parameters '%s'", path);
        return fail();
    }
    // Probing may have run to the end of a short file. The read thread asks avio_feof after a
    // failed read, and a leftover flag would look like the end.
    if (ic->pb)
        ic->pb->eof_reached = 0;
    if (is->seek_by_bytes < 0)
        is->seek_by_bytes = (ic->iformat->flags & AVFMT_TS_DISCONT) && strcmp("ogg", ic->iformat->name) != 0;
    is->max_frame_duration = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
    is->realtime =
        !strcmp(ic->iformat->name, "rtp") || !strcmp(ic->iformat->name, "rtsp") || !strcmp(ic->iformat->name, "sdp");
    // Start from nothing wanted; stream_component_open switches its own stream back on, and the
    // demuxer may skip the rest.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Passing the video stream prefers sound that belongs to the same programme. A track in the
    // wanted language, if there is one, replaces this choice below.
    int audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    const int subtitle = last_matching_stream(ic, AVMEDIA_TYPE_SUBTITLE, g_subtitleLanguage);
    const int wantedAudio = last_matching_stream(ic, AVMEDIA_TYPE_AUDIO, g_audioLanguage);
    if (wantedAudio >= 0)
        audio = wantedAudio;
    if (audio >= 0)
        stream_component_open(is, audio);
    if (video >= 0)
        stream_component_open(is, video);
    if (subtitle >= 0)
        stream_component_open(is, subtitle);
    // The results of the three opens aren't looked at; the indexes tell which succeeded. One of
    // picture or sound is enough to play.
    if (is->video_stream < 0 && is->audio_stream < 0) {
        BRN_LOG(wxLOG_Error, L"%s: could not open codecs", path);
        return fail();
    }
    if (is->infinite_buffer < 0 && is->realtime)
        is->infinite_buffer = 1;
    is->read_tid = std::thread(video_read_thread, is);
    return true;
}

void stream_close(VideoState* is) {
    // A second call does nothing, so closing twice is harmless.
    if (is->stream_closed)
        return;
    is->stream_closed = true;
    if (is->paused)
        stream_toggle_pause(is);
    // The flag is set before the queues are aborted: it stops the read loop and, through
    // decode_interrupt_cb, a read that is blocked inside FFmpeg.
    is->abort_request = true;
    packet_queue_abort(&is->audioq);
    packet_queue_abort(&is->videoq);
    packet_queue_abort(&is->subtitleq);
    // Whoever waits for a frame (the sound feed among them) sees the abort now,
    // not when its wait runs out.
    frame_queue_signal(&is->sampq);
    frame_queue_signal(&is->pictq);
    frame_queue_signal(&is->subpq);
    {
        std::lock_guard<std::mutex> lock(is->wait_mutex);
        is->continue_read_thread.notify_all();
    }
    // The read thread uses the format context, the stream pointers and the queues, so it has to be
    // gone before any of them is closed. The sound feed stops next, ahead of the decoder and the
    // samples it draws on.
    if (is->read_tid.joinable())
        is->read_tid.join();
    stop_audio_feed(is);
    stream_component_close(is, is->audio_stream);
    stream_component_close(is, is->video_stream);
    stream_component_close(is, is->subtitle_stream);
    close_input(is);
}

void stream_seek(VideoState* is, int64_t pos, int64_t rel, bool byBytes) {
    // While a seek is pending further requests are ignored, not queued. The fields are written
    // before the flag, because the read thread reads them as soon as it sees it.
    if (is->seek_req)
        return;
    is->seek_pos = pos;
    is->seek_rel = rel;
    is->seek_flags = byBytes ? AVSEEK_FLAG_BYTE : 0;
    is->seek_req = true;
    std::lock_guard<std::mutex> lock(is->wait_mutex);
    is->continue_read_thread.notify_one();
}

// ---------------------------------------------------------------- subtitles

std::string subtitle_text(const AVSubtitleRect* rect) {
    if (!rect)
        return {};
    if (rect->type == SUBTITLE_TEXT)
        return rect->text ? rect->text : "";
    if (rect->type != SUBTITLE_ASS || !rect->ass)
        return {};
    std::string out;
    // Old decoders give whole "Dialogue:" lines (text after nine commas), the
    // current ones the event alone (text after eight).
    const bool dialogueLines = strstr(rect->ass, "Dialogue:") != nullptr;
    const char* p = rect->ass;
    for (;;) {
        // For example "0,0,Default,,0,0,0,,Hello {\i1}you" has its text after the eighth comma and
        // gives "Hello you". Counting stops there, so commas within the text remain.
        int wanted = 8;
        if (dialogueLines) {
            p = strstr(p, "Dialogue:");
            if (!p)
                break;
            p += 9;
            wanted = 9;
        } else if (!*p) {
            break;
        }
        int commas = 0;
        while (*p && *p != '\n' && commas < wanted)
            if (*p++ == ',')
                ++commas;
        // Too few commas means a malformed event. A whole line is skipped and the search goes on
        // from where the count stopped; a lone event gives an empty text.
        if (commas < wanted) {
            if (!dialogueLines)
                break;
            continue;
        }
        std::string line;
        int depth = 0;
        for (; *p && *p != '\n'; ++p) {
            // Override blocks in braces are left out. The depth allows for nested ones, and a
            // closing brace without an opening one is dropped without making the depth negative.
            if (*p == '{') {
                ++depth;
            } else if (*p == '}') {
                if (depth)
                    --depth;
            } else if (depth) {
            } else if (*p == '\\') {
                // "\n" and "\N" break the line and "\h" is a hard space; any other escape
                // disappears with its letter. A backslash at the very end stops the loop before it
                // could step past the terminator.
                const char c = p[1];
                if (!c)
                    break;
                ++p;
                if (c == 'n' || c == 'N')
                    line += '\n';
                else if (c == 'h')
                    line += ' ';
            } else {
                line += *p;
            }
        }
        // Files with Windows line ends leave a carriage return here, which would otherwise be sent
        // to the font.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!out.empty())
            out += '\n';
        out += line;
        if (!dialogueLines)
            break;
    }
    return out;
}

static void subs_astext(VideoState*, const AVSubtitleRect* rect) {
    const std::string text = subtitle_text(rect);
    if (text.empty() || !g_FontManager)
        return;
    TSignalData in, out;
    in.code = kFontSignalDrawText;
    in.text1 = wxString(text.c_str());
    in.values[0] = g_fontID;
    in.point = g_subtitlePosition;
    // A position of (-1, -1) means none was set. The text then goes to the middle, 100 pixels
    // above the bottom: (640, 620) at 1280 x 720.
    if (in.point.x == -1 && in.point.y == -1 && graphics)
        in.point = wxPoint(graphics->GetWidth() / 2, graphics->GetHeight() - 100);
    g_FontManager->Signal(in, out);
}

// ---------------------------------------------------------------- drawing

bool scaled_rect(int w, int h, int fw, int fh, int rect[4]) {
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0)
        return false;
    const FloatRect r = FitFrame(w, h, fw, fh);
    // The edges are rounded, not the width and height, so that both sides lie on whole pixels. An
    // edge at 160.0004 passes as 160, one at 160.5 rejects the rectangle and the picture is drawn
    // filtered.
    const float edges[4] = {r.x, r.y, r.x + r.width, r.y + r.height};
    int whole[4];
    for (int i = 0; i < 4; ++i) {
        whole[i] = int(std::lround(edges[i]));
        // Within a thousandth of a pixel the draw covers the same pixels.
        if (std::fabs(edges[i] - float(whole[i])) > 1e-3f)
            return false;
    }
    const int sw = whole[2] - whole[0], sh = whole[3] - whole[1];
    // Only a rectangle no larger than the picture is accepted. fill_picture relies on it, since
    // the entry's buffer has room for w x h pixels and no more.
    if (sw <= 0 || sh <= 0 || sw > w || sh > h)
        return false;
    rect[0] = whole[0];
    rect[1] = whole[1];
    rect[2] = sw;
    rect[3] = sh;
    return true;
}

// The frame texture has the size of the picture shown; a new size makes a
// new texture (the buffers follow in the allocation on the main thread). A
// resampled picture's texture samples its texels unfiltered: it is drawn one
// texel a pixel, where the filter's arithmetic changes nothing.
static bool ensure_texture(VideoState* is, int w, int h, bool unfiltered) {
    // True tells the caller that the old texture is gone, and with it the picture it held;
    // video_display must then upload again even if the picture hasn't changed.
    if (is->frame_texture && is->frame_texture->width == w && is->frame_texture->height == h &&
        is->texture_unfiltered == unfiltered)
        return false;
    graphics->ReleaseAVIFrameTexture(is->frame_texture);
    is->frame_texture = graphics->CreateAVIFrameTexture(w, h, true);
    is->texture_created = is->frame_texture != nullptr;
    is->texture_unfiltered = unfiltered;
    return true;
}

// A picture the decoder thread converted, into the frame texture the frame
// draw shows.
static void upload_rgba(TAVIFrameTexture* set, const char* rgba, bool unfiltered) {
    // Made at the first upload. The filter is fixed at creation, which is why ensure_texture
    // replaces the whole set when the wish for filtering changes.
    if (!set->rgbaTexture) {
        const TInterpolationEnum filter = unfiltered ? eInterpolationNearest : eInterpolationLinear;
        set->rgbaTexture = g_subSys->CreateTexture();
        set->rgbaTexture->Create(filter, filter, false, false, 4, set->width, set->height);
    }
    set->rgbaTexture->Update(0, 0, set->width, set->height, rgba);
}

// Draws an entry of pictq: makes the texture fit, uploads the picture if it is a new one, then
// draws it, the movie's callbacks, the pause screen and the due subtitles, in this order from back
// to front. It leaves the queue as it is.
void video_display(VideoState* is, Frame* vp) {
    if (!is->video_st || !vp)
        return;
    const bool scaled = vp->rgba && vp->scaledW > 0;
    const int pw = scaled ? vp->scaledW : vp->width, ph = scaled ? vp->scaledH : vp->height;
    // The buffer is measured against what the upload will read: a picture resampled to 640 x 360
    // needs 921600 bytes. Too small a buffer, or an entry still waiting for its allocation, is not
    // drawn.
    const size_t bytes = vp->rgba ? size_t(pw) * size_t(ph) * 4 : i420_bytes(vp->width, vp->height);
    if (vp->buffer.empty() || !vp->allocated || vp->buffer.size() < bytes)
        return;
    is->drawn = true;
    // Outside a scene the function opens and closes the frame itself and holds the loading
    // screen's lock meanwhile; within a scene the caller has done so. Any return added below must
    // keep both pairs matched.
    const bool cutScene = !is->in_scene;
    if (!graphics || !g_subSys)
        return;
    graphics->FlushPolygons();
    if (cutScene) {
        g_loadingScreenLock.Enter();
        graphics->BeforeDrawScene(true, 0);
    }
    // The conversion on the GPU is itself a draw. It needs plain overwriting and no scissor, or
    // the last blend state and clip would show up in the texture.
    g_subSys->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
    g_subSys->ScissorEnd();
    if (ensure_texture(is, pw, ph, scaled))
        is->texture_picture = 0;
    // A picture drawn again, as while paused, is not uploaded a second time. A failed texture
    // creation skips the upload too.
    if (is->frame_texture && is->texture_picture != vp->id) {
        if (vp->rgba)
            upload_rgba(is->frame_texture, vp->buffer.data(), scaled);
        else
            graphics->ConvertYUVToRGBA(is->frame_texture, vp->buffer.data(), vp->colour);
        is->texture_picture = vp->id;
    }
    if (is->scissor[0] != 0)
        g_subSys->Scissor(is->scissor[0], is->scissor[1], is->scissor[2], is->scissor[3]);
    static const eBlendMode dst[] = {eBlendZero, eBlendOne, eBlendSrcColor};
    // The clamp keeps the index inside the table: 0 replaces the background, 1 adds to it, and 2
    // adds the background multiplied by the picture's colour.
    g_subSys->SetBlendMode(eBlendOne, dst[std::clamp(is->blend, 0, 2)], eBlendNone, eBlendNone);
    // A resampled picture goes where it was fitted, one texel a pixel; one
    // fitted to another render size (the window changed since) is stretched.
    if (scaled && vp->fittedTo[0] == graphics->GetWidth() && vp->fittedTo[1] == graphics->GetHeight())
        graphics->DrawAVIFrame(is->frame_texture, nullptr, float(vp->scaledX), float(vp->scaledY), -1, -1, is->colour);
    else
        graphics->DrawAVIFrame(is->frame_texture, nullptr, is->draw_x, is->draw_y, is->draw_w, is->draw_h, is->colour);
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    if (is->movie) {
        if (is->movie->drawCallback2)
            is->movie->drawCallback2();
        if (is->movie->drawCallback1)
            is->movie->drawCallback1();
    }
    if (is->paused && g_pauseScreen) {
        TMatrix3 identity;
        identity.Identity();
        g_pauseScreen->Draw(identity, 1.0f, 0xFFFFFFFFu, 1.0f, nullptr);
    }
    if (frame_queue_nb_remaining(&is->subpq) > 0) {
        Frame* sp = frame_queue_peek(&is->subpq);
        // The subtitle is due at its pts plus its start delay in milliseconds: 12.0 s and 500 ms
        // give 12.5 s. It is measured against the time of the picture shown, not a clock, and is
        // left in the queue for the next draw.
        if (sp->hasSub && vp->pts >= sp->pts + double(sp->sub.start_display_time) / 1000)
            for (unsigned i = 0; i < sp->sub.num_rects; ++i)
                subs_astext(is, sp->sub.rects[i]);
    }
    // Ends what the first cutScene block began, in reverse order, with the lock released last so
    // that the loading screen cannot draw into an unfinished frame.
    if (cutScene) {
        graphics->AfterDrawScene(true, true);
        lastFrameEnd = SDL_GetTicks();
        g_loadingScreenLock.Leave();
    }
}
