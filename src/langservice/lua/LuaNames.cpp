/*
 * Links the names of a parsed Lua text to what they stand for: a local definition, a global entry
 * or a field below either. A full run (LookupVars) numbers the nodes in resolution order and keeps
 * the lists of uses, definitions and fields sorted by number, so that a replaced run of statements
 * can be linked again alone. For that, Unlink runs while the old statements are still in the tree,
 * Link once the new ones stand in their place, and MarkTokens then rewrites the token tables,
 * which Link leaves alone. After a false from Unlink or Link the links are incomplete.
 */
#include "langservice/lua/LuaNames.h"

#include <lua.hpp>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// Instructions a lookup's metamethods may run before it counts as failed.
constexpr int kLookupBudget = 1000000;

// Numbers between nodes of a run over the whole tree: room for statements
// resolved again in between.
constexpr uint64_t kSeqStride = uint64_t(1) << 24;

using FieldKey = LuaNameIndex::FieldKey;

// Puts the node into a list kept in resolution order.
template <class T>
void insertBySeq(std::vector<T*>& list, T* node) {
    // Numbers normally rise during a full run, so the node goes to the end; a statement linked
    // again needs the search. With 100 and 300 in the list, 200 lands between them.
    if (list.empty() || list.back()->seq < node->seq) {
        list.push_back(node);
        return;
    }
    list.insert(
        std::upper_bound(list.begin(), list.end(), node->seq, [](uint64_t s, const T* n) { return s < n->seq; }), node);
}

// Where a field stands in its list: by its first use.
uint64_t firstUse(const LField* f) { return f->uses.empty() ? 0 : f->uses.front()->seq; }

// The place comes in as `at` because a new field has no use yet: firstUse would give 0 for it and
// put it at the front.
void placeField(std::vector<LField*>& list, LField* f, uint64_t at) {
    if (list.empty() || firstUse(list.back()) < at) {
        list.push_back(f);
        return;
    }
    list.insert(
        std::upper_bound(list.begin(), list.end(), at, [](uint64_t s, const LField* n) { return s < firstUse(n); }), f);
}

// Fields whose first use changed stand by it again: all leave their lists
// first, so that each goes back into a list in order.
void replaceFields(const std::vector<LField*>& moved) {
    for (LField* f : moved)
        std::erase(*f->container, f);
    for (LField* f : moved)
        placeField(*f->container, f, firstUse(f));
}

// Walks the tree depth first. `open` and `locals` answer which local a name means at the current
// point, the index finds globals and fields already made, and what neither knows becomes a new
// global entry or field.
class Resolver {
public:
    // Without an index from the caller the run uses its own, which goes with the Resolver; the
    // entries it made stay in the tree's lists.
    Resolver(LuaNameTables* tables, LScopeNode* root, LuaNameIndex* index)
        : tables(tables), root(root), index(index ? index : &own) {}

    void Resolve(LNode* parent, LNode* node, bool isAssign);

    // The names are views into the definition nodes, so those nodes must outlive the open scope.
    struct OpenScope {
        LScopeNode* scope;
        // the names this scope defined, whose entries go when it closes
        std::vector<std::string_view> names;
    };
    void Define(size_t depth, LVarDefNode* def);

