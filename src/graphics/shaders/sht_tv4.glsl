// Scene shader: curved television glass; the scene bulges by strength (0 flat)
// and what falls outside the curved screen turns black.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform float strength;
varying vec2 v_uv;
void main() {
    vec2 p = v_uv * 2.0 - 1.0;
    p *= 1.0 + strength * dot(p, p) * 0.25;
    vec2 uv = p * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0)
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    else
        gl_FragColor = texture2D(composite, uv);
}
