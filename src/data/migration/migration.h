// Bringing game data of an older data version forward to the current one:
// the chain of version steps, each for the versions up to its threshold and
// run in ascending order of thresholds, and the corrections that every load
// applies whatever the version.
#pragma once

#include "data/schema/tabletypes.h"  // kBrnOldestDataVersion, kBrnCurrentDataVersion

class TBrennacGame;

// One version step: runs when the loaded version lies in [lowest, threshold].
// run gets the loaded version (a few steps depend on it).
struct TMigrationStep {
    int threshold;
    int lowest;
    void (*run)(TBrennacGame& game, int version);
};

// Migrates the game database in place from version to the current data
// version. skipChecks is set for data loaded whole (editing tools): the
// animation mirrors, the pause minimums and the first-character check are
// left alone then. False for data older than kBrnOldestDataVersion (nothing
// changed) and for a game with scenes but no first character.
bool brnMigrateGameData(TBrennacGame& game, int version, bool skipChecks);
