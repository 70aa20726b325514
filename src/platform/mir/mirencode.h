// Byte encodings of the x86-64 instructions that translated code is mostly
// made of (moves between registers and memory, loads of constants, and
// integer operations with a register or a small constant). The translator
// writes them straight into its assembler's buffer: the general encoder
// costs a few hundred instructions for each one, these a handful. Each gives
// the bytes the general encoder gives for the same instruction.
//
// Registers are numbered as the machine numbers them (rax 0 ... r15 15);
// memory operands are [base + disp] with no index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mirkit::enc {

// Longest instruction written here (mov qword [r12 + disp32], imm32).
constexpr size_t kMaxBytes = 12;

// Integer operations with the ModRM digit of their immediate forms (the
// register forms are digit * 8 + 1, their accumulator-immediate forms
// digit * 8 + 5).
enum class Alu : uint8_t { Add = 0, Or = 1, And = 4, Sub = 5, Xor = 6, Cmp = 7 };

// Loads by the width and signedness of the value read.
enum class Load : uint8_t { I8, U8, I16, U16, I32, U32, I64 };

class Writer {
public:
    explicit Writer(uint8_t* at) : p_(at) {}
    size_t size() const { return n_; }

    // mov r, r of 64 bits (or 32, zero-extending).
    void movRR(int dst, int src, bool is64) {
        rex(is64, src, dst, false);
        byte(0x89);
        modReg(src, dst);
    }
    // movsxd r64, r32
    void movsxdRR(int dst, int src) {
        rex(true, dst, src, false);
        byte(0x63);
        modReg(dst, src);
    }
    // xor r32, r32: zero of the whole register
    void zero(int r) {
        rex(false, r, r, false);
        byte(0x31);
        modReg(r, r);
    }
    // mov r64, v: mov r64, simm32 where v fits, else mov r64, imm64.
    void movImm(int dst, int64_t v) {
        rex(true, 0, dst, false);
        if (v >= INT32_MIN && v <= INT32_MAX) {
            byte(0xC7);
            modReg(0, dst);
            u32(static_cast<uint32_t>(v));
        } else {
            byte(static_cast<uint8_t>(0xB8 + (dst & 7)));
            std::memcpy(p_ + n_, &v, 8);
            n_ += 8;
        }
    }
    // op r, simm32 of 64 or 32 bits.
    void aluImm(Alu op, int dst, int32_t v, bool is64) {
        const uint8_t digit = static_cast<uint8_t>(op);
        rex(is64, 0, dst, false);
        if (v >= -128 && v <= 127) {
            byte(0x83);
            modReg(digit, dst);
            byte(static_cast<uint8_t>(v));
        } else if (dst == 0) {
            byte(static_cast<uint8_t>(digit * 8 + 5));
            u32(static_cast<uint32_t>(v));
        } else {
            byte(0x81);
            modReg(digit, dst);
            u32(static_cast<uint32_t>(v));
        }
    }
    // op r, r of 64 or 32 bits.
    void aluRR(Alu op, int dst, int src, bool is64) {
        rex(is64, src, dst, false);
        byte(static_cast<uint8_t>(static_cast<uint8_t>(op) * 8 + 1));
        modReg(src, dst);
    }
    // op r, [base + disp] of 64 or 32 bits.
    void aluRM(Alu op, int dst, int base, int32_t disp, bool is64) {
        rex(is64, dst, base, false);
        byte(static_cast<uint8_t>(static_cast<uint8_t>(op) * 8 + 3));
        modMem(dst, base, disp);
    }
    // imul r, r of 64 or 32 bits.
    void imulRR(int dst, int src, bool is64) {
        rex(is64, dst, src, false);
        byte(0x0F);
        byte(0xAF);
        modReg(dst, src);
    }
    // A load into a 64-bit register, extended as the value's type says
    // (U32 and the zero-extending ones through the 32-bit register).
    void load(Load kind, int dst, int base, int32_t disp) {
        switch (kind) {
        case Load::I8: rex(true, dst, base, false), byte(0x0F), byte(0xBE); break;
        case Load::U8: rex(false, dst, base, false), byte(0x0F), byte(0xB6); break;
        case Load::I16: rex(true, dst, base, false), byte(0x0F), byte(0xBF); break;
        case Load::U16: rex(false, dst, base, false), byte(0x0F), byte(0xB7); break;
        case Load::I32: rex(true, dst, base, false), byte(0x63); break;
        case Load::U32: rex(false, dst, base, false), byte(0x8B); break;
        case Load::I64: rex(true, dst, base, false), byte(0x8B); break;
        }
        modMem(dst, base, disp);
    }
    // mov [base + disp], r of 1, 2, 4 or 8 bytes.
    void store(int size, int base, int32_t disp, int src) {
        if (size == 2)
            byte(0x66);
        // The byte forms of rsp, rbp, rsi and rdi need a REX prefix.
        rex(size == 8, src, base, size == 1 && src >= 4);
        byte(size == 1 ? 0x88 : 0x89);
        modMem(src, base, disp);
    }
    // mov [base + disp], imm of 1, 2, 4 or 8 bytes (8: v sign-extended from
    // 32 bits); v is cut to the size.
    void storeImm(int size, int base, int32_t disp, int64_t v) {
        if (size == 2)
            byte(0x66);
        rex(size == 8, 0, base, false);
        byte(size == 1 ? 0xC6 : 0xC7);
        modMem(0, base, disp);
        if (size == 1) {
            byte(static_cast<uint8_t>(v));
        } else if (size == 2) {
            const uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(p_ + n_, &w, 2);
            n_ += 2;
        } else {
            u32(static_cast<uint32_t>(v));
        }
    }
    // call r64
    void callReg(int r) {
        rex(false, 0, r, false);
        byte(0xFF);
        modReg(2, r);
    }

private:
    uint8_t* p_;
    size_t n_ = 0;

    void byte(uint8_t b) { p_[n_++] = b; }
    void u32(uint32_t v) {
        std::memcpy(p_ + n_, &v, 4);
        n_ += 4;
    }
    // REX with W, R (from the ModRM reg field) and B (from the r/m or base
    // register); left out when it would be empty, unless forced.
    void rex(bool w, int reg, int rm, bool force) {
        const uint8_t r = static_cast<uint8_t>(0x40 | (w ? 8 : 0) | ((reg >> 3) & 1) << 2 | ((rm >> 3) & 1));
        if (r != 0x40 || force)
            byte(r);
    }
    void modReg(int reg, int rm) { byte(static_cast<uint8_t>(0xC0 | (reg & 7) << 3 | (rm & 7))); }
    // [base + disp]: no displacement where the base allows it (rbp and r13
    // always take one), else 8 bits where it fits; rsp and r12 need a SIB.
    void modMem(int reg, int base, int32_t disp) {
        const int b = base & 7;
        const int mod = disp == 0 && b != 5 ? 0 : disp >= -128 && disp <= 127 ? 1 : 2;
        byte(static_cast<uint8_t>(mod << 6 | (reg & 7) << 3 | b));
        if (b == 4)
            byte(0x24);
        if (mod == 1)
            byte(static_cast<uint8_t>(disp));
        else if (mod == 2)
            u32(static_cast<uint32_t>(disp));
    }
};

}  // namespace mirkit::enc
