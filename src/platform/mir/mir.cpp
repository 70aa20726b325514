// Building modules, items and instructions; checks and linking.
#include "platform/mir/mir.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "platform/mir/mirinternal.h"

using namespace mirkit;

// Each comparison code plus one fixed distance has to give its compare-and-branch twin. In the
// table below eq is entry 68 and beq 111, ldge is 105 and ldbge 148, so the distance is 43 at both
// ends; a code inserted into only one of the two runs breaks this build check.
static_assert(MIR_EQ + MIR_COMPARE_BRANCH_DISTANCE == MIR_BEQ);
static_assert(MIR_LDGE + MIR_COMPARE_BRANCH_DISTANCE == MIR_LDBGE);
static_assert(MIR_LABEL < MIR_INSN_BOUND && MIR_INSN_BOUND == 164);
static_assert(sizeof(MIR_val_t) == 16);

namespace mirkit {

namespace {

// Guards each lookup into the tables below. They end at MIR_LABEL, so a code between MIR_LABEL and
// MIR_INSN_BOUND is refused although it lies under the bound.
bool validCode(MIR_insn_code_t code) { return code >= 0 && code <= MIR_LABEL; }

// The shape holds one letter per operand: the letter gives the class, upper case means the operand
// is written. For example "Dfx" would write a double from a float and a long double. An empty
// shape, as label has, means exactly no operands, which is different from null.
struct InsnDesc {
    const char* name;
    const char* shape;  // null: variable operand count
};

// Indexed by code; codes from MIR_LABEL + 1 up to the bound name nothing.
constexpr InsnDesc kInsns[] = {
    {"mov", "Ii"},       {"fmov", "Ff"},      {"dmov", "Dd"},   {"ldmov", "Xx"},  {"ext8", "Ii"},   {"ext16", "Ii"},
    {"ext32", "Ii"},     {"uext8", "Ii"},     {"uext16", "Ii"}, {"uext32", "Ii"}, {"i2f", "Fi"},    {"i2d", "Di"},
    {"i2ld", "Xi"},      {"ui2f", "Fi"},      {"ui2d", "Di"},   {"ui2ld", "Xi"},  {"f2i", "If"},    {"d2i", "Id"},
    {"ld2i", "Ix"},      {"f2d", "Df"},       {"f2ld", "Xf"},   {"d2f", "Fd"},    {"d2ld", "Xd"},   {"ld2f", "Fx"},
    {"ld2d", "Dx"},      {"neg", "Ii"},       {"negs", "Ii"},   {"fneg", "Ff"},   {"dneg", "Dd"},   {"ldneg", "Xx"},
    {"add", "Iii"},      {"adds", "Iii"},     {"fadd", "Fff"},  {"dadd", "Ddd"},  {"ldadd", "Xxx"}, {"sub", "Iii"},
    {"subs", "Iii"},     {"fsub", "Fff"},     {"dsub", "Ddd"},  {"ldsub", "Xxx"}, {"mul", "Iii"},   {"muls", "Iii"},
    {"fmul", "Fff"},     {"dmul", "Ddd"},     {"ldmul", "Xxx"}, {"div", "Iii"},   {"divs", "Iii"},  {"udiv", "Iii"},
    {"udivs", "Iii"},    {"fdiv", "Fff"},     {"ddiv", "Ddd"},  {"lddiv", "Xxx"}, {"mod", "Iii"},   {"mods", "Iii"},
    {"umod", "Iii"},     {"umods", "Iii"},    {"and", "Iii"},   {"ands", "Iii"},  {"or", "Iii"},    {"ors", "Iii"},
    {"xor", "Iii"},      {"xors", "Iii"},     {"lsh", "Iii"},   {"lshs", "Iii"},  {"rsh", "Iii"},   {"rshs", "Iii"},
    {"ursh", "Iii"},     {"urshs", "Iii"},    {"eq", "Iii"},    {"eqs", "Iii"},   {"feq", "Iff"},   {"deq", "Idd"},
    {"ldeq", "Ixx"},     {"ne", "Iii"},       {"nes", "Iii"},   {"fne", "Iff"},   {"dne", "Idd"},   {"ldne", "Ixx"},
    {"lt", "Iii"},       {"lts", "Iii"},      {"ult", "Iii"},   {"ults", "Iii"},  {"flt", "Iff"},   {"dlt", "Idd"},
    {"ldlt", "Ixx"},     {"le", "Iii"},       {"les", "Iii"},   {"ule", "Iii"},   {"ules", "Iii"},  {"fle", "Iff"},
    {"dle", "Idd"},      {"ldle", "Ixx"},     {"gt", "Iii"},    {"gts", "Iii"},   {"ugt", "Iii"},   {"ugts", "Iii"},
    {"fgt", "Iff"},      {"dgt", "Idd"},      {"ldgt", "Ixx"},  {"ge", "Iii"},    {"ges", "Iii"},   {"uge", "Iii"},
    {"uges", "Iii"},     {"fge", "Iff"},      {"dge", "Idd"},   {"ldge", "Ixx"},  {"jmp", "L"},     {"bt", "Li"},
    {"bts", "Li"},       {"bf", "Li"},        {"bfs", "Li"},    {"beq", "Lii"},   {"beqs", "Lii"},  {"fbeq", "Lff"},
    {"dbeq", "Ldd"},     {"ldbeq", "Lxx"},    {"bne", "Lii"},   {"bnes", "Lii"},  {"fbne", "Lff"},  {"dbne", "Ldd"},
    {"ldbne", "Lxx"},    {"blt", "Lii"},      {"blts", "Lii"},  {"ublt", "Lii"},  {"ublts", "Lii"}, {"fblt", "Lff"},
    {"dblt", "Ldd"},     {"ldblt", "Lxx"},    {"ble", "Lii"},   {"bles", "Lii"},  {"uble", "Lii"},  {"ubles", "Lii"},
    {"fble", "Lff"},     {"dble", "Ldd"},     {"ldble", "Lxx"}, {"bgt", "Lii"},   {"bgts", "Lii"},  {"ubgt", "Lii"},
    {"ubgts", "Lii"},    {"fbgt", "Lff"},     {"dbgt", "Ldd"},  {"ldbgt", "Lxx"}, {"bge", "Lii"},   {"bges", "Lii"},
    {"ubge", "Lii"},     {"ubges", "Lii"},    {"fbge", "Lff"},  {"dbge", "Ldd"},  {"ldbge", "Lxx"}, {"call", nullptr},
    {"inline", nullptr}, {"switch", nullptr}, {"ret", nullptr}, {"alloca", "Ii"}, {"bstart", "I"},  {"bend", "i"},
    {"label", ""},
};
// Catches an entry that is missing or extra. Two entries that have traded places still pass, so
// the table must be kept in enum order by hand.
static_assert(sizeof(kInsns) / sizeof(kInsns[0]) == MIR_LABEL + 1);

// The operand count of each fixed shape, counted once; kVariableShape for
// the codes without one.
constexpr size_t shapeLength(const char* s) { return s ? std::char_traits<char>::length(s) : 0; }
// No real shape can be this long, so the value cannot be mistaken for an operand count, not even
// for the zero of label.
constexpr size_t kVariableShape = SIZE_MAX;
constexpr auto kShapeLengths = [] {
    std::array<size_t, MIR_LABEL + 1> n{};
    for (size_t c = 0; c < n.size(); ++c)
        n[c] = kInsns[c].shape ? shapeLength(kInsns[c].shape) : kVariableShape;
    return n;
}();

// What an operand letter of a shape asks for: kind 'i', 'f', 'd', 'x' (the
// value's class) or 'l' (a label), whether it is written, and the register
// type that fits it.
struct OpDesc {
    // The defaults only fill the unused slots of the descriptor table; the operand count is
    // compared first, so those slots are not consulted.
    char kind = 'i';
    bool out = false;
    MIR_type_t regType = MIR_T_I64;
};
constexpr OpDesc opDesc(char letter) {
    // The letter gives both facts at once: 'D' yields kind 'd', written, register type MIR_T_D,
    // while 'd' yields the same without the write. 'L' and 'l' both end up as a label, for which
    // the written flag is ignored.
    const bool out = letter >= 'A' && letter <= 'Z';
    const char kind = static_cast<char>(out ? letter - 'A' + 'a' : letter);
    // A label's type is one no register has.
    return {kind, out,
            kind == 'i'   ? MIR_T_I64
            : kind == 'f' ? MIR_T_F
            : kind == 'd' ? MIR_T_D
            : kind == 'x' ? MIR_T_LD
                          : MIR_T_UNDEF};
}
// Each descriptor row has this many slots. A shape of four letters needs a larger value here, or
// the table cannot be built.
constexpr size_t kMaxShape = 3;
constexpr auto kOpDescs = [] {
    std::array<std::array<OpDesc, kMaxShape>, MIR_LABEL + 1> t{};
    // Expands the shape letters at compile time, so that checking an instruction takes only an
    // indexed load per operand. The entry for beq, "Lii", becomes a label followed by two integer
    // inputs; codes without a shape keep a row of defaults.
    for (size_t c = 0; c < t.size(); ++c)
        for (size_t n = 0; n < shapeLength(kInsns[c].shape); ++n)
            t[c][n] = opDesc(kInsns[c].shape[n]);
    return t;
}();
static_assert([] {
    for (const InsnDesc& d : kInsns)
        if (shapeLength(d.shape) > kMaxShape)
            return false;
    return true;
}());

// Reports and returns. It does not end the program, so code that raises an error must still leave
// a usable state behind or return early.
void defaultError(MIR_error_type_t, const char* message) { std::fprintf(stderr, "mir: %s\n", message); }

// Relies on the integer types being consecutive in the enum from MIR_T_I8 to MIR_T_U64; the
// pointer type lies outside that run and is tested by itself.
bool isIntType(MIR_type_t t) { return (t >= MIR_T_I8 && t <= MIR_T_U64) || t == MIR_T_P; }

// Goes on after a problem so that one call reports each bad result and parameter. Long double is
// refused in signatures, though registers may have that type. The return value lets a function be
// marked invalid; a prototype is still made with the signature it was given.
bool checkSig(MIR_context_t ctx, const char* what, const char* name, size_t nres, const MIR_type_t* res, size_t nargs,
              const MIR_var_t* vars) {
    bool ok = true;
    if (nres > 1) {
        error(ctx, MIR_unsupported_error, "%s %s: more than one result is not supported", what, name);
        ok = false;
    }
    // Without a result array there is nothing to inspect, and makeSig then treats the result count
    // as zero.
    for (size_t i = 0; i < nres && res; ++i)
        if (!isIntType(res[i]) && res[i] != MIR_T_F && res[i] != MIR_T_D) {
            error(ctx, MIR_wrong_type_error, "%s %s: result type %d is not supported", what, name,
                  static_cast<int>(res[i]));
            ok = false;
        }
    for (size_t i = 0; i < nargs; ++i)
        if (!isIntType(vars[i].type) && vars[i].type != MIR_T_F && vars[i].type != MIR_T_D) {
            error(ctx, MIR_wrong_type_error, "%s %s: parameter %zu has type %d, which is not supported", what, name, i,
                  static_cast<int>(vars[i].type));
            ok = false;
        }
    return ok;
}

// Copies a signature into a single allocation laid out as result types, parameters, then all
// parameter names one after another. The caller's arrays and strings may therefore be temporaries,
// as they are in the variadic entry points. The views in the result stay good as long as the
// context's instruction blocks.
Signature makeSig(MIR_context_t ctx, size_t nres, const MIR_type_t* res, size_t nargs, const MIR_var_t* vars,
                  bool vararg) {
    constexpr size_t kAlign = BlockStore::kAlign;
    // Rounds up to the next multiple of the alignment, so the array behind each part starts
    // aligned. With an alignment of 8, 13 bytes would become (13 + 7) / 8 * 8 = 16.
    auto round = [](size_t n) { return (n + kAlign - 1) / kAlign * kAlign; };
    if (!res)
        nres = 0;
    const size_t resBytes = round(nres * sizeof(MIR_type_t)), argBytes = round(nargs * sizeof(MIR_var_t));
    size_t nameBytes = 0;
    // Adds one byte per name for its terminator, also for a null name, which is stored as an empty
    // string. Parameters "a" and "bc" need 2 + 3 = 5 bytes. The copy loop below must count in the
    // same way or it would run past the block.
    for (size_t i = 0; i < nargs; ++i)
        nameBytes += (vars[i].name ? std::strlen(vars[i].name) : 0) + 1;
    Signature s;
    s.vararg = vararg;
    const size_t total = resBytes + argBytes + round(nameBytes);
    // No results and no parameters need no memory; the signature keeps its empty views.
    if (!total)
        return s;
    char* at = ctx->insnBlocks.take(total);
    auto* resAt = reinterpret_cast<MIR_type_t*>(at);
    auto* argsAt = reinterpret_cast<MIR_var_t*>(at + resBytes);
    char* names = at + resBytes + argBytes;
    if (nres)
        std::memcpy(resAt, res, nres * sizeof(MIR_type_t));
    for (size_t i = 0; i < nargs; ++i) {
        const char* name = vars[i].name ? vars[i].name : "";
        const size_t len = std::strlen(name) + 1;
        // The length includes the terminator, so each name can be used as a C string in place, and
        // the next one begins right behind it.
        std::memcpy(names, name, len);
        argsAt[i] = {vars[i].type, names, vars[i].size};
        names += len;
    }
    s.res = {resAt, nres};
    s.args = {argsAt, nargs};
    return s;
}

// The one place where items are made, and each is made as a NamedItem; that is what allows the
// casts from MIR_item_t to NamedItem elsewhere. It needs an open module and a name that is not
// empty, and returns null after reporting if either is lacking.
MIR_item_t newItem(MIR_context_t ctx, MIR_item_type_t type, const char* name) {
    if (!ctx->curModule) {
        error(ctx, MIR_syntax_error, "item %s made outside a module", name ? name : "");
        return nullptr;
    }
    if (!name || !*name) {
        error(ctx, MIR_syntax_error, "item without a name");
        return nullptr;
    }
    // The address of this element goes into the module's list and to the caller, so the container
    // must not move its elements as it grows.
    NamedItem& item = ctx->items.emplace_back();
    item.item_type = type;
    item.module = ctx->curModule;
    item.addr = nullptr;
    // Stays null until a function body is attached; funcOf and MIR_gen test it to turn away an
    // item that has none.
    item.u.func = nullptr;
    const size_t len = std::strlen(name);
    // The caller's string need not outlive the call. Other code passes name.data() on as a C
    // string, so the stored copy has to be terminated.
    item.name = {ctx->insnBlocks.copy(name, len), len};
    ctx->curModule->items.push_back(&item);
    return &item;
}

// Reads pairs in the order type, then name. The type is fetched as int because an enum argument is
// passed that way through an ellipsis. The names are still the caller's pointers here; makeSig
// copies them later.
std::vector<MIR_var_t> collectVars(size_t nargs, va_list ap) {
    std::vector<MIR_var_t> vars(nargs);
    for (size_t i = 0; i < nargs; ++i) {
        vars[i].type = static_cast<MIR_type_t>(va_arg(ap, int));
        vars[i].name = va_arg(ap, const char*);
        vars[i].size = 0;
    }
    return vars;
}

MIR_item_t newProto(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res, size_t nargs, MIR_var_t* vars,
                    bool vararg) {
    // Tested before the item is made, so that a refused prototype leaves nothing in the module's
    // list.
    if (nargs && !vars) {
        error(ctx, MIR_syntax_error, "prototype %s: parameters missing", name ? name : "");
        return nullptr;
    }
    MIR_item_t item = newItem(ctx, MIR_proto_item, name);
    if (!item)
        return nullptr;
    // The outcome is not kept: a bad prototype has been reported, but it still exists and calls
    // are matched against its signature.
    checkSig(ctx, "prototype", name, nres, res, nargs, vars);
    static_cast<NamedItem*>(item)->sig = makeSig(ctx, nres, res, nargs, vars, vararg);
    return item;
}

// Places the instruction and its operands in one allocation, operands behind the rounded-up
// header. The operands are copied, so the caller's array may be temporary. The result belongs to
// no function until one of the append, prepend or insert calls links it in.
MIR_insn_t newInsn(MIR_context_t ctx, MIR_insn_code_t code, size_t nops, const MIR_op_t* ops) {
    // The blocks are released as plain bytes, without destructors, and operands are copied
    // bytewise. A member that needs either a destructor or a copy constructor would break both.
    static_assert(std::is_trivially_destructible_v<MIR_insn> && std::is_trivially_copyable_v<MIR_op_t>);
    constexpr size_t kAlign = BlockStore::kAlign;
    static_assert(alignof(MIR_insn) <= kAlign && alignof(MIR_op_t) <= kAlign && sizeof(MIR_op_t) % kAlign == 0);
    const size_t head = (sizeof(MIR_insn) + kAlign - 1) / kAlign * kAlign;
    const size_t bytes = head + nops * sizeof(MIR_op_t);
    char* at = ctx->insnBlocks.take(bytes);
    auto* insn = new (at) MIR_insn;  // every field is set here
    insn->code = code;
    // Taken from the context at the moment of creation, not of placement; MIR_set_insn_line can
    // change it afterwards.
    insn->line = ctx->curLine;
    insn->nops = nops;
    insn->ops = nullptr;
    if (nops) {
        MIR_op_t* to = reinterpret_cast<MIR_op_t*>(at + head);
        insn->ops = to;
        // Most have up to three: copied in place rather than by a call.
        switch (nops) {
        // Enters at the operand count and falls through to the lower ones: three operands copy 2,
        // 1 and 0. From four on the default case copies them in one go.
        case 3: to[2] = ops[2]; [[fallthrough]];
        case 2: to[1] = ops[1]; [[fallthrough]];
        case 1: to[0] = ops[0]; break;
        default: std::memcpy(static_cast<void*>(to), ops, nops * sizeof(MIR_op_t));
        }
    }
    insn->prev = insn->next = nullptr;
    // A null function marks the instruction as not placed. placeable depends on this, and so does
    // the label check, which compares a label's function with the one being finished.
    insn->func = nullptr;
    return insn;
}

// The gate for each change to an instruction list. It rejects a finished function because the
// checks have already run over it, and an instruction added later would go unchecked.
MIR_func_t funcOf(MIR_context_t ctx, MIR_item_t item, const char* what) {
    if (!item || item->item_type != MIR_func_item || !item->u.func) {
        error(ctx, MIR_syntax_error, "%s: not a function item", what);
        return nullptr;
    }
    if (item->u.func->finished) {
        error(ctx, MIR_syntax_error, "%s: function %s is already finished", what, item->u.func->name);
        return nullptr;
    }
    return item->u.func;
}

// An instruction can be in one list only, since it has a single pair of neighbour links. Placing
// it twice would overwrite them and tear the first list apart.
bool placeable(MIR_context_t ctx, MIR_insn_t insn, const char* what) {
    if (!insn) {
        error(ctx, MIR_syntax_error, "%s: no instruction", what);
        return false;
    }
    if (insn->func) {
        error(ctx, MIR_syntax_error, "%s: instruction is already placed", what);
        return false;
    }
    return true;
}

// --- checks of a finished function -------------------------------------------------------------

struct Checker {
    MIR_context_t ctx;
    MIR_func_t f;
    bool ok = true;

