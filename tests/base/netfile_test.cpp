// Network files against a fake debugger front end on the loopback interface.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/debuglink.h"
#include "base/debuglink_tcp.h"
#include "base/wxfile.h"
#include "base/wxfileconfig.h"
#include "base/wxfilename.h"
#include "base/wxtextfile.h"
#include "testutil/fakepeer.h"

namespace {

using testutil::encodeFrame;
using testutil::FakePeer;
using testutil::fields;
using testutil::FileServer;
using testutil::Frame;

// Most of what these tests touch is process-wide: the installed debugger link, the
// loadFilesFromNet flag and the wxFile network time-out. The fixture therefore puts all three back
// around each test, and a test that changes one of them cannot affect the next.
class NetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The player's own time-out: a peer thread that a loaded machine
        // wakes late is still answered. Tests of the time-out set short ones.
        wxFile::SetNetworkTimeout(30000);
        loadFilesFromNet = true;
    }
    // The global link is cleared here, while m_link still exists, because the fixture's members
    // are destroyed only after TearDown returns.
    void TearDown() override {
        brnSetDebuggerLink(nullptr);
        loadFilesFromNet = false;
        wxFile::SetNetworkTimeout(30000);
    }
    // Connects m_link to the peer and installs it as the link that wxFile uses. It can be called
    // more than once in a test to move on to another peer. A failed assertion here leaves only
    // this helper, not the calling test, and the link is then not installed by this call.
    void attach(FakePeer& peer) {
        ASSERT_TRUE(m_link.Connect("127.0.0.1", peer.port(), 2000));
        brnSetDebuggerLink(&m_link);
    }

    TDebuggerLinkTCP m_link;
};

using Clock = std::chrono::steady_clock;

// Whole milliseconds since the given moment, rounded down. The steady clock keeps a change of the
// system time from upsetting the time-out checks.
long elapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

// The peer echoes each frame, so one exchange checks both directions. A frame is a four-character
// code, a four-byte length with the low byte first, then the payload.
TEST_F(NetFileTest, WireFramingOfTheTransport) {
    std::string big(20000, 'z');
    FakePeer peer([](FakePeer& p, const Frame& f) { p.Reply(f.code, f.payload); });
    attach(peer);
    ASSERT_TRUE(m_link.Send("OPEN", "10;data/x.png;"));
    ASSERT_TRUE(peer.WaitForRequests(1));
    // The literal contains NUL bytes, so its length of 8 is given explicitly: 4 for the code and 4
    // for the length. The payload "10;data/x.png;" has 3 + 10 + 1 = 14 characters, hence 0x0e.
    EXPECT_EQ(peer.RawReceived(), std::string("OPEN\x0e\0\0\0", 8) + "10;data/x.png;");

    std::string payload;
    int code = m_link.ReceiveAny(payload, 1000);
    // As an integer the code carries its first character in the top byte, the opposite order to
    // the length field on the wire.
    EXPECT_EQ(code, ('O' << 24) | ('P' << 16) | ('E' << 8) | 'N');
    EXPECT_EQ(payload, "10;data/x.png;");

    // Payloads larger than one piece arrive whole.
    ASSERT_TRUE(m_link.Send("LOGM", big));
    ASSERT_TRUE(m_link.Receive("LOGM", payload, 1000));
    EXPECT_EQ(payload, big);

    // An empty payload is a message too.
    ASSERT_TRUE(m_link.Send("CLOS", ""));
    ASSERT_TRUE(m_link.Receive("CLOS", payload, 1000));
    EXPECT_EQ(payload, "");

    // A code must have exactly the frame's four characters; the seven of this one would shift
    // everything after it, so Send refuses.
    EXPECT_FALSE(m_link.Send("TOOLONG", "x"));
    EXPECT_EQ(TDebuggerLinkTCP::CodeOf("LOGM"), ('L' << 24) | ('O' << 16) | ('G' << 8) | 'M');
}

