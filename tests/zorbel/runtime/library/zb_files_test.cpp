// Files and directories from compiled scripts, and the script path resolver:
// "../", absolute and symbolic-link escapes are refused with a log line and
// fail as the native fails; the game's folder, the save folder and the temp
// folder are open to scripts.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/standardpaths.h"
#include "testutil/capturedlog.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/library/ZbDynLib.h"
#include "zorbel/runtime/library/ZbFiles.h"
#include "zorbel/runtime/library/ZbStrings.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;
namespace fs = std::filesystem;

namespace {

// Replaces a file that exists. The temporary stream closes at the end of the statement, so the
// text is on disk when Put returns. Folders are not created, which is why SetUp makes them first.
void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A file that can't be opened gives an empty string, so comparing with a non-empty text also
// proves that the file is there.
std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// base/game (the working directory while a test runs), base/saves (the
// save-path override), base/temp (TMPDIR), and outside them base/outside and
// base/game2, whose name starts like the game's folder.
class ZbFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char tmpl[] = "/tmp/zbfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Links in the temp path are resolved here. The tests compare whole path strings with
        // resolved ones, so an unresolved base would make right answers look wrong.
        base = fs::canonical(tmpl);
        for (const char* d : {"game/sub/deep", "saves", "temp", "outside", "game2"})
            fs::create_directories(base / d);
        game = base / "game";
        Put(game / "data.txt", "game data");
        Put(game / "sub/b.txt", "b");
        Put(game / "sub/deep/c.txt", "c");
        Put(base / "outside/secret.txt", "secret");
        Put(base / "game2/y.txt", "y");
        // The links lie inside the game's folder but lead out of it: one to a folder, one to a
        // file, and one to a file that doesn't exist. Opening the last one for writing would
        // create outside/new.txt, which the tests look for afterwards.
        fs::create_directory_symlink(base / "outside", game / "link_out");
        fs::create_symlink(base / "outside/secret.txt", game / "link_file");
        fs::create_symlink(base / "outside/new.txt", game / "dangling");
        oldCwd = fs::current_path();
        // Relative script paths are taken from the working directory, so the test must stand in
        // the game's folder. The old directory is read first, for TearDown.
        fs::current_path(game);
        const char* t = std::getenv("TMPDIR");
        hadTmp = t != nullptr;
        if (t)
            oldTmp = t;
        // Both settings are process-wide, and TearDown undoes them; a later test would otherwise
        // point at folders that are gone.
        setenv("TMPDIR", (base / "temp").c_str(), 1);
        TStandardPaths::SetOverridePath(wxString((base / "saves").c_str()));
    }
    void TearDown() override {
        TStandardPaths::SetOverridePath(wxString());
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The working directory is left before the tree is removed, so the process never stands in
        // a deleted folder.
        fs::current_path(oldCwd);
        std::error_code ec;
        // The overload with an error code doesn't throw, so leftovers in the temp folder can't
        // fail a test that has passed.
        fs::remove_all(base, ec);
    }
    // The three allowed folders in resolved form and without a closing slash, built from the
    // fixture and not asked from the code under test.
    std::vector<std::string> Roots() const {
        return {game.string(), (base / "saves").string(), (base / "temp").string()};
    }

    fs::path base, game, oldCwd;
    std::string oldTmp;
    bool hadTmp = false;
};

// The given path is a std::string and not a C string, so that a row can carry a NUL byte.
struct PathRow {
    const char* name;
    std::string given;
    std::string expected;  // empty: refused
};

