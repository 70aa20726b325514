/*
 * Turns a glslang syntax tree into shader source for GLSL ES 1.00, HLSL 3, HLSL 4, PSSL, Metal or
 * GLSL 4.50. output() sets the target's flags and vector names, writes the declarations and
 * registers each name with a marker. THLSLTraverser then walks the functions, and visitSymbol
 * turns the marker into a prefix such as input. where the target needs one. Emission computes the
 * word offsets shared by the reflection text and the Metal structs. The vector names, varying
 * names and fallback count are process-wide, so two calls of output() must not overlap.
 */
#include "graphics/shaders/hlslOutput.h"

#include <glslang/Include/InfoSink.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

using namespace glslang;

namespace {

// Process-wide vector names of the current target (see output()).
const char* floatArrName = "vec";
// The name without its size, which typeName and the constructors append: bvec and 3 give bvec3,
// bool and 3 give bool3.
const char* boolArrName = "bvec";

const char* const kLetters[4] = {"x", "y", "z", "w"};

// Labels written by the current or last output() call.
int g_fallbacks = 0;
std::string g_firstFallback;

// Counts each construct that was written as a label instead of code and keeps the label of the
// first one, which outputFallbacks() reports. output() resets both at its start.
void noteFallback(const char* label) {
    if (g_fallbacks++ == 0)
        g_firstFallback = label;
}

// Rounds a word offset up to the next register of four words: 5 becomes 8, and 8 stays 8.
int round4(int v) { return (v + 3) & ~3; }

bool isFloatType(const TType& t) { return t.getBasicType() == EbtFloat || t.getBasicType() == EbtDouble; }

// --- type classes of the constant packing --------------------------------

int elementAlignment(const TType& t) {
    // The result 4 asks for a fresh register, 1 allows sharing one as far as alignAt permits, and
    // 0 stands for a type without a place in the constants. Structs, square float matrices and
    // four-component number vectors give 4; a vec3 or a float gives 1.
    if (t.isStruct())
        return 4;
    if (t.isMatrix()) {
        if (!isFloatType(t))
            return 0;
        int c = t.getMatrixCols(), r = t.getMatrixRows();
        return (c == r && c >= 2) ? 4 : 0;
    }
    switch (t.getBasicType()) {
    case EbtFloat:
    case EbtDouble:
    case EbtInt:
    case EbtUint: return t.getVectorSize() == 4 ? 4 : 1;
    case EbtBool: return 1;
    default: return 0;
    }
}

// Sizes are counted in words of four bytes. A struct is the plain sum of its members without the
// gaps between them: a vec3 and a vec4 give 3 + 4 = 7, and the gaps come from alignAt when the
// members are placed.
int elementSize(const TType& t) {
    if (t.isStruct()) {
        int s = 0;
        for (const auto& m : *t.getStruct())
            s += elementSize(*m.type);
        return s;
    }
    if (t.isMatrix()) {
        if (!isFloatType(t) || t.getMatrixCols() != t.getMatrixRows())
            return 0;
        // mat2 counts its four floats (it would otherwise overlap what follows).
        int c = t.getMatrixCols();
        return c == 4 ? 16 : c == 3 ? 9 : c == 2 ? 4 : 0;
    }
    switch (t.getBasicType()) {
    case EbtFloat:
    case EbtDouble:
    case EbtInt:
    case EbtUint: return t.getVectorSize();
    case EbtBool: return 1;
    default: return 0;
    }
}

// The number of four-word registers a value takes, used to number the c registers of HLSL 3. A
// struct of 7 words takes round4(7) / 4 = 2, a mat3 with its 9 words takes 3, one for each column.
int registerSize(const TType& t) {
    if (t.isStruct())
        return round4(elementSize(t)) / 4;
    if (t.isMatrix()) {
        int s = elementSize(t);
        return s == 16 ? 4 : s == 9 ? 3 : s == 4 ? 2 : 0;
    }
    if (t.getBasicType() == EbtBool)
        return 0;
    return elementSize(t) > 0 ? 1 : 0;
}

// Moves offset to where a value of alignment class A and size S is placed.
void alignAt(bool sm4, int& offset, int alignment, int size) {
    // A scalar fills the next free word in shader model 4, whatever stands before it.
    if (sm4 && alignment == 1 && size == 1)
        return;
    // Outside shader model 4 the size counts as 4, so each value starts a register. Otherwise a
    // vec3 moves on only when it would cross a register's end. At offset 1 the next boundary is 4
    // and 4 - 1 = 3 words are left, so it stays; at offset 2 only 2 are left, so it moves to 4.
    int s = sm4 ? size : 4;
    int a = round4(offset);
    if (s == 3 && a - offset < 3)
        offset = a;
    else if (s == 4 || alignment == 4)
        offset = a;
}

// The vec3 case: a three-component vector or a 3x3 matrix.
bool isVec3(const TType& t) { return !t.isMatrix() && !t.isStruct() && t.getVectorSize() == 3; }

// Words that GLSL 1.10 leaves free for names but HLSL, PSSL or Metal (C++)
// reserve, and the names the emitted code itself declares. Sorted.
const char* const kReservedWords[] = {
    "AppendStructuredBuffer",
    "BlendState",
    "Buffer",
    "ByteAddressBuffer",
    "ConstantBuffer",
    "Constants",
    "PS_INPUT",
    "RWBuffer",
    "RWTexture2D",
    "SamplerComparisonState",
    "SamplerState",
    "StructuredBuffer",
    "Texture1D",
    "Texture2D",
    "Texture3D",
    "TextureCube",
    "VS_INPUT",
    "VS_OUTPUT",
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "bitand",
    "bitor",
    "catch",
    "cbuffer",
    "char",
    "column_major",
    "compile",
    "compl",
    "constant",
    "constants",
    "constexpr",
    "decltype",
    "delete",
    "device",
    "dword",
    "explicit",
    "export",
    "fragment",
    "friend",
    "fs_func",
    "groupshared",
    "int16_t",
    "int32_t",
    "int64_t",
    "int8_t",
    "kernel",
    "line",
    "lineadj",
    "linear",
    "matrix",
    "metal",
    "min10float",
    "min12int",
    "min16float",
    "min16int",
    "min16uint",
    "mutable",
    "mv_vertexId",
    "new",
    "noexcept",
    "nointerpolation",
    "noperspective",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "outColor",
    "packoffset",
    "pass",
    "point",
    "precise",
    "private",
    "protected",
    "ptrdiff_t",
    "register",
    "row_major",
    "sample",
    "sampler",
    "shared",
    "signed",
    "size_t",
    "snorm",
    "stateblock",
    "string",
    "tbuffer",
    "technique",
    "texture",
    "texture2d",
    "thread",
    "threadgroup",
    "throw",
    "triangle",
    "triangleadj",
    "try",
    "typeid",
    "typename",
    "uchar",
    "uint16_t",
    "uint32_t",
    "uint64_t",
    "uint8_t",
    "ulong",
    "unorm",
    "ushort",
    "vector",
    "vertex",
    "virtual",
    "vs_func",
    "wchar_t",
    "xor",
    "xor_eq",
};

// Also the vector and matrix type names (float2, half3x3, uint4, ...).
bool isReserved(const TString& name) {
    // The binary search compares by strcmp, so the table must stay in byte order, with capitals
    // before small letters: VS_OUTPUT stands before alignas. A word added out of order could be
    // missed, along with others.
    if (std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), name.c_str(),
                           [](const char* a, const char* b) { return std::strcmp(a, b) < 0; }))
        return true;
    static const char* const kBases[] = {"float",       "half",         "int",          "uint",        "bool",
                                         "short",       "ushort",       "char",         "uchar",       "double",
                                         "long",        "ulong",        "packed_float", "packed_half", "packed_int",
                                         "packed_uint", "packed_uchar", "packed_char",  "packed_short"};
    // What follows the base must be one digit from 1 to 4, or two with an x between them, and then
    // the end. So float3 and half3x3 are reserved, while float5 and float3a are free. The tests
    // stop at the first mismatch and so don't read past the closing zero.
    for (const char* b : kBases) {
        size_t n = std::strlen(b);
        if (name.compare(0, n, b) != 0)
            continue;
        const char* rest = name.c_str() + n;
        auto dim = [](char c) { return c >= '1' && c <= '4'; };
        if ((dim(rest[0]) && rest[1] == 0) || (dim(rest[0]) && rest[1] == 'x' && dim(rest[2]) && rest[3] == 0))
            return true;
    }
    return false;
}

// --- the walker ----------------------------------------------------------

struct PackedUniform {
    TIntermSymbol* symbol;
    std::vector<int> offsets;  // word offset of each element (struct: each array element's start)
    int end = 0;               // running offset after it
};

// Writes the text of the functions to sink.debug while walking the tree. The base class is set to
// call the visit methods only before a node's children. A method that returns false has dealt with
// the children itself, as it must when text goes between them; one that returns true lets glslang
// walk them next.
class THLSLTraverser : public TIntermTraverser {
public:
    THLSLTraverser(TInfoSink& s, TIntermNode* r) : TIntermTraverser(true, false, false), sink(s), root(r) {}

    void visitSymbol(TIntermSymbol* node) override;
    void visitConstantUnion(TIntermConstantUnion* node) override;
    bool visitBinary(TVisit, TIntermBinary* node) override;
    bool visitUnary(TVisit, TIntermUnary* node) override;
    bool visitSelection(TVisit, TIntermSelection* node) override;
    bool visitAggregate(TVisit, TIntermAggregate* node) override;
    bool visitLoop(TVisit, TIntermLoop* node) override;
    bool visitBranch(TVisit, TIntermBranch* node) override;
    bool visitSwitch(TVisit, TIntermSwitch* node) override;

    // Looks a name up and registers it at the current scope if it is new. The result -1 therefore
    // means that this is the first sight of the name and the caller has to declare it. Only the
    // pointer is stored, so the text has to outlive the traverser's use of it, as names in the
    // tree do.
    int IsDefine(const char* name) {
        for (auto& n : names)
            if (std::strcmp(n.first, name) == 0)
                return n.second;
        names.emplace_back(name, scopeDepth);
        return -1;
    }
    // The same lookup without registering, for callers that only want to know the marker.
    int TestDefine(const char* name) const {
        for (auto& n : names)
            if (std::strcmp(n.first, name) == 0)
                return n.second;
        return -1;
    }
    void Define(const char* name, int value) { names.emplace_back(name, value); }
    void ScopeIn() { ++scopeDepth; }
    // Forgets the names registered at the depth being left or deeper. On leaving depth 2 a local
    // from depth 2 goes, while one from depth 1 stays; the negative markers of uniforms, inputs
    // and outputs are smaller than any such depth and survive too.
    void ScopeLeave() {
        int d = scopeDepth--;
        std::vector<std::pair<const char*, int>> kept;
        for (auto& n : names)
            if (n.second < d)
                kept.push_back(n);
        names.swap(kept);
    }

