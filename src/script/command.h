// Script commands: the command base class, the registry of command syntaxes,
// the Lua entry point every command class is called through, running
// commands given as Lua text, and the undo/redo queue.
#pragma once

#include <algorithm>
#include <string>

#include "base/hashmap.h"
#include "base/wxstring.h"
#include "script/argparser.h"
#include "script/argsyntax.h"
#include "script/argument.h"

struct lua_State;
class TBrennacGame;

class TCommand {
public:
    enum GroupMarkerType : int { eNoGroup = 0, eOpensGroup = 1, eClosesGroup = 2 };

    TCommand() = default;
    virtual ~TCommand() = default;
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    virtual bool CanUndo() const { return false; }
    virtual bool Do() = 0;
    virtual bool Redo() = 0;
    virtual bool Undo() { return false; }
    virtual void CleanUp() {}

    // The result of the command that ran last (none when it gave none).
    static TArgument Result;

    TArgParser parser;
    wxString text;
    wxString description;
    wxString extra;
    GroupMarkerType marker = eNoGroup;
};

// A growable array of commands that does not own them.
using TCommandPtrArray = TBrnArray<TCommand*>;

class TCommandQueue {
public:
    TCommandQueue() = default;
    ~TCommandQueue() { Clear(); }
    TCommandQueue(const TCommandQueue&) = delete;
    TCommandQueue& operator=(const TCommandQueue&) = delete;

    void AddCommand(TCommand* command);
    bool DeleteCommand(unsigned long index);
    void DeleteUndone();
    bool Undo();
    bool Redo();
    void Clear();
    TCommand* GetFirstCmdOfGroup() const;
    wxString GetAsString(unsigned long index) const;

    int current = -1;
    TCommandPtrArray commands;  // owned
};

// The registry: command Lua name (UTF-8) to its syntax, which it owns.
extern StringHashMap<std::string, TArgSyntax*> RegisteredCommands;
extern TCommandQueue* CommandQueue;
extern TBrennacGame* Game;
extern void (*CommandCallback)();

void InitCommands(TBrennacGame* game, const wxString& settingsDir, wxString resourcesDir, wxString logDir);
void CloseCommands();
void UnregisterCommands();
bool RegisterCommand(const wxString& name, TArgSyntax* syntax);
bool ExecuteCommand(const wxString& text, const TArgument** result, TCommand::GroupMarkerType marker,
                    const wxString& description);
void CloseOpenedCmdGroup();

// The registration every command class shares: sets the global name to entry
// and registers the syntax that fill builds. A refused syntax is deleted.
bool RegisterCommandClass(const char* name, int (*entry)(lua_State*), void (*fill)(TArgSyntax&));

// The body of every command's entry point. Runs the command made by make on
// the calling state: parses its arguments from that state, runs Do, pushes
// the result there and queues or deletes the command. Returns the number of
// results, or -1 with the Lua error to raise in error (raised by the caller,
// once nothing it holds needs releasing).
int RunCommandCall(lua_State* state, const char* name, TCommand* (*make)(), std::string& error);

// Raises message as a Lua error on state; does not return.
int RaiseCommandError(lua_State* state, const char* message);

// The entry point of command class C under its Lua name.
template <class C>
int CommandEntryPoint(lua_State* state, const char* name) {
    char message[512];
    {
        std::string error;
        const int results = RunCommandCall(
            state, name, [] { return static_cast<TCommand*>(new C); }, error);
        if (results >= 0)
            return results;
        error.copy(message, sizeof message - 1);
        message[std::min(error.size(), sizeof message - 1)] = '\0';
    }
    return RaiseCommandError(state, message);
}
