// Re-analysis after an edit: the service that lexes and parses again only
// what the edit reached ends exactly where a fresh service's full parse does.
#include <gtest/gtest.h>

#include <string>

#include "gui/skinmanager.h"
#include "luaservice/LuaLangInterface.h"

namespace {

// Checks that a service which parses again after an edit ends in the same state as one that sees
// the edited text for the first time. Each case parses a text, changes the editor's text directly,
// parses again with the same service, and gives the result to a second editor and service. Both
// states are flattened into strings of regions, marks, token positions and the token table, so one
// comparison covers them all and a failure prints the difference.
std::string Look(const ScriptEditor& e, const LuaLangInterface& s) {
  std::string out;
  for (const region& r : e.regions)
    out += std::to_string(r.start) + "-" + std::to_string(r.end) + ":" + std::to_string(r.colour) + " ";
  out += "|";
  for (const backdrop& b : e.backdrops) out += std::to_string(b.start) + "-" + std::to_string(b.end) + ":" + b.message + " ";
  out += "|";
  for (int p : s.tokenPositions) out += std::to_string(p) + " ";
  out += "|";
  // Nodes are written as kind and token range, because each service builds its own and their
  // addresses differ. A null entry prints as "-" and so keeps its place in the table.
  for (const LNode* n : s.tokenTable)
    out += n ? std::to_string(n->kind) + "@" + std::to_string(n->range.firstToken) + "-" + std::to_string(n->range.lastToken) + " "
             : "- ";
  return out;
}

// Has nested blocks, a long string over two lines, a comment and a function inside a statement, so
// that an edit can reach beyond the line it is made on.
const char* const kBase =
    "local M = {}\n"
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
  // The styles are looked up through the shared instance, so it is set before the first parse and
  // cleared at the end, when the local skin goes. Colours run from 100 for keyword to 110 for
  // scope; being distinct, they show a wrong class in the comparison.
  SkinManager skin;
  SkinManager::instance = &skin;
  const char* styles[] = {"keyword", "string", "knownglobal", "comment", "foreground", "upvalue", "unknown", "field",
                          "warning", "error", "scope"};
  for (int i = 0; i < int(std::size(styles)); ++i) skin.SetTextColor(styles[i], 100 + i);
  const std::string base = kBase;
  // Some small edits reach far: "[[" before the note has no closing bracket after it, so the
  // string runs to the end of the text, and "]]" after "lo" turns the rest of the string into
  // code.
  const struct {
    const char* name;
    size_t at;       // byte offset in the base text
    size_t erase;    // bytes removed there
    const char* put; // then inserted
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
    // Parse gets no hint of where the text changed; the service has to find that by itself.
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

// Nesting at the limit: one more opening typed, or a closing taken away
// after a loop keyword, is refused as a fresh parse refuses it.
TEST(LuaIncremental, NestingLimitHoldsAfterEdits) {
  // The 256 openings lie at 4 to 259, the 1 at 260 and the first closing at 261. Adding one
  // opening gives 257, and removing one closing leaves the brackets open into the loop's line.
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
    // No error is spelled out here: whatever the fresh parse reports at the limit is what the
    // edited one must report.
    EXPECT_EQ(Look(editor, *service), Look(fresh, check)) << c.name;
  }
}

}  // namespace
