// Extensions: methods bound into an existing class's member index.

#include "zorbel/zbClass.h"

ExtensionDef::~ExtensionDef() {
    for (FunctionDef* f : methods)
        delete f;
}

void ExtensionDef::PhaseOne(VariablesStack* stack) {
    ClassDef* t = nullptr;
    if (target == "Array") {
        t = &arrayClass();
    } else {
        const short n = TypeLookup(target);
        BlockParamType builtin = bpNil;
        bpType type = bpTypeNames().get(n, &builtin) ? bpType(builtin) : bpType(n, false);
        // An unresolvable target reports itself and binds nothing.
        if (!type.ResolveNames(stack, nullptr))
            return;
        t = type.classDef;
    }
    if (!t)
        return;
    const bool plain = templateParams.empty();
    for (FunctionDef* f : methods) {
        if (f->virtualMode != vmNone) {
            stack->LogError(f, "extension can't be virtual or override");
            continue;
        }
        f->owner = t;
        if (plain)
            f->PhaseOne(stack);
        if (t->EnterMethod(t->members, f, stack, plain))
            t->extensionMethods.push_back(f);
    }
}

bool ExtensionDef::SemanticAnalysis(VariablesStack* stack) {
    if (!templateParams.empty())
        return true;
    // Methods that were never bound have no owner and are left alone.
    for (FunctionDef* f : methods)
        if (f->owner)
            f->SemanticAnalysis(stack);
    return true;
}
