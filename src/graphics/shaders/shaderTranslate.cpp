/*
 * Translates a linked pair of GLSL pixel and vertex shaders into source for another shader
 * language through glslang. TranslateShader drives the work: it sets up glslang once, measures
 * both sources with ExpressionDepth, then parses, links and emits each stage through output(). A
 * step that fails ends the translation and leaves its message in the string that would otherwise
 * carry the result. The preprocessor and the parser both read one shared limits structure, which
 * ProcessConfigFile fills from text by looking names up in two tables; ShaderResourceLimit reads
 * it back through the same tables.
 */
#include "graphics/shaders/shaderTranslate.h"

#include <glslang/Include/InfoSink.h>
#include <glslang/Include/ResourceLimits.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "graphics/shaders/hlslOutput.h"

// Limits as whitespace-separated name and number pairs, the form ProcessConfigFile reads. Each
// line needs its newline because adjacent literals join without a gap: drop the first one and the
// tokens become "MaxLights", "32MaxClipPlanes", "6", "MaxTextureUnits". MaxLights would still get
// 32, but "6" would then be taken for a name and the following word, not being a number, would end
// the reading.
const char* const DefaultConfig = "MaxLights 32\n"
                                  "MaxClipPlanes 6\n"
                                  "MaxTextureUnits 32\n"
                                  "MaxTextureCoords 32\n"
                                  "MaxVertexAttribs 64\n"
                                  "MaxVertexUniformComponents 4096\n"
                                  "MaxVaryingFloats 64\n"
                                  "MaxVertexTextureImageUnits 32\n"
                                  "MaxCombinedTextureImageUnits 80\n"
                                  "MaxTextureImageUnits 32\n"
                                  "MaxFragmentUniformComponents 4096\n"
                                  "MaxDrawBuffers 32\n"
                                  "MaxVertexUniformVectors 128\n"
                                  "MaxVaryingVectors 8\n"
                                  "MaxFragmentUniformVectors 16\n"
                                  "MaxVertexOutputVectors 16\n"
                                  "MaxFragmentInputVectors 15\n"
                                  "MinProgramTexelOffset -8\n"
                                  "MaxProgramTexelOffset 7\n"
                                  "MaxClipDistances 8\n"
                                  "MaxComputeWorkGroupCountX 65535\n"
                                  "MaxComputeWorkGroupCountY 65535\n"
                                  "MaxComputeWorkGroupCountZ 65535\n"
                                  "MaxComputeWorkGroupSizeX 1024\n"
                                  "MaxComputeWorkGroupSizeY 1024\n"
                                  "MaxComputeWorkGroupSizeZ 64\n"
                                  "MaxComputeUniformComponents 1024\n"
                                  "MaxComputeTextureImageUnits 16\n"
                                  "MaxComputeImageUniforms 8\n"
                                  "MaxComputeAtomicCounters 8\n"
                                  "MaxComputeAtomicCounterBuffers 1\n"
                                  "MaxVaryingComponents 60\n"
                                  "MaxVertexOutputComponents 64\n"
                                  "MaxGeometryInputComponents 64\n"
                                  "MaxGeometryOutputComponents 128\n"
                                  "MaxFragmentInputComponents 128\n"
                                  "MaxImageUnits 8\n"
                                  "MaxCombinedImageUnitsAndFragmentOutputs 8\n"
                                  "MaxCombinedShaderOutputResources 8\n"
                                  "MaxImageSamples 0\n"
                                  "MaxVertexImageUniforms 0\n"
                                  "MaxTessControlImageUniforms 0\n"
                                  "MaxTessEvaluationImageUniforms 0\n"
                                  "MaxGeometryImageUniforms 0\n"
                                  "MaxFragmentImageUniforms 8\n"
                                  "MaxCombinedImageUniforms 8\n"
                                  "MaxGeometryTextureImageUnits 16\n"
                                  "MaxGeometryOutputVertices 256\n"
                                  "MaxGeometryTotalOutputComponents 1024\n"
                                  "MaxGeometryUniformComponents 1024\n"
                                  "MaxGeometryVaryingComponents 64\n"
                                  "MaxTessControlInputComponents 128\n"
                                  "MaxTessControlOutputComponents 128\n"
                                  "MaxTessControlTextureImageUnits 16\n"
                                  "MaxTessControlUniformComponents 1024\n"
                                  "MaxTessControlTotalOutputComponents 4096\n"
                                  "MaxTessEvaluationInputComponents 128\n"
                                  "MaxTessEvaluationOutputComponents 128\n"
                                  "MaxTessEvaluationTextureImageUnits 16\n"
                                  "MaxTessEvaluationUniformComponents 1024\n"
                                  "MaxTessPatchComponents 120\n"
                                  "MaxPatchVertices 32\n"
                                  "MaxTessGenLevel 64\n"
                                  "MaxViewports 16\n"
                                  "MaxVertexAtomicCounters 0\n"
                                  "MaxTessControlAtomicCounters 0\n"
                                  "MaxTessEvaluationAtomicCounters 0\n"
                                  "MaxGeometryAtomicCounters 0\n"
                                  "MaxFragmentAtomicCounters 8\n"
                                  "MaxCombinedAtomicCounters 8\n"
                                  "MaxAtomicCounterBindings 1\n"
                                  "MaxVertexAtomicCounterBuffers 0\n"
                                  "MaxTessControlAtomicCounterBuffers 0\n"
                                  "MaxTessEvaluationAtomicCounterBuffers 0\n"
                                  "MaxGeometryAtomicCounterBuffers 0\n"
                                  "MaxFragmentAtomicCounterBuffers 1\n"
                                  "MaxCombinedAtomicCounterBuffers 1\n"
                                  "MaxAtomicCounterBufferSize 16384\n"
                                  "MaxTransformFeedbackBuffers 4\n"
                                  "MaxTransformFeedbackInterleavedComponents 64\n"
                                  "MaxCullDistances 8\n"
                                  "MaxCombinedClipAndCullDistances 8\n"
                                  "MaxSamples 4\n"
                                  "nonInductiveForLoops 1\n"
                                  "whileLoops 1\n"
                                  "doWhileLoops 1\n"
                                  "generalUniformIndexing 1\n"
                                  "generalAttributeMatrixVectorIndexing 1\n"
                                  "generalVaryingIndexing 1\n"
                                  "generalSamplerIndexing 1\n"
                                  "generalVariableIndexing 1\n"
                                  "generalConstantMatrixVectorIndexing 1\n";

