// The player under a scripted debugger front end on the fixed debugger port
// (in a network namespace of the test program's own):
// the handshake, a stop in controller.lua with its listing, paused commands,
// the profilers, and what a broken or hostile front end does. Runs under Xvfb.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <mutex>
#include <string>

#include "player/devtools/debugger.h"
#include "testutil/fakepeer.h"
#include "testutil/fsutil.h"
#include "testutil/ownnetwork.h"

namespace {

using testutil::encodeFrame;
using testutil::FakePeer;
using testutil::Frame;

const char* kProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameGameName=\"Debugged\" GameCompanyName=\"Tests\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
    "  </Game>\n"
    "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
    "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
    "  <Scripts tableId=\"30\"><Script id=\"0\" name=\"Intro\" ScriptScript=\"a = 1&lt;br/&gt;b = 2\"/></Scripts>\n"
    "  <Actions tableId=\"7\"><Action id=\"0\" name=\"Look\"><ActionActionParts>"
    "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/></ActionActionParts></Action></Actions>\n"
    "  <ActionParts tableId=\"8\"><ActionPart id=\"0\" order=\"0\" ActionPartCommand=\"138\" "
    "ActionPartString=\"look()&lt;br/&gt;again()\"/></ActionParts>\n"
    "  <Conditions tableId=\"10\"><Condition id=\"0\" name=\"Lit\" ConditionIsVariable=\"F\">"
    "<ConditionConditions><Link parentLink=\"F\" id=\"-1\" tableId=\"-1\"/></ConditionConditions>"
    "<ConditionSettings><string text=\"return lit\"/></ConditionSettings></Condition></Conditions>\n"
    "</BrennacAdventure>\n";

const char* kController = "local function add(a, b)\n"
                          "  local sum = a + b\n"
                          "  return sum\n"
                          "end\n"
                          "local total = add(2, 3)\n"
                          "print('total is ' .. total)\n";

struct Listing {
    std::string error;
    struct Level {
        std::string source, name;
        long long line = 0;
        std::string upvalues, locals;
    };
    std::vector<Level> levels;
};

// A front end that lets the game start as soon as the player says hello.
void StartOnHello(FakePeer& p, const Frame& f) {
    if (f.code == "INIT")
        p.SendRaw(encodeFrame("STRT", ""));
}

Listing parse(const std::string& payload) {
    Listing l;
    TDebugPayloadReader r(payload);
    l.error = r.Text();
    while (r.ok() && !r.AtEnd()) {
        Listing::Level v;
        v.source = r.Text();
        v.name = r.Text();
        v.line = r.Int();
        v.upvalues = r.Text();
        v.locals = r.Text();
        l.levels.push_back(v);
    }
    return l;
}

class DebuggerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The player connects to the fixed port: on a network of this
        // program's own, no other test run holds it.
        ASSERT_TRUE(brntest::OwnNetworkOrFreePort(40001)) << "another program holds 127.0.0.1:40001";
        std::filesystem::create_directories(dir / "game");
        brntest::writeBytes(dir / "game/game.xml", kProject);
        brntest::writeBytes(dir / "game/controller.lua", kController);
    }
    // Runs the player against the front end; its exit status.
    int run(const std::string& args) {
        const std::string command = "cd '" + (dir / "game") + "' && ASAN_OPTIONS=detect_leaks=0 '" + BRN_PLAYER_EXE +
                                    "' -w -deb 127.0.0.1: -lf '" + (dir / "log.txt") + "' -sp '" + (dir / "sp") + "' " +
                                    args + " >/dev/null 2>'" + (dir / "err.txt") + "'";
        const int raw = std::system(command.c_str());
        log = brntest::readBytes(dir / "log.txt");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    static std::vector<std::string> payloads(FakePeer& peer, const std::string& code) {
        std::vector<std::string> out;
        for (const Frame& f : peer.Requests())
            if (f.code == code)
                out.push_back(f.payload);
        return out;
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    brntest::TempDir dir{"brn_debugger"};
    std::string log;
};

TEST_F(DebuggerProcess, StopsInControllerLuaAndServesThePause) {
    std::atomic<int> breaks{0};
    FakePeer peer(
        [&](FakePeer& p, const Frame& f) {
            if (f.code == "INIT")
                p.SendRaw(encodeFrame("LSET", "controller;5;") + encodeFrame("STRT", ""));
            if (f.code != "LBRK")
                return;
            if (++breaks == 1)
                p.SendRaw(encodeFrame("LVAL", "1+1") + encodeFrame("LSRC", "(30,0)") + encodeFrame("LSRC", "Nope") +
                          encodeFrame("LSRC", "Actions[Look] part 1") +
                          encodeFrame("LSRC", "Conditions[Lit] setting 1") +
                          encodeFrame("LSRC", "Actions[Look] part 2") + encodeFrame("LSTO", ""));
            else
                p.SendRaw(encodeFrame("LVAL", "total == nil") + encodeFrame("LCON", ""));
        },
        40001);
    peer.AnswerExists(dir / "game");
    ASSERT_TRUE(peer.bound()) << "another program holds 127.0.0.1:40001";
    ASSERT_EQ(run("-fr 3 game.xml"), 0) << log;
    // What the player sent before it ended has all been read.
    ASSERT_TRUE(peer.WaitUntilRead());
    EXPECT_EQ(peer.Count("INIT"), 1);
    // The hello comes before the first stop (log lines may come before it).
    std::vector<std::string> order;
    for (const Frame& f : peer.Requests())
        if (f.code == "INIT" || f.code == "LSTA")
            order.push_back(f.code);
    EXPECT_EQ(order, (std::vector<std::string>{"INIT", "LSTA", "LSTA"}));
    const std::vector<std::string> stacks = payloads(peer, "LSTA");
    ASSERT_EQ(stacks.size(), 2u);
    const Listing first = parse(stacks[0]), second = parse(stacks[1]);
    ASSERT_FALSE(first.levels.empty());
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.levels[0].source, "controller");
    EXPECT_EQ(first.levels[0].line, 5);
    EXPECT_TRUE(has(first.levels[0].locals, "3;add;6;8;function;")) << first.levels[0].locals;
    // Step over the call: the next line of the same chunk.
    ASSERT_FALSE(second.levels.empty());
    EXPECT_EQ(second.levels[0].line, 6);
    EXPECT_TRUE(has(second.levels[0].locals, "5;total;3;8;5.000000;")) << second.levels[0].locals;
    EXPECT_EQ(payloads(peer, "LVAL"), (std::vector<std::string>{"3;1+1;8;2.000000;", "12;total == nil;1;1;"}));
    // A script by its id, an action part and a condition's setting by the
    // names their Lua runs under.
    EXPECT_EQ(payloads(peer, "LSRC"), (std::vector<std::string>{"a = 1\nb = 2", "look()\nagain()", "return lit"}));
    EXPECT_EQ(peer.Count("LBRK"), 2);
    bool printed = false;
    for (const std::string& line : payloads(peer, "LOGM"))
        printed = printed || has(line, ": total is 5");
    EXPECT_TRUE(printed);
    EXPECT_TRUE(has(log, "Nope, which does not exist")) << log;
    EXPECT_TRUE(has(log, "Actions[Look] part 2, which does not exist")) << log;
}

