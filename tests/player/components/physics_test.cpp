// Physics stepping on Box2D: the fixed-step accumulator, smoothing written back
// into scene objects, contact events, deferred body destruction and the
// debug view's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "data/brennacobject.h"
#include "data/schema/brennacgame.h"
#include "data/schema/scene.h"
#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/components/renderComponents.h"
#include "recordingServices.h"

namespace {

// An owner that counts the updates and fixed steps it receives and records its contacts. Its two
// hooks let a test apply forces or destroy bodies from inside a step.
struct Counter : EComponent {
    int updates = 0, fixed = 0;
    std::vector<uint32_t> contacts;      // entity told, in order
    std::vector<uint32_t> firstFixture;  // the contact's first fixture's entity at that time
    std::function<void()> onFixed;
    std::function<void()> onContact;

    // Physics sends updates only while some entity is marked by Listen. Passing false gives an
    // owner that is subscribed but does not bring the updates about.
    explicit Counter(bool listens = true) {
        const uint32_t c = ClassId<Counter>();
        EE()->RegisterEvent(c, EEntityHub::EventId<Update>(), EHandler<&Counter::OnUpdate>::Call);
        EE()->RegisterEvent(c, EEntityHub::EventId<FixedUpdate>(), EHandler<&Counter::OnFixed>::Call);
        EE()->RegisterEvent(c, EEntityHub::EventId<OnContact>(), EHandler<&Counter::Contact>::Call);
        AddEvents(c);
        if (listens)
            EE()->Listen(entity);
    }
    ~Counter() override { EE()->DestroyEntity(entity, this); }
    void OnUpdate(float) { ++updates; }
    void OnFixed() {
        ++fixed;
        if (onFixed)
            onFixed();
    }
    void Contact(b2Contact* c) {
        contacts.push_back(entity);
        // Recorded before the hook runs, since the hook may detach the body from its entity.
        firstFixture.push_back(EPhysicsSystem::BodyEntity(*c->GetFixtureA()->GetBody()));
        if (onContact)
            onContact();
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EE()->Reset();
        EPhysicsSystem::instance.Reset();
        InitSystems();
    }
    void TearDown() override {
        // Body components refer to bodies in the physics world, so the hub is emptied before the
        // world is reset.
        EE()->Reset();
        EPhysicsSystem::instance.Reset();
    }
    b2World& World() { return EPhysicsSystem::instance.World(); }
    // Makes a square body with density 1; the default half size of 0.5 gives a mass of 1 for a
    // dynamic body. It is linked both ways: SetBodyEntity lets a contact find the entity, and the
    // EPhysicsBody component ties the body to the entity's life.
    b2Body* Body(uint32_t entity, b2BodyType type, b2Vec2 at, float half = 0.5f) {
        b2BodyDef def;
        def.type = type;
        def.position = at;
        b2Body* body = World().CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(half, half);
        body->CreateFixture(&box, 1.0f);
        EPhysicsSystem::SetBodyEntity(*body, entity);
        EE()->FAdd<EPhysicsBody>(entity, body);
        return body;
    }
    int BodyCount() { return World().GetBodyCount(); }
};

TEST_F(PhysicsTest, AccumulatorRunsFixedStepsAndDropsTheSixthOn) {
    struct Case {
        float dt;
        int steps;
        float accumulator;
    };
    // With a step of 0.02, 0.05 gives two steps and leaves 0.01. 0.2 would hold ten steps, but
    // five run and the rest is dropped, leaving 0.
    for (Case c : {Case{0.05f, 2, 0.01f}, Case{0.01f, 0, 0.01f}, Case{0.2f, 5, 0.0f}, Case{0.02f, 1, 0.0f}}) {
        SCOPED_TRACE(c.dt);
        // Otherwise the time left from the previous case would count towards this one.
        EPhysicsSystem::instance.Reset();
        Counter counter;
        EPhysicsSystem::instance.Update(c.dt);
        // One Update goes out per frame, however many fixed steps run.
        EXPECT_EQ(counter.updates, 1);
        EXPECT_EQ(counter.fixed, c.steps);
        EXPECT_NEAR(EPhysicsSystem::instance.Accumulator(), c.accumulator, 1e-5);
        EXPECT_LT(EPhysicsSystem::instance.Accumulator(), kPhysicsStep);
        // The ratio is the leftover as a share of a step: 0.01 / 0.02 is 0.5. Dividing by 0.02
        // makes an error 50 times larger, hence the wider tolerance.
        EXPECT_NEAR(EPhysicsSystem::instance.SmoothRatio(), c.accumulator / kPhysicsStep, 1e-3);
    }
}

TEST_F(PhysicsTest, UpdatesGoOutOnlyWhileAnEntityListens) {
    // Subscribed owners without behaviours hear nothing, even with a body
    // in the world; one listening entity brings the updates to all.
    Counter quiet(false);
    Body(quiet.entity, b2_dynamicBody, b2Vec2(0, 0));
    EPhysicsSystem::instance.Update(0.04f);
    EXPECT_EQ(quiet.updates, 0);
    EXPECT_EQ(quiet.fixed, 0);
    EXPECT_EQ(BodyCount(), 1);
    {
        // Its destructor destroys the entity at the end of this block, which also takes the
        // listening mark away.
        Counter listener;
        EPhysicsSystem::instance.Update(0.04f);
        EXPECT_EQ(listener.updates, 1);
        EXPECT_EQ(listener.fixed, 2);
        EXPECT_EQ(quiet.updates, 1);
        EXPECT_EQ(quiet.fixed, 2);
    }
    // The mark ends with its entity.
    EXPECT_FALSE(EE()->AnyListening());
    EPhysicsSystem::instance.Update(0.04f);
    EXPECT_EQ(quiet.updates, 1);
    EXPECT_EQ(quiet.fixed, 2);
}

// The smoothed pose runs from the state before the last step to the one after it, by the leftover
// ratio, so what is shown lags the simulation by up to one step.
TEST_F(PhysicsTest, SmoothedPoseLiesBetweenTheLastTwoStates) {
    Counter owner;
    b2Body* body = Body(owner.entity, b2_dynamicBody, b2Vec2(1, 1));
    EPhysicsSystem::instance.Update(0.02f);  // one step, ratio 0: the state before it
    EPhysicsBody* pb = EE()->FGet<EPhysicsBody>(owner.entity);
    ASSERT_NE(pb, nullptr);
    const b2Vec2 before = pb->previousPosition;
    EXPECT_FLOAT_EQ(pb->smoothedPosition.y, before.y);
    EXPECT_GT(body->GetPosition().y, before.y);  // gravity pulls down the screen
    EPhysicsSystem::instance.Update(0.01f);      // no step: halfway
    EXPECT_EQ(owner.fixed, 1);
    EXPECT_NEAR(pb->smoothedPosition.y, 0.5f * (before.y + body->GetPosition().y), 1e-6);
}

// Notes at each notification whether smoothing was being written, so the test can tell that
// changes made by smoothing are marked as such.
struct Watcher : TEventHandlerInterface {
    std::vector<bool> duringSmoothing;
    void OnEvent(int, TBrennacObject*) override { duringSmoothing.push_back(EPhysicsSystem::settingSmoothStates); }
};

TEST_F(PhysicsTest, SmoothingWritesTruncatedOffsetsOnlyForMovingBodies) {
    TBrennacGame game;
    TBrnObjRef moving = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef fixed = game.CreateObject(eObjects, TBrnObjRef(), -1, false);
    ASSERT_FALSE(moving.IsEmpty());
    Watcher watcher;
    moving.RegisterEventHandler(&watcher, false);

    Counter a, b;
    EE()->FAdd<TBrennacObject*>(a.entity, moving.GetObjectPointer());
    EE()->FAdd<TBrennacObject*>(b.entity, fixed.GetObjectPointer());
    // An offset that smoothing would overwrite if it treated the static body like the moving one.
    fixed.GetObjectPointer()->SetValue(TTObject::ObjectOffset, wxPoint(7, 7), eSendNever);
    // At 50 pixels per unit this is -0.95 and 1.5, cut towards zero to 0 and 1; rounding down
    // would give -1 for x. A kinematic body ignores gravity and has no speed here, so it stays in
    // place.
    Body(a.entity, b2_kinematicBody, b2Vec2(-0.019f, 0.03f));
    Body(b.entity, b2_staticBody, b2Vec2(5, 5));
    EPhysicsSystem::instance.Update(0.02f);
    EXPECT_EQ(moving.GetPoint(TTObject::ObjectOffset), wxPoint(0, 1));
    EXPECT_EQ(fixed.GetPoint(TTObject::ObjectOffset), wxPoint(7, 7));
    // Without this check the loop below would pass even if no notification came.
    ASSERT_FALSE(watcher.duringSmoothing.empty());
    for (bool on : watcher.duringSmoothing)
        EXPECT_TRUE(on);
    EXPECT_FALSE(EPhysicsSystem::settingSmoothStates);
    // An unchanged pose notifies nobody.
    const size_t told = watcher.duringSmoothing.size();
    EPhysicsSystem::instance.Update(0.02f);
    EXPECT_EQ(watcher.duringSmoothing.size(), told);
    // The watcher is a local that dies before game, so the object must let go of it first.
    moving.UnRegisterEventHandler(&watcher, false);
}

TEST_F(PhysicsTest, ForcesAreClearedOncePerFrame) {
    Counter owner;
    b2Body* body = Body(owner.entity, b2_dynamicBody, b2Vec2(0, 0));
    // Without gravity the force is all that changes the speed.
    body->SetGravityScale(0);
    bool push = true;
    // The hook pushes in the first step and not again. Forces stay until the end of the frame, so
    // the second step feels the same push.
    owner.onFixed = [&] {
        if (push)
            body->ApplyForceToCenter(b2Vec2(10, 0), true);
        push = false;
    };
    EPhysicsSystem::instance.Update(0.04f);  // two steps: the force acts in both
    const float v = body->GetLinearVelocity().x;
    // With mass 1 this is 2 * 10 * 0.02 = 0.4. Clearing forces after each step would give 0.2.
    EXPECT_NEAR(v, 2 * 10 / body->GetMass() * kPhysicsStep, 1e-4);
    EPhysicsSystem::instance.Update(0.02f);  // gone in the next frame
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, v);
}

