// The script error trap and the trapped entry points, the failure routines,
// the stack text of script errors, and the tables of compiled classes with
// their interface thunks.

#include "zorbel/runtime/ZorbelRuntime.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include <asmjit/x86.h>

#include "base/wxlog.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelFrames.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"
#include "zorbel/zbStruct.h"

ZbFrameRecord* gZbFrameHead = nullptr;

std::vector<ZbCompiledEntry>& compiled() {
    static auto* table = new std::vector<ZbCompiledEntry>();
    return *table;
}

namespace {
// How many leading entries are known to be in order, and the start of the last
// of them: batches are appended after them and sorted on their own, so a sort
// costs the batch, not the table. Entries erased by others keep the order of
// the rest; the last start still in its place shows the prefix is intact.
size_t gSortedCompiled = 0;
const void* gSortedLast = nullptr;
}  // namespace

void ZbForgetCompiled(const ClassDef* owner) {
    std::vector<ZbCompiledEntry>& table = compiled();
    table.erase(
        std::remove_if(table.begin(), table.end(), [owner](const ZbCompiledEntry& e) { return e.owner == owner; }),
        table.end());
    gSortedCompiled = 0;
}

void ZbClearCompiled() {
    compiled().clear();
    gSortedCompiled = 0;
}

// Entries come in batches after a sorted table: only the new tail is sorted,
// then merged (code memory mostly grows upwards, so usually nothing moves).
void ZbSortCompiled() {
    auto byStart = [](const ZbCompiledEntry& a, const ZbCompiledEntry& b) { return a.start < b.start; };
    std::vector<ZbCompiledEntry>& t = compiled();
    if (gSortedCompiled > t.size() || (gSortedCompiled && t[gSortedCompiled - 1].start != gSortedLast))
        gSortedCompiled = 0;
    auto tail = gSortedCompiled ? t.begin() + static_cast<std::ptrdiff_t>(gSortedCompiled)
                                : std::is_sorted_until(t.begin(), t.end(), byStart);
    if (tail != t.end()) {
        std::sort(tail, t.end(), byStart);
        if (tail != t.begin() && byStart(*tail, *(tail - 1)))
            std::inplace_merge(t.begin(), tail, t.end(), byStart);
    }
    gSortedCompiled = t.size();
    gSortedLast = t.empty() ? nullptr : t.back().start;
}

namespace {

// The lowest address script code may use: the thread's stack end plus the
// reserve kept for the failure report.
uintptr_t StackLimit() {
    // Reading the bounds parses the process's maps for the main thread: once.
    thread_local uintptr_t limit = 0;
    thread_local bool known = false;
    if (known)
        return limit;
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0 || !low || size <= 2 * kZbStackReserve)
        return 0;
    limit = reinterpret_cast<uintptr_t>(low) + kZbStackReserve;
    return limit;
}

template <class Call>
void* Trapped(const Call& call) {
    if (executionContextIndex + 1 >= kZbTrapDepth) {
        BRN_LOG(wxLOG_Error, L"script call refused: %d script calls are nested already", kZbTrapDepth);
        return nullptr;
    }
    MIR_context_t ctx = ZbGenContext();
    const bool outermost = executionContextIndex < 0;
    // The outer trap's frame is named again on the way out, so a later report
    // from the outer script still walks its frames.
    void* const savedTop = stacktop;
    ZbFrameRecord* const savedHead = gZbFrameHead;
    const int index = ++executionContextIndex;
    if (setjmp(executionContext[index]) == 0) {
        volatile char here = 0;
        stacktop = const_cast<char*>(&here);
        if (outermost && ctx)
            MIR_set_stack_limit(ctx, StackLimit());
        void* result = call();
        executionContextIndex = index - 1;
        stacktop = savedTop;
        return result;
    }
    executionContextIndex = index - 1;
    stacktop = savedTop;
    gZbFrameHead = savedHead;
    return nullptr;
}

bool HasEntry(FunctionDef* f, void* entry) {
    if (f && entry)
        return true;
    BRN_LOG(wxLOG_Error, L"script function %s has no code", f ? GenInfo::GetName(f) : std::string("(none)"));
    return false;
}

