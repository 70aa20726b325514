// Completion in a Lua script editor: member lists after ".", ":" or a blank,
// word lists while a name is typed, acceptance, indentation after Return and
// the call tip after "(" or ",".
#include <lua.hpp>

#include <algorithm>
#include <cctype>

#include "base/wxthread.h"
#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "fonts/font.h"
#include "gui/controls.h"
#include "gui/listbox.h"
#include "gui/scrollpane.h"
#include "gui/skinmanager.h"
#include "langservice/lua/LuaLangInterface.h"
#include "langservice/lua/LuaLexer.h"
#include "script/brennacobjectLua.h"
#include "script/brnLua.h"

// One lock for the whole process, created on the first call; C++ makes that initialisation safe
// when threads race for it. Here it is held while fieldMap is walked or searched, so code on
// another thread that changes those entries has to take it too.
wxCriticalSection& globalSearch() {
    static wxCriticalSection section;
    return section;
}

namespace {

constexpr int kUp = 73, kDown = 74, kTab = 60, kEscape = 36;
// Instructions the metamethods of one live-state walk may run.
constexpr int kWalkBudget = 1000000;

// The words WordCompletion offers, not the full reserved set. isPlainLuaName keeps its own longer
// list, which also has words such as nil, and, else.
const char* const kKeywords[] = {"local",  "if",    "then",     "elseif", "while", "do",   "for",
                                 "repeat", "until", "function", "return", "break", "goto", "end"};

// Fixed ranges instead of isalpha: the result does not depend on the locale, and a negative char
// (a UTF-8 byte above 0x7F) is simply no letter. The underscore is not a letter here either;
// callers that accept it test for it themselves.
bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }

// The list holds its overlay; the service owns it and deletes it, so the root
// must not delete it when it goes first.
class CompletionPane : public ScrollPane {
public:
    explicit CompletionPane(Component* content) : ScrollPane(content) {}
    bool OwnedElsewhere() const override { return true; }
};

// Names compared byte by byte after toupper: case is ignored and "_" sorts
// after the letters.
bool caseFreeLess(const AutoCompleteStruct& a, const AutoCompleteStruct& b) {
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast matters: toupper has undefined behaviour for negative values, which a plain
        // char may hold for bytes above 0x7F.
        const int x = std::toupper(static_cast<unsigned char>(a.name[i]));
        const int y = std::toupper(static_cast<unsigned char>(b.name[i]));
        if (x != y)
            return x < y;
    }
    // When one name is the beginning of the other, the shorter comes first: "go" before "goto".
    return a.name.size() < b.name.size();
}

void sortCandidates(std::vector<AutoCompleteStruct>& items) {
    std::sort(items.begin(), items.end(), caseFreeLess);
    items.erase(std::unique(items.begin(), items.end(),
                            [](const AutoCompleteStruct& a, const AutoCompleteStruct& b) { return a.name == b.name; }),
                items.end());
}

// A name that Lua reads as a name (and not a keyword) is inserted as it is;
// anything else takes the bracketed string form.
bool isPlainLuaName(const std::string& name) {
    static const char* const reserved[] = {"and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
                                           "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
                                           "repeat",   "return", "then", "true", "until",  "while"};
    // The empty name also fails here, so it takes the bracketed form like "2x", "my key" or "end".
    if (name.empty() || isAsciiDigit(name[0]))
        return false;
    for (char c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
            return false;
    for (const char* r : reserved)
        if (name == r)
            return false;
    return true;
}

// Builds the index form of a key. The name my"key becomes ["my\"key"], and a line feed becomes
// \x0a, so the result stays on one line and reads back as the same bytes.
std::string quotedKey(const std::string& name) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "[\"";
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            // Lua's \x escape takes exactly two hex digits, so both are written even when the
            // first is 0; a digit that follows in the name is then not drawn into the escape.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"]";
}

// ---- the live state: every read that may run a metamethod is protected and
// budgeted; the stack top is restored by the caller's guard.

void budgetHook(lua_State* L, lua_Debug*) { luaL_error(L, "completion lookup ran too long"); }

