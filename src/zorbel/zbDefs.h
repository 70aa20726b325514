#pragma once
// Definitions that are members of classes: functions and their parameters,
// class variables, properties, interface members and overload sets.

#include <string>
#include <utility>
#include <vector>

#include "zorbel/zbNodes.h"

class ClassDef;
class GeneratorFactory;
struct StateMachine;
struct MIR_item;
struct MIR_line;

// Function kinds. Natively implemented functions are -1 when static (no
// receiver) and -2 when they take a receiver.
enum eFunctionKind : int {
    fkNativeMethod = -2,  // natively implemented method taking a receiver
    fkOrdinary = -1,      // function or method
    fkConstructor = 0,
    fkDestructor = 1,
    fkStaticInit = 2,
    fkStaticCleanUp = 3,
    fkStructClone = 4,  // the generated "Clone" of a struct
};

// Virtual modes.
enum eVirtualMode : uint8_t { vmNone = 0, vmVirtual = 1, vmOverride = 2, vmAbstract = 3 };

// No slot in a table.
constexpr int kNoSlot = -1;

class bpParam : public INode {
public:
    short name;  // first: it fits behind the base's members
    bpType type;
    bpParam(short n, const bpType& t, TokenRange r = TokenRange()) : INode(nkParam, r), name(n), type(t) {}
    void Register(VariablesStack* stack, int index) { stack->ArgVar(this, &type, index, name); }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int) override { return type.GetName(false) + " " + TypeName(name); }
};

// One entry of a constructor's initialiser list.
struct Initialiser {
    short name;                // the base class, "this" or a variable
    std::vector<INode*> args;  // owned
};

class FunctionDef : public INode {
public:
    // The narrow members first, packed behind the base's: thousands of
    // functions are made when the runtime starts.
    short name = 0;
    uint8_t virtualMode = vmVirtual;  // the tree builder sets what the source says
    bool isStatic = false;
    // A native constructor that wants its object allocated before it runs.
    bool allocateFirst = false;
    bool analysed = false;
    bool isCoroutine = false;  // a yield or suspending call was met in the body
    // A native static that suspends its caller, as the suspending globals do:
    // its first parameter is the calling coroutine, which calls pass in front
    // of the arguments the script wrote. Not overloaded.
    bool suspends = false;
    int slot = kNoSlot;
    int functionKind = fkOrdinary;
    bool ownsStateMachine = false;
    // Whether its analysis ran nothing else (no other function or class
    // analysed, no class made): the editor's service analyses such a body
    // again alone.
    bool analysedAlone = false;
    uint32_t codeSize = 0;
    // Where its analysis put its messages in the stack's list.
    int messageFrom = -1;
    int messageTo = -1;
    std::vector<bpParam*> params;  // owned; the receiver "this" first for methods
    std::vector<Initialiser> initialisers;
    std::vector<short> templateParams;
    void* nativeEntry = nullptr;
    BlockNode* body = nullptr;       // owned
    BlockNode* savedBody = nullptr;  // owned
    bpType returnType;
    bpType functionType;
    ClassDef* owner = nullptr;
    ClassDef* wrapperClass = nullptr;
    void* generatedCode = nullptr;  // set by the generator: non-null once generation started
    // What the machine-code generator writes.
    MIR_item* mirItem = nullptr;          // the body function
    MIR_item* mirWrapper = nullptr;       // a class constructor's construct wrapper
    MIR_item* mirProto = nullptr;         // prototype of the body
    MIR_item* mirWrapperProto = nullptr;  // prototype of the wrapper
    std::string genName;                  // its name in generated code, made on first use
    void* entry = nullptr;                // machine code of the body
    void* wrapperEntry = nullptr;         // machine code of the wrapper
    void* codeStart = nullptr;
    const MIR_line* lineTable = nullptr;  // (offset, line) pairs of the body, owned by the kit
    size_t lineCount = 0;
    INode* thisLocal = nullptr;            // owned: a constructor's "this" declaration
    StateMachine* stateMachine = nullptr;  // owned by the coroutine; its machine method points at it too
    // A member of a template instance whose body does not compile for the
    // instance's arguments (a sort of elements that have no order): the
    // errors wait for a caller, and the generated body only fails.
    std::vector<TError> deferredErrors;
    // The analysis count when its analysis began and when it ended.
    long analysisFirst = 0;
    long analysisLast = 0;

    FunctionDef() : INode(nkFunctionDef) {}
    explicit FunctionDef(TokenRange r) : INode(nkFunctionDef, r) {}
    FunctionDef(ClassDef* ownerClass, int fkind);
    // A method with a return type and optionally one parameter type.
    FunctionDef(short n, const bpType& ret);
    FunctionDef(short n, const bpType& ret, const bpType& p1);
    // A natively implemented static function with up to seven parameter types.
    template <class... P>
    FunctionDef(short n, void* entry, const bpType& ret, const P&... ps) : INode(nkFunctionDef) {
        static_assert(sizeof...(P) <= 7, "at most seven parameters");
        name = n;
        nativeEntry = entry;
        virtualMode = vmNone;
        returnType = ret;
        functionType.kind = bpFuncPtr;
        (functionType.templateArgs.push_back(ps), ...);
        functionType.templateArgs.push_back(ret);
    }
    ~FunctionDef() override;

