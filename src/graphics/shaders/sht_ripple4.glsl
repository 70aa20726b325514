// Scene shader: a single drop falling at center (texture coordinates): one
// ring runs outwards with iTime and fades as it grows; strength is its largest
// shift in texture coordinates.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 center;
uniform float strength;
uniform float iTime;
varying vec2 v_uv;
void main() {
    vec2 d = v_uv - center;
    float r = length(d);
    float front = iTime * 0.3;
    float ring = exp(-pow((r - front) * 40.0, 2.0)) / (1.0 + front * 4.0);
    vec2 dir = r > 0.0 ? d / r : vec2(0.0);
    gl_FragColor = texture2D(composite, v_uv - dir * ring * strength);
}
