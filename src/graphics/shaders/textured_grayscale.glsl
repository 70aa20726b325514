// Sprites drawn in grey: luminance of the texel, then tinted by color.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform vec4 color;
varying vec2 v_uv;
void main() {
    vec4 t = texture2D(texel, v_uv);
    float grey = dot(t.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, t.a) * color;
}
