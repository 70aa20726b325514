// Opens a fake store library the way the integration does (the same file,
// so the same loaded copy) and hands out its state, reset for the test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/wxstring.h"
#include "store/fakes/fake_store.h"

template <typename State>
class FakeLibrary {
public:
    FakeLibrary(const std::string& variant, const char* file) : dir(std::string(BRN_FAKE_STORE_DIR) + "/" + variant) {
        void* handle = dlopen((dir + "/" + file).c_str(), RTLD_NOW);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (!handle)
            return;
        reinterpret_cast<void (*)()>(dlsym(handle, "fake_reset"))();
        state = reinterpret_cast<State* (*)()>(dlsym(handle, "fake_state"))();
    }
    State* operator->() { return state; }
    wxString Dir() const { return wxString(dir); }
    // The calls since the last Take, then forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(state->calls);
        return out;
    }
    bool Called(const std::string& call) const {
        return std::find(state->calls.begin(), state->calls.end(), call) != state->calls.end();
    }
    size_t Count(const std::string& call) const {
        return static_cast<size_t>(std::count(state->calls.begin(), state->calls.end(), call));
    }

    std::string dir;
    State* state = nullptr;
};

// The calls without the ones a test does not look at.
inline std::vector<std::string> Without(std::vector<std::string> calls, const std::string& ignored) {
    calls.erase(std::remove(calls.begin(), calls.end(), ignored), calls.end());
    return calls;
}
