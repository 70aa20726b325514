// Particles: textured quads with per-vertex colour (4 normalised bytes).
// --- vertex
#version 110
attribute vec2 position;
attribute vec2 uv;
attribute vec4 color; // bytes
uniform mat4 p_mat;
uniform mat4 mv_mat;
uniform mat4 t_mat;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    v_uv = (t_mat * vec4(uv, 0.0, 1.0)).xy;
    v_color = color / 255.0;
    gl_Position = p_mat * (mv_mat * vec4(position, 0.0, 1.0));
}
// --- pixel
#version 110
uniform sampler2D texel;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(texel, v_uv) * v_color;
}
