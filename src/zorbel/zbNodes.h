#pragma once
// Expression and statement nodes the declaration passes build themselves
// (generated accessors, struct assignment, constructor initialisers), the
// constant nodes, and the null and default(T) expressions. The nodes carry
// their data, cloning and traversal here; analysis beyond the defaults is
// given to them by the expression and statement analysis.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zorbel/zbNode.h"

class FunctionDef;
class FunctionNode;
struct StateMachine;

// Clones a node that may be null.
INode* CloneNode(INode* node, const TemplateNames& names, const TemplateTypes& types);

// Constant nodes.
class BoolNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bool value;
    explicit BoolNode(bool v, TokenRange r = TokenRange()) : INode(nkBoolNode, r), value(v) {}
    bpType* GetType() override { return &type_bool; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new BoolNode(value, range); }
    std::string ToCode(int) override { return value ? "true" : "false"; }
};

class IntNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    int32_t value;
    bool asFloat = false;  // written where a float is expected
    explicit IntNode(int32_t v, TokenRange r = TokenRange()) : INode(nkIntNode, r), value(v) {}
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return asFloat ? &type_float : &type_int; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new IntNode(value, range); }
    std::string ToCode(int) override { return zbFormat("%d", value); }
};

class Int64Node : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    int64_t value;
    explicit Int64Node(int64_t v, TokenRange r = TokenRange()) : INode(nkInt64Node, r), value(v) {}
    bpType* GetType() override { return &type_long; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new Int64Node(value, range); }
    std::string ToCode(int) override { return zbFormat("%lld", static_cast<long long>(value)); }
};

class CharNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    uint32_t value;
    explicit CharNode(uint32_t v, TokenRange r = TokenRange()) : INode(nkCharNode, r), value(v) {}
    bpType* GetType() override { return &type_char; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new CharNode(value, range); }
    std::string ToCode(int) override;
};

class FloatNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    float value;
    explicit FloatNode(float v, TokenRange r = TokenRange()) : INode(nkFloatNode, r), value(v) {}
    bpType* GetType() override { return &type_float; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new FloatNode(value, range); }
    std::string ToCode(int) override { return zbFormat("%g", static_cast<double>(value)); }
};

class DoubleNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    double value;
    explicit DoubleNode(double v, TokenRange r = TokenRange()) : INode(nkDoubleNode, r), value(v) {}
    bpType* GetType() override { return &type_double; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new DoubleNode(value, range); }
    std::string ToCode(int) override { return zbFormat("%g", value); }
};

// The name of an accessed member.
class StringVarNode : public INode {
public:
    short name;
    explicit StringVarNode(short n, TokenRange r = TokenRange()) : INode(nkStringVarNode, r), name(n) {}
    bpType* GetType() override { return &type_string; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new StringVarNode(name, range); }
    std::string ToCode(int) override { return TypeName(name); }
};

class VarNode;
class ForeachNode;

// A local variable declaration: with a written type, or typed from its initializer.
class VarDefNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bpType* declaredType;  // owned; null or kind 0 means "var"
    short name;
    INode* initializer;  // owned, may be null
    int slot = -1;
    int referenceMode = 0;       // 0 strong, 1 unowned, 2 weak
    std::vector<VarNode*> uses;  // not owned

    VarDefNode(short n, bpType* t, INode* init, TokenRange r = TokenRange(), int nodeKind = nkVarDefNode)
        : INode(nodeKind, r), declaredType(t), name(n), initializer(init) {
        executable = true;
    }
    ~VarDefNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return declaredType; }
    // The type of the variable declared, also where this node is a type test or
    // cast binding a name (whose own value is the test's or the cast's).
    bpType* BoundType() { return declaredType; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// A name in an expression: a parameter, local, class, global, keyword, enum,
// or a member of this or of an enclosing class (then rewritten into a member access).
class VarNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    void GenAssign2(GenInfo& g, INode* value) override;
    bool generated = false;
    bool refMode = false;
    bool byRefArgument = false;
    bool deferReplacement = false;
    bool declaredRef = false;
    bool suspends = false;
    short name;
    VarDefNode* local = nullptr;
    bpType type;
    ClassDef* classRef = nullptr;
    EnumDef* enumRef = nullptr;
    INode* foreachNode = nullptr;
    void* globalAddress = nullptr;
    int argumentIndex = 0;
    INode* replacement = nullptr;  // owned

    explicit VarNode(short n, TokenRange r = TokenRange()) : INode(nkVarNode, r), name(n) {}
    ~VarNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bool CheckLValue(VariablesStack* stack, bool quiet) override;
    bpType* GetType() override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int) override { return TypeName(name); }
};

