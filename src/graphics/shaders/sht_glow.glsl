// Scene shader: bloom. The bright parts of the composed scene, blurred over
// radius pixels, are added back scaled by strength.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
uniform float radius;
uniform float strength;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    vec2 px = radius / max(resolution, vec2(1.0)) * 0.5;
    vec3 glow = vec3(0.0);
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            vec3 s = texture2D(composite, v_uv + vec2(float(x), float(y)) * px).rgb;
            // Weighting by brightness squared keeps dark areas from glowing.
            float lum = dot(s, vec3(0.299, 0.587, 0.114));
            glow += s * lum * lum;
        }
    gl_FragColor = vec4(clamp(c.rgb + glow / 25.0 * strength, 0.0, 1.0), c.a);
}