// Runs as a C function of its own, so index 1 is the container and the key lies on top.
// lua_gettable may call __index, and an error raised there ends in the lua_pcall of readField.
int protectedGet(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Reads container[key] (key on top, container below it) into one value that
// replaces both; false (both popped) when a metamethod failed.
bool readField(lua_State* L) {
    // The function has to lie below its arguments for lua_pcall, so it is moved under the
    // container and the key. On success the stack is one slot lower than before the call; on
    // failure the error message is popped as well, which leaves it two lower.
    lua_pushcfunction(L, protectedGet);
    lua_insert(L, -3);
    return lua_pcall(L, 2, 1, 0) == LUA_OK || (lua_pop(L, 1), false);
}

// Saves the stack height and the debug hook, installs the budget hook, and puts both back on every
// way out of the scope. Create it before pushing anything, because whatever lies above the
// recorded top is dropped. Reads through metamethods must go through readField while it lives: the
// budget hook raises a Lua error, which needs a protected call around it.
class StackGuard {
public:
    explicit StackGuard(lua_State* L)
        : L(L), top(lua_gettop(L)), hook(lua_gethook(L)), mask(lua_gethookmask(L)), count(lua_gethookcount(L)) {
        // LUA_MASKCOUNT fires the hook after kWalkBudget VM instructions, so an endless loop in an
        // __index function ends as a failed read instead of hanging the editor.
        lua_sethook(L, budgetHook, LUA_MASKCOUNT, kWalkBudget);
    }
    ~StackGuard() {
        lua_sethook(L, hook, mask, count);
        lua_settop(L, top);
    }
    // A copy would restore the hook and the stack top a second time, at a moment when others may
    // already have changed them.
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    lua_State* L;
    int top;
    lua_Hook hook;
    int mask;
    int count;
};

// True when the value at idx has the core's metatable of that name (by
// identity, never by a "__name" the script may have forged).
bool hasCoreMetatable(lua_State* L, int idx, const char* name) {
    // Nothing is pushed when the value has no metatable, so this return leaves the stack balanced;
    // further on both metatables are popped together.
    if (!lua_getmetatable(L, idx))
        return false;
    // Pushes nil when no metatable is registered under that name, hence the nil test beside the
    // raw comparison.
    luaL_getmetatable(L, name);
    const bool same = lua_rawequal(L, -1, -2) && !lua_isnil(L, -1);
    lua_pop(L, 2);
    return same;
}

// Field names of an object's schema without the table prefix.
void schemaFields(TBrennac* game, int tableId, std::vector<AutoCompleteStruct>& out) {
    // Appends the names that the types of a schema carry, cut by a prefix length. The id -1 stands
    // for the game's own object and not for a table, so its schema is reached another way. Without
    // a game, a table or a schema, nothing is added.
    if (!game)
        return;
    const TTypeGroup* schema = nullptr;
    size_t prefix = 4;
    if (tableId == -1) {
        TBrennacObject* g = game->GetGamePointer();
        schema = g ? g->GetTypeGroup() : nullptr;
    } else {
        TTable* table = nullptr;
        if (!game->GetTable(tableId, &table) || !table)
            return;
        schema = table->GetTypeGroup();
        if (tableId == 24)
            prefix = 4;
        else if (tableId == 25)
            prefix = 6;
        else if (tableId == 26)
            prefix = 9;
        else
            prefix = table->GetTableName().length() >= 2 ? table->GetTableName().length() - 2 : 0;
    }
    if (!schema)
        return;
    for (const TTypeData* type : schema->GetTypes()) {
        if (!type)
            continue;
        const char* name = TXMLNames::GetStringUtf8(type->GetDescription());
        const std::string field = name ? name : "";
        // Strictly longer, so a description that consists of the prefix alone gives no empty
        // entry. A missing string became "" above and drops out here as well.
        if (field.size() > prefix)
            out.emplace_back(field.substr(prefix), "field", ADClass, nullptr);
    }
}

void objectName(TBrennacObject* o, std::vector<AutoCompleteStruct>& out) {
    if (o && !o->IsEmpty())
        out.emplace_back(std::string(o->GetName().mb_str()), "field", ADClass, nullptr);
}

}  // namespace

// ------------------------------------------------------------------ entry points

void LuaLangInterface::OnChar(int character) {
    if (!editor)
        return;
    // The widgets are made at the first character, with completionOverlay as the mark that this
    // has been done. The order follows the constructors: the list needs its data, and the overlay
    // needs the list.
    if (!completionOverlay) {
        completionData = new AutocompleteData(editor);
        completionList = new ListBox(completionData);
        completionOverlay = new CompletionPane(completionList);
        callTip = new Tooltip();
        editor->eventFilter = LuaCompletionFilter{this};
    }
    // Records that an open list survives this character. A letter typed after "game." then stays
    // with the member list, where OnMovedCaret moves the selection, instead of having
    // WordCompletion replace it with the word list.
    bool kept = false;
    if (completionShown) {
        if (isAsciiLetter(character) || isAsciiDigit(character) ||
            size_t(std::max(completionToken, 0)) >= tokenPositions.size())
            kept = true;
        else
            CloseList();
    }
    // Everything below reads selections[0].
    if (editor->selections.empty())
        return;
    const int caret = int(editor->selections[0].caret);
    // The character is already in the text and the caret stands behind it, so its own position is
    // one less.
    const int typedAt = caret - 1;
    switch (character) {
    case 13: AutoIndent(); break;
    case ' ':
    case '.':
    case ':': MemberCompletion(typedAt); break;
    case '(':
    case ',': {
        const int token = PreviousToken(typedAt);
        if (token < 0)
            break;
        callTipToken = token;
        const std::string tip = CallTipText(token);
        BaseContainer* base = editor->GetBase();
        // With no tip to show, one left from an earlier call is taken down, since it would
        // describe the wrong function.
        if (tip.empty() || !base) {
            if (base)
                base->RemoveOverlay(callTip);
            break;
        }
        int x = 0, y = 0;
        CaretAnchor(x, y);
        callTip->SetToolTip(tip);
        callTip->SetParent(base);
        callTip->SetPosition(rect(float(x), float(y), 0, 0));
        callTip->Show();
        base->AddOverlay(callTip);
        break;
    }
    default:
        if (isAsciiLetter(character) && !kept)
            WordCompletion(typedAt);
        break;
    }
}