// Frame sites by number; number 0 holds nothing.
struct FrameSites {
    std::vector<std::vector<ZbFrameCell>> sites{1};
    std::unordered_map<std::string, uint64_t> numbers;
};
FrameSites& Sites() {
    static auto* table = new FrameSites();
    return *table;
}

struct CellRelease {
    const ZbFrameCell* cell;
    char* record;
};

void RunCellRelease(void* context) {
    const auto* r = static_cast<const CellRelease*>(context);
    char* at = r->record + r->cell->offset;
    switch (r->cell->kind) {
    case ZbCellKind::Strong: StructDeref(*reinterpret_cast<void**>(at)); break;
    case ZbCellKind::Weak: StructWeakDeref(*reinterpret_cast<void**>(at)); break;
    case ZbCellKind::Slot: {
        // A slot of all zero bytes holds nothing yet (slots are cleared when
        // they are taken).
        bool empty = true;
        for (int32_t k = 0; k < r->cell->size && empty; ++k)
            empty = at[k] == 0;
        if (empty)
            break;
        void (*fn)(void*) = r->cell->cleanUp;
        if (!fn && r->cell->destructor)
            fn = reinterpret_cast<void (*)(void*)>(r->cell->destructor->entry);
        if (fn)
            fn(at);
        break;
    }
    }
}

// Releases what the generated frames between the failing point and the
// trap about to resume still hold. Those frames lie below the trap's frame
// (stacktop) and above this one, so they stay intact while the releases run
// further down; each release runs under a trap of its own, as a destructor
// may fail too. Without a free trap level the values are left.
void ReleaseAbandonedFrames() {
    auto* record = gZbFrameHead;
    const auto top = reinterpret_cast<uintptr_t>(stacktop);
    std::vector<ZbFrameRecord*> abandoned;
    while (record && reinterpret_cast<uintptr_t>(record) < top) {
        abandoned.push_back(record);
        record = record->prev;
    }
    gZbFrameHead = record;
    if (abandoned.empty() || executionContextIndex + 1 >= kZbTrapDepth)
        return;
    for (ZbFrameRecord* r : abandoned) {
        if (r->site == 0 || r->site >= Sites().sites.size())
            continue;
        const std::vector<ZbFrameCell> cells = Sites().sites[r->site];
        for (const ZbFrameCell& cell : cells) {
            CellRelease release{&cell, reinterpret_cast<char*>(r)};
            ZbTrappedCall(&RunCellRelease, &release);
        }
    }
}

[[noreturn]] void Unwind() {
    if (executionContextIndex < 0 || executionContextIndex >= kZbTrapDepth) {
        // Script code runs only under a trap; without one nothing can resume,
        // and returning would run on in the failing code.
        BRN_LOG(wxLOG_Error, L"script failure outside the error trap");
        std::fflush(nullptr);
        std::_Exit(255);
    }
    ReleaseAbandonedFrames();
    longjmp(executionContext[executionContextIndex], 1);
}

// A failure repeated every frame would write the same lines each time: the
// previous report is kept, and a repetition only counts.
struct LastReport {
    std::string text;
    uint64_t repeats = 0;
    uint64_t lastTick = 0;
};
LastReport& Last() {
    static auto* last = new LastReport();
    return *last;
}

void FlushRepeats(LastReport& last) {
    if (last.repeats)
        BRN_LOG(wxLOG_Error, L"... repeated %llu times", static_cast<unsigned long long>(last.repeats));
    last.repeats = 0;
}

void Report(const std::string& line) {
    if (wxLog::loglevel < wxLOG_Error)
        return;
    std::string text = line;
    text += '\n';
    text += stackwalk();
    LastReport& last = Last();
    const uint64_t tick = ZbReportClock();
    if (text == last.text) {
        ++last.repeats;
        if (tick - last.lastTick >= 1000) {
            FlushRepeats(last);
            last.lastTick = tick;
        }
        return;
    }
    FlushRepeats(last);
    last.text = std::move(text);
    last.lastTick = tick;
    wxLog::log(wxLOG_Error, L"%s", line.c_str());
    const size_t cut = last.text.find('\n');
    wxLog::log(wxLOG_Error, L"%s", last.text.c_str() + cut + 1);
}

