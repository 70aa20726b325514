// The view that hosts the Metal layer inside the SDL window, done headless:
// it keeps the window's frame, its backing scale and the layer's drawable
// size, hands out the layer's drawables and reports the drawable size in
// pixels to whoever asked for it (the Metal backend's width and height).
#pragma once

#include <memory>

#include "platform/metal/mtlpp.h"

struct SDL_Window;

namespace mtlpp {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The layer-backed view; its layer is the Metal layer.
class MetalView {
public:
    // initWithFrame: the layer is opaque and not framebuffer-only (readable).
    explicit MetalView(const Rect& frame);

    // AppKit calls this when the window's content changes size.
    void resizeWithOldSuperviewSize(double width, double height);
    // Ties the layer to the display's device (none when the display has no GPU).
    void chooseDisplay();
    // drawable size = bounds x contentsScale; reported to the size receiver.
    void updateDrawableSize();

    Rect frame;
    double contentsScale = 1.0;
    // The Metal layer's state.
    Device device;
    bool opaque = false;
    bool framebufferOnly = true;
    Rect layerFrame;
    double drawableWidth = 0, drawableHeight = 0;
    std::vector<std::shared_ptr<Texture>> drawables;  // rotating drawable textures
    int nextDrawable = 0;

    // Where updateDrawableSize writes the pixel size (the backend's fields).
    static void SetSizeReceiver(int* width, int* height);
};

// A retained reference to the view; operations reach its Metal layer.
class MetalLayer {
public:
    explicit operator bool() const { return view != nullptr; }
    Drawable NextDrawable();
    void GetSize(int* width, int* height) const;
    std::shared_ptr<MetalView> view;
};

}  // namespace mtlpp
