// Conditions whose text is Lua are decided by the Lua state, and the
// elements they guard are told of them in every frame: the player installs
// these hooks of the data layer at start-up.
#pragma once

void InstallConditionHooks();
