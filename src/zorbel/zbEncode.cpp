/*
 * Turns a syntax tree into a byte stream and back. ZbWriteNode walks the tree through
 * Writer::Node, which puts out a kind byte, a token range and then the fields of that kind;
 * ZbReadNode runs Reader::Any, which makes an empty node from the kind byte and fills it in the
 * same field order. The two Fields switches therefore mirror each other, and a change to one needs
 * the matching change in the other. Writing follows one fixed layout, while reading follows
 * INode::Version, which has to be set before the read starts. Errors inside either walk travel as
 * CodeError and come out as a false result with a message.
 */
#include "zorbel/zbEncode.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

// The layout the reader expects, shared by every read. The writer does not look at it and writes
// token ranges and all the later fields, so its output reads back only with a value above 5. It
// must not change during a read, because each nested record looks at it again.
int INode::Version = 0;

// Makes the empty node that Reader::Fields then fills, so the null children and zero names are
// only placeholders. The caller owns the result. A byte without a case gives null. A new node kind
// needs a case here, in both Fields switches and, if it can be nested, in Fits or the kind tests
// below.
INode* makeNode(char kind) {
    // The cast gives the same result whether plain char is signed or not: byte 200 becomes -56 on
    // every platform.
    switch (static_cast<signed char>(kind)) {
    case nkIndexNode: return new IndexNode(nullptr, nullptr, false, TokenRange());
    case nkCapture: return new bpCapture(0);
    case nkParam: return new bpParam(0, bpType());
    // A set read from a record is a class's constructor set, so it owns the functions that are put
    // into it.
    case nkOverloadNode: return new OverloadNode(true);
    case nkFunctionDef: return new FunctionDef();
    case nkVariableDef: return new VariableDef();
    case nkFieldDef: return new FieldDef();
    case nkIFunctionDef: return new IFunctionDef();
    case nkClassDef: return new ClassDef();
    case nkStringNode: return new StringNode();
    case nkBoolNode: return new BoolNode(false);
    case nkIntNode: return new IntNode(0);
    case nkCharNode: return new CharNode(0);
    case nkFloatNode: return new FloatNode(0);
    case nkVarDefNode: return new VarDefNode(0, nullptr, nullptr);
    case nkVarNode: return new VarNode(0);
    case nkFunctionCallNode: return new FunctionCallNode(nullptr, {});
    case nkFunctionNode: return new FunctionNode();
    case nkSwitchNode: return new SwitchNode(nullptr);
    case nkMapConstructor: return new MapConstructor();
    case nkArrayConstructor: return new ArrayConstructor();
    case nkReturnNode: return new ReturnNode(nullptr);
    case nkBlockNode: return new BlockNode();
    case nkBreakNode: return new BreakNode();
    case nkContinueNode: return new ContinueNode();
    case nkWhileNode: return new WhileNode(nullptr, nullptr);
    case nkBranchNode: return new BranchNode(nullptr, nullptr, nullptr);
    case nkRangeNode: return new RangeNode(0, nullptr, nullptr);
    case nkNullNode: return new NullNode();
    case nkForeachNode: return new ForeachNode(0, nullptr, nullptr);
    case nkForNode: return new ForNode({}, nullptr, nullptr, nullptr);
    case nkAssignNode: return new AssignNode(nullptr, nullptr);
    case nkLocalNode: return new LocalNode(bpType());
    case nkNewNode: return new NewNode(bpType());
    case nkIsNode: return new IsNode(nullptr, nullptr);
    case nkAsNode: return new AsNode(nullptr, nullptr);
    case nkTernaryNode: return new TernaryNode(nullptr, nullptr, nullptr);
    case nkNewClassNode: return new NewClassNode(nullptr, {});
    case nkOptNode: return new OptNode(nullptr, nullptr);
    case nkDoubleNode: return new DoubleNode(0);
    case nkExtensionDef: return new ExtensionDef();
    case nkInt64Node: return new Int64Node(0);
    case nkEnumDef: return new EnumDef();
    case nkDefaultNode: return new DefaultNode(bpType());
    case nkIFieldDef: return new IFieldDef();
    case nkStringVarNode: return new StringVarNode(0);
    default: return nullptr;
    }
}

