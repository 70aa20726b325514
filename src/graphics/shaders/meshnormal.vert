// Vertex stage of the model's normal pass: skinned position and world normal.
#version 110
attribute vec4 inPosition;
attribute vec3 inNormal;
attribute vec4 inBoneIndices;
attribute vec4 inBoneWeights;
uniform mat4 modelMatrix;
uniform mat4 modelViewProjectionMatrix;
uniform mat4 boneMatrices[60];
varying vec3 v_normal;
void main() {
    vec4 w = inBoneWeights;
    w.w = 1.0 - (w.x + w.y + w.z);
    mat4 skin = boneMatrices[int(inBoneIndices.x)] * w.x + boneMatrices[int(inBoneIndices.y)] * w.y +
                boneMatrices[int(inBoneIndices.z)] * w.z + boneMatrices[int(inBoneIndices.w)] * w.w;
    vec3 n = (modelMatrix * (skin * vec4(inNormal, 0.0))).xyz;
    v_normal = vec3(n.x, -n.y, n.z);
    gl_Position = modelViewProjectionMatrix * (skin * inPosition);
}
