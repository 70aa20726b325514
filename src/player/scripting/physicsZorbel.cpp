#include "player/scripting/physicsZorbel.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_mouse_joint.h>
#include <box2d/b2_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include "base/wxlog.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/object/objectPhysics.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelWrappers.h"
#include "zorbel/zbStruct.h"

namespace {

// ---- checks ----

EPhysicsSystem& System() { return EPhysicsSystem::instance; }

b2World* W(b2World* world) {
    if (!world || world != &System().World())
        jit_nullcheck_fail();
    return world;
}
b2Body* B(b2Body* body) {
    if (!System().HasBody(body))
        jit_nullcheck_fail();
    return body;
}
b2Fixture* F(b2Fixture* fixture) {
    if (!System().HasFixture(fixture))
        jit_nullcheck_fail();
    return fixture;
}
b2Joint* J(b2Joint* joint) {
    if (!System().HasJoint(joint))
        jit_nullcheck_fail();
    return joint;
}
b2MouseJoint* MJ(b2MouseJoint* joint) {
    // Only a mouse joint has the target these natives read.
    if (!System().HasJoint(joint) || joint->GetType() != e_mouseJoint)
        jit_nullcheck_fail();
    return joint;
}
b2JointEdge* JE(b2JointEdge* edge) {
    if (!System().HasJointEdge(edge))
        jit_nullcheck_fail();
    return edge;
}
b2Contact* C(b2Contact* contact) {
    if (!System().HasContact(contact))
        jit_nullcheck_fail();
    return contact;
}
// Box2D does not lock the world during a query or ray cast, but its tree
// must not change under the walk: inside their callbacks the world counts
// as locked for the natives that add or remove bodies, fixtures and joints.
int queryDepth = 0;
bool Locked() { return queryDepth > 0 || System().World().IsLocked(); }
struct QueryScope {
    QueryScope() { ++queryDepth; }
    ~QueryScope() { --queryDepth; }
};

// ---- the definition records ----

// The script's mouse-joint definition: the common part as Box2D lays it out,
// then the target, force limit and the spring as frequency and damping
// ratio, which the native turns into Box2D's stiffness and damping.
struct ZbMouseJointDef {
    int32_t type;
    uintptr_t userData;
    b2Body* bodyA;
    b2Body* bodyB;
    bool collideConnected;
    int32_t alignment;
    b2Vec2 target;
    float maxForce;
    float frequencyHz;
    float dampingRatio;
};
static_assert(offsetof(ZbMouseJointDef, userData) == 8 && offsetof(ZbMouseJointDef, bodyA) == 16 &&
                  offsetof(ZbMouseJointDef, bodyB) == 24 && offsetof(ZbMouseJointDef, collideConnected) == 32 &&
                  offsetof(ZbMouseJointDef, target) == 40 && offsetof(ZbMouseJointDef, maxForce) == 48 &&
                  offsetof(ZbMouseJointDef, frequencyHz) == 52 && offsetof(ZbMouseJointDef, dampingRatio) == 56 &&
                  sizeof(ZbMouseJointDef) == 64,
              "the script's mouse-joint definition");
static_assert(sizeof(b2JointDef) == 40 && offsetof(b2JointDef, bodyA) == 16 &&
                  offsetof(b2JointDef, collideConnected) == 32,
              "the script's joint definition is Box2D's");
static_assert(sizeof(b2BodyDef) == 64 && sizeof(b2FixtureDef) == 40 && sizeof(b2Filter) == 6 &&
                  sizeof(b2Transform) == 16 && sizeof(b2AABB) == 16,
              "the script's records are Box2D's");

void TransformInit(b2Transform* t) { t->SetIdentity(); }
void FixtureDefInit(b2FixtureDef* d) { new (d) b2FixtureDef(); }
void BodyDefInit(b2BodyDef* d) { new (d) b2BodyDef(); }
void FilterInit(b2Filter* f) { new (f) b2Filter(); }
void UserDataInit(uintptr_t* u) { *u = 0; }
void JointDefInit(b2JointDef* d) { new (d) b2JointDef(); }
void MouseJointDefInit(ZbMouseJointDef* d) {
    *d = ZbMouseJointDef{};
    d->type = e_mouseJoint;
    d->frequencyHz = 5.0f;
    d->dampingRatio = 0.7f;
}

void AabbInit(b2AABB* t) { t->lowerBound.SetZero(), t->upperBound.SetZero(); }
void AabbInit2(b2AABB* t, const b2Vec2* lower, const b2Vec2* upper) { t->lowerBound = *lower, t->upperBound = *upper; }
bool AabbIsValid(b2AABB* t) { return t->IsValid(); }
void AabbGetCenter(b2Vec2* out, b2AABB* t) { *out = t->GetCenter(); }
void AabbGetExtents(b2Vec2* out, b2AABB* t) { *out = t->GetExtents(); }
float AabbGetPerimeter(b2AABB* t) { return t->GetPerimeter(); }
void AabbCombine(b2AABB* t, const b2AABB* a) { t->Combine(*a); }
void AabbCombine2(b2AABB* t, const b2AABB* a, const b2AABB* b) { t->Combine(*a, *b); }
bool AabbContains(b2AABB* t, const b2AABB* a) { return t->Contains(*a); }

// ---- callbacks ----

// A script object implementing one of the callback interfaces: its table
// has Box2D's layout, two destructor slots before the method.
constexpr int kInterfaceMethodSlot = 2;
template <class Fn>
Fn Slot(void* script) {
    return reinterpret_cast<Fn>((*static_cast<void***>(script))[kInterfaceMethodSlot]);
}

struct FilterCall {
    void* script;
    b2Fixture* a;
    b2Fixture* b;
    bool result;
};
void RunFilter(void* context) {
    auto* c = static_cast<FilterCall*>(context);
    c->result = Slot<bool (*)(void*, b2Fixture*, b2Fixture*)>(c->script)(c->script, c->a, c->b);
}

// Installed in the world while a script filter is set. Each verdict is a
// trapped call: a failing script is reported and the pair gets Box2D's own
// verdict, so no failure unwinds through the step.
class ScriptContactFilter : public b2ContactFilter {
public:
    void* script = nullptr;  // one reference held while installed

    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        void* s = script;
        if (!s)
            return b2ContactFilter::ShouldCollide(a, b);
        // The script may replace the filter while it runs.
        StructRef(s);
        FilterCall call{s, a, b, false};
        const bool done = ZbTrappedCall(&RunFilter, &call) == ZbTrapResult::Done;
        StructDeref(s);
        return done ? call.result : b2ContactFilter::ShouldCollide(a, b);
    }
};
ScriptContactFilter scriptFilter;
b2ContactFilter defaultFilter;

