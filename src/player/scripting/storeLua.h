// The scripts' reach into the store-platform integrations: the "steam",
// "galaxy" and "eos" tables.
#pragma once

// Adds the three tables to the running Lua state. Every function answers
// through game control's store holder; without it, or while the integration
// is inactive, a read gives -1 (stats) or false and a write false.
void InitStoreLua();
