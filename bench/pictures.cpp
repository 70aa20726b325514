// Decoding 256 x 256 pictures of each format through the picture formats,
// with the player's default of premultiplied alpha, beside the format
// library's own decode call on the same bytes followed by a plain
// premultiplying loop (channel x alpha / 255); the outputs are checked equal
// before timing. JPEG pictures are opaque: nothing to premultiply.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomicfile.h"
#include "files/tfile.h"
#include "graphics/pictures/pictureFormat.h"
#include "graphics/pictures/pictureJPG.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"
#include "graphics/pictures/pictureWebP.h"
#include "ratioreporter.h"
#include "testutil/jpegfile.h"

namespace {

// The picture writers, both output buffers and the strides of the WebP and JPEG baselines depend
// on this one side, so a buffer holds 256 * 256 * 4 = 262144 bytes.
constexpr int kSide = 256;

// A picture with gradients and some noise, so the coders have work.
std::vector<unsigned char> sampleRGBA() {
    std::vector<unsigned char> p(size_t(kSide) * kSide * 4);
    unsigned seed = 1;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The unsigned arithmetic wraps, and the seed starts at 1, so each run encodes the
            // same picture and timings stay comparable.
            seed = seed * 1103515245u + 12345u;
            unsigned char* q = &p[(size_t(y) * kSide + size_t(x)) * 4];
            q[0] = uint8_t(x);
            // The top four bits of a 32-bit seed add 0 to 15 of noise. The cast wraps large sums:
            // y = 250 with noise 10 gives 260, stored as 4.
            q[1] = uint8_t(y + (seed >> 28));
            q[2] = uint8_t((x + y) / 2);
            // Alpha falls from 255 at x = 0 to 255 - 63 = 192 at x = 255. It is below 255 from the
            // fifth column on, so premultiplying changes colours, and it never reaches zero, which
            // would wipe them out.
            q[3] = uint8_t(255 - (x / 4));
        }
    return p;
}

std::string dir() {
    // The directory is made on the first call and shared by later ones. mkdtemp replaces the X's
    // in place, so the template has to be a writable array.
    static std::string d = [] {
        char t[] = "/tmp/brn_picbenchXXXXXX";
        return std::string(mkdtemp(t));
    }();
    return d;
}

std::string writeFile(const char* name, const std::string& bytes) {
    const std::string path = dir() + "/" + name;
    brnWriteFileAtomic(path, bytes.data(), bytes.size());
    return path;
}

