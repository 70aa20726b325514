/*
 * Advances a Box2D world in fixed steps from variable frame times and writes blended positions and
 * angles into the data objects of the entities. A body names its entity through its user data,
 * which is how contacts and smoothing find their receivers. Each step saves the old state, sends
 * FixedUpdate, moves the world and then disables bodies whose destruction was put off. Those
 * bodies stay in the world until DestroyDeferredBodies runs, which must happen outside a step. The
 * last part turns Box2D's debug drawing into screen lines.
 */
#include "player/components/physicsSystem.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "data/brennacobject.h"
#include "data/schema/scene.h"
#include "player/components/componentServices.h"
#include "player/components/components.h"

// Construction only stores the hub's address, so it does not matter which of the two static
// objects is initialised first.
EPhysicsSystem EPhysicsSystem::instance(EEntityHub::instance);
bool EPhysicsSystem::settingSmoothStates = false;
// Optional hook, called after each step once the world is unlocked and before deferred bodies are
// disabled.
void (*EPhysicsSystem::stepEnded)() = nullptr;

namespace {
constexpr int32 kVelocityIterations = 8;
constexpr int32 kPositionIterations = 3;
}  // namespace

EPhysicsSystem::EPhysicsSystem(EEntityHub& h) : hub(&h), world(new b2World(b2Vec2(0.0f, 9.81f))) {
    // Forces last through all steps of a frame, so one applied before the first step acts in each
    // of them; Update clears them afterwards.
    world->SetAutoClearForces(false);
    world->SetContactListener(this);
    world->SetAllowSleeping(false);
}

EPhysicsSystem::~EPhysicsSystem() { delete world; }

void EPhysicsSystem::Reset() {
    // Must come first: the loop below would destroy the marked bodies too and leave dead pointers
    // in markForDelete.
    ClearDeferredBodies();
    for (b2Body* b = world->GetBodyList(); b;) {
        b2Body* next = b->GetNext();
        world->DestroyBody(b);
        b = next;
    }
    accumulator = 0;
    smoothRatio = 0;
}

// Compares addresses without reading through body, so a pointer to a destroyed body may be passed.
// A body awaiting destruction counts as gone.
bool EPhysicsSystem::HasBody(const b2Body* body) const {
    if (!body || std::find(markForDelete.begin(), markForDelete.end(), body) != markForDelete.end())
        return false;
    for (const b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        if (b == body)
            return true;
    return false;
}

bool EPhysicsSystem::HasFixture(const b2Fixture* fixture) const {
    if (!fixture)
        return false;
    for (const b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (f == fixture)
                return HasBody(b);
    return false;
}

// Unlike HasBody and HasFixture, this still finds joints attached to a body awaiting destruction.
bool EPhysicsSystem::HasJoint(const b2Joint* joint) const {
    if (!joint)
        return false;
    for (const b2Joint* j = world->GetJointList(); j; j = j->GetNext())
        if (j == joint)
            return true;
    return false;
}

bool EPhysicsSystem::HasJointEdge(const b2JointEdge* edge) const {
    if (!edge)
        return false;
    for (const b2Body* b = world->GetBodyList(); b; b = b->GetNext())
        for (const b2JointEdge* e = b->GetJointList(); e; e = e->next)
            if (e == edge)
                return true;
    return false;
}

bool EPhysicsSystem::HasContact(const b2Contact* contact) const {
    if (!contact)
        return false;
    for (const b2Contact* c = world->GetContactList(); c; c = c->GetNext())
        if (c == contact)
            return true;
    return false;
}

void EPhysicsSystem::SetBodyEntity(b2Body& body, uint32_t entity) { body.GetUserData().pointer = entity; }

// Zero is a valid id (index 0, generation 0), so a body without an entity has to carry kNoEntity.
// Values too wide for an id are read as kNoEntity too.
uint32_t EPhysicsSystem::BodyEntity(const b2Body& body) {
    const uintptr_t p = const_cast<b2Body&>(body).GetUserData().pointer;
    return p > 0xFFFFFFFFu ? kNoEntity : static_cast<uint32_t>(p);
}

EPhysicsBody* b2BodyToPhysicsComponent(b2Body& body) {
    const uint32_t entity = EPhysicsSystem::BodyEntity(body);
    return entity == kNoEntity ? nullptr : EE()->FGet<EPhysicsBody>(entity);
}

void EPhysicsSystem::Update(float dt) {
    // Only owners holding behaviours act on the updates: with none, a
    // crowded scene pays nothing for them.
    if (hub->AnyListening())
        hub->SendEventAll<::Update>(dt);
    const float t = accumulator + dt;
    const int n = static_cast<int>(std::floor(t / kPhysicsStep));
    // With 0.4 of a step left over and a frame of 1.8 steps, t is 2.2 steps: two are run and 0.2
    // remains, which is also smoothRatio. The remainder is taken from n, not from the steps run,
    // so time beyond kMaxStepsPerFrame is dropped and a slow frame is not made up later.
    accumulator = n > 0 ? t - static_cast<float>(n) * kPhysicsStep : t;
    smoothRatio = accumulator / kPhysicsStep;
    for (int i = 0; i < std::min(n, kMaxStepsPerFrame); ++i) {
        // Repeated before each step so that previousPosition ends up one step behind the body. It
        // precedes FixedUpdate, so a move made by a handler is smoothed as well.
        ResetSmoothStates();
        if (hub->AnyListening())
            hub->SendEventAll<::FixedUpdate>();
        world->Step(kPhysicsStep, kVelocityIterations, kPositionIterations);
        if (stepEnded)
            stepEnded();
        // Bodies whose destruction waits for the next update take no part in
        // the remaining steps.
        DisableDeferredBodies();
    }
    world->ClearForces();
    SmoothStates();
}

// Steps by dt directly: the accumulator and smoothed states are untouched, and applied forces are
// not cleared.
void EPhysicsSystem::SingleStep(float dt) {
    if (hub->AnyListening())
        hub->SendEventAll<::FixedUpdate>();
    world->Step(dt, kVelocityIterations, kPositionIterations);
    if (stepEnded)
        stepEnded();
    DisableDeferredBodies();
}

void EPhysicsSystem::ResetSmoothStates() {
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_staticBody)
            continue;
        EPhysicsBody* pb = b2BodyToPhysicsComponent(*b);
        if (!pb)
            continue;
        pb->previousPosition = pb->smoothedPosition = b->GetPosition();
        pb->previousAngle = pb->smoothedAngle = b->GetAngle();
    }
}

