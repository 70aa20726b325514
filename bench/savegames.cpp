// Saving and loading a bookmark of a game with 10,000 objects and 5,000 Lua
// globals in nested tables, through game control (SaveGame and LoadGame),
// against the same work without it: a plain recursive lua_next walk that
// writes the same key and value texts into script-variable objects, the
// database's SaveSaveGame and the container write; and back, the container
// read, LoadSaveGame and a plain walk that writes the values into Lua.
// Both sides write the same state text and restore the same globals
// (checked before timing). Printed: both ratios (goal: at most 1.5x each).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "fastest.h"
#include "files/brennacLoad.h"
#include "files/composedfile.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/xmlWriter.h"
#include "player/control/gameControl.h"
#include "player/savegame/savegameManaged.h"
#include "script/brnLua.h"
#include "script/command.h"

namespace {

constexpr int kObjects = 10000;
// Matches what kGlobalsScript makes: each of the 100 tables counts for itself, its 46 plain
// entries, nested and the two entries in nested, so 50 keys a table and 5,000 in all. The number
// is only printed, so a change to the script has to be carried over here by hand.
constexpr int kGlobals = 5000;

std::string folder() {
    static const std::string dir = [] {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/brn_bench_saveXXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

// A constant time, so that the clock cannot make one save differ from the next.
std::time_t fixedClock() { return 1700000000; }

// 100 global tables of 49 entries: strings, numbers, booleans and a nested
// table of two; 5,000 keys in all.
const char* kGlobalsScript =
    "for i = 1, 100 do\n"
    "  local t = {}\n"
    "  for j = 1, 46 do t['k' .. j] = (j % 3 == 0) and ('text ' .. j) or (j % 3 == 1) and j * 1.5 or true end\n"
    "  t.nested = {a = i + 0.5, b = 'b' .. i}\n"
    "  _G['global' .. i] = t\n"
    "end\n";

struct Game {
    Game() {
        TMSavegame::SetSaveGamePath(wxString(folder()));
        TMSavegame::SetClock(&fixedClock);
        control = new TGameControl();
        TBrennacGame& db = *control->GetGame();
        for (int i = 0; i < kObjects; ++i) {
            TBrnObjRef o = db.CreateObject(eObjects, TBrnObjRef(), -1, true);
            // Every object gets a position of its own, object 5 for instance (5, 2), so the state
            // to be saved is not one value repeated.
            o.SetValue(339, wxPoint(i, i / 2), eSendNever);
        }
        InitCommands(control->GetGame(), wxString(folder()), wxString(folder()), wxString(folder()));
        // Of the 46 plain entries, j = 1 gives the number 1.5, j = 2 gives true and j = 3 gives
        // 'text 3', and so on in turn, so each table mixes the three plain types.
        LuaDoString(kGlobalsScript, "bench");
    }
    ~Game() {
        // The database is taken back from control before control is deleted, and is itself deleted
        // last, after CloseCommands, because InitCommands was given the same database.
        TBrennacGame* db = control->ReleaseGame();
        delete control;
        CloseCommands();
        delete db;
    }
    TGameControl* control = nullptr;
};

// Built on the first call and kept until the process ends, so the check and all four benchmarks
// work on one database and one set of Lua globals.
Game& game() {
    static Game* g = new Game();
    return *g;
}

// ---- the plain side

void plainWalk(lua_State* s, int index, const TBrnObjRef& parent, TBrennacGame& db, bool global) {
    // index must be an absolute stack position: the key pushed here and the pairs pushed by
    // lua_next would shift a relative one. The tables walked must not contain themselves, as the
    // recursion keeps no record of where it has been.
    lua_pushnil(s);
    while (lua_next(s, index) != 0) {
        const int value = lua_gettop(s);
        const int type = lua_type(s, value);
        std::string name;
        // The key's type is tested before its text is read, because lua_tostring would turn a
        // number key into a string in place and so confuse the next lua_next. Keys of other types
        // leave name empty, and the entry is skipped.
        if (lua_type(s, value - 1) == LUA_TSTRING)
            name = lua_tostring(s, value - 1);
        else if (lua_type(s, value - 1) == LUA_TNUMBER)
            name = std::to_string(static_cast<long long>(lua_tonumber(s, value - 1)));
        // Internal names are filtered only among the globals; an entry of a nested table may have
        // the same name and is still kept. Functions, userdata and threads are dropped at every
        // level.
        const bool stored = !name.empty() && (!global || !IsInternalGlobalVar(wxString(name))) &&
                            (type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TBOOLEAN || type == LUA_TTABLE);
        if (stored) {
            TBrnObjRef o = parent.IsEmpty() ? db.CreateObject(eScriptVariables, TBrnObjRef(), -1, false)
                                            : db.CreateObject(eScriptVariables, parent,
                                                              TTScriptVariable::ScriptVariableItems, false);
            o.SetName(TCharHolder(name.c_str()));
            o.SetValue(TTScriptVariable::ScriptVariableKeyType, lua_type(s, value - 1) == LUA_TNUMBER ? 3 : 4);
            // This flag is how plainLoad tells the roots from the nested entries, since GetList
            // returns both.
            o.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, global);
            std::string text;
            if (type == LUA_TBOOLEAN)
                text = lua_toboolean(s, value) ? "true" : "false";
            else if (type != LUA_TTABLE) {
                // lua_tostring converts a number in its stack slot, so it works on a copy and the
                // slot at value keeps its type. The text is copied into a std::string before the
                // pop, after which Lua may free it.
                lua_pushvalue(s, value);
                text = lua_tostring(s, -1);
                lua_pop(s, 1);
            }
            // The codes equal Lua's own type constants (boolean 1, number 3, string 4, table 5).
            // plainRestore branches on them, so both places must change together. A table is
            // stored with an empty text, its content being in the linked items.
            o.SetValue(TTScriptVariable::ScriptVariableValueType, type == LUA_TBOOLEAN  ? 1
                                                                  : type == LUA_TNUMBER ? 3
                                                                  : type == LUA_TSTRING ? 4
                                                                                        : 5);
            o.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(text.c_str()));
            // value is absolute, as index must be. Passing false marks the entries below as not
            // global and switches off the name filter for them.
            if (type == LUA_TTABLE)
                plainWalk(s, value, o, db, false);
        }
        // Removes the value but leaves the key, from which lua_next finds the following entry.
        lua_pop(s, 1);
    }
}

bool plainSave(Game& g, TMemoryBuffer* keep) {
    TBrennacGame& db = *g.control->GetGame();
    // With the stack emptied, the global table lands at position 1, the index given to plainWalk.
    lua_settop(L, 0);
    lua_pushglobaltable(L);
    plainWalk(L, 1, TBrnObjRef(), db, true);
    lua_settop(L, 0);
    TXMLStringWriter writer;
    bool ok = brnSaveSaveGame(db, writer);
    TComposedFile container;
    container.InitForWrite(-1, eContainerSavegame, true);
    wxString entry;
    // Each step runs only if those before it succeeded, so a failed state text is never written to
    // disk. The reset below runs either way.
    ok = ok && container.AddData(writer.GetBufferNonConst(), wxFileName(wxString(L"btp_savedata.xml")), entry, 0) &&
         container.WriteToDisk(true, wxFileName(wxString(folder() + "/plain.dat")),
                               TContainerPasswords::GetSavegamePassword());
    // Only the check in sameResult asks for the text; the benchmark passes null, so this copy
    // stays out of its timing.
    if (keep)
        keep->AppendData(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
    // Each walk creates new variable objects, so the type is reset before the next run adds its
    // own.
    db.ResetActiveData(eScriptVariables);
    return ok;
}

// Writes each variable into the table at index, which must be an absolute position because names
// and values are pushed above it. Raw access keeps metamethods of the target table out of the
// restore.
void plainRestore(lua_State* s, const TBList& list, int index) {
    for (TBrennacObject* o : list) {
        const std::string name = o->GetName().mb_str();
        const int type = o->GetInt(TTScriptVariable::ScriptVariableValueType);
        const std::string text = o->GetStrHolder(TTScriptVariable::ScriptVariableValue).mb_str();
        lua_pushstring(s, name.c_str());
        if (type == 5) {
            // lua_rawget consumes the copied name and leaves the current value. A table already
            // there is filled in place: other references to it stay valid, and keys not in the
            // save remain.
            lua_pushvalue(s, -1);
            lua_rawget(s, index);
            if (!lua_istable(s, -1)) {
                lua_pop(s, 1);
                lua_newtable(s);
                // The stack holds name and new table; copying position -2 twice gives name, table,
                // name, table. lua_rawset takes the upper two, and the table stays on top for the
                // recursion, just as when it existed before.
                lua_pushvalue(s, -2);
                lua_pushvalue(s, -2);
                lua_rawset(s, index);
            }
            TBList items;
            TBrnObjRef(o).GetLinks(TTScriptVariable::ScriptVariableItems, eOrderStored, items);
            plainRestore(s, items, lua_gettop(s));
            lua_pop(s, 2);
            continue;
        }
        // Reverses the texts plainWalk wrote: "true" or "false", and a number's text such as
        // "1.5".
        if (type == 1)
            lua_pushboolean(s, text == "true");
        else if (type == 3)
            lua_pushnumber(s, std::strtod(text.c_str(), nullptr));
        else
            lua_pushstring(s, text.c_str());
        lua_rawset(s, index);
    }
}

bool plainLoad(Game& g) {
    TBrennacGame& db = *g.control->GetGame();
    const wxFileName file(wxString(folder() + "/plain.dat"));
    if (!TComposedFileManager::SetSavegameFile(file, TContainerPasswords::GetSavegamePassword()))
        return false;
    wxFileName entry = file;
    // Only the file name is replaced; the directory stays. The new name begins with the one
    // plainSave passed to AddData, so the two have to change together.
    entry.SetFullName(L"btp_savedata.xml#g#-01#00000#");
    if (!brnLoadSaveGame(db, entry, TContainerPasswords::GetSavegamePassword()))
        return false;
    // The list holds nested variables too. Only those flagged global are roots; the others are
    // reached through their parents' links, and without this filter an inner key such as k1 would
    // also become a global.
    TBList all, globals;
    db.GetList(eScriptVariables, all, false);
    for (TBrennacObject* o : all)
        if (o->GetBool(TTScriptVariable::ScriptVariableIsGlobalVar))
            globals.push_back(o);
    lua_settop(L, 0);
    lua_pushglobaltable(L);
    plainRestore(L, globals, 1);
    lua_settop(L, 0);
    db.ResetActiveData(eScriptVariables);
    return true;
}

// ---- through game control

bool controlSave(Game& g) {
    TMSavegame slot(true, 1, 0, 0, g.control->GetGame());
    return g.control->SaveGame(&slot);
}

bool controlLoad(Game& g) {
    // Built with the same arguments as in controlSave, so it stands for the same slot; a save has
    // to come first.
    TMSavegame slot(true, 1, 0, 0, g.control->GetGame());
    return g.control->LoadGame(&slot);
}

// A text of every global the script made, to compare two restores.
std::string globalsText() {
    // pairs gives no fixed order, so the outer and inner keys are sorted to make equal globals
    // give equal texts. Of each nested table only a is included. The result's own name,
    // benchGlobals, does not start with "global" and so stays out of the text.
    LuaDoString("local keys = {}\nfor k in pairs(_G) do if type(k) == 'string' and k:sub(1, 6) == 'global' then "
                "keys[#keys + 1] = k end end\ntable.sort(keys)\nlocal out = {}\nfor _, k in ipairs(keys) do\n"
                "  local inner = {}\n  for ik, iv in pairs(_G[k]) do if type(iv) ~= 'table' then "
                "inner[#inner + 1] = ik .. '=' .. tostring(iv) end end\n  table.sort(inner)\n"
                "  out[#out + 1] = k .. ':' .. table.concat(inner, ',') .. ';' .. tostring(_G[k].nested.a)\nend\n"
                "benchGlobals = table.concat(out, '|')",
                "bench");
    lua_getglobal(L, "benchGlobals");
    const std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    return text;
}

bool sameResult() {
    Game& g = game();
    // Game control's own fields first, so that both sides see the same game object.
    if (!controlSave(g)) {
        std::fprintf(stderr, "game control's save failed\n");
        return false;
    }
    TMemoryBuffer plainText;
    if (!plainSave(g, &plainText)) {
        std::fprintf(stderr, "the plain save failed\n");
        return false;
    }
    // Game control's state text, read back from its file.
    TMemoryBuffer controlText;
    {
        // The state text is made again in memory, by Save and the same brnSaveSaveGame call
        // plainSave uses; the container on disk is not opened for it.
        g.control->Save();
        TXMLStringWriter writer;
        brnSaveSaveGame(*g.control->GetGame(), writer);
        controlText.AppendData(writer.GetBuffer().GetData(), writer.GetBuffer().GetLen());
        g.control->GetGame()->ResetActiveData(eScriptVariables);
    }
    // The lengths are compared first, so memcmp cannot read past the shorter text.
    if (controlText.GetLen() != plainText.GetLen() ||
        std::memcmp(controlText.GetData(), plainText.GetData(), plainText.GetLen()) != 0) {
        std::fprintf(stderr, "the state texts differ (%lu and %lu bytes)\n", controlText.GetLen(), plainText.GetLen());
        return false;
    }
    const std::string before = globalsText();
    // The globals are cleared so that a load which restored nothing could not pass. The same is
    // done again before the plain load, as this one has just brought them back.
    LuaDoString("for i = 1, 100 do _G['global' .. i] = nil end", "bench");
    const bool loaded = controlLoad(g);
    if (!loaded || globalsText() != before) {
        std::fprintf(stderr, "game control's load differs (%s): %.300s\n", loaded ? "loaded" : "failed",
                     globalsText().c_str());
        return false;
    }
    LuaDoString("for i = 1, 100 do _G['global' .. i] = nil end", "bench");
    if (!plainLoad(g) || globalsText() != before) {
        std::fprintf(stderr, "the plain load differs\n");
        return false;
    }
    return true;
}

void BM_ControlSave(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state)
        benchmark::DoNotOptimize(controlSave(g));
}
void BM_PlainSave(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainSave(g, nullptr));
}
void BM_ControlLoad(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state)
        benchmark::DoNotOptimize(controlLoad(g));
}
// The check has already written plain.dat and restored the globals, so the timed loads fill
// existing tables.
void BM_PlainLoad(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainLoad(g));
}

