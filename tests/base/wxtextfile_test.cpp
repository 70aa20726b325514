/*
 * Checks how wxTextFile splits bytes into lines, walks them with a cursor and writes them back.
 * All tests but the one without lines work on real files in a TempDir of their own, and compare
 * either raw bytes from readBytes or the lines gathered by linesOf. Reading goes through Open and
 * then GetLine or the cursor; writing goes through Create, AddLine and Write, and the result is
 * looked at after Close or the destructor.
 */
#include "base/wxtextfile.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "testutil/fsutil.h"

using brntest::entryCount;
using brntest::readBytes;
using brntest::TempDir;
using brntest::writeBytes;

namespace {

// Reads by index and leaves the cursor alone. mb_str gives UTF-8, so callers can compare with
// plain byte strings.
std::vector<std::string> linesOf(wxTextFile& tf) {
    std::vector<std::string> out;
    for (int i = 0; i < tf.GetLineCount(); ++i)
        out.push_back(tf.GetLine(i).mb_str());
    return out;
}

}  // namespace

TEST(wxTextFileTest, LineEnds) {
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        V lines;
    };
    // The row with a 0 byte passes its length, 7, because a plain literal would end at that byte.
    // The malformed row is split into two literals because the letters of "bad" are hex digits and
    // would otherwise join the \xfe escape.
    const Case cases[] = {
        {"a\r\n\nb", V{"a", "", "b"}},
        {"a\n", V{"a"}},        // a final line end gives no empty line
        {"a\r\r\n", V{"a\r"}},  // only one CR belongs to the line end
        {"a\rb", V{"a\rb"}},    // a CR alone is no line end
        {"x\r\n\r\n", V{"x", ""}},
        {"\n", V{""}},
        {"\r\n", V{""}},
        {"one\r\ntwo\r\nthree", V{"one", "two", "three"}},
        {"\xc3\xa9t\xc3\xa9\r\n\xf0\x9f\x98\x80", V{"\xc3\xa9t\xc3\xa9", "\xf0\x9f\x98\x80"}},
        {std::string("a\nb\0c\nd", 7), V{"a", "b"}},  // the text ends at its first 0 byte
        {"ok\n\xff\xfe"
         "bad\n",
         V{"ok", "bad"}},  // malformed UTF-8 is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        TempDir dir("brn_textfile");
        writeBytes(dir / "t.txt", c.bytes);
        wxTextFile tf(wxString(dir / "t.txt"));
        ASSERT_TRUE(tf.Open());
        EXPECT_EQ(linesOf(tf), c.lines);
    }
}

TEST(wxTextFileTest, MissingOrEmptyFileDoesNotOpen) {
    TempDir dir("brn_textfile");
    writeBytes(dir / "empty.txt", "");
    writeBytes(dir / "full.txt", "kept\n");
    // A file with a line is opened first, so that the failed opens below have something they could
    // wrongly clear.
    wxTextFile tf(wxString(dir / "full.txt"));
    ASSERT_TRUE(tf.Open());
    // No bytes at all is a failed open, while a file with just a line end opens with one empty
    // line, as LineEnds shows.
    EXPECT_FALSE(tf.Open(wxString(dir / "empty.txt")));
    EXPECT_FALSE(tf.Open(wxString(dir / "missing.txt")));
    EXPECT_FALSE(tf.Open(wxString(dir.path())));  // a directory has no text
    // Lines stay as they were after a failed open.
    EXPECT_EQ(linesOf(tf), std::vector<std::string>{"kept"});
    EXPECT_TRUE(tf.Exists());
    EXPECT_FALSE(wxTextFile(wxString(dir / "missing.txt")).Exists());
}

