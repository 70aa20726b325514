// A game whose compiled script registers a draw function after the
// interfaces that draws a picture from the game's folder, a line and a video
// clip, tweens a scene object and downloads a text from a server on the
// loopback interface, printing it: played by the real program, which leaves a
// screenshot and its log.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "files/brennacLoad.h"
#include "files/gamebuilder.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

namespace {

const char* kEngineProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameGameName=\"Engine Game\" GameCompanyName=\"Tests\" GameLimitFramerate=\"60\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
    "    <GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>\n"
    "  </Game>\n"
    "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
    "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">"
    "<SceneObjects><Link parentLink=\"T\" id=\"0\" tableId=\"6\"/></SceneObjects></Scene></Scenes>\n"
    "  <Objects tableId=\"6\"><Object id=\"0\" name=\"Box\">"
    "<ObjectSprite parentLink=\"T\" id=\"0\" tableId=\"13\"/></Object></Objects>\n"
    "  <Sprites tableId=\"13\"><Sprite id=\"0\" name=\"BoxPic\"><SpriteSprite name=\"box.png\" path=\"box.png\">"
    "<position x=\"20\" y=\"100\"/></SpriteSprite></Sprite></Sprites>\n"
    "</BrennacAdventure>\n";

std::string Script(int port) {
    return "class EngineGame {\n"
           "  static Picture pic;\n"
           "  static Movie clip;\n"
           "  static {\n"
           "    pic = Graphics.LoadFromFile(\"brnpath:pic.png\");\n"
           "    pic.Position = point(20, 30);\n"
           "    clip = Movie.Open(\"brnpath:clip.mkv\");\n"
           "    clip.Loop = true;\n"
           "    Objects[\"Box\"].To(BrnField.ObjectOffset, point(60, 0), 0.3, Ease.LinearIn);\n"
           "    Graphics.AddDrawFunc({ pic.Draw(1.0, 16777215); Graphics.DrawLine(point(100, 150), point(300, 150), "
           "255, 1.0); clip.Draw(200.0, 20.0, 64.0, 48.0); }, 1);\n"
           "    Network.DownloadMemory(\"http://127.0.0.1:" +
           std::to_string(port) +
           "/hello\", (string s) { Debug.Print(\"body[\" + s + \"]\"); });\n"
           "  }\n"
           "}\n";
}

std::string EmitEngine(const std::string& source) {
    zblib::Game();
    VariablesStack stack;
    CompileResult r = CompileResult::LoadCode(source, stack);
    std::string messages;
    for (const auto& m : stack.messages)
        messages += m.message + "\n";
    EXPECT_TRUE(stack.messages.empty()) << messages;
    const std::string code = r.SaveZB();
    r.DeleteDefinitions();
    EXPECT_FALSE(code.empty());
    return "#" + code;
}

// Answers every request with one short text.
class OneAnswerServer {
public:
    OneAnswerServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 4);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_listen, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0)
                    continue;
                const int c = accept(m_listen, nullptr, nullptr);
                if (c < 0)
                    continue;
                char buffer[2048];
                std::string request;
                while (request.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    request.append(buffer, static_cast<size_t>(n));
                }
                const std::string answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: 13\r\nConnection: close\r\n\r\nfrom the test";
                send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    ~OneAnswerServer() {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    int port = 0;

private:
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

TEST(ZorbelEngineGame, AScriptDrawsAfterTheInterfacesAndDownloads) {
    OneAnswerServer server;
    brntest::TempDir dir{"brn_zbenginegame"};
    const std::filesystem::path game = dir / "game";
    std::filesystem::create_directories(game);
    brntest::writeBytes(game / "game.xml", kEngineProject);
    const unsigned char green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(brntest::WritePng((game / "pic.png").string(), 40, 20, green));
    const unsigned char white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(brntest::WritePng((game / "box.png").string(), 20, 20, white));
    // A blue clip made with Debian's ffmpeg.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:size=64x48:rate=25:duration=6 "
                           "-c:v mpeg4 -g 1 '" +
                           (game / "clip.mkv").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    TBrennacGame db;
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(game / "game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, nullptr, nullptr));
    TBrnObjRef code = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    code.GetObjectPointer()->SetValue(903, EmitEngine(Script(server.port)).c_str(), eSendNever);
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(game / "code.xml")), nullptr));
    TGameBuildOptions options;
    options.project = wxFileName(wxString(game / "code.xml"));
    options.output = wxFileName(wxString(game / "code.brn"));
    options.password = L"BROKT8QUENS3";
    ASSERT_TRUE(brnBuildGame(options));

    // The download and the clip's pictures come from threads of their own:
    // three seconds of frames (180 at the game's 60 a second at most) are
    // plenty on an idle machine. A starved one may take longer, so a run
    // that shows neither yet is played again with four times the frames.
    auto pixel = [&](int x, int y) { return brntest::PngPixel(dir / "shot.png", x, y) & 0xFFFFFFu; };
    auto blue = [](unsigned p) { return (p >> 16 & 0xFF) > 200 && (p & 0xFF) < 60; };
    brntest::PlayerOutcome r;
    for (int frames = 180, attempt = 0;; frames *= 4, ++attempt) {
        r = brntest::runPlayer(
            dir.path(), "-fr " + std::to_string(frames) + " -ss '" + (dir / "shot.png") + "' code.brn", game.string());
        const bool arrived = r.log.find("body[from the test]") != std::string::npos && blue(pixel(232, 44));
        if (r.status != 0 || arrived || attempt == 2)
            break;
    }
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_NE(r.log.find("body[from the test]"), std::string::npos) << r.log;
    // The picture's middle is green, the line red, the rest is dark.
    EXPECT_EQ(pixel(40, 40), 0x00FF00u) << std::hex << pixel(40, 40) << "\n" << r.log;
    const unsigned line = pixel(200, 150);
    EXPECT_GT(line & 0xFF, 200u) << std::hex << line;
    EXPECT_LT(line >> 16 & 0xFF, 60u) << std::hex << line;
    EXPECT_NE(line, pixel(200, 100)) << std::hex << line;
    // The box the script tweened 60 pixels to the right stands there, its
    // first place is empty.
    EXPECT_EQ(pixel(90, 110), 0xFFFFFFu) << std::hex << pixel(90, 110) << "\n" << r.log;
    EXPECT_NE(pixel(30, 110), 0xFFFFFFu) << std::hex << pixel(30, 110);
    // The clip's first picture is there, and the 0.3 s tween has ended
    // (180 frames at the game's 60 a second at most are 3 s at least).
    const unsigned video = pixel(232, 44);
    EXPECT_GT(video >> 16 & 0xFF, 200u) << std::hex << video;
    EXPECT_LT(video & 0xFF, 60u) << std::hex << video;
}
