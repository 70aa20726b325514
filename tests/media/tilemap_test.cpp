// TMX tile maps: maps written by the tests (CSV and base64 + zlib layers, two
// tilesets, spacing, flipped tiles) are read, and their drawing is decoded
// from the recording backend into source and destination rectangles and
// flip flags. Untrusted maps are refused piece by piece with log lines.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/base64.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "media/tilemap.h"
#include "particlefixtures.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

using namespace mediatest;

namespace {

// base64 of the zlib-compressed little-endian cells.
std::string packCells(const std::vector<uint32_t>& cells) {
    // Layer data holds four bytes for each cell, so n cells give 4n raw bytes before compression.
    std::vector<unsigned char> raw;
    // Shifting by 0, 8, 16 and 24 bits puts the lowest byte first whatever the byte order of the
    // host: 0x80000001 becomes 01 00 00 80.
    for (uint32_t c : cells)
        for (int k = 0; k < 4; ++k)
            raw.push_back(static_cast<unsigned char>(c >> (8 * k)));
    // The size is the buffer's capacity on the way into compress and the real compressed length on
    // the way out. The vector keeps the larger bound, so only the first size bytes may be encoded.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    return base64_encode(packed.data(), static_cast<unsigned int>(size));
}

// Tileset A: 36 x 18 with 16 x 16 tiles and spacing 2 (tiles 1, 2);
// tileset B: 32 x 32 with 16 x 16 tiles from 3 (tiles 3 ... 6).
std::string mapText() {
    // The large CSV numbers carry flip bits: 2147483652 is 0x80000004, tile 4 flipped
    // horizontally, and 1073741825 is 0x40000001, tile 1 flipped vertically. 7 is one past the
    // last tile of B. The sky layer is 2 x 2 while the map is 3 x 2, so rows have to follow the
    // layer's own width. The line breaks around both data texts are part of the input.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.2" orientation="orthogonal" width="3" height="2" tilewidth="16" tileheight="16">
 <tileset firstgid="1" name="A" tilewidth="16" tileheight="16" spacing="2">
  <image source="a.png" width="36" height="18"/>
 </tileset>
 <tileset firstgid="3" name="B" tilewidth="16" tileheight="16">
  <image source="b.png" width="32" height="32"/>
 </tileset>
 <layer name="ground" width="3" height="2">
  <data encoding="csv">
1,2,3,
2147483652,1073741825,7
</data>
 </layer>
 <objectgroup name="ignored"/>
 <layer name="sky" width="2" height="2">
  <properties><property name="parallax" value="0.5"/></properties>
  <data encoding="base64" compression="zlib">
   )" + packCells({6, 0, 2, 0x80000001u}) +
           R"(
  </data>
 </layer>
</map>
)";
}

// One drawn tile: the source in whole pixels of the tileset picture, the destination in screen
// units. The member order matters, because the expected lists fill it by position.
struct TileDraw {
    int texture;
    int sx, sy, sw, sh;
    float dx, dy, dw, dh;
    bool mirrored;
    // Comparing floats exactly works here because the tests shift by whole numbers and the tiles
    // are 16 units wide, so each position is a whole number that a float holds exactly.
    bool operator==(const TileDraw& o) const {
        return texture == o.texture && sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && dx == o.dx &&
               dy == o.dy && dw == o.dw && dh == o.dh && mirrored == o.mirrored;
    }
};

// googletest uses this to print both tiles when a comparison fails, in place of a dump of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const TileDraw& d) {
    return os << "tex " << d.texture << " src " << d.sx << "," << d.sy << " " << d.sw << "x" << d.sh << " dst " << d.dx
              << "," << d.dy << " " << d.dw << "x" << d.dh << (d.mirrored ? " mirrored" : "");
}

class TileMap : public RecordingFront {
protected:
    void SetUp() override {
        // An override replaces the base version, so the base set-up has to be called by name.
        RecordingFront::SetUp();
        const unsigned char opaque[4] = {10, 20, 30, 255};
        // The picture sizes repeat those in the image elements of mapText(). 36 pixels hold two
        // steps of 16 + 2, hence two tiles in one row.
        ASSERT_TRUE(WritePng(dir / "a.png", 36, 18, opaque));
        ASSERT_TRUE(WritePng(dir / "b.png", 32, 32, opaque));
    }