    // Operands are counted from zero in the code and from one in messages, so ops[0] is reported
    // as operand 1.
    void fail(MIR_error_type_t type, const MIR_insn_t insn, size_t n, const char* what) {
        error(ctx, type, "function %s: operand %zu of %s %s", f->name, n + 1,
              validCode(insn->code) ? kInsns[insn->code].name : "?", what);
        ok = false;
    }

    // Slot 0 of the register list is a placeholder made with the function, so a valid number
    // starts at 1 and stays below the size of the list.
    bool regOk(MIR_reg_t r) { return r >= 1 && r < f->regs.size(); }

    // Zero for base or index means that the part is absent, which is why both are tested before
    // the lookup. Registers that take part in an address must be MIR_T_I64, and the scale matters
    // only when there is an index.
    void checkMemRegs(MIR_insn_t insn, size_t n, const MIR_mem_t& m) {
        if (m.base && (!regOk(m.base) || f->regs[m.base].type != MIR_T_I64))
            fail(MIR_undeclared_op_ref_error, insn, n, "has a base that is no integer register of the function");
        if (m.index && (!regOk(m.index) || f->regs[m.index].type != MIR_T_I64))
            fail(MIR_undeclared_op_ref_error, insn, n, "has an index that is no integer register of the function");
        if (m.index && m.scale != 1 && m.scale != 2 && m.scale != 4 && m.scale != 8)
            fail(MIR_op_mode_error, insn, n, "has a scale other than 1, 2, 4 or 8");
    }

