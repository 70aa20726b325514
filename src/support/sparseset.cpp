/*
 * Every edit here keeps three things in step: the sparse positions, the packed ids and the derived
 * class's values. The ids move first, then a virtual hook makes the same move on the values.
 */
#include "support/sparseset.h"

namespace brn {

// The caller makes sure the id's index is not held yet; a second entry for it would leave the
// first unreachable through the sparse array.
uint32_t SparseSetBase::Append(uint32_t id) {
    const uint32_t index = id & kIndexMask;
    if (index >= m_sparse.size())
        m_sparse.resize(index + 1, kAbsent);
    const uint32_t pos = static_cast<uint32_t>(m_packed.size());
    ++m_changes;
    m_sparse[index] = pos;
    m_packed.push_back(id);
    return pos;
}

bool SparseSetBase::Remove(uint32_t id) {
    if (!Contains(id))
        return false;
    ++m_changes;
    const uint32_t index = id & kIndexMask;
    const uint32_t pos = m_sparse[index];
    const uint32_t last = m_packed.back();
    m_packed[pos] = last;
    m_sparse[last & kIndexMask] = pos;
    // Comes after the write for last: when id is itself the last element both writes hit the same
    // slot, and kAbsent has to win.
    m_sparse[index] = kAbsent;
    m_packed.pop_back();
    MoveLastValueTo(pos);
    return true;
}

void SparseSetBase::SwapAt(size_t a, size_t b) {
    if (a == b)
        return;
    std::swap(m_packed[a], m_packed[b]);
    m_sparse[m_packed[a] & kIndexMask] = static_cast<uint32_t>(a);
    m_sparse[m_packed[b] & kIndexMask] = static_cast<uint32_t>(b);
    SwapValues(a, b);
}

void SparseSetBase::Respect(const SparseSetBase& other) {
    size_t next = 0;
    for (uint32_t id : other.m_packed) {
        const uint32_t pos = Position(id);
        if (pos == kAbsent)
            continue;
        SwapAt(next++, pos);
    }
}

void SparseSetBase::Permute(const std::vector<uint32_t>& order) {
    std::vector<uint32_t> packed;
    packed.reserve(order.size());
    for (uint32_t from : order)
        packed.push_back(m_packed[from]);
    m_packed = std::move(packed);
    for (size_t i = 0; i < m_packed.size(); ++i)
        m_sparse[m_packed[i] & kIndexMask] = static_cast<uint32_t>(i);
    PermuteValues(order);
}

}  // namespace brn