namespace {

// Written in place of a kind byte for a null pointer, with no range or fields after it. No node
// kind may take this value, since makeNode has to return null for it.
constexpr unsigned char kNullByte = 100;
// List lengths are stored in a single byte, so 255 entries still fit and 256 do not.
constexpr size_t kMaxListCount = 255;

// What a position of a record may hold.
enum Slot {
    sExpr,      // an expression
    sStmt,      // a statement (an expression may stand as one)
    sBlock,     // a statement block
    sFunction,  // FunctionDef
    sParam,
    sCapture,
    sClass,
    sIFunction,
    sProperty,  // FieldDef
    sVariable,  // VariableDef
    sIField,
    sOverload,
};

// The kinds the reader accepts where a value is needed. Assignments and variable declarations are
// not among them, so a record with an assignment as a condition is refused.
bool IsExpressionKind(int k) {
    switch (k) {
    case nkIndexNode:
    case nkStringNode:
    case nkBoolNode:
    case nkIntNode:
    case nkCharNode:
    case nkFloatNode:
    case nkVarNode:
    case nkFunctionCallNode:
    case nkFunctionNode:
    case nkMapConstructor:
    case nkArrayConstructor:
    case nkRangeNode:
    case nkNullNode:
    case nkLocalNode:
    case nkNewNode:
    case nkIsNode:
    case nkAsNode:
    case nkTernaryNode:
    case nkNewClassNode:
    case nkOptNode:
    case nkDoubleNode:
    case nkInt64Node:
    case nkDefaultNode:
    case nkStringVarNode: return true;
    default: return false;
    }
}

// Adds the kinds that stand only as statements and leaves the rest to IsExpressionKind, so a bare
// call passes as a statement too.
bool IsStatementKind(int k) {
    switch (k) {
    case nkVarDefNode:
    case nkSwitchNode:
    case nkReturnNode:
    case nkBlockNode:
    case nkBreakNode:
    case nkContinueNode:
    case nkWhileNode:
    case nkBranchNode:
    case nkForeachNode:
    case nkForNode:
    case nkAssignNode: return true;
    default: return IsExpressionKind(k);
    }
}

// The reader casts a child to its class without a further check, so this test is what makes those
// casts valid. Enum and extension definitions fit no slot, so they can be read only as the
// outermost record.
bool Fits(Slot slot, int k) {
    switch (slot) {
    case sExpr: return IsExpressionKind(k);
    case sStmt: return IsStatementKind(k);
    case sBlock: return k == nkBlockNode;
    case sFunction: return k == nkFunctionDef;
    case sParam: return k == nkParam;
    case sCapture: return k == nkCapture;
    case sClass: return k == nkClassDef;
    case sIFunction: return k == nkIFunctionDef;
    case sProperty: return k == nkFieldDef;
    case sVariable: return k == nkVariableDef;
    case sIField: return k == nkIFieldDef;
    case sOverload: return k == nkOverloadNode;
    }
    return false;
}

// Each phrase carries its article because it is put into two sentences: "a parameter is missing"
// and "stands where a parameter belongs".
const char* SlotName(Slot slot) {
    switch (slot) {
    case sExpr: return "an expression";
    case sStmt: return "a statement";
    case sBlock: return "a block";
    case sFunction: return "a function";
    case sParam: return "a parameter";
    case sCapture: return "a capture";
    case sClass: return "a class";
    case sIFunction: return "an interface method";
    case sProperty: return "a property";
    case sVariable: return "a field";
    case sIField: return "an interface property";
    case sOverload: return "a constructor set";
    }
    return "?";
}

// Thrown inside the reader and the writer only; the two entry points catch it.
struct CodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Writing

class Writer {
public:
    // Appends to the caller's string, which must outlive the writer; what it already holds stays
    // in front.
    explicit Writer(std::string& o) : out(o) {}

    // Only the low eight bits are kept, so a value that may be larger has to be checked first, as
    // Count does, or written with Int.
    void Byte(unsigned v) {
        Room(1);
        out.push_back(static_cast<char>(v & 0xFF));
    }
    // Numbers go out as they lie in memory, so the writing and the reading machine must share a
    // byte order.
    void Raw(const void* p, size_t n) {
        Room(n);
        out.append(static_cast<const char*>(p), n);
    }
    void Int(int32_t v) { Raw(&v, 4); }
    // The length comes first and no terminator follows: "abc" takes 4 + 3 = 7 bytes, and zero
    // bytes inside the text survive.
    void Text(const std::string& t) {
        Int(static_cast<int32_t>(t.size()));
        Raw(t.data(), t.size());
    }
    // An id that is not interned writes the empty text.
    void Name(int id) { Text(TypeName(id)); }
    // Refuses before writing, because Byte would cut 256 down to 0 and the reader would then take
    // the entries for the next field.
    void Count(size_t n, const char* what) {
        if (n > kMaxListCount)
            Fail(zbFormat("%s has %zu entries, more than 255", what, n));
        Byte(static_cast<unsigned>(n));
    }
    // A type is its kind, its argument count, the arguments in turn, its name and the reference
    // flag. A null type is written like a default-constructed one, so the record itself does not
    // tell the two apart.
    void Type(const bpType* t) {
        if (!t) {
            static const bpType empty;
            t = &empty;
        }
        Enter();
        Byte(t->kind);
        Count(t->templateArgs.size(), "a type's argument list");
        for (const bpType& a : t->templateArgs)
            Type(&a);
        Name(t->name);
        Byte(t->isRef ? 1 : 0);
        --depth;
    }
    // The count takes four bytes here, so the limit of 255 does not apply to these lists.
    void Types(const std::vector<bpType>& list) {
        Int(static_cast<int32_t>(list.size()));
        for (const bpType& t : list)
            Type(&t);
    }
    void Names(const std::vector<short>& list, const char* what) {
        Count(list.size(), what);
        for (short n : list)
            Name(n);
    }
    void Texts(const std::vector<std::string>& list, const char* what) {
        Count(list.size(), what);
        for (const std::string& t : list)
            Text(t);
    }
    template <class T>
    void List(const std::vector<T*>& list, const char* what) {
        Count(list.size(), what);
        for (T* n : list)
            Node(n);
    }
    void Node(INode* n);

    // Puts the place in front of the message. A class Foo with 300 methods gives "class Foo: the
    // methods has 300 entries, more than 255"; inside a member, ", member Bar" follows the class
    // name.
    [[noreturn]] void Fail(const std::string& what) {
        std::string where;
        if (className)
            where = zbFormat("class %s", TypeName(className));
        if (memberName)
            where += (where.empty() ? "" : ", ") + zbFormat("member %s", TypeName(memberName));
        throw CodeError(where.empty() ? what : where + ": " + what);
    }

private:
    std::string& out;
    // Counts nodes and nested types together. It is not restored when Fail throws, since the
    // writer is then given up.
    int depth = 0;
    // Where the walk is now, for messages only; 0 means outside any class or member.
    short className = 0;
    short memberName = 0;

