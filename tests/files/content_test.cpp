// Stored forms of entries: every content flag written by the writer and read
// back byte for byte, the chunk layout, and corrupt stored data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "files/composedfileManager.h"
#include "files/entrycontent.h"
#include "files/gamepacker.h"
#include "files/tfile.h"
#include "files_test_util.h"

using namespace filestest;

namespace {

// An empty result is answered without using the buffer pointer, so an entry of length 0 compares
// equal to "".
std::string memoryText(TMemoryFile& mem) {
    return mem.GetSize() ? std::string(reinterpret_cast<char*>(mem.GetBuffer()), static_cast<size_t>(mem.GetSize()))
                         : std::string();
}

// Open delivers an entry as it is stored, still packed or enciphered, whereas GetMemoryFile
// decodes it. Comparing the two shows what the writer really did. A failed open returns a marker
// text, so that it cannot pass for an empty entry.
std::string storedBytes(const wxString& path) {
    TFile file;
    if (!TComposedFileManager::Open(file, wxFileName(path)))
        return "<not opened>";
    std::string out(static_cast<size_t>(file.GetFileLength()), '\0');
    if (!out.empty())
        file.ReadMem(out.data(), out.size());
    return out;
}

}  // namespace

TEST(EntryContent, EveryFlagRoundTrips) {
    RegistryReset reset;
    TempDir dir;
    // The explicit length 16 is needed because the literal contains zero bytes, at which a plain
    // conversion would stop. It covers the 8-byte PNG signature, the chunk length and "IHDR";
    // width and height follow at 16 and 20.
    const std::string pngLike =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + u32be(640) + u32be(480) + randomBytes(500, 3);
    // The sizes are chosen around the limits of the formats: 100 bytes is less than the 300 that
    // header enciphering covers, 10 bytes cannot hold a picture header, and 9 MiB + 123 needs a
    // second chunk.
    struct Case {
        const wchar_t* path;
        std::string content;
        uint32_t flags;
    } cases[] = {
        {L"raw.bin", randomBytes(1000, 1), 0},
        {L"empty.bin", "", 0},
        {L"zip.txt", textBytes(50000, 2), kContentCompressed},
        {L"zipcipher.txt", textBytes(40000, 3), kContentCompressed | kContentEncrypted},
        {L"cipher.bin", randomBytes(3000, 4), kContentEncrypted},
        {L"head.ogv", randomBytes(5000, 5), kContentHeaderEncrypted},
        {L"headshort.ogv", randomBytes(100, 6), kContentHeaderEncrypted},
        {L"pics/pic.png", pngLike, kContentPictureHeader},
        {L"pics/ciphered.png", pngLike, kContentPictureHeader | kContentEncrypted},
        {L"tiny.png", "0123456789", kContentPictureHeader},
        {L"chunks.bin", textBytes(9 * 1024 * 1024 + 123, 7), kContentCompressedChunks},
        {L"chunkscipher.bin", textBytes(20000, 8), kContentCompressedChunks | kContentEncrypted},
        {L"chunksempty.bin", "", kContentCompressedChunks},
        {L"emptyzip.bin", "", kContentCompressed},
    };
    std::map<wxString, std::string> files;
    TGamePackOptions options;
    options.password = L"pw";
    for (const Case& c : cases) {
        files[c.path] = c.content;
        options.flagsByPath[c.path] = c.flags;
    }
    ASSERT_TRUE(TGamePacker::PackFiles(files, wxFileName(dir.wfile("game.brn")), options));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"pw"));
    for (const Case& c : cases) {
        const std::string name = wxString(c.path).mb_str();
        TMemoryFile mem;
        ASSERT_TRUE(TComposedFileManager::GetMemoryFile(mem, wxFileName(c.path))) << name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both contents, which reach 9
        // MiB.
        EXPECT_TRUE(memoryText(mem) == c.content) << name;
        const std::string stored = storedBytes(c.path);
        // Entries with only the picture flag are left out because tiny.png is stored unchanged;
        // they are checked one by one below. Empty contents are left out too, as there may be
        // nothing to change.
        if (c.flags & (kContentCompressed | kContentEncrypted | kContentHeaderEncrypted | kContentCompressedChunks) &&
            !c.content.empty()) {
            EXPECT_NE(stored, c.content) << name;
        }
    }
    // Only the first 300 bytes of a header-enciphered file differ.
    std::string head = storedBytes(L"head.ogv");
    EXPECT_NE(head.substr(0, 300), files[L"head.ogv"].substr(0, 300));
    EXPECT_EQ(head.substr(300), files[L"head.ogv"].substr(300));
    // The picture header hides width and height only.
    std::string pic = storedBytes(L"pics/pic.png");
    EXPECT_EQ(pic.substr(0, 16), pngLike.substr(0, 16));
    // Bytes 16 to 23 hold width and height, four bytes each.
    EXPECT_NE(pic.substr(16, 8), pngLike.substr(16, 8));
    EXPECT_EQ(pic.substr(24), pngLike.substr(24));
    uint32_t flags = 0;
    ASSERT_TRUE(TComposedFileManager::GetEntryFlags(wxFileName(L"tiny.png"), flags));
    EXPECT_EQ(flags, 0u);  // too short to hold a picture header
    EXPECT_EQ(storedBytes(L"tiny.png"), "0123456789");
    // Chunks: 8 MiB pieces, each with its sizes, then the end marker.
    std::string chunks = storedBytes(L"chunks.bin");
    EXPECT_EQ(be32(chunks, 0), 8u * 1024 * 1024);
    // A chunk starts with its unpacked size and its packed size, four bytes each. The next header
    // therefore lies at 8 + body and gives the remainder, 9 MiB + 123 less the first 8 MiB.
    uint32_t body = be32(chunks, 4);
    EXPECT_EQ(be32(chunks, 8 + body), 1024u * 1024 + 123);
    EXPECT_EQ(chunks.substr(chunks.size() - 8), u32be(0xFFEEFFEE) + u32be(0));
    EXPECT_EQ(storedBytes(L"chunksempty.bin"), u32be(0xFFEEFFEE) + u32be(0));
}

