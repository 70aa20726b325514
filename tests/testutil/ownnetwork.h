#pragma once
// A network of this test program's own for tests on a fixed port (the
// debugger's 127.0.0.1:40001, which the player connects to whatever it is
// told): the program moves into a network namespace with a loopback of its
// own, which the programs it starts share, so that two test runs on one
// machine never meet on the port. The X server is still reached through its
// socket file.
//
// Where the system grants no namespace (a user without the right and without
// user namespaces), the port is the machine's: OwnNetworkOrFreePort() then
// waits, bounded, until no other program holds it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "testutil/fakepeer.h"

namespace brntest {

namespace ownnetwork {

inline bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A namespace of its own needs the right to make one, or a user namespace in
// which the program has it (only while the program has one thread).
inline bool enterNamespace() {
    if (::unshare(CLONE_NEWNET) == 0)
        return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return false;
    // The user stays who it is, as root of the new namespace.
    writeFile("/proc/self/setgroups", "deny");
    return writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A new namespace's loopback is down until it is brought up.
inline bool loopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(s);
    return ok;
}

inline bool portFree(int port) {
    bool bound = false;
    const int s = testutil::loopbackSocket(port, &bound);
    if (s >= 0)
        ::close(s);
    return bound;
}

}  // namespace ownnetwork

// Moves this program into a network namespace of its own, once; whether it
// has one.
inline bool OwnNetwork() {
    static const bool own = ownnetwork::enterNamespace() && ownnetwork::loopbackUp();
    return own;
}

// A network of its own, or else the machine's port once no other program
// holds it (at most `waitSeconds`); whether the port can be taken.
inline bool OwnNetworkOrFreePort(int port, int waitSeconds = 300) {
    if (OwnNetwork())
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    while (!ownnetwork::portFree(port)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace brntest