    std::vector<OpenScope> open;
    uint64_t counter = 0;
    uint64_t stride = kSeqStride;
    // One statement again: lists take its nodes in order among the others,
    // the token tables and the live state are left to the caller, and a
    // global definition fails the run.
    bool piece = false;
    // The run goes on to its end after a failure; Link looks at the flag afterwards, when links
    // have already been made.
    bool failed = false;
    std::vector<LField*> moved;  // fields whose first use the piece became

private:
    void Mark(LNode* parent, LNode* node);
    // A later node keyed at the same token replaces the earlier one. Tokens past the size of
    // startNodes are dropped, so that array must be sized before the run.
    void Key(int token, LNode* node) {
        if (!tables || token < 0)
            return;
        if (tables->startTokens)
            tables->startTokens->Set(token, node);
        if (tables->startNodes && size_t(token) < tables->startNodes->size())
            (*tables->startNodes)[size_t(token)] = node;
    }
    // The first node of a full run gets 2^24, the next 2^25, then 3 * 2^24. With 64 bits this
    // leaves room for about 2^40 nodes before the counter wraps.
    void Number(LNode* node) { node->seq = counter += stride; }
    LGlobal* GlobalEntry(const std::string& name);
    LField* FieldEntry(std::vector<LField*>& container, const std::string& name, uint64_t at);
    void ResolveIndexChain(LNode* parent, LIndexNode* last, bool isAssign);
    void ResolveReference(LVarNode* ref, bool isAssign);

    LuaNameTables* tables;
    LScopeNode* root;
    LuaNameIndex own;
    LuaNameIndex* index;
    // Per name, the open scopes that define it (by depth, innermost last) with
    // the last definition in each: one table for all scopes, so that opening
    // and closing a scope costs nothing for the names it does not define.
    std::unordered_map<std::string_view, std::vector<std::pair<size_t, LVarDefNode*>>> locals;
};

// Keeps each name's stack sorted by depth, with at most one entry per depth. ResolveReference
// relies on this when it takes the last entry as the innermost definition.
void Resolver::Define(size_t depth, LVarDefNode* def) {
    std::vector<std::pair<size_t, LVarDefNode*>>& stack = locals[def->name];
    auto at = stack.end();
    // Skips entries of deeper scopes. With entries at depths 0 and 2, a definition at depth 1 goes
    // between them, and the one at depth 2 still hides it.
    while (at != stack.begin() && (at - 1)->first > depth)
        --at;
    if (at != stack.begin() && (at - 1)->first == depth) {
        (at - 1)->second = def;  // a later definition replaces an earlier one
        return;
    }
    // Only a first definition at this depth is noted in the scope's names, so closing the scope
    // pops each name once even when the text defines it twice.
    stack.insert(at, {depth, def});
    open[depth].names.push_back(def->name);
}

// Parents are marked before their children, so a child overwrites its part of the range and the
// table ends up with the innermost node for a token. The parent link is set even when there are no
// tables to fill.
void Resolver::Mark(LNode* parent, LNode* node) {
    node->parent = parent;
    if (!tables || !tables->tokenTable)
        return;
    const TokenRange r = node->range;
    std::vector<LNode*>& table = *tables->tokenTable;
    if (r.firstToken < 0 || r.firstToken > r.lastToken)
        return;
    for (size_t i = size_t(r.firstToken); i <= size_t(r.lastToken) && i < table.size(); ++i)
        table[i] = node;
}

LGlobal* Resolver::GlobalEntry(const std::string& name) {
    auto found = index->globals.find(name);
    if (found != index->globals.end())
        return found->second;
    auto* entry = new LGlobal;
    entry->name = name;
    root->globals.push_back(entry);
    index->globals.emplace(entry->name, entry);
    return entry;
}

// Fields are keyed by the address of the list that holds them plus their name. Whoever moves a
// field to another list must therefore change its key and its container pointer too, as Link does.
LField* Resolver::FieldEntry(std::vector<LField*>& container, const std::string& name, uint64_t at) {
    auto found = index->fields.find(FieldKey{&container, name});
    if (found != index->fields.end())
        return found->second;
    auto* entry = new LField;
    entry->name = name;
    entry->container = &container;
    placeField(container, entry, at);
    index->fields.emplace(FieldKey{&container, entry->name}, entry);
    return entry;
}

