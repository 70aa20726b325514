#include "langservice/lua/LuaLangInterface.h"

#include <algorithm>

#include "gui/controls.h"
#include "gui/scrollpane.h"
#include "gui/skinmanager.h"
#include "langservice/lua/LuaErrorListener.h"
#include "langservice/lua/LuaLexer.h"
#include "langservice/lua/LuaParser.h"
#include "script/brnLua.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int colourOf(const char* style) { return SkinManager::instance ? SkinManager::instance->GetTextColor(style) : 0; }

// The last node of the chain's root end and the chain from it up, by a loop.
LNode* chainRoot(LNode* node, std::vector<LIndexNode*>* chain = nullptr) {
    while (node && node->kind == LNode::kIndex) {
        auto* index = static_cast<LIndexNode*>(node);
        if (chain)
            chain->push_back(index);
        node = index->base;
    }
    if (chain)
        std::reverse(chain->begin(), chain->end());
    return node;
}

}  // namespace

LuaLangInterface::LuaLangInterface(ScriptEditor* editor, StringHashMap<std::string, FieldEntry*>* fieldMap,
                                   TBrennac* game)
    : editor(editor), fieldMap(fieldMap), game(game) {}

LuaLangInterface::~LuaLangInterface() {
    tokenTable.clear();
    if (editor) {
        // Another service may have put its own filter in since.
        if (editor->eventFilter && editor->eventFilter.target<LuaCompletionFilter>() &&
            editor->eventFilter.target<LuaCompletionFilter>()->service == this)
            editor->eventFilter = nullptr;
        if (BaseContainer* base = editor->GetBase()) {
            if (completionOverlay)
                base->RemoveOverlay(completionOverlay);
            if (callTip)
                base->RemoveOverlay(callTip);
        }
    }
    delete completionOverlay;  // with the list and its provider
    delete callTip;
    delete root;
}

void LuaLangInterface::Cleanup() {
    pieceLinks.Drop();
    nameIndex.Clear();
    namesResolved = false;
    delete root;
    root = nullptr;
    startTokenNodes.Clear();
    // The caret features read these; they describe tokens that are gone.
    tokenTable.clear();
    tokenPositions.clear();
    tokenSpans.clear();
    startNodes.clear();
    syntax.Lex(std::string());
}

void LuaLangInterface::Parse() {
    if (!editor)
        return;
    const std::string& text = editor->text;
    const size_t bom = std::string_view(text).substr(0, 3) == kByteOrderMark ? 3 : 0;
    TLuaChange change;
    bool reparsed = false;
    pieceUnlinked = false;
    const size_t oldTokens = tokenTable.size();
    if (root && !unitNodes.empty() && unitNodes.size() == syntax.Units().size() && syntax.Reparse(text, change)) {
        reparsed = true;
        UpdateTree(change);
    } else {
        syntax.Parse(text);
        BuildTree();
    }
    LuaErrorListener listener(text);
    listener.Collect(syntax);
    editor->ResetSymbols("");
    if (reparsed && bom == lastBom && lastTextSize > 0 && !text.empty()) {
        UpdatePositions(text, bom, change, long(text.size()) - long(lastTextSize));
    } else {
        tokenSpans.assign(syntax.Tokens().size(), {0, 0});
        endPosition = 0;
        if (!text.empty())
            WalkPositions(text, bom);
    }
    lastTextSize = text.size();
    lastBom = bom;
    Resolve(oldTokens);
    editor->backdrops.clear();
    MarkErrors(listener.errors);
    Colour();
}

