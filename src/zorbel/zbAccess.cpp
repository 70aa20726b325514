// Member access, indexing, assignment and overload choice.

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

namespace {

// Strict fit with one leniency: an int literal is taken for a float parameter. The test is on the
// node kind, so an int variable gets no such treatment and has to pass Same.
bool ExactFits(const bpType& param, INode* arg) {
    if (!arg)
        return false;
    if (param.kind == bpFloat && arg->kind == nkIntNode)
        return true;
    return param.Same(arg);
}

// Lets an argument of another class through when the parameter's class can be assigned from it.
// Both sides must be reference kinds with a resolved class, so strings, structs and ranges do not
// pass this way.
bool ClassFits(const bpType& param, const bpType* arg) {
    auto refKind = [](BlockParamType k) { return k == bpObject || k == bpArray || k == bpFunc; };
    if (!arg || !refKind(param.kind) || !refKind(arg->kind) || !param.classDef || !arg->classDef)
        return false;
    return param.classDef->CanBeAssignedFrom(arg->classDef);
}

// Walks parameter and actual types in step; binds the named template parameter.
bool BindFromPairs(const bpType& param, const bpType& actual, short wanted, bpType* out) {
    // For parameter type Box<T>, actual type Box<int> and wanted T, the first pair does not match
    // by name, so the pair (T, int) is queued; the next round finds T and stores int. The first
    // match wins.
    std::vector<std::pair<const bpType*, const bpType*>> work{{&param, &actual}};
    // The limit of 256 pairs bounds the walk for very deep or wide types; a parameter not met by
    // then counts as unbound.
    for (size_t i = 0; i < work.size() && i < 256; ++i) {
        const bpType* p = work[i].first;
        const bpType* a = work[i].second;
        if (p->kind == bpObject && p->name == wanted) {
            *out = *a;
            return true;
        }
        // Surplus arguments on either side are ignored. The queue holds pointers to the types
        // themselves, so p and a stay valid when push_back moves the queue's storage.
        for (size_t k = 0; k < p->templateArgs.size() && k < a->templateArgs.size(); ++k)
            work.push_back({&p->templateArgs[k], &a->templateArgs[k]});
    }
    return false;
}

// The first overload (of those with template parameters, when asked) that
// takes as many parameters as there are arguments, the function type's last
// entry being the return type, and each of whose parameters fits its
// argument: fits(parameter, index, argument).
template <class Fits>
FunctionDef* FirstFitting(const std::vector<FunctionDef*>& overloads, const std::vector<INode*>& args,
                          bool templatesOnly, Fits fits) {
    // The order of the list is the priority: there is no ranking of better and worse fits, so
    // reordering overloads can change which one a call gets.
    for (FunctionDef* f : overloads) {
        if (templatesOnly && f->templateParams.empty())
            continue;
        const std::vector<bpType>& p = f->functionType.templateArgs;
        // Two parameters and a return type make three entries, so count is 2. The empty check
        // keeps the subtraction from wrapping round for a type without entries.
        const size_t count = p.empty() ? 0 : p.size() - 1;
        if (count != args.size())
            continue;
        bool fit = true;
        for (size_t i = 0; i < count && fit; ++i)
            fit = fits(p[i], i, args[i]);
        if (fit)
            return f;
    }
    return nullptr;
}

}  // namespace

// Turns an already analysed expression into one that can be changed in place. The flags must be
// set before the new analysis, since that is what picks the member and type for reference access.
// A local needs no flag and is just analysed again; other kinds fail without a message, so the
// caller has to report or pass on the failure.
bool MakeWritable(INode* object, VariablesStack* stack) {
    if (object->kind == nkIndexNode) {
        auto* i = static_cast<IndexNode*>(object);
        i->refMode = i->writeMode = true;
    } else if (object->kind == nkVarNode) {
        static_cast<VarNode*>(object)->refMode = true;
    } else if (object->kind != nkLocalNode) {
        return false;
    }
    return object->SemanticAnalysis(stack);
}

// ---------------------------------------------------------------------------
// Overload choice

FunctionDef* OverloadNode::Find(const bpType* t) const {
    if (!t)
        return nullptr;
    for (FunctionDef* f : overloads)
        if (f->functionType.Same(*t))
            return f;
    return nullptr;
}

FunctionDef* OverloadNode::Find(const std::vector<INode*>* args) const {
    if (!args)
        return nullptr;
    return FirstFitting(overloads, *args, false, [](const bpType& p, size_t, INode* a) { return ExactFits(p, a); });
}

