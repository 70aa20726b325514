// One-colour recolouring: color1 where the texel is visible, the texel's alpha kept.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform vec4 color;
uniform vec4 color1;
varying vec2 v_uv;
void main() {
    float a = texture2D(texel, v_uv).a;
    gl_FragColor = vec4(color1.rgb * a, a) * color;
}