void SetFilterScript(void* script) {
    if (script)
        StructRef(script);
    void* old = scriptFilter.script;
    scriptFilter.script = script;
    System().World().SetContactFilter(script ? static_cast<b2ContactFilter*>(&scriptFilter) : &defaultFilter);
    if (old)
        StructDeref(old);
}

struct QueryCall {
    void* script;
    b2Fixture* fixture;
    bool result;
};
void RunQuery(void* context) {
    auto* c = static_cast<QueryCall*>(context);
    c->result = Slot<bool (*)(void*, b2Fixture*)>(c->script)(c->script, c->fixture);
}

struct RayCall {
    void* script;
    b2Fixture* fixture;
    b2Vec2 point;
    b2Vec2 normal;
    float fraction;
    float result;
};
void RunRay(void* context) {
    auto* c = static_cast<RayCall*>(context);
    c->result = Slot<float (*)(void*, b2Fixture*, const b2Vec2*, const b2Vec2*, float)>(c->script)(
        c->script, c->fixture, &c->point, &c->normal, c->fraction);
}

// A failing callback ends the query (or ray cast) at once; the native then
// passes the failure on to the script that asked, outside Box2D.
class QueryAdapter : public b2QueryCallback {
public:
    void* script;
    bool failed = false;
    explicit QueryAdapter(void* s) : script(s) {}
    bool ReportFixture(b2Fixture* fixture) override {
        QueryCall call{script, fixture, false};
        if (ZbTrappedCall(&RunQuery, &call) != ZbTrapResult::Done) {
            failed = true;
            return false;
        }
        return call.result;
    }
};

class RayAdapter : public b2RayCastCallback {
public:
    void* script;
    bool failed = false;
    explicit RayAdapter(void* s) : script(s) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        RayCall call{script, fixture, point, normal, fraction, 0.0f};
        if (ZbTrappedCall(&RunRay, &call) != ZbTrapResult::Done) {
            failed = true;
            return 0.0f;
        }
        return call.result;
    }
};

// ---- b2World ----

b2World* WorldInstance() { return &System().World(); }

void WorldSetContactFilter(b2World* w, void* filter) {
    W(w);
    SetFilterScript(filter);
}

b2Body* WorldCreateBody(b2World* w, const b2BodyDef* def) {
    W(w);
    return Locked() ? nullptr : w->CreateBody(def);
}