namespace {

// Zero-initialised, so a limit that no config has named is 0 or false. Nothing here locks it:
// ProcessConfigFile must not run while another thread is translating, since preprocessing and
// parsing read it.
TBuiltInResource Resources{};

// Ties a config name to an int member of the limits structure, so that reading and writing a limit
// share one table.
struct NumericLimit {
    const char* name;
    // A pointer to member: it holds no address of its own and is applied to an object, as in
    // Resources.*l.field.
    int TBuiltInResource::*field;
};
// Names are matched exactly, case included. A limit missing from here gets a warning from
// ProcessConfigFile and -1 from ShaderResourceLimit, so a name added to the config text needs an
// entry in this table or in kBoolLimits.
const NumericLimit kNumericLimits[] = {
    {"MaxLights", &TBuiltInResource::maxLights},
    {"MaxClipPlanes", &TBuiltInResource::maxClipPlanes},
    {"MaxTextureUnits", &TBuiltInResource::maxTextureUnits},
    {"MaxTextureCoords", &TBuiltInResource::maxTextureCoords},
    {"MaxVertexAttribs", &TBuiltInResource::maxVertexAttribs},
    {"MaxVertexUniformComponents", &TBuiltInResource::maxVertexUniformComponents},
    {"MaxVaryingFloats", &TBuiltInResource::maxVaryingFloats},
    {"MaxVertexTextureImageUnits", &TBuiltInResource::maxVertexTextureImageUnits},
    {"MaxCombinedTextureImageUnits", &TBuiltInResource::maxCombinedTextureImageUnits},
    {"MaxTextureImageUnits", &TBuiltInResource::maxTextureImageUnits},
    {"MaxFragmentUniformComponents", &TBuiltInResource::maxFragmentUniformComponents},
    {"MaxDrawBuffers", &TBuiltInResource::maxDrawBuffers},
    {"MaxVertexUniformVectors", &TBuiltInResource::maxVertexUniformVectors},
    {"MaxVaryingVectors", &TBuiltInResource::maxVaryingVectors},
    {"MaxFragmentUniformVectors", &TBuiltInResource::maxFragmentUniformVectors},
    {"MaxVertexOutputVectors", &TBuiltInResource::maxVertexOutputVectors},
    {"MaxFragmentInputVectors", &TBuiltInResource::maxFragmentInputVectors},
    {"MinProgramTexelOffset", &TBuiltInResource::minProgramTexelOffset},
    {"MaxProgramTexelOffset", &TBuiltInResource::maxProgramTexelOffset},
    {"MaxClipDistances", &TBuiltInResource::maxClipDistances},
    {"MaxComputeWorkGroupCountX", &TBuiltInResource::maxComputeWorkGroupCountX},
    {"MaxComputeWorkGroupCountY", &TBuiltInResource::maxComputeWorkGroupCountY},
    {"MaxComputeWorkGroupCountZ", &TBuiltInResource::maxComputeWorkGroupCountZ},
    {"MaxComputeWorkGroupSizeX", &TBuiltInResource::maxComputeWorkGroupSizeX},
    {"MaxComputeWorkGroupSizeY", &TBuiltInResource::maxComputeWorkGroupSizeY},
    {"MaxComputeWorkGroupSizeZ", &TBuiltInResource::maxComputeWorkGroupSizeZ},
    {"MaxComputeUniformComponents", &TBuiltInResource::maxComputeUniformComponents},
    {"MaxComputeTextureImageUnits", &TBuiltInResource::maxComputeTextureImageUnits},
    {"MaxComputeImageUniforms", &TBuiltInResource::maxComputeImageUniforms},
    {"MaxComputeAtomicCounters", &TBuiltInResource::maxComputeAtomicCounters},
    {"MaxComputeAtomicCounterBuffers", &TBuiltInResource::maxComputeAtomicCounterBuffers},
    {"MaxVaryingComponents", &TBuiltInResource::maxVaryingComponents},
    {"MaxVertexOutputComponents", &TBuiltInResource::maxVertexOutputComponents},
    {"MaxGeometryInputComponents", &TBuiltInResource::maxGeometryInputComponents},
    {"MaxGeometryOutputComponents", &TBuiltInResource::maxGeometryOutputComponents},
    {"MaxFragmentInputComponents", &TBuiltInResource::maxFragmentInputComponents},
    {"MaxImageUnits", &TBuiltInResource::maxImageUnits},
    {"MaxCombinedImageUnitsAndFragmentOutputs", &TBuiltInResource::maxCombinedImageUnitsAndFragmentOutputs},
    {"MaxCombinedShaderOutputResources", &TBuiltInResource::maxCombinedShaderOutputResources},
    {"MaxImageSamples", &TBuiltInResource::maxImageSamples},
    {"MaxVertexImageUniforms", &TBuiltInResource::maxVertexImageUniforms},
    {"MaxTessControlImageUniforms", &TBuiltInResource::maxTessControlImageUniforms},
    {"MaxTessEvaluationImageUniforms", &TBuiltInResource::maxTessEvaluationImageUniforms},
    {"MaxGeometryImageUniforms", &TBuiltInResource::maxGeometryImageUniforms},
    {"MaxFragmentImageUniforms", &TBuiltInResource::maxFragmentImageUniforms},
    {"MaxCombinedImageUniforms", &TBuiltInResource::maxCombinedImageUniforms},
    {"MaxGeometryTextureImageUnits", &TBuiltInResource::maxGeometryTextureImageUnits},
    {"MaxGeometryOutputVertices", &TBuiltInResource::maxGeometryOutputVertices},
    {"MaxGeometryTotalOutputComponents", &TBuiltInResource::maxGeometryTotalOutputComponents},
    {"MaxGeometryUniformComponents", &TBuiltInResource::maxGeometryUniformComponents},
    {"MaxGeometryVaryingComponents", &TBuiltInResource::maxGeometryVaryingComponents},
    {"MaxTessControlInputComponents", &TBuiltInResource::maxTessControlInputComponents},
    {"MaxTessControlOutputComponents", &TBuiltInResource::maxTessControlOutputComponents},
    {"MaxTessControlTextureImageUnits", &TBuiltInResource::maxTessControlTextureImageUnits},
    {"MaxTessControlUniformComponents", &TBuiltInResource::maxTessControlUniformComponents},
    {"MaxTessControlTotalOutputComponents", &TBuiltInResource::maxTessControlTotalOutputComponents},
    {"MaxTessEvaluationInputComponents", &TBuiltInResource::maxTessEvaluationInputComponents},
    {"MaxTessEvaluationOutputComponents", &TBuiltInResource::maxTessEvaluationOutputComponents},
    {"MaxTessEvaluationTextureImageUnits", &TBuiltInResource::maxTessEvaluationTextureImageUnits},
    {"MaxTessEvaluationUniformComponents", &TBuiltInResource::maxTessEvaluationUniformComponents},
    {"MaxTessPatchComponents", &TBuiltInResource::maxTessPatchComponents},
    {"MaxPatchVertices", &TBuiltInResource::maxPatchVertices},
    {"MaxTessGenLevel", &TBuiltInResource::maxTessGenLevel},
    {"MaxViewports", &TBuiltInResource::maxViewports},
    {"MaxVertexAtomicCounters", &TBuiltInResource::maxVertexAtomicCounters},
    {"MaxTessControlAtomicCounters", &TBuiltInResource::maxTessControlAtomicCounters},
    {"MaxTessEvaluationAtomicCounters", &TBuiltInResource::maxTessEvaluationAtomicCounters},
    {"MaxGeometryAtomicCounters", &TBuiltInResource::maxGeometryAtomicCounters},
    {"MaxFragmentAtomicCounters", &TBuiltInResource::maxFragmentAtomicCounters},
    {"MaxCombinedAtomicCounters", &TBuiltInResource::maxCombinedAtomicCounters},
    {"MaxAtomicCounterBindings", &TBuiltInResource::maxAtomicCounterBindings},
    {"MaxVertexAtomicCounterBuffers", &TBuiltInResource::maxVertexAtomicCounterBuffers},
    {"MaxTessControlAtomicCounterBuffers", &TBuiltInResource::maxTessControlAtomicCounterBuffers},
    {"MaxTessEvaluationAtomicCounterBuffers", &TBuiltInResource::maxTessEvaluationAtomicCounterBuffers},
    {"MaxGeometryAtomicCounterBuffers", &TBuiltInResource::maxGeometryAtomicCounterBuffers},
    {"MaxFragmentAtomicCounterBuffers", &TBuiltInResource::maxFragmentAtomicCounterBuffers},
    {"MaxCombinedAtomicCounterBuffers", &TBuiltInResource::maxCombinedAtomicCounterBuffers},
    {"MaxAtomicCounterBufferSize", &TBuiltInResource::maxAtomicCounterBufferSize},
    {"MaxTransformFeedbackBuffers", &TBuiltInResource::maxTransformFeedbackBuffers},
    {"MaxTransformFeedbackInterleavedComponents", &TBuiltInResource::maxTransformFeedbackInterleavedComponents},
    {"MaxCullDistances", &TBuiltInResource::maxCullDistances},
    {"MaxCombinedClipAndCullDistances", &TBuiltInResource::maxCombinedClipAndCullDistances},
    {"MaxSamples", &TBuiltInResource::maxSamples},
};

// The same pairing for the flags, which need a table of their own because they are bool members of
// the nested TLimits.
struct BoolLimit {
    const char* name;
    // Applied to Resources.limits, not to Resources itself.
    bool TLimits::*field;
};
// These flags say which loop and indexing forms the front end accepts; in the config text they are
// written as numbers, with nonzero meaning true.
const BoolLimit kBoolLimits[] = {
    {"nonInductiveForLoops", &TLimits::nonInductiveForLoops},
    {"whileLoops", &TLimits::whileLoops},
    {"doWhileLoops", &TLimits::doWhileLoops},
    {"generalUniformIndexing", &TLimits::generalUniformIndexing},
    {"generalAttributeMatrixVectorIndexing", &TLimits::generalAttributeMatrixVectorIndexing},
    {"generalVaryingIndexing", &TLimits::generalVaryingIndexing},
    {"generalSamplerIndexing", &TLimits::generalSamplerIndexing},
    {"generalVariableIndexing", &TLimits::generalVariableIndexing},
    {"generalConstantMatrixVectorIndexing", &TLimits::generalConstantMatrixVectorIndexing},
};

}  // namespace

