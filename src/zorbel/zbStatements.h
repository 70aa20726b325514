#pragma once
// Calls, object creation, string literals, the control-flow statements,
// switch and the collection literals, type tests and boxing: the nodes whose
// analysis needs the class definitions.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zorbel/zbDefs.h"

// A string literal with interpolated parts; parts that are not strings are
// rewritten into calls of their "ToString".
class StringNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bool analysed = false;
    bool wide = false;
    std::string text;
    std::vector<bool> converted;
    std::vector<INode*> parts;         // owned
    std::vector<std::string> formats;  // one per part

    explicit StringNode(std::string t = {}, TokenRange r = TokenRange()) : INode(nkStringNode, r), text(std::move(t)) {}
    ~StringNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return wide ? &type_wstring : &type_string; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// Whether a "ToString" format text is one printf conversion that fits a value
// of the kind (and nothing else but flags, width and precision).
bool IsValidToStringFormat(const std::string& format, BlockParamType kind);

class FunctionCallNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    void Gen2Inactive(GenInfo& g) override;
    INode* callee;             // owned
    std::vector<INode*> args;  // owned; entries may be null
    INode* object = nullptr;   // owned: the variable an implicit member access replaced
    bpType calleeType;
    NewNode* construction = nullptr;  // owned; shares the argument nodes
    bool contextInserted = false;
    bool analysedOk = false;         // analysed without a message: not again
    bool failedWithMessage = false;  // its error is reported: not again

    FunctionCallNode(INode* c, std::vector<INode*> a, const TokenRange& r = TokenRange())
        : INode(nkFunctionCallNode, r), callee(c), args(std::move(a)) {
        executable = true;
    }
    ~FunctionCallNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
    // Whether the call suspends the calling coroutine: a suspending global or a
    // suspending native static, once the callee is analysed.
    bool Suspends() const;

private:
    // The Func hint for a literal argument at parameter position p of a template method.
    bool LiteralHint(FunctionDef* m, size_t p, INode* arg, size_t i, size_t r, bpType* out);
    // A number keyword called like a function: the conversion of one value.
    bool AnalyseConversion(const bpType& to, VariablesStack* stack);
};

// One entry of a function literal's capture list.
class bpCapture : public INode {
public:
    bpType type;
    short name;
    INode* source = nullptr;  // the local's declaration, or a parameter's foreach loop
    bool prefixed = false;
    int argumentIndex = -1;
    int paramIndex = -1;
    int captureMode = 0;  // 0 strong, 1 unowned, 2 weak
    explicit bpCapture(short n, TokenRange r = TokenRange()) : INode(nkCapture, r), name(n) {}
    bool ResolveNames(VariablesStack* stack, INode* literal, int index);
    void Register(VariablesStack* stack);
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int) override { return TypeName(name); }
};

// A function literal: a plain function where a function pointer is expected,
// a closure (a generated scope class with a "Call" method) everywhere else.
class FunctionNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bool plainFunction = false;
    FunctionNode* generatedFunction = nullptr;  // owned by the scope class's "Call"
    NewNode* construction = nullptr;            // owned
    ClassDef* scopeClass = nullptr;             // registered in localClasses
    bool methodWrapper = false;
    bool returnTypeKnown = false;
    bpType returnType;
    bpType type;
    INode* body = nullptr;             // owned
    std::vector<bpParam*> params;      // owned
    std::vector<bpCapture*> captures;  // owned
    // What the machine-code generator writes.
    MIR_item* mirItem = nullptr;
    void* entry = nullptr;
    void* codeStart = nullptr;
    uint32_t codeSize = 0;
    const MIR_line* lineTable = nullptr;
    size_t lineCount = 0;

    explicit FunctionNode(TokenRange r = TokenRange()) : INode(nkFunctionNode, r) {}
    ~FunctionNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
    void SetReturnType(bpType* t, VariablesStack* stack, INode* where);
    // Takes back a closure's lowering: the body returns to the literal and the
    // scope class is unregistered everywhere and deleted.
    void UndoLowering(VariablesStack* stack);

