// The symbol tree built from a Lua parse tree, printed.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "langservice/lua/LuaSymbols.h"
#include "lua_test_util.h"

namespace {

// Declared ahead because Print and PrintList call each other.
std::string Print(const LNode* n);

std::string PrintList(const std::vector<LNode*>& nodes) {
    std::string out;
    for (const LNode* n : nodes)
        out += (out.empty() ? "" : " ") + Print(n);
    return out;
}

// Chains print as a.b[10]; definitions as local x / def M; assignments as
// set(targets); calls as call(callee: args)"text"; scopes as {children}.
std::string Print(const LNode* n) {
    switch (n->kind) {
    case LNode::kVar: return static_cast<const LVarNode*>(n)->name;
    case LNode::kVarDef: {
        auto* d = static_cast<const LVarDefNode*>(n);
        return (d->isLocal ? "local " : "def ") + d->name;
    }
    case LNode::kIndex: {
        auto* i = static_cast<const LIndexNode*>(n);
        // A number key keeps its brackets, while a string key prints like a name: t['x y'] and t[
        // [[x y]] ] both give "t.x y".
        return Print(i->base) + (i->isNumber ? "[" + std::to_string(i->number) + "]" : "." + i->key);
    }
    case LNode::kAssign: return "set(" + PrintList(static_cast<const LAssignNode*>(n)->targets) + ")";
    case LNode::kFuncCall: {
        auto* c = static_cast<const LFuncCallNode*>(n);
        std::string out = "call(" + Print(c->callee);
        if (!c->args.empty())
            out += ": " + PrintList(c->args);
        out += ")";
        if (!c->text.empty())
            out += "\"" + c->text + "\"";
        return out;
    }
    case LNode::kScope: return "{" + PrintList(static_cast<const LScopeNode*>(n)->children) + "}";
    }
    // Reached by the kinds without a case above, such as a keyword block.
    return "?";
}

// The keyword groups of every scope, depth first: each as its keyword texts,
// "f" marking function groups.
void PrintBlocks(const LNode* n, const TLuaSyntax& syntax, std::string& out) {
    // Besides scopes, only call arguments are entered, since a function passed to a call hangs
    // there and not among the scope's children.
    if (n->kind != LNode::kScope) {
        if (n->kind == LNode::kFuncCall)
            for (const LNode* a : static_cast<const LFuncCallNode*>(n)->args)
                PrintBlocks(a, syntax, out);
        return;
    }
    auto* s = static_cast<const LScopeNode*>(n);
    // A scope's own groups come before those of its child scopes, so an outer function's group
    // precedes that of a function inside it.
    for (const LBlock* b : s->blocks) {
        out += b->isFunction ? "f[" : "[";
        // The keywords come in the order the group stores them, which need not be text order: a
        // while loop gives "while end do".
        for (size_t i = 0; i < b->tokens.size(); ++i)
            out += (i ? " " : "") + syntax.Tokens()[b->tokens[i].firstToken]->getText();
        out += "]";
    }
    for (const LNode* c : s->children)
        PrintBlocks(c, syntax, out);
}

// The caller owns the syntax object because the nodes refer to tokens by index, and PrintBlocks
// needs the token list to turn those back into text.
std::unique_ptr<LScopeNode> Build(const std::string& text, TLuaSyntax& syntax) {
    syntax.Parse(text);
    if (!syntax.Tree())
        return nullptr;
    LuaLangVisitor visitor;
    syntax.Tree()->accept(&visitor);
    // TakeRoot gives up the tree as a raw pointer; from here the unique_ptr deletes it.
    return std::unique_ptr<LScopeNode>(visitor.TakeRoot());
}

// A chain is kept as far as its keys are constant: "t[k].x = 1" ends at t, with k as a node of its
// own before the assignment. A call ends it too, so "a.b:c(1).d = 2" leaves a.b.c. Only a
// parenthesised string argument is kept as the call's text. A text broken off early still gives a
// root.
TEST(LuaSymbols, PrintedTrees) {
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"", "{}"},
        {"local x = x", "{local x x}"},
        {"for i = i, 10 do end", "{local i i}"},
        {"for k in pairs(k) do end", "{local k pairs k}"},
        {"if c then local y = 1 end y = 2", "{c local y set(y)}"},
        {"a.b:c(1).d = 2", "{set(a.b.c)}"},
        {"t[k].x = 1", "{k set(t)}"},
        {"x = t[10] + t['x y'] + t[ [[x y]] ] + t[ [=[x]=] ] + t[ [==[x]==] ]",
         "{set(x) t[10] t.x y t.x y t.[x] t.=[x]=}"},
        {"print(\"a\")", "{call(print)\"a\"}"},
        {"print \"a\"", "{call(print)}"},
        {"local m = require(\"m\")", "{local m require}"},
        {"({}).f()", "{}"},
        {"f(a, function(p) return p end)", "{call(f: a {local p p})}"},
        {"function M.f(self) end", "{def M.f {local self}}"},
        {"function M:f() end", "{def M.f {}}"},
        {"local function g(...) return g end", "{local g {g}}"},
        {"local a <const>, b <close> = 1", "{local a local b}"},
        {"x, y.z = y, x", "{set(x y.z) y x}"},
        {"local function", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TLuaSyntax syntax;
        std::unique_ptr<LScopeNode> root = Build(c.text, syntax);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Print(root.get()), c.tree);
    }
}

