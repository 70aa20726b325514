// The Lua call profiler's tree and the frame profiler's areas, as the front
// end reads them.
#include "player/devtools/devtools_fixture.h"

#include <functional>

#include "data/typegroup.h"
#include "graphics/graphics.h"

namespace {

using devtest::DebuggerTest;

struct CallNode {
    double total = 0, self = 0;
    std::string name;
    std::vector<CallNode> children;
};

// Reads a node list without recursing per level.
bool parseCallList(TDebugPayloadReader& r, std::vector<CallNode>& out) {
    // One unfinished node list: where its nodes go and how many are still to be read. The stack of
    // these takes the place of recursive calls, so 100,000 levels don't exhaust the call stack.
    struct Open {
        std::vector<CallNode>* list;
        long long left;
    };
    std::vector<Open> stack;
    const long long count = r.Int();
    stack.push_back({&out, count});
    while (r.ok() && !stack.empty()) {
        if (stack.back().left == 0) {
            stack.pop_back();
            continue;
        }
        // Counted down before the children are pushed, because from then on the top of the stack
        // is the child's list.
        --stack.back().left;
        CallNode n;
        n.total = r.Double();
        n.self = r.Double();
        n.name = r.Text();
        const long long children = r.Int();
        stack.back().list->push_back(n);
        // The pointer leads into the parent's vector, which could move when it grows. It stays
        // valid because a sibling is appended only after this child's entry has been popped.
        stack.push_back({&stack.back().list->back().children, children});
    }
    // Bytes left after the last node are an error too, so a wrong child count is noticed.
    return r.ok() && r.AtEnd();
}

class CallProfiler : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        ResetCallProfile();
        // Has to come after the base SetUp, whose resetState switches profiling off.
        profile = true;
    }
    void TearDown() override {
        // Profiling stops before the data is dropped, so that the teardown of the base fixture
        // adds nothing to it.
        profile = false;
        ResetCallProfile();
        DebuggerTest::TearDown();
    }
    // Closes the running measurement, builds the text that would go to the front end and parses it
    // back, so the tests see the tree as a receiver would.
    std::vector<CallNode> tree() {
        profileCleanNow();
        std::vector<CallNode> roots;
        const std::string payload = BuildCallProfile();
        TDebugPayloadReader r(payload);
        EXPECT_TRUE(parseCallList(r, roots)) << payload;
        return roots;
    }
};

// The result points into n, so the tree has to outlive it. It is null if there is no such child.
const CallNode* child(const CallNode& n, const std::string& name) {
    for (const CallNode& c : n.children)
        if (c.name == name)
            return &c;
    return nullptr;
}

TEST_F(CallProfiler, CallPathsFromTwoLinesAreTwoNodes) {
    ASSERT_TRUE(runChunk("local function f() local s = 0 for i = 1, 100 do s = s + i end return s end\n"
                         "local a = 0\n"
                         "a = a + f()\n"
                         "a = a + 1\n"
                         "a = a + 2\n"
                         "a = a + 3\n"
                         "a = a + f()\n"
                         "a = a + f()\n",
                         "main"));
    const std::vector<CallNode> roots = tree();
    ASSERT_EQ(roots.size(), 1u);
    const CallNode& chunk = roots[0];
    EXPECT_EQ(chunk.name, "main:0");
    const CallNode* from3 = child(chunk, "main:3:f");
    const CallNode* from7 = child(chunk, "main:7:f");
    const CallNode* from8 = child(chunk, "main:8:f");
    ASSERT_TRUE(from3 && from7 && from8);
    for (const CallNode* leaf : {from3, from7, from8}) {
        // Negated times; a leaf's total is its self.
        EXPECT_LT(leaf->total, 0);
        EXPECT_EQ(leaf->total, leaf->self);
    }
    // A total is the node's own time plus the totals of its direct children; grandchildren are
    // already contained in those.
    double sum = chunk.self;
    for (const CallNode& c : chunk.children)
        sum += c.total;
    EXPECT_DOUBLE_EQ(chunk.total, sum);
    // Times are negated, so the larger amount of time is the smaller number.
    EXPECT_LE(chunk.total, chunk.self);
    // Children sorted by total, descending: the least time first.
    for (size_t i = 1; i < chunk.children.size(); ++i)
        EXPECT_GE(chunk.children[i - 1].total, chunk.children[i].total);
}

