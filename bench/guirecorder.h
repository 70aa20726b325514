// What the toolkit benchmarks share: a painter that forwards the toolkit's
// drawing calls to the renderer, counts them and records them when asked,
// the replay of a recorded call straight through the graphics interface
// (what a host without the toolkit would do), and the benchmark's main.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/graphics.h"
#include "gui/guidraw.h"

namespace guibench {

// One recorded drawing call of the toolkit.
struct Op {
    enum Kind { Box, BoxF, Gradient, Line, Sprite } kind;
    wxRect r;
    FloatRect f;
    wxPoint a, b;
    unsigned c1 = 0, c2 = 0;
    float alpha1 = 0, alpha2 = 0;
    TSpriteHandle* sprite = nullptr;
    TShader* shader = nullptr;
};

class RecordingPainter : public GuiPainter {
public:
    void Box(const wxRect& r, unsigned c, float a) override {
        note({Op::Box, r, {}, {}, {}, c, 0, a, 0, nullptr, nullptr});
        GuiPainter::Box(r, c, a);
    }
    void BoxF(float x, float y, float w, float h, unsigned c, float a) override {
        note({Op::BoxF, {}, FloatRect{x, y, w, h}, {}, {}, c, 0, a, 0, nullptr, nullptr});
        GuiPainter::BoxF(x, y, w, h, c, a);
    }
    void Gradient(const wxRect& r, unsigned t, unsigned b, float ta, float ba) override {
        note({Op::Gradient, r, {}, {}, {}, t, b, ta, ba, nullptr, nullptr});
        GuiPainter::Gradient(r, t, b, ta, ba);
    }
    void Line(const wxPoint& p, const wxPoint& q, unsigned c, float a) override {
        note({Op::Line, {}, {}, p, q, c, 0, a, 0, nullptr, nullptr});
        GuiPainter::Line(p, q, c, a);
    }
    void Sprite(TSpriteHandle* s, const wxRect& src, const FloatRect& d, float a, unsigned tint, TShader* sh) override {
        note({Op::Sprite, src, d, {}, {}, tint, 0, a, 0, s, sh});
        GuiPainter::Sprite(s, src, d, a, tint, sh);
    }
    std::vector<Op> ops;
    bool record = false;
    int draws = 0;

private:
    void note(const Op& op) {
        ++draws;
        if (record)
            ops.push_back(op);
    }
};

// Draws one recorded call through the graphics interface.
inline void Replay(const Op& o) {
    TGraphicsInterface& g = *graphics;
    static const TMatrix3 identity = [] {
        TMatrix3 m;
        m.Identity();
        return m;
    }();
    switch (o.kind) {
    case Op::Box: g.DrawBox(o.r, o.c1, o.alpha1); break;
    case Op::BoxF: g.DrawBox(o.f.x, o.f.y, o.f.width, o.f.height, o.c1, o.alpha1); break;
    case Op::Gradient: g.DrawBox(o.r, o.c1, o.c2, o.alpha1, o.alpha2); break;
    case Op::Line: g.DrawLine(o.a, o.b, o.c1, o.alpha1); break;
    case Op::Sprite: g.Draw(o.sprite, identity, o.r, o.f, o.alpha1, false, o.c1, o.shader, false); break;
    }
}

// Runs the registered benchmarks, then tears the shared set-up down in the
// order the toolkit needs: widgets, then the skin, then the window.
template <class Bench>
int Main(int argc, char** argv, Bench& (*bench)()) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Bench& b = bench();
    b.root.reset();
    b.skin.reset();
    b.harness.reset();
    return 0;
}

}  // namespace guibench
