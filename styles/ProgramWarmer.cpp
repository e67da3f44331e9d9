#include "styles/ProgramWarmer.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/EngineAdjustmentTarget.h"
#include "platform/gl/Context.h"
#include "platform/gl/DrawGate.h"
#include "platform/process/ThisExecutable.h"
#include "styles/LookWarmUp.h"
#include "styles/StyleRegistry.h"

using engine::MoxelGraphicsController;

namespace styles {

namespace {

// Whether this executable runs warm-ups in a process of their own (ProgramWarmer::runsWarmUpsApart).
std::atomic<bool> warmsApartHere{false};

// What a warm-up of its own is asked for at most, as the program asks: sides no longer than the
// longest a photograph opens at (media::maximumHighResolutionImageSize with much memory), the
// sides a user meets (userPatternSizes) or fewer, and no more threads than the machine has. A
// warm-up past these would only take memory (at 16384x16384, 5 GB).
constexpr int kLongestSide = 5500;
std::size_t mostSizes() {
    return userPatternSizes().size();
}
int mostThreads() {
    return ProgramWarmer::usableCores();
}
// What a warm-up of its own says on its output once it will die with the thread that started it:
// only then may that thread hold it still.
constexpr std::string_view kArmedLine = "armed\n";
// The priority of the background warm-up's processes: below the user's work.
constexpr int kSharedBackgroundNice = 10;
// The most memory one warm-up process was seen to take (its peak resident size), drawing its share
// of the heaviest look at the sides of a photograph's frames; see docs/PERFORMANCE.md.
constexpr long long kProcessBytes = 400ll << 20;

std::string decimal(int value) {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return error == std::errc() ? std::string(digits, end) : std::string();
}

std::string sidesText(const WarmingSizes& sizes) {
    std::string text;
    for (const auto& [width, height] : sizes) {
        if (!text.empty()) text += ',';
        text += decimal(width) + "x" + decimal(height);
    }
    return text;
}

template <typename Number>
bool parseNumber(std::string_view text, Number least, Number most, Number& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && value >= least && value <= most;
}

// "A<separator>B", both whole numbers of at least `least`: none for anything else.
std::optional<std::pair<long long, long long>> parseTwoNumbers(std::string_view text, char separator,
                                                               long long least) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    constexpr long long kMost = std::numeric_limits<long long>::max();
    std::pair<long long, long long> numbers;
    if (!parseNumber(text.substr(0, at), least, kMost, numbers.first) ||
        !parseNumber(text.substr(at + 1), least, kMost, numbers.second))
        return std::nullopt;
    return numbers;
}

// "WxH,WxH...": none for anything else.
std::optional<WarmingSizes> parseSides(std::string_view text) {
    WarmingSizes sizes;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        const std::size_t cross = one.find('x');
        int width = 0;
        int height = 0;
        if (cross == std::string_view::npos || !parseNumber(one.substr(0, cross), 1, kLongestSide, width) ||
            !parseNumber(one.substr(cross + 1), 1, kLongestSide, height))
            return std::nullopt;
        sizes.emplace_back(width, height);
        if (sizes.size() > mostSizes()) return std::nullopt;
        if (comma == std::string_view::npos) return sizes;
        text.remove_prefix(comma + 1);
    }
}

// Waits for the end of the child (through its descriptor `fd`, or its number without one), reaping
// it unless `flags` holds WNOWAIT: how it ended, none when it was reaped already.
std::optional<siginfo_t> awaitEnd(pid_t child, int fd, int flags) {
    siginfo_t info{};
    const idtype_t type = fd >= 0 ? P_PIDFD : P_PID;
    const id_t id = fd >= 0 ? static_cast<id_t>(fd) : static_cast<id_t>(child);
    while (::waitid(type, id, &info, flags) != 0)
        if (errno != EINTR) return std::nullopt;
    return info;
}

// What a warm-up of its own says at its end, and what it said: "warmed=N failed=N skipped=N".
constexpr std::string_view kCountNames[3] = {"warmed=", "failed=", "skipped="};

std::string countsText(const std::array<int, 3>& counts) {
    std::string text;
    for (std::size_t i = 0; i < counts.size(); ++i)
        text += (i > 0 ? " " : "") + std::string(kCountNames[i]) + decimal(counts[i]);
    return text + "\n";
}