// Splits the text into tokens, then applies them two at a time as name and value. Limits that the
// text doesn't name keep their values, and of two entries for one name the later wins. An error
// stops the reading but does not undo the pairs already applied.
void ProcessConfigFile(const char* config) {
    // A null config counts as empty text, which yields no tokens and changes nothing.
    std::string copy = config ? config : "";
    std::vector<std::string> tokens;
    size_t i = 0;
    // Each round skips a run of blanks and then takes a run of other characters, so line ends mean
    // no more than spaces: "MaxLights 32\n" gives "MaxLights" and "32".
    while (i < copy.size()) {
        while (i < copy.size() && std::strchr(" \t\n\r", copy[i]))
            ++i;
        size_t start = i;
        while (i < copy.size() && !std::strchr(" \t\n\r", copy[i]))
            ++i;
        // After trailing blanks the round ends with nothing collected. Skipping that case keeps
        // empty tokens out, which the look at value[0] below relies on.
        if (i > start)
            tokens.push_back(copy.substr(start, i - start));
    }
    for (size_t t = 0; t < tokens.size(); t += 2) {
        const std::string& name = tokens[t];
        // With an odd number of tokens the last name has no value. This is noticed only on
        // reaching it, after the complete pairs before it have been applied.
        if (t + 1 >= tokens.size()) {
            std::printf("Error: '%s' bad .conf file.  Each name must be followed by one number.\n", "");
            return;
        }
        const std::string& value = tokens[t + 1];
        // Checks the first character alone, so that "-8" passes and a word stops the reading. That
        // word usually means the pairs have slipped by one, and going on would assign numbers to
        // the wrong names.
        if (value[0] != '-' && !std::isdigit(static_cast<unsigned char>(value[0]))) {
            std::printf("Error: '%s' bad .conf file.  Each name must be followed by one number.\n", value.c_str());
            return;
        }
        // atoi stops at the first character that isn't part of the number, so "32x" reads as 32.
        int number = std::atoi(value.c_str());
        bool known = false;
        for (const auto& l : kNumericLimits)
            if (name == l.name) {
                Resources.*l.field = number;
                known = true;
            }
        for (const auto& l : kBoolLimits)
            if (name == l.name) {
                Resources.limits.*l.field = number != 0;
                known = true;
            }
        // An unknown name costs only its own pair; the reading goes on with the next one.
        if (!known)
            std::printf("Warning: unrecognized limit (%s) in configuration file.\n", name.c_str());
    }
}

