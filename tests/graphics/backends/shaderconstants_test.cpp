/*
 * Checks the constant blocks that TShaderConstantBuffer keeps for the vertex and the pixel stage,
 * without a graphics device. A small subclass loads a container built in memory and hands both
 * stage descriptions to SetupBlocks. The fixture compiles one such shader and clears its dirty
 * flags, and the tests then call setters by name and read the raw block bytes back. The last group
 * runs on a shader that was not compiled, where there is no block to write to.
 */
#include "graphics/backends/shaderconstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/mathtypes.h"
#include "graphics/shaders/shaderloader.h"
#include "testutil/capturedlog.h"

namespace {

// The least a constant-block backend adds: compiling fills the blocks from
// the container's two sections.
class BlockShader : public TShaderConstantBuffer {
public:
    bool Compile(const char*) override { return false; }
    bool CompileFromMemory(const std::string& container, const char* name) override {
        ShaderInfo vs, ps;
        // Both stages must load before SetupBlocks runs, so a container that lacks one of them
        // leaves the blocks and the created flag as they were.
        if (!LoadShader(container, name, "metal", "vs", &vs) || !LoadShader(container, name, "metal", "ps", &ps))
            return false;
        SetupBlocks(vs, ps);
        created = true;
        return true;
    }
    void Use() const override {}
    bool IsCreated() const override { return created; }
    bool created = false;
};

// Builds a container in memory: the magic first, then one section per stage, each with its header
// text and a one-letter body in place of real shader code.
std::string TwoStages(const std::string& vsHeader, const std::string& psHeader) {
    std::string c = kShaderMagic;
    AppendShaderSection(c, "metal", "vs", vsHeader, "v");
    AppendShaderSection(c, "metal", "ps", psHeader, "p");
    return c;
}

// The index counts floats, so element 16 is read at byte 64. The copy through memcpy avoids
// reading a float through a byte pointer.
float At(const unsigned char* block, int element) {
    float f;
    std::memcpy(&f, block + 4 * element, 4);
    return f;
}

class ShaderConstants : public ::testing::Test {
protected:
    void SetUp() override {
        // vs: mvp_mat at 0 (16 floats), depth at 16, bones[0] at 20 (3 matrices), shared at 68.
        // ps: color at 0, shared at 4, _t_texel in slot 1, m3 at 8.
        ASSERT_TRUE(shader.CompileFromMemory(
            TwoStages("position;2;4;POSITION;#mvp_mat;0;depth;16;bones[0];20;shared;68;#size;69;",
                      "#color;0;4;shared;4;1;_t_texel;1;5;m3;8;#size;17;"),
            "t"));
        // Cleared so that a test sees just the marks its own setter calls leave.
        shader.vsDirty = shader.psDirty = false;
    }
    BlockShader shader;
};

TEST_F(ShaderConstants, BlocksAreSizedInSixteenByteStepsAndColorStartsWhite) {
    EXPECT_EQ(shader.vsBlockSize, 288);  // 69 floats = 276 bytes, rounded up
    // 17 floats are 68 bytes, and the next multiple of 16 is 80.
    EXPECT_EQ(shader.psBlockSize, 80);
    EXPECT_EQ(At(shader.psBlock, 0), 1.0f);
    EXPECT_EQ(At(shader.psBlock, 3), 1.0f);
    EXPECT_EQ(shader.GetUniform("color"), 0);
    EXPECT_EQ(shader.GetUniform("_t_texel"), 4);
    EXPECT_EQ(shader.GetUniform("depth"), -1);  // vertex stage only
    EXPECT_EQ(shader.GetAttrib("position"), 0);
}

TEST_F(ShaderConstants, OnlyChangedValuesMarkABlockDirty) {
    // The block already holds white, so writing the same four values must not cause an upload.
    shader.SetFloat4("color", 1, 1, 1, 1);
    EXPECT_FALSE(shader.psDirty);
    shader.SetFloat4("color", 1, 0.5f, 1, 1);
    EXPECT_TRUE(shader.psDirty);
    EXPECT_FALSE(shader.vsDirty);
    EXPECT_EQ(At(shader.psBlock, 1), 0.5f);

    shader.psDirty = false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    shader.SetFloat("shared", nan);
    EXPECT_TRUE(shader.psDirty && shader.vsDirty);  // known to both stages
    shader.psDirty = shader.vsDirty = false;
    shader.SetFloat("shared", nan);  // NaN never equals itself
    EXPECT_TRUE(shader.psDirty && shader.vsDirty);

    shader.vsDirty = shader.psDirty = false;
    shader.SetFloat("depth", 0.25f);
    EXPECT_TRUE(shader.vsDirty);
    EXPECT_FALSE(shader.psDirty);
    EXPECT_EQ(At(shader.vsBlock, 16), 0.25f);

    shader.vsDirty = false;
    // Neither a bare location nor a name unknown to both stages may mark a block.
    shader.SetInt(0, 7);
    shader.SetFloat("unknown", 3);
    EXPECT_FALSE(shader.vsDirty || shader.psDirty);
}

TEST_F(ShaderConstants, MatricesAreStoredTransposed) {
    TMatrix3 t;
    t.Translate(5, 7);  // elements m6, m7
    shader.SetMat3("m3", t);
    EXPECT_TRUE(shader.psDirty);
    // The 3x3 matrix is packed into nine floats without padding. Stored element k comes from
    // source element (k % 3) * 3 + k / 3, so m6 lands at 2 and m7 at 5.
    const unsigned char* m = shader.GetUniformPointerPS("m3");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(At(m, 0), 1.0f);
    EXPECT_EQ(At(m, 4), 1.0f);
    EXPECT_EQ(At(m, 8), 1.0f);
    EXPECT_EQ(At(m, 2), 5.0f);
    EXPECT_EQ(At(m, 5), 7.0f);

    TMatrix4 p;
    for (int i = 0; i < 16; ++i)
        p.m[i] = static_cast<float>(i);
    shader.SetMat4("mvp_mat", p);
    // For example, stored element 1 must be p.m[4] and stored element 4 must be p.m[1].
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(At(shader.vsBlock, k), p.m[(k % 4) * 4 + k / 4]) << k;
}

TEST_F(ShaderConstants, MatrixArraysGoToTheVertexBlockAndStopAtItsEnd) {
    // The values start at 1 and all differ, so neither a skipped nor a swapped element can pass
    // unnoticed.
    float mats[16 * 4];
    for (int i = 0; i < 16 * 4; ++i)
        mats[i] = static_cast<float>(i + 1);
    shader.SetMat4("bones", 3, mats);
    EXPECT_TRUE(shader.vsDirty);
    EXPECT_FALSE(shader.psDirty);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(At(shader.vsBlock, 20 + 16 * j + k), mats[16 * j + (k % 4) * 4 + k / 4]);
    // A fourth matrix would reach past the 288-byte block: it is not written,
    // and nothing beyond the block is touched (sanitizer builds check this).
    unsigned char before[288];
    std::memcpy(before, shader.vsBlock, sizeof before);
    // The bones start at float 20, so three matrices end at 68 and a fourth would need floats up
    // to 84, while the block has 72. The first three carry the values already stored, so a changed
    // byte could come from the fourth alone.
    shader.SetMat4("bones", 4, mats);
    EXPECT_EQ(std::memcmp(before, shader.vsBlock, sizeof before), 0);
}

TEST(ShaderConstantsBeforeCompile, SourceTextIsNotCompiled) {
    BlockShader s;
    CapturedLog log;
    EXPECT_FALSE(s.CompileFromCode("void main(){}", "void main(){}", nullptr, nullptr));
    EXPECT_FALSE(s.IsCreated());
    EXPECT_NE(log.Text().find("SubSystem doesn't support runtime shaders"), std::string::npos);
}

TEST(ShaderConstantsBeforeCompile, SettersAreIgnored) {
    BlockShader s;
    s.SetFloat4("color", 1, 2, 3, 4);
    // The data pointer is null, so the setter has to give up before it reads a matrix.
    s.SetMat4("bones", 2, nullptr);
    EXPECT_EQ(s.GetUniformPointerVS("color"), nullptr);
    EXPECT_EQ(s.GetUniform("color"), -1);
}

TEST_F(ShaderConstants, AddressHandlingIsKeptByTextureSlot) {
    shader.SetTextureAddressHandling("texel", eAddressRepeat, 0.1f, 0.2f, 0.3f, 0.4f);
    // Counted before the lookups below, because operator[] would itself insert a missing slot.
    ASSERT_EQ(shader.addressHandling.count(1), 1u);
    EXPECT_EQ(shader.addressHandling[1].address, eAddressRepeat);
    EXPECT_EQ(shader.addressHandling[1].a, 0.4f);
    // A name the shader does not know must not add an entry, so the map still has one.
    shader.SetTextureAddressHandling("nothere", eAddressRepeat, 0, 0, 0, 0);
    EXPECT_EQ(shader.addressHandling.size(), 1u);
}

}  // namespace
