// Scene shader: whirl; within radius pixels of center (texture coordinates)
// the scene is twisted, by strength radians at the centre and less outwards.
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
    float k = clamp(1.0 - length(d) / max(radius, 1.0), 0.0, 1.0);
    float a = strength * k * k;
    float c = cos(a), s = sin(a);
    d = vec2(c * d.x - s * d.y, s * d.x + c * d.y);
    gl_FragColor = texture2D(composite, center + d / res);
}
