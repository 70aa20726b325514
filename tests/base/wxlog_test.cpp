/*
 * Runs the logger against its three outputs at once: captured standard output, a log file in a
 * temporary directory, and a fake debugger link that stores what it is sent. The fixture swaps the
 * clock and tick source for values the tests set, so whole lines can be compared byte for byte. A
 * typical test opens the file, installs a link, logs, then compares the outputs with one expected
 * text. Target, link, clock, ticks and level are shared by the whole process, so the fixture saves
 * or clears them around each test.
 */
#include "base/wxlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/debuglink.h"
#include "testutil/fsutil.h"

using brntest::readBytes;

namespace {

// Cuts at each newline and keeps inner empty lines. Text that ends in a newline gives no extra
// empty entry, so "a\nb\n" and "a\nb" both give two lines and empty text gives none.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    // A last line without its newline is kept, so a half-written line shows up in the counts
    // instead of vanishing.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Atomic because the threads of the lock test read the clock while logging.
std::atomic<int> g_hour{9}, g_minute{5}, g_second{7}, g_millis{42};
// Held apart from g_millis so a test can make the two disagree and see which one the stamp used.
std::atomic<int64_t> g_ticks{42};
// The four loads are separate, so the time is one consistent reading only if no test changes it
// while another thread logs.
void fakeClock(int& h, int& m, int& s, int& ms) {
    h = g_hour;
    m = g_minute;
    s = g_second;
    ms = g_millis;
}
int64_t logFakeTicks() { return g_ticks; }

// A debugger connection that records what it is sent.
class FakeLink : public TDebuggerLink {
public:
    bool IsConnected() const override { return connected; }
    // Stores the message first and runs onSend afterwards, so a callback that logs finds its own
    // line already recorded. The result is true in every case; a test that wants a failure report
    // logs it from onSend.
    bool Send(const char* code, const std::string& payload) override {
        {
            // The inner block releases the mutex before the callback runs. A callback that came
            // back to Send or sent() on this thread would otherwise block on a lock it already
            // holds.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.emplace_back(code, payload);
        }
        if (onSend)
            onSend(payload);
        return true;
    }
    bool Receive(const char*, std::string&, int) override { return false; }
    void Abandon() override {}

    // Copies under the lock, so the caller can walk the result while other threads are still
    // sending.
    std::vector<std::pair<std::string, std::string>> sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    // Returns the texts in sending order. A message with another code than LOGM fails the test,
    // but its text is still added, so the list keeps its length.
    std::vector<std::string> payloads() {
        std::vector<std::string> out;
        for (auto& m : sent()) {
            EXPECT_EQ(m.first, "LOGM");
            out.push_back(m.second);
        }
        return out;
    }

    std::atomic<bool> connected{true};
    // Runs on whichever thread is logging and without m_mutex. Set it before the link is
    // installed, since nothing guards the function object itself.
    std::function<void(const std::string&)> onSend;

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_sent;
};

// Fixed clock and ticks, stdout captured, a fresh log directory, and no
// target or link left behind.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_hour = 9;
        g_minute = 5;
        g_second = 7;
        g_millis = 42;
        g_ticks = 42;
        // The setters return what was installed before, and TearDown needs those values to give
        // the next test the original clock and ticks.
        m_oldClock = brnSetLogClock(&fakeClock);
        m_oldTicks = brnSetTickSource(&logFakeTicks);
        m_oldLevel = wxLog::loglevel;
        wxLog::SetLogLevel(wxLOG_Max);
        m_dir = brntest::makeTempDir("brn_log");
        // gtest allows one capture of standard output at a time, so m_capturing records whether
        // this one still has to be ended.
        testing::internal::CaptureStdout();
        m_capturing = true;
    }
    void TearDown() override {
        // A test that never looked at standard output leaves the capture running; it has to end
        // here or the next SetUp could not start its own.
        if (m_capturing)
            testing::internal::GetCapturedStdout();
        // The fake links are locals of the test bodies and no longer exist here, so the pointer is
        // dropped before the remaining steps, any of which might log.
        brnSetDebuggerLink(nullptr);
        brnLogClose();
        brnSetLogClock(m_oldClock);
        brnSetTickSource(m_oldTicks);
        wxLog::loglevel = m_oldLevel;
        // Comes after brnLogClose, so the directory is removed once the log no longer writes into
        // it.
        brntest::removeTree(m_dir);
    }
    // Ends the capture, so it can be called once per test and after the last line that matters.
    // Lines logged later go to the real standard output.
    std::string takeStdout() {
        m_capturing = false;
        return testing::internal::GetCapturedStdout();
    }
    std::string logPath() const { return m_dir + "/messages.log"; }
    // Reads the file while the log still has it open, so the comparisons also require that a line
    // has reached the file by the time the logging call returns.
    std::string fileText() const { return readBytes(logPath()); }

    std::string m_dir;

