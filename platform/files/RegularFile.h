// Files opened for reading so that whatever stands in a file's place never blocks the thread: a
// named pipe without a writer, a socket, a device or a folder is refused as not a regular file
// before a byte is read. Below everything that reads the program's caches, settings and the
// user's files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A file descriptor open for reading on a regular file, closed with the object.
class RegularFile {
public:
    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens `path` (symbolic links followed) without waiting on it (O_NONBLOCK, O_NOCTTY,
    // O_CLOEXEC), for reading or, with `access` O_RDWR or O_WRONLY, for changing in place too;
    // with O_CREAT in `access` too, a missing file is made with `createMode` (less the umask).
    // Only a regular file is kept, with its descriptor made blocking again. Anything else: closed
    // at once, notRegular() set, its kind in problem() and type().
    static RegularFile open(const std::filesystem::path& path, int access = 0 /* O_RDONLY */,
                            mode_t createMode = 0600);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    off_t size() const { return size_; }
    // Whether the path held something that is no regular file (what problem() names).
    bool notRegular() const { return notRegular_; }
    // Whether nothing was there (ENOENT, ENOTDIR).
    bool missing() const { return missing_; }
    // Why it is not open, one short phrase ("a named pipe", "No such file or directory").
    const std::string& problem() const { return problem_; }
    // The system's error number when the open or the look at what it opened failed; 0 when open,
    // and when refused as no regular file.
    int error() const { return error_; }
    // The file type (S_IFIFO, S_IFDIR...) of what was refused as no regular file; 0 otherwise.
    mode_t type() const { return type_; }
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    int fd_ = -1;
    off_t size_ = 0;
    bool notRegular_ = false;
    bool missing_ = false;
    int error_ = 0;
    mode_t type_ = 0;
    std::string problem_;
};

// What a file type other than a regular file is called: "a folder", "a named pipe", "a socket",
// "a device".
std::string fileKindName(mode_t mode);

// The whole of a regular file, when it holds at most `maxBytes`; none when it cannot be opened
// (RegularFile::open), is larger or a read fails. `problem`, when given, says why.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::string* problem = nullptr);

// For a file the program keeps itself (a marker, a cache entry): what stands in its place that is
// no regular file is removed (a folder with what it holds), so the file can be written anew, and
// said once in the process on standard error, naming `what` the file is. Whether something was
// removed.
bool replaceNotRegular(const std::filesystem::path& path, const char* what);

// readRegularFile for such a file of the program's own: something else in its place is replaced
// as replaceNotRegular does; none then.
std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t maxBytes, const char* what);

}  // namespace platform