private:
    bool AnalysePlain(VariablesStack* stack);
};

// new of an anonymous class written inline.
class NewClassNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bpType type;
    ClassDef* anonymousClass;  // owned until the analysis registers it
    std::vector<INode*> args;  // owned
    NewClassNode(ClassDef* c, std::vector<INode*> a, TokenRange r = TokenRange())
        : INode(nkNewClassNode, r), anonymousClass(c), args(std::move(a)) {}
    ~NewClassNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class BreakNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* target = nullptr;  // not owned
    bool isYield = false;
    explicit BreakNode(TokenRange r = TokenRange()) : INode(nkBreakNode, r) { executable = true; }
    bool SemanticAnalysis(VariablesStack* stack) override;
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override;
    std::string ToCode(int) override { return "break"; }
};

class ContinueNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* target = nullptr;  // not owned
    explicit ContinueNode(TokenRange r = TokenRange()) : INode(nkContinueNode, r) { executable = true; }
    bool SemanticAnalysis(VariablesStack* stack) override;
    INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) override { return new ContinueNode(range); }
    std::string ToCode(int) override { return "continue"; }
};

// What a loop or a switch keeps while the enclosing function is generated:
// the targets of a break and a continue in it, and the scope and temporaries
// levels a jump to them leaves behind.
struct JumpTargets {
    MIR_insn* breakLabel = nullptr;
    MIR_insn* continueLabel = nullptr;
    int exitScope = 0;
    int exitTmp = 0;
};