// A node takes its number before its children, so numbers follow the walk: a scope, then its
// children in order, then its blocks. Index nodes are numbered in ResolveIndexChain, and blocks
// get no number.
void Resolver::Resolve(LNode* parent, LNode* node, bool isAssign) {
    if (node->kind != LNode::kBlock && node->kind != LNode::kIndex)
        Number(node);
    switch (node->kind) {
    case LNode::kScope: {
        Mark(parent, node);
        auto* scope = static_cast<LScopeNode*>(node);
        open.push_back(OpenScope{scope, {}});
        for (LNode* child : scope->children)
            Resolve(scope, child, false);
        for (LBlock* block : scope->blocks)
            Resolve(scope, block, false);
        const size_t depth = open.size() - 1;
        // Takes back only what this scope defined, which uncovers an outer definition of the same
        // name. The scope must still be in `open` here, as its depth comes from the size.
        for (std::string_view name : open.back().names) {
            auto& stack = locals[name];
            if (!stack.empty() && stack.back().first == depth)
                stack.pop_back();
        }
        open.pop_back();
        break;
    }
    case LNode::kAssign: {
        Mark(parent, node);
        auto* assign = static_cast<LAssignNode*>(node);
        for (LNode* target : assign->targets)
            Resolve(assign, target, true);
        break;
    }
    case LNode::kFuncCall: {
        Mark(parent, node);
        auto* call = static_cast<LFuncCallNode*>(node);
        if (call->callee)
            Resolve(call, call->callee, false);
        for (LNode* arg : call->args)
            Resolve(call, arg, false);
        break;
    }
    case LNode::kBlock: {
        Mark(parent, node);
        for (const TokenRange& key : static_cast<LBlock*>(node)->tokens)
            Key(key.firstToken, node);
        return;
    }
    case LNode::kVarDef: {
        Mark(parent, node);
        auto* def = static_cast<LVarDefNode*>(node);
        Key(def->range.firstToken, def);
        if (def->isLocal) {
            // The definition enters the table when the walk reaches it, so children before it
            // still see an outer local or a global. A local whose parent is not a scope is marked
            // and keyed, but no reference will find it.
            if (parent && parent->kind == LNode::kScope) {
                insertBySeq(static_cast<LScopeNode*>(parent)->locals, def);
                for (size_t d = open.size(); d-- > 0;)
                    if (open[d].scope == parent) {
                        Define(d, def);
                        break;
                    }
            }
        } else {
            if (piece)
                failed = true;
            def->global = GlobalEntry(def->name);
            insertBySeq(def->global->definitions, static_cast<LVarNode*>(def));
        }
        break;
    }
    case LNode::kIndex: ResolveIndexChain(parent, static_cast<LIndexNode*>(node), isAssign); return;
    case LNode::kVar:
        Mark(parent, node);
        ResolveReference(static_cast<LVarNode*>(node), isAssign);
        break;
    }
    // The subtree holds the numbers from seq to seqEnd. A scope numbered 1 with two plain
    // children, counted in strides, ends with seqEnd 3. Unlink takes the gap between neighbouring
    // statements from these values.
    node->seqEnd = counter;
}

// A chain is resolved from its first node up, by a loop: chains may be far
// longer than the stack is deep.
void Resolver::ResolveIndexChain(LNode* parent, LIndexNode* last, bool isAssign) {
    // For a.b.c the node of c is numbered first, then b, then a. The second loop goes the other
    // way, since the field c can only be found in the field list of b, and b in that of a.
    std::vector<LIndexNode*> chain;
    LNode* node = last;
    while (node->kind == LNode::kIndex) {
        auto* index = static_cast<LIndexNode*>(node);
        Number(index);
        Mark(parent, index);
        Key(index->range.firstToken, index);
        chain.push_back(index);
        parent = index;
        node = index->base;
    }
    Resolve(parent, node, isAssign);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        LIndexNode* index = *it;
        index->seqEnd = counter;
        LNode* base = index->base;
        // Stays null when the base is something else, such as a call, or an index that got no
        // field itself; such a chain makes no entries.
        std::vector<LField*>* container = nullptr;
        if (base->kind == LNode::kVarDef) {
            container = &static_cast<LVarDefNode*>(base)->fields;
        } else if (base->kind == LNode::kIndex) {
            if (LField* f = static_cast<LIndexNode*>(base)->field)
                container = &f->fields;
        } else if (base->kind == LNode::kVar) {
            auto* ref = static_cast<LVarNode*>(base);
            if (ref->global)
                container = &ref->global->fields;
            else if (ref->def)
                container = &ref->def->fields;
        }
        if (!container)
            continue;  // the chain above has no field either
        index->field = FieldEntry(*container, index->key, index->seq);
        insertBySeq(index->field->uses, index);
        // The new use became the first one of an existing field, so the field's place in its list
        // is out of date. With uses at 500 and 900, a new one at 300 moves it. A field with one
        // use was placed correctly when FieldEntry made it.
        if (piece && index->field->uses.size() > 1 && index->field->uses.front() == index)
            moved.push_back(index->field);
    }
}

