// Points in time as seconds since the epoch, and the local calendar time.
#pragma once

#include <cstdint>
#include <ctime>

class wxDateTime {
public:
    wxDateTime() = default;
    explicit wxDateTime(int64_t seconds) : m_time(seconds) {}
    int64_t GetTicks() const { return m_time; }
    void Set(int64_t seconds) { m_time = seconds; }

    static int64_t GetTimeNow();
    static tm* ToStruct(const time_t* t, tm* out);
    // The C library's shared record, valid until its next localtime call.
    static tm* GetTmNow();

private:
    int64_t m_time = 0;
};
