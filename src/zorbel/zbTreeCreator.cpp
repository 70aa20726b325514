// The tree creator: every grammar rule becomes its definition or node. It
// checks nothing; the declaration passes and analysis report what is wrong.

#include "zorbel/zbTreeCreator.h"

#include <cstdlib>
#include <cstring>

#include "base/wxstring.h"
#include "zorbel/zbStatements.h"

using P = ZorbelParser;
using antlrcpp::Any;

namespace {

TokenRange Whole(antlr4::ParserRuleContext* ctx) { return ctx ? TokenRange(ctx) : TokenRange(); }

// Missing names read as id 0, so a parse tree that error recovery left without a name token still
// gives a definition or node. Code that must tell "no name" apart tests for this, or for the -1
// that class definitions use.
short Name(antlr4::Token* t) { return t ? TypeLookup(t->getText()) : 0; }
short Name(antlr4::tree::TerminalNode* n) { return n ? TypeLookup(n->getText()) : 0; }

// A built-in keyword type, or an object reference by name.
bpType NamedType(short id) {
    // The value stays at bpNil only until the lookup succeeds; an id that is not in the keyword
    // table becomes an object type carrying the id, whether or not such a class exists.
    BlockParamType k = bpNil;
    if (bpTypeNames().get(id, &k))
        return bpType(k);
    return bpType(id, false);
}

// The test is for exactly INode*, not for a pointer to a derived node. This is why visitors cast
// to INode* before returning: a BlockNode* or IntNode* put in the Any as it is would be taken for
// no node and dropped.
bool HoldsNode(const Any& a) { return a.is<INode*>(); }
// An Any holding something else, such as a list of declarations or a plain number, reads as null
// here instead of throwing a bad cast.
INode* NodeOf(Any a) { return a.is<INode*>() ? a.as<INode*>() : nullptr; }

// The self type of a definition: its name with one argument per template parameter.
bpType SelfOf(short name, const std::vector<short>& params) {
    // For a class Map with parameters K and V this gives Map<K, V>, the type its "this" parameter
    // gets; without parameters it is the bare name.
    bpType t(name, false);
    for (short p : params)
        t.templateArgs.push_back(bpType(p, false));
    return t;
}

std::vector<short> Names(P::NamelistContext* list) {
    std::vector<short> out;
    if (list)
        for (auto* n : list->NAME())
            out.push_back(Name(n));
    return out;
}

// An operator as a call of the named method on the left operand.
INode* MethodCall(INode* object, const char* method, std::vector<INode*> args, TokenRange indexRange,
                  TokenRange callRange) {
    // "a + b" becomes the tree of "a.Add(b)": a member access on the left operand, then a call of
    // it. The member name gets no source range of its own; the access and the call carry the two
    // ranges passed in.
    auto* member = new StringVarNode(TypeLookup(method));
    auto* access = new IndexNode(object, member, true, indexRange);
    return new FunctionCallNode(access, std::move(args), callRange);
}

// Null for a token outside the table, and assignOp then makes no node. Plain "=" is left out on
// purpose, as assignOp turns it into an AssignNode before asking here.
const char* CompoundMethod(const std::string& token) {
    static const struct {
        const char* token;
        const char* method;
    } kTable[] = {{"+=", "AddAssign"}, {"-=", "SubAssign"},  {"*=", "MulAssign"},  {"/=", "DivAssign"},
                  {"%=", "ModAssign"}, {"<<=", "ShlAssign"}, {">>=", "ShrAssign"}, {"&=", "BandAssign"},
                  {"^=", "XorAssign"}, {"|=", "BorAssign"}};
    for (const auto& e : kTable)
        if (token == e.token)
            return e.method;
    return nullptr;
}

// Inside an expression "=" compares just as "==" does. Mind the names: "Le" and "Ge" are the
// strict "<" and ">", while "Leq" and "Geq" include equality. The caller gets null for a token not
// listed.
const char* InfixMethod(const std::string& token) {
    static const struct {
        const char* token;
        const char* method;
    } kTable[] = {{"+", "Add"}, {"-", "Sub"},  {"*", "Mul"}, {"/", "Div"},  {"%", "Mod"}, {"==", "Eq"},
                  {"=", "Eq"},  {"!=", "Neq"}, {"<", "Le"},  {"<=", "Leq"}, {">", "Ge"},  {">=", "Geq"}};
    for (const auto& e : kTable)
        if (token == e.token)
            return e.method;
    return nullptr;
}

// Kind 0 covers "..." and whatever else is passed, so callers check the token themselves where
// other operators can occur.
int RangeKind(const std::string& token) { return token == "..<" ? 1 : token == "..>" ? 2 : 0; }

// Just the first token's text, so an operator the lexer delivers in several tokens is seen by its
// first one. A missing rule gives empty text, which matches none of the operator tables.
std::string FirstTokenText(antlr4::ParserRuleContext* ctx) {
    return ctx && ctx->getStart() ? ctx->getStart()->getText() : std::string();
}

// The first code point of a one-character literal's text (quotes included).
uint32_t OneChar(const std::string& literal) {
    // The quotes are cut off by position: 'a' is three characters long and leaves one. Text
    // shorter than two characters leaves nothing, and the result is then 0.
    std::string inner = literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : std::string();
    std::string bytes;
    if (!inner.empty() && inner[0] == '\\')
        parseEscapeSeq(bytes, inner);
    else
        bytes = inner;
    // Both paths give UTF-8 bytes, so one decoding step serves plain and escaped characters. An
    // escape for E9 arrives as the bytes C3 A9 and comes out as 0xE9 again.
    std::wstring decoded;
    brnDecodeUTF8(bytes.data(), bytes.size(), decoded);
    return decoded.empty() ? 0 : static_cast<uint32_t>(decoded[0]);
}

}  // namespace

// Types by the index of their name token, filled by visitType and visitTplname. An index means
// something only together with the token stream it came from. The map is created on first use and
// never destroyed, so it can be used at any point of program shutdown.
std::unordered_map<int, bpType>& typeNodes() {
    static auto* map = new std::unordered_map<int, bpType>();
    return *map;
}

// T must be unsigned: the value wraps on overflow instead of being undefined, and dftol and
// dftol64 rely on that when they cast the result to a signed type. Digits are not validated; that
// is the grammar's part.
template <class T>
static T DigitsValue(const char* text) {
    T value = 0;
    if (!text || !*text)
        return 0;
    // Reading the second character is fine for one-character text, where it is the terminating
    // NUL. The offsets map 'a' (97) and 'A' (65) both to 10, so "0x1F" gives 1 * 16 + 15 = 31.
    if (text[1] == 'x' || text[1] == 'X') {
        for (const char* c = text + 2; *c; ++c) {
            unsigned char ch = static_cast<unsigned char>(*c);
            T d = ch >= 'a' ? ch - 87 : ch >= 'A' ? ch - 55 : ch - 48;
            value = value * 16 + d;
        }
        return value;
    }
    for (const char* c = text; *c; ++c)
        value = value * 10 + static_cast<T>(static_cast<unsigned char>(*c) - 48);
    return value;
}

// Literals above the signed range keep their 32 bits: "0xFFFFFFFF" and "4294967295" both give -1,
// and "2147483648" gives the lowest int.
int32_t dftol(const char* text) { return static_cast<int32_t>(DigitsValue<uint32_t>(text)); }
int64_t dftol64(const char* text) { return static_cast<int64_t>(DigitsValue<uint64_t>(text)); }

