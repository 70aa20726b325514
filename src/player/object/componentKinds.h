// The kinds of a scene object's components, as the project stores them.
#pragma once

enum TComponentKind : int {
    eComponentTransform = 0,
    eComponentText = 1,
    eComponentParticles = 2,
    eComponentBody = 3,
    eComponentShader = 7,
    eComponentBehaviour = 8,
    eComponentMovie = 9,
    eComponentBox = 100,
    eComponentCircle = 101,
    eComponentEdgeChain = 102,
    eComponentTileMap = 103,
};
