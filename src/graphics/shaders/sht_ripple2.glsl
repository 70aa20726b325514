// Scene shader: horizontal waves; rows sway sideways by up to strength
// (texture coordinates), as seen through rising heat.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform float strength;
uniform float iTime;
varying vec2 v_uv;
void main() {
    float shift = sin(v_uv.y * 40.0 + iTime * 3.0) * strength;
    gl_FragColor = texture2D(composite, v_uv + vec2(shift, 0.0));
}
