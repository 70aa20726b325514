// The typed-script language service: the front end over the editor text,
// token positions, colours, error marks, the stored compiled code and hover.

#include "zorbel/langservice/ZorbelLangInterface.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>
#include <unordered_set>

#include <cxxabi.h>

#include "base/base64.h"
#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "gui/controls.h"
#include "gui/scrollpane.h"
#include "gui/skinmanager.h"
#include "zorbel/RecognizerSupport.h"
#include "zorbel/ZorbelLexer.h"
#include "gui/autocomplete.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbEncode.h"
#include "zorbel/zbTreeCreator.h"

namespace {

// Turns the editor's text into tokens, analysed definitions and per-token lookup tables, then uses
// these to store compiled code, underline messages, colour the text and answer hover requests.
// Parse drives it all: it loads the new text, frees the previous definitions, runs the analysis
// phases, measures the tokens and only then stores, marks and colours. Marks, colours and hover
// depend on the measured positions, and the node tables hold plain pointers into the definitions,
// so both are valid only until the next Parse or Cleanup.
int TextColor(const char* name) { return SkinManager::instance ? SkinManager::instance->GetTextColor(name) : 0; }

// Colour class of every token type of the lexer's vocabulary.
enum eColourClass : uint8_t { ccForeground, ccString, ccKeyword, ccNumber, ccComment, ccName };

// Built once, on first use, by asking a lexer over empty text for its vocabulary. Keywords are
// matched by their literal spelling rather than by token constant, and a type that no step below
// claims stays ccForeground.
const std::vector<eColourClass>& ColourClasses() {
  static const std::vector<eColourClass> table = [] {
    antlr4::ANTLRInputStream none("");
    ZorbelLexer lexer(&none);
    const antlr4::dfa::Vocabulary& v = lexer.getVocabulary();
    std::vector<eColourClass> t(static_cast<size_t>(v.getMaxTokenType()) + 1, ccForeground);
    static const char* const keywords[] = {
        "try", "catch", "is", "as", "break", "continue", "while", "repeat", "until", "if", "else", "for", "function",
        "null", "false", "true", "in", "return", "enum", "class", "struct", "interface", "override", "unowned",
        "weak", "extension", "outlet", "do", "var", "new", "switch", "case", "default", "get", "set", "ref",
        "static", "yield"};
    // Token type 0 is ANTLR's invalid type, so the walk starts at 1. Literal names come in quotes:
    // 'while' loses them before it is compared with the list.
    for (size_t type = 1; type < t.size(); ++type) {
      std::string literal = v.getLiteralName(type);
      if (literal.size() >= 2 && literal.front() == '\'') literal = literal.substr(1, literal.size() - 2);
      for (const char* k : keywords)
        if (literal == k) t[type] = ccKeyword;
    }
    for (size_t type : {ZorbelLexer::REGEX, ZorbelLexer::INTERPOLATED_REGULAR_STRING_START,
                        ZorbelLexer::INTERPOLATED_VERBATIM_STRING_START, ZorbelLexer::ONECHAR_STRING,
                        ZorbelLexer::REGULAR_CHAR_INSIDE, ZorbelLexer::VERBATIM_DOUBLE_QUOTE_INSIDE,
                        ZorbelLexer::DOUBLE_QUOTE_INSIDE, ZorbelLexer::REGULAR_STRING_INSIDE,
                        ZorbelLexer::VERBATIM_INSIDE_STRING})
      t[type] = ccString;
    for (size_t type : {ZorbelLexer::INT, ZorbelLexer::HEX, ZorbelLexer::FLOAT, ZorbelLexer::HEX_FLOAT})
      t[type] = ccNumber;
    t[ZorbelLexer::COMMENT] = t[ZorbelLexer::LINE_COMMENT] = ccComment;
    t[ZorbelLexer::NAME] = t[ZorbelLexer::SIMPLE_NAME] = ccName;
    return t;
  }();
  return table;
}

// Every class these definitions made, for finding what still points at them.
bool RefersTo(const bpType& t, const std::unordered_set<ClassDef*>& ours) {
  // Looks through template arguments at any depth, so a type that merely mentions one of these
  // classes as an argument counts too.
  if (t.classDef && ours.count(t.classDef)) return true;
  for (const bpType& a : t.templateArgs)
    if (RefersTo(a, ours)) return true;
  return false;
}

// Takes an extension method out of a class the service does not own, so the
// class keeps nothing of a text that is gone.
void Unbind(FunctionDef* f) {
  ClassDef* t = f->owner;
  if (!t) return;
  t->extensionMethods.erase(std::remove(t->extensionMethods.begin(), t->extensionMethods.end(), f),
                            t->extensionMethods.end());
  // The name may lead to the method itself, to an overload set holding it, or by now to something
  // else. Comparing by identity leaves an unrelated member of the same name in place.
  INode* e = nullptr;
  if (!t->members.get(f->name, &e) || !e) return;
  if (e == f) {
    t->members.remove(f->name);
  } else if (e->kind == nkOverloadNode) {
    auto* set = static_cast<OverloadNode*>(e);
    set->overloads.erase(std::remove(set->overloads.begin(), set->overloads.end(), f), set->overloads.end());
    // The set outlives the method, so its last choice must not keep pointing at it.
    if (set->chosen == f) set->chosen = nullptr;
  }
}

}  // namespace

