// Contour of the model: contourColor where the normals/depth in _texture change
// sharply (a 3 x 3 Laplacian stronger than threshold), transparent elsewhere.
// --- vertex from filter
// --- pixel
#version 110
uniform sampler2D _texture;
uniform float size;
uniform float offset;
uniform float threshold;
uniform vec4 contourColor;
varying vec2 v_uv;
void main() {
    float texel = 1.0 / size;
    if (v_uv.x < texel || v_uv.y < texel || v_uv.x > 1.0 - texel || v_uv.y > 1.0 - texel) {
        gl_FragColor = vec4(0.0);
        return;
    }
    vec4 e = 8.0 * texture2D(_texture, v_uv);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            if (x != 0 || y != 0)
                e -= texture2D(_texture, v_uv + vec2(float(x), float(y)) * offset);
    gl_FragColor = length(e.rgb) > threshold ? contourColor : vec4(0.0);
}
