// Projected ground shadow: black where the silhouette target (_texture) is red.
// --- vertex from shadow
// --- pixel
#version 110
uniform sampler2D _texture;
uniform float shadowVisibility;
varying vec2 v_uv;
void main() {
    float red = texture2D(_texture, v_uv).r;
    gl_FragColor = vec4(0.0, 0.0, 0.0, clamp(shadowVisibility - (1.0 - red), 0.0, 1.0));
}
