// Scene shader: television snow; grain that changes with iTime is added with
// the amplitude strength.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform float strength;
uniform float iTime;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    float n = fract(sin(dot(floor(gl_FragCoord.xy) + vec2(iTime * 61.0, iTime * 17.0), vec2(12.9898, 78.233))) *
                    43758.5453);
    gl_FragColor = vec4(clamp(c.rgb + (n - 0.5) * strength, 0.0, 1.0), c.a);
}
