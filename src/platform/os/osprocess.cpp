/*
 * Starts programs with fork and execvp and learns through a close-on-exec status pipe whether the
 * exec worked. The child writes its errno there on failure, while a successful exec closes the
 * pipe empty. RunProcess drains the output, reads the status and then reaps the child;
 * SpawnDetached forks twice and reaps only the short-lived intermediate. OpenUrl passes web
 * addresses that IsWebUrl accepts to SpawnDetached.
 */
#include "platform/os/osprocess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brnos {

namespace {

// The argument vector is built before fork: the child only calls
// async-signal-safe functions.
std::vector<char*> makeArgv(const std::vector<std::string>& argv) {
    // The pointers refer to the caller's strings, so argv must outlive the result and stay
    // unchanged. The closing null is the end mark execvp needs.
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // Marking the descriptor closed makes a second call harmless, and pipes that were never
        // opened (-1) are skipped.
        fd = -1;
    }
}

// Child side after a failed exec: report errno through the status pipe.
[[noreturn]] void reportExecFailure(int statusFd) {
    // Saved first, because write may change errno.
    int err = errno;
    ssize_t ignored = ::write(statusFd, &err, sizeof err);
    (void)ignored;
    // _exit skips exit handlers and does not flush stdio buffers copied from the parent, which
    // would otherwise print twice.
    _exit(127);
}

// Parent side: EOF without data means exec succeeded (the pipe closed on exec).
bool readExecStatus(int statusFd, int* childErrno) {
    // The caller must have closed its own write end first, or EOF never comes and this read
    // blocks.
    int err = 0;
    size_t got = 0;
    while (got < sizeof err) {
        ssize_t n = ::read(statusFd, reinterpret_cast<char*>(&err) + got, sizeof err - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // A partly received errno still counts as a failed start and is reported as EIO.
    if (got == 0)
        return true;
    *childErrno = got == sizeof err ? err : EIO;
    return false;
}

int waitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by signal 9 gives 128 + 9 = 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void setError(std::string* errorText, const std::string& what, int err) {
    if (errorText)
        *errorText = what + ": " + std::strerror(err);
}

void closePipe(int (&fds)[2]) {
    closeFd(fds[0]);
    closeFd(fds[1]);
}

// fork(), except that a failure is reported and the pipes are closed.
template <class... Pipes>
pid_t forkOrClose(std::string* errorText, Pipes&... pipes) {
    const pid_t pid = fork();
    if (pid < 0) {
        setError(errorText, "cannot create process", errno);
        (closePipe(pipes), ...);
    }
    return pid;
}

}  // namespace

bool RunProcess(const std::vector<std::string>& argv, std::string* output, size_t maxOutput, int* exitStatus,
                std::string* errorText) {
    if (argv.empty() || argv[0].empty()) {
        if (errorText)
            *errorText = "no program given";
        return false;
    }
    std::vector<char*> args = makeArgv(argv);
    int statusPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    if (pipe2(statusPipe, O_CLOEXEC) != 0) {
        setError(errorText, "cannot create pipe", errno);
        return false;
    }
    if (output && pipe2(outPipe, O_CLOEXEC) != 0) {
        setError(errorText, "cannot create pipe", errno);
        closePipe(statusPipe);
        return false;
    }
    // When no output is wanted outPipe still holds -1 twice, so closing it does nothing.
    pid_t pid = forkOrClose(errorText, statusPipe, outPipe);
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (output) {
            // dup2 clears close-on-exec on the copies.
            if (dup2(outPipe[1], 1) < 0 || dup2(outPipe[1], 2) < 0)
                reportExecFailure(statusPipe[1]);
        }
        execvp(args[0], args.data());
        reportExecFailure(statusPipe[1]);
    }
    // The parent drops its write ends so that the reads below can reach EOF once the child's
    // copies are gone.
    closeFd(statusPipe[1]);
    closeFd(outPipe[1]);
    if (output) {
        // Drain everything so a child writing much is never blocked.
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(outPipe[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Text already in output counts towards the limit: with maxOutput 10 and 8 bytes held,
            // a read of 5 keeps 2. At the limit nothing is appended, but reading goes on.
            size_t room = output->size() < maxOutput ? maxOutput - output->size() : 0;
            output->append(buf, std::min(room, static_cast<size_t>(n)));
        }
        closeFd(outPipe[0]);
    }
    int childErrno = 0;
    // Reading the status after the output cannot stall the child, since one int fits in the pipe's
    // buffer.
    bool started = readExecStatus(statusPipe[0], &childErrno);
    closeFd(statusPipe[0]);
    // Reaped even when exec failed, so no zombie stays; its code 127 is then dropped in favour of
    // childErrno.
    int code = waitChild(pid);
    if (!started) {
        setError(errorText, "cannot run " + argv[0], childErrno);
        return false;
    }
    if (exitStatus)
        *exitStatus = code;
    return true;
}

bool SpawnDetached(const std::vector<std::string>& argv, std::string* errorText) {
    if (argv.empty() || argv[0].empty()) {
        if (errorText)
            *errorText = "no program given";
        return false;
    }
    std::vector<char*> args = makeArgv(argv);
    int statusPipe[2] = {-1, -1};
    if (pipe2(statusPipe, O_CLOEXEC) != 0) {
        setError(errorText, "cannot create pipe", errno);
        return false;
    }
    pid_t pid = forkOrClose(errorText, statusPipe);
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Intermediate process: start the real child and leave at once, so the
        // real child is adopted and reaped by init.
        pid_t grandchild = fork();
        if (grandchild < 0)
            reportExecFailure(statusPipe[1]);
        if (grandchild == 0) {
            setsid();
            execvp(args[0], args.data());
            reportExecFailure(statusPipe[1]);
        }
        _exit(0);
    }
    closeFd(statusPipe[1]);
    // Returns quickly, as the intermediate exits right after forking. The status read below then
    // waits until the grandchild has called exec or failed, because it holds the last write end.
    waitChild(pid);
    int childErrno = 0;
    bool started = readExecStatus(statusPipe[0], &childErrno);
    closeFd(statusPipe[0]);
    if (!started)
        setError(errorText, "cannot run " + argv[0], childErrno);
    return started;
}

bool IsWebUrl(const std::string& url) {
    auto startsWithNoCase = [&](const char* prefix) {
        size_t n = std::strlen(prefix);
        if (url.size() <= n)
            return false;  // something must follow the "//"
        for (size_t i = 0; i < n; ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    if (!startsWithNoCase("http://") && !startsWithNoCase("https://"))
        return false;
    // Unsigned, so bytes from 0x80 up (UTF-8) pass instead of comparing as negative values below
    // 0x20.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool OpenUrl(const std::string& url, const char* opener) {
    if (!IsWebUrl(url) || !opener || !*opener)
        return false;
    // The address is one argv element, so characters such as & or ; reach the opener unchanged.
    return SpawnDetached({opener, url});
}

}  // namespace brnos
