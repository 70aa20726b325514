// Scene change by dissolving: image 2 (tex2) appears over image 1 (composite)
// in soft speckles as progress goes from 0 (image 1 only) to 1 (image 2 only).
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform sampler2D tex2;
uniform float progress;
varying vec2 v_uv;
void main() {
    // A fixed noise value per screen pixel decides when that pixel turns.
    float n = fract(sin(dot(floor(gl_FragCoord.xy), vec2(12.9898, 78.233))) * 43758.5453);
    float t = smoothstep(n, n + 0.25, progress * 1.25);
    gl_FragColor = mix(texture2D(composite, v_uv), texture2D(tex2, v_uv), t);
}