// Keeps the tip and the list in step with the caret: each goes when the caret leaves the range it
// belongs to, otherwise the list selects the first row that fits the word so far. tokenPositions
// holds two entries per token, its first character at 2*i and its last, inclusive, at 2*i+1, which
// is why the bounds checks use 2*i+1.
void LuaLangInterface::OnMovedCaret() {
    if (!editor || editor->selections.empty())
        return;
    const int caret = int(editor->selections[0].caret);
    BaseContainer* base = editor->GetBase();
    if (callTipToken != -1) {
        if (size_t(callTipToken) * 2 + 1 < tokenPositions.size()) {
            LNode* node = size_t(callTipToken) < tokenTable.size() ? tokenTable[size_t(callTipToken)] : nullptr;
            // The tip belongs to the whole syntax node of its token, from the start of the node's
            // first token to just behind its last one. Without a node or a valid range the caret
            // counts as outside.
            const int first = node ? node->range.firstToken : -1, last = node ? node->range.lastToken : -1;
            const bool inside = node && first >= 0 && last >= first && size_t(last) * 2 + 1 < tokenPositions.size() &&
                                caret >= tokenPositions[size_t(first) * 2] &&
                                caret <= tokenPositions[size_t(last) * 2 + 1] + 1;
            if (!inside) {
                callTipToken = -1;
                if (base && callTip)
                    base->RemoveOverlay(callTip);
            }
        } else if (base && callTip) {
            base->RemoveOverlay(callTip);
        }
    }
    if (!completionShown)
        return;
    // The token index may point past the current tokens after an edit, and then there is no range
    // to test the caret against.
    if (completionToken < 0 || size_t(completionToken) * 2 + 1 >= tokenPositions.size()) {
        CloseList();
        return;
    }
    const int first = tokenPositions[size_t(completionToken) * 2];
    const int last = tokenPositions[size_t(completionToken) * 2 + 1];
    // The place directly behind the last character still counts: for a token at 4 to 7 the caret
    // may stand at 4 to 8, which is where it is while the word is being typed.
    const bool inside = caret >= first && caret <= last + 1;
    std::string word;
    // Mode 0 is the word list, whose word is the raw text of the token. In the member list the
    // word comes from the syntax node instead: the key of an index, or the name of a variable.
    if (completionMode == 0) {
        if (!inside) {
            CloseList();
            return;
        }
        const size_t from = std::min(size_t(std::max(first, 0)), editor->text.size());
        const size_t to = std::min(size_t(last) + 1, editor->text.size());
        word.assign(editor->text, from, to > from ? to - from : 0);
    } else {
        LNode* node = size_t(completionToken) < tokenTable.size() ? tokenTable[size_t(completionToken)] : nullptr;
        // A token that has no node leaves the list open with its selection unchanged. This return
        // also guarantees that node is not null in the next test, which reads its kind once the
        // caret is known to be inside.
        if (inside && !node)
            return;
        if (!inside || (node->kind != LNode::kVar && node->kind != LNode::kVarDef && node->kind != LNode::kIndex)) {
            CloseList();
            return;
        }
        word = node->kind == LNode::kIndex ? static_cast<LIndexNode*>(node)->key : static_cast<LVarNode*>(node)->name;
    }
    // Nothing typed yet matches every row, so the first one is taken.
    if (word.empty()) {
        completionList->SetSelection(0);
        return;
    }
    // The prefix test respects case although the rows are sorted without it: for "pa" the row
    // "PAd" is passed over and "pairs" is chosen. When no row fits, the selection stays where it
    // was.
    for (size_t i = 0; i < completionData->rows.size(); ++i)
        if (completionData->rows[i].name.compare(0, word.size(), word) == 0) {
            completionList->SetSelection(int(i));
            completionList->ScrollToItem(int(i));
            return;
        }
}

