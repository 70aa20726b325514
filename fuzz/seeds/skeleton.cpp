// Skeleton entries as the project writes them: a skeleton with region and
// weighted mesh attachments and every timeline kind, alone and with an atlas;
// and one with IK, transform and path constraints, a linked mesh, a
// sequence, the constraint and two-colour timelines and what is read but
// not applied (clipping, physics, events).

#include <string>

#include "seeds.h"

// Builds two skeleton documents as JSON text and adds each twice, first alone and then joined to
// atlas text by a byte 1. Each atlas is written to fit its skeleton: region names match the
// attachment names or paths, so a change to a name on one side has to be made on the other too.
void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    // The mesh is weighted: three vertices would need 6 plain coordinates, as in uvs, but there
    // are 19 numbers. Each vertex is a bone count followed by bone, x, y and weight for each bone,
    // so they split into 5, 9 and 5, and the middle vertex shares bones 0 and 1 at 0.5 each. The
    // animation "all" gives curve handles as time and value (90 is the end angle), while "old"
    // uses the earlier form with angle, c2, c3 and c4, where handles run from 0 to 1.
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
    // The two regions use the two atlas spellings: box has bounds and offsets (20 by 10 cut from
    // 22 by 12), tri has separate xy, size, orig and offset lines and is rotated. tri starts at x
    // 20, where box ends.
    const std::string atlas = "\npage.png\nsize: 32, 16\nfilter: Linear, Linear\n"
                              "box\n  bounds: 0, 0, 20, 10\n  offsets: 1, 1, 22, 12\n"
                              "tri\n  rotate: 90\n  xy: 20, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n";
    seeds.Add("alone.json", skeleton);
    // JSON allows no raw control character, so byte 1 cannot occur in the skeleton and marks the
    // split clearly.
    seeds.Add("with-atlas.bin", skeleton + '\x01' + atlas);

    // The order numbers 0 to 4 run across all three constraint lists, giving knee, t, p, aim, tl.
    // The knee bones reach 40 together and goal is about 28.3 away, so the joint must bend. The
    // closed path has 9 points, three per curve, hence three lengths. The slot skin shows l, while
    // the deform keys name its parent m; "timelines":true is what links the two. The first knee
    // key has eight curve numbers, four for mix and four for softness.
    const std::string constrained = R"({"skeleton":{"spine":"4.1"},
"bones":[{"name":"root"},{"name":"thigh","parent":"root","length":20},{"name":"shin","parent":"thigh","x":20,"length":20},
         {"name":"goal","parent":"root","x":20,"y":20},{"name":"arm","parent":"root","length":10,"inherit":"noScale"},
         {"name":"copy","parent":"root","x":5},{"name":"a","parent":"root","length":10},{"name":"b","parent":"a","length":10}],
"slots":[{"name":"leg","bone":"shin","attachment":"f","dark":"101010"},{"name":"rail","bone":"root","attachment":"rail"},
         {"name":"skin","bone":"arm","attachment":"l"},{"name":"mask","bone":"root","attachment":"clip"}],
"ik":[{"name":"knee","order":0,"bones":["thigh","shin"],"target":"goal","softness":2,"stretch":true,"bendPositive":false},
      {"name":"aim","order":3,"bones":["arm"],"target":"goal","compress":true,"uniform":true,"mix":0.5}],
"transform":[{"name":"t","order":1,"bones":["copy"],"target":"arm","rotation":10,"x":1,"mixRotate":0.5,"mixX":1,
              "mixScaleX":0.5,"mixShearY":0.2},
             {"name":"tl","order":4,"skin":true,"bones":["copy"],"target":"shin","local":true,"relative":true}],
"path":[{"name":"p","order":2,"bones":["a","b"],"target":"rail","spacingMode":"percent","spacing":0.3,
         "rotateMode":"chainScale","position":0.1}],
"physics":[{"name":"wobble","bone":"arm"}],
"skins":[{"name":"default","attachments":{
  "leg":{"f":{"width":8,"height":8,"sequence":{"count":3,"start":1,"digits":2,"setup":1}}},
  "rail":{"rail":{"type":"path","closed":true,"constantSpeed":false,"lengths":[30,60,100],"vertexCount":9,
                  "vertices":[10,10,0,0,10,0,20,0,30,0,30,10,30,20,30,30,20,20]}},
  "skin":{"m":{"type":"mesh","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,4,0,0,4],"hull":3},
          "l":{"type":"linkedmesh","parent":"m","path":"other","timelines":true}},
  "mask":{"clip":{"type":"clipping","end":"leg","vertexCount":3,"vertices":[0,0,50,0,0,50]}}}},
  {"name":"extra","ik":["knee"],"transform":["tl"]}],
"events":{"step":{"int":1}},
"animations":{
  "walk":{"ik":{"knee":[{"mix":0,"curve":[0.2,0,0.8,1,0.2,0,0.8,2]},{"time":1,"mix":1,"softness":2,"bendPositive":true}]},
          "transform":{"t":[{"mixRotate":0},{"time":0.5,"mixRotate":1,"mixX":0.5,"mixY":0.2,"curve":"stepped"}]},
          "path":{"p":{"position":[{"value":0},{"time":1,"value":0.9}],"spacing":[{"value":0.1}],
                       "mix":[{"mixRotate":1,"mixX":0},{"time":2,"mixRotate":0}]}},
          "slots":{"leg":{"rgba2":[{"light":"ff0000ff","dark":"000000"},{"time":1,"light":"00ff00ff","dark":"ffffff"}],
                          "rgb2":[{"light":"ff0000","dark":"000000"}]}},
          "attachments":{"default":{"leg":{"f":{"sequence":[{"time":0,"mode":"pingpong","delay":0.1},
                                                             {"time":1,"mode":"loopReverse","index":2}]}},
                                    "skin":{"m":{"deform":[{"time":0},{"time":1,"vertices":[1,1,2,2]}]}}}},
          "events":[{"time":0.5,"name":"step"}],
          "physics":{"wobble":{"mix":[{"time":0}]}}}}})";
    // The sequence in f has count 3, start 1 and digits 2, which yields the names f01, f02 and
    // f03; changing any of those values calls for other regions here. The linked mesh finds its
    // picture through its path, other. The five regions fill the page width exactly: 3 times 8
    // plus 2 times 4 is 32.
    const std::string frames = "\npage.png\nsize: 32, 16\nf01\n  bounds: 0, 0, 8, 8\nf02\n  bounds: 8, 0, 8, 8\n"
                               "f03\n  bounds: 16, 0, 8, 8\nm\n  bounds: 24, 0, 4, 4\nother\n  bounds: 28, 0, 4, 4\n";
    seeds.Add("constrained.json", constrained);
    seeds.Add("constrained-with-atlas.bin", constrained + '\x01' + frames);
}
