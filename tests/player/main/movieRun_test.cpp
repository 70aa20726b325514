// Movie components played by the real player on clips with sound made here
// with Debian's ffmpeg: several movies with sound on one scene, quitting at
// once or while they play, and what the player says about settings that
// leave a movie undrawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/tfile.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "colourRoom.h"

namespace {

// A scene with one object per component setting text, each object linking
// its own movie component.
std::string movieProject(const std::vector<std::string>& settings) {
    std::string links, objects, components;
    for (size_t i = 0; i < settings.size(); ++i) {
        const std::string id = std::to_string(i);
        links += "<Link parentLink=\"T\" id=\"" + id + "\" tableId=\"6\"/>";
        objects += "<Object id=\"" + id + "\" name=\"Screen" + id +
                   "\"><ObjectComponents><Link parentLink=\"T\" id=\"" + id +
                   "\" tableId=\"43\"/></ObjectComponents></Object>";
        components += "<Component id=\"" + id + "\" name=\"Movie" + id + "\" ComponentType=\"9\" ComponentData=\"" +
                      brntest::xmlText(settings[i]) + "\"/>";
    }
    return brntest::ColourRoomHead("Movies") + "<SceneObjects>" + links +
           "</SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\">" +
           objects +
           "</Objects>\n"
           "<Components tableId=\"43\">" +
           components +
           "</Components>\n"
           "</BrennacAdventure>\n";
}

// Makes a clip of a colour with a tone; the ffmpeg arguments choose codecs
// and container.
bool makeClip(const std::string& path, const std::string& colour, const std::string& codecs) {
    return std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour +
                        ":size=32x24:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 " + codecs +
                        " -shortest '" + path + "' >/dev/null 2>&1")
                           .c_str()) == 0;
}

class MovieRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game/pics");
        brntest::writeBytes(dir / "game/pics/hall.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    }
    brntest::PlayerOutcome play(const std::vector<std::string>& settings, int frames) {
        brntest::writeBytes(dir / "game/game.xml", movieProject(settings));
        return brntest::runPlayer(dir.path(), "-fr " + std::to_string(frames) + " -ss shot.png game/game.xml");
    }
    // The decoder threads run on their own: on a starved machine the first
    // pictures, and the decoder's messages, come after the frames asked for.
    // Such a run is played again with four times the frames, twice at most,
    // until `shown` holds (the clips loop).
    template <class Shown>
    brntest::PlayerOutcome playUntil(const std::vector<std::string>& settings, int frames, Shown shown) {
        brntest::PlayerOutcome r;
        for (int attempt = 0; attempt < 3; ++attempt, frames *= 4) {
            r = play(settings, frames);
            if (r.status != 0 || shown(r))
                break;
        }
        return r;
    }
    unsigned pixel(int x, int y) { return brntest::PngPixel(dir / "shot.png", x, y) & 0xFFFFFFu; }

    brntest::TempDir dir{"brn_movierun"};
};

bool yellowish(unsigned p) { return (p & 0xFFu) > 200 && ((p >> 8) & 0xFFu) > 200 && ((p >> 16) & 0xFFu) < 80; }

