// brn-ship-game: lays out a compiled game for players on Linux, as a folder
// that plays where it lies and installs into any prefix (~/.local,
// /usr/local, /opt/<game>, or a package of the game's own):
//
//   OUT/bin/CMD                        -> ../lib/CMD/CMD
//   OUT/lib/CMD/CMD                    the player (without debug information)
//   OUT/lib/CMD/game.brn, containers   the game, as it was built
//   OUT/lib/CMD/config.ini             "File = game.brn": the player starts the game beside it
//   OUT/share/applications/ID.desktop  the menu entry
//   OUT/share/icons/hicolor/.../ID.*   the game's icon (GameIconFile)
//   OUT/share/metainfo/ID.metainfo.xml what software centres show
//
// The name, the maker and the icon come from the game itself; the window
// shows the same icon, as the player sets GameIconFile as its icon.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <regex>
#include <string>
#include <vector>

#include "base/atomicfile.h"
#include "base/wxlog.h"
#include "base/wxstring.h"
#include "brnVersion.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/tfile.h"
#include "graphics/pictures/picturePNG.h"
#include "platform/os/osdirs.h"
#include "player/control/gameControl.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: brn-ship-game --id ID --summary TEXT [options] GAME OUT\n"
    "  GAME  a compiled game (its main container, made by brn-build-game)\n"
    "  OUT   the folder that receives the game laid out for players\n"
    "  --id ID             the game's id in reverse-DNS form, e.g. org.example.MyGame: it names\n"
    "                      the desktop entry, the icon and the AppStream metadata\n"
    "  --summary TEXT      one line that says what the game is\n"
    "  --description TEXT  a paragraph for software centres (default: the summary)\n"
    "  --name TEXT         the name in menus (default: the game's GameGameName)\n"
    "  --developer TEXT    who made it (default: the game's GameCompanyName)\n"
    "  --license SPDX      the game's licence, e.g. CC-BY-SA-4.0\n"
    "  --command NAME      the command that starts it (default: the id's last part, in lower case)\n"
    "  --password TEXT     the containers' password, when the game was built with one of its own\n"
    "                      (written to config.ini, for the player)\n"
    "  --player FILE       the player to ship (default: brennac-player beside this tool)\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "brn-ship-game: %s\n", why.c_str());
    return 1;
}

// `text` with each character that `table` names replaced by its escape.
std::string escaped(const std::string& text, std::initializer_list<std::pair<char, const char*>> table) {
    std::string out;
    for (char c : text) {
        const char* with = nullptr;
        for (const auto& [from, to] : table)
            with = c == from ? to : with;
        if (with)
            out += with;
        else
            out += c;
    }
    return out;
}

// Desktop entries escape line ends and backslashes in their values.
std::string desktopValue(const std::string& text) {
    return escaped(text, {{'\\', "\\\\"}, {'\n', "\\n"}, {'\t', "\\t"}, {'\r', "\\r"}});
}

std::string xmlText(const std::string& text) {
    return escaped(text, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}});
}