TEST_F(DebuggerProcess, APlayerStartedBeforeTheDebuggerWaitsForIt) {
    int status = -1;
    std::thread player([&] { status = run("-fr 2 game.xml"); });
    // Two refused tries in its log: it was there first and tries again.
    bool refused = false;
    for (int waited = 0; waited < 60000 && !refused; waited += 20) {
        const std::string text = brntest::readBytes(dir / "log.txt");
        const size_t first = text.find("Connection refused");
        refused = first != std::string::npos && text.find("Connection refused", first + 1) != std::string::npos;
        if (!refused)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FakePeer peer(StartOnHello, 40001);
    peer.AnswerExists(dir / "game");
    const bool bound = peer.bound();
    player.join();
    ASSERT_TRUE(bound) << "another program holds 127.0.0.1:40001";
    ASSERT_TRUE(peer.WaitUntilRead());
    EXPECT_TRUE(refused) << log;
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(peer.Count("INIT"), 1);
    EXPECT_TRUE(has(log, "Time needed for loading game")) << log;
}

TEST_F(DebuggerProcess, ExitEndsThePlayerWithStatus0AtOnce) {
    FakePeer peer(
        [&](FakePeer& p, const Frame& f) {
            if (f.code == "INIT")
                p.SendRaw(encodeFrame("STRT", ""));
            if (f.code == "LOGM" && has(f.payload, "Time needed for loading game"))
                p.SendRaw(encodeFrame("EXIT", ""));
        },
        40001);
    peer.AnswerExists(dir / "game");
    ASSERT_TRUE(peer.bound());
    EXPECT_EQ(run("-fr 100000 game.xml"), 0) << log;
    // Without the game's shutdown: no volumes written.
    EXPECT_FALSE(std::filesystem::exists(dir / "sp/config.ini"));
}

// One area of a frame profile: its kind, its name and how deep it is nested.
struct ProfileArea {
    long long kind = 0;
    std::string name;
    int depth = 0;
};

// The areas of one frame profile, depth first.
std::vector<ProfileArea> frameAreas(const std::string& frame) {
    std::vector<ProfileArea> out;
    TDebugPayloadReader r(frame);
    // One area: kind, start, length, name; then the number of areas in it.
    auto area = [&](int depth) {
        ProfileArea a;
        a.kind = r.Int();
        r.Double();
        r.Double();
        a.name = r.Text();
        a.depth = depth;
        out.push_back(a);
        return r.Int();
    };
    r.Double();
    const long long n = r.Int();
    for (long long i = 0; i < n && r.ok(); ++i) {
        // Nested areas: their lists come depth first.
        std::vector<long long> open{area(0)};
        while (r.ok() && !open.empty()) {
            if (open.back() == 0) {
                open.pop_back();
                continue;
            }
            --open.back();
            open.push_back(area(static_cast<int>(open.size())));
        }
    }
    return out;
}

TEST_F(DebuggerProcess, FrameProfilerSendsEachFramesAreas) {
    FakePeer peer(
        [&](FakePeer& p, const Frame& f) {
            if (f.code == "INIT")
                p.SendRaw(encodeFrame("LSET", "controller;5;") + encodeFrame("STRT", ""));
        },
        40001);
    peer.AnswerExists(dir / "game");
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(run("-prof frame -fr 3 game.xml"), 0) << log;
    // What the player sent before it ended has all been read.
    ASSERT_TRUE(peer.WaitUntilRead());
    const std::vector<std::string> frames = payloads(peer, "PFFR");
    ASSERT_GE(frames.size(), 3u);
    for (const std::string& frame : frames) {
        std::vector<long long> kinds;
        for (const ProfileArea& a : frameAreas(frame))
            if (a.depth == 0)
                kinds.push_back(a.kind);
        // Update and drawing in every frame; the first also holds controller.lua's run.
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), 3), kinds.end()) << frame;
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), 4), kinds.end()) << frame;
    }
    // No hook with the frame profiler: the breakpoint never stops.
    EXPECT_EQ(peer.Count("LSTA"), 0);
}

