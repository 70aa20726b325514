// Behaviour base classes: slot orders and empty defaults, slot calls under
// the trap, and the walks over the behaviours of scene objects.

#include <gtest/gtest.h>

#include <map>

#include "data/brnobjref.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/zbNatives.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// Checks the tables of the behaviour base classes, single slot calls and the walks over the
// behaviours of entities. Replacement slots record what ran in globals, which a test clears before
// it looks at them. Derived stands for a script class by patching a private copy of a base table.
// For the walks, Hooks points the runtime at lists kept here, and a visitor object receives the
// behaviours through its table.
std::vector<std::string> gSeen;
float gDt = 0;

void UpdateOverride(void*, float dt) {
    gSeen.push_back("Update");
    gDt = dt;
}
// Records the call first, because the failure leaves the function. It may only be reached through
// a call that sets a trap.
void FailingSlot(void*) {
    gSeen.push_back("fail");
    jit_nullcheck_fail();
}

// A script class derived from a base: the base's table copied, some slots
// replaced, in a writable block of its own.
struct Derived {
    CompleteObjectLocator locator;
    // Room for the locator pointer and up to 15 slots; the largest base table listed below has 11.
    void* block[16];
    ZbBehaviour object{};
    // The object and the block point into this same struct, so a Derived must stay where it was
    // built: a copy would still use the first one's table.
    explicit Derived(ZbBase base) {
        void** t = ZbBaseTable(base);
        // Copied by value from the word before slot 0, so the block refers to a locator of its
        // own.
        locator = *static_cast<CompleteObjectLocator*>(t[-1]);
        block[0] = &locator;
        for (int i = 0; i < ZbBaseSlotCount(base); ++i)
            block[i + 1] = t[i];
        object.vtable = block + 1;
        object.count = 1;
    }
    void** Table() { return block + 1; }
};

}  // namespace

TEST(ZbBehaviours, SlotCountsFollowTheBaseClasses) {
    struct Row {
        ZbBase base;
        int slots;
    };
    const Row rows[] = {{ZbBase::GameBehaviour, 11}, {ZbBase::ObjectBehaviour, 10}, {ZbBase::CharacterBehaviour, 9},
                        {ZbBase::SceneBehaviour, 8}, {ZbBase::ButtonBehaviour, 8},  {ZbBase::InterfaceBehaviour, 8},
                        {ZbBase::AudioSource, 3},    {ZbBase::EditorPlugin, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.base));
        EXPECT_EQ(ZbBaseSlotCount(r.base), r.slots);
        void** t = ZbBaseTable(r.base);
        auto* loc = static_cast<CompleteObjectLocator*>(t[-1]);
        EXPECT_EQ(loc->signature, kNativeTableMark);
        EXPECT_EQ(loc->nativeSlots, static_cast<uint32_t>(r.slots));
        for (int i = 0; i < r.slots; ++i)
            EXPECT_NE(t[i], nullptr) << i;
        // The first word of a prototype is its table pointer.
        EXPECT_EQ(*static_cast<void***>(ZbBasePrototype(r.base)), t);
    }
    // In a ten-slot table the last index is 9, which is ObjectOnContactEnd; the character and
    // scene constants are likewise the last of 9 and 8 slots.
    EXPECT_EQ(zbslot::GameUpdate, 5);
    EXPECT_EQ(zbslot::ObjectOnContactEnd, 9);
    EXPECT_EQ(zbslot::CharacterFixedUpdate, 8);
    EXPECT_EQ(zbslot::SceneFixedUpdate, 7);
    // The wrapper layout: handle at 16, entity id at 24, as the object
    // behaviour's natives read it.
    ZbBehaviour b{};
    ObjectBehaviour o{};
    // Offsets are measured as the distance in bytes between the addresses of an object and its
    // field.
    auto at = [](const void* base, const void* field) {
        return static_cast<const char*>(field) - static_cast<const char*>(base);
    };
    EXPECT_EQ(at(&b, &b.obj), 16);
    EXPECT_EQ(at(&b, &b.ID), 24);
    EXPECT_EQ(at(&o, &o.ID), 24);
}