    // letter: as in insnShape
    void check(MIR_insn_t insn, size_t n, char letter) { check(insn, n, opDesc(letter)); }

    // Most operands are registers of the right type: told at once.
    void check(MIR_insn_t insn, size_t n, const OpDesc& d) {
        const MIR_op_t& op = insn->ops[n];
        // Labels cannot slip through here: their register type is MIR_T_UNDEF, which a numbered
        // register does not have, so they go on to the full check.
        if (op.mode == MIR_OP_REG && regOk(op.u.reg) && f->regs[op.u.reg].type == d.regType)
            return;
        checkFully(insn, n, d);
    }

    // Decides by operand mode whether the operand fits. It can be called for any operand, also one
    // that the quick test would have accepted; the quick tests only save the work.
    void checkFully(MIR_insn_t insn, size_t n, const OpDesc& d) {
        const MIR_op_t& op = insn->ops[n];
        const bool out = d.out;
        const char kind = d.kind;
        // A label operand points at the label instruction itself. The test waits until the
        // function is finished because a branch may be built before its target is placed; by now
        // the target must be in this same function, not loose or in another one.
        if (kind == 'l') {
            if (op.mode != MIR_OP_LABEL || !op.u.label || op.u.label->code != MIR_LABEL)
                fail(MIR_op_mode_error, insn, n, "is not a label");
            else if (op.u.label->func != f)
                fail(MIR_undeclared_op_ref_error, insn, n, "is a label that is not placed in this function");
            return;
        }
        const MIR_type_t regType = d.regType;
        switch (op.mode) {
        case MIR_OP_REG:
            if (!regOk(op.u.reg))
                fail(MIR_undeclared_op_ref_error, insn, n, "is a register that the function does not have");
            else if (f->regs[op.u.reg].type != regType)
                fail(MIR_op_mode_error, insn, n, "is a register of the wrong type");
            return;
        case MIR_OP_MEM: {
            const MIR_type_t t = op.u.mem.type;
            // Memory is looser than registers: an integer operand may name memory of any integer
            // type or a pointer, while an integer register must be exactly MIR_T_I64. The floating
            // kinds need the same type in both.
            const bool typeOk = kind == 'i' ? isIntType(t) : t == regType;
            if (!typeOk)
                fail(MIR_op_mode_error, insn, n, "is memory of the wrong type");
            checkMemRegs(insn, n, op.u.mem);
            return;
        }
        case MIR_OP_INT:
        case MIR_OP_UINT:
            // A constant cannot be written to and has to match the operand's class exactly; an
            // integer constant is not accepted for a double, for instance. The cases for the other
            // constants follow the same rule.
            if (out || kind != 'i')
                fail(MIR_op_mode_error, insn, n, "is an integer constant where it may not be");
            return;
        case MIR_OP_REF:
            // The address of an item counts as an integer input. A prototype only describes a call
            // and has no address, so it is refused here, while checkCall handles it as operand 0
            // by itself.
            if (out || kind != 'i')
                fail(MIR_op_mode_error, insn, n, "is a reference where it may not be");
            else if (!op.u.ref || op.u.ref->item_type == MIR_proto_item)
                fail(MIR_op_mode_error, insn, n, "is a reference to no value");
            return;
        case MIR_OP_FLOAT:
            if (out || kind != 'f')
                fail(MIR_op_mode_error, insn, n, "is a float constant where it may not be");
            return;
        case MIR_OP_DOUBLE:
            if (out || kind != 'd')
                fail(MIR_op_mode_error, insn, n, "is a double constant where it may not be");
            return;
        case MIR_OP_LDOUBLE:
            if (out || kind != 'x')
                fail(MIR_op_mode_error, insn, n, "is a long double constant where it may not be");
            return;
        default: fail(MIR_op_mode_error, insn, n, "has a mode that does not fit");
        }
    }

