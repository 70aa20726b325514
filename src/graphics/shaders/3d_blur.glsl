// Softens the contour: 3 x 3 taps one texel of the 1024 target apart, weight 1
// at the centre and corners, 2 at the edge neighbours.
// --- vertex from filter
// --- pixel
#version 110
uniform sampler2D _texture;
varying vec2 v_uv;
void main() {
    const float px = 1.0 / 1024.0;
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            float w = (x == 0) != (y == 0) ? 2.0 : 1.0;
            sum += w * texture2D(_texture, v_uv + vec2(float(x), float(y)) * px);
        }
    gl_FragColor = sum / 13.0;
}
