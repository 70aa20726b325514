// Vertex stage of the model's full-target filters: the quad already lies in
// clip space; its texture coordinate is passed on.
#version 110
attribute vec4 inPosition;
attribute vec2 inTexCoord;
varying vec2 v_uv;
void main() {
    v_uv = inTexCoord;
    gl_Position = inPosition;
}