    // Turns a signature type back into a shape letter, so that calls and returns go through the
    // same check as fixed instructions. MIR_T_D gives 'd', or 'D' when written; narrow integers
    // and pointers all give 'i', as they travel in 64-bit registers.
    static char letterOf(MIR_type_t t, bool out) {
        char c = t == MIR_T_F ? 'f' : t == MIR_T_D ? 'd' : t == MIR_T_LD ? 'x' : 'i';
        return out ? static_cast<char>(c - 'a' + 'A') : c;
    }

    // The operands of a call come in a set order: the prototype, the callee, the results, then the
    // arguments. The prototype's signature decides how many there must be and which types they
    // need.
    void checkCall(MIR_insn_t insn) {
        if (insn->nops < 2) {
            error(ctx, MIR_ops_num_error, "function %s: call without prototype and callee", f->name);
            ok = false;
            return;
        }
        const MIR_op_t& p = insn->ops[0];
        const Signature* sig = nullptr;
        if (p.mode == MIR_OP_REF && p.u.ref)
            sig = protoSig(ctx, resolveRef(p.u.ref));
        if (!sig) {
            fail(MIR_call_op_error, insn, 0, "is not a prototype");
            return;
        }
        check(insn, 1, 'i');
        // One result and two parameters make 2 + 1 + 2 = 5. A plain prototype needs exactly 5
        // operands, a variadic one 5 or more. The early return on a mismatch also keeps the loops
        // below from reading past the operands.
        const size_t fixed = 2 + sig->res.size() + sig->args.size();
        if (insn->nops < fixed || (!sig->vararg && insn->nops != fixed)) {
            error(ctx, MIR_call_op_error, "function %s: call through %s with %zu operands, expected %zu", f->name,
                  itemName(ctx, p.u.ref).data(), insn->nops, fixed);
            ok = false;
            return;
        }
        size_t n = 2;
        for (MIR_type_t t : sig->res)
            check(insn, n++, letterOf(t, true));
        for (const MIR_var_t& v : sig->args)
            check(insn, n++, letterOf(v.type, false));
        // Extra arguments have no declared type, so it is taken from the operand. A float is
        // refused because C passes it as a double there. Double constants and registers are
        // checked as doubles and everything else as an integer, so memory of type double is
        // refused.
        for (; n < insn->nops; ++n) {
            const MIR_op_t& op = insn->ops[n];
            if (op.mode == MIR_OP_FLOAT ||
                (op.mode == MIR_OP_REG && regOk(op.u.reg) && f->regs[op.u.reg].type == MIR_T_F))
                fail(MIR_call_op_error, insn, n, "is a float passed as variable argument");
            else
                check(insn, n,
                      op.mode == MIR_OP_DOUBLE ||
                              (op.mode == MIR_OP_REG && regOk(op.u.reg) && f->regs[op.u.reg].type == MIR_T_D)
                          ? 'd'
                          : 'i');
        }
    }

