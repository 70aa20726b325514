// The physics world of scene objects: fixed 0.02 s steps with smoothed poses
// written back into the objects, contacts turned into hub events, and the
// debug view that draws the world as lines.
#pragma once

#include <vector>

#include <box2d/b2_draw.h>
#include <box2d/b2_world_callbacks.h>

#include "base/wxgeometry.h"

class b2World;
class b2Body;
class b2Contact;
class b2Fixture;
class b2Joint;
struct b2JointEdge;
class EEntityHub;
struct EPhysicsBody;

constexpr float kPhysicsStep = 0.02f;
constexpr float kPhysicsScale = 0.02f;  // pixels to physics units: 50 pixels a unit
constexpr int kMaxStepsPerFrame = 5;

class EPhysicsSystem : public b2ContactListener {
public:
    static EPhysicsSystem instance;
    // True only while SmoothStates writes poses into the objects' fields, so
    // that their change handlers do not move the bodies back.
    static bool settingSmoothStates;
    // Called after every step, once the world takes changes again: the game
    // runtime applies there what was asked of the world during the step.
    static void (*stepEnded)();

    explicit EPhysicsSystem(EEntityHub& hub);
    ~EPhysicsSystem() override;
    EPhysicsSystem(const EPhysicsSystem&) = delete;
    EPhysicsSystem& operator=(const EPhysicsSystem&) = delete;

    // The per-frame entry: Update to every entity, then up to five fixed
    // steps each preceded by FixedUpdate, force clearing and smoothing.
    void Update(float seconds);
    // One step of the given length: FixedUpdate, then the step.
    void SingleStep(float seconds);
    void ResetSmoothStates();
    void SmoothStates();

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    b2World& World() { return *world; }
    float Accumulator() const { return accumulator; }
    float SmoothRatio() const { return smoothRatio; }
    // Empties the world and the time owed; for tests and game reloads.
    void Reset();

    // Whether the world holds these now: pointers that scripts hand in are
    // checked against the world's own lists before use. A body waiting for
    // its deferred destruction counts as gone.
    bool HasBody(const b2Body* body) const;
    bool HasFixture(const b2Fixture* fixture) const;
    bool HasJoint(const b2Joint* joint) const;
    bool HasJointEdge(const b2JointEdge* edge) const;
    bool HasContact(const b2Contact* contact) const;

    // A body's entity id is kept in its user data.
    static void SetBodyEntity(b2Body& body, uint32_t entity);
    static uint32_t BodyEntity(const b2Body& body);

private:
    EEntityHub* hub;
    b2World* world;
    float accumulator = 0;
    float smoothRatio = 0;
};

// The EPhysicsBody of the body's entity; null when that entity holds none
// (also when the body's entity was destroyed).
EPhysicsBody* b2BodyToPhysicsComponent(b2Body& body);

// ---- body destruction ----

// Bodies whose destruction was asked for inside a step; destroyed by the next
// UpdateSystems right after its physics.
extern std::vector<b2Body*> markForDelete;
// Destroys the body at once, or, while the world is locked, detaches it from
// its entity and defers it.
void DestroyPhysicsBody(b2Body* body);
// Between steps: deferred bodies stop taking part in the simulation.
void DisableDeferredBodies();
void DestroyDeferredBodies();
void ClearDeferredBodies();

// ---- debug view ----

// Draws the world's debug geometry as renderer lines.
class b2DrawBrn : public b2Draw {
public:
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
};

extern b2DrawBrn* drawBox2d;
extern bool box2dDebug;
extern bool box2dDrawAabb;
extern float b2xoffset;
extern float b2yoffset;

// Physics point to pixels: ((x + b2xoffset) * 50, (y + b2yoffset) * 50), truncated.
wxPoint transform(float x, float y);
// Flags of drawBox2d: shapes, joints, centres of mass, and boxes when asked.
void UpdateBox2DDraw();
// The offset in physics units added before scaling.
void SetBox2DOffset(float x, float y);
