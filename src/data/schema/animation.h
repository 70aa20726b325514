// The Animation, ActiveAnimation, AnimationFrame and Sprite tables. An
// animation is a sequence of sprites with pauses, loops and a position, owned
// by an outfit, a scene object, a button or a cursor; an active animation is
// the savegame record of one that is running; an animation frame carries the
// sound and action of one frame; a sprite object wraps one sprite value.
#pragma once

#include "data/schema/tabletypes.h"

class TTAnimation : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        AnimationLoopRandom = 184,
        AnimationOppositeDirection = 185,
        AnimationRandomOrder = 186,
        AnimationNumberOfLoops = 187,
        AnimationPause = 188,
        AnimationPosition = 189,
        AnimationAction = 190,
        AnimationSprites = 235,
        AnimationMirror = 284,
        AnimationDirection = 285,
        AnimationMove = 338,
        AnimationUseIndividualPause = 344,
        AnimationStandingSprite = 360,
        AnimationResetPosition = 366,
        AnimationCenter = 367,
        AnimationPropertyFrames = 576,
        AnimationReplay = 656,
        AnimationModelAnimIndex = 726,
        AnimationModelAnimSpeed = 727,
        AnimationWalkSteps = 760,
        AnimationModelFile = 808,
        AnimationModelName = 809,
        AnimationEndDirection = 811,
        AnimationPauses = 849,
        AnimationMirrorCopied = 940,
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
    // The fields, in the order of the rows.
    enum : int {
        AnimationSavedObject = 626,
        AnimationLoops = 493,
        PlayOppositeDirection = 541,
        AnimationCurrentSpriteIndex = 494,
        AnimationCurrentSpritePos = 495,
        AnimationCurrentPosition = 496,
        AnimationCalledTime = 497,
        AnimationSize = 499,
        AnimationWaiting = 500,
        AnimationWaitingTime = 501,
        FrameCount = 542,
        AnimationPreloaded = 577,
        AnimationActive = 580,
        AnimationFirstFrame = 644,
        AnimationLastFrame = 645,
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
    // The fields, in the order of the rows.
    enum : int {
        AnimationFrameIndex = 571,
        AnimationFrameSound = 572,
        AnimationFrameSoundVolume = 573,
        AnimationFrameSoundBalance = 574,
        AnimationFrameAction = 575,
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
    // The fields, in the order of the rows.
    enum : int {
        SpriteSprite = 237,
    };

    TTSprite() = default;
    TTSprite(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // Moves the sprite value of the object to a new position offset.
    void SetPosition(const wxPoint& position);
};
