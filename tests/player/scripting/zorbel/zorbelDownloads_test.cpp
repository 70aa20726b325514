// Network downloads of scripts against a small HTTP server on the loopback
// interface: bodies in memory and in files, redirects, error pages, the
// limits on schemes, redirect chains and sizes, callbacks that start more
// downloads, and the drop at shutdown.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "player/scripting/curlUpdate.h"
#include "testutil/capturedlog.h"
#include "zorbel/runtime/library/ZbFiles.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

namespace fs = std::filesystem;

namespace {

// Answers one request per connection: /hello, /redirect (to /hello),
// /chainN (N redirects in a row, then /hello), /loop (to itself), /missing
// (404 with a body), /big (one byte beyond the memory limit).
class LoopbackServer {
public:
    // Port 0 lets the system pick a free port, so test runs side by side never compete for a fixed
    // one; getsockname then reads the chosen number back for Url.
    LoopbackServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        const int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 16);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Started last: by now the socket listens and m_port is set. A client that connects before
        // the first poll simply waits in the backlog.
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        // The order matters: Serve notices the flag after at most one poll timeout when idle, the
        // join waits for that, and only then is the socket closed. Closing it earlier would leave
        // the thread polling a descriptor number that may already belong to something else.
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int Requests() const { return m_requests; }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms timeout bounds how long the destructor waits. A timeout (0) and an error
            // (-1) both go back to the m_stop check.
            if (poll(&p, 1, 20) <= 0)
                continue;
            // Connections are answered one after another on this single thread; parallel downloads
            // queue in the backlog meanwhile.
            const int c = accept(m_listen, nullptr, nullptr);
            if (c < 0)
                continue;
            Answer(c);
            close(c);
        }
    }
    void Answer(int c) {
        std::string request;
        char buffer[2048];
        // The request head may arrive in several pieces, so it is gathered until the blank line
        // that ends it.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            // A client that hangs up before its head is complete gets no answer and is not
            // counted; Serve still closes the connection.
            if (n <= 0)
                return;
            request.append(buffer, static_cast<size_t>(n));
        }
        ++m_requests;
        std::istringstream line(request);
        std::string method, path;
        line >> method >> path;
        // Each chain answer points one lower: /chain3 leads to /chain2, then /chain1, then /hello,
        // which makes three redirects. The size check ensures that something follows the six
        // characters of "/chain" before stoi reads it.
        if (path == "/hello")
            Send(c, "200 OK", "", "hello body");
        else if (path == "/redirect")
            Send(c, "302 Found", "Location: /hello\r\n", "");
        else if (path.rfind("/chain", 0) == 0 && path.size() > 6)
            Send(c, "302 Found",
                 path == "/chain1" ? "Location: /hello\r\n"
                                   : "Location: /chain" + std::to_string(std::stoi(path.substr(6)) - 1) + "\r\n",
                 "");
        else if (path == "/loop")
            Send(c, "302 Found", "Location: /loop\r\n", "");
        else if (path == "/tofile")
            Send(c, "302 Found", "Location: file:///etc/hostname\r\n", "");
        else if (path == "/big")
            Send(c, "200 OK", "", std::string(static_cast<size_t>(kDownloadMemoryLimit) + 1, 'x'));
        else
            Send(c, "404 Not Found", "", "not here");
    }
    // Every entry in headers must bring its own line end, because the blank line that closes the
    // head follows directly. "Connection: close" matches Serve, which closes after one answer.
    static void Send(int c, const char* status, const std::string& headers, const std::string& body) {
        const std::string head = std::string("HTTP/1.1 ") + status +
                                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
                                 headers + "\r\n";
        const std::string all = head + body;
        size_t sent = 0;
        // One send may take only part of the data, which matters for the /big body, so the loop
        // continues from what was accepted.
        while (sent < all.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would end the whole test process.
            const ssize_t n = send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;  // the client stopped reading
            sent += static_cast<size_t>(n);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    // Atomic because the test thread sets it while the server thread reads it.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

class ZorbelDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        zblib::Game();
        InstallNetworkNatives();
        // A writable array, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zbdownXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = fs::canonical(tmpl);
        ZbSetGameFolder(m_folder.string());
        // Script paths are relative to the game's folder, the working one.
        m_oldCwd = fs::current_path();
        fs::current_path(m_folder);
        // The level is global to the process, so it is kept for TearDown. The tests look for log
        // lines, and wxLOG_Max keeps the level from filtering them out.
        m_level = wxLog::loglevel;
        wxLog::SetLogLevel(wxLOG_Max);
    }
    void TearDown() override {
        // Downloads go first, while their folder, the log level and the server are still there;
        // m_server is a member and outlives TearDown.
        ReleaseDownloads();
        wxLog::SetLogLevel(m_level);
        ZbSetGameFolder(std::string());
        // Leaves the temporary folder before it is deleted.
        fs::current_path(m_oldCwd);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // Runs the script, then frames until no download runs; what the frames
    // logged.
    std::string RunFrames(const std::string& main) {
        // Main only starts the downloads; their callbacks run later, inside curl_update. That is
        // why the result joins the log of the run with the one captured during the frames.
        const zblib::Run run = zblib::Execute(main);
        EXPECT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        CapturedLog log;
        // A download that never ends fails the check after the loop instead of hanging the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (RunningDownloads() > 0 && std::chrono::steady_clock::now() < until) {
            curl_update();
            std::this_thread::yield();
        }
        EXPECT_EQ(RunningDownloads(), 0u);
        return run.log + log.Text();
    }
    static std::string Quote(const std::string& s) { return "\"" + s + "\""; }
    // Overlapping matches count too, as the search resumes one character further: "aa" is found
    // twice in "aaa".
    static size_t Count(const std::string& text, const std::string& needle) {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }
    // A Main that downloads url into memory and prints "got[<body>]".
    static std::string MemoryMain(const std::string& url) {
        // The brackets make an empty body visible as "got[]", distinct from a callback that never
        // ran. Quote escapes nothing, so the url must hold no quotes or backslashes.
        return "class P { static int Main() { Func<string, void> f = (string s) { Debug.Print(\"got[\" + s + "
               "\"]\"); }; Network.DownloadMemory(" +
               Quote(url) + ", f); return 1; } }";
    }

    LoopbackServer m_server;
    fs::path m_folder, m_oldCwd;
    int m_level = 0;
};

}  // namespace