TEST(EntryContent, CorruptStoredDataIsRefused) {
    TMemoryBuffer zipped;
    zipped.AppendData("hello hello hello", 17);
    zipped.Compress();
    const std::string zip(reinterpret_cast<char*>(zipped.GetData()), zipped.GetLen());
    // 17 is the length of "hello hello hello". The cases below vary this number, the packed size
    // or the tail, one at a time, around the same valid stream.
    const std::string chunk = u32be(17) + u32be(static_cast<uint32_t>(zip.size())) + zip;
    const std::string end = u32be(0xFFEEFFEE) + u32be(0);
    // Data may end right after a complete chunk, even without the end marker, but not within a
    // chunk header: "abc" is 3 of the 8 bytes needed. 0x900000 is 9 MiB, above the largest piece,
    // and 16 contradicts the 17 bytes that the stream yields.
    struct Case {
        const char* what;
        std::string stored;
        uint32_t flags;
        bool ok;
        std::string expected;
    } cases[] = {
        {"good chunk", chunk + end, kContentCompressedChunks, true, "hello hello hello"},
        {"chunk without end marker", chunk, kContentCompressedChunks, true, "hello hello hello"},
        {"cut chunk header", chunk + "abc", kContentCompressedChunks, false, ""},
        {"body past the end", u32be(17) + u32be(1000) + zip, kContentCompressedChunks, false, ""},
        {"piece over 8 MiB", u32be(0x900000) + u32be(static_cast<uint32_t>(zip.size())) + zip, kContentCompressedChunks,
         false, ""},
        {"wrong piece length", u32be(16) + u32be(static_cast<uint32_t>(zip.size())) + zip + end,
         kContentCompressedChunks, false, ""},
        {"garbage zlib", "not a zlib stream", kContentCompressed, false, ""},
        {"cut zlib", zip.substr(0, zip.size() - 3), kContentCompressed, false, ""},
        {"good zlib", zip, kContentCompressed, true, "hello hello hello"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TMemoryFile out;
        bool ok = DecodeEntryContent(reinterpret_cast<const unsigned char*>(c.stored.data()), c.stored.size(), c.flags,
                                     L"", L"x.bin", out, L"x.bin");
        EXPECT_EQ(ok, c.ok) << c.what;
        // A refused entry gives no partial content. In "cut chunk header" the first chunk is good
        // and could be decoded, yet the result has to be empty.
        EXPECT_EQ(memoryText(out), c.expected) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(log.contains("Could not read the entry 'x.bin'")) << c.what;
        }
    }
    // A recorded size is only a hint: too small, exact or too large, the content is the same.
    for (uint64_t recorded : {1u, 17u, 1000u}) {
        TMemoryFile out;
        EXPECT_TRUE(DecodeEntryContent(reinterpret_cast<const unsigned char*>(zip.data()), zip.size(),
                                       kContentCompressed, L"", L"x.bin", out, L"x.bin",
                                       TMemoryBuffer::MaxUncompressedSize, recorded));
        EXPECT_EQ(memoryText(out), "hello hello hello") << recorded;
    }
    // A stream that would inflate beyond the limit is stopped there.
    std::string big(1 << 20, 'a');
    TMemoryBuffer bomb;
    bomb.AppendData(big.data(), big.size());
    bomb.Compress();
    TMemoryFile out;
    // The stream holds 1 MiB and the limit is 4096 bytes. The limit is separate from the recorded
    // size, which is not given here.
    EXPECT_FALSE(DecodeEntryContent(bomb.GetData(), bomb.GetLen(), kContentCompressed, L"", L"b", out, L"b", 4096));
    EXPECT_EQ(out.GetSize(), 0);
}

