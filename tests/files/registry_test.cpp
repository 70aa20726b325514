// The registry: lookups by entry suffix and by name hash, the plain-file
// fallback of a game run from its folder, savegames, entry flags and reading
// entries from several threads.
#include <gtest/gtest.h>

#include <thread>

#include "files/composedfileManager.h"
#include "files/gamepacker.h"
#include "files/tfile.h"
#include "files_test_util.h"

using namespace filestest;

namespace {

// An empty TMemoryFile gives an empty string, so an entry without bytes and a file that was not
// filled look the same here. The return value of GetMemoryFile tells them apart.
std::string registryMemoryText(TMemoryFile& mem) {
    return mem.GetSize() ? std::string(reinterpret_cast<char*>(mem.GetBuffer()), static_cast<size_t>(mem.GetSize()))
                         : std::string();
}

// Reads from the file's current position until ReadMem gives 0. Appending with the count keeps
// zero bytes, which a binary entry can hold.
std::string readAll(TFile& file) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = file.ReadMem(buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

}  // namespace

// The kind, number and index come from the text of the name alone, so no container is opened here.
// A letter with number and index, "#i#003#00011#", gives kind 5, number 3, index 11. Two numbers
// without a letter, "#012#000045#", give kind 7, number 12, index 45, and an m in front of the
// second makes it kind 8. An unknown letter, a name without suffix and a name without a period are
// refused.
TEST(ComposedFileRegistry, SuffixLookupWithoutGlobalTable) {
    RegistryReset reset;
    struct Case {
        const wchar_t* path;
        bool ok;
        int kind;
        long number, index;
    } cases[] = {
        {L"dir/pic.png#i#003#00011#", true, 5, 3, 11},
        {L"dir/pic.png#s#-01#00007#", true, 1, -1, 7},
        {L"x/state.xml#g#-01#00000#", true, 4, -1, 0},
        {L"a.png#012#000045#", true, 7, 12, 45},
        {L"a.png#0012#m00003#", true, 8, 12, -1},
        {L"a.png#x#003#00011#", false, 0, 0, 0},
        {L"dir/pic.png", false, 0, 0, 0},
        {L"noperiod#i#003#00011#", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TComposedFileInfo info;
        EXPECT_EQ(TComposedFileManager::GetComposedFileInfo(wxFileName(c.path), info), c.ok)
            << wxString(c.path).mb_str();
        if (!c.ok)
            continue;
        EXPECT_EQ(info.kind, c.kind) << wxString(c.path).mb_str();
        EXPECT_EQ(info.number, c.number) << wxString(c.path).mb_str();
        // An index of -1 in the table means "not compared"; it stands in the row with "#m00003#".
        if (c.index >= 0) {
            EXPECT_EQ(info.index, c.index) << wxString(c.path).mb_str();
        }
    }
}

TEST(ComposedFileRegistry, ContainerSelection) {
    RegistryReset reset;
    TempDir dir;
    ASSERT_TRUE(TGamePacker::PackFiles({{L"x.txt", "x"}}, wxFileName(dir.wfile("game.brn")), TGamePackOptions{}));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L""));
    // Counts and base names go in pairs: one container under s.bs, three under c.bc, none where
    // the count is 0. A single container keeps the base name, while one of several gets its number
    // as three digits, so kind 2 with number 2 is c.bc002. The test writes none of these files, as
    // just the name of the chosen container is compared.
    TComposedFileManager::Init(wxFileName(), L"", 0, wxFileName(), 1, wxFileName(dir.wfile("s.bs")), 3,
                               wxFileName(dir.wfile("c.bc")), 0, wxFileName(), 0, wxFileName());
    // This Init adds to the one before it: s.bs and c.bc still answer below. The names in the list
    // are counted from 1, so number 2 is n2.
    TComposedFileManager::Init(wxFileName(), L"", {dir.wfile("n1"), dir.wfile("n2"), dir.wfile("n3")});
    // For kind 7 a number outside the list, here 0 or 5 with three names, falls back to the main
    // container. Kinds 1 and 2 have no such fallback: number 1 with a single s.bs, or -1 with
    // three c.bc, gives a null pointer.
    struct Case {
        int kind;
        long number;
        std::string file;  // "" for none, "main" for the main container
    } cases[] = {
        {1, -1, "s.bs"}, {1, 0, "s.bs"}, {1, 1, ""},   {2, -1, ""}, {2, 2, "c.bc002"}, {7, 2, "n2"},
        {7, 0, "main"},  {7, 5, "main"}, {8, 1, "n1"}, {3, 0, ""},  {0, -1, "main"},   {9, 0, ""},
    };
    for (const Case& c : cases) {
        TComposedFileInfo info;
        info.kind = c.kind;
        info.number = c.number;
        TComposedFile* got = TComposedFileManager::GetComposedFile(info);
        if (c.file.empty()) {
            EXPECT_EQ(got, nullptr) << c.kind << "/" << c.number;
        } else if (c.file == "main") {
            EXPECT_EQ(got, TComposedFileManager::GetMainContainer()) << c.kind << "/" << c.number;
        } else {
            ASSERT_NE(got, nullptr) << c.kind << "/" << c.number;
            EXPECT_EQ(got->GetFileName().GetFullPath(), dir.wfile(c.file)) << c.kind << "/" << c.number;
        }
    }
}

