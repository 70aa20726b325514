#pragma once
// The syntax-tree node base, source ranges, and the analysis context of one
// compilation with its messages and type checks.

#include <functional>
#include <string>
#include <vector>

#include "zorbel/zbTypes.h"

namespace antlr4 {
class ParserRuleContext;
namespace tree {
class TerminalNode;
}
}  // namespace antlr4

class GenInfo;
struct MIR_insn;

// First and last token index of a node in its token list; -1 for nodes the
// compiler made itself. The first token's line comes along from the parse
// (-1 when unknown): code generation reads it for every statement, and the
// token itself has long left the cache by then.
struct TokenRange {
    int firstToken = -1;
    int lastToken = -1;
    int line = -1;
    constexpr TokenRange() = default;
    constexpr TokenRange(int first, int last) : firstToken(first), lastToken(last) {}
    explicit TokenRange(antlr4::ParserRuleContext* ctx);
    explicit TokenRange(antlr4::tree::TerminalNode* node);
};

// Node kinds: also the node's tag in stored compiled code, so fixed.
enum eNodeKind : int {
    nkIndexNode = 0,
    nkCapture = 1,
    nkParam = 2,
    nkOverloadNode = 3,
    nkFunctionDef = 4,
    nkVariableDef = 5,
    nkFieldDef = 6,
    nkIFunctionDef = 7,
    nkClassDef = 8,
    nkStringNode = 9,
    nkBoolNode = 10,
    nkIntNode = 11,
    nkCharNode = 12,
    nkFloatNode = 13,
    nkVarDefNode = 14,
    nkVarNode = 15,
    nkFunctionCallNode = 16,
    nkFunctionNode = 17,
    nkSwitchNode = 18,
    nkMapConstructor = 19,
    nkArrayConstructor = 20,
    nkReturnNode = 21,
    nkBlockNode = 22,
    nkBreakNode = 23,
    nkContinueNode = 24,
    nkWhileNode = 25,
    nkBranchNode = 26,
    nkRangeNode = 27,
    nkNullNode = 28,
    nkForeachNode = 29,
    nkForNode = 30,
    nkAssignNode = 31,
    nkLocalNode = 32,
    nkNewNode = 33,
    nkIsNode = 34,
    nkAsNode = 35,
    nkTernaryNode = 36,
    nkNewClassNode = 37,
    nkOptNode = 38,
    nkDoubleNode = 39,
    nkExtensionDef = 40,
    nkInt64Node = 41,
    nkEnumDef = 42,
    nkDefaultNode = 43,
    nkIFieldDef = 44,
    nkStringVarNode = 45,
};

using TemplateNames = std::vector<short>;
using TemplateTypes = std::vector<bpType>;
// Called with (node, parent) for every node a walk meets.
using NodeVisitor = std::function<void(INode* node, INode* parent)>;

class INode {
public:
    // The format version of the stored compiled code being read; set by the
    // container reader before its first record and kept until the next one.
    static int Version;

    // The enclosing node, set by an editor's language service when it walks
    // the tree it parsed; null elsewhere. Ahead of the narrow members so that
    // a derived node's first small members fill the space behind them.
    INode* parent = nullptr;
    int kind;
    TokenRange range;
    bool executable = false;  // may stand as a statement of a block

    explicit INode(int nodeKind, TokenRange r = TokenRange()) : kind(nodeKind), range(r) {}
    virtual ~INode() = default;
    INode(const INode&) = delete;
    INode& operator=(const INode&) = delete;

    // False stops the analysis of the enclosing construct.
    virtual bool SemanticAnalysis(VariablesStack*) { return true; }
    virtual bool CheckLValue(VariablesStack* stack, bool quiet);
    virtual bool HasReturn() { return false; }
    // Owned by the node or a preset; may be null while a type is still to be inferred.
    virtual bpType* GetType();
    virtual INode* GetAttachedNode() { return nullptr; }
    // A deep copy with the template parameters replaced, or null.
    virtual INode* CloneTemplate(const TemplateNames&, const TemplateTypes&) { return nullptr; }
    virtual std::string ToCode(int /*indent*/) { return {}; }
    virtual void Traverse(INode* parent, const NodeVisitor& visit) { visit(this, parent); }

    // Code generation: leaves the node's value in the state's current result;
    // true only when the node itself branched to the two labels. `dest` is a
    // register, -1 for any, -2 for the condition of a branch.
    virtual bool Gen2(GenInfo&, bpType* /*wanted*/, MIR_insn* /*trueLabel*/, MIR_insn* /*falseLabel*/, int /*dest*/) {
        return false;
    }
    // Creates and clears the variables a statement binds inside expressions.
    virtual void Gen2Inactive(GenInfo&) {}
    // Stores the value node into the place this node denotes.
    virtual void GenAssign2(GenInfo&, INode* /*value*/) {}
};

// One compiler message.
struct TError {
    std::string message;
    int isError = 1;  // 1 error, 0 warning
    int firstToken = 0;
    int lastToken = 0;
};

// Where a parameter or a foreach loop variable is declared.
struct ArgEntry {
    bpType* type = nullptr;        // not owned
    INode* foreachNode = nullptr;  // the loop of a loop variable
    int index = 0;                 // parameter position
};

class FunctionDef;
class FunctionNode;

class VariablesStack {
public:
    int phase = 0;                                   // 1 while the driver runs the analysis pass
    std::vector<std::vector<INode*>*> callArgLists;  // innermost call last; not owned
    std::vector<ClassDef*> classStack;
    std::vector<TError> messages;
    HashMap<short, ClassDef*> localClasses{128};
    HashMap<short, EnumDef*> localEnums{128};
    std::vector<HashMap<short, INode*>*> variableScopes;
    std::vector<HashMap<short, ArgEntry>*> argumentScopes;
    std::vector<bool> boundaryFlags;
    bpType* resolveHint = nullptr;
    std::vector<bpType*> resolveHints;
    bool builtinMode = false;
    std::vector<INode*> flowNodes;
    // Classes whose declaration pass is under way, each inside the one that
    // needed it (its base, a type it names); and whether a chain went past
    // kZbMaxClassChain, which ends the declaration passes.
    int declarationDepth = 0;
    bool declarationsTooDeep = false;

    VariablesStack() = default;
    ~VariablesStack();
    VariablesStack(const VariablesStack&) = delete;
    VariablesStack& operator=(const VariablesStack&) = delete;

    void LogError(INode* node, const std::string& message);
    void LogWarning(INode* node, const std::string& message);
    bool HasErrors() const;

    void ScopeIn(bool boundary);
    void ScopeOut();
    void ScopeVar(INode* def, short name);
    void ArgVar(INode* where, bpType* type, int index, short name);
    void ArgVar(bpType* type, INode* loop, short name);
    void RemoveArg(short name);

    void AddResolveHint(bpType* type);
    void PopResolveHint();

    bool CheckType(const bpType* expected, const bpType* actual, INode* node, bool quiet);
    bool CheckFunc(const bpType* function, const std::vector<INode*>& args, INode* node, bool quiet);

    // Flow searches from the innermost node outward.
    void CheckReturn(INode* node, bpType* type);
    INode* CheckBreak(INode* node);
    INode* CheckContinue(INode* node);
    // Adds a plain-function literal to the function literals of the class on top of classStack.
    void AddFuncNode(FunctionNode* literal);
    // The innermost function definition on flowNodes (literals and loops passed over).
    FunctionDef* CurrentFunction() const;
};

// printf-style formatting of compiler messages.
std::string zbFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
