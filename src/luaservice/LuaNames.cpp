#include "luaservice/LuaNames.h"

#include <lua.hpp>

#include <unordered_map>

namespace {

// Instructions a lookup's metamethods may run before it counts as failed.
constexpr int kLookupBudget = 1000000;

class Resolver {
public:
  Resolver(LuaNameTables* tables, LScopeNode* root) : tables(tables), root(root) {}

  void Resolve(LNode* parent, LNode* node, bool isAssign);

private:
  struct OpenScope {
    LScopeNode* scope;
    // the scope's locals by name; a later definition replaces an earlier one
    std::unordered_map<std::string, LVarDefNode*> locals;
  };

  void Mark(LNode* parent, LNode* node);
  void Key(int token, LNode* node) {
    if (tables && tables->startTokens && token >= 0) tables->startTokens->Set(token, node);
  }
  LGlobal* GlobalEntry(const std::string& name);
  LField* FieldEntry(std::vector<LField*>& container, const std::string& name);
  void ResolveIndexChain(LNode* parent, LIndexNode* last, bool isAssign);
  void ResolveReference(LVarNode* ref, bool isAssign);

  LuaNameTables* tables;
  LScopeNode* root;
  std::vector<OpenScope> open;
  std::unordered_map<std::string, LGlobal*> globals;
  std::unordered_map<const std::vector<LField*>*, std::unordered_map<std::string, LField*>> fields;
};

void Resolver::Mark(LNode* parent, LNode* node) {
  node->parent = parent;
  if (!tables || !tables->tokenTable) return;
  const TokenRange r = node->range;
  std::vector<LNode*>& table = *tables->tokenTable;
  if (r.firstToken < 0 || r.firstToken > r.lastToken) return;
  for (size_t i = size_t(r.firstToken); i <= size_t(r.lastToken) && i < table.size(); ++i) table[i] = node;
}

LGlobal* Resolver::GlobalEntry(const std::string& name) {
  LGlobal*& entry = globals[name];
  if (!entry) {
    entry = new LGlobal;
    entry->name = name;
    root->globals.push_back(entry);
  }
  return entry;
}

LField* Resolver::FieldEntry(std::vector<LField*>& container, const std::string& name) {
  std::unordered_map<std::string, LField*>& byName = fields[&container];
  LField*& entry = byName[name];
  if (!entry) {
    entry = new LField;
    entry->name = name;
    container.push_back(entry);
  }
  return entry;
}

void Resolver::Resolve(LNode* parent, LNode* node, bool isAssign) {
  switch (node->kind) {
    case LNode::kScope: {
      Mark(parent, node);
      auto* scope = static_cast<LScopeNode*>(node);
      open.push_back(OpenScope{scope, {}});
      for (LNode* child : scope->children) Resolve(scope, child, false);
      for (LBlock* block : scope->blocks) Resolve(scope, block, false);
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
          for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (it->scope == parent) {
              it->locals[def->name] = def;
              break;
            }
        }
      } else {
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
  Resolve(parent, node, isAssign);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    LIndexNode* index = *it;
    LNode* base = index->base;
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
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    auto hit = it->locals.find(ref->name);
    if (hit != it->locals.end()) {
      found = hit->second;
      innermost = it == open.rbegin();
      break;
    }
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
      if (!entry->definitions.empty())
        ref->isKnown = true;
      else if (tables && tables->L)
        ref->isKnown = brnLuaGlobalIsSet(tables->L, ref->name);
    }
  }
  Key(ref->range.firstToken, ref);
}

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

int lookupGlobal(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushvalue(L, 1);
  lua_gettable(L, -2);
  lua_pushboolean(L, lua_type(L, -1) != LUA_TNIL);
  return 1;
}

void namesBudgetHook(lua_State* L, lua_Debug*) { luaL_error(L, "global lookup ran too long"); }

}  // namespace

bool brnLuaGlobalIsSet(lua_State* L, const std::string& name) {
  if (!L || !lua_checkstack(L, 4)) return false;
  const int top = lua_gettop(L);
  const lua_Hook hook = lua_gethook(L);
  const int mask = lua_gethookmask(L);
  const int count = lua_gethookcount(L);
  lua_sethook(L, namesBudgetHook, LUA_MASKCOUNT, kLookupBudget);
  lua_pushcfunction(L, lookupGlobal);
  lua_pushlstring(L, name.data(), name.size());
  const bool known = lua_pcall(L, 1, 1, 0) == LUA_OK && lua_toboolean(L, -1);
  lua_sethook(L, hook, mask, count);
  lua_settop(L, top);
  return known;
}

void LookupVars(LuaNameTables* tables, LScopeNode* root) {
  if (!root) return;
  Resolver(tables, root).Resolve(nullptr, root, false);
}

std::vector<std::string> SearchIncludes(LScopeNode* root) {
  std::vector<std::string> out;
  if (root) SearchNode(root, out);
  return out;
}
