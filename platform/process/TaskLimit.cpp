/*
 * Finds how many more threads may start by taking usage from limit in the kernel's text files and
 * keeping the smallest difference. freeTasks passes the process's cgroup text to cgroupFreeTasks,
 * which reads two files in each folder forEachCgroupFolder hands it, and then narrows the result
 * with userFreeTasks, a count over /proc. An empty optional stands for "no bound found", so a
 * cgroup file that can't be read narrows nothing. The pretended answer is the only shared state,
 * and it is looked at before anything is read.
 */
#include "platform/process/TaskLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform::process {

namespace {

std::mutex gPretendedMutex;
// The outer optional says whether an answer is pretended, the inner one is that answer, so "no
// limit" can be pretended too.
std::optional<std::optional<long long>> gPretended;  // under gPretendedMutex

template <class T>
void keepLeast(std::optional<T>& least, const std::optional<T>& value) {
    if (value && (!least || *value < *least)) least = value;
}

}  // namespace

void forEachCgroupFolder(const std::filesystem::path& root, std::string_view selfCgroup,
                         std::string_view controller,
                         const std::function<void(const std::filesystem::path& folder, bool unified)>& take) {
    while (!selfCgroup.empty()) {
        const std::size_t end = selfCgroup.find('\n');
        const std::string_view line = selfCgroup.substr(0, end);
        // The last line may have no newline: npos + 1 would wrap to 0, nothing would be removed
        // and the loop would never end.
        selfCgroup.remove_prefix(end == std::string_view::npos ? selfCgroup.size() : end + 1);
        // "ID:CONTROLLERS:PATH"; the unified hierarchy's is "0::PATH".
        const std::size_t first = line.find(':');
        // Only the first two colons split the line, so a path may hold more: "4:pids:/a:b" gives
        // the path "/a:b".
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (!path.starts_with('/')) continue;
        std::vector<std::filesystem::path> mounts;
        const bool unified = id == "0" && controllers.empty();
        if (unified) {
            // The order matters: `root` is a folder as well where the unified hierarchy is mounted
            // beneath it, so trying it first would hide "unified".
            mounts = {root / "unified", root};
        } else {
            bool listed = false;
            for (std::string_view rest = controllers; !rest.empty() && !listed;) {
                const std::size_t comma = rest.find(',');
                // Whole names are compared, so "cpuset" is not taken for "cpu".
                listed = rest.substr(0, comma) == controller;
                rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
            }
            if (!listed) continue;
            mounts = {root / controllers};
            if (controllers != controller) mounts.push_back(root / controller);
        }
        for (const std::filesystem::path& mount : mounts) {
            std::error_code error;
            if (!std::filesystem::is_directory(mount, error)) continue;
            std::filesystem::path folder = mount;
            take(folder, unified);
            // relative_path drops the leading slash, since appending "/" to a path replaces it and
            // would lose the mount. For "/a/b" the folders taken are the mount, then a, then a/b;
            // for "/" the mount alone.
            for (const std::filesystem::path& part : std::filesystem::path(path).relative_path()) {
                // A ".." would climb out of the mount, so the walk stops with the folders taken so
                // far.
                if (part == "..") break;
                folder /= part;
                take(folder, unified);
            }
            break;  // one mount of a hierarchy
        }
    }
}

std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    return text;
}

std::optional<long long> wholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long long value = 0;
    // "max" fails to parse, "12a" stops short of the end and a number too large for the type
    // reports an error; each gives none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<long long> cgroupFreeTasks(const std::filesystem::path& root, std::string_view selfCgroup) {
    // "max" is no limit; a cgroup already past its limit (the limit lowered after) has none free.
    std::optional<long long> fewest;
    // Every level binds, not just the innermost: a parent with 100 less 90 and a child with 50
    // less 20 give 10. A folder lacking either file is passed over.
    forEachCgroupFolder(root, selfCgroup, "pids", [&fewest](const std::filesystem::path& folder, bool) {
        const std::optional<std::string> limit = firstLine(folder / "pids.max");
        const std::optional<std::string> current = firstLine(folder / "pids.current");
        if (!limit || !current) return;
        const std::optional<long long> most = wholeNumber(*limit);
        const std::optional<long long> now = wholeNumber(*current);
        if (most && now && *most >= 0 && *now >= 0) keepLeast(fewest, std::optional<long long>(std::max(0ll, *most - *now)));
    });
    return fewest;
}

long long userFreeTasks(const std::filesystem::path& proc, unsigned uid, long long limit) {
    // The limit counts every thread of the user's (the real user's) processes.
    long long tasks = 0;
    std::error_code error;
    // The error-code forms keep a failed listing from throwing; the loop then ends with what was
    // counted so far.
    for (std::filesystem::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry->path() / "status");
        std::optional<unsigned> owner;
        std::optional<long long> threads;
        for (std::string line; std::getline(status, line);) {
            const std::string_view text(line);
            if (text.starts_with("Uid:")) {
                // Real, effective, saved and file system user: the real one is counted.
                std::string_view rest = text.substr(4);
                while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' ')) rest.remove_prefix(1);
                if (const std::optional<long long> real = wholeNumber(rest.substr(0, rest.find_first_of("\t ")));
                    real && *real >= 0)
                    owner = static_cast<unsigned>(*real);
            } else if (text.starts_with("Threads:")) {
                threads = wholeNumber(text.substr(8));
            }
        }
        // A process that ended after it was listed leaves `owner` empty, which equals no uid, so
        // it adds nothing.
        if (owner == uid && threads) tasks += *threads;
    }
    return std::max(0ll, limit - tasks);
}

std::optional<long long> freeTasks(const std::filesystem::path& cgroupRoot, const std::filesystem::path& selfCgroup) {
    {
        std::lock_guard lock(gPretendedMutex);
        if (gPretended) return *gPretended;
    }
    std::ifstream self(selfCgroup);
    // Read to the end because files in /proc don't report their size. If it can't be opened the
    // text is empty and no cgroup bound comes of it.
    const std::string selfText((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    std::optional<long long> fewest = cgroupFreeTasks(cgroupRoot, selfText);
    // The user's limit binds all but the superuser.
    rlimit limit{};
    // An unlimited value must not reach the cast: it would turn into -1 and come out as 0 free
    // tasks.
    if (::geteuid() != 0 && ::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        keepLeast(fewest, std::optional<long long>(userFreeTasks("/proc", ::getuid(), static_cast<long long>(limit.rlim_cur))));
    return fewest;
}

void testing::pretendFreeTasks(std::optional<std::optional<long long>> free) {
    std::lock_guard lock(gPretendedMutex);
    gPretended = free;
}

}  // namespace platform::process
