// Sprites with their colour replaced by color, keeping the texel's alpha.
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
varying vec2 v_uv;
void main() {
    float a = texture2D(texel, v_uv).a;
    gl_FragColor = vec4(color.rgb * a, a) * color.a;
}