// Returns false for the events an open list keeps for itself and true for the others, so the keys
// work as usual while no list is shown.
bool LuaLangInterface::FilterEvent(Event* e) {
    const bool keyEvent = e->type >= 2 && e->type <= 4;
    switch (e->keyCode) {
    case kUp:
    case kDown:
        if (keyEvent && completionShown) {
            // The flag is set only around the list's own handling of the arrow key, so it has to
            // be cleared again before returning. Events of type 3 and 4 are kept from the editor
            // too, but do not move the selection.
            completionData->suppressAccept = true;
            if (e->type == 2)
                completionList->ProcessEvent(e);
            completionData->suppressAccept = false;
            return false;
        }
        return true;
    case kTab:
        // Type 2 is only held back while the list is open; the entry is accepted on type 4, so a
        // Tab that produces both inserts the name once.
        if (e->type == 2)
            return !completionShown;
        if (e->type == 4 && completionShown) {
            AcceptSelected();
            return false;
        }
        return true;
    case kEscape:
        if (keyEvent && completionShown) {
            CloseList();
            return false;
        }
        return true;
    default: return true;
    }
}

// ------------------------------------------------------------------ lists

void LuaLangInterface::MemberCompletion(int position) {
    // Gathers member names from four places: the fields the parser attached to the node, the
    // shared field map, the running Lua state, and the game objects behind it. They are merged,
    // sorted and shown only if something was found.
    const int t = PreviousToken(position);
    if (t < 0)
        return;
    // The name to be completed is the token after the typed character, and it may not exist yet.
    // OnMovedCaret follows this index.
    completionToken = t + 1;
    // The typed character may have no node of its own, in which case the token before it is tried.
    LNode* node = size_t(t) < tokenTable.size() ? tokenTable[size_t(t)] : nullptr;
    if (!node && t >= 1 && size_t(t - 1) < tokenTable.size())
        node = tokenTable[size_t(t - 1)];
    // Inside a block the table holds the block's keyword group, which names no
    // expression: the expression is the one that ends just before the typed
    // character.
    if (node && node->kind != LNode::kVar && node->kind != LNode::kIndex && node->kind != LNode::kVarDef &&
        node->kind != LNode::kAssign)
        node = ExpressionEndingAt(t);
    if (!node)
        return;
    if (node->kind == LNode::kAssign) {
        auto* assign = static_cast<LAssignNode*>(node);
        if (assign->targets.empty() || !assign->targets[0])
            return;
        // The first target is the expression only where the statement starts
        // with it ("a."); after "x = game." it is the value before the dot.
        LNode* before = ExpressionEndingAt(t);
        node = before ? before : assign->targets[0];
    }
    std::vector<AutoCompleteStruct> candidates;
    // An index brings the fields of the field it resolves to. A variable can bring two sets, those
    // of the global and those of its definition; a definition node is its own definition.
    if (node->kind == LNode::kIndex) {
        if (LField* field = static_cast<LIndexNode*>(node)->field)
            for (LField* sub : field->fields)
                candidates.emplace_back(sub->name, "field", ADLocal, nullptr);
    } else if (node->kind == LNode::kVar || node->kind == LNode::kVarDef) {
        auto* ref = static_cast<LVarNode*>(node);
        if (ref->global)
            for (LField* f : ref->global->fields)
                candidates.emplace_back(f->name, "field", ADLocal, nullptr);
        LVarDefNode* def = node->kind == LNode::kVarDef ? static_cast<LVarDefNode*>(node) : ref->def;
        if (def)
            for (LField* f : def->fields)
                candidates.emplace_back(f->name, "field", ADLocal, nullptr);
    }
    if (fieldMap) {
        // Held across the lookup and the walk over the children, because the entry found belongs
        // to the shared map.
        wxCriticalSectionLocker lock(globalSearch());
        if (FieldEntry* entry = FindEntry(node))
            for (FieldEntry* child : entry->children)
                if (child)
                    candidates.emplace_back(child->name, "global", ADClass, nullptr);
    }
    // The access path, read by a loop: index chains may be very long.
    std::vector<LNode*> path;
    // Collected from the outermost index down to the variable and then reversed: for a.b.c the
    // path becomes a, a.b, a.b.c, the order in which LiveMembers has to read the values.
    for (LNode* n = node; n;) {
        path.push_back(n);
        n = n->kind == LNode::kIndex ? static_cast<LIndexNode*>(n)->base : nullptr;
    }
    std::reverse(path.begin(), path.end());
    LiveMembers(path, candidates);
    sortCandidates(candidates);
    completionData->rows = std::move(candidates);
    // An empty result opens nothing and leaves completionMode alone; mode 1 is set only together
    // with a shown list.
    if (!completionData->rows.empty()) {
        ShowList(completionData->rows);
        completionMode = 1;
    }
}

