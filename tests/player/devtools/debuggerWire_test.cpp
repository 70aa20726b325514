// The debugger connection: frames in both directions, reconnection, the
// limits on what a peer may announce, and the listening side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "player/devtools/debugger.h"
#include "testutil/capturedlog.h"
#include "testutil/fakepeer.h"

namespace {

using testutil::encodeFrame;
using testutil::FakePeer;
using testutil::Frame;

// Polls until a message comes, at most `calls` times; the number of calls it
// took, or -1. The bound only ends a wait for a message that never comes.
int callsUntilMessage(TCPDebuggerClient& client, int& code, std::string& payload, int calls = 6000) {
    for (int i = 1; i <= calls; ++i) {
        // The answer is left in code and payload for the caller. A code of -1 means that no
        // complete message is there yet, so it can't be a message of its own.
        code = client.GetNextMessage(payload);
        if (code != -1)
            return i;
        // With 5 ms between calls the default 6000 calls wait at least 30 seconds before the test
        // gives up.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// The client is a member and the peer a local of each test body, so the peer is already destroyed
// when TearDown disconnects the client.
class DebuggerWire : public ::testing::Test {
protected:
    void TearDown() override { client.Disconnect(); }
    void connect(FakePeer& peer) {
        // ASSERT macros leave the function they stand in with a plain return, which is why connect
        // has to be void.
        ASSERT_TRUE(client.Connect("127.0.0.1", peer.port()));
        // Connect can return before the peer has counted the connection. Waiting here lets the
        // tests hang up or send at once and compare later counts with exactly one.
        for (int i = 0; i < 6000 && peer.Connections() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(peer.Connections(), 1);
    }
    TCPDebuggerClient client;
};

TEST(DebuggerCodes, LettersReadBigEndianAndLengthLittleEndian) {
    // The first letter lands in the highest byte: I, N, I, T are 49, 4E, 49, 54 in hexadecimal.
    EXPECT_EQ(dbg::INIT, 0x494E4954);
    EXPECT_EQ(dbg::LSET, 0x4C534554);
    EXPECT_EQ(DebugCodeText(0x4C534554), "LSET");
    // A text is its byte count, its bytes and a closing semicolon. Because the count decides where
    // it ends, the semicolon inside "a;b" needs no escaping.
    EXPECT_EQ(DebugText("a;b"), "3;a;b;");
    EXPECT_EQ(DebugText(""), "0;;");
    EXPECT_EQ(DebugDouble(-2000000.0), "-2000000.000000;");
    // The fields carry no type marks, so the reader's calls have to follow the order of writing:
    // text, integer, double.
    TDebugPayloadReader r(std::string("3;a;b;-5;1.500000;"));
    EXPECT_EQ(r.Text(), "a;b");
    EXPECT_EQ(r.Int(), -5);
    EXPECT_EQ(r.Double(), 1.5);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.AtEnd());
    // A count beyond the payload is an error, not a read past its end.
    TDebugPayloadReader bad(std::string("99;abc;"));
    // The returned text is of no interest here; the failure shows in ok(), which callers have to
    // ask after reading.
    bad.Text();
    EXPECT_FALSE(bad.ok());
}

TEST_F(DebuggerWire, SendingWithoutAConnectionDoesNothing) {
    CapturedLog log;
    client.Send(dbg::INIT);
    client.Send(dbg::LSTA, std::string("x"));
    client.Send(dbg::LOGM, "line", 4);
    // The preset value shows that a call returning -1 leaves the payload alone when there is no
    // connection.
    std::string payload = "kept";
    EXPECT_EQ(client.GetNextMessage(payload), -1);
    EXPECT_EQ(payload, "kept");
    EXPECT_FALSE(client.IsConnected());
    // Sending and polling without a connection are silent too: not one line is logged.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(DebuggerWire, FramesAsTheyArrive) {
    FakePeer peer(nullptr);
    connect(peer);
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // sent one after the other
        std::vector<Frame> expected;
    };
    const std::string big(20000, 'x');
    const std::string two = encodeFrame("LSET", "main;12;") + encodeFrame("LCON", "");
    // This frame has 11 bytes, 8 of header and 3 of payload. The cuts below give pieces of 3, 6
    // and 2 bytes: the first ends inside the code, the second one byte into the payload.
    const std::string one = encodeFrame("LVAL", "1+1");
    const Case cases[] = {
        {"two frames in one packet", {two}, {{"LSET", "main;12;"}, {"LCON", ""}}},
        {"one frame in three packets", {one.substr(0, 3), one.substr(3, 6), one.substr(9)}, {{"LVAL", "1+1"}}},
        {"empty payload after a payload",
         {encodeFrame("LSRC", "Door") + encodeFrame("STRT", "")},
         {{"LSRC", "Door"}, {"STRT", ""}}},
        {"large payload", {encodeFrame("READ", big)}, {{"READ", big}}},
    };
    // The cases share one connection, so bytes left over from one would spoil the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The string is kept for the whole case and not cleared between frames. That way "STRT"
        // after "Door" shows that an empty payload overwrites the earlier one.
        std::string payload;
        // Sends all pieces but the last. A case with a single piece skips this loop.
        for (size_t i = 0; i + 1 < c.pieces.size(); ++i) {
            peer.SendRaw(c.pieces[i]);
            // Nothing complete yet: -1, and the bytes stay buffered.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(client.GetNextMessage(payload), -1);
        }
        peer.SendRaw(c.pieces.back());
        for (const Frame& f : c.expected) {
            int code = -1;
            // When two frames came in one packet, the second has to be found in what was received
            // with the first, as nothing more is sent.
            ASSERT_NE(callsUntilMessage(client, code, payload), -1);
            EXPECT_EQ(DebugCodeText(code), f.code);
            EXPECT_EQ(payload, f.payload);
        }
        // Nothing may be left once the expected frames are out, neither a repeated message nor a
        // stray one.
        EXPECT_EQ(client.GetNextMessage(payload), -1);
    }
}

TEST_F(DebuggerWire, EachReadTakesAtMost8192Bytes) {
    FakePeer peer(nullptr);
    connect(peer);
    // 20008 bytes wait in the socket: 8192, 8192 and the last 3624 are read
    // by three calls, so the message comes with the third.
    // On the loopback interface the bytes are queued at the receiver when
    // the send returns.
    peer.SendRaw(encodeFrame("READ", std::string(20000, 'y')));
    std::string payload;
    EXPECT_EQ(client.GetNextMessage(payload), -1);
    EXPECT_EQ(client.GetNextMessage(payload), -1);
    EXPECT_EQ(client.GetNextMessage(payload), dbg::READ);
    EXPECT_EQ(payload.size(), 20000u);
}

TEST_F(DebuggerWire, SentFramesCarryCodeLengthAndPayload) {
    FakePeer peer(nullptr);
    connect(peer);
    const std::string big(20000, 'z');
    client.Send(dbg::INIT);
    client.Send(dbg::LVAL, std::string("3;1+1;8;2.000000;"));
    // This overload takes a pointer and a length, so the length and not a terminating zero sets
    // the payload's size.
    client.Send(dbg::LOGM, "a line", 6);
    client.Send(dbg::PFLU, big);
    // The peer receives on its own time; its list of requests is compared after four whole frames
    // have arrived.
    ASSERT_TRUE(peer.WaitForRequests(4));
    const std::vector<Frame> got = peer.Requests();
    EXPECT_EQ(got[0].code, "INIT");
    EXPECT_EQ(got[0].payload, "");
    EXPECT_EQ(got[1].payload, "3;1+1;8;2.000000;");
    EXPECT_EQ(got[2].code, "LOGM");
    EXPECT_EQ(got[2].payload, "a line");
    EXPECT_EQ(got[3].payload, big);
    // An empty payload still has its four length bytes, here zeros. The explicit 8 is needed
    // because a string built from the literal alone would end at the first zero byte.
    EXPECT_EQ(peer.RawReceived().substr(0, 8), std::string("INIT\0\0\0\0", 8));
}

TEST_F(DebuggerWire, APeerThatClosesIsReconnectedWithoutANewHandshake) {
    FakePeer peer(nullptr);
    connect(peer);
    peer.Hangup();
    std::string payload;
    // Connect isn't called again, so the second connection is the client's own doing while it is
    // polled. During that time no call may return a message.
    for (int i = 0; i < 6000 && peer.Connections() < 2; ++i) {
        EXPECT_EQ(client.GetNextMessage(payload), -1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(peer.Connections(), 2);
    // The reply travels over the second connection and shows that it is usable, not merely
    // accepted.
    peer.Reply("LCON", "");
    int code = -1;
    ASSERT_NE(callsUntilMessage(client, code, payload), -1);
    EXPECT_EQ(code, dbg::LCON);
    // The test itself sends no "INIT", so one seen here could come only from the reconnection.
    EXPECT_EQ(peer.Count("INIT"), 0);
}

// The peer goes and nobody answers any more: "closed" is logged and the
// process ends with status 0.
TEST(DebuggerWireDeath, RefusedReconnectionEndsTheProcessWithStatus0) {
    // In this style the child runs the test binary anew instead of going on from a fork, which
    // matters in a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child. The peer stops listening before it hangs up, otherwise the
    // client could reconnect. Status 3 means the first connection failed and 4 that the polling
    // ended with the process still alive, so neither can pass for the expected 0.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the log's standard output, where the test reads it
            wxLog::SetLogLevel(wxLOG_Info);
            FakePeer peer(nullptr);
            TCPDebuggerClient client;
            if (!client.Connect("127.0.0.1", peer.port()))
                std::exit(3);
            while (peer.Connections() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            peer.StopListening();
            peer.Hangup();
            std::string payload;
            for (int i = 0; i < 6000; ++i) {
                // The process is expected to end during this polling; the return value doesn't
                // matter.
                client.GetNextMessage(payload);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::exit(4);
        },
        ::testing::ExitedWithCode(0), ": closed\n");
}

// A header announcing more than the cap breaks the connection: with nobody
// to reconnect to, the process ends with status 0 instead of buffering 4 GiB.
TEST(DebuggerWireDeath, AHugeAnnouncedFrameBreaksTheConnection) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The four length bytes FF announce 4294967295 bytes. The peer doesn't hang up here, so it is
    // the client that gives up the connection, and listening has stopped beforehand so that no new
    // one can be made.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            wxLog::SetLogLevel(wxLOG_Info);
            FakePeer peer(nullptr);
            TCPDebuggerClient client;
            if (!client.Connect("127.0.0.1", peer.port()))
                std::exit(3);
            while (peer.Connections() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            peer.StopListening();
            peer.SendRaw(std::string("LSET\xFF\xFF\xFF\xFF", 8));
            std::string payload;
            for (int i = 0; i < 6000; ++i) {
                client.GetNextMessage(payload);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::exit(4);
        },
        ::testing::ExitedWithCode(0), "message larger than allowed");
}

TEST(DebuggerServer, ExchangesFramesWithAClient) {
    TCPDebuggerServer server;
    // Port 0 lets the system choose a free port, so tests running side by side don't collide.
    // BoundPort tells which one it became.
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    ASSERT_GT(server.BoundPort(), 0);
    TCPDebuggerClient client;
    // One thread plays both sides. This works because the system completes a connection to a
    // listening socket before the server accepts it.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.BoundPort()));
    // The server takes the waiting client during Update, so it has to be called before IsConnected
    // can turn true.
    for (int i = 0; i < 20 && !server.IsConnected(); ++i)
        server.Update();
    ASSERT_TRUE(server.IsConnected());
    // A search from the end limited to position 0 tests for a prefix. The port after the colon is
    // chosen by the system and differs from run to run.
    EXPECT_EQ(server.GetClientIP().rfind("127.0.0.1:", 0), 0u);
    client.Send(dbg::INIT);
    client.Send(dbg::LSTA, std::string(20000, 'q'));
    std::string payload;
    int code = -1;
    for (int i = 0; i < 400 && code == -1; ++i)
        code = server.GetNextMessage(payload);
    EXPECT_EQ(code, dbg::INIT);
    // The loop below runs only while code is -1, so the "INIT" just read has to be cleared first.
    code = -1;
    for (int i = 0; i < 400 && code == -1; ++i)
        code = server.GetNextMessage(payload);
    EXPECT_EQ(code, dbg::LSTA);
    EXPECT_EQ(payload.size(), 20000u);
    server.Send(dbg::STRT);
    server.Send(dbg::LSET, std::string("main;3;"));
    code = -1;
    ASSERT_NE(callsUntilMessage(client, code, payload), -1);
    EXPECT_EQ(code, dbg::STRT);
    ASSERT_NE(callsUntilMessage(client, code, payload), -1);
    EXPECT_EQ(code, dbg::LSET);
    EXPECT_EQ(payload, "main;3;");
    client.Disconnect();
}

TEST(DebuggerServer, StallGuardEmptiesAFrameThatNeverCompletes) {
    TCPDebuggerServer server;
    ASSERT_TRUE(server.Bind("127.0.0.1", 0));
    // A raw player that announces 100 bytes and sends 10 of them.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(server.BoundPort()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    for (int i = 0; i < 20 && !server.IsConnected(); ++i)
        server.Update();
    ASSERT_TRUE(server.IsConnected());
    // The third argument is the announced length. 18 bytes go out, 8 of header and 10 of payload,
    // and the other 90 never follow.
    const std::string partial = encodeFrame("LSTA", std::string(10, 'b'), 100);
    ASSERT_EQ(::send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
    std::string payload;
    // Calls 1 to 99 return -1 as well, so the return value alone doesn't show when the frame is
    // given up.
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(server.GetNextMessage(payload), -1) << i;
    // The 100th call with the same partial frame gives it up ...
    EXPECT_EQ(server.GetNextMessage(payload), -1);
    // ... so that the next frame is read from its own start.
    const std::string next = encodeFrame("STRT", "");
    ASSERT_EQ(::send(fd, next.data(), next.size(), 0), static_cast<ssize_t>(next.size()));
    int code = -1;
    // Had the partial frame been kept, these 8 bytes would count as part of its missing 90 and no
    // message would come out.
    for (int i = 0; i < 6000 && code == -1; ++i) {
        code = server.GetNextMessage(payload);
        if (code == -1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(code, dbg::STRT);
    ::close(fd);
}

TEST(DebuggerServer, BindFailureIsReported) {
    CapturedLog log;
    wxLog::SetLogLevel(wxLOG_Info);
    TCPDebuggerServer first;
    // The first server stays in scope and so holds its port while the second one asks for it.
    ASSERT_TRUE(first.Bind("127.0.0.1", 0));
    TCPDebuggerServer second;
    EXPECT_FALSE(second.Bind("127.0.0.1", first.BoundPort()));
    // The compared text stops after the colon and space, so the system's own wording of the reason
    // is left open.
    EXPECT_TRUE(log.Contains("Cannot listen on 127.0.0.1:" + std::to_string(first.BoundPort()) + ": ")) << log.Text();
    // The ending .invalid is reserved and never resolves, which makes this a failure of the name
    // lookup and not of the port.
    EXPECT_FALSE(second.Bind("no.such.host.invalid", 1));
    EXPECT_TRUE(log.Contains("Cannot listen on no.such.host.invalid:1")) << log.Text();
}

}  // namespace
