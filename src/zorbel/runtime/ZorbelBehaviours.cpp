// Behaviour base classes: tables of empty defaults, slot calls and the
// walks over the behaviours of scene objects.

#include "zorbel/runtime/ZorbelBehaviours.h"

#include <algorithm>
#include <array>

#include "data/brnobjref.h"
#include "zorbel/runtime/ZorbelRuntime.h"

// Builds the default tables and prototype objects that script behaviours derive from, and runs
// script code on live behaviours. Slot, load and closure calls go through ZbTrappedCall, so a
// script failure ends that one call and comes back as a result. The three hooks below link this
// code to the scenes: until they are set, walks do nothing and entity lookups give -1. Tables and
// prototypes are built on first use and never freed, so pointers to them stay valid.
ZbEntityOfObject gZbEntityOfObject = nullptr;
ZbBehaviourEntities gZbBehaviourEntities = nullptr;
ZbEntityBehaviours gZbEntityBehaviours = nullptr;

namespace {

// Sizes the shared table type for the largest class: game behaviours have 11 slots, object
// behaviours 10, the others fewer.
constexpr int kMostSlots = zbslot::GameSlots;

void Nothing(void*) {}
void FreeObject(void* self) { zbFreeObject(self); }
bool LoadDefault(void*) { return false; }

struct BaseTable {
    CompleteObjectLocator locator;
    NativeTable<kMostSlots> table;
};

// Each table holds the address of the locator beside it, so the array is allocated once and never
// moved or copied.
BaseTable& TableOf(ZbBase base) {
    static std::array<BaseTable, kZbBaseCount>* tables = [] {
        auto* all = new std::array<BaseTable, kZbBaseCount>();
        for (int b = 0; b < kZbBaseCount; ++b) {
            BaseTable& t = (*all)[b];
            t.locator.signature = kNativeTableMark;
            // The class's own slot count, not the array's: an EditorPlugin records 4 although all
            // 11 entries are filled.
            t.locator.nativeSlots = static_cast<uint32_t>(ZbBaseSlotCount(static_cast<ZbBase>(b)));
            t.table.locator = &t.locator;
            for (void*& s : t.table.slots)
                s = reinterpret_cast<void*>(&Nothing);
            t.table.slots[1] = reinterpret_cast<void*>(&FreeObject);
        }
        (*all)[static_cast<int>(ZbBase::EditorPlugin)].table.slots[zbslot::PluginLoad] =
            reinterpret_cast<void*>(&LoadDefault);
        return all;
    }();
    return (*tables)[static_cast<int>(base)];
}

// ZbTrappedCall passes a single context pointer, so the call's arguments travel in a struct on the
// caller's stack.
struct SlotCall {
    void* object;
    void* fn;
    int form;  // 0 none, 1 float, 2 pointer
    float f;
    void* p;
};

void RunSlot(void* context) {
    auto* c = static_cast<SlotCall*>(context);
    switch (c->form) {
    case 0: reinterpret_cast<void (*)(void*)>(c->fn)(c->object); break;
    case 1: reinterpret_cast<void (*)(void*, float)>(c->fn)(c->object, c->f); break;
    default: reinterpret_cast<void (*)(void*, void*)>(c->fn)(c->object, c->p); break;
    }
}

// The slot must come from the behaviour's own class, as positions differ: Update is 5 for an
// object behaviour but 7 for a character.
bool CallSlot(void* behaviour, int slot, int form, float f, void* p) {
    auto* s = static_cast<Struct*>(behaviour);
    if (!s || !s->vtable || slot < 0 || !s->vtable[slot])
        return true;
    SlotCall call{behaviour, s->vtable[slot], form, f, p};
    return ZbTrappedCall(&RunSlot, &call) == ZbTrapResult::Done;
}

struct ClosureCall {
    void* closure;
    void* behaviour;
};

void RunClosure(void* context) {
    auto* c = static_cast<ClosureCall*>(context);
    void* fn = static_cast<Struct*>(c->closure)->vtable[2];
    reinterpret_cast<void (*)(void*, void*)>(fn)(c->closure, c->behaviour);
}

// Calls the closure with each behaviour of a snapshot of one list. Each
// behaviour is referenced during its call; one that left the live list
// meanwhile is skipped.
void CallEach(void* closure, uint32_t entity) {
    const std::vector<void*>* live = gZbEntityBehaviours ? gZbEntityBehaviours(entity) : nullptr;
    if (!live || live->empty())
        return;
    // Script code may attach or remove behaviours during the walk, which would invalidate
    // iterators into the live list.
    std::vector<void*> snapshot = ZbNoThrow([&] { return *live; });
    // All references are taken before the first call and held to the end, so no address in the
    // snapshot can be reused by a new object and pass the search below by mistake.
    for (void* b : snapshot)
        StructRef(b);
    for (void* b : snapshot) {
        // Fetched again each round, since the previous call may have changed the list or removed
        // the entity.
        live = gZbEntityBehaviours(entity);
        if (!b || !live || std::find(live->begin(), live->end(), b) == live->end())
            continue;
        ClosureCall call{closure, b};
        ZbTrappedCall(&RunClosure, &call);
    }
    for (void* b : snapshot)
        StructDeref(b);
}

}  // namespace

