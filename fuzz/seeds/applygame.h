#pragma once
// The small running game the savegame-state target applies states to, and
// its seeds are saved from: a hero in a room with a second scene, an
// interface bar and a lamp, loaded by a game control without graphics, with
// the player's Lua state and libraries.

#include <cstdlib>
#include <fstream>
#include <string>

#include "player/control/gameControl.h"
#include "player/scripting/drawLua.h"
#include "player/scripting/systemLua.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/playercommands.h"

inline const char* const kApplyGameProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "<Game GameGameName=\"Apply\" GameCompanyName=\"Fuzz\">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/><GameFirstScene parentLink=\"F\" id=\"0\" "
    "tableId=\"4\"/>"
    "<GameInterfaces><Link parentLink=\"F\" id=\"0\" tableId=\"1\"/></GameInterfaces>\n"
    "</Game>\n"
    "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"><CharacterStartScene parentLink=\"F\" id=\"0\" "
    "tableId=\"4\"/><CharacterStartPos x=\"10\" y=\"20\"/></Character></Characters>\n"
    "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\"/></Interfaces>\n"
    "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Garden\"/></Scenes>\n"
    "<Objects tableId=\"6\"><Object id=\"0\" name=\"Lamp\"/></Objects>\n"
    "</BrennacAdventure>\n";

// The game written into dir and started; null when it does not load.
inline TGameControl* StartApplyGame(const std::string& dir) {
    // Sound goes nowhere: the game control opens the audio device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::ofstream(dir + "/game.xml") << kApplyGameProject;
    auto* control = new TGameControl();
    wxString name(std::string(dir + "/game.xml").c_str());
    wxString password;
    if (!control->PreLoad(name, password, true) ||
        !control->LoadAndInitGame(name, password, wxString(), true, [] { return true; }))
        return nullptr;
    const wxString folder(dir.c_str());
    InitCommands(control->GetGame(), folder, folder, folder);
    InitPlayerCommands();
    InitDrawLua();
    InitSystemLua();
    // As the player does before the game's first script.
    if (L)
        StoreNamesOfInternalGlobalVars();
    return L ? control : nullptr;
}
