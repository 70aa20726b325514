// Completion, signature tips and typing aids of the typed-script editor:
// the member and full lists under the caret, their keys and acceptance
// (names, qualified enum values, method skeletons), the tooltip of a call's
// signatures, and the indent of a new line and the outdent of a brace.

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "antlr4-runtime.h"
#include "gui/controls.h"
#include "gui/scrollpane.h"
#include "gui/skinmanager.h"
#include "gui/autocomplete.h"
#include "langservice/zorbel/ZorbelLangInterface.h"

namespace {

// The list's pane belongs to the service, not to the root it floats in.
class CompletionPane : public ScrollPane {
public:
    explicit CompletionPane(Component* c) : ScrollPane(c) {}
    bool OwnedElsewhere() const override { return true; }
};

// The key hook as the editor holds it: it reaches the service only while
// the service lives.
struct KeyHookFn {
    // Not owned. It may dangle once the service is gone, so it is followed only after alive has
    // been checked.
    ZorbelLangInterface* service;
    std::shared_ptr<bool> alive;
    // The answer true is the one KeyHook gives for a key it does not take, so an editor that
    // outlives the service keeps its normal keys.
    bool operator()(Event* e) const { return *alive ? service->KeyHook(e) : true; }
};

// Plain range tests, independent of the locale: an underscore and the bytes of a multi-byte
// character are neither letter nor digit.
bool AsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool AsciiDigit(int c) { return c >= '0' && c <= '9'; }

// A null node and a node without a type both give an empty string, so callers pass what they have
// without checking it first.
std::string TypeText(INode* n) {
    bpType* t = n ? n->GetType() : nullptr;
    return t ? t->GetName(false) : std::string();
}

// The rows of a class's own member table (algorithm of the member list).
void MemberRows(ClassDef* c, std::vector<AutoCompleteStruct>& out) {
    // MemberList may pass null here, for example for a type that has only an enum.
    if (!c)
        return;
    for (auto& entry : c->members) {
        INode* m = entry.second;
        if (!m)
            continue;
        const std::string name = TypeName(entry.first);
        switch (m->kind) {
        // A set of overloads gets one row under its shared name, with the count where the others
        // show a type.
        case nkOverloadNode: {
            // The longest possible text is an 11-character integer plus " overloads", 21
            // characters and the terminator, so 32 bytes are enough.
            char text[32];
            std::snprintf(text, sizeof text, "%d overloads",
                          static_cast<int>(static_cast<OverloadNode*>(m)->overloads.size()));
            out.emplace_back(name, text, ADMethod, nullptr);
            break;
        }
        case nkFunctionDef:
        case nkIFunctionDef: out.emplace_back(name, TypeText(m), ADMethod, nullptr); break;
        case nkVariableDef:
            // A variable whose type is not set gets no row, whereas functions and fields are
            // listed even when their type text is empty.
            if (static_cast<VariableDef*>(m)->type)
                out.emplace_back(name, TypeText(m), ADVar, nullptr);
            break;
        case nkFieldDef: out.emplace_back(name, TypeText(m), ADVar, nullptr); break;
        // A member of another kind still appears, by name alone.
        default: out.emplace_back(name, std::string(), ADLocal, nullptr);
        }
    }
}

}  // namespace

// Orders names without regard to ASCII case. When one is a prefix of the other the shorter comes
// first, so "Foo" precedes "foobar"; "abc" and "ABC" count as equal.
bool RowNameLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
        // behaviour is undefined.
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

