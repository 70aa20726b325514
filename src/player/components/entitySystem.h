// The entity hub: run-time entities, their component pools, the entity
// hierarchy and the events that reach the owners of entities.
//
// An entity id keeps its index in the low 20 bits and a generation in the
// upper 12, so an id held past its entity's destruction never reaches the
// entity that reuses the index.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/dictionary.h"
#include "support/sparseset.h"

class EComponent;
class EEntityHub;
struct EEvents;

// Numbers types per tag in order of first use.
template <class Tag>
class family {
    static inline std::atomic<uint64_t> counter{0};

public:
    template <class T>
    static uint64_t type() {
        static const uint64_t value = counter++;
        return value;
    }
};

constexpr uint32_t kEntityIndexMask = 0xFFFFF;
constexpr uint32_t kEntityIndexCount = 1u << 20;
constexpr uint32_t kGenerationShift = 20;
// Never a live id: its generation is one no entity is given.
constexpr uint32_t kNoEntity = 0xFFFFFFFF;

// A set of small unsigned values with insertion order (the hub's free ids).
class SparseIntegerSet {
public:
    SparseIntegerSet() = default;
    ~SparseIntegerSet();
    SparseIntegerSet(const SparseIntegerSet&) = delete;
    SparseIntegerSet& operator=(const SparseIntegerSet&) = delete;

    bool Insert(uint32_t x);  // true when x was already held
    bool Delete(uint32_t x);  // true when x was held
    bool Contains(uint32_t x) const { return x < capacity && sparse[x] < count && dense[sparse[x]] == x; }
    uint32_t Pop();
    void Clear() { count = 0; }
    bool IsEmpty() const { return count == 0; }
    uint32_t Count() const { return count; }
    uint32_t Capacity() const { return capacity; }

private:
    uint32_t* dense = nullptr;
    uint32_t* sparse = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// A growable bit set.
class DenseIntegerSet {
public:
    DenseIntegerSet() = default;
    ~DenseIntegerSet();
    DenseIntegerSet(const DenseIntegerSet&) = delete;
    DenseIntegerSet& operator=(const DenseIntegerSet&) = delete;

    bool Insert(uint32_t x);  // whether x was held before
    bool Delete(uint32_t x);  // whether x was held before
    bool Contains(uint32_t x) const { return x < capacity && (bits[x / 8] >> (x % 8)) & 1; }
    uint32_t Capacity() const { return capacity; }

private:
    uint8_t* bits = nullptr;
    uint32_t capacity = 0;
};

struct EParent {
    int32_t parent = -1;  // entity id, -1 for a root
    int32_t depth = 0;
    float order = -1.0f;
};

// The owners recorded on an entity by class id.
struct EComponents {
    std::unique_ptr<Dictionary<int, EComponent*>> map;
};

// Event tags.
struct Update {};
struct FixedUpdate {};
struct OnContact {};
struct OnContactEnd {};
struct SetAnimation {};
struct AnimationStopped {};

// One subscription of an owner to its entity's events.
struct ESubscription {
    uint32_t classId;
    EComponent* owner;
};
struct EEvents {
    std::vector<ESubscription> subscriptions;
};

// Handler of one event for one owner class; arg points at the event's
// argument (null for events without one).
using EEventHandler = void (*)(EComponent* owner, const void* arg);
using EEntityCallback = void (*)(uint32_t entity);

class EEntityHub {
public:
    static EEntityHub instance;

    EEntityHub();
    ~EEntityHub();
    EEntityHub(const EEntityHub&) = delete;
    EEntityHub& operator=(const EEntityHub&) = delete;

    // A new entity under the current parent; kNoEntity (logged) when every
    // index is in use.
    uint32_t CreateEntity();
    void SetParent(int parent);
    // Destroys a live entity with all its components; a stale id does nothing.
    void DestroyEntity(uint32_t entity);
    void DestroyEntity(uint32_t entity, EComponent*) { DestroyEntity(entity); }
    bool IsAlive(uint32_t entity) const;

