/*
 * Implements the declaration nodes of a syntax tree: functions, variables, properties, interface
 * members and overload sets. PhaseOne resolves type names and builds each signature, a bpType
 * whose template arguments are the parameter types followed by the result. Properties turn their
 * accessors into ordinary functions there, so SemanticAnalysis on a property relies on PhaseOne
 * having run. CloneTemplate copies a node with template names replaced by types, and the copy of a
 * function without a native entry gets its signature from its own PhaseOne. Nodes delete the
 * children they hold, so moving a child to another node means clearing the old pointer. ToCode
 * prints source-like text, and Traverse visits a node before its children.
 */
#include "zorbel/zbDefs.h"

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

#include <algorithm>
#include <cstdint>

namespace {

// Resolves each parameter type in place, passing the parameter itself as the node. Used where the
// signature is not gathered from the parameters in the same loop.
void ResolveParams(std::vector<bpParam*>& params, VariablesStack* stack) {
    for (bpParam* p : params)
        p->type.ResolveNames(stack, p);
}

// Appends t.GetName(true): a plain class or basic type without building a
// string of its own (every generated function's name is made of these).
void AppendName(std::string& out, const bpType& t) {
    // Only types without template arguments take the short path. Anything else, including an
    // object type whose name is pnNull, falls through to GetName at the end, so a case added here
    // must append exactly what GetName(true) returns.
    if (t.templateArgs.empty()) {
        switch (t.kind) {
        case bpObject:
            if (t.name != pnNull) {
                out += TypeName(t.name);
                return;
            }
            break;
        case bpStruct:
        case bpEnum: out += TypeName(t.name); return;
        case bpInt: out += "int"; return;
        case bpBool: out += "bool"; return;
        case bpString: out += "string"; return;
        case bpNil: out += "void"; return;
        default: break;
        }
    }
    out += t.GetName(true);
}

// Gives a bracketed list with bare commas, so int and string become "(int,string)", and an empty
// list becomes "()".
void AppendJoined(std::string& out, const std::vector<bpType>& types) {
    out += '(';
    for (size_t i = 0; i < types.size(); ++i) {
        if (i)
            out += ',';
        AppendName(out, types[i]);
    }
    out += ')';
}

std::string JoinNames(const std::vector<bpType>& types) {
    std::string out;
    AppendJoined(out, types);
    return out;
}

// Appends clones to the target list and leaves the source untouched. The cast holds because
// bpParam::CloneTemplate returns a new bpParam.
void CloneParams(const std::vector<bpParam*>& from, std::vector<bpParam*>& to, const TemplateNames& n,
                 const TemplateTypes& t) {
    to.reserve(from.size());
    for (bpParam* p : from)
        to.push_back(static_cast<bpParam*>(p->CloneTemplate(n, t)));
}

// The return text of a function type: its last template argument.
std::string ReturnText(const bpType& t) {
    // For arguments int, bool, string the result is "string". With no arguments, as before a
    // signature is built, the text is "void".
    return t.templateArgs.empty() ? "void" : t.templateArgs.back().GetName(false);
}

std::string ParamTexts(const std::vector<bpParam*>& params) {
    std::string out;
    for (size_t i = 0; i < params.size(); ++i)
        out += (i ? ", " : "") + params[i]->ToCode(0);
    return out;
}

}  // namespace

INode* bpParam::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new bpParam(name, type.CloneTemplate(n, t), range);
}

// ---------------------------------------------------------------------------
// FunctionDef

FunctionDef::FunctionDef(ClassDef* ownerClass, int fkind) : INode(nkFunctionDef) {
    owner = ownerClass;
    functionKind = fkind;
    virtualMode = vmNone;
}

// This constructor and the next fill functionType at once, so the signature can be read before
// PhaseOne. The first type argument below goes into the signature only; no bpParam is created for
// it.
FunctionDef::FunctionDef(short n, const bpType& ret) : INode(nkFunctionDef) {
    name = n;
    returnType = ret;
    functionType = bpType(bpMemFuncPtr, ret);
}