// The allowed folders are passed in by hand, so this checks the rule alone, apart from how the
// runtime finds its folders.
TEST_F(ZbFiles, ResolverAcceptsOnlyTheGamesFolders) {
    const std::string g = game.string(), b = base.string();
    // Some rows need a reason. base/game2 begins with the text base/game, so comparing prefixes
    // without regard to the folder boundary would let it in. new/x.txt names a folder and a file
    // that don't exist yet, and must still resolve, or scripts could not create files. The NUL row
    // gives its length, 8 + 1 + 8 = 17, because a string built from the bare literal would end at
    // data.txt and be accepted.
    const PathRow rows[] = {
        {"file in the game's folder", g + "/data.txt", g + "/data.txt"},
        {"prefix dropped", "brnpath:" + g + "/data.txt", g + "/data.txt"},
        {"relative to the game's folder", "sub/b.txt", g + "/sub/b.txt"},
        {"relative with prefix", "brnpath:data.txt", g + "/data.txt"},
        {"normalised", g + "//sub/./deep/../b.txt", g + "/sub/b.txt"},
        {"new file in a new folder", g + "/new/x.txt", g + "/new/x.txt"},
        {"the folder itself", g + "/", g},
        {"save folder", b + "/saves/slot1.sav", b + "/saves/slot1.sav"},
        {"temp folder", b + "/temp/t.bin", b + "/temp/t.bin"},
        {"dot-dot escape", "../outside/secret.txt", ""},
        {"dot-dot escape after a folder", "sub/../../outside/secret.txt", ""},
        {"absolute escape", "/etc/hostname", ""},
        {"prefixed absolute escape", "brnpath:/etc/hostname", ""},
        {"sibling with the same start", b + "/game2/y.txt", ""},
        {"folder link escape", "link_out/secret.txt", ""},
        {"file link escape", "link_file", ""},
        {"dangling link", "dangling", ""},
        {"parent of the folders", b, ""},
        {"empty", "", ""},
        {"only the prefix", "brnpath:", ""},
        {"embedded NUL", std::string("data.txt\0/../../x", 17), ""},
    };
    for (const PathRow& r : rows) {
        SCOPED_TRACE(r.name);
        std::string out;
        // Acceptance and output are checked apart: a refused path must return false and also leave
        // the output empty, so that a caller can't pick up a half-resolved path.
        EXPECT_EQ(ZbResolvePathIn(r.given, Roots(), out), !r.expected.empty());
        EXPECT_EQ(out, r.expected);
    }
}

// Each expected folder must be among the roots. Their order, and further roots beside them, are
// not checked.
TEST_F(ZbFiles, RootsAreTheGameSaveAndTempFolders) {
    const std::vector<std::string> roots = ZbScriptPathRoots();
    for (const std::string& want : Roots())
        EXPECT_NE(std::find(roots.begin(), roots.end(), want), roots.end()) << want;
}

// The debugger front end serves relative reads in network-files mode; writes
// and absolute paths still go through the folders' rule.
TEST_F(ZbFiles, NetworkFilesModeKeepsRelativeReads) {
    // The mode is a global flag. The checks below are EXPECTs, which don't leave the function, so
    // the line that restores it is reached even when a row fails.
    const bool was = loadFilesFromNet;
    loadFilesFromNet = true;
    // The accepted rows come back relative and only lose the prefix, where the folder rule would
    // give an absolute path. scripts/data.json doesn't exist on this disk, so accepting it shows
    // that the local file is not consulted. The refused rows differ in one point each: one is
    // relative but a write, the other is a read but absolute.
    const struct {
        const char* given;
        bool forRead;
        const char* expected;  // null: refused
    } rows[] = {
        {"brnpath:scripts/data.json", true, "scripts/data.json"},
        {"data.txt", true, "data.txt"},
        {"../outside/secret.txt", false, nullptr},
        {"/etc/hostname", true, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.given);
        // Made anew for each row, so that a refusal logged by an earlier row can't satisfy this
        // one.
        CapturedLog log;
        std::string out;
        EXPECT_EQ(ZbResolveScriptPath(r.given, r.forRead, out), r.expected != nullptr);
        if (r.expected)
            EXPECT_EQ(out, r.expected);
        else
            EXPECT_NE(log.Text().find(std::string("script path refused: ") + r.given), std::string::npos) << log.Text();
    }
    loadFilesFromNet = was;
}

// The refused path is written exactly as the script passes it, with no resolving, because the log
// message repeats it in that form.
struct ScriptRow {
    const char* name;
    const char* body;
    const char* refused;  // the path the log names as refused, or null
};

