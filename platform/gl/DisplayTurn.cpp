#include "platform/gl/DisplayTurn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/gl/RasteriserThreads.h"

namespace platform {

namespace {

// A turn takes the free count, the display's start and its driver's first threads: tens of
// milliseconds, a second or two on a busy machine. Past this the holder is taken as stopped.
constexpr std::chrono::seconds kLongestTurnWait{30};

std::atomic<bool> gTurnProblemSaid{false};

void sayTurnProblemOnce(const std::string& problem) {
    if (gTurnProblemSaid.exchange(true)) return;
    std::fprintf(stderr, "quillora: %s; the display starts without waiting its turn\n", problem.c_str());
    std::fflush(stderr);
}

}  // namespace

std::string displayStartTurnFile(unsigned uid) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, uid);
    return "/tmp/quillora-" + std::string(digits, error == std::errc() ? end : digits) + "-display-start";
}

DisplayStartTurn::DisplayStartTurn() {
    if (!freeTasksForTheRasteriser()) return;  // no limit: nothing to share
    underLimit_ = true;
    const std::string path = displayStartTurnFile(::getuid());
    // Never through a link, and only a file of this user's: another user's file there could be
    // held by its owner for good.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        sayTurnProblemOnce("cannot open " + path + ": " + std::strerror(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        sayTurnProblemOnce(path + " is not a file of this user's");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLongestTurnWait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            const int error = errno;
            ::close(fd);
            sayTurnProblemOnce("cannot lock " + path + ": " + std::strerror(error));
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            sayTurnProblemOnce("another program of this user has held its turn to start a display (" + path +
                               ") for half a minute");
            return;
        }
        // No thread is started to wait in (there may be no room for one): the lock is asked again.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{20});
    }
}

DisplayStartTurn::~DisplayStartTurn() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with the file's last descriptor
}

}  // namespace platform
