// Machine-code generation through the JIT kit: batches and modules, function
// setup, names, prototypes, registers, frame slots, scopes and reference
// counting, and the bodies of the generated special members.

#include "zorbel/gen/ZorbelGen2.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <forward_list>
#include <memory>
#include <unordered_map>

#include <CommonToken.h>

#include "base/hashmap.h"
#include "base/wxlog.h"
#include "zorbel/gen/ZorbelGenTailCalls.h"
#include "zorbel/runtime/ZorbelFrames.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

namespace {

// Made by the first GenInfo and shared by all later ones. ZbReleaseCodeGenerator sets it back to
// null, and the next GenInfo then sets the kit up again.
MIR_context_t kitCtx = nullptr;
// The open module: new items go into it until Compile finishes it and NewModule puts another in
// its place. Comparing an item's module with m0 tells whether the item can be referenced directly
// or must be reached by address.
MIR_module_t m0 = nullptr;
// Goes up by one for each batch that held code, so modules are named M0, M1 and so on. A batch
// without functions or lambdas leaves it alone.
int moduleN = 0;
// Process-wide table from import name to address. It outlives the modules, and ZbResolveImport
// falls back on it at link time.
StringHashMap<std::string, void*>* imports = nullptr;
StringHashMap<std::string, MIR_item_t>* h_proto = nullptr;
// The same prototypes by their letters packed into a number: every call site
// asks for one, and building and hashing its name cost more than the call.
std::unordered_map<uint64_t, MIR_item_t> protoByKey;
// Import and forward items of the current module by name: one item each.
struct NameHash {
    using is_transparent = void;
    // Hashes a view, so together with the transparent equality a lookup by string_view builds no
    // temporary std::string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using ItemsByName = std::unordered_map<std::string, MIR_item_t, NameHash, std::equal_to<>>;
// Emptied by NewModule, because a forward item belongs to the module it was made in and must not
// be referenced from the next.
ItemsByName moduleForwards;
// With the address last entered for the name: asked again for the same one,
// the process-wide table needs no new entry. A module imports a few natives,
// so a list searched by the items' own names costs less than a map, which
// copies every name into a key of its own.
struct ModuleImport {
    MIR_item_t item;
    const char* name;  // the item's own copy: the linker asks by it
    void* address;
};
std::vector<ModuleImport> moduleImports;
// The module before's: the table holds each of these names with its
// address, so a module importing the same natives needs no hashing for them.
std::vector<ModuleImport> earlierImports;

// The forward of a name in the current module, made on first use.
MIR_item_t& ForwardOf(const std::string& name) {
    // The result is a reference into the map, and a null item in it means the forward is still to
    // be made. Callers test for null and store the new item through the reference, so the next
    // request for the name finds it. References into an unordered_map survive a rehash.
    auto found = moduleForwards.find(std::string_view(name));
    if (found != moduleForwards.end())
        return found->second;
    return moduleForwards.emplace(name, nullptr).first->second;
}
// Kit errors since the current batch began.
std::string kitError;
// Stays set once an error has come in. The constructor of a batch and the end of Compile clear it,
// and Compile refuses the batch if it is set.
bool kitFailed = false;
unsigned lambdaNumber = 0;
unsigned ownerlessNumber = 0;

// Records the error and returns, so the generator goes on emitting until Compile looks at
// kitFailed. Of several errors the first message is kept, as the later ones may only follow from
// it.
void KitError(MIR_error_type_t, const char* message) {
    if (!kitFailed)
        kitError = message ? message : "";
    kitFailed = true;
}

const char* regname(const char* prefix, int n);

// The swap comes before the clear: the list of the module just ended becomes earlierImports, and
// the list swapped out is emptied for reuse, buffer included.
void NewModule() {
    m0 = MIR_new_module(kitCtx, regname("M", moduleN));
    earlierImports.swap(moduleImports);
    moduleImports.clear();
    moduleForwards.clear();
}

// Made for every register: written by hand, as formatting costs more.
const char* regname(const char* prefix, int n) {
    // The buffer is shared by all calls, so a result holds only until the next one. Use or copy it
    // before asking for another name.
    static char buffer[128];
    size_t at = 0;
    // Leaves 16 bytes free behind the prefix for a sign, up to ten digits and the ending zero. A
    // longer prefix is cut at 112 characters.
    while (prefix[at] && at < sizeof buffer - 16) {
        buffer[at] = prefix[at];
        ++at;
    }
    char digits[16];
    size_t k = 0;
    // Subtracting in unsigned arithmetic gives the magnitude of the lowest int as well, where a
    // plain -n would overflow.
    unsigned v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    // The loop runs at least once, so 0 gives one digit. Digits come out lowest first and are
    // written back in reverse: for prefix "r" and 205, digits holds 5, 0, 2 and the result is
    // "r205".
    do {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (n < 0)
        buffer[at++] = '-';
    while (k)
        buffer[at++] = digits[--k];
    buffer[at] = 0;
    return buffer;
}

// The kit copies parameter names: they need to live only through the call
// that makes the item. A parameter is called by its source name, or argN
// where it has none or its name is one the generator uses itself.
const char* ParamName(const std::vector<bpParam*>& params, size_t i, std::forward_list<std::string>& made) {
    // thisArg and stackret are passed over because InitFunc gives these names to its own leading
    // parameters, and a second parameter of the same name would clash with them. A nameless
    // parameter at index 2 becomes "arg2".
    const char* name = i < params.size() && params[i]->name ? TypeName(params[i]->name) : nullptr;
    if (name && *name && std::strcmp(name, "thisArg") != 0 && std::strcmp(name, "stackret") != 0)
        return name;
    // A forward_list never moves its elements, so pointers handed out earlier stay valid as names
    // are added. A vector of strings would break them when it grows.
    made.push_front("arg" + std::to_string(i));
    return made.front().c_str();
}

MIR_var_t Var(const char* name, MIR_type_t type) { return MIR_var_t{type, name, 0}; }

// The result of a function type without a result type.
const bpType kNoResult;

// An undefined operand means "no value" or "nothing to call" throughout the generator. Functions
// that may have nothing to give return Undef(), and their callers test it here before emitting.
bool IsUndef(const MIR_op_t& op) { return op.mode == MIR_OP_UNDEF; }
MIR_op_t Undef() {
    MIR_op_t op{};
    op.mode = MIR_OP_UNDEF;
    return op;
}

// Whether values of the struct need a clean-up call.
bool StructNeedsCleanUp(const ClassDef* c, int depth = 0) {
    // Built-in structs answer by their clean-up hook, others by their fields: a string, a counted
    // reference or a nested struct that needs cleaning is enough. Static fields are passed over,
    // since they are not part of the value. The depth limit ends the search with false on a chain
    // nested too deeply.
    if (!c || depth > kZbMaxClassChain)
        return false;
    if (c->isBuiltIn)
        return c->structCleanup != nullptr;
    for (const VariableDef* v : c->fields) {
        if (v->isStatic || !v->type)
            continue;
        const bpType& t = *v->type;
        if (t.kind == bpString || t.IsRefCountType())
            return true;
        if (t.kind == bpStruct && StructNeedsCleanUp(t.classDef, depth + 1))
            return true;
    }
    return false;
}

// The type in which a value of this kind is passed or returned. It differs from the type in memory
// for bpBool, which is passed as I8 while AccessOf loads and stores it as I32. MIR_T_UNDEF marks
// kinds that have no single value, and InitFunc gives such a function no result.
MIR_type_t ValueOfKind(BlockParamType k) {
    switch (k) {
    case bpBool:
    case bpByte: return MIR_T_I8;
    case bpInt:
    case bpChar:
    case bpEnum: return MIR_T_I32;
    case bpFloat: return MIR_T_F;
    case bpDouble: return MIR_T_D;
    case bpLong: return MIR_T_I64;
    case bpString:
    case bpObject:
    case bpStruct:
    case bpArray:
    case bpFuncPtr:
    case bpMemFuncPtr:
    case bpFunc:
    case bpRange:
    case bpClass:
    case bpPtr: return MIR_T_P;
    default: return MIR_T_UNDEF;
    }
}

}  // namespace

// A reference travels as a 64-bit address whatever kind it refers to, so isRef is tested before
// the kind.
MIR_type_t ZbValueType(const bpType& t) { return t.isRef ? MIR_T_I64 : ValueOfKind(t.kind); }

// The kit's integer registers are 64 bits wide, so small integers and pointers all live in I64
// registers. Only float and double keep a register type of their own.
MIR_type_t ZbRegType(const bpType& t) {
    if (t.isRef)
        return MIR_T_I64;
    switch (t.kind) {
    case bpFloat: return MIR_T_F;
    case bpDouble: return MIR_T_D;
    default: return ValueOfKind(t.kind) == MIR_T_UNDEF ? MIR_T_UNDEF : MIR_T_I64;
    }
}

MIR_context_t ZbGenContext() { return kitCtx; }
int ZbGenModuleNumber() { return moduleN; }

void* ZbResolveImport(const char* name) {
    // The linker asks for the imports of the module just made, by their
    // items' own names: found in that module's short list without hashing.
    for (const ModuleImport& entry : moduleImports)
        if (entry.name == name)
            return entry.address;
    // Names that did not match by pointer go to the process-wide table. The address starts as
    // null, so that is the answer when the table has nothing to give.
    void* address = nullptr;
    if (imports && name)
        imports->get(name, &address);
    return address;
}

// ---------------------------------------------------------------------------
// GenInfo: setup and emitting

GenInfo::GenInfo() {
    // The first state ever made sets up the kit for the process: version check, context, error and
    // trap handlers, tables and the first module. Later states only take the context over.
    if (!kitCtx) {
        const double version = _MIR_get_api_version();
        if (version != 0.1) {
            std::fprintf(stderr, "mir.h header has version %g different from used mir code version %g -- good bye!\n",
                         0.1, version);
            std::exit(1);
        }
        kitCtx = _MIR_init();
        // Set before the first module is made, so that errors from there on land in kitFailed and
        // Compile can refuse the batch.
        MIR_set_error_func(kitCtx, KitError);
        MIR_set_trap_func(kitCtx, jit_trap);
        imports = new StringHashMap<std::string, void*>(128);
        h_proto = new StringHashMap<std::string, MIR_item_t>(128);
        NewModule();
    }
    ctx = kitCtx;
    result = Undef();
}

// Brings a used state back to that of a new one. A field added to GenInfo has to be reset here
// too, or it leaks from one function into the next. clear() keeps the lists' memory, which is what
// makes reusing a state worthwhile.
void GenInfo::Reset() {
    ctx = kitCtx;
    result = Undef();
    owned = false;
    func = nullptr;
    regCount = 0;
    frameSize = 0;
    frameMade = false;
    fpReg = -1;
    frameInsn = nullptr;
    stackRetReg = -1;
    hasThis = false;
    argRegs.clear();
    batch = nullptr;
    scopeLevel = 0;
    tmpLevel = 0;
    slots.clear();
    releases.clear();
    freeUnits.clear();
    returnType = bpType();
    pool.clear();
    writeBacks.clear();
    line = -1;
    function = nullptr;
    sites.clear();
    rets.clear();
    untracked.clear();
    quietCalls = 0;
    coldCalls = 0;
    // Registers belong to one function, so the shared counting registers go back to -1 and are
    // made again on first need.
    for (int& r : decrefRegs)
        r = -1;
    selfLoop = nullptr;
}

namespace {
// Room for the states alive at once (a constructor's and its wrapper's).
constexpr size_t kSpareStates = 4;
// One list per thread, so taking and returning a state needs no lock.
std::vector<std::unique_ptr<GenInfo>>& SpareStates() {
    static thread_local std::vector<std::unique_ptr<GenInfo>> spare;
    return spare;
}
}  // namespace

// A spare state is reset when it is taken, not when it is returned. The ones waiting in the list
// still hold what their last function left in them.
GenInfoLease::GenInfoLease() {
    auto& spare = SpareStates();
    if (spare.empty()) {
        state_ = new GenInfo();
        return;
    }
    state_ = spare.back().release();
    spare.pop_back();
    state_->Reset();
}

// Keeps at most kSpareStates states for reuse and deletes those beyond.
GenInfoLease::~GenInfoLease() {
    auto& spare = SpareStates();
    if (spare.size() >= kSpareStates) {
        delete state_;
        return;
    }
    // With the room reserved first, emplace_back does not have to allocate while state_ is still a
    // raw pointer that nothing else owns.
    if (spare.capacity() < kSpareStates)
        spare.reserve(kSpareStates);
    spare.emplace_back(state_);
}

// Emitted instructions pass through here to get their source line and to be noted for FinishFrame:
// returns, where the frame record is unlinked, and instructions that can fail, which become sites.
// MakeFrame and FinishFrame insert their own directly, so those are not noted. Without a function
// the instruction is dropped.
void GenInfo::Append(MIR_insn_t insn) {
    if (!insn || !func)
        return;
    MIR_set_insn_line(ctx, insn, line);
    MIR_append_insn(ctx, func, insn);
    switch (insn->code) {
    case MIR_RET: rets.push_back(insn); break;
    case MIR_CALL: NoteSite(insn); break;
    case MIR_DIV:
    case MIR_DIVS:
    case MIR_UDIV:
    case MIR_UDIVS:
    case MIR_MOD:
    case MIR_MODS:
    case MIR_UMOD:
    case MIR_UMODS: {
        // Only a divisor of 0 or -1 can fail.
        const MIR_op_t& d = insn->ops[2];
        // Division by 0 has no result, and the lowest value divided by -1 does not fit. So x / 4
        // needs no site, while x / y with y in a register does.
        const bool safe = (d.mode == MIR_OP_INT || d.mode == MIR_OP_UINT) && d.u.i != 0 && d.u.i != -1;
        if (insn->nops == 3 && !safe)
            NoteSite(insn);
        break;
    }
    default: break;
    }
}

// Takes a snapshot of what the frame owns at this instruction, since slots and releases change as
// generation goes on. FinishFrame later turns each snapshot into stores and a site number. Within
// a quiet call the lists stay empty, but the site is still noted, so its own number replaces the
// one an earlier site left in the record.
void GenInfo::NoteSite(MIR_insn_t insn) {
    GenSite site;
    site.insn = insn;
    site.cold = coldCalls > 0;
    if (site.cold)
        MIR_set_insn_cold(ctx, insn);
    if (quietCalls == 0) {
        for (const GenRelease& r : releases) {
            if (r.op.mode != MIR_OP_REG)
                continue;
            const int reg = static_cast<int>(r.op.u.reg);
            // Registers listed in untracked are left out of the record: a failure here does not
            // release them.
            bool skip = std::find(untracked.begin(), untracked.end(), reg) != untracked.end();
            // A variable passed by reference lives in its frame slot during the
            // call; the callee may replace it there.
            for (const GenWriteBack& w : writeBacks)
                if (w.varReg == reg)
                    for (size_t k = 2; k < insn->nops; ++k)
                        if (insn->ops[k].mode == MIR_OP_REG && static_cast<int>(insn->ops[k].u.reg) == w.addrReg)
                            skip = true;
            // A register goes in once even if several releases name it, so a failure does not drop
            // the same reference twice.
            for (const auto& known : site.regs)
                if (known.first == reg)
                    skip = true;
            if (!skip)
                site.regs.emplace_back(reg, r.weak);
        }
        // Slots without a clean-up function or destructor are plain bytes and need no cell.
        for (const GenSlot& sl : slots)
            if (sl.cleanUp || sl.destructor)
                site.slots.push_back(sl);
    }
    sites.push_back(std::move(site));
}

// Called once the body is complete, when all sites and returns are known. Builds a record in the
// frame: the previous record at 0, the current site's number at 8, and one 8-byte cell per tracked
// register from 16 on. The record is linked into gZbFrameHead at entry and unlinked before the
// returns. A function whose sites own nothing gets no record.
void GenInfo::FinishFrame() {
    bool any = false;
    for (const GenSite& s : sites)
        any = any || !s.regs.empty() || !s.slots.empty();
    if (!any || !func)
        return;
    static thread_local std::vector<int> cellRegs;  // kept for the next function
    // Every register that some site tracks gets one cell, which all its sites share.
    cellRegs.clear();
    for (const GenSite& s : sites)
        for (const auto& r : s.regs)
            if (std::find(cellRegs.begin(), cellRegs.end(), r.first) == cellRegs.end())
                cellRegs.push_back(r.first);
    // The record takes fresh units at the end of the frame: no slot shares them.
    MakeFrame();
    // With a frame of 40 bytes and three tracked registers, the record starts at 40 and takes 16 +
    // 24 bytes, so the frame grows to 80. The third register's cell is at 32 in the record, which
    // is 72 in the frame.
    const int record = frameSize;
    frameSize += 16 + 8 * static_cast<int>(cellRegs.size());
    freeUnits.resize(static_cast<size_t>(frameSize / 8), 0);
    // The alloca was inserted earlier with the size known then, so its operand is raised to take
    // in the record.
    frameInsn->ops[1] = Int(frameSize);
    auto cellOf = [&](int reg) {
        return 16 + 8 * static_cast<int>(std::find(cellRegs.begin(), cellRegs.end(), reg) - cellRegs.begin());
    };
    // An operand with a fixed address and no base register: the generated code reads and writes
    // gZbFrameHead directly.
    const MIR_op_t head =
        MIR_new_mem_op(ctx, MIR_T_I64, static_cast<int64_t>(reinterpret_cast<uintptr_t>(&gZbFrameHead)), 0, 0, 0);
    const int t = NewFuncReg(MIR_T_I64, "frame");
    auto insn2 = [&](MIR_insn_code_t code, MIR_op_t a, MIR_op_t b) {
        MIR_op_t ops[2] = {a, b};
        return MIR_new_insn_arr(ctx, code, 2, ops);
    };
    auto insn3 = [&](MIR_insn_code_t code, MIR_op_t a, MIR_op_t b, MIR_op_t c) {
        MIR_op_t ops[3] = {a, b, c};
        return MIR_new_insn_arr(ctx, code, 3, ops);
    };
    // Linked on entry: prev = head, no site yet, head = the record.
    MIR_insn_t after = frameInsn;
    for (MIR_insn_t i : {insn2(MIR_MOV, Reg(t), head), insn2(MIR_MOV, Mem(MIR_T_I64, record, fpReg), Reg(t)),
                         insn2(MIR_MOV, Mem(MIR_T_I64, record + 8, fpReg), Int(0)),
                         insn3(MIR_ADD, Reg(t), Reg(fpReg), Int(record)), insn2(MIR_MOV, head, Reg(t))}) {
        // Each instruction goes behind the one before it, starting at the alloca. The stores use
        // fpReg, so they must not come ahead of it.
        MIR_insert_insn_after(ctx, func, after, i);
        after = i;
    }
    // Every return puts the previous record back as the head. Without this the chain would point
    // into a frame that no longer exists.
    for (MIR_insn_t ret : rets) {
        MIR_insert_insn_before(ctx, func, ret, insn2(MIR_MOV, Reg(t), Mem(MIR_T_I64, record, fpReg)));
        MIR_insert_insn_before(ctx, func, ret, insn2(MIR_MOV, head, Reg(t)));
    }
    static thread_local std::vector<ZbFrameCell> cells;
    for (const GenSite& s : sites) {
        cells.clear();
        // Places a store directly in front of the site. Stores for a cold site carry the same mark
        // as the instruction they serve.
        auto before = [&](MIR_insn_t i) {
            if (s.cold)
                MIR_set_insn_cold(ctx, i);
            MIR_insert_insn_before(ctx, func, s.insn, i);
        };
        for (const auto& [reg, weak] : s.regs) {
            const int cell = cellOf(reg);
            // The register's value at this moment is copied to its cell, as a later reader of the
            // record can see memory but not registers.
            before(insn2(MIR_MOV, Mem(MIR_T_I64, record + cell, fpReg), Reg(reg)));
            ZbFrameCell c;
            c.offset = cell;
            c.kind = weak ? ZbCellKind::Weak : ZbCellKind::Strong;
            cells.push_back(c);
        }
        for (const GenSlot& sl : s.slots) {
            ZbFrameCell c;
            // Cell offsets count from the record, not from the frame, so slots below it come out
            // negative: a slot at 8 with the record at 40 gives -32.
            c.offset = sl.offset - record;
            c.kind = ZbCellKind::Slot;
            c.size = sl.size;
            c.cleanUp = sl.cleanUp;
            c.destructor = sl.destructor;
            cells.push_back(c);
        }
        // The list of cells is registered under a number, and the running code stores just that
        // number. The store comes after those that fill the cells, so the number never announces a
        // cell that is still stale.
        const uint64_t number = ZbFrameSite(cells);
        before(insn2(MIR_MOV, Mem(MIR_T_I64, record + 8, fpReg), Int(static_cast<int64_t>(number))));
    }
}

void GenInfo::Emit(MIR_insn_code_t code, MIR_op_t a) { Append(MIR_new_insn_arr(ctx, code, 1, &a)); }
void GenInfo::Emit(MIR_insn_code_t code, MIR_op_t a, MIR_op_t b) {
    MIR_op_t ops[2] = {a, b};
    Append(MIR_new_insn_arr(ctx, code, 2, ops));
}
void GenInfo::Emit(MIR_insn_code_t code, MIR_op_t a, MIR_op_t b, MIR_op_t c) {
    MIR_op_t ops[3] = {a, b, c};
    Append(MIR_new_insn_arr(ctx, code, 3, ops));
}

// Without a batch or a node the line set last stays in force, so helper code emitted for a
// statement counts towards that statement.
void GenInfo::SetLine(const INode* node) {
    if (batch && node)
        line = batch->LineOf(node);
}

int ZorbelGen2::LineOf(const INode* node) const {
    if (!tokens || !node)
        return -1;
    // The token index must be valid even when the node carries its own line. A result of -1 means
    // that no line is known.
    const int index = node->range.firstToken;
    if (index < 0 || static_cast<size_t>(index) >= tokens->size())
        return -1;
    // The node's own line first: reading the token costs a cache miss.
    if (node->range.line >= 0)
        return node->range.line;
    if (!(*tokens)[static_cast<size_t>(index)])
        return -1;
    return static_cast<int>((*tokens)[static_cast<size_t>(index)]->getLine());
}

// ---------------------------------------------------------------------------
// Names and prototypes

const std::string& GenInfo::GetName(FunctionDef* f) {
    // The name is built once and kept in the definition. InitFunc can work from AppendName
    // instead, which leaves genName empty.
    std::string& name = f->genName;
    if (name.empty())
        AppendName(f, name);
    return name;
}

// Appends the owner, "::", the function's name or a fixed word for special members, then the
// arguments. A constructor of Foo starts with "Foo::.ctor". A function without an owner starts
// with "::".
void GenInfo::AppendName(FunctionDef* f, std::string& name) {
    if (f->owner)
        name += TypeName(f->owner->name);
    name += "::";
    switch (f->functionKind) {
    case fkConstructor: name += ".ctor"; break;
    case fkDestructor: name += ".dtor"; break;
    case fkStaticInit: name += ".sctor"; break;
    case fkStaticCleanUp: name += ".sdtor"; break;
    default: name += TypeName(f->name); break;
    }
    f->AppendFuncArgs(name);
}

// Lambdas are numbered per run: names never depend on memory addresses. A
// lambda keeps its name, so a call site's forward and its code agree.
std::string GenInfo::GetName(FunctionNode* f) {
    static auto* names = new std::unordered_map<const FunctionNode*, std::string>();
    auto known = names->find(f);
    // A lambda that already has an item is being generated anew and takes a fresh number, so two
    // items never share a name. InitFunc therefore has to ask for the name before it sets mirItem.
    if (known != names->end() && !f->mirItem)
        return known->second;
    char number[32];
    // The number is written in hexadecimal and starts at 1: the 26th name begins with "fn:1a,".
    std::snprintf(number, sizeof number, "fn:%x,", ++lambdaNumber);
    std::string name = number + f->type.GetName(false);
    (*names)[f] = name;
    return name;
}

std::string GenInfo::GetName(FieldDef* p) {
    // A field with a getter goes by the getter's name. One without an owner takes a new number at
    // every call, which keeps equally named ownerless fields apart.
    if (p->getter)
        return GetName(p->getter);
    std::string prefix;
    if (p->owner) {
        prefix = TypeName(p->owner->name);
    } else {
        char number[32];
        std::snprintf(number, sizeof number, "%x", ++ownerlessNumber);
        prefix = number;
    }
    return prefix + "::F_" + TypeName(p->name);
}

// Finds or makes the prototype for a signature: first by packed key, then by name, and last as a
// new item in the open module. Prototypes are shared by later modules, which is why Compile
// removes those of a refused batch. MIR_T_UNDEF as the result stands for none. stackRet changes
// the name and the key, not the list of parameters.
MIR_op_t GenInfo::GetProto(MIR_context_t c, MIR_type_t result, int count, const MIR_type_t* types, bool stackRet) {
    static const char kLetters[] = "b_s_i_l_fd_p_______";
    auto letter = [](MIR_type_t t) { return static_cast<unsigned>(t) <= 18 ? kLetters[t] : '_'; };
    // Three bits a letter (of the eight in kLetters), the count and the flag
    // first: one number per name, for up to 18 parameters.
    const bool packed = count >= 0 && count <= 18;
    uint64_t key = 0;
    if (packed) {
        // The letter's place in "b_silfdp" by type number, as kLetters gives it.
        static const uint8_t kCodes[19] = {0, 1, 2, 1, 3, 1, 4, 1, 5, 6, 1, 7, 1, 1, 1, 1, 1, 1, 1};
        auto code = [&](MIR_type_t t) { return static_cast<uint64_t>(static_cast<unsigned>(t) <= 18 ? kCodes[t] : 1); };
        // For a call without a result and with one pointer, the count and flag give 2, the
        // result's code 1 makes it 17, and the pointer's code 7 makes it 143; the name is
        // "proto_p". The count has to be in the key because the letter b has code 0, and leading
        // zeros would otherwise make lists of different length equal.
        key = (static_cast<uint64_t>(count) << 1 | (stackRet ? 1u : 0u)) << 3 | code(result);
        for (int i = 0; i < count; ++i)
            key = key << 3 | code(types[i]);
        auto known = protoByKey.find(key);
        if (known != protoByKey.end())
            return MIR_new_ref_op(c, known->second);
    }
    std::string name = "proto";
    name += letter(result);
    for (int i = 0; i < count; ++i)
        name += letter(types[i]);
    if (stackRet)
        name += "_s";
    MIR_item_t item = nullptr;
    if (!h_proto->get(name.c_str(), &item) || !item) {
        std::vector<MIR_var_t> vars;
        // Sized in full beforehand: vars keeps pointers into these strings, and a growing vector
        // would move them.
        std::vector<std::string> names(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            names[static_cast<size_t>(i)] = "v" + std::to_string(i);
            vars.push_back(Var(names[static_cast<size_t>(i)].c_str(), types[i]));
        }
        MIR_type_t res = result;
        item = MIR_new_proto_arr(c, name.c_str(), result == MIR_T_UNDEF ? 0 : 1, &res, vars.size(), vars.data());
        if (item)
            h_proto->put(name, item);
    }
    if (item && packed)
        protoByKey[key] = item;
    // If the kit gave no item the result is undefined rather than a reference to null.
    return item ? MIR_new_ref_op(c, item) : Undef();
}

// Builds the signature from a function type, whose last template argument is the result. A stack
// type returned by value becomes a leading pointer and no result; a bpFunc then takes one more
// pointer ahead of its parameters. This order has to match the one InitFunc declares. A stack
// result and one bpInt parameter give "proto_pi_s".
MIR_op_t GenInfo::GetProto(const bpType& type) {
    // Asked for at every call site: the list is kept for the next.
    static thread_local std::vector<MIR_type_t> params;
    params.clear();
    MIR_type_t result = MIR_T_UNDEF;
    bool stackRet = false;
    const bpType& ret = type.templateArgs.empty() ? kNoResult : type.templateArgs.back();
    if (ret.IsStackType() && ret.isRef) {
        result = MIR_T_I64;
    } else if (ret.IsStackType()) {
        params.push_back(MIR_T_P);
        stackRet = true;
    } else {
        result = ZbValueType(ret);
    }
    if (type.kind == bpFunc)
        params.push_back(MIR_T_P);
    // Leaves out the last argument, which is the result. Written as i + 1 < size so that an empty
    // list does not wrap around.
    for (size_t i = 0; i + 1 < type.templateArgs.size(); ++i)
        params.push_back(ZbValueType(type.templateArgs[i]));
    return GetProto(result, static_cast<int>(params.size()), params.data(), stackRet);
}

// ---------------------------------------------------------------------------
// Registers and imports

int GenInfo::GetTmpReg(MIR_type_t type, const char* name, bool pinned) {
    // A pinned register is entered one level below the current scope, so it outlives that scope:
    // made at scope level 3 it gets level 2, and the ScopeOut that leaves scope 2 frees it. A
    // temporary one belongs to the current temporary level.
    const int level = pinned ? scopeLevel - 1 : tmpLevel;
    // Only I64 registers are pooled. Any other type gets a new register each time, which stays
    // taken for the whole function.
    if (type != MIR_T_I64) {
        MIR_new_func_reg(ctx, func ? func->u.func : nullptr, type, regname(name ? name : "t", regCount));
        // The count serves as the register's number: registers are taken to be numbered from 1 in
        // the order they are made, parameters first. One made without raising regCount would shift
        // every number after it.
        return ++regCount;
    }
    for (GenPoolReg& p : pool)
        if (p.free) {
            p.free = false;
            p.level = level;
            p.pinned = pinned;
            return p.reg;
        }
    MIR_new_func_reg(ctx, func ? func->u.func : nullptr, MIR_T_I64, regname("r", regCount));
    ++regCount;
    pool.push_back(GenPoolReg{regCount, level, pinned, false});
    return regCount;
}

MIR_op_t GenInfo::AddFuncReg(const char* prefix) {
    (void)prefix;
    return Reg(GetTmpReg(MIR_T_I64, prefix, false));
}

// Makes a register outside the pool, so TmpScopeOut and ScopeOut never give it to another value.
// Use it for what must last through the function, such as the frame pointer.
int GenInfo::NewFuncReg(MIR_type_t type, const char* prefix) {
    MIR_new_func_reg(ctx, func ? func->u.func : nullptr, type, regname(prefix, regCount));
    return ++regCount;
}

MIR_op_t GenInfo::GetNamedFunc(const char* name, void* address) {
    if (!address) {
        // Linking would fail for every later module: refuse the batch instead.
        KitError(MIR_undefined_import_error, (std::string("import ") + name + " has no address").c_str());
        // The zero operand only lets generation run on to its end. The recorded error makes
        // Compile refuse the batch, so this code does not run.
        return Int(0);
    }
    // A later address for the name replaces the earlier one.
    for (ModuleImport& entry : moduleImports)
        if (entry.name == name || std::strcmp(entry.name, name) == 0) {
            // The item stays the same and only its address changes. Because addresses are looked
            // up at link time, calls already emitted in this module go to the new address too.
            if (entry.address != address) {
                imports->put(name, address);
                entry.address = address;
            }
            return MIR_new_ref_op(ctx, entry.item);
        }
    bool entered = false;
    for (const ModuleImport& entry : earlierImports)
        if (entry.address == address && (entry.name == name || std::strcmp(entry.name, name) == 0)) {
            entered = true;
            break;
        }
    void* known = nullptr;
    // The table is written only when it lacks the name or holds another address for it.
    if (!entered && (!imports->get(name, &known) || known != address))
        imports->put(name, address);
    MIR_item_t item = MIR_new_import(ctx, name);
    if (!item)
        return Int(0);
    // Stores the item's own name pointer, which ZbResolveImport compares with the pointer the
    // linker passes.
    moduleImports.push_back(ModuleImport{item, MIR_item_name(ctx, item), address});
    return MIR_new_ref_op(ctx, item);
}

// Gives the operand to call f by, and the order of the tests matters: a native address first, then
// an item of the open module, then finished code by address, and last a forward. Null gives 0.
MIR_op_t GenInfo::GetFuncNode(FunctionDef* f) {
    if (!f)
        return Int(0);
    const uintptr_t native = reinterpret_cast<uintptr_t>(f->nativeEntry);
    // Values of nativeEntry below the limit are not addresses. Such a function goes on to the
    // tests below.
    if (native >= kZbIntrinsicLimit)
        return GetNamedFunc(GetName(f).c_str(), f->nativeEntry);
    if (f->mirItem && f->mirItem->module == m0 && !f->entry)
        return MIR_new_ref_op(ctx, f->mirItem);
    // Code of an earlier module is called at its address.
    if (f->entry)
        return Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(f->entry)));
    // The item is from an earlier module but never got an entry, as happens when its batch was
    // refused. A forward could not be resolved either, so this batch is failed as well.
    if (f->mirItem) {
        KitError(MIR_undefined_import_error, ("function " + GetName(f) + " has no code").c_str());
        return Int(0);
    }
    // Generated later in this batch: a forward that its item defines.
    if (batch)
        batch->AddDepends(f);
    const std::string name = GetName(f);
    MIR_item_t& item = ForwardOf(name);
    if (!item)
        item = MIR_new_forward(ctx, name.c_str());
    return item ? MIR_new_ref_op(ctx, item) : Int(0);
}

