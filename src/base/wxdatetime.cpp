/*
 * Reads the system clock and breaks times down into local calendar fields.
 */
#include "base/wxdatetime.h"

#include <cstring>

int64_t wxDateTime::GetTimeNow() { return static_cast<int64_t>(time(nullptr)); }

tm* wxDateTime::ToStruct(const time_t* t, tm* out) {
    if (!t || !out)
        return out;
    // A failed conversion yields a zeroed record.
    if (!localtime_r(t, out))
        std::memset(out, 0, sizeof(*out));
    return out;
}

tm* wxDateTime::GetTmNow() {
    time_t now = time(nullptr);
    return localtime(&now);
}