    void run() {
        // The checks make no register: the list stays as it is.
        const Reg* regs = f->regs.data();
        const size_t nregs = f->regs.size();
        for (MIR_insn_t insn = f->first; insn; insn = insn->next) {
            // Comes before any table lookup, since creation does not turn away a bad code and it
            // would index past the end of the tables here.
            if (!validCode(insn->code)) {
                error(ctx, MIR_syntax_error, "function %s: instruction code %d names no instruction", f->name,
                      static_cast<int>(insn->code));
                ok = false;
                continue;
            }
            const size_t shapeOps = kShapeLengths[insn->code];
            if (shapeOps != kVariableShape) {
                // With the wrong count the loop below would pair operands with missing or surplus
                // descriptors, so the instruction is reported once and skipped.
                if (insn->nops != shapeOps) {
                    error(ctx, MIR_ops_num_error, "function %s: %s with %zu operands, expected %zu", f->name,
                          kInsns[insn->code].name, insn->nops, shapeOps);
                    ok = false;
                    continue;
                }
                const OpDesc* descs = kOpDescs[insn->code].data();
                const MIR_op_t* ops = insn->ops;
                for (size_t n = 0; n < insn->nops; ++n) {
                    const MIR_op_t& op = ops[n];
                    // The same quick test as in check, written out with the register pointer and
                    // count held in locals, because this line runs for nearly each operand of a
                    // function.
                    if (op.mode == MIR_OP_REG && op.u.reg >= 1 && op.u.reg < nregs &&
                        regs[op.u.reg].type == descs[n].regType)
                        continue;  // a register of the right type
                    checkFully(insn, n, descs[n]);
                }
                // A constant size may be from 0 up to and including 1 << 30, that is 1073741824
                // bytes. A size held in a register is not known at this point and passes.
                if (insn->code == MIR_ALLOCA && insn->ops[1].mode == MIR_OP_INT &&
                    (insn->ops[1].u.i < 0 || insn->ops[1].u.i > (int64_t(1) << 30))) {
                    error(ctx, MIR_op_mode_error, "function %s: alloca of %lld bytes", f->name,
                          static_cast<long long>(insn->ops[1].u.i));
                    ok = false;
                }
                continue;
            }
            switch (insn->code) {
            case MIR_CALL:
            case MIR_INLINE: checkCall(insn); break;
            case MIR_RET:
                // A ret must return exactly as many values as the function declares. The counts
                // are compared first because the loop indexes the declared results with the
                // operand number.
                if (insn->nops != f->sig.res.size()) {
                    error(ctx, MIR_ops_num_error, "function %s: ret with %zu operands, the function has %zu results",
                          f->name, insn->nops, f->sig.res.size());
                    ok = false;
                    break;
                }
                for (size_t n = 0; n < insn->nops; ++n)
                    check(insn, n, letterOf(f->sig.res[n], false));
                break;
            case MIR_SWITCH:
                // Operand 0 is the index and each further one a jump target, so n targets make n +
                // 1 operands. At least the index must be there before it can be checked.
                if (insn->nops < 1) {
                    error(ctx, MIR_ops_num_error, "function %s: switch without index", f->name);
                    ok = false;
                    break;
                }
                check(insn, 0, 'i');
                for (size_t n = 1; n < insn->nops; ++n)
                    check(insn, n, 'L');
                break;
            default: break;
            }
        }
    }
};

}  // namespace

// Formats the message and hands it to the context's handler, or to the default one if there is no
// context or no handler. Text beyond 1023 characters is cut off. If the handler returns, so does
// this function, and the caller has to cope with the failure itself.
void error(MIR_context_t ctx, MIR_error_type_t type, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    (ctx && ctx->errorFunc ? ctx->errorFunc : defaultError)(type, buf);
}

// Null has two meanings, a variable operand count or a code that names nothing; callers that must
// tell them apart ask validCode as well.
const char* insnShape(MIR_insn_code_t code) { return validCode(code) ? kInsns[code].shape : nullptr; }
const char* insnName(MIR_insn_code_t code) { return validCode(code) ? kInsns[code].name : "?"; }

// A null item gives an empty name, not a null pointer, so the data of the view can go straight
// into a message.
std::string_view itemName(MIR_context_t, MIR_item_t item) {
    return item ? static_cast<const NamedItem*>(item)->name : std::string_view("");
}

// Follows a forward item to its definition. Until the module is finished forward_def is not filled
// in, and the forward item itself comes back.
MIR_item_t resolveRef(MIR_item_t item) {
    if (item && item->item_type == MIR_forward_item && item->u.forward_def)
        return item->u.forward_def;
    return item;
}

// The pointer leads into the item, so nothing is to be freed. Null stands for anything but a
// prototype, which checkCall reports as an error.
const Signature* protoSig(MIR_context_t, MIR_item_t proto) {
    return proto && proto->item_type == MIR_proto_item ? &static_cast<const NamedItem*>(proto)->sig : nullptr;
}

}  // namespace mirkit

// --- context ----------------------------------------------------------------------------------

double _MIR_get_api_version(void) { return MIR_API_VERSION; }

MIR_context_t _MIR_init(void) { return new MIR_context(); }

// Ends the life of everything made from this context, as modules, items, functions and
// instructions are stored inside it. Generated code goes first, while the context still exists.
// The data blocks are raw calloc memory without an owner, so they need free before the context is
// deleted.
void MIR_finish(MIR_context_t ctx) {
    if (!ctx)
        return;
    freeCode(ctx);
    for (void* p : ctx->dataBlocks)
        std::free(p);
    delete ctx;
}

// Setting null brings back the default handler, since both error and MIR_get_error_func fall back
// to it.
void MIR_set_error_func(MIR_context_t ctx, MIR_error_func_t func) { ctx->errorFunc = func; }
MIR_error_func_t MIR_get_error_func(MIR_context_t ctx) { return ctx->errorFunc ? ctx->errorFunc : defaultError; }
void MIR_set_trap_func(MIR_context_t ctx, MIR_trap_func_t func) { ctx->trapFunc = func; }
void MIR_set_stack_limit(MIR_context_t ctx, uintptr_t limit) { ctx->stackLimit = limit; }
uintptr_t MIR_get_stack_limit(MIR_context_t ctx) { return ctx->stackLimit; }
// Hands out the address of the field itself: a later MIR_set_stack_limit shows through it without
// a new call. It must not be used after MIR_finish.
const uintptr_t* MIR_stack_limit_cell(MIR_context_t ctx) { return &ctx->stackLimit; }

// --- modules ----------------------------------------------------------------------------------

MIR_module_t MIR_new_module(MIR_context_t ctx, const char* name) {
    // One module is open at a time, because new items go to the current module without naming it.
    // The open one is left as it was when this fails.
    if (ctx->curModule) {
        error(ctx, MIR_syntax_error, "module %s started before module %s was finished", name ? name : "",
              ctx->curModule->name.c_str());
        return nullptr;
    }
    auto m = std::make_unique<MIR_module>();
    m->name = name ? name : "";
    m->items.reserve(16);  // most modules hold a class: a few functions, imports and prototypes
    ctx->curModule = m.get();
    // Moving the owning pointer does not move the module, so curModule and the returned handle
    // stay good while the list grows.
    ctx->modules.push_back(std::move(m));
    return ctx->curModule;
}

const char* MIR_module_name(MIR_context_t, MIR_module_t module) { return module ? module->name.c_str() : ""; }

void MIR_finish_module(MIR_context_t ctx) {
    MIR_module_t m = ctx->curModule;
    if (!m) {
        error(ctx, MIR_syntax_error, "no module to finish");
        return;
    }
    // A function left open is reported but then closed properly, so it is still checked and does
    // not remain current once its module is gone.
    if (ctx->curFunc) {
        error(ctx, MIR_syntax_error, "module %s finished inside function %s; the function is finished first",
              m->name.c_str(), ctx->curFunc->u.func->name);
        MIR_finish_func(ctx);
    }
    // The definitions by name; a module of a few items is searched as it is.
    std::vector<MIR_item_t>& defList = ctx->defList;
    // The list lives in the context only to reuse its memory from module to module, so leftovers
    // have to be cleared first.
    defList.clear();
    for (MIR_item_t item : m->items)
        if (item->item_type == MIR_func_item || item->item_type == MIR_bss_item)
            defList.push_back(item);
    constexpr size_t kScanned = 16;
    std::unordered_map<std::string_view, MIR_item_t> defs;
    // Finds a definition by name: by scanning for up to 16 definitions, through the map for 17 or
    // more. The bound "before" matters only for the scan; the map is filled in the same order as
    // the loop below, so while that runs it too holds only earlier definitions.
    auto findDef = [&](std::string_view name, size_t before) -> MIR_item_t {
        if (defList.size() > kScanned) {
            auto it = defs.find(name);
            return it == defs.end() ? nullptr : it->second;
        }
        for (size_t k = 0; k < before; ++k)
            if (itemName(ctx, defList[k]) == name)
                return defList[k];
        return nullptr;
    };
    for (size_t k = 0; k < defList.size(); ++k) {
        const std::string_view name = itemName(ctx, defList[k]);
        // The first definition of a name wins in both search methods. The repeated one is reported
        // and kept out of the map, but it remains in the module's item list.
        if (findDef(name, k))
            error(ctx, MIR_syntax_error, "module %s defines %s twice", m->name.c_str(), name.data());
        else if (defList.size() > kScanned)
            defs.emplace(name, defList[k]);
    }
    for (MIR_item_t item : m->items) {
        if (item->item_type != MIR_forward_item)
            continue;
        // Searches the whole list, so a forward may stand before or after its definition. Only
        // functions and data items of this module count; an import of the same name does not.
        MIR_item_t def = findDef(itemName(ctx, item), defList.size());
        if (!def)
            error(ctx, MIR_unresolved_forward_error, "forward %s is not defined in module %s",
                  itemName(ctx, item).data(), m->name.c_str());
        else
            item->u.forward_def = def;
    }
    // Set even if duplicates or unresolved forwards were reported; those errors do not prevent a
    // later load.
    m->finished = true;
    ctx->curModule = nullptr;
}

