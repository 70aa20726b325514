// The two commands of the scripting core itself: getObject and getTime.
#pragma once

#include "script/command.h"

// Do fills the fields from the call's arguments, and Redo works from the fields alone.
class CmdGetObject : public TCommand {
public:
    bool Do() override;
    bool Redo() override;

    wxString objectText;
    // False only until Do runs, which makes true the default for scripts.
    bool logWarning = false;
};

class CmdGetTime : public TCommand {
public:
    bool Do() override;
    bool Redo() override;

    // Assigned anew by each Do, so a reset does not carry over to the next call.
    bool reset = false;
};

void CmdGetObject_GetSyntax(TArgSyntax& syntax);
void CmdGetTime_GetSyntax(TArgSyntax& syntax);
int lua_CmdGetObject(lua_State* state);
int lua_CmdGetTime(lua_State* state);
bool Register_CmdGetObject();
bool Register_CmdGetTime();
void InitCommonCommands();
