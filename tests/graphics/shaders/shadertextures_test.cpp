// Texture uniforms of both shader kinds, with pictures standing in for the
// picture code: each test picture owns a one-part sprite in a slot of the
// front end's texture list.
#include "graphics/shaders/shadertextures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/backends/shaderconstants.h"
#include "graphics/shaders/shaderloader.h"
#include "graphics/graphics.h"
#include "testutil/recordingbackend.h"
#include "graphics/testpictures.h"

namespace {

using brntest::RecordingBackend;

// Bypasses compilation. Both Compile methods return false, and the slots and constants come from a
// shader header put together in memory, so the tests need neither a shader file nor a device.
class TexturesBlockShader : public TShaderConstantBuffer {
public:
    explicit TexturesBlockShader(const std::string& psHeader) {
        ShaderInfo vs, ps;
        // The stream starts with the magic and holds one pixel section. LoadShader has to ask for
        // the same "metal" and "ps" names that the section was appended under. The vertex info
        // stays default, as these shaders have no vertex stage.
        std::string c = kShaderMagic;
        AppendShaderSection(c, "metal", "ps", psHeader, "p");
        LoadShader(c, "t", "metal", "ps", &ps);
        SetupBlocks(vs, ps);
    }
    bool Compile(const char*) override { return false; }
    bool CompileFromMemory(const std::string&, const char*) override { return false; }
    void Use() const override {}
    bool IsCreated() const override { return true; }
};

class ShaderTextures : public ::testing::Test {
protected:
    // The backend is installed before the front end is built, and TearDown destroys the front end
    // while g_subSys still points to that backend.
    void SetUp() override {
        g_subSys = &backend;
        front = std::make_unique<TGraphicsInterface>();
        s_front = front.get();
        graphics = front.get();
        SetShaderPictureOps(&kTestPictureOps);
    }
    void TearDown() override {
        SetShaderPictureOps(nullptr);
        graphics = nullptr;
        front.reset();
        g_subSys = nullptr;
    }
    RecordingBackend backend;
    std::unique_ptr<TGraphicsInterface> front;
};

TEST_F(ShaderTextures, ConstantBlockShaderKeepsOnePicturePerSlot) {
    // The header places mask in slot 2 and noise in slot 3. The shader lives on the heap so that
    // the test can delete it and then count the textures left.
    auto* shader = new TexturesBlockShader("#_t_mask;2;5;_t_noise;3;5;#size;4;");
    shader->SetTexture("mask", "a.png");
    shader->SetTexture("mask", "b.png");
    ASSERT_EQ(shader->shaderTextures.entries.size(), 1u);
    EXPECT_EQ(shader->shaderTextures.entries[0].first, 2);
    EXPECT_EQ(TestPicture(shader->shaderTextures.entries[0].second)->loaded, "b.png");
    EXPECT_EQ(TestPicture(shader->shaderTextures.entries[0].second)->drops, 1);
    // A name that the header does not declare adds no entry.
    shader->SetTexture("absent", "c.png");
    EXPECT_EQ(shader->shaderTextures.entries.size(), 1u);

    std::unique_ptr<TFramebuffer> fb(backend.CreateFramebuffer());
    shader->SetTexture("noise", fb.get());
    shader->SetTextureAddressHandling("mask", eAddressRepeat, 0, 0, 0, 0);
    // Forgets the calls made while loading, so that the counts below belong to BindTextures alone.
    backend.calls.clear();
    shader->BindTextures();
    // The atlas texture gets its handling and then its slot; the target binds its colour.
    EXPECT_EQ(backend.Calls("Texture.SetAddressHandling").size(), 1u);
    // The two fields are interpolation 0 and address mode 2, the repeat mode set above.
    EXPECT_NE(backend.Calls("Texture.SetAddressHandling")[0].find(" 0 2 "), std::string::npos);
    ASSERT_EQ(backend.Calls("Texture.Bind").size(), 1u);
    // The slot is the last field of a recorded call. Keeping the space before it stops a slot such
    // as 12 from matching.
    EXPECT_EQ(backend.Calls("Texture.Bind")[0].substr(backend.Calls("Texture.Bind")[0].rfind(' ')), " 2");
    ASSERT_EQ(backend.Calls("Framebuffer.BindTexture").size(), 1u);
    EXPECT_EQ(
        backend.Calls("Framebuffer.BindTexture")[0].substr(backend.Calls("Framebuffer.BindTexture")[0].rfind(' ')),
        " 3");
    delete shader;
    EXPECT_EQ(backend.liveTextures, 0);  // pictures went with the shader
}

TEST_F(ShaderTextures, TextureWithoutHandlingIsSampledWithATransparentBorder) {
    TexturesBlockShader shader("#_t_mask;0;5;#size;4;");
    shader.SetTexture("mask", "a.png");
    backend.calls.clear();
    shader.BindTextures();
    auto handling = backend.Calls("Texture.SetAddressHandling");
    ASSERT_EQ(handling.size(), 1u);
    // interpolation 0 (linear), address 0 (border), colour 0, 0, 0, 0
    EXPECT_NE(handling[0].find(" 0 0 0.000000 0.000000 0.000000 0.000000"), std::string::npos) << handling[0];
}

TEST_F(ShaderTextures, WithoutPictureCodeTexturesStayUnbound) {
    // Replaces the table that SetUp installed, so SetTexture stores no entry and BindTextures has
    // nothing to bind.
    SetShaderPictureOps(nullptr);
    TexturesBlockShader shader("#_t_mask;0;5;#size;4;");
    shader.SetTexture("mask", "a.png");
    EXPECT_TRUE(shader.shaderTextures.entries.empty());
    shader.BindTextures();
    EXPECT_TRUE(backend.Calls("Texture.Bind").empty());
}

}  // namespace