TEST_F(PhysicsTest, ContactReachesFirstFixtureEntityFirst) {
    Counter a, b;
    Body(a.entity, b2_dynamicBody, b2Vec2(0, 0));
    // The boxes are 1 wide and their centres 0.5 apart, so they overlap and touch in the first
    // step.
    Body(b.entity, b2_dynamicBody, b2Vec2(0.5f, 0));
    std::vector<uint32_t> order;
    a.onContact = [&] { order.push_back(a.entity); };
    b.onContact = [&] { order.push_back(b.entity); };
    EPhysicsSystem::instance.Update(0.02f);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_NE(order[0], order[1]);
    // Which fixture comes first is Box2D's choice. The test therefore takes the entity told first
    // and checks that the contact named it as its first fixture.
    const auto& told = order[0] == a.entity ? a.firstFixture : b.firstFixture;
    EXPECT_EQ(order[0], told[0]);
}

TEST_F(PhysicsTest, BodyDestroyedInsideAStepIsDeferredAndDetached) {
    // A raw pointer, because b's contact hook deletes it in the middle of a step.
    auto* a = new Counter;
    Counter b;
    b2Body* doomed = Body(a->entity, b2_dynamicBody, b2Vec2(0, 0));
    Body(b.entity, b2_dynamicBody, b2Vec2(0.5f, 0));
    const int bodies = BodyCount();
    bool destroyed = false;
    b.onContact = [&] {
        // A further contact must not delete a twice.
        if (destroyed)
            return;
        destroyed = true;
        delete a;  // destroys its entity while the world is locked
        // Box2D does not destroy bodies while the world is locked. Until then the body is cut off
        // from its entity, and its fixture becomes a sensor, so it no longer pushes others.
        EXPECT_EQ(EPhysicsSystem::BodyEntity(*doomed), kNoEntity);
        EXPECT_TRUE(doomed->GetFixtureList()->IsSensor());
        // The index comes back with a new generation, but the old body names
        // nobody, so nothing reaches the new entity through it.
        const uint32_t reused = EE()->CreateEntity();
        EE()->FAdd<EPhysicsBody>(reused);
    };
    // Long enough for more than one step, so the world runs on with the doomed body still in it.
    EPhysicsSystem::instance.Update(0.06f);
    ASSERT_TRUE(destroyed);
    EXPECT_EQ(BodyCount(), bodies);  // still in the world until the next update
    EXPECT_FALSE(doomed->IsEnabled());
    ASSERT_EQ(markForDelete.size(), 1u);
    // The waiting bodies are destroyed here, with the world unlocked; a time of 0 is enough.
    UpdateSystems(0, wxPoint(0, 0));
    EXPECT_EQ(BodyCount(), bodies - 1);
    EXPECT_TRUE(markForDelete.empty());
}

