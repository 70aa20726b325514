/*
 * Checks which directories TStandardPaths hands out for settings, logs, savegames, resources and
 * temporary files, and how TTempFile creates and removes its files. The path settings are static
 * and so shared by the whole process. The fixture therefore points the XDG variables at a scratch
 * directory and resets those settings before and after a test. A test first sets names, editor
 * flag, override or query, then asks a TStandardPaths object and compares the answer with a path
 * built from the scratch root, the executable's directory or the working directory.
 */
#include "base/standardpaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/tempfile.h"
#include "testutil/fsutil.h"

namespace {

// stat follows symbolic links, so a link to a directory counts as one. A missing path makes stat
// fail and gives false, which the tests use to show that a directory is gone.
bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, so a symbolic link standing in for the file gives false.
bool isFile(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Points the XDG directories at a scratch directory and resets the class-wide
// settings around each test.
class StandardPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old values must be saved before setenv replaces them, or TearDown would put the
        // scratch paths back as if they were the user's own.
        m_root = brntest::makeTempDir("brn_paths");
        save("XDG_DATA_HOME", m_savedData, m_hadData);
        save("XDG_STATE_HOME", m_savedState, m_hadState);
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_root + "/state").c_str(), 1);
        // The static settings outlive the fixture object, so whatever an earlier test left is
        // cleared here.
        reset();
    }
    // GoogleTest also runs this after a failed ASSERT in the test body, so a test that stops early
    // leaks neither settings nor variables into the next one.
    void TearDown() override {
        reset();
        restore("XDG_DATA_HOME", m_savedData, m_hadData);
        restore("XDG_STATE_HOME", m_savedState, m_hadState);
        brntest::removeTree(m_root);
    }
    // Goes back to no editor, no override, no names and no query. A static setting that a test
    // changes has to be added here.
    static void reset() {
        TStandardPaths::SetEditor(false);
        TStandardPaths::SetOverridePath(wxString());
        TStandardPaths::InitGameAndCompanyName(wxString(), wxString(), wxString());
        TStandardPaths::SetIsGameCompiledQuery(nullptr);
    }
    // Copies the text at once, because a later setenv may invalidate the pointer from getenv. The
    // flag keeps an unset variable apart from one set to an empty string.
    static void save(const char* name, std::string& value, bool& had) {
        const char* v = getenv(name);
        had = v != nullptr;
        if (v)
            value = v;
    }
    // A variable that was unset is removed again rather than set to empty.
    static void restore(const char* name, const std::string& value, bool had) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }

    std::string m_root;
    std::string m_savedData, m_savedState;
    bool m_hadData = false, m_hadState = false;
};

}  // namespace

// With a company or a game name, the path consists of those given and the project is ignored: Acme
// with project Demo gives Acme/. With neither, it is BrennacStudio/ followed by the project, if
// there is one. The editor flag overrules the names.
TEST_F(StandardPathsTest, PerGameDirectories) {
    // The rows with dots and slashes show the cleaning of names. A slash becomes an underscore,
    // and a name that is just "." or ".." gets an underscore in front. So "../../etc" turns into
    // ".._.._etc", one harmless path component, while UTF-8 letters pass unchanged.
    struct Case {
        const char* company;
        const char* game;
        const char* project;
        bool editor;
        const char* overridePath;
        std::string config;  // below the data directory, or absolute when overridden
        std::string log;     // below the state directory
    } cases[] = {
        {"", "", "Demo", false, "", "BrennacStudio/Demo/", "BrennacStudio/Demo/"},
        {"", "", "", false, "", "BrennacStudio/", "BrennacStudio/"},
        {"", "Quest", "", false, "", "Quest/", "Quest/"},
        {"Acme", "", "Demo", false, "", "Acme/", "Acme/"},
        {"Acme", "Quest", "Demo", false, "", "Acme/Quest/", "Acme/Quest/"},
        {"Acme", "Quest", "", true, "", "Brennac Editor/", "Brennac Editor/"},
        // Names from game data cannot climb out of their base directory.
        {"..", "../../etc", "", false, "", "_../.._.._etc/", "_../.._.._etc/"},
        {"", "", "..", false, "", "BrennacStudio/_../", "BrennacStudio/_../"},
        {"a/b", ".", "", false, "", "a_b/_./", "a_b/_./"},
        {"Caf\xC3\xA9", "Qu\xC3\xAAte", "", false, "", "Caf\xC3\xA9/Qu\xC3\xAAte/", "Caf\xC3\xA9/Qu\xC3\xAAte/"},
    };
    // The settings carry over from row to row, so names and editor flag are both set again;
    // otherwise the editor row would affect the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.company) + "|" + c.game + "|" + c.project);
        TStandardPaths::InitGameAndCompanyName(wxString(c.company), wxString(c.game), wxString(c.project));
        TStandardPaths::SetEditor(c.editor);
        TStandardPaths paths;
        std::string config = paths.GetConfigDir().mb_str();
        std::string log = paths.GetLogFileDir().mb_str();
        EXPECT_EQ(config, m_root + "/data/" + c.config);
        EXPECT_EQ(log, m_root + "/state/" + c.log);
        // The fixture sets the variables but makes neither data nor state, so finding the
        // directories here shows that the getters created them, parents included.
        EXPECT_TRUE(isDir(config));
        EXPECT_TRUE(isDir(log));
        // The savegame path has no slash at its end, unlike the settings directory it is appended
        // to.
        EXPECT_EQ(paths.GetSavegamePath().mb_str(), config + "Savegames");
    }
}