class WhileNode : public INode, public JumpTargets {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* condition;            // owned
    BlockNode* body;             // owned
    bool testAfterBody = false;  // do-while
    WhileNode(INode* c, BlockNode* b, bool doWhile = false, TokenRange r = TokenRange())
        : INode(nkWhileNode, r), condition(c), body(b), testAfterBody(doWhile) {
        executable = true;
    }
    ~WhileNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class BranchNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* condition;   // owned
    INode* thenBranch;  // owned
    INode* elseBranch;  // owned, may be null; an else-if is a BranchNode here
    BranchNode(INode* c, INode* t, INode* e, TokenRange r = TokenRange())
        : INode(nkBranchNode, r), condition(c), thenBranch(t), elseBranch(e) {
        executable = true;
    }
    ~BranchNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bool HasReturn() override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class ForeachNode : public INode, public JumpTargets {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    int loopRegister = -1;
    bpType elementType;
    short variable;
    INode* collection;  // owned
    INode* lengthMember = nullptr;
    INode* indexMember = nullptr;
    INode* enumeratorGetter = nullptr;
    INode* moveNextMember = nullptr;
    INode* currentMember = nullptr;
    BlockNode* body;  // owned
    ForeachNode(short var, INode* c, BlockNode* b, TokenRange r = TokenRange())
        : INode(nkForeachNode, r), variable(var), collection(c), body(b) {
        executable = true;
    }
    ~ForeachNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;

private:
    void Declare(VariablesStack* stack, bpType* type);
    bpType declaredType;
};

class ForNode : public INode, public JumpTargets {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    std::vector<INode*> initial;  // owned
    INode* condition;             // owned, may be null
    INode* step;                  // owned, may be null
    BlockNode* body;              // owned
    ForNode(std::vector<INode*> init, INode* c, INode* s, BlockNode* b, const TokenRange& r = TokenRange())
        : INode(nkForNode, r), initial(std::move(init)), condition(c), step(s), body(b) {
        executable = true;
    }
    ~ForNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class SwitchNode : public INode, public JumpTargets {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    INode* value;                            // owned
    std::vector<std::vector<INode*>> cases;  // owned values per case
    std::vector<BlockNode*> bodies;          // owned, parallel to cases
    BlockNode* defaultBody = nullptr;        // owned
    bpType* switchType = nullptr;            // the value's
    explicit SwitchNode(INode* v, TokenRange r = TokenRange()) : INode(nkSwitchNode, r), value(v) { executable = true; }
    ~SwitchNode() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// 1 when the script string holds exactly the text's bytes.
struct zb_string;
int compareStr(const zb_string& value, const char* text);

class MapConstructor : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    std::vector<INode*> keys;    // owned
    std::vector<INode*> values;  // owned, parallel
    bpType keyType, valueType, mapType;
    explicit MapConstructor(TokenRange r = TokenRange()) : INode(nkMapConstructor, r) {}
    ~MapConstructor() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &mapType; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class ArrayConstructor : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    std::vector<INode*> elements;  // owned
    bpType elementType, arrayType;
    explicit ArrayConstructor(TokenRange r = TokenRange()) : INode(nkArrayConstructor, r) {}
    ~ArrayConstructor() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &arrayType; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// ---------------------------------------------------------------------------
// Boxing

// How a boxed value of one type is copied and released; one per type, kept.
struct BoxSystem {
    void (*release)(void*) = nullptr;
    void (*assign)(void* to, const void* from) = nullptr;
    void (*clone)(void* to, const void* from) = nullptr;
    uint8_t counted = 0;
    int32_t size = 8;
};

// A boxed value: the script object header, its system, then the value.
struct BoxClass {
    void* vfptr;
    int64_t count;
    BoxSystem* system;
    // the value follows
    uint8_t* Value() { return reinterpret_cast<uint8_t*>(this + 1); }
};

extern void* BoxClassVfptr;
bool IsBoxable(BlockParamType kind);
BoxSystem* GetBoxSystem(bpType* type);
// A script struct's clean-up, assign and clone functions exist once its code
// is made, after the analysis that made its box systems: they are entered
// then.
void RefreshBoxSystems(const ClassDef* c);
// A new box holding a copy of the value (counted values: the pointer, whose
// reference the box takes over).
BoxClass* MakeBox(BoxSystem* system, const void* value);
void FreeBox(BoxClass* box);
bool UnboxCastCheck(BoxClass* box, BoxSystem* system);
// Copies the boxed value out; false (and logged) when the check fails.
bool UnboxCast(void* destination, BoxClass* box, BoxSystem* system);

// ---------------------------------------------------------------------------
// Type tests

class IsNode : public VarDefNode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    void Gen2Inactive(GenInfo& g) override;
    bool unbox = false;
    BoxSystem* boxSystem = nullptr;
    bool prepared = false;  // the bound variable was made before the statement
    IsNode(INode* expression, bpType* tested, short bindName = 0, TokenRange r = TokenRange())
        : VarDefNode(bindName, tested, expression, r, nkIsNode) {}
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type_bool; }
    // True when the outcome is known before running.
    bool IsConst(bool& outcome);
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
};

class AsNode : public VarDefNode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bool box = false;
    bool unbox = false;
    BoxSystem* boxSystem = nullptr;
    AsNode(INode* expression, bpType* target, short bindName = 0, TokenRange r = TokenRange())
        : VarDefNode(bindName, target, expression, r, nkAsNode) {}
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return declaredType; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
};

// Makes an object node deliver a reference (so a call or store can write
// through it) and analyses it again; false for nodes that cannot.
bool MakeWritable(INode* object, VariablesStack* stack);

// The class test walk: c is k, derives from it or implements it.
bool ClassIsOrDerives(const ClassDef* c, const ClassDef* k);

// ---------------------------------------------------------------------------
// Coroutines

// The rewriting of one coroutine into numbered state blocks.
struct StateMachine {
    bool loop = false;
    std::vector<VarDefNode*> lifted;  // owned: declarations whose variables became fields
    int current = -1;
    std::vector<BlockNode*> states;  // handed to the dispatch switch
    std::vector<bpParam*> params;    // not owned
    ClassDef* machine = nullptr;
    ClassDef* enumerable = nullptr;
};
void DeleteStateMachine(StateMachine* m);
