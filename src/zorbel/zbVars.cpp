// Local declarations, names and member lookup.

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

namespace {

template <class M, class K, class V>
bool Get(M& map, const K& key, V* out) {
    return map.get(key, out);
}

// Null, and a node kind not listed here such as an overload set, counts as not static; the
// enclosing-class search in VarNode::SemanticAnalysis therefore judges overload sets itself.
bool IsStaticMember(INode* m) {
    if (!m)
        return false;
    switch (m->kind) {
    case nkFunctionDef: return static_cast<FunctionDef*>(m)->isStatic;
    case nkVariableDef: return static_cast<VariableDef*>(m)->isStatic;
    case nkFieldDef: return static_cast<FieldDef*>(m)->isStatic;
    default: return false;
    }
}

}  // namespace

// The map is created on the first call and deliberately left allocated, so its contents outlive
// static destruction. VarNode::SemanticAnalysis fills it, keyed by the first token of the name.
HashMap<int, VarNodeRecord>& VarNodes() {
    static auto* m = new HashMap<int, VarNodeRecord>(256);
    return *m;
}

// ---------------------------------------------------------------------------
// VarDefNode

VarDefNode::~VarDefNode() {
    // The node owns both pointers, which is why the code below copies types and clones
    // initializers instead of sharing them.
    delete declaredType;
    delete initializer;
}

// Leaves declaredType non-null whenever it succeeds: taken from the source, copied from the
// initializer, or a nil placeholder. A failing initializer ends the analysis early.
bool VarDefNode::SemanticAnalysis(VariablesStack* stack) {
    // Declared first: the name is visible inside its own initializer.
    stack->ScopeVar(this, name);
    // A written type of kind bpNil is treated like no type at all and goes through inference.
    if (declaredType && declaredType->kind != bpNil) {
        declaredType->ResolveNames(stack, this);
        if (initializer) {
            stack->AddResolveHint(declaredType);
            bool ok = initializer->SemanticAnalysis(stack);
            // Popped before the result is tested, so a failing initializer still leaves the hint
            // stack balanced.
            stack->PopResolveHint();
            if (!ok)
                return false;
        }
    } else {
        // Until inference finishes the variable has no declared type, even though its name is
        // already in scope for the initializer.
        delete declaredType;
        declaredType = nullptr;
        if (initializer && !initializer->SemanticAnalysis(stack))
            return false;
        if (initializer) {
            bpType* t = initializer->GetType();
            if (!t || t->kind == bpNil) {
                stack->LogError(this, "type can't be infered");
                return false;
            }
            // A copy, because the initializer keeps its own type object and the destructor deletes
            // this one.
            declaredType = new bpType(*t);
            declaredType->ResolveNames(stack, this);
        } else {
            declaredType = new bpType();
        }
    }
    if (initializer) {
        stack->CheckType(declaredType, initializer->GetType(), this, false);
    } else if (declaredType->kind == bpStruct && declaredType->classDef) {
        // A struct declared without an initializer is still constructed in place, so it is checked
        // as a constructor call with no arguments and no member initializers.
        std::vector<INode*> none;
        std::vector<std::pair<short, INode*>> noInits;
        declaredType->classDef->ConstructorCheck(stack, none, noInits, this);
    }
    return true;
}

// If this node was analysed before, declaredType already holds the inferred type and the clone
// carries it as if it had been written. The list of uses is not copied; it fills up again when the
// cloned names are analysed.
INode* VarDefNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* v = new VarDefNode(name, declaredType ? new bpType(declaredType->CloneTemplate(n, t)) : nullptr,
                             CloneNode(initializer, n, t), range);
    v->referenceMode = referenceMode;
    return v;
}

std::string VarDefNode::ToCode(int indent) {
    std::string out = declaredType ? declaredType->GetName(false) : std::string("var");
    out += std::string(" ") + TypeName(name);
    if (initializer)
        out += " = " + initializer->ToCode(indent);
    return out;
}

void VarDefNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    if (initializer)
        initializer->Traverse(this, visit);
}

// ---------------------------------------------------------------------------
// VarNode

VarNode::~VarNode() { delete replacement; }

