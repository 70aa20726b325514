/*
 * Links the names of a parsed Lua tree. One depth-first walk ties a reference to the innermost
 * local definition met so far, or else to a global entry kept at the root, and hangs field entries
 * under them for index chains. The same walk sets the parents and, when the caller passes tables,
 * records which node stands at a token. Its lookup maps last for one walk, while the results stay
 * in the tree. Separate helpers ask a Lua state whether a global has a value and gather the texts
 * of require calls.
 */
#include "luaservice/LuaNames.h"

#include <lua.hpp>

#include <string_view>
#include <unordered_map>

namespace {

// Instructions a lookup's metamethods may run before it counts as failed.
constexpr int kLookupBudget = 1000000;

// A field container and a name in it.
struct FieldKey {
  // Compared by address, so equal names under different owners stay apart. The vector must
  // therefore stay in place during the walk: entries are allocated one by one, so a growing list
  // moves pointers and not the entries that hold the nested lists.
  const std::vector<LField*>* container;
  std::string_view name;
  bool operator==(const FieldKey& o) const { return container == o.container && name == o.name; }
};

struct FieldKeyHash {
  size_t operator()(const FieldKey& k) const {
    return std::hash<const void*>()(k.container) * 31 ^ std::hash<std::string_view>()(k.name);
  }
};

class Resolver {
public:
  Resolver(LuaNameTables* tables, LScopeNode* root) : tables(tables), root(root) {}

  void Resolve(LNode* parent, LNode* node, bool isAssign);

private:
  struct OpenScope {
    LScopeNode* scope;
    // the names this scope defined, whose entries go when it closes
    std::vector<std::string_view> names;
  };

  void Mark(LNode* parent, LNode* node);
  // Nodes that share a first token overwrite one another in startNodes, so the last one keyed
  // stays.
  void Key(int token, LNode* node) {
    if (!tables || token < 0) return;
    if (tables->startTokens) tables->startTokens->Set(token, node);
    if (tables->startNodes && size_t(token) < tables->startNodes->size()) (*tables->startNodes)[size_t(token)] = node;
  }
  LGlobal* GlobalEntry(const std::string& name);
  LField* FieldEntry(std::vector<LField*>& container, const std::string& name);
  void ResolveIndexChain(LNode* parent, LIndexNode* last, bool isAssign);
  void ResolveReference(LVarNode* ref, bool isAssign);
  void Define(size_t depth, LVarDefNode* def);