// Whatever the recorded size (none, too small, exact, too large, beyond the
// limit) and however far the stream expands past the first guess, a stream
// gives its content or, damaged or over the limit, nothing.
TEST(EntryContent, EveryRecordedSizeGivesTheSameAnswer) {
    const auto zipOf = [](const std::string& text) {
        TMemoryBuffer zipped;
        zipped.AppendData(text.data(), text.size());
        EXPECT_TRUE(zipped.Compress());
        return std::string(reinterpret_cast<char*>(zipped.GetData()), zipped.GetLen());
    };
    std::string text;
    // The multiplication scatters the numbers, so the lines differ and the text packs far less
    // well than the single repeated letter below.
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    const std::string zip = zipOf(text);
    // Expands about a thousand times: far past the first guess.
    const std::string run(3u << 20, 'a');
    const std::string runZip = zipOf(run);
    // A zlib stream ends with a checksum of its content, so flipping the last bit leaves the
    // packed data intact. The fault can only be noticed after everything has been unpacked.
    std::string badSum = zip;
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    std::string badData = zip;
    badData[zip.size() / 2] = static_cast<char>(badData[zip.size() / 2] ^ 0x55);
    std::string dictionary = zip;  // claims a preset dictionary
    dictionary[1] = static_cast<char>(dictionary[1] | 0x20);
    constexpr uint64_t kAny = TMemoryBuffer::MaxUncompressedSize;
    // The limit is inclusive: text.size() is enough and one less is refused. Bytes after the end
    // of the stream do not matter, but missing ones do, even if only the last 5.
    struct Stream {
        const char* what;
        std::string stored;
        uint64_t limit;
        const std::string* content;  // null: refused
    } streams[] = {
        {"good", zip, kAny, &text},
        {"bytes after the stream", zip + "tail", kAny, &text},
        {"at the limit", zip, text.size(), &text},
        {"long run", runZip, kAny, &run},
        {"long run at the limit", runZip, run.size(), &run},
        {"long run over the limit", runZip, run.size() - 1, nullptr},
        {"over the limit", zip, text.size() - 1, nullptr},
        {"cut", zip.substr(0, zip.size() - 5), kAny, nullptr},
        {"long run cut", runZip.substr(0, runZip.size() / 2), kAny, nullptr},
        {"checksum wrong", badSum, kAny, nullptr},
        {"damaged middle", badData, kAny, nullptr},
        {"preset dictionary", dictionary, kAny, nullptr},
        {"header only", zip.substr(0, 2), kAny, nullptr},
    };
    for (const Stream& c : streams) {
        // A refused stream has no expected content, so the length of the text serves as the base
        // for its recorded sizes.
        const uint64_t size = c.content ? c.content->size() : text.size();
        // 0 stands for no recorded size. The others lie just around the true length, at four times
        // it, and at 1 << 40, a claim of a tebibyte that must neither stop a good stream nor let a
        // bad one through.
        for (uint64_t recorded : {uint64_t{0}, uint64_t{1}, size - 1, size, size + 1, size * 4, uint64_t{1} << 40}) {
            TMemoryFile out;
            LogCapture log;
            const bool ok = DecodeEntryContent(reinterpret_cast<const unsigned char*>(c.stored.data()), c.stored.size(),
                                               kContentCompressed, L"", L"x.bin", out, L"x.bin", c.limit, recorded);
            EXPECT_EQ(ok, c.content != nullptr) << c.what << " recorded " << recorded;
            EXPECT_TRUE(memoryText(out) == (c.content ? *c.content : std::string()))
                << c.what << " recorded " << recorded;
            if (!ok) {
                EXPECT_TRUE(log.contains("Could not read the entry 'x.bin'")) << c.what;
            }
        }
    }
}

