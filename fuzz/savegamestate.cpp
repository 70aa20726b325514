// links: brn_savestate
// The state a savegame hands the running game beside its tables: the text of
// the script handlers and object tweens (what LoadEventHandlers reads), and
// the tree of script variables that LoadGlobalScriptVariables makes Lua
// globals of. The first byte chooses; the rest is the handler text, or
// records of variables: parent index, key type, value type, flags, then name
// and value each ended by a zero byte. Reading never crashes; what was read
// is written back as a text that reads back the same; tweens carry finite
// numbers and a known easing; loading leaves nothing on the Lua stack, ends
// for cyclic trees and changes nothing the engine or Lua's libraries own.
// Each tree is loaded into a Lua state of its own, as a game starts it.
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "player/savestate/savedHandlers.h"
#include "player/savestate/scriptingutils.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "protectedstate.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

const wxString& scratch() {
    static const wxString dir(L"/tmp");
    return dir;
}

TBrennacGame& game() {
    static TBrennacGame* g = [] {
        wxLog::SetLogLevel(-1);
        return new TBrennacGame();
    }();
    return *g;
}

// A Lua state as the engine makes it, with nothing of the inputs before.
void freshState() {
    CloseCommands();
    InitCommands(&game(), scratch(), scratch(), scratch());
    fuzzprotected::Take(L);
}

void handlers(const uint8_t* data, size_t size) {
    const TSavedHandlers first = ParseSavedHandlers(wxString(std::string(reinterpret_cast<const char*>(data), size)));
    if (first.objtweens)
        for (const TSavedTween& t : *first.objtweens)
            check(t.easing >= 0 && t.easing < 33 && std::isfinite(t.xFrom) && std::isfinite(t.xTo) &&
                  std::isfinite(t.duration) && std::isfinite(t.elapsed) && std::isfinite(t.yFrom) &&
                  std::isfinite(t.yTo));
    const wxString text = SavedHandlersText(first);
    const wxString again = SavedHandlersText(ParseSavedHandlers(text));
    check(SavedHandlersText(ParseSavedHandlers(again)) == again);
}

std::string takeText(const uint8_t*& p, const uint8_t* end) {
    std::string out;
    while (p < end && *p)
        out.push_back(static_cast<char>(*p++));
    if (p < end)
        ++p;
    return out;
}

void variables(const uint8_t* data, size_t size) {
    TBrennacGame& db = game();
    std::vector<TBrnObjRef> made;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    while (end - p >= 4 && made.size() < 256) {
        const uint8_t parent = p[0], keyType = p[1], valueType = p[2], flags = p[3];
        p += 4;
        const std::string name = takeText(p, end);
        const std::string value = takeText(p, end);
        TBrnObjRef o;
        if (parent == 0xff || made.empty())
            o = db.CreateObject(eScriptVariables, TBrnObjRef(), -1, false);
        else
            o = db.CreateObject(eScriptVariables, made[parent % made.size()], TTScriptVariable::ScriptVariableItems,
                                false);
        o.SetName(TCharHolder(name.c_str(), name.c_str() + name.size()));
        o.SetValue(TTScriptVariable::ScriptVariableKeyType, static_cast<int>(keyType % 8));
        o.SetValue(TTScriptVariable::ScriptVariableValueType, static_cast<int>(valueType % 9));
        o.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, (flags & 1) != 0);
        o.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(value.c_str(), value.c_str() + value.size()));
        // Links back to any earlier variable: cycles and shared children.
        if ((flags & 2) && !made.empty())
            o.SetLink(TTScriptVariable::ScriptVariableItems, made[flags % made.size()], false);
        made.push_back(o);
    }
    freshState();
    LoadGlobalScriptVariables(db);
    check(lua_gettop(L) == 0);
    check(fuzzprotected::Unchanged(L));
    SaveGlobalScriptVariables(db);
    check(lua_gettop(L) == 0);
    db.ResetActiveData(eScriptVariables);
}

}  // namespace

// The database lives for the whole run; each state with its command
// registry lives until the next one replaces it, the last until the end,
// before the registry itself goes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    game();
    freshState();
    std::atexit([] { CloseCommands(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 1)
        handlers(data + 1, size - 1);
    else
        variables(data + 1, size - 1);
    return 0;
}
