// The bytes of containers: name hash, entry names, extensions, table layouts
// of versions 3 and 5, and the refusal of corrupt or truncated files.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/membuffer.h"
#include "files/composedfile.h"
#include "files/composedfileManager.h"
#include "files/gamepacker.h"
#include "files/tfile.h"
#include "files_test_util.h"

using namespace filestest;

// The two f….txt names are distinct texts with one hash, 0xC31B69BE.
// RefusesTablesWithCollidingHashes adds the same pair to one container, so a change of the hash
// function has to bring a new colliding pair for both tests.
TEST(ComposedNameHash, KnownValues) {
    struct Case {
        const wchar_t* text;
        uint32_t hash;
    } cases[] = {
        {L"", 0u},
        {L"abc", 0xB6071F5Bu},  // the 32-bit variant would give 0xED131F5B
        {L"f27405.txt", 0xC31B69BEu},
        {L"f30309.txt", 0xC31B69BEu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposedNameHash(c.text), c.hash) << wxString(c.text).mb_str();
    // Characters count as signed 32-bit units.
    EXPECT_NE(ComposedNameHash(L"\u00e9t\u00e9.png"), ComposedNameHash(L"ete.png"));
}

TEST(ComposedFileWriter, EntryNames) {
    // An entry name is the path with "#letter#number#index#" appended to its extension. The number
    // is padded to three places, so 3 gives "003" and -1 gives "-01"; the index has five. A path
    // without an extension gets a bare dot first ("notes.#s#…"), and backslashes become slashes.
    struct Case {
        TContainerTypeEnum kind;
        long number;
        int skipBefore;  // entries added before this one
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {eContainerInterface, 3, 11, L"dir/pic.png", L"dir/pic.png#i#003#00011#"},
        {eContainerSavegame, -1, 0, L"x/state.xml", L"x/state.xml#g#-01#00000#"},
        {eContainerScene, 2, 0, L"notes", L"notes.#s#002#00000#"},
        {eContainerMain, -1, 2, L"game.pkb", L"game.pkb#b#-01#00002#"},
        {eContainerGame, 0, 0, L"a\\b.ogg", L"a/b.ogg#o#000#00000#"},
    };
    for (const Case& c : cases) {
        TComposedFile f;
        f.InitForWrite(c.number, c.kind, true);
        TMemoryBuffer buf;
        wxString name;
        // The index in the name is the position in the container, counted from 0. With 11 fillers
        // added before it, pic.png becomes entry 11 and its suffix ends in "#00011#".
        for (int i = 0; i < c.skipBefore; ++i)
            f.AddData(buf, wxFileName(L"filler.bin"), name, 0);
        ASSERT_TRUE(f.AddData(buf, wxFileName(c.path), name, 0));
        EXPECT_EQ(name, wxString(c.expected)) << wxString(c.path).mb_str();
    }
    // A container opened for writing by file name hands back plain entry names: the slash is
    // normalised, but no kind, number or index is appended, even though the number 3 was given.
    TComposedFile named;
    named.InitForWrite(3, wxFileName(L"data.pak"), true, false);
    TMemoryBuffer buf;
    wxString name;
    named.AddData(buf, wxFileName(L"a\\b.png"), name, 0);
    EXPECT_EQ(name, wxString(L"a/b.png"));
}

// Adding the same path twice through one map returns the first name again and leaves a single
// entry, so callers may add a shared picture repeatedly without storing it twice.
TEST(ComposedFileWriter, AddFileUsesThePathMapAndRefusesMissingFiles) {
    TempDir dir;
    writeBytes(dir.file("pic.png"), "12345");
    TComposedFile f;
    f.InitForWrite(1, eContainerScene, true);
    TComposedPathMap map(16);
    wxString first, again;
    ASSERT_TRUE(f.AddFile(wxFileName(dir.wfile("pic.png")), first, map, 0));
    ASSERT_TRUE(f.AddFile(wxFileName(dir.wfile("pic.png")), again, map, 0));
    EXPECT_EQ(first, again);
    EXPECT_EQ(f.GetNumberOfEntries(), 1u);
    // The size, five bytes for "12345", is already known after AddFile, before anything is
    // written. That is why a missing file is refused below unless kContentMeasureLater puts the
    // measuring off.
    EXPECT_EQ(f.GetEntries()[0].storedSize, 5);

    LogCapture log;
    wxString name;
    EXPECT_FALSE(f.AddFile(wxFileName(dir.wfile("missing.png")), name, map, 0));
    EXPECT_TRUE(log.contains("File was not added."));
    // Measured when written: the file may appear later.
    EXPECT_TRUE(f.AddFile(wxFileName(dir.wfile("later.png")), name, map, kContentMeasureLater));
}

TEST(ComposedFileWriter, Extensions) {
    // Only some kinds put their number into the extension. Scene 0 gives "bs000" while scene -1,
    // meaning no number, gives plain "bs"; main and game containers drop the number (5 still gives
    // "brn"), and savegame and named containers have no extension of their own.
    struct Case {
        TContainerTypeEnum kind;
        long number;
        const wchar_t* ext;
    } cases[] = {
        {eContainerMain, 5, L"brn"},        {eContainerScene, 0, L"bs000"},  {eContainerScene, -1, L"bs"},
        {eContainerCharacter, 7, L"bc007"}, {eContainerMovie, 12, L"bv012"}, {eContainerInterface, 3, L"bi003"},
        {eContainerGame, 4, L"bo"},         {eContainerSavegame, -1, L""},   {eContainerNamed, 2, L""},
    };
    for (const Case& c : cases) {
        TComposedFile f;
        f.InitForWrite(c.number, c.kind, true);
        EXPECT_EQ(f.GetComposedFileExtension(), wxString(c.ext)) << c.kind << " " << c.number;
    }
    TComposedFile scene;
    scene.InitForWrite(2, eContainerScene, true);
    std::vector<wxFileName> names;
    // The container's own extension replaces the given one: "game.xyz" becomes "game.bs002" for
    // scene 2. The doubled backslash collapses into one slash.
    EXPECT_TRUE(scene.AddComposedFile(wxFileName(L"out\\\\game.xyz"), names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].GetFullPath(), wxString(L"out/game.bs002"));
    TComposedFile save;
    save.InitForWrite(-1, eContainerSavegame, true);
    // With an empty extension the old one is still removed but the dot stays, so "save.dat" is
    // listed as "save.".
    save.AddComposedFile(wxFileName(L"save.dat"), names);
    EXPECT_EQ(names.back().GetFullPath(), wxString(L"save."));
}

// Deciphers the table block of a version-5 container file.
static std::string tableBlock(const std::string& file, const wxString& password) {
    // Holds only for a version-5 file that has a table, because the count at offset 4 decides how
    // much is deciphered. A data container with 0xFFFFFFFF there has no block to read.
    uint32_t n = be32(file, 4);
    TMemoryBuffer block;
    // The block starts after the 4-byte magic and the 4-byte count. Each entry takes 20 bytes, 4
    // for its hash and 16 for its record, and "HDR" and "END" add 6, so two entries make 46 bytes.
    block.AppendData(file.data() + 8, 20 * n + 6);
    block.Decrypt(password, nullptr, 0);
    return std::string(reinterpret_cast<const char*>(block.GetData()), block.GetLen());
}

TEST(ComposedFileWriter, SavegameLayoutKeepsTheOrderOfAdding) {
    TempDir dir;
    const std::string state = "<state/>", picture = "PICTUREBYTES";
    ASSERT_TRUE(TGamePacker::WriteSavegame(wxFileName(dir.wfile("savegame01.dat")),
                                           {{L"btp_savedata.xml", state}, {L"btp_savepic1.webp", picture}}, L"pw"));
    std::string file = readBytes(dir.file("savegame01.dat"));
    // 54 is where the data begins with two entries: 8 bytes of preamble plus a block of 20 * 2 +
    // 6. The contents follow without padding, here 8 and 12 bytes, for a file of 74.
    ASSERT_EQ(file.size(), 54 + state.size() + picture.size());
    EXPECT_EQ(file.substr(0, 4), "BRN5");
    EXPECT_EQ(be32(file, 4), 2u);
    // The contents can be compared directly because only the table block is enciphered with the
    // password here; entries stored without content flags stay readable.
    EXPECT_EQ(file.substr(54, state.size()), state);
    EXPECT_EQ(file.substr(54 + state.size()), picture);
    std::string block = tableBlock(file, L"pw");
    EXPECT_EQ(block.substr(0, 3), "HDR");
    EXPECT_EQ(block.substr(block.size() - 3), "END");
    // Record i describes entry i as it was added: positions in entry names stay true.
    EXPECT_EQ(be32(block, 3), ComposedNameHash(L"btp_savedata.xml"));
    EXPECT_EQ(be32(block, 7), ComposedNameHash(L"btp_savepic1.webp"));
    // Offsets count from the start of the file, not from the end of the table: 54 for the state
    // and 54 + 8 = 62 for the picture.
    struct Record {
        uint32_t offset, size;
    } expected[] = {{54, static_cast<uint32_t>(state.size())},
                    {static_cast<uint32_t>(54 + state.size()), static_cast<uint32_t>(picture.size())}};
    for (int i = 0; i < 2; ++i) {
        // Records follow the whole list of hashes. Skipping "HDR" (3) and two hashes (8) puts
        // record 0 at 11 and record 1 at 27 of the deciphered block.
        size_t r = 3 + 8 + 16 * i;
        // The first word of a record is 0xFFFFFFFF where the data lies in the same file as the
        // table, as it does in a savegame.
        EXPECT_EQ(be32(block, r), 0xFFFFFFFFu);
        EXPECT_EQ(be32(block, r + 4), expected[i].offset);
        EXPECT_EQ(be32(block, r + 8), expected[i].size);
        EXPECT_EQ(be32(block, r + 12), 0u);
    }
}

// Unlike a savegame, the main container sorts its table by hash, and InitMainContainer refuses a
// table that is out of order. The count of 40 shows that the files are all listed in the main
// table although their data is spread over three data containers.
TEST(ComposedFileWriter, MainTableIsInHashOrderAndCoversAllContainers) {
    TempDir dir;
    std::map<wxString, std::string> files;
    for (int i = 0; i < 40; ++i)
        files[wxString::Format(L"dir/file%d.bin", i)] = textBytes(100 + i, i);
    TGamePackOptions options;
    options.password = L"secret";
    options.dataContainers = 3;
    TGamePack pack;
    ASSERT_TRUE(TGamePacker::PackFiles(files, wxFileName(dir.wfile("game.brn")), options, &pack));
    std::string main = readBytes(dir.file("game.brn"));
    ASSERT_EQ(be32(main, 4), 40u);
    std::string block = tableBlock(main, L"secret");
    // The comparison is strict, so it also rules out equal neighbours. Hash i lies at 3 + 4 * i,
    // straight after "HDR".
    for (int i = 1; i < 40; ++i)
        EXPECT_LT(be32(block, 3 + 4 * (i - 1)), be32(block, 3 + 4 * i));
    // Data containers carry only the preamble without a table; data from offset 8.
    std::string data = readBytes(std::string(pack.containerList[0].mb_str()));
    EXPECT_EQ(data.substr(0, 4), "BRN5");
    // A count of 0xFFFFFFFF means that no table follows. PreambleWithoutTableUsesTheGlobalTable
    // shows how such a container is read.
    EXPECT_EQ(be32(data, 4), 0xFFFFFFFFu);
}

TEST(ComposedFileWriter, ContainerWithoutTableFlagStartsWithData) {
    TempDir dir;
    TComposedFile f;
    // With both flags false neither magic, count nor table is written. The file is just the four
    // bytes of its entry, and the entry's offset is 0 instead of lying behind a preamble.
    f.InitForWrite(1, wxFileName(dir.wfile("raw.dat")), false, false);
    TMemoryBuffer buf;
    buf.AppendData("DATA", 4);
    wxString name;
    f.AddData(buf, wxFileName(L"a.txt"), name, 0);
    // This form of WriteToDisk takes no target and writes to the name given to InitForWrite; the
    // tests below pass the target explicitly.
    ASSERT_TRUE(f.WriteToDisk(true, L"pw"));
    EXPECT_EQ(readBytes(dir.file("raw.dat")), "DATA");
    EXPECT_EQ(f.GetEntries()[0].offset, 0);
}

// Entries are looked up by hash, so two entries with one hash could not be told apart. WriteToDisk
// has to fail both for different names that collide and for one path added twice.
TEST(ComposedFileWriter, RefusesTablesWithCollidingHashes) {
    TempDir dir;
    const std::string target = dir.file("game.brn");
    writeBytes(target, "previous");
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
    } cases[] = {{L"f27405.txt", L"f30309.txt"}, {L"same/path.txt", L"same/path.txt"}};
    for (const Case& c : cases) {
        LogCapture log;
        TComposedFile f;
        f.InitForWrite(-1, eContainerMain, true);
        TMemoryBuffer one, two;
        one.AppendData("1", 1);
        two.AppendData("2", 1);
        wxString name;
        f.AddData(one, wxFileName(c.a), name, 0);
        f.AddData(two, wxFileName(c.b), name, 0);
        EXPECT_FALSE(f.WriteToDisk(true, wxFileName(wxString(target)), L"pw"));
        EXPECT_TRUE(log.contains("have the same name hash"));
        // The refusal must come before the target is touched: a failed write leaves the earlier
        // file as it was.
        EXPECT_EQ(readBytes(target), "previous");
    }
}

