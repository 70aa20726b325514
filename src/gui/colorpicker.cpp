/*
 * Lets the user choose a colour by dragging in a popup or typing hexadecimal text. Hue is kept as
 * a position from 0 to 1 down the hue bar, which runs against the usual hue angle, so conversions
 * to and from colorconv flip it. A click on the swatch copies its state into the popup and lists
 * that as an overlay of the root. Each drag or complete text then goes back through tellOwner to
 * UpdateColor, which raises onChange. The swatch owns the popup and reuses it; closing merely
 * takes it off the overlay list.
 */
#include "gui/colorpicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "gui/colorconv.h"
#include "gui/guidraw.h"
#include "gui/textedit.h"

namespace {

constexpr float kDegreesPerStep = 1.4117647f;

// Truncates each 0 to 1 channel to a byte, so 0.5 becomes 127. The alpha byte stays zero.
unsigned pack(float r, float g, float b) {
    auto ch = [](float v) { return unsigned(long(v * 255.0f)) & 0xFFu; };
    return ch(r) | ch(g) << 8 | ch(b) << 16;
}

}  // namespace

// Flips the bar position into an angle, then picks one of six sectors. Hue 0.25 with full
// saturation and value is 270 degrees: sector 4 with f = 0.5, giving red 127, green 0, blue 255.
unsigned PickerColour(float hue, float saturation, float value) {
    float h = (255.0f - hue * 255.0f) * kDegreesPerStep;
    if (saturation * 255.0f == 0.0f)
        h = -1.0f;
    const float s = saturation, w = value;
    // Grey leaves before the sector arithmetic, for which its h of -1 has no meaning.
    if (s == 0.0f)
        return pack(w, w, w);
    const float p0 = h == 360.0f ? 0.0f : h / 60.0f;
    const float i = std::floor(p0);
    const float f = p0 - i;
    const float p = (1.0f - s) * w, q = (1.0f - s * f) * w, t = (1.0f - (1.0f - f) * s) * w;
    switch (int(i)) {
    case 1: return pack(q, w, p);
    case 2: return pack(p, w, t);
    case 3: return pack(p, q, w);
    case 4: return pack(t, p, w);
    case 5: return pack(w, p, q);
    // Serves sector 0 and also catches a hue outside the range, so a colour is returned in every
    // case.
    default: return pack(w, t, p);
    }
}

// The same sectors with saturation and value fixed at 1, which reduces p to 0, q to 1 - f and t to
// f. The popup uses it for the strongest colour of its square.
unsigned HueColour(float hue) {
    const float h = (255.0f - hue * 255.0f) * kDegreesPerStep;
    const float P = h == 360.0f ? 0.0f : h / 60.0f;
    const float i = std::floor(P);
    const float f = P - i;
    switch (int(i)) {
    case 1: return pack(1 - f, 1, 0);
    case 2: return pack(0, 1, f);
    case 3: return pack(0, 1 - f, 1);
    case 4: return pack(f, 0, 1);
    case 5: return pack(1, 0, 1 - f);
    default: return pack(1, f, 0);
    }
}

// Writes red first although it is the lowest byte: 0x0000FF becomes ff0000. Alpha comes from its
// own argument, not from the top byte of c, and is masked so that it can't exceed two digits.
std::string PickerHex(unsigned c, bool withAlpha, int alpha) {
    char buf[16];
    if (withAlpha)
        std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", unsigned(alpha) & 0xFF, c & 0xFF, (c >> 8) & 0xFF,
                      (c >> 16) & 0xFF);
    else
        std::snprintf(buf, sizeof buf, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// ------------------------------------------------------------------ ColorPicker

ColorPicker::ColorPicker() : Component("colorpicker") { maxSize = guisize(30, 20); }

// The popup must leave the overlay list before it is deleted, or the root would keep a dead
// pointer. Clearing its parent stops its destructor from reporting to a container.
ColorPicker::~ColorPicker() {
    if (popup) {
        if (popupOpen)
            if (BaseContainer* b = popup->GetBase(); b && b->HasOverlay(popup))
                b->RemoveOverlay(popup);
        popup->parent = nullptr;
        delete popup;
        popup = nullptr;
    }
}

wxColour ColorPicker::GetColour() const {
    const unsigned c = PickerColour(hue, saturation, value);
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, (unsigned char)alpha);
}

// Leaves alpha as it was and does not raise onChange, unlike UpdateColor.
void ColorPicker::SetColor(const wxColour& c) {
    float h, s, v;
    RGBToHSV(c.red, c.green, c.blue, &h, &s, &v);
    // Flips the angle into a bar position: blue has h = 170, so hue becomes 1/3. A grey has h of
    // about -0.708, which puts hue slightly above 1 until a drag clamps it.
    hue = 1.0f - h / 255.0f;
    saturation = s / 255.0f;
    value = v / 255.0f;
}

