#include "player/devtools/debuggerLua.h"

#include <lua.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

#include "base/clock.h"
#include "base/debuglink.h"
#include "base/wxlog.h"
#include "base/wxthread.h"
#include "data/brnobjref.h"
#include "data/schema/objectpath.h"
#include "graphics/graphics.h"
#include "player/devtools/debugger.h"
#include "player/devtools/profiler.h"
#include "player/devtools/scriptErrors.h"
#include "script/brnLua.h"
#include "script/luadebug.h"

std::vector<DebugBreakpoint> debugBreakpoints;
HashMap<int, std::vector<int>> debugBreakpointsHash(128);
std::string currentSource;
int debugCurLine = -1;
bool debugStep = false, debugStepOver = false, debugStepReturn = false;
int debugStepDepth = -1, debugStepLine = -1;
const char* currentCaller = "";
int lastNetCheck = 0;
bool profile = false, profileAreas = false, remoteConsole = false;

namespace {

enum eHookMode { eHookNone, eHookDebug, eHookPrint };
eHookMode g_hookMode = eHookNone;
bool g_inPause = false;  // a pause loop runs: no second one, no poll
TRemoteConsoleTarget* g_console = nullptr;
std::deque<std::string> g_pendingConsole;  // "CONS" taken inside a script
constexpr size_t kMaxPendingConsole = 4096;
int g_traceIndent = 0;

template <typename... A>
void dbgLog(int level, const wchar_t* format, const A&... args) {
    BRN_LOG(level, format, args...);
}

[[noreturn]] void exitNow() { DebuggerExit(0); }

// Splits at ';' as the engine's tokenizer does: a ';' at the very end gives
// no empty last token, two in a row give an empty one.
std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t semi = text.find(';', start);
        if (semi == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, semi - start));
        start = semi + 1;
    }
    return out;
}

// A decimal int (optional '-'), nothing else.
bool strictInt(const std::string& text, int& value) {
    if (text.empty() || text.size() > 11)
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end || errno || v < INT_MIN || v > INT_MAX || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    value = static_cast<int>(v);
    return true;
}

void rebuildBreakpointHash() {
    debugBreakpointsHash.clear();
    for (size_t i = 0; i < debugBreakpoints.size(); ++i)
        debugBreakpointsHash[debugBreakpoints[i].line].push_back(static_cast<int>(i));
}

