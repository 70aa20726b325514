// The codes of savegames written here: recorded before and after the rename
// of a save, so that a kill between any two steps leaves a code for what the
// savegame file holds, however many saves were cut short before.
#include "player/savegame/savegameAuth.h"

#include <gtest/gtest.h>

#include <string>

#include "testutil/fsutil.h"

namespace {

class SavegameAuthTest : public ::testing::Test {
protected:
    void SetUp() override { TSavegameAuth::SetFolder(wxString(dir.path())); }
    void TearDown() override { TSavegameAuth::SetFolder(wxString()); }
    bool Authentic(const std::string& state) {
        return TSavegameAuth::IsAuthentic(savegame, state.data(), state.size());
    }
    bool Prepare(const std::string& state, const std::string* current, bool* asked = nullptr) {
        return TSavegameAuth::Prepare(savegame, state.data(), state.size(), [&](std::string& out) {
            if (asked)
                *asked = true;
            if (!current)
                return false;
            out = *current;
            return true;
        });
    }
    std::string CodeFile() { return brntest::readBytes(dir / "SavegameCodes/bookmark04.dat.code"); }
    brntest::TempDir dir{"brn_savecodes"};
    wxFileName savegame{wxString(dir / "Savegames/bookmark04.dat")};
};

TEST_F(SavegameAuthTest, APreparedCodeStandsBesideTheOldOneUntilTheSaveIsSigned) {
    const std::string s0 = "state 0", s1 = "state 1";
    ASSERT_TRUE(TSavegameAuth::Sign(savegame, s0.data(), s0.size()));
    EXPECT_TRUE(Authentic(s0));
    EXPECT_FALSE(Authentic(s1));
    // One code recorded: it is the file's, kept without reading the file.
    bool asked = false;
    ASSERT_TRUE(Prepare(s1, nullptr, &asked));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(Authentic(s0));
    EXPECT_TRUE(Authentic(s1));
    ASSERT_TRUE(TSavegameAuth::Sign(savegame, s1.data(), s1.size()));
    EXPECT_FALSE(Authentic(s0));
    EXPECT_TRUE(Authentic(s1));
    EXPECT_EQ(CodeFile().size(), 41u) << "one code a line";
}

TEST_F(SavegameAuthTest, SavesCutShortKeepOnlyTheCodeOfWhatTheFileHolds) {
    const std::string s0 = "state 0", s1 = "state 1", s2 = "state 2", s3 = "state 3";
    ASSERT_TRUE(TSavegameAuth::Sign(savegame, s0.data(), s0.size()));
    // Killed after its code, before the rename: the file still holds s0.
    ASSERT_TRUE(Prepare(s1, nullptr));
    // The next save asks what the file holds and keeps that code alone.
    bool asked = false;
    ASSERT_TRUE(Prepare(s2, &s0, &asked));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Authentic(s0));
    EXPECT_FALSE(Authentic(s1));
    EXPECT_TRUE(Authentic(s2));
    // Killed after the rename, before the code alone: the file holds s2.
    ASSERT_TRUE(Prepare(s3, &s2));
    EXPECT_FALSE(Authentic(s0));
    EXPECT_TRUE(Authentic(s2));
    EXPECT_TRUE(Authentic(s3));
    // A file that reads as none of the codes (a stranger's, a broken one)
    // keeps no old code.
    const std::string other = "a stranger's state", s4 = "state 4";
    ASSERT_TRUE(Prepare(s4, &other));
    EXPECT_FALSE(Authentic(s2));
    EXPECT_FALSE(Authentic(s3));
    EXPECT_TRUE(Authentic(s4));
    ASSERT_TRUE(Prepare("state 5", nullptr));
    ASSERT_TRUE(Prepare("state 6", nullptr));
    EXPECT_FALSE(Authentic(s4)) << "an unreadable file keeps none either";
    EXPECT_TRUE(Authentic("state 6"));
}

TEST_F(SavegameAuthTest, TheCodeFileReadsOnlyWhatItShouldHold) {
    const std::string s0 = "state 0";
    ASSERT_TRUE(TSavegameAuth::Sign(savegame, s0.data(), s0.size()));
    const std::string line = CodeFile();
    struct Case {
        const char* what;
        std::string text;
        bool authentic;
    } cases[] = {
        {"as written", line, true},
        {"with a carriage return", line.substr(0, 40) + "\r\n", true},
        {"without a line end", line.substr(0, 40), true},
        {"after a line of no code", "zz\n" + line, true},
        {"a code cut short", line.substr(0, 38) + "\n", false},
        {"more lines than a save writes", line + line + line, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        brntest::writeBytes(dir / "SavegameCodes/bookmark04.dat.code", c.text);
        EXPECT_EQ(Authentic(s0), c.authentic);
    }
    // No settings folder: nothing is written here.
    TSavegameAuth::SetFolder(wxString());
    EXPECT_FALSE(Authentic(s0));
    EXPECT_FALSE(Prepare(s0, nullptr));
}

}  // namespace