bool writeText(const fs::path& file, const std::string& text, std::string& error) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (!brnWriteFileAtomic(file.string(), text.data(), text.size(), &error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

// Copies `from` over `to` through a temporary file beside it; `strip` takes
// the debug information out of a program on the way, when binutils' strip is
// there (a plain copy otherwise).
bool copyFile(const fs::path& from, const fs::path& to, bool program, std::string& error) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    std::string temp;
    const int fd = brnCreateReplacement(to.string(), temp);
    if (fd < 0) {
        error = to.string() + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    bool copied = false;
    if (program) {
        const std::string out = "-o" + temp;
        const char* argv[] = {"strip", out.c_str(), from.c_str(), nullptr};
        pid_t pid = 0;
        int status = 0;
        copied = posix_spawnp(&pid, "strip", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 &&
                 waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!copied)
        copied = fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!copied || chmod(temp.c_str(), program ? 0755 : 0644) != 0) {
        error = "cannot copy " + from.string() + " to " + to.string() + (ec ? ": " + ec.message() : std::string());
        fs::remove(temp, ec);
        return false;
    }
    return brnRenameReplacement(temp, to.string(), &error);
}

// The default player: beside this tool when installed, in the build tree's
// src/player/ when run from there.
fs::path defaultPlayer() {
    const fs::path here = brnos::ExecutableDir();
    for (const fs::path& p : {here / "brennac-player", here / "../src/player/brennac-player"})
        if (fs::is_regular_file(p))
            return p.lexically_normal();
    return here / "brennac-player";
}

// The sizes the hicolor theme has folders for.
bool hicolorSize(int n) {
    for (int s : {16, 22, 24, 32, 48, 64, 96, 128, 256, 512})
        if (n == s)
            return true;
    return false;
}

struct Options {
    std::string id, summary, description, name, developer, license, command, password, player;
    bool passwordGiven = false;
};

// What is shipped of a game: its files, and its icon for the menus.
struct Game {
    std::vector<fs::path> files;  // the main container first
    std::string iconBytes;
    std::string iconFolder;  // below share/icons/hicolor: "scalable" or "<n>x<n>"
    std::string iconExt;     // ".svg" or ".png"
};

// Reads the game as the player does: its names, the containers it lists and
// the icon it names. Fills in the options' name and developer from it.
bool readGame(TGameControl& control, const fs::path& game, Options& o, Game& out, std::string& error) {
    wxString file(game.string());
    wxString password = o.passwordGiven ? wxString(o.password) : TContainerPasswords::GetGamePassword();
    if (!control.PreLoad(file, password, false)) {
        error = game.string() + " cannot be read as a game" +
                (o.passwordGiven ? "" : " (built with a password of its own? give it with --password)");
        return false;
    }
    if (!control.IsCompiledGame()) {
        error = game.string() + " is no compiled game: pack it with brn-build-game first";
        return false;
    }
    const TBrnObjRef data = control.GetGameObject();
    if (o.name.empty())
        o.name = data.GetStr(TTGame::GameGameName).ToStdString();
    if (o.developer.empty())
        o.developer = data.GetStr(TTGame::GameCompanyName).ToStdString();
    if (o.name.empty()) {
        error = "the game has no name (GameGameName): give one with --name";
        return false;
    }

    // The files: the main container and the ones it lists beside it.
    out.files = {game};
    std::vector<TCharHolder> names;
    data.GetStrings(TTGame::GameContainers, names);
    for (const TCharHolder& n : names) {
        const std::string name = wxString(n.c_str()).ToStdString();
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            error = "the game lists a container outside its folder: " + name;
            return false;
        }
        const fs::path beside = game.parent_path() / name;
        if (beside == game)
            continue;
        if (!fs::is_regular_file(beside)) {
            error = "the game lists the container " + name + ", which is not beside it";
            return false;
        }
        out.files.push_back(beside);
    }
    for (int field : {TTGame::GameGameComposedFiles, TTGame::GameSceneComposedFiles, TTGame::GameCharacterComposedFiles,
                      TTGame::GameInterfaceComposedFiles, TTGame::GameMovieComposedFiles})
        if (names.empty() && data.GetInt(field) > 0) {
            error = "the game spreads its files over numbered containers of the older kind; build it again with "
                    "brn-build-game, which lists its containers";
            return false;
        }

    // The icon the window shows is the one of the menus.
    const wxFileName iconPath = data.GetPath(TTGame::GameIconFile);
    const std::string iconName = iconPath.GetFullPath().ToStdString();
    if (iconName.empty()) {
        error = "the game names no icon (GameIconFile): its window and its menu entry show it; name an SVG, or a "
                "square PNG of 16 to 512 pixels, in the project";
        return false;
    }
    TFile icon;
    if (!TComposedFileManager::Open(icon, iconPath) || icon.GetFileLength() <= 0) {
        error = "the game's icon " + iconName + " is not among its files";
        return false;
    }
    out.iconBytes.assign(static_cast<size_t>(icon.GetFileLength()), '\0');
    if (!icon.Seek(0) || icon.ReadMem(out.iconBytes.data(), out.iconBytes.size()) != out.iconBytes.size()) {
        error = "the game's icon " + iconName + " cannot be read";
        return false;
    }
    out.iconExt = fs::path(iconName).extension().string();
    for (char& c : out.iconExt)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out.iconExt == ".svg") {
        out.iconFolder = "scalable";
        return true;
    }
    if (out.iconExt != ".png") {
        error = "the game's icon " + iconName + " is neither SVG nor PNG, which menus show";
        return false;
    }
    int w = 0, h = 0;
    TPicturePNG png;
    const bool header = icon.Seek(0) && png.ReadHeader(icon, &w, &h);
    png.CleanUp();
    if (!header) {
        error = "the game's icon " + iconName + " is no PNG picture";
        return false;
    }
    if (w != h || !hicolorSize(w)) {
        error = "the game's icon " + iconName + " is " + std::to_string(w) + "x" + std::to_string(h) +
                ": a PNG icon is square, of 16, 22, 24, 32, 48, 64, 96, 128, 256 or 512 pixels (or make it an SVG)";
        return false;
    }
    out.iconFolder = std::to_string(w) + "x" + std::to_string(w);
    return true;
}

