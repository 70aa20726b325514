// Private state of the JIT kit, shared by the builder (mir.cpp), the
// translator (mirgen.cpp) and the text output (mirdump.cpp).
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/mir/mir.h"

namespace mirkit {

struct Reg {
    MIR_type_t type;
    const char* name;  // in the context's instruction store
};

// A prototype's signature; functions carry one of their own. The types and
// the parameters (with their names) lie in the context's instruction store,
// which keeps them as long as the items: three allocations fewer each.
struct Signature {
    std::span<const MIR_type_t> res;
    std::span<const MIR_var_t> args;
    bool vararg = false;
};

// Executable memory of one block of translated code: mapped writable, filled,
// then turned read+execute; never both at once.
struct CodeBlock {
    void* mem = nullptr;
    size_t size = 0;
};

// Every item is made as one of these: its name travels with it.
struct NamedItem : MIR_item {
    std::string_view name;  // ends in a NUL; in the context's instruction store
    Signature sig;          // a prototype's
};

// Items by name, one per name (a later one replaces an earlier): open
// addressing over the names' hashes, the names read from the items.
class NameIndex {
public:
    MIR_item_t find(std::string_view name) const {
        if (slots_.empty())
            return nullptr;
        const size_t h = std::hash<std::string_view>()(name);
        for (size_t at = h & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[at];
            if (!s.item)
                return nullptr;
            if (s.hash == h && static_cast<const NamedItem*>(s.item)->name == name)
                return s.item;
        }
    }
    void put(MIR_item_t item) {
        if ((used_ + 1) * 2 > slots_.size())
            grow();
        const std::string_view name = static_cast<const NamedItem*>(item)->name;
        const size_t h = std::hash<std::string_view>()(name);
        for (size_t at = h & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[at];
            if (!s.item) {
                s = {h, item};
                ++used_;
                return;
            }
            if (s.hash == h && static_cast<const NamedItem*>(s.item)->name == name) {
                s.item = item;
                return;
            }
        }
    }

private:
    struct Slot {
        size_t hash;
        MIR_item_t item;
    };
    std::vector<Slot> slots_;
    size_t used_ = 0;
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, nullptr});
        used_ = 0;
        for (const Slot& s : old)
            if (s.item) {
                for (size_t at = s.hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1))
                    if (!slots_[at].item) {
                        slots_[at] = s;
                        ++used_;
                        break;
                    }
            }
    }
};

// A region of code memory filled through a file descriptor: the mapping is
// read+execute only and is never made writable; new code is written into the
// file behind it, so installing code needs no protection change (and no TLB
// flush) and small blocks share pages.
struct CodeArena {
    int fd = -1;
    char* base = nullptr;
    size_t size = 0;
    size_t used = 0;
};

