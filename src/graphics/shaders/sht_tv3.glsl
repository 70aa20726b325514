// Scene shader: television tube vignette; the scene darkens towards its corners,
// by strength at the very corner.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform float strength;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    // 0 at the centre, 1 at the corners of the 0..1 texture square.
    float d = length(v_uv - 0.5) * 1.4142136;
    gl_FragColor = vec4(c.rgb * (1.0 - strength * d * d), c.a);
}
