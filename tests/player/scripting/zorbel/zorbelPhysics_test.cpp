// The physics classes of scripts against the physics system's world: bodies,
// joints, boxes, the callbacks (a failing one trapped without unwinding
// through Box2D), and pointers that are null or no longer in the world.

#include <gtest/gtest.h>

#include <string>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "player/components/physicsSystem.h"
#include "player/scripting/matrixZorbel.h"
#include "player/scripting/physicsZorbel.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// One script per row, given as the body of a Main that returns 1 when its conditions hold. The
// name says which row failed.
struct Row {
    const char* name;
    const char* body;
};

// Scripts and the engine's side work on the same single world, EPhysicsSystem::instance, so a test
// can build bodies in C++ and inspect them from a script or the other way round. The world
// outlives the tests and is therefore reset before and after each.
class ZorbelPhysics : public ::testing::Test {
protected:
    void SetUp() override {
        Game();
        InstallPhysicsNatives();
        InstallMatrixNatives();
        EPhysicsSystem::instance.Reset();
    }
    void TearDown() override {
        // Releases what scripts installed, such as a contact filter, before the world is reset, so
        // that neither reaches the next test.
        ReleasePhysicsScripts();
        EPhysicsSystem::instance.Reset();
    }
    // A dynamic unit box at (x, y), made by the engine side.
    static b2Body* Box(float x, float y) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        b2Body* body = EPhysicsSystem::instance.World().CreateBody(&def);
        b2PolygonShape shape;
        // SetAsBox takes half the width and height, so this is a 1 by 1 box. With the density of 1
        // below its mass is 1, and an impulse of 2 changes its velocity by 2. Box2D copies the
        // shape, so the local one may go out of scope.
        shape.SetAsBox(0.5f, 0.5f);
        body->CreateFixture(&shape, 1.0f);
        return body;
    }
    // Runs a script that has to compile and then fail with the given text in its log. The scripts
    // passed here end in return 5, so a result of 0 shows that Main was left before its end.
    static void ExpectFailure(const std::string& source, const char* text) {
        const zblib::Run run = Execute(source);
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_NE(run.log.find(text), std::string::npos) << run.log;
        EXPECT_EQ(run.result, 0);
        // Box2D locks the world during a step and creates or destroys nothing while it is locked,
        // so a failure must not leave the lock behind.
        EXPECT_FALSE(EPhysicsSystem::instance.World().IsLocked());
    }
};

}  // namespace

