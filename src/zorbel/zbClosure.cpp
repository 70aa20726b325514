// Function literals: plain functions and closures with their scope classes.

#include <algorithm>

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

// ---------------------------------------------------------------------------
// Captures

bool bpCapture::ResolveNames(VariablesStack* stack, INode* literal, int index) {
    // Captures are numbered after the literal's own parameters, so with two parameters and three
    // captures they get 2, 3 and 4. Register binds them under these numbers.
    paramIndex = index;
    // Parameters of every enclosing scope first, then locals; boundaries do not stop the walk.
    for (size_t i = stack->argumentScopes.size(); i-- > 0;) {
        ArgEntry e;
        // An entry whose type is not known yet is passed over and the walk goes on outwards, so
        // the innermost typed parameter wins. It also wins over a local of the same name, even one
        // declared further in.
        if (stack->argumentScopes[i]->get(name, &e) && e.type) {
            type = *e.type;
            source = e.foreachNode;
            argumentIndex = e.index;
            return true;
        }
    }
    for (size_t i = stack->variableScopes.size(); i-- > 0;) {
        INode* d = nullptr;
        if (stack->variableScopes[i]->get(name, &d) && d && d->GetType()) {
            source = d;
            type = *d->GetType();
            return true;
        }
    }
    stack->LogError(literal, zbFormat("Could not resolve %s for capturing", TypeName(name)));
    return false;
}

// Makes the capture visible as one more parameter. Needs ResolveNames first, which sets the type
// and index used here.
void bpCapture::Register(VariablesStack* stack) { stack->ArgVar(this, &type, paramIndex, name); }

// Only what was written is copied. Type, source and index are left for ResolveNames to find in the
// scopes where the clone is analysed.
INode* bpCapture::CloneTemplate(const TemplateNames&, const TemplateTypes&) {
    auto* c = new bpCapture(name, range);
    c->prefixed = prefixed;
    c->captureMode = captureMode;
    return c;
}

void VariablesStack::AddFuncNode(FunctionNode* literal) {
    if (!classStack.empty() && classStack.back())
        classStack.back()->closures.push_back(literal);
}

// ---------------------------------------------------------------------------
// FunctionNode

FunctionNode::~FunctionNode() {
    // The generated function is not deleted here: it hangs as the callee inside the scope class's
    // "Call" and goes with that class.
    for (bpParam* p : params)
        delete p;
    for (bpCapture* c : captures)
        delete c;
    delete body;
    delete construction;
}

// Copies the parameters, captures and body but no type and no lowering, so each template instance
// is analysed for itself with its own types.
INode* FunctionNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* f = new FunctionNode(range);
    f->body = CloneNode(body, n, t);
    for (bpCapture* c : captures)
        f->captures.push_back(static_cast<bpCapture*>(c->CloneTemplate(n, t)));
    for (bpParam* p : params)
        f->params.push_back(static_cast<bpParam*>(p->CloneTemplate(n, t)));
    return f;
}

namespace {

// The first statement of a scope class's "Call".
INode* CallStatement(ClassDef* scope) {
    if (!scope)
        return nullptr;
    for (FunctionDef* m : scope->methods)
        if (m->name == TypeLookup("Call") && m->body && !m->body->statements.empty())
            return m->body->statements[0];
    return nullptr;
}

}  // namespace

std::string FunctionNode::ToCode(int indent) {
    std::string out;
    if (!captures.empty()) {
        out += "[";
        for (size_t i = 0; i < captures.size(); ++i)
            out += (i ? ", " : "") + captures[i]->ToCode(0);
        out += "] ";
    }
    if (!params.empty()) {
        out += "(";
        for (size_t i = 0; i < params.size(); ++i)
            out += (i ? ", " : "") + params[i]->ToCode(0);
        out += ") ";
    }
    // Lowering moves the body into the generated function and leaves this one null, so the text is
    // then taken from the return statement in "Call".
    INode* shown = body ? body : CallStatement(scopeClass);
    return out + "{ " + (shown ? shown->ToCode(indent) : std::string()) + "}";
}

void FunctionNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    if (body)
        body->Traverse(this, visit);
    if (INode* s = CallStatement(scopeClass)) {
        INode* v = s->kind == nkReturnNode ? static_cast<ReturnNode*>(s)->value : nullptr;
        auto* call = v && v->kind == nkFunctionCallNode ? static_cast<FunctionCallNode*>(v) : nullptr;
        auto* gen = call && call->callee && call->callee->kind == nkFunctionNode
                        ? static_cast<FunctionNode*>(call->callee)
                        : nullptr;
        // After lowering, "Call" holds "return gen(...)". Visitors are led straight to the body of
        // gen, with this literal as the parent, and so never see the generated return, call and
        // arguments. A statement of another shape is visited whole.
        if (gen && gen->plainFunction) {
            if (gen->body)
                gen->body->Traverse(this, visit);
        } else {
            s->Traverse(this, visit);
        }
    }
    for (size_t i = 0; i < params.size(); ++i)
        params[i]->Traverse(this, visit);
    for (size_t i = 0; i < captures.size(); ++i)
        captures[i]->Traverse(this, visit);
}

void FunctionNode::SetReturnType(bpType* t, VariablesStack* stack, INode* where) {
    // The first return fixes the type and later ones are checked against it. A null t stands for
    // no value and gives the empty type.
    if (!returnTypeKnown) {
        returnType = t ? *t : bpType();
        returnTypeKnown = true;
        return;
    }
    stack->CheckType(&returnType, t, where, false);
}

bool FunctionNode::AnalysePlain(VariablesStack* stack) {
    // The kind is set only at the end of a completed pass, so a second analysis stops here and
    // does not register the literal or bind its parameters twice.
    if (type.kind == bpFuncPtr)
        return true;
    bpType* hint = stack->resolveHint;
    stack->AddFuncNode(this);
    stack->flowNodes.push_back(this);
    stack->ScopeIn(true);
    int position = 0;
    for (bpParam* p : params) {
        if (p->type.kind == bpNil && hint && hint->kind == bpFuncPtr && !hint->templateArgs.empty())
            p->type = hint->templateArgs[0];
        if (p->type.kind == bpNil) {
            stack->LogError(this, "Can't resolve type of param");
            continue;
        }
        if (!p->type.ResolveNames(stack, p)) {
            stack->LogError(this, "Can't resolve type of param");
            continue;
        }
        // The position advances only for a bound parameter: if the first of two fails to resolve,
        // the second gets 0.
        if (p->type.kind != bpNil)
            stack->ArgVar(p, &p->type, position++, p->name);
    }
    if (body)
        body->SemanticAnalysis(stack);
    stack->ScopeOut();
    type = bpType(bpFuncPtr);
    for (bpParam* p : params)
        if (p->type.kind != bpNil)
            type.templateArgs.push_back(p->type);
    // The return type is always the last entry, read after the body because the returns in it
    // settle the type. Two resolved parameters give three entries.
    type.templateArgs.push_back(returnType);
    stack->flowNodes.pop_back();
    return true;
}