const std::string& pngPath() {
    // The static runs the encoder once, on the first call. The benchmarks call this while passing
    // arguments, before their timed loops, so encoding is not measured.
    static std::string path = [] {
        auto rgba = sampleRGBA();
        std::string out;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only reports the size needed. The second call writes the data
        // and sets size to the bytes used, to which the string is then trimmed. Row stride 0 means
        // tightly packed rows.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
        out.resize(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
        out.resize(size);
        return writeFile("a.png", out);
    }();
    return path;
}

const std::string& webpPath() {
    static std::string path = [] {
        auto rgba = sampleRGBA();
        uint8_t* out = nullptr;
        // This encoding is lossy, which does not disturb the comparison: both decoders start from
        // the same file, not from the sample pixels. libwebp allocates the output, so it is copied
        // into the string before WebPFree.
        size_t n = WebPEncodeRGBA(rgba.data(), kSide, kSide, kSide * 4, 85, &out);
        std::string s(reinterpret_cast<char*>(out), n);
        WebPFree(out);
        return writeFile("a.webp", s);
    }();
    return path;
}

const std::string& jpegPath() {
    static std::string path = [] {
        auto rgba = sampleRGBA();
        const std::string s = brntest::jpegFile(rgba.data(), kSide, kSide, 4, 75);
        return writeFile("a.jpg", s);
    }();
    return path;
}

// The baselines call this on every iteration, so they pay for reading the file as the picture
// format does. A file that can't be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// The engine's path: open, header, bitmap in a reused block, pixels, with
// the player's default (premultiplied alpha).
template <class Format>
bool decodeOnce(const std::string& path, TPictureMemBlock& block, TPictureMEM& bmp) {
    TFile file;
    file.OpenRead(wxFileName(wxString(path)));
    Format format;
    int w = 0, h = 0;
    // The bitmap gets its block first, then the size found in the header, and only then its
    // memory, because InitMemory comes before ReadData has anywhere to put pixels.
    bmp.SetMemoryBlock(&block);
    if (!format.ReadHeader(file, &w, &h))
        return false;
    bmp.SetImageSize(w, h);
    bmp.InitMemory(true);
    // The result is kept so that CleanUp runs whether or not the pixels could be read.
    const bool ok = format.ReadData(file, bmp);
    format.CleanUp();
    return ok;
}

// The baseline's premultiplying: what a user writes after the library call.
void premultiply(unsigned char* p, size_t pixels) {
    // Division truncates: colour 200 with alpha 192 gives 38400 / 255 = 150. The byte comparison
    // in samePixels needs the picture format to round the same way. Alpha itself stays unchanged.
    for (size_t i = 0; i < pixels; ++i, p += 4)
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(unsigned(p[c]) * p[3] / 255);
}

// The libraries alone, on the bytes read from the same file each time.
void libPNG(const std::string& path, std::vector<unsigned char>& out) {
    const std::string bytes = fileBytes(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    // Set after the header is read, since that step fills in the file's own format; changing it
    // here asks libpng to convert to four 8-bit channels.
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    premultiply(out.data(), out.size() / 4);
}

void libWebP(const std::string& path, std::vector<unsigned char>& out) {
    const std::string bytes = fileBytes(path);
    // The decoder gets the buffer's size as its limit and a stride of 256 * 4 = 1024 bytes, which
    // leaves no padding between rows.
    WebPDecodeRGBAInto(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data(), out.size(), kSide * 4);
    premultiply(out.data(), out.size() / 4);
}

void libJPEG(const std::string& path, std::vector<unsigned char>& out) {
    const std::string bytes = fileBytes(path);
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error manager must be in place before the decompressor is created, as creation can
    // already report errors. The standard one ends the process on a fatal error.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    // libjpeg reads straight from this memory, so bytes must outlive the decoding.
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header picks a default colour space, so the choice goes after it and before
    // jpeg_start_decompress. This libjpeg-turbo extension fills the fourth byte with 255, matching
    // an opaque picture.
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        // jpeg_read_scanlines advances output_scanline, which also ends the loop, so the row
        // address is worked out first: row 3 starts at byte 3 * 256 * 4 = 3072.
        JSAMPROW r = out.data() + size_t(d.output_scanline) * kSide * 4;
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

// Both sides give the same pixels for the file.
template <class Format>
bool samePixels(const std::string& path, void (*lib)(const std::string&, std::vector<unsigned char>&)) {
    TPictureMemBlock block(100000);
    TPictureMEM bmp;
    std::vector<unsigned char> theirs(size_t(kSide) * kSide * 4);
    // The size is compared before memcmp runs, so it can't read past the end of a smaller bitmap.
    if (!decodeOnce<Format>(path, block, bmp) || bmp.GetMemorySize() != int64_t(theirs.size()))
        return false;
    lib(path, theirs);
    return std::memcmp(bmp.GetMemoryData(), theirs.data(), theirs.size()) == 0;
}

template <class Format>
void decodeThroughFormat(benchmark::State& state, const std::string& path,
                         void (*lib)(const std::string&, std::vector<unsigned char>&)) {
    if (!samePixels<Format>(path, lib)) {
        state.SkipWithError("the picture format and the library give different pixels");
        return;
    }
    // The block outlives the loop while each iteration makes a new bitmap, so the block's memory
    // can be reused between decodes.
    TPictureMemBlock block(100000);
    for (auto _ : state) {
        TPictureMEM bmp;
        if (!decodeOnce<Format>(path, block, bmp))
            state.SkipWithError("decode");
        benchmark::DoNotOptimize(bmp.GetMemoryData());
    }
}

void decodeThroughLibrary(benchmark::State& state, const std::string& path,
                          void (*lib)(const std::string&, std::vector<unsigned char>&)) {
    // Allocated once outside the loop, so the baseline is not charged for a new buffer per
    // picture.
    std::vector<unsigned char> out(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        lib(path, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_PicturePNG(benchmark::State& s) { decodeThroughFormat<TPicturePNG>(s, pngPath(), libPNG); }
void BM_PictureWebP(benchmark::State& s) { decodeThroughFormat<TPictureWebP>(s, webpPath(), libWebP); }
void BM_PictureJPG(benchmark::State& s) { decodeThroughFormat<TPictureJPG>(s, jpegPath(), libJPEG); }
void BM_LibPNG(benchmark::State& s) { decodeThroughLibrary(s, pngPath(), libPNG); }
void BM_LibWebP(benchmark::State& s) { decodeThroughLibrary(s, webpPath(), libWebP); }
void BM_LibJPEG(benchmark::State& s) { decodeThroughLibrary(s, jpegPath(), libJPEG); }

// Receives one value per repetition; an empty vector would have no minimum to dereference.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The fastest of five runs: what the code costs when nothing else interferes.
#define PICTURE_BENCH(name) \
    BENCHMARK(name)->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", Fastest)
// Each format is registered next to its library baseline, and main pairs them by these function
// names.
PICTURE_BENCH(BM_PicturePNG);
PICTURE_BENCH(BM_LibPNG);
PICTURE_BENCH(BM_PictureWebP);
PICTURE_BENCH(BM_LibWebP);
PICTURE_BENCH(BM_PictureJPG);
PICTURE_BENCH(BM_LibJPEG);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_PicturePNG", "BM_LibPNG"}, {"BM_PictureWebP", "BM_LibWebP"}, {"BM_PictureJPG", "BM_LibJPEG"}};
    std::printf("\ntime per 256x256 picture, picture format (premultiplied, the player's default) / library decode "
                "(goal: at most 1.2)\n");
    std::printf("baseline: libpng's simplified read, WebPDecodeRGBAInto or libjpeg to RGBA of the same file's bytes,\n"
                "  then a plain loop premultiplying PNG and WebP pixels; outputs checked equal to the format's\n");
    for (const auto& p : pairs) {
        // The slash ends the bare function name: with Repetitions(5) the benchmark library reports
        // names such as BM_PicturePNG/repeats:5.
        auto a = reporter.fastestCpu.find(std::string(p.first) + "/");
        auto b = reporter.fastestCpu.find(std::string(p.second) + "/");
        // A pair is left out when a filter skipped either side, and a zero baseline time is never
        // divided by.
        if (a != reporter.fastestCpu.end() && b != reporter.fastestCpu.end() && b->second > 0)
            std::printf("  %-16s / %-12s %8.2f\n", p.first, p.second, a->second / b->second);
    }
    benchmark::Shutdown();
    // The error code overload keeps a failed removal from throwing. This waits until the
    // benchmarks are done because they reopen the files on each iteration.
    std::error_code ec;
    std::filesystem::remove_all(dir(), ec);
    return 0;
}
