/*
 * Turns a parsed class into one that is indexed, numbered and laid out. PhaseOne resolves the
 * supers, generates missing constructors and struct members, and builds the member index and
 * slots; PhaseTwo infers variable types from initialisers. SemanticAnalysis runs these two if they
 * are still to come, then sets up interface tables and layout and analyses the methods. Slots,
 * interface lists and sizes continue from those of the base, so the base is taken through its
 * passes first. Templates skip this work and are cloned into instances that go through it. The
 * VariablesStack carries messages, the class stack and the nesting depth between nested passes.
 */
#include "zorbel/zbClass.h"

#include <algorithm>
#include <cstdlib>

#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

namespace {

// Base chains are kept free of cycles by PhaseOne; the bound only guards
// against records built by hand.
constexpr int kMaxChain = 1 << 16;

// The walk begins at `from` itself, so a class named as its own base is found at the first step.
bool ChainReaches(const ClassDef* from, const ClassDef* target) {
    int steps = 0;
    for (const ClassDef* c = from; c && steps < kMaxChain; c = c->base, ++steps)
        if (c == target)
            return true;
    return false;
}

// Whether the base chain from `from` holds more than `limit` classes.
bool ChainLonger(const ClassDef* from, int limit) {
    // This needs no separate bound against cycles, because the count passes the limit and ends the
    // walk. With a limit of 2, a chain of two classes gives false and the third class gives true.
    int steps = 0;
    for (const ClassDef* c = from; c; c = c->base)
        if (++steps > limit)
            return true;
    return false;
}

// Counts the declaration passes under way, each inside the one that needed it.
struct DeclarationDepth {
    VariablesStack* stack;
    explicit DeclarationDepth(VariablesStack* s) : stack(s) { ++stack->declarationDepth; }
    ~DeclarationDepth() { --stack->declarationDepth; }
    // A copy would lower the depth twice for a single increment.
    DeclarationDepth(const DeclarationDepth&) = delete;
    DeclarationDepth& operator=(const DeclarationDepth&) = delete;
};

// A chain past kZbMaxClassChain: reported once, on the class that made it
// too long; the declaration passes then stop following anything.
void ChainTooLong(ClassDef* c, VariablesStack* stack) {
    if (!stack->declarationsTooDeep)
        stack->LogError(c, "nesting too deep");
    stack->declarationsTooDeep = true;
}

ClassDef* InternalClass(short name) {
    ClassDef* c = nullptr;
    bpInternalClasses().get(name, &c);
    return c;
}

// Fresh nodes are built on each call, so the two sides of a generated assignment share no subtree.
INode* MemberOf(short name, short member) { return new IndexNode(new VarNode(name), new StringVarNode(member)); }

template <class T>
void CloneList(const std::vector<T*>& from, std::vector<T*>& to, const TemplateNames& n, const TemplateTypes& t) {
    // Clones are appended in the order of the source list. That order matters, since slots are
    // later numbered by walking these lists.
    to.reserve(to.size() + from.size());
    for (T* m : from)
        to.push_back(static_cast<T*>(m->CloneTemplate(n, t)));
}

}  // namespace

bpType SelfType(ClassDef* c, bool byRef) {
    bpType t(c->name, byRef);
    if (c->isStruct)
        t.kind = bpStruct;
    // Tested after isStruct, so a class with both flags gets the pointer kind.
    if (c->isPointer)
        t.kind = bpPtr;
    t.classDef = c;
    return t;
}

ClassDef::ClassDef(NativeFactory factory, const std::string& nameText) : INode(nkClassDef) {
    name = TypeLookup(nameText);
    nativeFactory = factory;
}

ClassDef::~ClassDef() {
    // Runs first, while the members of the class still exist. What is deleted below is what the
    // class owns; its base, its interfaces and the native locators are only referred to and are
    // left alone.
    ZbForgetCompiled(this);
    for (IFunctionDef* m : interfaceMethods)
        delete m;
    for (IFieldDef* p : interfaceProperties)
        delete p;
    for (FieldDef* p : properties)
        delete p;
    for (VariableDef* v : fields)
        delete v;
    for (FunctionDef* m : methods)
        delete m;
    delete constructors;
    delete destructor;
    delete staticInitialiser;
    delete staticFinaliser;
    std::free(staticData);
    // Each table pointer lies one slot past the start of its allocation, leaving room for the
    // entry at index -1, so the block to free begins at t - 1.
    for (void** t : vtables)
        std::free(t - 1);
    for (void* b : ownedBlocks)
        std::free(b);
    // Index sets list functions owned by classes; only the sets themselves go.
    for (OverloadNode* o : indexOverloads) {
        o->overloads.clear();
        delete o;
    }
}

// ---------------------------------------------------------------------------
// Declaration passes