// The walk reads every word between two frames, redzones of instrumented
// frames included: those reads are meant.
__attribute__((no_sanitize("address"))) uintptr_t StackWord(uintptr_t at) {
    return *reinterpret_cast<const uintptr_t*>(at);
}

}  // namespace

void* ZBCall(FunctionDef* f) {
    if (!HasEntry(f, f ? f->entry : nullptr))
        return nullptr;
    return Trapped([f] { return reinterpret_cast<void* (*)()>(f->entry)(); });
}

void* ZBCall(FunctionDef* f, void* a, void* b) {
    if (!HasEntry(f, f ? f->entry : nullptr))
        return nullptr;
    Trapped([=] {
        reinterpret_cast<void (*)(void*, void*)>(f->entry)(a, b);
        return static_cast<void*>(nullptr);
    });
    return nullptr;
}

void* ZBCall(FunctionDef* f, void* a, int n) {
    if (!HasEntry(f, f ? f->entry : nullptr))
        return nullptr;
    Trapped([=] {
        reinterpret_cast<void (*)(void*, int)>(f->entry)(a, n);
        return static_cast<void*>(nullptr);
    });
    return nullptr;
}

void* ZBConstruct(FunctionDef* c) {
    if (!HasEntry(c, c ? c->wrapperEntry : nullptr))
        return nullptr;
    return Trapped([c] { return reinterpret_cast<void* (*)()>(c->wrapperEntry)(); });
}

// The wrapper takes the constructor's parameters only (no hidden first one).
void* ZBConstruct(FunctionDef* c, void* arg) {
    if (!HasEntry(c, c ? c->wrapperEntry : nullptr))
        return nullptr;
    return Trapped([=] { return reinterpret_cast<void* (*)(void*)>(c->wrapperEntry)(arg); });
}

void* ZBConstruct(FunctionDef* c, unsigned long count, MIR_val_t* args) {
    if (!HasEntry(c, c ? c->wrapperEntry : nullptr))
        return nullptr;
    MIR_context_t ctx = ZbGenContext();
    if (!ctx || !c->mirWrapperProto)
        return nullptr;
    return Trapped([=] {
        void* cache = nullptr;
        MIR_val_t result{};
        if (!MIR_call(ctx, count, args, &cache, c->mirWrapperProto, c->wrapperEntry, &result)) {
            BRN_LOG(wxLOG_Error, L"constructor %s: the arguments do not fit", GenInfo::GetName(c));
            return static_cast<void*>(nullptr);
        }
        return result.a;
    });
}

uint64_t safe_exec(void* fn) {
    if (!fn)
        return 0;
    return reinterpret_cast<uint64_t>(Trapped([fn] { return reinterpret_cast<void* (*)()>(fn)(); }));
}

ZbTrapResult ZbTrappedCall(void (*fn)(void*), void* context) {
    if (executionContextIndex + 1 >= kZbTrapDepth) {
        BRN_LOG(wxLOG_Error, L"script call refused: %d script calls are nested already", kZbTrapDepth);
        return ZbTrapResult::Refused;
    }
    bool failed = true;
    Trapped([&] {
        fn(context);
        failed = false;
        return static_cast<void*>(nullptr);
    });
    return failed ? ZbTrapResult::Failed : ZbTrapResult::Done;
}

void ZbReleaseTrapped(void* object) {
    if (object)
        ZbTrappedCall([](void* o) { StructDeref(o); }, object);
}

void ZbReraise() { Unwind(); }

uint64_t ZbFrameSite(const std::vector<ZbFrameCell>& cells) {
    if (cells.empty())
        return 0;
    FrameSites& t = Sites();
    // Most sites are known already: their key is built in a kept buffer.
    static thread_local std::string key;
    key.clear();
    for (const ZbFrameCell& c : cells) {
        const uintptr_t words[5] = {static_cast<uintptr_t>(static_cast<uint32_t>(c.offset)),
                                    static_cast<uintptr_t>(c.kind),
                                    static_cast<uintptr_t>(static_cast<uint32_t>(c.size)),
                                    reinterpret_cast<uintptr_t>(c.cleanUp), reinterpret_cast<uintptr_t>(c.destructor)};
        key.append(reinterpret_cast<const char*>(words), sizeof words);
    }
    auto found = t.numbers.find(key);
    if (found != t.numbers.end())
        return found->second;
    const uint64_t number = t.sites.size();
    t.sites.push_back(cells);
    t.numbers.emplace(key, number);
    return number;
}

