// Scene shader: chromatic aberration; red and blue are taken offset pixels to
// either side of green, as through a cheap lens.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
uniform float offset;
varying vec2 v_uv;
void main() {
    vec2 shift = vec2(offset, 0.0) / max(resolution, vec2(1.0));
    vec4 c = texture2D(composite, v_uv);
    float r = texture2D(composite, v_uv - shift).r;
    float b = texture2D(composite, v_uv + shift).b;
    gl_FragColor = vec4(r, c.g, b, c.a);
}
