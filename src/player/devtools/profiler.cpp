/*
 * Measures where time goes, in two separate ways. The call profiler takes call and return events
 * through ProfileAccountEvent, charges the time since the last event to the node that was running,
 * and keeps one node per distinct call path. At the end collectProfileData charges the remaining
 * time, sums the tree and sends it. The frame profiler nests timed areas with BeginArea and
 * EndArea; NextFrame turns them into a payload, frees them and restarts the frame clock. Call
 * nodes refer to functions and children by vector index, because growing a vector moves its
 * elements.
 */
#include "player/devtools/profiler.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/clock.h"
#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/objectpath.h"
#include "player/devtools/debugger.h"
#include "player/devtools/debuggerLua.h"

// ---------------------------------------------------------------------------
// the Lua call profiler

std::vector<ProfileData> profileData;
StringHashMap<std::string, int> profileFunctions(128);
std::vector<CallstackData> profileCallstack;
HashMap<int, int> profileCallstackRoot(128);
int profileCurrent = -1;
double profileTime = 0;

namespace {

bool g_profileCollected = false;
std::string g_key;  // reused for every key, to spare allocations in the hook

// The key joins the source of the called function with the line of its caller, so one function
// called from two lines gets two entries, such as @main.lua:12:update and @main.lua:30:update.
// srclen is used because a source may contain zero bytes.
int functionIndex(const lua_Debug& ar, int callerLine) {
    g_key.assign(ar.source ? ar.source : "", ar.source ? ar.srclen : 0);
    char line[24];
    std::snprintf(line, sizeof(line), ":%d", callerLine);
    g_key += line;
    if (ar.name) {
        g_key += ':';
        g_key += ar.name;
    }
    int index = -1;
    auto it = profileFunctions.find(g_key);
    if (it != profileFunctions.end())
        return it->second;
    index = static_cast<int>(profileData.size());
    profileData.push_back(ProfileData{g_key});
    profileFunctions[g_key] = index;
    return index;
}

int newNode(int function) {
    profileCallstack.push_back(CallstackData{function, 0, 0, {}});
    return static_cast<int>(profileCallstack.size()) - 1;
}

}  // namespace

namespace {

// The main thread of a state: the one whose registry all its threads share.
lua_State* lua_mainthread_of(lua_State* state) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(state, -1);
    lua_pop(state, 1);
    return main;
}

// The nodes of the call path of the last event, outermost first, and the
// state they belong to. Events of the same state walk the same stack, so a
// call adds one level and a return removes one; only when the depth does not
// fit (an error unwound frames without return events, a tail call, another
// coroutine) is the whole stack walked again.
std::vector<int> g_path;
lua_State* g_pathState = nullptr;
bool g_pathValid = false;

struct CallSite {
    const void* function;  // the callee closure
    const void* caller;    // the calling closure
    int line;              // the calling line
    bool operator==(const CallSite& o) const { return function == o.function && caller == o.caller && line == o.line; }
};
struct CallSiteHash {
    size_t operator()(const CallSite& c) const {
        return std::hash<const void*>()(c.function) * 31 + std::hash<const void*>()(c.caller) * 7 +
               static_cast<size_t>(c.line);
    }
};
struct SiteEntry {
    int function;  // index into profileData
};
// Function keys by call site: spares building the key (and Lua's search for
// the callee's name) at every call. Forgotten when it grows large.
// The callees of the entries are kept alive in a registry table, so that no
// other function takes over a remembered address.
std::unordered_map<CallSite, SiteEntry, CallSiteHash> g_sites;
lua_State* g_sitesState = nullptr;
constexpr size_t kMaxSites = 100000;
const char kSitesKey = 0;

// Without a state only the map is emptied, for entries that came from another Lua state, whose
// registry is not touched. With one, dropping the table also lets the functions it held be
// collected.
void forgetSites(lua_State* state) {
    g_sites.clear();
    if (state) {
        lua_pushnil(state);
        lua_rawsetp(state, LUA_REGISTRYINDEX, &kSitesKey);
    }
}

