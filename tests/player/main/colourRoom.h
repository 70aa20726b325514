// The small room several end-to-end games share: a blue 320 x 200 hall and
// a green and a red 40 x 40 picture under <dir>/game/pics, and the sprite
// object that shows one of them at a position.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/pngpixel.h"

namespace brntest {

inline void WriteColourRoom(const TempDir& dir) {
    std::filesystem::create_directories(dir / "game/pics");
    writeBytes(dir / "game/pics/hall.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                           "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(WritePng(dir / "game/pics/green.png", 40, 40, green));
    ASSERT_TRUE(WritePng(dir / "game/pics/red.png", 40, 40, red));
}

// The start of a 320 x 200 game named `name` whose hero starts in the hall
// (scene 0, showing pics/hall.svg): the hall's objects and what follows come
// after it.
inline std::string ColourRoomHead(const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"" +
           name +
           "\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.svg\"/>";
}

// A fifth of a second of yellow, 32 x 24, made with Debian's ffmpeg tool.
inline void WriteYellowClip(const std::string& path) {
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=yellow:size=32x24:rate=25 "
                           "-frames:v 5 -c:v mpeg4 -g 1 '" +
                           path + "' >/dev/null 2>&1")
                              .c_str()),
              0)
        << "ffmpeg could not make the clip";
}

inline std::string ColourSprite(int id, const std::string& file, int x, int y) {
    return "<Sprite id=\"" + std::to_string(id) + "\" name=\"Pic" + std::to_string(id) + "\"><SpriteSprite name=\"" +
           file + "\" path=\"pics/" + file + "\"><position x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\"/></SpriteSprite></Sprite>";
}

}  // namespace brntest