    // A long stream grows in steps of 4096 bytes rather than doubling.
    void Room(size_t n) {
        // With capacity 100, size 95 and 10 bytes to add, only 5 are free, so the capacity asked
        // for is 100 + 4096 + 10 = 4206.
        if (out.capacity() - out.size() < n)
            out.reserve(out.capacity() + 4096 + n);
    }
    // Exactly kZbMaxNodeDepth levels pass. Each call needs a matching --depth once its record is
    // done. The reader counts at the same points with the same limit, so a tree that can be
    // written is not too deep to read.
    void Enter() {
        if (++depth > kZbMaxNodeDepth)
            Fail("nesting deeper than " + std::to_string(kZbMaxNodeDepth) + " levels");
    }
    // The kind byte has to come first, as the reader picks the node's class from it before it
    // reads anything else.
    void Header(INode* n, const TokenRange& r) {
        Byte(static_cast<unsigned>(n->kind));
        Int(r.firstToken);
        Int(r.lastToken);
    }
    void Fields(INode* n);
    void Function(FunctionDef* f);
    void Class(ClassDef* c);
};

// Writes one record and, through Fields, all the records below it.
void Writer::Node(INode* n) {
    if (!n) {
        Byte(kNullByte);
        return;
    }
    // Generated backing fields are left out by their class; elsewhere they are plain fields.
    Enter();
    // An extension gives its declRange instead of the range of the base class.
    Header(n, n->kind == nkExtensionDef ? static_cast<ExtensionDef*>(n)->declRange : n->range);
    Fields(n);
    --depth;
}

// Writes the declaration and body only; analysis results, slots and generated code are left out.
// The outer member name is put back at the end, so a later error in the enclosing member names the
// right one.
void Writer::Function(FunctionDef* f) {
    const short outer = memberName;
    memberName = f->name;
    Int(f->functionKind);
    Name(f->name);
    // Takes four bytes although the field is one byte wide; the reader uses the low byte.
    Int(f->virtualMode);
    Byte(f->isStatic);
    List(f->params, "the parameter list");
    Count(f->initialisers.size(), "the sub-constructor calls");
    for (Initialiser& i : f->initialisers) {
        Name(i.name);
        List(i.args, "a sub-constructor call's arguments");
    }
    Names(f->templateParams, "the template parameters");
    Type(&f->returnType);
    // A coroutine's body as it was written, before its rewrite.
    Node(f->savedBody ? f->savedBody : f->body);
    memberName = outer;
}

// Sets the class for messages and clears the member, so that an anonymous class inside a method is
// not reported under that method's name. Both are put back afterwards for the rest of the outer
// class.
void Writer::Class(ClassDef* c) {
    const short outerClass = className, outerMember = memberName;
    className = c->name;
    memberName = 0;
    Name(c->name);
    Byte(c->isSealed);
    Byte(c->isStruct);
    Byte(c->isInterface);
    List(c->interfaceMethods, "the interface methods");
    List(c->properties, "the properties");
    // Collected first because the count precedes the entries and must not include the fields left
    // out. Null entries are dropped too, since the reader refuses a missing field.
    std::vector<VariableDef*> written;
    for (VariableDef* v : c->fields)
        if (v && !v->generated)
            written.push_back(v);
    List(written, "the fields");
    List(c->methods, "the methods");
    Node(c->constructors);
    Node(c->destructor);
    Node(c->staticInitialiser);
    Node(c->staticFinaliser);
    Types(c->supers);
    List(c->interfaceProperties, "the interface properties");
    Names(c->templateParams, "the template parameters");
    className = outerClass;
    memberName = outerMember;
}

// Writes what follows the header. Nothing in the stream marks the single fields, so the order of
// the calls in each case is the format.
void Writer::Fields(INode* n) {
    switch (n->kind) {
    case nkClassDef: Class(static_cast<ClassDef*>(n)); break;
    case nkFunctionDef: Function(static_cast<FunctionDef*>(n)); break;
    case nkOverloadNode: List(static_cast<OverloadNode*>(n)->overloads, "the constructors"); break;
    case nkVariableDef: {
        auto* v = static_cast<VariableDef*>(n);
        const short outer = memberName;
        memberName = v->name;
        Type(v->type);
        Name(v->name);
        Node(v->initialiser);
        Byte(v->isStatic);
        Int(v->referenceMode);
        Byte(v->isOutlet);
        memberName = outer;
        break;
    }
    case nkFieldDef: {
        auto* p = static_cast<FieldDef*>(n);
        const short outer = memberName;
        memberName = p->name;
        Type(&p->type);
        Name(p->name);
        Byte(p->isVirtual);
        Byte(p->isOverride);
        Byte(p->isStatic);
        Byte(p->isAuto);
        Byte(p->isReadOnly);
        // An auto property's accessors are the declaration pass's own, made again on loading.
        Node(p->isAuto ? nullptr : p->getter);
        Node(p->isAuto ? nullptr : p->setter);
        memberName = outer;
        break;
    }
    case nkParam: {
        auto* p = static_cast<bpParam*>(n);
        Type(&p->type);
        Name(p->name);
        break;
    }
    case nkIFunctionDef: {
        auto* f = static_cast<IFunctionDef*>(n);
        Name(f->name);
        List(f->params, "the parameter list");
        Type(&f->returnType);
        break;
    }
    case nkIFieldDef: {
        auto* p = static_cast<IFieldDef*>(n);
        Name(p->name);
        Type(&p->type);
        Byte(p->isReadOnly);
        break;
    }
    case nkEnumDef: {
        auto* e = static_cast<EnumDef*>(n);
        Name(e->name);
        // A four-byte count, so an enum may have more than 255 values.
        Int(static_cast<int32_t>(e->values.size()));
        for (EnumValue& v : e->values) {
            Text(v.name);
            Int(v.value);
        }
        break;
    }
    case nkExtensionDef: {
        auto* x = static_cast<ExtensionDef*>(n);
        Text(x->target);
        Texts(x->templateParams, "the template parameters");
        List(x->methods, "the methods");
        break;
    }
    // The one-byte count applies to statements as well: a block with 256 of them fails to write.
    case nkBlockNode: List(static_cast<BlockNode*>(n)->statements, "a block"); break;
    case nkVarDefNode: {
        auto* v = static_cast<VarDefNode*>(n);
        Type(v->declaredType);
        Name(v->name);
        Node(v->initializer);
        Int(v->referenceMode);
        break;
    }
    case nkAssignNode: {
        auto* a = static_cast<AssignNode*>(n);
        // The value goes before the target, and the reader takes them in that order.
        Node(a->value);
        Node(a->target);
        break;
    }
    // These records are the header alone.
    case nkLocalNode:
    case nkContinueNode:
    case nkNullNode: break;
    case nkBranchNode: {
        auto* b = static_cast<BranchNode*>(n);
        Node(b->condition);
        Node(b->thenBranch);
        Node(b->elseBranch);
        break;
    }
    case nkWhileNode: {
        auto* w = static_cast<WhileNode*>(n);
        Node(w->condition);
        Node(w->body);
        Byte(w->testAfterBody);
        break;
    }
    case nkForNode: {
        auto* f = static_cast<ForNode*>(n);
        List(f->initial, "a for loop's initial statements");
        Node(f->condition);
        Node(f->step);
        Node(f->body);
        break;
    }
    case nkForeachNode: {
        auto* f = static_cast<ForeachNode*>(n);
        Name(f->variable);
        Node(f->collection);
        Node(f->body);
        break;
    }
    case nkSwitchNode: {
        auto* s = static_cast<SwitchNode*>(n);
        Node(s->value);
        // The cases and the bodies each carry their own count; the reader checks that the two
        // agree.
        Count(s->cases.size(), "a switch's cases");
        for (auto& values : s->cases)
            List(values, "a case's values");
        List(s->bodies, "a switch's bodies");
        Node(s->defaultBody);
        break;
    }
    case nkReturnNode: {
        auto* r = static_cast<ReturnNode*>(n);
        Node(r->value);
        Byte(r->isYield);
        break;
    }
    case nkBreakNode: Byte(static_cast<BreakNode*>(n)->isYield); break;
    case nkVarNode: {
        auto* v = static_cast<VarNode*>(n);
        Name(v->name);
        Byte(v->refMode);
        break;
    }
    case nkStringVarNode: Name(static_cast<StringVarNode*>(n)->name); break;
    case nkIndexNode: {
        auto* i = static_cast<IndexNode*>(n);
        Node(i->base);
        Node(i->index);
        Byte(i->memberAccess);
        Types(i->templateArgs);
        Byte(i->refMode);
        break;
    }
    case nkFunctionCallNode: {
        auto* c = static_cast<FunctionCallNode*>(n);
        Node(c->callee);
        List(c->args, "a call's arguments");
        break;
    }
    case nkFunctionNode: {
        // The body comes first, before the parameters and captures it uses.
        auto* f = static_cast<FunctionNode*>(n);
        // A lambda made into a closure class keeps its written body in the
        // plain function the class calls.
        Node(f->generatedFunction ? f->generatedFunction->body : f->body);
        List(f->params, "a lambda's parameters");
        List(f->captures, "a lambda's captures");
        Type(&f->returnType);
        break;
    }
    case nkCapture: {
        auto* c = static_cast<bpCapture*>(n);
        Name(c->name);
        Byte(c->prefixed);
        Int(c->captureMode);
        break;
    }
    case nkNewNode: {
        auto* x = static_cast<NewNode*>(n);
        Type(&x->type);
        List(x->args, "a new expression's arguments");
        Count(x->inits.size(), "a new expression's initialisers");
        // Analysis turns initialisers into assignments; the written value is the assigned one.
        const bool rewritten = !x->inits.empty() && x->inits[0].second && x->inits[0].second->kind == nkAssignNode;
        for (auto& [name, value] : x->inits) {
            Name(name);
            INode* v = value;
            if (rewritten && v && v->kind == nkAssignNode)
                v = static_cast<AssignNode*>(v)->value;
            // The reader does not accept a null in this place, so the failure is raised here,
            // where the class and member are still known.
            if (!v)
                Fail("an initialiser without a value");
            Node(v);
        }
        break;
    }
    case nkNewClassNode: {
        auto* x = static_cast<NewClassNode*>(n);
        Node(x->anonymousClass);
        List(x->args, "a new expression's arguments");
        break;
    }
    case nkIsNode:
    case nkAsNode: {
        // The is and as nodes derive from VarDefNode and keep their name, type and operand in its
        // members. The name goes before the type here, the other way round from a plain variable
        // declaration.
        auto* v = static_cast<VarDefNode*>(n);
        Name(v->name);
        Type(v->declaredType);
        Node(v->initializer);
        break;
    }
    case nkDefaultNode: Type(&static_cast<DefaultNode*>(n)->type); break;
    case nkTernaryNode: {
        auto* t = static_cast<TernaryNode*>(n);
        Node(t->condition);
        Node(t->thenValue);
        Node(t->elseValue);
        break;
    }
    case nkOptNode: {
        auto* o = static_cast<OptNode*>(n);
        Node(o->value);
        Node(o->fallback);
        break;
    }
    case nkRangeNode: {
        auto* r = static_cast<RangeNode*>(n);
        Int(r->form);
        Node(r->start);
        Node(r->end);
        break;
    }
    case nkArrayConstructor: List(static_cast<ArrayConstructor*>(n)->elements, "an array constructor"); break;
    case nkMapConstructor: {
        auto* m = static_cast<MapConstructor*>(n);
        List(m->keys, "a map constructor's keys");
        List(m->values, "a map constructor's values");
        break;
    }
    case nkStringNode: {
        auto* s = static_cast<StringNode*>(n);
        Byte(s->wide);
        Text(s->text);
        Count(s->parts.size(), "a string's parts");
        for (size_t i = 0; i < s->parts.size(); ++i) {
            INode* p = s->parts[i];
            // A part analysis wrapped in a ToString call: the value inside it.
            if (p && s->analysed && i < s->converted.size() && s->converted[i] && p->kind == nkFunctionCallNode) {
                auto* call = static_cast<FunctionCallNode*>(p);
                if (call->callee && call->callee->kind == nkIndexNode)
                    p = static_cast<IndexNode*>(call->callee)->base;
            }
            Node(p);
        }
        Texts(s->formats, "a string's formats");
        break;
    }
    case nkBoolNode: Byte(static_cast<BoolNode*>(n)->value); break;
    case nkIntNode: {
        auto* i = static_cast<IntNode*>(n);
        Int(i->value);
        Byte(i->asFloat);
        break;
    }
    case nkInt64Node: {
        // A local copy gives Raw an object of exactly eight bytes, whatever the type of the
        // member.
        int64_t v = static_cast<Int64Node*>(n)->value;
        Raw(&v, 8);
        break;
    }
    case nkCharNode: Int(static_cast<int32_t>(static_cast<CharNode*>(n)->value)); break;
    case nkFloatNode: {
        // The bits are copied as they are, so the number comes back exact, with no rounding
        // through text.
        float v = static_cast<FloatNode*>(n)->value;
        Raw(&v, 4);
        break;
    }
    case nkDoubleNode: {
        double v = static_cast<DoubleNode*>(n)->value;
        Raw(&v, 8);
        break;
    }
    // Reached after the header went out, so the output then ends in a partial record.
    default: Fail(zbFormat("a node of kind %d has no record", n->kind));
    }
}

// ---------------------------------------------------------------------------
// Reading

class Reader {
public:
    // The position is the caller's own variable and moves with each read; the end is one past the
    // last readable byte.
    Reader(const std::string& d, int& p, int e) : data(d), pos(p), end(e) {}

