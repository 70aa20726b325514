// A database whose schema is that of an old data version, and running one
// migration step on it: what the step tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/migration/migrationutil.h"
#include "data/migration/steps.h"
#include "data/schema/brennacgame.h"

class MigrationFixture : public ::testing::Test {
protected:
    // Schema of the loaded version: retired fields are readable, and the game
    // object gets room for them as a loader gives it.
    void Version(int version) {
        // The old blocks go while their layout is still known.
        db.RemoveTempData();
        db.InitWithVersion(version);
        db.CreateTempData();
    }
    TBrnObjRef Make(int table, TBrnObjRef parent = TBrnObjRef(), const char* field = nullptr) {
        if (parent.IsEmpty())
            parent = db.GetGame();
        return db.CreateObject(table, parent, field ? brnField(field) : -1, false);
    }
    // Runs the step of the threshold for data of the loaded version.
    void Step(int threshold, int version) {
        int found = 0;
        for (const auto* steps : {&brnEarlyMigrationSteps(), &brnLateMigrationSteps()})
            for (const TMigrationStep& step : *steps)
                if (step.threshold == threshold && version >= step.lowest && version <= step.threshold) {
                    step.run(db, version);
                    ++found;
                }
        ASSERT_EQ(found, 1) << "no step " << threshold << " for version " << version;
    }
    void Step(int threshold) { Step(threshold, threshold); }
    static int F(const char* name) { return brnField(name); }
    TBrnObjRef Game() { return db.GetGame(); }

    TBrennacGame db;
};
