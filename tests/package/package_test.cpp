// The Debian package of this build as a player's machine gets it. CPack
// makes it (the `make package` rules, on this build's programs), dpkg-deb
// unpacks it into a scratch root, and apt resolves what it depends on against
// Debian 12's package lists for a machine with nothing installed (apt-get -s
// on an empty dpkg status: what `apt install ./brennac_*.deb` would install on
// a fresh machine, without its recommendations). The unpacked player plays
// the demo's scripted session from the unpacked files, every shared library
// it loads meanwhile belongs to a package of that resolution, and it finds
// its own data relative to where it lies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/sanitizer.h"
#include "demo/demoSession.h"
#include "package/packageTestUtil.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

namespace fs = std::filesystem;
using pkgtest::shq;

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        if (!part.empty())
            out.push_back(part);
    return out;
}

// The package names of a Depends field: "a (>= 1), b | c" gives a, b, c.
std::set<std::string> dependsNames(const std::string& field) {
    std::set<std::string> names;
    static const std::regex name("(^|[,|])\\s*([a-z0-9][a-z0-9.+-]*)");
    for (auto it = std::sregex_iterator(field.begin(), field.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[2]);
    return names;
}

// The packages that own each file, by dpkg's database (a file of a merged
// /usr may be known under /lib or /usr/lib).
std::map<std::string, std::set<std::string>> owners(const std::string& scratch, const std::set<std::string>& files) {
    std::map<std::string, std::string> asked;  // the name dpkg is asked about -> the file
    for (const std::string& f : files) {
        asked[f] = f;
        if (f.rfind("/lib", 0) == 0)
            asked["/usr" + f] = f;
        else if (f.rfind("/usr/lib", 0) == 0)
            asked[f.substr(4)] = f;
        std::error_code ec;
        const fs::path real = fs::canonical(f, ec);
        if (!ec)
            asked[real.string()] = f;
    }
    std::string command = "dpkg-query -S";
    for (const auto& [name, file] : asked)
        command += " " + shq(name);
    const pkgtest::Ran r = pkgtest::run(scratch, command);
    std::map<std::string, std::set<std::string>> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(": /");
        if (colon == std::string::npos || line.rfind("dpkg-query", 0) == 0)
            continue;
        const auto file = asked.find(line.substr(colon + 2));
        if (file == asked.end())
            continue;
        for (std::string pkg : split(line.substr(0, colon), ',')) {
            pkg.erase(0, pkg.find_first_not_of(' '));
            out[file->second].insert(pkg.substr(0, pkg.find(':')));
        }
    }
    return out;
}

