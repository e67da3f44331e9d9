// How many warm-up processes the machine takes (styles/ProgramWarmer.h's Capacity): the cores
// this process may use (its affinity mask, its cgroups' CPU quota), the machine's load, the memory
// free, the tasks its cgroups' and its user's task limits leave, and the processes this application's warm-ups hold now, of a look's warm-up and of the
// background warm-up, which share one budget.
#include "styles/ProgramWarmer.h"
#include "styles/WarmUpProcesses.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"

namespace styles {

namespace detail {

std::atomic<int> lookProcessesHeldNow{0};
std::atomic<int> backgroundProcessesHeldNow{0};

int mostThreads() {
    return ProgramWarmer::usableCores();
}

}  // namespace detail

using detail::backgroundProcessesHeldNow;
using detail::lookProcessesHeldNow;
using detail::parseTwoNumbers;
using detail::warmsApartHere;

namespace {

// The most memory one warm-up process was seen to take (its peak resident size), drawing its share
// of the heaviest look at the sides of a photograph's frames; see docs/PERFORMANCE.md.
constexpr long long kProcessBytes = 400ll << 20;

// Reads /proc/meminfo's MemAvailable, in bytes (none without it).
std::optional<long long> availableMemory() {
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr) return std::nullopt;
    std::optional<long long> bytes;
    char line[256];
    constexpr std::string_view kName = "MemAvailable:";
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::string_view text(line);
        if (!text.starts_with(kName)) continue;
        text.remove_prefix(kName.size());
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        long long kilobytes = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kilobytes);
        if (error == std::errc() && end != text.data()) bytes = kilobytes * 1024;
        break;
    }
    std::fclose(file);
    return bytes;
}

}  // namespace

std::optional<double> ProgramWarmer::cpuQuota(std::string_view cpuMax) {
    // "QUOTA PERIOD" in microseconds, or "max PERIOD" for none.
    while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) cpuMax.remove_suffix(1);
    const std::optional<std::pair<long long, long long>> numbers = parseTwoNumbers(cpuMax, ' ', 1);
    if (!numbers) return std::nullopt;
    return static_cast<double>(numbers->first) / static_cast<double>(numbers->second);
}

namespace {

// Calls `take(folder, unified)` for each folder of the cgroups that /proc/self/cgroup's text
// `selfCgroup` names below `root`, from each hierarchy's top down to the process's own: of the
// unified hierarchy (mounted at `root`/unified beside version 1 hierarchies, or at `root`) and of
// the version 1 hierarchy of `controller` (mounted at `root`/<its controllers, as listed>, or at
// `root`/`controller`).
template <class Take>
void forEachCgroupFolder(const std::filesystem::path& root, std::string_view selfCgroup,
                         std::string_view controller, const Take& take) {
    while (!selfCgroup.empty()) {
        const std::size_t end = selfCgroup.find('\n');
        const std::string_view line = selfCgroup.substr(0, end);
        selfCgroup.remove_prefix(end == std::string_view::npos ? selfCgroup.size() : end + 1);
        // "ID:CONTROLLERS:PATH"; the unified hierarchy's is "0::PATH".
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (!path.starts_with('/')) continue;
        std::vector<std::filesystem::path> mounts;
        const bool unified = id == "0" && controllers.empty();
        if (unified) {
            mounts = {root / "unified", root};
        } else {
            bool listed = false;
            for (std::string_view rest = controllers; !rest.empty() && !listed;) {
                const std::size_t comma = rest.find(',');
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
            for (const std::filesystem::path& part : std::filesystem::path(path).relative_path()) {
                if (part == "..") break;
                folder /= part;
                take(folder, unified);
            }
            break;  // one mount of a hierarchy
        }
    }
}

// The first line of a file; none when it cannot be read.
std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    return text;
}

// A whole number that is the whole of `text` (blanks around it aside); none otherwise.
std::optional<long long> wholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

template <class T>
void keepLeast(std::optional<T>& least, const std::optional<T>& value) {
    if (value && (!least || *value < *least)) least = value;
}

}  // namespace

