/*
 * Checks that a file is replaced as a whole or left as it was, and that old temporaries beside it
 * are removed. The tests use a one-call write, a writer object that takes effect on Commit, and
 * wxFile opened for rewriting. What counts is the directory afterwards: the bytes of the target
 * file and which other entries remain. The failure case looks at the returned flag and message
 * instead.
 */
#include "base/atomicfile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "base/wxfile.h"

#include "testutil/fsutil.h"

using brntest::readBytes;

TEST(AtomicFile, WritesNewFileAndReplacesOld) {
    std::string dir = brntest::makeTempDir("brn_atomic");
    std::string path = dir + "/a.ini";
    ASSERT_TRUE(brnWriteFileAtomic(path, "one", 3));
    EXPECT_EQ(readBytes(path), "one");
    ASSERT_TRUE(brnWriteFileAtomic(path, "second", 6));
    EXPECT_EQ(readBytes(path), "second");
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST(AtomicFile, AbortedWriteLeavesOldFileAndNoTemporary) {
    std::string dir = brntest::makeTempDir("brn_atomic");
    std::string path = dir + "/save.dat";
    ASSERT_TRUE(brnWriteFileAtomic(path, "keep", 4));
    {
        // The writer lives in its own block so that its destructor has run before the checks below
        // look at the directory.
        TAtomicFileWriter w;
        ASSERT_TRUE(w.Open(path));
        ASSERT_TRUE(w.Write("partial", 7));
        // destroyed without Commit, as when a save fails half-way
    }
    EXPECT_EQ(readBytes(path), "keep");
    EXPECT_EQ(rmdir(dir.c_str()), -1);  // directory still holds only save.dat
    unlink(path.c_str());
    // rmdir succeeds on an empty directory alone, so this proves that no temporary was left beside
    // save.dat.
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

TEST(AtomicFile, UnwritableDirectoryFailsWithMessage) {
    std::string err;
    // A missing parent directory fails for root too, which a directory without write permission
    // would not.
    EXPECT_FALSE(brnWriteFileAtomic("/nonexistent-dir-brn/x.ini", "x", 1, &err));
    EXPECT_FALSE(err.empty());
}

// Temporaries of our naming that a killed write left behind go when the file
// is next written, by any of the writers; a fresh one (another writer's) and
// other files stay.
TEST(AtomicFile, StaleTemporariesGoAtTheNextWrite) {
    struct Writer {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    const std::vector<Writer> writers = {
        {"atomic writer", [](const std::string& p) { return brnWriteFileAtomic(p, "new", 3); }},
        {"file rewrite",
         [](const std::string& p) {
             wxFile f;
             return f.Open(wxString(p), "wb") && f.Write("new", 3) == 3 && f.Close();
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        brntest::TempDir dir("brn_atomic");
        const std::string path = dir / "save.dat";
        brntest::writeBytes(path, "old");
        const std::vector<std::string> stale = {"save.dat.tmpAb3xYz", "save.dat.tmpAb3xYz.tmp9QwErT"};
        // None of these is backdated below, so each one still has a fresh modification time when
        // the write runs.
        const std::vector<std::string> kept = {"save.dat.tmpFresh1", "save.dat.tmp12", "other.dat.tmpAb3xYz",
                                               "save.dat.tmpAb3xYz.bak"};
        for (const std::string& n : stale)
            brntest::writeBytes(dir / n, "x");
        for (const std::string& n : kept)
            brntest::writeBytes(dir / n, "x");
        // Files made a moment ago would count as another writer's, so the stale ones are set an
        // hour back.
        const time_t old = time(nullptr) - 3600;
        for (const std::string& n : stale) {
            timeval times[2] = {{old, 0}, {old, 0}};
            ASSERT_EQ(utimes((dir / n).c_str(), times), 0);
        }
        ASSERT_TRUE(w.write(path));
        EXPECT_EQ(readBytes(path), "new");
        for (const std::string& n : stale)
            EXPECT_FALSE(std::filesystem::exists(dir / n)) << n;
        for (const std::string& n : kept)
            EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
        // Five entries: save.dat and the four kept files. This also catches a temporary left by
        // the write itself.
        EXPECT_EQ(brntest::entryCount(dir.path()), 1 + kept.size());
    }
}
