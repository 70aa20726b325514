/*
 * Finds one stage's section in a shader container and turns it into a ShaderInfo, and obtains
 * containers from base64 text, the built-in table or a file. ReadShaderContainer or
 * DecodeBase64Shader yields the raw bytes, and LoadShader then walks them with a single int
 * position that the parsing helpers advance. The token and number readers move that position even
 * when the field is bad, so fields must be read in exactly the order shadercontainer.cpp writes
 * them. Compressed input from the table and from text goes through the same size-checked inflate
 * step.
 */
#include "graphics/shaders/shaderloader.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "base/base64.h"
#include "base/wxfile.h"
#include "base/wxlog.h"

// The last token needs no separator: "a;b" gives "a" with pos 2, then "b" with pos 3, the end. An
// empty result can mean an empty field or the end of the bytes; only pos tells the two apart.
std::string nextToken(const char* s, int len, int& pos, char sep) {
    if (pos < 0 || pos >= len) {
        pos = len;
        return std::string();
    }
    const void* hit = std::memchr(s + pos, sep, static_cast<size_t>(len - pos));
    int end = hit ? static_cast<int>(static_cast<const char*>(hit) - s) : len;
    std::string token(s + pos, s + end);
    pos = hit ? end + 1 : len;
    return token;
}

std::string parseName(const char* s, int len, int& pos) { return nextToken(s, len, pos, ';'); }

namespace {

// Decimal with an optional minus sign; false for anything else or overflow.
bool toNumber(const std::string& text, int& value) {
    value = 0;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Checking after each digit keeps v far from overflowing long long, however many digits
        // follow. The sign is applied later, so the lowest accepted value is -2147483647. On
        // failure value stays 0.
        if (v > INT_MAX)
            return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

void logCorrupt(const char* name, const char* what) {
    BRN_LOG(0, L"Shader Binary corrupt %s: %s", name ? name : "", what);
}

// Inflates a zlib stream into exactly size bytes; anything else fails. The
// output grows with what actually comes out, so a false size costs nothing.
bool inflateExact(const unsigned char* data, size_t dataLen, size_t size, std::string& out) {
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(dataLen);
    int rc = Z_OK;
    unsigned char chunk[16384];
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        size_t produced = sizeof chunk - z.avail_out;
        // Checked before appending, so out never grows past the announced size; one chunk on the
        // stack is the only excess.
        if (out.size() + produced > size) {
            rc = Z_DATA_ERROR;
            break;
        }
        out.append(reinterpret_cast<const char*>(chunk), produced);
        // Input that runs out before the stream's end mark stops the loop here, and the test for
        // Z_STREAM_END below then rejects it.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && produced == 0 && z.avail_in == 0))
            break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || out.size() != size) {
        out.clear();
        return false;
    }
    return true;
}

// Width in 4-byte units of a uniform of that type, as far as the type tells.
int uniformUnits(UniformType type) {
    switch (type) {
    case eUniformFloat2: return 2;
    case eUniformFloat3: return 3;
    case eUniformFloat4: return 4;
    default: return 1;
    }
}

}  // namespace

bool parseNumber(const char* s, int len, int& pos, int& value) { return toNumber(parseName(s, len, pos), value); }

int dtol2(const char* s) {
    int value = 0;
    if (!s || !toNumber(std::string(s), value))
        return 0;
    return value;
}

std::string parseBinary(const char* s, int len, int& pos, int n) {
    // Comparing n with len - pos avoids the int overflow that pos + n could cause. A positive n
    // that is too large moves pos to the end, so later reads find nothing; n <= 0 leaves pos
    // alone.
    if (n <= 0 || pos < 0 || pos > len || n > len - pos) {
        if (n > 0)
            pos = len;
        return std::string();
    }
    std::string out(s + pos, s + pos + n);
    pos += n;
    return out;
}

