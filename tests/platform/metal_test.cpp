// The headless Metal stand-in and the Metal view over an SDL window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "platform/metal/metalview.h"
#include "platform/metal/mtlpp.h"
#include "platform/os/sysctl.h"

namespace {

class MetalView : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver the environment already names. It must be set before
        // the video subsystem starts.
        setenv("SDL_VIDEODRIVER", "x11", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("view", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 80, 60, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr);
        mtlpp::MetalView::SetSizeReceiver(&width, &height);
    }
    void TearDown() override {
        // The receiver points at members of this fixture, which are gone after the test. The
        // device flag is restored here too, so a test that stops early does not leave it off.
        mtlpp::MetalView::SetSizeReceiver(nullptr, nullptr);
        mtlpp::SetDisplaysHaveDevice(true);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window = nullptr;
    int width = 0, height = 0;
};

}  // namespace

TEST_F(MetalView, LayerTakesTheWindowsSizeAndFollowsResizes) {
    // Creating the layer prints its frame, and the capture lets the test check that text.
    testing::internal::CaptureStdout();
    mtlpp::MetalLayer layer = mtlpp::Device::CreateDeviceWithSDLWindow(window);
    std::string frames = testing::internal::GetCapturedStdout();
    EXPECT_NE(frames.find("{{0, 0}, {80, 60}}"), std::string::npos) << frames;
    ASSERT_TRUE(layer);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 60);
    EXPECT_FALSE(layer.view->framebufferOnly);
    mtlpp::Device device = mtlpp::Device::DeviceFromLayer(layer);
    EXPECT_TRUE(device);
    mtlpp::Drawable d = layer.NextDrawable();
    ASSERT_TRUE(d);
    EXPECT_EQ(d.GetTexture().GetWidth(), 80u);
    EXPECT_EQ(d.GetTexture().GetPixelFormat(), mtlpp::PixelFormat::BGRA8Unorm);
    EXPECT_FALSE(layer.NextDrawable().GetTexture() == d.GetTexture());  // drawables rotate
    // A backing scale of 2 doubles the drawable size; a resize follows at once.
    layer.view->contentsScale = 2.0;
    layer.view->resizeWithOldSuperviewSize(800, 600);
    // 800 * 2 and 600 * 2: the receiver gets pixels, while GetSize below still gives the unscaled
    // 800 and 600.
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 1200);
    EXPECT_EQ(layer.NextDrawable().GetTexture().GetWidth(), 1600u);
    int w = 0, h = 0;
    layer.GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // w still holds 800 here, so the 0 shows that an empty layer writes the size and does not
    // leave it alone.
    mtlpp::MetalLayer empty;
    empty.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    // A display without a Metal device leaves the layer without one.
    mtlpp::SetDisplaysHaveDevice(false);
    testing::internal::CaptureStdout();
    mtlpp::MetalLayer second = mtlpp::Device::CreateDeviceWithSDLWindow(window);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(mtlpp::Device::DeviceFromLayer(second));
    EXPECT_FALSE(second.NextDrawable());
}

TEST(MetalStandIn, GetBytesWritesTheImageAndStaysInsideTheRegionsBytes) {
    mtlpp::Device device = mtlpp::Device::CreateSystemDefaultDevice();
    auto desc = mtlpp::TextureDescriptor::Texture2DDescriptor(mtlpp::PixelFormat::BGRA8Unorm, 640, 480, false);
    mtlpp::Texture t = device.NewTexture(desc);
    const unsigned char texel[4] = {10, 20, 30, 255};  // blue, green, red, alpha
    std::vector<unsigned char> row(640 * 4);
    for (int x = 0; x < 640; ++x)
        std::memcpy(&row[4 * x], texel, 4);
    // Fills just the first of the 480 rows; the rest stays unwritten for the check below.
    t.Replace(mtlpp::Region(0, 0, 640, 1), 0, row.data(), 640 * 4);
    const size_t cap = 640 * 480 * 4;
    // The 64 extra bytes hold a marker that shows any write past the region's 640 * 480 * 4 =
    // 1228800 bytes.
    std::vector<unsigned char> buf(cap + 64, 0xAB);
    t.GetBytes(buf.data(), 640 * 4, mtlpp::Region(0, 0, 640, 480), 0);
    EXPECT_EQ(buf[0], 'I');
    EXPECT_EQ(buf[2], 42);
    // Pixels start at byte 8 and come out as three bytes each, so the stored 10, 20, 30 are read
    // back in reverse and alpha is dropped.
    EXPECT_EQ(buf[8], 30);  // red first
    EXPECT_EQ(buf[9], 20);
    EXPECT_EQ(buf[10], 10);
    // Byte 8 + 3 * 640 = 1928 is the first of the second row.
    EXPECT_EQ(buf[8 + 3 * 640], 0);  // the second row was never written
    for (size_t i = cap; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], 0xAB) << i;
    // Textures refuse sizes the device does not have.
    desc.width = 20000;
    EXPECT_FALSE(device.NewTexture(desc));
}

TEST(MetalStandIn, LibrariesKeepTheirSourceAndFindEntryPoints) {
    mtlpp::Device device = mtlpp::Device::CreateSystemDefaultDevice();
    mtlpp::Error error;
    mtlpp::Library lib = device.NewLibrary("vertex VS_OUTPUT vs_func(uint id [[vertex_id]])\n{\n}\n", {}, &error);
    ASSERT_TRUE(lib);
    EXPECT_EQ(error.GetCode(), 0);
    EXPECT_TRUE(lib.NewFunction("vs_func"));
    EXPECT_FALSE(lib.NewFunction("fs_func"));
    // The parameter list and the body are left open, so the source is refused and the error code
    // set.
    EXPECT_FALSE(device.NewLibrary("fragment float4 fs_func(\n{\n", {}, &error));
    EXPECT_NE(error.GetCode(), 0);
    EXPECT_FALSE(device.NewLibrary("", {}, &error));
    mtlpp::RenderPipelineDescriptor d;
    d.vertexFunction = lib.NewFunction("vs_func");
    // A descriptor with nothing but a vertex function makes no pipeline state.
    EXPECT_FALSE(device.NewRenderPipelineState(d, &error));
    EXPECT_EQ(error.GetCode(), 1);
}

TEST(SystemValue, KernelReleaseAndOverrides) {
    char buf[256];
    ASSERT_TRUE(SystemValue("kern.osrelease", buf, sizeof buf));
    EXPECT_GT(std::strlen(buf), 0u);
    EXPECT_FALSE(SystemValue("kern.unknown", buf, sizeof buf));
    // One byte has room for the terminator alone, so the call fails rather than cut the value
    // short.
    EXPECT_FALSE(SystemValue("kern.osrelease", buf, 1));
    // The source replaces the kernel's answer for every later lookup, so it is cleared at the end.
    SetSystemValueSource([](const std::string&, std::string& v) {
        v = "18.0.0";
        return true;
    });
    ASSERT_TRUE(SystemValue("kern.osrelease", buf, sizeof buf));
    EXPECT_STREQ(buf, "18.0.0");
    SetSystemValueSource(nullptr);
}
