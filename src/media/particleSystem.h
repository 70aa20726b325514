// Particle systems: one emitter, a pool of particles reused in place, the
// pictures they show (one picture, or several packed into an atlas) and
// child systems. Scripts make them from a definition table (the binding in
// script/particlesLua); scene objects carry them as particle components.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/particleEmitter.h"

class TPictureIO;
class TTexture;
struct TMatrix3;

// One picture frame in the texture (texture coordinates) with its pivot.
struct ParticleSprite {
    float left = 0, top = 0, width = 1, height = 1;
    float unused1 = 0.5f, unused2 = 0.5f;
    float pivotX = 0.5f, pivotY = 0.5f;
    float aspect = 1;  // frame height / width
};

// Milliseconds of the engine's tick source; tests install their own.
using TParticleClock = uint64_t (*)();
// Installs the clock (null: SDL's tick count); returns the one before.
TParticleClock SetParticleClock(TParticleClock clock);
uint64_t ParticleTicks();

class ParticleContainer {
public:
    static constexpr int kVertexBytes = 36;
    // Elapsed time of one update is capped, so a stall does not burst.
    static constexpr float kMaxStep = 0.05f;

    ParticleContainer();
    ~ParticleContainer();
    ParticleContainer(const ParticleContainer&) = delete;
    ParticleContainer& operator=(const ParticleContainer&) = delete;

    // One step by the time since the last one (at most kMaxStep).
    void Update();
    // One step of exactly ms milliseconds (warm-up).
    void Advance(int ms);
    void Draw(const TMatrix3& matrix, float opacity);
    // Appends the definition table text.
    void Serialize(std::string& text) const;

    // Paths without "brnpath:": one picture is drawn from its sprite, several
    // are packed into one atlas texture. Pictures that cannot be read are
    // left out of the atlas (their paths stay in the list).
    void SetImages(const std::vector<std::string>& paths);
    // False (logged) for an unknown type; the system then has no emitter.
    bool SetEmitter(const std::string& type, const std::string& image, bool alphaImage);

    int creationRate = 0;
    int maximum = 0;
    int alive = 0;
    int warmup = 0;
    std::unique_ptr<Emitter> emitter;
    std::vector<Particle> particles;
    std::vector<ParticleSprite> frames;
    std::vector<std::string> imagePaths;
    std::unique_ptr<TPictureIO> picture;
    std::unique_ptr<TTexture> atlas;
    int atlasSide = 0;
    bool randomFrame = false;
    bool additive = true;
    double frameDelay = 0;
    uint64_t lastTicks = 0;
    std::vector<std::unique_ptr<ParticleContainer>> children;

    // Draw calls made by the last Draw (this system and its children).
    int lastDrawCalls = 0;
    // Quads the last Draw of this system (without children) built, and their
    // vertices (kVertexBytes each, four per quad) at the start of DrawnVertices.
    size_t lastQuads = 0;
    const std::vector<unsigned char>& DrawnVertices() const { return m_vertices; }

private:
    void step(float dt);
    void emitInto(Particle& p);
    int drawOwn(const TMatrix3& matrix, float opacity);
    void buildAtlas();
    void setSingleFrame();

    std::vector<unsigned char> m_vertices;  // scratch of one draw; only grows
    bool m_warnedNoEmitter = false;
    bool m_warnedPool = false;
};

// The shader of particle drawing is shared by all systems and kept until
// this is called (before the graphics backend goes away).
void ReleaseParticleDrawResources();

// Makes particleSystem:new build ParticleContainers.
void InstallParticleSystems();
class TParticleSystemLua;
// The system behind a container the installed factory made; null otherwise.
ParticleContainer* ParticleContainerOf(TParticleSystemLua* binding);
// A binding that drives the container without owning it (a scene object's
// system handed to scripts); deleting the binding leaves the container.
TParticleSystemLua* BorrowParticleContainer(ParticleContainer* container);
// Deletes the binding and hands its container to the caller (null when the
// binding is not one of the installed factory's or only borrows).
ParticleContainer* ReleaseParticleContainer(TParticleSystemLua* binding);