ZorbelLangInterface::ZorbelLangInterface(ScriptEditor* e, bool bm, int id, bool rb)
    : editor(e), blockMode(bm), returnsBool(rb), actionPartId(id) {}

ZorbelLangInterface* CreateZorbelIntf(ScriptEditor* editor, bool blockMode, int actionPartId, bool returnsBool) {
  return new ZorbelLangInterface(editor, blockMode, actionPartId, returnsBool);
}

ZorbelLangInterface::~ZorbelLangInterface() {
  *alive = false;
  DestroyDefinitions();
  nodeAtToken.clear();
  if (editor) {
    // The editor outlives its service only when its owner replaces it: the
    // hook must not reach this one any more.
    if (hookInstalled && editor->eventFilter) editor->eventFilter = nullptr;
    // Overlays are taken off the base before they are deleted below, as the base would otherwise
    // keep pointers to them. A signatureToken of -1 means the tip is not shown.
    if (BaseContainer* base = editor->GetBase()) {
      if (signatureTip && signatureToken != -1) base->RemoveOverlay(signatureTip);
      if (listPane && listShown) base->RemoveOverlay(listPane);
    }
  }
  signatureToken = -1;
  // The pane deletes its list box, which deletes its rows.
  delete listPane;
  delete signatureTip;
}

// Frees the result of one parse in an order that keeps every pointer readable while it is needed:
// methods are unbound from foreign classes and array classes are dropped first, then the classes
// themselves go. The set also ensures that a class reachable under two names is deleted once.
void ZorbelLangInterface::DestroyDefinitions() {
  std::unordered_set<ClassDef*> ours;
  for (auto& entry : stack.localClasses)
    if (entry.second) ours.insert(entry.second);
  for (ExtensionDef* x : extensions)
    if (x)
      for (FunctionDef* f : x->methods)
        if (f && !ours.count(f->owner)) Unbind(f);
  // Array classes the compiler registered process-wide for elements of these
  // classes would keep pointing at them.
  std::vector<short> stale;
  // The names are gathered first and removed in a second loop, so the table does not change while
  // it is being walked. Arrays among our own classes are skipped because they are deleted with the
  // others, and doing it here too would free them twice.
  for (auto& entry : bpInternalClasses())
    if (entry.second && entry.second->isArray && !ours.count(entry.second) && RefersTo(entry.second->elementType, ours))
      stale.push_back(entry.first);
  for (short n : stale) {
    ClassDef* c = nullptr;
    bpInternalClasses().get(n, &c);
    bpInternalClasses().remove(n);
    delete c;
  }
  for (ClassDef* c : ours) delete c;
  stack.localClasses.clear();
  for (auto& entry : stack.localEnums) delete entry.second;
  stack.localEnums.clear();
  for (ExtensionDef* x : extensions) delete x;
  extensions.clear();
  delete block;
  block = nullptr;
  varNodes.clear();
  typeNodes.clear();
  // The table keeps its length but forgets the nodes, so NodeAt answers null instead of a freed
  // node.
  std::fill(nodeAtToken.begin(), nodeAtToken.end(), nullptr);
}

void ZorbelLangInterface::Cleanup() {
  tokens.reset();
  stack.messages.clear();
  DestroyDefinitions();
  // What it pointed into is gone.
  nodeAtToken.clear();
}