TEST_F(DebuggerProcess, TheUpdateAreaHoldsTheAreasOfItsSteps) {
    FakePeer peer(
        [&](FakePeer& p, const Frame& f) {
            if (f.code == "INIT")
                p.SendRaw(encodeFrame("STRT", ""));
        },
        40001);
    peer.AnswerExists(dir / "game");
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(run("-prof frame -fr 4 game.xml"), 0) << log;
    // What the player sent before it ended has all been read.
    ASSERT_TRUE(peer.WaitUntilRead());
    const std::vector<std::string> frames = payloads(peer, "PFFR");
    ASSERT_GE(frames.size(), 3u);
    // The last frame: the game runs, no loading in it.
    std::vector<std::string> inUpdate;
    bool inside = false;
    for (const ProfileArea& a : frameAreas(frames.back())) {
        if (a.depth == 0)
            inside = a.kind == 4;
        else if (inside && a.depth == 1 && a.kind == 4)
            inUpdate.push_back(a.name);
    }
    // The profiler keeps areas of one name together, in an order of its own.
    std::sort(inUpdate.begin(), inUpdate.end());
    EXPECT_EQ(inUpdate, (std::vector<std::string>{"Animations", "DeleteActions", "Sound", "Texts", "Tweens"}))
        << frames.back();
}