TEST_F(PhysicsTest, BodyRemovedOutsideAStepGoesAtOnce) {
    Counter a;
    Body(a.entity, b2_dynamicBody, b2Vec2(0, 0));
    EXPECT_EQ(BodyCount(), 1);
    // The world is not locked, so removing the component destroys the body directly and nothing is
    // queued.
    EE()->FRemove<EPhysicsBody>(a.entity);
    EXPECT_EQ(BodyCount(), 0);
    EXPECT_TRUE(markForDelete.empty());
}

// ---- debug view ----

class DebugDrawTest : public PhysicsTest {
protected:
    // Offset, box switch and draw flags outlive the test, so they are put back. UpdateBox2DDraw
    // must follow the switch, because it derives the flags from it.
    void TearDown() override {
        SetBox2DOffset(0, 0);
        box2dDrawAabb = false;
        UpdateBox2DDraw();
        PhysicsTest::TearDown();
    }
    RecordingServices services;
    b2Color green{0.5f, 0.9f, 0.5f, 0.2f};
};

TEST_F(DebugDrawTest, PointMapping) {
    struct Case {
        float x, y;
        wxPoint expected;
    };
    // One unit is 50 pixels and fractions are cut towards zero: 0.019 and -0.019 both give 0.
    for (Case c :
         {Case{1.0f, 2.0f, {50, 100}}, Case{0.019f, 0, {0, 0}}, Case{-0.019f, 0, {0, 0}}, Case{-1.5f, 0.5f, {-75, 25}}})
        EXPECT_EQ(transform(c.x, c.y), c.expected) << c.x << "," << c.y;
    SetBox2DOffset(2, 1);
    // The offset is in world units and scaled with the point: 2 and 1 become 100 and 50.
    EXPECT_EQ(transform(0, 0), wxPoint(100, 50));
}

