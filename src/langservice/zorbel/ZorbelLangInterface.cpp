// The typed-script language service: the front end over the editor text,
// token positions, colours, error marks, the stored compiled code and hover.

#include "langservice/zorbel/ZorbelLangInterface.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>
#include <unordered_set>

#include <cxxabi.h>

#include "base/wxlog.h"
#include "data/brennacobject.h"
#include "data/schema/script.h"
#include "gui/controls.h"
#include "gui/scrollpane.h"
#include "gui/skinmanager.h"
#include "zorbel/RecognizerSupport.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/ZorbelLexer.h"
#include "gui/autocomplete.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbEncode.h"
#include "zorbel/zbTreeCreator.h"

namespace {

// Before a skin manager exists every colour is 0, so colouring code can run without one.
int TextColor(const char* name) { return SkinManager::instance ? SkinManager::instance->GetTextColor(name) : 0; }

// Colour class of every token type of the lexer's vocabulary.
enum eColourClass : uint8_t { ccForeground, ccString, ccKeyword, ccNumber, ccComment, ccName };

// The table is indexed by token type and built once, on the first call. A lexer over empty input
// is made only to reach the vocabulary. A type that no rule below claims stays ccForeground.
const std::vector<eColourClass>& ColourClasses() {
    static const std::vector<eColourClass> table = [] {
        antlr4::ANTLRInputStream none("");
        ZorbelLexer lexer(&none);
        const antlr4::dfa::Vocabulary& v = lexer.getVocabulary();
        std::vector<eColourClass> t(static_cast<size_t>(v.getMaxTokenType()) + 1, ccForeground);
        static const char* const keywords[] = {
            "try",    "catch",     "is",       "as",      "break", "continue",  "while",  "repeat", "until", "if",
            "else",   "for",       "function", "null",    "false", "true",      "in",     "return", "enum",  "class",
            "struct", "interface", "override", "unowned", "weak",  "extension", "outlet", "do",     "var",   "new",
            "switch", "case",      "default",  "get",     "set",   "ref",       "static", "yield"};
        // Types count from 1 in ANTLR. The vocabulary gives a literal with its quotes, as in
        // 'while', so they are stripped before comparing. A type without a literal yields an empty
        // string and matches no keyword.
        for (size_t type = 1; type < t.size(); ++type) {
            std::string literal = v.getLiteralName(type);
            if (literal.size() >= 2 && literal.front() == '\'')
                literal = literal.substr(1, literal.size() - 2);
            for (const char* k : keywords)
                if (literal == k)
                    t[type] = ccKeyword;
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
        // ccName has no colour of its own: Colour looks up what the analysis made of each such
        // token.
        t[ZorbelLexer::NAME] = t[ZorbelLexer::SIMPLE_NAME] = ccName;
        return t;
    }();
    return table;
}

// Every class these definitions made, for finding what still points at them.
bool RefersTo(const bpType& t, const std::unordered_set<ClassDef*>& ours) {
    if (t.classDef && ours.count(t.classDef))
        return true;
    // The arguments are searched to any depth, so a class buried in an argument of an argument is
    // found too.
    for (const bpType& a : t.templateArgs)
        if (RefersTo(a, ours))
            return true;
    return false;
}

// Takes an extension method out of a class the service does not own, so the
// class keeps nothing of a text that is gone.
void Unbind(FunctionDef* f) {
    // f->owner is read here, so this has to run while both the function and the class it extends
    // still exist.
    ClassDef* t = f->owner;
    if (!t)
        return;
    t->extensionMethods.erase(std::remove(t->extensionMethods.begin(), t->extensionMethods.end(), f),
                              t->extensionMethods.end());
    // The member entry under this name is either the function itself or an overload node that
    // holds several functions. The first is removed outright; from the second only this function
    // is taken, leaving the other overloads callable.
    INode* e = nullptr;
    if (!t->members.get(f->name, &e) || !e)
        return;
    if (e == f) {
        t->members.remove(f->name);
    } else if (e->kind == nkOverloadNode) {
        auto* set = static_cast<OverloadNode*>(e);
        set->overloads.erase(std::remove(set->overloads.begin(), set->overloads.end(), f), set->overloads.end());
        // A remembered choice would otherwise go on pointing at a function that is about to be
        // deleted.
        if (set->chosen == f)
            set->chosen = nullptr;
    }
}

}  // namespace

ZorbelLangInterface::ZorbelLangInterface(ScriptEditor* e, bool bm, int id, bool rb)
    : editor(e), blockMode(bm), returnsBool(rb), actionPartId(id) {}

// The caller gets a plain pointer and has to delete it. Nothing is parsed until Parse is called.
ZorbelLangInterface* CreateZorbelIntf(ScriptEditor* editor, bool blockMode, int actionPartId, bool returnsBool) {
    return new ZorbelLangInterface(editor, blockMode, actionPartId, returnsBool);
}

// The alive flag is cleared before anything is torn down, so code that holds the flag can tell
// that the service is gone. Overlays come off the editor's base before the panes themselves are
// deleted; in the other order the base would briefly hold deleted panes.
ZorbelLangInterface::~ZorbelLangInterface() {
    *alive = false;
    DestroyDefinitions();
    nodeAtToken.clear();
    if (editor) {
        // The editor outlives its service only when its owner replaces it: the
        // hook must not reach this one any more.
        if (hookInstalled && editor->eventFilter)
            editor->eventFilter = nullptr;
        if (BaseContainer* base = editor->GetBase()) {
            // A signatureToken of -1 means the tip is not on screen, so there is no overlay to
            // remove.
            if (signatureTip && signatureToken != -1)
                base->RemoveOverlay(signatureTip);
            if (listPane && listShown)
                base->RemoveOverlay(listPane);
        }
    }
    signatureToken = -1;
    // The pane deletes its list box, which deletes its rows.
    delete listPane;
    delete signatureTip;
}

// The order matters. The owned classes are collected first, then everything outside that refers to
// them or to the extensions is cut loose, and only then are the definitions deleted. The maps end
// empty, so a second call finds nothing left to delete.
void ZorbelLangInterface::DestroyDefinitions() {
    std::unordered_set<ClassDef*> ours;
    for (auto& entry : stack.localClasses)
        if (entry.second)
            ours.insert(entry.second);
    // A method whose owner is one of our own classes needs no unbinding, because that class is
    // deleted below together with its member table.
    for (ExtensionDef* x : extensions)
        if (x)
            for (FunctionDef* f : x->methods)
                if (f && !ours.count(f->owner))
                    Unbind(f);
    // Array classes the compiler registered process-wide for elements of these
    // classes would keep pointing at them.
    std::vector<short> stale;
    // Names are gathered first and removed in a second loop, since removing an entry during the
    // walk would disturb it. Array classes that are in our own set are passed over here because
    // the loop over the set deletes them; taking them twice would free them twice.
    for (auto& entry : bpInternalClasses())
        if (entry.second && entry.second->isArray && !ours.count(entry.second) &&
            RefersTo(entry.second->elementType, ours))
            stale.push_back(entry.first);
    for (short n : stale) {
        ClassDef* c = nullptr;
        bpInternalClasses().get(n, &c);
        bpInternalClasses().remove(n);
        delete c;
    }
    // Being a set, it holds a class once even if the map listed it under two names, so each is
    // deleted a single time.
    for (ClassDef* c : ours)
        delete c;
    stack.localClasses.clear();
    for (auto& entry : stack.localEnums)
        delete entry.second;
    stack.localEnums.clear();
    for (ExtensionDef* x : extensions)
        delete x;
    extensions.clear();
    delete block;
    block = nullptr;
    // varNodes points into the trees just deleted, so it must not outlive them.
    varNodes.clear();
    typeNodes.clear();
    // The slots are nulled but the length is kept, so it still matches the token list until Finish
    // assigns it anew.
    std::fill(nodeAtToken.begin(), nodeAtToken.end(), nullptr);
}

// Leaves the service with no tokens, no definitions and no messages. With reparseReady off, the
// next Parse has to take the full path, as there is no earlier result to patch.
void ZorbelLangInterface::Cleanup() {
    reparseReady = false;
    tokens.reset();
    stack.messages.clear();
    DestroyDefinitions();
    // What it pointed into is gone.
    nodeAtToken.clear();
}

// ---------------------------------------------------------------------------
// Parse

void ZorbelLangInterface::ResetAnalysisState() {
    // Puts back everything an analysis run leaves on the stack apart from the messages and the
    // definitions, which the callers deal with themselves. Both Parse and Reparse call it before
    // they analyse.
    stack.phase = 0;
    stack.declarationsTooDeep = false;
    stack.declarationDepth = 0;
    stack.classStack.clear();
    stack.callArgLists.clear();
    stack.flowNodes.clear();
    stack.resolveHint = nullptr;
    stack.resolveHints.clear();
    stack.boundaryFlags.clear();
    // The scope maps are held by pointer and owned by these lists, so they are deleted before the
    // lists are cleared.
    for (auto* m : stack.variableScopes)
        delete m;
    stack.variableScopes.clear();
    for (auto* m : stack.argumentScopes)
        delete m;
    stack.argumentScopes.clear();
}

// Tries the cheap path through Reparse first and otherwise rebuilds everything: load the text,
// replace the old definitions, run the phases over the new ones, then let Finish refresh the
// editor. Reparse may fail after it has already changed tokens and definitions; that is why the
// full path relies on nothing from the last parse.
void ZorbelLangInterface::Parse() {
    const std::string text = editor ? editor->GetText() : std::string();
    if (reparseReady && Reparse(text))
        return;
    // Stays off until the last statement, so a parse that does not get to its end leaves no
    // half-built state for Reparse to patch.
    reparseReady = false;
    // The analysis state of the previous text goes too: a text whose
    // declarations nested too deep must not stop the analysis of the next.
    stack.messages.clear();
    ResetAnalysisState();
    // The process-wide tables hold this parse only while it runs.
    ::typeNodes().clear();
    VarNodes().clear();
    CompileResult r = CompileResult::LoadCodeForEditor(text, stack, blockMode, lastSyntaxError);
    // At this point the list holds just what loading reported. These messages stay at the front
    // and those of the analysis follow, a split that Reparse depends on.
    syntaxMessages = stack.messages.size();
    // Has to come after loading and before the maps are filled: it empties those maps and the
    // extension list, and would delete the new definitions if they were already in there.
    DestroyDefinitions();
    tokens = r.tokens;
    if (editor)
        editor->ResetSymbols(std::string());
    for (ClassDef* c : r.classes)
        if (c)
            stack.localClasses.put(c->name, c);
    for (EnumDef* e : r.enums)
        if (e)
            stack.localEnums.put(e->name, e);
    extensions = r.extensions;
    block = r.block;
    // A name defined twice keeps one definition in the map; the others go.
    for (ClassDef* c : r.classes) {
        // Which of two equal names the map kept is known only after all puts, hence the second
        // pass. With two classes of one name, the one the map returns stays and the other is
        // deleted.
        ClassDef* kept = nullptr;
        if (c && stack.localClasses.get(c->name, &kept) && kept != c)
            delete c;
    }
    for (EnumDef* e : r.enums) {
        EnumDef* kept = nullptr;
        if (e && stack.localEnums.get(e->name, &kept) && kept != e)
            delete e;
    }
    // The loose block becomes the body of a static function on a class of its own, so the phases
    // below treat it like any other method. With an actionPartId of 7 the function is named __ap7.
    if (blockMode && block) {
        auto* actionParts = new ClassDef(TokenRange());
        actionParts->isBuiltIn = false;
        actionParts->name = pnActionParts;
        auto* f = new FunctionDef(block->range);
        // The longest name has 4 letters, 11 characters for the lowest 32-bit number and the
        // closing null, 16 in all.
        char name[32];
        std::snprintf(name, sizeof name, "__ap%d", actionPartId);
        f->name = TypeLookup(name);
        // The function gets a clone because the original block is still needed untouched: Store
        // writes it, and it is deleted at the end of Parse.
        f->body = static_cast<BlockNode*>(block->CloneTemplate({}, {}));
        f->isStatic = true;
        f->virtualMode = vmNone;
        f->owner = actionParts;
        f->returnType = returnsBool ? bpType(bpBool) : bpType(bpNil);
        actionParts->methods.push_back(f);
        // A class from the text under the same name gives way to this one and is deleted, as the
        // map can hold only one of them.
        ClassDef* old = nullptr;
        if (stack.localClasses.get(pnActionParts, &old) && old != actionParts)
            delete old;
        stack.localClasses.put(pnActionParts, actionParts);
    }
    // The phases run over a copy of the map's classes, because the analysis adds classes of its
    // own, closures among them, and an insertion would disturb a walk over the map itself.
    std::vector<ClassDef*> classes;
    for (auto& entry : stack.localClasses)
        if (entry.second)
            classes.push_back(entry.second);
    stack.phase = 0;
    // One phase covers every class before the next one starts, so a class can rely on the earlier
    // phase being done for all the others, whatever order the map gives them in.
    for (ClassDef* c : classes)
        c->PhaseOne(&stack);
    for (ExtensionDef* x : extensions)
        if (x)
            x->PhaseOne(&stack);
    // With declarations nested too deep, the second phase and the analysis are skipped. Finish
    // still runs, so the text is coloured and the messages are shown.
    if (!stack.declarationsTooDeep) {
        for (ClassDef* c : classes)
            c->PhaseTwo(&stack);
        stack.phase = 1;
        for (ClassDef* c : classes)
            c->SemanticAnalysis(&stack);
        for (ExtensionDef* x : extensions)
            if (x)
                x->SemanticAnalysis(&stack);
    }
    // Takes over the written types that this parse gathered in the process-wide table.
    // DestroyDefinitions cleared the member map earlier, so it must not run after this swap.
    std::swap(typeNodes, ::typeNodes());
    ::typeNodes().clear();
    VarNodes().clear();
    Finish(text);
    // Kept until here because Store, called from Finish, writes the block. Finish walks the cloned
    // body instead, so nodeAtToken holds no pointer into what is deleted now.
    delete block;
    block = nullptr;
    // Block mode makes its function from the whole text: every edit there
    // is parsed in full.
    reparseReady = !blockMode && tokens && !stack.declarationsTooDeep;
}

// The shared tail of a full and a partial parse. Measure goes first because Mark and Colour read
// the spans, and varNodes is filled before Colour looks names up. parsedText is set last; it is
// the old text that the next Reparse compares with.
void ZorbelLangInterface::Finish(const std::string& text) {
    Measure(text);
    nodeAtToken.assign(tokens ? tokens->size() : 0, nullptr);
    varNodes.clear();
    const int count = static_cast<int>(nodeAtToken.size());
    // Each visit writes its node over all the tokens it covers, so the last node to visit a token
    // owns it. If one node covers 3 to 9 and a later one 5 to 6, hover at token 5 finds the later
    // one.
    auto visit = [&](INode* node, INode* parent) {
        if (!node)
            return;
        node->parent = parent;
        if (node->kind == nkVarNode)
            varNodes[node->range.firstToken] = static_cast<VarNode*>(node);
        // A range reaching past the tokens is cut to the last one. A node without a place in the
        // text, with a negative start or an end before it, claims no token, although its parent
        // has been set already.
        const int first = node->range.firstToken, last = std::min(node->range.lastToken, count - 1);
        if (first < 0 || first > last)
            return;
        for (int i = first; i <= last; ++i)
            nodeAtToken[static_cast<size_t>(i)] = node;
    };
    ClassDef* actionParts = nullptr;
    // In text order: where the classes that the analysis makes (closures)
    // cover the tokens of the class they come from, the innermost wins
    // whatever names the run gave them.
    std::vector<ClassDef*> ordered;
    for (auto& entry : stack.localClasses) {
        ClassDef* c = entry.second;
        if (!c)
            continue;
        if (blockMode && entry.first == pnActionParts) {
            actionParts = c;
            continue;
        }
        // A class with '<' in its name is not walked here, so it neither claims tokens nor adds to
        // varNodes.
        const char* n = TypeName(c->name);
        if (n && std::strchr(n, '<'))
            continue;
        ordered.push_back(c);
    }
    // Earlier starts come first, and of two equal starts the wider class. Classes over 10 to 50,
    // 10 to 30 and 20 to 30 are walked in that order, so token 25 ends up with the last.
    std::stable_sort(ordered.begin(), ordered.end(), [](const ClassDef* a, const ClassDef* b) {
        if (a->range.firstToken != b->range.firstToken)
            return a->range.firstToken < b->range.firstToken;
        return a->range.lastToken > b->range.lastToken;
    });
    for (ClassDef* c : ordered)
        c->Traverse(nullptr, visit);
    // The block's function is walked last, so its nodes win any token that a class has claimed as
    // well.
    if (actionParts)
        actionParts->Traverse(nullptr, visit);

    // Only a syntax error keeps the code from being stored; messages of the analysis do not.
    if (!selectedObject.IsEmpty() && !lastSyntaxError)
        Store();
    PrintErrors(text, stack, tokens.get());
    Mark();
    diagnostics.clear();
    for (const TError& e : stack.messages)
        diagnostics += e.message + "\n";
    Colour();
    parsedText = text;
}

// ---------------------------------------------------------------------------
// Parsing an edit again
//
// Most edits fall inside one method body. The class around it is lexed and
// parsed again on its own (it starts and ends a line, so the lexer and the
// parser see there what they saw in the whole text), and only when the new
// class differs from the old one inside that body alone does the method get
// the new body, analysed alone; every token, node range and message after
// it moves by the change. Anything else parses the whole text.

namespace {

// Continuation bytes of UTF-8 have the form 10xxxxxx and are not counted. The three bytes of "aé"
// therefore make 2 code points.
size_t CodePoints(const std::string& s, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; ++i)
        n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    return n;
}

// The byte offset of code point `cp` (text of valid UTF-8).
size_t ByteOfCodePoint(const std::string& s, size_t cp) {
    // The reverse of CodePoints: in "aéb" code point 2 starts at byte 3. An index past the last
    // character gives the size of the string.
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == cp)
                return i;
            ++n;
        }
    return s.size();
}