TEST(ComposedFileWriter, FailedEntryKeepsThePreviousFile) {
    TempDir dir;
    const std::string target = dir.file("savegame03.dat");
    writeBytes(target, "old savegame");
    writeBytes(dir.file("snap.webp"), "snapshot");
    TComposedFile f;
    f.InitForWrite(-1, eContainerSavegame, true);
    TMemoryBuffer state;
    state.AppendData("state", 5);
    TComposedPathMap map(8);
    wxString name;
    f.AddData(state, wxFileName(L"btp_savedata.xml"), name, 0);
    // AddFile notes the path and size but not the contents, which are read during WriteToDisk. The
    // file therefore has to exist until the write is over, and removing it in between makes the
    // write fail halfway, after the state entry.
    ASSERT_TRUE(f.AddFile(wxFileName(dir.wfile("snap.webp")), name, map, 0));
    std::filesystem::remove(dir.file("snap.webp"));  // gone before the write
    LogCapture log;
    EXPECT_FALSE(f.WriteToDisk(true, wxFileName(wxString(target)), L"pw"));
    EXPECT_TRUE(log.contains("Failed to paste file"));
    EXPECT_EQ(readBytes(target), "old savegame");
    // No temporary file is left behind.
    int files = 0;
    // Only savegame03.dat should remain, as snap.webp was removed above. Each regular file adds 1,
    // so a leftover temporary would make the count 2.
    for (auto& e : std::filesystem::directory_iterator(dir.str()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// No directory or file can be created below /proc, so the write cannot even start. The failure has
// to arrive as a false result, not as a crash or an exception.
TEST(ComposedFileWriter, UnwritableTargetReportsFailure) {
    TComposedFile f;
    f.InitForWrite(-1, eContainerSavegame, true);
    EXPECT_FALSE(f.WriteToDisk(true, wxFileName(L"/proc/not/a/place/save.dat"), L"pw"));
}

// A version-3 container built by hand: the writer only writes version 5.
static std::string version3(const std::vector<std::string>& entries, const wxString& password, uint32_t flags = 0) {
    // A version-3 block has no hashes, only "HDR", 16 bytes per entry and "END", that is 16 * n +
    // 6 bytes. Entries can therefore be reached by index but not by name.
    TMemoryBuffer block;
    block << "HDR";
    uint32_t offset = 0;
    for (const std::string& e : entries) {
        // Each value goes in as four bytes: offset, stored size, unpacked size and flags. Both
        // sizes are equal because the contents are stored as they are.
        block << static_cast<unsigned long>(offset) << static_cast<unsigned long>(e.size())
              << static_cast<unsigned long>(e.size()) << static_cast<unsigned long>(flags);
        // Offsets count from the end of the table block. "first" and "second!" put the third entry
        // at 5 + 7 = 12.
        offset += static_cast<uint32_t>(e.size());
    }
    block << "END";
    // Enciphering comes after "END" is added, because the reader deciphers the block as a whole
    // and then checks its markers. Magic and count stay readable, as they are needed to find the
    // block's length.
    block.Encrypt(password, nullptr, 0);
    std::string out = "BRN3" + u32be(static_cast<uint32_t>(entries.size()));
    out.append(reinterpret_cast<const char*>(block.GetData()), block.GetLen());
    for (const std::string& e : entries)
        out += e;
    return out;
}

TEST(ComposedFileReader, Version3TableAndLastEntryLookup) {
    // The manager keeps its tables in static members, so tests that load a main container start
    // with a RegistryReset.
    RegistryReset reset;
    TempDir dir;
    writeBytes(dir.file("game.brn"), version3({"first", "second!", "<game/>"}, L"pw"));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"pw"));
    EXPECT_TRUE(TComposedFileManager::IsGameCompiled());
    TComposedFile* main = TComposedFileManager::GetMainContainer();
    ASSERT_EQ(main->GetNumberOfEntries(), 3u);
    // The reader turns stored offsets into file positions by adding the table's end, 8 + 48 + 6 =
    // 62. The last entry, stored with 12, thus lies at 74.
    EXPECT_EQ(main->GetEntry(0).offset, 8 + 16 * 3 + 6);  // offset 0 is after the header block
    EXPECT_EQ(main->GetEntry(2).unpackedSize, 7);
    EXPECT_TRUE(TComposedFileManager::s_hashes.empty());

    wxString last = dir.wfile("game.brn");
    // The suffix carries the index that a version-3 lookup depends on. Three entries give
    // "#b#-01#00002#", the last one. The cast is needed because %ld expects a long.
    SetExt(last, wxString::Format(L"%s#b#-01#%05ld#", L"brn", static_cast<long>(main->GetNumberOfEntries() - 1)));
    TMemoryFile mem;
    ASSERT_TRUE(TComposedFileManager::GetMemoryFile(mem, wxFileName(last)));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mem.GetBuffer()), mem.GetSize()), "<game/>");
    // A path without a suffix cannot be found in a version-3 game.
    TFile file;
    EXPECT_FALSE(TComposedFileManager::Open(file, wxFileName(L"first")));
}