void MIR_load_module(MIR_context_t ctx, MIR_module_t m) {
    if (!m || !m->finished) {
        error(ctx, MIR_syntax_error, "module %s is loaded before it is finished", m ? m->name.c_str() : "");
        return;
    }
    // Loading again does nothing, which keeps data items at their first address and the module out
    // of the link queue a second time.
    if (m->loaded)
        return;
    for (MIR_item_t item : m->items) {
        if (item->item_type == MIR_bss_item) {
            const size_t len = ctx->bssSizes[item];
            // The memory is zeroed. An item of length 0 still gets one byte, because calloc may
            // return null for size 0, and that would look like a failure here.
            void* p = std::calloc(1, len ? len : 1);
            if (!p) {
                error(ctx, MIR_alloc_error, "no memory for data item %s", itemName(ctx, item).data());
                return;
            }
            ctx->dataBlocks.push_back(p);
            item->addr = p;
        }
    }
    // Comes before the definitions are published, since linking copies their addresses into
    // imports. If the stubs fail, the module is neither published nor queued for linking.
    if (!makeEntryStubs(ctx, m))
        return;
    for (MIR_item_t item : m->items)
        if (item->item_type == MIR_func_item || item->item_type == MIR_bss_item)
            ctx->defined.put(item);
    m->loaded = true;
    ctx->unlinked.push_back(m);
}

// Fills in the imports of each waiting module and then offers its functions to set_interface. A
// module with an unresolved import does not stop the others; it is queued again. The result is 1
// only if each module handled in this call was linked.
int MIR_link(MIR_context_t ctx, MIR_set_interface_t set_interface, MIR_import_resolver_t resolver) {
    bool ok = true;
    // Only modules not linked yet: a module that failed stays for the next link.
    // The two lists trade places, keeping their room.
    std::vector<MIR_module_t>& pending = ctx->linking;
    pending.clear();
    // After the swap the queue is empty, so modules that fail below can be added to it without
    // disturbing the loop over the pending ones.
    pending.swap(ctx->unlinked);
    for (MIR_module_t m : pending) {
        if (!m->loaded || m->linked)
            continue;
        bool moduleOk = true;
        for (MIR_item_t item : m->items) {
            if (item->item_type != MIR_import_item)
                continue;
            const std::string_view name = itemName(ctx, item);
            MIR_item_t def = ctx->defined.find(name);
            // A definition from a loaded module takes precedence over the resolver, which is asked
            // only for names the context does not know and may be null. A null address from either
            // source counts as unresolved.
            void* addr = def ? def->addr : resolver ? resolver(name.data()) : nullptr;
            if (!addr) {
                error(ctx, MIR_undefined_import_error, "import %s of module %s cannot be resolved", name.data(),
                      m->name.c_str());
                // The loop continues so that all unresolved imports of the module are reported
                // together. Imports that did resolve are looked up afresh at the next link.
                moduleOk = false;
                continue;
            }
            item->addr = addr;
        }
        // Held back until each import has an address, so set_interface is not called for a
        // function whose module cannot be linked.
        if (moduleOk && set_interface)
            for (MIR_item_t item : m->items)
                if (item->item_type == MIR_func_item)
                    set_interface(ctx, item);
        m->linked = moduleOk;
        if (!moduleOk)
            ctx->unlinked.push_back(m);
        ok = ok && moduleOk;
    }
    return ok ? 1 : 0;
}

// --- items ------------------------------------------------------------------------------------

MIR_item_t MIR_new_func_arr(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs,
                            MIR_var_t* vars) {
    // Functions do not nest: MIR_finish_func takes no function argument and closes whatever is
    // current, so a second open one would be lost.
    if (ctx->curFunc) {
        error(ctx, MIR_syntax_error, "function %s started inside function %s", name ? name : "",
              ctx->curFunc->u.func->name);
        return nullptr;
    }
    if (nargs && !vars) {
        error(ctx, MIR_syntax_error, "function %s: parameters missing", name ? name : "");
        return nullptr;
    }
    MIR_item_t item = newItem(ctx, MIR_func_item, name);
    if (!item)
        return nullptr;
    // The item, the context and the caller all keep this address, so growth of the container must
    // not move its elements.
    MIR_func* f = &ctx->funcs.emplace_back();
    f->ctx = ctx;
    f->item = item;
    f->name = static_cast<NamedItem*>(item)->name.data();
    // A bad signature does not stop construction. The function is returned marked invalid, and the
    // caller can go on building and see further errors.
    f->valid = checkSig(ctx, "function", name, nres, res_types, nargs, vars);
    f->sig = makeSig(ctx, nres, res_types, nargs, vars, false);
    f->regs.reserve(ctx->insnBlocks, nargs + 16);
    // Occupies number 0, so that real registers start at 1 and 0 can mean "no register" in results
    // and in memory operands.
    f->regs.push_back(ctx->insnBlocks, {MIR_T_UNDEF, ""});
    for (size_t i = 0; i < nargs; ++i) {
        MIR_type_t t = vars[i].type;
        // Parameters become the first registers, parameter i having number i + 1. Integer types
        // are widened: parameters of type MIR_T_I8 and MIR_T_D give register 1 as MIR_T_I64 and
        // register 2 as MIR_T_D. The names point into the signature's copy, not the caller's
        // array.
        f->regs.push_back(ctx->insnBlocks, {t == MIR_T_F || t == MIR_T_D ? t : MIR_T_I64, f->sig.args[i].name});
    }
    item->u.func = f;
    ctx->curFunc = item;
    return item;
}

MIR_item_t MIR_new_func(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs, ...) {
    va_list ap;
    va_start(ap, nargs);
    std::vector<MIR_var_t> vars = collectVars(nargs, ap);
    va_end(ap);
    // The vector dies on return, which is fine because the signature has been copied by then.
    // Without parameters its data pointer may be null; the array form objects to null only when
    // the count is not zero.
    return MIR_new_func_arr(ctx, name, nres, res_types, nargs, vars.data());
}

// The function's checks run here and not as instructions are made, because only now are all labels
// placed and all registers known. The function counts as finished even when they fail; the failure
// is remembered in valid.
void MIR_finish_func(MIR_context_t ctx) {
    if (!ctx->curFunc) {
        error(ctx, MIR_syntax_error, "no function to finish");
        return;
    }
    MIR_func_t f = ctx->curFunc->u.func;
    Checker checker{ctx, f};
    checker.run();
    if (!checker.ok)
        f->valid = false;
    f->finished = true;
    ctx->curFunc = nullptr;
}

MIR_item_t MIR_new_proto_arr(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs,
                             MIR_var_t* vars) {
    return newProto(ctx, name, nres, res_types, nargs, vars, false);
}

MIR_item_t MIR_new_vararg_proto_arr(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types,
                                    size_t nargs, MIR_var_t* vars) {
    return newProto(ctx, name, nres, res_types, nargs, vars, true);
}

