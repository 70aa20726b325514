// Colour utilities kept with the polyline tessellator.
#include <algorithm>
#include <cmath>

#include "graphics/tessellator/vaser.h"

namespace VASEr {
namespace VASErin {

// Converts colours between RGB, hue-saturation-value, linear light and a packed integer, and
// blends or inspects single colours. The two hue conversions work on a 0 to 360 degree scale:
// greys and black come out with hue -1, which the reverse conversion does not read because zero
// saturation returns first. The sRGB pair sends red, green and blue through one scalar helper and
// leaves alpha alone. The global hue functions forward to the namespaced ones.
void RGBtoHSV(float r, float g, float b, float* h, float* s, float* val) {
    const float mx = color_max(r, g, b);
    *val = mx;
    if (mx == 0) {
        *s = 0;
        *h = -1;
        return;
    }
    const float mn = color_min(r, g, b);
    const float delta = mx - mn;
    *s = delta / mx;
    if (delta == 0) {
        // A grey has no hue, like black; dividing by the zero spread would give NaN.
        *h = -1;
        return;
    }
    float hue;
    if (r == mx)
        hue = (g - b) / delta;
    else if (g == mx)
        hue = 2 + (b - r) / delta;
    else
        hue = 4 + (r - g) / delta;
    // Until here one unit is a sixth of the circle. Magenta (1, 0, 1) has r as its maximum and
    // gives -1, then -60, and the wrap below turns that into 300.
    hue *= 60;
    if (hue < 0)
        hue += 360;
    *h = hue;
}

void HSVtoRGB(float* r, float* g, float* b, float h, float s, float val) {
    if (s == 0) {
        *r = *g = *b = val;
        return;
    }
    // Hue wraps around the circle, so 360 is red like 0; a non-finite hue
    // counts as 0 instead of reaching an undefined float-to-int conversion.
    float x = h / 60.0f;
    if (!std::isfinite(x))
        x = 0;
    x = std::fmod(x, 6.0f);
    if (x < 0)
        x += 6.0f;
    int i = static_cast<int>(std::floor(x));
    // Adding 6 to a tiny negative remainder can round to exactly 6. Clamping to sector 5 makes f
    // equal 1, so q equals p and the result is the same as hue 0.
    if (i > 5)
        i = 5;
    const float f = x - static_cast<float>(i);
    const float p = val * (1 - s);
    const float q = val * (1 - s * f);
    const float u = val * (1 - s * (1 - f));
    switch (i) {
    case 0:
        *r = val;
        *g = u;
        *b = p;
        break;
    case 1:
        *r = q;
        *g = val;
        *b = p;
        break;
    case 2:
        *r = p;
        *g = val;
        *b = u;
        break;
    case 3:
        *r = p;
        *g = q;
        *b = val;
        break;
    case 4:
        *r = u;
        *g = p;
        *b = val;
        break;
    default:
        *r = val;
        *g = p;
        *b = q;
        break;
    }
}

// The reference lets a caller write the channel; an index other than 1 or 2 selects red.
float& Color_get(Color& c, int i) {
    switch (i) {
    case 1: return c.g;
    case 2: return c.b;
    default: return c.r;
    }
}

bool Color_valid_range(float x) { return x >= 0.0f && x <= 1.0f; }

Color Color_between(const Color& a, const Color& b, float t) {
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    return Color{a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t, a.a * (1 - t) + b.a * t};
}

float color_max(float a, float b, float c) { return std::max(a, std::max(b, c)); }
float color_min(float a, float b, float c) { return std::min(a, std::min(b, c)); }

namespace {
double ToLinear(double c, bool exact) {
    if (!exact)
        return std::pow(c, 2.2);
    // The straight piece near black also takes negative input, where pow with a fractional
    // exponent would give NaN.
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}
double ToSRGB(double c, bool exact) {
    if (!exact)
        return std::pow(c, 0.45454545454545453);
    return c > 0.0031308 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c;
}
}  // namespace

void sRGBtolinear(Color& c, bool exact) {
    c.r = static_cast<float>(ToLinear(c.r, exact));
    c.g = static_cast<float>(ToLinear(c.g, exact));
    c.b = static_cast<float>(ToLinear(c.b, exact));
}

void lineartosRGB(Color& c, bool exact) {
    c.r = static_cast<float>(ToSRGB(c.r, exact));
    c.g = static_cast<float>(ToSRGB(c.g, exact));
    c.b = static_cast<float>(ToSRGB(c.b, exact));
}

}  // namespace VASErin
}  // namespace VASEr

void RGBtoHSV(float r, float g, float b, float* h, float* s, float* val) {
    VASEr::VASErin::RGBtoHSV(r, g, b, h, s, val);
}

void HSVtoRGB(float* r, float* g, float* b, float h, float s, float val) {
    VASEr::VASErin::HSVtoRGB(r, g, b, h, s, val);
}

uint32_t RGBA_INT(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    // The bytes are widened before shifting because an unsigned char promotes to signed int, which
    // 255 << 24 would overflow. Red lands lowest: (255, 0, 0, 255) packs to 0xFF0000FF.
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}
