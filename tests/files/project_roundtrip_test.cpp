// Game databases through the binary and the XML project formats: round
// trips, the two-pass game load, savegames, the atomic save.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>

#include "testutil/capturedlog.h"
#include "data/schema/game.h"
#include "data/table.h"
#include "files/brennacLoad.h"
#include "files/files_test_util.h"
#include "files/project_test_util.h"
#include "files/projectload.h"
#include "files/tfile.h"
#include "files/xmlProjectReader.h"

using namespace projecttest;

namespace {

// The fixture gives a test a fresh temporary directory and a database filled by populate(). Most
// tests save that source in one of the formats, load it into a second TBrennacGame and compare the
// two as text, where an empty result from firstDifference means equal and anything else shows up
// in the failure message. Googletest builds a new fixture for each test, so edits to source or
// files in dir do not carry over.
class ProjectRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // A static call, so what it clears is shared by the whole process and would otherwise
        // outlive the previous test's fixture.
        TComposedFileManager::CleanUp();
        populate(source);
    }
    filestest::TempDir dir;
    TBrennacGame source;
};

TEST_F(ProjectRoundTrip, BinaryImageLoadsBackUnchanged) {
    const std::string image = binaryImage(source);
    ASSERT_GT(image.size(), 16u);
    EXPECT_EQ(image.substr(0, 4), "BBIN");
    filestest::writeBytes(dir.file("game.pkb"), image);

    TBrennacGame loaded;
    int version = 0;
    // The file was written byte for byte from binaryImage, not through brnSaveProject, so this
    // also shows that the bare image is a complete, loadable project file.
    ASSERT_TRUE(brnLoadProject(loaded, wxFileName(dir.wfile("game.pkb")), wxString(), eSaveGameNo, eLoadingWhole,
                               &version, nullptr, nullptr));
    EXPECT_EQ(version, 207);
    // The text comparison comes first because it can name what differs. The image comparison after
    // it uses EXPECT_TRUE with ==, so a failure does not dump two binary strings into the log.
    EXPECT_EQ(firstDifference(xmlText(source), xmlText(loaded)), "");
    // Bit-exact: the image of the loaded database is the same image.
    EXPECT_TRUE(binaryImage(loaded) == image);
    EXPECT_EQ(loaded.GetRevision(), 17);
    EXPECT_EQ(loaded.GetListSize(eScenes), source.GetListSize(eScenes));
    // The game data holds no savegame-only objects.
    EXPECT_EQ(loaded.GetListSize(eActiveTexts), 0);
}

