// Digest speed: the engine's MD5 and SHA-1 (as the byte-buffer cipher, the
// typed-script string methods, the program cache and the savegame code call
// them) beside nettle's, on the same bytes.
#include <benchmark/benchmark.h>

#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "base/md5.h"
#include "base/sha1.h"
#include "fastest.h"
#include "ratioreporter.h"

namespace {

const std::vector<unsigned char>& sampleBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out(1u << 20);
        std::mt19937 gen(7);
        for (auto& b : out)
            b = static_cast<unsigned char>(gen());
        return out;
    }();
    return bytes;
}

// Hashes the first state.range(0) sample bytes with `hash` once an iteration.
template <class Hash>
void hashLoop(benchmark::State& state, Hash hash) {
    const auto& bytes = sampleBytes();
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        hash(bytes.data(), n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_Md5Engine(benchmark::State& state) {
    hashLoop(state, [](const unsigned char* data, size_t n) {
        char* hex = MD5String(reinterpret_cast<const char*>(data), n);
        benchmark::DoNotOptimize(hex);
        std::free(hex);
    });
}

// The same work with nettle: digest and the same hex text in a malloc'd block.
void BM_Md5Nettle(benchmark::State& state) {
    hashLoop(state, [](const unsigned char* data, size_t n) {
        md5_ctx ctx;
        md5_init(&ctx);
        md5_update(&ctx, n, data);
        unsigned char digest[MD5_DIGEST_SIZE];
        md5_digest(&ctx, sizeof digest, digest);
        static const char kHex[] = "0123456789abcdef";
        char* hex = static_cast<char*>(std::malloc(2 * MD5_DIGEST_SIZE + 1));
        for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
            hex[2 * i] = kHex[digest[i] >> 4];
            hex[2 * i + 1] = kHex[digest[i] & 0x0f];
        }
        hex[2 * MD5_DIGEST_SIZE] = '\0';
        benchmark::DoNotOptimize(hex);
        std::free(hex);
    });
}

void BM_Sha1Engine(benchmark::State& state) {
    hashLoop(state, [](const unsigned char* data, size_t n) {
        unsigned char hash[20];
        sha1::calc(data, static_cast<int>(n), hash);
        benchmark::DoNotOptimize(hash);
    });
}

void BM_Sha1Nettle(benchmark::State& state) {
    hashLoop(state, [](const unsigned char* data, size_t n) {
        sha1_ctx ctx;
        sha1_init(&ctx);
        sha1_update(&ctx, n, data);
        unsigned char hash[SHA1_DIGEST_SIZE];
        sha1_digest(&ctx, sizeof hash, hash);
        benchmark::DoNotOptimize(hash);
    });
}

#define DIGEST_BENCH(name)                                                                                 \
    BENCHMARK(name)->Arg(64)->Arg(1 << 20)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics( \
        "min", benchfastest::Fastest)
DIGEST_BENCH(BM_Md5Engine);
DIGEST_BENCH(BM_Md5Nettle);
DIGEST_BENCH(BM_Sha1Engine);
DIGEST_BENCH(BM_Sha1Nettle);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_Md5Engine/64", "BM_Md5Nettle/64"},
        {"BM_Md5Engine/1048576", "BM_Md5Nettle/1048576"},
        {"BM_Sha1Engine/64", "BM_Sha1Nettle/64"},
        {"BM_Sha1Engine/1048576", "BM_Sha1Nettle/1048576"},
    };
    // On 64 bytes the baseline's inlined calls overlap from one iteration to
    // the next, which one call from a function of its own cannot.
    std::printf("\nCPU time ratios, fastest of 5 runs (goal: at most 1.05 on 1 MiB, the engine's digests as fast as "
                "nettle's):\n");
    for (const auto& p : pairs)
        std::printf("  %-22s / %-22s %6.2f\n", p.first, p.second, reporter.FastestCpuRatio(p.first, p.second));
    std::printf("baseline: nettle's md5 and sha1 (init, update, digest) over the same 64 bytes and 1 MiB, MD5 with "
                "the same hex text in a new block\n");
    benchmark::Shutdown();
    return 0;
}