std::optional<std::array<int, 3>> parseCounts(std::string_view said) {
    if (!said.empty() && said.back() == '\n') said.remove_suffix(1);
    std::array<int, 3> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (!said.starts_with(kCountNames[i])) return std::nullopt;
        said.remove_prefix(kCountNames[i].size());
        const std::size_t space = i + 1 < counts.size() ? said.find(' ') : said.size();
        if (space == std::string_view::npos || !parseNumber(said.substr(0, space), 0, 1 << 20, counts[i]))
            return std::nullopt;
        said.remove_prefix(std::min(said.size(), space + 1));
    }
    return counts;
}

// What a process drawing its share of a look's draws says before its counts: "draws=SEEN/MADE".
constexpr std::string_view kDrawsName = "draws=";

std::string drawsText(const WorkerDraws& draws) {
    const auto text = [](long long value) {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        return error == std::errc() ? std::string(digits, end) : std::string("0");
    };
    const long long seen = draws.seen.empty() ? 0 : draws.seen.front();
    const long long made = draws.made.empty() ? 0 : draws.made.front();
    return std::string(kDrawsName) + text(seen) + "/" + text(made) + "\n";
}

std::optional<std::pair<long long, long long>> parseDraws(std::string_view said) {
    const std::size_t at = said.rfind(kDrawsName);
    if (at == std::string_view::npos) return std::nullopt;
    said.remove_prefix(at + kDrawsName.size());
    said = said.substr(0, said.find('\n'));
    return parseTwoNumbers(said, '/', 0);
}

// Whether a warm-up draws its looks a second time, on a fresh context and engine: Mesa generates
// the rasteriser's code for some programs differently when the program was read back from its disk
// cache than when it was just compiled, and the user's engine reads every program back, so the
// second round leaves that code on disk too (without it the user's first frame of "Cartoon" made
// the code of seven programs itself, 2 s of it at 768 pixels). Without a disk cache there is
// nothing to read back.
bool drawsReadBackRound() {
    return platform::GLContext::diskProgramCacheEnabled();
}

// The share `share` of `shares` of the look's draws made on a context of this thread's own (the
// programs dealt out in the order the frame meets them, as every other share deals them), in the
// rounds drawsReadBackRound() asks for.
WorkerDraws drawLookShare(const StylePreset& look, std::string_view animationTitle, int share, int shares,
                          int layout, const WarmingSizes& sizes) {
    WorkerDraws result;
    result.seen.assign(1, 0);
    result.made.assign(1, 0);
    engine::WarmUpDrawSplit::ProgramOwners owners(shares);
    const int rounds = drawsReadBackRound() ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        // A cache that stopped taking entries (its disk full) keeps none of this share's code.
        if (!platform::GLContext::diskProgramCacheTakesEntries()) {
            result.ok = false;
            break;
        }
        std::unique_ptr<HM::Graphics::IDevice> device =
            HM::Graphics::createDevice(nullptr, true, false, false, false);
        if (device == nullptr || !device->makeCurrent()) return result;
        auto engine = std::make_unique<MoxelGraphicsController>();
        parameters::EngineAdjustmentTarget target(engine.get());
        const bool cacheFrames = applyWarmingAnimation(target, animationTitle);
        const engine::WarmUpDrawSplit mine(owners, share);
        const bool drawn = drawWarmingFrames(*engine, target, look, cacheFrames, layout, sizes);
        if (round > 0) continue;
        result.ok = drawn;
        result.seen[0] = mine.seen();
        result.made[0] = mine.made();
        if (!drawn) break;
    }
    return result;
}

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