// The sequence starts with its backslash, so the deciding character is at index 1. The result is
// appended to what is already in out, which lets callers build a string piece by piece; a sequence
// without a second character adds nothing.
void parseEscapeSeq(std::string& out, const std::string& seq) {
    if (seq.size() < 2)
        return;
    switch (seq[1]) {
    case 'n':
    // A backslash before a real line break keeps the break as a newline.
    case '\n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'a': out += '\a'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'v': out += '\v'; return;
    case '"': out += '"'; return;
    case '\'': out += '\''; return;
    case '\\': out += '\\'; return;
    case 'z': out += 'z'; return;
    // One raw byte, taken from the low eight bits: "\x41" adds 'A'. strtol stops at the first
    // character that is no hex digit, and with no digits at all the byte is 0.
    case 'x': out += static_cast<char>(std::strtol(seq.c_str() + 2, nullptr, 16) & 0xFF); return;
    case 'u': {
        // "\u{E9}" and "\u00E9" alike: the character after "u" is skipped.
        long cp = seq.size() > 3 ? std::strtol(seq.c_str() + 3, nullptr, 16) : 0;
        // Unlike "\x", this adds the character as UTF-8, so E9 takes two bytes, C3 and A9.
        wchar_t w = static_cast<wchar_t>(cp);
        brnEncodeUTF8(&w, 1, out);
        return;
    }
    default: {
        // A decimal byte: optional "-", then digits (not checked).
        const char* c = seq.c_str() + 1;
        bool negative = *c == '-';
        if (negative)
            ++c;
        uint32_t v = 0;
        // "\65" adds byte 65, 'A'. A value past 255 keeps its low eight bits, so "\300" adds 44,
        // and "\-1" wraps around to byte 255.
        for (; *c; ++c)
            v = v * 10 + static_cast<uint32_t>(static_cast<unsigned char>(*c) - 48);
        if (negative)
            v = 0u - v;
        out += static_cast<char>(v & 0xFF);
        return;
    }
    }
}

// The second character decides, as in parseEscapeSeq: a doubled quote adds one quote, and other
// sequences add nothing.
void parseVEscapeSeq(std::string& out, const std::string& seq) {
    if (seq.size() >= 2 && seq[1] == '"')
        out += '"';
}

// ---------------------------------------------------------------------------
// Frame

INode* ZorbelTreeCreator::Node(antlr4::tree::ParseTree* ctx) { return ctx ? NodeOf(ctx->accept(this)) : nullptr; }

// An omitted type gives a default bpType, which lets callers pass optional grammar parts without a
// test. visitType returns a bpType on both of its paths, so the cast holds.
bpType ZorbelTreeCreator::Type(P::TypeContext* ctx) {
    if (!ctx)
        return bpType();
    return visitType(ctx).as<bpType>();
}

// Never null: visitBlock makes an empty block for a missing context. Callers that want null for a
// missing body test the context first, as the loops do. The downcast depends on visitBlock
// returning nothing but BlockNodes.
BlockNode* ZorbelTreeCreator::Body(P::BlockContext* ctx) { return static_cast<BlockNode*>(NodeOf(visitBlock(ctx))); }

// A call written without arguments has no list in the parse tree; visitExplist itself needs one,
// so the null case ends here.
std::vector<INode*> ZorbelTreeCreator::Exps(P::ExplistContext* ctx) {
    if (!ctx)
        return {};
    return visitExplist(ctx).as<std::vector<INode*>>();
}

std::vector<VariableDef*> ZorbelTreeCreator::Fields(P::VariableContext* ctx) {
    return visitVariable(ctx).as<std::vector<VariableDef*>>();
}

// Null may be passed on, since visitParamlist answers it with an empty list.
std::vector<bpParam*> ZorbelTreeCreator::Params(P::ParamlistContext* ctx) {
    return visitParamlist(ctx).as<std::vector<bpParam*>>();
}

// Classes come out grouped, not in source order: interfaces, then classes, then structs, each
// group in the order written. Code that needs positions must take them from the definitions' token
// ranges.
Any ZorbelTreeCreator::visitCompileUnit(P::CompileUnitContext* ctx) {
    CompileResult r;
    for (auto* c : ctx->interfaceDef())
        r.classes.push_back(visitInterfaceDef(c).as<ClassDef*>());
    for (auto* c : ctx->classDef())
        r.classes.push_back(visitClassDef(c).as<ClassDef*>());
    for (auto* c : ctx->enumDef())
        r.enums.push_back(visitEnumDef(c).as<EnumDef*>());
    for (auto* c : ctx->extensionDef())
        r.extensions.push_back(visitExtensionDef(c).as<ExtensionDef*>());
    for (auto* c : ctx->structDef())
        r.classes.push_back(visitStructDef(c).as<ClassDef*>());
    return r;
}

Any ZorbelTreeCreator::visitType(P::TypeContext* ctx) {
    antlr4::tree::TerminalNode* nameNode = ctx->NAME();
    if (!nameNode) {
        bpType t(bpEnum);  // what a nameless type reads as
        t.isRef = ctx->refToken != nullptr;
        return t;
    }
    std::string text = nameNode->getText();
    bpType t = NamedType(TypeLookup(text));
    // Arguments are visited through Type, so nested ones such as List<Map<K, V>> resolve from the
    // inside out, and each name in them gets its own entry in typeNodes.
    for (auto* a : ctx->type())
        t.templateArgs.push_back(Type(a));
    // Class<Foo> is folded into the built-in class type with Foo as its name, and its argument
    // list disappears. The argument is moved out first because assigning t throws the list away.
    // With another number of arguments it stays an ordinary type.
    if (text == "Class" && t.templateArgs.size() == 1) {
        bpType arg = std::move(t.templateArgs[0]);
        t = bpType(bpClass);
        t.name = TypeLookup(arg.GetName(false));
    }
    // One wrapping per pair of brackets: T[][] becomes an array of arrays of T. The template
    // arguments are in place by now, so they stay with the element type.
    for (size_t i = 0; i < ctx->arrs().size(); ++i)
        t = bpType(bpArray, std::move(t));
    // Stored before the reference flag is set, so the entry is the type without "ref", while the
    // returned type carries it on its outermost layer, the array if there is one.
    typeNodes()[static_cast<int>(nameNode->getSymbol()->getTokenIndex())] = t;
    t.isRef = ctx->refToken != nullptr;
    return t;
}

// The form used for base classes: a name with arguments, without brackets or "ref". A missing name
// falls back to the built-in object type and leaves no entry in typeNodes.
Any ZorbelTreeCreator::visitTplname(P::TplnameContext* ctx) {
    bpType t = ctx->NAME() ? NamedType(Name(ctx->NAME())) : bpType(bpObject);
    for (auto* a : ctx->type())
        t.templateArgs.push_back(Type(a));
    if (ctx->NAME())
        typeNodes()[static_cast<int>(ctx->NAME()->getSymbol()->getTokenIndex())] = t;
    return t;
}

Any ZorbelTreeCreator::visitTypeEof(P::TypeEofContext* ctx) { return Type(ctx->type()); }

Any ZorbelTreeCreator::visitTypes(P::TypesContext* ctx) {
    std::vector<bpType> out;
    if (ctx->typelist())
        for (auto* t : ctx->typelist()->type())
            out.push_back(Type(t));
    return out;
}

Any ZorbelTreeCreator::visitTypeList(P::TypeListContext* ctx) {
    bpType t(bpFuncPtr);
    for (auto* p : ctx->type())
        t.templateArgs.push_back(Type(p));
    // The type list after the name becomes part of the name itself, joined without blanks: F with
    // int and string is looked up as "F<int,string>". However the source is spaced, the same types
    // thus give the same id.
    std::string name = ctx->NAME() ? ctx->NAME()->getText() : std::string();
    if (P::TypelistContext* args = ctx->typelist()) {
        name += "<";
        bool first = true;
        for (auto* a : args->type()) {
            if (!first)
                name += ",";
            first = false;
            name += Type(a).GetName(false);
        }
        name += ">";
    }
    t.name = TypeLookup(name);
    return t;
}

// ---------------------------------------------------------------------------
// Definitions

