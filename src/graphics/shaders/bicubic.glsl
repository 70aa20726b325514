// Smooth upscaling: Catmull-Rom interpolation over 4 x 4 texels of tex, whose
// size in texels is resolution. Taps lie on texel centres, so the texture's own
// filtering plays no part.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D tex;
uniform vec2 resolution;
varying vec2 v_uv;
vec4 weights(float f) {
    float f2 = f * f, f3 = f2 * f;
    return vec4(-0.5 * f3 + f2 - 0.5 * f, 1.5 * f3 - 2.5 * f2 + 1.0, -1.5 * f3 + 2.0 * f2 + 0.5 * f,
                0.5 * f3 - 0.5 * f2);
}
void main() {
    vec2 res = max(resolution, vec2(1.0));
    vec2 t = v_uv * res - 0.5;
    vec2 i = floor(t);
    vec2 f = t - i;
    vec4 wx = weights(f.x), wy = weights(f.y);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 4; ++y) {
        vec4 row = vec4(0.0);
        for (int x = 0; x < 4; ++x) {
            vec2 at = (i + vec2(float(x) - 0.5, float(y) - 0.5)) / res;
            row += wx[x] * texture2D(tex, at);
        }
        sum += wy[y] * row;
    }
    gl_FragColor = clamp(sum, 0.0, 1.0);
}
