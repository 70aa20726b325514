#pragma once
// Small 3D model files written by the tests: a cube as OBJ text with vertex
// colours, and a skinned glTF quad with two bones and two animations of two
// key frames each, its buffer embedded as base64. Outfits with the fields
// the model reads.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/base64.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"

namespace modeltest {

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

#ifdef BRN_FUZZ_REGRESSIONS
// A model file the model fuzz target found, as a game would hold it: the
// input without the byte that picks the target's extension.
inline std::string fuzzFoundModel(const std::string& name) {
    std::ifstream in(std::string(BRN_FUZZ_REGRESSIONS) + "/model/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.empty() ? bytes : bytes.substr(1);
}
#endif

// A box from lo to hi on each axis, one colour for all vertices (0..1), a
// normal per face, faces counter-clockwise seen from outside. `boxesBefore`
// boxes written earlier into the same file come before it.
inline std::string objBox(const float lo[3], const float hi[3], float r = 1, float g = 1, float b = 1,
                          int boxesBefore = 0) {
    std::string s;
    char line[200];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(line, sizeof line, "v %g %g %g %g %g %g\n", (i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1],
                      (i & 4) ? hi[2] : lo[2], r, g, b);
        s += line;
    }
    s += "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n";
    // Vertex numbers (1-based): bit 0 x, bit 1 y, bit 2 z.
    static const int faces[6][4] = {{2, 4, 8, 6}, {1, 5, 7, 3}, {3, 7, 8, 4}, {1, 2, 6, 5}, {5, 6, 8, 7}, {1, 3, 4, 2}};
    for (int f = 0; f < 6; ++f) {
        const int n = boxesBefore * 6 + f + 1;
        std::snprintf(line, sizeof line, "f %d//%d %d//%d %d//%d %d//%d\n", boxesBefore * 8 + faces[f][0], n,
                      boxesBefore * 8 + faces[f][1], n, boxesBefore * 8 + faces[f][2], n, boxesBefore * 8 + faces[f][3],
                      n);
        s += line;
    }
    return s;
}

// A model that shows which way is up and which side is +x: a wide base
// (x and z -2..2, y 0..1) and a thin pole on it from y 1 to 6 on the +x side.
inline std::string objBaseAndPole() {
    const float baseLo[3] = {-2, 0, -2}, baseHi[3] = {2, 1, 2};
    const float poleLo[3] = {1, 1, -0.3f}, poleHi[3] = {1.6f, 6, 0.3f};
    return objBox(baseLo, baseHi) + objBox(poleLo, poleHi, 1, 1, 1, 1);
}

// The unit cube around the origin.
inline std::string objCube(float r = 1, float g = 1, float b = 1) {
    const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
    return objBox(lo, hi, r, g, b);
}

// A glTF 2.0 text: a quad in the xy plane whose lower edge follows bone
// "lower" and upper edge bone "upper" (child of lower, one unit up);
// animation "walk" moves "lower" from x 0 to x 2 over one second, animation
// "lift" moves "upper" from y 1 to y 3 over two seconds. With chain > 0 the
// root also carries a line of that many nodes, each the child of the last.
inline std::string gltfSkinnedQuad(int chain = 0) {
    std::vector<unsigned char> bin;
    auto put = [&bin](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bin.insert(bin.end(), b, b + n);
        while (bin.size() % 4)
            bin.push_back(0);
    };
    const float pos[12] = {-0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 1, 0, -0.5f, 1, 0};
    const float nrm[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const uint16_t joints[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float weights[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    const float ibm[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                           1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    const float t1[2] = {0, 1}, v1[6] = {0, 0, 0, 2, 0, 0};
    const float t2[2] = {0, 2}, v2[6] = {0, 1, 0, 0, 3, 0};
    size_t offsets[10];
    size_t sizes[10] = {sizeof pos, sizeof nrm, sizeof joints, sizeof weights, sizeof idx,
                        sizeof ibm, sizeof t1,  sizeof v1,     sizeof t2,      sizeof v2};
    const void* parts[10] = {pos, nrm, joints, weights, idx, ibm, t1, v1, t2, v2};
    for (int i = 0; i < 10; ++i) {
        offsets[i] = bin.size();
        put(parts[i], sizes[i]);
    }
    std::string views;
    for (int i = 0; i < 10; ++i)
        views += std::string(i ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offsets[i]) +
                 ",\"byteLength\":" + std::to_string(sizes[i]) + "}";
    std::string chainNodes;
    for (int i = 0; i < chain; ++i)
        chainNodes += ",{\"name\":\"c" + std::to_string(i) + "\"" +
                      (i + 1 < chain ? ",\"children\":[" + std::to_string(5 + i) + "]" : std::string()) + "}";
    const std::string b64 = base64_encode(bin.data(), static_cast<unsigned int>(bin.size()));
    return std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)") +
           R"("nodes":[{"name":"root","children":[1,3)" + std::string(chain ? ",4" : "") + "]}," +
           R"({"name":"lower","children":[2]},)" +
           R"({"name":"upper","translation":[0,1,0]},{"name":"body","mesh":0,"skin":0})" + chainNodes + "]," +
           R"("skins":[{"joints":[1,2],"inverseBindMatrices":5}],)" +
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"JOINTS_0":2,"WEIGHTS_0":3},"indices":4}]}],)" +
           R"("accessors":[)" +
           R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-0.5,0,0],"max":[0.5,1,0]},)" +
           R"({"bufferView":1,"componentType":5126,"count":4,"type":"VEC3"},)" +
           R"({"bufferView":2,"componentType":5123,"count":4,"type":"VEC4"},)" +
           R"({"bufferView":3,"componentType":5126,"count":4,"type":"VEC4"},)" +
           R"({"bufferView":4,"componentType":5123,"count":6,"type":"SCALAR"},)" +
           R"({"bufferView":5,"componentType":5126,"count":2,"type":"MAT4"},)" +
           R"({"bufferView":6,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},)" +
           R"({"bufferView":7,"componentType":5126,"count":2,"type":"VEC3"},)" +
           R"({"bufferView":8,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[2]},)" +
           R"({"bufferView":9,"componentType":5126,"count":2,"type":"VEC3"}],)" + R"("animations":[)" +
           R"({"name":"walk","channels":[{"sampler":0,"target":{"node":1,"path":"translation"}}],"samplers":[{"input":6,"output":7}]},)" +
           R"({"name":"lift","channels":[{"sampler":0,"target":{"node":2,"path":"translation"}}],"samplers":[{"input":8,"output":9}]}],)" +
           R"("bufferViews":[)" + views + "]," + R"("buffers":[{"byteLength":)" + std::to_string(bin.size()) +
           R"(,"uri":"data:application/octet-stream;base64,)" + b64 + "\"}]}";
}

