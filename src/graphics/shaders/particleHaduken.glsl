// Particle systems: each quad corner turned by the particle's rotation and
// scaled by its scale about the particle's centre; the texel tinted by the
// vertex colour (4 bytes, premultiplied).
// --- vertex
#version 110
attribute vec2 position;
attribute vec2 uv;
attribute vec4 color; // bytes
attribute vec2 center;
attribute float rotation;
attribute float scale;
uniform mat4 mvp_mat;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    float c = cos(rotation), s = sin(rotation);
    vec2 d = (position - center) * scale;
    vec2 p = center + vec2(c * d.x - s * d.y, s * d.x + c * d.y);
    v_uv = uv;
    v_color = color / 255.0;
    gl_Position = mvp_mat * vec4(p, 0.0, 1.0);
}
// --- pixel
#version 110
uniform sampler2D texel;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    gl_FragColor = texture2D(texel, v_uv) * v_color;
}
