// Translation of checked functions to x86-64 machine code with asmjit.
//
// Every register of a function lives either in one of the callee-saved
// registers (the most used integer registers), in xmm8-xmm15 (the most used
// float and double registers of a function that calls nothing, where no call
// can clobber them) or in a slot of the frame, so nothing has to be saved
// around calls and a long jump out of generated code (the script error trap)
// needs no unwinding. Each instruction is translated on its own through the
// scratch registers rax, rcx, rdx, r10, r11 and xmm0, xmm1.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

#include <asmjit/x86.h>

#include "platform/mir/mirencode.h"
#include "platform/mir/mirinternal.h"

// The small emitters run for nearly every machine instruction: a call each
// cost more than their work.
#define MIRKIT_HOT inline __attribute__((always_inline))

namespace mirkit {

using namespace asmjit;
using x86::CondCode;

namespace {

constexpr int kTrapDivZero = 1;
constexpr int kTrapDivOverflow = 2;
constexpr int kTrapStackOverflow = 3;

void trapHelper(MIR_context_t ctx, int kind) {
    const char* msg = kind == kTrapDivZero         ? "integer division by zero"
                      : kind == kTrapStackOverflow ? "stack overflow"
                                                   : "integer overflow in division";
    if (ctx->trapFunc)
        ctx->trapFunc(msg);
    else
        error(ctx, MIR_runtime_error, "%s", msg);
}

// Reached through a function's entry stub on its first call, before it was
// translated.
void* lazyTranslate(MIR_item_t item) {
    MIR_func_t f = item->u.func;
    MIR_context_t ctx = f->ctx;
    if (f->entry)
        return f->entry;
    void* entry = nullptr;
    if (!item->module->linked)
        error(ctx, MIR_syntax_error, "function %s called before its module %s was linked", f->name,
              item->module->name.c_str());
    else
        entry = translate(ctx, item);
    if (!entry) {
        std::string msg = std::string("function ") + f->name + " cannot be run: it could not be translated";
        if (ctx->trapFunc)
            ctx->trapFunc(msg.c_str());
        else
            error(ctx, MIR_runtime_error, "%s", msg.c_str());
    }
    return entry;
}

class ErrorRecorder : public ErrorHandler {
public:
    std::string first;
    void handleError(Error, const char* message, BaseEmitter*) override {
        if (first.empty())
            first = message;
    }
};

constexpr size_t kArenaBytes = size_t(32) << 20;  // address space only: pages are made as written
constexpr size_t kArenaAlign = 64;

// An arena with room for size bytes, made when needed; null when the system
// offers none (the code is then mapped block by block).
CodeArena* arenaFor(MIR_context_t ctx, size_t size) {
    if (ctx->arenaUnavailable)
        return nullptr;
    if (!ctx->arenas.empty()) {
        CodeArena& last = ctx->arenas.back();
        const size_t at = (last.used + kArenaAlign - 1) / kArenaAlign * kArenaAlign;
        if (at + size <= last.size)
            return &last;
    }
    const long page = sysconf(_SC_PAGESIZE);
    const size_t bytes = std::max(kArenaBytes, (size + page - 1) / page * page);
    const int fd = memfd_create("brn-jit-code", MFD_CLOEXEC);
    if (fd < 0) {
        ctx->arenaUnavailable = true;
        return nullptr;
    }
    void* mem = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        mem = mmap(nullptr, bytes, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        close(fd);
        ctx->arenaUnavailable = true;
        return nullptr;
    }
    ctx->arenas.push_back({fd, static_cast<char*>(mem), bytes, 0});
    return &ctx->arenas.back();
}

// Installs size bytes of read+execute code; fill writes them into the buffer
// it is given, knowing the address they will run at (for relocation). Returns
// that address or null.
template <typename Fill>
void* installCode(MIR_context_t ctx, size_t size, const char* what, Fill&& fill) {
    if (CodeArena* arena = arenaFor(ctx, size)) {
        const size_t at = (arena->used + kArenaAlign - 1) / kArenaAlign * kArenaAlign;
        char* mem = arena->base + at;
        // One staging buffer serves every install: the kernel reads a fresh
        // buffer's pages far more slowly than ones it has read before.
        std::vector<uint8_t>& bytes = ctx->codeStaging;
        bytes.assign(size, 0);
        if (!fill(mem, bytes.data())) {
            error(ctx, MIR_syntax_error, "%s: relocating the code failed", what);
            return nullptr;
        }
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(arena->fd, bytes.data() + done, size - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error(ctx, MIR_alloc_error, "%s: no memory for %zu bytes of code", what, size);
                return nullptr;
            }
            done += static_cast<size_t>(n);
        }
        arena->used = at + size;
        return mem;
    }
    const long page = sysconf(_SC_PAGESIZE);
    const size_t mapped = (size + page - 1) / page * page;
    void* mem = mmap(nullptr, mapped ? mapped : page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        error(ctx, MIR_alloc_error, "%s: no memory for %zu bytes of code", what, size);
        return nullptr;
    }
    ctx->code.push_back({mem, mapped ? mapped : static_cast<size_t>(page)});
    if (!fill(mem, static_cast<uint8_t*>(mem))) {
        error(ctx, MIR_syntax_error, "%s: relocating the code failed", what);
        return nullptr;
    }
    if (mprotect(mem, ctx->code.back().size, PROT_READ | PROT_EXEC) != 0) {
        error(ctx, MIR_alloc_error, "%s: code memory cannot be made executable", what);
        return nullptr;
    }
    return mem;
}

// Where each argument of a call goes under the System V convention.
struct ArgPlace {
    enum Kind { IntReg, XmmReg, Stack } kind;
    int index;  // register index or stack slot
};

struct ArgLayout {
    std::vector<ArgPlace> places;
    int stackSlots = 0;
    int xmmUsed = 0;
    int stackBytes() const { return (stackSlots * 8 + 15) / 16 * 16; }
};

// isFloat: per argument, whether it goes in an xmm register (bytes: a
// vector of bits costs more to walk).
// The place of the next argument, given the registers and slots taken.
ArgPlace nextArgPlace(bool fl, int& ints, int& xmms, int& slots) {
    if (fl && xmms < 8)
        return {ArgPlace::XmmReg, xmms++};
    if (!fl && ints < 6)
        return {ArgPlace::IntReg, ints++};
    return {ArgPlace::Stack, slots++};
}

void layoutArgs(const std::vector<uint8_t>& isFloat, ArgLayout& l) {
    l.places.clear();
    l.stackSlots = 0;
    l.xmmUsed = 0;
    int gi = 0;
    for (bool fl : isFloat)
        l.places.push_back(nextArgPlace(fl, gi, l.xmmUsed, l.stackSlots));
}

// Working lists of translating one function, kept from one to the next so
// that they are not made anew each time.
struct Scratch {
    std::vector<int> phys;
    std::vector<int32_t> slot;
    std::vector<x86::Gp> pool, extrasUsed;
    std::vector<uint32_t> labelPos;  // by label number: where bound, or kUnbound
    std::vector<int32_t> fixHead;    // by label number: its last waiting jump, or -1
    struct Fix {
        uint32_t at;   // offset of a rel32 field
        int32_t next;  // the label's jump before, or -1
    };
    std::vector<Fix> fixes;
    std::vector<size_t> labelAt;  // by label number: its instruction's position
    // By label number: a later jmp goes to it (1: a loop whose test is at its
    // head), another later branch does (2: a loop whose test is at its end).
    std::vector<uint8_t> jumpedBack;
    std::vector<uint32_t> headAfter;  // by label number: the offset after the branch it starts with, or kUnbound
    std::vector<MIR_insn_t> labels;   // by label number
    std::vector<MIR_insn_t> insnAt;   // by position
    std::vector<int> depthDelta;
    std::vector<std::pair<size_t, size_t>> backs;
    std::vector<uint64_t> uses;
    std::vector<MIR_reg_t> ints, floats;
    std::vector<int8_t> xphys;
    std::vector<int> xmmsUsed;
    std::vector<uint8_t> isFloat;
    std::vector<int> kind;
    std::vector<int32_t> firstAt, lastAt, callsAt, fromLo, fromHi;
    std::vector<uint8_t> written, noExtra;
    // markLow32: the 32-bit operations left unextended and the MOVs and
    // RETs that extend their source (both sorted), the blocks and their sets.
    std::vector<MIR_insn_t> lowSkip, lowExtend, blockFirst, blockBody;
    std::vector<int32_t> labelBlock;
    std::vector<uint64_t> liveBits, liveNow;
    std::vector<int8_t> argOf;
    std::vector<std::pair<MIR_insn_t, int32_t>> jumps;
    std::vector<uint64_t> callWeight;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> busy;
    ArgLayout layout;
    // The block's routine that calls the trap function for "stack overflow"
    // is written after its functions: the rel32 fields of the calls to it.
    std::vector<uint32_t> overflowCalls;
    std::vector<MIR_line_t> lines;  // of the function being translated
    // Rarely run instructions that a branch skips, written after the
    // epilogue: from first to last, reached through a local label; line is
    // the source line in effect at the branch.
    struct ColdRun {
        MIR_insn_t first, last;
        uint32_t label;
        int line;
    };
    std::vector<ColdRun> coldRuns;
    struct Done {
        MIR_func_t fn;
        size_t start, end;
    };
    std::vector<Done> done;  // the block's functions translated so far
};

// Assembles with one emitter and installs the result as read+execute code.
struct Asm {
    CodeHolder code;
    ErrorRecorder errors;
    x86::Assembler a;
    Scratch scratch;

    Asm() { start(); }

    void start() {
        code.init(Environment::host());
        code.setErrorHandler(&errors);
        code.attach(&a);
    }

    // Only bytes: no asmjit label, relocation or further section was made,
    // so the buffer is the whole code.
    bool plainBytes() const { return code.labelCount() == 0 && !code.hasRelocEntries() && code.sectionCount() == 1; }

    // Empties it for the next block; its memory is kept. A block of plain
    // bytes only rewinds the buffer: setting the holder up again cost more
    // than translating a small module.
    void restart() {
        errors.first.clear();
        if (plainBytes()) {
            a._bufferPtr = a._bufferData;
            a._section->_buffer._size = 0;
            return;
        }
        code.reset(ResetPolicy::kSoft);
        start();
    }

    // Returns the installed address or null.
    void* install(MIR_context_t ctx, const char* what) {
        if (!errors.first.empty()) {
            error(ctx, MIR_syntax_error, "%s: assembling failed: %s", what, errors.first.c_str());
            return nullptr;
        }
        if (plainBytes()) {
            const size_t size = a._section->_buffer._size;
            return installCode(ctx, size, what, [&](void*, uint8_t* out) {
                std::memcpy(out, a.bufferData(), size);
                return true;
            });
        }
        code.flatten();
        code.resolveUnresolvedLinks();
        const size_t size = code.codeSize();
        return installCode(ctx, size, what, [&](void* at, uint8_t* out) {
            return code.relocateToBase(reinterpret_cast<uint64_t>(at)) == kErrorOk &&
                   code.copyFlattenedData(out, size, CopySectionFlags::kPadSectionBuffer) == kErrorOk;
        });
    }
};

// An assembler lent for one block of code. Making one costs more than
// translating a small module, so a returned one serves the next block.
class PooledAsm {
public:
    PooledAsm() {
        std::vector<std::unique_ptr<Asm>>& pool = spare();
        if (pool.empty()) {
            asm_ = std::make_unique<Asm>();
        } else {
            asm_ = std::move(pool.back());
            pool.pop_back();
        }
    }
    ~PooledAsm() {
        asm_->restart();
        spare().push_back(std::move(asm_));
    }
    PooledAsm(const PooledAsm&) = delete;
    PooledAsm& operator=(const PooledAsm&) = delete;
    Asm& operator*() { return *asm_; }

private:
    static std::vector<std::unique_ptr<Asm>>& spare() {
        static thread_local std::vector<std::unique_ptr<Asm>> pool;
        return pool;
    }
    std::unique_ptr<Asm> asm_;
};

MIRKIT_HOT void appendBytes(x86::Assembler& a, const uint8_t* bytes, size_t n) {
    if (n == 0)
        return;  // (an empty assembler has no buffer yet)
    if (a.remainingSpace() >= n) {
        std::memcpy(a._bufferPtr, bytes, n);
        a._bufferPtr += n;
        CodeBuffer& buffer = a._section->_buffer;
        buffer._size = std::max(buffer._size, a.offset());
    } else {
        a.embed(bytes, n);  // grows the buffer
    }
}

const x86::Gp kIntArgRegs[] = {x86::rdi, x86::rsi, x86::rdx, x86::rcx, x86::r8, x86::r9};
const x86::Gp kSavedRegs[] = {x86::rbx, x86::r12, x86::r13, x86::r14, x86::r15};

bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Brings the value in rax (or a register given) to the width of type t, as
// the value of a register holding it: sign- or zero-extended to 64 bits.
void extendTo(x86::Assembler& a, const x86::Gp& r, MIR_type_t t) {
    switch (t) {
    case MIR_T_I8: a.movsx(r, r.r8()); break;
    case MIR_T_U8: a.movzx(r.r32(), r.r8()); break;
    case MIR_T_I16: a.movsx(r, r.r16()); break;
    case MIR_T_U16: a.movzx(r.r32(), r.r16()); break;
    case MIR_T_I32: a.movsxd(r, r.r32()); break;
    case MIR_T_U32: a.mov(r.r32(), r.r32()); break;
    default: break;
    }
}

// An integer branch: bt/bf (flag, taken when the operand is non-zero for
// bt) or a compare-and-branch of integers, by its comparison (0 eq, 1 ne,
// 2 lt, 3 le, 4 gt, 5 ge), width and signedness.
struct IntBranch {
    bool flag = false, onTrue = false;
    int cond = 0;
    bool is32 = false, uns = false;
};

// The comparison, variant and shape of a compare code (MIR_EQ ..) or a
// compare-and-branch code (MIR_BEQ ..), counted from its family's first.
// Variants: eq/ne: 0 i64, 1 i32, 2 f, 3 d, 4 ld; the others: 0 i64, 1 i32,
// 2 u64, 3 u32, 4 f, 5 d, 6 ld.
void compareOf(int rel, int& cond, int& var) {
    static const struct { int start, len; } blocks[] = {{0, 5}, {5, 5}, {10, 7}, {17, 7}, {24, 7}, {31, 7}};
    cond = 0;
    while (rel >= blocks[cond].start + blocks[cond].len)
        ++cond;
    var = rel - blocks[cond].start;
}

// Whether code is an integer branch, and which.
bool intBranchOf(int code, IntBranch& b) {
    b = IntBranch();
    if (code == MIR_BT || code == MIR_BTS || code == MIR_BF || code == MIR_BFS) {
        b.flag = true;
        b.onTrue = code == MIR_BT || code == MIR_BTS;
        b.is32 = code == MIR_BTS || code == MIR_BFS;
        return true;
    }
    if (code < MIR_BEQ || code > MIR_LDBGE)
        return false;
    int var;
    compareOf(code - MIR_BEQ, b.cond, var);
    const bool eqne = b.cond < 2;
    if (eqne ? var > 1 : var > 3)
        return false;
    b.is32 = var == 1 || (!eqne && var == 3);
    b.uns = !eqne && (var == 2 || var == 3);
    return true;
}

// An integer branch to the label right after an unconditional jmp: the
// branch can be turned around to the jmp's target and the jmp left out.
// (Floating-point branches are not: unordered operands take neither
// negated form.)
MIR_insn_t invertibleJump(MIR_insn_t insn) {
    IntBranch kind;
    if (!intBranchOf(insn->code, kind) || insn->nops < 1 || insn->ops[0].mode != MIR_OP_LABEL)
        return nullptr;
    MIR_insn_t jump = insn->next;
    if (!jump || jump->code != MIR_JMP || jump->nops != 1 || jump->ops[0].mode != MIR_OP_LABEL)
        return nullptr;
    MIR_insn_t after = jump->next;
    if (!after || after->code != MIR_LABEL || after != insn->ops[0].u.label)
        return nullptr;
    return jump->ops[0].u.label;
}

// A jmp to one of the labels right after it (not the last of a run placed
// out of line, whose next label lies elsewhere).
bool jumpsToNext(MIR_insn_t jmp) {
    if (jmp->nops != 1 || jmp->ops[0].mode != MIR_OP_LABEL)
        return false;
    for (MIR_insn_t n = jmp->next; n && n->code == MIR_LABEL; n = n->next)
        if (n == jmp->ops[0].u.label)
            return true;
    return false;
}

class Translator {
public:
    // Functions of the same block already emitted carry their entries'
    // offsets in the block (blockEntry), which calls reach directly.
    Translator(MIR_context_t ctx, MIR_item_t item, Asm& as)
        : lines(as.scratch.lines),
          ctx_(ctx),
          f_(item->u.func),
          as_(as),
          a_(as.a),
          phys_(as.scratch.phys),
          pool_(as.scratch.pool),
          extrasUsed_(as.scratch.extrasUsed),
          slot_(as.scratch.slot),
          xphys_(as.scratch.xphys),
          xmmsUsed_(as.scratch.xmmsUsed) {
        extrasUsed_.clear();
        xmmsUsed_.clear();
        lines.clear();
    }

