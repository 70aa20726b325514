// Two passes of a counted loop in one: where each pass divides two doubles
// that depend on nothing but the loop's counter and values the loop does not
// change, the passes for j and j + step compute their quotients side by side
// and the translator does both in one packed division (the divider takes as
// long for two quotients as for one). The rest of each pass runs in its own
// order, the first pass's before the second's, so every value comes out bit
// for bit as one pass at a time makes it.
//
//   head: b<cond> on, j, n; jmp out; on:        (or b<not cond> out, j, n)
//     pre       straight-line: the slice (pure instructions reading j,
//               values the loop does not write and what the slice wrote
//               before) and the rest, which names neither j's nor the
//               slice's later values
//     ddiv q, a, b                               (a, b: slice or invariant)
//     post      straight-line, writing neither j nor the slice's values
//     j := j + step; jmp head
//
// becomes
//
//   head: (the same test)
//     pre; j1 := j + step; b<not cond> single, j1, n
//     slice'    (the slice for j1, into registers of its own)
//     ddiv q, a, b; ddiv q', a', b'              (one divpd)
//     post; rest'; post'    (reading j1, the slice's and q' copies)
//     j := j1 + step; jmp head
//   single: ddiv q, a, b; post; j := j + step; jmp head
//
// The values the slice and the division write are read nowhere else in the
// function, so nothing sees that the last pass left its own copies in
// other registers. The function is put back as it was built once it is
// translated: the rewriting shows only in the machine code.
#include <unordered_map>
#include <unordered_set>

#include "platform/mir/mirinternal.h"

namespace mirkit {

namespace {

constexpr size_t kMostBodyInsns = 48;  // a longer body waits on more than its division

bool isIntCompareBranch(MIR_insn_code_t c, MIR_insn_code_t& inverse) {
    // Within each family the variants run i64, i32, then (not for eq/ne) u64,
    // u32, then the floating ones, which are left alone.
    struct Pair {
        MIR_insn_code_t a, b;
        int ints;
    };
    static const Pair kPairs[] = {{MIR_BEQ, MIR_BNE, 2}, {MIR_BLT, MIR_BGE, 4}, {MIR_BLE, MIR_BGT, 4}};
    for (const Pair& p : kPairs)
        for (int v = 0; v < p.ints; ++v) {
            if (c == p.a + v) {
                inverse = static_cast<MIR_insn_code_t>(p.b + v);
                return true;
            }
            if (c == p.b + v) {
                inverse = static_cast<MIR_insn_code_t>(p.a + v);
                return true;
            }
        }
    return false;
}

// Codes that compute from their operands alone and cannot fail: they may
// run early and twice. (Integer division traps; conversions to integers
// and long doubles are left out.)
bool isPure(MIR_insn_code_t c) {
    switch (c) {
    case MIR_MOV:
    case MIR_FMOV:
    case MIR_DMOV:
    case MIR_EXT8:
    case MIR_EXT16:
    case MIR_EXT32:
    case MIR_UEXT8:
    case MIR_UEXT16:
    case MIR_UEXT32:
    case MIR_I2F:
    case MIR_I2D:
    case MIR_UI2F:
    case MIR_UI2D:
    case MIR_F2D:
    case MIR_D2F:
    case MIR_NEG:
    case MIR_NEGS:
    case MIR_FNEG:
    case MIR_DNEG:
    case MIR_ADD:
    case MIR_ADDS:
    case MIR_FADD:
    case MIR_DADD:
    case MIR_SUB:
    case MIR_SUBS:
    case MIR_FSUB:
    case MIR_DSUB:
    case MIR_MUL:
    case MIR_MULS:
    case MIR_FMUL:
    case MIR_DMUL:
    case MIR_FDIV:
    case MIR_AND:
    case MIR_ANDS:
    case MIR_OR:
    case MIR_ORS:
    case MIR_XOR:
    case MIR_XORS:
    case MIR_LSH:
    case MIR_LSHS:
    case MIR_RSH:
    case MIR_RSHS:
    case MIR_URSH:
    case MIR_URSHS:
    case MIR_EQ:
    case MIR_EQS:
    case MIR_FEQ:
    case MIR_DEQ:
    case MIR_NE:
    case MIR_NES:
    case MIR_FNE:
    case MIR_DNE:
    case MIR_LT:
    case MIR_LTS:
    case MIR_ULT:
    case MIR_ULTS:
    case MIR_FLT:
    case MIR_DLT:
    case MIR_LE:
    case MIR_LES:
    case MIR_ULE:
    case MIR_ULES:
    case MIR_FLE:
    case MIR_DLE:
    case MIR_GT:
    case MIR_GTS:
    case MIR_UGT:
    case MIR_UGTS:
    case MIR_FGT:
    case MIR_DGT:
    case MIR_GE:
    case MIR_GES:
    case MIR_UGE:
    case MIR_UGES:
    case MIR_FGE:
    case MIR_DGE: return true;
    default: return false;
    }
}

// Calls onReg(reg, written) for every register an instruction names; a
// memory operand's base and index are read even where the operand is
// written. Codes without a fixed shape report nothing: the callers reject
// them before.
template <typename OnReg>
void eachReg(MIR_insn_t insn, OnReg&& onReg) {
    const char* shape = insnShape(insn->code);
    for (size_t k = 0; k < insn->nops; ++k) {
        const MIR_op_t& op = insn->ops[k];
        const bool out = shape && shape[k] >= 'A' && shape[k] <= 'Z' && shape[k] != 'L';
        if (op.mode == MIR_OP_REG) {
            onReg(op.u.reg, out);
        } else if (op.mode == MIR_OP_MEM) {
            if (op.u.mem.base)
                onReg(op.u.mem.base, false);
            if (op.u.mem.index)
                onReg(op.u.mem.index, false);
        }
    }
}

bool straight(MIR_insn_code_t c) {
    return insnShape(c) && c != MIR_LABEL && !(c >= MIR_JMP && c <= MIR_LDBGE) && c != MIR_ALLOCA && c != MIR_BSTART &&
           c != MIR_BEND;
}

struct Candidate {
    MIR_insn_t head, test, on;  // on: the first body instruction
    MIR_insn_t div, lastBody, inc, jmp;
    bool stayWhenTaken;         // the test branches into the body (its first form)
    MIR_insn_code_t leaveCode;  // the branch that leaves: taken when no pass follows
    MIR_reg_t j;
};

class Pairer {
public:
    Pairer(MIR_context_t ctx, MIR_func_t f, LoopPairing& undo) : ctx_(ctx), f_(f), undo_(undo) {}

