// Completion in a Lua script editor over a small game and its live state:
// candidates per context, order, keeping and closing, acceptance,
// indentation, keys, the call tip, and hostile states and texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/controls.h"
#include "lua_editor_fixture.h"

namespace {

using luatest::EditorTest;
using LuaCompletion = EditorTest;

TEST_F(LuaCompletion, WordListHoldsGlobalsAndKeywordsSortedWithoutCase) {
    run("Zeta = 1 alpha = 2 Alpha = 3 _under = 4");
    Type("a");
    ASSERT_TRUE(Shown());
    EXPECT_EQ(service->completionMode, 0);
    for (const char* name : {"print", "game", "Zeta", "_under", "local", "goto", "end", "alpha", "Alpha"})
        EXPECT_TRUE(Listed(name)) << name;
    const std::vector<std::string> rows = Rows();
    for (size_t i = 1; i < rows.size(); ++i) {
        std::string a = rows[i - 1], b = rows[i];
        for (char& c : a)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : b)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_LE(a, b) << rows[i - 1] << " before " << rows[i];
    }
    // "_" sorts after the letters.
    const auto at = [&](const char* n) { return std::find(rows.begin(), rows.end(), n) - rows.begin(); };
    EXPECT_GT(at("_under"), at("Zeta"));
    EXPECT_EQ(Selected().substr(0, 1) == "a" || Selected().substr(0, 1) == "A", true) << Selected();
    // Typing moves the selection; the list is never filtered.
    Type("s");
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Selected(), "assert");
    EXPECT_EQ(Rows(), rows);
}

TEST_F(LuaCompletion, MemberCandidatesPerContext) {
    run("tbl = {alpha = 1, beta = 2, [1] = 3} nothing = nil");
    const struct {
        const char* text;
        std::vector<const char*> listed;
        std::vector<const char*> absent;
    } cases[] = {
        // a data object: the seven fixed members and its schema's fields, unprefixed
        {"game.", {"id", "empty", "tableId", "name", "order", "parent", "parentField"}, {"gameName"}},
        // a script table: its string keys only
        {"tbl.", {"alpha", "beta"}, {"1", "id"}},
        // fields that the text itself assigns
        {"local t = {} t.x = 1 t.y = 2\nt.", {"x", "y"}, {}},
        {"glob = {} glob.inner = {} glob.inner.deep = 1\nglob.inner.", {"deep"}, {"inner"}},
        // inside a block the token table holds the block; the expression before
        // the dot is taken instead
        {"function f(args) if args.x then end\n args.", {"x"}, {}},
        {"if tbl then\n  tbl.", {"alpha", "beta"}, {}},
        // the value of an assignment, not its target
        {"seen = tbl.", {"alpha", "beta"}, {}},
        {"a, b = 1, tbl.", {"alpha", "beta"}, {}},
        {"tbl.gamma = game.", {"parentField"}, {"alpha"}},
        // a whole table of game objects lists the objects' names
        {"Scenes.", {"Room", "Hall"}, {}},
    };
    for (const auto& c : cases) {
        SetText("");
        Type(c.text);
        EXPECT_TRUE(Shown()) << c.text;
        EXPECT_EQ(service->completionMode, 1) << c.text;
        for (const char* name : c.listed)
            EXPECT_TRUE(Listed(name)) << c.text << " lists " << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(Listed(name)) << c.text << " leaves out " << name;
        Press(36);
        EXPECT_FALSE(Shown());
    }
}

TEST_F(LuaCompletion, GameObjectFieldsComeFromItsSchema) {
    Type("game.");
    ASSERT_TRUE(Shown());
    const std::vector<std::string> rows = Rows();
    // schema fields beyond the seven fixed members, none with its prefix
    EXPECT_GT(rows.size(), 7u);
    for (const std::string& r : rows)
        EXPECT_NE(r.rfind("game", 0), 0u) << r;
    EXPECT_EQ(service->completionData->rows[0].type, "field");
}