void ClassDef::PhaseOne(VariablesStack* stack) {
    if (phaseOneDone)
        return;
    // Set before any work is done, so a class that is reached again through one it needs returns
    // at once instead of recursing. A caller can therefore meet a class whose pass is still under
    // way, with its index and slots not yet made.
    phaseOneDone = true;
    if (!templateParams.empty() || stack->declarationsTooDeep)
        return;
    // Each class this one needs has its pass inside this one: a long enough
    // chain of them would exhaust the stack.
    DeclarationDepth depth(stack);
    if (stack->declarationDepth > kZbMaxClassChain) {
        ChainTooLong(this, stack);
        return;
    }
    stack->classStack.push_back(this);

    // Only classes are handled in this loop; interfaces wait for the second loop, which needs to
    // know the base. When two classes are listed the error is logged and the later one stays as
    // base.
    for (bpType& t : supers) {
        if (!t.ResolveNames(stack, this) || !t.classDef || t.classDef->isInterface)
            continue;
        if (base)
            stack->LogError(this, "class already has a baseclass");
        if (t.classDef->isSealed)
            stack->LogError(this, "superclass is sealed");
        base = t.classDef;
    }
    // Direct or through other classes: a cycle would make every base walk loop.
    if (base && ChainReaches(base, this)) {
        base = nullptr;
        stack->LogError(this, "class can't be derived from itself");
    }
    // A class whose cycle was just cut comes here too and falls back to the default base. The
    // default base class finds itself by this lookup, which is why base == this is turned back
    // into null.
    if (!base) {
        if (!isBuiltIn && !isStruct)
            base = InternalClass(pnObject);
        else if (isPointer)
            base = InternalClass(pnPObject);
        if (base == this)
            base = nullptr;
    }
    for (bpType& t : supers) {
        ClassDef* i = t.classDef;
        if (!i || !i->isInterface)
            continue;
        // An interface the base already lists isn't listed again here. InheritInterfaces drops
        // such repeats once more when it merges the two lists during analysis.
        if (base && base->ContainsInterface(i))
            continue;
        if (ContainsInterface(i))
            stack->LogError(this, std::string("class already contains interface ") + TypeName(i->name));
        interfaces.push_back(i);
    }
    if (base)
        base->PhaseOne(stack);
    // Walks of the base chain (member index, analysis) recurse down it. Checked
    // once the base's own pass has made the chain below it.
    if (base && ChainLonger(base, kZbMaxClassChain)) {
        base = nullptr;
        ChainTooLong(this, stack);
    }
    // New slots continue after the base's, so the base's pass must have finished numbering. With a
    // base slotCount of 5 the first new virtual method gets slot 5; without a base it gets slot 2.
    // BindNativeSlots later replaces this value for native classes.
    slotCount = base ? base->slotCount : 2;

    for (size_t i = 0; i < properties.size(); ++i) {
        properties[i]->owner = this;
        properties[i]->PhaseOne(stack);
    }
    bool anyStatic = false;
    for (VariableDef* v : fields) {
        v->owner = this;
        if (v->isStatic && isStruct)
            stack->LogError(this, "struct cannot have static vars");
        if (v->type)
            v->type->ResolveNames(stack, v);
        anyStatic = anyStatic || v->isStatic;
    }
    // An empty set is what GenerateConstructors looks for to add default constructors. A built-in
    // class without constructors keeps null, so users of the field have to test it.
    if (!constructors && !isBuiltIn)
        constructors = new OverloadNode(true);
    if (constructors)
        for (FunctionDef* c : constructors->overloads)
            c->owner = this;
    if (!isBuiltIn && name && !destructor)
        destructor = new FunctionDef(this, fkDestructor);
    if (anyStatic) {
        if (!staticInitialiser)
            staticInitialiser = new FunctionDef(this, fkStaticInit);
        if (!staticFinaliser)
            staticFinaliser = new FunctionDef(this, fkStaticCleanUp);
    }
    if (staticInitialiser) {
        staticInitialiser->owner = this;
        staticInitialiser->PhaseOne(stack);
        if (staticFinaliser) {
            staticFinaliser->owner = this;
            staticFinaliser->PhaseOne(stack);
        }
    }

    // Methods are numbered first, then properties with one slot each, and AnalyseInterfaces sizes
    // its lists by the same rule. With destructor slots, three methods and one property, the
    // methods get 2 to 4, the property gets 5, and the list has 6 entries.
    int interfaceSlot = hasDestructorSlots ? 2 : 0;
    for (IFunctionDef* m : interfaceMethods) {
        // The receiver is written as the bare interface; in an instance of a
        // generic one (IG<int>) it is the instance, or no call through an
        // IG<int> reference would fit it.
        if (templateOrigin && !m->params.empty() && m->params[0] && m->params[0]->name == pnThis) {
            bpType self(templateOrigin->name, false);
            self.templateArgs = templateArgs;
            m->params[0]->type = self;
        }
        m->PhaseOne(stack);
        m->slot = interfaceSlot++;
    }
    for (IFieldDef* p : interfaceProperties) {
        p->PhaseOne(stack);
        p->slot = interfaceSlot++;
    }

    for (FunctionDef* f : methods) {
        f->owner = this;
        f->PhaseOne(stack);
    }
    if (constructors)
        for (FunctionDef* c : constructors->overloads)
            c->PhaseOne(stack);
    if (destructor) {
        destructor->owner = this;
        destructor->PhaseOne(stack);
    }

    // The order of these steps matters. Generated members must exist before the index is made, or
    // lookups by name would miss them, and native binding sets slotCount, from which NumberSlots
    // goes on counting.
    GenerateConstructors(stack);
    GenerateStructMembers(stack);
    if (nativeFactory)
        BindNativeSlots(stack);
    MakeIndex(stack, members);
    NumberSlots(stack);
    MakeTypeRecords();
    MakeBuiltinTable();
    stack->classStack.pop_back();
}