TEST(ZbBehaviours, OverridingOnlyUpdateKeepsTheEmptyDefaults) {
    Derived d(ZbBase::GameBehaviour);
    d.Table()[zbslot::GameUpdate] = reinterpret_cast<void*>(&UpdateOverride);
    gSeen.clear();
    // Update is left out because its replacement would add to gSeen, which must stay empty to show
    // that the other slots ran nothing of the test's.
    for (int slot = zbslot::GameAwake; slot < zbslot::GameSlots; ++slot)
        if (slot != zbslot::GameUpdate) {
            EXPECT_TRUE(ZbCallSlot(&d.object, slot)) << slot;
        }
    EXPECT_TRUE(gSeen.empty());
    EXPECT_TRUE(ZbCallSlot(&d.object, zbslot::GameUpdate, 0.25f));
    EXPECT_EQ(gSeen, (std::vector<std::string>{"Update"}));
    // 0.25 has an exact float form, so equality shows that the argument arrived unchanged.
    EXPECT_EQ(gDt, 0.25f);
}

TEST(ZbBehaviours, PluginLoadDefaultsToFalse) {
    Derived d(ZbBase::EditorPlugin);
    EXPECT_FALSE(ZbCallLoad(&d.object));
    // The object's table pointer leads to this block, so a patched slot takes effect at the next
    // call.
    d.Table()[zbslot::PluginLoad] = reinterpret_cast<void*>(+[](void*) { return true; });
    EXPECT_TRUE(ZbCallLoad(&d.object));
    d.Table()[zbslot::PluginLoad] = reinterpret_cast<void*>(&FailingSlot);
    TrapLog log;
    // A Load that fails gives the same answer as one that returns false; only the log tells them
    // apart.
    EXPECT_FALSE(ZbCallLoad(&d.object));
}

TEST(ZbBehaviours, FailingSlotIsCaughtByItsOwnTrap) {
    Derived d(ZbBase::ObjectBehaviour);
    d.Table()[zbslot::ObjectRender] = reinterpret_cast<void*>(&FailingSlot);
    TrapLog log;
    gSeen.clear();
    EXPECT_FALSE(ZbCallSlot(&d.object, zbslot::ObjectRender));
    // The failure before it does not keep the next slot from running.
    EXPECT_TRUE(ZbCallSlot(&d.object, zbslot::ObjectUpdate, 1.0f));
    EXPECT_EQ(executionContextIndex, -1);
    EXPECT_TRUE(log.Contains("nullcheck fail"));
    // A null object has nothing to call and counts as success.
    EXPECT_TRUE(ZbCallSlot(nullptr, zbslot::ObjectRender));
}

namespace {

// The map is sorted by id, so Entities lists the ids in ascending order. The lists own one
// reference to each behaviour.
std::map<uint32_t, std::vector<void*>> gLists;
void Entities(std::vector<uint32_t>& out) {
    for (auto& e : gLists)
        out.push_back(e.first);
}
// An id without an entry gives null. The result points at the stored list itself, so a behaviour
// removed during a walk changes what it points to.
const std::vector<void*>* ListOf(uint32_t entity) {
    auto it = gLists.find(entity);
    return it == gLists.end() ? nullptr : &it->second;
}

struct Visitor : Struct {
    void* first;
};
std::vector<int> gVisited;
void* gRemoveOnVisit = nullptr;
uint32_t gRemoveFrom = 0;
// Sits in slot 2 of the visitor's table. Id 13 fails before the removal step, which therefore
// waits for the next behaviour visited.
void Visit(Visitor*, Probe* behaviour) {
    gVisited.push_back(behaviour->id);
    if (behaviour->id == 13)
        jit_fail("visit broke");
    if (gRemoveOnVisit) {
        auto& l = gLists[gRemoveFrom];
        l.erase(std::remove(l.begin(), l.end(), gRemoveOnVisit), l.end());
        // Clearing the global in the same step makes the removal happen once. The reference
        // dropped is the one the list held.
        StructDeref(std::exchange(gRemoveOnVisit, nullptr));
    }
}

Visitor* MakeVisitor() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = 3;
        return l;
    }();
    // The first two slots are null, so a visitor is freed with zbFreeObject and must not lose its
    // last reference through StructDeref.
    static NativeTable<3> table{&locator, {nullptr, nullptr, reinterpret_cast<void*>(&Visit)}};
    auto* v = static_cast<Visitor*>(zbAllocObject(sizeof(Visitor)));
    v->vtable = table.Table();
    v->count = 1;
    return v;
}