// The warm-up processes of a warmer, or of a look's warm-up, while they run.
class ProgramWarmer::Processes {
public:
    // `background`: held still while a user's frame is drawn (once each said it is armed). A look's
    // warm-up (not background) is listed, so that a quit can end it (endAllLooks).
    explicit Processes(bool background) : background_(background) {
        if (background_) return;
        const std::lock_guard<std::mutex> lock(looksMutex());
        looks().push_back(this);
        if (looksEnded()) stop();
    }
    ~Processes() {
        if (!background_) {
            const std::lock_guard<std::mutex> lock(looksMutex());
            looks().erase(std::find(looks().begin(), looks().end(), this));
        }
        reapAll();
    }
    // Kills the processes of every look's warm-up, and of those to come.
    static void endAllLooks() {
        const std::lock_guard<std::mutex> lock(looksMutex());
        looksEnded() = true;
        for (Processes* processes : looks()) processes->stop();
    }
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    struct Ended {
        std::optional<std::array<int, 3>> counts;              // when it ended well and said them
        std::optional<std::pair<long long, long long>> draws;  // what it said of a look's draws
    };
    // Runs a warm-up process on `arguments` to its end on the calling thread (which it dies with);
    // none when none was started (none could be, or a stop was asked for first).
    std::optional<Ended> run(const std::vector<std::string>& arguments) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
        Child child;
        {
            // Started under the lock that stop() takes: a stop asked for before finds the process
            // listed, or none is started.
            const std::lock_guard<std::mutex> lock(mutex_);
            const std::optional<pid_t> started = stop_ ? std::nullopt : platform::startThisExecutable(arguments, pipeEnds[1]);
            ::close(pipeEnds[1]);
            if (!started) {
                ::close(pipeEnds[0]);
                return std::nullopt;
            }
            child.pid = *started;
            // Waited for through a descriptor of its own where the kernel has them, so that a quit
            // that reaps it first (reapAll) never lets a wait here reach another process.
            child.fd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
            children_.push_back(child);
        }
        // What it says, until it ends. It is held still while a user's frame is drawn only once it
        // said it dies with this thread: held before, it would outlive an application killed then.
        std::string said;
        bool armed = false;
        char buffer[256];
        for (;;) {
            const ssize_t read = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (read > 0) {
                said.append(buffer, static_cast<std::size_t>(read));
                if (!armed && said.find(kArmedLine) != std::string::npos) {
                    armed = true;
                    if (background_) hold(child.pid);
                }
            } else if (read == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(pipeEnds[0]);
        // Waits for its end without reaping it, so that its number stays its own while listed.
        awaitEnd(child.pid, child.fd, WEXITED | WNOWAIT);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = std::find_if(children_.begin(), children_.end(),
                                            [&child](const Child& c) { return c.pid == child.pid; });
            if (found != children_.end()) {
                if (found->held) platform::DrawGate::removeBackgroundProcess(found->pid);
                children_.erase(found);
            }
        }
        const std::optional<siginfo_t> end = awaitEnd(child.pid, child.fd, WEXITED);
        if (child.fd >= 0) ::close(child.fd);
        Ended ended;
        // Its last line: anything the driver wrote on its output comes before.
        const std::size_t last = said.rfind(kCountNames[0]);
        if (end && end->si_code == CLD_EXITED && end->si_status == 0 && last != std::string::npos) {
            ended.counts = parseCounts(std::string_view(said).substr(last));
            ended.draws = parseDraws(std::string_view(said).substr(0, last));
        }
        return ended;
    }
    // Kills every process running; none is started from now on.
    void stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (const Child& child : children_) ::kill(child.pid, SIGKILL);
    }
    bool stopping() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }
    // Kills and reaps every process still running (those whose threads are not done).
    void reapAll() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (auto child = children_.begin(); child != children_.end();) {
            if (child->fd < 0) {
                ++child;
                continue;
            }
            if (child->held) platform::DrawGate::removeBackgroundProcess(child->pid);
            ::kill(child->pid, SIGKILL);
            awaitEnd(child->pid, child->fd, WEXITED);
            child = children_.erase(child);
        }
    }
    std::vector<pid_t> running() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<pid_t> pids;
        for (const Child& child : children_) pids.push_back(child.pid);
        return pids;
    }

private:
    struct Child {
        pid_t pid = 0;
        int fd = -1;
        bool held = false;  // in the gate's background processes
    };
    void hold(pid_t pid) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (Child& child : children_)
            if (child.pid == pid && !child.held) {
                child.held = true;
                platform::DrawGate::addBackgroundProcess(pid);
            }
    }

    static std::mutex& looksMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Processes*>& looks() {  // under looksMutex()
        static std::vector<Processes*> listed;
        return listed;
    }
    static bool& looksEnded() {  // under looksMutex()
        static bool ended = false;
        return ended;
    }

    const bool background_;
    mutable std::mutex mutex_;
    bool stop_ = false;            // under mutex_
    std::vector<Child> children_;  // under mutex_: started and not reaped
};

std::optional<double> ProgramWarmer::cpuQuota(std::string_view cpuMax) {
    // "QUOTA PERIOD" in microseconds, or "max PERIOD" for none.
    while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) cpuMax.remove_suffix(1);
    const std::optional<std::pair<long long, long long>> numbers = parseTwoNumbers(cpuMax, ' ', 1);
    if (!numbers) return std::nullopt;
    return static_cast<double>(numbers->first) / static_cast<double>(numbers->second);
}