// Matches a list that leaves out the receiver against signatures that include it. Unlike Find, it
// also accepts arguments whose class is assignable to the parameter's.
FunctionDef* OverloadNode::FindWithoutClass(const std::vector<INode*>* args) const {
    if (!args)
        return nullptr;
    for (FunctionDef* f : overloads) {
        const std::vector<bpType>& p = f->functionType.templateArgs;
        const size_t n = p.size();
        if (n == 0)
            continue;
        const bpType& ret = p[n - 1];
        size_t skip = 0, count = n - 1;
        // With the signature (Foo, int) returning Foo, n is 3 and the first entry equals the
        // return type, so skip is 1 and count is 1: a single int argument fits.
        const bool selfForm = ret.kind == bpObject && n >= 2 && p[0].Same(ret);
        const bool valueForm = (p[0].kind == bpString || p[0].kind == bpStruct || p[0].kind == bpRange) && f->owner &&
                               (p[0].name == f->owner->name || (p[0].kind == bpString && f->owner->name == pnString));
        // The test on n matters for the value form: with a lone entry, p[0] is the return type
        // itself, and n - 2 would wrap round to a huge count.
        if (selfForm || (valueForm && n >= 2)) {
            skip = 1;
            count = n - 2;
        }
        if (args->size() != count)
            continue;
        bool fits = true;
        for (size_t i = 0; i < count && fits; ++i) {
            INode* a = (*args)[i];
            fits = a && (ExactFits(p[i + skip], a) || ClassFits(p[i + skip], a->GetType()));
        }
        if (fits)
            return f;
    }
    return nullptr;
}

// Chooses in two passes: all overloads by type first, then those with template parameters by
// looser rules. A non-template overload that fits by type is therefore not displaced by a looser
// template match.
FunctionDef* OverloadNode::FindClassInsensitive(const std::vector<INode*>* args) const {
    if (!args)
        return nullptr;
    FunctionDef* found = FirstFitting(overloads, *args, false, [](const bpType& p, size_t i, INode* a) {
        bpType* at = a ? a->GetType() : nullptr;
        if (!at)
            return false;
        // In the first position an object parameter takes an argument of any object type, without
        // comparing classes. Later positions must have the same type or an assignable class.
        if (i == 0 && p.kind == bpObject)
            return at->kind == bpObject;
        return p.Same(*at) || ClassFits(p, at);
    });
    if (found)
        return found;
    // A template's function parameters fit by arity alone.
    return FirstFitting(overloads, *args, true, [](const bpType& p, size_t, INode* a) {
        // A literal with two parameters fits a function type of three entries, because the last
        // entry is the return type.
        if (p.kind == bpFunc && a && a->kind == nkFunctionNode)
            return static_cast<FunctionNode*>(a)->params.size() + 1 == p.templateArgs.size();
        // A closure value passed on: its arity picks the overload too.
        if (p.kind == bpFunc && a && a->GetType() && a->GetType()->kind == bpFunc)
            return a->GetType()->templateArgs.size() == p.templateArgs.size();
        // Anything that is not a function parameter with a function argument is accepted unchecked
        // here, as the template's types are not bound yet.
        return true;
    });
}

// Needs the argument list of the call being analysed on top of callArgLists; nested calls stack
// theirs, so back() is the innermost. Without a list there is nothing to choose by, and the
// analysis fails.
bool OverloadNode::SemanticAnalysis(VariablesStack* stack) {
    if (stack->callArgLists.empty()) {
        stack->LogError(this, "could not decide overloaded function");
        return false;
    }
    FunctionDef* f = Find(stack->callArgLists.back());
    if (!f) {
        stack->LogError(this, "no overloaded function matches arguments");
        return false;
    }
    // Names are resolved on the node's own type object rather than through the FunctionDef's
    // functionType.
    type = f->functionType;
    type.ResolveNames(stack, this);
    chosen = f;
    return true;
}

// ---------------------------------------------------------------------------
// IndexNode

short IndexNode::MemberName() const {
    // Gives the interned id of the name after the dot, whichever node kind holds it. Zero means
    // that the index is missing or is no plain name, as with a computed expression.
    if (!index)
        return 0;
    if (index->kind == nkStringNode)
        return TypeLookup(static_cast<StringNode*>(index)->text);
    if (index->kind == nkStringVarNode)
        return static_cast<StringVarNode*>(index)->name;
    if (index->kind == nkVarNode)
        return static_cast<VarNode*>(index)->name;
    return 0;
}

// Once a method has been bound into a closure, the closure stands for the whole access, so its
// type hides the one stored here.
bpType* IndexNode::GetType() { return closure ? closure->GetType() : &type; }

// An access through a class name has no object to pass along, hence null; otherwise the base is
// the receiver.
INode* IndexNode::GetAttachedNode() {
    bpType* t = base ? base->GetType() : nullptr;
    return t && t->kind == bpClass ? nullptr : base;
}