void Resolver::ResolveReference(LVarNode* ref, bool isAssign) {
    LVarDefNode* found = nullptr;
    bool innermost = true;
    auto hit = locals.find(ref->name);
    if (hit != locals.end() && !hit->second.empty()) {
        found = hit->second.back().second;
        // Compares the depth of the definition with the innermost open scope. With three scopes
        // open, a definition at depth 1 gives 2, not 3, so the reference counts as an upvalue.
        innermost = hit->second.back().first + 1 == open.size();
    }
    if (found) {
        ref->isUpvalue = !innermost;
        ref->isLocal = true;
        ref->def = found;
        // An assignment to a local is kept among its uses like a read; only globals have separate
        // lists for the two.
        insertBySeq(found->uses, ref);
    } else {
        LGlobal* entry = GlobalEntry(ref->name);
        ref->global = entry;
        if (isAssign) {
            if (piece)
                failed = true;
            ref->isKnown = true;
            insertBySeq(entry->definitions, ref);
        } else {
            insertBySeq(entry->uses, ref);
            // One statement again: known or not is decided for every read after it.
            if (!piece) {
                // Definitions found so far come before this read in resolution order, so it is
                // known without asking the live state. A definition that comes later does not
                // count here.
                if (!entry->definitions.empty())
                    ref->isKnown = true;
                else if (tables && tables->L)
                    ref->isKnown = brnLuaGlobalIsSet(tables->L, ref->name);
            }
        }
    }
    Key(ref->range.firstToken, ref);
}

// Goes into nested scopes through their children only. A require that is an argument of another
// call, or the base of an index, is not found, nor is one whose call text is empty.
void SearchNode(LNode* node, std::vector<std::string>& out) {
    if (node->kind == LNode::kScope) {
        for (LNode* child : static_cast<LScopeNode*>(node)->children)
            SearchNode(child, out);
    } else if (node->kind == LNode::kFuncCall) {
        auto* call = static_cast<LFuncCallNode*>(node);
        if (call->callee && call->callee->kind == LNode::kVar &&
            static_cast<LVarNode*>(call->callee)->name == "require" && !call->text.empty())
            out.push_back(call->text);
    }
}

// Runs as a protected call because lua_gettable may run an __index metamethod of the globals
// table, which can raise an error. A global set to false counts as set; only nil does not.
int lookupGlobal(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushvalue(L, 1);
    lua_gettable(L, -2);
    lua_pushboolean(L, lua_type(L, -1) != LUA_TNIL);
    return 1;
}

// The error unwinds to the lua_pcall in brnLuaGlobalIsSet, which then reports the name as not set.
void namesBudgetHook(lua_State* L, lua_Debug*) { luaL_error(L, "global lookup ran too long"); }

}  // namespace