// The rows share one folder tree and run in order, so a row sees what earlier ones left behind.
// For instance, data.txt ends in an exclamation mark after the append row. A new row should use
// file names of its own.
TEST_F(ZbFiles, ScriptNativesWorkInsideAndFailOutside) {
    // Listed names depend on the closing slash of the argument: a file directly in the folder is
    // "/b.txt" for "sub" but "b.txt" for "sub/". Seek's second argument 2 counts from the end, so
    // -1 in a file of 6 bytes lands on position 5. For a refused file the time row accepts any
    // year up to 1970, since time zero falls in 1969 in zones west of Greenwich.
    const ScriptRow rows[] = {
        {"write then read",
         "File.WriteAllText(\"out.txt\", \"hello\"); if (File.ReadAllText(\"out.txt\") == \"hello\") { return 1; } "
         "return 0;",
         nullptr},
        {"append twice",
         "File.AppendAllText(\"app.txt\", \"ab\"); File.AppendAllText(\"app.txt\", \"cd\"); if "
         "(File.ReadAllText(\"app.txt\") == \"abcd\") { return 1; } return 0;",
         nullptr},
        {"exists",
         "if (File.Exists(\"data.txt\") && !File.Exists(\"none.txt\") && !File.Exists(\"sub\")) { return 1; } return "
         "0;",
         nullptr},
        {"read outside is empty", "if (File.ReadAllText(\"/etc/hostname\") == \"\") { return 1; } return 0;",
         "/etc/hostname"},
        {"exists outside is false", "if (!File.Exists(\"../outside/secret.txt\")) { return 1; } return 0;",
         "../outside/secret.txt"},
        {"open through a link is closed",
         "File f = File.OpenRead(\"link_out/secret.txt\"); if (f != null && !f.IsOpened && f.Length == -1L) { return "
         "1; } return 0;",
         "link_out/secret.txt"},
        {"open write outside is closed",
         "File f = File.OpenWrite(\"dangling\"); if (!f.IsOpened) { return 1; } return 0;", "dangling"},
        {"write outside writes nothing", "File.WriteAllText(\"../outside/w.txt\", \"x\"); return 1;",
         "../outside/w.txt"},
        {"open, write, seek, read",
         "File w = File.OpenWrite(\"f.bin\"); int n = w.Write(\"abcdef\"); w.Close(); File r = "
         "File.OpenRead(\"f.bin\"); bool s = r.Seek(2); long p = r.Position; bool e = r.Seek(-1, 2); if (n == 6 && "
         "r.IsOpened && r.Length == 6L && s && p == 2L && e && r.Position == 5L) { return 1; } return 0;",
         nullptr},
        {"open append",
         "File a = File.OpenAppend(\"data.txt\"); a.Write(\"!\"); a.Close(); if (File.ReadAllText(\"data.txt\") == "
         "\"game data!\") { return 1; } return 0;",
         nullptr},
        {"delete and rename",
         "File.WriteAllText(\"d.txt\", \"x\"); bool r = File.Rename(\"d.txt\", \"e.txt\"); if (r && "
         "!File.Exists(\"d.txt\") && File.Delete(\"e.txt\") && !File.Exists(\"e.txt\")) { return 1; } return 0;",
         nullptr},
        {"rename outside refused",
         "if (!File.Rename(\"data.txt\", \"../outside/stolen.txt\") && File.Exists(\"data.txt\")) { return 1; } return "
         "0;",
         "../outside/stolen.txt"},
        {"delete outside refused", "if (!File.Delete(\"link_file\")) { return 1; } return 0;", "link_file"},
        {"directory create and exists",
         "if (Directory.Create(\"made/inner\") && Directory.Exists(\"made/inner\") && !Directory.Exists(\"data.txt\")) "
         "{ return 1; } return 0;",
         nullptr},
        {"directory create outside", "if (!Directory.Create(\"../outside/made\")) { return 1; } return 0;",
         "../outside/made"},
        {"directory exists outside", "if (!Directory.Exists(\"/etc\")) { return 1; } return 0;", "/etc"},
        {"get files",
         "string[] a = Directory.GetFiles(\"sub\"); string[] b = Directory.GetFiles(\"sub/\"); if (a.Len == 2 && a[0] "
         "== \"deep/c.txt\" && a[1] == \"/b.txt\" && b[1] == \"b.txt\") { return 1; } return 0;",
         nullptr},
        {"get files missing and outside",
         "if (Directory.GetFiles(\"none\").Len == 0 && Directory.GetFiles(\"../outside\").Len == 0) { return 1; } "
         "return 0;",
         "../outside"},
        {"get directories",
         "string[] a = Directory.GetDirectories(\"sub\"); string[] b = Directory.GetDirectories(\"sub/deep\"); if "
         "(a.Len == 1 && a[0] == \"deep\" && b.Len == 0) { return 1; } return 0;",
         nullptr},
        {"directory rename and delete",
         "Directory.Create(\"r1\"); if (Directory.Rename(\"r1\", \"r2\") && Directory.Exists(\"r2\") && "
         "!Directory.Delete(\"r2\") && !Directory.Rename(\"r2\", \"/tmp/r3\")) { return 1; } return 0;",
         "/tmp/r3"},
        {"file times",
         "DateTime t = File.GetLastWriteTime(\"data.txt\"); DateTime o = File.GetCreationTime(\"/etc/hostname\"); "
         "DateTime a = File.GetLastAccessTime(\"data.txt\"); if (t.Year >= 2020 && a.Year >= 2020 && o.Year <= 1970) { "
         "return 1; } return 0;",
         "/etc/hostname"},
    };
    for (const ScriptRow& r : rows) {
        SCOPED_TRACE(r.name);
        const zblib::Run run = Execute(std::string("class P { static int Main() { ") + r.body + " } }");
        // A body that doesn't compile has no result to judge, so the test stops here and shows the
        // compiler's report.
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
        // Checked in both directions. Many natives answer a refusal with the same false or empty
        // value as a missing file, so only the log tells whether the path rule was the cause. A
        // row without a refused path must log no refusal at all.
        if (r.refused)
            EXPECT_NE(run.log.find(std::string("script path refused: ") + r.refused), std::string::npos) << run.log;
        else
            EXPECT_EQ(run.log.find("script path refused"), std::string::npos) << run.log;
    }
    // Nothing reached outside the game's folders.
    EXPECT_EQ(Get(base / "outside/secret.txt"), "secret");
    // The script can't see whether a refused write took effect, so the disk is inspected directly
    // for every file or folder the rows tried to make outside.
    EXPECT_FALSE(fs::exists(base / "outside/w.txt"));
    // This would exist if OpenWrite had followed the dangling link.
    EXPECT_FALSE(fs::exists(base / "outside/new.txt"));
    EXPECT_FALSE(fs::exists(base / "outside/made"));
    EXPECT_FALSE(fs::exists(base / "outside/stolen.txt"));
    // symlink_status looks at the link itself, not at its target, and so proves that the refused
    // delete left the link in place.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(game / "link_file")));
}