// Finds the expression in front of the typed token. Tokens on other channels, such as blanks and
// comments, are stepped over first, since a node's range is compared by the index of its last
// token.
LNode* LuaLangInterface::ExpressionEndingAt(int typed) {
    const std::vector<antlr4::Token*>& tokens = Tokens();
    int last = typed - 1;
    while (last >= 0 && size_t(last) < tokens.size() &&
           tokens[size_t(last)]->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
        --last;
    if (last < 0 || !root)
        return nullptr;
    // The outermost reference or index whose range ends there, by a loop.
    LNode* best = nullptr;
    std::vector<LNode*> pending{root};
    while (!pending.empty()) {
        LNode* n = pending.back();
        pending.pop_back();
        if (!n)
            continue;
        switch (n->kind) {
        case LNode::kScope: {
            auto* scope = static_cast<LScopeNode*>(n);
            pending.insert(pending.end(), scope->children.begin(), scope->children.end());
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
        // Among nodes with the same end, the one that starts earliest wins, so the longest
        // expression is taken. In "f(a.b." the last dot is token 5 and the token before it is 4:
        // the index a.b spans 2 to 4 and is chosen.
        case LNode::kVar:
        case LNode::kVarDef:
        case LNode::kIndex:
            // A chain's links end before its outer end: the outer one is met first.
            if (n->range.lastToken == last && (!best || n->range.firstToken < best->range.firstToken))
                best = n;
            break;
        default: break;
        }
    }
    return best;
}

// Follows the path through the running Lua state and lists what the final value holds. Each
// readField replaces container and key by one value, so the stack does not grow with the length of
// the path and a fixed reserve of slots is enough.
void LuaLangInterface::LiveMembers(const std::vector<LNode*>& path, std::vector<AutoCompleteStruct>& out) {
    lua_State* L = ::L;
    if (!L || path.empty() || !lua_checkstack(L, 12))
        return;
    // The walk begins in the globals table, so the path has to start with a name. A chain whose
    // base is something else, such as a call, is not evaluated.
    LNode* outer = path.front();
    if (outer->kind != LNode::kVar && outer->kind != LNode::kVarDef)
        return;
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    for (LNode* element : path) {
        if (element->kind == LNode::kIndex) {
            auto* index = static_cast<LIndexNode*>(element);
            // Lua keeps t[1] and t["1"] apart, so a numeric key must be pushed as an integer.
            if (index->isNumber)
                lua_pushinteger(L, index->number);
            else
                lua_pushlstring(L, index->key.data(), index->key.size());
        } else {
            const std::string& name = static_cast<LVarNode*>(element)->name;
            lua_pushlstring(L, name.data(), name.size());
        }
        if (!readField(L))
            return;
        const int type = lua_type(L, -1);
        // Only tables and userdata are followed. A nil, a string or a number ends the walk with no
        // live names, and the guard clears the stack.
        if (type != LUA_TTABLE && type != LUA_TUSERDATA)
            return;
    }
    const int value = lua_gettop(L);
    if (lua_type(L, value) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, value)) {
            // The type is tested before lua_tolstring because that call converts a number key in
            // place, which would confuse the next lua_next. The explicit length keeps keys with
            // embedded zero bytes whole.
            if (lua_type(L, -2) == LUA_TSTRING) {
                size_t len = 0;
                const char* key = lua_tolstring(L, -2, &len);
                out.emplace_back(std::string(key, len), "global", ADClass, nullptr);
            }
            // Removes the value but leaves the key, from which lua_next continues.
            lua_pop(L, 1);
        }
    }
    if (hasCoreMetatable(L, value, kTableMetatable)) {
        lua_pushvalue(L, value);
        lua_pushliteral(L, "tableId");
        if (!readField(L))
            return;
        // A numeric tableId names a game table, whose objects are listed from the game data.
        // Without one the value is treated as a plain list, and its array slots 1 to n are read
        // raw.
        if (lua_type(L, -1) == LUA_TNUMBER) {
            const lua_Integer id = lua_tointeger(L, -1);
            TTable* table = nullptr;
            TBList list;
            if (game && id >= INT32_MIN && id <= INT32_MAX && game->GetTable(int(id), &table) && table &&
                table->GetList(list, false))
                for (TBrennacObject* o : list)
                    objectName(o, out);
        } else {
            const lua_Unsigned n = lua_rawlen(L, value);
            for (lua_Unsigned j = 1; j <= n; ++j) {
                lua_rawgeti(L, value, lua_Integer(j));
                // luaL_testudata gives null for anything but an object handle, so holes and
                // foreign values in the list are skipped.
                if (auto* handle = static_cast<LuaBrennacObject*>(luaL_testudata(L, -1, kObjectMetatable)))
                    objectName(handle->object, out);
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    } else if (luaL_testudata(L, value, kObjectMetatable)) {
        lua_pushvalue(L, value);
        lua_pushliteral(L, "tableId");
        if (!readField(L))
            return;
        const lua_Integer id = lua_tointeger(L, -1);
        lua_pop(L, 1);
        // These names are offered for every object handle, in addition to the fields of its
        // schema.
        for (const char* fixed : {"id", "empty", "tableId", "name", "order", "parent", "parentField"})
            out.emplace_back(fixed, "field", ADClass, nullptr);
        // The range is checked before narrowing to int; otherwise 4294967320 (2^32 + 24) would be
        // taken for table 24. The id -1 passes and leads to the game's own schema.
        if (id >= INT32_MIN && id <= INT32_MAX)
            schemaFields(game, int(id), out);
    }
}

void LuaLangInterface::WordCompletion(int position) {
    const int t = PreviousToken(position);
    if (t < 0)
        return;
    // Here the token under the caret is itself the word being typed, unlike in MemberCompletion,
    // where it is the next one.
    completionToken = t;
    std::vector<AutoCompleteStruct> candidates;
    if (fieldMap) {
        wxCriticalSectionLocker lock(globalSearch());
        for (auto it = fieldMap->begin(); it != fieldMap->end(); ++it)
            candidates.emplace_back(it->first, "global", ADClass, nullptr);
    }
    // The globals are read with raw access and lua_next, so no metamethod can run. That is why
    // restoring the top by hand suffices and no StackGuard is needed.
    if (lua_State* L = ::L; L && lua_checkstack(L, 4)) {
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_type(L, -2) == LUA_TSTRING) {
                size_t len = 0;
                const char* key = lua_tolstring(L, -2, &len);
                candidates.emplace_back(std::string(key, len), "global", ADClass, nullptr);
            }
            lua_pop(L, 1);
        }
        lua_settop(L, top);
    }
    for (const char* k : kKeywords)
        candidates.emplace_back(k, "keyword", ADEnum, nullptr);
    sortCandidates(candidates);
    completionData->rows = std::move(candidates);
    ShowList(completionData->rows);
    // The mode must be 0 before OnMovedCaret runs, because that call uses it to read the typed
    // word from the text; it then selects the matching row, or closes the list if the caret is not
    // at the token.
    completionMode = 0;
    OnMovedCaret();
}

