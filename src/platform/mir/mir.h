// The JIT kit that the typed-script code generator writes its functions with:
// modules of functions, prototypes, imports, forwards and zero-filled data,
// built instruction by instruction, linked against an import resolver and
// translated to x86-64 machine code (System V calling convention).
//
// Errors (malformed instructions, unresolved forwards or imports, misuse of
// the API) go to the context's error function; the failing call then returns
// an empty result and nothing is left half-built in a way that can crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

// Interface version of this kit; callers compare it with the version they
// were written for.
#define MIR_API_VERSION 0.1

// Value types. The numbers are part of the interface: prototype names index
// a letter table by them.
typedef enum MIR_type {
    MIR_T_I8 = 0,
    MIR_T_U8 = 1,
    MIR_T_I16 = 2,
    MIR_T_U16 = 3,
    MIR_T_I32 = 4,
    MIR_T_U32 = 5,
    MIR_T_I64 = 6,
    MIR_T_U64 = 7,
    MIR_T_F = 8,
    MIR_T_D = 9,
    MIR_T_LD = 10,
    MIR_T_P = 11,
    MIR_T_BLK = 12,  // 12 to 16: blocks passed by value (not supported by this translator)
    MIR_T_RBLK = 17,
    MIR_T_UNDEF = 18,
    MIR_T_BOUND = 19
} MIR_type_t;