// The override wins over both the names and the editor flag, and a path given with or without a
// final slash comes back with exactly one.
TEST_F(StandardPathsTest, OverrideReplacesSettingsAndLogDirectories) {
    TStandardPaths::InitGameAndCompanyName(L"Acme", L"Quest", L"");
    for (bool editor : {false, true}) {
        TStandardPaths::SetEditor(editor);
        for (const std::string& given : {m_root + "/over", m_root + "/over/"}) {
            TStandardPaths::SetOverridePath(wxString(given));
            TStandardPaths paths;
            EXPECT_EQ(paths.GetConfigDir().mb_str(), m_root + "/over/");
            EXPECT_EQ(paths.GetLogFileDir().mb_str(), m_root + "/over/");
            EXPECT_EQ(paths.GetSavegamePath().mb_str(), m_root + "/over/Savegames");
        }
    }
    EXPECT_TRUE(isDir(m_root + "/over"));
}

// A directory cannot be made below a regular file, whatever rights the test runs with. The getter
// must still return the wanted path with its slash.
TEST_F(StandardPathsTest, DirectoryThatCannotBeCreatedIsStillReturned) {
    // A file where the directory should be.
    FILE* f = fopen((m_root + "/blocker").c_str(), "w");
    // Without the blocking file the directory could be created, and the test would prove nothing.
    ASSERT_NE(f, nullptr);
    fclose(f);
    TStandardPaths::SetOverridePath(wxString(m_root + "/blocker/sub"));
    TStandardPaths paths;
    EXPECT_EQ(paths.GetConfigDir().mb_str(), m_root + "/blocker/sub/");
    EXPECT_FALSE(isDir(m_root + "/blocker/sub"));
}

namespace {
bool compiled() { return true; }
bool notCompiled() { return false; }
}  // namespace

// With true as argument, the answer is the working directory unless the query says compiled or the
// editor flag is set; then it is the executable's directory, as it is with false.
TEST_F(StandardPathsTest, ResourcesDirectory) {
    TStandardPaths paths;
    std::string exeDir = GetDirectory(kDirectoryResources);
    ASSERT_FALSE(exeDir.empty());
    // readlink writes no terminator. The zeroed buffer, with one byte held back, supplies it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(std::string(self).substr(0, std::string(self).rfind('/')), exeDir);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);

    EXPECT_EQ(paths.GetResourcesDir(false).mb_str(), exeDir);
    // Not installed (no share/brennac beside its bin/): the data lie beside the program.
    EXPECT_EQ(paths.GetPlayerDataDir().mb_str(), exeDir + "/");
    TStandardPaths::SetIsGameCompiledQuery(notCompiled);
    EXPECT_EQ(paths.GetResourcesDir(true).mb_str(), std::string(cwd));
    TStandardPaths::SetIsGameCompiledQuery(nullptr);
    EXPECT_EQ(paths.GetResourcesDir(true).mb_str(), std::string(cwd));
    TStandardPaths::SetIsGameCompiledQuery(compiled);
    EXPECT_EQ(paths.GetResourcesDir(true).mb_str(), exeDir);
    // The query says not compiled again, so the executable's directory expected below can come
    // only from the editor flag.
    TStandardPaths::SetIsGameCompiledQuery(notCompiled);
    TStandardPaths::SetEditor(true);
    EXPECT_EQ(paths.GetResourcesDir(true).mb_str(), exeDir);

    std::string sdlDir = paths.GetExecutablePath().mb_str();
    EXPECT_EQ(sdlDir, exeDir + "/");
    EXPECT_TRUE(paths.GetUserDataDir().empty());
}

