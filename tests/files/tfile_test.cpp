// TFile: windows onto entries, big-endian reads, bulk reads, the binary
// check and version ranges of project files.
#include <gtest/gtest.h>

#include <climits>

#include "files/tfile.h"
#include "files_test_util.h"

using namespace filestest;

TEST(TFileWindow, ReadsStayInsideTheWindow) {
    TempDir dir;
    std::string bytes = randomBytes(300, 9);
    writeBytes(dir.file("c.bin"), bytes);
    TFile f;
    // The window is 10 bytes long and starts at byte 100 of the 300. Positions count from the
    // window's start and its end acts as the end of the file, so a read of 64 bytes gives 10 and
    // the next one 0.
    ASSERT_TRUE(f.OpenReadFromComposedFile(wxFileName(dir.wfile("c.bin")), L"pw", 100, 10));
    char buf[64];
    EXPECT_EQ(f.ReadMem(buf, 64), 10u);
    EXPECT_EQ(std::string(buf, 10), bytes.substr(100, 10));
    EXPECT_EQ(f.ReadMem(buf, 64), 0u);
    EXPECT_TRUE(f.Eof());
    // Mode 2 counts back from the end: 10 - 3 = 7 in the window, which is byte 100 + 7 = 107 of
    // the file.
    ASSERT_TRUE(f.Seek(3, 2));
    EXPECT_EQ(f.GetCurrentPos(), 7);
    EXPECT_EQ(f.GetFilePointer()->Tell(), 107);
    unsigned char b = 0;
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ(b, static_cast<unsigned char>(bytes[107]));
    // Windows reaching past the file are refused.
    struct Case {
        // 290 + 20 = 310 runs past the 300 bytes, and a start at 301 is refused even with length
        // 0. The refused open also gives up the window that f held, as the Seek after the loop
        // shows.
        long offset, length;
    } bad[] = {{-1, 5}, {0, -1}, {290, 20}, {301, 0}, {0, 0x7FFFFFFF}};
    for (const Case& c : bad)
        EXPECT_FALSE(f.OpenReadFromComposedFile(wxFileName(dir.wfile("c.bin")), L"", c.offset, c.length));
    EXPECT_FALSE(f.Seek(0, 0));  // closed now
}

// Seek offsets come from files. A position that cannot be represented (it
// would overflow on the way) is refused and leaves the position as it was.
TEST(TFileWindow, SeeksBeyondTheRepresentableAreRefused) {
    TempDir dir;
    writeBytes(dir.file("s.bin"), randomBytes(300, 5));
    const unsigned long long kMax = static_cast<unsigned long long>(LONG_MAX);
    const unsigned long long kMin = static_cast<unsigned long long>(LONG_MIN);
    // Offsets are passed unsigned, so ~0ull stands for -1. Mode 2 subtracts it: 300 - (-1) = 301
    // fits in a long and is accepted, though it lies past the end. In mode 1 from position 10,
    // ~0ull - 10 is -11 and would lead to -1, while ~0ull - 9 is -10 and leads to 0.
    struct Case {
        const char* name;
        long windowStart;
        unsigned long long first;  // a plain seek from the start, before the one tested
        unsigned long long offset;
        int mode;
        bool ok;
        long position;  // expected after the tested seek
    } cases[] = {
        {"forward past the largest position", 0, 10, kMax, 1, false, 10},
        {"forward by a huge amount twice", 0, 10, kMax - 5, 1, false, 10},
        {"back from the end by the smallest long", 0, 0, kMin, 2, false, 0},
        {"back from the end by -1 (forward one)", 0, 0, ~0ull, 2, true, 301},
        {"back by more than the position", 0, 10, ~0ull - 10, 1, false, 10},
        {"back to the start", 0, 10, ~0ull - 9, 1, true, 0},
        {"window start plus position overflows", 100, 0, kMax - 50, 0, false, 0},
        {"window start plus the largest position", 100, 0, kMax, 0, false, 0},
        {"inside the window", 100, 0, 7, 0, true, 7},
        {"relative inside the window", 100, 3, 4, 1, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFile f;
        ASSERT_TRUE(
            f.OpenReadFromComposedFile(wxFileName(dir.wfile("s.bin")), L"", c.windowStart, 300 - c.windowStart));
        ASSERT_TRUE(f.Seek(c.first, 0));
        EXPECT_EQ(f.Seek(c.offset, c.mode), c.ok);
        EXPECT_EQ(f.GetCurrentPos(), c.position);
        // Position 301 is accepted but lies past the 300 bytes, so the underlying file's own
        // position is compared just for positions inside the window.
        if (c.ok && c.position < f.GetFileLength()) {
            EXPECT_EQ(f.GetFilePointer()->Tell(), c.windowStart + c.position);
        }
    }
}

TEST(TFileWindow, BigEndianReads) {
    TempDir dir;
    writeBytes(dir.file("n.bin"), std::string("\x12\x34\xFF\xFF\xFF\xFE\x01\x02\x03", 9));
    TFile f;
    ASSERT_TRUE(f.OpenRead(wxFileName(dir.wfile("n.bin"))));
    short s = 0;
    ASSERT_TRUE(f.ReadShort(s));
    EXPECT_EQ(s, 0x1234);
    long l = 0;
    ASSERT_TRUE(f.ReadLong(l));
    EXPECT_EQ(l, -2);
    unsigned long u = 0;
    // 2 + 4 = 6 of the 9 bytes are used up. The failed read still takes the last three, so the
    // position ends at 9.
    EXPECT_FALSE(f.ReadLong(u));  // three bytes left
    EXPECT_EQ(f.GetCurrentPos(), 9);
}

TEST(TFileWindow, ReadToBufLimits) {
    TempDir dir;
    std::string bytes = randomBytes(20 * 1024 * 1024, 4);
    writeBytes(dir.file("big.bin"), bytes);
    TFile f;
    ASSERT_TRUE(f.OpenRead(wxFileName(dir.wfile("big.bin"))));
    TMemoryBuffer buf;
    EXPECT_EQ(f.ReadToBuf(buf, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.GetData()), 5), bytes.substr(0, 5));
    // A limit of 0 means everything that is left. The buffer is filled anew, so its first byte is
    // byte 5 of the file.
    EXPECT_EQ(f.ReadToBuf(buf, 0), bytes.size() - 5);
    EXPECT_TRUE(std::equal(bytes.begin() + 5, bytes.end(), reinterpret_cast<char*>(buf.GetData())));
    wxFileName copy(dir.wfile("copy.bin"));
    ASSERT_TRUE(f.WriteToFile(copy));
    EXPECT_EQ(readBytes(dir.file("copy.bin")), bytes);
}