// Instruction codes. The numbering is fixed: a comparison's code plus
// MIR_COMPARE_BRANCH_DISTANCE is its compare-and-branch code, and
// MIR_INSN_BOUND (164) is the first number that names no instruction.
// Names ending in "S" work on the low 32 bits and keep the result
// sign-extended to 64 bits; "F", "D" and "LD" forms work on float, double
// and long double.
typedef enum MIR_insn_code {
    // moves
    MIR_MOV,
    MIR_FMOV,
    MIR_DMOV,
    MIR_LDMOV,
    // extensions of the low 8, 16 or 32 bits
    MIR_EXT8,
    MIR_EXT16,
    MIR_EXT32,
    MIR_UEXT8,
    MIR_UEXT16,
    MIR_UEXT32,
    // conversions
    MIR_I2F,
    MIR_I2D,
    MIR_I2LD,
    MIR_UI2F,
    MIR_UI2D,
    MIR_UI2LD,
    MIR_F2I,
    MIR_D2I,
    MIR_LD2I,
    MIR_F2D,
    MIR_F2LD,
    MIR_D2F,
    MIR_D2LD,
    MIR_LD2F,
    MIR_LD2D,
    // negation
    MIR_NEG,
    MIR_NEGS,
    MIR_FNEG,
    MIR_DNEG,
    MIR_LDNEG,
    // arithmetic
    MIR_ADD,
    MIR_ADDS,
    MIR_FADD,
    MIR_DADD,
    MIR_LDADD,
    MIR_SUB,
    MIR_SUBS,
    MIR_FSUB,
    MIR_DSUB,
    MIR_LDSUB,
    MIR_MUL,
    MIR_MULS,
    MIR_FMUL,
    MIR_DMUL,
    MIR_LDMUL,
    MIR_DIV,
    MIR_DIVS,
    MIR_UDIV,
    MIR_UDIVS,
    MIR_FDIV,
    MIR_DDIV,
    MIR_LDDIV,
    MIR_MOD,
    MIR_MODS,
    MIR_UMOD,
    MIR_UMODS,
    // logic and shifts
    MIR_AND,
    MIR_ANDS,
    MIR_OR,
    MIR_ORS,
    MIR_XOR,
    MIR_XORS,
    MIR_LSH,
    MIR_LSHS,
    MIR_RSH,
    MIR_RSHS,
    MIR_URSH,
    MIR_URSHS,
    // comparisons giving 0 or 1 (MIR_EQ .. MIR_LDGE)
    MIR_EQ,
    MIR_EQS,
    MIR_FEQ,
    MIR_DEQ,
    MIR_LDEQ,
    MIR_NE,
    MIR_NES,
    MIR_FNE,
    MIR_DNE,
    MIR_LDNE,
    MIR_LT,
    MIR_LTS,
    MIR_ULT,
    MIR_ULTS,
    MIR_FLT,
    MIR_DLT,
    MIR_LDLT,
    MIR_LE,
    MIR_LES,
    MIR_ULE,
    MIR_ULES,
    MIR_FLE,
    MIR_DLE,
    MIR_LDLE,
    MIR_GT,
    MIR_GTS,
    MIR_UGT,
    MIR_UGTS,
    MIR_FGT,
    MIR_DGT,
    MIR_LDGT,
    MIR_GE,
    MIR_GES,
    MIR_UGE,
    MIR_UGES,
    MIR_FGE,
    MIR_DGE,
    MIR_LDGE,
    // jumps; bt/bf branch when the operand is non-zero/zero
    MIR_JMP,
    MIR_BT,
    MIR_BTS,
    MIR_BF,
    MIR_BFS,
    // compare-and-branch, in the order of the comparisons above
    MIR_BEQ,
    MIR_BEQS,
    MIR_FBEQ,
    MIR_DBEQ,
    MIR_LDBEQ,
    MIR_BNE,
    MIR_BNES,
    MIR_FBNE,
    MIR_DBNE,
    MIR_LDBNE,
    MIR_BLT,
    MIR_BLTS,
    MIR_UBLT,
    MIR_UBLTS,
    MIR_FBLT,
    MIR_DBLT,
    MIR_LDBLT,
    MIR_BLE,
    MIR_BLES,
    MIR_UBLE,
    MIR_UBLES,
    MIR_FBLE,
    MIR_DBLE,
    MIR_LDBLE,
    MIR_BGT,
    MIR_BGTS,
    MIR_UBGT,
    MIR_UBGTS,
    MIR_FBGT,
    MIR_DBGT,
    MIR_LDBGT,
    MIR_BGE,
    MIR_BGES,
    MIR_UBGE,
    MIR_UBGES,
    MIR_FBGE,
    MIR_DBGE,
    MIR_LDBGE,
    // calls: prototype, callee, results, arguments
    MIR_CALL,
    MIR_INLINE,
    // switch: index, labels; an index outside the labels falls through
    MIR_SWITCH,
    MIR_RET,
    // dest := address of a new 16-byte aligned stack block of the given size
    MIR_ALLOCA,
    // save and restore the stack position (blocks of alloca)
    MIR_BSTART,
    MIR_BEND,
    MIR_LABEL,
    MIR_INSN_BOUND = 164
} MIR_insn_code_t;

#define MIR_COMPARE_BRANCH_DISTANCE 43

typedef enum MIR_op_mode {
    MIR_OP_UNDEF,
    MIR_OP_REG,
    MIR_OP_INT,
    MIR_OP_UINT,
    MIR_OP_FLOAT,
    MIR_OP_DOUBLE,
    MIR_OP_LDOUBLE,
    MIR_OP_REF,
    MIR_OP_MEM,
    MIR_OP_LABEL,
    MIR_OP_BOUND
} MIR_op_mode_t;

typedef enum MIR_item_type {
    MIR_func_item,
    MIR_proto_item,
    MIR_import_item,
    MIR_forward_item,
    MIR_bss_item,
    MIR_item_type_bound
} MIR_item_type_t;

typedef enum MIR_error_type {
    MIR_no_error,
    MIR_syntax_error,             // misuse of the API: wrong order of calls, bad names
    MIR_wrong_type_error,         // a type that is not allowed where it was given
    MIR_ops_num_error,            // wrong number of operands
    MIR_op_mode_error,            // an operand of the wrong kind for its position
    MIR_undeclared_op_ref_error,  // a register or label that the function does not have
    MIR_unresolved_forward_error,
    MIR_undefined_import_error,
    MIR_call_op_error,      // a call whose operands do not match its prototype
    MIR_unsupported_error,  // valid for the kit, not translated (long double, blocks)
    MIR_alloc_error,        // memory for code or data could not be obtained
    MIR_runtime_error       // a run-time failure reached with no trap function set
} MIR_error_type_t;

