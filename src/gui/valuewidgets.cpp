/*
 * Number widgets: a spinner that keeps an integer and its text in step, a progress bar, and a
 * handle that resizes another component by dragging. In the spinner, typing, clicks, drags, wheel
 * and keys all end in a value clamped to the bounds, followed by valueCallbacks. The integer is
 * the shown number times ten to the power of decimals, so 150 with two decimals reads 1.5.
 */
#include "gui/valuewidgets.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/wxlog.h"

// ------------------------------------------------------------------ Spinner

Spinner::Spinner() { init(); }

Spinner::Spinner(int a, int b, int v) : maximum(std::max(a, b)), minimum(std::min(a, b)), value(v) {
    init();
    SetMaxWidth(80);
}

void Spinner::init() {
    UpdateValue(false);
    edited += [this] { OnTextChange(); };
    minSize.width = 100;
    maxSize.width = 100;
}

// While the box has focus the text is left as the user typed it, unless force is set, as stepping
// and dragging do.
void Spinner::UpdateValue(bool force) {
    if (HasFocus() && !force)
        return;
    char buf[64];
    if (decimals <= 0)
        std::snprintf(buf, sizeof buf, "%d", value);
    else
        std::snprintf(buf, sizeof buf, "%g", double(value) / std::trunc(std::pow(10.0, double(decimals))));
    TextBox::SetText(buf);
}

// Only the leading number counts: without decimals "12abc" gives 12, and text that starts with no
// number returns false and leaves out untouched. With waitForDecimals a trailing point also fails,
// so with one decimal "5." is not taken while typing but becomes 50 when focus is lost.
bool Spinner::readText(int32_t& out, bool waitForDecimals) {
    const char* s = text.c_str();
    char* end = nullptr;
    double v;
    if (decimals < 1) {
        errno = 0;
        const long long n = std::strtoll(s, &end, 10);
        if (end == s)
            return false;
        v = double(n);
    } else {
        const double f = std::strtod(s, &end);
        if (end == s || std::isnan(f))
            return false;
        if (waitForDecimals && !text.empty() && text.back() == '.')
            return false;
        v = std::trunc(std::trunc(std::pow(10.0, double(decimals))) * f);
    }
    // Beyond int or not finite: the nearer bound.
    v = std::max(std::min(v, double(maximum)), double(minimum));
    // min and max pass NaN through, so it has to be caught before the cast; infinities have become
    // a bound by now.
    if (std::isnan(v))
        return false;
    out = int32_t(v);
    return true;
}

// Stores the clamped value but leaves the text as typed: with bounds 0 to 100, typing 250 stores
// 100.
void Spinner::OnTextChange() {
    int32_t v;
    if (!readText(v, true))
        return;
    value = v;
    valueCallbacks(value);
}

void Spinner::step(int k) {
    // Summed in 64 bits so that a step at the int limit cannot wrap before the clamp.
    const int64_t v = int64_t(value) + k;
    value = int32_t(std::max<int64_t>(std::min<int64_t>(v, maximum), minimum));
    UpdateValue(true);
    valueCallbacks(value);
}

