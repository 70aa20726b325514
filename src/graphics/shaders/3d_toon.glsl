// Model in bands of light: as 3d_diffuse, but the diffuse factor is looked up
// in the ramp toonTexture (its red channel) and the result is opaque.
// --- vertex from mesh
// --- pixel
#version 110
uniform sampler2D _texture;
uniform sampler2D texture2;
uniform sampler2D toonTexture;
uniform int useTexture;
uniform int useTexture2;
uniform mat4 modelMatrix;
uniform vec3 lightPosition;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
varying vec3 v_normal;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    vec3 n = v_normal;
    if (useTexture2 == 1) {
        vec3 m = (modelMatrix * vec4(texture2D(texture2, v_uv).xyz * 2.0 - 1.0, 0.0)).xyz;
        n = vec3(m.x, -m.y, m.z);
    }
    n = normalize(n);
    vec3 l = normalize(vec3(lightPosition.x, -lightPosition.y, lightPosition.z));
    vec4 base = useTexture == 1 ? texture2D(_texture, v_uv) : v_color;
    float band = texture2D(toonTexture, vec2(max(0.0, dot(n, l)), 0.0)).r;
    vec4 c = base * lightAmbientColor + base * lightDiffuseColor * band;
    gl_FragColor = vec4(c.rgb, 1.0);
}
