// What the kernel tells a process about memory, read the Linux way: the
// resident size of this process (the task's basic information elsewhere)
// from /proc/self/statm, and the free physical memory of the host (its
// virtual-memory statistics elsewhere) from /proc/meminfo.
#pragma once

#include <cstdint>
#include <string>

// Resident bytes of this process; 0 when the figure cannot be read.
uint64_t ProcessResidentBytes();
// Free physical bytes of the machine; 0 when the figure cannot be read.
uint64_t HostFreeBytes();

// The same figures from given file contents (the parsers the two above use).
uint64_t ResidentBytesFromStatm(const std::string& statm, long pageSize);
uint64_t FreeBytesFromMeminfo(const std::string& meminfo);