// After one statement was parsed again only its names are resolved again,
// and the token tables change only over its tokens; anything else resolves
// the whole tree.
void LuaLangInterface::Resolve(size_t oldTokens) {
    const size_t n = syntax.Tokens().size();
    LuaNameTables tables;
    tables.tokenTable = &tokenTable;
    tables.startNodes = &startNodes;
    tables.L = ::L;
    tables.index = &nameIndex;
    startTokensStale = true;
    bool linked = false;
    if (pieceUnlinked && root && oldTokens == startNodes.size() && pieceFirst >= 0 && pieceOldLast + 1 >= pieceFirst &&
        size_t(pieceOldLast + 1) <= oldTokens && pieceNewLast + 1 >= pieceFirst &&
        oldTokens - size_t(pieceOldLast + 1 - pieceFirst) + size_t(pieceNewLast + 1 - pieceFirst) == n) {
        for (std::vector<LNode*>* table : {&tokenTable, &startNodes}) {
            table->erase(table->begin() + pieceFirst, table->begin() + pieceOldLast + 1);
            table->insert(table->begin() + pieceFirst, size_t(pieceNewLast + 1 - pieceFirst), nullptr);
        }
        linked = pieceLinks.Link(tables, pieceCount);
        if (linked)
            MarkTokens(tables, root, int(pieceFirst), int(pieceNewLast));
    }
    pieceUnlinked = false;
    if (!linked) {
        pieceLinks.Drop();
        brnClearResolution(root);
        tokenTable.assign(n, nullptr);
        startNodes.assign(n, nullptr);
        LookupVars(&tables, root);
    }
    namesResolved = root != nullptr;
}

// The symbol tree of a full parse, built statement by statement (as the
// chunk's visit does) to note what each statement of the outermost block
// put into the root scope: their shares follow each other in text order.
void LuaLangInterface::BuildTree() {
    pieceLinks.Drop();
    nameIndex.Clear();
    namesResolved = false;
    delete root;
    root = nullptr;
    unitNodes.clear();
    antlr4::ParserRuleContext* tree = syntax.Tree();
    if (!tree)
        return;
    auto* block = tree->children.empty() ? nullptr : dynamic_cast<antlr4::ParserRuleContext*>(tree->children[0]);
    const std::vector<TLuaUnit>& units = syntax.Units();
    size_t rules = 0;
    if (block)
        for (antlr4::tree::ParseTree* child : block->children)
            rules += dynamic_cast<antlr4::ParserRuleContext*>(child) != nullptr;
    if (!block || rules != units.size()) {
        LuaLangVisitor visitor;
        tree->accept(&visitor);
        root = visitor.TakeRoot();
        return;
    }
    root = new LScopeNode(TokenRange(tree));
    LuaLangVisitor visitor;
    for (const TLuaUnit& unit : units) {
        const size_t c = root->children.size(), b = root->blocks.size();
        visitor.VisitUnit(root, unit.ctx);
        unitNodes.emplace_back(root->children.size() - c, root->blocks.size() - b);
    }
}

namespace {

bool within(const TokenRange& r, long first, long last) {
    return r.firstToken >= first && r.lastToken <= last && r.firstToken <= r.lastToken;
}

bool around(const TokenRange& r, long first, long last) {
    return r.firstToken >= 0 && r.firstToken <= first && r.lastToken >= last &&
           !(r.firstToken == first && r.lastToken == last);
}

// The run [from, to) of `list` whose ranges lie within [first, last]; false
// when those are not one run.
template <class T>
bool runWithin(const std::vector<T*>& list, long first, long last, size_t& from, size_t& to) {
    from = list.size();
    to = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (within(list[i]->range, first, last)) {
            if (from == list.size())
                from = i;
            else if (to != list.size())
                return false;
        } else if (from != list.size() && to == list.size()) {
            to = i;
        }
    if (from == list.size()) {
        // None: the new ones go before the first that follows the piece.
        from = to =
            size_t(std::find_if(list.begin(), list.end(), [&](const T* n) { return n->range.firstToken > last; }) -
                   list.begin());
    }
    return true;
}

}  // namespace