TEST(ComposedFileReader, PreambleWithoutTableUsesTheGlobalTable) {
    RegistryReset reset;
    TempDir dir;
    TGamePackOptions options;
    options.password = L"pw";
    options.dataContainers = 1;
    TGamePack pack;
    ASSERT_TRUE(TGamePacker::PackFiles({{L"a.txt", "alpha"}}, wxFileName(dir.wfile("game.brn")), options, &pack));
    // The main container has to be loaded first: its table is the only place that says where a.txt
    // lies in the data container.
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(pack.mainFile, L"pw"));
    TComposedFile data;
    EXPECT_TRUE(data.Init(wxFileName(pack.containerList[0]), L"pw", -1));
    // Init succeeds with zero entries here, so an empty entry list alone does not mean that a
    // container failed to load.
    EXPECT_EQ(data.GetNumberOfEntries(), 0u);
    TFile file;
    ASSERT_TRUE(data.Open(file, wxFileName(L"a.txt"), 0));
    char buf[16];
    // The read stops at the end of the entry: 16 bytes are asked for and the 5 of "alpha" are
    // delivered.
    EXPECT_EQ(file.ReadMem(buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf, 5), "alpha");
}

TEST(ComposedFileReader, RawDataFileNeedsAGlobalTable) {
    RegistryReset reset;
    TempDir dir;
    writeBytes(dir.file("raw.bin"), "no magic here at all");
    {
        LogCapture log;
        TComposedFile c;
        EXPECT_FALSE(c.Init(wxFileName(dir.wfile("raw.bin")), L"pw", -1));
        EXPECT_TRUE(log.contains("is not a composed file."));
    }
    // The same bytes are acceptable once a global table is loaded, since entries could then be
    // described there and the file needs no magic of its own. A fresh TComposedFile is used, so
    // the earlier refusal has no influence.
    TGamePackOptions options;
    options.password = L"pw";
    ASSERT_TRUE(TGamePacker::PackFiles({{L"x.txt", "x"}}, wxFileName(dir.wfile("game.brn")), options));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"pw"));
    TComposedFile c;
    EXPECT_TRUE(c.Init(wxFileName(dir.wfile("raw.bin")), L"pw", -1));
}

