#pragma once
// The symbol tree of one Lua text: scopes, references with their chains of
// field indexes, definitions, assignments, call statements and the keyword
// groups of compound statements. Names and token indexes are copied out of
// the parse tree, so the symbol tree outlives it.

#include <cstdint>
#include <string>
#include <vector>

#include "langservice/lua/LuaParserBaseVisitor.h"
#include "zorbel/zbNode.h"

struct LField;
struct LGlobal;
class LVarDefNode;

class LNode {
public:
    enum Kind { kVar = 0, kIndex = 1, kVarDef = 2, kAssign = 3, kScope = 4, kFuncCall = 5, kBlock = 6 };
    LNode(TokenRange range, int kind) : range(range), kind(kind) {}
    LNode(const LNode&) = delete;
    LNode& operator=(const LNode&) = delete;
    virtual ~LNode() = default;

    TokenRange range;
    int32_t kind;
    LNode* parent = nullptr;  // where name resolution reached this node from
    // Where name resolution met the node and the last number it gave under it
    // (keyword groups get none): one statement can be resolved again in its
    // place between its neighbours.
    uint64_t seq = 0;
    uint64_t seqEnd = 0;
};

class LVarNode : public LNode {
public:
    LVarNode(TokenRange range, std::string name, int kind = kVar) : LNode(range, kind), name(std::move(name)) {}

    std::string name;
    LVarDefNode* def = nullptr;
    LGlobal* global = nullptr;
    bool isUpvalue = false;
    bool isLocal = false;
    bool isKnown = false;
};

class LVarDefNode : public LVarNode {
public:
    LVarDefNode(TokenRange range, std::string name, bool local) : LVarNode(range, std::move(name), kVarDef) {
        isLocal = local;
    }
    ~LVarDefNode() override;

    std::vector<LVarNode*> uses;
    std::vector<LField*> fields;  // owned
};

class LIndexNode : public LNode {
public:
    LIndexNode(TokenRange range, LNode* base, std::string key)
        : LNode(range, kIndex), base(base), key(std::move(key)) {}
    // Deletes the whole chain below, by a loop: chains may be very long.
    ~LIndexNode() override;

    LNode* base;  // owned
    std::string key;
    int32_t number = 0;
    bool isNumber = false;
    LField* field = nullptr;
};

class LAssignNode : public LNode {
public:
    explicit LAssignNode(TokenRange range) : LNode(range, kAssign) {}
    ~LAssignNode() override;
    std::vector<LNode*> targets;  // owned
};

class LBlock : public LNode {
public:
    LBlock(TokenRange range, bool isFunction) : LNode(range, kBlock), isFunction(isFunction) {}
    std::vector<TokenRange> tokens;
    bool isFunction;
    // How many of `tokens` are the statement's own keywords; the rest were
    // added by statements inside it ("break", "return", a function's "end").
    size_t keys = 0;
};

class LScopeNode : public LNode {
public:
    explicit LScopeNode(TokenRange range) : LNode(range, kScope) {}
    ~LScopeNode() override;

    std::vector<LNode*> children;      // owned
    std::vector<LVarDefNode*> locals;  // not owned
    std::vector<LGlobal*> globals;     // root only; owned
    std::vector<LBlock*> blocks;       // owned
};

class LFuncCallNode : public LNode {
public:
    explicit LFuncCallNode(TokenRange range) : LNode(range, kFuncCall) {}
    ~LFuncCallNode() override;
    LNode* callee = nullptr;   // owned
    std::vector<LNode*> args;  // owned
    std::string text;
};

struct LGlobal {
    LGlobal() = default;
    LGlobal(const LGlobal&) = delete;
    LGlobal& operator=(const LGlobal&) = delete;
    ~LGlobal();
    std::string name;
    std::vector<LVarNode*> uses;
    std::vector<LVarNode*> definitions;
    std::vector<LField*> fields;  // owned
};

struct LField {
    LField() = default;
    LField(const LField&) = delete;
    LField& operator=(const LField&) = delete;
    ~LField();
    std::string name;
    std::vector<LIndexNode*> uses;
    std::vector<LField*> fields;                // owned
    std::vector<LField*>* container = nullptr;  // the list that holds it
};