TEST_F(ZbFiles, SaveAndTempFoldersTakeAbsolutePaths) {
    // One path is plain and the other carries the prefix, so both absolute forms are covered. The
    // files are then read back under their plain names, which shows that the prefix never became
    // part of a file name.
    const std::string saves = (base / "saves/s.txt").string(), temp = "brnpath:" + (base / "temp/t.txt").string();
    zb_string s{}, t{}, text{}, back{};
    s.Set(saves);
    t.Set(temp);
    text.Set("kept");
    // The natives are called directly, with pointers to strings as compiled code would pass them.
    // Such strings are released by hand with CleanUp.
    zb_File::WriteAllText(&s, &text);
    zb_File::WriteAllText(&t, &text);
    EXPECT_EQ(Get(base / "saves/s.txt"), "kept");
    EXPECT_EQ(Get(base / "temp/t.txt"), "kept");
    zb_File::ReadAllText(&back, &t);
    EXPECT_EQ(back.View(), "kept");
    for (zb_string* x : {&s, &t, &text, &back})
        zb_string::CleanUp(x);
}

// The script string serves as the buffer: Read makes it longer when the count asks for more, but
// leaves the bytes past the count alone when it is already longer.
TEST_F(ZbFiles, ReadLengthensButNeverShortens) {
    Put(game / "four.bin", "abcd");
    zb_string name{}, data{};
    name.Set("four.bin");
    // The returned object is counted. The reference is held until the StructDeref below, after the
    // last read.
    void* f = zb_File::OpenRead(&name);
    ASSERT_TRUE(zb_File::F_IsOpened(static_cast<zb_File*>(f)));
    EXPECT_EQ(zb_File::Read(static_cast<zb_File*>(f), &data, 10), 4);
    // Ten bytes were asked for and four read. The string still grows to 10, with zeros after the
    // data, so the return value is the only measure of what was read. The view needs its length
    // because of those zeros.
    EXPECT_EQ(data.View(), std::string_view("abcd\0\0\0\0\0\0", 10));
    // The first read ended at the end of the file. Going back to offset 1 makes the next one start
    // at "b".
    zb_File::Seek(static_cast<zb_File*>(f), 1);
    data.Set("0123456789XY");
    EXPECT_EQ(zb_File::Read(static_cast<zb_File*>(f), &data, 2), 2);
    // Two bytes, "bc", replace "01", and the ten characters behind them stay.
    EXPECT_EQ(data.View(), "bc23456789XY");
    // A negative count reads nothing and returns 0.
    EXPECT_EQ(zb_File::Read(static_cast<zb_File*>(f), &data, -3), 0);
    StructDeref(f);
    zb_string::CleanUp(&name);
    zb_string::CleanUp(&data);
}

