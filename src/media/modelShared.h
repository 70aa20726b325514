// What the model files share inside media: the outfit and game fields they
// read and the quad tables every model uploads into its own buffers.
#pragma once

#include <cstdint>

// Fields of the outfit that wears a model, and of the game.
constexpr int kFieldOutfitModel = 708;
constexpr int kFieldOutfitCameraHeight = 710;
constexpr int kFieldOutfitCameraAngle = 711;
constexpr int kFieldOutfitLightPosX = 713;
constexpr int kFieldOutfitLightPosY = 714;
constexpr int kFieldOutfitLightPosZ = 715;
constexpr int kFieldOutfitLightColor = 716;
constexpr int kFieldOutfitModelScaleFactor = 718;
constexpr int kFieldOutfitModelUseToonShading = 721;
constexpr int kFieldOutfitModelToonNuances = 722;
constexpr int kFieldOutfitModelShowOutline = 723;
constexpr int kFieldOutfitModelOutlineColor = 724;
constexpr int kFieldOutfitModelOutlineWidth = 725;
constexpr int kFieldOutfitModelTextures = 728;
constexpr int kFieldOutfitAmbientLightColor = 729;
constexpr int kFieldGameNearestNeighbor = 745;
constexpr int kFieldOutfitModelShadowVisibility = 750;
constexpr int kFieldOutfitModelShadow = 751;
constexpr int kFieldOutfitModelAmbientOcclusion = 752;

namespace modelshared {
// Screen quad (x, y, z, w, s, t per vertex), its six indices, and the ground
// shadow quad whose positions each Update rewrites.
extern float g_vVerticesTexcoords[24];
extern uint32_t g_vIndices[6];
extern float g_vShadowVerticesTexcoords[24];
extern float g_vShadowVertices[16];
}  // namespace modelshared
