// Reading shader containers (format in shadercontainer.h). Containers come
// from game data as well as from the program: every number, length and size
// is checked against the container before use, and a bad container logs at
// Error level and yields nothing.
#pragma once

#include <string>

#include "graphics/shaders/shadercontainer.h"

// Largest constant block a section may declare, in 4-byte units.
inline constexpr int kMaxShaderBlockUnits = 1 << 16;
// Largest container the text form may announce.
inline constexpr int kMaxShaderContainerBytes = 64 << 20;

// Reading primitives over the len bytes at s; pos moves past what was read.
// The characters up to sep (or the end); pos moves past sep.
std::string nextToken(const char* s, int len, int& pos, char sep);
// nextToken with ";".
std::string parseName(const char* s, int len, int& pos);
// A field up to ";": an optional "-" and decimal digits. False (pos still
// moved past the field) for anything else or a value beyond int.
bool parseNumber(const char* s, int len, int& pos, int& value);
// The same conversion of a whole NUL-terminated text; 0 when it is no number.
int dtol2(const char* s);
// The n bytes at pos (empty when n <= 0 or fewer than n remain); pos moves by
// n, at most to the end.
std::string parseBinary(const char* s, int len, int& pos, int n);

// Finds the section of api and stage and fills info. name is only for messages.
bool LoadShader(const std::string& container, const char* name, const char* api, const char* stage, ShaderInfo* info);
// The container held by a text of the form "QZCBIN" + base64(size, zlib
// stream); empty on failure.
std::string DecodeBase64Shader(const std::string& text);
// The text form of a container (what the editor stores in game data).
std::string EncodeBase64Shader(const std::string& container);
// The built-in container of that name (exact, case-sensitive).
bool BuiltinShader(std::string& out, const char* name);
// The built-in container of that name, else the file at that path (at most
// kMaxShaderContainerBytes); false, logged, when there is neither.
bool ReadShaderContainer(const char* name, std::string& out);

// The table of built-in containers, made at build time from the GLSL sources.
struct BuiltinShaderEntry {
    const char* name;
    const unsigned char* data;  // zlib stream
    unsigned int size;          // inflated
    unsigned int compressedSize;
};
extern const BuiltinShaderEntry g_builtinShaders[];
extern const int g_builtinShaderCount;