// Keeps the function at level `ar` alive for as long as the entry stands.
void keepAlive(lua_State* state, lua_Debug& ar) {
    if (lua_rawgetp(state, LUA_REGISTRYINDEX, &kSitesKey) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_rawsetp(state, LUA_REGISTRYINDEX, &kSitesKey);
    }
    lua_getinfo(state, "f", &ar);
    lua_pushboolean(state, 1);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

// A node stands for a path, not for a function: the same function reached through two parents gets
// two nodes. A negative parent means the outermost level, which is looked up in
// profileCallstackRoot.
int childNode(int parent, int function) {
    if (parent < 0) {
        int found = -1;
        if (!profileCallstackRoot.get(function, &found)) {
            found = newNode(function);
            profileCallstackRoot[function] = found;
        }
        return found;
    }
    for (int child : profileCallstack[static_cast<size_t>(parent)].children)
        if (profileCallstack[static_cast<size_t>(child)].function == function)
            return child;
    const int found = newNode(function);
    // newNode may have moved the vector, so the parent is indexed again rather than held by
    // reference.
    profileCallstack[static_cast<size_t>(parent)].children.push_back(found);
    return found;
}

// The whole stack, outermost level first: the path of nodes.
void walkStack(lua_State* state) {
    g_path.clear();
    lua_Debug ar;
    int levels = 0;
    while (lua_getstack(state, levels, &ar))
        ++levels;
    int node = -1;
    int callerLine = 0;
    for (int level = levels - 1; level >= 0; --level) {
        if (!lua_getstack(state, level, &ar) || !lua_getinfo(state, "lnS", &ar))
            break;
        const int function = functionIndex(ar, callerLine);
        // The current line of this level is the line that called the next inner one; the outermost
        // level has no caller and gets 0.
        callerLine = ar.currentline;
        node = childNode(node, function);
        g_path.push_back(node);
    }
}

const void* functionAt(lua_State* state, lua_Debug& ar, const char* what) {
    if (!lua_getinfo(state, what, &ar))
        return nullptr;
    const void* p = lua_topointer(state, -1);
    lua_pop(state, 1);
    return p;
}

// True when the stack has exactly `depth` levels.
bool hasDepth(lua_State* state, int depth) {
    lua_Debug ar;
    return depth > 0 && lua_getstack(state, depth - 1, &ar) && !lua_getstack(state, depth, &ar);
}

}  // namespace

void ProfileAccountEvent(lua_State* state, bool call) {
    // Charged before anything else, while the clock is sampled again at the very end, so the work
    // in between counts for no node.
    if (profileCurrent >= 0) {
        profileCallstack[static_cast<size_t>(profileCurrent)].total += Difference(profileTime);
        profileCurrent = -1;
    }
    const bool sameState = g_pathValid && g_pathState == state && lua_checkstack(state, 2);
    const int depth = static_cast<int>(g_path.size());
    // With a path of three nodes a call fits only if the stack now has four levels; another depth
    // means the remembered path is out of step and leads to the full walk.
    if (call && sameState && hasDepth(state, depth + 1) && lua_checkstack(state, 4)) {
        // One level more than the last path: only the callee is new.
        lua_Debug callee, outer;
        lua_getstack(state, 0, &callee);
        const void* function = functionAt(state, callee, "f");
        const void* caller = nullptr;
        int line = 0;
        if (depth > 0 && lua_getstack(state, 1, &outer)) {
            caller = functionAt(state, outer, "fl");
            line = outer.currentline;
        }
        const CallSite site{function, caller, line};
        // Function addresses mean nothing in another Lua state. A coroutine shares its main
        // thread's registry, so the entries stay valid for it; the main thread is looked up only
        // when the quick comparison fails.
        if (g_sitesState != state && !g_sites.empty() && lua_mainthread_of(state) != g_sitesState)
            forgetSites(nullptr);
        auto it = g_sites.find(site);
        int index;
        if (it != g_sites.end()) {
            index = it->second.function;
        } else {
            lua_getinfo(state, "nS", &callee);
            index = functionIndex(callee, line);
            // Emptied before keepAlive, or the table holding the new callee would be dropped again
            // at once.
            if (g_sites.size() >= kMaxSites)
                forgetSites(state);
            keepAlive(state, callee);
            g_sitesState = lua_mainthread_of(state);
            g_sites[site] = SiteEntry{index};
        }
        g_path.push_back(childNode(depth > 0 ? g_path.back() : -1, index));
        profileCurrent = g_path.back();
    } else if (!call && sameState && hasDepth(state, depth) && depth > 0) {
        // The innermost level returns: its node is the last of the path.
        profileCurrent = g_path.back();
        g_path.pop_back();
    } else {
        walkStack(state);
        g_pathState = state;
        g_pathValid = true;
        profileCurrent = g_path.empty() ? -1 : g_path.back();
        if (!call && !g_path.empty())
            g_path.pop_back();
    }
    SampleTime(profileTime);
}

void profileCleanNow() {
    if (profileCurrent >= 0) {
        profileCallstack[static_cast<size_t>(profileCurrent)].total += Difference(profileTime);
        profileCurrent = -1;
    }
}