bool IndexNode::SemanticAnalysis(VariablesStack* stack) {
    if (!base || !index)
        return false;
    // The type expected from outside belongs to the whole access, not to its parts. Without the
    // null hint, a base that is itself a member access could be bound as a closure. The result is
    // kept in ok so that the hint is popped on failure too.
    stack->AddResolveHint(nullptr);
    bool ok = base->SemanticAnalysis(stack) && index->SemanticAnalysis(stack);
    stack->PopResolveHint();
    if (!ok)
        return false;
    bpType* objectType = base->GetType();
    return memberAccess ? AnalyseMember(stack, objectType) : AnalyseIndexing(stack, objectType);
}

bool IndexNode::AnalyseMember(VariablesStack* stack, bpType* objectType) {
    const short name = MemberName();
    // Enum values come before class members: for a variable node whose type has an enumDef, a
    // matching name ends the search with that value's node as member. An unmatched name goes on to
    // the class lookup below.
    if (base->kind == nkVarNode && objectType && objectType->enumDef) {
        EnumDef* e = objectType->enumDef;
        for (EnumValue& v : e->values)
            if (v.name == TypeName(name)) {
                type = *objectType;
                type.kind = bpEnum;
                member = v.node.get();
                return true;
            }
    }
    if (!objectType || !objectType->classDef) {
        stack->LogError(this, "can't index field");
        return false;
    }
    ClassDef* cls = objectType->classDef;
    INode* m = cls->GetMember(name, stack);
    // These two names are built in for arrays and win even if GetMember found something. The class
    // itself is stored as member, which tells them apart from a field or function.
    if (cls->isArray && (name == pnLen || name == pnIntPtr)) {
        type = name == pnLen ? type_int : bpType(bpPtr);
        member = cls;
        return true;
    }
    if (!m && cls->isArray) {
        // An array is the Enumerable of its element type (its table holds
        // GetEnumerator where that class has it): the class's members and
        // extensions apply to it.
        ClassDef* generic = nullptr;
        if (bpInternalClasses().get(pnEnumerable, &generic) && generic) {
            bpType enumerable(pnEnumerable, false);
            enumerable.templateArgs.push_back(cls->elementType);
            if (enumerable.ResolveNames(stack, this) && enumerable.classDef) {
                m = enumerable.classDef->GetMember(name, stack);
                // cls must follow the lookup, because a template found here is later instantiated
                // into the member table of cls; the instance then lands in the enumerable class
                // and not in the array's.
                if (m)
                    cls = enumerable.classDef;
            }
        }
    }
    if (!m) {
        stack->LogError(this, zbFormat("%s has no field %s", objectType->GetName(false).c_str(), TypeName(name)));
        return false;
    }
    const bool throughClass = objectType->kind == bpClass;
    if (m->kind == nkOverloadNode) {
        auto* set = static_cast<OverloadNode*>(m);
        FunctionDef* chosen = nullptr;
        // Outside a call there are no arguments to choose by, so the expected type has to decide.
        // Inside a call the argument list decides and the hint is not consulted.
        if (stack->callArgLists.empty()) {
            if (!stack->resolveHint) {
                member = m;
                stack->LogError(this, "could not decide overloaded function");
                return false;
            }
            bpType* hint = stack->resolveHint;
            if (hint->kind == bpFunc && base->kind == nkVarNode) {
                // An overload named through a variable where a closure is expected: bind the one that fits.
                bpType expected = *hint;
                // The expected closure type lacks the receiver, so it is put in front before
                // comparing. A hint taking int and returning nothing, on a variable of type Foo,
                // becomes a member function type with the entries Foo, int and the return type.
                expected.kind = bpMemFuncPtr;
                expected.templateArgs.insert(expected.templateArgs.begin(), *objectType);
                for (FunctionDef* f : set->overloads)
                    if (f->functionType.Same(expected)) {
                        member = f;
                        return BindClosure(stack, f->functionType, false);
                    }
            } else {
                chosen = set->Find(hint);
            }
        } else {
            chosen = set->FindClassInsensitive(stack->callArgLists.back());
        }
        if (!chosen) {
            member = m;
            stack->LogError(this, "no overloaded function matches arguments");
            return false;
        }
        if (refMode)
            stack->LogError(this, "can't ref function");
        // From here the chosen function takes the place of the set. One without template
        // parameters is finished just below; a template goes on to the instantiation further down,
        // which needs a single function.
        m = chosen;
        if (ReportDeferredErrors(chosen, stack, this))
            return false;
        if (chosen->templateParams.empty()) {
            type = chosen->functionType;
            type.ResolveNames(stack, this);
            member = chosen;
            return true;
        }
    }
    if (m->kind == nkVariableDef) {
        auto* v = static_cast<VariableDef*>(m);
        // These mismatches between static and instance access are logged without stopping, so the
        // node still gets a type and the analysis around it can go on.
        if (v->isStatic && !throughClass)
            stack->LogError(this, "var is static, cannot be accessed with object");
        if (!v->isStatic && throughClass)
            stack->LogError(this, "var cannot be accessed without an object");
    } else if (m->kind == nkFieldDef) {
        auto* f = static_cast<FieldDef*>(m);
        if (f->isStatic && !throughClass)
            stack->LogError(this, "field is static, cannot be accessed with object");
        if (!f->isStatic && throughClass)
            stack->LogError(this, "field cannot be accessed without an object");
    }
    if (m->kind == nkFunctionDef && ReportDeferredErrors(static_cast<FunctionDef*>(m), stack, this))
        return false;
    if (m->kind == nkFunctionDef && !static_cast<FunctionDef*>(m)->templateParams.empty()) {
        if (!InstantiateTemplate(stack, static_cast<FunctionDef*>(m), cls))
            return false;
        // InstantiateTemplate leaves the concrete function in member, and the type has to come
        // from that one, not from the template.
        m = member;
    }
    bpType* mt = m->GetType();
    if (!mt) {
        stack->LogError(this, "field has no type");
        return false;
    }
    // A method named without a call where a closure is expected is wrapped, binding the variable
    // as receiver. The base must be a plain variable, since BindClosure captures it by name.
    if (mt->kind == bpMemFuncPtr && stack->resolveHint && stack->resolveHint->kind == bpFunc &&
        base->kind == nkVarNode) {
        member = m;
        return BindClosure(stack, *mt, true);
    }
    type = *mt;
    if (refMode) {
        // A property is reached through its accessors, so it can stand as a reference only as the
        // target of a store, and not when it is read-only. A variable can be referenced in either
        // case.
        if (m->kind == nkFieldDef) {
            auto* f = static_cast<FieldDef*>(m);
            if (!writeMode)
                stack->LogError(this, "can't ref function/field");
            else if (f->isReadOnly)
                stack->LogError(this, "field is readonly");
            if (writeMode)
                type.isRef = true;
        } else if (m->kind == nkVariableDef) {
            type.isRef = true;
        } else {
            stack->LogError(this, "can't ref function/field");
        }
    }
    type.ResolveNames(stack, this);
    // For a function type the last entry is the return type, and bpNil there means that nothing is
    // returned.
    if (optionalChaining && !type.templateArgs.empty() && type.templateArgs.back().kind != bpNil)
        stack->LogError(this, "optional chaining does currently only work with void functions");
    member = m;
    return true;
}