// Computes the point below the caret where the list and the tip are placed. Without a font or a
// valid render line the horizontal part is just the gutter.
void LuaLangInterface::CaretAnchor(int& x, int& y) {
    x = y = 0;
    editor->GetRealPos(x, y, false);
    const size_t caret = editor->selections.empty() ? 0 : editor->selections[0].caret;
    const int line = editor->GetRenderLine(caret);
    int pixel = 0;
    if (editor->textFont && line >= 0 && size_t(line) < editor->renderLines.size()) {
        const TextBox::RenderLineInfo& rl = editor->renderLines[size_t(line)];
        pixel = int(editor->textFont->GetPixelAtChar(editor->text, rl.start, rl.length, int(caret), nullptr));
    }
    x += editor->gutterWidth + pixel;
    y += (std::max(line, 0) + 1) * editor->LineHeight();
}

// The argument is not read: the list draws from completionData, so the caller has to store the
// rows there first. Without a base container nothing is shown and completionShown keeps its value.
void LuaLangInterface::ShowList(std::vector<AutoCompleteStruct>&) {
    BaseContainer* base = editor->GetBase();
    if (!base)
        return;
    // Taken off before it is added, so a list that is already open does not end up among the
    // overlays twice.
    base->RemoveOverlay(completionOverlay);
    base->AddOverlay(completionOverlay);
    completionShown = true;
    completionList->SelectionClear();
    completionList->SetSelection(0);
    int x = 0, y = 0;
    CaretAnchor(x, y);
    completionList->RefreshSize();
    const float dpi = SkinManager::Dpi();
    // The list is as high as its content up to a cap of 400 units scaled by the dpi factor. At a
    // factor of 1.5 the cap is 600 and the width 750; content of 120 stays at 120.
    const float height = std::min(float(int(dpi * 400)), completionList->GetMaxSize().height);
    completionOverlay->SetPosition(rect(float(x), float(y), dpi * 500, height));
    completionOverlay->Resize();
    completionList->ClearBuffer(-1);
}

void LuaLangInterface::CloseList() {
    if (BaseContainer* base = editor ? editor->GetBase() : nullptr)
        base->RemoveOverlay(completionOverlay);
    // Only the display state changes. The rows and the token index stay until the next completion
    // replaces them.
    completionShown = false;
}

// ------------------------------------------------------------------ editing