Any ZorbelTreeCreator::visitClassDef(P::ClassDefContext* ctx) {
    auto* c = new ClassDef(Whole(ctx));
    c->isSealed = ctx->sealedToken != nullptr;
    // A class without a name gets -1 here, not the 0 that Name gives for a missing token.
    c->name = ctx->name ? Name(ctx->name) : -1;
    c->templateParams = Names(ctx->templateNames);
    // Needs the name and the template parameters set above; the "this" parameters below are made
    // from it.
    bpType self = SelfOf(c->name, c->templateParams);
    for (auto* v : ctx->variable())
        for (VariableDef* d : Fields(v))
            c->fields.push_back(d);
    // Instance methods get "this" as an explicit first parameter, so later argument positions are
    // shifted by one against the source. Static ones keep their parameters as written.
    auto method = [&](FunctionDef* f) {
        if (!f->isStatic)
            f->params.insert(f->params.begin(), new bpParam(pnThis, self));
        c->methods.push_back(f);
    };
    // Template functions go in ahead of the ordinary ones, so the order of methods is not that of
    // the source when a class has both.
    for (auto* f : ctx->tplfunction())
        method(visitTplfunction(f).as<FunctionDef*>());
    for (auto* f : ctx->function())
        method(visitFunction(f).as<FunctionDef*>());
    for (auto* p : ctx->classfield()) {
        auto* field = visitClassfield(p).as<FieldDef*>();
        // visitClassfield does not know the class, so "this" is added to the accessors here. The
        // setter already has its new-value parameter; inserting at the front makes it (this, new
        // value). An auto property has no getter to extend, hence the null tests.
        if (!field->isStatic) {
            if (field->getter)
                field->getter->params.insert(field->getter->params.begin(), new bpParam(pnThis, self));
            if (field->setter)
                field->setter->params.insert(field->setter->params.begin(), new bpParam(pnThis, self));
        }
        c->properties.push_back(field);
    }
    // Made even when the class declares no constructor, so an empty overload list, not null, means
    // there is none.
    c->constructors = new OverloadNode(true);
    for (auto* k : ctx->constructor()) {
        auto* f = visitConstructor(k).as<FunctionDef*>();
        // Constructors gather as overloads, while the static initialiser and the destructor have
        // one place each: a later one replaces and deletes an earlier one. None of the three gets
        // a "this" parameter here, unlike methods.
        if (f->functionKind == fkConstructor) {
            c->constructors->overloads.push_back(f);
        } else if (f->functionKind == fkStaticInit) {
            delete c->staticInitialiser;
            c->staticInitialiser = f;
        } else {
            delete c->destructor;
            c->destructor = f;
        }
    }
    // Bases are kept in written order and without a check of whether they name a class or an
    // interface.
    if (ctx->bases)
        for (auto* b : ctx->bases->tplname())
            c->supers.push_back(visitTplname(b).as<bpType>());
    return c;
}

// Structs share ClassDef with classes, told apart by isStruct, but take over just their fields; no
// methods, constructors or bases are set.
Any ZorbelTreeCreator::visitStructDef(P::StructDefContext* ctx) {
    auto* c = new ClassDef(Whole(ctx));
    c->isStruct = true;
    c->name = ctx->name ? Name(ctx->name) : -1;
    c->templateParams = Names(ctx->templateNames);
    for (auto* v : ctx->variable())
        for (VariableDef* d : Fields(v))
            c->fields.push_back(d);
    return c;
}

Any ZorbelTreeCreator::visitInterfaceDef(P::InterfaceDefContext* ctx) {
    auto* c = new ClassDef(Whole(ctx));
    c->name = ctx->name ? Name(ctx->name) : -1;
    c->isInterface = true;
    c->templateParams = Names(ctx->templateNames);
    bpType self(c->name, false);
    // Interface methods get "this" without a test for static, so a method's parameters line up
    // with those of an instance method in a class.
    for (auto* m : ctx->ifunction()) {
        auto* f = visitIfunction(m).as<IFunctionDef*>();
        f->params.insert(f->params.begin(), new bpParam(pnThis, self));
        c->interfaceMethods.push_back(f);
    }
    for (auto* p : ctx->iclassfield())
        c->interfaceProperties.push_back(visitIclassfield(p).as<IFieldDef*>());
    return c;
}

Any ZorbelTreeCreator::visitExtensionDef(P::ExtensionDefContext* ctx) {
    auto* e = new ExtensionDef(Whole(ctx));
    e->target = ctx->name ? ctx->name->getText() : std::string();
    std::vector<short> params;
    if (ctx->templateNames)
        for (auto* n : ctx->templateNames->NAME()) {
            // The definition keeps its parameters as text, while the ids collected beside them
            // serve the "this" type: an extension of List with parameter T has methods taking a
            // List<T> first.
            e->templateParams.push_back(n->getText());
            params.push_back(Name(n));
        }
    bpType self = SelfOf(TypeLookup(e->target), params);
    auto method = [&](FunctionDef* f) {
        if (!f->isStatic)
            f->params.insert(f->params.begin(), new bpParam(pnThis, self));
        e->methods.push_back(f);
    };
    for (auto* f : ctx->tplfunction())
        method(visitTplfunction(f).as<FunctionDef*>());
    for (auto* f : ctx->function())
        method(visitFunction(f).as<FunctionDef*>());
    return e;
}

Any ZorbelTreeCreator::visitEnumDef(P::EnumDefContext* ctx) {
    auto* e = new EnumDef(TokenRange());
    e->name = ctx->name ? Name(ctx->name) : 0;
    int32_t counter = 0;
    if (ctx->values)
        for (auto* v : ctx->values->enumValue()) {
            // An entry that lost its name is left out and uses up no number, since the counter
            // moves on further down.
            if (!v->name)
                continue;
            int32_t value;
            if (v->t_int()) {
                value = dftol(v->t_int()->getText().c_str());
                counter = value;
            } else {
                value = counter++;
            }
            e->values.emplace_back(v->name->getText(), value);
        }
    return e;
}

// ---------------------------------------------------------------------------
// Members

Any ZorbelTreeCreator::visitVariable(P::VariableContext* ctx) {
    std::vector<VariableDef*> out;
    TokenRange whole = Whole(ctx);
    // The modifiers are written once but apply to all the names of the declaration. The reference
    // mode is 1 for unowned, 2 for weak and 0 for neither, the same coding that local variables
    // and captures use.
    auto finish = [&](VariableDef* d) {
        d->isStatic = ctx->staticToken != nullptr;
        d->isOutlet = ctx->outletToken != nullptr;
        d->referenceMode = ctx->unownedToken ? 1 : ctx->weakToken ? 2 : 0;
        out.push_back(d);
    };
    for (auto* part : ctx->variableinner_var()) {
        // Without a written type the pointer stays null, which marks the type as still to be
        // found. Every name gets a bpType object of its own, even when several share one
        // declaration.
        auto* d = new VariableDef(Name(part->NAME()), ctx->type() ? new bpType(Type(ctx->type())) : nullptr, whole);
        d->initialiser = Node(part->exp());
        finish(d);
    }
    for (auto* part : ctx->variableinner_type()) {
        auto* d = new VariableDef(Name(part->NAME()), new bpType(Type(ctx->type())), whole);
        // A declaration with constructor arguments, such as "Foo a(1, 2);", is turned into "Foo a
        // = new Foo(1, 2);", so later passes see one form of creation.
        if (part->explist()) {
            auto* n = new NewNode(Type(ctx->type()), Whole(part->explist()));
            n->args = Exps(part->explist());
            d->initialiser = n;
        } else {
            d->initialiser = Node(part->exp());
        }
        finish(d);
    }
    return out;
}

namespace {
// Builds a property accessor as a nameless, non-virtual function. The property itself carries
// virtual and override, and the class adds "this".
FunctionDef* Accessor(TokenRange r, BlockNode* body, const bpType& ret) {
    auto* f = new FunctionDef(r);
    f->virtualMode = vmNone;
    f->body = body;
    f->returnType = ret;
    return f;
}
}  // namespace