namespace {

// Resident memory figures of this process, in bytes: "VmRSS" or "VmHWM".
long statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // A matching line reads like "VmRSS:", white space, a number and "kB". The key is skipped
    // together with one character, atol passes over the remaining blanks, and 1024 turns the
    // figure into bytes. -1 means that no line began with the key.
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key) + 1) * 1024;
    return -1;
}

}  // namespace

// Decoding a compressed entry needs little more memory than its result: with
// the recorded size the result is written straight into its block, and
// without it the block grows unfilled, sized by the expansion seen so far,
// and is handed over uncopied.
TEST(EntryContent, DecodingPeaksNearTheOutputSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator decides the resident memory";
#endif
    constexpr size_t kSize = 32u << 20;
    TMemoryBuffer zip;
    {
        // The 32 MiB of zeros live in a scope of their own, so they are released before the memory
        // is first measured.
        std::string zeros(kSize, '\0');
        zip.AppendData(zeros.data(), zeros.size());
    }
    ASSERT_TRUE(zip.Compress());
    // The limits allow a growth of 40 MiB with the recorded size and about 43 MiB without it, for
    // a result of 32 MiB. A second full copy of the result would need 64 MiB and fail both.
    struct Case {
        const char* what;
        uint64_t recorded;
        double limit;  // peak growth of resident memory, in output sizes
    } cases[] = {{"recorded size", kSize, 1.25}, {"no recorded size", 0, 1.35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the high-water mark starts again from here
        // The write is buffered and reaches the kernel at the latest on closing, so the stream's
        // state is only meaningful after this line.
        reset.close();
        if (!reset)
            GTEST_SKIP() << "the high-water mark cannot be reset here";
        // Taken after the reset and before decoding, so that the packed input and everything else
        // already resident is not counted as growth.
        const long before = statusBytes("VmRSS:");
        TMemoryFile out;
        ASSERT_TRUE(DecodeEntryContent(zip.GetData(), zip.GetLen(), kContentCompressed, L"", L"z", out, L"z",
                                       TMemoryBuffer::MaxUncompressedSize, c.recorded));
        const long peak = statusBytes("VmHWM:");
        ASSERT_EQ(out.GetSize(), static_cast<long>(kSize));
        EXPECT_EQ(out.GetBuffer()[kSize - 1], 0);
        EXPECT_LT(static_cast<double>(peak - before), c.limit * kSize) << "peak " << (peak - before);
    }
}

// The key is the file name without directory, entry suffix and last extension: "a\\b\\c.d.png"
// gives "c.d". A picture thus has the same key whether it is named by its plain path or by its
// entry name with "#i#003#00011#", which enciphering and deciphering both depend on.
TEST(EntryContent, PictureHeaderKey) {
    struct Case {
        const wchar_t* path;
        const wchar_t* key;
    } cases[] = {{L"dir/pic.png", L"pic"},
                 {L"dir/pic.png#i#003#00011#", L"pic"},
                 {L"a\\b\\c.d.png", L"c.d"},
                 {L"noext", L"noext"},
                 {L"a.png#012#000045#", L"a"}};
    for (const Case& c : cases)
        EXPECT_EQ(PictureHeaderKey(c.path), wxString(c.key)) << wxString(c.path).mb_str();
}