// ---------------------------------------------------------------------------
// Parse

void ZorbelLangInterface::Parse() {
  // The analysis state of the previous text goes too: a text whose
  // declarations nested too deep must not stop the analysis of the next.
  stack.messages.clear();
  stack.phase = 0;
  stack.declarationsTooDeep = false;
  stack.declarationDepth = 0;
  stack.classStack.clear();
  stack.callArgLists.clear();
  stack.flowNodes.clear();
  stack.resolveHint = nullptr;
  stack.resolveHints.clear();
  stack.boundaryFlags.clear();
  for (auto* m : stack.variableScopes) delete m;
  stack.variableScopes.clear();
  for (auto* m : stack.argumentScopes) delete m;
  stack.argumentScopes.clear();
  const std::string text = editor ? editor->GetText() : std::string();
  // The process-wide tables hold this parse only while it runs.
  ::typeNodes().clear();
  VarNodes().clear();
  CompileResult r = CompileResult::LoadCodeForEditor(text, stack, blockMode, lastSyntaxError);
  // The old definitions must go before the new ones enter the same maps; called after the puts
  // below, this would delete what was just loaded.
  DestroyDefinitions();
  tokens = r.tokens;
  if (editor) editor->ResetSymbols(std::string());
  for (ClassDef* c : r.classes)
    if (c) stack.localClasses.put(c->name, c);
  for (EnumDef* e : r.enums)
    if (e) stack.localEnums.put(e->name, e);
  extensions = r.extensions;
  block = r.block;
  // A name defined twice keeps one definition in the map; the others go.
  for (ClassDef* c : r.classes) {
    // Whichever definition the map holds is the one kept, so this does not depend on how put
    // treats an existing name.
    ClassDef* kept = nullptr;
    if (c && stack.localClasses.get(c->name, &kept) && kept != c) delete c;
  }
  for (EnumDef* e : r.enums) {
    EnumDef* kept = nullptr;
    if (e && stack.localEnums.get(e->name, &kept) && kept != e) delete e;
  }
  ClassDef* actionParts = nullptr;
  if (blockMode && block) {
    // Loose statements are analysed as the body of a static method in a class made for them;
    // action part 7 gets a method "__ap7". Its return type is bool or nil, as the service was told
    // on creation.
    actionParts = new ClassDef(TokenRange());
    actionParts->isBuiltIn = false;
    actionParts->name = pnActionParts;
    auto* f = new FunctionDef(block->range);
    char name[32];
    std::snprintf(name, sizeof name, "__ap%d", actionPartId);
    f->name = TypeLookup(name);
    // The analysis works on a copy, because the original block is what Store writes and what is
    // deleted at the end of this method.
    f->body = static_cast<BlockNode*>(block->CloneTemplate({}, {}));
    f->isStatic = true;
    f->virtualMode = vmNone;
    f->owner = actionParts;
    f->returnType = returnsBool ? bpType(bpBool) : bpType(bpNil);
    actionParts->methods.push_back(f);
    ClassDef* old = nullptr;
    // A class of the text that bears the reserved name gives way to the generated one.
    if (stack.localClasses.get(pnActionParts, &old) && old != actionParts) delete old;
    stack.localClasses.put(pnActionParts, actionParts);
  }
  // The loops below walk this copy, so classes that the analysis might add to the map neither
  // upset the iteration nor get traversed.
  std::vector<ClassDef*> classes;
  for (auto& entry : stack.localClasses)
    if (entry.second) classes.push_back(entry.second);
  stack.phase = 0;
  // Each phase finishes for all the classes before the next one begins, so a class can rely on
  // what the earlier phase did for the others whatever their order. When declarations nest too
  // deep, only the first phase runs, yet the text is still measured, marked and coloured.
  for (ClassDef* c : classes) c->PhaseOne(&stack);
  for (ExtensionDef* x : extensions)
    if (x) x->PhaseOne(&stack);
  if (!stack.declarationsTooDeep) {
    for (ClassDef* c : classes) c->PhaseTwo(&stack);
    stack.phase = 1;
    for (ClassDef* c : classes) c->SemanticAnalysis(&stack);
    for (ExtensionDef* x : extensions)
      if (x) x->SemanticAnalysis(&stack);
  }
  // The types recorded process-wide during this parse move into the member table, which Colour and
  // hover read later.
  std::swap(typeNodes, ::typeNodes());
  ::typeNodes().clear();

  Measure(text);
  nodeAtToken.assign(tokens ? tokens->size() : 0, nullptr);
  const int count = static_cast<int>(nodeAtToken.size());
  // Links a node to its parent and enters it for every token it covers. A later visit overwrites
  // an earlier one: after a node over tokens 3 to 9 and then one over 5 alone, token 5 leads to
  // the second and the rest to the first. The range is clipped to the token list, and a node with
  // no valid range still gets its parent.
  auto visit = [&](INode* node, INode* parent) {
    if (!node) return;
    node->parent = parent;
    if (node->kind == nkVarNode) varNodes[node->range.firstToken] = static_cast<VarNode*>(node);
    const int first = node->range.firstToken, last = std::min(node->range.lastToken, count - 1);
    if (first < 0 || first > last) return;
    for (int i = first; i <= last; ++i) nodeAtToken[static_cast<size_t>(i)] = node;
  };
  for (ClassDef* c : classes) {
    const char* n = TypeName(c->name);
    if (c == actionParts || (n && std::strchr(n, '<'))) continue;
    c->Traverse(nullptr, visit);
  }
  // Traversed last, so that its nodes win wherever token ranges overlap.
  if (actionParts) actionParts->Traverse(nullptr, visit);

  // Only a syntax error prevents storing; messages from the analysis do not.
  if (!selectedObject.IsEmpty() && !lastSyntaxError) Store();
  if (wxLog::loglevel >= 2) PrintErrors(text, stack, tokens.get());
  Mark();
  diagnostics.clear();
  for (const TError& e : stack.messages) diagnostics += e.message + "\n";
  if (onDiagnostics) onDiagnostics(diagnostics);
  Colour();
  // The lookup tables were filled from the classes, including the copied body, so nothing in them
  // points into this block.
  delete block;
  block = nullptr;
}

