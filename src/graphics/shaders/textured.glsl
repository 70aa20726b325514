// Sprites: the texel sampler tinted by color (premultiplied alpha).
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform vec4 color;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(texel, v_uv) * color;
}
