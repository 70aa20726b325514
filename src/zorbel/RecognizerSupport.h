#pragma once
// What the generated recognisers of both script languages share: error
// records, a listener that collects them, text checks before the runtime sees
// the text, and a guard against nesting that would exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "antlr4-runtime.h"

// One lexical or syntax error, as the recognisers report it.
struct TSyntaxError {
    std::string message;   // the runtime's message text
    size_t line = 0;       // from 1
    size_t column = 0;     // in characters, from 0
    long tokenIndex = -1;  // offending token's index in the token list; -1 for lexical errors
    bool lexical = false;  // reported by the lexer
};

// Collects every error that the lexer or the parser reports.
class TSyntaxErrorCollector : public antlr4::BaseErrorListener {
public:
    void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                     size_t charPositionInLine, const std::string& msg, std::exception_ptr e) override;

    std::vector<TSyntaxError> errors;

    // Records a failure that has no position (the runtime gave up).
    void AddInternal(const std::string& message);
};

// The longest source text the recognisers take, in bytes. Lexing and parsing
// need far more memory than the text itself; beyond this a script is refused
// with brnSourceTooLarge's error instead.
constexpr size_t kMaxSourceBytes = size_t{16} << 20;

// The error for a source text of `bytes` bytes beyond kMaxSourceBytes.
TSyntaxError brnSourceTooLarge(size_t bytes);

// The text with every byte sequence that is not well-formed UTF-8 (stray
// continuation bytes, truncated or overlong sequences, surrogates, values past
// U+10FFFF) replaced by U+FFFD, so that the runtime's decoder cannot fail.
// `replaced` receives the number of replacements.
std::string brnCleanUtf8(std::string_view text, size_t* replaced = nullptr);

// The input of a lexer: UTF-8 text decoded as brnCleanUtf8 would clean it
// (`replaced` receives the number of replacements), with no copy of the text
// and no slack in the decoded form.
class TSourceInput : public antlr4::ANTLRInputStream {
public:
    TSourceInput(std::string_view text, size_t* replaced = nullptr);
    // The decoded characters, as the lexer reads them.
    const decltype(_data)& Chars() const { return _data; }
    // Straight to the position (the runtime steps there one character at a
    // time when it lies ahead); never past the end, as the runtime's.
    void seek(size_t index) override;
};

// Calls each(byte offset, byte length) for every character of the text in the
// order TSourceInput decodes it: a well-formed sequence, or a maximal
// ill-formed prefix that stands as one U+FFFD.
void brnSourceCharacters(std::string_view text, const std::function<void(size_t, size_t)>& each);

// The code point at absolute position `pos` of the stream (EOF past its end),
// whatever the stream's current position; for lexer predicates and actions
// that look further than the runtime's matching.
size_t brnCharAt(antlr4::CharStream* input, size_t pos);

// The token stream every parser of both script languages reads from. The
// lexer has produced the whole list before the stream is made (ending with
// EOF, each token numbered by its position); the stream hides every token that
// is not on the default channel, so that white space and comments never reach
// the grammar. It neither copies nor owns the list.
class TTokenStream : public antlr4::TokenStream {
public:
    TTokenStream(antlr4::TokenSource* source, std::vector<std::unique_ptr<antlr4::Token>>* tokens);
    ~TTokenStream() override = default;

    void consume() override;
    size_t LA(ssize_t i) override;
    ssize_t mark() override { return 0; }
    void release(ssize_t) override {}
    size_t index() override { return current; }
    void seek(size_t i) override;
    size_t size() override { return list->size(); }
    std::string getSourceName() const override { return std::string(); }
    antlr4::Token* LT(ssize_t k) override;
    antlr4::Token* get(size_t i) const override { return list->at(i).get(); }
    antlr4::TokenSource* getTokenSource() const override { return source; }
    std::string getText(const antlr4::misc::Interval& interval) override;
    std::string getText() override;
    std::string getText(antlr4::RuleContext* ctx) override;
    std::string getText(antlr4::Token* start, antlr4::Token* stop) override;

    virtual void reset() { seek(0); }
    virtual std::vector<antlr4::Token*> get(size_t start, size_t stop);
    virtual antlr4::Token* LB(size_t k);
    virtual std::vector<antlr4::Token*> getTokens();
    virtual std::vector<antlr4::Token*> getTokens(size_t start, size_t stop);
    virtual std::vector<antlr4::Token*> getTokens(size_t start, size_t stop, const std::vector<size_t>& types);
    virtual std::vector<antlr4::Token*> getTokens(size_t start, size_t stop, size_t type);
    virtual std::vector<antlr4::Token*> getHiddenTokensToRight(size_t i, ssize_t channel);
    virtual std::vector<antlr4::Token*> getHiddenTokensToRight(size_t i);
    virtual std::vector<antlr4::Token*> getHiddenTokensToLeft(size_t i, ssize_t channel);
    virtual std::vector<antlr4::Token*> getHiddenTokensToLeft(size_t i);
    virtual void fill() {}

