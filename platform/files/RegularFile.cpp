#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace platform {

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      notRegular_(other.notRegular_),
      missing_(other.missing_),
      error_(other.error_),
      type_(other.type_),
      problem_(std::move(other.problem_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        notRegular_ = other.notRegular_;
        missing_ = other.missing_;
        error_ = other.error_;
        type_ = other.type_;
        problem_ = std::move(other.problem_);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() {
    return std::exchange(fd_, -1);
}

std::string fileKindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISREG(mode)) return "a regular file";
    return "no regular file";
}

RegularFile RegularFile::open(const std::filesystem::path& path, int access, mode_t createMode) {
    RegularFile file;
    const auto refuse = [&file](mode_t mode) {
        file.notRegular_ = true;
        file.type_ = mode & S_IFMT;
        file.problem_ = fileKindName(mode);
    };
    const auto fail = [&file](int error) {
        file.error_ = error;
        file.missing_ = error == ENOENT || error == ENOTDIR;
        file.problem_ = std::strerror(error);
    };
    // Opened without waiting: a named pipe with no writer (or, for writing, no reader) would hold
    // the open for ever, and a terminal would become ours. A socket cannot be opened at all
    // (ENXIO), nor a folder for writing (EISDIR): each said as what it is.
    const int flags = (access & (O_ACCMODE | O_CREAT)) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, createMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if ((error == ENXIO || error == EISDIR) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            refuse(st.st_mode);
            return file;
        }
        fail(error);
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(errno);
        ::close(fd);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(st.st_mode);
        ::close(fd);
        return file;
    }
    // A regular file never blocks a read; the descriptor is made plain again for whoever reads it
    // by other means (a library that takes it over).
    const int now = ::fcntl(fd, F_GETFL);
    if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    file.fd_ = fd;
    file.size_ = st.st_size;
    return file;
}

namespace {

// The rest of an open regular file, up to `maxBytes`.
std::optional<std::string> readAll(const RegularFile& file, std::size_t maxBytes, std::string* problem) {
    const auto fail = [problem](std::string why) -> std::optional<std::string> {
        if (problem != nullptr) *problem = std::move(why);
        return std::nullopt;
    };
    if (static_cast<unsigned long long>(file.size()) > maxBytes) return fail("too large");
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(file.fd(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        // A file that grew past the limit while it was read is as large as its limit says.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return fail("too large");
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string* problem) {
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        if (problem != nullptr)
            *problem = file.notRegular() ? "not a regular file (" + file.problem() + ")" : file.problem();
        return std::nullopt;
    }
    return readAll(file, maxBytes, problem);
}

bool replaceNotRegular(const std::filesystem::path& path, const char* what) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) return false;
    // Once a path in the process: a marker read by every look's warm-up would say it at each.
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (said.insert(path.string()).second)
        std::fprintf(stderr, "quillora: %s %s was not a regular file (it was %s); it was removed and is written anew\n",
                     what, path.c_str(), fileKindName(st.st_mode).c_str());
    return true;
}

std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t maxBytes, const char* what) {
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        if (file.notRegular()) replaceNotRegular(path, what);
        return std::nullopt;
    }
    return readAll(file, maxBytes, nullptr);
}

}  // namespace platform