void ZbClearFrameSites() {
    Sites().sites.assign(1, {});
    Sites().numbers.clear();
}

// Where the stack text starts (ZbStackStart); nothing while no native
// that asks for the text runs.
struct StackStartSlot {
    uintptr_t at = 0;
    uintptr_t value = 0;
};
thread_local StackStartSlot t_stackStart;

[[gnu::noinline]] void jit_fail(const char* message) {
    {
        ZB_STACK_FROM_CALLER;
        Report(std::string("fail: ") + (message ? message : ""));
    }
    Unwind();
}

void ZbFailAfterException(const char* text) { jit_fail(text && *text ? text : "out of memory"); }

void jit_fail(const std::string& message) { jit_fail(message.c_str()); }

[[gnu::noinline]] void jit_rangecheck_fail() {
    {
        ZB_STACK_FROM_CALLER;
        Report("rangecheck fail");
    }
    Unwind();
}

[[gnu::noinline]] void jit_nullcheck_fail() {
    {
        ZB_STACK_FROM_CALLER;
        Report("nullcheck fail");
    }
    Unwind();
}

// A routine of its own rather than one that calls jit_fail: the walk would
// start in that routine's frame and take a stale word in it for the script's
// innermost frame.
[[gnu::noinline]] void jit_stackoverflow_fail() {
    {
        ZB_STACK_FROM_CALLER;
        Report("fail: stack overflow");
    }
    Unwind();
}

ZbClock ZbReportClock = [] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
};

void ZbFlushRepeatedReport() {
    FlushRepeats(Last());
    Last().text.clear();
}

void jit_trap(const char* message) { jit_fail(message ? message : "run-time failure"); }

ZbStackStart::ZbStackStart(uintptr_t at, uintptr_t value)
    : previousAt(t_stackStart.at), previousValue(t_stackStart.value) {
    t_stackStart = {at, value};
}

ZbStackStart::~ZbStackStart() { t_stackStart = {previousAt, previousValue}; }

namespace {

// The stack text of the words between a native's frame and the trap's.
// Script frames are found by their frame pointers (every compiled function
// begins with push rbp; mov rbp, rsp): the frame at base B was called from
// the return address at B + 8 and its caller's frame base is at B. Between a
// frame's base and the return address of the call it makes lie its slots,
// which can still hold return addresses that earlier calls left there: the
// chain does not read them. The one thing read there are the blocks a self
// call run as a loop leaves for the frames it stands for (an address in the
// function's code, then a zero word, 16 bytes aligned), in the run they make
// above the call. Only where the chain cannot be followed (script code under
// a native that it called, or a native that gives no start) are the words
// searched one by one.
class StackWalk {
public:
    StackWalk(uintptr_t bottom, uintptr_t top) : bottom_(bottom), top_(top), table_(compiled()) {}