TEST_F(ZbFiles, ListingsDoNotFollowLinks) {
    zb_string dir{};
    // The closing slash keeps the listed names free of a leading one.
    dir.Set(game.string() + "/");
    varr* files = zb_Directory::GetFiles(&dir);
    std::vector<std::string> names;
    auto* cells = reinterpret_cast<zb_string*>(files->Elements());
    // Each name is copied into a std::string, as the cells belong to the array, which is released
    // before the names are last used.
    for (int64_t i = 0; i < files->length; ++i)
        names.emplace_back(cells[i].View());
    // The order counts too: files in deeper folders come before those of the folder that holds
    // them. link_out, link_file and dangling don't appear, and neither does the file reached
    // through link_out.
    EXPECT_EQ(names, (std::vector<std::string>{"sub/deep/c.txt", "sub/b.txt", "data.txt"}));
    StructDeref(files);
    varr* dirs = zb_Directory::GetDirectories(&dir);
    // Only the real folder counts, not link_out, which leads to one. The length is asserted first
    // because the next line reads element 0.
    ASSERT_EQ(dirs->length, 1);
    EXPECT_EQ(reinterpret_cast<zb_string*>(dirs->Elements())[0].View(), "sub");
    StructDeref(dirs);
    zb_string::CleanUp(&dir);
}

