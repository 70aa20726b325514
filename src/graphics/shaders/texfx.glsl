// Effect text: glyph quads moved, scaled, rotated, coloured and clipped per
// glyph by one of 40 effect records (vertexId picks it). The atlas holds the
// fill coverage in red and the outline coverage in green.
// --- vertex
#version 110
struct Effect {
    vec4 x_y_sX_sY;
    vec4 color;
    vec4 rZ_cX_cY_;
};
struct PixelEffect {
    vec4 cut_smooth_dirx_diry;
};
attribute vec2 position;
attribute vec2 uv;
attribute float vertexId;
uniform Effect effects[40];
uniform PixelEffect pseffects[40];
uniform mat4 mvp_mat;
varying vec2 v_uv;
varying vec2 v_pos;
varying vec4 v_color;
varying vec4 v_clip;
void main() {
    int i = int(vertexId + 0.5);
    Effect e = effects[i];
    vec2 c = e.rZ_cX_cY_.yz;
    vec2 q = (position + e.x_y_sX_sY.xy - c) * e.x_y_sX_sY.zw;
    float s = sin(e.rZ_cX_cY_.x);
    float k = cos(e.rZ_cX_cY_.x);
    q = vec2(k * q.x + s * q.y, -s * q.x + k * q.y) + c;
    v_uv = uv;
    v_pos = position;
    v_color = e.color;
    v_clip = pseffects[i].cut_smooth_dirx_diry;
    gl_Position = mvp_mat * vec4(q, 0.0, 1.0);
}
// --- pixel
#version 110
uniform sampler2D texel;
uniform vec4 color;
uniform vec4 borderColor;
// 1: the records colour the glyphs; 0 (the shadow): color does.
uniform float recordColor;
varying vec2 v_uv;
varying vec2 v_pos;
varying vec4 v_color;
varying vec4 v_clip;
void main() {
    vec4 t = texture2D(texel, v_uv);
    vec4 ink = recordColor > 0.5 ? vec4(v_color.rgb * v_color.a, v_color.a) : color * v_color.a;
    vec4 line = recordColor > 0.5 ? borderColor * v_color.a : ink;
    float visible = clamp(v_clip.y * (dot(v_clip.zw, v_pos) + v_clip.x), 0.0, 1.0);
    gl_FragColor = (ink * t.r + line * (t.g * (1.0 - t.r))) * visible;
}