TEST_F(NetFileTest, OpenWithContentServesReadsFromMemory) {
    FileServer server;
    server.sendContent = true;
    // 10 digits and 90 letters make 100 bytes, so the first and last parts of the file can be told
    // apart.
    server.files["data/x.png"] = std::string("0123456789") + std::string(90, 'a');
    FakePeer peer(server.handler());
    attach(peer);

    wxFile f;
    ASSERT_TRUE(f.Open(wxString(L"data/x.png"), "rb"));
    EXPECT_TRUE(f.IsOpened());
    EXPECT_EQ(f.Length(), 100);
    ASSERT_TRUE(peer.WaitForRequests(1));
    ASSERT_FALSE(peer.Requests().empty());
    // An OPEN request carries the length of the path and then the path itself, each ended by a
    // semicolon.
    EXPECT_EQ(peer.Requests()[0].payload, "10;data/x.png;");

    char buf[64];
    ASSERT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_TRUE(f.Seek(10, 2));  // counts back from the end
    EXPECT_EQ(f.Tell(), 90);
    // The position is 100 - 10 = 90, so only 10 of the 50 bytes asked for exist. The read is cut
    // short and ends exactly at the end of the file.
    EXPECT_EQ(f.Read(buf, 50), 10u);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(buf, 50), 0u);
    EXPECT_EQ(f.Write(buf, 4), 0u);  // read-only
    // The content came with the OPEN answer, so neither the reads nor the seek caused any traffic.
    EXPECT_EQ(peer.Count("READ"), 0);

    f.Close();
    // The peer logs requests on its own thread, so the test waits for the CLOS to arrive before it
    // looks at the list.
    ASSERT_TRUE(peer.WaitForRequests(2));
    auto reqs = peer.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].code, "CLOS");
    EXPECT_EQ(reqs[1].payload, "3");
    EXPECT_FALSE(f.IsOpened());
}

// Seek accepts any target and leaves the range check to Read, which must return 0 and leave the
// position where it is.
TEST_F(NetFileTest, SeekOutsideTheFileReadsNothing) {
    FileServer server;
    server.sendContent = true;
    server.files["f.bin"] = std::string(100, 'q');
    FakePeer peer(server.handler());
    attach(peer);
    wxFile f;
    ASSERT_TRUE(f.Open(wxString(L"f.bin"), 1));
    char buf[300];
    // In turn: 200 back from the end of a 100-byte file, which lies before the start; 50 past the
    // end; a negative offset that wraps to a huge unsigned value; and the exact end, where nothing
    // is left to read.
    const unsigned long long seeks[][2] = {{200, 2}, {150, 0}, {static_cast<unsigned long long>(-50), 0}, {100, 0}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s[0]);
        ASSERT_TRUE(f.Seek(s[0], static_cast<int>(s[1])));
        long before = f.Tell();
        EXPECT_EQ(f.Read(buf, sizeof(buf)), 0u);
        EXPECT_EQ(f.Tell(), before);
    }
}

// Here the OPEN answer gives only the size, so each Read becomes a READ request carrying handle,
// position and count. The position is kept on the player's side and sent along each time.
TEST_F(NetFileTest, ReadsWithoutContentAskTheFrontEnd) {
    FileServer server;
    std::string data;
    for (int i = 0; i < 100; ++i)
        data.push_back(static_cast<char>('A' + i % 26));
    server.files["big.dat"] = data;
    FakePeer peer(server.handler());
    attach(peer);

    wxFile f;
    ASSERT_TRUE(f.Open(wxString(L"big.dat"), "rb"));
    EXPECT_EQ(f.Length(), 100);
    char buf[64];
    ASSERT_EQ(f.Read(buf, 8), 8u);
    EXPECT_EQ(std::string(buf, 8), data.substr(0, 8));
    EXPECT_TRUE(f.Seek(10, 2));
    EXPECT_EQ(f.Read(buf, 50), 10u);
    EXPECT_EQ(std::string(buf, 10), data.substr(90));
    auto reqs = peer.Requests();
    // One OPEN and two READs: Seek only moves the local position and sends nothing.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[1].code, "READ");
    EXPECT_EQ(reqs[1].payload, "3;0;8;");
    // The count goes out as the caller gave it, 50, although only 10 bytes remain after position
    // 90. The front end shortens the answer.
    EXPECT_EQ(reqs[2].payload, "3;90;50;");
    // At the end nothing is asked.
    EXPECT_EQ(f.Read(buf, 10), 0u);
    EXPECT_EQ(peer.Count("READ"), 2);

    // The whole file through file_get_contents.
    EXPECT_EQ(file_get_contents("big.dat"), data);
}