Any ZorbelTreeCreator::visitClassfield(P::ClassfieldContext* ctx) {
    auto* p = new FieldDef(Name(ctx->NAME()), Type(ctx->type()), Whole(ctx));
    p->isVirtual = ctx->virtualToken != nullptr;
    p->isOverride = ctx->overrideToken != nullptr;
    p->isStatic = ctx->staticToken != nullptr;
    p->defaultValue = Node(ctx->initExp);
    // "=> e" becomes a block holding "return e;", so a getter has the same shape whichever way it
    // was written.
    auto returning = [&](P::ExpContext* e) {
        auto* body = new BlockNode(Whole(e));
        body->statements.push_back(new ReturnNode(Node(e), Whole(e)));
        return Accessor(Whole(e), body, p->type);
    };
    // The three ways to write a getter body exclude one another. With none of them the property is
    // automatic, and its getter stays unset.
    if (ctx->getBlock)
        p->getter = Accessor(Whole(ctx->getBlock), Body(ctx->getBlock), p->type);
    else if (ctx->arrowExp)
        p->getter = returning(ctx->arrowExp);
    else if (ctx->getArrowExp)
        p->getter = returning(ctx->getArrowExp);
    else
        p->isAuto = true;
    // A set block is built also beside "get;": the declaration pass reports
    // it there rather than the user's code vanishing.
    if (ctx->setToken && ctx->setBlock) {
        p->setter = Accessor(Whole(ctx->setBlock), Body(ctx->setBlock), type_nil);
        p->setter->params.push_back(new bpParam(pnNewValue, p->type));
    }
    // Decided by the word "set" alone: a bare "set;" makes the property writable although no
    // setter function is built for it.
    p->isReadOnly = ctx->setToken == nullptr;
    return p;
}

Any ZorbelTreeCreator::visitFunction(P::FunctionContext* ctx) {
    auto* f = new FunctionDef(Whole(ctx));
    // Override wins when both words are written, so the combination is not kept for a later pass
    // to see.
    f->virtualMode = ctx->overrideToken ? vmOverride : ctx->virtualToken ? vmVirtual : vmNone;
    f->isStatic = ctx->staticToken != nullptr;
    f->name = Name(ctx->name);
    f->body = Body(ctx->block());
    f->params = Params(ctx->paramlist());
    f->returnType = Type(ctx->returnType);
    // A "ref" written on the function counts as one on its return type. It can only add the flag;
    // a "ref" inside the type itself is kept without it.
    if (ctx->refToken)
        f->returnType.isRef = true;
    return f;
}

Any ZorbelTreeCreator::visitTplfunction(P::TplfunctionContext* ctx) {
    auto* f = new FunctionDef(Whole(ctx));
    // Template functions are non-virtual whatever the source says; this rule has no override or
    // virtual token to read.
    f->virtualMode = vmNone;
    f->isStatic = ctx->staticToken != nullptr;
    f->name = Name(ctx->name);
    f->templateParams = Names(ctx->templateNames);
    f->body = Body(ctx->block());
    f->params = Params(ctx->paramlist());
    f->returnType = Type(ctx->returnType);
    return f;
}

Any ZorbelTreeCreator::visitConstructor(P::ConstructorContext* ctx) {
    auto* f = new FunctionDef(Whole(ctx));
    f->virtualMode = vmNone;
    // Static is tested first, so a static member of this form is the static initialiser.
    // visitClassDef sorts the results by this kind.
    f->functionKind = ctx->staticToken ? fkStaticInit : ctx->destructorName ? fkDestructor : fkConstructor;
    f->body = Body(ctx->block());
    if (ctx->paramlist())
        f->params = Params(ctx->paramlist());
    for (auto* s : ctx->subconstructor()) {
        if (!s->args)
            continue;
        f->initialisers.push_back(Initialiser{Name(s->name), Exps(s->args)});
    }
    return f;
}

Any ZorbelTreeCreator::visitParamlist(P::ParamlistContext* ctx) {
    std::vector<bpParam*> out;
    if (ctx)
        for (auto* p : ctx->param())
            out.push_back(visitParam(p).as<bpParam*>());
    return out;
}

Any ZorbelTreeCreator::visitParam(P::ParamContext* ctx) {
    bpType t = Type(ctx->type());
    // "ref" may stand before the parameter or belong to its type; either one is enough.
    if (ctx->refToken)
        t.isRef = true;
    // The range covers the name alone, so a message about the parameter points there. If the name
    // is missing the range falls back to the whole parameter, and the id is 0.
    TokenRange r = ctx->NAME() ? TokenRange(ctx->NAME()) : Whole(ctx);
    return new bpParam(Name(ctx->NAME()), t, r);
}

Any ZorbelTreeCreator::visitIfunction(P::IfunctionContext* ctx) {
    auto* f = new IFunctionDef(Name(ctx->name), Whole(ctx));
    f->params = Params(ctx->paramlist());
    f->returnType = Type(ctx->returnType);
    return f;
}

Any ZorbelTreeCreator::visitIclassfield(P::IclassfieldContext* ctx) {
    return new IFieldDef(Name(ctx->NAME()), Type(ctx->type()), ctx->setToken == nullptr, Whole(ctx));
}

// ---------------------------------------------------------------------------
// Statements

INode* ZorbelTreeCreator::Statement(P::StatContext* s, std::vector<INode*>& into) {
    // A statement gives one node or, for a variable declaration, a list. One node is returned for
    // the caller to add; a list is put into the target right away and null is returned. "int a,
    // b;" thus adds two nodes to the block itself, without a scope around them.
    Any r = s->accept(this);
    if (HoldsNode(r))
        return r.as<INode*>();
    if (r.is<std::vector<INode*>>())
        for (INode* n : r.as<std::vector<INode*>>())
            into.push_back(n);
    return nullptr;
}

Any ZorbelTreeCreator::visitBlock(P::BlockContext* ctx) {
    if (!ctx)
        return static_cast<INode*>(new BlockNode());
    auto* block = new BlockNode(Whole(ctx));
    // A reference on purpose: Statement appends declarations to the block through it while this
    // loop adds and replaces nodes.
    std::vector<INode*>& list = block->statements;
    for (P::StatContext* s : ctx->stat()) {
        INode* node = Statement(s, list);
        // Null covers two cases: declarations Statement has already added, and statements that
        // made no node.
        if (!node)
            continue;
        // A call the source split in two: "f; (x);" and "a; (x).b;".
        INode* previous = list.empty() ? nullptr : list.back();
        auto* call = dynamic_cast<P::OuterfunctioncallContext*>(s);
        // The left half must be a bare name or an access, which alone would do nothing as a
        // statement. After a finished call, as in "f(); (x);", the two statements stay apart.
        if (previous && call && (previous->kind == nkVarNode || previous->kind == nkIndexNode) &&
            !call->children.empty()) {
            TokenRange r = Whole(s);
            antlr4::tree::ParseTree* first = call->children[0];
            // The parse tree has to be asked, because visitFexp drops the parentheses and the node
            // no longer shows them. For "f; (x);" the f already in the list is replaced by the
            // call f(x).
            if (dynamic_cast<P::FexpContext*>(first)) {
                list.back() = new FunctionCallNode(previous, {node}, r);
                continue;
            }
            auto* access = dynamic_cast<P::IndexNameOrVarContext*>(first);
            // "a; (x).b;" arrives as a, then x.b. The parenthesised part becomes the argument and
            // the access moves outside the call, giving a(x).b.
            if (access && !access->children.empty() && dynamic_cast<P::FexpContext*>(access->children[0]) &&
                node->kind == nkIndexNode) {
                auto* current = static_cast<IndexNode*>(node);
                auto* joined = new IndexNode(new FunctionCallNode(previous, {current->base}, r), current->index,
                                             current->memberAccess, r);
                // The new nodes have taken over base and index, so the old access is emptied
                // before it is deleted and must not be used afterwards.
                current->base = nullptr;
                current->index = nullptr;
                delete current;
                list.back() = joined;
                continue;
            }
        }
        list.push_back(node);
    }
    return static_cast<INode*>(block);
}

Any ZorbelTreeCreator::visitBlockEof(P::BlockEofContext* ctx) {
    // Wrapped in a CompileResult as visitCompileUnit does, so loose statements and whole units
    // come back in the same type; here only the block is set.
    CompileResult r;
    r.block = Node(ctx->block());
    return r;
}

Any ZorbelTreeCreator::visitReturn(P::ReturnContext* ctx) {
    // Node gives null for a bare "return;", which is how a return without a value is marked.
    // "yield" uses the same node with a flag, and visitBreak does likewise.
    auto* r = new ReturnNode(Node(ctx->exp()), Whole(ctx));
    r->isYield = ctx->yieldToken != nullptr;
    return static_cast<INode*>(r);
}

