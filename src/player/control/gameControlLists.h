// The tween and delay lists of game control. Callbacks run while a list is
// walked may append to any list and replace entries: an entry taken for its
// step lives outside the list until it is put back, entries to drop are
// marked while a walk runs and leave in the same pass, which keeps the order.
#pragma once

#include <cstdint>
#include <string>
#include <algorithm>
#include <utility>
#include <vector>

#include "base/tween.h"
#include "player/control/gameControl.h"

// Releases a Lua registry reference while the Lua state is open.
void luaUnrefIfOpen(int ref);

template <class E>
struct TPassList {
    std::vector<E> items;
    bool inPass = false;
    E* current = nullptr;

    // Removes the entries that match (marks them during a walk); dropped(e)
    // sees each one.
    template <class Match, class Dropped>
    void Remove(Match match, Dropped dropped) {
        if (!inPass) {
            std::erase_if(items, [&](const E& e) {
                if (!match(e))
                    return false;
                dropped(e);
                return true;
            });
            return;
        }
        for (E& e : items)
            if (!e.dead && match(e)) {
                dropped(e);
                e.dead = true;
            }
        if (current && !current->dead && match(*current)) {
            dropped(*current);
            current->dead = true;
        }
    }
    template <class Match>
    void Remove(Match match) {
        Remove(match, [](const E&) {});
    }

    // Walks the entries in place: step(entry) false drops the entry. The
    // step must not touch the entry after a call that may append to the list
    // (it is fetched again by its index afterwards).
    template <class Step, class Dropped>
    void PassInPlace(Step step, Dropped dropped) {
        inPass = true;
        size_t w = 0;
        for (size_t r = 0; r < items.size(); ++r) {
            if (items[r].dead)
                continue;
            const bool keep = step(items[r]);
            if (items[r].dead)
                continue;
            if (!keep) {
                dropped(items[r]);
                continue;
            }
            if (w != r) {
                items[w] = std::move(items[r]);
                items[r].dead = true;
            }
            ++w;
        }
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(w), items.end());
        inPass = false;
    }

    // Walks the entries; step(entry) false drops the entry. Entries appended
    // during the walk are walked too when withAppended is set, else they
    // wait for the next walk.
    template <class Step>
    void Pass(bool withAppended, Step step) {
        inPass = true;
        const size_t end = items.size();
        size_t w = 0, r = 0;
        for (; r < (withAppended ? items.size() : end); ++r) {
            if (items[r].dead)
                continue;
            E entry = std::move(items[r]);
            items[r].dead = true;
            current = &entry;
            const bool keep = step(entry);
            current = nullptr;
            if (keep && !entry.dead)
                items[w++] = std::move(entry);
        }
        for (; r < items.size(); ++r)
            if (!items[r].dead)
                items[w++] = std::move(items[r]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(w), items.end());
        inPass = false;
    }
};

struct TLuaNameTween {
    Tween tween;
    std::string name;
    bool dead = false;
};
struct TLuaRefTween {
    Tween tween;
    int ref = -1;
    bool dead = false;
};
struct TScriptTween {
    Tween tween;
    void* closure = nullptr;
    bool dead = false;
};
struct TObjTweenEntry {
    TBrnObjTween tween;
    bool dead = false;
    uint32_t slot = 0;  // of its key in the index
};
struct TLuaCodeDelay {
    double remaining = 0;
    std::string chunk;
    bool dead = false;
};
struct TScriptDelay {
    double remaining = 0;
    void* machine = nullptr;
    bool dead = false;
};
struct TLuaRefDelay {
    double remaining = 0;
    int ref = -1;
    bool dead = false;
};

// Whether an (object, field) key has an object tween, so that starting a
// tween scans the list for one to replace only when the key has one. An
// open-addressing table kept from frame to frame; each entry remembers its
// key's slot, so dropping an entry costs one decrement. A key has at most
// one tween (starting one replaces the other): its count fits a byte, and
// the counts stay small enough to be cached while a frame drops entries.
class TObjTweenIndex {
public:
    static uint64_t Key(const TBrnObjTween& t) {
        return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t.object.GetObjectPointer())) << 16) ^
               static_cast<uint64_t>(static_cast<uint32_t>(t.field)) ^ 1u;
    }
    // The slot of the key, made when missing; false when the table is too
    // full to add one (the caller rebuilds it).
    bool Find(uint64_t key, uint32_t& slot) {
        if (m_keys.empty())
            return false;
        const size_t mask = m_keys.size() - 1;
        size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (m_keys[i] != 0 && m_keys[i] != key)
            i = (i + 1) & mask;
        if (m_keys[i] == 0) {
            if ((m_used + 1) * 2 > m_keys.size())
                return false;
            m_keys[i] = key;
            ++m_used;
        }
        slot = static_cast<uint32_t>(i);
        return true;
    }
    uint8_t& Count(uint32_t slot) { return m_counts[slot]; }
    // Empties the table for about `expected` keys.
    void Reset(size_t expected) {
        size_t capacity = 64;
        while (capacity < expected * 3)
            capacity *= 2;
        m_keys.assign(capacity, 0);
        m_counts.assign(capacity, 0);
        m_used = 0;
    }

private:
    std::vector<uint64_t> m_keys;
    std::vector<uint8_t> m_counts;
    size_t m_used = 0;
};

struct TGameControl::Lists {
    TObjTweenIndex objectTweenIndex;
    TPassList<TLuaNameTween> luaNameTweens;
    TPassList<TLuaRefTween> luaRefTweens;
    TPassList<TScriptTween> scriptTweens;
    TPassList<TObjTweenEntry> objectTweens;
    TPassList<TScriptDelay> scriptDelays;
    TPassList<TLuaCodeDelay> luaCodeDelays;
    TPassList<TLuaRefDelay> luaRefDelays;
};
