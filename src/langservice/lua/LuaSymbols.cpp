/*
 * Turns the parse tree of a Lua text into a symbol tree of separate nodes, and frees, shifts or
 * resets such trees. LuaLangVisitor keeps two stacks as it walks: a new reference, definition,
 * assignment or call goes to the children of the top scope, and keywords go to the open keyword
 * groups. The chunk and each function body get a scope of their own, while a call statement uses a
 * passing one to collect its callee and arguments. The free functions that walk a finished tree
 * use loops, because index and field chains can be very long.
 */
#include "langservice/lua/LuaSymbols.h"

#include "data/datakinds.h"

// The swap empties the caller's list first. Each field's sub-fields are then moved to `pending`
// and its own list cleared before the delete, so that ~LField, which calls this function again,
// finds nothing left and the calls never nest deeper than that.
void brnDeleteFields(std::vector<LField*>& fields) {
    std::vector<LField*> pending;
    pending.swap(fields);
    while (!pending.empty()) {
        LField* f = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), f->fields.begin(), f->fields.end());
        f->fields.clear();
        delete f;
    }
}

LField::~LField() { brnDeleteFields(fields); }
LGlobal::~LGlobal() { brnDeleteFields(fields); }
LVarDefNode::~LVarDefNode() { brnDeleteFields(fields); }

// Each index node's base is taken out before the node is deleted, so the destructor that runs for
// it has no chain to follow. For a.b.c, deleting the node of c deletes b, then a, and stops there
// because a is no index node.
LIndexNode::~LIndexNode() {
    LNode* b = base;
    base = nullptr;
    while (b) {
        LNode* next = nullptr;
        if (b->kind == kIndex) {
            auto* index = static_cast<LIndexNode*>(b);
            next = index->base;
            index->base = nullptr;
        }
        delete b;
        b = next;
    }
}

LAssignNode::~LAssignNode() {
    for (LNode* n : targets)
        delete n;
}

LFuncCallNode::~LFuncCallNode() {
    delete callee;
    for (LNode* n : args)
        delete n;
}

// `locals` is left alone, as it only points at definitions that other lists own; deleting through
// it would free them twice.
LScopeNode::~LScopeNode() {
    for (LNode* n : children)
        delete n;
    for (LBlock* b : blocks)
        delete b;
    for (LGlobal* g : globals)
        delete g;
}

// The text `"ab"` has 4 characters and gives substr(1, 2), which is ab; `[[ab]]` has 6 and gives
// substr(2, 2), also ab. Text too short to hold both delimiters becomes empty instead of making
// the length wrap below zero.
void updateStr(std::string& s) {
    if (!s.empty() && s[0] == '[')
        s = s.size() >= 2 ? s.substr(2, s.size() >= 4 ? s.size() - 4 : 0) : std::string();
    else
        s = s.size() >= 1 ? s.substr(1, s.size() >= 2 ? s.size() - 2 : 0) : std::string();
}

namespace {

TokenRange tokenOf(antlr4::tree::TerminalNode* node) { return TokenRange(node); }

// The terminal when its token is in the text: error recovery conjures the
// tokens it found missing as error nodes, which count as absent.
antlr4::tree::TerminalNode* real(antlr4::tree::TerminalNode* node) {
    if (!node || dynamic_cast<antlr4::tree::ErrorNode*>(node) || !node->getSymbol() ||
        node->getSymbol()->getTokenIndex() == INVALID_INDEX)
        return nullptr;
    return node;
}

std::vector<antlr4::tree::TerminalNode*> real(std::vector<antlr4::tree::TerminalNode*> nodes) {
    std::erase_if(nodes, [](antlr4::tree::TerminalNode* n) { return real(n) == nullptr; });
    return nodes;
}

// The literal of an expression that is nothing but a string.
LuaParser::StringContext* stringOf(LuaParser::ExpContext* exp) { return exp ? exp->string() : nullptr; }

}  // namespace

// The caller keeps ownership of `scope`: it is only lent to the stack, and the clear at the end
// keeps TakeRoot from handing it out. With no group open, a break directly in the unit is not
// recorded.
void LuaLangVisitor::VisitUnit(LScopeNode* scope, antlr4::tree::ParseTree* unit) {
    scopes.assign(1, scope);
    blocks.clear();
    unit->accept(this);
    scopes.clear();
}

// The list `open` is copied but its groups are shared, so a break, return or function end found in
// the piece is appended to the tokens of the existing groups.
void LuaLangVisitor::VisitPiece(LScopeNode* scope, const std::vector<LBlock*>& open, antlr4::tree::ParseTree* piece) {
    scopes.assign(1, scope);
    blocks = open;
    piece->accept(this);
    scopes.clear();
    blocks.clear();
}

