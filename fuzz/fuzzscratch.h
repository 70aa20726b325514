// The scratch file a fuzz target hands its input to the readers through: in
// memory where /dev/shm exists, one per process and target.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

inline std::string brnFuzzScratchPath(const char* target, const char* extension) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/brn_fuzz_" + target + "_" + std::to_string(getpid()) + extension;
}

// Replaces the file's content by the bytes; false when it cannot be written.
inline bool brnFuzzWriteFile(const std::string& path, const void* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}