    void w(const char* s) { sink.debug << s; }
    // TStrings written are names from the source (variables, functions,
    // fields, struct types): those the target reserves get a suffix.
    void w(const TString& s) { sink.debug << ident(s).c_str(); }
    // A variable called sample is written as sample_ for HLSL, PSSL and Metal, at its declaration
    // and at its uses alike, since both come through here.
    TString ident(const TString& name) const { return renameReserved && isReserved(name) ? name + "_" : name; }
    // Text built as std::string or given as a literal is written unchanged. Whoever joins a source
    // name into such text has to pass it through ident first, or declaration and use may end up
    // with different names.
    void w(const std::string& s) { sink.debug << s.c_str(); }
    void wi(int v) { sink.debug << std::to_string(v).c_str(); }
    void indent() {
        for (int i = 0; i < depth; ++i)
            w(" ");
    }
    void walk(TIntermNode* n) {
        if (n)
            n->traverse(this);
    }
    // Walks n as an expression (a condition or a test): calls in it are
    // operands, not statements of their own.
    void expression(TIntermNode* n) {
        bool was = inStatement;
        inStatement = true;
        walk(n);
        inStatement = was;
    }
    // Walks n with the indentation raised by 2 (the contents of a block).
    void walkBlock(TIntermNode* n) {
        depth += 2;
        walk(n);
        depth -= 2;
    }

    // GLSL ES 1.00 or GLSL 4.50 (the latter writes its body with hlsl off).
    bool glslTarget() const { return !hlsl || glsl450; }
    // The target's name of a type.
    std::string typeName(const TType& t);
    void toType(const TType& t) { w(typeName(t)); }
    void OutputConstantUnion(const TIntermTyped* node, const TConstUnionArray& constUnion, int size);
    void Unary(const char* before, TIntermUnary* node, const char* after) {
        w(before);
        walk(node->getOperand());
        if (after)
            w(after);
    }
    // Writes the children between before and after with the separator between them. afterFirst is
    // put behind the first child written, which lets pow close the abs around its base:
    // pow(abs(a), b).
    void Sequence(const char* before, const char* separator, TIntermAggregate* node, const char* after,
                  bool reverse = false, const char* afterFirst = nullptr) {
        w(before);
        TIntermSequence& seq = node->getSequence();
        int n = static_cast<int>(seq.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                w(separator);
            walk(seq[reverse ? n - 1 - i : i]);
            if (i == 0 && afterFirst)
                w(afterFirst);
        }
        if (after)
            w(after);
    }
    void swizzle(TIntermConstantUnion* node) {
        const TConstUnionArray& c = node->getConstArray();
        for (int i = 0; i < c.size(); ++i) {
            int v = c[i].getIConst();
            if (v >= 0 && v < 4)
                w(kLetters[v]);
        }
    }
    // glslang keeps the global variables of a stage in a list that is the last child of the root.
    // When that list is absent the shared empty sequence is returned, so callers can loop over the
    // result without a test.
    TIntermSequence& linkerObjects() {
        static TIntermSequence none;
        TIntermAggregate* r = root ? root->getAsAggregate() : nullptr;
        if (!r || r->getSequence().empty())
            return none;
        TIntermAggregate* last = r->getSequence().back()->getAsAggregate();
        if (!last || last->getOp() != EOpLinkerObjects)
            return none;
        return last->getSequence();
    }
    // The position in this list is a sampler's number in the Metal entry function. Helper
    // definitions and their calls also take their extra arguments in this order, so all of them
    // have to use this one list to agree.
    std::vector<TIntermSymbol*> samplerUniforms() {
        std::vector<TIntermSymbol*> out;
        for (TIntermNode* n : linkerObjects()) {
            TIntermSymbol* s = n->getAsSymbolNode();
            if (s && s->getQualifier().storage == EvqUniform && s->getBasicType() == EbtSampler)
                out.push_back(s);
        }
        return out;
    }
    // The marker -4 says that the name lies in the constant block. Such a mat3 can't be used as it
    // is, because the block stores it as an array of three packed columns.
    bool isMetalMat3Uniform(const TIntermSymbol* s) const {
        return metal && TestDefine(s->getName().c_str()) == -4 && s->getType().isMatrix() && !s->getType().isArray() &&
               elementSize(s->getType()) == 9;
    }
    void entryFunction(TIntermAggregate* node);
    void functionDefinition(TIntermAggregate* node);
    void functionCall(TIntermAggregate* node);
    void assignment(TIntermBinary* node);
    void texture(TIntermAggregate* node, bool fetchOffset);
    bool label(TIntermOperator* node, const char* text);
    void declareOuterLocals(TIntermNode* statement);

    TInfoSink& sink;
    // The number is a marker. Zero or more is the scope depth at which a local was declared, -2
    // marks a stage input, -3 a stage output and -4 a uniform; the lookups use -1 for an unknown
    // name. The first entry with a matching text wins.
    std::vector<std::pair<const char*, int>> names;
    // Full glslang names, parameter types included, of the Metal helper functions that received
    // extra parameters. functionCall passes the extra arguments when it finds the name here.
    std::vector<std::pair<TString, int>> extendedFunctions;
    int scopeDepth = 0;
    // Metal and PSSL set hlsl and sm4 as well, so a place where they differ has to test metal or
    // pssl too. GLSL 4.50 has hlsl and sm4 set while the declarations are written and cleared for
    // the function bodies.
    bool hlsl = false, sm4 = false, pssl = false, metal = false, glsl450 = false;
    bool renameReserved = false;  // the HLSL, PSSL and Metal targets
    bool fragment = false;
    // True while an expression is being written. A function call then ends with its bracket alone,
    // and a selection becomes a ?: expression; when false, the call gets a semicolon and the
    // selection becomes an if statement.
    bool inStatement = false;
    bool hasParameters = false;
    TIntermNode* root;
    TIntermNode* functionBody = nullptr;  // of the function being written
};

// The local w and wi hide the writer's methods of the same names, so the text is collected in out
// and nothing reaches the sink. Array brackets are not part of the result; callers add them behind
// the variable's name.
std::string THLSLTraverser::typeName(const TType& t) {
    std::string out;
    auto w = [&](const auto& s) { out += s; };
    auto wi = [&](int v) { out += std::to_string(v); };
    if (t.getQualifier().readonly)
        w("const ");
    // Integer vectors keep their GLSL names in the GLSL targets.
    bool glsl = !hlsl || glsl450;
    TBasicType b = t.getBasicType();
    int v = t.getVectorSize();
    if (t.isMatrix()) {
        if (!isFloatType(t) || t.getMatrixCols() != t.getMatrixRows()) {
            w("<unknown>");
            return out;
        }
        int c = t.getMatrixCols();
        // HLSL's matrix without arguments is a 4x4 float matrix, and column_major states that its
        // columns lie one after the other in the constants, as GLSL lays them out.
        if (c == 4)
            w(glsl450 ? "mat4" : metal ? "float4x4" : hlsl ? "column_major matrix" : "mat4");
        else if (c == 3)
            w(hlsl && !glsl450 ? "float3x3" : "mat3");
        else if (c == 2)
            w(hlsl && !glsl450 ? "float2x2" : "mat2");
        else
            w("<unknown>");
        return out;
    }
    switch (b) {
    case EbtVoid: w("void"); break;
    case EbtFloat:
    case EbtDouble:
        if (v == 1)
            w("float");
        else {
            w(floatArrName);
            wi(v);
        }
        break;
    case EbtInt:
    case EbtUint:
        if (glsl && v > 1) {
            w(b == EbtInt ? "ivec" : "uvec");
            wi(v);
        } else {
            w(b == EbtInt ? "int" : "uint");
            if (v > 1)
                wi(v);
        }
        break;
    case EbtBool:
        if (v == 1)
            w("bool");
        else {
            w(boolArrName);
            wi(v);
        }
        break;
    case EbtSampler: w("sampler2D"); break;
    case EbtStruct:
    // The local w doesn't rename, so a reserved struct name gets its suffix here.
    case EbtBlock: w(ident(t.getTypeName()).c_str()); break;
    default: w("<unknown>"); break;
    }
    return out;
}

// Writes a scalar bare and several components as a constructor: a vec2 of 1 and 0.5 becomes
// vec2(1.000000, 0.500000) in GLSL and float2(...) in HLSL. A size of zero or less writes nothing.
void THLSLTraverser::OutputConstantUnion(const TIntermTyped* node, const TConstUnionArray& c, int size) {
    auto value = [&](int i) {
        char buf[64];
        switch (c[i].getType()) {
        case EbtFloat:
        case EbtDouble: {
            double d = c[i].getDConst();
            if (std::isinf(d)) {
                // "inf" is no literal in any target: write an expression that is.
                if (metal)
                    w(d < 0 ? "(-INFINITY)" : "INFINITY");
                else
                    w(d < 0 ? "(-1.0 / 0.0)" : "(1.0 / 0.0)");
                return;
            }
            // Six decimals are written, so 1 becomes 1.000000 and stays a floating-point literal.
            std::snprintf(buf, sizeof buf, "%f", d);
            w(buf);
            return;
        }
        case EbtInt:
            std::snprintf(buf, sizeof buf, "%d", c[i].getIConst());
            w(buf);
            return;
        case EbtUint:
            std::snprintf(buf, sizeof buf, "%u", c[i].getUConst());
            w(buf);
            return;
        case EbtBool: w(c[i].getBConst() ? "true" : "false"); return;
        // A constant of another type writes nothing to the shader and leaves an internal error
        // with its source position in sink.info.
        default:
            sink.info.prefix(EPrefixInternalError);
            sink.info.location(node->getLoc());
            sink.info << "Unknown constant\n";
            return;
        }
    };
    if (size <= 0)
        return;
    if (size == 1) {
        value(0);
        return;
    }
    // Array constants are written as their element type's constructor per
    // element would need a target-specific form; they are written as a list.
    toType(node->getType());
    w("(");
    for (int i = 0; i < size && i < c.size(); ++i) {
        if (i > 0)
            w(", ");
        value(i);
    }
    w(")");
}