namespace {

// A negative index stands for no token and must stay as it is. With delta -3, the range 10 to 12
// becomes 7 to 9.
void shift(TokenRange& r, long delta) {
    if (r.firstToken >= 0)
        r.firstToken = int32_t(r.firstToken + delta);
    if (r.lastToken >= 0)
        r.lastToken = int32_t(r.lastToken + delta);
}

}  // namespace

void brnShiftTokens(LNode* node, long delta) {
    if (delta == 0)
        return;
    brnForEachNode({node}, [&](LNode* n) {
        shift(n->range, delta);
        // A keyword group holds positions twice, in its own range and in its token list, and both
        // have to move together.
        if (n->kind == LNode::kBlock)
            for (TokenRange& t : static_cast<LBlock*>(n)->tokens)
                shift(t, delta);
    });
}

void brnShiftTokensAfter(LNode* node, long after, long delta) {
    if (delta == 0)
        return;
    // Each end of a range is tested on its own, so a range around the change grows or shrinks.
    // With `after` 10 and delta 3, the range 5 to 20 becomes 5 to 23, while 5 to 10 stays.
    auto move = [&](int32_t& t) {
        if (t > after)
            t = int32_t(t + delta);
    };
    brnForEachNode({node}, [&](LNode* n) {
        move(n->range.firstToken);
        move(n->range.lastToken);
        if (n->kind == LNode::kBlock)
            for (TokenRange& t : static_cast<LBlock*>(n)->tokens) {
                move(t.firstToken);
                move(t.lastToken);
            }
    });
}

void brnClearResolution(LScopeNode* root) {
    if (!root)
        return;
    // Deleting the globals also deletes their fields, so links in the tree dangle until the walk
    // below resets them. The walk must therefore only overwrite those links and never follow them.
    for (LGlobal* g : root->globals)
        delete g;
    root->globals.clear();
    brnForEachNode({root}, [](LNode* n) {
        n->parent = nullptr;
        switch (n->kind) {
        case LNode::kVarDef: {
            // isLocal is kept here, because the visitor sets it when it makes a definition. On a
            // plain reference it is a result of name resolution and is cleared.
            auto* def = static_cast<LVarDefNode*>(n);
            def->def = nullptr;
            def->global = nullptr;
            def->isUpvalue = false;
            def->isKnown = false;
            def->uses.clear();
            brnDeleteFields(def->fields);
            break;
        }
        case LNode::kVar: {
            auto* ref = static_cast<LVarNode*>(n);
            ref->def = nullptr;
            ref->global = nullptr;
            ref->isUpvalue = ref->isLocal = ref->isKnown = false;
            break;
        }
        case LNode::kIndex: static_cast<LIndexNode*>(n)->field = nullptr; break;
        case LNode::kScope: static_cast<LScopeNode*>(n)->locals.clear(); break;
        default: break;
        }
    });
}

// Works because visitChunk leaves its scope on the stack. A second call returns null, since the
// first one emptied the stack.
LScopeNode* LuaLangVisitor::TakeRoot() {
    if (scopes.empty())
        return nullptr;
    LScopeNode* root = scopes.front();
    scopes.clear();
    return root;
}

