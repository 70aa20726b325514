// The "system" table's functions of the running actions.
#pragma once

// Registers system.registerActionPartHook. Needs the Lua state.
void InitActionLua();