// Numbers outside the known directory kinds, here -1 and 5, give an empty string.
TEST_F(StandardPathsTest, TemporaryDirectories) {
    EXPECT_EQ(GetDirectory(-1), "");
    EXPECT_EQ(GetDirectory(5), "");
    TStandardPaths paths;
    std::string tmp = paths.GetTempDir().mb_str();
    ASSERT_FALSE(tmp.empty());
    EXPECT_EQ(tmp.back(), '/');
    EXPECT_TRUE(isDir(tmp));

    // The generic layer appends a '/' to whatever it finds.
    const char* old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    // The value already ends in a slash, so the appended one makes two.
    setenv("TMPDIR", (m_root + "/").c_str(), 1);
    EXPECT_EQ(wxGUIAppTraits::base.GetTempDir().mb_str(), m_root + "//");
    // A TMPDIR that names no existing directory must be passed over; which directory is taken
    // instead is left open.
    setenv("TMPDIR", (m_root + "/missing").c_str(), 1);
    EXPECT_NE(wxGUIAppTraits::base.GetTempDir().mb_str(), m_root + "/missing/");
    // The fixture does not look after TMPDIR, so it is put back by hand. The checks since the
    // change are EXPECTs, so a failure still reaches this point.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(StandardPathsTest, TempFilesAreCreatedPrivatelyAndDeletedTogether) {
    // The list of files is static. It must start empty for the size and index checks below to
    // hold.
    TTempFile::DeleteTempFiles();
    wxFileName a = TTempFile::AddTempFile(L"btp_savepic1", L"webp");
    wxFileName b = TTempFile::AddTempFile(L"btp_savepic1", L"webp");
    // The prefix tries to leave the directory; the comparison of parent directories below shows
    // that it does not.
    wxFileName c = TTempFile::AddTempFile(L"../x/", L".tmp");
    ASSERT_TRUE(a.IsOk());
    ASSERT_TRUE(b.IsOk());
    ASSERT_TRUE(c.IsOk());
    std::string pa = a.GetFullPath().mb_str(), pb = b.GetFullPath().mb_str(), pc = c.GetFullPath().mb_str();
    // Same arguments, different files: nobody can guess or pre-create the name.
    EXPECT_NE(pa, pb);
    std::string dir = pa.substr(0, pa.rfind('/'));
    EXPECT_EQ(pb.substr(0, pb.rfind('/')), dir);
    EXPECT_EQ(pc.substr(0, pc.rfind('/')), dir);
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner has full access,
    // group and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // rfind with start 0 can match only at the beginning, so a result of 0 means "starts with".
    EXPECT_EQ(dir.rfind(TStandardPaths().GetTempDir().mb_str(), 0), 0u);
    std::string nameA = pa.substr(pa.rfind('/') + 1);
    EXPECT_EQ(nameA.rfind("btp_savepic1", 0), 0u);
    EXPECT_EQ(nameA.substr(nameA.size() - 4), "webp");
    for (const std::string& p : {pa, pb, pc})
        EXPECT_TRUE(isFile(p)) << p;
    // The list holds full paths in order of creation. The ASSERT protects the index access that
    // follows.
    ASSERT_EQ(TTempFile::TempFiles.size(), 3u);
    EXPECT_EQ(TTempFile::TempFiles[0], pa);

    // One file already gone: the others are still removed.
    unlink(pb.c_str());
    TTempFile::DeleteTempFiles();
    EXPECT_TRUE(TTempFile::TempFiles.empty());
    for (const std::string& p : {pa, pb, pc})
        EXPECT_FALSE(isFile(p)) << p;
    // The private directory goes together with its files.
    EXPECT_FALSE(isDir(dir));

    // A new file after the clean-up gets a fresh private directory.
    wxFileName d = TTempFile::AddTempFile(L"p", L"s");
    ASSERT_TRUE(d.IsOk());
    EXPECT_TRUE(isFile(d.GetFullPath().mb_str()));
    // TearDown does not call this, so the last file would otherwise stay on disk.
    TTempFile::DeleteTempFiles();
}