// Writes a name with the prefix its marker calls for. A varying uv read by an HLSL fragment shader
// becomes input.uv, a uniform tint in Metal becomes constants.tint, and in HLSL the uniform stays
// tint because cbuffer members are visible as globals. Attributes in a Metal vertex shader have no
// prefix, as entryFunction copies them into locals.
void THLSLTraverser::visitSymbol(TIntermSymbol* node) {
    const TString& name = node->getName();
    int v = TestDefine(name.c_str());
    if (glsl450) {
        if (name == "gl_FragColor") {
            w("uFragColor");
            return;
        }
        // Samplers stand outside the block in this form and were not given the marker -4, so they
        // keep their bare names.
        if (v == -4)
            w("ubuf.");
    } else if (hlsl) {
        if (name == "gl_Position") {
            w("output.Position");
            return;
        }
        if (name == "gl_FragColor" || name == "cg_FragColor") {
            w("outColor");
            return;
        }
        if (name == "gl_FragCoord") {
            // The window position is the pixel input's position (shader
            // model 3: its VPOS member, declared when the stage reads it).
            w(sm4 ? "input.Position" : "input.vPos");
            return;
        }
        if (v == -4 && metal) {
            // A mat3 lies in the block as three packed columns (nine floats).
            if (isMetalMat3Uniform(node)) {
                // A uniform m is written as float3x3(constants.m[0], constants.m[1],
                // constants.m[2]), a matrix value that the surrounding expression can use
                // directly.
                w("float3x3(constants.");
                w(name);
                w("[0], constants.");
                w(name);
                w("[1], constants.");
                w(name);
                w("[2])");
                return;
            }
            w("constants.");
        } else if (v == -3)
            w("output.");
        else if (v == -2 && !(metal && !fragment))
            w("input.");
    }
    w(name);
}

void THLSLTraverser::visitConstantUnion(TIntermConstantUnion* node) {
    OutputConstantUnion(node, node->getConstArray(), node->getType().computeNumComponents());
}

// Writes a label in place of code for an operator without a translation and counts it. The result
// true lets glslang walk the operands, whose text then follows the label. A caller has to consult
// outputFallbacks() to learn that this happened.
bool THLSLTraverser::label(TIntermOperator* node, const char* text) {
    noteFallback(text);
    w(text);
    w("\n");
    (void)node;
    return true;
}

// The tree has no node for a plain declaration of a local, so the first assignment to a name also
// has to declare it. The variable is either the left side itself or what the left side indexes or
// swizzles, one level deep. A name that is already registered gets just the assignment.
void THLSLTraverser::assignment(TIntermBinary* node) {
    TIntermTyped* a = node->getLeft();
    indent();
    inStatement = true;
    TIntermSymbol* var = a->getAsSymbolNode();
    if (!var && a->getAsBinaryNode())
        var = a->getAsBinaryNode()->getLeft()->getAsSymbolNode();
    // IsDefine registers the name in the same step, so the next assignment in this scope writes no
    // type.
    if (var && IsDefine(var->getName().c_str()) == -1) {
        const TType& t = var->getType();
        toType(t);
        w(" ");
        // A type can't stand before v.x, so a first assignment to a part needs its own
        // declaration: float3 v; on one line and v.x = ... on the next. A whole variable is
        // declared and assigned together, as in float3 v = ...; the type and space are already
        // written here.
        if (!a->getAsSymbolNode()) {
            w(var->getName());
            if (t.isArray()) {
                w("[");
                wi(t.getOuterArraySize());
                w("]");
            }
            w(";\n");
            indent();
        } else if (!hlsl && t.isArray()) {
            w(var->getName());
            w("[");
            wi(t.getOuterArraySize());
            w("]");
            w(" = ");
            walk(node->getRight());
            w(";\n");
            inStatement = false;
            return;
        }
    }
    walk(a);
    w(" = ");
    walk(node->getRight());
    w(";\n");
    inStatement = false;
}

bool THLSLTraverser::visitBinary(TVisit, TIntermBinary* node) {
    TIntermTyped* a = node->getLeft();
    TIntermTyped* b = node->getRight();
    // The brackets keep the grouping of the tree, which holds none of its own, without regard to
    // precedence in the target: a * (b + c) becomes (a * (b + c)). The result false tells glslang
    // that both operands are already written.
    auto paren = [&](const char* op) {
        w("(");
        walk(a);
        w(op);
        walk(b);
        w(")");
        return false;
    };
    auto bare = [&](const char* op) {
        walk(a);
        w(op);
        walk(b);
        return false;
    };
    // Ends the operation with a semicolon when it is a statement of its own or when always is set;
    // was remembers whether it began inside an expression, since inStatement is overwritten before
    // the operands are walked.
    auto compound = [&](const char* op, bool always) {
        bool was = inStatement;
        indent();
        inStatement = true;
        walk(a);
        w(op);
        walk(b);
        if (always || !was)
            w(";\n");
        inStatement = false;
        return false;
    };
    switch (node->getOp()) {
    case EOpAdd: return paren(" + ");
    case EOpSub: return paren(" - ");
    case EOpMul:
    case EOpVectorTimesScalar:
    case EOpMatrixTimesScalar: return paren(" * ");
    case EOpDiv: return paren(" / ");
    case EOpRightShift: return paren(" >> ");
    case EOpLeftShift: return paren(" << ");
    case EOpAnd: return paren(" & ");
    case EOpInclusiveOr: return paren(" | ");
    case EOpExclusiveOr: return paren(" ^ ");
    case EOpEqual:
    case EOpNotEqual: {
        // GLSL compares whole vectors to one bool; the others per component.
        bool equal = node->getOp() == EOpEqual;
        if (glslTarget() || a->getType().isScalar())
            return paren(equal ? " == " : " != ");
        // Paren supplies the brackets of the call, which gives all(a == b) for equality and any(a
        // != b) for inequality: vectors differ as soon as one component does.
        w(equal ? "all" : "any");
        return paren(equal ? " == " : " != ");
    }
    case EOpLessThan: return paren(" < ");
    case EOpGreaterThan: return paren(" > ");
    case EOpLogicalOr: return paren(" || ");
    case EOpLogicalAnd: return paren(" && ");
    case EOpLessThanEqual: return bare(" <= ");
    case EOpGreaterThanEqual: return bare(" >= ");
    case EOpMatrixTimesVector:
    case EOpVectorTimesMatrix:
    case EOpMatrixTimesMatrix:
        // Matrix products keep their operand order as the vector product does.
        if (hlsl && !metal) {
            // The factors change places in all three kinds of product, so chains stay consistent:
            // a * b * v becomes mul(v,mul(b,a)). Swapping in one case alone would break such
            // chains. Metal keeps GLSL's operator and order.
            w("mul(");
            walk(b);
            w(",");
            walk(a);
            w(")");
            return false;
        }
        return paren(" * ");
    case EOpIndexDirect: {
        walk(a);
        TIntermConstantUnion* c = b->getAsConstantUnion();
        int i = c ? c->getConstArray()[0].getIConst() : 0;
        // Arrays and matrices keep the index (a matrix index is a column).
        if (a->getType().isArray() || a->getType().isMatrix() || i < 0 || i > 3) {
            w("[");
            walk(b);
            w("]");
        } else {
            // A constant index into a vector becomes a component letter, so v[2] is written v.z.
            w(".");
            w(kLetters[i]);
        }
        return false;
    }
    case EOpIndexIndirect:
        walk(a);
        w("[");
        walk(b);
        w("]");
        return false;
    case EOpIndexDirectStruct: {
        walk(a);
        w(".");
        // The right operand is the member's position in the struct's list, not its name; the name
        // is looked up there and renamed if reserved.
        const TTypeList* members = a->getType().getStruct();
        TIntermConstantUnion* c = b->getAsConstantUnion();
        int i = c ? c->getConstArray()[0].getIConst() : -1;
        if (members && i >= 0 && i < static_cast<int>(members->size()))
            w((*members)[i].type->getFieldName());
        return false;
    }
    case EOpVectorSwizzle:
        walk(a);
        w(".");
        // The selected components come as a list of constants: 2 and 0 are written as zx.
        if (TIntermAggregate* list = b->getAsAggregate()) {
            for (TIntermNode* n : list->getSequence())
                if (TIntermConstantUnion* c = n->getAsConstantUnion())
                    swizzle(c);
        }
        return false;
    case EOpAssign: assignment(node); return false;
    case EOpAddAssign: return compound(" += ", false);
    case EOpSubAssign: return compound(" -= ", false);
    case EOpMulAssign: return compound(" *= ", false);
    case EOpVectorTimesScalarAssign: return compound(" *= ", true);
    case EOpDivAssign: return compound(" /= ", true);
    case EOpMod: return label(node, "mod");
    case EOpLogicalXor: return label(node, "logical-xor");
    case EOpVectorTimesMatrixAssign:
    case EOpMatrixTimesMatrixAssign: return label(node, "matrix mult second child into first child");
    case EOpMatrixTimesScalarAssign: return label(node, "matrix scale second child into first child");
    case EOpModAssign: return label(node, "mod second child into first child");
    case EOpAndAssign: return label(node, "and second child into first child");
    case EOpInclusiveOrAssign: return label(node, "or second child into first child");
    case EOpExclusiveOrAssign: return label(node, "exclusive or second child into first child");
    case EOpLeftShiftAssign: return label(node, "left shift second child into first child");
    case EOpRightShiftAssign: return label(node, "right shift second child into first child");
    default: return label(node, "<unknown op>");
    }
}

// Gives the label for unary operators that visitUnary doesn't write as code. A null result means
// that not even a label is known, and visitUnary then writes an error text instead.
const char* unaryLabel(TOperator op) {
    switch (op) {
    case EOpBitwiseNot: return "Bitwise not";
    case EOpConvIntToBool: return "Convert int to bool";
    case EOpConvUintToBool: return "Convert uint to bool";
    case EOpConvFloatToBool: return "Convert float to bool";
    case EOpConvDoubleToBool: return "Convert double to bool";
    case EOpConvBoolToInt: return "Convert bool to int";
    case EOpConvBoolToDouble: return "Convert bool to double";
    case EOpConvUintToInt: return "Convert uint to int";
    case EOpConvIntToDouble: return "Convert int to double";
    case EOpConvUintToDouble: return "Convert uint to double";
    case EOpConvFloatToDouble: return "Convert float to double";
    case EOpConvDoubleToInt: return "Convert double to int";
    case EOpConvDoubleToFloat: return "Convert double to float";
    case EOpRadians: return "radians";
    case EOpDegrees: return "degrees";
    case EOpAsin: return "arc sine";
    case EOpAcos: return "arc cosine";
    case EOpSinh: return "hyp. sine";
    case EOpCosh: return "hyp. cosine";
    case EOpTanh: return "hyp. tangent";
    case EOpAsinh: return "arc hyp. sine";
    case EOpAcosh: return "arc hyp. cosine";
    case EOpAtanh: return "arc hyp. tangent";
    case EOpInverseSqrt: return "inverse sqrt";
    case EOpTrunc: return "trunc";
    case EOpRoundEven: return "roundEven";
    case EOpIsNan: return "isnan";
    case EOpIsInf: return "isinf";
    case EOpFloatBitsToInt: return "floatBitsToInt";
    case EOpFloatBitsToUint: return "floatBitsToUint";
    case EOpIntBitsToFloat: return "intBitsToFloat";
    case EOpUintBitsToFloat: return "uintBitsToFloat";
    case EOpPackSnorm2x16: return "packSnorm2x16";
    case EOpUnpackSnorm2x16: return "unpackSnorm2x16";
    case EOpPackUnorm2x16: return "packUnorm2x16";
    case EOpUnpackUnorm2x16: return "unpackUnorm2x16";
    case EOpPackHalf2x16: return "packHalf2x16";
    case EOpUnpackHalf2x16: return "unpackHalf2x16";
    case EOpDPdx: return "dPdx";
    case EOpDPdy: return "dPdy";
    case EOpDPdxFine: return "dPdxFine";
    case EOpDPdyFine: return "dPdyFine";
    case EOpFwidthFine: return "fwidthFine";
    case EOpDPdxCoarse: return "dPdxCoarse";
    case EOpDPdyCoarse: return "dPdyCoarse";
    case EOpFwidthCoarse: return "fwidthCoarse";
    case EOpDeterminant: return "determinant";
    case EOpMatrixInverse: return "inverse";
    case EOpTranspose: return "transpose";
    case EOpArrayLength: return "array length";
    default: return nullptr;
    }
}

