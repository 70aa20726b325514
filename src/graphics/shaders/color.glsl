// Untextured shapes in one colour.
// --- vertex from flat
// --- pixel
#version 110
uniform vec4 color;
void main() {
    gl_FragColor = color;
}