void ClassDef::GenerateConstructors(VariablesStack* stack) {
    // A single constructor written in the class is enough to suppress the generated ones.
    if (isBuiltIn || !name || !constructors || !constructors->overloads.empty())
        return;
    auto add = [&](FunctionDef* f) {
        constructors->Add(f);
        f->PhaseOne(stack);
    };
    if (base && base->constructors && !base->constructors->overloads.empty()) {
        // Only the base's first constructor is mirrored. If it takes x besides the receiver, the
        // generated one takes x too and passes it on through an initialiser that carries the
        // base's name.
        FunctionDef* baseCtor = base->constructors->overloads.front();
        auto* f = new FunctionDef(this, fkConstructor);
        Initialiser callBase{base->name, {}};
        for (bpParam* p : baseCtor->params) {
            if (p->name == pnThis)
                continue;
            f->params.push_back(new bpParam(p->name, p->type));
            callBase.args.push_back(new VarNode(p->name));
        }
        f->initialisers.push_back(std::move(callBase));
        // Variables marked as constructor parameters follow the base's parameters. In the
        // initialiser the first name is the variable to set, and the VarNode names the parameter
        // just added under the same name.
        for (VariableDef* v : fields) {
            if (!v->isCtorParam || !v->type)
                continue;
            f->params.push_back(new bpParam(v->name, *v->type));
            f->initialisers.push_back(Initialiser{v->name, {new VarNode(v->name)}});
        }
        add(f);
        return;
    }
    add(new FunctionDef(this, fkConstructor));
    if (base || !isStruct || fields.empty())
        return;
    // A struct is also built from one value per variable.
    auto* f = new FunctionDef(this, fkConstructor);
    // A struct with typed variables x and y thus gets one constructor without arguments and one
    // taking x and y in declaration order. A variable whose type is still to be inferred has none
    // yet, as that happens in PhaseTwo, so it gets no parameter.
    for (VariableDef* v : fields) {
        if (!v->type)
            continue;
        f->params.push_back(new bpParam(v->name, *v->type));
        f->initialisers.push_back(Initialiser{v->name, {new VarNode(v->name)}});
    }
    add(f);
}

void ClassDef::GenerateStructMembers(VariablesStack* stack) {
    if (!isStruct)
        return;
    // A struct that declares its own assign function gets neither of the two generated ones, so it
    // has to bring its own clone function if it needs one.
    for (FunctionDef* f : methods)
        if (f->name == pnAssign)
            return;
    const short a = TypeLookup("a"), b = TypeLookup("b");
    auto makeParams = [&](FunctionDef* f) {
        // The destination is passed by reference so that the writes reach the caller's struct; the
        // source is passed by value.
        f->params.push_back(new bpParam(a, SelfType(this, true)));
        f->params.push_back(new bpParam(b, SelfType(this)));
        f->virtualMode = vmNone;
        f->returnType = type_nil;
        f->owner = this;
    };
    auto* assign = new FunctionDef();
    assign->name = pnAssign;
    makeParams(assign);
    assign->body = new BlockNode();
    for (VariableDef* v : fields)
        assign->body->statements.push_back(new AssignNode(MemberOf(a, v->name), MemberOf(b, v->name)));
    auto* clone = new FunctionDef();
    clone->name = pnClone;
    clone->functionKind = fkStructClone;
    makeParams(clone);
    methods.push_back(assign);
    methods.push_back(clone);
    // Both functions were appended after PhaseOne had already gone through the methods, so their
    // own pass has to be run here.
    assign->PhaseOne(stack);
    clone->PhaseOne(stack);
}

void ClassDef::BindNativeSlots(VariablesStack* stack) {
    void* prototype = nativeFactory();
    void** table = prototype ? *static_cast<void***>(prototype) : nullptr;
    if (!table) {
        stack->LogError(this, zbFormat("native class %s has no table", TypeName(name)));
        return;
    }
    auto* locator = static_cast<CompleteObjectLocator*>(table[-1]);
    // nativeSlots is read only once the mark has matched, because in an unmarked table the record
    // in front need not have this layout.
    if (!locator || locator->signature != kNativeTableMark) {
        stack->LogError(this, zbFormat("native class %s has an unmarked table", TypeName(name)));
        return;
    }
    locators.push_back(locator);
    // Methods are matched to the native table by position alone, with method i at slot i + 1, so
    // their order has to agree with the table's. With nativeSlots 4, methods 0 to 2 bind to slots
    // 1 to 3 and a fourth method is reported.
    for (size_t i = 0; i < methods.size(); ++i) {
        size_t slot = i + 1;
        if (slot >= locator->nativeSlots) {
            stack->LogError(methods[i],
                            zbFormat("native class %s has no slot %d", TypeName(name), static_cast<int>(slot)));
            continue;
        }
        methods[i]->slot = static_cast<int>(slot);
        methods[i]->nativeEntry = table[slot];
    }
    slotCount = static_cast<int>(methods.size()) + 1;
}

