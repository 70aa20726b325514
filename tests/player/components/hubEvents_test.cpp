/*
 * Checks how the hub delivers events to component owners, and what a send does when owners are
 * created, destroyed or unsubscribed while it runs. An owner class registers a handler for each
 * event under its ClassId, then AddEvents subscribes the instance on its entity. SendEvent reaches
 * one entity, SendEventAll goes through the subscribers from the newest to the oldest. Handlers
 * append to g_log, which the tests compare whole, so a wrong order and an unwanted call both fail.
 * The hub is global, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/components/entitySystem.h"

namespace {

std::vector<std::string> g_log;

// An owner that destroys its entity when it dies, like a scene object.
class FakeObject : public EComponent {
public:
    explicit FakeObject(std::string name) : m_name(std::move(name)) {
        // Handlers belong to the class, so a second instance registers the same ones again.
        // AddEvents is the step that subscribes this instance.
        const uint32_t c = ClassId<FakeObject>();
        EE()->RegisterEvent(c, EEntityHub::EventId<AnimationStopped>(), EHandler<&FakeObject::Stopped>::Call);
        EE()->RegisterEvent(c, EEntityHub::EventId<FixedUpdate>(), EHandler<&FakeObject::Fixed>::Call);
        EE()->RegisterEvent(c, EEntityHub::EventId<Update>(), EHandler<&FakeObject::OnUpdate>::Call);
        AddEvents(c);
    }
    ~FakeObject() override { EE()->DestroyEntity(entity, this); }
    void Stopped(int anim) { g_log.push_back(m_name + ".stopped" + std::to_string(anim)); }
    void Fixed() {
        g_log.push_back(m_name + ".fixed");
        if (onFixed)
            onFixed();
    }
    // The time is logged in whole milliseconds: 0.25f gives "update250".
    void OnUpdate(float dt) { g_log.push_back(m_name + ".update" + std::to_string(int(dt * 1000))); }

    // Lets a test run its own code in the middle of a send.
    std::function<void()> onFixed;

private:
    std::string m_name;
};

// Handles only animation stops, like the cursor.
class FakeCursor : public EComponent {
public:
    FakeCursor() {
        EE()->RegisterEvent(ClassId<FakeCursor>(), EEntityHub::EventId<AnimationStopped>(),
                            EHandler<&FakeCursor::Stopped>::Call);
        AddEvents(ClassId<FakeCursor>());
    }
    ~FakeCursor() override { EE()->DestroyEntity(entity, this); }
    void Stopped(int) { g_log.push_back("cursor.stopped"); }
};

// Keeps its entity when it dies, like a character; drops its subscription.
class FakeCharacter : public EComponent {
public:
    FakeCharacter() {
        EE()->RegisterEvent(ClassId<FakeCharacter>(), EEntityHub::EventId<FixedUpdate>(),
                            EHandler<&FakeCharacter::Fixed>::Call);
        AddEvents(ClassId<FakeCharacter>());
    }
    ~FakeCharacter() override { RemoveEvents(); }
    void Fixed() { g_log.push_back("character.fixed"); }
};

class HubEvents : public ::testing::Test {
protected:
    void SetUp() override {
        EE()->Reset();
        g_log.clear();
    }
    void TearDown() override { EE()->Reset(); }
};

TEST_F(HubEvents, SendToEntityWithoutSubscriptionsAddsNothing) {
    const uint32_t e = EE()->CreateEntity();
    EE()->SendEvent<AnimationStopped>(e, 1);
    EXPECT_TRUE(g_log.empty());
    // A send must not create the subscription record it looks for.
    EXPECT_FALSE(EE()->Has<EEvents>(e));
}

TEST_F(HubEvents, AllEntitySendGoesNewestSubscriberFirstAndSkipsUnhandledEvents) {
    FakeObject a("a"), b("b");
    FakeCursor cursor;
    FakeObject c("c");
    EE()->SendEventAll<FixedUpdate>();
    EE()->SendEventAll<Update>(0.25f);
    EE()->SendEvent<AnimationStopped>(cursor.entity, 3);
    EE()->SendEvent<AnimationStopped>(a.entity, 4);
    // Subscribed in the order a, b, cursor, c, so c comes first. The cursor's class registered no
    // handler for FixedUpdate or Update and is passed over in both.
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.fixed", "b.fixed", "a.fixed", "c.update250", "b.update250",
                                               "a.update250", "cursor.stopped", "a.stopped4"}));
}

TEST_F(HubEvents, LaterSubscriptionOnOneEntityIsCalledFirst) {
    FakeObject a("a");
    // A second owner class on the same entity, subscribed after the first.
    struct Second : EComponent {
        void Fixed() { g_log.push_back("second.fixed"); }
    };
    EE()->RegisterEvent(EComponent::ClassId<Second>(), EEntityHub::EventId<FixedUpdate>(),
                        EHandler<&Second::Fixed>::Call);
    Second second;  // its own entity is unused here
    // AddEvents subscribes on the owner's current entity, so second borrows a's entity for that
    // call. Swapping back afterwards lets a destroy its own entity at the end.
    std::swap(second.entity, a.entity);
    second.AddEvents(EComponent::ClassId<Second>());
    std::swap(second.entity, a.entity);
    EE()->SendEventAll<FixedUpdate>();
    EXPECT_EQ(g_log, (std::vector<std::string>{"second.fixed", "a.fixed"}));
    // Second, unlike FakeObject, declares no destructor that destroys its entity.
    EE()->DestroyEntity(second.entity);
}

TEST_F(HubEvents, ReceiversDestroyedDuringASendAreSkipped) {
    auto a = std::make_unique<FakeObject>("a");
    auto b = std::make_unique<FakeObject>("b");
    auto c = std::make_unique<FakeObject>("c");
    std::unique_ptr<FakeObject> d;
    // c runs first: it destroys b, and the owner it creates takes b's index.
    c->onFixed = [&] {
        // Read before b is destroyed. The index freed last is reused first, so d lands on it, and
        // the running send must not take d for b.
        const uint32_t oldIndex = b->entity & kEntityIndexMask;
        b.reset();
        d = std::make_unique<FakeObject>("d");
        EXPECT_EQ(d->entity & kEntityIndexMask, oldIndex);
    };
    EE()->SendEventAll<FixedUpdate>();
    // Neither b, now dead, nor d, subscribed too late, is called.
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.fixed", "a.fixed"}));
    g_log.clear();
    // The hook reads b, which is null by now, so it must not run again.
    c->onFixed = nullptr;
    EE()->SendEventAll<FixedUpdate>();
    EXPECT_EQ(g_log, (std::vector<std::string>{"d.fixed", "c.fixed", "a.fixed"}));
}

TEST_F(HubEvents, OwnerSubscribedDuringASendIsNotVisitedByIt) {
    FakeObject a("a");
    std::unique_ptr<FakeObject> late;
    a.onFixed = [&] {
        if (!late)
            late = std::make_unique<FakeObject>("late");
    };
    EE()->SendEventAll<FixedUpdate>();
    // As the newest subscriber, late would come first in a later send, but this one had already
    // begun.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.fixed"}));
}

TEST_F(HubEvents, OwnerThatKeepsItsEntityGetsNoEventsAfterItDies) {
    auto character = std::make_unique<FakeCharacter>();
    // Copied now, because the character is gone when the id is checked.
    const uint32_t e = character->entity;
    EE()->SendEventAll<FixedUpdate>();
    character.reset();
    EE()->SendEventAll<FixedUpdate>();
    // Two sends but one entry: RemoveEvents in the destructor ended the subscription, although the
    // entity lives on.
    EXPECT_EQ(g_log, (std::vector<std::string>{"character.fixed"}));
    EXPECT_TRUE(EE()->IsAlive(e));
}

TEST_F(HubEvents, OwnerUnsubscribedByAnEarlierReceiverOnTheSameEntityIsSkipped) {
    auto character = std::make_unique<FakeCharacter>();
    // Destroys another owner on the same entity while that entity's handlers are being called.
    struct Killer : EComponent {
        void Fixed() {
            g_log.push_back("killer.fixed");
            victim->reset();
        }
        std::unique_ptr<FakeCharacter>* victim = nullptr;
    };
    EE()->RegisterEvent(EComponent::ClassId<Killer>(), EEntityHub::EventId<FixedUpdate>(),
                        EHandler<&Killer::Fixed>::Call);
    Killer killer;
    killer.victim = &character;
    // Kept aside because the character is dead after the send, so its entity can no longer be
    // swapped back as in the test above.
    const uint32_t own = killer.entity;
    killer.entity = character->entity;
    // The later subscription is called first, so the character dies before its own turn.
    killer.AddEvents(EComponent::ClassId<Killer>());  // in front of the character
    EE()->SendEventAll<FixedUpdate>();
    EXPECT_EQ(g_log, (std::vector<std::string>{"killer.fixed"}));
    killer.entity = own;
}

}  // namespace