// Builds a small function that captures the base variable and calls this same member with its own
// parameters. Both callers check that base is a VarNode, which the cast below relies on. Analysis
// can run more than once on a node, so an earlier closure is deleted first.
bool IndexNode::BindClosure(VariablesStack* stack, const bpType& signature, bool wrapper) {
    delete closure;
    closure = new FunctionNode(range);
    auto* capture = new bpCapture(static_cast<VarNode*>(base)->name, range);
    capture->captureMode = 2;  // weak: the closure does not keep the object alive
    closure->captures.push_back(capture);
    std::vector<INode*> args;
    const auto& p = signature.templateArgs;
    // Skips the receiver at 0 and the return type at the end. For the entries Foo, int, float and
    // a return type, this makes the parameters _arg1 of int and _arg2 of float, each passed on
    // under the same name.
    for (size_t i = 1; i + 1 < p.size(); ++i) {
        const short name = TypeLookup(zbFormat("_arg%d", static_cast<int>(i)));
        closure->params.push_back(new bpParam(name, p[i], range));
        args.push_back(new VarNode(name, range));
    }
    // The callee is a copy of this access, so the closure's tree does not share nodes with the
    // tree that holds the closure.
    auto* call = new FunctionCallNode(CloneTemplate({}, {}), std::move(args), range);
    const bool returnsValue = !p.empty() && p.back().kind != bpNil;
    closure->body = returnsValue ? static_cast<INode*>(new ReturnNode(call, range)) : call;
    closure->methodWrapper = wrapper;
    return closure->SemanticAnalysis(stack);
}

