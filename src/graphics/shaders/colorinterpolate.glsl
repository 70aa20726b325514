// Colour picker square: saturation grows to the right, value falls downwards,
// for the hue in color.
// --- vertex
#version 110
attribute vec2 position;
attribute vec2 interpolate;
uniform mat4 mvp_mat;
varying vec2 v_i;
void main() {
    v_i = interpolate;
    gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
// --- pixel
#version 110
uniform vec3 color;
varying vec2 v_i;
void main() {
    vec3 saturated = mix(vec3(1.0), color, clamp(v_i.x, 0.0, 1.0));
    gl_FragColor = vec4(saturated * (1.0 - clamp(v_i.y, 0.0, 1.0)), 1.0);
}
