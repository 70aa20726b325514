#pragma once
// Helpers of the code-generation tests: the generator installed for one
// test, compiled sources, and value nodes that stand in for the expression
// code of the statement generator.

#include <string>

#include "platform/mir/mir.h"
#include "testutil/capturedlog.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"
#include "zorbel_source/zbSource.h"

namespace zbgentest {

// Installs the generator for the test's life.
struct Generator {
  Generator() { ZbInstallCodeGenerator(); }
  ~Generator() { gZbClassGenerator = nullptr; gZbStaticRunner = nullptr; }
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
    if (v->name == id) return v;
  return nullptr;
}

inline FunctionDef* FirstCtor(ClassDef* c) {
  return c && c->constructors && !c->constructors->overloads.empty() ? c->constructors->overloads.front() : nullptr;
}

inline ClassDef* ClassNamed(zbtest::Source& s, const char* name) {
  const short id = TypeLookup(name);
  for (ClassDef* c : s.result.classes)
    if (c && c->name == id) return c;
  return nullptr;
}

}  // namespace zbgentest
