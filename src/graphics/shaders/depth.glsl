// Writes only depth: used to mark areas in the depth buffer.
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
void main() {
    gl_FragColor = vec4(0.0);
}
