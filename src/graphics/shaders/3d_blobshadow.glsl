// Round ground shadow under the model: black, fading out from the quad's centre.
// --- vertex from shadow
// --- pixel
#version 110
uniform float shadowVisibility;
varying vec2 v_uv;
void main() {
    float d = distance(v_uv, vec2(0.5));
    gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(shadowVisibility - d / 0.5, 0.0, 1.0));
}
