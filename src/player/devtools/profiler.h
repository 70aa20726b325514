// The two profilers: the Lua call profiler (time per call path, sent once at
// shutdown as "PFLU") and the frame profiler (timed areas of each frame,
// sent as "PFFR"). Times are negated elapsed nanoseconds of the profiler clock.
#pragma once

#include <string>
#include <vector>

#include "base/hashmap.h"
#include "base/wxthread.h"

struct lua_State;
struct lua_Debug;

struct ProfileData {
    std::string name;  // the function key: source:callerline[:name]
};

struct CallstackData {
    int function = 0;  // index into profileData
    double total = 0;
    double self = 0;
    std::vector<int> children;  // indices into profileCallstack
};

extern std::vector<ProfileData> profileData;
extern StringHashMap<std::string, int> profileFunctions;
extern std::vector<CallstackData> profileCallstack;
extern HashMap<int, int> profileCallstackRoot;
extern int profileCurrent;  // index of the running node, -1 for none
extern double profileTime;

// Charges a call or return event of `state`.
void ProfileAccountEvent(lua_State* state, bool call);
// A tail call replaced the innermost level: the next event walks the stack.
void ProfileTailCall();
// The Lua state closes: what the profiler keeps of it goes.
void ProfileStateClosing();
void profileCleanNow();
// Sums, sorts, renames and sends the tree ("PFLU"), once; waits 5 s after
// sending while connected. Does nothing without data.
void collectProfileData();
// The "PFLU" payload of the collected tree (after summing and sorting);
// empty without roots. Exposed for tests.
std::string BuildCallProfile();
// Forgets everything collected (tests).
void ResetCallProfile();

struct ProfileResult {
    int kind = 0;
    double start = 0;
    std::string name;
    double startOffset = 0;
    double duration = 0;
    int thread = -1;
    std::vector<ProfileResult*> children;
};

extern std::vector<ProfileResult*> profileFrames;
extern std::vector<ProfileResult*> profileCurFrames;
extern std::vector<ProfileResult*> profileFramesThread;
extern wxCriticalSection profileFramesThreadLock;
extern double g_frameStartTime;

// The "PFFR" payload of the frame so far; frees the frame's records.
std::string BuildFrameProfile();
