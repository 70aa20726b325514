// Script functions over texts, cut-scene movies and scrolling.
#pragma once

// Adds them to the "system" and "graphics" tables of the running Lua state.
void InitViewLua();
