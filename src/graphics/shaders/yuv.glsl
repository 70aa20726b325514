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
// The share of a texture row that the plane's samples fill (luma, chroma):
// 1 unless a row's samples end inside its last texel.
uniform vec2 texelScale;
uniform vec3 offset;
uniform vec3 toR;
uniform vec3 toG;
uniform vec3 toB;
varying vec2 v_uv;
// The sample of a texel at lane i (0-3), without branches: software
// renderers run every branch of a per-pixel choice.
float pick(vec4 t, float i) {
    return dot(t, vec4(equal(vec4(i), vec4(0.0, 1.0, 2.0, 3.0))));
}
void main() {
    float x = floor(v_uv.x * size.x);
    float cx = floor(v_uv.x * uvSize.x);
    vec2 yAt = vec2(v_uv.x * texelScale.x, v_uv.y), cAt = vec2(v_uv.x * texelScale.y, v_uv.y);
    float y = pick(texture2D(texy, yAt), x - 4.0 * floor(x * 0.25));
    float cb = pick(texture2D(texu, cAt), cx - 4.0 * floor(cx * 0.25));
    float cr = pick(texture2D(texv, cAt), cx - 4.0 * floor(cx * 0.25));
    // Every Y, Cb, Cr matrix scales Y alike for the three colours and leaves
    // Cb out of red and Cr out of blue: five products instead of nine.
    vec3 c = vec3(y, cb, cr) - offset;
    float l = c.x * toR.x;
    gl_FragColor = vec4(l + toR.z * c.z, l + toG.y * c.y + toG.z * c.z, l + toB.y * c.y, 1.0);
}
