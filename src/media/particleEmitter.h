// Particle emitters: the cycle of a particle system, where its new particles
// appear, their random starting values and how they move and age. The kinds
// differ only in placement: "basic", "point", "line", "box", "circle",
// "square" and "image" (the opaque pixels of a picture). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/curves.h"

// One slot of a system's pool; a new slot is all zero, age -1 marks it free.
// "Per frame" values are per sixtieth of a second.
struct Particle {
    float x = 0, y = 0;
    float scale = 0;
    float rotation = 0;  // radians
    float alpha = 0;
    uint8_t red = 0, green = 0, blue = 0;
    float age = 0;
    float life = 0;
    float frameTime = 0;  // age at the last change of frame
    float spin = 0;       // radians per frame
    float weight = 0;     // pixels per frame downwards
    float velocity = 0;   // pixels per frame along the direction
    float direction = 0;  // radians, 0 is +x, positive turns towards +y
    float angularVelocity = 0;
    float motionRandomness = 0;  // largest random turn per sixtieth
    float size = 0;              // drawn height before scale
    float visibility = 0;        // alpha at the start of life
    uint64_t frameIndex = 0;
    float randomnessTimer = 0;
};

class Emitter {
public:
    virtual ~Emitter() = default;

    // Moves and ages a living particle; frames = dt * 60.
    virtual void Update(Particle& p, float dt, float frames);
    // (Re)initialises p as a new particle: the basic values, the kind's
    // placement, then direction and velocity.
    virtual void Emit(Particle& p);
    // Where a new particle appears; the basic kind leaves it where it is.
    virtual void Place(Particle&) {}
    // Advances the cycle by dt seconds.
    virtual void UpdateEmitter(float dt);
    // Appends the emitter's definition table text.
    virtual void SerializeEmmiter(std::string& text) const;
    virtual const char* TypeName() const { return "basic"; }

    void EmitBasic(Particle& p);

    // Draws r = RandF(1), then minimum * (1 - r) + maximum * r at progress.
    float Draw(const MinMaxFloatCurveEvaluater& c) const;

    float centerX = 0, centerY = 0;
    int finishedCycles = 0;
    int loops = 0;  // 0 endless
    float length = 0;
    float angle = 0;
    float radius = 0;
    float innerRadius = 0;
    float sizeX = 0, sizeY = 0;
    bool directionToRotation = false;
    float directionToRotationOffset = 0;
    float elapsed = 0;
    float duration = 1.0f;
    float progress = 0;
    float emissionRemainder = 0;

    MinMaxFloatCurveEvaluater emissionDirection, life, velocity, size, weight, spin, angularVelocity, motionRandomness,
        visibility, rotationRange;
    FloatCurveEvaluater velocityOverLife, sizeOverLife, weightOverLife, spinOverLife, angularVelocityOverLife,
        motionRandomnessOverLife, visibilityOverLife, numberOfEmitted;
    ColorCurveEvaluater colorOverLife;

protected:
    // The common body of the text form (without braces and type).
    void serializeBody(std::string& text) const;
};

class PointEmitter : public Emitter {
public:
    void Place(Particle& p) override;
    const char* TypeName() const override { return "point"; }
};

class LineEmitter : public Emitter {
public:
    void Place(Particle& p) override;
    void UpdateEmitter(float dt) override;
    const char* TypeName() const override { return "line"; }
    float dirX = 1, dirY = 0;
};

class BoxEmitter : public Emitter {
public:
    void Place(Particle& p) override;
    const char* TypeName() const override { return "box"; }
};

class CircleEmitter : public Emitter {
public:
    void Place(Particle& p) override;
    const char* TypeName() const override { return "circle"; }
};

class SquareEmitter : public Emitter {
public:
    void Place(Particle& p) override;
    const char* TypeName() const override { return "square"; }
};

class ImageEmitter : public Emitter {
public:
    // Collects the pixels with alpha >= 128 of the picture (a game path
    // without "brnpath:"); mode 0 "alpha": positions only, 1 "color": their
    // colours too. A picture that cannot be read leaves no points.
    void CreateWithImage(const char* path, int mode);
    // The same from RGBA pixels already in memory (rows from the top).
    void SetPixels(const unsigned char* rgba, int width, int height, int stride);
    void Place(Particle& p) override;
    void SerializeEmmiter(std::string& text) const override;
    const char* TypeName() const override { return "image"; }

    std::vector<TCurvePoint> points;
    std::vector<uint32_t> colors;
    int width = 0, height = 0;
    int mode = 0;
    std::string path;
};

// Appends text in double quotes with quote, backslash and line breaks
// escaped, so a path cannot end the string in the table text.
void AppendQuoted(std::string& text, const std::string& value);

// The emitter of a type name, or null for an unknown one.
std::unique_ptr<Emitter> CreateEmitter(const std::string& type);
