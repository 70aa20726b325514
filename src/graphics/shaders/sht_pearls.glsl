// Scene shader: the scene as a grid of pearls; each cell of size pixels shows
// a round dot in the colour at the cell's centre, on black.
// --- vertex from screen
// --- pixel
#version 110
uniform sampler2D composite;
uniform vec2 resolution;
uniform float size;
varying vec2 v_uv;
void main() {
    vec2 res = max(resolution, vec2(1.0));
    float cellSize = max(size, 1.0);
    vec2 p = v_uv * res;
    vec2 cell = floor(p / cellSize);
    vec2 centre = (cell + 0.5) * cellSize;
    vec4 c = texture2D(composite, centre / res);
    float d = length(p - centre) / (cellSize * 0.5);
    float inside = 1.0 - smoothstep(0.8, 1.0, d);
    gl_FragColor = vec4(c.rgb * inside, c.a);
}