std::optional<double> ProgramWarmer::cgroupCpuQuota(const std::filesystem::path& root,
                                                    std::string_view selfCgroup) {
    // The unified hierarchy's line is "0::/PATH"; the tightest quota of PATH and its parents holds.
    std::string_view path;
    while (!selfCgroup.empty()) {
        const std::size_t end = selfCgroup.find('\n');
        const std::string_view line = selfCgroup.substr(0, end);
        if (line.starts_with("0::/")) path = line.substr(3);
        if (end == std::string_view::npos) break;
        selfCgroup.remove_prefix(end + 1);
    }
    if (path.empty()) return std::nullopt;
    std::optional<double> tightest;
    const auto take = [&tightest](const std::filesystem::path& folder) {
        std::ifstream file(folder / "cpu.max");
        std::string text;
        if (!file || !std::getline(file, text)) return;
        if (const std::optional<double> quota = cpuQuota(text); quota && (!tightest || *quota < *tightest))
            tightest = quota;
    };
    std::filesystem::path folder = root;
    take(folder);
    for (const std::filesystem::path& part : std::filesystem::path(path).relative_path()) {
        if (part == "..") return tightest;
        folder /= part;
        take(folder);
    }
    return tightest;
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

int ProgramWarmer::processBudget(const Capacity& capacity) {
    const int held = std::max(0, capacity.lookProcesses) + std::max(0, capacity.backgroundProcesses);
    // The cores the machine's other work leaves (its load over the last minute, of which the
    // processes held are part): where they are all taken the processes cannot run side by side,
    // and each compiling every program of the look comes on top ("Cartoon" at 768 pixels, load 80
    // on 15 cores: 48 s, the frame alone 39 s).
    const int cores = capacity.cores - static_cast<int>(std::lround(std::max(0.0, capacity.load - held)));
    // Each process takes up to kProcessBytes (its engine, context and the rasteriser's code);
    // half of the memory free is theirs, that of the processes held counted back.
    const long long byMemory =
        capacity.freeBytes ? (*capacity.freeBytes + held * kProcessBytes) / 2 / kProcessBytes : cores;
    return static_cast<int>(std::clamp<long long>(byMemory, 0, std::max(0, cores)));
}

int ProgramWarmer::processCount(const Capacity& capacity) {
    const int held = std::max(0, capacity.lookProcesses) + std::max(0, capacity.backgroundProcesses);
    const int count = std::max(0, processBudget(capacity) - held);
    // With one or two processes, whatever bounds them, their start and their own frames come on
    // top of code that one core generates as fast (one process made a first frame 1.6 to 3.3
    // times slower than none): a look's first frame makes its own code there.
    return count < 3 ? 0 : count;
}

int ProgramWarmer::backgroundProcessCount(const Capacity& capacity) {
    // One process at least, at a low priority, but none without the memory one was seen to take.
    if (capacity.freeBytes && *capacity.freeBytes < kProcessBytes) return 0;
    // A look's warm-up, which the user waits for, finds half the budget free (and at least the
    // three it takes at the fewest) while the background warm-up runs.
    const int budget = processBudget(capacity);
    const int kept = std::max(3, (budget + 1) / 2);
    const int held = std::max(0, capacity.lookProcesses) + std::max(0, capacity.backgroundProcesses);
    return std::max(1, budget - kept - held);
}

namespace {

// The processes this application's warm-ups hold: granted and not yet ended.
std::atomic<int> lookProcessesHeldNow{0};
std::atomic<int> backgroundProcessesHeldNow{0};

// Holds `count` of the processes of one kind for its life.
class HeldProcesses {
public:
    HeldProcesses(std::atomic<int>& held, int count) : held_(held), count_(count) { held_ += count_; }
    ~HeldProcesses() { held_ -= count_; }
    HeldProcesses(const HeldProcesses&) = delete;
    HeldProcesses& operator=(const HeldProcesses&) = delete;

private:
    std::atomic<int>& held_;
    const int count_;
};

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
    return capacity;
}

int ProgramWarmer::warmUpProcesses() {
    // Without a program cache the processes' code would reach no one.
    if (!warmsApartHere || !platform::GLContext::diskProgramCacheEnabled()) return 0;
    return processCount(thisMachine());
}

int ProgramWarmer::backgroundWarmUpProcesses() {
    if (!platform::GLContext::diskProgramCacheEnabled()) return 0;
    if (!warmsApartHere) return 1;
    return backgroundProcessCount(thisMachine());
}

WorkerDraws ProgramWarmer::drawLookApart(const StylePreset& look, std::string_view animationTitle, int processes,
                                         int layout, const WarmingSizes& sizes) {
    WorkerDraws result;
    const int shares = std::clamp(processes, 1, mostThreads());
    const Apart first{static_cast<int>(::getpid()), 1, std::string(animationTitle), sizesOrTypical(sizes), 0, shares,
                      layout, std::string(look.className())};
    const std::vector<std::string> firstArguments = apartArguments(first);
    if (!warmsApartHere || !parseApart({firstArguments.begin(), firstArguments.end()})) return result;
    result.seen.assign(static_cast<std::size_t>(shares), 0);
    result.made.assign(static_cast<std::size_t>(shares), 0);
    // Held from now until every one has ended: the background warm-up counts them out of its budget.
    const HeldProcesses held(lookProcessesHeldNow, shares);
    Processes running(false);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < shares; ++i) {
        Apart warmUp = first;
        warmUp.share = i;
        const auto draw = [&, i, arguments = apartArguments(warmUp)] {
            const std::optional<Processes::Ended> ended = running.run(arguments);
            if (!ended || !ended->counts || (*ended->counts)[0] != 1 || !ended->draws) {
                ++failed;
                return;
            }
            result.seen[static_cast<std::size_t>(i)] = ended->draws->first;
            result.made[static_cast<std::size_t>(i)] = ended->draws->second;
        };
        try {
            threads.emplace_back(draw);
        } catch (const std::system_error&) {
            // The shares of the threads not started are drawn by no one: the warm-up is incomplete.
            ++failed;
            break;
        }
    }
    for (std::thread& thread : threads) thread.join();
    result.ok = failed.load() == 0;
    return result;
}