// Blends the states before and after the last step: with r = 0.25, previous 2 and current 4, the
// result is 0.25 * 4 + 0.75 * 2 = 2.5. What is shown therefore trails the simulation by up to one
// step.
void EPhysicsSystem::SmoothStates() {
    settingSmoothStates = true;
    const float r = smoothRatio;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_staticBody)
            continue;
        const uint32_t entity = BodyEntity(*b);
        EPhysicsBody* pb = b2BodyToPhysicsComponent(*b);
        if (!pb)
            continue;
        const b2Vec2 p = b->GetPosition();
        pb->smoothedPosition.x = r * p.x + (1.0f - r) * pb->previousPosition.x;
        pb->smoothedPosition.y = r * p.y + (1.0f - r) * pb->previousPosition.y;
        pb->smoothedAngle = r * b->GetAngle() + (1.0f - r) * pb->previousAngle;
        TBrennacObject** object = hub->FGet<TBrennacObject*>(entity);
        if (object && *object) {
            const wxPoint offset(static_cast<int>(pb->smoothedPosition.x / kPhysicsScale),
                                 static_cast<int>(pb->smoothedPosition.y / kPhysicsScale));
            // Copied because pb may no longer be valid after the first SetValue.
            const float angle = pb->smoothedAngle;
            // The handlers told of these writes may remove the component.
            (*object)->SetValue(TTObject::ObjectOffset, offset, eSendChanged);
            if (TBrennacObject** again = hub->FGet<TBrennacObject*>(entity); again && *again)
                (*again)->SetValue(TTObject::ObjectRotation, angle, eSendChanged);
        }
    }
    settingSmoothStates = false;
}

// Both ids are read before the first send, since a handler may destroy a body and so change its
// user data to kNoEntity. Handlers run inside the step, while the world is locked.
void EPhysicsSystem::BeginContact(b2Contact* contact) {
    const uint32_t a = BodyEntity(*contact->GetFixtureA()->GetBody());
    const uint32_t b = BodyEntity(*contact->GetFixtureB()->GetBody());
    hub->SendEvent<OnContact>(a, contact);
    hub->SendEvent<OnContact>(b, contact);
}

// Box2D also calls this outside a step, when destroying or disabling a body ends a touching
// contact.
void EPhysicsSystem::EndContact(b2Contact* contact) {
    const uint32_t a = BodyEntity(*contact->GetFixtureA()->GetBody());
    const uint32_t b = BodyEntity(*contact->GetFixtureB()->GetBody());
    hub->SendEvent<OnContactEnd>(a, contact);
    hub->SendEvent<OnContactEnd>(b, contact);
}

// ---- deferred destruction ----

std::vector<b2Body*> markForDelete;

// Call it once per body and drop the pointer: the deferred list does not check for duplicates, and
// an entry held twice would be destroyed twice.
void DestroyPhysicsBody(b2Body* body) {
    if (!body)
        return;
    b2World& world = EPhysicsSystem::instance.World();
    if (!world.IsLocked()) {
        world.DestroyBody(body);
        return;
    }
    // Inside a step: the body stays until the next update, but from now on it
    // names no entity, so contacts and smoothing reach nobody, and it pushes
    // nothing (the world cannot disable it before the step ends).
    body->GetUserData().pointer = kNoEntity;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        f->SetSensor(true);
    markForDelete.push_back(body);
}