antlrcpp::Any LuaLangVisitor::visitChunk(LuaParser::ChunkContext* ctx) {
    scopes.push_back(new LScopeNode(TokenRange(ctx)));
    visitChildren(ctx);
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitFuncbody(LuaParser::FuncbodyContext* ctx) {
    // The caller's group() has just opened the function's group, so the innermost group is the one
    // this end belongs to. It is added after `keys` was counted and thus is not one of the group's
    // own keywords.
    if (!blocks.empty() && real(ctx->TEND()))
        blocks.back()->tokens.push_back(tokenOf(real(ctx->TEND())));
    auto* body = new LScopeNode(TokenRange(ctx));
    scope()->children.push_back(body);
    scopes.push_back(body);
    // Parameters become the first children of the body, ahead of every node from its statements.
    if (ctx->parlist() && ctx->parlist()->namelist())
        for (antlr4::tree::TerminalNode* name : real(ctx->parlist()->namelist()->NAME()))
            body->children.push_back(new LVarDefNode(tokenOf(name), name->getText(), true));
    visitChildren(ctx);
    scopes.pop_back();
    return antlrcpp::Any();
}

// Needs a real NAME, which both callers check. Each suffix wraps the chain so far, so the result
// is the outermost node: a.b["c"] gives an index c over an index b over the reference a.
LNode* LuaLangVisitor::makeChain(LuaParser::Var_Context* ctx) {
    antlr4::tree::TerminalNode* name = real(ctx->NAME());
    LNode* last = new LVarNode(tokenOf(name), name->getText());
    for (LuaParser::VarSuffixContext* suffix : ctx->varSuffix()) {
        const std::vector<LuaParser::NameAndArgsContext*> calls = suffix->nameAndArgs();
        // When calls stand before the field, the chain goes on with the method name of the first
        // call; a first call without one, as in a().b, ends the chain at a.
        if (!calls.empty()) {
            antlr4::tree::TerminalNode* method = real(calls[0]->NAME());
            if (!method)
                break;
            last = new LIndexNode(tokenOf(method), last, method->getText());
            continue;
        }
        if (antlr4::tree::TerminalNode* field = real(suffix->NAME())) {
            last = new LIndexNode(tokenOf(field), last, field->getText());
            continue;
        }
        LuaParser::ExpContext* exp = suffix->exp();
        if (LuaParser::StringContext* str = stringOf(exp)) {
            std::string key = str->getText();
            updateStr(key);
            last = new LIndexNode(TokenRange(str), last, std::move(key));
            continue;
        }
        if (LuaParser::NumberContext* number = exp ? exp->number() : nullptr) {
            // The key keeps the literal as written, so 1 and 1.0 give different keys.
            auto* index = new LIndexNode(TokenRange(number), last, number->getText());
            index->number = static_cast<int32_t>(dtol(index->key.c_str()));
            index->isNumber = true;
            last = index;
            continue;
        }
        // The key of a computed index is not known from the text, so the chain ends before it. For
        // a[i].b the visit adds i to the current scope and the result is just a, which the caller
        // adds after i.
        visitChildren(suffix);
        break;
    }
    return last;
}

antlrcpp::Any LuaLangVisitor::visitVar_(LuaParser::Var_Context* ctx) {
    // A variable that opens with a parenthesis has no name to start a chain from, but the
    // references inside it are still collected.
    if (!real(ctx->NAME())) {
        visitChildren(ctx);
        return antlrcpp::Any();
    }
    LNode* last = makeChain(ctx);
    scope()->children.push_back(last);
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEAssignOrCall(LuaParser::EAssignOrCallContext* ctx) {
    const std::vector<LuaParser::NameAndArgsContext*> calls = ctx->nameAndArgs();
    if (calls.empty()) {
        // The values are not part of the assign node; they follow it in the scope. For t[i] = v
        // the children are i, the assign node with target t, then v.
        auto* assign = new LAssignNode(TokenRange(ctx));
        // Nodes of index expressions met while making the targets precede it.
        for (LuaParser::Var_Context* var : ctx->var_())
            if (real(var->NAME()))
                assign->targets.push_back(makeChain(var));
        scope()->children.push_back(assign);
        if (ctx->explist())
            visitChildren(ctx->explist());
        return antlrcpp::Any();
    }
    // A passing scope catches what the visits append, so that it can be moved into the call node.
    // visitVar_ appends the chain last, after the nodes of its index expressions, which is why the
    // last child is the callee. For t[i](x) the callee is t and the arguments are i and x.
    auto* temp = new LScopeNode(TokenRange(ctx));
    scopes.push_back(temp);
    for (LuaParser::Var_Context* var : ctx->var_())
        visit(var);
    // Nothing was collected, as for ("x"):f(), so there is no callee and no call node is made.
    if (temp->children.empty()) {
        scopes.pop_back();
        delete temp;
        return antlrcpp::Any();
    }
    LNode* callee = temp->children.back();
    temp->children.pop_back();
    for (LuaParser::NameAndArgsContext* call : calls)
        visit(call);
    scopes.pop_back();
    auto* node = new LFuncCallNode(TokenRange(ctx));
    node->callee = callee;
    node->args = std::move(temp->children);
    // The call node owns these nodes now; a pointer left behind here would be freed again by the
    // delete of `temp`.
    temp->children.clear();
    // Only the first argument of the first call counts, and only if it is a bare string:
    // require("name") gives the text name. Otherwise the text stays empty.
    LuaParser::ArgsContext* args = calls[0]->args();
    if (args && args->explist()) {
        const std::vector<LuaParser::ExpContext*> exps = args->explist()->exp();
        if (!exps.empty())
            if (LuaParser::StringContext* str = stringOf(exps[0])) {
                node->text = str->getText();
                updateStr(node->text);
            }
    }
    scope()->children.push_back(node);
    delete temp;
    return antlrcpp::Any();
}

// The current scope owns the group, and the `blocks` stack only borrows it while the children are
// visited. No scope is opened, so locals in a loop or do body join the children of the enclosing
// scope.
void LuaLangVisitor::group(antlr4::ParserRuleContext* ctx, bool isFunction,
                           std::initializer_list<antlr4::tree::TerminalNode*> keys,
                           const std::vector<antlr4::tree::TerminalNode*>& more) {
    auto* block = new LBlock(TokenRange(ctx), isFunction);
    for (antlr4::tree::TerminalNode* key : keys)
        if (key)
            block->tokens.push_back(tokenOf(key));
    for (antlr4::tree::TerminalNode* key : more)
        if (key)
            block->tokens.push_back(tokenOf(key));
    // Must be counted before the children are visited, as they may append more. A while loop with
    // a break in it ends up with the tokens while, end, do, break and `keys` 3.
    block->keys = block->tokens.size();
    scope()->blocks.push_back(block);
    blocks.push_back(block);
    visitChildren(ctx);
    blocks.pop_back();
}

void LuaLangVisitor::addDef(antlr4::tree::TerminalNode* name) {
    if (name)
        scope()->children.push_back(new LVarDefNode(tokenOf(name), name->getText(), true));
}

// In function a.b.c() the first part becomes a definition not marked local, and b and c become
// indexes over it. The chain is added before the group is visited, so it precedes the function's
// body.
antlrcpp::Any LuaLangVisitor::visitEDefFunc(LuaParser::EDefFuncContext* ctx) {
    LNode* last = nullptr;
    if (LuaParser::FuncnameContext* name = ctx->funcname())
        for (antlr4::tree::TerminalNode* part : real(name->NAME()))
            last = last ? static_cast<LNode*>(new LIndexNode(tokenOf(part), last, part->getText()))
                        : new LVarDefNode(tokenOf(part), part->getText(), false);
    if (last)
        scope()->children.push_back(last);
    group(ctx, true, {real(ctx->TFUNCTION())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEDefLocalFunc(LuaParser::EDefLocalFuncContext* ctx) {
    // The range is the whole statement, not just the name as in addDef. The definition comes
    // before the body, so a call of the function to itself is met after it.
    if (real(ctx->NAME()))
        scope()->children.push_back(new LVarDefNode(TokenRange(ctx), real(ctx->NAME())->getText(), true));
    group(ctx, true, {real(ctx->TFUNCTION())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEDefLocalVar(LuaParser::EDefLocalVarContext* ctx) {
    if (ctx->attnamelist())
        for (antlr4::tree::TerminalNode* name : real(ctx->attnamelist()->NAME()))
            addDef(name);
    visitChildren(ctx);
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEFor(LuaParser::EForContext* ctx) {
    addDef(real(ctx->NAME()));
    // The tokens are not in text order, and group() leaves absent ones out, so a position in the
    // list does not tell which keyword stands there.
    group(ctx, false, {real(ctx->TEND()), real(ctx->TDO()), real(ctx->TFOR()), real(ctx->TEQ())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEForIn(LuaParser::EForInContext* ctx) {
    if (ctx->namelist())
        for (antlr4::tree::TerminalNode* name : real(ctx->namelist()->NAME()))
            addDef(name);
    group(ctx, false, {real(ctx->TEND()), real(ctx->TDO()), real(ctx->TFOR()), real(ctx->TIN())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEDo(LuaParser::EDoContext* ctx) {
    group(ctx, false, {real(ctx->TEND()), real(ctx->TDO())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEWhile(LuaParser::EWhileContext* ctx) {
    group(ctx, false, {real(ctx->TWHILE()), real(ctx->TEND()), real(ctx->TDO())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitERepeat(LuaParser::ERepeatContext* ctx) {
    group(ctx, false, {real(ctx->TREPEAT()), real(ctx->TUNTIL())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEIf(LuaParser::EIfContext* ctx) {
    // All branches share one group. The elseif keywords come last because their number varies, and
    // they count as the statement's own: one elseif, an else and an end give `keys` 4.
    group(ctx, false, {real(ctx->TIF()), real(ctx->TELSE()), real(ctx->TEND())}, real(ctx->TELSEIF()));
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitFunctiondef(LuaParser::FunctiondefContext* ctx) {
    group(ctx, true, {real(ctx->TFUNCTION())});
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitEBreak(LuaParser::EBreakContext* ctx) {
    // A break joins the innermost open group of whatever kind, while a return looks for a
    // function's group.
    if (!blocks.empty() && real(ctx->TBREAK()))
        blocks.back()->tokens.push_back(tokenOf(real(ctx->TBREAK())));
    visitChildren(ctx);
    return antlrcpp::Any();
}

antlrcpp::Any LuaLangVisitor::visitRetstat(LuaParser::RetstatContext* ctx) {
    // Groups of loops and conditions are passed over until the nearest function is found; outer
    // functions are never reached. A return outside any function is not recorded, but its
    // expressions are still visited.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        if ((*it)->isFunction) {
            if (real(ctx->TRETURN()))
                (*it)->tokens.push_back(tokenOf(real(ctx->TRETURN())));
            break;
        }
    visitChildren(ctx);
    return antlrcpp::Any();
}
