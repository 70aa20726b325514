// Outlined glyphs: red holds the fill coverage, green the outline coverage.
// --- vertex
#version 110
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
uniform float depth;
varying vec2 v_uv;
void main() {
    v_uv = uv;
    gl_Position = mvp_mat * vec4(position, depth, 1.0);
}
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
