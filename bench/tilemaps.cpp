// Loading Tiled maps whose layers are base64 text of zlib-compressed cells:
// a map of 10 layers of 256 x 256 cells and one of 100 layers of 32 x 32,
// both with an inlined tileset. Player: TMXRenderer::Load (RapidXML, the
// tree's base64 decoder, zlib). Baseline: tinyxml2 parsing the same text,
// FFmpeg's base64 decoder and zlib into the same cell lists; the cells are
// checked equal. Ratio: player time / baseline time (goal: at most 1.2).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>
#include <zlib.h>

extern "C" {
#include <libavutil/base64.h>
}

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/wxlog.h"
#include "fastest.h"
#include "media/tilemap.h"

namespace {

struct Shape {
    int layers, side;
};
// The benchmark argument is an index into this table, and mapText, g_equal and main use the same
// index. Shape 0 has 10 * 65536 = 655360 cells, shape 1 has 100 * 1024 = 102400, so the second
// weighs more on the work done per layer.
constexpr Shape kShapes[] = {{10, 256}, {100, 32}};

std::string makeMap(const Shape& shape) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.2\" orientation=\"orthogonal\">\n"
                       " <tileset firstgid=\"1\" name=\"ground\" tilewidth=\"16\" tileheight=\"16\">\n"
                       "  <image source=\"ground.png\" width=\"256\" height=\"256\"/>\n </tileset>\n";
    // A fixed seed gives the same map on each run. It is not reset between layers, so the sequence
    // carries on from one layer to the next, and the unsigned arithmetic wraps by definition.
    uint32_t seed = 11;
    for (int l = 0; l < shape.layers; ++l) {
        std::vector<unsigned char> raw;
        for (int i = 0; i < shape.side * shape.side; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Mostly a few ground tiles, some empty cells, some mirrored.
            uint32_t cell = (seed >> 28) < 3 ? 0 : 1 + (seed >> 24) % 24;
            // Bit 31 marks a mirrored cell, set for one value in sixteen of bits 8 to 11. It can
            // also land on an empty cell, which cellValue turns back into plain 0.
            if ((seed >> 8) % 16 == 0)
                cell |= 0x80000000u;
            // Lowest byte first: tile 6 becomes 06 00 00 00, and mirrored 06 00 00 80.
            for (int k = 0; k < 4; ++k)
                raw.push_back(static_cast<unsigned char>(cell >> (8 * k)));
        }
        // size starts as the worst-case bound and compress lowers it to the length really written,
        // so only that many bytes of packed are encoded below.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        std::vector<unsigned char> packed(size);
        compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
        const std::string side = std::to_string(shape.side);
        text += " <layer name=\"layer " + std::to_string(l) + "\" width=\"" + side + "\" height=\"" + side +
                "\">\n  <data encoding=\"base64\" compression=\"zlib\">\n   " +
                base64_encode(packed.data(), static_cast<unsigned int>(size)) + "\n  </data>\n </layer>\n";
    }
    return text + "</map>\n";
}

const std::string& mapText(int i) {
    // Each map is built once and kept, so repeated runs read the same text. References handed out
    // stay valid when the other shape is added, as std::map does not move its elements.
    static std::map<int, std::string> made;
    if (!made.count(i))
        made[i] = makeMap(kShapes[i]);
    return made[i];
}

// Copies the cells out of the renderer's layers into the form baselineLoad returns, so that the
// two results can be compared with ==. The copy is part of the timed load.
std::vector<std::vector<int>> playerLoad(const std::string& text) {
    TMXRenderer map;
    map.Load("maps/", text);
    std::vector<std::vector<int>> cells;
    for (const auto& layer : map.layers)
        cells.push_back(layer->tiles);
    return cells;
}

// Folds the mirror bit into the sign: 0x80000006 becomes -6 and 6 stays 6. The bit is masked off
// before the negation, so the value always fits an int.
int cellValue(uint32_t n) { return n & 0x80000000u ? -static_cast<int>(n & 0x7FFFFFFFu) : static_cast<int>(n); }

