// Video frames: planar YCbCr packed four samples per RGBA texel, to RGB.
// --- vertex from video
// --- pixel
#version 110
uniform sampler2D texy;
uniform sampler2D texu;
uniform sampler2D texv;
uniform vec2 size;
uniform vec2 uvSize;
varying vec2 v_uv;
float pick(vec4 t, float i) {
    if (i < 0.5) return t.r;
    if (i < 1.5) return t.g;
    if (i < 2.5) return t.b;
    return t.a;
}
void main() {
    float x = floor(v_uv.x * size.x);
    float cx = floor(v_uv.x * uvSize.x);
    float y = pick(texture2D(texy, v_uv), mod(x, 4.0));
    float cb = pick(texture2D(texu, v_uv), mod(cx, 4.0)) - 0.5;
    float cr = pick(texture2D(texv, v_uv), mod(cx, 4.0)) - 0.5;
    gl_FragColor = vec4((y + 1.403 * cr - 0.06641) * 1.071134,
                        (y - 0.344 * cb - 0.714 * cr - 0.05859) * 1.062236,
                        (y + 1.77 * cb - 0.06641) * 1.071134, 1.0);
}
