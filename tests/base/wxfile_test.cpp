/*
 * Runs wxFile against real files in temporary directories. A file opened with "wb" keeps its old
 * content under its path until Close puts the new content in place; the destructor and a second
 * Open finish a pending rewrite as well. When the writing failed, Close answers false and the old
 * file stays. The remaining tests cover numeric modes, positions, CR LF text, the refusal of
 * things that are no regular file, and the free functions file_get_contents and nextInt.
 */
#include "base/wxfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

using brntest::entryCount;
using brntest::FileSizeLimit;
using brntest::readBytes;
using brntest::TempDir;
using brntest::writeBytes;

TEST(wxFileTest, ClosedObjectDoesNothing) {
    wxFile f;
    char buf[4];
    EXPECT_FALSE(f.IsOpened());
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_EQ(f.Write(buf, 4), 0u);
    EXPECT_EQ(f.Write(wxString(L"abc")), 0u);
    EXPECT_EQ(f.WriteStr(wxString(L"abc")), 0u);
    EXPECT_FALSE(f.Seek(0, 0));
    // Closing with nothing open counts as success, unlike reads, writes and seeks, which report 0
    // or false.
    EXPECT_TRUE(f.Close());
}

TEST(wxFileTest, OpenFailsForMissingFile) {
    TempDir dir("brn_wxfile");
    wxFile f;
    EXPECT_FALSE(f.Open(wxString(dir / "missing.bin"), "rb"));
    EXPECT_FALSE(f.IsOpened());
    EXPECT_FALSE(f.Open(wxString(dir / "no/such/dir.bin"), "wb"));
    // A directory is no file, though the C library would open it.
    EXPECT_FALSE(f.Open(wxString(dir.path()), "rb"));
    EXPECT_FALSE(f.IsOpened());
    // The whole-file reader gives an empty string here too, so its result cannot tell a failure
    // from an empty file.
    EXPECT_EQ(file_get_contents(dir.path().c_str()), "");
}

TEST(wxFileTest, NumericModes) {
    // 1 reads, 2 creates or empties, every other number reads and writes in place.
    struct Case {
        int mode;
        bool canWrite;
        std::string after;  // file content after writing "XY" at the start
    };
    const Case cases[] = {
        {1, false, "abcdef"}, {2, true, "XY"}, {0, true, "XYcdef"}, {3, true, "XYcdef"}, {-7, true, "XYcdef"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh file for each case keeps one mode's write out of the next. Mode 2 empties the
        // file, so "XY" is all that is left; with 0, 3 and -7 the two bytes replace "ab" and
        // "cdef" stays.
        TempDir dir("brn_wxfile");
        std::string path = dir / "f.bin";
        writeBytes(path, "abcdef");
        wxFile f;
        ASSERT_TRUE(f.Open(wxString(path), c.mode));
        // In mode 1 the write returns 0, and the Close after it must still succeed: a refused
        // write is not a failed save.
        EXPECT_EQ(f.Write("XY", 2), c.canWrite ? 2u : 0u);
        EXPECT_TRUE(f.Close());
        EXPECT_EQ(readBytes(path), c.after);
    }
}

TEST(wxFileTest, WriteTextAddsCrLfAndCountsBytes) {
    TempDir dir("brn_wxfile");
    std::string path = dir / "t.txt";
    wxFile f;
    ASSERT_TRUE(f.Open(wxString(path), "wb"));
    // Three letters plus CR LF make 5. The empty string further down still writes its line end and
    // so returns 2.
    EXPECT_EQ(f.Write(wxString(L"abc")), 5u);
    EXPECT_EQ(f.WriteStr(wxString(L"\u00e9")), 2u);  // two UTF-8 bytes, no line end
    EXPECT_EQ(f.Write(wxString()), 2u);
    f.Close();
    EXPECT_EQ(readBytes(path), "abc\r\n\xc3\xa9\r\n");
}

TEST(wxFileTest, SeekTellLengthEof) {
    TempDir dir("brn_wxfile");
    std::string path = dir / "s.bin";
    writeBytes(path, "0123456789");
    wxFile f(wxString(path.c_str()));
    ASSERT_TRUE(f.IsOpened());
    EXPECT_EQ(f.Length(), 10);
    EXPECT_TRUE(f.Seek(4, 0));
    EXPECT_EQ(f.Tell(), 4);
    EXPECT_EQ(f.Length(), 10);  // measuring does not move the position
    EXPECT_EQ(f.Tell(), 4);
    // Origin 1 counts from the current position: 4 + 2 = 6, where the byte is '6'.
    EXPECT_TRUE(f.Seek(2, 1));
    char c = 0;
    ASSERT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, '6');
    // The negative offset travels as a wrapped unsigned number and must still act as -3: 10 - 3 =
    // 7.
    EXPECT_TRUE(f.Seek(static_cast<unsigned long long>(-3), 2));  // three back from the end
    ASSERT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, '7');
    EXPECT_FALSE(f.Eof());  // only a read that meets the end sets it
    char buf[8];
    // After '7' was read, '8' and '9' remain, so 2 of the 8 requested bytes arrive and the end is
    // met.
    EXPECT_EQ(f.Read(buf, 8), 2u);
    EXPECT_TRUE(f.Eof());
    EXPECT_FALSE(f.Seek(0, 9));
}

