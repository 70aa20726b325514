// Scene shader: colour adjustment of the composed scene (brightness, contrast,
// saturation) and a tint.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform float brightness;
uniform float contrast;
uniform float saturation;
uniform vec4 tint;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    vec3 rgb = (c.rgb - 0.5) * contrast + 0.5 + brightness;
    float grey = dot(rgb, vec3(0.299, 0.587, 0.114));
    rgb = mix(vec3(grey), rgb, saturation) * tint.rgb;
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), c.a);
}