// Looks a limit up by its config name, flags coming back as 1 or 0. The name must not be null, as
// it goes straight to strcmp. Before any config is processed, known names give 0.
int ShaderResourceLimit(const char* name) {
    for (const auto& l : kNumericLimits)
        if (std::strcmp(name, l.name) == 0)
            return Resources.*l.field;
    for (const auto& l : kBoolLimits)
        if (std::strcmp(name, l.name) == 0)
            return Resources.limits.*l.field ? 1 : 0;
    // Marks an unknown name. A negative result alone doesn't prove that, since limits may be
    // negative too: DefaultConfig sets MinProgramTexelOffset to -8.
    return -1;
}

// Can be called before each translation at little cost. Threads that arrive during the first call
// wait in call_once until it is done, so none goes on with half-filled limits.
void InitShaderTranslation() {
    static std::once_flag once;
    std::call_once(once, [] {
        glslang::InitializeProcess();
        // Runs once, so a config processed after the first call stays in force, while one
        // processed before it is overwritten wherever both name the same limit.
        ProcessConfigFile();
    });
}

// Estimates how deeply the parsed tree would nest without parsing: the highest sum, at any point,
// of open brackets and pending operator characters. Operators count because a chain such as a + b
// + c becomes a tree one level deeper per operator. For "a = b + (c * d);" the three operators,
// the bracket and the base frame give 5. The scan is a single loop with its own stack of frames,
// so deep input can't exhaust the call stack here. Source without punctuation gives 0.
int ExpressionDepth(const std::string& source) {
    // A frame per open bracket; commas separate the items of calls,
    // constructors, indexes and initialiser lists but chain expressions
    // inside grouping parentheses.
    struct Frame {
        // Operator characters seen in this bracket since its last separator; taken off the total
        // when the bracket closes.
        int ops;
        // True when a comma starts a fresh item, false when it chains expressions and so adds
        // depth.
        bool list;
    };
    // The base frame stands for file scope and is never popped, so frames.back() is valid even
    // when closing brackets outnumber opening ones.
    std::vector<Frame> frames{{0, true}};
    int ops = 0;  // operator characters of all open frames
    int deepest = 0;
    // Whether the last token was a word or ']', which tells the parenthesis of a call or
    // constructor from a grouping one. Blanks leave it alone, so "f (x)" is still a call.
    bool afterName = false;
    const size_t n = source.size();
    // The cast matters for bytes above 127: where char is signed they would reach isalnum as
    // negative values, which is undefined.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < n;) {
        const char c = source[i];
        // Directives and line comments hold no expressions. The skip stops at the newline, which
        // the blank test then consumes.
        if (c == '#' || (c == '/' && i + 1 < n && source[i + 1] == '/')) {
            while (i < n && source[i] != '\n')
                ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // Numbers are taken whole so that the sign in "1e-5" isn't counted as an operator, whereas
        // in "1-2" the number ends before the minus. Looking at source[i - 1] stays in range
        // because the first character is a digit or a point, never a sign.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(source[i + 1])))) {
            // A number, its exponent's sign included.
            while (i < n &&
                   (word(source[i]) || source[i] == '.' ||
                    ((source[i] == '+' || source[i] == '-') && (source[i - 1] == 'e' || source[i - 1] == 'E'))))
                ++i;
            afterName = false;
            continue;
        }
        if (word(c)) {
            while (i < n && word(source[i]))
                ++i;
            afterName = true;
            continue;
        }
        // From here on c is a single punctuation character. An operator of two characters, such as
        // "<=", therefore counts twice, which can only raise the estimate.
        ++i;
        switch (c) {
        // "f(a, b, c)" opens a list and peaks at 2, while "(a, b, c)" is a grouping whose two
        // commas count as operators and bring it to 4.
        case '(': frames.push_back({0, afterName}); break;
        case '[':
        case '{': frames.push_back({0, true}); break;
        case ')':
        case ']':
        case '}':
            // Closing a bracket drops its pending operators from the total along with its frame;
            // those of the enclosing brackets stay, as that expression may go on.
            if (frames.size() > 1) {
                ops -= frames.back().ops;
                frames.pop_back();
            }
            break;
        // A statement ends here, so its operators no longer add to the next one. Without the reset
        // a long shader of simple statements would look deep.
        case ';':
            ops -= frames.back().ops;
            frames.back().ops = 0;
            break;
        case ',':
            // Items of a list lie side by side in the tree, so only the deepest one matters: "f(a
            // + b, c)" peaks at 3 at the plus and falls back to 2 at the comma.
            if (frames.back().list) {
                ops -= frames.back().ops;
                frames.back().ops = 0;
            } else {
                ++frames.back().ops;
                ++ops;
            }
            break;
        // Member access and swizzles are left out of the count.
        case '.': break;
        default:
            ++frames.back().ops;
            ++ops;
            break;
        }
        afterName = c == ']';  // "float[](...)" constructs
        // ops must equal the sum of the ops of the open frames, which is why each change above is
        // made to both. The sum spans the frames because an inner bracket nests below the
        // operators still pending outside it.
        deepest = std::max(deepest, ops + int(frames.size()));
    }
    return deepest;
}