// Settles the template arguments, then finds or creates the instance in cls and leaves it in
// member. Arguments may be written in full, written in part and completed from the receiver, or
// left out and inferred from the call.
bool IndexNode::InstantiateTemplate(VariablesStack* stack, FunctionDef* f, ClassDef* cls) {
    std::vector<bpType> args = templateArgs;
    const size_t want = f->templateParams.size();
    if (!args.empty() && args.size() < want) {
        // Missing ones from the receiver's type matched against the first parameter.
        for (size_t k = args.size(); k < want && !f->params.empty(); ++k) {
            bpType bound;
            // Take parameters R and T, a first parameter of type Box<T>, and a call that writes
            // only string on a Box<int>. The loop starts at k = 1, binds T to int and completes
            // the list as string, int. If one stays unbound the count falls short and the error
            // below follows.
            if (BindFromPairs(f->params[0]->type, *base->GetType(), f->templateParams[k], &bound)) {
                templateArgs.push_back(bpType(TypeLookup(bound.GetName(false)), false));
                args.push_back(bound);
            }
        }
        if (args.size() != want) {
            stack->LogError(this, "wrong number of template arguments");
            return false;
        }
    }
    if (args.size() < want) {
        // Reached when no arguments were written. Each slot starts as its own parameter name,
        // which marks it as still open.
        for (size_t k = args.size(); k < want; ++k)
            args.push_back(bpType(f->templateParams[k], false));
        std::vector<INode*>* callArgs = stack->callArgLists.empty() ? nullptr : stack->callArgLists.back();
        for (size_t p = 0; p < f->params.size() && callArgs; ++p) {
            if (p >= callArgs->size() || !(*callArgs)[p] || !(*callArgs)[p]->GetType())
                continue;
            for (size_t k = 0; k < want; ++k) {
                bpType bound;
                // Only an open slot is bound, so the first call argument that determines a
                // parameter wins and later ones do not overwrite it.
                if (args[k].kind == bpObject && args[k].name == f->templateParams[k] &&
                    BindFromPairs(f->params[p]->type, *(*callArgs)[p]->GetType(), f->templateParams[k], &bound))
                    args[k] = bound;
            }
        }
        // Slots that no argument could determine fall back to the Object type, so no parameter
        // name is left open in the instance.
        for (size_t k = 0; k < want; ++k)
            if (args[k].kind == bpObject && args[k].name == f->templateParams[k])
                args[k] = bpType(pnObject, false);
        templateArgs = args;
    }
    // The instance name tells the instances apart by arguments and signature.
    std::string instance = std::string(TypeName(f->name)) + "<";
    for (size_t k = 0; k < args.size(); ++k)
        instance += (k ? "," : "") + args[k].GetName(false);
    instance += ">(";
    for (size_t p = 0; p < f->params.size(); ++p)
        instance += (p ? "," : "") + f->params[p]->type.CloneTemplate(f->templateParams, args).GetName(false);
    // The return type closes the list, so the name reads F<A>(B,R) with one parameter and F<A>(R)
    // with none.
    if (!f->params.empty())
        instance += ",";
    instance += f->returnType.CloneTemplate(f->templateParams, args).GetName(false) + ")";
    const short instanceName = TypeLookup(instance);
    if (INode* have = cls->FindMember(instanceName)) {
        member = have;
        // An instance made for a template class's member that did not compile
        // reports its errors to each further caller.
        return !(have->kind == nkFunctionDef && ReportDeferredErrors(static_cast<FunctionDef*>(have), stack, this));
    }
    auto* clone = static_cast<FunctionDef*>(f->CloneTemplate(f->templateParams, args));
    clone->name = instanceName;
    clone->owner = cls;
    // The instance has to be in the table before its body is analysed: a recursive call to the
    // same instance is then found by FindMember instead of being cloned again without end.
    cls->members.put(instanceName, clone);
    // The body is analysed with cls as the current class; the pop below must match this push
    // before returning.
    stack->classStack.push_back(cls);
    clone->PhaseOne(stack);
    // Marks where the instance's own messages begin, so that just the errors logged by its
    // analysis are kept with it. The first caller already has them in the message list and still
    // gets true; later callers meet them through ReportDeferredErrors.
    const size_t before = stack->messages.size();
    clone->SemanticAnalysis(stack);
    for (size_t k = before; k < stack->messages.size(); ++k)
        if (stack->messages[k].isError)
            clone->deferredErrors.push_back(stack->messages[k]);
    stack->classStack.pop_back();
    cls->methods.push_back(clone);
    member = clone;
    return true;
}

