// Boxing of values into objects, and the type tests is and as.

#include <cstring>
#include <utility>

#include "base/wxlog.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"
#include "zorbel/zbStruct.h"

namespace {

// Releases what a box holds (not the box): counted values drop the reference
// the box took over, others go through their type's clean-up. The system is
// cleared first, so a box is never released twice.
void ReleaseBoxValue(void* object) {
    auto* box = static_cast<BoxClass*>(object);
    BoxSystem* s = std::exchange(box->system, nullptr);
    if (!s || !s->release)
        return;
    // A counted value sits in the box as a pointer, so its release gets that pointer. The release
    // of any other type gets the address of the value inside the box.
    if (s->counted) {
        void* p = nullptr;
        std::memcpy(&p, box->Value(), sizeof(p));
        s->release(p);
    } else {
        s->release(box->Value());
    }
}

// The table every box carries: the locator word (none), then slot 0, the
// destructor the counting operations run when the last reference goes.
void* gBoxTable[2] = {nullptr, reinterpret_cast<void*>(&ReleaseBoxValue)};

}  // namespace

// Skips the locator word, so index 0 reaches the release function. The same address serves as the
// mark by which UnboxCastCheck tells a box from other objects.
void* BoxClassVfptr = &gBoxTable[1];

bool IsBoxable(BlockParamType k) {
    switch (k) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpFloat:
    case bpDouble:
    case bpLong:
    case bpEnum:
    case bpString:
    case bpStruct:
    case bpFuncPtr:
    case bpMemFuncPtr:
    case bpFunc:
    case bpRange:
    case bpByte: return true;
    default: return false;
    }
}

// Keeps one system per type, found by the type's value rather than its address. UnboxCastCheck
// compares system pointers, so a second system for the same type would make valid unboxing fail.
BoxSystem* GetBoxSystem(bpType* type) {
    if (!type)
        return nullptr;
    BoxSystem* s = nullptr;
    if (BoxSystemHashMap().get(*type, &s) && s)
        return s;
    s = new BoxSystem();  // kept for the whole run: boxes point at it
    switch (type->kind) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpFloat:
    // A boxed bool or char takes four bytes, like an int; only bpByte takes one. MakeBox copies
    // this many bytes, so the value handed to it must be at least that wide.
    case bpEnum: s->size = 4; break;
    case bpByte: s->size = 1; break;
    case bpDouble:
    case bpLong: s->size = 8; break;
    case bpString:
        s->release = zb_string::CleanUp;
        s->assign = &zb_string::Assign;
        s->clone = &zb_string::Share;
        s->size = static_cast<int32_t>(sizeof(zb_string));
        break;
    case bpStruct:
    case bpRange: {
        ClassDef* c = type->classDef;
        if (c) {
            // These hooks may still be null when a type is boxed before its class has them;
            // RefreshBoxSystems fills the gaps for bpStruct later.
            s->release = c->structCleanup;
            s->assign = c->structAssign;
            s->clone = c->structClone;
            s->size = c->structSize > 0 ? c->structSize : c->GetSize(false);
        } else {
            s->size = type->kind == bpRange ? 16 : 8;
        }
        break;
    }
    case bpFunc:
        // No clone is set, so MakeBox copies the pointer as it is and adds no reference. The
        // counted flag makes ReleaseBoxValue hand the pointer itself to ScopeFuncDeref.
        s->release = ScopeFuncDeref;
        s->counted = 1;
        s->size = 8;
        break;
    default: s->size = 8; break;
    }
    BoxSystemHashMap().put(*type, s);
    return s;
}

// Fills in hooks that were null when the system was created. Boxes point at the shared system, so
// existing ones gain the hooks too. Hooks already set and the size stay unchanged.
void RefreshBoxSystems(const ClassDef* c) {
    if (!c)
        return;
    for (auto& entry : BoxSystemHashMap()) {
        BoxSystem* s = entry.second;
        if (!s || entry.first.kind != bpStruct || entry.first.classDef != c)
            continue;
        if (!s->release)
            s->release = c->structCleanup;
        if (!s->assign)
            s->assign = c->structAssign;
        if (!s->clone)
            s->clone = c->structClone;
    }
}

// Returns a box with a count of one, which belongs to the caller, or null when the system or value
// is missing, the size is negative or the allocation fails.
BoxClass* MakeBox(BoxSystem* system, const void* value) {
    if (!system || !value || system->size < 0)
        return nullptr;
    // Header and value share one block: a boxed int asks for sizeof(BoxClass) + 4 bytes.
    auto* box = static_cast<BoxClass*>(zbAllocObject(sizeof(BoxClass) + static_cast<size_t>(system->size)));
    if (!box)
        return nullptr;
    box->vfptr = BoxClassVfptr;
    box->count = 1;
    box->system = system;
    if (system->clone)
        system->clone(box->Value(), value);
    else
        std::memcpy(box->Value(), value, static_cast<size_t>(system->size));
    return box;
}

// Ends the box whatever its count says. The value lies inside the block, so it has to be released
// before the memory goes.
void FreeBox(BoxClass* box) {
    if (!box)
        return;
    ReleaseBoxValue(box);
    zbFreeObject(box);
}

// The match is exact: a box made for int has a different system from one for long, so no number
// conversion happens on unboxing.
bool UnboxCastCheck(BoxClass* box, BoxSystem* system) {
    return box && BoxClassVfptr && box->vfptr == BoxClassVfptr && box->system == system;
}

