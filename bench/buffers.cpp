// Throughput of the byte buffer: compression, uncompression and the cipher,
// each beside the plain zlib call or memcpy that bounds it; uncompression also
// beside libdeflate, which the buffer itself inflates with.
#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "base/wxstring.h"
#include "ratioreporter.h"

namespace {

// Game-like content: text with repetition and some binary noise, so that
// deflate has real work to do.
const std::vector<unsigned char>& sampleContent() {
    // The lambda runs once, on the first call, and every benchmark then shares the same vector.
    // The fixed seed makes the bytes the same in each run of the program, so times from different
    // runs compare.
    static const std::vector<unsigned char> content = [] {
        std::vector<unsigned char> out;
        std::mt19937 gen(42);
        const char* words[] = {"scene", "object", "character", "dialog", "inventory", "action", "\n", " "};
        while (out.size() < (4u << 20)) {
            const char* w = words[gen() % 8];
            out.insert(out.end(), w, w + std::strlen(w));
            // On average one word in sixteen is followed by a single arbitrary byte, which breaks
            // up the matches deflate can find.
            if (gen() % 16 == 0)
                out.push_back(static_cast<unsigned char>(gen()));
        }
        // The loop stops only once the size has reached 4,194,304 bytes, so the last word may run
        // a few bytes past it. This cuts the content to exactly 4 MiB, a multiple of 16, which the
        // small-append benchmark steps through without a remainder.
        out.resize(4u << 20);
        return out;
    }();
    return content;
}

// The four uncompress benchmarks all inflate this one zlib stream, so their times differ by the
// decoder and not by the input.
std::vector<unsigned char> zlibCompressed() {
    const auto& content = sampleContent();
    // len goes in as the room available, here zlib's worst case, and comes back as the bytes
    // written; the resize then drops the unused tail.
    uLongf len = compressBound(content.size());
    std::vector<unsigned char> out(len);
    compress(out.data(), &len, content.data(), content.size());
    out.resize(len);
    return out;
}

void BM_BufferCompress(benchmark::State& state) {
    const auto& content = sampleContent();
    for (auto _ : state) {
        // A new buffer is filled in each iteration, so the time holds its construction, the append
        // and its release besides the compression. The plain zlib benchmark has none of these.
        TMemoryBuffer b;
        b.AppendData(content.data(), content.size());
        if (!b.Compress())
            state.SkipWithError("Compress failed");
        benchmark::DoNotOptimize(b.GetData());
    }
    // The rate counts uncompressed bytes here and in the uncompress benchmarks, so throughput
    // compares in both directions.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_BufferCompress)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress(benchmark::State& state) {
    const auto& content = sampleContent();
    std::vector<unsigned char> out(compressBound(content.size()));
    for (auto _ : state) {
        // compress overwrites len with the packed size, so it is set again each time; otherwise
        // the next call would be told that only that much room exists.
        uLongf len = out.size();
        compress(out.data(), &len, content.data(), content.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond);

void BM_BufferUncompress(benchmark::State& state) {
    const auto& content = sampleContent();
    const auto packed = zlibCompressed();
    for (auto _ : state) {
        TMemoryBuffer b;
        b.AppendData(packed.data(), packed.size());
        if (!b.Uncompress(static_cast<long>(content.size())))
            state.SkipWithError("Uncompress failed");
        benchmark::DoNotOptimize(b.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_BufferUncompress)->Unit(benchmark::kMillisecond);

void BM_BufferUncompressInto(benchmark::State& state) {
    const auto& content = sampleContent();
    const auto packed = zlibCompressed();
    // Source and destination both outlive the loop, so filling the source is not timed and the
    // destination is used again in each iteration. Every pass reads the same packed bytes, so this
    // form of Uncompress must leave the source as it was.
    TMemoryBuffer source;
    source.AppendData(packed.data(), packed.size());
    TMemoryBuffer dest;
    for (auto _ : state) {
        if (!source.Uncompress(dest, static_cast<long>(content.size())))
            state.SkipWithError("Uncompress failed");
        benchmark::DoNotOptimize(dest.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_BufferUncompressInto)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    const auto& content = sampleContent();
    const auto packed = zlibCompressed();
    std::vector<unsigned char> out(content.size());
    for (auto _ : state) {
        // As with compress, the length is both input and output and has to start at the full room
        // for each call.
        uLongf len = out.size();
        uncompress(out.data(), &len, packed.data(), packed.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

void BM_LibdeflateUncompress(benchmark::State& state) {
    const auto& content = sampleContent();
    const auto packed = zlibCompressed();
    std::vector<unsigned char> out(content.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t len = 0;
    // One untimed inflate proves the output before the loop. The tests run in order: a null
    // decompressor is never passed on, and the bytes are compared only once the length is known to
    // match.
    if (!d ||
        libdeflate_zlib_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &len) !=
            LIBDEFLATE_SUCCESS ||
        len != content.size() || std::memcmp(out.data(), content.data(), len) != 0)
        state.SkipWithError("libdeflate gave other bytes");
    for (auto _ : state) {
        // The result is not tested here because the same input was checked above. The room is
        // passed by value and len only receives the size, so nothing needs resetting between
        // calls.
        libdeflate_zlib_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &len);
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_LibdeflateUncompress)->Unit(benchmark::kMillisecond);

void BM_BufferCipher(benchmark::State& state) {
    const auto& content = sampleContent();
    TMemoryBuffer b;
    // The buffer is filled once, outside the timing. Each iteration after the first encrypts
    // whatever the one before left in b.
    b.AppendData(content.data(), content.size());
    const wxString password(L"secret");
    for (auto _ : state) {
        b.Encrypt(password, nullptr, 0);
        benchmark::DoNotOptimize(b.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_BufferCipher)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const auto& content = sampleContent();
    std::vector<unsigned char> out(content.size());
    for (auto _ : state) {
        std::memcpy(out.data(), content.data(), content.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop a copy that
        // the next iteration overwrites.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Assembling content from small pieces, as the file writers do.
void BM_BufferAppendSmall(benchmark::State& state) {
    const auto& content = sampleContent();
    for (auto _ : state) {
        TMemoryBuffer b;
        // Makes 262,144 rounds of two small appends each: 12 bytes of the content, then the offset
        // as a number. The bound at + 16 keeps every read inside the content.
        for (size_t at = 0; at + 16 <= content.size(); at += 16) {
            b.AppendData(content.data() + at, 12);
            b << static_cast<unsigned long>(at);
        }
        benchmark::DoNotOptimize(b.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_BufferAppendSmall)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The reporter collects the times during this call, so the ratios can be asked for only
    // afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions exactly, since the reporter looks the times up
    // by them. The first of a pair is divided by the second: 2.00 means the buffer took twice the
    // CPU time of its baseline.
    const std::pair<const char*, const char*> pairs[] = {{"BM_BufferCompress", "BM_ZlibCompress"},
                                                         {"BM_BufferUncompress", "BM_LibdeflateUncompress"},
                                                         {"BM_BufferUncompressInto", "BM_LibdeflateUncompress"},
                                                         {"BM_BufferUncompress", "BM_ZlibUncompress"},
                                                         {"BM_BufferUncompressInto", "BM_ZlibUncompress"},
                                                         {"BM_BufferCipher", "BM_Memcpy"},
                                                         {"BM_BufferAppendSmall", "BM_Memcpy"}};
    std::printf("\nCPU time ratios on the same 4 MB:\n");
    for (const auto& p : pairs)
        std::printf("  %-24s / %-24s %6.2f\n", p.first, p.second, reporter.CpuRatio(p.first, p.second));
    std::printf("baselines: zlib's compress() and uncompress() and libdeflate's zlib inflate (its output checked\n"
                "  equal) of the same bytes into a buffer of the right size, and one memcpy of them (the bound of\n"
                "  the cipher and of appending)\n");
    benchmark::Shutdown();
    return 0;
}