// Converts token positions, which count characters, to editor positions in one pass over text and
// tokens together. A character counts as one on its own line, while earlier lines count with their
// full byte length. In "é\nab" with a two-byte é, the newline is at 1 and "a" at 3, because the
// extra byte is added once the line ends.
void ZorbelLangInterface::Measure(const std::string& text) {
  const size_t n = tokens ? tokens->size() : 0;
  tokenSpans.assign(n, {0, 0});
  size_t cursor = 0;
  int counter = 0, extra = 0, lineOffset = 0, start = 0;
  auto arrive = [&](int position) {
    // One character can both start and end a token, so both tests run for it. The saved span is
    // inclusive, and the cursor then moves to the next token, which starts later and ends the
    // loop.
    while (cursor < n) {
      const antlr4::CommonToken& t = *(*tokens)[cursor];
      // The end-of-text token, like an empty one, has no character to arrive at. The cursor stays
      // there, and the remaining spans keep their initial {0, 0}.
      if (t.getType() == antlr4::Token::EOF || t.getStopIndex() < t.getStartIndex()) return;
      if (static_cast<size_t>(counter) == t.getStartIndex()) start = position;
      if (static_cast<size_t>(counter) != t.getStopIndex()) return;
      tokenSpans[cursor++] = {start, position};
    }
  };
  if (!text.empty()) {
    brnSourceCharacters(text, [&](size_t offset, size_t length) {
      arrive(counter + lineOffset);
      extra += static_cast<int>(length) - 1;
      // The surplus bytes take effect only from the next line on.
      if (text[offset] == '\n') lineOffset = extra;
      ++counter;
    });
  }
  endPosition = counter + lineOffset;
  // The same spans laid flat for binary search: token i has its start at 2 * i and its inclusive
  // end at 2 * i + 1.
  tokenOffsets.clear();
  tokenOffsets.reserve(2 * n);
  for (const auto& s : tokenSpans) {
    tokenOffsets.push_back(s.first);
    tokenOffsets.push_back(s.second);
  }
}

