// Tiled TMX maps: orthogonal tile layers (CSV or base64 + zlib data) over
// tilesets written inside the map, one image each, drawn tile by tile
// through the graphics interface. Maps are untrusted: elements with missing
// or unusable attributes are skipped with a log line. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/wxstring.h"

class TPictureIO;
struct TMatrix3;

struct TMXTileset {
    TMXTileset();
    ~TMXTileset();
    std::unique_ptr<TPictureIO> picture;
    std::string source;  // the image's source attribute
    std::string name;
    int tileWidth = 0, tileHeight = 0;
    int columns = 0;
    int imageWidth = 0, imageHeight = 0;
    int spacing = 0;
    int firstGid = 0;
    int endGid = 0;  // columns x rows + firstGid (exclusive)
    // Tiles (numbered from 0 in the tileset) that have a tile element of
    // their own: they collide. Sorted, each once.
    std::vector<int> collisionTiles;
    bool HasCollision(int tile) const;
};

struct TMXLayer {
    std::string name;
    int width = 0, height = 0;
    float parallax = 1.0f;
    // One per cell in row order; 0 empty, negative: tile -value mirrored.
    std::vector<int> tiles;
};

class TMXRenderer {
public:
    // Layers larger than this many cells are refused, and so is a layer that
    // would take the map's layers together beyond kMaxMapCells.
    static constexpr long long kMaxCells = 1LL << 22;
    static constexpr long long kMaxMapCells = 1LL << 24;

    TMXRenderer();
    ~TMXRenderer();
    TMXRenderer(const TMXRenderer&) = delete;
    TMXRenderer& operator=(const TMXRenderer&) = delete;

    // Parses the map text and appends its tilesets and layers. Image paths
    // are directory + source (the caller's directory ends with its
    // separator); a source that is absolute or climbs above the directory is
    // refused. False when the text is no XML map.
    bool Load(const std::string& directory, const std::string& text);
    // Draws every layer (one batch each) under the transform.
    void Render(const TMatrix3& transform);

    std::vector<std::unique_ptr<TMXTileset>> tilesets;
    std::vector<std::unique_ptr<TMXLayer>> layers;
};

// The game paths of the tileset pictures a TMX map file names; empty for a
// file that is no map.
std::vector<wxString> TileMapFilesNamed(const wxString& path);