// A lambda is generated with the class that holds it: until then its
// callers reach it through a forward of its name.
MIR_op_t GenInfo::GetFuncNode(FunctionNode* f) {
    if (!f)
        return Int(0);
    // The class is entered as a dependency first, as it is the class whose generation defines the
    // lambda behind the forward.
    if (f->scopeClass && batch)
        batch->AddDepends(f->scopeClass);
    if (f->entry)
        return Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(f->entry)));
    if (f->mirItem && f->mirItem->module == m0)
        return MIR_new_ref_op(ctx, f->mirItem);
    // The same rule as for methods: an item of an earlier module without an entry has no code to
    // call.
    if (f->mirItem) {
        KitError(MIR_undefined_import_error, "a lambda has no code");
        return Int(0);
    }
    const std::string name = GetName(f);
    MIR_item_t& item = ForwardOf(name);
    if (!item)
        item = MIR_new_forward(ctx, name.c_str());
    return item ? MIR_new_ref_op(ctx, item) : Int(0);
}

// ---------------------------------------------------------------------------
// Values, slots and scopes

namespace {

struct MemAccess {
    MIR_type_t type;
    MIR_insn_code_t code;
    bool ok;
};

// How a kind is read and written in memory as one value. Strings, structs and ranges have no such
// access and give ok = false; Copy handles those.
MemAccess AccessOf(BlockParamType k) {
    switch (k) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpEnum: return {MIR_T_I32, MIR_MOV, true};
    case bpFloat: return {MIR_T_F, MIR_FMOV, true};
    case bpDouble: return {MIR_T_D, MIR_DMOV, true};
    case bpLong:
    case bpObject:
    case bpArray:
    case bpFuncPtr:
    case bpMemFuncPtr:
    case bpFunc:
    case bpClass:
    case bpPtr: return {MIR_T_I64, MIR_MOV, true};
    case bpByte: return {MIR_T_I8, MIR_MOV, true};
    default: return {MIR_T_UNDEF, MIR_MOV, false};
    }
}

}  // namespace