// A "/*" that is not a comment looks for its end as far as the text goes:
// an edit anywhere after it may change how it lexes.
bool OpenCommentRisk(const std::string& s, const std::vector<antlr4::Token*>& list) {
    size_t opens = 0, comments = 0;
    for (size_t i = s.find("/*"); i != std::string::npos; i = s.find("/*", i + 2))
        ++opens;
    for (antlr4::Token* t : list)
        if (t->getType() == ZorbelLexer::COMMENT)
            ++comments;
    return opens != comments;
}

// The "}" that closes the "{" at `open`, or -1.
int MatchingBrace(const std::vector<antlr4::Token*>& list, int open, int end) {
    // `open` has to be the index of a "{" itself, which takes the depth to 1; the first "}" that
    // brings it back to 0 is the answer. `end` is exclusive. Tokens off the default channel are
    // passed over.
    int depth = 0;
    for (int i = open; i < end; ++i) {
        const antlr4::Token* t = list[static_cast<size_t>(i)];
        if (t->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            continue;
        if (t->getType() == ZorbelLexer::BLOCK_OPEN)
            ++depth;
        if (t->getType() == ZorbelLexer::BLOCK_CLOSE && --depth == 0)
            return i;
    }
    return -1;
}

// The "{" that opens a body whose statements start at `first`, or -1.
int OpeningBrace(const std::vector<antlr4::Token*>& list, int first) {
    // Only the nearest default-channel token is looked at. If it is anything but "{", the answer
    // is -1 and no search goes further back.
    for (int i = first - 1; i >= 0; --i) {
        const antlr4::Token* t = list[static_cast<size_t>(i)];
        if (t->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            continue;
        return t->getType() == ZorbelLexer::BLOCK_OPEN ? i : -1;
    }
    return -1;
}

// The default-channel token next to `at` in direction `step`, or -1.
int NextDefault(const std::vector<antlr4::Token*>& list, int at, int step) {
    for (int i = at + step; i >= 0 && i < static_cast<int>(list.size()); i += step)
        if (list[static_cast<size_t>(i)]->getChannel() == antlr4::Token::DEFAULT_CHANNEL)
            return i;
    return -1;
}

// Whether a body's statements fill its braces: nothing else of the class
// was parsed between them.
bool FillsBraces(const TokenRange& body, const std::vector<antlr4::Token*>& list, int open, int close) {
    return body.firstToken == NextDefault(list, open, 1) && body.lastToken == NextDefault(list, close, -1);
}

// A range after the edit moves by its tokens and, starting there, by its
// lines.
void Shift(TokenRange& r, int boundary, int delta, long lines) {
    // Both ends are tested on their own, so a range across the boundary grows and one behind it
    // moves. With boundary 20 and delta 3, 5 to 30 becomes 5 to 33, and 25 to 30 becomes 28 to 33.
    // A line of -1 is unset and stays so.
    if (r.firstToken >= boundary) {
        r.firstToken += delta;
        if (r.line >= 0)
            r.line += static_cast<int>(lines);
    }
    if (r.lastToken >= boundary)
        r.lastToken += delta;
}

}  // namespace

// True means the edit is fully dealt with, Finish included; false sends Parse down the full path.
// The work goes in stages: find the changed bytes, find the one method body around them, parse its
// class alone, prove that nothing else in the class changed, then splice tokens, ranges, types and
// messages. The tokens are changed in place, so nobody else may share the list.
bool ZorbelLangInterface::Reparse(const std::string& text) {
    if (!tokens || tokens.use_count() != 1 || blockMode)
        return false;
    const std::string& old = parsedText;
    // The same text still goes through Finish, which rebuilds the marks and colours and stores the
    // code again.
    if (text == old) {
        Finish(text);
        return true;
    }
    // Token positions are matched below with code points counted from the first byte, so a text
    // with a byte order mark is left to the full parse.
    if (old.compare(0, 3, "\xEF\xBB\xBF") == 0 || text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return false;
    ZbTokenList& list = *tokens;
    // The changed bytes: [p, oldEnd) of the old text became [p, newEnd).
    size_t p = 0;
    const size_t shorter = std::min(old.size(), text.size());
    while (p < shorter && old[p] == text[p])
        ++p;
    // The suffix is limited to what the prefix left over, so the two cannot overlap. From "ab1c"
    // to "ab22c", p is 2 and the suffix 1, so the old range is 2 to 3 and the new one 2 to 4.
    size_t suffix = 0;
    while (suffix < shorter - p && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    // Keep whole characters on both sides.
    while (p > 0 && (static_cast<unsigned char>(old[p]) & 0xC0) == 0x80)
        --p;
    while (suffix > 0 && (static_cast<unsigned char>(old[old.size() - suffix]) & 0xC0) == 0x80)
        --suffix;
    const size_t oldEnd = old.size() - suffix, newEnd = text.size() - suffix;
    // Token start and stop indexes count code points, not bytes, so the edit is converted.
    // Replacing "e" by "éé" adds 3 bytes but gives a cpDelta of 1.
    const long cpStart = static_cast<long>(CodePoints(old, 0, p));
    const long cpOldEnd = cpStart + static_cast<long>(CodePoints(old, p, oldEnd));
    const long cpDelta = static_cast<long>(CodePoints(text, p, newEnd)) - (cpOldEnd - cpStart);

    // The method whose body holds the change.
    const int n = static_cast<int>(list.size());
    // Borrowed pointers in the form the helpers expect. They hold only until the class's tokens
    // are erased from the list further down.
    std::vector<antlr4::Token*> raw;
    raw.reserve(list.size());
    for (auto& t : list)
        raw.push_back(t.get());
    auto startOf = [&](int i) { return static_cast<long>(list[static_cast<size_t>(i)]->getStartIndex()); };
    auto stopOf = [&](int i) { return static_cast<long>(list[static_cast<size_t>(i)]->getStopIndex()); };
    FunctionDef* F = nullptr;
    ClassDef* X = nullptr;
    size_t methodIndex = 0;
    int bl = -1;  // the "}" that closes the body
    for (auto& entry : stack.localClasses) {
        ClassDef* c = entry.second;
        if (!c || F)
            continue;
        // The class must start before the change, reach to its end or beyond, and stop short of
        // the final token of the list.
        const int u0 = c->range.firstToken, u1 = c->range.lastToken;
        if (u0 < 0 || u1 >= n - 1 || u0 > u1 || startOf(u0) >= cpStart || stopOf(u1) < cpOldEnd)
            continue;
        for (size_t i = 0; i < c->methods.size(); ++i) {
            FunctionDef* f = c->methods[i];
            // The method's messages must form one slice after the syntax messages, because that
            // slice is what gets replaced later. A method whose analysis was tied to others, or
            // that was turned into something else, cannot be swapped by its body alone.
            if (!f || !f->body || f->savedBody || f->stateMachine || f->isCoroutine || !f->analysedAlone ||
                f->messageFrom < static_cast<int>(syntaxMessages) || f->messageTo < f->messageFrom)
                continue;
            if (f->body->range.firstToken <= u0 || f->body->range.firstToken > u1)
                continue;
            const int bf = OpeningBrace(raw, f->body->range.firstToken);
            if (bf < u0)
                continue;
            const int close = MatchingBrace(raw, bf, u1 + 1);
            if (close < 0 || !FillsBraces(f->body->range, raw, bf, close))
                continue;
            // The change has to lie wholly between the braces. An insertion right after "{" or
            // right before "}" still counts as inside.
            if (stopOf(bf) < cpStart && cpOldEnd <= startOf(close)) {
                bl = close;
                F = f;
                X = c;
                methodIndex = i;
                break;
            }
        }
    }
    // The analysis makes closure classes over the tokens of the class they come from, so with
    // closures present the one body would not be all there is to replace. Templates and state
    // machines are turned away here too.
    if (!F || !X->templateParams.empty() || X->templateOrigin || !X->closures.empty() || X->isStateMachine ||
        static_cast<size_t>(F->messageTo) > stack.messages.size())
        return false;
    const int u0 = X->range.firstToken, u1 = X->range.lastToken;
    const int bf = OpeningBrace(raw, F->body->range.firstToken);
    // The class alone is one declaration: nothing else of the text inside it.
    for (auto& entry : stack.localClasses)
        if (entry.second && entry.second != X && entry.second->range.firstToken >= u0 &&
            entry.second->range.firstToken <= u1)
            return false;
    for (auto& entry : stack.localEnums)
        if (entry.second && entry.second->range.firstToken >= u0 && entry.second->range.firstToken <= u1)
            return false;
    for (ExtensionDef* x : extensions)
        if (x && x->declRange.lastToken >= u0 && x->declRange.firstToken <= u1)
            return false;
    // Nothing before it belongs to it (a modifier on the line above).
    for (int i = u0 - 1; i >= 0; --i) {
        // Only the nearest default-channel token decides. A "}" or ";" ends whatever came before;
        // at the start of the text there is nothing to check.
        const antlr4::CommonToken& t = *list[static_cast<size_t>(i)];
        if (t.getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            continue;
        if (t.getType() != ZorbelLexer::BLOCK_CLOSE && t.getText() != ";")
            return false;
        break;
    }
    // Every syntax error of the old text lies in the class.
    for (size_t i = 0; i < syntaxMessages && i < stack.messages.size(); ++i) {
        const TError& e = stack.messages[i];
        if (e.firstToken < u0 || e.firstToken > u1 || e.lastToken < u0 || e.lastToken > u1)
            return false;
    }
    if (OpenCommentRisk(old, {}) && OpenCommentRisk(old, raw))
        return false;
    // The class's text, from the start of its line to the end of its last.
    const size_t b0 = ByteOfCodePoint(old, static_cast<size_t>(startOf(u0)));
    const size_t b1 = ByteOfCodePoint(old, static_cast<size_t>(stopOf(u1)) + 1);
    // The class must begin a line and its closing brace must end one; even a space after the brace
    // is enough to refuse. The change must also start after the class's first byte and end within
    // it.
    if ((b0 > 0 && old[b0 - 1] != '\n') || (b1 < old.size() && old[b1] != '\n') || b0 >= p || b1 < oldEnd)
        return false;
    // The class's end moves by the growth in bytes: with b1 at 100 and bytes 40 to 42 replaced by
    // 40 to 47, it is now 105.
    const size_t nb1 = b1 + newEnd - oldEnd;
    const std::string unit = text.substr(b0, nb1 - b0);

    // The tokens in `fresh` belong to this object, which therefore lives to the end of the
    // function. Whatever is kept is copied out of it.
    TZorbelSyntax syntax;
    syntax.Parse(unit, eZorbelEntry::CompileUnit);
    const std::vector<antlr4::Token*>& fresh = syntax.Tokens();
    if (!syntax.Tree() || !syntax.LexerEndedClean() || fresh.size() < 2 || OpenCommentRisk(unit, fresh))
        return false;
    const long eofIndex = static_cast<long>(fresh.size()) - 1;
    // Parsed alone, the class meets the end of the text where the whole text has something else.
    // An error at that point might read differently there, so it is not taken over.
    for (const TSyntaxError& e : syntax.Errors())
        if (e.lexical || e.tokenIndex < 0 || e.tokenIndex >= eofIndex)
            return false;
    // The token before the end-of-text one has to be the class's "}" and has to end the unit, so
    // no stray text is left behind it.
    const antlr4::Token* closing = fresh[fresh.size() - 2];
    if (closing->getType() != ZorbelLexer::BLOCK_CLOSE || closing->getChannel() != antlr4::Token::DEFAULT_CHANNEL ||
        closing->getStopIndex() + 1 != CodePoints(unit, 0, unit.size()))
        return false;
    // The change in the number of tokens, leaving out the end-of-text one. If the class held 50
    // tokens and `fresh` has 54, delta is 3.
    const int delta = static_cast<int>(fresh.size() - 1) - (u1 - u0 + 1);
    // The body's closing brace must sit where the old one did, moved by delta. An extra "}" typed
    // into the body would close it earlier and fail here.
    if (MatchingBrace(fresh, bf - u0, static_cast<int>(fresh.size())) != bl - u0 + delta)
        return false;
    // Outside the body the class parses as before: the same syntax errors.
    {
        // Errors outside the body must agree in message, order and moved position. Those after its
        // "{" up to and including its "}" are left out, as the edit may change them.
        std::vector<std::pair<std::string, int>> before, now;
        for (size_t i = 0; i < syntaxMessages; ++i) {
            const TError& e = stack.messages[i];
            if (e.firstToken <= bf || e.firstToken > bl)
                before.emplace_back(e.message, e.firstToken > bl ? e.firstToken + delta : e.firstToken);
        }
        for (const TSyntaxError& e : syntax.Errors()) {
            const int at = static_cast<int>(e.tokenIndex) + u0;
            if (at <= bf || at > bl + delta)
                now.emplace_back(e.message, at);
        }
        if (before != now)
            return false;
    }

    ::typeNodes().clear();
    CompileResult made;
    try {
        ZorbelTreeCreator creator;
        antlrcpp::Any built = syntax.Tree()->accept(&creator);
        if (!built.is<CompileResult>())
            return false;
        CompileResult& r = built.as<CompileResult&>();
        made.classes = r.classes;
        made.enums = r.enums;
        made.extensions = r.extensions;
        made.block = r.block;
    } catch (const std::exception&) {
        ::typeNodes().clear();
        return false;
    }
    std::unordered_map<int, bpType> freshTypes;
    std::swap(freshTypes, ::typeNodes());
    ClassDef* Y = made.classes.size() == 1 ? made.classes[0] : nullptr;
    FunctionDef* G = Y && methodIndex < Y->methods.size() ? Y->methods[methodIndex] : nullptr;
    // Ranges of the new class count from the start of the unit, so old ones are compared after
    // taking off u0: a method at token 25 in a class at token 10 must now start at 15. Together
    // with the equal numbers of members, this ties the difference to the one body.
    const bool same = Y && made.enums.empty() && made.extensions.empty() && !made.block && Y->name == X->name &&
                      Y->methods.size() == X->methods.size() && G && G->name == F->name && G->body && !G->isCoroutine &&
                      Y->range.firstToken == 0 && Y->range.lastToken == u1 - u0 + delta &&
                      Y->fields.size() == X->fields.size() && Y->properties.size() == X->properties.size() &&
                      G->range.firstToken == F->range.firstToken - u0 && G->range.lastToken >= G->range.firstToken &&
                      G->body->range.firstToken > bf - u0 &&
                      OpeningBrace(fresh, G->body->range.firstToken) == bf - u0 &&
                      FillsBraces(G->body->range, fresh, bf - u0, bl - u0 + delta);
    // The service's own definitions, tokens and messages are still as they were, so giving up
    // costs only the trial class.
    if (!same) {
        made.DeleteDefinitions();
        return false;
    }
    // From here on the new body goes in; where the method ends depends on it.
    BlockNode* body = G->body;
    G->body = nullptr;
    // The unit starts a line: its lines count from the class's first.
    const size_t firstLine = list[static_cast<size_t>(u0)]->getLine();
    const int lineBase = static_cast<int>(firstLine) - 1;
    // Copied out now because G goes with the trial definitions in a moment.
    TokenRange extent(G->range.firstToken + u0, G->range.lastToken + u0);
    extent.line = G->range.line >= 0 ? G->range.line + lineBase : -1;
    made.DeleteDefinitions();
    delete F->body;
    // The body stays null until the ranges have been shifted. The new one still counts from the
    // unit, and that walk would move it wrongly.
    F->body = nullptr;

    // Tokens: the class's new ones, and those after it moved.
    long lineDelta = 0;
    for (size_t i = p; i < oldEnd; ++i)
        lineDelta -= old[i] == '\n';
    for (size_t i = p; i < newEnd; ++i)
        lineDelta += text[i] == '\n';
    // Read before the splice, while u0 still names the old first token.
    const size_t cpUnit = static_cast<size_t>(startOf(u0));
    std::vector<std::unique_ptr<antlr4::CommonToken>> replaced;
    replaced.reserve(fresh.size() - 1);
    // The end-of-text token of the unit is left out; the list keeps its own at the end.
    for (size_t i = 0; i + 1 < fresh.size(); ++i) {
        antlr4::Token* t = fresh[i];
        // The copies carry no token source or input stream, since those go away with `syntax`.
        // That is why the text, line and column are set by hand.
        auto copy = std::make_unique<antlr4::CommonToken>(
            std::pair<antlr4::TokenSource*, antlr4::CharStream*>{nullptr, nullptr}, t->getType(), t->getChannel(),
            t->getStartIndex() + cpUnit, t->getStopIndex() + cpUnit);
        copy->setLine(t->getLine() + firstLine - 1);
        copy->setCharPositionInLine(t->getCharPositionInLine());
        copy->setTokenIndex(static_cast<size_t>(u0) + i);
        copy->setText(t->getText());
        replaced.push_back(std::move(copy));
    }
    // What follows the class on its last line moves along that line too.
    const size_t lastLine = list[static_cast<size_t>(u1)]->getLine();
    const long columnDelta = static_cast<long>(replaced.back()->getCharPositionInLine()) -
                             static_cast<long>(list[static_cast<size_t>(u1)]->getCharPositionInLine());
    for (size_t i = static_cast<size_t>(u1) + 1; i < list.size(); ++i) {
        antlr4::CommonToken& t = *list[i];
        // The line is compared before it is moved a few statements below, as lastLine is a line of
        // the old text.
        if (t.getLine() == lastLine)
            t.setCharPositionInLine(static_cast<size_t>(static_cast<long>(t.getCharPositionInLine()) + columnDelta));
        t.setTokenIndex(static_cast<size_t>(static_cast<long>(i) + delta));
        t.setStartIndex(static_cast<size_t>(static_cast<long>(t.getStartIndex()) + cpDelta));
        t.setStopIndex(static_cast<size_t>(static_cast<long>(t.getStopIndex()) + cpDelta));
        t.setLine(static_cast<size_t>(static_cast<long>(t.getLine()) + lineDelta));
    }
    // From here on the class covers u0 to u1 + delta, and neither `raw` nor an old index behind
    // the class can be used any more.
    list.erase(list.begin() + u0, list.begin() + u1 + 1);
    list.insert(list.begin() + u0, std::make_move_iterator(replaced.begin()), std::make_move_iterator(replaced.end()));

    // Node ranges, messages and written types after the body move.
    if (delta != 0 || lineDelta != 0) {
        // The boundary is the old index of the body's "}". So the class around it grows at its
        // end, while whatever comes later moves as a whole. A function's thisLocal is moved by
        // hand along with its function.
        auto shiftNode = [&](INode* node, INode*) {
            if (!node)
                return;
            Shift(node->range, bl, delta, lineDelta);
            if (node->kind == nkFunctionDef)
                if (INode* self = static_cast<FunctionDef*>(node)->thisLocal)
                    Shift(self->range, bl, delta, lineDelta);
        };
        for (auto& entry : stack.localClasses)
            if (entry.second)
                entry.second->Traverse(nullptr, shiftNode);
        for (auto& entry : stack.localEnums)
            if (entry.second)
                Shift(entry.second->range, bl, delta, lineDelta);
        for (ExtensionDef* x : extensions)
            if (x) {
                Shift(x->range, bl, delta, lineDelta);
                Shift(x->declRange, bl, delta, lineDelta);
                for (FunctionDef* f : x->methods)
                    if (f)
                        f->Traverse(x, shiftNode);
            }
    }
    F->body = body;
    F->range = extent;
    // Turns the body's ranges from positions in the unit into positions in the text. Negative
    // values mean unset and are left alone.
    body->Traverse(F, [&](INode* node, INode*) {
        if (node) {
            if (node->range.firstToken >= 0)
                node->range.firstToken += u0;
            if (node->range.lastToken >= 0)
                node->range.lastToken += u0;
            if (node->range.line >= 0)
                node->range.line += lineBase;
        }
    });
    std::unordered_map<int, bpType> types;
    types.reserve(typeNodes.size());
    // Types written inside the old body are dropped, earlier ones keep their token, and those from
    // the closing brace on move by delta.
    for (auto& entry : typeNodes) {
        if (entry.first > bf && entry.first < bl)
            continue;
        types.emplace(entry.first >= bl ? entry.first + delta : entry.first, std::move(entry.second));
    }
    // Of the fresh types only those inside the new body are taken; outside it the old entries have
    // just been carried over.
    for (auto& entry : freshTypes) {
        const int at = entry.first + u0;
        if (at > bf && at < bl + delta)
            types[at] = std::move(entry.second);
    }
    typeNodes = std::move(types);

    // The body analysed alone, its messages in the place of the old ones.
    const int oldFrom = F->messageFrom, oldTo = F->messageTo;
    const long first = F->analysisFirst, last = F->analysisLast;
    std::vector<TError> messages;
    for (const TSyntaxError& e : syntax.Errors()) {
        const int at = static_cast<int>(e.tokenIndex) + u0;
        messages.push_back(TError{e.message, 1, at, at});
    }
    const size_t newSyntax = messages.size();
    // The messages of the analysis, still including the old ones of this method. Their two ends
    // are moved separately, so a message that spans the body grows.
    std::vector<TError> rest(stack.messages.begin() + static_cast<long>(syntaxMessages), stack.messages.end());
    for (TError& e : rest) {
        if (e.firstToken >= bl)
            e.firstToken += delta;
        if (e.lastToken >= bl)
            e.lastToken += delta;
    }
    // Emptied so that afterwards the list holds only what this one analysis reports.
    stack.messages.clear();
    ResetAnalysisState();
    VarNodes().clear();
    stack.phase = 1;
    // The method is analysed without going through its class, so the class is put on the stack by
    // hand. The analysed flag is dropped because the new body has not been through the analysis.
    stack.classStack.push_back(X);
    F->analysed = false;
    F->SemanticAnalysis(&stack);
    stack.classStack.clear();
    VarNodes().clear();
    // The new body can no longer stand on its own. Much has been changed by now, but the full
    // parse that follows replaces all of it.
    if (!F->analysedAlone || F->isCoroutine)
        return false;
    // It keeps its place in the order of the analysis.
    F->analysisFirst = first;
    F->analysisLast = last;
    const std::vector<TError> own = std::move(stack.messages);
    // Turned into indexes of `rest`, which starts after the syntax messages. With 2 of those and
    // old messages 5 to 7, entries 0 to 3 go before the new ones, and those from 5 on go after.
    const int before = oldFrom - static_cast<int>(syntaxMessages);
    const int after = oldTo - static_cast<int>(syntaxMessages);
    messages.insert(messages.end(), rest.begin(), rest.begin() + before);
    messages.insert(messages.end(), own.begin(), own.end());
    messages.insert(messages.end(), rest.begin() + after, rest.end());
    stack.messages = std::move(messages);
    // Where every other body's messages now stand.
    const int moved = static_cast<int>(own.size()) - (oldTo - oldFrom);
    const int syntaxMoved = static_cast<int>(newSyntax) - static_cast<int>(syntaxMessages);
    // By the order of the analysis: a body analysed after this one moves
    // with its messages, one whose analysis held this one's grows.
    auto place = [&](FunctionDef* f) {
        if (!f || f == F)
            return;
        f->messageFrom += syntaxMoved;
        f->messageTo += syntaxMoved;
        if (f->analysisFirst > first) {
            f->messageFrom += moved;
            f->messageTo += moved;
        } else if (f->analysisLast >= first) {
            f->messageTo += moved;
        }
    };
    for (auto& entry : stack.localClasses)
        if (entry.second)
            for (FunctionDef* f : entry.second->methods)
                place(f);
    for (ExtensionDef* x : extensions)
        if (x)
            for (FunctionDef* f : x->methods)
                place(f);
    F->messageFrom = oldFrom + syntaxMoved;
    F->messageTo = F->messageFrom + static_cast<int>(own.size());
    // The next partial parse splits the message list at this count, so it has to match what now
    // stands in front.
    syntaxMessages = newSyntax;
    lastSyntaxError = newSyntax > 0;
    if (editor)
        editor->ResetSymbols(std::string());
    Finish(text);
    ++partialParses;
    return true;
}

// Works out for each token the editor positions of its first and last character, both inclusive.
// Tokens count characters of the whole text, whereas a position is the character index plus the
// extra UTF-8 bytes of all earlier lines; extra bytes on its own line do not count.
void ZorbelLangInterface::Measure(const std::string& text) {
    const size_t n = tokens ? tokens->size() : 0;
    tokenSpans.assign(n, {0, 0});
    size_t cursor = 0;
    int counter = 0, extra = 0, lineOffset = 0, start = 0;
    // Called once for each character with its position. The start is noted at a token's first
    // character and the span closed at its last; a token of one character does both in the same
    // call. The end-of-text token or an empty one stops the measuring, and spans from there on
    // stay 0, 0.
    auto arrive = [&](int position) {
        while (cursor < n) {
            const antlr4::CommonToken& t = *(*tokens)[cursor];
            if (t.getType() == antlr4::Token::EOF || t.getStopIndex() < t.getStartIndex())
                return;
            if (static_cast<size_t>(counter) == t.getStartIndex())
                start = position;
            if (static_cast<size_t>(counter) != t.getStopIndex())
                return;
            tokenSpans[cursor++] = {start, position};
        }
    };
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (ascii) {
        // One byte a character and no line offsets: a position is the index.
        for (; cursor < n; ++cursor) {
            const antlr4::CommonToken& t = *(*tokens)[cursor];
            if (t.getType() == antlr4::Token::EOF || t.getStopIndex() < t.getStartIndex() ||
                t.getStopIndex() >= text.size())
                break;
            tokenSpans[cursor] = {static_cast<int>(t.getStartIndex()), static_cast<int>(t.getStopIndex())};
        }
        counter = static_cast<int>(text.size());
    } else {
        // In "é\nb" the first line has one extra byte. It is added to the offset only after the
        // line break, so the break is at position 1 and b, character 2, at position 3.
        brnSourceCharacters(text, [&](size_t offset, size_t length) {
            arrive(counter + lineOffset);
            extra += static_cast<int>(length) - 1;
            if (text[offset] == '\n')
                lineOffset = extra;
            ++counter;
        });
    }
    // One past the last position of the text.
    endPosition = counter + lineOffset;
    // The spans laid flat, with token i at entries 2i and 2i + 1, for the binary search in Search.
    // Spans 0 to 2 and 3 to 3 become 0, 2, 3, 3.
    tokenOffsets.clear();
    tokenOffsets.reserve(2 * n);
    for (const auto& s : tokenSpans) {
        tokenOffsets.push_back(s.first);
        tokenOffsets.push_back(s.second);
    }
}

// Writes extensions, classes, enums and the loose block, in that order, into one body and sets it
// on the selected object. After the first failure `ok` stays false and nothing more is written.
void ZorbelLangInterface::Store() {
    std::string body = ZbNewBody();
    std::string error;
    bool ok = true;
    for (ExtensionDef* x : extensions)
        if (ok && x)
            ok = ZbWriteNode(body, x, error);
    for (auto& entry : stack.localClasses) {
        ClassDef* c = entry.second;
        // The class made for the block is skipped because the block itself is written further
        // down.
        if (!ok || !c || c->name == pnActionParts)
            continue;
        const std::string name = TypeName(c->name);
        if (name.find("ScopeNode") != std::string::npos || name.find("zbStateMachine") != std::string::npos ||
            name.find('<') != std::string::npos || name.find("[]") != std::string::npos)
            continue;
        ok = ZbWriteNode(body, c, error);
    }
    for (auto& entry : stack.localEnums)
        if (ok && entry.second)
            ok = ZbWriteNode(body, entry.second, error);
    if (ok && block)
        ok = ZbWriteNode(body, block, error);
    const std::string text = ZbEncodeBody(body, ok, error);
    // Unstored, the object keeps the code it had.
    if (text.empty())
        return;
    const std::string code = "#" + text;
    selectedObject.GetObjectPointer()->SetValue(TTBlockContainer::BlockContainerCode, code.c_str(), eSendChanged);
}

// Builds the underlines afresh from the message list, so highlights that GetSymbolAt added are
// dropped as well.
void ZorbelLangInterface::Mark() {
    if (!editor)
        return;
    editor->backdrops.clear();
    const int n = static_cast<int>(tokenSpans.size());
    if (n == 0)
        return;
    // The end-of-text token is never measured: a mark there runs from the
    // last token's start to the end of the text.
    auto span = [&](int index) -> std::pair<int, int> {
        const antlr4::CommonToken& t = *(*tokens)[static_cast<size_t>(index)];
        if (t.getType() != antlr4::Token::EOF)
            return tokenSpans[static_cast<size_t>(index)];
        // With the last real token at 20 and a text of 24 positions, the mark covers 20 to 23.
        const int before = n >= 2 ? tokenSpans[static_cast<size_t>(n - 2)].first : 0;
        return {before, std::max(before, endPosition - 1)};
    };
    for (const TError& e : stack.messages) {
        // A message past the tokens cannot be placed and is skipped. A negative end stands for the
        // end-of-text token.
        if (e.firstToken >= n || e.lastToken >= n)
            continue;
        const int first = e.firstToken < 0 ? n - 1 : e.firstToken;
        const int last = e.lastToken < 0 ? n - 1 : e.lastToken;
        const int start = span(first).first;
        // Spans end on their last character while a mark ends one past it, hence the added 1. The
        // maximum keeps a message whose end precedes its start from giving a reversed mark.
        const int end = std::max(start, span(last).second) + 1;
        backdrop mark(static_cast<unsigned long>(start), static_cast<unsigned long>(end),
                      TextColor(e.isError == 1 ? "error" : "warning"), backdrop::Underline, e.message);
        auto& list = editor->backdrops;
        // Keeps the list in order of start. If the entry found there covers exactly the same
        // range, it stays and this later message gets no mark.
        auto at = std::find_if(list.begin(), list.end(), [&](const backdrop& b) { return b.start >= mark.start; });
        if (at != list.end() && at->start == mark.start && at->end == mark.end)
            continue;
        list.insert(at, mark);
    }
}

// Gives each token one region, in token order. It needs the spans from Measure, and the varNodes
// and typeNodes of the same parse.
void ZorbelLangInterface::Colour() {
    if (!editor)
        return;
    editor->regions.clear();
    const auto& classes = ColourClasses();
    const size_t n = tokens ? tokens->size() : 0;
    editor->regions.reserve(n);
    // The order follows the first five values of eColourClass, which index the colours. ccName is
    // left out, as its colour comes from `named`.
    static const char* const names[] = {"foreground", "string", "keyword", "knownglobal", "comment"};
    int colours[5];
    for (int i = 0; i < 5; ++i)
        colours[i] = TextColor(names[i]);
    const int field = TextColor("field");
    // What the analysis made of the names, by token (one walk over each table
    // instead of two look-ups a token); a written type wins over a variable.
    std::vector<int> named(n, colours[ccForeground]);
    // A variable with a local declaration gets the colour that numbers have, and another one with
    // a known type gets the field colour. The rest stay in the foreground colour.
    for (const auto& [at, v] : varNodes) {
        if (at < 0 || static_cast<size_t>(at) >= n || !v)
            continue;
        if (v->local)
            named[static_cast<size_t>(at)] = colours[ccNumber];
        else if (bpType* t = v->GetType(); t && t->kind != bpNil)
            named[static_cast<size_t>(at)] = field;
    }
    // Runs after the variables so that it overwrites them. Objects, arrays and function types take
    // the field colour, and the other kinds look like keywords.
    for (const auto& [at, t] : typeNodes) {
        if (at < 0 || static_cast<size_t>(at) >= n)
            continue;
        switch (t.kind) {
        case bpObject:
        case bpArray:
        case bpFuncPtr:
        case bpMemFuncPtr:
        case bpFunc: named[static_cast<size_t>(at)] = field; break;
        default: named[static_cast<size_t>(at)] = colours[ccKeyword];
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t type = (*tokens)[i]->getType();
        // The end-of-text type lies outside the table and falls back to the foreground colour.
        const eColourClass cls = type < classes.size() ? classes[type] : ccForeground;
        const int colour = cls == ccName ? named[i] : colours[cls];
        region r;
        r.start = static_cast<size_t>(tokenSpans[i].first);
        r.end = static_cast<size_t>(tokenSpans[i].second) + 1;
        r.colour = colour;
        r.subfont = -1;
        editor->regions.push_back(r);
    }
}

void PrintErrors(const std::string& text, const VariablesStack& stack, const ZbTokenList* tokens) {
    // Checked first, so the report is not even built when the log level would drop it.
    if (wxLog::loglevel < 2)
        return;
    for (const std::string& line : ZbReportMessages(text, tokens, stack.messages))
        wxLog::log(2, L"%s", line.c_str());
}

// For callers without text or tokens: only errors are logged, and no position can be given.
void PrintErrors(const VariablesStack& stack) {
    if (wxLog::loglevel < 2)
        return;
    for (const TError& e : stack.messages)
        if (e.isError == 1)
            wxLog::log(2, L"%s: %s", e.message.c_str(), "<unknown>");
}

// ---------------------------------------------------------------------------
// Positions

std::string ZorbelLangInterface::GetText(TokenRange range) const {
    // Joins the tokens of the range whatever their channel. An end beyond the list is cut off, and
    // a range without a start gives an empty string. The end-of-text token is skipped because its
    // text is a placeholder, not part of the source.
    std::string out;
    if (range.firstToken < 0 || !tokens)
        return out;
    for (int i = range.firstToken; i <= range.lastToken && i < static_cast<int>(tokens->size()); ++i) {
        const antlr4::CommonToken& t = *(*tokens)[static_cast<size_t>(i)];
        if (t.getType() != antlr4::Token::EOF)
            out += t.getText();
    }
    return out;
}

namespace {

// The first entry, among those before the end-of-text token's pair, not
// less than the position; -1 when none.
int Search(const std::vector<int>& offsets, int position) {
    if (offsets.size() < 2)
        return -1;
    // The last pair is that of the end-of-text token, which is never measured. Its zeros would
    // break the ascending order that lower_bound needs.
    auto end = offsets.end() - 2;
    auto it = std::lower_bound(offsets.begin(), end, position);
    return it == end ? -1 : static_cast<int>(it - offsets.begin());
}

}  // namespace

// An odd entry is a token's end, so the position lies inside that token; an even one is a start
// and has to match exactly. With offsets 0, 2, 5, 8, position 1 gives token 0, 5 gives token 1,
// and 3 falls in the gap and gives -1.
int ZorbelLangInterface::IndexToToken(int position) const {
    const int e = Search(tokenOffsets, position);
    if (e < 0)
        return -1;
    if (e % 2 == 1 || tokenOffsets[static_cast<size_t>(e)] == position)
        return e / 2;
    return -1;
}

// Unlike IndexToToken it also answers for a gap, with the token after it: with offsets 0, 2, 5, 8,
// position 3 gives token 1. Past the last token it is -1.
int ZorbelLangInterface::PreviousToken(int position) const {
    const int e = Search(tokenOffsets, position);
    return e < 0 ? -1 : e / 2;
}

INode* ZorbelLangInterface::NodeAt(int token) const {
    return token >= 0 && static_cast<size_t>(token) < nodeAtToken.size() ? nodeAtToken[static_cast<size_t>(token)]
                                                                         : nullptr;
}

void ZorbelLangInterface::AddBackdrop(const backdrop& mark) {
    if (!editor)
        return;
    auto& list = editor->backdrops;
    // Goes in behind marks with the same start, where Mark inserts in front of them; both keep the
    // list sorted by start.
    auto at = std::find_if(list.begin(), list.end(), [&](const backdrop& b) { return b.start > mark.start; });
    list.insert(at, mark);
}

// ---------------------------------------------------------------------------
// Hover

namespace {

// Gives the node's dynamic class in readable form, or the mangled name if demangling fails. The
// buffer comes from malloc, so it is released with free, which accepts null.
std::string ClassNameOf(INode* node) {
    const char* mangled = typeid(*node).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return out;
}

// Kinds for which the hover text shows the node's class alone, without asking it for a type.
bool TypeHidden(int kind) {
    switch (kind) {
    case nkParam:
    case nkFunctionDef:
    case nkClassDef:
    case nkSwitchNode:
    case nkBlockNode:
    case nkBreakNode:
    case nkWhileNode:
    case nkBranchNode:
    case nkForeachNode:
    case nkForNode:
    case nkAssignNode: return true;
    default: return false;
    }
}

}  // namespace

// Returns the hover text for a position and, as a side effect, highlights all uses of a local
// variable found there. A position on no token gives an empty string, but the earlier highlights
// are gone by then.
std::string ZorbelLangInterface::GetSymbolAt(int position) {
    const int scope = TextColor("scope");
    if (editor) {
        auto& list = editor->backdrops;
        // Highlights of the last call are recognised by their colour alone, so the error marks
        // stay.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const backdrop& b) { return b.color == scope; }),
                   list.end());
    }
    const int token = IndexToToken(position);
    if (token < 0)
        return {};
    std::string nodeText;
    if (INode* node = NodeAt(token)) {
        nodeText = ClassNameOf(node);
        // For a string used as an index, the type of the whole index expression is shown in place
        // of the string's own.
        if (node->kind == nkStringVarNode && node->parent && node->parent->kind == nkIndexNode) {
            if (bpType* t = node->parent->GetType())
                nodeText += " -> " + t->GetName(false);
        } else if (!TypeHidden(node->kind)) {
            if (bpType* t = node->GetType())
                nodeText += " -> " + t->GetName(false);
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
                // A use without a place among the measured tokens is left unmarked.
                if (first < 0 || last < 0 || first >= pairs || last >= pairs)
                    return;
                // The start of token k is entry 2k and its last character entry 2k + 1; the added
                // 1 makes the end exclusive. A variable that is token 4 alone uses entries 8 and
                // 9.
                AddBackdrop(backdrop(static_cast<unsigned long>(tokenOffsets[static_cast<size_t>(2 * first)]),
                                     static_cast<unsigned long>(tokenOffsets[static_cast<size_t>(2 * last + 1)] + 1),
                                     scope, backdrop::Highlight, std::string()));
            };
            for (VarNode* use : decl->uses)
                if (use)
                    mark(use);
            mark(decl);
            bpType* t = decl->GetType();
            // The highlights are already in place even when the missing type leaves the text
            // empty.
            if (!t)
                return {};
            return std::string(prefix) + " Var: " + t->GetName(false) + " " + TypeName(decl->name) + " " + nodeText;
        }
        // A variable without a local declaration but with a known type is labelled Arg. With no
        // such type, the search goes on to the written types.
        bpType* t = var->GetType();
        if (t && t->kind != bpNil)
            return std::string(prefix) + " Arg: " + t->GetName(false) + " " + TypeName(var->name) + " " + nodeText;
    }
    auto t = typeNodes.find(token);
    if (t != typeNodes.end())
        return std::string(prefix) + " Type: " + t->second.GetName(false) + " " + nodeText;
    // With neither a variable nor a written type at the token, the position, the token and the
    // node's class are still reported.
    return std::string(prefix) + " " + nodeText;
}