typedef uint32_t MIR_reg_t;
typedef int64_t MIR_disp_t;
typedef uint8_t MIR_scale_t;

struct MIR_context;
struct MIR_module;
struct MIR_item;
struct MIR_insn;
struct MIR_func;

typedef struct MIR_context* MIR_context_t;
typedef struct MIR_module* MIR_module_t;
typedef struct MIR_item* MIR_item_t;
typedef struct MIR_insn* MIR_insn_t;
typedef struct MIR_insn* MIR_label_t;
typedef struct MIR_func* MIR_func_t;

// Memory operand: the value of the given type at disp + base + index * scale.
// Register 0 means "no register".
typedef struct MIR_mem {
    MIR_type_t type;
    MIR_disp_t disp;
    MIR_reg_t base;
    MIR_reg_t index;
    MIR_scale_t scale;
} MIR_mem_t;

typedef struct MIR_op {
    MIR_op_mode_t mode;
    union {
        MIR_reg_t reg;
        int64_t i;
        uint64_t u;
        float f;
        double d;
        long double ld;
        MIR_item_t ref;
        MIR_mem_t mem;
        MIR_label_t label;
    } u;
} MIR_op_t;

// A parameter record: type, name and (for blocks) size.
typedef struct MIR_var {
    MIR_type_t type;
    const char* name;
    size_t size;
} MIR_var_t;

// One value of an argument array (16 bytes).
typedef union MIR_val {
    int64_t i;
    uint64_t u;
    float f;
    double d;
    long double ld;
    void* a;
} MIR_val_t;

// An instruction. Its operands may be changed in place before the function
// is translated (for example a frame size that grows while a body is built).
struct MIR_insn {
    MIR_insn_code_t code;
    int line;  // source line for the offset-to-line table, -1 for none
    size_t nops;
    MIR_op_t* ops;
    MIR_insn_t prev, next;  // neighbours once placed in a function
    MIR_func_t func;        // the function it is placed in, or null
    bool cold = false;      // rarely run (a failure's path): weighs little when registers are given out
    uint32_t mark = 0;      // the translator's own: a label's number while its function is translated
};

struct MIR_item {
    MIR_item_type_t item_type;
    MIR_module_t module;
    // Address once loaded: a function's entry (a stub that stays valid before
    // and after translation), a zero-filled data item's memory, an import's
    // resolved address (after linking). Null before.
    void* addr;
    union {
        MIR_func_t func;         // function items
        MIR_item_t forward_def;  // forward items: the defining item (after the module is finished)
    } u;
};

// One pair of an offset-to-line table.
typedef struct MIR_line {
    int32_t offset;  // machine-code offset from the function's code start
    int32_t line;
} MIR_line_t;

typedef void (*MIR_error_func_t)(MIR_error_type_t error_type, const char* message);
// Run-time failure of generated code (division by zero, overflow of the
// division of the most negative value by -1, a function that could not be
// translated when first called). A trap function normally does not return;
// when it does, the failing operation gives 0.
typedef void (*MIR_trap_func_t)(const char* message);
typedef void* (*MIR_import_resolver_t)(const char* name);
typedef void (*MIR_set_interface_t)(MIR_context_t ctx, MIR_item_t item);

