// Project texts of a given data version loaded the way a game loads them:
// read, then brought forward to the current version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/migration/migrationutil.h"
#include "data/schema/brennacgame.h"
#include "files/brennacLoad.h"
#include "files/composedfileManager.h"
#include "testutil/capturedlog.h"

namespace {

wxFileName fixture(const char* name) {
    const char* root = std::getenv("BRN_TEST_SOURCE_DIR");
    return wxFileName(wxString((std::string(root ? root : ".") + "/tests/fixtures/migration/" + name).c_str()));
}

class MigrationFixture : public ::testing::Test {
protected:
    void SetUp() override { TComposedFileManager::CleanUp(); }
    TBrnObjRef Named(const wchar_t* name, int table) {
        TBrnObjRef found;
        EXPECT_TRUE(db.GetObjectByName(wxString(name), table, found)) << table;
        return found;
    }
    TBrennacGame db;
};

TEST_F(MigrationFixture, CurrentDataGetsTheEveryLoadCorrections) {
    ASSERT_TRUE(brnLoadGameData(db, fixture("current.xml"), wxString(), eLoadingWhole, false, nullptr, nullptr));
    const TBrnObjRef lamp = Named(L"Lamp", eObjects), chair = Named(L"Chair", eObjects);
    EXPECT_EQ(lamp.GetPoint(brnField("ObjectPosition")), wxPoint(40, 50));
    EXPECT_EQ(lamp.GetInt(brnField("ObjectValueOperator")), 0);
    EXPECT_EQ(chair.GetPoint(brnField("ObjectPosition")), wxPoint(7, 8));
    EXPECT_EQ(chair.GetInt(brnField("ObjectValueOperator")), 3);
    EXPECT_EQ(db.GetGame().GetInt(brnField("GameHorizontalScrollDistance")), 213);
    EXPECT_EQ(db.GetGame().GetInt(brnField("GameVerticalScrollDistance")), 45);
    TBList buses;
    db.GetGame().GetLinks(brnField("GameAudioMixLinks"), eOrderStored, buses);
    std::vector<std::string> names;
    for (TBrennacObject* bus : buses)
        names.push_back(TBrnObjRef(bus).GetName().mb_str());
    EXPECT_EQ(names, (std::vector<std::string>{"eSoundVolume", "eMusicVolume", "eSpeechVolume", "eMovieVolume"}));
    EXPECT_EQ(db.GetSchemaVersion(), kBrnCurrentDataVersion);
}

// An old game and the same game as version 207 holds it load into the same
// database: every version step left what the current version stores.
TEST_F(MigrationFixture, OldGamesLoadLikeTheirCurrentCounterparts) {
    struct Case {
        const char* old;
        const char* current;
    } cases[] = {{"version99.xml", "version207from99.xml"}, {"version150.xml", "version207from150.xml"}};
    // Whole, as editing tools load, and in the player's two passes (which
    // also resolve mirrors and raise short pauses, the same on both sides).
    auto load = [](TBrennacGame& db, const char* name, bool whole) {
        if (whole)
            return brnLoadGameData(db, fixture(name), wxString(), eLoadingWhole, false, nullptr, nullptr);
        return brnLoadProject(db, fixture(name), wxString(), eSaveGameNo, eLoadingPreload, nullptr, nullptr, nullptr) &&
               brnLoadGameData(db, fixture(name), wxString(), eLoadingContinue, false, nullptr, nullptr);
    };
    for (const Case& c : cases)
        for (bool whole : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.old << (whole ? " whole" : " in two passes"));
            TComposedFileManager::CleanUp();
            TBrennacGame migrated, current;
            CapturedLog log;
            ASSERT_TRUE(load(migrated, c.old, whole));
            // Nothing the steps read is missing from the old schema.
            EXPECT_EQ(log.Text().find("Tried to access invalid field"), std::string::npos) << log.Text();
            ASSERT_TRUE(load(current, c.current, whole));
            EXPECT_EQ(migrated.GetSchemaVersion(), kBrnCurrentDataVersion);
            const std::string a = brnSaveProjectToString(migrated).mb_str(),
                              b = brnSaveProjectToString(current).mb_str();
            ASSERT_FALSE(a.empty());
            EXPECT_EQ(a, b);
        }
}

TEST_F(MigrationFixture, DataOlderThan99FailsTheLoad) {
    CapturedLog log;
    EXPECT_FALSE(brnLoadGameData(db, fixture("old98.xml"), wxString(), eLoadingWhole, false, nullptr, nullptr));
    EXPECT_NE(log.Text().find("only games in Version >= 99 are supported"), std::string::npos) << log.Text();
    EXPECT_EQ(db.GetListSize(eAudioBusses), 0);
}

}  // namespace