FunctionDef::FunctionDef(short n, const bpType& ret, const bpType& p1) : INode(nkFunctionDef) {
    name = n;
    returnType = ret;
    functionType = bpType(bpMemFuncPtr, p1, ret);
}

// The state machine is deleted only when ownsStateMachine is set; otherwise the pointer is just
// dropped. Both body and savedBody are deleted here, so the two must never point at the same
// block.
FunctionDef::~FunctionDef() {
    if (ownsStateMachine)
        DeleteStateMachine(stateMachine);
    delete thisLocal;
    delete body;
    delete savedBody;
    for (bpParam* p : params)
        delete p;
    for (Initialiser& i : initialisers)
        for (INode* a : i.args)
            delete a;
}

void FunctionDef::InsertThis(const bpType& t) {
    if (HasReceiverNamedThis())
        return;
    // The receiver goes first because signatures are gathered from params in order. The test above
    // keeps a second call, or a clone that already carries the receiver, from getting two.
    params.insert(params.begin(), new bpParam(pnThis, t));
}

void FunctionDef::PhaseOne(VariablesStack* stack) {
    // A type of kind bpNil without arguments counts as not built yet. Constructors, destructors
    // and static initialisers build theirs only in that state, so a later run leaves a finished
    // signature alone.
    const bool emptyType = functionType.kind == bpNil && functionType.templateArgs.empty();
    // A function with open template parameters gets a signature from its types as written, without
    // resolving them, since its parameter names have no concrete type yet. This comes before the
    // other cases, so it also covers templated constructors and native functions.
    if (!templateParams.empty()) {
        functionType = bpType(isStatic ? bpFuncPtr : bpMemFuncPtr);
        for (bpParam* p : params)
            functionType.templateArgs.push_back(p->type);
        functionType.templateArgs.push_back(returnType);
        return;
    }
    if (owner && emptyType) {
        switch (functionKind) {
        case fkStaticInit:
        case fkStaticCleanUp:
            // The signature is just a void result, with no receiver, because static initialisers
            // and clean-up functions run without an instance.
            functionType = bpType(bpFuncPtr, type_nil);
            functionType.ResolveNames(stack, this);
            ResolveParams(params, stack);
            returnType.ResolveNames(stack, this);
            return;
        case fkDestructor:
            InsertThis(SelfType(owner));
            functionType = bpType(bpMemFuncPtr, SelfType(owner), type_nil);
            functionType.ResolveNames(stack, this);
            ResolveParams(params, stack);
            returnType.ResolveNames(stack, this);
            return;
        case fkConstructor:
            // A struct constructor works on the value in place.
            InsertThis(SelfType(owner, owner->isStruct));
            functionType = bpType(bpMemFuncPtr);
            // The arguments end up as receiver, declared parameters, result. For a class Foo with
            // a constructor taking an int that is Foo, int, Foo; for a struct the last one is
            // void, as the value is filled in place.
            for (bpParam* p : params) {
                p->type.ResolveNames(stack, p);
                functionType.templateArgs.push_back(p->type);
            }
            returnType = owner->isStruct ? type_nil : SelfType(owner);
            functionType.templateArgs.push_back(returnType);
            functionType.ResolveNames(stack, this);
            return;
        default: break;
        }
    }
    if (nativeEntry) {
        // A native function keeps the argument list it was given, and only the kind is set here.
        // The list is not rebuilt from params, which is why CloneTemplate has to copy it.
        functionType.kind = functionKind == fkNativeMethod ? bpMemFuncPtr : bpFuncPtr;
        ResolveParams(params, stack);
        functionType.ResolveNames(stack, this);
        // Callers read the result through returnType as well (an indexer's
        // element type): left by name it would not match the resolved signature.
        returnType.ResolveNames(stack, this);
        return;
    }
    // Reached by these special kinds when their signature already exists or they have no owner.
    // The range test relies on the enum keeping the special kinds next to each other, from
    // fkConstructor to fkStaticCleanUp.
    if (functionKind >= fkConstructor && functionKind <= fkStaticCleanUp)
        return;
    // Ordinary functions rebuild the signature from scratch on every run, so repeating the pass
    // does not pile up arguments. No receiver is inserted here: whoever creates the function must
    // have put it in params.
    functionType = bpType(isStatic ? bpFuncPtr : bpMemFuncPtr);
    for (bpParam* p : params) {
        p->type.ResolveNames(stack, p);
        functionType.templateArgs.push_back(p->type);
    }
    returnType.ResolveNames(stack, this);
    functionType.templateArgs.push_back(returnType);
}