namespace {

// Refuses a stage whose expressions, after the preprocessor, nest deeper than
// the translator takes: glslang's parser and its tree walks recurse once per
// level and would run out of stack.
bool checkDepth(const char* source, EShLanguage stage, std::string& out) {
    // Makes an #include directive fail instead of reading a file.
    glslang::TShader::ForbidIncluder includer;
    glslang::TShader shader(stage);
    shader.setStrings(&source, 1);
    // The depth is measured on the expanded text because macros can nest far deeper than the
    // source shows.
    std::string expanded;
    // The version, profile and limits are those of the later parse, so that conditional blocks
    // resolve the same way in both.
    if (!shader.preprocess(&Resources, 110, ENoProfile, false, false, EShMsgDefault, &expanded, includer))
        return true;  // the parse reports what is wrong
    const int depth = ExpressionDepth(expanded);
    if (depth <= kMaxExpressionDepth)
        return true;
    // The message is written only on refusal; on the paths that return true out is left untouched.
    out = std::string(stage == EShLangFragment ? "pixel" : "vertex") + " stage: expressions nest " +
          std::to_string(depth) + " levels deep, more than " + std::to_string(kMaxExpressionDepth);
    BRN_LOG(0, L"Shader refused: %s.", out.c_str());
    return false;
}

}  // namespace

