// Scene shader: vertical waves; columns bob up and down by up to strength
// (texture coordinates), as a reflection on water.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform float strength;
uniform float iTime;
varying vec2 v_uv;
void main() {
    float shift = sin(v_uv.x * 40.0 + iTime * 3.0) * strength;
    gl_FragColor = texture2D(composite, v_uv + vec2(0.0, shift));
}