// The result points into this node, its replacement or its declaration, or at the shared type_nil,
// so callers must not delete it. A plain use of a local keeps its own type nil and asks the
// declaration each time, which lets it see a type bound later.
bpType* VarNode::GetType() {
    if (replacement)
        return replacement->GetType();
    if (classRef)
        return &type;
    if (!local)
        return type.kind == bpNil ? &type_nil : &type;
    if (type.kind != bpNil)
        return &type;
    bpType* t = local->BoundType();
    return t ? t : &type_nil;
}

// Only the name and the declared ref mode are carried over. Scope results and the replacement are
// left out, so the clone has to be analysed in its own context.
INode* VarNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    short cloned = name;
    for (size_t i = 0; i < n.size() && i < t.size(); ++i)
        if (n[i] == name) {
            // A template parameter used as an expression names the actual type.
            cloned = TypeLookup(t[i].GetName(false));
            // With names {T} and types {int}, an expression T becomes the name "int", which
            // analysis then finds through the type keywords.
            break;
        }
    auto* v = new VarNode(cloned, range);
    if (declaredRef)
        v->declaredRef = v->refMode = true;
    return v;
}

bool VarNode::SemanticAnalysis(VariablesStack* stack) {
    // A node can be analysed more than once, so the result of an earlier pass is cleared first.
    byRefArgument = false;
    auto record = [&] {
        VarNodeRecord r;
        r.name = name;
        r.type = *GetType();
        VarNodes().put(range.firstToken, r);
    };
    // Scopes, innermost first; a boundary ends the walk.
    for (size_t i = stack->argumentScopes.size(); i-- > 0;) {
        ArgEntry arg;
        // At the same depth an argument is found before a variable of the same name.
        if (stack->argumentScopes[i]->get(name, &arg) && arg.type) {
            if (refMode && !arg.type->isRef) {
                stack->LogError(this, "arg cannot be converted to ref");
                return false;
            }
            type = *arg.type;
            if (refMode) {
                type.isRef = true;
            } else if (type.isRef) {
                // A plain use of a ref argument has the value type: for "ref int a" the expression
                // a is an int. The flag remembers the reference so that CheckLValue still accepts
                // an assignment.
                byRefArgument = true;
                type.isRef = false;
            }
            type.ResolveNames(stack, this);
            foreachNode = arg.foreachNode;
            argumentIndex = arg.index;
            record();
            return true;
        }
        INode* def = nullptr;
        if (i < stack->variableScopes.size() && stack->variableScopes[i]->get(name, &def) && def) {
            local = static_cast<VarDefNode*>(def);
            // Repeated analysis must not list the same use twice.
            bool known = false;
            for (VarNode* u : local->uses)
                known = known || u == this;
            if (!known)
                local->uses.push_back(this);
            // Only a ref use stores a type of its own, since it differs from the declaration by
            // isRef.
            if (refMode && local->BoundType()) {
                type = *local->BoundType();
                type.isRef = true;
                type.ResolveNames(stack, this);
            }
            record();
            return true;
        }
        // Tested after the lookups, so the boundary scope itself is still searched and only the
        // scopes outside it are hidden.
        if (i < stack->boundaryFlags.size() && stack->boundaryFlags[i])
            break;
    }
    auto noRef = [&] {
        if (!refMode)
            return true;
        stack->LogError(this, "class cannot be converted to ref");
        return false;
    };
    auto asClass = [&](ClassDef* c) {
        if (!noRef())
            return false;
        classRef = c;
        type = bpType(bpClass);
        type.name = name;
        type.classDef = c;
        record();
        return true;
    };
    // An enum name also gets the kind bpClass, with the class shared by all enums; enumDef tells
    // which enum is meant.
    auto asEnum = [&](EnumDef* e) {
        if (!noRef())
            return false;
        enumRef = e;
        type = bpType(bpClass);
        type.name = name;
        type.classDef = type_enum.classDef;
        type.enumDef = e;
        record();
        return true;
    };
    ClassDef* c = nullptr;
    EnumDef* e = nullptr;
    GlobalRef* g = nullptr;
    BlockParamType keyword = bpNil;
    // The order of these lookups decides which meaning wins when names collide: a global value,
    // for instance, hides a local enum, and both hide a class in bpBlocksClasses. Members are
    // tried only after all of them.
    if (stack->localClasses.get(name, &c) && c)
        return asClass(c);
    if (bpInternalClasses().get(name, &c) && c)
        return asClass(c);
    if (bpGlobals().get(name, &g) && g) {
        if (!noRef())
            return false;
        // Resolved on a copy, so the registered global's type stays untouched; a global without a
        // type becomes nil.
        type = g->type ? *g->type : bpType();
        globalAddress = g->address;
        suspends = g->suspends;
        type.ResolveNames(stack, this);
        record();
        return true;
    }
    // A keyword without a class in bpInternalTypes is no expression by itself, and the search goes
    // on.
    if (bpTypeNames().get(name, &keyword)) {
        ClassDef* kc = nullptr;
        if (bpInternalTypes().get(keyword, &kc) && kc)
            return asClass(kc);
    }
    if (stack->localEnums.get(name, &e) && e)
        return asEnum(e);
    if (bpGlobalEnums().get(name, &e) && e)
        return asEnum(e);
    if (bpBlocksClasses().get(name, &c) && c)
        return asClass(c);
    if (bpBlocksEnums().get(name, &e) && e)
        return asEnum(e);

    // Turns a bare member name into an access: count becomes this.count, or Foo.count for a static
    // member of Foo. An existing replacement is reused, with only its refMode brought up to date.
    // With deferReplacement set, success is reported while the replacement is still unanalysed.
    auto rewrite = [&](short objectName) {
        if (!replacement) {
            auto* object = new VarNode(objectName, range);
            // Keeps the object name out of the member search below, so an unresolved one ends in
            // an error instead of another rewrite.
            object->generated = true;
            replacement = new IndexNode(object, new StringVarNode(name, range), true, range);
        }
        static_cast<IndexNode*>(replacement)->refMode = refMode;
        record();
        if (deferReplacement)
            return true;
        return replacement->SemanticAnalysis(stack);
    };
    if (!generated) {
        // A member of the receiver, from the innermost scope out to the function's boundary.
        for (size_t i = stack->argumentScopes.size(); i-- > 0;) {
            ArgEntry self;
            if (stack->argumentScopes[i]->get(pnThis, &self) && self.type && self.type->classDef) {
                ClassDef* cls = self.type->classDef;
                if (INode* m = cls->GetMember(name, stack))
                    return rewrite(IsStaticMember(m) ? cls->name : short(pnThis));
                // Inside a coroutine's state machine the object is held in "__this".
                INode* holder = cls->GetMember(TypeLookup("__this"), stack);
                // A direct member of the receiver has been tried already, so it wins over one
                // reached through the holder.
                if (holder && holder->kind == nkVariableDef && !static_cast<VariableDef*>(holder)->isStatic) {
                    bpType* ht = static_cast<VariableDef*>(holder)->type;
                    if (ht && ht->classDef && ht->classDef->GetMember(name, stack)) {
                        delete replacement;
                        auto* self2 = new VarNode(pnThis, range);
                        self2->generated = true;
                        auto* inner = new IndexNode(self2, new StringVarNode(TypeLookup("__this"), range), true, range);
                        replacement = new IndexNode(inner, new StringVarNode(name, range), true, range);
                        // The replacement this.__this.name is already in place, so rewrite does
                        // not use the object name passed here.
                        return rewrite(pnThis);
                    }
                }
            }
            if (i < stack->boundaryFlags.size() && stack->boundaryFlags[i])
                break;
        }
        // Static members of enclosing classes, innermost first.
        for (size_t i = stack->classStack.size(); i-- > 0;) {
            // No object is at hand here, so only static members qualify.
            ClassDef* cls = stack->classStack[i];
            INode* m = cls ? cls->GetMember(name, stack) : nullptr;
            bool isStatic = IsStaticMember(m);
            if (m && m->kind == nkOverloadNode) {
                auto* o = static_cast<OverloadNode*>(m);
                // The first overload decides for the whole set.
                isStatic = !o->overloads.empty() && o->overloads[0]->isStatic;
            }
            if (isStatic)
                return rewrite(cls->name);
        }
    }
    stack->LogError(this, zbFormat("Can't resolve %s", TypeName(name)));
    return false;
}

