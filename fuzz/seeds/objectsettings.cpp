// Scene objects' component lines as games write them: a transform, a body
// with each kind of fixture, a tile map, and settings in single quotes.
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    seeds.Add("body-box", "0:{'pos':{'x':100,'y':50},'rot':0.5,'sc':2}\n3:{'st':false,'ld':0.5,'gs':1}\n"
                          "100:{'b':{'x':-10,'y':-10,'w':20,'h':20},'d':1,'fr':0.3}\n");
    seeds.Add("circle-chain", "3:{'fr':true}\n101:{'p':{'x':5,'y':5},'rd':25,'s':true}\n"
                              "102:{'p':[0,0,100,0,100,50,7],'r':0.5}\n");
    seeds.Add("tilemap", "3:{'st':true}\n103:{'f':'brnpath:map.tmx','fr':0.5}\n103:{'f':'map.tmx'}\n");
    seeds.Add("degenerate", "3:{}\n3:{}\n100:{'b':{'w':1,'h':-1}}\n101:{'rd':-1}\n102:{'p':[5,5,5,5]}\n"
                            "100:{'b':{'w':-2147483648,'h':20},'d':1e300}\n");
    seeds.Add("no-body", "100:{\"b\":{\"x\":0,\"y\":0,\"w\":40,\"h\":40}}\n103:{'f':'map.tmx'}\n");
}
