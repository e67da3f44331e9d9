// Namespaces of a test's own (mounts, network) for a forked, single-threaded child, also where the
// tests run as a plain user: the child then becomes root of a user namespace of its own, its user
// and group mapped to the caller's, which the machine may allow where it gives the other
// namespaces only to root. Nothing it does there reaches another process.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

namespace test_support {

// Writes `text` to a file of /proc; whether all of it went.
inline bool writeProcFile(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool wrote = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && wrote;
}

// Takes new namespaces of the kinds in `flags` (CLONE_NEWNS, CLONE_NEWNET) for this process: as
// they are where it may (root), else inside a user namespace of its own. Whether it could; where
// it could not, the test that needs them has no way to run here.
inline bool takeOwnNamespaces(int flags) {
    if (::unshare(flags) == 0) return true;
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | flags) != 0) return false;
    // The group map is written only once the process may no longer drop groups.
    return writeProcFile("/proc/self/setgroups", "deny") && writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") &&
           writeProcFile("/proc/self/gid_map", "0 " + gid + " 1");
}

}  // namespace test_support