    std::vector<antlr4::Token*> filterForChannel(size_t from, size_t to, ssize_t channel);

    // The furthest list position that look-ahead has read since the last reset:
    // what a parse so far can have depended on.
    size_t HighWater() const { return highWater; }
    void ResetHighWater(size_t to = 0) { highWater = to; }

private:
    // The first visible position at or after p; the last position when p is
    // past the end or nothing visible follows.
    size_t nextVisible(size_t p) const;
    bool visible(size_t p) const;

    antlr4::TokenSource* source;
    std::vector<std::unique_ptr<antlr4::Token>>* list;
    uint64_t current = 0;
    size_t highWater = 0;
};

// The first token at which brackets nest deeper than `limit`, or null. Deep
// nesting makes the parser's look-ahead scan the rest of the nest at every
// level, so such texts are refused before parsing. `open` and `close` list the
// bracket token types.
//
// Angle brackets around type arguments nest too, but "<" and ">" also compare:
// they count only within a run of tokens that may stand between type
// arguments (`within`, the brackets themselves included), and their depth
// falls back to 0 at any other token. The limit holds for the sum of both.
struct TAngleBrackets {
    size_t open = 0;
    size_t close = 0;
    std::vector<size_t> within;
};
// Statements nested through keywords whose closing token is a bracket: each
// keyword of `open` opens a level that the next `block` bracket takes over
// (so "if (a) {" counts once), and that the end of its statement (a token of
// `ends`) drops. A keyword without its bracket, which the parser's recovery
// nests like the bracket it expects, keeps its level: keyword chains count
// toward the same limit, so error recovery over them stays cheap.
struct TKeywordNesting {
    std::vector<size_t> open;
    size_t block = 0;
    std::vector<size_t> ends;
};
antlr4::Token* brnTooDeepNesting(const std::vector<antlr4::Token*>& tokens, const std::vector<size_t>& open,
                                 const std::vector<size_t>& close, size_t limit, const TAngleBrackets* angles = nullptr,
                                 const TKeywordNesting* keywords = nullptr);

// The first rule context of the tree that lies deeper than `limit` levels
// below `root`, or null; walked without recursion. Operator chains such as
// "a + b + c ..." parse without recursion into trees as deep as the chain is
// long, which every later walk of the tree or of what is built from it would
// follow on the stack.
//
// Children of a rule in `chained` (rule indexes) become nested in what is
// built from the tree: each one, and every later child of the same parent,
// counts one level deeper than the one before.
antlr4::ParserRuleContext* brnTooDeepTree(antlr4::ParserRuleContext* root, size_t limit,
                                          const std::vector<size_t>& chained = {});

// Thrown by TRecursionGuard when a parse nests too deeply for the stack.
class TRecursionTooDeep : public std::exception {
public:
    const char* what() const noexcept override { return "nesting too deep"; }
};

// A parse listener that watches the stack at every rule entry and stops the
// parse (by throwing TRecursionTooDeep) before deeply nested input can exhaust
// the thread's stack. Construct it on the thread that parses, right before
// the parse.
class TRecursionGuard : public antlr4::tree::ParseTreeListener {
public:
    TRecursionGuard();

    void visitTerminal(antlr4::tree::TerminalNode*) override {}
    void visitErrorNode(antlr4::tree::ErrorNode*) override {}
    void enterEveryRule(antlr4::ParserRuleContext*) override;
    void exitEveryRule(antlr4::ParserRuleContext*) override {}

private:
    uintptr_t limit = 0;  // lowest frame address a rule may enter at
};

// The runtime's error recovery, with its costliest steps remembered: the
// tokens that may follow a missing one and the tokens to resynchronise at are
// worked out through every rule the parse is in. Both depend only on the ATN
// state and the chain of rule invocations, which repeat from one error to the
// next in a text with many errors; each is worked out once per parse.
class TRecoveryStrategy : public antlr4::DefaultErrorStrategy {
protected:
    bool singleTokenInsertion(antlr4::Parser* recognizer) override;
    antlr4::misc::IntervalSet getErrorRecoverySet(antlr4::Parser* recognizer) override;

private:
    using Memo = std::map<std::vector<size_t>, antlr4::misc::IntervalSet>;
    // The set kept under `key` (the state, then the invoking states up to the
    // start rule), made by `make` the first time.
    template <class Make>
    const antlr4::misc::IntervalSet& Remembered(Memo& memo, size_t state, antlr4::Parser* recognizer, Make&& make);
    Memo follows, recoverySets;
};

// Ends `tokens` with an EOF token from `lexer` when the lexer left it out, and
// numbers every token by its position in the list.
void brnCompleteTokenList(antlr4::Lexer& lexer, std::vector<std::unique_ptr<antlr4::Token>>& tokens);

// The "nesting too deep" error, placed at the token `at` when there is one.
TSyntaxError brnNestingError(const antlr4::Token* at);