std::string desktopEntry(const Options& o) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           desktopValue(o.name) +
           "\n"
           "Comment=" +
           desktopValue(o.summary) +
           "\n"
           "Exec=" +
           o.command +
           "\n"
           "Icon=" +
           o.id +
           "\n"
           "Terminal=false\n"
           "Categories=Game;AdventureGame;\n"
           // The window's class is the name of the program's file.
           "StartupWMClass=" +
           o.command + "\n";
}

std::string metainfo(const Options& o) {
    std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<component type=\"desktop-application\">\n"
                       "  <id>" +
                       xmlText(o.id) +
                       "</id>\n"
                       "  <metadata_license>FSFAP</metadata_license>\n";
    if (!o.license.empty())
        meta += "  <project_license>" + xmlText(o.license) + "</project_license>\n";
    meta += "  <name>" + xmlText(o.name) +
            "</name>\n"
            "  <summary>" +
            xmlText(o.summary) +
            "</summary>\n"
            "  <description>\n    <p>" +
            xmlText(o.description) +
            "</p>\n  </description>\n"
            "  <launchable type=\"desktop-id\">" +
            xmlText(o.id) + ".desktop</launchable>\n";
    if (!o.developer.empty())
        meta += "  <developer_name>" + xmlText(o.developer) + "</developer_name>\n";
    return meta + "  <provides>\n    <binary>" + o.command +
           "</binary>\n  </provides>\n"
           "  <content_rating type=\"oars-1.1\"/>\n"
           "</component>\n";
}