// Only one statement or block was parsed again: its nodes give way to the
// new ones in the scope that holds it, and the keyword groups around it lose
// and regain what it added to them. False when the tree cannot be updated so
// (nothing was changed then).
bool LuaLangInterface::UpdatePiece(const TLuaChange& change) {
    const long first = change.pieceFirst, last = change.pieceLast, delta = change.tokenDelta;
    if (!change.piece || first < 0 || last < first)
        return false;
    // The innermost scope around the piece, and the keyword groups around it.
    // A function inside a call statement's arguments kept no group (it went
    // with the call's scratch scope): a stand-in takes its place while the
    // piece is visited.
    LScopeNode* scope = root;
    std::vector<LScopeNode*> chain{root};
    std::vector<LBlock*> open;
    std::vector<std::unique_ptr<LBlock>> standIns;
    auto aroundPiece = [&](const LNode* n) { return n && around(n->range, first, last); };
    for (;;) {
        for (LBlock* b : scope->blocks)
            if (around(b->range, first, last))
                open.push_back(b);
        LNode* inner = nullptr;
        for (LNode* c : scope->children) {
            if (!aroundPiece(c))
                continue;
            if (c->kind == LNode::kScope) {
                inner = c;
                break;
            }
            if (c->kind == LNode::kFuncCall) {
                auto* call = static_cast<LFuncCallNode*>(c);
                for (LNode* arg : call->args)
                    if (aroundPiece(arg) && arg->kind == LNode::kScope)
                        inner = arg;
                if (aroundPiece(call->callee) && call->callee->kind == LNode::kScope)
                    inner = call->callee;
                if (!inner)
                    return false;
                standIns.push_back(std::make_unique<LBlock>(inner->range, true));
                open.push_back(standIns.back().get());
                break;
            }
        }
        if (!inner)
            break;
        scope = static_cast<LScopeNode*>(inner);
        chain.push_back(scope);
    }
    std::stable_sort(open.begin(), open.end(), [](const LBlock* a, const LBlock* b) {
        return a->range.lastToken - a->range.firstToken > b->range.lastToken - b->range.firstToken;
    });
    size_t childFrom, childTo, blockFrom, blockTo;
    if (!runWithin(scope->children, first, last, childFrom, childTo) ||
        !runWithin(scope->blocks, first, last, blockFrom, blockTo))
        return false;
    // Where each group's tokens from the piece stand (none: SIZE_MAX).
    std::vector<size_t> insertAt;
    for (LBlock* b : open) {
        size_t at = SIZE_MAX;
        for (size_t i = b->keys; i < b->tokens.size() && at == SIZE_MAX; ++i)
            if (b->tokens[i].firstToken >= first && b->tokens[i].firstToken <= last)
                at = i;
        insertAt.push_back(at);
        const auto end = std::remove_if(b->tokens.begin() + long(b->keys), b->tokens.end(), [&](const TokenRange& t) {
            return t.firstToken >= first && t.firstToken <= last;
        });
        b->tokens.erase(end, b->tokens.end());
    }
    pieceUnlinked = namesResolved && pieceLinks.Unlink(nameIndex, chain, childFrom, childTo);
    namesResolved = false;
    for (size_t i = childFrom; i < childTo; ++i)
        delete scope->children[i];
    for (size_t i = blockFrom; i < blockTo; ++i)
        delete scope->blocks[i];
    scope->children.erase(scope->children.begin() + long(childFrom), scope->children.begin() + long(childTo));
    scope->blocks.erase(scope->blocks.begin() + long(blockFrom), scope->blocks.begin() + long(blockTo));
    brnShiftTokensAfter(root, last, delta);
    const long newLast = last + delta;
    // A group that had no token from the piece takes the new ones before the
    // first that a later statement added (its function's "end" was added
    // before its body was visited).
    for (size_t i = 0; i < open.size(); ++i) {
        LBlock* b = open[i];
        if (insertAt[i] != SIZE_MAX)
            continue;
        size_t at = b->keys;
        while (at < b->tokens.size() && (b->tokens[at].firstToken <= newLast ||
                                         (b->isFunction && b->tokens[at].firstToken == b->range.lastToken)))
            ++at;
        insertAt[i] = at;
    }
    std::vector<size_t> before;
    for (LBlock* b : open)
        before.push_back(b->tokens.size());
    LScopeNode scratch(TokenRange{});
    LuaLangVisitor visitor;
    visitor.VisitPiece(&scratch, open, change.piece);
    for (size_t i = 0; i < open.size(); ++i) {
        std::vector<TokenRange>& t = open[i]->tokens;
        std::rotate(t.begin() + long(insertAt[i]), t.begin() + long(before[i]), t.end());
    }
    if (scope == root) {
        unitNodes[change.kept].first = unitNodes[change.kept].first - (childTo - childFrom) + scratch.children.size();
        unitNodes[change.kept].second = unitNodes[change.kept].second - (blockTo - blockFrom) + scratch.blocks.size();
    }
    scope->children.insert(scope->children.begin() + long(childFrom), scratch.children.begin(), scratch.children.end());
    scope->blocks.insert(scope->blocks.begin() + long(blockFrom), scratch.blocks.begin(), scratch.blocks.end());
    pieceCount = scratch.children.size();
    pieceFirst = first;
    pieceOldLast = last;
    pieceNewLast = newLast;
    scratch.children.clear();
    scratch.blocks.clear();
    root->range = TokenRange(syntax.Tree());
    return true;
}

