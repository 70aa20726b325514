// The small room several end-to-end games share: a blue 320 x 200 hall and
// a green and a red 40 x 40 picture under <dir>/game/pics, and the sprite
// object that shows one of them at a position.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/pngpixel.h"

namespace brntest {

inline void WriteColourRoom(const TempDir& dir) {
    std::filesystem::create_directories(dir / "game/pics");
    writeBytes(dir / "game/pics/hall.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
               "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(WritePng(dir / "game/pics/green.png", 40, 40, green));
    ASSERT_TRUE(WritePng(dir / "game/pics/red.png", 40, 40, red));
}

inline std::string ColourSprite(int id, const std::string& file, int x, int y) {
    return "<Sprite id=\"" + std::to_string(id) + "\" name=\"Pic" + std::to_string(id) + "\"><SpriteSprite name=\"" +
           file + "\" path=\"pics/" + file + "\"><position x=\"" + std::to_string(x) + "\" y=\"" +
           std::to_string(y) + "\"/></SpriteSprite></Sprite>";
}

}  // namespace brntest
