#pragma once
// Machine-code generation of typed-script classes through the JIT kit: the
// batch that collects the functions of one module, the per-function state
// with its registers, frame slots, scopes and pending releases, and the
// bodies of the generated special members.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mir/mir.h"
#include "zorbel/gen/zbCodeGenerator.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbGen.h"
#include "zorbel/zbStatements.h"

class ZorbelGen2;

// A frame slot and what releases it.
struct GenSlot {
    int offset = 0;
    int size = 0;
    MIR_op_t release{};  // MIR_OP_UNDEF when the slot needs no clean-up
    int level = 0;
    int addrReg = -1;
    bool temporary = false;
    // What a failure calls on the slot's value (see FinishFrame).
    void (*cleanUp)(void*) = nullptr;
    FunctionDef* destructor = nullptr;
};

// A call (or a division) and the counted values and slots live across it.
struct GenSite {
    MIR_insn_t insn = nullptr;
    std::vector<std::pair<int, bool>> regs;  // register, weak
    std::vector<GenSlot> slots;
    bool cold = false;  // a failure routine's call: its stores are on the failure's path
};

// A counted value to release when its level closes.
struct GenRelease {
    MIR_op_t op{};
    int level = 0;
    bool temporary = false;
    bool weak = false;
};

struct GenPoolReg {
    int reg = 0;
    int level = 0;
    bool pinned = false;
    bool free = false;
};

struct GenWriteBack {
    BlockParamType kind = bpNil;
    int varReg = 0;
    int offset = 0;
    int addrReg = 0;
};

// The state of one function under generation.
class GenInfo {
public:
    MIR_context_t ctx = nullptr;
    MIR_op_t result{};
    bool owned = false;
    MIR_item_t func = nullptr;
    int regCount = 0;
    int frameSize = 0;
    bool frameMade = false;
    int fpReg = -1;
    MIR_insn_t frameInsn = nullptr;
    int stackRetReg = -1;
    bool hasThis = false;
    std::vector<int> argRegs;
    ZorbelGen2* batch = nullptr;
    int scopeLevel = 0;
    int tmpLevel = 0;
    std::vector<GenSlot> slots;
    std::vector<GenRelease> releases;
    std::vector<uint8_t> freeUnits;  // one per 8-byte unit of the frame, 1 when free
    bpType returnType;
    std::vector<GenPoolReg> pool;
    std::vector<GenWriteBack> writeBacks;
    int line = -1;                    // source line of the instructions being emitted
    FunctionDef* function = nullptr;  // the definition under generation (null for lambdas)
    // What the frame record needs: every call and division with what is live
    // across it, every return, registers left out of the record (objects
    // under construction), and a depth of emitting calls whose failure
    // releases nothing of this frame (the releases themselves).
    std::vector<GenSite> sites;
    std::vector<MIR_insn_t> rets;
    std::vector<int> untracked;
    int quietCalls = 0;
    int coldCalls = 0;  // emitting the call of a failure routine
    // The registers of in-place releases: of their own, as the value a
    // release drops may sit in any pooled register.
    int decrefRegs[3] = {-1, -1, -1};
    struct ZbSelfLoop* selfLoop = nullptr;  // self tail calls as jumps (ZorbelGenTailCalls.cpp)

    // The first construction in the process sets up the kit.
    GenInfo();
    // Back to a fresh construction's state, every field above, keeping the
    // lists' memory for the next function.
    void Reset();
    GenInfo(const GenInfo&) = delete;
    GenInfo& operator=(const GenInfo&) = delete;

    // Emitting.
    void Append(MIR_insn_t insn);
    void Emit(MIR_insn_code_t code, MIR_op_t a);
    void Emit(MIR_insn_code_t code, MIR_op_t a, MIR_op_t b);
    void Emit(MIR_insn_code_t code, MIR_op_t a, MIR_op_t b, MIR_op_t c);
    MIR_op_t Reg(int r) const { return MIR_new_reg_op(ctx, static_cast<MIR_reg_t>(r)); }
    MIR_op_t Int(int64_t v) const { return MIR_new_int_op(ctx, v); }
    MIR_op_t Mem(MIR_type_t t, int64_t disp, int base) const {
        return MIR_new_mem_op(ctx, t, disp, static_cast<MIR_reg_t>(base), 0, 0);
    }
    // Sets the line of the instructions that follow from a node's first token.
    void SetLine(const INode* node);
    // Before the function is finished: when a failure could abandon values of
    // this frame, the record that lets the trap release them (linked on entry,
    // unlinked at each return, cells written before each site).
    void FinishFrame();

    // Names and prototypes.
    // Made once per function: call sites of a native ask for it again and again.
    static const std::string& GetName(FunctionDef* f);
    static void AppendName(FunctionDef* f, std::string& out);  // the same, onto out, not kept
    static std::string GetName(FunctionNode* f);
    std::string GetName(FieldDef* f);
    static MIR_op_t GetProto(MIR_context_t ctx, MIR_type_t result, int count, const MIR_type_t* types, bool stackRet);
    MIR_op_t GetProto(MIR_type_t result, int count, const MIR_type_t* types, bool stackRet) {
        return GetProto(ctx, result, count, types, stackRet);
    }
    MIR_op_t GetProto(const bpType& functionType);

