// Model silhouette for the projected shadow: opaque red wherever it covers.
// --- vertex
#version 110
attribute vec4 inPosition;
attribute vec4 inBoneIndices;
attribute vec4 inBoneWeights;
uniform mat4 modelViewProjectionMatrix;
uniform mat4 boneMatrices[60];
void main() {
    vec4 w = inBoneWeights;
    w.w = 1.0 - (w.x + w.y + w.z);
    mat4 skin = boneMatrices[int(inBoneIndices.x)] * w.x + boneMatrices[int(inBoneIndices.y)] * w.y +
                boneMatrices[int(inBoneIndices.z)] * w.z + boneMatrices[int(inBoneIndices.w)] * w.w;
    gl_Position = modelViewProjectionMatrix * (skin * inPosition);
}
// --- pixel
#version 110
void main() {
    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
