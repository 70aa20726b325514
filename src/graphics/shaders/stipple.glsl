// Dashed lines: color1 and color2 alternate every four pixels along the screen diagonal.
// --- vertex from flat
// --- pixel
#version 110
uniform vec4 color1;
uniform vec4 color2;
void main() {
    float phase = mod(floor((gl_FragCoord.x + gl_FragCoord.y) / 4.0), 2.0);
    gl_FragColor = phase < 0.5 ? color1 : color2;
}