    void run() {
        std::vector<MIR_insn_t> code;
        for (MIR_insn_t i = f_->first; i; i = i->next) {
            pos_[i] = code.size();
            code.push_back(i);
        }
        for (size_t p = 0; p < code.size(); ++p) {
            MIR_insn_t jmp = code[p];
            if (jmp->code != MIR_JMP || jmp->nops != 1 || jmp->ops[0].mode != MIR_OP_LABEL)
                continue;
            auto h = pos_.find(jmp->ops[0].u.label);
            if (h == pos_.end() || h->second >= p)
                continue;
            Candidate c;
            if (shape(code, h->second, p, c) && independent(code, h->second, p, c))
                rewrite(c);
        }
    }

private:
    MIR_context_t ctx_;
    MIR_func_t f_;
    LoopPairing& undo_;
    std::unordered_map<MIR_insn_t, size_t> pos_;
    std::unordered_set<MIR_reg_t> written_;  // in the loop
    std::unordered_set<MIR_reg_t> lane_;     // what pre and the division write
    std::unordered_map<MIR_reg_t, MIR_reg_t> second_;
    std::unordered_set<MIR_insn_t> slice_;  // the instructions before the division that the second pass repeats early

    bool isLabelOp(const MIR_op_t& op) const { return op.mode == MIR_OP_LABEL; }

    // The loop's parts, from its head at h to its jump back at p.
    bool shape(const std::vector<MIR_insn_t>& code, size_t h, size_t p, Candidate& c) {
        c.head = code[h];
        c.jmp = code[p];
        size_t t = h;
        while (t < p && code[t]->code == MIR_LABEL)
            ++t;
        MIR_insn_t test = code[t];
        MIR_insn_code_t inverse;
        if (t >= p || !isIntCompareBranch(test->code, inverse) || test->nops != 3 || !isLabelOp(test->ops[0]))
            return false;
        c.test = test;
        size_t b = t + 1;
        const auto target = pos_.find(test->ops[0].u.label);
        if (target == pos_.end())
            return false;
        if (code[b]->code == MIR_JMP) {
            // b<cond> on; jmp out; on:
            bool found = false;
            for (b = b + 1; b < p && code[b]->code == MIR_LABEL; ++b)
                found = found || code[b] == test->ops[0].u.label;
            if (!found)
                return false;
            c.stayWhenTaken = true;
            c.leaveCode = inverse;
        } else {
            if (target->second >= h && target->second <= p)
                return false;
            c.stayWhenTaken = false;
            c.leaveCode = test->code;
        }
        // The increment, with only labels between it and the body.
        MIR_insn_t inc = code[p - 1];
        if (p - 1 <= b || inc->nops != 3 || inc->ops[0].mode != MIR_OP_REG || inc->ops[1].mode != MIR_OP_REG ||
            inc->ops[0].u.reg != inc->ops[1].u.reg ||
            !(inc->code == MIR_ADD || inc->code == MIR_ADDS || inc->code == MIR_SUB || inc->code == MIR_SUBS))
            return false;
        c.inc = inc;
        c.j = inc->ops[0].u.reg;
        size_t e = p - 2;
        while (e > b && code[e]->code == MIR_LABEL)
            --e;
        if (e < b || e - b + 1 > kMostBodyInsns)
            return false;
        c.on = code[b];
        c.lastBody = code[e];
        c.div = nullptr;
        for (size_t k = b; k <= e; ++k) {
            if (!straight(code[k]->code))
                return false;
            if (!c.div && code[k]->code == MIR_DDIV)
                c.div = code[k];
        }
        return c.div != nullptr;
    }

