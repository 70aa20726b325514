#pragma once
// The code-generation batch of one machine-code module: the queues of classes
// and functions that generated code depends on, and the generator behind it.

#include <vector>

class ClassDef;
class FunctionDef;
class FunctionNode;

class GeneratorFactory {
public:
    std::vector<ClassDef*> classQueue;        // append-only, each class once
    std::vector<FunctionDef*> functionQueue;  // append-only, each function once

    virtual ~GeneratorFactory() = default;

    void AddDepends(ClassDef* c);
    // Constructors, destructors and static functions are generated with their
    // class, so the class is queued for them.
    void AddDepends(FunctionDef* f);

    // Emits one function's code and returns its code item (null on failure).
    virtual void* GenerateFunction(FunctionDef* f) = 0;
    // Emits a closure's code unless done already.
    virtual void GenerateClosure(FunctionNode* f) = 0;
    virtual bool Compile() = 0;
    // Fills the class's tables once the module is compiled.
    virtual void FillTables(ClassDef* c) = 0;
};

// Generates a class and everything it queues, compiles, then fills the tables.
bool GenerateClassCode(ClassDef* c, GeneratorFactory* factory);
