/*
 * Writes the sections that LoadShader reads back: one function turns a stage's records into header
 * text, the other puts byte counts before header and code so a reader can skip either unparsed.
 */
#include "graphics/shaders/shadercontainer.h"

std::string FormatShaderHeader(const ShaderInfo& info, bool constants, bool typed) {
    std::string h;
    for (const ShaderInfo::InputLayout& in : info.inputLayout) {
        h += in.name + ";" + std::to_string(in.components) + ";" + std::to_string(in.componentBytes) + ";" +
             in.semantic + ";";
    }
    // With no "#" the reader takes the whole header as input layout and leaves blockSize at 0.
    if (!constants)
        return h;
    h += "#";
    for (const ShaderInfo::Uniform& u : info.uniforms) {
        h += u.name + ";" + std::to_string(u.offset) + ";";
        if (typed)
            h += std::to_string(static_cast<int>(u.type)) + ";";
    }
    h += "#size;" + std::to_string(info.blockSize) + ";";
    return h;
}

void AppendShaderSection(std::string& out, const std::string& api, const std::string& stage, const std::string& header,
                         const std::string& code) {
    out += api;
    out += ';';
    out += stage;
    out += ';';
    out += std::to_string(header.size());
    out += ';';
    out += header;
    out += std::to_string(code.size());
    out += ';';
    out += code;
}
