// The option table and how it becomes start-up settings.
#include "player/main/cmdlineoptions.h"

#include <cstring>

// Turns the command line into start-up settings by way of one option table. SetUpCommandLine or
// ParseCommandLine hands the arguments and the table to the parser, and ReadCommandLineOptions
// copies what was found into TStartupSettings. ApplyConfigFile then adds the values of a
// config.ini. The flags in "given" link these two steps: a flagged setting is passed on as null
// and the file cannot touch it, so the options must be read before a config file is applied.
const wchar_t* const kDefaultContainerPassword = L"BROKT8QUENS3";
const char* const kDebuggerDefaultHost = "127.0.0.1";

// Switches are just present or absent, options carry a value, and the one parameter is the bare
// input file. ReadCommandLineOptions looks rows up by their short names, so a short name has to be
// changed in both places.
const wxCmdLineEntryDesc kCmdLineOptions[] = {
    {wxCMD_LINE_SWITCH, "w", "window", "no full screen", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "re", "resizeable", "window is resizeable", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "tc", "compression", "texture compression", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "ns", "nosounds", "disable sounds", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "nv", "novideos", "disable videos", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "prof", "profile", "profiling mode", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "r", "resolution",
     "resolution of full screen mode (game|auto|desktop) or window size in windowed mode (e.g. 640x480 for a game "
     "with resolution 320x240)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "ll", "loglevel", "log level for log messages (error|warning|info)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "lf", "logfile",
     "optional path and filename for log file. this can be useful to create a log file before the input file is "
     "loaded. Otherwise the log file is created after the input file was loaded.",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "s", "savegame", "load savegame", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "g", "graphics", "graphics interface", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "l", "language", "game language", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "uld", "uselocaldir",
     "use local directory (default) for savegames, otherwise a common directory will be used (true|false)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "dbo", "depthbufferopt", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "dev", "device", "graphics device: dx11 | dx9 | gl", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "p", "password", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "sc", "scene", "name of start scene", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "deb", "debugger", "debugger adress", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "dec", "decode", "decode  savegame", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "net", "network", "network files", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "sp", "savepath", "override save path", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "doc", "gendoc", "gendoc", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "NSDocumentRevisionsDebugMode", "", "", wxCMD_LINE_VAL_STRING, 0},
    // Developer and demo rows of this player.
    {wxCMD_LINE_SWITCH, "cl", "controllerlua", "run controller.lua beside a compiled game", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "fr", "frames", "quit after this many frames", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "ss", "screenshot", "with fr: save the last frame as this PNG file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, 0, 0},
};

// Changes argc and argv in place, so the caller goes on with the shortened list. The result is
// also false when the parser reports anything but 0.
bool SetUpCommandLine(int& argc, char** argv, wxCmdLineParser& parser) {
    // macOS may pass such a process serial number to an application started from the Finder; the
    // parser has no row for it. The arguments {player, -psn_0_1, game} become {player, game} with
    // argc 2, while {player, -psn_0_1} leaves argc 1 and ends in the return below.
    if (argc >= 2 && std::strncmp(argv[1], "-psn_", 5) == 0) {
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    if (argc < 2)
        return false;
    parser.SetCmdLine(argc, argv);
    parser.SetDesc(kCmdLineOptions);
    return parser.Parse() == 0;
}

// Unlike SetUpCommandLine, this keeps the arguments as they are and counts an empty command line
// as success.
bool ParseCommandLine(int argc, char** argv, wxCmdLineParser& parser) {
    if (argc < 2)
        return true;
    parser.SetCmdLine(argc, argv);
    parser.SetDesc(kCmdLineOptions);
    return parser.Parse() == 0;
}

void ReadCommandLineOptions(const wxCmdLineParser& parser, TStartupSettings& s) {
    if (parser.GetParamCount() > 0)
        s.gameFile = parser.GetParam();
    parser.Found(L"dec", &s.decode);
    if (parser.Found(L"w")) {
        s.fullScreen = false;
        s.given.fullScreen = true;
    }
    if (parser.Found(L"re")) {
        s.resizable = true;
        s.given.resizable = true;
    }
    // The option can only switch compression on here; a true that is already in the settings
    // stays.
    s.textureCompression = s.textureCompression || parser.Found(L"tc");
    s.noSounds = parser.Found(L"ns");
    s.noVideos = parser.Found(L"nv");
    parser.Found(L"p", &s.password);
    wxString text;
    if (parser.Found(L"r", &text)) {
        // Flagged even when the value is invalid: "640x" gives a warning and automatic resolution,
        // and a config.ini read later does not replace that.
        s.given.resolution = true;
        if (!ParseResolution(text, s.resolution, s.surfaceSize)) {
            s.resolution = eResolutionAuto;
            BRN_LOG(wxLOG_Warning, L"Invalid value for command line parameter 'resolution'.");
        }
    }
    if (parser.Found(L"ll", &text)) {
        // As with the resolution, a wrong word still counts as given and falls back to the info
        // level.
        s.given.logLevel = true;
        if (!ParseLogLevel(text, s.logLevel)) {
            s.logLevel = wxLOG_Info;
            BRN_LOG(wxLOG_Warning, L"Invalid value for command line parameter 'loglevel'.");
        }
    }
    parser.Found(L"lf", &s.logFile);
    if (parser.Found(L"s", &text)) {
        long slot = -1;
        if (!ParseDecimal(text, slot)) {
            slot = -1;
            BRN_LOG(wxLOG_Warning, L"Invalid value for command line parameter 'savegame'.");
        }
        // All negative numbers mean no slot: "3" gives 3, "-5" gives -1, and "abc" gives -1 with a
        // warning.
        s.savegame = slot < 0 ? -1 : slot;
        s.given.savegame = true;
    }
    if (parser.Found(L"l", &s.language))
        s.given.language = true;
    if (parser.Found(L"deb", &text)) {
        // Only the text before the first colon is kept: "box:9000" gives the host "box", and
        // ":9000" gives the default host.
        const size_t colon = text.find(L':');
        if (colon != wxString::npos) {
            s.debuggerHost = wxString(text.substr(0, colon)).mb_str();
            if (s.debuggerHost.empty())
                s.debuggerHost = kDebuggerDefaultHost;
        }
    }
    s.network = parser.Found(L"net");
    // The network files come over the debugger connection: without a host
    // named, it stays on this machine.
    if (s.network && s.debuggerHost.empty())
        s.debuggerHost = kDebuggerDefaultHost;
    s.genDoc = parser.Found(L"doc");
    if (parser.Found(L"sp", &text)) {
        // Both kinds of slash are accepted; the settings hold forward slashes only.
        text.Replace(L"\\", L"/");
        s.savePath = text;
    }
    // Profiling needs a debugger host, so this has to come after "deb" and "net", which may set
    // one. The words are compared exactly; any other word leaves both modes off.
    if (!s.debuggerHost.empty() && parser.Found(L"prof", &text)) {
        s.profileLua = text == L"lua";
        s.profileFrame = text == L"frame";
    }
    parser.Found(L"sc", &s.firstScene);
    s.controllerLua = parser.Found(L"cl");
    long frames = 0;
    // Zero and negative counts become 0, which means no limit; text that is no number leaves the
    // setting alone.
    if (parser.Found(L"fr", &text) && ParseDecimal(text, frames))
        s.frames = frames > 0 ? frames : 0;
    parser.Found(L"ss", &s.screenshot);
}

// A null pointer tells LoadConfigFile to leave that setting alone. The surface size is passed in
// each case but is written only together with a resolution, so a size from an option survives too.
// The arguments go by position, several of them with the same type, so their order must match the
// declaration exactly.
bool ApplyConfigFile(const wxString& path, TStartupSettings& s, bool resourcesFile) {
    return LoadConfigFile(
        path, resourcesFile ? &s.gameFile : nullptr, s.given.fullScreen ? nullptr : &s.fullScreen,
        s.given.resizable ? nullptr : &s.resizable, &s.intro, s.given.resolution ? nullptr : &s.resolution,
        s.surfaceSize, s.given.logLevel ? nullptr : &s.logLevel, s.given.savegame ? nullptr : &s.savegame,
        s.given.language ? nullptr : &s.language, &s.musicVolume, &s.soundVolume, &s.speechVolume, &s.movieVolume,
        &s.globalVolume, &s.brightness, &s.textureCompression, &s.device, &s.lockCursor,
        resourcesFile ? &s.password : nullptr, &s.eosEncryptionKey, &s.savegamePassword);
}
