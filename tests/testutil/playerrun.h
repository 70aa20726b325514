#pragma once

// Runs the real player program the way the end-to-end tests drive it: a
// windowed run whose log and settings stay in a scratch folder.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testutil/fsutil.h"

namespace brntest {

// A script as the text of an XML attribute (quotes, markup and line ends kept).
inline std::string xmlText(const std::string& code) {
    std::string out;
    for (char c : code) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

// One link of a project element, and a list field holding one link.
inline std::string xmlLink(const char* field, int id, int table) {
    return std::string("<") + field + " parentLink=\"F\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/>";
}
inline std::string xmlLinks(const char* field, int id, int table) {
    return std::string("<") + field + "><Link parentLink=\"T\" id=\"" + std::to_string(id) + "\" tableId=\"" +
           std::to_string(table) + "\"/></" + field + ">";
}

// Lua for a controller.lua: `note(s)` keeps what the script saw, a line
// each, in seen.txt of the player's own folder (readSeen finds it).
inline const char* kLuaNote = "seen = {}\n"
                              "function note(s)\n"
                              "  seen[#seen + 1] = s\n"
                              "  local f = io.open(localAppDir .. 'seen.txt', 'w')\n"
                              "  f:write(table.concat(seen, '\\n') .. '\\n') f:close()\n"
                              "end\n";

// What kLuaNote's note wrote below the folder; empty when nothing.
inline std::string readSeen(const std::string& folder) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().filename() == "seen.txt")
            return readBytes(e.path().string());
    return "";
}

// A test game's controller.lua that runs steps[n] at its n-th frame:
// `note(s)` keeps what the script saw, a line each, in seen.txt of the
// player's folder, `click(x, y)` pushes a left click; `definitions` (more
// functions) come before the steps that fill the table.
inline std::string frameStepController(const std::string& definitions, const std::string& steps) {
    return "frames = 0\n"
           "seen = {}\n"
           "function note(s)\n"
           "  seen[#seen + 1] = s\n"
           "  local f = io.open('seen.txt', 'w')\n"
           "  f:write(table.concat(seen, '\\n') .. '\\n') f:close()\n"
           "end\n"
           "function click(x, y) createEvent(0, x, y) createEvent(1, x, y) end\n" +
           definitions + "steps = {}\n" + steps +
           "function loop()\n"
           "  frames = frames + 1\n"
           "  local s = steps[frames]\n"
           "  if s then s() end\n"
           "end\n"
           "registerEventHandler('mainLoop', 'loop')\n";
}

// Runs a shell command from `folder` with its output in <folder>/out.txt; its
// exit status, -1 when it did not exit. Leak checks stay off in the child, as
// for runPlayer.
inline int runIn(const std::string& folder, const std::string& command) {
    const int raw =
        std::system(("cd '" + folder + "' && ASAN_OPTIONS=detect_leaks=0 " + command + " >out.txt 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct PlayerOutcome {
    int status = -1;  // the exit status; -1 when the player did not exit
    std::string log, err;
};

// Runs `exe` with `args` from the folder `from` (the scratch folder when
// empty), with `env` set before it. The log goes to <scratch>/log.txt, the
// settings to <scratch>/sp, standard output and error to <scratch>/out.txt
// and <scratch>/err.txt.
inline PlayerOutcome runPlayer(const std::string& scratch, const std::string& args, const std::string& from = "",
                               const std::string& env = "", const std::string& exe = BRN_PLAYER_EXE) {
    // Under the sanitizers the child checks memory but not leaks: SDL_Quit
    // unloads Mesa's driver libraries, whose leaks then have no module name a
    // suppression could match. The suites check our leaks.
    const std::string command = "cd '" + (from.empty() ? scratch : from) + "' && ASAN_OPTIONS=detect_leaks=0 " + env +
                                " '" + exe + "' -w -lf '" + scratch + "/log.txt' -sp '" + scratch + "/sp' " + args +
                                " >'" + scratch + "/out.txt' 2>'" + scratch + "/err.txt'";
    const int raw = std::system(command.c_str());
    PlayerOutcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.log = readBytes(scratch + "/log.txt");
    r.err = readBytes(scratch + "/err.txt");
    return r;
}

}  // namespace brntest
