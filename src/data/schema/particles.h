// The presentation tables that remain: particle emitters and particle
// systems, 3D models (data versions 140 to 142 only), shaders, the audio
// buses of the sound engine, and the root object of the object clipboard's
// own database.
#pragma once

#include "data/schema/tabletypes.h"

class TTParticles : public TBrnObjRef {
public:
    TTParticles() = default;
    TTParticles(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTParticleContainer : public TBrnObjRef {
public:
    enum : int {
        ParticleContainerParticles = 451,
        ParticleContainerCameraZPosition = 446,
        ParticleContainerCameraZoom = 447,
        ParticleContainerLeadTime = 442,
        ParticleContainerSettings = 806,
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
    TTModel() = default;
    TTModel(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTShader : public TBrnObjRef {
public:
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
    enum : int {
        AudioBusLinks = 830,
        AudioBusType = 829,
        AudioBusSettings = 831,
        AudioBusOutputBus = 850,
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