Any ZorbelTreeCreator::visitBreak(P::BreakContext* ctx) {
    auto* b = new BreakNode(Whole(ctx));
    b->isYield = ctx->yieldToken != nullptr;
    return static_cast<INode*>(b);
}

Any ZorbelTreeCreator::visitContinue(P::ContinueContext* ctx) {
    return static_cast<INode*>(new ContinueNode(Whole(ctx)));
}

Any ZorbelTreeCreator::visitWhile(P::WhileContext* ctx) {
    INode* cond = Node(ctx->exp());
    // A loop without a block has a null body, not an empty one; visitIf differs here and makes an
    // empty block.
    BlockNode* body = ctx->block() ? Body(ctx->block()) : nullptr;
    return static_cast<INode*>(new WhileNode(cond, body, false, Whole(ctx)));
}

Any ZorbelTreeCreator::visitDowhile(P::DowhileContext* ctx) {
    INode* cond = Node(ctx->exp());
    BlockNode* body = ctx->block() ? Body(ctx->block()) : nullptr;
    // Shares WhileNode with visitWhile; the third argument set to true marks that the body runs
    // before the first test.
    return static_cast<INode*>(new WhileNode(cond, body, true, Whole(ctx)));
}

Any ZorbelTreeCreator::visitIf(P::IfContext* ctx) {
    INode* cond = Node(ctx->cond);
    INode* then = ctx->body ? Body(ctx->body) : new BlockNode();
    auto* root = new BranchNode(cond, then, nullptr, Whole(ctx));
    // An elseif chain becomes nested branches: "if a, elseif b, else c" is a branch on a whose
    // else part is a branch on b whose else part is c. This pointer follows the innermost one.
    BranchNode* last = root;
    for (auto* e : ctx->elseif()) {
        INode* c = Node(e->cond);
        INode* b = e->body ? Body(e->body) : new BlockNode();
        auto* next = new BranchNode(c, b, nullptr, Whole(e));
        last->elseBranch = next;
        last = next;
    }
    // Goes to the last branch of the chain, not to the root, whose else part may already hold an
    // elseif.
    if (ctx->elseBody)
        last->elseBranch = Body(ctx->elseBody);
    return static_cast<INode*>(root);
}

Any ZorbelTreeCreator::visitForeach(P::ForeachContext* ctx) {
    short var = Name(ctx->NAME());
    INode* collection = Node(ctx->exp());
    BlockNode* body = ctx->block() ? Body(ctx->block()) : nullptr;
    return static_cast<INode*>(new ForeachNode(var, collection, body, Whole(ctx)));
}

Any ZorbelTreeCreator::visitFor(P::ForContext* ctx) {
    // The three kinds of step exclude one another, and the last one also serves a loop without a
    // step, since Node turns the missing context into null.
    INode* step = ctx->assign()   ? Node(ctx->assign())
                  : ctx->postOp() ? Node(ctx->postOp())
                                  : Node(ctx->functioncallOrIndex());
    std::vector<INode*> init = ctx->variable() ? Variable(ctx->variable()) : std::vector<INode*>();
    INode* cond = Node(ctx->cond);
    BlockNode* body = ctx->block() ? Body(ctx->block()) : nullptr;
    return static_cast<INode*>(new ForNode(std::move(init), cond, step, body, Whole(ctx)));
}

Any ZorbelTreeCreator::visitOuterfunctioncall(P::OuterfunctioncallContext* ctx) {
    // One grammar rule covers "a++", "f(x)" and "a = b". The operator is tested first; what has
    // neither an operator nor a value is a plain call or access.
    if (ctx->op)
        return unaryOp(ctx, ctx->op, ctx->functioncallOrIndex());
    if (!ctx->value)
        return Node(ctx->functioncallOrIndex());
    return assignOp(ctx, ctx->assigntoken(), ctx->value, ctx->functioncallOrIndex());
}

Any ZorbelTreeCreator::visitAssign(P::AssignContext* ctx) {
    return assignOp(ctx, ctx->assigntoken(), ctx->exp(), ctx->functioncallOrIndex());
}

Any ZorbelTreeCreator::visitPostOp(P::PostOpContext* ctx) {
    return unaryOp(ctx, ctx->operatorUnaryPostStat(), ctx->target);
}

INode* ZorbelTreeCreator::assignOp(antlr4::ParserRuleContext* stat, P::AssigntokenContext* token, P::ExpContext* value,
                                   P::FunctioncallOrIndexContext* target) {
    std::string op = FirstTokenText(token);
    // Only "=" makes an assignment. "a.b += c" becomes the call a.b.AddAssign(c), so the target is
    // built once, not once to read and once to write.
    if (op == "=") {
        INode* t = Node(target);
        INode* v = Node(value);
        return new AssignNode(t, v, Whole(stat));
    }
    const char* method = CompoundMethod(op);
    // Tested before the operands are built, so giving up leaves no nodes behind. The null makes
    // visitBlock leave the statement out.
    if (!method)
        return nullptr;
    std::vector<INode*> args{Node(value)};
    INode* t = Node(target);
    return MethodCall(t, method, std::move(args), Whole(target), Whole(stat));
}

INode* ZorbelTreeCreator::unaryOp(antlr4::ParserRuleContext* stat, P::OperatorUnaryPostStatContext* op,
                                  P::FunctioncallOrIndexContext* operand) {
    // "a++" becomes a.Inc() without arguments. Everything other than "--" counts as an increment,
    // so a new operator in the grammar needs a case here.
    const char* method = FirstTokenText(op) == "--" ? "Dec" : "Inc";
    INode* t = Node(operand);
    return MethodCall(t, method, {}, Whole(stat), Whole(stat));
}

// The counterpart of visitVariable for locals and for loops: the same two forms and modes, but
// giving VarDefNodes to be placed among statements. A change to the declaration syntax belongs in
// both.
std::vector<INode*> ZorbelTreeCreator::Variable(P::VariableContext* ctx) {
    std::vector<INode*> out;
    TokenRange whole = Whole(ctx);
    int mode = ctx->unownedToken ? 1 : ctx->weakToken ? 2 : 0;
    for (auto* part : ctx->variableinner_var()) {
        bpType* type = ctx->type() ? new bpType(Type(ctx->type())) : nullptr;
        auto* d = new VarDefNode(Name(part->NAME()), type, Node(part->exp()), whole);
        d->referenceMode = mode;
        out.push_back(d);
    }
    for (auto* part : ctx->variableinner_type()) {
        INode* init;
        if (part->explist()) {
            auto* n = new NewNode(Type(ctx->type()), Whole(part->explist()));
            n->args = Exps(part->explist());
            init = n;
        } else {
            init = Node(part->exp());
        }
        auto* d = new VarDefNode(Name(part->NAME()), new bpType(Type(ctx->type())), init, whole);
        d->referenceMode = mode;
        out.push_back(d);
    }
    return out;
}

// Returns the list itself and not a node; Statement recognises this type and spreads it into the
// block.
Any ZorbelTreeCreator::visitVardef(P::VardefContext* ctx) { return Variable(ctx->variable()); }

Any ZorbelTreeCreator::visitExplist(P::ExplistContext* ctx) {
    std::vector<INode*> out;
    for (auto* e : ctx->exp())
        out.push_back(Node(e));
    return out;
}

// ---------------------------------------------------------------------------
// Switch

Any ZorbelTreeCreator::visitSwitch(P::SwitchContext* ctx) {
    auto* s = new SwitchNode(Node(ctx->selector), Whole(ctx));
    // Adds statements as visitBlock does, through Statement, but without joining calls that the
    // source split in two.
    auto fill = [&](BlockNode* block, const std::vector<P::StatContext*>& stats) {
        for (auto* st : stats)
            if (INode* n = Statement(st, block->statements))
                block->statements.push_back(n);
    };
    for (auto* c : ctx->t_case()) {
        // cases and bodies run in parallel: the values in cases[i] lead to bodies[i]. The empty
        // list is added before the values are looked at, so a case without values still keeps the
        // two in step.
        s->cases.emplace_back();
        if (c->t_case_values())
            for (auto* v : c->t_case_values()->t_case_value())
                s->cases.back().push_back(Node(v));
        auto* block = new BlockNode(Whole(c));
        fill(block, c->stat());
        s->bodies.push_back(block);
    }
    if (auto* d = ctx->default_case()) {
        s->defaultBody = new BlockNode(Whole(d));
        fill(s->defaultBody, d->stat());
    }
    return static_cast<INode*>(s);
}

