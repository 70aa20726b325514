/*
 * Checks the brnos directory and file-name helpers against the real environment and file system.
 * Tests that depend on environment variables change them through EnvGuard, which puts the old
 * values back at the end of its scope, so the order of the blocks does not matter. The private
 * temporary directory is shared by the tests that create files in it. Each of them deletes its
 * files and then the directory, because the directory can only be removed once it is empty.
 */
#include "platform/os/osdirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testutil/fsutil.h"

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvGuard {
public:
    // A null value unsets the variable, which is not the same as setting it to "". The old value
    // is copied first because setenv may invalidate the pointer getenv returned.
    EnvGuard(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    // Tells a variable that was unset from one that was set but empty; m_old is empty in both
    // cases.
    bool m_had = false;
};

}  // namespace

// Separators, null and control characters each turn into "_", and only a name that is exactly "."
// or ".." gets a "_" in front. So "../../etc" loses its two slashes and becomes ".._.._etc", while
// "..." stays as it is.
TEST(SafePathComponent, NamesNeverLeaveTheirDirectory) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Acme", "Acme"},
        {"My Game", "My Game"},
        {"", ""},
        {".", "_."},
        {"..", "_.."},
        {"...", "..."},
        {"../../etc", ".._.._etc"},
        {"/abs", "_abs"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there", "tab_here"},
        {"line\nbreak", "line_break"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brnos::SafePathComponent(c.in), c.out) << "input: " << c.in;
    }
}

// The limit of 255 is odd and every character here has two bytes, so a plain cut at 255 would
// split one. The longest result that passes is 254 bytes, or 127 characters.
TEST(SafePathComponent, LongNamesAreCutOnACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xC3\xA9";  // 400 bytes of two-byte characters
    std::string safe = brnos::SafePathComponent(name);
    EXPECT_LE(safe.size(), 255u);
    EXPECT_EQ(safe.size() % 2, 0u);
    EXPECT_EQ(safe, name.substr(0, safe.size()));
}

TEST(OsDirs, XdgVariablesDecideTheBaseDirectories) {
    // Lives through all the blocks below, so the fallback paths under HOME are known.
    EnvGuard home("HOME", "/home/tester");
    {
        EnvGuard data("XDG_DATA_HOME", nullptr);
        EnvGuard state("XDG_STATE_HOME", nullptr);
        EXPECT_EQ(brnos::DataDir(), "/home/tester/.local/share");
        EXPECT_EQ(brnos::StateDir(), "/home/tester/.local/state");
    }
    {
        // The trailing slash must be gone from the result; the other variable has none and comes
        // back unchanged.
        EnvGuard data("XDG_DATA_HOME", "/srv/data/");
        EnvGuard state("XDG_STATE_HOME", "/srv/state");
        EXPECT_EQ(brnos::DataDir(), "/srv/data");
        EXPECT_EQ(brnos::StateDir(), "/srv/state");
    }
    {
        // Relative values are invalid by the XDG rules and ignored.
        EnvGuard data("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(brnos::DataDir(), "/home/tester/.local/share");
    }
}

TEST(OsDirs, TempDirEndsWithOneSlashAndIgnoresMissingDirectories) {
    {
        // A directory that does not exist is passed over in favour of /tmp.
        EnvGuard t("TMPDIR", "/nonexistent-brn-dir");
        EXPECT_EQ(brnos::TempDir(), "/tmp/");
    }
    {
        EnvGuard t("TMPDIR", "/tmp/");
        EXPECT_EQ(brnos::TempDir(), "/tmp/");
    }
    {
        EnvGuard t("TMPDIR", nullptr);
        EXPECT_EQ(brnos::TempDir(), "/tmp/");
    }
}

TEST(OsDirs, ExecutableDirHoldsThisProgram) {
    std::string dir = brnos::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    // readlink does not terminate its result; the zeroed buffer and the size less one guarantee a
    // null at the end.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(std::string(self).substr(0, std::string(self).rfind('/')), dir);
}

TEST(OsDirs, MakeDirsCreatesEveryLevel) {
    brntest::TempDir tmp("brn_osdirs");
    ASSERT_FALSE(tmp.path().empty());
    std::string base = tmp.path();
    std::string deep = base + "/a/b/c";
    EXPECT_TRUE(brnos::MakeDirs(deep));
    EXPECT_TRUE(brnos::IsDirectory(deep));
    EXPECT_TRUE(brnos::MakeDirs(deep));  // already there
    // A file in the way makes it fail.
    std::string file = base + "/file";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_FALSE(brnos::MakeDirs(file + "/sub"));
}

TEST(PrivateTempFile, FilesAreUniqueExclusiveAndPrivate) {
    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        std::string p = brnos::CreatePrivateTempFile("btp_savepic1", ".webp");
        ASSERT_FALSE(p.empty());
        // The earlier files still exist at this point, so each call has to find a new name.
        EXPECT_TRUE(seen.insert(p).second) << "name repeated: " << p;
        std::string name = p.substr(p.rfind('/') + 1);
        EXPECT_EQ(name.rfind("btp_savepic1", 0), 0u) << name;
        // 12 characters of prefix, 6 that vary and 5 of ".webp" make 23.
        EXPECT_EQ(name.size(), std::string("btp_savepic1").size() + 6 + 5);
        EXPECT_EQ(name.substr(name.size() - 5), ".webp");
        struct stat st;
        // lstat does not follow links, so a symbolic link would fail the regular-file check.
        ASSERT_EQ(lstat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    std::string dir = brnos::PrivateTempDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.rfind(brnos::TempDir(), 0), 0u);
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(brnos::RemovePrivateTempDirIfEmpty());  // still holds files
    for (const std::string& p : seen)
        unlink(p.c_str());
    EXPECT_TRUE(brnos::RemovePrivateTempDirIfEmpty());
    EXPECT_FALSE(brnos::IsDirectory(dir));
}

TEST(PrivateTempFile, PrefixCannotPointElsewhere) {
    std::string p = brnos::CreatePrivateTempFile("../../escape/", "/x");
    ASSERT_FALSE(p.empty());
    std::string dir = brnos::PrivateTempDir();
    EXPECT_EQ(p.rfind(dir + "/", 0), 0u);
    // With no slash after the directory part, the file lies directly in the private directory,
    // although both the prefix and the suffix contained slashes.
    EXPECT_EQ(p.find('/', dir.size() + 1), std::string::npos) << p;
    unlink(p.c_str());
    brnos::RemovePrivateTempDirIfEmpty();
}
