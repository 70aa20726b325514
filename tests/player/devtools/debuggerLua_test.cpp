// Breakpoints, stepping, the pause loop's listing and commands, the per-frame
// poll and the error stop, against a scripted front end.
#include "player/devtools/devtools_fixture.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "data/schema/script.h"
#include "data/typegroup.h"
#include "testutil/capturedlog.h"

namespace {

using devtest::DebuggerTest;
using devtest::StackListing;

// Lines:                1            2                3
const char* kLines = "local a = 1\nlocal b = 2\nlocal c = 3\n";

const char* kCallee = "local function f(x)\n"  // 1
                      "  local y = x + 1\n"    // 2
                      "  return y\n"           // 3
                      "end\n"                  // 4
                      "local r = f(1)\n"       // 5
                      "r = r + 1\n";           // 6

// Reduces each stop to the line of its innermost frame. A listing without frames gives -100, which
// no real line or the -1 of a frame without a line can equal, so it shows up in the comparison.
std::vector<long long> stopLines(const std::vector<StackListing>& ls) {
    std::vector<long long> out;
    for (const StackListing& l : ls)
        out.push_back(l.frames.empty() ? -100 : l.frames[0].line);
    return out;
}

// Breakpoints are "source;line;" pairs kept as a list that allows duplicates. Each stored entry
// makes its own stop, and a removal takes out one entry per pair: 2, 2, 3 without one 2 still
// stops at 2 and 3. Sources are compared with case.
TEST_F(DebuggerTest, BreakpointsStopWhereTheyAre) {
    struct Case {
        const char* name;
        const char* set;
        const char* del;
        std::vector<long long> stops;
    };
    const Case cases[] = {
        {"stored twice stops twice", "main;2;main;2;", "", {2, 2}},
        {"two lines", "main;1;main;3;", "", {1, 3}},
        {"removing a missing pair changes nothing", "main;2;", "main;3;other;2;", {2}},
        {"removing a stored pair takes one entry", "main;2;main;2;main;3;", "main;2;", {2, 3}},
        {"source differing in case never stops", "Main;2;", "", {}},
        {"another chunk's source never stops", "other;2;", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list and its hash are separate containers, so both are emptied before a case adds
        // its own breakpoints.
        debugBreakpoints.clear();
        debugBreakpointsHash.clear();
        // The listings pile up over the whole test, so each case remembers the count and looks
        // only at those that came later.
        const size_t before = listings().size();
        AddBreakpoints(c.set);
        RemoveBreakpoints(c.del);
        ASSERT_TRUE(runChunk(kLines));
        std::vector<StackListing> all = listings();
        all.erase(all.begin(), all.begin() + static_cast<long>(before));
        EXPECT_EQ(stopLines(all), c.stops);
        for (const StackListing& l : all) {
            EXPECT_TRUE(l.ok);
            EXPECT_EQ(l.error, "");
            EXPECT_EQ(l.frames[0].source, "main");
        }
    }
    // Each stop is one LBRK together with one LSTA; a difference would mean a pause announced
    // without its stack, or the other way round.
    EXPECT_EQ(peer.Count("LBRK"), peer.Count("LSTA"));
}

TEST_F(DebuggerTest, SteppingAroundACallee) {
    struct Case {
        const char* name;
        int breakLine;
        std::vector<devtest::Message> firstReply;
        std::vector<devtest::Message> secondReply;
        std::vector<long long> stops;
    };
    const Case cases[] = {
        {"over a call stays in the caller", 5, {{"LSTO", ""}}, {{"LCON", ""}}, {5, 6}},
        {"over inside the callee, then out of it", 2, {{"LSTO", ""}}, {{"LSTO", ""}}, {2, 3, 6}},
        {"out of the callee", 2, {{"LRET", ""}}, {{"LCON", ""}}, {2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        debugBreakpoints.clear();
        debugBreakpointsHash.clear();
        AddBreakpoints("main;" + std::to_string(c.breakLine) + ";");
        const size_t before = listings().size();
        // Each onBreak call holds the replies for one stop, so the order of these two calls is the
        // order of the stops.
        onBreak(c.firstReply);
        onBreak(c.secondReply);
        ASSERT_TRUE(runChunk(kCallee));
        std::vector<StackListing> all = listings();
        all.erase(all.begin(), all.begin() + static_cast<long>(before));
        EXPECT_EQ(stopLines(all), c.stops);
        {
            // Replies left unused by this case would answer the first stops of the next one. The
            // script is shared under this mutex, so it is held while clearing.
            std::lock_guard<std::mutex> g(m_mutex);
            m_script.clear();
        }
    }
    // Step into stops in the callee at its first event.
    debugBreakpoints.clear();
    debugBreakpointsHash.clear();
    AddBreakpoints("main;5;");
    const size_t before = listings().size();
    onBreak({{"LSTP", ""}});
    ASSERT_TRUE(runChunk(kCallee));
    std::vector<StackListing> all = listings();
    // Stepping in may go on to further stops, so only a lower bound is checked. The second listing
    // must be inside f, with two frames: f and the chunk that called it.
    ASSERT_GE(all.size(), before + 2);
    EXPECT_EQ(all[before + 1].frames[0].name, "f");
    EXPECT_EQ(all[before + 1].frames.size(), 2u);
}

TEST_F(DebuggerTest, StackListingByteForByte) {
    // _ENV is an empty table so that the listing does not depend on the globals.
    const std::string text = "local t = {10, 20}\n"
                             "local b = true\n"
                             "local s = 'a;b'\n"
                             "local nested = {{}}\n"
                             "local many = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20}\n"
                             "local done = 1\n";
    AddBreakpoints("main;6;");
    LuaDebugNameSet("MainLoop");
    // Loaded by hand because the environment has to be exchanged between loading and calling.
    ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "main"), LUA_OK);
    lua_newtable(L);
    // A freshly loaded main chunk has _ENV as its first upvalue. The call takes the new table off
    // the stack, which leaves the chunk on top for lua_pcall.
    lua_setupvalue(L, -2, 1);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
    ASSERT_TRUE(peer.WaitFor("LBRK"));
    std::string many = "{";
    // Repeats the listing's length limit, tested before each element. After nine elements the text
    // has exactly 99 characters, so the tenth is still added and gives 112; with the closing brace
    // it is 113.
    for (int i = 1; i <= 20; ++i) {
        if (many.size() > 99)
            continue;
        if (i > 1)
            many += ",";
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%d=%d.000000", i, i);
        many += buf;
    }
    many += "}";
    // The named locals, then the frame's other slots, which Lua lists as
    // temporaries; then the engine caller.
    const std::string named = "1;t;5;25;{1=10.000000,2=20.000000};"
                              "1;b;1;1;1;"
                              "1;s;4;3;a;b;"
                              "6;nested;5;9;{1={...}};"
                              "4;many;5;" +
                              std::to_string(many.size()) + ";" + many + ";";
    std::string got;
    for (const testutil::Frame& f : peer.Requests())
        if (f.code == "LSTA")
            got = f.payload;
    // Each text follows its own length, and that is why a value such as a;b may contain the
    // separator. The entry for _ENV is itself a text of 14 characters: a name of 4, type 5 for a
    // table, and a value of 2.
    const std::string head = "0;;"
                             "4;main;"
                             "0;;"
                             "6;"
                             "14;4;_ENV;5;2;{};;";
    const std::string tail = ";9;#MainLoop;0;;-1;0;;0;;";
    ASSERT_EQ(got.substr(0, head.size()), head);
    ASSERT_GT(got.size(), head.size() + tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
    // The tail begins with the semicolon that closes the locals' text. The extra character gives
    // it back to the reader, which needs it to finish that text.
    TDebugPayloadReader r(got.substr(head.size(), got.size() - head.size() - tail.size() + 1));
    const std::string locals = r.Text();
    EXPECT_TRUE(r.ok() && r.AtEnd());
    EXPECT_EQ(locals.substr(0, named.size()), named);
    // How many unnamed slots the frame has is not fixed here; only their name is checked.
    for (const devtest::StackFrame::Var& v : devtest::parseVars(locals.substr(named.size())))
        EXPECT_EQ(v.name, "(temporary)");
    EXPECT_GT(many.size(), 100u);
    EXPECT_LT(many.size(), 115u);
    // LBRK follows LSTA and carries nothing.
    const std::vector<testutil::Frame> requests = peer.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].code, "LSTA");
    EXPECT_EQ(requests.back().code, "LBRK");
    EXPECT_EQ(requests.back().payload, "");
}

TEST_F(DebuggerTest, PausedCommandsEvaluateAndShowSource) {
    TBrnObjRef script = game->CreateObject(eScripts, TBrnObjRef(), -1, true);
    script.SetName(TCharHolder("Intro"));
    script.SetValue(TTScript::ScriptScript, TCharHolder("a = 1<br/>b = 2"));
    char id[32];
    std::snprintf(id, sizeof(id), "(%d,%d)", script.GetId().table, script.GetId().nr);
    AddBreakpoints("main;2;");
    // All commands answer the same stop. LCON has to come last, because it ends the pause in which
    // the others are handled.
    onBreak({{"LVAL", "1+1"},
             {"LVAL", "error('boom')"},
             {"LSRC", id},
             {"LSRC", "(30,999)"},
             {"LSRC", ""},
             {"LVAL", "{10, 20}"},
             {"LVAL", "{[1e12] = 1}"},
             {"LVAL", "{[0] = 5}"},
             {"LVAL", "{[2.7] = 's'}"},
             {"LCON", ""}});
    CapturedLog log;
    ASSERT_TRUE(runChunk(kLines));
    std::vector<std::string> values, sources;
    for (const testutil::Frame& f : peer.Requests()) {
        if (f.code == "LVAL")
            values.push_back(f.payload);
        if (f.code == "LSRC")
            sources.push_back(f.payload);
    }
    // Every expression gets an answer, the failing one too: its message comes back as the value.
    // The reply repeats the expression in front of the result, each with its length.
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0], "3;1+1;8;2.000000;");
    // Only the echoed expression is compared exactly, since the length and the beginning of the
    // error text depend on how Lua words it.
    EXPECT_EQ(values[1].rfind("13;error('boom');", 0), 0u) << values[1];
    EXPECT_NE(values[1].find("boom;"), std::string::npos);
    EXPECT_EQ(values[2], "8;{10, 20};25;{1=10.000000,2=20.000000};");
    // Number keys: beyond int "<key>=", 0 without a key, fractions cut.
    EXPECT_EQ(values[3], "12;{[1e12] = 1};16;{<key>=1.000000};");
    EXPECT_EQ(values[4], "9;{[0] = 5};10;{5.000000};");
    EXPECT_EQ(values[5], "13;{[2.7] = 's'};5;{2=s};");
    // Only the object that exists is answered.
    ASSERT_EQ(sources.size(), 1u);
    // The stored script has markup for its line break; the front end gets a real newline, so its
    // line numbers fit.
    EXPECT_EQ(sources[0], "a = 1\nb = 2");
    EXPECT_TRUE(log.Contains("(30,999), which does not exist")) << log.Text();
}

