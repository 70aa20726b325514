// links: brn_player
// The debugger connection as a front end drives it: the fuzz bytes arrive on
// the player's socket as they are (frames of any code and length, payloads
// of any content), and the player's handlers take each message, in the
// running game (breakpoints, console lines, pause requests) or, with the
// first byte odd, stopped in a script (continue and step commands,
// breakpoints, script sources, expressions evaluated in a Lua state without
// io, os or package). The front end's side closes after the bytes; the
// player's one reconnection is answered with a continue.
#include <arpa/inet.h>
#include <lua.hpp>
#include <netinet/in.h>
#include <sanitizer/lsan_interface.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "player/devtools/debugger.h"
#include "player/devtools/debuggerLua.h"

namespace {

struct Ended {};

// The front end: answers every connection, the first of an input with its
// bytes, later ones with a lone "LCON"; then reads until the player closes.
class FrontEnd {
public:
    FrontEnd() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(m_listen, 8) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            std::abort();
        m_port = ntohs(a.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int Port() const { return m_port; }
    // The bytes of the next connection; Written() waits until they are sent.
    void Offer(std::string bytes) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bytes = std::move(bytes);
        m_offered = true;
        m_written = false;
    }
    void Written() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_written; });
    }

private:
    void serve() {
        for (;;) {
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string out;
            bool first = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                first = m_offered;
                m_offered = false;
                out = first ? m_bytes : std::string("LCON\0\0\0\0", 8);
            }
            for (size_t sent = 0; sent < out.size();) {
                const ssize_t k = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (k <= 0)
                    break;
                sent += size_t(k);
            }
            shutdown(fd, SHUT_WR);
            if (first) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_written = true;
                m_changed.notify_all();
            }
            char sink[4096];
            while (recv(fd, sink, sizeof sink, 0) > 0) {
            }
            close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_bytes;
    bool m_offered = false;
    bool m_written = false;
};

lua_State* sandbox() {
    lua_State* s = luaL_newstate();
    luaL_requiref(s, "_G", luaopen_base, 1);
    luaL_requiref(s, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(s, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(s, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_settop(s, 0);
    // Nothing a front end's expression names may reach outside the state.
    for (const char* name : {"dofile", "loadfile", "require", "collectgarbage"}) {
        lua_pushnil(s);
        lua_setglobal(s, name);
    }
    lua_pushinteger(s, 5);
    lua_setglobal(s, "total");
    return s;
}

FrontEnd* g_front = nullptr;
lua_State* g_state = nullptr;
// Set while the input's own thread runs it.
thread_local bool t_runningInput = false;

}  // namespace

// The pause loop waits 10 ms after each message it takes and after each
// look that found none, as a person's front end allows for. Here every byte
// of the front end is sent before the loop starts, so the waits only slowed
// the target to a few inputs a second: the input's thread does not sleep
// (the engine sleeps through nanosleep); every other thread sleeps as asked.
extern "C" int nanosleep(const struct timespec* want, struct timespec* rest) {
    if (t_runningInput)
        return 0;
    return static_cast<int>(syscall(SYS_nanosleep, want, rest));
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wxLog::SetLogLevel(-1);
    __lsan_disable();
    g_front = new FrontEnd();
    g_state = sandbox();
    auto* game = new TBrennacGame();
    InitObjectAccess(game);
    __lsan_enable();
    // The front end's "EXIT" and a connection gone for good end the input,
    // not the process.
    g_debuggerExitHandler = [](int) { throw Ended(); };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    t_runningInput = true;
    g_front->Offer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!debugger.Connect("127.0.0.1", g_front->Port()))
        std::abort();
    g_front->Written();
    try {
        if (data[0] & 1) {
            lua_Debug ar{};
            debugTCPLoop(g_state, &ar, (data[0] & 2) ? "attempt to index a nil value" : nullptr);
            if (lua_gettop(g_state) != 0)
                std::abort();
        } else {
            mainloopTCPLoop();
            mainloopTCPLoopInScript();
            mainloopTCPLoop();
        }
    } catch (const Ended&) {
    }
    debugger.Disconnect();
    lua_settop(g_state, 0);
    // What the input's expressions made goes now, not in a later input's
    // collection: an input whose allocations outlast it makes libFuzzer scan
    // the heap for leaks, and after a thousand such scans it stops looking.
    lua_gc(g_state, LUA_GCCOLLECT);
    // Each input starts from no breakpoints and no pending step.
    debugBreakpoints.clear();
    debugBreakpointsHash.clear();
    debugStep = debugStepOver = debugStepReturn = false;
    remoteConsole = false;
    t_runningInput = false;
    return 0;
}