void LuaLangInterface::UpdateTree(const TLuaChange& change) {
    if (UpdatePiece(change))
        return;
    const std::vector<TLuaUnit>& units = syntax.Units();
    size_t childStart = 0, blockStart = 0;
    for (size_t u = 0; u < change.kept; ++u) {
        childStart += unitNodes[u].first;
        blockStart += unitNodes[u].second;
    }
    size_t childEnd = childStart, blockEnd = blockStart;
    for (size_t u = change.kept; u < change.kept + change.removed; ++u) {
        childEnd += unitNodes[u].first;
        blockEnd += unitNodes[u].second;
    }
    for (size_t i = childStart; i < childEnd; ++i)
        delete root->children[i];
    for (size_t i = blockStart; i < blockEnd; ++i)
        delete root->blocks[i];
    root->children.erase(root->children.begin() + long(childStart), root->children.begin() + long(childEnd));
    root->blocks.erase(root->blocks.begin() + long(blockStart), root->blocks.begin() + long(blockEnd));
    // The kept nodes after the change move with their tokens.
    for (size_t i = childStart; i < root->children.size(); ++i)
        brnShiftTokens(root->children[i], change.tokenDelta);
    for (size_t i = blockStart; i < root->blocks.size(); ++i)
        brnShiftTokens(root->blocks[i], change.tokenDelta);
    LScopeNode scratch(TokenRange{});
    LuaLangVisitor visitor;
    std::vector<std::pair<size_t, size_t>> shares;
    for (size_t u = change.kept; u < change.kept + change.added; ++u) {
        const size_t c = scratch.children.size(), b = scratch.blocks.size();
        visitor.VisitUnit(&scratch, units[u].ctx);
        shares.emplace_back(scratch.children.size() - c, scratch.blocks.size() - b);
    }
    root->children.insert(root->children.begin() + long(childStart), scratch.children.begin(), scratch.children.end());
    root->blocks.insert(root->blocks.begin() + long(blockStart), scratch.blocks.begin(), scratch.blocks.end());
    scratch.children.clear();
    scratch.blocks.clear();
    unitNodes.erase(unitNodes.begin() + long(change.kept), unitNodes.begin() + long(change.kept + change.removed));
    unitNodes.insert(unitNodes.begin() + long(change.kept), shares.begin(), shares.end());
    root->range = TokenRange(syntax.Tree());
}

// Text positions as the font counts them: the byte offset at which the line
// starts plus the characters from there. Characters are taken as the lexer
// took them (an ill-formed sequence is one), and a dropped byte-order mark
// still counts as the first character.
void LuaLangInterface::WalkPositions(const std::string& text, size_t bomBytes) {
    WalkFrom(text, bomBytes, bomBytes, bomBytes ? 1 : 0, bomBytes ? bomBytes - 1 : 0, 0, 0, SIZE_MAX, SIZE_MAX);
}