    // Emits the function into the shared assembler; false when it cannot be
    // translated (reported). The code then lies between start and end.
    bool run();
    size_t start = 0, end = 0;
    std::vector<MIR_line_t>& lines;  // offsets relative to start

private:
    MIR_context_t ctx_;
    MIR_func_t f_;
    Asm& as_;
    x86::Assembler& a_;
    bool ok_ = true;
    std::vector<int>& phys_;  // per register: index into pool_ or -1
    // The machine registers that hold function registers: the callee-saved
    // ones, then (in a function that calls nothing) the argument registers
    // that no incoming argument uses; only the callee-saved ones are saved.
    std::vector<x86::Gp>& pool_;
    std::vector<x86::Gp>& extrasUsed_;  // caller-saved members of pool_ in use
    std::vector<int32_t>& slot_;        // per register: rbp offset of its frame slot
    std::vector<int8_t>& xphys_;        // per register: the xmm register that holds it, or -1
    std::vector<int>& xmmsUsed_;        // the xmm registers of xphys_ in use
    // The stretches of the registers in xmm registers (see allocate): those
    // that span a call are saved around it in xmmSave_, rbp offsets by xmm
    // register (from xmm8).
    struct XmmSpan {
        int32_t from, to;
        int xmm;
    };
    std::vector<XmmSpan> xmmSpans_;
    std::array<int32_t, 8> xmmSave_{};
    int nsaved_ = 0;
    int nslots_ = 0;  // registers in frame slots
    // The function's own labels (its instructions' labels by their marks,
    // then the epilogue and the stack trap) are the translator's: a bound one
    // is a position; a jump to one not bound yet leaves a rel32 field that
    // binding fills. Far cheaper than a general assembler's labels.
    static constexpr uint32_t kUnbound = UINT32_MAX;
    uint32_t nlabels_ = 0;
    uint32_t epilogue_ = 0, stackTrap_ = 0;
    static uint32_t labelOf(MIR_insn_t label) { return label->mark; }
    void bindLocal(uint32_t label);
    // jmp (cc < 0) or jcc to a label of the function's own.
    void jumpLocal(int cc, uint32_t label);
    void jumpLocal(CondCode cc, uint32_t label) { jumpLocal(static_cast<int>(cc), label); }
    // jmp or jcc to an offset (a rel32 field to fill when kUnbound).
    void jumpTo(int cc, uint32_t at);
    // A loop's jump back to its head, which begins with an integer branch:
    // the branch made again in its place (false when it is not that).
    bool rotate(MIR_insn_t jmp);
    // After the branch that begins a block: where its way on starts, for
    // the jumps back that rotate leaves out.
    void markHead(MIR_insn_t branch);
    // Pads with nops to where a loop's pass starts: 16-byte aligned, so that
    // where it lies does not hang on the code before it.
    void alignPass();
    // Translates the instructions from first up to last (to the end for
    // null), adding to the line table; a branch over a cold run becomes a
    // branch to that run out of line, and the run waits in coldRuns.
    void emitRange(MIR_insn_t first, MIR_insn_t last, int& lastLine);
    // The last of the cold instructions an integer branch skips when it
    // goes to the label right after them, else null; none past limit
    // (unless null).
    static MIR_insn_t coldRunAfter(MIR_insn_t branch, MIR_insn_t limit);
    // A label of the translator's own, after the function's.
    uint32_t newLocal();
    void putBytes(const uint8_t* bytes, size_t n);
    // call rel32 to an offset of the block.
    void callAt(size_t target);
    // Set while an integer branch over a following jmp is translated: the
    // branch goes, negated, to the jmp's target and the jmp is left out.
    MIR_insn_t invertedTo_ = nullptr;

    void fail(const char* what) {
        if (ok_)
            error(ctx_, MIR_unsupported_error, "function %s: %s", f_->name, what);
        ok_ = false;
    }

    void allocate();
    void markLow32();
    // A 32-bit result nothing reads as 64 bits is left unextended (markLow32).
    bool unextended(MIR_insn_t insn) const {
        const std::vector<MIR_insn_t>& v = as_.scratch.lowSkip;
        return !v.empty() && std::binary_search(v.begin(), v.end(), insn);
    }
    // A MOV or RET whose source may hold such a result: it extends it.
    bool extendsSource(MIR_insn_t insn) const {
        const std::vector<MIR_insn_t>& v = as_.scratch.lowExtend;
        return !v.empty() && std::binary_search(v.begin(), v.end(), insn);
    }
    void prologue();
    void callTrap(int kind, const Label& then);

    // The common instructions in the kit's own encodings (mirencode.h);
    // false when the buffer has to grow first, which asmjit's encoder does.
    template <typename Write>
    MIRKIT_HOT bool put(Write&& write) {
        if (a_.remainingSpace() < enc::kMaxBytes)
            return false;
        enc::Writer w(a_._bufferPtr);
        write(w);
        a_._bufferPtr += w.size();
        CodeBuffer& buffer = a_._section->_buffer;
        buffer._size = std::max(buffer._size, a_.offset());
        return true;
    }
    // [base + disp32] with a 64-bit base register, the form the encodings take.
    static bool plain(const x86::Mem& m) {
        return m.hasBaseReg() && !m.hasIndex() && m.baseType() == RegType::kX86_Gpq && !m.hasSegment() &&
               m.addrType() == x86::Mem::AddrType::kDefault && !m.isRegHome();
    }
    void movRR(const x86::Gp& dst, const x86::Gp& src);
    void load(enc::Load kind, const x86::Gp& dst, const x86::Mem& m);
    void store(const x86::Mem& m, const x86::Gp& src);
    void movImm(const x86::Gp& dst, int64_t v);
    void zero(const x86::Gp& r);
    void movsxd(const x86::Gp& dst, const x86::Gp& src);
    void extend(const x86::Gp& r, MIR_type_t t);
    // op dst, b for the operations the encodings have (add, or, and, sub,
    // xor, cmp; imul for registers), else through asmjit.
    void alu(InstId id, const x86::Gp& dst, const Imm& b);
    void alu(InstId id, const x86::Gp& dst, const x86::Gp& b);
    void alu(InstId id, const x86::Gp& dst, const x86::Mem& b);

    bool isPhys(MIR_reg_t r) const { return phys_[r] >= 0; }
    // A float or double register held in an xmm register: its number, else -1.
    int xmmOf(const MIR_op_t& op) const { return op.mode == MIR_OP_REG ? xphys_[op.u.reg] : -1; }
    x86::Gp physReg(MIR_reg_t r) const { return pool_[phys_[r]]; }
    x86::Mem slotMem(MIR_reg_t r, uint32_t size = 8) const { return x86::ptr(x86::rbp, slot_[r], size); }

    x86::Mem memOperand(const MIR_mem_t& m, uint32_t size);
    // A memory operand the encodings take as it is, [machine register +
    // disp32] (what memOperand gives then): its register's number and disp.
    bool inPlace(const MIR_mem_t& m, int& base, int32_t& disp) const {
        if (!m.base || m.index || !isPhys(m.base) || !fits32(m.disp))
            return false;
        base = int(physReg(m.base).id());
        disp = static_cast<int32_t>(m.disp);
        return true;
    }
    static constexpr int kRbp = 5;  // frame slots are [rbp + disp]
    void* refAddress(MIR_item_t item);
    void loadInt(const x86::Gp& dst, const MIR_op_t& op);
    void storeInt(const MIR_op_t& op, const x86::Gp& src);
    // A constant into a frame slot or memory in one instruction; false
    // (nothing emitted) where it does not fit one.
    bool storeImm(const MIR_op_t& op, int64_t v);
    void loadXmm(const x86::Xmm& dst, const MIR_op_t& op, bool dbl);
    void storeXmm(const MIR_op_t& op, const x86::Xmm& src, bool dbl);
    void intOperation(InstId id, const MIR_op_t& b, bool is32);
    void xmmOperation(InstId id, const x86::Xmm& dst, const MIR_op_t& b, bool dbl);

