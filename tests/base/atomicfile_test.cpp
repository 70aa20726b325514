#include "base/atomicfile.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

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
        TAtomicFileWriter w;
        ASSERT_TRUE(w.Open(path));
        ASSERT_TRUE(w.Write("partial", 7));
        // destroyed without Commit, as when a save fails half-way
    }
    EXPECT_EQ(readBytes(path), "keep");
    EXPECT_EQ(rmdir(dir.c_str()), -1);  // directory still holds only save.dat
    unlink(path.c_str());
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

TEST(AtomicFile, UnwritableDirectoryFailsWithMessage) {
    std::string err;
    EXPECT_FALSE(brnWriteFileAtomic("/nonexistent-dir-brn/x.ini", "x", 1, &err));
    EXPECT_FALSE(err.empty());
}