bool FunctionDef::SetReturnType(const bpType& t, VariablesStack* stack, INode* node) {
    // With bpFlowIn the return type is inferred: the first type reported is taken as it is, and
    // later ones are checked against it.
    if (returnType.kind == bpFlowIn) {
        returnType = t;
        return false;
    }
    const bpType* expected = &returnType;
    // Inside a coroutine that has not been rewritten, a return is checked against the inner type:
    // pnCoroutine with the single argument int expects int, and pnCoroutineVoid expects void. Once
    // savedBody is set the declared type itself is expected.
    if (!savedBody && returnType.kind == bpObject) {
        if (returnType.name == pnCoroutineVoid)
            expected = &type_nil;
        else if ((returnType.name == pnCoroutine || returnType.name == pnEnumerable) &&
                 returnType.templateArgs.size() == 1)
            expected = &returnType.templateArgs[0];
    }
    return stack->CheckType(expected, &t, node, false);
}

// The list includes the result as its last entry, so a method taking an int and returning bool
// gives the receiver's name, then int, then bool.
std::string FunctionDef::GetFuncArgs() const { return JoinNames(functionType.templateArgs); }
void FunctionDef::AppendFuncArgs(std::string& out) const { AppendJoined(out, functionType.templateArgs); }

// The clone keeps the same owner pointer and native entry, while parameters, initialiser arguments
// and body are copied, so each tree can delete its own. With template parameters T and U, binding
// only T leaves a clone that is still a template of U.
INode* FunctionDef::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* f = new FunctionDef(range);
    f->name = name;
    CloneParams(params, f->params, n, t);
    for (const Initialiser& i : initialisers) {
        Initialiser c{i.name, {}};
        for (INode* a : i.args)
            c.args.push_back(CloneNode(a, n, t));
        f->initialisers.push_back(std::move(c));
    }
    // Binding some parameters leaves a template of the others.
    for (short p : templateParams)
        if (std::find(n.begin(), n.end(), p) == n.end())
            f->templateParams.push_back(p);
    f->functionKind = functionKind;
    f->virtualMode = virtualMode;
    f->isStatic = isStatic;
    f->owner = owner;
    f->body = static_cast<BlockNode*>(CloneNode(body, n, t));
    f->returnType = returnType.CloneTemplate(n, t);
    // The declaration pass builds the type again from the parameters; a native
    // function's type is its only signature, so it goes with its entry.
    if (nativeEntry) {
        f->nativeEntry = nativeEntry;
        f->functionType = functionType.CloneTemplate(n, t);
    }
    return f;
}