bool THLSLTraverser::visitUnary(TVisit, TIntermUnary* node) {
    TIntermTyped* x = node->getOperand();
    auto call = [&](const char* name) {
        w(name);
        w("(");
        walk(x);
        w(")");
        return false;
    };
    auto incdec = [&](const char* before, const char* after) {
        if (inStatement)
            indent();
        w(before);
        walk(x);
        w(after);
        if (!inStatement)
            w(";\n");
        return false;
    };
    switch (node->getOp()) {
    case EOpNegative:
        w("-");
        walk(x);
        return false;
    case EOpLogicalNot:
        // The scalar not has the same form in every target.
        w("!(");
        walk(x);
        w(")");
        return false;
    case EOpConvBoolToUint:
    case EOpConvIntToUint:
    case EOpConvFloatToUint:
    case EOpConvDoubleToUint: return call("uint");
    case EOpConvBoolToFloat:
    case EOpConvIntToFloat:
    case EOpConvUintToFloat: {
        // The constructor takes its size from the operand, so an ivec3 is converted with vec3( in
        // GLSL and float3( elsewhere.
        int v = x->getType().getVectorSize();
        if (v <= 1)
            w("float");
        else {
            w(floatArrName);
            wi(v);
        }
        w("(");
        walk(x);
        w(")");
        return false;
    }
    case EOpConvFloatToInt: return call("int");
    case EOpSin: return call("sin");
    case EOpCos: return call("cos");
    case EOpTan: return call("tan");
    case EOpAtan: return call("atan");
    case EOpExp: return call("exp");
    case EOpLog: return call("log");
    case EOpExp2: return call("exp2");
    case EOpLog2: return call("log2");
    case EOpSqrt: return call("sqrt");
    case EOpAbs: return call("abs");
    case EOpSign: return call("sign");
    case EOpFloor: return call("floor");
    case EOpRound: return call("round");
    case EOpCeil: return call("ceil");
    case EOpLength: return call("length");
    case EOpNormalize: return call("normalize");
    case EOpFwidth: return call("fwidth");
    case EOpFract: return call(hlsl && !metal ? "frac" : "fract");
    case EOpAny: return call("any");
    case EOpAll: return call("all");
    case EOpVectorLogicalNot:
        // GLSL has no ! on bool vectors; the others apply it per component.
        return call(glslTarget() ? "not" : "!");
    case EOpPostIncrement: return incdec("", "++");
    case EOpPostDecrement: return incdec("", "--");
    case EOpPreIncrement: return incdec("++", "");
    case EOpPreDecrement: return incdec("--", "");
    default: break;
    }
    // Reached by operators that the switch above has not written. The label is followed by the
    // result type in brackets, and the operand is walked afterwards because the method returns
    // true.
    const char* l = unaryLabel(node->getOp());
    noteFallback(l ? l : "Bad unary op");
    if (!l) {
        w("ERROR: ");
        w("Bad unary op");
        w("\n");
    } else
        w(l);
    w(" (");
    w(node->getCompleteString());
    if (node->getOperationPrecision() != node->getQualifier().precision) {
        w(", operation at ");
        w(GetPrecisionQualifierString(node->getOperationPrecision()));
    }
    w(")\n");
    return true;
}

// glslang uses one node type for both the ?: expression and the if statement. inStatement tells
// them apart here, which is why conditions, arguments and right sides must be walked with it set.
bool THLSLTraverser::visitSelection(TVisit, TIntermSelection* node) {
    if (inStatement) {
        w("(");
        walk(node->getCondition());
        w(" ? ");
        walk(node->getTrueBlock());
        w(" : ");
        walk(node->getFalseBlock());
        w(")");
        return false;
    }
    // This has to run before the if is written. In "float r; if (c) r = 1.0; x = r;" the first
    // assignment stands inside the braces, and a declaration there would be out of sight for the
    // later use.
    declareOuterLocals(node);
    indent();
    w("if(");
    expression(node->getCondition());
    w(")\n");
    indent();
    w("{\n");
    if (node->getTrueBlock()) {
        // Names first declared in the block are forgotten at its end, so the else block and the
        // code behind it declare their own.
        ScopeIn();
        walkBlock(node->getTrueBlock());
        ScopeLeave();
    }
    indent();
    w("}\n");
    if (node->getFalseBlock()) {
        indent();
        w("else\n");
        indent();
        w("{\n");
        ScopeIn();
        walkBlock(node->getFalseBlock());
        ScopeLeave();
        indent();
        w("}\n");
    }
    return false;
}

// Locals first assigned inside an if or loop statement but also used outside
// it (after it, or in later iterations' view from outside) are declared
// before the statement, so that every use sees the same variable.
void THLSLTraverser::declareOuterLocals(TIntermNode* statement) {
    // Counts each symbol's uses by its id, which stays distinct where names repeat, and collects
    // the temporaries that are assigned. visitBinary returns true, so the left side is visited as
    // well and the assignment itself counts as a use.
    struct Finder : TIntermTraverser {
        std::vector<TIntermSymbol*> assigned;
        std::map<long long, int> uses;
        void visitSymbol(TIntermSymbol* s) override { ++uses[s->getId()]; }
        bool visitBinary(TVisit, TIntermBinary* b) override {
            if (b->getOp() != EOpAssign)
                return true;
            TIntermTyped* a = b->getLeft();
            TIntermSymbol* s = a->getAsSymbolNode();
            if (!s && a->getAsBinaryNode())
                s = a->getAsBinaryNode()->getLeft()->getAsSymbolNode();
            if (s && s->getQualifier().storage == EvqTemporary)
                assigned.push_back(s);
            return true;
        }
    } inside, whole;
    if (!statement || !functionBody)
        return;
    statement->traverse(&inside);
    functionBody->traverse(&whole);
    // A local is moved out when the whole function uses it more often than the statement does.
    // With one use inside and two in the function, one lies outside and the declaration is written
    // here; with one and one, it is left to the assignment in the block. A name already registered
    // is skipped, which also covers a local that was collected twice.
    for (TIntermSymbol* s : inside.assigned) {
        if (TestDefine(s->getName().c_str()) != -1 || whole.uses[s->getId()] <= inside.uses[s->getId()])
            continue;
        // Called for its effect: the name is registered at the outer scope, so the assignment
        // inside the block will not declare it a second time.
        IsDefine(s->getName().c_str());
        indent();
        toType(s->getType());
        w(" ");
        w(s->getName());
        if (s->getType().isArray()) {
            w("[");
            wi(s->getType().getOuterArraySize());
            w("]");
        }
        w(";\n");
    }
}

bool THLSLTraverser::visitLoop(TVisit, TIntermLoop* node) {
    declareOuterLocals(node);
    indent();
    w(node->testFirst() ? "while(" : "do\n");
    if (node->testFirst()) {
        expression(node->getTest());
        w(")\n");
    }
    indent();
    w("{\n");
    // The body is a scope of its own: what later code uses was declared above.
    ScopeIn();
    walkBlock(node->getBody());
    // The step of a for loop is the loop's terminal. It is written as the last statement of the
    // braces, so for (...; i < 4; ++i) becomes while(...) with the step behind the body.
    walkBlock(node->getTerminal());
    ScopeLeave();
    indent();
    if (node->testFirst()) {
        w("}\n");
    } else {
        w("} while(");
        expression(node->getTest());
        w(");\n");
    }
    return false;
}

bool THLSLTraverser::visitBranch(TVisit, TIntermBranch* node) {
    indent();
    switch (node->getFlowOp()) {
    case EOpReturn:
        // Set so that a call in the returned value is written as an operand, without a semicolon
        // and line end of its own.
        inStatement = true;
        w("return ");
        walk(node->getExpression());
        w(";\n");
        inStatement = false;
        return false;
    case EOpBreak: w("break;"); return false;
    case EOpKill: w(metal ? "discard_fragment();\n" : "discard;\n"); return false;
    case EOpContinue: w("continue;\n"); return false;
    case EOpCase: w("case: "); break;
    case EOpDefault: w("default: "); break;
    default: w("Branch: Unknown Branch"); break;
    }
    // Return, break, discard and continue have left the method above, so what arrives here was
    // written as a label and is counted as such.
    noteFallback(node->getFlowOp() == EOpCase ? "case" : node->getFlowOp() == EOpDefault ? "default" : "branch");
    if (node->getExpression()) {
        w(" with expression\n");
        ++depth;
        walk(node->getExpression());
        --depth;
    } else
        w("\n");
    return false;
}

bool THLSLTraverser::visitSwitch(TVisit, TIntermSwitch* node) {
    // A switch has no translation: its condition and body are written behind labels, and the count
    // makes this visible to the caller of outputFallbacks().
    noteFallback("switch");
    w("switch\n");
    w("condition\n");
    ++depth;
    walk(node->getCondition());
    --depth;
    w("body\n");
    ++depth;
    walk(node->getBody());
    --depth;
    return false;
}

