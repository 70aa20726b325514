// What the package and shipping tests share: running commands, the fenced
// blocks of a document, the validators of desktop entries and AppStream
// metadata, and a scratch folder in the build tree (the package's files are
// too big for a small /tmp).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"

namespace pkgtest {

namespace fs = std::filesystem;

inline std::string shq(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Ran {
    int status = -1;  // the exit status; -1 when the command did not exit
    std::string out;  // standard output and error
};

// Runs `command` through the shell; what it prints goes to a file in `scratch`.
inline Ran run(const std::string& scratch, const std::string& command) {
    const std::string out = scratch + "/command-" + std::to_string(getpid()) + ".txt";
    const int raw = std::system(("( " + command + " ) >" + shq(out) + " 2>&1").c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = brntest::readBytes(out);
    std::error_code ec;
    fs::remove(out, ec);
    return r;
}

// A scratch folder below the build tree: the package's files are too big for a small /tmp.
inline std::string buildScratchBase() {
    const std::string base = std::string(BRN_BUILD_DIR) + "/tests/package";
    std::error_code ec;
    fs::create_directories(base, ec);
    return base;
}
struct BuildScratch : brntest::TempDir {
    explicit BuildScratch(const std::string& name) : brntest::TempDir(name, buildScratchBase()) {}
};

// A game project of one scene, "Hall", with one character standing in it;
// `gameAttributes` go on its <Game> element.
inline std::string oneSceneProject(const std::string& gameAttributes, int width, int height) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game " +
           gameAttributes + "><GameWindowResolution x=\"" + std::to_string(width) + "\" y=\"" + std::to_string(height) +
           "\"/>" + brntest::xmlLink("GameFirstCharacter", 0, 0) + brntest::xmlLink("GameFirstScene", 0, 4) +
           "</Game>\n<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           brntest::xmlLink("CharacterStartScene", 0, 4) +
           "</Character></Characters>\n<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"/></Scenes>\n"
           "</BrennacAdventure>\n";
}

// The fenced blocks of a Markdown text, in order: their info string
// ("sh", ...), the heading of the section they stand in, and their text.
struct FencedBlock {
    std::string info, section, text;
};
inline std::vector<FencedBlock> fencedBlocks(const std::string& text) {
    std::vector<FencedBlock> out;
    std::istringstream in(text);
    std::string line, section;
    FencedBlock* open = nullptr;
    for (; std::getline(in, line);) {
        if (open) {
            if (line == "```")
                open = nullptr;
            else
                open->text += line + "\n";
        } else if (line.rfind("```", 0) == 0) {
            out.push_back(FencedBlock{line.substr(3), section, ""});
            open = &out.back();
        } else if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
        }
    }
    return out;
}

// desktop-file-validate and appstreamcli (Debian's desktop-file-utils and
// appstream) on the files; what they say when they find fault.
inline std::string desktopFileFaults(const std::string& scratch, const std::string& file) {
    const Ran r = run(scratch, "desktop-file-validate " + shq(file));
    return r.status == 0 && r.out.empty() ? std::string() : "desktop-file-validate: " + r.out;
}
inline std::string metainfoFaults(const std::string& scratch, const std::string& file) {
    const Ran r = run(scratch, "appstreamcli validate --no-net --no-color " + shq(file));
    return r.status == 0 ? std::string() : "appstreamcli: " + r.out;
}

// The value of `key` in a desktop entry's text ("" when it has none).
inline std::string desktopKey(const std::string& entry, const std::string& key) {
    std::istringstream in(entry);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

}  // namespace pkgtest