    // The tiles of every batch drawn since the calls were cleared, batch by
    // batch: texture (1 = tileset A, 2 = B), rectangles and mirroring.
    std::vector<std::vector<TileDraw>> Decode(TMXRenderer& map) {
        std::map<int, int> textureOfSet;  // backend texture id -> tileset number
        std::map<int, const TSpritePartHandle*> partOfTexture;
        std::map<int, std::pair<float, float>> sizeOfTexture;
        // This links each backend texture id to the tileset whose picture it holds, so that a
        // recorded bind can be turned back into a tileset number.
        for (size_t k = 0; k < map.tilesets.size(); ++k) {
            TSpriteHandle* sprite = map.tilesets[k]->picture->GetSpriteHandle();
            if (!sprite || sprite->parts.empty())
                continue;
            // Only the first part is looked at, so the decoding expects a tileset picture to lie
            // in a single texture part.
            const TSpritePartHandle* part = sprite->parts[0];
            const TTextureRecord* record = front->textures[size_t(part->textureIndex)]->texture;
            // The cast is valid only because the recording backend made the texture.
            const int id = static_cast<brntest::RecordingTexture*>(record->texture)->id;
            textureOfSet[id] = int(k) + 1;
            partOfTexture[id] = part;
            sizeOfTexture[id] = {float(record->width), float(record->height)};
        }
        // The recorded calls name buffers by id, so the buffers are indexed the same way.
        std::map<int, brntest::RecordingBuffer*> buffers;
        for (TBuffer* b : front->drawBuffers)
            if (auto* rb = static_cast<brntest::RecordingBuffer*>(b))
                buffers[rb->id] = rb;
        std::vector<std::vector<TileDraw>> batches;
        // Binds and updates are separate calls before a draw, so the last of each is remembered
        // until the draw call uses them.
        int texture = 0, buffer = 0;
        for (const std::string& call : backend.calls) {
            int id = 0, slot = 0, bytes = 0;
            // sscanf returns how many numbers it read, so 2 means that both the text and the two
            // values matched. Binds to slots other than 0 leave the current texture alone, and
            // updates of buffers that are not in drawBuffers leave the current buffer alone.
            if (std::sscanf(call.c_str(), "Texture.Bind %d %d", &id, &slot) == 2 && slot == 0)
                texture = id;
            else if (std::sscanf(call.c_str(), "Buffer.Update %d %d", &id, &bytes) == 2 && buffers.count(id))
                buffer = id;
            else if (call.rfind("DrawIndexedTriangles", 0) == 0) {
                // The content is read when Decode runs, after all drawing is done. The result is
                // right only as long as no later batch has overwritten the buffer of an earlier
                // one.
                std::vector<unsigned char>& bytesOf = buffers[buffer]->content;
                std::vector<float> v(bytesOf.size() / 4);
                std::memcpy(v.data(), bytesOf.data(), v.size() * 4);
                // at() throws for a texture that belongs to no tileset, which ends the test
                // instead of decoding against a made-up part.
                const TSpritePartHandle& part = *partOfTexture.at(texture);
                const auto [tw, th] = sizeOfTexture.at(texture);
                std::vector<TileDraw> batch;
                // A tile takes 16 floats: four vertices of x, y, u, v. The first vertex and the
                // third, 8 floats later, are opposite corners, which is enough to give both
                // rectangles. An incomplete rest is ignored.
                for (size_t q = 0; q + 16 <= v.size(); q += 16) {
                    const float x0 = v[q], y0 = v[q + 1], u0 = v[q + 2], v0 = v[q + 3];
                    const float x1 = v[q + 8], y1 = v[q + 9], u1 = v[q + 10], v1 = v[q + 11];
                    // The offset is where the picture's own pixel 0 would lie in the texture. If a
                    // part starting at picture column 1 is stored at texture column 5, the offset
                    // is 4, and texel 22 is picture column 18.
                    const float ox = part.texX - float(part.srcLeft), oy = part.texY - float(part.srcTop);
                    TileDraw d;
                    d.texture = textureOfSet.at(texture);
                    // u times the texture width gives texels, and rounding removes the float error
                    // of that division and multiplication.
                    d.sx = int(std::lround(u0 * tw - ox));
                    d.sy = int(std::lround(v0 * th - oy));
                    d.sw = int(std::lround((u1 - u0) * tw));
                    d.sh = int(std::lround((v1 - v0) * th));
                    // The source rectangle keeps its direction and the destination is swapped
                    // instead. A mirrored tile covering 100 to 116 has x0 = 116 and x1 = 100,
                    // which decodes to dx 100 and dw 16.
                    d.mirrored = x0 > x1;
                    d.dx = std::min(x0, x1);
                    d.dy = y0;
                    d.dw = std::fabs(x1 - x0);
                    d.dh = y1 - y0;
                    batch.push_back(d);
                }
                batches.push_back(batch);
            }
        }
        return batches;
    }

