// Scene change by pushing: texel leaves along direction while texel2 comes in.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform sampler2D texel2;
uniform vec2 direction;
uniform float progress;
uniform vec4 color;
varying vec2 v_uv;
void main() {
    vec2 shifted = v_uv + direction * progress;
    vec4 c;
    if (shifted.x > 1.0 || shifted.y > 1.0)
        c = texture2D(texel2, shifted - direction);
    else
        c = texture2D(texel, shifted);
    gl_FragColor = c * color;
}
