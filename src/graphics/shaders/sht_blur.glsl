// Scene shader: box blur of the composed scene over radius pixels.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
uniform float radius;
varying vec2 v_uv;
void main() {
    vec2 px = radius / max(resolution, vec2(1.0));
    vec4 sum = vec4(0.0);
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            sum += texture2D(composite, v_uv + vec2(float(x), float(y)) * px * 0.5);
    gl_FragColor = sum / 25.0;
}
