/*
 * Sends FFmpeg's log output to the player's log. The callback is registered through BrnLazyOnLoad
 * for the lazily loaded library; from then on toLog filters messages by their mapped level and
 * joins pieces into whole lines, separately for each thread.
 */
#include "audio/ffmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <string>

#include "base/lazyLibrary.h"
#include "base/wxlog.h"

namespace {

void toLog(void* object, int level, const char* format, va_list args) {
    const int ours = FFmpegLogLevel(level);
    if (ours < 0 || wxLog::loglevel < ours)
        return;
    // A message may come in pieces; each thread keeps its line until it ends.
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    av_log_format_line2(object, level, format, args, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (pending.empty() || pending.back() != '\n')
        return;
    pending.pop_back();
    if (!pending.empty())
        wxLog::log(ours, L"FFmpeg: %s", pending.c_str());
    pending.clear();
}

}  // namespace

int FFmpegLogLevel(int avLevel) {
    // FFmpeg's level numbers rise with verbosity, so each test also takes the more severe levels
    // below its bound.
    if (avLevel <= AV_LOG_ERROR)
        return wxLOG_Error;
    if (avLevel <= AV_LOG_WARNING)
        return wxLOG_Warning;
    if (avLevel <= AV_LOG_INFO)
        return wxLOG_Info;
    return -1;
}

void InstallFFmpegLog() {
    BrnLazyOnLoad(brnLazyFFmpeg, [] { av_log_set_callback(toLog); });
}