// An error page counts as an answer: the 404 body reaches the callback like any other. Ten
// redirects are still followed; the eleventh is covered by the refused transfers below.
TEST_F(ZorbelDownloads, MemoryDownloadsDeliverTheBodyOfTheFinalAnswer) {
    struct Case {
        const char* path;
        const char* printed;
    } cases[] = {
        {"/hello", "got[hello body]"},
        {"/redirect", "got[hello body]"},
        {"/chain10", "got[hello body]"},
        {"/missing", "got[not here]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string log = RunFrames(MemoryMain(m_server.Url(c.path)));
        EXPECT_EQ(Count(log, c.printed), 1u) << log;
    }
}

// Both downloads are started before the first frame. Their different bodies would show a callback
// that received the other one's answer.
TEST_F(ZorbelDownloads, TwoDownloadsEachCompleteOnce) {
    const std::string log = RunFrames(
        "class P { static int Main() { Func<string, void> f = (string s) { Debug.Print(\"one[\" + s + \"]\"); }; "
        "Func<string, void> g = (string s) { Debug.Print(\"two[\" + s + \"]\"); }; Network.DownloadMemory(" +
        Quote(m_server.Url("/hello")) + ", f); Network.DownloadMemory(" + Quote(m_server.Url("/missing")) +
        ", g); return 1; } }");
    EXPECT_EQ(Count(log, "one[hello body]"), 1u) << log;
    EXPECT_EQ(Count(log, "two[not here]"), 1u) << log;
}

TEST_F(ZorbelDownloads, ACallbackStartsAnotherDownloadThatCompletesLater) {
    const zblib::Run run = zblib::Execute(
        "class P { static int Main() { Func<string, void> f = (string s) { Debug.Print(\"first[\" + s + \"]\"); "
        "Func<string, void> g = (string t) { Debug.Print(\"second[\" + t + \"]\"); }; Network.DownloadMemory(" +
        Quote(m_server.Url("/missing")) + ", g); }; Network.DownloadMemory(" + Quote(m_server.Url("/hello")) +
        ", f); return 1; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    CapturedLog log;
    // One deadline shared by both loops below.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!log.Contains("first[") && std::chrono::steady_clock::now() < until) {
        curl_update();
        std::this_thread::yield();
    }
    // The second one was started by the callback, in the same frame: it runs.
    EXPECT_EQ(RunningDownloads(), 1u);
    // The new download needs further frames, so its callback cannot have run yet.
    EXPECT_FALSE(log.Contains("second["));
    while (RunningDownloads() > 0 && std::chrono::steady_clock::now() < until) {
        curl_update();
        std::this_thread::yield();
    }
    EXPECT_EQ(Count(log.Text(), "second[not here]"), 1u) << log.Text();
}

// All three downloads share one callback, so a count of one shows that only the writable target
// inside the game's folder reports back; a missing folder and an absolute path outside do not.
TEST_F(ZorbelDownloads, FileDownloadsWriteTheBodyThenCallBack) {
    const std::string log =
        RunFrames("class P { static int Main() { Func<void> f = { Debug.Print(\"written\"); }; Network.DownloadFile(" +
                  Quote(m_server.Url("/hello")) + ", \"brnpath:out.txt\", f); Network.DownloadFile(" +
                  Quote(m_server.Url("/hello")) + ", \"no/such/folder/out.txt\", f); Network.DownloadFile(" +
                  Quote(m_server.Url("/hello")) + ", \"/brn-outside/out.txt\", f); return 1; } }");
    EXPECT_EQ(Count(log, "written"), 1u) << log;
    std::ifstream in(m_folder / "out.txt");
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(body, "hello body");
    EXPECT_FALSE(fs::exists("/brn-outside/out.txt"));
    EXPECT_NE(log.find("script path refused"), std::string::npos) << log;
}

// A failed transfer still calls back, once and with an empty string, so a script waiting for it
// goes on. /chain11 takes eleven redirects to reach /hello, one more than the longest chain that
// succeeds above.
TEST_F(ZorbelDownloads, RefusedTransfersCompleteEmptyWithALogLine) {
    struct Case {
        const char* name;
        std::string url;
        const char* logged;
    } cases[] = {
        {"a local file", "file:///etc/hostname", "download of file:///etc/hostname failed"},
        {"a redirect to a local file", m_server.Url("/tofile"), "failed"},
        {"an endless redirect chain", m_server.Url("/loop"), "failed"},
        {"an eleventh redirect", m_server.Url("/chain11"), "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = RunFrames(MemoryMain(c.url));
        EXPECT_EQ(Count(log, "got[]"), 1u) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// The server sends one byte more than the limit; the callback still runs and gets exactly the
// limit's length. The script compares the length itself rather than printing the huge body.
TEST_F(ZorbelDownloads, ABodyBeyondTheMemoryLimitStopsThere) {
    const std::string log =
        RunFrames("class P { static int Main() { Func<string, void> f = (string s) { if (s.Len == " +
                  std::to_string(kDownloadMemoryLimit) +
                  ") { Debug.Print(\"full length\"); } }; "
                  "Network.DownloadMemory(" +
                  Quote(m_server.Url("/big")) + ", f); return 1; } }");
    // Only the start of the log is shown on failure, in case it holds the body.
    EXPECT_NE(log.find("full length"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("stopped at " + std::to_string(kDownloadMemoryLimit) + " bytes"), std::string::npos)
        << log.substr(0, 2000);
}

// No frame runs between Execute and the release, so the download is still pending. The capture
// begins before the release, so a callback from either the release or the following curl_update
// would be caught.
TEST_F(ZorbelDownloads, ShutdownDropsRunningDownloadsWithoutCallingBack) {
    const zblib::Run run = zblib::Execute(MemoryMain(m_server.Url("/hello")));
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_EQ(RunningDownloads(), 1u);
    CapturedLog log;
    ReleaseDownloads();
    EXPECT_EQ(RunningDownloads(), 0u);
    curl_update();
    EXPECT_FALSE(log.Contains("got[")) << log.Text();
}