// Leaves the state as it found it: the caller's hook goes back once the lookup is over, and the
// stack returns to its old height.
bool brnLuaGlobalIsSet(lua_State* L, const std::string& name) {
    if (!L || !lua_checkstack(L, 4))
        return false;
    const int top = lua_gettop(L);
    const lua_Hook hook = lua_gethook(L);
    const int mask = lua_gethookmask(L);
    const int count = lua_gethookcount(L);
    lua_sethook(L, namesBudgetHook, LUA_MASKCOUNT, kLookupBudget);
    lua_pushcfunction(L, lookupGlobal);
    lua_pushlstring(L, name.data(), name.size());
    // The result is read before lua_settop drops it. After a failed call that slot holds the error
    // message, so the status is tested first.
    const bool known = lua_pcall(L, 1, 1, 0) == LUA_OK && lua_toboolean(L, -1);
    lua_sethook(L, hook, mask, count);
    lua_settop(L, top);
    return known;
}

// The index is cleared even for a null root, so that it keeps no entry of an earlier tree. The run
// adds to the nodes' lists without emptying them, so the tree must come in without links from an
// earlier run.
void LookupVars(LuaNameTables* tables, LScopeNode* root) {
    LuaNameIndex* index = tables ? tables->index : nullptr;
    if (index)
        index->Clear();
    if (!root)
        return;
    Resolver(tables, root, index).Resolve(nullptr, root, false);
}

namespace {

// The node in a list kept in resolution order; the end when it is not there.
template <class T>
typename std::vector<T*>::iterator findBySeq(std::vector<T*>& list, const T* node) {
    // Works only while the node still has the number it was inserted with, so a node has to leave
    // its lists before it is numbered again.
    auto at = std::lower_bound(list.begin(), list.end(), node->seq, [](const T* n, uint64_t s) { return n->seq < s; });
    return at != list.end() && *at == node ? at : list.end();
}

template <class T>
void eraseNode(std::vector<T*>& list, const T* node) {
    auto at = findBySeq(list, node);
    if (at != list.end())
        list.erase(at);
}

}  // namespace

// Frees the fields that were taken from old locals and have not reached a new one. With `scopes`
// empty, Link refuses until the next Unlink.
void LuaPieceLinks::Drop() {
    for (Transfer& t : transfers)
        brnDeleteFields(t.fields);
    transfers.clear();
    scopes.clear();
}

