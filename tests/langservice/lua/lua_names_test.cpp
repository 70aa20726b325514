// Name resolution over the symbol tree: locals, upvalues, known and unknown
// globals, fields, the lookup tables and the live state's globals.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "langservice/lua/LuaNames.h"
#include "lua_test_util.h"

namespace {

// Takes one text through the whole chain: parse, build the symbol tree, resolve its names. The
// tables point at this object's own tokenTable and startTokens, so they are valid only while the
// object stays where it was built; a copy's tables would still point into the first one.
struct Linked {
    TLuaSyntax syntax;
    std::unique_ptr<LScopeNode> root;
    std::vector<LNode*> tokenTable;
    Dictionary<int, LNode*> startTokens;
    LuaNameTables tables;

    Linked(const std::string& text, lua_State* L, bool withTables = true) {
        syntax.Parse(text);
        // With no tree there is nothing to visit, and the root stays null.
        if (!syntax.Tree())
            return;
        LuaLangVisitor visitor;
        syntax.Tree()->accept(&visitor);
        root.reset(visitor.TakeRoot());
        // One slot for each token, null until a node is filed there. The size is known only after
        // the parse, and the names are resolved into these slots below.
        tokenTable.assign(syntax.Tokens().size(), nullptr);
        tables.tokenTable = &tokenTable;
        tables.startTokens = &startTokens;
        tables.L = L;
        // The state travels inside the tables, so passing null cuts off the live look-ups as well
        // as the writing.
        LookupVars(withTables ? &tables : nullptr, root.get());
    }
};

// Every reference and index in resolution order: "name=local", "=upvalue",
// "=known", "=unknown"; an index as "key@container" with the container's
// name, "?" when it has no field.
void Describe(const LNode* n, std::string& out) {
    auto add = [&](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
    switch (n->kind) {
    case LNode::kScope:
        for (const LNode* c : static_cast<const LScopeNode*>(n)->children)
            Describe(c, out);
        break;
    case LNode::kAssign:
        for (const LNode* c : static_cast<const LAssignNode*>(n)->targets)
            Describe(c, out);
        break;
    case LNode::kFuncCall: {
        auto* c = static_cast<const LFuncCallNode*>(n);
        Describe(c->callee, out);
        for (const LNode* a : c->args)
            Describe(a, out);
        break;
    }
    case LNode::kIndex: {
        auto* i = static_cast<const LIndexNode*>(n);
        // The base goes first, so a chain reads from its root outwards: a.b.c gives a, then b,
        // then c.
        Describe(i->base, out);
        // The number after @ is how many uses the field has in the whole text, not up to this
        // point. In "local t = {} t.x = 1 print(t.x)" both mentions share one field, so both print
        // x@2.
        add(i->key + (i->field ? "@" + std::to_string(i->field->uses.size()) : "?"));
        break;
    }
    case LNode::kVarDef: {
        auto* d = static_cast<const LVarDefNode*>(n);
        add(d->name + (d->isLocal ? ":def" : ":gdef"));
        break;
    }
    case LNode::kVar: {
        auto* v = static_cast<const LVarNode*>(n);
        // The order of the tests decides the word: an upvalue is named as one whatever the other
        // flags say, and a local is never judged as a global.
        add(v->name + "=" + (v->isUpvalue ? "upvalue" : v->isLocal ? "local" : v->isKnown ? "known" : "unknown"));
        break;
    }
    }
}

struct LuaState {
    lua_State* L = luaL_newstate();
    LuaState() { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }
};

// Order in the text counts. In "print(z) z = 1 print(z)" the first z is unknown, and from the
// assignment on it is known. An assignment prints its targets before its values, so "x = y" gives
// x first.
TEST(LuaNames, Resolutions) {
    const struct {
        const char* text;
        const char* links;
    } cases[] = {
        {"local x = 1 print(x)", "x:def print=known x=local"},
        {"local x function f() return x end", "x:def f:gdef x=upvalue"},
        {"function f(a) local a = a end", "f:gdef a:def a:def a=local"},
        {"print(z) z = 1 print(z)", "print=known z=unknown z=known print=known z=known"},
        {"t.x = 1", "t=known x@1"},
        {"local t = {} t.x = 1 print(t.x)", "t:def t=local x@2 print=known t=local x@2"},
        {"function M.f() end M.f()", "M:gdef f@1 M=known f@1"},
        {"function M:f() return self end", "M:gdef f@1 self=unknown"},
        {"if c then local y = 1 end y = 2", "c=unknown y:def y=local"},
        {"x = y local y = 1 x = y", "x=known y=unknown y:def x=known y=local"},
        {"t[k].x = 1", "k=unknown t=known"},
        {"local a = a", "a:def a=local"},
        {"for i = i, 2 do end", "i:def i=local"},
    };
    LuaState state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Linked linked(c.text, state.L);
        ASSERT_NE(linked.root, nullptr);
        std::string out;
        Describe(linked.root.get(), out);
        EXPECT_EQ(out, c.links);
        // The text is resolved against a state with an empty stack, so a look-up that left a value
        // behind would show here.
        EXPECT_EQ(lua_gettop(state.L), 0);
    }
}

// Without the service's tables only the text itself makes a global known.
TEST(LuaNames, WithoutTablesNothingIsAskedOrWritten) {
    LuaState state;
    // The state has the standard libraries open, yet print comes out unknown because the state is
    // not handed on; y becomes known by its own assignment.
    Linked linked("print(y) y = 1 print(y)", state.L, false);
    std::string out;
    Describe(linked.root.get(), out);
    EXPECT_EQ(out, "print=unknown y=unknown y=known print=unknown y=known");
    EXPECT_EQ(linked.startTokens.Count(), 0u);
    for (LNode* n : linked.tokenTable)
        EXPECT_EQ(n, nullptr);
}

TEST(LuaNames, GlobalsAndFieldsAreFiledOnce) {
    Linked linked("a.b = 1 a.b.c = 2 print(a.b, q) function a.f() end", nullptr);
    std::string names;
    for (LGlobal* g : linked.root->globals)
        names += g->name + "(" + std::to_string(g->uses.size()) + "," + std::to_string(g->definitions.size()) + "," +
                 std::to_string(g->fields.size()) + ") ";
    // The counts are uses, definitions and fields. For a the one use is in print(a.b), and the
    // three definitions are the two assignments through it and function a.f. Only b is in the
    // global's own field list.
    EXPECT_EQ(names, "a(1,3,1) print(1,0,0) q(1,0,0) ");
    ASSERT_EQ(linked.root->globals[0]->fields[0]->name, "b");
    // The three uses of b are a.b = 1, the middle of a.b.c and the argument of print; c is then
    // filed under b, not under a.
    EXPECT_EQ(linked.root->globals[0]->fields[0]->uses.size(), 3u);
    EXPECT_EQ(linked.root->globals[0]->fields[0]->fields[0]->name, "c");
}

// The caret features look symbols up through the two tables.
TEST(LuaNames, LookupTables) {
    Linked linked("local t = 1\nwhile t do t = t end", nullptr);
    const auto& tokens = linked.syntax.Tokens();
    // Index of the nth token with this text, counted from 0, or -1. The count goes down only on a
    // match, because && skips nth-- for other tokens.
    auto at = [&](const std::string& text, int nth = 0) {
        for (size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i]->getText() == text && nth-- == 0)
                return int(i);
        return -1;
    };
    LNode** whileKey = linked.startTokens.TryGetValue(at("while"));
    ASSERT_NE(whileKey, nullptr);
    EXPECT_EQ((*whileKey)->kind, LNode::kBlock);
    // Both ends of the loop lead to the same block node, so either keyword finds the whole group.
    EXPECT_EQ(*linked.startTokens.TryGetValue(at("end")), *whileKey);
    EXPECT_EQ(linked.tokenTable[at("while")], *whileKey);
    LNode** def = linked.startTokens.TryGetValue(at("t"));
    ASSERT_NE(def, nullptr);
    ASSERT_EQ((*def)->kind, LNode::kVarDef);
    // The definition is not one of its own uses: the three are the loop condition, the
    // assignment's target and its value.
    EXPECT_EQ(static_cast<LVarDefNode*>(*def)->uses.size(), 3u);
    LNode** use = linked.startTokens.TryGetValue(at("t", 3));
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(static_cast<LVarNode*>(*use)->def, *def);
    // Token t number 3 is the assigned value. Values hang directly in the scope; only targets
    // belong to the assignment node.
    EXPECT_EQ((*use)->parent->kind, LNode::kScope);
}

