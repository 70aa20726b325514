// The video player without a screen: opening, stream choice, the picture
// queue and its clock, seeking, pausing, keys, loops and the reader's limits.
#include <SDL2/SDL.h>

#include <set>
#include <vector>

#include "base/membuffer.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "testutil/capturedlog.h"
#include "testutil/fakeclock.h"
#include "videotestutil.h"

using namespace videotest;

namespace {

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        g_soundInterface = nullptr;
        g_bMoviePauseAllowed = true;
        clip("av.mkv");
    }
};

TEST_F(Video, LanguageCodesNameOneLanguage) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {{"de", "German"},     {"ger", "German"}, {"deu", "German"},
                 {"German", "German"}, {"fr", "French"},  {"fre", "French"},
                 {"fra", "French"},    {"xx", "xx"},      {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(normalize_language(c.text), c.name) << c.text;
}

TEST_F(Video, AudioAndSubtitleTracksAreChosenByLanguage) {
    struct Case {
        const wchar_t* audio;
        const wchar_t* subtitles;
        int audioStream;  // -2: the best one, whatever it is
        int subtitleStream;
    } cases[] = {
        {L"de", L"", 2, -1},   {L"ger", L"fr", 2, 3},  {L"German", L"fre", 2, 3},
        {L"en", L"de", 1, -1}, {L"xx", L"xx", -2, -1}, {L"", L"", -2, -1},
    };
    int best = -1;
    {
        TMovie movie;
        ASSERT_TRUE(play(movie, clip("av.mkv")));
        best = movie.state->audio_stream;
        EXPECT_TRUE(best == 1 || best == 2);
    }
    for (const Case& c : cases) {
        TMovie movie;
        PlayOptions o;
        o.audio = c.audio;
        o.subtitles = c.subtitles;
        ASSERT_TRUE(play(movie, clip("av.mkv"), o));
        EXPECT_EQ(movie.state->audio_stream, c.audioStream == -2 ? best : c.audioStream) << wxString(c.audio).mb_str();
        EXPECT_EQ(movie.state->subtitle_stream, c.subtitleStream) << wxString(c.subtitles).mb_str();
        movie.Finish();
    }
}

TEST_F(Video, EveryPictureIsShownOnceInOrder) {
    // The test holds the clock the pictures are timed by and moves it on by a
    // little more than a picture's 40 ms before each frame, so each frame has
    // exactly one picture due whatever the machine's load: none comes late.
    brntest::FakeClock clock;
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("video.mkv")));
    EXPECT_EQ(movie.GetWidth(), 640) << "the game's resolution until the first picture";
    EXPECT_NEAR(movie.GetDuration(), 1.0, 0.05);
    std::vector<double> shown;
    int dropped = 0;
    while (movie.OneFrame()) {
        shown.push_back(shownPts(movie));
        dropped = movie.state->frame_drops_late + movie.state->frame_drops_early;
        clock.Advance(41);
    }
    EXPECT_EQ(dropped, 0);
    ASSERT_EQ(shown.size(), 25u);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], 0.04 * double(i), 0.001) << i;
    EXPECT_EQ(movie.state, nullptr) << "finished at the end";
    EXPECT_FALSE(movie.OneFrame());
    EXPECT_EQ(movie.GetDuration(), 0.0f);
}

TEST_F(Video, LoopingVideoStartsAgain) {
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("video.mkv")));
    movie.SetLoop(true);
    EXPECT_TRUE(movie.GetLoop());
    int restarts = 0;
    double last = NAN;
    ASSERT_TRUE(until(movie, [&] {
        EXPECT_TRUE(movie.OneFrame());
        const double pts = shownPts(movie);
        if (!std::isnan(last) && pts < last)
            ++restarts;
        last = pts;
        return restarts >= 1 && pts > 0.2;
    }));
    movie.SetLoop(false);
    EXPECT_FALSE(movie.GetLoop());
    until(movie, [&] { return !movie.OneFrame(); });
    EXPECT_EQ(movie.state, nullptr) << "without loop the end closes it";
}