// Serialises the definitions behind a marker byte and the code version, packs them and sets the
// result on the selected object as "#" followed by base64 text. The version is copied in the
// machine's own byte order. Extensions come first, then classes, enums and the block.
void ZorbelLangInterface::Store() {
  std::string body;
  body.push_back(static_cast<char>(0xFF));
  const int32_t version = kZbCodeVersion;
  body.append(reinterpret_cast<const char*>(&version), 4);
  std::string error;
  // After the first failure nothing more is written, so the error text stays that of the node that
  // failed.
  bool ok = true;
  for (ExtensionDef* x : extensions)
    if (ok && x) ok = ZbWriteNode(body, x, error);
  for (auto& entry : stack.localClasses) {
    ClassDef* c = entry.second;
    // The class made for the action part is left out, since its statements are stored as the block
    // itself.
    if (!ok || !c || c->name == pnActionParts) continue;
    const std::string name = TypeName(c->name);
    if (name.find("ScopeNode") != std::string::npos || name.find("zbStateMachine") != std::string::npos ||
        name.find('<') != std::string::npos || name.find("[]") != std::string::npos)
      continue;
    ok = ZbWriteNode(body, c, error);
  }
  for (auto& entry : stack.localEnums)
    if (ok && entry.second) ok = ZbWriteNode(body, entry.second, error);
  if (ok && block) ok = ZbWriteNode(body, block, error);
  const std::string payload = ok ? ZbPackBody(body) : std::string();
  if (ok && payload.empty()) error = "compressing the code failed";
  if (payload.empty()) {
    // The object keeps the code it had.
    if (wxLog::loglevel >= 0) wxLog::log(0, L"the compiled code cannot be stored: %s", error.c_str());
    return;
  }
  const std::string code =
      "#" + base64_encode(reinterpret_cast<const unsigned char*>(payload.data()), static_cast<unsigned>(payload.size()));
  selectedObject.GetObjectPointer()->SetValue(903, code.c_str(), eSendChanged);
}

// Rebuilds the underlines from the messages of the last parse. Clearing the list also removes any
// highlights left by hover.
void ZorbelLangInterface::Mark() {
  if (!editor) return;
  editor->backdrops.clear();
  const int n = static_cast<int>(tokenSpans.size());
  if (n == 0) return;
  // The end-of-text token is never measured: a mark there runs from the
  // last token's start to the end of the text.
  auto span = [&](int index) -> std::pair<int, int> {
    const antlr4::CommonToken& t = *(*tokens)[static_cast<size_t>(index)];
    if (t.getType() != antlr4::Token::EOF) return tokenSpans[static_cast<size_t>(index)];
    const int before = n >= 2 ? tokenSpans[static_cast<size_t>(n - 2)].first : 0;
    return {before, std::max(before, endPosition - 1)};
  };
  for (const TError& e : stack.messages) {
    // Tokens beyond the list cannot be placed, so the message gets no mark. A negative token
    // stands for the last entry of the list, normally the end of the text.
    if (e.firstToken >= n || e.lastToken >= n) continue;
    const int first = e.firstToken < 0 ? n - 1 : e.firstToken;
    const int last = e.lastToken < 0 ? n - 1 : e.lastToken;
    const int start = span(first).first;
    // The maximum keeps a mark from ending before it starts, and the added 1 turns the inclusive
    // end into an exclusive one: a token spanning 4 to 6 is marked from 4 to 7.
    const int end = std::max(start, span(last).second) + 1;
    backdrop mark(static_cast<unsigned long>(start), static_cast<unsigned long>(end),
                  TextColor(e.isError == 1 ? "error" : "warning"), backdrop::Underline, e.message);
    auto& list = editor->backdrops;
    // Insertion keeps the list sorted by start. If the mark found there covers the same span, the
    // new message is dropped and the earlier one keeps its text and colour.
    auto at = std::find_if(list.begin(), list.end(), [&](const backdrop& b) { return b.start >= mark.start; });
    if (at != list.end() && at->start == mark.start && at->end == mark.end) continue;
    list.insert(at, mark);
  }
}

