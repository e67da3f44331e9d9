#include "platform/gl/RasteriserThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/process/TaskLimit.h"
#include "platform/process/ThreadBudget.h"

namespace platform {

namespace {

// Each of the rasteriser's threads comes with one of its compute pool's; both are started once for
// the display, whatever the contexts made on it.
constexpr long long kTasksPerThread = 2;
// Left beside them: the driver's program-cache writers (four) and a few of the program's own.
constexpr long long kTasksBeside = 8;

std::atomic<std::optional<long long> (*)()> gFreeTasksCount{nullptr};

// The count a caller gave in LP_NUM_THREADS; none where unset or not a count.
std::optional<int> callersRasteriserCount() {
    const char* text = std::getenv("LP_NUM_THREADS");
    if (text == nullptr || text[0] == '\0') return std::nullopt;
    const std::string_view given(text);
    int count = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), count);
    if (error != std::errc() || end != given.data() + given.size() || count < 0) return std::nullopt;
    return count;
}

std::string rasteriserDecimal(long long value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, error == std::errc() ? end : digits);
}

}  // namespace

int rasteriserThreadsFor(std::optional<long long> freeTasks, int wanted) {
    wanted = std::max(0, wanted);
    if (!freeTasks) return wanted;
    const long long room = std::max(0ll, *freeTasks - kTasksBeside) / kTasksPerThread;
    return static_cast<int>(std::min<long long>(wanted, room));
}

RasteriserFit fitRasteriser(std::optional<long long> freeTasks, std::optional<int> asked, int cores) {
    RasteriserFit fit;
    // Without a limit the driver takes what it would, the caller's count or one a core.
    if (!freeTasks) return fit;
    // What the driver would start: the caller's count up to its most, or one a core it may run on.
    const int wanted = std::min(kMostRasteriserThreads, asked.value_or(std::max(1, cores)));
    const int given = rasteriserThreadsFor(freeTasks, wanted);
    // Told whatever it is, so that the driver starts the threads counted here and no other count.
    fit.told = given;
    if (given >= wanted) return fit;
    const std::string uses = given == 0 ? "the renderer's thread alone" : "those " + rasteriserDecimal(given);
    if (asked)
        fit.said =
            "quillora: the task limit leaves room for " + rasteriserDecimal(given) + " of the " +
            rasteriserDecimal(*asked) + " rasteriser threads LP_NUM_THREADS asks for" +
            (*asked > wanted ? " (the driver starts " + rasteriserDecimal(wanted) + " at the most)" : "") +
            "; it draws on " + uses;
    else
        fit.said = "quillora: the task limit leaves room for " + rasteriserDecimal(given) +
                   " of the rasteriser's " + rasteriserDecimal(wanted) +
                   " threads (one a core this process may run on); it draws on " + uses;
    return fit;
}

int coresForTheRasteriser() { return process::usableCores(); }

std::optional<long long> freeTasksForTheRasteriser() {
    if (const auto count = gFreeTasksCount.load()) return count();
    return process::freeTasks();
}

void fitRasteriserToTaskLimit() {
    // A display started again is fitted from what the caller asked for, not from the count told
    // the driver at the last start (fewer tasks may have been free then).
    static std::mutex mutex;
    static std::optional<std::string> toldBefore;
    static std::optional<int> askedBefore;
    const std::lock_guard lock(mutex);
    const char* now = std::getenv("LP_NUM_THREADS");
    if (!toldBefore || now == nullptr || *toldBefore != now) askedBefore = callersRasteriserCount();
    const RasteriserFit fit =
        fitRasteriser(freeTasksForTheRasteriser(), askedBefore, coresForTheRasteriser());
    toldBefore.reset();
    if (fit.told) {
        toldBefore = rasteriserDecimal(*fit.told);
        ::setenv("LP_NUM_THREADS", toldBefore->c_str(), 1);
    }
    if (fit.said.empty()) return;
    std::fprintf(stderr, "%s\n", fit.said.c_str());
    std::fflush(stderr);
}

void testing::countFreeTasksWith(std::optional<long long> (*count)()) {
    gFreeTasksCount = count;
}

}  // namespace platform