    bool invariant(MIR_reg_t r) const { return !written_.count(r); }

    bool independent(const std::vector<MIR_insn_t>& code, size_t h, size_t p, Candidate& c) {
        written_.clear();
        lane_.clear();
        for (size_t k = h; k <= p; ++k)
            eachReg(code[k], [&](MIR_reg_t r, bool out) {
                if (out)
                    written_.insert(r);
            });
        // The test compares j with a value the loop leaves alone; the step
        // is one too.
        bool readsJ = false, ok = true;
        for (size_t k = 1; k < 3; ++k) {
            const MIR_op_t& op = c.test->ops[k];
            if (op.mode == MIR_OP_REG && op.u.reg == c.j)
                readsJ = true;
            else if (op.mode == MIR_OP_REG)
                ok = ok && invariant(op.u.reg);
            else if (op.mode != MIR_OP_INT && op.mode != MIR_OP_UINT)
                ok = false;
        }
        const MIR_op_t& step = c.inc->ops[2];
        if (step.mode == MIR_OP_REG)
            ok = ok && step.u.reg != c.j && invariant(step.u.reg);
        else if (step.mode != MIR_OP_INT && step.mode != MIR_OP_UINT)
            ok = false;
        if (!readsJ || !ok)
            return false;
        // Before the division: the slice, pure instructions from j,
        // invariants and what the slice wrote before, into registers that
        // are not j; and the rest, which stays in order with the pass's
        // code after the division. The rest writes none of the slice's
        // registers, and reads none that the slice writes after it.
        const size_t from = pos_[c.on], div = pos_[c.div], to = pos_[c.lastBody];
        slice_.clear();
        std::unordered_set<MIR_reg_t> restWrites, restReads;
        for (size_t k = from; k < div; ++k) {
            MIR_insn_t i = code[k];
            bool inSlice = isPure(i->code) && i->nops >= 1 && i->ops[0].mode == MIR_OP_REG && i->ops[0].u.reg != c.j &&
                           !restWrites.count(i->ops[0].u.reg) && !restReads.count(i->ops[0].u.reg);
            for (size_t o = 1; o < i->nops && inSlice; ++o) {
                const MIR_op_t& op = i->ops[o];
                if (op.mode == MIR_OP_REG)
                    inSlice = op.u.reg == c.j || lane_.count(op.u.reg) || invariant(op.u.reg);
                else
                    inSlice = op.mode == MIR_OP_INT || op.mode == MIR_OP_UINT || op.mode == MIR_OP_FLOAT ||
                              op.mode == MIR_OP_DOUBLE;
            }
            if (inSlice) {
                slice_.insert(i);
                lane_.insert(i->ops[0].u.reg);
                continue;
            }
            bool clash = false;
            eachReg(i, [&](MIR_reg_t r, bool out) {
                clash = clash || (out && (r == c.j || lane_.count(r)));
                (out ? restWrites : restReads).insert(r);
            });
            if (clash)
                return false;
        }
        // The division reads the slice and invariants only.
        MIR_insn_t d = c.div;
        if (d->nops != 3 || d->ops[0].mode != MIR_OP_REG || d->ops[0].u.reg == c.j ||
            restWrites.count(d->ops[0].u.reg) || restReads.count(d->ops[0].u.reg))
            return false;
        for (size_t o = 1; o < 3; ++o) {
            const MIR_op_t& op = d->ops[o];
            if (op.mode == MIR_OP_REG ? !(lane_.count(op.u.reg) || invariant(op.u.reg)) : op.mode != MIR_OP_DOUBLE)
                return false;
        }
        lane_.insert(d->ops[0].u.reg);
        // Post writes neither j nor those values.
        for (size_t k = div + 1; k <= to; ++k) {
            bool clash = false;
            eachReg(code[k], [&](MIR_reg_t r, bool out) { clash = clash || (out && (r == c.j || lane_.count(r))); });
            if (clash)
                return false;
        }
        // Nothing outside the body names them.
        for (size_t k = 0; k < code.size(); ++k) {
            if (k == from)
                k = to + 1;
            if (k >= code.size())
                break;
            if (!insnShape(code[k]->code)) {
                // A call, return or switch: its operands, all read.
                for (size_t o = 0; o < code[k]->nops; ++o) {
                    const MIR_op_t& op = code[k]->ops[o];
                    if ((op.mode == MIR_OP_REG && lane_.count(op.u.reg)) ||
                        (op.mode == MIR_OP_MEM && (lane_.count(op.u.mem.base) || lane_.count(op.u.mem.index))))
                        return false;
                }
                continue;
            }
            bool named = false;
            eachReg(code[k], [&](MIR_reg_t r, bool) { named = named || lane_.count(r); });
            if (named)
                return false;
        }
        return true;
    }