namespace {

void SortRows(std::vector<AutoCompleteStruct>& rows) {
    // Names differing only in case, or repeated because two scopes declare them, all stay in the
    // list; std::sort is not stable, so their order among themselves is not fixed.
    std::sort(rows.begin(), rows.end(),
              [](const AutoCompleteStruct& a, const AutoCompleteStruct& b) { return RowNameLess(a.name, b.name); });
}

// A function type keeps its return type as the last template argument, after the parameter types.
// With no arguments at all the result reads "void".
std::string ReturnTypeName(const bpType& functionType) {
    return functionType.templateArgs.empty() ? std::string("void") : functionType.templateArgs.back().GetName(false);
}

// Appends the parameter list to out without any parentheses. Declared parameters give "type name"
// pairs; a definition without them falls back on the types in its function type, with made-up
// names. It is a template because both kinds of definition have the same params member but keep
// their type in different fields.
template <class F>
void Params(std::string& out, F* def, const bpType& type, bool includeFirst) {
    // Leaving out the first parameter hides the receiver, which callers do not write as an
    // argument.
    const size_t first = includeFirst ? 0 : 1;
    // Built apart from out, which usually already holds text such as "int Foo(": the empty test
    // that decides on a comma must see only the parameters.
    std::string list;
    if (!def->params.empty()) {
        for (size_t i = first; i < def->params.size(); ++i) {
            if (!def->params[i])
                continue;
            if (!list.empty())
                list += ", ";
            list += def->params[i]->type.GetName(false) + " " + TypeName(def->params[i]->name);
        }
    } else {
        const std::vector<bpType>& args = type.templateArgs;
        // The bound leaves out the last argument, the return type, and written as i + 1 it cannot
        // wrap on an empty vector. With arguments {T, int, string, void} and the first skipped,
        // the text is "int a1, string a2".
        for (size_t i = first; i + 1 < args.size(); ++i) {
            if (!list.empty())
                list += ", ";
            char number[16];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(i));
            list += args[i].GetName(false) + " a" + number;
        }
    }
    out += list;
}

}  // namespace

// A null definition leaves out unchanged. The fallback types come from functionType here and from
// ownType for interface methods.
void GetParams(std::string& out, FunctionDef* def, bool includeFirst) {
    if (def)
        Params(out, def, def->functionType, includeFirst);
}

void GetParams(std::string& out, IFunctionDef* def, bool includeFirst) {
    if (def)
        Params(out, def, def->ownType, includeFirst);
}

// ---------------------------------------------------------------------------
// Dispatch

namespace {

// The caret as an editor position (line start bytes plus characters).
int CaretPosition(ScriptEditor* ed) {
    if (!ed || ed->selections.empty())
        return 0;
    // The stored caret is clamped to the text, since it is used as a byte index below.
    const size_t caret = std::min(ed->selections[0].caret, ed->text.size());
    const int line = ed->GetRealLine(caret);
    size_t start =
        line >= 0 && static_cast<size_t>(line) < ed->lines.size() ? ed->lines[static_cast<size_t>(line)].start : 0;
    // Keeps start from exceeding caret, because the unsigned difference below would wrap to a huge
    // count.
    start = std::min(start, caret);
    // For a line starting at byte 10 with the caret 5 bytes further on, one two-byte character in
    // between gives 10 + 4 = 14. Token offsets are compared with positions in this measure, so a
    // raw byte caret must not be used in its place.
    return static_cast<int>(start +
                            countchars(reinterpret_cast<const unsigned char*>(ed->text.c_str()), start, caret - start));
}

}  // namespace

void ZorbelLangInterface::OnChar(int ch) {
    if (!editor)
        return;
    // The list, the tooltip and the key hook are made on the first character typed, so the other
    // methods must allow for null pointers before that.
    if (!listPane) {
        listData = new AutocompleteData(editor);
        listBox = new ListBox(listData);
        listPane = new CompletionPane(listBox);
        signatureTip = new Tooltip();
        editor->eventFilter = KeyHookFn{this, alive};
        hookInstalled = true;
    }
    if (listShown) {
        // Letters and digits extend the word, so they keep the list; other characters close it
        // before the switch below may open a new one. Each token has two entries in tokenOffsets,
        // so with 14 entries token 7 is past the end (2 * 7 >= 14), and the list then stays for
        // want of a token to judge by.
        const bool keep = AsciiDigit(ch) || AsciiLetter(ch) || completionToken == -1 ||
                          2 * static_cast<size_t>(std::max(completionToken, 0)) >= tokenOffsets.size();
        if (!keep)
            HideList();
    }
    switch (ch) {
    case ')':
    case ';':
    case '[':
    case ']': return;
    case '(':
    case ',': Signature(); return;
    // Space counts too, so that enum values can be offered inside a switch; ch tells MemberList
    // whether the enum's name still has to be inserted.
    case ' ':
    case '.': MemberList(ch); return;
    case '\r': NewLineIndent(); return;
    case '}': CloseBraceOutdent(); return;
    default:
        // A list already shown is not rebuilt for further letters; OnMovedCaret moves its
        // selection to fit the text instead.
        if (AsciiLetter(ch) && !listShown)
            FullList();
    }
}