TEST_F(ProjectRoundTrip, XmlProjectLoadsBackUnchanged) {
    ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile("game.xml")), nullptr));
    const std::string text = filestest::readBytes(dir.file("game.xml"));
    // rfind with start position 0 can match only at the very beginning, so 0 means the text starts
    // with this prefix, and a mismatch gives npos. The \r\n after the declaration is part of what
    // is checked.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<BrennacAdventure", 0), 0u);

    TBrennacGame loaded;
    ASSERT_TRUE(brnLoadProject(loaded, wxFileName(dir.wfile("game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, nullptr, nullptr));
    EXPECT_EQ(firstDifference(xmlText(source), xmlText(loaded)), "");
    // Crosses the formats: a database that came in through XML must give the same binary image as
    // the one it was saved from.
    EXPECT_TRUE(binaryImage(loaded) == binaryImage(source));
}

// The texts an XML load reads share blocks: they edit one by one and go,
// blocks and all, with the database.
TEST_F(ProjectRoundTrip, XmlLoadTextsEditAloneAndGoWithTheDatabase) {
    ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile("game.xml")), nullptr));
    // source is alive and may hold blocks of its own, so the later checks compare with this count
    // and not with zero.
    const size_t before = TTextStore::LiveBlocks();
    {
        TBrennacGame loaded;
        ASSERT_TRUE(brnLoadProject(loaded, wxFileName(dir.wfile("game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                                   nullptr, nullptr, nullptr));
        EXPECT_GT(TTextStore::LiveBlocks(), before);
        TBList list;
        ASSERT_TRUE(loaded.GetList(eScenes, list, false));
        ASSERT_GE(list.size(), 2u);
        // Copied into std::string before the edits, because the names are overwritten below and
        // the originals are needed to put them back. The second name must not be empty: substr(1)
        // on an empty string throws.
        const std::string first = list[0]->GetName().mb_str(), second = list[1]->GetName().mb_str();
        // Two kinds of edit: the assignment replaces the whole text, while data()[0] writes one
        // character in place. With "Hall" as second name the result must be "#all". A write that
        // reached a neighbour in the same block would show in the other name or in the full
        // comparison below.
        list[0]->GetNameNonConst() = "renamed";
        list[1]->GetNameNonConst().data()[0] = '#';
        EXPECT_STREQ(list[0]->GetName().mb_str(), "renamed");
        EXPECT_EQ(std::string(list[1]->GetName().mb_str()), "#" + second.substr(1));
        // Put back, everything reads as written.
        list[0]->GetNameNonConst() = first.c_str();
        list[1]->GetNameNonConst().data()[0] = second[0];
        EXPECT_EQ(firstDifference(xmlText(source), xmlText(loaded)), "");
    }
    // Counted after the inner scope has destroyed loaded, so a block still held by one of its
    // texts would leave the number above before.
    EXPECT_EQ(TTextStore::LiveBlocks(), before);
}

TEST_F(ProjectRoundTrip, FloatsSurviveXmlInAnyLocale) {
    // A locale with a decimal comma must change nothing in files.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Later setlocale calls may overwrite the string behind the returned pointer, so the name is
    // copied before the locale changes.
    const std::string saved = old ? old : "C";
    // setlocale returns null and changes nothing when a locale is not installed. French is tried
    // only if German fails; if both fail, the test still runs, in the locale already set, and
    // comma is false.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    const std::string text = xmlText(source);
    TBrennacGame loaded;
    filestest::writeBytes(dir.file("f.xml"), text);
    // The result is kept and asserted only after the locale is restored. A failing ASSERT returns
    // from the test at once and would leave the comma locale set for the tests that follow.
    const bool ok = brnLoadProject(loaded, wxFileName(dir.wfile("f.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                                   nullptr, nullptr, nullptr);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(text.find("0,1"), std::string::npos) << (comma ? "comma locale" : "C locale only");
    // Every float field of the game object reads back within a tolerance.
    const TTypeGroup* group = source.GetGameSchema();
    // Walks the schema instead of a fixed list, so a float field added later is covered too.
    // Temporary fields are skipped.
    for (const TTypeData* t : group->GetTypes()) {
        if (t->GetType() != TYPE_FLOAT || t->IsTempType())
            continue;
        EXPECT_NEAR(loaded.GetGamePointer()->GetFloat(t->GetDescription()),
                    source.GetGamePointer()->GetFloat(t->GetDescription()), 1e-6)
            << t->GetDescription();
    }
}

TEST_F(ProjectRoundTrip, PreloadThenContinueReadsTheFileOnce) {
    for (const char* name : {"game.pkb", "game.xml"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile(name)), nullptr));
        TBrennacGame loaded;
        const wxFileName file(dir.wfile(name));
        ASSERT_TRUE(brnLoadProject(loaded, file, wxString(), eSaveGameNo, eLoadingPreload, nullptr, nullptr, nullptr));
        // After the first pass the loadings are present, the scenes are not, and a pending load is
        // attached to the database for the second pass to pick up.
        EXPECT_EQ(loaded.GetListSize(eLoadings), source.GetListSize(eLoadings));
        EXPECT_EQ(loaded.GetListSize(eScenes), 0);
        EXPECT_NE(brnPendingLoad(loaded), nullptr);
        // The second pass works on what the first kept, not on the file.
        std::filesystem::remove(dir.file(name));
        ASSERT_TRUE(brnLoadProject(loaded, file, wxString(), eSaveGameNo, eLoadingContinue, nullptr, nullptr, nullptr));
        EXPECT_EQ(brnPendingLoad(loaded), nullptr);
        // Checked again because a second pass that read the loadings once more would double them,
        // for example from 2 to 4.
        EXPECT_EQ(loaded.GetListSize(eLoadings), source.GetListSize(eLoadings));
        EXPECT_EQ(loaded.GetListSize(eScenes), source.GetListSize(eScenes));
        EXPECT_EQ(firstDifference(xmlText(source), xmlText(loaded)), "");
    }
}

TEST_F(ProjectRoundTrip, ContinueWithoutPreloadFails) {
    ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile("game.pkb")), nullptr));
    TBrennacGame loaded;
    // The file exists and is valid; the load fails because this database has no first pass to
    // continue, and it must stay empty.
    EXPECT_FALSE(brnLoadProject(loaded, wxFileName(dir.wfile("game.pkb")), wxString(), eSaveGameNo, eLoadingContinue,
                                nullptr, nullptr, nullptr));
    EXPECT_EQ(loaded.GetListSize(eScenes), 0);
}

TEST_F(ProjectRoundTrip, TwoDatabasesKeepTheirOwnFirstPass) {
    ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile("a.pkb")), nullptr));
    ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile("b.xml")), nullptr));
    TBrennacGame one, two;
    ASSERT_TRUE(brnLoadProject(one, wxFileName(dir.wfile("a.pkb")), wxString(), eSaveGameNo, eLoadingPreload, nullptr,
                               nullptr, nullptr));
    // The passes are interleaved on purpose. If the first pass were kept in one shared place, this
    // call would replace what was kept for one, and its second pass would continue with the data
    // of b.xml.
    ASSERT_TRUE(brnLoadProject(two, wxFileName(dir.wfile("b.xml")), wxString(), eSaveGameNo, eLoadingPreload, nullptr,
                               nullptr, nullptr));
    ASSERT_TRUE(brnLoadProject(one, wxFileName(dir.wfile("a.pkb")), wxString(), eSaveGameNo, eLoadingContinue, nullptr,
                               nullptr, nullptr));
    ASSERT_TRUE(brnLoadProject(two, wxFileName(dir.wfile("b.xml")), wxString(), eSaveGameNo, eLoadingContinue, nullptr,
                               nullptr, nullptr));
    EXPECT_EQ(firstDifference(xmlText(two), xmlText(one)), "");
}