// An argument passed by value is not assignable, while a local is. The quiet flag suppresses only
// the message, not the result.
bool VarNode::CheckLValue(VariablesStack* stack, bool quiet) {
    if (replacement)
        return replacement->CheckLValue(stack, quiet);
    if (local)
        return true;
    if (type.kind != bpNil && (type.isRef || byRefArgument))
        return true;
    if (!quiet)
        stack->LogError(this, "value is not changable");
    return false;
}

// ---------------------------------------------------------------------------
// Member lookup

namespace {

// Enters an instantiated method into a member index; null when it is not entered.
FunctionDef* MergeInstance(ClassDef* c, FunctionDef* f) {
    INode* e = nullptr;
    c->members.get(f->name, &e);
    if (!e) {
        c->members.put(f->name, f);
        return f;
    }
    if (e == f)
        return f;  // the declaration pass of the instance already entered it
    if (e->kind == nkOverloadNode) {
        static_cast<OverloadNode*>(e)->Add(f);
        return f;
    }
    if (e->kind != nkFunctionDef)
        return nullptr;
    auto* old = static_cast<FunctionDef*>(e);
    // For a class without template parameters the method already indexed wins over an equal
    // signature, and the null result makes GetMember report no member.
    if (c->templateParams.empty() &&
        (old->functionType.Same(f->functionType) || old->functionType.SameExceptReturn(f->functionType)))
        return nullptr;
    // Signatures that differ at most in the receiver's class count as the same method, and the new
    // one takes over the index entry.
    if (old->functionType.SameIgnoringReceiver(f->functionType)) {
        c->members.put(f->name, f);
        return f;
    }
    auto* set = new OverloadNode(false);
    set->Add(old);
    set->Add(f);
    c->indexOverloads.push_back(set);
    c->members.put(f->name, set);
    return f;
}

// Clones a generic method with the target's arguments, for example T replaced by int, and adds it
// to the target. Without a stack the clone is not analysed at all.
FunctionDef* InstantiateFor(ClassDef* target, ClassDef* generic, FunctionDef* f, ClassDef* pushed,
                            VariablesStack* stack) {
    auto* clone = static_cast<FunctionDef*>(f->CloneTemplate(generic->templateParams, target->templateArgs));
    clone->owner = target;
    target->methods.push_back(clone);
    if (stack) {
        stack->classStack.push_back(pushed);
        clone->PhaseOne(stack);
        // The declaration pass has to come first. The body follows only in phase 1 or once the
        // generic class is analysed; otherwise the clone stays declared only.
        if (stack->phase == 1 || generic->isAnalysed)
            clone->SemanticAnalysis(stack);
        stack->classStack.pop_back();
    }
    return clone;
}

}  // namespace

