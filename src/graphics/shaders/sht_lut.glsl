// Scene shader: colour grading through a lookup table. lut is a 256 x 16
// picture of 16 slices of 16 x 16: the slice picks blue, x within the slice
// red, y green. Red and green are filtered by the texture, blue between slices
// here.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform sampler2D lut;
varying vec2 v_uv;
vec3 slice(float index, vec2 rg) {
    vec2 at = vec2((index * 16.0 + rg.x * 15.0 + 0.5) / 256.0, (rg.y * 15.0 + 0.5) / 16.0);
    return texture2D(lut, at).rgb;
}
void main() {
    vec4 c = texture2D(composite, v_uv);
    vec3 rgb = clamp(c.rgb, 0.0, 1.0);
    float b = rgb.b * 15.0;
    float lower = floor(b);
    vec3 graded = mix(slice(lower, rgb.rg), slice(min(lower + 1.0, 15.0), rgb.rg), b - lower);
    gl_FragColor = vec4(graded, c.a);
}