// Emits one region per token, in token order. Only names need the results of the analysis; other
// tokens take the colour of their class directly.
void ZorbelLangInterface::Colour() {
  if (!editor) return;
  editor->regions.clear();
  const auto& classes = ColourClasses();
  const size_t n = tokens ? tokens->size() : 0;
  editor->regions.reserve(n);
  // In the order of eColourClass, without an entry for ccName, which must therefore never be used
  // as an index here.
  static const char* const names[] = {"foreground", "string", "keyword", "knownglobal", "comment"};
  int colours[5];
  for (int i = 0; i < 5; ++i) colours[i] = TextColor(names[i]);
  const int field = TextColor("field");
  for (size_t i = 0; i < n; ++i) {
    const size_t type = (*tokens)[i]->getType();
    // ANTLR's end-of-text type is the largest size_t, far outside the table, hence the bounds
    // check.
    eColourClass cls = type < classes.size() ? classes[type] : ccForeground;
    int colour = colours[ccForeground];
    if (cls == ccName) {
      auto v = varNodes.find(static_cast<int>(i));
      // Locals share the colour of numbers, and other variables with a known type get the field
      // colour. A name with neither stays in the foreground colour.
      if (v != varNodes.end() && v->second) {
        if (v->second->local)
          colour = colours[ccNumber];
        else if (bpType* t = v->second->GetType(); t && t->kind != bpNil)
          colour = field;
      }
      // Checked after the variables, so a name recorded as a type takes its colour from here even
      // if it is also a variable.
      auto t = typeNodes.find(static_cast<int>(i));
      if (t != typeNodes.end()) {
        switch (t->second.kind) {
          case bpObject: case bpArray: case bpFuncPtr: case bpMemFuncPtr: case bpFunc: colour = field; break;
          default: colour = colours[ccKeyword];
        }
      }
    } else {
      colour = colours[cls];
    }
    region r;
    r.start = static_cast<size_t>(tokenSpans[i].first);
    r.end = static_cast<size_t>(tokenSpans[i].second) + 1;
    r.colour = colour;
    r.subfont = -1;
    editor->regions.push_back(r);
  }
}

void PrintErrors(const std::string& text, const VariablesStack& stack, const ZbTokenList* tokens) {
  if (wxLog::loglevel < 2) return;
  for (const std::string& line : ZbReportMessages(text, tokens, stack.messages)) wxLog::log(2, L"%s", line.c_str());
}

// With no text or tokens at hand there is no position to report, so only errors are logged and
// warnings are left out.
void PrintErrors(const VariablesStack& stack) {
  if (wxLog::loglevel < 2) return;
  for (const TError& e : stack.messages)
    if (e.isError == 1) wxLog::log(2, L"%s: %s", e.message.c_str(), "<unknown>");
}

// ---------------------------------------------------------------------------
// Positions

std::string ZorbelLangInterface::GetText(TokenRange range) const {
  // Joins the tokens of an inclusive range, cut off at the end of the list. The end-of-text token
  // is skipped because its text would be a placeholder, not source.
  std::string out;
  if (range.firstToken < 0 || !tokens) return out;
  for (int i = range.firstToken; i <= range.lastToken && i < static_cast<int>(tokens->size()); ++i) {
    const antlr4::CommonToken& t = *(*tokens)[static_cast<size_t>(i)];
    if (t.getType() != antlr4::Token::EOF) out += t.getText();
  }
  return out;
}

namespace {

// The first entry, among those before the end-of-text token's pair, not
// less than the position; -1 when none.
int Search(const std::vector<int>& offsets, int position) {
  // The last pair belongs to the end-of-text token and is {0, 0}, which would break the ascending
  // order that the binary search needs.
  if (offsets.size() < 2) return -1;
  auto end = offsets.end() - 2;
  auto it = std::lower_bound(offsets.begin(), end, position);
  return it == end ? -1 : static_cast<int>(it - offsets.begin());
}

}  // namespace

// Landing on an odd entry means the position lies after a token's start and not past its end. On
// an even entry it must equal the start, or it falls in a gap. With offsets 0, 2, 4, 4 before the
// final pair, position 1 gives token 0, 3 gives -1 and 4 gives token 1.
int ZorbelLangInterface::IndexToToken(int position) const {
  const int e = Search(tokenOffsets, position);
  if (e < 0) return -1;
  if (e % 2 == 1 || tokenOffsets[static_cast<size_t>(e)] == position) return e / 2;
  return -1;
}

// Differs from IndexToToken only in gaps, where it returns the token that follows: with the same
// offsets, position 3 gives token 1. Beyond the last measured token the result is -1.
int ZorbelLangInterface::PreviousToken(int position) const {
  const int e = Search(tokenOffsets, position);
  return e < 0 ? -1 : e / 2;
}