namespace {

// Whether a built-in interface that c or a base of c implements declares a
// method of that name: the catalogue lists those methods as virtual (the
// hook and listener classes), so a script may write override on them.
bool BuiltInInterfaceDeclares(const ClassDef* c, short name) {
    int steps = 0;
    for (; c && steps < kMaxChain; c = c->base, ++steps)
        for (const ClassDef* i : c->interfaces)
            if (i && i->isBuiltIn)
                for (const IFunctionDef* m : i->interfaceMethods)
                    if (m && m->name == name)
                        return true;
    return false;
}

}  // namespace

void ClassDef::NumberSlots(VariablesStack* stack) {
    for (FunctionDef* f : methods) {
        // Overriding a built-in interface's method starts a virtual one here:
        // it has a slot of its own, and classes deriving from this one override
        // it in turn.
        if (f->virtualMode == vmOverride && !f->isStatic && BuiltInInterfaceDeclares(this, f->name)) {
            INode* m = base ? base->FindMember(f->name) : nullptr;
            // In an overload set only the function with a matching signature counts, so an
            // unrelated overload of the same name in the base doesn't keep the method an override.
            FunctionDef* inBase = m && m->kind == nkFunctionDef ? static_cast<FunctionDef*>(m)
                                  : m && m->kind == nkOverloadNode
                                      ? static_cast<OverloadNode*>(m)->FindIntf(&f->functionType)
                                      : nullptr;
            if (!inBase || inBase->virtualMode == vmNone)
                f->virtualMode = vmVirtual;
        }
        if (base) {
            INode* m = base->FindMember(f->name);
            FunctionDef* baseMethod = nullptr;
            if (m && m->kind == nkFunctionDef)
                baseMethod = static_cast<FunctionDef*>(m);
            else if (m && m->kind == nkOverloadNode)
                baseMethod = static_cast<OverloadNode*>(m)->FindIntf(&f->functionType);
            if (baseMethod && baseMethod->virtualMode != vmNone && f->virtualMode == vmOverride) {
                // The comparison works on a copy whose first type argument is taken from the base
                // method, so a difference in that argument alone is not reported. The method's own
                // type stays as it is.
                bpType mine = f->functionType;
                if (!mine.templateArgs.empty() && !baseMethod->functionType.templateArgs.empty())
                    mine.templateArgs[0] = baseMethod->functionType.templateArgs[0];
                stack->CheckType(&baseMethod->functionType, &mine, f, false);
                f->slot = baseMethod->slot;
            }
        }
        // A static function never sits in a table.
        if (f->IsVirtual() && !f->isStatic)
            f->slot = slotCount++;
    }
    for (FieldDef* p : properties) {
        if (base) {
            INode* m = base->FindMember(p->name);
            // An overriding property shares the slot of the base's virtual one, so code that knows
            // only the base reaches the override.
            if (m && m->kind == nkFieldDef && static_cast<FieldDef*>(m)->isVirtual && !p->isVirtual && p->isOverride)
                p->slot = static_cast<FieldDef*>(m)->slot;
        }
        if (p->isVirtual) {
            // A virtual property takes two neighbouring slots but stores only the first. With
            // slotCount at 7 it gets 7, and the next virtual member gets 9.
            p->slot = slotCount;
            slotCount += 2;
        }
    }
}

void ClassDef::PhaseTwo(VariablesStack* stack) {
    if (!templateParams.empty() || phaseTwoDone)
        return;
    phaseTwoDone = true;
    stack->classStack.push_back(this);
    stack->flowNodes.push_back(this);
    stack->ScopeIn(true);
    bpType thisType(name, false);
    thisType.classDef = this;
    if (!fields.empty() && !isBuiltIn)
        stack->ArgVar(this, &thisType, 0, pnThis);
    for (VariableDef* v : fields) {
        if (v->type)
            v->type->ResolveNames(stack, v);
        // The hint is pushed even when the type is null and popped before any of the exits below,
        // which keeps the hint stack balanced.
        stack->AddResolveHint(v->type);
        // A variable without an initialiser counts as fine here, so that one lacking a type as
        // well gets to the error that asks for a value.
        bool ok = !v->initialiser || v->initialiser->SemanticAnalysis(stack);
        stack->PopResolveHint();
        if (!ok || v->type)
            continue;
        if (!v->initialiser) {
            stack->LogError(this, "var needs a value");
            continue;
        }
        bpType* t = v->initialiser->GetType();
        // A nil value or a class used as a value doesn't settle what the variable may hold, so its
        // type has to be written out.
        if (!t || t->kind == bpClass || t->kind == bpNil) {
            stack->LogError(this, "type can't be inferred");
            continue;
        }
        // The variable gets a copy of its own, because the initialiser keeps the type that GetType
        // returned.
        v->type = new bpType(*t);
        v->type->ResolveNames(stack, this);
    }
    stack->ScopeOut();
    stack->flowNodes.pop_back();
    stack->classStack.pop_back();
}