bool IndexNode::AnalyseIndexing(VariablesStack* stack, bpType* objectType) {
    bpType* indexType = index->GetType();
    ClassDef* cls = objectType ? objectType->classDef : nullptr;
    // Arrays are indexed without looking up an Index function. A range yields the array's own type
    // and an int yields the element type.
    if (cls && cls->isArray && indexType && (indexType->kind == bpRange || indexType->kind == bpInt)) {
        type = indexType->kind == bpRange ? *objectType : cls->elementType;
        type.ResolveNames(stack, this);
        if (refMode)
            type.isRef = true;
        member = cls;
        return true;
    }
    const std::string objectName = objectType ? objectType->GetName(false) : std::string("void");
    // A reference needs Refindex, which yields something that can be changed in place, while a
    // plain read uses Index.
    INode* getter = cls ? cls->GetMember(refMode ? short(pnRefindex) : short(pnIndex), stack) : nullptr;
    const bool throughClass = objectType && objectType->kind == bpClass;
    // Builds the signature this access calls for: receiver, index, and the function's own return
    // type, so the return type cannot cause a mismatch. The receiver is left out for access
    // through a class. It is called after a function was found in cls, so objectType is not null
    // by then.
    auto expected = [&](FunctionDef* f) {
        bpType e(f->functionType.kind == bpMemFuncPtr ? bpMemFuncPtr : bpFuncPtr);
        if (!throughClass)
            e.templateArgs.push_back(*objectType);
        e.templateArgs.push_back(indexType ? *indexType : bpType());
        e.templateArgs.push_back(f->returnType);
        return e;
    };
    auto narrow = [&](INode* m) -> FunctionDef* {
        if (!m)
            return nullptr;
        if (m->kind == nkFunctionDef)
            return static_cast<FunctionDef*>(m);
        if (m->kind != nkOverloadNode)
            return nullptr;
        std::vector<INode*> args;
        if (!throughClass)
            args.push_back(base);
        args.push_back(index);
        // The strict Find is used, with the receiver counted as the first argument unless the
        // access is through a class.
        return static_cast<OverloadNode*>(m)->Find(&args);
    };
    if (getter) {
        FunctionDef* f = narrow(getter);
        if (!f) {
            stack->LogError(this,
                            zbFormat("type %s has no %s function", objectName.c_str(), refMode ? "Refindex" : "Index"));
            return false;
        }
        bpType e = expected(f);
        stack->CheckType(&f->functionType, &e, this, false);
        type = f->returnType;
        type.ResolveNames(stack, this);
        member = f;
        return true;
    }
    if (!refMode) {
        stack->LogError(this, zbFormat("type %s has no %s function", objectName.c_str(), "Index"));
        return false;
    }
    // Without Refindex a mere reference fails, but a store can go on with the pair below.
    // MakeWritable sets both flags, so the base of a[i].x = v arrives here when x sits in a struct
    // and the class of a offers no Refindex.
    if (!writeMode) {
        stack->LogError(this, "can't ref function/field");
        return false;
    }
    // The store path: read through "Index", write through "Newindex"; both must exist.
    FunctionDef* get = narrow(cls ? cls->GetMember(pnIndex, stack) : nullptr);
    if (!get) {
        stack->LogError(this, zbFormat("type %s has no %s function", objectName.c_str(), "Index"));
        return false;
    }
    INode* setNode = cls->GetMember(pnNewindex, stack);
    FunctionDef* set = setNode && setNode->kind == nkFunctionDef ? static_cast<FunctionDef*>(setNode) : nullptr;
    if (setNode && setNode->kind == nkOverloadNode)
        for (FunctionDef* o : static_cast<OverloadNode*>(setNode)->overloads)
            set = o;
    if (!set) {
        stack->LogError(this, zbFormat("type %s has no %s function", objectName.c_str(), "Newindex"));
        return false;
    }
    bpType e = expected(get);
    if (!stack->CheckType(&get->functionType, &e, this, false))
        return false;
    // If Newindex takes its receiver by reference, the base must be writable too, or the store
    // would not reach the original. The new analysis can change the base's type, so the first
    // expected entry is read again.
    if (!set->functionType.templateArgs.empty() && set->functionType.templateArgs[0].isRef && !objectType->isRef) {
        if (!MakeWritable(base, stack))
            return false;
        if (!throughClass)
            e.templateArgs[0] = *base->GetType();
    }
    // Turns the getter's signature into the setter's. From Foo, int, float this gives Foo, int,
    // float and an empty return type: the value read through Index is the value stored through
    // Newindex.
    e.templateArgs.back() = get->returnType;
    e.templateArgs.push_back(bpType());
    if (!stack->CheckType(&set->functionType, &e, this, false))
        return false;
    type = get->returnType;
    type.isRef = true;
    type.ResolveNames(stack, this);
    // Both halves are kept: indexGetter reads the element and member writes it back.
    indexGetter = get;
    member = set;
    return true;
}