// The value is copied out and the box keeps its own. On failure the destination is left untouched.
bool UnboxCast(void* destination, BoxClass* box, BoxSystem* system) {
    if (!destination || !UnboxCastCheck(box, system)) {
        wxLog::log(wxLOG_Error, L"nullcheck fail");
        return false;
    }
    if (system->assign)
        system->assign(destination, box->Value());
    else
        std::memcpy(destination, box->Value(), static_cast<size_t>(system->size));  // the kind's own size
    return true;
}

// ---------------------------------------------------------------------------
// is

namespace {

bool IsObjectKind(BlockParamType k) { return k == bpObject || k == bpArray; }

bool IsObjectNamedObject(const bpType* t) { return t && t->kind == bpObject && t->name == pnObject; }

void DeclareBinding(VarDefNode* n, VariablesStack* stack) {
    if (n->name)
        stack->ScopeVar(n, n->name);
}

}  // namespace

// Decides by kinds alone whether the test makes sense. An operand without a type counts as bpNil
// and ends in the error.
bool IsNode::SemanticAnalysis(VariablesStack* stack) {
    DeclareBinding(this, stack);
    if (!initializer || !declaredType)
        return false;
    initializer->SemanticAnalysis(stack);
    declaredType->ResolveNames(stack, this);
    bpType* et = initializer->GetType();
    const BlockParamType ek = et ? et->kind : bpNil;
    if (IsObjectKind(ek) && IsObjectKind(declaredType->kind))
        return true;
    if (IsBoxable(declaredType->kind)) {
        if (ek == bpClass)
            return true;
        // With an operand of type Object, a test for int sets unbox and takes the system for int,
        // which is what a box has to carry to pass. An operand of type string is refused.
        if (IsObjectNamedObject(et)) {
            unbox = true;
            boxSystem = GetBoxSystem(declaredType);
            return true;
        }
    } else if (ek == bpClass) {
        return true;
    }
    stack->LogError(this, "cannot check unrelated types");
    return false;
}

// Returns true when the answer is known before the program runs and puts it in outcome. On false,
// outcome is not written.
bool IsNode::IsConst(bool& outcome) {
    // An unboxing test depends on the box it meets at run time.
    if (unbox)
        return false;
    ClassDef* t = declaredType ? declaredType->classDef : nullptr;
    bpType* et = initializer ? initializer->GetType() : nullptr;
    ClassDef* e = et ? et->classDef : nullptr;
    if (t && ClassIsOrDerives(e, t)) {
        outcome = true;
        return true;
    }
    // With no class on one side, or two classes of which neither derives from the other, the test
    // cannot succeed. What passes this point is a test for a class below the operand's own.
    if (!e || !t || !ClassIsOrDerives(t, e)) {
        outcome = false;
        return true;
    }
    if (et->kind == bpClass) {
        outcome = e == t;
        return true;
    }
    return false;
}

// The unbox flag and box system are not copied: they depend on the types after substitution, so
// the clone needs its own SemanticAnalysis.
INode* IsNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new IsNode(CloneNode(initializer, n, t),
                      declaredType ? new bpType(declaredType->CloneTemplate(n, t)) : nullptr, name, range);
}

namespace {
std::string TestText(VarDefNode* n, const char* op) {
    std::string out = "(" + (n->initializer ? n->initializer->ToCode(0) : std::string()) + op +
                      (n->declaredType ? n->declaredType->GetName(false) : std::string());
    if (n->name)
        out += std::string(" ") + TypeName(n->name);
    return out + ")";
}
}  // namespace

std::string IsNode::ToCode(int) { return TestText(this, " is "); }

// ---------------------------------------------------------------------------
// as

bool AsNode::SemanticAnalysis(VariablesStack* stack) {
    DeclareBinding(this, stack);
    if (!initializer || !declaredType)
        return false;
    // The target type is resolved before the operand because it serves as the operand's hint.
    if (!declaredType->ResolveNames(stack, this))
        return false;
    stack->AddResolveHint(declaredType);
    bool ok = initializer->SemanticAnalysis(stack);
    // Popped before the result is looked at, so the hint stack stays balanced on failure.
    stack->PopResolveHint();
    if (!ok)
        return false;
    bpType* et = initializer->GetType();
    const BlockParamType ek = et ? et->kind : bpNil;
    const BlockParamType tk = declaredType->kind;
    if (IsObjectKind(ek) && IsObjectKind(tk))
        return true;
    if (ek == bpPtr && tk == bpFuncPtr)
        return true;
    // Boxing takes the system of the operand's type, unboxing below that of the declared type. An
    // int cast to Object gets the four-byte int system.
    if (IsBoxable(ek) && tk == bpObject && declaredType->name == pnObject) {
        box = true;
        boxSystem = GetBoxSystem(et);
        return true;
    }
    if (IsBoxable(tk) && IsObjectNamedObject(et)) {
        unbox = true;
        boxSystem = GetBoxSystem(declaredType);
        return true;
    }
    // Among the remaining types, a class converts only to itself or to a class it derives from.
    if (declaredType->classDef && et && ClassIsOrDerives(et->classDef, declaredType->classDef))
        return true;
    stack->LogError(this, "types cannot be coerced");
    return false;
}

INode* AsNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new AsNode(CloneNode(initializer, n, t),
                      declaredType ? new bpType(declaredType->CloneTemplate(n, t)) : nullptr, name, range);
}

std::string AsNode::ToCode(int) { return TestText(this, " as "); }
