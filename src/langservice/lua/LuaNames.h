#pragma once
// Name resolution over a Lua symbol tree: every reference linked to its local
// definition or to the text's entry for its global, every field index to the
// field under what it indexes, and each global read judged known or unknown.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/dictionary.h"
#include "langservice/lua/LuaSymbols.h"

struct lua_State;

// The entries of one resolved tree by name, kept between runs so that one
// statement can be resolved again alone: globals by name, fields by their
// list and name. Keys point into the entries' names.
struct LuaNameIndex {
    struct FieldKey {
        const std::vector<LField*>* container;
        std::string_view name;
        bool operator==(const FieldKey& o) const { return container == o.container && name == o.name; }
    };
    struct FieldKeyHash {
        size_t operator()(const FieldKey& k) const {
            return std::hash<const void*>()(k.container) * 31 ^ std::hash<std::string_view>()(k.name);
        }
    };
    std::unordered_map<std::string_view, LGlobal*> globals;
    std::unordered_map<FieldKey, LField*, FieldKeyHash> fields;
    void Clear() {
        globals.clear();
        fields.clear();
    }
};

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
    // Filled by a run over the whole tree (cleared first); read and kept up to
    // date by LuaPieceLinks. Null: the run keeps its own.
    LuaNameIndex* index = nullptr;
};

// Links the tree under `root`. Without `tables` no table is written and a
// global is known only when the text assigns or defines it before the read.
void LookupVars(LuaNameTables* tables, LScopeNode* root);

// Name resolution of one statement again, after an edit replaced a run of
// one scope's children by new ones and the rest of the tree was resolved
// before: the old run's uses, fields and globals are taken back, the new run
// is resolved in the scopes around it. Refused (the caller then resolves the
// whole tree) when the edit reaches names outside the run: a global defined
// or assigned in either run, or the run's own locals named differently.
class LuaPieceLinks {
public:
    LuaPieceLinks() = default;
    LuaPieceLinks(const LuaPieceLinks&) = delete;
    LuaPieceLinks& operator=(const LuaPieceLinks&) = delete;
    // Before the old children [from, to) of the innermost scope of `scopes`
    // (the root first) are deleted.
    bool Unlink(LuaNameIndex& index, const std::vector<LScopeNode*>& scopes, size_t from, size_t to);
    // After the new children [from, from + count) took their place: resolves
    // them without writing the token tables, then sets every global read's
    // known flag again (the live state may have changed).
    bool Link(LuaNameTables& tables, size_t count);
    // Lets go of what Unlink kept for a Link that does not come.
    void Drop();
    ~LuaPieceLinks() { Drop(); }

private:
    struct Transfer {
        std::string name;
        std::vector<LVarNode*> uses;  // those after the run
        std::vector<LField*> fields;
    };
    LuaNameIndex* index = nullptr;
    std::vector<LScopeNode*> scopes;
    size_t from = 0;
    uint64_t lo = 0, hi = 0;  // the run's numbers lie strictly between
    std::vector<Transfer> transfers;
};

// Writes the token tables for the tokens [first, last] only, as a run over
// the whole tree leaves them.
void MarkTokens(LuaNameTables& tables, LScopeNode* root, int first, int last);

// The module names of the text's `require("name")` call statements, in
// traversal order, duplicates kept.
std::vector<std::string> SearchIncludes(LScopeNode* root);

// True when the live state has a global `name` that is not nil. Reading it may
// run the globals table's metamethods: they run under an instruction budget,
// and any error, a budget overrun included, answers false. The state's stack
// top and its hook are as they were before.
bool brnLuaGlobalIsSet(lua_State* L, const std::string& name);
