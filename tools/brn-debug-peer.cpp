// brn-debug-peer: a debugger front end in a terminal. Waits for a player
// started with "-deb", then runs one command a line from a file or standard
// input and prints every message the player sends, decoded.
//
//   brn-debug-peer [--port N] [--any-address] [FILE]
//
// Commands (blank lines and lines starting with '#' are skipped):
//   break SRC LINE     add a breakpoint          delete SRC LINE   remove one
//   start              wait for the player's hello, then let it start
//   continue | step | over | out    wait until it is paused, then go on
//   eval EXPR          while paused: the value of a Lua expression
//   source OBJECT      while paused: the script text of an object
//   pause              stop at the next script line
//   type TEXT | key CODE MODS | console 0|1 | diag 0|1   drive the text console
//   wait CODE          wait for the next message with that code
//   exit               end the player
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/wxlog.h"
#include "player/devtools/debugger.h"
#include "toolCommandLine.h"

namespace {

constexpr int kWaitMs = 60000;

void printVars(const std::string& block, const char* kind) {
    std::string copy = block;
    TDebugPayloadReader r(copy);
    while (r.ok() && !r.AtEnd()) {
        const std::string name = r.Text();
        const long long type = r.Int();
        const std::string value = r.Text();
        if (r.ok())
            std::printf("      %s %s (type %lld) = %s\n", kind, name.c_str(), type, value.c_str());
    }
}

void printStack(const std::string& payload) {
    TDebugPayloadReader r(payload);
    const std::string error = r.Text();
    std::printf("LSTA error=\"%s\"\n", error.c_str());
    for (int level = 0; r.ok() && !r.AtEnd(); ++level) {
        const std::string source = r.Text();
        const std::string name = r.Text();
        const long long line = r.Int();
        const std::string upvalues = r.Text();
        const std::string locals = r.Text();
        if (!r.ok())
            break;
        std::printf("  #%d %s:%lld %s\n", level, source.c_str(), line, name.c_str());
        printVars(upvalues, "upvalue");
        printVars(locals, "local");
    }
    if (!r.ok())
        std::printf("  (malformed listing)\n");
}

void printCallList(TDebugPayloadReader& r, int depth) {
    const long long n = r.Int();
    for (long long i = 0; i < n && r.ok() && depth < 200; ++i) {
        const double total = r.Double(), self = r.Double();
        const std::string name = r.Text();
        std::printf("%*s%s total=%.0f self=%.0f\n", 2 + 2 * depth, "", name.c_str(), total, self);
        printCallList(r, depth + 1);
    }
}

void printAreas(TDebugPayloadReader& r, int depth) {
    const long long n = r.Int();
    for (long long i = 0; i < n && r.ok() && depth < 200; ++i) {
        const long long kind = r.Int();
        const double duration = r.Double(), offset = r.Double();
        const std::string name = r.Text();
        std::printf("%*sarea kind=%lld duration=%.0f start=%.0f \"%s\"\n", 2 + 2 * depth, "", kind, duration, offset,
                    name.c_str());
        printAreas(r, depth + 1);
    }
}

void printMessage(int code, const std::string& payload) {
    const std::string letters = DebugCodeText(code);
    if (code == dbg::LSTA) {
        printStack(payload);
    } else if (code == dbg::LVAL) {
        TDebugPayloadReader r(payload);
        const std::string expression = r.Text();
        const std::string value = r.Text();
        std::printf("LVAL %s = %s\n", expression.c_str(), value.c_str());
    } else if (code == dbg::LSRC || code == dbg::LOGM) {
        std::printf("%s %s\n", letters.c_str(), payload.c_str());
    } else if (code == dbg::PFLU) {
        std::printf("PFLU\n");
        TDebugPayloadReader r(payload);
        printCallList(r, 0);
    } else if (code == dbg::PFFR) {
        TDebugPayloadReader r(payload);
        std::printf("PFFR total=%.0f\n", r.Double());
        printAreas(r, 0);
        const long long threads = r.Int();
        for (long long i = 0; i < threads && r.ok(); ++i) {
            const long long kind = r.Int(), thread = r.Int();
            const double duration = r.Double(), offset = r.Double();
            const std::string name = r.Text();
            std::printf("  thread %lld kind=%lld duration=%.0f start=%.0f \"%s\"\n", thread, kind, duration, offset,
                        name.c_str());
        }
    } else {
        std::printf("%s (%zu bytes)\n", letters.c_str(), payload.size());
    }
    std::fflush(stdout);
}

class Peer {
public:
    explicit Peer(TCPDebuggerServer& server) : m_server(server) {}