void ProgramWarmer::endLookWarmUps() {
    Processes::endAllLooks();
}

std::vector<std::string> ProgramWarmer::apartArguments(const Apart& warmUp) {
    return {std::string(kApartArgument), decimal(warmUp.parent), decimal(warmUp.threads), warmUp.animationTitle,
            sidesText(warmUp.sizes), decimal(warmUp.share) + "/" + decimal(warmUp.shares), decimal(warmUp.layout),
            warmUp.look};
}

std::optional<ProgramWarmer::Apart> ProgramWarmer::parseApart(const std::vector<std::string_view>& arguments) {
    if (arguments.size() != 8 || arguments[0] != kApartArgument) return std::nullopt;
    Apart warmUp;
    if (!parseNumber(arguments[1], 1, std::numeric_limits<int>::max(), warmUp.parent)) return std::nullopt;
    // The program starts each on one thread (several would take memory only: 15 at 5500x5500, 3 GB).
    if (!parseNumber(arguments[2], 1, 1, warmUp.threads)) return std::nullopt;
    warmUp.animationTitle = std::string(arguments[3]);
    std::optional<WarmingSizes> sizes = parseSides(arguments[4]);
    if (!sizes) return std::nullopt;
    warmUp.sizes = std::move(*sizes);
    const std::size_t slash = arguments[5].find('/');
    if (slash == std::string_view::npos || !parseNumber(arguments[5].substr(slash + 1), 1, mostThreads(), warmUp.shares) ||
        !parseNumber(arguments[5].substr(0, slash), 0, warmUp.shares - 1, warmUp.share))
        return std::nullopt;
    if (!parseNumber(arguments[6], 1, 2, warmUp.layout)) return std::nullopt;
    warmUp.look = std::string(arguments[7]);
    if (!warmUp.look.empty() && findLook(warmUp.look) == nullptr) return std::nullopt;
    return warmUp;
}