// For a kind without a single-value access nothing is emitted, and dest keeps what it held.
void GenInfo::MemLoad(BlockParamType kind, int base, int disp, MIR_op_t dest) {
    const MemAccess a = AccessOf(kind);
    if (a.ok)
        Emit(a.code, dest, Mem(a.type, disp, base));
}

// An undefined value is skipped too, so callers may pass on the result of an expression that gave
// none.
void GenInfo::MemStore(BlockParamType kind, int base, int disp, MIR_op_t value) {
    const MemAccess a = AccessOf(kind);
    if (a.ok && !IsUndef(value))
        Emit(a.code, Mem(a.type, disp, base), value);
}

MIR_op_t GenInfo::FunctionRetReg(const bpType& type, int reg, const char* name, bool notOwned, bool blockLevel,
                                 bool weak) {
    // Picks the register for a value and enters who has to release it. A register given by the
    // caller comes back as it is, with nothing entered. Stack types get a frame slot and the
    // register holds its address. Others are held in the register itself, with a pending release
    // if they are counted. notOwned leaves out both slot and release, and the caller then has to
    // set the register.
    if (type.kind == bpNil)
        return Undef();
    if (reg >= 0)
        return Reg(reg);
    if (type.IsStackType() && !type.isRef) {
        const int r = GetTmpReg(MIR_T_I64, name ? name : "stackret", blockLevel);
        if (!notOwned) {
            const MIR_op_t release = GetDeallocator(type, false, false);
            const int offset = Alloc(type.GetSize(), release, !blockLevel);
            if (!IsUndef(release)) {
                // Alloc has just pushed this slot, so it is the last one. Nothing that could add
                // another may come in between.
                GenSlot& s = slots.back();
                // ReleaseSlot reuses this register, and RegisterHeld keeps it out of the pool for
                // as long as the slot exists.
                s.addrReg = r;
                // A failure before the value is made finds zero bytes: nothing to clean.
                if (type.kind == bpString) {
                    s.cleanUp = &zb_string::CleanUp;
                } else if (type.kind == bpStruct && type.classDef) {
                    if (type.classDef->isBuiltIn)
                        s.cleanUp = type.classDef->structCleanup;
                    else
                        s.destructor = type.classDef->destructor;
                }
                // Alloc rounded the size up to whole units, so 8-byte stores cover it exactly: a
                // size of 24 is cleared at 0, 8 and 16.
                if (s.cleanUp || s.destructor)
                    for (int k = 0; k < s.size; k += 8)
                        Emit(MIR_MOV, Mem(MIR_T_I64, offset + k, fpReg), Int(0));
            }
            Emit(MIR_ADD, Reg(r), Reg(fpReg), Int(offset));
        }
        return Reg(r);
    }
    const int r = GetTmpReg(ZbRegType(type), name ? name : "funcret", blockLevel);
    if (!notOwned && type.IsRefCountType() && !type.isRef) {
        // The release belongs to the scope or to the temporary level, depending on blockLevel.
        // CloseLevel later uses the same pair to find what to release.
        releases.push_back(GenRelease{Reg(r), blockLevel ? scopeLevel : tmpLevel, !blockLevel, weak});
        // Null until it holds its value: a failure before then releases nothing.
        Emit(MIR_MOV, Reg(r), Int(0));
    }
    return Reg(r);
}