    // The player asks whether a game file is there ("%d;%s;", a path
    // relative to the game's folder) while it is connected: answered from
    // the working directory, as the front end's file service does; a path
    // that climbs out of it is not there.
    void answerExists(const std::string& payload) {
        const size_t first = payload.find(';');
        const size_t last = payload.rfind(';');
        const std::string path =
            first != std::string::npos && last > first ? payload.substr(first + 1, last - first - 1) : std::string();
        bool there = !path.empty() && path[0] != '/' && path.find("..") == std::string::npos;
        std::error_code error;
        there = there && std::filesystem::is_regular_file(path, error);
        m_server.Send(dbg::EXIS, there ? std::string("1") : std::string());
        // The usual reason breakpoints never fire: started elsewhere, the
        // peer tells the player that its controller.lua is not there.
        if (!there && !path.empty() && m_missing.insert(path).second)
            std::fprintf(stderr,
                         "brn-debug-peer: the player asked for %s, which is not in %s: the peer answers for the "
                         "game's files from the folder it runs in, so start it in the game's folder\n",
                         path.c_str(), std::filesystem::current_path(error).string().c_str());
    }

    // Takes and prints messages until one with `code` came (-1: any), or the
    // time is up, or the player went.
    bool waitFor(int code, std::string* payload = nullptr, int ms = kWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (!m_server.IsConnected()) {
                if (m_everConnected)
                    return false;
                m_server.Update();
                m_everConnected = m_server.IsConnected();
                continue;
            }
            std::string got;
            const int c = m_server.GetNextMessage(got);
            if (c == -1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            printMessage(c, got);
            if (c == dbg::EXIS) {
                answerExists(got);
                continue;
            }
            if (c == dbg::INIT)
                m_hello = true;
            if (c == dbg::LBRK)
                m_paused = true;
            if (c == code || code == -1) {
                if (payload)
                    *payload = got;
                return true;
            }
        }
        return false;
    }

    bool run(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (command.empty() || command[0] == '#')
            return true;
        if (!m_everConnected && !waitConnected())
            return fail("no player connected");
        if (command == "break" || command == "delete") {
            std::istringstream args(rest);
            std::string source, number;
            args >> source >> number;
            if (source.empty() || number.empty())
                return fail("usage: " + command + " SRC LINE");
            m_server.Send(command == "break" ? dbg::LSET : dbg::LDEL, source + ";" + number + ";");
            return true;
        }
        if (command == "start") {
            if (!m_hello && !waitFor(dbg::INIT))
                return fail("the player did not say hello");
            m_server.Send(dbg::STRT);
            return true;
        }
        if (command == "continue" || command == "step" || command == "over" || command == "out") {
            if (!waitPaused())
                return failNotPaused();
            m_paused = false;
            m_server.Send(command == "continue" ? dbg::LCON
                          : command == "step"   ? dbg::LSTP
                          : command == "over"   ? dbg::LSTO
                                                : dbg::LRET);
            return true;
        }
        if (command == "eval" || command == "source") {
            if (!waitPaused())
                return failNotPaused();
            const int code = command == "eval" ? dbg::LVAL : dbg::LSRC;
            m_server.Send(code, rest);
            // An object that does not exist gets no answer.
            if (!waitFor(code, nullptr, command == "eval" ? kWaitMs : 2000) && command == "eval")
                return fail("no value came");
            return true;
        }
        if (command == "pause") {
            m_server.Send(dbg::LPAU);
            return true;
        }
        if (command == "type" || command == "key" || command == "console" || command == "diag") {
            std::string payload;
            if (command == "type") {
                payload = "Char;" + rest + ";";
            } else if (command == "key") {
                std::istringstream args(rest);
                std::string code, mods;
                args >> code >> mods;
                payload = "Down;" + code + ";" + (mods.empty() ? "0" : mods) + ";";
            } else {
                payload = std::string(command == "console" ? "Console;" : "Diag;") + rest + ";";
            }
            m_server.Send(dbg::CONS, payload);
            return true;
        }
        if (command == "wait") {
            if (rest.size() != 4)
                return fail("usage: wait CODE");
            const char letters[5] = {rest[0], rest[1], rest[2], rest[3], 0};
            if (!waitFor(DebugCode(letters)))
                return fail("no " + rest + " came");
            return true;
        }
        if (command == "exit") {
            m_server.Send(dbg::EXIT);
            return true;
        }
        return fail("unknown command: " + command);
    }