private:
    TLogClock m_oldClock = nullptr;
    TTickSource m_oldTicks = nullptr;
    int m_oldLevel = 3;
    bool m_capturing = false;
};

}  // namespace

TEST_F(LogTest, LineFormReachesEveryOutputExactly) {
    // The milliseconds come from the same clock reading as the seconds, never
    // from the engine's ticks: a stamp read from both went backwards.
    struct Case {
        int hour, minute, second, millis;
        int64_t ticks;
        const wchar_t* message;
        // The expected text without a newline. The file and standard output add one, the link gets
        // the line bare.
        const char* line;
    };
    // The hour has no leading zero while minutes, seconds and milliseconds are padded: midnight is
    // 0:00:00.000. In seven rows the ticks modulo 1000 equal the milliseconds, as with 2^33 + 5,
    // which leaves 597. The two rows pairing 999 with ticks 42 and 1 with ticks 998 tell the
    // sources apart, because a stamp built from ticks would end in .042 and .998 there.
    const Case cases[] = {
        {9, 5, 7, 42, 42, L"x", "9:05:07.042: x"},
        {14, 3, 7, 42, 1042, L"x", "14:03:07.042: x"},
        {0, 0, 0, 0, 1000, L"x", "0:00:00.000: x"},
        {23, 59, 59, 999, 999, L"late", "23:59:59.999: late"},
        {9, 5, 7, 999, 42, L"x", "9:05:07.999: x"},
        {9, 5, 8, 1, 998, L"x", "9:05:08.001: x"},
        {9, 5, 7, 597, (int64_t(1) << 33) + 5, L"x", "9:05:07.597: x"},
        {9, 5, 7, 42, 42, L"", "9:05:07.042: "},
        {9, 5, 7, 42, 42, L"caf\u00e9 \u20ac", "9:05:07.042: caf\xc3\xa9 \xe2\x82\xac"},
    };
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    FakeLink link;
    brnSetDebuggerLink(&link);
    std::string expected;
    std::vector<std::string> expectedLines;
    for (const Case& c : cases) {
        g_hour = c.hour;
        g_minute = c.minute;
        g_second = c.second;
        g_millis = c.millis;
        g_ticks = c.ticks;
        wxLog::logexpanded(2, c.message);
        expected += std::string(c.line) + "\n";
        expectedLines.push_back(c.line);
    }
    EXPECT_EQ(takeStdout(), expected);
    EXPECT_EQ(fileText(), expected);
    EXPECT_EQ(link.payloads(), expectedLines);
}

TEST_F(LogTest, TypedFrontEndExpandsEachArgumentKind) {
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Kept in a variable so that the call passes a typed null pointer; "%s" must print it as
    // nothing, which leaves "[]".
    const char* nullText = nullptr;
    std::string narrow = "gr\xc3\xbc\xc3\x9f";  // UTF-8
    // Each row wraps its call, so nothing is logged until the loop runs it. The rows give %s
    // narrow UTF-8, a null, a wxString and a std::wstring, take the format itself as a wxString,
    // and print 2^40, which is lost if a long is cut to 32 bits.
    const Case cases[] = {
        {[] { wxLog::log(2, L"%d|%s", 5, "abc"); }, "5|abc"},
        {[&] { wxLog::log(1, L"[%s]", nullText); }, "[]"},
        {[&] { wxLog::log(0, L"%s!", narrow); }, "gr\xc3\xbc\xc3\x9f!"},
        {[] { wxLog::log(3, L"%s-%s", wxString(L"w\u00e9"), std::wstring(L"z")); }, "w\xc3\xa9-z"},
        {[] { wxLog::log(2, wxString("%u %x %ld"), 7u, 255u, 1L << 40); }, "7 ff 1099511627776"},
        {[] { wxLog::log(wxLOG_Info, L"lvl %d", wxLOG_Warning); }, "lvl 1"},
        {[] { wxLog::log(2, L"no args"); }, "no args"},
    };
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    std::string expected;
    for (const Case& c : cases) {
        c.call();
        expected += std::string("9:05:07.042: ") + c.message + "\n";
    }
    EXPECT_EQ(fileText(), expected);
    EXPECT_EQ(takeStdout(), expected);
}