// Methods of template instances are created on demand: the first request clones the generic method
// and indexes it, so later ones can end at FindMember. A null result means that no stage found or
// entered a member.
INode* ClassDef::GetMember(short memberName, VariablesStack* stack) {
    if (INode* m = FindMember(memberName))
        return m;
    if (templateOrigin) {
        INode* g = templateOrigin->FindMember(memberName);
        if (g && g->kind == nkFunctionDef)
            return MergeInstance(this, InstantiateFor(this, templateOrigin, static_cast<FunctionDef*>(g), this, stack));
    }
    if (base && base->templateOrigin) {
        INode* g = base->templateOrigin->FindMember(memberName);
        if (g && g->kind == nkFunctionDef) {
            INode* have = base->FindMember(memberName);
            FunctionDef* f = nullptr;
            if (have && have->kind == nkFunctionDef) {
                f = static_cast<FunctionDef*>(have);
            } else if (!have) {
                // The instance belongs to the base, but the class that asked is on the class stack
                // during analysis.
                f = InstantiateFor(base, base->templateOrigin, static_cast<FunctionDef*>(g), this, stack);
                MergeInstance(base, f);
            }
            if (f)
                return MergeInstance(this, f);
        }
    }
    const char* text = TypeName(name);
    const size_t len = std::char_traits<char>::length(text);
    // Matches names such as "int[]", where characters 3 and 4 of 5 are the brackets. The length
    // test keeps the subtractions in range, and excluding arrayClass itself prevents endless
    // recursion.
    if (this != &arrayClass() && len >= 3 && text[len - 2] == '[' && text[len - 1] == ']')
        return arrayClass().GetMember(memberName, stack);
    return nullptr;
}