    // googletest builds a new fixture object for each test, so each test works in a directory
    // object of its own.
    brntest::TempDir dir{"brn_tmx"};
};

TEST_F(TileMap, ReadsTilesetsAndLayers) {
    TMXRenderer map;
    ASSERT_TRUE(map.Load(dir.path() + "/", mapText()));
    ASSERT_EQ(map.tilesets.size(), 2u);
    const TMXTileset& a = *map.tilesets[0];
    EXPECT_EQ(a.name, "A");
    // The column count is not in the map text: the step is 16 + 2 = 18, and 36 / 18 = 2.
    EXPECT_EQ(a.columns, 2);
    EXPECT_EQ(a.firstGid, 1);
    // The end is exclusive: first number 1 plus two tiles gives 3, which is also where tileset B
    // begins. B has 2 x 2 tiles from 3, so its end is 7.
    EXPECT_EQ(a.endGid, 3);
    EXPECT_EQ(a.spacing, 2);
    EXPECT_EQ(map.tilesets[1]->endGid, 7);
    EXPECT_EQ(a.picture->GetPath().GetFullPath(), wxString(dir.path() + "/a.png"));

    ASSERT_EQ(map.layers.size(), 2u);
    const TMXLayer& ground = *map.layers[0];
    EXPECT_EQ(ground.name, "ground");
    EXPECT_FLOAT_EQ(ground.parallax, 1.0f);
    // A horizontal flip is stored as a negative tile number: 0x80000004 becomes -4. The vertical
    // flip bit is not taken off, so 1073741825 stays a number beyond both tilesets.
    EXPECT_EQ(ground.tiles, (std::vector<int>{1, 2, 3, -4, 1073741825, 7}));  // exactly width x height
    const TMXLayer& sky = *map.layers[1];
    EXPECT_FLOAT_EQ(sky.parallax, 0.5f);
    // The same rule holds for binary cells: 0x80000001 becomes -1, and 0 stays an empty cell.
    EXPECT_EQ(sky.tiles, (std::vector<int>{6, 0, 2, -1}));
}

