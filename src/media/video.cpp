// The video player object: opening and finishing a video, the choice of the
// picture to show on the main thread, and keys, mouse and focus while a video
// plays.
#include "media/video.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/audiodevice.h"
#include "base/lazyLibrary.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "graphics/graphics.h"
#include "graphics/texture.h"
#include "media/videostate.h"

// Holds pointers it does not own: the constructor adds a movie, and Finish or the destructor takes
// it out.
std::vector<TMovie*> openMovies;
TSignalSlot* g_soundInterface = nullptr;
// PlayCutScene overwrites this and the subtitle, language, pause screen and resolution settings
// below on each call, so they describe the movie started last.
TSignalSlot* g_FontManager = nullptr;
int g_fontID = 0;
TPictureIO* g_pauseScreen = nullptr;
wxString g_subtitleLanguage;
wxString g_audioLanguage;
wxPoint g_subtitlePosition(-1, -1);
wxPoint g_videoResolution;
// Consulted for the space key only; TMovie::Pause and focus changes go ahead without it.
bool g_bMoviePauseAllowed = true;
// SDL tick count in milliseconds, updated by Finish after its black frame.
uint32_t lastFrameEnd = 0;

namespace {

// A movie that is not listed is no error: Finish and then the destructor may both call this.
void unlist(TMovie* movie) {
    auto it = std::find(openMovies.begin(), openMovies.end(), movie);
    if (it != openMovies.end())
        openMovies.erase(it);
}

// ---- the picture scheduler (main thread)

double vp_duration(VideoState* is, Frame* vp, Frame* nextvp) {
    // Pictures with different serials lie on either side of a seek, so the distance between their
    // times means nothing and the new one need not wait.
    if (vp->serial != nextvp->serial)
        return 0.0;
    const double duration = nextvp->pts - vp->pts;
    // Falls back to the picture's own duration when the times are missing, run backwards or jump
    // too far. Times of 1.00 and 1.04 give 0.04; 1.04 followed by 0.50 does not.
    if (std::isnan(duration) || duration <= 0 || duration > is->max_frame_duration)
        return vp->duration;
    return duration;
}

// Stretches or shortens the time the last picture stays on screen, so that the video clock drifts
// back to the master clock. Sync type 1 leaves the delay uncorrected.
double compute_target_delay(double delay, VideoState* is) {
    if (get_master_sync_type(is) == 1)
        return delay;
    const double diff = get_clock(&is->vidclk) - get_master_clock(is);
    // The tolerance is the delay itself, held between the two limits; smaller differences are left
    // alone to avoid constant small corrections.
    const double threshold = std::max(kSyncThresholdMin, std::min(kSyncThresholdMax, delay));
    if (!std::isnan(diff) && std::fabs(diff) < is->max_frame_duration) {
        // A negative diff means the video is behind. With a delay and threshold of 0.04, a diff of
        // -0.06 cuts the wait to 0. A diff of +0.05 gives 0.09 if the delay is above
        // kFrameDupThreshold and doubles it to 0.08 if not.
        if (diff <= -threshold)
            delay = std::max(0.0, delay + diff);
        else if (diff >= threshold && delay > kFrameDupThreshold)
            delay = delay + diff;
        else if (diff >= threshold)
            delay = 2 * delay;
    }
    return delay;
}

// Steers the external clock by how full the packet queues are. A present stream with 10 packets or
// fewer slows it, down to 0.9; more than 40 in each present stream speed it up, to 1.01 at most;
// in between it moves back towards 1.0.
void check_external_clock_speed(VideoState* is) {
    double speed;
    {
        // The lock covers just the read and is released before set_clock_speed is called.
        std::lock_guard<std::mutex> lock(is->extclk.lock);
        speed = is->extclk.speed;
    }
    if ((is->video_stream >= 0 && is->videoq.nb_packets <= 10) ||
        (is->audio_stream >= 0 && is->audioq.nb_packets <= 10)) {
        set_clock_speed(&is->extclk, std::max(0.9, speed - 0.001));
    } else if ((is->video_stream < 0 || is->videoq.nb_packets > 40) &&
               (is->audio_stream < 0 || is->audioq.nb_packets > 40)) {
        set_clock_speed(&is->extclk, std::min(1.01, speed + 0.001));
    } else if (speed != 1.0) {
        // The quotient is only a sign: 1.005 gives -1 and a new speed of 1.004. The test for 1.0
        // above keeps it from becoming 0 / 0.
        set_clock_speed(&is->extclk, speed + 0.001 * (1.0 - speed) / std::fabs(1.0 - speed));
    }
}

void drop_expired_subtitles(VideoState* is, double clock) {
    while (frame_queue_nb_remaining(&is->subpq) > 0) {
        Frame* sp = frame_queue_peek(&is->subpq);
        Frame* sp2 = frame_queue_nb_remaining(&is->subpq) > 1 ? frame_queue_peek_next(&is->subpq) : nullptr;
        // A subtitle goes when a seek has made it stale, its end has passed or the next one has
        // begun. Display times are milliseconds after pts: with pts 10 and an end of 2500 it
        // expires once the clock passes 12.5. The loop stops at the first one still wanted.
        if (sp->serial != is->subtitleq.serial || clock > sp->pts + double(sp->sub.end_display_time) / 1000 ||
            (sp2 && clock > sp2->pts + double(sp2->sub.start_display_time) / 1000))
            frame_queue_next(&is->subpq);
        else
            break;
    }
}

// Shows at most one queued picture per call. It drops stale and late ones, waits by returning when
// the next is not due, and otherwise moves the timer and the clocks on, draws and advances the
// queue.
void video_refresh(VideoState* is) {
    if (!is->paused && get_master_sync_type(is) == 2 && is->realtime)
        check_external_clock_speed(is);
    if (!is->video_st && is->audio_st) {
        const double time = now_seconds();
        // Without a video stream the display is renewed every 0.02 seconds at most, unless a
        // refresh is forced.
        if (is->force_refresh || is->last_vis_time + 0.02 < time) {
            video_display(is, frame_queue_peek_last(&is->pictq));
            is->last_vis_time = time;
        }
        drop_expired_subtitles(is, get_clock(&is->audclk));
    }
    if (is->video_st) {
        bool redraw = false;
        if (is->force_refresh) {
            // Make the last shown picture current again.
            std::lock_guard<std::mutex> lock(is->pictq.mutex);
            if (is->pictq.rindex_shown) {
                is->pictq.rindex_shown = 0;
                redraw = true;
            }
        }
        for (;;) {
            if (frame_queue_nb_remaining(&is->pictq) == 0) {
                // No picture is left to show, so the mark cleared above is set again and the last
                // shown picture remains available for redraws.
                if (redraw) {
                    std::lock_guard<std::mutex> lock(is->pictq.mutex);
                    is->pictq.rindex_shown = 1;
                }
                break;
            }
            Frame* lastvp = frame_queue_peek_last(&is->pictq);
            Frame* vp = frame_queue_peek(&is->pictq);
            // Pictures decoded before a seek are discarded undrawn. The one to be redrawn may be
            // among them, so redraw ends here as well.
            if (vp->serial != is->videoq.serial) {
                frame_queue_next(&is->pictq);
                redraw = false;
                continue;
            }
            // The first picture after a seek starts a new time line; measured against the old
            // timer it would seem far too late or too early.
            if (lastvp->serial != vp->serial && !redraw)
                is->frame_timer = now_seconds();
            if (!is->paused) {
                // The time from the last picture to this one decides when this one is due. A
                // redraw has no delay, since its picture was due already.
                const double last_duration = vp_duration(is, lastvp, vp);
                const double delay = redraw ? 0.0 : compute_target_delay(last_duration, is);
                const double time = now_seconds();
                if (time < is->frame_timer + delay && !redraw)
                    return;  // not due yet; the picture stays
                // The timer advances by the planned delay and not to the present time, so small
                // latenesses do not add up. When it lags by more than kSyncThresholdMax it jumps
                // to now, which avoids a burst of pictures catching up.
                is->frame_timer += delay;
                if (delay > 0 && time - is->frame_timer > kSyncThresholdMax)
                    is->frame_timer = time;
                // A redrawn picture must not set the clock back to its old time, and one without a
                // time leaves the clock alone.
                if (!redraw && !std::isnan(vp->pts)) {
                    std::lock_guard<std::mutex> lock(is->pictq.mutex);
                    set_clock(&is->vidclk, vp->pts, vp->serial);
                    sync_clock_to_slave(&is->extclk, &is->vidclk);
                }
                if (frame_queue_nb_remaining(&is->pictq) > 1) {
                    Frame* nextvp = frame_queue_peek_next(&is->pictq);
                    const double duration = vp_duration(is, vp, nextvp);
                    // A picture is passed over when its successor is already due: with the timer
                    // at 5.00 and a duration of 0.04, a time of 5.05 is beyond 5.04. This needs
                    // another picture waiting and is never done while stepping, where the next
                    // picture must appear. Passing over a redraw is not counted as a late drop.
                    if (!is->step &&
                        (redraw || is->framedrop > 0 || (is->framedrop && get_master_sync_type(is) != 1)) &&
                        time > is->frame_timer + duration) {
                        if (!redraw)
                            is->frame_drops_late++;
                        frame_queue_next(&is->pictq);
                        redraw = false;
                        continue;
                    }
                }
                if (is->subtitle_st)
                    drop_expired_subtitles(is, get_clock(&is->vidclk));
            }
            video_display(is, vp);
            // Advancing comes after drawing; from then on this picture is the one peek_last
            // returns for redraws.
            frame_queue_next(&is->pictq);
            if (is->step && !is->paused) {
                // One picture was stepped (a seek while paused): pause again.
                stream_toggle_pause(is);
                is->step = false;
            }
            break;
        }
    }
    is->force_refresh = false;
}

}  // namespace

