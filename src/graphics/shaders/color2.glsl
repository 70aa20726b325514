// Untextured triangles in their vertex colours (4 normalised bytes).
// --- vertex
#version 110
attribute vec2 position;
attribute vec4 color; // bytes
uniform mat4 mvp_mat;
uniform float depth;
varying vec4 v_color;
void main() {
    // Byte components arrive unnormalised (0 ... 255).
    v_color = color / 255.0;
    gl_Position = mvp_mat * vec4(position, depth, 1.0);
}
// --- pixel
#version 110
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
