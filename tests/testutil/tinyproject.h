#pragma once

// The smallest game project the player starts: one scene, one character.
// The game's name names its settings and savegame folders.

#include <string>

namespace brntest {

inline std::string oneRoomProject(const std::string& gameName = "Tiny") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "  <Game GameGameName=\"" +
           gameName +
           "\" GameCompanyName=\"Tests\">\n"
           "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
           "  </Game>\n"
           "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
           "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
           "</BrennacAdventure>\n";
}

}  // namespace brntest
