// brn-build-game on a large game: 600 MB of assets (pictures and sounds of
// bytes that do not compress, as real ones do not) named by a project of 500
// scenes. The tool runs as a process against a baseline in this program
// that copies the same bytes into one file, flushes it to disk (as the
// builder must before it replaces a game) and compresses the project's text
// with zlib; they run in turn, each into a fresh output. Goals: the build at
// most 2x the baseline's time; its peak memory a fixed amount, whatever the
// assets' size (printed beside the assets' size).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "median.h"
#include "processrun.h"

namespace {

constexpr int kScenes = 500;
constexpr int kSounds = 100;
constexpr size_t kPictureBytes = 400 * 1000;
constexpr size_t kSoundBytes = 4 * 1000 * 1000;

std::string scratch;
std::vector<std::string> assetPaths;  // relative to scratch/assets
uint64_t assetBytes = 0;

// Bytes that do not compress: a xorshift stream.
void writeNoise(const std::string& path, size_t size, uint64_t seed) {
    std::vector<uint64_t> words(size / 8 + 1);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint64_t& w : words) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        w = x;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), static_cast<long>(size));
}

// The project: each scene shows a picture and plays a sound of its own set.
void makeGame() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
                      "  <Game GameGameName=\"Large\"/>\n  <Scenes tableId=\"4\">\n";
    for (int s = 0; s < kScenes; ++s) {
        const std::string picture = "pics/scene" + std::to_string(s) + ".png";
        const std::string sound = "sounds/theme" + std::to_string(s % kSounds) + ".ogg";
        xml += "    <Scene id=\"" + std::to_string(s) + "\" name=\"S" + std::to_string(s) +
               "\" SceneBackgroundMusic=\"" + sound + "\"><SceneSprite name=\"bg\" path=\"" + picture +
               "\" pause=\"0\"><position x=\"0\" y=\"0\"/></SceneSprite></Scene>\n";
        assetPaths.push_back(picture);
        writeNoise(scratch + "/assets/" + picture, kPictureBytes, static_cast<uint64_t>(s));
        assetBytes += kPictureBytes;
    }
    for (int k = 0; k < kSounds; ++k) {
        const std::string sound = "sounds/theme" + std::to_string(k) + ".ogg";
        assetPaths.push_back(sound);
        writeNoise(scratch + "/assets/" + sound, kSoundBytes, 1000u + static_cast<uint64_t>(k));
        assetBytes += kSoundBytes;
    }
    xml += "  </Scenes>\n</BrennacAdventure>\n";
    std::ofstream(scratch + "/game.xml", std::ios::binary) << xml;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The baseline: every asset read and written into one file through one
// buffer of 1 MiB, the file flushed to disk, and the project's text
// compressed by zlib.
double copySeconds(const std::string& target) {
    const auto start = std::chrono::steady_clock::now();
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(1 << 20);
    bool ok = out >= 0;
    for (const std::string& path : assetPaths) {
        const int in = open((scratch + "/assets/" + path).c_str(), O_RDONLY);
        ok = ok && in >= 0;
        for (ssize_t n; in >= 0 && (n = read(in, buffer.data(), buffer.size())) > 0;)
            ok = ok && write(out, buffer.data(), static_cast<size_t>(n)) == n;
        if (in >= 0)
            close(in);
    }
    ok = ok && fsync(out) == 0;
    if (out >= 0)
        close(out);
    const std::string project = readAll(scratch + "/game.xml");
    uLongf packed = compressBound(static_cast<uLong>(project.size()));
    std::vector<Bytef> compressed(packed);
    ok = ok && compress(compressed.data(), &packed, reinterpret_cast<const Bytef*>(project.data()),
                        static_cast<uLong>(project.size())) == Z_OK;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "bench_buildgame: the baseline's copy failed\n");
        std::exit(1);
    }
    return t;
}

std::vector<double> ratios, buildSeconds, baselineSeconds, peaks;

void BM_BuildLargeGameVsCopy(benchmark::State& state) {
    const std::string output = scratch + "/out/game.brn", copy = scratch + "/copy.bin";
    std::filesystem::create_directories(scratch + "/out");
    const std::vector<std::string> tool = {BRN_BUILD_GAME_EXE, scratch + "/game.xml", scratch + "/assets", output};
    int round = 0;
    for (auto _ : state) {
        // Each side first in every other round: what one leaves the disk to
        // write back falls on both alike.
        double b = 0;
        TRun r;
        const auto baseline = [&] {
            std::filesystem::remove(copy);
            b = copySeconds(copy);
            std::filesystem::remove(copy);
        };
        const auto build = [&] {
            std::filesystem::remove(output);
            r = runProcess(nullptr, tool);
        };
        if (round++ % 2 == 0) {
            baseline();
            build();
        } else {
            build();
            baseline();
        }
        if (!r.ok || std::filesystem::file_size(output) < assetBytes) {
            state.SkipWithError("the game was not built");
            return;
        }
        baselineSeconds.push_back(b);
        buildSeconds.push_back(r.seconds);
        peaks.push_back(r.peakMiB);
        ratios.push_back(r.seconds / b);
        state.SetIterationTime(r.seconds);
    }
    std::filesystem::remove(output);
    state.counters["ratio"] = median(ratios);
    state.counters["peak_MiB"] = median(peaks);
}

BENCHMARK(BM_BuildLargeGameVsCopy)->Iterations(6)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/brn_buildgame_XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    scratch = dir;
    makeGame();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nbrn-build-game on %zu files of %.0f MB / copy of the same bytes (goal: at most 2): %.2f "
                "(medians %.3f s / %.3f s); peak memory of the build %.1f MiB for %.0f MB of assets (goal: a fixed "
                "amount, not the assets' size)\n",
                assetPaths.size(), static_cast<double>(assetBytes) / 1e6, median(ratios), median(buildSeconds),
                median(baselineSeconds), median(peaks), static_cast<double>(assetBytes) / 1e6);
    std::printf("baseline: every asset read and written into one file through a 1 MiB buffer, the file flushed to "
                "disk with fsync, and the project's XML text compressed with zlib's compress; run in turn with the "
                "tool as a process (each first in every other pair), each into a fresh output; the ratio is the "
                "median of the pairs' ratios\n");
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch);
    return 0;
}
