/*
 * Lets scripts create and drive TextScrollPane objects. A pane travels through Lua as a userdata
 * block holding one owning pointer, and a shared metatable supplies both its methods and its
 * collector hook. The methods fetch the pointer through a type check on that metatable, and a null
 * pointer marks a pane that has already been deleted. The global constructor table exists only
 * after InitTextScrollPaneLua has run with a live Lua state.
 */
#include "player/scripting/textscrollpaneLua.h"

#include <lua.hpp>

#include "player/textscrollpane.h"
#include "script/brnLua.h"
#include "script/brennacobjectLua.h"

namespace {

const char* const kPaneMeta = "Brennac.TextScrollPane";

// Raises a Lua error instead of returning when argument 1 is no pane or its pane is gone, so
// callers need no null check.
TextScrollPane*& checkPane(lua_State* state) {
    auto** slot = static_cast<TextScrollPane**>(luaL_checkudata(state, 1, kPaneMeta));
    if (!*slot)
        luaL_error(state, "the text scroll pane was deleted");
    return *slot;
}

int paneNew(lua_State* state) {
    const wxRect rect(static_cast<int>(luaL_checkinteger(state, 1)), static_cast<int>(luaL_checkinteger(state, 2)),
                      static_cast<int>(luaL_checkinteger(state, 3)), static_cast<int>(luaL_checkinteger(state, 4)));
    const unsigned colour = static_cast<unsigned>(luaL_optinteger(state, 5, 0xFFFFFF));
    if (rect.width <= 0 || rect.height <= 0)
        return luaL_error(state, "TextScrollPane.new: the width and height must be positive");
    auto** slot = static_cast<TextScrollPane**>(lua_newuserdatauv(state, sizeof(TextScrollPane*), 0));
    *slot = new TextScrollPane(rect, colour);
    // Attached only once the slot holds a real pointer, because from here on the collector may
    // call paneDelete on it.
    luaL_setmetatable(state, kPaneMeta);
    return 1;
}

int paneSetText(lua_State* state) {
    checkPane(state)->SetText(wxString(luaL_checkstring(state, 2)));
    return 0;
}

int paneLink(lua_State* state) {
    TextScrollPane* pane = checkPane(state);
    LuaBrennacObject* handle = CheckBrennacObject(state, 2, false);
    pane->Link(TBrnObjRef(handle->object));
    return 0;
}

int paneShow(lua_State* state) {
    checkPane(state)->Show();
    return 0;
}

int paneFirstLine(lua_State* state) {
    lua_pushinteger(state, checkPane(state)->GetFirstLine());
    return 1;
}

// Serves both the script's delete call and __gc. Clearing the slot makes a second run harmless, so
// a pane deleted by hand can still be collected later. It skips checkPane, which would raise an
// error on that second run.
int paneDelete(lua_State* state) {
    auto** slot = static_cast<TextScrollPane**>(luaL_checkudata(state, 1, kPaneMeta));
    delete *slot;
    *slot = nullptr;
    return 0;
}

}  // namespace

void InitTextScrollPaneLua() {
    if (!L)
        return;
    static const luaL_Reg methods[] = {{"setText", paneSetText},     {"link", paneLink},     {"show", paneShow},
                                       {"firstLine", paneFirstLine}, {"delete", paneDelete}, {nullptr, nullptr}};
    luaL_newmetatable(L, kPaneMeta);
    lua_newtable(L);
    luaL_setfuncs(L, methods, 0);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, paneDelete);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, paneNew);
    lua_setfield(L, -2, "new");
    lua_setglobal(L, "TextScrollPane");
}
