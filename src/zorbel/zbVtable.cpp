// Main-table function lists, table blocks, the run-time type records of a
// class, and the class's code generation entry.

#include <cstddef>
#include <cstdlib>
#include <new>

#include "zorbel/zbClass.h"
#include "zorbel/zbGen.h"
#include "zorbel/zbStruct.h"

namespace {

void PutAt(std::vector<FunctionDef*>& list, int slot, FunctionDef* f) {
    if (slot < 0)
        return;
    if (static_cast<size_t>(slot) >= list.size())
        list.resize(static_cast<size_t>(slot) + 1, nullptr);
    list[static_cast<size_t>(slot)] = f;
}

}  // namespace

template <class T>
T* ClassDef::NewRecord() {
    void* block = std::calloc(1, sizeof(T));
    if (!block)
        return nullptr;
    ownedBlocks.push_back(block);
    return new (block) T();
}

void ClassDef::BuildVtable(std::vector<FunctionDef*>& list) {
    if (base && base != this)
        base->BuildVtable(list);
    else if (list.empty())
        list.assign(2, nullptr);
    if (list.size() < 2)
        list.resize(2, nullptr);
    list[0] = destructor;
    for (FunctionDef* f : methods) {
        if (f->isStatic)
            continue;  // never in a table, so never numbered
        if (f->IsVirtual())
            list.push_back(f);
        else if (f->virtualMode == vmOverride && f->slot != kNoSlot)
            PutAt(list, f->slot, f);
    }
    for (FieldDef* p : properties) {
        if (p->isVirtual) {
            list.push_back(p->getter);
            list.push_back(p->setter);
        } else if (p->isOverride && p->slot != kNoSlot) {
            if (p->getter)
                PutAt(list, p->slot, p->getter);
            if (p->setter)
                PutAt(list, p->slot + 1, p->setter);
        }
    }
}

void ClassDef::MakeTypeRecords() {
    if (isStruct)
        return;
    if (!typeDescriptor) {
        // A native class's records come with its table.
        if (!locators.empty() && locators[0]->typeDescriptor) {
            typeDescriptor = locators[0]->typeDescriptor;
        } else if ((typeDescriptor = NewRecord<TypeDescriptor>())) {
            typeDescriptor->name = TypeName(name);
        }
    }
    if (!hierarchy)
        hierarchy = NewRecord<HierarchyDescriptor>();
}

void ClassDef::GenerateCompleteObjectLocator() {
    if (!locators.empty() || isStruct)
        return;
    MakeTypeRecords();
    if (!typeDescriptor || !hierarchy)
        return;
    static thread_local std::vector<ClassDef*> chain;  // kept for the next class
    chain.clear();
    for (ClassDef* c = this; c && chain.size() < (1u << 16); c = c->base) {
        chain.push_back(c);
        if (c->base == c)
            break;
    }
    // The class's locators, its list of base records, the word that points to
    // the list and the base records lie in one block: an allocation each cost
    // more than filling them.
    const size_t count = chain.size() + interfaces.size(), nlocators = 1 + interfaces.size();
    constexpr size_t kAlign = alignof(std::max_align_t);
    auto round = [](size_t n) { return (n + kAlign - 1) / kAlign * kAlign; };
    const size_t locatorBytes = round(nlocators * sizeof(CompleteObjectLocator)),
                 listBytes = round(count * sizeof(BaseDescriptor*)), holderBytes = round(sizeof(BaseDescriptor**));
    char* block =
        static_cast<char*>(std::calloc(1, locatorBytes + listBytes + holderBytes + count * sizeof(BaseDescriptor)));
    if (!block)
        return;
    ownedBlocks.push_back(block);
    auto* locatorAt = reinterpret_cast<CompleteObjectLocator*>(block);
    auto** list = reinterpret_cast<BaseDescriptor**>(block + locatorBytes);
    auto* holder = reinterpret_cast<BaseDescriptor***>(block + locatorBytes + listBytes);
    auto* baseAt = reinterpret_cast<BaseDescriptor*>(block + locatorBytes + listBytes + holderBytes);
    locators.reserve(nlocators);
    auto locatorFor = [&](int index, uint32_t offset) {
        auto* l = new (locatorAt + index) CompleteObjectLocator();
        l->subObjectOffset = offset;
        l->typeDescriptor = typeDescriptor;
        l->hierarchy = hierarchy;
        l->tableIndex = index;
        l->classDef = this;
        locators.push_back(l);
    };
    locatorFor(0, 0);
    *holder = list;
    hierarchy->signature = 0;
    hierarchy->attributes = 1;
    hierarchy->entryCount = static_cast<int32_t>(count);
    hierarchy->entries = holder;

    size_t n = 0;
    for (ClassDef* c : chain) {
        c->MakeTypeRecords();
        auto* b = new (baseAt + n) BaseDescriptor();
        b->type = c->typeDescriptor;
        b->containedBases = 1;
        list[n++] = b;
    }
    for (size_t i = 0; i < interfaces.size(); ++i) {
        ClassDef* in = interfaces[i];
        in->MakeTypeRecords();
        const uint32_t offset = i < interfaceOffsets.size() ? interfaceOffsets[i] : 0;
        auto* b = new (baseAt + n) BaseDescriptor();
        b->type = in->typeDescriptor;
        b->memberOffset = static_cast<int32_t>(offset);
        list[n++] = b;
        locatorFor(static_cast<int>(i) + 1, offset);
    }
}

int ClassDef::InterfaceOffset(const ClassDef* target) const {
    if (target == this)
        return 0;
    for (size_t i = 0; i < interfaces.size(); ++i)
        if (interfaces[i] == target)
            return i < interfaceOffsets.size() ? static_cast<int>(interfaceOffsets[i]) : 0;
    return 0;
}

