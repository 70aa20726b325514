// Re-analysis after an edit: the service that lexes and parses again only
// what the edit reached ends exactly where a fresh service's full parse does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "script/script_fixture.h"
#include "gui/skinmanager.h"
#include "langservice/lua/LuaLangInterface.h"
#include "langservice/lua/LuaSyntax.h"

namespace {

std::string Look(const ScriptEditor& e, const LuaLangInterface& s) {
    std::string out;
    for (const region& r : e.regions)
        out += std::to_string(r.start) + "-" + std::to_string(r.end) + ":" + std::to_string(r.colour) + " ";
    out += "|";
    for (const backdrop& b : e.backdrops)
        out += std::to_string(b.start) + "-" + std::to_string(b.end) + ":" + b.message + " ";
    out += "|";
    for (int p : s.tokenPositions)
        out += std::to_string(p) + " ";
    out += "|";
    for (const LNode* n : s.tokenTable)
        out += n ? std::to_string(n->kind) + "@" + std::to_string(n->range.firstToken) + "-" +
                       std::to_string(n->range.lastToken) + " "
                 : "- ";
    return out;
}

const char* const kBase = "local M = {}\n"
                          "function M.first(a, b)\n"
                          "  if a then\n"
                          "    local x = a + b\n"
                          "    return x\n"
                          "  end\n"
                          "  return b\n"
                          "end\n"
                          "do\n"
                          "  local s = [[long\n"
                          "string]] -- note\n"
                          "  M.second = function(c) return c * 2 end\n"
                          "end\n"
                          "print(M.first(1, 2), M.second(3))\n";

TEST(LuaIncremental, EditsMatchAFreshParse) {
    SkinManager skin;
    SkinManager::instance = &skin;
    const char* styles[] = {"keyword", "string", "knownglobal", "comment", "foreground", "upvalue",
                            "unknown", "field",  "warning",     "error",   "scope"};
    for (int i = 0; i < int(std::size(styles)); ++i)
        skin.SetTextColor(styles[i], 100 + i);
    const std::string base = kBase;
    const struct {
        const char* name;
        size_t at;        // byte offset in the base text
        size_t erase;     // bytes removed there
        const char* put;  // then inserted
    } cases[] = {
        {"letter inside a nested block", base.find("a + b"), 0, "z"},
        {"blank splitting a name", base.find("local x") + 7, 0, " "},
        {"line feed in a function", base.find("return b"), 0, "\n"},
        {"letter making an error", base.find("return x"), 0, "("},
        {"missing end", base.find("  end\n"), 5, ""},
        {"top-level statement", base.find("print"), 0, "x"},
        {"closing a long bracket earlier", base.find("long") + 2, 0, "]]"},
        {"opening a long bracket", base.find("-- note"), 0, "[["},
        {"comment turned on", base.find("M.second"), 0, "--"},
        {"start of the text", 0, 0, "-"},
        {"end of the text", base.size(), 0, "x = 1"},
        {"multi-byte character", base.find("note"), 0, "\xC3\xA9"},
        {"ill-formed byte", base.find("note"), 0, "\xFF"},
        {"byte-order mark", 0, 0, "\xEF\xBB\xBF"},
        {"everything removed", 0, base.size(), ""},
        {"text replaced", 0, base.size(), "local y = 2"},
    };
    for (const auto& c : cases) {
        ScriptEditor editor;
        auto* service = new LuaLangInterface(&editor, nullptr, nullptr);
        editor.langInterface = service;
        editor.text = base;
        service->Parse();
        editor.text.replace(c.at, c.erase, c.put);
        service->Parse();
        // and a second edit on top, undoing the first
        ScriptEditor fresh;
        LuaLangInterface check(&fresh, nullptr, nullptr);
        fresh.text = editor.text;
        check.Parse();
        EXPECT_EQ(Look(editor, *service), Look(fresh, check)) << c.name;
        editor.text = base;
        service->Parse();
        fresh.text = base;
        check.Parse();
        EXPECT_EQ(Look(editor, *service), Look(fresh, check)) << c.name << ", undone";
    }
    SkinManager::instance = nullptr;
}

// A return ends its block: what follows it is no statement of the block.
// A text that goes on after one, edited there or not at all, parses again as
// a full parse reads it: the rest is reported where that parse reports it
// (found by the luaparser fuzz target).
TEST(LuaIncremental, TextAfterAReturnParsesAsInAFullParse) {
    const struct {
        const char* text;
        const char* edited;
    } cases[] = {
        {"return(e)y)y", "return(e)y)y"},
        {"return(e)y)y", "return(e)y)y "},
        {"x = 1\nreturn x\ny = 2\n", "x = 1\nreturn x\ny = 23\n"},
        {"x = 1\nreturn x\ny = 2\n", "x = 1\nreturn x\n"},
        {"f()\nreturn #t > 0 end\nfor k, v in t do end\n", "f()\nreturn #t > 0 end\nfor k, v ir t do end\n"},
    };
    auto said = [](const TLuaSyntax& s) {
        std::string out;
        for (const TSyntaxError& e : s.Errors())
            out += std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message + "\n";
        for (const antlr4::Token* t : s.Tokens())
            out += t->getText() + " ";
        return out;
    };
    for (const auto& c : cases) {
        TLuaSyntax editor;
        editor.Parse(c.text);
        TLuaChange change;
        const bool incremental = editor.Reparse(c.edited, change);
        TLuaSyntax fresh;
        fresh.Parse(c.edited);
        if (incremental) {
            EXPECT_EQ(said(editor), said(fresh)) << c.edited;
        }
    }
}

// What the caret features read back at every token: the symbol and its marks
// (the keyword groups' tokens, the uses of definitions, globals and fields).
std::string Symbols(ScriptEditor& e, LuaLangInterface& s) {
    std::string out;
    for (size_t t = 0; t + 1 < s.Tokens().size(); ++t) {
        out += s.GetSymbolAt(s.Span(t).first) + "[";
        for (const backdrop& b : e.backdrops)
            out += std::to_string(b.start) + "-" + std::to_string(b.end) + " ";
        out += "]";
    }
    return out;
}

// The fields of every definition, global and field, in their lists' order
// (completion lists them from there); globals by name.
std::string Fields(const LuaLangInterface& s) {
    std::string out;
    std::vector<const std::vector<LField*>*> lists;
    std::vector<std::string> owners;
    if (!s.Root())
        return out;
    brnForEachNode({s.Root()}, [&](LNode* n) {
        if (n->kind == LNode::kVarDef) {
            lists.push_back(&static_cast<LVarDefNode*>(n)->fields);
            owners.push_back(static_cast<LVarDefNode*>(n)->name + "@" + std::to_string(n->range.firstToken));
        }
    });
    std::vector<const LGlobal*> globals(s.Root()->globals.begin(), s.Root()->globals.end());
    std::sort(globals.begin(), globals.end(), [](const LGlobal* a, const LGlobal* b) { return a->name < b->name; });
    for (const LGlobal* g : globals) {
        lists.push_back(&g->fields);
        owners.push_back(g->name);
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        out += owners[i] + "{";
        std::vector<const std::vector<LField*>*> pending{lists[i]};
        while (!pending.empty()) {
            const std::vector<LField*>* list = pending.back();
            pending.pop_back();
            for (const LField* f : *list) {
                out += f->name + "(" + std::to_string(f->uses.size()) + ") ";
                pending.push_back(&f->fields);
            }
            out += "; ";
        }
        out += "} ";
    }
    return out;
}

// Fields met first, or no more, where an edit reaches: their lists keep the
// order of first use that a fresh parse gives them.
TEST(LuaIncremental, FieldsKeepTheOrderOfTheirFirstUse) {
    const std::string base = "local t = {}\n"
                             "print(t.b)\n"
                             "local function f()\n"
                             "  for i = 1, 2 do\n"
                             "    print(t.a, i)\n"
                             "  end\n"
                             "end\n"
                             "print(t.a.x, t.c, t.b.y)\n";
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } cases[] = {
        {"a field used first in the edit", "print(t.a, i)", "print(t.c, t.a, i)"},
        {"a field's first use leaves", "print(t.a, i)", "print(i)"},
        {"a new field", "print(t.a, i)", "print(t.a, t.d, i)"},
        {"a sub-field first", "print(t.a, i)", "print(t.a.x, t.b.z, i)"},
    };
    for (const auto& c : cases) {
        ScriptEditor editor;
        auto* service = new LuaLangInterface(&editor, nullptr, nullptr);
        editor.langInterface = service;
        editor.text = base;
        service->Parse();
        editor.text.replace(base.find(c.from), std::string(c.from).size(), c.to);
        service->Parse();
        ScriptEditor fresh;
        LuaLangInterface check(&fresh, nullptr, nullptr);
        fresh.text = editor.text;
        check.Parse();
        EXPECT_EQ(Fields(*service), Fields(check)) << c.name;
        EXPECT_EQ(Look(editor, *service), Look(fresh, check)) << c.name;
        editor.text = base;
        service->Parse();
        fresh.text = base;
        check.Parse();
        EXPECT_EQ(Fields(*service), Fields(check)) << c.name << ", undone";
    }
}

