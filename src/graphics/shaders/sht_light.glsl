// Scene shader: one point light. The scene is lit by ambient everywhere and by
// lightColor near center (texture coordinates), falling off to nothing at
// radius pixels.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
uniform vec2 center;
uniform float radius;
uniform vec4 ambient;
uniform vec4 lightColor;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    float d = length((v_uv - center) * resolution) / max(radius, 1.0);
    float fall = clamp(1.0 - d, 0.0, 1.0);
    vec3 light = ambient.rgb + lightColor.rgb * fall * fall;
    gl_FragColor = vec4(clamp(c.rgb * light, 0.0, 1.0), c.a);
}