TEST_F(Video, SeekWhilePausedShowsOnePictureAndStaysPaused) {
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("video.mkv")));
    ASSERT_TRUE(until(movie, [&] { return movie.OneFrame() && shownPts(movie) >= 0.12; }));
    movie.Pause();
    ASSERT_TRUE(movie.IsPaused());
    const double before = shownPts(movie);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(movie.OneFrame());
    EXPECT_EQ(shownPts(movie), before) << "paused: the same picture again";
    movie.Seek(0.6f);
    ASSERT_TRUE(until(movie, [&] { return movie.OneFrame() && shownPts(movie) != before; }));
    EXPECT_NEAR(shownPts(movie), 0.6, 0.001);
    std::set<double> after;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(movie.OneFrame());
        after.insert(shownPts(movie));
    }
    EXPECT_EQ(after.size(), 1u);
    EXPECT_TRUE(movie.IsPaused());
    movie.Resume();
    EXPECT_FALSE(movie.IsPaused());
    ASSERT_TRUE(until(movie, [&] { return movie.OneFrame() && shownPts(movie) > 0.61; }));
}

TEST_F(Video, ASeekWhileOneIsPendingIsIgnored) {
    TMovie movie;
    movie.Seek(1.0f);         // no video: nothing
    movie.Initialize(false);  // a state without a reader: the request stays pending
    movie.Seek(0.6f);
    movie.Seek(0.1f);
    EXPECT_TRUE(movie.state->seek_req);
    EXPECT_EQ(movie.state->seek_pos, 600000);
    EXPECT_EQ(movie.state->seek_flags, 0);
}

TEST_F(Video, GetTimeFollowsTheSoundAndIsNotANumberWithout) {
    {
        TMovie movie;
        ASSERT_TRUE(play(movie, clip("video.mkv")));
        ASSERT_TRUE(movie.OneFrame());
        EXPECT_TRUE(std::isnan(movie.GetTime()));
    }
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("av.mkv")));
    ASSERT_TRUE(until(movie, [&] { return movie.OneFrame() && movie.GetTime() > 0.2f; }));
    movie.Finish();
    EXPECT_EQ(movie.GetTime(), 0.0f);
}

TEST_F(Video, KeysAndFocus) {
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("video.mkv")));
    ASSERT_TRUE(movie.OneFrame());
    auto key = [](SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYUP;
        e.key.keysym.sym = sym;
        return e;
    };
    auto window = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    };
    SDL_Event e = key(SDLK_SPACE);
    EXPECT_TRUE(movie.ProcessEvent(e));
    EXPECT_TRUE(movie.IsPaused());
    EXPECT_TRUE(movie.ProcessEvent(e));
    EXPECT_FALSE(movie.IsPaused());
    g_bMoviePauseAllowed = false;
    EXPECT_FALSE(movie.ProcessEvent(e)) << "passed on when pausing is not allowed";
    EXPECT_FALSE(movie.IsPaused());
    e = key(SDLK_a);
    EXPECT_FALSE(movie.ProcessEvent(e));
    e = window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_FALSE(movie.ProcessEvent(e));
    EXPECT_TRUE(movie.IsPaused());
    e = window(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_FALSE(movie.ProcessEvent(e));
    EXPECT_FALSE(movie.IsPaused());
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.state = SDL_BUTTON_LMASK;
    motion.motion.x = 10;
    EXPECT_FALSE(movie.ProcessEvent(motion)) << "only in-scene videos seek by mouse";
    e = key(SDLK_ESCAPE);
    EXPECT_TRUE(movie.ProcessEvent(e));
    EXPECT_FALSE(movie.OneFrame());
    EXPECT_EQ(movie.state, nullptr);
    EXPECT_FALSE(movie.ProcessEvent(e));
}

TEST_F(Video, MouseDragSeeksAnInSceneVideo) {
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("video.mkv"), {}, true));
    ASSERT_TRUE(until(movie, [&] { return movie.NowaitDraw(-1, -1, -2, -2) && movie.GetWidth() == 64; }));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.state = SDL_BUTTON_LMASK;
    motion.motion.x = 48;  // three quarters of the picture width
    ASSERT_TRUE(movie.ProcessEvent(motion));
    ASSERT_TRUE(until(movie, [&] { return movie.NowaitDraw(-1, -1, -2, -2) && shownPts(movie) >= 0.74; }));
    motion.motion.state = SDL_BUTTON_RMASK;
    EXPECT_FALSE(movie.ProcessEvent(motion));
}

