#pragma once
// The language service of a script editor holding typed-script text: every
// change runs the compiler's front end over the whole text and colours each
// token, marks errors and warnings, keeps what hover and completion read,
// and stores the compiled code into the script object being edited; plus
// the editor's entry points that compile and run source at once.

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/brnobjref.h"
#include "gui/scripteditor.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStatements.h"

class AutocompleteData;
class ListBox;
class ScrollPane;
class Tooltip;
class TBrennacObject;
struct AutoCompleteStruct;

class ZorbelLangInterface : public LangInterface {
public:
    ZorbelLangInterface(ScriptEditor* editor, bool blockMode, int actionPartId, bool returnsBool);
    ~ZorbelLangInterface() override;
    ZorbelLangInterface(const ZorbelLangInterface&) = delete;
    ZorbelLangInterface& operator=(const ZorbelLangInterface&) = delete;

    std::string GetSymbolAt(int position) override;
    void Cleanup() override;
    void Parse() override;
    // Going to a definition is not offered.
    void GotoDefinition() override {}
    void UpdateHover() override {}
    void OnChar(int character) override;
    // The store target is held counted: it outlives its removal from the
    // database for as long as it is selected.
    void SelectObject(TBrennacObject* object) override { selectedObject = TBrnObjRef(object); }
    void OnMovedCaret() override;

    std::string GetText(TokenRange range) const;
    // The token whose [start, end] holds the position, or -1.
    int IndexToToken(int position) const;
    // The same, or in a gap the token after it; -1 past the last token.
    int PreviousToken(int position) const;
    void AddBackdrop(const backdrop& mark);
    // The node of a token (null outside the table).
    INode* NodeAt(int token) const;
    // Shows and hides the completion list.
    void ShowList();
    void HideList();
    // Accepts the selected row of the list (nothing without one).
    void Accept();
    // The key hook: true lets the editor handle the event.
    bool KeyHook(Event* e);

    VariablesStack stack;
    ScriptEditor* editor;
    TBrnObjRef selectedObject;
    std::vector<int> tokenOffsets;
    std::shared_ptr<ZbTokenList> tokens;
    std::vector<INode*> nodeAtToken;
    // Per token its first and last position; (0, 0) when never measured.
    std::vector<std::pair<int, int>> tokenSpans;
    // The variable references and written types of the last parse, by first
    // token: the process-wide tables are refilled by every other compile.
    std::unordered_map<int, VarNode*> varNodes;
    std::unordered_map<int, bpType> typeNodes;
    std::vector<ExtensionDef*> extensions;  // owned
    INode* block = nullptr;                 // the parsed block of block mode (owned)
    bool lastSyntaxError = false;
    std::string diagnostics;   // the messages of the last parse, one a line
    size_t partialParses = 0;  // edits brought in without parsing the whole text

    ScrollPane* listPane = nullptr;
    ListBox* listBox = nullptr;
    AutocompleteData* listData = nullptr;
    bool listShown = false;
    std::string qualifier;
    int listKind = 0;
    int completionToken = -1;
    int signatureToken = -1;
    Tooltip* signatureTip = nullptr;
    bool blockMode;
    bool returnsBool;
    int actionPartId;

private:
    // Analysis state that one run leaves behind, the messages aside.
    void ResetAnalysisState();
    // Brings every table up to date with an edit that stays inside one method
    // body of a class, parsing that class again and analysing that body
    // alone; false (the caller parses in full) where the outcome could differ
    // from a full parse.
    bool Reparse(const std::string& text);
    // The steps after the analysis: positions, nodes by token, the store, the
    // log, marks, the diagnostics and colours.
    void Finish(const std::string& text);
    void DestroyDefinitions();
    void Measure(const std::string& text);
    void Store();
    void Mark();
    void Colour();
    void MemberList(int ch);
    void FullList();
    void Signature();
    void NewLineIndent();
    void CloseBraceOutdent();
    void CaretAnchor(int& x, int& y) const;
    void TooltipCheck();
    // Called by the text-changing aids: what the editor does after an edit.
    void AfterEdit();
    // A shared flag the key hook reads: false once this service is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool hookInstalled = false;
    int endPosition = 0;
    // What an edit is compared with: the text of the last parse, and how
    // many of the messages are the syntax errors that come first.
    std::string parsedText;
    size_t syntaxMessages = 0;
    bool reparseReady = false;
    // The texts generated rows insert up to their parameter list, made with
    // the list: the members they come from go with the next parse.
    std::vector<std::unique_ptr<std::string>> skeletons;
};

ZorbelLangInterface* CreateZorbelIntf(ScriptEditor* editor, bool blockMode, int actionPartId, bool returnsBool);

// The names visible at a node: its own declarations and its parents'.
void SearchVars(INode* node, std::vector<AutoCompleteStruct>& out);
// A function's parameter list ("int a, string b"), the first one left out
// unless `includeFirst`.
void GetParams(std::string& out, FunctionDef* def, bool includeFirst);
void GetParams(std::string& out, IFunctionDef* def, bool includeFirst);

// Logs the errors of a parse with their source lines.
void PrintErrors(const std::string& text, const VariablesStack& stack, const ZbTokenList* tokens);
// The short form: "message: <unknown>" for every error.
void PrintErrors(const VariablesStack& stack);

// Case-insensitive order of completion rows (bytes upper-cased with the C
// library; a name that is a prefix of another first).
bool RowNameLess(const std::string& a, const std::string& b);

// Compiles a compile unit to machine code, runs its static constructors and
// returns its classes (kept until shutdown); empty on an error.
std::vector<ClassDef*> ELoad(std::string source);
// Compiles a statement block as a temporary function and runs it once; its
// result, or 0 on an error, a warning or a failure inside.
intptr_t EExec(std::string source);