TEST(wxFileTest, ExistsOnlyForRegularFiles) {
    TempDir dir("brn_wxfile");
    writeBytes(dir / "f", "x");
    EXPECT_TRUE(wxFile::Exists(wxString(dir / "f")));
    EXPECT_FALSE(wxFile::Exists(wxString(dir.path())));
    EXPECT_FALSE(wxFile::Exists(wxString(dir / "missing")));
    EXPECT_FALSE(wxFile::Exists(wxString()));
}

// A FIFO without a writer would hold a reading open for ever: it and a
// device are refused at once with a line naming them, a socket and a
// directory quietly; a link to a regular file opens as the file.
TEST(wxFileTest, OnlyRegularFilesOpenForReadingAndNothingWaits) {
    TempDir dir("brn_wxfile");
    writeBytes(dir / "f", "x");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
    ASSERT_EQ(symlink((dir / "f").c_str(), (dir / "link").c_str()), 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket";
    // The path is copied into a fixed-size array, so a temporary directory with a long name must
    // stop the test here. The strict comparison leaves room for a final NUL, which the zeroed
    // address already holds.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    // It is bind that creates the socket's entry in the directory; without it the name would
    // merely be missing.
    ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"fifo", "zero", "socket"})
        for (const char* mode : {"rb", "r+b"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            CapturedLog log;
            wxFile f;
            EXPECT_FALSE(f.Open(wxString(dir / name), mode));
            EXPECT_FALSE(f.IsOpened());
            // A socket does not even open.
            if (std::string(name) != "socket") {
                EXPECT_NE(log.Text().find(dir / name + " is no regular file: it is not opened"), std::string::npos)
                    << log.Text();
            }
            EXPECT_TRUE(wxFile::IsNoRegularFile(wxString(dir / name)));
        }
    ::close(socket);
    {
        CapturedLog log;
        wxFile f;
        EXPECT_FALSE(f.Open(wxString(dir.path()), "r+b"));
        EXPECT_EQ(log.Text(), "");
    }
    // With no writer on the pipe, a plain blocking open would hang the test at this call.
    EXPECT_EQ(file_get_contents((dir / "fifo").c_str()), "");
    EXPECT_EQ(file_get_contents((dir / "link").c_str()), "x");
    // The answer is true for things that exist and are not regular files. A link is judged by its
    // target, and a missing path gives false.
    EXPECT_TRUE(wxFile::IsNoRegularFile(wxString(dir.path())));
    EXPECT_FALSE(wxFile::IsNoRegularFile(wxString(dir / "link")));
    EXPECT_FALSE(wxFile::IsNoRegularFile(wxString(dir / "missing")));
    // The descriptor of a regular file reads as it always did.
    wxFile f;
    ASSERT_TRUE(f.Open(wxString(dir / "link"), "r+b"));
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'x');
}

TEST(wxFileTest, FileGetContents) {
    TempDir dir("brn_wxfile");
    writeBytes(dir / "empty", "");
    // The length is spelled out because a plain C string would end after the 'a' and lose the
    // embedded NUL bytes.
    writeBytes(dir / "zeros", std::string("a\0\0b\0", 5));
    EXPECT_EQ(file_get_contents((dir / "missing").c_str()), "");
    EXPECT_EQ(file_get_contents((dir / "empty").c_str()), "");
    EXPECT_EQ(file_get_contents((dir / "zeros").c_str()), std::string("a\0\0b\0", 5));
    EXPECT_EQ(file_get_contents(nullptr), "");
}

