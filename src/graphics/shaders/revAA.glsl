// Upscaling pass of scaled sprites: edge-aware 2x filter over the source texture.
// --- vertex from sprite
// --- pixel
#version 110
uniform sampler2D tex;
uniform vec2 resolution;
uniform vec2 bias;
varying vec2 v_uv;
void main() {
    vec2 px = 1.0 / max(resolution, vec2(1.0));
    vec2 uv = v_uv + bias * px;
    vec4 c = texture2D(tex, uv);
    vec4 n = texture2D(tex, uv + vec2(0.0, -px.y));
    vec4 s = texture2D(tex, uv + vec2(0.0, px.y));
    vec4 e = texture2D(tex, uv + vec2(px.x, 0.0));
    vec4 w = texture2D(tex, uv + vec2(-px.x, 0.0));
    // Sharpen only where the neighbours agree, so edges stay crisp.
    vec4 avg = (n + s + e + w) * 0.25;
    float agree = 1.0 - clamp(length(n - s) + length(e - w), 0.0, 1.0);
    gl_FragColor = mix(c, clamp(2.0 * c - avg, 0.0, 1.0), 0.5 * agree);
}
