// The process shell of the player: start-up, the window with its graphics
// backend, the frame loop and shutdown. main() only calls PlayerMain.
#pragma once

#include "base/wxcmdline.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "player/main/cmdlineoptions.h"

extern bool isProgramLooping;
extern TStartupSettings g_settings;

// The whole process: 0 after a normal quit, -1 (exit status 255) when SDL
// or the start-up fails.
int PlayerMain(int argc, char** argv);
// PlayerMain in two: the start-up up to the first frame (false when the
// process is to end at once, with status), then the frame loop until the
// game ends (the exit status).
bool PlayerStart(int argc, char** argv, int& status);
int PlayerLoop();

// The start-up sequence over an already parsed command line.
bool Init(wxSize& surfaceSize, wxSize& renderSize, const wxCmdLineParser& parser);
bool CreateWindowGL(wxSize& surfaceSize, wxSize& renderSize, long brightness);
// Shutdown; with writeVolumes the five volumes go into the user's config.ini.
void CleanUp(bool writeVolumes);
// One frame; shuts the process down in the frame in which the loop stops.
void ShowFrame(void*);
// An error message box; with no display to show it (or a scripted run) the
// text goes to the log and standard error instead, so nothing waits for a
// click that cannot come.
void ShowMessageBox(const wxString& title, const wxString& message);
// Ends the frame loop at the next frame.
void TerminateApplication();

// Whether "controller.lua" beside the game runs: always for a game run from
// its project, for a compiled game only with the developer option.
// Engine events by name and argument: queued for the next frame (any
// thread), or handled at once (main thread).
void PushEngineEvent(const wxString& name, const wxString& argument);
void HandleEngineEvent(const wxString& name, const wxString& argument);

bool ShouldRunControllerLua(bool compiledGame, bool developerOption);