std::string FunctionDef::ToCode(int indent) {
    // A negative indent is treated as zero, since casting it to size_t would ask for an enormous
    // string.
    const std::string pad(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
    std::string out = pad;
    if (virtualMode == vmVirtual)
        out += "virtual ";
    if (virtualMode == vmOverride)
        out += "override ";
    if (virtualMode == vmAbstract)
        out += "abstract ";
    if (isStatic)
        out += "static ";
    // The result text comes from functionType rather than returnType, so a function whose
    // signature is not built yet prints as void.
    out += ReturnText(functionType) + " " + TypeName(name) + "(" + ParamTexts(params);
    if (body)
        return out + ")\n" + pad + "{\n" + body->ToCode(indent + 2) + pad + "}\n";
    if (nativeEntry)
        return out +
               zbFormat(") = 0x%llx;\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(nativeEntry)));
    return out + ") {}\n";
}

// The visitor sees the function first, then its parameters, initialiser arguments and a single
// body. Initialiser arguments may be null and are skipped.
void FunctionDef::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (bpParam* p : params)
        p->Traverse(this, visit);
    for (Initialiser& i : initialisers)
        for (INode* a : i.args)
            if (a)
                a->Traverse(this, visit);
    // A rewritten coroutine is walked as written.
    if (savedBody)
        savedBody->Traverse(this, visit);
    else if (body)
        body->Traverse(this, visit);
}

// ---------------------------------------------------------------------------
// VariableDef

VariableDef::~VariableDef() {
    delete type;
    delete initialiser;
}

INode* VariableDef::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    // A null type stands for a variable declared with "var" and stays null in the clone, so its
    // type is still open there. The bpType is copied because each variable deletes its own.
    auto* v = new VariableDef(name, type ? new bpType(type->CloneTemplate(n, t)) : nullptr, range);
    v->initialiser = CloneNode(initialiser, n, t);
    v->isStatic = isStatic;
    v->isCtorParam = isCtorParam;
    v->generated = generated;
    v->isOutlet = isOutlet;
    v->referenceMode = referenceMode;
    return v;
}

// A variable without a declared type is not given one here; only its initialiser is analysed. The
// result is true in every case.
bool VariableDef::SemanticAnalysis(VariablesStack* stack) {
    if (type)
        type->ResolveNames(stack, this);
    if (initialiser)
        initialiser->SemanticAnalysis(stack);
    return true;
}

std::string VariableDef::ToCode(int indent) {
    std::string out = (type ? type->GetName(false) : std::string("var")) + " " + TypeName(name);
    if (initialiser)
        out += " = " + initialiser->ToCode(indent);
    return out + ";\n";
}

void VariableDef::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    if (initialiser)
        initialiser->Traverse(this, visit);
}

// ---------------------------------------------------------------------------
// FieldDef

FieldDef::~FieldDef() {
    delete getter;
    delete setter;
    delete defaultValue;
}

void FieldDef::PhaseOne(VariablesStack* stack) {
    // A property with a native getter has no accessor functions to prepare, so only its type is
    // resolved.
    if (nativeGetter) {
        type.ResolveNames(stack, this);
        return;
    }
    // The class being processed, at the top of the class stack, takes precedence over owner. With
    // neither, an auto property gets no backing variable.
    ClassDef* cls = !stack->classStack.empty() ? stack->classStack.back() : owner;
    if (isAuto && cls) {
        std::string nameText = TypeName(name);
        // The generated number, printed in hex, keeps names apart: a property Count with number 31
        // gets "_backing_Count_1f".
        short backing = TypeLookup(zbFormat("_backing_%s_%x", nameText.c_str(), NextGeneratedNameNumber()));
        auto* var = new VariableDef(backing, new bpType(type));
        var->type->ResolveNames(stack, this);
        var->isStatic = isStatic;
        var->generated = true;
        if (defaultValue) {
            // The default value moves to the backing variable and is cleared here. Both
            // destructors delete what they hold, so leaving the pointer would free it twice; it
            // would also trigger the default value printing in ToCode.
            var->initialiser = defaultValue;
            var->range = range;
            defaultValue = nullptr;
        }
        cls->fields.push_back(var);
        // The backing variable is reached through "this" or through the class.
        auto holder = [&]() -> INode* {
            return new IndexNode(new VarNode(isStatic ? cls->name : static_cast<short>(pnThis)),
                                 new StringVarNode(backing));
        };
        delete getter;
        getter = new FunctionDef(name, type);
        getter->isStatic = isStatic;
        // The receiver is added by hand because FunctionDef::PhaseOne inserts one only for
        // constructors and destructors. An instance property of type int thus gets a getter
        // signature of receiver, int and a setter signature of receiver, int, void.
        if (!isStatic)
            getter->params.push_back(new bpParam(pnThis, SelfType(cls)));
        getter->body = new BlockNode();
        getter->body->statements.push_back(new ReturnNode(holder()));
        // "get; set { ... }": the written set block has no backing field to
        // reach, so it is reported rather than dropped.
        if (setter)
            stack->LogError(this, zbFormat("auto property %s can't have a set block", nameText.c_str()));
        delete setter;
        setter = nullptr;
        // A read-only auto property ends up with no setter at all, and the code below and in the
        // other methods tests for that null.
        if (!isReadOnly) {
            setter = new FunctionDef(name, type_nil);
            setter->isStatic = isStatic;
            if (!isStatic)
                setter->params.push_back(new bpParam(pnThis, SelfType(cls)));
            setter->params.push_back(new bpParam(pnNewValue, type));
            setter->body = new BlockNode();
            setter->body->statements.push_back(new AssignNode(holder(), new VarNode(pnNewValue)));
        }
    }
    std::string nameText = TypeName(name);
    if (getter) {
        // Accessors, generated or written, are renamed from the property: Count gives Count_get
        // and Count_set. Name and owner are set before PhaseOne, which reads owner.
        getter->name = TypeLookup(nameText + "_get");
        getter->owner = owner;
        getter->PhaseOne(stack);
    }
    if (setter) {
        setter->name = TypeLookup(nameText + "_set");
        setter->owner = owner;
        setter->PhaseOne(stack);
    }
    type.ResolveNames(stack, this);
}

