// The player's command line: its option table, the settings start-up works
// with, and how options and the two config.ini files fill them. An option
// always wins over a config.ini for the same setting.
#pragma once

#include "base/wxcmdline.h"
#include "base/wxgeometry.h"
#include "base/wxlog.h"
#include "base/wxstring.h"
#include "player/main/configfile.h"

// The game containers' built-in password: only the default of a setting
// (option "p", config key "Password"). It hides the game's files from a
// casual look; anyone with the player can read them.
extern const wchar_t* const kDefaultContainerPassword;
// The debugger's port, whatever the option's value says after its colon.
constexpr int kDebuggerPort = 40001;
// The debugger host when "-net" is given without "-deb", or "-deb" names none.
extern const char* const kDebuggerDefaultHost;

// The option table, closed by a row of kind wxCMD_LINE_NONE.
extern const wxCmdLineEntryDesc kCmdLineOptions[];

struct TStartupSettings {
    wxString gameFile;
    bool fullScreen = true;
    bool resizable = false;
    bool intro = true;
    eResolution resolution = eResolutionAuto;
    wxSize surfaceSize{1280, 720};
    wxLogLevel logLevel = wxLOG_Info;
    long savegame = -1;  // the slot to load instead of the starting action
    wxString language;
    long musicVolume = 100, soundVolume = 100, speechVolume = 100, movieVolume = 100, globalVolume = 100;
    long brightness = 100;
    bool textureCompression = false;
    bool lockCursor = false;
    eGraphicsInterface device = eGraphicsNone;
    wxString password = kDefaultContainerPassword;
    wxString eosEncryptionKey;  // empty: the store integration's built-in default
    wxString savegamePassword;  // empty: the savegames' built-in password
    bool noSounds = false, noVideos = false;
    wxString logFile;
    wxString savePath;
    std::string debuggerHost;  // empty: no debugger
    bool profileLua = false, profileFrame = false;
    bool network = false;
    bool genDoc = false;
    wxString decode;
    wxString firstScene;
    bool controllerLua = false;  // run controller.lua beside a compiled game too
    long frames = 0;             // > 0: quit after that many frames
    wxString screenshot;         // with frames: the last frame is saved there

    // Which settings an option gave; a config.ini leaves these alone.
    struct {
        bool fullScreen = false, resizable = false, resolution = false, logLevel = false, savegame = false,
             language = false;
    } given;
};

// Drops a first argument that begins with "-psn_" (shifting the rest down)
// and, when at least two arguments remain, hands them and the table to the
// parser and parses. False when nothing was parsed.
bool SetUpCommandLine(int& argc, char** argv, wxCmdLineParser& parser);
// The Part's helper: parses unless argc is below 2.
bool ParseCommandLine(int argc, char** argv, wxCmdLineParser& parser);

// Fills the settings from a parsed command line, logging the warnings for
// invalid resolution and log-level values. "dec" is only noted.
void ReadCommandLineOptions(const wxCmdLineParser& parser, TStartupSettings& settings);

// Reads a config.ini into the settings that no option gave. The resources
// directory's file may also name the game file and the password; the user's
// may not.
bool ApplyConfigFile(const wxString& path, TStartupSettings& settings, bool resourcesFile);