// Clears the flag even when there is no pane or no base container. The rows, completionToken and
// listKind are left as they were.
void ZorbelLangInterface::HideList() {
    if (listPane && editor)
        if (BaseContainer* base = editor->GetBase())
            base->RemoveOverlay(listPane);
    listShown = false;
}

// Gives the point under the caret: its horizontal place and the bottom edge of its line. Without
// an editor both are 0.
void ZorbelLangInterface::CaretAnchor(int& x, int& y) const {
    x = y = 0;
    if (!editor)
        return;
    editor->GetRealPos(x, y, false);
    x += editor->gutterWidth;
    const size_t caret = editor->selections.empty() ? 0 : std::min(editor->selections[0].caret, editor->text.size());
    // Render lines are used here, not the real lines of CaretPosition, because the result is a
    // place on screen.
    const int line = editor->GetRenderLine(caret);
    if (line >= 0 && static_cast<size_t>(line) < editor->renderLines.size() && editor->textFont) {
        const auto& l = editor->renderLines[static_cast<size_t>(line)];
        const size_t start = std::min(l.start, caret);
        const int index = static_cast<int>(
            countchars(reinterpret_cast<const unsigned char*>(editor->text.c_str()), start, caret - start));
        x += static_cast<int>(editor->textFont->GetPixelAtChar(editor->text, l.start, l.length, index, nullptr));
    }
    y += (std::max(line, 0) + 1) * editor->LineHeight();
}

void ZorbelLangInterface::ShowList() {
    BaseContainer* base = editor ? editor->GetBase() : nullptr;
    if (!base || !listPane)
        return;
    // Removed before being added, so a list that is already up is not added a second time.
    base->RemoveOverlay(listPane);
    base->AddOverlay(listPane);
    listShown = true;
    listBox->SelectionClear();
    // Starting on row 0 gives Accept a row to insert even if no arrow key is pressed.
    listBox->SelectionAdd(0, false);
    int x, y;
    CaretAnchor(x, y);
    listBox->RefreshSize();
    const float dpi = SkinManager::Dpi();
    const int width = static_cast<int>(500 * dpi);
    // The list is as high as its content up to 400 units scaled by the display: at a factor of 1.5
    // it is 750 wide and at most 600 high.
    const int height = static_cast<int>(std::min(400 * dpi, listBox->GetMaxSize().height));
    listPane->SetPosition(rect(float(x), float(y), float(width), float(height)));
    listPane->Resize();
    listBox->ClearBuffer(-1);
}

// ---------------------------------------------------------------------------
// Lists

void ZorbelLangInterface::MemberList(int ch) {
    qualifier.clear();
    // One position back from the caret is the character just typed, so the search starts at the
    // dot or space itself.
    const int token = PreviousToken(CaretPosition(editor) - 1);
    if (token < 0)
        return;
    // The list completes the name that will follow, hence the next token. FullList stores the
    // token it finds, as there the name has already begun.
    completionToken = token + 1;
    INode* n = NodeAt(token);
    if (!n)
        return;
    if (n->kind == nkIndexNode) {
        auto* index = static_cast<IndexNode*>(n);
        // After "o." with no name yet, the parser puts this placeholder in as the index; the
        // members wanted are then those of the base, o.
        if (index->index && index->index->kind == nkStringVarNode &&
            static_cast<StringVarNode*>(index->index)->name == TypeLookup("<missing NAME>"))
            n = index->base;
    }
    // A name inside an index expression is replaced by the whole expression, so that after "a.b"
    // the type looked up is that of a.b.
    if (n && n->kind == nkStringVarNode && n->parent && n->parent->kind == nkIndexNode)
        n = n->parent;
    // In a switch the rows come from the type of the value switched on, if that is a variable or a
    // member. After a space the type's name is kept as qualifier, so picking Red for a type Color
    // inserts "Color.Red"; after a dot it is not added.
    if (n && n->kind == nkSwitchNode) {
        INode* subject = static_cast<SwitchNode*>(n)->value;
        if (subject && (subject->kind == nkVarNode || subject->kind == nkIndexNode)) {
            bpType* st = subject->GetType();
            if (ch == ' ' && st)
                qualifier = std::string(TypeName(st->name)) + ".";
            n = subject;
        }
    }
    if (!n)
        return;
    bpType* t = n->GetType();
    if (!t)
        return;
    ClassDef* c = t->classDef;
    EnumDef* e = t->enumDef;
    // An index expression with neither a usable class nor an enum, such as one whose member name
    // is not resolved, falls back on the type of its base.
    if (!((t->kind != bpNil && c) || e)) {
        if (n->kind == nkIndexNode && static_cast<IndexNode*>(n)->base) {
            bpType* bt = static_cast<IndexNode*>(n)->base->GetType();
            c = bt ? bt->classDef : nullptr;
            e = bt ? bt->enumDef : nullptr;
        } else {
            e = nullptr;
        }
    }
    std::vector<AutoCompleteStruct> rows;
    if (e)
        for (const EnumValue& v : e->values)
            rows.emplace_back(v.name, "enum", ADEnum, nullptr);
    MemberRows(c, rows);
    SortRows(rows);
    listData->rows = std::move(rows);
    if (!listData->rows.empty()) {
        ShowList();
        // OnMovedCaret reads this to decide how to find the typed text: 1 is the member list, 0
        // the full list.
        listKind = 1;
    }
}

