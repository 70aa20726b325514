// Movie files: which file holds a movie, and deciphering a movie's header for
// the video player without ever writing into installed game files.
#include <gtest/gtest.h>

#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/gamepacker.h"
#include "files/tfile.h"
#include "files_test_util.h"

#include "base/wxfileconfig.h"

using namespace filestest;

// Resolves movie names to the files that hold them, by numbered container, by position in a list
// of paths, or through the table of a compiled game, and then deciphers movie headers. The
// registry and the passwords are static state: the tests that fill the registry hold a
// `RegistryReset`, and the password test restores the defaults at both ends. Names are resolved
// against whatever the last `Init` call was given, so each setup calls it before asking.
TEST(MovieFiles, NumberedMovieContainers) {
    RegistryReset reset;
    TempDir dir;
    openEmptyVersion3Game(dir);
    // The number in the reference becomes part of the extension: base `data/film.bv` with
    // `#m#002#` gives `data/film.bv002`. The extension of the base does not matter, as `film.xyz`
    // gives the same name. A number of -01 or a kind other than `m` is refused.
    struct Case {
        const char* base;
        const wchar_t* path;
        bool ok;
        const char* expected;
    } cases[] = {
        {"data/film.bv", L"intro.ogv#m#002#00000#", true, "data/film.bv002"},
        {"data/film.xyz", L"intro.ogv#m#002#00000#", true, "data/film.bv002"},
        {"data/film.bv", L"intro.ogv#m#-01#00000#", false, ""},
        {"data/film.bv", L"intro.ogv#s#002#00000#", false, ""},
    };
    for (const Case& c : cases) {
        // The value passed before the base name is 1, yet number 002 still resolves, so it does
        // not limit the numbers accepted here.
        TComposedFileManager::Init(wxFileName(), L"", 0, wxFileName(), 0, wxFileName(), 0, wxFileName(), 0,
                                   wxFileName(), 1, wxFileName(wxString(c.base)));
        wxFileName out(L"unchanged");
        EXPECT_EQ(TComposedFileManager::GetComposedMovieFileName(wxFileName(c.path), out), c.ok) << c.base;
        if (c.ok) {
            EXPECT_EQ(out.GetFullPath(), wxString(c.expected));
        }
    }
    // With a list of paths the number counts from 1: `#0002#` picks the second entry, `m2.ogv`,
    // and `#0000#` is refused.
    TComposedFileManager::Init(wxFileName(), L"", {dir.wfile("m1.ogv"), dir.wfile("m2.ogv"), dir.wfile("last")});
    wxFileName out;
    ASSERT_TRUE(TComposedFileManager::GetComposedMovieFileName(wxFileName(L"x.ogv#0002#m00000#"), out));
    EXPECT_EQ(out.GetFullPath(), dir.wfile("m2.ogv"));
    EXPECT_FALSE(TComposedFileManager::GetComposedMovieFileName(wxFileName(L"x.ogv#0000#m00000#"), out));
}

TEST(MovieFiles, GlobalTableRecordAtOffsetZero) {
    RegistryReset reset;
    TempDir dir;
    // A movie alone in a raw named container starts at offset 0.
    TComposedFile movie;
    movie.InitForWrite(1, wxFileName(dir.wfile("intro.ogv")), false, false);
    TMemoryBuffer bytes;
    // The explicit length of 10 leaves out the terminating zero of the literal.
    bytes.AppendData("OggS-movie", 10);
    wxString name;
    movie.AddData(bytes, wxFileName(L"movies/intro.ogv"), name, 0);
    ASSERT_TRUE(movie.WriteToDisk(false, L"pw"));
    TComposedFile main;
    main.InitForWrite(-1, eContainerMain, true);
    TMemoryBuffer other;
    other.AppendData("data", 4);
    main.AddData(other, wxFileName(L"movies/inmain.ogv"), name, 0);
    // The main container is written with a map of both containers, so that its table can also
    // cover `movies/intro.ogv`, which it does not hold itself.
    TComposedFileMap all(8);
    all.put("movie", &movie);
    all.put("main", &main);
    ASSERT_TRUE(main.WriteToDisk(true, wxFileName(dir.wfile("game.brn")), L"pw", nullptr, {}, &all));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"pw"));
    TComposedFileManager::Init(wxFileName(), L"pw", {dir.wfile("intro.ogv"), dir.wfile("game.brn")});
    wxFileName out;
    // A record at offset 0 is a valid hit and must not be taken for a missing one.
    EXPECT_TRUE(TComposedFileManager::GetComposedMovieFileName(wxFileName(L"movies/intro.ogv"), out));
    EXPECT_EQ(out.GetFullPath(), dir.wfile("intro.ogv"));
    // The result and `out` are separate answers: for a movie inside the main container the call
    // returns false, yet `out` still names `game.brn`.
    EXPECT_FALSE(TComposedFileManager::GetComposedMovieFileName(wxFileName(L"movies/inmain.ogv"), out));
    EXPECT_EQ(out.GetFullPath(), dir.wfile("game.brn"));
    // Every movie path of such a game is kind 7: nothing to decipher.
    EXPECT_FALSE(TComposedFileManager::DecryptComposedFile(wxFileName(L"movies/intro.ogv"), out, L"pw"));
}