// The new breakpoint has to take effect before the run continues, although both commands arrive
// during the same pause. Handled in that order, the stop at 1 is followed by one at 3.
TEST_F(DebuggerTest, ContinueAndSetInOnePacket) {
    AddBreakpoints("main;1;");
    onBreak({{"LSET", "main;3;"}, {"LCON", ""}});
    ASSERT_TRUE(runChunk(kLines));
    EXPECT_EQ(stopLines(listings()), (std::vector<long long>{1, 3}));
}

TEST_F(DebuggerTest, ScriptErrorsStopWithTheirMessage) {
    ASSERT_FALSE(runChunk("local x = 5\nerror('bad thing')\n"));
    ASSERT_FALSE(runChunk("error({})\n"));
    const std::vector<StackListing> all = listings();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].error.find("bad thing"), std::string::npos);
    // The handler's own levels come first; the failing chunk is further out.
    bool found = false;
    // Looks through all frames and not at a fixed depth. The right one is known by its source, its
    // line and the value that x had when the error was raised.
    for (const devtest::StackFrame& f : all[0].frames)
        found = found || (f.source == "main" && f.line == 2 && devtest::localValue(f, "x") == "5.000000");
    EXPECT_TRUE(found);
    // An error value that is no text stops like a pause that is no error.
    EXPECT_EQ(all[1].error, "");
    EXPECT_TRUE(all[1].ok);

    // The remote console and the profilers keep errors from stopping.
    remoteConsole = true;
    // Each flag is tried alone and then taken back, so that the second error is held off by the
    // profiler's flag only. The count at the end is still that of the two earlier errors.
    ASSERT_FALSE(runChunk("error('quiet')\n"));
    remoteConsole = false;
    profileAreas = true;
    ASSERT_FALSE(runChunk("error('quiet')\n"));
    profileAreas = false;
    EXPECT_EQ(listings().size(), 2u);
}