void applyHook(lua_State* state) {
    if (!state)
        return;
    switch (g_hookMode) {
    case eHookDebug:
        // The call profiler looks at no line, and takes no count event
        // either: any line or count event makes Lua stop at every
        // instruction, which alone costs the profiled script about half its
        // time again. Its poll counts call and return events; a loop that
        // calls nothing is polled at the next frame.
        if (profile)
            lua_sethook(state, lua_debughookf, LUA_MASKCALL | LUA_MASKRET, 0);
        else
            lua_sethook(state, lua_debughookf, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
        break;
    case eHookPrint: lua_sethook(state, lua_debughookpr, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0); break;
    case eHookNone: lua_sethook(state, nullptr, 0, 0); break;
    }
}

int countLevels(lua_State* state) {
    lua_Debug ar;
    int n = 0;
    while (lua_getstack(state, n, &ar))
        ++n;
    return n;
}

void pauseHere(lua_State* state, lua_Debug* ar) { debugTCPLoop(state, ar, nullptr); }

// The value text of the value at `index` (absolute).
std::string valueText(lua_State* state, int index, bool expand) {
    switch (lua_type(state, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(state, index) ? "1" : "0";
    case LUA_TLIGHTUSERDATA: return "luserdata";
    case LUA_TNUMBER: {
        char buf[512];
        std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(lua_tonumber(state, index)));
        return buf;
    }
    case LUA_TSTRING:
        // Up to the first zero byte, through the engine's own text.
        return wxString(lua_tostring(state, index)).mb_str();
    case LUA_TTABLE: {
        if (!expand)
            return "{...}";
        std::string text = "{";
        if (!lua_checkstack(state, 4))
            return text + "}";
        bool first = true;
        lua_pushnil(state);
        while (lua_next(state, index)) {
            // Long tables are cut; the traversal still visits every entry.
            if (text.size() <= 99) {
                if (!first)
                    text += ',';
                first = false;
                const int key = lua_gettop(state) - 1;
                switch (lua_type(state, key)) {
                case LUA_TNUMBER: {
                    const double d = lua_tonumber(state, key);
                    if (d > -2147483649.0 && d < 2147483648.0) {
                        const int k = static_cast<int>(d);
                        if (k != 0)
                            text += std::to_string(k) + "=";
                    } else {
                        text += "<key>=";
                    }
                    break;
                }
                case LUA_TSTRING:
                    text += lua_tostring(state, key);
                    text += '=';
                    break;
                default: text += "<key>="; break;
                }
                text += valueText(state, lua_gettop(state), false);
            }
            lua_pop(state, 1);
        }
        return text + "}";
    }
    case LUA_TFUNCTION: return "function";
    case LUA_TUSERDATA: return "userdata";
    case LUA_TTHREAD: return "thread";
    default: return std::string();
    }
}

void sendSource(const std::string& payload) {
    TBrnObjRef object;
    std::string stored;
    if (!FindChunkSource(payload, object, stored)) {
        dbgLog(wxLOG_Info, L"The debugger asked for the script of %s, which does not exist.", payload.c_str());
        return;
    }
    debugger.Send(dbg::LSRC, LuaSourceFromStored(stored));
}

void evaluate(lua_State* state, const std::string& expression) {
    if (!lua_checkstack(state, 4))
        return;
    const std::string chunk = "return " + expression;
    if (luaL_loadstring(state, chunk.c_str()) == LUA_OK)
        lua_pcall(state, 0, 1, 0);
    const std::string value = valueText(state, lua_gettop(state), true);
    lua_pop(state, 1);
    debugger.Send(dbg::LVAL, DebugText(expression) + DebugText(value));
}

void handleConsole(const std::string& payload) {
    const std::vector<std::string> t = tokens(payload);
    const std::string word = t.empty() ? std::string() : t[0];
    int a = 0, b = 0;
    const bool hasA = t.size() > 1 && strictInt(t[1], a);
    const bool hasB = t.size() > 2 && strictInt(t[2], b);
    if (word == "Down") {
        if (!hasA || !hasB)
            return dbgLog(wxLOG_Warning, L"The debugger sent a malformed console message; it is dropped.");
        if (g_console)
            g_console->HandleKeyEvent(1, wxString(), a, static_cast<unsigned short>(b));
    } else if (word == "Char") {
        if (t.size() < 2)
            return dbgLog(wxLOG_Warning, L"The debugger sent a malformed console message; it is dropped.");
        if (g_console)
            g_console->HandleKeyEvent(1, wxString(t[1].c_str()), 0, 0);
    } else if (word == "Diag" || word == "Console") {
        if (!hasA)
            return dbgLog(wxLOG_Warning, L"The debugger sent a malformed console message; it is dropped.");
        if (word == "Diag") {
            if (g_console)
                g_console->SetDiagActive(a == 1);
        } else {
            if (g_console)
                g_console->SetActive(a == 1);
            remoteConsole = a == 1;
        }
    }
}

// Codes of the protocol that the front end may send; others are logged and dropped.
void dropUnknown(int code) {
    static const int known[] = {dbg::STRT, dbg::LSET, dbg::LDEL, dbg::LCON, dbg::LSTP, dbg::LSTO, dbg::LRET, dbg::LPAU,
                                dbg::LSRC, dbg::LVAL, dbg::CONS, dbg::EXIT, dbg::OPEN, dbg::READ, dbg::EXIS};
    for (int k : known)
        if (k == code)
            return;
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(code));
    dbgLog(wxLOG_Warning, L"The debugger sent an unknown message (code %s); it is dropped.", hex);
}

// One message of the running game; `inScript` keeps console lines for later.
void serveRunning(int code, std::string& payload, bool inScript) {
    if (code == dbg::CONS) {
        if (!inScript)
            handleConsole(payload);
        else if (g_pendingConsole.size() < kMaxPendingConsole)
            g_pendingConsole.push_back(std::move(payload));
        else
            dbgLog(wxLOG_Warning, L"Too many console messages from the debugger during one script; one is dropped.");
    } else if (code == dbg::EXIT) {
        exitNow();
    } else if (code == dbg::LDEL) {
        RemoveBreakpoints(payload);
    } else if (code == dbg::LSET) {
        AddBreakpoints(payload);
    } else if (code == dbg::LPAU) {
        debugStep = true;
    } else {
        dropUnknown(code);
    }
}