    // `start`: the slot of the innermost return address when known (0: search
    // from the bottom); `base`: the frame pointer the native at the start was
    // entered with (0 when unknown). It is the frame base of the script code
    // at the start when that code called the native; else only a guess.
    std::string Walk(uintptr_t start, uintptr_t base) {
        uintptr_t slot = start ? start : bottom_;
        const ZbCompiledEntry* in = start ? Find(StackWord(slot)) : nullptr;
        bool sure = in != nullptr;
        if (!in) {
            slot = Search(slot);
            if (!slot)
                return out_;
            in = Find(StackWord(slot));
        }
        Emit(*in, StackWord(slot));
        while (!full_) {
            // The frame whose return address is at `slot` has its base above it;
            // a guessed base must lead on to script code.
            const bool chain = slot < base && base + 8 <= top_ && base % 8 == 0 && (sure || Find(StackWord(base + 8)));
            if (!chain) {
                // No chain here: the next word that looks like a return address.
                slot = Search(slot + 8);
                if (!slot)
                    break;
                in = Find(StackWord(slot));
                Emit(*in, StackWord(slot));
                base = 0;
                continue;
            }
            EmitLoopFrames(*in, slot + 8, base);
            const uintptr_t callerSlot = base + 8;
            const uintptr_t callerBase = StackWord(base);
            if (const ZbCompiledEntry* caller = Find(StackWord(callerSlot))) {
                in = caller;
                Emit(*in, StackWord(callerSlot));
                slot = callerSlot;
                base = callerBase > base ? callerBase : 0;
                sure = true;
                continue;
            }
            // Script code entered from a native: script frames further up called
            // a native that called in, and the native may have left the frame
            // pointer as that frame had it.
            slot = Search(callerSlot + 8);
            if (!slot)
                break;
            in = Find(StackWord(slot));
            Emit(*in, StackWord(slot));
            base = callerBase;
            sure = false;
        }
        return out_;
    }

private:
    const ZbCompiledEntry* Find(uintptr_t a) const {
        auto it = std::upper_bound(table_.begin(), table_.end(), a, [](uintptr_t v, const ZbCompiledEntry& e) {
            return v < reinterpret_cast<uintptr_t>(e.start);
        });
        if (it == table_.begin())
            return nullptr;
        const ZbCompiledEntry& e = *(it - 1);
        const uintptr_t start = reinterpret_cast<uintptr_t>(e.start);
        return start < a && a < start + e.length ? &e : nullptr;
    }

    // The first slot from `at` up whose word is a return address into script
    // code; 0 when none is left.
    uintptr_t Search(uintptr_t at) const {
        for (; at <= top_; at += 8)
            if (Find(StackWord(at)))
                return at;
        return 0;
    }

    bool LoopBlock(const ZbCompiledEntry& e, uintptr_t at) const {
        return at % 16 == 0 && Find(StackWord(at)) == &e && StackWord(at + 8) == 0;
    }

    // The frames a self call run as a loop stands for, between the slot above
    // the call frame `e` makes and its base: the innermost comes first.
    void EmitLoopFrames(const ZbCompiledEntry& e, uintptr_t from, uintptr_t base) {
        uintptr_t at = from;
        while (at + 16 <= base && !LoopBlock(e, at))
            at += 8;
        for (; at + 16 <= base && LoopBlock(e, at) && !full_; at += 16)
            Emit(e, StackWord(at));
    }

    // One line for a return address into the code of `e`.
    void Emit(const ZbCompiledEntry& e, uintptr_t a) {
        // The stack of an endless recursion would give a line per frame.
        if (++frames_ > kZbStackTextFrames) {
            out_ += "...\n";
            full_ = true;
            return;
        }
        const int offset = static_cast<int>(a - reinterpret_cast<uintptr_t>(e.start));
        int line = -1, inLine = 0;
        if (e.lines && e.lineCount && e.lines[0].offset <= offset) {
            size_t k = 0;
            while (k + 1 < e.lineCount && e.lines[k + 1].offset <= offset)
                ++k;
            line = e.lines[k].line;
            inLine = offset - e.lines[k].offset;
        }
        std::string name;
        if (e.node && e.node->kind == nkFunctionDef)
            name = std::string(e.owner ? TypeName(e.owner->name) : "") +
                   "::" + TypeName(static_cast<FunctionDef*>(e.node)->name);
        else if (e.node && e.node->kind == nkFunctionNode)
            name = std::string(e.owner ? TypeName(e.owner->name) : "") + "::<anonymous>";
        char text[96];
        std::snprintf(text, sizeof text, "+0x%x line %d+%x\n", offset, line, inLine);
        out_ += name + text;
    }

    const uintptr_t bottom_, top_;
    const std::vector<ZbCompiledEntry>& table_;
    std::string out_;
    size_t frames_ = 0;
    bool full_ = false;
};

}  // namespace