namespace {

std::vector<int> profileRoots() {
    std::vector<int> roots;
    for (auto it = profileCallstackRoot.begin(); it != profileCallstackRoot.end(); ++it)
        roots.push_back(it->second);
    return roots;
}

// Totals with all callees, self without, without recursing per call level:
// a deep recursion makes a deep tree.
void addUpSubnodes(int root) {
    struct Step {
        int node;
        size_t next;
    };
    std::vector<Step> stack{{root, 0}};
    profileCallstack[static_cast<size_t>(root)].self = profileCallstack[static_cast<size_t>(root)].total;
    while (!stack.empty()) {
        Step& top = stack.back();
        CallstackData& node = profileCallstack[static_cast<size_t>(top.node)];
        if (top.next < node.children.size()) {
            const int child = node.children[top.next++];
            profileCallstack[static_cast<size_t>(child)].self = profileCallstack[static_cast<size_t>(child)].total;
            stack.push_back({child, 0});
            continue;
        }
        const double total = node.total;
        stack.pop_back();
        if (!stack.empty())
            profileCallstack[static_cast<size_t>(stack.back().node)].total += total;
    }
}

bool byTotal(int a, int b) {
    return profileCallstack[static_cast<size_t>(a)].total > profileCallstack[static_cast<size_t>(b)].total;
}

// Only names starting with '(' are tried: the text before the first colon is looked up as an
// object, and the rest is kept. The keys of profileFunctions stay as they were.
void renameObjects() {
    for (ProfileData& data : profileData) {
        if (data.name.empty() || data.name[0] != '(')
            continue;
        const size_t colon = data.name.find(':');
        const std::string head = data.name.substr(0, colon);
        TBrnObjRef object;
        if (FindObjectByNameOrId(wxString(head.c_str()), object, false) && !object.IsEmpty())
            data.name = std::string(object.GetName().mb_str()) +
                        (colon == std::string::npos ? std::string() : data.name.substr(colon));
    }
}

// The child count tells the reader how many subtrees follow, as nodes are written parent first. A
// root with children A and B, where A has one child C, comes as root 2, A 1, C 0, B 0.
void serializeNode(std::string& out, int node) {
    const CallstackData& n = profileCallstack[static_cast<size_t>(node)];
    out += DebugDouble(n.total);
    out += DebugDouble(n.self);
    out += DebugText(profileData[static_cast<size_t>(n.function)].name);
    out += DebugInt(static_cast<long long>(n.children.size()));
}

}  // namespace

std::string BuildCallProfile() {
    std::vector<int> roots = profileRoots();
    if (roots.empty())
        return std::string();
    for (int root : roots)
        addUpSubnodes(root);
    for (CallstackData& node : profileCallstack)
        std::stable_sort(node.children.begin(), node.children.end(), byTotal);
    std::stable_sort(roots.begin(), roots.end(), byTotal);
    renameObjects();
    std::string out = DebugInt(static_cast<long long>(roots.size()));
    struct Step {
        int node;
        size_t next;
    };
    for (int root : roots) {
        serializeNode(out, root);
        std::vector<Step> stack{{root, 0}};
        while (!stack.empty()) {
            Step& top = stack.back();
            const CallstackData& node = profileCallstack[static_cast<size_t>(top.node)];
            if (top.next >= node.children.size()) {
                stack.pop_back();
                continue;
            }
            const int child = node.children[top.next++];
            serializeNode(out, child);
            stack.push_back({child, 0});
        }
    }
    return out;
}

void collectProfileData() {
    if (g_profileCollected)
        return;
    // Set before the work, so a second call does nothing even when there was no data or no
    // connection.
    g_profileCollected = true;
    profileCleanNow();
    const std::string payload = BuildCallProfile();
    if (payload.empty())
        return;
    if (!debugger.IsConnected())
        return;
    debugger.Send(dbg::PFLU, payload);
    // The front end reads the tree before the connection goes with the process.
    wxMilliSleep(5000);
}

// A tail call changes the function but not the depth, so hasDepth alone would not notice it.
void ProfileTailCall() { g_pathValid = false; }

// Drops just the pointers and paths tied to the state; the collected tree stays and can still be
// sent.
void ProfileStateClosing() {
    // The kept functions go with the state.
    g_sites.clear();
    g_sitesState = nullptr;
    g_path.clear();
    g_pathValid = false;
    g_pathState = nullptr;
}

void ResetCallProfile() {
    g_path.clear();
    g_pathValid = false;
    g_pathState = nullptr;
    g_sites.clear();
    g_sitesState = nullptr;
    profileData.clear();
    profileFunctions.clear();
    profileCallstack.clear();
    profileCallstackRoot.clear();
    profileCurrent = -1;
    profileTime = 0;
    g_profileCollected = false;
}