    [[noreturn]] void Fail(const std::string& what) { throw CodeError(what); }

    // Has to run before any access or allocation that depends on a length from the data. A
    // negative length is refused too, and the 64-bit arithmetic keeps the comparison from
    // overflowing.
    void Need(int64_t n) {
        if (n < 0 || n > static_cast<int64_t>(end) - pos)
            Fail("the data ends inside a record");
    }
    int Left() const { return end - pos; }
    unsigned char Byte() {
        Need(1);
        return static_cast<unsigned char>(data[pos++]);
    }
    // Any byte other than zero counts as true.
    bool Flag() { return Byte() != 0; }
    // Copied byte by byte because a number may start at any offset in the stream, aligned or not.
    void Raw(void* to, int n) {
        Need(n);
        std::memcpy(to, data.data() + pos, static_cast<size_t>(n));
        pos += n;
    }
    int32_t Int() {
        int32_t v;
        Raw(&v, 4);
        return v;
    }
    // Both ends are allowed. It is used where a number selects a case, so that no value outside
    // the known ones gets into the tree.
    int32_t Ranged(int lo, int hi, const char* what) {
        const int32_t v = Int();
        if (v < lo || v > hi)
            Fail(zbFormat("%s %d is out of range", what, v));
        return v;
    }
    // The length is checked before the string is made, so a corrupt length fails instead of asking
    // for a huge block.
    std::string Text() {
        const int32_t n = Int();
        Need(n);
        std::string t(data.data() + pos, static_cast<size_t>(n));
        pos += n;
        return t;
    }
    // Names travel as text and are interned again here, so an id may differ from the one it had
    // when written. The empty text is id 0, no name, and is not looked up.
    short Name() {
        const std::string t = Text();
        if (t.empty())
            return 0;
        const short id = TypeLookup(t);
        if (id < 0)
            Fail("a name cannot be interned");
        return id;
    }
    // Reads the fields in the order Writer::Type puts them out. It recurses for each argument, and
    // every level counts towards the depth limit.
    void Type(bpType& t) {
        Enter();
        const unsigned char kind = Byte();
        // Checked before the cast, so the enum holds none but known kinds.
        if (kind > bpByte)
            Fail(zbFormat("type kind %u is out of range", kind));
        t.kind = static_cast<BlockParamType>(kind);
        const unsigned char c = Byte();
        // The shortest type is 1 byte of kind, 1 of count, 4 of name length and 1 of flag, 7 in
        // all. Three arguments thus need at least 21 more bytes, which is checked before the list
        // is resized.
        Need(static_cast<int64_t>(c) * 7);
        t.templateArgs.resize(c);
        for (bpType& a : t.templateArgs)
            Type(a);
        t.name = Name();
        t.isRef = Flag();
        --depth;
    }
    // Appends to the list. With 20 bytes left at most 20 / 7 = 2 types can follow, so a count of 3
    // is refused before any memory is taken for it.
    void Types(std::vector<bpType>& list) {
        const int32_t n = Int();
        // Every type record takes at least seven bytes.
        if (n < 0 || n > Left() / 7)
            Fail("a type list is longer than the data");
        const size_t first = list.size();
        list.resize(first + static_cast<size_t>(n));
        for (size_t i = first; i < list.size(); ++i)
            Type(list[i]);
    }
    unsigned char Count() {
        const unsigned char c = Byte();
        Need(c);  // every entry takes at least one byte
        return c;
    }
    void Names(std::vector<short>& list) {
        const unsigned char c = Count();
        list.resize(c);
        for (short& n : list)
            n = Name();
    }
    void Texts(std::vector<std::string>& list) {
        const unsigned char c = Count();
        list.resize(c);
        for (std::string& t : list)
            t = Text();
    }
    // Appends the entries and refuses null ones unless nulls is set. T must be the class that
    // belongs to the slot, or INode for expressions and statements, because the cast itself checks
    // nothing.
    template <class T>
    void List(std::vector<T*>& list, Slot slot, bool nulls = false) {
        const unsigned char c = Count();
        for (unsigned i = 0; i < c; ++i)
            list.push_back(static_cast<T*>(Node(slot, nulls)));
    }
    // One record at a position of the given shape.
    INode* Node(Slot slot, bool nullable) {
        // The child is read whole before its kind is compared, so a misplaced record has to be
        // freed here.
        INode* n = Any();
        if (!n) {
            if (!nullable)
                Fail(zbFormat("%s is missing", SlotName(slot)));
            return nullptr;
        }
        if (!Fits(slot, n->kind)) {
            // Kept for the message, since the node is gone when the message is made.
            const int k = n->kind;
            delete n;
            Fail(zbFormat("a node of kind %d stands where %s belongs", k, SlotName(slot)));
        }
        return n;
    }
    // Reads one record of whatever kind comes next, or null. Node adds the check for a place
    // inside a parent; the outermost record goes without one.
    INode* Any() {
        const unsigned char k = Byte();
        // The pointer owns the half-filled node, so when a nested read throws, the node is
        // destroyed with the children already attached to it.
        std::unique_ptr<INode> n(makeNode(static_cast<char>(k)));
        if (!n)
            return nullptr;
        Enter();
        // Records of version 5 and below have no token range; the node then keeps the one its
        // constructor gave it.
        if (INode::Version > 5) {
            n->range.firstToken = Int();
            n->range.lastToken = Int();
        }
        Fields(n.get());
        --depth;
        return n.release();
    }

private:
    const std::string& data;
    int& pos;
    const int end;
    // Nodes and types count together, as in the writer.
    int depth = 0;

