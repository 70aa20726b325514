// Scene shader: draws the eye to one spot; outside a circle of radius pixels
// around center (texture coordinates) the scene is dimmed by strength, with a
// soft edge of a tenth of the radius.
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
    vec4 c = texture2D(composite, v_uv);
    float d = length((v_uv - center) * resolution);
    float outside = smoothstep(radius * 0.9, radius, d);
    gl_FragColor = vec4(c.rgb * (1.0 - strength * outside), c.a);
}