    void binary(MIR_insn_t insn, InstId id, bool is32);
    // Two adjacent double divisions, the second not reading the first's
    // result, in one divpd; false (nothing emitted) where they are not.
    bool packedDivide(MIR_insn_t first);
    void highHalf(const x86::Xmm& dst, const MIR_op_t& op);
    void divide(MIR_insn_t insn, bool is32, bool isSigned, bool remainder);
    void remainderByConstant(MIR_insn_t insn, int64_t divisor);
    // Code kept out of the straight path, written after the epilogue: a
    // remainder's M * x (and x in r11) made anew when the sum before it had
    // wrapped.
    struct ColdProduct {
        Label at, back;
        x86::Gp value;
        uint64_t m;
    };
    std::vector<ColdProduct> cold_;
    // Float and double constants: read from after the function's code
    // (rip-relative), where each lies once.
    struct Constant {
        uint64_t bits;
        bool dbl;
        Label at;
    };
    std::vector<Constant> constants_;
    static uint64_t constantBits(const MIR_op_t& op);
    x86::Mem constant(const MIR_op_t& op);
    void shift(MIR_insn_t insn, InstId id, bool is32);
    void compareInts(const MIR_op_t& x, const MIR_op_t& y, bool is32);
    void compareXmm(const MIR_op_t& x, const MIR_op_t& y, bool dbl, bool swap);
    static CondCode intCond(int cond, bool uns);
    // Sets the flags for an integer branch; the condition it is taken on.
    CondCode testInt(MIR_insn_t insn, const IntBranch& kind);
    void branchInt(MIR_insn_t insn, const IntBranch& kind);
    void call(MIR_insn_t insn);
    void translateInsn(MIR_insn_t insn);
    __attribute__((noinline)) void translateOther(MIR_insn_t insn);  // the other codes, kept out of the common path
};

// Calls onReg with each register an instruction's operands use (a memory
// operand's base and index, 0 where it has none) and onLabel with each label.
template <typename OnReg, typename OnLabel>
MIRKIT_HOT void eachRegOrLabel(MIR_insn_t insn, OnReg&& onReg, OnLabel&& onLabel) {
    // Read once: the counts written in between could otherwise alias them.
    const size_t nops = insn->nops;
    const MIR_op_t* ops = insn->ops;
    for (size_t k = 0; k < nops; ++k) {
        const MIR_op_t& op = ops[k];
        if (op.mode == MIR_OP_REG) {
            onReg(op.u.reg);
        } else if (op.mode == MIR_OP_MEM) {
            onReg(op.u.mem.base);
            onReg(op.u.mem.index);
        } else if (op.mode == MIR_OP_LABEL) {
            onLabel(op.u.label);
        }
    }
}

// Where each int argument of a call goes: its argument register's index, or
// -1 (a float, or one passed on the stack); with the operand it reads.
template <typename OnArg>
void eachIntArg(MIR_context_t ctx, MIR_insn_t insn, const RegList& regs, OnArg&& onArg) {
    const Signature* sig = protoSig(ctx, resolveRef(insn->ops[0].u.ref));
    if (!sig)
        return;
    const size_t first = 2 + sig->res.size();
    int ints = 0;
    for (size_t n = first; n < insn->nops; ++n) {
        const size_t k = n - first;
        const MIR_op_t& op = insn->ops[n];
        bool fl;
        if (k < sig->args.size())
            fl = sig->args[k].type == MIR_T_F || sig->args[k].type == MIR_T_D;
        else
            fl = op.mode == MIR_OP_DOUBLE ||
                 (op.mode == MIR_OP_REG && op.u.reg < regs.size() && regs[op.u.reg].type == MIR_T_D);
        onArg(op, fl ? -1 : ints < 6 ? ints : -1);
        if (!fl)
            ++ints;
    }
}

// The operands an instruction writes: ops[from] to ops[to - 1] (from == to
// for none).
MIRKIT_HOT void resultOperands(MIR_context_t ctx, MIR_insn_t insn, size_t& from, size_t& to) {
    from = to = 0;
    if (insn->code == MIR_CALL || insn->code == MIR_INLINE) {
        const Signature* sig = protoSig(ctx, resolveRef(insn->ops[0].u.ref));
        from = 2;
        to = 2 + (sig ? sig->res.size() : 0);
    } else if (const char* shape = insnShape(insn->code); shape && shape[0] >= 'A' && shape[0] <= 'Z') {
        to = 1;
    }
}

void Translator::allocate() {
    const size_t n = f_->regs.size();
    phys_.assign(n, -1);
    slot_.assign(n, 0);
    // Uses inside loops count more: a use in a loop nested d deep weighs
    // 16^d (up to d = 4), as a loop runs more than a few times. A loop is
    // what lies between a label and a later branch back to it.
    Scratch& s = as_.scratch;
    // One walk numbers the labels (their marks) in order, finds the
    // branches back (to a label already passed), counts the uses as if
    // there were no loop, which is the count when there is none, and notes
    // where each register is first and last named; in a function with a
    // loop a second walk over the loops' stretch adds the weights. (Noting
    // every use for that cost more in the many small functions without
    // loops than the second walk does.)
    std::vector<size_t>& labelAt = s.labelAt;
    std::vector<MIR_insn_t>& labels = s.labels;
    labelAt.clear();
    labels.clear();
    s.jumpedBack.clear();
    std::vector<std::pair<size_t, size_t>>& backs = s.backs;  // (label's position, branch's position)
    backs.clear();
    std::vector<uint64_t>& uses = s.uses;
    uses.assign(n, 0);
    // A register's stretch: from its first naming (-1 for a parameter) to
    // its last. It holds no value outside it when it is first written
    // there (not read) and no branch from outside leads into it: it then
    // shares a machine register with others whose stretches it misses.
    std::vector<int32_t>& firstAt = s.firstAt;
    std::vector<int32_t>& lastAt = s.lastAt;
    std::vector<uint8_t>& written = s.written;  // first named as the result it is
    std::vector<int8_t>& argOf = s.argOf;       // last named as this int argument register of a call, or -1
    firstAt.assign(n, INT32_MAX);
    lastAt.assign(n, -1);
    written.assign(n, 0);
    argOf.assign(n, -1);
    const size_t nargs = f_->sig.args.size();
    for (size_t k = 0; k < nargs && k + 1 < n; ++k) {
        firstAt[k + 1] = -1;
        written[k + 1] = 1;
    }
    std::vector<std::pair<MIR_insn_t, int32_t>>& jumps = s.jumps;  // (label, branch's position)
    jumps.clear();
    std::vector<int32_t>& callsAt = s.callsAt;  // the calls that are not cold
    callsAt.clear();
    size_t at = 0;
    // The stretch the loops cover: from the first label branched back to,
    // to the last branch back.
    MIR_insn_t loopsFrom = nullptr;
    size_t loopsFromAt = SIZE_MAX, loopsToAt = 0;
    bool coldCalls = false;
    s.insnAt.clear();
    for (MIR_insn_t i = f_->first; i; i = i->next, ++at) {
        s.insnAt.push_back(i);
        if (i->code == MIR_LABEL) {
            i->mark = static_cast<uint32_t>(labels.size());
            labels.push_back(i);
            labelAt.push_back(at);
            s.jumpedBack.push_back(0);
        }
        const bool isCall = i->code == MIR_CALL || i->code == MIR_INLINE;
        size_t outFrom, outTo;  // the results' operands
        resultOperands(ctx_, i, outFrom, outTo);
        if (isCall) {
            i->mark = static_cast<uint32_t>(at);  // where it lies, for what lives across it
            if (i->cold)
                coldCalls = true;
            else
                callsAt.push_back(static_cast<int32_t>(at));
        }
        const size_t nops = i->nops;
        const MIR_op_t* ops = i->ops;
        auto note = [&](MIR_reg_t r, bool out) {
            if (r < 1 || r >= n)
                return;
            if (firstAt[r] == INT32_MAX) {
                firstAt[r] = static_cast<int32_t>(at);
                int named = 0;
                for (size_t k = 0; k < nops; ++k)
                    if (ops[k].mode == MIR_OP_REG)
                        named += ops[k].u.reg == r;
                    else if (ops[k].mode == MIR_OP_MEM)
                        named += (ops[k].u.mem.base == r) + (ops[k].u.mem.index == r);
                written[r] = out && named == 1;
            }
            lastAt[r] = static_cast<int32_t>(at);
            argOf[r] = -1;
            ++uses[r];
        };
        for (size_t k = 0; k < nops; ++k) {
            const MIR_op_t& op = ops[k];
            if (op.mode == MIR_OP_REG) {
                note(op.u.reg, k >= outFrom && k < outTo);
            } else if (op.mode == MIR_OP_MEM) {
                note(op.u.mem.base, false);
                note(op.u.mem.index, false);
            } else if (op.mode == MIR_OP_LABEL) {
                MIR_insn_t label = op.u.label;
                jumps.emplace_back(label, static_cast<int32_t>(at));
                // A label not passed yet may still carry an old mark.
                if (label->mark < labels.size() && labels[label->mark] == label) {
                    const size_t labelPos = labelAt[label->mark];
                    backs.emplace_back(labelPos, at);
                    // (Not a jmp that a branch before it takes in: see invertibleJump.)
                    if (i->code == MIR_JMP && !(i->prev && invertibleJump(i->prev)))
                        s.jumpedBack[label->mark] |= 1;
                    else
                        s.jumpedBack[label->mark] |= 2;
                    if (labelPos < loopsFromAt)
                        loopsFromAt = labelPos, loopsFrom = label;
                    loopsToAt = at;
                }
            }
        }
        if (isCall)
            eachIntArg(ctx_, i, f_->regs, [&](const MIR_op_t& op, int place) {
                if (op.mode == MIR_OP_REG && op.u.reg >= 1 && op.u.reg < n && lastAt[op.u.reg] == int32_t(at))
                    argOf[op.u.reg] = static_cast<int8_t>(place);
            });
    }
    // Without calls (or with only the cold calls of failures, around which
    // the caller-saved registers in use are saved) every register may live
    // in a caller-saved one.
    const bool leaf = callsAt.empty();
    const bool calls = !leaf || coldCalls;
    nlabels_ = static_cast<uint32_t>(labels.size());
    // Per label: the first and last branch to it.
    std::vector<int32_t>& fromLo = s.fromLo;
    std::vector<int32_t>& fromHi = s.fromHi;
    fromLo.assign(nlabels_, INT32_MAX);
    fromHi.assign(nlabels_, -1);
    for (const auto& [label, from] : jumps) {
        fromLo[label->mark] = std::min(fromLo[label->mark], from);
        fromHi[label->mark] = std::max(fromHi[label->mark], from);
    }
    // Per non-cold call: its weight (as a use there would weigh).
    std::vector<uint64_t>& callWeight = s.callWeight;
    callWeight.assign(callsAt.size(), 1);
    if (!backs.empty()) {
        // The loop depth changes by these at each position.
        std::vector<int>& depthDelta = s.depthDelta;
        depthDelta.assign(at + 1, 0);
        for (const auto& [label, branch] : backs) {
            ++depthDelta[label];
            --depthDelta[branch + 1];
        }
        // A use at depth d weighs 16^d (cold ones 1), of which it was
        // counted 1: only uses inside loops add.
        int depth = 0;
        size_t pos = loopsFromAt;
        size_t nextCall = std::lower_bound(callsAt.begin(), callsAt.end(), int32_t(loopsFromAt)) - callsAt.begin();
        for (MIR_insn_t i = loopsFrom; i && pos <= loopsToAt; i = i->next, ++pos) {
            depth += depthDelta[pos];
            if (depth <= 0 || i->cold)
                continue;
            const uint64_t more = (uint64_t(1) << (4 * std::min(depth, 4))) - 1;
            if (nextCall < callsAt.size() && callsAt[nextCall] < int32_t(pos))
                ++nextCall;
            if (nextCall < callsAt.size() && callsAt[nextCall] == int32_t(pos))
                callWeight[nextCall++] += more;
            eachRegOrLabel(
                i,
                [&](MIR_reg_t r) {
                    if (r >= 1 && r < n)
                        uses[r] += more;
                },
                [](MIR_insn_t) {});
        }
    }
    // Whether r holds nothing the code from a label in its stretch [a, b]
    // reads (so a branch from outside may lead there): on the straight way
    // from the label it is written before it is read, or the way leaves the
    // stretch. A short look only: beyond it, or at a branch into the
    // stretch, it counts as read.
    auto deadAfter = [&](MIR_insn_t label, MIR_reg_t r, int32_t a, int32_t b) {
        auto inside = [&](MIR_insn_t l) {
            const size_t p = labelAt[l->mark];
            return int32_t(p) >= a && int32_t(p) <= b;
        };
        // The ways to follow, from labels; each label once.
        constexpr int kWays = 16;
        MIR_insn_t todo[kWays], seen[kWays];
        int ntodo = 0, nseen = 0, steps = 0;
        auto follow = [&](MIR_insn_t l) {
            for (int k = 0; k < nseen; ++k)
                if (seen[k] == l)
                    return true;
            if (nseen == kWays)
                return false;
            seen[nseen++] = l;
            todo[ntodo++] = l;
            return true;
        };
        follow(label);
        while (ntodo) {
            for (MIR_insn_t i = todo[--ntodo]->next;; i = i->next) {
                if (!i || ++steps > 64)
                    return false;
                if (i->code == MIR_LABEL) {
                    bool known = false;
                    for (int k = 0; k < nseen; ++k)
                        known = known || seen[k] == i;
                    if (known)
                        break;
                    continue;  // (a label only reached from here on is followed on this way)
                }
                size_t outFrom, outTo;
                resultOperands(ctx_, i, outFrom, outTo);
                bool writes = false;
                for (size_t k = 0; k < i->nops; ++k) {
                    const MIR_op_t& op = i->ops[k];
                    if (op.mode == MIR_OP_REG && op.u.reg == r) {
                        if (k < outFrom || k >= outTo)
                            return false;
                        writes = true;
                    } else if (op.mode == MIR_OP_MEM && (op.u.mem.base == r || op.u.mem.index == r)) {
                        return false;
                    } else if (op.mode == MIR_OP_LABEL && inside(op.u.label) && !follow(op.u.label)) {
                        return false;
                    }
                }
                if (writes || i->code == MIR_RET || i->code == MIR_JMP)
                    break;
            }
        }
        return true;
    };
    // A stretch that holds the value only where it lies, or else the whole
    // function (-1 to INT32_MAX).
    auto stretch = [&](MIR_reg_t r, int32_t& from, int32_t& to) {
        from = -1, to = INT32_MAX;
        if (!written[r] || lastAt[r] < 0)
            return;
        // The labels inside: each reached only from inside, or with r
        // written before it is read from there on, or by a branch back
        // from further on, to which the stretch then extends (a handful of
        // labels at most are looked at: a long stretch counts as the
        // whole function).
        const int32_t a = firstAt[r];
        int32_t b = lastAt[r];
        const auto firstInside = a < 0 ? labelAt.begin() : std::upper_bound(labelAt.begin(), labelAt.end(), size_t(a));
        int looked = 0;
        for (auto k = firstInside; k != labelAt.end() && *k <= size_t(b); ++k) {
            const size_t label = size_t(k - labelAt.begin());
            if (++looked > 64)
                return;
            if (fromLo[label] >= a && fromHi[label] <= b)
                continue;
            if (deadAfter(labels[label], r, a, b))
                continue;
            if (fromLo[label] < a)
                return;
            // Longer now, the stretch is looked at again: what left it may
            // not any more.
            b = fromHi[label];
            k = firstInside - 1;
        }
        from = a, to = b;
    };
    // The calls a stretch spans (not those at its ends: arguments are read
    // before, results written after), by weight.
    auto spanned = [&](int32_t from, int32_t to) {
        uint64_t w = 0;
        for (auto c = std::upper_bound(callsAt.begin(), callsAt.end(), from); c != callsAt.end() && *c < to; ++c)
            w += callWeight[size_t(c - callsAt.begin())];
        return w;
    };
    std::vector<MIR_reg_t>& ints = s.ints;
    ints.clear();
    for (MIR_reg_t r = 1; r < n; ++r)
        if (f_->regs[r].type == MIR_T_I64 && uses[r])
            ints.push_back(r);
    // Most functions have a few registers: sorted in place, in the order
    // a stable sort gives, without the buffer that one takes.
    auto byUses = [&](MIR_reg_t x, MIR_reg_t y) { return uses[x] > uses[y]; };
    if (ints.size() <= 32) {
        for (size_t k = 1; k < ints.size(); ++k)
            for (size_t j = k; j > 0 && byUses(ints[j], ints[j - 1]); --j)
                std::swap(ints[j], ints[j - 1]);
    } else {
        std::stable_sort(ints.begin(), ints.end(), byUses);
    }
    // The callee-saved registers, then the caller-saved ones that no
    // instruction takes as scratch.
    constexpr size_t kSaved = 5;
    pool_.assign(std::begin(kSavedRegs), std::end(kSavedRegs));
    for (const x86::Gp& r : {x86::rsi, x86::rdi, x86::r8, x86::r9})
        pool_.push_back(r);
    // Incoming int parameters: their registers' indices.
    int incoming[6] = {-1, -1, -1, -1, -1, -1};  // per argument register: the parameter's register
    {
        int ints = 0;
        for (size_t k = 0; k < nargs; ++k)
            if (f_->sig.args[k].type != MIR_T_F && f_->sig.args[k].type != MIR_T_D && ints < 6)
                incoming[ints++] = static_cast<int>(k + 1);
    }
    auto argIndex = [](const x86::Gp& g) {
        for (int k = 0; k < 6; ++k)
            if (kIntArgRegs[k] == g)
                return k;
        return -1;
    };
    std::vector<std::vector<std::pair<int32_t, int32_t>>>& busy = s.busy;  // per machine register: stretches held
    std::vector<uint8_t>& noExtra = s.noExtra;
    noExtra.assign(n, 0);
    auto fits = [&](size_t p, int32_t from, int32_t to) {
        for (const auto& [x, y] : busy[p])
            if (!(to < x || y < from))
                return false;
        return true;
    };
    for (int round = 0;; ++round) {
        busy.assign(pool_.size(), {});
        std::fill(phys_.begin(), phys_.end(), -1);
        for (MIR_reg_t r : ints) {
            int32_t from, to;
            stretch(r, from, to);
            const bool param = r <= nargs;
            int chosen = -1;
            if (!noExtra[r] && (leaf || !spanned(from, to))) {
                // A caller-saved register: the one it arrives in or leaves
                // in first, then any other; a parameter never takes another
                // parameter's before the prologue has read it.
                int prefer = -1;
                if (param) {
                    for (int k = 0; k < 6; ++k)
                        if (incoming[k] == int(r))
                            prefer = k;
                } else if (argOf[r] >= 0) {
                    prefer = argOf[r];
                }
                for (int pass = 0; pass < 2 && chosen < 0; ++pass)
                    for (size_t p = kSaved; p < pool_.size() && chosen < 0; ++p) {
                        const int ai = argIndex(pool_[p]);
                        if (pass == 0 && ai != prefer)
                            continue;
                        if (param && ai >= 0 && incoming[ai] >= 0 && incoming[ai] != int(r))
                            continue;
                        if (fits(p, from, to))
                            chosen = static_cast<int>(p);
                    }
            }
            for (size_t p = 0; p < kSaved && chosen < 0; ++p)
                if (fits(p, from, to))
                    chosen = static_cast<int>(p);
            if (chosen < 0)
                continue;
            phys_[r] = chosen;
            busy[size_t(chosen)].emplace_back(from, to);
        }
        if (leaf && !calls)
            break;
        // A call loads its int arguments in order: none may read a caller-
        // saved register that an earlier argument was loaded into, and the
        // callee none at all. Where one would, its register stays off the
        // caller-saved ones.
        bool clash = false;
        for (MIR_insn_t i = f_->first; i; i = i->next) {
            if (i->code != MIR_CALL && i->code != MIR_INLINE)
                continue;
            uint32_t written = 0;  // argument registers loaded so far, by index bits
            auto check = [&](MIR_reg_t r, uint32_t against) {
                if (r < 1 || r >= n || phys_[r] < int(kSaved))
                    return;
                const int ai = argIndex(pool_[size_t(phys_[r])]);
                if (ai >= 0 && (against >> ai) & 1) {
                    noExtra[r] = 1;
                    clash = true;
                }
            };
            auto checkOp = [&](const MIR_op_t& op, uint32_t against) {
                if (op.mode == MIR_OP_REG) {
                    check(op.u.reg, against);
                } else if (op.mode == MIR_OP_MEM) {
                    check(op.u.mem.base, against);
                    check(op.u.mem.index, against);
                }
            };
            eachIntArg(ctx_, i, f_->regs, [&](const MIR_op_t& op, int place) {
                if (place < 0)
                    return;
                checkOp(op, written);
                written |= 1u << place;
            });
            checkOp(i->ops[1], written);
        }
        if (!clash)
            break;
        if (round == 3)
            for (MIR_reg_t r : ints)
                noExtra[r] = 1;
    }
    for (size_t p = 0; p < pool_.size(); ++p)
        if (!busy[p].empty()) {
            if (p < kSaved)
                ++nsaved_;
            else
                extrasUsed_.push_back(pool_[p]);
        }
    // Floats and doubles in xmm8-xmm15, which no call keeps: one whose
    // stretch spans calls is saved and restored around each, where its
    // uses gain more than that costs.
    xphys_.assign(n, -1);
    xmmSpans_.clear();
    {
        std::vector<MIR_reg_t>& floats = s.floats;
        floats.clear();
        for (MIR_reg_t r = 1; r < n; ++r)
            if ((f_->regs[r].type == MIR_T_F || f_->regs[r].type == MIR_T_D) && uses[r])
                floats.push_back(r);
        std::stable_sort(floats.begin(), floats.end(), byUses);
        // Where one register's stretch ends at the instruction that writes
        // another's first, the two may share: every instruction with a
        // float result reads its operands before it writes the result. An
        // operation hands over only its first operand, which is where its
        // result is made; one made over its second goes through xmm0.
        std::vector<MIR_insn_t>& insnAt = s.insnAt;
        auto handOver = [&](MIR_reg_t r, MIR_reg_t q, int32_t p) {
            if (p < 0 || size_t(p) >= insnAt.size() || !written[q] || firstAt[q] != p || lastAt[r] != p)
                return false;
            const MIR_insn_t i = insnAt[size_t(p)];
            size_t outFrom, outTo;
            resultOperands(ctx_, i, outFrom, outTo);
            const bool operation = i->code >= MIR_FADD && i->code <= MIR_LDDIV;
            bool read = false;
            for (size_t k = 0; k < i->nops; ++k)
                if (i->ops[k].mode == MIR_OP_REG && i->ops[k].u.reg == r) {
                    if ((k >= outFrom && k < outTo) || (operation && k != 1))
                        return false;
                    read = true;
                }
            return read;
        };
        struct Held {
            int32_t from, to;
            MIR_reg_t reg;
        };
        std::array<std::vector<Held>, 8> xbusy;
        for (MIR_reg_t r : floats) {
            int32_t from, to;
            stretch(r, from, to);
            if (!leaf && uses[r] <= 2 * spanned(from, to))
                continue;
            // First a register handed over at either end (no move), then any.
            int chosen = -1;
            for (int pass = 0; pass < 2 && chosen < 0; ++pass)
                for (int k = 0; k < 8 && chosen < 0; ++k) {
                    bool free = true, handed = false;
                    for (const Held& h : xbusy[size_t(k)]) {
                        const bool ends =
                            (h.to == from && handOver(h.reg, r, from)) || (to == h.from && handOver(r, h.reg, to));
                        handed = handed || ends;
                        free = free && (to < h.from || h.to < from || ends);
                    }
                    if (free && (pass == 1 || handed))
                        chosen = k;
                }
            if (chosen < 0)
                continue;
            xbusy[size_t(chosen)].push_back({from, to, r});
            xphys_[r] = static_cast<int8_t>(8 + chosen);
            xmmSpans_.push_back({from, to, 8 + chosen});
        }
        for (int k = 0; k < 8; ++k)
            if (!xbusy[size_t(k)].empty())
                xmmsUsed_.push_back(8 + k);
    }
    int slots = 0;
    for (MIR_reg_t r = 1; r < n; ++r)
        if (phys_[r] < 0 && xphys_[r] < 0)
            slot_[r] = -8 * nsaved_ - 8 * ++slots;
    // Where the xmm registers are kept over a call.
    xmmSave_.fill(0);
    if (calls)
        for (int x : xmmsUsed_)
            xmmSave_[size_t(x - 8)] = -8 * nsaved_ - 8 * ++slots;
    nslots_ = slots;
}

// Calls the trap function with the failure's kind; when it returns, rax is 0
// and the code goes on at `then`.
void Translator::callTrap(int kind, const Label& then) {
    // Caller-saved registers that hold values survive a trap function that
    // returns; the stack stays 16-byte aligned.
    for (const x86::Gp& r : extrasUsed_)
        a_.push(r);
    if (extrasUsed_.size() % 2)
        a_.sub(x86::rsp, 8);
    const int xmmBytes = 16 * static_cast<int>(xmmsUsed_.size());
    if (xmmBytes) {
        a_.sub(x86::rsp, xmmBytes);
        for (size_t k = 0; k < xmmsUsed_.size(); ++k)
            a_.movdqu(x86::ptr(x86::rsp, static_cast<int32_t>(16 * k)), x86::xmm(xmmsUsed_[k]));
    }
    a_.mov(x86::rdi, reinterpret_cast<uint64_t>(ctx_));
    a_.mov(x86::esi, kind);
    a_.mov(x86::rax, reinterpret_cast<uint64_t>(&trapHelper));
    a_.call(x86::rax);
    if (xmmBytes) {
        for (size_t k = 0; k < xmmsUsed_.size(); ++k)
            a_.movdqu(x86::xmm(xmmsUsed_[k]), x86::ptr(x86::rsp, static_cast<int32_t>(16 * k)));
        a_.add(x86::rsp, xmmBytes);
    }
    if (extrasUsed_.size() % 2)
        a_.add(x86::rsp, 8);
    for (size_t k = extrasUsed_.size(); k-- > 0;)
        a_.pop(extrasUsed_[k]);
    a_.xor_(x86::eax, x86::eax);
    a_.jmp(then);
}

// The fixed parts of every function are written as bytes in one piece:
// assembling them an instruction at a time cost more than the rest of a
// small function. Pushes and pops of kSavedRegs, in its order.
const uint8_t kPushSaved[5][2] = {{0x53}, {0x41, 0x54}, {0x41, 0x55}, {0x41, 0x56}, {0x41, 0x57}};
const uint8_t kPopSaved[5][2] = {{0x5B}, {0x41, 0x5C}, {0x41, 0x5D}, {0x41, 0x5E}, {0x41, 0x5F}};

// 32-bit operations give sign-extended results, but a result that nothing
// reads as 64 bits needs no extension: an accumulator (s += x in int) then
// waits one step per addition instead of two. A 32-bit add, subtract,
// multiply or and/or/xor leaves its result unextended when no path from it
// reaches a 64-bit read of its register before the register is written
// again. Reads of the low 32 bits only are the first and second operands of
// those operations and of 32-bit comparisons, branches and extensions; MOV
// and RET read such a register extending it themselves; every other read
// (an address, a call argument, a 64-bit operation, a division) is a 64-bit
// one. The operands of a sum that a division right after it redoes in 64
// bits (remainderByConstant) count as 64-bit reads.
namespace {

bool readsLow32(MIR_insn_code_t c) {
    switch (c) {
    case MIR_ADDS:
    case MIR_SUBS:
    case MIR_MULS:
    case MIR_ANDS:
    case MIR_ORS:
    case MIR_XORS:
    case MIR_EXT32:
    case MIR_UEXT32:
    case MIR_BTS:
    case MIR_BFS:
    case MIR_EQS:
    case MIR_NES:
    case MIR_LTS:
    case MIR_ULTS:
    case MIR_LES:
    case MIR_ULES:
    case MIR_GTS:
    case MIR_UGTS:
    case MIR_GES:
    case MIR_UGES:
    case MIR_BEQS:
    case MIR_BNES:
    case MIR_BLTS:
    case MIR_UBLTS:
    case MIR_BLES:
    case MIR_UBLES:
    case MIR_BGTS:
    case MIR_UBGTS:
    case MIR_BGES:
    case MIR_UBGES: return true;
    default: return false;
    }
}

// The 32-bit operations translated by binary(), whose extension may go.
bool extendsResult(MIR_insn_code_t c) {
    return c == MIR_ADDS || c == MIR_SUBS || c == MIR_MULS || c == MIR_ANDS || c == MIR_ORS || c == MIR_XORS;
}

bool endsBlock(MIR_insn_code_t c) {
    return c == MIR_JMP || c == MIR_RET || c == MIR_SWITCH || (c >= MIR_BT && c <= MIR_LDBGE);
}

}  // namespace

void Translator::markLow32() {
    Scratch& s = as_.scratch;
    const size_t n = f_->regs.size();
    s.lowSkip.clear();
    s.lowExtend.clear();
    bool any = false;
    for (MIR_insn_t i = f_->first; i && !any; i = i->next)
        any = extendsResult(i->code) && i->ops[0].mode == MIR_OP_REG;
    if (!any)
        return;
    // Blocks: a label starts one, a jump, branch, switch or return ends one.
    std::vector<MIR_insn_t>& firsts = s.blockFirst;
    firsts.clear();
    std::vector<int32_t>& labelBlock = s.labelBlock;
    labelBlock.assign(nlabels_, -1);
    bool open = false;
    for (MIR_insn_t i = f_->first; i; i = i->next) {
        if (!open || i->code == MIR_LABEL) {
            firsts.push_back(i);
            open = true;
        }
        if (i->code == MIR_LABEL && labelOf(i) < nlabels_)
            labelBlock[labelOf(i)] = static_cast<int32_t>(firsts.size() - 1);
        if (endsBlock(i->code))
            open = false;
    }
    const size_t blocks = firsts.size();
    const size_t words = (n + 63) / 64;
    // Too large to be worth it: everything stays extended.
    if (blocks * words > (size_t(1) << 22))
        return;
    std::vector<uint64_t>& live = s.liveBits;  // per block: in, out, 64-bit reads first, writes
    live.assign(blocks * words * 4, 0);
    auto in = [&](size_t b) { return &live[(b * 4 + 0) * words]; };
    auto out = [&](size_t b) { return &live[(b * 4 + 1) * words]; };
    auto use = [&](size_t b) { return &live[(b * 4 + 2) * words]; };
    auto def = [&](size_t b) { return &live[(b * 4 + 3) * words]; };
    auto has = [](const uint64_t* set, MIR_reg_t r) { return (set[r >> 6] >> (r & 63)) & 1; };
    auto add = [](uint64_t* set, MIR_reg_t r) { set[r >> 6] |= uint64_t(1) << (r & 63); };
    auto drop = [](uint64_t* set, MIR_reg_t r) { set[r >> 6] &= ~(uint64_t(1) << (r & 63)); };
    // Calls onRead(reg) for each 64-bit read and onWrite(reg) for each write.
    auto operands = [&](MIR_insn_t i, auto&& onRead, auto&& onWrite) {
        size_t from, to;
        resultOperands(ctx_, i, from, to);
        const MIR_insn_code_t c = i->code;
        bool low = readsLow32(c);
        if (low && (c == MIR_ADDS || c == MIR_SUBS) && i->next) {
            const MIR_insn_code_t d = i->next->code;
            low = !(d == MIR_DIVS || d == MIR_MODS || d == MIR_UDIVS || d == MIR_UMODS);
        }
        // A function of the kit extends its 32-bit parameters itself.
        const Signature* lowArgs = nullptr;
        if ((c == MIR_CALL || c == MIR_INLINE) && i->ops[1].mode == MIR_OP_REF) {
            const MIR_item_t callee = resolveRef(i->ops[1].u.ref);
            if (callee && callee->item_type == MIR_func_item && callee->u.func)
                lowArgs = protoSig(ctx_, resolveRef(i->ops[0].u.ref));
        }
        for (size_t k = 0; k < i->nops; ++k) {
            const MIR_op_t& op = i->ops[k];
            if (op.mode == MIR_OP_MEM) {
                if (op.u.mem.base && op.u.mem.base < n)
                    onRead(op.u.mem.base);
                if (op.u.mem.index && op.u.mem.index < n)
                    onRead(op.u.mem.index);
            } else if (op.mode == MIR_OP_REG && op.u.reg < n && k >= from && k < to) {
                onWrite(op.u.reg);
            } else if (op.mode == MIR_OP_REG && op.u.reg < n) {
                const bool lowRead =
                    (low && (k == 1 || k == 2)) || (c == MIR_MOV && k == 1) || (c == MIR_RET && k == 0) ||
                    (lowArgs && k >= to && k - to < lowArgs->args.size() && lowArgs->args[k - to].type == MIR_T_I32);
                if (!lowRead)
                    onRead(op.u.reg);
            }
        }
    };
    // Successors: the next block unless the last instruction goes elsewhere
    // for sure, and every label an instruction of the block names.
    auto eachSuccessor = [&](size_t b, auto&& onBlock) {
        MIR_insn_t last = firsts[b];
        for (MIR_insn_t i = firsts[b]; i && (b + 1 >= blocks || i != firsts[b + 1]); i = i->next) {
            last = i;
            for (size_t k = 0; k < i->nops; ++k)
                if (i->ops[k].mode == MIR_OP_LABEL && labelOf(i->ops[k].u.label) < nlabels_ &&
                    labelBlock[labelOf(i->ops[k].u.label)] >= 0)
                    onBlock(size_t(labelBlock[labelOf(i->ops[k].u.label)]));
        }
        if (last->code != MIR_JMP && last->code != MIR_RET && b + 1 < blocks)
            onBlock(b + 1);
    };
    for (size_t b = 0; b < blocks; ++b) {
        uint64_t* u = use(b);
        uint64_t* d = def(b);
        // An instruction reads its operands before it writes its results.
        for (MIR_insn_t i = firsts[b]; i && (b + 1 >= blocks || i != firsts[b + 1]); i = i->next) {
            operands(
                i,
                [&](MIR_reg_t r) {
                    if (!has(d, r))
                        add(u, r);
                },
                [](MIR_reg_t) {});
            operands(
                i, [](MIR_reg_t) {}, [&](MIR_reg_t r) { add(d, r); });
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = blocks; b-- > 0;) {
            uint64_t* o = out(b);
            eachSuccessor(b, [&](size_t t) {
                const uint64_t* ti = in(t);
                for (size_t w = 0; w < words; ++w)
                    o[w] |= ti[w];
            });
            uint64_t* bi = in(b);
            const uint64_t* u = use(b);
            const uint64_t* d = def(b);
            for (size_t w = 0; w < words; ++w) {
                const uint64_t v = u[w] | (o[w] & ~d[w]);
                if (v != bi[w]) {
                    bi[w] = v;
                    changed = true;
                }
            }
        }
    }
    std::vector<MIR_insn_t>& body = s.blockBody;
    std::vector<uint64_t>& now = s.liveNow;
    now.assign(words, 0);
    auto eachInsn = [&](size_t b, auto&& onInsn) {
        for (MIR_insn_t i = firsts[b]; i && (b + 1 >= blocks || i != firsts[b + 1]); i = i->next)
            onInsn(i);
    };
    // The result that may stay unextended: a 32-bit operation's, a register
    // copy's (which then copies what it finds) or a 32-bit call result's.
    auto skippedResult = [&](MIR_insn_t i) -> const MIR_op_t* {
        const MIR_op_t* r = nullptr;
        if (extendsResult(i->code) || (i->code == MIR_MOV && i->ops[1].mode == MIR_OP_REG))
            r = &i->ops[0];
        else if (i->code == MIR_CALL || i->code == MIR_INLINE) {
            const Signature* sig = protoSig(ctx_, resolveRef(i->ops[0].u.ref));
            if (sig && sig->res.size() == 1 && sig->res[0] == MIR_T_I32 && i->nops > 2)
                r = &i->ops[2];
        }
        return r && r->mode == MIR_OP_REG && r->u.reg < n && f_->regs[r->u.reg].type == MIR_T_I64 ? r : nullptr;
    };
    for (size_t b = 0; b < blocks; ++b) {
        body.clear();
        eachInsn(b, [&](MIR_insn_t i) { body.push_back(i); });
        std::copy(out(b), out(b) + words, now.begin());
        for (size_t k = body.size(); k-- > 0;) {
            MIR_insn_t i = body[k];
            if (const MIR_op_t* r = skippedResult(i); r && !has(now.data(), r->u.reg))
                s.lowSkip.push_back(i);
            operands(
                i, [](MIR_reg_t) {}, [&](MIR_reg_t r) { drop(now.data(), r); });
            operands(
                i, [&](MIR_reg_t r) { add(now.data(), r); }, [](MIR_reg_t) {});
        }
    }
    std::sort(s.lowSkip.begin(), s.lowSkip.end());
    if (s.lowSkip.empty())
        return;
    // Forward: where a register may hold an unextended result, a MOV or RET
    // reading it extends it (registers serve other values elsewhere). A
    // copy left unextended passes on what its source holds: unextended
    // only where the source may be.
    auto isSkip = [&](MIR_insn_t i) { return std::binary_search(s.lowSkip.begin(), s.lowSkip.end(), i); };
    auto pass = [&](MIR_insn_t i, uint64_t* set) {
        const bool skip = isSkip(i) && (i->code != MIR_MOV || has(set, i->ops[1].u.reg));
        operands(
            i, [](MIR_reg_t) {},
            [&](MIR_reg_t r) {
                if (skip)
                    add(set, r);
                else
                    drop(set, r);
            });
    };
    // in: may be unextended on entry.
    std::fill(live.begin(), live.end(), 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = 0; b < blocks; ++b) {
            std::copy(in(b), in(b) + words, now.begin());
            eachInsn(b, [&](MIR_insn_t i) { pass(i, now.data()); });
            eachSuccessor(b, [&](size_t t) {
                uint64_t* ti = in(t);
                for (size_t w = 0; w < words; ++w)
                    if ((ti[w] | now[w]) != ti[w]) {
                        ti[w] |= now[w];
                        changed = true;
                    }
            });
        }
    }
    for (size_t b = 0; b < blocks; ++b) {
        std::copy(in(b), in(b) + words, now.begin());
        eachInsn(b, [&](MIR_insn_t i) {
            const int src = i->code == MIR_MOV ? 1 : i->code == MIR_RET && i->nops ? 0 : -1;
            if (src >= 0 && i->ops[src].mode == MIR_OP_REG && i->ops[src].u.reg < n &&
                has(now.data(), i->ops[src].u.reg))
                s.lowExtend.push_back(i);
            pass(i, now.data());
        });
    }
    std::sort(s.lowExtend.begin(), s.lowExtend.end());
}