MIR_item_t MIR_new_proto(MIR_context_t ctx, const char* name, size_t nres, MIR_type_t* res_types, size_t nargs, ...) {
    va_list ap;
    va_start(ap, nargs);
    std::vector<MIR_var_t> vars = collectVars(nargs, ap);
    va_end(ap);
    return newProto(ctx, name, nres, res_types, nargs, vars.data(), false);
}

// Only records the name; the address is filled in when the module is linked.
MIR_item_t MIR_new_import(MIR_context_t ctx, const char* name) { return newItem(ctx, MIR_import_item, name); }

MIR_item_t MIR_new_forward(MIR_context_t ctx, const char* name) { return newItem(ctx, MIR_forward_item, name); }

// Only the length is noted here; the memory is allocated when the module is loaded. Lengths up to
// and including 1 << 31, or 2147483648 bytes, are accepted, zero among them.
MIR_item_t MIR_new_bss(MIR_context_t ctx, const char* name, size_t len) {
    if (len > (size_t(1) << 31)) {
        error(ctx, MIR_alloc_error, "data item %s of %zu bytes is too large", name ? name : "", len);
        return nullptr;
    }
    MIR_item_t item = newItem(ctx, MIR_bss_item, name);
    if (item)
        ctx->bssSizes[item] = len;
    return item;
}

const char* MIR_item_name(MIR_context_t ctx, MIR_item_t item) { return itemName(ctx, item).data(); }

// --- registers --------------------------------------------------------------------------------

MIR_reg_t MIR_new_func_reg(MIR_context_t ctx, MIR_func_t func, MIR_type_t type, const char* name) {
    // A finished function has been checked against its register list, so the list is closed with
    // it. The returned 0 is no valid register, and an operand built from it fails the checks.
    if (!func || func->finished) {
        error(ctx, MIR_syntax_error, "register %s made outside an open function", name ? name : "");
        return 0;
    }
    if (type != MIR_T_I64 && type != MIR_T_F && type != MIR_T_D && type != MIR_T_LD) {
        error(ctx, MIR_wrong_type_error, "function %s: register %s of type %d; registers are i64, f, d or ld",
              func->name, name ? name : "", static_cast<int>(type));
        // Falls back to an integer register so that the caller still gets a usable number and can
        // continue; the function itself is marked invalid. Narrow integer types are refused too,
        // as a register holds the full 64 bits.
        type = MIR_T_I64;
        func->valid = false;
    }
    func->regs.push_back(ctx->insnBlocks, {type, name && *name ? ctx->insnBlocks.copy(name, std::strlen(name)) : ""});
    return static_cast<MIR_reg_t>(func->regs.size() - 1);
}

// Searches in order of creation and returns the first match, so a parameter hides a later register
// of the same name. The search starts at 1 to pass over the placeholder; 0 means that nothing was
// found.
MIR_reg_t MIR_reg(MIR_context_t, const char* name, MIR_func_t func) {
    if (!func || !name)
        return 0;
    for (size_t i = 1; i < func->regs.size(); ++i)
        if (std::strcmp(func->regs[i].name, name) == 0)
            return static_cast<MIR_reg_t>(i);
    return 0;
}

MIR_type_t MIR_reg_type(MIR_context_t, MIR_reg_t reg, MIR_func_t func) {
    return func && reg >= 1 && reg < func->regs.size() ? func->regs[reg].type : MIR_T_UNDEF;
}

const char* MIR_reg_name(MIR_context_t, MIR_reg_t reg, MIR_func_t func) {
    return func && reg >= 1 && reg < func->regs.size() ? func->regs[reg].name : "";
}

// --- instructions -----------------------------------------------------------------------------

MIR_insn_t MIR_new_insn_arr(MIR_context_t ctx, MIR_insn_code_t code, size_t nops, MIR_op_t* ops) {
    if (nops && !ops) {
        error(ctx, MIR_syntax_error, "instruction %s without its operands", insnName(code));
        // Without an array there is nothing to copy, so the instruction is made bare. The caller
        // still gets an instruction and not null.
        nops = 0;
    }
    // Codes and counts are checked when the function is finished, so that
    // the message names the function.
    return newInsn(ctx, code, nops, ops);
}

MIR_insn_t MIR_new_fixed_insn(MIR_context_t ctx, MIR_insn_code_t code, size_t nops, const MIR_op_t* ops) {
    // No shape means either a variable count or a bad code, and the messages tell the two apart.
    // In both cases a bare instruction is returned, so the result can be used without a null test.
    // A wrong count for a fixed code is not noticed until the function is finished.
    if (!insnShape(code)) {
        if (validCode(code))
            error(ctx, MIR_ops_num_error, "instruction %s takes a variable number of operands; use the array form",
                  insnName(code));
        else
            error(ctx, MIR_syntax_error, "instruction code %d names no instruction", static_cast<int>(code));
        return newInsn(ctx, code, 0, nullptr);
    }
    return newInsn(ctx, code, nops, ops);
}

static MIR_insn_t newVarInsn(MIR_context_t ctx, MIR_insn_code_t code, size_t nops, va_list ap) {
    // Most have a few operands: on the stack.
    MIR_op_t few[8];
    // The vector remains empty, and so allocates nothing, for up to 8 operands; only from 9 on
    // does it provide the storage. newInsn copies the operands, so neither buffer has to outlive
    // this call.
    std::vector<MIR_op_t> many(nops > 8 ? nops : 0);
    MIR_op_t* ops = nops > 8 ? many.data() : few;
    for (size_t i = 0; i < nops; ++i)
        ops[i] = va_arg(ap, MIR_op_t);
    return newInsn(ctx, code, nops, ops);
}

// The operands must come in the order checkCall expects: prototype, callee, results, arguments.
// The count has to match the number passed, as the variable arguments carry no count of their own.
MIR_insn_t MIR_new_call_insn(MIR_context_t ctx, size_t nops, ...) {
    va_list ap;
    va_start(ap, nops);
    MIR_insn_t insn = newVarInsn(ctx, MIR_CALL, nops, ap);
    va_end(ap);
    return insn;
}

MIR_insn_t MIR_new_ret_insn(MIR_context_t ctx, size_t nops, ...) {
    va_list ap;
    va_start(ap, nops);
    MIR_insn_t insn = newVarInsn(ctx, MIR_RET, nops, ap);
    va_end(ap);
    return insn;
}

// A label is an ordinary instruction without operands. It can be used as a branch target at once,
// but has to be placed in the same function before that is finished.
MIR_insn_t MIR_new_label(MIR_context_t ctx) { return newInsn(ctx, MIR_LABEL, 0, nullptr); }

// Sets both directions of the doubly linked list. A null neighbour means an end of the list, and
// then the function's first or last pointer is updated instead. Appending to an empty function
// passes null on both sides, so the instruction becomes first and last alike.
static void link(MIR_func_t f, MIR_insn_t prev, MIR_insn_t insn, MIR_insn_t next) {
    insn->prev = prev;
    insn->next = next;
    insn->func = f;
    (prev ? prev->next : f->first) = insn;
    (next ? next->prev : f->last) = insn;
}

void MIR_append_insn(MIR_context_t ctx, MIR_item_t func, MIR_insn_t insn) {
    MIR_func_t f = funcOf(ctx, func, "append");
    if (f && placeable(ctx, insn, "append"))
        link(f, f->last, insn, nullptr);
}

