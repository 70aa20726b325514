// The component records the entity hub stores for scene elements. Records are
// plain values; what a record owns (polygon list, physics body, particle
// system, movie, tile map, Lua reference) is released by the destroy callback
// of its type that InitSystems installs, so removal and entity destruction
// release alike.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/b2_math.h>

#include "base/wxgeometry.h"
#include "graphics/mathtypes.h"
#include "player/components/entitySystem.h"
#include "player/components/runtimeClasses.h"

class b2Body;
class TBrennacObject;
class TPolygonList;
class TPictureIO;
class TShader;

// ---- tags ----
struct EActive {};
struct ERenderable {};
struct EInteractable {};
struct EInteractWithAnimation {};
struct EPlaceholder {};
struct ECharacterOnScene {};
struct RLightmapAffected {};
struct RObjBehRender {};
struct TObjectBehaviour {};

// ---- value records ----
struct EInteractionArea {
    TPolygonList* polygons = nullptr;  // owned by the entity
    wxRect bounds;                     // in entity-local coordinates
};

struct EWalkPosition {
    wxPoint position;
};

struct ESnoopField {
    int32_t animationField = -1;
    int32_t positionField = -1;
};

struct EPhysicsBody {
    b2Body* body = nullptr;  // owned by the entity
    b2Vec2 smoothedPosition{0, 0};
    b2Vec2 previousPosition{0, 0};
    float smoothedAngle = 0;
    float previousAngle = 0;
};

struct RColor {
    float red = 1, green = 1, blue = 1, alpha = 1;
};

struct RAlphaField {
    int32_t field = -1;  // the data object's int field mirroring alpha in percent
};

struct RToDestAlpha {
    float startAlpha = 0;
    float targetAlpha = 0;
    int32_t duration = 0;  // ms
    int32_t elapsed = 0;   // ms
};

struct RTransform {
    RTransform() {
        matrix.Identity();
        inverse.Identity();
    }
    RTransform(const TMatrix3& m, const TMatrix3& i, bool f) : matrix(m), inverse(i), flag(f) {}
    TMatrix3 matrix;   // entity to screen
    TMatrix3 inverse;  // kept with matrix by whoever sets it
    bool flag = false;
};

struct RTransforms {
    float offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;     // radians
    wxPoint pivot{-1, -1};  // -1: taken from the current sprite
};

struct RSprite {
    TPictureIO* picture = nullptr;
};

struct RAnimation {
    TGAnimation* animation = nullptr;
};

struct RAnimations {
    std::vector<TGAnimation*>* animations = nullptr;  // the owner's list
};

struct RParticles {
    ParticleContainer* container = nullptr;  // owned by the entity
};

struct RParticlesLuaIndex {
    int32_t luaRef = -1;
};

struct RMovie {
    TMovie* movie = nullptr;  // owned by the entity
    float x = 0, y = 0;
    float scale = 1;
};

struct RText {
    TGText* text = nullptr;
};

struct RSnoop {
    float alpha = 0;
    wxPoint position;
    TGAnimation* animation = nullptr;
};

struct RScrollFactor {
    float factorX = 1, factorY = 1;
};

struct ROverridePos {
    wxPoint position;
    float size = -1;  // -1 leaves the animation's size
};

struct RSceneScroll {
    struct {
        float x = 0, y = 0;
    } scroll;
    struct {
        int32_t width = 0, height = 0;
    } viewSize;
    wxRect scrollArea;
    struct {
        int32_t width = 0, height = 0;
    } sceneSize;
    bool scrollOnEdges = false;
};

struct RBrightness {
    float brightness = 1;
};

// The data object an entity stands for; null when it holds none.
TBrennacObject* EObj(int entity);
