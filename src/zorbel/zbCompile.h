#pragma once
// From typed-script source text to analysed definitions: parsing with the
// syntax-error report, tree building, the declaration passes and analysis,
// and the messages quoted with their source line and a "#" marker.

#include <memory>
#include <string>
#include <vector>

#include "zorbel/zbClass.h"

namespace antlr4 {
class Token;
class CommonToken;
}  // namespace antlr4

// The tokens of one parse (every channel, text order; a token's index is its
// position). Copies that own their text and refer to no token source or
// input stream, so they outlive the parse.
using ZbTokenList = std::vector<std::unique_ptr<antlr4::CommonToken>>;

// After the first declaration pass of the classes and extensions in the
// stack: their second pass and their analysis, then the analysis of the
// classes that analysis makes meanwhile and of the runtime library's
// unanalysed script classes, until none is left.
void ZbAnalyse(VariablesStack& stack, const std::vector<ClassDef*>& classes,
               const std::vector<ExtensionDef*>& extensions);

// What one parsed text yields. The lists do not own the definitions; the
// token list is shared by every copy.
class CompileResult {
public:
    std::vector<ClassDef*> classes;  // interfaces, then classes, then structs
    std::vector<EnumDef*> enums;
    std::vector<ExtensionDef*> extensions;
    INode* block = nullptr;
    std::shared_ptr<ZbTokenList> tokens;

    // Parses and builds the definitions. Syntax errors go to `stack` as
    // errors (kind 1) and the result is then empty. Never throws.
    static CompileResult LoadCode(const std::string& text, VariablesStack& stack);
    // The editor's form: the definitions of whatever the text yields, syntax
    // errors or not (the parser's recovery names a missing member
    // "<missing NAME>"), from the compile-unit rule or, with `block`, the
    // statement-block rule. Syntax errors go to `stack` as errors at their
    // token, unlogged; `syntaxErrors` tells whether there were any. The token
    // list is always set. Never throws.
    static CompileResult LoadCodeForEditor(const std::string& text, VariablesStack& stack, bool block,
                                           bool& syntaxErrors);

    // Declaration passes and analysis of the definitions in a fresh stack; the
    // classes analysis makes (closures, state machines, template instances)
    // join `classes`. With no message, code generation (when a generator is
    // installed) and static constructors; true. Otherwise logs the messages
    // and answers false. `text` is the one given to LoadCode.
    bool CompileCode(std::string& text);

    // The base64 text of the stored compiled code of the extensions and
    // classes (without the "#" that a block container's text puts first).
    // Closure and coroutine classes are left out: loading makes them again.
    // Empty, with a logged line, when the code has no encoding.
    std::string SaveZB();

    // The syntax errors of LoadCode, then the messages of CompileCode, as they
    // are logged (each "line %d: %s:\n<source line>\n<marker>" or
    // "<message>: <unknown>"); warnings have no line here but are in `messages`.
    std::vector<std::string> report;
    std::vector<TError> messages;

    // Frees every definition the lists hold (they are owned by nobody else
    // once the compiled code is gone): for tools and tests.
    void DeleteDefinitions();
};

// The code generator of a compiled class: filled in by the machine-code
// generator; while null, CompileCode stops after analysis.
using ZbClassGenerator = bool (*)(ClassDef* c, const ZbTokenList* tokens);
extern ZbClassGenerator gZbClassGenerator;
// Runs the static constructors not run yet once the classes are generated:
// those of built-in classes, then those of the compiled classes, in order.
using ZbStaticRunner = void (*)(const std::vector<ClassDef*>& classes, const ZbTokenList* tokens);
extern ZbStaticRunner gZbStaticRunner;

// Byte offsets of the line feeds of a text, then its length.
std::vector<int> ZbLineTable(const std::string& text);
// Line `line` (from 1) of the text; empty beyond its end.
std::string ZbSourceLine(const std::string& text, const std::vector<int>& table, int line);
// The marker's indentation: `column` bytes of the line, a tab counting four.
int ZbMarkerIndent(const std::string& line, int column);

// Lines up to this many bytes are quoted whole under a message; of a longer
// line, the bytes within kZbQuoteContext of the marker's column, with "..."
// where it is cut.
constexpr int kZbQuoteWidth = 1000;
constexpr int kZbQuoteContext = 80;
// The errors a report quotes; the rest are counted in one last line
// (ZbMoreMessages), so that a hostile text cannot make the report huge.
constexpr size_t kZbMaxReportedErrors = 1000;

// A source line as a message quotes it.
struct ZbQuotedLine {
    std::string text;
    int indent = 0;  // the marker's indentation
    int room = 0;    // the "#" that fit from the marker to the end of the quote
};
// Line `line` of the text quoted for a marker at `column` (characters);
// `columnByte` is the column's byte offset within the line, -1 when unknown
// (then found by walking the line, which only long lines need).
ZbQuotedLine ZbQuoteLine(const std::string& text, const std::vector<int>& table, int line, int column,
                         int columnByte = -1);
// The line that closes a report holding only its first kZbMaxReportedErrors.
std::string ZbMoreMessages(size_t count);

// Receives the syntax errors of one parse: logs each with its source line and
// a "#" under the offending column, and records it in the stack as an error.
class ErrorListener {
public:
    ErrorListener(std::string text, VariablesStack* stack);
    // One syntax error at `line` (from 1), `column` (bytes of the line, from
    // 0); `tokenIndex` the offending token's, -1 when unknown. Returns the
    // logged text (empty when the line is not in the text).
    std::string syntaxError(int line, int column, const std::string& message, int tokenIndex);
    // Records the error as syntaxError does, without quoting it.
    void Record(int line, const std::string& message, int tokenIndex);

    bool hasErrors = false;
    int firstErrorLine = 0;

private:
    VariablesStack* stack;
    std::string text;
    std::vector<int> lines;
    // The byte offset of the column on a long line (-1 otherwise).
    int ColumnByte(int line, int column);
    int lastLine = 0, lastColumn = 0, lastColumnByte = 0;
};

// The report of analysis messages against the parsed text (see CompileCode).
std::vector<std::string> ZbReportMessages(const std::string& text, const ZbTokenList* tokens,
                                          const std::vector<TError>& messages);