TEST(wxTextFileTest, CursorWalk) {
    TempDir dir("brn_textfile");
    writeBytes(dir / "t.txt", "a\n\nc\n");
    wxTextFile tf(wxString(dir / "t.txt"));
    ASSERT_TRUE(tf.Open());
    std::vector<std::string> seen;
    // Eof turns true when a fetch goes past the last line, so it is tested after the fetch and
    // before the line is used. The empty second line must not end the walk.
    for (wxString line = tf.GetFirstLine(); !tf.Eof(); line = tf.GetNextLine())
        seen.push_back(line.mb_str());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_TRUE(tf.Eof());
    EXPECT_EQ(tf.GetNextLine(), wxString());
    EXPECT_TRUE(tf.Eof());
    // Back to the start.
    EXPECT_EQ(tf.GetFirstLine(), wxString(L"a"));
    EXPECT_FALSE(tf.Eof());
    // Three lines have the indexes 0 to 2; -1 and 3 lie just outside and give an empty string.
    EXPECT_EQ(tf.GetLine(-1), wxString());
    EXPECT_EQ(tf.GetLine(3), wxString());
}

TEST(wxTextFileTest, NoLines) {
    // Nothing is opened here. Eof must be true right after GetFirstLine, or a walk would take the
    // empty string for a line.
    wxTextFile tf(wxString(L"/brn_none/never.txt"));
    EXPECT_EQ(tf.GetLineCount(), 0);
    EXPECT_EQ(tf.GetFirstLine(), wxString());
    EXPECT_TRUE(tf.Eof());
    EXPECT_EQ(tf.GetNextLine(), wxString());
    EXPECT_FALSE(tf.Write());  // not open
}

TEST(wxTextFileTest, WriteUsesCrLf) {
    TempDir dir("brn_textfile");
    std::string path = dir / "out.txt";
    wxTextFile tf(wxString(L"unused"));
    // The name given to Create takes the place of the constructor's.
    ASSERT_TRUE(tf.Create(wxString(path)));
    tf.AddLine(wxString(L"x"));
    tf.AddLine(wxString(L"y"));
    tf.AddLine(wxString(L""));
    tf.AddLine(wxString(L"\u00fc"));
    EXPECT_TRUE(tf.Write());
    EXPECT_TRUE(tf.Close());
    // The last line gets its CR LF too, and the empty line is a bare CR LF.
    EXPECT_EQ(readBytes(path), "x\r\ny\r\n\r\n\xc3\xbc\r\n");

    // What was written reads back as the same lines.
    wxTextFile back{wxString(path)};
    ASSERT_TRUE(back.Open());
    EXPECT_EQ(linesOf(back), (std::vector<std::string>{"x", "y", "", "\xc3\xbc"}));
}

TEST(wxTextFileTest, RewriteReplacesOnlyWhenClosed) {
    TempDir dir("brn_textfile");
    std::string path = dir / "config.ini";
    writeBytes(path, "old=1\r\n");
    {
        // Braces are needed: with parentheses this would declare a function with a parameter named
        // path.
        wxTextFile tf{wxString(path)};
        ASSERT_TRUE(tf.Open());
        tf.AddLine(wxString(L"new=2"));
        // Create keeps the lines read by Open, so the old line is written ahead of the added one.
        ASSERT_TRUE(tf.Create());
        EXPECT_TRUE(tf.Write());
        EXPECT_EQ(readBytes(path), "old=1\r\n");
    }  // destroying the object finishes the file
    EXPECT_EQ(readBytes(path), "old=1\r\nnew=2\r\n");
    // Just config.ini is left; the rewrite leaves no second file beside it.
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(wxTextFileTest, CreateFailsWithoutDirectory) {
    TempDir dir("brn_textfile");
    wxTextFile tf(wxString(dir / "no/such/dir.txt"));
    EXPECT_FALSE(tf.Create());
    EXPECT_FALSE(tf.IsOpened());
}

// A text file that cannot be opened for writing says so in the log, as the
// other writers do.
TEST(wxTextFileTest, CreateFailureIsLogged) {
    TempDir dir("brn_textfile");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    // Two ways to fail: a parent directory that does not exist, and a path that is itself a
    // directory.
    for (const std::string& path : {dir / "no/such/dir.txt", dir / "folder"}) {
        SCOPED_TRACE(path);
        wxTextFile tf{wxString(path)};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(tf.Create());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("couldn't open the text file " + path + " for writing"), std::string::npos) << log;
    }
}
