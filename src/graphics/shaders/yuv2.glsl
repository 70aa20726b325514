// Video frames with one sample per texel in each plane's red channel.
// --- vertex from video
// --- pixel
#version 110
uniform sampler2D texy;
uniform sampler2D texu;
uniform sampler2D texv;
varying vec2 v_uv;
void main() {
    float y = texture2D(texy, v_uv).r;
    float cb = texture2D(texu, v_uv).r - 0.5;
    float cr = texture2D(texv, v_uv).r - 0.5;
    gl_FragColor = vec4((y + 1.403 * cr - 0.06641) * 1.071134,
                        (y - 0.344 * cb - 0.714 * cr - 0.05859) * 1.062236,
                        (y + 1.77 * cb - 0.06641) * 1.071134, 1.0);
}
