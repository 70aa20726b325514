/* Calls that change files below BRN_KILL_WATCH (opens for writing, writes,
 * syncs, closes, renames, links, unlinks, mode changes, new folders) are
 * counted in the order the program makes them; the one numbered BRN_KILL_AT
 * is not made: the process is killed just before it (0: never). Each counted
 * call is listed in BRN_KILL_TRACE, one line each: number, call, path. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Starts at 0 and is raised atomically, so calls made by several threads at once still get
// different numbers; the first is 1.
static atomic_long g_count;

// An unset and an empty variable both give NULL, and then nothing is counted.
static const char* watched(void) {
    const char* w = getenv("BRN_KILL_WATCH");
    return w && *w ? w : NULL;
}

// The character after the prefix must be a slash or the end: for /tmp/a, both /tmp/a and /tmp/a/x
// match but /tmp/ab does not. The watched folder is therefore given without a final slash.
static int below(const char* path) {
    const char* w = watched();
    if (!w || !path)
        return 0;
    const size_t n = strlen(w);
    return strncmp(path, w, n) == 0 && (path[n] == '/' || path[n] == 0);
}

// Finds the file's path through the descriptor's link in /proc. readlink writes no terminator, so
// one byte is kept free for it. Pipes and sockets have no path below the folder and drop out here.
static int fdBelow(int fd) {
    char link[64], path[PATH_MAX];
    if (!watched() || fd < 0)
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, path, sizeof path - 1);
    if (len <= 0)
        return 0;
    path[len] = 0;
    return below(path);
}

// Every wrapper calls this before the real function. The trace line is written before the kill, so
// the call that was prevented is the last one listed.
static void step(const char* call, const char* path) {
    const long n = atomic_fetch_add(&g_count, 1) + 1;
    const char* trace = getenv("BRN_KILL_TRACE");
    if (trace && *trace) {
        char line[PATH_MAX + 64];
        const int len = snprintf(line, sizeof line, "%ld %s %s\n", n, call, path ? path : "");
        // Raw system calls bypass the wrappers below; through them the tracing could count itself
        // and call step again.
        const int fd = (int)syscall(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // snprintf returns the length the full line would have had, so a line cut short is
            // written only up to the buffer's last character, without the terminator.
            syscall(SYS_write, fd, line, (size_t)(len < (int)sizeof line ? len : (int)sizeof line - 1));
            syscall(SYS_close, fd);
        }
    }
    const char* at = getenv("BRN_KILL_AT");
    // SIGKILL cannot be caught, so no exit handler runs and no buffered output is flushed, as in a
    // sudden crash.
    if (at && atol(at) == n)
        syscall(SYS_kill, getpid(), SIGKILL);
}

// Callers have already tested the descriptor with fdBelow; the path is read again for the trace,
// and is empty if that fails.
static void fdStep(const char* call, int fd) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, path, sizeof path - 1);
    path[len > 0 ? len : 0] = 0;
    step(call, path);
}

// RTLD_NEXT finds the definition after this library's own, where the plain name would lead back
// into the wrapper. The pointer is kept after the first call.
#define NEXT(name)                        \
    static __typeof__(name)* real_##name; \
    if (!real_##name)                     \
    real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

// O_RDONLY has no bit of its own, so a plain read gives 0; O_CREAT counts even alone because it
// can make a new file.
static int writing(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

// The mode argument is there only for the flags that create a file.
#define OPEN(name)                               \
    int name(const char* path, int flags, ...) { \
        NEXT(name);                              \
        mode_t mode = 0;                         \
        if (flags & (O_CREAT | O_TMPFILE)) {     \
            va_list ap;                          \
            va_start(ap, flags);                 \
            mode = va_arg(ap, mode_t);           \
            va_end(ap);                          \
        }                                        \
        if (writing(flags) && below(path))       \
            step("open", path);                  \
        return real_##name(path, flags, mode);   \
    }

// Both names get the same wrapper, so programs built for large files are counted too.
OPEN(open)
OPEN(open64)

ssize_t write(int fd, const void* data, size_t size) {
    NEXT(write);
    if (fdBelow(fd))
        fdStep("write", fd);
    return real_write(fd, data, size);
}

int fsync(int fd) {
    NEXT(fsync);
    if (fdBelow(fd))
        fdStep("fsync", fd);
    return real_fsync(fd);
}

int fdatasync(int fd) {
    NEXT(fdatasync);
    if (fdBelow(fd))
        fdStep("fdatasync", fd);
    return real_fdatasync(fd);
}

int fchmod(int fd, mode_t mode) {
    NEXT(fchmod);
    if (fdBelow(fd))
        fdStep("fchmod", fd);
    return real_fchmod(fd, mode);
}

int close(int fd) {
    NEXT(close);
    // This has to come before the real close, after which the descriptor no longer leads to a
    // path.
    if (fdBelow(fd))
        fdStep("close", fd);
    return real_close(fd);
}

int rename(const char* from, const char* to) {
    NEXT(rename);
    // One end below the folder is enough, so moves into and out of it count; the trace names the
    // target only.
    if (below(from) || below(to))
        step("rename", to);
    return real_rename(from, to);
}

int link(const char* from, const char* to) {
    NEXT(link);
    if (below(from) || below(to))
        step("link", to);
    return real_link(from, to);
}

int unlink(const char* path) {
    NEXT(unlink);
    if (below(path))
        step("unlink", path);
    return real_unlink(path);
}

int mkdir(const char* path, mode_t mode) {
    NEXT(mkdir);
    if (below(path))
        step("mkdir", path);
    return real_mkdir(path, mode);
}