// Decides whether the access can be assigned to. With quiet set, the Newindex branch neither
// rewrites the base nor replaces member; without it, both may change, so code that reads member
// afterwards can see a different function.
bool IndexNode::CheckLValue(VariablesStack* stack, bool quiet) {
    if (closure)
        return closure->CheckLValue(stack, quiet);
    bpType* objectType = base ? base->GetType() : nullptr;
    if (objectType && objectType->classDef && objectType->classDef->isArray)
        return true;
    if (!member) {
        if (!quiet)
            stack->LogError(this, "can't assign");
        return false;
    }
    if (member->kind == nkFieldDef) {
        if (!memberAccess) {
            if (!quiet)
                stack->LogError(this, "can't assign");
            return false;
        }
        if (static_cast<FieldDef*>(member)->isReadOnly) {
            if (!quiet)
                stack->LogError(this, "field is readonly");
            return false;
        }
        return true;
    }
    if (member->kind == nkVariableDef) {
        if (!memberAccess) {
            if (!quiet)
                stack->LogError(this, "can't assign");
            return false;
        }
        // A variable inside an object reached by reference needs nothing more. One inside a
        // string, struct or range lives in the holder's storage, so the holder has to be reachable
        // in place as well.
        if (!objectType ||
            (objectType->kind != bpString && objectType->kind != bpStruct && objectType->kind != bpRange))
            return true;
        // A value held in place must be changed where it lives.
        if (base->kind == nkLocalNode)
            return base->SemanticAnalysis(stack);
        if (base->kind != nkVarNode && base->kind != nkIndexNode) {
            stack->LogError(this, "left is no l-value");
            return false;
        }
        // In a.b.c = 1 with b a struct, the base a.b becomes a reference in write mode; if its own
        // base is also a value, that is not handled by this call itself.
        return MakeWritable(base, stack);
    }
    if (member->kind == nkFunctionDef) {
        if (memberAccess) {
            if (!quiet)
                stack->LogError(this, "can't change node");
            return false;
        }
        ClassDef* cls = objectType ? objectType->classDef : nullptr;
        const bool throughClass = objectType && objectType->kind == bpClass;
        INode* setNode = cls ? cls->GetMember(pnNewindex, stack) : nullptr;
        FunctionDef* set = setNode && setNode->kind == nkFunctionDef ? static_cast<FunctionDef*>(setNode) : nullptr;
        bpType* indexType = index->GetType();
        if (setNode && setNode->kind == nkOverloadNode) {
            // Receiver, index, value and return type make 4 entries, with the index at 1. Through
            // a class there is no receiver, which leaves 3 entries and the index at 0.
            const size_t want = throughClass ? 3 : 4;
            const size_t pos = throughClass ? 0 : 1;
            for (FunctionDef* o : static_cast<OverloadNode*>(setNode)->overloads) {
                const auto& p = o->functionType.templateArgs;
                if (p.size() == want && indexType && p[pos].Same(*indexType))
                    set = o;
            }
        }
        if (!set) {
            if (!quiet)
                stack->LogError(this, zbFormat("type %s has no %s function",
                                               objectType ? objectType->GetName(false).c_str() : "void", "Newindex"));
            return false;
        }
        const auto& sp = set->functionType.templateArgs;
        if (!sp.empty() && sp[0].isRef && objectType && !objectType->isRef && !quiet) {
            if (!MakeWritable(base, stack))
                return false;
            // The analysis in MakeWritable can give the base a reference type, and the signature
            // built next must use that one.
            objectType = base->GetType();
        }
        bpType e(set->functionType.kind == bpMemFuncPtr ? bpMemFuncPtr : bpFuncPtr);
        if (!throughClass && objectType)
            e.templateArgs.push_back(*objectType);
        e.templateArgs.push_back(indexType ? *indexType : bpType());
        // The value entry is taken from the setter itself, so this check covers receiver and
        // index; the assigned value is checked by AssignNode against the target's type.
        e.templateArgs.push_back(sp.size() >= 2 ? sp[sp.size() - 2] : bpType());
        e.templateArgs.push_back(bpType());
        bool ok = stack->CheckType(&set->functionType, &e, this, quiet);
        // The read function found during analysis is replaced by the setter, which AssignNode
        // later recognises as a function member.
        if (ok && !quiet)
            member = set;
        return ok;
    }
    if (!quiet)
        stack->LogError(this, "can't assign");
    return false;
}

// Tells a call whether its callee is an overload set or a template without written arguments. True
// may come with *out untouched, when no single function stands out, so the caller has to set *out
// beforehand.
bool IndexNode::WantsOverloadInfo(VariablesStack* stack, const std::vector<INode*>& args, FunctionDef** out) {
    if (!base || !index || !memberAccess)
        return false;
    if (!base->SemanticAnalysis(stack) || !index->SemanticAnalysis(stack))
        return false;
    bpType* objectType = base->GetType();
    if (!objectType || !objectType->classDef)
        return false;
    INode* m = objectType->classDef->GetMember(MemberName(), stack);
    if (!m)
        return false;
    if (m->kind == nkFunctionDef) {
        auto* f = static_cast<FunctionDef*>(m);
        if (f->templateParams.empty() || !templateArgs.empty())
            return false;
        *out = f;
        return true;
    }
    if (m->kind != nkOverloadNode)
        return false;
    // The signatures include the receiver, so it is put in front of the arguments unless the
    // access is through a class.
    std::vector<INode*> list = args;
    if (objectType->kind != bpClass)
        list.insert(list.begin(), base);
    auto* set = static_cast<OverloadNode*>(m);
    size_t sameCount = 0;
    for (FunctionDef* f : set->overloads)
        if (!f->functionType.templateArgs.empty() && f->functionType.templateArgs.size() - 1 == list.size())
            ++sameCount;
    // Arity alone leaves several candidates, so the parameter counts of function literals are used
    // to tell them apart.
    if (sameCount > 1 && !list.empty()) {
        FunctionDef* only = nullptr;
        int pairs = 0;
        for (FunctionDef* f : set->overloads) {
            const auto& p = f->functionType.templateArgs;
            if (p.empty() || p.size() - 1 != list.size())
                continue;
            for (size_t i = 0; i < list.size(); ++i) {
                INode* a = list[i];
                if (p[i].kind == bpFunc && a && a->kind == nkFunctionNode &&
                    static_cast<FunctionNode*>(a)->params.size() + 1 == p[i].templateArgs.size()) {
                    ++pairs;
                    only = f;
                }
            }
        }
        // For overloads that take functions of one and of two parameters, a literal with two
        // parameters matches just the second, since 2 + 1 is 3 entries. More than one match in
        // total leaves the choice open.
        if (pairs == 1)
            *out = only;
    }
    return true;
}

