// Video frames with one sample per texel in each plane's red channel.
// --- vertex from video
// --- pixel
#version 110
uniform sampler2D texy;
uniform sampler2D texu;
uniform sampler2D texv;
uniform vec3 offset;
uniform vec3 toR;
uniform vec3 toG;
uniform vec3 toB;
varying vec2 v_uv;
void main() {
    float y = texture2D(texy, v_uv).r;
    vec3 c = vec3(y, texture2D(texu, v_uv).r, texture2D(texv, v_uv).r) - offset;
    gl_FragColor = vec4(dot(toR, c), dot(toG, c), dot(toB, c), 1.0);
}