// The walk from byte `at`, a line start, where the character index (the
// mark included) is `i`, the extra bytes passed are `running` and were
// `base` at the line's start (the mark's count only from the second line on), storing
// the spans of the tokens from `a` on. Once the tokens before `stopFrom` are
// stored it stops at a line feed, not before the lexer's index
// `stopAfterChar`, after which a token other than the end of the text
// starts; the first token it did not reach is returned, or the number of
// tokens when it ran to the end.
size_t LuaLangInterface::WalkFrom(const std::string& text, size_t bomBytes, size_t at, size_t i, size_t running,
                                  size_t base, size_t a, size_t stopFrom, size_t stopAfterChar) {
    const std::vector<antlr4::Token*>& tokens = syntax.Tokens();
    int first = 0;
    const size_t shift = bomBytes ? 1 : 0;  // the lexer's index is one less
    size_t start = a < tokens.size() ? tokens[a]->getStartIndex() : SIZE_MAX;
    size_t stop = a < tokens.size() ? tokens[a]->getStopIndex() : SIZE_MAX;
    auto step = [&](size_t offset, size_t len) {
        const size_t lexIndex = i - shift;
        while (a < tokens.size()) {
            if (start == lexIndex)
                first = int(i + base);
            if (stop != lexIndex)
                break;
            tokenSpans[a] = {first, int(i + base)};
            ++a;
            start = a < tokens.size() ? tokens[a]->getStartIndex() : SIZE_MAX;
            stop = a < tokens.size() ? tokens[a]->getStopIndex() : SIZE_MAX;
        }
        running += len - 1;
        if (text[offset] == '\n')
            base = running;
        ++i;
        return text[offset] == '\n' && a >= stopFrom && lexIndex >= stopAfterChar && a + 1 < tokens.size() &&
               start != SIZE_MAX && start > lexIndex;
    };
    // ASCII bytes are characters of their own; a run of other bytes is
    // decoded on its own (no sequence crosses an ASCII byte), as the lexer did.
    const size_t n = text.size();
    while (at < n) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            if (step(at, 1))
                return a;
            ++at;
            continue;
        }
        size_t end = at;
        while (end < n && static_cast<unsigned char>(text[end]) >= 0x80)
            ++end;
        brnSourceCharacters(std::string_view(text).substr(at, end - at),
                            [&](size_t offset, size_t len) { step(at + offset, len); });
        at = end;
    }
    endPosition = int(i + base);
    return tokens.size();
}

// After a change that lexed only some tokens again: the tokens before them
// keep their spans, the lines from theirs to the end of the change are walked
// again, and every token on a later line moves with its line start.
void LuaLangInterface::UpdatePositions(const std::string& text, size_t bomBytes, const TLuaChange& change,
                                       long byteDelta) {
    const std::vector<antlr4::Token*>& tokens = syntax.Tokens();
    const size_t n = tokens.size();
    const size_t restart = change.firstNew;
    const size_t sync = size_t(long(change.afterNew) - change.tokenDelta);  // old position
    if (restart > change.afterNew || sync > tokenSpans.size() || tokenSpans.empty() || restart >= n ||
        tokenSpans.size() - sync != n - change.afterNew) {
        tokenSpans.assign(n, {0, 0});
        if (!text.empty())
            WalkPositions(text, bomBytes);
        return;
    }
    const std::pair<int, int> oldEnd = tokenSpans.back();
    const std::pair<int, int> restartSpan = tokenSpans[restart];
    tokenSpans.erase(tokenSpans.begin() + long(restart), tokenSpans.begin() + long(sync));
    tokenSpans.insert(tokenSpans.begin() + long(restart), change.afterNew - restart, {0, 0});
    for (size_t t = change.afterNew; t + 1 < n; ++t) {
        tokenSpans[t].first += int(byteDelta);
        tokenSpans[t].second += int(byteDelta);
    }
    tokenSpans[n - 1] = {0, 0};
    const antlr4::Token* from = tokens[restart];
    const size_t shift = bomBytes ? 1 : 0;
    size_t stopped;
    if (from->getLine() <= 1 || restart == 0) {
        stopped = WalkFrom(text, bomBytes, bomBytes, shift, bomBytes ? bomBytes - 1 : 0, 0, restart, change.afterNew,
                           change.changeEnd);
    } else {
        // The token's line starts at its position less its column, in bytes and
        // in characters alike.
        const size_t column = from->getCharPositionInLine();
        const size_t lineByte = size_t(restartSpan.first) - column;
        const size_t lineChar = from->getStartIndex() - column + shift;
        stopped = WalkFrom(text, bomBytes, lineByte, lineChar, lineByte - lineChar, lineByte - lineChar, restart,
                           change.afterNew, change.changeEnd);
    }
    if (stopped < n) {
        if (oldEnd.first != 0 || oldEnd.second != 0)
            tokenSpans[n - 1] = {oldEnd.first + int(byteDelta), oldEnd.second + int(byteDelta)};
        endPosition += int(byteDelta);
    }
}

