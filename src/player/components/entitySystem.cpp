/*
 * Hands out entity ids, keeps one component pool per type and delivers events to the owners
 * subscribed on an entity. Destruction runs the destroy callbacks, empties the pools, raises the
 * index's generation and then frees the index, so older ids stop matching. An event goes from the
 * entity's EEvents list through the handler table of each receiver's class, so a handler must be
 * registered and the owner subscribed before anything arrives. Callbacks and handlers may call
 * back into the hub, and several steps are ordered to allow for that.
 */
#include "player/components/entitySystem.h"

#include <cstdlib>
#include <cstring>

#include "base/wxlog.h"

namespace {

// Generations stop below 0x800, so that every id stays below 2^31: the
// runtime holds ids as int with -1 for none and takes a negative one for none.
constexpr uint16_t kRetiredGeneration = 0x800;

// (x + 1) * 1.5, truncated: the growth rule of both integer sets.
uint32_t GrownCapacity(uint32_t x) { return static_cast<uint32_t>((static_cast<double>(x) + 1.0) * 1.5); }

// T must be a plain value type, since realloc moves elements as bytes. The new tail is zeroed
// because Contains reads slots that nothing was ever inserted into.
template <class T>
T* Regrow(T* old, uint32_t oldCount, uint32_t newCount) {
    T* fresh = static_cast<T*>(std::realloc(old, sizeof(T) * newCount));
    if (!fresh)
        std::abort();  // as the allocator would
    std::memset(fresh + oldCount, 0, sizeof(T) * (newCount - oldCount));
    return fresh;
}

}  // namespace

// ---- SparseIntegerSet ----

SparseIntegerSet::~SparseIntegerSet() {
    std::free(dense);
    std::free(sparse);
}

bool SparseIntegerSet::Insert(uint32_t x) {
    if (x >= capacity) {
        // Growing for 10 gives 16 slots and for 0 gives 1, so slot x exists afterwards. dense
        // grows alongside, as every value below capacity may be held at once.
        const uint32_t grown = GrownCapacity(x);
        dense = Regrow(dense, capacity, grown);
        sparse = Regrow(sparse, capacity, grown);
        capacity = grown;
    }
    if (Contains(x))
        return true;
    sparse[x] = count;
    dense[count] = x;
    ++count;
    return false;
}

bool SparseIntegerSet::Delete(uint32_t x) {
    if (x >= capacity || count == 0 || !Contains(x))
        return false;
    const uint32_t pos = sparse[x];
    const uint32_t last = dense[count - 1];
    // The last value fills the hole: deleting 4 from {4, 7, 9} leaves {9, 7}, which also changes
    // the order Pop follows.
    dense[pos] = last;
    sparse[last] = pos;
    --count;
    return true;
}

uint32_t SparseIntegerSet::Pop() {
    if (count == 0)
        return 0xFFFFFFFF;
    return dense[--count];
}

// ---- DenseIntegerSet ----

DenseIntegerSet::~DenseIntegerSet() { std::free(bits); }

bool DenseIntegerSet::Insert(uint32_t x) {
    if (x >= capacity) {
        const uint32_t grown = GrownCapacity(x);
        // Capacity counts bits, storage counts bytes. Inserting 0 and then 1 raises capacity from
        // 1 to 3 within one byte, so nothing is reallocated and the spare bits are still zero.
        const uint32_t oldBytes = (capacity + 7) / 8, newBytes = (grown + 7) / 8;
        if (newBytes != oldBytes)
            bits = Regrow(bits, oldBytes, newBytes);
        capacity = grown;
    }
    const bool was = Contains(x);
    bits[x / 8] |= static_cast<uint8_t>(1u << (x % 8));
    return was;
}

bool DenseIntegerSet::Delete(uint32_t x) {
    if (x >= capacity)
        return false;
    const bool was = Contains(x);
    bits[x / 8] &= static_cast<uint8_t>(~(1u << (x % 8)));
    return was;
}

// ---- EEntityHub ----

EEntityHub EEntityHub::instance;

EEntityHub::EEntityHub() {
    // The all-entity send reads this pool without creating it.
    assure<EEvents>();
}

// Frees the pools from the last type to the first without running destroy callbacks; Reset is the
// call that runs them.
EEntityHub::~EEntityHub() {
    for (size_t i = pools.size(); i-- > 0;)
        pools[i].reset();
}

