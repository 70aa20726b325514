// The player's command line: which arguments become which settings, and how
// options shut out the same keys of config.ini.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/main/cmdlineoptions.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

// Feeds argument lists to the player's command line code and checks the settings that come out.
// The parse helper builds an argc and argv pair, runs SetUpCommandLine, and calls
// ReadCommandLineOptions only if that succeeded, so after a failure the settings still hold their
// defaults. One table covers single options and their odd values; the later tests cover the
// dropped process serial number, the warnings, and ApplyConfigFile run on settings that options
// have already filled.
struct Parsed {
    TStartupSettings settings;
    bool parsed = false;
    // SetUpCommandLine can lower this count: it starts as the number of arguments plus the program
    // name, and ends smaller when an argument is dropped.
    int argc = 0;
};

// The list is taken by value because argv points into these strings and needs them writable and
// alive until the options have been read.
Parsed parse(std::vector<std::string> args) {
    // The program name takes argv[0]. It goes in before any pointer is collected, since inserting
    // moves the strings and would leave earlier pointers stale.
    args.insert(args.begin(), "brennac-player");
    std::vector<char*> argv;
    // The loop must bind by reference: a copy would die at the end of each pass and leave its
    // pointer dangling.
    for (std::string& a : args)
        argv.push_back(a.data());
    Parsed out;
    out.argc = static_cast<int>(argv.size());
    wxCmdLineParser parser;
    out.parsed = SetUpCommandLine(out.argc, argv.data(), parser);
    if (out.parsed)
        ReadCommandLineOptions(parser, out.settings);
    return out;
}

// One row: the arguments after the program name, and a test of the settings they lead to.
struct OptionCase {
    std::vector<std::string> args;
    std::function<bool(const TStartupSettings&)> check;
};

TEST(CommandLine, OptionsBecomeSettings) {
    // The given flags record that an option was present, even with a bad value: "-r 800X600"
    // leaves the resolution automatic but still sets given.resolution. Only "-w" turns full screen
    // off, while "-window" and "--window" change nothing. "-deb" needs a colon: "devbox" leaves
    // the host empty, "devbox:9000" sets it, and ":9000" falls back to the default host.
    const OptionCase cases[] = {
        {{},
         [](const TStartupSettings& s) {
             // Without arguments the savegame is -1, which keeps slot 0 free to be asked for with
             // "-s 0".
             return s.fullScreen && !s.resizable && s.resolution == eResolutionAuto && s.logLevel == wxLOG_Info &&
                    s.savegame == -1 && s.password == kDefaultContainerPassword && s.debuggerHost.empty() &&
                    !s.network && s.gameFile.empty();
         }},
        {{"-w"}, [](const TStartupSettings& s) { return !s.fullScreen && s.given.fullScreen; }},
        {{"--window"}, [](const TStartupSettings& s) { return s.fullScreen; }},
        {{"-window"}, [](const TStartupSettings& s) { return s.fullScreen; }},
        {{"-re", "-tc", "-ns", "-nv"},
         [](const TStartupSettings& s) { return s.resizable && s.textureCompression && s.noSounds && s.noVideos; }},
        {{"-r", "800x600"},
         [](const TStartupSettings& s) {
             return s.resolution == eResolutionSize && s.surfaceSize == wxSize(800, 600) && s.given.resolution;
         }},
        {{"-r", "desktop"}, [](const TStartupSettings& s) { return s.resolution == eResolutionDesktop; }},
        {{"-r", "800X600"},
         [](const TStartupSettings& s) { return s.resolution == eResolutionAuto && s.given.resolution; }},
        // An option as the last argument has no value and is not recorded.
        {{"-r"}, [](const TStartupSettings& s) { return !s.given.resolution; }},
        {{"-ll", "ERROR"}, [](const TStartupSettings& s) { return s.logLevel == wxLOG_Error; }},
        {{"-ll", "verbose"}, [](const TStartupSettings& s) { return s.logLevel == wxLOG_Info && s.given.logLevel; }},
        // The numbered slot, not slot 0 whatever the number.
        {{"-s", "5"}, [](const TStartupSettings& s) { return s.savegame == 5 && s.given.savegame; }},
        {{"-s", "0"}, [](const TStartupSettings& s) { return s.savegame == 0; }},
        {{"-s", "-1"}, [](const TStartupSettings& s) { return s.savegame == -1; }},
        {{"-s", "five"}, [](const TStartupSettings& s) { return s.savegame == -1; }},
        {{"-l", "de"}, [](const TStartupSettings& s) { return s.language == L"de" && s.given.language; }},
        {{"-p", "secret"}, [](const TStartupSettings& s) { return s.password == L"secret"; }},
        {{"-sc", "Harbour"}, [](const TStartupSettings& s) { return s.firstScene == L"Harbour"; }},
        {{"-sp", "C:\\games\\save"}, [](const TStartupSettings& s) { return s.savePath == L"C:/games/save"; }},
        {{"-lf", "/tmp/x.log"}, [](const TStartupSettings& s) { return s.logFile == L"/tmp/x.log"; }},
        {{"-deb", "devbox"}, [](const TStartupSettings& s) { return s.debuggerHost.empty(); }},
        {{"-deb", "devbox:9000"}, [](const TStartupSettings& s) { return s.debuggerHost == "devbox"; }},
        {{"-deb", ":9000"}, [](const TStartupSettings& s) { return s.debuggerHost == kDebuggerDefaultHost; }},
        // Network files without a debugger host stay on this machine.
        {{"-net"}, [](const TStartupSettings& s) { return s.network && s.debuggerHost == kDebuggerDefaultHost; }},
        {{"-net", "-deb", "devbox:1"}, [](const TStartupSettings& s) { return s.debuggerHost == "devbox"; }},
        {{"-prof", "lua"}, [](const TStartupSettings& s) { return !s.profileLua; }},
        {{"-deb", "h:1", "-prof", "lua"}, [](const TStartupSettings& s) { return s.profileLua && !s.profileFrame; }},
        {{"-deb", "h:1", "-prof", "Frame"}, [](const TStartupSettings& s) { return !s.profileFrame; }},
        {{"-doc", "-dec", "save.dat"}, [](const TStartupSettings& s) { return s.genDoc && s.decode == L"save.dat"; }},
        {{"-g", "x", "-uld", "x", "-dbo", "x", "-dev", "x", "-NSDocumentRevisionsDebugMode", "YES", "game.brn"},
         [](const TStartupSettings& s) { return s.gameFile == L"game.brn"; }},
        {{"first.brn", "second.brn"}, [](const TStartupSettings& s) { return s.gameFile == L"first.brn"; }},
        {{"-unknown", "-KEY=VALUE", "g.brn"}, [](const TStartupSettings& s) { return s.gameFile == L"g.brn"; }},
        {{"-cl", "-fr", "12", "-ss", "shot.png"},
         [](const TStartupSettings& s) { return s.controllerLua && s.frames == 12 && s.screenshot == L"shot.png"; }},
        {{"-fr", "-3"}, [](const TStartupSettings& s) { return s.frames == 0; }},
    };
    for (const OptionCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const Parsed p = parse(c.args);
        // Parsing succeeds for every row with arguments, unknown or invalid ones included, and
        // fails only for the empty first row.
        EXPECT_EQ(p.parsed, !c.args.empty());
        EXPECT_TRUE(c.check(p.settings));
    }
}

