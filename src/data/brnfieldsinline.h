// The in-place writes of scalar fields, inline for the callers that write
// in a loop; they need the owner's definition, which the object's header
// cannot include.
#pragma once

#include <cstring>
#include <type_traits>

#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/schema/condition.h"

template <class T>
inline TBrennacObject::EStoreResult TBrennacObject::storeScalar(int field, T value, eTypeData kind,
                                                                TSendEventEnum mode) {
    // Only a place the cache holds: the generic write finds the others (and
    // fills the cache), so that this path makes no call of its own. An empty
    // object has none.
    void* place = cachedPlace(field, kind);
    if (!place)
        return eNotStored;
    // A value object's int and float are one value: a write to one sets the
    // other too. The mirror is written whether or not the value changes.
    // Where it is no plain data-block field (or there is none), the generic
    // way decides.
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, float>) {
        const bool toFloat = field == TTValue::ValueInt && kind == TYPE_INT;
        if (toFloat || (field == TTValue::ValueFloat && kind == TYPE_FLOAT)) {
            void* mirror =
                toFloat ? cachedPlace(TTValue::ValueFloat, TYPE_FLOAT) : cachedPlace(TTValue::ValueInt, TYPE_INT);
            if (!mirror) [[unlikely]]
                return eNotStored;
            if (toFloat)
                *static_cast<float*>(mirror) = static_cast<float>(value);
            else
                *static_cast<int*>(mirror) = brnTruncToInt(static_cast<float>(value));
        }
    }
    bool same;
    if constexpr (std::is_same_v<T, bool>) {
        // Compared by the stored byte, as the generic comparison does.
        unsigned char stored;
        std::memcpy(&stored, place, 1);
        same = stored == static_cast<unsigned char>(value);
    } else {
        same = *static_cast<const T*>(place) == value;
    }
    EStoreResult result = eStored;
    if (mode == eSendAlways || !same) {
        SetDirty();
        *static_cast<T*>(place) = value;
        if (mode != eSendNever && hasHandlers())
            result = eStoredToTell;
    }
    if (m_owner)
        m_owner->SetModified(true);
    return result;
}

inline TBrennacObject::EStoreResult TBrennacObject::StoreIntInPlace(int field, int value) {
    return storeScalar(field, value, TYPE_INT, eSendChanged);
}
