// What the player installs once the game is loaded, before the window opens:
// the Lua state with every table and function scripts can call, the
// typed-script runtime with its natives, and the runtime's action commands,
// scenes, characters, interfaces and consoles. One list, shared by the player
// and by the program that writes the game makers' reference from it.
#pragma once

#include "base/wxstring.h"

class TBrennacGame;

void InstallScriptingAndRuntime(TBrennacGame* game, const wxString& settingsDir, const wxString& resourcesDir,
                                const wxString& logDir);

// The engine natives typed scripts bind to, installed before the typed-script
// runtime starts (part of the list above).
void InstallTypedScriptNatives();
