// Scene shader: the scene as text art; each cell of 8 x 8 pixels shows one of
// five 5 x 5 dot glyphs (blank . : + #) chosen by the cell's brightness, drawn
// in the cell's colour on black.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
varying vec2 v_uv;
// Glyph bitmaps, 25 bits each, row by row from the top, highest bit first.
float glyph(float index) {
    if (index < 0.5) return 0.0;        // blank
    if (index < 1.5) return 4096.0;     // .  centre dot
    if (index < 2.5) return 131200.0;   // :  two dots
    if (index < 3.5) return 4357252.0;  // +  cross
    return 11512810.0;                  // #  hash
}
void main() {
    vec2 res = max(resolution, vec2(1.0));
    vec2 p = v_uv * res;
    vec2 cell = floor(p / 8.0);
    vec4 c = texture2D(composite, (cell + 0.5) * 8.0 / res);
    float lum = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    float bits = glyph(floor(lum * 4.999));
    // Dot x, y of the 5 x 5 glyph; the cell's outer pixels stay empty.
    vec2 q = floor(p - cell * 8.0) - 1.5;
    float on = 0.0;
    if (q.x >= 0.0 && q.y >= 0.0 && q.x < 5.0 && q.y < 5.0) {
        float bit = 24.0 - (floor(q.y) * 5.0 + floor(q.x));
        on = mod(floor(bits / exp2(bit)), 2.0);
    }
    gl_FragColor = vec4(c.rgb * on, c.a);
}