// Edits go through the editor's TextChange, which tells its text-changed
// listeners (the removed bytes before erasing, the inserted ones after).
void LuaLangInterface::AutoIndent() {
    if (editor->selections.empty())
        return;
    TextBox::Selection& sel = editor->selections[0];
    const int line = editor->GetRealLine(sel.caret);
    // The first line has no line above it. The upper bound admits line == lines.size(), because
    // only lines[line - 1] is read.
    if (line <= 0 || size_t(line) > editor->lines.size())
        return;
    const std::string& text = editor->text;
    size_t at = editor->lines[size_t(line) - 1].start;
    int count = 0;
    // Indentation is counted in columns and written back as blanks, a tab counting as two. A line
    // that starts with a tab and two blanks gives 4, or 6 when a brace follows directly.
    for (; at < text.size(); ++at) {
        if (text[at] == ' ')
            count += 1;
        else if (text[at] == '\t')
            count += 2;
        else
            break;
    }
    // The deeper level applies only when the brace is the first thing after the indentation; "t =
    // {" keeps the indentation of its line.
    if (at < text.size() && text[at] == '{')
        count += 2;
    const std::string blanks(size_t(count), ' ');
    const size_t caret = std::min(sel.caret, editor->text.size());
    editor->text.insert(caret, blanks);
    editor->TextChange(int(caret), count);
    // The caret moves behind the new blanks, and from and to are set to it so that nothing remains
    // selected.
    sel.caret = caret + size_t(count);
    sel.from = sel.to = sel.caret;
    editor->FormatText();
    editor->SetDirty();
    editor->GetCaretOnScreen();
}

void LuaLangInterface::AcceptSelected() {
    if (!completionData || editor->selections.empty())
        return;
    const int row = completionList->GetSelection();
    // No entry to take: nothing is inserted.
    if (row < 0 || size_t(row) >= completionData->rows.size())
        return;
    // A copy, so the name does not depend on the rows while the edits below notify the listeners.
    const std::string name = completionData->rows[size_t(row)].name;
    TextBox::Selection& sel = editor->selections[0];
    std::string& text = editor->text;
    const size_t c = std::min(sel.caret, text.size());
    // The replaced word is the range from s to c. If no letter or digit stands before the caret,
    // the range is empty and the name is inserted at the caret, as right after a dot.
    size_t s = c;
    if (c > 0 && (isAsciiLetter(text[c - 1]) || isAsciiDigit(text[c - 1])))
        s = wordbackward(reinterpret_cast<const unsigned char*>(text.c_str()), c, false);
    std::string inserted = name;
    // In "game.my" the word starts at 5. Accepting "my key" moves s to 4 so that the dot goes too,
    // and the result is game["my key"] with the caret at 14.
    if (!isPlainLuaName(name)) {
        inserted = quotedKey(name);
        // The bracketed key replaces the "." or ":" before the word, when there is one.
        if (s > 0 && (text[s - 1] == '.' || text[s - 1] == ':'))
            --s;
    }
    if (s != c) {
        // The count is negative for a removal: replacing the two characters from 5 to 7 reports -2
        // at 5. The call has to come before the erase, while listeners can still read those bytes.
        editor->TextChange(int(s), int(s) - int(c));
        text.erase(s, c - s);
    }
    text.insert(s, inserted);
    editor->TextChange(int(s), int(inserted.size()));
    sel.caret = sel.from = sel.to = s + inserted.size();
    editor->FormatText();
    CloseList();
}

// ------------------------------------------------------------------ call tip

