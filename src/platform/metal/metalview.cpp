/*
 * Keeps the view's size in points and in pixels and hands out textures to draw into.
 * CreateDeviceWithSDLWindow measures the window, builds the view, attaches the device and returns
 * a layer that shares the view. Each size change goes through updateDrawableSize, which also
 * writes the result to the receiver's two integers. NextDrawable reads the drawable size later and
 * rebuilds its textures when they no longer match.
 */
#include "platform/metal/metalview.h"

#include <SDL.h>

#include <cstdio>

namespace mtlpp {

namespace {
// Shared by all views and not owned: the integers must outlive any view that still updates its
// size. Null switches the report off.
int* g_width = nullptr;
int* g_height = nullptr;

// The window's backing scale: pixels per point.
double backingScale(SDL_Window* window) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    // A missing or zero size falls back to 1; otherwise 800 points over 1600 pixels give 2.
    return w > 0 && pw > 0 ? static_cast<double>(pw) / w : 1.0;
}
}  // namespace

void MetalView::SetSizeReceiver(int* width, int* height) {
    g_width = width;
    g_height = height;
}

MetalView::MetalView(const Rect& f) : frame(f) {
    opaque = true;
    framebufferOnly = false;
    layerFrame = f;
}

void MetalView::resizeWithOldSuperviewSize(double width, double height) {
    frame.width = width;
    frame.height = height;
    layerFrame = frame;
    updateDrawableSize();
}

void MetalView::chooseDisplay() {
    device = Device::CreateSystemDefaultDevice();
    updateDrawableSize();
}

void MetalView::updateDrawableSize() {
    // The report drops the fraction: 801 points at a scale of 1.5 are 1201.5 pixels and are
    // written as 1201.
    drawableWidth = frame.width * contentsScale;
    drawableHeight = frame.height * contentsScale;
    if (g_width)
        *g_width = static_cast<int>(drawableWidth);
    if (g_height)
        *g_height = static_cast<int>(drawableHeight);
}

Drawable MetalLayer::NextDrawable() {
    Drawable d;
    if (!view || !view->device)
        return d;
    MetalView& v = *view;
    uint32_t w = static_cast<uint32_t>(v.drawableWidth), h = static_cast<uint32_t>(v.drawableHeight);
    if (w == 0 || h == 0)
        return d;
    // Three drawables rotate, as a layer's pool does; a size change makes new ones.
    if (v.drawables.size() != 3 || v.drawables[0]->GetWidth() != w || v.drawables[0]->GetHeight() != h) {
        // Drawables handed out earlier keep their old textures alive through the shared pointer;
        // the rotation starts over with the new ones.
        v.drawables.clear();
        for (int i = 0; i < 3; ++i) {
            auto desc = TextureDescriptor::Texture2DDescriptor(PixelFormat::BGRA8Unorm, w, h, false);
            desc.usage = TextureUsageShaderRead | TextureUsageRenderTarget;
            v.drawables.push_back(std::make_shared<Texture>(v.device.NewTexture(desc)));
        }
        v.nextDrawable = 0;
    }
    d.texture = v.drawables[v.nextDrawable];
    // Slots go 0, 1, 2, 0, so the fourth call returns the first texture again, with whatever it
    // holds.
    v.nextDrawable = (v.nextDrawable + 1) % 3;
    return d;
}

void MetalLayer::GetSize(int* width, int* height) const {
    // Reports points, not pixels; either pointer may be null, and a layer without a view gives 0.
    if (width)
        *width = view ? static_cast<int>(view->frame.width) : 0;
    if (height)
        *height = view ? static_cast<int>(view->frame.height) : 0;
}

MetalLayer Device::CreateDeviceWithSDLWindow(SDL_Window* window) {
    MetalLayer layer;
    // The content view's frame in points; no window gives a zero frame.
    Rect frame;
    double scale = 1.0;
    if (window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        frame.width = w;
        frame.height = h;
        scale = backingScale(window);
    }
    auto view = std::make_shared<MetalView>(frame);
    // The scale has to be in place before chooseDisplay, which computes the drawable size from it
    // and reports it.
    view->contentsScale = scale;
    view->chooseDisplay();
    view->layerFrame = frame;
    view->drawableWidth = frame.width * scale;
    view->drawableHeight = frame.height * scale;
    std::printf("{{%g, %g}, {%g, %g}}\n{{%g, %g}, {%g, %g}}\n{{%g, %g}, {%g, %g}}\n", view->layerFrame.x,
                view->layerFrame.y, view->layerFrame.width, view->layerFrame.height, view->frame.x, view->frame.y,
                view->frame.width, view->frame.height, frame.x, frame.y, frame.width, frame.height);
    view->updateDrawableSize();
    layer.view = view;
    return layer;
}

// The returned Device refers to the same device data as the view's, so both see one log.
Device Device::DeviceFromLayer(MetalLayer& layer) { return layer.view ? layer.view->device : Device(); }

}  // namespace mtlpp
