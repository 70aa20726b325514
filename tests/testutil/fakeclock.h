#pragma once
// The engine tick count held still for one test: timers, carets, blinks and
// fades read the time the test sets, so a loaded machine's pauses between two
// steps change nothing.
//
//   brntest::FakeClock clock;      // installs the source
//   box->caretTimer.SetTime();
//   clock.Advance(600);            // the caret is in its hidden half

#include <atomic>
#include <cstdint>

#include "base/clock.h"

namespace brntest {

class FakeClock {
public:
    explicit FakeClock(int64_t start = 1000) {
        Now() = start;
        m_previous = brnSetTickSource(&Read);
    }
    ~FakeClock() { brnSetTickSource(m_previous); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Advance(int64_t ms) { Now() += ms; }
    void Set(int64_t ms) { Now() = ms; }
    int64_t Get() const { return Now().load(); }

private:
    static std::atomic<int64_t>& Now() {
        static std::atomic<int64_t> now{0};
        return now;
    }
    static int64_t Read() { return Now().load(); }
    TTickSource m_previous;
};

}  // namespace brntest