INode* ZorbelLangInterface::NodeAt(int token) const {
  return token >= 0 && static_cast<size_t>(token) < nodeAtToken.size() ? nodeAtToken[static_cast<size_t>(token)]
                                                                       : nullptr;
}

// Goes behind marks with the same start, keeping the order by start that the insertion in Mark
// relies on as well.
void ZorbelLangInterface::AddBackdrop(const backdrop& mark) {
  if (!editor) return;
  auto& list = editor->backdrops;
  auto at = std::find_if(list.begin(), list.end(), [&](const backdrop& b) { return b.start > mark.start; });
  list.insert(at, mark);
}

// ---------------------------------------------------------------------------
// Hover

namespace {

// Uses the node's dynamic type, so the node must not be null. The demangled name is allocated with
// malloc and has to be freed here; if demangling fails, the mangled name is returned.
std::string ClassNameOf(INode* node) {
  const char* mangled = typeid(*node).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && plain ? plain : mangled;
  std::free(plain);
  return out;
}

// For these statements and definitions, hover gives the node's class name without a type.
bool TypeHidden(int kind) {
  switch (kind) {
    case nkParam: case nkFunctionDef: case nkClassDef: case nkSwitchNode: case nkBlockNode: case nkBreakNode:
    case nkWhileNode: case nkBranchNode: case nkForeachNode: case nkForNode: case nkAssignNode:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Returns a line that starts with the position and token number, such as "42 7", followed by what
// is known there. It also changes the editor: a local variable's declaration and uses are
// highlighted.
std::string ZorbelLangInterface::GetSymbolAt(int position) {
  const int scope = TextColor("scope");
  if (editor) {
    auto& list = editor->backdrops;
    // Earlier highlights are recognised by their colour alone. They go before the token lookup, so
    // hovering over a gap clears them too.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const backdrop& b) { return b.color == scope; }),
               list.end());
  }
  const int token = IndexToToken(position);
  if (token < 0) return {};
  std::string nodeText;
  if (INode* node = NodeAt(token)) {
    nodeText = ClassNameOf(node);
    // For a string directly under an index node, the type shown is that of the whole index
    // expression.
    if (node->kind == nkStringVarNode && node->parent && node->parent->kind == nkIndexNode) {
      if (bpType* t = node->parent->GetType()) nodeText += " -> " + t->GetName(false);
    } else if (!TypeHidden(node->kind)) {
      if (bpType* t = node->GetType()) nodeText += " -> " + t->GetName(false);
    }
  }
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "%d %d", position, token);
  auto v = varNodes.find(token);
  if (v != varNodes.end() && v->second) {
    VarNode* var = v->second;
    if (VarDefNode* decl = var->local) {
      auto mark = [&](INode* n) {
        const int first = n->range.firstToken, last = n->range.lastToken;
        const int pairs = static_cast<int>(tokenOffsets.size() / 2);
        // A use without a valid token range, or beyond the measured tokens, is passed over rather
        // than read outside the offsets.
        if (first < 0 || last < 0 || first >= pairs || last >= pairs) return;
        AddBackdrop(backdrop(static_cast<unsigned long>(tokenOffsets[static_cast<size_t>(2 * first)]),
                             static_cast<unsigned long>(tokenOffsets[static_cast<size_t>(2 * last + 1)] + 1), scope,
                             backdrop::Highlight, std::string()));
      };
      for (VarNode* use : decl->uses)
        if (use) mark(use);
      mark(decl);
      bpType* t = decl->GetType();
      // The highlights are already in place at this point, even though no text is returned.
      if (!t) return {};
      return std::string(prefix) + " Var: " + t->GetName(false) + " " + TypeName(decl->name) + " " + nodeText;
    }
    // Any variable without a local declaration but with a known type is labelled "Arg"; one
    // without a type falls through to the type table.
    bpType* t = var->GetType();
    if (t && t->kind != bpNil)
      return std::string(prefix) + " Arg: " + t->GetName(false) + " " + TypeName(var->name) + " " + nodeText;
  }
  auto t = typeNodes.find(token);
  if (t != typeNodes.end()) return std::string(prefix) + " Type: " + t->second.GetName(false) + " " + nodeText;
  return std::string(prefix) + " " + nodeText;
}