bool FunctionNode::SemanticAnalysis(VariablesStack* stack) {
    // Runs before anything is built, so a capture that can't be found leaves the literal unlowered
    // with its body in place.
    for (size_t i = 0; i < captures.size(); ++i)
        if (!captures[i]->ResolveNames(stack, this, static_cast<int>(params.size() + i)))
            return false;
    bpType* hint = stack->resolveHint;
    // Where a plain function pointer is wanted, no scope class is made: the literal is analysed in
    // place.
    if (plainFunction || (hint && hint->kind == bpFuncPtr))
        return AnalysePlain(stack);
    // Already lowered. The body has moved to the generated function, so building again would wrap
    // an empty one.
    if (generatedFunction)
        return true;
    if (params.size() == 1 && params[0]->type.kind == bpNil && hint && hint->kind == bpFunc &&
        !hint->templateArgs.empty())
        params[0]->type = hint->templateArgs[0];
    // Logged without giving up: the lowering below still runs, so the literal gets its class and
    // type even after this error.
    if (params.size() == 1 && (params[0]->type.kind == bpNil || !params[0]->type.ResolveNames(stack, params[0]) ||
                               params[0]->type.kind == bpNil))
        stack->LogError(this, "Can't resolve type of param from context");
    for (bpParam* p : params)
        if (p->type.kind != bpNil)
            p->type.ResolveNames(stack, p);

    std::string suffix;
    FunctionDef* wrapped = nullptr;
    // A wrapper's body is a single call, analysed here only to learn which method it names.
    // Parameters and captures are bound first so that the names in it resolve.
    if (methodWrapper && body && body->kind == nkFunctionCallNode) {
        stack->ScopeIn(true);
        for (size_t i = 0; i < params.size(); ++i)
            stack->ArgVar(params[i], &params[i]->type, static_cast<int>(i), params[i]->name);
        for (bpCapture* c : captures)
            c->Register(stack);
        const bool ok = body->SemanticAnalysis(stack);
        stack->ScopeOut();
        if (!ok)
            return false;
        auto* call = static_cast<FunctionCallNode*>(body);
        auto* access =
            call->callee && call->callee->kind == nkIndexNode ? static_cast<IndexNode*>(call->callee) : nullptr;
        if (access && access->base && access->member && access->member->kind == nkFunctionDef) {
            suffix = std::string(TypeName(access->base->GetType()->name)) + "_" + TypeName(access->MemberName());
            wrapped = static_cast<FunctionDef*>(access->member);
        }
        // The method already has a wrapper class from an earlier literal, so only a new
        // construction with this literal's captures is made. generatedFunction stays null, which
        // tells UndoLowering that the class is not this literal's to delete.
        if (wrapped && wrapped->wrapperClass) {
            scopeClass = wrapped->wrapperClass;
            construction = new NewNode(bpType(scopeClass->name, false), range);
            for (bpCapture* c : captures)
                construction->args.push_back(new VarNode(c->name, range));
            construction->SemanticAnalysis(stack);
            type = bpType(bpFunc);
            for (bpParam* p : params)
                type.templateArgs.push_back(p->type);
            type.templateArgs.push_back(wrapped->returnType);
            type.ResolveNames(stack, this);
            delete body;
            body = nullptr;
            return true;
        }
    }

    // The plain function that holds the body, with the captures as extra parameters.
    auto* gen = new FunctionNode(range);
    // Sends the later analysis of gen to AnalysePlain, so it is not lowered in turn.
    gen->plainFunction = true;
    for (bpParam* p : params)
        gen->params.push_back(new bpParam(p->name, p->type, p->range));
    // Ownership of the body moves to gen. The null left here keeps the destructor from freeing it
    // twice.
    gen->body = body;
    body = nullptr;
    generatedFunction = gen;

    auto* scope = new ClassDef(range);
    scope->isBuiltIn = false;
    scope->name =
        TypeLookup(suffix.empty() ? zbFormat("ScopeNode%x", NextGeneratedNameNumber()) : "ScopeNode" + suffix);
    scopeClass = scope;
    auto* ctor = new FunctionDef(scope, fkConstructor);
    ctor->range = range;
    ctor->body = new BlockNode(range);
    scope->constructors = new OverloadNode(ctor, true);
    scope->destructor = new FunctionDef(scope, fkDestructor);
    auto* call = new FunctionDef(range);
    call->name = TypeLookup("Call");
    call->owner = scope;
    call->virtualMode = vmVirtual;
    call->functionType = type;
    call->functionType.kind = bpMemFuncPtr;
    call->body = new BlockNode(range);
    call->returnType = returnType;
    // The last entry of the hint is its return type, and it takes precedence over the literal's
    // own.
    if (hint && !hint->templateArgs.empty())
        call->returnType = hint->templateArgs.back();
    call->params.push_back(new bpParam(pnThis, bpType(scope->name, false)));
    std::vector<INode*> args;
    for (bpParam* p : params) {
        call->params.push_back(new bpParam(p->name, p->type, range));
        args.push_back(new VarNode(p->name, range));
    }
    scope->methods.push_back(call);
    for (bpCapture* c : captures) {
        // Inside the scope class "this" is the scope object, so a captured "this" is stored as
        // "_this". A literal with parameter x that captures "this" and n gets the fields _this and
        // n, and "Call" becomes "return gen(x, this._this, this.n)", while gen takes (x, this, n)
        // and its body reads unchanged.
        const short field = c->name == pnThis ? TypeLookup("_this") : c->name;
        auto* v = new VariableDef(field, new bpType(c->type), range);
        scope->fields.push_back(v);
        ctor->params.push_back(new bpParam(field, c->type));
        ctor->body->statements.push_back(
            new AssignNode(new IndexNode(new VarNode(pnThis, range), new StringVarNode(field, range), true, range),
                           new VarNode(field, range), range));
        gen->params.push_back(new bpParam(c->name, c->type, range));
        args.push_back(new IndexNode(new VarNode(pnThis, range), new StringVarNode(field, range), true, range));
    }
    const TokenRange bodyRange = gen->body ? gen->body->range : range;
    call->body->statements.push_back(new ReturnNode(new FunctionCallNode(gen, std::move(args), bodyRange), bodyRange));
    // The parameter and construction types refer to the class by name only, so it is entered
    // before its passes run.
    stack->localClasses.put(scope->name, scope);
    scope->PhaseOne(stack);
    // An unknown return type is marked bpFlowIn while the class is analysed. If the mark is still
    // there afterwards, no type was found and it becomes the empty type.
    if (call->returnType.kind == bpNil && call->returnType.templateArgs.empty())
        call->returnType = bpType(bpFlowIn);
    scope->SemanticAnalysis(stack);
    if (call->returnType.kind == bpFlowIn)
        call->returnType = bpType();
    returnType = call->returnType;
    if (!call->functionType.templateArgs.empty())
        call->functionType.templateArgs.back() = returnType;
    // Built in the enclosing scope, where the capture names still mean the outer variables. The
    // arguments follow the order of the constructor's parameters.
    construction = new NewNode(bpType(scope->name, false), range);
    for (bpCapture* c : captures)
        construction->args.push_back(new VarNode(c->name, range));
    construction->SemanticAnalysis(stack);
    // The null hint keeps the type expected of this literal from being applied to gen and what is
    // inside it.
    stack->AddResolveHint(nullptr);
    gen->SemanticAnalysis(stack);
    stack->PopResolveHint();
    type = bpType(bpFunc);
    for (bpParam* p : params)
        type.templateArgs.push_back(p->type);
    type.templateArgs.push_back(gen->returnType);
    type.ResolveNames(stack, this);
    // Recorded only once everything is built. Later wrappers of the same method then take the
    // short way above.
    if (wrapped)
        wrapped->wrapperClass = scope;
    return true;
}

