// Scene shader: ripples running out in rings from center (texture
// coordinates), shifting the scene by up to strength along the ring's normal.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 center;
uniform float strength;
uniform float iTime;
varying vec2 v_uv;
void main() {
    vec2 d = v_uv - center;
    float r = length(d);
    vec2 dir = r > 0.0 ? d / r : vec2(0.0);
    gl_FragColor = texture2D(composite, v_uv + dir * sin(r * 60.0 - iTime * 6.0) * strength);
}