// A return joins the group of its function even from inside a loop, and at the top level it has no
// group. A break joins the nearest group around it, here the if. Keywords not typed yet are simply
// absent, as in the last case.
TEST(LuaSymbols, KeywordGroups) {
    const struct {
        const char* text;
        const char* groups;
    } cases[] = {
        {"while a do if b then break end end", "[while end do][if end break]"},
        {"return 1", ""},
        {"function f() for i = 1, 2 do return end end", "f[function end return][end do for =]"},
        {"if a then elseif b then else end", "[if else end elseif]"},
        {"repeat until x do end", "[repeat until][end do]"},
        {"for k, v in t do end", "[end do for in]"},
        {"x = function() return 1 end", "f[function end return]"},
        {"local function f() while x do", "f[function][while do]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TLuaSyntax syntax;
        std::unique_ptr<LScopeNode> root = Build(c.text, syntax);
        ASSERT_NE(root, nullptr);
        std::string out;
        PrintBlocks(root.get(), syntax, out);
        EXPECT_EQ(out, c.groups);
    }
}

// Quotes lose one character at each end and brackets two, whatever the bracket's level: "[=[x]=]"
// loses "[=" and "=]" and keeps "[x]". Input too short to hold both delimiters, such as "[[x" or a
// lone quote, becomes empty.
TEST(LuaSymbols, StringDelimiters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"'ab'", "ab"}, {"\"\"", ""}, {"[[x]]", "x"}, {"[=[x]=]", "[x]"}, {"[[", ""},
                 {"[[x", ""},    {"'", ""},    {"", ""},       {"'a", ""}};
    for (const auto& c : cases) {
        // updateStr changes its argument in place, so each case works on its own copy.
        std::string s = c.in;
        updateStr(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// A 100,000-link index chain is built and deleted without recursion.
TEST(LuaSymbols, LongIndexChain) {
    std::string text = "a";
    for (int i = 0; i < 100000; ++i)
        text += ".b";
    text += " = 1";
    TLuaSyntax syntax;
    std::unique_ptr<LScopeNode> root = Build(text, syntax);
    ASSERT_NE(root, nullptr);
    // The assigned number makes no node, which leaves the assignment as the only child.
    ASSERT_EQ(root->children.size(), 1u);
    auto* assign = static_cast<LAssignNode*>(root->children[0]);
    size_t links = 0;
    // The target is the last link, and each base leads one link inwards until the variable a ends
    // the loop. Print would recurse once for each link, so the chain is counted here instead.
    for (LNode* n = assign->targets[0]; n->kind == LNode::kIndex; n = static_cast<LIndexNode*>(n)->base)
        ++links;
    EXPECT_EQ(links, 100000u);
}

}  // namespace