TEST(ComposedFileRegistry, CompiledGameReadsByPathAndBySuffix) {
    RegistryReset reset;
    TempDir dir;
    std::map<wxString, std::string> files;
    for (int i = 0; i < 30; ++i)
        files[wxString::Format(L"dir/file%d.txt", i)] = textBytes(50 + 17 * i, i);
    files[L"game.pkb"] = "BBIN game data";
    TGamePackOptions options;
    options.password = L"BROKT8QUENS3";
    options.dataContainers = 3;
    TGamePack pack;
    ASSERT_TRUE(TGamePacker::PackFiles(files, wxFileName(dir.wfile("game.xyz")), options, &pack));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(pack.mainFile, options.password));
    ASSERT_TRUE(TComposedFileManager::IsGameCompiled());
    // One hash for each packed path: 30 text files and game.pkb make 31. A smaller number would
    // mean that two paths share a hash or that an entry was not registered.
    EXPECT_EQ(TComposedFileManager::s_hashes.size(), files.size());
    TComposedFileManager::Init(pack.mainFile, options.password, pack.containerList);
    for (const auto& [path, bytes] : files) {
        const wxString backslashed = wxString(path).ReplaceCopy(L"/", L"\\", 0);
        // Three spellings must reach the same entry: the plain path, the entry name with its
        // suffix as the packer recorded it, and the path with backslashes. The first and the last
        // have no suffix to go by and are found by hash.
        for (const wxString& asked : {path, pack.entryNames[path], backslashed}) {
            TMemoryFile mem;
            ASSERT_TRUE(TComposedFileManager::GetMemoryFile(mem, wxFileName(asked))) << asked.mb_str();
            EXPECT_EQ(registryMemoryText(mem), bytes) << asked.mb_str();
            TFile file;
            ASSERT_TRUE(TComposedFileManager::Open(file, wxFileName(asked)));
            EXPECT_EQ(readAll(file), bytes);
            EXPECT_TRUE(TComposedFileManager::FileExists(wxFileName(asked)));
        }
    }
    TFile file;
    EXPECT_FALSE(TComposedFileManager::Open(file, wxFileName(L"dir/missing.txt")));
    // In a compiled game anything with '#' counts as present.
    EXPECT_FALSE(TComposedFileManager::FileExists(wxFileName(L"dir/missing.txt")));
    EXPECT_TRUE(TComposedFileManager::FileExists(wxFileName(L"dir/missing.txt#b#-01#00001#")));
}