void WorldDestroyBody(b2World* w, b2Body* body) {
    W(w);
    B(body);
    if (queryDepth > 0)
        return;
    // A body of a game object leaves its entity too, so the entity holds no
    // pointer to it; inside a step the hub defers the destruction.
    const uint32_t entity = EPhysicsSystem::BodyEntity(*body);
    if (EPhysicsBody* pb = entity == kNoEntity ? nullptr : EE()->FGet<EPhysicsBody>(entity); pb && pb->body == body)
        pb->body = nullptr;
    DestroyPhysicsBody(body);
}

b2Joint* WorldCreateJoint(b2World* w, const b2JointDef* def) {
    W(w);
    BRN_LOG(wxLOG_Warning, L"CreateJoint: only mouse joints can be created from scripts (joint type %d)",
            static_cast<int>(def->type));
    return nullptr;
}

b2Joint* WorldCreateMouseJoint(b2World* w, const ZbMouseJointDef* def) {
    W(w);
    if (def->type != e_mouseJoint) {
        BRN_LOG(wxLOG_Warning, L"CreateJoint: only mouse joints can be created from scripts (joint type %d)",
                static_cast<int>(def->type));
        return nullptr;
    }
    B(def->bodyA);
    B(def->bodyB);
    if (Locked())
        return nullptr;
    b2MouseJointDef md;
    md.userData.pointer = def->userData;
    md.bodyA = def->bodyA;
    md.bodyB = def->bodyB;
    md.collideConnected = def->collideConnected;
    md.target = def->target;
    md.maxForce = def->maxForce;
    b2LinearStiffness(md.stiffness, md.damping, def->frequencyHz, def->dampingRatio, md.bodyA, md.bodyB);
    return w->CreateJoint(&md);
}

void WorldDestroyJoint(b2World* w, b2Joint* joint) {
    W(w);
    J(joint);
    if (!Locked())
        w->DestroyJoint(joint);
}

void WorldClearForces(b2World* w) { W(w)->ClearForces(); }
void WorldDrawDebugData(b2World* w) { W(w)->DebugDraw(); }

void WorldQueryAABB(b2World* w, void* callback, const b2AABB* aabb) {
    W(w);
    if (!callback)
        jit_nullcheck_fail();
    QueryAdapter adapter(callback);
    {
        QueryScope scope;
        w->QueryAABB(&adapter, *aabb);
    }
    if (adapter.failed)
        ZbReraise();
}

void WorldRayCast(b2World* w, void* callback, const b2Vec2* p1, const b2Vec2* p2) {
    W(w);
    if (!callback)
        jit_nullcheck_fail();
    RayAdapter adapter(callback);
    {
        QueryScope scope;
        w->RayCast(&adapter, *p1, *p2);
    }
    if (adapter.failed)
        ZbReraise();
}

void WorldShiftOrigin(b2World* w, const b2Vec2* origin) {
    W(w);
    if (!Locked())
        w->ShiftOrigin(*origin);
}

b2Body* WorldBodyList(b2World* w) { return W(w)->GetBodyList(); }
b2Joint* WorldJointList(b2World* w) { return W(w)->GetJointList(); }
b2Contact* WorldContactList(b2World* w) { return W(w)->GetContactList(); }
bool WorldAllowSleeping(b2World* w) { return W(w)->GetAllowSleeping(); }
void WorldSetAllowSleeping(b2World* w, bool v) { W(w)->SetAllowSleeping(v); }
bool WorldWarmStarting(b2World* w) { return W(w)->GetWarmStarting(); }
void WorldSetWarmStarting(b2World* w, bool v) { W(w)->SetWarmStarting(v); }
bool WorldContinuousPhysics(b2World* w) { return W(w)->GetContinuousPhysics(); }
void WorldSetContinuousPhysics(b2World* w, bool v) { W(w)->SetContinuousPhysics(v); }
bool WorldSubStepping(b2World* w) { return W(w)->GetSubStepping(); }
void WorldSetSubStepping(b2World* w, bool v) { W(w)->SetSubStepping(v); }
int32_t WorldProxyCount(b2World* w) { return W(w)->GetProxyCount(); }
int32_t WorldBodyCount(b2World* w) { return W(w)->GetBodyCount(); }
int32_t WorldJointCount(b2World* w) { return W(w)->GetJointCount(); }
int32_t WorldContactCount(b2World* w) { return W(w)->GetContactCount(); }
int32_t WorldTreeHeight(b2World* w) { return W(w)->GetTreeHeight(); }
int32_t WorldTreeBalance(b2World* w) { return W(w)->GetTreeBalance(); }
float WorldTreeQuality(b2World* w) { return W(w)->GetTreeQuality(); }
void WorldGravity(b2Vec2* out, b2World* w) { *out = W(w)->GetGravity(); }
void WorldSetGravity(b2World* w, const b2Vec2* g) { W(w)->SetGravity(*g); }
bool WorldLocked(b2World* w) { return W(w)->IsLocked(); }
bool WorldAutoClearForces(b2World* w) { return W(w)->GetAutoClearForces(); }
void WorldSetAutoClearForces(b2World* w, bool v) { W(w)->SetAutoClearForces(v); }