// A 3DS chunk: its id, its size with the six header bytes, its contents.
inline std::string chunk3ds(uint16_t id, const std::string& contents) {
    const uint32_t size = static_cast<uint32_t>(contents.size() + 6);
    std::string out{char(id & 0xff), char(id >> 8)};
    for (int k = 0; k < 4; ++k)
        out += char((size >> (8 * k)) & 0xff);
    return out + contents;
}

// A triangle and one object node whose position track states `keys` keys and holds one.
inline std::string keyframes3ds(uint32_t keys) {
    std::string track(10, '\0');
    for (int k = 0; k < 4; ++k)
        track += char((keys >> (8 * k)) & 0xff);
    track += std::string(6, '\0') + std::string(12, '\0');  // frame, flags, position
    const std::string node =
        chunk3ds(0xB010, std::string("Box01\0", 6) + std::string(6, '\0')) + chunk3ds(0xB020, track);
    // One triangle: three vertices, one face with its flags.
    std::string vertices{3, 0};
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 2.f, 0.f})
        vertices.append(reinterpret_cast<const char*>(&f), 4);
    const std::string faces("\1\0\0\0\1\0\2\0\0\0", 10);
    const std::string mesh = chunk3ds(0x4100, chunk3ds(0x4110, vertices) + chunk3ds(0x4120, faces));
    const std::string objects = chunk3ds(0x3D3D, chunk3ds(0x4000, std::string("Box01\0", 6) + mesh));
    return chunk3ds(0x4D4D,
                    chunk3ds(0x0002, std::string("\3\0\0\0", 4)) + objects + chunk3ds(0xB000, chunk3ds(0xB002, node)));
}

