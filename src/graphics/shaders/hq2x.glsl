// Pixel-art upscaling by two: each quarter of a source texel keeps the texel's
// colour unless the two neighbours on that corner's sides match each other
// but not the texel; then the corner is rounded off by blending them in, so
// diagonal steps come out smooth while flat areas and straight edges stay
// sharp. tex is resolution texels large; taps lie on texel centres.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D tex;
uniform vec2 resolution;
varying vec2 v_uv;
// Colours count as alike when luma and both chroma differences stay small.
bool alike(vec4 a, vec4 b) {
    vec3 yuv = vec3(0.299 * (a.r - b.r) + 0.587 * (a.g - b.g) + 0.114 * (a.b - b.b),
                    -0.169 * (a.r - b.r) - 0.331 * (a.g - b.g) + 0.5 * (a.b - b.b),
                    0.5 * (a.r - b.r) - 0.419 * (a.g - b.g) - 0.081 * (a.b - b.b));
    return all(lessThanEqual(abs(yuv), vec3(48.0, 7.0, 6.0) / 255.0)) && abs(a.a - b.a) <= 48.0 / 255.0;
}
void main() {
    vec2 res = max(resolution, vec2(1.0));
    vec2 t = v_uv * res;
    vec2 cell = floor(t);
    // Which corner of the texel this pixel lies in: -1 or +1 on each axis.
    vec2 dir = sign(t - cell - 0.5);
    dir = vec2(dir.x == 0.0 ? 1.0 : dir.x, dir.y == 0.0 ? 1.0 : dir.y);
    vec2 centre = (cell + 0.5) / res;
    vec4 c = texture2D(tex, centre);
    vec4 h = texture2D(tex, centre + vec2(dir.x, 0.0) / res);
    vec4 v = texture2D(tex, centre + vec2(0.0, dir.y) / res);
    if (alike(h, v) && !alike(c, h))
        gl_FragColor = (2.0 * c + h + v) * 0.25;
    else
        gl_FragColor = c;
}
