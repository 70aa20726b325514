// The action-part commands that wait, run Lua and typed-script code, call
// other actions, begin and end cutscenes and handle savegames.
#pragma once

// Enters their cases into the interpreter's dispatch table.
void InstallFlowCommands();
