// The demo's scripted session as `make demo` (without a display) and ctest
// run it: the real player plays the compiled demo with its controller.lua
// ("-cl") three times into one settings folder ("-sp"), and the screenshots
// of those runs ("-ss") are probed at a few places for colours of the demo's
// own pictures.
//
//   1. the session up to the harbour master's dialog: the Quay, the dialog's
//      choices and the rope in its slot;
//   2. the whole session: the bookmark saved with S and loaded with L in the
//      same process, the Skipper back where he was saved;
//   3. a fresh player on the same folder presses L first and finds the state
//      that run 2 saved.
//
// Every run's log lies beside its screenshot. A failed check, a wait that ran
// out, a script error or a player that did not end normally fails the
// session with the controller's line or the player's reason.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"

namespace demo {

struct SessionOptions {
    std::string player;   // the brennac-player program
    std::string gameDir;  // holds the compiled game and its controller.lua
    std::string game = "game.brn";
    std::string out;    // the run's settings folder; logs and screenshots go there too
    int frames = 1200;  // the first frame bound of each player run (see playRunBounded)
};

struct SessionResult {
    bool ok = false;
    std::string failure;             // why it failed, naming the controller's line when it has one
    std::vector<std::string> lines;  // what the runs logged of the session, in order
    std::vector<std::string> shots;  // the screenshots written
};

// A screenshot's pixels, read once.
class Shot {
public:
    explicit Shot(const std::string& file) {
        TFile in;
        TPicturePNG png;
        if (!in.OpenRead(wxFileName(wxString(file))) || !png.ReadHeader(in, &m_w, &m_h))
            return;
        m_bmp.SetPremultiplied(false);
        m_bmp.SetImageSize(m_w, m_h);
        m_ok = m_bmp.InitMemory(true) && png.ReadData(in, m_bmp);
    }
    bool Ok() const { return m_ok; }
    // Pixels of the rectangle whose every channel lies within `tolerance` of
    // the colour 0xRRGGBB: Mesa's rasterisers differ in their last bits, and
    // pictures are smoothed at their edges.
    int Count(unsigned rgb, int x0, int y0, int x1, int y1, int tolerance = 30) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(m_h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(m_w, x1); ++x) {
                const unsigned p = m_bmp.GetPixel(wxPoint(x, y));  // red in the low byte
                const int got[3] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
                const int want[3] = {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(got[c] - want[c]) <= tolerance;
                n += near ? 1 : 0;
            }
        return n;
    }

private:
    TPictureMEM m_bmp;
    int m_w = 0, m_h = 0;
    bool m_ok = false;
};

// The demo's colours and places (demo/art/draw.lua, demo/game.xml).
constexpr unsigned kHatYellow = 0xffd21f, kRopeTan = 0xd9a441, kChoiceYellow = 0xffdf1f, kQuayStone = 0x8a8f96,
                   kBoatRed = 0xc4432f, kBarrelBrown = 0x8b4513;

inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text after `key` up to the end of its line, from the last line that has it.
inline std::string after(const std::string& log, const std::string& key) {
    const size_t at = log.rfind(key);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + key.size();
    return log.substr(from, log.find('\n', from) - from);
}

struct RunOutcome {
    int status = -1;
    std::string log, shot;
};

// One player run of the session, bounded by `frames`; `env` holds the
// controller's settings.
inline RunOutcome playRun(const SessionOptions& o, const std::string& name, const std::string& env, int frames) {
    RunOutcome r;
    const std::string logFile = o.out + "/" + name + ".log";
    r.shot = o.out + "/" + name + ".png";
    std::filesystem::remove(logFile);
    std::filesystem::remove(r.shot);
    // Under the sanitizers the player checks memory but not leaks: SDL_Quit
    // unloads Mesa's drivers, whose leaks then have no module to suppress by.
    const std::string command =
        "cd " + shellQuoted(o.gameDir) +
        " && ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy DEMO_LAST_FRAME=" + std::to_string(frames) + " " + env +
        " " + shellQuoted(o.player) + " -w -cl -lf " + shellQuoted(logFile) + " -sp " + shellQuoted(o.out) + " -fr " +
        std::to_string(frames) + " -ss " + shellQuoted(r.shot) + " " + shellQuoted(o.game) + " >" +
        shellQuoted(o.out + "/" + name + ".out") + " 2>&1";
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.log = readFile(logFile);
    return r;
}

// A run whose frames ended before its session did (the controller says so)
// is played again with four times the frames, twice at most: the count
// bounds the waits for the game's states, it does not stand in for their
// time (the voiced reply lasts as long as the audio thread takes to play it).
inline RunOutcome playRunBounded(const SessionOptions& o, const std::string& name, const std::string& env) {
    RunOutcome r;
    for (int frames = o.frames, attempt = 0; attempt < 3; frames *= 4, ++attempt) {
        r = playRun(o, name, env, frames);
        if (r.log.find("the run reached its last frame") == std::string::npos)
            break;
    }
    return r;
}

// Whether a run reached `expected` ("DEMO PASS" or "DEMO HOLD name"); else
// why not, as the session's failure.
inline bool runPassed(const RunOutcome& r, const std::string& name, const std::string& expected, SessionResult& res) {
    std::istringstream lines(r.log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("DEMO ");
        if (at != std::string::npos && line.find("DEMO SAVED") == std::string::npos)
            res.lines.push_back(name + ": " + line.substr(at + 5));
    }
    if (std::filesystem::exists(r.shot))
        res.shots.push_back(r.shot);
    std::string why;
    const std::string failed = after(r.log, "DEMO FAIL ");
    if (!failed.empty()) {
        why = failed;
    } else if (r.status != 0) {
        // The player's own reason: its last error line.
        std::string reason;
        std::istringstream in(r.log);
        for (std::string line; std::getline(in, line);)
            if (line.find("rror") != std::string::npos || line.find("not ") != std::string::npos)
                reason = line;
        why = "the player ended with status " + std::to_string(r.status) +
              (reason.empty() ? std::string(" and no reason in its log") : ": " + reason);
    } else if (r.log.find(expected) == std::string::npos) {
        // The session stopped: a script error outside a step names its line.
        std::string reason;
        std::istringstream in(r.log);
        for (std::string line; std::getline(in, line);)
            if (line.find("controller") != std::string::npos && reason.empty())
                reason = line;
        why = "the session never reached \"" + expected + "\"" + (reason.empty() ? std::string() : ": " + reason);
    } else if (!std::filesystem::exists(r.shot)) {
        why = "the screenshot " + r.shot + " was not written";
    } else {
        return true;
    }
    res.failure = name + ": " + why + " (log " + r.shot.substr(0, r.shot.size() - 4) + ".log)";
    return false;
}

// Probes of one screenshot: each a description, a count and the least it must be.
struct Probe {
    const char* what;
    int count, atLeast, atMost;
};
inline bool probesHold(const std::string& shot, const std::vector<Probe>& probes, SessionResult& res) {
    for (const Probe& p : probes) {
        if (p.count < p.atLeast || p.count > p.atMost) {
            res.failure = shot + ": " + p.what + " (" + std::to_string(p.count) + " pixels of its colour)";
            return false;
        }
    }
    return true;
}

// The places a record of the controller names: "x=300 y=436".
inline int field(const std::string& record, const std::string& key) {
    const size_t at = record.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(record.c_str() + at + key.size() + 1);
}

inline bool loadedShotHolds(const std::string& file, const std::string& saved, SessionResult& res) {
    const Shot shot(file);
    if (!shot.Ok()) {
        res.failure = file + ": cannot be read";
        return false;
    }
    const int x = field(saved, "x"), y = field(saved, "y");
    return probesHold(
        file,
        {
            {"the Harbour's boat is not on screen", shot.Count(kBoatRed, 470, 335, 570, 365), 1000, 1 << 30},
            {"the Skipper's hat is not where he was saved", shot.Count(kHatYellow, x - 16, y - 92, x + 16, y - 76), 80,
             1 << 30},
            {"the rope is not in its slot", shot.Count(kRopeTan, 520, 4, 568, 52), 150, 1 << 30},
            {"the barrel is still there", shot.Count(kBarrelBrown, 204, 356, 240, 404, 20), 0, 40},
        },
        res);
}

// Runs the whole session. `note` hears each line as it comes (may be empty).
inline SessionResult RunSession(const SessionOptions& o, const std::function<void(const std::string&)>& note = {}) {
    SessionResult res;
    std::error_code ec;
    // A fresh folder: no bookmark or settings of an earlier run.
    std::filesystem::remove_all(o.out, ec);
    std::filesystem::create_directories(o.out, ec);
    auto tell = [&](size_t from) {
        if (note)
            for (size_t i = from; i < res.lines.size(); ++i)
                note(res.lines[i]);
    };

    size_t seen = res.lines.size();
    const RunOutcome dialog = playRunBounded(o, "1-dialog", "DEMO_SESSION=full DEMO_HOLD=dialog");
    const bool dialogOk = runPassed(dialog, "1-dialog", "DEMO HOLD dialog", res);
    tell(seen);
    if (!dialogOk)
        return res;
    {
        const Shot shot(dialog.shot);
        if (!shot.Ok()) {
            res.failure = dialog.shot + ": cannot be read";
            return res;
        }
        if (!probesHold(
                dialog.shot,
                {
                    {"the Quay's stones are not on screen", shot.Count(kQuayStone, 100, 300, 240, 380), 6000, 1 << 30},
                    {"the dialog's choices are not on screen", shot.Count(kChoiceYellow, 24, 392, 616, 474), 60,
                     1 << 30},
                    {"the rope is not in its slot", shot.Count(kRopeTan, 520, 4, 568, 52), 150, 1 << 30},
                },
                res))
            return res;
    }

    seen = res.lines.size();
    const RunOutcome full = playRunBounded(o, "2-loaded", "DEMO_SESSION=full");
    const bool fullOk = runPassed(full, "2-loaded", "DEMO PASS", res);
    tell(seen);
    if (!fullOk)
        return res;
    const std::string saved = after(full.log, "DEMO SAVED ");
    if (saved.empty()) {
        res.failure = "2-loaded: the session saved no state";
        return res;
    }
    if (!loadedShotHolds(full.shot, saved, res))
        return res;

    seen = res.lines.size();
    const RunOutcome fresh =
        playRunBounded(o, "3-loaded-fresh", "DEMO_SESSION=resume DEMO_SAVED=" + shellQuoted(saved));
    const bool freshOk = runPassed(fresh, "3-loaded-fresh", "DEMO PASS", res);
    tell(seen);
    if (!freshOk || !loadedShotHolds(fresh.shot, saved, res))
        return res;
    res.ok = true;
    return res;
}

// Files in the settings folder that a write left behind unfinished.
inline std::vector<std::string> halfWritten(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".tmp") != std::string::npos)
            found.push_back(it->path().string());
    return found;
}

}  // namespace demo
