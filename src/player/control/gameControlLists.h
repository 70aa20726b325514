// The tween and delay lists of game control. Callbacks run while a list is
// walked may append to any list and replace entries: an entry taken for its
// step lives outside the list until it is put back, entries to drop are
// marked while a walk runs and leave in the same pass, which keeps the order.
#pragma once

#include <string>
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

    // Removes the entries that match (marks them during a walk).
    template <class Match>
    void Remove(Match match) {
        if (!inPass) {
            std::erase_if(items, [&](const E& e) { return match(e); });
            return;
        }
        for (E& e : items)
            if (!e.dead && match(e))
                e.dead = true;
        if (current && !current->dead && match(*current))
            current->dead = true;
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

struct TGameControl::Lists {
    TPassList<TLuaNameTween> luaNameTweens;
    TPassList<TLuaRefTween> luaRefTweens;
    TPassList<TScriptTween> scriptTweens;
    TPassList<TObjTweenEntry> objectTweens;
    TPassList<TScriptDelay> scriptDelays;
    TPassList<TLuaCodeDelay> luaCodeDelays;
    TPassList<TLuaRefDelay> luaRefDelays;
};