bool Spinner::ProcessEvent(Event* e) {
    if (!IsEnabled())
        return TextBox::ProcessEvent(e);
    const float arrows = position.width - 30.0f * SkinManager::Dpi();
    switch (e->type) {
    case evMotion:
        if (!dragging) {
            SetCursor(float(e->x) > arrows ? cursorHand : cursorIBeam);
            break;
        }
        if (HasCapture()) {
            dragMoved = true;
            // dragStart follows each motion, so only the new distance is added: from value 10,
            // moving up from y 20 to 17 gives 13.
            const double v = double(dragStart.y) - double(e->y) + double(value);
            value = int32_t(std::max<double>(std::min<double>(std::trunc(v), maximum), minimum));
            dragStart = point(float(e->x), float(e->y));
            UpdateValue(true);
            valueCallbacks(value);
            return true;
        }
        break;
    case evLeftUp:
        if (!dragging)
            break;
        [[fallthrough]];
    case evLeftDClick:
        // A drag has already changed the value by the time of release, so only a press without
        // motion steps, upwards when y is below 16.
        if (!dragMoved)
            step(e->y < 16 ? 1 : -1);
        dragging = false;
        FreeMouse();
        return true;
    case evWheelUp:
    case evWheelDown:
        if (!HasMouseFocus())
            break;
        step(e->type == evWheelUp ? 1 : -1);
        return true;
    case evLeftDown:
        if (float(e->x) > arrows) {
            dragging = true;
            dragMoved = false;
            dragStart = point(float(e->x), float(e->y));
            CaptureMouse();
            return true;
        }
        break;
    case evKeyDown:
        if (e->keyCode == keyUp || e->keyCode == keyDown) {
            step(e->keyCode == keyUp ? 1 : -1);
            return true;
        }
        break;
    case evFocusLost: {
        int32_t v;
        if (readText(v, false)) {
            value = v;
            UpdateValue(false);
            valueCallbacks(value);
        }
        break;
    }
    default: break;
    }
    return TextBox::ProcessEvent(e);
}

void Spinner::Render() {
    TextBox::Render();
    DoGlyph(rect(roffsetx, roffsety, position.width, position.height), false);
}

// ------------------------------------------------------------------ ProgressBar

ProgressBar::ProgressBar() : Component("progressbar") { SetMaxSize(guisize(10000, 20)); }

void ProgressBar::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), true, false, false, false);
    // A zero range divides to infinity: value 0 then gives NaN, which clamp would let through,
    // while a positive value fills the bar.
    float f = float(value) * (1.0f / float(range));
    if (std::isnan(f))
        f = 0;
    f = std::clamp(f, 0.0f, 1.0f);
    DoGlyph(rect(roffsetx, roffsety, f * position.width, position.height), false);
}

// ------------------------------------------------------------------ ResizerHandle

ResizerHandle::ResizerHandle(Component* t, int d, bool invert)
    : Component("resizer"), sign(invert ? -1 : 1), target(t) {
    if (d != -1)
        SetDirection(d);
}

void ResizerHandle::SetDirection(int d) {
    if (d == direction)
        return;
    direction = d;
    dragging = false;
    minSize = guisize(kUnbounded, kUnbounded);
    const float t = 3.0f * SkinManager::Dpi();
    if (d != 0) {
        minSize.height = maxSize.height = t;
        cursor = cursorSizeNS;
    } else {
        minSize.width = maxSize.width = t;
        cursor = cursorSizeWE;
    }
}

void ResizerHandle::applyWidth() {
    if (!target)
        return;
    // dragX is added to the current width, not the width at the press: 200 with dragX 5 and sign
    // -1 becomes 195, but never less than minSize.width.
    target->maxSize.width = std::max(target->minSize.width, target->maxSize.width + float(dragX * sign));
    if (Container* p = target->GetParent())
        p->Resize();
}

bool ResizerHandle::ProcessEvent(Event* e) {
    switch (e->type) {
    case evLeftDown:
        CaptureMouse();
        dragging = true;
        dragX = 0;
        break;
    case evMotion:
        if (!dragging)
            break;
        dragX = e->x;
        SetDirty();
        applyWidth();
        BRN_LOG(wxLOG_Info, L"%d", e->x);
        break;
    case evLeftUp:
        applyWidth();
        // Listeners hear the width at release, not during the drag.
        if (target)
            widthCallbacks(int(target->maxSize.width));
        FreeMouse();
        dragging = false;
        dragX = 0;
        break;
    default: break;
    }
    return true;
}

void ResizerHandle::Render() {
    DoFill(rect(roffsetx, roffsety, position.width, position.height), IsEnabled(), HasMouseFocus(), false, false);
}
