/*
 * Opens groups of shared libraries on demand and fills the slots through which each group's stubs
 * reach their functions. One process-wide lock guards the state kept for each group, and load
 * opens a group's libraries at most once and remembers either outcome. BrnLazyResolve then fills a
 * single slot, BrnLazyBindAll all that can be found.
 */
#include "base/lazyLibrary.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/wxdynlib.h"
#include "base/wxlog.h"

namespace {

struct TGroupState {
    std::atomic<bool> loaded{false};
    // Set for good by the first library that cannot be opened; later requests fail without another
    // attempt.
    bool failed = false;
    bool bound = false;  // every stub resolved
    // Entry i belongs to libraries[i], so libraryOf can index both.
    std::vector<void*> handles;
    std::vector<void (*)()> onLoad;
};

// Recursive: a group's on-load work may call into the group it loads.
std::recursive_mutex& lazyMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Call with the lock held, since the first request for a group inserts its state. The reference
// stays valid because map nodes do not move.
TGroupState& stateOf(const TLazyGroup& group) {
    static std::map<const TLazyGroup*, TGroupState> states;
    return states[&group];
}

bool linkedDirectly(const TLazyGroup& group) { return group.libraryCount == 0; }

// Under the lock.
bool load(TLazyGroup& group, TGroupState& state) {
    if (state.loaded.load(std::memory_order_acquire))
        return true;
    if (state.failed)
        return false;
    for (int i = 0; i < group.libraryCount; ++i) {
        // By soname only: the system's library search, never a folder a
        // game brings.
        std::string why;
        void* handle = wxDynamicLibrary::OpenQuietly(group.libraries[i], wxDL_LAZY, &why);
        // One failure undoes the whole group: if the second of three libraries is missing, the
        // first is closed again and the third is not tried.
        if (!handle) {
            state.failed = true;
            BRN_LOG(wxLOG_Error, L"The %s libraries cannot be loaded (%s): %s are not available.", group.name,
                    why.empty() ? group.libraries[i] : why.c_str(), group.purpose);
            for (void* loaded : state.handles)
                wxDynamicLibrary::Close(loaded);
            state.handles.clear();
            return false;
        }
        state.handles.push_back(handle);
    }
    // Set before the hooks run, so that a hook calling into the group finds it loaded instead of
    // starting the load again.
    state.loaded.store(true, std::memory_order_release);
    BRN_LOG(wxLOG_Info, L"The %s libraries are loaded on first use.", group.name);
    // Taken out first: a hook may add another.
    const std::vector<void (*)()> hooks = std::move(state.onLoad);
    for (void (*hook)() : hooks)
        hook();
    return true;
}

}  // namespace

bool BrnLazyLoad(TLazyGroup& group) {
    if (linkedDirectly(group))
        return true;
    std::lock_guard lock(lazyMutex());
    return load(group, stateOf(group));
}

bool BrnLazyLoaded(const TLazyGroup& group) {
    if (linkedDirectly(group))
        return true;
    std::lock_guard lock(lazyMutex());
    return stateOf(group).loaded.load(std::memory_order_acquire);
}

bool BrnLazyBindAll(TLazyGroup& group) {
    if (linkedDirectly(group))
        return true;
    std::lock_guard lock(lazyMutex());
    TGroupState& state = stateOf(group);
    if (!load(group, state))
        return false;
    if (state.bound)
        return true;
    // A symbol the installed libraries lack stays with its stub, which
    // reports it when it is called.
    for (int i = 0; i < group.symbolCount; ++i)
        if (!group.slots[i])
            if (void* target = wxDynamicLibrary::RawGetSymbol(state.handles[group.libraryOf[i]], group.symbols[i]))
                __atomic_store_n(&group.slots[i], target, __ATOMIC_RELEASE);
    // Set even if some symbols were not found: their slots stay null, and a later call here does
    // not search again.
    state.bound = true;
    return true;
}

// A stored hook runs under the lock on the thread that loads the group, whereas the direct call at
// the end comes after this function has released its lock. For a group that failed to load, the
// hook is stored but not run.
void BrnLazyOnLoad(TLazyGroup& group, void (*onLoad)()) {
    if (!linkedDirectly(group)) {
        std::unique_lock lock(lazyMutex());
        TGroupState& state = stateOf(group);
        if (!state.loaded.load(std::memory_order_acquire)) {
            state.onLoad.push_back(onLoad);
            return;
        }
    }
    onLoad();
}

extern "C" void* BrnLazyResolve(TLazyGroup* group, unsigned index) {
    std::lock_guard lock(lazyMutex());
    TGroupState& state = stateOf(*group);
    const char* name = index < static_cast<unsigned>(group->symbolCount) ? group->symbols[index] : "?";
    if (!load(*group, state)) {
        BRN_LOG(wxLOG_Error, L"%s was called although the %s libraries are not loaded; the player stops.", name,
                group->name);
        std::abort();
    }
    // Another thread may have filled the slot while this one waited for the lock.
    if (void* target = group->slots[index])
        return target;
    void* target = wxDynamicLibrary::RawGetSymbol(state.handles[group->libraryOf[index]], name);
    if (!target) {
        BRN_LOG(wxLOG_Error, L"The installed %s libraries lack %s; the player stops.", group->name, name);
        std::abort();
    }
    __atomic_store_n(&group->slots[index], target, __ATOMIC_RELEASE);
    return target;
}
