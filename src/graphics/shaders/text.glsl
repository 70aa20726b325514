// Glyphs: the atlas holds coverage in its alpha; color gives the ink.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform vec4 color;
varying vec2 v_uv;
void main() {
    float coverage = texture2D(texel, v_uv).a;
    gl_FragColor = vec4(color.rgb * coverage, color.a * coverage);
}