bool FieldDef::SemanticAnalysis(VariablesStack* stack) {
    if (nativeGetter)
        return true;
    // Without a native or an ordinary getter there is nothing to analyse, so a property with only
    // a setter returns false.
    if (!getter)
        return false;
    isInstance = !isStatic;
    getter->SemanticAnalysis(stack);
    if (setter)
        setter->SemanticAnalysis(stack);
    // PhaseOne has already moved an auto property's default value to its backing variable. On
    // other properties it is an error, yet the expression is still analysed so that its own errors
    // are reported too.
    if (defaultValue && !isAuto) {
        stack->LogError(defaultValue, "non auto-property cannot have a default value");
        defaultValue->SemanticAnalysis(stack);
    }
    return true;
}

// Accessor functions and the default value are cloned, while the native pointers and bound
// argument are copied as they are. isInstance is left out, as SemanticAnalysis derives it from
// isStatic.
INode* FieldDef::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* f = new FieldDef(name, type.CloneTemplate(n, t), range);
    f->getter = static_cast<FunctionDef*>(CloneNode(getter, n, t));
    f->setter = static_cast<FunctionDef*>(CloneNode(setter, n, t));
    f->defaultValue = CloneNode(defaultValue, n, t);
    f->nativeGetter = nativeGetter;
    f->nativeSetter = nativeSetter;
    f->boundArg = boundArg;
    f->hasBoundArg = hasBoundArg;
    f->isVirtual = isVirtual;
    f->isOverride = isOverride;
    f->isStatic = isStatic;
    f->isAuto = isAuto;
    f->isReadOnly = isReadOnly;
    return f;
}

std::string FieldDef::ToCode(int indent) {
    std::string out(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
    if (isVirtual)
        out += "virtual ";
    if (isOverride)
        out += "override ";
    if (isStatic)
        out += "static ";
    out += type.GetName(false) + " " + TypeName(name) + " { ";
    if (nativeGetter)
        out += "get native; ";
    else if (getter)
        out += "get { " + (getter->body ? getter->body->ToCode(0) : std::string()) + " } ";
    if (nativeSetter)
        out += "set native; ";
    else if (setter)
        out += "set { " + (setter->body ? setter->body->ToCode(0) : std::string()) + " } ";
    if (defaultValue)
        return out + " } = " + defaultValue->ToCode(0) + ";\n";
    return out + " };\n";
}

void FieldDef::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    if (getter)
        getter->Traverse(this, visit);
    if (setter)
        setter->Traverse(this, visit);
    if (defaultValue)
        defaultValue->Traverse(this, visit);
}

