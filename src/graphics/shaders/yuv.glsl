// Video frames: planar YCbCr packed four samples per RGBA texel, to RGB
// with the picture's range and matrix (rows and offsets from TYUVColour).
// --- vertex from video
// --- pixel
#version 110
uniform sampler2D texy;
uniform sampler2D texu;
uniform sampler2D texv;
uniform vec2 size;
uniform vec2 uvSize;
uniform vec3 offset;
uniform vec3 toR;
uniform vec3 toG;
uniform vec3 toB;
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
    float cb = pick(texture2D(texu, v_uv), mod(cx, 4.0));
    float cr = pick(texture2D(texv, v_uv), mod(cx, 4.0));
    vec3 c = vec3(y, cb, cr) - offset;
    gl_FragColor = vec4(dot(toR, c), dot(toG, c), dot(toB, c), 1.0);
}
