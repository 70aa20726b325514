#pragma once
// Helpers of the code-generation tests: the generator installed for one
// test, compiled sources, and value nodes that stand in for the expression
// code of the statement generator.

#include <cstring>
#include <functional>
#include <string>

#include "platform/mir/mir.h"
#include "testutil/capturedlog.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"
#include "zorbel/source/zbSource.h"

namespace zbgentest {

// Installs the generator for the test's life.
struct Generator {
    Generator() { ZbInstallCodeGenerator(); }
    ~Generator() {
        gZbClassGenerator = nullptr;
        gZbStaticRunner = nullptr;
    }
};

// A node whose code is one given operand (or one instruction that computes
// into a new register), for tests that need a value without expression code.
class OperandNode : public INode {
public:
    using Maker = MIR_op_t (*)(GenInfo& g);
    bpType type;
    Maker make;
    OperandNode(const bpType& t, Maker m) : INode(nkIntNode), type(t), make(m) {}
    bpType* GetType() override { return &type; }
    bool Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) override {
        g.result = make(g);
        return false;
    }
};

// A statement node that emits a call of a native with the receiver
// register (the function's first argument) through proto_p.
class CallNativeNode : public INode {
public:
    void* native;
    std::string name;
    CallNativeNode(std::string n, void* f) : INode(nkFunctionCallNode), native(f), name(std::move(n)) {}
    bool Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) override {
        g.CallProtoP(g.GetNamedFunc(name.c_str(), native), g.argRegs.empty() ? g.Int(0) : g.Reg(g.argRegs[0]));
        return false;
    }
};

// A function body given as code: stands in for the statement generator.
class HandBody : public BlockNode {
public:
    std::function<void(GenInfo&)> emit;
    explicit HandBody(std::function<void(GenInfo&)> e) : emit(std::move(e)) {}
    bool Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) override {
        emit(g);
        return false;
    }
};

// Replaces a function's body before it is generated.
inline void SetBody(FunctionDef* f, std::function<void(GenInfo&)> emit) {
    delete f->body;
    f->body = new HandBody(std::move(emit));
}

inline void Ret(GenInfo& g, MIR_op_t v) { g.Append(MIR_new_ret_insn(g.ctx, 1, v)); }

// The method of a class by name.
inline FunctionDef* Method(ClassDef* c, const char* name) {
    const short id = TypeLookup(name);
    for (FunctionDef* f : c->methods)
        if (f->name == id)
            return f;
    return nullptr;
}

inline ClassDef* ClassNamed(zbtest::Source& s, const char* name) {
    const short id = TypeLookup(name);
    for (ClassDef* c : s.result.classes)
        if (c && c->name == id)
            return c;
    return nullptr;
}

// Analyses a source without generating, so bodies can be replaced first.
struct Analysed {
    zbtest::Source src;
    explicit Analysed(const std::string& text) : src(text) {
        ZbClassGenerator saved = gZbClassGenerator;
        gZbClassGenerator = nullptr;
        ok = src.Compile();
        gZbClassGenerator = saved;
    }
    bool ok = false;
    ClassDef* Class(const char* name) { return ClassNamed(src, name); }
    bool Generate(const char* name) { return ZbGenerateClass(Class(name), src.result.tokens.get()); }
};

inline Struct* AsStruct(void* p) { return static_cast<Struct*>(p); }

template <class T>
T FieldAt(void* object, int offset) {
    T v;
    std::memcpy(&v, static_cast<char*>(object) + offset, sizeof v);
    return v;
}

inline VariableDef* Field(ClassDef* c, const char* name) {
    const short id = TypeLookup(name);
    for (VariableDef* v : c->fields)
        if (v->name == id)
            return v;
    return nullptr;
}

inline FunctionDef* FirstCtor(ClassDef* c) {
    return c && c->constructors && !c->constructors->overloads.empty() ? c->constructors->overloads.front() : nullptr;
}

// How often what occurs in text.
inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace zbgentest