// Writes a texture lookup in the target's form. For a sampler tex and a coordinate uv that is
// texture(tex, uv) in GLSL 4.50, texture2D(tex, uv) in GLSL ES, tex2D(tex, uv) in HLSL 3,
// tex.Sample(tex_samp, uv) in HLSL 4 and PSSL, and tex.sample(tex_samp, uv) in Metal.
void THLSLTraverser::texture(TIntermAggregate* node, bool fetchOffset) {
    TIntermSequence& args = node->getSequence();
    if (glsl450) {
        Sequence("texture(", ", ", node, ")");
        return;
    }
    // These targets split a GLSL sampler into a texture and a sampler object. The second has the
    // first's name with _samp behind it, here as in the declarations; a reserved name gets its
    // underscore first, so sampler becomes sampler_ and sampler__samp.
    if (hlsl && sm4 && !args.empty()) {
        walk(args[0]);
        w(".");
        w(metal ? "sample(" : "Sample(");
        walk(args[0]);
        w("_samp");
        if (fetchOffset) {
            if (args.size() > 1) {
                w(", ");
                walk(args[1]);
            }
            for (size_t i = 3; i < args.size(); ++i) {
                w(", ");
                walk(args[i]);
            }
        } else {
            for (size_t i = 1; i < args.size(); ++i) {
                w(", ");
                walk(args[i]);
            }
        }
        w(")");
        return;
    }
    Sequence(hlsl ? "tex2D(" : "texture2D(", ", ", node, ")");
}

// Writes main with the target's signature and a local for the result, output or outColor.
// visitSymbol writes these names for gl_Position and gl_FragColor, so they have to match the ones
// used there.
void THLSLTraverser::entryFunction(TIntermAggregate* node) {
    std::vector<TIntermSymbol*> samplers = samplerUniforms();
    if (metal && fragment) {
        w("fragment float4 fs_func(PS_INPUT input [[stage_in]],\n  ");
        w("  constant Constants &constants [[buffer(2)]]");
        if (!samplers.empty())
            w(",\n  ");
        // Texture and sampler share the number of their place in the list: with uniforms a and b,
        // a gets texture(0) and sampler(0), b gets texture(1) and sampler(1).
        for (size_t k = 0; k < samplers.size(); ++k) {
            const TString& n = samplers[k]->getName();
            w("texture2d<float, access::sample> ");
            w(n);
            w(" [[texture(");
            wi(static_cast<int>(k));
            w(")]],\n  ");
            w("sampler ");
            w(n);
            w("_samp [[sampler(");
            wi(static_cast<int>(k));
            w(")]]");
            if (k + 1 < samplers.size())
                w(",\n  ");
        }
        w(")\n{\n  float4 outColor;\n");
    } else if (metal) {
        w("vertex VS_OUTPUT vs_func(device const VS_INPUT *input [[buffer(0)]],\n  ");
        w("  constant Constants &constants [[buffer(1)]],\n");
        w("  uint mv_vertexId [[vertex_id]]");
        w(")\n{\n  VS_OUTPUT output;");
        // Each attribute is copied from the vertex buffer entry for this vertex into a local of
        // the attribute's own name. The body can then use it without a prefix, and visitSymbol
        // relies on that.
        for (TIntermNode* n : linkerObjects()) {
            TIntermSymbol* s = n->getAsSymbolNode();
            if (!s || s->getQualifier().storage != EvqVaryingIn)
                continue;
            toType(s->getType());
            w(" ");
            w(s->getName());
            if (s->getName().find("olor") != TString::npos) {
                // The colour arrives as four bytes; it keeps its byte values
                // (0 ... 255), as under OpenGL, in the declared vector size.
                int v = s->getType().getVectorSize();
                w(" = float4(input[mv_vertexId].");
                w(s->getName());
                w(")");
                // A vec3 colour takes .xyz of the four converted bytes.
                if (v < 4) {
                    w(".");
                    for (int i = 0; i < v; ++i)
                        w(kLetters[i]);
                }
                w(";\n");
            } else {
                w(" = input[mv_vertexId].");
                w(s->getName());
                w(";\n");
            }
            w("  ");
        }
    } else if (fragment) {
        // The return type is that of the first declared stage output, or float4 when the shader
        // declares none and writes gl_FragColor.
        std::string t = "float4";
        for (TIntermNode* n : linkerObjects()) {
            TIntermSymbol* s = n->getAsSymbolNode();
            if (s && s->getQualifier().storage == EvqVaryingOut) {
                t = typeName(s->getType());
                break;
            }
        }
        w(t);
        w(" main(PS_INPUT input) : ");
        w(pssl ? "S_TARGET_OUTPUT" : "SV_TARGET");
        w("\n{\n  ");
        w(t);
        w(" outColor;\n");
    } else {
        w("VS_OUTPUT main(VS_INPUT input)");
        w("\n{\n  VS_OUTPUT output;\n");
    }
    ++scopeDepth;
    TIntermSequence& seq = node->getSequence();
    // Child 0 holds the parameters and child 1 the body; without a second child nothing is walked.
    // declareOuterLocals needs this pointer to count the uses in the whole function, so it is set
    // before the walk.
    functionBody = seq.size() > 1 ? seq[1] : nullptr;
    if (seq.size() > 1)
        walk(seq[1]);
    ScopeLeave();
    // GLSL's main returns nothing, so the collected result is returned explicitly at its end.
    w(fragment ? "  return outColor;\n" : "  return output;\n");
    w("}\n");
}

void THLSLTraverser::functionDefinition(TIntermAggregate* node) {
    // Cleared here and set again when the parameter list writes a name; the Metal part below needs
    // it to decide on a leading comma.
    hasParameters = false;
    ScopeIn();
    toType(node->getType());
    w(" ");
    // glslang's function names carry the parameter types behind a bracket, as in shade(vf3; so the
    // text before the bracket is the name in the source.
    TString name = node->getName();
    w(name.substr(0, name.find('(')));
    w("(");
    TIntermSequence& seq = node->getSequence();
    if (!seq.empty())
        walk(seq[0]);
    // In Metal the textures, samplers and constants are parameters of the entry function and not
    // globals, so a fragment helper has to receive them as well. For a sampler tex the list ends
    // with tex, tex_samp and constants. The name is stored with its parameter types, which keeps
    // overloads apart.
    if (metal && fragment) {
        if (hasParameters)
            w(", ");
        for (TIntermSymbol* s : samplerUniforms()) {
            w("texture2d<float, access::sample> ");
            w(s->getName());
            w(",\n  ");
            w("sampler ");
            w(s->getName());
            w("_samp ");
            w(",\n  ");
        }
        w("constant Constants &constants");
        extendedFunctions.emplace_back(name, 0);
    }
    w(")");
    w("\n{\n");
    functionBody = seq.size() > 1 ? seq[1] : nullptr;
    if (seq.size() > 1)
        walk(seq[1]);
    ScopeLeave();
    w("}\n");
}

// Writes a call to a function of the shader, either as an operand or as a statement with
// indentation and semicolon. The state at entry decides, because the arguments are walked with
// inStatement set and would otherwise hide it.
void THLSLTraverser::functionCall(TIntermAggregate* node) {
    bool was = inStatement;
    if (!was)
        indent();
    const TString& name = node->getName();
    w(name.substr(0, name.find('(')));
    w("(");
    bool statement = inStatement;
    inStatement = true;  // arguments are expressions
    TIntermSequence& args = node->getSequence();
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            w(", ");
        walk(args[i]);
    }
    inStatement = statement;
    if (metal && fragment) {
        bool extended = false;
        for (auto& f : extendedFunctions)
            if (f.first == name)
                extended = true;
        // Appends the arguments in the order of the parameters that functionDefinition added:
        // shade(n) with one sampler tex becomes shade(n, tex, tex_samp, constants). Each sampler
        // leaves a comma behind it, and constants closes the list.
        if (extended) {
            if (!args.empty())
                w(", ");
            for (TIntermSymbol* s : samplerUniforms()) {
                w(s->getName());
                w(", ");
                w(s->getName());
                w("_samp");
                w(", ");
            }
            w("constants");
        }
    }
    w(was ? ")" : ");\n");
}

const char* aggregateLabel(TOperator op) {
    // Labels for the operators that visitAggregate has no code form for; null makes it write an
    // error text instead.
    switch (op) {
    case EOpMul: return "component-wise multiply";
    case EOpComma: return "Comma";
    case EOpFma: return "fma";
    case EOpFrexp: return "frexp";
    case EOpLdexp: return "ldexp";
    case EOpFaceForward: return "face-forward";
    case EOpRefract: return "refract";
    case EOpOuterProduct: return "outer product";
    case EOpConstructInt: return "Construct int";
    case EOpConstructUint: return "Construct uint";
    case EOpConstructBool: return "Construct bool";
    case EOpConstructFloat: return "Construct float";
    case EOpConstructDouble: return "Construct double";
    case EOpConstructMat2x3: return "Construct mat2x3";
    case EOpConstructMat2x4: return "Construct mat2x4";
    case EOpConstructMat3x2: return "Construct mat3x2";
    case EOpConstructMat3x4: return "Construct mat3x4";
    case EOpConstructMat4x2: return "Construct mat4x2";
    case EOpConstructMat4x3: return "Construct mat4x3";
    case EOpConstructStruct: return "Construct structure";
    case EOpTextureProj: return "textureProj";
    case EOpTextureLod: return "textureLod";
    case EOpTextureOffset: return "textureOffset";
    case EOpTextureFetch: return "textureFetch";
    case EOpTextureProjOffset: return "textureProjOffset";
    case EOpTextureLodOffset: return "textureLodOffset";
    case EOpTextureProjLod: return "textureProjLod";
    case EOpTextureProjLodOffset: return "textureProjLodOffset";
    case EOpTextureGrad: return "textureGrad";
    case EOpTextureGradOffset: return "textureGradOffset";
    case EOpTextureProjGrad: return "textureProjGrad";
    case EOpTextureProjGradOffset: return "textureProjGradOffset";
    case EOpTextureGather: return "textureGather";
    case EOpTextureGatherOffset: return "textureGatherOffset";
    case EOpTextureGatherOffsets: return "textureGatherOffsets";
    case EOpTextureQuerySize: return "textureSize";
    case EOpTextureQueryLod: return "textureQueryLod";
    case EOpTextureQueryLevels: return "textureQueryLevels";
    case EOpTextureQuerySamples: return "textureSamples";
    case EOpBitfieldExtract: return "bitfieldExtract";
    case EOpBitfieldInsert: return "bitfieldInsert";
    default: return nullptr;
    }
}