Any ZorbelTreeCreator::visitT_case_value(P::T_case_valueContext* ctx) {
    TokenRange r = Whole(ctx);
    if (ctx->ONECHAR_STRING())
        return static_cast<INode*>(new CharNode(OneChar(ctx->ONECHAR_STRING()->getText()), r));
    // Owner.Member is built as an ordinary member access, the form visitIndexNameOrVar gives, so
    // an enum value in a case needs no node type of its own.
    if (ctx->ownerName) {
        auto* owner = new VarNode(Name(ctx->ownerName), r);
        auto* member = new StringVarNode(Name(ctx->memberName), r);
        return static_cast<INode*>(new IndexNode(owner, member, true, r));
    }
    auto* str = ctx->interpolated_regular_string();
    // The remaining literals are single child rules with visitors of their own; a case value left
    // empty by a syntax error gives null.
    if (!str)
        return ctx->children.empty() ? static_cast<INode*>(nullptr) : Node(ctx->children[0]);
    // Case text is assembled into one plain string here: escapes are resolved and "$$" gives a
    // single "$".
    std::string text;
    for (auto* part : str->interpolated_regular_string_part()) {
        if (part->REGULAR_STRING_INSIDE())
            text += part->REGULAR_STRING_INSIDE()->getText();
        else if (part->DOUBLE_DOLLAR())
            text += "$";
        else if (part->REGULAR_CHAR_INSIDE())
            parseEscapeSeq(text, part->REGULAR_CHAR_INSIDE()->getText());
    }
    return static_cast<INode*>(new StringNode(text, r));
}

// ---------------------------------------------------------------------------
// Operators

INode* ZorbelTreeCreator::Infix(antlr4::ParserRuleContext* whole, P::ExpContext* left, P::ExpContext* right,
                                const char* method) {
    // A token that InfixMethod does not know ends here, before either operand is built.
    if (!method)
        return nullptr;
    std::vector<INode*> args{Node(right)};
    INode* l = Node(left);
    // The member access takes the left operand's range and the call that of the whole expression,
    // so a message about a missing operator method can point at the operand.
    return MethodCall(l, method, std::move(args), Whole(left), Whole(whole));
}

Any ZorbelTreeCreator::visitEAddSub(P::EAddSubContext* ctx) {
    return Infix(ctx, ctx->left, ctx->right, InfixMethod(FirstTokenText(ctx->op)));
}
Any ZorbelTreeCreator::visitEMulDiv(P::EMulDivContext* ctx) {
    return Infix(ctx, ctx->left, ctx->right, InfixMethod(FirstTokenText(ctx->op)));
}
Any ZorbelTreeCreator::visitEBitShift(P::EBitShiftContext* ctx) {
    // ">>" is two ">" tokens: only the first is read.
    return Infix(ctx, ctx->left, ctx->right, FirstTokenText(ctx->op) == "<<" ? "Shl" : "Shr");
}
Any ZorbelTreeCreator::visitEComp(P::ECompContext* ctx) {
    return Infix(ctx, ctx->left, ctx->right, InfixMethod(FirstTokenText(ctx->operatorComparison())));
}
// The bitwise operators are "Band" and "Bor" to keep them apart from "And" and "Or", the logical
// ones further down.
Any ZorbelTreeCreator::visitEBitAnd(P::EBitAndContext* ctx) { return Infix(ctx, ctx->left, ctx->right, "Band"); }
Any ZorbelTreeCreator::visitEBitXor(P::EBitXorContext* ctx) { return Infix(ctx, ctx->left, ctx->right, "Xor"); }
Any ZorbelTreeCreator::visitEBitOr(P::EBitOrContext* ctx) { return Infix(ctx, ctx->left, ctx->right, "Bor"); }
// The logical operators become method calls like the others, a.And(b). The tree has no mark for
// skipping the right operand, so a pass that cares must recognise the method name.
Any ZorbelTreeCreator::visitEAnd(P::EAndContext* ctx) { return Infix(ctx, ctx->left, ctx->right, "And"); }
Any ZorbelTreeCreator::visitEOr(P::EOrContext* ctx) { return Infix(ctx, ctx->left, ctx->right, "Or"); }

// ---------------------------------------------------------------------------
// Names, member access, calls

Any ZorbelTreeCreator::visitFvar(P::FvarContext* ctx) {
    return static_cast<INode*>(new VarNode(Name(ctx->NAME()), Whole(ctx)));
}

Any ZorbelTreeCreator::visitFdefault(P::FdefaultContext* ctx) {
    // "default" is a variable with a reserved name until visitFcall sees whether it is called with
    // a type.
    return static_cast<INode*>(new VarNode(pnDefault, Whole(ctx)));
}

// Parentheses leave no node; the tree's shape already carries the grouping. visitBlock therefore
// looks at the parse tree when it needs to know about them.
Any ZorbelTreeCreator::visitFexp(P::FexpContext* ctx) { return Node(ctx->exp()); }
Any ZorbelTreeCreator::visitEFuncCall(P::EFuncCallContext* ctx) { return Node(ctx->functioncallOrIndex()); }

Any ZorbelTreeCreator::visitIndexNameOrVar(P::IndexNameOrVarContext* ctx) {
    INode* object = Node(ctx->functioncallOrIndex());
    auto* member = new StringVarNode(Name(ctx->NAME()), TokenRange(ctx->NAME()));
    // The third argument separates a.b from a[b]: true means the index is a member name held in a
    // StringVarNode, false, as in visitIndexExp, that it is an expression to evaluate.
    auto* n = new IndexNode(object, member, true, Whole(ctx));
    if (ctx->typelist())
        for (auto* t : ctx->typelist()->type())
            n->templateArgs.push_back(Type(t));
    return static_cast<INode*>(n);
}

Any ZorbelTreeCreator::visitIndexExp(P::IndexExpContext* ctx) {
    INode* object = Node(ctx->functioncallOrIndex());
    INode* index = Node(ctx->exp());
    return static_cast<INode*>(new IndexNode(object, index, false, Whole(ctx)));
}

Any ZorbelTreeCreator::visitEOptChain(P::EOptChainContext* ctx) {
    INode* object = Node(ctx->functioncallOrIndex());
    auto* member = new StringVarNode(Name(ctx->NAME()), TokenRange(ctx->NAME()));
    auto* n = new IndexNode(object, member, true, Whole(ctx));
    // Otherwise the same node as a plain member access, so code that handles IndexNode must look
    // at this flag to notice the null test.
    n->optionalChaining = true;
    return static_cast<INode*>(n);
}

Any ZorbelTreeCreator::visitFcall(P::FcallContext* ctx) {
    INode* callee = Node(ctx->functioncallOrIndex());
    std::vector<INode*> args = Exps(ctx->explist());
    // "default(int)" has parsed as a call of the variable "default" with the variable "int"; here
    // it becomes a DefaultNode of that type. It takes one argument that is a bare name; other
    // shapes stay ordinary calls.
    if (callee && callee->kind == nkVarNode && static_cast<VarNode*>(callee)->name == pnDefault && args.size() == 1 &&
        args[0] && args[0]->kind == nkVarNode) {
        // Copied out before the argument node is deleted. Neither of the two old nodes is part of
        // the new one.
        short name = static_cast<VarNode*>(args[0])->name;
        delete callee;
        delete args[0];
        return static_cast<INode*>(new DefaultNode(NamedType(name), Whole(ctx)));
    }
    return static_cast<INode*>(new FunctionCallNode(callee, std::move(args), Whole(ctx)));
}