// Corrupt and truncated containers: refused with a log line, never read out of bounds.
TEST(ComposedFileReader, RefusesCorruptContainers) {
    const std::string good = version3({"abc", "defg"}, L"pw");
    TMemoryBuffer v5block;
    // A well-formed table with one false record: the file is 8 + 26 + 4 = 38 bytes long, yet the
    // record claims 1000 bytes at offset 46. Markers and password are right, so only the bounds
    // check can refuse it.
    v5block << "HDR" << static_cast<unsigned long>(1) << static_cast<unsigned long>(0xFFFFFFFFu)
            << static_cast<unsigned long>(46) << static_cast<unsigned long>(1000) << static_cast<unsigned long>(0)
            << "END";
    v5block.Encrypt(L"pw", nullptr, 0);
    const std::string entryOutside =
        "BRN5" + u32be(1) + std::string(reinterpret_cast<char*>(v5block.GetData()), v5block.GetLen()) + "tiny";
    // With two entries the block covers bytes 8 to 45, and the byte changed below is number 45,
    // the last one of "END".
    std::string noEnd = good;
    {
        // Damage the deciphered "END" by flipping a byte of its enciphered form.
        noEnd[8 + 16 * 2 + 6 - 1] ^= 0x55;
    }
    // The two large counts sit on either side of a limit: 1000000 is refused outright, while
    // 999999 passes that check and fails because the file is too short for its table. 0x80000000
    // is negative as a signed 32-bit number. The 38 'q' bytes replace the whole block of two
    // entries, 16 * 2 + 6.
    struct Case {
        const char* what;
        std::string bytes;
        const char* logText;
        bool retry;  // read again at the next access
    } cases[] = {
        {"five bytes", "BRN5\x01", "is not a composed file.", true},
        {"count too large", "BRN5" + u32be(1000000) + std::string(40, 'x'), "Could not open.", true},
        {"negative count", "BRN3" + u32be(0x80000000u) + std::string(40, 'x'), "Could not open.", true},
        {"table cut off", "BRN5" + u32be(999999) + std::string(100, 'x'), "The entry table is cut off.", false},
        {"missing END", noEnd, "Invalid header.", false},
        {"wrong password", good.substr(0, 8) + std::string(38, 'q') + "abcdefg", "Invalid header.", false},
        {"written with another password", version3({"abc", "defg"}, L"other"),
         "The password of the container may be wrong", false},
        {"entry outside the file", entryOutside, "Entry 0 lies outside the file.", false},
        {"bad version", "BRN4" + u32be(0) + "HDREND", "is not a composed file.", false},
    };
    for (Case& c : cases) {
        RegistryReset reset;
        TempDir dir;
        writeBytes(dir.file("c.brn"), c.bytes);
        LogCapture log;
        TComposedFile f;
        EXPECT_FALSE(f.Init(wxFileName(dir.wfile("c.brn")), L"pw", -1)) << c.what;
        EXPECT_TRUE(log.contains(c.logText)) << c.what << ": " << log.text();
        // A refused container must not keep a partly read table, so neither Open nor GetMemoryFile
        // finds an entry 0 to serve.
        EXPECT_EQ(f.GetNumberOfEntries(), 0u) << c.what;
        TFile file;
        TMemoryFile mem;
        EXPECT_FALSE(f.Open(file, wxFileName(L"x"), 0)) << c.what;
        EXPECT_FALSE(f.GetMemoryFile(mem, wxFileName(L"x"), 0)) << c.what;
        // Repaired on disk: only a container waiting for a retry reads again.
        writeBytes(dir.file("c.brn"), good);
        // The file is valid by now, so the result depends only on what the first failure left
        // behind. After "five bytes" InitEntries reads it and succeeds; after "missing END" the
        // refusal is final for this object.
        EXPECT_EQ(f.InitEntries(), c.retry) << c.what;
    }
}