// Collects the names visible from a node by climbing its parents up to the root. A null node adds
// nothing. Shadowed names are not filtered out, so one name can occur twice.
void SearchVars(INode* node, std::vector<AutoCompleteStruct>& out) {
    // Walked without recursion: a deep tree costs no stack.
    for (; node; node = node->parent) {
        switch (node->kind) {
        case nkFunctionDef:
            for (bpParam* p : static_cast<FunctionDef*>(node)->params)
                if (p)
                    out.emplace_back(TypeName(p->name), p->type.GetName(false), ADLocal, nullptr);
            break;
        case nkBlockNode:
        case nkForNode: {
            const std::vector<INode*>& list = node->kind == nkBlockNode ? static_cast<BlockNode*>(node)->statements
                                                                        : static_cast<ForNode*>(node)->initial;
            // The whole block is scanned whatever the position of the caret, so variables declared
            // further down are listed as well. Those without a declared type are left out.
            for (INode* s : list)
                if (s && s->kind == nkVarDefNode && static_cast<VarDefNode*>(s)->declaredType)
                    out.emplace_back(TypeName(static_cast<VarDefNode*>(s)->name),
                                     static_cast<VarDefNode*>(s)->declaredType->GetName(false), ADLocal, nullptr);
            break;
        }
        case nkForeachNode: {
            auto* f = static_cast<ForeachNode*>(node);
            out.emplace_back(TypeName(f->variable), f->elementType.GetName(false), ADLocal, nullptr);
            break;
        }
        case nkClassDef: MemberRows(static_cast<ClassDef*>(node), out); break;
        default: break;
        }
    }
}