TEST(wxFileTest, RewriteKeepsOldContentUntilClose) {
    TempDir dir("brn_wxfile");
    std::string path = dir / "save.dat";
    writeBytes(path, "old content");
    // Set by hand so that the check after the rewrite shows the new file carrying the old one's
    // permissions.
    chmod(path.c_str(), 0640);
    {
        wxFile f;
        ASSERT_TRUE(f.Open(wxString(path), "wb"));
        EXPECT_EQ(f.Write("new", 3), 3u);
        // Flushing must not publish the new bytes: a reader going through the path still gets the
        // old content.
        f.Flush();
        EXPECT_EQ(readBytes(path), "old content");
        EXPECT_TRUE(f.Close());
    }
    EXPECT_EQ(readBytes(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entryCount(dir.path()), 1u);  // no temporary left behind
}

TEST(wxFileTest, RewriteFinishedByDestructor) {
    TempDir dir("brn_wxfile");
    std::string path = dir / "cfg.ini";
    writeBytes(path, "old");
    {
        wxFile f;
        ASSERT_TRUE(f.Open(wxString(path), 2));
        f.Write(wxString(L"k=v"));
    }
    EXPECT_EQ(readBytes(path), "k=v\r\n");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(wxFileTest, RewriteCanSeekBackAndPatch) {
    // Writers patch headers they wrote earlier, and "w+" files are read back.
    TempDir dir("brn_wxfile");
    std::string path = dir / "pack.bin";
    writeBytes(path, "previous");
    wxFile f;
    ASSERT_TRUE(f.Open(wxString(path), "w+b"));
    f.Write("hello world", 11);
    // The length is that of the new content, 11, not the 8 bytes of "previous".
    EXPECT_EQ(f.Length(), 11);
    ASSERT_TRUE(f.Seek(0, 0));
    f.Write("J", 1);
    // Offset 6 is the start of "world". The seek also separates the write from the read, as C
    // streams opened for both require.
    ASSERT_TRUE(f.Seek(6, 0));
    char buf[5];
    ASSERT_EQ(f.Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(readBytes(path), "Jello world");
}

TEST(wxFileTest, FailedRewriteKeepsOldFile) {
    TempDir dir("brn_wxfile");
    std::string path = dir / "save.dat";
    writeBytes(path, "precious");
    bool closed = true;
    {
        wxFile f;
        ASSERT_TRUE(f.Open(wxString(path), "wb"));
        std::string big(64 * 1024, 'x');
        // The 64 KiB cannot fit under a limit of 4096 bytes. Close runs while the limit still
        // holds and must report the failure, although the result of Write was ignored. Its answer
        // is kept in a variable so that the checks run after the scope has ended the limit.
        FileSizeLimit limit(4096);
        f.Write(big.data(), big.size());
        closed = f.Close();
    }
    EXPECT_FALSE(closed);
    EXPECT_EQ(readBytes(path), "precious");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(wxFileTest, ReopenClosesThePreviousFile) {
    TempDir dir("brn_wxfile");
    writeBytes(dir / "a", "old a");
    writeBytes(dir / "b", "bbb");
    wxFile f;
    ASSERT_TRUE(f.Open(wxString(dir / "a"), "wb"));
    f.Write("new a", 5);
    // Opening another file finishes the pending rewrite of the first.
    ASSERT_TRUE(f.Open(wxString(dir / "b"), "rb"));
    EXPECT_EQ(readBytes(dir / "a"), "new a");
    char buf[3];
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(entryCount(dir.path()), 2u);
}

// Reads the number from the given position up to the next ';' and moves the position past it. In
// "3;4096;" position 0 gives 3 and moves to 2, then 4096 and 7. On failure both arguments keep
// their values, hence the -1 in those rows. 4294967297 is 2^32 + 1, so its low 32 bits are 1.
TEST(wxFileTest, NextInt) {
    struct Case {
        std::string text;
        int startPos;
        bool ok;
        int value;
        int endPos;
    };
    const Case cases[] = {
        {"3;4096;", 0, true, 3, 2},
        {"3;4096;", 2, true, 4096, 7},
        {"3;4096;", 7, false, -1, 7},     // no further ';'
        {"12", 0, false, -1, 0},          // field without ';'
        {" -5;", 0, true, -5, 4},         // white space and sign as atol reads them
        {"abc;", 0, true, 0, 4},          // no digits reads as 0
        {"4294967297;", 0, true, 1, 11},  // cut to 32 bits
        {";", 0, true, 0, 1},
        {"1;", 5, false, -1, 5},  // position past the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.startPos));
        int value = -1, pos = c.startPos;
        EXPECT_EQ(nextInt(value, c.text, pos), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(pos, c.endPos);
    }
}