TEST(ComposedFileReader, GlobalRecordBeyondTheFileIsRefused) {
    RegistryReset reset;
    TempDir dir;
    TGamePackOptions options;
    options.password = L"pw";
    options.dataContainers = 1;
    TGamePack pack;
    // The table in the main container still describes the full entry when the data container is
    // cut to 100 bytes. The 8-byte preamble survives the cut, so the damage shows only when the
    // entry's range is compared with the file's length.
    ASSERT_TRUE(TGamePacker::PackFiles({{L"a.txt", std::string(5000, 'a')}}, wxFileName(dir.wfile("game.brn")), options,
                                       &pack));
    // The data container loses its tail after the game was packed.
    std::filesystem::resize_file(std::string(pack.containerList[0].mb_str()), 100);
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(pack.mainFile, L"pw"));
    // InitMainContainer loads the table, and Init then makes the data containers known. Both are
    // needed before a.txt can be looked up.
    TComposedFileManager::Init(pack.mainFile, L"pw", pack.containerList);
    LogCapture log;
    TMemoryFile mem;
    EXPECT_FALSE(TComposedFileManager::GetMemoryFile(mem, wxFileName(L"a.txt")));
    EXPECT_EQ(mem.GetSize(), 0);
    EXPECT_TRUE(log.contains("lies outside the file"));
    TFile file;
    EXPECT_FALSE(TComposedFileManager::Open(file, wxFileName(L"a.txt")));
}