void ZorbelLangInterface::FullList() {
    qualifier.clear();
    const int t = PreviousToken(CaretPosition(editor) - 1);
    if (t < 0)
        return;
    completionToken = t;
    INode* n = NodeAt(t);
    std::vector<AutoCompleteStruct> rows;
    SearchVars(n, rows);
    auto classRow = [&](ClassDef* c, short name) {
        if (c)
            rows.emplace_back(TypeName(name), "class", c->isInterface ? ADInterface : ADClass, nullptr);
    };
    for (auto& e : stack.localClasses)
        classRow(e.second, e.first);
    for (auto& e : stack.localEnums)
        if (e.second)
            rows.emplace_back(TypeName(e.first), "enum", ADEnum, nullptr);
    for (auto& e : bpInternalClasses())
        classRow(e.second, e.first);
    for (auto& e : bpGlobals())
        if (e.second)
            rows.emplace_back(TypeName(e.first), e.second->type ? e.second->type->GetName(false) : "", ADLocal,
                              nullptr);
    for (auto& e : bpTypeNames())
        rows.emplace_back(TypeName(e.first), "class", ADClass, nullptr);
    for (auto& e : bpGlobalEnums())
        if (e.second)
            rows.emplace_back(TypeName(e.first), "enum", ADEnum, nullptr);
    for (auto& e : bpBlocksEnums())
        if (e.second)
            rows.emplace_back(TypeName(e.first), "enum", ADEnum, nullptr);
    for (auto& e : bpBlocksClasses())
        classRow(e.second, e.first);
    for (const char* k : {"var", "if", "while", "do", "switch", "return", "break", "continue", "class", "interface",
                          "enum", "weak", "virtual", "override", "static", "outlet"})
        rows.emplace_back(k, "keyword", ADEnum, nullptr);
    // A generated row's node is the text it inserts up to its parameters.
    std::vector<std::unique_ptr<std::string>> made;
    INode* m = n;
    // Method skeletons are offered only in a class: either the token's node is the class itself,
    // or it is a block and the token before it belongs to a class.
    if (m && m->kind == nkBlockNode && t > 0)
        m = NodeAt(t - 1) && NodeAt(t - 1)->kind == nkClassDef ? NodeAt(t - 1) : nullptr;
    if (m && m->kind == nkClassDef) {
        auto* c = static_cast<ClassDef*>(m);
        for (auto& e : c->members) {
            INode* member = e.second;
            if (member && member->kind == nkFunctionDef) {
                auto* f = static_cast<FunctionDef*>(member);
                if (f->virtualMode == vmVirtual || f->virtualMode == vmOverride) {
                    // For a virtual method Sum this gives "override int Sum(int a"; Accept adds
                    // the closing parenthesis and the body.
                    auto text = std::make_unique<std::string>("override " + ReturnTypeName(f->functionType) + " " +
                                                              TypeName(f->name) + "(");
                    GetParams(*text, f, false);
                    // The name is only what the list shows. As the node is set, Accept inserts the
                    // text behind it and not this label.
                    rows.emplace_back(std::string(TypeName(f->name)) + " (Create Override)", "", ADLocal, text.get());
                    // Moving the unique_ptr does not move the string, so the raw pointer stored in
                    // the row stays valid.
                    made.push_back(std::move(text));
                }
            }
        }
        for (ClassDef* i : c->interfaces)
            if (i)
                for (IFunctionDef* f : i->interfaceMethods)
                    if (f) {
                        auto text =
                            std::make_unique<std::string>(f->returnType.GetName(false) + " " + TypeName(f->name) + "(");
                        GetParams(*text, f, false);
                        rows.emplace_back(std::string(TypeName(f->name)) + " (Create Implementation)", "", ADLocal,
                                          text.get());
                        made.push_back(std::move(text));
                    }
    }
    SortRows(rows);
    listData->rows = std::move(rows);
    // The rows are replaced first and the old strings freed second, so no row in the list points
    // at a freed string. MemberList need not touch skeletons, since its rows have null nodes.
    skeletons = std::move(made);
    ShowList();
    listKind = 0;
    // Must follow ShowList and the setting of listKind, since it relies on both: it selects the
    // first row matching the word begun, or hides the list if the caret is outside the token.
    OnMovedCaret();
}

// ---------------------------------------------------------------------------
// Keys and acceptance

bool ZorbelLangInterface::KeyHook(Event* e) {
    // Returns false for a key the list has used up and true for one left to the editor.
    const bool key = e->type == evKeyDown || e->type == evKeyOther || e->type == evKeyUp;
    if ((e->keyCode == keyUp || e->keyCode == keyDown) && key && listShown) {
        listData->suppressAccept = true;
        listPane->ProcessEvent(e);
        listData->suppressAccept = false;
        return false;
    }
    if (e->keyCode == keyTab && key) {
        // The row is accepted on release. The press is only withheld while the list is shown, so
        // that it does not act as an ordinary tab in the text.
        if (e->type == evKeyUp) {
            if (!listShown)
                return true;
            Accept();
            return false;
        }
        if (e->type == evKeyDown)
            return !listShown;
        return true;
    }
    if (e->keyCode == keyEscape && key && listShown) {
        HideList();
        return false;
    }
    return true;
}