TEST(ComposedFileRegistry, GameRunFromItsFolderOpensPlainFiles) {
    RegistryReset reset;
    TempDir dir;
    writeBytes(dir.file("dir/pic.png"), "PNGDATA");
    writeBytes(dir.file("empty.txt"), "");
    writeBytes(dir.file("a.png"), "older");
    // The result is not checked, because the test writes no project.xml that could be opened as a
    // container. What counts is the state afterwards: the game is not compiled, and lookups go to
    // the files on disk.
    TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("project.xml")), L"");
    EXPECT_FALSE(TComposedFileManager::IsGameCompiled());
    // A well-formed suffix is cut off and the rest opened as a file, so "dir/pic.png#i#003#00011#"
    // reads dir/pic.png. With "00011x" the suffix does not parse, and no file of the full name
    // exists.
    struct Case {
        std::string path;
        bool ok;
        std::string content;
    } cases[] = {
        {"dir/pic.png#i#003#00011#", true, "PNGDATA"},
        {"dir/pic.png", true, "PNGDATA"},
        {"a.png#012#000045#", true, "older"},
        {"empty.txt", true, ""},
        {"dir/pic.png#i#003#00011x#", false, ""},  // ends in '#', no suffix shape
        {"dir/missing.png", false, ""},
    };
    for (const Case& c : cases) {
        const wxString path = dir.wfile(c.path);
        TMemoryFile mem;
        EXPECT_EQ(TComposedFileManager::GetMemoryFile(mem, wxFileName(path)), c.ok) << c.path;
        EXPECT_EQ(registryMemoryText(mem), c.content) << c.path;
        TFile file;
        EXPECT_EQ(TComposedFileManager::Open(file, wxFileName(path)), c.ok) << c.path;
        if (c.ok) {
            // The file reports the path as it was asked for, suffix included, and not that of the
            // plain file behind it.
            EXPECT_EQ(file.GetOriginalPath().GetFullPath(), path);
        }
        EXPECT_EQ(TComposedFileManager::FileExists(wxFileName(path)), c.ok) << c.path;
    }
    TMemoryFile mem;
    EXPECT_FALSE(TComposedFileManager::GetMemoryFile(mem, wxFileName(L"")));
}

// Savegames are addressed by position: state first, snapshot second.
TEST(ComposedFileRegistry, SavegameRoundTripForEverySlot) {
    RegistryReset reset;
    TempDir dir;
    // A compiled game is running: its global table must not answer for savegames.
    std::map<wxString, std::string> game = {{L"game.pkb", "game"}, {L"btp_savedata.xml", "not the savegame"}};
    TGamePackOptions options;
    options.password = L"g";
    ASSERT_TRUE(TGamePacker::PackFiles(game, wxFileName(dir.wfile("game.brn")), options));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"g"));
    // Slots 0 to 11 cover padded and unpadded file names: slot 9 is savegame09.dat, slot 10 is
    // savegame10.dat. The picture's name has no padding, so slot 9 has btp_savepic9.webp.
    for (int slot = 0; slot <= 11; ++slot) {
        const std::string state =
            "<savegame slot=\"" + std::to_string(slot) + "\">" + textBytes(300 + slot * 7, slot) + "</savegame>";
        const std::string snapshot = randomBytes(1000 + slot, 100 + slot);
        const wxString file =
            dir.wfile("Savegames/savegame" + std::string(slot <= 9 ? "0" : "") + std::to_string(slot) + ".dat");
        const wxString picName = wxString::Format(L"btp_savepic%d.webp", slot);
        ASSERT_TRUE(TGamePacker::WriteSavegame(wxFileName(file), {{L"btp_savedata.xml", state}, {picName, snapshot}},
                                               L"KLOPTRUXEMB47"));
        ASSERT_TRUE(TComposedFileManager::SetSavegameFile(wxFileName(file), L"KLOPTRUXEMB47")) << slot;
        wxFileName base(file);
        TMemoryFile mem;
        base.SetFullName(L"btp_savedata.xml#g#-01#00000#");
        ASSERT_TRUE(TComposedFileManager::GetMemoryFile(mem, base)) << slot;
        EXPECT_EQ(registryMemoryText(mem), state) << slot;
        // No entry of this name was written, since the stored one is btp_savedata.xml. Index 0 in
        // the suffix decides, so the name with the slot's number gets the same state.
        base.SetFullName(wxString::Format(L"btp_savedata%d.xml#g#-01#00000#", slot));
        ASSERT_TRUE(TComposedFileManager::GetMemoryFile(mem, base)) << slot;
        EXPECT_EQ(registryMemoryText(mem), state) << slot;
        base.SetFullName(picName + L"#g#-01#00001#");
        TFile pic;
        ASSERT_TRUE(TComposedFileManager::Open(pic, base)) << slot;
        // Comparing inside EXPECT_TRUE keeps about a thousand random bytes out of the failure
        // text, which gives the read position and the length instead.
        EXPECT_TRUE(readAll(pic) == snapshot)
            << slot << " pos " << pic.GetCurrentPos() << " len " << pic.GetFileLength();
        base.SetFullName(L"btp_savedata.xml#g#-01#00002#");
        EXPECT_FALSE(TComposedFileManager::GetMemoryFile(mem, base)) << slot;
    }
    // The wrong password is refused rather than read as garbage.
    EXPECT_FALSE(TComposedFileManager::SetSavegameFile(wxFileName(dir.wfile("Savegames/savegame00.dat")), L"wrong"));
    // The refused call also lets go of slot 11's savegame, which was set last: the state entry
    // that the loop read from this folder is no longer found.
    TMemoryFile mem;
    EXPECT_FALSE(
        TComposedFileManager::GetMemoryFile(mem, wxFileName(dir.wfile("Savegames/btp_savedata.xml#g#-01#00000#"))));
}

