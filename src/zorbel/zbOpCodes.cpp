/*
 * Turns a value kind and an operator's method name into the number of the operation that carries
 * it out. There is one constant table per kind or group of kinds, each ended by a row with a null
 * name, and the lookup picks a table by kind and scans it for the name. Rows hold either a MIR
 * instruction code or one of the kZb codes. The tables are never written, so lookups share no
 * changing state and can come in any order.
 */
#include "zorbel/zbOpCodes.h"

#include <cstring>

#include "platform/mir/mir.h"

namespace {

// One row of a table. A null name ends the table, so a new row must go before that last one or the
// scan never reaches it.
struct OpCode {
    const char* name;
    // Must not be 0 in a named row: the lookup returns 0 for "no such operator", and the two could
    // not be told apart.
    int code;
};

// Assignment forms share the code of their operator.
const OpCode kInt[] = {{"Add", MIR_ADDS},
                       {"Sub", MIR_SUBS},
                       {"Mul", MIR_MULS},
                       {"Div", MIR_DIVS},
                       {"Mod", MIR_MODS},
                       {"AddAssign", MIR_ADDS},
                       {"SubAssign", MIR_SUBS},
                       {"MulAssign", MIR_MULS},
                       {"DivAssign", MIR_DIVS},
                       {"ModAssign", MIR_MODS},
                       {"BorAssign", MIR_ORS},
                       {"BandAssign", MIR_ANDS},
                       {"ShlAssign", MIR_LSHS},
                       {"ShrAssign", MIR_RSHS},
                       {"XorAssign", MIR_XORS},
                       {"Ge", MIR_GTS},
                       {"Le", MIR_LTS},
                       {"Geq", MIR_GES},
                       {"Leq", MIR_LES},
                       {"Eq", MIR_EQS},
                       {"Neq", MIR_NES},
                       {"Bor", MIR_ORS},
                       {"Band", MIR_ANDS},
                       {"Bnot", kZbNots},
                       {"Neg", MIR_NEGS},
                       {"Shl", MIR_LSHS},
                       {"Shr", MIR_RSHS},
                       {"Xor", MIR_XORS},
                       {"Inc", kZbIncs},
                       {"Dec", kZbDecs},
                       {nullptr, 0}};
// The same names as for int, with the 64-bit instructions in place of the 32-bit ones, whose MIR
// names end in S. Ge and Le are the strict comparisons in both tables (here MIR_GT and MIR_LT);
// Geq and Leq include equality.
const OpCode kLong[] = {{"Add", MIR_ADD},
                        {"Sub", MIR_SUB},
                        {"Mul", MIR_MUL},
                        {"Div", MIR_DIV},
                        {"Mod", MIR_MOD},
                        {"AddAssign", MIR_ADD},
                        {"SubAssign", MIR_SUB},
                        {"MulAssign", MIR_MUL},
                        {"DivAssign", MIR_DIV},
                        {"ModAssign", MIR_MOD},
                        {"BorAssign", MIR_OR},
                        {"BandAssign", MIR_AND},
                        {"ShlAssign", MIR_LSH},
                        {"ShrAssign", MIR_RSH},
                        {"XorAssign", MIR_XOR},
                        {"Ge", MIR_GT},
                        {"Le", MIR_LT},
                        {"Geq", MIR_GE},
                        {"Leq", MIR_LE},
                        {"Eq", MIR_EQ},
                        {"Neq", MIR_NE},
                        {"Bor", MIR_OR},
                        {"Band", MIR_AND},
                        {"Bnot", kZbLongNot},
                        {"Neg", MIR_NEG},
                        {"Shl", MIR_LSH},
                        {"Shr", MIR_RSH},
                        {"Xor", MIR_XOR},
                        {"Inc", kZbInc},
                        {"Dec", kZbDec},
                        {nullptr, 0}};
// No rows for the bit operators, Inc or Dec, so asking for them gives 0. Mod takes a kZb code
// because MIR has no floating-point remainder instruction.
const OpCode kFloat[] = {{"Add", MIR_FADD},       {"Sub", MIR_FSUB},       {"Mul", MIR_FMUL},
                         {"Div", MIR_FDIV},       {"Mod", kZbFmod},        {"AddAssign", MIR_FADD},
                         {"SubAssign", MIR_FSUB}, {"MulAssign", MIR_FMUL}, {"DivAssign", MIR_FDIV},
                         {"ModAssign", kZbFmod},  {"Ge", MIR_FGT},         {"Le", MIR_FLT},
                         {"Geq", MIR_FGE},        {"Leq", MIR_FLE},        {"Eq", MIR_FEQ},
                         {"Neq", MIR_FNE},        {"Neg", MIR_FNEG},       {nullptr, 0}};
// Mirrors the float table row by row, so an operator added to one normally needs its counterpart
// in the other.
const OpCode kDouble[] = {{"Add", MIR_DADD},       {"Sub", MIR_DSUB},       {"Mul", MIR_DMUL},
                          {"Div", MIR_DDIV},       {"Mod", kZbDmod},        {"AddAssign", MIR_DADD},
                          {"SubAssign", MIR_DSUB}, {"MulAssign", MIR_DMUL}, {"DivAssign", MIR_DDIV},
                          {"ModAssign", kZbDmod},  {"Ge", MIR_DGT},         {"Le", MIR_DLT},
                          {"Geq", MIR_DGE},        {"Leq", MIR_DLE},        {"Eq", MIR_DEQ},
                          {"Neq", MIR_DNE},        {"Neg", MIR_DNEG},       {nullptr, 0}};
const OpCode kBool[] = {{"And", kZbAndAnd}, {"Or", kZbOrOr}, {"Not", kZbNot}, {"Xor", MIR_XOR},
                        {"Eq", MIR_EQ},     {"Neq", MIR_NE}, {nullptr, 0}};
// Equality only, compared on the low 32 bits.
const OpCode kNarrow[] = {{"Eq", MIR_EQS}, {"Neq", MIR_NES}, {nullptr, 0}};
// Equality only, compared on all 64 bits, since a 32-bit compare would ignore the upper half of an
// address.
const OpCode kPointer[] = {{"Eq", MIR_EQ}, {"Neq", MIR_NE}, {nullptr, 0}};

}  // namespace

// A linear scan with an exact, case-sensitive match. For bpFloat and "Mod" it passes four rows and
// returns kZbFmod, 1010; for bpFloat and "Shl" it reaches the end row and returns 0.
int ZbOperatorCode(BlockParamType kind, const char* name) {
    const OpCode* table = nullptr;
    switch (kind) {
    case bpInt: table = kInt; break;
    case bpLong: table = kLong; break;
    case bpFloat: table = kFloat; break;
    case bpDouble: table = kDouble; break;
    case bpBool: table = kBool; break;
    case bpByte:
    case bpEnum: table = kNarrow; break;
    case bpPtr: table = kPointer; break;
    // Kinds without a table leave here, so the loop below never sees a null table.
    default: return 0;
    }
    // A null name skips the loop and gives 0, which also keeps it away from strcmp.
    for (; name && table->name; ++table)
        if (std::strcmp(table->name, name) == 0)
            return table->code;
    return 0;
}
