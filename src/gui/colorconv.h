// Colour arithmetic of the toolkit on packed 0xAABBGGRR words (red in the
// lowest byte) and on HSV with all three components scaled 0 to 255.
#pragma once

void RGBToHSV(float red, float green, float blue, float* hue, float* saturation, float* value);
void HSVToRGB(float* red, float* green, float* blue, float hue, float saturation, float value);
// a blended toward b by t, per byte, truncated; t is not clamped.
int interpolate(int a, int b, float t);
// Halfway, each byte halved before adding.
int colorMiddle(int a, int b);
float Alpha(int colour);
// b laid over a by b's alpha.
int Mix(int a, int b);
