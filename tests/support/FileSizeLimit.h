// A full disk, stood in for: while one lives, the process's file-size limit makes every write past
// the given size fail (with EFBIG, "File too large"; SIGXFSZ is ignored meanwhile so the write
// fails instead of ending the process). A write's cause then shows where a full disk's would.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quillora_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The system's words for a write past the limit.
    static std::string cause() { return std::strerror(EFBIG); }

private:
    rlimit saved_{};
    sighandler_t previous_;
};

}  // namespace quillora_test