// Writes every call as text into one shared list, so that the order across the three methods can
// be compared as well as the arguments.
class RecordingConsole : public TRemoteConsoleTarget {
public:
    bool HandleKeyEvent(int message, const wxString& text, int key, unsigned short mods) override {
        calls.push_back("key " + std::to_string(message) + " '" + text.mb_str() + "' " + std::to_string(key) + " " +
                        std::to_string(mods));
        return true;
    }
    void SetDiagActive(bool active) override { calls.push_back(std::string("diag ") + (active ? "on" : "off")); }
    void SetActive(bool active) override { calls.push_back(std::string("console ") + (active ? "on" : "off")); }
    std::vector<std::string> calls;
};

TEST_F(DebuggerTest, ThePollServesTheRunningGame) {
    RecordingConsole console;
    SetRemoteConsoleTarget(&console);
    CapturedLog log;
    std::string packet;
    // Down carries a key and its modifiers, Char only a text, and both reach the console as
    // message 1. Four lines are malformed: Down without modifiers, Char without text, Diag without
    // a number and the unknown Bogus. They leave no call, and the lines after them must still be
    // served.
    for (const char* cons : {"Down;13;64;", "Char;x;", "Diag;1;", "Console;1;", "Down;13;", "Char", "Diag;x;",
                             "Bogus;1;", "Console;0;", "Console;1;"})
        packet += testutil::encodeFrame("CONS", cons);
    packet += testutil::encodeFrame("LSET", "main;2;main;3;");
    packet += testutil::encodeFrame("LDEL", "main;3;");
    packet += testutil::encodeFrame("LCON", "");  // not for the running game: dropped
    packet += testutil::encodeFrame("LPAU", "");
    peer.SendRaw(packet);
    // One poll serves everything that has arrived, in order. The last console line switches it on,
    // so remoteConsole ends true, and LDEL finds the breakpoint on 3 that LSET has just stored.
    mainloopTCPLoop();
    EXPECT_EQ(console.calls, (std::vector<std::string>{"key 1 '' 13 64", "key 1 'x' 0 0", "diag on", "console on",
                                                       "console off", "console on"}));
    EXPECT_TRUE(remoteConsole);
    EXPECT_NE(log.Text().find("malformed console message"), std::string::npos);
    ASSERT_EQ(debugBreakpoints.size(), 1u);
    EXPECT_EQ(debugBreakpoints[0].line, 2);
    EXPECT_TRUE(debugStep);
    // "LPAU": the next script stops at its first hook event.
    ASSERT_TRUE(runChunk(kLines));
    ASSERT_GE(listings().size(), 1u);
    // The request for a pause is used up by the stop, so later scripts run through unless asked
    // again.
    EXPECT_FALSE(debugStep);
}