// The live state answers for globals the text does not set; its stack is left
// as it was, a running call's values included, whatever the globals table does.
TEST(LuaNames, LiveStateLookups) {
    LuaState state;
    lua_State* L = state.L;
    lua_pushinteger(L, 7);  // a running call's value
    EXPECT_TRUE(brnLuaGlobalIsSet(L, "print"));
    EXPECT_FALSE(brnLuaGlobalIsSet(L, "nothing"));
    // The explicit length keeps the zero byte inside the name; built from the bare literal, the
    // string would end at "pri".
    EXPECT_FALSE(brnLuaGlobalIsSet(L, std::string("pri\0nt", 6)));
    EXPECT_EQ(lua_gettop(L), 1);
    // Lua calls __index only for keys the table lacks, so print is still found directly. Of the
    // missing keys, boom raises an error, loop never returns, magic gives true and the rest give
    // nil.
    ASSERT_EQ(luaL_dostring(L, "setmetatable(_G, {__index = function(t, k) if k == 'boom' then error('x') end "
                               "if k == 'loop' then while true do end end return k == 'magic' or nil end})"),
              LUA_OK);
    EXPECT_TRUE(brnLuaGlobalIsSet(L, "magic"));
    EXPECT_FALSE(brnLuaGlobalIsSet(L, "boom"));
    // The look-up has to give up on a handler that runs forever, or this test would hang.
    EXPECT_FALSE(brnLuaGlobalIsSet(L, "loop"));
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 7);
    // No debug hook may stay behind in the state after a look-up.
    EXPECT_EQ(lua_gethook(L), nullptr);
    Linked linked("print(magic, loop)", L);
    std::string out;
    Describe(linked.root.get(), out);
    EXPECT_EQ(out, "print=known magic=known loop=unknown");
}

