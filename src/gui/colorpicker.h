// The colour picker: a swatch that opens a popup with a saturation/value
// square, a hue bar, an optional alpha bar and the colour as hexadecimal text.
#pragma once

#include <cstdint>
#include <string>

#include "base/wxgeometry.h"
#include "gui/component.h"
#include "gui/skinmanager.h"

class ColorPicker;
class TextBox;
class TShader;

// Packed colour (red in the low byte) of a picker's hue-bar position,
// saturation and value, all 0 to 1.
unsigned PickerColour(float hue, float saturation, float value);
// The pure colour of a hue-bar position.
unsigned HueColour(float hue);
// Lower-case hexadecimal text: rrggbb, or aarrggbb with alpha.
std::string PickerHex(unsigned colour, bool withAlpha, int alpha);

class ColorPickerPopup : public Container {
public:
    ColorPickerPopup();
    using Container::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;
    // Another object owns it: a dying root unlists it.
    bool OwnedElsewhere() const override { return true; }
    void TextChanged();

    int32_t squareWidth, squareHeight, barHeight, barWidth, segmentHeight;
    unsigned hueColor = 0x0000FF;
    float hue = 0, saturation = 0, value = 1, alpha = 1;
    bool draggingSquare = false;
    bool alphaEnabled = false;
    bool draggingAlpha = false;
    TextBox* hexBox;
    ColorPicker* owner = nullptr;

private:
    void drag(Event* e);
    void tellOwner();
};

class ColorPicker : public Component, public CssSkinnedObject {
public:
    ColorPicker();
    ~ColorPicker() override;
    using Component::ProcessEvent;
    bool ProcessEvent(Event* e) override;
    void Render() override;

    wxColour GetColour() const;
    void SetColor(const wxColour& c);
    void UpdateColor(float h, float s, float v, float a);
    void EnableAlpha(bool on) { alphaEnabled = on; }

    float hue = 0, saturation = 0, value = 1;
    int32_t alpha = 255;
    bool alphaEnabled = false;
    bool popupOpen = false;
    EventRegisterer<> onChange;
    ColorPickerPopup* popup = nullptr;
};