TEST_F(DebuggerTest, InsideALongScriptConsoleLinesWaitForTheFrame) {
    RecordingConsole console;
    SetRemoteConsoleTarget(&console);
    peer.SendRaw(testutil::encodeFrame("CONS", "Char;a;") + testutil::encodeFrame("LSET", "main;40;"));
    // Well over 10001 hook events.
    ASSERT_TRUE(runChunk("local n = 0\nfor i = 1, 20000 do n = n + i end\n"));
    EXPECT_TRUE(console.calls.empty());
    EXPECT_EQ(debugBreakpoints.size(), 1u);
    mainloopTCPLoop();
    EXPECT_EQ(console.calls, (std::vector<std::string>{"key 1 'a' 0 0"}));
}

// None of the flood's 16 MiB of pairs has a number as its line, so nothing may be stored, while
// the log must mention it.
TEST_F(DebuggerTest, ABreakpointFloodIsBoundedAndLogged) {
    CapturedLog log;
    std::string flood;
    flood.reserve(16u << 20);
    while (flood.size() < (16u << 20))
        flood += "x;y;";
    // The front end writes while the game reads, a piece per poll. The polls
    // are counted only once the writer is done: a loaded machine may start
    // the writer after any number of polls, and a writer left alone would
    // wait for ever on the full socket.
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        peer.SendRaw(testutil::encodeFrame("LSET", flood));
        sent = true;
    });
    bool logged = false;
    // Ends when the message was seen and the writer is done, or 400000 polls after the writer
    // finished, so a missing message fails the test and does not hang it.
    for (int i = 0, after = 0; !(logged && sent) && after < 400000; ++i) {
        mainloopTCPLoop();
        if (sent)
            ++after;
        // The log is searched at every 512th poll only, so most polls go to reading the flood.
        if (i % 512 == 0)
            logged = log.Contains("without a line number");
        std::this_thread::yield();
    }
    // The thread uses flood and sent by reference, so it has to finish before they go out of
    // scope.
    writer.join();
    EXPECT_TRUE(debugBreakpoints.empty());
    EXPECT_TRUE(log.Contains("without a line number")) << log.Text().substr(0, 200);
    std::string many;
    // Five more than the limit: the first kMaxBreakpoints are kept, the rest dropped and counted
    // in the log.
    for (size_t i = 0; i < kMaxBreakpoints + 5; ++i)
        many += "m;" + std::to_string(i) + ";";
    AddBreakpoints(many);
    EXPECT_EQ(debugBreakpoints.size(), kMaxBreakpoints);
    EXPECT_TRUE(log.Contains("5 breakpoints are ignored"));
    // The pair is stored once but named twice. The second removal finds nothing, so the count
    // falls by one.
    RemoveBreakpoints("m;7;m;7;");
    EXPECT_EQ(debugBreakpoints.size(), kMaxBreakpoints - 1);
}

