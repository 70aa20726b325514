// Lua's file access in network-files mode against a fake debugger front end
// on the loopback interface.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/debuglink.h"
#include "base/debuglink_tcp.h"
#include "base/wxfile.h"
#include "script/playercommands.h"
#include "script_fixture.h"
#include "testutil/fakepeer.h"

using namespace scripttest;
using testutil::FakePeer;
using testutil::FileServer;

namespace {

// Runs Lua's file functions with reads going over a debugger connection to a fake front end, which
// serves a small set of files from memory. The fixture connects the two ends and switches the mode
// on before the script state is made. Tests then compare what the script got with the requests the
// front end recorded. Files opened for writing still go to the local disk. The last test does
// without the fixture, because it needs the mode off at first.
class NetFilesTest : public ScriptTest {
protected:
    // The order matters: the files are there before the peer serves them, the peer has its port
    // before the link connects, and the link and the mode are set before the Lua side starts.
    // localResourcesDir needs a running state, so it comes last.
    void SetUp() override {
        files.files["ui.menu.lua"] = "return {name = 'menu'}";
        files.files["empty.lua"] = "";
        files.files["bad.lua"] = "return {";
        files.files["scripts/start.lua"] = "started = (started or 0) + 1";
        files.files["scripts/broken.lua"] = "error('inside')";
        files.files["notes.txt"] = "one\ntwo\r\nthree";
        peer = std::make_unique<FakePeer>(files.handler());
        ASSERT_TRUE(link.Connect("127.0.0.1", peer->port(), 2000));
        brnSetDebuggerLink(&link);
        wxFile::SetNetworkTimeout(30000);
        loadFilesFromNet = true;
        ScriptTest::SetUp();
        InitPlayerCommands();
        run("localResourcesDir = '/res/'");
    }
    // The Lua state goes first, while the link is still set: closing it runs the finalizers of
    // file handles left open. The peer goes last, once nothing refers to the link any more.
    void TearDown() override {
        ScriptTest::TearDown();
        loadFilesFromNet = false;
        brnSetDebuggerLink(nullptr);
        wxFile::SetNetworkTimeout(30000);
        peer.reset();
    }
    // Paths the front end was asked to open, in order.
    std::vector<std::string> opened() {
        std::vector<std::string> out;
        // The path lies between the first ';' and the payload's last byte. With 12 bytes and the
        // ';' at index 1, the length is 12 - 1 - 2 = 9, enough for notes.txt.
        for (const testutil::Frame& f : peer->Requests())
            if (f.code == "OPEN")
                out.push_back(f.payload.substr(f.payload.find(';') + 1, f.payload.size() - f.payload.find(';') - 2));
        return out;
    }

    // Declared before the peer, so it is destroyed after it; the peer's handler works on these
    // files.
    FileServer files;
    std::unique_ptr<FakePeer> peer;
    TDebuggerLinkTCP link;
};

TEST_F(NetFilesTest, RequireAndDofile) {
    // The dot in the module name stays a dot; it is not turned into a directory.
    EXPECT_EQ(run("return require('ui.menu').name"), "menu");
    EXPECT_EQ(opened().back(), "ui.menu.lua");
    // Missing on the front end, then found among the preloads.
    EXPECT_EQ(run("return type(require('socket'))"), "table");
    const std::vector<std::string> asked = opened();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "socket.lua"), asked.end());
    // An empty file counts as not found, while one that does not compile is reported as a loading
    // error.
    EXPECT_NE(run("require('empty')").find("no file 'empty'"), std::string::npos);
    EXPECT_NE(run("require('bad')").find("error loading module 'bad':\n\t"), std::string::npos);

    // The resource directory and a leading slash are both taken off, so the two calls name the
    // same file. dofile runs it each time, hence 2.
    EXPECT_EQ(run("dofile(localResourcesDir .. 'scripts/start.lua') dofile('/scripts/start.lua') return started"), "2");
    EXPECT_EQ(opened().back(), "scripts/start.lua");
    CapturedLog log;
    // Neither a missing file nor an error inside one stops the calling chunk. The error goes to
    // the log.
    EXPECT_EQ(run("dofile('scripts/missing.lua') dofile('scripts/broken.lua') return 'went on'"), "went on");
    EXPECT_TRUE(log.Contains("inside")) << log.Text();
    EXPECT_NE(run("dofile()").find("bad argument #1 to 'dofile'"), std::string::npos);
}