TEST_F(LogTest, OverlongMessageIsCutToTheLineLimit) {
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    FakeLink link;
    brnSetDebuggerLink(&link);
    struct Case {
        wchar_t unit;
        size_t bytesPerUnit;
    };
    // One byte per unit, then two bytes per unit in UTF-8, to show that the limit counts
    // characters and not bytes.
    for (Case c : {Case{L'a', 1}, Case{L'\u00e9', 2}}) {
        wxString big(20000, c.unit);
        wxLog::log(2, L"%s", big);
        std::vector<std::string> sent = link.payloads();
        ASSERT_FALSE(sent.empty());
        // The link keeps the lines of earlier rounds too, so the newest one is at the back.
        const std::string& line = sent.back();
        const size_t prefix = 13;  // "9:05:07.042: "
        // Decoding the line again gives its length in characters, stamp included. The second line
        // has the same count but takes 13 + (kLogLineMax - 13) * 2 bytes.
        EXPECT_EQ(wxString(line).size(), size_t(kLogLineMax));
        EXPECT_EQ(line.size(), prefix + (kLogLineMax - prefix) * c.bytesPerUnit);
    }
    std::vector<std::string> lines = splitLines(fileText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines, link.payloads());
    EXPECT_EQ(lines[0], "9:05:07.042: " + std::string(kLogLineMax - 13, 'a'));
}

// log2 ignores its context, writes the line twice to standard output and
// once to the file, and sends nothing to a debugger.
TEST_F(LogTest, Log2WritesStandardOutputTwiceAndTheFileOnce) {
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    FakeLink link;
    brnSetDebuggerLink(&link);
    wxLog::log2(1, L"ignored context", L"%d %s caf\u00e9", 5, L"x");
    // A null context is accepted, and an empty format still yields a line holding just the stamp.
    wxLog::log2(2, nullptr, L"");
    const std::string first = "9:05:07.042: 5 x caf\xc3\xa9";
    const std::string second = "9:05:07.042: ";
    // The two copies of a line stand next to each other; the second call starts after both copies
    // of the first.
    EXPECT_EQ(takeStdout(), first + "\n" + first + "\n" + second + "\n" + second + "\n");
    EXPECT_EQ(fileText(), first + "\n" + second + "\n");
    EXPECT_TRUE(link.sent().empty());
}

TEST_F(LogTest, WithoutFileOrLinkOnlyStandardOutputIsWritten) {
    FakeLink link;
    // An installed link that reports no connection must be passed over, which the empty list at
    // the end confirms.
    link.connected = false;
    brnSetDebuggerLink(&link);
    wxLog::logexpanded(0, L"no target");
    // A target without a stream can be installed like any other; lines sent to it reach standard
    // output and nothing else.
    wxLogStderr empty(nullptr);
    EXPECT_EQ(wxLog::SetActiveTarget(&empty), nullptr);
    wxLog::logexpanded(0, L"null stream");
    // The target is a local object, so it is taken out again before the test ends and the log
    // cannot keep a pointer to it.
    EXPECT_EQ(wxLog::SetActiveTarget(nullptr), &empty);
    brnSetDebuggerLink(nullptr);
    wxLog::logexpanded(0, L"no link");
    EXPECT_EQ(takeStdout(), "9:05:07.042: no target\n9:05:07.042: null stream\n9:05:07.042: no link\n");
    EXPECT_TRUE(link.sent().empty());
}

