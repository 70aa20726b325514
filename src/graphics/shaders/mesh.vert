// Vertex stage of the lit model passes: skinned by up to four of 60 bone
// matrices; texture coordinate and vertex colour passed on for the pixel stage.
#version 110
attribute vec4 inPosition;
attribute vec3 inNormal;
attribute vec4 inBoneIndices;
attribute vec4 inBoneWeights;
attribute vec2 inTexCoord;
attribute vec4 inColor; // bytes
uniform mat4 modelMatrix;
uniform mat4 modelViewProjectionMatrix;
uniform mat4 boneMatrices[60];
varying vec3 v_normal;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
    // The weights are made to sum to one through the fourth.
    vec4 w = inBoneWeights;
    w.w = 1.0 - (w.x + w.y + w.z);
    mat4 skin = boneMatrices[int(inBoneIndices.x)] * w.x + boneMatrices[int(inBoneIndices.y)] * w.y +
                boneMatrices[int(inBoneIndices.z)] * w.z + boneMatrices[int(inBoneIndices.w)] * w.w;
    vec3 n = (modelMatrix * (skin * vec4(inNormal, 0.0))).xyz;
    v_normal = vec3(n.x, -n.y, n.z);
    v_uv = inTexCoord;
    v_color = inColor / 255.0;
    gl_Position = modelViewProjectionMatrix * (skin * inPosition);
}