bool THLSLTraverser::visitAggregate(TVisit, TIntermAggregate* node) {
    auto call = [&](const char* name) {
        Sequence(name, ", ", node, ")");
        return false;
    };
    // GLSL compares vectors per component with functions and the other targets with operators, so
    // lessThan(a, b) becomes (a < b) there.
    auto relational = [&](const char* function, const char* op) {
        if (glslTarget())
            return call(function);
        Sequence("(", op, node, ")");
        return false;
    };
    // The name is built from the target's vector base: vec and 3 give vec3(, float and 3 give
    // float3(.
    auto vecName = [&](const char* base, int n) {
        std::string s = std::string(base) + std::to_string(n) + "(";
        Sequence(s.c_str(), ", ", node, ")");
        return false;
    };
    TIntermSequence& args = node->getSequence();
    switch (node->getOp()) {
    // Statements follow one another without text between them, so glslang can walk them itself.
    case EOpSequence: return true;
    // The globals were already declared by output(); walking them here would write their names
    // into the code.
    case EOpLinkerObjects: return false;
    case EOpFunction:
        if (node->getName() == "main(" && hlsl && !glsl450)
            entryFunction(node);
        else
            functionDefinition(node);
        return false;
    case EOpParameters:
        for (size_t i = 0; i < args.size(); ++i) {
            TIntermSymbol* p = args[i]->getAsSymbolNode();
            if (!p)
                continue;
            if (i > 0)
                w(", ");
            toType(p->getType());
            w(" ");
            w(p->getName());
            // Registered at the function's own scope, so that an assignment to a parameter in the
            // body doesn't declare it again.
            IsDefine(p->getName().c_str());
            hasParameters = true;
        }
        return false;
    case EOpFunctionCall: functionCall(node); return false;
    case EOpMod: return call(hlsl ? "fmod(" : "mod(");
    // The component-wise comparisons: GLSL's functions, the others' operators
    // (which compare vectors per component there).
    case EOpVectorEqual: return relational("equal(", " == ");
    case EOpVectorNotEqual: return relational("notEqual(", " != ");
    case EOpLessThan: return relational("lessThan(", " < ");
    case EOpLessThanEqual: return relational("lessThanEqual(", " <= ");
    case EOpGreaterThanEqual: return relational("greaterThanEqual(", " >= ");
    case EOpGreaterThan: return relational("greaterThan(", " > ");
    case EOpAtan: return call(hlsl ? "atan2(" : "atan(");
    // The base goes through abs, because pow is undefined for a negative one: pow(x, y) is written
    // pow(abs(x), y). The last argument closes the abs behind the first operand.
    case EOpPow: Sequence("pow(abs(", ", ", node, ")", false, ")"); return false;
    case EOpModf: return call("modf(");
    case EOpMin: return call("min(");
    case EOpMax: return call("max(");
    case EOpClamp: return call("clamp(");
    case EOpStep: return call("step(");
    case EOpSmoothStep: return call("smoothstep(");
    case EOpDistance: return call("distance(");
    case EOpCross: return call("cross(");
    case EOpReflect: return call("reflect(");
    case EOpMix: return call(hlsl && !metal ? "lerp(" : "mix(");
    // The dot product of two single floats is their plain product, and Metal's dot takes vectors
    // only.
    case EOpDot:
        if (args.size() == 2 && args[0]->getAsTyped() && args[0]->getAsTyped()->getType().isScalar() &&
            isFloatType(args[0]->getAsTyped()->getType())) {
            Sequence("(", " * ", node, ")");
            return false;
        }
        return call("dot(");
    case EOpConstructVec2: return vecName(floatArrName, 2);
    case EOpConstructVec3: return vecName(floatArrName, 3);
    case EOpConstructVec4: return vecName(floatArrName, 4);
    case EOpConstructBVec2: return vecName(boolArrName, 2);
    case EOpConstructBVec3: return vecName(boolArrName, 3);
    case EOpConstructBVec4: return vecName(boolArrName, 4);
    case EOpConstructIVec2: return call(hlsl ? "int2(" : "ivec2(");
    case EOpConstructIVec3: return call(hlsl ? "int3(" : "ivec3(");
    case EOpConstructIVec4: return call(hlsl ? "int4(" : "ivec4(");
    case EOpConstructUVec2: return call(hlsl ? "uint2(" : "uvec2(");
    case EOpConstructUVec3: return call(hlsl ? "uint3(" : "uvec3(");
    case EOpConstructUVec4: return call(hlsl ? "uint4(" : "uvec4(");
    case EOpConstructMat2x2: return call(hlsl ? "float2x2(" : "mat2(");
    case EOpConstructMat3x3: return call(hlsl ? "float3x3(" : "mat3(");
    case EOpConstructMat4x4: return call(hlsl ? "float4x4(" : "mat4(");
    case EOpTexture: texture(node, false); return false;
    case EOpTextureFetchOffset: texture(node, true); return false;
    case EOpNull:
        noteFallback("node is still EOpNull!");
        w("ERROR: ");
        w("node is still EOpNull!");
        w("\n");
        return true;
    default: break;
    }
    const char* l = aggregateLabel(node->getOp());
    noteFallback(l ? l : "Bad aggregation op");
    if (l)
        w(l);
    else {
        w("ERROR: ");
        w("Bad aggregation op");
        w("\n");
    }
    Sequence("(", ", ", node, ")");
    w("\n");
    return true;
}

// --- declarations ----------------------------------------------------------

// The semantic of a stage input or output by its name.
std::string getSemantic(const TIntermSymbol* symbol, bool pssl, int& counter, bool alternatePosition) {
    // The patterns used below mostly drop the first letter, so that Color, color and vColor all
    // match "olor". The order of the tests matters, as a name can fit more than one of them.
    const TString& n = symbol->getName();
    auto has = [&](const char* f) { return n.find(f) != TString::npos; };
    // A name that begins with p counts as a position too. Stage outputs and fragment inputs ask
    // for POSITION1, since their structures already hold a Position member with the system's
    // semantic; both sides of the pair get the same name this way.
    if ((!n.empty() && n[0] == 'p') || has("position"))
        return pssl ? "S_POSITION" : alternatePosition ? "POSITION1" : "POSITION";
    bool tex = (!n.empty() && (n[0] == 'u' || n[0] == 't')) || has("oord");
    if (!tex) {
        if (has("olor"))
            return "COLOR";
        if (has("ormal"))
            return "NORMAL";
        if (has("eights"))
            return "BLENDWEIGHT";
        if (has("ndices"))
            return "BLENDINDICES";
    }
    // Texture coordinates and names that fit nothing else share one running number, which the
    // caller starts at 0 for each list. The names uv, normal and extra give TEXCOORD, NORMAL and
    // TEXCOORD1, with TEXCOORD0 as the first under PSSL. The function must be called once per
    // symbol, or the numbers shift.
    int k = counter++;
    if (k == 0)
        return pssl ? "TEXCOORD0" : "TEXCOORD";
    // Beyond nine the number simply grows (TEXCOORD10, ...).
    return "TEXCOORD" + std::to_string(k);
}

// The number written behind a uniform's offset in the reflection: a float vector gives its size,
// so a vec3 gives 3, a single int gives 6, and other types give 0. Samplers don't come through
// here; output() writes their 5 itself.
int typeCode(const TType& t) {
    if (t.isMatrix() || t.isArray() || t.isStruct())
        return 0;
    if (t.getBasicType() == EbtFloat || t.getBasicType() == EbtDouble)
        return t.getVectorSize();
    if (t.getBasicType() == EbtInt && t.getVectorSize() == 1)
        return 6;
    return 0;
}

// Bundles the traverser, which does the writing, with the constant layout. pack() must run before
// the reflection and the declarations, which read the offsets from packed.
struct Emission {
    THLSLTraverser& tr;
    const TIntermediate& im;
    int target;
    std::string reflection;
    // One entry for each uniform that is not a sampler, in the order of the linker objects.
    // output() steps through it with a counter, so its loops have to pass over the same objects as
    // pack() does.
    std::vector<PackedUniform> packed;
    // Runs on through all structs and the block, so no two padding members get the same name.
    int padCounter = 0;

    void pack();
    void metalMember(const TType& t, const TString& name, int offsetWords, int& cursorBytes);
    void metalStruct(const TType& t);
};

// Places every non-sampler uniform with the packing rule. Under Metal, vec3
// arrays start on a row and every struct or vec3 array ends on one, so that
// the emitted struct (with explicit padding) has Metal's own layout.
void Emission::pack() {
    bool sm4 = tr.sm4;
    bool metal = tr.metal;
    // The running offset in words. A float, a vec3 and a vec2 in shader model 4 land at 0, 1 and
    // 4, and the end is 6: the vec3 still fits behind the float. In HLSL 3 each starts a register,
    // which gives 0, 4 and 8 and the end 10.
    int o = 0;
    for (TIntermNode* n : tr.linkerObjects()) {
        TIntermSymbol* s = n->getAsSymbolNode();
        if (!s || s->getQualifier().storage != EvqUniform || s->getBasicType() == EbtSampler)
            continue;
        const TType& t = s->getType();
        PackedUniform p{s, {}, 0};
        // The size functions need the type of a single element. Clearing the array sizes on a copy
        // leaves the uniform's own type as it was.
        TType elem;
        elem.shallowCopy(t);
        if (t.isArray())
            elem.clearArraySizes();
        int count = t.isArray() ? t.getOuterArraySize() : 1;
        if (t.isStruct()) {
            // Each element of a struct array starts a register. Only this start is stored; the
            // offsets of the members are worked out again from it with alignAt wherever they are
            // needed.
            for (int i = 0; i < count; ++i) {
                o = round4(o);
                p.offsets.push_back(o);
                for (const auto& m : *t.getStruct()) {
                    alignAt(sm4, o, elementAlignment(*m.type), elementSize(*m.type));
                    o += elementSize(*m.type);
                }
                if (metal)
                    o = round4(o);
            }
        } else {
            // Metal's float3 takes 16 bytes, so three elements must lie at 0, 4 and 8. alignAt
            // gives this once the first one starts a register, as each following vec3 would cross
            // a boundary. The end at 11 is then rounded to 12 to cover the last element's full
            // size.
            bool vec3Array = metal && t.isArray() && isVec3(elem);
            if (vec3Array)
                o = round4(o);
            for (int i = 0; i < count; ++i) {
                alignAt(sm4, o, elementAlignment(elem), elementSize(elem));
                p.offsets.push_back(o);
                o += elementSize(elem);
            }
            if (vec3Array)
                o = round4(o);
        }
        p.end = o;
        packed.push_back(p);
    }
}

// The Metal type of a block member: vectors of 2 and 3 and mat3 are packed
// (4-byte aligned) so that each member lies exactly at its packed offset.
struct MetalType {
    // The type is written before the member's name and the suffix behind it, because a mat3
    // becomes an array: packed_float3 m[3]. bytes is the size of one element in the emitted
    // struct.
    std::string type;
    std::string suffix;
    int bytes;
};