TEST_F(NetFileTest, WhichOpensGoToTheFrontEnd) {
    FileServer server;
    server.files["fonts/a.ttf"] = "font";
    // An entry under the empty name lets the empty path open, which shows that it is treated as
    // relative and sent on.
    server.files[""] = "root";
    FakePeer peer(server.handler());
    attach(peer);

    struct Case {
        const wchar_t* path;
        const char* mode;
        bool asksFrontEnd;
    };
    // The local cases name a file or directory that should not exist, so opening them on disk
    // fails in every mode, even "wb". That makes the result of Open equal to asksFrontEnd and
    // leaves no files behind.
    const Case cases[] = {
        {L"fonts/a.ttf", "rb", true},
        {L"", "rb", true},
        {L"/tmp/brn_netfile_absent.ttf", "rb", false},  // absolute: local disk
        {L"brn_netfile_no_dir/x.bin", "wb", false},     // writing never goes to the network
        {L"brn_netfile_no_dir/x.bin", "r+b", false},
        {L"brn_netfile_no_dir/x.bin", "ab", false},
    };
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(wxString(c.path).mb_str()) + " " + c.mode);
        wxFile f;
        bool opened = f.Open(wxString(c.path), c.mode);
        EXPECT_EQ(opened, c.asksFrontEnd);
        if (c.asksFrontEnd)
            ++asked;
        f.Close();
        // Each file opened over the network gives two requests, OPEN and CLOS. Waiting for both
        // keeps a late CLOS from shifting the order that the index below relies on.
        peer.WaitForRequests(static_cast<size_t>(asked) * 2);
        EXPECT_EQ(peer.Count("OPEN"), asked);
    }
    auto reqs = peer.Requests();
    ASSERT_GE(reqs.size(), 3u);
    // The list begins OPEN, CLOS, OPEN, so index 2 is the opening of the empty path: length 0,
    // then nothing between the semicolons.
    EXPECT_EQ(reqs[2].payload, "0;;");

    // Without "net", relative paths come from disk even while connected.
    loadFilesFromNet = false;
    wxFile g;
    EXPECT_FALSE(g.Open(wxString(L"fonts/a.ttf"), "rb"));
    EXPECT_EQ(peer.Count("OPEN"), asked);
}

TEST_F(NetFileTest, ExistsAsksOnceAndRemembers) {
    FileServer server;
    FakePeer peer(server.handler());
    attach(peer);
    loadFilesFromNet = false;  // existence is asked whenever the debugger is connected

    // Answers are kept for the life of the process: fresh names for every run.
    static int run = 0;
    // The modulo keeps the number to one digit, so the full path always has 10 + 1 + 8 = 19
    // characters, as the payload check below expects.
    std::string dir = "netexists" + std::to_string(run++ % 10) + "/";
    server.files[dir + "here.png"] = "x";
    // Only the first of these is in the server's table, so one answer is positive and one
    // negative. Both kinds must be remembered.
    wxString here(dir + "here.png"), gone(dir + "gone.png");

    EXPECT_TRUE(wxFile::Exists(here));
    EXPECT_FALSE(wxFile::Exists(gone));
    EXPECT_EQ(peer.Count("EXIS"), 2);
    ASSERT_TRUE(peer.WaitForRequests(1));
    EXPECT_EQ(peer.Requests()[0].payload, "19;" + dir + "here.png;");
    // Answers are remembered.
    EXPECT_TRUE(wxFile::Exists(here));
    EXPECT_FALSE(wxFile::Exists(gone));
    EXPECT_EQ(peer.Count("EXIS"), 2);
    // Absolute paths are tested on disk.
    EXPECT_FALSE(wxFile::Exists(wxString(L"/brn_netfile_absent/x")));
    EXPECT_EQ(peer.Count("EXIS"), 2);
}

// A good answer is "handle;size;", optionally followed by exactly size bytes of content. Each bad
// variant must make Open fail and leave the file closed, so that a later Read returns 0.
TEST_F(NetFileTest, MalformedOpenAnswersFailCleanly) {
    const char* answers[] = {
        "",                // the front end could not open it
        "7;",              // size missing
        "x;5;",            // handle not a number
        "7;five;",         // size not a number
        "7;-1;",           // negative size
        "7;99999999999;",  // size beyond 32 bits
        "7;5;abc",         // content shorter than announced
        "7;2;abc",         // content longer than announced
        "7 5",             // no separators at all
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        // The handler runs on the peer's thread, so it gets its own copy of the answer.
        std::string a = answer;
        FakePeer peer([a](FakePeer& p, const Frame& f) {
            if (f.code == "OPEN")
                p.Reply("OPEN", a);
        });
        TDebuggerLinkTCP link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.port(), 2000));
        brnSetDebuggerLink(&link);
        wxFile f;
        EXPECT_FALSE(f.Open(wxString(L"data/a.bin"), "rb"));
        EXPECT_FALSE(f.IsOpened());
        char buf[8];
        EXPECT_EQ(f.Read(buf, 8), 0u);
        // The link lives only for this round of the loop, so the global pointer must be cleared
        // before it is destroyed.
        brnSetDebuggerLink(nullptr);
    }
}