TEST_F(CallProfiler, ChunksNamedByObjectIdsGetTheObjectsName) {
    TBrnObjRef script = game->CreateObject(eScripts, TBrnObjRef(), -1, true);
    script.SetName(TCharHolder("Intro"));
    // The chunk name has the form "(table,nr)". For a known object the profile shows its name
    // instead, while "(30,999)" belongs to none and stays as it is.
    char id[32];
    std::snprintf(id, sizeof(id), "(%d,%d)", script.GetId().table, script.GetId().nr);
    ASSERT_TRUE(runChunk("local x = 1\n", id));
    ASSERT_TRUE(runChunk("local x = 1\n", "(30,999)"));
    const std::vector<CallNode> roots = tree();
    std::vector<std::string> names;
    for (const CallNode& r : roots)
        names.push_back(r.name);
    // The roots come sorted by measured time, which varies, so the names are sorted before
    // comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"(30,999):0", "Intro:0"}));
}

TEST_F(CallProfiler, ADeepRecursionIsSummedAndSentWithoutRecursing) {
    ASSERT_TRUE(runChunk("local function r(n) if n > 0 then return 1 + r(n - 1) end return 0 end\n"
                         "local x = r(50)\n"));
    // A deep tree made directly: 100,000 levels.
    ResetCallProfile();
    // One function record serves for the whole chain, as the nodes refer to it by the index 0.
    profileData.push_back(ProfileData{"deep"});
    profileCallstack.resize(100000);
    for (int i = 0; i < 100000; ++i) {
        profileCallstack[static_cast<size_t>(i)].function = 0;
        profileCallstack[static_cast<size_t>(i)].total = -1.0;
        // Node i has node i + 1 as its single child; the last node has none and ends the chain.
        if (i + 1 < 100000)
            profileCallstack[static_cast<size_t>(i)].children.push_back(i + 1);
    }
    profileCallstackRoot[0] = 0;
    const std::vector<CallNode> roots = tree();
    ASSERT_EQ(roots.size(), 1u);
    // Each level adds -1 of its own, so the root's total is -100000 while its self stays -1.
    EXPECT_EQ(roots[0].total, -100000.0);
    EXPECT_EQ(roots[0].self, -1.0);
}

// The profiler's own hook takes call and return events only; its poll counts
// those, so a long profiled script still hears the front end.
TEST_F(CallProfiler, ALongProfiledScriptStillPollsTheFrontEnd) {
    debugger.Profile();
    // The breakpoint waits unread at the socket when the script starts.
    peer.SendRaw(testutil::encodeFrame("LSET", "main;40;"));
    // 20000 calls of f give 20000 call and 20000 return events, enough for the poll to come due
    // during the run.
    ASSERT_TRUE(runChunk("local function f(i) return i + 1 end\n"
                         "local n = 0\n"
                         "for i = 1, 20000 do n = f(n) end\n"));
    EXPECT_EQ(debugBreakpoints.size(), 1u);
    const std::vector<CallNode> roots = tree();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NE(child(roots[0], "main:3:f"), nullptr);
}

TEST_F(CallProfiler, NoDataSendsNothing) {
    profile = false;
    ResetCallProfile();
    // Collecting without recorded calls has to stay silent. Frames on one connection arrive in
    // order, so a "PFLU" would be there before the marker.
    collectProfileData();
    debugger.Send(dbg::LBRK);  // a marker that everything before it has arrived
    ASSERT_TRUE(peer.WaitFor("LBRK"));
    EXPECT_EQ(peer.Count("PFLU"), 0);
}

class FrameProfiler : public DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        profileAreas = true;
    }
    void TearDown() override {
        // Building the profile empties the lists of areas, so what a test left behind, open areas
        // included, doesn't reach the next one.
        BuildFrameProfile();
        profileAreas = false;
        DebuggerTest::TearDown();
    }
};

