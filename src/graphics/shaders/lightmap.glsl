// Sprites lit by a light map: the texel multiplied by the light texture.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D texel;
uniform sampler2D lightmap;
uniform vec4 color;
varying vec2 v_uv;
void main() {
    vec4 t = texture2D(texel, v_uv);
    vec3 light = texture2D(lightmap, v_uv).rgb;
    gl_FragColor = vec4(t.rgb * light, t.a) * color;
}