TEST_F(TileMap, DrawsEachTileFromItsTileset) {
    TMXRenderer map;
    ASSERT_TRUE(map.Load(dir.path() + "/", mapText()));
    TMatrix3 shift;
    shift.Identity();
    shift.Translate(100, 50);
    // Loading may have left calls of its own in the record, and Decode is to see only those of the
    // Render call.
    backend.calls.clear();
    map.Render(shift);
    // Worked positions: number 2 is the second tile of A, so its source starts at 1 * 18 = 18.
    // Number 3 sits in column 2 of the first row, at 100 + 2 * 16 = 132. Number 6 is the fourth
    // tile of B, column 1 and row 1, so its source is 16, 16. The sky layer is expected at the
    // plain shift of 100, 50 too, although its parallax is 0.5.
    const auto batches = Decode(map);
    // Per layer, one batch per tileset it uses; numbers outside every
    // tileset (7, vertical flip) are not drawn; 3 belongs to the second set.
    const std::vector<std::vector<TileDraw>> expected = {
        {{1, 0, 0, 16, 16, 100, 50, 16, 16, false}, {1, 18, 0, 16, 16, 116, 50, 16, 16, false}},
        {{2, 0, 0, 16, 16, 132, 50, 16, 16, false}, {2, 16, 0, 16, 16, 100, 66, 16, 16, true}},
        {{1, 18, 0, 16, 16, 100, 66, 16, 16, false}, {1, 0, 0, 16, 16, 116, 66, 16, 16, true}},
        {{2, 16, 16, 16, 16, 100, 50, 16, 16, false}},
    };
    // The counts are asserted first because the loops index both lists by the expected sizes.
    ASSERT_EQ(batches.size(), expected.size());
    for (size_t b = 0; b < expected.size(); ++b) {
        ASSERT_EQ(batches[b].size(), expected[b].size()) << "batch " << b;
        for (size_t i = 0; i < expected[b].size(); ++i)
            EXPECT_EQ(batches[b][i], expected[b][i]) << "batch " << b << " tile " << i;
    }
}