[[gnu::noinline]] std::string stackwalk() {
    const std::vector<ZbCompiledEntry>& table = compiled();
    if (!stacktop || table.empty())
        return std::string();
    volatile char marker = 0;
    const uintptr_t bottom = (reinterpret_cast<uintptr_t>(&marker) + 8) & ~uintptr_t(7);
    const uintptr_t top = reinterpret_cast<uintptr_t>(stacktop) & ~uintptr_t(7);
    StackWalk walk(bottom, top);
    // The native that asks for the text (its frame is live while the walk
    // runs) gives where to start, and the frame pointer it was entered with.
    const StackStartSlot from = t_stackStart;
    if (from.at > bottom && from.at <= top && from.at % 8 == 0 && StackWord(from.at) == from.value)
        return walk.Walk(from.at, StackWord(from.at - 8));
    // Without one the walk searches from its own frame; natives that do not
    // touch the frame pointer leave it as the script caller had it.
    return walk.Walk(0, StackWord(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))));
}

// ---------------------------------------------------------------------------
// Tables of compiled classes

namespace {

asmjit::JitRuntime*& Thunks() {
    static asmjit::JitRuntime* rt = nullptr;
    return rt;
}

// Moves the object pointer from the interface sub-object back to the object
// and jumps to the implementation. A method that returns a value held on the
// stack (a string, a struct, a range) takes the address of its result first:
// the object pointer is then the second argument.
void* MakeThunk(uint32_t offset, void* target, bool resultFirst) {
    if (!Thunks()) {
        // Two views of the code: one readable and executable, one writable. No
        // page of thunk code is ever writable and executable at once.
        asmjit::JitAllocator::CreateParams params;
        params.options = asmjit::JitAllocatorOptions::kUseDualMapping;
        Thunks() = new asmjit::JitRuntime(&params);
    }
    asmjit::CodeHolder code;
    code.init(Thunks()->environment());
    asmjit::x86::Assembler a(&code);
    a.sub(resultFirst ? asmjit::x86::rsi : asmjit::x86::rdi, static_cast<int32_t>(offset));
    a.mov(asmjit::x86::rax, reinterpret_cast<uint64_t>(target));
    a.jmp(asmjit::x86::rax);
    void* fn = nullptr;
    if (Thunks()->add(&fn, &code) != asmjit::kErrorOk)
        return nullptr;
    return fn;
}

void* EntryOf(FunctionDef* f) { return f ? (f->nativeEntry ? f->nativeEntry : f->entry) : nullptr; }

// Each class enters its functions once (its second phase runs once).
void Enter(FunctionDef* f, ClassDef* c) {
    if (!f || !f->codeStart)
        return;
    compiled().push_back(ZbCompiledEntry{f->codeStart, f->codeSize, f, c, f->lineTable, f->lineCount});
}

}  // namespace

void ClassDef::GenerateVtable() {
    if (isStruct || isInterface)
        return;
    if (vtables.empty() && !isBuiltIn)
        return;  // made when its code was started
    GenerateCompleteObjectLocator();
    if (vtables.empty())
        return;
    void** main = vtables[0];
    if (!locators.empty())
        main[-1] = locators[0];
    for (size_t i = 0; i < vtableFunctions.size(); ++i)
        if (vtableFunctions[i])
            main[i] = EntryOf(vtableFunctions[i]);
    for (size_t k = 0; k < interfaceTables.size() && k + 1 < vtables.size(); ++k) {
        void** table = vtables[k + 1];
        if (k + 1 < locators.size())
            table[-1] = locators[k + 1];
        const uint32_t offset = k < interfaceOffsets.size() ? interfaceOffsets[k] : 0;
        for (size_t j = 0; j < interfaceTables[k].size(); ++j) {
            FunctionDef* impl = interfaceTables[k][j];
            void* entry = EntryOf(impl);
            const bool resultFirst = impl->returnType.IsStackType() && !impl->returnType.isRef;
            table[j] = entry ? MakeThunk(offset, entry, resultFirst) : nullptr;
        }
    }
}