// Takes the children [first, to) of the last scope in `chain` out of all name lists; `chain` leads
// from the root down to that scope. It refuses a run that defines or assigns a global. The refusal
// may come after some uses were already erased, so false does not mean that nothing changed.
bool LuaPieceLinks::Unlink(LuaNameIndex& names, const std::vector<LScopeNode*>& chain, size_t first, size_t to) {
    Drop();
    index = &names;
    scopes = chain;
    from = first;
    // A full run leaves the root with a seqEnd of at least one stride, so 0 means the tree was
    // never numbered and no range can be taken from it.
    if (chain.empty() || chain.front()->seqEnd == 0)
        return false;
    LScopeNode* scope = chain.back();
    if (to > scope->children.size() || first > to)
        return false;
    // The run's numbers lie strictly between lo and hi. If the child before ends at 5 strides and
    // the child after starts at 9, the run owns 6 to 8. At the end of the scope hi is seqEnd + 1,
    // so new numbers never pass the scope's own end.
    lo = first > 0 ? scope->children[first - 1]->seqEnd : scope->seq;
    hi = to < scope->children.size() ? scope->children[to]->seq : scope->seqEnd + 1;
    auto inside = [&](const LNode* n) { return n->seq > lo && n->seq < hi; };
    std::vector<LField*> touchedFields;
    std::vector<LGlobal*> touchedGlobals;
    std::vector<LVarDefNode*> nestedDefs;
    bool refused = false;
    brnForEachNode(std::vector<LNode*>(scope->children.begin() + long(first), scope->children.begin() + long(to)),
                   [&](LNode* n) {
                       if (refused)
                           return;
                       switch (n->kind) {
                       case LNode::kVarDef: {
                           auto* def = static_cast<LVarDefNode*>(n);
                           if (!def->isLocal)
                               refused = true;
                           else if (def->parent != scope)
                               nestedDefs.push_back(def);
                           break;
                       }
                       case LNode::kVar: {
                           auto* ref = static_cast<LVarNode*>(n);
                           // A use of a local from inside the run needs no erasing, as that
                           // definition leaves together with it.
                           if (ref->def && !inside(ref->def))
                               eraseNode(ref->def->uses, ref);
                           if (ref->global) {
                               if (findBySeq(ref->global->definitions, ref) != ref->global->definitions.end())
                                   refused = true;
                               eraseNode(ref->global->uses, ref);
                               touchedGlobals.push_back(ref->global);
                           }
                           break;
                       }
                       case LNode::kIndex: {
                           auto* link = static_cast<LIndexNode*>(n);
                           if (link->field) {
                               eraseNode(link->field->uses, link);
                               touchedFields.push_back(link->field);
                           }
                           break;
                       }
                       default: break;
                       }
                   });
    if (refused)
        return false;
    // Fields left without a use go, with their keys; the others stand by
    // their first use again. A field's sub-fields are used only where it is,
    // so every field under one that goes is among them.
    std::sort(touchedFields.begin(), touchedFields.end());
    touchedFields.erase(std::unique(touchedFields.begin(), touchedFields.end()), touchedFields.end());
    std::vector<LField*> gone;
    for (LField* f : touchedFields)
        if (f->uses.empty())
            gone.push_back(f);
    for (LField* f : gone)
        names.fields.erase(FieldKey{f->container, f->name});
    // A container may be the field list of another field that goes, so every field leaves its list
    // before the first one is deleted.
    for (LField* f : gone)
        std::erase(*f->container, f);
    // Must come before the deletes below, since it reads the uses of the fields that go. What
    // remains has a first use to be placed by.
    std::erase_if(touchedFields, [](const LField* f) { return f->uses.empty(); });
    replaceFields(touchedFields);
    for (LField* f : gone) {
        f->fields.clear();
        delete f;
    }
    // The fields of locals inside the run's functions go with their nodes.
    for (LVarDefNode* def : nestedDefs) {
        // The keys hold the addresses of field lists that vanish with these nodes. The walk
        // removes the keys at every level and uses its own stack instead of recursion, as fields
        // can nest deeply.
        std::vector<LField*> pending(def->fields.begin(), def->fields.end());
        while (!pending.empty()) {
            LField* f = pending.back();
            pending.pop_back();
            names.fields.erase(FieldKey{f->container, f->name});
            pending.insert(pending.end(), f->fields.begin(), f->fields.end());
        }
    }
    LScopeNode* root = chain.front();
    std::sort(touchedGlobals.begin(), touchedGlobals.end());
    touchedGlobals.erase(std::unique(touchedGlobals.begin(), touchedGlobals.end()), touchedGlobals.end());
    // A global stays while anything outside the run still reads or defines it.
    for (LGlobal* g : touchedGlobals)
        if (g->uses.empty() && g->definitions.empty()) {
            names.globals.erase(g->name);
            std::erase(root->globals, g);
            delete g;
        }
    // The run's own locals: what follows the run keeps their uses and fields
    // for the new ones of the same names.
    std::vector<LVarDefNode*>& locals = scope->locals;
    // The locals are sorted by number, so the run's own form one stretch, from the first above lo
    // to the last below hi. Transfers are made in that order, which Link compares position by
    // position.
    auto begin =
        std::upper_bound(locals.begin(), locals.end(), lo, [](uint64_t s, const LVarDefNode* d) { return s < d->seq; });
    auto end = std::lower_bound(begin, locals.end(), hi, [](const LVarDefNode* d, uint64_t s) { return d->seq < s; });
    for (auto it = begin; it != end; ++it) {
        LVarDefNode* def = *it;
        Transfer t;
        t.name = def->name;
        for (LVarNode* use : def->uses)
            if (!inside(use))
                t.uses.push_back(use);
        // Only the top level loses its keys: these fields will live in another definition's list,
        // while deeper ones stay in the lists of the same field objects.
        t.fields.swap(def->fields);
        for (LField* f : t.fields)
            names.fields.erase(FieldKey{f->container, f->name});
        def->uses.clear();
        transfers.push_back(std::move(t));
    }
    locals.erase(begin, end);
    return true;
}

