// Shader containers: one byte string holding a shader program for several
// graphics APIs and both stages ("QZBIN" and a line feed, then sections of
// api;stage;N;header L;code). This file has the records and the writer; it
// depends on nothing, so the build-time packer of the built-in shaders uses
// it too. Reading is in shaderloader.h.
#pragma once

#include <string>
#include <vector>

// The container's first six bytes.
inline constexpr char kShaderMagic[] = "QZBIN\n";
inline constexpr int kShaderMagicLen = 6;
// The text form's prefix (then base64 of a little-endian size and a zlib stream).
inline constexpr char kShaderTextMagic[] = "QZCBIN";

// Optional type of a uniform entry.
enum UniformType {
    eUniformUntyped = 0,  // not given, matrices, int vectors, booleans
    eUniformFloat = 1,
    eUniformFloat2 = 2,
    eUniformFloat3 = 3,
    eUniformFloat4 = 4,
    eUniformTexture = 5,  // offset is the texture slot, name "_t_" + sampler
    eUniformInt = 6,
};

struct ShaderInfo {
    struct InputLayout {
        std::string semantic;
        std::string name;
        int components = 0;
        int componentBytes = 0;  // 4 floats, 1 unsigned bytes
    };
    struct Uniform {
        std::string name;
        int offset = 0;  // 4-byte units of the stage's block (texture: slot)
        UniformType type = eUniformUntyped;
    };

    std::string code;
    std::vector<Uniform> uniforms;
    std::vector<InputLayout> inputLayout;
    int blockSize = 0;  // 4-byte units; 0 when the section declares none

    void Clear() {
        code.clear();
        uniforms.clear();
        inputLayout.clear();
        blockSize = 0;
    }
};

// The header text of a section: the input layout, then, when constants is
// true, "#", the uniform entries (with their type field when typed is true)
// and "#size;S;".
std::string FormatShaderHeader(const ShaderInfo& info, bool constants, bool typed);

// Appends one section api;stage;N;header L;code to out.
void AppendShaderSection(std::string& out, const std::string& api, const std::string& stage, const std::string& header,
                         const std::string& code);
