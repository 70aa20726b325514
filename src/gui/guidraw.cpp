/*
 * Forwards the toolkit's drawing calls to the renderer through a replaceable painter. Callers ask
 * guiPainter() for the painter in force, and SetGuiPainter swaps it and hands back the old one so
 * that it can be restored. The default methods test the renderer's global pointers first, so with
 * no renderer a call does nothing.
 */
#include "gui/guidraw.h"

#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"

namespace {
GuiPainter defaultPainter;
GuiPainter* current = nullptr;
TMatrix3 identity() {
    TMatrix3 m;
    m.Identity();
    return m;
}
}  // namespace

GuiPainter& guiPainter() { return current ? *current : defaultPainter; }

// Returns null when the default was in use, and passing that null back restores it. The painter is
// not owned: it must stay alive while installed.
GuiPainter* SetGuiPainter(GuiPainter* p) {
    GuiPainter* old = current;
    current = p;
    return old;
}

void GuiPainter::Box(const wxRect& r, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawBox(r, colour, alpha);
}
void GuiPainter::BoxF(float x, float y, float w, float h, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawBox(x, y, w, h, colour, alpha);
}
void GuiPainter::Gradient(const wxRect& r, unsigned top, unsigned bottom, float topAlpha, float bottomAlpha) {
    if (graphics)
        graphics->DrawBox(r, top, bottom, topAlpha, bottomAlpha);
}
void GuiPainter::Frame(const wxRect& r, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawFrame(r, colour, alpha);
}
void GuiPainter::Line(const wxPoint& a, const wxPoint& b, unsigned colour, float alpha) {
    if (graphics)
        graphics->DrawLine(a, b, colour, alpha);
}
void GuiPainter::Sprite(TSpriteHandle* sprite, const wxRect& source, const FloatRect& dest, float alpha, unsigned tint,
                        TShader* shader) {
    if (graphics && sprite) {
        // Built on first use and shared by later calls; an identity matrix leaves the placing to
        // dest.
        static const TMatrix3 m = identity();
        graphics->Draw(sprite, m, source, dest, alpha, false, tint, shader, false);
    }
}
void GuiPainter::SetRepeat(bool on) {
    if (graphics)
        graphics->SetRepeatTextures(on);
}
void GuiPainter::Scissor(int x, int y, int w, int h) {
    if (g_subSys)
        g_subSys->Scissor(x, y, w, h);
}
void GuiPainter::ScissorEnd() {
    if (g_subSys)
        g_subSys->ScissorEnd();
}