void Translator::prologue() {
    int frame = nslots_ * 8;
    // The word that keeps the stack aligned is zero: the script stack walk
    // reads every word, and one left as it was could be an old return
    // address, a frame that is not there.
    const bool pad = (nsaved_ * 8 + frame) % 16 != 0;
    uint8_t code[48];
    size_t n = 0;
    auto put = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            code[n++] = b;
    };
    put({0x55, 0x48, 0x89, 0xE5});  // push rbp; mov rbp, rsp
    for (int k = 0; k < nsaved_; ++k) {
        code[n++] = kPushSaved[k][0];
        if (k)
            code[n++] = kPushSaved[k][1];
    }
    if (frame > 0 && frame < 128) {
        put({0x48, 0x83, 0xEC, static_cast<uint8_t>(frame)});  // sub rsp, imm8
    } else if (frame) {
        put({0x48, 0x81, 0xEC});  // sub rsp, imm32
        const uint32_t v = static_cast<uint32_t>(frame);
        std::memcpy(code + n, &v, 4);
        n += 4;
    }
    if (pad)
        put({0x6A, 0x00});  // push 0
    // Endless recursion stops at the limit instead of running off the stack:
    // mov rax, &limit; cmp rsp, [rax]
    put({0x48, 0xB8});
    const uint64_t limit = reinterpret_cast<uint64_t>(&ctx_->stackLimit);
    std::memcpy(code + n, &limit, 8);
    n += 8;
    put({0x48, 0x3B, 0x20});
    putBytes(code, n);
    jumpLocal(CondCode::kB, stackTrap_);

    // The parameters' places, as the caller laid them out.
    int ints = 0, xmms = 0, slots = 0;
    for (size_t i = 0; i < f_->sig.args.size(); ++i) {
        const MIR_reg_t r = static_cast<MIR_reg_t>(i + 1);
        const MIR_type_t t = f_->sig.args[i].type;
        const bool fl = t == MIR_T_F || t == MIR_T_D;
        const ArgPlace p = nextArgPlace(fl, ints, xmms, slots);
        if (fl) {
            x86::Xmm x = p.kind == ArgPlace::XmmReg ? x86::xmm(p.index) : x86::xmm0;
            if (p.kind == ArgPlace::Stack)
                a_.movsd(x, x86::qword_ptr(x86::rbp, 16 + 8 * p.index));
            if (xphys_[r] >= 0)
                a_.movaps(x86::xmm(xphys_[r]), x);
            else if (t == MIR_T_F)
                a_.movss(slotMem(r, 4), x);
            else
                a_.movsd(slotMem(r), x);
            continue;
        }
        // Straight from the argument register where no extension or only a
        // 32-bit one is needed: no register given out is an incoming one.
        const bool whole = t == MIR_T_I64 || t == MIR_T_U64 || t == MIR_T_P;
        if (p.kind == ArgPlace::IntReg && (whole || (t == MIR_T_I32 && isPhys(r)))) {
            const x86::Gp& from = kIntArgRegs[p.index];
            if (!whole)
                movsxd(physReg(r), from);
            else if (isPhys(r) && physReg(r) != from)
                movRR(physReg(r), from);
            else if (isPhys(r))
                ;  // arrived where it lives
            else
                store(slotMem(r), from);
            continue;
        }
        if (p.kind == ArgPlace::IntReg)
            movRR(x86::rax, kIntArgRegs[p.index]);
        else
            load(enc::Load::I64, x86::rax, x86::qword_ptr(x86::rbp, 16 + 8 * p.index));
        extend(x86::rax, t);
        if (isPhys(r))
            movRR(physReg(r), x86::rax);
        else
            store(slotMem(r), x86::rax);
    }
}

MIRKIT_HOT void Translator::putBytes(const uint8_t* bytes, size_t n) { appendBytes(a_, bytes, n); }

void Translator::callAt(size_t target) {
    uint8_t b[5] = {0xE8};
    const int32_t rel = static_cast<int32_t>(int64_t(target) - int64_t(a_.offset() + 5));
    std::memcpy(b + 1, &rel, 4);
    putBytes(b, 5);
}

void Translator::bindLocal(uint32_t label) {
    Scratch& s = as_.scratch;
    const uint32_t here = static_cast<uint32_t>(a_.offset());
    s.labelPos[label] = here;
    for (int32_t f = s.fixHead[label]; f >= 0; f = s.fixes[f].next) {
        const int32_t rel = static_cast<int32_t>(here - (s.fixes[f].at + 4));
        std::memcpy(a_.bufferData() + s.fixes[f].at, &rel, 4);
    }
    s.fixHead[label] = -1;
}

void Translator::jumpTo(int cc, uint32_t at) {
    const int64_t here = static_cast<int64_t>(a_.offset());
    uint8_t b[6];
    size_t n = 0;
    if (at != kUnbound && int64_t(at) - (here + 2) >= -128 && int64_t(at) - (here + 2) <= 127) {
        // Back within reach of a byte: the short form.
        b[n++] = cc < 0 ? 0xEB : static_cast<uint8_t>(0x70 + cc);
        b[n++] = static_cast<uint8_t>(int64_t(at) - (here + 2));
        putBytes(b, n);
        return;
    }
    if (cc < 0) {
        b[n++] = 0xE9;
    } else {
        b[n++] = 0x0F;
        b[n++] = static_cast<uint8_t>(0x80 + cc);
    }
    const int32_t rel = at != kUnbound ? static_cast<int32_t>(int64_t(at) - (here + int64_t(n) + 4)) : 0;
    std::memcpy(b + n, &rel, 4);
    n += 4;
    putBytes(b, n);
}

void Translator::jumpLocal(int cc, uint32_t label) {
    Scratch& s = as_.scratch;
    const uint32_t at = s.labelPos[label];
    jumpTo(cc, at);
    if (at == kUnbound) {
        s.fixes.push_back({static_cast<uint32_t>(a_.offset() - 4), s.fixHead[label]});
        s.fixHead[label] = static_cast<int32_t>(s.fixes.size() - 1);
    }
}

MIRKIT_HOT void Translator::movRR(const x86::Gp& dst, const x86::Gp& src) {
    if (!put([&](enc::Writer& w) { w.movRR(int(dst.id()), int(src.id()), dst.size() == 8); }))
        a_.mov(dst, src);
}

MIRKIT_HOT void Translator::load(enc::Load kind, const x86::Gp& dst, const x86::Mem& m) {
    if (plain(m) && put([&](enc::Writer& w) { w.load(kind, int(dst.id()), int(m.baseId()), m.offsetLo32()); }))
        return;
    switch (kind) {
    case enc::Load::I8:
    case enc::Load::I16: a_.movsx(dst.r64(), m); break;
    case enc::Load::U8:
    case enc::Load::U16: a_.movzx(dst.r32(), m); break;
    case enc::Load::I32: a_.movsxd(dst.r64(), m); break;
    case enc::Load::U32: a_.mov(dst.r32(), m); break;
    case enc::Load::I64: a_.mov(dst.r64(), m); break;
    }
}

