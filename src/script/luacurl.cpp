/*
 * Gives Lua scripts libcurl transfers through two kinds of userdata, easy handles and multi
 * handles, and a global table "curl" with the constructors and constants. Setopt checks an option
 * against a table, keeps lists and Lua functions with the handle and points libcurl at C
 * callbacks. While Perform or MultiPerform runs, those callbacks call the Lua functions protected;
 * an error is stored with the handle and raised once libcurl has returned. A handle's running
 * field marks this phase and blocks changing or closing it. The library is loaded and initialised
 * on first need by BrnCurlReady, before a handle is made.
 */
#include "script/luacurl.h"

#include <curl/curl.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/lazyLibrary.h"
#include "base/wxlog.h"

namespace {

// Registry names of the metatables. luaL_checkudata compares against them, so each kind of handle
// needs its own.
constexpr const char* kEasyMeta = "curlT";
constexpr const char* kMultiMeta = "curlmT";
constexpr const char* kModuleMeta = "Brennac.LCURL";
constexpr const char* kClosed = "attempt to use closed curl object";

// Indexes the callback records of a handle and also kDataOption, whose entries have to stay in
// this order.
enum CallbackSlot { eWriter = 0, eReader, eProgress, eHeader, eIoctl, eSlotCount };

// One place for each list option. libcurl keeps the pointer to a list and makes no copy, so the
// list must be held until it is replaced or the handle is closed.
enum ListSlot {
    eHttpHeader = 0,
    eQuote,
    ePostQuote,
    eTelnetOptions,
    ePreQuote,
    eHttp200Aliases,
    eSourceQuote,
    eSourcePreQuote,
    eSourcePostQuote,
    eListCount
};

// Lua values cannot be kept in C memory directly, so they are held by registry references. The
// type is stored beside them because some kinds of user data get no reference.
struct CallbackRecord {
    int function = LUA_NOREF;
    int type = LUA_TNIL;
    int data = LUA_NOREF;  // registry reference for tables, functions, userdata, threads
};

struct LuaCurlMulti;

// The payload of an easy handle. Lists and callbacks belong to it alone.
struct LuaCurlEasy {
    CURL* curl;
    // Used for callbacks when no perform has set running.
    lua_State* state;    // the creating state
    // Also the busy mark: while it is set, setopt, perform and close raise an error.
    lua_State* running;  // the state of the perform that runs now
    CallbackRecord callbacks[eSlotCount];
    curl_slist* lists[eListCount];
    // LUA_NOREF means that no error is waiting; LUA_REFNIL is a real error whose value was nil.
    int pendingError;     // registry reference of a callback's error
    // A plain back pointer without ownership, cleared when either side lets go of the other.
    LuaCurlMulti* multi;  // the multi handle it was added to, or null
};

struct MultiEntry {
    LuaCurlEasy* easy;
    // Without this registry reference a script could drop its last variable for the handle and
    // have it collected during the transfer.
    int ref;  // keeps the easy handle alive while it is in the multi handle
};

// Lives in Lua userdata; the entries array is allocated separately and is freed by MultiClose.
struct LuaCurlMulti {
    CURLM* multi;
    MultiEntry* entries;
    int count;
    int capacity;
    lua_State* state;
    // Set only around the libcurl call, so that a callback can neither perform nor close this
    // multi handle.
    bool performing;
};

constexpr const char* kBusy = "curl: a handle cannot be changed, closed or driven again during its transfer";

// ---- helpers ----

LuaCurlEasy* checkEasy(lua_State* state, int index) {
    auto* easy = static_cast<LuaCurlEasy*>(luaL_checkudata(state, index, kEasyMeta));
    // A closed handle keeps its userdata, so the null pointer is what tells it apart. Code that
    // has to accept closed handles, such as the finalizer, does not come through here.
    if (!easy->curl)
        luaL_error(state, kClosed);
    return easy;
}

// The usual Lua triple for failures that scripts may handle: nil, the message, the number.
int pushFailure(lua_State* state, CURLcode code) {
    lua_pushnil(state);
    lua_pushstring(state, curl_easy_strerror(code));
    lua_pushinteger(state, static_cast<lua_Integer>(code));
    return 3;
}

int pushResult(lua_State* state, CURLcode code) {
    if (code != CURLE_OK)
        return pushFailure(state, code);
    lua_pushboolean(state, 1);
    return 1;
}

void releaseRef(lua_State* state, int& ref) {
    // These two values stand for no registry slot. Setting LUA_NOREF afterwards makes a second
    // release do nothing.
    if (ref != LUA_NOREF && ref != LUA_REFNIL)
        luaL_unref(state, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}

// All coroutines of a Lua state share one registry, so any of them can release references made by
// another.
void releaseCallbacks(LuaCurlEasy* easy, lua_State* state) {
    for (CallbackRecord& r : easy->callbacks) {
        releaseRef(state, r.function);
        releaseRef(state, r.data);
        r.type = LUA_TNIL;
    }
    releaseRef(state, easy->pendingError);
}

void freeLists(LuaCurlEasy* easy) {
    for (curl_slist*& list : easy->lists) {
        // Accepts null, so empty slots need no test.
        curl_slist_free_all(list);
        list = nullptr;
    }
}

void detachFromMulti(LuaCurlEasy* easy, lua_State* state);

// Cleans up the transfer handle, then drops what the handle holds.
void closeEasy(LuaCurlEasy* easy, lua_State* state) {
    // The order matters: the handle leaves its multi handle while its CURL pointer is still valid,
    // and libcurl is done with it before the lists and references it may use are released.
    detachFromMulti(easy, state);
    if (easy->curl)
        curl_easy_cleanup(easy->curl);
    easy->curl = nullptr;
    releaseCallbacks(easy, state);
    freeLists(easy);
}

// ---- callbacks ----

void pushUserData(lua_State* state, const CallbackRecord& r) {
    // Only these four kinds were stored by reference when the data option was set.
    switch (r.type) {
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: lua_rawgeti(state, LUA_REGISTRYINDEX, r.data); break;
    // The other kinds carry no value of their own: their empty value.
    case LUA_TBOOLEAN: lua_pushboolean(state, 0); break;
    case LUA_TLIGHTUSERDATA: lua_pushlightuserdata(state, nullptr); break;
    case LUA_TNUMBER: lua_pushinteger(state, 0); break;
    default: lua_pushnil(state); break;
    }
}

// Calls the slot's function with the user data and the values that push
// adds, protected; the result is left on the stack (true), or the error is
// kept for perform to raise again (false, stack as found).
template <class Push>
bool callLua(LuaCurlEasy* easy, CallbackSlot slot, Push push) {
    // The same choice as in callbackState, so the caller finds the result on the stack whose top
    // it noted.
    lua_State* state = easy->running ? easy->running : easy->state;
    const CallbackRecord& r = easy->callbacks[slot];
    // Once a callback has failed, later ones of the same transfer are turned away here, so the
    // first error is the one that gets raised.
    if (easy->pendingError != LUA_NOREF)
        return false;
    lua_rawgeti(state, LUA_REGISTRYINDEX, r.function);
    pushUserData(state, r);
    // The user data is the first argument of each Lua callback, followed by what push reports as
    // its count.
    const int args = 1 + push(state);
    // Protected because an unprotected error would jump out through libcurl's own frames in the
    // middle of the transfer.
    if (lua_pcall(state, args, 1, 0) != LUA_OK) {
        // luaL_ref takes the error value off the stack. For a nil error it returns LUA_REFNIL,
        // which differs from LUA_NOREF, so that error is raised later too.
        easy->pendingError = luaL_ref(state, LUA_REGISTRYINDEX);
        return false;
    }
    return true;
}

lua_State* callbackState(LuaCurlEasy* easy) { return easy->running ? easy->running : easy->state; }

size_t takenBytes(LuaCurlEasy* easy, CallbackSlot slot, const char* data, size_t size) {
    lua_State* state = callbackState(easy);
    const int top = lua_gettop(state);
    size_t taken = 0;
    if (callLua(easy, slot, [&](lua_State* s) {
            lua_pushlstring(s, data, size);
            return 1;
        })) {
        // The script has to return the number of bytes it took. A function that returns nothing
        // gives 0, and for a block that is not empty a number other than its size makes libcurl
        // end the transfer with a write error.
        const lua_Number n = lua_tonumber(state, -1);
        taken = n > 0 ? static_cast<size_t>(n) : 0;
    }
    lua_settop(state, top);
    return taken;
}

size_t writerCallback(char* data, size_t size, size_t count, void* user) {
    // libcurl describes the block as size times count; Lua gets the product as the length of one
    // string.
    return takenBytes(static_cast<LuaCurlEasy*>(user), eWriter, data, size * count);
}

size_t headerCallback(char* data, size_t size, size_t count, void* user) {
    return takenBytes(static_cast<LuaCurlEasy*>(user), eHeader, data, size * count);
}

size_t readerCallback(char* buffer, size_t size, size_t count, void* user) {
    auto* easy = static_cast<LuaCurlEasy*>(user);
    lua_State* state = callbackState(easy);
    const int top = lua_gettop(state);
    const size_t room = size * count;
    // Holds unless the script returns something usable, so an error, a wrong type or a string that
    // is too long aborts the upload.
    size_t result = CURL_READFUNC_ABORT;
    if (callLua(easy, eReader, [&](lua_State* s) {
            lua_pushinteger(s, static_cast<lua_Integer>(room));
            return 1;
        })) {
        // Zero bytes tell libcurl that the data has ended. An empty string has the same effect.
        if (lua_isnil(state, -1)) {
            result = 0;
        } else if (lua_isstring(state, -1)) {
            size_t len = 0;
            const char* text = lua_tolstring(state, -1, &len);
            // Nothing is copied unless the whole string fits: with room for 16384 bytes, a string
            // of 20000 is logged and the transfer aborted, not cut short.
            if (len <= room) {
                std::memcpy(buffer, text, len);
                result = len;
            } else {
                wxLog::log(wxLOG_Error, L"curl: read function returned %d bytes where at most %d fit",
                           static_cast<int>(len), static_cast<int>(room));
            }
        }
    }
    lua_settop(state, top);
    return result;
}

int progressCallback(void* user, double dltotal, double dlnow, double ultotal, double ulnow) {
    auto* easy = static_cast<LuaCurlEasy*>(user);
    lua_State* state = callbackState(easy);
    const int top = lua_gettop(state);
    // A value other than 0 stops the transfer, so a failed callback stops it. A function that
    // returns nothing counts as 0 and lets it go on.
    int result = 1;
    if (callLua(easy, eProgress, [&](lua_State* s) {
            lua_pushnumber(s, dltotal);
            lua_pushnumber(s, dlnow);
            lua_pushnumber(s, ultotal);
            lua_pushnumber(s, ulnow);
            return 4;
        }))
        result = static_cast<int>(lua_tointeger(state, -1));
    lua_settop(state, top);
    return result;
}

curlioerr ioctlCallback(CURL*, int command, void* user) {
    auto* easy = static_cast<LuaCurlEasy*>(user);
    lua_State* state = callbackState(easy);
    const int top = lua_gettop(state);
    // Reported to libcurl when the Lua function fails; otherwise the function's own number is
    // passed through.
    int result = CURLIOE_FAILRESTART;
    if (callLua(easy, eIoctl, [&](lua_State* s) {
            lua_pushinteger(s, command);
            return 1;
        }))
        result = static_cast<int>(lua_tointeger(state, -1));
    lua_settop(state, top);
    return static_cast<curlioerr>(result);
}

// Raises the error a callback left, once the transfer is over.
void raisePending(lua_State* state, LuaCurlEasy* easy) {
    if (easy->pendingError == LUA_NOREF)
        return;
    lua_rawgeti(state, LUA_REGISTRYINDEX, easy->pendingError);
    // The reference has to go before lua_error, which does not return; the value itself is already
    // on the stack.
    releaseRef(state, easy->pendingError);
    lua_error(state);
}

// ---- options ----

enum OptionKind { eNumber, eLarge, eBool, eString, eList, eData, eFunction, eUnknown };

// Ties a constant's name to libcurl's number. The kind selects the branch in Setopt, and the slot
// says which callback record or list of the handle belongs to the option.
struct OptionInfo {
    const char* name;
    int value;
    OptionKind kind;
    int slot;  // callback slot, list slot or -1
};

// The options scripts may set, in the order of the module's constants.
const OptionInfo kOptionTable[] = {
    {"OPT_PORT", 3, eNumber, -1},
    {"OPT_TIMEOUT", 13, eNumber, -1},
    {"OPT_INFILESIZE", 14, eNumber, -1},
    {"OPT_LOW_SPEED_LIMIT", 19, eNumber, -1},
    {"OPT_LOW_SPEED_TIME", 20, eNumber, -1},
    {"OPT_RESUME_FROM", 21, eNumber, -1},
    {"OPT_SSLVERSION", 32, eNumber, -1},
    {"OPT_TIMECONDITION", 33, eNumber, -1},
    {"OPT_TIMEVALUE", 34, eNumber, -1},
    {"OPT_NETRC", 51, eNumber, -1},
    {"OPT_PROXYPORT", 59, eNumber, -1},
    {"OPT_POSTFIELDSIZE", 60, eNumber, -1},
    {"OPT_MAXREDIRS", 68, eNumber, -1},
    {"OPT_MAXCONNECTS", 71, eNumber, -1},
    {"OPT_CLOSEPOLICY", 72, eNumber, -1},
    {"OPT_CONNECTTIMEOUT", 78, eNumber, -1},
    {"OPT_SSL_VERIFYHOST", 81, eNumber, -1},
    {"OPT_HTTP_VERSION", 84, eNumber, -1},
    {"OPT_DNS_CACHE_TIMEOUT", 92, eNumber, -1},
    {"OPT_BUFFERSIZE", 98, eNumber, -1},
    {"OPT_PROXYTYPE", 101, eNumber, -1},
    {"OPT_HTTPAUTH", 107, eNumber, -1},
    {"OPT_PROXYAUTH", 111, eNumber, -1},
    {"OPT_FTP_RESPONSE_TIMEOUT", 112, eNumber, -1},
    {"OPT_IPRESOLVE", 113, eNumber, -1},
    {"OPT_MAXFILESIZE", 114, eNumber, -1},
    {"OPT_FTP_SSL", 119, eNumber, -1},
    {"OPT_FTPSSLAUTH", 129, eNumber, -1},
    {"OPT_INFILESIZE_LARGE", 30115, eLarge, -1},
    {"OPT_RESUME_FROM_LARGE", 30116, eLarge, -1},
    {"OPT_MAXFILESIZE_LARGE", 30117, eLarge, -1},
    {"OPT_POSTFIELDSIZE_LARGE", 30120, eLarge, -1},
    {"OPT_CRLF", 27, eBool, -1},
    {"OPT_VERBOSE", 41, eBool, -1},
    {"OPT_HEADER", 42, eBool, -1},
    {"OPT_NOPROGRESS", 43, eBool, -1},
    {"OPT_NOBODY", 44, eBool, -1},
    {"OPT_FAILONERROR", 45, eBool, -1},
    {"OPT_UPLOAD", 46, eBool, -1},
    {"OPT_POST", 47, eBool, -1},
    {"OPT_FTPLISTONLY", 48, eBool, -1},
    {"OPT_FTPAPPEND", 50, eBool, -1},
    {"OPT_FOLLOWLOCATION", 52, eBool, -1},
    {"OPT_TRANSFERTEXT", 53, eBool, -1},
    {"OPT_PUT", 54, eBool, -1},
    {"OPT_AUTOREFERER", 58, eBool, -1},
    {"OPT_HTTPPROXYTUNNEL", 61, eBool, -1},
    {"OPT_SSL_VERIFYPEER", 64, eBool, -1},
    {"OPT_FILETIME", 69, eBool, -1},
    {"OPT_FRESH_CONNECT", 74, eBool, -1},
    {"OPT_FORBID_REUSE", 75, eBool, -1},
    {"OPT_HTTPGET", 80, eBool, -1},
    {"OPT_FTP_USE_EPSV", 85, eBool, -1},
    {"OPT_SSLENGINE_DEFAULT", 90, eBool, -1},
    {"OPT_DNS_USE_GLOBAL_CACHE", 91, eBool, -1},
    {"OPT_COOKIESESSION", 96, eBool, -1},
    {"OPT_NOSIGNAL", 99, eBool, -1},
    {"OPT_UNRESTRICTED_AUTH", 105, eBool, -1},
    {"OPT_FTP_USE_EPRT", 106, eBool, -1},
    {"OPT_FTP_CREATE_MISSING_DIRS", 110, eBool, -1},
    {"OPT_TCP_NODELAY", 121, eBool, -1},
    {"OPT_URL", 10002, eString, -1},
    {"OPT_PROXY", 10004, eString, -1},
    {"OPT_USERPWD", 10005, eString, -1},
    {"OPT_PROXYUSERPWD", 10006, eString, -1},
    {"OPT_RANGE", 10007, eString, -1},
    {"OPT_POSTFIELDS", 10015, eString, -1},
    {"OPT_REFERER", 10016, eString, -1},
    {"OPT_FTPPORT", 10017, eString, -1},
    {"OPT_USERAGENT", 10018, eString, -1},
    {"OPT_COOKIE", 10022, eString, -1},
    {"OPT_SSLCERT", 10025, eString, -1},
    {"OPT_SSLKEYPASSWD", 10026, eString, -1},
    {"OPT_COOKIEFILE", 10031, eString, -1},
    {"OPT_CUSTOMREQUEST", 10036, eString, -1},
    {"OPT_WRITEINFO", 10040, eString, -1},
    {"OPT_INTERFACE", 10062, eString, -1},
    {"OPT_KRB4LEVEL", 10063, eString, -1},
    {"OPT_CAINFO", 10065, eString, -1},
    {"OPT_RANDOM_FILE", 10076, eString, -1},
    {"OPT_EGDSOCKET", 10077, eString, -1},
    {"OPT_COOKIEJAR", 10082, eString, -1},
    {"OPT_SSL_CIPHER_LIST", 10083, eString, -1},
    {"OPT_SSLCERTTYPE", 10086, eString, -1},
    {"OPT_SSLKEY", 10087, eString, -1},
    {"OPT_SSLKEYTYPE", 10088, eString, -1},
    {"OPT_SSLENGINE", 10089, eString, -1},
    {"OPT_CAPATH", 10097, eString, -1},
    {"OPT_ENCODING", 10102, eString, -1},
    {"OPT_NETRC_FILE", 10118, eString, -1},
    {"OPT_FTP_ACCOUNT", 10134, eString, -1},
    {"OPT_SOURCE_URL", -3335, eString, -1},
    {"OPT_SOURCE_USERPWD", -68613, eString, -1},
    {"OPT_HTTPHEADER", 10023, eList, eHttpHeader},
    // The form-post option takes a form structure in libcurl; a list of
    // strings in its place would be read as one.
    {"OPT_HTTPPOST", 10024, eUnknown, -1},
    {"OPT_QUOTE", 10028, eList, eQuote},
    {"OPT_POSTQUOTE", 10039, eList, ePostQuote},
    {"OPT_TELNETOPTIONS", 10070, eList, eTelnetOptions},
    {"OPT_PREQUOTE", 10093, eList, ePreQuote},
    {"OPT_HTTP200ALIASES", 10104, eList, eHttp200Aliases},
    {"OPT_SOURCE_QUOTE", -3334, eList, eSourceQuote},
    {"OPT_SOURCE_PREQUOTE", -68615, eList, eSourcePreQuote},
    {"OPT_SOURCE_POSTQUOTE", -68614, eList, eSourcePostQuote},
    {"OPT_WRITEDATA", 10001, eData, eWriter},
    {"OPT_READDATA", 10009, eData, eReader},
    {"OPT_HEADERDATA", 10029, eData, eHeader},
    {"OPT_PROGRESSDATA", 10057, eData, eProgress},
    {"OPT_IOCTLDATA", 10131, eData, eIoctl},
    {"OPT_WRITEFUNCTION", 20011, eFunction, eWriter},
    {"OPT_READFUNCTION", 20012, eFunction, eReader},
    {"OPT_PROGRESSFUNCTION", 20056, eFunction, eProgress},
    {"OPT_HEADERFUNCTION", 20079, eFunction, eHeader},
    {"OPT_IOCTLFUNCTION", 20130, eFunction, eIoctl},
};

const OptionInfo* findOption(int value) {
    for (const OptionInfo& o : kOptionTable)
        if (o.value == value)
            return &o;
    return nullptr;
}

// libcurl's data option of each callback slot, and the C function.
const CURLoption kDataOption[eSlotCount] = {CURLOPT_WRITEDATA, CURLOPT_READDATA, CURLOPT_PROGRESSDATA,
                                            CURLOPT_HEADERDATA, static_cast<CURLoption>(10131)};

// A number as a long option value: integers as they are, floats truncated,
// what does not fit as 0.
long toLong(lua_State* state, int index) {
    if (lua_isinteger(state, index))
        return static_cast<long>(lua_tointeger(state, index));
    const lua_Number n = lua_tonumber(state, index);
    // Written as a negated range so that NaN, for which each comparison is false, also ends up as
    // 0.
    if (!(n > -9.2e18 && n < 9.2e18))
        return 0;
    return static_cast<long>(n);
}

CURLcode setCallback(CURL* curl, CallbackSlot slot, int option) {
    // curl_easy_setopt takes variable arguments and the callbacks differ in type, so each is
    // passed by its own name and not through a common pointer.
    switch (slot) {
    case eWriter: return curl_easy_setopt(curl, static_cast<CURLoption>(option), writerCallback);
    case eReader: return curl_easy_setopt(curl, static_cast<CURLoption>(option), readerCallback);
    case eProgress: return curl_easy_setopt(curl, static_cast<CURLoption>(option), progressCallback);
    case eHeader: return curl_easy_setopt(curl, static_cast<CURLoption>(option), headerCallback);
    case eIoctl: return curl_easy_setopt(curl, static_cast<CURLoption>(option), ioctlCallback);
    default: return CURLE_BAD_FUNCTION_ARGUMENT;
    }
}

int Setopt(lua_State* state) {
    LuaCurlEasy* easy = checkEasy(state, 1);
    // A list or callback replaced now would be freed under libcurl's feet.
    if (easy->running)
        return luaL_error(state, kBusy);
    const int option = static_cast<int>(luaL_checknumber(state, 2));
    const int args = lua_gettop(state);
    // Counts the handle, the option and at least one value. An explicit nil is a value; leaving it
    // out is not.
    if (args < 3)
        return luaL_error(state, "Invalid number of arguments %d to `setopt' method", args);
    const OptionInfo* info = findOption(option);
    // Numbers outside the table stop here, because libcurl reads its variable argument by option
    // and a wrong kind of argument would be misread.
    if (!info || info->kind == eUnknown)
        return luaL_error(state, "Not supported curl option %d", option);
    const int type = lua_type(state, 3);
    const bool acceptsTables = info->kind == eData;
    const bool acceptsFunctions = info->kind == eData || info->kind == eFunction;
    // For example, a table is accepted for OPT_WRITEDATA but refused for OPT_URL. List options
    // refuse tables as well: their strings are passed as separate arguments.
    if (((type == LUA_TTABLE || type == LUA_TUSERDATA) && !acceptsTables) ||
        (type == LUA_TFUNCTION && !acceptsFunctions))
        return luaL_error(state, "argument #2 type %s is not compatible with this option", lua_typename(state, type));
    CURL* curl = easy->curl;
    const CURLoption opt = static_cast<CURLoption>(option);
    switch (info->kind) {
    case eNumber: return pushResult(state, curl_easy_setopt(curl, opt, toLong(state, 3)));
    case eLarge: return pushResult(state, curl_easy_setopt(curl, opt, static_cast<curl_off_t>(toLong(state, 3))));
    case eBool:
        // Only true and false pass; 0 or nil raises an error.
        luaL_argcheck(state, type == LUA_TBOOLEAN, 3, "boolean value expected");
        // libcurl fetches this argument as a long, so the int from lua_toboolean has to be widened
        // before the call.
        return pushResult(state, curl_easy_setopt(curl, opt, static_cast<long>(lua_toboolean(state, 3))));
    case eString: return pushResult(state, curl_easy_setopt(curl, opt, lua_tostring(state, 3)));
    case eList: {
        // Checked before anything is allocated, since luaL_argerror does not return and a
        // half-built list would leak.
        for (int i = 3; i <= args; ++i)
            if (!lua_isstring(state, i))
                return luaL_argerror(state, i, "string expected");
        curl_slist* list = nullptr;
        for (int i = 3; i <= args; ++i) {
            // On failure the function returns null and leaves the list so far untouched, which is
            // why the old pointer is kept until the result is known.
            curl_slist* grown = curl_slist_append(list, lua_tostring(state, i));
            if (!grown) {
                curl_slist_free_all(list);
                return pushFailure(state, CURLE_OUT_OF_MEMORY);
            }
            list = grown;
        }
        const CURLcode code = curl_easy_setopt(curl, opt, list);
        // The old list may go only now that libcurl no longer points at it.
        curl_slist*& held = easy->lists[info->slot];
        // If libcurl refuses the new list, it still points at the old one, so then the new list is
        // freed and the old one stays.
        if (code == CURLE_OK) {
            curl_slist_free_all(held);
            held = list;
        } else {
            curl_slist_free_all(list);
        }
        return pushResult(state, code);
    }
    case eFunction: {
        luaL_checktype(state, 3, LUA_TFUNCTION);
        CallbackRecord& r = easy->callbacks[info->slot];
        // Makes libcurl pass the handle to the C callback, which casts its user pointer back to
        // LuaCurlEasy. It is set before the function, so the callback is not installed without it.
        const CURLcode dataCode = curl_easy_setopt(curl, kDataOption[info->slot], easy);
        if (dataCode != CURLE_OK)
            return pushFailure(state, dataCode);
        lua_pushvalue(state, 3);
        // The new function is referenced before the old one is released, and it is in the record
        // before libcurl learns of the callback.
        const int ref = luaL_ref(state, LUA_REGISTRYINDEX);
        releaseRef(state, r.function);
        r.function = ref;
        return pushResult(state, setCallback(curl, static_cast<CallbackSlot>(info->slot), option));
    }
    case eData: {
        CallbackRecord& r = easy->callbacks[info->slot];
        releaseRef(state, r.data);
        // Needed for each kind: callLua later passes the referenced value, or for the kinds
        // without a reference the fixed value from pushUserData. A number thus arrives as 0.
        r.type = type;
        if (type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA || type == LUA_TTHREAD) {
            lua_pushvalue(state, 3);
            r.data = luaL_ref(state, LUA_REGISTRYINDEX);
        }
        // libcurl is given the handle and not the Lua value; the callback finds the value through
        // the record.
        return pushResult(state, curl_easy_setopt(curl, opt, easy));
    }
    default: return luaL_error(state, "Not supported curl option %d", option);
    }
}

// Runs the transfer on the calling state; a callback's error is raised here.
int Perform(lua_State* state) {
    LuaCurlEasy* easy = checkEasy(state, 1);
    if (easy->running)
        return luaL_error(state, kBusy);
    // Callbacks now run on the stack of the coroutine that called perform, which need not be the
    // one that created the handle.
    easy->running = state;
    const CURLcode code = curl_easy_perform(easy->curl);
    // Has to come before the error is raised: raisePending may not return, and the handle would
    // stay busy for good.
    easy->running = nullptr;
    // A callback's own error takes precedence over the code it caused, so a script sees its
    // message and not just a failed write.
    raisePending(state, easy);
    return pushResult(state, code);
}

int Getinfo(lua_State* state) {
    LuaCurlEasy* easy = checkEasy(state, 1);
    const int info = static_cast<int>(luaL_checknumber(state, 2));
    CURLcode code = CURLE_OK;
    // Tested before the ranges below, which select the type of the result by the number.
    if (info == CURLINFO_SSL_ENGINES || info == CURLINFO_COOKIELIST) {
        // Only these two give string lists; other codes of the range give
        // structures that must not be read as lists.
        curl_slist* list = nullptr;
        code = curl_easy_getinfo(easy->curl, static_cast<CURLINFO>(info), &list);
        if (code != CURLE_OK)
            return pushFailure(state, code);
        if (!list) {
            lua_pushnil(state);
            return 1;
        }
        lua_newtable(state);
        lua_Integer i = 0;
        // The strings are copied into a Lua array that starts at 1, after which the list is freed,
        // as it belongs to the caller.
        for (curl_slist* p = list; p; p = p->next) {
            lua_pushstring(state, p->data);
            lua_rawseti(state, -2, ++i);
        }
        curl_slist_free_all(list);
        return 1;
    }
    // libcurl's numbers carry the result type in their upper digits: 0x3 for double, 0x2 for long,
    // 0x1 for string. INFO_TOTAL_TIME, 0x300003, is read as a double here and INFO_RESPONSE_CODE,
    // 0x200002, as a long below. The variable must match, since libcurl writes through its
    // address.
    if (info > 0x300000 && info < 0x400000) {
        double value = 0.0;
        code = curl_easy_getinfo(easy->curl, static_cast<CURLINFO>(info), &value);
        if (code != CURLE_OK)
            return pushFailure(state, code);
        lua_pushnumber(state, value);
        return 1;
    }
    if (info > 0x200000 && info < 0x300000) {
        long value = 0;
        code = curl_easy_getinfo(easy->curl, static_cast<CURLINFO>(info), &value);
        if (code != CURLE_OK)
            return pushFailure(state, code);
        lua_pushinteger(state, value);
        return 1;
    }
    if (info > 0x100000 && info < 0x200000) {
        char* value = nullptr;
        code = curl_easy_getinfo(easy->curl, static_cast<CURLINFO>(info), &value);
        if (code != CURLE_OK)
            return pushFailure(state, code);
        // The text belongs to the handle and Lua copies it. A null means that there is no value
        // and becomes nil.
        if (value)
            lua_pushstring(state, value);
        else
            lua_pushnil(state);
        return 1;
    }
    // Reached by numbers outside the three ranges, INFO_NONE among them; this gives nil and a
    // message, without raising an error.
    lua_pushnil(state);
    lua_pushfstring(state, "Invalid CURLINFO number: %d", info);
    return 2;
}

int curlClose(lua_State* state) {
    LuaCurlEasy* easy = checkEasy(state, 1);
    // libcurl is still inside the transfer when a callback asks for this.
    if (easy->running)
        return luaL_error(state, kBusy);
    // From here on checkEasy refuses the handle, so a second close raises the error for closed
    // objects.
    closeEasy(easy, state);
    lua_pushboolean(state, 1);
    return 1;
}

// The finalizer: everything the handle holds goes, references included,
// since a handle's registry references would otherwise outlive it.
int EasyGc(lua_State* state) {
    // Does not use checkEasy, because handles that were closed before are finalized as well;
    // closeEasy finds nothing left to release in them.
    auto* easy = static_cast<LuaCurlEasy*>(luaL_checkudata(state, 1, kEasyMeta));
    closeEasy(easy, state);
    return 0;
}

int NewEasy(lua_State* state) {
    // Comes before any libcurl call, as the library is loaded only on demand.
    if (!BrnCurlReady())
        return luaL_error(state, "curl: the library cannot be loaded");
    auto* easy = static_cast<LuaCurlEasy*>(lua_newuserdatauv(state, sizeof(LuaCurlEasy), 0));
    // Lua hands out raw memory and no constructor runs, so each field is set by hand before the
    // metatable makes the finalizer apply.
    easy->curl = nullptr;
    easy->state = state;
    easy->running = nullptr;
    for (CallbackRecord& r : easy->callbacks)
        r = CallbackRecord();
    for (curl_slist*& list : easy->lists)
        list = nullptr;
    easy->pendingError = LUA_NOREF;
    easy->multi = nullptr;
    luaL_setmetatable(state, kEasyMeta);
    // Done last: if it fails, the error leaves a handle with a null pointer, which the finalizer
    // can process.
    easy->curl = curl_easy_init();
    if (!easy->curl)
        return luaL_error(state, "curl: could not create a transfer handle");
    return 1;
}

// ---- multi handles ----

LuaCurlMulti* checkMulti(lua_State* state, int index) {
    // Does not look at whether the handle is closed. Perform and info raise an error in that case,
    // add does nothing and close accepts it.
    return static_cast<LuaCurlMulti*>(luaL_checkudata(state, index, kMultiMeta));
}

void removeEntry(LuaCurlMulti* m, int i, lua_State* state) {
    LuaCurlEasy* easy = m->entries[i].easy;
    // Undoes the libcurl side first, while both pointers are valid; only then is the reference
    // dropped that kept the easy handle alive.
    if (m->multi && easy->curl)
        curl_multi_remove_handle(m->multi, easy->curl);
    easy->multi = nullptr;
    releaseRef(state, m->entries[i].ref);
    // The last entry fills the gap, so the order is not kept: removing entry 0 of three moves
    // entry 2 to the front. A loop over the entries must not simply go on afterwards.
    m->entries[i] = m->entries[m->count - 1];
    --m->count;
}

void detachFromMulti(LuaCurlEasy* easy, lua_State* state) {
    LuaCurlMulti* m = easy->multi;
    if (!m)
        return;
    for (int i = 0; i < m->count; ++i)
        if (m->entries[i].easy == easy) {
            // Changes the array, so the loop ends right here; a handle is in it once at most.
            removeEntry(m, i, state);
            break;
        }
    easy->multi = nullptr;
}

int MultiAdd(lua_State* state) {
    LuaCurlMulti* m = checkMulti(state, 1);
    auto* easy = static_cast<LuaCurlEasy*>(luaL_checkudata(state, 2, kEasyMeta));
    // A closed handle on either side, or one that was already added here, is passed over without
    // an error.
    if (!m->multi || !easy->curl || easy->multi == m)
        return 0;
    // libcurl allows an easy handle in one multi handle at a time, so adding it here moves it.
    if (easy->multi)
        detachFromMulti(easy, state);
    if (m->count == m->capacity) {
        // The capacity runs 4, 8, 16 and so on. For the first block realloc gets a null pointer
        // and acts like malloc.
        const int capacity = m->capacity ? m->capacity * 2 : 4;
        // The result goes to its own variable, so that the old array is not lost when the call
        // fails.
        void* grown = std::realloc(m->entries, sizeof(MultiEntry) * static_cast<size_t>(capacity));
        if (!grown)
            return luaL_error(state, "curl: out of memory");
        m->entries = static_cast<MultiEntry*>(grown);
        m->capacity = capacity;
    }
    // Comes before the reference and the entry, so after a refusal by libcurl there is nothing to
    // undo in the array.
    const CURLMcode code = curl_multi_add_handle(m->multi, easy->curl);
    if (code != CURLM_OK)
        return luaL_error(state, "curl: %s", curl_multi_strerror(code));
    lua_pushvalue(state, 2);
    m->entries[m->count].ref = luaL_ref(state, LUA_REGISTRYINDEX);
    m->entries[m->count].easy = easy;
    ++m->count;
    easy->multi = m;
    return 0;
}

int MultiPerform(lua_State* state) {
    LuaCurlMulti* m = checkMulti(state, 1);
    if (!m->multi)
        return luaL_error(state, kClosed);
    if (m->performing)
        return luaL_error(state, kBusy);
    // Each handle gets the calling state, since one libcurl call may run callbacks of several of
    // them. This also blocks changes to them meanwhile.
    for (int i = 0; i < m->count; ++i)
        m->entries[i].easy->running = state;
    m->performing = true;
    int running = 0;
    CURLMcode code;
    // Repeats only while libcurl asks to be called again at once. It does not wait for the
    // transfers to finish.
    do {
        code = curl_multi_perform(m->multi, &running);
    } while (code == CURLM_CALL_MULTI_PERFORM);
    m->performing = false;
    // The marks of all handles are cleared in a loop of their own, because raisePending leaves
    // this function at the first stored error.
    for (int i = 0; i < m->count; ++i)
        m->entries[i].easy->running = nullptr;
    for (int i = 0; i < m->count; ++i)
        raisePending(state, m->entries[i].easy);
    if (code != CURLM_OK) {
        lua_pushnil(state);
        lua_pushstring(state, curl_multi_strerror(code));
        lua_pushinteger(state, static_cast<lua_Integer>(code));
        return 3;
    }
    // The number of transfers still going on; a script calls perform again until it is 0.
    lua_pushinteger(state, running);
    return 1;
}

int MultiInfo(lua_State* state) {
    LuaCurlMulti* m = checkMulti(state, 1);
    if (!m->multi)
        return luaL_error(state, kClosed);
    int left = 0;
    // Takes the message out of libcurl's queue, so each finished transfer is reported once.
    CURLMsg* message = curl_multi_info_read(m->multi, &left);
    if (message && message->msg == CURLMSG_DONE)
        for (int i = 0; i < m->count; ++i)
            if (m->entries[i].easy->curl == message->easy_handle) {
                // Gives the address of the handle's own memory as light userdata. It serves to
                // identify the handle and has none of its methods.
                lua_pushlightuserdata(state, m->entries[i].easy);
                return 1;
            }
    // Stands for no finished transfer at the moment.
    lua_pushinteger(state, -1);
    return 1;
}

// Serves both as close and as the finalizer, so it has to work on a handle that is already closed:
// then there are no entries and both pointers are null.
int MultiClose(lua_State* state) {
    LuaCurlMulti* m = checkMulti(state, 1);
    if (m->performing)
        return luaL_error(state, kBusy);
    // Goes from the end, where removing an entry moves no other. The easy handles stay usable and
    // must leave before the multi handle is cleaned up.
    while (m->count > 0)
        removeEntry(m, m->count - 1, state);
    std::free(m->entries);
    m->entries = nullptr;
    m->capacity = 0;
    if (m->multi)
        curl_multi_cleanup(m->multi);
    m->multi = nullptr;
    return 0;
}

int NewMulti(lua_State* state) {
    if (!BrnCurlReady())
        return luaL_error(state, "curl: the library cannot be loaded");
    auto* m = static_cast<LuaCurlMulti*>(lua_newuserdatauv(state, sizeof(LuaCurlMulti), 0));
    // The same order as in NewEasy: fields first, then the metatable, then libcurl, so that the
    // finalizer finds valid values whatever fails.
    m->multi = nullptr;
    m->entries = nullptr;
    m->count = 0;
    m->capacity = 0;
    m->state = state;
    m->performing = false;
    luaL_setmetatable(state, kMultiMeta);
    m->multi = curl_multi_init();
    if (!m->multi)
        return luaL_error(state, "curl: could not create a multi handle");
    return 1;
}

// ---- module functions ----

const char* checkParameter(lua_State* state, size_t& len) {
    // Gives a missing or nil argument its own message; other kinds that are not strings or numbers
    // are refused by the next call.
    luaL_argcheck(state, !lua_isnoneornil(state, 1), 1, "string parameter expected");
    return luaL_checklstring(state, 1, &len);
}

int Escape(lua_State* state) {
    size_t len = 0;
    const char* s = checkParameter(state, len);
    if (!BrnCurlReady())
        return luaL_error(state, "curl: the library cannot be loaded");
    // The length is passed along, so bytes after a zero byte are escaped too; "a b" becomes
    // "a%20b".
    char* escaped = curl_easy_escape(nullptr, s, static_cast<int>(len));
    if (!escaped)
        return luaL_error(state, "curl: out of memory");
    lua_pushstring(state, escaped);
    // The text was allocated by libcurl and must be released by its own function; Lua already has
    // a copy.
    curl_free(escaped);
    return 1;
}

int Unescape(lua_State* state) {
    size_t len = 0;
    const char* s = checkParameter(state, len);
    if (!BrnCurlReady())
        return luaL_error(state, "curl: the library cannot be loaded");
    int outLen = 0;
    char* plain = curl_easy_unescape(nullptr, s, static_cast<int>(len), &outLen);
    if (!plain)
        return luaL_error(state, "curl: out of memory");
    lua_pushstring(state, plain);
    // Releases libcurl's buffer after Lua has copied from it.
    curl_free(plain);
    return 1;
}

// ---- constants ----

struct Constant {
    const char* name;
    lua_Integer value;
};

// The position is the result code: COULDNT_CONNECT stands at index 7 and gets the value 7. An
// entry added or removed in the middle would shift all that follow.
const char* const kResultNames[] = {
    "OK",
    "UNSUPPORTED_PROTOCOL",
    "FAILED_INIT",
    "URL_MALFORMAT",
    "URL_MALFORMAT_USER",
    "COULDNT_RESOLVE_PROXY",
    "COULDNT_RESOLVE_HOST",
    "COULDNT_CONNECT",
    "FTP_WEIRD_SERVER_REPLY",
    "FTP_ACCESS_DENIED",
    "FTP_USER_PASSWORD_INCORRECT",
    "FTP_WEIRD_PASS_REPLY",
    "FTP_WEIRD_USER_REPLY",
    "FTP_WEIRD_PASV_REPLY",
    "FTP_WEIRD_227_FORMAT",
    "FTP_CANT_GET_HOST",
    "FTP_CANT_RECONNECT",
    "FTP_COULDNT_SET_BINARY",
    "PARTIAL_FILE",
    "FTP_COULDNT_RETR_FILE",
    "FTP_WRITE_ERROR",
    "FTP_QUOTE_ERROR",
    "HTTP_RETURNED_ERROR",
    "WRITE_ERROR",
    "MALFORMAT_USER",
    "FTP_COULDNT_STOR_FILE",
    "READ_ERROR",
    "OUT_OF_MEMORY",
    "OPERATION_TIMEOUTED",
    "FTP_COULDNT_SET_ASCII",
    "FTP_PORT_FAILED",
    "FTP_COULDNT_USE_REST",
    "FTP_COULDNT_GET_SIZE",
    "HTTP_RANGE_ERROR",
    "HTTP_POST_ERROR",
    "SSL_CONNECT_ERROR",
    "BAD_DOWNLOAD_RESUME",
    "FILE_COULDNT_READ_FILE",
    "LDAP_CANNOT_BIND",
    "LDAP_SEARCH_FAILED",
    "LIBRARY_NOT_FOUND",
    "FUNCTION_NOT_FOUND",
    "ABORTED_BY_CALLBACK",
    "BAD_FUNCTION_ARGUMENT",
    "BAD_CALLING_ORDER",
    "INTERFACE_FAILED",
    "BAD_PASSWORD_ENTERED",
    "TOO_MANY_REDIRECTS",
    "UNKNOWN_TELNET_OPTION",
    "TELNET_OPTION_SYNTAX",
    "OBSOLETE",
    "SSL_PEER_CERTIFICATE",
    "GOT_NOTHING",
    "SSL_ENGINE_NOTFOUND",
    "SSL_ENGINE_SETFAILED",
    "SEND_ERROR",
    "RECV_ERROR",
    "SHARE_IN_USE",
    "SSL_CERTPROBLEM",
    "SSL_CIPHER",
    "SSL_CACERT",
    "BAD_CONTENT_ENCODING",
    "LDAP_INVALID_URL",
    "FILESIZE_EXCEEDED",
    "FTP_SSL_FAILED",
    "SEND_FAIL_REWIND",
    "SSL_ENGINE_INITFAILED",
    "LOGIN_DENIED",
};

// Constants whose values are not given by their position; setConstants publishes them as they
// stand here.
const Constant kConstants[] = {
    {"READFUNC_ABORT", CURL_READFUNC_ABORT},
    {"IOE_OK", 0},
    {"IOE_UNKNOWNCMD", 1},
    {"IOE_FAILRESTART", 2},
    {"IOCMD_NOP", 0},
    {"IOCMD_RESTARTREAD", 1},
    {"PROXY_HTTP", 0},
    {"PROXY_SOCKS4", 4},
    {"PROXY_SOCKS5", 5},
    {"AUTH_NONE", 0},
    {"AUTH_BASIC", 1},
    {"AUTH_DIGEST", 2},
    {"AUTH_GSSNEGOTIATE", 4},
    {"AUTH_NTLM", 8},
    // Bit masks as integers, so that scripts can combine and pass them intact.
    {"AUTH_ANY", static_cast<lua_Integer>(CURLAUTH_ANY)},
    {"AUTH_ANYSAFE", static_cast<lua_Integer>(CURLAUTH_ANYSAFE)},
    {"FTPSSL_NONE", 0},
    {"FTPSSL_TRY", 1},
    {"FTPSSL_CONTROL", 2},
    {"FTPSSL_ALL", 3},
    {"FTPAUTH_DEFAULT", 0},
    {"FTPAUTH_SSL", 1},
    {"FTPAUTH_TLS", 2},
    {"IPRESOLVE_WHATEVER", 0},
    {"IPRESOLVE_V4", 1},
    {"IPRESOLVE_V6", 2},
    {"HTTP_VERSION_NONE", 0},
    {"HTTP_VERSION_1_0", 1},
    {"HTTP_VERSION_1_1", 2},
    {"NETRC_IGNORED", 0},
    {"NETRC_OPTIONAL", 1},
    {"NETRC_REQUIRED", 2},
    {"SSLVERSION_DEFAULT", 0},
    {"SSLVERSION_TLSv1", 1},
    {"SSLVERSION_SSLv2", 2},
    {"SSLVERSION_SSLv3", 3},
    {"TIMECOND_NONE", 0},
    {"TIMECOND_IFMODSINCE", 1},
    {"TIMECOND_IFUNMODSINCE", 2},
    {"TIMECOND_LASTMOD", 3},
    {"COPYNAME", 1},
    {"PTRNAME", 2},
    {"NAMELENGTH", 3},
    {"COPYCONTENTS", 4},
    {"PTRCONTENTS", 5},
    {"CONTENTSLENGTH", 6},
    {"FILECONTENT", 7},
    {"ARRAY", 8},
    {"OBSOLETE", 9},
    {"FILE", 10},
    {"BUFFER", 11},
    {"BUFFERPTR", 12},
    {"BUFFERLENGTH", 13},
    {"CONTENTTYPE", 14},
    {"CONTENTHEADER", 15},
    {"FILENAME", 16},
    {"END", 17},
    {"OBSOLETE2", 18},
    {"CURL_FORMADD_OK", 0},
    {"CURL_FORMADD_MEMORY", 1},
    {"CURL_FORMADD_OPTION_TWICE", 2},
    {"CURL_FORMADD_NULL", 3},
    {"CURL_FORMADD_UNKNOWN_OPTION", 4},
    {"CURL_FORMADD_INCOMPLETE", 5},
    {"CURL_FORMADD_ILLEGAL_ARRAY", 6},
    {"CURL_FORMADD_DISABLED", 7},
    {"CLOSEPOLICY_OLDEST", 1},
    {"CLOSEPOLICY_LEAST_RECENTLY_USED", 2},
    {"CLOSEPOLICY_LEAST_TRAFFIC", 3},
    {"CLOSEPOLICY_SLOWEST", 4},
    {"CLOSEPOLICY_CALLBACK", 5},
    {"INFO_NONE", 0},
    {"INFO_EFFECTIVE_URL", 0x100001},
    {"INFO_RESPONSE_CODE", 0x200002},
    {"INFO_TOTAL_TIME", 0x300003},
    {"INFO_NAMELOOKUP_TIME", 0x300004},
    {"INFO_CONNECT_TIME", 0x300005},
    {"INFO_PRETRANSFER_TIME", 0x300006},
    {"INFO_SIZE_UPLOAD", 0x300007},
    {"INFO_SIZE_DOWNLOAD", 0x300008},
    {"INFO_SPEED_DOWNLOAD", 0x300009},
    {"INFO_SPEED_UPLOAD", 0x30000a},
    {"INFO_HEADER_SIZE", 0x20000b},
    {"INFO_REQUEST_SIZE", 0x20000c},
    {"INFO_SSL_VERIFYRESULT", 0x20000d},
    {"INFO_FILETIME", 0x20000e},
    {"INFO_CONTENT_LENGTH_DOWNLOAD", 0x30000f},
    {"INFO_CONTENT_LENGTH_UPLOAD", 0x300010},
    {"INFO_STARTTRANSFER_TIME", 0x300011},
    {"INFO_CONTENT_TYPE", 0x100012},
    {"INFO_REDIRECT_TIME", 0x300013},
    {"INFO_REDIRECT_COUNT", 0x200014},
    {"INFO_PRIVATE", 0x100015},
    {"INFO_HTTP_CONNECTCODE", 0x200016},
    {"INFO_HTTPAUTH_AVAIL", 0x200017},
    {"INFO_PROXYAUTH_AVAIL", 0x200018},
    {"INFO_OS_ERRNO", 0x200019},
    {"INFO_NUM_CONNECTS", 0x20001a},
    {"INFO_SSL_ENGINES", 0x40001b},
    {"INFO_COOKIELIST", 0x40001c},
    {"INFO_LASTSOCKET", 0x20001d},
};

void setConstants(lua_State* state) {
    // Counts along with the names, which is how each gets its code.
    lua_Integer code = 0;
    for (const char* name : kResultNames) {
        lua_pushinteger(state, code++);
        lua_setfield(state, -2, name);
    }
    // Includes the option that Setopt refuses: its name exists for scripts, but using it raises
    // the error for options that are not supported.
    for (const OptionInfo& o : kOptionTable) {
        lua_pushinteger(state, o.value);
        lua_setfield(state, -2, o.name);
    }
    for (const Constant& c : kConstants) {
        lua_pushinteger(state, c.value);
        lua_setfield(state, -2, c.name);
    }
}

// newClass puts these into the metatable, which is also its own __index, so they work as methods.
// __gc is there before a handle gets the metatable, as Lua requires for finalizers.
const luaL_Reg kEasyMethods[] = {
    {"close", curlClose}, {"setopt", Setopt}, {"perform", Perform},
    {"getinfo", Getinfo}, {"__gc", EasyGc},   {nullptr, nullptr},
};

// close and __gc are the same function.
const luaL_Reg kMultiMethods[] = {
    {"close", MultiClose}, {"perform", MultiPerform}, {"info", MultiInfo},
    {"add", MultiAdd},     {"__gc", MultiClose},      {nullptr, nullptr},
};

const luaL_Reg kModuleFunctions[] = {
    {"new", NewEasy}, {"new_multi", NewMulti}, {"escape", Escape}, {"unescape", Unescape}, {nullptr, nullptr},
};

// The module's fields, and the library's version, which is asked of the
// library and so read only when a script wants it.
int ModuleIndex(lua_State* state) {
    // The fields are in the metatable, while the global table itself starts empty. Lua therefore
    // comes here for each name that a script has not assigned there.
    lua_getmetatable(state, 1);
    lua_pushvalue(state, 2);
    lua_rawget(state, -2);
    // Used only when the name was not found, and without raising an error if the library cannot be
    // loaded: the nil already on the stack is then returned.
    if (lua_isnil(state, -1) && lua_type(state, 2) == LUA_TSTRING &&
        std::strcmp(lua_tostring(state, 2), "_CURLVERSION") == 0 && BrnCurlReady())
        lua_pushstring(state, curl_version());
    return 1;
}

// Leaves the metatable on the stack; the caller pops it or goes on filling it.
void newClass(lua_State* state, const char* name, const luaL_Reg* functions) {
    luaL_newmetatable(state, name);
    luaL_setfuncs(state, functions, 0);
    lua_pushvalue(state, -1);
    lua_setfield(state, -2, "__index");
}

}  // namespace

bool BrnCurlReady() {
    // Asked before anything else, because the functions of libcurl cannot be called until the
    // library is there.
    if (!BrnLazyLoad(brnLazyCurl))
        return false;
    // As a static local it runs once, at the first call that gets past the load, and its result is
    // kept: a failed initialisation is not tried again, but it is logged at each call.
    static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!initialised)
        wxLog::log(wxLOG_Error, L"curl: global initialisation failed");
    return initialised;
}