TEST(ComposedFileRegistry, EntryFlags) {
    RegistryReset reset;
    TempDir dir;
    TGamePackOptions options;
    options.password = L"pw";
    options.flagsByPath = {{L"speech.ogg", kContentCompanion}, {L"data.bin", kContentCompressed | kContentEncrypted}};
    ASSERT_TRUE(TGamePacker::PackFiles(
        {{L"speech.ogg", "OGG"}, {L"speech.ogg.tsv", "cue"}, {L"data.bin", "123"}, {L"plain.txt", "p"}},
        wxFileName(dir.wfile("game.brn")), options));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"pw"));
    struct Case {
        const wchar_t* path;
        bool ok;
        uint32_t flags;
    } cases[] = {{L"speech.ogg", true, kContentCompanion},
                 {L"data.bin", true, kContentCompressed | kContentEncrypted},
                 {L"plain.txt", true, 0},
                 {L"nothing.txt", false, 0}};
    for (const Case& c : cases) {
        // A value that no row expects, so plain.txt passes only if GetEntryFlags really writes 0.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(TComposedFileManager::GetEntryFlags(wxFileName(c.path), flags), c.ok) << wxString(c.path).mb_str();
        if (c.ok) {
            EXPECT_EQ(flags, c.flags) << wxString(c.path).mb_str();
        }
    }
    TMemoryFile mem;
    ASSERT_TRUE(TComposedFileManager::GetMemoryFile(mem, wxFileName(L"speech.ogg")));
    // The companion speech.ogg.tsv was joined to the entry behind one zero byte: 3 + 1 + 3 = 7.
    // The length is passed because a string made from the literal alone would end at that zero.
    EXPECT_EQ(registryMemoryText(mem), std::string("OGG\0cue", 7));
}

TEST(ComposedFileRegistry, ThreadedEntryReads) {
    RegistryReset reset;
    TempDir dir;
    std::map<wxString, std::string> files;
    for (int i = 0; i < 64; ++i)
        files[wxString::Format(L"t/%d.bin", i)] = i % 2 ? textBytes(20000 + i, i) : randomBytes(3000 + i, i);
    TGamePackOptions options;
    options.password = L"pw";
    options.dataContainers = 2;
    // Every third file, 22 of the 64, is stored in compressed chunks and encrypted. Steps of 3 hit
    // odd and even numbers, so both the long texts and the shorter random bytes go through this
    // form.
    for (int i = 0; i < 64; i += 3)
        options.flagsByPath[wxString::Format(L"t/%d.bin", i)] = kContentCompressedChunks | kContentEncrypted;
    TGamePack pack;
    ASSERT_TRUE(TGamePacker::PackFiles(files, wxFileName(dir.wfile("game.brn")), options, &pack));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(pack.mainFile, L"pw"));
    TComposedFileManager::Init(pack.mainFile, L"pw", pack.containerList);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. What
        // is shared by reference outlives them, as they are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (int i = 0; i < 64; ++i) {
                    // Each thread starts 7 files further on, thread 0 at file 0 and thread 7 at
                    // file 49, and wraps around at 64. The threads thus tend to read different
                    // entries at one time, yet each covers all 64 in a round.
                    const wxString path = wxString::Format(L"t/%d.bin", (i + t * 7) % 64);
                    TMemoryFile mem;
                    if (!TComposedFileManager::GetMemoryFile(mem, wxFileName(path)) ||
                        registryMemoryText(mem) != files[path])
                        ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(ComposedFileRegistry, ExportCopiesStoredBytes) {
    RegistryReset reset;
    TempDir dir;
    ASSERT_TRUE(
        TGamePacker::WriteSavegame(wxFileName(dir.wfile("s.dat")), {{L"a.xml", "<a/>"}, {L"b.webp", "WEBP"}}, L"pw"));
    ASSERT_TRUE(TComposedFileManager::SetSavegameFile(wxFileName(dir.wfile("s.dat")), L"pw"));
    wxFileName out;
    // The suffix picks index 1 of the savegame, and out receives the path of the copy. The content
    // is read through out, not through the name passed in.
    ASSERT_TRUE(TComposedFileManager::Export(wxFileName(L"b.webp#g#-01#00001#"), wxFileName(L"shot.webp"), out));
    EXPECT_EQ(readBytes(std::string(out.GetFullPath().mb_str())), "WEBP");
    EXPECT_EQ(out.GetExt(), wxString(L"webp"));
    EXPECT_FALSE(TComposedFileManager::Export(wxFileName(L"b.webp#g#-01#00009#"), wxFileName(L"shot.webp"), out));
    std::filesystem::remove(std::string(out.GetFullPath().mb_str()));
}