// ---- b2Body ----

void BodyCreateFixture(b2Body* b, const b2FixtureDef* def) {
    B(b);
    if (!def->shape)
        jit_fail("fixture definition has no shape");
    if (!FixtureKeepsBodySound(*b, *def->shape, def->density))
        jit_fail("fixture too large or too far from its body for the body to have a mass");
    if (!Locked())
        b->CreateFixture(def);
}

void BodyDestroyFixture(b2Body* b, b2Fixture* f) {
    B(b);
    if (F(f)->GetBody() != b)
        jit_nullcheck_fail();
    if (!Locked())
        b->DestroyFixture(f);
}

void BodySetTransform(b2Body* b, const b2Vec2* p, float angle) {
    B(b);
    if (!Locked())
        b->SetTransform(*p, angle);
}
void BodyApplyForce(b2Body* b, const b2Vec2* f, const b2Vec2* p, bool wake) { B(b)->ApplyForce(*f, *p, wake); }
void BodyApplyForceToCenter(b2Body* b, const b2Vec2* f, bool wake) { B(b)->ApplyForceToCenter(*f, wake); }
void BodyApplyTorque(b2Body* b, float t, bool wake) { B(b)->ApplyTorque(t, wake); }
void BodyApplyLinearImpulse(b2Body* b, const b2Vec2* i, const b2Vec2* p, bool wake) {
    B(b)->ApplyLinearImpulse(*i, *p, wake);
}
void BodyApplyLinearImpulseToCenter(b2Body* b, const b2Vec2* i, bool wake) {
    B(b)->ApplyLinearImpulseToCenter(*i, wake);
}
void BodyApplyAngularImpulse(b2Body* b, float i, bool wake) { B(b)->ApplyAngularImpulse(i, wake); }
void BodyResetMassData(b2Body* b) { B(b)->ResetMassData(); }
void BodyGetWorldPoint(b2Vec2* out, b2Body* b, const b2Vec2* v) { *out = B(b)->GetWorldPoint(*v); }
void BodyGetWorldVector(b2Vec2* out, b2Body* b, const b2Vec2* v) { *out = B(b)->GetWorldVector(*v); }
void BodyGetLocalPoint(b2Vec2* out, b2Body* b, const b2Vec2* v) { *out = B(b)->GetLocalPoint(*v); }
void BodyGetLocalVector(b2Vec2* out, b2Body* b, const b2Vec2* v) { *out = B(b)->GetLocalVector(*v); }
void BodyVelocityFromWorldPoint(b2Vec2* out, b2Body* b, const b2Vec2* v) {
    *out = B(b)->GetLinearVelocityFromWorldPoint(*v);
}
void BodyVelocityFromLocalPoint(b2Vec2* out, b2Body* b, const b2Vec2* v) {
    *out = B(b)->GetLinearVelocityFromLocalPoint(*v);
}