// A free index already carries its next generation, so a match alone is not enough: after entity 5
// dies, 0x100005 matches although it has not been issued. A retired index is not in freeIds, hence
// its own test.
bool EEntityHub::IsAlive(uint32_t entity) const {
    const uint32_t index = entity & kEntityIndexMask;
    const uint32_t generation = entity >> kGenerationShift;
    return index < nextId && generation != kRetiredGeneration && generations[index] == generation &&
           !freeIds.Contains(index);
}

uint32_t EEntityHub::CreateEntity() {
    uint32_t index;
    if (!freeIds.IsEmpty()) {
        index = freeIds.Pop();
    } else {
        if (nextId >= kEntityIndexCount) {
            BRN_LOG(wxLOG_Error, L"too many entities: all %d entity ids are in use", int(kEntityIndexCount));
            return kNoEntity;
        }
        index = nextId++;
        generations.push_back(0);
    }
    const uint32_t id = index | (uint32_t(generations[index]) << kGenerationShift);
    // The id must already count as live here, since FAdd tests it. Each new entity gets an
    // EParent, which lets Reset use that pool as its list of entities.
    if (currentParent == -1)
        FAdd<EParent>(id, EParent{-1, 0, -1.0f});
    else
        FAdd<EParent>(id, EParent{currentParent, currentDepth, -1.0f});
    return id;
}

// Affects only entities created afterwards: their depth is 1 under a root and 0 without a parent.
void EEntityHub::SetParent(int parent) {
    const EParent* p = parent == -1 ? nullptr : FGet<EParent>(static_cast<uint32_t>(parent));
    if (parent != -1 && !p) {
        BRN_LOG(wxLOG_Warning, L"parent entity %u does not exist; new entities become roots", unsigned(parent));
    }
    currentParent = p ? parent : -1;
    currentDepth = p ? p->depth + 1 : 0;
}

void EEntityHub::DestroyEntity(uint32_t entity) {
    if (!IsAlive(entity))
        return;
    const uint32_t index = entity & kEntityIndexMask;
    // A destroy callback may destroy the entity again; only the first call acts.
    if (dying.Insert(index))
        return;
    // Callbacks run before the first removal, so each can still read the entity's other components
    // through the live id. Pools are reached by index because a callback may create one and
    // reallocate the vector.
    for (size_t i = pools.size(); i-- > 0;) {
        if (pools[i] && pools[i]->Contains(entity))
            RunCallback(destroyCallbacks, uint32_t(i), entity);
    }
    for (size_t i = pools.size(); i-- > 0;) {
        if (pools[i])
            pools[i]->Remove(entity);
    }
    listening.Remove(entity);
    // Cleared before the index is freed, or the next entity given this index could not be
    // destroyed.
    dying.Delete(index);
    // Index reuse with a new generation; an index whose generations ran out
    // is retired for good.
    if (++generations[index] == kRetiredGeneration)
        return;
    freeIds.Insert(index);
}

bool EEntityHub::AcceptAdd(uint32_t entity, bool held, const std::string& typeName) const {
    if (!IsAlive(entity)) {
        BRN_LOG(wxLOG_Warning, L"component %s not added: entity %u does not exist", typeName, unsigned(entity));
        return false;
    }
    if (held) {
        BRN_LOG(wxLOG_Warning, L"component %s not added: entity %u already has one", typeName, unsigned(entity));
        return false;
    }
    return true;
}

// Returns owner even when a stale id kept it from being recorded.
EComponent* EEntityHub::AddComponent(uint32_t entity, uint32_t classId, EComponent* owner) {
    EComponents* c = FGet<EComponents>(entity);
    if (!c) {
        c = FAdd<EComponents>(entity);
        if (!c)
            return owner;
        c->map = std::make_unique<Dictionary<int, EComponent*>>();
    }
    c->map->Set(static_cast<int>(classId), owner);
    return owner;
}

EComponent* EEntityHub::GetComponent(uint32_t entity, uint32_t classId) {
    EComponents* c = FGet<EComponents>(entity);
    if (!c || !c->map)
        return nullptr;
    EComponent** found = c->map->TryGetValue(static_cast<int>(classId));
    return found ? *found : nullptr;
}

void EEntityHub::Reset() {
    // A copy, since each destruction edits the pool being listed. Ids that a callback has already
    // destroyed are ignored by DestroyEntity. Generations carry on, so ids from before the reset
    // stay stale.
    std::vector<uint32_t> live = assure<EParent>().Entities();
    for (size_t i = live.size(); i-- > 0;)
        DestroyEntity(live[i]);
    currentParent = -1;
    currentDepth = 0;
}

