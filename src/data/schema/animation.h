// The Animation, ActiveAnimation, AnimationFrame and Sprite tables. An
// animation is a sequence of sprites with pauses, loops and a position, owned
// by an outfit, a scene object, a button or a cursor; an active animation is
// the savegame record of one that is running; an animation frame carries the
// sound and action of one frame; a sprite object wraps one sprite value.
#pragma once

#include "data/schema/tabletypes.h"

class TTAnimation : public TBrnObjRef {
public:
    enum : int {
        AnimationNumberOfLoops = 187,
        AnimationPause = 188,
        AnimationPosition = 189,
        AnimationSprites = 235,
        AnimationDirection = 285,
        AnimationReplay = 656,
    };

    TTAnimation() = default;
    TTAnimation(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // Sets or clears the mirrored flag of every sprite of the animation.
    void SetMirrored(bool mirrored);
    // Whether the animation is played by a 3D model (its outfit names one).
    static bool IsModelAnimation(const TBrnObjRef& animation);
    // Whether the animation is played by a skeletal model.
    static bool IsBonesAnimation(const TBrnObjRef& animation);
};

// The base of the running-animation classes of the runtime.
class TSAnimation : public TBrnObjRef {
public:
    enum : int {
        AnimationSavedObject = 626,
        AnimationLoops = 493,
        PlayOppositeDirection = 541,
        AnimationCurrentSpriteIndex = 494,
        AnimationSize = 499,
        AnimationWaitingTime = 501,
        FrameCount = 542,
        AnimationPreloaded = 577,
        AnimationActive = 580,
        AnimationStartedByUser = 691,
    };

    TSAnimation() = default;
    TSAnimation(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTAnimationFrame : public TBrnObjRef {
public:
    enum : int {
        AnimationFrameSoundVolume = 573,
        AnimationFrameSoundBalance = 574,
    };

    TTAnimationFrame() = default;
    TTAnimationFrame(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTSprite : public TBrnObjRef {
public:
    enum : int { SpriteSprite = 237 };

    TTSprite() = default;
    TTSprite(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // Moves the sprite value of the object to a new position offset.
    void SetPosition(const wxPoint& position);
};