struct Hooks {
    Hooks() {
        gZbBehaviourEntities = &Entities;
        gZbEntityBehaviours = &ListOf;
        gVisited.clear();
    }
    // Runs also when an assertion leaves the test early, so neither the lists nor the hooks carry
    // over into the next test.
    ~Hooks() {
        for (auto& e : gLists)
            for (void* b : e.second)
                StructDeref(b);
        gLists.clear();
        gZbBehaviourEntities = nullptr;
        gZbEntityBehaviours = nullptr;
    }
};

}  // namespace

TEST(ZbBehaviours, GetBehavioursWalksEntitiesFromTheLast) {
    Hooks hooks;
    gLists[1] = {Probe::Make(10), Probe::Make(11)};
    gLists[2] = {Probe::Make(20)};
    Visitor* v = MakeVisitor();
    GetBehaviours(v);
    // Entity 2 comes before entity 1, but within an entity the behaviours keep their list order.
    EXPECT_EQ(gVisited, (std::vector<int>{20, 10, 11}));
    gVisited.clear();
    GetBehaviours_1(1, v);
    EXPECT_EQ(gVisited, (std::vector<int>{10, 11}));
    gVisited.clear();
    // A stale or unknown entity id calls nothing.
    GetBehaviours_1(1 | (5u << 20), v);
    GetBehaviours_1(99, v);
    EXPECT_TRUE(gVisited.empty());
    zbFreeObject(v);
}

TEST(ZbBehaviours, GetBehavioursSkipsFailuresAndRemovedBehaviours) {
    Hooks hooks;
    TrapLog log;
    Probe* removed = Probe::Make(12);
    gLists[1] = {Probe::Make(13), Probe::Make(11), removed};
    Visitor* v = MakeVisitor();
    // The failing call (13) skips only itself; 11 removes 12 before its turn.
    gRemoveOnVisit = removed;
    gRemoveFrom = 1;
    Probe::Destroyed() = 0;
    // True, because the failure of 13 is caught around its own visit and does not reach this outer
    // trap.
    EXPECT_TRUE(Trapped([&] { GetBehaviours(v); }));
    EXPECT_EQ(gVisited, (std::vector<int>{13, 11}));
    EXPECT_EQ(Probe::Destroyed(), 1) << "the removed behaviour goes once the walk lets it go";
    EXPECT_TRUE(log.Contains("fail: visit broke"));
    EXPECT_EQ(executionContextIndex, -1);
    zbFreeObject(v);
}

namespace {
int32_t EntityOf(const TBrnObjRef& ref) { return ref.IsEmpty() ? -1 : 77; }
}  // namespace

TEST(ZbBehaviours, GetEntityOfAWrapper) {
    ZbBehaviour wrapper{};
    // Without a hook the answer is -1.
    EXPECT_EQ(ObjectGetEntity(&wrapper), -1);
    gZbEntityOfObject = &EntityOf;
    // The hook is set now, but the wrapper's reference is empty, so the answer is still -1 and not
    // 77.
    EXPECT_EQ(ObjectGetEntity(&wrapper), -1);
    gZbEntityOfObject = nullptr;
    TrapLog log;
    EXPECT_FALSE(Trapped([] { ObjectGetEntity(nullptr); }));
}
