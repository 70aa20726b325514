// The recording every fake shares: calls go to the state and, when
// BRN_FAKE_STORE_LOG names a file, one line each to that file, so that a
// test can see what a player process did.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "store/fakes/fake_store.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

inline void FakeCalls::Record(const std::string& call) {
    calls.push_back(call);
    if (const char* path = std::getenv("BRN_FAKE_STORE_LOG"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", call.c_str());
            std::fclose(f);
        }
}

inline std::string Text(const char* s) { return s ? s : "(null)"; }