TEST_F(DebugDrawTest, BoxIsFourClosedOpaqueLines) {
    const b2Vec2 v[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    drawBox2d->DrawSolidPolygon(v, 4, green);
    // The closing edge from the last corner to the first is drawn first. 0.5 * 255 is cut to 7F
    // and 0.9 * 255 to E5; the alpha of 0.2 does not show.
    const std::vector<std::string> expected = {"0,50>0,0#7FE57F", "0,0>50,0#7FE57F", "50,0>50,50#7FE57F",
                                               "50,50>0,50#7FE57F"};
    EXPECT_EQ(services.lines, expected);
    services.lines.clear();
    // With no corners there must be no closing edge either.
    drawBox2d->DrawPolygon(v, 0, green);
    EXPECT_TRUE(services.lines.empty());
}

TEST_F(DebugDrawTest, CirclesAreSixteenLines) {
    drawBox2d->DrawCircle(b2Vec2(0, 0), 1.0f, green);
    ASSERT_EQ(services.lines.size(), 16u);
    EXPECT_EQ(services.lines.front().substr(0, 5), "50,0>");
    // Each of the 16 lines spans 22.5 degrees: 50 * cos is 46.2 and 50 * sin is 19.1, cut to 46
    // and 19.
    EXPECT_EQ(services.lines.front(), "50,0>46,19#7FE57F");
    // The last line closes on the first point (rounding may leave a pixel).
    const std::string& last = services.lines.back();
    EXPECT_TRUE(last.find(">50,0#") != std::string::npos || last.find(">49,0#") != std::string::npos) << last;
    services.lines.clear();
    drawBox2d->DrawSolidCircle(b2Vec2(0, 0), 1.0f, b2Vec2(0, 1), green);
    // The extra line runs from the centre along the given axis to the rim and shows the rotation.
    ASSERT_EQ(services.lines.size(), 17u);
    EXPECT_EQ(services.lines.back(), "0,0>0,50#7FE57F");
}

TEST_F(DebugDrawTest, SegmentTransformAndPoint) {
    drawBox2d->DrawSegment(b2Vec2(0, 0), b2Vec2(2, 0), b2Color(1, 0, 0));
    b2Transform xf;
    xf.SetIdentity();
    drawBox2d->DrawTransform(xf);
    drawBox2d->DrawPoint(b2Vec2(1, 1), 3, green);
    // Pure red reads 0000FF, so the recorded colour has red last. The transform adds two axes of
    // 20 pixels, and DrawPoint draws nothing.
    const std::vector<std::string> expected = {"0,0>100,0#0000FF", "0,0>20,0#0000FF", "0,0>0,20#0000FF"};
    EXPECT_EQ(services.lines, expected);
}

TEST_F(DebugDrawTest, FlagsFollowTheBoundingBoxSwitch) {
    ASSERT_NE(drawBox2d, nullptr);
    box2dDrawAabb = true;
    UpdateBox2DDraw();
    // The two values differ by 0x04, Box2D's bounding box bit. Shapes, joints and centres of mass
    // stay on in both.
    EXPECT_EQ(drawBox2d->GetFlags(), 0x17u);
    box2dDrawAabb = false;
    UpdateBox2DDraw();
    EXPECT_EQ(drawBox2d->GetFlags(), 0x13u);
}

TEST_F(DebugDrawTest, WorldDrawsItsBodiesThroughTheView) {
    Counter a;
    Body(a.entity, b2_staticBody, b2Vec2(1, 2));
    // With shapes alone, the box gives exactly its four edges.
    drawBox2d->SetFlags(b2Draw::e_shapeBit);
    World().DebugDraw();
    ASSERT_EQ(services.lines.size(), 4u);
    EXPECT_EQ(services.lines[1].substr(0, services.lines[1].find('#')), "25,75>75,75");
}

}  // namespace