std::vector<std::vector<int>> baselineLoad(const std::string& text) {
    std::vector<std::vector<int>> cells;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return cells;
    const tinyxml2::XMLElement* map = doc.FirstChildElement("map");
    // A document without a map element skips the loop and gives an empty list.
    for (const tinyxml2::XMLElement* layer = map ? map->FirstChildElement("layer") : nullptr; layer;
         layer = layer->NextSiblingElement("layer")) {
        const int w = layer->IntAttribute("width"), h = layer->IntAttribute("height");
        const tinyxml2::XMLElement* data = layer->FirstChildElement("data");
        const char* t = data ? data->GetText() : nullptr;
        if (!t || w <= 0 || h <= 0)
            continue;
        // makeMap puts line breaks and indentation around the base64 text, and FFmpeg's decoder
        // rejects such characters, so both ends are trimmed first. Text of nothing but blanks ends
        // up empty.
        std::string trimmed(t);
        trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
        trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
        std::vector<uint8_t> packed(size_t(AV_BASE64_DECODE_SIZE(trimmed.size())) + 3);
        const int n = av_base64_decode(packed.data(), trimmed.c_str(), int(packed.size()));
        // Sized from the layer's attributes and zeroed, so cells the data does not reach stay
        // empty. Filling the words directly from bytes relies on a little-endian host, matching
        // the byte order makeMap writes.
        std::vector<uint32_t> raw(size_t(w) * h, 0);
        uLongf got = static_cast<uLongf>(raw.size() * 4);
        // got limits the output to the layer's size. A failed base64 decode gives a negative n,
        // passed on as length 0, which leaves the cells at zero.
        uncompress(reinterpret_cast<Bytef*>(raw.data()), &got, packed.data(), static_cast<uLong>(n > 0 ? n : 0));
        std::vector<int> out(raw.size());
        for (size_t i = 0; i < raw.size(); ++i)
            out[i] = cellValue(raw[i]);
        cells.push_back(std::move(out));
    }
    return cells;
}

// Keyed by shape index, written by the player's runs of BM_Load and read by main once all runs are
// over.
std::map<int, bool> g_equal;

using Cells = std::vector<std::vector<int>>;

// One load of the argument's map by the given reader; the player's side also
// checks its cells against the baseline's.
void BM_Load(benchmark::State& state, Cells (*load)(const std::string&)) {
    // The map is generated here, before the timed loop, so neither reader is charged for it.
    const std::string& text = mapText(int(state.range(0)));
    size_t layers = 0;
    for (auto _ : state) {
        Cells cells = load(text);
        layers = cells.size();
        benchmark::DoNotOptimize(cells);
    }
    // The check loads the map once more on each side after the loop, so it adds nothing to the
    // measured time.
    if (load == playerLoad)
        g_equal[int(state.range(0))] = playerLoad(text) == baselineLoad(text);
    state.counters["layers"] = double(layers);
}

// The capture name becomes part of the benchmark's name, as in BM_Load/player/0; main builds the
// same strings to look up the times, so a rename has to be made in both places.
BENCHMARK_CAPTURE(BM_Load, player, playerLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK_CAPTURE(BM_Load, tinyxml2_zlib, baselineLoad)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    wxLog::loglevel = 0;
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    std::printf("\nBaseline: tinyxml2 parses the same map text, FFmpeg's base64 decoder and zlib's uncompress fill "
                "the same cell lists (checked equal).\n");
    for (int i = 0; i < 2; ++i) {
        const std::string arg = std::to_string(i);
        const double player = reporter.times["BM_Load/player/" + arg],
                     base = reporter.times["BM_Load/tinyxml2_zlib/" + arg];
        // A ratio needs a positive time from both sides; otherwise the shape gets no line.
        if (player <= 0 || base <= 0)
            continue;
        // Lower is better for the player: 12 ms against 10 ms prints 1.20, just within the goal.
        std::printf("%d base64+zlib layers of %dx%d cells: TMX load / tinyxml2+zlib (goal: at most 1.2): %.2f%s\n",
                    kShapes[i].layers, kShapes[i].side, kShapes[i].side, player / base,
                    g_equal[i] ? "" : "  [CELLS DIFFER]");
    }
    return 0;
}