std::optional<double> ProgramWarmer::cgroupCpuQuota(const std::filesystem::path& root,
                                                    std::string_view selfCgroup) {
    // The tightest quota of the cgroup and its parents holds.
    std::optional<double> tightest;
    forEachCgroupFolder(root, selfCgroup, "cpu", [&tightest](const std::filesystem::path& folder, bool unified) {
        if (unified) {
            if (const std::optional<std::string> text = firstLine(folder / "cpu.max")) keepLeast(tightest, cpuQuota(*text));
            return;
        }
        // Version 1: a quota of -1 is none.
        const std::optional<std::string> quota = firstLine(folder / "cpu.cfs_quota_us");
        const std::optional<std::string> period = firstLine(folder / "cpu.cfs_period_us");
        if (!quota || !period) return;
        const std::optional<long long> quotaMicroseconds = wholeNumber(*quota);
        const std::optional<long long> periodMicroseconds = wholeNumber(*period);
        if (quotaMicroseconds && periodMicroseconds && *quotaMicroseconds > 0 && *periodMicroseconds > 0)
            keepLeast(tightest, std::optional<double>(static_cast<double>(*quotaMicroseconds) /
                                                      static_cast<double>(*periodMicroseconds)));
    });
    return tightest;
}

std::optional<long long> ProgramWarmer::cgroupFreeTasks(const std::filesystem::path& root,
                                                        std::string_view selfCgroup) {
    // "max" is no limit; a cgroup already past its limit (the limit lowered after) has none free.
    std::optional<long long> fewest;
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

long long ProgramWarmer::userFreeTasks(const std::filesystem::path& proc, unsigned uid, long long limit) {
    // The limit counts every thread of the user's (the real user's) processes.
    long long tasks = 0;
    std::error_code error;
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
        if (owner == uid && threads) tasks += *threads;
    }
    return std::max(0ll, limit - tasks);
}