// The popup's way back into the swatch. Alpha arrives as 0 to 1 and is stored as 0 to 255,
// truncated.
void ColorPicker::UpdateColor(float h, float s, float v, float a) {
    hue = h;
    saturation = s;
    value = v;
    alpha = int32_t(a * 255.0f);
    onChange();
}

void ColorPicker::Render() {
    const float s = SkinManager::Dpi();
    guiPainter().Box(wxRect(int(roffsetx), int(roffsety), int(30 * s), int(20 * s)),
                     PickerColour(hue, saturation, value), 1.0f);
}

// Bound handlers run first, but their result does not stop the popup. It opens on release of the
// left button, and not while one is already open.
bool ColorPicker::ProcessEvent(Event* e) {
    Component::ProcessEvent(e);
    if (e->type != evLeftUp || popupOpen)
        return true;
    BaseContainer* base = GetBase();
    if (!base)
        return true;
    popupOpen = true;
    // Built on first use and then kept until the swatch is destroyed.
    if (!popup)
        popup = new ColorPickerPopup;
    // State is copied before AddOverlay, since that call already resizes the popup and may send it
    // a motion event.
    popup->alphaEnabled = alphaEnabled;
    popup->alpha = float(alpha) / 255.0f;
    popup->hue = hue;
    popup->saturation = saturation;
    popup->value = value;
    popup->hueColor = HueColour(hue);
    popup->owner = this;
    // GetRealPos adds the offsets of the swatch and its ancestors, so (0, 20) turns into root
    // coordinates for a point 20 below the swatch's top left corner.
    int x = 0, y = 20;
    GetRealPos(x, y, false);
    const float s = SkinManager::Dpi();
    // The height is the square's 200 plus 30 for the text box; the extra 30 of width makes room
    // for the alpha bar.
    popup->position = rect(float(x), float(y), (alphaEnabled ? 260 : 230) * s, 230 * s);
    base->AddOverlay(popup);
    popup->Resize();
    popup->WantsFocus();
    popup->hexBox->SetText(PickerHex(PickerColour(hue, saturation, value), alphaEnabled, alpha));
    return true;
}

// ------------------------------------------------------------------ ColorPickerPopup

ColorPickerPopup::ColorPickerPopup() : Container("colorpickerpopup") {
    // Sizes are fixed here from the current scale and are not recomputed in this class afterwards.
    const float s = SkinManager::Dpi();
    squareWidth = squareHeight = barHeight = int(200 * s);
    barWidth = int(20 * s);
    // Height of one of the six hue gradients, by integer division: 200 / 6 gives 33.
    segmentHeight = int(200 * s) / 6;
    hexBox = new TextBox;
    hexBox->position = rect(0, 200 * s, 200 * s, 30 * s);
    hexBox->SetSingleLine();
    // The container now owns the box and deletes it, so the callback bound below cannot outlive
    // this popup.
    AddChild(hexBox);
    hexBox->edited += [this] { TextChanged(); };
}

// Rounds alpha down to a whole 255th, so the owner gets the same step that the hexadecimal text
// shows: 0.5 goes out as 127/255.
void ColorPickerPopup::tellOwner() {
    if (owner)
        owner->UpdateColor(hue, saturation, value, float(int(alpha * 255.0f)) / 255.0f);
}

// Anything but six characters is ignored, so a half-typed colour changes nothing. Pairs that are
// not hexadecimal read as 0. The text "ff0000" gives hue 1 and full saturation and value.
void ColorPickerPopup::TextChanged() {
    const std::string& t = hexBox->GetText();
    if (t.size() != 6)
        return;
    auto channel = [&](size_t at) { return float(std::strtoul(t.substr(at, 2).c_str(), nullptr, 16)); };
    float h, s, v;
    RGBToHSV(channel(0), channel(2), channel(4), &h, &s, &v);
    value = v / 255.0f;
    saturation = s / 255.0f;
    hue = 1.0f - h / 255.0f;
    tellOwner();
    hueColor = HueColour(hue);
}

// The flags set at the press decide which control moves, so a drag keeps its control when the
// pointer strays over another.
void ColorPickerPopup::drag(Event* e) {
    const float x = float(e->x), y = float(e->y);
    if (draggingSquare && !draggingAlpha) {
        // A hue taken from a grey can lie just above 1; it is brought into range before use.
        hue = std::clamp(hue, 0.0f, 1.0f);
        // With a side of 200, the point (50, 150) gives saturation 0.25 and value 0.25. Points
        // beyond an edge count as on it.
        const float fx = std::min(x / float(squareWidth), 1.0f), fy = std::min(y / float(squareHeight), 1.0f);
        saturation = fx > 0 ? fx : 0;
        value = fy > 0 ? 1 - fy : 1;
    } else if (draggingAlpha) {
        alpha = std::clamp(y / float(barHeight), 0.0f, 1.0f);
    } else {
        hue = std::clamp(y / float(barHeight), 0.0f, 1.0f);
    }
    hueColor = HueColour(hue);
    hexBox->SetText(PickerHex(PickerColour(hue, saturation, value), alphaEnabled, int(alpha * 255.0f)));
    tellOwner();
}

