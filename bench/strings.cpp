// Text conversion and formatting speed: UTF-8 to wxString and back, and the
// engine's formatter against the C library's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/wxstring.h"
#include "ratioreporter.h"

namespace {

// Mixed text: ASCII, two-, three- and four-byte sequences.
std::string sampleUtf8(size_t bytes) {
    // The euro segment is two adjacent literals because a hex escape takes in as many hex digits
    // as follow it: written together, \xAC12 would be read as one escape and not as the byte AC
    // followed by the text 12.
    static const char* segments[] = {"Hello, world! ", "caf\xC3\xA9 ",
                                     "\xE2\x82\xAC"
                                     "12 ",
                                     "\xF0\x9F\x98\x80 "};
    std::string s;
    // Whole segments are appended until the size is reached, so no multi-byte sequence is cut, but
    // the text can run over: asking for 16 bytes gives 14 + 6 = 20.
    for (size_t i = 0; s.size() < bytes; ++i)
        s += segments[i % 4];
    return s;
}

void BM_Utf8ToWxString(benchmark::State& state) {
    const std::string text = sampleUtf8(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        wxString s(text);
        benchmark::DoNotOptimize(s.data());
    }
    // Counts the real length of the text, not the argument, since sampleUtf8 may return more than
    // was asked for.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToWxString)->Arg(16)->Arg(256)->Arg(64 * 1024);

void BM_WxStringToUtf8(benchmark::State& state) {
    const std::string text = sampleUtf8(static_cast<size_t>(state.range(0)));
    // Converted once before the loop, so only the way back to UTF-8 is timed. The rate below is
    // still in UTF-8 bytes, which keeps it comparable with BM_Utf8ToWxString.
    const wxString s(text);
    for (auto _ : state) {
        std::string out = s.mb_str();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WxStringToUtf8)->Arg(16)->Arg(256)->Arg(64 * 1024);

void BM_FormatEngine(benchmark::State& state) {
    const wxString name(L"sprite_42");
    int i = 0;
    for (auto _ : state) {
        wxString s = wxString::Format(L"object %s at %d,%d size %5.2f id %08x", name, i, -i, 1.25, 0xBEEFu);
        benchmark::DoNotOptimize(s.data());
        // The changing number keeps the formatted text from being the same on each pass; i = 7
        // prints as 7,-7.
        ++i;
    }
}
BENCHMARK(BM_FormatEngine);

void BM_FormatNarrowArgument(benchmark::State& state) {
    // Same call as in BM_FormatEngine except that the name is a std::string, so whatever the
    // formatter does to accept a narrow argument falls inside the timed loop.
    const std::string name = "sprite_42";
    int i = 0;
    for (auto _ : state) {
        wxString s = wxString::Format(L"object %s at %d,%d size %5.2f id %08x", name, i, -i, 1.25, 0xBEEFu);
        benchmark::DoNotOptimize(s.data());
        ++i;
    }
}
BENCHMARK(BM_FormatNarrowArgument);

void BM_FormatSnprintf(benchmark::State& state) {
    const char* name = "sprite_42";
    int i = 0;
    // Large enough for this format: with ten digits for i and eleven characters for -i the text is
    // 65 characters plus the terminator.
    char buf[128];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "object %s at %d,%d size %5.2f id %08x", name, i, -i, 1.25, 0xBEEFu);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}
BENCHMARK(BM_FormatSnprintf);

void BM_FormatBufferEngine(benchmark::State& state) {
    const wxString name(L"sprite_42");
    int i = 0;
    wchar_t buf[128];
    for (auto _ : state) {
        // The size is given in elements of buf; sizeof buf would count bytes and overstate it.
        // Unlike wxString::Format above, this writes into a buffer reused by each pass, so no
        // result string is built.
        int n = _wsnprintf(buf, 128, L"object %s at %d,%d size %5.2f id %08x", name.c_str(), i, -i, 1.25, 0xBEEFu);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}
BENCHMARK(BM_FormatBufferEngine);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nformatting, CPU time ratio to snprintf:\n");
    // These names must match the registered function names, because the reporter is asked for its
    // ratios by name after the run.
    for (const char* name : {"BM_FormatEngine", "BM_FormatNarrowArgument", "BM_FormatBufferEngine"})
        std::printf("  %-24s / BM_FormatSnprintf %6.2f\n", name, reporter.CpuRatio(name, "BM_FormatSnprintf"));
    std::printf("baseline: the C library's snprintf of the same format and arguments into a char buffer (narrow\n"
                "  text; the engine's formatter writes wide text); the conversions have no baseline\n");
    benchmark::Shutdown();
    return 0;
}
