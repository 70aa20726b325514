/*
 * Blends packed colours one byte at a time and converts between RGB and HSV in floats. The packed
 * functions treat alpha as a fourth channel, and Mix feeds the upper colour's alpha to interpolate
 * as the weight. Both HSV functions scale hue by 255/360 or its inverse, so a hue from one fits
 * the other.
 */
#include "gui/colorconv.h"

#include <algorithm>
#include <cmath>

int interpolate(int a, int b, float t) {
    unsigned out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((unsigned(a) >> shift) & 0xFF);
        const float cb = float((unsigned(b) >> shift) & 0xFF);
        // Truncates toward zero: bytes 0 and 255 at t = 0.5 give 127.5, stored as 127.
        const long v = long(ca * (1.0f - t) + cb * t);
        // The mask keeps a t outside 0 to 1 from spilling into the next channel; the byte wraps
        // instead of saturating, so 0 toward 255 at t = 2 gives 510, stored as 254.
        out |= (unsigned(v) & 0xFFu) << shift;
    }
    return int(out);
}

// Halving first means no carry can reach the neighbouring byte: two channels of 255 give 127 + 127
// = 254.
int colorMiddle(int a, int b) {
    unsigned out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((unsigned(a) >> shift) & 0xFF) >> 1) + (((unsigned(b) >> shift) & 0xFF) >> 1)) << shift;
    return int(out);
}

// The unsigned cast makes the shift bring in zeros; a signed colour with alpha 0x80 or more would
// turn negative.
float Alpha(int colour) { return float(unsigned(colour) >> 24) / 255.0f; }

// Alpha is blended too: alpha 128 over alpha 255 gives 191.
int Mix(int a, int b) { return interpolate(a, b, Alpha(b)); }

void RGBToHSV(float red, float green, float blue, float* hue, float* saturation, float* value) {
    const float r = red / 255.0f, g = green / 255.0f, b = blue / 255.0f;
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    float v = mx;
    // Black would divide zero by zero, so its saturation is set to 0.
    float s = mx != 0.0f ? (mx - mn) / mx : 0.0f;
    float h;
    if (s == 0.0f) {
        // Grey has no hue; this is -1 degree on the 255/360 scale.
        h = -0.7083333f;
    } else {
        const float d = mx - mn;
        float x;
        // The largest channel picks the sector. Pure blue gives x = 4, so 240 degrees, stored as
        // 170.
        if (r == mx)
            x = (g - b) / d;
        else if (g == mx)
            x = (b - r) / d + 2.0f;
        else
            x = (r - g) / d + 4.0f;
        float deg = 60.0f * x;
        // A red with more blue than green comes out negative: magenta gives -60, which becomes
        // 300.
        if (deg < 0.0f)
            deg += 360.0f;
        h = deg * 0.7083333f;
    }
    *hue = h;
    *saturation = s * 255.0f;
    *value = v * 255.0f;
}

void HSVToRGB(float* red, float* green, float* blue, float hue, float saturation, float value) {
    float h = hue * 1.4117647f;
    // Sets the grey mark exactly, because the equality test below would miss a rounded -1.
    if (saturation == 0.0f)
        h = -1.0f;
    const float s = saturation / 255.0f, w = value / 255.0f;
    if (s == 0.0f) {
        if (h == -1.0f)
            *red = *green = *blue = w;
    } else {
        // 360 degrees is the same hue as 0 and would otherwise select sector 6, which has no case.
        const float p0 = h == 360.0f ? 0.0f : h / 60.0f;
        const float i = std::floor(p0);
        const float f = p0 - i;
        const float p = (1.0f - s) * w;
        const float q = (1.0f - s * f) * w;
        const float t = (1.0f - (1.0f - f) * s) * w;
        switch (int(i)) {
        case 0:
            *red = w;
            *green = t;
            *blue = p;
            break;
        case 1:
            *red = q;
            *green = w;
            *blue = p;
            break;
        case 2:
            *red = p;
            *green = w;
            *blue = t;
            break;
        case 3:
            *red = p;
            *green = q;
            *blue = w;
            break;
        case 4:
            *red = t;
            *green = p;
            *blue = w;
            break;
        case 5:
            *red = w;
            *green = p;
            *blue = q;
            break;
        // A hue outside its range leaves the outputs as they were.
        default: break;
        }
    }
    *red *= 255.0f;
    *green *= 255.0f;
    *blue *= 255.0f;
}
