#include "foundation/ProcessLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace foundation {

namespace {

// The start time of a process in clock ticks after boot: field 22 of /proc/PID/stat, counted
// after the command name's closing parenthesis (the name may hold spaces and parentheses).
std::optional<std::uint64_t> startTime(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (at < text.size() && text[at] == ' ') ++at;
        const std::size_t end = text.find(' ', at);
        if (field == 22) {
            std::uint64_t value = 0;
            const std::string_view digits(text.data() + at,
                                          (end == std::string::npos ? text.size() : end) - at);
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
            return value;
        }
        if (end == std::string::npos) return std::nullopt;
        at = end;
    }
    return std::nullopt;
}

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The entry names of an open folder (the descriptor stays open).
std::vector<std::string> entryNames(int folder) {
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes the folder `name` in `parent` with everything in it: links are removed, never followed,
// and nothing on another file system is entered. False when something stayed.
bool removeTree(int parent, const std::string& name, dev_t device, int depth) {
    if (depth > 64) return false;
    Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0) return false;
    struct stat st {};
    if (::fstat(folder.fd, &st) != 0 || st.st_dev != device) return false;
    bool all = true;
    for (const std::string& entry : entryNames(folder.fd)) {
        struct stat inner {};
        if (::fstatat(folder.fd, entry.c_str(), &inner, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(inner.st_mode)) {
            all = removeTree(folder.fd, entry, device, depth + 1) && all;
        } else if (::unlinkat(folder.fd, entry.c_str(), 0) != 0 && errno != ENOENT) {
            all = false;
        }
    }
    return all && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

std::string processTag() {
    // Read each time: a child made by fork() has a tag of its own.
    const std::string pid = std::to_string(::getpid());
    return pid + "-" + std::to_string(startTime(pid).value_or(0));
}

std::optional<ProcessTag> leadingProcessTag(std::string_view text) {
    ProcessTag tag;
    const char* end = text.data() + text.size();
    const auto pid = std::from_chars(text.data(), end, tag.pid);
    if (pid.ec != std::errc() || pid.ptr == text.data() || tag.pid <= 0 || pid.ptr == end || *pid.ptr != '-')
        return std::nullopt;
    const auto start = std::from_chars(pid.ptr + 1, end, tag.start);
    if (start.ec != std::errc() || start.ptr == pid.ptr + 1 || start.ptr == end || *start.ptr != '-')
        return std::nullopt;
    return tag;
}

bool processRuns(const ProcessTag& tag) {
    if (tag.pid <= 0) return false;
    if (::kill(static_cast<pid_t>(tag.pid), 0) != 0 && errno == ESRCH) return false;
    // The id is in use (by a process of ours or another user's): the same process only if it
    // started when the tagged one did. The id of a process that ended is soon given to another.
    if (tag.start == 0) return true;
    const std::optional<std::uint64_t> start = startTime(std::to_string(tag.pid));
    return !start || *start == tag.start;
}

std::vector<std::string> removeLeftovers(const std::filesystem::path& folder, std::string_view prefix,
                                         LeftoverKind kind) {
    std::vector<std::string> removed;
    Descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return removed;
    for (const std::string& name : entryNames(root.fd)) {
        if (name.size() <= prefix.size() || std::string_view(name).substr(0, prefix.size()) != prefix)
            continue;
        const std::optional<ProcessTag> tag = leadingProcessTag(std::string_view(name).substr(prefix.size()));
        if (!tag || processRuns(*tag)) continue;
        struct stat st {};
        if (::fstatat(root.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::getuid())
            continue;
        bool gone = false;
        if (kind == LeftoverKind::Folder && S_ISDIR(st.st_mode)) {
            gone = removeTree(root.fd, name, st.st_dev, 0);
        } else if (kind == LeftoverKind::File && S_ISREG(st.st_mode)) {
            gone = ::unlinkat(root.fd, name.c_str(), 0) == 0;
        }
        if (gone) removed.push_back(name);
    }
    return removed;
}

void removeLeftoversOfEndedProcesses(const std::filesystem::path& cacheRoot,
                                     const std::vector<std::filesystem::path>& written) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    removeLeftovers(error ? std::filesystem::path("/tmp") : temporary, kTemporaryFolderPrefix,
                    LeftoverKind::Folder);
    if (!cacheRoot.empty())
        removeLeftovers(cacheRoot / "quillora", kMappedFolderPrefix, LeftoverKind::Folder);
    for (const std::filesystem::path& folder : written) {
        removeLeftovers(folder, kPartialFilePrefix, LeftoverKind::File);
        removeLeftovers(folder, kPairFilePrefix, LeftoverKind::File);
    }
}

}  // namespace foundation
