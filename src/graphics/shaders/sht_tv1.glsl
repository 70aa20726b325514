// Scene shader: old television scan lines; every other screen row darkened by
// strength (0 leaves the scene as it is, 1 makes those rows black).
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform float strength;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    float line = mod(floor(gl_FragCoord.y), 2.0);
    gl_FragColor = vec4(c.rgb * (1.0 - strength * line), c.a);
}