TEST_F(LuaCompletion, NothingToListLeavesItClosed) {
    for (const char* text : {"nothing.", "undefinedName.", "42 ", "x = 1 "}) {
        SetText("");
        Type(text);
        EXPECT_FALSE(Shown()) << text;
    }
}

TEST_F(LuaCompletion, KeepingAndClosing) {
    const struct {
        const char* typed;
        bool open;
        bool inserted;
    } cases[] = {{"x", true, true}, {"7", true, true}, {"_", false, true}, {"(", false, true}, {"$", false, true}};
    for (const auto& c : cases) {
        SetText("");
        Type("pr");
        ASSERT_TRUE(Shown());
        Type(c.typed);
        EXPECT_EQ(Shown(), c.open) << c.typed;
        EXPECT_EQ(editor->text, std::string("pr") + c.typed);
        Press(36);
    }
    // The caret leaving the word closes the list.
    SetText("");
    Type("x = 1\npr");
    ASSERT_TRUE(Shown());
    editor->selections[0] = TextBox::Selection(0, 0, 0);
    service->OnMovedCaret();
    EXPECT_FALSE(Shown());
}

TEST_F(LuaCompletion, KeysWhileTheListIsOpen) {
    run("tbl = {alpha = 1, beta = 2, gamma = 3}");
    Type("tbl.");
    ASSERT_TRUE(Shown());
    const size_t caret = Caret();
    EXPECT_EQ(Selected(), "alpha");
    EXPECT_FALSE(Key(2, 74));
    Key(4, 74);
    EXPECT_EQ(Selected(), "beta");
    EXPECT_EQ(Caret(), caret);
    Key(2, 73);
    EXPECT_EQ(Selected(), "alpha");
    Key(2, 74);
    // Tab: no tab on the way down, the selected entry on the way up.
    EXPECT_FALSE(Key(2, 60));
    EXPECT_EQ(editor->text, "tbl.");
    Key(4, 60);
    EXPECT_EQ(editor->text, "tbl.beta");
    EXPECT_EQ(Caret(), editor->text.size());
    EXPECT_FALSE(Shown());
    // Without a list the keys are the editor's.
    Key(2, 60);
    EXPECT_EQ(editor->text, "tbl.beta  ");
}

TEST_F(LuaCompletion, ClickOnAnEntryAcceptsIt) {
    run("tbl = {alpha = 1, beta = 2}");
    Type("tbl.");
    ASSERT_TRUE(Shown());
    service->completionList->SelectionClear();
    service->completionList->SelectionAdd(1, true);
    EXPECT_EQ(editor->text, "tbl.beta");
    EXPECT_TRUE(editor->HasFocus());
}

TEST_F(LuaCompletion, Acceptance) {
    const struct {
        const char* text;
        const char* name;
        const char* result;
        size_t caret;
    } cases[] = {
        {"x = pa", "parent", "x = parent", 10},
        {"obj.me", "a b", "obj[\"a b\"]", 10},
        {"obj.", "a b", "obj[\"a b\"]", 10},
        {"obj.q", "say \"hi\"", "obj[\"say \\\"hi\\\"\"]", 17},
        {"obj.e", "end", "obj[\"end\"]", 10},
        {"obj.x", "back\\slash\n", "obj[\"back\\\\slash\\x0a\"]", 22},
        // ":" does not end a word: the range reaches back to the start of obj
        {"obj:me", "method", "method", 6},
        {"", "a b", "[\"a b\"]", 7},
        {"t._", "field", "t._field", 8},
    };
    for (const auto& c : cases) {
        SetText(c.text);
        Type(" ");  // makes the list objects
        SetText(c.text);
        service->completionData->rows.assign(1, AutoCompleteStruct(c.name, "field", ADLocal, nullptr));
        service->completionList->SetSelection(0);
        service->AcceptSelected();
        EXPECT_EQ(editor->text, c.result) << c.text << " + " << c.name;
        EXPECT_EQ(Caret(), c.caret) << c.text;
    }
    // No selected row, or a row past the items: nothing is inserted.
    SetText("x = pa");
    service->completionData->rows.clear();
    service->AcceptSelected();
    service->completionList->selection.assign(1, 5);
    service->AcceptSelected();
    EXPECT_EQ(editor->text, "x = pa");
}

