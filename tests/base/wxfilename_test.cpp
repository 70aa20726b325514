/*
 * Checks path handling in two layers: pure text work (slash clean-up, splitting, renaming,
 * relative paths, wildcards) and calls that touch the disk (creating directories, stat, rename,
 * copy). Text tests run tables of input and expected output, with SCOPED_TRACE naming the failing
 * row. Disk tests work inside a TempDir, and those that change the process-wide working directory
 * also hold a CwdGuard. Some path queries look at the disk too, so text tables use names under
 * /brn_none that are expected not to exist.
 */
#include "base/wxfilename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/wxdatetime.h"
#include "testutil/fsutil.h"

using brntest::entryCount;
using brntest::FileSizeLimit;
using brntest::readBytes;
using brntest::TempDir;
using brntest::writeBytes;

namespace {

// Turns the wide string into UTF-8 bytes, so results compare with plain char literals and print
// readably on failure.
std::string u8(const wxString& s) { return s.mb_str(); }

// Restores the working directory when a test changed it.
class CwdGuard {
public:
    // Declare the guard after the TempDir: locals are destroyed in reverse order, so the working
    // directory is put back before the TempDir goes away.
    CwdGuard() : m_saved(wxFileName::GetCwd()) {}
    ~CwdGuard() {
        // ADD_FAILURE records the failure without throwing or returning, which makes it usable in
        // a destructor.
        if (chdir(m_saved.mb_str().c_str()) != 0)
            ADD_FAILURE() << "cannot restore the working directory";
    }

private:
    wxString m_saved;
};

}  // namespace