// Every character typed or removed at every place of a text whose statements
// sit in functions, loops and branches: the service that parses again only
// the statement around the edit agrees with a fresh one, marks included.
TEST(LuaIncremental, StatementEditsMatchAFreshParse) {
    SkinManager skin;
    SkinManager::instance = &skin;
    skin.SetTextColor("scope", 7);
    const std::string base = "local t = {}\n"
                             "function t.run(n, f)\n"
                             "  for i = 1, n do\n"
                             "    while f(i) do\n"
                             "      if i > 2 then break elseif i < 0 then return i end\n"
                             "      local g = function(k) return k + i end\n"
                             "      t[i] = g(i)\n"
                             "    end\n"
                             "    repeat n = n - 1 until n < i\n"
                             "  end\n"
                             "  pcall(function() return t.x end)\n"
                             "  return t\n"
                             "end\n"
                             "do local s = '\xC3\xA9' print(t.run, s) end\n";
    const char kTyped[] = "a \n)e";
    for (size_t at = 0; at <= base.size(); ++at) {
        for (size_t k = 0; k < sizeof kTyped; ++k) {
            ScriptEditor editor;
            auto* service = new LuaLangInterface(&editor, nullptr, nullptr);
            editor.langInterface = service;
            editor.text = base;
            service->Parse();
            if (k + 1 == sizeof kTyped) {
                if (at == base.size())
                    continue;
                editor.text.erase(at, 1);
            } else {
                editor.text.insert(at, 1, kTyped[k]);
            }
            service->Parse();
            ScriptEditor fresh;
            LuaLangInterface check(&fresh, nullptr, nullptr);
            fresh.text = editor.text;
            check.Parse();
            ASSERT_EQ(Look(editor, *service), Look(fresh, check)) << at << " " << k;
            ASSERT_EQ(Symbols(editor, *service), Symbols(fresh, check)) << at << " " << k;
            ASSERT_EQ(Fields(*service), Fields(check)) << at << " " << k;
            // and back
            editor.text = base;
            service->Parse();
            fresh.text = base;
            check.Parse();
            ASSERT_EQ(Look(editor, *service), Look(fresh, check)) << at << " " << k << " undone";
            ASSERT_EQ(Symbols(editor, *service), Symbols(fresh, check)) << at << " " << k << " undone";
        }
    }
    SkinManager::instance = nullptr;
}

