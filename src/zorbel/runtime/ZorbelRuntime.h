#pragma once
// Entry into compiled script code under the error trap, the failure routines
// that leave it, and the table of compiled functions the stack text reads.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "data/datahooks.h"
#include "platform/mir/mir.h"

class INode;
class ClassDef;
class FunctionDef;

// Nested traps: script code calling an engine routine that calls script
// again takes one level each. One trap stack serves the whole program: the
// data model's protected calls and script calls nest in it alike.
constexpr int kZbTrapDepth = zbtrap::kExecutionContextSlots;
inline auto& executionContext = zbtrap::_executionContext;
inline int& executionContextIndex = zbtrap::_executionContextIndex;
inline void*& stacktop = zbtrap::_stacktop;

struct ZbCompiledEntry {
    void* start = nullptr;
    uint64_t length = 0;
    INode* node = nullptr;
    ClassDef* owner = nullptr;
    const MIR_line_t* lines = nullptr;
    size_t lineCount = 0;
};
std::vector<ZbCompiledEntry>& compiled();
void ZbSortCompiled();
void ZbClearCompiled();
// Drops the entries of a class's functions when the class is deleted, so
// that a later stack text never reads its freed definitions.
void ZbForgetCompiled(const ClassDef* owner);

// Calls compiled code under the trap; null after a failure (reported) or
// when the function has no entry (logged).
void* ZBCall(FunctionDef* f);
void* ZBCall(FunctionDef* f, void* a, void* b);
void* ZBCall(FunctionDef* f, void* a, int n);
void* ZBConstruct(FunctionDef* c);
void* ZBConstruct(FunctionDef* c, void* arg);
void* ZBConstruct(FunctionDef* c, unsigned long count, MIR_val_t* args);
uint64_t safe_exec(void* fn);

// Runs fn(context) under a trap of its own, for natives that must release
// what they hold when script code they call fails: they release, then pass
// the failure on with ZbReraise. Refused (logged) when every level is taken.
enum class ZbTrapResult { Done, Failed, Refused };
ZbTrapResult ZbTrappedCall(void (*fn)(void*), void* context);
// Drops one reference of a script object under a trap of its own: the last
// one runs the script's destructor, whose failure stays inside. Null does
// nothing.
void ZbReleaseTrapped(void* object);
extern "C" void StructRef(void* p);
// Calls f on each script object of a live list by index (a call may add or
// remove entries), each held across its call and released under a trap,
// until stop() says so.
template <class Stop, class F>
void ZbEachHeld(const std::vector<void*>& list, Stop stop, F f) {
    for (size_t i = 0; i < list.size() && !stop(); ++i) {
        void* object = list[i];
        if (!object)
            continue;
        StructRef(object);
        f(object);
        ZbReleaseTrapped(object);
    }
}
// Resumes at the innermost trap without a new report.
[[noreturn]] void ZbReraise();

// Report a script error and resume at the innermost trap; never return.
// With no trap active nothing could resume: the report is logged and the
// process ends with status 255. A report identical to the previous one is
// not written again; its repetitions are counted and logged at most once a
// second ("... repeated N times").
// Frames between are abandoned without clean-up: natives pass plain text,
// not a string of their own that would be lost.
[[noreturn]] void jit_fail(const char* message);
[[noreturn]] void jit_fail(const std::string& message);
[[noreturn]] void jit_rangecheck_fail();
[[noreturn]] void jit_nullcheck_fail();
// "fail: stack overflow" for script code that checks its stack itself and
// calls this: its stack text starts at that call.
[[noreturn]] void jit_stackoverflow_fail();
// The clock of the repetition count (milliseconds; tests replace it), and
// the end of a run of repeated reports: the count is logged now.
using ZbClock = uint64_t (*)();
extern ZbClock ZbReportClock;
void ZbFlushRepeatedReport();
// Runs a native's C++ work so that no C++ exception reaches script frames
// (they have no unwind information): an exception becomes the script error
// "fail: out of memory" (or its own text), raised after the exception and
// everything the work held are gone.
[[noreturn]] void ZbFailAfterException(const char* text);
template <class F>
auto ZbNoThrow(F&& work) -> decltype(work()) {
    char text[128] = {0};
    try {
        return work();
    } catch (const std::bad_alloc&) {
        text[0] = 0;
    } catch (const std::exception& e) {
        std::snprintf(text, sizeof text, "%s", e.what());
    }
    ZbFailAfterException(text);
}
// The kit's trap function: run-time failures of generated code.
void jit_trap(const char* message);

// The script call stack as text, innermost first; at most
// kZbStackTextFrames lines, then "...".
constexpr size_t kZbStackTextFrames = 1000;
std::string stackwalk();
// Where the stack text starts while a native that script code called asks
// for it (a failure routine, Debug.Stack): the slot of its return address.
// Its frame address (a frame pointer is kept for any function that asks for
// it) is one word below the slot and holds the frame pointer of its caller,
// from which the walk follows the script frames. Set for the native's run.
struct ZbStackStart {
    ZbStackStart(uintptr_t at, uintptr_t value);
    ~ZbStackStart();
    ZbStackStart(const ZbStackStart&) = delete;
    ZbStackStart& operator=(const ZbStackStart&) = delete;
    uintptr_t previousAt, previousValue;
};
#define ZB_STACK_FROM_CALLER                                                                                 \
    const ZbStackStart zbStackStart(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + sizeof(void*), \
                                    reinterpret_cast<uintptr_t>(__builtin_return_address(0)))

// Stack the script may use below the outermost trap's frame (the rest stays
// for the failure report and the engine).
constexpr uintptr_t kZbStackReserve = 256 * 1024;
