#pragma once
// The compiler's record of a class, struct, interface or built-in type: its
// declaration passes, member index and object layout.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/sanitizer.h"
#include "zorbel/zbDefs.h"

struct CompleteObjectLocator;
struct TypeDescriptor;
struct HierarchyDescriptor;
class FunctionNode;
namespace antlr4 {
class CommonToken;
}
class GeneratorFactory;
struct MIR_item;

// The longest chain of classes the declaration passes follow: down base
// classes, and from a class into the classes its declaration names (by-value
// members, parameter types) while those still need their own pass. A longer
// chain fails with "nesting too deep". Far beyond written scripts; each step
// is a few recursive frames (about half a KiB, a dozen times that under the
// address sanitizer), which fit in 1 MiB of stack.
constexpr int kZbMaxClassChain = kBrnAddressSanitizer ? 100 : 1000;

// Gives a native prototype object whose first word is its table pointer. The
// object is not owned by the caller and is never freed by it.
using NativeFactory = void* (*)();

class ClassDef : public INode {
public:
    short name = 0;
    bool isSealed = false;
    bool isAnalysed = false;
    bool phaseOneDone = false;
    bool phaseTwoDone = false;
    bool codeStarted = false;
    bool tablesFilled = false;
    bool isBuiltIn = true;
    bool isInterface = false;
    bool hasDestructorSlots = false;
    bool staticsInitialised = false;
    HierarchyDescriptor* hierarchy = nullptr;
    std::vector<CompleteObjectLocator*> locators;
    TypeDescriptor* typeDescriptor = nullptr;
    NativeFactory nativeFactory = nullptr;
    ClassDef* templateOrigin = nullptr;
    std::vector<bpType> templateArgs;
    ClassDef* base = nullptr;
    int slotCount = 0;
    int instanceSize = 0;
    int staticSize = 0;
    uint8_t* staticData = nullptr;  // owned, zero-filled
    std::vector<FunctionDef*> vtableFunctions;
    std::vector<void**> vtables;  // owned blocks, each stored one word past its start
    std::vector<uint32_t> interfaceOffsets;
    std::vector<std::vector<FunctionDef*>> interfaceTables;
    std::vector<ClassDef*> interfaces;
    std::vector<IFunctionDef*> interfaceMethods;  // owned
    std::vector<IFieldDef*> interfaceProperties;  // owned
    std::vector<FieldDef*> properties;            // owned
    std::vector<VariableDef*> fields;             // owned
    std::vector<FunctionDef*> methods;            // owned
    std::vector<FunctionDef*> extensionMethods;
    OverloadNode* constructors = nullptr;      // owned
    FunctionDef* destructor = nullptr;         // owned
    FunctionDef* staticInitialiser = nullptr;  // owned
    FunctionDef* staticFinaliser = nullptr;    // owned
    std::vector<bpType> supers;
    std::vector<short> templateParams;
    std::vector<FunctionNode*> closures;
    HashMap<short, INode*> members{128};
    std::vector<OverloadNode*> indexOverloads;  // owned
    std::vector<void*> ownedBlocks;             // freed with std::free
    bool isStruct = false;
    bool isPointer = false;
    bool isArray = false;
    bool isStateMachine = false;  // generated for a coroutine: never rewritten again
    zbDeallocator structCleanup = nullptr;
    void (*structAssign)(void* to, const void* from) = nullptr;
    void (*structClone)(void* to, const void* from) = nullptr;
    int structSize = 0;
    bpType elementType;
    int elementSize = 0;
    int tableId = -2;
    MIR_item* staticBlock = nullptr;  // the generated static block ("<name>::__s")
    bool phaseTwoCodeDone = false;    // tables built and functions entered after compiling

    // Builds or completes the tables from the compiled entries.
    void GenerateVtable();
    // Allocates the (still empty) tables of a compiled class once, so that
    // code generated before the class's own can name them.
    void AllocateTables();
    // After the batch is compiled: tables, then the table of compiled functions.
    void GenerateCodePhase2(GeneratorFactory* factory);
    // Editor-side entry points (the runtime library): compiles the class and
    // what it needs in one batch (nothing for an unbound template or a class
    // already generated); constructs an object with the constructor taking no
    // parameter or one reference of the class named `type` (null when there
    // is none or it fails); calls the member function `name` under the trap
    // when it is one (nothing otherwise).
    bool EGenCode(const std::vector<std::unique_ptr<antlr4::CommonToken>>* tokens);
    void* EConstruct();
    void* EConstruct(const std::string& type, void* arg);
    void ECall(const std::string& name, void* a, void* b);
    void ECall(const std::string& name, void* a, int n);
    // Emits the making of a new value of the class: into `dest` (-1: a new
    // register), or as the base or delegated call of a constructor.
    void Construct2(GenInfo& g, const std::vector<INode*>& args, std::vector<std::pair<short, INode*>>& named, int dest,
                    bool baseCall, bpType* wanted);