TEST_F(ProjectRoundTrip, SavegameStateRestoresTheRunningState) {
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        TXMLStringWriter state;
        state.SetSaveGame(true);
        // Both forms go through the same writer, and the result is stored as state.dat either way,
        // so the loader cannot tell the format from the file name.
        ASSERT_TRUE(xml ? brnSaveData(source, state, nullptr, true) : brnSaveSaveGame(source, state));
        const TMemoryBuffer& b = state.GetBuffer();
        // Built from pointer and length, since binary data may contain zero bytes that would end a
        // C string early.
        filestest::writeBytes(dir.file("state.dat"),
                              std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen()));

        // The game data alone, as a player starts it.
        TBrennacGame game;
        filestest::writeBytes(dir.file("game.pkb"), binaryImage(source));
        ASSERT_TRUE(brnLoadProject(game, wxFileName(dir.wfile("game.pkb")), wxString(), eSaveGameNo, eLoadingWhole,
                                   nullptr, nullptr, nullptr));
        // Running the game changes the state the savegame holds.
        for (const TTypeData* t : game.GetGameSchema()->GetTypes())
            if (t->GetType() == TYPE_INT && t->GetSaveGameType() != eSaveGameNo && !t->IsTempType())
                game.GetGamePointer()->SetValue(t->GetDescription(), 12345, eSendNever);
        // Guards the test itself: if nothing had changed, the comparison after the load would pass
        // even if the load did nothing.
        ASSERT_NE(savegameXml(game), savegameXml(source));
        ASSERT_TRUE(brnLoadSaveGame(game, wxFileName(dir.wfile("state.dat")), wxString()));
        EXPECT_EQ(firstDifference(savegameXml(source), savegameXml(game)), "");
        // These can come only from the savegame, as the game data alone loads with no active
        // texts.
        EXPECT_EQ(game.GetListSize(eActiveTexts), 2);
        EXPECT_EQ(firstDifference(xmlText(source), xmlText(game)), "");
    }
}