// Calls that stand as statements count, in function bodies too, when the string is in parentheses.
// A call used as a value, a call through a field and one inside another call's argument do not. An
// empty name is dropped, and repeated names are kept in order.
TEST(LuaNames, SearchIncludes) {
    const struct {
        const char* text;
        std::vector<std::string> modules;
    } cases[] = {
        {"require('a') function g() require('b') end require 'c' local m = require('d') x.require('e')", {"a", "b"}},
        {"require('') require('x') require('x')", {"x", "x"}},
        {"f(function() require('z') end) local h = function() require('y') end", {"y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Linked linked(c.text, nullptr);
        EXPECT_EQ(SearchIncludes(linked.root.get()), c.modules);
    }
}

// Many names in one scope cost hashed look-ups, not scans of every earlier
// name; chains far longer than the stack is deep are resolved by loops.
TEST(LuaNames, LargeTexts) {
    std::string globals, locals = "function f()\n", chain = "a";
    for (int i = 0; i < 50000; ++i) {
        globals += "g" + std::to_string(i) + " = g" + std::to_string(i) + "\n";
        // Each value refers back to an earlier local at half the index, v9 to v4, so the look-ups
        // reach across the whole scope and not just to the latest name.
        locals += "local v" + std::to_string(i) + " = v" + std::to_string(i / 2) + "\n";
    }
    locals += "end";
    for (int i = 0; i < 100000; ++i)
        chain += ".b";
    // The value starts from the same global and follows fields that exist already, so it adds no
    // second branch to the chain.
    chain += " = a.b.b";
    Linked many(globals, nullptr);
    EXPECT_EQ(many.root->globals.size(), 50000u);
    Linked scope(locals, nullptr);
    ASSERT_EQ(scope.root->children.size(), 2u);
    // The function's name is child 0 and its body is child 1, which makes this cast valid.
    EXPECT_EQ(static_cast<LScopeNode*>(scope.root->children[1])->locals.size(), 50000u);
    Linked deep(chain, nullptr);
    ASSERT_EQ(deep.root->globals.size(), 1u);
    LField* f = deep.root->globals[0]->fields[0];
    // Counting starts at 1 for the field already in hand, so the loop ends at exactly one level
    // for each ".b" of the target.
    size_t depth = 1;
    while (!f->fields.empty())
        f = f->fields[0], ++depth;
    EXPECT_EQ(depth, 100000u);
}

}  // namespace