bool ClassDef::SemanticAnalysis(VariablesStack* stack) {
    if (!phaseOneDone)
        PhaseOne(stack);
    if (!phaseTwoDone)
        PhaseTwo(stack);
    if (isAnalysed)
        return true;
    // Set before the members are analysed, so a method that uses its own class doesn't start the
    // analysis again. The result is true in every case; errors are found in stack->messages and
    // not in the return value.
    isAnalysed = true;
    ++ZbAnalysisRuns();
    if (!templateParams.empty())
        return true;
    stack->classStack.push_back(this);
    if (constructors)
        for (size_t i = 0; i < constructors->overloads.size(); ++i) {
            FunctionDef* f = constructors->overloads[i];
            f->SemanticAnalysis(stack);
            f->owner = this;
        }
    if (destructor) {
        destructor->SemanticAnalysis(stack);
        destructor->owner = this;
    }
    // Must come before the interface and layout steps, which copy the base's interface tables and
    // start from its instance size.
    if (base)
        base->SemanticAnalysis(stack);
    AnalyseInterfaces(stack);
    Layout(stack);
    CheckAbstracts(stack);
    // Analysing a method may add methods (generated wrappers): read the size each time.
    for (size_t i = 0; i < methods.size(); ++i) {
        FunctionDef* f = methods[i];
        f->owner = this;
        // Marks where this method's messages begin, so that DeferErrors leaves those of earlier
        // methods untouched.
        const size_t before = stack->messages.size();
        f->SemanticAnalysis(stack);
        // A template instance compiles the members its arguments allow; the
        // others report their errors to the code that calls them.
        if (templateOrigin)
            DeferErrors(f, stack, before);
        CheckOverride(f, stack);
    }
    BindInterfaces(stack);
    for (size_t i = 0; i < properties.size(); ++i) {
        properties[i]->owner = this;
        properties[i]->SemanticAnalysis(stack);
    }
    // The table is built last, after CheckOverride has given overriding methods the slots of the
    // functions they replace.
    vtableFunctions.clear();
    BuildVtable(vtableFunctions);
    stack->classStack.pop_back();
    return true;
}

bool DeferErrors(FunctionDef* f, VariablesStack* stack, size_t before) {
    bool failed = false;
    for (size_t k = before; k < stack->messages.size(); ++k)
        failed = failed || stack->messages[k].isError;
    if (!failed)
        return false;
    // Errors are copied to the function before the whole range is erased, and warnings in the
    // range are dropped with it. With 4 messages before and 7 after, one of them an error, the
    // function keeps that one and the list returns to 4. Without an error the messages stay.
    for (size_t k = before; k < stack->messages.size(); ++k)
        if (stack->messages[k].isError)
            f->deferredErrors.push_back(stack->messages[k]);
    stack->messages.erase(stack->messages.begin() + static_cast<std::ptrdiff_t>(before), stack->messages.end());
    return true;
}

bool ReportDeferredErrors(FunctionDef* f, VariablesStack* stack, INode* caller) {
    if (!f || f->deferredErrors.empty())
        return false;
    // The stored errors are kept, so each further caller of the function gets them at its own
    // place in the code.
    for (const TError& e : f->deferredErrors)
        stack->LogError(caller, zbFormat("%s can't be used here: %s", TypeName(f->name), e.message.c_str()));
    return true;
}

void ClassDef::AnalyseInterfaces(VariablesStack*) {
    interfaceTables.clear();
    if (base) {
        // Once merged, the interface list begins with the base's interfaces in the base's order.
        // That lets index i mean the same interface in both classes, and the loop after this one
        // begins at the first interface this class adds.
        InheritInterfaces();
        // Copies: a reimplementation here leaves the base's lists as they are.
        for (size_t i = 0; i < base->interfaces.size(); ++i)
            interfaceTables.push_back(i < base->interfaceTables.size() ? base->interfaceTables[i]
                                                                       : std::vector<FunctionDef*>());
    }
    for (size_t i = interfaceTables.size(); i < interfaces.size(); ++i) {
        std::vector<FunctionDef*> list;
        // The first two entries both refer to the destructor, which is why PhaseOne starts
        // numbering such an interface's methods at 2.
        if (interfaces[i]->hasDestructorSlots)
            list.assign(2, destructor);
        // Methods, then properties (their getters), as the interface numbers them.
        list.resize(list.size() + interfaces[i]->interfaceMethods.size() + interfaces[i]->interfaceProperties.size(),
                    nullptr);
        interfaceTables.push_back(std::move(list));
    }
}

namespace {

bool IsVirtualKind(const FunctionDef* f) { return f->virtualMode != vmNone; }

// The function of a member that has the given signature, or null.
FunctionDef* MatchingFunction(INode* member, const bpType& type) {
    if (!member)
        return nullptr;
    if (member->kind == nkOverloadNode)
        return static_cast<OverloadNode*>(member)->FindIntf(&type);
    if (member->kind == nkFunctionDef) {
        auto* f = static_cast<FunctionDef*>(member);
        return f->functionType.SameIgnoringReceiver(type) ? f : nullptr;
    }
    return nullptr;
}

}  // namespace

void ClassDef::CheckAbstracts(VariablesStack* stack) {
    if (!base)
        return;
    // Looking at the direct base is enough: a class further up the chain that leaves an abstract
    // method open is checked against its own base when it is analysed.
    for (FunctionDef* a : base->methods) {
        if (a->virtualMode != vmAbstract)
            continue;
        INode* m = FindMember(a->name);
        bool implemented;
        if (m && m->kind == nkOverloadNode) {
            implemented = static_cast<OverloadNode*>(m)->FindIntf(&a->functionType) != nullptr;
        } else {
            // Finding the abstract method itself means that nothing has replaced it in the index.
            implemented = m != a && MatchingFunction(m, a->functionType) != nullptr;
            if (!implemented && isBuiltIn)
                continue;
        }
        if (!implemented)
            stack->LogError(this, zbFormat("needs to override %s from %s", TypeName(a->name), TypeName(base->name)));
    }
}

