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
#include "gui/autocomplete.h"
#include "gui/scripteditor.h"
#include "langservice/lua/LuaNames.h"
#include "langservice/lua/LuaSyntax.h"

class TBrennac;
class TBrennacObject;
class ScrollPane;
class Tooltip;
class wxCriticalSection;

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
    // A typed character, after the editor inserted it and parsed again: opens,
    // keeps or closes the completion list, indents after Return, notes calls.
    void OnChar(int character) override;
    void SelectObject(TBrennacObject* object) override { selectedObject = object; }
    // Follows the caret with the list's selection and drops a left call tip.
    void OnMovedCaret() override;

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

    // The editor's key filter while the service is attached: arrows, Tab and
    // Escape go to the open list; false keeps the event from the editor.
    bool FilterEvent(Event* e);
    // Replaces what was typed of the word with the selected entry.
    void AcceptSelected();
    // The call tip's text for the call whose "(" or "," is at the token:
    // "name(a, b, ...)" for a function defined in the text or a Lua function
    // of the live state; empty otherwise.
    std::string CallTipText(int token);

    ScriptEditor* editor;
    TBrennacObject* selectedObject = nullptr;
    std::vector<int> tokenPositions;
    std::vector<LNode*> tokenTable;
    ScrollPane* completionOverlay = nullptr;
    ListBox* completionList = nullptr;
    AutocompleteData* completionData = nullptr;  // owned by the list
    bool completionShown = false;
    int completionMode = 0;  // 0 words, 1 members
    int completionToken = 0;
    int callTipToken = -1;
    Tooltip* callTip = nullptr;
    Dictionary<int, LNode*> startTokenNodes;
    StringHashMap<std::string, FieldEntry*>* fieldMap;
    TBrennac* game;

private:
    void MemberCompletion(int position);
    LNode* ExpressionEndingAt(int typed);
    void WordCompletion(int position);
    void AutoIndent();
    void ShowList(std::vector<AutoCompleteStruct>& candidates);
    void CloseList();
    void CaretAnchor(int& x, int& y);
    void LiveMembers(const std::vector<LNode*>& path, std::vector<AutoCompleteStruct>& out);

    void BuildTree();
    void UpdateTree(const TLuaChange& change);
    bool UpdatePiece(const TLuaChange& change);
    void WalkPositions(const std::string& text, size_t bomBytes);
    size_t WalkFrom(const std::string& text, size_t bomBytes, size_t at, size_t i, size_t running, size_t base,
                    size_t a, size_t stopFrom, size_t stopAfterChar);
    void UpdatePositions(const std::string& text, size_t bomBytes, const TLuaChange& change, long byteDelta);
    void MarkErrors(const std::vector<TError>& errors);
    void Colour();
    void MarkRange(int first, int last);
    // The token's style, an index into kStyles.
    enum Style : size_t { sKeyword, sString, sKnownGlobal, sComment, sForeground, sUpvalue, sUnknown, sField };
    size_t StyleOf(size_t token) const;
    static constexpr size_t kStyleCount = 8;
    static const char* const kStyles[kStyleCount];

    TLuaSyntax syntax;
    LScopeNode* root = nullptr;
    // Per statement of the outermost block: how many of the root's children
    // and blocks it made; empty when the tree cannot be updated piecewise.
    std::vector<std::pair<size_t, size_t>> unitNodes;
    // Per token: first and last text position; (0, 0) when never reached.
    std::vector<std::pair<int, int>> tokenSpans;
    // startTokenNodes by token index, for the colouring.
    std::vector<LNode*> startNodes;
    // Names as the last resolution left them, and one statement's links taken
    // back while the tree was updated (Link follows when pieceUnlinked).
    LuaNameIndex nameIndex;
    LuaPieceLinks pieceLinks;
    bool namesResolved = false;
    bool pieceUnlinked = false;
    size_t pieceCount = 0;  // the new children of the piece's scope
    long pieceFirst = 0, pieceOldLast = 0, pieceNewLast = 0;
    // startTokenNodes follows startNodes when GetSymbolAt reads it.
    bool startTokensStale = false;
    void Resolve(size_t oldTokens);
    int endPosition = 0;      // the position just past the text
    size_t lastTextSize = 0;  // the text of the last Parse: its size in bytes
    size_t lastBom = 0;       // and the bytes of its byte-order mark
};

// The editor's event filter of one service; by it the service knows that
// the editor's filter is still its own.
struct LuaCompletionFilter {
    LuaLangInterface* service;
    bool operator()(Event* e) const { return service->FilterEvent(e); }
};

// Taken around every read of a field-name map.
wxCriticalSection& globalSearch();

// Every string literal of a Lua text in text order, delimiters included.
void GetStrings(const std::string& text, const std::function<void(const std::string&)>& found);

// Every use and assignment of every global name path of a Lua text, with the
// line of the reference; `modules` receives the text's required modules.
void GetGlobals(const std::string& text,
                const std::function<void(const std::vector<std::string*>& path, int line, bool assigned)>& found,
                std::vector<std::string>& modules);

// The text with every occurrence of `from` replaced by `to`, left to right.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
