// Scene shader: light rays. The bright parts of the composed scene are smeared
// outwards from center (texture coordinates) and added back scaled by strength.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 center;
uniform float strength;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    vec2 toCentre = center - v_uv;
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 16; ++i) {
        vec3 s = texture2D(composite, v_uv + toCentre * (float(i) / 32.0)).rgb;
        float lum = dot(s, vec3(0.299, 0.587, 0.114));
        glow += s * lum * lum * (1.0 - float(i) / 16.0);
    }
    gl_FragColor = vec4(clamp(c.rgb + glow / 8.5 * strength, 0.0, 1.0), c.a);
}