TEST(MovieFiles, DecipheringUsesAPrivateCopy) {
    RegistryReset reset;
    TempDir dir;
    openEmptyVersion3Game(dir);
    const std::string plain = randomBytes(1 << 20, 11);
    TMemoryBuffer head;
    // Only the first 300 bytes are ciphered; the rest of the 1 MiB file stays plain. The password
    // must equal the built-in movie default, because the call below deciphers with
    // `GetMoviePassword`.
    head.AppendData(plain.data(), 300);
    head.Encrypt(L"QTRK7ZDAXB", nullptr, 0);
    std::string installed = std::string(reinterpret_cast<char*>(head.GetData()), 300) + plain.substr(300);
    writeBytes(dir.file("film.bv002"), installed);
    TComposedFileManager::Init(wxFileName(), L"", 0, wxFileName(), 0, wxFileName(), 0, wxFileName(), 0, wxFileName(), 3,
                               wxFileName(dir.wfile("film.bv")));
    const wxFileName movie(L"intro.ogv#m#002#00000#");
    wxFileName out;
    ASSERT_TRUE(TComposedFileManager::DecryptComposedFile(movie, out, TContainerPasswords::GetMoviePassword()));
    // `out` has to point to another file than the installed one: the plain bytes are read from
    // there, while `film.bv002` keeps its ciphered head.
    EXPECT_NE(out.GetFullPath(), dir.wfile("film.bv002"));
    EXPECT_TRUE(readBytes(std::string(out.GetFullPath().mb_str())) == plain);
    EXPECT_TRUE(readBytes(dir.file("film.bv002")) == installed);
    // The path is kept as a string because `out` is passed to a later call.
    const std::string copy = out.GetFullPath().mb_str();
    // The second toggle drops the copy; the installed file was never written.
    ASSERT_TRUE(TComposedFileManager::EncryptComposedFile(movie, TContainerPasswords::GetMoviePassword()));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(readBytes(dir.file("film.bv002")) == installed);
    // Only `film.bv002` was written, so number 009 leads to no file and the call fails.
    EXPECT_FALSE(TComposedFileManager::DecryptComposedFile(wxFileName(L"intro.ogv#m#009#00000#"), out, L"x"));
}

TEST(MovieFiles, DecryptHeaderToggles) {
    TempDir dir;
    // The cipher covers the first 300 bytes, or the whole file if it is shorter: 100 bytes change
    // in the small file, 300 in the large one.
    struct Case {
        size_t size;
        size_t changed;  // bytes that differ after one toggle
    } cases[] = {{100, 100}, {1 << 20, 300}};
    for (const Case& c : cases) {
        const std::string original = std::string(c.size, 'a');
        writeBytes(dir.file("m.bin"), original);
        const wxFileName path(dir.wfile("m.bin"));
        ASSERT_TRUE(TFile::DecryptHeader(path, L"pw"));
        std::string once = readBytes(dir.file("m.bin"));
        size_t diff = 0;
        // The count matches only if each ciphered byte really differs from its original `a`; one
        // byte mapped to itself would give 299.
        for (size_t i = 0; i < c.size; ++i)
            diff += once[i] != original[i];
        EXPECT_EQ(diff, c.changed);
        // Here the file starts out plain, so `DecryptHeader` scrambled it and `EncryptHeader` has
        // to bring the original back.
        ASSERT_TRUE(TFile::EncryptHeader(path, L"pw"));
        EXPECT_TRUE(readBytes(dir.file("m.bin")) == original);
    }
    // An empty file has no header to work on and counts as a failure, just like a missing one.
    writeBytes(dir.file("empty.bin"), "");
    EXPECT_FALSE(TFile::DecryptHeader(wxFileName(dir.wfile("empty.bin")), L"pw"));
    EXPECT_FALSE(TFile::DecryptHeader(wxFileName(dir.wfile("missing.bin")), L"pw"));
}

TEST(ContainerPasswords, SettingsWithBuiltInDefaults) {
    TContainerPasswords::ResetToDefaults();
    EXPECT_EQ(TContainerPasswords::GetGamePassword(), wxString(L"BROKT8QUENS3"));
    EXPECT_EQ(TContainerPasswords::GetSavegamePassword(), wxString(L"KLOPTRUXEMB47"));
    EXPECT_EQ(TContainerPasswords::GetMoviePassword(), wxString(L"QTRK7ZDAXB"));
    // Leaves out the game password, which therefore has to keep its built-in value after reading.
    const char settings[] = "SavegamePassword=other\nMoviePassword=film\n";
    // `sizeof settings - 1` passes the text without its terminating zero.
    wxFileConfig config(settings, sizeof settings - 1, true);
    TContainerPasswords::ReadSettings(config);
    EXPECT_EQ(TContainerPasswords::GetGamePassword(), wxString(L"BROKT8QUENS3"));
    EXPECT_EQ(TContainerPasswords::GetSavegamePassword(), wxString(L"other"));
    EXPECT_EQ(TContainerPasswords::GetMoviePassword(), wxString(L"film"));
    // Undoes the settings just read, so that tests relying on the default movie password work in
    // whatever order they run.
    TContainerPasswords::ResetToDefaults();
    EXPECT_EQ(TContainerPasswords::GetSavegamePassword(), wxString(L"KLOPTRUXEMB47"));
}