TEST_F(LogTest, SetActiveTargetHandsBackThePreviousTarget) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    // The test keeps ownership of the target and of the stream: SetActiveTarget just swaps
    // pointers, and both are released by hand at the end.
    wxLogStderr* first = new wxLogStderr(f);
    wxLogStderr second(nullptr);
    EXPECT_EQ(wxLog::SetActiveTarget(first), nullptr);
    wxLog::logexpanded(2, L"into first");
    EXPECT_EQ(wxLog::SetActiveTarget(&second), first);
    wxLog::logexpanded(2, L"into none");
    EXPECT_EQ(wxLog::SetActiveTarget(nullptr), &second);
    // The same stream was just written, and C requires a repositioning call between writing and
    // reading. It also moves back to the first byte.
    rewind(f);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    EXPECT_EQ(std::string(buf, n), "9:05:07.042: into first\n");
    fclose(f);
    delete first;
}

TEST_F(LogTest, StartupFileHelpersOpenFreshFilesAndKeepTheOldOneOnFailure) {
    // An existing log from an earlier run is replaced ("w+").
    {
        std::ofstream old(logPath());
        old << "previous run\n";
    }
    ASSERT_EQ(mkdir((m_dir + "/sub").c_str(), 0700), 0);
    struct Case {
        std::string dir;
        std::string file;
    };
    // The directory is given with and without a closing slash; both must lead to messages.log
    // directly inside it.
    const Case cases[] = {
        {m_dir, m_dir + "/messages.log"},
        {m_dir + "/sub/", m_dir + "/sub/messages.log"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(brnLogOpenInDirectory(wxString(c.dir))) << c.dir;
        wxLog::logexpanded(2, L"%s", wxString(c.dir).c_str());
        // Holds exactly one line, so the text of the previous run is gone, and each directory's
        // file receives just the line logged after it was opened.
        EXPECT_EQ(readBytes(c.file), "9:05:07.042: " + c.dir + "\n");
    }
    // The first file was closed when the second was installed.
    EXPECT_EQ(fileText(), "9:05:07.042: " + m_dir + "\n");

    // Opening in a missing directory fails, is logged, and the log keeps
    // writing to the file it had.
    EXPECT_FALSE(brnLogOpenInDirectory(wxString(m_dir + "/missing")));
    std::vector<std::string> lines = splitLines(readBytes(m_dir + "/sub/messages.log"));
    ASSERT_EQ(lines.size(), 2u);
    // The failed open is reported in the file still in use, with the full path that was tried.
    EXPECT_NE(lines[1].find("cannot open log file " + m_dir + "/missing/messages.log"), std::string::npos) << lines[1];
    wxLog::logexpanded(2, L"still here");
    EXPECT_EQ(splitLines(readBytes(m_dir + "/sub/messages.log")).back(), "9:05:07.042: still here");

    brnLogClose();
    wxLog::logexpanded(2, L"after close");
    // Still three lines: the directory name, the failed open and "still here". The line logged
    // after closing reached no file.
    EXPECT_EQ(splitLines(readBytes(m_dir + "/sub/messages.log")).size(), 3u);
    EXPECT_EQ(wxLog::SetActiveTarget(nullptr), nullptr);
}

TEST_F(LogTest, HeldLinesGoFirstIntoTheFileThatOpensNext) {
    // From here on lines are kept in memory as well as printed, until a file opens to receive
    // them.
    brnLogHold();
    wxLog::logexpanded(2, L"early");
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    // A file that cannot be opened leaves the lines held, its failure with them.
    EXPECT_FALSE(brnLogOpenInDirectory(wxString(m_dir + "/missing")));
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    wxLog::logexpanded(2, L"late");
    const std::vector<std::string> lines = splitLines(fileText());
    // The held lines come out in the order they were logged: "early", then the failure report, and
    // only then the line logged after the file opened.
    ASSERT_EQ(lines.size(), 3u) << fileText();
    EXPECT_EQ(lines[0], "9:05:07.042: early");
    EXPECT_NE(lines[1].find("cannot open log file " + m_dir + "/missing/messages.log"), std::string::npos);
    EXPECT_EQ(lines[2], "9:05:07.042: late");
    // Standard output had every line as it came.
    EXPECT_EQ(splitLines(takeStdout()).size(), 3u);
    // The next file starts fresh: nothing is held twice.
    ASSERT_EQ(mkdir((m_dir + "/sub").c_str(), 0700), 0);
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir + "/sub")));
    wxLog::logexpanded(2, L"moved");
    EXPECT_EQ(readBytes(m_dir + "/sub/messages.log"), "9:05:07.042: moved\n");
}