// ---------------------------------------------------------------------------
// the frame profiler

std::vector<ProfileResult*> profileFrames;
// The stack of open areas, innermost last. It owns nothing: the records belong to profileFrames or
// to their parent's children.
std::vector<ProfileResult*> profileCurFrames;
std::vector<ProfileResult*> profileFramesThread;
// Guards profileFramesThread only, so areas with a negative thread number have to come from a
// single thread.
wxCriticalSection profileFramesThreadLock;

void TCPDebuggerClient::BeginArea(ProfileArea kind, const std::string& name, int thread) {
    if (!profileAreas)
        return;
    double now = 0;
    SampleTime(now);
    auto* record = new ProfileResult;
    record->kind = kind;
    record->start = now;
    record->name = name;
    // Negative for an area begun after the frame started, the same sign as the durations.
    record->startOffset = g_frameStartTime - now;
    record->thread = thread;
    if (thread < 0) {
        if (profileCurFrames.empty())
            profileFrames.push_back(record);
        else
            profileCurFrames.back()->children.push_back(record);
        profileCurFrames.push_back(record);
    } else {
        wxCriticalSectionLocker lock(profileFramesThreadLock);
        profileFramesThread.push_back(record);
    }
}

// The kind is not compared: the innermost open area ends, so nested areas must end in the reverse
// order of their beginning. An end without an open area is ignored.
void TCPDebuggerClient::EndArea(ProfileArea, int thread) {
    if (!profileAreas)
        return;
    if (thread < 0) {
        if (profileCurFrames.empty())
            return;
        profileCurFrames.back()->duration = Difference(profileCurFrames.back()->start);
        profileCurFrames.pop_back();
        return;
    }
    wxCriticalSectionLocker lock(profileFramesThreadLock);
    for (auto it = profileFramesThread.rbegin(); it != profileFramesThread.rend(); ++it)
        if ((*it)->thread == thread) {
            (*it)->duration = Difference((*it)->start);
            return;
        }
}

namespace {

bool byDuration(const ProfileResult* a, const ProfileResult* b) { return a->duration > b->duration; }

void sortAreas(std::vector<ProfileResult*>& list, int level) {
    // Levels below the fifth keep the order in which they began.
    if (level > 5)
        return;
    std::stable_sort(list.begin(), list.end(), byDuration);
    for (ProfileResult* r : list)
        sortAreas(r->children, level + 1);
}

void serializeAreas(std::string& out, const std::vector<ProfileResult*>& list) {
    out += DebugInt(static_cast<long long>(list.size()));
    for (const ProfileResult* r : list) {
        out += DebugInt(r->kind);
        out += DebugDouble(r->duration);
        out += DebugDouble(r->startOffset);
        out += DebugText(r->name);
        serializeAreas(out, r->children);
    }
}

void freeAreas(std::vector<ProfileResult*>& list) {
    for (ProfileResult* r : list) {
        freeAreas(r->children);
        delete r;
    }
    list.clear();
}

}  // namespace

std::string BuildFrameProfile() {
    // Areas still open belong to this frame: they end here.
    while (!profileCurFrames.empty()) {
        profileCurFrames.back()->duration = Difference(profileCurFrames.back()->start);
        profileCurFrames.pop_back();
    }
    sortAreas(profileFrames, 1);
    double total = 0;
    // Nested areas lie within their parents' time, so only the outermost count.
    for (const ProfileResult* r : profileFrames)
        total += r->duration;
    std::string out = DebugDouble(total);
    serializeAreas(out, profileFrames);
    {
        // The lock covers the deletes, so EndArea cannot write to a freed record. A thread area
        // still open goes out with duration 0, and its later end finds its record gone.
        wxCriticalSectionLocker lock(profileFramesThreadLock);
        out += DebugInt(static_cast<long long>(profileFramesThread.size()));
        for (const ProfileResult* r : profileFramesThread) {
            out += DebugInt(r->kind);
            out += DebugInt(r->thread);
            out += DebugDouble(r->duration);
            out += DebugDouble(r->startOffset);
            out += DebugText(r->name);
            delete r;
        }
        profileFramesThread.clear();
    }
    freeAreas(profileFrames);
    return out;
}

void TCPDebuggerClient::NextFrame() {
    if (!profileAreas)
        return;
    const std::string payload = BuildFrameProfile();
    Send(dbg::PFFR, payload);
    // Sampled last, so building and sending the payload are not part of the next frame.
    SampleTime(g_frameStartTime);
}
