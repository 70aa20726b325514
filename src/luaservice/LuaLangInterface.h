#pragma once
// The language service of a script editor that holds Lua text: on every
// formatting it lexes and parses the whole text, builds and resolves the
// symbol tree, colours every token, underlines syntax errors and keeps the
// token tables that the caret features read.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/dictionary.h"
#include "base/hashmap.h"
#include "gui/scripteditor.h"
#include "luaservice/LuaNames.h"
#include "luaservice/LuaSyntax.h"

class TBrennac;
class TBrennacObject;

// One data-model field that the owner of a field-name map describes.
struct FieldEntry {
  std::string name;
  std::vector<FieldEntry*> children;
};

class LuaLangInterface : public LangInterface {
public:
  LuaLangInterface(ScriptEditor* editor, StringHashMap<std::string, FieldEntry*>* fieldMap, TBrennac* game);
  ~LuaLangInterface() override;
  LuaLangInterface(const LuaLangInterface&) = delete;
  LuaLangInterface& operator=(const LuaLangInterface&) = delete;

  std::string GetSymbolAt(int position) override;
  void Cleanup() override;
  void Parse() override;
  void GotoDefinition() override {}
  void UpdateHover() override {}
  void OnChar(int) override {}
  void SelectObject(TBrennacObject* object) override { selectedObject = object; }
  void OnMovedCaret() override {}

  // The texts of the tokens of the range, joined with nothing between them.
  std::string GetText(const TokenRange& range) const;
  // The token that holds the position or, between tokens, the next one; -1
  // past the last token.
  int PreviousToken(int position) const;
  // The token that holds the position; -1 when none does.
  int IndexToToken(int position) const;
  // Inserts the mark after every mark that starts at or before it.
  void AddBackdrop(const backdrop& b);
  // The data-model field that a reference or an index chain names; null
  // without a field map or when the chain leaves it.
  FieldEntry* FindEntry(LNode* node, FieldEntry* unused = nullptr);

  // The first and last text position of a token, as the editor counts them.
  std::pair<int, int> Span(size_t token) const;
  const std::vector<antlr4::Token*>& Tokens() const { return syntax.Tokens(); }
  LScopeNode* Root() const { return root; }

  ScriptEditor* editor;
  TBrennacObject* selectedObject = nullptr;
  std::vector<int> tokenPositions;
  std::vector<LNode*> tokenTable;
  Dictionary<int, LNode*> startTokenNodes;
  StringHashMap<std::string, FieldEntry*>* fieldMap;
  TBrennac* game;

private:
  void WalkPositions(const std::string& text, size_t bomBytes);
  void MarkErrors(const std::vector<TError>& errors);
  void Colour();
  void MarkRange(int first, int last);
  const char* StyleOf(size_t token) const;

  TLuaSyntax syntax;
  LScopeNode* root = nullptr;
  // Per token: first and last text position; (0, 0) when never reached.
  std::vector<std::pair<int, int>> tokenSpans;
  int endPosition = 0;  // the position just past the text
};

// Every string literal of a Lua text in text order, delimiters included.
void GetStrings(const std::string& text, const std::function<void(const std::string&)>& found);

// Every use and assignment of every global name path of a Lua text, with the
// line of the reference; `modules` receives the text's required modules.
void GetGlobals(const std::string& text,
                const std::function<void(const std::vector<std::string*>& path, int line, bool assigned)>& found,
                std::vector<std::string>& modules);

// The text with every occurrence of `from` replaced by `to`, left to right.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