void poll(bool inScript) {
    if (!debugger.HasSocket() || g_inPause)
        return;
    wxCriticalSectionLocker lock(networkLock());
    if (!inScript)
        while (!g_pendingConsole.empty()) {
            const std::string line = std::move(g_pendingConsole.front());
            g_pendingConsole.pop_front();
            handleConsole(line);
        }
    std::string payload;
    for (int code = debugger.GetNextMessage(payload); code != -1; code = debugger.GetNextMessage(payload))
        serveRunning(code, payload, inScript);
}

// Hooks of the scripting core.
void errorStop(lua_State* state, lua_Debug* ar, const char* message) {
    if (profile || profileAreas || remoteConsole)
        return;
    debugTCPLoop(state, ar, message);
}
void beginScriptArea(int kind, const char* name) {
    debugger.BeginArea(static_cast<TCPDebuggerClient::ProfileArea>(kind), name ? name : "", -1);
}
void endScriptArea(int kind) { debugger.EndArea(static_cast<TCPDebuggerClient::ProfileArea>(kind), -1); }
void beginPictureArea(int kind, const std::string& name, int thread) {
    debugger.BeginArea(static_cast<TCPDebuggerClient::ProfileArea>(kind), name, thread);
}
void endPictureArea(int kind, int thread) {
    debugger.EndArea(static_cast<TCPDebuggerClient::ProfileArea>(kind), thread);
}
void stateCreated(lua_State* state) { applyHook(state); }
void stateClosing(lua_State*) {
    debugger.StopAllHooks();
    ProfileStateClosing();
}

}  // namespace

void SetRemoteConsoleTarget(TRemoteConsoleTarget* target) { g_console = target; }

void InstallDebuggerHooks() {
    TLuaDebugHooks& hooks = brnLuaDebugHooks();
    hooks.debugTCPLoop = errorStop;
    hooks.recordLuaException = RecordLuaException;
    hooks.beginArea = beginScriptArea;
    hooks.endArea = endScriptArea;
    hooks.profileClean = profileCleanNow;
    hooks.debugName = LuaDebugNameSet;
    hooks.stateCreated = stateCreated;
    hooks.stateClosing = stateClosing;
    g_graphicsDiagnostics.beginArea = beginPictureArea;
    g_graphicsDiagnostics.endArea = endPictureArea;
}

void LuaDebugNameSet(const char* name) { currentCaller = name ? name : ""; }

void AddBreakpoints(const std::string& payload) {
    const std::vector<std::string> t = tokens(payload);
    size_t dropped = 0, full = 0;
    for (size_t i = 0; i < t.size(); i += 2) {
        int line = 0;
        if (i + 1 < t.size() && !strictInt(t[i + 1], line)) {
            ++dropped;
            continue;
        }
        if (debugBreakpoints.size() >= kMaxBreakpoints) {
            ++full;
            continue;
        }
        debugBreakpoints.push_back(DebugBreakpoint{line, t[i]});
        debugBreakpointsHash[line].push_back(static_cast<int>(debugBreakpoints.size()) - 1);
    }
    if (dropped)
        dbgLog(wxLOG_Warning, L"The debugger sent %d breakpoints without a line number; they are ignored.",
               static_cast<int>(dropped));
    if (full)
        dbgLog(wxLOG_Warning, L"%d breakpoints are ignored: at most %d are kept.", static_cast<int>(full),
               static_cast<int>(kMaxBreakpoints));
}

void RemoveBreakpoints(const std::string& payload) {
    const std::vector<std::string> t = tokens(payload);
    if (t.empty())
        return;
    // Each pair takes the first remaining entry equal to it, in list order.
    std::map<std::pair<int, std::string>, std::deque<size_t>> where;
    for (size_t i = 0; i < debugBreakpoints.size(); ++i)
        where[{debugBreakpoints[i].line, debugBreakpoints[i].source}].push_back(i);
    std::vector<bool> removed(debugBreakpoints.size(), false);
    bool any = false;
    for (size_t i = 0; i < t.size(); i += 2) {
        int line = 0;
        if (i + 1 < t.size() && !strictInt(t[i + 1], line))
            continue;
        auto it = where.find({line, t[i]});
        if (it == where.end() || it->second.empty())
            continue;
        removed[it->second.front()] = true;
        it->second.pop_front();
        any = true;
    }
    if (!any)
        return;
    std::vector<DebugBreakpoint> kept;
    for (size_t i = 0; i < debugBreakpoints.size(); ++i)
        if (!removed[i])
            kept.push_back(std::move(debugBreakpoints[i]));
    debugBreakpoints.swap(kept);
    rebuildBreakpointHash();
}