// A 3DS chunk header stating `size` bytes, whatever follows it.
inline std::string header3ds(uint16_t id, uint32_t size) {
    std::string out{char(id & 0xff), char(id >> 8)};
    for (int k = 0; k < 4; ++k)
        out += char((size >> (8 * k)) & 0xff);
    return out;
}

// Ways a 3DS file with a camera is spoilt: Debian's Assimp has made the
// camera when it gives up on the file, and loses it.
enum class Spoilt3ds { no, nodeChunkPastItsParent, emptyChunkAtTheEnd, shortCamera, moreVerticesThanBytes };

// A camera, a triangle it looks at and a keyframer node for the triangle.
inline std::string camera3ds(Spoilt3ds spoilt) {
    auto floats = [](std::initializer_list<float> values) {
        std::string out;
        for (float f : values)
            out.append(reinterpret_cast<const char*>(&f), 4);
        return out;
    };
    const bool fewerVertices = spoilt == Spoilt3ds::moreVerticesThanBytes;
    const std::string vertices = std::string{char(fewerVertices ? 9 : 3), 0} + floats({0, 0, 0, 1, 0, 0, 0, 2, 0});
    const std::string faces("\1\0\0\0\1\0\2\0\0\0", 10);
    const std::string mesh = chunk3ds(0x4100, chunk3ds(0x4110, vertices) + chunk3ds(0x4120, faces));
    // Position, target, roll and lens; then the near and far planes.
    std::string view = floats({0, -5, 1, 0, 0, 1, 0, 45});
    if (spoilt == Spoilt3ds::shortCamera)
        view.resize(20);
    const std::string camera =
        chunk3ds(0x4700, view + (spoilt == Spoilt3ds::shortCamera ? "" : chunk3ds(0x4720, floats({1, 100}))));
    const std::string objects = chunk3ds(0x3D3D, chunk3ds(0x4000, std::string("Camera01\0", 9) + camera) +
                                                     chunk3ds(0x4000, std::string("Box01\0", 6) + mesh));
    std::string node = chunk3ds(0xB010, std::string("Box01\0", 6) + std::string(6, '\0'));
    if (spoilt == Spoilt3ds::nodeChunkPastItsParent)
        node += header3ds(0xB030, 0x41000008) + std::string(2, '\0');  // as the fuzzer found it
    std::string file = chunk3ds(
        0x4D4D, chunk3ds(0x0002, std::string("\3\0\0\0", 4)) + objects + chunk3ds(0xB000, chunk3ds(0xB002, node)));
    if (spoilt == Spoilt3ds::emptyChunkAtTheEnd)
        file += std::string(6, '\0');
    return file;
}

// The skinned quad with its skin's inverse bind matrices left out (the glTF
// default: identity).
inline std::string gltfSkinWithoutBindMatrices() {
    std::string text = gltfSkinnedQuad();
    const std::string matrices = R"(,"inverseBindMatrices":5)";
    text.erase(text.find(matrices), matrices.size());
    return text;
}

