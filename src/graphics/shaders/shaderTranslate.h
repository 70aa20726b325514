// The GLSL front-end driver: parses and links a vertex/fragment pair of GLSL
// sources with glslang and writes both stages in one target language as a
// shader container ("QZBIN" and a line feed, the pixel section, the vertex
// section) through the source emitter (hlslOutput.h).
#pragma once

#include <string>

// glslang's resource limits as a text of "name value" lines.
extern const char* const DefaultConfig;

// Initialises glslang and reads DefaultConfig into its resource record, once
// per process.
void InitShaderTranslation();
// Reads config into the resource record: pairs of name and number. A malformed
// pair stops reading (printed to stdout); an unknown name is printed and skipped.
void ProcessConfigFile(const char* config = DefaultConfig);
// The resource record's value of a numeric or boolean limit; -1 when unknown.
int ShaderResourceLimit(const char* name);

// Expression nesting a stage may have after the preprocessor; deeper stages
// are refused before glslang parses them.
constexpr int kMaxExpressionDepth = 2000;
// An upper bound of the expression nesting of preprocessed GLSL: within a
// statement, the operators of every open bracket and the brackets themselves.
int ExpressionDepth(const std::string& source);

// Translates the pair (GLSL 1.10 unless the sources say otherwise) for target
// (TShaderTarget). True with the container in out; false with glslang's log in
// out when parsing or linking fails, when a stage nests expressions deeper
// than kMaxExpressionDepth (also logged), or with the construct the target
// has no form for when the emitter had to write a label.
bool TranslateShader(const std::string& fragmentSource, const std::string& vertexSource, int target, std::string& out);
