// Packs the built-in shaders at build time: each GLSL file (vertex stage after
// a line "// --- vertex" or shared, pixel stage after "// --- pixel", either
// taking shared code) becomes a shader
// container with "glsl" sections, compressed with zlib and written as a C++
// table for BuiltinShader.
//
//   brn_shaderpack OUT.cpp NAME=FILE.glsl ...
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/shaders/shadercontainer.h"
#include "toolCommandLine.h"

namespace {

bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Splits the file into its two stages; the lines before the first marker are
// a comment for readers and go nowhere. "// --- vertex from NAME" adds the
// vertex stage shared by several shaders from NAME.vert beside the file, and
// "// --- pixel from NAME" adds pixel code shared from NAME.frag to the pixel
// stage (after the file's own "#version" and "#define" lines there).
bool splitStages(const std::string& path, const std::string& text, std::string& vertex, std::string& pixel) {
    std::istringstream in(text);
    std::string line;
    std::string* into = nullptr;
    const std::string dir = path.substr(0, path.find_last_of('/') + 1);
    // The shared file's own comment lines stay out of the program.
    auto addShared = [&](const std::string& file, std::string& stage) {
        std::string common;
        if (!readFile(dir + file, common))
            return false;
        std::istringstream c(common);
        std::string l;
        while (std::getline(c, l))
            if (l.rfind("//", 0) != 0)
                stage += l + "\n";
        return true;
    };
    const std::string sharedVertex = "// --- vertex from ", sharedPixel = "// --- pixel from ";
    while (std::getline(in, line)) {
        if (line.rfind(sharedVertex, 0) == 0) {
            if (!addShared(line.substr(sharedVertex.size()) + ".vert", vertex))
                return false;
            into = &vertex;
            continue;
        }
        if (line.rfind(sharedPixel, 0) == 0) {
            if (!addShared(line.substr(sharedPixel.size()) + ".frag", pixel))
                return false;
            into = &pixel;
            continue;
        }
        if (line.rfind("// --- vertex", 0) == 0) {
            into = &vertex;
            continue;
        }
        if (line.rfind("// --- pixel", 0) == 0) {
            into = &pixel;
            continue;
        }
        if (into)
            *into += line + "\n";
    }
    return !vertex.empty() && !pixel.empty();
}

std::string semanticOf(const std::string& name) {
    if (name == "uv" || name == "texcoord")
        return "TEXCOORD";
    std::string s;
    for (char c : name)
        s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

// The vertex inputs from "attribute vecN name;" lines; a trailing "// bytes"
// marks four unsigned bytes instead of floats.
ShaderInfo inputsOf(const std::string& vertex) {
    ShaderInfo info;
    std::istringstream in(vertex);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kw, type, name;
        words >> kw >> type >> name;
        if (kw != "attribute")
            continue;
        if (!name.empty() && name.back() == ';')
            name.pop_back();
        ShaderInfo::InputLayout l;
        l.name = name;
        l.semantic = semanticOf(name);
        l.components = type == "float" ? 1 : (type.size() == 4 && type.rfind("vec", 0) == 0 ? type[3] - '0' : 4);
        l.componentBytes = line.find("// bytes") != std::string::npos ? 1 : 4;
        info.inputLayout.push_back(l);
    }
    return info;
}

const char* const kUsage = "usage: brn_shaderpack OUT.cpp NAME=FILE.glsl ...\n"
                           "  packs each GLSL file as the built-in shader NAME into the C++ table OUT.cpp\n"
                           "  --help, --version   this text; the version\n";

}  // namespace

int main(int argc, char** argv) {
    TToolCommandLine args("brn_shaderpack", kUsage);
    const int done = args.Read(argc, argv, {});
    if (done >= 0)
        return done;
    const std::vector<std::string>& operands = args.Operands();
    if (operands.empty())
        return args.UsageError("no output file");
    std::ostringstream table, data;
    int count = 0;
    for (size_t i = 1; i < operands.size(); ++i) {
        const std::string& arg = operands[i];
        size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::cerr << "brn_shaderpack: expected NAME=FILE, got " << arg << "\n";
            return 1;
        }
        std::string name = arg.substr(0, eq), path = arg.substr(eq + 1), text, vertex, pixel;
        if (!readFile(path, text) || !splitStages(path, text, vertex, pixel)) {
            std::cerr << "brn_shaderpack: " << path << ": missing file or stage marker\n";
            return 1;
        }
        std::string container = kShaderMagic;
        ShaderInfo none;
        AppendShaderSection(container, "glsl", "vs", FormatShaderHeader(inputsOf(vertex), false, false), vertex);
        AppendShaderSection(container, "glsl", "ps", FormatShaderHeader(none, false, false), pixel);
        uLongf packedLen = compressBound(static_cast<uLong>(container.size()));
        std::vector<unsigned char> packed(packedLen);
        if (compress2(packed.data(), &packedLen, reinterpret_cast<const Bytef*>(container.data()),
                      static_cast<uLong>(container.size()), Z_BEST_COMPRESSION) != Z_OK) {
            std::cerr << "brn_shaderpack: compressing " << name << " failed\n";
            return 1;
        }
        data << "static const unsigned char s_shader" << count << "[] = {";
        for (uLongf b = 0; b < packedLen; ++b)
            data << (b == 0 ? "\n    " : b % 20 ? "," : ",\n    ") << static_cast<int>(packed[b]);
        data << "};\n";
        table << "    {\"" << name << "\", s_shader" << count << ", " << container.size() << "u, " << packedLen
              << "u},\n";
        ++count;
    }
    std::ofstream out(operands[0], std::ios::binary);
    out << "// Made by brn_shaderpack from src/graphics/shaders; do not edit.\n"
        << "#include \"graphics/shaders/shaderloader.h\"\n\n"
        << data.str() << "\nconst BuiltinShaderEntry g_builtinShaders[] = {\n"
        << table.str() << "};\nconst int g_builtinShaderCount = " << count << ";\n";
    return out ? 0 : 1;
}
