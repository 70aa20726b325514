// Outlined glyphs: red holds the fill coverage, green the outline coverage.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform vec4 color;
uniform vec4 outlineColor;
varying vec2 v_uv;
void main() {
    vec4 t = texture2D(texel, v_uv);
    vec4 fill = color * t.r;
    vec4 line = outlineColor * (t.g * (1.0 - t.r));
    gl_FragColor = fill + line;
}