struct Area {
    long long kind = 0;
    double duration = 0, offset = 0;
    std::string name;
    std::vector<Area> children;
};

// Reads a count and then that many areas, each followed by its own list. It calls itself per
// level, so the depth is bounded at 64.
void parseAreas(TDebugPayloadReader& r, std::vector<Area>& out, int depth = 0) {
    const long long n = r.Int();
    for (long long i = 0; i < n && r.ok() && depth < 64; ++i) {
        Area a;
        a.kind = r.Int();
        a.duration = r.Double();
        a.offset = r.Double();
        a.name = r.Text();
        parseAreas(r, a.children, depth + 1);
        out.push_back(a);
    }
}

TEST_F(FrameProfiler, AnEmptyFrameStillSendsItsFrame) {
    // The three fields are the total duration, the number of outermost areas and the number of
    // worker records.
    EXPECT_EQ(BuildFrameProfile(), "0.000000;0;0;");
    debugger.NextFrame();
    ASSERT_TRUE(peer.WaitFor("PFFR"));
    EXPECT_EQ(peer.Requests().back().payload, "0.000000;0;0;");
}

TEST_F(FrameProfiler, AreasNestSortAndAddUp) {
    // Areas with known durations, made directly: 1 ms and 3 ms outermost,
    // the 3 ms one with a child.
    auto make = [](int kind, double duration, const char* name) {
        auto* r = new ProfileResult;
        r->kind = kind;
        r->duration = duration;
        r->name = name;
        return r;
    };
    // Durations are negated nanoseconds, so -3000000.0 is 3 ms.
    ProfileResult* three = make(4, -3000000.0, "three");
    three->children.push_back(make(2, -500000.0, "inner"));
    profileFrames.push_back(three);
    profileFrames.push_back(make(3, -1000000.0, "one"));
    const std::string payload = BuildFrameProfile();
    // The total is -1000000 - 3000000 = -4000000; "inner" isn't added again, being part of
    // "three". Sorting is descending, so "one" comes first although it was added last. The closing
    // 0 says that there are no worker records.
    EXPECT_EQ(payload, "-4000000.000000;2;"
                       "3;-1000000.000000;0.000000;3;one;0;"
                       "4;-3000000.000000;0.000000;5;three;1;2;-500000.000000;0.000000;5;inner;0;"
                       "0;");
    EXPECT_TRUE(profileFrames.empty());
}

