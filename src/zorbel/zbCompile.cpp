// The source compile pipeline: parse, build the tree, run the declaration
// passes and analysis, and report messages against the source text.

#include "zorbel/zbCompile.h"

#include <algorithm>
#include <exception>

#include "base/wxlog.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/zbTreeCreator.h"

ZbClassGenerator gZbClassGenerator = nullptr;

std::vector<int> ZbLineTable(const std::string& text) {
  std::vector<int> table;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') table.push_back(static_cast<int>(i));
  table.push_back(static_cast<int>(text.size()));
  return table;
}

std::string ZbSourceLine(const std::string& text, const std::vector<int>& table, int line) {
  if (line < 1 || line > static_cast<int>(table.size())) return {};
  int begin = line == 1 ? 0 : table[line - 2] + 1;
  int end = table[line - 1];
  if (begin > end) return {};
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

int ZbMarkerIndent(const std::string& line, int column) {
  int n = std::max(column, 0);
  for (int i = 0; i < column && i < static_cast<int>(line.size()); ++i)
    if (line[static_cast<size_t>(i)] == '\t') n += 3;
  return n;
}

// ---------------------------------------------------------------------------
// Syntax errors

ErrorListener::ErrorListener(std::string t, VariablesStack* s) : stack(s), text(std::move(t)) {}

std::string ErrorListener::syntaxError(int line, int column, const std::string& message, int tokenIndex) {
  if (firstErrorLine == 0) firstErrorLine = line;
  if (lines.empty()) lines = ZbLineTable(text);
  hasErrors = true;
  std::string logged;
  if (line >= 1 && line <= static_cast<int>(lines.size())) {
    std::string quoted = ZbSourceLine(text, lines, line);
    int n = ZbMarkerIndent(quoted, column);
    std::string marker(static_cast<size_t>(n), ' ');
    if (n != static_cast<int>(quoted.size()) + 1) marker += '#';
    logged = zbFormat("line %d: %s:\n%s\n%s", line, message.c_str(), quoted.c_str(), marker.c_str());
    if (wxLog::loglevel >= 2) wxLog::log(2, L"%s", logged.c_str());
  }
  // A syntax error blocks the compile like any error of the analysis.
  stack->messages.push_back(TError{message, 1, tokenIndex, tokenIndex});
  return logged;
}

// ---------------------------------------------------------------------------
// Parsing

CompileResult CompileResult::LoadCode(const std::string& text, VariablesStack& stack) {
  CompileResult result;
  TZorbelSyntax syntax;
  bool ok = syntax.Parse(text, eZorbelEntry::CompileUnit);
  auto tokens = std::make_shared<ZbTokenList>();
  tokens->reserve(syntax.Tokens().size());
  for (antlr4::Token* t : syntax.Tokens()) tokens->push_back(std::make_unique<antlr4::CommonToken>(t));

  if (!ok || !syntax.Tree()) {
    ErrorListener listener(text, &stack);
    auto report = [&](int line, int column, const std::string& message, int token) {
      std::string logged = listener.syntaxError(line, column, message, token);
      result.report.push_back(logged.empty() ? zbFormat("%s: %s", message.c_str(), "<unknown>") : logged);
    };
    for (const TSyntaxError& e : syntax.Errors())
      report(static_cast<int>(e.line), static_cast<int>(e.column), e.message, static_cast<int>(e.tokenIndex));
    if (syntax.Errors().empty()) report(0, 0, "the text could not be parsed", -1);
    return result;
  }
  try {
    ZorbelTreeCreator creator;
    antlrcpp::Any built = syntax.Tree()->accept(&creator);
    if (!built.is<CompileResult>()) {
      stack.messages.push_back(TError{"the tree of the text could not be built", 1, -1, -1});
      return result;
    }
    CompileResult& r = built.as<CompileResult&>();
    result.classes = r.classes;
    result.enums = r.enums;
    result.extensions = r.extensions;
    result.block = r.block;
  } catch (const std::exception& e) {
    // Only a malformed tree gets here; what was built so far is lost.
    stack.messages.push_back(TError{std::string("the tree of the text could not be built: ") + e.what(), 1, -1, -1});
    return CompileResult();
  }
  result.tokens = std::move(tokens);
  return result;
}

// ---------------------------------------------------------------------------
// Compiling

namespace {

template <class T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool CompileResult::CompileCode(std::string& text) {
  VariablesStack S;
  for (ClassDef* c : classes)
    if (c) S.localClasses.put(c->name, c);
  for (EnumDef* e : enums)
    if (e) S.localEnums.put(e->name, e);
  for (ClassDef* c : classes)
    if (c) c->PhaseOne(&S);
  for (ExtensionDef* e : extensions)
    if (e) e->PhaseOne(&S);
  if (!classes.empty()) {
    for (ClassDef* c : classes)
      if (c) c->PhaseTwo(&S);
    S.phase = 1;
    for (ClassDef* c : classes)
      if (c) c->SemanticAnalysis(&S);
  } else {
    S.phase = 1;
  }
  for (ExtensionDef* e : extensions)
    if (e) e->SemanticAnalysis(&S);
  // Classes made during analysis are analysed too; a walk by index, as
  // analysing one may register more.
  for (bool again = true; again;) {
    again = false;
    for (auto& entry : S.localClasses)
      if (entry.second && !entry.second->isAnalysed) {
        entry.second->SemanticAnalysis(&S);
        again = true;
        break;
      }
  }
  for (bool again = true; again;) {
    again = false;
    for (auto& entry : bpInternalClasses())
      if (entry.second && !entry.second->isAnalysed && !entry.second->isBuiltIn) {
        entry.second->SemanticAnalysis(&S);
        again = true;
        break;
      }
  }
  for (auto& entry : S.localClasses)
    if (entry.second && !Contains(classes, entry.second)) classes.push_back(entry.second);
  for (auto& entry : S.localEnums)
    if (entry.second && !Contains(enums, entry.second)) enums.push_back(entry.second);

  messages = S.messages;
  report = ZbReportMessages(text, tokens.get(), messages);
  if (!messages.empty()) {
    if (wxLog::loglevel >= 2)
      for (const std::string& line : report) wxLog::log(2, L"%s", line.c_str());
    return false;
  }
  if (gZbClassGenerator)
    for (ClassDef* c : classes)
      if (c && !gZbClassGenerator(c, tokens.get())) return false;
  return true;
}

std::vector<std::string> ZbReportMessages(const std::string& text, const ZbTokenList* tokens,
                                          const std::vector<TError>& messages) {
  std::vector<std::string> out;
  std::vector<int> lines = ZbLineTable(text);
  // Token positions count characters; the text is bytes: one walk maps both.
  std::vector<std::pair<int, int>> bytes;
  if (tokens) {
    bytes.assign(tokens->size(), {0, 0});
    size_t next = 0;
    size_t character = 0;
    size_t offset = 0;
    int start = 0;
    while (offset <= text.size() && next < tokens->size()) {
      const antlr4::CommonToken& t = *(*tokens)[next];
      if (t.getType() == antlr4::Token::EOF || t.getStartIndex() > t.getStopIndex()) {
        bytes[next++] = {static_cast<int>(offset), static_cast<int>(offset)};
        continue;
      }
      if (character == t.getStartIndex()) start = static_cast<int>(offset);
      if (character == t.getStopIndex()) {
        bytes[next++] = {start, static_cast<int>(offset)};
        continue;
      }
      if (offset == text.size()) break;
      unsigned char c = static_cast<unsigned char>(text[offset]);
      size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
      offset = std::min(text.size(), offset + len);
      ++character;
    }
  }
  auto tokenAt = [&](int index) -> const antlr4::CommonToken* {
    if (!tokens || index < 0 || index >= static_cast<int>(tokens->size())) return nullptr;
    return (*tokens)[static_cast<size_t>(index)].get();
  };
  for (const TError& e : messages) {
    if (e.isError != 1) continue;
    const antlr4::CommonToken* first = tokenAt(e.firstToken);
    if (e.firstToken == -1 || !first) {
      out.push_back(zbFormat("%s: %s", e.message.c_str(), "<unknown>"));
      continue;
    }
    int L = static_cast<int>(first->getLine());
    int c = static_cast<int>(first->getCharPositionInLine());
    std::string quoted = ZbSourceLine(text, lines, L);
    int n = ZbMarkerIndent(quoted, c);
    int lastIndex = tokenAt(e.lastToken) ? e.lastToken : e.firstToken;
    int run = bytes[static_cast<size_t>(lastIndex)].second - bytes[static_cast<size_t>(e.firstToken)].first + 1;
    run = std::max(0, std::min(run, static_cast<int>(quoted.size()) + 1 - n));
    std::string marker(static_cast<size_t>(n), ' ');
    marker.append(static_cast<size_t>(run), '#');
    out.push_back(zbFormat("line %d: %s:\n%s\n%s", L, e.message.c_str(), quoted.c_str(), marker.c_str()));
  }
  return out;
}

void CompileResult::DeleteDefinitions() {
  for (ClassDef* c : classes) delete c;
  for (EnumDef* e : enums) delete e;
  for (ExtensionDef* e : extensions) delete e;
  delete block;
  classes.clear();
  enums.clear();
  extensions.clear();
  block = nullptr;
}