MIRKIT_HOT void Translator::store(const x86::Mem& m, const x86::Gp& src) {
    if (!plain(m) ||
        !put([&](enc::Writer& w) { w.store(int(src.size()), int(m.baseId()), m.offsetLo32(), int(src.id())); }))
        a_.mov(m, src);
}

MIRKIT_HOT void Translator::movImm(const x86::Gp& dst, int64_t v) {
    if (!put([&](enc::Writer& w) { w.movImm(int(dst.id()), v); }))
        a_.mov(dst.r64(), v);
}

MIRKIT_HOT void Translator::zero(const x86::Gp& r) {
    if (!put([&](enc::Writer& w) { w.zero(int(r.id())); }))
        a_.xor_(r.r32(), r.r32());
}

MIRKIT_HOT void Translator::movsxd(const x86::Gp& dst, const x86::Gp& src) {
    if (!put([&](enc::Writer& w) { w.movsxdRR(int(dst.id()), int(src.id())); }))
        a_.movsxd(dst.r64(), src.r32());
}

void Translator::extend(const x86::Gp& r, MIR_type_t t) {
    if (t == MIR_T_I32)
        movsxd(r, r);
    else
        extendTo(a_, r, t);
}

namespace {

// The encodings' operation for an instruction, if they have it.
bool aluOf(InstId id, enc::Alu& op) {
    namespace I = x86::Inst;
    switch (id) {
    case I::kIdAdd: op = enc::Alu::Add; return true;
    case I::kIdOr: op = enc::Alu::Or; return true;
    case I::kIdAnd: op = enc::Alu::And; return true;
    case I::kIdSub: op = enc::Alu::Sub; return true;
    case I::kIdXor: op = enc::Alu::Xor; return true;
    case I::kIdCmp: op = enc::Alu::Cmp; return true;
    default: return false;
    }
}

}  // namespace

void Translator::alu(InstId id, const x86::Gp& dst, const Imm& b) {
    enc::Alu op;
    const int64_t v = b.value();
    if (aluOf(id, op) && fits32(v) &&
        put([&](enc::Writer& w) { w.aluImm(op, int(dst.id()), static_cast<int32_t>(v), dst.size() == 8); }))
        return;
    a_.emit(id, dst, b);
}

void Translator::alu(InstId id, const x86::Gp& dst, const x86::Gp& b) {
    enc::Alu op;
    const bool is64 = dst.size() == 8;
    if (aluOf(id, op) && put([&](enc::Writer& w) { w.aluRR(op, int(dst.id()), int(b.id()), is64); }))
        return;
    if (id == x86::Inst::kIdImul && put([&](enc::Writer& w) { w.imulRR(int(dst.id()), int(b.id()), is64); }))
        return;
    a_.emit(id, dst, b);
}

void Translator::alu(InstId id, const x86::Gp& dst, const x86::Mem& b) {
    enc::Alu op;
    if (aluOf(id, op) && plain(b) &&
        put([&](enc::Writer& w) { w.aluRM(op, int(dst.id()), int(b.baseId()), b.offsetLo32(), dst.size() == 8); }))
        return;
    a_.emit(id, dst, b);
}

x86::Mem Translator::memOperand(const MIR_mem_t& m, uint32_t size) {
    // The registers were checked when the function was finished.
    bool haveBase = false;
    if (m.base) {
        if (isPhys(m.base) && fits32(m.disp)) {
            if (!m.index)
                return x86::ptr(physReg(m.base), static_cast<int32_t>(m.disp), size);
            if (isPhys(m.index))
                return x86::ptr(physReg(m.base), physReg(m.index), __builtin_ctz(m.scale), static_cast<int32_t>(m.disp),
                                size);
        }
        if (isPhys(m.base))
            movRR(x86::r11, physReg(m.base));
        else
            load(enc::Load::I64, x86::r11, slotMem(m.base));
        haveBase = true;
    }
    int64_t disp = m.disp;
    if (!fits32(disp) || !haveBase) {
        if (haveBase) {
            movImm(x86::r10, disp);
            alu(x86::Inst::kIdAdd, x86::r11, x86::r10);
        } else {
            movImm(x86::r11, disp);
        }
        disp = 0;
    }
    if (!m.index)
        return x86::ptr(x86::r11, static_cast<int32_t>(disp), size);
    x86::Gp index = x86::r10;
    if (isPhys(m.index))
        index = physReg(m.index);
    else
        load(enc::Load::I64, x86::r10, slotMem(m.index));
    return x86::ptr(x86::r11, index, __builtin_ctz(m.scale), static_cast<int32_t>(disp), size);
}

void* Translator::refAddress(MIR_item_t ref) {
    MIR_item_t item = resolveRef(ref);
    if (!item || item->item_type == MIR_forward_item) {
        fail("reference to an unresolved forward");
        return nullptr;
    }
    if (!item->addr) {
        std::string msg = "reference to " + std::string(itemName(ctx_, item)) + ", which is not loaded and linked";
        fail(msg.c_str());
        return nullptr;
    }
    return item->addr;
}

void Translator::loadInt(const x86::Gp& dst, const MIR_op_t& op) {
    switch (op.mode) {
    case MIR_OP_REG:
        if (isPhys(op.u.reg)) {
            if (physReg(op.u.reg) != dst)
                movRR(dst, physReg(op.u.reg));
        } else if (!put([&](enc::Writer& w) { w.load(enc::Load::I64, int(dst.id()), kRbp, slot_[op.u.reg]); })) {
            load(enc::Load::I64, dst, slotMem(op.u.reg));
        }
        break;
    case MIR_OP_INT:
    case MIR_OP_UINT:
        if (op.u.i == 0)
            zero(dst);
        else
            movImm(dst, op.u.i);
        break;
    case MIR_OP_REF: movImm(dst, static_cast<int64_t>(reinterpret_cast<uint64_t>(refAddress(op.u.ref)))); break;
    case MIR_OP_MEM: {
        enc::Load kind = enc::Load::I64;
        uint32_t size = 8;
        switch (op.u.mem.type) {
        case MIR_T_I8: kind = enc::Load::I8, size = 1; break;
        case MIR_T_U8: kind = enc::Load::U8, size = 1; break;
        case MIR_T_I16: kind = enc::Load::I16, size = 2; break;
        case MIR_T_U16: kind = enc::Load::U16, size = 2; break;
        case MIR_T_I32: kind = enc::Load::I32, size = 4; break;
        case MIR_T_U32: kind = enc::Load::U32, size = 4; break;
        default: break;
        }
        int base;
        int32_t disp;
        if (inPlace(op.u.mem, base, disp) && put([&](enc::Writer& w) { w.load(kind, int(dst.id()), base, disp); }))
            break;
        load(kind, dst, memOperand(op.u.mem, size));
        break;
    }
    default: fail("integer operand of an unknown kind");
    }
}

void Translator::storeInt(const MIR_op_t& op, const x86::Gp& src) {
    if (op.mode == MIR_OP_REG) {
        if (isPhys(op.u.reg)) {
            if (physReg(op.u.reg) != src)
                movRR(physReg(op.u.reg), src);
        } else if (!put([&](enc::Writer& w) { w.store(int(src.size()), kRbp, slot_[op.u.reg], int(src.id())); })) {
            store(slotMem(op.u.reg), src);
        }
        return;
    }
    if (op.mode != MIR_OP_MEM) {
        fail("integer result into something that is not a register or memory");
        return;
    }
    int size = 8;
    switch (op.u.mem.type) {
    case MIR_T_I8:
    case MIR_T_U8: size = 1; break;
    case MIR_T_I16:
    case MIR_T_U16: size = 2; break;
    case MIR_T_I32:
    case MIR_T_U32: size = 4; break;
    default: break;
    }
    int base;
    int32_t disp;
    if (inPlace(op.u.mem, base, disp) && put([&](enc::Writer& w) { w.store(size, base, disp, int(src.id())); }))
        return;
    switch (op.u.mem.type) {
    case MIR_T_I8:
    case MIR_T_U8: store(memOperand(op.u.mem, 1), src.r8()); break;
    case MIR_T_I16:
    case MIR_T_U16: store(memOperand(op.u.mem, 2), src.r16()); break;
    case MIR_T_I32:
    case MIR_T_U32: store(memOperand(op.u.mem, 4), src.r32()); break;
    default: store(memOperand(op.u.mem, 8), src); break;
    }
}

bool Translator::storeImm(const MIR_op_t& op, int64_t v) {
    int size = 8;
    if (op.mode == MIR_OP_MEM) {
        switch (op.u.mem.type) {
        case MIR_T_I8:
        case MIR_T_U8: size = 1; break;
        case MIR_T_I16:
        case MIR_T_U16: size = 2; break;
        case MIR_T_I32:
        case MIR_T_U32: size = 4; break;
        case MIR_T_I64:
        case MIR_T_U64:
        case MIR_T_P: break;
        default: return false;
        }
    } else if (op.mode != MIR_OP_REG) {
        return false;
    }
    // Smaller stores keep the low bytes; 8 bytes take a sign-extended 32.
    if (size == 8 && !fits32(v))
        return false;
    const x86::Mem m = op.mode == MIR_OP_REG ? slotMem(op.u.reg) : memOperand(op.u.mem, static_cast<uint32_t>(size));
    if (!plain(m) || !put([&](enc::Writer& w) { w.storeImm(size, int(m.baseId()), m.offsetLo32(), v); })) {
        const int64_t cut = size == 8 ? v : size == 4 ? int32_t(v) : size == 2 ? int16_t(v) : int8_t(v);
        a_.mov(m, Imm(cut));
    }
    return true;
}

void Translator::loadXmm(const x86::Xmm& dst, const MIR_op_t& op, bool dbl) {
    switch (op.mode) {
    case MIR_OP_REG:
        if (xphys_[op.u.reg] >= 0) {
            if (int(dst.id()) != xphys_[op.u.reg])
                a_.movaps(dst, x86::xmm(xphys_[op.u.reg]));
        } else if (dbl)
            a_.movsd(dst, slotMem(op.u.reg));
        else
            a_.movss(dst, slotMem(op.u.reg, 4));
        break;
    case MIR_OP_FLOAT:
    case MIR_OP_DOUBLE:
        if (constantBits(op) == 0)
            a_.xorps(dst, dst);
        else if (op.mode == MIR_OP_DOUBLE)
            a_.movsd(dst, constant(op));
        else
            a_.movss(dst, constant(op));
        break;
    case MIR_OP_MEM:
        if (dbl)
            a_.movsd(dst, memOperand(op.u.mem, 8));
        else
            a_.movss(dst, memOperand(op.u.mem, 4));
        break;
    default: fail("floating-point operand of an unknown kind");
    }
}

void Translator::storeXmm(const MIR_op_t& op, const x86::Xmm& src, bool dbl) {
    x86::Mem m;
    if (const int x = xmmOf(op); x >= 0) {
        if (int(src.id()) != x)
            a_.movaps(x86::xmm(x), src);
        return;
    }
    if (op.mode == MIR_OP_REG)
        m = slotMem(op.u.reg, dbl ? 8 : 4);
    else if (op.mode == MIR_OP_MEM)
        m = memOperand(op.u.mem, dbl ? 8 : 4);
    else {
        fail("floating-point result into something that is not a register or memory");
        return;
    }
    if (dbl)
        a_.movsd(m, src);
    else
        a_.movss(m, src);
}

// rax (eax) := rax op b
void Translator::intOperation(InstId id, const MIR_op_t& b, bool is32) {
    const x86::Gp acc = is32 ? x86::Gp(x86::eax) : x86::Gp(x86::rax);
    if ((b.mode == MIR_OP_INT || b.mode == MIR_OP_UINT) && fits32(b.u.i) && id != x86::Inst::kIdImul) {
        alu(id, acc, Imm(b.u.i));
    } else if (b.mode == MIR_OP_REG && isPhys(b.u.reg)) {
        const x86::Gp r = physReg(b.u.reg);
        alu(id, acc, is32 ? r.r32() : r);
    } else if (b.mode == MIR_OP_REG) {
        alu(id, acc, slotMem(b.u.reg, is32 ? 4 : 8));
    } else {
        loadInt(x86::rcx, b);
        alu(id, acc, is32 ? x86::Gp(x86::ecx) : x86::Gp(x86::rcx));
    }
}

uint64_t Translator::constantBits(const MIR_op_t& op) {
    uint64_t bits = 0;
    if (op.mode == MIR_OP_DOUBLE)
        std::memcpy(&bits, &op.u.d, 8);
    else
        std::memcpy(&bits, &op.u.f, 4);
    return bits;
}

x86::Mem Translator::constant(const MIR_op_t& op) {
    const bool dbl = op.mode == MIR_OP_DOUBLE;
    const uint64_t bits = constantBits(op);
    for (const Constant& c : constants_)
        if (c.bits == bits && c.dbl == dbl)
            return x86::ptr(c.at, 0, dbl ? 8 : 4);
    constants_.push_back({bits, dbl, a_.newLabel()});
    return x86::ptr(constants_.back().at, 0, dbl ? 8 : 4);
}

void Translator::xmmOperation(InstId id, const x86::Xmm& dst, const MIR_op_t& b, bool dbl) {
    if (const int x = xmmOf(b); x >= 0) {
        a_.emit(id, dst, x86::xmm(x));
    } else if (b.mode == MIR_OP_DOUBLE || b.mode == MIR_OP_FLOAT) {
        a_.emit(id, dst, constant(b));
    } else if (b.mode == MIR_OP_REG) {
        a_.emit(id, dst, slotMem(b.u.reg, dbl ? 8 : 4));
    } else {
        loadXmm(x86::xmm1, b, dbl);
        a_.emit(id, dst, x86::xmm1);
    }
}

void Translator::binary(MIR_insn_t insn, InstId id, bool is32) {
    const MIR_op_t& out = insn->ops[0];
    const MIR_op_t& b = insn->ops[2];
    // Straight into the result's machine register when the second operand
    // is not that register and needs no address (which could use it).
    if (out.mode == MIR_OP_REG && isPhys(out.u.reg) &&
        ((b.mode == MIR_OP_REG && !(isPhys(b.u.reg) && physReg(b.u.reg) == physReg(out.u.reg))) ||
         ((b.mode == MIR_OP_INT || b.mode == MIR_OP_UINT) && fits32(b.u.i)))) {
        const x86::Gp dst = physReg(out.u.reg);
        const x86::Gp acc = is32 ? dst.r32() : dst;
        const MIR_op_t& a = insn->ops[1];
        if ((id == x86::Inst::kIdAdd || id == x86::Inst::kIdSub) && b.mode != MIR_OP_REG && a.mode == MIR_OP_REG &&
            isPhys(a.u.reg) && physReg(a.u.reg) != dst && fits32(-b.u.i)) {
            // A register and a constant into a third register in one step.
            const int32_t k = static_cast<int32_t>(id == x86::Inst::kIdAdd ? b.u.i : -b.u.i);
            a_.lea(acc, x86::ptr(physReg(a.u.reg), k));
            if (is32 && !unextended(insn))
                movsxd(dst, acc);
            return;
        }
        loadInt(dst, a);
        if (b.mode != MIR_OP_REG && id != x86::Inst::kIdImul)
            alu(id, acc, Imm(b.u.i));
        else if (b.mode != MIR_OP_REG)
            a_.imul(acc, acc, Imm(b.u.i));
        else if (isPhys(b.u.reg))
            alu(id, acc, is32 ? physReg(b.u.reg).r32() : physReg(b.u.reg));
        else
            alu(id, acc, slotMem(b.u.reg, is32 ? 4 : 8));
        if (is32 && !unextended(insn))
            movsxd(dst, acc);
        return;
    }
    loadInt(x86::rax, insn->ops[1]);
    intOperation(id, b, is32);
    if (is32 && !unextended(insn))
        movsxd(x86::rax, x86::eax);
    storeInt(out, x86::rax);
}

// Lane-wise the packed division rounds, signs zeros and infinities and
// picks NaNs exactly as the scalar one does: both quotients come out bit for
// bit as two divsd make them, for a little more than one's time.
bool Translator::packedDivide(MIR_insn_t first) {
    MIR_insn_t second = first->next;
    if (!second || second->code != MIR_DDIV || first->nops != 3 || second->nops != 3)
        return false;
    for (MIR_insn_t d : {first, second}) {
        if (d->ops[0].mode != MIR_OP_REG)
            return false;
        for (int k = 1; k < 3; ++k)
            if (d->ops[k].mode != MIR_OP_REG && d->ops[k].mode != MIR_OP_DOUBLE)
                return false;
    }
    const MIR_reg_t q = first->ops[0].u.reg;
    for (int k = 1; k < 3; ++k)
        if (second->ops[k].mode == MIR_OP_REG && second->ops[k].u.reg == q)
            return false;
    // Every operand is read before either result is written.
    loadXmm(x86::xmm0, first->ops[1], true);
    highHalf(x86::xmm0, second->ops[1]);
    loadXmm(x86::xmm1, first->ops[2], true);
    highHalf(x86::xmm1, second->ops[2]);
    a_.divpd(x86::xmm0, x86::xmm1);
    storeXmm(first->ops[0], x86::xmm0, true);
    if (const int x = xmmOf(second->ops[0]); x >= 0) {
        a_.movhlps(x86::xmm(x), x86::xmm0);
    } else {
        a_.unpckhpd(x86::xmm0, x86::xmm0);
        storeXmm(second->ops[0], x86::xmm0, true);
    }
    return true;
}

