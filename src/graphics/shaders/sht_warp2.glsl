// Scene shader: magnifying lens; within radius pixels of center (texture
// coordinates) the scene bulges outwards by strength (negative pinches).
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
uniform vec2 center;
uniform float radius;
uniform float strength;
varying vec2 v_uv;
void main() {
    vec2 res = max(resolution, vec2(1.0));
    vec2 d = (v_uv - center) * res;
    float r = length(d) / max(radius, 1.0);
    if (r < 1.0)
        d *= 1.0 - strength * (1.0 - r * r);
    gl_FragColor = texture2D(composite, center + d / res);
}