// Links the `count` new children that stand where the old run began. It needs a successful Unlink
// before it, with the scopes of that chain still alive. False also comes when the numbers or the
// locals do not fit.
bool LuaPieceLinks::Link(LuaNameTables& tables, size_t count) {
    if (!index || scopes.empty() || from + count > scopes.back()->children.size()) {
        Drop();
        return false;
    }
    LScopeNode* scope = scopes.back();
    LScopeNode* root = scopes.front();
    const std::vector<LNode*> run(scope->children.begin() + long(from), scope->children.begin() + long(from + count));
    // The new run's own locals must answer for the old ones, name by name.
    size_t nodes = 0;
    std::vector<LVarDefNode*> own;
    for (LNode* n : run)
        if (n->kind == LNode::kVarDef && static_cast<LVarDefNode*>(n)->isLocal)
            own.push_back(static_cast<LVarDefNode*>(n));
    brnForEachNode(run, [&](LNode*) { ++nodes; });
    // Spreads the new numbers over the gap. From 5 to 9 strides, seven new nodes get a step of
    // half a stride and end at 8.5, below the next statement. Repeated edits can narrow the gap
    // until the step is 0, and then Link gives up.
    const uint64_t step = (hi - lo) / (nodes + 1);
    bool same = own.size() == transfers.size() && step > 0;
    // Uses after the run were bound to the old locals. If a local was renamed, added or removed,
    // those uses could mean something else, which linking the run alone cannot settle.
    for (size_t i = 0; same && i < own.size(); ++i)
        same = own[i]->name == transfers[i].name;
    if (!same) {
        Drop();
        return false;
    }
    // This has to precede the resolution of the run, whose own index chains then find the kept
    // fields by their new keys instead of making second ones.
    for (size_t i = 0; i < own.size(); ++i) {
        LVarDefNode* def = own[i];
        def->fields.swap(transfers[i].fields);
        for (LField* f : def->fields) {
            f->container = &def->fields;
            index->fields.emplace(FieldKey{&def->fields, f->name}, f);
        }
        def->uses = std::move(transfers[i].uses);
        for (LVarNode* use : def->uses)
            use->def = def;
    }
    transfers.clear();
    LuaNameTables quiet;
    quiet.L = tables.L;
    Resolver resolver(&quiet, root, index);
    resolver.piece = true;
    resolver.counter = lo;
    resolver.stride = step;
    // The scopes around the run with the locals defined before it.
    for (size_t d = 0; d < scopes.size(); ++d) {
        resolver.open.push_back(Resolver::OpenScope{scopes[d], {}});
        // up to the inner scope's own number, or the last one before the run
        const uint64_t last = d + 1 < scopes.size() ? scopes[d + 1]->seq - 1 : lo;
        for (LVarDefNode* def : scopes[d]->locals) {
            // Locals are in number order, so the first one past the limit ends the loop. If the
            // inner scope has number 4, an outer local at 3 is visible to the run and one at 6 is
            // not.
            if (def->seq > last)
                break;
            resolver.Define(d, def);
        }
    }
    for (LNode* n : run)
        resolver.Resolve(scope, n, false);
    // A second Link without a new Unlink finds no scopes and returns false.
    scopes.clear();
    if (resolver.failed)
        return false;
    std::sort(resolver.moved.begin(), resolver.moved.end());
    resolver.moved.erase(std::unique(resolver.moved.begin(), resolver.moved.end()), resolver.moved.end());
    replaceFields(resolver.moved);
    // Known or not: a read after a definition of its name is; any other read
    // asks the live state, as a run over the whole tree does.
    for (LGlobal* g : root->globals) {
        // UINT64_MAX stands for no definition, as no use has a greater number. With the first
        // definition at 4, a read at 6 is known, while one at 3 depends on the live state.
        const uint64_t defined = g->definitions.empty() ? UINT64_MAX : g->definitions.front()->seq;
        for (LVarNode* use : g->uses)
            use->isKnown = use->seq > defined || (tables.L && brnLuaGlobalIsSet(tables.L, use->name));
    }
    return true;
}