    void PhaseOne(VariablesStack* stack);
    bool SemanticAnalysis(VariablesStack* stack) override;
    void GenerateCodePhase1(GeneratorFactory* factory);
    bool SetReturnType(const bpType& t, VariablesStack* stack, INode* node);
    std::string GetFuncArgs() const;
    void AppendFuncArgs(std::string& out) const;  // the same, onto out
    bpType* GetType() override { return &functionType; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;

    bool IsVirtual() const { return virtualMode == vmVirtual || virtualMode == vmAbstract; }
    bool HasReceiverNamedThis() const { return !params.empty() && params[0]->name == pnThis; }
    void InsertThis(const bpType& t);

private:
    void RewriteCoroutine(VariablesStack* stack);
};

class VariableDef : public INode {
public:
    // The narrow members first, packed behind the base's.
    short name = 0;
    bool isStatic = false;
    bool isCtorParam = false;
    bool generated = false;
    bool isOutlet = false;
    int referenceMode = 0;  // 0 strong, 1 unowned, 2 weak
    int offset = -1;        // in the object, struct value or static block; -1 unset
    ClassDef* owner = nullptr;
    bpType* type = nullptr;         // owned; null while inferred from the initialiser
    INode* initialiser = nullptr;   // owned
    void* staticAddress = nullptr;  // of a static variable once laid out

    explicit VariableDef(short n = 0, bpType* t = nullptr, TokenRange r = TokenRange())
        : INode(nkVariableDef, r), name(n), type(t) {}
    ~VariableDef() override;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

class FieldDef : public INode {
public:
    // The narrow members first, packed behind the base's.
    short name = 0;
    bool isInstance = false;
    bool isVirtual = false, isOverride = false, isStatic = false, isAuto = false, isReadOnly = false;
    bool hasBoundArg = false;
    int slot = kNoSlot;  // the getter's; the setter's is the next
    // A native accessor shared by many properties receives this integer (a
    // schema field id) as its last argument.
    int32_t boundArg = 0;
    ClassDef* owner = nullptr;
    bpType type;
    FunctionDef* getter = nullptr;  // owned
    FunctionDef* setter = nullptr;  // owned
    INode* defaultValue = nullptr;  // owned
    void* nativeGetter = nullptr;
    void* nativeSetter = nullptr;

    explicit FieldDef(short n = 0, const bpType& t = bpType(), TokenRange r = TokenRange())
        : INode(nkFieldDef, r), name(n), type(t) {}
    // Makes the getter (or the setter) the state's current result, as the
    // function operand of a call; the object register serves table lookups.
    void LoadPtr2(GenInfo& g, int objectRegister, bool setter);
    ~FieldDef() override;
    void PhaseOne(VariablesStack* stack);
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// A method declared by an interface.
class IFunctionDef : public INode {
public:
    short name = 0;
    std::vector<bpParam*> params;  // owned; the receiver first when read from source
    bpType returnType;
    bpType ownType;
    int slot = kNoSlot;

    explicit IFunctionDef(short n = 0, TokenRange r = TokenRange()) : INode(nkIFunctionDef, r), name(n) {}
    // Declared by the runtime library: return type, then up to seven parameter types.
    template <class... P>
    IFunctionDef(short n, const bpType& ret, const P&... ps) : INode(nkIFunctionDef), name(n), returnType(ret) {
        static_assert(sizeof...(P) <= 7, "at most seven parameters");
        (ownType.templateArgs.push_back(ps), ...);
    }
    ~IFunctionDef() override;
    void PhaseOne(VariablesStack* stack);
    std::string GetFuncArgs() const;
    bpType* GetType() override { return &ownType; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// A property declared by an interface.
class IFieldDef : public INode {
public:
    short name = 0;
    bpType type;
    bool isReadOnly = false;
    int slot = kNoSlot;

    explicit IFieldDef(short n = 0, const bpType& t = bpType(), bool readOnly = false, TokenRange r = TokenRange())
        : INode(nkIFieldDef, r), name(n), type(t), isReadOnly(readOnly) {}
    bool PhaseOne(VariablesStack* stack) { return type.ResolveNames(stack, this); }
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    std::string ToCode(int indent) override;
};

// Same-named functions. Only a class's constructor set owns its functions;
// the sets of a member index list functions that their classes own.
class OverloadNode : public INode {
public:
    bool Gen2(GenInfo& g, bpType* want, MIR_insn* trueLabel, MIR_insn* falseLabel, int dest) override;
    bool ownsFunctions;                   // first: it fits behind the base's members
    std::vector<FunctionDef*> overloads;  // search order
    FunctionDef* chosen = nullptr;
    bpType type;

    explicit OverloadNode(bool owns = false) : INode(nkOverloadNode), ownsFunctions(owns) {}
    explicit OverloadNode(FunctionDef* f, bool owns = false) : INode(nkOverloadNode), ownsFunctions(owns) {
        overloads.push_back(f);
    }
    ~OverloadNode() override;

    // Puts f first unless it is already in the set.
    void Add(FunctionDef* f);
    FunctionDef* FindIntf(const bpType* t) const;
    // The first function whose parameters match the argument nodes' types.
    FunctionDef* Find(const std::vector<INode*>* args) const;
    // The same for a constructor set: the receiver is not among the arguments.
    FunctionDef* FindWithoutClass(const std::vector<INode*>* args) const;
    // The first function whose signature equals the type.
    FunctionDef* Find(const bpType* type) const;
    // For a call through an object or class name: the receiver fits any object,
    // derived classes fit their bases; template functions as a last resort.
    FunctionDef* FindClassInsensitive(const std::vector<INode*>* args) const;
    bool SemanticAnalysis(VariablesStack* stack) override;
    bpType* GetType() override { return &type; }
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;
};

// The type texts of the nodes' (or functions') types joined by ", ".
std::string TypesOf(const std::vector<INode*>& nodes);
std::string TypesOf(const std::vector<FunctionDef*>& functions);

// Counts every analysis of a function or class that does its work.
long& ZbAnalysisRuns();
