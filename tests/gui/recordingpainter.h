/*
 * Makes itself the current GuiPainter while it lives and appends one string to calls for each
 * painter call it receives, in order. The constructor keeps the painter it replaced and the
 * destructor puts that one back, so painters whose lifetimes overlap must end in reverse order of
 * creation.
 */
#pragma once
// A painter for unit tests: draws nothing and records every call as a line
// of text ("Box 0 0 10 10 ff 1.00"), so tests can check what was drawn.

#include <cstdio>
#include <string>
#include <vector>

#include "gui/guidraw.h"

class RecordingPainter : public GuiPainter {
public:
    RecordingPainter() { m_old = SetGuiPainter(this); }
    ~RecordingPainter() override { SetGuiPainter(m_old); }
    // A copy would put the old painter back a second time when it is destroyed.
    RecordingPainter(const RecordingPainter&) = delete;
    RecordingPainter& operator=(const RecordingPainter&) = delete;

    // Colours are hex without prefix or leading zeros and alpha has four decimals, so tests can
    // search for " 220000 " or "0.4000".
    void Box(const wxRect& r, unsigned c, float a) override {
        add("Box %d %d %d %d %x %.4f", r.x, r.y, r.width, r.height, c, a);
    }
    void BoxF(float x, float y, float w, float h, unsigned c, float a) override {
        add("BoxF %g %g %g %g %x %.4f", x, y, w, h, c, a);
    }
    void Gradient(const wxRect& r, unsigned t, unsigned b, float ta, float ba) override {
        add("Gradient %d %d %d %d %x %x %.4f %.4f", r.x, r.y, r.width, r.height, t, b, ta, ba);
    }
    void Frame(const wxRect& r, unsigned c, float a) override {
        add("Frame %d %d %d %d %x %.4f", r.x, r.y, r.width, r.height, c, a);
    }
    void Line(const wxPoint& p, const wxPoint& q, unsigned c, float a) override {
        add("Line %d %d %d %d %x %.4f", p.x, p.y, q.x, q.y, c, a);
    }
    // The sprite handle is not recorded; a shader shows just as a suffix.
    void Sprite(TSpriteHandle*, const wxRect& s, const FloatRect& d, float a, unsigned tint, TShader* sh) override {
        add("Sprite %d %d %d %d -> %g %g %g %g %.4f %x%s", s.x, s.y, s.width, s.height, d.x, d.y, d.width, d.height, a,
            tint, sh ? " shader" : "");
    }
    void SetRepeat(bool on) override { add("Repeat %d", int(on)); }
    void Scissor(int x, int y, int w, int h) override { add("Scissor %d %d %d %d", x, y, w, h); }
    void ScissorEnd() override { calls.push_back("ScissorEnd"); }

    std::vector<std::string> calls;

private:
    template <class... A>
    void add(const char* f, A... a) {
        // Longer lines are cut at 255 characters. The arguments go through C varargs, so their
        // types must match the format.
        char buf[256];
        std::snprintf(buf, sizeof buf, f, a...);
        calls.push_back(buf);
    }
    GuiPainter* m_old = nullptr;
};
