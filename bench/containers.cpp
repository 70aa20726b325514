// Reading every entry of a 200 MB container of compressed entries through the
// registry, against reading the same stored bytes with pread() and inflating
// them with libdeflate (what the registry itself inflates with, the fastest a
// user would pick) and, beside it, with plain zlib. The reported counter
// "ratio" is registry / libdeflate baseline; "ratio_zlib" registry / zlib.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "files/composedfileManager.h"
#include "files/gamepacker.h"
#include "files/tfile.h"

namespace {

constexpr size_t kTotalBytes = 200u * 1024 * 1024;
constexpr size_t kEntryBytes = 2u * 1024 * 1024;

struct Game {
    std::string dir;
    std::string mainFile;
    std::vector<wxString> paths;
    std::vector<size_t> sizes;
    // Where each entry's stored bytes lie, for the baseline.
    std::vector<std::pair<long, long>> stored;
};

// Moderately compressible content, like pictures and sounds that still shrink.
std::string content(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((rng() % 23) + (i % 7));
    return s;
}

Game& game() {
    static Game g = [] {
        Game made;
        std::string pattern = (std::filesystem::temp_directory_path() / "brnbenchXXXXXX").string();
        made.dir = mkdtemp(pattern.data());
        made.mainFile = made.dir + "/game.brn";
        std::map<wxString, std::string> files;
        for (size_t i = 0; i * kEntryBytes < kTotalBytes; ++i) {
            wxString path = wxString::Format(L"data/entry%d.bin", static_cast<int>(i));
            files[path] = content(kEntryBytes, static_cast<unsigned>(i));
            made.paths.push_back(path);
            made.sizes.push_back(kEntryBytes);
        }
        TGamePackOptions options;
        options.password = L"bench";
        options.flags = kContentCompressed;
        TGamePacker::PackFiles(files, wxFileName(wxString(made.mainFile)), options);
        TComposedFileManager::InitMainContainer(wxFileName(wxString(made.mainFile)), L"bench");
        TComposedFile* main = TComposedFileManager::GetMainContainer();
        for (const wxString& p : made.paths) {
            TComposedFileInfo info;
            TComposedFileManager::GetComposedFileInfo(wxFileName(p), info);
            long offset = 0, size = 0;
            uint32_t flags = 0;
            main->GetEntryLocation(info.index, offset, size, flags);
            made.stored.emplace_back(offset, size);
        }
        return made;
    }();
    return g;
}

// The bytes every entry inflated to, added up: each side's must match.
size_t g_expectedTotal = 0;

double registrySeconds() {
    Game& g = game();
    auto start = std::chrono::steady_clock::now();
    size_t total = 0;
    for (const wxString& p : g.paths) {
        TMemoryFile mem;
        TComposedFileManager::GetMemoryFile(mem, wxFileName(p));
        total += static_cast<size_t>(mem.GetSize());
    }
    benchmark::DoNotOptimize(total);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_expectedTotal = total;
    return t;
}

double baselineSeconds(bool withLibdeflate) {
    Game& g = game();
    auto start = std::chrono::steady_clock::now();
    int fd = ::open(g.mainFile.c_str(), O_RDONLY);
    std::vector<unsigned char> in, out;
    size_t total = 0;
    libdeflate_decompressor* d = withLibdeflate ? libdeflate_alloc_decompressor() : nullptr;
    for (size_t i = 0; i < g.stored.size(); ++i) {
        in.resize(static_cast<size_t>(g.stored[i].second));
        ssize_t got = ::pread(fd, in.data(), in.size(), g.stored[i].first);
        out.resize(g.sizes[i]);
        size_t outLen = 0;
        if (got > 0 && d) {
            if (libdeflate_zlib_decompress(d, in.data(), static_cast<size_t>(got), out.data(), out.size(), &outLen) !=
                LIBDEFLATE_SUCCESS)
                outLen = 0;
        } else if (got > 0) {
            uLongf len = out.size();
            if (uncompress(out.data(), &len, in.data(), static_cast<uLong>(got)) == Z_OK)
                outLen = len;
        }
        total += outLen;
    }
    libdeflate_free_decompressor(d);
    ::close(fd);
    benchmark::DoNotOptimize(total);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (total != g_expectedTotal) {
        std::fprintf(stderr, "bench_containers: the baseline inflated %zu bytes where the registry read %zu\n", total,
                     g_expectedTotal);
        std::exit(1);
    }
    return t;
}

void BM_ReadCompressedContainer(benchmark::State& state) {
    wxLog::loglevel = 0;
    game();
    // One untimed round first brings the container into the page cache for
    // every side, and the sides take turns at going first: none pays alone
    // for reading the 200 MB from the disk.
    registrySeconds();
    double registry = 0, baseline = 0, zlibBaseline = 0;
    bool registryFirst = true;
    for (auto _ : state) {
        double r = 0;
        if (registryFirst)
            r = registrySeconds();
        baseline += baselineSeconds(true);
        zlibBaseline += baselineSeconds(false);
        if (!registryFirst)
            r = registrySeconds();
        registryFirst = !registryFirst;
        registry += r;
        state.SetIterationTime(r);
    }
    state.counters["ratio"] = baseline > 0 ? registry / baseline : 0;
    state.counters["ratio_zlib"] = zlibBaseline > 0 ? registry / zlibBaseline : 0;
    state.counters["registry_s"] = registry / static_cast<double>(state.iterations());
    state.counters["baseline_s"] = baseline / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotalBytes));
}

BENCHMARK(BM_ReadCompressedContainer)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\n\"ratio\": registry read of every entry / baseline; \"ratio_zlib\": the same against zlib\n"
        "baseline: pread() of each entry's stored bytes from the container file and one libdeflate zlib\n"
        "  inflate (zlib's uncompress for ratio_zlib) into a buffer of the entry's size, sizes checked equal\n");
    std::error_code ec;
    std::filesystem::remove_all(game().dir, ec);
    return 0;
}
