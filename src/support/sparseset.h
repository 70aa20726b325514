// Sparse-set storage of values keyed by entity id, as the entity hub uses it.
//
// An id's low 20 bits index the sparse array; the packed array keeps the full
// id, so an id whose upper bits (its generation) differ from the stored one is
// not held. Adding appends; removing moves the last element into the hole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

namespace brn {

class SparseSetBase {
public:
    static constexpr uint32_t kIndexMask = 0xFFFFF;
    static constexpr uint32_t kAbsent = 0xFFFFFFFF;

    virtual ~SparseSetBase() = default;

    bool Contains(uint32_t id) const {
        const uint32_t index = id & kIndexMask;
        if (index >= m_sparse.size())
            return false;
        const uint32_t pos = m_sparse[index];
        return pos != kAbsent && m_packed[pos] == id;
    }
    // Position of id in the packed order; kAbsent when not held.
    uint32_t Position(uint32_t id) const {
        const uint32_t index = id & kIndexMask;
        if (index >= m_sparse.size())
            return kAbsent;
        const uint32_t pos = m_sparse[index];
        return pos != kAbsent && m_packed[pos] == id ? pos : kAbsent;
    }
    size_t Size() const { return m_packed.size(); }
    // Rises whenever an id comes or goes, or a holder says a value changed:
    // what is built from the pool knows when to build again.
    uint64_t Changes() const { return m_changes; }
    void Touch() { ++m_changes; }
    bool Empty() const { return m_packed.empty(); }
    const std::vector<uint32_t>& Entities() const { return m_packed; }

    virtual void Reserve(size_t n) { m_packed.reserve(n); }
    // Removes id; false when it was not held.
    bool Remove(uint32_t id);
    // Moves the entities that other holds too to the front, in other's order.
    void Respect(const SparseSetBase& other);
    // Drops every element.
    virtual void Reset() {
        ++m_changes;
        m_sparse.clear();
        m_packed.clear();
    }

protected:
    uint32_t Append(uint32_t id);
    virtual void SwapValues(size_t, size_t) {}
    virtual void MoveLastValueTo(size_t) {}
    void SwapAt(size_t a, size_t b);
    // Reorders the packed entries so that entry i comes from order[i].
    void Permute(const std::vector<uint32_t>& order);
    virtual void PermuteValues(const std::vector<uint32_t>&) {}

    std::vector<uint32_t> m_sparse;
    std::vector<uint32_t> m_packed;
    uint64_t m_changes = 0;
};

// Values of type T by id. An empty T (a tag) keeps no values: all holders
// share one.
template <class T>
class SparseSet final : public SparseSetBase {
    static constexpr bool kTag = std::is_empty_v<T>;

public:
    template <class... Args>
    T& Emplace(uint32_t id, Args&&... args) {
        const uint32_t pos = Append(id);
        (void)pos;
        if constexpr (kTag) {
            return m_shared;
        } else {
            // Aggregates from a value list take braces: not every compiler
            // of the fuzz build initialises them from parentheses.
            if constexpr (std::is_aggregate_v<T> && sizeof...(Args) > 0)
                m_values.push_back(T{std::forward<Args>(args)...});
            else
                m_values.emplace_back(std::forward<Args>(args)...);
            return m_values.back();
        }
    }
    // Precondition: Contains(id).
    T& Get(uint32_t id) {
        if constexpr (kTag)
            return m_shared;
        else
            return m_values[m_sparse[id & kIndexMask]];
    }
    T* TryGet(uint32_t id) {
        const uint32_t pos = Position(id);
        return pos == kAbsent ? nullptr : &At(pos);
    }
    T& At(size_t pos) {
        if constexpr (kTag)
            return m_shared;
        else
            return m_values[pos];
    }

    void Reserve(size_t n) override {
        SparseSetBase::Reserve(n);
        if constexpr (!kTag)
            m_values.reserve(n);
    }
    void Reset() override {
        SparseSetBase::Reset();
        if constexpr (!kTag)
            m_values.clear();
    }

    // Stable sort of the packed order by less(idA, idB).
    template <class Less>
    void Sort(Less less) {
        std::vector<uint32_t> order(m_packed.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return less(m_packed[a], m_packed[b]); });
        Permute(order);
    }

private:
    void SwapValues(size_t a, size_t b) override {
        if constexpr (!kTag)
            std::swap(m_values[a], m_values[b]);
    }
    void MoveLastValueTo(size_t pos) override {
        if constexpr (!kTag) {
            if (pos + 1 != m_values.size())
                m_values[pos] = std::move(m_values.back());
            m_values.pop_back();
        }
    }
    void PermuteValues(const std::vector<uint32_t>& order) override {
        if constexpr (!kTag) {
            std::vector<T> values;
            values.reserve(m_values.size());
            for (uint32_t from : order)
                values.push_back(std::move(m_values[from]));
            m_values = std::move(values);
        }
    }

    [[no_unique_address]] std::vector<std::conditional_t<kTag, char, T>> m_values;
    [[no_unique_address]] std::conditional_t<kTag, T, char> m_shared{};
};

}  // namespace brn
