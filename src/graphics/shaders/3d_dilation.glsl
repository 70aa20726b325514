// Grows the contour by one texel: a texel that is not fully covered takes the
// first fully covered neighbour of above, left, right, below.
// --- vertex from filter
// --- pixel
#version 110
uniform sampler2D _texture;
uniform float size;
uniform float offset;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(_texture, v_uv);
    float texel = 1.0 / size;
    bool inside = v_uv.x >= texel && v_uv.y >= texel && v_uv.x <= 1.0 - texel && v_uv.y <= 1.0 - texel;
    if (inside && c.a < 1.0) {
        vec4 n[4];
        n[0] = texture2D(_texture, v_uv + vec2(0.0, -offset));
        n[1] = texture2D(_texture, v_uv + vec2(-offset, 0.0));
        n[2] = texture2D(_texture, v_uv + vec2(offset, 0.0));
        n[3] = texture2D(_texture, v_uv + vec2(0.0, offset));
        for (int i = 3; i >= 0; --i)
            if (n[i].a == 1.0)
                c = n[i];
    }
    gl_FragColor = c;
}
