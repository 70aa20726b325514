// Stand-in classes for checking source without the runtime library.

#include "zorbel/zbStandIn.h"

#include "zorbel/zbClass.h"

namespace {

// Intrinsic numbers only mark the methods as built in; they are never run.
void* Intrinsic(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }

void AddMethod(ClassDef* c, const char* name, const bpType& self, const bpType& ret, const bpType* arg, int number) {
  auto* f = arg ? new FunctionDef(TypeLookup(name), Intrinsic(number), ret, self, *arg)
                : new FunctionDef(TypeLookup(name), Intrinsic(number), ret, self);
  f->functionKind = fkNativeMethod;
  f->params.push_back(new bpParam(pnThis, self));
  if (arg) f->params.push_back(new bpParam(TypeLookup("other"), *arg));
  c->methods.push_back(f);
}

ClassDef* ValueClass(BlockParamType kind, const char* name, bool numeric, VariablesStack& stack) {
  auto* c = new ClassDef();
  c->name = TypeLookup(name);
  const bpType self(kind);
  int n = 1;
  if (numeric) {
    for (const char* op : {"Add", "Sub", "Mul", "Div", "Mod"}) AddMethod(c, op, self, self, &self, n++);
    for (const char* op : {"AddAssign", "SubAssign", "MulAssign", "DivAssign", "ModAssign"})
      AddMethod(c, op, self, type_nil, &self, n++);
    for (const char* op : {"Le", "Leq", "Ge", "Geq"}) AddMethod(c, op, self, type_bool, &self, n++);
    AddMethod(c, "Neg", self, self, nullptr, n++);
    AddMethod(c, "Inc", self, type_nil, nullptr, n++);
    AddMethod(c, "Dec", self, type_nil, nullptr, n++);
  } else {
    for (const char* op : {"And", "Or"}) AddMethod(c, op, self, type_bool, &self, n++);
    AddMethod(c, "Not", self, type_bool, nullptr, n++);
  }
  for (const char* op : {"Eq", "Neq"}) AddMethod(c, op, self, type_bool, &self, n++);
  bpInternalTypes().put(kind, c);
  // Literals carry the preset types: they reach the operators through them.
  for (bpType* preset : {&type_int, &type_float, &type_double, &type_long, &type_bool})
    if (preset->kind == kind) preset->classDef = c;
  c->PhaseOne(&stack);
  c->PhaseTwo(&stack);
  return c;
}

}  // namespace

void ZbRegisterStandInRuntime() {
  static bool done = [] {
    RegisterTypeKeywords();
    VariablesStack stack;
    ClassDef* c = nullptr;
    if (!bpInternalClasses().get(pnObject, &c) || !c) {
      // Every class derives from "object", whose Assign stores references.
      auto* object = new ClassDef();
      object->name = pnObject;
      const bpType self(pnObject, false);
      AddMethod(object, "Assign", self, type_nil, &self, 1);
      bpInternalClasses().put(pnObject, object);
      auto* pobject = new ClassDef();
      pobject->name = pnPObject;
      pobject->isPointer = true;
      bpInternalClasses().put(pnPObject, pobject);
      object->PhaseOne(&stack);
      object->PhaseTwo(&stack);
    }
    if (!bpInternalTypes().get(bpInt, &c) || !c) {
      ValueClass(bpInt, "int", true, stack);
      ValueClass(bpFloat, "float", true, stack);
      ValueClass(bpDouble, "double", true, stack);
      ValueClass(bpLong, "long", true, stack);
      ValueClass(bpChar, "char", true, stack);
      ValueClass(bpBool, "bool", false, stack);
    }
    if (!bpInternalClasses().get(pnCoroutineVoid, &c) || !c) {
      // A coroutine's machine class overrides Resume.
      auto* co = new ClassDef();
      co->name = pnCoroutineVoid;
      co->isBuiltIn = false;
      auto* resume = new FunctionDef(pnResume, type_bool);
      resume->virtualMode = vmVirtual;
      resume->params.push_back(new bpParam(pnThis, bpType(pnCoroutineVoid, false)));
      resume->body = new BlockNode();
      resume->body->statements.push_back(new ReturnNode(new BoolNode(false)));
      co->methods.push_back(resume);
      co->constructors = new OverloadNode(true);
      bpInternalClasses().put(co->name, co);
      co->PhaseOne(&stack);
      co->PhaseTwo(&stack);
      stack.phase = 1;
      co->SemanticAnalysis(&stack);
    }
    return true;
  }();
  (void)done;
}