// ---------------------------------------------------------------------------
// Interface members

IFunctionDef::~IFunctionDef() {
    for (bpParam* p : params)
        delete p;
}

void IFunctionDef::PhaseOne(VariablesStack* stack) {
    ownType.kind = bpMemFuncPtr;
    if (ownType.templateArgs.empty()) {
        for (bpParam* p : params) {
            p->type.ResolveNames(stack, this);
            // A parameter of type void adds nothing to the signature, so a member whose only
            // parameter is void takes no arguments. No receiver is inserted for interface members.
            if (p->type.kind != bpNil)
                ownType.templateArgs.push_back(p->type);
        }
    }
    returnType.ResolveNames(stack, this);
    ownType.templateArgs.push_back(returnType);
}

std::string IFunctionDef::GetFuncArgs() const { return JoinNames(ownType.templateArgs); }

INode* IFunctionDef::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* f = new IFunctionDef(name, range);
    CloneParams(params, f->params, n, t);
    f->ownType = ownType.CloneTemplate(n, t);
    f->returnType = returnType.CloneTemplate(n, t);
    return f;
}

std::string IFunctionDef::ToCode(int indent) {
    return std::string(static_cast<size_t>(indent > 0 ? indent : 0), ' ') + ReturnText(ownType) + " " + TypeName(name) +
           "(" + ParamTexts(params) + ");\n";
}

std::string IFieldDef::ToCode(int indent) {
    return std::string(static_cast<size_t>(indent > 0 ? indent : 0), ' ') + type.GetName(false) + " " + TypeName(name) +
           (isReadOnly ? " { get; }\n" : " { get; set; }\n");
}

void IFunctionDef::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (bpParam* p : params)
        p->Traverse(this, visit);
}

INode* IFieldDef::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new IFieldDef(name, type.CloneTemplate(n, t), isReadOnly, range);
}

// ---------------------------------------------------------------------------
// Overload sets

OverloadNode::~OverloadNode() {
    // A set may merely refer to functions that belong elsewhere, so they are deleted only when
    // ownsFunctions is set.
    if (ownsFunctions)
        for (FunctionDef* f : overloads)
            delete f;
}

void OverloadNode::Add(FunctionDef* f) {
    // Duplicates are found by pointer, so two different functions with equal signatures both stay.
    // New entries go to the front, which makes the latest addition the first one FindIntf tries.
    for (FunctionDef* e : overloads)
        if (e == f)
            return;
    overloads.insert(overloads.begin(), f);
}

FunctionDef* OverloadNode::FindIntf(const bpType* t) const {
    if (!t)
        return nullptr;
    // Returns the first match in list order, or null when none fits. Comparison leaves out the
    // receiver, since the same method in different classes has a different first argument.
    for (FunctionDef* f : overloads)
        if (t->SameIgnoringReceiver(f->functionType))
            return f;
    return nullptr;
}

INode* OverloadNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    // The copy owns its functions because they are all new clones. They are appended directly, as
    // Add would put each at the front and reverse the search order.
    auto* o = new OverloadNode(true);
    for (FunctionDef* f : overloads)
        o->overloads.push_back(static_cast<FunctionDef*>(f->CloneTemplate(n, t)));
    return o;
}

void OverloadNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (FunctionDef* f : overloads)
        f->Traverse(this, visit);
}

template <class T>
static std::string JoinTypesOf(const std::vector<T*>& items) {
    std::string out;
    for (T* n : items) {
        bpType* t = n ? n->GetType() : nullptr;
        if (!t)
            continue;
        // The separator depends on the text so far, not on the index, because null items and items
        // without a type are skipped: int, null, string gives "int, string" with no stray comma.
        if (!out.empty())
            out += ", ";
        out += t->GetName(false);
    }
    return out;
}

std::string TypesOf(const std::vector<INode*>& nodes) { return JoinTypesOf(nodes); }
std::string TypesOf(const std::vector<FunctionDef*>& functions) { return JoinTypesOf(functions); }
