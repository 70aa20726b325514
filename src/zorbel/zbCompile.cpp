// The source compile pipeline: parse, build the tree, run the declaration
// passes and analysis, and report messages against the source text.

#include "zorbel/zbCompile.h"

#include <algorithm>
#include <exception>
#include <set>
#include <tuple>

#include "base/wxlog.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/zbTreeCreator.h"

ZbClassGenerator gZbClassGenerator = nullptr;
ZbStaticRunner gZbStaticRunner = nullptr;

std::vector<int> ZbLineTable(const std::string& text) {
    std::vector<int> table;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            table.push_back(static_cast<int>(i));
    table.push_back(static_cast<int>(text.size()));
    return table;
}

std::string ZbSourceLine(const std::string& text, const std::vector<int>& table, int line) {
    if (line < 1 || line > static_cast<int>(table.size()))
        return {};
    int begin = line == 1 ? 0 : table[line - 2] + 1;
    int end = table[line - 1];
    if (begin > end)
        return {};
    return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

int ZbMarkerIndent(const std::string& line, int column) {
    int n = std::max(column, 0);
    for (int i = 0; i < column && i < static_cast<int>(line.size()); ++i)
        if (line[static_cast<size_t>(i)] == '\t')
            n += 3;
    return n;
}

namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

ZbQuotedLine ZbQuoteLine(const std::string& text, const std::vector<int>& table, int line, int column, int columnByte) {
    ZbQuotedLine q;
    const bool inText = line >= 1 && line <= static_cast<int>(table.size());
    const int begin = !inText || line == 1 ? 0 : table[static_cast<size_t>(line - 2)] + 1;
    const int end = inText ? std::max(begin, table[static_cast<size_t>(line - 1)]) : begin;
    if (end - begin <= kZbQuoteWidth) {
        q.text = ZbSourceLine(text, table, line);
        q.indent = ZbMarkerIndent(q.text, column);
        q.room = static_cast<int>(q.text.size()) + 1 - q.indent;
        return q;
    }
    // A long line is quoted around the column only: quoting it whole for every
    // message would make the report grow with the square of the line.
    int at = begin;
    int past = 0;  // characters the column lies beyond the end of the line
    if (columnByte >= 0) {
        at = std::min(begin + columnByte, end);
    } else {
        int chars = 0;
        while (at < end && chars < column) {
            ++at;
            while (at < end && Continuation(text[static_cast<size_t>(at)]))
                ++at;
            ++chars;
        }
        past = std::max(0, column - chars);
    }
    int from = std::max(begin, at - kZbQuoteContext);
    while (from > begin && Continuation(text[static_cast<size_t>(from)]))
        --from;
    int to = std::min(end, at + kZbQuoteContext);
    while (to < end && Continuation(text[static_cast<size_t>(to)]))
        ++to;
    const std::string ellipsis = "...";
    if (from > begin)
        q.text = ellipsis;
    q.indent = static_cast<int>(q.text.size()) + past;
    for (int i = from; i < at; ++i) {
        char c = text[static_cast<size_t>(i)];
        if (c == '\t')
            q.indent += 4;
        else if (!Continuation(c))
            ++q.indent;
    }
    q.text.append(text, static_cast<size_t>(from), static_cast<size_t>(to - from));
    q.room = std::max(0, static_cast<int>(q.text.size()) + 1 - q.indent);
    if (to < end)
        q.text += ellipsis;
    return q;
}

std::string ZbMoreMessages(size_t count) { return zbFormat("%d more errors not shown", static_cast<int>(count)); }

// ---------------------------------------------------------------------------
// Syntax errors

ErrorListener::ErrorListener(std::string t, VariablesStack* s) : stack(s), text(std::move(t)) {}

void ErrorListener::Record(int line, const std::string& message, int tokenIndex) {
    if (firstErrorLine == 0)
        firstErrorLine = line;
    hasErrors = true;
    // A syntax error blocks the compile like any error of the analysis.
    stack->messages.push_back(TError{message, 1, tokenIndex, tokenIndex});
}

int ErrorListener::ColumnByte(int line, int column) {
    const int begin = line == 1 ? 0 : lines[static_cast<size_t>(line - 2)] + 1;
    const int end = lines[static_cast<size_t>(line - 1)];
    if (end - begin <= kZbQuoteWidth)
        return -1;  // quoted whole; no bytes needed
    // Errors come in text order: the walk to the next column goes on from the
    // last one on the same line, so a line with many errors is walked once.
    int at = begin, chars = 0;
    if (line == lastLine && column >= lastColumn) {
        at = begin + lastColumnByte;
        chars = lastColumn;
    }
    while (at < end && chars < column) {
        ++at;
        while (at < end && Continuation(text[static_cast<size_t>(at)]))
            ++at;
        ++chars;
    }
    lastLine = line;
    lastColumn = chars;
    lastColumnByte = at - begin;
    return chars < column ? -1 : at - begin;
}

std::string ErrorListener::syntaxError(int line, int column, const std::string& message, int tokenIndex) {
    if (lines.empty())
        lines = ZbLineTable(text);
    std::string logged;
    if (line >= 1 && line <= static_cast<int>(lines.size())) {
        ZbQuotedLine q = ZbQuoteLine(text, lines, line, column, ColumnByte(line, std::max(column, 0)));
        std::string marker(static_cast<size_t>(q.indent), ' ');
        if (q.room != 0)
            marker += '#';
        logged = zbFormat("line %d: %s:\n%s\n%s", line, message.c_str(), q.text.c_str(), marker.c_str());
        BRN_LOG(2, L"%s", logged.c_str());
    }
    Record(line, message, tokenIndex);
    return logged;
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// A copy of a token that owns its text: the lexer's tokens point into the
// token source and input stream, which go with the parse.
std::unique_ptr<antlr4::CommonToken> DetachedToken(antlr4::Token* t) {
    auto copy =
        std::make_unique<antlr4::CommonToken>(std::pair<antlr4::TokenSource*, antlr4::CharStream*>{nullptr, nullptr},
                                              t->getType(), t->getChannel(), t->getStartIndex(), t->getStopIndex());
    copy->setLine(t->getLine());
    copy->setCharPositionInLine(t->getCharPositionInLine());
    copy->setTokenIndex(t->getTokenIndex());
    copy->setText(t->getText());
    return copy;
}

// The definitions of the parse tree into result; false, with a message in
// the stack, when the tree could not be built (only a malformed tree throws).
bool BuildDefinitions(TZorbelSyntax& syntax, VariablesStack& stack, CompileResult& result) {
    try {
        ZorbelTreeCreator creator;
        antlrcpp::Any built = syntax.Tree()->accept(&creator);
        if (!built.is<CompileResult>()) {
            stack.messages.push_back(TError{"the tree of the text could not be built", 1, -1, -1});
            return false;
        }
        CompileResult& r = built.as<CompileResult&>();
        result.classes = r.classes;
        result.enums = r.enums;
        result.extensions = r.extensions;
        result.block = r.block;
        return true;
    } catch (const std::exception& e) {
        stack.messages.push_back(
            TError{std::string("the tree of the text could not be built: ") + e.what(), 1, -1, -1});
        return false;
    }
}

}  // namespace

CompileResult CompileResult::LoadCode(const std::string& text, VariablesStack& stack) {
    CompileResult result;
    TZorbelSyntax syntax;
    bool ok = syntax.Parse(text, eZorbelEntry::CompileUnit);
    auto tokens = std::make_shared<ZbTokenList>();
    tokens->reserve(syntax.Tokens().size());
    for (antlr4::Token* t : syntax.Tokens())
        tokens->push_back(DetachedToken(t));

    if (!ok || !syntax.Tree()) {
        ErrorListener listener(text, &stack);
        auto report = [&](int line, int column, const std::string& message, int token) {
            std::string logged = listener.syntaxError(line, column, message, token);
            result.report.push_back(logged.empty() ? zbFormat("%s: %s", message.c_str(), "<unknown>") : logged);
        };
        size_t unshown = 0;
        for (const TSyntaxError& e : syntax.Errors()) {
            if (result.report.size() < kZbMaxReportedErrors) {
                report(static_cast<int>(e.line), static_cast<int>(e.column), e.message, static_cast<int>(e.tokenIndex));
                continue;
            }
            listener.Record(static_cast<int>(e.line), e.message, static_cast<int>(e.tokenIndex));
            ++unshown;
        }
        if (syntax.Errors().empty())
            report(0, 0, "the text could not be parsed", -1);
        if (unshown) {
            result.report.push_back(ZbMoreMessages(unshown));
            BRN_LOG(2, L"%s", result.report.back().c_str());
        }
        return result;
    }
    // What was built before a failure is lost.
    if (!BuildDefinitions(syntax, stack, result))
        return CompileResult();
    result.tokens = std::move(tokens);
    return result;
}

CompileResult CompileResult::LoadCodeForEditor(const std::string& text, VariablesStack& stack, bool block,
                                               bool& syntaxErrors) {
    CompileResult result;
    TZorbelSyntax syntax;
    syntaxErrors = !syntax.Parse(text, block ? eZorbelEntry::BlockEof : eZorbelEntry::CompileUnit);
    auto tokens = std::make_shared<ZbTokenList>();
    tokens->reserve(syntax.Tokens().size());
    for (antlr4::Token* t : syntax.Tokens())
        tokens->push_back(DetachedToken(t));
    result.tokens = tokens;
    for (const TSyntaxError& e : syntax.Errors()) {
        int token = static_cast<int>(e.tokenIndex);
        if (token < 0) {
            // A lexical error: the token that starts where the error is.
            for (antlr4::Token* t : syntax.Tokens())
                if (t->getLine() == e.line && t->getCharPositionInLine() >= e.column) {
                    token = static_cast<int>(t->getTokenIndex());
                    break;
                }
        }
        stack.messages.push_back(TError{e.message, 1, token, token});
    }
    if (syntax.Errors().empty() && syntaxErrors)
        stack.messages.push_back(TError{"the text could not be parsed", 1, -1, -1});
    if (!syntax.Tree())
        return result;
    if (!BuildDefinitions(syntax, stack, result))
        syntaxErrors = true;
    return result;
}

// ---------------------------------------------------------------------------
// Compiling

namespace {

template <class T>
bool Contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

const char* KindText(const ClassDef* c) {
    if (c->tableId >= 0)
        return "game table";
    if (c->isInterface)
        return "interface";
    if (c->isStruct)
        return c->isBuiltIn ? "value type" : "struct";
    return "class";
}

// What of the runtime library is already named like a script type: its
// class or enum, described for the message; empty when nothing is.
std::string BuiltInNamed(short name) {
    ClassDef* c = nullptr;
    if (bpInternalClasses().get(name, &c) && c && c->isBuiltIn)
        return std::string("the built-in ") + KindText(c) + " " + TypeName(name);
    EnumDef* e = nullptr;
    if (bpGlobalEnums().get(name, &e) && e)
        return std::string("the built-in enum ") + TypeName(name);
    return std::string();
}

// A script type named like a built-in one meets the other wherever the
// name is resolved in the other's favour, and the messages there name one
// type twice. The clash is reported where the script declares the type,
// and the name keeps meaning the built-in one.
bool ClashesWithBuiltIn(VariablesStack& S, INode* type, const char* kind, short name) {
    if (name <= 0)
        return false;
    const std::string other = BuiltInNamed(name);
    if (other.empty())
        return false;
    // An enum definition carries no source range: the message names it.
    S.LogError(type, zbFormat("%s %s declared %s clashes with %s", kind, TypeName(name),
                              type->range.firstToken >= 0 ? "here" : "in this script", other.c_str()));
    return true;
}

// Nodes are analysed again where a construct is checked twice (an operand
// while its operator is chosen, an interpolated part, a lambda's body): a
// message they log each time is one fault, reported once.
void DropRepeatedMessages(std::vector<TError>& messages) {
    std::set<std::tuple<std::string, int, int, int>> seen;
    std::vector<TError> kept;
    kept.reserve(messages.size());
    for (TError& m : messages)
        if (seen.emplace(m.message, m.isError, m.firstToken, m.lastToken).second)
            kept.push_back(std::move(m));
    messages = std::move(kept);
}

}  // namespace

void ZbAnalyse(VariablesStack& S, const std::vector<ClassDef*>& classes, const std::vector<ExtensionDef*>& extensions) {
    if (!classes.empty()) {
        for (ClassDef* c : classes)
            if (c)
                c->PhaseTwo(&S);
        S.phase = 1;
        for (ClassDef* c : classes)
            if (c)
                c->SemanticAnalysis(&S);
    } else {
        S.phase = 1;
    }
    for (ExtensionDef* e : extensions)
        if (e)
            e->SemanticAnalysis(&S);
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
        // Native classes of the runtime library come analysed as they are.
        for (auto& entry : bpInternalClasses())
            if (entry.second && !entry.second->isAnalysed && !entry.second->isBuiltIn) {
                entry.second->SemanticAnalysis(&S);
                again = true;
                break;
            }
    }
}