// Writes the folder: the game's files, the player and its settings, the
// command that starts it, and the desktop's parts.
bool writeFolder(const Options& o, const Game& game, const fs::path& player, const fs::path& out, std::string& error) {
    const fs::path lib = out / "lib" / o.command;
    for (const fs::path& f : game.files)
        if (!copyFile(f, lib / f.filename(), false, error))
            return false;
    if (!copyFile(player, lib / o.command, true, error))
        return false;
    std::string config = "File = " + game.files.front().filename().string() + "\n";
    if (o.passwordGiven)
        config += "Password = " + o.password + "\n";
    if (!writeText(lib / "config.ini", config, error))
        return false;
    // A link that the player follows back to its folder.
    std::error_code ec;
    const fs::path bin = out / "bin";
    fs::create_directories(bin, ec);
    const fs::path link = bin / o.command, tempLink = bin / ("." + o.command + ".new");
    fs::remove(tempLink, ec);
    fs::create_symlink(fs::path("../lib") / o.command / o.command, tempLink, ec);
    if (!ec)
        fs::rename(tempLink, link, ec);
    if (ec) {
        error = "cannot make " + link.string() + ": " + ec.message();
        return false;
    }
    const fs::path share = out / "share";
    return writeText(share / "applications" / (o.id + ".desktop"), desktopEntry(o), error) &&
           writeText(share / "icons/hicolor" / game.iconFolder / "apps" / (o.id + game.iconExt), game.iconBytes,
                     error) &&
           writeText(share / "metainfo" / (o.id + ".metainfo.xml"), metainfo(o), error);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    wxLog::loglevel = 1;
    // The options that take a value, and where it goes.
    const std::pair<const char*, std::string Options::*> valued[] = {{"--id", &Options::id},
                                                                     {"--summary", &Options::summary},
                                                                     {"--description", &Options::description},
                                                                     {"--name", &Options::name},
                                                                     {"--developer", &Options::developer},
                                                                     {"--license", &Options::license},
                                                                     {"--command", &Options::command},
                                                                     {"--password", &Options::password},
                                                                     {"--player", &Options::player}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("brn-ship-game %s\n", BRN_VERSION_STRING);
            return 0;
        }
        std::string Options::*into = nullptr;
        for (const auto& [name, member] : valued)
            into = arg == name ? member : into;
        if (into) {
            if (i + 1 >= argc) {
                fail(arg + " needs a value");
                return usage();
            }
            o.*into = argv[++i];
            o.passwordGiven = o.passwordGiven || arg == "--password";
        } else if (arg.size() > 1 && arg[0] == '-') {
            fail("unknown option " + arg);
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2 || o.id.empty() || o.summary.empty())
        return usage();

    // A desktop entry's name and an AppStream id: dot-separated parts of
    // letters, digits, '_' and '-', none starting with a digit.
    static const std::regex idForm("[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*){2,}");
    if (o.id.size() > 255 || !std::regex_match(o.id, idForm))
        return fail("--id " + o.id + " is no reverse-DNS id of three parts or more, like org.example.MyGame");
    if (o.command.empty()) {
        o.command = o.id.substr(o.id.rfind('.') + 1);
        for (char& c : o.command)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static const std::regex commandForm("[a-z0-9][a-z0-9._+-]*");
    if (o.command.size() > 64 || !std::regex_match(o.command, commandForm))
        return fail("--command " + o.command + " is no command name (lower-case letters, digits, '.', '_', '+', '-')");
    for (const std::string* text : {&o.summary, &o.description, &o.name, &o.developer, &o.license})
        if (text->find('\n') != std::string::npos || text->find('\r') != std::string::npos)
            return fail("the texts given are one line each");
    if (o.description.empty())
        o.description = o.summary;

    std::error_code ec;
    const fs::path game = fs::absolute(positional[0], ec);
    const fs::path out = fs::absolute(positional[1], ec);
    const fs::path player = o.player.empty() ? defaultPlayer() : fs::absolute(o.player, ec);
    if (!fs::is_regular_file(player))
        return fail("the player " + player.string() + " is missing (name it with --player)");
    if (!fs::is_regular_file(game))
        return fail(positional[0] + " is no file");

    // The game is read as the player reads it: its data, its containers.
    TBrennac::SetBrnPlayerMode(true);
    auto* control = new TGameControl(false);
    Game shipped;
    std::string error;
    const bool done = readGame(*control, game, o, shipped, error) && writeFolder(o, shipped, player, out, error);
    TBrennacGame* database = control->ReleaseGame();
    delete control;
    delete database;
    TComposedFileManager::ReleaseAll();
    if (!done)
        return fail(error);
    std::printf("shipped %s to %s\n  play it:    %s\n  install it: cp -r %s/. ~/.local/\n", o.name.c_str(),
                out.string().c_str(), (out / "bin" / o.command).string().c_str(), out.string().c_str());
    return 0;
}