// Needs an unlocked world, so it runs after Step returns. The IsEnabled test makes repeated calls
// across steps harmless.
void DisableDeferredBodies() {
    for (b2Body* body : markForDelete)
        if (body->IsEnabled())
            body->SetEnabled(false);
}

void DestroyDeferredBodies() {
    b2World& world = EPhysicsSystem::instance.World();
    for (b2Body* body : markForDelete)
        world.DestroyBody(body);
    markForDelete.clear();
}

void ClearDeferredBodies() { DestroyDeferredBodies(); }

// ---- debug view ----

b2DrawBrn* drawBox2d = nullptr;
bool box2dDebug = false;
bool box2dDrawAabb = false;
float b2xoffset = 0;
float b2yoffset = 0;

// Offsets are in physics units and are added before scaling: x = 1.5 with offset 0.5 gives pixel
// 100. Fractions are cut towards zero.
wxPoint transform(float x, float y) {
    return wxPoint(static_cast<int>((x + b2xoffset) * 50.0f), static_cast<int>((y + b2yoffset) * 50.0f));
}

void UpdateBox2DDraw() {
    if (!drawBox2d)
        return;
    // These are b2Draw flag bits: 0x13 selects shapes, joints and centres of mass, and 0x04 adds
    // the bounding boxes.
    drawBox2d->SetFlags(box2dDrawAabb ? 0x17u : 0x13u);
}

void SetBox2DOffset(float x, float y) {
    b2xoffset = x;
    b2yoffset = y;
}

namespace {

// Packs red into the lowest byte and ignores alpha: (1, 0.5, 0) becomes 0x007FFF. Components
// should lie in 0 to 1, as larger ones wrap instead of clamping.
unsigned LineColour(const b2Color& c) {
    const unsigned r = static_cast<unsigned>(static_cast<int>(c.r * 255.0f)) & 0xFF;
    const unsigned g = static_cast<unsigned>(static_cast<int>(c.g * 255.0f)) & 0xFF;
    const unsigned b = static_cast<unsigned>(static_cast<int>(c.b * 255.0f)) & 0xFF;
    return r | g << 8 | b << 16;
}

void Line(const b2Vec2& from, const b2Vec2& to, unsigned colour) {
    ComponentServices().DrawLine(transform(from.x, from.y), transform(to.x, to.y), colour, 1.0f);
}

// Draws 16 chords by turning a unit vector 22.5 degrees at a time, which closes the full 360
// without calling sine or cosine.
void Circle(const b2Vec2& center, float radius, unsigned colour) {
    constexpr float kCos = 0.9238795f, kSin = 0.38268346f;  // 22.5 degrees
    b2Vec2 d(1.0f, 0.0f);
    b2Vec2 previous(center.x + radius, center.y);
    for (int i = 0; i < 16; ++i) {
        d = b2Vec2(d.x * kCos - d.y * kSin, d.x * kSin + d.y * kCos);
        const b2Vec2 next(center.x + radius * d.x, center.y + radius * d.y);
        Line(previous, next, colour);
        previous = next;
    }
}

}  // namespace

void b2DrawBrn::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) {
    if (count < 1 || !vertices)
        return;
    const unsigned colour = LineColour(color);
    // The first pass joins the last vertex to the first, which closes the outline.
    for (int32 i = 0; i < count; ++i)
        Line(vertices[i == 0 ? count - 1 : i - 1], vertices[i], colour);
}

void b2DrawBrn::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) {
    DrawPolygon(vertices, count, color);
}

void b2DrawBrn::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    Circle(center, radius, LineColour(color));
}

void b2DrawBrn::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) {
    const unsigned colour = LineColour(color);
    Circle(center, radius, colour);
    // The radius along axis makes the body's rotation visible, which the outline alone cannot
    // show.
    Line(center, b2Vec2(center.x + radius * axis.x, center.y + radius * axis.y), colour);
}

void b2DrawBrn::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    Line(p1, p2, LineColour(color));
}

// Draws the local x axis (c, s) and y axis (-s, c), each 0.4 units or 20 pixels long; unrotated,
// they point along screen x and y.
void b2DrawBrn::DrawTransform(const b2Transform& xf) {
    constexpr unsigned kRed = 0xFF;
    const float c = xf.q.c, s = xf.q.s;
    Line(xf.p, b2Vec2(xf.p.x + 0.4f * c, xf.p.y + 0.4f * s), kRed);
    Line(xf.p, b2Vec2(xf.p.x - 0.4f * s, xf.p.y + 0.4f * c), kRed);
}

void b2DrawBrn::DrawPoint(const b2Vec2&, float, const b2Color&) {}