bool CompileResult::CompileCode(std::string& text) {
    VariablesStack S;
    // In the order of the source, for the messages.
    std::vector<ClassDef*> declared(classes);
    std::stable_sort(declared.begin(), declared.end(), [](const ClassDef* a, const ClassDef* b) {
        return (a ? a->range.firstToken : -1) < (b ? b->range.firstToken : -1);
    });
    std::set<const ClassDef*> clashing;
    for (ClassDef* c : declared)
        if (c && ClashesWithBuiltIn(S, c, KindText(c), c->name))
            clashing.insert(c);
    for (ClassDef* c : classes)
        if (c && !clashing.count(c))
            S.localClasses.put(c->name, c);
    for (EnumDef* e : enums)
        if (e && !ClashesWithBuiltIn(S, e, "enum", e->name))
            S.localEnums.put(e->name, e);
    for (ClassDef* c : classes)
        if (c)
            c->PhaseOne(&S);
    for (ExtensionDef* e : extensions)
        if (e)
            e->PhaseOne(&S);
    // Declarations chained too long are left half-built: nothing analyses them.
    if (!S.declarationsTooDeep)
        ZbAnalyse(S, classes, extensions);
    for (auto& entry : S.localClasses)
        if (entry.second && !Contains(classes, entry.second))
            classes.push_back(entry.second);
    for (auto& entry : S.localEnums)
        if (entry.second && !Contains(enums, entry.second))
            enums.push_back(entry.second);

    DropRepeatedMessages(S.messages);
    messages = S.messages;
    report = ZbReportMessages(text, tokens.get(), messages);
    if (!messages.empty()) {
        for (const std::string& line : report)
            BRN_LOG(2, L"%s", line.c_str());
        return false;
    }
    if (gZbClassGenerator) {
        for (ClassDef* c : classes)
            if (c && !gZbClassGenerator(c, tokens.get()))
                return false;
        if (gZbStaticRunner)
            gZbStaticRunner(classes, tokens.get());
    }
    return true;
}