TEST_F(NetFileTest, EmptyFileAndExactContent) {
    struct Case {
        std::string answer;
        long length;
        bool eofAtOnce;
    };
    // A size of 0 is a valid, empty file and is at its end at once. The last case has a negative
    // handle, which is accepted, unlike a negative size, and it has no content, so the file has a
    // length but its bytes are still to be asked for.
    const Case cases[] = {{"7;0;", 0, true}, {"7;3;abc", 3, false}, {"-2;3;", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        FakePeer peer([&c](FakePeer& p, const Frame& f) {
            if (f.code == "OPEN")
                p.Reply("OPEN", c.answer);
        });
        TDebuggerLinkTCP link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.port(), 2000));
        brnSetDebuggerLink(&link);
        wxFile f;
        ASSERT_TRUE(f.Open(wxString(L"e.txt"), "rb"));
        EXPECT_EQ(f.Length(), c.length);
        EXPECT_EQ(f.Eof(), c.eofAtOnce);
        brnSetDebuggerLink(nullptr);
    }
}

TEST_F(NetFileTest, OverlongReadAnswersAreRefused) {
    // The front end answers more than was asked, or more than the file holds.
    struct Case {
        size_t fileSize;
        size_t ask;
        size_t answer;
        size_t expected;
    };
    // In turn: 15 bytes for 10 asked; 8 bytes, within the 10 asked but beyond the file's 4; a full
    // answer; and a short answer that holds the whole file. The first two are refused outright
    // rather than cut to fit.
    const Case cases[] = {{100, 10, 15, 0}, {4, 10, 8, 0}, {100, 10, 10, 10}, {4, 10, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ask) + " -> " + std::to_string(c.answer));
        FakePeer peer([&c](FakePeer& p, const Frame& f) {
            if (f.code == "OPEN")
                p.Reply("OPEN", "5;" + std::to_string(c.fileSize) + ";");
            if (f.code == "READ")
                p.Reply("READ", std::string(c.answer, 'r'));
        });
        TDebuggerLinkTCP link;
        ASSERT_TRUE(link.Connect("127.0.0.1", peer.port(), 2000));
        brnSetDebuggerLink(&link);
        wxFile f;
        ASSERT_TRUE(f.Open(wxString(L"r.bin"), "rb"));
        // One extra byte after the requested range serves as a guard: it must still be '-' after
        // the read, even when the answer was too long.
        std::vector<char> buf(c.ask + 1, '-');
        EXPECT_EQ(f.Read(buf.data(), c.ask), c.expected);
        // A refused answer counts as nothing read, so the position stays at 0.
        EXPECT_EQ(f.Tell(), static_cast<long>(c.expected));
        EXPECT_EQ(buf[c.ask], '-');
        brnSetDebuggerLink(nullptr);
    }
}

TEST_F(NetFileTest, WrongWireLengthFailsCleanly) {
    // Announces more bytes than it sends: the wait ends at the time-out.
    FakePeer shortPeer([](FakePeer& p, const Frame& f) {
        // The header promises 1000 bytes but only the four of "3;5;" follow, so the message never
        // becomes complete.
        if (f.code == "OPEN")
            p.SendRaw(encodeFrame("OPEN", "3;5;", 1000));
    });
    attach(shortPeer);
    wxFile::SetNetworkTimeout(150);
    auto t0 = Clock::now();
    wxFile f;
    EXPECT_FALSE(f.Open(wxString(L"a.bin"), "rb"));
    // The bound is far above the 150 ms set here, to allow for a slow machine, yet well below the
    // normal 30 s, so it still shows that the short time-out was used.
    EXPECT_LT(elapsedMs(t0), 10000);
    brnSetDebuggerLink(nullptr);
    wxFile::SetNetworkTimeout(30000);

    // Announces more than the link accepts: the connection is dropped at once
    // instead of buffering it.
    FakePeer hugePeer([](FakePeer& p, const Frame& f) {
        // This length is far above the 1 MiB limit of the link below, and would be negative if
        // taken as a signed 32-bit number.
        if (f.code == "OPEN")
            p.SendRaw(encodeFrame("OPEN", "3;5;", 0xFFFFFFF0u));
    });
    TDebuggerLinkTCP small(1024 * 1024);
    ASSERT_TRUE(small.Connect("127.0.0.1", hugePeer.port(), 2000));
    brnSetDebuggerLink(&small);
    wxFile g;
    EXPECT_FALSE(g.Open(wxString(L"a.bin"), "rb"));
    EXPECT_FALSE(small.IsConnected());
    // With the link down, relative paths fall back to the disk.
    EXPECT_FALSE(wxFile::Exists(wxString(L"brn_netfile_wire/absent")));
    EXPECT_EQ(hugePeer.Count("EXIS"), 0);
}