void BodyTransform(b2Transform* out, b2Body* b) { *out = B(b)->GetTransform(); }
void BodyPosition(b2Vec2* out, b2Body* b) { *out = B(b)->GetPosition(); }
float BodyAngle(b2Body* b) { return B(b)->GetAngle(); }
void BodyWorldCenter(b2Vec2* out, b2Body* b) { *out = B(b)->GetWorldCenter(); }
void BodyLocalCenter(b2Vec2* out, b2Body* b) { *out = B(b)->GetLocalCenter(); }
void BodyLinearVelocity(b2Vec2* out, b2Body* b) { *out = B(b)->GetLinearVelocity(); }
void BodySetLinearVelocity(b2Body* b, const b2Vec2* v) { B(b)->SetLinearVelocity(*v); }
float BodyAngularVelocity(b2Body* b) { return B(b)->GetAngularVelocity(); }
void BodySetAngularVelocity(b2Body* b, float v) { B(b)->SetAngularVelocity(v); }
float BodyMass(b2Body* b) { return B(b)->GetMass(); }
float BodyInertia(b2Body* b) { return B(b)->GetInertia(); }
float BodyLinearDamping(b2Body* b) { return B(b)->GetLinearDamping(); }
void BodySetLinearDamping(b2Body* b, float v) { B(b)->SetLinearDamping(v); }
float BodyAngularDamping(b2Body* b) { return B(b)->GetAngularDamping(); }
void BodySetAngularDamping(b2Body* b, float v) { B(b)->SetAngularDamping(v); }
float BodyGravityScale(b2Body* b) { return B(b)->GetGravityScale(); }
void BodySetGravityScale(b2Body* b, float v) { B(b)->SetGravityScale(v); }
int32_t BodyType(b2Body* b) { return B(b)->GetType(); }
void BodySetType(b2Body* b, int32_t t) {
    B(b);
    if (t < b2_staticBody || t > b2_dynamicBody)
        jit_rangecheck_fail();
    if (!Locked())
        b->SetType(static_cast<b2BodyType>(t));
}
bool BodyBullet(b2Body* b) { return B(b)->IsBullet(); }
void BodySetBullet(b2Body* b, bool v) { B(b)->SetBullet(v); }
bool BodySleepingAllowed(b2Body* b) { return B(b)->IsSleepingAllowed(); }
void BodySetSleepingAllowed(b2Body* b, bool v) { B(b)->SetSleepingAllowed(v); }
bool BodyAwake(b2Body* b) { return B(b)->IsAwake(); }
void BodySetAwake(b2Body* b, bool v) { B(b)->SetAwake(v); }
bool BodyActive(b2Body* b) { return B(b)->IsEnabled(); }
void BodySetActive(b2Body* b, bool v) {
    B(b);
    if (!Locked())
        b->SetEnabled(v);
}
bool BodyFixedRotation(b2Body* b) { return B(b)->IsFixedRotation(); }
void BodySetFixedRotation(b2Body* b, bool v) { B(b)->SetFixedRotation(v); }
b2Fixture* BodyFixtureList(b2Body* b) { return B(b)->GetFixtureList(); }
b2JointEdge* BodyJointList(b2Body* b) { return B(b)->GetJointList(); }
b2ContactEdge* BodyContactList(b2Body* b) { return B(b)->GetContactList(); }
b2Body* BodyNext(b2Body* b) {
    // A body waiting for its deferred destruction is skipped, as it is gone
    // for every other native.
    b2Body* next = B(b)->GetNext();
    while (next && !System().HasBody(next))
        next = next->GetNext();
    return next;
}
b2World* BodyWorld(b2Body* b) { return B(b)->GetWorld(); }
int32_t BodyEntityID(b2Body* b) { return static_cast<int32_t>(static_cast<uint32_t>(B(b)->GetUserData().pointer)); }
BrnObj* BodyObject(b2Body* b) {
    const uint32_t entity = EPhysicsSystem::BodyEntity(*B(b));
    TBrennacObject* object = entity == kNoEntity ? nullptr : EObj(static_cast<int>(entity));
    return object ? BrnObj::Construct(TBrnObjRef(object)) : nullptr;
}

// ---- b2JointEdge, b2Joint, b2MouseJoint ----

b2Body* EdgeOtherBody(b2JointEdge* e) { return JE(e)->other; }
b2Joint* EdgeJoint(b2JointEdge* e) { return JE(e)->joint; }
b2JointEdge* EdgePrev(b2JointEdge* e) { return JE(e)->prev; }
b2JointEdge* EdgeNext(b2JointEdge* e) { return JE(e)->next; }

void JointReactionForce(b2Vec2* out, b2Joint* j, float invDt) { *out = J(j)->GetReactionForce(invDt); }
float JointReactionTorque(b2Joint* j, float invDt) { return J(j)->GetReactionTorque(invDt); }
bool JointIsActive(b2Joint* j) { return J(j)->IsEnabled(); }
bool JointCollideConnected(b2Joint* j) { return J(j)->GetCollideConnected(); }
int32_t JointType(b2Joint* j) { return J(j)->GetType(); }
b2Body* JointBodyA(b2Joint* j) { return J(j)->GetBodyA(); }
b2Body* JointBodyB(b2Joint* j) { return J(j)->GetBodyB(); }
void JointAnchorA(b2Vec2* out, b2Joint* j) { *out = J(j)->GetAnchorA(); }
void JointAnchorB(b2Vec2* out, b2Joint* j) { *out = J(j)->GetAnchorB(); }
b2Joint* JointNext(b2Joint* j) { return J(j)->GetNext(); }
void MouseTarget(b2Vec2* out, b2MouseJoint* j) { *out = MJ(j)->GetTarget(); }
void MouseSetTarget(b2MouseJoint* j, const b2Vec2* t) { MJ(j)->SetTarget(*t); }

// ---- b2Fixture ----