// Slots take whole 8-byte units, so no slot shares a unit with another.
void GenInfo::MakeFrame() {
    if (frameMade)
        return;
    fpReg = NewFuncReg(MIR_T_I64, "fp");
    MIR_op_t ops[2] = {Reg(fpReg), Int(0)};
    frameInsn = MIR_new_insn_arr(ctx, MIR_ALLOCA, 2, ops);
    // The alloca goes to the very start even when the first slot is needed midway. That way fpReg
    // is set on every path, and a loop does not allocate anew in each round.
    MIR_insn_t first = func ? MIR_first_insn(ctx, func) : nullptr;
    if (first)
        MIR_insert_insn_before(ctx, func, first, frameInsn);
    else
        MIR_append_insn(ctx, func, frameInsn);
    frameMade = true;
}

// Returns the offset of a slot in the frame, reusing units of closed slots where it can. Sizes are
// rounded up to 8: 12 takes 16 bytes, and 0 still takes 8.
int GenInfo::Alloc(int size, MIR_op_t release, bool temporary) {
    size = (size + 7) / 8 * 8;
    if (size <= 0)
        size = 8;
    MakeFrame();
    const int units = size / 8;
    int offset = -1;
    int run = 0;
    // Searches from the end of the frame downwards for enough neighbouring free units; a used one
    // starts the run over. With units free, used, free, free and a size of 16, the run reaches two
    // at unit 2, so the offset is 16.
    for (int j = static_cast<int>(freeUnits.size()) - 1; j >= 0; --j) {
        run = freeUnits[static_cast<size_t>(j)] ? run + 1 : 0;
        if (run == units) {
            offset = j * 8;
            for (int u = j; u < j + units; ++u)
                freeUnits[static_cast<size_t>(u)] = 0;
            break;
        }
    }
    if (offset < 0) {
        offset = frameSize;
        frameSize += size;
        // The new units are entered as 0, meaning in use. CloseLevel sets them to 1 when the slot
        // ends.
        freeUnits.resize(static_cast<size_t>(frameSize / 8), 0);
        if (frameInsn)
            frameInsn->ops[1] = Int(frameSize);
    }
    slots.push_back(GenSlot{offset, size, release, temporary ? tmpLevel : scopeLevel, -1, temporary});
    return offset;
}

