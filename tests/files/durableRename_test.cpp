// A rewritten file survives a power loss only when its folder is synced after
// the rename: both writers of replacement files (the container writer and the
// atomic file writer) are watched through this program's own fsync.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/atomicfile.h"
#include "files/gamepacker.h"
#include "files_test_util.h"

namespace {

// The file whose replacement is watched; empty: nothing is recorded.
std::string g_watched;
// One line per synced folder: its path and whether the watched file had
// its new content at that moment.
std::vector<std::string> g_folderSyncs;
std::string g_newContent;

std::string folderOf(int fd) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace

// Every fsync of the program comes here first and then goes on to the C
// library's.
extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (!g_watched.empty() && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        const bool renamed = filestest::readBytes(g_watched) == g_newContent;
        g_folderSyncs.push_back(folderOf(fd) + (renamed ? " after the rename" : " before the rename"));
    }
    return real ? real(fd) : 0;
}

namespace {

TEST(DurableRename, BothWritersSyncTheFolderAfterTheRename) {
    filestest::TempDir dir;
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    struct Case {
        const char* writer;
        std::function<bool(const std::string& target)> write;
    } cases[] = {
        {"container",
         [](const std::string& target) {
             return TGamePacker::WriteSavegame(wxFileName(wxString(target)), {{L"btp_savedata.xml", "<new/>"}}, L"pw");
         }},
        {"atomic file", [](const std::string& target) { return brnWriteFileAtomic(target, "new", 3); }},
    };
    for (const Case& c : cases) {
        const std::string target = dir.file(std::string("target-") + c.writer + ".dat");
        filestest::writeBytes(target, "old");
        // What the writer will leave there.
        ASSERT_TRUE(c.write(target)) << c.writer;
        g_newContent = filestest::readBytes(target);
        filestest::writeBytes(target, "old");
        g_folderSyncs.clear();
        g_watched = target;
        const bool ok = c.write(target);
        g_watched.clear();
        ASSERT_TRUE(ok) << c.writer;
        EXPECT_EQ(filestest::readBytes(target), g_newContent) << c.writer;
        EXPECT_EQ(g_folderSyncs, std::vector<std::string>{folder + " after the rename"}) << c.writer;
    }
}

}  // namespace