// The text box gets its chance first; what it does not consume drives the square and the bars.
bool ColorPickerPopup::ProcessEvent(Event* e) {
    if (Container::ProcessEvent(e))
        return true;
    switch (e->type) {
    // Losing focus closes the popup. It is unlisted but not deleted, since the swatch will show it
    // again.
    case evFocusLost:
        if (owner)
            owner->popupOpen = false;
        if (BaseContainer* b = GetBase(); b && b->HasOverlay(this))
            b->RemoveOverlay(this);
        return true;
    case evLeftDown:
        // At scale 1, x up to 200 is the square and from 220 the alpha bar, if enabled. What is
        // left is the hue bar.
        draggingSquare = e->x <= squareWidth;
        draggingAlpha = e->x >= squareWidth + barWidth && alphaEnabled;
        // Capture is requested from the parent, so motion outside the popup still arrives until
        // FreeMouse on release.
        CaptureMouse();
        // The press itself counts as a drag, so a click without movement already sets the colour.
        [[fallthrough]];
    case evMotion:
        if (e->leftDown || e->type == evLeftDown)
            drag(e);
        return true;
    case evLeftUp:
        draggingSquare = draggingAlpha = false;
        FreeMouse();
        return true;
    default: return true;
    }
}

void ColorPickerPopup::Render() {
    // One shader shared by all popups, created at the first draw because it needs the graphics
    // system. If it can't be had, the square is skipped and the rest is still drawn.
    static TShader* QuadInterpolateShader = nullptr;
    GuiPainter& p = guiPainter();
    const int ox = int(roffsetx), oy = int(roffsety);
    p.Box(wxRect(ox, oy, int(position.width), int(position.height)), 0xCCCCCC, 1.0f);
    if (g_subSys && graphics) {
        if (!QuadInterpolateShader)
            QuadInterpolateShader = g_subSys->CreateShader();
        if (QuadInterpolateShader && !QuadInterpolateShader->IsCreated())
            QuadInterpolateShader->Compile("colorinterpolate.bin");
        if (QuadInterpolateShader && QuadInterpolateShader->IsCreated()) {
            TShader* sh = QuadInterpolateShader;
            sh->Use();
            sh->SetFloat3("color", float(hueColor & 0xFF) / 255.0f, float((hueColor >> 8) & 0xFF) / 255.0f,
                          float((hueColor >> 16) & 0xFF) / 255.0f);
            TMatrix4 mvp = createOrtho2D(0, float(graphics->GetWidth()), float(graphics->GetHeight()), 0);
            sh->SetMat4("mvp_mat", mvp.m);
            const float x0 = roffsetx, y0 = roffsety, x1 = roffsetx + float(squareWidth),
                        y1 = roffsety + float(squareHeight);
            // Two triangles of three vertices, each x, y, u, v. That makes 24 floats or 96 bytes,
            // with a stride of 16 and u, v at offset 8.
            float v[24] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1};
            TBuffer* buffer = graphics->GetDrawBuffer();
            buffer->Update(96, v);
            g_subSys->SetupArrays(VertexArray{sh->GetAttrib("position"), 0, 16, 2, 4},
                                  VertexArray{sh->GetAttrib("interpolate"), 8, 16, 2, 4});
            g_subSys->DrawArraysTriangles(0, 6);
        }
    }
    // Red, magenta, blue, cyan, green, yellow, red: the flipped hue order, matching HueColour at
    // each sixth of the bar.
    static const unsigned stops[7] = {0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF};
    for (int k = 0; k < 6; ++k)
        p.Gradient(wxRect(int(roffsetx + float(squareWidth)), int(roffsety + float(k * segmentHeight)), barWidth,
                          segmentHeight),
                   stops[k], stops[k + 1], 1.0f, 1.0f);
    // Marks the current colour, in white where the square is dark. Saturation 0.25 and value 0.75
    // on a side of 200 put the frame's corner at (49, 49).
    p.Frame(wxRect(int(roffsetx + float(squareWidth) * saturation - 1),
                   int(roffsety + float(squareHeight) * (1 - value) - 1), 3, 3),
            value < 0.5f ? 0xFFFFFF : 0x000000, 1.0f);
    p.Frame(wxRect(int(roffsetx + float(squareWidth) - 1), int(roffsety + float(barHeight) * hue - 1), barWidth + 2, 3),
            0x000000, 1.0f);
    if (alphaEnabled) {
        p.Gradient(wxRect(int(roffsetx) + squareWidth + barWidth, int(roffsety), barWidth, squareHeight), 0x000000,
                   0xFFFFFF, 1.0f, 1.0f);
        p.Frame(wxRect(int(roffsetx) + squareWidth + barWidth - 1, int(roffsety + float(barHeight) * alpha - 1),
                       barWidth + 2, 3),
                0x000000, 1.0f);
    }
    // Children come last so that the text box is drawn over the grey background.
    Container::Render();
}