// On true, out holds the signature line followed by the pixel and then the vertex container; on
// false, it holds the message of the first step that failed. output() must not overlap with itself
// and no lock is taken here, so callers must run translations one at a time.
bool TranslateShader(const std::string& fragmentSource, const std::string& vertexSource, int target, std::string& out) {
    InitShaderTranslation();
    const char* fs = fragmentSource.c_str();
    const char* vs = vertexSource.c_str();
    // Both stages are measured before either is parsed, since it is the parser's recursion that
    // the limit guards against.
    if (!checkDepth(fs, EShLangFragment, out) || !checkDepth(vs, EShLangVertex, out))
        return false;
    glslang::TShader::ForbidIncluder includer;
    auto fragment = std::make_unique<glslang::TShader>(EShLangFragment);
    // glslang keeps the address of fs rather than a copy of the text, so fs and the string behind
    // it must live until the parse is over.
    fragment->setStrings(&fs, 1);
    // 110 is the version assumed when the source has no #version line; it isn't forced on a source
    // that states its own.
    if (!fragment->parse(&Resources, 110, ENoProfile, false, false, EShMsgDefault, includer)) {
        out = fragment->getInfoLog();
        return false;
    }
    auto program = std::make_unique<glslang::TProgram>();
    program->addShader(fragment.get());
    auto vertex = std::make_unique<glslang::TShader>(EShLangVertex);
    vertex->setStrings(&vs, 1);
    // Reached only once the pixel stage has parsed, so when both stages are wrong the caller sees
    // the pixel errors alone.
    if (!vertex->parse(&Resources, 110, ENoProfile, false, false, EShMsgDefault, includer)) {
        out = vertex->getInfoLog();
        return false;
    }
    program->addShader(vertex.get());
    // Catches faults that show only between the stages, such as mismatched varyings, and prepares
    // the intermediates read below.
    if (!program->link(EShMsgDefault)) {
        out = program->getInfoLog();
        return false;
    }
    TInfoSink sink;
    // Assigned rather than appended, so whatever the caller had in out is gone.
    out = "QZBIN\n";
    // This order fixes the layout of the result, pixel before vertex, so a reader of the
    // containers depends on it.
    for (EShLanguage stage : {EShLangFragment, EShLangVertex}) {
        out += output(*program->getIntermediate(stage), sink, true, target, true);
        std::string label;
        // The count covers just the latest output() call, so it has to be checked before the next
        // stage is emitted.
        if (outputFallbacks(&label) > 0) {
            // Replaces the partly built result, so that a caller never gets a container whose
            // source isn't valid.
            out = std::string(stage == EShLangFragment ? "pixel" : "vertex") +
                  " stage: no form in the target language for '" + label + "'";
            return false;
        }
    }
    return true;
}