    // After the last command: everything until the player goes.
    void drain() {
        while (m_server.IsConnected() && waitFor(-1, nullptr, kWaitMs)) {
        }
    }

private:
    bool waitConnected() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!m_server.IsConnected() && std::chrono::steady_clock::now() < end)
            m_server.Update();
        m_everConnected = m_server.IsConnected();
        if (m_everConnected)
            std::printf("connected: %s\n", m_server.GetClientIP().c_str());
        return m_everConnected;
    }
    bool waitPaused() { return m_paused || waitFor(dbg::LBRK); }
    bool failNotPaused() {
        return fail(m_missing.empty() ? "the player did not pause"
                                      : "the player did not pause (it asked for files this folder lacks, see above)");
    }
    bool fail(const std::string& why) {
        std::fprintf(stderr, "brn-debug-peer: %s\n", why.c_str());
        return false;
    }

    TCPDebuggerServer& m_server;
    bool m_everConnected = false;
    bool m_hello = false;
    bool m_paused = false;
    std::set<std::string> m_missing;  // files answered as not there
};

const char* const kUsage = "usage: brn-debug-peer [--port N] [--any-address] [FILE]\n"
                           "  a script debugger in a terminal: listens on 127.0.0.1:40001 (--port N another port,\n"
                           "  --any-address every address), runs the commands of FILE (else standard input) one a\n"
                           "  line and prints what the player sends\n"
                           "  --help, --version   this text; the version\n";

}  // namespace

int main(int argc, char** argv) {
    TToolCommandLine args("brn-debug-peer", kUsage);
    const int done = args.Read(argc, argv, {{"port", true}, {"any-address", false}});
    if (done >= 0)
        return done;
    long port = 40001;
    if (!args.Number("port", 1, 65535, 40001, port))
        return 2;
    const bool any = args.Has("any-address");
    if (args.Operands().size() > 1)
        return args.UsageError("one command file at the most");
    const char* file = args.Operands().empty() ? nullptr : args.Operands()[0].c_str();
    // Our own messages are not the player's: only errors.
    wxLog::SetLogLevel(wxLOG_Error);
    TCPDebuggerServer server;
    // The protocol hands the peer the player's scripts: loopback only unless asked.
    if (!server.Bind(any ? "0.0.0.0" : "127.0.0.1", static_cast<int>(port)))
        return 1;
    std::ifstream commands;
    if (file) {
        commands.open(file);
        if (!commands) {
            std::fprintf(stderr, "brn-debug-peer: cannot read %s\n", file);
            return 1;
        }
    }
    std::istream& in = file ? static_cast<std::istream&>(commands) : std::cin;
    Peer peer(server);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!peer.run(line))
            return 1;
    }
    peer.drain();
    return 0;
}