std::vector<std::string> ZbReportMessages(const std::string& text, const ZbTokenList* tokens,
                                          const std::vector<TError>& messages) {
    std::vector<std::string> out;
    std::vector<int> lines = ZbLineTable(text);
    // Token positions count characters; the text is bytes: one walk maps both.
    std::vector<std::pair<int, int>> bytes;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (tokens && ascii) {
        // One byte a character: a token's bytes are its characters, and what
        // has no characters stands where the token before it ended.
        bytes.reserve(tokens->size());
        int at = 0;
        for (const auto& t : *tokens) {
            if (t->getType() == antlr4::Token::EOF || t->getStartIndex() > t->getStopIndex()) {
                bytes.emplace_back(at, at);
                continue;
            }
            if (t->getStopIndex() >= text.size())
                break;
            at = static_cast<int>(t->getStopIndex());
            bytes.emplace_back(static_cast<int>(t->getStartIndex()), at);
        }
        bytes.resize(tokens->size(), {0, 0});
    } else if (tokens) {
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
            if (character == t.getStartIndex())
                start = static_cast<int>(offset);
            if (character == t.getStopIndex()) {
                bytes[next++] = {start, static_cast<int>(offset)};
                continue;
            }
            if (offset == text.size())
                break;
            unsigned char c = static_cast<unsigned char>(text[offset]);
            size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
            offset = std::min(text.size(), offset + len);
            ++character;
        }
    }
    auto tokenAt = [&](int index) -> const antlr4::CommonToken* {
        if (!tokens || index < 0 || index >= static_cast<int>(tokens->size()))
            return nullptr;
        return (*tokens)[static_cast<size_t>(index)].get();
    };
    size_t unshown = 0;
    for (const TError& e : messages) {
        if (e.isError != 1)
            continue;
        if (out.size() >= kZbMaxReportedErrors) {
            ++unshown;
            continue;
        }
        const antlr4::CommonToken* first = tokenAt(e.firstToken);
        if (e.firstToken == -1 || !first) {
            out.push_back(zbFormat("%s: %s", e.message.c_str(), "<unknown>"));
            continue;
        }
        int L = static_cast<int>(first->getLine());
        int c = static_cast<int>(first->getCharPositionInLine());
        const int start = bytes[static_cast<size_t>(e.firstToken)].first;
        const int lineBegin =
            L >= 2 && L - 2 < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(L - 2)] + 1 : 0;
        ZbQuotedLine q = ZbQuoteLine(text, lines, L, c, start >= lineBegin ? start - lineBegin : -1);
        int lastIndex = tokenAt(e.lastToken) ? e.lastToken : e.firstToken;
        int run = bytes[static_cast<size_t>(lastIndex)].second - start + 1;
        run = std::max(0, std::min(run, q.room));
        std::string marker(static_cast<size_t>(q.indent), ' ');
        marker.append(static_cast<size_t>(run), '#');
        out.push_back(zbFormat("line %d: %s:\n%s\n%s", L, e.message.c_str(), q.text.c_str(), marker.c_str()));
    }
    if (unshown)
        out.push_back(ZbMoreMessages(unshown));
    return out;
}

void CompileResult::DeleteDefinitions() {
    for (ClassDef* c : classes)
        delete c;
    for (EnumDef* e : enums)
        delete e;
    for (ExtensionDef* e : extensions)
        delete e;
    delete block;
    classes.clear();
    enums.clear();
    extensions.clear();
    block = nullptr;
}
