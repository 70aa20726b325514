// Untextured shapes in one colour.
// --- vertex
#version 110
attribute vec2 position;
uniform mat4 mvp_mat;
uniform float depth;
void main() {
    gl_Position = mvp_mat * vec4(position, depth, 1.0);
}
// --- pixel
#version 110
uniform vec4 color;
void main() {
    gl_FragColor = color;
}
