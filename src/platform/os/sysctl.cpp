/*
 * Looks a value up by name, from the installed source function if there is one and otherwise from
 * uname, then copies it out only if it fits whole.
 */
#include "platform/os/sysctl.h"

#include <sys/utsname.h>

#include <cstring>

namespace {
std::function<bool(const std::string&, std::string&)> g_source;
}

void SetSystemValueSource(std::function<bool(const std::string& name, std::string& value)> source) {
    g_source = std::move(source);
}

bool SystemValue(const char* name, char* buf, size_t len) {
    if (!name || !buf || len == 0)
        return false;
    std::string value;
    if (g_source) {
        if (!g_source(name, value))
            return false;
    } else {
        if (std::strcmp(name, "kern.osrelease") != 0)
            return false;
        struct utsname u;
        if (uname(&u) != 0)
            return false;
        value = u.release;
    }
    // The terminating NUL needs room too: "6.1.0" takes 6 bytes. A short buffer is left untouched.
    if (value.size() + 1 > len)
        return false;
    std::memcpy(buf, value.c_str(), value.size() + 1);
    return true;
}