MetalType metalTypeOf(THLSLTraverser& tr, const TType& t, bool inVec3Array) {
    if (t.isStruct())
        return {tr.typeName(t).c_str(), "", 16 * (round4(elementSize(t)) / 4)};
    if (t.isMatrix()) {
        int s = elementSize(t);
        if (s == 9)
            return {"packed_float3", "[3]", 36};
        if (s == 4)
            return {"float2x2", "", 16};
        return {tr.typeName(t).c_str(), "", 64};
    }
    int v = t.getVectorSize();
    std::string base;
    switch (t.getBasicType()) {
    case EbtFloat:
    case EbtDouble: base = "float"; break;
    case EbtInt: base = "int"; break;
    case EbtUint: base = "uint"; break;
    case EbtBool: return {tr.typeName(t).c_str(), "", v};
    default: return {tr.typeName(t).c_str(), "", 0};
    }
    if (v == 1)
        return {base, "", 4};
    // A vec3 inside an array uses Metal's own float3 of 16 bytes, matching the step of four words
    // in pack(). A single vec3 becomes packed_float3 with 12 bytes, so that a float can follow
    // directly behind it.
    if (v == 4 || (v == 3 && inVec3Array))
        return {base + std::to_string(v), "", 16};
    return {"packed_" + base + std::to_string(v), "", 4 * v};
}

void Emission::metalMember(const TType& t, const TString& name, int offsetWords, int& cursorBytes) {
    // Offsets are counted in words and the struct in bytes. When the member belongs further on
    // than the text written so far, a char array fills the gap: after a vec2 of 8 bytes, a vec4 at
    // word 4 wants byte 16, so _pad0[8] comes first. cursorBytes then moves past the member.
    int want = 4 * offsetWords;
    if (want > cursorBytes) {
        tr.w("  char _pad" + std::to_string(padCounter++) + "[" + std::to_string(want - cursorBytes) + "];\n");
        cursorBytes = want;
    }
    TType elem;
    elem.shallowCopy(t);
    if (t.isArray())
        elem.clearArraySizes();
    bool vec3Array = t.isArray() && isVec3(elem);
    MetalType mt = metalTypeOf(tr, elem, vec3Array);
    int count = t.isArray() ? std::max(0, t.getOuterArraySize()) : 1;
    tr.w("  " + mt.type + " ");
    tr.w(name);
    if (t.isArray())
        tr.w("[" + std::to_string(count) + "]");
    // The suffix comes behind the array size, so two matrices m become packed_float3 m[2][3].
    tr.w(mt.suffix + ";\n");
    int stride = mt.bytes;
    if (t.isArray() && !t.isStruct() && !vec3Array) {
        // Consecutive elements lie at their size (floats, packed pairs, vec4 ...).
        stride = mt.bytes;
    }
    cursorBytes += stride * count;
}

void Emission::metalStruct(const TType& t) {
    tr.w("struct ");
    tr.w(t.getTypeName());
    tr.w("\n{\n");
    // Offsets start from zero within the struct, which agrees with pack() because it starts each
    // struct on a register.
    int o = 0, cursor = 0;
    for (const auto& m : *t.getStruct()) {
        alignAt(true, o, elementAlignment(*m.type), elementSize(*m.type));
        metalMember(*m.type, m.type->getFieldName(), o, cursor);
        o += elementSize(*m.type);
    }
    // The struct is filled up to a whole register, so that elements of an array follow each other
    // as in pack(). A vec4 and a float end at word 5, which rounds to 8 or 32 bytes; 20 are
    // written, so 12 bytes of padding are added.
    int end = 4 * round4(o);
    if (end > cursor)
        tr.w("  char _pad" + std::to_string(padCounter++) + "[" + std::to_string(end - cursor) + "];\n");
    tr.w("};\n");
}

// The location of a varying in the GLSL 4.50 form: its rank among the
// stage's varyings by name. Both stages of a pair rank the same names alike,
// whatever order each declares them in, so their interfaces match.
std::vector<std::string> g_varyingNames;  // sorted, of the stage being written

// The search relies on the list being sorted and holding the name. With normal and uv in it,
// normal gets location 0 and uv location 1.
int varyingLocation(TIntermSymbol* symbol) {
    auto it = std::lower_bound(g_varyingNames.begin(), g_varyingNames.end(), symbol->getName().c_str());
    return static_cast<int>(it - g_varyingNames.begin());
}

}  // namespace

