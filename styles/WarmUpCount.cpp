// How many warm-up processes the machine takes (styles/ProgramWarmer.h's Capacity): the cores
// this process may use (its affinity mask, its cgroups' CPU quota), the machine's load, the memory
// free, the tasks its cgroups' and its user's task limits leave, and the processes this application's warm-ups hold now, of a look's warm-up and of the
// background warm-up, which share one budget.
#include "styles/ProgramWarmer.h"
#include "styles/WarmUpProcesses.h"
#include "platform/process/ThreadBudget.h"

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
#include "platform/process/TaskLimit.h"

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
using platform::process::firstLine;
using platform::process::forEachCgroupFolder;
using platform::process::wholeNumber;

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
    return platform::process::cgroupFreeTasks(root, selfCgroup);
}

long long ProgramWarmer::userFreeTasks(const std::filesystem::path& proc, unsigned uid, long long limit) {
    return platform::process::userFreeTasks(proc, uid, limit);
}

std::optional<long long> ProgramWarmer::freeTasks(const std::filesystem::path& cgroupRoot,
                                                  const std::filesystem::path& selfCgroup) {
    return platform::process::freeTasks(cgroupRoot, selfCgroup);
}

int ProgramWarmer::usableCores(const std::filesystem::path& cgroupRoot, const std::filesystem::path& selfCgroup) {
    int cores = platform::process::usableCores();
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
