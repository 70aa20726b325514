// The libraries the player opens on the Lua state after the command
// framework: the text entries of "graphics", "utf8", "curl", "rex_pcre"
// (PCRE2, also under "rex_pcre2"), "lfs", the "system" table's prefixText,
// and the commands registerEventHandler and registerHookFunction as far as
// texts use them.
#pragma once

#include "base/wxstring.h"

struct lua_State;

// What scripts registered for texts; the text layer reads it.
struct TTextScriptNames {
    wxString prefixText;   // put in front of every displayed text
    wxString textStarted;  // event handlers
    wxString textStopped;
    wxString setTextPosition;  // hook functions
    wxString textRender;
    wxString textText;
    wxString actionText;               // replaces the object manager's action text
    wxString characterAnimationIndex;  // chooses a character's animation for a direction
};
TTextScriptNames& TextScriptNames();

// graphics.drawTextObject: the text layer installs its drawing (the call's
// Lua arguments are its to read). Without one the call draws nothing.
using TDrawTextObject = int (*)(lua_State* state);
TDrawTextObject SetDrawTextObject(TDrawTextObject draw);

// A bool key of the "system" table backed by a flag of the engine (the
// player's pause switches); reading and assigning it go to the flag.
void RegisterSystemFlag(const char* key, bool* flag);
// A read-only number key of the "system" table (the player's memory and
// frame figures); assigning it is refused like an unknown key.
void RegisterSystemNumber(const char* key, double (*read)());

// A key of the "graphics" or "system" table that the player serves: read
// gets (table, key) and pushes one value; write gets (table, key, value).
// A null write refuses assignments like an unknown key.
typedef int (*lua_CFunction)(lua_State* L);
void RegisterScriptProperty(const char* table, const char* key, lua_CFunction read, lua_CFunction write);

// Opens the libraries on L, in this order: graphics, utf8, curl, rex_pcre,
// lfs; then the system table and the two commands. Needs InitCommands (or
// InitLua) first. Clears the text names of an earlier state.
void InitPlayerCommands();
