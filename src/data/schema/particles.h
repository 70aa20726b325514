// The presentation tables that remain: particle emitters and particle
// systems, 3D models (data versions 140 to 142 only), shaders, the audio
// buses of the sound engine, and the root object of the object clipboard's
// own database.
#pragma once

#include "data/schema/tabletypes.h"

class TTParticles : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        ParticleTexture = 392,
        ParticleMaterialMode = 393,
        ParticleTilesX = 394,
        ParticleTilesY = 395,
        ParticleType = 396,
        ParticleXPos = 397,
        ParticleYPos = 398,
        ParticleEmitterType = 399,
        ParticleEmitterWidth = 400,
        ParticleEmitterHeight = 401,
        ParticleEmitterDepth = 402,
        ParticleMaxParticles = 403,
        ParticlePerTime = 404,
        ParticlePhiX = 405,
        ParticlePhiY = 406,
        ParticleMinSize = 407,
        ParticleMaxSize = 408,
        ParticleMinVelocity = 409,
        ParticleMaxVelocity = 410,
        ParticleMinLife = 411,
        ParticleMaxLife = 412,
        ParticleMinColor = 413,
        ParticleMaxColor = 414,
        ParticleRotationX = 415,
        ParticleRotationZ = 416,
        ParticleActiveStages = 417,
        ParticleBlendColor0 = 418,
        ParticleBlendColor1 = 419,
        ParticleBlendColor2 = 420,
        ParticleBlendColor3 = 421,
        ParticleBlendColorCurve0 = 422,
        ParticleBlendColorCurve1 = 423,
        ParticleBlendColorCurve2 = 424,
        ParticleBlendColorCurve3 = 425,
        ParticleColorControlPoints0 = 426,
        ParticleColorControlPoints1 = 427,
        ParticleColorControlPoints2 = 428,
        ParticleColorControlPoints3 = 429,
        ParticleForceType = 430,
        ParticleForceStrength = 431,
        ParticleForceRotationX = 432,
        ParticleForceRotationZ = 433,
        ParticleForceXPos = 434,
        ParticleForceYPos = 435,
        ParticleForceZPos = 436,
        ParticleForceBlend = 437,
        ParticleBlendSizeCurve = 438,
        ParticleSizeControlPoints = 439,
        ParticleBlendMaxTile = 443,
        ParticleBlendTilesCurve = 444,
        ParticleBlendTilesControlPoints = 445,
        ParticlePosX = 741,
        ParticlePosY = 742,
        ParticleEmitterSizeX = 746,
        ParticleEmitterSizeY = 747,
        ParticleEmitterSizeZ = 748,
    };

    TTParticles() = default;
    TTParticles(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTParticleContainer : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        ParticleContainerParticles = 451,
        ParticleContainerCameraZPosition = 446,
        ParticleContainerCameraZoom = 447,
        ParticleContainerLeadTime = 442,
        ParticleContainerSettings = 806,
        ParticleContainerPreviewScene = 824,
        ParticleContainerSubParticles = 931,
    };

    TTParticleContainer() = default;
    TTParticleContainer(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTModel : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        ModelModel = 706,
        ModelTextures = 707,
    };

    TTModel() = default;
    TTModel(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTShader : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        ShaderFS = 821,
        ShaderVS = 822,
        ShaderCompiled = 823,
    };

    // The sources of a new shader: a textured sprite multiplied by a colour.
    static const char* const kDefaultFragmentShader;
    static const char* const kDefaultVertexShader;

    TTShader() = default;
    TTShader(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTAudioBus : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        AudioBusLinks = 830,
        AudioBusType = 829,
        AudioBusSettings = 831,
        AudioBusValues = 836,
        AudioBusEvents = 837,
        AudioBusOutputBus = 850,
        AudioBusLinkedObjects = 881,
    };

    TTAudioBus() = default;
    TTAudioBus(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

// The schema of the clipboard database's root object (its game table), which
// lists the copied objects. Its fields are internal XML names.
class TTClipboardObject : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        ClipboardObjects = 38,
        ClipboardParentTable = 56,
        ClipboardParentField = 57,
    };

    TTClipboardObject() = default;
    TTClipboardObject(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    // Declares the fields and installs no hooks.
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
};