    MIR_reg_t newReg(MIR_type_t type) {
        f_->regs.push_back(ctx_->insnBlocks, {type, ""});
        return static_cast<MIR_reg_t>(f_->regs.size() - 1);
    }

    // A copy of insn with registers renamed by second_ (when lane1), placed
    // before `before`.
    MIR_insn_t place(MIR_insn_t insn, MIR_insn_t before, bool lane1) {
        MIR_insn_t copy = MIR_new_insn_arr(ctx_, insn->code, insn->nops, insn->ops);
        copy->line = insn->line;
        copy->cold = insn->cold;
        if (lane1)
            for (size_t k = 0; k < copy->nops; ++k) {
                MIR_op_t& op = copy->ops[k];
                auto rename = [&](MIR_reg_t& r) {
                    auto s = second_.find(r);
                    if (s != second_.end())
                        r = s->second;
                };
                if (op.mode == MIR_OP_REG)
                    rename(op.u.reg);
                else if (op.mode == MIR_OP_MEM) {
                    if (op.u.mem.base)
                        rename(op.u.mem.base);
                    if (op.u.mem.index)
                        rename(op.u.mem.index);
                }
            }
        return insertBefore(copy, before);
    }

    MIR_insn_t insertBefore(MIR_insn_t insn, MIR_insn_t before) {
        insn->func = f_;
        insn->prev = before->prev;
        insn->next = before;
        before->prev->next = insn;
        before->prev = insn;
        undo_.inserted.push_back(insn);
        return insn;
    }

    void rewrite(const Candidate& c) {
        second_.clear();
        const MIR_reg_t j1 = newReg(MIR_T_I64);
        second_[c.j] = j1;
        for (MIR_reg_t r : lane_)
            second_[r] = newReg(f_->regs[r].type);
        MIR_insn_t single = MIR_new_label(ctx_);
        // j1 := j + step, and out of the pair when no second pass follows.
        MIR_insn_t next = place(c.inc, c.div, false);
        next->ops[0] = MIR_new_reg_op(ctx_, j1);
        MIR_insn_t leave = place(c.test, c.div, true);
        leave->code = c.leaveCode;
        leave->ops[0] = MIR_new_label_op(ctx_, single);
        leave->line = c.inc->line;
        for (MIR_insn_t i = c.on; i != c.div; i = i->next)
            if (slice_.count(i))
                place(i, c.div, true);
        MIR_insn_t afterBody = c.lastBody->next;
        place(c.div, c.div->next, true);
        // The second pass's rest, then its code after the division.
        for (MIR_insn_t i = c.on; i != c.div; i = i->next)
            if (!isInserted(i) && !slice_.count(i))
                place(i, afterBody, true);
        for (MIR_insn_t i = c.div->next; i != afterBody; i = i->next)
            if (!isInserted(i))
                place(i, afterBody, true);
        // j := j1 + step; back to the head.
        MIR_insn_t again = place(c.inc, afterBody, false);
        again->ops[1] = MIR_new_reg_op(ctx_, j1);
        place(c.jmp, afterBody, false);
        insertBefore(single, afterBody);
        // The last pass alone: its division and the rest, then the loop's
        // own increment and jump back, which follow.
        for (MIR_insn_t i = c.div; i != afterBody && i != single; i = i->next)
            if (!isInserted(i))
                place(i, afterBody, false);
    }

    bool isInserted(MIR_insn_t i) const {
        // Copies are placed after the originals they follow; they carry no
        // position from the first walk.
        return !pos_.count(i);
    }
};

}  // namespace

void LoopPairing::apply(MIR_context_t ctx, MIR_func_t f) {
    inserted.clear();
    func = f;
    regsBefore = f->regs.size();
    bool any = false;
    for (MIR_insn_t i = f->first; i && !any; i = i->next)
        any = i->code == MIR_DDIV;
    if (!any || ctx->optimizeLevel < 1)
        return;
    Pairer(ctx, f, *this).run();
}

void LoopPairing::undo() {
    if (!func)
        return;
    for (MIR_insn_t i : inserted) {
        i->prev->next = i->next;
        i->next->prev = i->prev;
        i->prev = i->next = nullptr;
        i->func = nullptr;
    }
    inserted.clear();
    func->regs.truncate(regsBefore);
    func = nullptr;
}

}  // namespace mirkit
