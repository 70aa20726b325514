// A game with its Lua state, the debugger hooks installed, and the global
// debugger connected to a scripted front end on a free port.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "player/devtools/debugger.h"
#include "player/devtools/debuggerLua.h"
#include "player/devtools/profiler.h"
#include "player/devtools/scriptErrors.h"
#include "script/script_fixture.h"
#include "testutil/fakepeer.h"

namespace devtest {

using Message = std::pair<std::string, std::string>;

// One listed stack level of "LSTA".
struct StackFrame {
    std::string source, name;
    long long line = 0;
    struct Var {
        std::string name;
        long long type = 0;
        std::string value;
    };
    std::vector<Var> upvalues, locals;
};

struct StackListing {
    std::string error;
    std::vector<StackFrame> frames;
    bool ok = false;
};

// Reads name, type and value until the block ends. A failed read clears ok(), which ends the loop,
// so a damaged block can't keep it running.
inline std::vector<StackFrame::Var> parseVars(const std::string& block) {
    std::vector<StackFrame::Var> out;
    TDebugPayloadReader r(block);
    while (r.ok() && !r.AtEnd()) {
        StackFrame::Var v;
        v.name = r.Text();
        v.type = r.Int();
        v.value = r.Text();
        // A variable cut off in the middle is dropped; those read before it are kept.
        if (r.ok())
            out.push_back(v);
    }
    return out;
}

// The payload starts with the error text, followed by stack levels up to its end. There is no
// count of levels, so the end of the payload is what closes the list.
inline StackListing parseListing(const std::string& payload) {
    StackListing s;
    TDebugPayloadReader r(payload);
    s.error = r.Text();
    while (r.ok() && !r.AtEnd()) {
        StackFrame f;
        f.source = r.Text();
        f.name = r.Text();
        f.line = r.Int();
        // The variables come as one counted text inside the payload and are parsed by a reader of
        // their own. Semicolons within them therefore don't disturb the fields of the outer level.
        f.upvalues = parseVars(r.Text());
        f.locals = parseVars(r.Text());
        s.frames.push_back(f);
    }
    // This speaks for the outer fields alone: the readers inside parseVars keep their own state. A
    // level is stored even if its reading failed, so check ok before trusting the frames.
    s.ok = r.ok();
    return s;
}

inline std::string localValue(const StackFrame& f, const std::string& name) {
    for (const StackFrame::Var& v : f.locals)
        if (v.name == name)
            return v.value;
    return "<none>";
}

// The front end: answers each "LBRK" with the next scripted list of
// messages (sent in one packet); with nothing scripted it continues.
class DebuggerTest : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        // Replaces the normal end of the process, so that a lost connection shows as an abort with
        // a message instead of a quiet exit that might look like success.
        g_debuggerExitHandler = [](int status) {
            std::fprintf(stderr, "the debugger ended the process with status %d\n", status);
            std::abort();
        };
        InstallDebuggerHooks();
        resetState();
        scripttest::ScriptTest::SetUp();
        ASSERT_TRUE(debugger.Connect("127.0.0.1", peer.port()));
        // The front end has taken the connection before it sends anything.
        for (int i = 0; i < 15000 && peer.Connections() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(peer.Connections(), 1);
        debugger.Profile();
    }
    void TearDown() override {
        // Hooks go first, then the connection, and the base fixture is taken down last.
        debugger.StopAllHooks();
        debugger.Disconnect();
        resetState();
        scripttest::ScriptTest::TearDown();
    }
    // The debugger's state is global and outlives a test, so it is reset on both sides: before the
    // base SetUp and after disconnecting.
    static void resetState() {
        debugBreakpoints.clear();
        debugBreakpointsHash.clear();
        debugStep = debugStepOver = debugStepReturn = false;
        debugStepDepth = debugStepLine = -1;
        debugCurLine = -1;
        currentSource.clear();
        currentCaller = "";
        lastNetCheck = 0;
        profile = profileAreas = remoteConsole = false;
        SetRemoteConsoleTarget(nullptr);
    }

    // Queues one answer for one future "LBRK"; answers are used in the order of these calls. The
    // lock is shared with the peer's handler, which takes them out.
    void onBreak(std::vector<Message> messages) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_script.push_back(std::move(messages));
    }

    // Runs a chunk named `name` under the engine's error handler.
    bool runChunk(const std::string& text, const std::string& name = "main") {
        lua_getglobal(L, "debugfunc");
        // The handler is pushed before the chunk, and its index h is what lua_pcall needs. A
        // syntax error fails in luaL_loadbuffer and doesn't pass through the handler.
        const int h = lua_gettop(L);
        bool ok =
            luaL_loadbuffer(L, text.data(), text.size(), name.c_str()) == LUA_OK && lua_pcall(L, 0, 0, h) == LUA_OK;
        // Cutting the stack to h - 1 removes the handler and an error message if there is one, so
        // the stack is as before in both outcomes.
        lua_settop(L, h - 1);
        return ok;
    }

    std::vector<StackListing> listings() {
        std::vector<StackListing> out;
        for (const testutil::Frame& f : peer.Requests())
            if (f.code == "LSTA")
                out.push_back(parseListing(f.payload));
        return out;
    }

    std::mutex m_mutex;
    std::deque<std::vector<Message>> m_script;
    // Declared after the mutex and the queue on purpose to be kept so: members are destroyed in
    // reverse order, and the handler uses both.
    testutil::FakePeer peer{[this](testutil::FakePeer& p, const testutil::Frame& f) {
        if (f.code != "LBRK")
            return;
        std::vector<Message> next{{"LCON", ""}};
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (!m_script.empty()) {
                // A scripted list replaces the default "LCON" and isn't added to it.
                next = std::move(m_script.front());
                m_script.pop_front();
            }
        }
        std::string packet;
        for (const Message& m : next)
            packet += testutil::encodeFrame(m.first, m.second);
        // The lock is already released here, so a slow send can't hold up onBreak.
        p.SendRaw(packet);
    }};
};

}  // namespace devtest
