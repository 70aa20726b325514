// Readable text of items and modules, one instruction a line.
#include <cinttypes>
#include <string>
#include <unordered_map>

#include "platform/mir/mirinternal.h"

using namespace mirkit;

namespace {

// Writes modules and their items as readable text to a stdio stream. MIR_output_module walks a
// module's items and hands each to MIR_output_item, which picks the form by item type. A function
// goes to a FuncPrinter, whose run numbers the labels first and then prints signature, locals and
// instructions, with op and reg writing the operands. Functions and prototypes share one signature
// printer.
const char* typeName(MIR_type_t t) {
    // Indexed directly by the enumerator's value, so the order must follow MIR_type_t, with an
    // entry for each value below MIR_T_BOUND.
    static const char* const names[] = {"i8", "u8", "i16", "u16",  "i32",  "u32",  "i64",  "u64",  "f",    "d",
                                        "ld", "p",  "blk", "blk2", "blk3", "blk4", "blk5", "rblk", "undef"};
    return t >= 0 && t < MIR_T_BOUND ? names[t] : "?";
}

void outSig(FILE* f, const Signature& sig) {
    std::fputc('(', f);
    for (size_t i = 0; i < sig.args.size(); ++i)
        std::fprintf(f, "%s%s %s", i ? ", " : "", typeName(sig.args[i].type), sig.args[i].name);
    // With no fixed arguments this gives "(...)", after one it gives "(i64 a, ...)".
    if (sig.vararg)
        std::fputs(sig.args.empty() ? "..." : ", ...", f);
    std::fputc(')', f);
    for (size_t i = 0; i < sig.res.size(); ++i)
        std::fprintf(f, "%s%s", i ? ", " : " -> ", typeName(sig.res[i]));
}

struct FuncPrinter {
    MIR_context_t ctx;
    MIR_func_t fn;
    FILE* f;
    // Label instruction to its printed number, counted from 1; run fills it before op looks
    // anything up.
    std::unordered_map<MIR_insn_t, int> labels;

    void reg(MIR_reg_t r) {
        // Register 0, a number past the table and a register with an empty name all print as a
        // percent sign and the number, such as %7.
        if (r >= 1 && r < fn->regs.size() && *fn->regs[r].name)
            std::fputs(fn->regs[r].name, f);
        else
            std::fprintf(f, "%%%u", r);
    }

    void op(const MIR_op_t& o) {
        switch (o.mode) {
        case MIR_OP_REG: reg(o.u.reg); break;
        case MIR_OP_INT: std::fprintf(f, "%" PRId64, o.u.i); break;
        case MIR_OP_UINT: std::fprintf(f, "%" PRIu64 "u", o.u.u); break;
        // Nine significant digits tell any two floats apart, as 17 do for doubles: 0.1f prints as
        // 0.100000001f.
        case MIR_OP_FLOAT: std::fprintf(f, "%.9gf", static_cast<double>(o.u.f)); break;
        case MIR_OP_DOUBLE: std::fprintf(f, "%.17g", o.u.d); break;
        case MIR_OP_LDOUBLE: std::fprintf(f, "%.21Lgl", o.u.ld); break;
        case MIR_OP_REF: std::fputs(o.u.ref ? itemName(ctx, o.u.ref).data() : "<null>", f); break;
        case MIR_OP_MEM: {
            const MIR_mem_t& m = o.u.mem;
            std::fprintf(f, "%s:[", typeName(m.type));
            bool any = false;
            if (m.base) {
                reg(m.base);
                any = true;
            }
            if (m.index) {
                if (any)
                    std::fputc('+', f);
                reg(m.index);
                std::fprintf(f, "*%u", m.scale);
                any = true;
            }
            // After a base or index the displacement carries its sign, as in i32:[p+8] or
            // i32:[p+i*4-8], and a zero one is dropped. With neither it prints even when zero, so
            // the brackets are never empty.
            if (m.disp || !any)
                std::fprintf(f, any ? "%+" PRId64 : "%" PRId64, m.disp);
            std::fputc(']', f);
            break;
        }
        case MIR_OP_LABEL: {
            auto it = labels.find(o.u.label);
            if (it == labels.end())
                std::fputs("L?", f);
            else
                std::fprintf(f, "L%d", it->second);
            break;
        }
        default: std::fputs("<undef>", f);
        }
    }

    void run() {
        int n = 0;
        // Numbered in a pass of its own, since a forward branch names a label that comes later in
        // the list.
        for (MIR_insn_t i = fn->first; i; i = i->next)
            if (i->code == MIR_LABEL)
                labels[i] = ++n;
        std::fprintf(f, "func %s", fn->name);
        outSig(f, fn->sig);
        std::fputc('\n', f);
        const size_t nparams = fn->sig.args.size();
        // Parameters hold registers 1 to nparams, so locals start at nparams + 1: with two
        // parameters and five entries, registers 3 and 4 are listed.
        if (fn->regs.size() > nparams + 1) {
            std::fputs("  local ", f);
            for (size_t r = nparams + 1; r < fn->regs.size(); ++r) {
                std::fprintf(f, "%s%s ", r > nparams + 1 ? ", " : "", typeName(fn->regs[r].type));
                reg(static_cast<MIR_reg_t>(r));
            }
            std::fputc('\n', f);
        }
        for (MIR_insn_t i = fn->first; i; i = i->next) {
            if (i->code == MIR_LABEL) {
                std::fprintf(f, "L%d:\n", labels[i]);
                continue;
            }
            std::fprintf(f, "  %s", insnName(i->code));
            for (size_t k = 0; k < i->nops; ++k) {
                std::fputs(k ? ", " : " ", f);
                op(i->ops[k]);
            }
            std::fputc('\n', f);
        }
        std::fputs("endfunc\n", f);
    }
};

}  // namespace

void MIR_output_item(MIR_context_t ctx, FILE* f, MIR_item_t item) {
    if (!item || !f)
        return;
    const char* name = itemName(ctx, item).data();
    switch (item->item_type) {
    // A new printer for each function, so label numbers start again at L1.
    case MIR_func_item: FuncPrinter{ctx, item->u.func, f, {}}.run(); break;
    case MIR_proto_item:
        std::fprintf(f, "proto %s", name);
        if (const Signature* sig = protoSig(ctx, item))
            outSig(f, *sig);
        std::fputc('\n', f);
        break;
    case MIR_import_item: std::fprintf(f, "import %s\n", name); break;
    case MIR_forward_item: std::fprintf(f, "forward %s\n", name); break;
    case MIR_bss_item: {
        // The size is kept in a table of the context, not in the item; one without an entry prints
        // 0.
        auto it = ctx->bssSizes.find(item);
        std::fprintf(f, "bss %s %zu\n", name, it == ctx->bssSizes.end() ? size_t(0) : it->second);
        break;
    }
    default: break;
    }
}

void MIR_output_module(MIR_context_t ctx, FILE* f, MIR_module_t module) {
    if (!module || !f)
        return;
    std::fprintf(f, "module %s\n", module->name.c_str());
    for (MIR_item_t item : module->items)
        MIR_output_item(ctx, f, item);
    std::fputs("endmodule\n", f);
}
