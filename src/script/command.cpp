// The command framework: registry, entry points, text execution and the
// undo/redo queue.
#include "script/command.h"

#include <lua.hpp>

#include "base/wxlog.h"
#include "data/schema/objectpath.h"
#include "script/brnLua.h"

TArgument TCommand::Result;
StringHashMap<std::string, TArgSyntax*> RegisteredCommands(128);
// Null before InitCommands and again after CloseCommands. While it is null, RunCommandCall deletes
// every command after it has run, so nothing can be undone.
TCommandQueue* CommandQueue = nullptr;
TBrennacGame* Game = nullptr;
// Optional hook, called at the end of ExecuteCommand even when the text failed, and after an Undo
// or Redo that found something to do.
void (*CommandCallback)() = nullptr;

namespace {

// Points the engine's state at the thread that called a command, so that the
// arguments are read from and the result pushed onto that thread's stack.
class CallingThread {
public:
    // Each instance keeps the state it replaced, so nested command calls put L back in reverse
    // order.
    explicit CallingThread(lua_State* state) : m_saved(L) { L = state; }
    ~CallingThread() { L = m_saved; }
    CallingThread(const CallingThread&) = delete;
    CallingThread& operator=(const CallingThread&) = delete;

private:
    lua_State* m_saved;
};

void deleteCommand(TCommand* command) {
    // CleanUp is virtual and has to run while the derived object is still whole; from the base
    // destructor the override would no longer be reached.
    command->CleanUp();
    delete command;
}

}  // namespace

void InitCommands(TBrennacGame* game, const wxString& settingsDir, wxString resourcesDir, wxString logDir) {
    Game = game;
    InitLua(game, settingsDir, resourcesDir, logDir);
    InitObjectAccess(game);
    CommandQueue = new TCommandQueue;
}

// Commands and syntaxes are released while the Lua state still exists; CloseLua comes last.
void CloseCommands() {
    TCommand::Result.Clear();
    if (CommandQueue) {
        CommandQueue->Clear();
        delete CommandQueue;
        CommandQueue = nullptr;
    }
    UnregisterCommands();
    CloseLua();
}

void UnregisterCommands() {
    // The map holds plain pointers, so the syntaxes are deleted before the entries are dropped.
    for (auto& entry : RegisteredCommands)
        delete entry.second;
    RegisteredCommands.clear();
}

// Takes ownership of syntax only when it returns true. After a null or duplicate name the caller
// still owns what it passed, and the first registration stays in force.
bool RegisterCommand(const wxString& name, TArgSyntax* syntax) {
    if (!syntax)
        return false;
    const std::string key = name.mb_str();
    if (RegisteredCommands.find(key) != RegisteredCommands.end()) {
        BRN_LOG(wxLOG_Error, L"Command \"%s\" already defined.", name);
        return false;
    }
    RegisteredCommands.put(key, syntax);
    return true;
}

bool RegisterCommandClass(const char* name, int (*entry)(lua_State*), void (*fill)(TArgSyntax&)) {
    // Without a Lua state the global is skipped, but the syntax is still registered.
    if (L) {
        lua_pushcfunction(L, entry);
        lua_setglobal(L, name);
    }
    auto* syntax = new TArgSyntax;
    fill(*syntax);
    if (RegisterCommand(wxString(name), syntax))
        return true;
    delete syntax;
    return false;
}

int RaiseCommandError(lua_State* state, const char* message) {
    // Lua copies the string, so message may live in a stack buffer that the jump out of lua_error
    // abandons.
    lua_pushstring(state, message);
    return lua_error(state);
}

int RunCommandCall(lua_State* state, const char* name, TCommand* (*make)(), std::string& error) {
    TCommand* command = make();
    TArgSyntax* syntax = nullptr;
    // An unregistered name is only logged: the script carries on and gets no result, whereas the
    // -1 paths below stop it with an error.
    if (!RegisteredCommands.get(name, &syntax) || !syntax) {
        delete command;
        BRN_LOG(wxLOG_Error, L"No syntax defined for command %s", name);
        return 0;
    }
    TCommand::Result.Clear();
    bool hasResult = false;
    {
        // L is put back at the end of this block, on the early returns too. Queuing comes after
        // it, so undone commands that AddCommand deletes are cleaned up with the previous L.
        CallingThread thread(state);
        if (!command->parser.ParseArguments(*syntax)) {
            delete command;
            error = TakeArgumentTypeError();
            if (error.empty())
                error = std::string("Invalid syntax for command ") + name;
            return -1;
        }
        if (!command->Do()) {
            delete command;
            error = std::string("Failed to execute command ") + name;
            return -1;
        }
        hasResult = TCommand::Result.GetType() != eArgNone;
    }
    // The queue takes ownership of an undoable command; any other is deleted here, its result
    // being held in the static Result.
    if (CommandQueue && command->CanUndo())
        CommandQueue->AddCommand(command);
    else
        delete command;
    return hasResult ? 1 : 0;
}

