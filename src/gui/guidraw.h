// Every toolkit draw goes through one painter, which by default draws with the
// renderer's front end (`graphics`) and clips with its backend (`g_subSys`).
// Unit tests and the benchmark install their own to record or count calls.
#pragma once

#include "base/wxgeometry.h"
#include "graphics/mathtypes.h"

class TShader;
class TSpriteHandle;

class GuiPainter {
public:
    virtual ~GuiPainter() = default;
    virtual void Box(const wxRect& r, unsigned colour, float alpha);
    virtual void BoxF(float x, float y, float w, float h, unsigned colour, float alpha);
    virtual void Gradient(const wxRect& r, unsigned top, unsigned bottom, float topAlpha, float bottomAlpha);
    virtual void Frame(const wxRect& r, unsigned colour, float alpha);
    virtual void Line(const wxPoint& a, const wxPoint& b, unsigned colour, float alpha);
    virtual void Sprite(TSpriteHandle* sprite, const wxRect& source, const FloatRect& dest, float alpha, unsigned tint,
                        TShader* shader);
    virtual void SetRepeat(bool on);
    // Backend form: whole pixels, y counted upwards from the bottom.
    virtual void Scissor(int x, int y, int w, int h);
    virtual void ScissorEnd();
};

GuiPainter& guiPainter();
// Installs p (null: the default); returns the one installed before.
GuiPainter* SetGuiPainter(GuiPainter* p);