void lua_debughookf(lua_State* state, lua_Debug* ar) {
    if (g_inPause)
        return;
    if (lastNetCheck >= 10000) {
        mainloopTCPLoopInScript();
        lastNetCheck = 0;
    } else {
        ++lastNetCheck;
    }
    const int event = ar->event;
    if (event == LUA_HOOKCALL || event == LUA_HOOKRET) {
        // The source serves breakpoints, which the call profiler leaves out.
        if (!profile || debugStep) {
            lua_getinfo(state, "S", ar);
            if (ar->what && std::strcmp(ar->what, "C") != 0)
                currentSource.assign(ar->source ? ar->source : "", ar->source ? ar->srclen : 0);
        }
        if (debugStep)
            pauseHere(state, ar);
        if (profile)
            ProfileAccountEvent(state, event == LUA_HOOKCALL);
        return;
    }
    if (event == LUA_HOOKTAILCALL) {
        if (profile)
            ProfileTailCall();
        return;
    }
    if (event != LUA_HOOKLINE || profile)
        return;
    debugCurLine = ar->currentline;
    if (debugStep) {
        pauseHere(state, ar);
    } else if (debugStepOver) {
        const int n = countLevels(state);
        if (n == debugStepDepth + 1) {
            if (debugCurLine != debugStepLine)
                pauseHere(state, ar);
        } else if (n <= debugStepDepth) {
            pauseHere(state, ar);
        }
    } else if (debugStepReturn) {
        if (countLevels(state) <= debugStepDepth)
            pauseHere(state, ar);
    } else if (!debugBreakpoints.empty()) {
        std::vector<int>* found = nullptr;
        if (!debugBreakpointsHash.get(debugCurLine, &found))
            return;
        // The pause may change the breakpoints: go over the indices as they were.
        const std::vector<int> indices = *found;
        for (int index : indices)
            if (static_cast<size_t>(index) < debugBreakpoints.size() &&
                debugBreakpoints[static_cast<size_t>(index)].source == currentSource)
                pauseHere(state, ar);
    }
}

void lua_debughookpr(lua_State* state, lua_Debug* ar) {
    const int event = ar->event;
    if (event == LUA_HOOKCALL || event == LUA_HOOKRET) {
        lua_getinfo(state, "lnS", ar);
        const bool luaFunction = ar->what && std::strcmp(ar->what, "C") != 0;
        int indent = countLevels(state) - 1 + (event == LUA_HOOKCALL && luaFunction ? 1 : 0);
        // Deeper stacks keep the last indentation.
        g_traceIndent = indent < 0 ? 0 : (indent > 31 ? 31 : indent);
        const std::string spaces(static_cast<size_t>(g_traceIndent), ' ');
        if (event == LUA_HOOKRET) {
            dbgLog(wxLOG_Info, L"%s }", spaces.c_str());
        } else {
            dbgLog(wxLOG_Info, L"%s%s %s %s %d %s", spaces.c_str(), "call ", ar->source ? ar->source : "",
                   ar->what ? ar->what : "", ar->currentline, ar->name ? ar->name : "");
            if (luaFunction)
                dbgLog(wxLOG_Info, L"%s{", spaces.c_str());
        }
    } else if (event == LUA_HOOKLINE) {
        dbgLog(wxLOG_Info, L"%s%d", std::string(static_cast<size_t>(g_traceIndent), ' ').c_str(), ar->currentline);
    }
}

wxString SerizalizeType(lua_State* state, int, bool expand) {
    return wxString(SerizalizeTypeUTF8(state, expand).c_str());
}

std::string SerizalizeTypeUTF8(lua_State* state, bool expand) {
    if (lua_gettop(state) == 0)
        return std::string();
    return valueText(state, lua_gettop(state), expand);
}