void** ClassDef::AllocateTable(size_t entries) {
    // The locator word, the slots, and two spare words.
    auto** block = static_cast<void**>(std::calloc(entries + 3, sizeof(void*)));
    if (!block)
        return nullptr;
    vtables.push_back(block + 1);
    return block + 1;
}

void ClassDef::MakeBuiltinTable() {
    // A native class has the table of its prototype object.
    if (!isBuiltIn || nativeFactory || isStruct || isInterface || !interfaces.empty() || !vtables.empty() ||
        !locators.empty())
        return;
    FunctionDef* d = destructor;
    for (ClassDef* c = base; !d && c && c != this; c = c->base)
        d = c->destructor;
    vtableFunctions.assign(2, d);
    void** table = AllocateTable(vtableFunctions.size());
    if (!table)
        return;
    table[0] = d ? d->nativeEntry : nullptr;
    GenerateCompleteObjectLocator();
    if (typeDescriptor)
        typeDescriptor->table = table;
    if (!locators.empty())
        table[-1] = locators[0];
}

// ---------------------------------------------------------------------------
// Code generation entry

void GeneratorFactory::AddDepends(ClassDef* c) {
    if (!c)
        return;
    for (ClassDef* q : classQueue)
        if (q == c)
            return;
    classQueue.push_back(c);
}

void GeneratorFactory::AddDepends(FunctionDef* f) {
    if (!f)
        return;
    if (f->owner && f->functionKind >= fkConstructor) {
        AddDepends(f->owner);
        return;
    }
    for (FunctionDef* q : functionQueue)
        if (q == f)
            return;
    functionQueue.push_back(f);
}

void FunctionDef::GenerateCodePhase1(GeneratorFactory* factory) {
    if (!generatedCode && factory)
        generatedCode = factory->GenerateFunction(this);
}

void ClassDef::AllocateTables() {
    if (!vtables.empty() || isStruct || isBuiltIn || !templateParams.empty())
        return;
    void** main = AllocateTable(vtableFunctions.size());
    for (const auto& list : interfaceTables)
        AllocateTable(list.size());
    if (locators.empty() && typeDescriptor)
        typeDescriptor->table = main;
}

void ClassDef::GenerateCodePhase1(GeneratorFactory* factory) {
    if (!templateParams.empty() || isBuiltIn || codeStarted || !factory)
        return;
    codeStarted = true;
    AllocateTables();
    auto generate = [&](FunctionDef* f) {
        if (f && !f->generatedCode)
            f->GenerateCodePhase1(factory);
    };
    if (constructors)
        for (FunctionDef* f : constructors->overloads)
            if (!f->nativeEntry)
                generate(f);
    generate(destructor);
    generate(staticInitialiser);
    generate(staticFinaliser);
    for (size_t i = 0; i < methods.size(); ++i)
        if (!methods[i]->nativeEntry)
            generate(methods[i]);
    for (FieldDef* p : properties) {
        if (p->nativeGetter || p->nativeSetter)
            continue;
        generate(p->getter);
        generate(p->setter);
    }
    // Generating a closure may add more of them.
    for (size_t i = 0; i < closures.size(); ++i)
        factory->GenerateClosure(closures[i]);
}

bool GenerateClassCode(ClassDef* c, GeneratorFactory* factory) {
    if (!c || !factory)
        return false;
    if (!c->isBuiltIn && c->templateParams.empty())
        c->GenerateCodePhase1(factory);
    // Both queues may grow while they are drained.
    size_t ci = 0, fi = 0;
    while (ci < factory->classQueue.size() || fi < factory->functionQueue.size()) {
        for (; ci < factory->classQueue.size(); ++ci)
            factory->classQueue[ci]->GenerateCodePhase1(factory);
        for (; fi < factory->functionQueue.size(); ++fi) {
            FunctionDef* f = factory->functionQueue[fi];
            if (!f->generatedCode)
                f->GenerateCodePhase1(factory);
        }
    }
    if (!factory->Compile())
        return false;
    factory->FillTables(c);
    for (size_t i = 0; i < factory->classQueue.size(); ++i)
        if (factory->classQueue[i] != c)
            factory->FillTables(factory->classQueue[i]);
    return true;
}

// ---------------------------------------------------------------------------
// Printing and traversal

std::string ClassDef::ToCode(int indent) {
    std::string out = std::string("class ") + TypeName(name);
    if (!supers.empty()) {
        out += " : ";
        for (const bpType& s : supers)
            out += s.GetName(true);
    }
    out += "\n{\n";
    auto add = [&](INode* n) {
        if (n)
            out += n->ToCode(indent + 2);
    };
    if (constructors)
        for (FunctionDef* f : constructors->overloads)
            add(f);
    add(destructor);
    add(staticInitialiser);
    add(staticFinaliser);
    for (VariableDef* v : fields)
        add(v);
    for (FunctionDef* f : methods)
        add(f);
    for (FieldDef* p : properties)
        add(p);
    for (IFunctionDef* m : interfaceMethods)
        add(m);
    for (IFieldDef* p : interfaceProperties)
        add(p);
    return out + "\n}\n";
}

void ClassDef::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (IFunctionDef* m : interfaceMethods)
        m->Traverse(this, visit);
    for (IFieldDef* p : interfaceProperties)
        p->Traverse(this, visit);
    for (FieldDef* p : properties)
        p->Traverse(this, visit);
    for (VariableDef* v : fields)
        v->Traverse(this, visit);
    for (FunctionDef* f : methods)
        f->Traverse(this, visit);
    if (constructors)
        constructors->Traverse(this, visit);
    if (destructor)
        destructor->Traverse(this, visit);
    if (staticInitialiser)
        staticInitialiser->Traverse(this, visit);
}