  LuaNameTables* tables;
  LScopeNode* root;
  std::vector<OpenScope> open;
  // Per name, the open scopes that define it (by depth, innermost last) with
  // the last definition in each: one table for all scopes, so that opening
  // and closing a scope costs nothing for the names it does not define.
  std::unordered_map<std::string_view, std::vector<std::pair<size_t, LVarDefNode*>>> locals;
  std::unordered_map<std::string_view, LGlobal*> globals;  // keys are the entries' names
  std::unordered_map<FieldKey, LField*, FieldKeyHash> fields;  // keys name the fields' names
};

// Keeps the stack of a name sorted by depth. With entries at depths 0 and 2, a definition at 3 is
// appended, while one at 2 replaces the entry there. The replacement adds nothing to the scope's
// names, so closing the scope pops one entry per name.
void Resolver::Define(size_t depth, LVarDefNode* def) {
  std::vector<std::pair<size_t, LVarDefNode*>>& stack = locals[def->name];
  auto at = stack.end();
  while (at != stack.begin() && (at - 1)->first > depth) --at;
  if (at != stack.begin() && (at - 1)->first == depth) {
    (at - 1)->second = def;  // a later definition replaces an earlier one
    return;
  }
  stack.insert(at, {depth, def});
  open[depth].names.push_back(def->name);
}

void Resolver::Mark(LNode* parent, LNode* node) {
  node->parent = parent;
  if (!tables || !tables->tokenTable) return;
  const TokenRange r = node->range;
  std::vector<LNode*>& table = *tables->tokenTable;
  // A node with an empty range still has its parent set above; it just claims no tokens.
  if (r.firstToken < 0 || r.firstToken > r.lastToken) return;
  // A node is marked before its children, so the children's tokens overwrite those of the parent.
  for (size_t i = size_t(r.firstToken); i <= size_t(r.lastToken) && i < table.size(); ++i) table[i] = node;
}

LGlobal* Resolver::GlobalEntry(const std::string& name) {
  auto found = globals.find(name);
  if (found != globals.end()) return found->second;
  auto* entry = new LGlobal;
  entry->name = name;
  root->globals.push_back(entry);
  // The key views the entry's own name, which lives as long as the entry, and not the argument,
  // which may be gone after the call.
  globals.emplace(entry->name, entry);
  return entry;
}

LField* Resolver::FieldEntry(std::vector<LField*>& container, const std::string& name) {
  auto found = fields.find(FieldKey{&container, name});
  if (found != fields.end()) return found->second;
  auto* entry = new LField;
  entry->name = name;
  container.push_back(entry);
  fields.emplace(FieldKey{&container, entry->name}, entry);
  return entry;
}

void Resolver::Resolve(LNode* parent, LNode* node, bool isAssign) {
  switch (node->kind) {
    case LNode::kScope: {
      Mark(parent, node);
      auto* scope = static_cast<LScopeNode*>(node);
      open.push_back(OpenScope{scope, {}});
      // A local is defined when the walk reaches it, so a reference sees just the locals that come
      // earlier in the list order. Blocks follow the children, and where both cover a token the
      // block's entry stays.
      for (LNode* child : scope->children) Resolve(scope, child, false);
      for (LBlock* block : scope->blocks) Resolve(scope, block, false);
      // Nested scopes have been popped by now, so the last index is this scope's own and its
      // entries are on top of their stacks.
      const size_t depth = open.size() - 1;
      for (std::string_view name : open.back().names) {
        auto& stack = locals[name];
        if (!stack.empty() && stack.back().first == depth) stack.pop_back();
      }
      open.pop_back();
      break;
    }
    case LNode::kAssign: {
      Mark(parent, node);
      auto* assign = static_cast<LAssignNode*>(node);
      for (LNode* target : assign->targets) Resolve(assign, target, true);
      break;
    }
    case LNode::kFuncCall: {
      Mark(parent, node);
      auto* call = static_cast<LFuncCallNode*>(node);
      if (call->callee) Resolve(call, call->callee, false);
      for (LNode* arg : call->args) Resolve(call, arg, false);
      break;
    }
    case LNode::kBlock: {
      Mark(parent, node);
      for (const TokenRange& key : static_cast<LBlock*>(node)->tokens) Key(key.firstToken, node);
      break;
    }
    case LNode::kVarDef: {
      Mark(parent, node);
      auto* def = static_cast<LVarDefNode*>(node);
      Key(def->range.firstToken, def);
      if (def->isLocal) {
        if (parent && parent->kind == LNode::kScope) {
          static_cast<LScopeNode*>(parent)->locals.push_back(def);
          for (size_t d = open.size(); d-- > 0;)
            if (open[d].scope == parent) {
              Define(d, def);
              break;
            }
        }
      } else {
        // A definition that is not local counts for the global of that name, which makes later
        // reads of it known.
        def->global = GlobalEntry(def->name);
        def->global->definitions.push_back(def);
      }
      break;
    }
    case LNode::kIndex:
      ResolveIndexChain(parent, static_cast<LIndexNode*>(node), isAssign);
      break;
    case LNode::kVar:
      Mark(parent, node);
      ResolveReference(static_cast<LVarNode*>(node), isAssign);
      break;
  }
}

// A chain is resolved from its first node up, by a loop: chains may be far
// longer than the stack is deep.
void Resolver::ResolveIndexChain(LNode* parent, LIndexNode* last, bool isAssign) {
  // Filled from the outside in: for a.b.c it holds the node of c, then that of b. The parents run
  // the same way, so b's node is the parent of a.
  std::vector<LIndexNode*> chain;
  LNode* node = last;
  while (node->kind == LNode::kIndex) {
    auto* index = static_cast<LIndexNode*>(node);
    Mark(parent, index);
    Key(index->range.firstToken, index);
    chain.push_back(index);
    parent = index;
    node = index->base;
  }
  // The first node comes before the links, which take their containers from it. The assignment
  // flag goes along: in a.b = 1, a global a is listed among its definitions.
  Resolve(parent, node, isAssign);
  // Going back up, a.b.c first gets the field b under a, then c under b.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    LIndexNode* index = *it;
    LNode* base = index->base;
    // Stays null for a base of another kind, such as a call.
    std::vector<LField*>* container = nullptr;
    if (base->kind == LNode::kVarDef) {
      container = &static_cast<LVarDefNode*>(base)->fields;
    } else if (base->kind == LNode::kIndex) {
      if (LField* f = static_cast<LIndexNode*>(base)->field) container = &f->fields;
    } else if (base->kind == LNode::kVar) {
      auto* ref = static_cast<LVarNode*>(base);
      if (ref->global)
        container = &ref->global->fields;
      else if (ref->def)
        container = &ref->def->fields;
    }
    if (!container) continue;  // the chain above has no field either
    index->field = FieldEntry(*container, index->key);
    index->field->uses.push_back(index);
  }
}

