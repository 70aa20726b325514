// Tile maps as Tiled writes them: two inlined tilesets with spacing, a CSV
// layer with flipped cells and a base64 + zlib layer with a parallax property.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/base64.h"
#include "seeds.h"

namespace {

// Packs cell numbers into the text of a base64 zlib layer, which BrnFuzzSeeds places between the
// data tags. Each number becomes four bytes, lowest first whatever the host's byte order:
// 0x80000001 gives 01 00 00 80. If compress fails the result is empty, and so is the data element.
std::string packed(const std::vector<uint32_t>& cells) {
    std::vector<unsigned char> raw;
    for (uint32_t c : cells)
        for (int k = 0; k < 4; ++k)
            raw.push_back(static_cast<unsigned char>(c >> (8 * k)));
    // compress takes size as the room in out and sets it to the length written, so only that part
    // is encoded.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> out(size);
    if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return std::string();
    return base64_encode(out.data(), static_cast<unsigned int>(size));
}

const char* kTilesets = R"(<tileset firstgid="1" name="A" tilewidth="16" tileheight="16" spacing="2">
  <image source="a.png" width="36" height="18"/>
 </tileset>
 <tileset firstgid="3" name="B" tilewidth="16" tileheight="16">
  <image source="../b.png" width="32" height="32"/>
 </tileset>)";

}  // namespace

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.2" orientation="orthogonal" width="3" height="2" tilewidth="16" tileheight="16">
 )";
    // The top bits of a cell are flip flags: 2147483652 is 0x80000004, tile 4 flipped
    // horizontally, and 1073741825 is 0x40000001, tile 1 flipped vertically. The tilesets cover 1
    // to 2 and 3 to 6, so 7 lies past the last tile.
    seeds.Add("csv.tmx", head + kTilesets + R"(
 <layer name="ground" width="3" height="2">
  <data encoding="csv">
1,2,3,
2147483652,1073741825,7
</data>
 </layer>
</map>
)");
    seeds.Add("base64.tmx", head + kTilesets + R"(
 <layer name="sky" width="2" height="2">
  <properties><property name="parallax" value="0.5"/></properties>
  <data encoding="base64" compression="zlib">)" +
                                packed({6, 0, 2, 0x80000001u}) +
                                R"(</data>
 </layer>
</map>
)");
}
