// The editor's compile-and-run entry points: a compile unit compiled to
// machine code with its static constructors run, and a statement block run
// once as a temporary function; both only through the script error trap.

#include <algorithm>

#include "base/wxlog.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "langservice/zorbel/ZorbelLangInterface.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbTreeCreator.h"

namespace {

// Enumerations of units the editor compiled: the compiled code may still
// name them, so they stay for the run.
std::vector<EnumDef*>& KeptEnums() {
    static auto* list = new std::vector<EnumDef*>();
    return *list;
}

void LogReport(const std::string& text, const ZbTokenList* tokens, const std::vector<TError>& messages) {
    if (wxLog::loglevel < 2)
        return;
    for (const std::string& line : ZbReportMessages(text, tokens, messages))
        wxLog::log(2, L"%s", line.c_str());
}

}  // namespace

std::vector<ClassDef*> ELoad(std::string source) {
    std::vector<ClassDef*> result;
    typeNodes().clear();
    VarNodes().clear();
    VariablesStack parseStack;
    // Syntax errors are logged with their line as they are found.
    CompileResult r = CompileResult::LoadCode(source, parseStack);
    if (parseStack.HasErrors())
        return result;
    VariablesStack stack;
    for (ClassDef* c : r.classes)
        if (c)
            stack.localClasses.put(c->name, c);
    for (EnumDef* e : r.enums)
        if (e)
            stack.localEnums.put(e->name, e);
    std::vector<ClassDef*> classes;
    for (auto& entry : stack.localClasses)
        if (entry.second)
            classes.push_back(entry.second);
    for (ClassDef* c : classes)
        c->PhaseOne(&stack);
    for (ExtensionDef* x : r.extensions)
        if (x)
            x->PhaseOne(&stack);
    if (!stack.declarationsTooDeep) {
        for (ClassDef* c : classes)
            c->PhaseTwo(&stack);
        stack.phase = 1;
        for (ClassDef* c : classes)
            c->SemanticAnalysis(&stack);
        for (ExtensionDef* x : r.extensions)
            if (x)
                x->SemanticAnalysis(&stack);
    }
    LogReport(source, r.tokens.get(), stack.messages);
    const bool errors =
        std::any_of(stack.messages.begin(), stack.messages.end(), [](const TError& e) { return e.isError == 1; });
    // Classes analysis made (closures, state machines, instances) go with them.
    classes.clear();
    for (auto& entry : stack.localClasses)
        if (entry.second)
            classes.push_back(entry.second);
    if (errors || stack.declarationsTooDeep) {
        // Nothing was generated: the definitions can go at once.
        r.classes = classes;
        for (auto& entry : stack.localEnums)
            if (std::find(r.enums.begin(), r.enums.end(), entry.second) == r.enums.end())
                r.enums.push_back(entry.second);
        for (ExtensionDef* x : r.extensions)
            if (x)
                for (FunctionDef* f : x->methods)
                    if (f && f->owner && std::find(classes.begin(), classes.end(), f->owner) == classes.end()) {
                        // Bound into a class of another unit: taken out again.
                        ClassDef* t = f->owner;
                        INode* e = nullptr;
                        if (t->members.get(f->name, &e) && e == f)
                            t->members.remove(f->name);
                        t->extensionMethods.erase(
                            std::remove(t->extensionMethods.begin(), t->extensionMethods.end(), f),
                            t->extensionMethods.end());
                    }
        r.DeleteDefinitions();
        return result;
    }
    for (ClassDef* c : classes)
        c->EGenCode(r.tokens.get());
    result = classes;
    for (ClassDef* c : classes) {
        if (!c->staticInitialiser || c->staticsInitialised)
            continue;
        // A failure is reported by the trap; the next class still runs.
        ZBCall(c->staticInitialiser);
        c->staticsInitialised = true;
    }
    ZbSortCompiled();
    for (ClassDef* c : classes)
        tocleanup().push_back(c);
    for (ExtensionDef* x : r.extensions)
        if (x)
            tocleanupext().push_back(x);
    for (auto& entry : stack.localEnums)
        if (entry.second)
            KeptEnums().push_back(entry.second);
    return result;
}

intptr_t EExec(std::string source) {
    typeNodes().clear();
    VarNodes().clear();
    TZorbelSyntax syntax;
    if (!syntax.Parse(source, eZorbelEntry::Block) || !syntax.Tree()) {
        VariablesStack stack;
        ErrorListener listener(source, &stack);
        for (const TSyntaxError& e : syntax.Errors())
            listener.syntaxError(static_cast<int>(e.line), static_cast<int>(e.column), e.message,
                                 static_cast<int>(e.tokenIndex));
        return 0;
    }
    INode* body = nullptr;
    try {
        ZorbelTreeCreator creator;
        antlrcpp::Any built = syntax.Tree()->accept(&creator);
        if (built.is<INode*>())
            body = built.as<INode*>();
    } catch (const std::exception&) {
        body = nullptr;
    }
    if (!body || body->kind != nkBlockNode) {
        delete body;
        return 0;
    }
    ZbTokenList tokens;
    VariablesStack stack;
    FunctionDef f;
    f.body = static_cast<BlockNode*>(body);
    f.isStatic = true;
    f.virtualMode = vmNone;
    stack.phase = 0;
    f.PhaseOne(&stack);
    f.returnType = bpType(bpFlowIn);
    stack.phase = 1;
    f.SemanticAnalysis(&stack);
    // The type the returns gave (none: nothing) is the one generated.
    if (f.returnType.kind == bpFlowIn)
        f.returnType = bpType();
    if (!f.functionType.templateArgs.empty())
        f.functionType.templateArgs.back() = f.returnType;
    // It runs only when analysis had nothing at all to say.
    if (!stack.messages.empty())
        return 0;
    {
        ZorbelGen2 batch(nullptr);
        f.GenerateCodePhase1(&batch);
        if (!batch.Compile() || !f.entry)
            return 0;
    }
    const intptr_t result = reinterpret_cast<intptr_t>(ZBCall(&f));
    // A 32-bit result leaves the upper half of the register undefined.
    if (f.returnType.Is4BytesType())
        return static_cast<int32_t>(result);
    return f.returnType.kind == bpNil ? 0 : result;
}
