/*
 * Turns the text of a TMX map into tilesets and layers and draws them as batches of textured
 * rectangles. Load checks the nesting, parses a writable copy and walks the children of the map
 * element in document order; a reader for tilesets and one for layers either append a finished
 * object to the map or drop it. A cell holds a map-wide tile number whose sign carries the
 * horizontal flip, and Render matches it against the range firstGid to endGid of a tileset to find
 * the picture and the source rectangle. Layers draw on a shared cell budget that also counts those
 * from an earlier Load. TileMapFilesNamed uses the same loading path just to collect picture
 * paths.
 */
#include "media/tilemap.h"

#include <rapidxml/rapidxml.hpp>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>

#include "base/base64.h"
#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "files/xmlProjectReader.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"

namespace {

using Node = rapidxml::xml_node<char>;

// Maps nest four levels; deeper text is no map and must not exhaust the
// stack of the recursive parser.
constexpr int kMaxNesting = 32;
// Largest tileset image side taken from a map.
constexpr int kMaxImageSide = 1 << 16;

// A missing attribute and an empty one both come back as an empty string; pass found where the two
// must be told apart.
std::string attribute(const Node* node, const char* name, bool* found = nullptr) {
    const auto* a = node->first_attribute(name);
    if (found)
        *found = a != nullptr;
    // The value points into the parse buffer, so it is copied out to outlive the document.
    return a ? std::string(a->value(), a->value_size()) : std::string();
}

// A decimal integer with an optional minus sign and nothing else.
bool parseInt(const std::string& text, int& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto r = std::from_chars(begin, end, out);
    // The parse must reach the end of the text, so "12px" fails, and a number beyond int gives an
    // error code instead of wrapping. For "12px" out already holds 12 by then, so use it only
    // after a true result.
    return r.ec == std::errc() && r.ptr == end && !text.empty();
}

// Reads the named integer attributes; false (logged) when one is missing or
// no integer.
bool readInts(const Node* node, const char* what, std::initializer_list<std::pair<const char*, int*>> fields) {
    // Stops at the first bad field. Fields before it are already written, so a caller has to
    // discard the half-filled object on false.
    for (const auto& [name, out] : fields) {
        bool found = false;
        const std::string text = attribute(node, name, &found);
        if (!found || !parseInt(text, *out)) {
            BRN_LOG(wxLOG_Error, L"tmx: %s without a usable '%s' attribute, skipped", what, name);
            return false;
        }
    }
    return true;
}

// The result is a view into the given text, not a copy, and is valid only as long as that buffer
// lives.
std::string_view trimmed(const char* text, size_t n) {
    std::string_view s(text, n);
    const char* ws = " \t\n\v\f\r";
    const size_t first = s.find_first_not_of(ws);
    // Blank text has no first character to keep; without this exit the length below would be
    // computed from npos.
    if (first == std::string_view::npos)
        return {};
    // For two spaces, "1,2" and a newline, first is 2 and the last kept index is 4, which gives a
    // length of 3.
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

// A tile number as stored: Tiled's horizontal-flip bit becomes the sign.
int cellValue(uint32_t n) {
    // 0x80000005 becomes -5. The masked number is at most 0x7FFFFFFF, so the negation always fits
    // an int.
    if (n & 0x80000000u)
        return -static_cast<int>(n & 0x7FFFFFFFu);
    return static_cast<int>(n);
}

// Whether a picture source from the map stays inside the map's directory
// tree: relative, without drive, and never above the directory.
bool confinedSource(const std::string& directory, const std::string& source) {
    // The colon test catches drive forms such as "c:tiles.png", which start with no separator.
    if (source.empty() || source[0] == '/' || source[0] == '\\' || source.find(':') != std::string::npos)
        return false;
    // Walks the parts between separators of either kind and keeps a running depth. The depth
    // carries over from the directory into the source: "maps/town/" gives 2, so "../../img/a.png"
    // goes 1, 0, 1, 2 and passes, while a third ".." would reach -1 and fail.
    auto components = [](const std::string& path, int& depth) {
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find_first_of("/\\", start);
            if (end == std::string::npos)
                end = path.size();
            const std::string part = path.substr(start, end - start);
            if (part == "..") {
                // Tested at each step and not just at the end, so a path that dips below zero
                // fails even if later parts climb back up.
                if (--depth < 0)
                    return false;
            } else if (!part.empty() && part != ".") {
                ++depth;
            }
            // After the last part end equals the size, so start becomes size + 1 and ends the
            // loop.
            start = end + 1;
        }
        return true;
    };
    int depth = 0;
    if (!components(directory, depth))
        return false;
    return components(source, depth);
}

// Fills a set of its own and moves it into the map as the last step, so an early return leaves the
// map as it was.
void readTileset(const std::string& directory, const Node* node, TMXRenderer& map) {
    const Node* image = node->first_node("image");
    if (!image) {
        bool external = false;
        const std::string file = attribute(node, "source", &external);
        if (external)
            BRN_LOG(wxLOG_Error, L"tmx: tilesets need to be inlined: the tileset file '%s' is not read", file.c_str());
        else
            BRN_LOG(wxLOG_Error, L"tmx: tilesets need to be inlined: tileset '%s' has no image",
                    attribute(node, "name").c_str());
        return;
    }
    auto set = std::make_unique<TMXTileset>();
    set->name = attribute(node, "name");
    bool hasSource = false;
    set->source = attribute(image, "source", &hasSource);
    if (!hasSource || set->source.empty()) {
        BRN_LOG(wxLOG_Error, L"tmx: tileset image without a source, skipped");
        return;
    }
    if (!readInts(image, "tileset image", {{"width", &set->imageWidth}, {"height", &set->imageHeight}}) ||
        !readInts(node, "tileset",
                  {{"firstgid", &set->firstGid}, {"tilewidth", &set->tileWidth}, {"tileheight", &set->tileHeight}}))
        return;
    // Spacing is optional and stays 0 when absent, but a present value that is no integer drops
    // the tileset.
    if (node->first_attribute("spacing") && !readInts(node, "tileset", {{"spacing", &set->spacing}}))
        return;
    const TMXTileset& s = *set;
    // These bounds carry the arithmetic that follows. One tile plus spacing must fit the image, so
    // columns and rows come out as at least 1 and Render can divide by columns. With image sides
    // capped, the spacing is bounded too, and the int sums below cannot overflow. The sums here
    // are widened because tile size and spacing are still unchecked.
    if (s.tileWidth <= 0 || s.tileHeight <= 0 || s.spacing < 0 || s.imageWidth <= 0 || s.imageHeight <= 0 ||
        s.imageWidth > kMaxImageSide || s.imageHeight > kMaxImageSide || s.firstGid < 1 ||
        static_cast<long long>(s.tileWidth) + s.spacing > s.imageWidth ||
        static_cast<long long>(s.tileHeight) + s.spacing > s.imageHeight) {
        BRN_LOG(wxLOG_Error,
                L"tmx: tileset '%s' has unusable sizes (image %dx%d, tile %dx%d, spacing %d, firstgid %d), skipped",
                s.name.c_str(), s.imageWidth, s.imageHeight, s.tileWidth, s.tileHeight, s.spacing, s.firstGid);
        return;
    }
    // N tiles need only N - 1 gaps, so one extra gap is added to the image before dividing. With a
    // width of 134, tiles of 32 and spacing 2, this is 136 / 34 = 4 columns.
    set->columns = (s.spacing + s.imageWidth) / (s.spacing + s.tileWidth);
    const int rows = (s.spacing + s.imageHeight) / (s.spacing + s.tileHeight);
    // Two sides of 65536 with tiles of one pixel make 2^32 tiles, hence the wide type. With 4
    // columns, 3 rows and firstGid 5 the end is 17, so the set owns the numbers 5 to 16.
    const long long end = static_cast<long long>(set->columns) * rows + s.firstGid;
    if (end > INT_MAX) {
        BRN_LOG(wxLOG_Error, L"tmx: tileset '%s' numbers its tiles beyond the range, skipped", s.name.c_str());
        return;
    }
    // Must be set before the loop below, which uses the range to reject ids the image has no tile
    // for.
    set->endGid = static_cast<int>(end);
    for (const Node* tile = node->first_node("tile"); tile; tile = tile->next_sibling("tile")) {
        int id = -1;
        if (parseInt(attribute(tile, "id"), id) && id >= 0 && id < set->endGid - set->firstGid)
            set->collisionTiles.push_back(id);
    }
    // std::unique removes only neighbouring duplicates and HasCollision uses a binary search; both
    // need the sorted order.
    std::sort(set->collisionTiles.begin(), set->collisionTiles.end());
    set->collisionTiles.erase(std::unique(set->collisionTiles.begin(), set->collisionTiles.end()),
                              set->collisionTiles.end());
    if (!confinedSource(directory, set->source)) {
        BRN_LOG(wxLOG_Error, L"tmx: tileset image '%s' lies outside the game's files, skipped", set->source.c_str());
        return;
    }
    const wxFileName path = wxFileName::NormalizePath(wxString(directory + set->source));
    // The picture gets its path only after the source has passed the confinement test above.
    set->picture->Set(TSprite(path));
    map.tilesets.push_back(std::move(set));
}

// Collects digits and emits a cell at a comma or at the end of the text. An empty field between
// two commas gives a 0 cell, while a comma at the very end adds none. Surplus cells are dropped;
// too few leave tiles shorter than the layer's size, which Render copes with by going by the size
// of tiles.
void readCsv(std::string_view text, TMXLayer& layer, size_t cells) {
    uint32_t value = 0;
    bool pending = false;
    for (char c : text) {
        // Line breaks are ignored and do not separate values, so rows still need a comma between
        // them.
        if (c == '\n' || c == '\r')
            continue;
        if (c == ',') {
            if (layer.tiles.size() < cells)
                layer.tiles.push_back(cellValue(value));
            value = 0;
            pending = false;
            continue;
        }
        if (c < '0' || c > '9') {
            BRN_LOG(wxLOG_Error, L"tmx: layer '%s' holds a character that is no digit, the rest is left empty",
                    layer.name.c_str());
            return;
        }
        // Unsigned, because a flipped tile uses the top bit: 2147483649 is 0x80000001 and is
        // stored as -1.
        value = value * 10u + static_cast<uint32_t>(c - '0');
        pending = true;
    }
    // The last number has no comma after it; pending tells it from a text that is empty or ends in
    // a comma.
    if (pending && layer.tiles.size() < cells)
        layer.tiles.push_back(cellValue(value));
}

void readBase64(std::string_view text, TMXLayer& layer, size_t cells) {
    const std::string packed = base64_decode(text);
    // The cells are inflated in place: four little-endian bytes each.
    layer.tiles.assign(cells, 0);
    auto* raw = reinterpret_cast<unsigned char*>(layer.tiles.data());
    // Goes in as the capacity in bytes and comes back as the number of bytes written.
    uLongf got = static_cast<uLongf>(cells * 4);
    const int rc =
        uncompress(raw, &got, reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()));
    if (rc != Z_OK) {
        BRN_LOG(wxLOG_Error, L"decompressing code failed in layer '%s'", layer.name.c_str());
        // After a short or damaged stream the part already inflated is kept; any other failure
        // leaves the whole layer empty.
        if (rc != Z_BUF_ERROR && rc != Z_DATA_ERROR)
            got = 0;
    }
    const size_t filled = std::min<size_t>(got, cells * 4) / 4;
    // Each cell is assembled from its own four bytes before they are overwritten, so the in-place
    // pass never reads a converted cell. Building it by shifts makes the result independent of the
    // machine's byte order: 05 00 00 80 becomes 0x80000005 and is stored as -5.
    for (size_t i = 0; i < filled; ++i) {
        const unsigned char* b = raw + i * 4;
        layer.tiles[i] = cellValue(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    // A partial last cell and everything after the inflated bytes stay empty.
    std::fill(layer.tiles.begin() + static_cast<std::ptrdiff_t>(filled), layer.tiles.end(), 0);
}

// The cells the map's layers hold so far, and whether a layer beyond the
// budget was logged already (later ones are skipped without a line each).
struct CellBudget {
    // Counts declared cells, width times height, and not the number of tiles the data really
    // supplied.
    long long used = 0;
    bool logged = false;
};

// Runs its size and budget checks before a data reader may allocate cells, and charges the budget
// only for a layer that is kept.
void readLayer(const Node* node, TMXRenderer& map, CellBudget& budget) {
    const Node* data = node->first_node("data");
    if (!data) {
        BRN_LOG(wxLOG_Error, L"tmx: data in layer is missing: layer '%s' is skipped", attribute(node, "name").c_str());
        return;
    }
    auto layer = std::make_unique<TMXLayer>();
    layer->name = attribute(node, "name");
    if (data->first_node("chunk")) {
        BRN_LOG(wxLOG_Error, L"tmx: layer '%s' is skipped: infinite maps are not supported", layer->name.c_str());
        return;
    }
    if (const Node* props = node->first_node("properties")) {
        for (const Node* p = props->first_node(); p; p = p->next_sibling()) {
            if (attribute(p, "name") != "parallax")
                continue;
            const std::string v = attribute(p, "value");
            float f = 1.0f;
            // A leading number is enough here, so "0.5x" counts as 0.5; text without one leaves
            // the factor as it was.
            const auto r = std::from_chars(v.data(), v.data() + v.size(), f);
            if (r.ec == std::errc())
                layer->parallax = f;
        }
    }
    if (!readInts(node, "layer", {{"width", &layer->width}, {"height", &layer->height}}))
        return;
    const long long cells = static_cast<long long>(layer->width) * layer->height;
    // Width and height are tested one by one because two negative values have a positive product:
    // -3 x -4 would pass as 12 cells.
    if (layer->width <= 0 || layer->height <= 0 || cells > TMXRenderer::kMaxCells) {
        BRN_LOG(wxLOG_Error, L"tmx: layer '%s' of %dx%d cells is refused", layer->name.c_str(), layer->width,
                layer->height);
        return;
    }
    // Every layer takes its declared cells at once: the layers of one map
    // share a budget, so a small file cannot ask for gigabytes.
    if (budget.used + cells > TMXRenderer::kMaxMapCells) {
        if (!budget.logged)
            BRN_LOG(wxLOG_Error,
                    L"tmx: layer '%s' of %dx%d cells is refused: the map's layers would hold more than %lld cells "
                    L"(later layers beyond that are refused too)",
                    layer->name.c_str(), layer->width, layer->height, TMXRenderer::kMaxMapCells);
        budget.logged = true;
        return;
    }
    bool hasEncoding = false;
    const std::string encoding = attribute(data, "encoding", &hasEncoding);
    if (!hasEncoding) {
        BRN_LOG(wxLOG_Error, L"tmx: data of layer '%s' names no encoding, skipped", layer->name.c_str());
        return;
    }
    // Trimming matters to the CSV reader, which stops at the first space or tab it meets. The view
    // points into the parse buffer, which lives until Load returns.
    const std::string_view text = trimmed(data->value(), data->value_size());
    if (encoding == "csv")
        readCsv(text, *layer, static_cast<size_t>(cells));
    else if (encoding == "base64")
        readBase64(text, *layer, static_cast<size_t>(cells));
    // A layer whose data broke off part-way is still kept and charged.
    budget.used += cells;
    map.layers.push_back(std::move(layer));
}

}  // namespace

// The constructor and destructor are defined here because the header only declares TPictureIO, and
// unique_ptr needs the full type to destroy it.
TMXTileset::TMXTileset() : picture(std::make_unique<TPictureIO>()) {}
TMXTileset::~TMXTileset() = default;

// Takes a number local to the tileset, counted from 0: subtract firstGid from a cell's absolute
// value first.
bool TMXTileset::HasCollision(int tile) const {
    return std::binary_search(collisionTiles.begin(), collisionTiles.end(), tile);
}

TMXRenderer::TMXRenderer() = default;
TMXRenderer::~TMXRenderer() = default;

// True means that a map element was found, even if all its tilesets and layers were skipped. On
// false nothing has been appended.
bool TMXRenderer::Load(const std::string& directory, const std::string& text) {
    // rapidxml parses in place: it writes into the zero-terminated buffer and its nodes point
    // there. The copy is declared before the document so that it outlives it.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    if (!XmlNestingWithin(text.data(), text.data() + text.size(), kMaxNesting)) {
        BRN_LOG(wxLOG_Error, L"Failed to parse tmx file. Error: %s Position: %d %s", "elements nest too deep", 0, "");
        return false;
    }
    rapidxml::xml_document<char> doc;
    try {
        doc.parse<0>(copy.data());
    } catch (const rapidxml::parse_error& e) {
        const char* where = e.where<char>();
        // A position outside the buffer is reported as 0. The excerpt starts up to 8 characters
        // earlier and runs for at most 40, so an error at 100 shows the characters 92 to 131.
        long offset = where && where >= copy.data() && where <= copy.data() + text.size() ? where - copy.data() : 0;
        const long from = offset >= 8 ? offset - 8 : 0;
        // The original text: the parse wrote into the copy.
        const std::string around = text.substr(static_cast<size_t>(from), 40);
        BRN_LOG(wxLOG_Error, L"Failed to parse tmx file. Error: %s Position: %d %s", e.what(), static_cast<int>(offset),
                around.c_str());
        return false;
    }
    const Node* root = doc.first_node("map");
    if (!root) {
        BRN_LOG(wxLOG_Error, L"tmx: the text holds no map");
        return false;
    }
    CellBudget budget;
    // A repeated Load appends, so layers already held count against the budget as well.
    for (const auto& layer : layers)
        budget.used += static_cast<long long>(layer->width) * layer->height;
    for (const Node* child = root->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name == "tileset")
            readTileset(directory, child, *this);
        else if (name == "layer")
            readLayer(child, *this, budget);
    }
    return true;
}