void Resolver::ResolveReference(LVarNode* ref, bool isAssign) {
  LVarDefNode* found = nullptr;
  bool innermost = true;
  auto hit = locals.find(ref->name);
  if (hit != locals.end() && !hit->second.empty()) {
    found = hit->second.back().second;
    // With three scopes open, a definition at depth 2 is innermost (2 + 1 == 3), while one at
    // depth 1 makes the reference an upvalue.
    innermost = hit->second.back().first + 1 == open.size();
  }
  if (found) {
    ref->isUpvalue = !innermost;
    ref->isLocal = true;
    ref->def = found;
    found->uses.push_back(ref);
  } else {
    LGlobal* entry = GlobalEntry(ref->name);
    ref->global = entry;
    if (isAssign) {
      ref->isKnown = true;
      entry->definitions.push_back(ref);
    } else {
      entry->uses.push_back(ref);
      // Looks at definitions met so far: a read that comes before the first assignment depends on
      // the Lua state and is not revisited.
      if (!entry->definitions.empty())
        ref->isKnown = true;
      else if (tables && tables->L)
        ref->isKnown = brnLuaGlobalIsSet(tables->L, ref->name);
    }
  }
  Key(ref->range.firstToken, ref);
}

// Follows the children of scopes and not the arguments of calls, so a require nested in another
// call's arguments is not collected.
void SearchNode(LNode* node, std::vector<std::string>& out) {
  if (node->kind == LNode::kScope) {
    for (LNode* child : static_cast<LScopeNode*>(node)->children) SearchNode(child, out);
  } else if (node->kind == LNode::kFuncCall) {
    auto* call = static_cast<LFuncCallNode*>(node);
    if (call->callee && call->callee->kind == LNode::kVar && static_cast<LVarNode*>(call->callee)->name == "require" &&
        !call->text.empty())
      out.push_back(call->text);
  }
}

// Runs under lua_pcall because an __index metamethod of the globals table may raise an error. A
// global holding false counts as set.
int lookupGlobal(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushvalue(L, 1);
  lua_gettable(L, -2);
  lua_pushboolean(L, lua_type(L, -1) != LUA_TNIL);
  return 1;
}

// The error unwinds to the lua_pcall in brnLuaGlobalIsSet, which then answers false.
void namesBudgetHook(lua_State* L, lua_Debug*) { luaL_error(L, "global lookup ran too long"); }

}  // namespace

bool brnLuaGlobalIsSet(lua_State* L, const std::string& name) {
  if (!L || !lua_checkstack(L, 4)) return false;
  const int top = lua_gettop(L);
  const lua_Hook hook = lua_gethook(L);
  const int mask = lua_gethookmask(L);
  const int count = lua_gethookcount(L);
  // Takes the place of the state's own hook during the call, so that an __index function that
  // loops is stopped.
  lua_sethook(L, namesBudgetHook, LUA_MASKCOUNT, kLookupBudget);
  lua_pushcfunction(L, lookupGlobal);
  lua_pushlstring(L, name.data(), name.size());
  const bool known = lua_pcall(L, 1, 1, 0) == LUA_OK && lua_toboolean(L, -1);
  // lua_pcall returns after an error too, so the previous hook and stack height come back either
  // way.
  lua_sethook(L, hook, mask, count);
  lua_settop(L, top);
  return known;
}

// Meant for one run per tree, since uses, definitions and locals are appended. With null tables
// the tree is still linked, but no token is recorded and no Lua state is asked.
void LookupVars(LuaNameTables* tables, LScopeNode* root) {
  if (!root) return;
  Resolver(tables, root).Resolve(nullptr, root, false);
}

std::vector<std::string> SearchIncludes(LScopeNode* root) {
  std::vector<std::string> out;
  if (root) SearchNode(root, out);
  return out;
}