// What the language service reads about a name at a source position: values,
// so nothing dangles once a compilation's tree is gone.
struct VarNodeRecord {
    short name = 0;
    bpType type;
};
HashMap<int, VarNodeRecord>& VarNodes();

// Member access (base.member) or indexing (base[index]).
class IndexNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    void Gen2Inactive(GenInfo& g) override;
    void GenAssign2(GenInfo& g, INode* value) override;
    INode* base;   // owned
    INode* index;  // owned: a StringVarNode (or string literal) for a member access
    bool memberAccess;
    bpType type;
    INode* member = nullptr;
    FunctionDef* indexGetter = nullptr;
    bool refMode = false;
    bool writeMode = false;
    std::vector<bpType> templateArgs;
    bool optionalChaining = false;
    bool declaredRef = false;
    FunctionNode* closure = nullptr;  // owned: a bound method made into a closure

    IndexNode(INode* b, INode* i, TokenRange r = TokenRange())
        : INode(nkIndexNode, r),
          base(b),
          index(i),
          memberAccess(i && (i->kind == nkStringVarNode || i->kind == nkStringNode)) {}
    IndexNode(INode* b, INode* i, bool access, TokenRange r)
        : INode(nkIndexNode, r), base(b), index(i), memberAccess(access) {}
    ~IndexNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bool CheckLValue(VariablesStack* stack, bool quiet) override;
    bpType* GetType() override;
    INode* GetAttachedNode() override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
    // Before a call analyses its arguments: whether overload information is
    // available, and the template method that types function-literal arguments.
    bool WantsOverloadInfo(VariablesStack* stack, const std::vector<INode*>& args, FunctionDef** out);
    std::string GetAddress(std::string& owner);
    short MemberName() const;

private:
    bool AnalyseMember(VariablesStack* stack, bpType* objectType);
    bool AnalyseIndexing(VariablesStack* stack, bpType* objectType);
    bool InstantiateTemplate(VariablesStack* stack, FunctionDef* f, ClassDef* c);
    bool BindClosure(VariablesStack* stack, const bpType& signature, bool wrapper);
};

class AssignNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* value;                     // owned
    INode* target;                    // owned
    int op = 0;                       // 0: plain assignment
    INode* assignOperator = nullptr;  // the target class's "Assign"
    AssignNode(INode* t, INode* v, TokenRange r = TokenRange()) : INode(nkAssignNode, r), value(v), target(t) {
        executable = true;
    }
    ~AssignNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class ReturnNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* value;  // owned, may be null
    bool isYield = false;
    explicit ReturnNode(INode* v, TokenRange r = TokenRange()) : INode(nkReturnNode, r), value(v) { executable = true; }
    ~ReturnNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bool HasReturn() override { return true; }
    bpType* GetType() override { return value ? value->GetType() : &type_nil; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class BlockNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    std::vector<INode*> statements;  // owned
    explicit BlockNode(TokenRange r = TokenRange()) : INode(nkBlockNode, r) { executable = true; }
    ~BlockNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bool HasReturn() override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
    // Takes the block apart into the record's numbered states (a coroutine's
    // body; the blocks of rewritten constructs). Always 0.
    int CreateStateMachine(FunctionDef* function, VariablesStack* stack, StateMachine* record, int continueState,
                           int breakState, bool redirect, int exitState);
};