// Context
double _MIR_get_api_version(void);
MIR_context_t _MIR_init(void);
inline MIR_context_t MIR_init(void) { return _MIR_init(); }
void MIR_finish(MIR_context_t ctx);                                 // frees everything, including generated code
void MIR_set_error_func(MIR_context_t ctx, MIR_error_func_t func);  // null: the default (standard error)
MIR_error_func_t MIR_get_error_func(MIR_context_t ctx);
void MIR_set_trap_func(MIR_context_t ctx, MIR_trap_func_t func);
// Every translated function checks the stack on entry: below this address
// the trap function is called with "stack overflow" (and, when it returns,
// the function returns at once). 0, the default, turns the check off.
void MIR_set_stack_limit(MIR_context_t ctx, uintptr_t limit);
uintptr_t MIR_get_stack_limit(MIR_context_t ctx);
// Where the limit is kept, for generated code that checks the stack itself.
const uintptr_t* MIR_stack_limit_cell(MIR_context_t ctx);

// Modules
MIR_module_t MIR_new_module(MIR_context_t ctx, const char* name);
void MIR_finish_module(MIR_context_t ctx);
void MIR_load_module(MIR_context_t ctx, MIR_module_t module);
// Resolves every import of the loaded modules: by an item of that name that a
// loaded module defines, else through the resolver. Returns 0 on failure.
int MIR_link(MIR_context_t ctx, MIR_set_interface_t set_interface, MIR_import_resolver_t resolver);
const char* MIR_module_name(MIR_context_t ctx, MIR_module_t module);

// Items
MIR_item_t MIR_new_func_arr(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs,
                            MIR_var_t* vars);
// Parameters as pairs (MIR_type_t type, const char* name).
MIR_item_t MIR_new_func(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs, ...);
void MIR_finish_func(MIR_context_t ctx);
MIR_item_t MIR_new_proto_arr(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs,
                             MIR_var_t* vars);
MIR_item_t MIR_new_proto(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs, ...);
MIR_item_t MIR_new_vararg_proto_arr(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types,
                                    size_t nargs, MIR_var_t* vars);
MIR_item_t MIR_new_import(MIR_context_t ctx, const char* name);
MIR_item_t MIR_new_forward(MIR_context_t ctx, const char* name);
MIR_item_t MIR_new_bss(MIR_context_t ctx, const char* name, size_t len);
const char* MIR_item_name(MIR_context_t ctx, MIR_item_t item);

// Registers: parameters are registers 1 to n in order; MIR_new_func_reg
// gives the next number. Register types are MIR_T_I64, MIR_T_F and MIR_T_D.
MIR_reg_t MIR_new_func_reg(MIR_context_t ctx, MIR_func_t func, MIR_type_t type, const char* name);
MIR_reg_t MIR_reg(MIR_context_t ctx, const char* name, MIR_func_t func);  // 0 when absent
MIR_type_t MIR_reg_type(MIR_context_t ctx, MIR_reg_t reg, MIR_func_t func);
const char* MIR_reg_name(MIR_context_t ctx, MIR_reg_t reg, MIR_func_t func);