TEST_F(NetFilesTest, ReadingEngineFiles) {
    // notes.txt has 4 + 5 + 5 = 14 bytes. Line reads strip just the newline, so the carriage
    // return stays in 'two\r'. Five bytes before the end is position 9, where 'three' begins.
    struct Case {
        const char* reads;  // Lua expressions on the open file f, in order
        const char* expect;
    } cases[] = {
        {"f:read('l'), f:read('*l'), f:read('l'), f:read('l')", "one|two\r|three|nil"},
        {"f:read('L'), f:read('L')", "one\n|two\r\n"},
        {"f:read(2), f:read(100), f:read(1), f:read(0)", "on|e\ntwo\r\nthree|nil|nil"},
        {"f:read(), f:read('a'), f:read('*a')", "one\ntwo\r\nthree||"},
        {"f:read(3), f:seek('set', 0), f:read(3), f:seek('cur'), f:seek('end')", "one|0|one|3|14"},
        {"f:seek('set', -1)", "nil|Invalid argument|22"},
        {"f:seek('end', -5), f:read('a')", "9|three"},
        {"select('#', f:read('x'))", "error"},
        {"tostring(f):sub(1, 11), io.type(f), pcall(io.output, f), getmetatable(f)",
         "engine file|nil|false|Brennac.EngineFile"},
        {"f:close(), pcall(f.read, f)", "true|false"},
    };
    for (const Case& c : cases) {
        const std::string got = run(std::string("local f = io.open('./notes.txt') return ") + c.reads);
        // The text is compared up to the expected length, because a failing pcall at the end adds
        // its message after 'false'.
        if (std::string(c.expect) == "error")
            EXPECT_NE(got.find("invalid format"), std::string::npos) << c.reads << " -> " << got;
        else
            EXPECT_EQ(got.substr(0, std::string(c.expect).size()), c.expect) << c.reads;
    }
    EXPECT_EQ(opened().back(), "notes.txt");
    // An open waits for its answer, so everything sent before it is counted.
    run("collectgarbage() collectgarbage() io.open('sync.txt')");
    // Handles left over from the cases above have been collected by now, so the one further close
    // must come from io.lines. sync.txt is not among the served files, so opening it leaves no
    // handle to close.
    const int closes = peer->Count("CLOS");
    // The loop closes its handle when it ends.
    EXPECT_EQ(run("local t = {} for l in io.lines('notes.txt') do t[#t + 1] = l end return table.concat(t, ',')"),
              "one,two\r,three");
    run("io.open('sync.txt')");
    EXPECT_EQ(peer->Count("CLOS"), closes + 1);
    // Unlike io.lines, f:lines leaves the file open at the end, so closing it still succeeds.
    EXPECT_EQ(run("local f = io.open('notes.txt') local t = {} for l in f:lines() do t[#t + 1] = l end "
                  "return #t, io.close(f)"),
              "3|true");
    EXPECT_EQ(run("return io.open('missing.txt')"), "nil|missing.txt: No such file or directory|2");
    EXPECT_NE(run("for l in io.lines('missing.txt') do end").find("missing.txt: No such file or directory"),
              std::string::npos);
    EXPECT_NE(run("io.lines()").find("bad argument #1 to 'lines'"), std::string::npos);
}

TEST_F(NetFilesTest, WritingGoesToDisk) {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char dir[] = "/tmp/brnnetXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/save.txt";
    // The script closes the file before the C++ side reads it, so buffered text has reached the
    // disk.
    EXPECT_EQ(run("local f = io.open('" + path +
                  "', 'w') local same = f:write('a', 'b', 3) == f "
                  "return same, f:close()"),
              "true|true");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "ab3");
    EXPECT_NE(run("io.open('x', 'rw')").find("invalid mode"), std::string::npos);
    // rmdir removes empty directories only, so the file goes first.
    std::remove(path.c_str());
    rmdir(dir);
}

TEST(NetFilesOptIn, StandardFilesWithoutTheMode) {
    // With the mode already on, the first half would prove nothing.
    ASSERT_FALSE(loadFilesFromNet);
    TBrennacGame game;
    InitLua(&game, wxString("/settings/"), wxString(), wxString());
    InitPlayerCommands();
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "open");
    lua_pushstring(L, "/dev/null");
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK);
    // FILE* is the type name of the standard library's own handles, so a match means io.open was
    // not replaced.
    EXPECT_NE(luaL_testudata(L, -1, "FILE*"), nullptr);
    lua_settop(L, 0);
    CloseLua();
    // Asked for, the mode says so in the log.
    CapturedLog log;
    loadFilesFromNet = true;
    InitLua(&game, wxString("/settings/"), wxString(), wxString());
    InitPlayerCommands();
    // The mode is taken up while the state is being set up, so the flag can go back at once and
    // does not reach later tests.
    loadFilesFromNet = false;
    EXPECT_TRUE(log.Contains("Network-files mode: scripts read their files through the debugger connection"))
        << log.Text();
    CloseLua();
}

}  // namespace