void TMXRenderer::Render(const TMatrix3& transform) {
    if (!graphics)
        return;
    // Pictures are refreshed once per call, before their sprite handles are fetched for the
    // batches.
    for (auto& set : tilesets)
        set->picture->RefreshSprite(false);
    const unsigned int white = 0xFFFFFFFFu;
    // A batch draws with one texture: each tileset of a layer gets its own.
    for (const auto& layer : layers) {
        for (const auto& set : tilesets) {
            TSpriteHandle* sprite = set->picture->GetSpriteHandle();
            // Skipped before BeginBatch, so that each batch begun is also finished.
            if (!sprite)
                continue;
            graphics->BeginBatch();
            const int w = layer->width;
            for (size_t i = 0; i < layer->tiles.size(); ++i) {
                const int v = layer->tiles[i];
                const int n = v < 0 ? -v : v;
                // Empty cells drop out here too: their number is 0 and firstGid is at least 1.
                if (n < set->firstGid || n >= set->endGid)
                    continue;
                const int local = n - set->firstGid;
                // With firstGid 1, 4 columns, tiles of 32 and spacing 2, tile 7 has local number
                // 6, column 2 and row 1, so its source starts at (68, 34).
                const wxRect source((set->tileWidth + set->spacing) * (local % set->columns),
                                    (set->tileHeight + set->spacing) * (local / set->columns), set->tileWidth,
                                    set->tileHeight);
                const int cell = static_cast<int>(i);
                // Cells are laid out by the tile size of the set being drawn, without spacing.
                // Cell 7 of a layer 5 wide sits in column 2, row 1, at (64, 32) for tiles of 32.
                const FloatRect dest{static_cast<float>(cell % w) * static_cast<float>(set->tileWidth),
                                     static_cast<float>(cell / w) * static_cast<float>(set->tileHeight),
                                     static_cast<float>(set->tileWidth), static_cast<float>(set->tileHeight)};
                graphics->Draw(sprite, transform, source, dest, 1.0f, v < 0, white, nullptr);
            }
            graphics->FinishBatch();
        }
    }
}

std::vector<wxString> TileMapFilesNamed(const wxString& path) {
    std::vector<wxString> named;
    // The extension is compared without regard to case, before the file is opened at all.
    if (wxFileName(path).GetExt().CmpNoCase(L"tmx") != 0)
        return named;
    TMemoryFile file;
    if (!TComposedFileManager::GetMemoryFile(file, wxFileName(path)) || file.GetSize() <= 0)
        return named;
    // Load joins directory and source by plain concatenation, so the separator has to be added
    // here.
    std::string directory = wxFileName(path).GetPath().mb_str();
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    TMXRenderer map;
    // The result needs no test: a failed Load leaves no tilesets and the list stays empty.
    map.Load(directory, std::string(reinterpret_cast<const char*>(file.GetBuffer()), size_t(file.GetSize())));
    // Only tilesets whose picture the map may use are kept by Load.
    for (const auto& set : map.tilesets)
        named.push_back(wxFileName::NormalizePath(wxString(directory + set->source)).GetFullPath());
    return named;
}