TEST_F(LuaCompletion, ReturnIndentsLikeTheLineAbove) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"\t {", "\t {\n     "}, {"    x = 1", "    x = 1\n    "}, {"if a then {", "if a then {\n"}, {"", "\n"}};
    for (const auto& c : cases) {
        SetText(c.text);
        Type("\n");
        EXPECT_EQ(editor->text, c.result) << c.text;
        EXPECT_EQ(Caret(), editor->text.size());
    }
}

TEST_F(LuaCompletion, CallTips) {
    run("function live(x, y, ...) end function livenone() end");
    const struct {
        const char* text;
        const char* tip;
    } cases[] = {
        {"function f(a, b) end\nf(", "f(a, b)"},
        {"local function g(a, ...) end\ng(1,", "g(a, ...)"},
        {"local m = {} m.h = function(self, k) end\nm.h(", "m.h(self, k)"},
        {"live(", "live(x, y, ...)"},
        {"livenone(", "livenone()"},
        {"print(", ""},  // a C function has none
        {"unknown(", ""},
    };
    for (const auto& c : cases) {
        SetText("");
        Type(c.text);
        Tooltip* tip = service->callTip;
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(root->HasOverlay(tip), *c.tip != 0) << c.text;
        if (*c.tip) {
            EXPECT_EQ(tip->text, c.tip) << c.text;
        }
    }
    // The caret leaving the call drops the tip.
    SetText("");
    Type("function f(a, b) end\nf(1)");
    editor->selections[0] = TextBox::Selection(0, 0, 0);
    service->OnMovedCaret();
    EXPECT_FALSE(root->HasOverlay(service->callTip));
    EXPECT_EQ(service->callTipToken, -1);
}

// The live state as scripts may leave it: a looping __index on _G, a forged
// "__name", objects with no table; every lookup leaves the stack as it was.
TEST_F(LuaCompletion, HostileLiveState) {
    run("fake = setmetatable({tableId = 3, shown = 1}, {__name = 'Brennac.TBrennacObject'}) "
        "fakelist = setmetatable({7, 'x'}, {__name = 'Brennac.TBrennacTable'})");
    lua_pushinteger(L, 99);
    const int top = lua_gettop(L);
    Type("fake.");
    EXPECT_TRUE(Listed("shown"));
    EXPECT_FALSE(Listed("parentField"));
    Press(36);
    Type("\nfakelist.");
    EXPECT_FALSE(Shown());
    EXPECT_EQ(lua_gettop(L), top);
    run("setmetatable(_G, {__index = function(t, k) while true do end end})");
    SetText("");
    Type("missing.");
    Type("\nmissing(");
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(lua_tointeger(L, -1), 99);
    lua_pop(L, 1);
}

TEST_F(LuaCompletion, LongIndexChainIsWalkedByLoops) {
    std::string text = "a = {}\na";
    for (int i = 0; i < 100000; ++i)
        text += ".b";
    SetText(text);
    Type(".");
    EXPECT_FALSE(Shown());
}

TEST_F(LuaCompletion, ServiceLifetimes) {
    // Hover after Cleanup reads nothing that is gone.
    Type("local x = 1 print(x)");
    service->Cleanup();
    EXPECT_EQ(service->GetSymbolAt(7), "");
    service->OnMovedCaret();
    // Tab on an empty list.
    SetText("");
    Type(" ");
    Press(60);
    EXPECT_EQ(editor->text, "   ");
    // A replaced service takes its filter along and leaves no overlay.
    Type("pr");
    ASSERT_TRUE(Shown());
    ScrollPane* overlay = service->completionOverlay;
    delete service;
    editor->langInterface = service = new LuaLangInterface(editor, nullptr, game.get());
    EXPECT_FALSE(editor->eventFilter);
    EXPECT_FALSE(root->HasOverlay(overlay));
    Press(74);
    Type("x");
    EXPECT_TRUE(Shown());
}

}  // namespace