std::pair<int, int> LuaLangInterface::Span(size_t token) const {
    return token < tokenSpans.size() ? tokenSpans[token] : std::pair<int, int>{0, 0};
}

void LuaLangInterface::MarkErrors(const std::vector<TError>& errors) {
    const size_t n = syntax.Tokens().size();
    if (n == 0)
        return;
    for (const TError& e : errors) {
        size_t firstToken = n - 1, lastToken = n - 1;
        if (e.firstToken >= 0 && e.lastToken >= 0 && size_t(e.firstToken) < n && size_t(e.lastToken) < n) {
            firstToken = size_t(e.firstToken);
            lastToken = size_t(e.lastToken);
        }
        int start = Span(firstToken).first;
        int end = Span(lastToken).second + 1;
        // The end of the text: from the start of the last token to the end.
        if (firstToken == n - 1)
            start = n >= 2 ? Span(n - 2).first : 0;
        if (lastToken == n - 1)
            end = std::max(endPosition, start);
        auto at = std::find_if(editor->backdrops.begin(), editor->backdrops.end(),
                               [&](const backdrop& b) { return b.start >= uint64_t(start); });
        if (at != editor->backdrops.end() && at->start == uint64_t(start) && at->end == uint64_t(end))
            continue;
        editor->backdrops.insert(
            at, backdrop(start, end, colourOf(e.isError == 1 ? "error" : "warning"), backdrop::Underline, e.message));
    }
}

const char* const LuaLangInterface::kStyles[kStyleCount] = {"keyword",    "string",  "knownglobal", "comment",
                                                            "foreground", "upvalue", "unknown",     "field"};

size_t LuaLangInterface::StyleOf(size_t token) const {
    const size_t type = syntax.Tokens()[token]->getType();
    if (type >= 1 && type <= 55)
        return sKeyword;
    if (type == LuaLexer::NORMALSTRING || type == LuaLexer::CHARSTRING || type == LuaLexer::LONGSTRING)
        return sString;
    if (type >= LuaLexer::INT && type <= LuaLexer::HEX_FLOAT)
        return sKnownGlobal;
    if (type == LuaLexer::COMMENT || type == LuaLexer::LINE_COMMENT)
        return sComment;
    if (type != LuaLexer::NAME)
        return sForeground;
    LNode* const* node = token < startNodes.size() ? &startNodes[token] : nullptr;
    if (!node || !*node)
        return sForeground;
    switch ((*node)->kind) {
    case LNode::kVar: {
        auto* v = static_cast<LVarNode*>(*node);
        if (v->isUpvalue)
            return sUpvalue;
        if (v->isLocal)
            return sForeground;
        return v->isKnown ? sKnownGlobal : sUnknown;
    }
    case LNode::kIndex: return sField;
    case LNode::kVarDef: return static_cast<LVarDefNode*>(*node)->isLocal ? sForeground : sKnownGlobal;
    default: return sForeground;
    }
}

void LuaLangInterface::Colour() {
    // Each style's colour once per parse, not once per token.
    int colours[kStyleCount];
    for (size_t i = 0; i < kStyleCount; ++i)
        colours[i] = colourOf(kStyles[i]);
    const std::vector<antlr4::Token*>& tokens = syntax.Tokens();
    // Filled in place: the lists keep their storage from parse to parse.
    size_t count = 0;
    for (const antlr4::Token* t : tokens)
        count += t->getType() != antlr4::Token::EOF;
    tokenPositions.resize(count * 2);
    editor->regions.resize(count);
    size_t at = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t]->getType() == antlr4::Token::EOF)
            continue;
        const auto [first, last] = Span(t);
        tokenPositions[2 * at] = first;
        tokenPositions[2 * at + 1] = last;
        region& r = editor->regions[at++];
        r = region();
        r.start = size_t(first);
        r.end = size_t(last) + 1;
        r.colour = colours[StyleOf(t)];
    }
}