// Memory handed out in pieces and given back only as a whole.
class BlockStore {
public:
    static constexpr size_t kAlign = 16;
    static constexpr size_t round(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
    // bytes (a multiple of kAlign) of memory aligned to kAlign.
    char* take(size_t bytes) {
        if (used_ + bytes > size_)
            return takeNew(bytes);
        char* at = last_ + used_;
        used_ += bytes;
        return at;
    }
    // A copy of text of n bytes with a NUL after it.
    const char* copy(const char* text, size_t n) {
        char* at = take(round(n + 1));
        std::memcpy(at, text, n);
        at[n] = 0;
        return at;
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* last_ = nullptr;
    size_t used_ = 0, size_ = 0;
    char* takeNew(size_t bytes);
};

// A function's registers, in the context's store, which keeps them as long
// as the function: no allocation each. Growing leaves the old room behind
// (most functions never outgrow the first).
class RegList {
public:
    size_t size() const { return size_; }
    const Reg* data() const { return data_; }
    Reg& operator[](size_t k) { return data_[k]; }
    const Reg& operator[](size_t k) const { return data_[k]; }
    void reserve(BlockStore& store, size_t n) {
        if (n <= cap_)
            return;
        auto* room = reinterpret_cast<Reg*>(store.take(BlockStore::round(n * sizeof(Reg))));
        if (size_)
            std::memcpy(static_cast<void*>(room), data_, size_ * sizeof(Reg));
        data_ = room;
        cap_ = static_cast<uint32_t>(n);
    }
    void push_back(BlockStore& store, const Reg& r) {
        if (size_ == cap_)
            reserve(store, cap_ ? size_t(cap_) * 2 : 16);
        data_[size_++] = r;
    }
    // Forgets the registers from n on (their room stays).
    void truncate(size_t n) {
        if (n < size_)
            size_ = static_cast<uint32_t>(n);
    }

private:
    Reg* data_ = nullptr;
    uint32_t size_ = 0, cap_ = 0;
};

// Objects that stay in place until the context is finished, made in chunks:
// one allocation for many.
template <typename T, size_t kChunk = 64>
class Pool {
public:
    T& emplace_back() {
        if (used_ == kChunk || chunks_.empty()) {
            chunks_.emplace_back(new T[kChunk]);
            used_ = 0;
        }
        return chunks_.back()[used_++];
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t used_ = 0;
};

// The code that calls a function of one prototype with an argument array.
// A caller's cache cell holds the address of one of these.
struct CallShim {
    MIR_item_t proto;
    void* code;
};

}  // namespace mirkit

struct MIR_func {
    MIR_context_t ctx = nullptr;
    MIR_item_t item = nullptr;
    const char* name = "";  // the item's name, which stays in place
    mirkit::Signature sig;
    mirkit::RegList regs;  // index 0 unused: registers count from 1
    MIR_insn_t first = nullptr, last = nullptr;
    bool finished = false;
    bool valid = true;       // false once the checks found a malformed instruction
    bool genFailed = false;  // translation was tried and failed
    // Translation results
    void** cell = nullptr;  // where the entry stub jumps; the machine code once translated (cell[1]: the item)
    void* entry = nullptr;
    void* codeStart = nullptr;
    uint32_t codeSize = 0;
    std::span<const MIR_line_t> lines;  // in the context's instruction store
    // While its module is translated: the assembler label of its entry in
    // the block (calls from the block reach it directly); 0 when none.
    uint32_t blockEntry = 0;
    bool inBlock = false;
};

struct MIR_module {
    std::string name;
    std::vector<MIR_item_t> items;
    bool finished = false;
    bool loaded = false;
    bool linked = false;
};

struct MIR_context {
    MIR_error_func_t errorFunc = nullptr;
    MIR_trap_func_t trapFunc = nullptr;
    uintptr_t stackLimit = 0;  // read by every translated function's prologue
    MIR_module_t curModule = nullptr;
    MIR_item_t curFunc = nullptr;
    int curLine = -1;
    unsigned optimizeLevel = 2;
    std::vector<std::unique_ptr<MIR_module>> modules;
    std::vector<MIR_module_t> unlinked;  // loaded, not linked yet: what the next link looks at
    std::vector<MIR_module_t> linking;   // the modules a link works through
    std::vector<MIR_item_t> defList;     // a module's definitions while it is finished
    // Items and functions live until the context is finished; a pool keeps
    // them in place without an allocation each.
    mirkit::Pool<mirkit::NamedItem> items;
    mirkit::Pool<MIR_func> funcs;
    // Every instruction made, with its operands, lives here until the
    // context is finished: far cheaper than an allocation each.
    mirkit::BlockStore insnBlocks;
    // Items that loaded modules define, by name (functions and data).
    mirkit::NameIndex defined;
    std::vector<void*> dataBlocks;  // zero-filled data items
    std::unordered_map<MIR_item_t, size_t> bssSizes;
    std::vector<mirkit::CodeBlock> code;    // blocks mapped one by one (when no arena can be made)
    std::vector<mirkit::CodeArena> arenas;  // code memory filled through a file
    std::vector<uint8_t> codeStaging;       // code bytes on their way into an arena
    bool arenaUnavailable = false;
    std::vector<std::unique_ptr<void*[]>> cells;  // entry cells (with their items), in stable chunks
    std::vector<char*> stubChunks;                // the entry stubs of each chunk of cells
    size_t cellsUsed = 0;
    void* lazyEntry = nullptr;  // shared stub that translates a function on its first call
    std::unordered_map<MIR_item_t, std::unique_ptr<mirkit::CallShim>> callShims;  // MIR_call shims by prototype
};

namespace mirkit {

// Reports an error through the context's error function.
void error(MIR_context_t ctx, MIR_error_type_t type, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Operand shape of a code: a string with one letter per operand ('I' integer
// out, 'i' integer in, 'F'/'f' float, 'D'/'d' double, 'X'/'x' long double,
// 'L' label), or null for codes with a variable number of operands.
const char* insnShape(MIR_insn_code_t code);
const char* insnName(MIR_insn_code_t code);

// Ends in a NUL: data() serves as a C string.
std::string_view itemName(MIR_context_t ctx, MIR_item_t item);
// The item a reference stands for: a forward's definition, else the item.
MIR_item_t resolveRef(MIR_item_t item);
const Signature* protoSig(MIR_context_t ctx, MIR_item_t proto);

// Copies machine code into a new block that ends up read+execute only.
void* installCode(MIR_context_t ctx, const void* bytes, size_t size);
// Makes entry stubs for every function item of a module being loaded.
bool makeEntryStubs(MIR_context_t ctx, MIR_module_t module);
void* translate(MIR_context_t ctx, MIR_item_t func);

// Two passes of a counted loop whose division waits on nothing the loop
// carries, rewritten so that their quotients are made side by side
// (mirpair.cpp); applied to a function while it is translated and undone
// afterwards, so that the function reads as it was built.
struct LoopPairing {
    void apply(MIR_context_t ctx, MIR_func_t f);
    void undo();
    std::vector<MIR_insn_t> inserted;
    MIR_func_t func = nullptr;
    size_t regsBefore = 0;
};
const CallShim* callShim(MIR_context_t ctx, MIR_item_t proto);
void freeCode(MIR_context_t ctx);

}  // namespace mirkit