TEST_F(LogTest, LevelSettersStoreTheLevel) {
    // Each level is given once as a plain int and once as wxLogLevel, and both must store the same
    // number.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    for (auto [set, expect] : cases) {
        wxLog::SetLogLevel(set);
        EXPECT_EQ(wxLog::loglevel, expect);
        wxLog::SetLogLevel(static_cast<wxLogLevel>(set));
        EXPECT_EQ(wxLog::loglevel, expect);
    }
    wxLog::SetVerbose(true);
    EXPECT_EQ(wxLog::loglevel, 3);
}

TEST_F(LogTest, AssertLogsOnlyFailuresAtTheHighestLevel) {
    struct Case {
        bool condition;
        int level;
        bool logged;
    };
    // Only a false condition at level 3 writes a line; at level 2 and below a failed assert is
    // silent.
    const Case cases[] = {
        {true, 3, false},
        {false, 3, true},
        {false, 2, false},
        {false, 0, false},
    };
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    std::string expected;
    for (const Case& c : cases) {
        wxLog::loglevel = c.level;
        x_assert(c.condition, "a == b", "thing.cpp", 12);
        if (c.logged)
            expected += "9:05:07.042: assert failed: a == b in thing.cpp:12\n";
    }
    wxLog::loglevel = 3;
    // Null texts print as nothing. The expected line therefore has two blanks before "in", one on
    // each side of the empty expression.
    x_assert(false, nullptr, nullptr, 0);
    expected += "9:05:07.042: assert failed:  in :0\n";
    EXPECT_EQ(fileText(), expected);
}