TEST(ComposedFileReader, UnsortedGlobalTableIsRefused) {
    RegistryReset reset;
    TempDir dir;
    TMemoryBuffer block;
    // Hash 9 stands before 3. The rest of the block is well formed and its records are empty, so
    // the order is the only thing left to refuse.
    block << "HDR" << static_cast<unsigned long>(9) << static_cast<unsigned long>(3);
    for (int i = 0; i < 2; ++i)
        block << static_cast<unsigned long>(0xFFFFFFFFu) << static_cast<unsigned long>(0)
              << static_cast<unsigned long>(0) << static_cast<unsigned long>(0);
    block << "END";
    block.Encrypt(L"pw", nullptr, 0);
    writeBytes(dir.file("game.brn"),
               "BRN5" + u32be(2) + std::string(reinterpret_cast<char*>(block.GetData()), block.GetLen()));
    LogCapture log;
    EXPECT_FALSE(TComposedFileManager::InitMainContainer(wxFileName(dir.wfile("game.brn")), L"pw"));
    EXPECT_TRUE(log.contains("not sorted"));
    // The hashes must not stay behind after a refusal, or later lookups would search the rejected
    // table.
    EXPECT_TRUE(TComposedFileManager::s_hashes.empty());
}

TEST(ComposedFileReader, MissingContainerIsRetriedUntilItAppears) {
    TempDir dir;
    int errors = 0, retries = 0;
    std::string errorText;
    // The callbacks are static and these lambdas capture locals by reference, so they are cleared
    // at the end of the test, before the locals go out of scope.
    TComposedFile::onError = [&](TComposedFile*, const std::string& text) {
        ++errors;
        errorText = text;
    };
    TComposedFile::onRetryLoad = [&] { ++retries; };
    TComposedFile c;
    const wxString path = dir.wfile("scene.bs");
    // Init succeeds although the file does not exist: with a container number, reading waits for
    // InitEntries, and no error is reported yet. With -1, as in the next test, a missing file
    // makes Init fail at once.
    EXPECT_TRUE(c.Init(wxFileName(path), L"pw", 1));  // game.bs becomes game.bs001
    EXPECT_EQ(c.GetFileName().GetFullPath(), path + L"001");
    {
        LogCapture log;
        EXPECT_FALSE(c.InitEntries());
        EXPECT_FALSE(c.InitEntries());
        // Each failed attempt reports again; a missing file is not remembered as a final refusal.
        EXPECT_EQ(errors, 2);
        EXPECT_EQ(errorText, "not found");
        EXPECT_TRUE(log.contains("Could not open."));
    }
    ASSERT_TRUE(TGamePacker::WriteSavegame(wxFileName(path + L"001"), {{L"a.txt", "A"}}, L"pw"));
    EXPECT_TRUE(c.InitEntries());
    // The retry callback ran once over three calls of InitEntries, for the one that found the
    // file.
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(c.GetNumberOfEntries(), 1u);
    TComposedFile::onError = nullptr;
    TComposedFile::onRetryLoad = nullptr;
}