namespace {

// The token tables' writes of a run over the whole tree, in its order, kept
// to [first, last]: scopes that end before or start after it are skipped.
class RangeMarker {
public:
    RangeMarker(LuaNameTables& tables, int first, int last) : tables(tables), first(first), last(last) {}
    void Visit(LNode* node) {
        switch (node->kind) {
        case LNode::kScope: {
            // The root is visited whatever its range says. Only scopes are skipped as a whole;
            // other nodes are walked and their writes are clipped to the range.
            if (node != root && (node->range.lastToken < first || node->range.firstToken > last))
                return;
            Mark(node);
            auto* scope = static_cast<LScopeNode*>(node);
            for (LNode* child : scope->children)
                Visit(child);
            for (LBlock* block : scope->blocks)
                Visit(block);
            break;
        }
        case LNode::kAssign:
            Mark(node);
            for (LNode* target : static_cast<LAssignNode*>(node)->targets)
                Visit(target);
            break;
        case LNode::kFuncCall: {
            Mark(node);
            auto* call = static_cast<LFuncCallNode*>(node);
            if (call->callee)
                Visit(call->callee);
            for (LNode* arg : call->args)
                Visit(arg);
            break;
        }
        case LNode::kBlock:
            Mark(node);
            for (const TokenRange& key : static_cast<LBlock*>(node)->tokens)
                Key(key.firstToken, node);
            break;
        // The same loop as in ResolveIndexChain, so a long chain does not use up the stack here
        // either.
        case LNode::kIndex: {
            LNode* n = node;
            while (n->kind == LNode::kIndex) {
                Mark(n);
                Key(n->range.firstToken, n);
                n = static_cast<LIndexNode*>(n)->base;
            }
            Visit(n);
            break;
        }
        case LNode::kVarDef:
        case LNode::kVar:
            Mark(node);
            Key(node->range.firstToken, node);
            break;
        }
    }
    // Must be set before Visit, or the root may be skipped like any other scope.
    LNode* root = nullptr;

private:
    void Mark(LNode* node) {
        const TokenRange r = node->range;
        std::vector<LNode*>& table = *tables.tokenTable;
        if (r.firstToken < 0 || r.firstToken > r.lastToken)
            return;
        // Clips the node's range to the marked one: a node over tokens 3 to 20 writes only 10, 11
        // and 12 when the range is 10 to 12.
        const long from = std::max<long>(r.firstToken, first), to = std::min<long>(r.lastToken, last);
        for (long i = from; i <= to && size_t(i) < table.size(); ++i)
            table[size_t(i)] = node;
    }
    void Key(int token, LNode* node) {
        if (token >= first && token <= last && size_t(token) < tables.startNodes->size())
            (*tables.startNodes)[size_t(token)] = node;
    }
    LuaNameTables& tables;
    const int first, last;
};

}  // namespace

// Both ends of the range are included. Tokens in it that no node covers keep their old entries, so
// the caller has to reset those itself.
void MarkTokens(LuaNameTables& tables, LScopeNode* root, int first, int last) {
    if (!root || !tables.tokenTable || !tables.startNodes || first > last)
        return;
    RangeMarker marker(tables, first, last);
    marker.root = root;
    marker.Visit(root);
}

// Gives the names in the order of the walk, with repeated ones kept; a null root gives an empty
// list.
std::vector<std::string> SearchIncludes(LScopeNode* root) {
    std::vector<std::string> out;
    if (root)
        SearchNode(root, out);
    return out;
}
