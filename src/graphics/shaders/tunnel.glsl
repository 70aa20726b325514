// Tunnel fade: a soft-edged circle around center opens from image 1 (composite)
// to image 2 (tex2) as progress goes from 0 to 1.
// --- vertex
#version 110
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
varying vec2 v_uv;
varying vec2 v_pos;
void main() {
    v_uv = uv;
    v_pos = position;
    gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
}
// --- pixel
#version 110
uniform sampler2D composite;
uniform sampler2D tex2;
uniform float progress;
uniform float width;
uniform float blurWidth;
uniform vec2 center;
varying vec2 v_uv;
varying vec2 v_pos;
void main() {
    float radius = progress * width * 1.5;
    float d = distance(v_pos, center);
    float t = clamp((radius - d) / max(blurWidth, 1.0), 0.0, 1.0);
    gl_FragColor = mix(texture2D(composite, v_uv), texture2D(tex2, v_uv), t);
}