// ---- events ----

void EEntityHub::RegisterEvent(uint64_t classId, uint64_t eventId, EEventHandler handler) {
    if (classId >= eventHandlers.size())
        eventHandlers.resize(classId + 1);
    auto& map = eventHandlers[classId];
    // Dispatch masks the id in the same way; the two must agree or the lookup misses.
    const uint32_t key = static_cast<uint32_t>(eventId) & kEntityIndexMask;
    if (map.Contains(key))
        map.Get(key) = handler;
    else
        map.Emplace(key, handler);
}

void EEntityHub::Dispatch(uint64_t eventId, uint32_t entity, const void* arg) {
    auto& pool = assure<EEvents>();
    const EEvents* events = pool.TryGet(entity);
    if (!events || events->subscriptions.empty())
        return;
    const uint32_t key = static_cast<uint32_t>(eventId) & kEntityIndexMask;
    // Handlers may subscribe, unsubscribe or destroy owners: call only the
    // receivers present at the start that are still subscribed.
    ESubscription inlineCopy[4];
    std::vector<ESubscription> heapCopy;
    const ESubscription* receivers = inlineCopy;
    const size_t n = events->subscriptions.size();
    if (n <= 4) {
        std::copy(events->subscriptions.begin(), events->subscriptions.end(), inlineCopy);
    } else {
        heapCopy = events->subscriptions;
        receivers = heapCopy.data();
    }
    for (size_t i = 0; i < n; ++i) {
        const ESubscription s = receivers[i];
        if (s.classId >= eventHandlers.size())
            continue;
        auto& map = eventHandlers[s.classId];
        if (!map.Contains(key))
            continue;
        // No handler has run before the first receiver. For later ones the list is fetched again,
        // as a handler may have moved or removed it: if A's handler unsubscribes B, B is skipped
        // and C is still called.
        if (i > 0) {
            const EEvents* now = pool.TryGet(entity);
            if (!now)
                return;
            bool still = false;
            for (const ESubscription& t : now->subscriptions)
                still |= (t.owner == s.owner && t.classId == s.classId);
            if (!still)
                continue;
        }
        map.Get(key)(s.owner, arg);
    }
}

void EEntityHub::SendEventById(uint64_t eventId, uint32_t entity, const void* arg) { Dispatch(eventId, entity, arg); }

void EEntityHub::SendEventAllById(uint64_t eventId, const void* arg) {
    const auto& ids = assure<EEvents>().Entities();
    const size_t n = ids.size();
    if (n == 0)
        return;
    // Entities destroyed during the send fail the pool's id test and are
    // skipped; ones subscribed during it are not in the snapshot.
    std::vector<uint32_t> snapshot(ids.begin(), ids.end());
    for (size_t i = n; i-- > 0;)
        Dispatch(eventId, snapshot[i], arg);
}

// ---- owners ----

namespace {

// The entity's subscription list, made on first need; null for a dead entity.
EEvents* SubscriptionsOf(uint32_t entity) {
    EEvents* events = EE()->FGet<EEvents>(entity);
    return events ? events : EE()->FAdd<EEvents>(entity);
}

}  // namespace

// Leaves the entity and its subscriptions alone. A dying owner must destroy the entity or call
// RemoveEvents, or Dispatch would call through a dead pointer.
EComponent::~EComponent() = default;

// Owners A then B, followed by a behaviour's entry C, are called in the order B, A, C. An owner
// that subscribes twice is called twice per event.
void EComponent::AddEvents(uint64_t classId) {
    EEvents* events = SubscriptionsOf(entity);
    if (!events)
        return;
    events->subscriptions.insert(events->subscriptions.begin(), ESubscription{uint32_t(classId), this});
}

void EComponent::RemoveEvents() {
    EEvents* events = EE()->FGet<EEvents>(entity);
    if (!events)
        return;
    auto& subs = events->subscriptions;
    std::erase_if(subs, [this](const ESubscription& s) { return s.owner == this; });
}

// The list belongs to the behaviour's entity, while owner is what the handler receives.
// RemoveEvents on that owner finds the entry only when both share one entity.
void EBehaviour::AddEvents(uint64_t classId, EComponent* owner) {
    EEvents* events = SubscriptionsOf(entity);
    if (!events)
        return;
    events->subscriptions.push_back(ESubscription{uint32_t(classId), owner});
}