// The high double of dst := op (the low one stays).
void Translator::highHalf(const x86::Xmm& dst, const MIR_op_t& op) {
    if (const int x = xmmOf(op); x >= 0)
        a_.unpcklpd(dst, x86::xmm(x));
    else if (op.mode == MIR_OP_REG)
        a_.movhpd(dst, slotMem(op.u.reg, 8));
    else
        a_.movhpd(dst, constant(op));
}

// Whether a 32-bit sum or difference can be done again from its operands:
// registers other than its result (which it replaced), or a constant with a
// register.
static bool sumStillAtHand(MIR_insn_t sum) {
    if (!sum || (sum->code != MIR_ADDS && sum->code != MIR_SUBS) || sum->nops != 3 || sum->ops[0].mode != MIR_OP_REG)
        return false;
    int regs = 0;
    for (int k = 1; k <= 2; ++k) {
        const MIR_op_t& op = sum->ops[k];
        if (op.mode == MIR_OP_REG && op.u.reg != sum->ops[0].u.reg)
            ++regs;
        else if (op.mode != MIR_OP_INT && op.mode != MIR_OP_UINT)
            return false;
    }
    return regs > 0;
}

// x % d of 32-bit values for a constant d with |d| >= 2, without a division
// (which is slower than two multiplications and waits longer): with
// M = 2^64 / |d| rounded up, the low 64 bits of M * x hold the fraction of
// x / |d|, whose product with |d| has the remainder in its high half; a
// negative x takes the remainder down by |d| - 1, as truncating division
// does. Exact for every 32-bit x (Lemire, Kaser and Kurz, "Faster remainder
// by direct computation"). No branch depends on the dividend's sign: one
// whose sign varies would be mispredicted half the time.
void Translator::remainderByConstant(MIR_insn_t insn, int64_t divisor) {
    const uint64_t d = divisor < 0 ? uint64_t(-divisor) : uint64_t(divisor);
    const MIR_op_t& x = insn->ops[1];
    // Only the low 32 bits count: the high ones are made their sign unless
    // the instruction before made the register a 32-bit result.
    const MIR_insn_t prev = insn->prev;
    bool extended = false;
    if (prev && x.mode == MIR_OP_REG && prev->nops >= 1 && prev->ops[0].mode == MIR_OP_REG &&
        prev->ops[0].u.reg == x.u.reg) {
        switch (prev->code) {
        case MIR_EXT32:
        case MIR_NEGS:
        case MIR_ADDS:
        case MIR_SUBS:
        case MIR_MULS:
        case MIR_DIVS:
        case MIR_MODS:
        case MIR_ANDS:
        case MIR_ORS:
        case MIR_XORS:
        case MIR_LSHS:
        case MIR_RSHS: extended = true; break;
        default: break;
        }
    }
    x86::Gp value = x86::r10;
    if (x.mode == MIR_OP_REG && isPhys(x.u.reg) && extended) {
        value = physReg(x.u.reg);
    } else {
        loadInt(x86::r10, x);
        if (!extended)
            a_.movsxd(x86::r10, x86::r10d);
    }
    const int32_t mask = static_cast<int32_t>(d - 1);
    if ((d & (d - 1)) == 0) {
        // A power of two: x less x rounded towards zero to a multiple of
        // |d|, that is (x < 0 ? x + |d| - 1 : x) with the low bits cleared.
        a_.lea(x86::rcx, x86::ptr(value, mask));
        a_.test(value, value);
        a_.cmovns(x86::rcx, value);
        a_.and_(x86::rcx, ~mask);
        a_.mov(x86::rdx, value);
        a_.sub(x86::rdx, x86::rcx);
        storeInt(insn->ops[0], x86::rdx);
        return;
    }
    const uint64_t m = UINT64_MAX / d + 1;
    x86::Gp sign = value;
    if (extended && sumStillAtHand(prev)) {
        // x was just made as a + b (or a - b) from operands that still hold
        // their values: the 64-bit a + b is x itself in the usual case (no
        // 32-bit wrap, operands kept sign-extended), and multiplying it
        // skips the extension of the 32-bit sum, a step of the longest wait
        // in a chain such as s = (s + t) % d. When it is not, M * x is made
        // out of line. A constant operand counts as the 32-bit value the
        // operation sees.
        const MIR_op_t& pa = prev->ops[1];
        const MIR_op_t& pb = prev->ops[2];
        if (pa.mode == MIR_OP_REG)
            loadInt(x86::r11, pa);
        else
            a_.mov(x86::r11, int64_t(int32_t(pa.u.i)));
        const InstId id = prev->code == MIR_SUBS ? x86::Inst::kIdSub : x86::Inst::kIdAdd;
        if (pb.mode != MIR_OP_REG)
            a_.emit(id, x86::r11, Imm(int32_t(pb.u.i)));
        else if (isPhys(pb.u.reg))
            a_.emit(id, x86::r11, physReg(pb.u.reg));
        else
            a_.emit(id, x86::r11, slotMem(pb.u.reg));
        a_.mov(x86::rax, m);
        a_.imul(x86::rax, x86::r11);
        a_.cmp(x86::r11, value);
        ColdProduct c{a_.newLabel(), a_.newLabel(), value, m};
        a_.jne(c.at);
        a_.bind(c.back);
        cold_.push_back(c);
        // r11 is x from here on (the out-of-line path sets it): its sign is
        // there sooner than that of an x read back from the frame.
        sign = x86::r11;
    } else {
        a_.mov(x86::rax, m);
        a_.imul(x86::rax, value);
    }
    a_.mov(x86::ecx, static_cast<uint32_t>(d));
    a_.mul(x86::rdx, x86::rax, x86::rcx);
    a_.mov(x86::rcx, sign);
    a_.sar(x86::rcx, 63);
    a_.and_(x86::rcx, mask);
    a_.sub(x86::rdx, x86::rcx);
    storeInt(insn->ops[0], x86::rdx);
}

void Translator::divide(MIR_insn_t insn, bool is32, bool isSigned, bool remainder) {
    if (is32 && isSigned && remainder && (insn->ops[2].mode == MIR_OP_INT || insn->ops[2].mode == MIR_OP_UINT)) {
        const int64_t dv = int32_t(insn->ops[2].u.i);
        if (dv <= -2 || dv >= 2) {
            remainderByConstant(insn, dv);
            return;
        }
    }
    Label trapZero = a_.newLabel(), trapOverflow = a_.newLabel(), divide = a_.newLabel(), done = a_.newLabel();
    loadInt(x86::rax, insn->ops[1]);
    loadInt(x86::rcx, insn->ops[2]);
    const x86::Gp ax = is32 ? x86::Gp(x86::eax) : x86::Gp(x86::rax);
    const x86::Gp cx = is32 ? x86::Gp(x86::ecx) : x86::Gp(x86::rcx);
    const x86::Gp dx = is32 ? x86::Gp(x86::edx) : x86::Gp(x86::rdx);
    // A constant divisor other than 0 and -1 can fail neither way.
    const MIR_op_t& d = insn->ops[2];
    const bool constant = d.mode == MIR_OP_INT || d.mode == MIR_OP_UINT;
    const int64_t dv = !constant ? 0 : is32 ? int64_t(int32_t(d.u.i)) : d.u.i;
    const bool safe = constant && dv != 0 && (!isSigned || dv != -1);
    if (!safe) {
        a_.test(cx, cx);
        a_.jz(trapZero);
    }
    if (isSigned && !safe) {
        a_.cmp(cx, -1);
        a_.jne(divide);
        // x / -1 overflows only for the most negative x.
        if (is32)
            a_.cmp(ax, INT32_MIN);
        else {
            a_.mov(x86::rdx, INT64_MIN);
            a_.cmp(ax, x86::rdx);
        }
        a_.je(trapOverflow);
    }
    a_.bind(divide);
    if (isSigned) {
        if (is32)
            a_.cdq(x86::edx, x86::eax);
        else
            a_.cqo(x86::rdx, x86::rax);
        a_.idiv(dx, ax, cx);
    } else {
        a_.xor_(x86::edx, x86::edx);
        a_.div(dx, ax, cx);
    }
    if (remainder)
        a_.mov(x86::rax, x86::rdx);
    if (is32)
        a_.movsxd(x86::rax, x86::eax);
    if (!safe)
        a_.jmp(done);
    for (int kind : {kTrapDivZero, kTrapDivOverflow}) {
        a_.bind(kind == kTrapDivZero ? trapZero : trapOverflow);
        if ((kind == kTrapDivOverflow && !isSigned) || safe)
            continue;
        // When the trap function returns, the operation gives 0.
        callTrap(kind, done);
    }
    a_.bind(done);
    storeInt(insn->ops[0], x86::rax);
}

void Translator::shift(MIR_insn_t insn, InstId id, bool is32) {
    loadInt(x86::rax, insn->ops[1]);
    loadInt(x86::rcx, insn->ops[2]);
    a_.emit(id, is32 ? x86::Gp(x86::eax) : x86::Gp(x86::rax), x86::cl);
    if (is32)
        a_.movsxd(x86::rax, x86::eax);
    storeInt(insn->ops[0], x86::rax);
}

void Translator::compareInts(const MIR_op_t& x, const MIR_op_t& y, bool is32) {
    if (x.mode == MIR_OP_REG && isPhys(x.u.reg)) {
        // Compare the register in place.
        const x86::Gp r = physReg(x.u.reg);
        const x86::Gp lhs = is32 ? r.r32() : r;
        if ((y.mode == MIR_OP_INT || y.mode == MIR_OP_UINT) && fits32(y.u.i))
            alu(x86::Inst::kIdCmp, lhs, Imm(y.u.i));
        else if (y.mode == MIR_OP_REG && isPhys(y.u.reg))
            alu(x86::Inst::kIdCmp, lhs, is32 ? physReg(y.u.reg).r32() : physReg(y.u.reg));
        else if (y.mode == MIR_OP_REG)
            alu(x86::Inst::kIdCmp, lhs, slotMem(y.u.reg, is32 ? 4 : 8));
        else {
            loadInt(x86::rcx, y);
            alu(x86::Inst::kIdCmp, lhs, is32 ? x86::Gp(x86::ecx) : x86::Gp(x86::rcx));
        }
        return;
    }
    loadInt(x86::rax, x);
    intOperation(x86::Inst::kIdCmp, y, is32);
}

// ucomis of x and y (or y and x when swapped).
void Translator::compareXmm(const MIR_op_t& x, const MIR_op_t& y, bool dbl, bool swap) {
    loadXmm(x86::xmm0, swap ? y : x, dbl);
    xmmOperation(dbl ? x86::Inst::kIdUcomisd : x86::Inst::kIdUcomiss, x86::xmm0, swap ? x : y, dbl);
}

void Translator::call(MIR_insn_t insn) {
    const Signature* sig = protoSig(ctx_, resolveRef(insn->ops[0].u.ref));
    const size_t nres = sig->res.size();
    const size_t first = 2 + nres;
    std::vector<uint8_t>& isFloat = as_.scratch.isFloat;
    std::vector<int>& kind = as_.scratch.kind;  // 0 int, 1 float, 2 double
    isFloat.clear();
    kind.clear();
    for (size_t n = first; n < insn->nops; ++n) {
        const size_t k = n - first;
        int kd = 0;
        if (k < sig->args.size()) {
            kd = sig->args[k].type == MIR_T_F ? 1 : sig->args[k].type == MIR_T_D ? 2 : 0;
        } else {
            const MIR_op_t& op = insn->ops[n];
            const bool dbl = op.mode == MIR_OP_DOUBLE || (op.mode == MIR_OP_REG && f_->regs[op.u.reg].type == MIR_T_D);
            kd = dbl ? 2 : 0;
        }
        kind.push_back(kd);
        isFloat.push_back(kd != 0);
    }
    ArgLayout& l = as_.scratch.layout;
    layoutArgs(isFloat, l);
    // What lives in caller-saved registers across the call: around a cold
    // one (a failure's, which may return) all of them, around another the
    // xmm registers whose stretch spans it.
    const int32_t here = static_cast<int32_t>(insn->mark);
    uint8_t saved = 0;  // xmm registers saved, by bits from xmm8
    for (const XmmSpan& x : xmmSpans_)
        if (insn->cold || (x.from < here && here < x.to))
            saved |= uint8_t(1u << (x.xmm - 8));
    const size_t pushed = insn->cold ? extrasUsed_.size() : 0;
    for (size_t k = 0; k < pushed; ++k)
        a_.push(extrasUsed_[k]);
    if (pushed % 2)
        a_.sub(x86::rsp, 8);
    for (int k = 0; k < 8; ++k)
        if (saved & (1u << k))
            a_.movsd(x86::qword_ptr(x86::rbp, xmmSave_[size_t(k)]), x86::xmm(8 + k));
    const int stackBytes = l.stackBytes();
    if (stackBytes)
        a_.sub(x86::rsp, stackBytes);
    for (size_t k = 0; k < kind.size(); ++k) {
        const ArgPlace& p = l.places[k];
        if (p.kind != ArgPlace::Stack)
            continue;
        const MIR_op_t& op = insn->ops[first + k];
        if (kind[k]) {
            loadXmm(x86::xmm0, op, kind[k] == 2);
            a_.movsd(x86::qword_ptr(x86::rsp, 8 * p.index), x86::xmm0);
        } else {
            loadInt(x86::rax, op);
            store(x86::qword_ptr(x86::rsp, 8 * p.index), x86::rax);
        }
    }
    for (size_t k = 0; k < kind.size(); ++k) {
        const ArgPlace& p = l.places[k];
        const MIR_op_t& op = insn->ops[first + k];
        if (p.kind == ArgPlace::IntReg)
            loadInt(kIntArgRegs[p.index], op);
        else if (p.kind == ArgPlace::XmmReg)
            loadXmm(x86::xmm(p.index), op, kind[k] == 2);
    }
    const MIR_op_t& callee = insn->ops[1];
    MIR_item_t target = callee.mode == MIR_OP_REF ? resolveRef(callee.u.ref) : nullptr;
    const bool direct = target && target->item_type == MIR_func_item && target->u.func && target->u.func->inBlock;
    if (target && target->u.func == f_) {
        if (sig->vararg)
            a_.mov(x86::eax, l.xmmUsed);
        callAt(start);
    } else if (direct) {
        if (sig->vararg)
            a_.mov(x86::eax, l.xmmUsed);
        callAt(target->u.func->blockEntry);
    } else if (target && target->item_type == MIR_func_item && target->u.func && target->u.func->cell) {
        // Through the function's cell: valid before and after it is translated.
        movImm(x86::r11, static_cast<int64_t>(reinterpret_cast<uint64_t>(target->u.func->cell)));
        if (sig->vararg)
            a_.mov(x86::eax, l.xmmUsed);
        a_.call(x86::qword_ptr(x86::r11));
    } else {
        loadInt(x86::r11, callee);
        if (sig->vararg)
            a_.mov(x86::eax, l.xmmUsed);
        if (!put([](enc::Writer& w) { w.callReg(11); }))
            a_.call(x86::r11);
    }
    if (stackBytes)
        a_.add(x86::rsp, stackBytes);
    for (int k = 0; k < 8; ++k)
        if (saved & (1u << k))
            a_.movsd(x86::xmm(8 + k), x86::qword_ptr(x86::rbp, xmmSave_[size_t(k)]));
    if (pushed % 2)
        a_.add(x86::rsp, 8);
    for (size_t k = pushed; k-- > 0;)
        a_.pop(extrasUsed_[k]);
    if (nres) {
        const MIR_type_t t = sig->res[0];
        if (t == MIR_T_F || t == MIR_T_D) {
            storeXmm(insn->ops[2], x86::xmm0, t == MIR_T_D);
        } else if (unextended(insn)) {
            storeInt(insn->ops[2], x86::rax);  // read as 32 bits only
        } else if (t == MIR_T_I32 && insn->ops[2].mode == MIR_OP_REG && isPhys(insn->ops[2].u.reg)) {
            movsxd(physReg(insn->ops[2].u.reg), x86::rax);
        } else {
            extend(x86::rax, t);
            storeInt(insn->ops[2], x86::rax);
        }
    }
}

// Whether a code has long double operands, from its shape, looked up once
// (a table of bytes: a vector of bits cost more to read).
bool takesLongDouble(MIR_insn_code_t code) {
    static const std::array<bool, MIR_INSN_BOUND> table = [] {
        std::array<bool, MIR_INSN_BOUND> t{};
        for (int c = 0; c < MIR_INSN_BOUND; ++c) {
            const char* shape = insnShape(static_cast<MIR_insn_code_t>(c));
            t[c] = shape && std::strpbrk(shape, "xX");
        }
        return t;
    }();
    return code >= 0 && code < MIR_INSN_BOUND && table[code];
}