TEST(TPkfFile, CheckBinaryAndVersions) {
    TempDir dir;
    writeBytes(dir.file("p.pkb"), "BBIN....");
    writeBytes(dir.file("two.pkb"), "BB");
    TPkfFile f;
    ASSERT_TRUE(f.OpenRead(wxFileName(dir.wfile("p.pkb"))));
    f.CheckBinary();
    EXPECT_TRUE(f.IsBinary());
    EXPECT_EQ(f.GetCurrentPos(), 0);
    TPkfFile g;
    ASSERT_TRUE(g.OpenRead(wxFileName(dir.wfile("two.pkb"))));
    g.CheckBinary();
    EXPECT_FALSE(g.IsBinary());
    EXPECT_EQ(g.GetCurrentPos(), 0);
    char c;
    // The two-byte file is shorter than the mark it was checked for; reading from its start has to
    // work all the same afterwards.
    EXPECT_TRUE(g.ReadByte(c));

    TPkfFile v;
    v.SetVersion(207, 207);
    struct Case {
        // The lower bound is included and the upper one is not: version 207 fits 207 to 208 but
        // not 100 to 207. An upper bound of -1 leaves the range open.
        int from, to;
        bool ok;
    } cases[] = {{100, -1, true}, {100, 207, false}, {208, -1, false}, {207, 208, true}};
    for (const Case& k : cases)
        EXPECT_EQ(v.GetVersionOk(k.from, k.to), k.ok) << k.from << "," << k.to;
    ASSERT_TRUE(v.OpenWrite(wxFileName(dir.wfile("w.pkb"))));
    for (const Case& k : cases)
        EXPECT_EQ(v.GetVersionOk(k.from, k.to), k.ok) << k.from << "," << k.to;
}

TEST(TFilePaste, StoredForms) {
    TempDir dir;
    writeBytes(dir.file("empty.bin"), "");
    std::string text = textBytes(10000, 1);
    writeBytes(dir.file("t.txt"), text);
    TFile out;
    ASSERT_TRUE(out.OpenWrite(wxFileName(dir.wfile("out.bin"))));
    uint64_t stored = 99;
    ASSERT_TRUE(out.PasteFile(wxFileName(dir.wfile("empty.bin")), L"", kContentCompressedChunks, stored));
    // An empty file still takes 8 bytes in this form, so the text pasted next starts at byte 8.
    // stored holds the size of the last paste, not a running total.
    EXPECT_EQ(stored, 8u);
    ASSERT_TRUE(out.PasteFile(wxFileName(dir.wfile("t.txt")), L"", kContentCompressed, stored));
    EXPECT_EQ(out.GetCurrentPos(), static_cast<long>(8 + stored));
    EXPECT_FALSE(out.PasteFile(wxFileName(dir.wfile("missing.txt")), L"", 0, stored));
    ASSERT_TRUE(out.Close());
    std::string written = readBytes(dir.file("out.bin"));
    TMemoryBuffer zipped;
    // stored must still be the size of the text's paste here, so the failed paste in between may
    // not change it.
    zipped.AppendData(written.data() + 8, static_cast<unsigned long>(stored));
    ASSERT_TRUE(zipped.Uncompress(static_cast<long>(text.size())));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zipped.GetData()), zipped.GetLen()), text);
}
