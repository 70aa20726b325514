#pragma once
// Skeletons of the skeletal-animation tests, written by the tests: a
// two-bone skeleton with a box (region) on the root and a triangle (mesh) on
// the arm, its animations, and an atlas for it.

#include <string>

namespace bonestest {

// Root at the origin; "arm" 10 along the root's x axis. "box" is 20 x 10
// around the root; "tri" is the triangle (0,0) (4,0) (0,-4) in the arm's space,
// which on screen (y down) points down from the arm.
inline std::string TwoBones(const std::string& animations = "", const std::string& extraSkins = "") {
    return R"({"skeleton":{"spine":"4.1.00","width":24,"height":10},
"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10}],
"slots":[{"name":"body","bone":"root","attachment":"box"},
         {"name":"hand","bone":"arm","attachment":"tri"}],
"skins":[{"name":"default","attachments":{
  "body":{"box":{"width":20,"height":10},"wide":{"width":40,"height":10}},
  "hand":{"tri":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,4,0,0,-4],"hull":3,
                 "width":4,"height":4}}}})" +
           extraSkins + R"(],
"animations":{)" +
           (animations.empty() ? std::string(R"(
  "turn":{"bones":{"root":{"rotate":[{"time":0,"value":0},{"time":1,"value":90}]}}},
  "move":{"bones":{"arm":{"translate":[{"time":0,"x":0,"y":0},{"time":2,"x":10,"y":0}]}}},
  "step":{"bones":{"root":{"rotate":[{"time":0,"value":0,"curve":"stepped"},{"time":1,"value":90}]}}})")
                               : animations) +
           "}}";
}

// An atlas of one 32 x 16 page: "box" (and "wide") at (0, 0) 20 x 10, "tri" at (20, 0) 4 x 4.
inline std::string TwoBonesAtlas(const std::string& page = "page.png") {
    return "\n" + page +
           "\nsize: 32, 16\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n"
           "box\n  bounds: 0, 0, 20, 10\nwide\n  bounds: 0, 0, 20, 10\ntri\n  bounds: 20, 0, 4, 4\n";
}

}  // namespace bonestest