Any ZorbelTreeCreator::visitERefFuncCall(P::ERefFuncCallContext* ctx) {
    INode* n = Node(ctx->functioncallOrIndex());
    // "ref" is recorded on the operand and makes no node of its own. Names and accesses can take
    // it; other operands, such as a call result, pass through unmarked.
    if (n && n->kind == nkIndexNode) {
        auto* i = static_cast<IndexNode*>(n);
        i->refMode = i->declaredRef = true;
    } else if (n && n->kind == nkVarNode) {
        auto* v = static_cast<VarNode*>(n);
        v->refMode = v->declaredRef = true;
    }
    return n;
}

Any ZorbelTreeCreator::visitEOptional(P::EOptionalContext* ctx) {
    INode* l = Node(ctx->left);
    INode* r = Node(ctx->right);
    return static_cast<INode*>(new OptNode(l, r, Whole(ctx)));
}

Any ZorbelTreeCreator::visitETernary(P::ETernaryContext* ctx) {
    INode* c = Node(ctx->cond);
    INode* t = Node(ctx->thenExp);
    INode* e = Node(ctx->elseExp);
    return static_cast<INode*>(new TernaryNode(c, t, e, Whole(ctx)));
}

Any ZorbelTreeCreator::visitERange(P::ERangeContext* ctx) {
    // A range with both ends; the prefix and postfix forms in visitEUnary and visitEUnaryPost use
    // the same node with null for the open end.
    int kind = RangeKind(FirstTokenText(ctx->op));
    INode* l = Node(ctx->left);
    INode* r = Node(ctx->right);
    return static_cast<INode*>(new RangeNode(kind, l, r, Whole(ctx)));
}

Any ZorbelTreeCreator::visitEIs(P::EIsContext* ctx) {
    auto* t = new bpType(Type(ctx->targetType));
    INode* operand = Node(ctx->left);
    // "x is T" may name a variable for the converted value; id 0 means that none was written.
    // visitEAs follows the same rule.
    return static_cast<INode*>(new IsNode(operand, t, ctx->name ? Name(ctx->name) : 0, Whole(ctx)));
}

Any ZorbelTreeCreator::visitEAs(P::EAsContext* ctx) {
    auto* t = new bpType(Type(ctx->targetType));
    INode* operand = Node(ctx->left);
    return static_cast<INode*>(new AsNode(operand, t, ctx->name ? Name(ctx->name) : 0, Whole(ctx)));
}

Any ZorbelTreeCreator::visitEUnary(P::EUnaryContext* ctx) {
    std::string op = FirstTokenText(ctx->operatorUnary());
    INode* operand = Node(ctx->operand);
    // "#a" reads the length member of a and is an access, not a call, unlike the other unary
    // operators.
    if (op == "#")
        return static_cast<INode*>(new IndexNode(operand, new StringVarNode(pnLen), true, Whole(ctx->operand)));
    if (op == "..." || op == "..<" || op == "..>")
        return static_cast<INode*>(new RangeNode(RangeKind(op), nullptr, operand, Whole(ctx)));
    // What is neither "-" nor "~" reads as a logical not, so a further unary operator must be
    // handled before this line.
    const char* method = op == "-" ? "Neg" : op == "~" ? "Bnot" : "Not";
    return MethodCall(operand, method, {}, Whole(ctx->operand), Whole(ctx));
}

Any ZorbelTreeCreator::visitEUnaryPost(P::EUnaryPostContext* ctx) {
    std::string op = FirstTokenText(ctx->operatorUnaryPost());
    // The number is a filler holding no INode*, so Node turns it into null for whoever asked for
    // the operand.
    if (op != "..." && op != "..<" && op != "..>")
        return int64_t{0};
    INode* operand = Node(ctx->operand);
    return static_cast<INode*>(new RangeNode(RangeKind(op), operand, nullptr, Whole(ctx)));
}

// ---------------------------------------------------------------------------
// Creation, lambdas, collections

Any ZorbelTreeCreator::visitENew(P::ENewContext* ctx) {
    TokenRange whole = Whole(ctx);
    // A creation with fields or functions in its body declares a class on the spot; without them
    // it is a plain NewNode.
    if (!ctx->variable().empty() || !ctx->function().empty()) {
        auto* c = new ClassDef(whole);
        // The counter makes the names distinct within this tree creator. It is printed in hex, so
        // the first is "Class0" and the eleventh "Classa".
        c->name = TypeLookup(zbFormat("Class%x", anonymousClasses++));
        bpType self(c->name, false);
        for (auto* v : ctx->variable())
            for (VariableDef* d : Fields(v))
                c->fields.push_back(d);
        for (auto* f : ctx->function()) {
            auto* m = visitFunction(f).as<FunctionDef*>();
            if (!m->isStatic)
                m->params.insert(m->params.begin(), new bpParam(pnThis, self));
            c->methods.push_back(m);
        }
        // Without a written base the class derives from nothing; the analysis
        // reports what such a class lacks.
        if (ctx->newType)
            c->supers.push_back(Type(ctx->newType));
        return static_cast<INode*>(new NewClassNode(c, Exps(ctx->explist()), whole));
    }
    // bpAny stands for "new" without a written type, to be found from the context later.
    auto* n = new NewNode(ctx->newType ? Type(ctx->newType) : bpType(bpAny), whole);
    n->args = Exps(ctx->explist());
    // Pairs of member name and value in written order, kept apart from the constructor arguments.
    for (auto* s : ctx->setvariable())
        n->inits.emplace_back(Name(s->NAME()), Node(s->exp()));
    return static_cast<INode*>(n);
}

Any ZorbelTreeCreator::visitEFuncDef(P::EFuncDefContext* ctx) {
    auto* f = new FunctionNode(Whole(ctx));
    P::FunctiondefContext* d = ctx->functiondef();
    if (d->block()) {
        f->body = Body(d->block());
    } else {
        // An expression lambda has the return statement itself as its body, without a block around
        // it, so code reading body must accept both kinds of node.
        f->body = new ReturnNode(Node(d->exp()), Whole(d->exp()));
    }
    // A single bare name is the short form of a parameter list; its default bpType shows that the
    // type was not written. With neither form the lambda takes no parameters.
    if (d->paramlist())
        f->params = Params(d->paramlist());
    else if (d->NAME())
        f->params.push_back(new bpParam(Name(d->NAME()), bpType(), TokenRange(d->NAME())));
    if (d->capturelist())
        f->captures = visitCapturelist(d->capturelist()).as<std::vector<bpCapture*>>();
    return static_cast<INode*>(f);
}

Any ZorbelTreeCreator::visitCapturelist(P::CapturelistContext* ctx) {
    std::vector<bpCapture*> out;
    for (auto* c : ctx->capture()) {
        auto* k = new bpCapture(Name(c->NAME()), Whole(c));
        k->captureMode = c->unownedToken ? 1 : c->weakToken ? 2 : 0;
        // More than one child means that something stands before the captured name.
        k->prefixed = c->children.size() > 1;
        out.push_back(k);
    }
    return out;
}

Any ZorbelTreeCreator::visitETable(P::ETableContext* ctx) { return visitTableconstructor(ctx->tableconstructor()); }
Any ZorbelTreeCreator::visitEArray(P::EArrayContext* ctx) { return visitArrayconstructor(ctx->arrayconstructor()); }

Any ZorbelTreeCreator::visitTableconstructor(P::TableconstructorContext* ctx) {
    auto* m = new MapConstructor(Whole(ctx));
    if (ctx->fieldlist())
        for (auto* f : ctx->fieldlist()->field()) {
            // Keys and values are parallel lists and grow together. Node may add a null to either,
            // which keeps the pairs aligned.
            m->keys.push_back(Node(f->key));
            m->values.push_back(Node(f->value));
        }
    return static_cast<INode*>(m);
}

Any ZorbelTreeCreator::visitArrayconstructor(P::ArrayconstructorContext* ctx) {
    auto* a = new ArrayConstructor(Whole(ctx));
    if (ctx->entrylist())
        for (auto* e : ctx->entrylist()->entry())
            a->elements.push_back(Node(e->exp()));
    return static_cast<INode*>(a);
}