// A global that the live state gains or loses between two edits: the read
// that the second edit did not reach is judged again, as a fresh parse
// judges it.
class LuaIncrementalLive : public scripttest::ScriptTest {};

TEST_F(LuaIncrementalLive, KeptReadsAskTheLiveStateAgain) {
    SkinManager skin;
    SkinManager::instance = &skin;
    skin.SetTextColor("knownglobal", 1);
    skin.SetTextColor("unknown", 2);
    ScriptEditor editor;
    auto* service = new LuaLangInterface(&editor, nullptr, game.get());
    editor.langInterface = service;
    editor.text = "print(liveLater)\nlocal function f(a)\n  for i = 1, a do\n    print(i + 1)\n  end\nend\n";
    service->Parse();
    ASSERT_GE(editor.regions.size(), 3u);
    EXPECT_EQ(editor.regions[2].colour, 2);
    for (const char* chunk : {"liveLater = 1", "liveLater = nil"}) {
        run(chunk);
        // inside the loop: only the call statement is parsed again
        editor.text.insert(editor.text.find("+ 1") + 3, "0");
        service->Parse();
        ScriptEditor fresh;
        LuaLangInterface check(&fresh, nullptr, game.get());
        fresh.text = editor.text;
        check.Parse();
        EXPECT_EQ(Look(editor, *service), Look(fresh, check)) << chunk;
        EXPECT_EQ(editor.regions[2].colour, chunk == std::string("liveLater = 1") ? 1 : 2) << chunk;
    }
    SkinManager::instance = nullptr;
}

// Nesting at the limit: one more opening typed, or a closing taken away
// after a loop keyword, is refused as a fresh parse refuses it.
TEST(LuaIncremental, NestingLimitHoldsAfterEdits) {
    const std::string deep = "x = " + std::string(256, '(') + "1" + std::string(256, ')') + "\nwhile y do end\n";
    const struct {
        const char* name;
        size_t at;
        size_t erase;
        const char* put;
    } cases[] = {
        {"one more bracket", 4, 0, "("},
        {"a closing bracket taken away", deep.find(')'), 1, ""},
        {"loop keyword taken away", deep.find("while"), 5, ""},
        {"a letter inside", deep.find('1'), 0, "a"},
    };
    for (const auto& c : cases) {
        ScriptEditor editor;
        auto* service = new LuaLangInterface(&editor, nullptr, nullptr);
        editor.langInterface = service;
        editor.text = deep;
        service->Parse();
        editor.text.replace(c.at, c.erase, c.put);
        service->Parse();
        ScriptEditor fresh;
        LuaLangInterface check(&fresh, nullptr, nullptr);
        fresh.text = editor.text;
        check.Parse();
        EXPECT_EQ(Look(editor, *service), Look(fresh, check)) << c.name;
    }
}

}  // namespace
