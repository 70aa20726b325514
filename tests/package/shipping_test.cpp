// Shipping a game as docs/shipping.md tells a game maker: its shell blocks
// run as written (the demo shipped into a folder, the folder installed into
// a home's ~/.local), the shipped folder plays the demo's scripted session
// from another directory, the installed copy starts its game with no
// arguments and its window shows the game's icon under the game's class;
// and the games that players could not use are refused, saying why.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo/demoSession.h"
#include "files/gamebuilder.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/pictureSVG.h"
#include "package/packageTestUtil.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

namespace fs = std::filesystem;
using pkgtest::shq;

// Runs the real shipping commands and the shipped game as child processes and judges them by exit
// status, printed text, files on disk and the X11 window they open. The ShippingDoc fixture
// collects the document's shell blocks in SetUp, and runSection executes those under one heading;
// "Ship the game" comes before "Install it", since both work in the same maker folder and scratch
// home. windowOf finds the running game's window for the icon check. The ShipGame tests leave the
// document aside: buildSmallGame packs a tiny project and ship runs the tool on it with chosen
// arguments.
const char* const kId = "org.brennac.Demo";
// One name in many places: the file in bin, the folder and player under lib, the menu entry's Exec
// and StartupWMClass, and the window's resource name.
const char* const kCommand = "brennac-demo";

// The document's blocks run from a folder whose build/ is this build, with
// HOME in the scratch folder.
class ShippingDoc : public ::testing::Test {
protected:
    void SetUp() override {
        // The maker folder has to exist before the build link can be made inside it. The third
        // folder stays empty, so a game started there gets no help from its working directory.
        fs::create_directories(where);
        fs::create_directories(home);
        fs::create_directories(elsewhere);
        fs::create_directory_symlink(BRN_BUILD_DIR, where + "/build");
        const std::vector<pkgtest::FencedBlock> blocks =
            pkgtest::fencedBlocks(brntest::readBytes(std::string(BRN_SOURCE_DIR) + "/docs/shipping.md"));
        for (const pkgtest::FencedBlock& b : blocks) {
            if (b.info != "sh")
                continue;
            // This block is not run. Its first line is kept as the path of the game relative to
            // the maker folder; without a line break, find gives npos and substr keeps the whole
            // text.
            if (b.section == "Play it")
                play = b.text.substr(0, b.text.find('\n'));
            else
                scripts.push_back(b);
        }
    }
    // Runs the blocks of a section as written.
    void runSection(const std::string& section) {
        // Stays false when no block has this heading, so a renamed section fails instead of
        // passing with nothing run. The fatal assertions here leave just this function, which is
        // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        bool found = false;
        for (const pkgtest::FencedBlock& b : scripts) {
            if (b.section != section)
                continue;
            found = true;
            brntest::writeBytes(dir / "step.sh", b.text);
            // With -e the shell stops at the first failing command; otherwise the status would be
            // that of the last command and an earlier failure could go unseen.
            const pkgtest::Ran r = pkgtest::run(
                dir.path(), "cd " + shq(where) + " && HOME=" + shq(home) + " sh -e " + shq(dir / "step.sh"));
            ASSERT_EQ(r.status, 0) << b.text << r.out;
            // Kept across sections so that a later assertion can print what the steps said.
            output += r.out;
        }
        ASSERT_TRUE(found) << "docs/shipping.md has no shell block under \"## " << section << "\"";
    }

    // Declared before the paths below because members are initialised in order and these are built
    // from it.
    pkgtest::BuildScratch dir{"shipping"};
    const std::string where = dir / "maker", home = dir / "home", elsewhere = dir / "elsewhere";
    std::vector<pkgtest::FencedBlock> scripts;
    std::string play, output;
};