// Without a retry callback the table, once read, still serves its entries.
TEST(ComposedFileReader, RecoveredContainerServesEntriesWithoutCallbacks) {
    TempDir dir;
    TComposedFile c;
    const wxString path = dir.wfile("late.dat");
    EXPECT_FALSE(c.Init(wxFileName(path), L"pw", -1));
    ASSERT_TRUE(TGamePacker::WriteSavegame(wxFileName(path), {{L"a.txt", "A"}, {L"b.txt", "BB"}}, L"pw"));
    TMemoryFile mem;
    // No call of InitEntries comes first: GetMemoryFile itself reads the table that was missing at
    // Init and then serves entry 1.
    ASSERT_TRUE(c.GetMemoryFile(mem, wxFileName(L"b.txt"), 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mem.GetBuffer()), 2), "BB");
    EXPECT_TRUE(c.InitEntries());
}

// While the container is written, the only file beside the target is its one
// temporary: a kill at any moment leaves nothing nested to clean up.
TEST(ComposedFileWriter, WritesThroughOneTemporary) {
    TempDir dir;
    const std::string target = dir.file("game.brn");
    writeBytes(target, "previous");
    TComposedFile f;
    f.InitForWrite(1, wxFileName(wxString(target)), true, false);
    TMemoryBuffer one, two;
    one.AppendData("one", 3);
    two.AppendData("two", 3);
    wxString name;
    f.AddData(one, wxFileName(L"a.txt"), name, 0);
    f.AddData(two, wxFileName(L"b.txt"), name, 0);
    std::vector<std::vector<std::string>> seen;
    // Progress runs while the container is being written, which makes it the place to look at the
    // directory. The names are sorted because directory_iterator promises no order.
    auto progress = [&](int) {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir.str()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        seen.push_back(names);
    };
    ASSERT_TRUE(f.WriteToDisk(true, wxFileName(wxString(target)), L"pw", nullptr, progress));
    // One call per entry. Without this check the loop below would pass on an empty list.
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& names : seen) {
        int temporaries = 0;
        for (const std::string& n : names) {
            if (n.find(".tmp") == std::string::npos)
                continue;
            ++temporaries;
            // The first and the last ".tmp" must be the same one: "x.tmp" passes, while
            // "x.tmp.tmp", a temporary of a temporary, fails.
            EXPECT_EQ(n.find(".tmp"), n.rfind(".tmp")) << n;
        }
        EXPECT_EQ(temporaries, 1);
    }
}