// A register that a slot or a pending release still names must not go back to the pool. Another
// value would overwrite it, and the release would then work on that value.
bool GenInfo::RegisterHeld(int reg) const {
    for (const GenSlot& s : slots)
        if (s.addrReg == reg)
            return true;
    for (const GenRelease& r : releases)
        if (r.op.mode == MIR_OP_REG && static_cast<int>(r.op.u.reg) == reg)
            return true;
    return false;
}

// Calls a function that takes one pointer and returns nothing. The call goes through Append and so
// becomes a site. Callers raise quietCalls first where a failure in it must not release the
// frame's values.
void GenInfo::CallProtoP(MIR_op_t callee, MIR_op_t arg) {
    const MIR_type_t p = MIR_T_P;
    MIR_op_t ops[3] = {GetProto(MIR_T_UNDEF, 1, &p, false), callee, arg};
    Append(MIR_new_insn_arr(ctx, MIR_CALL, 3, ops));
}

void GenInfo::ReleaseSlot(GenSlot& s) {
    if (IsUndef(s.release))
        return;
    // The slot is still in the list while its release is emitted. Kept quiet, the call's site does
    // not list the slot, so a failing release does not clean it a second time.
    ++quietCalls;
    int r = s.addrReg;
    GenPoolReg* taken = nullptr;
    if (r < 0) {
        r = GetTmpReg(MIR_T_I64, "deallocP", false);
        // Searched for after GetTmpReg, which may grow the pool and so move its entries. The
        // borrowed register goes back as soon as the call is emitted.
        for (GenPoolReg& p : pool)
            if (p.reg == r)
                taken = &p;
    }
    // The address is computed again from the frame, so the release does not depend on what the
    // register has come to hold.
    Emit(MIR_ADD, Reg(r), Reg(fpReg), Int(s.offset));
    CallProtoP(s.release, Reg(r));
    --quietCalls;
    if (taken)
        taken->free = true;
}

// A release that fails (a destructor) leaves the frame's other values: the
// record cannot tell which of them this scope's end has released already.
void GenInfo::EmitRelease(const GenRelease& r) {
    ++quietCalls;
    if (r.weak || r.op.mode != MIR_OP_REG) {
        CallProtoP(r.weak ? GetNamedFunc("StructWeakDeref", reinterpret_cast<void*>(&StructWeakDeref))
                          : GetNamedFunc("StructDeref", reinterpret_cast<void*>(&StructDeref)),
                   r.op);
        --quietCalls;
        return;
    }
    // Most releases leave the object alive (a loop variable whose array still
    // holds it): the strong count drops in place, on the complete object as
    // IncRef finds it. Only the last reference calls StructDeref, which runs
    // the destructor and frees.
    const MIR_op_t value = r.op;
    // Made once per function and shared by all inline releases and by IncRefAny. They are scratch:
    // nothing may be expected in them after such a sequence.
    if (decrefRegs[0] < 0)
        for (int& reg : decrefRegs)
            reg = NewFuncReg(MIR_T_I64, "decref");
    const int P = decrefRegs[0], C = decrefRegs[1], low = decrefRegs[2];
    MIR_insn_t done = MIR_new_label(ctx), last = MIR_new_label(ctx);
    Emit(MIR_BF, MIR_new_label_op(ctx, done), value);
    // Objects without a table or a locator (boxes) take the call.
    Emit(MIR_MOV, Reg(P), MIR_new_mem_op(ctx, MIR_T_I64, 0, value.u.reg, 0, 0));
    Emit(MIR_BF, MIR_new_label_op(ctx, last), Reg(P));
    Emit(MIR_MOV, Reg(P), Mem(MIR_T_I64, -8, P));
    Emit(MIR_BF, MIR_new_label_op(ctx, last), Reg(P));
    // The word at 12 in the locator is how far value lies inside the complete object, whose counts
    // are at 8. With value at 0x1010 and a distance of 0x10, the object is at 0x1000 and the
    // counts at 0x1008.
    Emit(MIR_SUB, Reg(P), value, Mem(MIR_T_I64, 12, P));
    Emit(MIR_MOV, Reg(C), Mem(MIR_T_I64, 8, P));
    Emit(MIR_AND, Reg(low), Reg(C), Int(static_cast<int64_t>(kStrongMask)));
    // Tests only the strong part, as the same word also holds the weak count. At 3 the count drops
    // to 2 in place; at 1 StructDeref is called. Since at least 2 is left here, the subtraction
    // cannot borrow from the weak bits.
    Emit(MIR_BLE, MIR_new_label_op(ctx, last), Reg(low), Int(1));
    Emit(MIR_SUB, Reg(C), Reg(C), Int(1));
    Emit(MIR_MOV, Mem(MIR_T_I64, 8, P), Reg(C));
    Emit(MIR_JMP, MIR_new_label_op(ctx, done));
    Append(last);
    CallProtoP(GetNamedFunc("StructDeref", reinterpret_cast<void*>(&StructDeref)), value);
    Append(done);
    --quietCalls;
}

