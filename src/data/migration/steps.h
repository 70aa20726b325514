// The version steps, in the order they run: those up to 172 run before the
// every-load corrections, those from 179 after them. Each group of
// thresholds lives in its own source.
#pragma once

#include <span>
#include <vector>

#include "data/migration/migration.h"

const std::vector<TMigrationStep>& brnEarlyMigrationSteps();
const std::vector<TMigrationStep>& brnLateMigrationSteps();

// The groups, each in ascending order of thresholds.
std::span<const TMigrationStep> brnMigrationSteps99To109();
std::span<const TMigrationStep> brnMigrationSteps110To113();
std::span<const TMigrationStep> brnMigrationSteps114To172();
std::span<const TMigrationStep> brnMigrationSteps179To206();