    ClassDef() : INode(nkClassDef) {}
    explicit ClassDef(const TokenRange& r) : INode(nkClassDef, r), isBuiltIn(r.firstToken == -1) {}
    ClassDef(NativeFactory factory, const std::string& nameText);
    ~ClassDef() override;

    void PhaseOne(VariablesStack* stack);
    void PhaseTwo(VariablesStack* stack);
    // Runs the declaration passes when needed, the base first, and fixes the layout once.
    bool SemanticAnalysis(VariablesStack* stack) override;
    ClassDef* CreateTemplated(const std::vector<bpType>& args);
    bool CanBeAssignedFrom(const ClassDef* other) const;
    bool ContainsInterface(const ClassDef* i) const;
    int GetSize(bool withInterfaces) const;
    std::string GetConstructorArgs(std::vector<INode*>& args) const;

    void MakeIndex(VariablesStack* stack);
    void MakeIndex(VariablesStack* stack, HashMap<short, INode*>& map);
    // Enters a method under its name with the duplicate rules; true when the
    // name was free.
    bool EnterMethod(HashMap<short, INode*>& map, FunctionDef* f, VariablesStack* stack, bool checkClashes);
    void BindNativeSlots(VariablesStack* stack);
    // Puts the base's interfaces first in `interfaces`, then lays the object out.
    void InheritInterfaces();
    void Layout(VariablesStack* stack);
    INode* FindMember(short memberName);
    // FindMember that also instantiates methods of template instances on first use.
    INode* GetMember(short memberName, VariablesStack* stack);
    // Checks a constructor call and rewrites named initialisers into assignments.
    bool ConstructorCheck(VariablesStack* stack, std::vector<INode*>& args,
                          std::vector<std::pair<short, INode*>>& namedInits, INode* node, bool unused = false);

    // Main-table function list: appends this class's part (the base's first).
    void BuildVtable(std::vector<FunctionDef*>& list);
    // The type, hierarchy and base records and one locator per table; once.
    void GenerateCompleteObjectLocator();
    // Byte offset of the target interface's table pointer in objects of this
    // class; 0 for the class itself and for interfaces it does not implement.
    int InterfaceOffset(const ClassDef* target) const;
    // Allocates the table blocks and generates the member functions once.
    void GenerateCodePhase1(GeneratorFactory* factory);
    std::string ToCode(int indent) override;
    void Traverse(INode* parent, const NodeVisitor& visit) override;

    // Classes declared inside a template body are cloned with it.
    INode* CloneTemplate(const TemplateNames& n, const TemplateTypes& t) override;

private:
    void CloneMembersInto(ClassDef* to, const TemplateNames& n, const TemplateTypes& t) const;
    void GenerateConstructors(VariablesStack* stack);
    void GenerateStructMembers(VariablesStack* stack);
    void NumberSlots(VariablesStack* stack);
    void MakeTypeRecords();
    void MakeBuiltinTable();
    void** AllocateTable(size_t entries);
    void AnalyseInterfaces(VariablesStack* stack);
    void CheckAbstracts(VariablesStack* stack);
    void CheckOverride(FunctionDef* f, VariablesStack* stack);
    void BindInterfaces(VariablesStack* stack);
    template <class T>
    T* NewRecord();
};

// The type of a reference to the class (or of its value for a struct), bound.
bpType SelfType(ClassDef* c, bool byRef = false);

// Methods added to an existing class or built-in type.
class ExtensionDef : public INode {
public:
    TokenRange declRange;  // the whole declaration; the node's own range stays empty
    std::string target;
    std::vector<FunctionDef*> methods;  // owned
    std::vector<std::string> templateParams;

    ExtensionDef() : INode(nkExtensionDef) {}
    explicit ExtensionDef(const TokenRange& r) : INode(nkExtensionDef), declRange(r) {}
    ~ExtensionDef() override;

    // Binds the methods into the target class's member index.
    void PhaseOne(VariablesStack* stack);
    bool SemanticAnalysis(VariablesStack* stack) override;
};

// Moves the errors logged since `before` into f's deferred errors (true when
// there were any); reports f's deferred errors at a caller (true when it
// had some).
bool DeferErrors(FunctionDef* f, VariablesStack* stack, size_t before);
bool ReportDeferredErrors(FunctionDef* f, VariablesStack* stack, INode* caller);
