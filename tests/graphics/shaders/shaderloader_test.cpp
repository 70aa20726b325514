/*
 * Checks the shader container from both sides: sections are written with the appender, read back
 * with the loader, and broken by hand where a length or header has to be wrong. A container is the
 * magic followed by sections, each holding api, stage, header length, code length, header text and
 * code bytes. The loader walks them by those lengths until api and stage both match, then parses
 * the header into a ShaderInfo. The remaining tests cover the base64 text form, the built-in
 * shaders and the small parsing functions that move a shared position through the text.
 */
#include "graphics/shaders/shaderloader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"
#include "testutil/capturedlog.h"

namespace {

// Lengths come from the appender, so they always agree with the header and code given here. Cases
// needing a wrong length spell the section out as text instead.
std::string Section(const std::string& api, const std::string& stage, const std::string& header,
                    const std::string& code) {
    std::string s;
    AppendShaderSection(s, api, stage, header, code);
    return s;
}

std::string Container(const std::string& sections) { return std::string(kShaderMagic) + sections; }

TEST(ShaderLoader, SkipsOtherSectionsAndFindsTheRequestedOne) {
    // The explicit length 5 keeps the NUL and the "c" after it; built from the literal alone, the
    // string would end at "a;b".
    std::string code("a;b\0c", 5);
    // The wanted section comes last, behind one sharing only its api and one sharing only its
    // stage, so both fields must match and both skips must land exactly.
    std::string c = Container(Section("glsl", "vs", "position;2;4;POSITION;", "void main(){}") +
                              Section("hlsl3", "ps", "#color;0;#size;4;", "bin") + Section("glsl", "ps", "", code));
    ShaderInfo info;
    ASSERT_TRUE(LoadShader(c, "t", "glsl", "ps", &info));
    EXPECT_EQ(info.code, code);  // ";" and NUL taken whole
    EXPECT_TRUE(info.inputLayout.empty());
    EXPECT_TRUE(info.uniforms.empty());
    EXPECT_EQ(info.blockSize, 0);

    // The same info is reused for each load, so the exact sizes below also show that nothing piles
    // up from an earlier one.
    ASSERT_TRUE(LoadShader(c, "t", "glsl", "vs", &info));
    ASSERT_EQ(info.inputLayout.size(), 1u);
    EXPECT_EQ(info.inputLayout[0].name, "position");
    EXPECT_EQ(info.inputLayout[0].components, 2);
    EXPECT_EQ(info.inputLayout[0].componentBytes, 4);
    EXPECT_EQ(info.inputLayout[0].semantic, "POSITION");

    ASSERT_TRUE(LoadShader(c, "t", "hlsl3", "ps", &info));
    ASSERT_EQ(info.uniforms.size(), 1u);
    EXPECT_EQ(info.uniforms[0].name, "color");
    EXPECT_EQ(info.blockSize, 4);
}

TEST(ShaderLoader, ReadsUniformTypesOnlyWhereADigitFollows) {
    // After an offset, a digit means a type and anything else starts the next name. "a;0;" is
    // followed by "b", so a is untyped; "b;4;3;" gives offset 4 and type 3; "c;8;" is followed by
    // "#size", which ends the list.
    std::string c = Container(Section("metal", "vs", "#a;0;b;4;3;c;8;#size;9;", "x"));
    ShaderInfo info;
    ASSERT_TRUE(LoadShader(c, "t", "metal", "vs", &info));
    ASSERT_EQ(info.uniforms.size(), 3u);
    EXPECT_EQ(info.uniforms[0].name, "a");
    EXPECT_EQ(info.uniforms[0].type, eUniformUntyped);
    EXPECT_EQ(info.uniforms[1].name, "b");
    EXPECT_EQ(info.uniforms[1].offset, 4);
    EXPECT_EQ(info.uniforms[1].type, eUniformFloat3);
    EXPECT_EQ(info.uniforms[2].offset, 8);
    EXPECT_EQ(info.blockSize, 9);
}

TEST(ShaderLoader, WriterAndReaderRoundTrip) {
    ShaderInfo in;
    // The semantic comes first in this initializer but last in the header text, as in
    // "position;2;4;POSITION;".
    in.inputLayout = {{"TEXCOORD", "uv", 2, 4}, {"COLOR", "color", 4, 1}};
    in.uniforms = {{"mvp_mat", 0, eUniformUntyped}, {"color", 16, eUniformFloat4}, {"_t_texel", 0, eUniformTexture}};
    // The color uniform starts at 16 and has four components, so it ends exactly at 20, the
    // largest extent this block accepts.
    in.blockSize = 20;
    std::string c = Container(Section("metal", "vs", FormatShaderHeader(in, true, true), "source"));
    ShaderInfo out;
    ASSERT_TRUE(LoadShader(c, "t", "metal", "vs", &out));
    // Comparing the formatted text covers each field the header carries without listing them one
    // by one.
    EXPECT_EQ(FormatShaderHeader(out, true, true), FormatShaderHeader(in, true, true));
    EXPECT_EQ(out.code, "source");

    // The text form carries the same container.
    std::string text = EncodeBase64Shader(c);
    ASSERT_EQ(text.compare(0, 6, "QZCBIN"), 0);
    EXPECT_EQ(DecodeBase64Shader(text), c);
}

struct BadContainer {
    const char* what;
    std::string container;
    const char* api;
    const char* message;  // empty: no line expected
};

TEST(ShaderLoader, BadContainersLogAndYieldNothing) {
    const std::string magic = kShaderMagic;
    // The sections without Section() carry lengths that don't fit: "glsl;ps;0;99;abc" promises 99
    // code bytes where 3 remain. The vs variant must fail too, because skipping a section relies
    // on the same lengths. In "#color;2;4;#size;4;" the uniform starts inside the block, but four
    // components from offset 2 end at 6, past 4. With no "#size" the block size is 0, so even
    // offset 0 lies outside.
    const BadContainer cases[] = {
        {"magic only", magic, "glsl", "Shader Binary doesnt exist bad"},
        {"empty", "", "glsl", "Shader Binary doesnt exist bad"},
        {"wrong magic", "QZBIN!glsl;ps;0;0;", "glsl", "Shader Binary incompatible bad"},
        {"no sections", magic + "\n", "glsl", "Shader Binary doesnt contain glsl bad"},
        {"prefix of an api", Container(Section("hlsl3", "ps", "", "x")), "hlsl",
         "Shader Binary doesnt contain hlsl bad"},
        {"header beyond the end", magic + "glsl;ps;900;abc", "glsl", "Shader Binary corrupt bad: bad header length"},
        {"negative header", magic + "glsl;ps;-5;3;abc", "glsl", "Shader Binary corrupt bad: bad header length"},
        {"code beyond the end", magic + "glsl;ps;0;99;abc", "glsl", "Shader Binary corrupt bad: bad code length"},
        {"skipped code beyond the end", magic + "glsl;vs;0;99;abc", "glsl",
         "Shader Binary corrupt bad: bad code length"},
        {"length not a number", magic + "glsl;ps;1x;0;", "glsl", "Shader Binary corrupt bad: bad header length"},
        {"length overflows", magic + "glsl;ps;99999999999;0;", "glsl", "Shader Binary corrupt bad: bad header length"},
        {"uniform past the block", Container(Section("glsl", "ps", "#color;2;4;#size;4;", "x")), "glsl",
         "Shader Binary corrupt bad: uniform outside the constant block"},
        {"uniform without a block", Container(Section("glsl", "ps", "#color;0;", "x")), "glsl",
         "Shader Binary corrupt bad: uniform outside the constant block"},
        {"negative offset", Container(Section("glsl", "ps", "#color;-1;#size;4;", "x")), "glsl",
         "Shader Binary corrupt bad: uniform outside the constant block"},
        {"huge block", Container(Section("glsl", "ps", "##size;999999999;", "x")), "glsl",
         "Shader Binary corrupt bad: bad block size"},
        {"bad input layout", Container(Section("glsl", "ps", "position;9;4;P;", "x")), "glsl",
         "Shader Binary corrupt bad: bad input layout"},
    };
    for (const BadContainer& c : cases) {
        // A fresh log for each case keeps an earlier message from satisfying a later check.
        CapturedLog log;
        ShaderInfo info;
        // Without this value, a loader that returned early and left the caller's struct untouched
        // would still pass the emptiness check below.
        info.code = "stale";
        EXPECT_FALSE(LoadShader(c.container, "bad", c.api, "ps", &info)) << c.what;
        EXPECT_TRUE(info.code.empty() && info.uniforms.empty() && info.inputLayout.empty()) << c.what;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.what << ": " << log.Text();
    }
}

TEST(ShaderLoader, TextFormRefusesWhatDoesNotInflateToItsStatedSize) {
    std::string good = EncodeBase64Shader(Container(Section("glsl", "ps", "", "x")));
    // The stated size is in the first four decoded bytes: change it by one.
    std::string raw = base64_decode(good.substr(6));
    std::string bigger = raw, smaller = raw;
    // The size is stored low byte first, so this is a change of one only while that byte does not
    // wrap.
    bigger[0] = static_cast<char>(bigger[0] + 1);
    smaller[0] = static_cast<char>(smaller[0] - 1);
    std::string negative = raw;
    // Byte 3 is the highest of the four, so setting its top bit makes the size negative when read
    // as a signed 32-bit number.
    negative[3] = static_cast<char>(0x80);
    const std::string cases[] = {
        "QZCBIN" + base64_encode(reinterpret_cast<const unsigned char*>(bigger.data()), bigger.size()),
        "QZCBIN" + base64_encode(reinterpret_cast<const unsigned char*>(smaller.data()), smaller.size()),
        "QZCBIN" + base64_encode(reinterpret_cast<const unsigned char*>(negative.data()), negative.size()),
        "QZCBIN" + base64_encode(reinterpret_cast<const unsigned char*>(raw.data()), raw.size() - 3),  // cut short
        "QZCBINAA",                                                                                    // < 4 bytes
        "xx" + good,  // magic not at the start
    };
    for (const std::string& text : cases) {
        CapturedLog log;
        EXPECT_TRUE(DecodeBase64Shader(text).empty());
        EXPECT_NE(log.Text().find("decompressing shader failed"), std::string::npos);
    }
    // Text with no magic anywhere is refused silently, whereas "xx" + good, with the magic at
    // index 2, is refused with a log line.
    CapturedLog log;
    EXPECT_TRUE(DecodeBase64Shader("no magic here").empty());
    EXPECT_EQ(log.Text(), "");
}

TEST(ShaderLoader, BuiltinShadersAreFoundByExactName) {
    std::string c;
    ASSERT_TRUE(BuiltinShader(c, "textured.bin"));
    ShaderInfo vs;
    ASSERT_TRUE(LoadShader(c, "textured.bin", "glsl", "vs", &vs));
    ASSERT_EQ(vs.inputLayout.size(), 2u);
    EXPECT_EQ(vs.inputLayout[0].name, "position");
    EXPECT_EQ(vs.inputLayout[0].components, 2);
    EXPECT_EQ(vs.inputLayout[1].name, "uv");
    EXPECT_EQ(vs.inputLayout[1].components, 2);

    // A failed lookup must leave the output string as it was; the two names differ from a real one
    // only in case or in the missing extension.
    std::string untouched = "keep";
    EXPECT_FALSE(BuiltinShader(untouched, "Textured.bin"));
    EXPECT_FALSE(BuiltinShader(untouched, "textured"));
    EXPECT_EQ(untouched, "keep");

    // Vertex colours travel as four bytes.
    ASSERT_TRUE(BuiltinShader(c, "color2.bin"));
    ASSERT_TRUE(LoadShader(c, "color2.bin", "glsl", "vs", &vs));
    ASSERT_EQ(vs.inputLayout.size(), 2u);
    // The size alone would also fit the layout left from textured.bin, so the name is what proves
    // that vs was replaced.
    EXPECT_EQ(vs.inputLayout[1].name, "color");
    EXPECT_EQ(vs.inputLayout[1].componentBytes, 1);
}

TEST(ShaderLoader, NumbersAreDecimalOrRefused) {
    EXPECT_EQ(dtol2("-42"), -42);
    EXPECT_EQ(dtol2("17"), 17);
    // Refused text gives 0, which a caller cannot tell apart from a real "0".
    EXPECT_EQ(dtol2("1a"), 0);
    EXPECT_EQ(dtol2(""), 0);
    const char s[] = "ab;12;";
    int pos = 0, v = 0;
    // Each parser steps past the ";" it stops at: the name moves pos from 0 to 3, and the number
    // then moves it from 3 to 6.
    EXPECT_EQ(parseName(s, 6, pos), "ab");
    EXPECT_TRUE(parseNumber(s, 6, pos, v));
    EXPECT_EQ(v, 12);
    EXPECT_EQ(pos, 6);
    pos = 0;
    // Asking for 10 bytes when 6 remain returns nothing and moves pos to the end, so later reads
    // find no data left.
    EXPECT_EQ(parseBinary(s, 6, pos, 10), "");  // more than remains
    EXPECT_EQ(pos, 6);
}

}  // namespace