// Calls each(node) for every node under the nodes, themselves included, by a
// loop (index chains may be far longer than the stack is deep).
template <class Each>
void brnForEachNode(std::vector<LNode*> pending, Each&& each) {
    while (!pending.empty()) {
        LNode* n = pending.back();
        pending.pop_back();
        if (!n)
            continue;
        each(n);
        switch (n->kind) {
        case LNode::kScope: {
            auto* scope = static_cast<LScopeNode*>(n);
            pending.insert(pending.end(), scope->children.begin(), scope->children.end());
            pending.insert(pending.end(), scope->blocks.begin(), scope->blocks.end());
            break;
        }
        case LNode::kAssign: {
            auto* assign = static_cast<LAssignNode*>(n);
            pending.insert(pending.end(), assign->targets.begin(), assign->targets.end());
            break;
        }
        case LNode::kFuncCall: {
            auto* call = static_cast<LFuncCallNode*>(n);
            pending.push_back(call->callee);
            pending.insert(pending.end(), call->args.begin(), call->args.end());
            break;
        }
        case LNode::kIndex: pending.push_back(static_cast<LIndexNode*>(n)->base); break;
        default: break;
        }
    }
}

// Deletes the fields and their sub-fields without recursion (a field chain
// is as deep as the longest index chain of the text).
void brnDeleteFields(std::vector<LField*>& fields);

// Moves every token index in the nodes under `node` by `delta` (nodes kept
// across an edit that added or removed tokens).
void brnShiftTokens(LNode* node, long delta);
// The same for the token indexes above `after` only.
void brnShiftTokensAfter(LNode* node, long after, long delta);

// Undoes what name resolution wrote into the tree under `root`, so that it can
// be resolved again: links, marks, uses, fields, locals and globals.
void brnClearResolution(LScopeNode* root);

// Strips the delimiters of a Lua string literal's text: two characters at
// each end of a long bracket, whatever its level, one of a quoted string.
void updateStr(std::string& s);

// Builds the symbol tree from the parse tree of a chunk.
class LuaLangVisitor : public LuaParserBaseVisitor {
public:
    LuaLangVisitor() = default;
    ~LuaLangVisitor() override = default;

    // The root scope after the chunk was visited, handed over to the caller;
    // null when no chunk was visited.
    LScopeNode* TakeRoot();

    // Visits one statement of the outermost block into `scope`, as the visit
    // of the whole chunk does into its root.
    void VisitUnit(LScopeNode* scope, antlr4::tree::ParseTree* unit);
    // Visits one statement or block into `scope`, with `open` the keyword
    // groups around it, outermost first, as the visit of its whole text has them.
    void VisitPiece(LScopeNode* scope, const std::vector<LBlock*>& open, antlr4::tree::ParseTree* piece);

    antlrcpp::Any visitChunk(LuaParser::ChunkContext* ctx) override;
    antlrcpp::Any visitFuncbody(LuaParser::FuncbodyContext* ctx) override;
    antlrcpp::Any visitVar_(LuaParser::Var_Context* ctx) override;
    antlrcpp::Any visitEAssignOrCall(LuaParser::EAssignOrCallContext* ctx) override;
    antlrcpp::Any visitEDefFunc(LuaParser::EDefFuncContext* ctx) override;
    antlrcpp::Any visitEDefLocalFunc(LuaParser::EDefLocalFuncContext* ctx) override;
    antlrcpp::Any visitEDefLocalVar(LuaParser::EDefLocalVarContext* ctx) override;
    antlrcpp::Any visitEFor(LuaParser::EForContext* ctx) override;
    antlrcpp::Any visitEForIn(LuaParser::EForInContext* ctx) override;
    antlrcpp::Any visitEDo(LuaParser::EDoContext* ctx) override;
    antlrcpp::Any visitEWhile(LuaParser::EWhileContext* ctx) override;
    antlrcpp::Any visitERepeat(LuaParser::ERepeatContext* ctx) override;
    antlrcpp::Any visitEIf(LuaParser::EIfContext* ctx) override;
    antlrcpp::Any visitFunctiondef(LuaParser::FunctiondefContext* ctx) override;
    antlrcpp::Any visitEBreak(LuaParser::EBreakContext* ctx) override;
    antlrcpp::Any visitRetstat(LuaParser::RetstatContext* ctx) override;

private:
    LScopeNode* scope() { return scopes.back(); }
    // The last node of the reference chain of a var_ that has a NAME.
    LNode* makeChain(LuaParser::Var_Context* ctx);
    // Makes a keyword group of the given tokens (absent ones left out), visits
    // the children with it open.
    void group(antlr4::ParserRuleContext* ctx, bool isFunction, std::initializer_list<antlr4::tree::TerminalNode*> keys,
               const std::vector<antlr4::tree::TerminalNode*>& more = {});
    void addDef(antlr4::tree::TerminalNode* name);

    std::vector<LScopeNode*> scopes;
    std::vector<LBlock*> blocks;
};
