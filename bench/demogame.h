// The demo game as the frame benchmarks play it: its project started on the
// Quay without the action text and the cursor (no pictures of the scene),
// loaded by game control with the runtimes the player installs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/action/actionGame.h"
#include "player/character/characterEvth.h"
#include "player/control/gameControl.h"
#include "player/interface/interfaceEvth.h"
#include "player/scene/sceneGame.h"
#include "testutil/fsutil.h"

namespace benchdemo {

// Replaces the first from in xml; a project without it ends the program.
inline void Replace(std::string& xml, const std::string& from, const std::string& to) {
    const size_t at = xml.find(from);
    if (at == std::string::npos) {
        std::printf("the demo's project has no \"%s\"\n", from.c_str());
        std::exit(1);
    }
    xml.replace(at, from.size(), to);
}

inline std::string QuayProject(const std::string& demoSource) {
    std::string xml = brntest::readBytes(demoSource + "/game.xml");
    Replace(xml, "<GameFirstScene parentLink=\"F\" id=\"0\"", "<GameFirstScene parentLink=\"F\" id=\"1\"");
    Replace(xml,
            "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/><CharacterStartPos x=\"90\" y=\"440\"/>",
            "<CharacterStartScene parentLink=\"F\" id=\"1\" tableId=\"4\"/><CharacterStartPos x=\"100\" y=\"400\"/>");
    Replace(xml, "GameDrawActionText=\"1\"", "GameDrawActionText=\"0\"");
    Replace(xml, "InterfaceDrawActionText=\"T\"", "InterfaceDrawActionText=\"F\"");
    Replace(xml, "<GameCursor parentLink=\"F\" id=\"0\" tableId=\"15\"/>", "");
    return xml;
}

// Writes xml as dir's game.xml beside the demo's built assets and loads it;
// null (said) when it does not load.
inline TGameControl* Start(const brntest::TempDir& dir, const std::string& demoBuild, const std::string& xml) {
    namespace fs = std::filesystem;
    for (const char* folder : {"pics", "fonts", "speech"})
        fs::create_directory_symlink(demoBuild + "/assets/" + folder, dir / folder);
    brntest::writeBytes(dir / "game.xml", xml);
    InstallActionRuntime();
    InstallSceneRuntime();
    InstallCharacterRuntime();
    InstallInterfaceRuntime();
    auto* control = new TGameControl();
    wxString name(dir / "game.xml"), password;
    if (!control->PreLoad(name, password, true) ||
        !control->LoadAndInitGame(name, password, wxString(), true, [] { return true; })) {
        std::printf("the game does not load\n");
        delete control;
        return nullptr;
    }
    control->InitAfterLoadingScreen();
    return control;
}

// Sends the Skipper to the other end of the Quay whenever he stands.
inline void KeepWalking(TGCharacter* skipper) {
    if (skipper->object.GetInt(TTCharacter::CharacterState) == 2) {
        const wxPoint at = skipper->object.GetPoint(TTCharacter::CharacterPosition);
        skipper->object.SetValue(TTCharacter::CharacterDestination, wxPoint(at.x < 300 ? 560 : 100, 400), eSendChanged);
    }
}

}  // namespace benchdemo