// Each movie's sound is fed by a thread of its own; the player quits with
// all of them running, whichever movie and manager goes first. Two and three
// movies, the sound in H.264 with AAC and in MPEG-4 with Vorbis, quitting at
// the first frames and while the clips play.
TEST_F(MovieRun, QuittingWithSeveralMoviesWithSoundEndsCleanly) {
    ASSERT_TRUE(makeClip(dir / "game/h264.mp4", "yellow", "-c:v libx264 -pix_fmt yuv420p -c:a aac"));
    ASSERT_TRUE(makeClip(dir / "game/mpeg4.mkv", "yellow", "-c:v mpeg4 -c:a libvorbis"));
    const std::string h264 = "{'m':'brnpath:h264.mp4','s':1,'o':{'x':10,'y':10}}";
    const std::string mpeg4 = "{'m':'brnpath:mpeg4.mkv','s':1,'o':{'x':60,'y':10}}";
    const std::string third = "{'m':'brnpath:h264.mp4','s':1,'o':{'x':110,'y':10}}";
    struct Case {
        std::vector<std::string> movies;
        int frames;
    };
    const Case cases[] = {
        {{h264, mpeg4}, 2},        {{h264, mpeg4}, 40},        {{mpeg4, h264}, 40},
        {{h264, mpeg4, third}, 3}, {{h264, mpeg4, third}, 60},
    };
    for (const Case& c : cases) {
        // The late cases quit while the clips play. The decoder threads run
        // on their own, so on a starved machine the first pictures may come
        // after the frames asked for: such a run still has to quit cleanly,
        // and is run again with more frames until the pictures show.
        int frames = c.frames;
        for (int attempt = 0;; ++attempt, frames *= 4) {
            const brntest::PlayerOutcome r = play(c.movies, frames);
            const std::string what = std::to_string(c.movies.size()) + " movies, " + std::to_string(frames) + " frames";
            ASSERT_EQ(r.status, 0) << what << "\n" << r.err << r.log;
            EXPECT_EQ(r.err.find("ERROR: "), std::string::npos) << what << "\n" << r.err;
            if (c.frames < 40)
                break;
            const bool shown = yellowish(pixel(20, 20)) && yellowish(pixel(70, 20));
            if (shown || attempt == 2) {
                EXPECT_TRUE(yellowish(pixel(20, 20))) << what << std::hex << pixel(20, 20);
                EXPECT_TRUE(yellowish(pixel(70, 20))) << what << std::hex << pixel(70, 20);
                break;
            }
        }
    }
}

// A movie component without "s" has the size factor 0 and draws nothing:
// the player says so once, naming the object. Without "b" and without links
// the movie plays without a link, and that is no error.
TEST_F(MovieRun, AMovieThatDrawsNothingIsNamedOnce) {
    ASSERT_TRUE(makeClip(dir / "game/clip.mkv", "yellow", "-c:v mpeg4 -c:a libvorbis"));
    const brntest::PlayerOutcome r =
        playUntil({"{'m':'brnpath:clip.mkv'}", "{'m':'brnpath:clip.mkv','s':1,'o':{'x':60,'y':10}}"}, 30,
                  [&](const brntest::PlayerOutcome&) { return yellowish(pixel(70, 20)); });
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string warning = "the movie brnpath:clip.mkv has the size factor \"s\" 0 and is not drawn";
    const size_t first = r.log.find(warning);
    ASSERT_NE(first, std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(warning, first + 1), std::string::npos) << r.log;
    const size_t line = r.log.rfind('\n', first);
    EXPECT_NE(r.log.substr(line + 1, first - line).find("Screen0"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("selects link"), std::string::npos) << r.log;
    EXPECT_TRUE(yellowish(pixel(70, 20))) << std::hex << pixel(70, 20);
    EXPECT_FALSE(yellowish(pixel(12, 12))) << std::hex << pixel(12, 12);
}

// FFmpeg's own messages reach the player's log, not standard error: the
// MJPEG decoder reports the frames of this clip as lacking their end marker.
TEST_F(MovieRun, FFmpegMessagesGoToThePlayersLog) {
    ASSERT_TRUE(makeClip(dir / "game/clip.avi", "yellow", "-c:v mjpeg -pix_fmt yuvj420p -c:a pcm_s16le"));
    const brntest::PlayerOutcome r =
        playUntil({"{'m':'brnpath:clip.avi','s':1}"}, 20,
                  [](const brntest::PlayerOutcome& o) { return o.log.find("FFmpeg: [mjpeg @") != std::string::npos; });
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.err.find("[mjpeg @"), std::string::npos) << r.err;
    EXPECT_NE(r.log.find("FFmpeg: [mjpeg @"), std::string::npos) << r.log;
}

}  // namespace