void ClassDef::CheckOverride(FunctionDef* f, VariablesStack* stack) {
    if (!base)
        return;
    INode* m = base->FindMember(f->name);
    FunctionDef* baseMethod = nullptr;
    if (m && m->kind == nkOverloadNode)
        baseMethod = static_cast<OverloadNode*>(m)->FindIntf(&f->functionType);
    else if (m && m->kind == nkFunctionDef)
        baseMethod = static_cast<FunctionDef*>(m);
    // An overriding base method is as virtual as the one it overrides.
    if (baseMethod && IsVirtualKind(baseMethod)) {
        if (f->virtualMode == vmOverride)
            f->slot = baseMethod->slot;
        else if (f->virtualMode == vmVirtual)
            stack->LogError(f, "cannot be virtual, superclass already has a virtual function");
        else
            stack->LogError(f, "override is missing");
    } else if (f->virtualMode == vmOverride) {
        stack->LogError(f, "no function found to override");
    }
}

void ClassDef::BindInterfaces(VariablesStack* stack) {
    for (size_t i = 0; i < interfaces.size() && i < interfaceTables.size(); ++i) {
        ClassDef* in = interfaces[i];
        std::vector<FunctionDef*>& list = interfaceTables[i];
        for (IFunctionDef* d : in->interfaceMethods) {
            // The lookup uses the whole member index, so a method inherited from a base can
            // implement the interface. For an inherited interface the list starts as a copy of the
            // base's, and a method redefined here replaces the base's entry.
            FunctionDef* impl = MatchingFunction(FindMember(d->name), d->ownType);
            if (!impl) {
                stack->LogError(this, zbFormat("needs to override %s from %s", TypeName(d->name), TypeName(in->name)));
                continue;
            }
            if (d->slot >= 0 && static_cast<size_t>(d->slot) < list.size())
                list[static_cast<size_t>(d->slot)] = impl;
        }
        for (IFieldDef* d : in->interfaceProperties) {
            INode* m = FindMember(d->name);
            auto* property = m && m->kind == nkFieldDef ? static_cast<FieldDef*>(m) : nullptr;
            // Only the getter goes into the table, and the property's type must be the same as the
            // interface's; otherwise the property counts as missing.
            FunctionDef* getter = property && property->type.Same(d->type) ? property->getter : nullptr;
            if (!getter) {
                stack->LogError(this, zbFormat("needs to override %s from %s", TypeName(d->name), TypeName(in->name)));
                continue;
            }
            if (d->slot >= 0 && static_cast<size_t>(d->slot) < list.size())
                list[static_cast<size_t>(d->slot)] = getter;
        }
    }
}

// ---------------------------------------------------------------------------
// Templates

void ClassDef::CloneMembersInto(ClassDef* to, const TemplateNames& n, const TemplateTypes& t) const {
    CloneList(interfaceMethods, to->interfaceMethods, n, t);
    CloneList(interfaceProperties, to->interfaceProperties, n, t);
    CloneList(properties, to->properties, n, t);
    CloneList(fields, to->fields, n, t);
    CloneList(methods, to->methods, n, t);
    if (constructors)
        to->constructors = static_cast<OverloadNode*>(constructors->CloneTemplate(n, t));
    if (destructor)
        to->destructor = static_cast<FunctionDef*>(destructor->CloneTemplate(n, t));
    // Supers are copied as types and not as resolved classes, so a base that depends on a
    // parameter is looked up afresh by the copy's PhaseOne.
    for (const bpType& s : supers)
        to->supers.push_back(s.CloneTemplate(n, t));
}

ClassDef* ClassDef::CreateTemplated(const std::vector<bpType>& args) {
    auto* inst = new ClassDef(range);
    std::string text = std::string(TypeName(name)) + "<";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            text += ',';
        text += args[i].GetName(false);
    }
    // The arguments become part of the name, so a template Pair with arguments named A and B gives
    // Pair<A,B>. The instance has no templateParams, which is what lets the passes run on it,
    // while templateOrigin makes SemanticAnalysis defer its method errors.
    inst->name = TypeLookup(text + ">");
    inst->isStruct = isStruct;
    inst->isBuiltIn = isBuiltIn;
    inst->isInterface = isInterface;
    inst->templateOrigin = this;
    inst->templateArgs = args;
    CloneMembersInto(inst, templateParams, args);
    return inst;
}

INode* ClassDef::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* c = new ClassDef(range);
    c->name = name;
    c->isSealed = isSealed;
    c->isBuiltIn = isBuiltIn;
    c->isInterface = isInterface;
    c->hasDestructorSlots = hasDestructorSlots;
    c->isStruct = isStruct;
    c->isPointer = isPointer;
    // Unlike CreateTemplated, this keeps the parameters, so a copied template is still a template
    // and the passes go on skipping it.
    c->templateParams = templateParams;
    CloneMembersInto(c, n, t);
    return c;
}

// ---------------------------------------------------------------------------
// Queries and layout

