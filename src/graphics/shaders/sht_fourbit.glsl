// Scene shader: the scene in the sixteen colours of early PC displays; each
// pixel takes the nearest of them.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(composite, v_uv);
    vec3 palette[16];
    palette[0] = vec3(0.0, 0.0, 0.0);
    palette[1] = vec3(0.0, 0.0, 170.0);
    palette[2] = vec3(0.0, 170.0, 0.0);
    palette[3] = vec3(0.0, 170.0, 170.0);
    palette[4] = vec3(170.0, 0.0, 0.0);
    palette[5] = vec3(170.0, 0.0, 170.0);
    palette[6] = vec3(170.0, 85.0, 0.0);
    palette[7] = vec3(170.0, 170.0, 170.0);
    palette[8] = vec3(85.0, 85.0, 85.0);
    palette[9] = vec3(85.0, 85.0, 255.0);
    palette[10] = vec3(85.0, 255.0, 85.0);
    palette[11] = vec3(85.0, 255.0, 255.0);
    palette[12] = vec3(255.0, 85.0, 85.0);
    palette[13] = vec3(255.0, 85.0, 255.0);
    palette[14] = vec3(255.0, 255.0, 85.0);
    palette[15] = vec3(255.0, 255.0, 255.0);
    vec3 want = c.rgb * 255.0, best = palette[0];
    float bestDistance = 1e9;
    for (int i = 0; i < 16; ++i) {
        vec3 d = palette[i] - want;
        float distance = dot(d, d);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = palette[i];
        }
    }
    gl_FragColor = vec4(best / 255.0, c.a);
}