TEST(wxFileNameTest, ConstructionNormalises) {
    struct Case {
        const wchar_t* in;
        const char* out;
    };
    // Backslashes become '/', then one left-to-right pass turns each pair of slashes into one. In
    // "a////b" the two pairs leave "a//b", and the pass does not look at its own output again.
    // Parent steps are left alone here; NormalizePath deals with them.
    const Case cases[] = {
        {L"C:\\game\\\\data\\x.png", "C:/game/data/x.png"},
        {L"a///b", "a//b"},  // one pass: three slashes leave two
        {L"a////b", "a//b"},
        {L"a//b//c", "a/b/c"},
        {L"a/./b/../c/", "a/./b/../c/"},  // dots and the trailing slash stay
        {L"\\\\server", "/server"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(u8(wxFileName(wxString(c.in)).GetFullPath()), c.out);
    }
    // The slashes at the ends of the parts do not double up at the joins.
    EXPECT_EQ(u8(wxFileName(wxString(L"/a\\"), wxString(L"b"), wxString(L"/c")).GetFullPath()), "/a/b/c");
    // Three slashes meet at this join and a single pass leaves two, so joining does not promise a
    // path without double slashes.
    EXPECT_EQ(u8(wxFileName(wxString(L"x//"), wxString(L"/y")).GetFullPath()), "x//y");
    // The integer argument does not alter the outcome: the backslash is still converted.
    EXPECT_EQ(u8(wxFileName(wxString(L"p\\q"), 7).GetFullPath()), "p/q");
    wxFileName fn;
    // Narrow input is decoded as UTF-8 and gets the same slash treatment, so the two-byte letter
    // must come back unchanged.
    fn.Assign(wxCharBuffer("d\\\xc3\xa9//f"));
    EXPECT_EQ(u8(fn.GetFullPath()), "d/\xc3\xa9/f");
}

TEST(wxFileNameTest, StaticNormalizeRemovesParentSteps) {
    struct Case {
        const wchar_t* in;
        const char* out;
    };
    // A step is removed together with the named component before it, repeatedly: "/a/b/../../c"
    // becomes "/a/../c" and then "/c". A ".." with nothing left to cancel stays, as in
    // "/a/../../b", which ends as "/../b". Components are compared whole, so "b..c", "..x" and
    // "..." are ordinary names. Slash clean-up comes first, which is why "/a///../b" shows two
    // slashes in the result.
    const Case cases[] = {
        {L"/a/b/../../c", "/c"},     {L"/a/b..c/d", "/a/b..c/d"},
        {L"a/../b", "a/../b"},  // the first component has no '/' before it
        {L"x/a/../b", "x/b"},        {L"/a/b/..", "/a"},
        {L"/../a", "/../a"},         {L"/a/.../b", "/a/.../b"},
        {L"/a/./../b", "/a/./../b"},                              // '.' is not a named component
        {L"/a/../../b", "/../b"},    {L"/a///../b", "/a//../b"},  // an empty component is not removed with the step
        {L"\\a\\b\\..\\c", "/a/c"},  {L"/a/b/..x/c", "/a/b/..x/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(u8(wxFileName::NormalizePath(wxString(c.in)).GetFullPath()), c.out);
    }
}

TEST(wxFileNameTest, NameParts) {
    // None of these paths exists, so GetPath cuts at the last '/'.
    struct Case {
        const wchar_t* path;
        const char* fullName;
        const char* name;
        const char* ext;
        const char* path_;
    };
    // GetExt takes what follows the last '.' of the whole path, so "/brn_none/b.d/c" has the
    // extension "d/c", while GetName looks at the last component and gives "c". A name starting
    // with its sole dot, such as ".profile", has an empty name and the extension "profile". The
    // directory part keeps its trailing '/'.
    const Case cases[] = {
        {L"/brn_none/b.d/c", "c", "c", "d/c", "/brn_none/b.d/"},
        {L"/brn_none/.profile", ".profile", "", "profile", "/brn_none/"},
        {L"file.tar.gz", "file.tar.gz", "file.tar", "gz", ""},
        {L"/brn_none/dir/", "", "", "", "/brn_none/dir/"},
        {L"plain", "plain", "plain", "", ""},
        {L"/brn_none/x.", "x.", "x", "", "/brn_none/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName);
        wxFileName fn{wxString(c.path)};
        EXPECT_EQ(u8(fn.GetFullName()), c.fullName);
        EXPECT_EQ(u8(fn.GetName()), c.name);
        EXPECT_EQ(u8(fn.GetExt()), c.ext);
        EXPECT_EQ(u8(fn.GetPath()), c.path_);
    }
    EXPECT_TRUE(wxFileName(wxString(L"/x")).IsAbsolute());
    EXPECT_FALSE(wxFileName(wxString(L"x/y")).IsAbsolute());
    // An empty path is neither absolute nor valid.
    EXPECT_FALSE(wxFileName().IsAbsolute());
    EXPECT_FALSE(wxFileName().IsOk());
}

// GetPath asks the disk: a path that is itself an existing directory comes back whole instead of
// being cut at its last '/'. The same path can therefore give another answer once the directory
// has been created or removed.
TEST(wxFileNameTest, GetPathOfAnExistingDirectoryIsWhole) {
    TempDir dir("brn_fname");
    EXPECT_EQ(u8(wxFileName(wxString(dir.path())).GetPath()), dir.path());
    // The trailing slash is kept as given, so callers that append a name must cope with both
    // forms.
    EXPECT_EQ(u8(wxFileName(wxString(dir.path() + "/")).GetPath()), dir.path() + "/");
    EXPECT_TRUE(wxFileName(wxString(dir.path())).DirExists());
    EXPECT_TRUE(wxFileName(wxString(dir / "missing.txt")).DirExists());  // its directory exists
    // The member form tests the directory part, here "no/", which was never created.
    EXPECT_FALSE(wxFileName(wxString(dir / "no/x.txt")).DirExists());
    // The static form tests the given path itself, so a regular file gives false below.
    EXPECT_TRUE(wxFileName::DirExists(wxString(dir.path())));
    writeBytes(dir / "f", "x");
    EXPECT_FALSE(wxFileName::DirExists(wxString(dir / "f")));
    // Returns the path for a directory and an empty string for anything else tested here, so the
    // result doubles as a yes or no.
    EXPECT_EQ(u8(CheckIfDirExists(wxString(dir.path()))), dir.path());
    EXPECT_EQ(u8(CheckIfDirExists(wxString(dir / "f"))), "");
}

TEST(wxFileNameTest, SetExt) {
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        const char* out;
    };
    // Everything after the last '.' is replaced, and with no '.' one is added first. In "a.d/b"
    // the last '.' belongs to the directory, so "d/b" is replaced and the path becomes "a.png". An
    // empty extension still leaves the dot, as in "a/b.".
    const Case cases[] = {
        {L"a/b.png", L"webp", "a/b.webp"}, {L"a.d/b", L"png", "a.png"},  // the last '.' anywhere, even in a directory
        {L"a/b", L"png", "a/b.png"},       {L"a/b.png", L"", "a/b."},   {L"", L"x", ".x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        wxFileName fn{wxString(c.path)};
        fn.SetExt(wxString(c.ext));
        EXPECT_EQ(u8(fn.GetFullPath()), c.out);
        // The free function edits a plain wxString in place and must agree with the member on each
        // row.
        wxString plain(c.path);
        SetExt(plain, wxString(c.ext));
        EXPECT_EQ(u8(plain), c.out);
    }
}

TEST(wxFileNameTest, SetNameAppendDirAssignDir) {
    struct NameCase {
        const wchar_t* path;
        const char* out;
    };
    // The part between the last '/' and the last '.' after it is replaced. For "old.tar.gz" that
    // is "old.tar", so "new.gz" remains. Unlike SetExt, a dot in a directory name is ignored here.
    const NameCase names[] = {
        {L"/d/old.png", "/d/new.png"},
        {L"/d/old", "/d/new"},
        {L"/d.x/old", "/d.x/new"},  // a '.' before the last '/' does not count
        {L"old.tar.gz", "new.gz"},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.out);
        wxFileName fn{wxString(c.path)};
        fn.SetName(wxString(L"new"));
        EXPECT_EQ(u8(fn.GetFullPath()), c.out);
    }

    wxFileName a{wxString(L"/brn_none/x/f.txt")};
    // The new directory goes between the existing directory part and the file name.
    a.AppendDir(wxString(L"sub"));
    EXPECT_EQ(u8(a.GetFullPath()), "/brn_none/x/sub/f.txt");
    wxFileName b{wxString(L"f.txt")};
    b.AppendDir(wxString(L"sub"));
    // Without a directory part no leading '/' appears, so a relative path stays relative.
    EXPECT_EQ(u8(b.GetFullPath()), "sub/f.txt");

    wxFileName c{wxString(L"/brn_none/x/f.txt")};
    // Replaces the whole directory part and keeps the file name; the slash at the end of the
    // argument is not doubled.
    c.AssignDir(wxString(L"/other/"));
    EXPECT_EQ(u8(c.GetFullPath()), "/other/f.txt");

    wxFileName d{wxString(L"/brn_none/x/f.txt")};
    // The reverse of AssignDir: the directory stays and the file name changes, extension included.
    d.SetFullName(wxString(L"g.bin"));
    EXPECT_EQ(u8(d.GetFullPath()), "/brn_none/x/g.bin");
}

TEST(wxFileNameTest, MakeRelativeTo) {
    TempDir dir("brn_fname");
    // This directory has to exist, because a base that is an existing directory counts whole. A
    // base such as "b/e.txt", which is no directory, counts only up to its last '/'.
    std::filesystem::create_directory(dir / "b");
    struct Case {
        std::string path;
        std::string base;
        std::string out;
    };
    // The base text is cut from the front of the path, then a leading '/' is dropped. No component
    // boundary is checked: taking ".../b" from ".../bc/d.txt" leaves "c/d.txt".
    const Case cases[] = {
        {"/x/y.txt", "/brn_none_a/", "x/y.txt"},  // not below the base: loses its '/' only
        {dir / "b/c/d.txt", dir / "b", "c/d.txt"},
        {dir / "bc/d.txt", dir / "b", "c/d.txt"},     // plain text prefix
        {dir / "b/e.txt", dir / "b/e.txt", "e.txt"},  // a file base: its directory
        {"rel/x", "", "rel/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        wxFileName fn{wxString(c.path)};
        fn.MakeRelativeTo(wxFileName(wxString(c.base)));
        EXPECT_EQ(u8(fn.GetFullPath()), c.out);
    }
    CwdGuard guard;
    // The form without an argument measures from the working directory, so the test has to be
    // inside the TempDir first.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    wxFileName fn{wxString(dir / "b/z.txt")};
    fn.MakeRelativeTo();
    EXPECT_EQ(u8(fn.GetFullPath()), "b/z.txt");
}

TEST(wxFileNameTest, GetDirs) {
    struct Case {
        const wchar_t* path;
        std::vector<std::string> dirs;
    };
    // The path is split at '/' and the last name is dropped. An absolute path starts with an empty
    // component, which stands for the root. A trailing slash does not turn the last name into a
    // directory: "a/b/" gives just "a".
    const Case cases[] = {
        {L"/a/b/c.txt", {"", "a", "b"}}, {L"a\\b\\c.txt", {"a", "b"}}, {L"a/b/", {"a"}}, {L"c.txt", {}}, {L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(wxString(c.path)));
        wxFileName fn{wxString(c.path)};
        EXPECT_EQ(fn.GetDirs(), c.dirs);
        // The count includes the empty root component, so "/a/b/c.txt" has three.
        EXPECT_EQ(fn.GetDirCount(), static_cast<int>(c.dirs.size()));
    }
}

TEST(wxFileNameTest, WildcardTable) {
    struct Case {
        const wchar_t* name;
        const wchar_t* pattern;
        bool match;
    };
    // A '*' swallows characters up to the first one equal to the character after it, and matching
    // goes on literally from there. For "a.b.png" against "*.png" it stops at the first '.', then
    // 'b' meets 'p' and the match fails. A name that runs out while '*' is still swallowing
    // matches, whatever pattern text is left, hence "README" against "*.txt". An empty pattern
    // accepts "anything".
    const Case cases[] = {
        {L"a.png", L"*.png", true},
        {L"a.b.png", L"*.png", false},  // no backtracking: '*' ends at the first '.'
        {L"a", L"a*b", true},           // the name ends on the '*'
        {L"ab", L"a*b", true},
        {L"axxb", L"a*b", true},
        {L"abc", L"a*b", false},
        {L"README", L"*.txt", true},  // the name ends on the '*'
        {L"notes.txt", L"*.txt", true},
        {L"notes.txt.bak", L"*.txt", false},
        {L"NOTES.TXT", L"*.txt", false},  // case-sensitive
        {L"anything", L"", true},
        {L"", L"*", true},
        {L"", L"a", false},
        {L"abc", L"abc", true},
        {L"abcd", L"abc", false},
        {L"ab", L"abc", false},
        {L"a?c", L"a?c", true},  // '?' is an ordinary character
        {L"abc", L"a?c", false},
        {L"x", L"*", true},
        {L".hidden", L"*", true},
        {L"save12.dat", L"save*.dat", true},
        {L"\u00e9t\u00e9.txt", L"*.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(wxString(c.name)) + " ~ " + u8(wxString(c.pattern)));
        EXPECT_EQ(fastMatching(wxString(c.name), wxString(c.pattern)), c.match);
    }
}

TEST(wxFileNameTest, MkdirCreatesEveryLevel) {
    TempDir dir("brn_fname");
    std::string t = dir / "t";
    // The parent step is resolved before anything is created, so "a" must not appear on disk, and
    // the missing parent "t" is made on the way.
    ASSERT_TRUE(wxFileName::Mkdir(wxString(t + "/a/../b/")));
    EXPECT_TRUE(std::filesystem::is_directory(t + "/b"));
    EXPECT_FALSE(std::filesystem::exists(t + "/a"));
    // Existing levels are passed over.
    ASSERT_TRUE(wxFileName::Mkdir(wxString(t + "/b/c/d")));
    EXPECT_TRUE(std::filesystem::is_directory(t + "/b/c/d"));
    // Creating a directory that is already there counts as success, so callers need no existence
    // check first.
    ASSERT_TRUE(wxFileName::Mkdir(wxString(t + "/b/c/d")));
    // A file in the way fails.
    writeBytes(dir / "file", "x");
    EXPECT_FALSE(wxFileName::Mkdir(wxString(dir / "file/sub")));
    // An empty path has no level to create and succeeds.
    EXPECT_TRUE(wxFileName::Mkdir(wxString()));
    // The member form creates the directory part of the path.
    wxFileName fn{wxString(dir / "m/n/file.txt")};
    // The directory part here is "m/n/", so the last component is taken as a file name and not
    // created.
    EXPECT_TRUE(fn.Mkdir());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "m/n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "m/n/file.txt"));
    struct stat st;
    ASSERT_EQ(stat((dir / "m").c_str(), &st), 0);
    // Just the owner bits are compared, since the umask may clear group and other bits.
    EXPECT_EQ(st.st_mode & 0700, 0700u);
}

TEST(wxFileNameTest, MkdirKeepsLeadingParentSteps) {
    // "../../x" from a/b means a sibling of a, not x inside the working directory.
    TempDir dir("brn_fname");
    std::filesystem::create_directories(dir / "a/b");
    CwdGuard guard;
    ASSERT_EQ(chdir((dir / "a/b").c_str()), 0);
    ASSERT_TRUE(wxFileName::Mkdir(wxString(L"../../x")));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/b/x"));
    // A leading '.' is not a name the step could cancel, so ".." still climbs from a/b to a.
    ASSERT_TRUE(wxFileName::Mkdir(wxString(L"./../y")));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/y"));
    // Here "p" is cancelled although no '/' stands before it, whereas NormalizePath keeps "a/../b"
    // as it is.
    ASSERT_TRUE(wxFileName::Mkdir(wxString(L"p/../q")));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/q"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/b/p"));
}

TEST(wxFileNameTest, CwdRoundTrip) {
    TempDir dir("brn_fname");
    CwdGuard guard;
    wxString d(dir.path());
    wxFileName::SetCwd(d);
    // The system reports the working directory with symbolic links resolved, so the expected path
    // is made canonical before comparing.
    EXPECT_EQ(u8(wxFileName::GetCwd()), std::filesystem::canonical(dir.path()).string());
    wxFileName::SetCwd(wxString(dir / "missing_dir/"));  // not reported, nothing changes
    EXPECT_EQ(u8(wxFileName::GetCwd()), std::filesystem::canonical(dir.path()).string());
}

TEST(wxFileNameTest, StatAndTimes) {
    TempDir dir("brn_fname");
    writeBytes(dir / "f.bin", "12345");
    // Set through chmod because the mode given at creation is subject to the umask.
    chmod((dir / "f.bin").c_str(), 0604);
    wxStructStat st;
    wxStat(wxFileName(wxString(dir / "f.bin")), &st);
    EXPECT_EQ(st.st_size, 5u);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_GT(st.st_mtime_, 0);
    EXPECT_EQ(wxFileModificationTime(wxString(dir / "f.bin")), st.st_mtime_);

    // st still holds the values of f.bin, so the zeros below show that a failed lookup clears the
    // structure.
    wxStat(wxFileName(wxString(dir / "missing")), &st);
    EXPECT_EQ(st.st_size, 0u);
    EXPECT_EQ(st.st_mode, 0u);
    EXPECT_EQ(st.st_mtime_, 0);
    EXPECT_EQ(st.st_blocks, 0u);
    EXPECT_EQ(wxFileModificationTime(wxString(dir / "missing")), 0);

    // Starting at 5 makes a written 0 visible. For a missing file GetTimes still returns true, so
    // its result does not tell whether the file exists.
    wxDateTime a(5), m(5), c(5);
    EXPECT_TRUE(wxFileName(wxString(dir / "missing")).GetTimes(&a, &m, &c));
    EXPECT_EQ(a.GetTicks(), 0);
    EXPECT_EQ(m.GetTicks(), 0);
    // Null pointers mark times the caller does not want.
    EXPECT_TRUE(wxFileName(wxString(dir / "f.bin")).GetTimes(nullptr, &m, nullptr));
    EXPECT_EQ(m.GetTicks(), wxFileModificationTime(wxString(dir / "f.bin")));
    EXPECT_TRUE(wxFileName(wxString(dir / "f.bin")).FileExists());
    // A directory exists but is not a file, so this is false.
    EXPECT_FALSE(wxFileName(wxString(dir.path())).FileExists());
}

TEST(wxFileNameTest, RemoveAndRename) {
    TempDir dir("brn_fname");
    writeBytes(dir / "a", "x");
    EXPECT_TRUE(wxRenameFile(wxString(dir / "a"), wxString(dir / "b")));
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_EQ(readBytes(dir / "b"), "x");
    // "a" was moved away by the first rename, so there is no source left.
    EXPECT_FALSE(wxRenameFile(wxString(dir / "a"), wxString(dir / "c")));
    EXPECT_TRUE(wxRemoveFile(wxString(dir / "b")));
    // Removing a file that is already gone is reported as failure, unlike Mkdir on an existing
    // directory.
    EXPECT_FALSE(wxRemoveFile(wxString(dir / "b")));
    EXPECT_FALSE(wxRemoveFile(wxString()));
}

TEST(wxFileNameTest, CopyReplacesContentAndTakesSourceMode) {
    TempDir dir("brn_fname");
    std::string big(20000, '\0');
    // Multiplying by the odd 31 runs through all 256 byte values, zero and line ends included, so
    // a copy that stopped at or translated one of them would differ.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    writeBytes(dir / "src", big);
    chmod((dir / "src").c_str(), 0751);
    writeBytes(dir / "dst", "old and longer than nothing");
    // Mode and content both differ from the source, so the checks show that each is replaced.
    chmod((dir / "dst").c_str(), 0600);
    ASSERT_TRUE(wxCopyFile(wxString(dir / "src"), wxString(dir / "dst")));
    EXPECT_EQ(readBytes(dir / "dst"), big);
    struct stat st;
    ASSERT_EQ(stat((dir / "dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0751u);
    // Into a new file, and onto itself.
    ASSERT_TRUE(wxCopyFile(wxString(dir / "src"), wxString(dir / "new")));
    EXPECT_EQ(readBytes(dir / "new"), big);
    // Copying a file onto itself must not empty it before it has been read.
    ASSERT_TRUE(wxCopyFile(wxString(dir / "src"), wxString(dir / "src")));
    EXPECT_EQ(readBytes(dir / "src"), big);
    writeBytes(dir / "empty", "");
    // "new" held 20000 bytes, so an empty result shows that no old tail survives.
    ASSERT_TRUE(wxCopyFile(wxString(dir / "empty"), wxString(dir / "new")));
    EXPECT_EQ(readBytes(dir / "new"), "");
    // The four entries are src, dst, new and empty; a leftover temporary would raise the count.
    EXPECT_EQ(entryCount(dir.path()), 4u);
}

TEST(wxFileNameTest, CopyFailuresKeepTheTarget) {
    TempDir dir("brn_fname");
    writeBytes(dir / "src", "source");
    writeBytes(dir / "dst", "keep me");
    std::filesystem::create_directory(dir / "adir");
    struct Case {
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {dir / "missing", dir / "dst"},    // no source
        {dir / "adir", dir / "dst"},       // source is a directory: reading fails
        {dir / "src", dir / "nodir/dst"},  // target directory missing
        {"", dir / "dst"},
        {dir / "src", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        EXPECT_FALSE(wxCopyFile(wxString(c.from), wxString(c.to)));
        // Checked after each row, so the row that damaged the target is the one named in the
        // trace.
        EXPECT_EQ(readBytes(dir / "dst"), "keep me");
    }
    EXPECT_EQ(entryCount(dir.path()), 3u);  // no temporaries left
}

TEST(wxFileNameTest, CopyShortWriteFails) {
    TempDir dir("brn_fname");
    writeBytes(dir / "src", std::string(64 * 1024, 's'));
    writeBytes(dir / "dst", "keep me");
    // Lives outside the block so the result can be checked after limit has been destroyed.
    bool copied = true;
    {
        // The disk "fills up" after 4 KiB.
        FileSizeLimit limit(4096);
        copied = wxCopyFile(wxString(dir / "src"), wxString(dir / "dst"));
    }
    EXPECT_FALSE(copied);
    EXPECT_EQ(readBytes(dir / "dst"), "keep me");
    // The partly written copy must be gone as well, leaving src and dst.
    EXPECT_EQ(entryCount(dir.path()), 2u);
}

TEST(wxFileNameTest, SmallHelpers) {
    // Both folder numbers give an empty string, so callers must not build a path on the result
    // unchecked.
    EXPECT_EQ(u8(GetFolder(0)), "");
    EXPECT_EQ(u8(GetFolder(7)), "");
    // The user id comes from the environment variable "username", in lower case, and is empty when
    // that is unset.
    setenv("username", "tester", 1);
    EXPECT_EQ(u8(wxGetUserId()), "tester");
    unsetenv("username");
    EXPECT_EQ(u8(wxGetUserId()), "");
    // Both sides are normalised when constructed, so the kind of slash does not matter, while
    // letter case does.
    EXPECT_TRUE(wxFileName(wxString(L"a/b")).SameAs(wxFileName(wxString(L"a\\b"))));
    EXPECT_FALSE(wxFileName(wxString(L"a/b")).SameAs(wxFileName(wxString(L"A/b"))));
    // The argument does not change the returned text.
    EXPECT_EQ(u8(wxFileName(wxString(L"a/b")).GetFullPath(1)), "a/b");
}