std::string LuaLangInterface::GetText(const TokenRange& range) const {
    std::string out;
    const std::vector<antlr4::Token*>& tokens = syntax.Tokens();
    if (range.firstToken < 0)
        return out;
    for (size_t t = size_t(range.firstToken);
         t <= size_t(std::max(range.lastToken, range.firstToken)) && t < tokens.size(); ++t)
        if (tokens[t]->getType() != antlr4::Token::EOF)
            out += tokens[t]->getText();
    return out;
}

int LuaLangInterface::PreviousToken(int position) const {
    auto it = std::lower_bound(tokenPositions.begin(), tokenPositions.end(), position);
    size_t index = size_t(it - tokenPositions.begin());
    if (index < tokenPositions.size() && index % 2 == 0 && tokenPositions[index] == position)
        ++index;
    if (index >= tokenPositions.size())
        return -1;
    return int(index / 2);
}

int LuaLangInterface::IndexToToken(int position) const {
    auto it = std::lower_bound(tokenPositions.begin(), tokenPositions.end(), position);
    size_t index = size_t(it - tokenPositions.begin());
    if (index < tokenPositions.size() && index % 2 == 0 && tokenPositions[index] == position)
        ++index;
    if (index >= tokenPositions.size() || index % 2 == 0)
        return -1;
    return int(index / 2);
}

void LuaLangInterface::AddBackdrop(const backdrop& b) {
    auto at = std::find_if(editor->backdrops.begin(), editor->backdrops.end(),
                           [&](const backdrop& x) { return x.start > b.start; });
    editor->backdrops.insert(at, b);
}

void LuaLangInterface::MarkRange(int first, int last) {
    // tokenPositions holds two entries per token except the end-of-text one
    if (first < 0 || last < 0 || size_t(first) * 2 >= tokenPositions.size() ||
        size_t(last) * 2 + 1 >= tokenPositions.size())
        return;
    AddBackdrop(backdrop(tokenPositions[size_t(first) * 2], tokenPositions[size_t(last) * 2 + 1] + 1, colourOf("scope"),
                         backdrop::Highlight, ""));
}

std::string LuaLangInterface::GetSymbolAt(int position) {
    const int scope = colourOf("scope");
    std::erase_if(editor->backdrops, [&](const backdrop& b) { return b.color == scope; });
    const int token = IndexToToken(position);
    if (token < 0)
        return std::string();
    if (startTokensStale) {
        startTokenNodes.Clear();
        for (size_t t = 0; t < startNodes.size(); ++t)
            if (startNodes[t])
                startTokenNodes.Set(int(t), startNodes[t]);
        startTokensStale = false;
    }
    LNode** found = startTokenNodes.TryGetValue(token);
    if (!found || !*found)
        return std::string();
    LNode* node = *found;
    auto mark = [&](const LNode* n) { MarkRange(n->range.firstToken, n->range.lastToken); };
    switch (node->kind) {
    case LNode::kBlock:
        for (const TokenRange& key : static_cast<LBlock*>(node)->tokens)
            MarkRange(key.firstToken, key.lastToken);
        return std::string();
    case LNode::kIndex: {
        auto* index = static_cast<LIndexNode*>(node);
        if (index->field)
            for (const LIndexNode* use : index->field->uses)
                mark(use);
        std::vector<LIndexNode*> chain;
        LNode* start = chainRoot(index, &chain);
        std::string path;
        if (start && (start->kind == LNode::kVar || start->kind == LNode::kVarDef))
            path = static_cast<LVarNode*>(start)->name;
        for (const LIndexNode* link : chain)
            path += (path.empty() ? "" : ".") + link->key;
        return path;
    }
    case LNode::kVar: {
        auto* ref = static_cast<LVarNode*>(node);
        if (ref->def) {
            for (const LVarNode* use : ref->def->uses)
                mark(use);
            mark(ref->def);
        }
        if (ref->global) {
            for (const LVarNode* use : ref->global->uses)
                mark(use);
            for (const LVarNode* def : ref->global->definitions)
                mark(def);
        }
        return ref->name;
    }
    case LNode::kVarDef: {
        auto* def = static_cast<LVarDefNode*>(node);
        for (const LVarNode* use : def->uses)
            mark(use);
        mark(def);
        return def->name;
    }
    default: return std::string();
    }
}

