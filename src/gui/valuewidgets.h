// Widgets that show or edit a number: the spinner (an integer with optional
// fixed decimals, stepped by arrows, keys, wheel or dragging), the progress
// bar, the slider value holder and the resizer grip.
#pragma once

#include <cstdint>

#include "gui/textedit.h"

class Spinner : public TextBox {
public:
    Spinner();
    Spinner(int a, int b, int value);

    using TextBox::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void RefreshSize() override { TextBox::RefreshSize(); }

    void SetRange(int min, int max) {
        minimum = min;
        maximum = max;
    }
    void SetComma(int d) {
        decimals = d;
        UpdateValue(false);
    }
    int GetValue() const { return value; }
    void SetValue(int v) {
        value = v;
        UpdateValue(false);
    }
    void UpdateValue(bool force);
    void OnTextChange();

    EventRegisterer<int> valueCallbacks;
    int32_t decimals = 0;
    int32_t maximum = 100;
    int32_t minimum = 0;
    int32_t value = 0;
    point dragStart;
    bool dragging = false;
    bool dragMoved = false;

private:
    // The text as a value within the bounds; false when it holds no number.
    bool readText(int32_t& out, bool waitForDecimals);
    void step(int k);
    void init();
};

class ProgressBar : public Component, public CssSkinnedObject {
public:
    ProgressBar();
    void Render() override;
    void SetRange(int r) { range = r; }
    void SetValue(int v) { value = v; }
    int GetValue() const { return value; }
    int32_t range = 0;
    int32_t value = 0;
};

class Slider : public Component {
public:
    Slider(int v, int min, int max) : Component("slider"), maximum(max), minimum(min), value(v) {}
    using Component::ProcessEvent;
    bool ProcessEvent(Event*) override { return false; }
    void Render() override {}
    void SetRange(int min, int max) {
        minimum = min;
        maximum = max;
    }
    int GetValue() const { return value; }
    void SetValue(int v) { value = v; }
    int32_t maximum, minimum, value;
};

class ResizerHandle : public Component, public CssSkinnedObject {
public:
    ResizerHandle(Component* target, int direction, bool invert);
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    void SetDirection(int d);

    EventRegisterer<int> widthCallbacks;
    int32_t direction = -1;
    int32_t dragX = 0;
    int32_t sign = 1;
    bool dragging = false;
    Component* target;

private:
    void applyWidth();
};