std::optional<long long> ProgramWarmer::freeTasks(const std::filesystem::path& cgroupRoot,
                                                  const std::filesystem::path& selfCgroup) {
    std::ifstream self(selfCgroup);
    const std::string selfText((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    std::optional<long long> fewest = cgroupFreeTasks(cgroupRoot, selfText);
    // The user's limit binds all but the superuser.
    rlimit limit{};
    if (::geteuid() != 0 && ::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        keepLeast(fewest, std::optional<long long>(userFreeTasks("/proc", ::getuid(),
                                                                 static_cast<long long>(limit.rlim_cur))));
    return fewest;
}

int ProgramWarmer::usableCores(const std::filesystem::path& cgroupRoot, const std::filesystem::path& selfCgroup) {
    // The cores this process may run on (its affinity mask: a process pinned to two cores has two,
    // whatever the machine has).
    int cores = 0;
    for (std::size_t size = 1024; size <= (1u << 20) && cores == 0; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        if (::sched_getaffinity(0, bytes, set) == 0)
            cores = CPU_COUNT_S(bytes, set);
        else if (errno != EINVAL)
            cores = -1;
        CPU_FREE(set);
    }
    if (cores <= 0) cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // A CPU quota of the process's cgroup gives it no more than that many cores' time.
    std::ifstream self(selfCgroup);
    const std::string selfText((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    if (const std::optional<double> quota = cgroupCpuQuota(cgroupRoot, selfText))
        cores = std::min(cores, std::max(1, static_cast<int>(std::floor(*quota))));
    return cores;
}

namespace {

int heldBy(const ProgramWarmer::Capacity& capacity) {
    return std::max(0, capacity.lookProcesses) + std::max(0, capacity.backgroundProcesses);
}

// The cores the machine's other work leaves (its load over the last minute, of which the
// processes held are part): where they are all taken the processes cannot run side by side,
// and each compiling every program of the look comes on top ("Cartoon" at 768 pixels, load 80
// on 15 cores: 48 s, the frame alone 39 s).
int coresLeft(const ProgramWarmer::Capacity& capacity) {
    return capacity.cores - static_cast<int>(std::lround(std::max(0.0, capacity.load - heldBy(capacity))));
}

// The processes half of the memory free holds, each taking up to kProcessBytes (its engine,
// context and the rasteriser's code), and half of the tasks free, each taking processTasks (the
// rest is left to this application's own threads: five processes that took 95 of 100 tasks left
// it too few to paint); what the processes held take counted back; none when neither is known.
std::optional<long long> memoryAndTasksHold(const ProgramWarmer::Capacity& capacity) {
    std::optional<long long> holds;
    if (capacity.freeBytes) holds = (*capacity.freeBytes + heldBy(capacity) * kProcessBytes) / 2 / kProcessBytes;
    if (capacity.freeTasks) {
        const long long each = std::max(1, capacity.processTasks);
        const long long tasks = std::max(0ll, *capacity.freeTasks + heldBy(capacity) * each) / 2 / each;
        if (!holds || tasks < *holds) holds = tasks;
    }
    return holds;
}

}  // namespace

int ProgramWarmer::processBudget(const Capacity& capacity) {
    const int cores = coresLeft(capacity);
    return static_cast<int>(std::clamp<long long>(memoryAndTasksHold(capacity).value_or(cores), 0, std::max(0, cores)));
}

int ProgramWarmer::processCount(const Capacity& capacity) {
    const int held = heldBy(capacity);
    int count = std::max(0, processBudget(capacity) - held);
    if (capacity.backgroundHeldStill) {
        // The background's processes held still leave their cores to it but keep their memory
        // (on 13 cores with ten of them held, a look's warm-up took three processes while the
        // other ten cores stood idle).
        const int cores = coresLeft(capacity) - std::max(0, capacity.lookProcesses);
        const long long memory = memoryAndTasksHold(capacity).value_or(cores + held) - held;
        count = static_cast<int>(std::clamp<long long>(memory, 0, std::max(0, cores)));
    }
    // With one or two processes, whatever bounds them, their start and their own frames come on
    // top of code that one core generates as fast (one process made a first frame 1.6 to 3.3
    // times slower than none): a look's first frame makes its own code there.
    return count < 3 ? 0 : count;
}

int ProgramWarmer::backgroundProcessCount(const Capacity& capacity) {
    // One process at least, at a low priority, but none without the memory one was seen to take,
    // nor without the tasks it takes and as many left to this application.
    if (capacity.freeBytes && *capacity.freeBytes < kProcessBytes) return 0;
    if (capacity.freeTasks && *capacity.freeTasks < 2ll * std::max(1, capacity.processTasks)) return 0;
    // A look's warm-up, which the user waits for, finds half the budget free (and at least the
    // three it takes at the fewest) while the background warm-up runs.
    const int budget = processBudget(capacity);
    const int kept = std::max(3, (budget + 1) / 2);
    const int held = std::max(0, capacity.lookProcesses) + std::max(0, capacity.backgroundProcesses);
    return std::max(1, budget - kept - held);
}

namespace {

// The tasks one warm-up process takes: its software rasteriser's threads (one a core of the
// machine, or LP_NUM_THREADS), as many workers drawing at most (the background's, each on a context
// of its own), its main thread, the driver's program-cache writer and a few more (33 on 15 cores).
int processTasks() {
    constexpr int kOwnThreads = 4;
    int rasteriser = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const char* limit = std::getenv("LP_NUM_THREADS"); limit != nullptr && limit[0] != '\0') {
        int given = 0;
        const std::string_view text(limit);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), given);
        if (error == std::errc() && end == text.data() + text.size() && given >= 0) rasteriser = given;
    }
    return 2 * std::max(1, rasteriser) + kOwnThreads;
}

}  // namespace

int ProgramWarmer::lookProcessesHeld() {
    return lookProcessesHeldNow.load();
}

int ProgramWarmer::backgroundProcessesHeld() {
    return backgroundProcessesHeldNow.load();
}

ProgramWarmer::Capacity ProgramWarmer::thisMachine() {
    Capacity capacity;
    capacity.cores = usableCores();
    double load[1] = {0.0};
    if (::getloadavg(load, 1) == 1) capacity.load = load[0];
    capacity.freeBytes = availableMemory();
    capacity.lookProcesses = lookProcessesHeld();
    capacity.backgroundProcesses = backgroundProcessesHeld();
    capacity.backgroundHeldStill = platform::DrawGate::backgroundProcessesHeldStill();
    capacity.freeTasks = freeTasks();
    capacity.processTasks = processTasks();
    return capacity;
}

int ProgramWarmer::warmUpProcesses(bool forANewPicture) {
    // Without a program cache the processes' code would reach no one.
    if (!warmsApartHere || !platform::GLContext::diskProgramCacheEnabled()) return 0;
    Capacity capacity = thisMachine();
    if (!forANewPicture) capacity.backgroundHeldStill = false;
    return processCount(capacity);
}

int ProgramWarmer::backgroundWarmUpProcesses() {
    if (!platform::GLContext::diskProgramCacheEnabled()) return 0;
    if (!warmsApartHere) return 1;
    return backgroundProcessCount(thisMachine());
}

}  // namespace styles