TEST_F(NetFileTest, SilentPeerTimesOut) {
    // Without a handler the peer accepts the connection and logs requests but answers none.
    FakePeer peer(nullptr);
    attach(peer);
    wxFile::SetNetworkTimeout(150);

    auto t0 = Clock::now();
    wxFile f;
    EXPECT_FALSE(f.Open(wxString(L"quiet/a.bin"), "rb"));
    // The lower bound shows that Open really waited; it sits below the 150 ms set to leave some
    // slack.
    EXPECT_GE(elapsedMs(t0), 100);
    EXPECT_LT(elapsedMs(t0), 10000);

    // The time-out also closes the connection, so an answer that arrives afterwards has nowhere to
    // go.
    EXPECT_FALSE(m_link.IsConnected());

    // An unanswered question is not remembered as "missing".
    FakePeer quiet(nullptr);
    // The previous connection was given up, so the next question needs a new one. The 150 ms
    // time-out is still in force.
    attach(quiet);
    t0 = Clock::now();
    EXPECT_FALSE(wxFile::Exists(wxString(L"quiet/exists.bin")));
    EXPECT_LT(elapsedMs(t0), 10000);
    ASSERT_TRUE(quiet.WaitForRequests(1));
    EXPECT_EQ(quiet.Count("EXIS"), 1);
    FileServer server;
    server.files["quiet/exists.bin"] = "x";
    FakePeer answering(server.handler());
    attach(answering);
    wxFile::SetNetworkTimeout(30000);
    // Had the unanswered question been stored as "missing", this would return false without asking
    // the new peer.
    EXPECT_TRUE(wxFile::Exists(wxString(L"quiet/exists.bin")));
}

TEST_F(NetFileTest, ReadTimesOutOnSilentPeer) {
    FakePeer peer([](FakePeer& p, const Frame& f) {
        if (f.code == "OPEN")
            p.Reply("OPEN", "9;50;");  // and never answers a read
    });
    attach(peer);
    wxFile f;
    ASSERT_TRUE(f.Open(wxString(L"slow.bin"), "rb"));
    // Shortened only after Open, so that the set-up has the full time and only the read can run
    // out of it.
    wxFile::SetNetworkTimeout(150);
    char buf[10];
    auto t0 = Clock::now();
    EXPECT_EQ(f.Read(buf, 10), 0u);
    EXPECT_LT(elapsedMs(t0), 10000);
    EXPECT_EQ(f.Tell(), 0);
}

