#pragma once
// Test helpers for analysing statements inside a method, the way the class
// passes analyse a method body.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zbBuilder.h"
#include "zorbel/zbStatements.h"

namespace zbtest {

inline VarNode* Var(const char* name) { return new VarNode(TypeLookup(name), kSource); }
inline IndexNode* Member(INode* object, const char* name) {
    return new IndexNode(object, new StringVarNode(TypeLookup(name), kSource), true, kSource);
}
inline IndexNode* At(INode* object, INode* index) { return new IndexNode(object, index, false, kSource); }
inline FunctionCallNode* Call(INode* callee, std::vector<INode*> args = {}) {
    return new FunctionCallNode(callee, std::move(args), kSource);
}
inline VarDefNode* Local(const char* name, const bpType* type, INode* init = nullptr) {
    return new VarDefNode(TypeLookup(name), type ? new bpType(*type) : nullptr, init, kSource);
}
inline BlockNode* Block(std::vector<INode*> statements) {
    auto* b = new BlockNode(kSource);
    b->statements = std::move(statements);
    return b;
}

// Gives f the statements as its body, declares the class and analyses f the
// way the class's analysis does. Answers the messages.
inline std::string RunBody(Builder& b, ClassDef* c, FunctionDef* f, std::vector<INode*> statements) {
    delete f->body;
    f->body = Block(std::move(statements));
    if (!c->phaseTwoDone)
        b.Declare(c);
    b.stack.messages.clear();
    b.stack.classStack.push_back(c);
    f->analysed = false;
    f->SemanticAnalysis(&b.stack);
    b.stack.classStack.pop_back();
    return b.Messages();
}

// An open method context for analysing single nodes: the class on the class
// stack, a function on the flow stack, a boundary scope with "this".
class InMethod {
public:
    InMethod(Builder& b, ClassDef* c, std::initializer_list<std::pair<const char*, bpType>> params = {}) : b_(b) {
        if (!c->phaseTwoDone)
            b.Declare(c);
        fn_.owner = c;
        fn_.returnType = bpType(bpFlowIn);  // the first return fixes it
        b.stack.classStack.push_back(c);
        b.stack.flowNodes.push_back(&fn_);
        b.stack.ScopeIn(true);
        self_ = SelfType(c);
        b.stack.ArgVar(nullptr, &self_, 0, pnThis);
        int i = 1;
        for (auto& p : params) {
            types_.push_back(std::make_unique<bpType>(p.second));
            types_.back()->ResolveNames(&b.stack, nullptr);
            b.stack.ArgVar(nullptr, types_.back().get(), i++, TypeLookup(p.first));
        }
    }
    ~InMethod() {
        b_.stack.ScopeOut();
        b_.stack.flowNodes.pop_back();
        b_.stack.classStack.pop_back();
    }
    FunctionDef& function() { return fn_; }
    // Analyses a node (kept alive by the context) and answers its result.
    bool Analyse(INode* n) {
        nodes_.emplace_back(n);
        return n->SemanticAnalysis(&b_.stack);
    }

private:
    Builder& b_;
    FunctionDef fn_;
    bpType self_;
    std::vector<std::unique_ptr<bpType>> types_;
    std::vector<std::unique_ptr<INode>> nodes_;
};

}  // namespace zbtest
