// The developer tools: the decoded savegame files, the table dump, the field
// list and the tolerant string comparison.
#include <gtest/gtest.h>

#include <string>

#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/containerpasswords.h"
#include "files/gamepacker.h"
#include "files/xmlWriter.h"
#include "player/main/developerTools.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

// Builds one script variable for the tests. An empty parent gives a global one; otherwise the new
// variable hangs in the parent's ScriptVariableItems, so nested tables are built by passing an
// earlier result as parent. The value is handed over as text whatever the type: in the dumps below
// type 3 prints bare, type 4 in quotes and type 5 as a braced table.
TBrnObjRef variable(TBrennacGame& game, const TBrnObjRef& parent, const char* name, int type, const char* value) {
    TBrnObjRef v = parent.IsEmpty()
                       ? game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false)
                       : game.CreateObject(eScriptVariables, parent, TTScriptVariable::ScriptVariableItems, false);
    v.SetName(TCharHolder(name));
    v.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, parent.IsEmpty());
    v.SetValue(TTScriptVariable::ScriptVariableValueType, type);
    v.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(value));
    return v;
}

// The results are compared exactly, so m_strncmp must return -1, 0 or 1 and not just a value of
// the right sign. As a signed character \xe4 is -28 and sorts before 'a' (97); unsigned it would
// be 228 and sort after it. With n = 0 nothing is compared, so even "b" and "a" are equal.
TEST(DeveloperTools, StrncmpComparesSignedCharactersAndNullsFirst) {
    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int result;
    } cases[] = {
        {"abc", "abd", 2, 0},     {"abc", "abd", 3, -1}, {"ab", "abc", 5, -1}, {"abc", "ab", 5, 1},  {"ab", "ab", 9, 0},
        {nullptr, nullptr, 3, 0}, {nullptr, "a", 3, -1}, {"a", nullptr, 3, 1}, {"\xe4", "a", 1, -1}, {"b", "a", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_strncmp(c.a, c.b, c.n), c.result) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
}

TEST(DeveloperTools, TheTableDumpIndentsNestedTablesAndSortsByName) {
    TBrennacGame game;
    TBrnObjRef empty = variable(game, TBrnObjRef(), "e", 5, "");
    EXPECT_EQ(RecursiveTableA(empty.GetObjectPointer(), 1), "{\n}");
    TBrnObjRef t = variable(game, TBrnObjRef(), "t", 5, "");
    // b is created before a on purpose: only then do the sorted and the unsorted dump below
    // differ.
    TBrnObjRef b = variable(game, t, "b", 5, "");
    variable(game, t, "a", 4, "x");
    variable(game, b, "c", 3, "1");
    // The second argument is the depth of the entries: at 1 they get two spaces and the closing
    // brace none, and the table inside b goes one step deeper.
    EXPECT_EQ(RecursiveTableA(t.GetObjectPointer(), 1), "{\n  a=\"x\"\n  b=\n  {\n    c=1\n  }\n}");
    // Without the sorting the entries come out as they were added, b before a.
    EXPECT_EQ(RecursiveTable(t.GetObjectPointer(), 1), "{\n  b=\n  {\n    c=1\n  }\n  a=\"x\"\n}");
    // A variable that holds itself ends at the savegame's depth.
    t.SetLink(TTScriptVariable::ScriptVariableItems, t, false);
    const std::string cyclic = RecursiveTableA(t.GetObjectPointer(), 1);
    // Only that the dump ends and stays small is checked, not the exact depth at which it stops.
    EXPECT_LT(cyclic.size(), 4000u);
}

class DecodeTest : public ::testing::Test {
protected:
    // A savegame holding the game's state as a running game writes it.
    void WriteSave(TBrennacGame& game, const std::string& file) {
        // ASSERT_TRUE returns from the enclosing function, so this helper has to be void, and a
        // failure here leaves the helper only, not the calling test.
        TXMLStringWriter writer;
        ASSERT_TRUE(brnSaveSaveGame(game, writer));
        const TMemoryBuffer& b = writer.GetBuffer();
        ASSERT_TRUE(TGamePacker::WriteSavegame(
            wxFileName(wxString(dir / file)),
            {{L"btp_savedata.xml", std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen())}},
            TContainerPasswords::GetSavegamePassword()));
    }
    brntest::TempDir dir{"brn_decode"};
};

TEST_F(DecodeTest, TheThreeFilesShowConditionsValuesGlobalsAndTheState) {
    TBrennacGame game;
    variable(game, TBrnObjRef(), "n", 4, "hello");
    variable(game, TBrnObjRef(), "m", 3, "3");
    TBrnObjRef t = variable(game, TBrnObjRef(), "t", 5, "");
    variable(game, t, "a", 4, "x");
    WriteSave(game, "savegame00.dat");
    ASSERT_TRUE(DecodeSavegame(wxString(dir / "savegame00.dat")));
    // The globals stand at the top level without outer braces or indentation. They are sorted as
    // well: n was created before m but follows it.
    EXPECT_EQ(brntest::readBytes(dir / "savegame00.dat.lua"), "m=3\nn=\"hello\"\nt=\n{\n  a=\"x\"\n}\n");
    const std::string bc = brntest::readBytes(dir / "savegame00.dat.bc.txt");
    EXPECT_NE(bc.find("\n\nValues\n\n"), std::string::npos) << bc;
    const std::string xml = brntest::readBytes(dir / "savegame00.dat.xml");
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(xml.back(), '\0');
    // The first NUL found is also the last byte, so the file holds exactly one, as its terminator.
    EXPECT_EQ(xml.find('\0'), xml.size() - 1);
    EXPECT_NE(xml.find("ScriptVariable"), std::string::npos);
}

TEST_F(DecodeTest, AnUnreadableSavegameIsLoggedAndDecodesAsAnEmptyGame) {
    brntest::writeBytes(dir / "bad.dat", "BRN5 garbage that is no container");
    // Has to exist before the first decode, since the messages of both failing calls are looked up
    // in it.
    CapturedLog log;
    EXPECT_FALSE(DecodeSavegame(wxString(dir / "bad.dat")));
    EXPECT_NE(log.Text().find("cannot be read"), std::string::npos);
    EXPECT_EQ(brntest::readBytes(dir / "bad.dat.lua"), "");
    // rfind gives the last match, so 0 means that the heading opens the file and occurs once: no
    // conditions come before it. The files are thus written even though the call returned false.
    EXPECT_EQ(brntest::readBytes(dir / "bad.dat.bc.txt").rfind("\n\nValues\n\n"), 0u);
    // A folder that cannot take the files: logged, nothing else happens.
    EXPECT_FALSE(DecodeSavegame(wxString(dir / "missing/none.dat")));
    EXPECT_NE(log.Text().find("cannot be written"), std::string::npos);
}

TEST(DeveloperTools, TheFieldListBeginsWithTheGameTableAndEndsWithALineBreak) {
    brntest::TempDir dir("brn_doc");
    TBrennacGame game;
    ASSERT_TRUE(DoGenLuaDoc(game, wxString(dir.path())));
    const std::string text = brntest::readBytes(dir / "fields.lst");
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("Table: -1 game\n\n", 0), 0u);
    EXPECT_NE(text.find("Table: 0 Characters"), std::string::npos);
    EXPECT_LT(text.find("Table: 0 "), text.find("Table: 43 "));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // A missing folder is not created; the call reports failure.
    EXPECT_FALSE(DoGenLuaDoc(game, wxString(dir / "no/such/folder")));
}

}  // namespace