int32_t FixtureGetType(b2Fixture* f) { return F(f)->GetType(); }
void FixtureRefilter(b2Fixture* f) { F(f)->Refilter(); }
bool FixtureTestPoint(b2Fixture* f, const b2Vec2* p) { return F(f)->TestPoint(*p); }
void FixtureGetAABB(b2AABB* out, b2Fixture* f, int32_t child) {
    if (child < 0 || child >= F(f)->GetShape()->GetChildCount())
        jit_rangecheck_fail();
    *out = f->GetAABB(child);
}
bool FixtureIsSensor(b2Fixture* f) { return F(f)->IsSensor(); }
void FixtureSetSensor(b2Fixture* f, bool v) { F(f)->SetSensor(v); }
void FixtureFilterData(b2Filter* out, b2Fixture* f) { *out = F(f)->GetFilterData(); }
void FixtureSetFilterData(b2Fixture* f, const b2Filter* v) { F(f)->SetFilterData(*v); }
b2Body* FixtureBody(b2Fixture* f) { return F(f)->GetBody(); }
b2Fixture* FixtureNext(b2Fixture* f) { return F(f)->GetNext(); }
float FixtureDensity(b2Fixture* f) { return F(f)->GetDensity(); }
void FixtureSetDensity(b2Fixture* f, float v) { F(f)->SetDensity(v); }
float FixtureFriction(b2Fixture* f) { return F(f)->GetFriction(); }
void FixtureSetFriction(b2Fixture* f, float v) { F(f)->SetFriction(v); }
float FixtureRestitution(b2Fixture* f) { return F(f)->GetRestitution(); }
void FixtureSetRestitution(b2Fixture* f, float v) { F(f)->SetRestitution(v); }

// ---- b2Contact ----

void ContactResetFriction(b2Contact* c) { C(c)->ResetFriction(); }
void ContactResetRestitution(b2Contact* c) { C(c)->ResetRestitution(); }
bool ContactIsTouching(b2Contact* c) { return C(c)->IsTouching(); }
bool ContactEnabled(b2Contact* c) { return C(c)->IsEnabled(); }
void ContactSetEnabled(b2Contact* c, bool v) { C(c)->SetEnabled(v); }
b2Contact* ContactNext(b2Contact* c) { return C(c)->GetNext(); }
b2Fixture* ContactFixtureA(b2Contact* c) { return C(c)->GetFixtureA(); }
int32_t ContactChildIndexA(b2Contact* c) { return C(c)->GetChildIndexA(); }
b2Fixture* ContactFixtureB(b2Contact* c) { return C(c)->GetFixtureB(); }
int32_t ContactChildIndexB(b2Contact* c) { return C(c)->GetChildIndexB(); }
float ContactFriction(b2Contact* c) { return C(c)->GetFriction(); }
void ContactSetFriction(b2Contact* c, float v) { C(c)->SetFriction(v); }
float ContactRestitution(b2Contact* c) { return C(c)->GetRestitution(); }
void ContactSetRestitution(b2Contact* c, float v) { C(c)->SetRestitution(v); }
float ContactTangentSpeed(b2Contact* c) { return C(c)->GetTangentSpeed(); }
void ContactSetTangentSpeed(b2Contact* c, float v) { C(c)->SetTangentSpeed(v); }