TEST_F(ShippingDoc, TheShippedDemoPlaysItsSessionFromAnotherFolder) {
    ASSERT_NO_FATAL_FAILURE(runSection("Ship the game"));
    // The line is used as a file path below, so it must be one word.
    ASSERT_EQ(play.find(' '), std::string::npos) << "the game starts with no arguments: " << play;
    const fs::path shipped = fs::path(where) / play;
    // Two steps up from the command give the shipped folder: R/bin/brennac-demo, R/bin, R, and
    // from there R/lib/brennac-demo.
    const fs::path lib = shipped.parent_path().parent_path() / "lib" / kCommand;
    // The layout the document shows.
    ASSERT_TRUE(fs::is_symlink(shipped)) << shipped;
    // read_symlink returns the stored text without resolving it. A relative target keeps working
    // when the whole folder is copied elsewhere, as an install does.
    EXPECT_EQ(fs::read_symlink(shipped), fs::path("../lib") / kCommand / kCommand);
    EXPECT_TRUE(fs::is_regular_file(lib / kCommand));
    EXPECT_TRUE(fs::is_regular_file(lib / "game.brn"));
    // Compared whole, so an unexpected Password line would fail too; a game with its own password
    // gets one, as the PNG test below shows.
    EXPECT_EQ(brntest::readBytes(lib / "config.ini"), "File = game.brn\n");
    const fs::path share = shipped.parent_path().parent_path() / "share";
    const std::string desktop = share / "applications" / (std::string(kId) + ".desktop");
    // The fault helpers return their findings as text, and an empty string means none.
    EXPECT_EQ(pkgtest::desktopFileFaults(dir.path(), desktop), "");
    EXPECT_EQ(pkgtest::metainfoFaults(dir.path(), share / "metainfo" / (std::string(kId) + ".metainfo.xml")), "");
    const std::string entry = brntest::readBytes(desktop);
    EXPECT_EQ(pkgtest::desktopKey(entry, "Name"), "Brennac Demo");
    EXPECT_EQ(pkgtest::desktopKey(entry, "Exec"), kCommand);
    // A desktop uses this key to tie an open window to its menu entry, so it has to equal the
    // class name the window carries; the installed-game test checks the window's side.
    EXPECT_EQ(pkgtest::desktopKey(entry, "StartupWMClass"), kCommand);
    EXPECT_EQ(brntest::readBytes(share / "icons/hicolor/scalable/apps" / (std::string(kId) + ".svg")),
              brntest::readBytes(std::string(BRN_SOURCE_DIR) + "/demo/assets/pics/icon.svg"));
    // The shipped player carries no debug information.
    const pkgtest::Ran sections = pkgtest::run(dir.path(), "readelf -S -W " + shq(lib / kCommand));
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos);

    // The scripted session beside the shipped game, played through the
    // folder's command from a folder that has nothing of the game.
    fs::copy_file(std::string(BRN_SOURCE_DIR) + "/demo/controller.lua", lib / "controller.lua");
    // The player is the link in bin, not the file it points to, so the session also proves that
    // the game is found through the link.
    demo::SessionOptions o;
    o.player = shipped.string();
    o.gameDir = elsewhere;
    o.out = dir / "session";
    const demo::SessionResult r = demo::RunSession(o);
    EXPECT_TRUE(r.ok) << r.failure;
}

// The window of a process: found by the _NET_WM_PID that SDL sets.
struct WindowFacts {
    // Set once a window has both the right process id and an icon; until then the other fields
    // mean nothing.
    bool found = false;
    // The last two are the halves of the window's WM_CLASS property.
    std::string title, resName, resClass;
    std::vector<unsigned long> icon;  // _NET_WM_ICON: width, height, ARGB pixels
};

// Walks the tree depth first, adding each child before its own children. The starting window is
// not added, and a failed query ends just that branch.
void collectWindows(Display* display, Window at, std::vector<Window>& out) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &n))
        return;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(children[i]);
        collectWindows(display, children[i], out);
    }
    // The list belongs to the caller and is null for a window without children.
    if (children)
        XFree(children);
}

// Returns the items of a CARDINAL property, or an empty vector when it is missing or has another
// type or format, so callers need one check for all of these.
std::vector<unsigned long> cardinals(Display* display, Window w, const char* name) {
    std::vector<unsigned long> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length limit counts 32-bit units: 1 << 24 of them is 64 MiB, far above the 16386 items
    // of a 128x128 icon.
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1L << 24, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Format-32 items come as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // The count is in items, not bytes, so it can be added to the long pointer directly.
        out.assign(items, items + count);
    }
    // Outside the test above, so that a buffer returned with an unwanted format is freed as well.
    if (data)
        XFree(data);
    return out;
}

