// Sprites drawn together: the texel sampler tinted by each vertex's colour
// (premultiplied alpha), as textured is by its colour uniform.
// --- vertex
#version 110
attribute vec2 position;
attribute vec2 uv;
attribute vec4 tint;
uniform mat4 mvp_mat;
uniform float depth;
varying vec2 v_uv;
varying vec4 v_tint;
void main() {
    v_uv = uv;
    v_tint = tint;
    gl_Position = mvp_mat * vec4(position, depth, 1.0);
}
// --- pixel
#version 110
uniform sampler2D texel;
varying vec2 v_uv;
varying vec4 v_tint;
void main() {
    gl_FragColor = texture2D(texel, v_uv) * v_tint;
}
