// Skeleton entries as the project writes them: a skeleton with region and
// weighted mesh attachments and every timeline kind, alone and with an atlas.

#include <string>

#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::string skeleton = R"({"skeleton":{"spine":"4.1"},
"bones":[{"name":"root"},{"name":"arm","parent":"root","x":10,"rotation":15}],
"slots":[{"name":"body","bone":"root","attachment":"box","color":"ffffffff"},
         {"name":"hand","bone":"arm","attachment":"tri"}],
"skins":[{"name":"default","attachments":{
  "body":{"box":{"width":20,"height":10},"p":{"type":"point","x":2}},
  "hand":{"tri":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],
                 "vertices":[1,1,0,0,1,2,0,0,0,0.5,1,4,0,0.5,1,1,0,4,1],"hull":3}}}}],
"animations":{
  "all":{"bones":{"root":{"rotate":[{"time":0,"value":0,"curve":[0.3,0,0.6,90]},{"time":1,"value":90}],
                          "translate":[{"time":0,"curve":"stepped"},{"time":0.5,"x":3,"y":4}],
                          "scale":[{"x":2}],"shear":[{"y":5}]}},
         "slots":{"body":{"rgba":[{"color":"ff0000ff"},{"time":1,"color":"00ff0080"}],
                          "attachment":[{"time":0.5,"name":"p"}]}},
         "attachments":{"default":{"hand":{"tri":{"deform":[{"time":0},{"time":1,"offset":1,"vertices":[3,3]}]}}}},
         "drawOrder":[{"time":0.5,"offsets":[{"slot":"body","offset":1}]}]},
  "old":{"bones":{"arm":{"rotate":[{"time":0,"angle":0,"curve":0.25,"c2":0,"c3":0.75,"c4":1},{"time":2,"angle":45}]}}}}})";
    const std::string atlas = "\npage.png\nsize: 32, 16\nfilter: Linear, Linear\n"
                              "box\n  bounds: 0, 0, 20, 10\n  offsets: 1, 1, 22, 12\n"
                              "tri\n  rotate: 90\n  xy: 20, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n";
    seeds.Add("alone.json", skeleton);
    seeds.Add("with-atlas.bin", skeleton + '\x01' + atlas);
}
