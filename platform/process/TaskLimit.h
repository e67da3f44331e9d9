// The tasks (threads) this process may still start under its task limits: the pids controller of
// its cgroups (version 1 or the unified hierarchy) and its user's RLIMIT_NPROC. What starts threads
// of its own (the rasteriser, the warm-up processes, the image pool) sizes itself to it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::process {

// Calls `take(folder, unified)` for each folder of the cgroups that /proc/self/cgroup's text
// `selfCgroup` names below `root`, from each hierarchy's top down to the process's own: of the
// unified hierarchy (mounted at `root`/unified beside version 1 hierarchies, or at `root`) and of
// the version 1 hierarchy of `controller` (mounted at `root`/<its controllers, as listed>, or at
// `root`/`controller`).
void forEachCgroupFolder(const std::filesystem::path& root, std::string_view selfCgroup,
                         std::string_view controller,
                         const std::function<void(const std::filesystem::path& folder, bool unified)>& take);

// The first line of a file; none when it cannot be read.
std::optional<std::string> firstLine(const std::filesystem::path& file);
// A whole number that is the whole of `text` (blanks around it aside); none otherwise.
std::optional<long long> wholeNumber(std::string_view text);

// The tasks the pids controller lets the cgroup that /proc/self/cgroup's text `selfCgroup` names
// below `root` start still: the fewest of pids.max less pids.current of it and its parents, in the
// unified hierarchy and a version 1 pids hierarchy alike; none without a limit.
std::optional<long long> cgroupFreeTasks(const std::filesystem::path& root, std::string_view selfCgroup);
// The tasks the user `uid` may still start under a limit of `limit` (RLIMIT_NPROC): the limit less
// the threads of the user's processes found in `proc` (/proc's form).
long long userFreeTasks(const std::filesystem::path& proc, unsigned uid, long long limit);
// This process's free tasks: the fewest of its cgroups' and its user's; none when unbounded.
std::optional<long long> freeTasks(const std::filesystem::path& cgroupRoot = "/sys/fs/cgroup",
                                   const std::filesystem::path& selfCgroup = "/proc/self/cgroup");

namespace testing {
// Makes freeTasks() answer `free` (a task limit stood in for, beside a stand-in that refuses the
// threads past it), or measure again with none.
void pretendFreeTasks(std::optional<std::optional<long long>> free);
}  // namespace testing

}  // namespace platform::process