class DebianPackage : public ::testing::Test {
protected:
    // One package for the whole suite: making it copies and strips every program.
    static void SetUpTestSuite() {
        s_dir = new pkgtest::BuildScratch("deb");
        const pkgtest::Ran made = pkgtest::run(
            s_dir->path(), shq(BRN_CPACK) + " -G DEB --config " +
                               shq(std::string(BRN_BUILD_DIR) + "/CPackConfig.cmake") + " -B " + shq(s_dir->path()));
        s_made = made.out;
        for (const auto& e : fs::directory_iterator(s_dir->path()))
            if (e.path().extension() == ".deb")
                s_deb = e.path().string();
        std::error_code ec;
        // What CPack staged is no longer needed.
        fs::remove_all(*s_dir / "_CPack_Packages", ec);
        if (s_deb.empty())
            return;
        s_root = *s_dir / "root";
        s_unpacked = pkgtest::run(s_dir->path(), "dpkg-deb -x " + shq(s_deb) + " " + shq(s_root)).status == 0;
        // A machine with nothing installed: every package the .deb needs is
        // one apt would install, with the package's own recommendations but
        // none of its dependencies' (so that what serves the player is named
        // by the package itself).
        brntest::writeBytes(*s_dir / "status", "");
        std::string recommended;
        for (const std::string& name : dependsNames(field("Recommends")))
            recommended += " " + name;
        const pkgtest::Ran apt = pkgtest::run(
            s_dir->path(), "apt-get -s -q --no-install-recommends -o Debug::NoLocking=1 -o Dir::State::status=" +
                               shq(*s_dir / "status") + " install " + shq(s_deb) + recommended);
        s_apt = apt.out;
        s_aptStatus = apt.status;
        std::istringstream in(apt.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Inst ", 0) == 0)
                s_fresh.insert(line.substr(5, line.find(' ', 5) - 5));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(s_deb.empty()) << "CPack made no package:\n" << s_made; }

    static std::string field(const std::string& name) {
        const pkgtest::Ran r = pkgtest::run(s_dir->path(), "dpkg-deb -f " + shq(s_deb) + " " + name);
        return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
    }
    static std::string installed(const std::string& path) { return s_root + "/usr/" + path; }

    static inline pkgtest::BuildScratch* s_dir = nullptr;
    static inline std::string s_made, s_deb, s_root, s_apt;
    static inline bool s_unpacked = false;
    static inline int s_aptStatus = -1;
    static inline std::set<std::string> s_fresh;
};

TEST_F(DebianPackage, NamesItselfAndDependsOnWhatItsProgramsLoad) {
    EXPECT_EQ(fs::path(s_deb).filename().string().rfind("brennac_" BRN_PROJECT_VERSION "_", 0), 0u) << s_deb;
    EXPECT_EQ(field("Package"), "brennac");
    EXPECT_EQ(field("Version"), BRN_PROJECT_VERSION);
    const std::string arch = pkgtest::run(s_dir->path(), "dpkg --print-architecture").out;
    EXPECT_EQ(field("Architecture"), arch.substr(0, arch.find('\n')));
    EXPECT_EQ(field("Section"), "games");
    const std::string depends = field("Depends");
    const std::set<std::string> names = dependsNames(depends);
    // What the programs link, found by dpkg-shlibdeps.
    for (const char* linked : {"libc6", "libsdl2-2.0-0", "liblua5.4-0", "libfreetype6"})
        EXPECT_TRUE(names.count(linked)) << linked << " in " << depends;
    // The fonts the player falls back on.
    EXPECT_TRUE(names.count("fonts-dejavu-core")) << depends;
    // Each library loaded on first use (videos, models, downloads, SVG), by
    // the package that holds it: the sonames the stubs load (build/lazy/).
    std::set<std::string> sonames;
    static const std::regex list("kLibraries\\[\\] = \\{([^}]*)\\}"), quoted("\"([^\"]+)\"");
    for (const auto& e : fs::directory_iterator(std::string(BRN_BUILD_DIR) + "/lazy")) {
        const std::string text = brntest::readBytes(e.path().string());
        std::smatch m;
        if (e.path().extension() != ".cpp" || !std::regex_search(text, m, list))
            continue;
        const std::string names = m[1];
        for (auto it = std::sregex_iterator(names.begin(), names.end(), quoted); it != std::sregex_iterator(); ++it)
            sonames.insert((*it)[1]);
    }
    // Where the loader finds each.
    const std::string cache = pkgtest::run(s_dir->path(), "/sbin/ldconfig -p").out;
    for (const std::string& soname : sonames) {
        const std::smatch at = [&] {
            std::smatch m;
            std::regex_search(cache, m,
                              std::regex("\t" + std::regex_replace(soname, std::regex("\\."), "\\.") +
                                         " \\([^)]*x86-64[^)]*\\) => (\\S+)"));
            return m;
        }();
        ASSERT_FALSE(at.empty()) << soname << " is not in the loader's cache";
        const std::string file = at[1];
        const auto of = owners(s_dir->path(), {file});
        ASSERT_TRUE(of.count(file)) << file << " belongs to no package";
        bool named = false;
        for (const std::string& pkg : of.at(file))
            named = named || names.count(pkg);
        EXPECT_TRUE(named) << soname << " (" << *of.at(file).begin() << ") is not in " << depends;
    }
    EXPECT_EQ(dependsNames(field("Recommends")), (std::set<std::string>{"xdg-utils", "libudev1"}));
}

TEST_F(DebianPackage, InstallsOnAMachineWithNothingInstalled) {
    EXPECT_EQ(s_aptStatus, 0) << s_apt;
    EXPECT_TRUE(s_fresh.count("brennac")) << s_apt;
    // Its dependencies resolve with Debian's own packages.
    for (const char* p : {"libsdl2-2.0-0", "libgl1-mesa-dri", "fonts-dejavu-core"})
        EXPECT_TRUE(s_fresh.count(p)) << p << "\n" << s_apt;
}

TEST_F(DebianPackage, HoldsStrippedProgramsTheirDataAndTheLicenceTexts) {
    ASSERT_TRUE(s_unpacked);
    for (const std::string& program : split(BRN_INSTALLED_PROGRAMS, ':')) {
        const std::string file = installed("bin/" + program);
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        const pkgtest::Ran sections = pkgtest::run(s_dir->path(), "readelf -S -W " + shq(file));
        ASSERT_EQ(sections.status, 0) << sections.out;
        EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << program << " carries debug information";
        EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << program << " carries its symbol table";
        // Nothing points back into the tree it was built in (but for the
        // sanitizers' reports, which name source files).
        const std::string bytes = brntest::readBytes(file);
        for (const char* tree : {BRN_SOURCE_DIR, BRN_BUILD_DIR}) {
            if (!kBrnAddressSanitizer) {
                EXPECT_EQ(bytes.find(tree), std::string::npos) << program << " names " << tree;
            }
        }
        const pkgtest::Ran dynamic = pkgtest::run(s_dir->path(), "readelf -d -W " + shq(file));
        EXPECT_EQ(dynamic.out.find("PATH)"), std::string::npos) << program << " has a run path:\n" << dynamic.out;
    }
    // The build's player carries its debug information and symbols (173 MB;
    // 13 MB without); the package's has none. Sections, not sizes: a
    // sanitizer build's code alone is larger than a quarter of the build's.
    const pkgtest::Ran sections = pkgtest::run(s_dir->path(), "readelf -S -W " + shq(installed("bin/brennac-player")));
    EXPECT_EQ(sections.status, 0) << sections.out;
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << sections.out;
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << sections.out;
    const pkgtest::Ran built = pkgtest::run(s_dir->path(), "readelf -S -W " + shq(BRN_PLAYER_EXE));
    EXPECT_NE(built.out.find(".debug_info"), std::string::npos) << "the build's player has no debug information";
    EXPECT_TRUE(fs::is_regular_file(installed("share/brennac/skins/0/skin.css")));
    EXPECT_TRUE(fs::is_regular_file(installed("share/brennac/demo/game.brn")));
    const std::string copyright = brntest::readBytes(installed("share/doc/brennac/copyright"));
    // The parts compiled or linked in come with their copyright files.
    for (const char* part :
         {"(Debian package libantlr4-runtime-dev)", "(Debian package libasmjit-dev)", "(Debian package glslang-dev)",
          "(Debian package lua-socket-dev)", "(Debian package lua-filesystem-dev)",
          "(Debian package lua-rex-pcre2-dev)", "(Debian package fonts-dejavu-core)"})
        EXPECT_NE(copyright.find(part), std::string::npos) << part;
    EXPECT_NE(copyright.find("Bitstream Vera"), std::string::npos) << "the demo's font's licence";
    EXPECT_EQ(copyright.find("was missing"), std::string::npos) << copyright.substr(0, 2000);
}

TEST_F(DebianPackage, DesktopEntryIconAndMetainfoAreValid) {
    ASSERT_TRUE(s_unpacked);
    const std::string desktop = installed("share/applications/" BRN_APP_ID ".desktop");
    const std::string meta = installed("share/metainfo/" BRN_APP_ID ".metainfo.xml");
    EXPECT_EQ(pkgtest::desktopFileFaults(s_dir->path(), desktop), "");
    EXPECT_EQ(pkgtest::metainfoFaults(s_dir->path(), meta), "");
    const std::string entry = brntest::readBytes(desktop);
    EXPECT_EQ(pkgtest::desktopKey(entry, "Exec"), "brennac-player %f");
    EXPECT_TRUE(fs::is_regular_file(installed("bin/brennac-player")));
    const std::string icon = pkgtest::desktopKey(entry, "Icon");
    EXPECT_TRUE(fs::is_regular_file(installed("share/icons/hicolor/scalable/apps/" + icon + ".svg"))) << icon;
    EXPECT_NE(brntest::readBytes(meta).find("<launchable type=\"desktop-id\">" BRN_APP_ID ".desktop</launchable>"),
              std::string::npos);
}

// The unpacked shipping tool ships with the player beside it, as
// docs/shipping.md tells someone who installed the package.
TEST_F(DebianPackage, UnpackedShippingToolShipsTheUnpackedPlayer) {
    ASSERT_TRUE(s_unpacked);
    const pkgtest::Ran r =
        pkgtest::run(s_dir->path(), shq(installed("bin/brn-ship-game")) + " --id org.brennac.Demo --summary s " +
                                        shq(installed("share/brennac/demo/game.brn")) + " " + shq(*s_dir / "shipped"));
    ASSERT_EQ(r.status, 0) << r.out;
    brntest::TempDir dir{"brn_package_ship"};
    const brntest::PlayerOutcome played =
        brntest::runPlayer(dir.path(), "-fr 3", dir.path(), "", *s_dir / "shipped/bin/demo");
    EXPECT_EQ(played.status, 0) << played.log << played.err;
    EXPECT_NE(played.log.find("Window icon: pics/icon.svg"), std::string::npos) << played.log;
}

// The session of `make demo`, run by the unpacked player on the unpacked
// demo. The dynamic loader notes each library it brings in (LD_DEBUG), those
// opened on first use too; each must come from a package that a fresh
// install of the .deb brings.
TEST_F(DebianPackage, UnpackedPlayerPlaysTheDemoWithWhatItsDependenciesBring) {
    ASSERT_TRUE(s_unpacked);
    ASSERT_EQ(s_aptStatus, 0) << s_apt;
    demo::SessionOptions o;
    o.player = installed("bin/brennac-player");
    o.gameDir = installed("share/brennac/demo");
    o.out = *s_dir / "session";
    const std::string trace = *s_dir / "trace";
    fs::create_directories(trace);
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", (trace + "/ld").c_str(), 1);
    const demo::SessionResult r = demo::RunSession(o);
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    EXPECT_TRUE(r.ok) << r.failure;

    std::set<std::string> loaded;
    static const std::regex init("calling init: (/[^\\s]+)");
    for (const auto& e : fs::directory_iterator(trace)) {
        const std::string text = brntest::readBytes(e.path().string());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), init); it != std::sregex_iterator(); ++it)
            loaded.insert((*it)[1]);
    }
    ASSERT_FALSE(loaded.empty()) << "the loader noted nothing";
    // Mesa's drivers and the SVG libraries are among them.
    bool mesa = false, svg = false;
    for (const std::string& lib : loaded) {
        mesa = mesa || lib.find("/dri/") != std::string::npos || lib.find("libGLX_mesa") != std::string::npos;
        svg = svg || lib.find("librsvg-2.so") != std::string::npos;
    }
    EXPECT_TRUE(mesa && svg) << "the trace lacks the GL driver or the SVG library";
    const auto owned = owners(s_dir->path(), loaded);
    for (const std::string& lib : loaded) {
        if (lib.rfind(s_root, 0) == 0)
            continue;
        const auto of = owned.find(lib);
        ASSERT_NE(of, owned.end()) << lib << " belongs to no Debian package";
        bool brought = false;
        for (const std::string& pkg : of->second)
            brought = brought || s_fresh.count(pkg);
        EXPECT_TRUE(brought) << lib << " (" << *of->second.begin()
                             << ") is loaded, but a fresh install of the package does not bring it";
    }
}

// The console's skin is the player's own data: the unpacked player, in
// <root>/usr/bin, finds it in <root>/usr/share/brennac, wherever the root lies.
TEST_F(DebianPackage, UnpackedPlayerFindsItsDataBesideItsPrefix) {
    ASSERT_TRUE(s_unpacked);
    brntest::TempDir dir{"brn_package_console"};
    fs::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/game.xml",
                        pkgtest::oneSceneProject("GameGameName=\"Console\" GameCompanyName=\"Tests\"", 640, 400));
    // Tab opens the console at the fourth frame.
    brntest::writeBytes(dir / "game/controller.lua",
                        brntest::frameStepController("", "steps[4] = function() createEvent(10, 0, 0, 9, 0) "
                                                         "createEvent(11, 0, 0, 9, 0) end\n"));
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 12 -ss console.png game.xml", dir / "game", "",
                                                        installed("bin/brennac-player"));
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_EQ(r.log.find("style sheet"), std::string::npos) << r.log;
    // The dialog's face in the skin's colour (#2b2d31).
    EXPECT_EQ(brntest::PngPixel(dir / "game/console.png", 100, 200) & 0xFFFFFFu, 0x312d2bu) << r.log;
}

}  // namespace