    EComponent* AddComponent(uint32_t entity, uint32_t classId, EComponent* owner);
    EComponent* GetComponent(uint32_t entity, uint32_t classId);

    template <class T>
    static uint32_t TypeIndex() {
        return static_cast<uint32_t>(family<EEntityHub>::type<T>());
    }

    template <class T>
    brn::SparseSet<T>& assure() {
        const uint32_t i = TypeIndex<T>();
        if (i >= pools.size()) {
            pools.resize(i + 1);
            typeNames.resize(i + 1);
        }
        if (!pools[i]) {
            pools[i] = std::make_unique<brn::SparseSet<T>>();
            typeNames[i] = typeid(T).name();
        }
        return static_cast<brn::SparseSet<T>&>(*pools[i]);
    }
    template <class T>
    bool Has(uint32_t entity) {
        return assure<T>().Contains(entity);
    }
    // Adds T to a live entity that does not hold it yet. Refused (logged,
    // null) for a stale id or a second T.
    template <class T, class... Args>
    T* FAdd(uint32_t entity, Args&&... args) {
        auto& pool = assure<T>();
        if (!AcceptAdd(entity, pool.Contains(entity), typeNames[TypeIndex<T>()]))
            return nullptr;
        T& value = pool.Emplace(entity, std::forward<Args>(args)...);
        RunCallback(createCallbacks, TypeIndex<T>(), entity);
        return &value;
    }
    template <class T, class... Args>
    T* FAssignOrReplace(uint32_t entity, Args&&... args) {
        auto& pool = assure<T>();
        if (pool.Contains(entity)) {
            T& value = pool.Get(entity);
            if constexpr (!std::is_empty_v<T>) {
                value = T{std::forward<Args>(args)...};
                pool.Touch();
            }
            return &value;
        }
        return FAdd<T>(entity, std::forward<Args>(args)...);
    }
    // Runs T's destroy callback, then removes T; false when not held.
    template <class T>
    bool FRemove(uint32_t entity) {
        auto& pool = assure<T>();
        if (!pool.Contains(entity))
            return false;
        RunCallback(destroyCallbacks, TypeIndex<T>(), entity);
        return pool.Remove(entity);
    }
    // Null when the entity does not hold T.
    template <class T>
    T* FGet(uint32_t entity) {
        return assure<T>().TryGet(entity);
    }
    template <class T>
    void OnCreate(EEntityCallback cb) {
        SetCallback(createCallbacks, TypeIndex<T>(), cb);
    }
    template <class T>
    void OnDestroy(EEntityCallback cb) {
        SetCallback(destroyCallbacks, TypeIndex<T>(), cb);
    }

    // Calls f(entity, a, b) for every entity holding A and B, in A's order.
    template <class A, class B, class F>
    void View(F f) {
        auto& pa = assure<A>();
        auto& pb = assure<B>();
        const auto& ids = pa.Entities();
        for (size_t i = 0; i < ids.size(); ++i) {
            const uint32_t id = ids[i];
            if (auto* b = pb.TryGet(id))
                f(id, pa.At(i), *b);
        }
    }

    // ---- events ----
    void RegisterEvent(uint64_t classId, uint64_t eventId, EEventHandler handler);
    template <class E>
    static uint64_t EventId() {
        return family<EEvents>::type<E>();
    }
    template <class E, class... A>
    void SendEvent(uint32_t entity, const A&... arg) {
        SendEventById(EventId<E>(), entity, ArgPointer(arg...));
    }
    template <class E, class... A>
    void SendEventAll(const A&... arg) {
        SendEventAllById(EventId<E>(), ArgPointer(arg...));
    }
    void SendEventById(uint64_t eventId, uint32_t entity, const void* arg);
    void SendEventAllById(uint64_t eventId, const void* arg);
    // Owners that hold script behaviours mark their entity: the per-frame
    // updates go out only while some live entity is marked, since owners
    // without behaviours do nothing with them. The mark ends with the entity.
    void Listen(uint32_t entity) {
        if (IsAlive(entity) && !listening.Contains(entity))
            listening.Emplace(entity);
    }
    bool AnyListening() const { return !listening.Empty(); }