void Translator::translateInsn(MIR_insn_t insn) {
    // The codes most instructions have; none takes long double.
    const MIR_op_t* o = insn->ops;
    namespace I = x86::Inst;
    switch (insn->code) {
    case MIR_MOV:
        if (extendsSource(insn) && !unextended(insn)) {
            // Its high bits are made here, from the low ones.
            const bool direct = o[0].mode == MIR_OP_REG && isPhys(o[0].u.reg);
            const x86::Gp dst = direct ? physReg(o[0].u.reg) : x86::Gp(x86::rax);
            if (isPhys(o[1].u.reg)) {
                movsxd(dst, physReg(o[1].u.reg));
            } else {
                loadInt(dst, o[1]);
                movsxd(dst, dst);
            }
            if (!direct)
                storeInt(o[0], x86::rax);
        } else if (o[0].mode == MIR_OP_REG && isPhys(o[0].u.reg)) {
            loadInt(physReg(o[0].u.reg), o[1]);
        } else if ((o[1].mode == MIR_OP_INT || o[1].mode == MIR_OP_UINT) && storeImm(o[0], o[1].u.i)) {
            // A constant stored without passing through a register.
        } else {
            loadInt(x86::rax, o[1]);
            storeInt(o[0], x86::rax);
        }
        break;
    case MIR_ADD: binary(insn, I::kIdAdd, false); break;
    case MIR_ADDS: binary(insn, I::kIdAdd, true); break;
    case MIR_SUB: binary(insn, I::kIdSub, false); break;
    case MIR_SUBS: binary(insn, I::kIdSub, true); break;
    case MIR_MUL: binary(insn, I::kIdImul, false); break;
    case MIR_MULS: binary(insn, I::kIdImul, true); break;
    case MIR_AND: binary(insn, I::kIdAnd, false); break;
    case MIR_ANDS: binary(insn, I::kIdAnd, true); break;
    case MIR_OR: binary(insn, I::kIdOr, false); break;
    case MIR_ORS: binary(insn, I::kIdOr, true); break;
    case MIR_XOR: binary(insn, I::kIdXor, false); break;
    case MIR_XORS: binary(insn, I::kIdXor, true); break;
    case MIR_JMP:
        if (!rotate(insn))
            jumpLocal(-1, labelOf(o[0].u.label));
        break;
    case MIR_BT:
    case MIR_BTS:
    case MIR_BF:
    case MIR_BFS: {
        IntBranch kind;
        intBranchOf(insn->code, kind);
        branchInt(insn, kind);
        break;
    }
    case MIR_CALL:
    case MIR_INLINE: call(insn); break;
    case MIR_RET:
        if (insn->nops) {
            const MIR_type_t t = f_->sig.res[0];
            if (t == MIR_T_F || t == MIR_T_D)
                loadXmm(x86::xmm0, o[0], t == MIR_T_D);
            else
                loadInt(x86::rax, o[0]);
            if (extendsSource(insn) && t != MIR_T_F && t != MIR_T_D)
                movsxd(x86::rax, x86::rax);
        }
        if (insn->next)
            jumpLocal(-1, epilogue_);
        break;
    case MIR_LABEL: bindLocal(labelOf(insn)); break;
    default: translateOther(insn);
    }
}

void Translator::translateOther(MIR_insn_t insn) {
    const MIR_op_t* o = insn->ops;
    namespace I = x86::Inst;
    if (takesLongDouble(insn->code)) {
        std::string msg = std::string("long double is not supported (") + insnName(insn->code) + ")";
        fail(msg.c_str());
        return;
    }
    switch (insn->code) {
    case MIR_FMOV:
    case MIR_DMOV: {
        // Straight into the result's xmm register where it has one.
        const x86::Xmm to = xmmOf(o[0]) >= 0 ? x86::xmm(xmmOf(o[0])) : x86::xmm0;
        loadXmm(to, o[1], insn->code == MIR_DMOV);
        storeXmm(o[0], to, insn->code == MIR_DMOV);
        break;
    }
    case MIR_EXT8:
    case MIR_EXT16:
    case MIR_EXT32:
    case MIR_UEXT8:
    case MIR_UEXT16:
    case MIR_UEXT32: {
        static const MIR_type_t types[] = {MIR_T_I8, MIR_T_I16, MIR_T_I32, MIR_T_U8, MIR_T_U16, MIR_T_U32};
        loadInt(x86::rax, o[1]);
        extendTo(a_, x86::rax, types[insn->code - MIR_EXT8]);
        storeInt(o[0], x86::rax);
        break;
    }
    case MIR_I2F:
    case MIR_I2D: {
        // From the value's own register into the result's where they have one.
        x86::Gp from = x86::rax;
        if (o[1].mode == MIR_OP_REG && isPhys(o[1].u.reg))
            from = physReg(o[1].u.reg);
        else
            loadInt(x86::rax, o[1]);
        const x86::Xmm to = xmmOf(o[0]) >= 0 ? x86::xmm(xmmOf(o[0])) : x86::xmm0;
        a_.xorps(to, to);  // no dependence on what the register held
        if (insn->code == MIR_I2F)
            a_.cvtsi2ss(to, from);
        else
            a_.cvtsi2sd(to, from);
        storeXmm(o[0], to, insn->code == MIR_I2D);
        break;
    }
    case MIR_UI2F:
    case MIR_UI2D: {
        const bool dbl = insn->code == MIR_UI2D;
        Label big = a_.newLabel(), done = a_.newLabel();
        loadInt(x86::rax, o[1]);
        a_.xorps(x86::xmm0, x86::xmm0);
        a_.test(x86::rax, x86::rax);
        a_.js(big);
        dbl ? a_.cvtsi2sd(x86::xmm0, x86::rax) : a_.cvtsi2ss(x86::xmm0, x86::rax);
        a_.jmp(done);
        a_.bind(big);
        // Halve with the lowest bit kept for rounding, convert, double.
        a_.mov(x86::rcx, x86::rax);
        a_.shr(x86::rcx, 1);
        a_.and_(x86::eax, 1);
        a_.or_(x86::rcx, x86::rax);
        if (dbl) {
            a_.cvtsi2sd(x86::xmm0, x86::rcx);
            a_.addsd(x86::xmm0, x86::xmm0);
        } else {
            a_.cvtsi2ss(x86::xmm0, x86::rcx);
            a_.addss(x86::xmm0, x86::xmm0);
        }
        a_.bind(done);
        storeXmm(o[0], x86::xmm0, dbl);
        break;
    }
    case MIR_F2I:
    case MIR_D2I:
        loadXmm(x86::xmm0, o[1], insn->code == MIR_D2I);
        if (insn->code == MIR_F2I)
            a_.cvttss2si(x86::rax, x86::xmm0);
        else
            a_.cvttsd2si(x86::rax, x86::xmm0);
        storeInt(o[0], x86::rax);
        break;
    case MIR_F2D:
        loadXmm(x86::xmm0, o[1], false);
        a_.cvtss2sd(x86::xmm0, x86::xmm0);
        storeXmm(o[0], x86::xmm0, true);
        break;
    case MIR_D2F:
        loadXmm(x86::xmm0, o[1], true);
        a_.cvtsd2ss(x86::xmm0, x86::xmm0);
        storeXmm(o[0], x86::xmm0, false);
        break;
    case MIR_NEG:
    case MIR_NEGS:
        loadInt(x86::rax, o[1]);
        if (insn->code == MIR_NEG) {
            a_.neg(x86::rax);
        } else {
            a_.neg(x86::eax);
            a_.movsxd(x86::rax, x86::eax);
        }
        storeInt(o[0], x86::rax);
        break;
    case MIR_FNEG:
        loadXmm(x86::xmm0, o[1], false);
        a_.movd(x86::eax, x86::xmm0);
        a_.xor_(x86::eax, 0x80000000u);
        a_.movd(x86::xmm0, x86::eax);
        storeXmm(o[0], x86::xmm0, false);
        break;
    case MIR_DNEG:
        loadXmm(x86::xmm0, o[1], true);
        a_.movq(x86::rax, x86::xmm0);
        a_.btc(x86::rax, 63);
        a_.movq(x86::xmm0, x86::rax);
        storeXmm(o[0], x86::xmm0, true);
        break;
    case MIR_DIV: divide(insn, false, true, false); break;
    case MIR_DIVS: divide(insn, true, true, false); break;
    case MIR_UDIV: divide(insn, false, false, false); break;
    case MIR_UDIVS: divide(insn, true, false, false); break;
    case MIR_MOD: divide(insn, false, true, true); break;
    case MIR_MODS: divide(insn, true, true, true); break;
    case MIR_UMOD: divide(insn, false, false, true); break;
    case MIR_UMODS: divide(insn, true, false, true); break;
    case MIR_LSH: shift(insn, I::kIdShl, false); break;
    case MIR_LSHS: shift(insn, I::kIdShl, true); break;
    case MIR_RSH: shift(insn, I::kIdSar, false); break;
    case MIR_RSHS: shift(insn, I::kIdSar, true); break;
    case MIR_URSH: shift(insn, I::kIdShr, false); break;
    case MIR_URSHS: shift(insn, I::kIdShr, true); break;
    case MIR_FADD:
    case MIR_DADD:
    case MIR_FSUB:
    case MIR_DSUB:
    case MIR_FMUL:
    case MIR_DMUL:
    case MIR_FDIV:
    case MIR_DDIV: {
        const bool dbl =
            insn->code == MIR_DADD || insn->code == MIR_DSUB || insn->code == MIR_DMUL || insn->code == MIR_DDIV;
        InstId id;
        switch (insn->code) {
        case MIR_FADD: id = I::kIdAddss; break;
        case MIR_DADD: id = I::kIdAddsd; break;
        case MIR_FSUB: id = I::kIdSubss; break;
        case MIR_DSUB: id = I::kIdSubsd; break;
        case MIR_FMUL: id = I::kIdMulss; break;
        case MIR_DMUL: id = I::kIdMulsd; break;
        case MIR_FDIV: id = I::kIdDivss; break;
        default: id = I::kIdDivsd; break;
        }
        // Straight into the result's xmm register unless that is the second
        // operand's too.
        const int out = xmmOf(o[0]);
        const x86::Xmm acc = out >= 0 && out != xmmOf(o[2]) ? x86::xmm(out) : x86::xmm0;
        loadXmm(acc, o[1], dbl);
        xmmOperation(id, acc, o[2], dbl);
        storeXmm(o[0], acc, dbl);
        break;
    }
    case MIR_SWITCH:
        loadInt(x86::rax, o[0]);
        for (size_t k = 1; k < insn->nops; ++k) {
            a_.cmp(x86::rax, static_cast<int32_t>(k - 1));
            jumpLocal(CondCode::kE, labelOf(o[k].u.label));
        }
        break;
    case MIR_ALLOCA:
        if ((o[1].mode == MIR_OP_INT || o[1].mode == MIR_OP_UINT) && o[1].u.i >= 0 && o[1].u.i <= INT32_MAX - 15) {
            // A size known here is rounded here.
            const int64_t bytes = (o[1].u.i + 15) & -16;
            if (bytes)
                alu(I::kIdSub, x86::rsp, Imm(bytes));
            if (o[0].mode == MIR_OP_REG && isPhys(o[0].u.reg)) {
                movRR(physReg(o[0].u.reg), x86::rsp);
            } else {
                movRR(x86::rax, x86::rsp);
                storeInt(o[0], x86::rax);
            }
            break;
        }
        loadInt(x86::rax, o[1]);
        a_.add(x86::rax, 15);
        a_.and_(x86::rax, -16);
        a_.sub(x86::rsp, x86::rax);
        a_.mov(x86::rax, x86::rsp);
        storeInt(o[0], x86::rax);
        break;
    case MIR_BSTART:
        a_.mov(x86::rax, x86::rsp);
        storeInt(o[0], x86::rax);
        break;
    case MIR_BEND:
        loadInt(x86::rax, o[0]);
        a_.mov(x86::rsp, x86::rax);
        break;
    default: {
        const int code = insn->code;
        const bool isCmp = code >= MIR_EQ && code <= MIR_LDGE;
        const bool isBranch = code >= MIR_BEQ && code <= MIR_LDBGE;
        if (!isCmp && !isBranch) {
            std::string msg = std::string("instruction ") + insnName(insn->code) + " is not supported";
            fail(msg.c_str());
            break;
        }
        if (IntBranch kind; isBranch && intBranchOf(code, kind)) {
            branchInt(insn, kind);
            break;
        }
        int cond, var;
        compareOf(isCmp ? code - MIR_EQ : code - MIR_BEQ, cond, var);
        const bool eqne = cond < 2;
        const int fl = eqne ? (var == 2 ? 1 : var == 3 ? 2 : 0) : (var == 4 ? 1 : var == 5 ? 2 : 0);
        const bool is32 = var == 1 || (!eqne && var == 3);
        const bool uns = !eqne && (var == 2 || var == 3);
        const MIR_op_t& x = o[1];
        const MIR_op_t& y = o[2];
        if (fl) {
            const bool dbl = fl == 2;
            // Ordered conditions read the flags of ucomis; less-than forms swap
            // the operands so that unordered (NaN) gives false.
            const bool swap = cond == 2 || cond == 3;
            compareXmm(x, y, dbl, swap);
            if (isCmp) {
                switch (cond) {
                case 0:
                    a_.sete(x86::al);
                    a_.setnp(x86::cl);
                    a_.and_(x86::al, x86::cl);
                    break;
                case 1:
                    a_.setne(x86::al);
                    a_.setp(x86::cl);
                    a_.or_(x86::al, x86::cl);
                    break;
                case 2:
                case 4: a_.seta(x86::al); break;
                default: a_.setae(x86::al); break;
                }
                a_.movzx(x86::eax, x86::al);
                storeInt(o[0], x86::rax);
            } else {
                const uint32_t target = labelOf(o[0].u.label);
                switch (cond) {
                case 0: {
                    Label skip = a_.newLabel();
                    a_.jp(skip);
                    jumpLocal(CondCode::kE, target);
                    a_.bind(skip);
                    break;
                }
                case 1:
                    jumpLocal(CondCode::kP, target);
                    jumpLocal(CondCode::kNE, target);
                    break;
                case 2:
                case 4: jumpLocal(CondCode::kA, target); break;
                default: jumpLocal(CondCode::kAE, target); break;
                }
            }
            break;
        }
        compareInts(x, y, is32);
        a_.set(intCond(cond, uns), x86::al);
        a_.movzx(x86::eax, x86::al);
        storeInt(o[0], x86::rax);
    }
    }
}

CondCode Translator::intCond(int cond, bool uns) {
    static const CondCode sc[] = {CondCode::kE,  CondCode::kNE, CondCode::kL,
                                  CondCode::kLE, CondCode::kG,  CondCode::kGE};
    static const CondCode uc[] = {CondCode::kE,  CondCode::kNE, CondCode::kB,
                                  CondCode::kBE, CondCode::kA,  CondCode::kAE};
    return uns ? uc[cond] : sc[cond];
}

CondCode Translator::testInt(MIR_insn_t insn, const IntBranch& kind) {
    const MIR_op_t* o = insn->ops;
    if (!kind.flag) {
        compareInts(o[1], o[2], kind.is32);
        return intCond(kind.cond, kind.uns);
    }
    x86::Gp r = x86::rax;
    if (o[1].mode == MIR_OP_REG && isPhys(o[1].u.reg))
        r = physReg(o[1].u.reg);
    else
        loadInt(x86::rax, o[1]);
    if (kind.is32)
        r = r.r32();
    a_.test(r, r);
    return kind.onTrue ? CondCode::kNZ : CondCode::kZ;
}

void Translator::branchInt(MIR_insn_t insn, const IntBranch& kind) {
    const CondCode cc = testInt(insn, kind);
    if (invertedTo_)
        jumpLocal(x86::negateCond(cc), labelOf(invertedTo_));
    else
        jumpLocal(cc, labelOf(insn->ops[0].u.label));
}