// Composes the function's textual address from its name, written or inferred template arguments
// and signature, and gives the owner's name separately. For anything but a function it returns an
// empty string and leaves owner as it was.
std::string IndexNode::GetAddress(std::string& owner) {
    if (!member || (member->kind != nkFunctionDef && member->kind != nkIFunctionDef))
        return {};
    std::string out = index ? index->ToCode(0) : std::string();
    if (!templateArgs.empty()) {
        out += "<";
        for (size_t i = 0; i < templateArgs.size(); ++i)
            out += (i ? "," : "") + templateArgs[i].GetName(true);
        out += ">";
    }
    out += member->kind == nkFunctionDef ? static_cast<FunctionDef*>(member)->GetFuncArgs()
                                         : static_cast<IFunctionDef*>(member)->GetFuncArgs();
    bpType* t = base ? base->GetType() : nullptr;
    if (t)
        owner =
            (t->kind == bpObject || t->kind == bpClass || t->kind == bpStruct) ? TypeName(t->name) : t->GetName(false);
    return out;
}

// ---------------------------------------------------------------------------
// AssignNode

bool AssignNode::SemanticAnalysis(VariablesStack* stack) {
    // The target is analysed once to learn what it refers to, then again with the modes set to
    // suit. The value comes after that, because its analysis uses the target's type as a hint.
    if (!target || !value)
        return false;
    if (target->kind == nkIndexNode) {
        auto* i = static_cast<IndexNode*>(target);
        if (!i->SemanticAnalysis(stack))
            return false;
        // Properties do not get refMode, as they are stored through their setter. An indexed class
        // without Refindex does not either: it is analysed through Index, and CheckLValue then
        // swaps in Newindex.
        if (!i->member || i->member->kind != nkFieldDef) {
            bpType* ot = i->base ? i->base->GetType() : nullptr;
            const bool arrayOrRefindex =
                ot && (ot->kind == bpArray || (ot->classDef && ot->classDef->GetMember(pnRefindex, stack)));
            if (i->memberAccess || arrayOrRefindex)
                i->refMode = true;
        }
        // A store: the write path of indexing, and references to properties.
        i->writeMode = true;
    } else if (target->kind == nkVarNode) {
        auto* v = static_cast<VarNode*>(target);
        if (!v->SemanticAnalysis(stack))
            return false;
        // A bare name may stand for a member, in which case the node carries a replacement access.
        // If that is a property, it must not become a reference either.
        auto* r = static_cast<IndexNode*>(v->replacement);
        if (!(r && r->member && r->member->kind == nkFieldDef))
            v->refMode = true;
    }
    if (!target->SemanticAnalysis(stack) || !target->CheckLValue(stack, false))
        return false;
    bool propertySetter = false;
    if (target->kind == nkIndexNode) {
        INode* m = static_cast<IndexNode*>(target)->member;
        // Read after CheckLValue, so for an indexed store this sees the Newindex function put into
        // member there.
        propertySetter = m && m->kind == nkFunctionDef;
    }
    bpType hint = *target->GetType();
    // The target may be typed as a reference, while the value is matched against the plain type.
    // The hint lets an overload or method name on the right pick the closure that fits.
    hint.isRef = false;
    stack->AddResolveHint(&hint);
    bool ok = value->SemanticAnalysis(stack);
    stack->PopResolveHint();
    if (!ok)
        return false;
    bpType expected = *target->GetType();
    expected.isRef = false;
    stack->CheckType(&expected, value->GetType(), this, false);
    const BlockParamType k = target->GetType()->kind;
    // These kinds need their class's Assign to store a value. A store through a function skips
    // this, as that function does the storing; the remaining kinds need no operator.
    if (!propertySetter &&
        (k == bpString || k == bpObject || k == bpStruct || k == bpArray || k == bpFunc || k == bpRange)) {
        if (!target->SemanticAnalysis(stack))
            return false;
        ClassDef* c = target->GetType()->classDef;
        assignOperator = c ? c->GetMember(pnAssign, stack) : nullptr;
        if (!assignOperator)
            stack->LogError(this, "left has no assign operator");
    }
    return true;
}
