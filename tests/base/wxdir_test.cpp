/*
 * Builds small directory trees in temporary folders and compares what wxDir reports with exact
 * names. The file system gives entries in no fixed order, so results are sorted first, except
 * where the order of the recursive walk is itself under test. Plain listings go through one helper
 * that runs Open, GetFirst and GetNext in that sequence, while the recursive calls fill vectors
 * passed in by the test.
 */
#include "base/wxdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "testutil/fsutil.h"

using brntest::TempDir;
using brntest::writeBytes;

namespace {

std::string utf8Of(const wxString& s) { return s.mb_str(); }

// Returns an empty list when the directory cannot be opened, so to the caller a failed open looks
// like no match. GetFirst takes the pattern and flags once, and GetNext carries on with them until
// one call answers false.
std::vector<std::string> listDir(const std::string& dir, const wxString& pattern, wxDirFlag flags) {
    std::vector<std::string> out;
    wxDir d;
    if (!d.Open(wxString(dir)))
        return out;
    wxString name;
    for (bool ok = d.GetFirst(&name, pattern, flags); ok; ok = d.GetNext(&name))
        out.push_back(name.mb_str());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(wxDirTest, DirListingWithPatternAndKinds) {
    TempDir dir("brn_fname");
    writeBytes(dir / "notes.txt", "1");
    writeBytes(dir / "notes.txt.bak", "2");
    writeBytes(dir / ".hidden", "3");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / "sub.txt");
    // The target is relative, so the link resolves to notes.txt beside it; the wxDIR_FILES cases
    // still leave link.txt out, while flags 0 lists it.
    ASSERT_EQ(symlink("notes.txt", (dir / "link.txt").c_str()), 0);

    using V = std::vector<std::string>;
    struct Case {
        const wchar_t* pattern;
        wxDirFlag flags;
        V expected;
    };
    const Case cases[] = {
        {L"*.txt", wxDIR_FILES, V{"notes.txt"}},  // no .bak, no directory, no link
        // "sub" ends while the pattern still stands on its '*': accepted.
        {L"*.txt", wxDIR_DIRS, V{"sub", "sub.txt"}},
        {L"*.txt", 0, V{"link.txt", "notes.txt", "sub", "sub.txt"}},  // every kind, links too
        {L"*", 0, V{".hidden", "link.txt", "notes.txt", "notes.txt.bak", "sub", "sub.txt"}},
        {L"", wxDIR_DIRS, V{"sub", "sub.txt"}},
        {L"*", wxDIR_FILES, V{".hidden", "notes.txt", "notes.txt.bak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8Of(wxString(c.pattern)) + " flags " + std::to_string(c.flags));
        EXPECT_EQ(listDir(dir.path(), wxString(c.pattern), c.flags), c.expected);
    }

    // An object that was never opened and one whose Open has failed must both answer false.
    wxDir closed;
    wxString name;
    EXPECT_FALSE(closed.GetFirst(&name, wxString(L"*"), 0));
    EXPECT_FALSE(closed.GetNext(&name));
    EXPECT_FALSE(closed.Open(wxString(dir / "missing")));
    EXPECT_FALSE(closed.GetFirst(&name, wxString(L"*"), 0));
    EXPECT_TRUE(wxDir::Exists(wxString(dir.path())));
    EXPECT_FALSE(wxDir::Exists(wxString(dir / "notes.txt")));
}

TEST(wxDirTest, GetAllFilesWalksSubdirectoriesFirst) {
    TempDir dir("brn_fname");
    std::string top = dir / "data";
    std::filesystem::create_directories(top + "/img/deep");
    std::filesystem::create_directories(top + "/empty");
    writeBytes(top + "/a.txt", "a");
    writeBytes(top + "/img/b.png", "b");
    writeBytes(top + "/img/deep/c.bin", "c");

    std::vector<wxString> files;
    wxDir::GetAllFiles(wxString(top), files);
    std::vector<std::string> got;
    for (const wxString& f : files)
        got.push_back(utf8Of(f));
    ASSERT_EQ(got.size(), 3u);
    // Files of a directory come after everything below it.
    auto at = [&](const std::string& s) { return std::find(got.begin(), got.end(), s) - got.begin(); };
    // An absent name gets index 3 from std::find, so this chain of strict comparisons, ending
    // below 3, proves that all three names are present as well as ordered.
    EXPECT_LT(at("img/deep/c.bin"), at("img/b.png"));
    EXPECT_LT(at("img/b.png"), at("a.txt"));
    EXPECT_LT(at("a.txt"), 3);

    // With an explicit base, that text is what gets stripped.
    std::vector<wxString> withBase;
    // Stripping the temporary directory and its slash leaves data/img/ in the names, unlike the
    // default above, which gives names relative to the walked directory.
    wxDir::GetAllFiles(wxString(top + "/img"), withBase, wxString(dir.path() + "/"));
    std::vector<std::string> got2;
    for (const wxString& f : withBase)
        got2.push_back(utf8Of(f));
    std::sort(got2.begin(), got2.end());
    EXPECT_EQ(got2, (std::vector<std::string>{"data/img/b.png", "data/img/deep/c.bin"}));

    std::vector<wxString> none;
    wxDir::GetAllFiles(wxString(top + "/empty"), none);
    wxDir::GetAllFiles(wxString(dir / "missing"), none);
    EXPECT_TRUE(none.empty());

    std::vector<wxString> dirs;
    // Direct children alone are expected, so img/deep must not appear.
    wxDir::GetDirectories(wxString(top), dirs);
    std::vector<std::string> d;
    for (const wxString& x : dirs)
        d.push_back(utf8Of(x));
    std::sort(d.begin(), d.end());
    EXPECT_EQ(d, (std::vector<std::string>{"empty", "img"}));
}

TEST(wxDirTest, DirDialogShowsNothing) {
    wxString path = L"unchanged";
    EXPECT_EQ(wxDirDialog(L"title", L"/", path), 0);
    EXPECT_EQ(path, wxString(L"unchanged"));
}