bool ExecuteCommand(const wxString& text, const TArgument** result, TCommand::GroupMarkerType marker,
                    const wxString& description) {
    bool ok = false;
    if (L) {
        // Compared after the run to see whether the text queued anything: with current at 2, one
        // undoable command makes it 3. With no queue the value is not used.
        const int before = CommandQueue ? CommandQueue->current : -1;
        const int top = lua_gettop(L);
        const std::string chunk = text.mb_str();
        // A load failure skips the call, and either failure leaves its message on top of the
        // stack.
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            BRN_LOG(wxLOG_Error, L"%s", lua_tostring(L, -1));  // null gives empty text
            BRN_LOG(wxLOG_Error, L"Command string: %s", text);
        } else {
            // The caller gets a pointer to the shared Result, not a copy; the next command to run
            // overwrites it.
            if (result)
                *result = &TCommand::Result;
            // Only the last command queued by the text is labelled, even if the text ran several.
            if (CommandQueue && CommandQueue->current > before) {
                TCommand* last = CommandQueue->commands.Item(CommandQueue->commands.GetCount() - 1);
                last->marker = marker;
                last->text = text;
                last->description = description;
            }
            ok = true;
        }
        // The chunk's results are not used.
        lua_settop(L, top);
    }
    if (CommandCallback)
        CommandCallback();
    return ok;
}

// Ends the group at the current command. With markers opens, none, none and current at 2, the
// search finds the opener at 0 and command 2 becomes the closer. Without an opener nothing
// changes.
void CloseOpenedCmdGroup() {
    if (!CommandQueue || CommandQueue->current < 0)
        return;
    TCommandPtrArray& commands = CommandQueue->commands;
    TCommand* current = commands.Item(CommandQueue->current);
    if (current->marker == TCommand::eOpensGroup) {
        current->marker = TCommand::eNoGroup;  // a group of one is none
        return;
    }
    for (int i = CommandQueue->current - 1; i >= 0; --i) {
        if (commands.Item(i)->marker == TCommand::eOpensGroup) {
            current->marker = TCommand::eClosesGroup;
            return;
        }
    }
}

void TCommandQueue::AddCommand(TCommand* command) {
    // Undone commands go first, so that the new one lands right after current. With five commands
    // and current at 2, commands 4 and 3 are deleted, the new one gets index 3 and current becomes
    // 3.
    DeleteUndone();
    commands.Add(command);
    ++current;
}

void TCommandQueue::DeleteUndone() {
    while (current + 1 < commands.GetCount()) {
        const int last = commands.GetCount() - 1;
        deleteCommand(commands.Item(last));
        commands.RemoveAt(last);
    }
}

bool TCommandQueue::DeleteCommand(unsigned long index) {
    if (index >= static_cast<unsigned long>(commands.GetCount()))
        return false;
    deleteCommand(commands.Item(static_cast<int>(index)));
    commands.RemoveAt(static_cast<int>(index));
    // Keeps current on the same command when an earlier one goes: deleting index 1 moves current
    // from 3 to 2. Deleting the current command itself selects the one before it.
    if (current >= static_cast<long>(index))
        --current;
    return true;
}

bool TCommandQueue::Undo() {
    if (current < 0) {
        BRN_LOG(wxLOG_Info, L"No command to undo in queue.");
        return false;
    }
    bool result = true;
    if (commands.Item(current)->marker == TCommand::eClosesGroup) {
        // Down to the command that opened the group, or the queue's start.
        while (current >= 0) {
            TCommand* command = commands.Item(current);
            // Undo stands before the && so that the remaining commands of the group are still
            // undone after one fails; the failure only shows in the result.
            result = command->Undo() && result;
            --current;
            if (command->marker == TCommand::eOpensGroup)
                break;
        }
    } else {
        // The position moves before the call and stays moved even if Undo fails.
        --current;
        result = commands.Item(current + 1)->Undo();
    }
    if (CommandCallback)
        CommandCallback();
    return result;
}

bool TCommandQueue::Redo() {
    if (current + 1 >= commands.GetCount()) {
        BRN_LOG(wxLOG_Info, L"No command to redo in queue.");
        return false;
    }
    bool result = true;
    // Mirror of Undo: an opener at current + 1 replays the whole group, so one Undo and one Redo
    // cover the same commands.
    if (commands.Item(current + 1)->marker == TCommand::eOpensGroup) {
        // Up to the command that closes the group, or the queue's end.
        while (current + 1 < commands.GetCount()) {
            TCommand* command = commands.Item(current + 1);
            result = command->Redo() && result;
            ++current;
            if (command->marker == TCommand::eClosesGroup)
                break;
        }
    } else {
        ++current;
        result = commands.Item(current)->Redo();
    }
    if (CommandCallback)
        CommandCallback();
    return result;
}

void TCommandQueue::Clear() {
    // The array does not own its commands, so they are deleted here, newest first, before it is
    // emptied.
    for (int i = commands.GetCount() - 1; i >= 0; --i)
        deleteCommand(commands.Item(i));
    commands.Clear();
    current = -1;
}

// Finds the opener of a group that is still open: the newest marked command decides. Markers
// opens, none, none give command 0; opens, none, closes give null.
TCommand* TCommandQueue::GetFirstCmdOfGroup() const {
    for (int i = commands.GetCount() - 1; i >= 0; --i) {
        TCommand* command = commands.Item(i);
        if (command->marker == TCommand::eNoGroup)
            continue;
        return command->marker == TCommand::eOpensGroup ? command : nullptr;
    }
    return nullptr;
}

wxString TCommandQueue::GetAsString(unsigned long index) const {
    if (index >= static_cast<unsigned long>(commands.GetCount())) {
        BRN_LOG(wxLOG_Warning, L"Command-queue index out of bounds");
        return wxString(L"NA");
    }
    return commands.Item(static_cast<int>(index))->text;
}