// A refused tileset or layer does not fail the load: Load returns true for each case, and only the
// counts and the log tell what was left out.
TEST(TileMapInput, UntrustedMapsAreRefusedPieceByPiece) {
    struct Case {
        const char* name;
        std::string body;
        // A part of the expected log line; an empty text means that the log is not checked.
        const char* log;
        size_t tilesets, layers;
    };
    const std::string image = R"(<image source="t.png" width="32" height="32"/>)";
    // Some cases aim at arithmetic. A step of 30 + 4 = 34 leaves no whole column in 32 pixels, and
    // 16 - 16 gives a step of 0. 100000 x 100000 is more than 32 bits hold, and -2 x -2 gives a
    // harmless looking 4, so the product alone cannot decide. With the base "maps/", "../t.png" is
    // still inside while "../../t.png" climbs out. Unreadable CSV or zlib data keeps its layer,
    // unlike a wrong size or a missing encoding.
    const Case cases[] = {
        {"external tileset", R"(<tileset firstgid="1" source="x.tsx"/>)",
         "tmx: tilesets need to be inlined: the tileset file 'x.tsx' is not read", 0, 0},
        {"tileset without image", R"(<tileset firstgid="1" name="t" tilewidth="16" tileheight="16"/>)",
         "tmx: tilesets need to be inlined: tileset 't' has no image", 0, 0},
        {"no firstgid", R"(<tileset name="t" tilewidth="16" tileheight="16">)" + image + "</tileset>", "'firstgid'", 0,
         0},
        {"no tile width", R"(<tileset firstgid="1" tileheight="16">)" + image + "</tileset>", "'tilewidth'", 0, 0},
        {"number text", R"(<tileset firstgid="1" tilewidth="1x" tileheight="16">)" + image + "</tileset>",
         "'tilewidth'", 0, 0},
        {"no source", R"(<tileset firstgid="1" tilewidth="16" tileheight="16"><image width="3" height="3"/></tileset>)",
         "without a source", 0, 0},
        {"zero tile", R"(<tileset firstgid="1" tilewidth="0" tileheight="16">)" + image + "</tileset>",
         "unusable sizes", 0, 0},
        {"tile and spacing wider than image",
         R"(<tileset firstgid="1" tilewidth="30" tileheight="16" spacing="4">)" + image + "</tileset>",
         "unusable sizes", 0, 0},
        {"negative spacing cancelling the tile",
         R"(<tileset firstgid="1" tilewidth="16" tileheight="16" spacing="-16">)" + image + "</tileset>",
         "unusable sizes", 0, 0},
        {"absolute image",
         R"(<tileset firstgid="1" tilewidth="16" tileheight="16"><image source="/etc/t.png" width="32" height="32"/></tileset>)",
         "outside the game's files", 0, 0},
        {"climbing image",
         R"(<tileset firstgid="1" tilewidth="16" tileheight="16"><image source="../../t.png" width="32" height="32"/></tileset>)",
         "outside the game's files", 0, 0},
        {"huge image",
         R"(<tileset firstgid="1" tilewidth="16" tileheight="16"><image source="t.png" width="9000000" height="32"/></tileset>)",
         "unusable sizes", 0, 0},
        {"first number 0", R"(<tileset firstgid="0" tilewidth="16" tileheight="16">)" + image + "</tileset>",
         "unusable sizes", 0, 0},
        {"layer without data", R"(<layer name="l" width="2" height="2"/>)",
         "tmx: data in layer is missing: layer 'l' is skipped", 0, 0},
        {"chunked layer",
         R"(<layer name="c" width="2" height="2"><data encoding="csv"><chunk x="0" y="0" width="2" height="2">1,2,3,4</chunk></data></layer>)",
         "tmx: layer 'c' is skipped: infinite maps are not supported", 0, 0},
        {"layer without width", R"(<layer name="l" height="2"><data encoding="csv">1</data></layer>)", "'width'", 0, 0},
        {"huge layer", R"(<layer name="l" width="100000" height="100000"><data encoding="csv">1</data></layer>)",
         "is refused", 0, 0},
        {"negative layer", R"(<layer name="l" width="-2" height="-2"><data encoding="csv">1</data></layer>)",
         "is refused", 0, 0},
        {"no encoding", R"(<layer name="l" width="2" height="1"><data>1,2</data></layer>)", "names no encoding", 0, 0},
        {"bad csv", R"(<layer name="l" width="2" height="1"><data encoding="csv">1,x</data></layer>)", "no digit", 0,
         1},
        {"bad zlib", R"(<layer name="l" width="2" height="1"><data encoding="base64">AAAAAAAA</data></layer>)",
         "decompressing code failed in layer 'l'", 0, 1},
        {"one level up stays inside",
         R"(<tileset firstgid="1" tilewidth="16" tileheight="16"><image source="../t.png" width="32" height="32"/></tileset>)",
         "", 1, 0},
    };
    for (const Case& c : cases) {
        // Log and map are new for each case, so neither a line nor a layer of an earlier case can
        // satisfy a later one.
        CapturedLog log;
        TMXRenderer map;
        // EXPECT instead of ASSERT lets the remaining cases run after a failure, and the case name
        // tells which one it was.
        EXPECT_TRUE(map.Load("maps/", "<map>" + c.body + "</map>")) << c.name;
        EXPECT_EQ(map.tilesets.size(), c.tilesets) << c.name;
        EXPECT_EQ(map.layers.size(), c.layers) << c.name;
        if (*c.log) {
            EXPECT_TRUE(log.Contains(c.log)) << c.name << ": " << log.Text();
        }
    }
}

// A few kilobytes declaring 40 layers of 2048 x 2048 cells: the layers of one
// map share a budget, the ones beyond it are refused with a log line.
TEST(TileMapInput, LayersOfOneMapShareACellBudget) {
    // One cell is only four bytes; the other cells a layer declares are not in the data.
    const std::string cells = packCells({1});
    std::string text = "<map>";
    for (int i = 0; i < 40; ++i)
        text += "<layer name=\"l" + std::to_string(i) + "\" width=\"2048\" height=\"2048\"><data encoding=\"base64\">" +
                cells + "</data></layer>";
    text += "</map>";
    // This pins down what makes the input interesting: the declared cells come from a text of less
    // than 5000 bytes.
    EXPECT_LT(text.size(), 5000u);
    CapturedLog log;
    TMXRenderer map;
    ASSERT_TRUE(map.Load("", text));
    const long long perLayer = 2048LL * 2048;
    // A layer has 4194304 cells. The log below names l4 as the first one refused, so l0 to l3 are
    // kept, and the quotient is 4 only for a budget from 16777216 to 20971519 cells.
    EXPECT_EQ(static_cast<long long>(map.layers.size()), TMXRenderer::kMaxMapCells / perLayer);
    EXPECT_TRUE(log.Contains("tmx: layer 'l4' of 2048x2048 cells is refused: the map's layers would hold more than"))
        << log.Text();
    EXPECT_FALSE(log.Contains("'l5'")) << "one line for the map, not one per layer";
    ASSERT_FALSE(map.layers.empty());
    // The accepted layers still carry their data: the packed 1 arrives in the first cell.
    EXPECT_EQ(map.layers[0]->tiles[0], 1);
}