template <class T>
void* N(T f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

void InstallPhysicsNatives() {
    static const ZbPlayerNative kNatives[] = {
        {"b2Transform", "Init", N(&TransformInit)},
        {"b2FixtureDef", "Init", N(&FixtureDefInit)},
        {"b2BodyDef", "Init", N(&BodyDefInit)},
        {"b2Filter", "Init", N(&FilterInit)},
        {"userdata", "Init", N(&UserDataInit)},
        {"b2JointDef", "Init", N(&JointDefInit)},
        {"b2MouseJointDef", "Init", N(&MouseJointDefInit)},
        {"b2AABB", "Init", N(&AabbInit), nullptr, 0},
        {"b2AABB", "Init", N(&AabbInit2), nullptr, 2},
        {"b2AABB", "IsValid", N(&AabbIsValid)},
        {"b2AABB", "GetCenter", N(&AabbGetCenter)},
        {"b2AABB", "GetExtents", N(&AabbGetExtents)},
        {"b2AABB", "GetPerimeter", N(&AabbGetPerimeter)},
        {"b2AABB", "Combine", N(&AabbCombine), nullptr, 1},
        {"b2AABB", "Combine", N(&AabbCombine2), nullptr, 2},
        {"b2AABB", "Contains", N(&AabbContains)},

        {"b2World", "Instance", N(&WorldInstance)},
        {"b2World", "SetContactFilter", N(&WorldSetContactFilter)},
        {"b2World", "CreateBody", N(&WorldCreateBody)},
        {"b2World", "DestroyBody", N(&WorldDestroyBody)},
        {"b2World", "CreateJoint", N(&WorldCreateJoint), nullptr, 1, "b2JointDef"},
        {"b2World", "CreateJoint", N(&WorldCreateMouseJoint), nullptr, 1, "b2MouseJointDef"},
        {"b2World", "DestroyJoint", N(&WorldDestroyJoint)},
        {"b2World", "ClearForces", N(&WorldClearForces)},
        {"b2World", "DrawDebugData", N(&WorldDrawDebugData)},
        {"b2World", "QueryAABB", N(&WorldQueryAABB)},
        {"b2World", "RayCast", N(&WorldRayCast)},
        {"b2World", "ShiftOrigin", N(&WorldShiftOrigin)},
        {"b2World", "BodyList", N(&WorldBodyList)},
        {"b2World", "JointList", N(&WorldJointList)},
        {"b2World", "ContactList", N(&WorldContactList)},
        {"b2World", "AllowSleeping", N(&WorldAllowSleeping), N(&WorldSetAllowSleeping)},
        {"b2World", "WarmStarting", N(&WorldWarmStarting), N(&WorldSetWarmStarting)},
        {"b2World", "ContinuousPhysics", N(&WorldContinuousPhysics), N(&WorldSetContinuousPhysics)},
        {"b2World", "SubStepping", N(&WorldSubStepping), N(&WorldSetSubStepping)},
        {"b2World", "ProxyCount", N(&WorldProxyCount)},
        {"b2World", "BodyCount", N(&WorldBodyCount)},
        {"b2World", "JointCount", N(&WorldJointCount)},
        {"b2World", "ContactCount", N(&WorldContactCount)},
        {"b2World", "TreeHeight", N(&WorldTreeHeight)},
        {"b2World", "TreeBalance", N(&WorldTreeBalance)},
        {"b2World", "TreeQuality", N(&WorldTreeQuality)},
        {"b2World", "Gravity", N(&WorldGravity), N(&WorldSetGravity)},
        {"b2World", "Locked", N(&WorldLocked)},
        {"b2World", "AutoClearForces", N(&WorldAutoClearForces), N(&WorldSetAutoClearForces)},

        {"b2Body", "CreateFixture", N(&BodyCreateFixture)},
        {"b2Body", "DestroyFixture", N(&BodyDestroyFixture)},
        {"b2Body", "SetTransform", N(&BodySetTransform)},
        {"b2Body", "ApplyForce", N(&BodyApplyForce)},
        {"b2Body", "ApplyForceToCenter", N(&BodyApplyForceToCenter)},
        {"b2Body", "ApplyTorque", N(&BodyApplyTorque)},
        {"b2Body", "ApplyLinearImpulse", N(&BodyApplyLinearImpulse)},
        {"b2Body", "ApplyLinearImpulseToCenter", N(&BodyApplyLinearImpulseToCenter)},
        {"b2Body", "ApplyAngularImpulse", N(&BodyApplyAngularImpulse)},
        {"b2Body", "ResetMassData", N(&BodyResetMassData)},
        {"b2Body", "GetWorldPoint", N(&BodyGetWorldPoint)},
        {"b2Body", "GetWorldVector", N(&BodyGetWorldVector)},
        {"b2Body", "GetLocalPoint", N(&BodyGetLocalPoint)},
        {"b2Body", "GetLocalVector", N(&BodyGetLocalVector)},
        {"b2Body", "GetLinearVelocityFromWorldPoint", N(&BodyVelocityFromWorldPoint)},
        {"b2Body", "GetLinearVelocityFromLocalPoint", N(&BodyVelocityFromLocalPoint)},
        {"b2Body", "Transform", N(&BodyTransform)},
        {"b2Body", "Position", N(&BodyPosition)},
        {"b2Body", "Angle", N(&BodyAngle)},
        {"b2Body", "WorldCenter", N(&BodyWorldCenter)},
        {"b2Body", "LocalCenter", N(&BodyLocalCenter)},
        {"b2Body", "LinearVelocity", N(&BodyLinearVelocity), N(&BodySetLinearVelocity)},
        {"b2Body", "AngularVelocity", N(&BodyAngularVelocity), N(&BodySetAngularVelocity)},
        {"b2Body", "Mass", N(&BodyMass)},
        {"b2Body", "Inertia", N(&BodyInertia)},
        {"b2Body", "LinearDamping", N(&BodyLinearDamping), N(&BodySetLinearDamping)},
        {"b2Body", "AngularDamping", N(&BodyAngularDamping), N(&BodySetAngularDamping)},
        {"b2Body", "GravityScale", N(&BodyGravityScale), N(&BodySetGravityScale)},
        {"b2Body", "Type", N(&BodyType), N(&BodySetType)},
        {"b2Body", "Bullet", N(&BodyBullet), N(&BodySetBullet)},
        {"b2Body", "SleepingAllowed", N(&BodySleepingAllowed), N(&BodySetSleepingAllowed)},
        {"b2Body", "Awake", N(&BodyAwake), N(&BodySetAwake)},
        {"b2Body", "Active", N(&BodyActive), N(&BodySetActive)},
        {"b2Body", "FixedRotation", N(&BodyFixedRotation), N(&BodySetFixedRotation)},
        {"b2Body", "FixtureList", N(&BodyFixtureList)},
        {"b2Body", "JointList", N(&BodyJointList)},
        {"b2Body", "ContactList", N(&BodyContactList)},
        {"b2Body", "Next", N(&BodyNext)},
        {"b2Body", "EntityID", N(&BodyEntityID)},
        {"b2Body", "Object", N(&BodyObject)},
        {"b2Body", "World", N(&BodyWorld)},

        {"b2JointEdge", "OtherBody", N(&EdgeOtherBody)},
        {"b2JointEdge", "Joint", N(&EdgeJoint)},
        {"b2JointEdge", "Prev", N(&EdgePrev)},
        {"b2JointEdge", "Next", N(&EdgeNext)},

        {"b2Joint", "GetReactionForce", N(&JointReactionForce)},
        {"b2Joint", "GetReactionTorque", N(&JointReactionTorque)},
        {"b2Joint", "IsActive", N(&JointIsActive)},
        {"b2Joint", "GetCollideConnected", N(&JointCollideConnected)},
        {"b2Joint", "Type", N(&JointType)},
        {"b2Joint", "BodyA", N(&JointBodyA)},
        {"b2Joint", "BodyB", N(&JointBodyB)},
        {"b2Joint", "AnchorA", N(&JointAnchorA)},
        {"b2Joint", "AnchorB", N(&JointAnchorB)},
        {"b2Joint", "Next", N(&JointNext)},
        {"b2MouseJoint", "Target", N(&MouseTarget), N(&MouseSetTarget)},

        {"b2Fixture", "GetType", N(&FixtureGetType)},
        {"b2Fixture", "Refilter", N(&FixtureRefilter)},
        {"b2Fixture", "TestPoint", N(&FixtureTestPoint)},
        {"b2Fixture", "GetAABB", N(&FixtureGetAABB)},
        {"b2Fixture", "IsSensor", N(&FixtureIsSensor), N(&FixtureSetSensor)},
        {"b2Fixture", "FilterData", N(&FixtureFilterData), N(&FixtureSetFilterData)},
        {"b2Fixture", "Body", N(&FixtureBody)},
        {"b2Fixture", "Next", N(&FixtureNext)},
        {"b2Fixture", "Density", N(&FixtureDensity), N(&FixtureSetDensity)},
        {"b2Fixture", "Friction", N(&FixtureFriction), N(&FixtureSetFriction)},
        {"b2Fixture", "Restitution", N(&FixtureRestitution), N(&FixtureSetRestitution)},

        {"b2Contact", "ResetFriction", N(&ContactResetFriction)},
        {"b2Contact", "ResetRestitution", N(&ContactResetRestitution)},
        {"b2Contact", "IsTouching", N(&ContactIsTouching)},
        {"b2Contact", "Enabled", N(&ContactEnabled), N(&ContactSetEnabled)},
        {"b2Contact", "Next", N(&ContactNext)},
        {"b2Contact", "FixtureA", N(&ContactFixtureA)},
        {"b2Contact", "ChildIndexA", N(&ContactChildIndexA)},
        {"b2Contact", "FixtureB", N(&ContactFixtureB)},
        {"b2Contact", "ChildIndexB", N(&ContactChildIndexB)},
        {"b2Contact", "Friction", N(&ContactFriction), N(&ContactSetFriction)},
        {"b2Contact", "Restitution", N(&ContactRestitution), N(&ContactSetRestitution)},
        {"b2Contact", "TangentSpeed", N(&ContactTangentSpeed), N(&ContactSetTangentSpeed)},
    };
    static bool done = false;
    if (done)
        return;
    done = true;
    ZbAppendPlayerNatives(kNatives, static_cast<int>(sizeof kNatives / sizeof kNatives[0]));
}

void ReleasePhysicsScripts() {
    if (scriptFilter.script)
        SetFilterScript(nullptr);
}
