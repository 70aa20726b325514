// Writes only depth: used to mark areas in the depth buffer.
// --- vertex from flat
// --- pixel
#version 110
void main() {
    gl_FragColor = vec4(0.0);
}