int luaopen_luacurl(lua_State* state) {
    newClass(state, kEasyMeta, kEasyMethods);
    lua_pop(state, 1);
    newClass(state, kMultiMeta, kMultiMethods);
    lua_pop(state, 1);
    newClass(state, kModuleMeta, kModuleFunctions);
    // Replaces the __index that newClass set, so that reads of the global table go through
    // ModuleIndex.
    lua_pushcfunction(state, ModuleIndex);
    lua_setfield(state, -2, "__index");
    // The empty table that becomes the global "curl". Setting the global pops it and leaves the
    // metatable on top, so the fields that follow go into the metatable.
    lua_newtable(state);
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_setglobal(state, "curl");
    lua_pushliteral(state, "Copyright (C) the authors of LuaCurl and of this binding");
    lua_setfield(state, -2, "_COPYRIGHT");
    lua_pushliteral(state, "LuaCurl binds the CURL easy interface to Lua");
    lua_setfield(state, -2, "_DESCRIPTION");
    lua_pushliteral(state, "luacurl");
    lua_setfield(state, -2, "_NAME");
    lua_pushliteral(state, "1.1.0");
    lua_setfield(state, -2, "_VERSION");
    lua_pushliteral(state, "7.43.0");
    lua_setfield(state, -2, "_SUPPORTED_CURLVERSION");
    setConstants(state);
    // The value returned is the metatable with the fields in it, not the global table.
    return 1;
}