// Construction of a value or object of a type; kind 3 (any) takes the expected type.
class NewNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bpType type;
    std::vector<INode*> args;                     // owned
    std::vector<std::pair<short, INode*>> inits;  // field initialisers, values owned
    explicit NewNode(const bpType& t, TokenRange r = TokenRange()) : INode(nkNewNode, r), type(t) {}
    ~NewNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// A value that generated code holds in a local slot (the object under construction).
class LocalNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    int slot = -1;
    bpType* type;  // owned
    explicit LocalNode(const bpType& t, TokenRange r = TokenRange()) : INode(nkLocalNode, r), type(new bpType(t)) {}
    ~LocalNode() override { delete type; }
    bool SemanticAnalysis(VariablesStack* stack) override { return type->ResolveNames(stack, this), true; }
    bpType* GetType() override { return type; }
};

// The null literal.
class NullNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    explicit NullNode(TokenRange r = TokenRange()) : INode(nkNullNode, r) {}
    bpType* GetType() override { return &type_nil_struct; }
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new NullNode(range); }
    std::string ToCode(int) override { return "null"; }
};

// default(T): analysis replaces it by the value node of T's default.
class DefaultNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* replacement = nullptr;  // owned
    bpType type;
    explicit DefaultNode(const bpType& t, TokenRange r = TokenRange()) : INode(nkDefaultNode, r), type(t) {}
    ~DefaultNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int) override { return "default(" + type.GetName(false) + ")"; }
};

// start...end, start..<end, start..>end; either bound may be missing.
class RangeNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    enum Form : int32_t { kInclusive = 0, kExclusive = 1, kDownward = 2 };
    int32_t form;
    INode* end;    // owned, may be null
    INode* start;  // owned, may be null
    bpType type;   // a range once analysed
    RangeNode(int32_t f, INode* s, INode* e, TokenRange r = TokenRange())
        : INode(nkRangeNode, r), form(f), end(e), start(s) {}
    ~RangeNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// A range value as compiled code stores it; a missing bound is INT32_MIN.
struct Range {
    int32_t start;
    int32_t end;
    int32_t step;
    int32_t form;
};
void RangeMakeOp(Range& r, int start, int end, int form);

// cond ? then : else
class TernaryNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    void Gen2Inactive(GenInfo& g) override;
    void GenAssign2(GenInfo& g, INode* value) override;
    INode* thenValue;  // owned
    INode* elseValue;  // owned
    INode* condition;  // owned
    TernaryNode(INode* c, INode* t, INode* e, TokenRange r = TokenRange())
        : INode(nkTernaryNode, r), thenValue(t), elseValue(e), condition(c) {}
    ~TernaryNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bool CheckLValue(VariablesStack* stack, bool quiet) override;
    bpType* GetType() override { return thenValue ? thenValue->GetType() : &type_nil; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// value ?? fallback
class OptNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* value;               // owned
    INode* fallback;            // owned
    INode* equality = nullptr;  // the value class's "Eq" member
    OptNode(INode* v, INode* f, TokenRange r = TokenRange()) : INode(nkOptNode, r), value(v), fallback(f) {}
    ~OptNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return value ? value->GetType() : &type_nil; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// One enum value: its name, its value and the constant node that stands for
// it wherever it is used.
struct EnumValue {
    std::string name;
    int value;
    std::unique_ptr<IntNode> node;
    EnumValue(const std::string& n, int v) : name(n), value(v), node(std::make_unique<IntNode>(v)) {}
};

// An enum: its name and values in declaration order.
class EnumDef : public INode {
public:
    short name = 0;
    std::vector<EnumValue> values;
    EnumDef() : INode(nkEnumDef) {}
    explicit EnumDef(const TokenRange& r) : INode(nkEnumDef, r) {}
    explicit EnumDef(short n, TokenRange r = TokenRange()) : INode(nkEnumDef, r), name(n) {}
};