// Takes one snapshot over a connection of its own. No display, no matching window and no icon yet
// all come back as found == false, which lets the caller poll.
WindowFacts windowOf(pid_t pid) {
    WindowFacts facts;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return facts;
    std::vector<Window> windows;
    collectWindows(display, DefaultRootWindow(display), windows);
    for (Window w : windows) {
        const std::vector<unsigned long> owner = cardinals(display, w, "_NET_WM_PID");
        if (owner.size() != 1 || owner[0] != static_cast<unsigned long>(pid))
            continue;
        facts.icon = cardinals(display, w, "_NET_WM_ICON");
        // A window may exist before its icon is set; skipping it makes the caller ask again rather
        // than accept a half-made window.
        if (facts.icon.empty())
            continue;
        facts.found = true;
        char* name = nullptr;
        if (XFetchName(display, w, &name) && name) {
            facts.title = name;
            XFree(name);
        }
        // Both strings are allocated by Xlib and are freed one by one after copying.
        XClassHint hint{};
        if (XGetClassHint(display, w, &hint)) {
            facts.resName = hint.res_name ? hint.res_name : "";
            facts.resClass = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        break;
    }
    XCloseDisplay(display);
    return facts;
}

TEST_F(ShippingDoc, TheInstalledGameStartsWithNoArgumentsAndShowsItsIcon) {
    ASSERT_NO_FATAL_FAILURE(runSection("Ship the game"));
    ASSERT_NO_FATAL_FAILURE(runSection("Install it"));
    const std::string command = home + "/.local/bin/" + kCommand;
    ASSERT_TRUE(fs::exists(command)) << output;

    // Started as the menu entry starts it, from another folder, windowed for
    // the shared display; a frame bound far above need stops a forgotten one.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A failed child must leave by _exit: returning would run the rest of the test program a
        // second time. The codes follow the shell's habit, 126 for cannot run and 127 for not
        // found.
        if (chdir(elsewhere.c_str()) != 0)
            _exit(126);
        setenv("HOME", home.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // With these set, the game could keep its data outside the scratch home, and the log read
        // below from .local/state would not be there.
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            unsetenv(var);
        // The list of a variadic call must end in a null of pointer type, hence the cast.
        execl(command.c_str(), command.c_str(), "-w", "-fr", "100000", static_cast<char*>(nullptr));
        _exit(127);
    }
    WindowFacts facts;
    int status = 0;
    bool ended = false;
    // Waits up to 2400 * 50 ms, two minutes plus the time of the queries, and stops early when the
    // window is complete or the game has ended.
    for (int i = 0; i < 2400 && !facts.found && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        facts = windowOf(pid);
        // True once the child is reaped. After that its id may belong to another process, so it
        // must be neither signalled nor waited for again.
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        kill(pid, SIGTERM);
        // A minute to end in good order. A game that has to be killed is reaped too, but its
        // status is then no normal exit and the check below fails.
        for (int i = 0; i < 1200 && !ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended = waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    // Read after the process has ended, so that the messages of its shutdown are included.
    const std::string log = brntest::readBytes(home + "/.local/state/Brennac/Brennac Demo/messages.log");
    ASSERT_TRUE(facts.found) << "no window of the game with an icon\n" << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game did not end well on SIGTERM\n" << log;
    EXPECT_EQ(facts.title, "Brennac Demo");
    EXPECT_EQ(facts.resName, kCommand);
    EXPECT_NE(log.find("Window icon: pics/icon.svg (128x128)"), std::string::npos) << log;

    // The icon's pixels are the game's icon as the picture code draws it.
    TFile in;
    ASSERT_TRUE(in.OpenRead(wxFileName(wxString(std::string(BRN_SOURCE_DIR) + "/demo/assets/pics/icon.svg"))));
    TPictureSVG svg;
    int w = 0, h = 0;
    // The header comes first because it gives the size the picture memory needs before the pixels
    // are read.
    ASSERT_TRUE(svg.ReadHeader(in, &w, &h));
    TPictureMEM want;
    want.SetImageSize(w, h);
    ASSERT_TRUE(want.InitMemory(true));
    ASSERT_TRUE(svg.ReadData(in, want));
    // The size is tested before the first two items are read, then the total: for 128x128 that is
    // 2 + 16384 = 16386, which keeps every index in the loops in range.
    ASSERT_GE(facts.icon.size(), 2u);
    ASSERT_EQ(facts.icon[0], static_cast<unsigned long>(w));
    ASSERT_EQ(facts.icon[1], static_cast<unsigned long>(h));
    ASSERT_EQ(facts.icon.size(), 2u + size_t(w) * size_t(h));
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        unsigned char* at = want.GetLine(y);
        for (int x = 0; x < w; ++x) {
            unsigned char r, g, b, a = 0;
            // GetPixel also returns the position of the next pixel, so the pointer moves along the
            // row by itself.
            at = want.GetPixel(at, r, g, b, a);
            // Rows follow each other after the two size items: with w = 128, pixel (64, 90) is
            // item 2 + 11520 + 64 = 11586.
            const unsigned long argb = facts.icon[2 + size_t(y) * w + x];
            // The item holds alpha in the highest of its four bytes: 0xFFC4432F gives 255, 196, 67
            // and 47.
            const int ga = int(argb >> 24 & 0xFF), gr = int(argb >> 16 & 0xFF), gg = int(argb >> 8 & 0xFF),
                      gb = int(argb & 0xFF);
            // Where the icon is opaque its colours are the picture's; its
            // straight alpha is the picture's everywhere.
            const bool same =
                ga == a && (a != 255 || (std::abs(gr - r) <= 1 && std::abs(gg - g) <= 1 && std::abs(gb - b) <= 1));
            // Counted instead of asserted, so a wrong icon gives one number and not thousands of
            // messages. Colours may differ by one step; those of partly transparent pixels are not
            // compared.
            differing += same ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    // The red hull and the corner outside the rounded square.
    EXPECT_EQ(facts.icon[2 + 90 * w + 64] & 0xFFFFFFFFul, 0xFFC4432Ful);
    // Item 2 is pixel (0, 0), the first after width and height.
    EXPECT_EQ(facts.icon[2] >> 24, 0ul);
}

// A small compiled game with the icon, password and containers of a case.
struct SmallGame {
    // The tests fill this struct by position, so the order of the fields matters.
    std::string icon;          // GameIconFile ("" for none)
    // A width of 0 writes no PNG, which lets a case name an icon that does not exist.
    int iconW = 0, iconH = 0;  // a PNG of one colour at pics/icon.png
    // Games with this default get past the password check without --password; another value has to
    // be told to the tool.
    std::string password = "BROKT8QUENS3";
    // With 2, the build makes game.d01 and game.d02 beside game.brn.
    int containers = 0;
};
// Leaves the project, its assets and game.brn in the folder. Its assertions are fatal just within
// it, so callers check with ASSERT_NO_FATAL_FAILURE.
void buildSmallGame(const std::string& folder, const SmallGame& g) {
    fs::create_directories(folder + "/assets/pics");
    const unsigned char teal[4] = {0x20, 0x80, 0x80, 0xFF};
    if (g.iconW > 0) {
        ASSERT_TRUE(brntest::WritePng(folder + "/assets/pics/icon.png", g.iconW, g.iconH, teal));
    }
    brntest::writeBytes(
        folder + "/game.xml",
        pkgtest::oneSceneProject("GameGameName=\"Small\" GameCompanyName=\"Tests\"" +
                                     (g.icon.empty() ? std::string() : " GameIconFile=\"" + g.icon + "\""),
                                 320, 200));
    TGameBuildOptions options;
    options.project = wxFileName(wxString(folder + "/game.xml"));
    options.assetFolder = wxString(folder + "/assets");
    options.output = wxFileName(wxString(folder + "/game.brn"));
    options.password = wxString(g.password);
    options.dataContainers = g.containers;
    ASSERT_TRUE(brnBuildGame(options));
}

// The arguments go to the shell as they are: callers quote their own paths and put the game and
// the output folder last.
pkgtest::Ran ship(const std::string& scratch, const std::string& args) {
    return pkgtest::run(scratch, shq(BRN_SHIP_GAME) + " --player " + shq(BRN_PLAYER_EXE) + " " + args);
}

// A game whose icon is a PNG, with a password of its own and its files in two
// containers: the containers and the password go with it, and the icon into
// its size's folder.
TEST(ShipGame, ContainersPasswordAndAPngIconGoWithTheGame) {
    pkgtest::BuildScratch dir{"ship-png"};
    ASSERT_NO_FATAL_FAILURE(buildSmallGame(dir / "game", {"pics/icon.png", 64, 64, "Own7Secret", 2}));
    const pkgtest::Ran r = ship(dir.path(), "--id org.example.tests.Small --summary 'A hall' --password Own7Secret " +
                                                shq(dir / "game/game.brn") + " " + shq(dir / "out"));
    ASSERT_EQ(r.status, 0) << r.out;
    // No --command is given, so the name small is the tool's own choice.
    const std::string lib = dir / "out/lib/small";
    for (const char* f : {"game.brn", "game.d01", "game.d02", "small"})
        EXPECT_TRUE(fs::is_regular_file(lib + "/" + f)) << f;
    EXPECT_EQ(brntest::readBytes(lib + "/config.ini"), "File = game.brn\nPassword = Own7Secret\n");
    // The PNG is expected byte for byte, not encoded again.
    EXPECT_EQ(brntest::readBytes(dir / "out/share/icons/hicolor/64x64/apps/org.example.tests.Small.png"),
              brntest::readBytes(dir / "game/assets/pics/icon.png"));
    EXPECT_EQ(pkgtest::desktopFileFaults(dir.path(), dir / "out/share/applications/org.example.tests.Small.desktop"),
              "");
    EXPECT_EQ(pkgtest::metainfoFaults(dir.path(), dir / "out/share/metainfo/org.example.tests.Small.metainfo.xml"), "");
    // The shipped command opens the game with the password of its config.ini.
    brntest::TempDir run{"brn_ship_png"};
    const brntest::PlayerOutcome played =
        brntest::runPlayer(run.path(), "-fr 3", run.path(), "", dir / "out/bin/small");
    EXPECT_EQ(played.status, 0) << played.log << played.err;
    EXPECT_NE(played.log.find("Window icon: pics/icon.png (64x64)"), std::string::npos) << played.log;
}

struct Refusal {
    const char* what;
    SmallGame game;
    const char* args;  // before GAME OUT; GAME is the small game's game.brn unless `gameFile` names another
    // Must not be null, as its first character is read; "" stands for game.brn.
    const char* gameFile;
    // A part of the tool's output, not the whole of it.
    const char* said;
    // 1 for a game or value that is refused, 2 for a call that gets the usage text.
    int status;
};

TEST(ShipGame, RefusesWhatPlayersCouldNotUseAndWritesNothing) {
    const Refusal cases[] = {
        {"a game that names no icon",
         {"", 0, 0},
         "--id org.example.tests.Small --summary s",
         "",
         "the game names no icon (GameIconFile)",
         1},
        {"a PNG icon of no square size",
         {"pics/icon.png", 100, 60},
         "--id org.example.tests.Small --summary s",
         "",
         "is 100x60: a PNG icon is square",
         1},
        {"an icon the game lacks",
         {"pics/missing.svg", 0, 0},
         "--id org.example.tests.Small --summary s",
         "",
         "the game's icon pics/missing.svg is not among its files",
         1},
        {"an id of one part",
         {"pics/icon.png", 64, 64},
         "--id MyGame --summary s",
         "",
         "--id MyGame is no reverse-DNS id",
         1},
        {"a command with a path",
         {"pics/icon.png", 64, 64},
         "--id org.example.tests.Small --command ../x --summary s",
         "",
         "--command ../x is no command name",
         1},
        {"a project that is not compiled",
         {"pics/icon.png", 64, 64},
         "--id org.example.tests.Small --summary s",
         "game.xml",
         "is no compiled game: pack it with brn-build-game first",
         1},
        {"a password the tool is not told",
         {"pics/icon.png", 64, 64, "Own7Secret"},
         "--id org.example.tests.Small --summary s",
         "",
         "give it with --password",
         1},
        {"no summary", {"pics/icon.png", 64, 64}, "--id org.example.tests.Small", "", "usage: brn-ship-game", 2},
    };
    for (const Refusal& c : cases) {
        // A fresh folder for each case, so that no output of one can be taken for another's.
        pkgtest::BuildScratch dir{"ship-refused"};
        ASSERT_NO_FATAL_FAILURE(buildSmallGame(dir / "game", c.game)) << c.what;
        const std::string game = dir / ("game/" + std::string(*c.gameFile ? c.gameFile : "game.brn"));
        const pkgtest::Ran r = ship(dir.path(), std::string(c.args) + " " + shq(game) + " " + shq(dir / "out"));
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.what << "\n" << r.out;
        // Even the folder must be absent: the tool has to finish its checks before it writes
        // anything.
        EXPECT_FALSE(fs::exists(dir / "out")) << c.what;
    }
    // A container the game lists but lacks.
    pkgtest::BuildScratch dir{"ship-refused"};
    ASSERT_NO_FATAL_FAILURE(buildSmallGame(dir / "game", {"pics/icon.png", 64, 64, "BROKT8QUENS3", 2}));
    // Removed after the build, so game.brn still lists both containers.
    fs::remove(dir / "game/game.d02");
    const pkgtest::Ran r = ship(
        dir.path(), "--id org.example.tests.Small --summary s " + shq(dir / "game/game.brn") + " " + shq(dir / "out"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the game lists the container game.d02, which is not beside it"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