    // ---- inspection ----
    size_t PoolCount() const { return pools.size(); }
    brn::SparseSetBase* Pool(size_t i) const { return i < pools.size() ? pools[i].get() : nullptr; }
    const std::string& TypeName(size_t i) const { return typeNames[i]; }
    uint32_t IssuedIndices() const { return nextId; }
    bool IsFreeIndex(uint32_t index) const { return freeIds.Contains(index); }

    // Destroys every entity and forgets the parent; for tests and game reloads.
    void Reset();

private:
    static const void* ArgPointer() { return nullptr; }
    template <class A>
    static const void* ArgPointer(const A& a) {
        return &a;
    }
    bool AcceptAdd(uint32_t entity, bool held, const std::string& typeName) const;
    static void RunCallback(const std::vector<EEntityCallback>& table, uint32_t i, uint32_t entity) {
        if (i < table.size() && table[i])
            table[i](entity);
    }
    static void SetCallback(std::vector<EEntityCallback>& table, uint32_t i, EEntityCallback cb) {
        if (i >= table.size())
            table.resize(i + 1, nullptr);
        table[i] = cb;
    }
    void Dispatch(uint64_t eventId, uint32_t entity, const void* arg);

    SparseIntegerSet freeIds;           // indices of destroyed entities
    uint32_t nextId = 0;                // next fresh index
    std::vector<uint16_t> generations;  // current generation per index
    DenseIntegerSet dying;              // indices being destroyed
    std::vector<std::unique_ptr<brn::SparseSetBase>> pools;
    std::vector<std::string> typeNames;
    std::vector<brn::SparseSet<EEventHandler>> eventHandlers;
    std::vector<EEntityCallback> destroyCallbacks;
    std::vector<EEntityCallback> createCallbacks;
    struct Listener {};
    brn::SparseSet<Listener> listening;  // not a pool: no component shows in listings
    int32_t currentParent = -1;
    int32_t currentDepth = 0;
};

inline EEntityHub* EE() { return &EEntityHub::instance; }

// Base of every object that owns an entity.
class EComponent {
public:
    EComponent() : entity(EE()->CreateEntity()) {}
    virtual ~EComponent();
    EComponent(const EComponent&) = delete;
    EComponent& operator=(const EComponent&) = delete;

    template <class T>
    static uint32_t ClassId() {
        return static_cast<uint32_t>(family<EComponent>::type<T>());
    }
    // Subscribes this owner, as class classId, at the front of its entity's list.
    void AddEvents(uint64_t classId);
    // Drops this owner's subscriptions; owners that keep their entity call it
    // when they die so that no event reaches them afterwards.
    void RemoveEvents();

    uint32_t entity;
};

// EHandler<&Owner::Method>::Call adapts an owner's member function (with no
// argument or one) to an EEventHandler.
template <auto Method>
struct EHandler;
template <class Owner, void (Owner::*M)()>
struct EHandler<M> {
    static void Call(EComponent* owner, const void*) { (static_cast<Owner*>(owner)->*M)(); }
};
template <class Owner, class A, void (Owner::*M)(A)>
struct EHandler<M> {
    static void Call(EComponent* owner, const void* arg) {
        (static_cast<Owner*>(owner)->*M)(*static_cast<const std::decay_t<A>*>(arg));
    }
};

// A second subscriber base; it subscribes at the back of the list.
class EBehaviour {
public:
    explicit EBehaviour(uint32_t e) : entity(e) {}
    virtual ~EBehaviour() = default;
    static void Register(uint64_t classId, uint64_t eventId, EEventHandler handler) {
        EE()->RegisterEvent(classId, eventId, handler);
    }
    void AddEvents(uint64_t classId, EComponent* owner);
    uint32_t entity;
};