std::string BuildStackListing(lua_State* state, lua_Debug* ar, const char* error, int& levels) {
    std::string out = error ? DebugText(error) : "0;;";
    int i = 0;
    for (; lua_getstack(state, i, ar); ++i) {
        if (!lua_checkstack(state, 8))
            break;
        lua_getinfo(state, "lnSf", ar);
        const std::string source(ar->source ? ar->source : "", ar->source ? ar->srclen : 0);
        out += DebugText(source);
        out += ar->name ? DebugText(ar->name) : "0;;";
        out += DebugInt(ar->currentline);
        std::string block;
        for (int j = 1;; ++j) {
            const char* name = lua_getupvalue(state, -1, j);
            if (!name)
                break;
            block +=
                DebugText(name) + DebugInt(lua_type(state, -1)) + DebugText(valueText(state, lua_gettop(state), true));
            lua_pop(state, 1);
        }
        out += DebugText(block);
        block.clear();
        for (int j = 1;; ++j) {
            const char* name = lua_getlocal(state, ar, j);
            if (!name)
                break;
            block +=
                DebugText(name) + DebugInt(lua_type(state, -1)) + DebugText(valueText(state, lua_gettop(state), true));
            lua_pop(state, 1);
        }
        out += DebugText(block);
        lua_pop(state, 1);
    }
    levels = i;
    if (currentCaller && *currentCaller)
        out += DebugText(std::string("#") + currentCaller) + "0;;" + DebugInt(-1) + "0;;0;;";
    return out;
}

void debugTCPLoop(lua_State* state, lua_Debug* ar, const char* error) {
    if (!debugger.HasSocket() || g_inPause || !state)
        return;
    wxCriticalSectionLocker lock(networkLock());
    struct Guard {
        Guard() { g_inPause = true; }
        ~Guard() { g_inPause = false; }
    } guard;
    const int top = lua_gettop(state);
    int levels = 0;
    debugger.Send(dbg::LSTA, BuildStackListing(state, ar, error, levels));
    lua_settop(state, top);
    debugStep = debugStepOver = debugStepReturn = false;
    debugger.Send(dbg::LBRK);
    for (;;) {
        std::string payload;
        const int code = debugger.GetNextMessage(payload);
        if (code == dbg::EXIT)
            exitNow();
        if (code == dbg::LCON)
            return;
        if (code == dbg::LSTP) {
            debugStep = true;
            return;
        }
        if (code == dbg::LSTO) {
            debugStepDepth = levels - 1;
            debugStepLine = debugCurLine;
            debugStepOver = true;
            return;
        }
        if (code == dbg::LRET) {
            debugStepDepth = levels - 1;
            debugStepReturn = true;
            return;
        }
        if (code == dbg::LSET)
            AddBreakpoints(payload);
        else if (code == dbg::LDEL)
            RemoveBreakpoints(payload);
        else if (code == dbg::LSRC)
            sendSource(payload);
        else if (code == dbg::LVAL)
            evaluate(state, payload);
        else if (code != -1)
            dropUnknown(code);
        wxMilliSleep(10);
    }
}

void mainloopTCPLoop() { poll(false); }

void mainloopTCPLoopInScript() { poll(true); }

int TCPDebuggerClient::Activate() {
    if (!HasSocket())
        return -1;
    if (L)
        lua_settop(L, 0);
    // The frame profiler measures without a hook: nothing stops then.
    if (!profileAreas)
        Profile();
    Send(dbg::INIT);
    for (;;) {
        std::string payload;
        const int code = GetNextMessage(payload);
        if (code == dbg::LSET)
            AddBreakpoints(payload);
        else if (code == dbg::STRT)
            return code;
        wxMilliSleep(2);
    }
}

void TCPDebuggerClient::Profile() {
    if (L)
        lua_settop(L, 0);
    g_hookMode = eHookDebug;
    applyHook(L);
}

void TCPDebuggerClient::PrintPos() {
    if (L)
        lua_settop(L, 0);
    g_hookMode = eHookPrint;
    applyHook(L);
}

void TCPDebuggerClient::StopAllHooks() {
    if (L)
        lua_sethook(L, nullptr, 0, 0);
}