// A late answer must never be taken for the answer to a later request: after
// a time-out the connection is given up.
TEST_F(NetFileTest, LateAnswersAreNeverTakenForLaterOnes) {
    // One request type per case. Each answer is built so that, if the late one were taken for the
    // second request, `second` would return visible text instead of an empty string.
    struct LateCase {
        const char* code;
        std::function<void(FakePeer&, const Frame&)> answer;  // to each request of `code`
        std::function<bool()> first;                          // the request that times out
        std::function<std::string()> second;                  // what a later request got
    };
    // Declared outside the table because both READ steps must use the same open file; the lambdas
    // hold a reference to it.
    wxFile reading;
    // For READ the answer depends on the position field: the first request, at 0, gets "AAAA",
    // while one at 10 would get "BBBB". For EXIS the late "1" belongs to there.bin and would make
    // missing.bin seem to exist.
    const std::vector<LateCase> cases = {
        {"READ", [](FakePeer& p, const Frame& f) { p.Reply("READ", fields(f.payload).at(1) == "0" ? "AAAA" : "BBBB"); },
         [&reading] {
             char buf[4];
             return reading.Read(buf, 4) == 0;
         },
         [&reading] {
             reading.Seek(10);
             char buf[4];
             return std::string(buf, reading.Read(buf, 4));
         }},
        {"OPEN",
         [](FakePeer& p, const Frame& f) {
             p.Reply("OPEN", f.payload.find("first") != std::string::npos ? "4;5;first" : "5;6;second");
         },
         [] {
             wxFile f;
             return !f.Open(wxString(L"first.txt"), "rb");
         },
         [] {
             wxFile f;
             if (!f.Open(wxString(L"second.txt"), "rb"))
                 return std::string();
             char buf[8];
             return std::string(buf, f.Read(buf, 8));
         }},
        {"EXIS",
         [](FakePeer& p, const Frame& f) { p.Reply("EXIS", f.payload.find("there") != std::string::npos ? "1" : ""); },
         [] { return !wxFile::Exists(wxString(L"late/there.bin")); },
         [] { return std::string(wxFile::Exists(wxString(L"late/missing.bin")) ? "exists" : ""); }},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.code);
        // The first answer is held back until the request has given up, so it
        // is late however the machine schedules the two threads; the next
        // request starts only once that late answer has been sent.
        std::mutex gate;
        // The two flags are guarded by the gate and form a handshake: gaveUp tells the peer that
        // it may answer, and lateSent tells the test that it has. `seen` is used only by the
        // peer's handler.
        std::condition_variable changed;
        bool gaveUp = false;
        bool lateSent = false;
        int seen = 0;
        FakePeer peer([&](FakePeer& p, const Frame& f) {
            // In the READ case the file must first be opened, so that OPEN is answered at once and
            // only the read is delayed.
            if (f.code == "OPEN" && std::string(c.code) == "READ") {
                p.Reply("OPEN", "9;50;");
            } else if (f.code == c.code) {
                if (seen++ == 0) {
                    std::unique_lock<std::mutex> g(gate);
                    // The wait is bounded, so a failing test ends instead of leaving the peer's
                    // thread blocked for good.
                    changed.wait_for(g, std::chrono::seconds(10), [&] { return gaveUp; });
                }
                // The answer is sent before lateSent is set, so the second request cannot start
                // ahead of it.
                c.answer(p, f);
                std::lock_guard<std::mutex> g(gate);
                lateSent = true;
                changed.notify_all();
            }
        });
        attach(peer);
        if (std::string(c.code) == "READ") {
            ASSERT_TRUE(reading.Open(wxString(L"late.bin"), "rb"));
        }
        // Set after the open above, so only the request under test can time out.
        wxFile::SetNetworkTimeout(100);
        EXPECT_TRUE(c.first());
        EXPECT_FALSE(m_link.IsConnected());
        {
            std::unique_lock<std::mutex> g(gate);
            gaveUp = true;
            changed.notify_all();
            // Waiting releases the gate, which the peer needs both to see gaveUp and to set
            // lateSent.
            EXPECT_TRUE(changed.wait_for(g, std::chrono::seconds(10), [&] { return lateSent; }));
        }
        // With the long time-out back, an empty result from the second request cannot be explained
        // by the 100 ms limit.
        wxFile::SetNetworkTimeout(30000);
        EXPECT_EQ(c.second(), "");
        reading.Close();
        brnSetDebuggerLink(nullptr);
        // The next case starts with a fresh connection, with nothing left from this one.
        m_link.Disconnect();
    }
}

// A front end may send console lines or commands while the player waits for
// a file answer: they are served afterwards, in order, not lost.
TEST_F(NetFileTest, OtherMessagesWhileWaitingAreKeptForLater) {
    FakePeer peer([](FakePeer& p, const Frame& f) {
        if (f.code == "OPEN") {
            p.Reply("CONS", "Console;1;");
            p.Reply("READ", "stray");
            p.Reply("OPEN", "4;3;abc");
        }
    });
    attach(peer);
    wxFile f;
    ASSERT_TRUE(f.Open(wxString(L"m.txt"), "rb"));
    char buf[3];
    // The three bytes came with the OPEN answer, so this read does not consume the stray READ
    // message, which must still be in the queue below.
    ASSERT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    std::string payload;
    EXPECT_EQ(m_link.ReceiveAny(payload, 1000), TDebuggerLinkTCP::CodeOf("CONS"));
    EXPECT_EQ(payload, "Console;1;");
    EXPECT_EQ(m_link.ReceiveAny(payload, 1000), TDebuggerLinkTCP::CodeOf("READ"));
    EXPECT_EQ(payload, "stray");
    // With a time-out of 0 the call only looks at what is there; -1 means that no message is left.
    EXPECT_EQ(m_link.ReceiveAny(payload, 0), -1);
}