// Instructions
MIR_insn_t MIR_new_insn_arr(MIR_context_t ctx, MIR_insn_code_t code, size_t nops, MIR_op_t* ops);
// For codes with a fixed number of operands only. The operands are counted
// where the call is written (a variable argument list would have to trust
// the code for their number); a count that does not fit the code is
// reported when the function is finished, as for the array form.
MIR_insn_t MIR_new_fixed_insn(MIR_context_t ctx, MIR_insn_code_t code, size_t nops, const MIR_op_t* ops);
template <class... Ops>
inline MIR_insn_t MIR_new_insn(MIR_context_t ctx, MIR_insn_code_t code, Ops... ops) {
    static_assert((std::is_same_v<Ops, MIR_op_t> && ...), "the operands of an instruction are MIR_op_t values");
    const MIR_op_t list[sizeof...(Ops) + 1] = {ops...};
    return MIR_new_fixed_insn(ctx, code, sizeof...(Ops), list);
}
MIR_insn_t MIR_new_call_insn(MIR_context_t ctx, size_t nops, ...);
MIR_insn_t MIR_new_ret_insn(MIR_context_t ctx, size_t nops, ...);
MIR_insn_t MIR_new_label(MIR_context_t ctx);
void MIR_append_insn(MIR_context_t ctx, MIR_item_t func, MIR_insn_t insn);
void MIR_prepend_insn(MIR_context_t ctx, MIR_item_t func, MIR_insn_t insn);
void MIR_insert_insn_before(MIR_context_t ctx, MIR_item_t func, MIR_insn_t before, MIR_insn_t insn);
void MIR_insert_insn_after(MIR_context_t ctx, MIR_item_t func, MIR_insn_t after, MIR_insn_t insn);
MIR_insn_t MIR_first_insn(MIR_context_t ctx, MIR_item_t func);
const char* MIR_insn_name(MIR_context_t ctx, MIR_insn_code_t code);
// Number of operands a code takes; -1 for codes that take any number.
int MIR_insn_nops(MIR_context_t ctx, MIR_insn_code_t code);
// Source lines: instructions created afterwards carry this line (-1: none).
void MIR_set_cur_line(MIR_context_t ctx, int line);
void MIR_set_insn_line(MIR_context_t ctx, MIR_insn_t insn, int line);
// This kit's own hint: the instruction runs rarely (on a failure's path), so
// its register uses count once, wherever it lies, when registers are given out.
void MIR_set_insn_cold(MIR_context_t ctx, MIR_insn_t insn);

// Operands
MIR_op_t MIR_new_reg_op(MIR_context_t ctx, MIR_reg_t reg);
MIR_op_t MIR_new_int_op(MIR_context_t ctx, int64_t v);
MIR_op_t MIR_new_uint_op(MIR_context_t ctx, uint64_t v);
MIR_op_t MIR_new_float_op(MIR_context_t ctx, float v);
MIR_op_t MIR_new_double_op(MIR_context_t ctx, double v);
MIR_op_t MIR_new_ref_op(MIR_context_t ctx, MIR_item_t item);
MIR_op_t MIR_new_mem_op(MIR_context_t ctx, MIR_type_t type, MIR_disp_t disp, MIR_reg_t base, MIR_reg_t index,
                        MIR_scale_t scale);
MIR_op_t MIR_new_label_op(MIR_context_t ctx, MIR_label_t label);

// Machine code
void MIR_gen_init(MIR_context_t ctx, int gens_num);
void MIR_gen_set_optimize_level(MIR_context_t ctx, int gen_num, unsigned level);
// Translates a function of a loaded and linked module. Every function of the
// module not translated yet is translated with it into one block of code;
// later calls give the stored result. Returns the entry, or null after an
// error. code_size and code_start (either may be null) receive the size and
// start of its machine code, which the offset-to-line table is relative to.
// A function's item address (item->addr) is valid from loading on: a call
// through it before MIR_gen translates the module on the way.
void* MIR_gen(MIR_context_t ctx, int gen_num, MIR_item_t func, uint32_t* code_size, void** code_start);
void MIR_gen_finish(MIR_context_t ctx);
// The (offset, line) pairs of a translated function, ascending by offset.
const MIR_line_t* MIR_gen_line_table(MIR_context_t ctx, MIR_item_t func, size_t* count);

// Calls entry, a function of prototype proto, with an argument array and
// leaves its result (if any) in *result. cache (may be null) is a cell the
// caller keeps, initially null, to speed up later calls; a cell filled for
// another prototype is refilled. Returns 0 when the arguments do not fit the
// prototype.
int MIR_call(MIR_context_t ctx, size_t nargs, MIR_val_t* args, void** cache, MIR_item_t proto, void* entry,
             MIR_val_t* result);

// Readable text of an item or a whole module.
void MIR_output_item(MIR_context_t ctx, FILE* f, MIR_item_t item);
void MIR_output_module(MIR_context_t ctx, FILE* f, MIR_module_t module);