void MIR_prepend_insn(MIR_context_t ctx, MIR_item_t func, MIR_insn_t insn) {
    MIR_func_t f = funcOf(ctx, func, "prepend");
    if (f && placeable(ctx, insn, "prepend"))
        link(f, nullptr, insn, f->first);
}

void MIR_insert_insn_before(MIR_context_t ctx, MIR_item_t func, MIR_insn_t before, MIR_insn_t insn) {
    MIR_func_t f = funcOf(ctx, func, "insert");
    if (!f || !placeable(ctx, insn, "insert"))
        return;
    // Splicing next to an instruction of another function would join the two lists, and a loose
    // anchor has no list at all, so the anchor's owner has to be this function.
    if (!before || before->func != f) {
        error(ctx, MIR_syntax_error, "insert: the anchor instruction is not in function %s", f->name);
        return;
    }
    link(f, before->prev, insn, before);
}

void MIR_insert_insn_after(MIR_context_t ctx, MIR_item_t func, MIR_insn_t after, MIR_insn_t insn) {
    MIR_func_t f = funcOf(ctx, func, "insert");
    if (!f || !placeable(ctx, insn, "insert"))
        return;
    if (!after || after->func != f) {
        error(ctx, MIR_syntax_error, "insert: the anchor instruction is not in function %s", f->name);
        return;
    }
    // If the anchor is the last instruction, its next is null and the new one becomes the last of
    // the function.
    link(f, after, insn, after->next);
}

MIR_insn_t MIR_first_insn(MIR_context_t, MIR_item_t func) {
    return func && func->item_type == MIR_func_item && func->u.func ? func->u.func->first : nullptr;
}

const char* MIR_insn_name(MIR_context_t, MIR_insn_code_t code) { return insnName(code); }

// Counts the letters of the shape: 3 for beq, 0 for a label. The result -1 covers both a variable
// count and a code that names nothing.
int MIR_insn_nops(MIR_context_t, MIR_insn_code_t code) {
    const char* shape = insnShape(code);
    return shape ? static_cast<int>(std::strlen(shape)) : -1;
}

// Applies to instructions created from now on; those already made keep their line.
void MIR_set_cur_line(MIR_context_t ctx, int line) { ctx->curLine = line; }
void MIR_set_insn_line(MIR_context_t, MIR_insn_t insn, int line) {
    if (insn)
        insn->line = line;
}

void MIR_set_insn_cold(MIR_context_t, MIR_insn_t insn) {
    if (insn)
        insn->cold = true;
}

// --- operands ---------------------------------------------------------------------------------

static MIR_op_t blankOp(MIR_op_mode_t mode) {
    MIR_op_t op;
    // Clears the whole operand, including the parts of the union that the mode does not use, so no
    // indeterminate bytes are copied along with it.
    std::memset(static_cast<void*>(&op), 0, sizeof op);
    op.mode = mode;
    return op;
}

MIR_op_t MIR_new_reg_op(MIR_context_t, MIR_reg_t reg) {
    MIR_op_t op = blankOp(MIR_OP_REG);
    op.u.reg = reg;
    return op;
}
MIR_op_t MIR_new_int_op(MIR_context_t, int64_t v) {
    MIR_op_t op = blankOp(MIR_OP_INT);
    op.u.i = v;
    return op;
}
MIR_op_t MIR_new_uint_op(MIR_context_t, uint64_t v) {
    MIR_op_t op = blankOp(MIR_OP_UINT);
    op.u.u = v;
    return op;
}
MIR_op_t MIR_new_float_op(MIR_context_t, float v) {
    MIR_op_t op = blankOp(MIR_OP_FLOAT);
    op.u.f = v;
    return op;
}
MIR_op_t MIR_new_double_op(MIR_context_t, double v) {
    MIR_op_t op = blankOp(MIR_OP_DOUBLE);
    op.u.d = v;
    return op;
}
MIR_op_t MIR_new_ref_op(MIR_context_t, MIR_item_t item) {
    MIR_op_t op = blankOp(MIR_OP_REF);
    op.u.ref = item;
    return op;
}
// Pass 0 for a base or index that is not wanted. Nothing is verified here: registers, and the
// scale if there is an index, are checked when the function is finished.
MIR_op_t MIR_new_mem_op(MIR_context_t, MIR_type_t type, MIR_disp_t disp, MIR_reg_t base, MIR_reg_t index,
                        MIR_scale_t scale) {
    MIR_op_t op = blankOp(MIR_OP_MEM);
    op.u.mem.type = type;
    op.u.mem.disp = disp;
    op.u.mem.base = base;
    op.u.mem.index = index;
    op.u.mem.scale = scale;
    return op;
}
// The label need not be placed yet, which is what makes forward branches possible.
MIR_op_t MIR_new_label_op(MIR_context_t, MIR_label_t label) {
    MIR_op_t op = blankOp(MIR_OP_LABEL);
    op.u.label = label;
    return op;
}

// --- generation -------------------------------------------------------------------------------

void MIR_gen_init(MIR_context_t, int) {}
void MIR_gen_set_optimize_level(MIR_context_t ctx, int, unsigned level) { ctx->optimizeLevel = level; }
void MIR_gen_finish(MIR_context_t) {}

// Generates code on the first request and returns the same entry afterwards. Both outputs are
// optional and are cleared at the start, so they hold zero and null whenever the function returns
// null.
void* MIR_gen(MIR_context_t ctx, int, MIR_item_t func, uint32_t* code_size, void** code_start) {
    if (code_size)
        *code_size = 0;
    if (code_start)
        *code_start = nullptr;
    if (!func || func->item_type != MIR_func_item || !func->u.func) {
        error(ctx, MIR_syntax_error, "generation of an item that is not a function");
        return nullptr;
    }
    MIR_func_t f = func->u.func;
    if (!f->entry) {
        // Import addresses are written during linking, so code generated earlier could not refer
        // to them.
        if (!func->module->linked) {
            error(ctx, MIR_syntax_error, "function %s: its module %s is not loaded and linked", f->name,
                  func->module->name.c_str());
            return nullptr;
        }
        if (!translate(ctx, func))
            return nullptr;
    }
    // Read from the function after translation, so a repeated call reports the same values without
    // generating again.
    if (code_size)
        *code_size = f->codeSize;
    if (code_start)
        *code_start = f->codeStart;
    return f->entry;
}

// The table exists only once the function has an entry; before that the result is null with a
// count of 0. It belongs to the function, so the caller must not free it.
const MIR_line_t* MIR_gen_line_table(MIR_context_t, MIR_item_t func, size_t* count) {
    if (!func || func->item_type != MIR_func_item || !func->u.func || !func->u.func->entry) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = func->u.func->lines.size();
    return func->u.func->lines.data();
}

namespace mirkit {

char* BlockStore::takeNew(size_t bytes) {
    // Blocks small enough to come from the heap, which reuses memory that was
    // given back (freshly mapped pages cost a fault each).
    constexpr size_t kBlock = size_t(64) << 10;
    // A request larger than a normal block gets one of exactly its own size: 100000 bytes make a
    // block of 100000 that is full at once, whereas 100 bytes make one of 65536 with 65436 left
    // over.
    size_ = std::max(kBlock, bytes);
    blocks_.emplace_back(new char[size_]);
    // The fields now describe the new block only. Earlier blocks stay owned by the list and do not
    // move as it grows, so pointers into them remain good.
    last_ = blocks_.back().get();
    used_ = bytes;
    return last_;
}

}  // namespace mirkit