TEST(CommandLine, ProcessSerialNumberArgumentIsDropped) {
    Parsed p = parse({"-psn_0_12345"});
    EXPECT_FALSE(p.parsed);
    // The count falls from 2 to 1, so only the program name is left and the result is the same as
    // with no arguments.
    EXPECT_EQ(p.argc, 1);
    p = parse({"-psn_0_1", "-w", "game.brn"});
    EXPECT_TRUE(p.parsed);
    // Four entries become three, and the arguments after the dropped one are still read.
    EXPECT_EQ(p.argc, 3);
    EXPECT_FALSE(p.settings.fullScreen);
    EXPECT_EQ(p.settings.gameFile, L"game.brn");
}

TEST(CommandLine, InvalidValuesAreWarnedAbout) {
    // The log level is global to the process, so the test sets it before each half and puts it
    // back to Info at the end for the tests that follow.
    wxLog::SetLogLevel(wxLOG_Info);
    {
        CapturedLog log;
        parse({"-r", "800X600", "-ll", "verbose"});
        EXPECT_TRUE(log.Contains("Invalid value for command line parameter 'resolution'."));
        EXPECT_TRUE(log.Contains("Invalid value for command line parameter 'loglevel'."));
    }
    wxLog::SetLogLevel(wxLOG_Error);
    {
        CapturedLog log;
        // The value is as invalid as before, but at level Error the warning is held back.
        parse({"-ll", "verbose"});
        EXPECT_FALSE(log.Contains("Invalid value"));
    }
    wxLog::SetLogLevel(wxLOG_Info);
}

TEST(CommandLine, AnOptionIsNeverOverriddenByConfigIni) {
    brntest::TempDir dir;
    brntest::writeBytes(dir / "config.ini",
                        "Fullscreen=Yes\nResizeable=No\nResolution=Desktop\nLogLevel=Error\nLanguage=fr\n"
                        "UseTextureCompression=Disabled\nFile=other.brn\nPassword=frompfile\nMusicVolume=40\n");
    Parsed p = parse({"-w", "-re", "-r", "800x600", "-ll", "max", "-l", "de", "-tc", "-p", "fromoption"});
    // The options are read first and the file second, as the given flags must be set by the time
    // the file's keys are weighed against them. The last argument lets this file name the game
    // file and the password.
    EXPECT_TRUE(ApplyConfigFile(wxString(dir / "config.ini"), p.settings, true));
    const TStartupSettings& s = p.settings;
    EXPECT_FALSE(s.fullScreen);
    EXPECT_TRUE(s.resizable);
    EXPECT_EQ(s.resolution, eResolutionSize);
    EXPECT_EQ(s.surfaceSize, wxSize(800, 600));
    // The file says Error, but "-ll max" was given and wins.
    EXPECT_EQ(s.logLevel, wxLOG_Max);
    EXPECT_EQ(s.language, L"de");
    // No option was given for the music volume, so the file's 40 goes through.
    EXPECT_EQ(s.musicVolume, 40);
    // Texture compression and the resources file's password take the file's word.
    EXPECT_FALSE(s.textureCompression);
    EXPECT_EQ(s.password, L"frompfile");
    EXPECT_EQ(s.gameFile, L"other.brn");

    // The user's file names neither the game file nor the password.
    Parsed q = parse({"game.brn"});
    // With false as the last argument the File and Password lines have no effect, while the other
    // keys still apply.
    ApplyConfigFile(wxString(dir / "config.ini"), q.settings, false);
    EXPECT_EQ(q.settings.gameFile, L"game.brn");
    EXPECT_EQ(q.settings.password, kDefaultContainerPassword);
    EXPECT_TRUE(q.settings.fullScreen);
    // There was no "-ll", so the file's Error replaces the default Info.
    EXPECT_EQ(q.settings.logLevel, wxLOG_Error);
}

}  // namespace
