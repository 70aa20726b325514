#pragma once
// A drawing front end on the process's shared hidden GL window (see
// glwindow.h), for tests that draw one frame and look at its pixels:
//
//   brntest::GraphicsHarness h(wxSize(320, 240), wxSize(160, 120));
//   brntest::Image shown = h.Frame([](TGraphicsInterface& g) { g.DrawBox(...); });
//   EXPECT_EQ(shown.At(10, 10), (brntest::Rgba{255, 0, 0, 255}));
//
// Frame() begins the scene pass, runs the drawing, composes the scene into
// the viewport, reads the window surface back (top row first) and presents.
// Scene() reads the scene target (render size, top row first, alpha as the
// drawing left it); DrawScene() draws a frame and returns its scene target. The window is
// at least as large as every surface the tests use; the surface is its
// bottom-left corner.

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/graphics.h"
#include "testutil/glwindow.h"

namespace brntest {

using Rgba = std::array<int, 4>;

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // top row first
    Rgba At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {-1, -1, -1, -1};
        const unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Bottom-up RGBA rows (as GL reads them) turned top-down.
    static Image FromBottomUp(int w, int h, const std::vector<unsigned char>& bottomUp) {
        Image img;
        img.width = w;
        img.height = h;
        img.rgba.resize(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            std::copy_n(&bottomUp[size_t(h - 1 - y) * w * 4], size_t(w) * 4, &img.rgba[size_t(y) * w * 4]);
        return img;
    }
};

// True when the two colours differ by at most tolerance in every channel.
inline bool Near(const Rgba& a, const Rgba& b, int tolerance = 2) {
    for (int i = 0; i < 4; ++i)
        if (a[i] - b[i] > tolerance || b[i] - a[i] > tolerance)
            return false;
    return true;
}

// The bounding box and count of the pixels a test picks out.
struct PixelBox {
    int count = 0, minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
};

template <class Pick>
PixelBox BoxOf(const Image& img, Pick pick) {
    PixelBox box;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (pick(img.At(x, y))) {
                ++box.count;
                box.minX = std::min(box.minX, x);
                box.minY = std::min(box.minY, y);
                box.maxX = std::max(box.maxX, x);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

class GraphicsHarness {
public:
    GraphicsHarness(wxSize surface, wxSize render, bool nearestNeighbour = true) : m_surface(surface) {
        GLWindow& window = SharedGLWindow();
        if (!window.Ok())
            return;
        front = std::make_unique<TGraphicsInterface>(nearestNeighbour, 1);
        graphics = front.get();
        m_render = render;
        m_ok = front->Init(surface, m_render, viewport);
    }
    ~GraphicsHarness() {
        front.reset();
        graphics = nullptr;
    }
    GraphicsHarness(const GraphicsHarness&) = delete;
    GraphicsHarness& operator=(const GraphicsHarness&) = delete;

    bool Ok() const { return m_ok; }
    TGraphicsInterface& G() { return *front; }
    wxSize Render() const { return m_render; }

    // One frame: clear to the clear colour, draw, compose, read back, present.
    Image Frame(const std::function<void(TGraphicsInterface&)>& draw) {
        front->BeforeDrawScene(true, 0);
        if (draw)
            draw(*front);
        front->AfterDrawScene(false, true);
        Image shown = Surface();
        front->Swap();
        return shown;
    }

    // One frame whose scene target is read before it is composed.
    Image DrawScene(const std::function<void(TGraphicsInterface&)>& draw) {
        front->BeforeDrawScene(true, 0);
        if (draw)
            draw(*front);
        Image scene = Scene();
        front->AfterDrawScene(true, true);
        return scene;
    }

    // The window surface as composed so far (call before Swap).
    Image Surface() {
        const int w = m_surface.width, h = m_surface.height;
        std::vector<unsigned char> rgb(size_t(w) * h * 3);
        TFramebuffer* bound = g_subSys->GetCurrentFramebuffer();
        g_subSys->BindBackbuffer();
        g_subSys->CopyScreenshot(0, 0, w, h, rgb.data());
        if (bound)
            bound->Bind();
        std::vector<unsigned char> rgba(size_t(w) * h * 4);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            rgba[i * 4] = rgb[i * 3];
            rgba[i * 4 + 1] = rgb[i * 3 + 1];
            rgba[i * 4 + 2] = rgb[i * 3 + 2];
            rgba[i * 4 + 3] = 255;
        }
        return Image::FromBottomUp(w, h, rgba);
    }

    // The current slot's scene target.
    Image Scene() {
        return Target(front->GetFramebuffer(), front->targetWidths[front->currentSlot],
                      front->targetHeights[front->currentSlot]);
    }

    // Any render target of the given size.
    static Image Target(TFramebuffer* target, int w, int h) {
        std::vector<unsigned char> all(size_t(w) * h * 4);
        TFramebuffer* bound = g_subSys->GetCurrentFramebuffer();
        target->Bind();
        target->Read(all.data());
        if (bound)
            bound->Bind();
        else
            g_subSys->BindBackbuffer();
        return Image::FromBottomUp(w, h, all);
    }

    std::unique_ptr<TGraphicsInterface> front;
    wxRect viewport;

private:
    wxSize m_surface;
    wxSize m_render;
    bool m_ok = false;
};

}  // namespace brntest