bool LoadShader(const std::string& container, const char* name, const char* api, const char* stage, ShaderInfo* info) {
    ShaderInfo scratch;
    // A null info still runs every check, with the result going to scratch. The record is emptied
    // first and again on each later error, so a false return leaves it empty.
    ShaderInfo& out = info ? *info : scratch;
    out.Clear();
    if (!name)
        name = "";
    if (container.size() <= static_cast<size_t>(kShaderMagicLen)) {
        BRN_LOG(0, L"Shader Binary doesnt exist %s", name);
        return false;
    }
    if (std::memcmp(container.data(), kShaderMagic, kShaderMagicLen) != 0) {
        BRN_LOG(0, L"Shader Binary incompatible %s", name);
        return false;
    }
    // Positions and lengths below are int, so the size has to fit before the cast.
    if (container.size() > static_cast<size_t>(INT_MAX)) {
        logCorrupt(name, "too large");
        return false;
    }
    const char* s = container.data();
    const int len = static_cast<int>(container.size());
    const std::string wantApi = api ? api : "";
    const std::string wantStage = stage ? stage : "";
    int pos = kShaderMagicLen;
    int headerLen = 0;
    for (;;) {
        if (pos >= len) {
            BRN_LOG(0, L"Shader Binary doesnt contain %s %s", wantApi.c_str(), name);
            return false;
        }
        std::string secApi = parseName(s, len, pos);
        std::string secStage = parseName(s, len, pos);
        bool number = parseNumber(s, len, pos, headerLen);
        if (!number && pos >= len) {
            // Trailing bytes that do not make a section: nothing more to find.
            BRN_LOG(0, L"Shader Binary doesnt contain %s %s", wantApi.c_str(), name);
            return false;
        }
        // Must hold before headerLen is used to skip or copy; the check is against the bytes left
        // after the length field.
        if (!number || headerLen < 0 || headerLen > len - pos) {
            logCorrupt(name, "bad header length");
            return false;
        }
        // The first matching section wins. Leaving here keeps pos at the start of the header,
        // where parseBinary picks it up.
        if (secApi == wantApi && secStage == wantStage)
            break;
        // Skipping by count means that ";" or "#" inside another section's header or code cannot
        // mislead the search.
        pos += headerLen;
        int codeLen = 0;
        if (!parseNumber(s, len, pos, codeLen) || codeLen < 0 || codeLen > len - pos) {
            logCorrupt(name, "bad code length");
            return false;
        }
        pos += codeLen;
    }

    const std::string header = parseBinary(s, len, pos, headerLen);
    const char* h = header.data();
    const int hl = static_cast<int>(header.size());
    // The first "#" ends the input layout. Using layoutEnd as the limit below keeps a truncated
    // layout entry from taking its numbers out of the uniform list.
    const size_t hash = header.find('#');
    const int layoutEnd = hash == std::string::npos ? hl : static_cast<int>(hash);

    int hp = 0;
    while (hp < layoutEnd) {
        std::string inName = nextToken(h, layoutEnd, hp, ';');
        if (inName.empty())
            break;
        ShaderInfo::InputLayout in;
        in.name = inName;
        if (!parseNumber(h, layoutEnd, hp, in.components) || !parseNumber(h, layoutEnd, hp, in.componentBytes) ||
            in.components < 1 || in.components > 4 || (in.componentBytes != 1 && in.componentBytes != 4)) {
            logCorrupt(name, "bad input layout");
            out.Clear();
            return false;
        }
        in.semantic = nextToken(h, layoutEnd, hp, ';');
        out.inputLayout.push_back(in);
    }

    // Skipped when there is no "#" or nothing follows it; uniforms then stay empty and blockSize
    // 0.
    if (layoutEnd < hl - 1) {
        hp = layoutEnd + 1;
        while (hp < hl) {
            std::string token = parseName(h, hl, hp);
            // The writer puts "#" before the list and "#size" after it, so a header without
            // uniforms has "##size;16;": the first "#" is the split point and the token read here
            // is "#size". Whatever follows the size is ignored.
            if (token == "#size") {
                if (!parseNumber(h, hl, hp, out.blockSize) || out.blockSize < 0 ||
                    out.blockSize > kMaxShaderBlockUnits) {
                    logCorrupt(name, "bad block size");
                    out.Clear();
                    return false;
                }
                break;
            }
            ShaderInfo::Uniform u;
            u.name = token;
            if (!parseNumber(h, hl, hp, u.offset)) {
                logCorrupt(name, "bad uniform offset");
                out.Clear();
                return false;
            }
            // The type field is optional, and a leading digit is what reveals it. In
            // "u;4;4;v;8;1;" the character after offset 4 is a digit, so u gets type 4
            // (eUniformFloat4); in "u;4;v;8;" it is "v", which starts the next entry. A uniform
            // name must therefore not begin with a digit.
            if (hp < hl && h[hp] >= '0' && h[hp] <= '9') {
                int type = 0;
                if (!parseNumber(h, hl, hp, type) || type < 0 || type > eUniformInt) {
                    logCorrupt(name, "bad uniform type");
                    out.Clear();
                    return false;
                }
                u.type = static_cast<UniformType>(type);
            }
            out.uniforms.push_back(u);
        }
        // Every uniform must lie inside the block it is written to; a texture
        // entry holds a slot instead of an offset.
        for (const ShaderInfo::Uniform& u : out.uniforms) {
            // This waits until the list is read because the block size comes last. With blockSize
            // 16 a eUniformFloat4 at offset 12 ends at 16 and passes, while one at 13 ends at 17
            // and fails. With no "#size" entry the block is 0 units, so only textures pass.
            bool ok = u.type == eUniformTexture ? (u.offset >= 0 && u.offset < 32)
                                                : (u.offset >= 0 && u.offset + uniformUnits(u.type) <= out.blockSize);
            if (!ok) {
                logCorrupt(name, "uniform outside the constant block");
                out.Clear();
                return false;
            }
        }
    }

    int codeLen = 0;
    // pos now stands just behind the header, at the code length. A length of 0 is accepted and
    // gives empty code.
    if (!parseNumber(s, len, pos, codeLen) || codeLen < 0 || codeLen > len - pos) {
        logCorrupt(name, "bad code length");
        out.Clear();
        return false;
    }
    out.code = parseBinary(s, len, pos, codeLen);
    return true;
}