// CleanUp releases only the numbered scene, character and interface
// containers: the game stays compiled, so a suffixed path of a released
// container fails with the container message instead of being opened as a
// plain file, while the main and named containers and the movie base serve
// as before.
TEST(ComposedFileRegistry, CleanUpReleasesOnlyTheNumberedContainers) {
    RegistryReset reset;
    TempDir dir;
    openEmptyVersion3Game(dir);
    // The counts give one s.bs, three c.bc, two i.bi and three film.bv. The first three groups are
    // gone after CleanUp, while film.bv still serves to build movie names.
    TComposedFileManager::Init(wxFileName(), L"", 0, wxFileName(), 1, wxFileName(dir.wfile("s.bs")), 3,
                               wxFileName(dir.wfile("c.bc")), 2, wxFileName(dir.wfile("i.bi")), 3,
                               wxFileName(dir.wfile("film.bv")));
    TComposedFileManager::Init(wxFileName(), L"", {dir.wfile("n1"), dir.wfile("n2"), dir.wfile("n3")});
    TComposedFile* main = TComposedFileManager::GetMainContainer();

    TComposedFileManager::CleanUp();

    EXPECT_TRUE(TComposedFileManager::IsGameCompiled());
    EXPECT_EQ(TComposedFileManager::GetMainContainer(), main);
    // Kinds 1, 2 and 5 are asked with numbers inside the registered counts, so their null pointers
    // come from CleanUp and not from a number out of range.
    struct Case {
        int kind;
        long number;
        std::string file;  // "" for released, "main" for the main container
    } cases[] = {
        {1, -1, ""}, {2, 2, ""}, {5, 1, ""}, {7, 2, "n2"}, {8, 1, "n1"}, {0, -1, "main"},
    };
    for (const Case& c : cases) {
        TComposedFileInfo info;
        info.kind = c.kind;
        info.number = c.number;
        TComposedFile* got = TComposedFileManager::GetComposedFile(info);
        if (c.file.empty()) {
            EXPECT_EQ(got, nullptr) << c.kind << "/" << c.number;
        } else if (c.file == "main") {
            EXPECT_EQ(got, main) << c.kind << "/" << c.number;
        } else {
            ASSERT_NE(got, nullptr) << c.kind << "/" << c.number;
            EXPECT_EQ(got->GetFileName().GetFullPath(), dir.wfile(c.file)) << c.kind << "/" << c.number;
        }
    }
    // A movie is handed out as a file name, not as a container: the base film.bv plus number 2 as
    // three digits. The test writes no such file.
    wxFileName movie;
    ASSERT_TRUE(TComposedFileManager::GetComposedMovieFileName(wxFileName(L"intro.ogv#m#002#00000#"), movie));
    EXPECT_EQ(movie.GetFullPath(), dir.wfile("film.bv002"));

    // A plain file of the suffixed name exists: it must not be what the
    // lookup opens.
    writeBytes(dir.file("pic.png#s#-01#00000#"), "plain");
    // Created before Open so that the message falls into its lifetime. The suffix "#s#-01#" leads
    // to kind 1, whose container was released above.
    LogCapture log;
    TFile file;
    EXPECT_FALSE(TComposedFileManager::Open(file, wxFileName(dir.wfile("pic.png#s#-01#00000#"))));
    EXPECT_TRUE(log.contains("Could not find container for file '" + dir.file("pic.png#s#-01#00000#") + "'"));
}