FieldEntry* LuaLangInterface::FindEntry(LNode* node, FieldEntry*) {
    if (!fieldMap || !node)
        return nullptr;
    std::vector<LIndexNode*> chain;
    LNode* start = chainRoot(node, &chain);
    if (!start || (start->kind != LNode::kVar && start->kind != LNode::kVarDef))
        return nullptr;
    FieldEntry* entry = nullptr;
    if (!fieldMap->get(static_cast<LVarNode*>(start)->name, &entry) || !entry)
        return nullptr;
    for (const LIndexNode* link : chain) {
        FieldEntry* next = nullptr;
        for (FieldEntry* child : entry->children)
            if (child && child->name == link->key) {
                next = child;
                break;
            }
        if (!next)
            return nullptr;
        entry = next;
    }
    return entry;
}

void GetStrings(const std::string& text, const std::function<void(const std::string&)>& found) {
    TLuaSyntax syntax;
    syntax.Lex(text);
    for (antlr4::Token* t : syntax.Tokens()) {
        const size_t type = t->getType();
        if (type == LuaLexer::NORMALSTRING || type == LuaLexer::CHARSTRING || type == LuaLexer::LONGSTRING)
            found(t->getText());
    }
}

namespace {

void reportFields(std::vector<LField*>& fields, std::vector<std::string*>& path,
                  const std::vector<antlr4::Token*>& tokens,
                  const std::function<void(const std::vector<std::string*>&, int, bool)>& found) {
    // Depth first without recursion: field chains may be very deep.
    struct Step {
        std::vector<LField*>* list;
        size_t next;
    };
    std::vector<Step> stack{{&fields, 0}};
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.next >= top.list->size()) {
            stack.pop_back();
            if (!stack.empty())
                path.pop_back();
            continue;
        }
        LField* field = (*top.list)[top.next++];
        path.push_back(&field->name);
        for (LIndexNode* use : field->uses) {
            const int first = use->range.firstToken;
            if (first >= 0 && size_t(first) < tokens.size())
                found(path, int(tokens[size_t(first)]->getLine()), false);
        }
        stack.push_back({&field->fields, 0});
    }
}

}  // namespace

void GetGlobals(const std::string& text,
                const std::function<void(const std::vector<std::string*>& path, int line, bool assigned)>& found,
                std::vector<std::string>& modules) {
    TLuaSyntax syntax;
    syntax.Parse(text);
    LuaLangVisitor visitor;
    if (syntax.Tree())
        syntax.Tree()->accept(&visitor);
    std::unique_ptr<LScopeNode> root(visitor.TakeRoot());
    modules = SearchIncludes(root.get());
    if (!root)
        return;
    LookupVars(nullptr, root.get());
    const std::vector<antlr4::Token*>& tokens = syntax.Tokens();
    auto lineOf = [&](const LNode* n) {
        const int first = n->range.firstToken;
        return first >= 0 && size_t(first) < tokens.size() ? int(tokens[size_t(first)]->getLine()) : -1;
    };
    for (LGlobal* global : root->globals) {
        std::vector<std::string*> path{&global->name};
        for (LVarNode* use : global->uses)
            if (lineOf(use) >= 0)
                found(path, lineOf(use), false);
        for (LVarNode* def : global->definitions)
            if (lineOf(def) >= 0)
                found(path, lineOf(def), true);
        reportFields(global->fields, path, tokens, found);
    }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty())
        return text;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}