TEST_F(ProjectRoundTrip, SavingOverAFileKeepsTheOldOneUntilTheNewIsComplete) {
    // The working directory belongs to the whole process, so it is compared after saving and
    // loading, and again after the failed saves.
    const std::string cwd = std::filesystem::current_path().string();
    for (const char* name : {"p.xml", "p.pkb"}) {
        SCOPED_TRACE(name);
        filestest::writeBytes(dir.file(name), "old content");
        ASSERT_TRUE(brnSaveProject(source, wxFileName(dir.wfile(name)), nullptr));
        // The backup name is appended to the full name, giving p.xml.bak, and holds the previous
        // content. The .tmp file must be gone once the save has succeeded.
        EXPECT_EQ(filestest::readBytes(dir.file(std::string(name) + ".bak")), "old content");
        EXPECT_FALSE(std::filesystem::exists(dir.file(std::string(name) + ".tmp")));
        TBrennacGame loaded;
        EXPECT_TRUE(brnLoadProject(loaded, wxFileName(dir.wfile(name)), wxString(), eSaveGameNo, eLoadingWhole, nullptr,
                                   nullptr, nullptr));
        EXPECT_EQ(std::filesystem::current_path().string(), cwd);
    }
    // A folder that does not exist: false, nothing written.
    EXPECT_FALSE(brnSaveProject(source, wxFileName(dir.wfile("missing/x.xml")), nullptr));
    EXPECT_FALSE(brnSaveProject(source, wxFileName(dir.wfile("missing/x.pkb")), nullptr));
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST_F(ProjectRoundTrip, StringFormReadsTheClipboardText) {
    const wxString text = brnSaveProjectToString(source);
    ASSERT_FALSE(text.empty());
    TBrennacGame loaded;
    loaded.Clear();
    TXMLProjectReader reader(&loaded);
    ASSERT_TRUE(reader.ReadXMLDoc(text));
    EXPECT_EQ(firstDifference(xmlText(source), xmlText(loaded)), "");
    // With a byte-order mark, and empty or blank text.
    TBrennacGame other;
    other.Clear();
    TXMLProjectReader r2(&other);
    // The same reader is used for three more texts in a row: one with a byte-order mark, one that
    // is only white space and counts as success, and one that fails to parse.
    EXPECT_TRUE(r2.ReadXMLDoc(wxString(L"\uFEFF") + text));
    EXPECT_EQ(firstDifference(xmlText(source), xmlText(other)), "");
    EXPECT_TRUE(r2.ReadXMLDoc(wxString(L"  \r\n ")));
    // A parse error names the clipboard and the position in the text.
    CapturedLog log;
    EXPECT_FALSE(r2.ReadXMLDoc(wxString(L"  text<BrennacAdventure version=\"207\"/>")));
    // Positions count from 0 and include leading blanks: the two spaces are at 0 and 1, so the "t"
    // found where < was expected is at 2.
    EXPECT_NE(log.Text().find("Failed to read buffer from clipboard. Error: expected < Position: 2\n"),
              std::string::npos)
        << log.Text();
    // The message for text input must not speak of a project file, since none was read.
    EXPECT_EQ(log.Text().find("project file"), std::string::npos) << log.Text();
}

}  // namespace