// An outfit of a fresh game with every field the model reads set to a plain
// look: scale 100, camera level at height 0, white light from the front,
// no effects.
struct Outfit {
    TBrennacGame db;
    TBrnObjRef object;
    Outfit() {
        object = db.CreateObject(eOutfits, TBrnObjRef(), -1, false);
        Set(718, 100);
        Set(710, 0);
        Set(711, 0);
        SetF(713, 0);
        SetF(714, 0);
        SetF(715, 1);
        Set(716, 0xffffff);
        Set(729, 0);
        Set(721, false);
        Set(722, 0);
        Set(723, false);
        Set(724, 0);
        Set(725, 0);
        Set(750, 100);
        Set(751, 0);
        Set(752, 0);
    }
    void Set(int field, int v) { object.GetObjectPointer()->SetValue(field, v); }
    void Set(int field, bool v) { object.GetObjectPointer()->SetValue(field, v); }
    void SetF(int field, float v) { object.GetObjectPointer()->SetValue(field, v); }
};

// A square of four vertices in PLY text that states two faces, with `faces`
// as its face lines. A face list of no corners, or a file that ends before
// its faces, gives a face without corners: Debian's Assimp stops the
// process on an assertion when it triangulates such a mesh.
inline std::string squarePly(const std::string& faces) {
    return "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
           "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
           "0 0 0\n2 0 0\n2 1 0\n0 1 0\n" +
           faces;
}

// The same square in DirectX text, with `faces` as its two face lines.
inline std::string squareDirectX(const std::string& faces) {
    return "xof 0303txt 0032\nMesh m {\n 4;\n 0.0;0.0;0.0;,\n 2.0;0.0;0.0;,\n 2.0;1.0;0.0;,\n 0.0;1.0;0.0;;\n 2;\n" +
           faces + "\n}\n";
}

// A Collada triangle whose <p> element holds `indices`.
inline std::string colladaTriangle(const std::string& indices) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <library_geometries><geometry id="tri"><mesh>
    <source id="pos"><float_array id="pos-array" count="9">0 0 0 2 0 0 0 1 0</float_array>
      <technique_common><accessor source="#pos-array" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="verts"><input semantic="POSITION" source="#pos"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#verts" offset="0"/><p>)" +
           indices + R"(</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#tri"/></node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

// The same triangle skinned to one joint, the skin weighting `weighted` of
// its three vertices.
inline std::string colladaSkinnedTriangle(int weighted) {
    std::string document = colladaTriangle("0 1 2");
    std::string counts, pairs;
    for (int i = 0; i < weighted; ++i) {
        counts += "1 ";
        pairs += "0 0 ";
    }
    const std::string controller = R"(<library_controllers><controller id="skin"><skin source="#tri">
    <source id="joints"><Name_array id="joints-array" count="1">bone</Name_array>
      <technique_common><accessor source="#joints-array" count="1" stride="1"><param name="JOINT" type="name"/></accessor></technique_common></source>
    <source id="poses"><float_array id="poses-array" count="16">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array>
      <technique_common><accessor source="#poses-array" count="1" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>
    <source id="weights"><float_array id="weights-array" count="1">1</float_array>
      <technique_common><accessor source="#weights-array" count="1" stride="1"><param name="WEIGHT" type="float"/></accessor></technique_common></source>
    <joints><input semantic="JOINT" source="#joints"/><input semantic="INV_BIND_MATRIX" source="#poses"/></joints>
    <vertex_weights count=")" + std::to_string(weighted) +
                                   R"("><input semantic="JOINT" source="#joints" offset="0"/>
      <input semantic="WEIGHT" source="#weights" offset="1"/><vcount>)" +
                                   counts + "</vcount><v>" + pairs + R"(</v></vertex_weights>
  </skin></controller></library_controllers>
  )";
    document.insert(document.find("<library_visual_scenes>"), controller);
    const std::string node = R"(<node id="n"><instance_geometry url="#tri"/></node>)";
    document.replace(
        document.find(node), node.size(),
        R"(<node id="bone" sid="bone" type="JOINT"/><node id="n"><instance_controller url="#skin"><skeleton>#bone</skeleton></instance_controller></node>)");
    return document;
}

}  // namespace modeltest