void FunctionNode::UndoLowering(VariablesStack* stack) {
    if (!generatedFunction || !scopeClass)
        return;
    FunctionNode* gen = generatedFunction;
    ClassDef* scope = scopeClass;
    // The body is taken back before the class is deleted, since gen, and whatever it still owns,
    // is freed with the class.
    body = gen->body;
    gen->body = nullptr;
    generatedFunction = nullptr;
    scopeClass = nullptr;
    // Every registry and list that knows the class or its function forgets them before they go.
    auto forget = [&](ClassDef* c) {
        // The scope class's own lists are left alone because they die with it.
        if (!c || c == scope)
            return;
        c->closures.erase(std::remove(c->closures.begin(), c->closures.end(), gen), c->closures.end());
        for (FunctionDef* m : c->methods)
            if (m->wrapperClass == scope)
                m->wrapperClass = nullptr;
    };
    for (ClassDef* c : stack->classStack)
        forget(c);
    for (auto& e : stack->localClasses)
        forget(e.second);
    ClassDef* known = nullptr;
    // The entry is removed only if it is this very class, as another one may be registered under
    // the same name.
    if (stack->localClasses.get(scope->name, &known) && known == scope)
        stack->localClasses.remove(scope->name);
    if (bpInternalClasses().get(scope->name, &known) && known == scope)
        bpInternalClasses().remove(scope->name);
    stack->classStack.erase(std::remove(stack->classStack.begin(), stack->classStack.end(), scope),
                            stack->classStack.end());
    delete scope;  // with "Call" and the generated function in it
    delete construction;
    construction = nullptr;
    // With the type cleared and the body back in place, the next SemanticAnalysis lowers the
    // literal afresh.
    type = bpType();
}