TEST_F(Video, OpenFailuresAreReportedAndLeaveNoState) {
    brntest::writeBytes(clipDir() / "junk.mkv", std::string(4000, 'j'));
    struct Case {
        std::string path;
        const char* log;
    } cases[] = {{clipDir() / "missing.mkv", "Could not open file"},
                 {clipDir() / "junk.mkv", "Could not open video file"}};
    for (const Case& c : cases) {
        CapturedLog log;
        TMovie movie;
        EXPECT_FALSE(play(movie, c.path)) << c.path;
        EXPECT_EQ(movie.state, nullptr);
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        EXPECT_FALSE(movie.OneFrame());
        EXPECT_EQ(movie.GetWidth(), 0);
        EXPECT_FALSE(movie.IsPaused());
    }
}

TEST_F(Video, PlayersLeaveTheOpenListWhenFinishedOrDestroyed) {
    auto listed = [](TMovie* m) { return std::find(openMovies.begin(), openMovies.end(), m) != openMovies.end(); };
    TMovie* kept = nullptr;
    {
        TMovie movie;
        kept = &movie;
        EXPECT_TRUE(listed(kept));
        ASSERT_TRUE(play(movie, clip("video.mkv")));
        ASSERT_TRUE(movie.OneFrame());
    }
    EXPECT_FALSE(listed(kept)) << "destroyed while playing";
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("video.mkv")));
    movie.Finish();
    EXPECT_FALSE(listed(&movie));
    movie.Finish();  // safe twice
}

TEST_F(Video, NullSoundInterfaceKeepsThePreviousOne) {
    MuteAnswer sound(false);
    TMovie movie;
    PlayOptions o;
    o.sound = &sound;
    ASSERT_TRUE(play(movie, clip("video.mkv"), o));
    movie.Finish();
    ASSERT_TRUE(play(movie, clip("video.mkv")));
    EXPECT_EQ(g_soundInterface, &sound);
    movie.Finish();
    g_soundInterface = nullptr;
}

// ---- the reader's limits

struct QueueFill {
    int audioPackets, audioBytes, videoPackets, videoBytes;
    bool audio, video;
    bool full;
};

TEST(VideoReader, StopsReadingAtThePacketAndByteLimits) {
    const QueueFill cases[] = {
        {21, 10, 21, 10, true, true, true},      // more than 20 packets each
        {20, 10, 21, 10, true, true, false},     // one stream still hungry
        {1, 16 << 20, 1, 10, true, true, true},  // more than 15 MiB together
        {0, 0, 21, 10, false, true, true},       // a missing stream counts as full
        {1, 10, 1, 10, true, true, false},
    };
    for (const QueueFill& c : cases) {
        VideoState is;
        is.audio_stream = c.audio ? 0 : -1;
        is.video_stream = c.video ? 1 : -1;
        is.audioq.abort_request = false;
        is.videoq.abort_request = false;
        auto fill = [](PacketQueue& q, int packets, int bytes) {
            for (int i = 0; i < packets; ++i) {
                AVPacket* p = av_packet_alloc();
                ASSERT_EQ(av_new_packet(p, i == 0 ? bytes : 10), 0);
                packet_queue_put(&q, p);
                av_packet_free(&p);
            }
        };
        fill(is.audioq, c.audioPackets, c.audioBytes);
        fill(is.videoq, c.videoPackets, c.videoBytes);
        EXPECT_EQ(read_queues_full(&is), c.full) << c.audioPackets << " " << c.audioBytes << " " << c.videoPackets;
        is.audioq.abort_request = true;
    }
}

TEST(VideoReader, FlushedPacketsBelongToTheOldSerial) {
    PacketQueue q;
    q.abort_request = false;
    AVPacket* p = av_packet_alloc();
    ASSERT_EQ(av_new_packet(p, 100), 0);
    packet_queue_put(&q, p);
    EXPECT_EQ(q.nb_packets, 1);
    EXPECT_EQ(q.size, 100 + kPacketNodeBytes);
    const int serial = q.serial;
    packet_queue_flush(&q);
    EXPECT_EQ(q.nb_packets, 0);
    EXPECT_EQ(q.size, 0);
    EXPECT_EQ(q.serial, serial + 1);
    q.abort_request = true;
    ASSERT_EQ(av_new_packet(p, 10), 0);
    EXPECT_LT(packet_queue_put(&q, p), 0) << "an aborted queue takes nothing";
    av_packet_free(&p);
}

