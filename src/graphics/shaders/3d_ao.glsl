// Screen-space ambient occlusion from the depth in _texture (red): darkens
// where nearby samples lie in front. Samples spread along 16 fixed vectors,
// turned per texel by the noise texture randomNormalTexture.
// --- vertex from filter
// --- pixel
#version 110
uniform sampler2D _texture;
uniform sampler2D randomNormalTexture;
uniform float strength;
varying vec2 v_uv;
void main() {
    vec3 k[16];
    k[0] = vec3(0.006960, 0.018750, 0.000000);
    k[1] = vec3(-0.015256, 0.028837, 0.013976);
    k[2] = vec3(0.004052, 0.043875, -0.046166);
    k[3] = vec3(0.050556, 0.056530, 0.065942);
    k[4] = vec3(-0.127451, 0.062972, -0.022544);
    k[5] = vec3(0.154853, 0.060377, -0.098505);
    k[6] = vec3(-0.063159, 0.046441, 0.234950);
    k[7] = vec3(-0.141183, 0.019182, -0.271838);
    k[8] = vec3(0.347378, -0.023159, 0.126861);
    k[9] = vec3(-0.397939, -0.082178, 0.164264);
    k[10] = vec3(0.205294, -0.159343, -0.438703);
    k[11] = vec3(0.157489, -0.256021, 0.502094);
    k[12] = vec3(-0.474987, -0.373493, -0.275263);
    k[13] = vec3(0.529197, -0.512972, -0.116344);
    k[14] = vec3(-0.278788, -0.675608, 0.396550);
    k[15] = vec3(-0.041143, -0.862500, -0.317492);
    float depth = texture2D(_texture, v_uv).r;
    vec3 p = normalize(2.0 * texture2D(randomNormalTexture, v_uv * 1024.0).xyz - 1.0);
    float radius = strength / 10000.0;
    float occlusion = 0.0;
    for (int i = 0; i < 16; ++i) {
        float sampleDepth = texture2D(_texture, v_uv + radius * reflect(k[i], p).xy).r;
        float d = strength * max(depth - sampleDepth, 0.0);
        occlusion += 1.0 / (1.0 + d * d);
    }
    occlusion /= 16.0;
    if (occlusion >= 1.0 || depth >= 0.9)
        gl_FragColor = vec4(0.0);
    else
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0 - occlusion);
}
