// links: brn_media
// Random bytes as the text of a TMX tile map: parsing, tilesets, CSV and
// base64 + zlib layers, with the numbers the drawing relies on checked.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "media/tilemap.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    TMXRenderer map;
    map.Load("maps/", std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& set : map.tilesets) {
        check(set->picture != nullptr);
        check(set->columns >= 1 && set->tileWidth > 0 && set->tileHeight > 0 && set->spacing >= 0);
        check(set->firstGid >= 1 && set->endGid > set->firstGid);
        // Every source rectangle lies inside the image.
        const int last = set->endGid - 1 - set->firstGid;
        check((set->tileWidth + set->spacing) * (last % set->columns) + set->tileWidth <= set->imageWidth);
    }
    for (const auto& layer : map.layers) {
        check(layer->width > 0 && layer->height > 0);
        check(static_cast<long long>(layer->tiles.size()) <= static_cast<long long>(layer->width) * layer->height);
    }
    return 0;
}