    // Registers.
    int GetTmpReg(MIR_type_t type, const char* name, bool pinned);
    MIR_op_t AddFuncReg(const char* prefix);
    int NewFuncReg(MIR_type_t type, const char* prefix);  // outside the pool
    MIR_op_t GetNamedFunc(const char* name, void* address);
    MIR_op_t GetFuncNode(FunctionDef* f);
    // The callee operand of a member (method, function-pointer variable,
    // property, interface member); objectRegister holds the receiver or -1.
    MIR_op_t GetFuncNode(INode* definition, int objectRegister);
    MIR_op_t GetFuncNode(FunctionNode* lambda);

    // Values, slots, scopes.
    void MemLoad(BlockParamType kind, int base, int disp, MIR_op_t dest);
    void MemStore(BlockParamType kind, int base, int disp, MIR_op_t value);
    MIR_op_t FunctionRetReg(const bpType& type, int reg, const char* name, bool notOwned, bool blockLevel, bool weak);
    int Alloc(int size, MIR_op_t release, bool temporary);
    void TmpScopeIn() { ++tmpLevel; }
    void TmpScopeOut();
    void ScopeIn() { ++scopeLevel; }
    void ScopeOut();
    void IncRef(MIR_op_t value, bool weak);
    // A strong reference added to any object in a register, boxes included
    // (a table without a locator): in place, or through StructRef where the
    // object is not a plain one or its count is full.
    void IncRefAny(MIR_op_t value);
    MIR_op_t GetDeallocator(const bpType& type, bool force, bool weak);
    void Copy(MIR_op_t target, MIR_op_t source, const bpType& type);
    // A string's copy into raw storage, the common case in place.
    void ShareString(MIR_op_t target, MIR_op_t source);
    // The value in a register (a new one unless it is one).
    int RegOf(MIR_op_t v, const char* name);
    MIR_op_t StaticAddress(VariableDef* v);
    void Construct2(const bpType* type, int dest);
    void RefCall(BlockParamType kind, int varReg, int offset, int addrReg);
    // Run-time checks and the interface conversion of the current result.
    void NullCheck(MIR_op_t value);
    void RangeCheck(MIR_op_t index, MIR_op_t array);
    void CheckWeak(MIR_op_t value);
    void InterfaceOffset(const bpType* target, const bpType* source, bool copy);
    // Forgets the pending release of a register (its reference moves on).
    bool DropRelease(MIR_op_t value);
    // A jump out of nested scopes (break, continue): the releases of every
    // level above the target's, emitted without closing those levels.
    void ReleaseForJump(int scope, int tmp);
    // Releases what a return must release; slots stay listed, and so do the
    // pending releases (a return inside a branch leaves the other paths theirs).
    void Return();

    // A call: ops[0] is the prototype slot (filled from the type when empty),
    // ops[1] the callee, then results and arguments.
    void Call(const bpType& functionType, std::vector<MIR_op_t>& ops) { Call(functionType, ops.data(), ops.size()); }
    void Call(const bpType& functionType, MIR_op_t* ops, size_t count);
    void CallProtoP(MIR_op_t callee, MIR_op_t arg);

private:
    void ReleaseSlot(GenSlot& s);
    void NoteSite(MIR_insn_t insn);
    void MakeFrame();
    void CloseLevel(bool temporary, int keep);
    void EmitRelease(const GenRelease& r);
    bool RegisterHeld(int reg) const;
};

// The state for one function: a state is made and dropped for every
// function generated, so finished ones are kept and reset for the next.
class GenInfoLease {
public:
    GenInfoLease();
    ~GenInfoLease();
    GenInfoLease(const GenInfoLease&) = delete;
    GenInfoLease& operator=(const GenInfoLease&) = delete;
    GenInfo& operator*() const { return *state_; }

private:
    GenInfo* state_;
};

// MIR types of script types.
MIR_type_t ZbValueType(const bpType& t);
MIR_type_t ZbRegType(const bpType& t);

// The kit-backed batch of one module.
class ZorbelGen2 : public GeneratorFactory {
public:
    // A batch starts with a clean slate: a kit error reported outside any
    // batch (a call whose arguments did not fit) is not this batch's.
    explicit ZorbelGen2(const ZbTokenList* tokens = nullptr);
    ~ZorbelGen2() override;

    const ZbTokenList* tokens;
    std::vector<FunctionDef*> functions;  // a class constructor twice: body, then wrapper
    std::vector<FunctionNode*> lambdas;
    bool failed = false;  // a kit error was reported for this batch

    void* GenerateFunction(FunctionDef* f) override;
    void GenerateClosure(FunctionNode* f) override;
    bool Compile() override;
    void FillTables(ClassDef* c) override;

    void InitFunc(FunctionDef* f, const bpType& type, GenInfo& g, bool wrapper);
    void InitFunc(FunctionNode* f, const bpType& type, GenInfo& g);
    int LineOf(const INode* node) const;
};

// Process-wide kit state.
MIR_context_t ZbGenContext();  // null until the first GenInfo
int ZbGenModuleNumber();
// Address of an import name (null when absent), for the kit's linker.
void* ZbResolveImport(const char* name);

// The class compiler: generates a class and what it depends on in one batch,
// compiles it and fills the tables. False when the batch was refused.
bool ZbGenerateClass(ClassDef* c, const ZbTokenList* tokens);

// The runtime library's slice of an array by a range (ArrayRange), which
// generated code calls by name; null until the library sets it, and a batch
// that needs it then is refused.
extern void* gZbArrayRange;
// The allocator of script objects ("operator new" of generated code).
void* ZbAllocateNative();
inline void* ZbArrayRangeNative() { return gZbArrayRange; }

// Native entries below this number are inline operation codes, not addresses.
constexpr int kZbIntrinsicLimit = 3000;