// ---------------------------------------------------------------------------
// Literals

Any ZorbelTreeCreator::visitEInt(P::EIntContext* ctx) { return visitT_int(ctx->t_int()); }
Any ZorbelTreeCreator::visitEDouble(P::EDoubleContext* ctx) { return visitT_double(ctx->t_double()); }

Any ZorbelTreeCreator::visitT_int(P::T_intContext* ctx) {
    std::string text = ctx->getText();
    // The suffix chooses the type, not the size of the value: a long literal without it is cut to
    // 32 bits by dftol. As "l" is no hex digit, "0xFFL" is read without ambiguity.
    if (!text.empty() && (text.back() == 'l' || text.back() == 'L')) {
        text.pop_back();
        return static_cast<INode*>(new Int64Node(dftol64(text.c_str()), Whole(ctx)));
    }
    return static_cast<INode*>(new IntNode(dftol(text.c_str()), Whole(ctx)));
}

Any ZorbelTreeCreator::visitT_double(P::T_doubleContext* ctx) {
    std::string text = ctx->getText();
    // Without the "d" suffix a literal is a float, so "1.5" is a FloatNode and "1.5d" a
    // DoubleNode. atof stops at a character it cannot use, so another trailing letter does not
    // change the value.
    if (!text.empty() && text.back() == 'd') {
        text.pop_back();
        return static_cast<INode*>(new DoubleNode(std::atof(text.c_str()), Whole(ctx)));
    }
    return static_cast<INode*>(new FloatNode(static_cast<float>(std::atof(text.c_str())), Whole(ctx)));
}

Any ZorbelTreeCreator::visitEOneChar(P::EOneCharContext* ctx) {
    return static_cast<INode*>(new CharNode(OneChar(ctx->ONECHAR_STRING()->getText()), Whole(ctx)));
}

Any ZorbelTreeCreator::visitETrue(P::ETrueContext* ctx) { return static_cast<INode*>(new BoolNode(true, Whole(ctx))); }
Any ZorbelTreeCreator::visitEFalse(P::EFalseContext* ctx) {
    return static_cast<INode*>(new BoolNode(false, Whole(ctx)));
}
Any ZorbelTreeCreator::visitENull(P::ENullContext* ctx) { return static_cast<INode*>(new NullNode(Whole(ctx))); }

// ---------------------------------------------------------------------------
// Strings and regular expressions

StringNode* ZorbelTreeCreator::InterpolatedString(antlr4::ParserRuleContext* whole, bool wide,
                                                  const std::vector<antlr4::ParserRuleContext*>& parts, bool verbatim) {
    // The string splits into the text before the first inserted value, then parts with one format
    // each. "a${x}b" gives the text "a", the parts x and "b", and two empty formats; parts and
    // formats must stay equally long.
    auto* s = new StringNode({}, Whole(whole));
    s->wide = wide;
    std::string pending;
    bool leadClosed = false;
    // Ends the run of literal text before an inserted value. The first call fills the leading text
    // even when it is empty, as in "${x}b", so that "b" later becomes a part and not the lead.
    // Later calls add a part only if there is text, so two neighbouring values have nothing
    // between them.
    auto close = [&]() {
        if (!leadClosed) {
            s->text = std::move(pending);
            pending.clear();
            leadClosed = true;
        } else if (!pending.empty()) {
            s->parts.push_back(new StringNode(std::move(pending)));
            s->formats.emplace_back();
            pending.clear();
        }
    };
    for (antlr4::ParserRuleContext* part : parts) {
        P::Interpolated_string_expressionContext* expression = nullptr;
        antlr4::tree::TerminalNode* simpleName = nullptr;
        antlr4::tree::TerminalNode* dollars = nullptr;
        antlr4::tree::TerminalNode* escape = nullptr;
        antlr4::tree::TerminalNode* plain = nullptr;
        // The flag also decides which context type the parts are cast to, without a check; the two
        // callers below pass lists that match it.
        if (verbatim) {
            auto* p = static_cast<P::Interpolated_verbatim_string_partContext*>(part);
            expression = p->interpolated_string_expression();
            simpleName = p->SIMPLE_NAME();
            dollars = p->DOUBLE_DOLLAR();
            escape = p->VERBATIM_DOUBLE_QUOTE_INSIDE();
            plain = p->VERBATIM_INSIDE_STRING();
        } else {
            auto* p = static_cast<P::Interpolated_regular_string_partContext*>(part);
            expression = p->interpolated_string_expression();
            simpleName = p->SIMPLE_NAME();
            dollars = p->DOUBLE_DOLLAR();
            escape = p->REGULAR_CHAR_INSIDE();
            plain = p->REGULAR_STRING_INSIDE();
        }
        if (plain) {
            pending += plain->getText();
        } else if (dollars) {
            pending += "$";
        } else if (escape) {
            if (verbatim)
                pending += '"';
            else
                parseEscapeSeq(pending, escape->getText());
        } else if (simpleName) {
            // Must come before the value is added, or the text written ahead of it would land
            // behind it.
            close();
            s->formats.emplace_back();
            std::string text = simpleName->getText();
            // The token includes its "$", which is cut off: "$name" reads the variable name. In a
            // verbatim string the range is that of the whole string.
            s->parts.push_back(new VarNode(TypeLookup(text.substr(1)), verbatim ? Whole(whole) : Whole(part)));
        } else if (expression) {
            close();
            std::string format;
            for (auto* f : expression->FORMAT_STRING())
                format += f->getText();
            s->formats.push_back(format);
            // An empty "${}" still adds a part, a null one, to match the format just pushed.
            s->parts.push_back(expression->exp().empty() ? nullptr : Node(expression->exp(0)));
        }
    }
    // Text after the last value. If no value occurred, the whole string is the leading text and
    // there are no parts, which is how a plain literal looks.
    if (!pending.empty()) {
        if (!leadClosed) {
            s->text = std::move(pending);
        } else {
            s->parts.push_back(new StringNode(std::move(pending)));
            s->formats.emplace_back();
        }
    }
    return s;
}

Any ZorbelTreeCreator::visitEInterpolatedString(P::EInterpolatedStringContext* ctx) {
    auto* str = ctx->interpolated_regular_string();
    auto list = str->interpolated_regular_string_part();
    // Copied because a vector of part contexts does not convert to one of base pointers; the
    // regular and verbatim strings share one routine through it.
    std::vector<antlr4::ParserRuleContext*> parts(list.begin(), list.end());
    return static_cast<INode*>(
        InterpolatedString(str, str->INTERPOLATED_REGULAR_WSTRING_START() != nullptr, parts, false));
}

Any ZorbelTreeCreator::visitEInterpolatedVString(P::EInterpolatedVStringContext* ctx) {
    auto* str = ctx->interpolated_verbatim_string();
    auto list = str->interpolated_verbatim_string_part();
    std::vector<antlr4::ParserRuleContext*> parts(list.begin(), list.end());
    return static_cast<INode*>(
        InterpolatedString(str, str->INTERPOLATED_VERBATIM_WSTRING_START() != nullptr, parts, true));
}

Any ZorbelTreeCreator::visitERegex(P::ERegexContext* ctx) {
    std::string text = ctx->getText();
    // The last slash closes the pattern, so slashes inside it are kept: "/ab+/gi" has it at index
    // 4, giving the pattern "ab+" and the flags "gi". Escapes in the pattern are passed on
    // untouched.
    size_t last = text.rfind('/');
    std::string pattern = last != std::string::npos && last >= 1 ? text.substr(1, last - 1) : std::string();
    std::string flags = last != std::string::npos ? text.substr(last + 1) : std::string();
    TokenRange r = Whole(ctx);
    // A regex literal is the creation of a Regex object with two string arguments, the pattern and
    // the flags; the flags are passed even when empty.
    auto* n = new NewNode(bpType(pnRegex, false), r);
    n->args.push_back(new StringNode(pattern, r));
    n->args.push_back(new StringNode(flags, r));
    return static_cast<INode*>(n);
}