int ZbBaseSlotCount(ZbBase base) {
    switch (base) {
    case ZbBase::GameBehaviour: return zbslot::GameSlots;
    case ZbBase::ObjectBehaviour: return zbslot::ObjectSlots;
    case ZbBase::CharacterBehaviour: return zbslot::CharacterSlots;
    case ZbBase::SceneBehaviour: return zbslot::SceneSlots;
    case ZbBase::ButtonBehaviour: return zbslot::ButtonSlots;
    case ZbBase::InterfaceBehaviour: return zbslot::InterfaceSlots;
    case ZbBase::AudioSource: return zbslot::AudioSlots;
    case ZbBase::EditorPlugin: return zbslot::PluginSlots;
    }
    return 2;
}

void** ZbBaseTable(ZbBase base) { return TableOf(base).table.Table(); }

void* ZbBasePrototype(ZbBase base) {
    static std::array<ZbBehaviour, kZbBaseCount>* prototypes = [] {
        auto* all = new std::array<ZbBehaviour, kZbBaseCount>();
        // The count of 1 is never given up here, so balanced references cannot bring a prototype
        // to zero and free an element inside this array.
        for (int b = 0; b < kZbBaseCount; ++b) {
            (*all)[b].vtable = ZbBaseTable(static_cast<ZbBase>(b));
            (*all)[b].count = 1;
            (*all)[b].obj = nullptr;
            (*all)[b].ID = -1;
        }
        return all;
    }();
    return &(*prototypes)[static_cast<int>(base)];
}

bool ZbCallSlot(void* behaviour, int slot) { return CallSlot(behaviour, slot, 0, 0, nullptr); }
bool ZbCallSlot(void* behaviour, int slot, float value) { return CallSlot(behaviour, slot, 1, value, nullptr); }
bool ZbCallSlot(void* behaviour, int slot, void* argument) { return CallSlot(behaviour, slot, 2, 0, argument); }

void ZbDestroyBehaviours(std::vector<void*>& behaviours, int onDestroySlot) {
    std::vector<void*> list;
    list.swap(behaviours);
    for (void* b : list) {
        // The result is ignored on purpose of order: even after a failed OnDestroy the reference
        // is still dropped.
        ZbCallSlot(b, onDestroySlot);
        ZbReleaseTrapped(b);
    }
    // If A's OnDestroy attaches C while A and B are being destroyed, C lands in the emptied vector
    // and is released here.
    for (void* b : behaviours)
        ZbReleaseTrapped(b);
    behaviours.clear();
}

namespace {
// RunSlot discards return values, so Load has its own context with room for the answer.
struct LoadCall {
    void* plugin;
    bool result;
};
void RunLoad(void* context) {
    auto* c = static_cast<LoadCall*>(context);
    void* fn = static_cast<Struct*>(c->plugin)->vtable[zbslot::PluginLoad];
    c->result = reinterpret_cast<bool (*)(void*)>(fn)(c->plugin);
}
}  // namespace

bool ZbCallLoad(void* plugin) {
    auto* s = static_cast<Struct*>(plugin);
    if (!s || !s->vtable || !s->vtable[zbslot::PluginLoad])
        return false;
    LoadCall call{plugin, false};
    if (ZbTrappedCall(&RunLoad, &call) != ZbTrapResult::Done)
        return false;
    return call.result;
}

int32_t ObjectGetEntity(void* wrapper) {
    if (!wrapper)
        jit_nullcheck_fail();
    auto* w = static_cast<ZbBehaviour*>(wrapper);
    if (!w->obj || !gZbEntityOfObject)
        return -1;
    // The handle is viewed in place as a TBrnObjRef, without making a second counted reference.
    return gZbEntityOfObject(*reinterpret_cast<const TBrnObjRef*>(&w->obj));
}

void GetBehaviours(void* closure) {
    return ZbNoThrow([&] {
        if (!closure)
            jit_nullcheck_fail();
        if (!gZbBehaviourEntities || !gZbEntityBehaviours)
            return;
        std::vector<uint32_t> entities;
        gZbBehaviourEntities(entities);
        // The walk holds a list of its own across script calls: a failing call
        // comes back to the trap of that call, never past this frame.
        for (size_t i = entities.size(); i-- > 0;)
            CallEach(closure, entities[i]);
    });
}

void GetBehaviours_1(int32_t entity, void* closure) {
    if (!closure)
        jit_nullcheck_fail();
    if (!gZbEntityBehaviours)
        return;
    CallEach(closure, static_cast<uint32_t>(entity));
}