TEST_F(DebuggerProcess, CallProfilerSendsOneTreeAtShutdown) {
    FakePeer peer(StartOnHello, 40001);
    peer.AnswerExists(dir / "game");
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(run("-prof lua -fr 2 game.xml"), 0) << log;
    // What the player sent before it ended has all been read.
    ASSERT_TRUE(peer.WaitUntilRead());
    const std::vector<std::string> trees = payloads(peer, "PFLU");
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_TRUE(has(trees[0], ";controller:0;")) << trees[0].substr(0, 300);
    EXPECT_TRUE(has(trees[0], ";controller:5:add;")) << trees[0].substr(0, 300);
}

TEST_F(DebuggerProcess, AClosedFrontEndIsReconnectedWithoutANewHandshake) {
    std::atomic<bool> hungUp{false};
    FakePeer peer(
        [&](FakePeer& p, const Frame& f) {
            if (f.code == "INIT") {
                p.SendRaw(encodeFrame("STRT", ""));
                hungUp = true;
                p.Hangup();
            }
        },
        40001);
    peer.AnswerExists(dir / "game");
    ASSERT_TRUE(peer.bound());
    ASSERT_EQ(run("-fr 5 game.xml"), 0) << log;
    // What the player sent before it ended has all been read.
    ASSERT_TRUE(peer.WaitUntilRead());
    EXPECT_TRUE(hungUp);
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_EQ(peer.Count("INIT"), 1);
    EXPECT_GT(peer.Count("LOGM"), 0);
}

TEST_F(DebuggerProcess, BrokenConnectionsEndThePlayerWithStatus0) {
    struct Case {
        const char* name;
        std::string after;  // sent after STRT; then nobody listens any more
        const char* logged;
    };
    const Case cases[] = {
        {"the front end closes", "", ": closed"},
        {"a header announcing 0xFFFFFFFF bytes", std::string("LSET\xFF\xFF\xFF\xFF", 8),
         ": message larger than allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePeer peer(
            [&](FakePeer& p, const Frame& f) {
                if (f.code != "INIT")
                    return;
                p.StopListening();
                p.SendRaw(encodeFrame("STRT", "") + c.after);
                if (c.after.empty())
                    p.Hangup();
            },
            40001);
        peer.AnswerExists(dir / "game");
        ASSERT_TRUE(peer.bound());
        EXPECT_EQ(run("-fr 100000 game.xml"), 0) << log;
        EXPECT_TRUE(has(log, c.logged)) << log;
        EXPECT_FALSE(std::filesystem::exists(dir / "sp/config.ini"));
    }
}

TEST_F(DebuggerProcess, HostileMessagesAreDroppedWithALogLine) {
    // Long enough to take a few hundred frames to arrive, short enough that
    // the run's frames outlast it on a loaded machine.
    std::string flood;
    flood.reserve(2u << 20);
    while (flood.size() < (2u << 20))
        flood += "x;y;";
    // The peer's thread starts the writer, the test's thread joins it.
    std::mutex writerLock;
    std::thread writer;
    bool written = false;
    FakePeer peer(
        [&](FakePeer& p, const Frame& f) {
            if (f.code == "INIT")
                p.SendRaw(encodeFrame("STRT", ""));
            // The player asks whether controller.lua is there while the game
            // loads, and drops what is not that answer meanwhile: the hostile
            // messages follow the first answer, when the frames read them.
            if (f.code != "EXIS")
                return;
            p.Reply("EXIS", f.payload.find("controller.lua") != std::string::npos ? "1" : "");
            std::lock_guard<std::mutex> lock(writerLock);
            if (written)
                return;
            written = true;
            // Written beside the peer's reading, which the player's log lines need.
            writer = std::thread([&p, &flood] {
                p.SendRaw(encodeFrame(std::string("\x01\xFE\x00\x7F", 4), "junk") + encodeFrame("LSRC", "Nope") +
                          encodeFrame("CONS", "Down;") + encodeFrame("LSET", flood) +
                          encodeFrame("CONS", "Console;1;"));
            });
        },
        40001);
    ASSERT_TRUE(peer.bound());
    // A frame reads at most 8192 bytes of a message still coming.
    const int status = run("-fr 2400 game.xml");
    {
        std::lock_guard<std::mutex> lock(writerLock);
        if (writer.joinable())
            writer.join();
    }
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(has(log, "breakpoints without a line number; they are ignored.")) << log;
    EXPECT_TRUE(has(log, "malformed console message")) << log;
    EXPECT_TRUE(has(log, "unknown message (code 01fe007f)")) << log;
}

}  // namespace