// Releases and forgets the slots and pending releases of one kind
// (temporary or scoped) whose level is above `keep`.
void GenInfo::CloseLevel(bool temporary, int keep) {
    // Slots go first, then the counted references, each in the order they were entered. With keep
    // = 1 the levels 2 and up are closed. The index stays put after an erase because the next
    // entry has moved into its place.
    for (size_t i = 0; i < slots.size();) {
        GenSlot& s = slots[i];
        if (s.temporary == temporary && s.level > keep) {
            ReleaseSlot(s);
            // The units are free for Alloc only once the release is emitted, and they are no
            // longer described by any slot.
            for (int u = s.offset / 8; u < (s.offset + s.size) / 8; ++u)
                freeUnits[static_cast<size_t>(u)] = 1;
            slots.erase(slots.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < releases.size();) {
        if (releases[i].temporary == temporary && releases[i].level > keep) {
            EmitRelease(releases[i]);
            releases.erase(releases.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void GenInfo::TmpScopeOut() {
    // Registers are freed before the level closes, so the releases may borrow them. Those still
    // named by a slot or release stay taken; their level also meets the test of the next outer
    // TmpScopeOut, which can free them.
    const int L = tmpLevel--;
    for (GenPoolReg& p : pool)
        if (!p.pinned && p.level >= L && !RegisterHeld(p.reg))
            p.free = true;
    CloseLevel(true, L - 1);
}

// Emits the releases for a jump that leaves scopes above the two given levels, but keeps the
// entries. The path that does not jump still owns these values and releases them when its scopes
// close.
void GenInfo::ReleaseForJump(int scope, int tmp) {
    for (GenSlot& s : slots)
        if (s.temporary ? s.level > tmp : s.level > scope)
            ReleaseSlot(s);
    for (const GenRelease& r : releases)
        if (r.temporary ? r.level > tmp : r.level > scope)
            EmitRelease(r);
}

// Gives up the newest pending release of this register without emitting anything. True tells the
// caller that it now owns the reference and has to release or store it.
bool GenInfo::DropRelease(MIR_op_t value) {
    if (value.mode != MIR_OP_REG)
        return false;
    for (size_t i = releases.size(); i-- > 0;)
        if (releases[i].op.mode == MIR_OP_REG && releases[i].op.u.reg == value.u.reg) {
            releases.erase(releases.begin() + static_cast<long>(i));
            return true;
        }
    return false;
}

void GenInfo::ScopeOut() {
    // Unlike TmpScopeOut this closes the level first. The releases of this scope are then gone
    // when RegisterHeld is asked, so their pinned registers can be freed at once.
    const int S = scopeLevel--;
    CloseLevel(false, S - 1);
    for (GenPoolReg& p : pool)
        if (p.pinned && p.level > S - 1 && !RegisterHeld(p.reg))
            p.free = true;
}

namespace {

// The inline increment's way out when the strong count is full: the count
// never carries into the weak count.
void CountFull() { jit_fail("script object has too many references"); }

}  // namespace

void GenInfo::IncRef(MIR_op_t value, bool weak) {
    if (value.mode == MIR_OP_REG) {
        for (size_t i = 0; i < releases.size(); ++i)
            if (releases[i].op.mode == MIR_OP_REG && releases[i].op.u.reg == value.u.reg) {
                // A temporary's own reference is handed to the new owner: dropping its pending
                // release saves an increment here and a decrement later. A scoped release belongs
                // to a variable that keeps its reference, so that value is counted as usual.
                if (releases[i].temporary) {
                    releases.erase(releases.begin() + static_cast<long>(i));
                    return;
                }
                break;
            }
    }
    if ((value.mode == MIR_OP_INT || value.mode == MIR_OP_UINT) && value.u.i == 0)
        return;
    if (IsUndef(value))
        return;
    // The sequence reads memory through the value, and a memory operand needs it in a register.
    if (value.mode != MIR_OP_REG) {
        const int v = GetTmpReg(MIR_T_I64, "incref", false);
        Emit(MIR_MOV, Reg(v), value);
        value = Reg(v);
    }
    const int P = GetTmpReg(MIR_T_I64, "incref", false);
    const int C = GetTmpReg(MIR_T_I64, "refcount", false);
    MIR_insn_t skip = MIR_new_label(ctx), counted = MIR_new_label(ctx), byCall = MIR_new_label(ctx);
    Emit(MIR_BF, MIR_new_label_op(ctx, skip), value);
    // A box's table has no locator: the object model's own routine counts it.
    Emit(MIR_MOV, Reg(P), MIR_new_mem_op(ctx, MIR_T_I64, 0, value.u.reg, 0, 0));
    Emit(MIR_BF, MIR_new_label_op(ctx, byCall), Reg(P));
    Emit(MIR_MOV, Reg(P), Mem(MIR_T_I64, -8, P));
    // With a locator the count is raised in place. The other case falls through to the call.
    Emit(MIR_BT, MIR_new_label_op(ctx, counted), Reg(P));
    Append(byCall);
    ++quietCalls;
    CallProtoP(weak ? GetNamedFunc("StructWeakRef", reinterpret_cast<void*>(&StructWeakRef))
                    : GetNamedFunc("StructRef", reinterpret_cast<void*>(&StructRef)),
               value);
    --quietCalls;
    Emit(MIR_JMP, MIR_new_label_op(ctx, skip));
    Append(counted);
    Emit(MIR_SUB, Reg(P), value, Mem(MIR_T_I64, 12, P));
    Emit(MIR_MOV, Reg(C), Mem(MIR_T_I64, 8, P));
    if (!weak) {
        // At 65,535 strong references the script stops.
        MIR_insn_t fits = MIR_new_label(ctx);
        const int low = GetTmpReg(MIR_T_I64, "refcount", false);
        // Both counts share one word, so a full strong part has to be caught before the add, which
        // would otherwise carry into the weak bits.
        Emit(MIR_AND, Reg(low), Reg(C), Int(static_cast<int64_t>(kStrongMask)));
        Emit(MIR_BNE, MIR_new_label_op(ctx, fits), Reg(low), Int(static_cast<int64_t>(kStrongMask)));
        // The value may sit in its owner's register before it is counted.
        MIR_op_t ops[2] = {GetProto(MIR_T_UNDEF, 0, nullptr, false),
                           GetNamedFunc("refcount_fail", reinterpret_cast<void*>(&CountFull))};
        // Marked cold and quiet: a failure here releases none of this frame's values.
        ++quietCalls;
        ++coldCalls;
        Append(MIR_new_insn_arr(ctx, MIR_CALL, 2, ops));
        --coldCalls;
        --quietCalls;
        Append(fits);
    }
    // The weak count sits above the strong bits, so adding kWeakUnit leaves the strong count as it
    // is.
    Emit(MIR_ADD, Reg(C), Reg(C), Int(weak ? static_cast<int64_t>(kWeakUnit) : 1));
    Emit(MIR_MOV, Mem(MIR_T_I64, 8, P), Reg(C));
    Append(skip);
}

void GenInfo::IncRefAny(MIR_op_t value) {
    // Always adds a reference and, unlike IncRef, never takes over a temporary's pending one. It
    // uses the shared counting registers instead of pooled ones, and leaves a full count to
    // StructRef. An operand that is not a register is ignored.
    if (value.mode != MIR_OP_REG)
        return;
    if (decrefRegs[0] < 0)
        for (int& reg : decrefRegs)
            reg = NewFuncReg(MIR_T_I64, "decref");
    const int P = decrefRegs[0], C = decrefRegs[1], low = decrefRegs[2];
    MIR_insn_t done = MIR_new_label(ctx), call = MIR_new_label(ctx);
    Emit(MIR_BF, MIR_new_label_op(ctx, done), value);
    Emit(MIR_MOV, Reg(P), MIR_new_mem_op(ctx, MIR_T_I64, 0, value.u.reg, 0, 0));
    Emit(MIR_BF, MIR_new_label_op(ctx, call), Reg(P));
    Emit(MIR_MOV, Reg(P), Mem(MIR_T_I64, -8, P));
    Emit(MIR_BF, MIR_new_label_op(ctx, call), Reg(P));
    Emit(MIR_SUB, Reg(P), value, Mem(MIR_T_I64, 12, P));
    Emit(MIR_MOV, Reg(C), Mem(MIR_T_I64, 8, P));
    Emit(MIR_AND, Reg(low), Reg(C), Int(static_cast<int64_t>(kStrongMask)));
    Emit(MIR_BEQ, MIR_new_label_op(ctx, call), Reg(low), Int(static_cast<int64_t>(kStrongMask)));
    Emit(MIR_ADD, Reg(C), Reg(C), Int(1));
    Emit(MIR_MOV, Mem(MIR_T_I64, 8, P), Reg(C));
    Emit(MIR_JMP, MIR_new_label_op(ctx, done));
    Append(call);
    ++quietCalls;
    CallProtoP(GetNamedFunc("StructRef", reinterpret_cast<void*>(&StructRef)), value);
    --quietCalls;
    Append(done);
}

// Gives the function that releases a value of this type through a pointer, or an undefined operand
// when there is nothing to do. A reference to an object, array or bpFunc does not own it, so it
// gets none unless force is set. For a struct written in script this may enter a forward to its
// destructor.
MIR_op_t GenInfo::GetDeallocator(const bpType& type, bool force, bool weak) {
    switch (type.kind) {
    case bpString: return GetNamedFunc("string::CleanUp", reinterpret_cast<void*>(&zb_string::CleanUp));
    case bpObject:
    case bpArray:
        if (type.isRef && !force)
            return Undef();
        return weak ? GetNamedFunc("StructWeakDeref", reinterpret_cast<void*>(&StructWeakDeref))
                    : GetNamedFunc("StructDeref", reinterpret_cast<void*>(&StructDeref));
    case bpStruct: {
        ClassDef* c = type.classDef;
        if (!c || !StructNeedsCleanUp(c))
            return Undef();
        if (c->isBuiltIn)
            return GetNamedFunc((std::string(TypeName(c->name)) + "::CleanUp").c_str(),
                                reinterpret_cast<void*>(c->structCleanup));
        return c->destructor ? GetFuncNode(c->destructor) : Undef();
    }
    case bpFunc:
        if (type.isRef && !force)
            return Undef();
        return GetNamedFunc("ScopeFuncDeref", reinterpret_cast<void*>(&ScopeFuncDeref));
    default: return Undef();
    }
}

namespace {
// A range is plain bytes.
void CopyRange(void* to, const void* from) { std::memcpy(to, from, 16); }
}  // namespace

// Copies of strings share bytes: the count in the bytes' head goes up in
// place; empty strings, bytes whose address went out and counts at their
// most take the native's way.
void GenInfo::ShareString(MIR_op_t target, MIR_op_t source) {
    // The target's three fields are overwritten and nothing it held is released, so it must not
    // own bytes at this point.
    const int to = RegOf(target, "to"), from = RegOf(source, "from");
    const int d = NewFuncReg(MIR_T_I64, "bytes"), h = NewFuncReg(MIR_T_I64, "head");
    const int t = NewFuncReg(MIR_T_I64, "t");
    MIR_insn_t slow = MIR_new_label(ctx), done = MIR_new_label(ctx);
    // The head lies directly before the bytes, so the field is reached by a negative offset from
    // the data pointer.
    const int64_t holders = -static_cast<int64_t>(sizeof(ZbStringHead)) + offsetof(ZbStringHead, holders);
    Emit(MIR_MOV, Reg(d), Mem(MIR_T_I64, offsetof(zb_string, data), from));
    Emit(MIR_BEQ, MIR_new_label_op(ctx, slow), Reg(d), Int(0));
    Emit(MIR_MOV, Reg(h), Mem(MIR_T_U32, holders, d));
    Emit(MIR_AND, Reg(t), Reg(h), Int(kStringPinned | kStringHolders));
    // One comparison covers two cases: a pinned string has a bit above the holder bits, and a full
    // count equals kStringHolders. Either way the value is not below the limit, and the count is
    // left alone.
    Emit(MIR_BGE, MIR_new_label_op(ctx, slow), Reg(t), Int(kStringHolders));
    Emit(MIR_ADD, Reg(h), Reg(h), Int(1));
    Emit(MIR_MOV, Mem(MIR_T_U32, holders, d), Reg(h));
    Emit(MIR_MOV, Mem(MIR_T_I64, offsetof(zb_string, data), to), Reg(d));
    Emit(MIR_MOV, Reg(t), Mem(MIR_T_I64, offsetof(zb_string, size), from));
    Emit(MIR_MOV, Mem(MIR_T_I64, offsetof(zb_string, size), to), Reg(t));
    Emit(MIR_MOV, Reg(t), Mem(MIR_T_I64, offsetof(zb_string, capacity), from));
    Emit(MIR_MOV, Mem(MIR_T_I64, offsetof(zb_string, capacity), to), Reg(t));
    Emit(MIR_JMP, MIR_new_label_op(ctx, done));
    Append(slow);
    const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
    MIR_op_t ops[4] = {GetProto(MIR_T_UNDEF, 2, pp, true),
                       GetNamedFunc("string::Clone", reinterpret_cast<void*>(&zb_string::Share)), Reg(to), Reg(from)};
    Append(MIR_new_insn_arr(ctx, MIR_CALL, 4, ops));
    Append(done);
}

int GenInfo::RegOf(MIR_op_t v, const char* name) {
    // A value already in a register is returned as that register, not as a copy, so the caller
    // must not change it.
    if (v.mode == MIR_OP_REG)
        return static_cast<int>(v.u.reg);
    const int r = NewFuncReg(MIR_T_I64, name);
    Emit(MIR_MOV, Reg(r), v);
    return r;
}

// Copies a stack-type value into the memory at target. Strings share their bytes, ranges are
// copied whole, and a class goes through its clone function.
void GenInfo::Copy(MIR_op_t target, MIR_op_t source, const bpType& type) {
    if (type.kind == bpString) {
        ShareString(target, source);
        return;
    }
    if (type.kind == bpRange) {
        const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
        MIR_op_t ops[4] = {GetProto(MIR_T_UNDEF, 2, pp, true),
                           GetNamedFunc("range::Clone", reinterpret_cast<void*>(&CopyRange)), target, source};
        Append(MIR_new_insn_arr(ctx, MIR_CALL, 4, ops));
        return;
    }
    ClassDef* c = type.classDef;
    if (!c)
        return;
    INode* m = c->GetMember(pnClone, nullptr);
    FunctionDef* clone = nullptr;
    if (m && m->kind == nkFunctionDef)
        clone = static_cast<FunctionDef*>(m);
    if (m && m->kind == nkOverloadNode && !static_cast<OverloadNode*>(m)->overloads.empty())
        clone = static_cast<OverloadNode*>(m)->overloads.front();
    // A native clone member comes first, then one generated from script, then the class's
    // structClone hook. With none of them nothing is emitted, and the target stays as it was.
    MIR_op_t callee;
    if (clone && clone->nativeEntry)
        callee = GetNamedFunc((std::string(TypeName(c->name)) + "::Clone").c_str(), clone->nativeEntry);
    else if (clone)
        callee = GetFuncNode(clone);
    else if (c->structClone)
        callee =
            GetNamedFunc((std::string(TypeName(c->name)) + "::Clone").c_str(), reinterpret_cast<void*>(c->structClone));
    else
        return;
    const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
    MIR_op_t ops[4] = {GetProto(MIR_T_UNDEF, 2, pp, true), callee, target, source};
    Append(MIR_new_insn_arr(ctx, MIR_CALL, 4, ops));
}

MIR_op_t GenInfo::StaticAddress(VariableDef* v) {
    ClassDef* c = v->owner;
    if (batch)
        batch->AddDepends(c);
    const int r = GetTmpReg(MIR_T_I64, "tmp", false);
    const std::string name = std::string(c ? TypeName(c->name) : "") + "::__s";
    MIR_op_t block;
    // A block made by an earlier module has an address and is imported by it. Otherwise a forward
    // stands for the block, to be defined under the same name in this module: for a class Foo with
    // a variable at 16, the address is Foo::__s plus 16.
    if (c && c->staticBlock && c->staticBlock->module != m0) {
        block = GetNamedFunc(name.c_str(), c->staticBlock->addr);
    } else {
        MIR_item_t& item = ForwardOf(name);
        if (!item)
            item = MIR_new_forward(ctx, name.c_str());
        block = item ? MIR_new_ref_op(ctx, item) : Int(0);
    }
    Emit(MIR_ADD, Reg(r), block, Int(v->offset));
    return Reg(r);
}

void GenInfo::Construct2(const bpType* type, int dest) {
    // Leaves the default value of a type in result: zero for numbers, null for references, a
    // constructed value for strings and structs. Kinds without a default leave result untouched.
    if (!type)
        return;
    switch (type->kind) {
    case bpFloat: result = MIR_new_float_op(ctx, 0.0f); return;
    case bpDouble: result = MIR_new_double_op(ctx, 0.0); return;
    case bpString:
    case bpStruct: {
        ClassDef* c = type->classDef;
        if (type->kind == bpString && (!c || !c->constructors || c->constructors->overloads.empty())) {
            // Without a string class: the value is made empty in place.
            result = dest >= 0 ? Reg(dest) : FunctionRetReg(*type, -1, nullptr, false, false, false);
            CallProtoP(GetNamedFunc("string::Init", reinterpret_cast<void*>(&zb_string::Init)), result);
            owned = true;
            return;
        }
        if (!c)
            return;
        // Structs, and strings whose class has constructors, are built by the class itself as if
        // called without arguments.
        std::vector<INode*> none;
        std::vector<std::pair<short, INode*>> named;
        c->Construct2(*this, none, named, dest, false, nullptr);
        return;
    }
    case bpNil:
    case bpFlowIn:
    case bpFlowOut:
    case bpAny:
    case bpReserved:
    case bpRange:
    case bpClass: return;
    default:
        if (type->kind >= bpNoValue)
            return;
        result = Int(0);
        return;
    }
}

void GenInfo::RefCall(BlockParamType kind, int varReg, int offset, int addrReg) {
    // Notes that a variable normally kept in a register is in a frame slot for a call by
    // reference. The address register identifies the call it belongs to.
    writeBacks.push_back(GenWriteBack{kind, varReg, offset, addrReg});
}

void GenInfo::Return() {
    // Emits the release of everything the function owns at this point but keeps the lists, since
    // code after this return still owns the same values.
    for (GenSlot& s : slots)
        ReleaseSlot(s);
    for (const GenRelease& r : releases)
        EmitRelease(r);
}

void GenInfo::Call(const bpType& functionType, MIR_op_t* ops, size_t count) {
    // ops holds the prototype, the callee and then the arguments, so fewer than two cannot form a
    // call. An undefined prototype is filled in from the function type.
    if (count < 2)
        return;
    if (IsUndef(ops[0]))
        ops[0] = GetProto(functionType);
    Append(MIR_new_insn_arr(ctx, MIR_CALL, count, ops));
    for (size_t i = 0; i < writeBacks.size();) {
        bool used = false;
        // Only variables whose address went into this very call are read back. In f(ref x, g(y))
        // the call of g is emitted first and does not use x's address, so the entry waits for the
        // call of f.
        for (size_t k = 2; k < count; ++k)
            if (ops[k].mode == MIR_OP_REG && static_cast<int>(ops[k].u.reg) == writeBacks[i].addrReg)
                used = true;
        if (used) {
            MemLoad(writeBacks[i].kind, fpReg, writeBacks[i].offset, Reg(writeBacks[i].varReg));
            writeBacks.erase(writeBacks.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------
// Function setup

void ZorbelGen2::InitFunc(FunctionDef* f, const bpType& type, GenInfo& g, bool wrapper) {
    // Opens the function's item and sets up the state to emit its body. Parameters are declared in
    // the order stackret, thisArg, then the rest, and regCount goes up with each, so the register
    // numbers follow that order. An instance method with a stack result and two parameters has
    // stackret in 1, thisArg in 2 and the others in 3 and 4.
    g.ctx = kitCtx;
    g.function = f;
    g.batch = this;
    g.SetLine(f);
    const bpType& ret = type.templateArgs.empty() ? kNoResult : type.templateArgs.back();
    g.returnType = ret;
    MIR_type_t resType = ret.isRef ? MIR_T_I64 : ValueOfKind(ret.kind);
    size_t resCount = type.templateArgs.empty() || ret.kind == bpNil ? 0 : 1;
    if (ret.IsStackType() && !ret.isRef) {
        resType = MIR_T_UNDEF;
        resCount = 0;
    }
    if (resType == MIR_T_UNDEF)
        resCount = 0;
    if (type.kind == bpMemFuncPtr)
        g.hasThis = true;
    // Lists of this call only, kept for the next function.
    static thread_local std::vector<MIR_var_t> vars;
    static thread_local std::vector<MIR_type_t> types;
    vars.clear();
    std::forward_list<std::string> made;  // argN names, alive until the item is made
    if (ret.IsStackType() && !ret.isRef) {
        g.stackRetReg = ++g.regCount;
        vars.push_back(Var("stackret", MIR_T_P));
    }
    size_t first = 0;
    if (!f->isStatic && type.templateArgs.size() >= 2 && !wrapper) {
        g.hasThis = true;
        vars.push_back(Var("thisArg", ZbValueType(type.templateArgs[0])));
        g.argRegs.push_back(++g.regCount);
        first = 1;
    } else if (wrapper) {
        // A constructor's wrapper has no thisArg, but the type still lists that argument first, so
        // it is passed over.
        first = 1;
    }
    for (size_t i = first; i + 1 < type.templateArgs.size(); ++i) {
        g.argRegs.push_back(++g.regCount);
        vars.push_back(Var(ParamName(f->params, i, made), ZbValueType(type.templateArgs[i])));
    }
    // A function generated here is seldom asked for its name again (callers
    // later in the batch made it already for their forward): the item's name
    // is made in a buffer kept for the next function, not in a string of its own.
    // A constructor's wrapper follows its body: the name made for the body
    // serves for the wrapper's.
    static thread_local std::string itemName;
    static thread_local FunctionDef* itemNameOf = nullptr;  // whose plain name itemName holds
    const std::string* name = &f->genName;
    if (wrapper || name->empty()) {
        // Reuses the text only if it is known to be the plain name of this same function.
        // Otherwise it is built again, or copied from genName.
        if (!(wrapper && itemNameOf == f)) {
            itemName.clear();
            if (f->genName.empty())
                GenInfo::AppendName(f, itemName);
            else
                itemName += f->genName;
        }
        if (wrapper)
            itemName += "ccp";
        name = &itemName;
    }
    // Once "ccp" is appended the buffer no longer holds a plain name, so the note is cleared and a
    // later wrapper does not build on it.
    itemNameOf = name == &itemName && !wrapper ? f : nullptr;
    MIR_item_t item = MIR_new_func_arr(kitCtx, name->c_str(), resCount, &resType, vars.size(), vars.data());
    // A function with a wrapper is entered twice, once for each item. Compile relies on this: the
    // first visit generates the body, the second the wrapper.
    functions.push_back(f);
    g.func = item;
    types.clear();
    for (const MIR_var_t& v : vars)
        types.push_back(v.type);
    MIR_op_t proto = g.GetProto(resCount ? resType : MIR_T_UNDEF, static_cast<int>(types.size()), types.data(), false);
    MIR_item_t protoItem = proto.mode == MIR_OP_REF ? proto.u.ref : nullptr;
    if (wrapper) {
        f->mirWrapper = item;
        f->mirWrapperProto = protoItem;
    } else {
        f->mirItem = item;
        f->mirProto = protoItem;
    }
}

void ZorbelGen2::InitFunc(FunctionNode* f, const bpType& type, GenInfo& g) {
    // The same set-up for a lambda, with the leading parameter declared only for a bpFunc.
    g.ctx = kitCtx;
    g.batch = this;
    g.SetLine(f);
    const bpType ret = type.templateArgs.empty() ? bpType() : type.templateArgs.back();
    g.returnType = ret;
    MIR_type_t resType = ret.isRef ? MIR_T_I64 : ValueOfKind(ret.kind);
    size_t resCount = ret.kind == bpNil || resType == MIR_T_UNDEF ? 0 : 1;
    std::vector<MIR_var_t> vars;
    vars.reserve(type.templateArgs.size() + 1);
    std::forward_list<std::string> made;  // argN names, alive until the item is made
    if (ret.IsStackType() && !ret.isRef) {
        resCount = 0;
        g.stackRetReg = ++g.regCount;
        vars.push_back(Var("stackret", MIR_T_P));
    }
    size_t first = 0;
    if (f->type.kind == bpFunc && !type.templateArgs.empty()) {
        g.hasThis = true;
        vars.push_back(Var("thisArg", ZbValueType(type.templateArgs[0])));
        g.argRegs.push_back(++g.regCount);
        first = 1;
    }
    for (size_t i = first; i + 1 < type.templateArgs.size(); ++i) {
        g.argRegs.push_back(++g.regCount);
        vars.push_back(Var(ParamName(f->params, i, made), ZbValueType(type.templateArgs[i])));
    }
    // Asked for before mirItem is set, so that this is the name call sites used for their forward.
    // Once the item is set, GetName would hand out a new one.
    const std::string name = GenInfo::GetName(f);
    MIR_item_t item = MIR_new_func_arr(kitCtx, name.c_str(), resCount, &resType, vars.size(), vars.data());
    lambdas.push_back(f);
    g.func = item;
    f->mirItem = item;
}

// ---------------------------------------------------------------------------
// Compiling a batch

namespace {
// A batch is made for every class compiled: its lists go to the next one.
thread_local std::vector<FunctionDef*> spareFunctions;
thread_local std::vector<FunctionNode*> spareLambdas;
}  // namespace

// Clears what an earlier batch left in the error state, so it cannot fail this one. The lists
// taken over bring only their memory.
ZorbelGen2::ZorbelGen2(const ZbTokenList* t) : tokens(t) {
    kitFailed = false;
    kitError.clear();
    functions.swap(spareFunctions);
    lambdas.swap(spareLambdas);
    functions.clear();
    lambdas.clear();
}

ZorbelGen2::~ZorbelGen2() {
    functions.clear();
    lambdas.clear();
    // The larger buffer is kept for the next batch; the smaller one is freed with this object.
    if (functions.capacity() > spareFunctions.capacity())
        functions.swap(spareFunctions);
    if (lambdas.capacity() > spareLambdas.capacity())
        lambdas.swap(spareLambdas);
}

// Finishes the open module, links it, generates machine code for the functions and then the
// lambdas, and opens the next module. On an error at any step the whole batch is refused.
bool ZorbelGen2::Compile() {
    // Nothing was generated, so the module stays open for the next batch and its number is not
    // used up.
    if (functions.empty() && lambdas.empty()) {
        const bool ok = !failed && !kitFailed;
        kitFailed = false;
        return ok;
    }
    MIR_module_t module = m0;
    auto refuse = [&](const std::string& why) {
        // Nothing of a refused batch runs: no entry, no table, no static constructor.
        std::string what = functions.empty() ? std::string("a lambda") : GenInfo::GetName(functions.front());
        BRN_LOG(wxLOG_Error, L"code generation of %s refused: %s", what.c_str(), why.c_str());
        // mirItem stays set while entry is null. GetFuncNode recognises exactly this state and
        // fails any later batch that calls the function.
        for (FunctionDef* f : functions) {
            f->entry = f->wrapperEntry = f->codeStart = nullptr;
            f->codeSize = 0;
            f->lineTable = nullptr;
            f->lineCount = 0;
        }
        for (FunctionNode* f : lambdas) {
            f->entry = f->codeStart = nullptr;
            f->codeSize = 0;
        }
        // Later modules must not call into it through the shared prototypes.
        std::vector<std::string> stale;
        for (auto& entry : *h_proto)
            if (entry.second && entry.second->module == module)
                stale.push_back(entry.first);
        // The names were collected first, so the table is not changed while it is being walked.
        for (const std::string& name : stale)
            h_proto->remove(name);
        for (auto it = protoByKey.begin(); it != protoByKey.end();)
            it = it->second->module == module ? protoByKey.erase(it) : std::next(it);
    };
    // The module is closed even after an error, because NewModule cannot open another while this
    // one is unfinished. A failed one is neither loaded nor linked.
    MIR_finish_module(kitCtx);
    const bool buildFailed = failed || kitFailed;
    if (!buildFailed) {
        MIR_load_module(kitCtx, m0);
        MIR_link(kitCtx, nullptr, ZbResolveImport);
    }
    // Linking can itself report an error, so the flag is read again before any code is generated.
    if (!buildFailed && !kitFailed) {
        MIR_gen_init(kitCtx, 0);
        MIR_gen_set_optimize_level(kitCtx, 0, 2);
        for (FunctionDef* f : functions) {
            uint32_t size = 0;
            void* start = nullptr;
            // On the first visit entry is still null and the body is generated. If the function is
            // in the list again, entry is set and its wrapper's turn comes.
            if (!f->entry && f->mirItem) {
                f->entry = MIR_gen(kitCtx, 0, f->mirItem, &size, &start);
                f->codeStart = start;
                f->codeSize = size;
                f->lineTable = MIR_gen_line_table(kitCtx, f->mirItem, &f->lineCount);
            } else if (f->mirWrapper) {
                f->wrapperEntry = MIR_gen(kitCtx, 0, f->mirWrapper, nullptr, nullptr);
            }
        }
        for (FunctionNode* f : lambdas) {
            uint32_t size = 0;
            void* start = nullptr;
            f->entry = MIR_gen(kitCtx, 0, f->mirItem, &size, &start);
            f->codeStart = start;
            f->codeSize = size;
            f->lineTable = MIR_gen_line_table(kitCtx, f->mirItem, &f->lineCount);
        }
        MIR_gen_finish(kitCtx);
    }
    ZbPlaceTailFrames();
    const bool ok = !failed && !kitFailed;
    if (!ok)
        refuse(kitError.empty() ? std::string("the batch has errors") : kitError);
    // The batch keeps its outcome, while the kit's flag and message are cleared for the next one.
    failed = !ok;
    kitFailed = false;
    kitError.clear();
    functions.clear();
    lambdas.clear();
    ++moduleN;
    NewModule();
    return ok;
}

void ZorbelGen2::FillTables(ClassDef* c) {
    if (c)
        c->GenerateCodePhase2(this);
}

bool ZbGenerateClass(ClassDef* c, const ZbTokenList* tokens) {
    // True here means there is nothing to do, not that code exists. codeStarted is also set while
    // a class is still being generated, which stops a class from being entered again through its
    // own dependencies.
    if (!c || c->isBuiltIn || !c->templateParams.empty() || c->codeStarted)
        return true;
    ZorbelGen2 batch(tokens);
    const bool ok = GenerateClassCode(c, &batch);
    ZbSortCompiled();
    return ok;
}

void ZbReleaseThunks();

namespace {

void RunStatic(ClassDef* c) {
    FunctionDef* s = c ? c->staticInitialiser : nullptr;
    // Without an entry the class is left unmarked, so a later call can still run its initialiser.
    if (!s || c->staticsInitialised || !s->entry)
        return;
    // Set before the call, so an initialiser that leads back to this class does not run twice.
    c->staticsInitialised = true;
    ZBCall(s);
}

void RunStaticConstructors(const std::vector<ClassDef*>& classes, const ZbTokenList* tokens) {
    std::vector<ClassDef*> builtIn;
    // The classes are gathered first because the next loop generates code and runs scripts, and
    // the table should not be walked meanwhile. They run before the classes passed in, whose
    // initialisers may use them.
    for (auto& entry : bpInternalClasses())
        if (entry.second && entry.second->staticInitialiser && !entry.second->staticsInitialised)
            builtIn.push_back(entry.second);
    for (ClassDef* c : builtIn) {
        ZbGenerateClass(c, tokens);
        RunStatic(c);
    }
    // Classes whose initialiser was never given an item are passed over.
    for (ClassDef* c : classes)
        if (c && c->staticInitialiser && c->staticInitialiser->mirItem)
            RunStatic(c);
}

}  // namespace

void ZbInstallCodeGenerator() {
    GenInfo setUp;  // makes the kit's context on first use
    gZbClassGenerator = ZbGenerateClass;
    gZbStaticRunner = RunStaticConstructors;
}

void ZbReleaseCodeGenerator() {
    // The hooks go first, so no new code can be asked for while the tables and the context are
    // taken down.
    gZbClassGenerator = nullptr;
    gZbStaticRunner = nullptr;
    ZbReleaseThunks();
    ZbClearCompiled();
    ZbClearFrameSites();
    if (kitCtx) {
        // The kit does not allow a context to be ended with a module still open.
        if (m0)
            MIR_finish_module(kitCtx);
        MIR_finish(kitCtx);
    }
    kitCtx = nullptr;
    m0 = nullptr;
    moduleN = 0;
    // These lists and the prototype tables hold items of the context just ended, so they are
    // emptied before a new one can be made.
    moduleImports.clear();
    earlierImports.clear();
    moduleForwards.clear();
    delete imports;
    imports = nullptr;
    delete h_proto;
    h_proto = nullptr;
    protoByKey.clear();
}