// A real library: the one holding cos, copied into the game's folder.
TEST_F(ZbFiles, DynLibLoadsOnlyFromTheGamesFolder) {
    Dl_info info{};
    // std::cos is overloaded, so the cast picks the version for double. dladdr then tells which
    // loaded library holds that address and returns 0 if it finds none.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&std::cos)), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    // Library names are often links to a versioned file. Resolving gives the real file to copy,
    // and its true file name for the last row.
    const fs::path lib = fs::canonical(info.dli_fname);
    fs::copy_file(lib, game / "mathlib.so");
    fs::copy_file(lib, base / "saves/mathlib.so");
    fs::copy_file(lib, base / "outside/mathlib.so");
    fs::create_symlink(base / "outside/mathlib.so", game / "linked.so");
    // Libraries have a narrower rule than files: the save folder, open to file natives, is refused
    // here. The last row names the system library without a folder. As a relative path it lies in
    // the game's folder, so the resolver accepts it, but no such file is there. The load must then
    // fail, where handing the bare name to the system loader would search the system's folders and
    // succeed.
    const struct {
        const char* name;
        std::string given;
        bool loads;
        bool refused;  // by the resolver, with "script path refused"
    } rows[] = {
        {"inside, relative", "mathlib.so", true, false},
        {"inside, absolute with prefix", "brnpath:" + (game / "mathlib.so").string(), true, false},
        {"the system's copy", lib.string(), false, true},
        {"save folder", (base / "saves/mathlib.so").string(), false, true},
        {"dot-dot", "../outside/mathlib.so", false, true},
        {"link out", "linked.so", false, true},
        {"a bare name is no search", lib.filename().string(), false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CapturedLog log;
        zb_string path{};
        path.Set(r.given);
        void* d = zb_DynLib::Load(&path);
        EXPECT_EQ(d != nullptr, r.loads);
        EXPECT_EQ(log.Text().find("script path refused: " + r.given) != std::string::npos, r.refused) << log.Text();
        // Any failed load must leave some message, including the bare name, which fails without a
        // refusal.
        if (!r.loads) {
            EXPECT_FALSE(log.Text().empty());
        }
        if (d) {
            zb_string sym{};
            // The symbol proves that the real library was loaded. An unknown name gives null, not
            // a trap.
            sym.Set("cos");
            EXPECT_NE(zb_DynLib::GetSymbol(static_cast<zb_DynLib*>(d), &sym), nullptr);
            sym.Set("no_such_symbol_here");
            EXPECT_EQ(zb_DynLib::GetSymbol(static_cast<zb_DynLib*>(d), &sym), nullptr);
            zb_string::CleanUp(&sym);
            StructDeref(d);
        }
        zb_string::CleanUp(&path);
    }
    // The same rule seen from a script, where a refused library arrives as a null that the script
    // can test, and execution goes on to the second load.
    const zblib::Run run = Execute("class P { static int Main() { DynLib d = DynLib.Load(\"../outside/mathlib.so\"); "
                                   "DynLib e = DynLib.Load(\"mathlib.so\"); if (d == null && e != null && "
                                   "e.GetSymbol(\"cos\") != null) { return 1; } return 0; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_EQ(run.result, 1) << run.log;
}

// Works on text alone, so it needs no folders and stays outside the fixture. A backslash counts as
// a slash, and a run of either kind becomes one, even at the start: a path beginning with two
// backslashes keeps a single leading slash.
TEST(ZbPath, InitAndCloneHoldSingleForwardSlashes) {
    const struct {
        const char* given;
        const char* expected;
    } rows[] = {
        {"a\\\\b//c", "a/b/c"},
        {"\\\\server\\share", "/server/share"},
        {"plain/name.txt", "plain/name.txt"},
        {"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.given);
        zb_string text{}, out{};
        text.Set(r.given);
        zb_wstring p{}, q{}, raw{};
        zb_path::Init_1(&p, &text);
        zb_path::ToString(&out, &p);
        EXPECT_EQ(out.View(), r.expected);
        // This string is not made by zb_path's own initialiser, so the right result below shows
        // that Clone brings the slashes into order itself and doesn't rely on its source.
        zb_wstringN::InitString(&raw, &text);
        zb_path::Clone(&q, &raw);
        // The string is released before it serves as output again.
        zb_string::CleanUp(&out);
        zb_path::ToString(&out, &q);
        EXPECT_EQ(out.View(), r.expected);
        for (zb_wstring* w : {&p, &q, &raw})
            zb_path::CleanUp(w);
        zb_string::CleanUp(&text);
        zb_string::CleanUp(&out);
    }
    // The text is escaped twice, once for C++ and once for the script: four backslashes here are
    // two in the script source and one in the path.
    const zblib::Run run = Execute("class P { static int Main() { path p = path(\"x\\\\y//z\"); path q = p; if "
                                   "(q.ToString() == \"x/y/z\") { return 1; } return 0; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_EQ(run.result, 1) << run.log;
}

}  // namespace