void ZorbelLangInterface::Accept() {
    const int row = listBox ? listBox->GetSelection() : -1;
    // Taken and cleared at once, so that the qualifier serves a single acceptance even when the
    // method leaves early.
    const std::string q = qualifier;
    qualifier.clear();
    // The list box's own clicks may leave no row selected: nothing to insert.
    if (!editor || !listData || row < 0 || static_cast<size_t>(row) >= listData->rows.size() ||
        editor->selections.empty()) {
        HideList();
        return;
    }
    const AutoCompleteStruct item = listData->rows[static_cast<size_t>(row)];
    TextBox::Selection& s = editor->selections[0];
    size_t caret = std::min(s.caret, editor->text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(editor->text.c_str());
    // The part of the word already typed is removed, as the full name goes in. Right after a dot
    // or a space there is nothing to remove.
    if (caret > 0 && (AsciiLetter(bytes[caret - 1]) || AsciiDigit(bytes[caret - 1]))) {
        const size_t start = wordbackward(bytes, caret, false);
        if (start != caret) {
            // A removal is announced with a negative length while the text is still there, an
            // insertion after it has been made. The typing aids below keep the same order.
            editor->TextChange(static_cast<int>(start), -static_cast<int>(caret - start));
            editor->text.erase(start, caret - start);
            caret = start;
            s.caret = s.from = s.to = caret;
        }
    }
    std::string text = item.name;
    size_t stop = std::string::npos;
    if (item.node) {
        // The skeleton takes the indent of the caret's line, a tab counting as two spaces. On the
        // first line it stays 0.
        int indent = 0;
        const int line = editor->GetRealLine(caret);
        if (line > 0) {
            for (size_t i = editor->lines[static_cast<size_t>(line)].start; i < editor->text.size(); ++i) {
                if (editor->text[i] == ' ')
                    indent += 1;
                else if (editor->text[i] == '\t')
                    indent += 2;
                else
                    break;
            }
        }
        text = *static_cast<const std::string*>(item.node);
        const std::string pad(static_cast<size_t>(indent), ' ');
        text += ")\n" + pad + "{\n" + pad + "  ";
        // The caret will go here, on the empty line between the braces. With an indent of 2 the
        // added text is ")", "  {", four spaces and "  }" on separate lines, and the caret ends up
        // after the four spaces.
        stop = text.size();
        text += "\n" + pad + "}";
    }
    text = q + text;
    // The qualifier goes in front of the text, so the caret offset moves by its length.
    if (stop != std::string::npos)
        stop += q.size();
    editor->text.insert(caret, text);
    editor->TextChange(static_cast<int>(caret), static_cast<int>(text.size()));
    const size_t moved = caret + (stop == std::string::npos ? text.size() : stop);
    s.caret = s.from = s.to = moved;
    editor->FormatText();
    editor->edited();
    HideList();
}

// ---------------------------------------------------------------------------
// Re-selection and the signature tooltip

void ZorbelLangInterface::TooltipCheck() {
    if (signatureToken == -1)
        return;
    BaseContainer* base = editor ? editor->GetBase() : nullptr;
    if (2 * static_cast<size_t>(signatureToken) < tokenOffsets.size()) {
        INode* n = NodeAt(signatureToken);
        const int caret = CaretPosition(editor);
        const int pairs = static_cast<int>(tokenOffsets.size() / 2);
        if (n && n->range.firstToken >= 0 && n->range.lastToken < pairs && n->range.firstToken <= n->range.lastToken) {
            const int from = tokenOffsets[static_cast<size_t>(2 * n->range.firstToken)];
            // A token's second entry is its last character, so the added 1 lets the caret stand
            // directly behind it. For a node covering tokens 3 to 5 the entries read are 6 and 11.
            const int to = tokenOffsets[static_cast<size_t>(2 * n->range.lastToken + 1)] + 1;
            if (caret >= from && caret <= to)
                return;
        }
        signatureToken = -1;
    }
    if (base && signatureTip)
        base->RemoveOverlay(signatureTip);
}

void ZorbelLangInterface::OnMovedCaret() {
    TooltipCheck();
    if (!listShown || !editor || !listData)
        return;
    // An index that no longer fits the token table would read past its end below, so the list is
    // closed instead.
    if (completionToken < 0 || 2 * static_cast<size_t>(completionToken) >= tokenOffsets.size()) {
        HideList();
        return;
    }
    const int caret = CaretPosition(editor);
    auto within = [&](int token) {
        return caret >= tokenOffsets[static_cast<size_t>(2 * token)] &&
               caret <= tokenOffsets[static_cast<size_t>(2 * token + 1)] + 1;
    };
    std::string typed;
    if (listKind == 0) {
        if (!within(completionToken)) {
            HideList();
            return;
        }
        typed = GetText(TokenRange(completionToken, completionToken));
    } else if (listKind == 1) {
        INode* node = NodeAt(completionToken);
        // MemberList stored the token after the one it found. If that is the switch itself, the
        // name being typed is taken to be one token earlier, and completionToken is changed for
        // later calls as well.
        if (node && node->kind == nkSwitchNode && static_cast<size_t>(completionToken) + 1 < nodeAtToken.size() &&
            completionToken > 0) {
            --completionToken;
            node = NodeAt(completionToken);
        }
        if (!within(completionToken)) {
            HideList();
            return;
        }
        // With no node to take a name from, the list stays up with its selection unchanged.
        if (!node)
            return;
        if (node->kind == nkStringVarNode)
            typed = TypeName(static_cast<StringVarNode*>(node)->name);
        else if (node->kind == nkVarNode)
            typed = TypeName(static_cast<VarNode*>(node)->name);
        else {
            HideList();
            return;
        }
    } else {
        return;
    }
    if (typed.empty()) {
        listBox->SetSelection(0);
        return;
    }
    for (size_t i = 0; i < listData->rows.size(); ++i)
        if (listData->rows[i].name.compare(0, typed.size(), typed) == 0) {
            listBox->SetSelection(static_cast<int>(i));
            return;
        }
}

void ZorbelLangInterface::Signature() {
    const int token = PreviousToken(CaretPosition(editor) - 1);
    if (token < 0)
        return;
    signatureToken = token;
    INode* n = NodeAt(token);
    if (!n)
        return;
    INode* callee = nullptr;  // of a call the parser could not close yet
    if (n->kind != nkNewNode && n->kind != nkFunctionCallNode) {
        // While "new Foo(" or "o.m(" is being typed the parser makes no call
        // node: the callee before the parenthesis stands for the call.
        int before = token - 1;
        // Tokens off the default channel are passed over, so a space before the parenthesis does
        // not hide the callee.
        while (before >= 0 && (*tokens)[static_cast<size_t>(before)]->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            --before;
        INode* p = NodeAt(before);
        if (p && p->kind == nkStringVarNode && p->parent && p->parent->kind == nkIndexNode)
            p = p->parent;
        if (p && p->kind == nkNewNode)
            n = p;
        else if (p && (p->kind == nkIndexNode || p->kind == nkVarNode))
            callee = p;
    }
    // One line per constructor. The caller must have checked that constructors is not null.
    auto constructorLines = [](ClassDef* c, const std::string& prefix) {
        std::string text;
        for (FunctionDef* f : c->constructors->overloads) {
            if (!f)
                continue;
            if (!text.empty())
                text += "\n";
            text += ReturnTypeName(f->functionType) + " " + prefix;
            // The object being made is no argument of "new".
            GetParams(text, f, !f->HasReceiverNamedThis());
            text += ")";
        }
        return text;
    };
    std::string text;
    if (n->kind == nkNewNode) {
        bpType& t = static_cast<NewNode*>(n)->type;
        // Stands as the tooltip when the type has no constructors to list.
        text = t.GetName(false);
        if (t.classDef && t.classDef->constructors)
            text = constructorLines(t.classDef, "new " + std::string(TypeName(t.name)) + "(");
    } else if (n->kind == nkFunctionCallNode || callee) {
        INode* c = callee ? callee : static_cast<FunctionCallNode*>(n)->callee;
        // The fallback for a callee that is neither a class nor a member, such as a variable
        // holding a function: its type is shown.
        text = TypeText(c);
        if (c && c->kind == nkVarNode) {
            bpType* ct = c->GetType();
            if (ct && ct->kind == bpClass && ct->classDef && ct->classDef->constructors)
                text = constructorLines(ct->classDef, "new " + ct->GetName(false) + "(");
        } else if (c && c->kind == nkIndexNode) {
            auto* index = static_cast<IndexNode*>(c);
            bpType* ot = index->base ? index->base->GetType() : nullptr;
            std::string B;
            if (ot && (ot->kind == bpObject || ot->kind == bpClass || ot->kind == bpStruct))
                B = TypeName(ot->name);
            else if (ot)
                B = ot->GetName(false);
            // Called through the class, no object supplies the first parameter, so it is shown;
            // called on an instance, the object before the dot takes that place and it is left
            // out.
            const bool viaClass = ot && ot->kind == bpClass;
            const std::string member = index->index && index->index->kind == nkStringVarNode
                                           ? TypeName(static_cast<StringVarNode*>(index->index)->name)
                                           : std::string();
            text = B + "." + member + "(";
            const bool named = index->index && index->index->kind == nkStringVarNode;
            if (named && index->member && index->member->kind == nkFunctionDef) {
                auto* f = static_cast<FunctionDef*>(index->member);
                std::string line = ReturnTypeName(f->functionType) + " " + text;
                GetParams(line, f, viaClass);
                text = line + ")";
            } else if (named && index->member && index->member->kind == nkOverloadNode) {
                std::string lines;
                for (FunctionDef* f : static_cast<OverloadNode*>(index->member)->overloads) {
                    if (!f)
                        continue;
                    if (!lines.empty())
                        lines += "\n";
                    lines += ReturnTypeName(f->functionType) + " " + B + "." + member + "(";
                    GetParams(lines, f, viaClass);
                    lines += ")";
                }
                text = lines;
            }
        }
    } else {
        return;
    }
    BaseContainer* base = editor ? editor->GetBase() : nullptr;
    if (!base || !signatureTip)
        return;
    if (text.empty()) {
        // With nothing to show, a tooltip left from an earlier call is taken down.
        base->RemoveOverlay(signatureTip);
        return;
    }
    signatureTip->SetToolTip(text);
    signatureTip->SetParent(base);
    int x, y;
    CaretAnchor(x, y);
    signatureTip->SetPosition(rect(float(x), float(y), 0, 0));
    signatureTip->Show();
    base->AddOverlay(signatureTip);
}

// ---------------------------------------------------------------------------
// Typing aids

void ZorbelLangInterface::AfterEdit() {
    editor->FormatText();
    editor->SetDirty();
    editor->edited();
    editor->GetCaretOnScreen();
}

void ZorbelLangInterface::NewLineIndent() {
    if (!editor || editor->selections.empty())
        return;
    TextBox::Selection& s = editor->selections[0];
    const size_t caret = std::min(s.caret, editor->text.size());
    const int line = editor->GetRealLine(caret);
    if (line <= 0 || static_cast<size_t>(line) > editor->lines.size())
        return;
    int count = 0;
    // Measures the blanks that start the line above, plus 2 if the first other character is an
    // opening brace: a tab followed by "{" gives 4. A brace later in the line adds nothing.
    for (size_t i = editor->lines[static_cast<size_t>(line - 1)].start; i < editor->text.size(); ++i) {
        const char c = editor->text[i];
        if (c == ' ') {
            count += 1;
        } else if (c == '\t') {
            count += 2;
        } else {
            if (c == '{')
                count += 2;
            break;
        }
    }
    editor->text.insert(caret, std::string(static_cast<size_t>(count), ' '));
    editor->TextChange(static_cast<int>(caret), count);
    s.caret = s.from = s.to = caret + static_cast<size_t>(count);
    AfterEdit();
}

void ZorbelLangInterface::CloseBraceOutdent() {
    if (!editor || editor->selections.empty())
        return;
    TextBox::Selection& s = editor->selections[0];
    const size_t caret = std::min(s.caret, editor->text.size());
    // The first line is left alone, and the minimum of 4 keeps caret - 3 from wrapping.
    if (editor->GetRealLine(caret) == 0 || caret < 4)
        return;
    if (editor->text[caret - 3] != ' ' || editor->text[caret - 2] != ' ')
        return;
    // The brace is at caret - 1 and the two spaces before it go. With the caret at 7, bytes 4 and
    // 5 are erased, the brace moves from 6 to 4 and the caret to 5.
    editor->TextChange(static_cast<int>(caret - 3), -2);
    editor->text.erase(caret - 3, 2);
    s.caret = s.from = s.to = caret - 2;
    AfterEdit();
}
