#pragma once
// Helpers shared by the generator's node files.

#include <vector>

#include "zorbel/gen/ZorbelGen2.h"

namespace zbgen {

// A list lent to one node's generation from a pool of emptied ones, so a
// call site makes no allocation of its own; nodes nest, so each borrows its
// own and gives it back, emptied, at its end.
template <class T>
class ScratchList {
public:
    ScratchList() {
        std::vector<std::vector<T>>& pool = Pool();
        if (!pool.empty()) {
            list.swap(pool.back());
            pool.pop_back();
        }
    }
    ~ScratchList() {
        std::vector<std::vector<T>>& pool = Pool();
        if (pool.size() >= 32)
            return;
        list.clear();
        pool.emplace_back().swap(list);
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    std::vector<T> list;

private:
    static std::vector<std::vector<T>>& Pool() {
        static thread_local std::vector<std::vector<T>> pool;
        return pool;
    }
};

MIR_op_t Undef();
inline bool IsUndef(const MIR_op_t& op) { return op.mode == MIR_OP_UNDEF; }
// Generates a node with a fresh current result; true when it branched.
bool Gen(GenInfo& g, INode* node, const bpType* want, MIR_insn_t t, MIR_insn_t f, int dest);
// Generates a value; the integer 0 when the node produced none.
MIR_op_t Value(GenInfo& g, INode* node, const bpType* want, int dest);
// A condition: branches to yes or no (on true to yes when branchOnTrue,
// else on false to no). Its temporaries are released before the branch.
void Condition(GenInfo& g, INode* c, MIR_insn_t yes, MIR_insn_t no, bool branchOnTrue = false);
MIR_insn_code_t MovCode(const bpType& t);
// The zero of a register value's kind (0.0 for floats and doubles, else 0).
MIR_op_t ZeroOf(GenInfo& g, const bpType& t);
// The value in a register (a new one for an immediate).
MIR_op_t InReg(GenInfo& g, MIR_op_t v, const bpType& t, const char* name);
// An enum's "Index" (the parse of a member name), called through the enum's
// class: the native also receives the enum's definition, after the name.
bool ParsesEnumName(const FunctionDef* fn, const bpType* through);
bool NeedsNullCheck(const bpType* t);
void CallArr(GenInfo& g, std::vector<MIR_op_t>& ops);
void Call2P(GenInfo& g, MIR_op_t fn, MIR_op_t a, MIR_op_t b);
FunctionDef* AsFunction(INode* member);
// The result type of a function type (the nil type without one): a reference
// into it, made at every call site.
extern const bpType kNoType;
const bpType& ResultOf(const bpType& functionType);
// Calls a member (through the object's table when it dispatches) with the
// object first when passObject, then args; the result in a register made
// for the function type's result (scoped: released at scope end).
MIR_op_t CallFunction(GenInfo& g, INode* member, int object, bool passObject, const std::vector<MIR_op_t>& args,
                      const bpType& type, int dest, bool scoped, const char* name);

// s = "${s}..." on a plain string local, appended in place; false (nothing
// emitted) when the assignment has another form.
bool GenSelfAppend(GenInfo& g, INode* target, INode* value);

}  // namespace zbgen