// Writes the declarations in a fixed order and then the functions, and returns the text alone or,
// with container set, behind a header and the reflection. Without a tree the result is empty,
// though the fallback count has been reset by then. Names are registered along with their
// declarations, so the declarations have to come before the walk through the functions.
std::string output(const TIntermediate& intermediate, TInfoSink& sink, bool tree, int target, bool container) {
    g_fallbacks = 0;
    g_firstFallback.clear();
    TIntermNode* root = intermediate.getTreeRoot();
    if (!tree || !root)
        return std::string();
    sink.debug.erase();
    THLSLTraverser tr(sink, root);
    tr.fragment = intermediate.getStage() == EShLangFragment;
    switch (target) {
    case eTargetGlslEs100:
        tr.w("//gl_100\n");
        tr.w("#ifdef GL_ES\nprecision mediump float;\nprecision lowp int;\n#endif\n");
        for (const auto& e : intermediate.getRequestedExtensions())
            tr.w("#extension " + e + " : enable\n");
        floatArrName = "vec";
        boolArrName = "bvec";
        break;
    case eTargetHlsl3:
        tr.w("//hlsl_3_0\n");
        tr.hlsl = true;
        floatArrName = "float";
        boolArrName = "bool";
        break;
    case eTargetHlsl4:
    case eTargetPssl:
        tr.w(target == eTargetPssl ? "//pssl\n" : "//hlsl_4_0\n");
        // PSSL shares the layout and lookup syntax of HLSL 4; the pssl flag changes the semantics
        // and the keyword of the constant block.
        tr.hlsl = tr.sm4 = true;
        tr.pssl = target == eTargetPssl;
        floatArrName = "float";
        boolArrName = "bool";
        break;
    case eTargetMetal:
        tr.w("//metal\n");
        tr.w("#include <metal_stdlib>\n#include <metal_common>\nusing namespace metal;\n\n");
        tr.hlsl = tr.sm4 = tr.metal = true;
        floatArrName = "float";
        boolArrName = "bool";
        break;
    default:
        // Unknown targets are written as the GLSL 4.50 form.
        target = eTargetGlsl450;
        tr.w("//spirv\n#version 450\n");
        // hlsl and sm4 are set here so that the constant layout, the reflection and the uniform
        // block are produced as for HLSL 4. They are cleared again before the functions are
        // written, whose text is plain GLSL.
        tr.hlsl = tr.sm4 = tr.glsl450 = true;
        floatArrName = "vec";
        boolArrName = "bvec";
        break;
    }
    // Reads the flags, so it has to follow the switch. GLSL targets keep the names as they are in
    // the source.
    tr.renameReserved = tr.hlsl && !tr.glsl450;
    Emission em{tr, intermediate, target, {}, {}, 0};
    g_varyingNames.clear();
    std::string& refl = em.reflection;
    TIntermSequence& objects = tr.linkerObjects();
    // Returns the object as a symbol if it has the wanted storage, and null for others and for
    // built-ins, whose names begin with gl_ and which the targets declare in their own way.
    auto storage = [](TIntermNode* n, TStorageQualifier q) -> TIntermSymbol* {
        TIntermSymbol* s = n->getAsSymbolNode();
        if (!s || s->getQualifier().storage != q || s->getName().compare(0, 3, "gl_") == 0)
            return nullptr;
        return s;
    };

    // Collects the names on the side that meets the other stage: inputs of a fragment shader,
    // outputs of a vertex shader. varyingLocation searches this list, so it has to be complete and
    // sorted before the declarations.
    for (TIntermNode* n : objects) {
        TIntermSymbol* s = n->getAsSymbolNode();
        if (s && s->getName().compare(0, 3, "gl_") != 0 &&
            s->getQualifier().storage == (tr.fragment ? EvqVaryingIn : EvqVaryingOut))
            g_varyingNames.push_back(s->getName().c_str());
    }
    std::sort(g_varyingNames.begin(), g_varyingNames.end());

    // 3. Stage inputs of the vertex stage: comment lines and reflection.
    if (!tr.fragment) {
        tr.w("//Input Layout:\n");
        int counter = 0;
        for (TIntermNode* n : objects) {
            TIntermSymbol* s = storage(n, EvqVaryingIn);
            if (!s)
                continue;
            std::string sem = getSemantic(s, tr.pssl, counter, false);
            tr.w("//");
            tr.toType(s->getType());
            tr.w(" ");
            tr.w(s->getName());
            if (tr.hlsl)
                tr.w(sem);
            tr.w("\n");
            bool color = tr.hlsl && s->getName().find("olor") != TString::npos;
            // Four fields per attribute: name, number of components, 1 for a colour or else 4, and
            // semantic. Under HLSL 4 a vec3 position gives position;3;4;POSITION; and a vec4 color
            // gives color;4;1;COLOR;.
            refl += std::string(s->getName().c_str()) + ";" + std::to_string(s->getType().getVectorSize()) + ";" +
                    (color ? "1" : "4") + ";" + sem + ";";
        }
    }

    // 4. Constant layout.
    em.pack();
    if (tr.hlsl) {
        // Separates the attributes from the constants. Behind it come the uniforms with their word
        // offsets and type codes, and a sampler as its number with the fixed code 5: tex as the
        // first sampler gives _t_tex;0;5; and a vec4 tint at word 4 gives tint;4;4;.
        refl += "#";
        tr.w("\n//Constant Layout:\n");
        int k = 0, total = 0;
        size_t pi = 0;
        for (TIntermNode* n : objects) {
            TIntermSymbol* s = storage(n, EvqUniform);
            if (!s)
                continue;
            std::string name = s->getName().c_str();
            const TType& t = s->getType();
            if (t.getBasicType() == EbtSampler) {
                refl += "_t_" + name + ";" + std::to_string(k++) + ";5;";
                continue;
            }
            const PackedUniform& p = em.packed[pi++];
            total = p.end;
            if (t.isStruct()) {
                for (size_t i = 0; i < p.offsets.size(); ++i) {
                    int o = p.offsets[i];
                    // Repeats the placing of pack() from the element's start, so the same alignAt
                    // and sizes must be used in both. With two vec4 members pos and color, the
                    // second element of lights starts at word 8, and its color is listed as
                    // lights[1].color;12;0;.
                    for (const auto& m : *t.getStruct()) {
                        alignAt(tr.sm4, o, elementAlignment(*m.type), elementSize(*m.type));
                        std::string field = t.isArray() ? name + "[" + std::to_string(i) + "]" : name;
                        refl += field + "." + m.type->getFieldName().c_str() + ";" + std::to_string(o) + ";0;";
                        o += elementSize(*m.type);
                    }
                }
            } else if (t.isArray()) {
                for (size_t i = 0; i < p.offsets.size(); ++i)
                    refl += name + "[" + std::to_string(i) + "];" + std::to_string(p.offsets[i]) + ";";
            } else {
                refl += name + ";" + std::to_string(p.offsets[0]) + ";" + std::to_string(typeCode(t)) + ";";
            }
        }
        // The reflection holds the exact number of words and the comment line the number rounded
        // to whole registers: an end of 10 gives #size;10; and //size 12.
        if (!em.packed.empty())
            total = em.packed.back().end;
        refl += "#size;" + std::to_string(total) + ";";
        tr.w("//size " + std::to_string(round4(total)) + "\n");
    }

    // 5. Struct types of uniforms, each once however many uniforms use it.
    std::vector<std::string> structs;
    for (TIntermNode* n : objects) {
        TIntermSymbol* s = storage(n, EvqUniform);
        if (!s || !s->getType().isStruct())
            continue;
        std::string typeName = s->getType().getTypeName().c_str();
        // The name decides, so two uniforms of one struct type lead to a single definition.
        if (std::find(structs.begin(), structs.end(), typeName) != structs.end())
            continue;
        structs.push_back(typeName);
        if (tr.metal) {
            em.metalStruct(s->getType());
            continue;
        }
        tr.w("struct ");
        tr.w(s->getType().getTypeName());
        tr.w("\n{\n");
        for (const auto& m : *s->getType().getStruct()) {
            tr.w("  ");
            tr.toType(*m.type);
            tr.w(" ");
            tr.w(m.type->getFieldName());
            tr.w(";\n");
        }
        tr.w("};\n");
    }

    // 6. The constant block.
    if (tr.hlsl && tr.sm4) {
        // The vertex stage takes binding 0 and the fragment stage binding 1. The samplers below
        // start at 2, so none of them meets a block.
        if (tr.glsl450)
            tr.w(std::string("layout (binding = ") + (tr.fragment ? "1" : "0") + ") uniform buf {\n");
        else if (tr.metal)
            tr.w("struct Constants\n{\n");
        else if (tr.pssl)
            tr.w("ConstantBuffer constants\n{\n");
        else
            tr.w("cbuffer constants\n{\n");
    }

    // 7. Uniform declarations.
    int declared = 0, reg = 0, cursor = 0;
    size_t pi = 0;
    for (TIntermNode* n : objects) {
        TIntermSymbol* s = storage(n, EvqUniform);
        if (!s)
            continue;
        const TType& t = s->getType();
        bool sampler = t.getBasicType() == EbtSampler;
        // GLSL ES declares its samplers here among the other uniforms. The other targets can't
        // have them in a constant block and write them after it, or, in Metal, as function
        // parameters.
        if (sampler && tr.hlsl)
            continue;
        // The counter moves only for uniforms that pack() has placed, so a sampler must not
        // advance it.
        const PackedUniform* p = sampler ? nullptr : &em.packed[pi++];
        ++declared;
        // From here on visitSymbol knows the name as a uniform, and an assignment won't declare it
        // as a local.
        tr.Define(s->getName().c_str(), -4);
        if (tr.metal) {
            // An array of size 0 has no element offsets, so the running end is used as its place.
            em.metalMember(t, s->getName(), p->offsets.empty() ? p->end : p->offsets[0], cursor);
            continue;
        }
        if (tr.hlsl && tr.sm4)
            tr.w("  ");
        else if (!tr.hlsl)
            tr.w("uniform ");
        tr.toType(t);
        tr.w(" ");
        tr.w(s->getName());
        if (t.isArray())
            tr.w("[" + std::to_string(t.getOuterArraySize()) + "]");
        // Registers are numbered by hand: a float, a mat3 and a vec4 get c0, c1 and c4, as the
        // matrix takes three. This matches the packed offsets 0, 4 and 16 of the reflection,
        // divided by four.
        if (target == eTargetHlsl3) {
            tr.w(" : register(c" + std::to_string(reg) + ")");
            reg += registerSize(t) * (t.isArray() ? std::max(0, t.getOuterArraySize()) : 1);
        }
        tr.w(";\n");
    }

    // 8. Closing the block, samplers, the input structure.
    if (tr.hlsl) {
        // GLSL doesn't allow a block without members, so one is made up.
        if (tr.glsl450 && declared == 0)
            tr.w("  int empty;\n");
        if (tr.glsl450)
            tr.w("} ubuf;\n");
        else if (tr.metal)
            tr.w("};\n");
        else if (tr.sm4)
            tr.w("}\n");
        // Metal receives its textures and samplers as parameters of the functions, so nothing is
        // declared for them here.
        if (!tr.metal) {
            int k = 0;
            for (TIntermNode* n : objects) {
                TIntermSymbol* s = storage(n, EvqUniform);
                if (!s || s->getBasicType() != EbtSampler)
                    continue;
                // The lines below are built as std::string, which is written without renaming, so
                // the reserved names are handled here.
                std::string name = tr.ident(s->getName()).c_str();
                std::string ks = std::to_string(k);
                if (tr.glsl450)
                    tr.w("layout (binding = " + std::to_string(k + 2) + ") uniform sampler2D " + name + ";\n");
                else if (tr.sm4)
                    tr.w("SamplerState " + name + "_samp : register(s" + ks + ");\n" + "Texture2D " + name +
                         " : register(t" + ks + ");\n");
                else
                    tr.w("sampler " + name + " : register(s" + ks + ");\n");
                ++k;
            }
        }
        if (!tr.glsl450) {
            if (tr.fragment) {
                tr.w(std::string("\nstruct PS_INPUT\n{\n  float4 Position ") +
                     (tr.metal  ? "[[position]]"
                      : tr.pssl ? ": S_POSITION"
                                : ": SV_POSITION") +
                     ";\n");
                // The built-in is no linker object: look for it in the tree.
                struct Finder : TIntermTraverser {
                    bool found = false;
                    void visitSymbol(TIntermSymbol* s) override { found = found || s->getName() == "gl_FragCoord"; }
                } fragCoord;
                // Only shader model 3 needs the extra member; with sm4 the search is skipped and
                // found stays false, as visitSymbol then reads Position.
                if (!tr.sm4)
                    root->traverse(&fragCoord);
                if (fragCoord.found)
                    tr.w("  float2 vPos : VPOS;\n");
            } else
                tr.w("\nstruct VS_INPUT\n{\n");
        }
    }

    // 9. Stage inputs.
    {
        int location = 0, counter = 0;
        for (TIntermNode* n : objects) {
            TIntermSymbol* s = storage(n, EvqVaryingIn);
            if (!s)
                continue;
            const TString& name = s->getName();
            if (tr.glsl450) {
                // Attributes are numbered in the order of their declaration. Fragment inputs are
                // numbered by name, as the vertex outputs are, so that the two stages meet at the
                // same locations.
                tr.w("layout (location = " + std::to_string(tr.fragment ? varyingLocation(s) : location++) + ") in ");
                tr.toType(s->getType());
                tr.w(" ");
                tr.w(name);
                tr.w(";\n");
            } else {
                tr.w(tr.hlsl ? "  " : tr.fragment ? "varying " : "attribute ");
                // The packed form has no padding, so a vec3 attribute takes 12 bytes in the vertex
                // struct. The prefix joins with the type written next: packed_float3 for a vec3,
                // and packed_uchar4 for a colour with two or more components.
                if (tr.metal && !tr.fragment && s->getType().getVectorSize() >= 2)
                    tr.w("packed_");
                if (name.find("olor") != TString::npos && tr.sm4 && !tr.fragment)
                    tr.w(tr.metal ? "uchar4" : "uint4");
                else
                    tr.toType(s->getType());
                tr.w(" ");
                tr.w(name);
                if (tr.hlsl && !tr.metal)
                    tr.w(" : " + getSemantic(s, tr.pssl, counter, tr.fragment));
                tr.w(";\n");
            }
            // Marked as an input, which makes visitSymbol write input. before it where the target
            // needs that.
            tr.Define(name.c_str(), -2);
        }
    }

    // 10.
    if (tr.hlsl && !tr.glsl450)
        tr.w("};\n");

    // 11. Output structure.
    if (tr.glsl450) {
        // The name that visitSymbol writes for gl_FragColor in this form.
        if (tr.fragment)
            tr.w("layout (location = 0) out vec4 uFragColor;\n");
    } else if (tr.hlsl && !tr.fragment) {
        // Position stands for gl_Position, which storage() leaves out as a built-in, so it is
        // written here by hand.
        tr.w(std::string("struct VS_OUTPUT\n{\n  float4 Position ") +
             (tr.metal  ? "[[position]]"
              : tr.pssl ? ": S_POSITION"
                        : ": SV_POSITION") +
             ";\n");
    }

    // 12. Stage outputs.
    if (!tr.fragment) {
        int location = 0, counter = 0;
        for (TIntermNode* n : objects) {
            TIntermSymbol* s = storage(n, EvqVaryingOut);
            if (!s)
                continue;
            if (tr.glsl450) {
                tr.w("layout (location = " + std::to_string(varyingLocation(s)) + ") out ");
                (void)location;
                tr.toType(s->getType());
                tr.w(" ");
                tr.w(s->getName());
                tr.w(";\n");
            } else {
                tr.w(tr.hlsl ? "  " : "varying ");
                tr.toType(s->getType());
                tr.w(" ");
                tr.w(s->getName());
                if (tr.hlsl && !tr.metal)
                    tr.w(" : " + getSemantic(s, tr.pssl, counter, true));
                tr.w(";\n");
            }
            // Marked as an output, so that visitSymbol writes output. before it in HLSL, PSSL and
            // Metal.
            tr.Define(s->getName().c_str(), -3);
        }
    }

    // 13.
    if (tr.hlsl && !tr.fragment && !tr.glsl450)
        tr.w("};\n");
    tr.w("\n");

    // 14. The functions.
    tr.Define("gl_Position", 0);
    tr.Define("gl_FragColor", 0);
    tr.Define("cg_FragColor", 0);
    // The declarations are finished. With these flags off the bodies use GLSL's own names and
    // operators, and main is written as an ordinary function.
    if (tr.glsl450)
        tr.hlsl = tr.sm4 = false;
    // The walk reaches the functions through visitAggregate, and their text is added to sink.debug
    // behind the declarations.
    root->traverse(&tr);

    std::string source = sink.debug.c_str();
    if (!container)
        return source;
    // The header names the language and the stage; each target except Metal is labelled glsl.
    // Reflection and source are each preceded by their length in bytes, since both contain
    // semicolons themselves: a reflection of 120 bytes for an HLSL vertex shader starts the text
    // with glsl;vs;120;.
    std::string section = target == eTargetMetal ? "metal;" : "glsl;";
    section += tr.fragment ? "ps;" : "vs;";
    section += std::to_string(refl.size()) + ";" + refl;
    section += std::to_string(source.size()) + ";" + source;
    return section;
}

// Reports how many constructs the last output() call wrote as labels; above zero, the text is not
// a complete translation. The first label is copied if a string is given, and it is empty when the
// count is zero.
int outputFallbacks(std::string* firstLabel) {
    if (firstLabel)
        *firstLabel = g_firstFallback;
    return g_fallbacks;
}