bool ClassDef::CanBeAssignedFrom(const ClassDef* other) const {
    int steps = 0;
    // Interfaces are tested at every level, because a class's own list holds the base's interfaces
    // only after its analysis. A null `other` gives false.
    for (const ClassDef* c = other; c && steps < kMaxChain; c = c->base, ++steps)
        if (c == this || c->ContainsInterface(this))
            return true;
    return false;
}

bool ClassDef::ContainsInterface(const ClassDef* i) const {
    for (const ClassDef* e : interfaces)
        if (e == i)
            return true;
    return false;
}

int ClassDef::GetSize(bool withInterfaces) const {
    // Once laid out, the layout's size (fields aligned, interface pointers in).
    if (withInterfaces && instanceSize > 0)
        return instanceSize;
    // Before layout this is a plain sum without alignment. A struct with a 1-byte and an 8-byte
    // number gives 9 here and 16 once laid out. The base is asked without its interface pointers.
    int size = base ? base->GetSize(false) : (isStruct ? 0 : static_cast<int>(sizeof(Struct)));
    for (const VariableDef* v : fields)
        if (!v->isStatic && v->type)
            size += v->type->GetSize();
    if (withInterfaces)
        size += 8 * static_cast<int>(interfaces.size());
    return size;
}

std::string ClassDef::GetConstructorArgs(std::vector<INode*>& args) const {
    FunctionDef* f = constructors ? constructors->FindWithoutClass(&args) : nullptr;
    return f ? f->GetFuncArgs() : std::string();
}

INode* ClassDef::FindMember(short memberName) {
    INode* n = nullptr;
    members.get(memberName, &n);
    return n;
}

void ClassDef::InheritInterfaces() {
    if (!base)
        return;
    // The base's interfaces keep their places at the front, which the tables and offsets rely on.
    // A base with A and B and a class with B and C give A, B, C.
    std::vector<ClassDef*> all = base->interfaces;
    for (ClassDef* i : interfaces)
        if (!base->ContainsInterface(i))
            all.push_back(i);
    interfaces = std::move(all);
}

void ClassDef::Layout(VariablesStack* stack) {
    int offset = isStruct ? 0 : (base ? base->instanceSize : static_cast<int>(sizeof(Struct)));
    const size_t inherited = base ? base->interfaces.size() : 0;
    interfaceOffsets.assign(interfaces.size(), 0);
    for (size_t i = 0; i < interfaces.size(); ++i) {
        if (i < inherited && i < base->interfaceOffsets.size()) {
            // An inherited interface pointer stays where the base put it, so code compiled against
            // the base finds it in derived objects too. An interface added here takes 8 new bytes.
            interfaceOffsets[i] = base->interfaceOffsets[i];
        } else {
            interfaceOffsets[i] = static_cast<uint32_t>(offset);
            offset += 8;
        }
    }
    // Each field sits at an offset aligned for its type: natives (strings,
    // counts, the copy functions) read them as C++ values.
    int widest = 1;
    auto aligned = [&widest](int at, const bpType* t) {
        const int size = t ? t->GetSize() : 0;
        // Rounds up to the type's alignment: a 4-byte value at offset 9 goes to (9 + 3) / 4 * 4 =
        // 12. Strings and structs align to 8 whatever their size, and widest remembers the largest
        // alignment for the final rounding.
        const int align = t && (t->kind == bpStruct || t->kind == bpString) ? 8 : size >= 8 ? 8 : size >= 4 ? 4 : 1;
        widest = std::max(widest, align);
        return (at + align - 1) / align * align;
    };
    // A struct held by value is laid out first: its size places what follows.
    for (VariableDef* v : fields) {
        ClassDef* held = v->type && v->type->kind == bpStruct && !v->type->isRef ? v->type->classDef : nullptr;
        if (!held || held == this || held->isBuiltIn || held->isAnalysed || !stack ||
            stack->declarationDepth >= kZbMaxClassChain)
            continue;
        ++stack->declarationDepth;
        held->SemanticAnalysis(stack);
        --stack->declarationDepth;
    }
    for (VariableDef* v : fields) {
        v->owner = this;
        if (!v->isStatic && v->offset >= 0 && !isStruct && v->type) {
            // A field a native placed (an engine object's handle) still takes its
            // room: the object is allocated that large, and what follows lies after it.
            offset = std::max(offset, v->offset + v->type->GetSize());
            continue;
        }
        if (v->isStatic || v->offset >= 0)
            continue;
        offset = aligned(offset, v->type);
        v->offset = offset;
        if (v->type)
            offset += v->type->GetSize();
    }
    if (!isStruct)
        widest = 8;
    // The total is rounded up so that elements placed one after another stay aligned: a struct
    // with an 8-byte and then a 1-byte number ends at 9 and becomes 16. Classes round to 8.
    offset = (offset + widest - 1) / widest * widest;
    instanceSize = offset;
    staticSize = 0;
    if (!isBuiltIn) {
        for (VariableDef* v : fields) {
            if (!v->isStatic)
                continue;
            // Static variables are counted from zero in a block of their own, so their offsets are
            // relative to staticData and not to an instance.
            staticSize = aligned(staticSize, v->type);
            v->offset = staticSize;
            if (v->type)
                staticSize += v->type->GetSize();
        }
    }
    if (staticSize > 0) {
        // Zero-filled: an all-zero value is valid for every kind (strings included).
        staticData = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(staticSize)));
        if (!staticInitialiser)
            staticInitialiser = new FunctionDef(this, fkStaticInit);
        if (!staticFinaliser)
            staticFinaliser = new FunctionDef(this, fkStaticCleanUp);
        for (FunctionDef* f : {staticInitialiser, staticFinaliser}) {
            f->owner = this;
            f->PhaseOne(stack);
            f->SemanticAnalysis(stack);
        }
        // These addresses point into the block that the class destructor frees, so they are valid
        // only as long as the class lives. If the allocation failed they aren't set.
        for (VariableDef* v : fields)
            if (v->isStatic && staticData)
                v->staticAddress = staticData + v->offset;
    } else if (staticInitialiser) {
        staticInitialiser->owner = this;
        staticInitialiser->SemanticAnalysis(stack);
    }
    if (isStruct && !isBuiltIn) {
        structSize = offset;
        // An array of this struct named by a class analysed earlier was made
        // before the struct had a size: its elements take it now.
        const short arrayName = TypeLookup(SelfType(this).GetName(true) + "[]");
        ClassDef* array = nullptr;
        if (!(stack && stack->localClasses.get(arrayName, &array) && array))
            bpInternalClasses().get(arrayName, &array);
        // The array was found by name alone, so its element type is compared as well before its
        // size is changed. An empty struct gets 8, since elements of size 0 would all share one
        // address.
        if (array && array->isArray && array->elementType.classDef == this)
            array->elementSize = offset > 0 ? offset : 8;
    }
}