TEST_F(FrameProfiler, RealAreasNestAndWorkersAreListedApart) {
    // The last argument tells the lists apart: -1 nests areas by their order of opening, while a
    // number from 0 up files the area under that worker.
    debugger.BeginArea(TCPDebuggerClient::eAreaUpdate, "", -1);
    debugger.BeginArea(TCPDebuggerClient::eAreaScript, "MainLoop", -1);
    debugger.EndArea(TCPDebuggerClient::eAreaScript, -1);
    debugger.EndArea(TCPDebuggerClient::eAreaUpdate, -1);
    debugger.EndArea(TCPDebuggerClient::eAreaUpdate, -1);  // none open: nothing
    debugger.BeginArea(TCPDebuggerClient::eAreaPicture, "pic.png", 2);
    debugger.EndArea(TCPDebuggerClient::eAreaPicture, 2);
    debugger.EndArea(TCPDebuggerClient::eAreaPicture, 7);  // no record: nothing
    debugger.BeginArea(TCPDebuggerClient::eAreaPicture, "open.png", 3);
    debugger.BeginArea(TCPDebuggerClient::eAreaDraw, "", -1);  // still open at the frame's end
    const std::string payload = BuildFrameProfile();
    TDebugPayloadReader r(payload);
    const double total = r.Double();
    std::vector<Area> areas;
    parseAreas(r, areas);
    ASSERT_EQ(areas.size(), 2u);
    // The order depends on measured times, so the two areas are told apart by kind: 4 is the
    // update and 3 the drawing.
    const Area& update = areas[0].kind == 4 ? areas[0] : areas[1];
    const Area& draw = areas[0].kind == 4 ? areas[1] : areas[0];
    EXPECT_EQ(draw.kind, 3);
    EXPECT_LE(draw.duration, 0);
    ASSERT_EQ(update.children.size(), 1u);
    EXPECT_EQ(update.children[0].name, "MainLoop");
    EXPECT_EQ(update.children[0].kind, 2);
    // The outer area lasts at least as long as the inner one, which turns into "less or equal" for
    // negated times.
    EXPECT_LE(update.duration, update.children[0].duration);
    EXPECT_LE(update.offset, 0);
    EXPECT_DOUBLE_EQ(total, update.duration + draw.duration);
    // Two worker records follow, those of 2 and 3. Ending an area for worker 7 has left nothing
    // behind.
    EXPECT_EQ(r.Int(), 2);
    EXPECT_EQ(r.Int(), 1);
    EXPECT_EQ(r.Int(), 2);
    EXPECT_LE(r.Double(), 0);
    r.Double();
    EXPECT_EQ(r.Text(), "pic.png");
    EXPECT_EQ(r.Int(), 1);
    EXPECT_EQ(r.Int(), 3);
    // The main area still open above was given a duration; an open worker area is sent with 0
    // instead.
    EXPECT_EQ(r.Double(), 0);  // still open: 0
    r.Double();
    EXPECT_EQ(r.Text(), "open.png");
    EXPECT_TRUE(r.ok() && r.AtEnd());
    // Open records are dropped along with the finished ones, so an area doesn't carry over into
    // the next frame.
    EXPECT_TRUE(profileCurFrames.empty());
    EXPECT_TRUE(profileFramesThread.empty());
}

TEST_F(FrameProfiler, OffChangesAndSendsNothing) {
    // With the switch off, neither list may grow and NextFrame may send no "PFFR"; the "LBRK"
    // after it marks the point up to which the peer has received.
    profileAreas = false;
    debugger.BeginArea(TCPDebuggerClient::eAreaUpdate, "x", -1);
    debugger.BeginArea(TCPDebuggerClient::eAreaPicture, "y", 1);
    debugger.EndArea(TCPDebuggerClient::eAreaUpdate, -1);
    debugger.NextFrame();
    EXPECT_TRUE(profileFrames.empty());
    EXPECT_TRUE(profileFramesThread.empty());
    debugger.Send(dbg::LBRK);
    ASSERT_TRUE(peer.WaitFor("LBRK"));
    EXPECT_EQ(peer.Count("PFFR"), 0);
}

TEST_F(FrameProfiler, PictureLoadingReachesTheProfilerThroughTheGraphicsHook) {
    ASSERT_NE(g_graphicsDiagnostics.beginArea, nullptr);
    // The graphics code reports through function pointers, called here as it would call them.
    // Worker 0 is a valid number and goes to the worker records; -1 goes to the nested areas.
    g_graphicsDiagnostics.beginArea(1, "pics/a.png", 0);
    g_graphicsDiagnostics.endArea(1, 0);
    g_graphicsDiagnostics.beginArea(1, "wait for thread:pics/b.png", -1);
    g_graphicsDiagnostics.endArea(1, -1);
    const std::string payload = BuildFrameProfile();
    EXPECT_NE(payload.find(";1;0;"), std::string::npos) << payload;
    EXPECT_NE(payload.find(";10;pics/a.png;"), std::string::npos) << payload;
    // The 26 is the length of the name. The 0 after it is the count of children, which nested
    // areas have and worker records don't.
    EXPECT_NE(payload.find(";26;wait for thread:pics/b.png;0;"), std::string::npos) << payload;
}

TEST_F(FrameProfiler, ScriptRunsMarkTheirAreas) {
    LuaDoString("local x = 1", "scene script");
    const std::string payload = BuildFrameProfile();
    EXPECT_NE(payload.find("2;"), std::string::npos);
    // The area carries the chunk's name, 12 bytes long, and has no areas inside it.
    EXPECT_NE(payload.find("12;scene script;0;"), std::string::npos) << payload;
}

}  // namespace
