// Pixel stage of the lit model passes: ambient plus diffuse light on the
// texture, or on the vertex colour when useTexture is 0; a second texture,
// when given, is an object-space normal map. With TOON defined the diffuse
// factor is looked up in the ramp toonTexture (its red channel) and the
// result is opaque.
uniform sampler2D _texture;
uniform sampler2D texture2;
uniform int useTexture;
uniform int useTexture2;
uniform mat4 modelMatrix;
uniform vec3 lightPosition;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
#ifdef TOON
uniform sampler2D toonTexture;
#endif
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
    float diffuse = max(0.0, dot(n, l));
#ifdef TOON
    diffuse = texture2D(toonTexture, vec2(diffuse, 0.0)).r;
#endif
    vec4 c = base * lightAmbientColor + base * lightDiffuseColor * diffuse;
#ifdef TOON
    c.a = 1.0;
#endif
    gl_FragColor = c;
}
