/*
 * Reads a /proc file into a string and passes it to a parser that works on text alone, so the
 * parsing can run on any given contents. A file that will not open yields an empty string, which
 * the parsers turn into 0.
 */
#include "platform/os/osmemory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Small /proc files are read whole; they hold a few hundred bytes.
std::string readSmallFile(const char* path) {
    std::string out;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t n = 0;
    // Stops reading once about 1 MiB is held.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out.size() < (1u << 20))
        out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace

uint64_t ResidentBytesFromStatm(const std::string& statm, long pageSize) {
    // "size resident shared text lib data dt", in pages.
    if (pageSize <= 0)
        return 0;
    const char* p = statm.c_str();
    char* end = nullptr;
    // The first number is parsed only to move past it: with 4096-byte pages, "5000 1200 ..." gives
    // 1200 * 4096 = 4915200.
    std::strtoull(p, &end, 10);
    if (end == p)
        return 0;
    p = end;
    const unsigned long long resident = std::strtoull(p, &end, 10);
    if (end == p)
        return 0;
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(pageSize);
}

uint64_t FreeBytesFromMeminfo(const std::string& meminfo) {
    // "MemFree:   123456 kB"
    const size_t at = meminfo.find("MemFree:");
    if (at == std::string::npos)
        return 0;
    // 8 is the length of "MemFree:"; strtoull skips the blanks.
    const char* p = meminfo.c_str() + at + 8;
    char* end = nullptr;
    const unsigned long long kb = std::strtoull(p, &end, 10);
    if (end == p)
        return 0;
    return static_cast<uint64_t>(kb) * 1024u;
}

uint64_t ProcessResidentBytes() {
    return ResidentBytesFromStatm(readSmallFile("/proc/self/statm"), sysconf(_SC_PAGESIZE));
}

uint64_t HostFreeBytes() { return FreeBytesFromMeminfo(readSmallFile("/proc/meminfo")); }
