// Two-colour recolouring: the texel's brightness picks between color1 (dark)
// and color2 (light); the texel's alpha is kept.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform vec4 color;
uniform vec4 color1;
uniform vec4 color2;
varying vec2 v_uv;
void main() {
    vec4 t = texture2D(texel, v_uv);
    float a = t.a;
    float lum = a > 0.0 ? dot(t.rgb / a, vec3(0.299, 0.587, 0.114)) : 0.0;
    vec3 rgb = mix(color1.rgb, color2.rgb, lum);
    gl_FragColor = vec4(rgb * a, a) * color;
}