void ClassDef::GenerateCodePhase2(GeneratorFactory*) {
    if (!templateParams.empty() || phaseTwoCodeDone)
        return;
    phaseTwoCodeDone = true;
    if (!isBuiltIn)
        GenerateVtable();
    if (constructors)
        for (FunctionDef* f : constructors->overloads)
            Enter(f, this);
    Enter(destructor, this);
    Enter(staticInitialiser, this);
    Enter(staticFinaliser, this);
    for (FunctionDef* f : methods)
        if (f->templateParams.empty())
            Enter(f, this);
    for (FieldDef* p : properties) {
        Enter(p->getter, this);
        Enter(p->setter, this);
    }
    for (FunctionNode* f : closures)
        if (f && f->codeStart)
            compiled().push_back(ZbCompiledEntry{f->codeStart, f->codeSize, f, this, f->lineTable, f->lineCount});
    // Static variables live in the generated block from now on.
    if (staticBlock && staticBlock->addr)
        for (VariableDef* v : fields)
            if (v->isStatic && v->offset >= 0)
                v->staticAddress = static_cast<uint8_t*>(staticBlock->addr) + v->offset;
    if (isStruct && destructor && destructor->entry && !structCleanup)
        structCleanup = reinterpret_cast<zbDeallocator>(destructor->entry);
    // Arrays, enumerators and boxes copy a script struct through its
    // generated Assign (into a made value) and Clone (into raw storage).
    if (isStruct && !isBuiltIn)
        for (FunctionDef* f : methods) {
            if (!f->entry || f->nativeEntry || f->params.size() != 2 || f->params[0]->type.classDef != this ||
                f->params[1]->type.classDef != this)
                continue;
            using Copier = void (*)(void*, const void*);
            if (f->name == pnAssign && !structAssign)
                structAssign = reinterpret_cast<Copier>(f->entry);
            if (f->name == pnClone && f->functionKind == fkStructClone && !structClone)
                structClone = reinterpret_cast<Copier>(f->entry);
        }
    if (isStruct && !isBuiltIn)
        RefreshBoxSystems(this);
    if (isBuiltIn && destructor && destructor->entry)
        structCleanup = reinterpret_cast<zbDeallocator>(destructor->entry);
}

void ZbReleaseThunks() {
    delete Thunks();
    Thunks() = nullptr;
}

// ---------------------------------------------------------------------------
// Editor-side entry points

bool ClassDef::EGenCode(const ZbTokenList* tokens) {
    if (!templateParams.empty() || codeStarted)
        return true;
    return ZbGenerateClass(this, tokens);
}

namespace {

// The constructor whose parameters after the receiver are `params`.
FunctionDef* ConstructorFor(ClassDef* c, const std::vector<bpType>& params) {
    if (!c->constructors)
        return nullptr;
    bpType self = SelfType(c);
    bpType signature(bpMemFuncPtr);
    signature.templateArgs.push_back(self);
    for (const bpType& p : params)
        signature.templateArgs.push_back(p);
    signature.templateArgs.push_back(self);
    if (FunctionDef* f = c->constructors->Find(&signature))
        return f;
    // Generated constructors list the receiver as a parameter of their own.
    for (FunctionDef* f : c->constructors->overloads) {
        std::vector<const bpType*> own;
        for (bpParam* p : f->params)
            if (p->name != pnThis)
                own.push_back(&p->type);
        if (own.size() != params.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < own.size() && same; ++i)
            same = own[i]->kind == params[i].kind && own[i]->name == params[i].name;
        if (same)
            return f;
    }
    return nullptr;
}

FunctionDef* MemberFunction(ClassDef* c, const std::string& name) {
    INode* m = c->FindMember(TypeLookup(name));
    return m && m->kind == nkFunctionDef ? static_cast<FunctionDef*>(m) : nullptr;
}

}  // namespace

void* ClassDef::EConstruct() {
    FunctionDef* f = ConstructorFor(this, {});
    return f ? ZBConstruct(f) : nullptr;
}

void* ClassDef::EConstruct(const std::string& type, void* arg) {
    FunctionDef* f = ConstructorFor(this, {bpType(TypeLookup(type), false)});
    return f ? ZBConstruct(f, arg) : nullptr;
}

void ClassDef::ECall(const std::string& name, void* a, void* b) {
    if (FunctionDef* f = MemberFunction(this, name))
        ZBCall(f, a, b);
}

void ClassDef::ECall(const std::string& name, void* a, int n) {
    if (FunctionDef* f = MemberFunction(this, name))
        ZBCall(f, a, n);
}