std::string DecodeBase64Shader(const std::string& text) {
    if (text.find(kShaderTextMagic) == std::string::npos)
        return std::string();
    std::string decoded = base64_decode(text.substr(6));
    std::string out;
    bool ok = false;
    if (decoded.size() >= 4) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(decoded.data());
        // Assembled byte by byte, so the host's byte order does not matter: 00 01 00 00 gives 256.
        // A set top bit makes the size negative, which the next test refuses before inflating.
        int32_t size = static_cast<int32_t>(static_cast<uint32_t>(d[0]) | (static_cast<uint32_t>(d[1]) << 8) |
                                            (static_cast<uint32_t>(d[2]) << 16) | (static_cast<uint32_t>(d[3]) << 24));
        ok = size >= 0 && size <= kMaxShaderContainerBytes &&
             inflateExact(d + 4, decoded.size() - 4, static_cast<size_t>(size), out);
    }
    if (!ok) {
        BRN_LOG(0, L"decompressing shader failed");
        return std::string();
    }
    return out;
}

std::string EncodeBase64Shader(const std::string& container) {
    // bound goes into compress as the room available and comes back as the length used, hence the
    // resize afterwards. The first 4 bytes are kept for the uncompressed size that
    // DecodeBase64Shader needs.
    uLongf bound = compressBound(static_cast<uLong>(container.size()));
    std::string packed(4 + bound, '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(packed.data());
    uint32_t size = static_cast<uint32_t>(container.size());
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(size >> (8 * i));
    if (compress(p + 4, &bound, reinterpret_cast<const Bytef*>(container.data()),
                 static_cast<uLong>(container.size())) != Z_OK)
        return std::string();
    packed.resize(4 + bound);
    return kShaderTextMagic + base64_encode(reinterpret_cast<const unsigned char*>(packed.data()),
                                            static_cast<unsigned int>(packed.size()));
}

bool BuiltinShader(std::string& out, const char* name) {
    if (!name)
        return false;
    for (int i = 0; i < g_builtinShaderCount; ++i) {
        const BuiltinShaderEntry& e = g_builtinShaders[i];
        if (std::strcmp(e.name, name) != 0)
            continue;
        // Inflating into a local leaves out untouched on failure. A false return covers both an
        // unknown name and a failed inflate, so in either case ReadShaderContainer goes on to try
        // a file.
        std::string inflated;
        if (!inflateExact(e.data, e.compressedSize, e.size, inflated)) {
            BRN_LOG(0, L"decompressing shader failed");
            return false;
        }
        out.swap(inflated);
        return true;
    }
    return false;
}

bool ReadShaderContainer(const char* name, std::string& out) {
    if (!name)
        return false;
    if (BuiltinShader(out, name))
        return true;
    wxFile file;
    // Stays -1 if the file does not open, so the one range test below handles missing, empty and
    // oversized files.
    long length = -1;
    if (file.Open(wxString(name), "rb"))
        length = file.Length();
    if (length <= 0 || length > kMaxShaderContainerBytes) {
        BRN_LOG(0, L"Shader Binary doesnt exist %s", name);
        return false;
    }
    // Sized first so that Read can fill the string in place, then cut to the count Read returns.
    // The content is not examined here; LoadShader checks the magic.
    out.resize(static_cast<size_t>(length));
    out.resize(file.Read(out.data(), out.size()));
    return true;
}