TEST_F(NetFileTest, PeerHangupFailsCleanly) {
    FakePeer peer([](FakePeer& p, const Frame&) { p.Hangup(); });
    attach(peer);
    auto t0 = Clock::now();
    wxFile f;
    EXPECT_FALSE(f.Open(wxString(L"h.bin"), "rb"));
    EXPECT_LT(elapsedMs(t0), 10000);  // noticed at once, not at the 30 s time-out
    EXPECT_FALSE(m_link.IsConnected());
}

// Four threads share one link, and each must receive only the answers to its own requests.
TEST_F(NetFileTest, ThreadsDoNotMixTheirExchanges) {
    FileServer server;
    for (int t = 0; t < 4; ++t) {
        std::string data;
        for (int i = 0; i < 600; ++i)
            data.push_back(static_cast<char>('a' + (i * 7 + t) % 26));
        server.files["t" + std::to_string(t)] = data;
    }
    FakePeer peer(server.handler());
    attach(peer);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &server, &good] {
            std::string name = "t" + std::to_string(t);
            wxFile f;
            if (!f.Open(wxString(name), "rb"))
                return;
            std::string got;
            char buf[37];
            // 600 bytes in pieces of 37 take 17 reads, the last of 8 bytes, which gives the
            // threads many chances to interleave. A failed read also returns 0 and shows up as a
            // result that is too short.
            while (size_t n = f.Read(buf, sizeof(buf)))
                got.append(buf, n);
            f.Close();
            if (got == server.files.at(name))
                ++good;
        });
    }
    for (auto& th : threads)
        th.join();
    // A thread that could not open its file, or got wrong bytes, does not count itself, so any
    // failure leaves the total below 4.
    EXPECT_EQ(good.load(), 4);
}

TEST_F(NetFileTest, TextFileOverTheNetwork) {
    FileServer server;
    server.sendContent = true;
    // Mixes both kinds of line end and has an empty line. The empty line counts, and the final
    // newline does not begin a fourth one.
    server.files["cfg/settings.txt"] = "a=1\r\n\r\nb=2\n";
    FakePeer peer(server.handler());
    attach(peer);
    wxTextFile tf(wxString(L"cfg/settings.txt"));
    ASSERT_TRUE(tf.Open());
    ASSERT_EQ(tf.GetLineCount(), 3);
    EXPECT_EQ(tf.GetLine(0), wxString(L"a=1"));
    EXPECT_EQ(tf.GetLine(1), wxString(L""));
    EXPECT_EQ(tf.GetLine(2), wxString(L"b=2"));
    // A network file takes no writes.
    EXPECT_FALSE(tf.Write());
}

namespace {

// An in-process front end: it answers OPEN with an announced size (and no
// content) and each READ with at most `piece` bytes of the real content.
class ClaimingLink : public TDebuggerLink {
public:
    ClaimingLink(std::string content, int64_t announced, size_t piece)
        : m_content(std::move(content)), m_announced(announced), m_piece(piece) {}

    bool IsConnected() const override { return true; }
    // No thread is involved: Send prepares the answer at once and the next Receive picks it up.
    // Only one answer is held, so each request must be followed by its Receive. Other codes, such
    // as CLOS, succeed without an answer.
    bool Send(const char* code, const std::string& payload) override {
        const std::string c(code, 4);
        if (c == "OPEN") {
            m_answer = {"OPEN", "5;" + std::to_string(m_announced) + ";"};
        } else if (c == "READ") {
            std::vector<std::string> f = fields(payload);
            const size_t pos = std::stoul(f.at(1));
            const size_t count = std::stoul(f.at(2));
            requested.push_back(count);
            // A position at or past the end gives an empty answer, which is the only sign that the
            // real content is over. With 15 bytes of content and a piece of 3, a request for 20 at
            // position 12 gets the last 3, and one at 15 gets none.
            m_answer = {"READ", pos < m_content.size() ? m_content.substr(pos, std::min(count, m_piece)) : ""};
        }
        return true;
    }
    // Hands out the prepared answer once and only for the matching code; otherwise it fails at
    // once, without regard to the time-out.
    bool Receive(const char* code, std::string& payload, int) override {
        if (m_answer.code.empty() || m_answer.code != code)
            return false;
        payload = m_answer.payload;
        m_answer = {};
        return true;
    }
    void Abandon() override {}

