#pragma once
// Name resolution over a Lua symbol tree: every reference linked to its local
// definition or to the text's entry for its global, every field index to the
// field under what it indexes, and each global read judged known or unknown.

#include <string>
#include <vector>

#include "base/dictionary.h"
#include "luaservice/LuaSymbols.h"

struct lua_State;

// What the editing service lends a resolution run: the two lookup tables it
// fills and the live state that tells which globals the game has.
struct LuaNameTables {
  // One node per token index, sized by the caller: the last node reached whose
  // range covers the token.
  std::vector<LNode*>* tokenTable = nullptr;
  // First token of every reference, index and definition, and every keyword
  // of every reached keyword group, to that node or group.
  Dictionary<int, LNode*>* startTokens = nullptr;
  // The same per token index, sized by the caller (null entries elsewhere).
  std::vector<LNode*>* startNodes = nullptr;
  // The game's state; null when there is none to ask.
  lua_State* L = nullptr;
};

// Links the tree under `root`. Without `tables` no table is written and a
// global is known only when the text assigns or defines it before the read.
void LookupVars(LuaNameTables* tables, LScopeNode* root);

// The module names of the text's `require("name")` call statements, in
// traversal order, duplicates kept.
std::vector<std::string> SearchIncludes(LScopeNode* root);

// True when the live state has a global `name` that is not nil. Reading it may
// run the globals table's metamethods: they run under an instruction budget,
// and any error, a budget overrun included, answers false. The state's stack
// top and its hook are as they were before.
bool brnLuaGlobalIsSet(lua_State* L, const std::string& name);