// What a parse tree of either language refers to and must outlive: the input,
// the lexer, its token stream and tokens, the parser and its tree. The lexer
// and parser types may stay incomplete wherever the members are not used.
template <class Lexer, class Parser>
class TRecognizerState {
protected:
    // Frees everything. The tree belongs to the parser; the stream reads the
    // tokens: freed in that order.
    void Clear() {
        tree = nullptr;
        parser.reset();
        stream.reset();
        tokens.clear();
        ownedTokens.clear();
        lexer.reset();
        input.reset();
    }

    // Takes the UTF-8 text as the input to lex, with ill-formed sequences
    // replaced (see TSourceInput). Returns the number of replacements.
    size_t OpenInput(std::string_view text) {
        size_t replaced = 0;
        input = std::make_unique<TSourceInput>(text, &replaced);
        return replaced;
    }

    // Lexes the input into all of its tokens, reporting the lexer's errors to
    // `errors`. The list ends with EOF and each token carries its position,
    // whether or not the lexer's getAllTokens does that itself.
    void LexInput(antlr4::ANTLRErrorListener& errors) {
        lexer = std::make_unique<Lexer>(input.get());
        // Errors are records for the caller, not lines on the console.
        lexer->removeErrorListeners();
        lexer->addErrorListener(&errors);
        ownedTokens = lexer->getAllTokens();
        brnCompleteTokenList(*lexer, ownedTokens);
        stream = std::make_unique<TTokenStream>(lexer.get(), &ownedTokens);
        tokens.clear();
        tokens.reserve(ownedTokens.size());
        for (auto& t : ownedTokens)
            tokens.push_back(t.get());
    }

    // A new parser over the tokens from the start, predicting in `mode` and
    // reporting to `errors`; the tree of an earlier one is gone.
    void StartParser(antlr4::atn::PredictionMode mode, antlr4::ANTLRErrorListener& errors) {
        tree = nullptr;
        parser.reset();
        stream->seek(0);
        parser = std::make_unique<Parser>(stream.get());
        parser->template getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(mode);
        parser->removeErrorListeners();
        parser->addErrorListener(&errors);
        parser->setErrorHandler(std::make_shared<TRecoveryStrategy>());
    }

    // Records in `errors` the first token at which brackets nest deeper than
    // `limit` (see brnTooDeepNesting). True when there is one.
    bool NestsTooDeep(const std::vector<size_t>& open, const std::vector<size_t>& close, size_t limit,
                      TSyntaxErrorCollector& errors, const TAngleBrackets* angles = nullptr,
                      const TKeywordNesting* keywords = nullptr) const {
        const antlr4::Token* deep = brnTooDeepNesting(tokens, open, close, limit, angles, keywords);
        if (deep)
            errors.errors.push_back(brnNestingError(deep));
        return deep != nullptr;
    }

    // Records in `errors` the first rule context deeper than `limit` (see
    // brnTooDeepTree) and drops the tree. True when there is one.
    bool TreeTooDeep(size_t limit, TSyntaxErrorCollector& errors, const std::vector<size_t>& chained = {}) {
        antlr4::ParserRuleContext* deep = tree ? brnTooDeepTree(tree, limit, chained) : nullptr;
        if (!deep)
            return false;
        errors.errors.push_back(brnNestingError(deep->getStart()));
        dropTree();
        return true;
    }

    // Runs `lex`, turning a failure of the runtime into an error record.
    template <class Body>
    static void GuardLex(Body&& lex, TSyntaxErrorCollector& errors) {
        try {
            lex();
        } catch (const std::exception& e) {
            errors.AddInternal(std::string("lexer failure: ") + e.what());
        } catch (...) {
            errors.AddInternal("lexer failure");
        }
    }

    // Runs `parse`, turning what it throws into error records: nesting too
    // deep for the stack at the current token, anything else as a failure of
    // the runtime. After a throw there is no tree.
    template <class Body>
    void GuardParse(Body&& parse, TSyntaxErrorCollector& errors) {
        try {
            parse();
        } catch (const TRecursionTooDeep&) {
            dropTree();
            errors.errors.push_back(brnNestingError(stream ? stream->LT(1) : nullptr));
        } catch (const std::exception& e) {
            dropTree();
            errors.AddInternal(std::string("parser failure: ") + e.what());
        } catch (...) {
            dropTree();
            errors.AddInternal("parser failure");
        }
    }

    std::unique_ptr<antlr4::ANTLRInputStream> input;
    std::unique_ptr<Lexer> lexer;
    std::vector<std::unique_ptr<antlr4::Token>> ownedTokens;
    std::unique_ptr<TTokenStream> stream;
    std::unique_ptr<Parser> parser;
    std::vector<antlr4::Token*> tokens;  // ownedTokens' tokens, for reading
    antlr4::ParserRuleContext* tree = nullptr;

private:
    void dropTree() {
        tree = nullptr;
        if (parser)
            parser->removeParseListeners();
    }
};
