// Scene shader: glowing outlines; where the scene's brightness changes (Sobel
// over the neighbouring pixels) glowColor is added, scaled by strength.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
uniform vec4 glowColor;
uniform float strength;
varying vec2 v_uv;
float lum(vec2 at) {
    return dot(texture2D(composite, at).rgb, vec3(0.299, 0.587, 0.114));
}
void main() {
    vec2 px = 1.0 / max(resolution, vec2(1.0));
    float tl = lum(v_uv + vec2(-px.x, -px.y)), t = lum(v_uv + vec2(0.0, -px.y)), tr = lum(v_uv + vec2(px.x, -px.y));
    float l = lum(v_uv + vec2(-px.x, 0.0)), r = lum(v_uv + vec2(px.x, 0.0));
    float bl = lum(v_uv + vec2(-px.x, px.y)), b = lum(v_uv + vec2(0.0, px.y)), br = lum(v_uv + vec2(px.x, px.y));
    float gx = tr + 2.0 * r + br - tl - 2.0 * l - bl;
    float gy = bl + 2.0 * b + br - tl - 2.0 * t - tr;
    float edge = clamp(length(vec2(gx, gy)), 0.0, 1.0);
    vec4 c = texture2D(composite, v_uv);
    gl_FragColor = vec4(clamp(c.rgb + glowColor.rgb * edge * strength, 0.0, 1.0), c.a);
}