// The answer the video thread waits for before its first picture of a size
// (it sizes the buffer itself).
void alloc_picture(VideoState* is) {
    start_audio_feed(is);
    if (is->closed)
        return;
    // The video thread moves the write index under the queue's lock.
    std::lock_guard<std::mutex> lock(is->pictq.mutex);
    Frame* vp = &is->pictq.queue[is->pictq.windex];
    if (vp->allocated)
        return;
    // Set under the queue's mutex before the notification, so a thread that tests the flag under
    // that mutex cannot miss the wake-up.
    vp->allocated = true;
    is->pictq.cond.notify_all();
}

namespace {

// Draws the last picture again (in-scene videos redraw every frame).
void redraw_last(VideoState* is) {
    // Before the first picture has been shown there is nothing to repeat.
    if (is->pictq.rindex_shown)
        video_display(is, frame_queue_peek_last(&is->pictq));
}

// Runs the player on the main thread. With draw false it loops until a picture was shown or the
// video closed; with draw true it makes one pass and repeats the last picture if no new one was
// due. False means closed, and the caller then has to finish the movie.
bool draw_loop(VideoState* is, bool draw) {
    // A changed output size forces a refresh, so that a paused or waiting picture is drawn again
    // at the new size.
    if (graphics && (graphics->GetWidth() != is->screen_width || graphics->GetHeight() != is->screen_height)) {
        is->screen_width = graphics->GetWidth();
        is->screen_height = graphics->GetHeight();
        is->force_refresh = true;
    }
    // A cut scene on a software renderer takes its pictures at the size it
    // shows them: the decoder thread resamples them, the renderer copies.
    const bool fit = is->convert_rgba && !is->in_scene;
    is->fit_width = fit ? is->screen_width : 0;
    is->fit_height = fit ? is->screen_height : 0;
    // Cleared on entry and tested after the events, to tell whether this call has shown a picture.
    is->drawn = false;
    // Without pictures no allocation event starts the sound feed.
    if (!is->has_video)
        start_audio_feed(is);
    while (!is->closed) {
        // The exchange takes the request exactly once. Playback resumes with step set, and
        // video_refresh pauses again after one picture.
        if (is->step_request.exchange(false) && is->paused) {
            stream_toggle_pause(is);
            is->step = true;
        }
        // A paused video has no picture coming due; the forced refresh draws the current one again
        // so that the loop can end.
        if (is->paused)
            is->force_refresh = true;
        // The loop posts its own refresh and then drains the queue, so allocation and quit events
        // already waiting are handled in the same pass.
        push_event(is, kEventRefresh);
        VideoEvent event;
        while (pop_event(is, event)) {
            // An event that carries another player's state is taken from the queue and ignored.
            if (event.data != is)
                continue;
            switch (event.type) {
            case kEventAllocate: alloc_picture(is); break;
            case kEventRefresh:
                if (is->closed)
                    return false;
                if (is->paused && !is->force_refresh)
                    break;
                video_refresh(is);
                break;
            case kEventQuit:
                stream_close(is);
                is->closed = true;
                break;
            default: break;
            }
        }
        if (is->closed)
            break;
        if (!is->drawn && draw)
            redraw_last(is);
        // Only marks the end; the stream is closed when the caller reacts to false with Finish.
        if (is->end_of_playback && !is->loop) {
            is->closed = true;
            break;
        }
        // An in-scene video draws once per game frame; a video without
        // pictures has nothing to wait for.
        if (is->drawn || draw || !is->has_video)
            break;
        // Keeps the wait for the next due picture from spinning at full load.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !is->closed;
}

// True means the event was used up. Window events act on the video but return false, so the caller
// can still handle them.
bool process_event(VideoState* is, SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            if (!is->paused)
                stream_toggle_pause(is);
            // With step left set, video_refresh would pause again after the first picture once
            // playback resumes.
            is->step = false;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            if (is->paused)
                stream_toggle_pause(is);
            is->step = false;
        }
        return false;
    case SDL_KEYUP:
        if (event.key.keysym.sym == SDLK_SPACE) {
            if (!g_bMoviePauseAllowed)
                return false;
            stream_toggle_pause(is);
            is->step = false;
            return true;
        }
        if (event.key.keysym.sym == SDLK_ESCAPE) {
            // The state object stays allocated here; the next OneFrame or NowaitDraw sees closed,
            // calls Finish and frees it.
            stream_close(is);
            is->closed = true;
            return true;
        }
        return false;
    case SDL_MOUSEMOTION: {
        // Dragging seeks only in in-scene videos, and only while the left button alone is held,
        // since the whole button mask is compared.
        if (!is->in_scene || event.motion.state != SDL_BUTTON_LMASK)
            return false;
        // While a seek is pending the motion is swallowed, so a drag does not pile up requests.
        if (is->seek_req || !is->ic)
            return true;
        // At least 1, because it is the divisor below and may still be 0.
        const int width = std::max(1, is->width.load());
        const double x = event.motion.x;
        const int64_t duration = is->ic->duration;
        // Without a known duration, or when seeking by bytes is set, the mouse position selects a
        // share of the file size instead of a time.
        if (is->seek_by_bytes > 0 || duration <= 0) {
            const int64_t size = is->avio ? avio_size(is->avio) : 0;
            stream_seek(is, int64_t(double(size) * x / width), 0, true);
        } else {
            // Durations count in AV_TIME_BASE units, microseconds. At x 200 of width 800 in a
            // video of 60 seconds, frac is 0.25 and the target 15000000.
            const double frac = x / width;
            const int64_t target = int64_t(frac * double(duration));
            const int64_t ts = target / AV_TIME_BASE, tns = duration / AV_TIME_BASE;
            BRN_LOG(wxLOG_Info, L"Seek to %2.0f%% (%2d:%02d:%02d) of total duration (%2d:%02d:%02d)", frac * 100,
                    int(ts / 3600), int(ts % 3600 / 60), int(ts % 60), int(tns / 3600), int(tns % 3600 / 60),
                    int(tns % 60));
            // Stream times need not begin at 0, so a known start time is added to the target.
            stream_seek(is, target + (is->ic->start_time != AV_NOPTS_VALUE ? is->ic->start_time : 0), 0, false);
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- TMovie

TMovie::TMovie() { openMovies.push_back(this); }

TMovie::~TMovie() {
    releaseState();
    unlist(this);
}

// Discards the previous state first, so it may be called again on a used movie. With scene false
// inScene keeps its value.
bool TMovie::Initialize(bool scene) {
    releaseState();
    // Without FFmpeg there is no state: the movie plays nothing.
    if (!BrnLazyLoad(brnLazyFFmpeg))
        return false;
    state = new VideoState;
    state->in_scene = scene;
    if (scene)
        inScene = true;
    return true;
}

// Closes the stream before releasing the texture and the state it works with. Without a state it
// does nothing, so repeated calls are harmless.
void TMovie::releaseState() {
    if (!state)
        return;
    stream_close(state);
    if (graphics)
        graphics->ReleaseAVIFrameTexture(state->frame_texture);
    state->frame_texture = nullptr;
    delete state;
    state = nullptr;
}

// Opens the movie and stores the settings for it; pictures appear only through later calls of
// OneFrame or NowaitDraw. On failure the state is gone and the other methods behave as if no movie
// were set.
bool TMovie::PlayCutScene(const wxFileName& file, TSignalSlot* soundInterface, TSignalSlot* fontManager,
                          wxPoint subtitlePosition, wxString subtitleLanguage, wxString audioLanguage, bool encrypted,
                          wxPoint resolution, bool, bool blackScreen, TPictureIO* pauseScreen, int subtitleFont,
                          const TBrnObjRef& object) {
    // A state made by an earlier Initialize is kept, which is how the choice of an in-scene video
    // reaches this call.
    if (!state && !Initialize(false))
        return false;
    // Remembered because a second attempt replaces the state and has to recreate it in the same
    // mode.
    const bool scene = state->in_scene;
    state->movie = this;
    state->object = object;
    headerDeciphered = false;
    blackScreenAfter = blackScreen;
    // A null interface leaves the one set earlier in place.
    if (soundInterface)
        SetMovieSoundInterface(soundInterface);
    g_FontManager = fontManager;
    g_fontID = subtitleFont;
    g_pauseScreen = pauseScreen;
    g_subtitleLanguage = subtitleLanguage;
    g_subtitlePosition = subtitlePosition;
    g_videoResolution = resolution;
    g_audioLanguage = audioLanguage;
    av_log_set_flags(AV_LOG_SKIP_REPEATED);

    wxFileName copy = file;
    copy.NormalizePath();
    // A packed movie lives in a file of its own; an enciphered one has its
    // head deciphered while it is read (the installed file is never written).
    wxFileName path = copy;
    TComposedFileInfo info;
    const bool movieContainer =
        TComposedFileManager::GetComposedFileInfo(copy, info) && info.kind == eContainerMovie && info.number >= 0;
    wxFileName mapped;
    if (TComposedFileManager::GetComposedMovieFileName(copy, mapped))
        path = mapped;
    // The encrypted flag counts only for a movie in a movie container; a loose file is first read
    // as it is.
    headerDeciphered = encrypted && movieContainer;
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);

    openedPath = path.GetFullPath();
    requestedName = file;
    state->decipherHeader = headerDeciphered;
    bool opened = stream_open(state, std::string(openedPath.mb_str()).c_str());
    if (!opened && movieContainer) {
        // Perhaps the setting is wrong about the cipher: try the other way once.
        releaseState();
        Initialize(scene);
        // The new state knows nothing of the first attempt, so its owner, object and cipher
        // setting are filled in again before opening.
        state->movie = this;
        state->object = object;
        headerDeciphered = !headerDeciphered;
        state->decipherHeader = headerDeciphered;
        opened = stream_open(state, std::string(openedPath.mb_str()).c_str());
    }
    if (!opened) {
        releaseState();
        headerDeciphered = false;
        return false;
    }
    soundengine::priv::ensureALInit();
    state->width = g_videoResolution.x;
    state->height = g_videoResolution.y;
    return true;
}

// Blocks until a picture was shown, for cut scenes. Once the video closes it finishes the movie,
// and later calls return false at once.
bool TMovie::OneFrame() {
    if (!state)
        return false;
    if (!draw_loop(state, false)) {
        Finish();
        return false;
    }
    return true;
}

// Makes one pass without waiting and draws into the given rectangle. It also turns the video into
// an in-scene one, which stops draw_loop from fitting pictures to the screen.
bool TMovie::NowaitDraw(float x, float y, float w, float h) {
    if (!state)
        return false;
    state->draw_x = x;
    state->draw_y = y;
    state->draw_w = w;
    state->draw_h = h;
    state->in_scene = true;
    if (!draw_loop(state, true)) {
        Finish();
        return false;
    }
    return true;
}

// Frees the state before the optional black frame, so the last picture of the movie does not stay
// on screen.
void TMovie::Finish() {
    unlist(this);
    // The header is never toggled on disk; nothing to restore.
    headerDeciphered = false;
    releaseState();
    if (blackScreenAfter && graphics) {
        // Held across the whole black frame, from before BeforeDrawScene until the tick count is
        // stored.
        wxCriticalSectionLocker lock(g_loadingScreenLock);
        graphics->BeforeDrawScene(true, 0);
        graphics->AfterDrawScene(true, true);
        lastFrameEnd = SDL_GetTicks();
    }
}

void TMovie::Pause() {
    // stream_toggle_pause flips the state, so calling it on a paused video would resume it; Resume
    // has the mirrored test.
    if (!state || state->paused)
        return;
    stream_toggle_pause(state);
    state->step = false;
}

void TMovie::Resume() {
    if (!state || !state->paused)
        return;
    stream_toggle_pause(state);
    state->step = false;
}

bool TMovie::IsPaused() const { return state && state->paused; }

void TMovie::Seek(float seconds) {
    // A new seek is ignored while an earlier one is still pending.
    if (!state || state->seek_req)
        return;
    // Cut to whole milliseconds and passed on as microseconds: 1.2345 seconds becomes 1234 and
    // then 1234000.
    const int64_t ms = int64_t(seconds * 1000);
    stream_seek(state, ms * 1000, 0, false);
}

float TMovie::GetTime() const {
    // The time comes from the audio clock, yet a video without pictures reports 0.
    if (!state || !state->has_video)
        return 0.0f;
    return float(get_clock(&state->audclk));
}

float TMovie::GetDuration() const {
    if (!state || !state->ic || state->end_of_playback || state->ic->duration <= 0)
        return 0.0f;
    // The integer division drops fractions of a millisecond: 5432100 microseconds give 5.432
    // seconds. After the end of playback the result is 0.
    return float(double(state->ic->duration / 1000) / 1000.0);
}

int TMovie::GetWidth() const { return state ? state->width.load() : 0; }
int TMovie::GetHeight() const { return state ? state->height.load() : 0; }

void TMovie::SetLoop(bool loop) {
    if (state)
        state->loop = loop;
}

bool TMovie::GetLoop() const { return state && state->loop; }

void TMovie::SetBlend(int blend) {
    if (state)
        state->blend = blend;
}

bool TMovie::GetBlend() const { return state && state->blend != 0; }

void TMovie::SetColour(const wxColour& colour) {
    if (state)
        state->colour = colour;
}

// Without a state the answer is opaque white.
wxColour TMovie::GetColour() const { return state ? state->colour : wxColour(255, 255, 255, 255); }

bool TMovie::ProcessEvent(SDL_Event& event) {
    if (!state)
        return false;
    return process_event(state, event);
}

void TMovie::SetScissor(const wxRect& rect) {
    if (!state)
        return;
    state->scissor[0] = rect.x;
    state->scissor[1] = rect.y;
    state->scissor[2] = rect.width;
    state->scissor[3] = rect.height;
}

float TMovie::GetCompletition() const {
    if (!state || !state->ic || !state->video_st || state->ic->duration <= 0)
        return 0.0f;
    // The share played so far, from the video clock in seconds and the duration in microseconds:
    // 15 seconds of 60000000 give 0.25. A clock without a valid time counts as 0.
    const double shown = get_clock(&state->vidclk);
    if (std::isnan(shown))
        return 0.0f;
    return float(shown * 1000000.0 / double(state->ic->duration));
}
