/*
 * Copies the Lua stack at the moment of an error into Exceptions: the message, then for each level
 * the source, line, name, upvalues and locals. RecordLuaException does the walk and entry turns
 * each value into text at once, so a record needs no Lua state later. ExceptionsProvider lists the
 * messages and passes a chosen row to its handlers.
 */
#include "player/devtools/scriptErrors.h"

#include <lua.hpp>

#include "player/devtools/debuggerLua.h"

std::vector<ExceptionRecord> Exceptions;
uint64_t ExceptionsDropped = 0;

namespace {

std::string entry(const char* name, lua_State* state) {
    std::string text = SerizalizeTypeUTF8(state, true);
    if (text.size() > kExceptionMaxValueText) {
        size_t cut = kExceptionMaxValueText;
        // Never in the middle of a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
        text += "...";
    }
    return std::string(name) + " " + text;
}

}  // namespace

void RecordLuaException(lua_State* state) {
    if (!state)
        return;
    // Checked before the new record is added, so the list holds at most 1001; the oldest go first
    // and are counted.
    while (Exceptions.size() > 1000) {
        Exceptions.erase(Exceptions.begin());
        ++ExceptionsDropped;
    }
    Exceptions.emplace_back();
    ExceptionRecord& record = Exceptions.back();
    const int top = lua_gettop(state);
    if (top > 0)
        if (const char* message = lua_tolstring(state, -1, nullptr))
            record.message = message;
    lua_Debug ar;
    for (int level = 0; level < static_cast<int>(kExceptionMaxLevels) && lua_getstack(state, level, &ar); ++level) {
        if (!lua_checkstack(state, 8))
            break;
        record.calls.emplace_back();
        ExceptionRecord::Call& call = record.calls.back();
        lua_getinfo(state, "lnSf", &ar);
        call.source.assign(ar.source ? ar.source : "", ar.source ? ar.srclen : 0);
        call.line = ar.currentline;
        if (ar.name)
            call.name = ar.name;
        for (int i = 1;; ++i) {
            // The function pushed by "f" is at -1 here, and popping each value brings it back
            // there for the next upvalue.
            const char* name = lua_getupvalue(state, -1, i);
            if (!name)
                break;
            call.upvalues.push_back(entry(name, state));
            lua_pop(state, 1);
        }
        for (int i = 1;; ++i) {
            const char* name = lua_getlocal(state, &ar, i);
            if (!name)
                break;
            call.locals.push_back(entry(name, state));
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    // Leaves the caller's stack at the height it was found, also after an early break.
    lua_settop(state, top);
    if (currentCaller && *currentCaller)
        record.caller = currentCaller;
}

const char* ExceptionsProvider::GetItemAt(size_t row) {
    return row < Exceptions.size() ? Exceptions[row].message.c_str() : "";
}

void ExceptionsProvider::SelectionChanged(const std::vector<size_t>& selection) {
    if (selection.empty() || selection[0] == static_cast<size_t>(-1))
        return;
    for (const std::function<void(int)>& handler : selectionHandlers)
        handler(static_cast<int>(selection[0]));
}
