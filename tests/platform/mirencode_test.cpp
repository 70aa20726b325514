// The translator's own byte encodings against asmjit's general encoder: the
// same bytes for every register, displacement width and immediate range.

#include <gtest/gtest.h>

#include <asmjit/x86.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mir/mirencode.h"

namespace {

using namespace asmjit;
namespace enc = mirkit::enc;

// Runs emit on an asmjit assembler set up for the host and returns a copy of section 0, the
// default text section. The bytes are copied because the buffer belongs to the CodeHolder, which
// ends with this call. An instruction that asmjit rejects adds no bytes, so it shows up as an
// empty expected string.
std::vector<uint8_t> Assembled(const std::function<void(x86::Assembler&)>& emit) {
    CodeHolder code;
    code.init(Environment::host());
    x86::Assembler a(&code);
    emit(a);
    const CodeBuffer& b = code.sectionById(0)->buffer();
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

// Runs emit on a Writer over a local buffer and returns the first size() bytes. Only written bytes
// are copied, as the rest of the buffer is uninitialised.
std::vector<uint8_t> Written(const std::function<void(enc::Writer&)>& emit) {
    uint8_t buffer[32];
    enc::Writer w(buffer);
    emit(w);
    // Each emit here writes a single instruction, so this holds every tested encoding to the
    // length limit the header declares.
    EXPECT_LE(w.size(), enc::kMaxBytes);
    return std::vector<uint8_t>(buffer, buffer + w.size());
}

// Comparing text instead of vectors makes a failure print both encodings in hex: {0x48, 0x89}
// becomes "48 89 ". The trailing blank does no harm since both sides get it.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    // Two digits, a blank and the terminating null fill this exactly.
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    return s;
}

// Both encoders on one instruction.
#define EXPECT_SAME_BYTES(what, asmjitSide, writerSide)                          \
    do {                                                                         \
        const auto expected = Assembled([&](x86::Assembler& a) { asmjitSide; }); \
        const auto written = Written([&](enc::Writer& w) { writerSide; });       \
        EXPECT_EQ(Hex(expected), Hex(written)) << what;                          \
    } while (0)

// The values sit on both sides of each change in displacement size: 0 may need no displacement,
// -128 to 127 fit one signed byte, and 128 and -129 are the first that need four bytes.
const int32_t kDisps[] = {0, 8, -8, 127, -128, 128, -129, 0x12345, -0x12345, INT32_MAX, INT32_MIN};
// These lie around the limits of signed 8-bit, signed 32-bit and unsigned 32-bit values.
// 0xFFFFFFFF, for example, fits 32 bits only when zero-extended, and 0x100000000 needs a 64-bit
// immediate.
const int64_t kImms[] = {0,
                         1,
                         -1,
                         127,
                         -128,
                         128,
                         0x7FFFFFFF,
                         0x80000000ll,
                         0xFFFFFFFFll,
                         0x100000000ll,
                         INT32_MIN,
                         static_cast<int64_t>(INT32_MIN) - 1,
                         INT64_MIN,
                         INT64_MAX};

// Pairs a Writer operation with asmjit's instruction id, so that one loop can drive both sides
// through a.emit instead of a named method for each operation.
struct AluCase {
    enc::Alu op;
    InstId id;
};
const AluCase kAlus[] = {{enc::Alu::Add, x86::Inst::kIdAdd}, {enc::Alu::Or, x86::Inst::kIdOr},
                         {enc::Alu::And, x86::Inst::kIdAnd}, {enc::Alu::Sub, x86::Inst::kIdSub},
                         {enc::Alu::Xor, x86::Inst::kIdXor}, {enc::Alu::Cmp, x86::Inst::kIdCmp}};

// All 16 by 16 pairs are tried because registers 8 to 15 need an extra bit in the REX prefix, and
// the destination and source each have their own.
TEST(MirEncode, RegisterFormsMatchTheGeneralEncoder) {
    for (int d = 0; d < 16; ++d) {
        // The 32-bit xor is enough to clear the whole register, since writing a 32-bit register
        // zeroes its upper half.
        EXPECT_SAME_BYTES("xor " << d, a.xor_(x86::gpd(d), x86::gpd(d)), w.zero(d));
        EXPECT_SAME_BYTES("call " << d, a.call(x86::gpq(d)), w.callReg(d));
        for (int s = 0; s < 16; ++s) {
            const std::string what = std::to_string(d) + ", " + std::to_string(s);
            // The last Writer argument picks the operand width: true is matched with 64-bit
            // registers, false with 32-bit ones.
            EXPECT_SAME_BYTES("mov64 " << what, a.mov(x86::gpq(d), x86::gpq(s)), w.movRR(d, s, true));
            EXPECT_SAME_BYTES("mov32 " << what, a.mov(x86::gpd(d), x86::gpd(s)), w.movRR(d, s, false));
            EXPECT_SAME_BYTES("movsxd " << what, a.movsxd(x86::gpq(d), x86::gpd(s)), w.movsxdRR(d, s));
            EXPECT_SAME_BYTES("imul64 " << what, a.imul(x86::gpq(d), x86::gpq(s)), w.imulRR(d, s, true));
            EXPECT_SAME_BYTES("imul32 " << what, a.imul(x86::gpd(d), x86::gpd(s)), w.imulRR(d, s, false));
            for (const AluCase& c : kAlus) {
                EXPECT_SAME_BYTES("alu64 " << what, a.emit(c.id, x86::gpq(d), x86::gpq(s)), w.aluRR(c.op, d, s, true));
                EXPECT_SAME_BYTES("alu32 " << what, a.emit(c.id, x86::gpd(d), x86::gpd(s)), w.aluRR(c.op, d, s, false));
            }
        }
    }
}

TEST(MirEncode, ImmediateFormsMatchTheGeneralEncoder) {
    for (int d = 0; d < 16; ++d)
        for (int64_t v : kImms) {
            const std::string what = std::to_string(d) + ", " + std::to_string(v);
            // The move is compared for every value, before the range check, because it alone has a
            // form with a full 64-bit immediate.
            EXPECT_SAME_BYTES("mov " << what, a.mov(x86::gpq(d), Imm(v)), w.movImm(d, v));
            if (v < INT32_MIN || v > INT32_MAX)
                continue;
            // The check above makes this cast lossless. 0x80000000 has been skipped by now, while
            // -1 and INT32_MIN come through.
            const auto v32 = static_cast<int32_t>(v);
            for (const AluCase& c : kAlus) {
                EXPECT_SAME_BYTES("alu64 " << what, a.emit(c.id, x86::gpq(d), Imm(v)), w.aluImm(c.op, d, v32, true));
                EXPECT_SAME_BYTES("alu32 " << what, a.emit(c.id, x86::gpd(d), Imm(v)), w.aluImm(c.op, d, v32, false));
            }
        }
}

// Every base is tried with every displacement because the bases differ: 4 and 12 need an extra SIB
// byte, and 5 and 13 have no form without a displacement, so even [base+0] carries a zero byte
// there.
TEST(MirEncode, MemoryFormsMatchTheGeneralEncoder) {
    // The operand size is not part of an entry: it comes from loadSizes at the same index, so the
    // two lists must keep the same order. Entry 4, I32, goes with size 4.
    const struct {
        enc::Load kind;
        std::function<void(x86::Assembler&, int, const x86::Mem&)> emit;
    } loads[] = {
        {enc::Load::I8, [](x86::Assembler& a, int d, const x86::Mem& m) { a.movsx(x86::gpq(d), m); }},
        {enc::Load::U8, [](x86::Assembler& a, int d, const x86::Mem& m) { a.movzx(x86::gpd(d), m); }},
        {enc::Load::I16, [](x86::Assembler& a, int d, const x86::Mem& m) { a.movsx(x86::gpq(d), m); }},
        {enc::Load::U16, [](x86::Assembler& a, int d, const x86::Mem& m) { a.movzx(x86::gpd(d), m); }},
        {enc::Load::I32, [](x86::Assembler& a, int d, const x86::Mem& m) { a.movsxd(x86::gpq(d), m); }},
        {enc::Load::U32, [](x86::Assembler& a, int d, const x86::Mem& m) { a.mov(x86::gpd(d), m); }},
        {enc::Load::I64, [](x86::Assembler& a, int d, const x86::Mem& m) { a.mov(x86::gpq(d), m); }},
    };
    // movsx and movzx take their source width from the memory operand, so a 1 or a 2 here selects
    // a different opcode.
    const uint32_t loadSizes[] = {1, 1, 2, 2, 4, 4, 8};
    for (int base = 0; base < 16; ++base)
        for (int32_t disp : kDisps) {
            for (int r = 0; r < 16; ++r) {
                const std::string what =
                    std::to_string(r) + ", [" + std::to_string(base) + "+" + std::to_string(disp) + "]";
                for (size_t k = 0; k < std::size(loads); ++k)
                    EXPECT_SAME_BYTES("load " << k << " " << what,
                                      loads[k].emit(a, r, x86::ptr(x86::gpq(base), disp, loadSizes[k])),
                                      w.load(loads[k].kind, r, base, disp));
                // Byte stores from registers 4 to 7 need a REX prefix even though no extension bit
                // is set; without it the same numbers mean ah, ch, dh and bh.
                EXPECT_SAME_BYTES("store8 " << what, a.mov(x86::ptr(x86::gpq(base), disp, 1), x86::gpb(r)),
                                  w.store(1, base, disp, r));
                EXPECT_SAME_BYTES("store16 " << what, a.mov(x86::ptr(x86::gpq(base), disp, 2), x86::gpw(r)),
                                  w.store(2, base, disp, r));
                EXPECT_SAME_BYTES("store32 " << what, a.mov(x86::ptr(x86::gpq(base), disp, 4), x86::gpd(r)),
                                  w.store(4, base, disp, r));
                EXPECT_SAME_BYTES("store64 " << what, a.mov(x86::ptr(x86::gpq(base), disp, 8), x86::gpq(r)),
                                  w.store(8, base, disp, r));
                for (const AluCase& c : kAlus) {
                    EXPECT_SAME_BYTES("alu64 " << what, a.emit(c.id, x86::gpq(r), x86::ptr(x86::gpq(base), disp, 8)),
                                      w.aluRM(c.op, r, base, disp, true));
                    EXPECT_SAME_BYTES("alu32 " << what, a.emit(c.id, x86::gpd(r), x86::ptr(x86::gpq(base), disp, 4)),
                                      w.aluRM(c.op, r, base, disp, false));
                }
            }
            // No data register is involved, so this runs once per address, outside the register
            // loop.
            for (int64_t v : kImms) {
                // Even the 64-bit store takes only a sign-extended 32-bit immediate, so wider
                // values have no single instruction to compare with.
                if (v < INT32_MIN || v > INT32_MAX)
                    continue;
                const std::string what =
                    "[" + std::to_string(base) + "+" + std::to_string(disp) + "], " + std::to_string(v);
                // The asmjit side gets the value already narrowed, the Writer gets all of v and
                // must keep the low bytes itself: 128 becomes -128 here, and both must write the
                // byte 80.
                EXPECT_SAME_BYTES("storeImm8 " << what,
                                  a.mov(x86::ptr(x86::gpq(base), disp, 1), Imm(static_cast<int8_t>(v))),
                                  w.storeImm(1, base, disp, v));
                EXPECT_SAME_BYTES("storeImm16 " << what,
                                  a.mov(x86::ptr(x86::gpq(base), disp, 2), Imm(static_cast<int16_t>(v))),
                                  w.storeImm(2, base, disp, v));
                EXPECT_SAME_BYTES("storeImm32 " << what,
                                  a.mov(x86::ptr(x86::gpq(base), disp, 4), Imm(static_cast<int32_t>(v))),
                                  w.storeImm(4, base, disp, v));
                EXPECT_SAME_BYTES("storeImm64 " << what, a.mov(x86::ptr(x86::gpq(base), disp, 8), Imm(v)),
                                  w.storeImm(8, base, disp, v));
            }
        }
}

}  // namespace
