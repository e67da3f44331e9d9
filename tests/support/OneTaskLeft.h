// In a forked child: becomes an unprivileged user where it runs as root (root is not held to
// RLIMIT_NPROC) and limits its user to one task, itself, so that no thread of its can start, as
// under a tight task limit. False where neither can be had here.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace test_support {

inline bool leaveOneTask() {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        return false;
    const rlimit one{1, 1};
    return ::setrlimit(RLIMIT_NPROC, &one) == 0;
}

}  // namespace test_support