    // The count of each READ, so that a test can check how much the readers ask for at a time.
    std::vector<size_t> requested;

private:
    std::string m_content;
    int64_t m_announced;
    size_t m_piece;
    Frame m_answer;
};

struct ClaimCase {
    const char* name;
    int64_t announced;
    size_t piece;
    // Reads the network file "net/f" and gives what the reader made of it.
    std::function<std::string()> read;
    std::string expected;
};

// Pairs three kinds of reader with claims that exceed the real content. The lambdas capture
// nothing, so they stay valid after this function returns.
std::vector<ClaimCase> claimCases() {
    auto textFile = [] {
        wxTextFile tf;
        if (!tf.Open(wxString(L"net/f")))
            return std::string("<not opened>");
        std::string out;
        for (int i = 0; i < tf.GetLineCount(); ++i)
            out += tf.GetLine(i).mb_str() + "|";
        return out;
    };
    auto whole = [] { return file_get_contents("net/f"); };
    // Values that could not be read stay empty, so a refused settings file shows as a lone ",".
    auto config = [] {
        wxFileConfig cfg(wxFileName(L"net/f"), true);
        wxString a, b;
        cfg.Read(L"S/a", &a);
        cfg.Read(L"S/b", &b);
        return a.mb_str() + "," + b.mb_str();
    };
    // 2147483647, the largest signed 32-bit value.
    const int64_t huge = INT32_MAX;
    // The content has 15 bytes. A piece of 1 << 20 delivers it in one answer; a piece of 3 needs
    // five, after which an empty answer must end the reading although 20 bytes were announced.
    return {
        {"text file, size claim far beyond the content", huge, 1 << 20, textFile, "[S]|a=12|b=xyz|"},
        {"text file, content in small pieces", 20, 3, textFile, "[S]|a=12|b=xyz|"},
        {"whole file, size claim far beyond the content", huge, 1 << 20, whole, "[S]\na=12\nb=xyz\n"},
        {"whole file, content in small pieces", 20, 3, whole, "[S]\na=12\nb=xyz\n"},
        {"settings, size claim just under their limit", 16L * 1024 * 1024, 1 << 20, config, "12,xyz"},
        {"settings, content in small pieces", 20, 3, config, "12,xyz"},
        {"settings, size claim beyond their limit", huge, 1 << 20, config, ","},
    };
}

}  // namespace

// The size a front end announces is only a claim: readers keep asking while
// bytes arrive and never size their memory by the claim alone.
TEST_F(NetFileTest, AnnouncedSizeIsOnlyAClaim) {
    const std::string content = "[S]\na=12\nb=xyz\n";
    for (const ClaimCase& c : claimCases()) {
        SCOPED_TRACE(c.name);
        ClaimingLink link(content, c.announced, c.piece);
        brnSetDebuggerLink(&link);
        EXPECT_EQ(c.read(), c.expected);
        // However large the claim, a single request may ask for at most 1 MiB.
        for (size_t n : link.requested)
            EXPECT_LE(n, size_t{1} << 20);
        brnSetDebuggerLink(nullptr);
    }
}

TEST_F(NetFileTest, AnnouncedSizeDoesNotDecideTheMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    // In the "fast" style the child is a plain fork that goes straight on to the statement, so it
    // finds the link and the case already set up in its memory.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string content = "[S]\na=12\nb=xyz\n";
    for (const ClaimCase& c : claimCases()) {
        // Only the claims of about 2 GiB are too big for the limit set below; the smaller ones
        // would prove nothing.
        if (c.announced < INT32_MAX)
            continue;
        SCOPED_TRACE(c.name);
        ClaimingLink link(content, c.announced, c.piece);
        brnSetDebuggerLink(&link);
        // In a child whose address space cannot hold the claimed size.
        auto limitedRead = [&c] {
            // The first number in statm is the total size of the process in pages.
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(f);
            }
            // The present size plus 512 MiB: enough for ordinary work, but too little for a buffer
            // of the announced 2 GiB, so a reader that trusted the claim could not allocate it.
            const rlim_t limit =
                static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
            rlimit rl{limit, limit};
            setrlimit(RLIMIT_AS, &rl);
            // Leaves the child without running destructors or exit handlers. Status 0 means that
            // the content matched; a wrong result gives 1, and a crash for lack of memory does not
            // count as a normal exit with 0.
            std::_Exit(c.read() == c.expected ? 0 : 1);
        };
        EXPECT_EXIT(limitedRead(), ::testing::ExitedWithCode(0), "");
        brnSetDebuggerLink(nullptr);
    }
}