    void Enter() {
        if (++depth > kZbMaxNodeDepth)
            Fail("nesting deeper than " + std::to_string(kZbMaxNodeDepth) + " levels");
    }
    void Fields(INode* n);
};

// For a node whose kind is already settled by the switch or by Fits. A null stays null, which the
// optional children rely on.
template <class T>
T* As(INode* n) {
    return static_cast<T*>(n);
}

// Fills a node from the fields after its header. Each version test must skip exactly the fields
// that such data does not hold; one byte too many or too few shifts everything that follows.
// Children are stored in the node as soon as they are read, so that it can free them if a later
// field fails.
void Reader::Fields(INode* n) {
    const int version = INode::Version;
    switch (n->kind) {
    case nkClassDef: {
        auto* c = As<ClassDef>(n);
        // Loaded code is game code, whatever range its version carries.
        c->isBuiltIn = false;
        c->name = Name();
        // The later a field was added to the layout, the higher its version test: version 2 data
        // has the struct flag but no sealed flag.
        if (version > 3)
            c->isSealed = Flag();
        if (version >= 2)
            c->isStruct = Flag();
        c->isInterface = Flag();
        List(c->interfaceMethods, sIFunction);
        List(c->properties, sProperty);
        List(c->fields, sVariable);
        List(c->methods, sFunction);
        // These four may be null, for a class that declares no such member.
        c->constructors = As<OverloadNode>(Node(sOverload, true));
        c->destructor = As<FunctionDef>(Node(sFunction, true));
        c->staticInitialiser = As<FunctionDef>(Node(sFunction, true));
        c->staticFinaliser = As<FunctionDef>(Node(sFunction, true));
        if (version >= 5) {
            Types(c->supers);
            List(c->interfaceProperties, sIField);
        } else {
            // Below version 5 the base classes are plain names without type arguments, and no
            // interface properties follow.
            std::vector<std::string> bases;
            Texts(bases);
            for (const std::string& b : bases) {
                const short id = b.empty() ? 0 : TypeLookup(b);
                if (id < 0)
                    Fail("a name cannot be interned");
                c->supers.push_back(bpType(id, false));
            }
        }
        Names(c->templateParams);
        break;
    }
    case nkFunctionDef: {
        auto* f = As<FunctionDef>(n);
        // The range starts at -1, so fkNativeMethod (-2) is refused: a native function has no body
        // to load.
        f->functionKind = Ranged(fkOrdinary, fkStructClone, "special-member kind");
        f->name = Name();
        if (version >= 5) {
            // Only the low byte counts: a stored 0x102 gives 2, vmOverride.
            const unsigned v = static_cast<uint32_t>(Int()) & 0xFF;
            if (v > vmAbstract)
                Fail(zbFormat("virtual kind %u is out of range", v));
            f->virtualMode = static_cast<uint8_t>(v);
        } else {
            // Two flags take the place of the mode below version 5. Virtual wins if both are set,
            // and abstract cannot be expressed.
            const bool isVirtual = Flag();
            const bool isOverride = Flag();
            f->virtualMode = isVirtual ? vmVirtual : isOverride ? vmOverride : vmNone;
        }
        f->isStatic = Flag();
        List(f->params, sParam);
        const unsigned char c = Count();
        f->initialisers.resize(c);
        for (Initialiser& i : f->initialisers) {
            i.name = Name();
            List(i.args, sExpr);
        }
        Names(f->templateParams);
        Type(f->returnType);
        // Null for a function without a body. A coroutine arrives here with its written body and
        // no savedBody.
        f->body = As<BlockNode>(Node(sBlock, true));
        break;
    }
    case nkOverloadNode: List(As<OverloadNode>(n)->overloads, sFunction); break;
    case nkVariableDef: {
        auto* v = As<VariableDef>(n);
        // Attached before it is filled, so the variable frees it if Type throws.
        v->type = new bpType();
        Type(*v->type);
        v->name = Name();
        v->initialiser = Node(sExpr, true);
        v->isStatic = Flag();
        v->referenceMode = Ranged(0, 2, "reference mode");
        v->isOutlet = Flag();
        break;
    }
    case nkFieldDef: {
        auto* p = As<FieldDef>(n);
        Type(p->type);
        p->name = Name();
        p->isVirtual = Flag();
        p->isOverride = Flag();
        p->isStatic = Flag();
        p->isAuto = Flag();
        p->isReadOnly = Flag();
        // Both are null for an auto property.
        p->getter = As<FunctionDef>(Node(sFunction, true));
        p->setter = As<FunctionDef>(Node(sFunction, true));
        break;
    }
    case nkParam: {
        auto* p = As<bpParam>(n);
        Type(p->type);
        p->name = Name();
        break;
    }
    case nkIFunctionDef: {
        auto* f = As<IFunctionDef>(n);
        f->name = Name();
        List(f->params, sParam);
        Type(f->returnType);
        break;
    }
    case nkIFieldDef: {
        auto* p = As<IFieldDef>(n);
        p->name = Name();
        Type(p->type);
        p->isReadOnly = Flag();
        break;
    }
    case nkEnumDef: {
        auto* e = As<EnumDef>(n);
        e->name = Name();
        const int32_t count = Int();
        // Every value takes at least eight bytes.
        if (count > Left() / 8)
            Fail("an enum has more values than the data holds");
        for (int32_t i = 0; i < count; ++i) {
            std::string name = Text();
            const int32_t value = Int();
            e->values.emplace_back(name, value);
        }
        break;
    }
    case nkExtensionDef: {
        auto* x = As<ExtensionDef>(n);
        x->target = Text();
        if (version > 4)
            Texts(x->templateParams);
        List(x->methods, sFunction);
        break;
    }
    case nkBlockNode: List(As<BlockNode>(n)->statements, sStmt); break;
    case nkVarDefNode: {
        auto* v = As<VarDefNode>(n);
        v->declaredType = new bpType();
        Type(*v->declaredType);
        // The empty type is "var", which the tree builder holds as no type.
        if (v->declaredType->kind == bpNil && v->declaredType->templateArgs.empty() && !v->declaredType->name) {
            delete v->declaredType;
            v->declaredType = nullptr;
        }
        v->name = Name();
        v->initializer = Node(sExpr, true);
        v->referenceMode = Ranged(0, 2, "reference mode");
        break;
    }
    case nkAssignNode: {
        auto* a = As<AssignNode>(n);
        // Neither side may be missing.
        a->value = Node(sExpr, false);
        a->target = Node(sExpr, false);
        break;
    }
    case nkLocalNode:
    case nkContinueNode:
    case nkNullNode: break;
    case nkBranchNode: {
        auto* b = As<BranchNode>(n);
        b->condition = Node(sExpr, false);
        b->thenBranch = Node(sStmt, false);
        // Null when there is no else.
        b->elseBranch = Node(sStmt, true);
        break;
    }
    case nkWhileNode: {
        auto* w = As<WhileNode>(n);
        w->condition = Node(sExpr, false);
        w->body = As<BlockNode>(Node(sBlock, false));
        w->testAfterBody = Flag();
        break;
    }
    case nkForNode: {
        auto* f = As<ForNode>(n);
        List(f->initial, sStmt);
        // Condition and step may be missing, but the body may not.
        f->condition = Node(sExpr, true);
        f->step = Node(sStmt, true);
        f->body = As<BlockNode>(Node(sBlock, false));
        break;
    }
    case nkForeachNode: {
        auto* f = As<ForeachNode>(n);
        f->variable = Name();
        f->collection = Node(sExpr, false);
        f->body = As<BlockNode>(Node(sBlock, false));
        break;
    }
    case nkSwitchNode: {
        auto* s = As<SwitchNode>(n);
        s->value = Node(sExpr, false);
        const unsigned char k = Count();
        s->cases.resize(k);
        for (auto& values : s->cases)
            List(values, sExpr);
        List(s->bodies, sBlock);
        // Body i belongs to case i, so three cases with two bodies would leave the last case
        // without one.
        if (s->bodies.size() != s->cases.size())
            Fail("a switch has not one body per case");
        s->defaultBody = As<BlockNode>(Node(sBlock, true));
        break;
    }
    case nkReturnNode: {
        auto* r = As<ReturnNode>(n);
        r->value = Node(sExpr, true);
        if (version >= 4)
            r->isYield = Flag();
        break;
    }
    case nkBreakNode:
        if (version >= 4)
            As<BreakNode>(n)->isYield = Flag();
        break;
    case nkVarNode: {
        auto* v = As<VarNode>(n);
        v->name = Name();
        // One stored flag sets both members, so the loaded node starts with the two equal.
        v->refMode = v->declaredRef = Flag();
        break;
    }
    case nkStringVarNode: As<StringVarNode>(n)->name = Name(); break;
    case nkIndexNode: {
        auto* i = As<IndexNode>(n);
        i->base = Node(sExpr, true);
        i->index = Node(sExpr, true);
        i->memberAccess = Flag();
        Types(i->templateArgs);
        if (version >= 3)
            i->refMode = i->declaredRef = Flag();
        break;
    }
    case nkFunctionCallNode: {
        auto* c = As<FunctionCallNode>(n);
        // The record holds the arguments as analysis left them, the inserted
        // leading one included.
        c->contextInserted = true;
        // Null is allowed for the callee and also for single arguments, unlike in the other
        // expression lists.
        c->callee = Node(sExpr, true);
        List(c->args, sExpr, true);
        break;
    }
    case nkFunctionNode: {
        auto* f = As<FunctionNode>(n);
        // Read as a statement, so both a block and a single expression are accepted as a lambda's
        // body.
        f->body = Node(sStmt, true);
        List(f->params, sParam);
        List(f->captures, sCapture);
        Type(f->returnType);
        break;
    }
    case nkCapture: {
        auto* c = As<bpCapture>(n);
        c->name = Name();
        c->prefixed = Flag();
        c->captureMode = Ranged(0, 2, "capture mode");
        break;
    }
    case nkNewNode: {
        auto* x = As<NewNode>(n);
        Type(x->type);
        List(x->args, sExpr);
        const unsigned char c = Count();
        for (unsigned i = 0; i < c; ++i) {
            // The entry is added with a null value before anything is read into it, so a value
            // never exists outside the list and a failure leaves nothing loose.
            x->inits.emplace_back(0, nullptr);
            x->inits.back().first = Name();
            x->inits.back().second = Node(sExpr, false);
        }
        break;
    }
    case nkNewClassNode: {
        auto* x = As<NewClassNode>(n);
        x->anonymousClass = As<ClassDef>(Node(sClass, true));
        if (version >= 4)
            List(x->args, sExpr);
        break;
    }
    case nkIsNode:
    case nkAsNode: {
        auto* v = As<VarDefNode>(n);
        v->declaredType = new bpType();
        v->name = Name();
        Type(*v->declaredType);
        v->initializer = Node(sExpr, true);
        break;
    }
    case nkDefaultNode: Type(As<DefaultNode>(n)->type); break;
    case nkTernaryNode: {
        auto* t = As<TernaryNode>(n);
        t->condition = Node(sExpr, true);
        t->thenValue = Node(sExpr, true);
        t->elseValue = Node(sExpr, true);
        break;
    }
    case nkOptNode: {
        auto* o = As<OptNode>(n);
        o->value = Node(sExpr, true);
        o->fallback = Node(sExpr, true);
        break;
    }
    case nkRangeNode: {
        auto* r = As<RangeNode>(n);
        r->form = Ranged(0, 2, "range kind");
        r->start = Node(sExpr, true);
        r->end = Node(sExpr, true);
        break;
    }
    case nkArrayConstructor: List(As<ArrayConstructor>(n)->elements, sExpr); break;
    case nkMapConstructor: {
        auto* m = As<MapConstructor>(n);
        List(m->keys, sExpr);
        List(m->values, sExpr);
        // Key i belongs to value i, and each list has its own count, so the two are compared once
        // both are read.
        if (m->keys.size() != m->values.size())
            Fail("a map constructor has not one value per key");
        break;
    }
    case nkStringNode: {
        auto* s = As<StringNode>(n);
        // Version 0 data has no such flag, and the node keeps its default.
        if (version > 0)
            s->wide = Flag();
        s->text = Text();
        List(s->parts, sExpr);
        Texts(s->formats);
        break;
    }
    case nkBoolNode: As<BoolNode>(n)->value = Flag(); break;
    case nkIntNode: {
        auto* i = As<IntNode>(n);
        i->value = Int();
        i->asFloat = Flag();
        break;
    }
    case nkInt64Node: Raw(&As<Int64Node>(n)->value, 8); break;
    // Passes through a signed integer on both sides; the conversion back to unsigned restores the
    // same 32 bits.
    case nkCharNode: As<CharNode>(n)->value = static_cast<uint32_t>(Int()); break;
    case nkFloatNode: Raw(&As<FloatNode>(n)->value, 4); break;
    case nkDoubleNode: Raw(&As<DoubleNode>(n)->value, 8); break;
    // Each kind that makeNode builds has a case above, so this catches a kind added there but not
    // here.
    default: Fail(zbFormat("kind %d has no record", n->kind));
    }
}

}  // namespace

// Appends the record of node to out; a null node is a valid record of one byte. On failure the
// bytes written so far stay in out, so the caller has to drop them or cut the string back to its
// old length.
bool ZbWriteNode(std::string& out, INode* node, std::string& error) {
    try {
        Writer w(out);
        w.Node(node);
        return true;
    } catch (const CodeError& e) {
        error = e.what();
        return false;
    }
}

// Reads one record from pos, leaves pos just behind it and hands the node to the caller, so
// records in a row are read by calling again. A null record gives true with a null node, so the
// result and not the pointer tells success. On failure the node is null and pos stands where
// reading stopped.
bool ZbReadNode(const std::string& in, int& pos, int end, INode*& node, std::string& error) {
    node = nullptr;
    // An end past the string is pulled back to its size, as every bounds check in the reader
    // relies on it.
    if (end > static_cast<int>(in.size()))
        end = static_cast<int>(in.size());
    try {
        Reader r(in, pos, end);
        // Assigned only when the whole record was read; a throw leaves the null set at the top.
        node = r.Any();
        return true;
    } catch (const CodeError& e) {
        error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        // A tree can take far more memory than its bytes, so running out is reported like any
        // other failed read.
        error = "out of memory";
        return false;
    }
}