void Translator::alignPass() {
    // Aligned, with the padding run once on the way in.
    static const uint8_t kNops[][8] = {{0x90},
                                       {0x66, 0x90},
                                       {0x0F, 0x1F, 0x00},
                                       {0x0F, 0x1F, 0x40, 0x00},
                                       {0x0F, 0x1F, 0x44, 0x00, 0x00},
                                       {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
                                       {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
                                       {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}};
    for (size_t pad = (16 - a_.offset() % 16) % 16; pad;) {
        const size_t n = std::min<size_t>(pad, 8);
        putBytes(kNops[n - 1], n);
        pad -= n;
    }
}

void Translator::markHead(MIR_insn_t branch) {
    IntBranch kind;
    if (!intBranchOf(branch->code, kind))
        return;
    Scratch& s = as_.scratch;
    bool loop = false;
    for (MIR_insn_t l = branch->prev; l && l->code == MIR_LABEL; l = l->prev)
        loop = loop || (s.jumpedBack[labelOf(l)] & 1);
    // The loop's passes start here once its jump back is rotated.
    if (loop)
        alignPass();
    const uint32_t here = static_cast<uint32_t>(a_.offset());
    for (MIR_insn_t l = branch->prev; l && l->code == MIR_LABEL; l = l->prev)
        s.headAfter[labelOf(l)] = here;
}

// `jmp head` back to `head: b` with b an integer branch becomes b's test
// and a branch to b's way on (its label, or the instruction after it when
// that leaves the loop): one branch each pass instead of a jump and a
// branch; the way out follows when it is the next label, else a jmp takes
// it. The registers b reads hold here what they hold at the head, as
// nothing lies between.
bool Translator::rotate(MIR_insn_t jmp) {
    MIR_insn_t head = jmp->ops[0].u.label;
    Scratch& s = as_.scratch;
    const uint32_t label = labelOf(head);
    if (s.labelPos[label] == kUnbound || s.headAfter[label] == kUnbound)
        return false;
    MIR_insn_t b = head;
    while (b && b->code == MIR_LABEL)
        b = b->next;
    IntBranch kind;
    if (!b || !intBranchOf(b->code, kind))
        return false;
    // Either `b on; jmp out; on:` (which the head ran as one branch to out)
    // or `b out; on...`.
    MIR_insn_t out = invertibleJump(b);
    const bool onWhenTaken = out != nullptr;
    if (!out)
        out = b->ops[0].u.label;
    const CondCode cc = testInt(b, kind);
    jumpTo(static_cast<int>(onWhenTaken ? cc : x86::negateCond(cc)), s.headAfter[label]);
    for (MIR_insn_t n = jmp->next; n && n->code == MIR_LABEL; n = n->next)
        if (n == out)
            return true;
    jumpLocal(-1, labelOf(out));
    return true;
}

MIR_insn_t Translator::coldRunAfter(MIR_insn_t branch, MIR_insn_t limit) {
    IntBranch kind;
    const MIR_insn_t next = branch->next;
    if (!next || !(next->cold || next->code == MIR_LABEL) || branch == limit || !intBranchOf(branch->code, kind) ||
        branch->nops < 1 || branch->ops[0].mode != MIR_OP_LABEL)
        return nullptr;
    // Labels inside are reached by jumps only: the branch is the one way in
    // by falling through.
    MIR_insn_t last = nullptr;
    for (MIR_insn_t i = next; i; i = i->next) {
        if (i->code == MIR_LABEL) {
            if (i == branch->ops[0].u.label)
                return last;
        } else if (i->cold && (!limit || last != limit)) {
            last = i;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

uint32_t Translator::newLocal() {
    Scratch& s = as_.scratch;
    s.labelPos.push_back(kUnbound);
    s.fixHead.push_back(-1);
    return static_cast<uint32_t>(s.labelPos.size() - 1);
}

void Translator::emitRange(MIR_insn_t first, MIR_insn_t last, int& lastLine) {
    Scratch& s = as_.scratch;
    for (MIR_insn_t i = first; i && ok_; i = i->next) {
        if (i->line >= 0 && i->line != lastLine) {
            lines.push_back({static_cast<int32_t>(a_.offset() - start), i->line});
            lastLine = i->line;
        }
        // A loop whose test is at its end starts its passes here.
        if (i->code == MIR_LABEL && (s.jumpedBack[labelOf(i)] & 2))
            alignPass();
        invertedTo_ = i != last ? invertibleJump(i) : nullptr;
        if (!invertedTo_) {
            if (MIR_insn_t runLast = coldRunAfter(i, last)) {
                // The way on falls through, the rare way goes out of line.
                // (A loop's head made so is left as it is by rotate: its
                // way on is no longer the code after the branch.)
                IntBranch kind;
                intBranchOf(i->code, kind);
                const uint32_t label = newLocal();
                jumpLocal(x86::negateCond(testInt(i, kind)), label);
                s.coldRuns.push_back({i->next, runLast, label, lastLine});
                const bool end = runLast == last;
                i = runLast;
                if (end)
                    break;
                continue;
            }
        }
        if (i->code == MIR_JMP && i != last && jumpsToNext(i))
            continue;  // the code goes on there anyway
        if (i->code == MIR_DDIV && i != last && packedDivide(i)) {
            i = i->next;  // done with the first
            if (i == last)
                break;
            continue;
        }
        translateInsn(i);
        if (i->prev && i->prev->code == MIR_LABEL)
            markHead(i);
        if (invertedTo_)
            i = i->next;  // the jmp, now part of the branch
        invertedTo_ = nullptr;
        if (i == last)
            break;
    }
}

bool Translator::run() {
    if (!f_->valid) {
        error(ctx_, MIR_syntax_error, "function %s has errors and is not translated", f_->name);
        return false;
    }
    allocate();  // numbers the labels
    markLow32();
    epilogue_ = nlabels_;
    stackTrap_ = nlabels_ + 1;
    Scratch& s = as_.scratch;
    s.labelPos.assign(nlabels_ + 2, kUnbound);
    s.headAfter.assign(nlabels_, kUnbound);
    s.fixHead.assign(nlabels_ + 2, -1);
    s.fixes.clear();
    {
        // Each function starts 16-byte aligned, padded with nops.
        uint8_t nops[16];
        const size_t pad = (16 - a_.offset() % 16) % 16;
        std::memset(nops, 0x90, pad);
        putBytes(nops, pad);
    }
    start = a_.offset();
    prologue();
    int lastLine = -1;  // of lines.back(); -1 while lines is empty
    s.coldRuns.clear();
    emitRange(f_->first, nullptr, lastLine);
    const int bodyLine = lastLine;
    bindLocal(epilogue_);
    {
        // lea rsp, [rbp - 8 * saved]; the pops; pop rbp; ret
        uint8_t code[20] = {0x48, 0x8D, 0x65, static_cast<uint8_t>(-8 * nsaved_)};
        size_t n = 4;
        for (int k = nsaved_ - 1; k >= 0; --k) {
            code[n++] = kPopSaved[k][0];
            if (k)
                code[n++] = kPopSaved[k][1];
        }
        code[n++] = 0x5D;
        code[n++] = 0xC3;
        putBytes(code, n);
    }
    // The cold runs, each back to the label its branch went to (a run may
    // add runs of its own, which follow).
    for (size_t k = 0; k < s.coldRuns.size() && ok_; ++k) {
        const Scratch::ColdRun run = s.coldRuns[k];
        bindLocal(run.label);
        // Its calls' return addresses show the line of the check.
        if (run.line >= 0 && run.line != lastLine) {
            lines.push_back({static_cast<int32_t>(a_.offset() - start), run.line});
            lastLine = run.line;
        }
        emitRange(run.first, run.last, lastLine);
        if (run.last->code != MIR_JMP && run.last->code != MIR_RET)
            jumpLocal(-1, labelOf(run.last->next));
    }
    // What follows (the stack trap's call among it) shows the line it
    // showed before the runs were moved here.
    if (bodyLine != lastLine) {
        lines.push_back({static_cast<int32_t>(a_.offset() - start), bodyLine});
        lastLine = bodyLine;
    }
    for (const ColdProduct& c : cold_) {
        a_.bind(c.at);
        a_.mov(x86::rax, c.m);
        a_.imul(x86::rax, c.value);
        a_.mov(x86::r11, c.value);
        a_.jmp(c.back);
    }
    // Reached before any register holds a value: the block's one routine
    // calls the trap function, from here so that a stack trace sees this
    // function; when the trap function returns, the function returns 0.
    bindLocal(stackTrap_);
    {
        const uint8_t call[5] = {0xE8};
        putBytes(call, 5);
        s.overflowCalls.push_back(static_cast<uint32_t>(a_.offset() - 4));
    }
    zero(x86::rax);
    jumpLocal(-1, epilogue_);
    if (!constants_.empty()) {
        a_.align(AlignMode::kData, 8);
        for (const Constant& c : constants_) {
            a_.bind(c.at);
            a_.embed(&c.bits, 8);  // a float in the low half: every constant stays aligned
        }
    }
    end = a_.offset();
    if (!ok_) {
        // The partial code stays unreachable; its labels only need a place.
        for (uint32_t label = 0; label < nlabels_; ++label)
            if (s.labelPos[label] == kUnbound)
                bindLocal(label);
    }
    return ok_;
}

// Saves the argument registers, translates the function whose entry cell is
// in r11 (its item is the word after the cell), restores them and jumps to
// the translation; returns 0 when it failed.
void* makeLazyEntry(MIR_context_t ctx) {
    Asm as;
    x86::Assembler& a = as.a;
    Label failed = a.newLabel();
    a.push(x86::rbp);
    a.mov(x86::rbp, x86::rsp);
    for (const x86::Gp& r : kIntArgRegs)
        a.push(r);
    a.push(x86::rax);
    a.sub(x86::rsp, 136);  // keeps the call below 16-byte aligned
    for (int k = 0; k < 8; ++k)
        a.movdqu(x86::ptr(x86::rsp, 16 * k), x86::xmm(k));
    a.mov(x86::rdi, x86::qword_ptr(x86::r11, 8));
    a.mov(x86::rax, reinterpret_cast<uint64_t>(&lazyTranslate));
    a.call(x86::rax);
    a.mov(x86::r11, x86::rax);
    for (int k = 0; k < 8; ++k)
        a.movdqu(x86::xmm(k), x86::ptr(x86::rsp, 16 * k));
    a.add(x86::rsp, 136);
    a.pop(x86::rax);
    for (int k = 5; k >= 0; --k)
        a.pop(kIntArgRegs[k]);
    a.pop(x86::rbp);
    a.test(x86::r11, x86::r11);
    a.jz(failed);
    a.jmp(x86::r11);
    a.bind(failed);
    a.xor_(x86::eax, x86::eax);
    a.xorps(x86::xmm0, x86::xmm0);
    a.ret();
    return as.install(ctx, "entry stub");
}

}  // namespace

// Translates every function of the module that is not translated yet into
// one block of code: one mapping and one protection change per module
// instead of one per function.
void* translate(MIR_context_t ctx, MIR_item_t func) {
    MIR_func_t f = func->u.func;
    if (f->entry)
        return f->entry;
    if (f->genFailed)
        return nullptr;
    PooledAsm pooled;
    Asm& as = *pooled;
    std::vector<Scratch::Done>& done = as.scratch.done;
    done.clear();
    as.scratch.overflowCalls.clear();
    for (MIR_item_t item : func->module->items) {
        if (item->item_type != MIR_func_item || item->u.func->entry || item->u.func->genFailed)
            continue;
        MIR_func_t fn = item->u.func;
        LoopPairing pairing;
        pairing.apply(ctx, fn);
        Translator t(ctx, item, as);
        const bool translated = t.run();
        pairing.undo();
        if (translated) {
            fn->blockEntry = static_cast<uint32_t>(t.start);
            fn->inBlock = true;
            // Kept as long as the function: in the context's store.
            const size_t bytes = t.lines.size() * sizeof(MIR_line_t);
            auto* lines = reinterpret_cast<MIR_line_t*>(
                bytes ? ctx->insnBlocks.take((bytes + BlockStore::kAlign - 1) / BlockStore::kAlign * BlockStore::kAlign)
                      : nullptr);
            if (bytes)
                std::memcpy(lines, t.lines.data(), bytes);
            fn->lines = {lines, t.lines.size()};
            done.push_back({fn, t.start, t.end});
        } else {
            fn->genFailed = true;
        }
    }
    if (!done.empty()) {
        // Called from a function's prologue, where the stack is 16-byte aligned:
        //   sub rsp, 8; mov rdi, ctx; mov esi, kind; mov rax, trapHelper;
        //   call rax; add rsp, 8; ret
        x86::Assembler& a = as.a;
        const uint32_t at = static_cast<uint32_t>(a.offset());
        for (uint32_t field : as.scratch.overflowCalls) {
            const int32_t rel = static_cast<int32_t>(int64_t(at) - int64_t(field + 4));
            std::memcpy(a.bufferData() + field, &rel, 4);
        }
        uint8_t code[48] = {0x48, 0x83, 0xEC, 0x08};
        enc::Writer w(code + 4);
        w.movImm(7, static_cast<int64_t>(reinterpret_cast<uint64_t>(ctx)));
        size_t n = 4 + w.size();
        const uint8_t kind[5] = {0xBE, kTrapStackOverflow};
        std::memcpy(code + n, kind, 5);
        n += 5;
        enc::Writer w2(code + n);
        w2.movImm(0, static_cast<int64_t>(reinterpret_cast<uint64_t>(&trapHelper)));
        w2.callReg(0);
        n += w2.size();
        const uint8_t tail[5] = {0x48, 0x83, 0xC4, 0x08, 0xC3};
        std::memcpy(code + n, tail, 5);
        n += 5;
        appendBytes(a, code, n);
    }
    void* mem = done.empty() ? nullptr : as.install(ctx, func->module->name.c_str());
    for (const Scratch::Done& d : done) {
        MIR_func_t fn = d.fn;
        fn->inBlock = false;
        if (!mem) {
            fn->genFailed = true;
            fn->lines = {};
            continue;
        }
        char* entry = static_cast<char*>(mem) + d.start;
        fn->codeStart = entry;
        fn->codeSize = static_cast<uint32_t>(d.end - d.start);
        fn->entry = entry;
        *fn->cell = entry;
    }
    return f->entry;
}

bool makeEntryStubs(MIR_context_t ctx, MIR_module_t module) {
    if (!ctx->lazyEntry && !(ctx->lazyEntry = makeLazyEntry(ctx)))
        return false;
    // Cells are plain data, never executable: stubs jump through them. Each
    // is a pair: where to jump, then the function's item (which the lazy
    // entry reads). A stub depends only on its cell's address, so the stubs
    // of a chunk of cells are written with the chunk, in one piece: every
    // module written separately cost a system call more.
    //   mov r11, cell      49 BB imm64
    //   jmp qword [r11]    41 FF 23
    //   int3 padding to 16 bytes
    constexpr size_t kChunk = 256, kStub = 16;
    for (MIR_item_t item : module->items) {
        if (item->item_type != MIR_func_item)
            continue;
        if (ctx->cells.empty() || ctx->cellsUsed == kChunk) {
            std::unique_ptr<void*[]> cells(new void*[2 * kChunk]());
            void* stubs = installCode(ctx, kStub * kChunk, "entry stubs", [&](void*, uint8_t* out) {
                for (size_t k = 0; k < kChunk; ++k) {
                    uint8_t* p = out + kStub * k;
                    std::memset(p, 0xCC, kStub);
                    const uint64_t cell = reinterpret_cast<uint64_t>(&cells[2 * k]);
                    p[0] = 0x49, p[1] = 0xBB;  // mov r11, imm64
                    std::memcpy(p + 2, &cell, 8);
                    p[10] = 0x41, p[11] = 0xFF, p[12] = 0x23;
                }
                return true;
            });
            if (!stubs)
                return false;
            ctx->cells.push_back(std::move(cells));
            ctx->stubChunks.push_back(static_cast<char*>(stubs));
            ctx->cellsUsed = 0;
        }
        const size_t k = ctx->cellsUsed++;
        MIR_func_t f = item->u.func;
        f->cell = &ctx->cells.back()[2 * k];
        f->cell[1] = item;
        f->ctx = ctx;
        item->addr = ctx->stubChunks.back() + kStub * k;
        if (!f->entry)
            *f->cell = ctx->lazyEntry;
    }
    return true;
}

const CallShim* callShim(MIR_context_t ctx, MIR_item_t proto) {
    auto found = ctx->callShims.find(proto);
    if (found != ctx->callShims.end())
        return found->second.get();
    const Signature* sig = protoSig(ctx, proto);
    std::vector<uint8_t> isFloat;
    for (const MIR_var_t& v : sig->args)
        isFloat.push_back(v.type == MIR_T_F || v.type == MIR_T_D);
    ArgLayout l;
    layoutArgs(isFloat, l);
    Asm as;
    x86::Assembler& a = as.a;
    // shim(entry, args, result)
    a.push(x86::rbp);
    a.mov(x86::rbp, x86::rsp);
    a.push(x86::rbx);
    a.push(x86::r12);
    a.mov(x86::rbx, x86::rdx);
    a.mov(x86::r12, x86::rdi);
    a.mov(x86::r10, x86::rsi);
    if (l.stackBytes())
        a.sub(x86::rsp, l.stackBytes());
    for (size_t k = 0; k < l.places.size(); ++k) {
        const ArgPlace& p = l.places[k];
        const x86::Mem src = x86::qword_ptr(x86::r10, static_cast<int32_t>(16 * k));
        const MIR_type_t t = sig->args[k].type;
        if (p.kind == ArgPlace::Stack) {
            a.mov(x86::rax, src);
            a.mov(x86::qword_ptr(x86::rsp, 8 * p.index), x86::rax);
        } else if (p.kind == ArgPlace::XmmReg) {
            if (t == MIR_T_F)
                a.movss(x86::xmm(p.index), x86::dword_ptr(x86::r10, static_cast<int32_t>(16 * k)));
            else
                a.movsd(x86::xmm(p.index), src);
        } else {
            a.mov(kIntArgRegs[p.index], src);
        }
    }
    a.call(x86::r12);
    if (!sig->res.empty()) {
        const MIR_type_t t = sig->res[0];
        if (t == MIR_T_F)
            a.movss(x86::dword_ptr(x86::rbx), x86::xmm0);
        else if (t == MIR_T_D)
            a.movsd(x86::qword_ptr(x86::rbx), x86::xmm0);
        else {
            extendTo(a, x86::rax, t);
            a.mov(x86::qword_ptr(x86::rbx), x86::rax);
        }
    }
    a.lea(x86::rsp, x86::ptr(x86::rbp, -16));
    a.pop(x86::r12);
    a.pop(x86::rbx);
    a.pop(x86::rbp);
    a.ret();
    void* code = as.install(ctx, "argument-array call");
    if (!code)
        return nullptr;
    auto& slot = ctx->callShims[proto];
    slot.reset(new CallShim{proto, code});
    return slot.get();
}

void freeCode(MIR_context_t ctx) {
    for (const CodeBlock& b : ctx->code)
        munmap(b.mem, b.size);
    ctx->code.clear();
    for (const CodeArena& a : ctx->arenas) {
        munmap(a.base, a.size);
        close(a.fd);
    }
    ctx->arenas.clear();
}

}  // namespace mirkit

int MIR_call(MIR_context_t ctx, size_t nargs, MIR_val_t* args, void** cache, MIR_item_t proto, void* entry,
             MIR_val_t* result) {
    const mirkit::Signature* sig = proto ? mirkit::protoSig(ctx, mirkit::resolveRef(proto)) : nullptr;
    if (!sig) {
        mirkit::error(ctx, MIR_call_op_error, "argument-array call without a prototype");
        return 0;
    }
    if (sig->vararg || nargs != sig->args.size() || (nargs && !args) || !entry) {
        mirkit::error(ctx, MIR_call_op_error, "argument-array call through %s with %zu arguments, expected %zu",
                      mirkit::itemName(ctx, proto).data(), nargs, sig->args.size());
        return 0;
    }
    proto = mirkit::resolveRef(proto);
    // A cell that was filled for another prototype is refilled.
    const auto* shim = cache ? static_cast<const mirkit::CallShim*>(*cache) : nullptr;
    if (!shim || shim->proto != proto)
        shim = mirkit::callShim(ctx, proto);
    if (!shim)
        return 0;
    if (cache)
        *cache = const_cast<mirkit::CallShim*>(shim);
    MIR_val_t dummy;
    reinterpret_cast<void (*)(void*, MIR_val_t*, MIR_val_t*)>(shim->code)(entry, args, result ? result : &dummy);
    return 1;
}
