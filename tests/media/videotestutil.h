#pragma once
// Test clips of the video suites, made once per run with Debian's ffmpeg, and
// small helpers to play them.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/signalslot.h"
#include "media/video.h"
#include "media/videostate.h"
#include "testutil/fsutil.h"

namespace videotest {

inline const brntest::TempDir& clipDir() {
    static brntest::TempDir dir("brnvideo");
    return dir;
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Makes every clip on first use; the path of one by name.
inline std::string clip(const std::string& name) {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        const brntest::TempDir& d = clipDir();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        brntest::writeBytes(d / "s.srt", "1\n00:00:00,100 --> 00:00:00,900\n{\\i1}Hello{\\i0}\\Nworld\n");
        ok =
            run(ff +
                "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i sine=f=440:d=1 "
                "-f lavfi -i sine=f=880:d=1 -i " +
                (d / "s.srt") +
                " -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -g 1 -c:a:0 pcm_s16le -c:a:1 ac3 -c:s ass "
                "-metadata:s:a:0 language=eng -metadata:s:a:1 language=ger -metadata:s:s:0 language=fre " +
                (d / "av.mkv")) &&
            run(ff + "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg4 -g 1 " + (d / "video.mkv")) &&
            run(ff +
                "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi "
                "-i 'aevalsrc=0|0|0.5*sin(2*PI*440*t)|0|0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):c=5.1:d=1' "
                "-c:v mpeg4 -g 1 -c:a ac3 " +
                (d / "surround.mkv")) &&
            run(ff + "-f lavfi -i color=c=red:size=64x48:rate=25:duration=0.4 -c:v mpeg4 -g 1 " + (d / "red420.mkv")) &&
            run(ff + "-f lavfi -i color=c=red:size=64x48:rate=25:duration=0.4 -c:v png -pix_fmt rgb24 " +
                (d / "redrgb.mkv")) &&
            run(ff + "-f lavfi -i color=c=blue:size=64x48:rate=25:duration=0.4 -c:v mjpeg -pix_fmt yuvj444p " +
                (d / "blue444.mkv")) &&
            run(ff + "-f lavfi -i sine=f=440:d=0.5 -c:a pcm_s16le " + (d / "sound.mka")) &&
            run(ff + "-f lavfi -i color=c=green:size=64x48:rate=25:duration=0.4 -c:v mpeg2video -g 1 " +
                (d / "big.ts")) &&
            run(ff +
                "-f lavfi -i color=c=blue:size=32x24:rate=25:duration=0.4 -c:v mpeg2video -g 1 "
                "-output_ts_offset 0.4 " +
                (d / "small.ts"));
        if (ok) {
            const std::string both = brntest::readBytes(d / "big.ts") + brntest::readBytes(d / "small.ts");
            brntest::writeBytes(d / "sizes.ts", both);
        }
    });
    EXPECT_TRUE(ok) << "the test clips could not be made with ffmpeg";
    return clipDir() / name;
}

// A sound interface answering the mute question, for players without a sound manager.
class MuteAnswer : public TSignalSlot {
public:
    explicit MuteAnswer(bool muted) : m_muted(muted) {}
    void Signal(const TSignalData& in, TSignalData& out) override {
        out.code = in.code;
        out.values[0] = in.code == 0x1001 && m_muted ? 1 : 0;
    }

private:
    bool m_muted;
};

// A font manager that keeps the texts it was asked to draw.
class TextRecorder : public TSignalSlot {
public:
    void Signal(const TSignalData& in, TSignalData& out) override {
        out.code = in.code;
        std::lock_guard<std::mutex> lock(m);
        texts.push_back(std::string(in.text1.mb_str()));
        points.push_back(in.point);
    }
    std::mutex m;
    std::vector<std::string> texts;
    std::vector<wxPoint> points;
};

struct PlayOptions {
    TSignalSlot* sound = nullptr;
    TSignalSlot* fonts = nullptr;
    wxString subtitles;
    wxString audio;
    bool encrypted = false;
    bool blackScreen = false;
};

inline bool play(TMovie& movie, const std::string& path, const PlayOptions& o = {}, bool inScene = false) {
    movie.Initialize(inScene);
    return movie.PlayCutScene(wxFileName(wxString(path.c_str())), o.sound, o.fonts, wxPoint(-1, -1), o.subtitles,
                              o.audio, o.encrypted, wxPoint(640, 480), false, o.blackScreen, nullptr, 3, TBrnObjRef());
}

// The timestamp of the picture shown last (the video clock).
inline double shownPts(const TMovie& movie) {
    if (!movie.state)
        return NAN;
    std::lock_guard<std::mutex> lock(movie.state->vidclk.lock);
    return movie.state->vidclk.pts;
}

// Calls step until it gives true; false when the movie closed first. No time
// is assumed: on a loaded machine the clip only plays for longer.
inline bool until(const TMovie& movie, const std::function<bool()>& step) {
    for (;;) {
        if (step())
            return true;
        if (!movie.state)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace videotest
