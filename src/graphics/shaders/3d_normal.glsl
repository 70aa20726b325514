// Model normals for the outline and occlusion filters: the world normal in
// colour, the depth in the target's depth buffer.
// --- vertex from meshnormal
// --- pixel
#version 110
varying vec3 v_normal;
void main() {
    gl_FragColor = vec4(normalize(v_normal), 1.0);
}