TEST(TileMapInput, ParseErrorsAndOddData) {
    CapturedLog log;
    TMXRenderer map;
    // The layer element is never closed, so the text is not well-formed XML.
    EXPECT_FALSE(map.Load("", "<map><layer name=\"a\"></map>"));
    EXPECT_TRUE(log.Contains("Failed to parse tmx file. Error: ")) << log.Text();
    EXPECT_TRUE(log.Contains("Position: ")) << log.Text();

    // 100000 nested open elements could exhaust the stack of a parser that recurses without a
    // limit. Load has to come back with false.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_FALSE(map.Load("", deep));

    // This text is well-formed, but its root is no map element, so it gets a different log line
    // from a parse error.
    EXPECT_FALSE(map.Load("", "<notamap/>"));
    EXPECT_TRUE(log.Contains("tmx: the text holds no map"));
    // The same object went through three failed loads and must hold no leftovers from them.
    EXPECT_TRUE(map.tilesets.empty());

    // Cells beyond width x height are dropped; short data leaves fewer cells;
    // a base64 layer that inflates to fewer bytes keeps the rest empty.
    TMXRenderer cells;
    ASSERT_TRUE(
        cells.Load("", "<map><layer name=\"l\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,2,3,4</data></layer>"
                       "<layer name=\"s\" width=\"3\" height=\"1\"><data encoding=\"base64\">" +
                           packCells({5}) +
                           "</data></layer>"
                           "<layer name=\"u\" width=\"2\" height=\"1\"><data encoding=\"xml\"/></layer></map>"));
    ASSERT_EQ(cells.layers.size(), 3u);
    EXPECT_EQ(cells.layers[0]->tiles, (std::vector<int>{1, 2}));
    // One packed cell is 4 of the 12 bytes that three cells need, so the last two stay 0.
    EXPECT_EQ(cells.layers[1]->tiles, (std::vector<int>{5, 0, 0}));
    // An encoding that is named but not read keeps the layer without cells, while a layer naming
    // none at all is dropped.
    EXPECT_TRUE(cells.layers[2]->tiles.empty());
}

}  // namespace

// A tile collides when its tileset gives it a tile element of its own; ids
// outside the tileset, repeated or unreadable ones add nothing.
TEST_F(TileMap, TilesWithTheirOwnElementCollide) {
    // The ids count from 0 within the tileset and do not include firstgid. B has four tiles, so 0
    // to 3 are valid and 4 is the first one outside.
    const std::string text = R"(<map width="1" height="1" tilewidth="16" tileheight="16">
 <tileset firstgid="3" name="B" tilewidth="16" tileheight="16">
  <image source="b.png" width="32" height="32"/>
  <tile id="2"/><tile id="0"><properties/></tile><tile id="2"/><tile id="4"/><tile id="-1"/><tile id="x"/><tile/>
 </tileset>
 <layer name="l" width="1" height="1"><data encoding="csv">3</data></layer>
</map>)";
    TMXRenderer map;
    ASSERT_TRUE(map.Load(dir.path() + "/", text));
    ASSERT_EQ(map.tilesets.size(), 1u);
    const TMXTileset& b = *map.tilesets[0];
    // The text gives 2, 0, 2; the list comes out sorted and without the repeat.
    EXPECT_EQ(b.collisionTiles, (std::vector<int>{0, 2}));
    // The fifth entry asks for id 4, one past the last tile, which must answer false.
    const bool expected[] = {true, false, true, false, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.HasCollision(i), expected[i]) << i;
}