std::optional<int> ProgramWarmer::runsWarmUpsApart(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != kApartArgument) {
        warmsApartHere = true;
        return std::nullopt;
    }
    // It ends with the thread that started it (killed, since it may be held still then). Armed
    // first: a parent that died before finds it either armed or, below, not its child any more.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const std::optional<Apart> warmUp = parseApart(arguments);
    if (!warmUp) {
        std::fprintf(
            stderr,
            "%s: %s takes PARENT THREADS TITLE WxH[,WxH] SHARE/SHARES LAYOUT LOOK (1 thread, 1 to %d "
            "shares, sides of 1 to %d, at most %zu sizes, layout 1 or 2, a look's class or none), as the "
            "program gives them\n",
            argv[0], argv[1], mostThreads(), kLongestSide, mostSizes());
        return 2;
    }
    if (::getppid() != static_cast<pid_t>(warmUp->parent)) {
        std::fprintf(stderr, "%s: %s: not started by process %d\n", argv[0], argv[1], warmUp->parent);
        return 1;
    }
    std::fputs(std::string(kArmedLine).c_str(), stdout);
    std::fflush(stdout);
    int warmed = 0;
    int failed = 0;
    int skipped = 0;
    try {
        if (!warmUp->look.empty()) {
            // Its share of one look's draws, on one context.
            const WorkerDraws draws = drawLookShare(*findLook(warmUp->look), warmUp->animationTitle, warmUp->share,
                                                    warmUp->shares, warmUp->layout, warmUp->sizes);
            std::fputs(drawsText(draws).c_str(), stdout);
            ++(draws.ok ? warmed : failed);
        } else {
            // Beside the user's work: at a low priority.
            ::setpriority(PRIO_PROCESS, 0, kSharedBackgroundNice);
            // Here the warm-up runs in this process (nothing said it may start one).
            ProgramWarmer warmer(warmUp->threads, warmUp->animationTitle, warmUp->sizes,
                                 Share{warmUp->share, warmUp->shares});
            warmer.wait();
            warmed = warmer.warmedCount();
            failed = warmer.failedCount();
            skipped = warmer.skippedCount();
        }
    } catch (const std::exception&) {
        failed = std::max(failed, 1);
    }
    // What the driver still has queued for the program cache is the warm-up's work: written
    // before the process ends.
    platform::GLContext::endDisplays();
    std::fputs(countsText({warmed, failed, skipped}).c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

ProgramWarmer::ProgramWarmer(int threads, std::string animationTitle, WarmingSizes sizes, Share share,
                             DrawFrames drawFrames)
    : animationTitle_(std::move(animationTitle)),
      drawFrames_(drawFrames),
      sizes_(sizesOrTypical(sizes)),
      share_(share),
      processes_(std::make_unique<Processes>(true)) {
    // The tables are parsed once, here, rather than by the workers at the same time.
    for (const ListedLook& listed : listedLooks()) findLook(listed.className);
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (const auto& [frameWidth, frameHeight] : sizes_)
        for (const auto& [width, height] : patternPictures(frameWidth, frameHeight)) warmingPicture(width, height);
    if (warmsApartHere) {
        // A process of its own for each share of the looks (no more than there are looks), each
        // started and waited for by a thread; where one cannot be started the warm-up runs here,
        // once.
        const int shares = std::clamp(threads, 1, std::min(mostThreads(), static_cast<int>(listedLooks().size())));
        for (int i = 0; i < shares; ++i) {
            // Each share's process is held from here to its end: a look's warm-up counts it out of
            // the budget they share.
            ++backgroundProcessesHeldNow;
            if (!startWorker([this, i, shares] {
                    try {
                        if (!workApart(Share{i, shares})) std::call_once(hereOnce_, [this] { work(); });
                    } catch (const std::exception&) {
                        ++failed_;
                    }
                    --backgroundProcessesHeldNow;
                })) {
                --backgroundProcessesHeldNow;
                break;
            }
        }
        return;
    }
    for (int i = 0; i < std::max(1, threads); ++i)
        if (!startWorker([this] { work(); })) break;  // no thread to spare: the looks are compiled when used
}

bool ProgramWarmer::startWorker(std::function<void()> body) {
    {
        const std::lock_guard<std::mutex> lock(endedMutex_);
        ++running_;
    }
    try {
        threads_.emplace_back([this, body = std::move(body)] {
            {
                // The cache entries it writes meanwhile are the warm-up's, not a user's frame's.
                const WarmUpUnderWay underWay;
                body();
            }
            const std::lock_guard<std::mutex> lock(endedMutex_);
            --running_;
            endedChanged_.notify_all();
        });
        return true;
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(endedMutex_);
        --running_;
        return false;
    }
}

ProgramWarmer::~ProgramWarmer() {
    cancel();
}

void ProgramWarmer::cancel() {
    requestStop();
    wait();
}

void ProgramWarmer::requestStop() {
    stop_ = true;
    processes_->stop();
}

std::optional<pid_t> ProgramWarmer::process() const {
    const std::vector<pid_t> running = processes_->running();
    if (running.empty()) return std::nullopt;
    return running.front();
}

std::vector<pid_t> ProgramWarmer::processes() const {
    return processes_->running();
}

bool ProgramWarmer::workApart(Share share) {
    const Apart warmUp{static_cast<int>(::getpid()), 1, animationTitle_, sizes_, share.index, share.count, kLayout, {}};
    const std::vector<std::string> arguments = apartArguments(warmUp);
    // Sides past a photograph's (a bench's) are warmed in this process, as asked.
    if (!parseApart({arguments.begin(), arguments.end()})) return false;
    const std::optional<Processes::Ended> ended = processes_->run(arguments);
    if (!ended) return processes_->stopping();
    if (ended->counts) {
        warmed_ += (*ended->counts)[0];
        failed_ += (*ended->counts)[1];
        skipped_ += (*ended->counts)[2];
    } else if (!stop_) {
        // It failed (the driver took it down): the looks it did not mark are warmed when used.
        ++failed_;
    }
    return true;
}

bool ProgramWarmer::stopWithin(std::chrono::milliseconds limit) {
    requestStop();
    if (waitFor(limit)) return true;
    // The threads that wait for the processes of their own have not seen their end yet: they
    // were killed, and are reaped here, so that none outlives the application.
    processes_->reapAll();
    return false;
}

void ProgramWarmer::wait() {
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

bool ProgramWarmer::waitFor(std::chrono::milliseconds limit) {
    {
        std::unique_lock<std::mutex> lock(endedMutex_);
        if (!endedChanged_.wait_for(lock, limit, [this] { return running_ == 0; })) return false;
    }
    wait();
    return true;
}

void ProgramWarmer::work() {
    // The application's own priority (the machine's other work does not hold it back), but each of
    // this thread's draws waits while a frame the user waits for is being drawn.
    const platform::DrawGate::Background background;
    // A warm-up that runs out of memory stops; the looks it did not reach are compiled when used.
    try {
        warmAll();
    } catch (const std::exception&) {
        ++failed_;
    }
}

bool ProgramWarmer::cacheStoppedTakingEntries() {
    // The disk filled: the looks still to come would be drawn for a cache that keeps nothing. Every
    // worker of this warmer stops (a process of its own then ends with its counts).
    if (platform::GLContext::diskProgramCacheTakesEntries()) return false;
    stop_ = true;
    return true;
}

void ProgramWarmer::warmAll() {
    // Only the looks not yet marked warm are drawn; with every look warm no context is made.
    if (!unmarkedLooksFound()) return;
    warm(next_, true);
    if (drawsReadBackRound()) warm(again_, false);
}

std::unique_ptr<engine::MoxelGraphicsController> ProgramWarmer::backgroundWarmUpEngine() {
    // The walks written out: slower to make code for than the loop a look's first use draws, but
    // quicker at every frame after. The background warm-up makes that code where nobody waits for
    // it, and a look's first use after it draws in that form (warmLook's writtenOutWhereWarm).
    auto engine = std::make_unique<MoxelGraphicsController>();
    engine->setWalkForm(shaders::WalkForm::WrittenOut);
    return engine;
}

std::vector<std::vector<ProgramKeyHashes>> ProgramWarmer::listedProgramKeys() const {
    // A fresh engine finds the programs of each look, as the workers will draw them.
    std::vector<std::vector<ProgramKeyHashes>> keys(listedLooks().size());
    std::unique_ptr<HM::Graphics::IDevice> device =
        HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (device == nullptr || !device->makeCurrent()) return keys;
    for (std::size_t i = 0; i < keys.size() && !stop_; ++i) {
        if (static_cast<int>(i) % share_.count != share_.index) continue;
        const StylePreset* look = findLook(listedLooks()[i].className);
        if (look == nullptr) continue;
        const std::unique_ptr<MoxelGraphicsController> engine = backgroundWarmUpEngine();
        parameters::EngineAdjustmentTarget target(engine.get());
        applyWarmingAnimation(target, animationTitle_);
        if (std::optional<std::vector<ProgramKeyHashes>> found =
                lookProgramKeysPerSize(*engine, target, *look, kLayout, sizes_))
            keys[i] = std::move(*found);
    }
    device.reset();
    return keys;
}

bool ProgramWarmer::unmarkedLooksFound() {
    std::call_once(unmarkedOnce_, [this] {
        const std::optional<WarmLooks> markers = WarmLooks::forThisProcess();
        if (markers) keys_ = listedProgramKeys();
        keys_.resize(listedLooks().size());
        for (std::size_t i = 0; i < listedLooks().size(); ++i) {
            // Another share's look is left alone (and not counted).
            if (static_cast<int>(i) % share_.count != share_.index) {
                alreadyWarm_.push_back(true);
                coldSizes_.emplace_back();
                continue;
            }
            ++inShare_;
            // A look is drawn on the sizes of the shapes it is not warm for (all without markers).
            WarmingSizes cold;
            for (std::size_t size = 0; size < sizes_.size(); ++size) {
                const bool known = size < keys_[i].size();
                if (!markers || !known || !markers->isWarm(listedLooks()[i].className, keys_[i][size], {sizes_[size]}))
                    cold.push_back(sizes_[size]);
            }
            const bool warm = cold.empty();
            alreadyWarm_.push_back(warm);
            coldSizes_.push_back(std::move(cold));
            if (warm) ++skipped_;
        }
    });
    return skipped_.load() < inShare_;
}

void ProgramWarmer::warm(std::atomic<int>& next, bool counted) {
    std::unique_ptr<HM::Graphics::IDevice> device =
        HM::Graphics::createDevice(nullptr, true, false, false, false);
    const int count = static_cast<int>(listedLooks().size());
    if (device == nullptr || !device->makeCurrent()) {
        // Nothing can be warmed on this thread; the looks it would have taken count as failed.
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            if (counted) ++failed_;
        return;
    }
    // The second round leaves the looks' code on disk as the user's engine reads it: such a look is
    // marked warm, so that its first use does not warm it again.
    const std::optional<WarmLooks> markers = counted ? std::nullopt : WarmLooks::forThisProcess();
    for (int i = next.fetch_add(1); i < count && !stop_; i = next.fetch_add(1)) {
        if (alreadyWarm_[static_cast<std::size_t>(i)]) continue;
        if (cacheStoppedTakingEntries()) break;
        const StylePreset* look = findLook(listedLooks()[static_cast<std::size_t>(i)].className);
        if (look == nullptr) {
            if (counted) ++failed_;
            continue;
        }
        const WarmingSizes& cold = coldSizes_[static_cast<std::size_t>(i)];
        // The sizes of one shape (its widths) together: they draw the same pattern picture first.
        std::vector<std::pair<std::uint64_t, WarmingSizes>> shapes;
        for (const auto& [width, height] : cold) {
            const std::uint64_t shape = warmingShape(width, height);
            auto group = std::find_if(shapes.begin(), shapes.end(), [shape](const auto& g) { return g.first == shape; });
            if (group == shapes.end()) group = shapes.insert(shapes.end(), {shape, {}});
            group->second.emplace_back(width, height);
        }
        bool drawn = true;
        for (std::size_t shape = 0; shape < shapes.size() && drawn; ++shape) {
            // Each look is drawn by an engine of its own, as its keys were found: an engine that
            // drew another look before may keep settings the look does not name, and so other
            // programs. And each shape by an engine of its own, as a user's frames draw with
            // programs that found all their code so far: llvmpipe keys the code of a draw on the
            // program's form as it stands, and the first code it generates for a program changes
            // that form in place, so a draw made after another shape's draws had generated code
            // was kept under another key than the user's frame looks up (docs/ENGINE.md, Warm-up).
            const std::unique_ptr<MoxelGraphicsController> engine = backgroundWarmUpEngine();
            parameters::EngineAdjustmentTarget target(engine.get());
            const bool cacheFrames = applyWarmingAnimation(target, animationTitle_);
            // Every draw is this thread's, made for its code alone (drawQuad colours one pixel of it).
            engine::WarmUpDrawSplit::ProgramOwners alone(1);
            const engine::WarmUpDrawSplit all(alone, 0);
            drawn = drawFrames_(*engine, target, *look, cacheFrames, kLayout, shapes[shape].second);
        }
        if (counted) ++(drawn ? warmed_ : failed_);
        if (drawn && markers && !cacheStoppedTakingEntries()) {
            const std::vector<ProgramKeyHashes>& keys = keys_[static_cast<std::size_t>(i)];
            for (std::size_t size = 0; size < sizes_.size() && size < keys.size(); ++size)
                if (std::find(cold.begin(), cold.end(), sizes_[size]) != cold.end())
                    markers->markWarm(look->className(), keys[size], {sizes_[size]});
        }
    }
    device.reset();
}

}  // namespace styles
