// 3D models: small files of Debian's Assimp test collection (assimp-testmodels)
// in the formats games use, among them animated and skinned ones and one
// whose nodes loop, and an asymmetric OBJ of our own. The target's first byte
// picks the file's extension (its list: obj dae gltf glb ply stl off x md2
// fbx 3ds ms3d).

#include <string>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    // An L-shaped prism: every side differs, so a mirrored import shows.
    seeds.Add("own.obj",
              std::string(1, '\0') +
                  "o Wedge\n"
                  "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 3 0\nv 0 3 0\n"
                  "v 0 0 1\nv 2 0 1\nv 2 1 1\nv 1 1 1\nv 1 3 1\nv 0 3 1\n"
                  "vn 0 0 -1\nvn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
                  "f 1/1/1 3/3/1 2/2/1\nf 1/1/1 4/3/1 3/2/1\nf 1/1/1 6/3/1 4/2/1\nf 4/1/1 6/3/1 5/2/1\n"
                  "f 7/1/2 8/2/2 9/3/2\nf 7/1/2 9/2/2 10/3/2\nf 7/1/2 10/2/2 12/3/2\nf 10/1/2 11/2/2 12/3/2\n");
    const std::string root = "/usr/share/assimp/models/";
    const struct {
        char extension;
        const char* file;
    } files[] = {
        {0, "OBJ/box.obj"},
        {1, "Collada/box_nested_animation.dae"},
        {2, "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf"},
        {2, "glTF2/simple_skin/simple_skin.gltf"},
        {2, "glTF2/RecursiveNodes/RecursiveNodes.gltf"},
        {4, "PLY/cube.ply"},
        {6, "OFF/Cube.off"},
        {10, "3DS/CameraRollAnim.3ds"},
    };
    for (const auto& f : files) {
        const std::string bytes = TFuzzSeeds::ReadFile(root + f.file);
        if (bytes.empty())
            continue;
        std::string name = f.file;
        for (char& c : name)
            if (c == '/')
                c = '_';
        seeds.Add(name, std::string(1, f.extension) + bytes);
    }
    // Inputs the target found, and their kin, that Assimp crashed on, stopped
    // the process on, read on for ever with, over-allocated for or leaked
    // with, as the target takes them (the first byte is the extension).
    for (const char* found : {"3ds-track-more-keys-than-bytes",
                              "gltf-skin-without-bind-matrices",
                              "gltf-no-mesh-uses-a-material",
                              "3ds-camera-then-a-chunk-past-its-parent",
                              "3ds-keyframes-leave-out-a-mesh",
                              "3ds-breaks-off-in-the-keyframes",
                              "collada-idref-array-breaks-off",
                              "ply-a-number-cannot-be-read",
                              "ply-face-list-without-corners",
                              "ply-breaks-off-before-its-faces",
                              "x-face-without-corners",
                              "x-a-number-cannot-be-read",
                              "ply-header-without-end",
                              "gltf-base64-past-ascii",
                              "collada-indices-not-numbers",
                              "collada-skin-weights-fewer-vertices",
                              "collada-accessor-past-its-array",
                              "collada-matrix-accessor-past-its-array",
                              "gltf-accessor-past-its-view",
                              "gltf-accessor-larger-than-its-attribute",
                              "gltf-too-small"}) {
        const std::string bytes =
            TFuzzSeeds::ReadFile(std::string(BRN_SOURCE_DIR) + "/fuzz/regressions/model/" + found);
        if (!bytes.empty())
            seeds.Add(found, bytes);
    }
}
