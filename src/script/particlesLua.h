// Particle systems for scripts: the global "particleSystem" makes systems
// from a definition table; each is a handle ("Brennac.TParticles") that
// owns one container. The containers themselves belong to the particle
// code, which installs a factory; the binding reads definitions, checks
// values and forwards them.
#pragma once

#include <string>
#include <vector>

struct lua_State;

// One particle container as the binding drives it.
class TParticleSystemLua {
public:
    virtual ~TParticleSystemLua() = default;

    // Advances by the time since the last update.
    virtual void Update() = 0;
    // Advances by exactly ms milliseconds (warm-up steps).
    virtual void Advance(int ms) = 0;
    virtual void Draw(float opacity) = 0;

    virtual void SetCreationRate(int rate) = 0;
    virtual void SetMaximum(int maximum) = 0;
    virtual void SetWarmup(int steps) = 0;
    virtual int GetWarmup() const = 0;
    virtual void SetAdditive(bool additive) = 0;
    virtual void SetImageChoice(double choice, bool random) = 0;

    // Paths without the "brnpath:" prefix: one picture is the texture
    // itself, several are packed into an atlas (LayoutParticleAtlas).
    virtual void SetImages(const std::vector<std::string>& paths) = 0;
    virtual int GetImageCount() const = 0;
    virtual void SetImageCenter(int image, float x, float y) = 0;

    // type: "line", "basic", "circle", "square", "box", "point" or "image";
    // image and alpha only for "image". The running time starts at 0.
    virtual void CreateEmitter(const std::string& type, const std::string& image, bool alphaImage) = 0;
    virtual bool HasEmitter() const = 0;
    virtual void SetDirectionToRotation(bool on) = 0;
    // length, angle, radius, innerRadius, sizeX, sizeY, duration,
    // directionToRotationOffset.
    virtual void SetEmitterValue(const std::string& name, float value) = 0;
    virtual void SetLoops(int loops) = 0;
    virtual void SetEmitterCenter(float x, float y) = 0;
    // The min-max curves, the curves over life, the colour curve.
    virtual void SetMinMaxCurve(const std::string& name, const std::vector<float>& values) = 0;
    virtual void SetCurve(const std::string& name, const std::vector<float>& values) = 0;
    virtual void SetColorCurve(const std::vector<float>& values) = 0;
};

using TParticleFactory = TParticleSystemLua* (*)();
// Installs the factory (null: systems have no container); returns the one
// installed before.
TParticleFactory SetParticleFactory(TParticleFactory factory);

// The system of the particle handle at the stack index, which no longer
// owns it; null for any other value (a foreign userdata included).
TParticleSystemLua* TakeParticleSystem(lua_State* state, int index);

// Pushes a handle that drives a system someone else owns (a scene object's);
// the handle owns only the binding object, and TakeParticleSystem refuses it.
void PushBorrowedParticleSystem(lua_State* state, TParticleSystemLua* system);
// Empties the handle at the stack index (deleting its binding object): its
// system is gone. Any other value is left alone.
void ClearParticleHandle(lua_State* state, int index);

// Warm-up steps beyond this are not run: a definition cannot stall start-up.
inline constexpr int kMaxWarmupSteps = 1000;

int luaopen_Particles(lua_State* state);
