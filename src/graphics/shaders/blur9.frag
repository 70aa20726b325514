// Pixel stage of the occlusion blur's two halves: nine taps STEP apart (one
// texel of the 1024 target along one axis), weights falling off outwards.
uniform sampler2D _texture;
varying vec2 v_uv;
void main() {
    float w[5];
    w[0] = 0.17885;
    w[1] = 0.1505;
    w[2] = 0.12;
    w[3] = 0.09;
    w[4] = 0.05;
    vec4 sum = w[0] * texture2D(_texture, v_uv);
    for (int i = 1; i < 5; ++i)
        sum += w[i] * (texture2D(_texture, v_uv + STEP * float(i)) + texture2D(_texture, v_uv - STEP * float(i)));
    gl_FragColor = sum;
}