// ---- subtitles

TEST(VideoSubtitles, MarkupIsStripped) {
    struct Case {
        AVSubtitleType type;
        const char* text;
        const char* expected;
    } cases[] = {
        {SUBTITLE_ASS, "0,0,Default,,0,0,0,,{\\i1}Hello{\\i0}\\Nworld", "Hello\nworld"},
        {SUBTITLE_ASS, "0,0,Default,,0,0,0,,a\\hb\\xc{nested {deep} still}d\r\n", "a bcd"},
        {SUBTITLE_ASS,
         "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,first\\nline\nDialogue: 0,0:00:00.00,0:00:01.00,"
         "Default,,0,0,0,,second",
         "first\nline\nsecond"},
        {SUBTITLE_ASS, "too,few,commas", ""},
        {SUBTITLE_TEXT, "plain", "plain"},
        {SUBTITLE_BITMAP, "ignored", ""},
    };
    for (const Case& c : cases) {
        AVSubtitleRect rect{};
        rect.type = c.type;
        std::string copy = c.text;
        if (c.type == SUBTITLE_TEXT)
            rect.text = copy.data();
        else
            rect.ass = copy.data();
        EXPECT_EQ(subtitle_text(&rect), c.expected) << c.text;
    }
    EXPECT_EQ(subtitle_text(nullptr), "");
}

// ---- enciphered movie containers

TEST_F(Video, EncipheredMovieIsReadDecipheredAndNeverWritten) {
    TComposedFileManager::ReleaseAll();
    brntest::TempDir dir("brnmovie");
    // An empty version-3 game whose movies live in film.bv<number>.
    TMemoryBuffer block;
    block << "HDREND";
    brntest::writeBytes(dir / "game.brn", std::string("BRN3") + std::string(4, '\0') +
                                              std::string(reinterpret_cast<char*>(block.GetData()), 6));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(wxString((dir / "game.brn").c_str())), L""));
    TComposedFileManager::Init(wxFileName(), L"", 0, wxFileName(), 0, wxFileName(), 0, wxFileName(), 0, wxFileName(), 3,
                               wxFileName(wxString((dir / "film.bv").c_str())));
    const std::string plain = brntest::readBytes(clip("av.mkv"));
    TMemoryBuffer head;
    head.AppendData(plain.data(), kHeaderBytes);
    head.Encrypt(TContainerPasswords::GetMoviePassword(), nullptr, 0);
    const std::string installed =
        std::string(reinterpret_cast<char*>(head.GetData()), kHeaderBytes) + plain.substr(kHeaderBytes);
    brntest::writeBytes(dir / "film.bv002", installed);
    brntest::writeBytes(dir / "film.bv003", plain);
    struct Case {
        const wchar_t* path;
        bool encrypted;
    } cases[] = {
        {L"intro.mkv#m#002#00000#", true},
        {L"intro.mkv#m#002#00000#", false},  // the setting is wrong: the second try deciphers
        {L"other.mkv#m#003#00000#", false},
    };
    for (const Case& c : cases) {
        TMovie movie;
        movie.Initialize(false);
        ASSERT_TRUE(movie.PlayCutScene(wxFileName(c.path), nullptr, nullptr, wxPoint(-1, -1), L"", L"", c.encrypted,
                                       wxPoint(64, 48), false, false, nullptr, 0, TBrnObjRef()));
        EXPECT_EQ(movie.state->video_stream, 0);
        ASSERT_TRUE(until(movie, [&] { return movie.OneFrame() && shownPts(movie) >= 0.2; }));
        movie.Finish();
    }
    EXPECT_TRUE(brntest::readBytes(dir / "film.bv002") == installed) << "the installed file is byte-identical";
    EXPECT_TRUE(brntest::readBytes(dir / "film.bv003") == plain);
    TComposedFileManager::ReleaseAll();
}

}  // namespace