// ---------------------------------------------------------------------------
// Member index

void ClassDef::MakeIndex(VariablesStack* stack) {
    if (nativeFactory)
        BindNativeSlots(stack);
    MakeIndex(stack, members);
}

bool ClassDef::EnterMethod(HashMap<short, INode*>& map, FunctionDef* f, VariablesStack* stack, bool checkClashes) {
    INode* e = nullptr;
    map.get(f->name, &e);
    // The result is true only when the name was free. After a clash or a taken name the older
    // entry stays in the map.
    if (!e) {
        map.put(f->name, f);
        return true;
    }
    if (e->kind == nkOverloadNode) {
        static_cast<OverloadNode*>(e)->Add(f);
        return false;
    }
    if (e->kind != nkFunctionDef) {
        stack->LogError(f, zbFormat("Name %s is already taken", TypeName(f->name)));
        return false;
    }
    auto* old = static_cast<FunctionDef*>(e);
    if (checkClashes && old->functionType.Same(f->functionType)) {
        stack->LogError(f, zbFormat("%s already exists with these parameters", TypeName(f->name)));
    } else if (checkClashes && old->functionType.SameExceptReturn(f->functionType)) {
        stack->LogError(f, zbFormat("%s cannot be only different by return type", TypeName(f->name)));
    } else if ((old->virtualMode == vmAbstract && f->virtualMode == vmOverride) ||
               f->functionType.SameIgnoringReceiver(old->functionType)) {
        // A function with the same signature apart from the receiver replaces the inherited one,
        // so a lookup by name finds the most derived version.
        map.put(f->name, f);
    } else {
        // Functions with different parameters share the name through a set. It is owned by the
        // class whose method led to it, even when the map being filled belongs to a derived class,
        // so that class has to outlive the map's use.
        auto* set = new OverloadNode(false);
        set->Add(old);
        set->Add(f);
        indexOverloads.push_back(set);
        map.put(f->name, set);
    }
    return false;
}

void ClassDef::MakeIndex(VariablesStack* stack, HashMap<short, INode*>& map) {
    // The base's members go into the same map first, which is what lets the entries below replace
    // or extend them.
    if (base)
        base->MakeIndex(stack, map);
    auto entry = [&](short n) {
        INode* e = nullptr;
        map.get(n, &e);
        return e;
    };
    for (FunctionDef* f : methods)
        EnterMethod(map, f, stack, true);
    // Extension methods only fill names that are still free, so they don't hide a method of the
    // class or its base.
    for (FunctionDef* f : extensionMethods)
        if (!entry(f->name))
            map.put(f->name, f);
    for (VariableDef* v : fields) {
        if (entry(v->name))
            stack->LogError(v, zbFormat("Name %s is already taken", TypeName(v->name)));
        map.put(v->name, v);
    }
    for (FieldDef* p : properties) {
        // A property may reuse a name only if the old entry is a virtual property of the same type
        // and the new one says override. The tests run in order, so at most one error is logged,
        // and the new property is entered either way.
        if (INode* e = entry(p->name)) {
            const char* text = TypeName(p->name);
            auto* old = e->kind == nkFieldDef ? static_cast<FieldDef*>(e) : nullptr;
            if (!old)
                stack->LogError(p, zbFormat("Name %s is already taken", text));
            else if (!old->type.Same(p->type))
                stack->LogError(p, zbFormat("Can't override field %s, different types", text));
            else if (!old->isVirtual)
                stack->LogError(p, zbFormat("Can't override field %s, is not virtual", text));
            else if (!p->isOverride)
                stack->LogError(p, zbFormat("Field %s must have override specifier", text));
        }
        map.put(p->name, p);
    }
    for (IFunctionDef* m : interfaceMethods)
        map.put(m->name, m);
    for (IFieldDef* p : interfaceProperties)
        map.put(p->name, p);
}