// The macro is the callers' level test: below the level nothing of the call
// runs, not even its arguments; at or above it the line is exactly what
// wxLog::log writes.
TEST_F(LogTest, LogMacroWritesAtTheLevelAndSkipsItsArgumentsAbove) {
    struct Case {
        int level;      // the log level set
        int lineLevel;  // the line's own level
        bool written;
    };
    // A line is written when its own level is not above the set one: 0 at level 2 passes, 3 at
    // level 2 does not. Level -1 shuts out even level 0.
    const Case cases[] = {
        {3, 3, true},  {2, 2, true},           {2, 0, true},  {1, wxLOG_Warning, true}, {0, wxLOG_Error, true},
        {2, 3, false}, {1, wxLOG_Info, false}, {0, 1, false}, {-1, 0, false},
    };
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    int evaluated = 0;
    // Counts how often the macro evaluates its argument. The total must grow by one for a written
    // line and by none for a skipped one, so evaluating an argument twice would show as well.
    const auto counted = [&evaluated](const char* text) {
        ++evaluated;
        return std::string(text);
    };
    const wxString wide(L"wide caf\u00e9");
    std::string expected;
    int expectedEvaluations = 0;
    for (const Case& c : cases) {
        wxLog::loglevel = c.level;
        BRN_LOG(c.lineLevel, L"line %d/%d: %s, %s, %s, %ld", c.level, c.lineLevel, counted("narrow"), wide,
                "caf\xc3\xa9", 7L);
        BRN_LOG(c.lineLevel, L"plain");
        if (c.written) {
            expected += "9:05:07.042: line " + std::to_string(c.level) + "/" + std::to_string(c.lineLevel) +
                        ": narrow, wide caf\xc3\xa9, caf\xc3\xa9, 7\n9:05:07.042: plain\n";
            ++expectedEvaluations;
        }
        // Checked after each row, so a failure names the pair of levels that caused it.
        EXPECT_EQ(evaluated, expectedEvaluations) << "level " << c.level << ", line at " << c.lineLevel;
    }
    EXPECT_EQ(fileText(), expected);
    const std::string out = takeStdout();
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

// A link that reports its own send failure through the log (as the real
// connection does) must neither recurse without end nor lose the report.
TEST_F(LogTest, LineLoggedWhileSendingReachesFileButIsNotResent) {
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    FakeLink link;
    int reports = 0;
    // Logs from inside Send. Were that inner line sent too, it would call this function again and
    // never stop.
    link.onSend = [&](const std::string&) {
        ++reports;
        wxLog::logexpanded(0, L"send failed");
    };
    brnSetDebuggerLink(&link);
    wxLog::logexpanded(2, L"one");
    wxLog::logexpanded(2, L"two");
    // One report for each of the two outer lines, none for the reports themselves.
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(link.payloads(), (std::vector<std::string>{"9:05:07.042: one", "9:05:07.042: two"}));
    // Each report follows the line whose sending caused it, in the file as on standard output.
    const std::string expected =
        "9:05:07.042: one\n9:05:07.042: send failed\n9:05:07.042: two\n9:05:07.042: send failed\n";
    EXPECT_EQ(fileText(), expected);
    EXPECT_EQ(takeStdout(), expected);
}

// Threads log while a third thread behaves like the debugger's message loop:
// it holds networkLock and logs. The log must not take the two locks in the
// opposite order, and every output must see the same lines in the same order.
TEST_F(LogTest, LoggingUnderNetworkLockCannotDeadlockAndOrderIsShared) {
    ASSERT_TRUE(brnLogOpenInDirectory(wxString(m_dir)));
    FakeLink link;
    // Giving up the processor in the middle of a send makes it likelier that another thread tries
    // to log at that moment.
    link.onSend = [](const std::string&) { std::this_thread::yield(); };
    brnSetDebuggerLink(&link);

    const int workerLines = 1000, loopRounds = 400;
    std::mutex doneMutex;
    std::condition_variable doneCv;
    int done = 0;
    auto finish = [&] {
        std::lock_guard<std::mutex> lock(doneMutex);
        ++done;
        doneCv.notify_all();
    };
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop changes t while the threads run.
    // Everything else is shared by reference and outlives the join.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < workerLines; ++i)
                wxLog::log(2, L"w%d %d", t, i);
            finish();
        });
    threads.emplace_back([&] {
        for (int i = 0; i < loopRounds; ++i) {
            // Held for the whole round, across both log calls and the yield between them. If a
            // worker sending a line waited for networkLock while holding the log's lock, this
            // thread would wait for the log and neither could go on.
            wxCriticalSectionLocker net(networkLock());
            wxLog::log(2, L"d %d", 2 * i);
            std::this_thread::yield();
            wxLog::log(2, L"d %d", 2 * i + 1);
        }
        finish();
    });
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        // Waiting releases doneMutex so that finish can count. The condition is tested before the
        // first wait too, so threads that have already ended are not missed.
        if (!doneCv.wait_for(lock, std::chrono::seconds(30), [&] { return done == 3; })) {
            // Blocked threads cannot be joined; leave at once with a clear failure.
            fprintf(stderr, "logging threads deadlocked\n");
            std::_Exit(1);
        }
    }
    for (auto& t : threads)
        t.join();

    std::vector<std::string> fileLines = splitLines(fileText());
    std::vector<std::string> outLines = splitLines(takeStdout());
    std::vector<std::string> sent = link.payloads();
    // Two workers with 1000 lines each and 400 rounds of two lines make 2800.
    ASSERT_EQ(fileLines.size(), size_t(2 * workerLines + 2 * loopRounds));
    EXPECT_EQ(outLines, fileLines);
    EXPECT_EQ(sent, fileLines);

    // Each line is whole and each thread's lines keep their order.
    int next[3] = {0, 0, 0};
    // The array holds the number expected next from worker 0, worker 1 and the lock-holding
    // thread, each starting at 0.
    for (const std::string& line : fileLines) {
        ASSERT_EQ(line.compare(0, 13, "9:05:07.042: "), 0) << line;
        std::string msg = line.substr(13);
        int who, n;
        if (sscanf(msg.c_str(), "w%d %d", &who, &n) == 2 && who >= 0 && who < 2) {
            // sscanf ignores whatever follows the second number, so the message is rebuilt and
            // compared. Two lines run together as "w0 5w1 3" would scan as 0 and 5 but differ from
            // "w0 5".
            EXPECT_EQ(msg, "w" + std::to_string(who) + " " + std::to_string(n));
        } else {
            ASSERT_EQ(sscanf(msg.c_str(), "d %d", &n), 1) << msg;
            EXPECT_EQ(msg, "d " + std::to_string(n));
            who = 2;
        }
        EXPECT_EQ(n, next[who]) << line;
        // Continues from the number actually seen, so one missing line gives a single failure
        // rather than one for each line after it.
        next[who] = n + 1;
    }
}