TEST_F(DebuggerTest, HandshakeTakesBreakpointsUntilStart) {
    // The frames are sent before Activate runs. It stores the breakpoint, does not take LCON for
    // the start, and returns at STRT.
    peer.SendRaw(testutil::encodeFrame("LSET", "main;2;") + testutil::encodeFrame("LCON", "") +
                 testutil::encodeFrame("STRT", ""));
    EXPECT_EQ(debugger.Activate(), dbg::STRT);
    EXPECT_TRUE(peer.WaitFor("INIT"));
    ASSERT_EQ(debugBreakpoints.size(), 1u);
    ASSERT_TRUE(runChunk(kLines));
    EXPECT_EQ(stopLines(listings()), (std::vector<long long>{2}));

    // With the frame profiler on there is no hook: nothing stops.
    debugger.StopAllHooks();
    profileAreas = true;
    peer.SendRaw(testutil::encodeFrame("STRT", ""));
    EXPECT_EQ(debugger.Activate(), dbg::STRT);
    ASSERT_TRUE(runChunk(kLines));
    EXPECT_EQ(listings().size(), 1u);
}

// A hook belongs to one Lua state and goes with it, while the breakpoints are kept outside.
// InitLua must therefore set the hook on the new state, or stored breakpoints would no longer stop
// anything.
TEST_F(DebuggerTest, ANewLuaStateGetsTheHookAgain) {
    AddBreakpoints("main;2;");
    CloseLua();
    InitLua(game.get(), wxString(), wxString(), wxString());
    ASSERT_TRUE(runChunk(kLines));
    EXPECT_EQ(stopLines(listings()), (std::vector<long long>{2}));
}

TEST_F(DebuggerTest, WithoutAConnectionErrorsAreRecordedAndLogged) {
    debugger.Disconnect();
    CapturedLog log;
    const size_t before = Exceptions.size();
    ASSERT_FALSE(runChunk("error('offline')\n"));
    // The list of recorded errors is bounded at 1001, so a list that is already full does not grow
    // by one.
    EXPECT_EQ(Exceptions.size(), std::min<size_t>(before + 1, 1001));
    EXPECT_TRUE(log.Contains("offline"));
    EXPECT_TRUE(log.Contains("stack traceback:"));
}

// PrintPos switches on the tracing. The called function should leave its source, its kind and a
// pair of braces in the log; their exact order is not checked.
TEST_F(DebuggerTest, TraceHookLogsCallsAndLines) {
    CapturedLog log;
    debugger.PrintPos();
    ASSERT_TRUE(runChunk("local function g() return 1 end\ng()\n"));
    debugger.Profile();
    const std::string text = log.Text();
    EXPECT_NE(text.find("call  main Lua "), std::string::npos) << text;
    EXPECT_NE(text.find(" }"), std::string::npos);
    EXPECT_NE(text.find("{"), std::string::npos);
}

}  // namespace