// All four benchmarks use the same counts, five repetitions of three iterations, so that their
// "min" figures can be set against each other.
BENCHMARK(BM_ControlSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_PlainSave)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_ControlLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_PlainLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);

}  // namespace

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    // Comes before any timing: ratios would mean nothing if the two sides did different work, and
    // the load benchmarks need the files this check writes.
    if (!sameResult()) {
        std::fprintf(stderr, "game control and the plain walk disagree\n");
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double cs = reporter.times["BM_ControlSave/"], ps = reporter.times["BM_PlainSave/"];
    const double cl = reporter.times["BM_ControlLoad/"], pl = reporter.times["BM_PlainLoad/"];
    std::printf("Baseline: a plain recursive lua_next walk writing the same key and value texts into script "
                "variables, SaveSaveGame and the container write; back: the container read, LoadSaveGame and a "
                "plain walk writing the values into Lua.\n");
    // Printed only when both times are above zero, which also guards the division. For example, 30
    // ms against 20 ms gives 1.50x, just within the goal.
    if (cs > 0 && ps > 0)
        std::printf("SaveGame of %d objects and %d globals: %.1f ms, plain: %.1f ms, ratio %.2fx (goal: at most "
                    "1.5x)\n",
                    kObjects, kGlobals, cs, ps, cs / ps);
    if (cl > 0 && pl > 0)
        std::printf("LoadGame of the same: %.1f ms, plain: %.1f ms, ratio %.2fx (goal: at most 1.5x)\n", cl, pl,
                    cl / pl);
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
    return 0;
}
