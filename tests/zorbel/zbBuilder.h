#pragma once
// Test-only builder of compiler definitions: classes, structs, interfaces and
// their members made by hand the way the tree builder makes them from source,
// with one analysis context, and the messages it collected as text.

#include <initializer_list>
#include <string>
#include <vector>

#include "zorbel/zbClass.h"

namespace zbtest {

// Registers the built-in classes "object" and "pobject" once per run.
inline void EnsureBuiltins() {
    static bool done = [] {
        auto* object = new ClassDef();
        object->name = pnObject;
        bpInternalClasses().put(pnObject, object);
        auto* pobject = new ClassDef();
        pobject->name = pnPObject;
        pobject->isPointer = true;
        bpInternalClasses().put(pnPObject, pobject);
        return true;
    }();
    (void)done;
}

// An object reference (or, with the builder's registration, a struct) by name.
inline bpType Named(const char* name, bool ref = false) { return bpType(TypeLookup(name), ref); }
inline bpType Kind(BlockParamType k, bool ref = false) { return bpType(k, ref); }
inline bpType Array(const bpType& element) { return bpType(bpArray, element); }

// A node of a fixed type: an argument or an initialiser.
class TypedNode : public INode {
public:
    bpType type;
    bool analysis = true;
    explicit TypedNode(const bpType& t, TokenRange r = TokenRange(7, 8)) : INode(nkVarNode, r), type(t) {}
    bool SemanticAnalysis(VariablesStack*) override { return analysis; }
    bpType* GetType() override { return &type; }
};

// Source ranges of hand-made definitions: not -1, so classes are not built-in.
constexpr TokenRange kSource(1, 2);

class Builder {
public:
    VariablesStack stack;

    Builder() { EnsureBuiltins(); }
    ~Builder() {
        // Template instances the passes made for this unit belong to it too.
        for (auto& e : stack.localClasses)
            Own(e.second);
        for (ClassDef* c : owned)
            delete c;
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    ClassDef* Class(const char* name, std::initializer_list<bpType> supers = {}) {
        auto* c = new ClassDef(kSource);
        c->name = TypeLookup(name);
        c->supers.assign(supers.begin(), supers.end());
        stack.localClasses.put(c->name, c);
        Own(c);
        return c;
    }
    ClassDef* Struct(const char* name, std::initializer_list<bpType> supers = {}) {
        ClassDef* c = Class(name, supers);
        c->isStruct = true;
        return c;
    }
    ClassDef* Interface(const char* name) {
        ClassDef* c = Class(name);
        c->isInterface = true;
        return c;
    }
    // A method as read from source: the receiver "this" first unless static.
    FunctionDef* Method(ClassDef* c, const char* name, const bpType& ret, std::initializer_list<bpType> params = {},
                        uint8_t virtualMode = vmNone, bool isStatic = false) {
        auto* f = new FunctionDef(kSource);
        f->name = TypeLookup(name);
        f->virtualMode = virtualMode;
        f->isStatic = isStatic;
        f->returnType = ret;
        if (!isStatic)
            f->params.push_back(new bpParam(pnThis, ReceiverType(c)));
        int i = 0;
        for (const bpType& p : params)
            f->params.push_back(new bpParam(TypeLookup("p" + std::to_string(i++)), p, kSource));
        c->methods.push_back(f);
        return f;
    }
    VariableDef* Var(ClassDef* c, const char* name, const bpType* type, bool isStatic = false) {
        auto* v = new VariableDef(TypeLookup(name), type ? new bpType(*type) : nullptr, kSource);
        v->isStatic = isStatic;
        c->fields.push_back(v);
        return v;
    }
    VariableDef* Var(ClassDef* c, const char* name, const bpType& type, bool isStatic = false) {
        return Var(c, name, &type, isStatic);
    }
    FieldDef* Prop(ClassDef* c, const char* name, const bpType& type) {
        auto* p = new FieldDef(TypeLookup(name), type, kSource);
        c->properties.push_back(p);
        return p;
    }
    // An interface method as read from source: receiver, parameters, return type.
    IFunctionDef* IMethod(ClassDef* i, const char* name, const bpType& ret, std::initializer_list<bpType> params = {}) {
        auto* m = new IFunctionDef(TypeLookup(name), kSource);
        m->params.push_back(new bpParam(pnThis, bpType(i->name, false)));
        for (const bpType& p : params)
            m->params.push_back(new bpParam(TypeLookup("p"), p));
        m->returnType = ret;
        i->interfaceMethods.push_back(m);
        return m;
    }

    // The receiver of a generic class's method names the class with its own
    // parameters, so that instances substitute it.
    static bpType ReceiverType(ClassDef* c) {
        if (c->templateParams.empty())
            return SelfType(c);
        bpType t(c->name, false);
        for (short p : c->templateParams)
            t.templateArgs.push_back(bpType(p, false));
        return t;
    }

    void Declare(ClassDef* c) {
        c->PhaseOne(&stack);
        c->PhaseTwo(&stack);
    }

    // The collected message texts, "; "-separated.
    std::string Messages() const {
        std::string out;
        for (const TError& e : stack.messages) {
            if (!out.empty())
                out += "; ";
            out += e.message;
        }
        return out;
    }

private:
    void Own(ClassDef* c) {
        for (ClassDef* o : owned)
            if (o == c)
                return;
        owned.push_back(c);
    }
    std::vector<ClassDef*> owned;
};

// The names of a function's parameters, blank-separated.
inline std::string ParamNames(const FunctionDef* f) {
    std::string out;
    for (const bpParam* p : f->params) {
        if (!out.empty())
            out += ' ';
        out += TypeName(p->name);
    }
    return out;
}

}  // namespace zbtest
