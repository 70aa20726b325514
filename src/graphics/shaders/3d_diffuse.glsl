// Model lit by one directional light: ambient plus diffuse (Lambert) on the
// texture, or on the vertex colour when useTexture is 0. A second texture,
// when given, is an object-space normal map.
// --- vertex from mesh
// --- pixel
#version 110
uniform sampler2D _texture;
uniform sampler2D texture2;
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
    gl_FragColor = base * lightAmbientColor + base * lightDiffuseColor * max(0.0, dot(n, l));
}