TEST_F(ZorbelPhysics, ScriptsDriveBodiesJointsAndBoxes) {
    // Rows may leave bodies behind, so body counts are compared with an earlier reading, and
    // changed world settings are put back. A static body ignores a velocity, and putting a body to
    // sleep clears it. The box from (0, 0) to (2, 4) has centre (1, 2), half sizes (1, 2) and
    // perimeter 2 * (2 + 4) = 12, and z / z makes a NaN bound that IsValid must reject. In the
    // projection row y = 120 of 480 maps to 2 * 120 / 480 - 1 = -0.5.
    const Row rows[] = {
        {"the one world and its gravity",
         "b2World w = b2World.Instance; vec2 g = w.Gravity; if (g.x == 0.0 && Math.Abs(g.y - 9.81) < 0.0001 && "
         "b2World.Instance.BodyCount == w.BodyCount && !w.Locked && !w.AutoClearForces) { return 1; } return 0;"},
        {"a body from the default definition",
         "b2World w = b2World.Instance; int n = w.BodyCount; b2Body b = w.CreateBody(b2BodyDef()); bool ok = b.Type == "
         "b2BodyType.StaticBody && b.EntityID == 0 && w.BodyCount == n + 1 && b.FixtureList == null; w.DestroyBody(b); "
         "if (ok && w.BodyCount == n) { return 1; } return 0;"},
        {"gravity scale apart from damping",
         "b2Body b = b2World.Instance.CreateBody(b2BodyDef()); b.GravityScale = 2.5; b.AngularDamping = 0.25; "
         "b.LinearDamping = 0.5; if (b.GravityScale == 2.5 && b.AngularDamping == 0.25 && b.LinearDamping == 0.5) { "
         "return 1; } return 0;"},
        {"velocities of static and sleeping bodies",
         "b2Body b = b2World.Instance.CreateBody(b2BodyDef()); b.LinearVelocity = vec2(1.0, 0.0); vec2 still = "
         "b.LinearVelocity; b.Type = b2BodyType.DynamicBody; b.LinearVelocity = vec2(2.0, 0.0); b.AngularVelocity = "
         "0.5; vec2 moved = b.LinearVelocity; b.Awake = false; vec2 stopped = b.LinearVelocity; if (still.x == 0.0 && "
         "moved.x == 2.0 && stopped.x == 0.0 && b.AngularVelocity == 0.0 && !b.Awake) { return 1; } return 0;"},
        {"transform and points",
         "b2Body b = b2World.Instance.CreateBody(b2BodyDef()); b.SetTransform(vec2(1.0, 2.0), 0.0); vec2 p = "
         "b.Position; vec2 wp = b.GetWorldPoint(vec2(1.0, 0.0)); vec2 lp = b.GetLocalPoint(vec2(1.0, 2.0)); "
         "b2Transform t = b.Transform; if (p.x == 1.0 && p.y == 2.0 && wp.x == 2.0 && wp.y == 2.0 && lp.x == 0.0 && "
         "t.pos.y == 2.0 && t.rotation == 0.0 && b.Angle == 0.0) { return 1; } return 0;"},
        {"flags read back", "b2Body b = b2World.Instance.CreateBody(b2BodyDef()); b.Bullet = true; b.FixedRotation = "
                            "true; b.Active = false; bool off = !b.Active; b.Active = true; if (b.Bullet && "
                            "b.FixedRotation && off && b.Active && b.SleepingAllowed) { return 1; } return 0;"},
        {"a mouse joint",
         "b2World w = b2World.Instance; b2MouseJointDef d = b2MouseJointDef(); bool defaults = d.frequencyHz == 5.0 && "
         "Math.Abs(d.dampingRatio - 0.7) < 0.0001 && d.type == b2JointType.Mouse && d.maxForce == 0.0; b2Body a = "
         "w.CreateBody(b2BodyDef()); b2Body b = w.CreateBody(b2BodyDef()); b.Type = b2BodyType.DynamicBody; d.bodyA = "
         "a; d.bodyB = b; d.target = vec2(3.0, 4.0); d.maxForce = 100.0; b2Joint j = w.CreateJoint(d); bool made = j "
         "!= null && j.Type == b2JointType.Mouse && w.JointCount == 1 && j.BodyB.Mass == b.Mass && "
         "b.JointList.OtherBody.Type == b2BodyType.StaticBody; vec2 anchor = j.AnchorA; w.DestroyJoint(j); if "
         "(defaults && made && anchor.x == 3.0 && anchor.y == 4.0 && w.JointCount == 0) { return 1; } return 0;"},
        {"boxes",
         "b2AABB a = b2AABB(vec2(0.0, 0.0), vec2(2.0, 4.0)); b2AABB e = b2AABB(); float z = 0.0; b2AABB n = "
         "b2AABB(vec2(z / z, 0.0), vec2(1.0, 1.0)); vec2 c = a.GetCenter(); vec2 x = a.GetExtents(); b2AABB u = "
         "b2AABB(vec2(5.0, 5.0), vec2(6.0, 6.0)); u.Combine(a); b2AABB v = b2AABB(); v.Combine(a, b2AABB(vec2(-1.0, "
         "-1.0), vec2(0.0, 0.0))); if (a.Contains(a) && a.IsValid() && !n.IsValid() && e.IsValid() && c.x == 1.0 && "
         "c.y == 2.0 && x.y == 2.0 && a.GetPerimeter() == 12.0 && u.lowerBound.x == 0.0 && u.upperBound.y == 6.0 && "
         "v.lowerBound.x == -1.0 && v.upperBound.y == 4.0 && !a.Contains(u)) { return 1; } return 0;"},
        {"world settings read back",
         "b2World w = b2World.Instance; w.Gravity = vec2(0.0, 1.0); float g = w.Gravity.y; w.Gravity = vec2(0.0, "
         "9.81); w.WarmStarting = false; bool warm = w.WarmStarting; w.WarmStarting = true; if (g == 1.0 && !warm && "
         "w.WarmStarting && !w.AllowSleeping) { return 1; } return 0;"},
        {"ortho projection of the renderer",
         "mat4 m = mat4.Ortho(0.0, 0.0, 640.0, 480.0); vec4 a = m.Mul(vec4(0.0, 0.0, 0.0, 1.0)); vec4 b = "
         "m.Mul(vec4(640.0, 480.0, 0.0, 1.0)); vec4 c = m.Mul(vec4(320.0, 120.0, 0.0, 1.0)); if (a.x == -1.0 && a.y == "
         "-1.0 && b.x == 1.0 && b.y == 1.0 && c.x == 0.0 && c.y == -0.5) { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
}

TEST_F(ZorbelPhysics, FixturesAndContactsOfEngineBodies) {
    // The boxes are one unit wide and half a unit apart, so they overlap. The pointer to the first
    // is kept for the check at the end.
    b2Body* a = Box(0, 0);
    Box(0.5f, 0);
    // Contacts come into being during a step, not when fixtures are created, so without this one
    // the contact list would be empty.
    EPhysicsSystem::instance.World().Step(0.02f, 8, 3);
    // BodyList starts with the newest body, the box at 0.5. Box2D mixes restitution by taking the
    // larger value, so the reset turns 0.9 into max(0.25, 0.125) = 0.25. In the impulse row a
    // sleeping body ignores an impulse whose wake flag is false, and a static one ignores it in
    // any case.
    const Row rows[] = {
        {"fixture members", "b2Body b = b2World.Instance.BodyList; b2Fixture f = b.FixtureList; b2AABB box = "
                            "f.GetAABB(0); f.Friction = 0.75; f.Restitution = 0.5; if (f.GetType() == b2ShapeType.Poly "
                            "&& f.Body.Mass == b.Mass && !f.IsSensor && f.Friction == 0.75 && box.upperBound.x > "
                            "box.lowerBound.x && f.Density == 1.0 && f.Next == null) { return 1; } return 0;"},
        {"a contact between the boxes",
         "b2World w = b2World.Instance; b2Contact c = w.ContactList; c.Restitution = 0.9; c.FixtureA.Restitution = "
         "0.25; c.FixtureB.Restitution = 0.125; float f = c.Friction; c.ResetRestitution(); if (w.ContactCount == 1 && "
         "c.IsTouching && c.Enabled && Math.Abs(c.Restitution - 0.25) < 0.0001 && c.Friction == f && c.ChildIndexA == "
         "0) { return 1; } return 0;"},
        {"impulses reach awake dynamic bodies only",
         "b2Body b = b2World.Instance.BodyList; b.ApplyLinearImpulseToCenter(vec2(2.0, 0.0), true); vec2 moved = "
         "b.LinearVelocity; b.Awake = false; b.ApplyLinearImpulseToCenter(vec2(2.0, 0.0), false); vec2 asleep = "
         "b.LinearVelocity; b.ApplyAngularImpulse(1.0, true); bool woke = b.Awake; b.Type = b2BodyType.StaticBody; "
         "b.ApplyLinearImpulseToCenter(vec2(2.0, 0.0), true); vec2 still = b.LinearVelocity; b.Type = "
         "b2BodyType.DynamicBody; if (Math.Abs(b.Mass - 1.0) < 0.0001 && Math.Abs(moved.x - 2.0) < 0.0001 && asleep.x "
         "== 0.0 && woke && still.x == 0.0) { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
    // The script set the friction of the newer box to 0.75. The older one still has Box2D's
    // default of 0.2, so the script's fixture was the right one.
    EXPECT_EQ(a->GetFixtureList()->GetFriction(), 0.2f);
}

TEST_F(ZorbelPhysics, QueryAndRayCastCallbacks) {
    Box(0, 0);
    Box(3, 0);
    // The first query box covers both bodies, while the second begins at x = 2 and meets just the
    // one spanning 2.5 to 3.5. Returning the fraction cuts the ray at the hit, so farther fixtures
    // drop out and the last report is the nearest: the left side of the first box at -0.5. Box2D
    // promises no order of hits, hence n >= 1.
    const zblib::Run run = Execute(
        "class PhQuery : b2QueryCallback { int n; bool ReportFixture(b2Fixture f) { n = n + 1; return true; } }\n"
        "class PhRay : b2RayCastCallback { int n; float x; float ReportFixture(b2Fixture f, vec2 p, vec2 nrm, float "
        "frac) { n = n + 1; x = p.x; return frac; } }\n"
        "class P { static int Main() { b2World w = b2World.Instance; PhQuery q = new PhQuery(); w.QueryAABB(q, "
        "b2AABB(vec2(-1.0, -1.0), vec2(4.0, 1.0)));\n"
        "  PhQuery one = new PhQuery(); w.QueryAABB(one, b2AABB(vec2(2.0, -1.0), vec2(4.0, 1.0)));\n"
        "  PhRay r = new PhRay(); w.RayCast(r, vec2(-5.0, 0.0), vec2(5.0, 0.0));\n"
        "  if (q.n == 2 && one.n == 1 && r.n >= 1 && r.x == -0.5) { return 1; } return 0; } }\n");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_EQ(run.result, 1) << run.log;
}

TEST_F(ZorbelPhysics, AFailingQueryStopsAndReachesTheScriptsTrap) {
    // Both boxes lie inside the queried area, so a query that went on after the failure would call
    // the callback a second time.
    Box(0, 0);
    Box(0.2f, 0);
    // The callback writes to index 3 of an array of length one. Between it and Main stand Box2D's
    // own frames, so the failure has to be carried past them before Main can end.
    const zblib::Run run = Execute("class PhBadQuery : b2QueryCallback { bool ReportFixture(b2Fixture f) { int[] a = "
                                   "[1]; a[3] = 0; return true; } }\n"
                                   "class P { static int Main() { b2World.Instance.QueryAABB(new PhBadQuery(), "
                                   "b2AABB(vec2(-1.0, -1.0), vec2(1.0, 1.0))); return 5; } }\n");
    ASSERT_TRUE(run.compiled) << run.report;
    // Main would have returned 5, so 0 means that the failure arrived in the calling script and
    // ended it as well.
    EXPECT_EQ(run.result, 0);
    // Reported from the callback's frame, once: the query stopped there
    // although both boxes lie in the box asked about.
    EXPECT_NE(run.log.find("rangecheck fail"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("PhBadQuery::ReportFixture"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("repeated"), std::string::npos) << run.log;
    // The first and the last occurrence are at the same place, so the message is in the log
    // exactly once.
    EXPECT_EQ(run.log.find("rangecheck fail"), run.log.rfind("rangecheck fail")) << run.log;
    EXPECT_FALSE(EPhysicsSystem::instance.World().IsLocked());
    // The world takes a new body afterwards.
    const zblib::Run after =
        Execute("class P { static int Main() { b2World w = b2World.Instance; b2Body b = w.CreateBody(b2BodyDef()); if "
                "(b != null && w.BodyCount == 3 && !w.Locked) { return 1; } return 0; } }\n");
    ASSERT_TRUE(after.compiled) << after.report;
    EXPECT_EQ(after.result, 1) << after.log;
}

TEST_F(ZorbelPhysics, AFailingContactFilterGivesTheDefaultVerdictWhileTheWorldSteps) {
    // The filter reads a member of a null body and so fails on every call. Installing it does not
    // call it, so this run itself succeeds, and the failure comes later from inside a step.
    const zblib::Run install =
        Execute("class PhBadFilter : b2ContactFilter { bool ShouldCollide(b2Fixture a, b2Fixture b) { b2Body none = "
                "null; return none.Awake; } }\n"
                "class P { static int Main() { b2World.Instance.SetContactFilter(new PhBadFilter()); return 1; } }\n");
    ASSERT_TRUE(install.compiled) << install.report;
    ASSERT_EQ(install.result, 1) << install.log;
    Box(0, 0);
    Box(0.5f, 0);
    // The filter runs while the engine steps, after Execute has returned, so its message has to be
    // captured here and is not part of install.log.
    CapturedLog log;
    // Several steps in a row show that the world goes on stepping after a callback has failed.
    for (int i = 0; i < 3; ++i)
        EPhysicsSystem::instance.SingleStep(0.02f);
    EXPECT_NE(log.Text().find("nullcheck fail"), std::string::npos) << log.Text();
    EXPECT_FALSE(EPhysicsSystem::instance.World().IsLocked());
    // Box2D's own verdict: the boxes touch.
    EXPECT_EQ(EPhysicsSystem::instance.World().GetContactCount(), 1);
}

TEST_F(ZorbelPhysics, AScriptFilterDecidesAndIsHeldWhileInstalled) {
    // No script variable keeps the new filter once Main has returned, so the engine's side must
    // hold it for as long as it is installed.
    const zblib::Run install = Execute(
        "class PhNoFilter : b2ContactFilter { bool ShouldCollide(b2Fixture a, b2Fixture b) { return false; } }\n"
        "class P { static int Main() { b2World.Instance.SetContactFilter(new PhNoFilter()); return 1; } }\n");
    ASSERT_TRUE(install.compiled) << install.report;
    ASSERT_EQ(install.result, 1) << install.log;
    Box(0, 0);
    Box(0.5f, 0);
    CapturedLog log;
    EPhysicsSystem::instance.SingleStep(0.02f);
    // The boxes overlap, so without the filter's false there would be a contact.
    EXPECT_EQ(EPhysicsSystem::instance.World().GetContactCount(), 0);
    // An empty log shows that the verdict came from the script's filter and not from the default
    // used after a failure.
    EXPECT_EQ(log.Text(), "");
    // Without the script's filter the pair collides once Box2D looks at it
    // again.
    ReleasePhysicsScripts();
    // Box2D does not look again at a pair whose boxes have not moved. Refilter marks it for a new
    // look in the next step. The bodies here are the two boxes with one fixture each, so the
    // fixture list is not null.
    for (b2Body* b = EPhysicsSystem::instance.World().GetBodyList(); b; b = b->GetNext())
        b->GetFixtureList()->Refilter();
    EPhysicsSystem::instance.SingleStep(0.02f);
    EXPECT_EQ(EPhysicsSystem::instance.World().GetContactCount(), 1);
}

TEST_F(ZorbelPhysics, PointersOutsideTheWorldAndBadDefinitionsFail) {
    // A pointer to a destroyed body is reported like a null one, so scripts get a null check
    // failure and no access to freed memory. A box fixture has a single proxy with index 0, which
    // puts both 1 and -1 out of range. The last column is the text expected in the log.
    const struct {
        const char* name;
        const char* body;
        const char* text;
    } rows[] = {
        {"a null body", "b2Body b = null; float a = b.Angle; return 5;", "nullcheck fail"},
        {"a destroyed body",
         "b2World w = b2World.Instance; b2Body b = w.CreateBody(b2BodyDef()); w.DestroyBody(b); float a = b.Angle; "
         "return 5;",
         "nullcheck fail"},
        {"a body destroyed twice",
         "b2World w = b2World.Instance; b2Body b = w.CreateBody(b2BodyDef()); w.DestroyBody(b); w.DestroyBody(b); "
         "return 5;",
         "nullcheck fail"},
        {"a null world", "b2World w = null; int n = w.BodyCount; return 5;", "nullcheck fail"},
        {"a fixture without a shape",
         "b2Body b = b2World.Instance.CreateBody(b2BodyDef()); b.CreateFixture(b2FixtureDef()); return 5;",
         "fixture definition has no shape"},
        {"a mouse joint without bodies", "b2Joint j = b2World.Instance.CreateJoint(b2MouseJointDef()); return 5;",
         "nullcheck fail"},
        {"a null fixture", "b2Fixture f = null; bool s = f.IsSensor; return 5;", "nullcheck fail"},
        {"a proxy outside the fixture", "b2AABB box = b2World.Instance.BodyList.FixtureList.GetAABB(1); return 5;",
         "rangecheck fail"},
        {"a negative proxy", "b2AABB box = b2World.Instance.BodyList.FixtureList.GetAABB(-1); return 5;",
         "rangecheck fail"},
        {"a null query callback", "b2QueryCallback q = null; b2World.Instance.QueryAABB(q, b2AABB()); return 5;",
         "nullcheck fail"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The engine's box is the newest body, first in the world's list.
        EPhysicsSystem::instance.Reset();
        Box(0, 0);
        ExpectFailure(std::string("class P { static int Main() { ") + r.body + " } }", r.text);
    }
}

TEST_F(ZorbelPhysics, OnlyMouseJointsAreBuilt) {
    // The first definition is a plain one with another type, the second a mouse joint definition
    // whose type was overwritten. Both have two valid bodies, so the type alone is the reason for
    // the refusal, and the type field decides, not the class of the definition.
    const zblib::Run run =
        Execute("class P { static int Main() { b2World w = b2World.Instance; b2JointDef d = b2JointDef(); d.type = "
                "b2JointType.Revolute; d.bodyA = w.CreateBody(b2BodyDef()); d.bodyB = w.CreateBody(b2BodyDef()); "
                "b2Joint j = w.CreateJoint(d); b2MouseJointDef m = b2MouseJointDef(); m.type = b2JointType.Weld; "
                "m.bodyA = d.bodyA; m.bodyB = d.bodyB; b2Joint k = w.CreateJoint(m); if (j == null && k == null && "
                "w.JointCount == 0) { return 1; } return 0; } }");
    ASSERT_TRUE(run.compiled) << run.report;
    // Refusing gives null and a log line but no trap: Main runs to its end and returns 1.
    EXPECT_EQ(run.result, 1) << run.log;
    EXPECT_NE(run.log.find("only mouse joints can be created"), std::string::npos) << run.log;
}
