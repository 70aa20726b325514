// getObject and getTime.
#include "script/commoncommands.h"

#include <memory>

#include "base/clock.h"
#include "data/schema/objectpath.h"

// Declares what CmdGetObject::Do later reads by position: a required string at index 0 and an
// optional bool at index 1. The AddArg calls must stay in that order, and each AddArgDoc follows
// the argument it describes.
void CmdGetObject_GetSyntax(TArgSyntax& syntax) {
    syntax.AddArg(eArgString, true);
    syntax.AddArgDoc(
        L"path_or_tuple",
        L"Path to a Brennac Object. The path has to start with a table name, then follows the object name in brackets "
        L"('[',']') - only the game table does not have an object name. Optionally a field name (field type must "
        L"either "
        L"be t_link or t_links) can follow after a dot '.'. For t_links fields you must specify an object name in "
        L"brackets ('[',']'). For t_link fields there are no brackets. Alternatively you can also pass in a tuple with "
        L"the table id and the object id, e.g. \"(0,3)\".");
    syntax.AddArg(eArgBool, false);
    syntax.AddArgDoc(L"logWarning",
                     L"If true (default) a warning will be printed to the log file if the object could not be found.");
    syntax.AddReturnDoc(L"brennacObject", L"The found brennac object or an empty object if no object was found.");
    syntax.AddExampleDoc(L"Access object by scanning whole object table (object name must be unique for whole table)",
                         L"getObject(\"Conditions[door_open?]\") -- get condition with name 'door open?'");
    syntax.AddExampleDoc(L"Specific object access",
                         L"getObject(\"Scenes[office].SceneConditions[door_open?]\") -- get condition 'door open?' "
                         L"linked to scene 'office'");
    syntax.DumpWiki(wxString(L"getObject"), wxString(L"BrnObjectCmds"));
}

// Copies the arguments into the fields and leaves the search to Redo, which needs only those
// fields and can therefore run again without the parser.
bool CmdGetObject::Do() {
    const TArgument* arg = nullptr;
    if (parser.GetArgument(0, &arg))
        objectText = arg->GetString();
    // The default has to be set before the optional argument is read, because the field starts as
    // false. A call with one argument thus asks for the warning, and a second argument of false
    // turns it off.
    logWarning = true;
    if (parser.GetArgument(1, &arg))
        logWarning = arg->GetBool();
    return Redo();
}

bool CmdGetObject::Redo() {
    TBrnObjRef handle;
    // The outcome of the search is not tested here: the handle is passed on as it is and the
    // command still returns true, so a missing object does not count as a failed command.
    FindObjectByNameOrId(objectText, handle, logWarning);
    Result.Set(handle);
    Result.ToLua();
    return true;
}

void CmdGetTime_GetSyntax(TArgSyntax& syntax) {
    syntax.AddBriefDoc(
        L"Returns the number of milli seconds since the command was called the first time (or the timer was reset). "
        L"Use this command for relative time measurements. E.g. call this command twice at different locations and "
        L"calculate the time differential to see the time passed. ");
    syntax.AddFlag(wxString(L"r"), wxString(L"reset"), eArgBool, false);
    syntax.AddFlagDoc(
        wxString(L"reset"),
        L"If true the timer will be reset and the next call(s) will return the time passed since this call.", L"", L"");
    syntax.AddReturnDoc(L"time", L"Milli seconds");
    syntax.AddExampleDoc(L"", L"function checkTime()\n"
                              L"  if getTime() > 3000 then\n"
                              L"    -- three seconds have passed: start measuring again\n"
                              L"    getTime({flags=1, reset=true})\n"
                              L"  end\n"
                              L"end\n"
                              L"-- best called from a mainLoop event handler");
    syntax.DumpWiki(wxString(L"getTime"), wxString(L"BrnObjectCmds"));
}

bool CmdGetTime::Do() {
    const TArgument* arg = nullptr;
    // A missing flag and an explicit reset=false both give false. The && also keeps arg from being
    // read while it may still be null.
    reset = parser.GetFlagArgument(wxString(L"reset"), &arg) && arg->GetBool();
    return Redo();
}

bool CmdGetTime::Redo() {
    // One stopwatch for the process, from the first call on.
    static std::unique_ptr<TTimer> timer;
    if (!timer)
        timer = std::make_unique<TTimer>();
    // Read before the reset, so a call that resets still returns the time measured up to that
    // moment. The narrowing further down turns 2147483648 into -2147483648.
    const int64_t elapsed = timer->GetTime();
    if (reset)
        timer->SetTime();
    // 32 bits: wraps after about 24.8 days without a reset.
    Result.Set(static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(elapsed))));
    Result.ToLua();
    return true;
}

// The name given here matches the one under which the function is registered below.
int lua_CmdGetObject(lua_State* state) { return CommandEntryPoint<CmdGetObject>(state, "getObject"); }
int lua_CmdGetTime(lua_State* state) { return CommandEntryPoint<CmdGetTime>(state, "getTime"); }

bool Register_CmdGetObject() { return RegisterCommandClass("getObject", lua_CmdGetObject, CmdGetObject_GetSyntax); }
bool Register_CmdGetTime() { return RegisterCommandClass("getTime", lua_CmdGetTime, CmdGetTime_GetSyntax); }

// Makes both commands known by name, each with its entry point and its syntax function; the
// results of the registrations are dropped.
void InitCommonCommands() {
    Register_CmdGetObject();
    Register_CmdGetTime();
}
