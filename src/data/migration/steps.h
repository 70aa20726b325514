// The version steps that exist, in the order they run: those up to 172 run
// before the every-load corrections, those from 179 after them.
#pragma once

#include <vector>

#include "data/migration/migration.h"

// Every step whose threshold is at least this version is built; data of an
// older version cannot be brought forward yet.
constexpr int kBrnMigrationStepsFrom = 207;

const std::vector<TMigrationStep>& brnEarlyMigrationSteps();
const std::vector<TMigrationStep>& brnLateMigrationSteps();