std::string LuaLangInterface::CallTipText(int token) {
    // Builds the tip in three steps: find the call's opening parenthesis, read the callee's name
    // backwards from it, then look for the parameters, first in the script text and then in the
    // running state. An empty string means no tip.
    const std::vector<antlr4::Token*>& tokens = Tokens();
    if (token < 0 || size_t(token) >= tokens.size())
        return std::string();
    auto visible = [&](int i) { return tokens[size_t(i)]->getChannel() == antlr4::Token::DEFAULT_CHANNEL; };
    auto typeAt = [&](int i) { return int(tokens[size_t(i)]->getType()); };
    auto textAt = [&](int i) { return tokens[size_t(i)]->getText(); };
    // The "(" of the call: the token itself, or for "," the unclosed one before it.
    int open = token;
    if (textAt(open) != "(") {
        // Counts closed brackets on the way back. From the last comma of "f(a, g(1, 2)," the ")"
        // raises the depth to 1, the "(" of g lowers it to 0, and the "(" of f is then met at
        // depth 0.
        int depth = 0;
        for (open = token - 1; open >= 0; --open) {
            if (!visible(open))
                continue;
            const std::string t = textAt(open);
            if (t == ")" || t == "]" || t == "}")
                ++depth;
            else if (t == "(" || t == "[" || t == "{") {
                if (depth == 0)
                    break;
                --depth;
            }
        }
        // The bracket found may be "{" or "[": in "f({1," the comma separates table items, so
        // there is no tip.
        if (open < 0 || textAt(open) != "(")
            return std::string();
    }
    // The callee: names joined by "." or ":", read backwards.
    std::vector<int> parts;  // token indexes, text order after the reverse
    int i = open - 1;
    auto previousVisible = [&](int from) {
        while (from >= 0 && !visible(from))
            --from;
        return from;
    };
    i = previousVisible(i);
    // Takes names and separators in turn, so "a.b:c(" is collected as c, :, b, ., a and reversed
    // afterwards.
    while (i >= 0 && typeAt(i) == LuaLexer::NAME) {
        parts.push_back(i);
        const int sep = previousVisible(i - 1);
        if (sep < 0 || (textAt(sep) != "." && textAt(sep) != ":"))
            break;
        parts.push_back(sep);
        i = previousVisible(sep - 1);
        // A separator with no name before it, as in "f().g(", means the callee is computed and
        // cannot be looked up by name.
        if (i < 0 || typeAt(i) != LuaLexer::NAME)
            return std::string();
    }
    if (parts.empty())
        return std::string();
    std::reverse(parts.begin(), parts.end());
    std::string callee;
    for (int p : parts)
        callee += textAt(p);
    // A function defined in the text: "function <callee>(" or "<callee> = function(".
    const int n = int(tokens.size());
    // Scans the whole script from the top, so the first definition that can be used wins, even
    // when it stands after the call.
    for (int f = 0; f < n; ++f) {
        if (!visible(f))
            continue;
        int paren = -1;
        if (textAt(f) == "function") {
            size_t matched = 0;
            int k = f + 1;
            for (; k < n && matched < parts.size(); ++k) {
                if (!visible(k))
                    continue;
                // Separators are compared as well: a call a:b( does not match "function a.b(".
                if (textAt(k) != textAt(parts[matched]))
                    break;
                ++matched;
            }
            while (k < n && !visible(k))
                ++k;
            if (matched == parts.size() && k < n && textAt(k) == "(")
                paren = k;
        } else if (typeAt(f) == LuaLexer::NAME && textAt(f) == textAt(parts[0])) {
            int k = f;
            size_t matched = 0;
            for (; k < n && matched < parts.size(); ++k) {
                if (!visible(k))
                    continue;
                if (textAt(k) != textAt(parts[matched]))
                    break;
                ++matched;
            }
            auto next = [&](int from) {
                while (from < n && !visible(from))
                    ++from;
                return from;
            };
            // The second form needs "=", "function" and "(" in that order, with hidden tokens
            // allowed in between.
            k = next(k);
            if (matched == parts.size() && k < n && textAt(k) == "=") {
                k = next(k + 1);
                if (k < n && textAt(k) == "function") {
                    k = next(k + 1);
                    if (k < n && textAt(k) == "(")
                        paren = k;
                }
            }
        }
        // When the parenthesis is the one just typed, the user is writing the definition itself,
        // and its unfinished parameter list is no source for a tip.
        if (paren < 0 || paren == open)
            continue;
        std::string params;
        int k = paren + 1;
        // Only names, commas and "..." are accepted before the ")". Anything else ends the lookup
        // without a tip, while a list that runs to the end of the text makes the search go on.
        for (; k < n; ++k) {
            if (!visible(k))
                continue;
            const std::string t = textAt(k);
            if (t == ")")
                break;
            if (t == ",")
                params += ", ";
            else if (typeAt(k) == LuaLexer::NAME || t == "...")
                params += t;
            else
                return std::string();
        }
        if (k >= n)
            continue;
        return callee + "(" + params + ")";
    }
    // A Lua function of the live state.
    lua_State* L = ::L;
    if (!L || !lua_checkstack(L, 8))
        return std::string();
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    for (int p : parts) {
        const std::string t = textAt(p);
        if (t == "." || t == ":")
            continue;
        lua_pushlstring(L, t.data(), t.size());
        if (!readField(L))
            return std::string();
        const int type = lua_type(L, -1);
        // The values in between must be containers to be read further; the last one may have any
        // type and is checked after the loop.
        if (p != parts.back() && type != LUA_TTABLE && type != LUA_TUSERDATA)
            return std::string();
    }
    // C functions carry no parameter names, so there is nothing to show for them.
    if (lua_type(L, -1) != LUA_TFUNCTION || lua_iscfunction(L, -1))
        return std::string();
    lua_Debug ar;
    // The ">" option makes lua_getinfo pop the function it inspects. A copy is given to it so that
    // the original stays on top for lua_getlocal.
    lua_pushvalue(L, -1);
    if (!lua_getinfo(L, ">u", &ar))
        return std::string();
    std::string params;
    for (int p = 1; p <= ar.nparams; ++p) {
        // With a null lua_Debug, lua_getlocal reports the parameter names of the function on top
        // of the stack and pushes no value. The name is null when the function was loaded without
        // debug information, and "?" takes its place.
        const char* name = lua_getlocal(L, nullptr, p);
        params += std::string(p > 1 ? ", " : "") + (name ? name : "?");
    }
    // The dots need a comma only after named parameters: function(a, ...) shows "a, ..." and
    // function(...) shows "...".
    if (ar.isvararg)
        params += params.empty() ? "..." : ", ...";
    return callee + "(" + params + ")";
}
